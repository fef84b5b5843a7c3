// Process-wide settings of the SIP libraries (cSipCmnControl): the values
// that the lists, queues, events, timers, transactions and applications
// read. Built when the library is loaded with its defaults;
// sipCmnReadConfig() reads the configuration store at start-up and
// sipCmnReReadConfig() applies one changed key.
//
// Writers: the main thread only (start-up, configuration read and change,
// dispatcher and partner states). Readers: every SIP thread, without a lock.
// Scalar settings are single aligned words or bytes. Texts, lists, the own
// and partner addresses and the interface descriptions are never changed in
// place: a change publishes a new immutable copy of all of them (texts()),
// swapped atomically; copies that were replaced are kept until the object
// ends, so a reference a reader took stays valid.
#pragma once

#include "XlaContactAddr.h"
#include "cIPAddressText.h"
#include "cMsgIPAddress.h"
#include "cSmNetworkInterfaces.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class JNIWrapper;
class cConnHdl;
struct VytComMsg_t;
struct sSwitchSourceIpInfo;

// The signalling manager's current time in seconds (read by the
// transaction table audit).
extern int32_t g_sip_time;

// Emergency-call modes.
enum eE911Mode : int32_t
{
    E911_ENTERPRISE = 0,
    E911_ESRP_1 = 1,
    E911_ESRP_2 = 2,
    E911_PSAP = 3,
};

// Emergency call-data body types and the call-engine PDU type of each.
class ng911CallDataInfo
{
public:
    ng911CallDataInfo();
    // The PDU type of the body type (exact text), 0 for any other.
    int32_t getPduType(const char* bodyType) const;

private:
    std::vector<std::pair<std::string, int32_t>> m_types;   // sorted by text
};

// The emergency mode holder.
class cE911Mode
{
public:
    void setE911mode(eE911Mode mode) { m_mode = mode; }
    eE911Mode getE911mode() const { return m_mode; }
    // Reads "Quv/Main/EmergencyMode": 0..3, any other value gives 0.
    void readE911modeVYT();

private:
    eE911Mode m_mode = E911_ENTERPRISE;
};

// The keys whose changes the library registers for, in registration order.
extern const char* const sipCmnConfigParamList[];
int sipCmnGetCfgParamCount();

// Possible source addresses of one interface description: the connection
// paths a message may be switched to when sending on one of them fails.
struct sSwitchSourceIpTable
{
    static constexpr int MAX_ENTRIES = 8;
    struct sSwitchPath
    {
        int32_t m_path = 0;
        cIPAddressText m_addr;
    };
    sSwitchPath m_entries[MAX_ENTRIES];
    uint8_t m_count = 0;
};

// Own and partner address slots of one kind of interfaces (normal or
// server-to-server), each [0] IPv4 and [1] IPv6; group 2 is the second
// address group of the same node.
struct sSipAddressSlots
{
    cIPAddressText own[2];
    cIPAddressText ownSubnet[2];
    cIPAddressText peer[2];
    cIPAddressText peerSubnet[2];
};

// Texts, lists, addresses and interface descriptions of the settings: one
// immutable copy is current.
struct sSipCmnTexts
{
    std::string healthCheckPrefix[4] = {"9999999991", "9999999992", "9999999993", "9999999994"};
    std::vector<std::string> mobileUaTypes;   // lower case
    std::string protocolVersion = "2.0";
    std::string uaCstaProfile = "undefined";
    std::string privateClusterIp[2] = {"172.16.194.6", "172.16.194.5"};
    std::string memoryManagementDebug = "OFF";
    std::string dummyConnIpAddr[2];
    std::string dummyCodecList;
    std::list<std::string> responsibleDomains;
    std::string m_mtpCodecPriorityList;
    std::string m_ssoDecryptCertPathFileName;
    std::string m_ssoVerifyCertPathFileName;
    std::string m_UcNetworkName;
    std::string m_UcScNetworkName;
    std::string newSoftwareVersion;
    std::string packetPriorityType;
    std::string wildcardedDomains;
    // Own, partner, own server-to-server and partner server-to-server FQDN
    // and DNS SRV name (cSipCmnControl::NAME_*).
    std::string fqdns[4];
    std::string dnsSrvNames[4];
    // The own addresses and names as texts (setSipOwnDomainList).
    std::list<std::string> ownDomains;
    // Node 1 and node 2 physical addresses as configured, and as addresses.
    std::string nodePhyIpAddrText[2];
    cIPAddressText nodePhyIpAddr[2];
    // The interface descriptions: normal and server-to-server.
    cSmNetworkInterfaces nodeIfs{"SipAddress"};
    cSmNetworkInterfaces s2sIfs{"SipServerAddress"};
    // Address slots: [0] normal, [1] server-to-server.
    sSipAddressSlots addrs[2];
    // Source-address tables: [0] normal, [1] server-to-server.
    sSwitchSourceIpTable sourceIps[2];
    std::string processName;
    std::string ownAliasName;
    std::string logicalName;
    std::string softwareVersion;
};

