// Process control of the SIP signalling manager: the instance key and the
// settings that the SIP utilities read (kept in `sipControl`, read at start
// and on configuration change), the per-call trace decision and the URI
// escape tables.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

class cSip;
class cSipContext;
class cSipSplitNodeUpgrade;
struct aliasList;
struct sCommonContextId;
struct cUceBaseMsg;
struct sip_msg_struct_t;
struct VytComMsg_t;
struct VytComMsgInfo_t;
struct VytTmNotifyMsg;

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

// A text setting that the main thread replaces while the process threads
// read it: a reader takes a copy of the whole text, never part of one being
// replaced. Copied with the control object, as cSharedValue.
class cSharedText
{
public:
    cSharedText() = default;
    cSharedText(const cSharedText& o) : m_text(o.get()) {}
    cSharedText& operator=(const cSharedText& o)
    {
        if (this != &o)
            set(o.get());
        return *this;
    }
    cSharedText& operator=(std::string text)
    {
        set(std::move(text));
        return *this;
    }
    std::string get() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_text;
    }
    operator std::string() const { return get(); }

private:
    void set(std::string text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_text.swap(text);
    }

    mutable std::mutex m_lock;
    std::string m_text;
};

// A group of settings that threads read while the main thread replaces it:
// a reader takes the current value whole (a snapshot that stays as it is
// while the reader holds it), the main thread publishes a new value in one
// step. Copied with the control object, as cSharedValue.
template <typename T>
class cSharedSnapshot
{
public:
    cSharedSnapshot() : m_value(std::make_shared<const T>()) {}
    cSharedSnapshot(const cSharedSnapshot& o) : m_value(o.get()) {}
    cSharedSnapshot& operator=(const cSharedSnapshot& o)
    {
        if (this != &o)
            set(o.get());
        return *this;
    }
    std::shared_ptr<const T> get() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_value;
    }
    // The main thread's change: a copy of the current value, changed, then
    // published (one writer).
    template <typename F>
    void change(F&& edit)
    {
        T next = *get();
        edit(next);
        set(std::make_shared<const T>(std::move(next)));
    }

private:
    void set(std::shared_ptr<const T> value)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_value.swap(value);
        }
        // The old value goes here, outside the lock, unless a reader still
        // holds it.
    }

    mutable std::mutex m_lock;
    std::shared_ptr<const T> m_value;
};

// The value of "Quv/Sip/MemoryManagementDebugDevOnly" that lets the shared-
// memory debug commands and the dump tool's debug functions run.
constexpr const char SIP_SHM_DEBUG_SWITCH[] = "DANGER";

// The enterprise headers passed transparently ("Quv/Sip/EnterpriseHeaderTransparency"):
// up to 10 header-name prefixes.
class cParmTransparentHdrs
{
public:
    static constexpr int MAX_ENTRIES = 10;
    // Replaces the list by the comma-separated names of the text (the first
    // 2047 characters; empty pieces skipped; names kept as written, blanks
    // included; names after the tenth ignored).
    void read(const std::string& text);
    // True when the name begins with one of the entries, case ignored.
    bool match(const char* name) const;
    void printStringFormat(std::ostream& out) const;
    int32_t count() const { return m_count; }
    const std::string& entry(int i) const { return m_entries[i]; }

private:
    int32_t m_count = 0;
    std::string m_entries[MAX_ENTRIES];
};

// The release causes of endpoint calls that are released for rerouting
// ("Quv/Sip/ReroutingSIPRCCauseEndpoint"): one leading character, then pairs
// of a response code (400..699) and a cause value (1..127), each followed by
// a colon.
struct sSipRcCauseData
{
    static constexpr int MAX_ENTRIES = 300;
    struct sCausePair
    {
        int32_t responseCode = 0;
        int32_t causeValue = 0;
    };
    // The text as configured.
    std::string text;
    // The pairs as the parse understood them (stopping at the first bad one).
    std::vector<sCausePair> table;
};

// A table that threads read while the main thread replaces it: readers get
// an immutable copy that stays valid while they hold it; copied by value with
// the control object.
template <typename T>
class cSharedTable
{
public:
    explicit cSharedTable(std::shared_ptr<const T> p) : m_ptr(std::move(p)) {}
    cSharedTable(const cSharedTable& o) : m_ptr(o.load()) {}
    cSharedTable& operator=(const cSharedTable& o)
    {
        m_ptr.store(o.load());
        return *this;
    }
    std::shared_ptr<const T> load() const { return m_ptr.load(); }
    void store(std::shared_ptr<const T> p) { m_ptr.store(std::move(p)); }

private:
    std::atomic<std::shared_ptr<const T>> m_ptr;
};

