#!/usr/bin/env bash
# The engine's includes point one way: knobs and the DSP library at the
# bottom, the drum models on them, the kit on the drums, the effects and the
# sample library beside, the engine class on top; display/ and the host's
# interface header only where they belong. Prints every include that breaks
# a rule and fails if there is one.
#
#   tests/layering_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"

status=0
fail() {
  echo "$1"
  status=1
}

# The project headers a file includes directly.
includes() { sed -n 's/^#include "\([^"]*\)".*/\1/p' "$1"; }

# May file $1 include header $2?
allowed() {
  local file=$1 header=$2
  case $file in
    plugin/*) return 0 ;;
    knobs/knob_tables.*) [[ $header == knobs/* || $header == plugin/zell_api.hpp ]] ;;
    knobs/*) [[ $header == knobs/* ]] ;;
    dsp/kit.*) [[ $header == dsp/* || $header == knobs/drum_knobs.hpp ]] ;;
    dsp/drums/*) [[ ($header == dsp/* && $header != dsp/kit.hpp) || $header == knobs/drum_knobs.hpp ]] ;;
    dsp/*) [[ $header == dsp/* && $header != dsp/kit.hpp && $header != dsp/drums/* ]] ;;
    fx/*) [[ $header == fx/* || ($header == dsp/* && $header != dsp/kit.hpp && $header != dsp/drums/*) ||
             $header == knobs/choice_index.hpp ]] ;;
    library/*) [[ $header == library/* || $header == dsp/sample_buf.hpp || $header == plugin/zell_api.hpp ]] ;;
    display/*) [[ $header == display/* || $header == dsp/clamp.hpp || $header == dsp/lanes.hpp ||
                  $header == plugin/zell_api.hpp ]] ;;
    *) return 0 ;;
  esac
}

mapfile -t files < <(find knobs dsp fx library display plugin -name '*.[ch]pp' | sort)
for file in "${files[@]}"; do
  while read -r header; do
    [ -n "$header" ] || continue
    allowed "$file" "$header" || fail "$file includes $header"
  done < <(includes "$file")
done

# Below plugin/, nothing reaches the engine class, and the DSP library, the
# drums, the kit and the effects know nothing of the host's interface, not
# even through another header.
reaches() {  # file, header: whether the file includes the header, at any depth
  local seen=" " queue=("$1") next
  while [ ${#queue[@]} -gt 0 ]; do
    next=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r header; do
      [ -n "$header" ] || continue
      [ "$header" = "$2" ] && return 0
      [[ $seen == *" $header "* ]] && continue
      seen+="$header "
      [ -f "$header" ] && queue+=("$header")
    done < <(includes "$next")
  done
  return 1
}
for file in "${files[@]}"; do
  case $file in plugin/*) continue ;; esac
  if reaches "$file" plugin/engine.hpp; then fail "$file reaches plugin/engine.hpp"; fi
  case $file in
    dsp/* | fx/* | knobs/drum_knobs.hpp)
      if reaches "$file" plugin/zell_api.hpp; then fail "$file reaches plugin/zell_api.hpp"; fi ;;
  esac
done

[ $status -eq 0 ] && echo "every include points the right way (${#files[@]} files)"
exit $status
