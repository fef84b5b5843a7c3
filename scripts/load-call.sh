#!/usr/bin/env bash
# Calls under load: sipp as 2001 calls sipp as 2002 through the node at a
# rate, each call held for a while, then released by the caller; prints the
# calls attempted, completed and failed, the rate reached, the CPU time, the
# context switches and (with perf) the system calls per call of vyttransport,
# uagate, callcored and vytnode, and the memory of each; and why calls
# failed: the kinds of failure sipp counted, the requests it sent again, and
# the node's overload refusals by kind (its operator log); and the CPU of
# uagate's busiest threads (by thread name and id).
#   scripts/load-call.sh [-r calls/s] [-m calls] [-d call ms] [-N callees] [-R batches] [-b build-dir] [-n] [-k] [-t] [-c|-C] [-S] [-A] [-M] [-G program]
#                        [-P node CPUs] [-Q sipp CPUs] [-I seconds] [-U sipps] [-T ms] [-H program]
#     -r  call rate (default 100)        -m  number of calls (default 1000)
#     -d  length of a call in ms (default 5000)
#     -N  called numbers (default 1: every call goes to 2002); with more,
#         the calls go in turn to 2100, 2101, ... (up to 800 of them), all
#         answered by the same sipp. uagate serves each called number on
#         one process thread, so a single number runs the whole load on one
#         thread; several spread it as many subscribers do. Needs a node of
#         its own (not -n)
#     -R  batches of calls one after the other on the same node (default 1):
#         memory that still grows from one batch to the next grows per call.
#         Within a run uagate's memory rises for about the first 37 s at
#         any rate and is flat after: every call's ended UDP transactions
#         stay for up to 64 x T1 + T4 to absorb retransmissions, so what a
#         run's memory grows by is the rate times that window, not its calls
#     -n  use the running node of `make run` (var/node1) instead of starting
#         a node of its own in a temporary directory; the contacts of 2001 and
#         2002 are set to the sipp ports (scripts/set-contact.sh sets them back)
#     -k  keep the temporary node directory (logs, sipp statistics)
#     -t  also keep every message sipp sent and received (uac.msg, uas.msg; implies -k)
#     -c  callcored loads the CSTA plug-in (libctiplug); a stand-in CSTA
#         signalling manager (csta_fake_ctigate) takes its messages
#     -C  as -c, and 2001 and 2002 have the CSTA service (both monitored);
#         -c and -C need a node of its own (not -n)
#     -S  count the system calls of each process with `perf stat` (needs perf
#         and the right to trace the node's processes)
#     -A  as -S, and also count the heap allocations (calls of malloc, which
#         operator new calls) of each process; needs the uprobe made once with
#         `perf probe -x <the libc> --add malloc` (perf probe -l lists it)
#     -M  bandwidth management on: the node runs the bandwidth manager
#         bwguard with the sample CAC data and "Quv/Main/ResourceMgmtEnabled"
#         = 1; bwguard is measured beside the others. Needs a node of its
#         own (not -n)
#     -G  run the program (uagate, callcored or vyttransport) under callgrind
#         and print its instructions per completed call of each batch (its
#         counts zeroed before the batch, dumped 2 s after it; the dumps
#         stay in the temporary directory, see -k). Ask a low rate (e.g. -r 20 -m 400
#         -d 200). Timers that expire later than that (a transaction's end
#         up to 32 s after its last message) fall in the next batch (-R).
#         Needs a node of its own (not -n). LOAD_CALLGRIND_ARGS adds
#         options to callgrind's command line; with --separate-threads=yes
#         the instructions per call of each thread are printed as well
#     -P  CPUs of the node (a list as taskset takes it, e.g. 0-2): the node
#         daemon and its programs run there only. Needs a node of its own
#     -Q  CPUs of the sipp processes and of the script's sampling
#     -I  seconds between two samples of the node while a batch runs
#         (default 1)
#     -U  sipp processes on each side (default 1): the calls are placed by
#         that many callers, each at its share of the rate from a port of
#         its own (2001, then 2901, 2902, ...: each caller a subscriber of
#         its own, whose contact is its port), and with -N the called numbers are spread
#         over that many callees in turn (2100 on the first, 2101 on the
#         second, ...; 2002 on the first). One sipp holds some tens of
#         thousands of calls up; beyond that, or when one falls behind, split
#         them. The figures are summed over the callers. Needs a node of its
#         own (not -n)
#     -T  session timers on, of the given interval in ms ("Quv/Sip/Session_Timer"
#         and "Quv/Sip/Min_Session_Timer_Value"; the node's own default is
#         9999): the node refreshes both legs of every call by a re-INVITE
#         in each half interval, which both sipps answer while the call is
#         up; the talk time's figures are then the refreshes' cost. Needs a
#         node of its own (not -n)
#     -H  run the program (uagate or callcored) under heaptrack and, after
#         the last batch (the node stopped), print its heap's largest
#         consumers at its peak, each in bytes per call up at the most calls
#         up of that batch (ask calls longer than their placing, so that the
#         peak is the calls up). Needs heaptrack and a node of its own
# While a batch runs the script samples, every -I seconds, each program's
# CPU time, context switches and proportional resident memory (PSS, from
# /proc/<pid>/smaps_rollup: private and shared memory apart) beside sipp's
# calls up. It prints the memory at the most calls up, per call up above
# the memory before the batch (the node's own size); and, when the calls
# are longer than their placing (calls of D s at R/s, fewer than R x D of
# them), the cost of talk time: the CPU, context switches (and with -S the
# system calls) per call-second over the span in which every call is up
# and none is placed or ends; and, when more calls are placed than rate x
# length, the CPU per call of the steady state, while calls are placed and
# end at the rate.
# Every process the script starts is stopped when it ends, also on Ctrl-C.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LOAD_NAME=load-call
# shellcheck source=scripts/load-common.sh
source "$ROOT/scripts/load-common.sh"
RATE=100
CALLS=1000
HOLD_MS=5000
BUILD_DIR=build
GIVEN_NODE=0
KEEP=0
REPEAT=1
SIPP_TRACE=()
CSTA=0
COUNT_SYSCALLS=0
COUNT_ALLOCS=0
CALLEES=1
MANAGED=0
GPROG=""
NODE_CPUS=""
SIPP_CPUS=""
SAMPLE_S=1
SIPPS=1
SESSION_MS=""
HPROG=""
while getopts "r:m:d:N:b:R:G:P:Q:I:U:T:H:nktSAhcCM" opt; do
    case "$opt" in
        r) RATE="$OPTARG" ;;
        m) CALLS="$OPTARG" ;;
        d) HOLD_MS="$OPTARG" ;;
        N) CALLEES="$OPTARG" ;;
        b) BUILD_DIR="$OPTARG" ;;
        R) REPEAT="$OPTARG" ;;
        n) GIVEN_NODE=1 ;;
        k) KEEP=1 ;;
        t) KEEP=1; SIPP_TRACE=(-trace_msg) ;;
        c) CSTA=1 ;;
        C) CSTA=2 ;;
        S) COUNT_SYSCALLS=1 ;;
        A) COUNT_SYSCALLS=1; COUNT_ALLOCS=1 ;;
        M) MANAGED=1 ;;
        G) GPROG="$OPTARG" ;;
        P) NODE_CPUS="$OPTARG" ;;
        Q) SIPP_CPUS="$OPTARG" ;;
        I) SAMPLE_S="$OPTARG" ;;
        U) SIPPS="$OPTARG" ;;
        T) SESSION_MS="$OPTARG" ;;
        H) HPROG="$OPTARG" ;;
        *) sed -n '2,88p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