// The current texts and every copy published before (kept so that
// references handed out stay valid). Copying a holder copies the current
// texts (tests save and restore the settings whole). Its members are
// defined in sipCmnControl.cpp: every source that includes this header
// would otherwise compile the texts' copies and the list of versions.
class cSipCmnTextsHolder
{
public:
    cSipCmnTextsHolder();
    cSipCmnTextsHolder(const cSipCmnTextsHolder& o);
    cSipCmnTextsHolder& operator=(const cSipCmnTextsHolder& o);
    ~cSipCmnTextsHolder();
    const sSipCmnTexts& get() const { return *m_current.load(std::memory_order_acquire); }
    void publish(std::unique_ptr<sSipCmnTexts> next);

private:
    std::atomic<const sSipCmnTexts*> m_current{nullptr};
    std::vector<std::unique_ptr<const sSipCmnTexts>> m_versions;
};

// A counter that threads advance together; copying copies its value.
class cSipAtomicCounter
{
public:
    explicit cSipAtomicCounter(int32_t v) : m_value(v) {}
    cSipAtomicCounter(const cSipAtomicCounter& o) : m_value(o.load()) {}
    cSipAtomicCounter& operator=(const cSipAtomicCounter& o)
    {
        m_value.store(o.load());
        return *this;
    }
    int32_t load() const { return m_value.load(std::memory_order_relaxed); }
    void store(int32_t v) { m_value.store(v, std::memory_order_relaxed); }
    // The value before the increment.
    int32_t fetchAdd() { return m_value.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_value;
};

class cSipCmnControl
{
public:
    cSipCmnControl();

    // Reads every setting, in the order of the settings table; a key that
    // cannot be read keeps its setting. Run between sipVytCfgBeginParam and
    // sipVytCfgEndParam; always 0.
    long sipCmnReadConfig();
    // Applies the changed key `name`: false when the key is one of the
    // library's (whether or not the read worked), true otherwise so that the
    // caller goes on with its own keys.
    bool sipCmnReReadConfig(const char* name);
    // A few settings kept here are the signalling manager's own keys (timer
    // T4, the user=phone mode, UPDATE support): read with the others at
    // start, but on change only when the manager re-reads them, in its own
    // parameter read (the count gets the successful read). False when `name`
    // is none of them.
    bool sipCmnReReadManagerKey(const char* name, int& count);
    // Registers (true) or removes change notifications of every key of
    // sipCmnConfigParamList for the process: 0, or 1 on failure.
    int sipCmnVytConfigMgrRegister(bool reg, const char* process);
    // Number of successful reads of the last sipCmnReadConfig.
    int lastReadCount() const { return m_lastReadCount; }

    // The current texts and lists.
    const sSipCmnTexts& texts() const { return m_texts.get(); }

    // tick clock := process tick count (times) × milliseconds per tick.
    void updateClockTime();
    // The tick clock plus the node's moved clock (VytClock.h; 0 on a node
    // without one), read at the call: the SIP timers and transaction ages
    // follow a clock that tests move, from the moment it moves.
    int64_t getClockTime() const;
    // The tick clock alone, for what watches the process's own progress in
    // real time (the thread monitor).
    int64_t getTickTime() const { return m_clockTime; }
    // Sets the clock directly (tests and tools that move time by hand); the
    // clock then stays where it was put: updateClockTime leaves it alone
    // until releaseClockTime.
    void setClockTime(int64_t ms)
    {
        m_clockTime = ms;
        m_clockHeld = true;
    }
    void releaseClockTime() { m_clockHeld = false; }
    // Seconds of g_sip_time when the transaction table was last audited.
    int32_t getLastTxAuditTime() const { return m_lastTxAuditTime; }
    void setLastTxAuditTime(int32_t s) { m_lastTxAuditTime = s; }

    int32_t getTickLength() const { return m_tickLength; }
    int32_t getConstructionTime() const { return m_constructionTime; }

    // Platform context type: 65 on node 1, 79 on node 2.
    int32_t getContextType() const { return m_contextType; }
    void setContextType(int32_t t) { m_contextType = t; }
    int32_t getNodeNumber() const { return m_nodeNumber; }
    void setNodeNumber(int32_t n) { m_nodeNumber = n; }
    const std::string& getLogicalName() const { return texts().logicalName; }
    void setLogicalName(const std::string& name);
    // Transaction ids: the next one is taken by the transaction layer.
    cSipAtomicCounter m_transactionIdCounter{2147483647};
    // Parameter block carried by every listening-point registration.
    static constexpr int SIP_PLUGIN_PARAMS_SIZE = 76;
    const unsigned char* getPluginParams() const { return m_pluginParams; }
    // Fills the block with int32 2, the instance key and the own alias
    // (at most 65 characters, zero-terminated in 68 bytes).
    void sipSetupOtherCfgData();

