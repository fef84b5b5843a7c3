#!/usr/bin/env bash
# The SIP limits of a node for a call rate and call length, as "key = value"
# lines of the configuration store:
#   scripts/node-sizing.sh [-r calls/s] [-d call ms]
# Without -r, the rate this machine carries: 100 calls/s per core (at least
# 200), fewer when memory is short (about 64 kB per call in progress on each
# side, a quarter of the memory at most); calls of 5 s unless -d says.
# scripts/run-node.sh writes these lines into a new node's configuration,
# scripts/load-call.sh into its own node's. Sourced, it defines node_sizing
# (rate, call ms) and machine_rate. The SIP calls never exceed what the SIP
# store holds (524,288): a rate that would want more gets that many, with
# a note on stderr. SIZING_CORES and SIZING_MEM_MB stand for
# the machine's cores and memory (MB) when set.

# The call rate this machine carries.
machine_rate() {
    local cores mem_mb rate by_memory
    cores="${SIZING_CORES:-$(nproc 2>/dev/null || echo 2)}"
    mem_mb="${SIZING_MEM_MB:-$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || echo 2048)}"
    rate=$(( cores * 100 ))
    [ "$rate" -ge 200 ] || rate=200
    # Calls in progress at that rate (calls of 5 s, and more while a burst
    # is released) times two sides of about 64 kB each: a quarter of the
    # memory at most.
    by_memory=$(( mem_mb * 1024 / 4 / (7 * 2 * 64) ))
    [ "$by_memory" -ge "$rate" ] || rate=$by_memory
    [ "$rate" -ge 50 ] || rate=50
    echo "$rate"
}

# Calls the SIP store can hold: two context ranges of 262,144.
STORE_MAX_CALLS=524288

# The limits for RATE calls/s of HOLD_MS ms each: every call holds two SIP
# contexts (its legs), their dialogs and applications while it lasts, and
# its contexts come from the serving instance's half of the context pool
# (the pool is split between the two instances of the pair); its
# four transactions (INVITE and BYE of each leg) outlive it on UDP by up to
# 64 x T1 + T4 (37 s: the ended transaction keeps absorbing
# retransmissions); the queues take the messages of a burst of 20 s.
node_sizing() { # rate hold-ms
    local rate=$1 hold_ms=$2 cores active max_calls threads
    cores="${SIZING_CORES:-$(nproc 2>/dev/null || echo 2)}"
    active=$(( rate * (hold_ms / 1000 + 4) ))
    max_calls=$(( active * 4 + 2000 ))
    # The SIP store splits its contexts between two ranges of 262,144 at
    # most: more calls than that do not start a node.
    if [ "$max_calls" -gt "$STORE_MAX_CALLS" ]; then
        echo "node-sizing: $rate calls/s of $hold_ms ms would want $max_calls SIP calls; the SIP store holds" \
            "$STORE_MAX_CALLS, so the node is sized for that" >&2
        max_calls=$STORE_MAX_CALLS
    fi
    threads=$cores
    [ "$threads" -ge 2 ] || threads=2
    [ "$threads" -le 8 ] || threads=8
    echo "Quv/Sip/NumberOfProcessThread = $threads"
    echo "Quv/Sip/sip_max_calls = $max_calls"
    echo "Quv/Sip/sip_max_transactions = $(( max_calls * 2 + rate * 4 * 40 ))"
    echo "Quv/Sip/max_message_queue_size = $(( rate * 20 + 2000 ))"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    RATE=""
    HOLD_MS=5000
    while getopts "r:d:h" opt; do
        case "$opt" in
            r) RATE="$OPTARG" ;;
            d) HOLD_MS="$OPTARG" ;;
            *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
        esac
    done
    [ -n "$RATE" ] || RATE="$(machine_rate)"
    for v in RATE HOLD_MS; do
        if ! [[ "${!v}" =~ ^[1-9][0-9]*$ ]]; then
            echo "node-sizing: $v must be a positive whole number, not '${!v}'" >&2
            exit 2
        fi
    done
    echo "# $RATE calls/s of $HOLD_MS ms"
    node_sizing "$RATE" "$HOLD_MS"
fi
