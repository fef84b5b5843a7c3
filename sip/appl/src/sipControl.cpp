// Process control of the SIP signalling manager: settings read by the SIP
// utilities, the per-call trace decision and the URI escape tables.
#include "sipControl.h"

#include "VytCfg.h"
#include "headerFields.h"
#include "sipCmnCfgUtils.h"
#include "sipCmnControl.h"

#include <strings.h>

int gUagateKey = 11;
bool activeProcess = true;
// The parser's shared empty text.
std::string cSip::null_str;
cSipControl sipControl;

namespace
{
// Values go through a fixed buffer of 512 bytes. The last byte is forced to a terminator, so the
// returned text is at most 511 characters long even if the read filled the buffer.
std::string readText(const char* key, const char* def)
{
    char text[512];
    VytCfgGetParamString(key, text, sizeof(text), def);
    text[sizeof(text) - 1] = '\0';
    return text;
}

// A non-zero return from the read gives the default, whatever the call may have left in v.
int32_t readInt(const char* key, int32_t def)
{
    int32_t v = def;
    if (VytCfgGetParamValue(key, &v, def) != 0)
        return def;
    return v;
}

// The system's rule: only "VytFalse" or "NO" is false.
bool readBool(const char* key, bool def)
{
    // The default is passed as text, so a missing setting goes through the same true or false rule
    // as a configured one.
    return sipCfgFlagValue(readText(key, def ? "VytTrue" : "VytFalse").c_str());
}
} // namespace

// Replaces the whole list. Names are split at commas, blanks and tabs around them are trimmed, and
// empty entries are dropped: "A, ,B" gives A and B.
void cParmTransparentHdrs::set(const std::string& list)
{
    m_names.clear();
    std::size_t start = 0;
    // The loop also runs with start equal to the size, which handles an empty list or a trailing
    // comma as one empty entry. The step past the end afterwards stops it.
    while (start <= list.size())
    {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::size_t b = start;
        std::size_t e = end;
        while (b < e && (list[b] == ' ' || list[b] == '\t'))
            ++b;
        while (e > b && (list[e - 1] == ' ' || list[e - 1] == '\t'))
            --e;
        if (e > b)
            m_names.emplace_back(list, b, e - b);
        start = end + 1;
    }
}

// Compares without regard to case, and only at equal length: "x-foo" matches a listed "X-Foo", but
// "X-Foo-Bar" does not. The length test also bounds the comparison, since a string_view need not
// be terminated.
bool cParmTransparentHdrs::match(std::string_view name) const
{
    for (const std::string& n : m_names)
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
            return true;
    return false;
}

// Must run between VytCfgBeginParam and VytCfgEndParam, as readCoreConfig arranges.
void cSipControl::readConfig()
{
    // This setting, the next one and the two prefixes pass their current value as the default, so
    // a re-read without the key keeps what was in force. The others fall back to the fixed default
    // given in the call.
    m_sipTransActive = readBool("Quv/Sip/sip_trans_active", m_sipTransActive);
    m_removeFullIceAttributes = readBool("Quv/Sip/RemoveFullICEAttributes", m_removeFullIceAttributes);
    m_svcNationalPrefix = readText("Quv/Main/SvcNationalPrefix", m_svcNationalPrefix.c_str());
    m_svcInternationalPrefix = readText("Quv/Main/SvcInternationalPrefix", m_svcInternationalPrefix.c_str());
    m_compareSdpBody = readInt("Quv/Sip/CompareSdpBody", 9999);
    m_dummyConnIpAddr[0] = readText("Quv/Sip/1/DummyConnectionIpAddr", "");
    m_dummyConnIpAddr[1] = readText("Quv/Sip/2/DummyConnectionIpAddr", "");
    m_dummyConnIpv6Addr[0] = readText("Quv/Sip/1/DummyConnectionIpv6Addr", "");
    m_dummyConnIpv6Addr[1] = readText("Quv/Sip/2/DummyConnectionIpv6Addr", "");
    m_dummyConnPort = readInt("Quv/Sip/DummyConnectionPort", 0);
    m_dummyConnIpv6Port = readInt("Quv/Sip/DummyConnectionIpv6Port", 0);
    m_anatSupport = readBool("Quv/Sip/ANATSupport", false);
    m_sdpSessionMaintainer = readBool("Quv/Sip/sdpSessionMaintainer", false);
    m_updateSdpSession = readBool("Quv/Sip/UpdateSdpSession", false);
    m_includeQValInAcceptLanguage = readBool("Quv/Sip/IncludeQValInAcceptLanguage", true);
    m_updateMethodSessionTiming = readBool("Quv/Sip/UpdateMethodSessionTimingEnable", false);
    m_mimeVersion = readText("Quv/Sip/MimeVersion", "1.0");
    m_supportUserToUserHeader = readBool("Quv/Sip/SupportUserToUserHeader", false);
    m_releaseAckTimerMs = readInt("Quv/Sip/ReleaseAckTimer", 9999);
    m_uceGenericTimerMs = readInt("Quv/Sip/UceGenericTimer", 9999);
    m_hungupTimerMs = readInt("Quv/Sip/HungupTimer", 5000);
    m_ownCountryCode = readText("Quv/Main/OwnCountryCode", "").substr(0, 3);
    m_responseCodeForCauseValue18 = readInt("Quv/Sip/ResponseCodeForCauseValue18", 408);
    m_transparentHdrs.set(readText("Quv/Sip/EnterpriseHeaderTransparency", ""));
}

