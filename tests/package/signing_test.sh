#!/usr/bin/env bash
# scripts/package.sh --sign over the builds that made WORK/dist, with a certificate made here
# for the test (openssl: self-signed, for code signing, its password in a file): every module
# and tool in the archive, the installer, and the uninstaller that the installer writes (it is
# installed in a fresh 64-bit Wine prefix for that) carry a SHA-256 Authenticode signature that
# osslsigncode verifies against that certificate; SHA256SUMS matches. With a wrong password
# (from the environment this time) the run stops before building and writes nothing.
#   signing_test.sh WORK
set -euo pipefail
root=$(realpath -m "$1")
work=$root/signing
top=$(cd "$(dirname "$0")/../.." && pwd)
export APE_BUILD_DIR=$root/build
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
rm -rf "$work"
mkdir -p "$work"

echo "== a throwaway certificate"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Quillfen APE test signer" -addext "extendedKeyUsage=codeSigning" \
        -addext "keyUsage=digitalSignature" 2>/dev/null
printf 'a password\n' > "$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.pfx" \
        -passout "file:$work/password"

echo "== package.sh --sign"
APE_SIGN_PASSWORD_FILE=$work/password "$top/scripts/package.sh" --sign "$work/signer.pfx" \
  --dist "$work/dist"
(cd "$work/dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
verify() { # file
  osslsigncode verify -in "$1" -CAfile "$work/cert.pem" > "$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "the signature of $1 does not verify"; }
  grep -q "^Message digest algorithm  : SHA256" "$work/verify.log" ||
    fail "$1 is not signed with SHA-256"
  grep -q "Subject: /CN=Quillfen APE test signer" "$work/verify.log" ||
    fail "$1 is not signed with the certificate given"
  echo "verified: $(basename "$1")"
}
unzip -q "$work"/dist/QuillfenAPE-*-windows.zip -d "$work/archive"
count=0
for file in "$work"/archive/x86/* "$work"/archive/x64/* "$work"/dist/QuillfenAPE-*-setup.exe; do
  verify "$file"
  count=$((count + 1))
done
[ "$count" = 7 ] || fail "$count signed files, not 7"

echo "== the uninstaller that the signed installer writes"
prefix=$work/prefix
setup=$(ls "$work"/dist/QuillfenAPE-*-setup.exe)
"$top/cmake/wine-run.sh" win64 "$prefix" "$(winpath "$setup")" /S || fail "the signed installer failed"
installed="$prefix/drive_c/Program Files/Quillfen APE"
verify "$installed/uninstall.exe"
cmp "$work/archive/x64/QuillfenAPEDec.ax" "$installed/QuillfenAPEDec.ax" ||
  fail "the installed module is not the signed one"
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
rm -rf "$prefix"

echo "== package.sh --sign with a wrong password"
status=0
APE_SIGN_PASSWORD="not the password" "$top/scripts/package.sh" --sign "$work/signer.pfx" \
  --dist "$work/dist-wrong" 2> "$work/wrong.err" || status=$?
cat "$work/wrong.err"
[ "$status" -ne 0 ] || fail "package.sh signed with a wrong password"
grep -q "cannot open .*signer.pfx with the password given" "$work/wrong.err" ||
  fail "the message does not say what failed"
[ ! -e "$work/dist-wrong" ] || fail "package.sh wrote $work/dist-wrong"
rm -rf "$work"
echo "== signing: passed"
