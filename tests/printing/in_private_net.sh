#!/bin/sh
# Runs a test program inside a private network namespace of its own: only
# loopback, up, with the private address 10.77.0.1/32 on it. Fake printers
# listen there, every other private address has no route, and no traffic can
# leave the machine. Where the system refuses user namespaces, exits with 77
# (ctest's skip code for these tests) and says why.
#
# Usage: in_private_net.sh PROGRAM [ARGS...]
set -eu

if [ "${QVT_IN_PRIVATE_NET:-}" != "1" ]; then
    if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
        echo "in_private_net: unshare or ip (iproute2) missing: skipped" >&2
        exit 77
    fi
    if ! unshare -rn true 2>/dev/null; then
        echo "in_private_net: user namespaces refused on this system (unshare -rn): skipped" >&2
        exit 77
    fi
    QVT_IN_PRIVATE_NET=1 exec unshare -rn "$0" "$@"
fi

ip link set lo up
ip addr add 10.77.0.1/32 dev lo
export QVT_PRIVATE_NET=1
exec "$@"
