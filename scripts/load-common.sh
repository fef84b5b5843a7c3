# The set-up, measuring and clean-up functions of the load scripts
# (load-call.sh, load-register.sh, load-cti.sh), sourced by each: option
# checks and the programs a script needs, free ports, the node's
# configuration and start, the process ids of a node's programs, their CPU
# time, memory and context switches from /proc, sipp's counters, and the
# clean-up that stops every process a script started.
#
# The sourcing script sets LOAD_NAME (its name in messages), ROOT (the
# tree), BUILD_DIR (the build tree asked for), WORK (its temporary directory), KEEP (1 keeps
# it), NODE_PID (the node daemon it started, or empty), NODE_PARENT (the
# parent of the node's programs), SIPP_PIDS (the sipp processes it
# started) and KEY_BASE (the node's shared-memory key base, or empty), and
# installs load_cleanup with `trap load_cleanup EXIT`.

# Exits (status 2) unless each variable named holds a positive whole number.
need_positive() { # variable...
    local v
    for v in "$@"; do
        if ! [[ "${!v}" =~ ^[1-9][0-9]*$ ]]; then
            echo "$LOAD_NAME: $v must be a positive whole number, not '${!v}'" >&2
            exit 2
        fi
    done
}

# Makes BUILD_DIR absolute and sets BIN (its programs) and SIPP; exits
# (status 1) when sipp or one of the programs named is missing.
need_programs() { # program...
    case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
    BIN="$BUILD_DIR/bin"
    SIPP="$(command -v sipp || true)"
    [ -n "$SIPP" ] || { echo "$LOAD_NAME: sipp is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
    local p
    for p in "$@"; do
        [ -x "$BIN/$p" ] || { echo "$LOAD_NAME: $BIN/$p is not built; run 'make build' first" >&2; exit 1; }
    done
}

# A loopback UDP port nobody uses at the moment.
free_port() {
    python3 -c 'import socket; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
# A free loopback UDP port other than the one given.
free_port_besides() { # port
    local port
    port="$(free_port)"
    while [ "$port" = "$1" ]; do port="$(free_port)"; done
    echo "$port"
}

# Sets KEY_BASE to an IPC key range of the node's own: 0x80000 keys from
# 0x40000000 up, 2048 ranges. The first range tried is the one the script's
# process id picks (or the one given), then the next ones, until one is free:
# no shared-memory segment or semaphore of the machine has a key in it (a
# running node's, or one a stopped node left), and no other load script holds
# it, which each shows by a lock on a file of its range in KEY_LOCK_DIR
# (default ${TMPDIR:-/tmp}/vyt-load-keys) held until it and the node it
# started end. Two scripts whose ids pick the same range, or one that starts
# while the other's node is still setting up its segments, so get two.
# A script that starts several nodes keeps its range. Exits (status 1) when
# no range is free.
set_key_base() { # [first range, 0-2047]
    [ -z "${KEY_LOCK_FD:-}" ] || return 0
    local dir="${KEY_LOCK_DIR:-${TMPDIR:-/tmp}/vyt-load-keys}" first=$(( ${1:-$$} & 0x7FF )) n base fd key
    local -A used=()
    mkdir -p "$dir"
    # The ranges (key >> 19) with a key in use.
    while read -r key; do used[$(( key >> 19 ))]=1; done < <({ ipcs -m; ipcs -s; } 2>/dev/null | awk '$1 ~ /^0x[4-7]/ { print $1 }')
    for n in $(seq 0 2047); do
        base=$(( 0x40000000 | ( ((first + n) & 0x7FF) << 19 ) ))
        [ -z "${used[$(( base >> 19 ))]:-}" ] || continue
        exec {fd}> "$dir/$(printf '%08x' "$base")"
        if flock -n "$fd"; then
            KEY_LOCK_FD=$fd
            KEY_BASE=$(printf '0x%08x' "$base")
            return 0
        fi
        exec {fd}>&-
    done
    echo "$LOAD_NAME: no IPC key range of 0x40000000-0x7fffffff is free (ipcs -m, ipcs -s)" >&2
    exit 1
}

# The node.conf lines of the transport process and the call engine.
node_conf_core() {
    cat <<EOF
node 1
shutdown-timeout 8000
program ttudProc1 $BIN/vyttransport
alias ttudGroup1 backup ttudProc1
program uce1 $BIN/callcored -a ucebk1
alias ucebk1 backup uce1
alias ucerr roundrobin ucebk1
EOF
}
# The node.conf lines of uagate.
node_conf_uagate() {
    cat <<EOF
program uagate11 $BIN/uagate -i 11 -a uagate_G1
alias uagate_G1 backup uagate11 uagate12@2
EOF
}

# The first lines of the node's config: its SIP port (SIP_PORT) on
# loopback, one node without failover, its IPC key range (KEY_BASE).
node_config_head() {
    cat <<EOF
Quv/Sip/IpPort = $SIP_PORT
SipAddress/1/IPv4 = 127.0.0.1
SipAddress/Failover = VytFalse
Quv/Main/Cluster = VytFalse
Quv/Sip/ShmKeyBase = $KEY_BASE
EOF
}
# The provisioning table sizes of a node whose load is calls, not
# registrations.
node_config_call_tables() {
    cat <<EOF
Quv/Xdm/maxDbUpdateQueueTblSize = 30000000
Quv/Xdm/maxAssocEpTblSize = 2000000
Quv/Xdm/maxEpEncryptTblSize = 2000000
Quv/Xdm/maxAccessTokenTblSize = 2500000
EOF
}

# Starts the node daemon of NODE_DIR in the background (after the
# provisioning tables its programs attach), its output in
# WORK/vytnode.out; sets NODE_PID and NODE_PARENT. With NODE_CPUS set (a
# CPU list as taskset takes it), the daemon and every program it starts run
# on those CPUs only.
start_vytnode() {
    local pin=()
    [ -z "${NODE_CPUS:-}" ] || pin=(taskset -c "$NODE_CPUS")
    (
        unset VYT_RUN_DIR VYT_LOG_DIR VYT_CFG_FILE VYT_NODE_FILE VYT_LOGICAL_NAME VYT_NODE_ID
        export VYT_NODE_DIR="$NODE_DIR" QUV_HOME="$NODE_DIR"
        "$BIN/provshmcreate" || exit 1
        exec ${pin[@]+"${pin[@]}"} "$BIN/vytnode"
    ) > "$WORK/vytnode.out" 2>&1 &
    NODE_PID=$!
    NODE_PARENT=$NODE_PID
}

# The process id of one of the node's programs.
program_pid() {
    pgrep -P "$NODE_PARENT" -x "$1" | head -1 || true
}

# CPU time (user + system, clock ticks) of a process, all its threads.
cpu_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}
rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}
# Resident memory of a process in two parts (kB): private (heap, stacks:
# RssAnon) and shared memory (RssShmem, the node's pools as far as touched).
rss_parts_kb() {
    awk '/^RssAnon:/ { a = $2 } /^RssShmem:/ { s = $2 } END { print a + 0, s + 0 }' "/proc/$1/status"
}
# Proportional resident memory of a process (kB): its total, its private
# part (Pss_Anon: heap, stacks) and its share of shared memory (Pss_Shmem:
# the node's pools as far as touched, divided among the processes that map
# them), from /proc/<pid>/smaps_rollup; "0 0 0" when it cannot be read.
pss_kb() {
    awk '/^Pss:/ { p = $2 } /^Pss_Anon:/ { a = $2 } /^Pss_Shmem:/ { s = $2 } END { print p + 0, a + 0, s + 0 }' \
        "/proc/$1/smaps_rollup" 2>/dev/null || echo 0 0 0
}
# Context switches (voluntary and not) of a process, all its threads.
ctx_switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# The cumulative counter of sipp's last statistics line.
column() { # file name
    awk -F';' -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i; next } { v = $c } END { print v + 0 }' "$1"
}

