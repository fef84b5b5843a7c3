#!/usr/bin/env bash
# Registration load on a node of its own: N subscribers made through
# provisioning (translation data, the endpoint model's create commands,
# digest passwords), then sipp registers distinct AORs at a rate, in three
# modes, each bounded in time:
#   plain    new registrations without authentication (a node with digest off)
#   digest   new registrations with digest (401, then the credentials; a node
#            with digest on)
#   refresh  the digest node's bindings registered again (same Call-ID and
#            contact: the dispatcher's fast path)
# For each mode: attempts, failures by status, registrations/s, CPU µs per
# registration summed over vyttransport, uagate, provdispd, provregd,
# provdbsyncd, provisiond and vytnode (/proc/<pid>/stat) with each one's
# share and its busiest thread's (the share of a core it ran while sipp
# placed the registrations, and the share it waited runnable for a CPU:
# near 1 together, that thread wanted a whole core), who refused (the 503s
# of uagate's own overload, which carry a Warning naming it, apart from the
# registrar's overload and full queues on the way to it; the overload
# reports of the operator log), the datagrams dropped by the node's and
# sipp's full UDP receive buffers, memory before and after (private: heap and stacks; shared: the
# node's pools as far as touched), bindings in the translation data and rows
# in the node database at the end (their difference: what the update queue
# still holds).
#   scripts/load-register.sh [-n subscribers] [-r rate] [-m registrations]
#                            [-M plain|digest|refresh|all] [-b build-dir] [-k] [-P]
#                            [-W seconds] [-Q] [-G program] [-K program:seconds]
#   -n  subscribers seeded (default 20000; or enough for -m)
#   -r  REGISTERs/s asked (default 1000)
#   -m  registrations per mode (default: -n)   -M  modes (default all; several
#                                                  joined by commas, e.g. digest,refresh)
#   -d  seconds of registering per mode (sets -m to rate x seconds, and -n
#       to at least that: every registration of a mode a distinct AOR)
#   -b  build tree (default build)             -k  keep the work directory
#   -P  profile each program with `perf record` while a mode runs; its
#       hottest symbols are printed (the profiles stay in the kept work
#       directory: perf.<mode>.<program>.data); LOAD_PERF_ARGS replaces
#       perf record's sampling options (default "-F 997"; e.g.
#       "-F 199 --call-graph dwarf" for the callers)
#   -W  after each mode, wait this long and read the memory again (40: past
#       the 32 s a REGISTER's server transaction keeps its answer)
#   -Q  about ten times a second while a mode runs, the messages waiting in
#       the queues of uagate11, the dispatcher, the registrar and the
#       contact-database process (WORK/<mode>.queues, a line a sample: the
#       seconds, then per queue its messages and the thousandths of its
#       capacity their bytes take); printed: each queue's deepest, and the
#       samples in which the registrar's queue was above 80 % of its 2 MiB,
#       where the dispatcher refuses what it would forward (503)
#   LOAD_THREADS=1 prints, beside each program's context switches a
#       registration, every thread of uagate that ran: its share of a core
#       and its switches a registration
#   LOAD_SIPP_CPUS (e.g. 6-8) runs the registering sipp on those cores
#       (taskset -c) while the script and the node keep the cores it was
#       started on: `LOAD_SIPP_CPUS=6-8 taskset -c 9-11 scripts/load-register.sh`
#       measures the node on three cores of its own
#   -K  PROGRAM:SECONDS  kill -9 that program (uagate, provdispd, provregd,
#       provdbsyncd or vyttransport) that many seconds into each mode (the
#       node's daemon starts it again); sipp then logs its messages
#       (WORK/<mode>.msgs) and after the mode the script prints how many
#       registrations were answered 200 before and after the kill, and how
#       many of those have no binding in the registration file or no row in
#       the node database (of them, answered more than 100 ms before the
#       kill); the killed program's CPU is not counted (its process is gone)
#   -G  run one program (uagate, provdispd, provregd, provdbsyncd or
#       vyttransport) under callgrind: its counters are zeroed as each
#       mode starts and dumped as it ends; printed: its instructions per registration
#       (WORK/callgrind.<program>.<pid>.out.N, for callgrind_annotate, stay
#       in the kept work directory). It runs some 50 times slower: ask a
#       low rate (-r 200; uagate in digest and refresh -r 50);
#       LOAD_CALLGRIND_ARGS adds callgrind options (e.g.
#       --separate-threads=yes: a file per thread, the instructions summed
#       over them)
# Subscriber numbers have six digits (3 and five more) up to 99,999
# subscribers, one more digit for each tenfold beyond; the node's
# provisioning tables grow with the subscribers (a 60 s run at 10,000/s:
# -r 10000 -d 60 seeds 600,000).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LOAD_NAME=load-register
# shellcheck source=scripts/load-common.sh
source "$ROOT/scripts/load-common.sh"
SUBSCRIBERS=""
SIPP_TASKSET=()
if [ -n "${LOAD_SIPP_CPUS:-}" ]; then
    command -v taskset > /dev/null || { echo "load-register: LOAD_SIPP_CPUS needs taskset" >&2; exit 1; }
    SIPP_TASKSET=(taskset -c "$LOAD_SIPP_CPUS")
