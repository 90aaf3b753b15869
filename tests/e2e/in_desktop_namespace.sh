#!/usr/bin/env bash
# Runs a command where a real desktop (GNOME Shell, KWin with plasmashell) can
# start headless beside the rest of this machine: private network, mount and
# pid namespaces; in memory, folders of the session that the desktop writes or
# asks (/run/user, /run/dbus, /run/systemd, /tmp and its X11 sockets); a
# private system bus. A compositor installed with file capabilities (KWin's
# cap_sys_resource, which a container's bounding set may lack, so that exec
# fails) runs from a plain copy bound over it, inside this namespace only. mutter in a
# pid namespace takes other X servers' lock files in a shared /tmp for stale
# ones, and a private system bus beside /run/systemd/seats sends it to a
# logind that is not there. Needs root; without it ctest reads 77 as a skip,
# as it does where the desktop's compositor is not installed.
# Usage: in_desktop_namespace.sh COMPOSITOR COMMAND...   (gnome-shell, kwin_wayland)
set -euo pipefail
compositor=$1
shift
if [ "$(id -u)" != 0 ]; then
  echo "skipped: a private desktop session needs root for its namespaces" >&2
  exit 77
fi
if ! command -v "$compositor" >/dev/null; then
  echo "skipped: $compositor is not installed (scripts/setup installs it)" >&2
  exit 77
fi
if [ "${KORVEL_IN_DESKTOP_NAMESPACE:-}" != 1 ]; then
  exec env KORVEL_IN_DESKTOP_NAMESPACE=1 unshare --net --mount --pid --fork --mount-proc "$(readlink -f "$0")" "$compositor" "$@"
fi
ip link set lo up
for dir in /run/user /run/dbus /run/systemd; do
  mkdir -p "$dir"
  mount -t tmpfs -o mode=0755 tmpfs "$dir"
done
# The work tree and the build may lie under /tmp (a clone there): they are held
# aside while /tmp is replaced, and put back at the same paths.
tree=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
held=()
for path in "$tree" "${KORVEL_BUILD_DIR:-}"; do
  case "$path" in /tmp/*) held+=("$path") ;; esac
done
hold=/run/user/.korvel-held
for i in "${!held[@]}"; do
  mkdir -p "$hold/$i"
  mount --rbind "${held[$i]}" "$hold/$i"
done
here=$PWD
mount -t tmpfs -o mode=1777 tmpfs /tmp
for i in "${!held[@]}"; do
  mkdir -p "${held[$i]}"
  mount --rbind "$hold/$i" "${held[$i]}"
done
mkdir -m 1777 /tmp/.X11-unix
cd "$here"
binary=$(command -v "$compositor")
if [ -n "$(getcap "$binary" 2>/dev/null)" ]; then
  cp "$binary" /run/user/.korvel-compositor
  mount --bind /run/user/.korvel-compositor "$binary"
fi
dbus-daemon --system --fork --nopidfile
exec "$@"
