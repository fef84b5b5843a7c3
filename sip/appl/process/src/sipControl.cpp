// Process control of the SIP signalling manager: settings read by the SIP
// utilities, the per-call trace decision and the URI escape tables.
#include "sipControl.h"

#include "sipShmAudit.h"

#include "VytCfg.h"
#include "cIPAddressText.h"
#include "headerFields.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipInit.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "sipHash.h"
#include "sipShm.h"
#include "sipContextInfo.h"
#include "sipThreads.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <sstream>
#include <strings.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

// Loads the signalling manager's settings from the configuration store into the global sipControl
// object and keeps them current while the process runs. The start goes through
// sipReadconfigFromVyt, which opens the store, reads the settings, closes the store with the
// number of values obtained, and fails when opening or closing fails. A later change arrives with
// its key at sipReReadconfigFromVyt, which finds the key's rule in a table, then tries the common
// library and at last the header transparency keys. Lists and tables that readers look up while
// they may change are built aside and then swapped in whole through shared pointers. The rest
// registers the trace facilities, decides from a message whether its call is traced, and fills the
// two URI escape maps.
int gUagateKey = 11;
bool activeProcess = true;
// The parser's shared empty text.
std::string cSip::null_str;
// The one settings object of the process. The re-read functions below get it as a parameter, while
// reviewBypassAlarm reads its host text and logical name directly.
cSipControl sipControl;

namespace
{
// The stable time of "Quv/Sip/AuditMaxStableState" when the key is absent (s).
constexpr int kAuditMaxStableStateDefault = 28800;

// ---- Settings whose read is traced by name ----------------------------------
// A few settings report each read with a line of their own that names the
// setting as the operators know it from the trace (its constant or member
// name): the value at INFO after a successful read, the store's result at
// ERROR after a failed one. The failure comes in the wordings below.
enum class eFailWording
{
    NO_LINE,    // no failure line
    OPERATION,  // "ERROR: <operation>: Failed to read <name> parm; vytRetval=<rc>"
    SHORT,      // "ERROR: Failed to read <name>. vytRetval=<rc>"
    SPACED,     // "ERROR: Failed to read  <name> parm; vytRetval=<rc>"
    PLAIN,      // "ERROR: Failed to read <name> parm; vytRetval=<rc>"
    NAMED,      // "<operation>: Failed to read <name>"
};
// The success line: "<name> =<v>" at start and "<name> parm =<v>" on
// change; or "<name> parm=<v>"; or "<name>=<v>"; or "Read <name>
// successful; value=<v>"; or none.
enum class eSuccessForm
{
    // The one form whose text depends on the moment of the read: a value of 50 gives
    // "SipOptionsRequestThresh =50" at start and "SipOptionsRequestThresh parm =50" after a
    // change.
    SPACED,
    PARM,
    PLAIN,
    READ,
    NO_LINE,
};
// One row ties a store key to the name written in the trace and to the wordings of its two
// outcomes. It affects the trace alone; defaults and ranges stand at the places that read the key.
struct sNamedSetting
{
    // May differ from the last part of the key: "Quv/Main/SvcNationalPrefix" is reported as
    // m_mwiVmUserSvcNationalPrefix.
    const char* name;
    const char* key;
    eFailWording failure;
    // Has a default so that a row names a success form only when it departs from the spaced one.
    eSuccessForm success = eSuccessForm::SPACED;
};
// The same rows serve the start and the change path. A key without a row is still read and still
// passed to the common value trace, but gets no named line.
constexpr sNamedSetting kNamedSettings[] = {
    {"SipNumberOfProcessThread", "Quv/Sip/NumberOfProcessThread", eFailWording::OPERATION},
    {"sip_answer_supv_timeout_idx", "Quv/Sip/SIPExceptionAnswerSupvTimeout", eFailWording::OPERATION},
    {"sip_corrupt_invite_idx", "Quv/Sip/SIPExceptionCorruptInvite", eFailWording::OPERATION},
    {"sip_service_overload_idx", "Quv/Sip/SIPExceptionServiceOverload", eFailWording::OPERATION},
    {"SipResponseCodeForCauseValue18", "Quv/Sip/ResponseCodeForCauseValue18", eFailWording::OPERATION},
    {"SipResponseCodeForCauseValue27", "Quv/Sip/ResponseCodeForCauseValue27", eFailWording::OPERATION},
    {"SipResourceExhaustionAuditInterval", "Quv/Sip/ResourceExhaustionAuditInterval", eFailWording::OPERATION},
    {"SipActivateShmInternalLconfAudit", "Quv/Sip/ActivateShmInternalLconfAudit", eFailWording::OPERATION},
    {"m_includeQValInAcceptLanguage", "Quv/Sip/IncludeQValInAcceptLanguage", eFailWording::OPERATION,
     eSuccessForm::PARM},
    {"SipDoNotSendDateHeader", "Quv/Sip/DoNotSendDateHeader", eFailWording::SPACED},
    {"SipIncludeYocUserAgentVersionInfo", "Quv/Sip/IncludeYocUserAgentVersionInfo", eFailWording::OPERATION},
    {"SipSupportUserToUserHeader", "Quv/Sip/SupportUserToUserHeader", eFailWording::OPERATION},
    {"DSSPickupIndication", "Quv/Sip/DSSPickupIndication", eFailWording::SHORT},
    {"SelectiveTransferEnabled", "Quv/Sip/SelectiveTransferEnabled", eFailWording::SHORT},
    {"SipOptionsRequestThresh", "Quv/Sip/OptionsRequestThresh", eFailWording::OPERATION},
    {"m_sipRefer_gruu", "Quv/Sip/Refer_gruu", eFailWording::OPERATION},
    {"m_mwiVmUserSvcNationalPrefix", "Quv/Main/SvcNationalPrefix", eFailWording::NO_LINE, eSuccessForm::PLAIN},
    {"sipq_interworkCalledPartyNumber", "Quv/Sip/sipq_interworkCalledPartyNumber", eFailWording::OPERATION},
    {"SipQProgressDuringFailure", "Quv/Sip/SipQProgressDuringFailure", eFailWording::OPERATION},
    {"sipq_applyDNMForTransit", "Quv/Sip/sipq_applyDNMForTransit", eFailWording::OPERATION},
    {"SipQMaxTransitCount", "Quv/Sip/SipQMaxTransitCount", eFailWording::SHORT},
    {"SipQProgressAfterConnect", "Quv/Sip/SipQProgressAfterConnect", eFailWording::OPERATION},
    {"m_AEIPrecendenceAndPreemption", "Quv/Sip/AEIPrecedenceAndPreemption", eFailWording::OPERATION},
    {"m_PrecedencePreemptionNetworkDomain", "Quv/Sip/PrecedencePreemptionNetworkDomain", eFailWording::OPERATION},
    {"m_PrecedencePreemptionPrecedenceDomain", "Quv/Sip/PrecedencePreemptionPrecedenceDomain",
     eFailWording::OPERATION},
    {"sip_reroute_rc_cause_endpoint", "Quv/Sip/ReroutingSIPRCCauseEndpoint", eFailWording::NAMED, eSuccessForm::READ},
    {"EnterpriseHdrTranscount", "Quv/Sip/EnterpriseHeaderTransparency", eFailWording::PLAIN, eSuccessForm::NO_LINE},
};

// Walks the table and compares the whole key, case included. The result points into the constant
// table, so it stays valid for the life of the process and nobody frees it; null means that the
// key has no line of its own.
const sNamedSetting* namedSetting(const char* key)
{
    for (const sNamedSetting& n : kNamedSettings)
        if (std::strcmp(n.key, key) == 0)
            return &n;
    return nullptr;
}

// Also written in the entry and exit lines of readCoreConfig, so the named lines and the routine's
// own lines carry the same operation text.
constexpr const char* kStartOperation = "sipReadconfigFromVyt";
constexpr const char* kChangeOperation = "sipReReadconfigFromVyt";

// The named line of one read: rc is the store's result, value the text of
// what was read (a number or flag as its decimal value).
void traceNamedRead(const char* key, bool atStart, int rc, const std::string& value)
{
    const sNamedSetting* n = namedSetting(key);
    // A key without a row is an ordinary case, not an error, so it leaves silently.
    if (n == nullptr)
        return;
    const char* operation = atStart ? kStartOperation : kChangeOperation;
    // Zero also arrives here for a key the store does not hold: noteFailedStartRead passes 0 with
    // the default as the value, and the line then reads like a normal success.
    if (rc == 0)
    {
        if (n->success == eSuccessForm::READ)
            SIP_TRACE(SIP_TRC_INFO, "UAGATE: %s: Read %s successful; value=%s", operation, n->name, value.c_str());
        else if (n->success != eSuccessForm::NO_LINE)
        {
            // Picks the text between name and value. PARM and PLAIN give the same text at both
            // times; the remaining form, SPACED, depends on atStart. IncludeQValInAcceptLanguage,
            // for example, gives "m_includeQValInAcceptLanguage parm=1" either way.
            const char* join = n->success == eSuccessForm::PARM    ? " parm="
                               : n->success == eSuccessForm::PLAIN ? "="
                               : atStart                           ? " ="
                                                                   : " parm =";
            SIP_TRACE(SIP_TRC_INFO, "UAGATE: %s: %s%s%s", operation, n->name, join, value.c_str());
        }
        return;
    }
    // NAMED is the one written wording that leaves out the store's result, and SHORT, SPACED and
    // PLAIN leave out the operation, so those three look the same at start and on change.
    switch (n->failure)
    {
    case eFailWording::NO_LINE: break;
    case eFailWording::OPERATION:
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: %s: Failed to read %s parm; vytRetval=%d", operation, n->name, rc);
        break;
    case eFailWording::SHORT: SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to read %s. vytRetval=%d", n->name, rc); break;
    case eFailWording::SPACED:
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to read  %s parm; vytRetval=%d", n->name, rc);
        break;
    case eFailWording::PLAIN:
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to read %s parm; vytRetval=%d", n->name, rc);
        break;
    case eFailWording::NAMED: SIP_TRACE(SIP_TRC_ERROR, "%s: Failed to read %s", operation, n->name); break;
    }
}

// Reads of the start read that gave a value: a stored one, or the default
// of a key the store does not hold. None at all fails the read.
int gStartReadCount = 0;

// The store holds a value for the key (readable or not).
bool storeHolds(const char* key)
{
    // The text read here is thrown away; what counts is whether the store answers for the key at
    // all.
    std::string present;
    return vyt::cfgRead(key, &present);
}

// A read of the start that failed. A key the store does not hold takes its
// default quietly: that is what a store in the platform's place answers for
// it, so a named setting reports the default as its value. A value that
// cannot be read (a number key holding no number) is traced and written to
// the operator log, and a named setting reports the failure.
void noteFailedStartRead(const char* key, int rc, int error, const std::string& def)
{
    // The failed read alone does not tell an absent key from an unreadable value, so the store is
    // asked a second time.
    if (!storeHolds(key))
    {
        // An absent key counts as a read. Without this a store that holds none of the keys would
        // end with a count of 0, which readCoreConfig's close takes as a failed start, though the
        // defaults are usable.
        ++gStartReadCount;
        traceNamedRead(key, true, 0, def);
        return;
    }
    // The error code was taken by the caller before storeHolds made its own read, so it belongs to
    // the read that failed. This path does not raise the count.
    logGetParamError(key, error);
    traceNamedRead(key, true, rc, def);
}

// The read of a start text: the store's result (0 when read).
int readStartText(const char* key, std::string& out, const char* def)
{
    // Room for 2048 characters and the terminator.
    char text[2049];
    const int rc = VytCfgGetParamString(key, text, sizeof(text), def);
    if (rc != 0)
        return rc;
    // Counted on success here, so the functions built on this one must not count again; for a
    // failed read noteFailedStartRead or startFlagText does the counting.
    ++gStartReadCount;
    // Ends the text inside the buffer even when the value fills it completely, since the trace and
    // the string assignment both read up to the terminator.
    text[sizeof(text) - 1] = '\0';
    sipTraceConfigValue(key, text);
    // Written on success alone; after a failed read the caller's string is as it was.
    out = text;
    return 0;
}

// A text setting: at most 2048 characters, as the store holds them.
std::string readText(const char* key, const char* def)
{
    // A null default is allowed and becomes an empty text here, because a std::string must not be
    // built from a null pointer.
    const std::string fallback = def != nullptr ? def : "";
    std::string text;
    if (const int rc = readStartText(key, text, def); rc != 0)
    {
        noteFailedStartRead(key, rc, ___VytErrno, fallback);
        return fallback;
    }
    traceNamedRead(key, true, 0, text);
    return text;
}

// Gives def for an absent key and for an unreadable value alike; the two differ in what is counted
// and logged. A caller that must keep its present setting after a failure uses startNumber
// instead, which reports the failure and leaves its target alone.
int32_t readInt(const char* key, int32_t def)
{
    int32_t v = def;
    if (const int rc = VytCfgGetParamValue(key, &v, def); rc != 0)
    {
        // The default is turned into decimal text because the named line takes text for every kind
        // of setting.
        noteFailedStartRead(key, rc, ___VytErrno, std::to_string(def));
        return def;
    }
    ++gStartReadCount;
    sipTraceConfigValue(key, static_cast<int>(v));
    traceNamedRead(key, true, 0, std::to_string(v));
    return v;
}

// The system's rule: only "VytFalse" or "NO" is false.
bool readBool(const char* key, bool def)
{
    // A flag is stored as text, so the default has to be handed over as one of the store's words
    // and the answer translated back. The trace then shows 1 or 0, not the stored word.
    std::string text;
    if (const int rc = readStartText(key, text, def ? "VytTrue" : "VytFalse"); rc != 0)
    {
        noteFailedStartRead(key, rc, ___VytErrno, def ? "1" : "0");
        return def;
    }
    const bool on = sipCfgFlagValue(text.c_str());
    traceNamedRead(key, true, 0, on ? "1" : "0");
    return on;
}

// A flag read at start whose setting a key not stored leaves as it is (the
// value it starts with is the key's default). The store's result when a
// stored value cannot be read (traced and logged), else 0, with `stored`
// telling whether `on` holds a stored value.
int startFlagText(const char* key, const char* def, bool& on, bool& stored)
{
    std::string text;
    // Cleared before the read, so that both ways of not getting a value leave it false and the
    // caller does not take the content of `on` for a stored one.
    stored = false;
    if (const int rc = readStartText(key, text, def); rc != 0)
    {
        // Saved first, because the storeHolds call that follows is a read of its own and could
        // change the error code.
        const int error = ___VytErrno;
        if (storeHolds(key))
        {
            logGetParamError(key, error);
            return rc;
        }
        // Absent key: counted as a read and reported as success, with `on` untouched and `stored`
        // false. The caller then keeps its member as it is.
        ++gStartReadCount;
        return 0;
    }
    stored = true;
    on = sipCfgFlagValue(text.c_str());
    return 0;
}

// An IPv6 address setting is kept in its normalised text; a text that is no
// IPv6 address stays as stored, with a warning.
void sipNormaliseIpv6Setting(const char* key, std::string& text)
{
    // An empty text means that no address is configured; it is left alone and gives no warning.
    if (text.empty())
        return;
    cIPAddressText address;
    // Both tests are needed: a text that parses as an address of another version is refused just
    // like one that does not parse, and both go to the warning with the text unchanged.
    if (address.set(text.c_str()) && address.version() == IP_ADDRESS_VERSION_6)
    {
        // Traced before the assignment, while the stored text and the normalised one are both at
        // hand.
        SIP_TRACE(SIP_TRC_INFO, "%s=%s  is normalized to %s", key, text.c_str(), address.text());
        text = address.text();
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "Warnning  %s=%s  is not IPv6", key, text.c_str());
}
} // namespace

