#!/usr/bin/env bash
# Installs what Kolmaro needs to build, run and test on Debian 12, and any further Debian packages
# named as arguments. Safe to run again.
set -euo pipefail

packages=(
  "$@"
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  samba-dev
  libgtest-dev
  fonts-liberation2
  man-db lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Samba's client libraries refuse to start without their settings file; an empty one is enough.
if [ ! -e /etc/samba/smb.conf ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" mkdir -p /etc/samba
  "${sudo[@]}" touch /etc/samba/smb.conf
fi
