// Process control of the SIP signalling manager: the instance key and the
// settings that the SIP utilities read (kept in `sipControl`, read at start
// and on configuration change), the per-call trace decision and the URI
// escape tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class cSip;
struct sip_msg_struct_t;
struct VytComMsg_t;
struct VytComMsgInfo_t;

// A value that threads read while the main thread writes it; copied by
// value with the control object (tests reset the object whole).
template <typename T>
class cSharedValue
{
public:
    cSharedValue(T v = T{}) : m_value(v) {}
    cSharedValue(const cSharedValue& o) : m_value(o.load()) {}
    cSharedValue& operator=(const cSharedValue& o)
    {
        m_value.store(o.load(), std::memory_order_relaxed);
        return *this;
    }
    cSharedValue& operator=(T v)
    {
        m_value.store(v, std::memory_order_relaxed);
        return *this;
    }
    T load() const { return m_value.load(std::memory_order_relaxed); }
    operator T() const { return load(); }

private:
    std::atomic<T> m_value;
};

// Instance key of this process (11, 12, 21, 22 ...).
extern int gUagateKey;
// This instance is the active one of its pair (from the key at start).
extern bool activeProcess;

// Names of the headers that a call passes on transparently, configured as
// one comma-separated list; a name matches whole, letter case ignored.
class cParmTransparentHdrs
{
public:
    void set(const std::string& list);
    bool empty() const { return m_names.empty(); }
    bool match(std::string_view name) const;

private:
    std::vector<std::string> m_names;
};

class cSipControl
{
public:
    // SIP transparency ("Quv/Sip/sip_trans_active").
    bool m_sipTransActive = false;
    // "Quv/Sip/RemoveFullICEAttributes": a Require "ice" is then refused.
    bool m_removeFullIceAttributes = false;
    // Voice-mail service prefixes ("Quv/Main/SvcNationalPrefix",
    // "Quv/Main/SvcInternationalPrefix").
    std::string m_svcNationalPrefix;
    std::string m_svcInternationalPrefix;
    // Reference-id prefixes of node 1 and node 2 (buildRfridPreTxt).
    std::string m_rfridPreTxt[2];
    // Process debug switch: extra traces.
    bool m_debug = false;

    // SDP settings.
    int32_t m_compareSdpBody = 9999;                 // "Quv/Sip/CompareSdpBody"
    std::string m_dummyConnIpAddr[2];                // "Quv/Sip/1|2/DummyConnectionIpAddr"
    std::string m_dummyConnIpv6Addr[2];              // "Quv/Sip/1|2/DummyConnectionIpv6Addr"
    int32_t m_dummyConnPort = 0;                     // "Quv/Sip/DummyConnectionPort"
    int32_t m_dummyConnIpv6Port = 0;                 // "Quv/Sip/DummyConnectionIpv6Port"
    bool m_anatSupport = false;                      // "Quv/Sip/ANATSupport"
    bool m_sdpSessionMaintainer = false;             // "Quv/Sip/sdpSessionMaintainer"
    bool m_updateSdpSession = false;                 // "Quv/Sip/UpdateSdpSession"

    // Header settings of outgoing messages.
    bool m_includeQValInAcceptLanguage = true;       // "Quv/Sip/IncludeQValInAcceptLanguage"
    bool m_updateMethodSessionTiming = false;        // "Quv/Sip/UpdateMethodSessionTimingEnable"
    std::string m_mimeVersion = "1.0";               // "Quv/Sip/MimeVersion"
    bool m_supportUserToUserHeader = false;          // "Quv/Sip/SupportUserToUserHeader"

    // Supervision of the call engine's RELEASEACK, ms ("Quv/Sip/ReleaseAckTimer").
    int32_t m_releaseAckTimerMs = 5001;
    // Supervision of the call engine's answers to SETUP and SETUPACK, ms
    // ("Quv/Sip/UceGenericTimer").
    int32_t m_uceGenericTimerMs = 9999;
    // Wait for the network's last transaction before a call is cleaned up,
    // ms ("Quv/Sip/HungupTimer").
    int32_t m_hungupTimerMs = 5000;

