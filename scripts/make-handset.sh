#!/usr/bin/env bash
# Instantiates a simulated handset: copies a profile of simulator/handsets
# into a fresh folder, which then serves as a device root.
#   scripts/make-handset.sh DEST [PROFILE]     (PROFILE defaults to "default")
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DEST [PROFILE]" >&2
  exit 2
fi
dest=$1
profile=${2:-default}
source="$(cd "$(dirname "$0")/.." && pwd)/simulator/handsets/$profile"

if [ ! -d "$source" ]; then
  echo "no handset profile '$profile' in simulator/handsets" >&2
  exit 2
fi
if [ -e "$dest" ] && [ -n "$(ls -A "$dest" 2>/dev/null)" ]; then
  echo "$dest exists and is not empty" >&2
  exit 2
fi
mkdir -p "$dest"
cp -a "$source/." "$dest/"
echo "$dest"
