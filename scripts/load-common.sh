# The measuring and clean-up functions of the load scripts (load-call.sh),
# sourced by each: free ports, the process ids of a node's programs, their
# CPU time, memory and context switches from /proc, sipp's counters, and the
# clean-up that stops every process a script started.
#
# The sourcing script sets WORK (its temporary directory), KEEP (1 keeps
# it), NODE_PID (the node daemon it started, or empty), NODE_PARENT (the
# parent of the node's programs), SIPP_PIDS (the sipp processes it
# started) and KEY_BASE (the node's shared-memory key base, or empty), and
# installs load_cleanup with `trap load_cleanup EXIT`.

# A loopback UDP port nobody uses at the moment.
free_port() {
    python3 -c 'import socket; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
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

# Removes the shared-memory segments of the node's key range (KEY_BASE, the
# node's "Quv/Sip/ShmKeyBase", and the 0x80000 keys above it) that no
# process maps any more: the node's programs leave them when they stop.
remove_key_range() {
    [ -n "${KEY_BASE:-}" ] || return 0
    local base=$(( KEY_BASE )) id key attached
    while read -r key id attached; do
        case "$key" in 0x*) ;; *) continue ;; esac
        if [ "$attached" = 0 ] && [ $(( key )) -ge "$base" ] && [ $(( key )) -lt $(( base + 0x80000 )) ]; then
            ipcrm -m "$id" 2>/dev/null || true
        fi
    done < <(ipcs -m 2>/dev/null | awk 'NR > 3 { print $1, $2, $6 }')
}
