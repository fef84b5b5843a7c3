// The settings table of cSipCmnControl: every configuration key of the SIP
// common library with the way it is read and applied, at start-up
// (sipCmnReadConfig, in table order) and when one key changed
// (sipCmnReReadConfig). A key that cannot be read keeps its setting (the
// read forms log the failure).
#include "sipCmnControl.h"

#include "FqdnRes.h"
#include "JNIWrapper.h"
#include "VytCfg.h"
#include "sipAuthInfo.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTraceAt.h"
#include "sipCmnVytComSepList.h"
#include "sipConnHdl.h"

#include <openssl/crypto.h>

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace
{
const char* const SRC = "src/sipCmnControl";

// Keys of the single-sign-on key store and certificates (area "SSL").
const char* const SSO_KEYSTORE_PATH_KEY = "SSL/SsoKeyStorePath";
const char* const SSO_KEYSTORE_NAME_KEY = "SSL/SsoKeyStoreName";
const char* const SSO_CERT_STORE_KEY = "Quv/CDM/PublicCertificateStore";
const char* const SSO_CERT_NAME_KEY = "SSL/SsoVerifyCertificateName";

// Standard listening ports: a change to or from one of them only
// registers or only unregisters.
constexpr int32_t STANDARD_PORT[3] = {5060, 5061, 5161};

bool readFlag(const char* key, int& count, const char* def, bool& out)
{
    int flag = 0;
    if (sipGetConfigParam(key, count, flag, def) != 0)
        return false;
    out = flag != 0;
    return true;
}

bool readInt(const char* key, int& count, int def, int32_t& out)
{
    int v = 0;
    if (sipGetConfigParam(key, count, v, def) != 0)
        return false;
    out = v;
    return true;
}

bool readText(const char* key, int& count, const char* def, std::string& out)
{
    return sipGetConfigParam(key, count, out, def) == 0;
}

// The dotted form of the first IPv4 address of a name or address text; the
// text itself when it does not resolve to one (an IPv6 text stays as it is).
std::string resolveDummyAddress(const std::string& text)
{
    if (text.empty())
        return text;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &res) != 0 || res == nullptr)
        return text;
    char host[NI_MAXHOST];
    std::string out = text;
    if (getnameinfo(res->ai_addr, res->ai_addrlen, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0)
        out = host;
    freeaddrinfo(res);
    return out;
}

std::vector<std::string> lowerWords(std::string value)
{
    std::list<std::string> list;
    createListFrVytComSepList(value, list);
    return std::vector<std::string>(list.begin(), list.end());
}

// The line a setting known to the operators by its own name writes for its
// read, in the process core's form ("[LEVEL: file_line] ..."): the value at
// INFO, a failed read at ERROR with the store's result. At start a key that
// is not stored is answered with its default, and that is what is reported.
void traceNamedRead(const char* key, const char* name, bool change, int rc, int value, int def)
{
    const char* operation = change ? "sipReReadconfigFromVyt" : "sipReadconfigFromVyt";
    std::string stored;
    const bool answered = rc == 0 || (!change && !vyt::cfgRead(key, &stored));
    if (answered && sipCmnTraceOn(SIPCMN_TRC_INFO))
        sipCmnTrace(SIPCMN_TRC_INFO, change ? "[%s: %s_%d] UAGATE: %s: %s parm =%d" : "[%s: %s_%d] UAGATE: %s: %s =%d",
                    "INFO", SRC, __LINE__, operation, name, rc == 0 ? value : def);
    else if (!answered && sipCmnTraceOn(SIPCMN_TRC_ERROR))
        sipCmnTrace(SIPCMN_TRC_ERROR, "[%s: %s_%d] ERROR: %s: Failed to read %s parm; vytRetval=%d", "ERROR", SRC,
                    __LINE__, operation, name, rc);
}

// Registration-time values ("9999" means not configured) are in ms.
int32_t msToSeconds(int32_t ms)
{
    return ms / 1000;
}
} // namespace