fi
RATE=1000
DURATION=""
COUNT=""
MODES=all
BUILD_DIR=build
KEEP=0
PROFILE=0
SETTLE=0
QUEUES=0
GRIND=""
KILL_PROGRAM=""
KILL_AFTER=""
while getopts "n:r:m:M:b:kPW:d:QG:K:h" opt; do
    case "$opt" in
        d) DURATION="$OPTARG" ;;
        n) SUBSCRIBERS="$OPTARG" ;;
        r) RATE="$OPTARG" ;;
        m) COUNT="$OPTARG" ;;
        M) MODES="$OPTARG" ;;
        b) BUILD_DIR="$OPTARG" ;;
        k) KEEP=1 ;;
        P) PROFILE=1 ;;
        W) SETTLE="$OPTARG" ;;
        Q) QUEUES=1 ;;
        G) GRIND="$OPTARG" ;;
        K) KILL_PROGRAM="${OPTARG%%:*}"; KILL_AFTER="${OPTARG#*:}" ;;
        *) sed -n '2,64p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
need_positive RATE
if [ -n "$DURATION" ]; then
    need_positive DURATION
    [ -z "$COUNT" ] || { echo "load-register: -d and -m exclude each other" >&2; exit 2; }
    COUNT=$(( RATE * DURATION ))
fi
[ -n "$SUBSCRIBERS" ] || SUBSCRIBERS="${COUNT:-20000}"
COUNT="${COUNT:-$SUBSCRIBERS}"
need_positive SUBSCRIBERS COUNT
case "$SETTLE" in ''|*[!0-9]*) echo "load-register: -W takes whole seconds" >&2; exit 2 ;; esac
[ "$COUNT" -le "$SUBSCRIBERS" ] || { echo "load-register: -m must not exceed -n (distinct AORs)" >&2; exit 2; }
[ "$SUBSCRIBERS" -le 9999999 ] || { echo "load-register: at most 9999999 subscribers" >&2; exit 2; }
# The first subscriber's number: 3 and as many digits as the count has
# beyond four (five at least), so that every number has the same length.
NUMBER_BASE=300000
while [ $(( NUMBER_BASE / 3 )) -le "$SUBSCRIBERS" ]; do NUMBER_BASE=$(( NUMBER_BASE * 10 )); done
# The provisioning tables sized for 100,000 subscribers, grown in step
# beyond (a table's size is a 32-bit count of bytes); the database update
# queue holds a record (4,096 bytes as its occupancy counts them) for each
# registration the node database has not taken yet: room for every
# subscriber's, so that the queue's occupancy never refuses a run.
table_size() { # bytes for 100,000 subscribers
    local size=$(( $1 * ( (SUBSCRIBERS + 99999) / 100000 ) ))
    [ "$size" -le 2147483647 ] || size=2147483647
    echo "$size"
}
# uagate keeps the nonce it issued to each subscriber for the nonce's
# lifetime (300 s here); a full table makes room by dropping its oldest
# entry, and a challenge dropped before its answer came back fails that
# registration with a stale 401. Room for every subscriber of the run (at
# least the setting's default).
auth_table_size() {
    local size=$(( SUBSCRIBERS + 1000 ))
    [ "$size" -ge 20000 ] || size=20000
    echo "$size"
}
[ "$MODES" = all ] && MODES="plain,digest,refresh"
MODES="${MODES//,/ }"
for mode in $MODES; do
    case "$mode" in plain|digest|refresh) ;; *)
        echo "load-register: -M plain|digest|refresh|all, or several joined by commas" >&2; exit 2 ;;
    esac
done
need_programs vytnode vyttransport uagate callcored xlaseed provseed subsipseed provshmcreate provisiond provdispd \
    provregd provdbsyncd
command -v sqlite3 > /dev/null || { echo "load-register: sqlite3 is not installed" >&2; exit 1; }
VALGRIND=""
if [ -n "$GRIND" ]; then
    case "$GRIND" in uagate|provdispd|provregd|provdbsyncd|vyttransport) ;; *)
        echo "load-register: -G uagate|provdispd|provregd|provdbsyncd|vyttransport" >&2; exit 2 ;;
    esac
    VALGRIND="$(command -v valgrind || true)"
    [ -n "$VALGRIND" ] && command -v callgrind_control > /dev/null ||
        { echo "load-register: -G needs valgrind and callgrind_control" >&2; exit 1; }
fi
if [ -n "$KILL_PROGRAM" ]; then
    case "$KILL_PROGRAM" in uagate|provdispd|provregd|provdbsyncd|vyttransport) ;; *)
        echo "load-register: -K uagate|provdispd|provregd|provdbsyncd|vyttransport:SECONDS" >&2; exit 2 ;;
    esac
    case "$KILL_AFTER" in ''|*[!0-9]*) echo "load-register: -K takes whole seconds after the program" >&2; exit 2 ;; esac
fi
PERF=""
if [ "$PROFILE" = 1 ]; then
    PERF="$(command -v perf || true)"
    [ -n "$PERF" ] || { echo "load-register: -P needs perf" >&2; exit 1; }
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/load-register.XXXXXX")"
NODE_PID=""
SIPP_PIDS=()
NODE_PARENT=""
KEY_BASE=""
trap load_cleanup EXIT
trap 'exit 130' INT TERM
SCEN="$ROOT/sip/appl/test-support/sipp"
SIP_PORT="$(free_port)"
UAC_PORT="$(free_port_besides "$SIP_PORT")"
NODE_DIR="$WORK/node"
SEED_DIR="$WORK/seeded"
export VYT_NODE_DIR="$NODE_DIR" QUV_HOME="$NODE_DIR"
unset VYT_RUN_DIR VYT_LOG_DIR VYT_CFG_FILE VYT_NODE_FILE VYT_LOGICAL_NAME VYT_NODE_ID XLA_DB_FILE DAL_DB_FILE || true

# A seeding tool's progress lines as they come (on a terminal, one line
# written over).
show_progress() {
    local line
    while read -r line; do
        if [ -t 1 ]; then printf '\r  %s' "$line"; else printf '  %s\n' "$line"; fi
    done
    [ ! -t 1 ] || printf '\n'
}

