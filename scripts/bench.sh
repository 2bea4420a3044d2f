#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the benchmarks in about three minutes: builds the Release preset "bench",
# makes a fresh default handset, then runs, held to two of the processors
# this run may use: the library's methods on the handset's path
# (orvalex-handset-bench), the native side (orvalex-bench, Google
# Benchmark), the JNI side (a Java harness that starts the handset's modem
# simulator), the menu's start against a bare JVM, a capture over the adb
# stand-in against its scripts sent as one adb command, 50 handsets at
# once, and a plan run on a station of 16 simulated handsets on Debian's adb.
# Every line is a ratio of a piece of the library to its floor, both
# measured side by side in this run: the median of the rounds and their
# middle half; a line with a target says met or MISSED. docs/performance.md
# explains the floors.
#   scripts/bench.sh [--rounds N] [--cpus N] [--station]   (scripts/bench.sh --help tells more)
set -euo pipefail
cd -P "$(dirname "$0")/.."
program=bench.sh
help_command="scripts/bench.sh --help"
source scripts/messages.bash

usage() {
  echo "usage: scripts/bench.sh [--rounds N] [--cpus N] [--station]"
  echo "Builds the Release preset bench and runs the benchmarks: N rounds per comparison (default 15),"
  echo "on N of the processors this run may use (default 2); --station runs only the rows of the"
  echo "station of 16 handsets on adb. Every line is a ratio to a floor measured in the same run;"
  echo "docs/performance.md explains them."
}

# A count of rounds or processors: a whole number from 1.
check_count() {
  case "$2" in
    '' | *[!0-9]* | 0*) bad "$1 needs a whole number from 1, not '$2'" ;;
  esac
}

rounds=15
cpus=2
only=
while [ $# -gt 0 ]; do
  option=${1%%=*}
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --station) only=station; shift; continue ;;
    --rounds|--cpus) [ $# -ge 2 ] || bad "$1 needs a number"; value=$2; shift 2 ;;
    --rounds=*|--cpus=*) value=${1#*=}; shift ;;
    *) bad "unknown argument '$1'" ;;
  esac
  check_count "$option" "$value"
  if [ "$option" = --rounds ]; then rounds=$value; else cpus=$value; fi
done
build=build/bench