// Runs between the store's begin and end calls made by readCoreConfig, and its reads add to
// gStartReadCount. Plain assignments from readInt, readBool and readText put the default in place
// after a failed read, while the two settings read through startFlagText keep what the member
// held. Keys that can change later have their counterpart in kChangeRules, whose default and range
// should be kept in step with this list.
void cSipControl::readConfig()
{
    // The member's own value serves as the default. sipReadTranConfigFromVyt reads the same key
    // again later in the start and sets this member too, so that later read has the last word
    // unless the stored value cannot be read.
    m_sipTransActive = readBool("Quv/Sip/sip_trans_active", m_sipTransActive);
    m_removeFullIceAttributes = readBool("Quv/Sip/RemoveFullICEAttributes", true);
    m_enable1mlineToRtpOnly = readBool("Quv/Sip/Enable1mlinetoRtpOnlyInterworking", false);
    m_svcNationalPrefix = readText("Quv/Main/SvcNationalPrefix", m_svcNationalPrefix.c_str());
    m_svcInternationalPrefix = readText("Quv/Main/SvcInternationalPrefix", m_svcInternationalPrefix.c_str());
    m_compareSdpBody = readInt("Quv/Sip/CompareSdpBody", 9999);
    // Taken inside 0..2; a stored 3 or -1 is dropped without a line and the member keeps the value
    // it had.
    if (const int32_t v = readInt("Quv/Sip/SipQProgressDuringFailure", 0); v >= 0 && v <= 2)
        m_sipQProgressDuringFailure = v;
    m_dummyConnIpAddr[0] = readText("Quv/Sip/1/DummyConnectionIpAddr", "");
    m_dummyConnIpAddr[1] = readText("Quv/Sip/2/DummyConnectionIpAddr", "");
    m_dummyConnIpv6Addr[0] = readText("Quv/Sip/1/DummyConnectionIpv6Addr", "");
    // Must follow the read of the same address, as it rewrites the member in place. The key is
    // passed just for the text of the trace lines.
    sipNormaliseIpv6Setting("Quv/Sip/1/DummyConnectionIpv6Addr", m_dummyConnIpv6Addr[0]);
    m_dummyConnIpv6Addr[1] = readText("Quv/Sip/2/DummyConnectionIpv6Addr", "");
    sipNormaliseIpv6Setting("Quv/Sip/2/DummyConnectionIpv6Addr", m_dummyConnIpv6Addr[1]);
    m_dummyConnPort = readInt("Quv/Sip/DummyConnectionPort", 0);
    m_dummyConnIpv6Port = readInt("Quv/Sip/DummyConnectionIpv6Port", 0);
    m_anatSupport = readBool("Quv/Sip/ANATSupport", false);
    m_sdpSessionMaintainer = readBool("Quv/Sip/sdpSessionMaintainer", false);
    m_updateSdpSession = readBool("Quv/Sip/UpdateSdpSession", false);
    m_includeQValInAcceptLanguage = readBool("Quv/Sip/IncludeQValInAcceptLanguage", true);
    m_updateMethodSessionTiming = readBool("Quv/Sip/UpdateMethodSessionTimingEnable", false);
    m_mimeVersion = readText("Quv/Sip/MimeVersion", "1.0");
    m_supportUserToUserHeader = readBool("Quv/Sip/SupportUserToUserHeader", false);
    m_doNotSendDateHeader = readBool("Quv/Sip/DoNotSendDateHeader", false);
    // A flag: only VytFalse or NO switch it off; a key that is not stored
    // leaves the setting, whose line then shows it.
    if (bool on = true, stored = false; startFlagText("Quv/Main/EmergencyRinging", "VytTrue", on, stored) == 0)
    {
        if (stored)
            m_emergencyRinging = on;
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: Read EmergencyRinging configuration data [%d]", m_emergencyRinging ? 1 : 0);
    }
    // The key holds a number, not a flag word, and 1 alone switches the feature on; 0, 2 or -1 all
    // give false.
    m_resourceMgmtEnabled = readInt("Quv/Main/ResourceMgmtEnabled", 0) == 1;
    m_sessionTimer = readBool("Quv/Sip/Session_Timer", false);
    // The store holds milliseconds and the member seconds. The division drops the remainder, so
    // the default 9999 becomes 9, and a value from 0 to 999 becomes 0.
    m_minSessionTimerSec = readInt("Quv/Sip/Min_Session_Timer_Value", 9999) / 1000;
    m_reducedSessionTimerSec = readInt("Quv/Sip/Reduced_Session_Timer_Value", 90000) / 1000;
    m_emergencySessionTimerSec = readInt("Quv/Sip/911SessionTimerValue", 9999) / 1000;
    m_selectiveTransfer = readBool("Quv/Sip/SelectiveTransferEnabled", false);
    m_sipRefer_gruu = readText("Quv/Sip/Refer_gruu", "");
    m_releaseAckTimerMs = readInt("Quv/Sip/ReleaseAckTimer", 9999);
    m_timerPbs = readInt("Quv/Sip/Timer_PBS", 8000);
    // Both limits belong to the range: 500 and 32000 are kept, 499 and 32001 become 8000. The line
    // is written before the replacement so that it shows the refused value.
    if (m_timerPbs < 500 || m_timerPbs > 32000)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Quv/Sip/Timer_PBS = %d is out of range; normalizing it to 8000.", m_timerPbs);
        m_timerPbs = 8000;
    }
    m_closeConnectionOnTcpTimeout = readBool("Quv/Sip/CloseConnectionOnTcpTimeout", false);
    m_uceGenericTimerMs = readInt("Quv/Sip/UceGenericTimer", 9999);
    m_hungupTimerMs = readInt("Quv/Sip/HungupTimer", 5000);
    m_ownCountryCode = readText("Quv/Main/OwnCountryCode", "");
    // Keeps at most three characters, so "12345" becomes "123". The text is cut first because the
    // line reports the shortened code.
    if (m_ownCountryCode.size() > 3)
    {
        m_ownCountryCode.resize(3);
        SIP_TRACE(SIP_TRC_ERROR, "Quv/Main/OwnCountryCode too long; reduced to %s.", m_ownCountryCode.c_str());
    }
    m_timerOcs = readInt("Quv/Sip/Timer_OCS", 32000);
    // The same treatment as Timer_PBS with a wider range: 64000 is still kept and 64001 becomes
    // 32000.
    if (m_timerOcs < 500 || m_timerOcs > 64000)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Quv/Sip/Timer_OCS = %d is out of range; normalizing it to 32000.", m_timerOcs);
        m_timerOcs = 32000;
    }
    m_languageSupportEnabled = readBool("Quv/Sip/LanguageSupportEnabled", false);
    m_responseCodeForCauseValue18 = readInt("Quv/Sip/ResponseCodeForCauseValue18", 408);
    m_responseCodeForCauseValue27 = readInt("Quv/Sip/ResponseCodeForCauseValue27", 502);
    m_sipExceptionAnswerSupvTimeout = readInt("Quv/Sip/SIPExceptionAnswerSupvTimeout", 0);
    m_includeYocUserAgentVersionInfo = readBool("Quv/Sip/IncludeYocUserAgentVersionInfo", false);
    m_diversionReasonDoubleQuotesNNI = readBool("Quv/Sip/diversion_reason_double_quotes_NNI", true);
    m_diversionReasonDoubleQuotesSUB = readBool("Quv/Sip/diversion_reason_double_quotes_SUB", false);
    m_ccaId = readText("Quv/Sip/CCA_ID", "");
    m_phoneContext = readText("Quv/Sip/Phone_Context", "");
    m_trunkContext = readText("Quv/Sip/Trunk_Context", "");
    m_alertTimerMs = readInt("Quv/Sip/AlertTimer", 0);
    // Not stored: the caller's asserted identity is not trusted (0), so that
    // a node taken into service trusts no P-Asserted-Identity until told to.
    m_paiAuthEnabled = readInt("Quv/Sip/PAI_AuthEnabled", 0);
    // A flag, kept as 1 or 0; a key that is not stored leaves the setting,
    // whose line then shows it.
    bool package = true;
    // Tells whether `package` holds a stored value; its initial true must not reach the member
    // when the key is absent.
    bool packageStored = false;
    // The result is nonzero just for a stored value that cannot be read. An absent key gives 0 and
    // goes to the other branch, where the line shows the member's unchanged value.
    if (const int rc = startFlagText("Quv/Main/RemoteControlEventPackage", "VytTrue", package, packageStored))
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipReadconfigFromVyt: Failed to read %s parm; vytRetval=%d",
                  "Quv/Main/RemoteControlEventPackage", rc);
    else
    {
        if (packageStored)
            m_remoteControlEventPackage = package ? 1 : 0;
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: sipReadconfigFromVyt: %s =%d", "Quv/Main/RemoteControlEventPackage",
                  m_remoteControlEventPackage);
    }
    m_zeroIpOnHold = readInt("Quv/Sip/ZeroIpOnHold", 9999);
    m_enumRegisteredEndpointRouting = readBool("Quv/Sip/EnumRegisteredEndpointRouting", false);
}

namespace
{
// Reads of one start-up setting: true when the key could be read.
bool startNumber(const char* key, int32_t& out, int32_t def)
{
    // Reads into a copy, so `out` changes only after success. Unlike readInt, this leaves the
    // target at what it held when the key is absent; def goes to the store call and to the trace,
    // not into `out`.
    int32_t v = def;
    if (const int rc = VytCfgGetParamValue(key, &v, def); rc != 0)
    {
        // The absent key is counted as a read in here, and still the function returns false. False
        // therefore means "no stored value taken", not that the start has failed.
        noteFailedStartRead(key, rc, ___VytErrno, std::to_string(def));
        return false;
    }
    ++gStartReadCount;
    sipTraceConfigValue(key, static_cast<int>(v));
    traceNamedRead(key, true, 0, std::to_string(v));
    out = v;
    return true;
}

// The text counterpart of startNumber: `out` is replaced after success and otherwise keeps its
// content, while a null default is shown as an empty text.
bool startText(const char* key, std::string& out, const char* def)
{
    std::string text;
    if (const int rc = readStartText(key, text, def); rc != 0)
    {
        noteFailedStartRead(key, rc, ___VytErrno, def != nullptr ? def : "");
        return false;
    }
    traceNamedRead(key, true, 0, text);
    out = text;
    return true;
}

// The flag counterpart of startNumber. A caller that wants the default in place after a failure
// has to set it itself, as readStartSettings does for rmLogAlarmEnabled.
bool startFlag(const char* key, bool& out, bool def)
{
    std::string text;
    if (const int rc = readStartText(key, text, def ? "VytTrue" : "VytFalse"); rc != 0)
    {
        noteFailedStartRead(key, rc, ___VytErrno, def ? "1" : "0");
        return false;
    }
    out = sipCfgFlagValue(text.c_str());
    traceNamedRead(key, true, 0, out ? "1" : "0");
    return true;
}

// Whether the replacement of an out-of-range value is traced: only the
// call timers (OCS, PBS, AS) say so, the other ranges replace quietly.
enum class eRangeTrace
{
    QUIET,
    TRACED,
};

// A number that is taken only inside lo..hi; outside it becomes `other`
// (when given) or leaves the setting as it was.
void startRange(const char* key, int32_t& setting, int32_t def, int32_t lo, int32_t hi, const int32_t* other,
                eRangeTrace trace = eRangeTrace::QUIET)
{
    int32_t v = 0;
    // A failed read ends here, so an absent key gets neither the default nor the replacement: the
    // setting stays as it was.
    if (!startNumber(key, v, def))
        return;
    // Both ends belong to the range. With 1..50 and no replacement, 50 is taken and 51 leaves the
    // setting alone; with 500..60000 and a replacement of 32000, 499 becomes 32000.
    if (v >= lo && v <= hi)
        setting = v;
    else if (other != nullptr)
    {
        if (trace == eRangeTrace::TRACED)
            SIP_TRACE(SIP_TRC_ERROR, "%s = %d is out of range; normalizing it to %d.", key, v, *other);
        // The replacement comes as a pointer so that null can mean "keep the setting"; no number
        // has to be set aside for that meaning.
        setting = *other;
    }
}

} // namespace

