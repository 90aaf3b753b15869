#!/usr/bin/env bash
# Runs a command in a private network and mount namespace where the service's
# hosts resolve to this machine and a throw-away CA is trusted system-wide,
# for tests of parts that use the operating system's resolver and CA store
# (Qt Network). Nothing outside the namespace changes. Needs root.
# Usage: in_private_network.sh CERT_DIR COMMAND...
set -euo pipefail
certs="$1"; shift
# Without root there are no namespaces to make: the tests are skipped (ctest reads 77 as a skip).
if [ "$(id -u)" != 0 ]; then
  echo "skipped: a private network namespace needs root" >&2
  exit 77
fi
if [ "${KORVEL_IN_NAMESPACE:-}" != 1 ]; then
  bash "$(dirname "$0")/../support/make_test_certs.sh" "$certs"
  exec env KORVEL_IN_NAMESPACE=1 unshare --net --mount --pid --fork --mount-proc "$(readlink -f "$0")" "$certs" "$@"
fi
ip link set lo up
work="$(mktemp -d)"
cat > "$work/hosts" <<HOSTS
127.0.0.1 localhost
127.0.0.1 meet.korvel.ru chat.dev.korvel.ru meet.dev.korvel.ru korvel.ru evil.test example.org
HOSTS
mount --bind "$work/hosts" /etc/hosts
cp -a /etc/ssl/certs "$work/certs"
cp "$certs/ca.pem" "$work/certs/korvel-test-ca.pem"
openssl rehash "$work/certs" >/dev/null 2>&1 || c_rehash "$work/certs" >/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$certs/ca.pem" > "$work/certs/ca-certificates.crt"
mount --bind "$work/certs" /etc/ssl/certs
exec "$@"
