#!/usr/bin/env bash
# scripts/package.sh run again over the builds that made WORK/dist: twice into a folder of its
# own (the second time given relative paths), each time the same three files, byte for byte;
# and with the installer compiler missing, it stops before building, naming the tool, and
# writes nothing.
#   package_script_test.sh WORK
set -euo pipefail
work=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
export APE_BUILD_DIR=$work/build
fail() { echo "FAIL: $*" >&2; exit 1; }

again=$work/dist-again
rm -rf "$again"
echo "== package.sh, run 1"
"$top/scripts/package.sh" --dist "$again"
diff -r "$work/dist" "$again" || fail "run 1 did not give the same files"
# The second run from another folder, given relative paths.
echo "== package.sh, run 2"
(cd "$work" && APE_BUILD_DIR=build "$top/scripts/package.sh" --dist dist-again)
diff -r "$work/dist" "$again" || fail "run 2 did not give the same files"

echo "== package.sh without makensis"
missing=$work/dist-missing
rm -rf "$missing"
status=0
MAKENSIS=$work/no-such-makensis "$top/scripts/package.sh" --dist "$missing" 2> "$work/missing.err" ||
  status=$?
cat "$work/missing.err"
[ "$status" -ne 0 ] || fail "package.sh succeeded without makensis"
grep -q "no-such-makensis is missing" "$work/missing.err" || fail "the message does not name makensis"
[ ! -e "$missing" ] || fail "package.sh wrote $missing without makensis"