// Why the calls of a keyset line are confirmed or released when its phone
// registers again.
enum eReasonReleaseStaleCall : int32_t
{
    STALE_CALL_REASON_NULL = 0,
    STALE_CALL_REASON_NO_DIALOG = 1,
    STALE_CALL_REASON_UNSUBSCRIBE = 2,
    STALE_CALL_REASON_UNREGISTER = 3,
    STALE_CALL_REASON_REGISTER = 4,
};
// The reason's name ("NULL", "No-Dialog", "Un-Subscribe", "Un-Register",
// "Register"; "" for another value).
const char* sipStaleCallReasonName(int32_t reason);

// The stale-call release request of a registering keyset phone (180 bytes
// from the registrar): the To user, the top Contact's host and port, and
// what the REGISTER carried.
struct sSipStaleCallsReq
{
    static constexpr int32_t SIZE = 180;
    std::string toUser;       // bytes 0-32, the length of bytes 164-167 (cut to 33)
    std::string contactHost;  // bytes 33-163, up to the first zero
    int32_t contactPort = 0;  // low 16 bits of bytes 168-171
    int32_t cseq = 0;
    bool olderFamily = false;
    bool cseqPresent = false;
    bool expiresPresent = false;
    bool expiresZero = false;
};
// Decodes the request: false (out untouched) when data is null or shorter
// than SIZE.
bool sipDecodeStaleCallsReq(const void* data, int32_t length, sSipStaleCallsReq& out);
// The release reason of a request: an un-REGISTER (Expires present and 0)
// gives Un-Register; an older-family phone's first successful REGISTER
// (CSeq 2 with authentication, else 1) gives Register; anything else NULL.
eReasonReleaseStaleCall sipStaleCallReason(const sSipStaleCallsReq& req, bool authEnabled);

// The call-forward indication change of a line (32 bytes): DN (bytes 0-15)
// and host address as text (bytes 16-31), both cut at their first zero.
struct sSipCfwdIndicationChg
{
    static constexpr int32_t SIZE = 32;
    std::string dn;
    std::string hostIp;
};
bool sipDecodeCfwdIndicationChg(const void* data, int32_t length, sSipCfwdIndicationChg& out);

// A connection-id update of a registered device: a keyset contact (byte 0
// non-zero: address of record at bytes 1-131, int32 port at 132, host at
// 136-151) or a plain endpoint (its user at bytes 1-16); texts cut at their
// first zero and to 131, 15 and 15 characters.
struct sSipConnectionIdUpdate
{
    static constexpr int32_t KEYSET_SIZE = 152;
    static constexpr int32_t ENDPOINT_SIZE = 17;
    bool keyset = false;
    std::string aor;
    int32_t port = 0;
    std::string host;
    std::string user;
};
// Decodes an update: false (out untouched) for null data or a body shorter
// than its kind needs.
bool sipDecodeConnectionIdUpdate(const void* data, int32_t length, sSipConnectionIdUpdate& out);

// The authentication entry of a request that the main thread discards
// (overload, ignored OPTIONS) is removed, so that the sender's next request
// is challenged afresh: the key is built from the From header's URI, with
// ":INVITE" appended for an INVITE.
std::string sipDiscardedRequestAuthKey(const char* text, uint32_t length);
void sipRemoveHashEntry(const char* text, uint32_t length);

// Trace id of the platform-message facility ("OP_RTT_MSG"), -1 until it
// is registered.
extern int gSipMsgTraceId;
// The flag of the platform-message trace that shows call associations.
constexpr unsigned kMsgTraceCallAssociation = 64;

// Instance key of this process (11, 12, 21, 22 ...).
extern int gUagateKey;
// This instance is the active one of its pair (from the key at start).
extern bool activeProcess;

class cSipControl
{
public:
    // SIP transparency ("Quv/Sip/sip_trans_active").
    bool m_sipTransActive = false;
    // "Quv/Sip/RemoveFullICEAttributes": a Require "ice" is then refused.
    bool m_removeFullIceAttributes = true;
    // "Quv/Sip/Enable1mlinetoRtpOnlyInterworking": a one-m-line best-effort
    // offer loses its SRTP towards an endpoint with SRTP disabled.
    bool m_enable1mlineToRtpOnly = false;
    // Voice-mail service prefixes ("Quv/Main/SvcNationalPrefix",
    // "Quv/Main/SvcInternationalPrefix").
    std::string m_svcNationalPrefix;
    std::string m_svcInternationalPrefix;
    // Reference-id prefixes of node 1 and node 2 (buildRfridPreTxt).
    std::string m_rfridPreTxt[2];
    // Process debug switch: extra traces.
    bool m_debug = false;

