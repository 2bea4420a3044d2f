#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The handset build as the platform's own build system loads it: Android.bp
# with Soong's C/C++ module types and mutators over the stand-ins of
# platform_stubs.bp (android_bp_test.go), and bpfmt with nothing to change in
# it.
#
#   tests/soong/run.sh SOURCE_DIR WORK_DIR
#
# Soong and Blueprint come from Debian's Go source folder (/usr/share/gocode,
# read only) and build in GOPATH mode, offline. WORK_DIR (in the build
# folder) holds a GOPATH entry with this check and the Go build cache, so
# only the first run compiles Soong.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
work=$2
mkdir -p "$work/gopath/src/orvalex" "$work/gocache"
ln -sfn "$source_dir/tests/soong" "$work/gopath/src/orvalex/soongcheck"

status=0

if ! changes=$(bpfmt -d "$source_dir/Android.bp"); then
  echo "bpfmt cannot read Android.bp"
  status=1
elif [ -n "$changes" ]; then
  echo "bpfmt would change Android.bp:"
  printf '%s\n' "$changes"
  status=1
fi

env GO111MODULE=off GOPATH="$work/gopath:/usr/share/gocode" GOCACHE="$work/gocache" \
    GOPROXY=off GOFLAGS= GOENV=off \
    go test -count=1 orvalex/soongcheck -args -source="$source_dir" || status=1

exit "$status"
