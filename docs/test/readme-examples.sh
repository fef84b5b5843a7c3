#!/usr/bin/env bash
# The examples test: runs every fenced block marked "sh example" in README.md
# and docs/*.md against a node started as `make run` starts one
# (scripts/run-node.sh), in a temporary directory, on free loopback ports.
#   docs/test/readme-examples.sh [build-dir]        (default: build)
# The blocks of one file run in order in one bash (set -euo pipefail), from
# the top of the source tree, with the variables the README names set for
# this node: NODE, BIN, SIP_PORT, CSTA_PORT, SOAP_PORT, PHONE1, PHONE2.
# Exits non-zero when a block fails; stops every process it started.
# KEEP_EXAMPLES=1 keeps the temporary directory (logs, each file's output).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=node-lib.sh
. "$ROOT/docs/test/node-lib.sh"
BUILD_DIR="${1:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
for tool in sipp sqlite3 python3 curl; do
    command -v "$tool" > /dev/null || { echo "examples: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$BIN/vytnode" ] || { echo "examples: $BIN/vytnode is not built" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/readme-examples.XXXXXX")"
NODE="$WORK/node"
NODE_PID=""
NODE_PIDS=""
BLOCKS_PID=""

# Free loopback ports, TCP and UDP both (SIP listens on both).
read -r SIP_PORT CSTA_PORT SOAP_PORT PHONE1 PHONE2 VOICEMAIL_PORT < <(free_ports 6)

cleanup() {
    local status=$?
    [ -n "$BLOCKS_PID" ] && kill -KILL -- "-$BLOCKS_PID" 2>/dev/null
    stop_node_and_clean
    if { [ "$status" -ne 0 ] || [ "${KEEP_EXAMPLES:-0}" = 1 ]; } && [ -d "$NODE/log" ]; then
        echo "examples: the node's logs and the blocks' output are kept in $WORK" >&2
    else
        rm -rf "$WORK"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits (bounded) until a command succeeds.
wait_for() { # seconds description command...
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $(( seconds * 10 ))); do
        "$@" > /dev/null 2>&1 && return 0
        kill -0 "$NODE_PID" 2>/dev/null || { echo "examples: the node ended" >&2; return 1; }
        sleep 0.1
    done
    echo "examples: $what not within ${seconds} s" >&2
    return 1
}
tcp_open() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()' "$1"; }
sip_answers() { # port: an OPTIONS over UDP gets an answer
    python3 - "$1" <<'PY'
import socket, sys, uuid
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.settimeout(1)
me = s.getsockname()[1]
tag = uuid.uuid4().hex[:8]
msg = (f"OPTIONS sip:127.0.0.1:{sys.argv[1]} SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:{me};branch=z9hG4bK{tag}\r\n"
       f"From: <sip:probe@127.0.0.1:{me}>;tag={tag}\r\nTo: <sip:127.0.0.1:{sys.argv[1]}>\r\nCall-ID: {tag}@127.0.0.1\r\n"
       "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n")
s.sendto(msg.encode(), ("127.0.0.1", int(sys.argv[1])))
sys.exit(0 if s.recv(4096).startswith(b"SIP/2.0 ") else 1)
PY
}
soap_answers() { curl -s -m 2 -o /dev/null -X POST --data '<x/>' "http://127.0.0.1:$1/"; }

# The node, as `make run` starts it, sized for two cores (small shared memory),
# its voice-mail stand-in on a free port too.
RUN_NODE_DIR="$NODE" SIP_PORT="$SIP_PORT" CSTA_PORT="$CSTA_PORT" VOICEMAIL_PORT="$VOICEMAIL_PORT" SIZING_CORES=2 \
    setsid bash "$ROOT/scripts/run-node.sh" "$BUILD_DIR" > "$WORK/run-node.out" 2>&1 &
NODE_PID=$!
wait_for 120 "the node" grep -q 'vytnode: node 1 runs' "$WORK/run-node.out"
NODE_PIDS="$(node_processes)"
# The SOAP gateway's port has no variable in run-node.sh: a free one, set
# live, and the gateway started again on it (its pid is in the node's session).
VYT_NODE_DIR="$NODE" "$BIN/vytcfg" set wiB/CSTA/HTTPSoapListenerPort "$SOAP_PORT" > /dev/null
for pid in $(node_processes); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$BIN/soapgw" ]; then kill "$pid"; fi
done
wait_for 60 "SIP on port $SIP_PORT" sip_answers "$SIP_PORT"
wait_for 60 "CSTA on port $CSTA_PORT" tcp_open "$CSTA_PORT"
wait_for 60 "SOAP on port $SOAP_PORT" soap_answers "$SOAP_PORT"
NODE_PIDS="$NODE_PIDS $(node_processes)"

# The marked blocks of a file, in order.
blocks_of() {
    awk '/^```sh example[[:space:]]*$/ { inside = 1; next } inside && /^```/ { inside = 0; print ""; next } inside { print }' "$1"
}

failed=0
for doc in "$ROOT/README.md" "$ROOT"/docs/*.md; do
    script="$(blocks_of "$doc")"
    [ -n "$script" ] || continue
    name="${doc#"$ROOT"/}"
    echo "examples: $name"
    out="$WORK/${name//\//_}.out"
    # In a session of its own, so that what a block leaves running (a sipp
    # in the background of a block that failed) is stopped with it.
    (cd "$ROOT" && NODE="$NODE" BIN="$BIN" SIP_PORT="$SIP_PORT" CSTA_PORT="$CSTA_PORT" SOAP_PORT="$SOAP_PORT" \
        PHONE1="$PHONE1" PHONE2="$PHONE2" exec setsid bash -euo pipefail -c "$script") > "$out" 2>&1 &
    BLOCKS_PID=$!
    for _ in $(seq 1500); do kill -0 "$BLOCKS_PID" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$BLOCKS_PID" 2>/dev/null && { echo "examples: $name took over 300 s" >&2; kill -TERM -- "-$BLOCKS_PID"; }
    status=0
    wait "$BLOCKS_PID" || status=$?
    kill -KILL -- "-$BLOCKS_PID" 2>/dev/null || true
    BLOCKS_PID=""
    if [ "$status" -ne 0 ]; then
        echo "examples: a block of $name failed (status $status); its output:" >&2
        cat "$out" >&2
        failed=1
    fi
done
NODE_PIDS="$NODE_PIDS $(node_processes)"
[ "$failed" = 0 ] && echo "examples: every block ran"
exit "$failed"
