#!/usr/bin/env bash
# Installs what Kolmaro needs to build, run and test on Debian 12, and any further Debian packages
# named as arguments. Safe to run again.
set -euo pipefail

packages=(
  "$@"
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  samba-dev
  libboost-context-dev  # the directory thread's fibers switch stacks with Boost.Context
  samba-dsdb-modules  # Samba's LDAP client module (ildap.so), loaded at run time
  libxlsxwriter-dev
  zlib1g-dev  # libxlsxwriter's pkg-config file links -lz, which its package does not pull in
  libgtest-dev
  python3-openpyxl
  fonts-liberation2
  fonts-liberation
  man-db lintian
  clang-format  # scripts/check-format.sh, run by the tests
  locales  # locale-gen, which builds the test locales below
  poppler-utils
  python3 chromium libreoffice-calc-nogui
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

# The locales the tests read dates, times and upper-casing in (C.UTF-8 is built into the C library).
wanted_locales=(en_US.UTF-8 de_DE.UTF-8)
missing_locales=()
for l in "${wanted_locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l%%.*}.utf-\?8" || missing_locales+=("$l")
done
if [ ${#missing_locales[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for l in "${missing_locales[@]}"; do
    # Uncomment the locale's line in the list locale-gen reads, or add it.
    "${sudo[@]}" sed -i "s/^# *\($l UTF-8\)\$/\1/" /etc/locale.gen
    grep -qx "$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo[@]}" locale-gen
fi