    // States of the own and the partner transport dispatcher and of the
    // partner signalling process: 4 fully running, 1 not running.
    static constexpr int32_t TTUD_STATE_RUNNING = 4;
    int32_t m_ownTtudState = TTUD_STATE_RUNNING;
    int32_t m_partnerTtudState = 1;
    int32_t m_partnerSipProcState = 1;

    bool isMultiThreaded() const { return m_multiThreaded; }
    void setMultiThreaded(bool on) { m_multiThreaded = on; }

    int32_t getT1() const { return m_t1; }
    int32_t getT2() const { return m_t2; }
    // T4: how long a message may stay in the network; a UDP transaction
    // that ended stays that long to absorb repeats (timers I and K).
    int32_t getT4() const { return m_t4; }
    void setTimers(int32_t t1, int32_t t2)
    {
        m_t1 = t1;
        m_t2 = t2;
    }
    void setT4(int32_t t4) { m_t4 = t4; }
    int32_t getMaxMsgQueueSize() const { return m_maxMsgQueueSize; }
    void setMaxMsgQueueSize(int32_t n) { m_maxMsgQueueSize = n; }

    // ---- Queue thresholds -------------------------------------------------------
    // Ladder of parse-queue levels (unsigned arithmetic, wrapping): first,
    // four steps of 20 % towards the drop threshold, four steps of 20 % from
    // the drop threshold towards the maximum, the maximum.
    void setParseQThresh(uint32_t first, uint32_t drop, uint32_t maximum);
    // The ladder from the parse-queue maximum threshold, the drop threshold
    // and the maximum message queue size.
    void setQueueThresholds();
    uint32_t m_setParseThresh_l1 = 2000;
    uint32_t m_setParseThresh_l1_1 = 2200;
    uint32_t m_setParseThresh_l1_2 = 2400;
    uint32_t m_setParseThresh_l1_3 = 2600;
    uint32_t m_setParseThresh_l1_4 = 2800;
    uint32_t m_setParseThresh_l2 = 3000;
    uint32_t m_setParseThresh_l3 = 4700;
    uint32_t m_setParseThresh_l4 = 6400;
    uint32_t m_setParseThresh_l5 = 8100;
    uint32_t m_setParseThresh_l6 = 9950;
    uint32_t m_parseQMaxThresh = 2000;
    uint32_t m_dropParseQThresh = 900;
    uint32_t m_setParseDropThresh = 3000;

    // ---- Emergency mode and feature switches ------------------------------------
    eE911Mode getE911mode() const { return m_e911.getE911mode(); }
    void setE911mode(eE911Mode mode) { m_e911.setE911mode(mode); }
    void readE911modeVYT() { m_e911.readE911modeVYT(); }
    bool isEnterprise911modeEnabled() const { return E911Mode() == E911_ENTERPRISE; }
    bool isESRPmodeEnabled() const { return E911Mode() == E911_ESRP_1 || E911Mode() == E911_ESRP_2; }
    bool isPSAPmodeEnabled() const { return E911Mode() == E911_PSAP; }
    int32_t getPudTypeForXmlType(const char* bodyType) const { return m_ng911CallDataInfo.getPduType(bodyType); }
    bool isMLPPEnabled() const { return m_mllpFeature; }
    bool isFRN10635Enabled() const { return m_ecpFeature; }
    // The highest precedence level a received Resource-Priority may give a
    // call of a line ("Quv/Sip/PrecedenceMaxLine") or a trunk
    // ("Quv/Sip/PrecedenceMaxTrunk"): 0 routine (default) to 9; a request
    // asking more is capped, traced.
    int precedenceMaxLine() const { return m_precedenceMaxLine; }
    int precedenceMaxTrunk() const { return m_precedenceMaxTrunk; }
    bool isFeatureQoSCDRsEnabled() const;

    // ---- Settings read from the configuration (see the settings table) ----------
    int32_t m_mobileClientMinRegExpiration = 605;
    bool m_bestEffortSRTP = false;
    bool m_bestEffortSRTPSDES = false;
    bool m_anatSupport = false;
    bool m_iceInterworking = false;
    bool m_iceNoUpdatedOffer = false;
    bool m_allowDualStackIce = false;
    bool m_suppressDTLS = false;
    bool m_dualPathFallbackToReuse = true;
    bool m_identityVerification = false;
    int32_t m_privateClusterBasePort = 15000;
    uint8_t m_authClientQopPreference = 3;
    bool m_authResponseEveryone = false;
    bool m_authElementStateEnabled = false;
    bool m_authServiceStateEnabled = false;
    int32_t m_subscribeNotifyElementStateTimer = 0;
    bool m_uaCstaEnable = false;
    int32_t m_minRegisterTime = 9999;        // seconds
    int32_t m_yrvoExtendedRegisterTime = 0;  // seconds
    bool m_setRUriToTelUri = false;
    // ";user=phone" in outgoing call URIs: 0 never, 1 unless the caller's
    // identity is restricted, 2 always.
    int32_t m_phoneUserParameter = 1;
    uint8_t m_dsTos = 0;
    int32_t m_maxCalls = 80000;
    int32_t m_maxTransactions = 30000;
    bool m_enableStaleTxnLog = true;
    double m_randomizeExpiration = 0.25;
    int32_t m_dummyConnectionPort = 50000;
    // Minimum expiry (seconds) a 423 Interval Too Brief names in its
    // Min-Expires ("Quv/Sip/Min_Expires").
    int32_t m_minExpires = 60;
    bool m_enforceDNSResolutionOnRegistration = false;
    bool m_verifyResponsibleDomains = false;
    bool m_sdpSessionMaintainer = false;
    bool m_secure3rdParty = false;
    bool m_mllpFeature = false;
    bool m_ecpFeature = false;
    int m_precedenceMaxLine = 0;
    int m_precedenceMaxTrunk = 0;
    bool m_updateSdpSession = false;
    bool m_passiveForking = false;
    // This switch supports UPDATE ("Quv/Sip/SipUpdateSupported").
    bool m_sipUpdateSupported = false;
    bool m_qosCDRs = false;
    uint32_t m_keysetDeflectTransactionsTimeOut = 30000;

