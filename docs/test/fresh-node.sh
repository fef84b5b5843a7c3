#!/usr/bin/env bash
# The fresh-node test: what an operator sees of a node that `make run` made
# and started a moment ago (scripts/run-node.sh, in a temporary directory, on
# free loopback ports).
#   docs/test/fresh-node.sh [build-dir]        (default: build)
# 1. The first REGISTER of the fresh node, then 1,000 REGISTERs of 2001 each
#    with a contact of its own (each removed again): every one answered 200
#    after its challenge, none 500.
# 2. Its operator log, once every program said it is ready: no line of
#    severity 1 to 3 (those are faults; a clean start has none), and no
#    operator log of a program that ran before the node had its directory.
# 3. Trace flags change live (`vytcfg set Vyt/Trace/<facility>`): every
#    program that traces registered for the trace keys; set, the program's
#    trace file grows with its next work; set to 0, it stops.
# Exits non-zero when a check fails; stops every process it started.
# KEEP_FRESH_NODE=1 keeps the temporary directory (the node's logs).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=node-lib.sh
. "$ROOT/docs/test/node-lib.sh"
BUILD_DIR="${1:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
SIPP_DIR="$ROOT/sip/appl/test-support/sipp"
for tool in sipp python3; do
    command -v "$tool" > /dev/null || { echo "fresh-node: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$BIN/vytnode" ] || { echo "fresh-node: $BIN/vytnode is not built" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/fresh-node.XXXXXX")"
NODE="$WORK/node"
NODE_PID=""
NODE_PIDS=""

# Free loopback ports, TCP and UDP both (SIP listens on both).
read -r SIP_PORT CSTA_PORT PHONE1 PROBE < <(free_ports 4)

cleanup() {
    local status=$?
    stop_node_and_clean
    if { [ "$status" -ne 0 ] || [ "${KEEP_FRESH_NODE:-0}" = 1 ]; } && [ -d "$NODE/log" ]; then
        echo "fresh-node: the node's logs are kept in $WORK" >&2
    else
        rm -rf "$WORK"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "fresh-node: $*" >&2; exit 1; }

# Waits (bounded) until a command succeeds.
wait_for() { # seconds description command...
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $(( seconds * 10 ))); do
        "$@" > /dev/null 2>&1 && return 0
        kill -0 "$NODE_PID" 2>/dev/null || fail "the node ended"
        sleep 0.1
    done
    fail "$what not within ${seconds} s"
}
# An OPTIONS over UDP gets an answer (from the probe port, in the name of
# subscriber 2001: a stranger's OPTIONS is refused and reported).
sip_answers() {
    python3 - "$SIP_PORT" "$PROBE" <<'PY'
import socket, sys, uuid
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[2])))
s.settimeout(2)
me = s.getsockname()[1]
tag = uuid.uuid4().hex[:8]
msg = (f"OPTIONS sip:127.0.0.1:{sys.argv[1]} SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:{me};branch=z9hG4bK{tag}\r\n"
       f"From: <sip:2001@127.0.0.1>;tag={tag}\r\nTo: <sip:127.0.0.1:{sys.argv[1]}>\r\nCall-ID: {tag}@127.0.0.1\r\n"
       "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n")
s.sendto(msg.encode(), ("127.0.0.1", int(sys.argv[1])))
sys.exit(0 if s.recv(4096).startswith(b"SIP/2.0 ") else 1)
PY
}
# Every program the daemon started said it is ready (but the voice-mail
# stand-in, a sipp scenario that does not speak to the daemon).
all_ready() {
    local log="$NODE/log/vytnode.log" name
    for name in $(sed -n 's/.* vytnode: started \([^ ]*\) (pid.*/\1/p' "$log" | grep -vx vmail | sort -u); do
        grep -q " vytnode: $name ready" "$log" || return 1
    done
}

# The node, as `make run` starts it, sized for two cores (small shared memory).
# From the temporary directory: a program that run-node.sh runs before it
# names the node's directory would report into ./var/node1 (checked below).
(cd "$WORK" && RUN_NODE_DIR="$NODE" SIP_PORT="$SIP_PORT" CSTA_PORT="$CSTA_PORT" SIZING_CORES=2 \
    exec setsid bash "$ROOT/scripts/run-node.sh" "$BUILD_DIR") > "$WORK/run-node.out" 2>&1 &
NODE_PID=$!
wait_for 120 "the node" grep -q 'vytnode: node 1 runs' "$WORK/run-node.out"
NODE_PIDS="$(node_processes)"
wait_for 60 "SIP on port $SIP_PORT" sip_answers
export VYT_NODE_DIR="$NODE"
P1=$(awk '$1 == 2001 { print $2 }' "$NODE/etc/sip-passwords")

