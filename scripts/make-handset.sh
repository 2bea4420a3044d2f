#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instantiates a simulated handset: copies a profile of simulator/handsets
# into a fresh folder, which then serves as a device root.
#   scripts/make-handset.sh DEST [PROFILE]     (PROFILE defaults to "default")
set -euo pipefail

here="$(cd -P "$(dirname "$0")/.." && pwd)"
profiles="$here/simulator/handsets"
program=make-handset.sh
help_command="$0 --help"
source "$here/scripts/messages.bash"

usage() {
  echo "usage: $0 DEST [PROFILE]"
  echo "Copies the handset profile PROFILE (default: default) of simulator/handsets into the"
  echo "new or empty folder DEST, which is then a simulated handset's root. Profiles: $(ls "$profiles" | tr '\n' ' ')"
}

case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --) shift ;;
  -*) bad "unknown option '$1'" ;;
esac
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  usage >&2
  exit 2
fi
dest=$1
profile=${2:-default}
[ -n "$dest" ] || bad "DEST is empty"
source="$profiles/$profile"

# A profile is a folder's name in simulator/handsets, never a path.
if [ -z "$profile" ] || [[ $profile == *[/]* || $profile == .* ]] || [ ! -d "$source" ]; then
  bad "no handset profile '$profile' in simulator/handsets"
fi
if [ -e "$dest" ] && [ ! -d "$dest" ]; then
  bad "$dest exists and is no folder"
fi
if [ -e "$dest" ] && [ -n "$(ls -A -- "$dest" 2>/dev/null)" ]; then
  bad "$dest exists and is not empty"
fi
mkdir -p -- "$dest"
cp -a -- "$source/." "$dest/"
echo "$dest"