const char* const sipCmnConfigParamList[] = {
    "Quv/Sip/ProtocolVersion", "Quv/Sip/Timer_T1", "Quv/Sip/Timer_T2", "Quv/Sip/Timer_T4",
    "Quv/Sip/PrivateClusterBasePort",
    "Quv/Sip/AuthEnabled", "Quv/Sip/AuthReplayAttackCheck", "Quv/Sip/AuthServerQopOptions",
    "Quv/Sip/AuthClientQopPreference", "Quv/Sip/AuthNonceLifetime", "Quv/Sip/AuthMaxAttempts",
    "Quv/Sip/AuthResponseEveryone", "Quv/Sip/AuthElementStateEnabled", "Quv/Sip/SubscribeNotifyElementStateTimer",
    "Quv/Sip/AuthServiceStateEnabled", "Quv/Sip/AuthTraverseViaHdrs", "Quv/Sip/UaCstaEnable",
    "Quv/MobileClient/YRVOMutualAuth", "Quv/Sip/UaCstaProfile", "Quv/Sip/SetRUriToTelUri",
    "Quv/Sip/max_message_queue_size", "Quv/Sip/drop_parseQ_threshold", "Quv/Sip/Min_Register_Time",
    "Quv/Sip/YRVO_Extended_Register_Time", "Quv/Sip/IpPort", "Quv/Sip/IpPortTLS", "Quv/Sip/IpPortMTLS",
    "Quv/IpPacketPriority/DSCPTOS/SIP/Value", "Quv/IpPacketPriority/DSCPTOS/SIP/Type", "Quv/Sip/sip_max_calls",
    "Quv/Sip/sip_max_transactions", "Quv/Sip/PrivateClusterInterfaceIP1", "Quv/Sip/PrivateClusterInterfaceIP2",
    "Quv/Sip/EnableStaleTxnLog", "Quv/Sip/UagateAutoRecovery", "Quv/Sip/RandomizeExpirationPercent",
    "Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr", "Quv/Sip/DummyCodecList",
    "Quv/Sip/DummyConnectionPort", "Quv/FqdnRes/BlacklistedFqdnTimeout", "Quv/Sip/BestEffortSRTP",
    "Quv/TCG/OfficeCode", "Quv/TCG/SystemHealthCheck1", "Quv/TCG/SystemHealthCheck2", "SipAddress/1/FQDN",
    "SipAddress/2/FQDN", "SipServerAddress/1/FQDN", "SipServerAddress/2/FQDN", "SipAddress/1/DNSSRV",
    "SipAddress/2/DNSSRV", "SipServerAddress/1/DNSSRV", "SipServerAddress/2/DNSSRV", "SipAddress/Enable_FQDN",
    "Quv/Sip/AllowedMobileUserAgentTypes", "Quv/Sip/UseNSCDForDNSLookup", "Quv/Sip/CentralSbcSupport",
    "Quv/Main/MaxEPsInAssociationChain", "Quv/Sip/EnableSBCunregister", "Quv/Sip/BestEffortSRTPSDES",
    "Quv/Sip/ANATSupport", "Quv/Sip/SuppressDTLS", "Quv/Sip/sipAuthInfoTableSize",
    "Quv/Sip/MobileClientMinRegExpiration", "Quv/Sip/EnforceDNSResolutionOnRegistration",
    "Quv/Sip/DualPathFallbackToReuseAllowed", "SSL/IdentityVerificationEnabled", "Quv/Sip/ResponsibleDomains",
    "Quv/Sip/VerifyResponsibleDomains", "Quv/Sip/ICEInterworkingFeature", "Quv/Sip/ICENoUpdatedOfferSupport",
    "Quv/Sip/AllowDualStackICEAttributes", "Quv/Sip/MtpCodecPriorityList", "Quv/Sip/WildcardedResponsibleDomains",
    "Quv/Sip/CleanAuthentication", "Quv/Sip/EnableSSOAuthentication", "Quv/Sip/AccessTokenLifeTime",
    SSO_KEYSTORE_PATH_KEY, SSO_KEYSTORE_NAME_KEY, SSO_CERT_STORE_KEY, SSO_CERT_NAME_KEY,
    "Quv/Main/YOCOperatingAsASSIPAppliance", "Quv/Main/MlppEnable", "Quv/Sip/BypassDA",
    "Quv/Sip/sdpSessionMaintainer", "Quv/Sip/enable_security_notification_3rd_party_devices",
    "Quv/Sip/AsSipUcNetworkName", "Quv/Sip/AsSipUcScNetworkName", "Quv/Sip/UpdateSdpSession",
    "Quv/Main/EmergencyMode", "Quv/Main/NewSoftwareVersion", "Quv/Sip/PassiveForkingEnable",
    "Quv/Usc/EnableQoSCDRs", "Quv/Sip/KeysetDeflectTransactionsTimeOut", "Quv/Main/EmergencyCallPreemptionEnable",
    "Quv/Sip/SSODocClockSkew", "Quv/Sip/AuthNonceSecret",
    "Quv/Sip/SipUpdateSupported", "Quv/Sip/PhoneUserParameter", "Quv/Sip/PrecedenceMaxLine",
    "Quv/Sip/PrecedenceMaxTrunk"};

int sipCmnGetCfgParamCount()
{
    return static_cast<int>(sizeof(sipCmnConfigParamList) / sizeof(sipCmnConfigParamList[0]));
}

// One key: when it is read (start-up, change or both) and how.
struct cSipCmnControl::sCfgRow
{
    enum eWhen : uint8_t
    {
        BOTH,
        START,
        CHANGE,
        // At start; on change only through sipCmnReReadManagerKey.
        MANAGER
    };
    const char* key;
    eWhen when;
    // change: the key changed at run time (some keys do more then).
    void (*apply)(cSipCmnControl& c, int& count, bool change);
};

const std::vector<cSipCmnControl::sCfgRow>& cSipCmnControl::configRows()
{
    using R = sCfgRow;
#define FLAG_ROW(KEY, DEF, MEMBER) {KEY, R::BOTH, [](cSipCmnControl& c, int& n, bool) { readFlag(KEY, n, DEF, MEMBER); }}
#define INT_ROW(KEY, DEF, MEMBER) {KEY, R::BOTH, [](cSipCmnControl& c, int& n, bool) { readInt(KEY, n, DEF, MEMBER); }}
#define TEXT_ROW(KEY, DEF, FIELD)                                                   \
    {KEY, R::BOTH, [](cSipCmnControl& c, int& n, bool) {                            \
         std::string v;                                                             \
         if (readText(KEY, n, DEF, v))                                              \
             c.updateTexts([&](sSipCmnTexts& t) { t.FIELD = v; });                  \
     }}
// A flag or text whose change is traced with its new value, and whose failed
// read is traced as "not changed".
#define FLAG_ROW_TRACED(KEY, DEF, MEMBER, OK_FMT, FAIL_TEXT)                         \
    {KEY, R::BOTH, [](cSipCmnControl& c, int& n, bool) {                             \
         if (readFlag(KEY, n, DEF, MEMBER))                                          \
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, OK_FMT, (MEMBER) ? 1 : 0);      \
         else                                                                        \
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, FAIL_TEXT);                      \
     }}