    // SDP settings.
    int32_t m_compareSdpBody = 0;                    // "Quv/Sip/CompareSdpBody"
    // What a trunk does with a 183 carrying a Q.850 Reason (0 to 2;
    // "Quv/Sip/SipQProgressDuringFailure"; larger values are ignored).
    int32_t m_sipQProgressDuringFailure = 0;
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
    bool m_doNotSendDateHeader = false;              // "Quv/Sip/DoNotSendDateHeader"
    bool m_emergencyRinging = true;                  // "Quv/Main/EmergencyRinging" (a flag)
    bool m_resourceMgmtEnabled = false;              // "Quv/Main/ResourceMgmtEnabled" is 1
    // Session timers for the applications that support them.
    bool m_sessionTimer = false;                     // "Quv/Sip/Session_Timer"
    // Session intervals in whole seconds (the settings are milliseconds).
    int32_t m_minSessionTimerSec = 1800;             // "Quv/Sip/Min_Session_Timer_Value"
    int32_t m_reducedSessionTimerSec = 90;           // "Quv/Sip/Reduced_Session_Timer_Value"
    int32_t m_emergencySessionTimerSec = 9;          // "Quv/Sip/911SessionTimerValue"
    // Any Replaces of an incoming INVITE is accepted.
    bool m_selectiveTransfer = false;                // "Quv/Sip/SelectiveTransferEnabled"
    // GRUU user part of the Refer-To this system rebuilds when it hands a
    // transfer on between secure-network trunks; empty: no such hand-off.
    std::string m_sipRefer_gruu;                     // "Quv/Sip/Refer_gruu"

    // Supervision of the call engine's RELEASEACK, ms ("Quv/Sip/ReleaseAckTimer").
    int32_t m_releaseAckTimerMs = 5001;
    // Proxy-bypass time of the system in ms ("Quv/Sip/Timer_PBS"; values
    // outside 500 to 32000 become 8000).
    int32_t m_timerPbs = 8000;
    // A TCP connection whose transaction timed out is closed
    // ("Quv/Sip/CloseConnectionOnTcpTimeout").
    bool m_closeConnectionOnTcpTimeout = false;
    // Supervision of the call engine's answers to SETUP and SETUPACK, ms
    // ("Quv/Sip/UceGenericTimer").
    int32_t m_uceGenericTimerMs = 30000;
    // Wait for the network's last transaction before a call is cleaned up,
    // ms ("Quv/Sip/HungupTimer").
    int32_t m_hungupTimerMs = 32000;

    // Country code of this switch, at most 3 characters ("Quv/Main/OwnCountryCode").
    std::string m_ownCountryCode;
    // Supervision time of an outgoing call, ms, when its endpoint gives none
    // ("Quv/Sip/Timer_OCS", 500 to 64000, else 32000).
    int32_t m_timerOcs = 32000;
    // Language of a call taken from the call engine ("Quv/Sip/LanguageSupportEnabled").
    bool m_languageSupportEnabled = false;

    // Time a call may ring before it is given up, ms; 0: not supervised
    // ("Quv/Sip/AlertTimer").
    int32_t m_alertTimerMs = 0;

    // SIP code that a network call pickup leg answers cause 18 with
    // ("Quv/Sip/ResponseCodeForCauseValue18").
    int32_t m_responseCodeForCauseValue18 = 408;
    // Trunk legs: the response code of a release for destination out of
    // order ("Quv/Sip/ResponseCodeForCauseValue27"), the reason id of an
    // answer-supervision time-out ("Quv/Sip/SIPExceptionAnswerSupvTimeout"),
    // the version token in User-Agent ("Quv/Sip/IncludeYocUserAgentVersionInfo"),
    // quoted diversion reasons ("Quv/Sip/diversion_reason_double_quotes_NNI"),
    // and the secure-network request-URI data: CCA-ID ("Quv/Sip/CCA_ID"),
    // phone context ("Quv/Sip/Phone_Context"), trunk context
    // ("Quv/Sip/Trunk_Context").
    int32_t m_responseCodeForCauseValue27 = 502;
    int32_t m_sipExceptionAnswerSupvTimeout = 0;
    bool m_includeYocUserAgentVersionInfo = false;
    bool m_diversionReasonDoubleQuotesNNI = true;
    // Quoted diversion reasons towards lines ("Quv/Sip/diversion_reason_double_quotes_SUB").
    bool m_diversionReasonDoubleQuotesSUB = false;
    // Replaced on change while the outgoing calls read them.
    cSharedText m_ccaId;
    cSharedText m_phoneContext;
    cSharedText m_trunkContext;

    // Non-zero: a P-Asserted-Identity names the caller in place of the From
    // ("Quv/Sip/PAI_AuthEnabled").
    int32_t m_paiAuthEnabled = 0;
    // "Quv/Main/RemoteControlEventPackage": 1 offers the remote-control talk
    // event to a line with one dialog.
    int32_t m_remoteControlEventPackage = 1;
    // An engine hold offer goes to the network with connection address
    // 0.0.0.0 and every medium inactive ("Quv/Sip/ZeroIpOnHold", not 0).
    int32_t m_zeroIpOnHold = 1;
    // An ENUM result that is a provisioned endpoint counts only when the
    // endpoint is registered ("Quv/Sip/EnumRegisteredEndpointRouting").
    bool m_enumRegisteredEndpointRouting = true;

