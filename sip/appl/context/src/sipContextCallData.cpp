// Per-call data that comes from outside the SIP messages: the privacy
// setting of a non-subscriber endpoint's profile and the user-initiated
// trace id that a phone sends to switch tracing of its calls on or off.
#include "OpLog.h"
#include "OpRttCallTrace.h"
#include "RssSubscriber.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipTempUriData.h"
#include "sipTrace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int kPrivacyUnknown = 4;
constexpr unsigned kUserTraceEvent = 2294251;
constexpr int kUserTraceFacility = 19;
constexpr int kUserTraceSeverity = 2;

std::string callDataPart(const char* text, int32_t length)
{
    return text != nullptr && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}
} // namespace

int getEndpointPrivacy(int32_t profileId)
{
    // The profile is the subscriber-service record of its index; its
    // privacy setting comes with the record.
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = profileId;
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    if (rc == RSS::RSS_NO_SUCH_SUBSCRIBER)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Profile not found. ID = %d", "getEndpointPrivacy", profileId);
        return kPrivacyUnknown;
    }
    if (rc != RSS::RSS_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to retrieve data from RSS. Reply = %d, EP profile = %d",
                  "getEndpointPrivacy", rc, profileId);
        return kPrivacyUnknown;
    }
    const int privacy = rec.m_EpPrivacy;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) EP Privacy settting read from RSS = %d", "getEndpointPrivacy", privacy);
    return privacy >= 0 && privacy <= 3 ? privacy : kPrivacyUnknown;
}

int cSipContext::sipUpdateUserInitiatedRTTTraceId(cSip* msg)
{
    const bool traced = isCallTraced();
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return 0;
    cSipParserInfo* pi = msg->getParserInfo();
    if (!pi->xBrandelTraceId.parsed)
        msg->parseXBrandelTraceId();
    std::string value = pi->xBrandelTraceId.present ? pi->xBrandelTraceId.text : std::string();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "xBrandelTraceId: User Initiated TraceID is %s", value.c_str());
    if (value.size() < 3 || std::tolower(static_cast<unsigned char>(value[2])) != 'a')
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "xBrandelTraceId: Receive User initiated Trace request with Stop- prefix");
    else
    {
        const int answer = OpRttCheckUserInitiatedTrace(1, value.c_str());
        const char* status = answer == 0 ? "UAGATE requested and RTT process initated successfully"
                                         : "UAGATE requested and RTT process failed to initiate";
        if (!pi->from.parsed)
            msg->parseFrom();
        const std::string fromUser = callDataPart(pi->from.uri.sipUri.userText, pi->from.uri.sipUri.userLength);
        char addr[64] = {};
        m_peerAddress.getIPAddressText(addr, sizeof addr);
        const char* const format = "User has initiated RTT tracing for Trace-ID=%s. %s from device ip:port=%s:%d, "
                                   "DN=%s and RTT process return code=%d.";
        OpLogReport(__FILE_NAME__, __LINE__, kUserTraceFacility, kUserTraceSeverity, kUserTraceEvent, format,
                    value.c_str(), status, addr, static_cast<int>(m_peerPort), fromUser.c_str(), answer);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "User has initiated RTT tracing for Trace-ID=%s. %s from device ip:port=%s:%d, DN=%s and RTT "
                       "process return code=%d.",
                       value.c_str(), status, addr, static_cast<int>(m_peerPort), fromUser.c_str(), answer);
        // A start that the trace service refused travels on as a stop.
        if (answer != 0 && value.compare(0, 6, "Start-") == 0)
            value = "Stop-" + value.substr(6);
    }
    if (!value.empty())
        std::snprintf(m_traceIdHdr, sizeof m_traceIdHdr, "%.64s", value.c_str());
    return 0;
}

namespace
{
constexpr uint64_t kExt3EsrpRoute = 1ull << 56;

// A GRUU item of the SETUP's pass-through group into its URI data item.
void takeGruu(const uint8_t* group, uint32_t groupLength, uint16_t type, const char* name, bool& mark,
              std::string& item, bool traced, uint32_t traceId)
{
    uint16_t found = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (cUcePduInfo::getTLV(group, groupLength, type, &found, &length, &data) != PDU_OK)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Could not retrieve %s GRUU parameter", name);
        return;
    }
    if (length == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "%s GRUU parameter are empty. Nothing to passthrough", name);
        return;
    }
    const std::string value(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), std::min<std::size_t>(length, sTempUriData::GRUU_MAX)));
    const bool contact = std::strcmp(name, "Contact") == 0;
    if (value.empty())
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, contact ? "gruu is NULL" : "RURI GRUU is NULL");
    else
    {
        item = value;
        mark = true;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       contact ? "NG911 call. GRUU flag set; will append to Contact gr=%s"
                               : "NG911 call. RURI GRUU flag set; will append to RURI gr=%s",
                       item.c_str());
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Retrieved %s GRUU parameter: %s", name, value.c_str());
}

std::string boundedText(const char* text, std::size_t size, std::size_t max)
{
    return std::string(text, strnlen(text, std::min(size, max)));
}
} // namespace

void cSipContext::populateNg911CallData(cUceSetup* setup, uint64_t& ext3Params)
{
    if (setup == nullptr)
        return;
    const bool traced = isCallTraced();
    sTempUriData* uri = getTempUriData();
    if (sipCmnControl.isESRPmodeEnabled() && m_bits.m_xlaEpDoNotSendEsrpHeaders == 0 && uri != nullptr)
    {
        const uint8_t* group = nullptr;
        uint32_t groupLength = 0;
        if (setup->m_pduInfo.getPduItemPointer(cUcePduInfo::eTLV_T_SIP_GeoLocation, &group, &groupLength) == PDU_OK)
        {
            takeGruu(group, groupLength, cUcePduInfo::eTLV_T_SIP_CONTACT_GRUU, "Contact", uri->m_contactGruuSet,
                     uri->m_contactGruu, traced, m_traceId);
            takeGruu(group, groupLength, cUcePduInfo::eTLV_T_SIP_RURI_GRUU, "RURI", uri->m_ruriGruuSet, uri->m_ruriGruu,
                     traced, m_traceId);
        }
    }
    if (!hasParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL) || !hasParam(*setup, UCE_MSGPARAM_EXT3_NG911GEOLOCATION))
        return;
    if (uri == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Temp Uri Data is null");
        return;
    }
    if (sipCmnControl.isEnterprise911modeEnabled() && (ext3Params & UCE_MSGPARAM_EXT3_GRUU) != 0)
    {
        const std::string gruu = boundedText(setup->m_ng911Gruu.m_gruu, sizeof setup->m_ng911Gruu.m_gruu,
                                             sTempUriData::GRUU_MAX);
        if (gruu.empty())
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "gruu is NULL");
        else
        {
            uri->m_contactGruu = gruu;
            uri->m_contactGruuSet = true;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "NG911 call. GRUU flag set; will append to Contact gr=%s",
                           gruu.c_str());
        }
    }
    if (m_bits.m_xlaEpDoNotSendURN != 0 || (ext3Params & kExt3EsrpRoute) == 0)
        return;
    const std::string route =
        boundedText(setup->m_ng911Data.m_route, sizeof setup->m_ng911Data.m_route, sTempUriData::ESRP_ROUTE_MAX);
    if (route.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "NG911 Call. But ESRP from UCE is NULL");
        return;
    }
    uri->m_esrpRoute = route;
    uri->m_esrpRouteSet = true;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "ESRP flag set will insert at lowest route set=[%s]",
                   route.c_str());
}
