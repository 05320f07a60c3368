#!/usr/bin/env bash
# Makes the Windows release: builds the 32-bit and 64-bit Release builds (without the tests)
# and writes to dist/ the installer QuillfenAPE-VERSION-setup.exe (installer/quillfen-ape.nsi),
# the archive QuillfenAPE-VERSION-windows.zip (both widths' module, apedec.exe and apeplay.exe,
# with REGISTER.txt on registering by hand, and the licence as LICENSE.txt) and SHA256SUMS of
# both. Installs what is missing with apt-get. Running it again gives the same files.
#   scripts/package.sh [--version X.Y.Z] [--dist DIR]
# --version builds the sources as another version (the tests make an older release to upgrade
# from); --dist writes elsewhere than dist/. APE_BUILD_DIR moves the build folders (default
# build/), APE_JOBS sets the build's parallelism, MAKENSIS names the installer compiler.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${APE_BUILD_DIR:-$top/build}")
jobs=${APE_JOBS:-$(nproc)}
dist=$top/dist
version=""
usage="usage: scripts/package.sh [--version X.Y.Z] [--dist DIR]"
while [ $# -gt 0 ]; do
  case $1 in
    --version) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; version=$2; shift 2 ;;
    --dist) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; dist=$2; shift 2 ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
dist=$(realpath -m "$dist")
makensis=${MAKENSIS:-makensis}

# shellcheck source=scripts/install-deps.sh
source "$top/scripts/install-deps.sh"
ape_install_deps

# Every tool, checked before anything is built; a missing one stops the run, naming it.
for tool in cmake ninja i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix "$makensis" zip \
            sha256sum; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: error: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

# The builds: the version given, else the project's.
declare -A triple=([x86]=i686 [x64]=x86_64)
for width in x86 x64; do
  dir=$build/release-$width
  echo "== configuring the ${width} Release build in $dir"
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-${triple[$width]}.cmake" \
        -DAPE_VERSION="$version" >/dev/null
  echo "== building the ${width} module and tools"
  cmake --build "$dir" -j "$jobs" --target QuillfenAPEDec apedec apeplay
done
version=$(sed -n 's/^#define QAPE_VERSION_STRING "\(.*\)"$/\1/p' \
          "$build/release-x64/include/quillfen/ape_version.h")
[ -n "$version" ] || { echo "package.sh: error: the build has no version" >&2; exit 1; }

# The files as they go out, dated by the last commit (or 2000-01-01 outside a clone), so that the
# archive and the installer come out byte for byte the same from the same sources.
stage=$build/release-stage
rm -rf "$stage"
date=$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 946684800)
for width in x86 x64; do
  mkdir -p "$stage/$width"
  cp "$build/release-$width/filter/QuillfenAPEDec.ax" "$build/release-$width/tools/apedec.exe" \
     "$build/release-$width/tools/apeplay.exe" "$stage/$width/"
done
sed 's/$/\r/' "$top/installer/REGISTER.txt" > "$stage/REGISTER.txt"
sed 's/$/\r/' "$top/LICENSE" > "$stage/LICENSE.txt"
find "$stage" -exec touch -h -d "@$date" {} +

name=QuillfenAPE-$version
mkdir -p "$dist"
rm -f "$dist"/QuillfenAPE-*-setup.exe "$dist"/QuillfenAPE-*-windows.zip "$dist/SHA256SUMS"
echo "== making the installer $name-setup.exe"
"$makensis" -V2 -WX -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$dist/$name-setup.exe" \
            "$top/installer/quillfen-ape.nsi"
echo "== making the archive $name-windows.zip"
(cd "$stage" && TZ=UTC zip -X -q "$dist/$name-windows.zip" LICENSE.txt REGISTER.txt \
   x64/QuillfenAPEDec.ax x64/apedec.exe x64/apeplay.exe x86/QuillfenAPEDec.ax x86/apedec.exe \
   x86/apeplay.exe)
(cd "$dist" && sha256sum "$name-setup.exe" "$name-windows.zip" > SHA256SUMS)
echo "== written to $dist:"
cat "$dist/SHA256SUMS"