    // The Resource-Priority settings.
    struct sPrecedenceSettings
    {
        std::string networkDomain;                   // "Quv/Sip/PrecedencePreemptionNetworkDomain"
        std::string precedenceDomain = "000000";     // "Quv/Sip/PrecedencePreemptionPrecedenceDomain"
        // Lower-cased, split at commas, without duplicates.
        std::list<std::string> acceptedNetworkDomains;  // "Quv/Sip/AcceptedPrecedencePreemptionNetworkDomain"
        std::list<std::string> acceptedRPriorityValues; // "Quv/Sip/AcceptedRPriorityValues"
    };
    // Further settings of the start-up read, kept for the parts of the
    // process that use them (each with its key; times in ms unless said).
    struct sStartSettings
    {
        int32_t oldSwVersion = 6;                    // "Quv/Main/OldSwVersion", also WiBOldSwVersion
        bool productEdition = false;                 // "WiB/Main/ProductType" begins with "Korvanix", case ignored
        std::string tdmRoutingPrefix = "000";        // "Quv/Sip/TDMRoutingPrefix", at most 3
        int32_t timerAs = 32000;                     // "Quv/Sip/Timer_AS", 500..60000
        int32_t keysetValidCallAlertingTime = 0;     // "Quv/Sip/KeysetValidCallAlertingTime"
        int32_t mtpTimeoutValue = 4000;              // "Quv/Sip/MtpTimeoutValue"
        int32_t cpuCiscDurationTimer = 900000;       // "Quv/Sip/CpuCiscDurationTimer"
        int32_t proxyRestoreInterval = 3000;         // "Quv/Sip/ProxyRestoreInterval"
        int32_t mobileInviteTimeout = 6000;          // "Quv/MobileClient/TimeoutYRVONotReachable", 500..32000
        int32_t minExpiresPublish = 9999;            // "Quv/Sip/Min_Expires_Publish"
        int32_t minExpiresDialog = 9999;             // "Quv/Sip/Min_Expires_Dialog"
        int32_t minExpiresKeyset = 9999;             // "Quv/Sip/Min_Expires_Keyset"
        int32_t minExpiresToggle = 9999;             // "Quv/Sip/Min_Expires_Toggle"
        int32_t updateSdpCrossCheckCount = 5;        // "Quv/Sip/UpdateSdpCrossCheckCount", 1..50
        bool keysetSuppressNotify = true;            // "Quv/Sip/KeysetSuppressNotify"
        int32_t keysetCallRejectionMode = 0;         // "Quv/Sip/KeysetCallRejectionMode"
        bool keysetHoldRecallAllLines = true;        // "Quv/Sip/KeysetHoldRecallAllLines"
        int32_t maxEndpointDevices = 40;             // "Quv/Xdm/MaxEndpointDevices"
        int32_t maxDeviceContacts = 30;              // "Quv/Xdm/MaxDeviceContacts" (sizes the dialog proxies at start)
        bool randomizeSubscribeExpiration = false;   // "Quv/Sip/RandomizeSubscribeExpiration"
        int32_t clientStateRefreshRate = 30000;      // "Quv/Sip/ClientStateSubscriptionRefreshRate", 10000..60000
        int32_t subscribeNotifyRetryAfter = 3600;    // "Quv/Sip/SubscribeNotifyRetryAfter", seconds
        int32_t subscribeNotifyDuration = 3600;      // "Quv/Sip/SubscribeNotifySubscriptionDuration", seconds
        bool reroutingSubscriberEnabled = false;     // "Quv/Sip/ReroutingSubscriberEnabled"
        // A line call without a call-type header reports its media security
        // from its own transport and SDP.
        bool securityNotification3rdParty = false;   // "Quv/Sip/enable_security_notification_3rd_party_devices"
        int32_t sipExceptionCorruptInvite = 0;       // "Quv/Sip/SIPExceptionCorruptInvite"
        int32_t sipExceptionServiceOverload = 0;     // "Quv/Sip/SIPExceptionServiceOverload"
        int32_t maxCpuMembersPerGroup = 32;          // "Quv/Sip/sip_max_CPU_members_per_grp"
        // Response timers of the bandwidth manager's reserve, update and
        // release requests: twice "Quv/Main/ResourceMgmtTimeout" (at least 300).
        int32_t rmResponseTimer = 600;
        bool rmLogAlarmEnabled = false;             // "Quv/Sip/ResourceMgmtLogAlarmEnabled"
        bool lconfAuditActive = false;               // "Quv/Sip/ActivateShmInternalLconfAudit"
        bool ruriE164OnlyFormat = true;              // "Quv/Sip/RuriE164OnlyFormat"
        bool dssPickupIndication = true;             // "Quv/Sip/DSSPickupIndication"
        bool forceSurvivableModeOfAllProxies = false;  // "Quv/Sip/ForceSurvivableModeOfAllProxies"
        bool mwiUseTranslatorOutputDn = false;       // "Quv/Main/MwiUseTranslatorOutputDn"
        int32_t mwiNatureOfAddress = 0;              // "Quv/Main/MwiNatureOfAddress"
        bool sipqSupportAlaw = false;                // "Quv/Sip/sipq_support_alaw"
        bool sipqInterworkCalledPartyNumber = false; // "Quv/Sip/sipq_interworkCalledPartyNumber"
        bool sipqSendLnNi = false;                   // "Quv/Sip/sipq_send_LN_NI"
        bool sipqDisablePathReservationOnTandem = false;  // "Quv/Sip/SipQDisablePathReservationOnTandem"
        std::string sipqDisplayCharSet = "ISO8859-1";  // "Quv/Sip/SipQDisplayCharSet"
        bool sipqApplyDnmForTransit = false;         // "Quv/Sip/sipq_applyDNMForTransit"
        int32_t sipqMaxTransitCount = 5;             // "Quv/Sip/SipQMaxTransitCount", 1..31
        bool sipqProgressAfterConnect = false;       // "Quv/Sip/SipQProgressAfterConnect"
        bool aeiPrecedenceAndPreemption = false;     // "Quv/Sip/AEIPrecedenceAndPreemption"
        // The Resource-Priority settings, read by the process threads
        // (precedence.get()) while a change replaces them.
        cSharedSnapshot<sPrecedenceSettings> precedence;
    };
    sStartSettings m_start;
    // Reads the further settings above by their rules (a key that cannot be
    // read keeps the setting, except the version, which becomes 6).
    void readStartSettings();

