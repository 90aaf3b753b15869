#!/usr/bin/env bash
# Makes a throw-away CA and a server certificate for the service's hosts
# and the look-alike hosts the tests use. Usage: make_test_certs.sh OUTDIR
# Certificates in OUTDIR are reused while they stay valid for another 12
# hours; older ones (a build folder kept for days) are made anew.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
# .strict: made with the key identifiers that strict X.509 checking (Python 3.13's
# default) asks for; certificates made before that are made anew.
if [ -f server.pem ] && [ -f ca.pem ] && [ -f .strict ] &&
   openssl x509 -checkend 43200 -noout -in server.pem >/dev/null 2>&1 &&
   openssl x509 -checkend 43200 -noout -in ca.pem >/dev/null 2>&1; then
  exit 0
fi
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvel Meet Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" -keyout ca.key -out ca.pem >/dev/null 2>&1
cat > san.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ext]
subjectAltName = DNS:korvel.ru,DNS:*.korvel.ru,DNS:*.dev.korvel.ru,DNS:korvel-jitsi.ru,DNS:*.korvel-jitsi.ru,DNS:evil.test,DNS:*.evil.test,DNS:meet.korvel.ru.evil.test,DNS:localhost,IP:127.0.0.1
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid,issuer
CNF
openssl req -newkey rsa:2048 -nodes -subj "/CN=meet.korvel.ru" -keyout server.key -out server.csr >/dev/null 2>&1
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile san.cnf -extensions ext -out server.pem >/dev/null 2>&1
touch .strict
