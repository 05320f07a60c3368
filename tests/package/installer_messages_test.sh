#!/usr/bin/env bash
# What the installer and the uninstaller show, read out of the compiled program: the installer
# script compiled as package.sh compiles it, from the files that package.sh staged in
# WORK/build, but with its data left uncompressed, so that its texts can be read. The first
# page shows the licence; when a program still holds a file of ours, the installer and the
# uninstaller each ask to restart.
#   installer_messages_test.sh WORK VERSION
set -euo pipefail
work=$1 version=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

setup=$work/messages/QuillfenAPE-$version-setup.exe
mkdir -p "$work/messages"
makensis -V2 -WX -DUNCOMPRESSED -DVERSION="$version" -DSTAGE="$work/build/release-stage" \
         -DOUTFILE="$setup" "$top/installer/quillfen-ape.nsi"
strings -e l "$setup" > "$work/messages/strings.txt"
expect() { # text what
  grep -qxF "$1" "$work/messages/strings.txt" || fail "the installer does not hold $2: \"$1\""
}
product="Quillfen APE DirectShow Filter"
expect "$product $version is installed. A program that is still using the earlier version keeps\
 it until it closes; its files are removed when Windows restarts. Restart now?" \
  "the installer's question"
expect "$product is removed. A program that is still using it keeps it until it closes; its files\
 are removed when Windows restarts. Restart now?" "the uninstaller's question"
expect "$product is released under the BSD 3-Clause licence:" "the licence page's heading"
# The licence page shows LICENSE as it is, line by line.
while IFS= read -r line; do
  [ -z "$line" ] || expect "$line" "the licence's line"
done < "$top/LICENSE"
rm -rf "$work/messages"
echo "== the installer's messages and licence: passed"
