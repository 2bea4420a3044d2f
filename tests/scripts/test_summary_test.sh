#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/test.sh as a user reads its end: one summary, per stage passed,
# failed and skipped, and last "N passed, N failed", whatever failed; its
# exit status; every stage run after one that fails. Run here on a copy of
# the script, with cmake and ctest stand-ins on PATH that report given
# results, so that it takes a second, not the whole build.
#   test_summary_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-summary.XXXXXX")
trap 'rm -rf "$work"' EXIT

checkout="$work/checkout"
mkdir -p "$checkout/scripts" "$work/bin" "$work/results"
cp "$source_dir/scripts/test.sh" "$checkout/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$checkout/scripts/deps.sh"
chmod +x "$checkout/scripts/deps.sh"

# cmake: "--preset P" configures and "--build --preset P" builds; either
# fails when results/P.configure or results/P.build says "fail".
cat >"$work/bin/cmake" <<'STAND_IN'
#!/usr/bin/env bash
step=configure
[ "$1" = --build ] && { step=build; shift; }
preset=$2
[ "$(cat "$RESULTS/$preset.$step" 2>/dev/null)" != fail ]
STAND_IN
# ctest: "-N -L jvm" lists the JVM tests; otherwise it copies
# results/P.xml to its --output-junit file and fails when a case did.
cat >"$work/bin/ctest" <<'STAND_IN'
#!/usr/bin/env bash
preset= junit= list=false
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset=$2; shift ;;
    --output-junit) junit=$2; shift ;;
    -N) list=true ;;
  esac
  shift
done
if $list; then printf '  Test #9: jvm_tests\n  Test #10: jvm_tests_setup\n'; exit 0; fi
cp "$RESULTS/$preset.xml" "$junit"
! grep -q 'status="fail"' "$junit"
STAND_IN
chmod +x "$work/bin/cmake" "$work/bin/ctest"

cases() {  # ctest's JUnit form of "STATUS NAME" lines
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuite name="(empty)" tests="0">'
  while read -r status name; do
    echo "	<testcase name=\"$name\" classname=\"$name\" time=\"0.1\" status=\"$status\">"
    echo '	</testcase>'
  done
  echo '</testsuite>'
}
jvm_report() {  # JUnit's own report of the JVM suite: tests, failures, skipped
  mkdir -p "$checkout/build/host/jvm_tests/reports"
  printf '<testsuite name="JUnit Jupiter" tests="%s" skipped="%s" failures="%s" errors="0" time="1">\n</testsuite>\n' \
    "$1" "$3" "$2" >"$checkout/build/host/jvm_tests/reports/TEST-junit-jupiter.xml"
}

fail=0
check() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1"
    echo "  expected: $2"
    echo "  got:      $3"
    fail=1
  fi
}

run_test_command() {
  set +e
  (cd "$work" && PATH="$work/bin:$PATH" RESULTS="$work/results" "$checkout/scripts/test.sh" >"$work/out" 2>&1)
  status=$?
  set -e
}

# Everything passes: the JVM stage counts JUnit's tests, not ctest's.
# A GoogleTest case's name may hold blanks.
printf 'run a\nrun Cases/b.c/0  # GetParam() = 1\nrun c\nrun jvm_tests\nrun jvm_tests_setup\n' | cases >"$work/results/host.xml"
jvm_report 10 0 1
printf 'run a\nrun b\n' | cases >"$work/results/sanitize.xml"
printf 'run a\nrun b\nnotrun c\n' | cases >"$work/results/arm32.xml"
printf 'run f\n' | cases >"$work/results/fuzz.xml"
run_test_command
check "a clean run exits 0" 0 "$status"
check "a clean run's summary" "== summary ==
host          3 passed, 0 failed, 0 skipped
JVM           9 passed, 0 failed, 1 skipped
sanitize      2 passed, 0 failed, 0 skipped
arm32         2 passed, 0 failed, 1 skipped
fuzz          1 passed, 0 failed, 0 skipped
17 passed, 0 failed" "$(tail -7 "$work/out")"

# A failing test, JVM tests that fail, and a preset that does not build:
# the later stages still run, and the last line counts every failure.
printf 'run a\nfail Cases/b.c/0  # GetParam() = 1\nrun c\nfail jvm_tests\nrun jvm_tests_setup\n' | cases >"$work/results/host.xml"
jvm_report 10 2 0
echo fail >"$work/results/sanitize.build"
run_test_command
check "a failing run exits non-zero" 1 "$status"
check "a failing run's summary" "== summary ==
host          2 passed, 1 failed, 0 skipped
JVM           8 passed, 2 failed, 0 skipped
sanitize      0 passed, 1 failed, 0 skipped  (cmake --build --preset sanitize failed)
arm32         2 passed, 0 failed, 1 skipped
fuzz          1 passed, 0 failed, 0 skipped
13 passed, 4 failed" "$(tail -7 "$work/out")"

if [ "$fail" -ne 0 ]; then
  echo "--- what the last run printed:"
  cat "$work/out"
fi
exit "$fail"