need_positive RATE CALLS HOLD_MS REPEAT CALLEES SAMPLE_S SIPPS
if [ "$SIPPS" != 1 ] && [ "$GIVEN_NODE" = 1 ]; then
    echo "load-call: -U needs a node of its own (not -n)" >&2
    exit 2
fi
if [ -n "$SESSION_MS" ]; then
    need_positive SESSION_MS
    [ "$GIVEN_NODE" = 0 ] || { echo "load-call: -T needs a node of its own (not -n)" >&2; exit 2; }
fi
if [ "$SIPPS" -gt 16 ] || [ "$SIPPS" -gt "$CALLS" ]; then
    echo "load-call: -U takes 1 to 16 sipp processes, and no more than the calls" >&2
    exit 2
fi
if [ -n "$NODE_CPUS" ] && [ "$GIVEN_NODE" = 1 ]; then
    echo "load-call: -P needs a node of its own (not -n)" >&2
    exit 2
fi
for cpus in "$NODE_CPUS" "$SIPP_CPUS"; do
    [ -z "$cpus" ] || taskset -c "$cpus" true 2> /dev/null ||
        { echo "load-call: '$cpus' is no CPU list of this machine (taskset -c)" >&2; exit 2; }
done
# The sipp processes (and the sampling) run on the CPUs of -Q.
SIPP_PIN=()
[ -z "$SIPP_CPUS" ] || SIPP_PIN=(taskset -c "$SIPP_CPUS")
if [ "$CALLEES" -gt 800 ]; then
    echo "load-call: at most 800 called numbers (2100-2899), not $CALLEES" >&2
    exit 2
fi
if [ "$MANAGED" = 1 ] && [ "$GIVEN_NODE" = 1 ]; then
    echo "load-call: -M needs a node of its own (not -n)" >&2
    exit 2
fi
if [ "$CALLEES" != 1 ] && [ "$GIVEN_NODE" = 1 ]; then
    echo "load-call: -N needs a node of its own (not -n)" >&2
    exit 2
fi
if [ -n "$HPROG" ]; then
    case "$HPROG" in uagate|callcored) ;; *) echo "load-call: -H takes uagate or callcored" >&2; exit 2 ;; esac
    [ "$GIVEN_NODE" = 0 ] || { echo "load-call: -H needs a node of its own (not -n)" >&2; exit 2; }
    [ "$HPROG" != "$GPROG" ] || { echo "load-call: -H and -G name the same program" >&2; exit 2; }
    HEAPTRACK="$(command -v heaptrack || true)"
    [ -n "$HEAPTRACK" ] && command -v heaptrack_print > /dev/null ||
        { echo "load-call: -H needs heaptrack and heaptrack_print" >&2; exit 1; }
fi
if [ -n "$GPROG" ]; then
    case "$GPROG" in uagate|callcored|vyttransport) ;; *) echo "load-call: -G takes uagate, callcored or vyttransport" >&2; exit 2 ;; esac
    [ "$GIVEN_NODE" = 0 ] || { echo "load-call: -G needs a node of its own (not -n)" >&2; exit 2; }
    VALGRIND="$(command -v valgrind || true)"
    [ -n "$VALGRIND" ] && command -v callgrind_control > /dev/null ||
        { echo "load-call: -G needs valgrind and callgrind_control" >&2; exit 1; }
fi
need_programs vytnode vyttransport uagate callcored xlaseed xlacontact

WORK="$(mktemp -d "${TMPDIR:-/tmp}/load-call.XXXXXX")"
NODE_PID=""
SIPP_PIDS=()
NODE_PARENT=""
trap load_cleanup EXIT
trap 'exit 130' INT TERM
# A port for each caller and each callee sipp (the first of each is the
# one of 2001 and of 2002).
UAC_PORTS=()
UAS_PORTS=()
taken=" "
for i in $(seq 1 $(( 2 * SIPPS ))); do
    port="$(free_port)"
    while [[ "$taken" == *" $port "* ]]; do port="$(free_port)"; done
    taken="$taken$port "
    if [ "$i" -le "$SIPPS" ]; then UAC_PORTS+=("$port"); else UAS_PORTS+=("$port"); fi
done
UAC_PORT="${UAC_PORTS[0]}"
UAS_PORT="${UAS_PORTS[0]}"
CG_OUT="$WORK/callgrind.$GPROG"

if [ "$GIVEN_NODE" = 1 ]; then
    NODE_DIR="$ROOT/var/node1"
    [ -f "$NODE_DIR/etc/config" ] || { echo "load-call: no node in $NODE_DIR; 'make run' first" >&2; exit 1; }
    SIP_PORT="$(grep -m1 '^Quv/Sip/IpPort' "$NODE_DIR/etc/config" | sed 's/.*= *//')"
    # The node daemon of that directory (other nodes may run beside it).
    NODE_PARENT=""
    for pid in $(pgrep -u "$(id -u)" -x vytnode || true); do
        if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "VYT_NODE_DIR=$NODE_DIR"; then
            NODE_PARENT=$pid
            break
        fi
    done
    [ -n "$NODE_PARENT" ] || { echo "load-call: the node of 'make run' is not running" >&2; exit 1; }
    VYT_NODE_DIR="$NODE_DIR" "$BIN/xlacontact" 2001 "127.0.0.1:$UAC_PORT" > /dev/null
    VYT_NODE_DIR="$NODE_DIR" "$BIN/xlacontact" 2002 "127.0.0.1:$UAS_PORT" > /dev/null