    // Reads the values above from the configuration store (absent keys keep
    // their defaults; Booleans are false only for "VytFalse" and "NO").
    void readConfig();

    // ---- process core ------------------------------------------------------------
    // Process threads ("Quv/Sip/NumberOfProcessThread"; 0 until the start
    // read, which takes at least 1).
    int32_t m_numberOfProcessThread = 0;
    // Thread check interval in ms ("Quv/Sip/thread_check_timer"); read by the
    // thread monitor while the main thread may change it.
    cSharedValue<int32_t> m_threadCheckTimer{30000};
    // Overload: Retry-After divisor ("Quv/Sip/OvlRetryTimer"), the OPTIONS
    // discard limit in percent ("Quv/Sip/OptionsRequestThresh").
    int32_t m_ovlRetryTimer = 8;
    int32_t m_optionsRequestThresh = 50;
    // A SUBSCRIBE with a To tag that matches no dialog is answered 481
    // ("Quv/Sip/Respond481ToSubscribeWithToTagAndNoDialog").
    bool m_respond481ToSubscribeWithToTag = true;
    // The provisioned reason table's update time
    // ("Quv/Sip/SipReasonTableUpdateTime"): a value other than the one the
    // table was read for has the table read again.
    std::string m_reasonTableUpdateTime = "0";
    // "Quv/Main/Cluster": the node is part of a cluster.
    bool m_cluster = true;
    // The element and service state the emergency data last published
    // while no application served them: the applications made later start
    // from them when the emergency data cannot be read.
    int32_t m_initialElementState = 0;
    int32_t m_initialServiceState = 0;
    // "Quv/Main/Solution": 12 runs the cluster control files watcher.
    int32_t m_solution = 8;
    // Set while the cluster control files order new calls refused.
    cSharedValue<bool> m_blockNewCalls{false};
    // "SW:" and the host name; the logical name and alias of the process.
    std::string m_hostText = "SW:";
    // The machine's host name once start-up has read it (sipSetupOtherCfgData).
    std::string m_myHostName = "localhost.localdomain";
    std::string m_myLogicalName;
    std::string m_myAlias;
    std::string m_uceRoundRobin = "ucerr";
    // The platform type of the machine: one type for every machine size.
    uint32_t m_platformType = 0;
    // Main loop: stop flag and the synchronisation state with the partner.
    cSharedValue<bool> m_stopMainLoop{false};
    cSharedValue<int32_t> m_syncState{0};

