#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes sure this Debian machine has what the build and the tests need.
# As root it installs what is missing with apt-get; otherwise it prints the
# exact install line and stops.
set -euo pipefail
cd -P "$(dirname "$0")/.."
program=deps.sh
help_command="scripts/deps.sh --help"
source scripts/messages.bash

case "${1:-}" in
  -h|--help)
    echo "usage: scripts/deps.sh"
    echo "Makes sure this Debian machine has the packages the build and the tests need: as root it"
    echo "installs the missing ones with apt-get; otherwise it prints the exact install line and"
    echo "exits 1. Exit status 0 when nothing is missing (or all was installed)."
    exit 0 ;;
  '') ;;
  *) bad "takes no arguments, not '$1'" ;;
esac

packages=(
  cmake make g++
  openjdk-17-jdk-headless junit5 libjline3-java
  googletest libgtest-dev
  libbenchmark-dev
  binutils
  android-liblog-dev android-libcutils-dev android-libbase-dev linux-libc-dev
  g++-arm-linux-gnueabi qemu-user
  clang libclang-rt-dev
  # The Soong check of Android.bp (tests/soong). Debian's Soong imports
  # github.com/golang/protobuf without depending on the package that has it.
  golang-go golang-android-soong-dev golang-github-google-blueprint-dev blueprint-tools
  golang-github-golang-protobuf-1-3-dev
  util-linux bsdutils
  # The launcher's test holds an open of its users lock while a link is swapped in.
  strace
  # The simulated handset on adb (Debian's client), its sandbox, and JSON.
  adb bubblewrap libgoogle-gson-java
  # Test plans: YAML read by SnakeYAML; their JUnit XML read back by junitparser in the tests.
  libyaml-snake-java python3-junitparser
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing; install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
