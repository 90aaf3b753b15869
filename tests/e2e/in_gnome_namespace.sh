#!/usr/bin/env bash
# Runs a command where a real GNOME Shell can start headless beside the rest
# of this machine: private network, mount and pid namespaces; in memory,
# folders of the session that GNOME writes or asks (/run/user, /run/dbus,
# /run/systemd, /tmp and its X11 sockets); a private system bus. mutter in a
# pid namespace takes other X servers' lock files in a shared /tmp for stale
# ones, and a private system bus beside /run/systemd/seats sends it to a
# logind that is not there. Needs root; without it ctest reads 77 as a skip.
# Usage: in_gnome_namespace.sh COMMAND...
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "skipped: a private GNOME session needs root for its namespaces" >&2
  exit 77
fi
if ! command -v gnome-shell >/dev/null; then
  echo "skipped: gnome-shell is not installed (scripts/setup installs it)" >&2
  exit 77
fi
if [ "${KORVEL_IN_GNOME_NAMESPACE:-}" != 1 ]; then
  exec env KORVEL_IN_GNOME_NAMESPACE=1 unshare --net --mount --pid --fork --mount-proc "$(readlink -f "$0")" "$@"
fi
ip link set lo up
for dir in /run/user /run/dbus /run/systemd /tmp; do
  mkdir -p "$dir"
  mount -t tmpfs -o mode=0755 tmpfs "$dir"
done
chmod 1777 /tmp
mkdir -m 1777 /tmp/.X11-unix
dbus-daemon --system --fork --nopidfile
exec "$@"
