#!/usr/bin/env python3
"""Machines sharing one network file system, played on one host with network namespaces.

A server namespace holds a bridge (10.99.0.1/24, a private range used only inside these
namespaces) and the file system's daemons; each client namespace (two by default) is joined to
the bridge by a veth pair and mounts the file system with its own FUSE client. A process
started with `nsenter --net=/run/netns/<client>` then plays a node on that machine, and a lock
that one mount's processes hold can only reach another mount through the server.

    netfs.py --fs moosefs|glusterfs|cephfs|cephfs-client-defaults [--machines K] [--delay MS]
             run -- COMMAND [ARG...]

sets all of it up, runs COMMAND with these words in its arguments replaced:
    @MOUNT1@ @MOUNT2@   the client mounts (one file system, seen from each machine), up to
                        @MOUNTK@ with --machines K
    @NS1@ @NS2@         the client namespaces' names (for nsenter --net=/run/netns/@NS1@), up to
                        @NSK@
    @SERVER_NS@         the server namespace's name, whose veth1, veth2... lead to the clients
    @FS_DIR@            the file system's scratch directory (CephFS: its ceph.conf is there)
and tears everything down again, whatever happens: the mounts are unmounted, every process
left in the namespaces (daemons, FUSE clients, nodes) is killed, the namespaces deleted and
the scratch directory removed. A run that was itself killed leaves its namespaces behind; the
next run clears away those of every run whose process no longer exists.

--delay MS puts a link with delay between each machine and the server, in place of the veth
pair: a tap in the client namespace (eth0) and one in the server namespace (vethI, on the
bridge), each plugged into a vde_switch of its own, the two switches joined by a wirefilter
that holds every frame MS milliseconds each way (whole milliseconds; --delay 0 is the vde path
alone, a round trip like a LAN's). The round trip from each machine to the server is measured
with ping and printed (without --delay too, with --ping), before the file system starts. Needs vde2
(vde_switch, wirefilter) for --delay.

    netfs.py --fs moosefs shell      the same around an interactive shell, for a look by hand

While a command of a run goes on, it (or the shell) can bring on a fault:
    netfs.py fault --dir @FS_DIR@ partition M SECONDS   machine M's link to the server down
    netfs.py fault --dir @FS_DIR@ restart-server [DAEMON]
                        the server's daemon killed (SIGKILL) and started again: MooseFS's
                        mfsmaster (or mfschunkserver), GlusterFS's brick, CephFS's ceph-mds
    netfs.py fault --dir @FS_DIR@ remount M [forget]
                        machine M's FUSE client killed and its mount made again; with
                        `forget`, MooseFS's master then drops the dead client's session
Each returns once both mounts serve again, saying how long the fault and the recovery took.
Whatever a fault starts is in the run's namespaces and under its scratch directory, so the
run's tear-down stops and unmounts it like the rest.

Needs root, /dev/fuse, iproute2, iputils-ping and the file system's Debian packages (moosefs-master,
moosefs-chunkserver, moosefs-client; or glusterfs-server, glusterfs-client; or ceph-mon,
ceph-osd, ceph-mds, ceph-fuse, ceph-common; moosefs-cli for `remount M forget`).
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import uuid

PREFIX = "kvnfs-"
SERVER_ADDRESS = "10.99.0.1"
MAX_MACHINES = 200  # client addresses 10.99.0.11 onwards
NETMASK_BITS = 24
SCRATCH_PARENT = "/tmp"
VOLUME = "kvboard"


def client_address(machine):
    """The address of client machine `machine` (1, 2, ...)."""
    return "10.99.0.%d" % (10 + machine)


def log(text):
    print("netfs: " + text, flush=True)


def sh(*cmd, check=True, timeout=60, quiet=False, **kw):
    """Runs a command; with `check`, a failure raises with its output."""
    proc = subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                          timeout=timeout, **kw)
    out = proc.stdout.decode("utf-8", "replace")
    if check and proc.returncode != 0:
        raise RuntimeError("%s: exit %d\n%s" % (" ".join(map(str, cmd)), proc.returncode, out))
    if not quiet and out.strip() and proc.returncode != 0:
        log(out.strip())
    return proc.returncode, out


def tail(path, lines=30):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError as e:
        return str(e)


def in_ns(ns, *cmd):
    return ("nsenter", "--net=/run/netns/" + ns) + tuple(cmd)


# ----- namespaces -----

class Names:
    """The names of one run: everything carries the harness's process id, so that a later
    run can tell the leftovers of a dead run from those of a live one."""

    def __init__(self, owner, machines=2):
        self.owner = owner
        self.server = "%s%d-s" % (PREFIX, owner)
        self.clients = ["%s%d-c%d" % (PREFIX, owner, i) for i in range(1, machines + 1)]
        self.scratch = os.path.join(SCRATCH_PARENT, "%s%d" % (PREFIX, owner))
        self.vde = os.path.join(self.scratch, "vde")

    def namespaces(self):
        """The run's namespaces: its own, and any other of its owner's that exist (a run of
        more machines than these names were made for, whose leftovers are cleared)."""
        own = [self.server] + self.clients
        tag = "%s%d-" % (PREFIX, self.owner)
        there = os.listdir("/run/netns") if os.path.isdir("/run/netns") else []
        return own + sorted(e for e in there if e.startswith(tag) and e not in own)


def delayed_link(names, machine, delay):
    """Machine `machine`'s link to the server through vde: the tap eth0 in its namespace and the
    tap vethI in the server's, each made there first and then taken by a vde_switch started in
    the same namespace (a tap is found by its name in the namespace of the process that opens
    it), the switches joined by a wirefilter with `delay` ms each way. The switches and the
    wirefilter run as daemons inside the namespaces, so the tear-down kills them with the rest;
    their sockets lie under the scratch directory."""
    ns_c = names.clients[machine - 1]
    ends = ((ns_c, "eth0", "c%d" % machine), (names.server, "veth%d" % machine, "s%d" % machine))
    for ns, tap, name in ends:
        sh("ip", "-n", ns, "tuntap", "add", "dev", tap, "mode", "tap")
        sh(*in_ns(ns, "vde_switch", "--sock", os.path.join(names.vde, name + ".ctl"),
                  "--tap", tap, "--daemon", "--pidfile", os.path.join(names.vde, name + ".pid")))
    plugs = ":".join(os.path.join(names.vde, name + ".ctl") for _, _, name in ends)
    sh(*in_ns(names.server, "wirefilter", "--vde-plug", plugs, "--delay", str(delay),
              "--daemon", "--pidfile", os.path.join(names.vde, "w%d.pid" % machine)))


def make_network(names, delay=None):
    """The server's bridge and a link to it from every client; with `delay` (ms), each link
    goes through vde (see delayed_link) instead of a veth pair."""
    ns_s = names.server
    sh("ip", "netns", "add", ns_s)
    sh("ip", "-n", ns_s, "link", "set", "lo", "up")
    sh("ip", "-n", ns_s, "link", "add", "br0", "type", "bridge")
    sh("ip", "-n", ns_s, "addr", "add", "%s/%d" % (SERVER_ADDRESS, NETMASK_BITS), "dev", "br0")
    if delay is not None:
        os.makedirs(names.vde, exist_ok=True)
    for i, ns_c in enumerate(names.clients, 1):
        sh("ip", "netns", "add", ns_c)
        sh("ip", "-n", ns_c, "link", "set", "lo", "up")
        if delay is None:
            # Both ends live inside the namespaces, so nothing appears on the host's own links.
            sh("ip", "-n", ns_s, "link", "add", "veth%d" % i, "type", "veth",
               "peer", "name", "eth0", "netns", ns_c)
        else:
            delayed_link(names, i, delay)
        sh("ip", "-n", ns_s, "link", "set", "veth%d" % i, "master", "br0", "up")
        sh("ip", "-n", ns_c, "addr", "add", "%s/%d" % (client_address(i), NETMASK_BITS),
           "dev", "eth0")
        sh("ip", "-n", ns_c, "link", "set", "eth0", "up")
    sh("ip", "-n", ns_s, "link", "set", "br0", "up")
    for ns_c in names.clients:
        deadline = time.monotonic() + 10
        while sh(*in_ns(ns_c, "ping", "-c", "1", "-W", "1", SERVER_ADDRESS), check=False,
                 quiet=True)[0] != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("%s cannot reach the server" % ns_c)
            time.sleep(0.2)


PINGS = 20


def measure_round_trips(names):
    """Each machine's round trip to the server, by ping: {machine: (min, avg, max) in ms}."""
    trips = {}
    for i, ns_c in enumerate(names.clients, 1):
        _, out = sh(*in_ns(ns_c, "ping", "-q", "-c", PINGS, "-i", "0.05", SERVER_ADDRESS),
                    check=False, quiet=True)
        for line in out.splitlines():
            if line.startswith("rtt") or line.startswith("round-trip"):
                low, avg, high = (float(v) for v in line.split("=")[1].split("/")[:3])
                trips[i] = (low, avg, high)
        if i in trips:
            low, avg, high = trips[i]
            log("round trip machine %d - server: avg %.3f ms (min %.3f, max %.3f, %d pings)"
                % (i, avg, low, high, PINGS))
        else:
            log("round trip machine %d - server: not measured:\n%s" % (i, out.strip()))
    return trips


