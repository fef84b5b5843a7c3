// Queries and comparisons of cSdpNegotiator: the o= line, whole-body comparison,
// text queries, hold state, media security and trace dumps.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{
// Reads the stored text into a buffer; false when there is none or it cannot be read.
bool readText(const cSdpNegotiator& n, char* buf)
{
    buf[0] = '\0';
    return n.isSdpPresent() && n.getRawSDP(buf, MAX_SDP_PROTOCOL_DATA_SIZE) == 0;
}

// The security of a text's media: plain RTP/AVP, RTP/SAVP, both, or RTP/AVP
// with a key or DTLS line (mixed), wherever the names stand in the text.
// Each name is looked for where its first part stands ("RTP/", "a="): one
// pass for the transports, one for the lines of keys.
eSecurityType securityTypeOf(std::string_view text)
{
    bool avp = false;
    bool savp = false;
    for (std::size_t at = text.find("RTP/"); at != std::string_view::npos && !(avp && savp);
         at = text.find("RTP/", at + 1))
    {
        const std::string_view rest = text.substr(at + 4);
        avp = avp || rest.starts_with("AVP");
        savp = savp || rest.starts_with("SAVP");
    }
    if (!avp)
        return savp ? SDP_SECURITY_SRTP : SDP_SECURITY_NONE;
    if (savp)
        return SDP_SECURITY_MIXED;
    static constexpr std::string_view kKeyLines[] = {"setup", "fingerprint", "key-mgmt", "crypto"};
    for (std::size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1))
    {
        if (eq == 0 || text[eq - 1] != 'a')
            continue;
        const std::string_view name = text.substr(eq + 1);
        for (const std::string_view k : kKeyLines)
            if (name.starts_with(k))
                return SDP_SECURITY_MIXED;
    }
    return SDP_SECURITY_RTP;
}

int64_t versionOf(const o_line& o)
{
    return std::strtoll(o.sessionVersion, nullptr, 10);
}

bool sameOrigin(const o_line& a, const o_line& b)
{
    return std::strcmp(a.userName, b.userName) == 0 && std::strcmp(a.sessionId, b.sessionId) == 0 &&
           std::strcmp(a.networkType, b.networkType) == 0 && std::strcmp(a.addressType, b.addressType) == 0 &&
           std::strcmp(a.address, b.address) == 0;
}

// Copies [p, p + n) into a fixed field, cut to its width.
void copyField(char* out, std::size_t size, const char* p, std::size_t n)
{
    if (n >= size)
        n = size - 1;
    std::memcpy(out, p, n);
    out[n] = '\0';
}
} // namespace

uint16_t cSdpNegotiator::getOLine(char*& line, int& length) const
{
    length = 0;
    if (!isSdpPresent())
    {
        SDPN_TRACE(SDPN_ERROR, "The object is empty. Returning an empty o-line.");
        line = new char[1]();
        return 0;
    }
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    getRawSDP(buf, sizeof buf);
    const std::size_t textLen = std::strlen(buf);
    int len = 0;
    const std::size_t start = m_data.oLineStart;
    const std::size_t end = m_data.oLineEnd;
    // Offsets come with the object: use them only when they describe a line of this text.
    if (end > start && end <= textLen)
    {
        len = static_cast<int>(end - start) - 1;
        if (len > 0 && buf[start + static_cast<std::size_t>(len) - 1] == '\r')
            --len;
    }
    line = new char[static_cast<std::size_t>(len) + 1];
    if (len > 0)
        std::memcpy(line, buf + start, static_cast<std::size_t>(len));
    line[len] = '\0';
    length = len;
    return 0;
}

void cSdpNegotiator::getOLine(o_line& record) const
{
    std::memset(&record, 0, sizeof record);
    if (!isSdpPresent())
    {
        SDPN_TRACE(SDPN_ERROR, "The object is empty. Returning an empty o-line.");
        return;
    }
    char* line = nullptr;
    int len = 0;
    getOLine(line, len);
    std::unique_ptr<char[]> owner(line);
    if (len < 2 || std::strncmp(line, "o=", 2) != 0)
        return;
    char* fields[6] = {record.userName, record.sessionId, record.sessionVersion,
                       record.networkType, record.addressType, record.address};
    const std::size_t sizes[6] = {sizeof record.userName,    sizeof record.sessionId,   sizeof record.sessionVersion,
                                  sizeof record.networkType, sizeof record.addressType, sizeof record.address};
    const char* p = line + 2;
    for (int i = 0; i < 6 && *p != '\0'; ++i)
    {
        const char* blank = std::strchr(p, ' ');
        const std::size_t n = blank != nullptr ? static_cast<std::size_t>(blank - p) : std::strlen(p);
        copyField(fields[i], sizes[i], p, n);
        if (blank == nullptr)
            break;
        p = blank + 1;
    }
}

