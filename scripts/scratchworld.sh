# Shared by the simulated jobs (run-simulated.sh, run-uplink-simulated.sh);
# sourced, not run. A private scratch world for the suite's programs and the
# helpers that start and stop them in it.

# make_world NAME: makes the folder $work with the world's settings, common
# application data and empty sysfs, and exports the environment that puts
# every program started afterwards in it (its own settings, serial device
# map, lock files and named mutexes; no real serial devices). At the end of
# the script the world goes, after the caller's `stop` has ended its
# programs.
make_world() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/oxar-$1.XXXXXX")"
  mkdir -p "$work/config" "$work/common" "$work/sys"
  export XDG_CONFIG_HOME="$work/config"
  export OXAR_COMMON_APPDATA="$work/common"
  export OXAR_SERIAL_MAP="$work/serialcomm.map"
  export OXAR_SYSFS_ROOT="$work/sys"          # no real serial devices
  export OXAR_IPC_NAMESPACE="$1-$$"
  # The scratch world's named mutexes are files of /dev/shm (see docs/platform.md).
  trap 'stop; rm -rf "$work"; rm -f /dev/shm/oxarxbt."$OXAR_IPC_NAMESPACE".*' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# stop_processes PID...: ends each process in the order given, SIGTERM
# first and SIGKILL after 5 s. Empty arguments are skipped.
stop_processes() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# Prints a file's last lines under a title, for a failure.
show() { echo "--- $1" >&2; tail -n 20 "$2" >&2 || true; }

# Waits up to $2 tenths of a second for the command $1 to succeed, while the
# process $3 runs.
wait_for() {
  for _ in $(seq "$2"); do
    if eval "$1"; then return 0; fi
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Nothing answers on this port of this machine.
port_free() { ! (: < "/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
