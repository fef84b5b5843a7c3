#!/usr/bin/env bash
# CTI calls under load: a node of its own (the transport process, uagate,
# callcored with the CSTA plug-in, ctigate); N pairs of subscribers with the
# CSTA service (callers 3001.., callees 5001..), their phones two sipp
# processes that answer every call; the load client ctiload monitors every
# caller and asks for calls at a rate over one or more application
# connections, each held for a while once established and cleared by
# ClearConnection. Prints the MakeCalls attempted, completed and failed, the
# events received against those expected, the MakeCall-to-Established
# latency and each stage's delay, the CPU per CTI call of vyttransport,
# uagate, callcored and ctigate (their sum and each one's share; vytnode
# shown apart), the memory of each before and after, and what is left once
# the calls ended: calls on the phones, contexts in the engine's store,
# elements of uagate's pools (ctigate's stores are not read); the run fails
# when something is left. Without -n it takes the pairs the rate and the call
# length need, with numbers of five digits past 1,999 pairs.
#   scripts/load-cti.sh [-r calls/s] [-m calls] [-d hold ms] [-n pairs] [-c connections] [-P passes] [-w s] [-b build-dir] [-T facility=mask]... [-G program] [-p] [-k]
#     -r  MakeCall rate (default 50)     -m  number of calls (default 500)
#     -d  time a call is held once established, in ms (default 1000)
#     -n  pairs of subscribers (default: enough for the rate and the call length)
#     -c  application connections (default 1)
#     -w  how long the end of each pass waits for its calls to be gone before
#         it names what is left, in s (default 15)
#     -P  runs of the load on the same node, figures after each (default 1):
#         memory that grows in the first pass only was touched for the first
#         time; memory that grows in every pass grows with the calls
#     -T  trace flags of a facility from the start (Vyt/Trace/<facility>, e.g.
#         CSTA_TRACE=0x3 for ctigate's errors and warnings, UCE=0x3); the
#         traces are in the node directory's log/<program>.trc (see -k)
#     -G  run the program (ctigate, callcored or uagate) under callgrind and
#         print its instructions per completed call of each pass (its counts
#         zeroed before the pass, dumped after it; the dumps stay in the
#         temporary directory, see -k): with -n N -m N
#         -P 2 the first pass holds each caller's first call, the second
#         only later ones (each pass also holds the load client's
#         MonitorStart of every caller)
#     -p  profile ctigate and callcored (the CSTA plug-in runs in it) with
#         `perf record` during the load and print where their time went: the
#         share of each library and the functions of 1 % or more (the
#         profiles stay in the node directory, see -k)
#     -k  keep the temporary node directory (logs, sipp statistics, and
#         calls.<pass>.csv: each call's stage times, ms from the load's start)
# Every process the script starts is stopped when it ends, also on Ctrl-C.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LOAD_NAME=load-cti
# shellcheck source=scripts/load-common.sh
source "$ROOT/scripts/load-common.sh"
RATE=50
CALLS=500
HOLD_MS=1000
PAIRS=0
LINKS=1
PASSES=1
LEFT_WAIT=15
BUILD_DIR=build
KEEP=0
PROFILE=0
TRACES=()
GPROG=""
while getopts "r:m:d:n:c:P:w:b:T:G:pkh" opt; do
    case "$opt" in
        r) RATE="$OPTARG" ;;
        m) CALLS="$OPTARG" ;;
        d) HOLD_MS="$OPTARG" ;;
        n) PAIRS="$OPTARG" ;;
        c) LINKS="$OPTARG" ;;
        P) PASSES="$OPTARG" ;;
        w) LEFT_WAIT="$OPTARG" ;;
        b) BUILD_DIR="$OPTARG" ;;
        T) TRACES+=("$OPTARG") ;;
        G) GPROG="$OPTARG" ;;
        p) PROFILE=1 ;;
        k) KEEP=1 ;;
        *) sed -n '2,42p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
need_positive RATE CALLS HOLD_MS LINKS PASSES LEFT_WAIT
for t in ${TRACES[@]+"${TRACES[@]}"}; do
    if ! [[ "$t" =~ ^[A-Z][A-Z0-9_]*=(0x[0-9a-fA-F]+|[0-9]+)$ ]]; then
        echo "load-cti: -T wants FACILITY=MASK (e.g. CSTA_TRACE=0x3), not '$t'" >&2
        exit 2
    fi
