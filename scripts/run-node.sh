#!/usr/bin/env bash
# Creates a node under var/node1 (first run only) and starts it in the foreground.
#   scripts/run-node.sh [build-dir]      (make run passes its build directory)
# The node file var/node1/etc/node.conf lists the programs the node starts; it
# is written on the first run from the programs found in the build. Remove it
# to have it written again. RUN_NODE_DIR puts the node in another directory.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
if [ ! -x "$BIN/vytnode" ]; then
    echo "run: $BIN/vytnode is not built; run 'make build' first." >&2
    exit 1
fi

NODE_DIR="${RUN_NODE_DIR:-$ROOT/var/node1}"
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
# The SIP signalling manager: instance 11 (active of group 1) and 22 (standby
# of group 2) of this node; their partners 12 and 21 belong to node 2. A node
# file written by an earlier run gets these lines added.
if [ -x "$BIN/uagate" ] && ! grep -q '^program uagate11 ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The SIP signalling manager: 11 active, 22 standby; 12 and 21 run on node 2."
        echo "program uagate11 $BIN/uagate -i 11 -a uagate_G1"
        echo "program uagate22 $BIN/uagate -i 22 -a uagate_G2"
        echo "alias uagate_G1 backup uagate11 uagate12@2"
        echo "alias uagate_G2 backup uagate21@2 uagate22"
        echo "alias uagaterr roundrobin uagate_G1 uagate_G2"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The CSTA signalling manager: instance 11 of group 1 (12 belongs to node 2),