#define TEXT_ROW_TRACED(KEY, DEF, FIELD, OK_FMT, FAIL_TEXT)                          \
    {KEY, R::BOTH, [](cSipCmnControl& c, int& n, bool) {                             \
         std::string v;                                                              \
         if (!readText(KEY, n, DEF, v))                                              \
         {                                                                           \
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, FAIL_TEXT);                      \
             return;                                                                 \
         }                                                                           \
         c.updateTexts([&](sSipCmnTexts& t) { t.FIELD = v; });                       \
         SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, OK_FMT, v.c_str());                 \
     }}
// A flag whose failed read alone is traced.
#define FLAG_ROW_FAIL_TRACED(KEY, DEF, MEMBER, FAIL_TEXT)                             \
    {KEY, R::BOTH, [](cSipCmnControl& c, int& n, bool) {                             \
         if (!readFlag(KEY, n, DEF, MEMBER))                                         \
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, FAIL_TEXT);                      \
     }}
    static const std::vector<sCfgRow> rows = {
        {"Quv/TCG/OfficeCode", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             std::string v;
             if (readText("Quv/TCG/OfficeCode", n, "999999999", v))
                 c.setOfficeCode(v);
         }},
        FLAG_ROW("Quv/TCG/SystemHealthCheck1", "VytTrue", c.m_healthCheck1),
        FLAG_ROW("Quv/TCG/SystemHealthCheck2", "VytTrue", c.m_healthCheck2),
        {"Quv/Sip/AllowedMobileUserAgentTypes", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             // On a change the old list goes whatever the read gives.
             if (change)
                 c.setAllowedMobileUserAgentTypes({});
             std::string v;
             if (!readText("Quv/Sip/AllowedMobileUserAgentTypes", n, "", v))
                 return;
             c.setAllowedMobileUserAgentTypes(lowerWords(v));
             if (change)
             {
                 const std::vector<std::string>& types = c.getAllowedMobileUserAgentTypes();
                 std::list<std::string> traced(types.begin(), types.end());
                 printList(traced);
             }
         }},
        {"Quv/Sip/MobileClientMinRegExpiration", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             if (readInt("Quv/Sip/MobileClientMinRegExpiration", n, 605, c.m_mobileClientMinRegExpiration))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "SipMobileRegistrationMinExpiresTimer is %d",
                                 c.m_mobileClientMinRegExpiration);
             else if (change)
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "update of Mobile Minumum Reg timer VYT parameter failed");
         }},
        {"Quv/Sip/UseNSCDForDNSLookup", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readFlag("Quv/Sip/UseNSCDForDNSLookup", n, "VytFalse", c.m_useNscd))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "setting useNSCDForDNSLookup %d", c.m_useNscd ? 1 : 0);
         }},
        {"Quv/Sip/BestEffortSRTP", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readFlag("Quv/Sip/BestEffortSRTP", n, "VytTrue", c.m_bestEffortSRTP))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "retrieve Best Effort SRTP MIKEY success");
         }},
        {"Quv/Sip/BestEffortSRTPSDES", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readFlag("Quv/Sip/BestEffortSRTPSDES", n, "VytTrue", c.m_bestEffortSRTPSDES))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "retrieve Best Effort SRTP SDES success");
         }},
        FLAG_ROW("Quv/Sip/ANATSupport", "VytFalse", c.m_anatSupport),
        FLAG_ROW("Quv/Sip/ICEInterworkingFeature", "VytFalse", c.m_iceInterworking),
        FLAG_ROW("Quv/Sip/ICENoUpdatedOfferSupport", "VytFalse", c.m_iceNoUpdatedOffer),
        FLAG_ROW("Quv/Sip/AllowDualStackICEAttributes", "VytFalse", c.m_allowDualStackIce),
        FLAG_ROW("Quv/Sip/SuppressDTLS", "VytFalse", c.m_suppressDTLS),
        FLAG_ROW("Quv/Sip/DualPathFallbackToReuseAllowed", "VytTrue", c.m_dualPathFallbackToReuse),
        FLAG_ROW("SSL/IdentityVerificationEnabled", "VytFalse", c.m_identityVerification),
        {"Quv/FqdnRes/BlacklistedFqdnTimeout", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readInt("Quv/FqdnRes/BlacklistedFqdnTimeout", n, 3600, c.m_blacklistedFqdnTimeout))
                 FQDNRES::FqdnResBlacklistModifier::setBlacklistTimeout(
                     c.m_blacklistedFqdnTimeout < 0 ? FQDNRES::FQDNRES_DEFAULT_BLACKLIST_TIMEOUT
                                                    : static_cast<unsigned>(c.m_blacklistedFqdnTimeout));
         }},
        TEXT_ROW("Quv/Sip/ProtocolVersion", "2.0", protocolVersion),
        // Timers of 0 or below would make every retransmission fire at once:
        // such a value is refused and the timer kept.
        {"Quv/Sip/Timer_T1", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/Timer_T1", n, DEFAULT_T1, v) && v > 0)
                 c.m_t1 = v;
         }},
        {"Quv/Sip/Timer_T2", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/Timer_T2", n, DEFAULT_T2, v) && v > 0)
                 c.m_t2 = v;
         }},
        {"Quv/Sip/Timer_T4", R::MANAGER,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/Timer_T4", n, DEFAULT_T4, v) && v > 0)
                 c.m_t4 = v;
         }},
        INT_ROW("Quv/Sip/PrivateClusterBasePort", 15000, c.m_privateClusterBasePort),
        INT_ROW("Quv/Sip/Min_Expires", 60, c.m_minExpires),
        {"Quv/Sip/AuthEnabled", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             bool on = false;
             if (readFlag("Quv/Sip/AuthEnabled", n, "VytFalse", on))
                 c.setAuthEnabled(on);
         }},
        FLAG_ROW("Quv/MobileClient/YRVOMutualAuth", "VytFalse", c.m_auth.m_yrvoMutualAuth),
        INT_ROW("Quv/Sip/AuthServerQopOptions", 9999, c.m_auth.m_authServerQopOptions),
        {"Quv/Sip/AuthReplayAttackCheck", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             bool on = false;
             if (readFlag("Quv/Sip/AuthReplayAttackCheck", n, "VytFalse", on))
                 c.m_auth.m_authReplayAttackCheck = on ? 1 : 0;
         }},
        {"Quv/Sip/AuthClientQopPreference", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/AuthClientQopPreference", n, 9999, v))
                 c.m_authClientQopPreference = static_cast<uint8_t>(v);
         }},
        INT_ROW("Quv/Sip/AuthNonceLifetime", 9999, c.m_auth.m_authNonceLifetime),
        INT_ROW("Quv/Sip/AuthMaxAttempts", 9999, c.m_auth.m_authMaxAttempts),
        FLAG_ROW("Quv/Sip/AuthResponseEveryone", "VytFalse", c.m_authResponseEveryone),
        FLAG_ROW("Quv/Sip/AuthElementStateEnabled", "VytFalse", c.m_authElementStateEnabled),
        FLAG_ROW("Quv/Sip/AuthServiceStateEnabled", "VytFalse", c.m_authServiceStateEnabled),
        {"Quv/Sip/SubscribeNotifyElementStateTimer", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/SubscribeNotifyElementStateTimer", n, 60000, v))
                 c.m_subscribeNotifyElementStateTimer = (v >= 10000 && v <= 300000) ? v : 60000;
         }},
        {"Quv/Sip/AuthTraverseViaHdrs", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             readFlag("Quv/Sip/AuthTraverseViaHdrs", n, change ? "VytFalse" : "VytTrue",
                      c.m_auth.m_authTraverseViaHdrs);
         }},
        FLAG_ROW("Quv/Sip/UaCstaEnable", "VytFalse", c.m_uaCstaEnable),
        TEXT_ROW("Quv/Sip/UaCstaProfile", "undefined", uaCstaProfile),
        // At start the current value is divided too when the read fails.
        {"Quv/Sip/Min_Register_Time", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             int32_t v = c.m_minRegisterTime;
             if (readInt("Quv/Sip/Min_Register_Time", n, 9999, v) || !change)
                 c.m_minRegisterTime = msToSeconds(v);
         }},
        {"Quv/Sip/YRVO_Extended_Register_Time", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             int32_t v = c.m_yrvoExtendedRegisterTime;
             if (readInt("Quv/Sip/YRVO_Extended_Register_Time", n, 9999, v) || !change)
                 c.m_yrvoExtendedRegisterTime = msToSeconds(v);
         }},
        {"Quv/Sip/SetRUriToTelUri", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/SetRUriToTelUri", n, 0, v))
                 c.m_setRUriToTelUri = v != 0;
         }},
        // Values above 2 are not taken.
        {"Quv/Sip/PhoneUserParameter", R::MANAGER,
         [](cSipCmnControl& c, int& n, bool change) {
             int v = 1;
             const int rc = sipGetConfigParam("Quv/Sip/PhoneUserParameter", n, v, 1);
             if (rc == 0 && v >= 0 && v <= 2)
                 c.m_phoneUserParameter = v;
             traceNamedRead("Quv/Sip/PhoneUserParameter", "SipPhoneUserParameter", change, rc, v, 1);
         }},
        {"Quv/Sip/max_message_queue_size", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/max_message_queue_size", n, DEFAULT_MAX_MSG_QUEUE_SIZE, v) && v > 0)
                 c.m_maxMsgQueueSize = v;
         }},
        {"Quv/Sip/drop_parseQ_threshold", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/drop_parseQ_threshold", n, 900, v))
                 c.m_dropParseQThresh = static_cast<uint32_t>(v);
             c.setQueueThresholds();
         }},
        // The address step: the interface descriptions and the own, partner
        // and node addresses and names computed from them.
        {"(address step)", R::START,
         [](cSipCmnControl& c, int& n, bool) {
             c.updateInterfaces([](cSmNetworkInterfaces& normal, cSmNetworkInterfaces& s2s) {
                 normal.load();
                 s2s.load();
             });
             // A standby-start instance sends on the failover path by
             // default when the node pair shares its addresses; the others
             // on path 0.
             const int32_t key = c.getInstanceKey();
             cConnHdl::defConnPath =
                 (key == 12 || key == 22) && c.nodeInterfaces().getFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM) ? 1
                                                                                                                : 0;
             c.setSipVipAndFqdn(n, true);
         }},
        {"Quv/Sip/IpPort", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             int32_t v = 0;
             if (readInt("Quv/Sip/IpPort", n, 5060, v))
                 change ? c.changePort(0, v) : c.storePort(0, v);
         }},
        {"Quv/Sip/IpPortTLS", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             int32_t v = 0;
             if (readInt("Quv/Sip/IpPortTLS", n, 5061, v))
                 change ? c.changePort(1, v) : c.storePort(1, v);
         }},
        {"Quv/Sip/IpPortMTLS", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             int32_t v = 0;
             if (readInt("Quv/Sip/IpPortMTLS", n, 5161, v))
                 change ? c.changePort(2, v) : c.storePort(2, v);
             else if (change)
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "MTSL port is unchanged. Port=[%d]", c.m_ports[2]);
         }},
        {"Quv/IpPacketPriority/DSCPTOS/SIP/Type", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             std::string v;
             if (!readText("Quv/IpPacketPriority/DSCPTOS/SIP/Type", n, "", v))
                 return;
             if (v == c.getPacketPriorityType())
                 return;
             c.updateTexts([&](sSipCmnTexts& t) { t.packetPriorityType = v; });
             int32_t value = 0;
             if (change && readInt("Quv/IpPacketPriority/DSCPTOS/SIP/Value", n, 0, value))
                 c.applyDsTos(value);
         }},
        {"Quv/IpPacketPriority/DSCPTOS/SIP/Value", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             int32_t value = 0;
             if (!readInt("Quv/IpPacketPriority/DSCPTOS/SIP/Value", n, 0, value))
                 return;
             // On a change the value is traced where it is applied.
             if (change)
             {
                 c.applyDsTos(value);
                 return;
             }
             c.m_dsTos = c.dsTosOf(value);
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "DSCP value: m_dsTos = %d", c.m_dsTos);
         }},
        INT_ROW("Quv/Sip/sip_max_calls", 80000, c.m_maxCalls),
        INT_ROW("Quv/Sip/sip_max_transactions", 30000, c.m_maxTransactions),
        INT_ROW("Quv/Sip/sipAuthInfoTableSize", 20000, c.m_auth.m_authInfoTableSize),
        TEXT_ROW("Quv/Sip/PrivateClusterInterfaceIP1", "172.16.194.6", privateClusterIp[0]),
        TEXT_ROW("Quv/Sip/PrivateClusterInterfaceIP2", "172.16.194.5", privateClusterIp[1]),
        FLAG_ROW("Quv/Sip/EnableStaleTxnLog", "VytTrue", c.m_enableStaleTxnLog),
        FLAG_ROW("Quv/Sip/UagateAutoRecovery", "VytTrue", c.m_uagateAutoRecovery),
        {"Quv/Sip/CentralSbcSupport", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             bool on = false;
             if (!readFlag("Quv/Sip/CentralSbcSupport", n, "VytTrue", on))
                 return;
             c.m_auth.m_centralSbcSupport = on ? 1 : 0;
             int32_t v = 0;
             if (change && on && readInt("Quv/Main/MaxEPsInAssociationChain", n, 1, v))
                 c.setMaxEPsInAssociationChain(v);
         }},
        {"Quv/Main/MaxEPsInAssociationChain", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Main/MaxEPsInAssociationChain", n, 1, v))
                 c.setMaxEPsInAssociationChain(v);
         }},
        {"Quv/Sip/RandomizeExpirationPercent", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/RandomizeExpirationPercent", n, 25, v))
                 c.m_randomizeExpiration = v / 100.0;
         }},
        TEXT_ROW("Quv/Sip/MemoryManagementDebugDevOnly", "OFF", memoryManagementDebug),
        {"Quv/Sip/EnableSBCunregister", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             bool on = false;
             if (readFlag("Quv/Sip/EnableSBCunregister", n, "VytTrue", on))
                 c.m_auth.m_enableSBCunregister = on ? 1 : 0;
         }},
        {"Quv/Sip/1/DummyConnectionIpAddr", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             std::string v;
             if (readText("Quv/Sip/1/DummyConnectionIpAddr", n, "", v))
                 c.updateTexts([&](sSipCmnTexts& t) { t.dummyConnIpAddr[0] = resolveDummyAddress(v); });
         }},
        {"Quv/Sip/2/DummyConnectionIpAddr", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             std::string v;
             if (readText("Quv/Sip/2/DummyConnectionIpAddr", n, "", v))
                 c.updateTexts([&](sSipCmnTexts& t) { t.dummyConnIpAddr[1] = resolveDummyAddress(v); });
         }},
        TEXT_ROW("Quv/Sip/DummyCodecList", "", dummyCodecList),
        INT_ROW("Quv/Sip/DummyConnectionPort", 50000, c.m_dummyConnectionPort),
        {"Quv/Sip/EnforceDNSResolutionOnRegistration", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readFlag("Quv/Sip/EnforceDNSResolutionOnRegistration", n, "VytFalse",
                          c.m_enforceDNSResolutionOnRegistration))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Reading parameter  is %s with value %d",
                                 "Quv/Sip/EnforceDNSResolutionOnRegistration",
                                 c.m_enforceDNSResolutionOnRegistration ? 1 : 0);
         }},
        {"Quv/Sip/VerifyResponsibleDomains", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readFlag("Quv/Sip/VerifyResponsibleDomains", n, "VytFalse", c.m_verifyResponsibleDomains))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, " setVerifyResponsibleDomains=%d",
                                 c.m_verifyResponsibleDomains ? 1 : 0);
         }},
        {"Quv/Sip/ResponsibleDomains", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             std::string v;
             if (!readText("Quv/Sip/ResponsibleDomains", n, "", v))
                 return;
             std::list<std::string> list;
             createListFrVytComSepList(v, list);
             printList(list);
             c.updateTexts([&](sSipCmnTexts& t) { t.responsibleDomains = list; });
         }},
        {"Quv/Sip/MtpCodecPriorityList", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             std::string v;
             if (!readText("Quv/Sip/MtpCodecPriorityList", n, "", v))
                 return;
             c.updateTexts([&](sSipCmnTexts& t) { t.m_mtpCodecPriorityList = v; });
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_mtpCodecPriorityList=(%s)", v.c_str());
         }},
        {"Quv/Sip/CleanAuthentication", R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) {
             if (!readFlag("Quv/Sip/CleanAuthentication", n, change ? "VytFalse" : "VytTrue",
                           c.m_auth.m_cleanAuthentication))
                 return;
             const int rc = c.m_auth.m_cleanAuthentication ? c.requestCleanAuthentication(JNIWrapper::instance()) : 0;
             // At start the requests trace their own result; only a change
             // reports the result and the switches it leaves.
             if (!change)
                 return;
             if (rc != 0)
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "result(%d)", rc);
             SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                             "m_cleanAuthentication=(%d), CSBC=%d, AuthTraverseViaHdrs=%d, AuthEnable=%d",
                             c.m_auth.m_cleanAuthentication ? 1 : 0, c.m_auth.m_centralSbcSupport,
                             c.m_auth.m_authTraverseViaHdrs ? 1 : 0, c.m_authEnabled ? 1 : 0);
         }},
        {"Quv/Sip/EnableSSOAuthentication", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readFlag("Quv/Sip/EnableSSOAuthentication", n, "VytFalse", c.m_auth.m_enableSSOAuthentication))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_enableSSOAuthentication=(%d)",
                                 c.m_auth.m_enableSSOAuthentication ? 1 : 0);
         }},
        {"Quv/Sip/AccessTokenLifeTime", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             if (readInt("Quv/Sip/AccessTokenLifeTime", n, 10000, c.m_auth.m_accessTokenLifeTime))
                 SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "m_accessTokenLifeTime=(%d)", c.m_auth.m_accessTokenLifeTime);
         }},
        INT_ROW("Quv/Sip/SSODocClockSkew", 30, c.m_auth.m_ssoDocClockSkew),
        // A configured nonce secret keeps nonces valid across a restart and
        // between the two nodes; without one uagate takes the node's own.
        {"Quv/Sip/AuthNonceSecret", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             // Secrets are wiped before their memory is given back.
             std::string v;
             if (readText("Quv/Sip/AuthNonceSecret", n, "", v) && !v.empty())
             {
                 OPENSSL_cleanse(c.m_auth.m_nonceSecret.data(), c.m_auth.m_nonceSecret.capacity());
                 c.m_auth.m_nonceSecret = v;
                 c.m_auth.m_nonceSecretConfigured = true;
             }
             OPENSSL_cleanse(v.data(), v.capacity());
         }},
        {SSO_KEYSTORE_PATH_KEY, R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) { c.readSsoFile(n, true, change, false); }},
        {SSO_KEYSTORE_NAME_KEY, R::CHANGE, [](cSipCmnControl& c, int& n, bool) { c.readSsoFile(n, true, true, true); }},
        {SSO_CERT_STORE_KEY, R::BOTH,
         [](cSipCmnControl& c, int& n, bool change) { c.readSsoFile(n, false, change, false); }},
        {SSO_CERT_NAME_KEY, R::CHANGE, [](cSipCmnControl& c, int& n, bool) { c.readSsoFile(n, false, true, true); }},
        INT_ROW("Quv/Sip/BypassDA", 0, c.m_bypassDA),
        {"Quv/Sip/WildcardedResponsibleDomains", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             std::string v;
             if (!readText("Quv/Sip/WildcardedResponsibleDomains", n, "", v))
                 return;
             c.setWildcardedResponsibleDomains(v);
             buildLocalYocFqdnResolverMap(v);
         }},
        FLAG_ROW_TRACED("Quv/Main/YOCOperatingAsASSIPAppliance", "VytFalse", c.m_AsSipAppliance,
                        "m_AsSipAppliance[%d]", "m_AsSipAppliance not chnaged"),
        TEXT_ROW_TRACED("Quv/Sip/AsSipUcNetworkName", "", m_UcNetworkName, "m_UcNetworkName[%s]",
                        "m_UcNetworkName not chnaged"),
        TEXT_ROW_TRACED("Quv/Sip/AsSipUcScNetworkName", "", m_UcScNetworkName, "m_UcScNetworkName[%s]",
                        "m_UcScNetworkName not chnaged"),
        FLAG_ROW_FAIL_TRACED("Quv/Sip/sdpSessionMaintainer", "VytFalse", c.m_sdpSessionMaintainer,
                             "retrieve SDP Session Maintener NO success"),
        FLAG_ROW_TRACED("Quv/Sip/enable_security_notification_3rd_party_devices", "VytFalse", c.m_secure3rdParty,
                        "m_secure3rdParty[%d]", "m_secure3rdParty not chnaged"),
        FLAG_ROW_TRACED("Quv/Main/MlppEnable", "VytFalse", c.m_mllpFeature, "m_mllpFeature[%d]",
                        "m_mllpFeature not changed"),
        FLAG_ROW_TRACED("Quv/Main/EmergencyCallPreemptionEnable", "VytFalse", c.m_ecpFeature, "m_ecpFeature[%d]",
                        "m_ecpFeature not changed"),
        INT_ROW("Quv/Sip/PrecedenceMaxLine", 0, c.m_precedenceMaxLine),
        INT_ROW("Quv/Sip/PrecedenceMaxTrunk", 0, c.m_precedenceMaxTrunk),
        FLAG_ROW_FAIL_TRACED("Quv/Sip/UpdateSdpSession", "VytFalse", c.m_updateSdpSession,
                             "retrieve Update SDP Session NO success"),
        TEXT_ROW("Quv/Main/NewSoftwareVersion", "V8R0.34.11", newSoftwareVersion),
        {"Quv/Main/EmergencyMode", R::BOTH, [](cSipCmnControl& c, int&, bool) { c.readE911modeVYT(); }},
        FLAG_ROW_FAIL_TRACED("Quv/Sip/PassiveForkingEnable", "VytFalse", c.m_passiveForking,
                             "retrieve PassiveForkingEnable NO success"),
        {"Quv/Sip/SipUpdateSupported", R::MANAGER,
         [](cSipCmnControl& c, int& n, bool) { readFlag("Quv/Sip/SipUpdateSupported", n, "NO", c.m_sipUpdateSupported); }},
        FLAG_ROW_FAIL_TRACED("Quv/Usc/EnableQoSCDRs", "VytFalse", c.m_qosCDRs, "retrieve EnableQoSCDRs NO success"),
        {"Quv/Sip/KeysetDeflectTransactionsTimeOut", R::BOTH,
         [](cSipCmnControl& c, int& n, bool) {
             int32_t v = 0;
             if (readInt("Quv/Sip/KeysetDeflectTransactionsTimeOut", n, 30000, v))
                 c.m_keysetDeflectTransactionsTimeOut =
                     static_cast<uint32_t>(v) > 30000u ? 30000u : static_cast<uint32_t>(v);
         }},
        {"Quv/Sip/SipDumpFQDNHeap", R::CHANGE, [](cSipCmnControl&, int&, bool) { dumpFqdnCache(); }},
    };