    const cMsgIPAddress& getNodePhyIpAddr(int node) const { return texts().nodePhyIpAddr[node == 2 ? 1 : 0].address(); }
    const std::string& getNodePhyIpAddrText(int node) const { return texts().nodePhyIpAddrText[node == 2 ? 1 : 0]; }
    void setNodePhyIpAddr(int node, const char* text);

    // Own listening ports in the order SIP (UDP and TCP), TLS, mutual TLS.
    uint16_t getSipPort(int which) const { return (which >= 0 && which < 3) ? m_ports[which] : 0; }
    // The packet-priority type text ("DSCP" shifts the value).
    const std::string& getPacketPriorityType() const { return texts().packetPriorityType; }
    void setSipPorts(uint16_t sip, uint16_t tls, uint16_t mtls)
    {
        m_ports[0] = sip;
        m_ports[1] = tls;
        m_ports[2] = mtls;
    }
    // The own group-1 addresses of the normal and the server-to-server
    // interfaces of each IP version (as setVirtualAddresses), and the
    // single-address flag.
    void setOwnAddresses(const char* sipV4, const char* s2sV4, const char* sipV6, const char* s2sV6, bool single);

    // TLS port to write for a peer: the TLS port for normal traffic; for
    // server-to-server traffic of type 2 or 3 the mutual-TLS port when the
    // own normal and server-to-server address texts of that version are
    // equal, for other types when the single-address flag is set; else the
    // TLS port.
    uint16_t getTlsPortForFlexIpConfig(bool server2server, XLA::ContactAddrType type) const;

    // The interface descriptions: normal (SIP) and server-to-server.
    const cSmNetworkInterfaces& nodeInterfaces() const { return texts().nodeIfs; }
    const cSmNetworkInterfaces& server2serverInterfaces() const { return texts().s2sIfs; }
    // Publishes changed descriptions: change(normal, server2server) edits
    // a copy.
    template <typename F>
    void updateInterfaces(F change)
    {
        updateTexts([&](sSipCmnTexts& t) { change(t.nodeIfs, t.s2sIfs); });
    }
    bool isSingleAddress() const { return m_singleAddress; }

