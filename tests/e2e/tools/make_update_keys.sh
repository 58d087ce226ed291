#!/usr/bin/env bash
# The self-update test's keys, made once per build folder when CMake configures it:
#   update.pub / update.key   a minisign key pair without a password (the test releases' key)
#   update.pub.b64            the public-key file in Base64, as a build records its key
#   ca.pem                    a test certificate authority
#   server.pem / server.key   the test update server's certificate for 127.0.0.1, issued by it
# Usage: make_update_keys.sh DIR
set -euo pipefail
dir="$1"
mkdir -p "$dir"
cd "$dir"
[ -s update.pub.b64 ] && [ -s server.pem ] && exit 0
rm -f update.pub update.key
minisign -G -W -p update.pub -s update.key >/dev/null
base64 -w0 update.pub >update.pub.b64
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
  -out ca.pem -days 3650 -subj "/CN=Orvan e2e update CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
  -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
  -days 3650 -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl
