#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything and runs every test: the native tests, the JVM tests
# (with -Xcheck:jni) and the Soong check of Android.bp in the host build,
# then the native tests again in the AddressSanitizer +
# UndefinedBehaviorSanitizer build, once more cross-compiled for 32-bit ARM
# under qemu-arm, and last the fuzz targets, each for a bounded number of
# inputs (docs/fuzzing.md runs them longer).
#
# A stage that fails does not stop the others. The run ends with one
# summary: each stage's passed, failed and skipped tests (the host stage
# counts the Soong check with the native tests; the JVM stage counts the
# JUnit tests; a preset that does not build counts as one failure), and
# last the line "N passed, N failed" for the whole run. The exit status is
# 0 only when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help)
    echo "usage: scripts/test.sh"
    echo "Builds the host, sanitize, arm32 and fuzz presets and runs all their tests; ends with a"
    echo "summary per stage and the line 'N passed, N failed'. Exit status 0 when nothing failed."
    exit 0 ;;
  ?*) echo "test.sh: takes no arguments (try: scripts/test.sh --help)" >&2; exit 2 ;;
esac

scripts/deps.sh || exit 1
jobs=$(nproc)
results=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-tests.XXXXXX")
trap 'rm -rf "$results"' EXIT

summary=()
total_passed=0
total_failed=0

# Adds one stage's line to the summary.
count_stage() {
  local stage=$1 passed=$2 failed=$3 skipped=$4 note=${5:-}
  summary+=("$(printf '%-9s %5d passed, %d failed, %d skipped%s' "$stage" "$passed" "$failed" "$skipped" "$note")")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
}

# "STATUS<TAB>NAME" per test of a ctest JUnit file (a name may hold
# blanks: "Cases/Test.Name/0  # GetParam() = ..."); STATUS is run, fail,
# or another word for a test that did not run.
ctest_statuses() {
  sed -n 's/.*<testcase name="\([^"]*\)".* status="\([^"]*\)".*/\2\t\1/p' "$1"
}

# Passed, failed and skipped of the "STATUS<TAB>NAME" lines on standard input.
tally() {
  awk -F '\t' '{ if ($1 == "run") p++; else if ($1 == "fail") f++; else s++ }
                END { printf "%d %d %d\n", p, f, s }'
}

# One count of a JUnit report's test suite: tests, failures, errors, skipped.
suite_count() {
  local count
  count=$(sed -n "s/.*<testsuite [^>]* $2=\"\([0-9]*\)\".*/\1/p" "$1" | head -1)
  echo "${count:-0}"
}

# Configures and builds a preset; false, with the stage counted as one
# failure, when either step fails.
build_preset() {
  local stage=$1 preset=$2
  if ! cmake --preset "$preset"; then
    count_stage "$stage" 0 1 0 "  (cmake --preset $preset failed)"
    return 1
  fi
  if ! cmake --build --preset "$preset" -j "$jobs"; then
    count_stage "$stage" 0 1 0 "  (cmake --build --preset $preset failed)"
    return 1
  fi
}

# Runs a preset's tests and counts them.
run_preset() {
  local stage=$1 preset=$2
  build_preset "$stage" "$preset" || return 0
  ctest --preset "$preset" -j "$jobs" --output-junit "$results/$preset.xml"
  if [ ! -f "$results/$preset.xml" ]; then
    count_stage "$stage" 0 1 0 "  (ctest --preset $preset gave no results)"
    return 0
  fi
  # shellcheck disable=SC2046
  count_stage "$stage" $(ctest_statuses "$results/$preset.xml" | tally)
}

# The host preset holds two stages: its native tests, and the JVM tests,
# each of which is one ctest test running a JUnit suite that writes its own
# report (tests/jvm/CMakeLists.txt).
run_host() {
  build_preset host host || { count_stage JVM 0 0 0 "  (not run: host did not build)"; return 0; }
  ctest --preset host -j "$jobs" --output-junit "$results/host.xml"
  ctest --preset host -N -L jvm | sed -n 's/^ *Test *#[0-9]*: //p' >"$results/jvm-names"
  if [ ! -f "$results/host.xml" ]; then
    count_stage host 0 1 0 "  (ctest --preset host gave no results)"
    count_stage JVM 0 0 0
    return 0
  fi
  ctest_statuses "$results/host.xml" >"$results/host-statuses"
  # shellcheck disable=SC2046
  count_stage host $(awk -F '\t' 'NR == FNR { jvm[$0] = 1; next } !($2 in jvm)' "$results/jvm-names" "$results/host-statuses" | tally)

  local passed=0 failed=0 skipped=0 name status report tests fails errors skips
  while IFS=$'\t' read -r status name; do
    report="build/host/$name/reports/TEST-junit-jupiter.xml"
    if [ -f "$report" ]; then
      tests=$(suite_count "$report" tests)
      fails=$(suite_count "$report" failures)
      errors=$(suite_count "$report" errors)
      skips=$(suite_count "$report" skipped)
      passed=$((passed + tests - fails - errors - skips))
      failed=$((failed + fails + errors))
      skipped=$((skipped + skips))
      # A suite whose JVM failed after its report (a JNI warning) failed too.
      if [ "$status" = fail ] && [ $((fails + errors)) -eq 0 ]; then failed=$((failed + 1)); fi
    elif [ "$status" = fail ]; then
      failed=$((failed + 1))
    fi
  done < <(awk -F '\t' 'NR == FNR { jvm[$0] = 1; next } ($2 in jvm)' "$results/jvm-names" "$results/host-statuses")
  count_stage JVM "$passed" "$failed" "$skipped"
}

run_host
run_preset sanitize sanitize
run_preset arm32 arm32
run_preset fuzz fuzz

echo
echo "== summary =="
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