    // Country code of this switch, at most 3 characters ("Quv/Main/OwnCountryCode").
    std::string m_ownCountryCode;

    // SIP code that a network call pickup leg answers cause 18 with
    // ("Quv/Sip/ResponseCodeForCauseValue18").
    int32_t m_responseCodeForCauseValue18 = 408;
    // Headers passed on transparently ("Quv/Sip/EnterpriseHeaderTransparency").
    cParmTransparentHdrs m_transparentHdrs;

    // Reads the values above from the configuration store (absent keys keep
    // their defaults; Booleans are false only for "VytFalse" and "NO").
    void readConfig();

    // ---- process core ------------------------------------------------------------
    // Process threads ("Quv/Sip/NumberOfProcessThread", at least 1).
    int32_t m_numberOfProcessThread = 1;
    // Thread check interval in ms ("Quv/Sip/thread_check_timer"); read by the
    // thread monitor while the main thread may change it.
    cSharedValue<int32_t> m_threadCheckTimer{30000};
    // Overload: Retry-After divisor ("Quv/Sip/OvlRetryTimer"), the OPTIONS
    // discard limit in percent ("Quv/Sip/OptionsRequestThresh").
    int32_t m_ovlRetryTimer = 10;
    int32_t m_optionsRequestThresh = 50;
    // "Quv/Main/Cluster": the node is part of a cluster.
    bool m_cluster = false;
    // "SW:" and the host name; the logical name and alias of the process.
    std::string m_hostText = "SW:";
    std::string m_myLogicalName;
    std::string m_myAlias;
    std::string m_uceRoundRobin = "ucerr";
    // Main loop: stop flag and the synchronisation state with the partner.
    cSharedValue<bool> m_stopMainLoop{false};
    cSharedValue<int32_t> m_syncState{0};

    // Reads the settings of the process core at start (0 on success).
    int sipReadconfigFromVyt();
    // Re-reads after a change of `key` (0 on success).
    int sipReReadconfigFromVyt(const char* key);

    // The platform message loop: 0 after a normal stop, 1 after a restart
    // request.
    int sipHandleVytMsg();
    // Dispatch of one platform message (the loop's body).
    void dispatchVytMsg(VytComMsg_t& msg, VytComMsgInfo_t& info, int& result);
    // Transport input: 1 discarded by a check, 0 queued (or lost to a full
    // queue).
    int processSrsTtudInMsg(VytComMsg_t& msg, VytComMsgInfo_t& info);
    // Call-engine message intake: 1 refused, 0 otherwise.
    int processSrsUceMsgtype(VytComMsg_t& msg);
    // The node manager's shut-down request: drains, then stops the loop.
    void processVytMsgNmShutDownRequest(VytComMsg_t& msg, VytComMsgInfo_t& info);
    // One queue message on process thread `queue`: 0 when the thread frees
    // the record, anything else when a handler kept it.
    int dispatchQueueMessage(int queue, uint32_t id, sip_msg_struct_t* rec);
    // Pause between the steps of the shut-down (ms; tests shorten it).
    int32_t m_shutdownPauseMs = 2000;

private:
    int readCoreConfig(bool atStart);
};

extern cSipControl sipControl;

// Whether a transport-in text is passed on while the shut-down drains the
// platform queue: BYE (not over UDP), a 200 OK of a BYE, ACK.
bool sipShutdownDrainPasses(const char* text, int32_t length, int32_t transport);

// True when the message belongs to a call that is traced per call; then the
// trace id is set. No call is traced until per-call tracing is configured.
bool isCallBeingTraced(cSip* msg, uint32_t& traceId, bool& flag);

// The 15 URI escapes: escape text to character and back.
extern const std::map<std::string, char> SipEscapedCharTbl;
extern const std::map<char, std::string> SipReverseEscapedCharTbl;