if [ -z "${ORVALEX_BENCH_CPUS:-}" ]; then
  scripts/deps.sh
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$(nproc)" >/dev/null
  # The processors this process may run on (its affinity, which a
  # container or a caller's taskset may have narrowed), then the first
  # $cpus of them: the whole run is held to those.
  allowed=()
  IFS=, read -ra ranges <<<"$(taskset -cp $$ | sed 's/.*: //')"
  for range in "${ranges[@]}"; do
    if [[ $range == *-* ]]; then
      for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
    else
      allowed+=("$range")
    fi
  done
  if [ "${#allowed[@]}" -lt "$cpus" ]; then
    say "only ${#allowed[@]} processor(s) allowed (${allowed[*]}); running on them"
    cpus=${#allowed[@]}
  fi
  chosen=$(IFS=,; echo "${allowed[*]:0:$cpus}")
  ORVALEX_BENCH_CPUS=$chosen exec taskset -c "$chosen" "$0" --rounds "$rounds" --cpus "$cpus" ${only:+--$only}
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
scripts/make-handset.sh "$work/handset" default >/dev/null
export ORVALEX_DEVICE_ROOT="$work/handset"
export ORVALEX_LOG_FILE="$work/log"
export TMPDIR="$work"

# The processors by their count only, not by their model.
echo "machine: $(uname -srm); $(nproc --all) cpus$(grep -qw hypervisor /proc/cpuinfo && echo ' (virtual)'), this run on" \
  "$cpus of them ($ORVALEX_BENCH_CPUS); $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo);" \
  "files on $(df -T "$work" | awk 'NR == 2 {print $2}'); load $(cut -d' ' -f1-3 /proc/loadavg)"
# Prints one row: a name, the median of the ratios on standard input and
# their middle half, and the verdict against `limit` (none when 0).
row() {
  sort -g | awk -v name="$1" -v limit="$2" -v note="$3" '
    { r[NR] = $1 }
    function q(at,  p, b) { p = at * (NR - 1); b = int(p); return r[b + 1] + (r[b + 2 > NR ? NR : b + 2] - r[b + 1]) * (p - b) }
    END {
      verdict = note
      if (limit > 0) verdict = sprintf("<= %.2f %s%s", limit, q(0.5) <= limit ? "met" : "MISSED", note == "" ? "" : " (" note ")")
      printf "%-72s %7.2f  %-13s  %s\n", name, q(0.5), sprintf("%.2f-%.2f", q(0.25), q(0.75)), verdict
    }'
}
TIMEFORMAT='%3R %3U %3S'
# Wall and CPU (user and system, of the command and all it started) of one run.
times_of() { { time "$@" >/dev/null 2>&1; } 2>&1; }

# Every row but the station's, which --station runs alone.
if [ "$only" != station ]; then
echo
"$build/bin/orvalex-handset-bench" --rounds "$rounds"
echo
"$build/bin/orvalex-bench" --rounds "$rounds"
echo
java -Djava.library.path="$build/lib" -Djava.io.tmpdir="$TMPDIR" \
  -Dorvalex.bench.lib="$(pwd)/$build/bench-lib/liborvalex_bench.so" \
  -Dorvalex.modem.sim="$(pwd)/$build/bin/orvalex-modem-sim" \
  -Dorvalex.bench.rounds="$rounds" \
  -cp "$build/jars/orvalex-bench.jar:$build/jars/orvalex.jar" \
  com.android.velmor.orvalex.bench.JniBench

# Whole processes: the menu's call of a method with a fixed answer against a
# JVM that runs an empty main, in turns, the order alternating.
echo
echo "whole processes: $((3 * rounds)) rounds per comparison, each the two commands in turn"
echo
quiet="$work/quiet-handset"
scripts/make-handset.sh "$quiet" default >/dev/null
rm -f "$quiet/.sim/modem.state"
# in_turns FLOOR COMMAND...: runs COMMAND and FLOOR (a command of one word)
# in turns, the order alternating, 3 x rounds times after two warm-up
# rounds (the files in the page cache); sets walls and cpus_used to the
# ratios of each round's wall and CPU times, COMMAND's to FLOOR's.
in_turns() {
  local floor=$1 round first second fw fu fs sw su ss
  shift
  walls=()
  cpus_used=()
  for round in $(seq $((3 * rounds + 2))); do
    if ((round % 2)); then
      first=$(times_of "$@")
      second=$(times_of "$floor")
    else
      second=$(times_of "$floor")
      first=$(times_of "$@")
    fi
    ((round <= 2)) && continue
    read -r fw fu fs <<<"$first"
    read -r sw su ss <<<"$second"
    walls+=("$(awk -v a="$fw" -v b="$sw" 'BEGIN {printf "%.4f", a / b}')")
    cpus_used+=("$(awk -v a="$fu" -v b="$fs" -v c="$su" -v d="$ss" 'BEGIN {printf "%.4f", (a + b) / (c + d)}')")
  done
}
bare_jvm() { java -cp "$build/jars/orvalex-bench.jar" com.android.velmor.orvalex.bench.EmptyMain; }
start_pair() {
  local name=$1 limit=$2 note=$3 walls cpus_used
  shift 3
  in_turns bare_jvm "$@"
  printf '%s\n' "${walls[@]}" | row "$name, wall / a bare JVM's empty main" "$limit" "$note"
  printf '%s\n' "${cpus_used[@]}" | row "$name, cpu / a bare JVM's empty main" "$limit" "$note"
}
menu_call() { env -u ORVALEX_LOG_FILE scripts/orvalex --build "$build" --root "$1" call getQfuseStatus; }
# The JVM's command line as the launcher gives it, seen by a `java` of our
# own first on the PATH: the same JVM, without the launcher's processes.
mkdir -p "$work/seen-bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\nexec %s "$@"\n' "$work/java-command" "$(command -v java)" \
  >"$work/seen-bin/java"
chmod +x "$work/seen-bin/java"
PATH="$work/seen-bin:$PATH" menu_call "$work/handset" >/dev/null 2>&1
mapfile -t menu_jvm <"$work/java-command"
start_pair "orvalex call getQfuseStatus" 1.5 "the default handset, as a user runs it" menu_call "$work/handset"
start_pair "orvalex call getQfuseStatus, no modem" 0 "the same handset without a modem state" menu_call "$quiet"
start_pair "the menu's JVM alone, as the launcher starts it" 0 "the launcher's own processes left out" \
  env ORVALEX_LOG_FILE="$work/jvm-log" java "${menu_jvm[@]}"

# A capture of the default handset through the adb stand-in against its
# floor: the same scripts, all of them sent as one adb command, seen by an
# adb of our own first on the PATH. The rest is the capture's own: its JVM
# and its round trips.
echo
standin="$(pwd)/tests/support/adb"
capture_handset="$work/capture-handset"
scripts/make-handset.sh "$capture_handset" default >/dev/null
mkdir -p "$work/capture-bin" "$work/capture-scripts"
printf '#!/bin/sh\n[ "$3" != exec-out ] || printf "%%s\\n" "$4" >>"%s"\nexec %s "$@"\n' \
  "$work/capture-scripts/all" "$standin/adb" >"$work/capture-bin/adb"
chmod +x "$work/capture-bin/adb"
capture_env=(env -u ORVALEX_LOG_FILE -u ORVALEX_DEVICE_ROOT ADB_STANDIN_ROOT="$capture_handset"
  ADB_STANDIN_BUILD="$(pwd)/$build")
capture_run() {
  rm -rf "$work/capture-twin"
  "${capture_env[@]}" PATH="$1:$PATH" scripts/orvalex --build "$build" capture "$work/capture-twin"
}
capture_run "$work/capture-bin" >/dev/null 2>&1
one_script=$(cat "$work/capture-scripts/all")
capture_floor() { "${capture_env[@]}" PATH="$standin:$PATH" adb exec-out "$one_script"; }
echo "capture: $(wc -l <"$capture_handset/.sim/adb/calls") adb commands, $(grep -c '^n=' "$work/capture-scripts/all")" \
  "of them scripts; $((3 * rounds)) rounds per comparison, each the two in turn"
in_turns capture_floor capture_run "$standin"
printf '%s\n' "${walls[@]}" | row "orvalex capture, wall / its scripts sent as one adb command" 1.5 \
  "the default handset through the adb stand-in"
printf '%s\n' "${cpus_used[@]}" | row "orvalex capture, cpu / its scripts sent as one adb command" 0 \
  "the capture's JVM included"

# 50 handsets side by side on the processors of this run: 50 runs of
# `orvalex report`, each on a handset of its own with its own modem
# simulator, started at once, against 50 x the CPU of one such run on the
# same processors, measured just before in the same round.
fleet=50
fleet_rounds=5
for i in $(seq "$fleet"); do scripts/make-handset.sh "$work/fleet/$i" default >/dev/null; done
cpu_of() { times_of "$@" | awk '{print $2 + $3}'; }
one_report() { env -u ORVALEX_LOG_FILE scripts/orvalex --build "$build" --root "$work/fleet/1" report; }
fleet_reports() {
  for i in $(seq "$fleet"); do
    env -u ORVALEX_LOG_FILE scripts/orvalex --build "$build" --root "$work/fleet/$i" report &
  done
  wait
}
one_report >/dev/null 2>&1
ratios=()
for round in $(seq "$fleet_rounds"); do
  singles=()
  for k in 1 2 3; do singles+=("$(cpu_of one_report)"); done
  single=$(printf '%s\n' "${singles[@]}" | sort -g | sed -n 2p)
  together=$(cpu_of fleet_reports)
  ratios+=("$(awk -v t="$together" -v s="$single" -v n="$fleet" 'BEGIN {printf "%.4f", t / (n * s)}')")
done
printf '%s\n' "${ratios[@]}" | row "$fleet handsets' reports at once on $cpus processors, CPU / $fleet x one report's CPU" 0 \
  "whole runs: VM, menu and modem simulator"

fi

# A station of 16 handsets on Debian's adb: 16 orvalex-adbd daemons, each
# on a handset of its own, connected to one adb server of this run's own
# (a private port). `orvalex plan run --all` with the sample plan on the 16
# at once against `--serial` on one of them alone, wall time; and the 16
# against their floor, the adb commands of the run (as a recording adb
# first on the PATH saw them) sent again by 16 shell loops at once. The
# daemons, their sandboxes and adb's server share the processors of this
# run with the plan, which a real station's handsets do not.
station_rounds=5
plan=simulator/plans/qx4-line.yaml
export ANDROID_ADB_SERVER_PORT=$((20000 + RANDOM % 40000))
adb start-server >/dev/null 2>&1
daemons=()
serials=()
stop_station() {
  adb kill-server >/dev/null 2>&1 || true
  if [ "${#daemons[@]}" -gt 0 ]; then
    kill "${daemons[@]}" 2>/dev/null || true
    wait "${daemons[@]}" 2>/dev/null || true
  fi
}
trap 'stop_station; rm -rf "$work"' EXIT
for i in $(seq -w 16); do
  scripts/make-handset.sh "$work/station/qx4-$i" default >/dev/null
  "$build/bin/orvalex-adbd" --root "$work/station/qx4-$i" --port 0 >"$work/adbd-$i.out" 2>"$work/adbd-$i.err" &
  daemons+=("$!")
done
for i in $(seq -w 16); do
  for _ in $(seq 100); do [ -s "$work/adbd-$i.out" ] && break; sleep 0.05; done
  serials+=("127.0.0.1:$(sed 's/.*://' "$work/adbd-$i.out")")
  adb connect "${serials[-1]}" >/dev/null
done
for _ in $(seq 100); do [ "$(adb devices | grep -c 'device$')" -eq 16 ] && break; sleep 0.05; done
wall_of() { times_of "$@" | awk '{print $1}'; }
station_run() { scripts/orvalex --build "$build" plan run "$plan" "$@"; }
# One handset's adb commands, each a line of words as the shell quotes them.
mkdir -p "$work/recording-bin"
printf '%s\n' '#!/usr/bin/env bash' \
  "{ printf '%q ' \"\$@\"; echo; } >>'$work/adb-commands'" \
  "exec '$(command -v adb)' \"\$@\"" >"$work/recording-bin/adb"
chmod +x "$work/recording-bin/adb"
PATH="$work/recording-bin:$PATH" station_run --serial "${serials[0]}" >/dev/null 2>&1
replay() {
  local line
  while IFS= read -r line; do
    eval "adb ${line//"${serials[0]}"/$1}" </dev/null >/dev/null 2>&1
  done <"$work/adb-commands"
}
station_floor() {
  local serial loops=()
  for serial in "${serials[@]}"; do
    replay "$serial" &
    loops+=("$!")
  done
  wait "${loops[@]}"
}
echo "a station's plan run: $(wc -l <"$work/adb-commands") adb commands per handset"
alone=()
floor=()
for round in $(seq "$station_rounds"); do
  one=$(wall_of station_run --serial "${serials[0]}")
  sixteen=$(wall_of station_run --all)
  base=$(wall_of station_floor)
  alone+=("$(awk -v a="$sixteen" -v b="$one" 'BEGIN {printf "%.4f", a / b}')")
  floor+=("$(awk -v a="$sixteen" -v b="$base" 'BEGIN {printf "%.4f", a / b}')")
done
# Where a handset's command goes: `adb shell true` (a command that does
# nothing, started by the launcher in the daemon's sandbox) against
# `adb get-state`, which adb's server answers without the handset, 20 of
# each in turn.
twenty() { for _ in $(seq 20); do adb -s "${serials[0]}" "$@" </dev/null >/dev/null 2>&1; done; }
sandboxed=()
for round in $(seq "$station_rounds"); do
  shell=$(wall_of twenty shell true)
  state=$(wall_of twenty get-state)
  sandboxed+=("$(awk -v a="$shell" -v b="$state" 'BEGIN {printf "%.4f", a / b}')")
done
printf '%s\n' "${alone[@]}" | row "16 handsets' plan run on adb at once, wall / one handset's" 2 \
  "16 orvalex-adbd, one adb server, on the $cpus processors"
printf '%s\n' "${floor[@]}" | row "16 handsets' plan run at once, wall / their adb commands from 16 shell loops" 0 \
  "the plan's own cost over adb's"
printf '%s\n' "${sandboxed[@]}" | row "adb shell true on orvalex-adbd, wall / adb get-state" 0 \
  "a command's sandbox start and its shell"