    // Reads the machine's host name into m_myHostName and checks that it
    // resolves, then stores the process identity record (2, instance key,
    // alias) in the SIP common settings: 0, or 1 when the name cannot be read
    // or resolved (start-up then stops).
    int sipSetupOtherCfgData();
    // Sets the platform type from the machine's real memory (bytes): every
    // size runs as platform type 0.
    void setPlatformType(long long memory);
    // Reads the settings of the process core at start (0 on success).
    int sipReadconfigFromVyt();
    // The start-up steps that need the SIP common settings, run once they
    // are read: the refer-id prefixes of both nodes (from the nodes'
    // physical addresses) and the digest-authentication bypass alarm.
    void sipApplyCommonStartConfig();
    // Re-reads the changed `key` and sets off what its new value needs: 0
    // handled, 1 when the read cannot be opened or nothing was read. Keys
    // that size tables take effect at the next start.
    int sipReReadconfigFromVyt(const char* key);
    // Reads the 30 header-transparency keys into the parser's switches and
    // the authentication-header switches; inside an open read (openRead)
    // its successful reads add to count. 0, or 1 when its own read fails.
    int sipReadTranConfigFromVyt(int& count, bool openRead);
    void setupSwitchSourceIpRetransSwitchCnt();

    // Transparency of the authentication headers.
    bool m_wwwAuthenticateTrans = false;
    bool m_proxyAuthorizationTrans = false;
    bool m_proxyAuthenticateTrans = false;
    bool m_authorizationTrans = false;
    bool m_headerTransActive = false;
    int32_t m_switchSourceIpRetransSw = 0;
    int32_t m_switchSourceIpRetransSwBye = 0;
    int32_t m_switchSourceIpRetransSwInvite = 0;
    int32_t m_switchSourceIpRetransSwReInvite = 0;
    // The shared-memory debug command ("Quv/Sip/MemoryManagementDebugCommand");
    // "OFF" unless the development switch is SIP_SHM_DEBUG_SWITCH.
    std::string m_memMgmtDebugCommand = "OFF";

