#!/usr/bin/env bash
# Creates a node under var/node1 (first run only) and starts it in the foreground.
set -euo pipefail
BUILD_DIR="${1:-build}"
echo "run: the node daemon is not built yet; nothing to start." >&2
exit 1