// Fills m_start, the settings with no member of their own in cSipControl. A key that gives no
// value leaves its field at the content it had, apart from the fields set explicitly here.
// readCoreConfig has to call this before it completes the audit settings, because the conference
// audit switch comes from here.
void cSipControl::readStartSettings()
{
    sStartSettings& s = m_start;
    // A version that cannot be read counts as 6.
    s.oldSwVersion = 6;
    // The result can be ignored because the field was set to 6 just before and a failed read does
    // not touch it.
    startNumber("Quv/Main/OldSwVersion", s.oldSwVersion, 6);
    // The version is kept twice, in m_start and in this global. Both must be set together, as the
    // re-read rule for the key does too.
    WiBOldSwVersion = s.oldSwVersion;
    SIP_TRACE(SIP_TRC_INFO, "WiBOldSwVersion = %d", s.oldSwVersion);
    // The block is entered for a stored name. productEdition is set to true in it and nowhere set
    // to false, so for another name the field keeps its earlier value.
    if (std::string product; startText("WiB/Main/ProductType", product, "Korvanix"))
    {
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: Read main product type successfully; product:%s", product.c_str());
        // The edition name may be followed by more (a variant of the edition).
        if (strncasecmp(product.c_str(), "Korvanix", 8) == 0)
        {
            s.productEdition = true;
            SIP_TRACE(SIP_TRC_INFO, "UAGATE: ProductType is Korvanix");
        }
    }
    // The length is tested only after a successful read; a prefix kept from before is not cut
    // here.
    if (startText("Quv/Sip/TDMRoutingPrefix", s.tdmRoutingPrefix, "000") && s.tdmRoutingPrefix.size() > 3)
    {
        s.tdmRoutingPrefix.resize(3);
        SIP_TRACE(SIP_TRC_ERROR, "Quv/Sip/TDMRoutingPrefix too long; reduced to %s.", s.tdmRoutingPrefix.c_str());
    }
    // A named constant because startRange takes the replacement by address.
    const int32_t as = 32000;
    startRange("Quv/Sip/Timer_AS", s.timerAs, 32000, 500, 60000, &as, eRangeTrace::TRACED);
    startNumber("Quv/Sip/KeysetValidCallAlertingTime", s.keysetValidCallAlertingTime, 0);
    if (startNumber("Quv/Sip/MtpTimeoutValue", s.mtpTimeoutValue, 4000))
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: sipReadconfigFromVyt: m_mtpTimeoutvalue  parm=%d", s.mtpTimeoutValue);
    startNumber("Quv/Sip/CpuCiscDurationTimer", s.cpuCiscDurationTimer, 900000);
    startNumber("Quv/Sip/ProxyRestoreInterval", s.proxyRestoreInterval, 3000);
    const int32_t mobile = 6000;
    startRange("Quv/MobileClient/TimeoutYRVONotReachable", s.mobileInviteTimeout, 6000, 500, 32000, &mobile);
    startNumber("Quv/Sip/Min_Expires_Publish", s.minExpiresPublish, 9999);
    startNumber("Quv/Sip/Min_Expires_Dialog", s.minExpiresDialog, 9999);
    startNumber("Quv/Sip/Min_Expires_Keyset", s.minExpiresKeyset, 9999);
    startNumber("Quv/Sip/Min_Expires_Toggle", s.minExpiresToggle, 9999);
    // Null as replacement: a stored 0 or 51 leaves the count as it was and writes no range line.
    startRange("Quv/Sip/UpdateSdpCrossCheckCount", s.updateSdpCrossCheckCount, 5, 1, 50, nullptr);
    startFlag("Quv/Sip/KeysetSuppressNotify", s.keysetSuppressNotify, true);
    startNumber("Quv/Sip/KeysetCallRejectionMode", s.keysetCallRejectionMode, 0);
    startFlag("Quv/Sip/KeysetHoldRecallAllLines", s.keysetHoldRecallAllLines, true);
    startNumber("Quv/Xdm/MaxEndpointDevices", s.maxEndpointDevices, 40);
    startNumber("Quv/Xdm/MaxDeviceContacts", s.maxDeviceContacts, 30);
    startFlag("Quv/Sip/RandomizeSubscribeExpiration", s.randomizeSubscribeExpiration, false);
    const int32_t refresh = 30000;
    startRange("Quv/Sip/ClientStateSubscriptionRefreshRate", s.clientStateRefreshRate, 30000, 10000, 60000, &refresh);
    // One hour in seconds, used as the replacement for both of the subscription ranges that
    // follow; their lower limits differ, 60 and 300.
    const int32_t hour = 3600;
    startRange("Quv/Sip/SubscribeNotifyRetryAfter", s.subscribeNotifyRetryAfter, 3600, 60, 86400, &hour);
    startRange("Quv/Sip/SubscribeNotifySubscriptionDuration", s.subscribeNotifyDuration, 3600, 300, 86400, &hour);
    startFlag("Quv/Sip/ReroutingSubscriberEnabled", s.reroutingSubscriberEnabled, false);
    startFlag("Quv/Sip/enable_security_notification_3rd_party_devices", s.securityNotification3rdParty, false);
    startNumber("Quv/Sip/SIPExceptionCorruptInvite", s.sipExceptionCorruptInvite, 0);
    startNumber("Quv/Sip/SIPExceptionServiceOverload", s.sipExceptionServiceOverload, 0);
    startNumber("Quv/Sip/sip_max_CPU_members_per_grp", s.maxCpuMembersPerGroup, 32);
    // Twice the timeout, with the timeout raised to at least 300 first: 200 gives 600, 300 gives
    // 600 and 400 gives 800. Without a stored value the timer keeps what it had. The rule for this
    // key in kChangeRules repeats the formula.
    if (int32_t timeout = 300; startNumber("Quv/Main/ResourceMgmtTimeout", timeout, 300))
        s.rmResponseTimer = 2 * (timeout < 300 ? 300 : timeout);
    // The bandwidth manager's errors go to the operator log unless the key
    // says otherwise: a key the store does not hold gives its default.
    if (!startFlag("Quv/Sip/ResourceMgmtLogAlarmEnabled", s.rmLogAlarmEnabled, true))
        s.rmLogAlarmEnabled = true;
    // Read in this place only during the start; readCoreConfig copies the field into the audit
    // settings afterwards.
    startFlag("Quv/Sip/ActivateShmInternalLconfAudit", s.lconfAuditActive, false);
    startFlag("Quv/Sip/RuriE164OnlyFormat", s.ruriE164OnlyFormat, true);
    startFlag("Quv/Sip/DSSPickupIndication", s.dssPickupIndication, true);
    startFlag("Quv/Sip/ForceSurvivableModeOfAllProxies", s.forceSurvivableModeOfAllProxies, false);
    startFlag("Quv/Main/MwiUseTranslatorOutputDn", s.mwiUseTranslatorOutputDn, false);
    startNumber("Quv/Main/MwiNatureOfAddress", s.mwiNatureOfAddress, 0);
    startFlag("Quv/Sip/sipq_support_alaw", s.sipqSupportAlaw, false);
    startFlag("Quv/Sip/sipq_interworkCalledPartyNumber", s.sipqInterworkCalledPartyNumber, false);
    startFlag("Quv/Sip/sipq_send_LN_NI", s.sipqSendLnNi, false);
    startFlag("Quv/Sip/SipQDisablePathReservationOnTandem", s.sipqDisablePathReservationOnTandem, false);
    // Kept as stored: the name conversion falls back to ISO 8859-1 itself,
    // with its own trace, for a set it does not know.
    startText("Quv/Sip/SipQDisplayCharSet", s.sipqDisplayCharSet, "ISO8859-1");
    startFlag("Quv/Sip/sipq_applyDNMForTransit", s.sipqApplyDnmForTransit, false);
    startRange("Quv/Sip/SipQMaxTransitCount", s.sipqMaxTransitCount, 5, 1, 31, nullptr);
    startFlag("Quv/Sip/SipQProgressAfterConnect", s.sipqProgressAfterConnect, false);
    startFlag("Quv/Sip/AEIPrecedenceAndPreemption", s.aeiPrecedenceAndPreemption, false);
    // The four texts of the precedence settings are read inside a single change call, so they are
    // published together and not one by one.
    s.precedence.change([](sPrecedenceSettings& p) {
        startText("Quv/Sip/PrecedencePreemptionNetworkDomain", p.networkDomain, "");
        startText("Quv/Sip/PrecedencePreemptionPrecedenceDomain", p.precedenceDomain, "000000");
        if (std::string text; startText("Quv/Sip/AcceptedPrecedencePreemptionNetworkDomain", text, ""))
        {
            // Cleared only after the text could be read, so a failed read at start keeps the list.
            // rereadList behaves differently on a change: there a failed read leaves the list
            // empty.
            p.acceptedNetworkDomains.clear();
            createListFrVytComSepList(text, p.acceptedNetworkDomains);
        }
        if (std::string text; startText("Quv/Sip/AcceptedRPriorityValues", text, ""))
        {
            p.acceptedRPriorityValues.clear();
            createListFrVytComSepList(text, p.acceptedRPriorityValues);
        }
    });
}

// The settings of the process core; the number of process threads is fixed
// at start.
int cSipControl::readCoreConfig(bool atStart)
{
    // The two early returns below skip the matching exit line, so an entry line without an exit
    // line in the trace marks a start that could not open or close the store.
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipControl", __LINE__, kStartOperation);
    // A store that cannot be opened is traced and logged by the common read.
    if (sipVytCfgBeginParam() != 0)
        return 1;
    // The counter is a global shared by the start helpers, so it has to be reset before the first
    // read; values left from an earlier run would hide a read that gave nothing.
    gStartReadCount = 0;
    readConfig();
    // The thread count, the cluster flag and the solution are read at start only by this function.
    // The cluster flag and the solution have change rules of their own; the thread count has none.
    if (atStart)
    {
        // At least one process thread is kept: a stored 0 or -3 gives 1.
        const int32_t threads = readInt("Quv/Sip/NumberOfProcessThread", 1);
        m_numberOfProcessThread = threads < 1 ? 1 : threads;
        // A node whose key cannot be read is a cluster member.
        m_cluster = readBool("Quv/Main/Cluster", true);
        SIP_TRACE(SIP_TRC_INFO,
                  "UAGATE: Read QuvMainCluster configuration data showing if node is part of a cluster:[%d]",
                  m_cluster ? 1 : 0);
        m_solution = readInt("Quv/Main/Solution", 8);
    }
    m_threadCheckTimer = readInt("Quv/Sip/thread_check_timer", 30000);
    m_ovlRetryTimer = readInt("Quv/Sip/OvlRetryTimer", 10);
    m_optionsRequestThresh = readInt("Quv/Sip/OptionsRequestThresh", 50);
    m_respond481ToSubscribeWithToTag = readBool("Quv/Sip/Respond481ToSubscribeWithToTagAndNoDialog", true);
    m_reasonTableUpdateTime = readText("Quv/Sip/SipReasonTableUpdateTime", "0");
    sSipAuditConfig audit;
    // The read value is not used as it stands; adjustAuditInterval settles the interval that is
    // kept. The default is the one a newly made sSipAuditConfig carries.
    audit.intervalMs = cSipAuditShmInternal::adjustAuditInterval(readInt("Quv/Sip/SipCtxShmAuditTimer", audit.intervalMs));
    audit.hungContextTime = readInt("Quv/Sip/MaxTimeHungContext", audit.hungContextTime);
    // The long-call limit comes from both keys; a stored value of either that
    // cannot be read leaves the limit as it is (a key not stored gives its
    // default).
    {
        // Both locals start with their default because startNumber leaves them alone when it
        // fails; an absent key therefore enters the calculation with 28800 or 0.
        int32_t stable = kAuditMaxStableStateDefault;
        int32_t hours = 0;
        // True when the value was read or the key is absent, and false in the one remaining case,
        // a stored value that cannot be read. The store is asked again only after startNumber has
        // failed.
        const bool stableRead =
            startNumber("Quv/Sip/AuditMaxStableState", stable, kAuditMaxStableStateDefault) ||
            !storeHolds("Quv/Sip/AuditMaxStableState");
        // The same test for the second key. Both reads are made before the results are combined,
        // so a failure of the first does not keep the second from being traced.
        const bool hoursRead = startNumber("Quv/Main/LongCallTime", hours, 0) || !storeHolds("Quv/Main/LongCallTime");
        if (stableRead && hoursRead)
            audit.stableContextTime = cSipAuditShmInternal::adjustAuditLongCall(stable, hours);
    }
    audit.bulkSyncTime = readInt("Quv/Sip/AuditMaxBulkSyncObjectTime", audit.bulkSyncTime);
    audit.resourceExhaustionInterval =
        readInt("Quv/Sip/ResourceExhaustionAuditInterval", audit.resourceExhaustionInterval);
    // The start table holds the large-conference audit switch (read once).
    readStartSettings();
    // Depends on readStartSettings having run just before; taken earlier, the audit would get the
    // switch's value from before the read.
    audit.lconfAudit = m_start.lconfAuditActive;
    SIP_TRACE(SIP_TRC_INFO, "ShmInternalAuditInterval: %d sec", audit.intervalMs / 1000);
    SIP_TRACE(SIP_TRC_INFO, "MaxTimeStableStateCtx: %d sec", audit.stableContextTime);
    // Hands over the complete set of audit values at once, so it has to come after the last field
    // has been filled.
    cSipAuditShmInternal::configure(audit);
    setTransparentHeaders(readText("Quv/Sip/EnterpriseHeaderTransparency", ""));
    saveRcCauseValueFromConfig(readText("Quv/Sip/ReroutingSIPRCCauseEndpoint", ""));
    // The three lists go in together because they share one table. On a later change
    // rereadRerouteTable touches the bit of the changed list alone.
    setRerouteTable(readText("Quv/Sip/ReroutingSIPRCSubscriber", ""), readText("Quv/Sip/ReroutingSIPRCEndpoint", ""),
                    readText("Quv/Sip/ReroutingSIPQCC", ""));
    // Copied after the last read that uses the global counter. The transparency read adds its own
    // reads to this local, and the close gets the sum.
    int count = gStartReadCount;
    // The store is already open here, so true is passed and the called function neither opens nor
    // closes it. Its failure is traced but does not fail the start.
    if (sipReadTranConfigFromVyt(count, true) == 0)
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: Read Transp. configuration data successfully");
    else
        SIP_TRACE(SIP_TRC_ERROR, "failed to read Trans. configuration data");
    // A close that fails, or a read that gave no value at all, ends the
    // start-up; the switch counts are then not set.
    if (sipVytCfgEndParam(count) != 0)
        return 1;
    setupSwitchSourceIpRetransSwitchCnt();
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipControl", __LINE__, kStartOperation);
    return 0;
}

// Entry point of the process start. Passing true adds the settings that are read from this path at
// start alone.
int cSipControl::sipReadconfigFromVyt()
{
    return readCoreConfig(true);
}

namespace
{
// A read on change: the common read (which counts, traces and logs it),
// then the named line of the setting, if it has one.
int changeRead(const char* key, int& count, int& value, int def)
{
    // The overloads are told apart by the default. A literal 0 matches int exactly and lands here
    // although it could also convert to a null pointer; a text default selects the flag or the
    // text version.
    const int rc = sipGetConfigParam(key, count, value, def);
    traceNamedRead(key, false, rc, std::to_string(value));
    return rc;
}

// The flag version: the default is a word of the store, "VytTrue" or "VytFalse", and the result
// comes back as an int. Any nonzero value is traced as 1.
int changeRead(const char* key, int& count, int& flag, const char* def)
{
    const int rc = sipGetConfigParam(key, count, flag, def);
    traceNamedRead(key, false, rc, flag != 0 ? "1" : "0");
    return rc;
}

// The text version. The named line prints the text as it is after the read, and the result goes
// back to the caller, who decides what a failure means for the setting.
int changeRead(const char* key, int& count, std::string& value, const char* def)
{
    const int rc = sipGetConfigParam(key, count, value, def);
    traceNamedRead(key, false, rc, value);
    return rc;
}

// Writes the setting after a successful read and keeps it otherwise. A setting that must fall back
// to its default after a failure uses flagOrDefault instead.
void readFlag(const char* key, int& count, bool& setting, bool def)
{
    int flag = 0;
    if (changeRead(key, count, flag, def ? "VytTrue" : "VytFalse") == 0)
        setting = flag != 0;
}

// The common read needs a plain int, so the value is read into a local and then assigned; T may be
// another type as long as an int can be assigned to it. A failed read leaves the setting alone.
template <typename T>
void readNumber(const char* key, int& count, T& setting, int def)
{
    int v = def;
    if (changeRead(key, count, v, def) == 0)
        setting = v;
}

// Passes the caller's string straight to the common read, with no copy in between. Callers that
// must check or shorten the text first, such as rereadCountryCode, therefore read into a local
// string.
bool readString(const char* key, int& count, std::string& out, const char* def)
{
    return changeRead(key, count, out, def) == 0;
}

// Re-read of one key of this process on change.
struct sChangeRule
{
    // Compared as a whole, so a rule covers exactly one key; there are no prefixes or wildcards.
    const char* key;
    // 'A' re-read and go on to the common library and the transparency
    // keys; 'B' re-read and done; 'C' re-read when the common library did
    // not take the key, and done.
    char group;
    // A plain function pointer, which named functions and lambdas without captures both fit. What
    // a rule needs therefore has to come through the three parameters. `count` goes on to the
    // closing of the store, so a rule has to pass it to its reads or set it itself.
    void (*reread)(cSipControl& c, const char* key, int& count);
};

// Works on a local copy, so that the member receives the code already cut to three characters and
// a failed read does not touch it.
void rereadCountryCode(cSipControl& c, const char* key, int& count)
{
    std::string v;
    if (!readString(key, count, v, ""))
        return;
    if (v.size() > 3)
    {
        SIP_TRACE(SIP_TRC_ERROR, "OwnCountryCode: %s too long; reduced to 3.", key);
        v.resize(3);
    }
    c.m_ownCountryCode = v;
}

void rereadCluster(cSipControl& c, const char* key, int& count)
{
    int flag = 1;
    // A failed read counts as a cluster.
    if (changeRead(key, count, flag, "VytFalse") != 0)
        flag = 1;
    c.m_cluster = flag != 0;
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Re-Read QuvMainCluster configuration data showing if node is part of a cluster[%d]",
              c.m_cluster ? 1 : 0);
}

