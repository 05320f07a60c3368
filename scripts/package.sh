#!/usr/bin/env bash
# Makes the Windows release: builds the 32-bit and 64-bit Release builds (without the tests)
# and writes to dist/ the installer QuillfenAPE-VERSION-setup.exe (installer/quillfen-ape.nsi),
# the archive QuillfenAPE-VERSION-windows.zip (both widths' module, apedec.exe and apeplay.exe,
# with REGISTER.txt on registering by hand, and the licence as LICENSE.txt) and SHA256SUMS of
# both. Installs what is missing with apt-get. Running it again gives the same files.
#   scripts/package.sh [--version X.Y.Z] [--dist DIR] [--sign CERT.pfx [--timestamp URL]]
# --version builds the sources as another version (the tests make an older release to upgrade
# from); --dist writes elsewhere than dist/. APE_BUILD_DIR moves the build folders (default
# build/), APE_JOBS sets the build's parallelism, MAKENSIS names the installer compiler.
# --sign signs with the certificate and key of CERT.pfx (SHA-256 Authenticode, scripts/sign.sh):
# both modules, the tools, the uninstaller and the installer, each signature verified before
# SHA256SUMS is written; the password comes from the environment, APE_SIGN_PASSWORD, or from
# the file that APE_SIGN_PASSWORD_FILE names (never from an argument, which every user of the
# machine can see); --timestamp has each signature timestamped by that RFC 3161 server, so that
# it stays valid after the certificate expires. Unsigned (the default), the files come out the
# same byte for byte each time; signed they cannot (a signature carries its time).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${APE_BUILD_DIR:-$top/build}")
jobs=${APE_JOBS:-$(nproc)}
dist=$top/dist
version=""
sign=""
timestamp=""
usage="usage: scripts/package.sh [--version X.Y.Z] [--dist DIR] [--sign CERT.pfx [--timestamp URL]]"
while [ $# -gt 0 ]; do
  case $1 in
    --version) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; version=$2; shift 2 ;;
    --dist) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; dist=$2; shift 2 ;;
    --sign) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; sign=$2; shift 2 ;;
    --timestamp) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; timestamp=$2; shift 2 ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
dist=$(realpath -m "$dist")
makensis=${MAKENSIS:-makensis}
if [ -n "$timestamp" ] && [ -z "$sign" ]; then
  echo "package.sh: error: --timestamp is for --sign" >&2
  exit 2
fi

# shellcheck source=scripts/install-deps.sh
source "$top/scripts/install-deps.sh"
ape_install_deps

# Every tool, checked before anything is built; a missing one stops the run, naming it.
tools=(cmake ninja i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix "$makensis" zip
       sha256sum)
[ -z "$sign" ] || tools+=(osslsigncode openssl)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: error: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

# Signing: the certificate and the password are checked before anything is built, and the
# certificates in CERT.pfx, with the system's authorities, are what every signature is verified
# against.
if [ -n "$sign" ]; then
  [ -r "$sign" ] || { echo "package.sh: error: cannot read the certificate $sign" >&2; exit 1; }
  if [ -n "${APE_SIGN_PASSWORD_FILE:-}" ]; then
    [ -r "$APE_SIGN_PASSWORD_FILE" ] ||
      { echo "package.sh: error: cannot read APE_SIGN_PASSWORD_FILE" >&2; exit 1; }
    passin=file:$(realpath "$APE_SIGN_PASSWORD_FILE")
  else
    export APE_SIGN_PASSWORD=${APE_SIGN_PASSWORD:-}
    passin=env:APE_SIGN_PASSWORD
  fi
  mkdir -p "$build"
  cafile=$build/release-signers.pem
  if ! openssl pkcs12 -in "$sign" -nokeys -passin "$passin" -out "$cafile" 2>/dev/null &&
     ! openssl pkcs12 -legacy -in "$sign" -nokeys -passin "$passin" -out "$cafile" 2>/dev/null
  then
    echo "package.sh: error: cannot open $sign with the password given" >&2
    exit 1
  fi
  [ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >> "$cafile"
  APE_SIGN_PFX=$(realpath "$sign")
  export APE_SIGN_PFX APE_SIGN_CAFILE=$cafile APE_SIGN_TIMESTAMP=$timestamp
fi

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
  cp "$build/release-$width/module/QuillfenAPEDec.ax" "$build/release-$width/tools/apedec.exe" \
     "$build/release-$width/tools/apeplay.exe" "$stage/$width/"
done
sed 's/$/\r/' "$top/installer/REGISTER.txt" > "$stage/REGISTER.txt"
sed 's/$/\r/' "$top/LICENSE" > "$stage/LICENSE.txt"
if [ -n "$sign" ]; then
  echo "== signing the modules and the tools"
  for file in "$stage"/x86/* "$stage"/x64/*; do "$top/scripts/sign.sh" "$file"; done
fi
find "$stage" -exec touch -h -d "@$date" {} +

name=QuillfenAPE-$version
mkdir -p "$dist"
rm -f "$dist"/QuillfenAPE-*-setup.exe "$dist"/QuillfenAPE-*-windows.zip "$dist/SHA256SUMS"
echo "== making the installer $name-setup.exe"
nsis_sign=()
[ -z "$sign" ] || nsis_sign=(-DSIGN_COMMAND="$top/scripts/sign.sh")
"$makensis" -V2 -WX -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$dist/$name-setup.exe" \
            "${nsis_sign[@]}" "$top/installer/quillfen-ape.nsi"
if [ -n "$sign" ]; then
  echo "== signing the installer"
  "$top/scripts/sign.sh" "$dist/$name-setup.exe"
fi
echo "== making the archive $name-windows.zip"
(cd "$stage" && TZ=UTC zip -X -q "$dist/$name-windows.zip" LICENSE.txt REGISTER.txt \
   x64/QuillfenAPEDec.ax x64/apedec.exe x64/apeplay.exe x86/QuillfenAPEDec.ax x86/apedec.exe \
   x86/apeplay.exe)
if [ -n "$sign" ]; then
  echo "== verifying every signature"
  for file in "$stage"/x86/* "$stage"/x64/* "$dist/$name-setup.exe"; do
    osslsigncode verify -in "$file" -CAfile "$APE_SIGN_CAFILE" >/dev/null ||
      { echo "package.sh: error: the signature of $file does not verify" >&2; exit 1; }
  done
fi
(cd "$dist" && sha256sum "$name-setup.exe" "$name-windows.zip" > SHA256SUMS)
echo "== written to $dist:"
cat "$dist/SHA256SUMS"
