#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DKOLMARO_WERROR=ON -DKOLMARO_TESTS=ON -DKOLMARO_BENCH=ON
ctest --test-dir "$top/build" --output-on-failure --timeout 300
