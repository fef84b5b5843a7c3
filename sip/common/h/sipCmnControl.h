// Process-wide settings of the SIP libraries (cSipCmnControl): the values
// that the lists, queues, events and timers read. Built when the library is
// loaded with its defaults; readConfig() reads the configuration store at
// start-up and on every change.
#pragma once

#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "sipSmNetworkInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

class cConnHdl;
struct sSwitchSourceIpInfo;

class cSipCmnControl
{
public:
    cSipCmnControl();

    // Reads "Quv/Sip/Timer_T1", "Quv/Sip/Timer_T2",
    // "Quv/Sip/max_message_queue_size" (defaults kept for keys that are
    // absent or not positive numbers) and the node-1 and node-2 physical
    // addresses "Quv/Main/node1PhyIpAddr", "Quv/Main/node2PhyIpAddr".
    void readConfig();
    // A change notification of one key: reads the settings again and runs
    // the key's action ("Quv/Sip/SipDumpFQDNHeap" dumps the host-name cache).
    void onConfigChange(const char* key);

    // clock := process tick count (times) × milliseconds per tick.
    void updateClockTime();
    int64_t getClockTime() const { return m_clockTime; }
    // Sets the clock directly (tests and tools that move time by hand); the
    // clock then stays where it was put: updateClockTime leaves it alone
    // until releaseClockTime.
    void setClockTime(int64_t ms)
    {
        m_clockTime = ms;
        m_clockHeld = true;
    }
    void releaseClockTime() { m_clockHeld = false; }

    bool isMultiThreaded() const { return m_multiThreaded; }
    void setMultiThreaded(bool on) { m_multiThreaded = on; }

    int32_t getT1() const { return m_t1; }
    int32_t getT2() const { return m_t2; }
    void setTimers(int32_t t1, int32_t t2)
    {
        m_t1 = t1;
        m_t2 = t2;
    }
    // ---- Transaction layer ------------------------------------------------
    // "Quv/Sip/sip_max_transactions": size of the transaction table.
    int32_t getMaxTransactions() const { return m_maxTransactions; }
    void setMaxTransactions(int32_t n) { m_maxTransactions = n; }
    // "Quv/Sip/EnableStaleTxnLog": stale transactions freed by the audit are
    // written to the operator log.
    bool isStaleTxnLogEnabled() const { return m_staleTxnLog; }
    void setStaleTxnLogEnabled(bool on) { m_staleTxnLog = on; }
    // Transaction-id counter: the next id, advanced by one atomically (it
    // wraps); the signalling manager sets its start value.
    uint32_t nextTxId();
    uint32_t getTxIdCounter() const { return m_txIdCounter; }
    void setTxIdCounter(uint32_t v) { m_txIdCounter = v; }
    // Seconds of g_sip_time when the transaction table was last audited.
    int32_t getLastTxAuditTime() const { return m_lastTxAuditTime; }
    void setLastTxAuditTime(int32_t s) { m_lastTxAuditTime = s; }

    int32_t getMaxMsgQueueSize() const { return m_maxMsgQueueSize; }
    void setMaxMsgQueueSize(int32_t n) { m_maxMsgQueueSize = n; }

    const cMsgIPAddress& getNodePhyIpAddr(int node) const { return m_nodePhyIpAddr[node == 2 ? 1 : 0]; }
    void setNodePhyIpAddr(int node, const char* text) { m_nodePhyIpAddr[node == 2 ? 1 : 0].setIPAddress(text); }

    // Own listening ports in the order SIP (UDP and TCP), TLS, mutual TLS.
    uint16_t getSipPort(int which) const { return (which >= 0 && which < 3) ? m_ports[which] : 0; }
    void setSipPorts(uint16_t sip, uint16_t tls, uint16_t mtls)
    {
        m_ports[0] = sip;
        m_ports[1] = tls;
        m_ports[2] = mtls;
    }
    // The node's SIP address and its server-to-server address of each IP
    // version, and whether one address serves both.
    void setOwnAddresses(const char* sipV4, const char* s2sV4, const char* sipV6, const char* s2sV6, bool single);

    // TLS port to write for a peer: the mutual-TLS port for server-to-server
    // traffic when the node's SIP address of that kind is also its
    // server-to-server address (for other kinds: when one address serves
    // both), else the TLS port.
    uint16_t getTlsPortForFlexIpConfig(bool server2server, XLA::ContactAddrType type) const;

    // The node addresses and the server-to-server addresses of the cluster,
    // and whether one address serves SIP and server-to-server traffic.
    cSmNetworkInterfaces& nodeInterfaces() { return m_nodeIfs; }
    cSmNetworkInterfaces& server2serverInterfaces() { return m_s2sIfs; }
    const cSmNetworkInterfaces& nodeInterfaces() const { return m_nodeIfs; }
    const cSmNetworkInterfaces& server2serverInterfaces() const { return m_s2sIfs; }
    bool isSingleAddress() const { return m_singleAddress; }

