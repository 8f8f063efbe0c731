#!/usr/bin/env bash
# A library as the device's host sees it: a 64-bit ARM shared object that
# defines one symbol, loads without text relocations or an executable stack,
# binds every symbol at load (no lazy lookup on the audio thread),
# links with the C and C++ runtimes and what the README's table of libraries
# names for it, and asks no more of the device's C and C++ libraries than the
# README promises (its table of symbol versions, or the newer versions the
# library's row names).
#   binary_facts.sh READELF LIBRARY EXPORT README
set -euo pipefail
readelf=$1 library=$2 export=$3 readme=$4
name=$(basename "$library")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

header=$("$readelf" -hW "$library")
grep -q "Class: *ELF64" <<<"$header" || fail "not ELF64"
grep -q "Type: *DYN" <<<"$header" || fail "not a shared object"
grep -q "Machine: *AArch64" <<<"$header" || fail "not AArch64: $(grep Machine <<<"$header")"

# Defined global and weak dynamic symbols, whatever their type.
defined=$("$readelf" --dyn-syms -W "$library" |
  awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { sub(/@.*/, "", $8); print $8 }' |
  sort -u | paste -sd' ')
echo "defined symbols: $defined"
[ "$defined" = "$export" ] || fail "defines more or other than $export: $defined"

# The README's row for this library:
#   | `name` (...) | `export` | `lib.so.N`, ... | `FAMILY_VERSION` ... or none |
row=$(grep -F "| \`$name\` " "$readme" || true)
[ -n "$row" ] || fail "README's table of libraries has no row for \`$name\`"
awk -F'|' '{ print $3 }' <<<"$row" | grep -qF "\`$export\`" || fail "README names another export for $name"
promised_libraries=" $(awk -F'|' '{ print $4 }' <<<"$row" | { grep -o '`[^`]*`' || true; } | tr -d '`' | paste -sd' ') "

dynamic=$("$readelf" -dW "$library")
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | sort | paste -sd' ')
besides=$(xargs <<<"$promised_libraries")
echo "needed libraries: $needed (the README allows besides the runtimes: ${besides:-nothing})"
for needs in $needed; do
  case $needs in
    libc.so.6 | libm.so.6 | libgcc_s.so.1 | libstdc++.so.6) ;;
    *) [[ $promised_libraries == *" $needs "* ]] ||
      fail "needs $needs, beyond the C and C++ runtimes and the README's list" ;;
  esac
done
if grep -q "(TEXTREL)" <<<"$dynamic" || grep -q "(FLAGS).*TEXTREL" <<<"$dynamic"; then
  fail "has text relocations"
fi
grep -qE "\(FLAGS\).*BIND_NOW|\(BIND_NOW\)" <<<"$dynamic" ||
  fail "binds lazily: the first call of each library function would resolve it on the caller's thread"
if grep -qE "\((RPATH|RUNPATH)\)" <<<"$dynamic"; then
  fail "names a library search path: $(grep -E "\((RPATH|RUNPATH)\)" <<<"$dynamic")"
fi
stack=$("$readelf" -lW "$library" | awk '$1 == "GNU_STACK" { print $7 }')
echo "stack: ${stack:-no GNU_STACK header}"
[ "$stack" = RW ] || fail "stack is not plainly read-write (flags '${stack}')"

versions=$("$readelf" -VW "$library")
for family in GLIBC GLIBCXX CXXABI; do
  highest=$(grep -o "Name: ${family}_[0-9.]*" <<<"$versions" | sed "s/.*_//" | sort -V | tail -1)
  promised=$(awk -F'|' -v name="\`$family\`" '$2 ~ name { gsub(/ /, "", $3); print $3 }' "$readme")
  newer=$(awk -F'|' '{ print $5 }' <<<"$row" | { grep -o "\`${family}_[0-9.]*\`" || true; } | tr -d '`' | sed 's/.*_//')
  [ -z "$newer" ] || promised=$newer
  echo "highest ${family}: ${highest:-none} (README: ${promised:-missing})"
  [ -n "$promised" ] || fail "README has no row for \`$family\`"
  # Needing less is fine (another compiler may); needing more raises what
  # the device must have.
  [ "$(printf '%s\n' "$highest" "$promised" | sort -V | tail -1)" = "$promised" ] ||
    fail "needs ${family}_${highest}, more than the README's ${promised}"
done

[ "$failures" -eq 0 ]