// A debug command is taken only while the common settings' development
// switch ("Quv/Sip/MemoryManagementDebugDevOnly", re-read there when it
// changes) holds SIP_SHM_DEBUG_SWITCH.
void rereadDebugCommand(cSipControl& c, const char* key, int& count)
{
    std::string command;
    // Read before the switch is looked at, so that the key is read and counted even when its
    // command is then refused.
    const bool read = readString(key, count, command, "undefined");
    if (read && sipCmnControl.texts().memoryManagementDebug == SIP_SHM_DEBUG_SWITCH)
    {
        SIP_TRACE(SIP_TRC_INFO, "SIP Shared Memory Debug Tool activated");
        c.m_memMgmtDebugCommand = command;
    }
    else
        c.m_memMgmtDebugCommand = "OFF";
}

// A failed read keeps the release-cause data in use; an empty text that could be read replaces it
// with an empty table.
void rereadRcCause(cSipControl& c, const char* key, int& count)
{
    std::string v;
    if (readString(key, count, v, ""))
        c.saveRcCauseValueFromConfig(v);
}

// A changed rerouting list sets its own bit from its text (one that cannot
// be read clears it everywhere); the other lists' bits stay.
void rereadRerouteTable(cSipControl& c, const char* key, int& count)
{
    const std::string k = key;
    // The last branch takes whatever is not one of the two named keys, so this function may be
    // registered only for the three rerouting lists. Under another key it would rewrite the cause
    // bits from the wrong text.
    const uint8_t bit = k == "Quv/Sip/ReroutingSIPRCSubscriber" ? cSipControl::REROUTE_SUBSCRIBER
                        : k == "Quv/Sip/ReroutingSIPRCEndpoint" ? cSipControl::REROUTE_ENDPOINT
                                                                 : cSipControl::REROUTE_SIPQ_CAUSE;
    std::string text;
    // A failed read becomes an empty text, in which no code is found, and setRerouteBits then
    // clears the bit in its whole range.
    if (!readString(key, count, text, ""))
        text.clear();
    c.setRerouteBits(bit, text);
}

// After a failed read the old list stays in force; this differs from the rerouting lists, which
// are cleared in that case. An empty text that was read does empty the list.
void rereadTransparentHeaders(cSipControl& c, const char* key, int& count)
{
    std::string v;
    if (readString(key, count, v, ""))
        c.setTransparentHeaders(v);
}

void rereadThreadCheck(cSipControl& c, const char* key, int& count)
{
    // The member is loaded and stored explicitly, while readNumber needs a variable to write to;
    // hence the local copy. After a failed read the value loaded here is simply stored again.
    int32_t v = c.m_threadCheckTimer.load();
    readNumber(key, count, v, 30000);
    c.m_threadCheckTimer = v;
}

// A flag whose failed read sets its default; failure (when given) is the
// line of a failed read of a setting not traced by name.
bool flagOrDefault(const char* key, int& count, bool def, const char* failure)
{
    int flag = def ? 1 : 0;
    if (const int rc = changeRead(key, count, flag, def ? "VytTrue" : "VytFalse"); rc != 0)
    {
        // `failure` is used as a printf format with the result as its single argument, so the text
        // must hold exactly one %d. Null is for settings whose failure already gets a line from
        // traceNamedRead.
        if (failure != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, failure, rc);
        // This is the difference from readFlag: a failed read puts the default in force and does
        // not keep the current setting.
        return def;
    }
    return flag != 0;
}

// A millisecond setting kept in seconds.
void rereadSeconds(const char* key, int& count, int32_t& seconds, int def)
{
    int v = def;
    // Divides like readConfig does for the same keys, so 1999 ms becomes 1 s. The setting keeps
    // its seconds when the read fails.
    if (changeRead(key, count, v, def) == 0)
        seconds = v / 1000;
}

// A number taken inside lo..hi; outside it becomes `other` (the
// replacement traced as the row says) or leaves the setting.
void rereadRange(const char* key, int& count, int32_t& setting, int def, int32_t lo, int32_t hi,
                 const int32_t* other, eRangeTrace trace = eRangeTrace::QUIET)
{
    // The counterpart of startRange for a change, with the same three outcomes: inside the range
    // the value is taken, outside it the replacement is used if there is one, and a failed read
    // changes nothing.
    int v = def;
    if (changeRead(key, count, v, def) != 0)
        return;
    if (v >= lo && v <= hi)
        setting = v;
    else if (other != nullptr)
    {
        if (trace == eRangeTrace::TRACED)
            SIP_TRACE(SIP_TRC_ERROR, "%s = %d is out of range; normalizing it to %d.", key, v, *other);
        setting = *other;
    }
}

// Has its own function because rereadRange cannot let 0 through next to a range that starts at
// 500. Worked values: 0 stays 0, 499 becomes 32000, 60000 stays, and 60001 becomes 32000.
void rereadTimerAs(cSipControl& c, const char* key, int& count)
{
    int v = 32000;
    if (changeRead(key, count, v, 32000) != 0)
        return;
    // On change 0 is taken as it is.
    if (v != 0 && (v < 500 || v > 60000))
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s = %d is out of range; normalizing it to %d.", key, v, 32000);
        v = 32000;
    }
    c.m_start.timerAs = v;
}

// Like readNumber, but it writes a line for either outcome, in addition to the lines that
// changeRead causes.
void rereadTracedNumber(const char* key, int& count, int32_t& setting, int def)
{
    int v = def;
    const int rc = changeRead(key, count, v, def);
    if (rc == 0)
    {
        setting = v;
        SIP_TRACE(SIP_TRC_INFO, "CFG param %s = %d", key, v);
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "Failed to read %s parm; vytRetval=%d", key, rc);
}

// The audit's settings: a new interval starts the audit timer when the
// audit was off; the stable-state limit follows both of its keys.
void rereadAudit(cSipControl&, const char* key, int& count)
{
    // Takes a copy of the audit settings in force, changes the field that belongs to the key, and
    // hands the whole set back. The other fields therefore survive a change of one key.
    sSipAuditConfig audit = cSipAuditShmInternal::config();
    // Remembered before the change, because the step from 0 to a nonzero interval is what decides
    // below whether the timer is started.
    const int32_t before = audit.intervalMs;
    int v = 0;
    const std::string k = key;
    if (k == "Quv/Sip/SipCtxShmAuditTimer")
    {
        // The current interval serves as the default of the read. A failed read returns before
        // configure, so the audit goes on unchanged.
        if (changeRead(key, count, v, audit.intervalMs) != 0)
            return;
        audit.intervalMs = cSipAuditShmInternal::adjustAuditInterval(v);
        SIP_TRACE(SIP_TRC_INFO, "ShmInternalAuditInterval: %d sec", audit.intervalMs / 1000);
    }
    else if (k == "Quv/Sip/AuditMaxStableState" || k == "Quv/Main/LongCallTime")
    {
        // Both keys are read again, each with its own default (the stable
        // time kept is the limit computed from them, not the key's value).
        // As at start, a key that is not stored gives its default, and a
        // stored value of either that cannot be read leaves the limit.
        int stable = kAuditMaxStableStateDefault;
        int hours = 0;
        // The same rule as in readCoreConfig: read, or not stored, is acceptable. The key is
        // written out here because the function may have been called for the other key of the
        // pair.
        const bool a =
            changeRead("Quv/Sip/AuditMaxStableState", count, stable, kAuditMaxStableStateDefault) == 0 ||
            !storeHolds("Quv/Sip/AuditMaxStableState");
        const bool b = changeRead("Quv/Main/LongCallTime", count, hours, 0) == 0 || !storeHolds("Quv/Main/LongCallTime");
        // One unreadable value is enough to keep the old limit. The test comes after both reads,
        // so both are counted and traced first.
        if (!a || !b)
            return;
        audit.stableContextTime = cSipAuditShmInternal::adjustAuditLongCall(stable, hours);
        SIP_TRACE(SIP_TRC_INFO, "MaxTimeStableStateCtx: %d sec", audit.stableContextTime);
    }
    else if (k == "Quv/Sip/MaxTimeHungContext")
    {
        if (changeRead(key, count, v, audit.hungContextTime) != 0)
            return;
        audit.hungContextTime = v;
    }
    else if (k == "Quv/Sip/AuditMaxBulkSyncObjectTime")
    {
        if (changeRead(key, count, v, audit.bulkSyncTime) != 0)
            return;
        audit.bulkSyncTime = v;
    }
    else if (k == "Quv/Sip/ResourceExhaustionAuditInterval")
    {
        if (changeRead(key, count, v, audit.resourceExhaustionInterval) != 0)
            return;
        audit.resourceExhaustionInterval = v;
    }
    // Reached by the branches that obtained a value; it has to come before the timer start, so
    // that the first run finds the new settings.
    cSipAuditShmInternal::configure(audit);
    // Starts the timer only on the way from off to on. From 0 to 60000 it is started; from 30000
    // to 60000 the new interval is configured and no further timer is started here.
    if (audit.intervalMs != 0 && before == 0)
    {
        const bool started =
            cSipAuditShmInternal::startTimer(cSipAuditShmInternal::AUDIT_TIMER_TYPE, audit.intervalMs, true);
        SIP_TRACE(SIP_TRC_INFO, "startTimer retval = %d", started ? 1 : 0);
    }
}

// The switch is held twice, in m_start and in the audit settings, and both are brought in line
// here. If the read fails, readFlag keeps the old value and the audit is configured with that
// again.
void rereadLconfAudit(cSipControl& c, const char* key, int& count)
{
    readFlag(key, count, c.m_start.lconfAuditActive, false);
    sSipAuditConfig audit = cSipAuditShmInternal::config();
    audit.lconfAudit = c.m_start.lconfAuditActive;
    cSipAuditShmInternal::configure(audit);
}

// The phone and trunk contexts and the CCA-ID: a failed read keeps the
// setting. Their lines carry a "[source_line] " of their own after the
// writer's prefix, as the common settings' read lines do.
constexpr const char* kContextTextSource = "sipControl";

// Reads into a local, so the shared text is replaced only after a successful read. `name` is just
// the label for the two trace lines.
void rereadContextText(const char* key, int& count, cSharedText& setting, const char* name)
{
    std::string v;
    if (!readString(key, count, v, ""))
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] %s not chnaged", kContextTextSource, __LINE__, name);
        return;
    }
    setting = v;
    SIP_TRACE(SIP_TRC_INFO, "[%s_%d] %s[%s]", kContextTextSource, __LINE__, name, v.c_str());
}

// A new CCA-ID is announced with the alarm that names the CCA-ID it replaces,
// on the link of this machine's host name (not the "SW:" start-up text).
void rereadCcaId(cSipControl& c, const char* key, int& count)
{
    std::string v;
    if (!readString(key, count, v, ""))
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s_%d] m_CCA_ID not chnaged", kContextTextSource, __LINE__);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "[%s_%d] m_CCA_ID[%s]", kContextTextSource, __LINE__, v.c_str());
    const std::string link = "Link:" + c.m_myHostName;
    char text[256];
    // Has to run before the new value is assigned below, since the alarm text carries the old one.
    // snprintf cuts the text to the buffer, so a long value is shortened and cannot write past it.
    std::snprintf(text, sizeof text, "CCA-ID[%s]", c.m_ccaId.get().c_str());
    sipRaiseAlarm(230, 5, link.c_str(), "CCA_ID", "*", text);
    c.m_ccaId = v;
}

// A precedence list: emptied first, refilled from a text that could be read;
// the process threads see the old list or the new one, whole.
void rereadList(const char* key, int& count, cSharedSnapshot<cSipControl::sPrecedenceSettings>& settings,
                std::list<std::string> cSipControl::sPrecedenceSettings::*list)
{
    // The new list is built completely outside the shared settings. If the read fails it stays
    // empty, and the empty list is what gets published.
    std::list<std::string> fresh;
    std::string v;
    if (readString(key, count, v, ""))
        createListFrVytComSepList(v, fresh);
    // The list is moved into the settings in one step; `list` is a pointer to the member, which
    // lets one function serve both accepted-value lists.
    settings.change([&](cSipControl::sPrecedenceSettings& p) { p.*list = std::move(fresh); });
}

// A precedence text, published the same way.
void rereadText(const char* key, int& count, cSharedSnapshot<cSipControl::sPrecedenceSettings>& settings,
                std::string cSipControl::sPrecedenceSettings::*text, const char* def)
{
    // Starts from the text in force and publishes what the string holds after the read. As with
    // rereadList, a pointer to the member selects which of the texts is meant.
    std::string v = (*settings.get()).*text;
    readString(key, count, v, def);
    settings.change([&](cSipControl::sPrecedenceSettings& p) { p.*text = std::move(v); });
}

// A macro because the rule's function pointer allows no captures: the member and the default are
// pasted into the lambda's body. The group is fixed to 'A', so a flag of another group has to be
// written out as a full row.
#define SIP_FLAG_RULE(key, member, def)                                                                             \
    {                                                                                                               \
        key, 'A', [](cSipControl& c, const char* k, int& n) { readFlag(k, n, c.member, def); }                     \
    }
// Takes the group as an argument, since number settings occur under 'A', 'B' and 'C'. No range is
// checked; a setting with limits needs a row that calls rereadRange.
#define SIP_NUMBER_RULE(key, group, member, def)                                                                    \
    {                                                                                                               \
        key, group, [](cSipControl& c, const char* k, int& n) { readNumber(k, n, c.member, def); }                 \
    }
// Passes the member directly to readString and drops its result, so the text gets neither a length
// check nor any rewriting.
#define SIP_TEXT_RULE(key, group, member, def)                                                                      \
    {                                                                                                               \
        key, group, [](cSipControl& c, const char* k, int& n) { readString(k, n, c.member, def); }                 \
    }

