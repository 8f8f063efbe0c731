#!/usr/bin/env bash
# What `cmake --install` makes of a build, into a folder of its own (DESTDIR):
#
#   install_check.sh tree     BUILD ROOT   install; the tree holds exactly what
#                                          the project installs, every ELF file
#                                          stripped
#   install_check.sh zelldev  BUILD ROOT   the installed zelldev, with no option
#                                          naming a file, finds the installed
#                                          plug-in and samples: renders what the
#                                          built one renders, validates the
#                                          plug-in; its manual page reads cleanly
#   install_check.sh lv2      BUILD ROOT   lv2ls and lv2info find the installed
#                                          bundle, with the system's bundles, as
#                                          an Instrument
#   install_check.sh uninstall BUILD ROOT  the uninstall target leaves no file
#
# The layout is the build's (CMake hands it over in the environment), so the
# checks hold for any prefix: PREFIX, BINDIR, ZELLDIR, LV2DIR, DATADIR,
# MANDIR, DOCDIR (relative to PREFIX), MANUAL (ON when the build makes the
# manual page), LV2 (ON when it makes the LV2 bundle), KITS (the source's kits
# folder), SYSTEM_LV2_PATH.
set -euo pipefail
mode=$1 build=$2 root=$3
uri=urn:korravellin:lv2:drum-kit
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

top=$root$PREFIX
bundle=$LV2DIR/korravellin.lv2

case $mode in
tree)
  rm -rf "$root"
  DESTDIR=$root cmake --install "$build" >"$build/install-check.log"
  # Exactly these files: the bundle as the build made it, the kits folder as
  # the source has it.
  {
    printf '%s\n' "$BINDIR/zelldev" "$ZELLDIR/korravellin.so" \
      "$DATADIR/samples/ride.wav" "$DATADIR/samples/crash.wav" \
      "$DOCDIR/README.md" "$DOCDIR/LICENSE"
    [ "$MANUAL" != ON ] || echo "$MANDIR/man1/zelldev.1.gz"
    [ "$LV2" != ON ] || (cd "$build/korravellin.lv2" && find . -type f) | sed "s|^\.|$bundle|"
    [ ! -d "$KITS" ] || (cd "$KITS" && find . -type f) | sed "s|^\.|$DATADIR/kits|"
  } | sort >"$root.expected"
  (cd "$top" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$root.installed"
  if ! diff -u "$root.expected" "$root.installed"; then
    fail "the installed tree is not what the project installs (- missing, + unexpected)"
  fi
  [ -z "$(find "$root" -path "$top" -prune -o -type f -print)" ] ||
    fail "files outside the prefix $PREFIX: $(find "$root" -path "$top" -prune -o -type f -print)"
  # Stripped (no symbol table, no debug sections; the dynamic symbols stay),
  # and no library search path of the build machine's.
  elves=0
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    elves=$((elves + 1))
    if readelf -SW "$file" | grep -qE '\.symtab|\.debug_'; then fail "not stripped: ${file#"$root"}"; fi
    if readelf -dW "$file" | grep -qE '\((RPATH|RUNPATH)\)'; then fail "names a library path: ${file#"$root"}"; fi
  done < <(find "$root" -type f -print0)
  [ "$elves" -ge 3 ] || fail "only $elves ELF files installed"
  readelf --dyn-syms -W "$top/$ZELLDIR/korravellin.so" | grep -q ' zell_plugin_entry$' ||
    fail "the installed plug-in lost zell_plugin_entry"
  if [ "$LV2" = ON ] && ! readelf --dyn-syms -W "$top/$bundle/korravellin_lv2.so" | grep -q ' lv2_descriptor$'; then
    fail "the installed LV2 library lost lv2_descriptor"
  fi
  echo "installed $(wc -l <"$root.installed") files under $top, $elves of them stripped ELF files"
  ;;

zelldev)
  zelldev=$top/$BINDIR/zelldev
  expected_plugin=$PREFIX/$ZELLDIR/korravellin.so
  # The defaults it prints are the installed files, under the DESTDIR.
  help=$("$zelldev" --help)
  grep -qF -- "--plugin TEXT=$root$expected_plugin" <<<"$help" ||
    fail "zelldev's default plug-in is not $root$expected_plugin: $(grep -A1 -- --plugin <<<"$help")"
  grep -qF -- "--primary TEXT:DIR=$top/$DATADIR/samples" <<<"$help" ||
    fail "zelldev's default samples are not the installed ones"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  "$zelldev" render -o "$out/installed.wav" >/dev/null
  "$build/zelldev" render -o "$out/built.wav" >/dev/null
  cmp "$out/installed.wav" "$out/built.wav" || fail "the installed zelldev renders the demo differently"
  "$zelldev" draw -o "$out/display.png" >/dev/null
  [ -s "$out/display.png" ] || fail "the installed zelldev drew nothing"
  "$zelldev" info | grep -q "CRASH" || fail "the installed plug-in does not list the installed samples"
  if ! "$zelldev" validate --seed 20261217 --time 1 >"$out/validate" 2>&1; then
    cat "$out/validate"
    fail "zelldev validate fails on the installed plug-in"
  fi
  manual=$top/$MANDIR/man1/zelldev.1.gz
  if [ -f "$manual" ]; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >"$out/manual")
    [ -z "$warnings" ] || fail "the manual page does not read cleanly: $warnings"
    grep -q "zelldev render" "$out/manual" || fail "the manual page has no render command"
    grep -qF "$expected_plugin" "$out/manual" || fail "the manual page does not name $expected_plugin"
  fi
  echo "installed zelldev rendered, drew and validated with the installed plug-in and samples"
  ;;

lv2)
  # The system's bundles beside it, as a host's default LV2_PATH has them:
  # the LV2 core makes the instrument an Instrument.
  export LV2_PATH=$top/$LV2DIR:$SYSTEM_LV2_PATH
  lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
  info=$(lv2info "$uri")
  grep -qE '^\s*Class:\s+Instrument Plugin$' <<<"$info" || fail "not an Instrument: $(grep Class: <<<"$info")"
  grep -qF "Binary:            file://$top/$bundle/korravellin_lv2.so" <<<"$info" ||
    fail "lv2info finds another bundle: $(grep Binary: <<<"$info")"
  echo "lv2ls lists $uri from $top/$LV2DIR, an Instrument"
  ;;

uninstall)
  DESTDIR=$root cmake --build "$build" --target uninstall >/dev/null
  left=$(find "$root" -type f)
  [ -z "$left" ] || fail "files left after uninstalling: $left"
  for dir in "$top/$bundle" "$top/$ZELLDIR" "$top/$DATADIR" "$top/$DOCDIR"; do
    [ ! -e "$dir" ] || fail "folder left after uninstalling: $dir"
  done
  rm -rf "$root" "$root.expected" "$root.installed"
  echo "uninstalled"
  ;;
*)
  echo "usage: $0 tree|zelldev|lv2|uninstall BUILD ROOT" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ]
