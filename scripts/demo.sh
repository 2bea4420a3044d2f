#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instantiates the default simulated handset, builds what the menu needs and
# runs the menu's report of every read-only method against it.
#   scripts/demo.sh          (the handset lives in a temporary folder, removed at the end)
#   scripts/demo.sh DIR      (the handset is made in the new or empty folder DIR and kept)
set -euo pipefail
cd -P "$(dirname "$0")/.."
program=demo.sh
help_command="scripts/demo.sh --help"
source scripts/messages.bash

case "${1:-}" in
  -h|--help)
    echo "usage: scripts/demo.sh [DIR]"
    echo "Builds what the menu needs of the host preset, makes the default simulated handset (in the"
    echo "new or empty folder DIR, kept; else in a temporary folder, removed at the end) and runs the"
    echo "menu's report on it."
    exit 0 ;;
  -*) bad "unknown option '$1'" ;;
esac
[ $# -le 1 ] || bad "one DIR at most"

scripts/deps.sh
# The handset first: a DIR that cannot hold one is told before the build.
if [ $# -eq 1 ]; then
  handset=$(scripts/make-handset.sh "$1" default)
  kept="(kept)"
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-handset.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  handset=$(scripts/make-handset.sh "$scratch/root" default)
  kept="(removed when the demo ends; scripts/demo.sh DIR keeps one)"
fi
# What a run of the menu needs, not the test programs.
cmake --preset host
cmake --build --preset host -j "$(nproc)" --target orvalex_menu_runtime
echo "simulated handset: $handset $kept"
# The menu starts the handset's modem simulator when a call needs it, and
# the launcher stops it at the end.
scripts/orvalex --root "$handset" report