#undef FLAG_ROW
#undef INT_ROW
#undef TEXT_ROW
#undef FLAG_ROW_TRACED
#undef TEXT_ROW_TRACED
#undef FLAG_ROW_FAIL_TRACED
    return rows;
}

long cSipCmnControl::sipCmnReadConfig()
{
    int count = 0;
    for (const sCfgRow& row : configRows())
        if (row.when != sCfgRow::CHANGE)
            row.apply(*this, count, false);
    m_lastReadCount = count;
    return 0;
}

bool cSipCmnControl::sipCmnReReadConfig(const char* name)
{
    if (name == nullptr)
        return true;
    for (const sCfgRow& row : configRows())
        if (row.when != sCfgRow::START && row.when != sCfgRow::MANAGER && std::strcmp(row.key, name) == 0)
        {
            int count = 0;
            row.apply(*this, count, true);
            return false;
        }
    // A key of one of the interface descriptions: the description reads it
    // and the addresses and names are computed again.
    for (bool s2s : {false, true})
    {
        const std::string& area = (s2s ? server2serverInterfaces() : nodeInterfaces()).area();
        if (std::strncmp(name, area.c_str(), area.size()) != 0 || name[area.size()] != '/')
            continue;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Calling %s nw lib to update %s", area.c_str(), name);
        bool mine = false;
        updateInterfaces([&](cSmNetworkInterfaces& normal, cSmNetworkInterfaces& server2server) {
            mine = (s2s ? server2server : normal).setData(name);
        });
        if (mine)
        {
            int count = 0;
            setSipVipAndFqdn(count, true);
        }
        return false;
    }
    return true;
}