def namespace_pids(ns):
    code, out = sh("ip", "netns", "pids", ns, check=False, quiet=True)
    return [int(p) for p in out.split() if p.isdigit()] if code == 0 else []


def mount_table():
    """{mount point: its device ("0:44")}, from /proc/self/mountinfo."""
    table = {}
    with open("/proc/self/mountinfo") as f:
        for line in f:
            words = line.split()
            table[words[4].encode().decode("unicode_escape")] = words[2]
    return table


def mounts_under(directory):
    """Mount points at or below `directory`, deepest first."""
    found = [point for point in mount_table()
             if point == directory or point.startswith(directory.rstrip("/") + "/")]
    return sorted(found, key=len, reverse=True)


FUSE_CONNECTIONS = "/sys/fs/fuse/connections"
UNMOUNT_SECONDS = 10


def abort_fuse(point):
    """Cuts the connection between a FUSE mount and its client, through the FUSE control file
    system (mounted for this and unmounted again when it is not there): every request waiting
    on the mount fails, so a client that stopped answering no longer holds processes, or the
    unmount, in a wait that no signal ends."""
    device = mount_table().get(point)
    if device is None:
        return
    mounted = False
    if not os.path.ismount(FUSE_CONNECTIONS):
        mounted = sh("mount", "-t", "fusectl", "fusectl", FUSE_CONNECTIONS, check=False)[0] == 0
    try:
        with open(os.path.join(FUSE_CONNECTIONS, device.split(":")[1], "abort"), "w") as f:
            f.write("1")
        log("cut the connection of %s to its client, which no longer answered" % point)
    except OSError as e:
        log("could not cut the connection of %s: %s" % (point, e))
    finally:
        if mounted:
            sh("umount", FUSE_CONNECTIONS, check=False, quiet=True)


