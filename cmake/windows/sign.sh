#!/bin/sh
# SPDX-License-Identifier: MIT
# Signs Windows programs and installers in place with osslsigncode (Authenticode,
# SHA-256), dated EPOCH, so that the same files and certificate give the same
# bytes:
#
#   sign.sh CERT KEY EPOCH FILE...
#
# CERT is the certificate (PEM, with its chain), KEY its private key (PEM);
# PLUMERO_SIGN_PASSWORD, when set in the environment, unlocks the key. No
# time-stamping service is asked: the build needs no network.
set -eu
cert=$1 key=$2 epoch=$3
shift 3
for file in "$@"; do
  rm -f "$file.signed"
  if [ -n "${PLUMERO_SIGN_PASSWORD:-}" ]; then
    printf '%s' "$PLUMERO_SIGN_PASSWORD" >"$file.pass"
    set -- -readpass "$file.pass"
  else
    set --
  fi
  status=0
  osslsigncode sign -certs "$cert" -key "$key" "$@" -h sha256 -n pLuMeRo \
    -time "$epoch" -in "$file" -out "$file.signed" >/dev/null || status=$?
  rm -f "$file.pass"
  if [ "$status" -ne 0 ]; then
    echo "sign.sh: cannot sign $file with $cert" >&2
    rm -f "$file.signed"
    exit 1
  fi
  mv "$file.signed" "$file"
done