// The table that decides what happens when a key changes. The rows' order does not matter as long
// as a key occurs once within its group, because findRule returns the first match. The defaults
// are given here separately from those of the start functions, so a change to one place has to be
// considered for the other as well.
const sChangeRule kChangeRules[] = {
    SIP_FLAG_RULE("Quv/Sip/RemoveFullICEAttributes", m_removeFullIceAttributes, true),
    {"Quv/Sip/Enable1mlinetoRtpOnlyInterworking", 'A',
     [](cSipControl& c, const char* k, int& n) {
         // This key has no row among the named settings, so the failure line is supplied here. The
         // single %d in it takes the store's result.
         c.m_enable1mlineToRtpOnly =
             flagOrDefault(k, n, false, "ERROR: Failed to read Sip1mLineToRtpOnlyInterworking. vytRetval=%d");
     }},
    SIP_TEXT_RULE("Quv/Main/SvcNationalPrefix", 'A', m_svcNationalPrefix, ""),
    SIP_TEXT_RULE("Quv/Main/SvcInternationalPrefix", 'A', m_svcInternationalPrefix, ""),
    SIP_NUMBER_RULE("Quv/Sip/CompareSdpBody", 'A', m_compareSdpBody, 9999),
    // Settings of this process that the common settings hold for the
    // transaction layer and the message builders.
    {"Quv/Sip/Timer_T4", 'A', [](cSipControl&, const char* k, int& n) { sipCmnControl.sipCmnReReadManagerKey(k, n); }},
    {"Quv/Sip/PhoneUserParameter", 'A',
     [](cSipControl&, const char* k, int& n) { sipCmnControl.sipCmnReReadManagerKey(k, n); }},
    {"Quv/Sip/SipUpdateSupported", 'A',
     [](cSipControl&, const char* k, int& n) { sipCmnControl.sipCmnReReadManagerKey(k, n); }},
    SIP_FLAG_RULE("Quv/Sip/ANATSupport", m_anatSupport, false),
    SIP_FLAG_RULE("Quv/Sip/sdpSessionMaintainer", m_sdpSessionMaintainer, false),
    SIP_FLAG_RULE("Quv/Sip/UpdateSdpSession", m_updateSdpSession, false),
    SIP_FLAG_RULE("Quv/Sip/IncludeQValInAcceptLanguage", m_includeQValInAcceptLanguage, true),
    SIP_FLAG_RULE("Quv/Sip/UpdateMethodSessionTimingEnable", m_updateMethodSessionTiming, false),
    SIP_TEXT_RULE("Quv/Sip/MimeVersion", 'A', m_mimeVersion, "1.0"),
    SIP_NUMBER_RULE("Quv/Sip/ReleaseAckTimer", 'A', m_releaseAckTimerMs, 9999),
    SIP_NUMBER_RULE("Quv/Sip/OvlRetryTimer", 'A', m_ovlRetryTimer, 10),
    SIP_NUMBER_RULE("Quv/Sip/sip_max_CPU_members_per_grp", 'A', m_start.maxCpuMembersPerGroup, 32),
    SIP_NUMBER_RULE("Quv/Sip/OptionsRequestThresh", 'A', m_optionsRequestThresh, 50),
    SIP_FLAG_RULE("Quv/Sip/Respond481ToSubscribeWithToTagAndNoDialog", m_respond481ToSubscribeWithToTag, true),
    {"Quv/Sip/SipReasonTableUpdateTime", 'A',
     [](cSipControl& c, const char* k, int& n) {
         if (readString(k, n, c.m_reasonTableUpdateTime, "0"))
             SIP_TRACE(SIP_TRC_INFO, "retrieve reason table update time read success");
         else
             SIP_TRACE(SIP_TRC_ERROR, "retrieve reason table update time NO success");
     }},
    {"Quv/Main/OwnCountryCode", 'A', rereadCountryCode},
    {"Quv/Main/Cluster", 'A', rereadCluster},
    {"Quv/Sip/MemoryManagementDebugCommand", 'A', rereadDebugCommand},
    {"Quv/Sip/SipCtxShmAuditOnDemand", 'A',
     [](cSipControl&, const char*, int& n) {
         SIP_TRACE(SIP_TRC_INFO, "Audit on Demand requested");
         // No value is read for this key, so the count is set by hand; otherwise the closing of
         // the store would be given 0 unless a later step had counted something.
         n = 1;
     }},
    {"Quv/Sip/ReroutingSIPRCCauseEndpoint", 'A', rereadRcCause},
    {"Quv/Sip/EnterpriseHeaderTransparency", 'A', rereadTransparentHeaders},
    {"Quv/Sip/ReroutingSIPRCSubscriber", 'A', rereadRerouteTable},
    {"Quv/Sip/ReroutingSIPRCEndpoint", 'A', rereadRerouteTable},
    {"Quv/Sip/ReroutingSIPQCC", 'A', rereadRerouteTable},
    {"Quv/Sip/SipQProgressDuringFailure", 'A',
     [](cSipControl& c, const char* k, int& n) { rereadRange(k, n, c.m_sipQProgressDuringFailure, 0, 0, 2, nullptr); }},
    SIP_FLAG_RULE("Quv/Sip/DoNotSendDateHeader", m_doNotSendDateHeader, false),
    {"Quv/Main/EmergencyRinging", 'A',
     [](cSipControl& c, const char* k, int& n) {
         int flag = 1;
         if (changeRead(k, n, flag, "VytTrue") == 0)
         {
             c.m_emergencyRinging = flag == 1;
             SIP_TRACE(SIP_TRC_INFO, "UAGATE: Read EmergencyRinging configuration data [%d]", flag == 1 ? 1 : 0);
         }
     }},
    {"Quv/Main/ResourceMgmtEnabled", 'A',
     [](cSipControl& c, const char* k, int& n) {
         int v = 0;
         if (changeRead(k, n, v, 0) == 0)
             c.m_resourceMgmtEnabled = v == 1;
     }},
    SIP_FLAG_RULE("Quv/Sip/Session_Timer", m_sessionTimer, false),
    {"Quv/Sip/Min_Session_Timer_Value", 'A',
     [](cSipControl& c, const char* k, int& n) { rereadSeconds(k, n, c.m_minSessionTimerSec, 9999); }},
    {"Quv/Sip/Reduced_Session_Timer_Value", 'A',
     [](cSipControl& c, const char* k, int& n) { rereadSeconds(k, n, c.m_reducedSessionTimerSec, 9999); }},
    {"Quv/Sip/911SessionTimerValue", 'A',
     [](cSipControl& c, const char* k, int& n) { rereadSeconds(k, n, c.m_emergencySessionTimerSec, 9999); }},
    {"Quv/Sip/SelectiveTransferEnabled", 'A',
     [](cSipControl& c, const char* k, int& n) {
         // Null because the setting has a row in kNamedSettings, which already writes the failure
         // line; a text here would report the failure twice.
         c.m_selectiveTransfer = flagOrDefault(k, n, false, nullptr);
     }},
    {"Quv/Sip/Timer_PBS", 'A',
     [](cSipControl& c, const char* k, int& n) {
         // The replacement and the limits are those of readConfig for this key. If they drift
         // apart, a value accepted on a change would be replaced at the next start, or the other
         // way round.
         static const int32_t other = 8000;
         rereadRange(k, n, c.m_timerPbs, 8000, 500, 32000, &other, eRangeTrace::TRACED);
     }},
    SIP_NUMBER_RULE("Quv/Sip/UceGenericTimer", 'A', m_uceGenericTimerMs, 9999),
    SIP_NUMBER_RULE("Quv/Sip/HungupTimer", 'A', m_hungupTimerMs, 5000),
    {"Quv/Sip/Timer_OCS", 'A',
     [](cSipControl& c, const char* k, int& n) {
         static const int32_t other = 32000;
         rereadRange(k, n, c.m_timerOcs, 32000, 500, 64000, &other, eRangeTrace::TRACED);
     }},
    SIP_FLAG_RULE("Quv/Sip/LanguageSupportEnabled", m_languageSupportEnabled, false),
    SIP_NUMBER_RULE("Quv/Sip/SIPExceptionAnswerSupvTimeout", 'A', m_sipExceptionAnswerSupvTimeout, 0),
    SIP_FLAG_RULE("Quv/Sip/IncludeYocUserAgentVersionInfo", m_includeYocUserAgentVersionInfo, false),
    SIP_FLAG_RULE("Quv/Sip/diversion_reason_double_quotes_NNI", m_diversionReasonDoubleQuotesNNI, true),
    SIP_FLAG_RULE("Quv/Sip/diversion_reason_double_quotes_SUB", m_diversionReasonDoubleQuotesSUB, false),
    SIP_NUMBER_RULE("Quv/Sip/AlertTimer", 'A', m_alertTimerMs, 0),
    SIP_NUMBER_RULE("Quv/Sip/PAI_AuthEnabled", 'A', m_paiAuthEnabled, 0),
    {"Quv/Main/RemoteControlEventPackage", 'A',
     [](cSipControl& c, const char* k, int& n) {
         // A flag, kept as 1 or 0.
         int flag = 1;
         const int rc = changeRead(k, n, flag, "VytTrue");
         if (rc == 0)
         {
             c.m_remoteControlEventPackage = flag != 0 ? 1 : 0;
             SIP_TRACE(SIP_TRC_INFO, "CFG param %s = %d", k, c.m_remoteControlEventPackage);
         }
         else
             SIP_TRACE(SIP_TRC_ERROR, "Failed to read %s parm; vytRetval=%d", k, rc);
     }},
    SIP_NUMBER_RULE("Quv/Sip/ZeroIpOnHold", 'A', m_zeroIpOnHold, 9999),
    SIP_FLAG_RULE("Quv/Sip/EnumRegisteredEndpointRouting", m_enumRegisteredEndpointRouting, false),
    {"Quv/Sip/SipCtxShmAuditTimer", 'A', rereadAudit},
    {"Quv/Sip/MaxTimeHungContext", 'A', rereadAudit},
    {"Quv/Sip/AuditMaxStableState", 'A', rereadAudit},
    {"Quv/Main/LongCallTime", 'A', rereadAudit},
    {"Quv/Sip/AuditMaxBulkSyncObjectTime", 'A', rereadAudit},
    {"Quv/Sip/ResourceExhaustionAuditInterval", 'A', rereadAudit},
    {"Quv/Main/OldSwVersion", 'A',
     [](cSipControl& c, const char* k, int& n) {
         // A failed read sets the version back to 6 and does not keep the current one, which
         // matches the start, where 6 is the value for a version that cannot be read.
         int v = 6;
         if (changeRead(k, n, v, 6) != 0)
             v = 6;
         c.m_start.oldSwVersion = v;
         WiBOldSwVersion = v;
         SIP_TRACE(SIP_TRC_ERROR, " '%s' is modified, new value = %d", k, v);
     }},
    {"Quv/Sip/TDMRoutingPrefix", 'A',
     [](cSipControl& c, const char* k, int& n) {
         std::string v;
         // An unreadable prefix leaves the one in use. Otherwise the text is cut to three
         // characters in the local string before m_start receives it, so "01234" is stored as
         // "012".
         if (!readString(k, n, v, "000"))
             return;
         if (v.size() > 3)
         {
             v.resize(3);
             SIP_TRACE(SIP_TRC_ERROR, "Quv/Sip/TDMRoutingPrefix too long; reduced to %s.", v.c_str());
         }
         c.m_start.tdmRoutingPrefix = v;
     }},
    {"Quv/Sip/Timer_AS", 'A', rereadTimerAs},
    SIP_NUMBER_RULE("Quv/Sip/KeysetValidCallAlertingTime", 'A', m_start.keysetValidCallAlertingTime, 0),
    {"Quv/Sip/MtpTimeoutValue", 'A',
     [](cSipControl& c, const char* k, int& n) {
         int v = 4000;
         if (changeRead(k, n, v, 4000) == 0)
         {
             c.m_start.mtpTimeoutValue = v;
             SIP_TRACE(SIP_TRC_INFO, "retrieve MtpHoldTimer read success");
         }
         else
             SIP_TRACE(SIP_TRC_ERROR, "retrieve MtpTimeoutValue is not success");
     }},
    SIP_NUMBER_RULE("Quv/Sip/CpuCiscDurationTimer", 'A', m_start.cpuCiscDurationTimer, 900000),
    {"Quv/Sip/ProxyRestoreInterval", 'A',
     [](cSipControl& c, const char* k, int& n) { rereadTracedNumber(k, n, c.m_start.proxyRestoreInterval, 3000); }},
    {"Quv/MobileClient/TimeoutYRVONotReachable", 'A',
     [](cSipControl& c, const char* k, int& n) {
         static const int32_t other = 6000;
         rereadRange(k, n, c.m_start.mobileInviteTimeout, 6000, 500, 32000, &other);
     }},
    SIP_NUMBER_RULE("Quv/Sip/Min_Expires_Publish", 'A', m_start.minExpiresPublish, 9999),
    SIP_NUMBER_RULE("Quv/Sip/Min_Expires_Dialog", 'A', m_start.minExpiresDialog, 9999),
    SIP_NUMBER_RULE("Quv/Sip/Min_Expires_Keyset", 'A', m_start.minExpiresKeyset, 9999),
    SIP_NUMBER_RULE("Quv/Sip/Min_Expires_Toggle", 'A', m_start.minExpiresToggle, 9999),
    // On change every value is taken, without the start's range.
    SIP_NUMBER_RULE("Quv/Sip/UpdateSdpCrossCheckCount", 'A', m_start.updateSdpCrossCheckCount, 5),
    SIP_FLAG_RULE("Quv/Sip/KeysetSuppressNotify", m_start.keysetSuppressNotify, true),
    SIP_NUMBER_RULE("Quv/Sip/KeysetCallRejectionMode", 'A', m_start.keysetCallRejectionMode, 0),
    SIP_FLAG_RULE("Quv/Sip/KeysetHoldRecallAllLines", m_start.keysetHoldRecallAllLines, true),
    SIP_NUMBER_RULE("Quv/Xdm/MaxEndpointDevices", 'A', m_start.maxEndpointDevices, 40),
    SIP_FLAG_RULE("Quv/Sip/RandomizeSubscribeExpiration", m_start.randomizeSubscribeExpiration, false),
    {"Quv/Sip/ClientStateSubscriptionRefreshRate", 'A',
     [](cSipControl& c, const char* k, int& n) {
         static const int32_t other = 30000;
         rereadRange(k, n, c.m_start.clientStateRefreshRate, 30000, 10000, 60000, &other);
     }},
    {"Quv/Sip/SubscribeNotifyRetryAfter", 'A',
     [](cSipControl& c, const char* k, int& n) {
         static const int32_t other = 3600;
         rereadRange(k, n, c.m_start.subscribeNotifyRetryAfter, 3600, 60, 86400, &other);
     }},
    {"Quv/Sip/SubscribeNotifySubscriptionDuration", 'A',
     [](cSipControl& c, const char* k, int& n) {
         static const int32_t other = 3600;
         rereadRange(k, n, c.m_start.subscribeNotifyDuration, 3600, 300, 86400, &other);
     }},
    SIP_FLAG_RULE("Quv/Sip/ReroutingSubscriberEnabled", m_start.reroutingSubscriberEnabled, false),
    SIP_FLAG_RULE("Quv/Sip/enable_security_notification_3rd_party_devices", m_start.securityNotification3rdParty,
                  false),
    SIP_NUMBER_RULE("Quv/Sip/SIPExceptionCorruptInvite", 'A', m_start.sipExceptionCorruptInvite, 0),
    SIP_NUMBER_RULE("Quv/Sip/SIPExceptionServiceOverload", 'A', m_start.sipExceptionServiceOverload, 0),
    {"Quv/Main/ResourceMgmtTimeout", 'A',
     [](cSipControl& c, const char* k, int& n) {
         int timeout = 300;
         // The formula of readStartSettings: the timeout is raised to at least 300 and doubled, so
         // 100 gives 600 and 450 gives 900.
         if (changeRead(k, n, timeout, 300) == 0)
             c.m_start.rmResponseTimer = 2 * (timeout < 300 ? 300 : timeout);
     }},
    SIP_FLAG_RULE("Quv/Sip/ResourceMgmtLogAlarmEnabled", m_start.rmLogAlarmEnabled, true),
    SIP_FLAG_RULE("Quv/Sip/RuriE164OnlyFormat", m_start.ruriE164OnlyFormat, true),
    {"Quv/Sip/DSSPickupIndication", 'A',
     [](cSipControl& c, const char* k, int& n) {
         c.m_start.dssPickupIndication = flagOrDefault(k, n, true, nullptr);
     }},
    SIP_FLAG_RULE("Quv/Sip/ForceSurvivableModeOfAllProxies", m_start.forceSurvivableModeOfAllProxies, false),
    SIP_FLAG_RULE("Quv/Main/MwiUseTranslatorOutputDn", m_start.mwiUseTranslatorOutputDn, false),
    SIP_NUMBER_RULE("Quv/Main/MwiNatureOfAddress", 'A', m_start.mwiNatureOfAddress, 0),
    SIP_FLAG_RULE("Quv/Sip/sipq_support_alaw", m_start.sipqSupportAlaw, false),
    SIP_FLAG_RULE("Quv/Sip/sipq_interworkCalledPartyNumber", m_start.sipqInterworkCalledPartyNumber, false),
    SIP_FLAG_RULE("Quv/Sip/sipq_send_LN_NI", m_start.sipqSendLnNi, false),
    SIP_FLAG_RULE("Quv/Sip/SipQDisablePathReservationOnTandem", m_start.sipqDisablePathReservationOnTandem, false),
    {"Quv/Sip/SipQDisplayCharSet", 'A',
     [](cSipControl& c, const char* k, int& n) { readString(k, n, c.m_start.sipqDisplayCharSet, "ISO8859-1"); }},
    SIP_FLAG_RULE("Quv/Sip/sipq_applyDNMForTransit", m_start.sipqApplyDnmForTransit, false),
    {"Quv/Sip/SipQMaxTransitCount", 'A',
     [](cSipControl& c, const char* k, int& n) { rereadRange(k, n, c.m_start.sipqMaxTransitCount, 5, 1, 31, nullptr); }},
    SIP_FLAG_RULE("Quv/Sip/SipQProgressAfterConnect", m_start.sipqProgressAfterConnect, false),
    SIP_TEXT_RULE("Quv/Sip/1/DummyConnectionIpAddr", 'B', m_dummyConnIpAddr[0], ""),
    SIP_TEXT_RULE("Quv/Sip/2/DummyConnectionIpAddr", 'B', m_dummyConnIpAddr[1], ""),
    SIP_NUMBER_RULE("Quv/Sip/DummyConnectionPort", 'B', m_dummyConnPort, 0),
    {"Quv/Sip/1/DummyConnectionIpv6Addr", 'B',
     [](cSipControl& c, const char* k, int& n) {
         // Normalised only after a successful read, since the rewriting works on the member itself
         // and would otherwise report the old address once more.
         if (readString(k, n, c.m_dummyConnIpv6Addr[0], ""))
             sipNormaliseIpv6Setting(k, c.m_dummyConnIpv6Addr[0]);
     }},
    {"Quv/Sip/2/DummyConnectionIpv6Addr", 'B',
     [](cSipControl& c, const char* k, int& n) {
         if (readString(k, n, c.m_dummyConnIpv6Addr[1], ""))
             sipNormaliseIpv6Setting(k, c.m_dummyConnIpv6Addr[1]);
     }},
    SIP_NUMBER_RULE("Quv/Sip/DummyConnectionIpv6Port", 'B', m_dummyConnIpv6Port, 0),
    {"Quv/Sip/thread_check_timer", 'B', rereadThreadCheck},
    {"Quv/Sip/ActivateShmInternalLconfAudit", 'B', rereadLconfAudit},
    SIP_NUMBER_RULE("Quv/Main/Solution", 'B', m_solution, 8),
    SIP_NUMBER_RULE("Quv/Sip/ResponseCodeForCauseValue18", 'B', m_responseCodeForCauseValue18, 408),
    SIP_NUMBER_RULE("Quv/Sip/ResponseCodeForCauseValue27", 'B', m_responseCodeForCauseValue27, 502),
    {"Quv/Sip/Phone_Context", 'B',
     [](cSipControl& c, const char* k, int& n) { rereadContextText(k, n, c.m_phoneContext, "m_PhoneContext"); }},
    {"Quv/Sip/Trunk_Context", 'B',
     [](cSipControl& c, const char* k, int& n) { rereadContextText(k, n, c.m_trunkContext, "m_TrunkContext"); }},
    {"Quv/Sip/CCA_ID", 'B', rereadCcaId},
    {"Quv/Sip/CloseConnectionOnTcpTimeout", 'B',
     [](cSipControl& c, const char* k, int& n) { readFlag(k, n, c.m_closeConnectionOnTcpTimeout, false); }},
    // Taken only when neither the lists above nor the SIP common library
    // know the key.
    {"Quv/Sip/AEIPrecedenceAndPreemption", 'C',
     [](cSipControl& c, const char* k, int& n) { readFlag(k, n, c.m_start.aeiPrecedenceAndPreemption, false); }},
    {"Quv/Sip/PrecedencePreemptionNetworkDomain", 'C',
     [](cSipControl& c, const char* k, int& n) {
         // The pointer to the member tells rereadText which text to replace; the shared settings
         // are passed as a whole, because that is the unit in which readers get them.
         rereadText(k, n, c.m_start.precedence, &cSipControl::sPrecedenceSettings::networkDomain, "");
     }},
    {"Quv/Sip/PrecedencePreemptionPrecedenceDomain", 'C',
     [](cSipControl& c, const char* k, int& n) {
         rereadText(k, n, c.m_start.precedence, &cSipControl::sPrecedenceSettings::precedenceDomain, "000000");
     }},
    {"Quv/Sip/AcceptedPrecedencePreemptionNetworkDomain", 'C',
     [](cSipControl& c, const char* k, int& n) {
         rereadList(k, n, c.m_start.precedence, &cSipControl::sPrecedenceSettings::acceptedNetworkDomains);
     }},
    {"Quv/Sip/AcceptedRPriorityValues", 'C',
     [](cSipControl& c, const char* k, int& n) {
         rereadList(k, n, c.m_start.precedence, &cSipControl::sPrecedenceSettings::acceptedRPriorityValues);
     }},
    SIP_TEXT_RULE("Quv/Sip/Refer_gruu", 'C', m_sipRefer_gruu, ""),
    SIP_NUMBER_RULE("Quv/Xdm/MaxDeviceContacts", 'C', m_start.maxDeviceContacts, 30),
};