# listening for CTI applications on the CSTA address of the node.
if [ -x "$BIN/ctigate" ] && ! grep -q '^program ctigate11 ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The CSTA signalling manager: 11 active; 12 runs on node 2."
        echo "program ctigate11 $BIN/ctigate -i 11 -a ctigate_G1"
        echo "alias ctigate_G1 backup ctigate11 ctigate12@2"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The SOAP gateway of SOAP CTI applications (HTTP on loopback, port of
# "wiB/CSTA/HTTPSoapListenerPort").
if [ -x "$BIN/soapgw" ] && ! grep -q '^program soaCF1 ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "program soaCF1 $BIN/soapgw -c ctigate_G1"
        echo "alias soaCF backup soaCF1"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The hunt-group process as far as the call engine and ctigate need it
# (dequeue requests, make-busy requests), under the alias "MLHG".
if [ -x "$BIN/mlhgd" ] && ! grep -q '^program MLHG ' "$NODE_DIR/etc/node.conf"; then
    echo "program MLHG $BIN/mlhgd" >> "$NODE_DIR/etc/node.conf"
fi
# The hot-desking timer process (instance 1 of the node, "HDT" + node + 1):
# the automatic log-off of the business groups' hot-desking users.
if [ -x "$BIN/hotseatclock" ] && ! grep -q '^program HDT11 ' "$NODE_DIR/etc/node.conf"; then
    echo "program HDT11 $BIN/hotseatclock" >> "$NODE_DIR/etc/node.conf"
fi
# The feature-status service as far as CTI applications need it
# (forwarding, do not disturb), under the alias "fsnlocal".
if [ -x "$BIN/fsnlocal" ] && ! grep -q '^program fsnlocal ' "$NODE_DIR/etc/node.conf"; then
    echo "program fsnlocal $BIN/fsnlocal" >> "$NODE_DIR/etc/node.conf"
fi
# The call-completion service as far as CTI applications need it (call-back
# lists and cancels), under the alias "ccscanactive".
if [ -x "$BIN/ccscanactive" ] && ! grep -q '^program ccscanactive ' "$NODE_DIR/etc/node.conf"; then
    echo "program ccscanactive $BIN/ccscanactive" >> "$NODE_DIR/etc/node.conf"
fi
# The location data provider of emergency callers (rebid requests), under
# the alias "ldpalias".
if [ -x "$BIN/ldpalias" ] && ! grep -q '^program ldpalias ' "$NODE_DIR/etc/node.conf"; then
    echo "program ldpalias $BIN/ldpalias" >> "$NODE_DIR/etc/node.conf"
fi
# The ENUM look-up service answers under the alias "dlprr"; its table is in
# the node's translation data. A node file of an earlier run gets the line.
if [ -x "$BIN/vytenum" ] && ! grep -q '^program dlprr ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The ENUM look-up service."
        echo "program dlprr $BIN/vytenum"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The provisioning server (Xdm1, first: it makes the shared provisioning
# tables) and the contact-database process, which writes the registrations
# the registrar queues into the node database. A node file of an earlier run
# gets the lines.
if [ -x "$BIN/provisiond" ] && ! grep -q '^program Xdm1 ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The provisioning server: keeps the seeded translation data (-cache attach)."
        echo "program Xdm1 $BIN/provisiond -executable provisiond -id Xdm1 -group Xdm -breadth 1 -cache attach"
    } >> "$NODE_DIR/etc/node.conf"
fi
if [ -x "$BIN/provdbsyncd" ] && ! grep -q '^program XdmDbRegistrar1 ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The contact-database process of node 1."
        echo "program XdmDbRegistrar1 $BIN/provdbsyncd -executable provdbsyncd -id XdmDbRegistrar1"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The registration dispatcher (REGISTERs of the SIP processes at
# "XdmSipAlias") and the registrar. A node file of an earlier run gets the lines.
if [ -x "$BIN/provdispd" ] && ! grep -q '^program XdmDispatcher1 ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The registration dispatcher and the registrar of node 1."
        echo "program XdmDispatcher1 $BIN/provdispd -executable provdispd -id XdmDispatcher1"
        echo "program XdmRegistrar1 $BIN/provregd -executable provregd -id XdmRegistrar1"
        echo "alias XdmSipAlias roundrobin XdmDispatcher1"
        echo "alias XdmDispGroup roundrobin XdmDispatcher1"
        echo "alias XdmRegGroup roundrobin XdmRegistrar1"
        echo "alias XdmRegistrar backup XdmRegistrar1 XdmRegistrar2@2"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The bandwidth manager: admits call legs against the CAC policies of the
# node database. uagate asks it only with "Quv/Main/ResourceMgmtEnabled" = 1
# (off unless set). A node file of an earlier run gets the line.
if [ -x "$BIN/bwguard" ] && ! grep -q '^program bwguard ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The bandwidth manager (bandwidth admission of call legs)."
        echo "program bwguard $BIN/bwguard -executable bwguard -id bwguard"
    } >> "$NODE_DIR/etc/node.conf"
fi
# The voice-mail system's stand-in at 127.0.0.1:5099 (VOICEMAIL_PORT on the
# first run): sipp answers every call forwarded to the pilot 2999 and keeps
# it until the caller hangs up (no media; services/vm/etc/voicemail-standin.xml).
if command -v sipp > /dev/null && ! grep -q '^program vmail ' "$NODE_DIR/etc/node.conf"; then
    {
        echo "# The voice-mail system's stand-in (sipp), pilot 2999."
        echo "program vmail /bin/sh -c \"exec $(command -v sipp) -sf $ROOT/services/vm/etc/voicemail-standin.xml -i 127.0.0.1 -p ${VOICEMAIL_PORT:-5099} -nostdin > /dev/null 2>&1\""
    } >> "$NODE_DIR/etc/node.conf"
fi
# The CSTA tag set read by ctigate and uagate.
if [ ! -f "$NODE_DIR/etc/cstaRules.xml" ]; then
    cp "$ROOT/platform/xml/etc/cstaRules.xml" "$NODE_DIR/etc/cstaRules.xml"
fi
# The switching function's capabilities that ctigate answers applications
# with (customer-editable: a changed file is read at the next request).
if [ ! -f "$NODE_DIR/etc/switchingCaps.CSTA" ]; then
    cp "$ROOT/csta/appl/etc/switchingCaps.CSTA" "$NODE_DIR/etc/switchingCaps.CSTA"
fi
if [ ! -f "$NODE_DIR/etc/config" ]; then
    {
        echo "# Configuration store of the local node: key = value"
        echo "# SIP settings whose absent keys would read as 9999: the usual values."
        echo "# Digest authentication: the registrar takes REGISTERs of the sample"
        echo "# subscribers, so only the phone that knows a number's password takes its calls."
        echo "Quv/Sip/AuthEnabled = VytTrue"
        echo "Quv/Sip/AuthServerQopOptions = 31"
        echo "Quv/Sip/AuthClientQopPreference = 3"
        echo "Quv/Sip/AuthNonceLifetime = 300"
        echo "Quv/Sip/AuthMaxAttempts = 5"
        echo "Quv/Sip/Min_Register_Time = 60000"
        echo "Quv/Sip/YRVO_Extended_Register_Time = 0"
        echo "Quv/Sip/UagateAutoRecovery = VytTrue"
        echo "Quv/Sip/EnableStaleTxnLog = VytTrue"
        echo "# The node's SIP interfaces on the loopback interface: normal SIP on"
        echo "# 127.0.0.1, server-to-server on 127.0.0.2 (no partner node)."
        echo "Quv/Main/node1PhyIpAddr = 127.0.0.1"
        echo "SipAddress/1/IPv4 = 127.0.0.1"
        echo "SipServerAddress/1/IPv4 = 127.0.0.2"
    } > "$NODE_DIR/etc/config"
fi

# One-node settings of the SIP signalling manager (loopback, small counts);
# a key already in the store keeps its value.
add_key() {
    grep -q "^$1 *=" "$NODE_DIR/etc/config" || echo "$1 = $2" >> "$NODE_DIR/etc/config"
}
add_key Quv/Main/Cluster VytFalse
# Bandwidth management of new calls: off (1 makes uagate ask bwguard).
add_key Quv/Main/ResourceMgmtEnabled 0
# The provisioning processes: their message catalogue, and an update queue of
# 16 MB (about 5,000 queued changes) instead of the 300 MB default.
add_key Quv/Xdm/CatalogDirectory "$BUILD_DIR/share/xdm"
# The registrar's audit: registrations not refreshed expire (their bindings
# are removed after the expiry and its grace time).
add_key Quv/Xdm/ProcessAuditFlag VytTrue
add_key Quv/Xdm/maxDbUpdateQueueTblSize 16000000
add_key SipAddress/1/IPv4 127.0.0.1
add_key SipAddress/Failover VytFalse
# The shared provisioning tables of a one-machine node (the default sizes
# take some 350 MB of disk).
add_key Quv/Xdm/maxDbUpdateQueueTblSize 30000000
add_key Quv/Xdm/maxAssocEpTblSize 2000000
add_key Quv/Xdm/maxEpEncryptTblSize 2000000
add_key Quv/Xdm/maxAccessTokenTblSize 2500000
# Every other setting of the provisioning processes with the value they take
# when it is absent: stated in the store, they are read without a complaint
# per key and process in the operator log.
if [ -x "$BIN/provseed" ]; then
    while IFS= read -r line; do
        add_key "${line%% = *}" "${line#* = }"
    done < <("$BIN/provseed" --settings)
fi
# The SIP port: SIP_PORT on the first run (default 5060), later
# `vytcfg set Quv/Sip/IpPort <port>` with the node stopped.
add_key Quv/Sip/IpPort "${SIP_PORT:-5060}"
# The server secret of the digest nonces, drawn at random when the node is
# made (and once for a node made without one): nonces stay valid across a
# restart of uagate. The settings file then holds a secret, so only its
# owner reads it; the secret is never printed.
if ! grep -q '^Quv/Sip/AuthNonceSecret *=' "$NODE_DIR/etc/config"; then
    chmod 600 "$NODE_DIR/etc/config"
    add_key Quv/Sip/AuthNonceSecret "$(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 32)"
fi
chmod go-rwx "$NODE_DIR/etc/config"
# The CSTA listener on loopback (TCP 1040; TLS needs the node's certificate).
add_key CstaAddress/1/IPv4 127.0.0.1
add_key CstaAddress/Failover VytFalse
# The CSTA listener's TCP port: CSTA_PORT on the first run (default 1040),
# later `vytcfg set wiB/CSTA/ListenerPortNumber <port>` with the node stopped.
add_key wiB/CSTA/ListenerPortNumber "${CSTA_PORT:-1040}"
# The SIP limits for the calls this machine carries (scripts/node-sizing.sh:
# from its cores and memory, calls of 5 s); a key already in the store keeps
# its value (to size for more: scripts/node-sizing.sh -r <calls/s> -d <ms>,
# then `vytcfg set` with the node stopped, see the README).
source "$ROOT/scripts/node-sizing.sh"
while IFS= read -r line; do
    add_key "${line%% = *}" "${line#* = }"
done < <(node_sizing "$(machine_rate)" 5000)

mkdir -p "$NODE_DIR/callp/lib/services"
# The media-server service (a stand-in without media) is one of them.
if [ -f "$BUILD_DIR/lib/libmediasrv.so" ]; then
    cp -f "$BUILD_DIR/lib/libmediasrv.so" "$NODE_DIR/callp/lib/services/"
fi
# The CSTA service plug-in, the TPCC and hold services that hold and
# retrieve its calls, the call-transfer service that carries out its blind
# transfers, the conference service (stand-ins without media) and the
# inbound one-number service that offers one-number-service calls, and the
# call-management service that relays request-pending information, and
# the forwarding to voice mail, the conference shell and music on hold;
# hot desking and the call-forwarding activation its log-off may ask for;
# silent monitoring with the bridge and lawful-interception services it asks
# (stand-ins without media); the called-side identity service that names
# the answering party to the caller.
for plugin in libctiplug libtpcc libchms libctsvc libscc libons libcms libmailforward libbridgehost libmoh libhotseat libcfvact libquietlisten libbridge libli libcidb; do
    if [ -f "$BUILD_DIR/lib/$plugin.so" ]; then
        cp -f "$BUILD_DIR/lib/$plugin.so" "$NODE_DIR/callp/lib/services/"
    fi
done
export VYT_NODE_DIR="$NODE_DIR"
# Translation data of the first run: two subscribers, a trunk gateway and the
# announcement of unassigned numbers (platform/xla/etc/seed.sample).
# Subscribers 2001-2003 are dynamic endpoints: their phones register first,
# so the sample's static contacts of endpoints 1-3 are left out; 2004 keeps
# its static contact at 127.0.0.1:5074.
if [ -x "$BIN/xlaseed" ] && [ ! -f "$NODE_DIR/data/translation.db" ]; then
    mkdir -p "$NODE_DIR/data"
    grep -v -E '^contact [123] [123] ' "$ROOT/platform/xla/etc/seed.sample" > "$NODE_DIR/data/seed.node"
    # The voice-mail system: pilot 2999, a static endpoint at 127.0.0.1:5099
    # (VOICEMAIL_PORT on the first run); the feature codes 881 and 882 switch
    # a subscriber's forwarding to voice mail on and off.
    printf 'endpoint 11 16\nalias 2999 11\ncontact 11 11 127.0.0.1 %s\n' "${VOICEMAIL_PORT:-5099}" >> "$NODE_DIR/data/seed.node"
    printf 'code 0 881 service 215 3 3\ncode 0 882 service 216 3 3\n' >> "$NODE_DIR/data/seed.node"
    XLA_DB_FILE="$NODE_DIR/data/translation.db" "$BIN/xlaseed" "$NODE_DIR/data/seed.node"
    rm -f "$NODE_DIR/data/seed.node"
fi
# The seeded translation data is complete: the provisioning server keeps it
# (the sample is not in the node database it would load from).
if [ -x "$BIN/xlaseed" ] && [ -f "$NODE_DIR/data/translation.db" ]; then
    XLA_DB_FILE="$NODE_DIR/data/translation.db" "$BIN/xlaseed" -loaded
fi
# The sample subscribers' endpoints in the node database the registrar reads,
# made through the endpoint model (those already there are kept): 2001-2003
# dynamic, 2004 static at 127.0.0.1:5074, each with the id of its endpoint in
# the translation data.
# provseed attaches the shared provisioning tables below $QUV_HOME/callp/etc/xdm.
if [ -x "$BIN/provseed" ]; then
    QUV_HOME="$NODE_DIR" "$BIN/provseed" "$BUILD_DIR/share/xdm" "$NODE_DIR/data/node.db" \
        2001:1:dynamic 2002:2:dynamic 2003:3:dynamic 2004:4:127.0.0.1:5074
fi
# Digest passwords of the sample subscribers: drawn at random on the first
# run, kept in a file only its owner reads, printed once; written into the
# subscriber data on every start (the file may be edited: "<number> <password>").
PASSWORDS="$NODE_DIR/etc/sip-passwords"
if [ ! -f "$PASSWORDS" ]; then
    (
        umask 077
        {
            echo "# Digest passwords of the sample subscribers: <number> <password> (user name = number)."
            for number in 2001 2002 2003 2004; do
                echo "$number $(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 16)"
            done
        } > "$PASSWORDS"
    )
    echo "Digest passwords of the sample subscribers (kept in $PASSWORDS):"
    grep -v '^#' "$PASSWORDS" | sed 's/^/  /'
fi
# Its progress and errors go to the node's log (log/subsipseed.out); a run
# that fails says so here too, with its last lines, and the node is not
# started.
if [ -x "$BIN/subsipseed" ]; then
    if ! "$BIN/subsipseed" "$(grep -m1 '^SipAddress/1/IPv4' "$NODE_DIR/etc/config" | sed 's/.*= *//')" \
        "$PASSWORDS" > "$NODE_DIR/log/subsipseed.out" 2>&1; then
        echo "run-node: subsipseed failed writing the digest passwords (log/subsipseed.out):" >&2
        tail -3 "$NODE_DIR/log/subsipseed.out" | sed 's/^/  /' >&2
        exit 1
    fi
fi
# 2002 forwards to the voice-mail pilot 2999 after 20 s without answer.
if [ -x "$BIN/vmfwdseed" ]; then
    "$BIN/vmfwdseed" 2002 2999 20
fi
# 2002 is a monitored agent (service 69: untagged; monitoring, barge-in and
# whisper allowed).
if [ -x "$BIN/silmagentseed" ]; then
    "$BIN/silmagentseed" 2002
fi
# Sample CAC data of the bandwidth manager (first run only): site A phones
# on 127.0.0.2, site B on 127.0.0.3, an audio budget of one G.711 call.
if [ -x "$BIN/cacseed" ]; then
    mkdir -p "$NODE_DIR/data"
    "$BIN/cacseed" "$NODE_DIR/data/node.db"
fi
# One CTI application, on loopback, that ctigate accepts (the CSTA
# application data; further ones with: cstaappseed <IP address>).
if [ -x "$BIN/cstaappseed" ]; then
    "$BIN/cstaappseed" 127.0.0.1
fi
# The call engine loads its service plug-ins from $QUV_HOME/callp/lib/services/;
# the shared provisioning tables are below $QUV_HOME/callp/etc/xdm.
export QUV_HOME="$NODE_DIR"
unset VYT_RUN_DIR VYT_LOG_DIR VYT_CFG_FILE VYT_NODE_FILE VYT_LOGICAL_NAME VYT_NODE_ID || true
# The provisioning tables uagate's provisioning client attaches, made empty
# at every start while no provisioning server of the node makes them.
if [ -x "$BIN/provshmcreate" ]; then
    "$BIN/provshmcreate"
fi
echo "Starting node 1 in $NODE_DIR"
echo "  node file:  $NODE_DIR/etc/node.conf"
echo "  logs:       $NODE_DIR/log (vytnode.log; <program>.out per program)"
echo "  provisioning: Xdm1 (provisiond) keeps the seeded translation data; XdmDbRegistrar1 (provdbsyncd)"
echo "              writes queued registrations into the node database ($NODE_DIR/data/node.db)"
SIP_HOST="$(grep -m1 '^SipAddress/1/IPv4' "$NODE_DIR/etc/config" | sed 's/.*= *//')"
SIP_LISTEN="$(grep -m1 '^Quv/Sip/IpPort' "$NODE_DIR/etc/config" | sed 's/.*= *//')"
echo "  SIP:        uagate11 listens on $SIP_HOST:$SIP_LISTEN (UDP and TCP); uagate22 is its standby"
CSTA_LISTEN="$(grep -m1 '^wiB/CSTA/ListenerPortNumber' "$NODE_DIR/etc/config" | sed 's/.*= *//')"
echo "  CSTA:       ctigate11 listens for CTI applications on 127.0.0.1:$CSTA_LISTEN (TCP; the application"
echo "              at 127.0.0.1 is provisioned); try: $BIN/ctiapp -p $CSTA_LISTEN -m 2001 2001 2002"
echo "  phones:     2001-2004 (passwords in $PASSWORDS); a number's phone address:"
echo "              scripts/set-contact.sh <number> <host:port>"
echo "Ctrl-C stops it (the programs get the shutdown request first)."
exec "$BIN/vytnode"
