#!/usr/bin/env bash
# Builds everything, instantiates the default simulated handset in a fresh
# folder and runs the menu's report of every read-only method against it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset host
cmake --build --preset host -j "$(nproc)"

handset=$(mktemp -d "${TMPDIR:-/tmp}/orvalex-handset.XXXXXX")
trap 'rm -rf "$handset"' EXIT
scripts/make-handset.sh "$handset/root" default >/dev/null
echo "simulated handset: $handset/root"
# The launcher starts the handset's modem simulator and stops it afterwards.
scripts/orvalex --root "$handset/root" report