else
    NODE_DIR="$WORK/node"
    mkdir -p "$NODE_DIR/etc" "$NODE_DIR/data" "$NODE_DIR/callp/lib/services"
    SIP_PORT="$(free_port)"
    { node_conf_core; node_conf_uagate; } > "$NODE_DIR/etc/node.conf"
    # The program measured by heaptrack is started under it.
    if [ -n "$HPROG" ]; then
        sed -i "s|^\(program [^ ]*\) $BIN/$HPROG\( .*\)\{0,1\}\$|\1 $HEAPTRACK -o $WORK/heaptrack.$HPROG $BIN/$HPROG\2|" \
            "$NODE_DIR/etc/node.conf"
    fi
    # The program counted by callgrind is started under it.
    if [ -n "$GPROG" ]; then
        sed -i "s|^\(program [^ ]*\) $BIN/$GPROG\( .*\)\{0,1\}\$|\1 $VALGRIND --tool=callgrind ${LOAD_CALLGRIND_ARGS:-} --callgrind-out-file=$CG_OUT.%p $BIN/$GPROG\2|" \
            "$NODE_DIR/etc/node.conf"
    fi
    if [ "$CSTA" != 0 ]; then
        for f in "$BUILD_DIR/lib/libctiplug.so" "$BIN/csta_fake_ctigate"; do
            [ -e "$f" ] || { echo "load-call: $f is not built" >&2; exit 1; }
        done
        echo "program ctigate_G1 $BIN/csta_fake_ctigate" >> "$NODE_DIR/etc/node.conf"
    fi
    if [ "$MANAGED" = 1 ]; then
        for f in "$BIN/bwguard" "$BIN/cacseed"; do
            [ -x "$f" ] || { echo "load-call: $f is not built" >&2; exit 1; }
        done
        echo "program bwguard $BIN/bwguard -executable bwguard -id bwguard" >> "$NODE_DIR/etc/node.conf"
        "$BIN/cacseed" "$NODE_DIR/data/node.db"
    fi
    # Limits for the calls in progress at once (rate x call length, and
    # more while a burst is released): every call holds two SIP contexts,
    # their dialogs and applications, and one call in the engine
    # (scripts/node-sizing.sh, as for the node of `make run`).
    source "$ROOT/scripts/node-sizing.sh"
    set_key_base
    { node_config_head; node_config_call_tables; node_sizing "$RATE" "$HOLD_MS"; } > "$NODE_DIR/etc/config"
    [ "$MANAGED" = 0 ] || echo "Quv/Main/ResourceMgmtEnabled = 1" >> "$NODE_DIR/etc/config"
    [ -z "$SESSION_MS" ] || printf 'Quv/Sip/Session_Timer = VytTrue\nQuv/Sip/Min_Session_Timer_Value = %d\n' \
        "$SESSION_MS" >> "$NODE_DIR/etc/config"
    if [ -f "$BUILD_DIR/lib/libmediasrv.so" ]; then
        cp "$BUILD_DIR/lib/libmediasrv.so" "$NODE_DIR/callp/lib/services/"
    fi
    [ "$CSTA" = 0 ] || cp "$BUILD_DIR/lib/libctiplug.so" "$NODE_DIR/callp/lib/services/"
    cat > "$WORK/subscribers.seed" <<EOF
endpoint 1 8 auth=1 public=2001 sub=2001
alias 2001 1
contact 1 1 127.0.0.1 $UAC_PORT
subscriber 2001 2001
endpoint 2 8 auth=1 public=2002 sub=2002
alias 2002 2
contact 2 2 127.0.0.1 $UAS_PORT
subscriber 2002 2002
code 0 2 endpoint 0 4 4
EOF
    # The further callers (-U), each an endpoint of its own at its port.
    for i in $(seq 1 $(( SIPPS - 1 ))); do
        ep=$(( 900 + i ))
        dn=$(( 2900 + i ))
        printf 'endpoint %d 8 auth=1 public=%d sub=%d\nalias %d %d\ncontact %d %d 127.0.0.1 %s\nsubscriber %d %d\n' \
            "$ep" "$dn" "$dn" "$dn" "$ep" "$ep" "$ep" "${UAC_PORTS[$i]}" "$dn" "$dn" >> "$WORK/subscribers.seed"
    done
    # The further called numbers, each an endpoint of its own reached at
    # the callee's sipp.
    if [ "$CALLEES" != 1 ]; then
        for i in $(seq 0 $(( CALLEES - 1 ))); do
            ep=$(( 3 + i ))
            dn=$(( 2100 + i ))
            printf 'endpoint %d 8 auth=1 public=%d sub=%d\nalias %d %d\ncontact %d %d 127.0.0.1 %s\nsubscriber %d %d\n' \
                "$ep" "$dn" "$dn" "$dn" "$ep" "$ep" "$ep" "${UAS_PORTS[$(( i % SIPPS ))]}" "$dn" "$dn" >> "$WORK/subscribers.seed"
        done
    fi
    if [ "$CSTA" = 2 ]; then
        printf 'service 2001 97 data=1,1,0\nservice 2002 97 data=1,1,0\n' >> "$WORK/subscribers.seed"
    fi
    XLA_DB_FILE="$NODE_DIR/data/translation.db" DAL_DB_FILE="$NODE_DIR/data/node.db" \
        "$BIN/xlaseed" "$WORK/subscribers.seed" > /dev/null
    start_vytnode
fi

SCEN="$ROOT/sip/appl/test-support/sipp"
# The caller's scenario and its called numbers: -s 2002, or each call the
# next number of a list sipp reads in turn.
UAC_SCEN="$SCEN/call_uac.xml"
UAC_TARGET=(-s 2002)
if [ "$CALLEES" != 1 ]; then
    sed 's/\[service\]/[field0]/g' "$SCEN/call_uac.xml" > "$WORK/call_uac_many.xml"
    { echo SEQUENTIAL; for i in $(seq 0 $(( CALLEES - 1 ))); do echo "$(( 2100 + i ));"; done; } > "$WORK/callees.csv"
    UAC_SCEN="$WORK/call_uac_many.xml"
    UAC_TARGET=(-inf "$WORK/callees.csv")