uint16_t cSdpNegotiator::compareSdpOLine(const char* oLine) const
{
    if (oLine == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The o-line buffer is empty.");
        return 1;
    }
    char* line = nullptr;
    int len = 0;
    getOLine(line, len);
    std::unique_ptr<char[]> owner(line);
    if (std::strlen(oLine) == static_cast<std::size_t>(len) && std::memcmp(line, oLine, static_cast<std::size_t>(len)) == 0)
    {
        SDPN_TRACE(SDPN_DETAIL, "The o-line is the same as the given one.");
        return 0;
    }
    SDPN_TRACE(SDPN_DEBUG, "Different o-line");
    return 1;
}

uint16_t cSdpNegotiator::compareSdpOLine(const cSdpNegotiator* other) const
{
    if (other == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The sdpNegotiator class is NULL.");
        return 1;
    }
    char* line = nullptr;
    int len = 0;
    other->getOLine(line, len);
    std::unique_ptr<char[]> owner(line);
    return compareSdpOLine(line);
}

bool cSdpNegotiator::compareSdpOLineUpdate(const cSdpNegotiator* other) const
{
    if (other == nullptr)
        return false;
    o_line mine, theirs;
    getOLine(mine);
    other->getOLine(theirs);
    if (mine.userName[0] == '\0' || theirs.userName[0] == '\0')
        return false;
    const long long vOther = versionOf(theirs);
    const long long vMine = versionOf(mine);
    SDPN_TRACE(SDPN_DETAIL, "sdp session version In %lld version of Uce %lld", vOther, vMine);
    return sameOrigin(mine, theirs) && vOther <= vMine;
}

uint16_t cSdpNegotiator::isSdpVersionIncreased(const cSdpNegotiator* other) const
{
    SDPN_TRACE(SDPN_DEBUG, "Entered isSdpVersionIncrease()");
    if (other == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid input object. Cannot check the required elements of the SDP. Exiting.");
        return 1;
    }
    if (compareSdpOLine(other) == 0)
        return 0;
    o_line mine, theirs;
    getOLine(mine);
    other->getOLine(theirs);
    for (const o_line* o : {&mine, &theirs})
        if (o->userName[0] == '\0' || o->sessionId[0] == '\0' || o->sessionVersion[0] == '\0' ||
            o->networkType[0] == '\0' || o->addressType[0] == '\0' || o->address[0] == '\0')
            return 0;
    const long long vOld = versionOf(theirs);
    const long long vNew = versionOf(mine);
    SDPN_TRACE(SDPN_DETAIL, "NEW BINARY sdp session version old %lld, version of new %lld", vOld, vNew);
    // vOld + 1 computed without overflow for the largest version.
    return (vOld < INT64_MAX && vNew == vOld + 1 && sameOrigin(mine, theirs)) ? 1 : 0;
}

uint16_t cSdpNegotiator::copyOLine(const cSdpNegotiator* other)
{
    if (other == nullptr)
        return 1;
    char* line = nullptr;
    int len = 0;
    other->getOLine(line, len);
    std::unique_ptr<char[]> owner(line);
    if (len <= 1)
        return 0;
    if (!isSdpPresent())
        return 1;
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    if (getRawSDP(buf, sizeof buf) != 0)
        return 1;
    const std::size_t textLen = std::strlen(buf);
    const std::size_t start = m_data.oLineStart;
    const std::size_t oldEnd = m_data.oLineEnd;
    const std::size_t newEnd = start + static_cast<std::size_t>(len) + 2;
    SDPN_TRACE(SDPN_DETAIL, "copyOLine(): request to replace existing o-line with [%s] len=[%i]", line, len);
    SDPN_TRACE(SDPN_DETAIL, "copyOLine(): SDP length change is %i characters",
               static_cast<int>(newEnd) - static_cast<int>(oldEnd));
    uint16_t result = 1;
    // The stored offsets must describe a line of this text, and the result must fit.
    if (oldEnd > start && oldEnd <= textLen)
    {
        std::string repl(line, static_cast<std::size_t>(len));
        repl += "\r\n";
        if (sdptext::replace(buf, buf + start, oldEnd - start, repl.data(), repl.size()))
        {
            m_data.oLineEnd = static_cast<uint16_t>(newEnd);
            result = setRawSDP(buf);
        }
    }
    SDPN_TRACE(SDPN_DETAIL, "copyOLine(): returning %s", result == 0 ? "SUCCESS" : "FAILURE");
    return result;
}

uint16_t cSdpNegotiator::compareSdpByBody(const char* text) const
{
    if (text == nullptr || !isSdpPresent())
    {
        SDPN_TRACE(SDPN_ERROR, "Empty Buffer! Exiting...");
        return 1;
    }
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    getRawSDP(buf, sizeof buf);
    const char* a = std::strstr(buf, "s=");
    const char* b = std::strstr(text, "s=");
    if (a == nullptr || b == nullptr)
        return 1;
    if (std::strcmp(a, b) == 0)
    {
        SDPN_TRACE(SDPN_DETAIL, "The SDP messages are same.");
        return 0;
    }
    SDPN_TRACE(SDPN_INFO, "Different SDP messages.");
    return 1;
}

