#!/usr/bin/env bash
# Installs what is missing, builds Kolmaro and makes its Debian package,
# build/kolmaro_<version>_<arch>.deb (install it with: sudo apt-get install ./build/kolmaro_*.deb).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$@"
cd "$top/build"
cpack -G DEB
