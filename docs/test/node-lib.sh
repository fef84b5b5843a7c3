# Free loopback ports for a test node, and stopping a test node started in a
# session of its own (NODE_PID, its
# directory NODE) and removing what its programs left: the shared-memory
# segments they made and left unattached (NODE_PIDS: every process of the
# node seen so far), and the SIP store's semaphores and segments, keyed by the
# node's key base (made from the node directory's path, as uagate makes it).
# Sourced by the scripts of this folder.

# N free loopback ports, TCP and UDP both (SIP listens on both), on one line.
free_ports() {
    python3 - "$1" <<'PY'
import socket, sys
ports, held = [], []
while len(ports) < int(sys.argv[1]):
    t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    t.bind(("127.0.0.1", 0))
    port = t.getsockname()[1]
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        u.bind(("127.0.0.1", port))
    except OSError:
        t.close()
        continue
    held += [t, u]
    ports.append(port)
print(*ports)
PY
}

# Every process of the node's session, now (to find the shared memory they made).
node_processes() {
    [ -n "$NODE_PID" ] && ps -o pid= -s "$NODE_PID" 2>/dev/null | tr -s ' \n' ' '
}

stop_node_and_clean() {
    if [ -n "$NODE_PID" ] && kill -0 "$NODE_PID" 2>/dev/null; then
        NODE_PIDS="$NODE_PIDS $(node_processes)"
        kill -TERM "$NODE_PID" 2>/dev/null || true
        # The daemon sends the shutdown request and kills what is left after
        # its shutdown-timeout (5 s): wait for it, bounded.
        for _ in $(seq 200); do kill -0 "$NODE_PID" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$NODE_PID" 2>/dev/null || true
        wait "$NODE_PID" 2>/dev/null || true
    fi
    if [ -n "$NODE_PIDS" ]; then
        ipcs -m -p 2>/dev/null | awk 'NR > 3 && $1 ~ /^[0-9]+$/ { print $1, $3 }' | while read -r id creator; do
            case " $NODE_PIDS " in
                *" $creator "*)
                    attached=$(ipcs -m -i "$id" 2>/dev/null | awk -F'nattch=' 'NF > 1 { split($2, a, " "); print a[1] }')
                    [ "${attached:-1}" = 0 ] && ipcrm -m "$id" 2>/dev/null || true ;;
            esac
        done
    fi
    if [ -d "$NODE" ]; then
        local base
        base=$(python3 - "$NODE" <<'PY'
import os, sys
h = 0xcbf29ce484222325
for c in os.path.realpath(sys.argv[1]).encode():
    h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print(0xC0000000 | (((h ^ (h >> 32)) & 0x3FF) << 20))
PY
)
        ipcs -s 2>/dev/null | awk '$1 ~ /^0x/ { print $1, $2 }' | while read -r key id; do
            [ $(( key )) -ge "$base" ] && [ $(( key )) -lt $(( base + 0x80000 )) ] && ipcrm -s "$id" 2>/dev/null || true
        done
        ipcs -m 2>/dev/null | awk '$1 ~ /^0x/ && $6 == 0 { print $1, $2 }' | while read -r key id; do
            [ $(( key )) -ge "$base" ] && [ $(( key )) -lt $(( base + 0x80000 )) ] && ipcrm -m "$id" 2>/dev/null || true
        done
    fi
}
