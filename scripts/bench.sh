#!/usr/bin/env bash
# Runs the benchmarks in a few minutes: builds the host preset, makes a
# fresh default handset, then runs the native side (orvalex-bench, Google
# Benchmark) and the JNI side (a Java harness that starts the handset's
# modem simulator). Every line is a ratio of a piece of the library to its
# floor, both measured side by side in this run: the median of the rounds
# and their middle half. docs/performance.md explains the floors.
#   scripts/bench.sh [--rounds N]        (N rounds per comparison, default 15)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=15
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --rounds=*) rounds=${1#--rounds=}; shift ;;
    *) echo "usage: $0 [--rounds N]" >&2; exit 2 ;;
  esac
done

scripts/deps.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" >/dev/null
build=build/host

work=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
scripts/make-handset.sh "$work/handset" default >/dev/null
export ORVALEX_DEVICE_ROOT="$work/handset"
export ORVALEX_LOG_FILE="$work/log"
export TMPDIR="$work"

# The processors by their count only, not by their model.
echo "machine: $(uname -srm); $(nproc) cpus$(grep -qw hypervisor /proc/cpuinfo && echo ' (virtual)');" \
  "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo);" \
  "files on $(df -T "$work" | awk 'NR == 2 {print $2}'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$build/bin/orvalex-bench" --rounds "$rounds"
echo
java -Djava.library.path="$build/lib" -Djava.io.tmpdir="$TMPDIR" \
  -Dorvalex.bench.lib="$(pwd)/$build/bench-lib/liborvalex_bench.so" \
  -Dorvalex.modem.sim="$(pwd)/$build/bin/orvalex-modem-sim" \
  -Dorvalex.bench.rounds="$rounds" \
  -cp "$build/jars/orvalex-bench.jar:$build/jars/orvalex.jar" \
  com.android.velmor.orvalex.bench.JniBench

# 50 handsets side by side on 2 processors: 50 runs of `orvalex report`,
# each on a handset of its own with its own modem simulator, started at once
# and held to processors 0 and 1, against 50 x the CPU of one such run on
# the same two processors, measured just before in the same round.
fleet=50
fleet_rounds=5
for i in $(seq "$fleet"); do scripts/make-handset.sh "$work/fleet/$i" default >/dev/null; done
TIMEFORMAT='%3U %3S'
cpu_of() { { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{print $1 + $2}'; }
one_report() { env -u ORVALEX_LOG_FILE taskset -c 0,1 scripts/orvalex --root "$work/fleet/1" report; }
fleet_reports() {
  for i in $(seq "$fleet"); do
    env -u ORVALEX_LOG_FILE taskset -c 0,1 scripts/orvalex --root "$work/fleet/$i" report &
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
printf '%s\n' "${ratios[@]}" | sort -g | awk -v name="$fleet handsets' reports at once on 2 processors, CPU / $fleet x one report's CPU" '
  { r[NR] = $1 }
  function q(at,  p, b) { p = at * (NR - 1); b = int(p); return r[b + 1] + (r[b + 2 > NR ? NR : b + 2] - r[b + 1]) * (p - b) }
  END { printf "%-70s %7.2f  %-13s  %s\n", name, q(0.5), sprintf("%.2f-%.2f", q(0.25), q(0.75)),
        "whole runs: VM, menu and modem simulator" }'