# ---- 1. REGISTERs of the fresh node ------------------------------------------
# sipp fails a call on any answer but the one its scenario waits for (a 500).
registers() { # scenario calls out
    local status=0
    (cd "$WORK" && sipp -sf "$SIPP_DIR/$1" -i 127.0.0.1 -p "$PHONE1" -m "$2" -r 100 -l 20 -nostdin \
        -s 2001 -au 2001 -ap "$P1" -trace_err -error_file "$WORK/$3.err" 127.0.0.1:"$SIP_PORT" \
        > "$WORK/$3.out" 2>&1) || status=$?
    if [ "$status" -ne 0 ] || grep -q "SIP/2.0 500" "$WORK/$3.err" 2>/dev/null; then
        grep -B2 -A8 "SIP/2.0 5" "$WORK/$3.err" 2>/dev/null | head -40 >&2 || true
        fail "$1 x $2: sipp status $status (a REGISTER not answered as expected, see above)"
    fi
}
registers register_phone.xml 1 first
echo "fresh-node: the first REGISTER of the fresh node: 401, then 200"
registers register_new_contact.xml 1000 contacts
echo "fresh-node: 1000 REGISTERs each with a new contact: no 500"

# ---- 2. The operator log of the fresh node ---------------------------------
wait_for 120 "every program ready" all_ready
# A line is in the file at most 20 ms after it was reported: one more round
# trip with uagate, and its lines and those before are there.
sip_answers
if [ -e "$WORK/var" ]; then
    find "$WORK/var" -type f -exec cat {} + | cut -c1-300 >&2 || true
    fail "a program run while the node was made reported outside the node's directory (above)"
fi
faults=$(grep -E ' sev=[123] ' "$NODE/log/operator.log" 2>/dev/null || true)
if [ -n "$faults" ]; then
    echo "$faults" | cut -c1-300 >&2
    fail "the operator log of a clean start holds the faults above"
fi
echo "fresh-node: the operator log of the fresh node holds no fault"

# ---- 3. Trace flags change live --------------------------------------------
# Every program that traces registered for the trace keys (ctigate under its
# group's alias).
for name in uce1 uagate11 uagate22 ctigate_G1 Xdm1 XdmDbRegistrar1 XdmDispatcher1 XdmRegistrar1 bwguard HDT11; do
    grep -qx 'Vyt/Trace/\*' "$NODE/run/cfg-listeners/$name" 2>/dev/null ||
        fail "$name did not register for changes of Vyt/Trace/*"
done
trc_size() { cat "$NODE"/log/"$1"*.trc 2>/dev/null | wc -c; }
# The trace file of the program grows while the action runs.
grows() { # trace-file-prefix action...
    local file=$1 before
    shift
    before=$(trc_size "$file")
    "$@" > /dev/null 2>&1 || true
    [ "$(trc_size "$file")" -gt "$before" ]
}
one_register() { (cd "$WORK" && sipp -sf "$SIPP_DIR/register_phone.xml" -i 127.0.0.1 -p "$PHONE1" -m 1 -nostdin \
    -s 2001 -au 2001 -ap "$P1" 127.0.0.1:"$SIP_PORT"); }
# 2001 calls 2003, which has no binding: the call engine routes it.
absent_call() { (cd "$WORK" && sipp -sf "$SIPP_DIR/call_uac_auth_unreachable.xml" -i 127.0.0.1 -p "$PHONE1" -m 1 \
    -nostdin -timeout 60s -s 2003 -au 2001 -ap "$P1" 127.0.0.1:"$SIP_PORT"); }
live_flags() { # facility trace-file-prefix action...
    local facility=$1 file=$2 said i quiet=0
    shift 2
    said=$("$BIN/vytcfg" set "Vyt/Trace/$facility" 0xffffffff)
    echo "$said" | grep -Eq '\(([1-9][0-9]*) listeners? notified\)' || fail "Vyt/Trace/$facility: $said"
    for i in $(seq 50); do
        grows "$file" "$@" && break
        [ "$i" = 50 ] && fail "Vyt/Trace/$facility on: $file.trc did not grow"
    done
    "$BIN/vytcfg" set "Vyt/Trace/$facility" 0 > /dev/null
    # Off: two actions in a row that leave the file as it was.
    for i in $(seq 50); do
        if grows "$file" "$@"; then quiet=0; else quiet=$(( quiet + 1 )); fi
        [ "$quiet" -ge 2 ] && break
        [ "$i" = 50 ] && fail "Vyt/Trace/$facility 0: $file.trc still grows"
    done
    echo "fresh-node: Vyt/Trace/$facility turns the traces of $file on and off live"
}
live_flags SIP uagate sip_answers
live_flags XDM XdmRegistrar1 one_register
live_flags UCE uce1 absent_call
NODE_PIDS="$NODE_PIDS $(node_processes)"
echo "fresh-node: every check passed"
