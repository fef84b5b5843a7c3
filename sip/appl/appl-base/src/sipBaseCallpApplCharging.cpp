// Charging and recording helpers of the call applications: the charge
// number of the proprietary CDR header into the call engine's message, the
// security tokens of the proprietary call-type header, the recording client
// of a recorded call, the recording ids of the call and the far-end address
// of a bandwidth reservation.
#include "sipBaseCallpAppl.h"

#include "OpLog.h"
#include "OpTime.h"
#include "RmReserveRequest.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "sipCmnVytComSepList.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipUuid.h"
#include "sipXlaInterface.h"

#include <arpa/inet.h>
#include <strings.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr unsigned kLogUnknownUceType = 2294210;

// Where the upper-case needle first stands in the text, whatever the case
// of its letters there (no copy of the text). The letters are folded as the
// C locale folds them (a-z only). The places of the needle's first
// character, in either case, are found by memchr (a header block without
// the needle is passed in a few wide steps), each then compared inline.
std::size_t findNoCase(const std::string& text, std::string_view needle, std::size_t from = 0)
{
    if (from > text.size())
        return std::string::npos;
    if (needle.empty())
        return from;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const std::size_t n = needle.size();
    if (n > text.size() - from)
        return std::string::npos;
    const char first = needle[0];
    const char other = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    const char* const data = text.data();
    // The last place a match may begin, and the next place of each case of
    // the first character at or after the place looked at (null: none).
    const std::size_t last = text.size() - n;
    auto next = [data, last](char c, std::size_t at) {
        return static_cast<const char*>(std::memchr(data + at, c, last - at + 1));
    };
    const char* up = next(first, from);
    const char* low = other != first ? next(other, from) : nullptr;
    while (up != nullptr || low != nullptr)
    {
        const char* p = up == nullptr ? low : (low == nullptr || up < low ? up : low);
        const std::size_t at = static_cast<std::size_t>(p - data);
        std::size_t i = 1;
        while (i < n && upper(data[at + i]) == needle[i])
            ++i;
        if (i == n)
            return at;
        if (at == last)
            break;
        if (p == up)
            up = next(first, at + 1);
        else
            low = next(other, at + 1);
    }
    return std::string::npos;
}

} // namespace

void cSipBaseCallpAppl::sipAppPopulateXBrandelCDRChargeNumber(eUceMessageType type, void* msg,
                                                              const char* chargeNumber, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null context ptr");
        return;
    }
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null uceMsg ptr");
        return;
    }
    const std::string number = chargeNumber != nullptr ? chargeNumber : "";
    std::string cleaned;
    switch (type)
    {
    case UCE_MSGTYPE_SETUP: {
        auto* setup = static_cast<cUceSetup*>(msg);
        setup->m_chargeNumber.setDn(trimIt(number, cleaned, true));
        setParam(*setup, UCE_MSGPARAM_CHARGE_NUMBER);
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "INFO: frn3142 Charge number successfully set in Setup Message to %s",
                       setup->m_chargeNumber.m_dn);
        return;
    }
    case UCE_MSGTYPE_MWC_INFO: {
        auto* info = static_cast<cUceMultiWayCallInfo*>(msg);
        info->m_info.m_chargeNumber.setDn(trimIt(number, cleaned, false));
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "INFO: frn3142 Charge number successfully set in MWCInfo Message to %s",
                       info->m_info.m_chargeNumber.m_dn);
        return;
    }
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Received an unrecognized UCE message type: %d", static_cast<int>(type));
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, kLogUnknownUceType, "Received an unrecognized UCE message type: %d",
                    static_cast<int>(type));
        return;
    }
}

void cSipBaseCallpAppl::removeXBrandelHdrSecurity(std::string& text)
{
    static constexpr char kName[] = "X-BRANDEL-CALL-TYPE:";
    const std::size_t start = findNoCase(text, kName);
    if (start == std::string::npos || findNoCase(text, "SECURE") == std::string::npos)
        return;
    // The token to remove, chosen by how the block writes it (searched
    // before the line leaves the block): an insecure token behind the comma
    // alone, else one behind a blank; likewise the secure token.
    const char* token = " ST-secure";
    if (findNoCase(text, ",ST-INSECURE") != std::string::npos)
        token = "ST-insecure";
    else if (findNoCase(text, "ST-INSECURE") != std::string::npos)
        token = " ST-insecure";
    else if (findNoCase(text, ",ST-SECURE") != std::string::npos)
        token = "ST-secure";
    const std::size_t lineEnd = text.find_first_of("\r\n", start + sizeof kName - 1);
    const std::size_t end = lineEnd == std::string::npos ? text.size() : std::min(text.size(), lineEnd + 2);
    std::string line = text.substr(start, end - start);
    text.erase(start, end - start);
    if (line.find(',') == std::string::npos)
        return;  // a single value: the line goes whole
    removeHdrToken(line, token, static_cast<int>(std::char_traits<char>::length(token)), line, ",");
    // A line rebuilt from no piece at all is the name and its colon alone:
    // without a line end it would run into whatever follows the block, so
    // it is not written back. A line whose values were all removed keeps
    // its line end and goes back as an empty header.
    if (line.size() == line.find(':') + 1)
        return;
    text += line;
}