    // ---- Own addresses and names -------------------------------------
    // Own virtual addresses (IPv4, IPv6) of the SIP interfaces and of the
    // server-to-server interfaces, and the partner node's addresses.
    void setVirtualAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6);
    void setPeerAddresses(const char* v4, const char* v6, const char* s2sV4, const char* s2sV6);
    // Own host name mode: own addresses are written as the host name
    // (address type 1) or a DNS SRV name (type 4) when one is configured.
    bool isOwnHostNameMode() const { return m_ownHostNameMode; }
    void setOwnHostNameMode(bool on) { m_ownHostNameMode = on; }
    const std::string& getOwnHostName() const { return m_ownHostName; }
    void setOwnHostName(const std::string& name) { m_ownHostName = name; }
    // DNS SRV names 0..3 (one per connection path).
    const std::string& getDnsSrvName(int i) const { return m_dnsSrvNames[(i >= 0 && i < 4) ? i : 0]; }
    void setDnsSrvName(int i, const std::string& name)
    {
        if (i >= 0 && i < 4)
            m_dnsSrvNames[i] = name;
    }

    // Own address text on the handle's connection path: the IPv6 address for
    // type 3, else IPv4; in own-host-name mode the host name for type 1 and
    // the DNS SRV name for type 4 when configured. Never null: without an
    // address a fixed placeholder host is returned (and traced and logged).
    // An address text stays valid until the same thread has made eight
    // further calls; a name until the configuration changes.
    const char* getIpAddrDotted(const cConnHdl& hdl, XLA::ContactAddrType type) const;
    // Own virtual address (or host / DNS SRV name) of the address type.
    std::string getVirtualIpAddrDotted(XLA::ContactAddrType type, bool forceHostName = false) const;
    std::string getVirtualIpAddrDottedServer2Server(XLA::ContactAddrType type) const;
    std::string getPeerIpAddrDotted(XLA::ContactAddrType type) const;
    std::string getPeerIpAddrDottedServer2Server(XLA::ContactAddrType type) const;
    const cMsgIPAddress& getVirtualIpAddr(int ipVersion, bool server2server) const
    {
        return server2server ? m_s2sVirtAddr[ipVersion == 6 ? 1 : 0] : m_virtAddr[ipVersion == 6 ? 1 : 0];
    }

    // Transport dispatcher alias of each connection path (0..3).
    void setTtudAlias(int path, const std::string& alias)
    {
        if (path >= 0 && path < 4)
            m_ttudAlias[path] = alias;
    }
    // The dispatcher alias of the handle's connection path and the own
    // address of that path in the IP version (eIPAddressVersion 2 or 10;
    // 4 and 6 are taken as well), taken from the server-to-server set when
    // the handle's flag is set. No address: `local` is cleared.
    void getTtudAliasAndIP(const cConnHdl& hdl, std::string& alias, cMsgIPAddress& local, int ipVersion) const;
    // Next connection path of a message whose sending failed (see
    // sSwitchSourceIpInfo); the current path when none is left.
    int findNextTtudConnectionPathAndUpdate(sSwitchSourceIpInfo* info, int currentPath, bool server2server) const;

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

    // ---- Process identity ----------------------------------------------
    const std::string& getProcessName() const { return m_processName; }
    void setProcessName(const std::string& name) { m_processName = name; }
    const std::string& getOwnAliasName() const { return m_ownAliasName; }
    void setOwnAliasName(const std::string& name) { m_ownAliasName = name; }
    // Software version text written in the Server header.
    const std::string& getSoftwareVersion() const { return m_softwareVersion; }
    void setSoftwareVersion(const std::string& v) { m_softwareVersion = v; }
    bool getAsSipAppliance() const { return m_sipAppliance; }
    void setAsSipAppliance(bool on) { m_sipAppliance = on; }
    // "Quv/Sip/UagateAutoRecovery": a process with a severe fault ends so
    // that the platform restarts it.
    bool isUagateAutoRecovery() const { return m_uagateAutoRecovery; }
    void setUagateAutoRecovery(bool on) { m_uagateAutoRecovery = on; }
    int E911Mode() const { return m_e911Mode; }
    void setE911Mode(int mode) { m_e911Mode = mode; }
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
    const std::vector<std::string>& getAllowedMobileUserAgentTypes() const { return m_mobileUaTypes; }
    void setAllowedMobileUserAgentTypes(const std::vector<std::string>& types) { m_mobileUaTypes = types; }
    // Health-check prefixes: the office code followed by 1, 2, 3 and 4.
    const std::string& getHealthCheckPrefix(int i) const { return m_healthCheckPrefix[(i >= 1 && i <= 4) ? i - 1 : 0]; }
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
        // random per process when not configured.
        std::string m_nonceSecret;
    };
    const sAuthSettings& auth() const { return m_auth; }
    sAuthSettings& auth() { return m_auth; }
    bool isAuthEnabled() const { return m_authEnabled; }
    // Switching authentication by configuration clears the
    // authentication-info table.
    void setAuthEnabled(bool on);
    // Single-sign-on key files: decryption (key-store path "/" key-store
    // name) and verification (certificate store "/" certificates name).
    const std::string& getSsoDecryptionFile() const { return m_ssoDecryptionFile; }
    const std::string& getSsoVerificationFile() const { return m_ssoVerificationFile; }
    void setSsoFiles(const std::string& decryption, const std::string& verification)
    {
        m_ssoDecryptionFile = decryption;
        m_ssoVerificationFile = verification;
    }
    // "Quv/Main/MaxEPsInAssociationChain": 1..5, 1 while central SBC
    // support is off.
    int32_t getMaxEPsInAssociationChain() const;
    void setMaxEPsInAssociationChain(int32_t n) { m_maxEPsInAssociationChain = n; }

    // ---- Host name resolution -----------------------------------------------
    const std::string& getWildcardedResponsibleDomains() const { return m_wildcardedDomains; }
    void setWildcardedResponsibleDomains(const std::string& d) { m_wildcardedDomains = d; }
    bool useNSCDForDNSLookup() const { return m_useNscd; }
    void setUseNSCDForDNSLookup(bool on) { m_useNscd = on; }
    int32_t getBlacklistedFqdnTimeout() const { return m_blacklistedFqdnTimeout; }
    void setBlacklistedFqdnTimeout(int32_t s) { m_blacklistedFqdnTimeout = s; }

    static constexpr int32_t DEFAULT_T1 = 500;
    static constexpr int32_t DEFAULT_T2 = 4000;
    static constexpr int32_t DEFAULT_MAX_MSG_QUEUE_SIZE = 10000;
    static constexpr int32_t DEFAULT_MAX_TRANSACTIONS = 30000;

