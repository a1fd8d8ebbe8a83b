#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into build-fuzz/ and runs each of them for a
# bounded time: scripts/fuzz.sh [seconds per target, default 60]. The corpora stay in
# build-fuzz/corpus/ between runs; a finding is written to build-fuzz/ and fails the script.
# A run that takes longer than the timeout counts as a finding too: the long seeds below once
# took quadratic time and must stay fast.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$top/build-fuzz"

# clang's libFuzzer on top of what the build needs.
"$top/scripts/install-deps.sh" clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel

# seed TARGET NAME: writes standard input as that seed unless it is there already.
seed() {
  local dir="$build/corpus/$1"
  mkdir -p "$dir"
  if [ -e "$dir/$2" ]; then cat >/dev/null; else cat >"$dir/$2"; fi
}
# run COUNT CHARACTER: the character COUNT times.
run() { head -c "$1" /dev/zero | tr '\0' "$2"; }

# Match expressions: locale byte, expression, NUL, text.
i=0
for s in '>5 & <10\0007' '*abc*\000xabcx' '!a*&!b*\000carl' '>1/15/2005\00012/1/2004 9:00:00 AM' \
         'a*;b*&*x\000box' '<=.\0000' '>=1e3\0001000.0' '*!*?*!\000abc' 'J?rg\000J\303\266rg'; do
  printf "\000$s" | seed match_expression "seed$i"
  i=$((i + 1))
done
{ printf '\000*>5\000'; run 262144 0; } | seed match_expression long-digits
{ printf '\000*>1/15/2005\000'; run 262144 1; printf '/1/2005'; } | seed match_expression long-date

# Sort rules: locale byte, then cells separated by NULs.
printf '\0005\00040\000100\0003/14/2005 10:22:31 AM\000Never\0001,234\000-5-3\000\000abc' |
  seed cell_rules mixed
{ printf '\000'; run 1048576 x; printf '\0005\000-3\0007'; } | seed cell_rules long-letters
{ printf '\000'; run 1048576 5; printf '\0005\000-3\0007'; } | seed cell_rules long-digits

# Markup: one cell.
printf '<B>bold</B> <I>it</I> <FONT face="Courier New" size=+1 color=red>f</FONT><BR><HR><UL><LI>a</UL>&amp;' |
  seed markup tags
{ printf '<FONT face="'; run 512000 f; printf '">text</FONT>'; } | seed markup long-face
{ printf '<FONT face="'; run 262144 f; printf '">'; printf 'a<B>b</B>%.0s' $(seq 28000); } |
  seed markup long-face-toggles

# Snapshots: one whole, and one cut inside a member.
snapshot='{"format": "kolmaro-snapshot", "format_version": 1, "mode": "domain", "target": "CORP",
 "group": "Staff", "controllers": ["DC1"], "taken": "2027-01-02T11:00:00Z",
 "options": {"filter": "none", "global_groups": true},
 "members": [{"rid": 1103, "sid": null, "name": "alice", "password_age": 90061,
  "last_logon": "2025-05-12T07:58:14Z", "disabled": true, "domain_groups": ["A", "B\u00e9"]},
  {"rid": null, "sid": "S-1-5-21-1-2-3-1199", "name": "S-1-5-21-1-2-3-1199"}]}'
printf '%s' "$snapshot" | seed snapshot whole
printf '%s' "$snapshot" | head -c 200 | seed snapshot cut

cd "$build"
for target in match_expression cell_rules markup snapshot; do
  "./fuzz_$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$build/$target-" \
    -print_final_stats=1 "$build/corpus/$target"
done
