#!/usr/bin/env bash
# Signs a Windows program or module in place with a SHA-256 Authenticode signature (Debian's
# osslsigncode), then verifies the signature. scripts/package.sh --sign runs it for every file
# it ships, and the installer script for the uninstaller it makes; it takes its settings from
# the environment, so that the password never stands on a command line:
#   APE_SIGN_PFX            the certificate and its key (PKCS#12)
#   APE_SIGN_PASSWORD       the password, or
#   APE_SIGN_PASSWORD_FILE  a file holding it (neither: the file has none)
#   APE_SIGN_TIMESTAMP      an RFC 3161 timestamp server (optional)
#   APE_SIGN_CAFILE         the certificates the signature is verified against
#   scripts/sign.sh FILE
set -euo pipefail
file=$1
: "${APE_SIGN_PFX:?no certificate (APE_SIGN_PFX)}" "${APE_SIGN_CAFILE:?no APE_SIGN_CAFILE}"
signed=$file.signing
rm -f "$signed"
args=(sign -pkcs12 "$APE_SIGN_PFX" -h sha256 -n "Quillfen APE DirectShow Filter" -readpass -)
[ -z "${APE_SIGN_TIMESTAMP:-}" ] || args+=(-ts "$APE_SIGN_TIMESTAMP")
password() {
  if [ -n "${APE_SIGN_PASSWORD_FILE:-}" ]; then
    head -n 1 "$APE_SIGN_PASSWORD_FILE" | tr -d '\r\n'
  else
    printf '%s' "${APE_SIGN_PASSWORD:-}"
  fi
}
if ! password | osslsigncode "${args[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  echo "sign.sh: error: $file could not be signed" >&2
  exit 1
fi
if ! osslsigncode verify -in "$signed" -CAfile "$APE_SIGN_CAFILE" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  echo "sign.sh: error: the signature of $file does not verify" >&2
  exit 1
fi
rm -f "$signed.log"
mv -f "$signed" "$file"
echo "signed and verified: $file"