fi
# With session timers the call's talk time answers the node's refreshes:
# the caller waits for a re-INVITE in steps of half a second until the call
# has lasted its length (sipp's clock), the callee until the BYE.
# The 200 of a refresh from the given number, with an SDP (sdp) or without.
refresh_ok() { # number sdp|none
    local body="      Content-Length: 0
"
    [ "$2" = none ] || body="      Content-Type: application/sdp
      Content-Length: [len]

      v=0
      o=$1 53655765 2353687638 IN IP[local_ip_type] [local_ip]
      s=-
      c=IN IP[media_ip_type] [media_ip]
      t=0 0
      m=audio [media_port] RTP/AVP 0
      a=rtpmap:0 PCMU/8000
"
    cat <<EOF
  <send>
    <![CDATA[
      SIP/2.0 200 OK
      [last_Via:]
      [last_From:]
      [last_To:]
      [last_Call-ID:]
      [last_CSeq:]
      [last_Record-Route:]
      Contact: <sip:$1@[local_ip]:[local_port]>
$body
    ]]>
  </send>
EOF
}
UAS_SCEN=call_uas.xml
if [ -n "$SESSION_MS" ]; then
    {
        cat <<EOF
  <nop><action><gettimeofday assign_to="t0,u0"/></action></nop>
  <label id="talk"/>
  <recv request="ACK" optional="true" timeout="500" ontimeout="check" next="check"/>
  <recv request="INVITE" timeout="500" ontimeout="check" next="refresh">
    <action><ereg regexp="[0-9]+" search_in="hdr" header="Content-Length:" assign_to="clen"/>
      <todouble assign_to="blen" variable="clen"/><test assign_to="offered" variable="blen" compare="greater_than" value="0"/></action>
  </recv>
  <label id="check"/>
  <nop><action><gettimeofday assign_to="t1,u1"/><subtract assign_to="t1" variable="t0"/><multiply assign_to="t1" value="1000"/>
    <subtract assign_to="u1" variable="u0"/><divide assign_to="u1" value="1000"/><add assign_to="t1" variable="u1"/>
    <test assign_to="over" variable="t1" compare="greater_than_equal" value="$HOLD_MS"/></action></nop>
  <nop next="bye" test="over"/>
  <nop next="talk"/>
  <!-- A refresh without an offer is answered without one. -->
  <label id="refresh"/>
  <nop next="answer" test="offered"/>
EOF
        refresh_ok 2001 none
        printf '  <nop next="check"/>\n  <label id="answer"/>\n'
        refresh_ok 2001 sdp
        printf '  <nop next="check"/>\n  <label id="bye"/>\n'
    } > "$WORK/talk_uac.xml"
    # The ACK and the BYE name the called party as its 200 did, not as the
    # last refresh (the node's request) does.
    sed -e "/<pause\/>/{r $WORK/talk_uac.xml" -e 'd}' \
        -e 's|<recv response="200" rrs="true" response_txn="invite"/>|<recv response="200" rrs="true" response_txn="invite"><action><ereg regexp=".*" search_in="hdr" header="To:" assign_to="called"/></action></recv>|' \
        -e 's|\[last_To:\]|To:[$called]|' "$UAC_SCEN" > "$WORK/call_uac_st.xml"
    UAC_SCEN="$WORK/call_uac_st.xml"
    {
        printf '  <nop next="talk"/>\n  <label id="refresh"/>\n'
        refresh_ok 2002 sdp
        printf '  <recv request="ACK"/>\n  <label id="talk"/>\n  <recv request="INVITE" optional="true" next="refresh"/>\n  <recv request="BYE"/>\n'
    } > "$WORK/talk_uas.xml"
    sed -e "/<recv request=\"BYE\"\/>/{r $WORK/talk_uas.xml" -e 'd}' "$SCEN/call_uas.xml" > "$WORK/call_uas_st.xml"
    UAS_SCEN="$WORK/call_uas_st.xml"
fi
# The scenario of each further caller: the same calls from its own number.
UAC_SCENS=("$UAC_SCEN")
for i in $(seq 1 $(( SIPPS - 1 ))); do
    sed "s/sip:2001@/sip:$(( 2900 + i ))@/g" "$UAC_SCEN" > "$WORK/call_uac.$i.xml"
    UAC_SCENS+=("$WORK/call_uac.$i.xml")