    // ---- Tables that process threads read while the main thread replaces them:
    // each is an immutable copy, swapped whole.
    std::shared_ptr<const cParmTransparentHdrs> transparentHeaders() const;
    void setTransparentHeaders(const std::string& text);
    // True when the header name is one of the transparent headers.
    bool isTransparentHeader(const char* name) const;
    std::shared_ptr<const sSipRcCauseData> rcCauseData() const;
    // Parses the text into the release-cause table and makes it the one in force.
    void saveRcCauseValueFromConfig(std::string text);
    // True when the pair (response code, cause value), both decimal texts,
    // is one of the configured pairs (whole entries only).
    bool findRcCauseValueFromConfig(std::string responseCode, std::string causeValue) const;
    // Which legs a final error response reroutes, by status code 400-699:
    // bit 0 subscriber legs (":code" in "Quv/Sip/ReroutingSIPRCSubscriber"),
    // bit 1 other legs (":code" in "Quv/Sip/ReroutingSIPRCEndpoint").
    static constexpr uint8_t REROUTE_SUBSCRIBER = 0x1;
    static constexpr uint8_t REROUTE_ENDPOINT = 0x2;
    // Bit 2 of byte n: cause value n (1-127) reroutes SIP-Q calls
    // (":n:" in "Quv/Sip/ReroutingSIPQCC").
    static constexpr uint8_t REROUTE_SIPQ_CAUSE = 0x4;
    // Builds the table from the two code lists and the SIP-Q cause list and
    // makes it the one in force.
    void setRerouteTable(const std::string& subscriberCodes, const std::string& endpointCodes,
                         const std::string& sipqCauses = "");
    // Sets one list's bit (REROUTE_SUBSCRIBER, REROUTE_ENDPOINT or
    // REROUTE_SIPQ_CAUSE) from its text, for every code or cause of its
    // range, and leaves the other lists' bits as they are.
    void setRerouteBits(uint8_t bit, const std::string& text);
    // The bits of a status code; 0 outside 400-699.
    uint8_t rerouteFlags(int statusCode) const;
    // Whether a cause value reroutes SIP-Q calls; false outside 1-127.
    bool sipqCauseReroutes(int cause) const;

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
    // Call-engine messages the intake refused: those of a bad length, that
    // do not uncompress or of an unknown type, those of a call this process
    // does not know and the SETUPs it had no room for (no context or no
    // process thread). Written by the main thread only.
    struct sUceRefusals
    {
        uint64_t badMessage = 0;
        uint64_t unknownCall = 0;
        uint64_t noRoom = 0;
    };
    sUceRefusals m_uceRefused;
    // This instance took its group's calls over from the lost partner node
    // (main thread only): from then on an engine RELEASE of a context not
    // held here is looked for on the legs copied from the partner.
    bool m_partnerCallsTakenOver = false;
    // The response-time overload state (0 or 1) last reported as this
    // element's overloaded state to the emergency data, -1 while not known
    // (main thread only).
    int m_lastFeOvlState = -1;
    // Takes the element's stored state as the state last reported (1 for
    // overloaded, else 0; -1 stays when it cannot be read), so that a stale
    // overload left by an earlier run is ended by the first report.
    void noteFeOverloadState();
    // Reports a change of the response-time overload state (asked at every
    // new call the main thread takes in).
    void reportFeOverloadState();
    // The node manager's shut-down request: drains, then stops the loop.
    void processVytMsgNmShutDownRequest(VytComMsg_t& msg, VytComMsgInfo_t& info);
    // One queue message on process thread `queue`: 0 when the thread frees
    // the record, anything else when a handler kept it.
    // ctxOut (when given) gets the call a SIP or call-engine message was
    // bound to; counted is false for a message replayed from the thread's
    // local event list.
    int dispatchQueueMessage(int queue, uint32_t id, sip_msg_struct_t* rec, cSipContext** ctxOut = nullptr,
                             bool counted = true);
    // A call-engine message on the call's process thread: a SETUP with the
    // context the main thread made for it starts a new call (its application
    // from the resolver), any other message runs the call state machine of
    // its call. 0: the thread frees the record.
    int sipHandleUceMsg(sip_msg_struct_t* rec, cSipContext* ctx, bool contextGiven);
    // The SETUP of a new call on the context the main thread made for it:
    // the context prepared, the application resolved, the call state machine
    // run. 0 always (a failure is released towards the call engine). source
    // is the sender's context, written as text only where a line needs it.
    int sipHandleNewCallSetup(sip_msg_struct_t* rec, cSipContext* ctx, VytComMsg_t& view,
                              const sCommonContextId& source);
    // The engine's SETUP refused without a context of this side: a RELEASE
    // for lack of resources (the caller's side answers 503).
    void refuseEngineSetup(const cUceBaseMsg* setup) const;
    // A call-engine message for the call's UPDATE handler (made when the
    // call has none): its disposition (0 go on, 1 consumed, 2 held, 3
    // release the call).
    int sipHandleUceMsgInUph(sip_msg_struct_t* rec, cSipContext* ctx);
    // A FACILITY of a call: a flash hook is held while the call proceeds
    // (one at a time); 0.
    int sipHandleUceFacilityMsg(sip_msg_struct_t* rec, cSipContext* ctx);
    // An INFO request of a call that its INFO handler relays to the other
    // leg: the handler's result, unchanged.
    int sipHandleInfoMsg(sip_msg_struct_t* rec, cSipContext* ctx);
    // A platform timer of a call on the call's process thread: timers 125,
    // 128 and 129 go to the call application as TimerExpired, 127 is only
    // logged, any other runs the call state machine (event 86).
    void sipHandleTimeoutMsg(const VytTmNotifyMsg* note, cSipContext* ctx);
    // The session timers of the calls of this process when its role
    // changed: removed (deleteTimers, now standby) or restarted where this
    // process does not run them yet (now active). Each process thread does
    // it for its own calls (a queued order; done here when no thread runs).
    void sipHandleSessionTimers(bool deleteTimers);
    // The same for the calls of process thread `queue` (-1: every call):
    // the number of calls whose timers were handled.
    int sipHandleSessionTimersOfThread(bool deleteTimers, int queue);
    // The platform's backup status (alias, primary, secondary; 65 bytes
    // each): restarts the session timers when this process became the
    // primary, removes them when it became the secondary.
    void sipHandleBackupStatus(const char* text, int32_t length);
    // A transport error queued to the thread of its transaction: the
    // transaction gets the transport-error event.
    void sipHandleTransportErrorMsg(sip_msg_struct_t* rec);
    // A new connection handle of a call (process thread of the call): into
    // the dialog and all its transactions, or into the transaction and its
    // dialog.
    void sipHandleConnectionResult(sip_msg_struct_t* rec);
    // Control requests queued to process thread 0, none answered:
    // message waiting, deletion of a user from a pickup group, a line's
    // call-forward indication change, the release of a keyset line's stale
    // calls. Each returns what it did for the trace and the tests:
    // 0 handled, 1 refused or nothing to act on.
    int sipHandleMWIMsg(sip_msg_struct_t* rec);
    int sipHandleCpuDelDialogReq(sip_msg_struct_t* rec);
    int processCfwdIndicationChg(sip_msg_struct_t* rec);
    int releaseKeysetStaleCalls(sip_msg_struct_t* rec);
    // A device's new connection (message 6100): the record's connection
    // handle and path go to the provisioning data of the keyset contact or
    // endpoint the block names (in-process modify command); a failure is
    // logged. 0 modified, else the command's result (1 for a bad record).
    int sipHandleUpdateConnectionId(sip_msg_struct_t* rec);
    // The dump tool's requests: empty the transaction table (main thread),
    // terminate and clean up one call context (process thread 0).
    void uagatedumpReInitTx();
    void uagatedumpMsgReleaseContextIndex(sip_msg_struct_t* rec);
    // The dump tool's request to move every subscription's CSeq and its
    // dialog's local sequence number 100000 ahead (main thread): the peers
    // then accept our requests again after a restart reused old numbers.
    void uagatedumpSetSubCSeq();
    // Main thread: a transport error (0 queued to the owning thread, else
    // 1) and a connection request result (0 queued or nothing to do, 1 on
    // an error). Dialogs and transactions are only touched by their thread.
    // info names the transport that answered (which node's: a refusal to
    // send from an own address moves the message to the other node's).
    int processSrsTtudErrorMsg(VytComMsg_t& msg, const VytComMsgInfo_t* info = nullptr);
    int processSrsTtudConReqResMsg(VytComMsg_t& msg);
    // The split-node upgrade run while one exists (main thread).
    bool m_splitNodeUpgradeActive = false;
    cSipSplitNodeUpgrade* m_splitNodeUpgrade = nullptr;
    // The longest wait of the shut-down for the worker threads to work off
    // what it drained (ms; tests shorten it).
    int32_t m_shutdownPauseMs = 2000;

private:
    int readCoreConfig(bool atStart);
    // Headers passed on transparently ("Quv/Sip/EnterpriseHeaderTransparency").
    cSharedTable<cParmTransparentHdrs> m_transparentHdrs{std::make_shared<cParmTransparentHdrs>()};
    cSharedTable<sSipRcCauseData> m_rcCause{std::make_shared<sSipRcCauseData>()};
    using tRerouteTable = std::array<uint8_t, 300>;
    cSharedTable<tRerouteTable> m_rerouteTable{std::make_shared<tRerouteTable>()};
};