#undef SIP_FLAG_RULE
#undef SIP_NUMBER_RULE
#undef SIP_TEXT_RULE

// Both the group and the whole key must match. sipReReadconfigFromVyt calls this once per group,
// because the groups differ in what follows the re-read. Null means that the group has no rule for
// the key.
const sChangeRule* findRule(const char* key, char group)
{
    for (const sChangeRule& r : kChangeRules)
        if (r.group == group && std::strcmp(r.key, key) == 0)
            return &r;
    return nullptr;
}

// Remembers whether the alarm has been raised, so that a review without a change sends nothing. It
// lives in the process alone and begins as false, so after a restart with bits set the alarm is
// raised again.
bool gBypassDAAlarmActive = false;

// The digest-authentication bypass alarm follows the bitmap on the active
// instances.
void reviewBypassAlarm()
{
    const int32_t key = sipCmnControl.getInstanceKey();
    // Instances with other keys return before the state is touched, so they neither raise nor end
    // the alarm.
    if (key != 11 && key != 21)
        return;
    const bool bits = sipCmnControl.getBypassDAFlags() != 0;
    const char* auth = sipCmnControl.isAuthEnabled() ? "true" : "false";
    char text[512];
    // Works on changes of state: bits set with no alarm raised sends 14, no bits with an alarm
    // raised sends 15, and the two remaining combinations send nothing. Changing one nonzero
    // bitmap into another therefore gives no new alarm.
    if (bits && !gBypassDAAlarmActive)
    {
        std::snprintf(text, sizeof text,
                      "Digest Authentication is partially disabled for the messages that are flagged in VYT parameter "
                      "Quv/Sip/BypassDA bitmap\nThis alarm is valid only if Digest Authentication is active, currently "
                      "Digest Authentication is (%s)",
                      auth);
        sipRaiseAlarm(236, 14, sipControl.m_hostText.c_str(), "UAGATE", sipControl.m_myLogicalName.c_str(), text);
        gBypassDAAlarmActive = true;
    }
    else if (!bits && gBypassDAAlarmActive)
    {
        // The end of the alarm uses the same first number and the same host and name arguments as
        // its start; the second number and the text tell them apart.
        std::snprintf(text, sizeof text,
                      "Partial Disabling of Digest Authentication for specific messages has stopped.\nThis alarm is "
                      "valid only if Digest Authentication is active, currently Digest Authentication is (%s)",
                      auth);
        sipRaiseAlarm(236, 15, sipControl.m_hostText.c_str(), "UAGATE", sipControl.m_myLogicalName.c_str(), text);
        gBypassDAAlarmActive = false;
    }
}
} // namespace

// Does for the start what sipReReadconfigFromVyt does after a change. The alarm review reads its
// bitmap and authentication state from sipCmnControl, so the common settings have to be in place
// before this is called.
void cSipControl::sipApplyCommonStartConfig()
{
    buildRfridPreTxt();
    reviewBypassAlarm();
}

// Takes one changed key through up to four steps: the 'A' rule, the 'B' rule, the common library,
// the 'C' rule, and if none of the last three took it, the transparency keys. Returns 1 when the
// store cannot be opened or closed, else 0; a failed read of a single setting does not by itself
// change the result.
int cSipControl::sipReReadconfigFromVyt(const char* key)
{
    // An empty key matches no rule and replaces null here, since the lookups compare with strcmp,
    // which must not be given a null pointer.
    if (key == nullptr)
        key = "";
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipControl", __LINE__, kChangeOperation);
    if (sipVytCfgBeginParam() != 0)
        return 1;
    int count = 0;
    SIP_TRACE(SIP_TRC_INFO, "updatedQuvSipParm=%s", key);
    // Does not set `done`: after an 'A' rule the common library is still offered the key, because
    // both may keep a setting under it.
    if (const sChangeRule* a = findRule(key, 'A'))
        a->reread(*this, key, count);
    bool done = false;
    if (const sChangeRule* b = findRule(key, 'B'))
    {
        // A 'B' rule ends the search, so neither the common library nor the transparency keys are
        // tried for this key.
        b->reread(*this, key, count);
        done = true;
    }
    // A result of 0 from the common library is treated as "key taken". The call has no counter of
    // its own, so one read is added by hand for the closing below.
    if (!done && !sipCmnControl.sipCmnReReadConfig(key))
    {
        reviewBypassAlarm();
        ++count;
        done = true;
    }
    // Looked up only while the key is still open; a key the common library has taken does not
    // reach its 'C' rule.
    if (const sChangeRule* c = !done ? findRule(key, 'C') : nullptr)
    {
        c->reread(*this, key, count);
        done = true;
    }
    if (!done)
    {
        // The last resort reads the whole transparency table again, not just the changed key. It
        // is also reached by an 'A' key that the common library did not take. The store is open
        // already, hence true.
        if (sipReadTranConfigFromVyt(count, true) == 0)
            SIP_TRACE(SIP_TRC_INFO, "UAGATE: Read Transp. configuration data successfully");
        else
            SIP_TRACE(SIP_TRC_ERROR, "failed to read Trans. configuration data");
    }
    if (sipVytCfgEndParam(count) != 0)
        return 1;
    // These two follow-ups come after the store was closed successfully. When the close fails, the
    // settings already re-read stay changed, but neither follow-up is done.
    setupSwitchSourceIpRetransSwitchCnt();
    buildRfridPreTxt();
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipControl", __LINE__, kChangeOperation);
    return 0;
}

// ---- Header transparency ---------------------------------------------------------

namespace
{
// The parser's token of a header name; SIP_TOKEN_NONE when it has none.
uint64_t headerToken(const char* name)
{
    // Searches the parser's own token list, so the result can serve as an index into its
    // per-header arrays. The scan goes over the whole token range for a name that is not found,
    // which is acceptable because it runs on configuration reads and not per message.
    for (uint64_t t = 0; t < SIP_TOKEN_COUNT; ++t)
    {
        // A token may have no spelling and is then skipped. The comparison is case-sensitive, so
        // the names in kTransKeys have to be spelled exactly as the parser spells them.
        const char* spelling = sip_token_encoding(0, t, nullptr);
        if (spelling != nullptr && std::strcmp(spelling, name) == 0)
            return t;
    }
    return SIP_TOKEN_NONE;
}

// Says where the value of a transparency key is stored. The order of the enumerators matters,
// because sipReadTranConfigFromVyt compares them by size.
enum eTransTarget
{
    TRANS_MESSAGE,
    TRANS_HEADERS,
    TRANS_HEADER,   // the header's entry of the parser's list
    TRANS_NONE,     // read, not used
    TRANS_UNKNOWN,
    // From here on come the authentication headers, whose default is 0 where the others have 9999.
    // A new target that is not of this kind has to be placed above this line, or it would be off
    // when its key is absent.
    TRANS_WWW_AUTHENTICATE,
    TRANS_PROXY_AUTHORIZATION,
    TRANS_PROXY_AUTHENTICATE,
    TRANS_AUTHORIZATION,
};

// One transparency key, where its value goes and, for one kind of target, which header it
// concerns.
struct sTransKey
{
    const char* key;
    eTransTarget target;
    // Must be set for TRANS_HEADER, since headerToken passes it to strcmp; for the other targets
    // it is not looked at and stays null.
    const char* header;
};

// Read from top to bottom on each pass. A further header is supported by adding a row, provided
// that the parser has a token for it.
const sTransKey kTransKeys[] = {
    {"Quv/Sip/sip_trans_active", TRANS_MESSAGE, nullptr},
    {"Quv/Sip/header_trans", TRANS_HEADERS, nullptr},
    {"Quv/Sip/accept_header_trans", TRANS_HEADER, "Accept"},
    {"Quv/Sip/accept_encoding_trans", TRANS_HEADER, "Accept-Encoding"},
    {"Quv/Sip/accept_language_trans", TRANS_HEADER, "Accept-Language"},
    {"Quv/Sip/callinfo_header_trans", TRANS_HEADER, "Call-Info"},
    {"Quv/Sip/content_disposition_trans", TRANS_HEADER, "Content-Disposition"},
    {"Quv/Sip/content_encoding_trans", TRANS_HEADER, "Content-Encoding"},
    {"Quv/Sip/content_language_trans", TRANS_HEADER, "Content-Language"},
    {"Quv/Sip/error_info_trans", TRANS_HEADER, "Error-Info"},
    {"Quv/Sip/in_reply_to_trans", TRANS_HEADER, "In-Reply-To"},
    {"Quv/Sip/mimeversion_header_trans", TRANS_HEADER, "MIME-Version"},
    {"Quv/Sip/organization_header_trans", TRANS_HEADER, "Organization"},
    {"Quv/Sip/priority_header_trans", TRANS_HEADER, "Priority"},
    {"Quv/Sip/proxy_require_trans", TRANS_HEADER, "Proxy-Require"},
    {"Quv/Sip/referto_header_trans", TRANS_HEADER, "Refer-To"},
    {"Quv/Sip/referredby_header_trans", TRANS_HEADER, "Referred-By"},
    {"Quv/Sip/replyto_header_trans", TRANS_HEADER, "Reply-To"},
    {"Quv/Sip/requestedby_header_trans", TRANS_NONE, nullptr},
    {"Quv/Sip/route_header_trans", TRANS_HEADER, "Route"},
    {"Quv/Sip/server_header_trans", TRANS_HEADER, "Server"},
    {"Quv/Sip/subject_header_trans", TRANS_HEADER, "Subject"},
    {"Quv/Sip/timestamp_header_trans", TRANS_HEADER, "Timestamp"},
    {"Quv/Sip/user_agent_trans", TRANS_HEADER, "User-Agent"},
    {"Quv/Sip/unknown_header_trans", TRANS_UNKNOWN, nullptr},
    {"Quv/Sip/unsup_header_trans", TRANS_HEADER, "Unsupported"},
    {"Quv/Sip/www_authenticate_trans", TRANS_WWW_AUTHENTICATE, nullptr},
    {"Quv/Sip/proxy_authorization_trans", TRANS_PROXY_AUTHORIZATION, nullptr},
    {"Quv/Sip/proxy_authenticate_trans", TRANS_PROXY_AUTHENTICATE, nullptr},
    {"Quv/Sip/authorization_trans", TRANS_AUTHORIZATION, nullptr},
};
} // namespace