# Stops the sipp processes and the node the script started; the work
# directory goes unless kept.
load_cleanup() {
    local pid
    for pid in ${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"}; do kill "$pid" 2>/dev/null || true; done
    for pid in ${SIPP_PIDS[@]+"${SIPP_PIDS[@]}"}; do wait "$pid" 2>/dev/null || true; done
    if [ -n "${NODE_PID:-}" ]; then
        kill -TERM "$NODE_PID" 2>/dev/null || true
        wait "$NODE_PID" 2>/dev/null || true
    fi
    remove_key_range
    if [ "${KEEP:-0}" = 1 ]; then echo "kept: $WORK"; else rm -rf "$WORK"; fi
}

# Removes what the node's programs leave of its IPC key range (KEY_BASE, the
# node's "Quv/Sip/ShmKeyBase", and the 0x80000 keys above it) when they stop:
# the shared-memory segments no process maps any more, the semaphore sets and
# their lock pages (/dev/shm/sipsem.<uid>.<key>). Left behind, every run would
# keep some hundreds of semaphore sets until the system's limit (32,000 sets)
# refuses those of every new node on the machine.
remove_key_range() {
    [ -n "${KEY_BASE:-}" ] || return 0
    local base=$(( KEY_BASE )) id key attached page
    while read -r key id attached; do
        case "$key" in 0x*) ;; *) continue ;; esac
        if [ "$attached" = 0 ] && [ $(( key )) -ge "$base" ] && [ $(( key )) -lt $(( base + 0x80000 )) ]; then
            ipcrm -m "$id" 2>/dev/null || true
        fi
    done < <(ipcs -m 2>/dev/null | awk 'NR > 3 { print $1, $2, $6 }')
    while read -r key id; do
        case "$key" in 0x*) ;; *) continue ;; esac
        if [ $(( key )) -ge "$base" ] && [ $(( key )) -lt $(( base + 0x80000 )) ]; then
            ipcrm -s "$id" 2>/dev/null || true
        fi
    done < <(ipcs -s 2>/dev/null | awk 'NR > 3 { print $1, $2 }')
    for page in /dev/shm/sipsem."$(id -u)".*; do
        [ -e "$page" ] || continue
        key=$(( 0x${page##*.} ))
        if [ "$key" -ge "$base" ] && [ "$key" -lt $(( base + 0x80000 )) ]; then
            rm -f "$page"
        fi
    done
}
