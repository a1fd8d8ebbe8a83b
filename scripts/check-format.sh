#!/usr/bin/env bash
# Fails when a tracked C/C++ source differs from what clang-format makes of it with the committed
# .clang-format, and names each difference.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
[ ${#files[@]} -gt 0 ] || { echo "check-format: no tracked sources found" >&2; exit 1; }
clang-format --dry-run -Werror -- "${files[@]}"