// Reads the transparency table into the parser's globals and the members of this object.
// `openRead` tells that the caller has opened the store already: then this function neither opens
// nor closes it, and the caller must pass the increased count to its own close.
int cSipControl::sipReadTranConfigFromVyt(int& count, bool openRead)
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipControl", __LINE__, "sipReadTranConfigFromVyt");
    if (!openRead && sipVytCfgBeginParam() != 0)
        return 1;
    for (const sTransKey& k : kTransKeys)
    {
        // Relies on the order of eTransTarget: the four authentication targets stand last.
        const bool auth = k.target >= TRANS_WWW_AUTHENTICATE;
        const int def = auth ? 0 : 9999;
        int value = def;
        std::string present;
        // A key the store does not hold is read as its default (what a store
        // in the platform's place answers), and counts as a read; a value
        // that cannot be read leaves the switch as it is.
        if (sipGetConfigParam(k.key, count, value, def) != 0)
        {
            // The store holds a value that could not be read: the row is skipped and its switch
            // keeps its state. For an absent key the code goes on with the default.
            if (vyt::cfgRead(k.key, &present))
                continue;
            value = def;
            ++count;
        }
        // Any nonzero value means on. The default 9999 therefore lets an absent ordinary header
        // key count as on, while the default 0 leaves an absent authentication key off.
        const bool on = value != 0;
        switch (k.target)
        {
        case TRANS_MESSAGE:
            // The switch is needed in two places, the parser's global and this object's member;
            // the header switch below is handled in the same way. Setting one alone would let the
            // two disagree.
            wibSpiIsMsgTrans = on;
            m_sipTransActive = on;
            break;
        case TRANS_HEADERS:
            wibSpiIsHdrTrans = on;
            m_headerTransActive = on;
            break;
        case TRANS_HEADER:
        {
            const uint64_t t = headerToken(k.header);
            // Keeps the index inside the parser's list: a header without a token changes nothing.
            if (t < SIP_TOKEN_COUNT)
                wibSpiIsInHdrTransList[t] = on;
            break;
        }
        case TRANS_NONE: break;
        case TRANS_UNKNOWN: wibSpiIsUnknownHdrTrans = on; break;
        case TRANS_WWW_AUTHENTICATE: m_wwwAuthenticateTrans = on; break;
        case TRANS_PROXY_AUTHORIZATION: m_proxyAuthorizationTrans = on; break;
        case TRANS_PROXY_AUTHENTICATE: m_proxyAuthenticateTrans = on; break;
        case TRANS_AUTHORIZATION: m_authorizationTrans = on; break;
        }
    }
    const bool appliance = sipCmnControl.getAsSipAppliance();
    // Comes after the loop, because it may overrule the key just read: as an appliance, unknown
    // headers are passed even when the key says no. A switch that is on already stays on.
    if (!wibSpiIsUnknownHdrTrans)
        wibSpiIsUnknownHdrTrans = appliance;
    // Has no key of its own and follows the appliance setting alone, so it can go on or off with
    // each pass.
    wibSpiIsUnTokenizedHdrTrans = appliance;
    if (!openRead && sipVytCfgEndParam(count) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipControl", __LINE__, "sipReadTranConfigFromVyt");
    return 0;
}

void cSipControl::setupSwitchSourceIpRetransSwitchCnt()
{
    // The first two counts are constants. Together with the copy below they are set again after
    // each successful start read or re-read, so a value put into them elsewhere would not last.
    m_switchSourceIpRetransSw = 4;
    m_switchSourceIpRetransSwBye = 4;
    // Follows the INVITE count, which is not set here; whoever changes that count has to run this
    // function again to keep the two equal.
    m_switchSourceIpRetransSwReInvite = m_switchSourceIpRetransSwInvite;
    // One trace record of five lines: the head line with the writer's
    // prefix, then one indented line per count.
    SIP_TRACE(SIP_TRC_INFO,
              "setupSwitchSourceIpRetransSwitchCnt:\n   SwitchSourceIpRetransSw=%d\n   SwitchSourceIpRetransSwBye=%d\n"
              "   SwitchSourceIpRetransSwInvite=%d\n   SwitchSourceIpRetransSwReInvite=%d",
              m_switchSourceIpRetransSw, m_switchSourceIpRetransSwBye, m_switchSourceIpRetransSwInvite,
              m_switchSourceIpRetransSwReInvite);
}

// ---- Transparent headers and release causes -----------------------------------------

void cParmTransparentHdrs::read(const std::string& text)
{
    // The old entries are dropped before the new text is looked at, so an empty text leaves an
    // empty list and not the previous one.
    m_count = 0;
    for (std::string& e : m_entries)
        e.clear();
    if (text.empty())
        return;
    // At most 2047 characters are parsed. A name that crosses this limit is kept in its shortened
    // form, which then matches more headers, as match compares prefixes.
    const std::string cut = text.substr(0, 2047);
    std::size_t pos = 0;
    // Splits at commas without trimming blanks: "A,,B" gives "A" and "B", while "A, B" gives "A"
    // and " B". Reading stops at MAX_ENTRIES, and further names are ignored. pos may equal the
    // length, where find is still allowed and reports no comma.
    while (pos <= cut.size() && m_count < MAX_ENTRIES)
    {
        std::size_t comma = cut.find(',', pos);
        if (comma == std::string::npos)
            comma = cut.size();
        // Empty pieces are left out. This matters for match, since an entry of length 0 would be a
        // prefix of any header name.
        if (comma > pos)
            m_entries[m_count++] = cut.substr(pos, comma - pos);
        // Steps over the comma. At the last piece comma is the length of the text, so pos goes one
        // past it and ends the loop.
        pos = comma + 1;
    }
    if (m_count == 0)
        return;
    std::ostringstream out;
    printStringFormat(out);
    SIP_TRACE(SIP_TRC_INFO, "\n%s", out.str().c_str());
}

// An entry matches as a prefix, without regard to case: "X-Corp" covers "x-corp" and "X-Corp-Id",
// but the name "X-Co" does not match it. Null matches nothing.
bool cParmTransparentHdrs::match(const char* name) const
{
    if (name == nullptr)
        return false;
    for (int i = 0; i < m_count && i < MAX_ENTRIES; ++i)
        if (strncasecmp(name, m_entries[i].c_str(), m_entries[i].size()) == 0 &&
            std::strlen(name) >= m_entries[i].size())
            return true;
    return false;
}

void cParmTransparentHdrs::printStringFormat(std::ostream& out) const
{
    const std::string dashes(49, '-');
    out << dashes << "\n" << "Enterprise SIP Headers to be passed Transparently\n" << dashes << "\n";
    for (int i = 0; i < m_count && i < MAX_ENTRIES; ++i)
        out << "\t => " << m_entries[i] << "\n";
    out << "\n";
    out.flush();
}

// The caller gets a share in the list, so the list stays alive and unchanged for as long as the
// pointer is held, even if a change replaces it in the meantime.
std::shared_ptr<const cParmTransparentHdrs> cSipControl::transparentHeaders() const
{
    return m_transparentHdrs.load();
}

// The list is parsed completely before it is stored, so a reader finds either the old list or the
// finished new one.
void cSipControl::setTransparentHeaders(const std::string& text)
{
    auto list = std::make_shared<cParmTransparentHdrs>();
    list->read(text);
    m_transparentHdrs.store(std::move(list));
}

// The loaded pointer lives until the end of the expression, which keeps the list in existence
// during the comparison. It is not tested for null, so a list has to be in place, be it an empty
// one.
bool cSipControl::isTransparentHeader(const char* name) const
{
    return m_transparentHdrs.load()->match(name);
}

void cSipControl::setRerouteTable(const std::string& subscriberCodes, const std::string& endpointCodes,
                                  const std::string& sipqCauses)
{
    // Value-initialised, so the entries begin at 0 and only the bits found below are set. Codes no
    // longer listed thus disappear without being cleared one by one.
    auto table = std::make_shared<tRerouteTable>();
    // The colons on both sides belong to the search: in ":16:31:" the key ":1:" is not found,
    // although a 1 occurs in the text. Neighbouring numbers may share one colon.
    for (int cause = 1; cause <= 127; ++cause)
        if (sipqCauses.find(":" + std::to_string(cause) + ":") != std::string::npos)
            (*table)[static_cast<std::size_t>(cause)] |= REROUTE_SIPQ_CAUSE;
    // Codes are stored from index 0: 404 goes to element 4 and 699 to element 299. Element 4 is
    // also that of cause 4; the two uses do not disturb each other because they have different
    // bits.
    for (int code = 400; code <= 699; ++code)
    {
        // The colon in front is required: in the text "404:486" only 486 is found, in ":404:486"
        // both are.
        const std::string key = ":" + std::to_string(code);
        uint8_t& bits = (*table)[static_cast<std::size_t>(code - 400)];
        if (subscriberCodes.find(key) != std::string::npos)
            bits |= REROUTE_SUBSCRIBER;
        if (endpointCodes.find(key) != std::string::npos)
            bits |= REROUTE_ENDPOINT;
    }
    m_rerouteTable.store(std::move(table));
}

void cSipControl::setRerouteBits(uint8_t bit, const std::string& text)
{
    // Starts from a copy of the table in force, which preserves the bits of the other lists, and
    // leaves readers of the old table undisturbed. Loading, changing and storing is not one
    // indivisible step, so two changes must not run at the same time, or one of them would be
    // lost.
    auto table = std::make_shared<tRerouteTable>(*m_rerouteTable.load());
    const bool causes = bit == REROUTE_SIPQ_CAUSE;
    // Covers the range of the changed list: causes 1..127, or status codes 400..699. Elements
    // outside that range are copied as they are.
    for (int n = causes ? 1 : 400; n <= (causes ? 127 : 699); ++n)
    {
        const std::string key = causes ? ":" + std::to_string(n) + ":" : ":" + std::to_string(n);
        uint8_t& bits = (*table)[static_cast<std::size_t>(causes ? n : n - 400)];
        // The bit is cleared as well as set, since the copied table may still have it from the
        // previous text. The mask leaves the other bits of the shared element alone.
        if (text.find(key) != std::string::npos)
            bits |= bit;
        else
            bits &= static_cast<uint8_t>(~bit);
    }
    m_rerouteTable.store(std::move(table));
}

// The mask takes out the cause bit, which belongs to another numbering in the same element: for
// 404 the element 4 may carry the bit of cause 4. Outside 400..699 the answer is 0, and the test
// also keeps the index within the codes' part of the table.
uint8_t cSipControl::rerouteFlags(int statusCode) const
{
    if (statusCode < 400 || statusCode > 699)
        return 0;
    return (*m_rerouteTable.load())[static_cast<std::size_t>(statusCode - 400)] &
           (REROUTE_SUBSCRIBER | REROUTE_ENDPOINT);
}

// Looks at the cause bit alone, as the same element may hold bits of a status code. The range test
// comes first because the cause is used directly as the index.
bool cSipControl::sipqCauseReroutes(int cause) const
{
    if (cause < 1 || cause > 127)
        return false;
    return ((*m_rerouteTable.load())[static_cast<std::size_t>(cause)] & REROUTE_SIPQ_CAUSE) != 0;
}

// Hands out the current data as a whole. A caller who needs the text and the table together should
// keep this one pointer, as a second call may return newer data.
std::shared_ptr<const sSipRcCauseData> cSipControl::rcCauseData() const
{
    return m_rcCause.load();
}

namespace
{
// A decimal number as the parse reads it: leading blanks and a sign, digits
// up to the first other character; none gives 0.
int32_t leadingNumber(const std::string& text)
{
    // An empty or non-numeric field gives 0, which lies outside both ranges checked in
    // saveRcCauseValueFromConfig and is therefore refused there without a separate test.
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}
} // namespace

// Parses pairs of response code and cause from a text such as ":404:1:486:17:", which gives {404,
// 1} and {486, 17}. Parsing stops at the first field that is wrong; the pairs completed up to
// there are kept and published.
void cSipControl::saveRcCauseValueFromConfig(std::string text)
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipControl", __LINE__, "saveRcCauseValueFromConfig");
    auto data = std::make_shared<sSipRcCauseData>();
    // The whole text is kept beside the table, because findRcCauseValueFromConfig searches the
    // text and not the parsed pairs.
    data->text = text;
    // Drops the first character, which is expected to be the leading colon, without looking at it.
    // A text that starts directly with "404:" would be read as 04 and refused.
    std::string rest = text.empty() ? std::string() : text.substr(1);
    // The condition only keeps an empty text out, as `text` does not change in the loop; a loop
    // once entered is left through one of the breaks.
    while (!text.empty())
    {
        const std::size_t colon = rest.find(':');
        if (colon == std::string::npos)
        {
            // The text is read to its end: the one regular way out.
            SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipControl", __LINE__, "saveRcCauseValueFromConfig");
            break;
        }
        // Tested before the next code is read, so the table cannot grow beyond MAX_ENTRIES. A text
        // with exactly that many pairs ends normally above, since no further colon is left.
        if (static_cast<int>(data->table.size()) >= sSipRcCauseData::MAX_ENTRIES)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Release-cause text holds more than %d pairs: the rest is not parsed",
                      sSipRcCauseData::MAX_ENTRIES);
            break;
        }
        const int32_t code = leadingNumber(rest.substr(0, colon));
        if (code < 400 || code > 699)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Invalid response code value %d found", code);
            break;
        }
        // Entered with cause 0 before the cause is known. If the cause turns out to be absent or
        // invalid, the entry stays in the table with 0, a value outside the valid 1..127.
        data->table.push_back({code, 0});
        SIP_TRACE(SIP_TRC_INFO, "Response value saved is: %d", code);
        rest = rest.substr(colon + 1);
        const std::size_t next = rest.find(':');
        // The cause must be closed by a colon too: for ":404:1" the code is taken, but the 1 is
        // not.
        if (next == std::string::npos)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Matching cause value to respCode %d not found", code);
            break;
        }
        const int32_t cause = leadingNumber(rest.substr(0, next));
        if (cause < 1 || cause > 127)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Invalid cause value %d found", cause);
            break;
        }
        data->table.back().causeValue = cause;
        SIP_TRACE(SIP_TRC_INFO, "Cause value saved is: %d", cause);
        rest = rest.substr(next + 1);
    }
    // The ways out of the loop all lead here, so even an empty or partly parsed text replaces the
    // former data.
    m_rcCause.store(std::move(data));
}