uint16_t cSdpNegotiator::compareSdpByBody(const cSdpNegotiator* other) const
{
    if (other == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "The SDP buffer is NULL.");
        return 1;
    }
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    readText(*other, buf);
    return compareSdpByBody(buf);
}

bool cSdpNegotiator::contains(const char* text) const
{
    if (text == nullptr || !isSdpPresent())
        return false;
    if (m_data.compressedSize == 0)
    {
        // The raw text area always holds a NUL unless the object was corrupted in transit.
        if (memchr(m_text, '\0', sizeof m_text) == nullptr)
            return false;
        return std::strstr(m_text, text) != nullptr;
    }
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE] = {};
    if (getRawSDP(buf, sizeof buf) != 0)
        return false;
    return std::strstr(buf, text) != nullptr;
}

bool cSdpNegotiator::isSDESPresent() const { return contains("a=crypto"); }
bool cSdpNegotiator::isAnatPresent() const { return contains("a=group:ANAT"); }
bool cSdpNegotiator::isDTLSPresent() const { return contains("a=setup") || contains("a=fingerprint"); }
bool cSdpNegotiator::isRmDummySdp() const { return contains("o=IRM "); }

bool cSdpNegotiator::sdpPreconditionsExist() const
{
    return contains("a=curr:") || contains("a=des:") || contains("a=conf:");
}

bool cSdpNegotiator::isSingleLineSDP() const
{
    SDPN_TRACE(SDPN_ERROR, "Entering isSingleLineSDP.");
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    if (!readText(*this, buf))
        return false;
    return sdpModifications::isSingleMLineSdp(buf);
}

bool cSdpNegotiator::isHoldState() const
{
    if (m_data.sessionMode == SDP_MODE_INACTIVE || m_data.sessionMode == SDP_MODE_SENDONLY)
        return true;
    cMsgIPAddress zero;
    switch (m_data.address.getIPAddressVersion())
    {
    case IP_ADDRESS_VERSION_4:
        zero.setIPAddress("0.0.0.0");
        return m_data.address == zero;
    case IP_ADDRESS_VERSION_6:
        zero.setIPAddress("0::0");
        return m_data.address == zero;
    default:
        return false;
    }
}

eSecurityType cSdpNegotiator::getSdpSecurityType() const
{
    if (!isSdpPresent())
        return SDP_SECURITY_NONE;
    // A text kept as it came is read where it is; a compressed one is
    // inflated first.
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    std::string_view text;
    if (m_data.compressedSize == 0)
        text = std::string_view(m_text, strnlen(m_text, sizeof m_text));
    else if (readText(*this, buf))
        text = buf;
    else
        return SDP_SECURITY_NONE;
    return securityTypeOf(text);
}

eSecurityType cSdpNegotiator::getSdpBestEffortSrtpType() const
{
    SDPN_TRACE(SDPN_INFO, "Entering getSdpBestEffortSrtpType()");
    const eSecurityType t = getSdpSecurityType();
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    std::vector<mDescription> lines;
    if (readText(*this, buf) && sdpModifications::getMLines(buf, lines) == 1)
        return SRTP_UKNOWN;
    switch (t)
    {
    case SDP_SECURITY_RTP:
        return sdpModifications::is1mLineBeSrtp(lines) == BE_SRTP_1m_LINE ? BE_SRTP_1m_LINE : SDP_SECURITY_RTP;
    case SDP_SECURITY_SRTP:
        return contains("a=crypto") ? SDP_SECURITY_SRTP : SRTP_UKNOWN;
    case SDP_SECURITY_MIXED:
        // Keys on RTP/AVP m-lines make a mixed description too: one m-line
        // per medium with keys is the one-m-line form.
        if (sdpModifications::is2mLineBeSrtp(lines) == BE_SRTP_2m_LINE)
            return BE_SRTP_2m_LINE;
        return sdpModifications::is1mLineBeSrtp(lines) == BE_SRTP_1m_LINE ? BE_SRTP_1m_LINE : SRTP_UKNOWN;
    default:
        return SRTP_UKNOWN;
    }
}

void cSdpNegotiator::displaySDPData() const
{
    sdpParserMessage::sdpDumpMediaInfo(m_data);
}

void cSdpNegotiator::displaySDPData(const sSdpParsedData& data)
{
    sdpParserMessage::sdpDumpMediaInfo(data);
}

void cSdpNegotiator::displaySDPRawData() const
{
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    if (readText(*this, buf))
        SDPN_TRACE(SDPN_DETAIL, "The raw SDP buffer is\n%s", buf);
    else
        SDPN_TRACE(SDPN_DETAIL, "The raw SDP buffer is empty.");
}
