#!/usr/bin/env bash
# Runs the README's shell blocks that are marked runnable (a line "<!-- runnable -->" right
# before the block), each as written, in a fresh folder holding song.ape (a copy of SAMPLE),
# with the build's tools first on PATH. Fails naming the block and the command that failed; a
# README with no runnable block fails too.
#   readme_check.sh README TOOLS_DIR SAMPLE
set -euo pipefail
readme=$1 tools=$(cd "$2" && pwd) sample=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each runnable block into a file of its own: block-1.sh, block-2.sh...
awk -v dir="$work" '
  /^<!-- runnable -->$/ { marked = 1; next }
  marked && /^```(sh|bash)$/ { n++; file = dir "/block-" n ".sh"; inside = 1; marked = 0; next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file; next }
  { marked = 0 }
  END { if (inside) { print "an unclosed block" > "/dev/stderr"; exit 1 } }
' "$readme"
blocks=("$work"/block-*.sh)
if [ ! -e "${blocks[0]}" ]; then
  echo "FAIL: $readme has no runnable shell block" >&2
  exit 1
fi
for block in "${blocks[@]}"; do
  folder=$work/run-$(basename "$block" .sh)
  mkdir "$folder"
  cp "$sample" "$folder/song.ape"
  echo "== $(basename "$block")"
  # -x names each command as it runs, so that the one that failed is the last one named.
  if ! (cd "$folder" && PATH="$tools:$PATH" bash -euxo pipefail "$block" >"$folder.out" 2>&1); then
    echo "FAIL: a command of the README's runnable $(basename "$block") failed:" >&2
    tail -n 20 "$folder.out" >&2
    exit 1
  fi
done
echo "${#blocks[@]} runnable blocks ran"