done
# Enough callers that none is asked for a second call while its first one
# lasts: the rate times (set-up, hold, release and a margin).
if [ "$PAIRS" = 0 ]; then PAIRS=$(( RATE * (HOLD_MS / 1000 + 4) )); fi
if ! [[ "$PAIRS" =~ ^[1-9][0-9]*$ ]] || [ "$PAIRS" -gt 19999 ]; then
    echo "load-cti: pairs must be 1-19999, not '$PAIRS'" >&2
    exit 2
fi
# Numbers of four digits (callers 3001.., callees 5001..) while they suffice,
# else of five (30001.., 50001..).
if [ "$PAIRS" -le 1999 ]; then DIGITS=4; FIRST_A=3001; FIRST_B=5001
else DIGITS=5; FIRST_A=30001; FIRST_B=50001; fi
need_programs vytnode vyttransport uagate callcored ctigate xlaseed cstaappseed provshmcreate ctiload calldoctor
for f in libctiplug libmediasrv; do
    [ -f "$BUILD_DIR/lib/$f.so" ] || { echo "load-cti: $BUILD_DIR/lib/$f.so is not built" >&2; exit 1; }
done

if [ -n "$GPROG" ]; then
    case "$GPROG" in ctigate|callcored|uagate) ;; *) echo "load-cti: -G takes ctigate, callcored or uagate" >&2; exit 2 ;; esac
    VALGRIND="$(command -v valgrind || true)"
    [ -n "$VALGRIND" ] && command -v callgrind_control > /dev/null ||
        { echo "load-cti: -G needs valgrind and callgrind_control" >&2; exit 1; }
fi
WORK="$(mktemp -d "${TMPDIR:-/tmp}/load-cti.XXXXXX")"
[ -d "$WORK" ] || exit 1
NODE_PID=""
SIPP_PIDS=()
NODE_PARENT=""
# After the node stops, the SysV segments and semaphores of its own key
# range go too (its programs keep them for a restart; nobody maps them now).
remove_key_range() {
    [ -n "${KEY_BASE:-}" ] || return 0
    local base=$(( KEY_BASE )) key id att
    while read -r key id att; do
        if (( key >= base && key < base + 0x80000 )) && [ "$att" = 0 ]; then ipcrm -m "$id" 2>/dev/null || true; fi
    done < <(ipcs -m | awk 'NR > 3 && $1 ~ /^0x/ { print $1, $2, $6 }')
    while read -r key id; do
        if (( key >= base && key < base + 0x80000 )); then ipcrm -s "$id" 2>/dev/null || true; fi
    done < <(ipcs -s | awk 'NR > 3 && $1 ~ /^0x/ { print $1, $2 }')
}
trap 'load_cleanup; remove_key_range' EXIT
trap 'exit 130' INT TERM
tcp_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
A_PORT="$(free_port)"
B_PORT="$(free_port_besides "$A_PORT")"
SIP_PORT="$(free_port)"
CSTA_PORT="$(tcp_port)"
TLS_PORT="$(tcp_port)"

NODE_DIR="$WORK/node"
mkdir -p "$NODE_DIR/etc" "$NODE_DIR/data" "$NODE_DIR/callp/lib/services"
{
    node_conf_core
    node_conf_uagate
    echo "program ctigate11 $BIN/ctigate -i 11 -a ctigate_G1"
    echo "alias ctigate_G1 backup ctigate11 ctigate12@2"
} > "$NODE_DIR/etc/node.conf"
# The program counted by callgrind is started under it.
CG_OUT="$WORK/callgrind.$GPROG"
if [ -n "$GPROG" ]; then
    sed -i "s|^\(program [^ ]*\) $BIN/$GPROG |\1 $VALGRIND --tool=callgrind --callgrind-out-file=$CG_OUT.%p $BIN/$GPROG |" \
        "$NODE_DIR/etc/node.conf"
