#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kolmaro.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DKOLMARO_TESTS=OFF -DKOLMARO_BENCH=OFF
exec "$top/build/src/app/kolmaro" "$@"
