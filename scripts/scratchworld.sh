# shellcheck shell=bash
# Shared by the simulated jobs (run-simulated.sh, run-uplink-simulated.sh);
# sourced, not run. A private scratch world for the suite's programs and the
# helpers that start and stop them in it (the simulators and the servers
# need $build, the build folder).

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

# start_sim DEVICE NAME [OPTION...]: `devsim DEVICE` (NAME in messages) in a
# session of its own (a Ctrl-C meant for a client stays away from it; it ends
# with the script all the same), its output in $work/DEVICE.out and .err,
# its process in $sim_pid; waits for its ready line, or ends the script.
# The output file is made before the simulator starts, so the wait never
# reads a file the simulator has not opened yet.
start_sim() {
  local device="$1" name="$2"
  shift 2
  : > "$work/$device.out"
  setsid "$build/bin/devsim" "$device" --no-stdin "$@" > "$work/$device.out" 2> "$work/$device.err" &
  sim_pid=$!
  if ! wait_for "grep -qs '^devsim $device ready' '$work/$device.out'" 200 "$sim_pid"; then
    echo "${0##*/}: the simulated $name did not start" >&2
    show "devsim $device" "$work/$device.err"
    exit 1
  fi
}

# sim_field DEVICE FIELD: a field of the simulator's ready line (port, device, gateway, ...).
sim_field() { sed -n "s/^devsim $1 ready .*$2=\([^ ]*\).*/\1/p" "$work/$1.out"; }

# start_server NAME FIRSTPORT [OPTION...]: the server program NAME
# headless on FIRSTPORT when that is free, else on the first free one from
# 58300 (58295 is the recorder server's, 58296 the transmitter server's,
# 58297 a network recorder's); its log in $work/NAME.log and .err, its
# process in $server_pid, its port in $server_port. Waits until it serves
# (its "listening on port" line), or ends the script; a port taken in the
# meantime ends the server at once with the reason in NAME.err.
start_server() {
  local name="$1" port="$2"
  shift 2
  while ! port_free "$port"; do
    if [ "$port" -lt 58300 ]; then port=58300; else port=$((port + 1)); fi
    if [ "$port" -gt 58395 ]; then echo "${0##*/}: no free port up to 58395 for $name" >&2; exit 1; fi
  done
  setsid "$build/bin/$name" --headless --port "$port" "$@" > "$work/$name.log" 2> "$work/$name.err" &
  server_pid=$!
  server_port=$port
  if ! wait_for "grep -qs 'listening on .*port $port\$' '$work/$name.log'" 300 "$server_pid"; then
    echo "${0##*/}: $name did not start serving on port $port" >&2
    show "$name log" "$work/$name.log"
    show "$name errors" "$work/$name.err"
    exit 1
  fi
}

# Nothing answers on this port of this machine.
port_free() { ! (: < "/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