fi
source "$ROOT/scripts/node-sizing.sh"
set_key_base
{
    node_config_head
    node_config_call_tables
    echo "CstaAddress/1/IPv4 = 127.0.0.1"
    echo "CstaAddress/Failover = VytFalse"
    echo "wiB/CSTA/ListenerPortNumber = $CSTA_PORT"
    echo "wiB/CSTA/MTLSListenerPort = $TLS_PORT"
    echo "Quv/TLS_Disabled = VytTrue"
    echo "wiB/CSTA/MaxCSTAConnections = $(( LINKS + 4 ))"
    node_sizing "$RATE" $(( HOLD_MS + 3000 ))
    for t in ${TRACES[@]+"${TRACES[@]}"}; do echo "Vyt/Trace/${t%%=*} = ${t#*=}"; done
} > "$NODE_DIR/etc/config"
cp "$ROOT/platform/xml/etc/cstaRules.xml" "$NODE_DIR/etc/cstaRules.xml"
for f in libctiplug libmediasrv libtpcc libchms; do
    if [ -f "$BUILD_DIR/lib/$f.so" ]; then cp "$BUILD_DIR/lib/$f.so" "$NODE_DIR/callp/lib/services/"; fi
done
# The pairs: caller FIRST_A+i at the A phone's port, callee FIRST_B+i at the
# B phone's, each with the CSTA service.
{
    for i in $(seq 0 $(( PAIRS - 1 ))); do
        a=$(( FIRST_A + i )); b=$(( FIRST_B + i ))
        printf 'endpoint %d 8 auth=1 public=%d sub=%d\nalias %d %d\ncontact %d %d 127.0.0.1 %d\nsubscriber %d %d\nservice %d 97 data=1,1,0\n' \
            $(( 1 + 2 * i )) "$a" "$a" "$a" $(( 1 + 2 * i )) $(( 1 + 2 * i )) $(( 1 + 2 * i )) "$A_PORT" "$a" "$a" "$a"
        printf 'endpoint %d 8 auth=1 public=%d sub=%d\nalias %d %d\ncontact %d %d 127.0.0.1 %d\nsubscriber %d %d\nservice %d 97 data=1,1,0\n' \
            $(( 2 + 2 * i )) "$b" "$b" "$b" $(( 2 + 2 * i )) $(( 2 + 2 * i )) $(( 2 + 2 * i )) "$B_PORT" "$b" "$b" "$b"
    done
    echo "code 0 3 endpoint 0 $DIGITS $DIGITS"
    echo "code 0 5 endpoint 0 $DIGITS $DIGITS"
} > "$WORK/subscribers.seed"
XLA_DB_FILE="$NODE_DIR/data/translation.db" DAL_DB_FILE="$NODE_DIR/data/node.db" \
    "$BIN/xlaseed" "$WORK/subscribers.seed" > /dev/null
DAL_DB_FILE="$NODE_DIR/data/node.db" "$BIN/cstaappseed" 127.0.0.1 > /dev/null
start_vytnode

# The phones: each sipp answers every call it is given.
SCEN="$ROOT/csta/appl/test-support/sipp/cti_phone.xml"
sipp_phone() { # name port
    exec "$SIPP" -sf "$SCEN" -s phone -t u1 -i 127.0.0.1 -p "$2" -mp "$(free_port)" -nostdin -nd \
        -trace_stat -stf "$WORK/$1.csv" -fd 1 "127.0.0.1:$SIP_PORT" > "$WORK/$1.out" 2>&1
}
sipp_phone phoneA "$A_PORT" &
SIPP_PIDS+=($!)
sipp_phone phoneB "$B_PORT" &
SIPP_PIDS+=($!)

# Ready once one CTI call goes through (bounded: the programs need a few
# seconds to start).
ready=0
for _ in $(seq 1 60); do
    if timeout 30 "$BIN/ctiload" -p "$CSTA_PORT" -a "$FIRST_A" -b "$FIRST_B" -n 1 -r 1 -m 1 -d 10 > "$WORK/probe.out" 2>&1; then
        ready=1
        break
    fi
    sleep 1
done
if [ "$ready" != 1 ]; then
    echo "load-cti: no CTI call went through the node (CSTA port $CSTA_PORT); see $WORK (kept)" >&2
    KEEP=1
    exit 1