# Subscriber i (1..N): number NUMBER_BASE + i, endpoint id i, a password, a contact
# host of its own (127.a.b.c) so that no two AORs share a device. The
# translation data's endpoint rows hold what provseed's endpoint model writes
# into the node database (sample profile 1, UDP transport, SDES, session
# limits), as the registrar writes them again from that database: a first
# registration then changes no endpoint row.
seed_subscribers() {
    local seed="$WORK/subscribers.seed" pw="$WORK/passwords" args="$WORK/provseed.args"
    awk -v n="$SUBSCRIBERS" -v base="$NUMBER_BASE" -v seed="$seed" -v pw="$pw" -v args="$args" -v users="$WORK/users.csv" 'BEGIN {
        srand(42)
        print "SEQUENTIAL" > users
        for (i = 1; i <= n; i++) {
            num = base + i
            printf "endpoint %d 8 auth=1 public=%d sub=%d profile=1 attrs=1 sdes=1 limits=1\nalias %d %d\nsubscriber %d %d\n", i, num, num, num, i, num, num > seed
            p = ""
            for (k = 0; k < 12; k++) p = p substr("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789", int(rand() * 57) + 1, 1)
            printf "%d %s\n", num, p > pw
            printf "%d:%d:dynamic\n", num, i > args
            printf "%d;[authentication username=%d password=%s];127.%d.%d.%d;1\n", num, num, p,
                int(i / 65536) % 256 + 1, int(i / 256) % 256, i % 256 > users
        }
    }'
    mkdir -p "$SEED_DIR/data"
    XLA_DB_FILE="$SEED_DIR/data/translation.db" "$BIN/xlaseed" "$seed" > /dev/null
    XLA_DB_FILE="$SEED_DIR/data/translation.db" "$BIN/xlaseed" -loaded > /dev/null
    # The endpoints through the endpoint model's create command: one provseed
    # run reading them from standard input (a command line of that many
    # would be too long), in batches of one transaction each, its progress
    # shown as it goes.
    { "$BIN/provseed" "$BUILD_DIR/share/xdm" "$SEED_DIR/data/node.db" - < "$args" 2> "$WORK/provseed.out" &&
        echo 0 > "$WORK/provseed.rc" || true; } | show_progress
    [ -s "$WORK/provseed.rc" ] || { echo "load-register: provseed failed:" >&2; tail -3 "$WORK/provseed.out" >&2; exit 1; }
    # The digest credentials, in batches of one transaction each too.
    { DAL_DB_FILE="$SEED_DIR/data/node.db" "$BIN/subsipseed" 127.0.0.1 "$pw" 2> "$WORK/subsipseed.out" &&
        echo 0 > "$WORK/subsipseed.rc" || true; } | show_progress
    [ -s "$WORK/subsipseed.rc" ] ||
        { echo "load-register: subsipseed failed:" >&2; tail -3 "$WORK/subsipseed.out" >&2; exit 1; }
}

# -G: the command that runs the named program under callgrind (counting
# from the start; each mode zeroes and dumps the counters), else nothing.
grind_prefix() { # program
    [ "$GRIND" = "$1" ] || return 0
    printf '%s ' "$VALGRIND --tool=callgrind ${LOAD_CALLGRIND_ARGS:-} --callgrind-out-file=$WORK/callgrind.$1.%p.out"
}
# The process of a program of the node; under callgrind by its command line
# (the process is valgrind's, named by its output file).
node_program_pid() { # program
    if [ "$GRIND" = "$1" ]; then
        pgrep -P "$NODE_PARENT" -f -- "--callgrind-out-file=$WORK/callgrind.$1." | head -1 || true
    else
        program_pid "$1"
    fi
}

