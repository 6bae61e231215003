"""A board on a FUSE mount of the test's own that leaves one kind of request unanswered.

`FuseBoard(backing, mountpoint, hang=("read", "BBS/NODE1/NODE.DAT"))` mounts `backing` at
`mountpoint` through /dev/fuse, served by a process of its own, and passes every request on
to the backing directory's files, except requests of the kind `hang` names on the file it
names (a path relative to the board's root), which get no answer, as from a server that has
gone. A process whose request goes unanswered waits in the kernel where no signal reaches it.
`close()` ends the server, whose device descriptor is the connection's last, which aborts it
(ending every such wait at once), and unmounts. The mount is read-only in effect: nothing
that writes is passed on. Needs root.

Nothing is cached in the kernel (entries and attributes are valid for no time, and reads are
direct), so each call of a process on the mount becomes requests that the server sees. The
server is a process rather than a thread: a test's own process may wait in the kernel for the
mount too (Python's start of a process whose current directory is on it does), and a thread
of it could not answer then.
"""
import ctypes
import os
import signal
import stat
import struct

# Request kinds (opcodes of the FUSE protocol), by the names the tests give them.
KINDS = {
    "lookup": 1, "forget": 2, "getattr": 3, "setattr": 4, "readlink": 5, "open": 14,
    "read": 15, "write": 16, "statfs": 17, "release": 18, "flush": 25, "init": 26,
    "opendir": 27, "readdir": 28, "releasedir": 29, "access": 34, "interrupt": 36,
    "destroy": 38, "batch_forget": 42,
}
K = KINDS
NO_REPLY = {K["forget"], K["batch_forget"], K["interrupt"]}
FOPEN_DIRECT_IO = 1
ENOENT, EBADF, EACCES, EROFS, ENOSYS = 2, 9, 13, 30, 38
IN_HEADER = struct.Struct("<IIQQIIIHH")  # len, opcode, unique, nodeid, uid, gid, pid, ...
MNT_DETACH = 2


def usable():
    return os.geteuid() == 0 and os.path.exists("/dev/fuse")


def attr_of(info):
    return struct.pack("<QQQQQQIIIIIIIIII", info.st_ino, info.st_size, info.st_blocks,
                       int(info.st_atime), int(info.st_mtime), int(info.st_ctime),
                       info.st_atime_ns % 10**9, info.st_mtime_ns % 10**9,
                       info.st_ctime_ns % 10**9, info.st_mode, info.st_nlink, info.st_uid,
                       info.st_gid, info.st_rdev, 4096, 0)


def dirent(ino, offset, name, mode):
    entry = struct.pack("<QQII", ino, offset, len(name), stat.S_IFMT(mode) >> 12) + name
    return entry + b"\0" * (-len(entry) % 8)


