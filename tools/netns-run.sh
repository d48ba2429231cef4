#!/bin/sh
# Runs a command in a network namespace of its own that holds only the loopback
# interface, with multicast routed on it: whatever the command sends stays there.
# Needs root (or CAP_SYS_ADMIN). Usage: tools/netns-run.sh CMD [ARGS...]
exec unshare -n sh -c 'ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && exec "$@"' sh "$@"
