#!/bin/sh
# Runs a command in a network namespace of its own that holds only the loopback
# interface, with multicast routed on it: whatever the command sends stays there.
# As root the namespace is made directly; an ordinary user gets one inside a
# user namespace of its own, where the kernel allows unprivileged ones.
# Usage: tools/netns-run.sh CMD [ARGS...]
if [ "$(id -u)" -eq 0 ]; then
  flags=-n
else
  flags=-rn
fi
exec unshare $flags sh -c 'ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && exec "$@"' sh "$@"
