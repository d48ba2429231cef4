#!/bin/sh
# interface_list_windows_setup.sh CMD...: gives the test's network namespace
# the interfaces that interface_list_windows_test expects, then runs CMD. A
# Windows program under wine cannot run ip itself. Only inside a namespace.
set -eu
[ "$(ip -o link show | wc -l)" = 1 ] || { echo "run this inside a network namespace of its own" >&2; exit 1; }
ip link add lmk0 type veth peer name lmk1
ip addr add 10.77.0.1/24 dev lmk0
ip addr add 169.254.7.7/16 dev lmk0
ip addr add 10.77.1.1/24 dev lmk0
ip -6 addr add 2001:db8::1/64 dev lmk0 nodad
ip -6 addr add fe80::77/64 dev lmk0 nodad
ip addr add 10.78.0.1/24 dev lmk1
ip addr add 127.5.5.5/8 dev lo
exec "$@"
