#!/usr/bin/env bash
# scripts/play.sh in either order in a fresh Wine prefix: DirectShow first and then Media
# Foundation, and the other way round; each run plays FILE to the end.
#   play_order_check.sh BUILD_ROOT FILE WORK [--x64]
set -euo pipefail
build_root=$1 file=$2 work=$3 width=${4:-}
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$file" ]; then
  echo "skipped: the real APE files are not there ($file)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
play() { # prefix, arguments...
  local prefix=$1; shift
  local status=0
  APE_BUILD_DIR=$build_root APE_PLAY_PREFIX=$prefix "$top/scripts/play.sh" "$file" "$@" \
    ${width:+"$width"} >"$work/out" 2>&1 </dev/null || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^played to the end' "$work/out"; then
    echo "FAIL: play.sh $* (status $status) in $prefix:" >&2
    cat "$work/out" >&2
    exit 1
  fi
  echo "== play.sh $*: played to the end"
}
# Each prefix takes some hundreds of megabytes: it goes once its two runs are done.
done_with() { WINEPREFIX=$1 wineserver -w 2>/dev/null || true; rm -rf "$1"; }
play "$work/plain-first"
play "$work/plain-first" --mf
done_with "$work/plain-first"
play "$work/mf-first" --mf
play "$work/mf-first"
done_with "$work/mf-first"
rm -rf "$work"
