#!/usr/bin/env bash
# Installs what is missing of the tools that build balance: CMake, make and g++; with --tests,
# GoogleTest as well, for the test suite. On Debian and Ubuntu it installs them with apt-get (as
# root, or through sudo); elsewhere it names what is needed and goes on if the tools are there.
# It speaks a line per step: what it installs, then the versions found. apt-get's own output goes
# to a log in $TMPDIR (or /tmp), named when a step fails and removed otherwise.
# README.md's two commands, below its title, call it:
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

# Ends the run on a failed apt-get step, keeping its log and naming it with apt-get's errors.
install_failed() {
  trap - EXIT
  local errors line
  errors=$(grep '^E: ' "$log" | head -n 5) || errors=$(tail -n 1 "$log")
  if [[ -n $errors ]]; then
    while IFS= read -r line; do echo "$me: $line" >&2; done <<<"$errors"
  fi
  fail "$1 failed; its output is in $log"
}

package_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

missing=()
for i in "${!commands[@]}"; do
  command -v "${commands[$i]}" >/dev/null 2>&1 || missing+=("${packages[$i]}")
done

apt=false
if command -v apt-get >/dev/null 2>&1 && command -v dpkg-query >/dev/null 2>&1; then
  apt=true
fi
if $apt; then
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
    # apt-get's own output goes to a log, named when a step fails and removed when all went well.
    log=$(mktemp "${TMPDIR:-/tmp}/balance-setup.XXXXXX.log") ||
      fail "cannot make a log file in ${TMPDIR:-/tmp}"
    trap 'rm -f -- "$log"' EXIT
    through=""
    if [[ ${#as_root[@]} -gt 0 ]]; then
      through=" through sudo"  # sudo may ask for the password next
    fi
    echo "$me: installing ${missing[*]}$through (log: $log)"
    # Nothing waits on a question: no debconf dialogue, -y, and standard input from /dev/null,
    # which also keeps the caller's standard input for the program started after this.
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update </dev/null >>"$log" 2>&1 ||
      install_failed "apt-get update"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y --no-install-recommends "${missing[@]}" </dev/null >>"$log" 2>&1 ||
      install_failed "apt-get install ${missing[*]}"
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
version_full=$(cmake --version | sed -n '1s/^cmake version \([^ ]*\).*/\1/p')
version=$(sed -n 's/^\([0-9][0-9]*\.[0-9][0-9]*\).*/\1/p' <<<"$version_full")
major=${version%%.*}
minor=${version#*.}
if [[ -z $version ]] || ((major < 3 || (major == 3 && minor < 25))); then
  fail "CMake 3.25 or later is needed for CMakePresets.json; $(command -v cmake) is ${version:-of an unknown version} (a newer one: Kitware's APT repository, or pip install cmake)"
fi

# One line for the record: the versions the build will use.
ready="cmake $version_full, g++ $(g++ -dumpfullversion 2>/dev/null || g++ -dumpversion)"
if $tests && $apt; then
  ready="$ready, GoogleTest $(dpkg-query -W -f='${Version}' libgtest-dev | sed 's/-[^-]*$//')"
fi
echo "$me: ready: $ready"
