#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kolmaro.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DKOLMARO_TESTS=OFF -DKOLMARO_BENCH=OFF
# With no arguments the program starts on its built-in sample domain.
[ $# -gt 0 ] || set -- --sample
exec "$top/build/src/app/kolmaro" "$@"