# The node: transport, uagate, call engine and the four provisioning programs.
start_node() { # auth: VytTrue|VytFalse
    # Every node starts from the seeded data, without earlier bindings.
    rm -rf "$NODE_DIR"
    mkdir -p "$NODE_DIR/etc" "$NODE_DIR/callp/lib/services"
    cp -a "$SEED_DIR/data" "$NODE_DIR/data"
    {
        # The transport's line with callgrind's command before it under -G vyttransport.
        node_conf_core | sed "s|^\(program [^ ]*\) $BIN/vyttransport\( .*\)\{0,1\}\$|\1 $(grind_prefix vyttransport)$BIN/vyttransport\2|"
        cat <<EOF
program Xdm1 $BIN/provisiond -executable provisiond -id Xdm1 -group Xdm -breadth 1 -cache attach
program XdmDbRegistrar1 $(grind_prefix provdbsyncd)$BIN/provdbsyncd -executable provdbsyncd -id XdmDbRegistrar1
program XdmDispatcher1 $(grind_prefix provdispd)$BIN/provdispd -executable provdispd -id XdmDispatcher1
program XdmRegistrar1 $(grind_prefix provregd)$BIN/provregd -executable provregd -id XdmRegistrar1
alias XdmSipAlias roundrobin XdmDispatcher1
alias XdmDispGroup roundrobin XdmDispatcher1
alias XdmRegGroup roundrobin XdmRegistrar1
alias XdmRegistrar backup XdmRegistrar1 XdmRegistrar2@2
EOF
        # uagate's line with callgrind's command before it under -G uagate.
        node_conf_uagate | sed "s|^\(program [^ ]*\) $BIN/uagate |\1 $(grind_prefix uagate)$BIN/uagate |"
    } > "$NODE_DIR/etc/node.conf"
    set_key_base
    source "$ROOT/scripts/node-sizing.sh"
    {
        node_config_head
        cat <<EOF
Quv/Sip/AuthEnabled = $1
Quv/Sip/AuthServerQopOptions = 31
Quv/Sip/AuthClientQopPreference = 3
Quv/Sip/AuthNonceLifetime = 300
Quv/Sip/AuthMaxAttempts = 5
Quv/Sip/sipAuthInfoTableSize = $(auth_table_size)
Quv/Sip/Min_Register_Time = 60000
Quv/Xdm/CatalogDirectory = $BUILD_DIR/share/xdm
Quv/Xdm/ProcessAuditFlag = VytTrue
Quv/Xdm/maxDbUpdateQueueTblSize = $(table_size 409600000)
Quv/Xdm/maxContactTblSize = $(table_size 60000000)
Quv/Xdm/maxAssocEpTblSize = $(table_size 2000000)
Quv/Xdm/maxEpEncryptTblSize = $(table_size 8000000)
Quv/Xdm/maxAccessTokenTblSize = $(table_size 2500000)
EOF
        node_sizing "$RATE" 1000
    } > "$NODE_DIR/etc/config"
    start_vytnode
    # Ready when the first subscriber's registration is answered 200.
    local first ready=0 scenario=register_load.xml
    [ "$1" = VytFalse ] || scenario=register_load_auth.xml
    first="$(sed -n 2p "$WORK/users.csv")"
    printf 'SEQUENTIAL\n%s\n' "$first" > "$WORK/probe.csv"
    for _ in $(seq 1 60); do
        if timeout 20 "$SIPP" -sf "$SCEN/$scenario" -inf "$WORK/probe.csv" -t u1 -i 127.0.0.1 -p "$UAC_PORT" \
            -cid_str 'probe-%u@load' -nostdin -m 1 -timeout 5s -timeout_error "127.0.0.1:$SIP_PORT" > "$WORK/probe.out" 2>&1; then
            ready=1
            break
        fi
        # A program that ended while the node starts (vytnode restarts it)
        # does not come up by waiting: stop at the first one.
        local ended
        ended="$(grep -m1 -E ': [A-Za-z0-9_]+ \(pid [0-9]+\) ended: ' "$NODE_DIR/log/vytnode.log" 2>/dev/null || true)"
        if [ -n "$ended" ]; then
            echo "load-register: a program of the node ended at its start: ${ended#*vytnode: }" >&2
            local name="${ended#*vytnode: }"
            name="${name%% *}"
            tail -5 "$NODE_DIR/log/$name.out" 2>/dev/null | sed 's/^/  /' >&2 || true
            echo "  (the node is kept in $WORK)" >&2
            KEEP=1
            exit 1
        fi
        sleep 1
    done
    [ "$ready" = 1 ] || { echo "load-register: the node did not answer a REGISTER (see $WORK)" >&2; KEEP=1; exit 1; }
}

stop_node() {
    kill -TERM "$NODE_PID" 2>/dev/null || true
    wait "$NODE_PID" 2>/dev/null || true
    NODE_PID=""
    remove_key_range
}

