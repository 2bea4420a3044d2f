#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The helper scripts' command lines as a new user tries them: --help answers
# and does nothing else, a bad command line is told (its words escaped) with
# status 2 before anything is built or installed, make-handset.sh copies
# profiles only, and demo.sh judges its DIR before the build and builds what
# the menu needs alone. Run on a copy of the scripts in a checkout of
# stand-ins: cmake, ctest, dpkg-query and apt-get on PATH that note each
# use, and a launcher that notes its command line.
#   command_lines_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-command-lines.XXXXXX")
trap 'rm -rf "$work"' EXIT

checkout="$work/checkout"
mkdir -p "$checkout/scripts" "$checkout/simulator/handsets/default/.sim" "$work/bin"
for script in bench.sh demo.sh deps.sh make-handset.sh messages.bash; do
  cp "$source_dir/scripts/$script" "$checkout/scripts/"
done
echo "ftxon = 0" >"$checkout/simulator/handsets/default/.sim/modem.state"
mkdir -p "$checkout/simulator/handsets/bare/.sim"
uses="$work/uses"
for program in cmake ctest dpkg-query apt-get taskset; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$program" "$uses" >"$work/bin/$program"
done
printf '#!/bin/sh\necho "orvalex $*" >>"%s"\n' "$uses" >"$checkout/scripts/orvalex"
# dpkg-query: every package installed, so that deps.sh finds nothing to do.
printf '#!/bin/sh\necho "dpkg-query $*" >>"%s"\nprintf "install ok installed"\n' "$uses" >"$work/bin/dpkg-query"
chmod +x "$work/bin/"* "$checkout/scripts/"*
export PATH="$work/bin:$PATH"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS OUT-PREFIX ERR-PREFIX COMMAND...: runs COMMAND in the
# checkout; checks its status and the start of what it printed on each
# stream.
expect() {
  local status=$1 out=$2 err=$3 got
  shift 3
  rm -f "$uses"
  got=0
  (cd "$checkout" && "$@") >"$work/out" 2>"$work/err" || got=$?
  [ "$got" -eq "$status" ] || fail "$*: status $got, not $status ($(cat "$work/err"))"
  [[ $(cat "$work/out") == "$out"* ]] || fail "$*: standard output '$(cat "$work/out")', not '$out...'"
  [[ $(cat "$work/err") == "$err"* ]] || fail "$*: standard error '$(cat "$work/err")', not '$err...'"
}

# used WHAT: whether a stand-in noted WHAT (a pattern) since the last expect.
used() { [ -f "$uses" ] && grep -q -- "$1" "$uses"; }

# bench.sh: its help and its bad command lines build nothing.
expect 0 "usage: scripts/bench.sh [--rounds N] [--cpus N]" "" scripts/bench.sh --help
expect 0 "usage: scripts/bench.sh" "" scripts/bench.sh -h
hint=$'\ntry: scripts/bench.sh --help'
expect 2 "" "bench.sh: --rounds needs a number$hint" scripts/bench.sh --rounds
expect 2 "" "bench.sh: --rounds needs a whole number from 1, not 'x'$hint" scripts/bench.sh --rounds=x
expect 2 "" "bench.sh: --cpus needs a whole number from 1, not '0'$hint" scripts/bench.sh --cpus 0
expect 2 "" "bench.sh: --rounds needs a whole number from 1, not '-3'$hint" scripts/bench.sh --rounds -3
expect 2 "" "bench.sh: unknown argument '--bogus'$hint" scripts/bench.sh --bogus
! used . || fail "bench.sh built or installed for a command line it refused: $(cat "$uses")"

# deps.sh: --help installs nothing and asks for nothing.
expect 0 "usage: scripts/deps.sh" "" scripts/deps.sh --help
! used . || fail "deps.sh --help looked for packages: $(cat "$uses")"
expect 2 "" "deps.sh: takes no arguments, not 'x'" scripts/deps.sh x
expect 0 "" "" scripts/deps.sh
used dpkg-query || fail "deps.sh looked for no package"
! used apt-get || fail "deps.sh installed with every package there"

# make-handset.sh: a profile is a profile's name, never a path to a folder.
for profile in .. . ../handsets/default default/../bare /etc; do
  expect 2 "" "make-handset.sh: no handset profile '$profile' in simulator/handsets" \
    scripts/make-handset.sh "$work/made" "$profile"
  [ ! -e "$work/made" ] || fail "make-handset.sh made $work/made from '$profile'"
done
expect 0 "$work/made" "" scripts/make-handset.sh "$work/made" bare
[ -d "$work/made/.sim" ] || fail "make-handset.sh did not copy the bare profile"
# A user's word in a message shows its control characters escaped.
expect 2 "" "make-handset.sh: unknown option '-x\\x1b[2J'" scripts/make-handset.sh $'-x\e[2J' "$work/other"

# demo.sh: its DIR is judged before anything is built; it builds only what
# the menu needs.
mkdir -p "$work/full"
touch "$work/full/x" "$work/file"
expect 0 "usage: scripts/demo.sh [DIR]" "" scripts/demo.sh --help
expect 2 "" "make-handset.sh: $work/full exists and is not empty" scripts/demo.sh "$work/full"
! used "^cmake " || fail "demo.sh built for a DIR it cannot use"
expect 2 "" "make-handset.sh: $work/file exists and is no folder" scripts/demo.sh "$work/file"
! used "^cmake " || fail "demo.sh built for a DIR it cannot use"
expect 2 "" "demo.sh: one DIR at most" scripts/demo.sh a b
expect 0 "simulated handset: $work/demo (kept)" "" scripts/demo.sh "$work/demo"
used "cmake --build --preset host .*--target orvalex_menu_runtime" || fail "demo.sh built more than the menu: $(cat "$uses")"
used "orvalex --root $work/demo report" || fail "demo.sh ran no report on its handset: $(cat "$uses")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
