#!/bin/sh
# Runs a test program in a private network namespace of its own, where the
# loopback interface carries the limited broadcast, so discovery can be
# tested with the real broadcast address without anything leaving the
# machine. Exits 77 (skipped) where no namespace can be made.
if [ "$1" != "--inside" ]; then
  command -v unshare >/dev/null 2>&1 || exit 77
  command -v ip >/dev/null 2>&1 || exit 77
  unshare --net --map-root-user true >/dev/null 2>&1 || exit 77
  exec unshare --net --map-root-user sh "$0" --inside "$@"
fi
shift
ip link set lo up >/dev/null 2>&1 || exit 77
ip route add 255.255.255.255/32 dev lo src 127.0.0.1 >/dev/null 2>&1 || exit 77
VYLA_ETHERNET_NETNS=1
export VYLA_ETHERNET_NETNS
exec "$@"