done
# The socket buffers of both sipps: at their default (64 kB, 128 kB as the
# kernel counts it) the caller's socket filled while sipp was busy and
# dropped thousands of the node's answers a run at 4,000 calls/s (a lost 180
# is not sent again: the call failed with a receive time-out although the
# node had answered it). The kernel caps the size at net.core.rmem_max.
SIPP_BUFFER=4194304
# Runs sipp in the background only (&): it replaces the shell it runs in, so
# that the process id kept is sipp's own.
sipp_run() { # name scenario port extra...
    local name=$1 scenario=$2 port=$3
    shift 3
    case "$scenario" in /*) ;; *) scenario="$SCEN/$scenario" ;; esac
    exec ${SIPP_PIN[@]+"${SIPP_PIN[@]}"} "$SIPP" -sf "$scenario" -t u1 -i 127.0.0.1 -p "$port" -mp "$(free_port)" -nostdin -nd -buff_size "$SIPP_BUFFER" \
        -trace_stat -stf "$WORK/$name.csv" -fd 1 ${SIPP_TRACE[@]+"${SIPP_TRACE[@]}"} -message_file "$WORK/$name.msg" \
        "$@" > "$WORK/$name.out" 2>&1
}

# The callee answers every call, the probe's too; the node is ready when one
# call goes through: tried until one does (bounded; the programs need a few
# seconds to start).
for i in $(seq 0 $(( SIPPS - 1 ))); do
    name=uas
    [ "$i" = 0 ] || name="uas.$i"
    sipp_run "$name" "$UAS_SCEN" "${UAS_PORTS[$i]}" &
    SIPP_PIDS+=($!)
done
ready=0
for _ in $(seq 1 30); do
    if timeout 20 ${SIPP_PIN[@]+"${SIPP_PIN[@]}"} "$SIPP" -sf "$SCEN/call_uac.xml" -t u1 -i 127.0.0.1 -p "$UAC_PORT" -mp "$(free_port)" -nostdin \
        -s 2002 -d 100 -m 1 -timeout 5s -timeout_error "127.0.0.1:$SIP_PORT" > "$WORK/probe.out" 2>&1; then
        ready=1
        break
    fi
    sleep 1
done
if [ "$ready" != 1 ]; then
    echo "load-call: no call went through the node on 127.0.0.1:$SIP_PORT; see $WORK (kept)" >&2
    KEEP=1
    exit 1
fi
# A program under callgrind runs as valgrind's tool: found by its command line.
pid_of() { # program
    if [ "$1" = "$GPROG" ]; then pgrep -P "$NODE_PARENT" -f -- "--callgrind-out-file=$CG_OUT" | head -1 || true
    elif [ "$1" = "$HPROG" ]; then
        # heaptrack's shell is the node's child, the program its own.
        local shell
        shell=$(pgrep -P "$NODE_PARENT" -f -- "-o $WORK/heaptrack.$HPROG" | head -1 || true)
        [ -z "$shell" ] || pgrep -P "$shell" -x "$1" | head -1 || true
    else program_pid "$1"; fi
}
TRANSPORT_PID="$(pid_of vyttransport)"
UAGATE_PID="$(pid_of uagate)"
CALLCORED_PID="$(pid_of callcored)"
CG_PID="$( [ -n "$GPROG" ] && pid_of "$GPROG" || true)"
# The node daemon serves the timers and the messaging set-up of the three:
# counted in the sum as well.
PROGS=(vyttransport uagate callcored vytnode)
PIDS=("$TRANSPORT_PID" "$UAGATE_PID" "$CALLCORED_PID" "$NODE_PARENT")
if [ "$MANAGED" = 1 ]; then
    PROGS+=(bwguard)
    PIDS+=("$(program_pid bwguard)")
fi
NPROGS=${#PROGS[@]}

TICK=$(getconf CLK_TCK)
PERF=""
if [ "$COUNT_SYSCALLS" = 1 ]; then
    PERF="$(command -v perf || true)"
    [ -n "$PERF" ] || echo "load-call: perf is not installed: no system call counts" >&2
fi
EVENTS=raw_syscalls:sys_enter
if [ "$COUNT_ALLOCS" = 1 ] && [ -n "$PERF" ]; then
    if "$PERF" probe -l 2>/dev/null | grep -q 'probe_libc:malloc '; then
        EVENTS="$EVENTS,probe_libc:malloc"
    else
        echo "load-call: no uprobe probe_libc:malloc (perf probe -x <the libc> --add malloc): no allocation counts" >&2
        COUNT_ALLOCS=0
    fi
fi
# Why calls failed or were late: the kinds of failure sipp counted, the
# requests it sent again for want of an answer (an INVITE the node answered
# 503 too: sipp runs without its default behaviours, -nd, so it ignores the
# 503 and repeats the INVITE until a copy passes or it gives up), and the
# node's overload refusals from its operator log after the given offset,
# by kind.
why_failed() { # sipp-statistics operator-log offset
    local kinds repeats refusals=""
    kinds=$(awk -F';' 'NR == 1 { for (i = 1; i <= NF; i++) name[i] = $i; n = NF; next } { for (i = 1; i <= n; i++) v[i] = $i }
        END { for (i = 1; i <= n; i++) if (name[i] ~ /^Failed.+\(C\)$/ && name[i] != "FailedCall(C)" && v[i] + 0 > 0) {
            k = name[i]; sub(/^Failed/, "", k); sub(/\(C\)$/, "", k); printf "%s%s %d", (out++ ? ", " : ""), k, v[i] } }' "$1")
    repeats=$(column "$1" "Retransmissions(C)")
    if [ -f "$2" ]; then
        # A summary line of the operator log ("... repeated N more times in
        # S s") stands for the N reports of its kind it counted.
        refusals=$(tail -c +$(( $3 + 1 )) "$2" | awk '
            { n = 1; if (match($0, /\.\.\. repeated [0-9]+ more times? in [0-9]+ s$/)) n = substr($0, RSTART + 13) + 0 }
            /queue overload \(level [0-9\/]+\)\. New call request/ {
                match($0, /level [0-9\/]+/); c["new calls at intake, queue " substr($0, RSTART, RLENGTH)] += n; next }
            /queue overload \(level [0-9]+\)\. Request/ {
                match($0, /level [0-9]+/); c["requests at intake, queue " substr($0, RSTART, RLENGTH)] += n; next }
            /queue overload \(level [0-9]+\)\. Message/ {
                match($0, /level [0-9]+/); c["messages discarded, queue " substr($0, RSTART, RLENGTH)] += n; next }
            /response time overload/ { c["new calls, response time overload"] += n; next }
            /Parser Maximum Threshold reached/ { c["new calls refused by the process thread, queue above its maximum"] += n; next }
            END { for (k in c) print c[k], k }' |
            sort -rn | awk '{ n = $1; $1 = ""; printf "%s%d%s", (NR > 1 ? ", " : ""), n, $0 }')
    fi
    echo "failed calls by kind: ${kinds:-none}; requests sent again by the caller: $repeats"
    echo "overload refusals of the node: ${refusals:-none}"
}

# The CPU ticks of each thread of a process: "tid name ticks" per line.
thread_ticks() { # pid
    local t
    for t in /proc/"$1"/task/*; do
        awk -v tid="${t##*/}" '{ name = $0; sub(/^[^(]*\(/, "", name); sub(/\) .*$/, "", name)
            sub(/^.*\) /, ""); print tid, name, $12 + $13 }' "$t/stat" 2>/dev/null || true
    done
}
# The busiest threads of a process over a batch (the two snapshots of
# thread_ticks): their share of the process's CPU, in cores of the run.
busiest_threads() { # before after seconds
    awk -v secs="$3" -v hz="$TICK" 'NR == FNR { t0[$1] = $3; next }
        { d = $3 - t0[$1]; total += d; line[$1] = $2; ticks[$1] = d }
        END { n = 0; for (k in ticks) order[n++] = k
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (ticks[order[j]] > ticks[order[i]]) { x = order[i]; order[i] = order[j]; order[j] = x }
            printf "  uagate threads:"
            for (i = 0; i < n && i < 6; i++) { k = order[i]
                printf "%s %s/%s %.1f %% (%.0f %% of a core)", (i ? "," : ""), line[k], k, (total > 0 ? 100 * ticks[k] / total : 0),
                    (secs > 0 ? 100 * ticks[k] / hz / secs : 0) }
            printf "\n" }' "$1" "$2"
}

