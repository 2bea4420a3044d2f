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
java -Djava.library.path="$build/lib" \
  -Dorvalex.bench.lib="$(pwd)/$build/bench-lib/liborvalex_bench.so" \
  -Dorvalex.modem.sim="$(pwd)/$build/bin/orvalex-modem-sim" \
  -Dorvalex.bench.rounds="$rounds" \
  -cp "$build/jars/orvalex-bench.jar:$build/jars/orvalex.jar" \
  com.android.velmor.orvalex.bench.JniBench
