#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test in parallel.
# As root (or with password-less sudo) it also starts the Samba test servers for the end-to-end
# tests and stops them afterwards, also when a test fails; without, those tests skip.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
servers="$top/scripts/samba-test-servers.sh"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -n)
starting=""
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
  trap '[ -z "$starting" ] || wait "$starting" 2>/dev/null; "${as_root[@]}" bash "$servers" stop' EXIT
  # The servers are provisioned while the build runs; their log is shown once both are done.
  server_log="$(mktemp)"
  "${as_root[@]}" bash "$servers" start >"$server_log" 2>&1 &
  starting=$!
else
  echo "note: not root and no password-less sudo: the Samba end-to-end tests will skip" >&2
fi
"$top/scripts/build.sh" -DKOLMARO_WERROR=ON -DKOLMARO_TESTS=ON -DKOLMARO_BENCH=ON
if [ -n "$starting" ]; then
  status=0
  wait "$starting" || status=$?
  cat "$server_log"
  rm -f "$server_log"
  [ "$status" -eq 0 ] || { echo "the Samba test servers did not start" >&2; exit "$status"; }
fi
# In parallel: the longest tests start first (their COST), the Samba tests take turns on the
# servers (a RESOURCE_LOCK), and the house tests check the rooms' includes and the format.
ctest --test-dir "$top/build" --output-on-failure --timeout 300 -j"$(nproc)"