# sipp's calls from its statistics files (one a caller), at the last line
# of each, summed: created, up, completed, failed ("0 0 0 0" before the
# first line).
sipp_calls() { # statistics-file...
    local f have=()
    for f in "$@"; do [ ! -s "$f" ] || have+=("$f"); done
    [ ${#have[@]} -gt 0 ] || { echo 0 0 0 0; return; }
    awk -F';' 'FNR == 1 { if (NR > 1) { w += lw; x += lx; y += ly; z += lz }; lw = lx = ly = lz = 0
            for (i = 1; i <= NF; i++) { if ($i == "TotalCallCreated") a = i; if ($i == "CurrentCall") b = i
            if ($i == "SuccessfulCall(C)") c = i; if ($i == "FailedCall(C)") d = i }; next }
        { lw = $a + 0; lx = $b + 0; ly = $c + 0; lz = $d + 0 }
        END { print w + lw, x + lx, y + ly, z + lz }' "${have[@]}"
}
# The statistics of several callers as one file (the header of the first,
# one line): each counter of the last lines summed, other fields (times)
# from the first caller's.
merge_stats() { # output statistics-file...
    local out=$1
    shift
    awk -F';' -v OFS=';' 'FNR == 1 { if (!head) head = $0; nf = NF; next }
        { last[FILENAME] = $0; if (!(FILENAME in seen)) { seen[FILENAME] = 1; order[n++] = FILENAME } }
        END { print head
            for (k = 0; k < n; k++) { m = split(last[order[k]], v, ";")
                for (i = 1; i <= m; i++) { if (k == 0) sum[i] = v[i]; else if (v[i] ~ /^-?[0-9]+(\.[0-9]+)?$/) sum[i] += v[i] } }
            line = sum[1]; for (i = 2; i <= m; i++) line = line ";" sum[i]; print line }' "$@" > "$out"
}
# Seconds a caller took to place its calls (the elapsed time at its last
# new call), the longest of the callers.
placing_s() { # statistics-file...
    awk -F';' 'FNR == 1 { for (i = 1; i <= NF; i++) { if ($i == "TotalCallCreated") t = i; if ($i == "ElapsedTime(C)") e = i }; last = 0; next }
        { if ($t + 0 > last) { last = $t + 0; split($e, hms, ":"); secs = hms[1] * 3600 + hms[2] * 60 + hms[3]; if (secs > most) most = secs } }
        END { print most + 0 }' "$@"
}
# CPU time of a process in ns, all its threads (the scheduler's account in
# /proc/<pid>/task/*/schedstat: finer than the clock ticks of its stat,
# which a span of a few seconds of an idle node would count in tens).
cpu_ns() { # pid
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n + 0 }'
}
# Samples the node every SAMPLE_S seconds until stopped, a line each: the
# time, sipp's calls (sipp_calls), then for each program its CPU time (ns),
# context switches and PSS (total, private, shared; kB).
sample_node() { # output statistics-file...
    local pid line out=$1
    shift
    while :; do
        line="$(date +%s.%N) $(sipp_calls "$@")"
        for pid in "${PIDS[@]}"; do
            line="$line $(cpu_ns "$pid") $(ctx_switches "$pid") $(pss_kb "$pid")"
        done
        echo "$line" >> "$out"
        sleep "$SAMPLE_S"
    done
}
# The figures of a batch's samples: the memory at the most calls up (the
# most memory while the calls up are within 1 % of their most), per call up
# above the memory before the batch (one sample taken before its first
# call); and the talk time's cost over the samples in which every call
# of the batch was up and none was placed or ended. sipp writes its
# statistics once a second, so a sample may see them up to a second late:
# the first and the last sample of that span are left out. The system calls
# come from perf's intervals (perf-file per program, started at perf-start).
sample_figures() { # samples calls perf-start perf-file-prefix
    local perf_sc=""
    if [ -n "$PERF" ]; then
        local i
        for i in $(seq 0 $(( NPROGS - 1 ))); do
            perf_sc="$perf_sc $3:$4.$i"
        done
    fi
    awk -v calls="$2" -v np="$NPROGS" -v names="${PROGS[*]}" -v hz=1000000000 -v perf="$perf_sc" '
        { t[NR] = $1; created[NR] = $2; up[NR] = $3; ended[NR] = $4 + $5
          for (p = 0; p < np; p++) { o = 6 + p * 5; cpu[NR, p] = $o; cs[NR, p] = $(o + 1); pss[NR, p] = $(o + 2)
              anon[NR, p] = $(o + 3); shm[NR, p] = $(o + 4); total[NR] += $(o + 2) }
          if (up[NR] > most) most = up[NR] }
        END {
            split(names, name, " ")
            # The memory at the most calls up: of the samples within 1 % of
            # the most, the one of the most memory (the heaps still grow
            # while the calls up stay).
            best = 0
            for (i = 1; i <= NR; i++)
                if (up[i] >= most * 0.99 && (best == 0 || total[i] > total[best])) best = i
            if (NR < 2 || best == 0 || up[best] == 0) { print "memory: too few samples (-I, or the batch too short)"; exit }
            before = 0; at = 0
            for (p = 0; p < np; p++) { before += pss[1, p]; at += pss[best, p] }
            printf "memory with %d calls up (PSS; %.0f s into the batch): %.1f MB over the node, %.1f MB before the batch (the node%s own size): %.1f kB per call up\n",
                up[best], t[best] - t[1], at / 1024, before / 1024, "\047s", (at - before) / up[best]
            for (p = 0; p < np; p++)
                printf "  %-13s PSS %8.1f MB (private %.1f, shared %.1f), before %7.1f MB: %6.1f kB per call up\n", name[p + 1],
                    pss[best, p] / 1024, anon[best, p] / 1024, shm[best, p] / 1024, pss[1, p] / 1024, (pss[best, p] - pss[1, p]) / up[best]
            # The steady state: calls placed and ended at the rate (calls
            # of a batch of more than rate x call length), the cost of a
            # whole call as a long run of such calls has it.
            sf = 0; sl = 0
            for (i = 1; i <= NR; i++)
                if (ended[i] > 0 && created[i] < calls) { if (sf == 0) sf = i; sl = i }
            if (sf > 0 && sl - sf >= 3) {
                a = sf + 1; b = sl - 1; placed = created[b] - created[a]; secs = t[b] - t[a]
                tcpu = 0; tcs = 0
                for (p = 0; p < np; p++) { tcpu += cpu[b, p] - cpu[a, p]; tcs += cs[b, p] - cs[a, p] }
                if (placed > 0)
                    printf "steady state (calls placed and ended at the rate, %d to %d up, %.1f s): CPU %.3f ms and %.1f context switches per call placed\n",
                        up[a], up[b], secs, tcpu / hz * 1000 / placed, tcs / placed
            }
            # The span with every call up and none placed or ended.
            first = 0; last = 0
            for (i = 1; i <= NR; i++) {
                if (created[i] < calls) continue
                if (first == 0) { first = i; e0 = ended[i] }
                if (ended[i] != e0) break
                last = i }
            if (first == 0 || last - first < 3) {
                print "talk time: no span with every call up and none placed or ended (calls longer than their placing show one)"; exit }
            a = first + 1; b = last - 1; secs = t[b] - t[a]; n = up[a]
            if (n <= 0 || secs <= 0) { print "talk time: no calls up in the span"; exit }
            # System calls of perf intervals that end inside the span.
            sc = ""
            if (perf != "") {
                k = split(perf, pf, " "); sc = 0
                for (j = 1; j <= k; j++) {
                    split(pf[j], part, ":"); start = part[1] + 0
                    while ((getline line < part[2]) > 0) {
                        if (line ~ /^#/ || line !~ /raw_syscalls:sys_enter/) continue
                        split(line, f, ";"); at_t = start + f[1]
                        if (at_t > t[a] && at_t <= t[b]) { sc += f[2]; spanned[j] += f[2] } }
                    close(part[2]) } }
            tcpu = 0; tcs = 0
            for (p = 0; p < np; p++) { tcpu += cpu[b, p] - cpu[a, p]; tcs += cs[b, p] - cs[a, p] }
            printf "talk time (%d calls up, none placed or ended, %.1f s): CPU %.2f us per call-second (%.3f of a core), %.3f context switches",
                n, secs, tcpu / hz * 1e6 / (n * secs), tcpu / hz / secs, tcs / (n * secs)
            if (sc != "") printf ", %.3f system calls (perf, whole intervals)", sc / (n * secs)
            printf " per call-second\n"
            for (p = 0; p < np; p++)
                printf "  %-13s CPU %7.2f us, %.3f cs per call-second\n", name[p + 1],
                    (cpu[b, p] - cpu[a, p]) / hz * 1e6 / (n * secs), (cs[b, p] - cs[a, p]) / (n * secs)
        }' "$1"
}

# One batch of calls: the caller places them at the rate; its figures.
ALL_OK=1
run_batch() { # number
    local b=$1 i
    local -a cpu0 rss0 cpu1 rss1 cs0 cs1 sc al perf_pids
    # The node's refusals of this batch are the operator-log lines after
    # its size now.
    local oplog="$NODE_DIR/log/operator.log" oplog_from=0
    [ ! -f "$oplog" ] || oplog_from=$(stat -c %s "$oplog")
    thread_ticks "$UAGATE_PID" > "$WORK/threads$b.0"
    [ -z "$GPROG" ] || callgrind_control -z "$CG_PID" > /dev/null 2>&1
    for i in $(seq 0 $(( NPROGS - 1 ))); do
        cpu0[$i]=$(cpu_ticks "${PIDS[$i]}")
        rss0[$i]=$(rss_kb "${PIDS[$i]}")
        cs0[$i]=$(ctx_switches "${PIDS[$i]}")
        sc[$i]=""
        al[$i]=""
        if [ -n "$PERF" ]; then
            # Counted in intervals of a sample: the talk time's span sums
            # the intervals inside it, the batch all of them.
            "$PERF" stat -I $(( SAMPLE_S * 1000 )) -x ';' -e "$EVENTS" -p "${PIDS[$i]}" -o "$WORK/perf$b.$i" &
            perf_pids[$i]=$!
        fi
    done
    local perf_start sampler
    perf_start=$(date +%s.%N)
    # The samples of the batch: the first before its first call.
    rm -f "$WORK/samples$b"
    # The statistics file of each caller: the batch's own with one caller.
    local -a stats=() callers=()
    if [ "$SIPPS" = 1 ]; then stats=("$WORK/uac$b.csv")
    else for i in $(seq 0 $(( SIPPS - 1 ))); do stats+=("$WORK/uac$b.$i.csv"); done; fi
    SAMPLE_S=$SAMPLE_S sample_node "$WORK/samples$b" "${stats[@]}" &
    sampler=$!
    SIPP_PIDS+=("$sampler")
    [ -z "$SIPP_CPUS" ] || taskset -p -c "$SIPP_CPUS" "$sampler" > /dev/null
    for _ in $(seq 1 100); do [ -s "$WORK/samples$b" ] && break; sleep 0.05; done
    local bound=$(( CALLS / RATE + HOLD_MS / 1000 + 60 ))
    local start end rc=0 part
    start=$(date +%s.%N)
    # Each caller places its share of the calls at its share of the rate:
    # RATE calls in SIPPS seconds (sipp's -rp), the calls left over by the
    # first.
    for i in $(seq 0 $(( SIPPS - 1 ))); do
        local share=$(( CALLS / SIPPS )) name="uac$b"
        [ "$i" != 0 ] || share=$(( share + CALLS % SIPPS ))
        [ "$SIPPS" = 1 ] || name="uac$b.$i"
        timeout "$bound" ${SIPP_PIN[@]+"${SIPP_PIN[@]}"} "$SIPP" -sf "${UAC_SCENS[$i]}" -t u1 -i 127.0.0.1 -p "${UAC_PORTS[$i]}" -mp "$(free_port)" -nostdin -nd -buff_size "$SIPP_BUFFER" \
            "${UAC_TARGET[@]}" -d "$HOLD_MS" -r "$RATE" -rp $(( SIPPS * 1000 )) -m "$share" -l $(( RATE * (HOLD_MS / 1000 + 10) / SIPPS + 1 )) \
            -timeout_error -recv_timeout 32000 -trace_stat -stf "$WORK/$name.csv" -fd 1 \
            ${SIPP_TRACE[@]+"${SIPP_TRACE[@]}"} -message_file "$WORK/$name.msg" \
            "127.0.0.1:$SIP_PORT" > "$WORK/$name.out" 2>&1 &
        callers+=($!)
        SIPP_PIDS+=($!)
    done
    # sipp's exit status: the highest of the callers'.
    set +e
    for i in "${callers[@]}"; do
        wait "$i"
        part=$?
        [ "$part" -le "$rc" ] || rc=$part
    done
    set -e
    [ "$SIPPS" = 1 ] || merge_stats "$WORK/uac$b.csv" "${stats[@]}"
    end=$(date +%s.%N)
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    local cg_ir="" cg_threads=""
    if [ -n "$GPROG" ]; then
        # The node lets go of the last calls (their BYEs) before the dump.
        sleep 2
        local dumps dump
        dumps=$(ls "$CG_OUT".* 2>/dev/null | wc -l)
        callgrind_control -d "batch$b" "$CG_PID" > /dev/null 2>&1
        for _ in $(seq 1 100); do
            [ "$(ls "$CG_OUT".* 2>/dev/null | wc -l)" -gt "$dumps" ] && break
            sleep 0.1
        done
        # A dump of one file a thread is complete once no file is added.
        local seen=-1 now
        for _ in $(seq 1 50); do
            now=$(ls "$CG_OUT".* 2>/dev/null | wc -l)
            [ "$now" = "$seen" ] && break
            seen=$now
            sleep 0.2
        done
        dump=$(ls -t "$CG_OUT".* | head -1)
        case "$dump" in
        *-[0-9][0-9])
            # One file a thread (--separate-threads=yes): the dump's files
            # share the name up to the thread number.
            local part="${dump%-[0-9][0-9]}" f
            cg_ir=0
            cg_threads=""
            for f in "$part"-[0-9][0-9]; do
                local ir
                ir=$(awk '/^(summary|totals):/ { print $2; exit }' "$f")
                cg_ir=$(( cg_ir + ${ir:-0} ))
                cg_threads="$cg_threads ${f##*-}=${ir:-0}"
            done ;;
        *) cg_ir=$(awk '/^(summary|totals):/ { print $2; exit }' "$dump") ;;
        esac
    fi
    thread_ticks "$UAGATE_PID" > "$WORK/threads$b.1"
    for i in $(seq 0 $(( NPROGS - 1 ))); do
        cpu1[$i]=$(cpu_ticks "${PIDS[$i]}")
        rss1[$i]=$(rss_kb "${PIDS[$i]}")
        cs1[$i]=$(ctx_switches "${PIDS[$i]}")
        if [ -n "${perf_pids[$i]:-}" ]; then
            kill -INT "${perf_pids[$i]}" 2>/dev/null || true
            wait "${perf_pids[$i]}" 2>/dev/null || true
            sc[$i]=$(awk -F';' '/raw_syscalls:sys_enter/ { n += $2 } END { print n + 0 }' "$WORK/perf$b.$i")
            [ "$COUNT_ALLOCS" = 0 ] || al[$i]=$(awk -F';' '/probe_libc:malloc/ { n += $2 } END { print n + 0 }' "$WORK/perf$b.$i")
        fi
    done

    local attempted completed failed placing total=0 cs_total=0 sc_total=0
    attempted=$(column "$WORK/uac$b.csv" "TotalCallCreated")
    completed=$(column "$WORK/uac$b.csv" "SuccessfulCall(C)")
    failed=$(column "$WORK/uac$b.csv" "FailedCall(C)")
    # The rate reached: the calls placed over the time it took to place them.
    placing=$(placing_s "${stats[@]}")
    [ "$REPEAT" = 1 ] || echo "batch $b of $REPEAT:"
    echo "calls: attempted $attempted, completed $completed, failed $failed (rate asked $RATE/s, calls of $HOLD_MS ms; sipp exit $rc$( [ "$SIPPS" = 1 ] || echo ", the highest of $SIPPS callers"))"
    awk -v n="$attempted" -v s="$placing" -v start="$start" -v end="$end" 'BEGIN {
        printf "rate reached: %.1f calls/s (placed in %.1f s; run %.1f s)\n", (s > 0 ? n / s : 0), s, end - start }'
    for i in $(seq 0 $(( NPROGS - 1 ))); do
        total=$(( total + cpu1[i] - cpu0[i] ))
        cs_total=$(( cs_total + cs1[i] - cs0[i] ))
        sc_total=$(( sc_total + ${sc[$i]:-0} ))
    done
    awk -v t="$total" -v hz="$TICK" -v n="$completed" -v cs="$cs_total" -v sc="$sc_total" -v perf="$PERF" 'BEGIN {
        printf "CPU per call: %.3f ms (%.2f s over %d completed calls, every process of the node); context switches per call %.1f",
            (n > 0 ? t / hz * 1000 / n : 0), t / hz, n, (n > 0 ? cs / n : 0)
        if (perf != "") printf "; system calls per call %.1f", (n > 0 ? sc / n : 0)
        printf "\n" }'
    for i in $(seq 0 $(( NPROGS - 1 ))); do
        awk -v name="${PROGS[$i]}" -v d=$(( cpu1[i] - cpu0[i] )) -v t="$total" -v hz="$TICK" -v n="$completed" \
            -v r0="${rss0[$i]}" -v r1="${rss1[$i]}" -v cs=$(( cs1[i] - cs0[i] )) -v sc="${sc[$i]}" -v al="${al[$i]}" 'BEGIN {
            printf "  %-13s CPU %7.2f s, %5.1f %%, %.3f ms/call; %.1f cs/call", name, d / hz, (t > 0 ? 100 * d / t : 0),
                (n > 0 ? d / hz * 1000 / n : 0), (n > 0 ? cs / n : 0)
            if (sc != "") printf ", %.1f syscalls/call", (n > 0 ? sc / n : 0)
            if (al != "") printf ", %.1f allocations/call", (n > 0 ? al / n : 0)
            printf "; RSS %d kB before, %d kB after\n", r0, r1 }'
    done
    [ -z "$cg_ir" ] || awk -v p="$GPROG" -v ir="$cg_ir" -v n="$completed" 'BEGIN {
        printf "%s instructions per completed call: %.0f (%.0f over %d calls; callgrind)\n", p, (n > 0 ? ir / n : 0), ir, n }'
    [ -z "$cg_threads" ] || awk -v p="$GPROG" -v list="$cg_threads" -v n="$completed" 'BEGIN {
        k = split(list, t, " "); printf "  %s threads (callgrind thread number: instructions per call):", p
        for (i = 1; i <= k; i++) { split(t[i], kv, "="); if (kv[2] + 0 > 0) printf " %s %.0f", kv[1] + 0, (n > 0 ? kv[2] / n : 0) }
        printf "\n" }'
    busiest_threads "$WORK/threads$b.0" "$WORK/threads$b.1" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
    sample_figures "$WORK/samples$b" "$CALLS" "$perf_start" "$WORK/perf$b"
    why_failed "$WORK/uac$b.csv" "$oplog" "$oplog_from"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    if [ "$failed" != 0 ] || [ "$completed" != "$CALLS" ]; then ALL_OK=0; fi
}