void cSipBaseCallpAppl::removeHdrToken(const std::string& line, const char* token, int tokenLen, std::string& out,
                                       const char* delimiter)
{
    const std::size_t colon = line.find(':', 1);
    if (colon == std::string::npos || token == nullptr || tokenLen <= 0 || delimiter == nullptr)
        return;
    const std::string name = line.substr(0, colon + 1);
    // The value with its line end: a kept last piece brings it along.
    const std::string value = line.substr(colon + 1);
    std::vector<std::string> kept;
    bool lastDropped = false;
    std::size_t from = 0;
    while (from < value.size())
    {
        std::size_t to = value.find_first_of(delimiter, from);
        if (to == std::string::npos)
            to = value.size();
        const std::string piece = value.substr(from, to - from);
        from = to + 1;
        if (piece.empty())
            continue;
        // A piece that begins with the token as it is written (a blank in
        // front counts), letter case aside.
        lastDropped = piece.size() >= static_cast<std::size_t>(tokenLen) &&
                      strncasecmp(piece.c_str(), token, static_cast<std::size_t>(tokenLen)) == 0;
        if (!lastDropped)
            kept.push_back(piece);
    }
    std::string result = name;
    for (std::size_t i = 0; i < kept.size(); ++i)
        result += (i == 0 ? "" : ",") + kept[i];
    if (lastDropped)
        result += "\r\n";
    out = result;
}

bool cSipBaseCallpAppl::isAssocEndpSrcCapable(int32_t epId)
{
    XLA::EndpointData reply;
    if (getEPdataEPID(epId, reply) != 0 || reply.m_returnCode != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "epId %d is not present in the XLA database", epId);
        return false;
    }
    if ((reply.m_attributes & XLA::EP_ATTR_RECORDING_CLIENT) == 0)
        return false;
    m_srcCapable = true;
    SIP_TRACE(SIP_TRC_INFO, "Endpoint %d is Capable for call recording.", epId);
    return true;
}

void cSipBaseCallpAppl::setSipRecUniqueIds(cSipContext* ctx)
{
    if (ctx == nullptr)
        return;
    timeval now{};
    wibGettimeofday(&now);
    char date[32];
    formatDate(static_cast<long>(now.tv_sec), date, sizeof date);
    const std::string group = cUuidGenerator::createBase64UUID();
    const std::string session = cUuidGenerator::createBase64UUID();
    const std::string first = cUuidGenerator::createBase64UUID();
    const std::string second = cUuidGenerator::createBase64UUID();
    ctx->setSipRecInfo(date, group, session, first, second);
}

namespace
{
bool isIpAddress(const char* text)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text, buffer) == 1 || inet_pton(AF_INET6, text, buffer) == 1;
}
} // namespace

int cSipBaseCallpAppl::getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null context ptr");
        return 0;
    }
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    char idText[32];
    cSipContext::formatReservationId(idText, sizeof idText, request.getReservationId());
    const cSipDialogBase* dialog = getDialog();
    const char* domain = dialog != nullptr && dialog->m_locationDomain[0] != '\0' ? dialog->m_locationDomain : nullptr;
    char farEnd[sizeof ctx->m_farEndUdpAddr];
    std::snprintf(farEnd, sizeof farEnd, "%s", ctx->m_farEndUdpAddr);
    if (isIpAddress(farEnd))
    {
        request.addEp(farEnd, domain);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Resource Reserve Request: Get Res. Id: m_farEndUdpAddr.ipAddr Host: %s, Location "
                       "Domain: %s, Src. Id: %s",
                       farEnd, domain != nullptr ? domain : "<null>", idText);
        return 1;
    }
    // Endpoints are named only for a reservation under way: its request
    // data is saved before the request is built. The SETUP is the one the
    // call keeps while the bandwidth manager is asked.
    if (ctx->getRmSavedData() == nullptr)
        return 0;
    const cUceBaseMsg* saved = sipUceMsgOf(ctx->m_VytComMsgPtr, cUceSetup::kFixedLength);
    if (saved == nullptr || saved->m_messageId != UCE_MSGTYPE_SETUP)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "getRmSavedUceSetup returned NULL");
        return 0;
    }
    const int32_t epId = reinterpret_cast<const cUceSetup*>(saved)->m_endPointId;
    XLA::EndpointData endpoint;
    if (getEPdataEPID(epId, endpoint) != 0 || endpoint.m_returnCode != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "XLA::xlaGetEpInfo failed");
        return 0;
    }
    auto provisioned = std::make_unique<cSipContact[]>(SIP_MAX_ROUTE_CONTACTS);
    int count = 0;
    if (sipGetRoutingInformationFromXla(epId, provisioned.get(), count) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "sipGetRoutingInformationFromXla failed");
        return 0;
    }
    auto resolved = std::make_unique<cSipContact[]>(SIP_MAX_ROUTE_CONTACTS);
    int resolvedCount = 0;
    sipResolveFQDN(provisioned.get(), count, "Provisioned Host", resolved.get(), resolvedCount);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "ALIAS Type :resolved contacts count = %d", resolvedCount);
    if (resolvedCount > 1)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Resolved Contact > 1 (= %d)!!! Not suported at this time, use first one.", resolvedCount);
    // No contact resolved: the endpoint goes with an empty host and no
    // location domain, and the bandwidth manager decides on it.
    const char* contactHost = resolvedCount > 0 ? resolved[0].m_host : "";
    const char* contactDomain =
        resolvedCount > 0 && resolved[0].m_locationDomain[0] != '\0' ? resolved[0].m_locationDomain : nullptr;
    request.addEpAnyHost(contactHost, contactDomain);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "Resource Reserve Request: Get Res. Id: (ALIAS Type FQDN) Host: %s, Location Domain: "
                   "%s, Src. Id: %s",
                   contactHost, contactDomain != nullptr ? contactDomain : "<null>", idText);
    return 1;
}
