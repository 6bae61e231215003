#!/usr/bin/env bash
# The program on network file systems (CTest label netfs): installs MooseFS, GlusterFS and
# CephFS from Debian, then runs the lock checks and the stress test split over two machines
# (network namespaces, each with its own FUSE mount; see tests/netfs/netfs.py), and a short
# run of the contention benchmark on three machines with delay on their links (vde2). Runs as root,
# or with sudo, on a machine with /dev/fuse; expects the build in build/
# (scripts/run-tests.sh build).
#   scripts/ci-netfs.sh [builddir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
  moosefs-master moosefs-chunkserver moosefs-client moosefs-cli glusterfs-server glusterfs-client \
  ceph-mon ceph-osd ceph-mds ceph-fuse ceph-common \
  iproute2 iputils-ping util-linux fuse3 python3 vde2 </dev/null

[ -c /dev/fuse ] || { echo "ci-netfs: no /dev/fuse on this machine" >&2; exit 1; }
[ -d "$dir" ] || scripts/run-tests.sh "$dir"
cmake --build "$dir" --parallel 6 --target korvel korvel_lock_probe korvel_inject \
  korvel_contention_bench
"${sudo_cmd[@]}" ctest --test-dir "$dir" -C netfs -L netfs --output-on-failure
