#!/usr/bin/env bash
# Nodes on several machines of each network file system with delay on the links to the server:
# for each file system and each delay point, a fresh file system through tests/netfs/netfs.py
# (two machines; `bridge` is the veth path, a number N the vde path with N ms each way, 0 the
# vde path alone), the round trip measured with ping, then for each program: a lone run on the
# first machine with its calls on board files by kind (bench/round_trips.py on the contention
# benchmark's board) and its time, and korvel_contention_bench with --nodes nodes over the two
# machines (each round at once and in turn, every half checked for exact counts) on each board
# shape of --shapes (DOORSxRUNS: the menus' doors and each call's door runs, 16x1 to 120x6 by
# default). Then, on each file system, --big-nodes nodes on --big-machines machines the same
# way on the contention benchmark's own board (--doors doors, 3 door runs a call). Prints the
# tables at the end; every run's output is kept. Nothing is asserted. Needs root, /dev/fuse,
# strace, the file systems' packages (scripts/ci-netfs.sh) and vde2 (installed when missing).
#   bench/netfs_delay.sh [--build DIR] [--korvel LABEL=PATH]... [--fs "moosefs glusterfs cephfs"]
#                        [--delays "bridge 0 1 5"] [--nodes N] [--rounds N] [--doors N] [--fresh]
#                        [--repeat N] [--big-machines K] [--big-nodes N] [--big-rounds N]
#                        [--big-delay bridge|MS] [--no-big] [--no-points] [--timeout S]
#                        [--shapes "16x1 16x3 16x6 40x1 40x3 40x6 120x1 120x3 120x6"]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
programs=()
systems="moosefs glusterfs cephfs"
delays="bridge 0 1 5"
nodes=16
rounds=3
doors=40
shapes="16x1 16x3 16x6 40x1 40x3 40x6 120x1 120x3 120x6"
fresh=()
repeat=3
big_machines=4
big_nodes=64
big_rounds=2
big_delay=bridge
big=1
points=1
timeout=5400
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath "$2"); shift 2 ;;
    --korvel) programs+=("${2%%=*}=$(realpath "${2#*=}")"); shift 2 ;;
    --fs) systems=$2; shift 2 ;;
    --delays) delays=$2; shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --doors) doors=$2; shift 2 ;;
    --shapes) shapes=$2; shift 2 ;;
    --fresh) fresh=(--fresh); shift ;;
    --repeat) repeat=$2; shift 2 ;;
    --big-machines) big_machines=$2; shift 2 ;;
    --big-nodes) big_nodes=$2; shift 2 ;;
    --big-rounds) big_rounds=$2; shift 2 ;;
    --big-delay) big_delay=$2; shift 2 ;;
    --no-big) big=0; shift ;;
    --no-points) points=0; shift ;;
    --timeout) timeout=$2; shift 2 ;;
    *) sed -n '2,19s/^# \{0,1\}//p' "$0"; [ "$1" = --help ]; exit ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || programs=("now=$build/korvel")
