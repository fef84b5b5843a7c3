#!/usr/bin/env bash
# Sets the address at which a STATIC endpoint's phone is reached (its static
# contact), on the node of `make run`, through the static-contact model (node
# database and translation data; the node may run meanwhile):
#   scripts/set-contact.sh <number> <host:port> [build-dir]
# for example: scripts/set-contact.sh 2004 127.0.0.1:5074
# The next call to the number goes there. A DYNAMIC endpoint (2001-2003 of
# the sample) is refused: its phone registers its address.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: scripts/set-contact.sh <number> <host:port> [build-dir]" >&2
    exit 2
fi
BUILD_DIR="${3:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
NODE_DIR="$ROOT/var/node1"
if [ ! -f "$NODE_DIR/data/translation.db" ] || [ ! -f "$NODE_DIR/data/node.db" ]; then
    echo "set-contact: $NODE_DIR has no provisioning data yet; run 'make run' once first." >&2
    exit 1
fi
VYT_NODE_DIR="$NODE_DIR" QUV_HOME="$NODE_DIR" exec "$BUILD_DIR/bin/provcontact" "$BUILD_DIR/share/xdm" \
    "$NODE_DIR/data/node.db" "$1" "$2"
