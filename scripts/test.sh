#!/usr/bin/env bash
# Builds everything and runs every test: the native tests, the JVM tests
# (with -Xcheck:jni) and the Soong check of Android.bp in the host build,
# then the native tests again in the AddressSanitizer +
# UndefinedBehaviorSanitizer build, once more cross-compiled for 32-bit ARM
# under qemu-arm, and last the fuzz targets, each for a bounded number of
# inputs (docs/fuzzing.md runs them longer).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)

cmake --preset host
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

cmake --preset arm32
cmake --build --preset arm32 -j "$jobs"
ctest --preset arm32 -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