private:
    void readAuthConfig();

    // Set by the constructor: the SIP code keeps per-thread lists.
    bool m_multiThreaded = true;
    int64_t m_clockTime = 0;
    bool m_clockHeld = false;
    int32_t m_maxTransactions = DEFAULT_MAX_TRANSACTIONS;
    bool m_staleTxnLog = true;
    uint32_t m_txIdCounter = 80001;
    int32_t m_lastTxAuditTime = 0;
    int32_t m_t1 = DEFAULT_T1;
    int32_t m_t2 = DEFAULT_T2;
    int32_t m_maxMsgQueueSize = DEFAULT_MAX_MSG_QUEUE_SIZE;
    cMsgIPAddress m_nodePhyIpAddr[2] = {};
    uint16_t m_ports[3] = {5060, 5061, 5061};
    cMsgIPAddress m_sipAddr[2] = {};  // IPv4, IPv6
    cMsgIPAddress m_s2sAddr[2] = {};
    bool m_singleAddress = false;
    cSmNetworkInterfaces m_nodeIfs;
    cSmNetworkInterfaces m_s2sIfs;

    cMsgIPAddress m_virtAddr[2] = {};     // IPv4, IPv6
    cMsgIPAddress m_s2sVirtAddr[2] = {};
    cMsgIPAddress m_peerAddr[2] = {};
    cMsgIPAddress m_s2sPeerAddr[2] = {};
    bool m_ownHostNameMode = false;
    std::string m_ownHostName;
    std::string m_dnsSrvNames[4];
    std::string m_ttudAlias[4];
    std::string m_processName;
    std::string m_ownAliasName;
    std::string m_softwareVersion;
    bool m_sipAppliance = false;
    bool m_uagateAutoRecovery = true;
    int m_e911Mode = 0;
    int32_t m_instanceKey = 11;
    int32_t m_bypassDA = 0;
    std::vector<std::string> m_mobileUaTypes;
    std::string m_healthCheckPrefix[4] = {"9999999991", "9999999992", "9999999993", "9999999994"};
    bool m_healthCheck1 = false;
    bool m_healthCheck2 = false;
    sAuthSettings m_auth;
    bool m_authEnabled = false;
    std::string m_ssoDecryptionFile;
    std::string m_ssoVerificationFile;
    int32_t m_maxEPsInAssociationChain = 1;
    std::string m_wildcardedDomains;
    bool m_useNscd = false;
    int32_t m_blacklistedFqdnTimeout = 3600;
};

extern cSipCmnControl sipCmnControl;
