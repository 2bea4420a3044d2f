#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything, instantiates the default simulated handset and runs the
# menu's report of every read-only method against it.
#   scripts/demo.sh          (the handset lives in a temporary folder, removed at the end)
#   scripts/demo.sh DIR      (the handset is made in the new or empty folder DIR and kept)
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help)
    echo "usage: scripts/demo.sh [DIR]"
    echo "Builds the host preset, makes the default simulated handset (in DIR, kept; else in a"
    echo "temporary folder, removed at the end) and runs the menu's report on it."
    exit 0 ;;
  -*) echo "demo.sh: unknown option '$1' (try: scripts/demo.sh --help)" >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "demo.sh: one DIR at most (try: scripts/demo.sh --help)" >&2
  exit 2
fi

scripts/deps.sh
cmake --preset host
cmake --build --preset host -j "$(nproc)"

if [ $# -eq 1 ]; then
  handset=$(scripts/make-handset.sh "$1" default)
  echo "simulated handset: $handset (kept)"
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-handset.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  handset=$(scripts/make-handset.sh "$scratch/root" default)
  echo "simulated handset: $handset (removed when the demo ends; scripts/demo.sh DIR keeps one)"
fi
# The menu starts the handset's modem simulator when a call needs it, and
# the launcher stops it at the end.
scripts/orvalex --root "$handset" report
