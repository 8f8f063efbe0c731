#!/usr/bin/env bash
# The plug-in as the device's host sees it: a 64-bit ARM shared object that
# defines one symbol, needs only the C and C++ runtimes, loads without text
# relocations or an executable stack, and asks no more of the device's C and
# C++ libraries than the README promises (its table of symbol versions).
#   binary_facts.sh READELF PLUGIN README
set -euo pipefail
readelf=$1 plugin=$2 readme=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

header=$("$readelf" -hW "$plugin")
grep -q "Class: *ELF64" <<<"$header" || fail "not ELF64"
grep -q "Type: *DYN" <<<"$header" || fail "not a shared object"
grep -q "Machine: *AArch64" <<<"$header" || fail "not AArch64: $(grep Machine <<<"$header")"

# Defined global and weak dynamic symbols, whatever their type.
defined=$("$readelf" --dyn-syms -W "$plugin" |
  awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { sub(/@.*/, "", $8); print $8 }' |
  sort -u | paste -sd' ')
echo "defined symbols: $defined"
[ "$defined" = zell_plugin_entry ] || fail "defines more or other than zell_plugin_entry: $defined"

dynamic=$("$readelf" -dW "$plugin")
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | sort | paste -sd' ')
echo "needed libraries: $needed"
for library in $needed; do
  case $library in
    libc.so.6 | libm.so.6 | libgcc_s.so.1 | libstdc++.so.6) ;;
    *) fail "needs $library, beyond the C and C++ runtimes" ;;
  esac
done
if grep -q "(TEXTREL)" <<<"$dynamic" || grep -q "(FLAGS).*TEXTREL" <<<"$dynamic"; then
  fail "has text relocations"
fi
stack=$("$readelf" -lW "$plugin" | awk '$1 == "GNU_STACK" { print $7 }')
echo "stack: ${stack:-no GNU_STACK header}"
[ "$stack" = RW ] || fail "stack is not plainly read-write (flags '${stack}')"

versions=$("$readelf" -VW "$plugin")
for family in GLIBC GLIBCXX CXXABI; do
  highest=$(grep -o "Name: ${family}_[0-9.]*" <<<"$versions" | sed "s/.*_//" | sort -V | tail -1)
  promised=$(awk -F'|' -v name="\`$family\`" '$2 ~ name { gsub(/ /, "", $3); print $3 }' "$readme")
  echo "highest ${family}: ${highest:-none} (README: ${promised:-missing})"
  [ -n "$promised" ] || fail "README has no row for \`$family\`"
  # Needing less is fine (another compiler may); needing more raises what
  # the device must have.
  [ "$(printf '%s\n' "$highest" "$promised" | sort -V | tail -1)" = "$promised" ] ||
    fail "needs ${family}_${highest}, more than the README's ${promised}"
done

[ "$failures" -eq 0 ]