bool cSipCmnControl::sipCmnReReadManagerKey(const char* name, int& count)
{
    if (name == nullptr)
        return false;
    for (const sCfgRow& row : configRows())
        if (row.when == sCfgRow::MANAGER && std::strcmp(row.key, name) == 0)
        {
            row.apply(*this, count, true);
            return true;
        }
    return false;
}

int cSipCmnControl::sipCmnVytConfigMgrRegister(bool reg, const char* process)
{
    if (VytCfgBeginRegister() != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Cmn VytCfgBeginRegister() return VytFailure, (rc=%d)", VytErrno);
        return 1;
    }
    for (int i = 0; i < sipCmnGetCfgParamCount(); ++i)
    {
        const char* key = sipCmnConfigParamList[i];
        if (reg)
        {
            if (VytCfgInsertRegister(process, key) != 0)
            {
                SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error %d, while registering Cmn cfg param %s", VytErrno, key);
                VytCfgEndRegister();
                return 1;
            }
        }
        else if (VytCfgDeleteRegister(process, key) != 0)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error %d, while unregistering cfg param %s", VytErrno, key);
    }
    if (reg)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Successfully registered with the Configuration Manager");
    if (VytCfgEndRegister() != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Cmn VytCfgEndRegister() return VytFailure, (rc=%d)", VytErrno);
        return 1;
    }
    return 0;
}