extern cSipControl sipControl;

// Set when the node manager asks the process to stop: session-timer
// expiries are then dropped, the partner takes the calls over.
extern std::atomic<bool> g_ShutdownReceivedForCallContinuity;

// A line's reservation timer expired (its user data: the type word, then
// the line's key): the line is told; an unknown line only traced.
void sipHandleLineReservationTimer(const void* userData, int32_t length);

// A transaction audit timer expired (its user data: the type word, then the
// transaction's index): the owner of the transaction the index names gets a
// time-out. 0 when one was told, 1 when the index, the transaction or its
// owner is not there.
int sipHandleTransactionAuditTimer(const void* userData, int32_t length);

// The call context of a platform timer of a call (the context index in
// bytes 4-7 of its user data), or null (traced).
cSipContext* contextVytTOGet(const VytTmNotifyMsg* note, cSipContext*& out);

// Traces of a call state machine event that the process runs (index -1: the
// context's own) and of one whose context could not be found.
void traceStateEvent(cSipContext* ctx, int32_t event, int32_t index);
void traceStateFailedEvent(int32_t event, int32_t index, const char* caller);

// Whether a transport-in text is passed on while the shut-down drains the
// platform queue: BYE (not over UDP), a 200 OK of a BYE, ACK.
bool sipShutdownDrainPasses(const char* text, int32_t length, int32_t transport);
// A call-engine message met while the shut-down drains the queue: an
// ANSWER, RELEASE or RELEASEACK of a call of this process goes to the call's
// process thread (true); a RELEASE of a call that is gone is answered with a
// RELEASEACK; anything else is dropped.
bool sipShutdownDrainEngineMessage(const cSipControl& control, VytComMsg_t& msg);

// The message belongs to a traced call: the trace of its known call (by
// Call-ID, else by transaction), else the first call-trace criterion that
// the calling user, the P-Asserted-Identity number or the called user
// matches. Nothing is traced while no call trace is active.
bool isCallBeingTraced(cSip* msg, uint32_t& traceId, bool& flag);
// Registers the trace facilities and the stop-trace criterion at start;
// failures are logged, the process runs on.
void sipInitOpRtt();
void logFailedOpRttReg(const char* name, const char* flag, const char* error);
// The Request-URI user is the stop-trace feature code.
bool isStopTraceRequest(cSip* msg, uint32_t traceId, bool flag);
// Stops every active trace of the process (failure logged).
void stopActiveRttTrace(uint32_t traceId, bool flag);

// The 15 URI escapes ("%" and two upper-case hex digits): escape text to
// character and back. Filled once before any thread reads them.
extern const std::map<std::string, char> SipEscapedCharTbl;
extern const std::map<char, std::string> SipReverseEscapedCharTbl;
// Insert (or overwrite) the 15 pairs.
void defineSipEscapedCharTbl(std::map<std::string, char>& table);
void defineSipReverseEscapedCharTbl(std::map<char, std::string>& table);

// Puts the top Via's aliases (host, or host:port and host) of a message into
// slots n and n+1 of the list (n = 5: the second text is dropped; n outside
// 0..5 writes nothing). A look-up by the top Via is the last resort: any
// sender writes it.
void addTopVia2AliasList(cSip* sip, aliasList& list, int n);