    // ---- Own addresses and names -------------------------------------
    // Own virtual addresses (IPv4, IPv6) of the SIP interfaces and of the
    // server-to-server interfaces, and the partner node's addresses.
    void setVirtualAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6);
    void setPeerAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6);
    // Own host name mode (the FQDN-enabled indication of the node
    // interfaces): own addresses are written as the host name (address type
    // 1) or a DNS SRV name (type 4) when one is configured.
    bool isOwnHostNameMode() const { return nodeInterfaces().isFqdnEnabled(); }
    void setOwnHostNameMode(bool on)
    {
        updateInterfaces([on](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) { n.setFqdnEnabled(on); });
    }
    // Index of the four names of each kind (FQDN and DNS SRV).
    enum eNameSlot : int
    {
        NAME_OWN = 0,
        NAME_PARTNER = 1,
        NAME_OWN_S2S = 2,
        NAME_PARTNER_S2S = 3,
    };
    const std::string& getOwnHostName() const { return texts().fqdns[NAME_OWN]; }
    void setOwnHostName(const std::string& name) { setFqdn(NAME_OWN, name); }
    const std::string& getFqdn(int i) const { return texts().fqdns[(i >= 0 && i < 4) ? i : 0]; }
    void setFqdn(int i, const std::string& name);
    const std::string& getDnsSrvName(int i) const { return texts().dnsSrvNames[(i >= 0 && i < 4) ? i : 0]; }
    void setDnsSrvName(int i, const std::string& name);

    // Recomputes the own, partner and group-2 addresses, the names, the
    // single-address flag, the switch-source flags and the own domain list
    // from the two interface descriptions and the node keys
    // "Quv/Main/node1PhyIpAddr" and "Quv/Main/node2PhyIpAddr" (context type
    // 65: this is node 1, 79: node 2). `count` counts the reads (9999 for an
    // unknown context type). Unless `readIsOpen`, the call opens and closes
    // its own read and returns the failure of either; else 0.
    int setSipVipAndFqdn(int& count, bool readIsOpen);
    // Reads a node address key into `text` and, unless version is 0, into
    // `address` when it parses as that version. False (traced and logged)
    // when the key cannot be read or does not convert.
    bool ReadNodeIPAddress(const char* key, std::string& text, cIPAddressText& address, int version);
    // The own domain list: every own and partner address of both groups and
    // both interface kinds, then the eight names.
    void setSipOwnDomainList();
    const std::list<std::string>& getSipOwnDomainList() const { return texts().ownDomains; }
    // The single-address flag: one address (each IP version) serves normal
    // and server-to-server traffic.
    void checkForFlexibleIPConfiguration();
    // The own address of the type (IPv6 for 3, else IPv4): group 1 while
    // the own dispatcher is fully running, else group 2.
    const cMsgIPAddress& getVirtualIpAddrBinary(XLA::ContactAddrType type) const;
    const cMsgIPAddress& getVirtualIpAddrBinaryServer2Server(XLA::ContactAddrType type) const;
    // The partner's group-1 address of the type.
    const cMsgIPAddress& getPeerIpAddrBinary(XLA::ContactAddrType type) const;
    const cMsgIPAddress& getPeerIpAddrBinaryServer2Server(XLA::ContactAddrType type) const;
    // Own host test by type: 2 and 3 compare `address` with the eight slots
    // of the version; 4 compares `host` with the four DNS SRV names, other
    // types with the four FQDNs (and, on an AS-SIP appliance, the UC
    // network names), ignoring case.
    bool isSameHostAsWiB(const char* host, XLA::ContactAddrType type, const cMsgIPAddress& address) const;

    // Own address text on the handle's connection path, from the
    // server-to-server description when the handle's flag is set: the IPv6
    // address for type 3, else IPv4; when names are enabled, for type 1 the
    // FQDN of the path and for type 4 the DNS SRV name of LOCAL_PRIM, each
    // when set. Never null: without an address a fixed placeholder host is
    // returned (and traced and logged). The text stays valid (a published
    // copy).
    const char* getIpAddrDotted(const cConnHdl& hdl, XLA::ContactAddrType type) const;
    // The own address of the handle's connection path (IPv6 for type 3,
    // else IPv4) from the description the handle's flag chooses; the empty
    // address when there is none.
    const cMsgIPAddress& getIpAddrBinary(const cConnHdl& hdl, XLA::ContactAddrType type) const;
    // Own virtual address (or host / DNS SRV name) of the address type.
    std::string getVirtualIpAddrDotted(XLA::ContactAddrType type, bool forceHostName = false) const;
    std::string getVirtualIpAddrDottedServer2Server(XLA::ContactAddrType type) const;
    std::string getPeerIpAddrDotted(XLA::ContactAddrType type) const;
    std::string getPeerIpAddrDottedServer2Server(XLA::ContactAddrType type) const;
    const cMsgIPAddress& getVirtualIpAddr(int ipVersion, bool server2server) const
    {
        return texts().addrs[server2server ? 1 : 0].own[ipVersion == 6 ? 1 : 0].address();
    }

    // Transport dispatcher of a connection path (0..5) in both descriptions:
    // its destination, configuration-manager alias and process.
    void setTtudAlias(int path, const std::string& alias);
    // The dispatcher alias (the description's destination) of the handle's
    // connection path and the own address of that path in the IP version
    // (eIPAddressVersion 2 or 10; 4 and 6 are taken as well), from the
    // server-to-server description when the handle's flag is set. The
    // default path without an address of its own has the own group-1
    // address. No address: `local` is cleared.
    void getTtudAliasAndIP(const cConnHdl& hdl, std::string& alias, cMsgIPAddress& local, int ipVersion) const;
    // A transport name as this process sends to it: a node's own names
    // ("ttudProcN", "ttudGroupN") are known on that node only, so the other
    // node's carry "@N"; any other name as it is.
    std::string transportNameFromHere(const std::string& alias) const;
    // The name is the transport of the other node of the pair.
    bool isPartnerNodeTransport(const std::string& alias) const;
    // Fills the two source-address tables: with switch source IP off the
    // own node's IPv4 address, with it on (instance keys 11, 12, 21, 22)
    // the LOCAL_PRIM and the REMOTE_PRIM IPv4 addresses, each with its
    // connection path.
    void setSmTtudBindings();
    const sSwitchSourceIpTable& getSwitchSourceIpTable(bool server2server) const
    {
        return texts().sourceIps[server2server ? 1 : 0];
    }
    // Next connection path of a message whose sending failed, from the
    // source-address table of the description (see sSwitchSourceIpInfo);
    // the current path when none is left or when the next path's transport
    // dispatcher does not run (that attempt is not counted).
    int findNextTtudConnectionPathAndUpdate(sSwitchSourceIpInfo* info, int currentPath, bool server2server) const;
    // Whether the transport dispatcher a connection path sends through (the
    // own node's or the partner's) runs; true for a dispatcher of another name.
    bool pathTransportRunning(int path, bool server2server) const;
    // Whether the transport of node 1 or 2 runs, as observed: this node's
    // own, or the partner's (registered there and the pair link up).
    bool transportOfNodeRunning(int node) const;
    // Traces every address kind of the normal description.
    void traceNetworkInterfaces() const;

    // True when the host names one of our own addresses or names; an IP
    // literal is compared with the own addresses, and with resolve set a
    // host name that is not an own name is resolved and each address
    // compared.
    bool isSameHostAsWiB(const std::string& host, const char* requester, bool resolve) const;
    // The host equals, ignoring case, one of the four DNS SRV names.
    bool isDNSSRV(const std::string& host) const;
    // False when the host denotes this system (isSameHostAsWiB with name
    // resolution), true otherwise: it answers like a text comparison.
    bool sipCompareOwnIPwithHost(const std::string& host) const;

    // Registers (reg true) or removes a listening point at the transport
    // dispatcher `dispatcher`: builds the register (0x1001451, 372 bytes) or
    // unregister (0x1001452, 36 bytes) message and sends it through
    // sipVytComSendMessage. A missing or all-zero address sends nothing and
    // gives 0. 0 sent, 1 the send failed.
    int sipDispatcherRegister(bool reg, const cMsgIPAddress& address, uint16_t port, int32_t transport,
                              int32_t sslType, const char* dispatcher) const;
    // One port of the normal interfaces (UDP then TCP, or TLS with the TLS
    // type normal for 1 and mutual otherwise), both IP versions; the
    // server-to-server form registers TLS always as mutual. 0 or 1 (the IPv4
    // result).
    int sipDispatcherRegister(bool reg, bool tls, int32_t tlsType, uint16_t port) const;
    int sipDispatcherRegisterServer2Server(bool reg, bool tls, uint16_t port) const;
    int sipDispatcherRegister(bool reg, bool tls, int32_t tlsType, uint16_t port, int version) const;
    int sipDispatcherRegisterServer2Server(bool reg, bool tls, uint16_t port, int version) const;
    // Every listening point of one IP version (2 or 10), and of both.
    int sipDispatcherRegister(int version) const;
    int sipDispatcherRegisterServer2Server(int version) const;
    int sipDispatcherRegister() const;
    // The partner node's SIP address (UDP and TCP of the SIP port, both IP
    // versions) as listening points at this node's own transport: for the
    // instance that takes its group over from the partner node, so that the
    // address the partner served is served here once that node is lost
    // (the address has moved to this node). An address still in use where
    // it is (only the partner's instance ended) is refused by the transport.
    int sipRegisterPartnerAddressHere() const;
    // Whether this instance registered the partner's address here: a
    // message for a path of the partner node's transport that cannot be
    // sent there (that node is lost) leaves through this node's transport.
    bool partnerAddressServedHere() const;
    // No longer: this instance is the standby of its group again.
    void partnerAddressNoLongerServed() const;
    // The connection path whose address and transport a message of this
    // instance takes. Once it serves the partner's address here (it took
    // its group over from the partner node), a path of this node's own
    // address stands for the partner's: the group speaks from the address
    // that moved with it, through the partner's transport while that runs
    // and through this node's once that node is lost. Other paths and the
    // server-to-server interfaces are kept.
    int32_t servedPath(bool server2server, int32_t path) const;
    // This node's own transport process ("ttudProc1" or "ttudProc2").
    std::string ownTransportName() const;
    int sipDispatcherRegisterServer2Server() const;
    // Switch-source-IP flags of the normal and the server-to-server
    // interfaces: listening points on the node's own (LOCAL_PRIM) or the
    // partner's (REMOTE_PRIM) address instead of the default path.
    bool m_switchSourceIp = false;
    bool m_switchSourceIpServer2Server = false;
    // One address serves normal and server-to-server traffic in both IP
    // versions.
    bool isSingleAddressSystem() const;

    // Observation of the own and the partner transport dispatcher
    // ("ttudProc1"/"ttudProc2" by node number) and of the partner signalling
    // process ("uagate21" on node 1, "uagate11" on node 2), with their
    // current states.
    void observeTTUDProcessQueueInfo();
    void observeSipPartnerProcess();
    // A process-status message of the node manager (72 bytes: name, status
    // at offset 68): sets the state of the process it names. A shorter
    // message or a name without its NUL is ignored. When the own or the
    // partner transport dispatcher is fully running again after it was not
    // (it was started again and holds no listening point), every listening
    // point is registered again, as at start.
    void sipHandleVytMsgNmProcessStatus(const VytComMsg_t& msg);

    // ---- Process identity ----------------------------------------------
    const std::string& getProcessName() const { return texts().processName; }
    void setProcessName(const std::string& name);
    const std::string& getOwnAliasName() const { return texts().ownAliasName; }
    void setOwnAliasName(const std::string& name);
    // Software version text written in the Server header.
    const std::string& getSoftwareVersion() const { return texts().softwareVersion; }
    void setSoftwareVersion(const std::string& v);
    // The version text "Quv/Main/NewSoftwareVersion" names (User-Agent of trunk legs).
    const std::string& getNewSoftwareVersion() const { return texts().newSoftwareVersion; }
    void setNewSoftwareVersion(const std::string& v);
    // "Quv/Main/YOCOperatingAsASSIPAppliance".
    bool getAsSipAppliance() const { return m_AsSipAppliance; }
    void setAsSipAppliance(bool on) { m_AsSipAppliance = on; }
    // "Quv/Sip/UagateAutoRecovery": a process with a severe fault ends so
    // that the platform restarts it.
    bool isUagateAutoRecovery() const { return m_uagateAutoRecovery; }
    void setUagateAutoRecovery(bool on) { m_uagateAutoRecovery = on; }
    int E911Mode() const { return m_e911.getE911mode(); }
    void setE911Mode(int mode) { m_e911.setE911mode(static_cast<eE911Mode>(mode)); }
    // Instance key of this signalling process (11, 12, 21, 22), written in
    // the parameters of its listening points at the transport dispatcher.
    int32_t getInstanceKey() const { return m_instanceKey; }
    void setInstanceKey(int32_t key) { m_instanceKey = key; }

    // ---- Subscribers and devices -----------------------------------------
    // "Quv/Sip/BypassDA" bit set.
    int32_t getBypassDAFlags() const { return m_bypassDA; }
    void setBypassDAFlags(int32_t bits) { m_bypassDA = bits; }
    // True when the DN is a health-check number.
    bool bypassDA(const char* dn) const;
    // "Quv/Sip/AllowedMobileUserAgentTypes", lower case.
    const std::vector<std::string>& getAllowedMobileUserAgentTypes() const { return texts().mobileUaTypes; }
    void setAllowedMobileUserAgentTypes(const std::vector<std::string>& types);
    // Health-check prefixes: the office code followed by 1, 2, 3 and 4.
    const std::string& getHealthCheckPrefix(int i) const
    {
        return texts().healthCheckPrefix[(i >= 1 && i <= 4) ? i - 1 : 0];
    }
    void setOfficeCode(const std::string& code);
    bool isSystemHealthCheck1() const { return m_healthCheck1; }
    bool isSystemHealthCheck2() const { return m_healthCheck2; }
    void setSystemHealthChecks(bool one, bool two)
    {
        m_healthCheck1 = one;
        m_healthCheck2 = two;
    }

    // ---- Authentication ----------------------------------------------------
    struct sAuthSettings
    {
        bool m_cleanAuthentication = false;   // "Quv/Sip/CleanAuthentication"
        bool m_authTraverseViaHdrs = false;   // "Quv/Sip/AuthTraverseViaHdrs"
        bool m_yrvoMutualAuth = false;        // "Quv/MobileClient/YRVOMutualAuth" == 1
        int32_t m_enableSBCunregister = 1;    // "Quv/Sip/EnableSBCunregister"
        int32_t m_centralSbcSupport = 1;      // "Quv/Sip/CentralSbcSupport"
        int32_t m_authReplayAttackCheck = 0;  // "Quv/Sip/AuthReplayAttackCheck"
        int32_t m_authServerQopOptions = 0x1f;  // "Quv/Sip/AuthServerQopOptions"
        int32_t m_authNonceLifetime = 300;    // seconds, "Quv/Sip/AuthNonceLifetime"
        int32_t m_authMaxAttempts = 5;        // "Quv/Sip/AuthMaxAttempts"
        int32_t m_authInfoTableSize = 20000;  // "Quv/Sip/sipAuthInfoTableSize"
        int32_t m_accessTokenLifeTime = 10000;  // minutes, "Quv/Sip/AccessTokenLifeTime"
        int32_t m_ssoDocClockSkew = 30;  // seconds a document may be dated ahead, "Quv/Sip/SSODocClockSkew"
        bool m_enableSSOAuthentication = false;  // "Quv/Sip/EnableSSOAuthentication"
        // Server secret of the digest nonces ("Quv/Sip/AuthNonceSecret");
        // random per process when not configured, until uagate takes the
        // node's own (sipTakeNodeNonceSecret).
        std::string m_nonceSecret;
        bool m_nonceSecretConfigured = false;  // the setting gave the secret
    };
    const sAuthSettings& auth() const { return m_auth; }
    sAuthSettings& auth() { return m_auth; }
    bool isAuthEnabled() const { return m_authEnabled; }
    // Switching authentication from on to off empties the
    // authentication-info table.
    void setAuthEnabled(bool on);
    // Single-sign-on key files: decryption (key-store path "/" key-store
    // name) and verification (certificate store "/" certificates name).
    const std::string& getSsoDecryptionFile() const { return texts().m_ssoDecryptCertPathFileName; }
    const std::string& getSsoVerificationFile() const { return texts().m_ssoVerifyCertPathFileName; }
    void setSsoFiles(const std::string& decryption, const std::string& verification);
    // "Quv/Main/MaxEPsInAssociationChain": 1..5, 1 while central SBC
    // support is off.
    int32_t getMaxEPsInAssociationChain() const;
    // A negative value becomes 1, a value above 5 becomes 5.
    void setMaxEPsInAssociationChain(int32_t n) { m_maxEPsInAssociationChain = n < 0 ? 1 : (n > 5 ? 5 : n); }

    // ---- Host name resolution -----------------------------------------------
    const std::string& getWildcardedResponsibleDomains() const { return texts().wildcardedDomains; }
    void setWildcardedResponsibleDomains(const std::string& d);
    bool useNSCDForDNSLookup() const { return m_useNscd; }
    void setUseNSCDForDNSLookup(bool on) { m_useNscd = on; }
    int32_t getBlacklistedFqdnTimeout() const { return m_blacklistedFqdnTimeout; }
    void setBlacklistedFqdnTimeout(int32_t s) { m_blacklistedFqdnTimeout = s; }

    // A new flag value of clean authentication: asks the store, through the
    // management bridge, to switch central SBC support and authentication on
    // and Via traversal off; the result of the last request (1 without a
    // bridge).
    int requestCleanAuthentication(JNIWrapper* wrapper);

    static constexpr int32_t DEFAULT_T1 = 500;
    static constexpr int32_t DEFAULT_T2 = 4000;
    static constexpr int32_t DEFAULT_T4 = 5000;
    static constexpr int32_t DEFAULT_MAX_MSG_QUEUE_SIZE = 10000;