void cSipCmnControl::storePort(int which, int32_t port)
{
    // A port outside 1..65535 would be cut to another port: keep the old one.
    if (port < 1 || port > 65535)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid port %d ignored, port stays %d", port, m_ports[which]);
        return;
    }
    m_ports[which] = static_cast<uint16_t>(port);
}

void cSipCmnControl::changePort(int which, int32_t port)
{
    const uint16_t old = m_ports[which];
    if (port == old)
    {
        if (which == 2)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "MTSL port is unchanged. Port=[%d]", port);
        return;
    }
    if (which == 2 && port == m_ports[1] && isSingleAddressSystem())
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "MTSL port is unchanged. Port=[%d]", port);
        return;
    }
    storePort(which, port);
    if (m_ports[which] == old)
        return;
    const bool tls = which != 0;
    const int32_t tlsType = which;   // none, normal, mutual
    const uint16_t now = m_ports[which];
    if (old == STANDARD_PORT[which])
    {
        sipDispatcherRegister(true, tls, tlsType, now);
        sipDispatcherRegisterServer2Server(true, tls, now);
    }
    else if (now == STANDARD_PORT[which])
    {
        sipDispatcherRegister(false, tls, tlsType, old);
        sipDispatcherRegisterServer2Server(false, tls, old);
    }
    else
    {
        sipDispatcherRegister(false, tls, tlsType, old);
        sipDispatcherRegisterServer2Server(false, tls, old);
        sipDispatcherRegister(true, tls, tlsType, now);
        sipDispatcherRegisterServer2Server(true, tls, now);
    }
}