class FuseBoard:
    def __init__(self, backing, mountpoint, hang=None):
        self.backing = str(backing)
        self.mountpoint = str(mountpoint)
        self.hang = (KINDS[hang[0]], hang[1]) if hang else None
        self.paths = {1: ""}  # node id -> path relative to the backing directory
        self.nodes = {"": 1}
        self.handles = {}  # handle -> open descriptor, or a directory's listing
        self.next_handle = 1
        self.fd = os.open("/dev/fuse", os.O_RDWR)
        libc = ctypes.CDLL(None, use_errno=True)
        options = "fd=%d,rootmode=40000,user_id=0,group_id=0" % self.fd
        ms_nosuid, ms_nodev = 2, 4
        if libc.mount(b"fuseboard", self.mountpoint.encode(), b"fuse", ms_nosuid | ms_nodev,
                      options.encode()) != 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, "mount fuse: " + os.strerror(error))
        held_read, self.held_write = os.pipe()
        self.server = os.fork()
        if self.server == 0:
            os.close(held_read)
            try:
                self.serve()
            finally:
                os._exit(0)
        os.close(self.fd)
        os.close(self.held_write)
        self.held_pipe = os.fdopen(held_read, "r")
        self.held = []  # the requests left unanswered, as (kind, path), as the server told

    def requests_held(self):
        """The requests left unanswered so far, as (kind name, path); waits for none."""
        os.set_blocking(self.held_pipe.fileno(), False)
        try:
            for line in self.held_pipe:
                opcode, path = line.rstrip("\n").split(" ", 1)
                name = next(n for n, k in KINDS.items() if k == int(opcode))
                self.held.append((name, path))
        except (BlockingIOError, TypeError):
            pass
        return list(self.held)

    # ----- serving ------------------------------------------------------------------------

    def host(self, path):
        return os.path.join(self.backing, path) if path else self.backing

    def node_of(self, path):
        if path not in self.nodes:
            node = len(self.paths) + 1
            self.nodes[path] = node
            self.paths[node] = path
        return self.nodes[path]

    def reply(self, unique, body=b"", error=0):
        try:
            os.write(self.fd, struct.pack("<IiQ", 16 + len(body), -error, unique) + body)
        except OSError:
            pass  # the request was interrupted or the connection aborted

    def serve(self):
        while True:
            try:
                request = os.read(self.fd, 1 << 20)
            except OSError:
                return  # aborted or unmounted
            if len(request) < IN_HEADER.size:
                return
            _, opcode, unique, node, *_ = IN_HEADER.unpack_from(request)
            body = request[IN_HEADER.size:]
            path = self.paths.get(node, "")
            if opcode == K["lookup"]:
                path = os.path.join(path, body.split(b"\0")[0].decode("latin-1"))
            if self.hang and (opcode, path) == self.hang:
                os.write(self.held_write, b"%d %s\n" % (opcode, path.encode("latin-1")))
                continue
            if opcode in NO_REPLY:
                continue
            try:
                self.answer(opcode, unique, path, body)
            except OSError as error:
                self.reply(unique, error=error.errno or EACCES)

    def answer(self, opcode, unique, path, body):
        if opcode == K["init"]:
            self.reply(unique, struct.pack("<IIIIHHIIHHI7I", 7, 31, 1 << 17, 0, 1, 1, 1 << 17,
                                           1, 32, 0, 0, *([0] * 7)))
        elif opcode == K["lookup"]:
            info = os.lstat(self.host(path))
            self.reply(unique, struct.pack("<QQQQII", self.node_of(path), 0, 0, 0, 0, 0)
                       + attr_of(info))
        elif opcode == K["getattr"]:
            self.reply(unique, struct.pack("<QII", 0, 0, 0) + attr_of(os.lstat(self.host(path))))
        elif opcode == K["readlink"]:
            self.reply(unique, os.readlink(self.host(path)).encode("latin-1"))
        elif opcode == K["access"]:
            mask = struct.unpack_from("<I", body)[0]
            self.reply(unique, error=0 if os.access(self.host(path), mask) else EACCES)
        elif opcode == K["open"]:
            flags = struct.unpack_from("<I", body)[0]
            handle = self.keep(os.open(self.host(path), flags & os.O_ACCMODE))
            self.reply(unique, struct.pack("<QII", handle, FOPEN_DIRECT_IO, 0))
        elif opcode == K["read"]:
            handle, offset, size = struct.unpack_from("<QQI", body)
            self.reply(unique, os.pread(self.handles[handle], size, offset))
        elif opcode in (K["release"], K["releasedir"]):
            kept = self.handles.pop(struct.unpack_from("<Q", body)[0], None)
            if isinstance(kept, int):
                os.close(kept)
            self.reply(unique)
        elif opcode == K["flush"]:
            self.reply(unique)
        elif opcode == K["opendir"]:
            names = [".", ".."] + sorted(os.listdir(self.host(path)))
            self.reply(unique, struct.pack("<QII", self.keep(names), 0, 0))
        elif opcode == K["readdir"]:
            handle, offset, size = struct.unpack_from("<QQI", body)
            entries = b""
            names = self.handles[handle]
            for index in range(offset, len(names)):
                name = names[index]
                info = os.lstat(self.host(path) if name in (".", "..")
                                else os.path.join(self.host(path), name))
                entry = dirent(info.st_ino, index + 1, name.encode("latin-1"), info.st_mode)
                if len(entries) + len(entry) > size:
                    break
                entries += entry
            self.reply(unique, entries)
        elif opcode == K["statfs"]:
            room = os.statvfs(self.host(path))
            self.reply(unique, struct.pack("<QQQQQIIII6I", room.f_blocks, room.f_bfree,
                                           room.f_bavail, room.f_files, room.f_ffree,
                                           room.f_bsize, room.f_namemax, room.f_frsize, 0,
                                           *([0] * 6)))
        elif opcode == K["destroy"]:
            self.reply(unique)
        elif opcode in (K["write"], K["setattr"]):
            self.reply(unique, error=EROFS)
        else:
            self.reply(unique, error=ENOSYS)

    def keep(self, what):
        handle = self.next_handle
        self.next_handle += 1
        self.handles[handle] = what
        return handle

    # ----- the end ------------------------------------------------------------------------

    def close(self):
        """Ends the server, which aborts the connection: every request still waiting fails
        with ENOTCONN. Then unmounts."""
        if self.server:
            os.kill(self.server, signal.SIGKILL)
            os.waitpid(self.server, 0)
            self.server = 0
        libc = ctypes.CDLL(None, use_errno=True)
        libc.umount2(self.mountpoint.encode(), MNT_DETACH)
        self.held_pipe.close()
