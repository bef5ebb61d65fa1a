#!/bin/sh
# Runs a cross-built Windows program under Wine for CTest (CMAKE_CROSSCOMPILING_EMULATOR), with
# standard input from /dev/null (Wine's CONIN$ blocks when any standard stream is a terminal) and
# a time limit, so a program that waits for a key fails instead of hanging.
#   BALANCE_WINE_TIMEOUT  seconds one run may take (default 300)
#   WINEPREFIX            the Wine prefix (Wine's default when unset), created here when missing
set -eu

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
mkdir -p "$WINEPREFIX"

# Under a lock, since CTest may start several programs at a time: create the prefix when missing;
# start a wineserver that keeps running between programs (it stops a minute after the last one,
# or at `wineserver -k`); and when it is new, start Wine's background services with no standard
# streams. A service started by a test program would inherit its output pipes and hold them open,
# and CTest would wait for them to close.
flock --close "$WINEPREFIX/.balance-start.lock" sh -c '
  [ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init
  if wineserver -p60; then wine wineboot; fi
' </dev/null >/dev/null 2>&1 || true

exec timeout --kill-after=5 "${BALANCE_WINE_TIMEOUT:-300}" wine "$@" </dev/null