uint8_t cSipCmnControl::dsTosOf(int32_t value) const
{
    return getPacketPriorityType() == "DSCP" ? static_cast<uint8_t>(value << 2) : static_cast<uint8_t>(value);
}

void cSipCmnControl::applyDsTos(int32_t value)
{
    // A DSCP code point is compared by the byte it gives; any other type by
    // the value as configured, so that a value beyond one byte is applied
    // (and the listening points registered again) whenever it is set.
    const uint8_t tos = dsTosOf(value);
    if (getPacketPriorityType() == "DSCP" ? tos == m_dsTos : value == int32_t{m_dsTos})
        return;
    m_dsTos = tos;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "DSCP value: m_dsTos = %d", m_dsTos);
    sipDispatcherRegister();
    sipDispatcherRegisterServer2Server();
}

void cSipCmnControl::readSsoFile(int& count, bool decrypt, bool change, bool nameKeyChanged)
{
    const char* pathKey = decrypt ? SSO_KEYSTORE_PATH_KEY : SSO_CERT_STORE_KEY;
    const char* nameKey = decrypt ? SSO_KEYSTORE_NAME_KEY : SSO_CERT_NAME_KEY;
    std::string path;
    std::string name;
    if (!readText(pathKey, count, "", path))
        return;
    std::string file = path;
    // At start the path and the name are joined whatever they hold; on a
    // change an empty path clears the file, so that a removed key store is
    // no longer used.
    if (change && path.empty())
    {
        if (decrypt)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "%s",
                            nameKeyChanged ? "SSO Decrypt Certificates NAME is empty"
                                           : "SSO Decrypt Certificates PATH is empty");
        else
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "%s",
                            nameKeyChanged ? "SSO Verify Certificates NAME is empty"
                                           : "SSO Verify Certificates PATH is empty");
    }
    else
    {
        readText(nameKey, count, "", name);
        file += "/" + name;
    }
    updateTexts([&](sSipCmnTexts& t) {
        (decrypt ? t.m_ssoDecryptCertPathFileName : t.m_ssoVerifyCertPathFileName) = file;
    });
    if (!file.empty())
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "%s=(%s)",
                        decrypt ? "m_ssoDecryptCertPathFileName" : "m_ssoVerifyCertPathFileName", file.c_str());
}

int cSipCmnControl::requestCleanAuthentication(JNIWrapper* w)
{
    if (w == nullptr)
    {
        // The line carries the source and line twice, as operators know it.
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "[%s_%d] Unable to allocate JNIWrapper", SRC, __LINE__);
        return 1;
    }
    w->setVYTParmAsync("Quv/Sip/CentralSbcSupport", "VytTrue", JNIWrapper::VYT_PARM_TYPE_CONFIG);
    w->setVYTParmAsync("Quv/Sip/AuthTraverseViaHdrs", "VytFalse", JNIWrapper::VYT_PARM_TYPE_CONFIG);
    const int rc = w->setVYTParmAsync("Quv/Sip/AuthEnabled", "VytTrue", JNIWrapper::VYT_PARM_TYPE_CONFIG);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL,
                    "VYT change request with JNI for CentralSbcSupport=true, AuthTraverseViaHdrs=false, "
                    "AuthEnabled=true result=%d. Not yet done!",
                    rc);
    return rc;
}
