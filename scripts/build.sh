#!/usr/bin/env bash
# Configures and builds Kolmaro into build/ (extra arguments go to cmake's configure step).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$top/build" --parallel