PROGS=(vyttransport uagate provdispd provregd provdbsyncd provisiond vytnode)
# The queues -Q follows, and the block of counters beside each (the node's
# run/q.<name>.st: capacity at byte 12, then messages and bytes put in and
# taken out, 64 bits each, from byte 16).
QUEUE_NAMES=(uagate11 XdmDispatcher1 XdmRegistrar1 XdmDbRegistrar1)
# One line a sample until the file named by $2 is gone: seconds since the
# start, then per queue its waiting messages and the tenths of a per cent of
# its capacity their bytes take.
sample_queues() { # out stop-file
    local out=$1 stop=$2 start q f cap counts
    start=$(date +%s%N)
    while [ -e "$stop" ]; do
        f="$(( ($(date +%s%N) - start) / 1000000 ))"
        for q in "${QUEUE_NAMES[@]}"; do
            cap="$(od -An -v -t d4 -j 12 -N 4 "$NODE_DIR/run/q.$q.st" 2>/dev/null | tr -d ' \n')"
            counts="$(od -An -v -t u8 -j 16 -N 32 "$NODE_DIR/run/q.$q.st" 2>/dev/null | tr -s ' \n' ' ')"
            # A queue not made yet (or its block cut short) counts as empty.
            [ "$(echo "$cap $counts" | wc -w)" = 5 ] || { cap=0; counts="0 0 0 0"; }
            f="$f $cap $counts"
        done
        echo "$f" | awk '{ printf "%.1f", $1 / 1000; i = 2
            while (i <= NF) { cap = $i; printf " %d %d", $(i+1) - $(i+3), (cap > 0 ? ($(i+2) - $(i+4)) * 1000 / cap : 0); i += 5 }
            printf "\n" }' >> "$out"
        sleep 0.1
    done
}
TICK=$(getconf CLK_TCK)
# Each thread of a process: "tid name run-ns wait-ns switches" (/proc/<pid>/task/<tid>/schedstat:
# the time it ran and the time it waited runnable for a CPU; status: its
# context switches, voluntary and not); the name is the thread's own and its
# place in the order the process made its threads (#1 the main thread).
thread_times() { # pid
    local t name run wait rest switches k=0
    for t in $(ls /proc/"$1"/task 2>/dev/null | sort -n); do
        k=$(( k + 1 ))
        read -r run wait rest < "/proc/$1/task/$t/schedstat" 2>/dev/null || continue
        name="$(tr ' ' '_' < "/proc/$1/task/$t/comm" 2>/dev/null || echo '?')"
        switches=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }' \
            "/proc/$1/task/$t/status" 2>/dev/null || echo 0)
        echo "$t $name#$k $run $wait $switches"
    done
}
# The drops counted on the UDP sockets bound to a port (/proc/net/udp, its
# last column: datagrams the socket's full receive buffer refused).
udp_drops() { # port
    awk -v port="$(printf '%04X' "$1")" 'NR > 1 { split($2, local_, ":"); if (local_[2] == port) drops += $NF }
        END { print drops + 0 }' /proc/net/udp /proc/net/udp6 2>/dev/null
}
ALL_OK=1
# After a mode with -K: the registrations answered 200 (the first 200 to
# each address of record in sipp's message log, with its time) against the
# bindings of the registration file and the rows of the node database.
kill_check() { # mode killed-at start
    local mode=$1 killed=$2 start=$3 at before_bound
    if [ -z "$killed" ]; then
        echo "   kill -9 of $KILL_PROGRAM: not done (the mode ended first)"
        return
    fi
    at=$(date -d "@$killed" '+%F %T.%6N')
    before_bound=$(date -d "@$(awk -v k="$killed" 'BEGIN { printf "%.6f", k - 0.1 }')" '+%F %T.%6N')
    awk '/^-+ [0-9]/ { ts = $2 " " $3; recv = 0; ok = 0; next }
        /^[A-Z]+ message received/ { recv = 1; next }
        recv && /^SIP\/2\.0 200 / { ok = 1; next }
        ok && /^To:/ { if (match($0, /sip:[^@>]+@/)) { u = substr($0, RSTART + 4, RLENGTH - 5); if (!(u in seen)) { seen[u] = 1; print u, ts } } ok = 0 }' \
        "$WORK/$mode.msgs" | LC_ALL=C sort -k1,1 > "$WORK/$mode.answered"
    sqlite3 "$NODE_DIR/data/registrations.db" "select distinct aor from xla_contact" | LC_ALL=C sort -u > "$WORK/$mode.bound"
    sqlite3 "$NODE_DIR/data/node.db" "select CONTACT_URI from EPT_CONTACT_DEVICE_T" |
        sed -n 's/^sips\{0,1\}:\([^@]*\)@.*/\1/p' | LC_ALL=C sort -u > "$WORK/$mode.rows"
    local answered early unbound unrowed unrowed_early
    answered=$(wc -l < "$WORK/$mode.answered")
    early=$(awk -v at="$at" '$2 " " $3 < at' "$WORK/$mode.answered" | wc -l)
    unbound=$(LC_ALL=C join -v1 "$WORK/$mode.answered" "$WORK/$mode.bound" | wc -l)
    LC_ALL=C join -v1 "$WORK/$mode.answered" "$WORK/$mode.rows" > "$WORK/$mode.unrowed"
    unrowed=$(wc -l < "$WORK/$mode.unrowed")
    unrowed_early=$(awk -v b="$before_bound" '$2 " " $3 < b' "$WORK/$mode.unrowed" | wc -l)
    awk -v k="$killed" -v s="$start" -v p="$KILL_PROGRAM" -v n="$answered" -v e="$early" 'BEGIN {
        printf "   kill -9 of %s %.1f s into the mode: %d answered 200 (%d before the kill, %d after)\n", p, k - s, n, e, n - e }'
    echo "   answered 200 without a binding in the registration file: $unbound; without a row in the node database: $unrowed" \
        "($unrowed_early answered more than 100 ms before the kill)"
}

