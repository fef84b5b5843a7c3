#!/usr/bin/env bash
# Sets the address at which a subscriber's phone is reached (its static
# contact, until registrations provide one), on the node of `make run`:
#   scripts/set-contact.sh <number> <host:port> [build-dir]
# for example: scripts/set-contact.sh 2002 127.0.0.1:5072
# The next call to the number goes there; the node may run meanwhile.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: scripts/set-contact.sh <number> <host:port> [build-dir]" >&2
    exit 2
fi
BUILD_DIR="${3:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
NODE_DIR="$ROOT/var/node1"
if [ ! -f "$NODE_DIR/data/translation.db" ]; then
    echo "set-contact: $NODE_DIR has no translation data yet; run 'make run' once first." >&2
    exit 1
fi
VYT_NODE_DIR="$NODE_DIR" exec "$BUILD_DIR/bin/xlacontact" "$1" "$2"