fi
# What the phones and the node hold: each phone's calls (sipp's CurrentCall,
# written every second), the call engine's contexts (calldoctor's list) and
# uagate's pool elements in use (its dump mode), read beside the running node.
node_tool() {
    env -u VYT_RUN_DIR -u VYT_LOG_DIR -u VYT_CFG_FILE -u VYT_NODE_FILE -u VYT_LOGICAL_NAME -u VYT_NODE_ID \
        VYT_NODE_DIR="$NODE_DIR" QUV_HOME="$NODE_DIR" "$@"
}
pools_in_use() {
    { node_tool "$BIN/uagate" -p -N < /dev/null 2>/dev/null || true; } |
        awk 'NF == 4 && $2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ { print $1, $2 }'
}
engine_contexts() { # the count; empty when the list could not be read
    # The list ends with its total, or shows nothing when the store is empty.
    { printf '13\n\n0\n' | node_tool "$BIN/calldoctor" 2>/dev/null || true; } |
        awk '/Total of [0-9]+ displayed/ { sub(/.*Total of /, ""); n = $1 + 0; total = 1 }
             /Failed to retrieve names/ { failed = 1 }
             /Display all UCE contexts names/ { menu = 1 }
             END { if (total) print n; else if (menu && !failed) print 0 }'
}
# The pools with more elements in use than in the file (type and count a line).
pools_grown() { # file
    pools_in_use | awk 'NR == FNR { b[$1] = $2; next } $2 > b[$1] + 0 { printf "%s%s +%d", sep, $1, $2 - b[$1]; sep = ", " }' "$1" -
}
# Waits (at most LEFT_WAIT s) until neither phone has a call, the engine no context
# and no pool of uagate more elements in use than before the pass; prints
# what is left and returns 1 when something still is.
check_left_over() { # pools-before file
    local a b ctx grown left=""
    for _ in $(seq 1 "$LEFT_WAIT"); do
        a=$(column "$WORK/phoneA.csv" CurrentCall)
        b=$(column "$WORK/phoneB.csv" CurrentCall)
        ctx=$(engine_contexts)
        grown=$(pools_grown "$1")
        if [ "$a" = 0 ] && [ "$b" = 0 ] && [ "${ctx:-unknown}" = 0 ] && [ -z "$grown" ]; then
            echo "left at the end: nothing (no call on either phone, no context in the engine's store, uagate's pools as before)"
            return 0
        fi
        left="phone A $a calls, phone B $b calls, engine contexts ${ctx:-unknown}${grown:+, uagate pools $grown}"
        sleep 1
    done
    echo "left at the end: $left"
    return 1
}
PROGS=(vyttransport uagate callcored ctigate vytnode)
# A program under callgrind runs as valgrind's tool: found by its command line.
pid_of() { # program
    if [ "$1" = "$GPROG" ]; then pgrep -P "$NODE_PARENT" -f -- "--callgrind-out-file=$CG_OUT" | head -1 || true
    else program_pid "$1"; fi
}
PIDS=("$(pid_of vyttransport)" "$(pid_of uagate)" "$(pid_of callcored)" "$(pid_of ctigate)" "$NODE_PARENT")
CG_PID="$( [ -n "$GPROG" ] && pid_of "$GPROG" || true)"
TICK=$(getconf CLK_TCK)
declare -a cpu0 rss0 cpu1 rss1 anon0 shm0 anon1 shm1
rc=0
for pass in $(seq 1 "$PASSES"); do
for i in 0 1 2 3 4; do
    cpu0[$i]=$(cpu_ticks "${PIDS[$i]}")
    rss0[$i]=$(rss_kb "${PIDS[$i]}")
    read -r anon0[$i] shm0[$i] < <(rss_parts_kb "${PIDS[$i]}")
done
[ "$PASSES" = 1 ] || echo "pass $pass of $PASSES:"
pools_in_use > "$WORK/pools.$pass.before"
[ -n "$GPROG" ] && callgrind_control -z "$CG_PID" > /dev/null 2>&1
PERF_PIDS=()
if [ "$PROFILE" = 1 ]; then
    PERF="$(command -v perf || true)"
    if [ -z "$PERF" ]; then
        echo "load-cti: perf is not installed: no profile" >&2
    else
        for i in 2 3; do
            "$PERF" record -q -F 499 --call-graph dwarf,16384 -p "${PIDS[$i]}" -o "$WORK/perf.${PROGS[$i]}.$pass.data" > /dev/null 2>&1 &
            PERF_PIDS+=($!)
        done
    fi
fi
set +e
"$BIN/ctiload" -p "$CSTA_PORT" -a "$FIRST_A" -b "$FIRST_B" -n "$PAIRS" -r "$RATE" -m "$CALLS" -d "$HOLD_MS" -c "$LINKS" \
    -t "$WORK/calls.$pass.csv" |
    tee "$WORK/ctiload.$pass.out"