def unmount(point):
    """Unmounts, cutting off a client that does not let the unmount finish."""
    proc = subprocess.Popen(["umount", point], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if proc.wait(timeout=UNMOUNT_SECONDS) == 0:
            return
    except subprocess.TimeoutExpired:
        abort_fuse(point)
        try:
            proc.wait(timeout=UNMOUNT_SECONDS)
        except subprocess.TimeoutExpired:
            pass
    # Busy: detach it now; the FUSE client is killed with the namespace's processes.
    sh("umount", "-l", point, check=False, quiet=True)


def kill_all(pids, grace, signals=(signal.SIGTERM, signal.SIGKILL)):
    for sig in signals:
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline and any(alive(p) for p in pids):
            time.sleep(0.1)


def alive(pid):
    """True for a process that still runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def command_file(names):
    return os.path.join(names.scratch, "command.pid")


def stop_command(names):
    """The command of a run, with everything it started (its own session), if still there."""
    try:
        with open(command_file(names)) as f:
            pid = int(f.read())
        if os.getsid(pid) == pid:  # still that session's leader, not a reused number
            os.killpg(pid, signal.SIGKILL)
    except (OSError, ValueError):
        pass


def tear_down(names):
    """Everything a run made, in an order that cannot hang: the command, mounts, processes,
    namespaces, files. Each step goes on when an earlier one failed."""
    stop_command(names)
    for point in mounts_under(names.scratch):
        unmount(point)
    pids = []
    for ns in names.namespaces():
        if os.path.exists("/run/netns/" + ns):
            pids += namespace_pids(ns)
    kill_all(sorted(set(pids) - {os.getpid()}), grace=5)
    for point in mounts_under(names.scratch):  # mounts whose client was still busy
        sh("umount", "-l", point, check=False, quiet=True)
    for ns in names.namespaces():
        if os.path.exists("/run/netns/" + ns):
            sh("ip", "netns", "delete", ns, check=False)
    shutil.rmtree(names.scratch, ignore_errors=True)


def clear_leftovers():
    """The namespaces and scratch directories of runs whose harness process is gone."""
    owners = set()
    for entry in os.listdir("/run/netns") if os.path.isdir("/run/netns") else []:
        if entry.startswith(PREFIX):
            owners.add(entry[len(PREFIX):].split("-")[0])
    for entry in os.listdir(SCRATCH_PARENT):
        if entry.startswith(PREFIX):
            owners.add(entry[len(PREFIX):])
    for owner in owners:
        if owner.isdigit() and int(owner) != os.getpid() and not alive(int(owner)):
            log("clearing what run %s left behind" % owner)
            tear_down(Names(int(owner), machines=0))
            try:
                os.unlink(brick_log(Names(int(owner), machines=0)))
            except OSError:
                pass


def program_name(pid):
    """The name of the program a process runs (mfsmount rewrites its command line)."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def pids_of(ns, program):
    """The processes in namespace `ns` that run `program`."""
    return [pid for pid in namespace_pids(ns) if program_name(pid) == program and alive(pid)]


def kill_daemon(ns, program):
    """SIGKILL to every `program` in namespace `ns`, returning once all have ended."""
    pids = pids_of(ns, program)
    if not pids:
        raise RuntimeError("no %s runs in %s" % (program, ns))
    kill_all(pids, grace=10, signals=(signal.SIGKILL,))
    log("killed %s (%s)" % (program, " ".join(map(str, pids))))


def wait_for(ready, seconds):
    """Whether `ready()` came true within `seconds`."""
    deadline = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def wait_until(ready, seconds, failure):
    if not wait_for(ready, seconds):
        raise RuntimeError(failure)


# ----- file systems -----

class MooseFS:
    """A master and one chunkserver in the server namespace; mfsmount in each client."""

    def __init__(self, names):
        self.names = names
        self.dir = os.path.join(names.scratch, "moosefs")

    def write(self, name, lines):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def start(self):
        master_data = os.path.join(self.dir, "master")
        chunk_data = os.path.join(self.dir, "chunkserver")
        chunks = os.path.join(self.dir, "chunks")
        for d in (master_data, chunk_data, chunks):
            os.makedirs(d)
        shutil.copy("/var/lib/mfs/metadata.mfs.empty", os.path.join(master_data, "metadata.mfs"))
        exports = self.write("mfsexports.cfg", ["* / rw,alldirs,maproot=0"])
        master = self.write("mfsmaster.cfg", [
            "WORKING_USER = root", "WORKING_GROUP = root", "DATA_PATH = " + master_data,
            "EXPORTS_FILENAME = " + exports, "MATOML_LISTEN_HOST = " + SERVER_ADDRESS,
            # As a board needs (the default, spelled out): a machine cut off keeps its session,
            # and its locks, for a day.
            "SESSION_SUSTAIN_TIME = 86400",
            "MATOCS_LISTEN_HOST = " + SERVER_ADDRESS, "MATOCL_LISTEN_HOST = " + SERVER_ADDRESS])
        hdd = self.write("mfshdd.cfg", [chunks])
        chunkserver = self.write("mfschunkserver.cfg", [
            "WORKING_USER = root", "WORKING_GROUP = root", "DATA_PATH = " + chunk_data,
            "HDD_CONF_FILENAME = " + hdd, "HDD_LEAVE_SPACE_DEFAULT = 64MiB",
            "MASTER_HOST = " + SERVER_ADDRESS, "BIND_HOST = " + SERVER_ADDRESS,
            "CSSERV_LISTEN_HOST = " + SERVER_ADDRESS])
        sh(*in_ns(self.names.server, "mfsmaster", "-c", master, "start"))
        sh(*in_ns(self.names.server, "mfschunkserver", "-c", chunkserver, "start"))

    def mount(self, ns, point):
        sh(*in_ns(ns, "mfsmount", point, "-H", SERVER_ADDRESS))

    def settle(self, mounts):
        """Waits out the master's first seconds. For about 10 s after it starts, the master
        holds every write to a chunk that was written before: the second write to a file made
        in that time waits in its fdatasync until the time is up (8.4 s, here). A board on a
        master that has been up for longer never meets that, so the tests start after it."""
        probe = os.path.join(mounts[0], ".kvnfs-settle")
        for offset in (0, 1):
            fd = os.open(probe, os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                os.pwrite(fd, b"s", offset)
                os.fdatasync(fd)
            finally:
                os.close(fd)
        os.unlink(probe)

    CLIENT = "mfsmount"

    def forget_client(self, address):
        """Removes the master's sessions of a machine's mounts that are gone (`mfscli -CRS`),
        and with them the locks they held: the master keeps a session that lost its client
        for SESSION_SUSTAIN_TIME, locks and all, waiting for it to come back."""
        _, out = sh(*in_ns(self.names.server, "mfscli", "-H", SERVER_ADDRESS, "-SMS", "-p",
                           "-s", "|"))
        for line in out.splitlines():
            words = line.split("|")
            if words[0].startswith("inactive mounts") and words[2] == address:
                sh(*in_ns(self.names.server, "mfscli", "-H", SERVER_ADDRESS,
                          "-CRS/" + words[1]))
                log("removed the master's session %s of %s" % (words[1], address))

    DAEMONS = ("mfsmaster", "mfschunkserver")

    def restart_server(self, daemon):
        """SIGKILL to the daemon, then started again. The master by default: it decides every
        lock and holds the metadata, so it is the daemon whose loss could lose or hand on a
        lock. Started with -a it recovers the metadata from its change logs, and the clients
        come back with their sessions and their locks (a lock held across the restart stays
        held). The chunkserver only holds the data: while it is gone, reads and writes wait."""
        kill_daemon(self.names.server, daemon)
        config = os.path.join(self.dir, daemon + ".cfg")
        extra = ("-a",) if daemon == "mfsmaster" else ()
        sh(*in_ns(self.names.server, daemon, "-c", config, *extra, "start"))

    def stop(self):
        pass  # the namespace's processes are killed by tear_down

    def clean(self):
        pass


class GlusterFS:
    """glusterd and a volume of one brick in the server namespace; a FUSE mount in each client,
    with the kernel's caches off and the client's caches either off or kept coherent by the
    brick (see the README: a node must not be handed stale sizes or records)."""

    MOUNT_OPTIONS = "attribute-timeout=0,entry-timeout=0,negative-timeout=0"
    TRANSLATORS_OFF = ("performance.write-behind", "performance.read-ahead",
                       "performance.io-cache", "performance.open-behind",
                       "performance.readdir-ahead", "performance.nl-cache")
    # As a board needs: a machine's locks stay its own for 42 s after it stops answering (the
    # default, spelled out); and a client that lost its brick does not open again, after the
    # reconnect, a file on which it held locks (a new brick knows none of them), so its further
    # reads and writes of it fail instead of going on under a lock that is no longer there.
    # Then the caches that save round trips without going stale: the brick tells every client
    # that used a file within the last 900 s when the file changes (cache-invalidation), and
    # its notice reaches the other machine's client before the answer, on the same connection,
    # that grants that machine the lock the writer let go. So the client keeps a file's
    # attributes (md-cache, the stat-prefetch translator; statfs too) and a small file's
    # contents (quick-read) for up to 600 s, less than the brick's 900, for as long as nothing
    # changes them, instead of asking the brick at every look and every read. Without the
    # notices both hand out stale sizes and records (the lock checks' added record and their
    # read-back fail).
    VOLUME_OPTIONS = (("network.ping-timeout", "42"), ("client.strict-locks", "on"),
                      ("features.cache-invalidation", "on"),
                      ("features.cache-invalidation-timeout", "900"),
                      ("performance.stat-prefetch", "on"),
                      ("performance.cache-invalidation", "on"),
                      ("performance.md-cache-timeout", "600"),
                      ("performance.md-cache-statfs", "on"),
                      ("performance.quick-read", "on"),
                      ("performance.quick-read-cache-invalidation", "on"),
                      ("performance.quick-read-cache-timeout", "600"))

    def __init__(self, names):
        self.names = names
        self.dir = os.path.join(names.scratch, "glusterfs")
        self.socket = os.path.join(self.dir, "glusterd.socket")
        self.leftovers = []

    def cli(self, *args, timeout=60):
        return sh(*in_ns(self.names.server, "gluster", "--mode=script",
                         "--glusterd-sock=" + self.socket, "--log-file=" +
                         os.path.join(self.dir, "cli.log"), *args), timeout=timeout)

    def start(self):
        work = os.path.join(self.dir, "glusterd")
        run = os.path.join(self.dir, "run")
        logs = os.path.join(self.dir, "log")
        brick = os.path.join(self.dir, "brick")
        for d in (work, run, logs, brick):
            os.makedirs(d)
        vol = os.path.join(self.dir, "glusterd.vol")
        with open(vol, "w") as f:
            f.write("volume management\n"
                    "    type mgmt/glusterd\n"
                    "    option working-directory %s\n"
                    "    option transport-type socket\n"
                    "    option transport.socket.bind-address %s\n"
                    "    option glusterd-sockfile %s\n"
                    "    option run-directory %s\n"
                    "    option ping-timeout 0\n"
                    "    option event-threads 1\n"
                    "end-volume\n" % (work, SERVER_ADDRESS, self.socket, run))
        sh(*in_ns(self.names.server, "glusterd", "-f", vol, "-p", os.path.join(run, "glusterd.pid"),
                  "-l", os.path.join(logs, "glusterd.log"), "--xlator-option",
                  "management.run-directory=" + run))
        if not wait_for(lambda: os.path.exists(self.socket), 30):
            raise RuntimeError("glusterd did not start:\n" + tail(os.path.join(logs, "glusterd.log")))
        self.cli("volume", "create", VOLUME, "%s:%s" % (SERVER_ADDRESS, brick), "force")
        for option in self.TRANSLATORS_OFF:
            self.cli("volume", "set", VOLUME, option, "off")
        for option, value in self.VOLUME_OPTIONS:
            self.cli("volume", "set", VOLUME, option, value)
        self.cli("volume", "start", VOLUME)

    def mount(self, ns, point):
        sh(*in_ns(ns, "glusterfs", "--volfile-server=" + SERVER_ADDRESS,
                  "--volfile-id=" + VOLUME, "--attribute-timeout=0", "--entry-timeout=0",
                  "--negative-timeout=0", "--log-file=" +
                  os.path.join(self.dir, "log", "client-%s.log" % ns), point))

    CLIENT = "glusterfs"
    DAEMONS = ("glusterfsd",)

    def restart_server(self, daemon):
        """SIGKILL to the brick process (glusterfsd), which serves the files and keeps their
        locks; glusterd, asked to start the volume again by force, starts a new one, which
        knows none of the old locks. The clients reconnect by themselves."""
        kill_daemon(self.names.server, daemon)

        # Until the killed one is reaped, glusterd takes it for the brick still running.
        def started():
            self.cli("volume", "start", VOLUME, "force")
            return wait_for(lambda: pids_of(self.names.server, daemon), 3)
        wait_until(started, 60, "no new brick process")

    def stop(self):
        # glusterd puts the brick's socket and log where it likes; note them to remove.
        for pid in namespace_pids(self.names.server):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    words = f.read().decode(errors="replace").split("\0")
            except OSError:
                continue
            if "--brick-name" in words:
                for flag in ("-S", "-l"):
                    if flag in words[:-1]:
                        self.leftovers.append(words[words.index(flag) + 1])
        try:
            self.cli("volume", "stop", VOLUME, timeout=30)
        except Exception:  # noqa: BLE001 - the processes are killed below in any case
            pass

    def clean(self):
        for path in self.leftovers + [brick_log(self.names)]:
            if os.path.exists(path):
                try:
                    os.unlink(path)
                except OSError:
                    pass


class GlusterFSLooseLocks(GlusterFS):
    """The volume with `client.strict-locks` at its default (off): after a brick's restart
    the client opens its files again on the new brick without their locks, and a node goes on
    writing under a lock that the other machine is granted."""

    VOLUME_OPTIONS = tuple(o for o in GlusterFS.VOLUME_OPTIONS if o[0] != "client.strict-locks")


def brick_log(names):
    """Where glusterd logs the brick of a run (named after the brick's path)."""
    brick = os.path.join(names.scratch, "glusterfs", "brick")
    return "/var/log/glusterfs/bricks/%s.log" % brick.strip("/").replace("/", "-")


class CephFS:
    """A cluster of one: a monitor, one OSD keeping its objects in memory and one metadata
    server in the server namespace, cephx off; ceph-fuse in each client, with the kernel's page
    cache off for its files (see docs/cephfs.md). One ceph.conf, read by every daemon, tool and
    client, keeps data, logs, sockets and pid files in the scratch directory. No manager runs:
    file I/O needs none."""

    # Where the packages' own defaults would put things; whatever a run adds there goes again.
    SYSTEM_DIRS = ("/etc/ceph", "/var/lib/ceph", "/var/log/ceph", "/run/ceph")
    CLIENT_OPTIONS = ("--fuse_disable_pagecache=true",)

    def __init__(self, names):
        self.names = names
        self.dir = os.path.join(names.scratch, "cephfs")
        self.conf = os.path.join(self.dir, "ceph.conf")
        self.before = set()
        self.daemons = []

    def daemon(self, name, *args):
        """A daemon in the foreground (`-f`) in the server namespace, killed by tear_down."""
        out = open(os.path.join(self.dir, "log", name + ".out"), "ab")
        self.daemons.append(subprocess.Popen(
            in_ns(self.names.server, *args, "-f", "-c", self.conf), stdin=subprocess.DEVNULL,
            stdout=out, stderr=subprocess.STDOUT, start_new_session=True))
        out.close()

    def ceph(self, *args, timeout=60):
        return sh(*in_ns(self.names.server, "ceph", "-c", self.conf, "--connect-timeout", "20",
                         *args), timeout=timeout)[1]

    def write_conf(self):
        d = self.dir
        network = SERVER_ADDRESS.rsplit(".", 1)[0] + ".0/%d" % NETMASK_BITS
        settings = [
            ("fsid", str(uuid.uuid4())),
            ("mon_host", SERVER_ADDRESS), ("public_network", network), ("ms_bind_ipv6", "false"),
            ("auth_cluster_required", "none"), ("auth_service_required", "none"),
            ("auth_client_required", "none"),
            ("osd_objectstore", "memstore"), ("memstore_device_bytes", str(1 << 30)),
            ("osd_pool_default_size", "1"), ("osd_pool_default_min_size", "1"),
            ("osd_crush_chooseleaf_type", "0"), ("mon_allow_pool_size_one", "true"),
            ("mon_warn_on_pool_no_redundancy", "false"),
            ("run_dir", d + "/run"), ("admin_socket", d + "/run/$cluster-$name.asok"),
            ("pid_file", d + "/run/$cluster-$name.pid"),
            ("log_file", d + "/log/$cluster-$name.log"),
            ("crash_dir", d + "/crash"), ("mon_cluster_log_file", d + "/log/$cluster.log"),
            ("mon_data", d + "/mon"), ("osd_data", d + "/osd"),
            ("mds_data", d + "/mds"), ("keyring", d + "/keyring"),
        ]
        with open(self.conf, "w") as f:
            f.write("[global]\n")
            f.writelines("%s = %s\n" % kv for kv in settings)
            f.write("[client]\nclient_mount_timeout = 30\n")
        return settings[0][1]

    def start(self):
        self.before = set(files_under(self.SYSTEM_DIRS))
        for sub in ("run", "log", "crash", "osd", "mds"):
            os.makedirs(os.path.join(self.dir, sub))
        fsid = self.write_conf()
        monmap = os.path.join(self.dir, "monmap")
        sh("monmaptool", "--create", "--fsid", fsid, "--addv", "a",
           "[v2:%s:3300,v1:%s:6789]" % (SERVER_ADDRESS, SERVER_ADDRESS), monmap)
        sh("ceph-authtool", "--create-keyring", os.path.join(self.dir, "keyring"), "--gen-key",
           "-n", "mon.", "--cap", "mon", "allow *")
        sh(*in_ns(self.names.server, "ceph-mon", "-c", self.conf, "--mkfs", "-i", "a",
                  "--monmap", monmap))
        self.daemon("mon", "ceph-mon", "-i", "a")
        osd = self.ceph("osd", "create").strip()
        sh(*in_ns(self.names.server, "ceph-osd", "-c", self.conf, "-i", osd, "--mkfs"))
        self.daemon("osd", "ceph-osd", "-i", osd)
        for pool in ("board-meta", "board-data"):
            self.ceph("osd", "pool", "create", pool, "8")
        self.ceph("fs", "new", "board", "board-meta", "board-data")
        self.daemon("mds", "ceph-mds", "-i", "a")
        self.wait_active_mds(60)

    def wait_active_mds(self, seconds):
        if not wait_for(lambda: "up:active" in self.ceph("mds", "stat"), seconds):
            raise RuntimeError("no active metadata server:\n" +
                               tail(os.path.join(self.dir, "log", "ceph-mds.a.log")))

    def mount(self, ns, point):
        sh(*in_ns(ns, "ceph-fuse", "-c", self.conf, "--name", "client.admin",
                  "--log_file=" + os.path.join(self.dir, "log", "client-%s.log" % ns),
                  "--admin_socket=" + os.path.join(self.dir, "run", "client-%s.asok" % ns),
                  "--pid_file=" + os.path.join(self.dir, "run", "client-%s.pid" % ns),
                  *self.CLIENT_OPTIONS, point))

    CLIENT = "ceph-fuse"
    DAEMONS = ("ceph-mds",)

    def forget_client(self, address):
        """Evicts the metadata server's sessions of a machine's clients that are gone (`ceph
        tell mds.a client evict`), and with them their locks, which it otherwise keeps until
        session_autoclose (300 s) has passed. The machine's new client is left alone."""
        def answer(*cmd):  # the JSON on standard output, without the tools' notes
            return json.loads(subprocess.run(cmd, stdout=subprocess.PIPE,
                                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                             timeout=60, check=True).stdout)

        ns = next(ns for i, ns in enumerate(self.names.clients, 1) if client_address(i) == address)
        current = answer("ceph", "--admin-daemon",
                         os.path.join(self.dir, "run", "client-%s.asok" % ns), "status")["id"]
        for session in answer(*in_ns(self.names.server, "ceph", "-c", self.conf, "tell", "mds.a",
                                     "session", "ls")):
            if session["id"] != current and (" %s:" % address) in " " + session["inst"]:
                self.ceph("tell", "mds.a", "client", "evict", "id=%d" % session["id"])
                log("evicted the metadata server's session %d of %s" % (session["id"], address))

    def restart_server(self, daemon):
        """SIGKILL to the metadata server, which keeps the locks; the monitor is told it failed
        (rather than waiting out its beacons), and a new one with the same name replays the
        journal and takes the clients' reconnects, their locks among them."""
        kill_daemon(self.names.server, daemon)
        self.ceph("mds", "fail", "a")
        self.daemon("mds", "ceph-mds", "-i", "a")
        self.wait_active_mds(120)

    # What ceph-fuse (16.2) writes to its log when it aborts on an assertion: seen when a lock
    # passes between two processes of one machine within moments (Client::_update_lock_state,
    # from ll_setlk), which takes the mount with it ("Transport endpoint is not connected").
    CLIENT_ABORT = "FAILED ceph_assert"

    def stop(self):
        self.aborted_clients = []
        for ns in self.names.clients:
            try:
                with open(os.path.join(self.dir, "log", "client-%s.log" % ns),
                          errors="replace") as f:
                    failed = [line.strip() for line in f if self.CLIENT_ABORT in line]
            except OSError:
                continue
            if failed:
                self.aborted_clients.append("%s: %s" % (ns, failed[0]))
                log("ceph-fuse of %s aborted: %s" % (ns, failed[0]))
        # The data lives in memory, so nothing is lost by killing the clients and daemons
        # outright once the mounts are gone (the metadata server takes seconds to stop on
        # SIGTERM, and an unmounted client then waits on it), until every one has gone.
        for point in mounts_under(self.names.scratch):
            unmount(point)
        pids = [pid for ns in self.names.namespaces() for pid in namespace_pids(ns)]
        kill_all(sorted(set(pids) - {os.getpid()}), grace=10, signals=(signal.SIGKILL,))
        for daemon in self.daemons:
            daemon.wait()

    def clean(self):
        for path in sorted(set(files_under(self.SYSTEM_DIRS)) - self.before, reverse=True):
            try:
                os.rmdir(path) if os.path.isdir(path) else os.unlink(path)
            except OSError:
                pass


class CephFSClientDefaults(CephFS):
    """The same cluster with ceph-fuse's defaults, under which the kernel keeps a file's pages
    while another machine changes it; the program's reads under a lock go past them."""

    CLIENT_OPTIONS = ()


def files_under(dirs):
    """Every file and directory below `dirs` (not the dirs themselves)."""
    for top in dirs:
        for parent, subdirs, files in os.walk(top):
            for name in subdirs + files:
                yield os.path.join(parent, name)


FILE_SYSTEMS = {"moosefs": MooseFS, "glusterfs": GlusterFS,
                "glusterfs-loose-locks": GlusterFSLooseLocks, "cephfs": CephFS,
                "cephfs-client-defaults": CephFSClientDefaults}


def wait_shared(mounts, timeout=60):
    """Until a file written through the first mount reads back through every other."""
    probe = ".kvnfs-ready"
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open(os.path.join(mounts[0], probe), "w") as f:
                f.write("ready\n")
            seen = True
            for other in mounts[1:]:
                with open(os.path.join(other, probe)) as f:
                    seen = seen and f.read() == "ready\n"
            if seen:
                os.unlink(os.path.join(mounts[0], probe))
                return
        except OSError:
            pass
        if time.monotonic() > deadline:
            raise RuntimeError("the two mounts do not share files")
        time.sleep(0.3)


# ----- faults -----
# `netfs.py fault --dir FS_DIR WHAT ...`, run while a command of `netfs.py run` is going, finds
# that run's namespaces, mounts and daemons from the state file the run writes into FS_DIR.
# Whatever it starts (a daemon, a FUSE client) lives in the run's namespaces, where the run's
# tear-down stops it, and what it mounts lies under the run's scratch directory.

STATE_FILE = "netfs.json"
SERVE_SECONDS = 180  # far beyond any recovery seen


def write_state(names, fs_name, fs, mounts):
    with open(os.path.join(fs.dir, STATE_FILE), "w") as f:
        json.dump({"owner": names.owner, "fs": fs_name, "mounts": mounts}, f)


SHARED_PROBE = """
import os, sys, time
name, here, others = sys.argv[1], sys.argv[2], sys.argv[3:]
for a, b in [p for there in others for p in ((here, there), (there, here))]:
    with open(os.path.join(a, name), "w") as f:
        f.write(name)
    deadline = time.monotonic() + 5
    while True:
        try:
            with open(os.path.join(b, name)) as f:
                if f.read() == name:
                    break
        except OSError:
            pass
        if time.monotonic() > deadline:
            sys.exit(1)
        time.sleep(0.1)
    os.unlink(os.path.join(a, name))
"""


def wait_serving(mounts, seconds=SERVE_SECONDS):
    """Until a file written through each mount reads back through the others. Each try is a
    process of its own, left behind if it never ends: a request to a stalled mount may wait
    where no signal reaches it."""
    deadline = time.monotonic() + seconds
    tries = 0
    while True:
        tries += 1
        probe = subprocess.Popen([sys.executable, "-c", SHARED_PROBE,
                                  ".kvnfs-probe-%d-%d" % (os.getpid(), tries)] + mounts,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        while probe.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if probe.returncode == 0:
            return
        if probe.returncode is None:
            probe.kill()
            raise RuntimeError("the mounts did not serve again within %d s" % seconds)
        time.sleep(0.3)


def fault_partition(fs, mounts, machine, seconds):
    """The machine's link to the server down for `seconds`, then up again."""
    link = "veth%d" % machine  # the server's end
    sh("ip", "-n", fs.names.server, "link", "set", link, "down")
    log("machine %d cut off from the server" % machine)
    time.sleep(seconds)
    sh("ip", "-n", fs.names.server, "link", "set", link, "up")
    log("machine %d back after %.1f s" % (machine, seconds))


def fault_restart_server(fs, mounts, daemon=None):
    fs.restart_server(daemon or fs.DAEMONS[0])


def fault_remount(fs, mounts, machine, then=None):
    """The machine's FUSE client killed (SIGKILL) and its mount made again in its namespace:
    the dead connection aborted, the old mount detached (its files' users get errors), the
    client started on the same mount point. With `forget`, then what a sysop does after a
    client died, where the file system needs it: the server told to drop the dead client."""
    ns, point = fs.names.clients[machine - 1], mounts[machine - 1]
    kill_daemon(ns, fs.CLIENT)
    abort_fuse(point)
    sh("umount", "-l", point)
    fs.mount(ns, point)
    log("machine %d mounted again" % machine)
    if then == "forget" and hasattr(fs, "forget_client"):
        fs.forget_client(client_address(machine))
    elif then not in (None, "forget"):
        raise RuntimeError("remount MACHINE [forget]")


FAULTS = {"partition": (fault_partition, (int, float)), "restart-server": (fault_restart_server, (str,)),
          "remount": (fault_remount, (int, str))}


def run_fault(directory, words):
    """One fault, then the wait until both mounts serve again; says how long each took."""
    with open(os.path.join(directory, STATE_FILE)) as f:
        state = json.load(f)
    fs = FILE_SYSTEMS[state["fs"]](Names(state["owner"], len(state["mounts"])))
    if not words or words[0] not in FAULTS:
        raise RuntimeError("a fault is one of: %s" % ", ".join(sorted(FAULTS)))
    action, kinds = FAULTS[words[0]]
    if len(words) - 1 > len(kinds):
        raise RuntimeError("too many arguments for %s" % words[0])
    started = time.monotonic()
    action(fs, state["mounts"], *[kind(w) for kind, w in zip(kinds, words[1:])])
    done = time.monotonic()
    wait_serving(state["mounts"])
    log("%s: %.1f s, then both mounts served again after %.1f s" % (
        " ".join(words), done - started, time.monotonic() - done))


class Stop(Exception):
    pass


def on_signal(signum, _frame):
    raise Stop("signal %d" % signum)


def substitute(words, names, mounts, fs):
    table = {"@SERVER_NS@": names.server, "@FS_DIR@": fs.dir}
    for i, (point, ns) in enumerate(zip(mounts, names.clients), 1):
        table["@MOUNT%d@" % i] = point
        table["@NS%d@" % i] = ns
    out = []
    for w in words:
        for key, value in table.items():
            w = w.replace(key, value)
        out.append(w)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fs", choices=sorted(FILE_SYSTEMS), default="moosefs")
    parser.add_argument("--timeout", type=float, default=1500,
                        help="the command is killed after this many seconds")
    parser.add_argument("--dir", help="fault: the file system's directory (@FS_DIR@)")
    parser.add_argument("--machines", type=int, default=2,
                        help="client machines, each with its own mount (default 2)")
    parser.add_argument("--delay", type=int, metavar="MS",
                        help="each machine's link to the server through vde with MS ms of "
                             "delay each way (0: the vde path alone)")
    parser.add_argument("--ping", action="store_true",
                        help="measure the round trips without --delay too")
    parser.add_argument("what", choices=("run", "shell", "fault"))
    parser.add_argument("command", nargs="*")
    args = parser.parse_intermixed_args()
    if os.geteuid() != 0:
        log("needs root (network namespaces and mounts)")
        return 2
    if not 2 <= args.machines <= MAX_MACHINES or (args.delay is not None and args.delay < 0):
        log("--machines is 2 to %d, --delay at least 0" % MAX_MACHINES)
        return 2
    missing = [p for p in ("vde_switch", "wirefilter") if shutil.which(p) is None]
    if args.delay is not None and missing:
        log("--delay needs %s (apt-get install vde2)" % " and ".join(missing))
        return 2
    if args.what == "fault":
        try:
            run_fault(args.dir, args.command)
            return 0
        except Exception as e:  # noqa: BLE001 - the run's own tear-down cleans up
            log("fault %s failed: %s" % (" ".join(args.command), e))
            return 1
    code, fs = run_on_fresh_file_system(args)
    if code != 0 and args.what == "run" and getattr(fs, "aborted_clients", None):
        # A client that aborted on an assertion of its own took its mount with it: the runs on
        # that machine could only fail. That is the file system's fault, not the command's, so
        # the command is given one more fresh file system; a second failure stands.
        log("%s aborted (%s): running the command once more on a fresh file system" % (
            fs.CLIENT, "; ".join(fs.aborted_clients)))
        code, fs = run_on_fresh_file_system(args)
    return code


def run_on_fresh_file_system(args):
    """Sets the two machines up, runs the command (or a shell) and tears it all down; the
    command's exit code, and the file system's object, which may say what went wrong."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, on_signal)

    clear_leftovers()
    names = Names(os.getpid(), args.machines)
    fs = FILE_SYSTEMS[args.fs](names)
    mounts = [os.path.join(names.scratch, "mnt%d" % i) for i in range(1, args.machines + 1)]
    code = 1
    try:
        os.makedirs(names.scratch)
        os.makedirs(fs.dir)
        for m in mounts:
            os.makedirs(m)
        started = time.monotonic()
        make_network(names, args.delay)
        if args.delay is not None or args.ping:
            measure_round_trips(names)
        fs.start()
        for ns, point in zip(names.clients, mounts):
            fs.mount(ns, point)
        wait_shared(mounts)
        # The boards are made and run by root, and a run as root takes only a board that root
        # alone can change, from "/" down: the file system's root is made root's alone, as a
        # fresh one may be writable by all. Before the settling, which outlasts the clients'
        # caches of its attributes.
        os.chown(mounts[0], 0, 0)
        os.chmod(mounts[0], 0o755)
        getattr(fs, "settle", lambda _mounts: None)(mounts)
        write_state(names, args.fs, fs, mounts)
        log("%s up in %.1f s: %s" % (args.fs, time.monotonic() - started, ", ".join(
            "%s (%s)" % pair for pair in zip(mounts, names.clients))))
        if args.what == "shell":
            log("%s; leave the shell to tear it down" % " ".join(
                "MOUNT%d=%s NS%d=%s" % (i, m, i, ns)
                for i, (m, ns) in enumerate(zip(mounts, names.clients), 1)))
            command = [os.environ.get("SHELL", "/bin/sh")]
            signal.signal(signal.SIGINT, signal.SIG_IGN)  # a Ctrl-C is the shell's
            code = subprocess.call(command, preexec_fn=lambda: signal.signal(
                signal.SIGINT, signal.SIG_DFL))
        else:
            command = substitute(args.command, names, mounts, fs)
            proc = subprocess.Popen(command, start_new_session=True)
            with open(command_file(names), "w") as f:
                f.write(str(proc.pid))
            try:
                code = proc.wait(timeout=args.timeout)
            except (subprocess.TimeoutExpired, Stop) as e:
                log("stopping the command (%s)" % (e if isinstance(e, Stop) else "timeout"))
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                code = 1
            finally:
                if proc.poll() is None:
                    os.killpg(proc.pid, signal.SIGKILL)
    except Stop as e:
        log("stopped by %s" % e)
    except Exception as e:  # noqa: BLE001 - reported, then everything is torn down
        log("set-up failed: %s" % e)
    finally:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        try:
            fs.stop()
        finally:
            tear_down(names)
            fs.clean()
        left = [ns for ns in names.namespaces() if os.path.exists("/run/netns/" + ns)]
        left += mounts_under(names.scratch)
        if left:
            log("could not remove: %s" % ", ".join(left))
            code = code or 1
        else:
            log("torn down")
    return code, fs


if __name__ == "__main__":
    sys.exit(main())