// The settings of the process core; the number of process threads is fixed
// at start.
int cSipControl::readCoreConfig(bool atStart)
{
    // If the parameter session cannot be opened, nothing is read, the settings stay as they were,
    // and VytCfgEndParam is not called.
    if (VytCfgBeginParam() != VytSuccess)
        return 1;
    readConfig();
    if (atStart)
    {
        const int32_t threads = readInt("Quv/Sip/NumberOfProcessThread", 1);
        // At least one process thread is kept: a configured 0 or -4 becomes 1.
        m_numberOfProcessThread = threads < 1 ? 1 : threads;
        m_cluster = readBool("Quv/Main/Cluster", false);
    }
    m_threadCheckTimer = readInt("Quv/Sip/thread_check_timer", 30000);
    m_ovlRetryTimer = readInt("Quv/Sip/OvlRetryTimer", 10);
    m_optionsRequestThresh = readInt("Quv/Sip/OptionsRequestThresh", 50);
    VytCfgEndParam();
    return 0;
}

int cSipControl::sipReadconfigFromVyt()
{
    return readCoreConfig(true);
}

// The key is only used to have the common settings re-read. The settings here are then read again
// as a whole whichever key changed, except for the thread count and the cluster flag, which are
// taken at start only.
int cSipControl::sipReReadconfigFromVyt(const char* key)
{
    if (key != nullptr && *key != '\0')
        sipCmnControl.sipCmnReReadConfig(key);
    return readCoreConfig(false);
}

bool isCallBeingTraced(cSip* msg, uint32_t& traceId, bool& flag)
{
    (void)msg;
    (void)traceId;
    (void)flag;
    return false;
}

// Keys are matched exactly and use upper-case hex digits, so a search for "%3c" does not find the
// entry "%3C".
const std::map<std::string, char> SipEscapedCharTbl = {
    {"%20", ' '}, {"%22", '"'}, {"%23", '#'}, {"%25", '%'},  {"%3C", '<'}, {"%3E", '>'}, {"%40", '@'}, {"%5B", '['},
    {"%5C", '\\'}, {"%5D", ']'}, {"%5E", '^'}, {"%60", '`'}, {"%7B", '{'}, {"%7C", '|'}, {"%7D", '}'},
};

// The inverse of the table above with the same 15 characters; a change to one needs the same
// change in the other. As '%' is itself listed, text put through this table twice changes again:
// "%20" becomes "%2520".
const std::map<char, std::string> SipReverseEscapedCharTbl = {
    {' ', "%20"}, {'"', "%22"}, {'#', "%23"}, {'%', "%25"},  {'<', "%3C"}, {'>', "%3E"}, {'@', "%40"}, {'[', "%5B"},
    {'\\', "%5C"}, {']', "%5D"}, {'^', "%5E"}, {'`', "%60"}, {'{', "%7B"}, {'|', "%7C"}, {'}', "%7D"},
};
