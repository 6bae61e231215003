# Sourced by the scripts in scripts/: installs from Debian what a script needs when it is
# missing, and configures a build directory with the generator that it already has.
#   korvel_need PACKAGE CHECK...        PACKAGE is needed when the command CHECK fails
#   korvel_need_commands CMD:PACKAGE... PACKAGE is needed when CMD is not on the PATH
#   korvel_cached DIR NAME              the value of NAME in DIR's CMake cache, or nothing
#   korvel_choose_generator DIR         the generator for DIR (below); notes its build tool
#   korvel_install_missing              apt-get install of every package found needed, if any
#   korvel_configure DIR [CMAKE ARGS]   cmake -S . -B DIR with the generator DIR was configured
#                                       with, else Ninja when it is there, else Unix Makefiles;
#                                       installs that one's build tool and what else is needed
# A build directory keeps the generator that first configured it: CMake stops with an error
# when it is asked for another, so none is forced on it.

korvel_missing=()
korvel_generator=

korvel_need() {
  local package=$1
  shift
  "$@" >/dev/null 2>&1 && return 0
  local known
  for known in "${korvel_missing[@]}"; do
    [ "$known" = "$package" ] && return 0
  done
  korvel_missing+=("$package")
}

korvel_need_commands() {
  local pair
  for pair in "$@"; do
    korvel_need "${pair#*:}" command -v "${pair%%:*}"
  done
}

# A value of DIR's CMake cache, or nothing.
korvel_cached() { # DIR NAME
  local line
  [ -f "$1/CMakeCache.txt" ] || return 0
  while IFS= read -r line; do
    case $line in "$2":*=*) echo "${line#*=}"; return 0 ;; esac
  done <"$1/CMakeCache.txt"
}

korvel_choose_generator() { # DIR
  local extra
  korvel_generator=$(korvel_cached "$1" CMAKE_GENERATOR)
  extra=$(korvel_cached "$1" CMAKE_EXTRA_GENERATOR)
  if [ -z "$korvel_generator" ]; then
    if command -v ninja >/dev/null 2>&1; then korvel_generator=Ninja; else korvel_generator="Unix Makefiles"; fi
  fi
  case $korvel_generator in
    Ninja*) korvel_need_commands ninja:ninja-build ;;
    *Makefiles) korvel_need_commands make:make ;;
  esac
  [ -z "$extra" ] || korvel_generator="$extra - $korvel_generator"
}

korvel_install_missing() {
  [ ${#korvel_missing[@]} -gt 0 ] || return 0
  echo "installing ${korvel_missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q </dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${korvel_missing[@]}" </dev/null
  korvel_missing=()
  hash -r
}

korvel_configure() { # DIR [CMAKE ARGS...]
  local dir=$1
  shift
  korvel_choose_generator "$dir"
  korvel_install_missing
  cmake -S . -B "$dir" -G "$korvel_generator" "$@"
}