prc=${PIPESTATUS[0]}
set -e
[ "$prc" = 0 ] || rc=$prc
# The node lets go of the last calls (their BYEs) before the figures.
sleep 2
for p in ${PERF_PIDS[@]+"${PERF_PIDS[@]}"}; do
    kill -INT "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
done
for i in 0 1 2 3 4; do
    cpu1[$i]=$(cpu_ticks "${PIDS[$i]}")
    rss1[$i]=$(rss_kb "${PIDS[$i]}")
    read -r anon1[$i] shm1[$i] < <(rss_parts_kb "${PIDS[$i]}")
done
completed=$(sed -n 's/.*completed \([0-9]*\),.*/\1/p' "$WORK/ctiload.$pass.out" | head -1)
if [ -n "$GPROG" ]; then
    before_dumps=$(ls "$CG_OUT".* 2>/dev/null | wc -l)
    callgrind_control -d "pass$pass" "$CG_PID" > /dev/null 2>&1
    for _ in $(seq 1 100); do
        [ "$(ls "$CG_OUT".* 2>/dev/null | wc -l)" -gt "$before_dumps" ] && break
        sleep 0.1
    done
    dump=$(ls -t "$CG_OUT".* | head -1)
    awk -v p="$GPROG" -v n="${completed:-0}" -v f="$(basename "$dump")" '/^(summary|totals):/ { ir = $2 }
        END { printf "%s instructions per completed call: %.0f (%d over %d calls; %s)\n", p, (n > 0 ? ir / n : 0), ir, n, f }' "$dump"
fi
total=0
for i in 0 1 2 3; do total=$(( total + cpu1[i] - cpu0[i] )); done
awk -v t="$total" -v hz="$TICK" -v n="${completed:-0}" 'BEGIN {
    printf "CPU per CTI call: %.3f ms (%.2f s over %d completed calls; vyttransport, uagate, callcored, ctigate)\n",
        (n > 0 ? t / hz * 1000 / n : 0), t / hz, n }'
for i in 0 1 2 3 4; do
    awk -v name="${PROGS[$i]}" -v d=$(( cpu1[i] - cpu0[i] )) -v t="$total" -v hz="$TICK" -v n="${completed:-0}" \
        -v r0="${rss0[$i]}" -v r1="${rss1[$i]}" -v apart=$(( i == 4 )) 'BEGIN {
        share = (apart ? "not in the sum" : sprintf("%5.1f %%", t > 0 ? 100 * d / t : 0))
        printf "  %-13s CPU %7.2f s, %s, %.3f ms/call; RSS %d kB before, %d kB after\n", name, d / hz, share,
            (n > 0 ? d / hz * 1000 / n : 0), r0, r1 }'
done
echo "memory grown (kB: private heap and stacks, shared memory touched; per completed call):"
for i in 0 1 2 3 4; do
    awk -v name="${PROGS[$i]}" -v a=$(( anon1[i] - anon0[i] )) -v s=$(( shm1[i] - shm0[i] )) -v n="${completed:-0}" 'BEGIN {
        printf "  %-13s private %+d kB (%.2f kB/call), shared %+d kB (%.2f kB/call)\n", name, a,
            (n > 0 ? a / n : 0), s, (n > 0 ? s / n : 0) }'
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
check_left_over "$WORK/pools.$pass.before" || rc=1
if [ ${#PERF_PIDS[@]} -gt 0 ]; then
    for i in 2 3; do
        data="$WORK/perf.${PROGS[$i]}.$pass.data"
        [ -s "$data" ] || continue
        echo "profile of ${PROGS[$i]} (share of its samples): by library"
        "$PERF" report -i "$data" --stdio --no-children --sort dso --percent-limit 1 2>/dev/null |
            awk '/^ *[0-9.]+%/ { printf "  %s\n", $0 }'
        echo "  functions of 1 % or more"
        "$PERF" report -i "$data" --stdio --no-children --sort dso,symbol --percent-limit 1 2>/dev/null |
            awk '/^ *[0-9.]+%/ { sub(/[[:space:]]+-[[:space:]]+-[[:space:]]*$/, ""); printf "  %s\n", $0 }' | head -40
    done
fi
done
cp "$WORK/ctiload.$PASSES.out" "$WORK/ctiload.out"
exit "$rc"