private:
    struct sCfgRow;
    static const std::vector<sCfgRow>& configRows();
    // Publishes a changed copy of the texts.
    template <typename F>
    void updateTexts(F change);
    // Port change of one of the three listening ports (0 SIP, 1 TLS, 2 MTLS).
    void changePort(int which, int32_t newPort);
    // Stores a port of 1..65535; any other value keeps the old port.
    void storePort(int which, int32_t port);
    uint8_t dsTosOf(int32_t value) const;
    // The single-sign-on key-store (decrypt) or certificate file: path "/"
    // name, read from its path and name keys.
    void readSsoFile(int& count, bool decrypt, bool change, bool nameKeyChanged);
    // Listening address and dispatcher of the instance: 0 chosen, 1 invalid
    // instance key, 2 nothing to register (standby without partner dispatcher).
    // The per-port registration forms: TLS alone, or UDP then TCP.
    int registerPortForms(bool reg, bool server2server, bool tls, int32_t sslType, uint16_t port, int version,
                          int32_t tracedSsl) const;
    int chooseListeningPoint(bool server2server, bool normalSwitchFlag, int version, cMsgIPAddress& address,
                             std::string& dispatcher) const;
    // The own address of a connection path (see getTtudAliasAndIP), or null.
    const cIPAddressText* ownPathAddress(bool server2server, int32_t path, bool v6) const;
    // New type-of-service byte: stored and every listening point registered again.
    void applyDsTos(int32_t value);

    cSipCmnTextsHolder m_texts;
    int m_lastReadCount = 0;

    // Set by the constructor: the SIP code keeps per-thread lists.
    bool m_multiThreaded = true;
    int64_t m_clockTime = 0;
    bool m_clockHeld = false;
    int32_t m_lastTxAuditTime = 0;
    int32_t m_tickLength = 10;
    int32_t m_constructionTime = 0;
    int32_t m_contextType = 65;
    int32_t m_nodeNumber = 1;
    unsigned char m_pluginParams[SIP_PLUGIN_PARAMS_SIZE] = {};
    int32_t m_t1 = DEFAULT_T1;
    int32_t m_t2 = DEFAULT_T2;
    int32_t m_t4 = DEFAULT_T4;
    int32_t m_maxMsgQueueSize = DEFAULT_MAX_MSG_QUEUE_SIZE;
    uint16_t m_ports[3] = {5060, 5061, 5161};
    bool m_singleAddress = false;

    bool m_AsSipAppliance = false;
    bool m_uagateAutoRecovery = true;
    cE911Mode m_e911;
    ng911CallDataInfo m_ng911CallDataInfo;
    int32_t m_instanceKey = 1;
    int32_t m_bypassDA = 0;
    bool m_healthCheck1 = true;
    bool m_healthCheck2 = true;
    sAuthSettings m_auth;
    bool m_authEnabled = false;
    int32_t m_maxEPsInAssociationChain = 1;
    bool m_useNscd = false;
    int32_t m_blacklistedFqdnTimeout = 3600;
};

template <typename F>
void cSipCmnControl::updateTexts(F change)
{
    auto next = std::make_unique<sSipCmnTexts>(texts());
    change(*next);
    m_texts.publish(std::move(next));
}

extern cSipCmnControl sipCmnControl;