bench=$build/bench/korvel_contention_bench
[ -x "$bench" ] || { echo "netfs_delay: no $bench (cmake --build $build --target korvel_contention_bench)" >&2; exit 2; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if ! command -v wirefilter >/dev/null || ! command -v vde_switch >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q && "${sudo_cmd[@]}" apt-get install -y -q vde2 </dev/null ||
    { echo "netfs_delay: cannot install vde2" >&2; exit 2; }
fi
logs=$(mktemp -d /tmp/korvel-netfs-delay-XXXXXX)
# The two-machine points run every shape, and the benchmark's own board for the first table.
point_shapes=$shapes
[[ " $shapes " == *" ${doors}x3 "* ]] || point_shapes+=" ${doors}x3"

# What runs inside one fresh file system: point.sh NODES ROUNDS LABEL=PATH... :: MOUNT NS ...
# (the machines' mounts and namespaces in order). Each step's output follows a "### LABEL
# lone" or "### LABEL busy SHAPE" line; it ends with 1 when any step failed. Two machines run
# every shape of --shapes; more machines the benchmark's own board.
cat >"$logs/point.sh" <<EOF
#!/usr/bin/env bash
n=\$1 r=\$2; shift 2
progs=(); while [ \$# -gt 0 ] && [ "\$1" != :: ]; do progs+=("\$1"); shift; done; shift
mounts=(); spaces=(); while [ \$# -gt 0 ]; do mounts+=("\$1"); spaces+=("\$2"); shift 2; done
code=0
for prog in "\${progs[@]}"; do
  label=\${prog%%=*} korvel=\${prog#*=}
  if [ "$points" = 1 ] && [ \${#mounts[@]} -eq 2 ]; then
    echo "### \$label lone"
    "$python" -B "$top/bench/round_trips.py" --korvel "\$korvel" --bench "$bench" \\
      --doors $doors --repeat $repeat --dir "\${mounts[0]}/lone-\$label" \\
      --prefix "nsenter --net=/run/netns/\${spaces[0]}" || code=1
  fi
  machines=(--dir "\${mounts[0]}/busy-\$label" --prefix "nsenter --net=/run/netns/\${spaces[0]}")
  for ((i = 1; i < \${#mounts[@]}; ++i)); do
    machines+=(--machine-dir "\${mounts[i]}/busy-\$label"
               --machine-prefix "nsenter --net=/run/netns/\${spaces[i]}")
  done
  shapes=(${doors}x3)
  [ \${#mounts[@]} -eq 2 ] && shapes=($point_shapes)
  for shape in "\${shapes[@]}"; do
    echo "### \$label busy \$shape"
    "$bench" --korvel "\$korvel" --nodes "\$n" --rounds "\$r" --doors "\${shape%x*}" \\
      --runs "\${shape#*x}" ${fresh[*]} "\${machines[@]}" || code=1
  done
  echo "### end"
done
exit \$code
EOF
chmod +x "$logs/point.sh"

# run_point LOG MACHINES DELAY NODES ROUNDS: one fresh file system and point.sh on it.
run_point() {
  local log=$1 k=$2 delay=$3 n=$4 r=$5 words=() i
  for ((i = 1; i <= k; ++i)); do words+=("@MOUNT$i@" "@NS$i@"); done
  local link=(--ping)
  [ "$delay" = bridge ] || link=(--delay "$delay")
  "$python" -B "$top/tests/netfs/netfs.py" --fs "$fs" --machines "$k" "${link[@]}" \
    --timeout "$timeout" run -- "$logs/point.sh" "$n" "$r" "${programs[@]}" :: "${words[@]}" \
    2>&1 | tee "$log"
}

# section LOG MARK: the lines after the last "### MARK" line, up to the next "### " line.
section() {
  awk -v m="### $2" '$0 == m {buf = ""; on = 1; next} /^### / {on = 0} on {buf = buf $0 "\n"}
                     END {printf "%s", buf}' "$1"
}
# pick TEXT REGEX: the first group of the last line of TEXT that matches (sed -E).
pick() { printf '%s\n' "$1" | sed -nE "s/.*$2.*/\\1/p" | tail -1; }

declare -A rtt lone locks lockkinds ratio exact failed aborted worst
for fs in $systems; do
  if [ "$points" = 1 ]; then
    for d in $delays; do
      echo "=== $fs, delay $d: lone runs and $nodes nodes on two machines, $rounds rounds"
      log=$logs/$fs-$d.txt
      run_point "$log" 2 "$d" "$nodes" "$rounds"
      rtt[$fs,$d]=$(pick "$(cat "$log")" 'round trip machine 1 - server: avg ([0-9.]+) ms')
      aborted[$fs,$d]=$(grep -c 'ceph-fuse of .* aborted' "$log")
      for prog in "${programs[@]}"; do
        label=${prog%%=*}
        text=$(section "$log" "$label lone")
        lone[$fs,$d,$label]=$(pick "$text" 'lone run [0-9.]+ ms \(best of [0-9]+; median ([0-9.]+)\)')
        locks[$fs,$d,$label]=$(pick "$text" '^  lock +([0-9]+) ')
        lockkinds[$fs,$d,$label]=$(pick "$text" 'lock calls: (.*)')
        text=$(section "$log" "$label busy ${doors}x3")
        ratio[$fs,$d,$label]=$(pick "$text" 'median ([0-9.]+x) its round')/$(pick "$text" 'worst ([0-9.]+x)')
        exact[$fs,$d,$label]=$(pick "$text" 'exactness: ([0-9]+ of [0-9]+)')
        failed[$fs,$d,$label]=$(pick "$text" '^  ([0-9]+) runs did not end')
        for shape in $shapes; do
          text=$(section "$log" "$label busy $shape")
          worst[$fs,$d,$label,$shape]="$(pick "$text" 'worst ([0-9.]+x)')"
          exact[$fs,$d,$label,$shape]=$(pick "$text" 'exactness: ([0-9]+ of [0-9]+)')
          failed[$fs,$d,$label,$shape]=$(pick "$text" '^  ([0-9]+) runs did not end')
        done
      done
    done
  fi
  if [ "$big" = 1 ]; then
    echo "=== $fs, delay $big_delay: $big_nodes nodes on $big_machines machines, $big_rounds rounds"
    log=$logs/$fs-big.txt
    run_point "$log" "$big_machines" "$big_delay" "$big_nodes" "$big_rounds"
    aborted[$fs,big]=$(grep -c 'ceph-fuse of .* aborted' "$log")
    for prog in "${programs[@]}"; do
      label=${prog%%=*}
      text=$(section "$log" "$label busy ${doors}x3")
      ratio[$fs,big,$label]=$(pick "$text" 'median ([0-9.]+x) its round')/$(pick "$text" 'worst ([0-9.]+x)')
      exact[$fs,big,$label]=$(pick "$text" 'exactness: ([0-9]+ of [0-9]+)')
      failed[$fs,big,$label]=$(pick "$text" '^  ([0-9]+) runs did not end')
    done
  fi
done

or_dash() { [ -n "$1" ] && [ "$1" != / ] && echo "$1" || echo "-"; }
echo
echo "Outputs in $logs. Delay points: ${delays// / \/ } (ms each way; bridge: the veth path)."
if [ "$points" = 1 ]; then
  echo "Lone run: median of $repeat on the contention board of $doors doors, node 1, first machine."
  echo "$nodes at once / $nodes in turn on two machines, $rounds rounds${fresh[*]:+ (fresh boards)}: median/worst; halves exact."
  echo
  echo "| FS | program | round trip ms | lone run ms | lock calls | at once / in turn: median/worst | halves exact | failed runs | ceph-fuse aborted |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for fs in $systems; do
    for prog in "${programs[@]}"; do
      label=${prog%%=*}
      cells=("" "" "" "" "" "" "")
      for d in $delays; do
        cells[0]+="$(or_dash "${rtt[$fs,$d]:-}") / "
        cells[1]+="$(or_dash "${lone[$fs,$d,$label]:-}") / "
        cells[2]+="$(or_dash "${locks[$fs,$d,$label]:-}") / "
        cells[3]+="$(or_dash "${ratio[$fs,$d,$label]:-}") / "
        cells[4]+="$(or_dash "${exact[$fs,$d,$label]:-}") / "
        cells[5]+="${failed[$fs,$d,$label]:-0} / "
        cells[6]+="${aborted[$fs,$d]:-0} / "
      done
      printf '| %s | %s |' "$fs" "$label"
      for c in "${cells[@]}"; do printf ' %s |' "${c% / }"; done
      echo
    done
  done
  echo
  echo "Worst round by board shape (DOORSxRUNS), $nodes at once / in turn on two machines; halves exact; failed runs:"
  printf '| FS | program | delay |'
  for shape in $shapes; do printf ' %s |' "$shape"; done
  echo
  printf '|---|---|---|'
  for shape in $shapes; do printf -- '---|'; done
  echo
  for fs in $systems; do
    for prog in "${programs[@]}"; do
      label=${prog%%=*}
      for d in $delays; do
        printf '| %s | %s | %s |' "$fs" "$label" "$d"
        for shape in $shapes; do
          printf ' %s, %s, %s |' "$(or_dash "${worst[$fs,$d,$label,$shape]:-}")" \
            "$(or_dash "${exact[$fs,$d,$label,$shape]:-}")" "${failed[$fs,$d,$label,$shape]:-0}"
        done
        echo
      done
    done
  done
  echo
  for fs in $systems; do
    for prog in "${programs[@]}"; do
      label=${prog%%=*}
      for d in $delays; do
        echo "$fs $label delay $d lock calls: $(or_dash "${lockkinds[$fs,$d,$label]:-}")"
      done
    done
  done
fi
if [ "$big" = 1 ]; then
  echo
  echo "$big_nodes nodes on $big_machines machines, delay $big_delay, $big_rounds rounds:"
  echo "| FS | program | at once / in turn: median/worst | halves exact | failed runs | ceph-fuse aborted |"
  echo "|---|---|---|---|---|---|"
  for fs in $systems; do
    for prog in "${programs[@]}"; do
      label=${prog%%=*}
      echo "| $fs | $label | $(or_dash "${ratio[$fs,big,$label]:-}") | $(or_dash "${exact[$fs,big,$label]:-}") | ${failed[$fs,big,$label]:-0} | ${aborted[$fs,big]:-0} |"
    done
  done
fi