for b in $(seq 1 "$REPEAT"); do run_batch "$b"; done
# The heap of the program under heaptrack, written when it ends: its largest
# consumers at its peak, per call up at the most calls up of the last batch
# (heaptrack's sizes count 1,000 bytes a kB).
if [ -n "$HPROG" ]; then
    kill -TERM "$NODE_PID" 2>/dev/null || true
    wait "$NODE_PID" 2>/dev/null || true
    NODE_PID=""
    HT_FILE=""
    for _ in $(seq 1 100); do
        HT_FILE=$(ls "$WORK/heaptrack.$HPROG".* 2>/dev/null | head -1 || true)
        [ -n "$HT_FILE" ] && ! pgrep -f -- "$WORK/heaptrack.$HPROG" > /dev/null && break
        sleep 0.2
    done
    most_up=$(awk '$3 > m { m = $3 } END { print m + 0 }' "$WORK/samples$REPEAT")
    if [ -z "$HT_FILE" ] || [ "$most_up" = 0 ]; then
        echo "heaptrack: no data of $HPROG (or no calls up)"
    else
        echo "$HPROG heap at its peak, the largest consumers (heaptrack; per call up of $most_up):"
        heaptrack_print -f "$HT_FILE" --print-peaks 1 --print-allocators 0 --print-leaks 0 --print-temporary 0 \
            --peak-limit 8 --sub-peak-limit 0 2>/dev/null |
            awk -v up="$most_up" '
                function bytes(t) { n = t + 0; u = substr(t, length(t)); return n * (u == "K" ? 1e3 : u == "M" ? 1e6 : u == "G" ? 1e9 : 1) }
                / peak memory consumed over / { size = bytes($1); allocs = $6; want = 1; next }
                want && /^[^ ]/ { if ($0 ~ /^(std::|operator new|spiPool|cUceBlockPool<>::take|allocate)/ && pending++ < 4) next
                    printf "  %9.0f bytes per call up (%d allocations): %s\n", size / up, allocs, $0
                    want = 0; pending = 0 }'
    fi
fi
[ "$ALL_OK" = 1 ]
