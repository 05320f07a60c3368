#!/usr/bin/env bash
# Makes the release twice for the installer tests, as scripts/package.sh makes it from this tree:
# WORK/dist (the project's VERSION) and WORK/dist-old (the same sources built as OLD_VERSION, to
# upgrade from), both from the build folders under WORK/build; and checks what dist holds. Also
# builds WORK/holders/x86 and x64/module_holder.exe, the programs that hold a module loaded.
#   make_packages.sh WORK VERSION OLD_VERSION
set -euo pipefail
export LC_ALL=C # listings sorted byte by byte
work=$1 version=$2 old_version=$3
top=$(cd "$(dirname "$0")/../.." && pwd)
export APE_BUILD_DIR=$work/build
fail() { echo "FAIL: $*" >&2; exit 1; }

"$top/scripts/package.sh" --version "$old_version" --dist "$work/dist-old"
"$top/scripts/package.sh" --dist "$work/dist"

name=QuillfenAPE-$version
[ "$(ls "$work/dist")" = "$name-setup.exe"$'\n'"$name-windows.zip"$'\n'SHA256SUMS ] ||
  fail "dist holds $(ls "$work/dist" | tr '\n' ' ')"
(cd "$work/dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
expected="LICENSE.txt REGISTER.txt x64/QuillfenAPEDec.ax x64/apedec.exe x64/apeplay.exe"
expected+=" x86/QuillfenAPEDec.ax x86/apedec.exe x86/apeplay.exe"
listed=$(unzip -Z1 "$work/dist/$name-windows.zip" | tr '\n' ' ')
[ "$listed" = "$expected " ] || fail "the archive holds $listed"
[ -f "$work/dist-old/QuillfenAPE-$old_version-setup.exe" ] || fail "no installer of $old_version"

declare -A compiler=([x86]=i686-w64-mingw32-gcc-posix [x64]=x86_64-w64-mingw32-gcc-posix)
for width in x86 x64; do
  mkdir -p "$work/holders/$width"
  "${compiler[$width]}" -municode -O2 -Wall -Wextra -Werror -static \
    -o "$work/holders/$width/module_holder.exe" "$top/tests/package/module_holder.c"
done
