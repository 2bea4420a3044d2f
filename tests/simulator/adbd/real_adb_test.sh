#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The simulated handset through Debian's adb: each case starts orvalex-adbd
# on a fresh copy of a handset profile, an adb server of its own on a
# private port (ANDROID_ADB_SERVER_PORT), connects, runs what a user would
# and checks what adb printed and returned. The server and the daemon are
# stopped at the end, however the case ends.
#   real_adb_test.sh SOURCE BUILD CASE
set -uo pipefail

source_dir=$1
build=$2
case_name=$3
failures=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/adbd-test.XXXXXX")
daemon_pid=
server_port=

finish() {
  if [ -n "$server_port" ]; then ANDROID_ADB_SERVER_PORT=$server_port adb kill-server >/dev/null 2>&1; fi
  if [ -n "$daemon_pid" ]; then stop_daemon; fi
  rm -rf "$scratch"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect WHAT EXPECTED ACTUAL
expect() {
  if [ "$2" != "$3" ]; then
    fail "$1: expected [$2], got [$3]"
  fi
}

# A port no one listens on now, below the kernel's ephemeral range
# (32768 and up), where the daemons' and clients' own ports come from, so
# that none of them takes it before the adb server binds it.
free_port() {
  local port try
  for try in $(seq 1 50); do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# start_daemon PROFILE [OPTIONS...]: a copy of the profile served on a
# free port; sets handset, port and serial.
start_daemon() {
  local profile=$1
  shift
  handset=$scratch/handset
  rm -rf "$handset"
  cp -a "$source_dir/simulator/handsets/$profile" "$handset"
  TMPDIR=$scratch "$build/bin/orvalex-adbd" --root "$handset" --port 0 "$@" >"$scratch/daemon.out" 2>"$scratch/daemon.err" &
  daemon_pid=$!
  local line= waited
  for waited in $(seq 1 100); do
    line=$(head -1 "$scratch/daemon.out")
    [ -z "$line" ] || break
    sleep 0.05
  done
  port=${line##*:}
  [ -n "$line" ] || { echo "the daemon did not start: $(cat "$scratch/daemon.err")" >&2; exit 1; }
  serial=127.0.0.1:$port
  adb connect "$serial" >"$scratch/connect.out" 2>&1
  # The server lists the handset once their handshake is through.
  for waited in $(seq 1 100); do
    adb devices | grep -q "^$serial[[:space:]]*device\$" && return 0
    sleep 0.05
  done
  echo "adb does not list $serial: $(cat "$scratch/connect.out")" >&2
  exit 1
}

stop_daemon() {
  kill -TERM "$daemon_pid" 2>/dev/null
  wait "$daemon_pid"
  daemon_status=$?
  daemon_pid=
}

server_port=$(free_port) || { echo "no free port for the adb server" >&2; exit 1; }
export ANDROID_ADB_SERVER_PORT=$server_port
adb start-server >/dev/null 2>&1 || { echo "adb's server does not start" >&2; exit 1; }

on() { timeout 60 adb -s "$serial" "$@"; }

case $case_name in
  devices)
    start_daemon default
    expect "devices -l" "$serial device product:qx4_eng model:QX4 device:qx4" \
      "$(adb devices -l | grep "^$serial" | sed 's/ transport_id:[0-9]*$//; s/[[:space:]]\+/ /g')"
    expect "get-state" device "$(on get-state)"
    expect "features" "shell_v2 stat_v2 ls_v2" "$(on features | tr '\n' ' ' | sed 's/ $//')"
    stop_daemon
    start_daemon default --legacy-shell
    expect "legacy features" "stat_v2 ls_v2" "$(on features | tr '\n' ' ' | sed 's/ $//')"
    ;;
  shell)
    start_daemon default --serial QX4TEST0001
    expect "getprop" QX4 "$(on shell getprop ro.product.model)"
    expect "getprop of the serial" QX4TEST0001 "$(on shell getprop ro.serialno)"
    expect "getprop default" fallback "$(on shell getprop no.such.property fallback)"
    expect "getprop list" "[ro.product.model]: [QX4]" "$(on shell getprop | grep '^\[ro.product.model\]')"
    # adb joins its words with blanks and the handset's sh parses the line.
    expect "quoting" "a b 3" "$(on shell echo 'a  b' '$((1+2))')"
    expect "one word" "a  b" "$(on shell "echo 'a  b'")"
    expect "standard input" "hello" "$(echo hello | on shell cat)"
    on shell false
    expect "exit status" 1 $?
    on shell 'exit 7'
    expect "exit status 7" 7 $?
    expect "stdout apart" out "$(on shell 'echo out; echo err >&2' 2>/dev/null)"
    expect "stderr apart" err "$(on shell 'echo out; echo err >&2' 2>&1 >/dev/null)"
    expect "large output" 3000000 "$(on shell 'head -c 3000000 /dev/zero' | wc -c)"
    expect "large input" 300000 "$(head -c 300000 /dev/zero | on shell wc -c)"
    ;;
  legacy_shell)
    start_daemon default --legacy-shell
    expect "getprop" QX4 "$(on shell getprop ro.product.model)"
    expect "quoting" "a b 3" "$(on shell echo 'a  b' '$((1+2))')"
    # An old handset tells no exit status: adb returns 0.
    on shell false
    expect "no exit status" 0 $?
    expect "merged streams" "out err" "$(on shell 'echo out; echo err >&2' 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
    ;;
  sandbox)
    start_daemon default
    expect "shell user" "uid=2000 gid=2000 groups=2000" "$(on shell id)"
    expect "handset files" "$(cat "$handset/proc/app_info")" "$(on shell cat /proc/app_info)"
    # Writes stay in the sandbox.
    on shell 'echo x >/system/written; echo y >/dev/nve0; cat /system/written' >/dev/null
    expect "nothing written" "absent $(cat "$source_dir/simulator/handsets/default/dev/nve0" | md5sum)" \
      "$([ -e "$handset/system/written" ] && echo present || echo absent) $(md5sum <"$handset/dev/nve0")"
    expect "no host home" "absent" "$(on shell 'test -e /root -o -e /home -o -e /etc/passwd && echo present || echo absent')"
    expect "console" 'result: 0 ok' "$(on shell orvalex-console at 'AT^FTXON?' | tail -1)"
    expect "console's warnings" "" "$(on shell orvalex-console at 'AT^FTXON?' 2>&1 >/dev/null)"
    # The library's log is the handset's, not the command's output.
    expect "no log lines in the output" "" "$(on shell 'orvalex-console nv read 2 SN 2>&1' | grep -E '^(liblog|[DIE]/)')"
    ;;
  exec_out)
    start_daemon default
    on exec-out cat /dev/nve0 >"$scratch/nve0"
    cmp -s "$scratch/nve0" "$handset/dev/nve0" || fail "exec-out cat /dev/nve0 differs"
    head -c 200000 /dev/urandom >"$handset/data/random.bin"
    on exec-out cat /data/random.bin >"$scratch/random.bin"
    cmp -s "$scratch/random.bin" "$handset/data/random.bin" || fail "exec-out of binary bytes differs"
    ;;
  pull)
    start_daemon default
    head -c 300000 /dev/urandom >"$handset/data/random.bin"
    on pull /data/random.bin "$scratch/random.bin" >/dev/null || fail "pull of a file failed"
    cmp -s "$scratch/random.bin" "$handset/data/random.bin" || fail "pulled file differs"
    on pull /dev/oeminfo "$scratch/" >/dev/null || fail "pull of a folder failed"
    diff -r "$scratch/oeminfo" "$handset/dev/oeminfo" >/dev/null || fail "pulled folder differs"
    out=$(on pull /no/such/file "$scratch/x" 2>&1)
    expect "missing file" 1 $?
    case $out in *"No such file or directory"*) ;; *) fail "missing file said: $out" ;; esac
    # A link leads inside the handset, never out of it.
    ln -s /etc/passwd "$handset/data/outside"
    on pull /data/outside "$scratch/outside" >/dev/null 2>&1 && fail "a link led out of the handset"
    ;;
  push)
    start_daemon default
    echo data >"$scratch/local"
    out=$(on push "$scratch/local" /data/local/tmp/pushed 2>&1)
    expect "push status" 1 $?
    case $out in *"remote couldn't create file: Read-only file system"*) ;; *) fail "push said: $out" ;; esac
    [ ! -e "$handset/data/local/tmp/pushed" ] || fail "push wrote into the handset"
    expect "after a push" QX4 "$(on shell getprop ro.product.model)"
    ;;
  refused)
    start_daemon default
    out=$(on reboot 2>&1)
    expect "reboot refused" 1 $?
    out=$(on root 2>&1)
    expect "root refused" 1 $?
    expect "after refusals" QX4 "$(on shell getprop ro.product.model)"
    ;;
  many_shells)
    start_daemon default
    for i in $(seq 1 20); do
      on shell "sleep 0.5; echo shell $i" >"$scratch/shell.$i" 2>&1 &
    done
    wait $(jobs -p | grep -v "^$daemon_pid\$")
    for i in $(seq 1 20); do
      expect "shell $i of 20" "shell $i" "$(cat "$scratch/shell.$i")"
    done
    ;;
  capture|capture_legacy)
    options=()
    [ "$case_name" = capture ] || options=(--legacy-shell)
    start_daemon default "${options[@]}"
    "$source_dir/scripts/orvalex" --build "$build" capture --serial "$serial" "$scratch/twin" >"$scratch/capture.out" 2>"$scratch/capture.err"
    expect "capture status" 0 $?
    expect "capture report" "" "$(grep -v '^#' "$scratch/twin/.sim/capture-report" 2>/dev/null)"
    stop_daemon
    out=$("$source_dir/scripts/orvalex" --build "$build" diff "$handset" "$scratch/twin" 2>&1)
    expect "round trip" 0 $?
    expect "round trip says" "orvalex diff: the handsets agree on all 41 methods" "$(echo "$out" | tail -1)"
    ;;
  capture_killed)
    start_daemon default
    # The capture's read of app_info waits on a FIFO until the test has
    # killed the daemon: the connection breaks in the middle of the files.
    # (The FIFO is in .sim, which the sandbox binds: one in the overlay
    # would be another pipe than the host's.)
    mkfifo "$handset/.sim/gate"
    ln -sf /.sim/gate "$handset/proc/app_info"
    "$source_dir/scripts/orvalex" --build "$build" capture --serial "$serial" "$scratch/twin" >"$scratch/capture.out" 2>"$scratch/capture.err" &
    capture_pid=$!
    exec 3>"$handset/.sim/gate"  # returns once the capture's cat opens it
    kill -KILL "$daemon_pid"
    wait "$daemon_pid" 2>/dev/null
    daemon_pid=
    exec 3>&-
    wait "$capture_pid"
    expect "capture status" 1 $?
    report=$(cat "$scratch/twin/.sim/capture-report" 2>/dev/null)
    [ -z "${ADBD_TEST_VERBOSE:-}" ] || echo "$report" >&2
    case $report in *"connection: lost during the step"*) ;; *) fail "the report names no lost connection: $report" ;; esac
    case $report in *"NV items"*|*"nv "*) ;; *) fail "the report names no NV item missing: $report" ;; esac
    ;;
  stop)
    start_daemon default
    on shell 'sleep 30' >/dev/null 2>&1 &
    shell_pid=$!
    sleep 0.5
    stop_daemon
    expect "stop status" 0 "$daemon_status"
    wait "$shell_pid"
    expect "modem stopped" "" "$(cat "$handset/.sim/modem/serving" 2>/dev/null)"
    expect "temporary files" "" "$(ls "$scratch" | grep '^orvalex-adbd\.')"
    ;;
  *)
    echo "no case $case_name" >&2
    exit 2 ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$case_name: $failures checks failed" >&2
  exit 1
fi
echo "$case_name: all checks passed"
