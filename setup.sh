#!/usr/bin/env bash
# Installs what is missing of the tools that build balance: CMake, make and g++; with --tests,
# GoogleTest as well, for the test suite. On Debian and Ubuntu it installs them with apt-get (as
# root, or through sudo); elsewhere it names what is needed and goes on if the tools are there.
# README.md's first two lines call it:
#   ./setup.sh && cmake --preset release && cmake --build --preset release && ./build/release/balance
#   ./setup.sh --tests && cmake --workflow --preset test
set -euo pipefail

me=setup.sh
fail() {
  echo "$me: $*" >&2
  exit 1
}

tests=false
case "${1-}" in
  "") ;;
  --tests) tests=true ;;
  *) fail "usage: ./setup.sh [--tests]  (--tests: also what the test suite needs)" ;;
esac
[[ $# -le 1 ]] || fail "usage: ./setup.sh [--tests]"

# Each tool: the command that shows it is there, and the Debian package that installs it.
commands=(cmake make g++)
packages=(cmake make g++)
# Libraries, found by their Debian package only.
libraries=()
if $tests; then
  libraries+=(libgtest-dev)
fi

package_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

missing=()
for i in "${!commands[@]}"; do
  command -v "${commands[$i]}" >/dev/null 2>&1 || missing+=("${packages[$i]}")
done

if command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1; then
  for package in "${libraries[@]}"; do
    package_installed "$package" || missing+=("$package")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ $(id -u) -eq 0 ]]; then
      as_root=()
    elif command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      fail "installing ${missing[*]} needs root: run ./setup.sh as root, or install sudo"
    fi
    echo "$me: installing ${missing[*]}"
    # Standard input stays the caller's: the program started after this reads it.
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null ||
      fail "apt-get update failed"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null ||
      fail "apt-get install ${missing[*]} failed"
    for command in "${commands[@]}"; do
      command -v "$command" >/dev/null 2>&1 || fail "$command is still missing after apt-get install"
    done
  fi
else
  needed="CMake 3.25 or later, make and g++ (C++20)"
  if $tests; then
    needed="$needed, and GoogleTest (CMake's GTest package) for the tests"
  fi
  if [[ ${#missing[@]} -gt 0 ]]; then
    fail "no apt-get here: install $needed; missing: ${missing[*]}"
  fi
  echo "$me: no apt-get here, so nothing is installed: building needs $needed"
fi

# The presets need CMake 3.25 (Debian 12 has it; Ubuntu 22.04's is 3.22).
version=$(cmake --version | sed -n '1s/^cmake version \([0-9][0-9]*\.[0-9][0-9]*\).*/\1/p')
major=${version%%.*}
minor=${version#*.}
if [[ -z $version ]] || ((major < 3 || (major == 3 && minor < 25))); then
  fail "CMake 3.25 or later is needed for CMakePresets.json; $(command -v cmake) is ${version:-of an unknown version} (a newer one: Kitware's APT repository, or pip install cmake)"
fi
