#!/usr/bin/env bash
# Creates a node under var/node1 (first run only) and starts it in the foreground.
#   scripts/run-node.sh [build-dir]      (make run passes its build directory)
# The node file var/node1/etc/node.conf lists the programs the node starts; it
# is written on the first run from the programs found in the build. Remove it
# to have it written again.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
if [ ! -x "$BIN/vytnode" ]; then
    echo "run: $BIN/vytnode is not built; run 'make build' first." >&2
    exit 1
fi

NODE_DIR="$ROOT/var/node1"
mkdir -p "$NODE_DIR/etc" "$NODE_DIR/log" "$NODE_DIR/run"

if [ ! -f "$NODE_DIR/etc/node.conf" ]; then
    {
        echo "# Node file of the local node, written by scripts/run-node.sh."
        echo "# Format: platform/vyt/etc/node.conf.sample"
        echo "node 1"
        echo "shutdown-timeout 5000"
        # Programs of the system join here as they are built.
        if [ -x "$BIN/vyttransport" ]; then
            echo "# The transport process: owns the SIP and CSTA sockets of the node."
            echo "program ttudProc1 $BIN/vyttransport"
            echo "alias ttudGroup1 backup ttudProc1"
        fi
        if [ -x "$BIN/callcored" ]; then
            echo "# The call engine: uce1 under its backup alias; ucerr spreads calls over the engines."
            echo "program uce1 $BIN/callcored -a ucebk1"
            echo "alias ucebk1 backup uce1"
            echo "alias ucerr roundrobin ucebk1"
        fi
        if [ -x "$BIN/vytecho" ]; then
            echo "# Two instances of the demo program behind one backup alias."
            echo "program echo11 $BIN/vytecho"
            echo "program echo12 $BIN/vytecho"
            echo "alias echo_G1 backup echo11 echo12"
        fi
    } > "$NODE_DIR/etc/node.conf"
fi
if [ ! -f "$NODE_DIR/etc/config" ]; then
    {
        echo "# Configuration store of the local node: key = value"
        echo "# SIP settings whose absent keys would read as 9999: the usual values."
        echo "Quv/Sip/AuthServerQopOptions = 31"
        echo "Quv/Sip/AuthClientQopPreference = 3"
        echo "Quv/Sip/AuthNonceLifetime = 300"
        echo "Quv/Sip/AuthMaxAttempts = 5"
        echo "Quv/Sip/Min_Register_Time = 9999"
        echo "Quv/Sip/YRVO_Extended_Register_Time = 0"
        echo "Quv/Sip/UagateAutoRecovery = VytTrue"
        echo "Quv/Sip/EnableStaleTxnLog = VytTrue"
    } > "$NODE_DIR/etc/config"
fi

mkdir -p "$NODE_DIR/callp/lib/services"
export VYT_NODE_DIR="$NODE_DIR"
# Translation data of the first run: two subscribers, a trunk gateway and the
# announcement of unassigned numbers (platform/xla/etc/seed.sample).
if [ -x "$BIN/xlaseed" ] && [ ! -f "$NODE_DIR/data/translation.db" ]; then
    mkdir -p "$NODE_DIR/data"
    XLA_DB_FILE="$NODE_DIR/data/translation.db" "$BIN/xlaseed" "$ROOT/platform/xla/etc/seed.sample"
fi
# The call engine loads its service plug-ins from $QUV_HOME/callp/lib/services/.
export QUV_HOME="$NODE_DIR"
unset VYT_RUN_DIR VYT_LOG_DIR VYT_CFG_FILE VYT_NODE_FILE VYT_LOGICAL_NAME VYT_NODE_ID || true
echo "Starting node 1 in $NODE_DIR"
echo "  node file:  $NODE_DIR/etc/node.conf"
echo "  logs:       $NODE_DIR/log (vytnode.log; <program>.out per program)"
echo "  SIP, CSTA:  nothing listens yet: a port opens when a signalling program"
echo "              registers it with the transport process, and the node runs none yet"
echo "Ctrl-C stops it (the programs get the shutdown request first)."
exec "$BIN/vytnode"
