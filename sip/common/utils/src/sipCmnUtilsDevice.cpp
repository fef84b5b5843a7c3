// Health-check endpoints, the kind of device behind a message and the desk
// device of the one-number service.
#include "sipCmnUtils.h"

#include "SdalSvcData.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"
#include "sipCmnVytComSepList.h"
#include "sipMsgIds.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>
#include <string>

namespace
{
constexpr const char* kSrc = "sipCmnUtils";

// Lower-case words of the User-Agent text that name this system's own phone,
// soft-client and keyset families.
constexpr const char* kBrandelUserAgentKeywords[8] = {
    "brandel", "brd-phone", "brd-keyset", "brd-softclient", "brd-desk", "brd-uc", "quv-client", "quv-keyset",
};

// Event package of the one-number service's mobile client.
constexpr const char* kOndEventPackage = "x-brandel-mobile";

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// True when the line text holds an upper-case 'T' followed by "CG" in any case.
bool lineHasTcg(const char* p, std::size_t n)
{
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (p[i] == 'T' && (p[i + 1] == 'C' || p[i + 1] == 'c') && (p[i + 2] == 'G' || p[i + 2] == 'g'))
            return true;
    return false;
}

bool startsWithUserAgent(const char* p, std::size_t n)
{
    static const char kName[] = "user-agent";
    const std::size_t len = sizeof(kName) - 1;
    if (n <= len)
        return false;
    for (std::size_t i = 0; i < len; ++i)
        if (std::tolower(static_cast<unsigned char>(p[i])) != kName[i])
            return false;
    return p[len] == ':' || p[len] == ' ' || p[len] == '\t';
}

const std::string* userAgentText(cSip* msg)
{
    if (msg == nullptr || !msg->userAgentExists())
        return nullptr;
    return &msg->getParserInfo()->userAgent.text;
}

// Copies the DN into a service record's DN field (at most 15 characters).
void setRecordDn(SDAL::sSvcData& hdr, const char* dn)
{
    std::strncpy(hdr.m_dn, dn, sizeof(hdr.m_dn) - 1);
    hdr.m_dn[sizeof(hdr.m_dn) - 1] = '\0';
}
} // namespace

bool isTCGRequest(const char* text, unsigned length)
{
    if (text == nullptr)
        return false;
    // Header lines end at CR, LF or both; a line that begins with a blank or
    // a tab continues the one before. The walk never reads past length.
    std::size_t pos = 0;
    bool inUserAgent = false;
    while (pos < length && text[pos] != '\0')
    {
        const std::size_t start = pos;
        while (pos < length && text[pos] != '\0' && !isLineEnd(text[pos]))
            ++pos;
        const std::size_t lineLen = pos - start;
        if (lineLen == 0)
            break;  // the empty line that ends the headers
        const char* line = text + start;
        const bool continuation = line[0] == ' ' || line[0] == '\t';
        if (!continuation)
            inUserAgent = startsWithUserAgent(line, lineLen);
        if (inUserAgent && lineHasTcg(line, lineLen))
            return true;
        // One line end: CR, LF or CR LF.
        if (pos < length && text[pos] == '\r')
            ++pos;
        if (pos < length && text[pos] == '\n')
            ++pos;
    }
    return false;
}

bool isTCGDN(const char* dn)
{
    if (dn == nullptr || *dn == '\0')
        return false;
    auto startsWith = [dn](const std::string& prefix) {
        return !prefix.empty() && std::strncmp(dn, prefix.c_str(), prefix.size()) == 0;
    };
    if (sipCmnControl.isSystemHealthCheck1() &&
        (startsWith(sipCmnControl.getHealthCheckPrefix(1)) || startsWith(sipCmnControl.getHealthCheckPrefix(3))))
        return true;
    if (sipCmnControl.isSystemHealthCheck2() &&
        (startsWith(sipCmnControl.getHealthCheckPrefix(2)) || startsWith(sipCmnControl.getHealthCheckPrefix(4))))
        return true;
    return false;
}

bool isUserAgentBrandelType(cSip* msg)
{
    const std::string* ua = userAgentText(msg);
    if (ua == nullptr)
        return false;
    std::string lower = *ua;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* keyword : kBrandelUserAgentKeywords)
    {
        if (lower.find(keyword) != std::string::npos)
        {
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "This is an allowed Brandel user.");
            return true;
        }
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "This is NOT an allowed Brandel user.");
    return false;
}

bool isDeviceMobile(cSip* msg)
{
    const std::string* ua = userAgentText(msg);
    if (ua == nullptr)
        return false;
    std::string copy = *ua;
    const std::vector<std::string>& types = sipCmnControl.getAllowedMobileUserAgentTypes();
    std::list<std::string> list(types.begin(), types.end());
    if (searchList(copy, list))
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Mobile Phone device.");
        return true;
    }
    return false;
}

bool isDeviceTolvane(cSip* msg)
{
    const std::string* ua = userAgentText(msg);
    if (ua == nullptr)
        return false;
    static const char kKeyword[] = "WebRTC";
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "User-Agent: %s - Keyword: %s", ua->c_str(), kKeyword);
    if (ua->find(kKeyword) != std::string::npos)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Tolvane device.");
        return true;
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "No Tolvane device.");
    return false;
}

bool isDeviceIOS10orLaterSDK(cSip* msg)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || !pi->contact.present || pi->contact.count < 1 || pi->contact.items[0] == nullptr)
        return false;
    const std::string& value = pi->contact.items[0]->ucNotification;
    if (value == "\"SIP only\"" || value == "\"SIP/UC dual mode\"")
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "IOS 10 or Later SDK device.");
        return true;
    }
    return false;
}

bool isOndDevice(cSip* msg)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr)
        return false;
    const int id = sipGetMsgID(msg, false);
    if (id == sipMsgIdNum::REGISTER)
    {
        if (!pi->xBrandelYrvo.parsed)
            msg->parseXbrandelYRVO();
        return pi->xBrandelYrvo.present != 0;
    }
    if (id == sipMsgIdNum::NOTIFY)
        return msg->getEventType() == kOndEventPackage;
    return false;
}

void getOndDnFromOnsDn(char* dn, int size)
{
    if (dn == nullptr || size <= 0)
        return;
    SDAL::sOndSvcData rec;
    setRecordDn(rec.m_hdr, dn);
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0);
    if (rc != 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Failed to retrieve OND from SDAL. RC=[%d]", rc);
        return;
    }
    rec.m_deskNumber[sizeof(rec.m_deskNumber) - 1] = '\0';
    if (rec.m_deskNumber[0] == '\0')
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Retrieved OND empty");
        return;
    }
    const std::size_t n = std::min(std::strlen(rec.m_deskNumber), static_cast<std::size_t>(size - 1));
    std::memcpy(dn, rec.m_deskNumber, n);
    dn[n] = '\0';
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "Retrieved OND = %s", dn);
}

void getOnsDnFromOndDn(std::string& dn)
{
    SDAL::sMobileClientSvcData rec;
    setRecordDn(rec.m_hdr, dn.c_str());
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    if (SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0) != 0)
        return;
    // The number the record names is the text at the start of its data.
    rec.m_cellDevice[sizeof(rec.m_cellDevice) - 1] = '\0';
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "SDAL data read successfully[%s]", rec.m_cellDevice);
    if (rec.m_cellDevice[0] != '\0')
    {
        dn = rec.m_cellDevice;
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "deskDevice = %s", dn.c_str());
    }
}