// True when the text holds exactly this pair. The fields are compared as text and not as numbers,
// so "01" does not equal "1". An empty argument means that there is nothing to look up.
bool cSipControl::findRcCauseValueFromConfig(std::string responseCode, std::string causeValue) const
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipControl", __LINE__, "findRcCauseValueFromConfig");
    if (responseCode.empty() || causeValue.empty())
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "RC-CAUSE-INFO: Case where there is no reason Hdr, so respCode is empty. No Table dip reqd.");
        return false;
    }
    const std::string wanted = responseCode + ":" + causeValue;
    // Held for the whole search, because `text` below is a reference into this data; a change in
    // the meantime would otherwise free it.
    const std::shared_ptr<const sSipRcCauseData> data = m_rcCause.load();
    // The text's pairs, whole: code and cause value between colons, pair by
    // pair (a search for a part of an entry, or across two pairs, finds nothing).
    const std::string& text = data->text;
    std::vector<std::string> fields;
    // Skips the leading colon, which would otherwise produce an empty first field and shift codes
    // and causes against each other.
    std::size_t pos = text.empty() ? 0 : 1;
    while (pos < text.size())
    {
        std::size_t colon = text.find(':', pos);
        // The last field counts even without a closing colon; this is more lenient than the parser
        // in saveRcCauseValueFromConfig.
        if (colon == std::string::npos)
            colon = text.size();
        fields.push_back(text.substr(pos, colon - pos));
        pos = colon + 1;
    }
    // Moves in steps of two, so a pair starts at an even field. With the fields 404, 1, 486, 17
    // the question 486 and 17 is answered with true, but 1 and 486 with false. A single field left
    // at the end is ignored.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        if (fields[i] == responseCode && fields[i + 1] == causeValue)
        {
            SIP_TRACE(SIP_TRC_INFO, "RC-CAUSE-INFO: Found the rcCause value %s in RC Cause Table.", wanted.c_str());
            return true;
        }
    SIP_TRACE(SIP_TRC_INFO, "RC-CAUSE-INFO: Not Found the rcCause value %s in RC Cause Table.", wanted.c_str());
    return false;
}

// ---- per-call trace (the stop-trace action id is the trace library's OpRttStopActionId) --

void logFailedOpRttReg(const char* name, const char* flag, const char* error)
{
    static const char* const fmt =
        "Failed to register trace facility/flag %s %s - error %s. Process will run, but may not be traceable.";
    SIP_TRACE(SIP_TRC_ERROR, fmt, name, flag, error);
    // Also goes to the operator log, because the line above depends on the very trace system whose
    // registration has just failed.
    OpLogReport("uagate", __LINE__, 0, 2, 0x2301E0, fmt, name, flag, error);
}

// Holds -1 until sipInitOpRtt has obtained a positive id for the message facility, and again -1
// when that registration gives none.
int gSipMsgTraceId = -1;

void sipInitOpRtt()
{
    // Must succeed before anything is registered. On failure the function returns and the
    // facilities stay unregistered, while the process carries on.
    const int rc = quvTraceRttInit();
    if (rc != 0)
    {
        logFailedOpRttReg("<OpRtt initialization>", "", OpRttStatus(rc));
        return;
    }
    static const struct
    {
        // One bit per flag, so that several can be on together. The values have to agree with the
        // SIP_TRC_ constants of the trace header: 128 is "DLG" in both places.
        unsigned value;
        const char* name;
    } rttInfo[] = {{1, "ERROR"},        {2, "INFO"},     {4, "ENTRY_EXIT"}, {8, "HEX"},    {16, "DYN_SHM_ERR"},
                   {32, "DYN_SHM_INFO"}, {64, "APP"},     {128, "DLG"},      {256, "TX"},   {512, "SIP_MEM_MGT"},
                   {1024, "DEBUG"},     {2048, "PERF"}, {4096, "IN_DETAIL"}};
    // Registers a facility and then the first `flags` rows of the table for it: 0 registers none,
    // and 3 registers ERROR, INFO and ENTRY_EXIT. The row order therefore matters. The id comes
    // back through `trid`, which may be a global of the trace library.
    auto facility = [](int& trid, const char* name, std::size_t flags) {
        const int status = OpRttRegFacility(&trid, name);
        if (status != 0)
        {
            logFailedOpRttReg(name, "", OpRttStatus(status));
            return;
        }
        for (std::size_t i = 0; i < flags; ++i)
        {
            // A flag that cannot be registered is reported and the loop goes on, so the remaining
            // flags stay usable.
            const int flagStatus = OpRttRegFlag(trid, rttInfo[i].value, rttInfo[i].name);
            if (flagStatus != 0)
                logFailedOpRttReg(name, rttInfo[i].name, OpRttStatus(flagStatus));
        }
    };
    // The platform's message helpers trace under OpRttMsgTrid, the SIP
    // common library and the transaction layer under OpRttInternalTraceTrid:
    // both name this process's facilities, so that "SIP" turns on every
    // line of the process, its libraries' too.
    facility(OpRttMsgTrid, "OP_RTT_MSG", 0);
    gSipMsgTraceId = OpRttMsgTrid > 0 ? OpRttMsgTrid : -1;
    facility(OpRttInternalTraceTrid, "SIP", std::size(rttInfo));
    int syncTrid = -1;
    facility(syncTrid, "SIP_SYNC", 3);
    const int status = OpRttRegCriteria("SIP_FC_STOP_TRACE", "Stops all RTT trace when the specified feature code is dialed",
                                        &OpRttStopActionId);
    // A negative id counts as a failure even when the status is 0. Setting the id to -1 makes
    // isStopTraceRequest answer false from then on.
    if (status != 0 || OpRttStopActionId < 0)
    {
        OpRttStopActionId = -1;
        logFailedOpRttReg("SIP_FC_STOP_TRACE", "", OpRttStatus(status));
    }
}

namespace
{
// A user under call trace: its trace id and detailed flag.
bool tracedUser(std::string user, uint32_t& traceId, bool& flag)
{
    // Works on its own copy of the user, as the parameter is passed by value; a caller that wants
    // the trimmed text for a trace line trims its own.
    sipTrimBlanks(user);
    if (user.empty())
        return false;
    int id = 0;
    bool detailed = false;
    if (OpRttCallTrace(0, user.c_str(), &id, &detailed) != 0)
        return false;
    // The outputs are written only on a match, so an id of 0 in the caller's later trace line
    // shows that this user was not found.
    traceId = static_cast<uint32_t>(id);
    flag = detailed;
    return true;
}
} // namespace

// Asks the cheaper and more specific sources first: whether call tracing is active at all, then
// the context of a known call, the message's transaction, and finally the trace criteria for the
// calling, the asserted and the called user. The first source that settles the question ends the
// search.
bool isCallBeingTraced(cSip* msg, uint32_t& traceId, bool& flag)
{
    traceId = 0;
    flag = false;
    bool active = false;
    // Comes before the message is looked at, so the usual case without call tracing costs one
    // query. A failed query counts as inactive.
    if (OpRttCallTraceReadActiveState(&active) != 0 || !active)
        return false;
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cSip object is null");
        return false;
    }
    if (msg->getParserInfo() == nullptr)
        return false;
    // A known call keeps the trace it has; the criteria are not asked.
    if (!msg->getCallId().empty())
    {
        int rc = 0;
        if (cSipContext* found = cSipShmData::findContextByCallId(msg->getCallId(), rc, false))
        {
            // The call's context as the call's handling gets it (and says
            // so), never a new one.
            cSipContext* ctx = nullptr;
            bool newCall = false;
            contextSipGet(msg, sipGetMsgID(msg, false), ctx, newCall, true, flag, traceId, found);
            // When no context comes back, the one found by the Call-ID is used, so ctx is not null
            // in the lines that follow.
            if (ctx == nullptr)
                ctx = found;
            // A known call without a trace id settles the matter as not traced; the transaction
            // and the users are not asked, so a call does not become traced in the middle.
            if (ctx->getTraceId() == 0)
                return false;
            traceId = ctx->getTraceId();
            flag = ctx->isCallTraced();
            return true;
        }
    }
    // Null is allowed here, and the decision then goes on to the users.
    if (pSipTimerTxData != nullptr)
    {
        std::string key;
        getTxId(msg, key);
        int rc = 0;
        cSipTransactionBase* tx = pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
        // Differs from the context above: a transaction with index 0 does not end the search, and
        // the criteria are still asked.
        if (tx != nullptr && tx->m_callTraceIndex != 0)
        {
            traceId = tx->m_callTraceIndex;
            flag = tx->m_callTraceFlag;
            return true;
        }
    }
    uint32_t id = 0;
    bool detailed = false;
    // Each identity is asked (and said) only when the message carries it.
    bool matched = false;
    if (std::string calling = sipFromUriUser(msg); !calling.empty())
    {
        // Called with the untrimmed user, since tracedUser trims its copy itself; the trimming
        // afterwards serves the trace line.
        matched = tracedUser(calling, id, detailed);
        sipTrimBlanks(calling);
        SIP_TRACE(SIP_TRC_INFO, "INFO: Determine CallTrace criteria - callingUser:%s, callTraceId:%d", calling.c_str(),
                  static_cast<int>(id));
    }
    if (!matched && msg->pAssertIdExists())
    {
        // A header whose identity gives no number is said with an empty
        // user, and no user is asked for it.
        std::string user;
        std::string host;
        // The user is cleared on failure, because the call may have left part of a text in it.
        // tracedUser answers false for an empty user without asking the trace library.
        if (fGetCallingPartyNumberFromPassertedID(msg, user, host) != 0)
            user.clear();
        sipTrimBlanks(user);
        matched = tracedUser(user, id, detailed);
        SIP_TRACE(SIP_TRC_INFO, "INFO: Determine CallTrace criteria - PAI callingUser:%s, callTraceId:%d",
                  user.c_str(), static_cast<int>(id));
    }
    if (!matched)
    {
        // The called user is asked last, and only when neither calling identity has matched.
        if (const std::string called = sipToUriUser(msg); !called.empty())
        {
            matched = tracedUser(called, id, detailed);
            SIP_TRACE(SIP_TRC_INFO, "INFO: Determine CallTrace criteria - CalledUser:%s, callTraceId:%d",
                      called.c_str(), static_cast<int>(id));
        }
    }
    // A match with id 0 counts as not traced, since 0 stands for "no trace" in the contexts and
    // transactions too. The outputs then keep the values set at the top.
    if (!matched || id == 0)
        return false;
    traceId = id;
    flag = detailed;
    return true;
}

// Only recognises the request, by comparing the user of the request URI with the registered
// criterion; switching the traces off is the work of stopActiveRttTrace. The trace id and flag
// serve the trace lines and do not affect the answer.
bool isStopTraceRequest(cSip* msg, uint32_t traceId, bool flag)
{
    if (msg == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, flag, traceId, "ERROR: cSip object is null");
        return false;
    }
    std::string user = sipRequestUriUser(msg);
    sipTrimBlanks(user);
    // The id is -1 when the criterion could not be registered; then no number counts as a stop
    // request and the library is not asked.
    if (user.empty() || OpRttStopActionId < 0)
        return false;
    if (OpRttCheckCriteria(OpRttStopActionId, user.c_str()) != OP_RTT_CRITERIA_MATCH)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, flag, traceId, "INFO: Received stop rtt trace request code= %s, OpRttStopActionId= %d",
                   user.c_str(), OpRttStopActionId);
    return true;
}

void stopActiveRttTrace(uint32_t /*traceId*/, bool /*flag*/)
{
    // Clears the flags of the process as a whole and not those of one call, which is why the two
    // parameters are unnamed and unused.
    const int rc = OpRttClearAllTraceFlags();
    if (rc == 0)
        return;
    // The failure is the process's, not the call's: its line follows the
    // trace flags alone.
    static const char* const fmt = "Failed to clear all trace flags - error %s. Traces will remain active.";
    SIP_TRACE(SIP_TRC_ERROR, fmt, OpRttStatus(rc));
    OpLogReport("uagate", __LINE__, 0, 2, 0x2301EA, fmt, OpRttStatus(rc));
}

namespace
{
// The single source of both maps, so that escaping and unescaping cannot drift apart. Each
// sequence and each character occurs once, which makes the reverse map complete. The hex digits
// are upper case, so "%3c" is not found as a key.
const std::pair<const char*, char> kSipEscapes[] = {
    {"%20", ' '}, {"%22", '"'}, {"%23", '#'}, {"%25", '%'},  {"%3C", '<'}, {"%3E", '>'}, {"%40", '@'}, {"%5B", '['},
    {"%5C", '\\'}, {"%5D", ']'}, {"%5E", '^'}, {"%60", '`'}, {"%7B", '{'}, {"%7C", '|'}, {"%7D", '}'},
};

// Builds a map through a fill function and returns it, which allows the globals below to be const.
// M cannot be deduced from the argument, so the caller has to name it.
template <typename M, typename F>
M filled(F define)
{
    M table;
    define(table);
    return table;
}
} // namespace

// Adds to the table it is given without emptying it: existing sequences are overwritten and other
// entries stay.
void defineSipEscapedCharTbl(std::map<std::string, char>& table)
{
    for (const auto& [sequence, character] : kSipEscapes)
        table[sequence] = character;
}

// The opposite direction from the same rows: '<' leads to "%3C". Characters outside the rows get
// no entry, so a lookup has to allow for finding nothing.
void defineSipReverseEscapedCharTbl(std::map<char, std::string>& table)
{
    for (const auto& [sequence, character] : kSipEscapes)
        table[character] = sequence;
}

// Filled before main runs: no thread can read them half-filled.
const std::map<std::string, char> SipEscapedCharTbl =
    filled<std::map<std::string, char>>(defineSipEscapedCharTbl);
// Stands after kSipEscapes in the same file, so the rows are ready when this initialiser runs. An
// object in another source file must not use the map in its own static initialisation, as the
// order between files is not fixed.
const std::map<char, std::string> SipReverseEscapedCharTbl =
    filled<std::map<char, std::string>>(defineSipReverseEscapedCharTbl);

void cSipControl::setPlatformType(long long /*memorySize*/)
{
    // One platform type for every machine size.
    m_platformType = 0;
}

// The process's host name and identity record, set up once at start.
int cSipControl::sipSetupOtherCfgData()
{
    // Filled with zeros, and gethostname is told one byte less than the size. The last byte
    // therefore stays a terminator even when a long name is cut without one.
    char host[129] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get my hostName");
        return 1;
    }
    host[sizeof host - 1] = '\0';
    // Stored before the name is resolved, so it is available even when the function then returns
    // 1. rereadCcaId builds its alarm link from it.
    m_myHostName = host;
    // The name must resolve to an address of this machine's family; the
    // thread-safe resolver is used (other threads may already run).
    addrinfo hints{};
    // Accepts IPv4 and IPv6 alike; the socket type keeps the resolver from returning the same
    // address once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Only the fact that an address exists is used; the list itself is freed right after. On
    // failure there is no list to free, so the early return leaks nothing.
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get my family IP Addr; my hostName=%s", host);
        return 1;
    }
    ::freeaddrinfo(found);
    // Called only once the host name is known to resolve; after a failure the common part of the
    // set-up is not done and the caller gets 1.
    sipCmnControl.sipSetupOtherCfgData();
    SIP_TRACE(SIP_TRC_INFO, "myHostName=%s", host);
    return 0;
}