# One mode: sipp registers COUNT subscribers at RATE; its figures.
run_mode() { # mode scenario users-file [first CSeq]
    local mode=$1 scenario=$2 users=$3 cseq=${4:-1} i
    local -a pids cpu0 cpu1 rss0 rss1 rss2 perf_pids
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
        if [ "${PROGS[$i]}" = vytnode ]; then pids[$i]=$NODE_PARENT; else pids[$i]="$(node_program_pid "${PROGS[$i]}")"; fi
        [ -n "${pids[$i]}" ] || { echo "load-register: ${PROGS[$i]} is not running" >&2; KEEP=1; exit 1; }
        cpu0[$i]=$(cpu_ticks "${pids[$i]}")
        rss0[$i]=$(rss_parts_kb "${pids[$i]}")
    done
    if [ -n "$PERF" ]; then
        for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
            "$PERF" record -q ${LOAD_PERF_ARGS:--F 997} -p "${pids[$i]}" -o "$WORK/perf.$mode.${PROGS[$i]}.data" > /dev/null 2>&1 &
            perf_pids[$i]=$!
        done
        # Stopped by the clean-up too, should the script end early.
        SIPP_PIDS=(${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"} "${perf_pids[@]}")
    fi
    local grind_pid=""
    if [ -n "$GRIND" ]; then
        grind_pid="$(node_program_pid "$GRIND")"
        callgrind_control -z "$grind_pid" > /dev/null
    fi
    # Per thread: its run and runnable-wait times; the UDP drops of the
    # node's SIP socket and of sipp's; where the operator log stands.
    local -a threads0
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do threads0[$i]="$(thread_times "${pids[$i]}")"; done
    local drops_node0 drops_sipp0 oplog0
    drops_node0=$(udp_drops "$SIP_PORT")
    drops_sipp0=$(udp_drops "$UAC_PORT")
    oplog0=$(wc -l < "$NODE_DIR/log/operator.log" 2>/dev/null || echo 0)
    local bound=$(( COUNT / RATE + 60 )) start end rc sampler=""
    if [ "$QUEUES" = 1 ]; then
        : > "$WORK/$mode.queues"
        touch "$WORK/$mode.sampling"
        sample_queues "$WORK/$mode.queues" "$WORK/$mode.sampling" &
        sampler=$!
        SIPP_PIDS=(${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"} "$sampler")
    fi
    local killer="" killed_at="" kill_index="" trace_msg=()
    if [ -n "$KILL_PROGRAM" ]; then
        for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do [ "${PROGS[$i]}" != "$KILL_PROGRAM" ] || kill_index=$i; done
        rm -f "$WORK/$mode.killed"
        { sleep "$KILL_AFTER"; date +%s.%N > "$WORK/$mode.killed"; kill -9 "${pids[$kill_index]}" 2>/dev/null; } &
        killer=$!
        SIPP_PIDS=(${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"} "$killer")
        trace_msg=(-trace_msg -message_file "$WORK/$mode.msgs")
    fi
    start=$(date +%s.%N)
    set +e
    timeout "$bound" ${SIPP_TASKSET[@]+"${SIPP_TASKSET[@]}"} "$SIPP" -sf "$SCEN/$scenario" -inf "$users" -t u1 -i 127.0.0.1 -p "$UAC_PORT" -nostdin -nd \
        -cid_str 'reg-%u@load' -base_cseq "$cseq" \
        -r "$RATE" -m "$COUNT" -l $(( RATE * 10 )) -timeout_error -recv_timeout 10000 -trace_stat \
        -stf "$WORK/$mode.csv" -fd 1 -trace_err -error_file "$WORK/$mode.err" ${trace_msg[@]+"${trace_msg[@]}"} \
        "127.0.0.1:$SIP_PORT" > "$WORK/$mode.out" 2>&1
    rc=$?
    set -e
    end=$(date +%s.%N)
    if [ -n "$sampler" ]; then
        rm -f "$WORK/$mode.sampling"
        wait "$sampler" 2>/dev/null || true
        # Ended: not one for the clean-up to stop (its id may be another's by then).
        local kept=() p
        for p in ${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"}; do [ "$p" = "$sampler" ] || kept+=("$p"); done
        SIPP_PIDS=(${kept[@]+"${kept[@]}"})
    fi
    # The queue drains after the last answer: up to 30 s for the rows. How
    # long after sipp's end the node database held a row for every binding
    # (an upper bound of the time from the last 200 to its row on disk).
    local bindings rows caught_up=""
    for _ in $(seq 1 300); do
        bindings=$(sqlite3 "$NODE_DIR/data/registrations.db" "select count(*) from xla_contact" 2>/dev/null || echo 0)
        rows=$(sqlite3 "$NODE_DIR/data/node.db" "select count(*) from EPT_CONTACT_DEVICE_T" 2>/dev/null || echo 0)
        if [ "$rows" -ge "$bindings" ]; then
            caught_up=$(awk -v a="$end" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
            break
        fi
        sleep 0.1
    done
    if [ -n "$killer" ]; then
        # A mode shorter than the wait ends the killer unfired.
        kill "$killer" 2>/dev/null || true
        wait "$killer" 2>/dev/null || true
        local kept=() p
        for p in ${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"}; do [ "$p" = "$killer" ] || kept+=("$p"); done
        SIPP_PIDS=(${kept[@]+"${kept[@]}"})
        [ ! -f "$WORK/$mode.killed" ] || killed_at=$(cat "$WORK/$mode.killed")
    fi
    local -a threads1
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
        if [ "$i" = "$kill_index" ] && [ ! -d "/proc/${pids[$i]}" ]; then
            # Killed: its CPU is not counted (the program started again is
            # another process); its memory is the new process's.
            cpu1[$i]=${cpu0[$i]}
            pids[$i]="$(node_program_pid "${PROGS[$i]}")"
            rss1[$i]=$( [ -n "${pids[$i]}" ] && rss_parts_kb "${pids[$i]}" || echo "0 0")
            threads1[$i]="${threads0[$i]}"
            continue
        fi
        cpu1[$i]=$(cpu_ticks "${pids[$i]}")
        rss1[$i]=$(rss_parts_kb "${pids[$i]}")
        threads1[$i]="$(thread_times "${pids[$i]}")"
    done
    local drops_node drops_sipp
    drops_node=$(( $(udp_drops "$SIP_PORT") - drops_node0 ))
    drops_sipp=$(( $(udp_drops "$UAC_PORT") - drops_sipp0 ))
    # -W: the memory again once the transactions of the run have ended
    # (a REGISTER's server transaction keeps its answer 32 s).
    if [ "$SETTLE" -gt 0 ]; then
        sleep "$SETTLE"
        for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do rss2[$i]=$(rss_parts_kb "${pids[$i]}"); done
    fi
    local grind_ir=""
    if [ -n "$grind_pid" ]; then
        callgrind_control -d "$mode" "$grind_pid" > /dev/null
        # The dump just written: the newest of the process's files, and
        # with a file per thread every file of its number (name.N-TT).
        local newest
        newest="$(ls -t "$WORK/callgrind.$GRIND.$grind_pid.out".* 2>/dev/null | head -1)"
        if [[ "$newest" =~ ^(.*\.out\.[0-9]+)-[0-9]+$ ]]; then newest="${BASH_REMATCH[1]}"; fi
        if [ -n "$newest" ]; then
            local files=() f
            for f in "$newest" "$newest"-*; do
                if [ -f "$f" ]; then files+=("$f"); fi
            done
            [ "${#files[@]}" -eq 0 ] || grind_ir="$(awk '/^(summary|totals):/ { sum += $2; nextfile }
                END { if (NR > 0) printf "%.0f\n", sum }' "${files[@]}")"
        fi
    fi
    for i in ${perf_pids[@]+"${!perf_pids[@]}"}; do
        kill -INT "${perf_pids[$i]}" 2>/dev/null || true
        wait "${perf_pids[$i]}" 2>/dev/null || true
    done
    [ -z "$PERF" ] || SIPP_PIDS=()
    local attempted ok failed placing total=0
    attempted=$(column "$WORK/$mode.csv" "TotalCallCreated")
    ok=$(column "$WORK/$mode.csv" "SuccessfulCall(C)")
    failed=$(column "$WORK/$mode.csv" "FailedCall(C)")
    placing=$(awk -F';' 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "TotalCallCreated") t = i; if ($i == "ElapsedTime(C)") e = i }; next }
        { if ($t + 0 > last) { last = $t + 0; split($e, hms, ":"); secs = hms[1] * 3600 + hms[2] * 60 + hms[3] } }
        END { print secs + 0 }' "$WORK/$mode.csv")
    echo "== $mode: attempted $attempted, registered $ok, failed $failed (rate asked $RATE/s; sipp exit $rc)"
    # A failed call is an answer that aborted it or a time-out; an answer
    # to a call already ended ("Dead call": a late retransmitted 200) is
    # none. The line is printed only when a call failed.
    local statuses timeouts
    statuses=$({ grep -v 'Dead call' "$WORK/$mode.err" 2>/dev/null | grep -oE "received 'SIP/2\.0 [0-9]{3}" || true; } |
        sort | uniq -c | awk '{ printf " %s x%d", $4, $1 }')
    timeouts=$({ grep -c 'timed out' "$WORK/$mode.err" 2>/dev/null || true; } | awk '$1 > 0 { printf " no answer x%d", $1 }')
    [ -z "$statuses$timeouts" ] || echo "   failures by status:$statuses$timeouts"
    # Who refused: uagate's own overload answers 503 with a Warning that
    # names it (its queue wait or level); a 503 without one carries the
    # registrar's overload (the dispatcher's 405) or a full queue on the
    # way to the registrar, or, with Retry-After 5, no registrar reply
    # within uagate's time-out (a registrar starting again). Beside them,
    # the dispatcher's overload reports (each start of the condition) and
    # uagate's overload reports.
    local refused warned
    refused=$({ grep -v 'Dead call' "$WORK/$mode.err" 2>/dev/null | grep -cE "received 'SIP/2\.0 503" || true; })
    warned=$({ grep -oE 'Warning: 399 [^ ]+ "uagate in overload[^"]*' "$WORK/$mode.err" 2>/dev/null || true; } |
        sed 's/.*"uagate in overload: //; s/[. ]*$//' | awk '
            { kind = $0; gsub(/ [0-9]+ ms/, "", kind); ++n[kind]
              if (match($0, /[0-9]+ ms/)) { w = substr($0, RSTART, RLENGTH) + 0; if (w > most[kind]) most[kind] = w } }
            END { for (k in n) printf "%s%s x%d%s", (++i > 1 ? "; " : ""), k, n[k], (most[k] > 0 ? ", longest " most[k] " ms" : "") }')
    if [ "${refused:-0}" -gt 0 ]; then
        local by_uagate
        by_uagate=$({ grep -cE 'Warning: 399 [^ ]+ "uagate in overload' "$WORK/$mode.err" 2>/dev/null || true; })
        local silent
        silent=$({ grep -v 'Dead call' "$WORK/$mode.err" 2>/dev/null | grep -cE '^Retry-After: 5[[:space:]]*$' || true; })
        echo "   503 answers: $refused; by uagate's overload ${by_uagate:-0}${warned:+ (}${warned}${warned:+)};" \
            "no registrar reply in time ${silent:-0};" \
            "the registrar's overload or a full queue to it $(( refused - ${by_uagate:-0} - ${silent:-0} ))"
    fi
    tail -n +"$(( oplog0 + 1 ))" "$NODE_DIR/log/operator.log" 2>/dev/null | awk '
        { n = 1; if (match($0, /\.\.\. repeated [0-9]+ more times? in [0-9]+ s$/)) n = substr($0, RSTART + 13) + 0 }
        / evt=0x350006 / { begin += n } / evt=0x23006E / { rt += n } / evt=0x23006F / { q += n } / evt=0x230070 / { req += n }
        END { if (begin + rt + q + req > 0)
            printf "   overload reports: registrar overload begun %d times (dispatcher); uagate response time %d, queue %d, request %d\n", begin, rt, q, req }'
    [ "$drops_node$drops_sipp" = 00 ] ||
        echo "   UDP datagrams dropped (receive buffer full): node's SIP socket $drops_node, sipp's $drops_sipp"
    awk -v n="$ok" -v s="$placing" -v start="$start" -v end="$end" 'BEGIN {
        printf "   registrations/s: %.0f (placed in %.1f s; run %.1f s)\n", (s > 0 ? n / s : 0), s, end - start }'
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do total=$(( total + cpu1[i] - cpu0[i] )); done
    awk -v t="$total" -v hz="$TICK" -v n="$ok" 'BEGIN {
        printf "   CPU per registration: %.0f us (%.2f s over %d, the seven programs)\n", (n > 0 ? t / hz * 1e6 / n : 0), t / hz, n }'
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
        awk -v name="${PROGS[$i]}" -v d=$(( cpu1[i] - cpu0[i] )) -v t="$total" -v hz="$TICK" -v n="$ok" \
            -v r0="${rss0[$i]}" -v r1="${rss1[$i]}" 'BEGIN {
            split(r0, a, " "); split(r1, b, " ")
            printf "     %-13s %7.2f s, %5.1f %%, %6.0f us/registration; RSS private %d -> %d kB, shared %d -> %d kB\n",
                name, d / hz, (t > 0 ? 100 * d / t : 0), (n > 0 ? d / hz * 1e6 / n : 0), a[1], b[1], a[2], b[2] }'
        [ "$SETTLE" = 0 ] || awk -v w="$SETTLE" -v r="${rss2[$i]}" 'BEGIN {
            split(r, c, " "); printf "       %d s later: RSS private %d kB, shared %d kB\n", w, c[1], c[2] }'
    done
    # The busiest thread of each program: the share of a core it ran while
    # sipp placed the registrations, and the share it spent waiting
    # runnable for a CPU (near 1 together: that thread wanted a whole core).
    local span
    span=$(awk -v p="$placing" -v a="$start" -v b="$end" 'BEGIN { print (p > 0 ? p : b - a) }')
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
        case "${PROGS[$i]}" in provisiond|vytnode) continue ;; esac
        printf '%s\n--\n%s\n' "${threads0[$i]}" "${threads1[$i]}" | awk -v name="${PROGS[$i]}" -v span="$span" '
            $0 == "--" { after = 1; next }
            !after { run0[$1] = $3; wait0[$1] = $4; next }
            { r = $3 - run0[$1]; w = $4 - wait0[$1]; if (r > best) { best = r; bw = w; who = $2 } }
            END { if (span > 0 && best > 0)
                printf "     busiest thread of %-13s %-16s ran %.2f of a core, waited for a CPU %.2f\n", name, who, best / 1e9 / span, bw / 1e9 / span }'
    done
    # Context switches a registration, each program over its threads (a
    # thread that sleeps for its next message and is woken switches twice).
    local switches=""
    for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
        case "${PROGS[$i]}" in provisiond|vytnode) continue ;; esac
        switches+="$(printf '%s\n--\n%s\n' "${threads0[$i]}" "${threads1[$i]}" | awk -v name="${PROGS[$i]}" -v n="$ok" '
            $0 == "--" { after = 1; next }
            !after { s0[$1] = $5; next }
            { d += $5 - s0[$1] }
            END { printf " %s %.1f", name, (n > 0 ? d / n : 0) }')"
    done
    echo "   context switches a registration:$switches"
    if [ "${LOAD_THREADS:-0}" = 1 ]; then
        # Every thread of uagate that ran: its share of a core and its
        # context switches a registration.
        for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
            [ "${PROGS[$i]}" = uagate ] || continue
            printf '%s\n--\n%s\n' "${threads0[$i]}" "${threads1[$i]}" | awk -v span="$span" -v n="$ok" '
                $0 == "--" { after = 1; next }
                !after { run0[$1] = $3; s0[$1] = $5; next }
                { r = $3 - run0[$1]; if (span > 0 && r / 1e9 / span >= 0.005)
                    printf "       uagate %-18s ran %.2f of a core, %.2f switches a registration\n", $2, r / 1e9 / span, (n > 0 ? ($5 - s0[$1]) / n : 0) }'
        done
    fi
    [ -z "$grind_ir" ] || awk -v name="$GRIND" -v ir="$grind_ir" -v n="$ok" 'BEGIN {
        printf "   %s under callgrind: %.0f instructions over %d, %.0f a registration\n", name, ir, n, (n > 0 ? ir / n : 0) }'
    echo "   bindings in the translation data: $bindings; rows in the node database: $rows (queued: $(( bindings - rows )))"
    if [ -n "$caught_up" ]; then
        echo "   every binding's row in the node database at most $caught_up ms after the last answer"
    fi
    [ -z "$killer" ] || kill_check "$mode" "$killed_at" "$start"
    if [ "$QUEUES" = 1 ]; then
        awk -v names="${QUEUE_NAMES[*]}" 'BEGIN { n = split(names, name, " ") }
            NF == 1 + 2 * n { ++samples; for (i = 1; i <= n; i++) if ($(2 * i) > deepest[i]) deepest[i] = $(2 * i)
                if ($7 >= 810) ++full }
            END { printf "   queues, deepest (messages):"; for (i = 1; i <= n; i++) printf " %s %d", name[i], deepest[i]
                printf "; registrar above 80 %%: %d of %d samples\n", full, samples }' "$WORK/$mode.queues"
    fi
    echo "   load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    if [ -n "$PERF" ]; then
        for i in $(seq 0 $(( ${#PROGS[@]} - 1 ))); do
            case "${PROGS[$i]}" in provisiond|vytnode) continue ;; esac
            echo "   profile of ${PROGS[$i]} (share of its samples: library, symbol):"
            "$PERF" report -q -i "$WORK/perf.$mode.${PROGS[$i]}.data" --stdio --no-children --sort dso,sym 2>/dev/null |
                grep -v '^$' | head -12 | sed 's/^/     /' || true
        done
    fi
    if [ "$failed" != 0 ] || [ "$ok" != "$COUNT" ]; then ALL_OK=0; fi
}

echo "seeding $SUBSCRIBERS subscribers through provisioning..."
seed_subscribers
for mode in $MODES; do
    case "$mode" in
        plain)
            start_node VytFalse
            run_mode plain register_load.xml "$WORK/users.csv"
            stop_node
            ;;
        digest)
            [ -n "$NODE_PID" ] || start_node VytTrue
            run_mode digest register_load_auth.xml "$WORK/users.csv"
            ;;
        refresh)
            [ -n "$NODE_PID" ] || start_node VytTrue
            # The same bindings again (same Call-ID and contact): unchanged,
            # answered on the dispatcher's fast path (digest still asked).
            # CSeqs above the digest run's: a REGISTER of a binding's Call-ID
            # whose CSeq is not higher is refused.
            run_mode refresh register_load_auth.xml "$WORK/users.csv" 3
            ;;
    esac
done
[ "$ALL_OK" = 1 ]
