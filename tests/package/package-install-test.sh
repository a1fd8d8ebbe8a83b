#!/usr/bin/env bash
# Builds the Debian package from the finished build, unpacks it into a throw-away root and runs
# the installed program from there: its version, a report of the built-in sample domain, and its
# manual page. With lintian on the machine, the package must also have no lintian errors.
# usage: package-install-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$work"/out/kolmaro_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no kolmaro_<version>_<arch>.deb was made"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# What a Debian user reads in the package manager.
[ "$(dpkg-deb -f "$deb" Package)" = kolmaro ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "section"
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>' || fail "maintainer has no address"
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 samba-libs libxlsxwriter4 fonts-liberation2 fonts-liberation samba-common; do
  grep -q "$need" <<<"$depends" || fail "Depends lacks $need: $depends"
done

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/kolmaro usr/share/applications/kolmaro.desktop \
  usr/share/icons/hicolor/128x128/apps/kolmaro.png usr/share/man/man1/kolmaro.1.gz \
  usr/share/doc/kolmaro/copyright; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done

version=$("$root/usr/bin/kolmaro" --version)
echo "$version"
grep -q '^Kolmaro [0-9]' <<<"$version" || fail "--version printed: $version"

export XDG_CONFIG_HOME="$work/config"
"$root/usr/bin/kolmaro" report --sample --domain CORP --group Staff --format tsv \
  >"$work/report.tsv" 2>"$work/report.err" || { cat "$work/report.err" >&2; fail "report failed"; }
grep -q '^Displayed [0-9]* of [0-9]* users (from DC1)\.$' "$work/report.err" || fail "no status line"
rows=$(($(wc -l <"$work/report.tsv") - 1))
[ "$rows" -gt 0 ] || fail "the report has no rows"
echo "report: $rows lines, $(cat "$work/report.err")"

# The page renders without warnings, and names every option of both --help texts.
MANWIDTH=100 man --warnings=all -l "$root/usr/share/man/man1/kolmaro.1.gz" \
  >"$work/man.txt" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man printed warnings"; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT; do
  grep -q "^$section" "$work/man.txt" || fail "the manual page has no $section section"
done
options=$({ "$root/usr/bin/kolmaro" --help; "$root/usr/bin/kolmaro" report --help; } |
  grep -o -- '--[a-z][a-z-]*' | sort -u)
for o in $options; do
  grep -q -- "$o" "$work/man.txt" || fail "the manual page does not mention $o"
done
echo "man: $(wc -l <"$work/man.txt") lines, $(wc -w <<<"$options") options"

if command -v lintian >/dev/null; then
  # lintian warns when it runs as root; that is not about the package.
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian.txt" || true
  ! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"
else
  echo "lintian: not installed, not run"
fi
echo "PASS"
