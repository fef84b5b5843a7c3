// Number translation look-ups: home DN and SIP-Q endpoint of a called
// number, ENUM and host-name translation, and the nature-of-address codes
// of the call engine and of the translation library.
#include "RssSubscriber.h"
#include "XlaTranslator.h"
#include "cMsgIPAddress.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace
{
const char* const REQUESTER = "uagate11";
constexpr int REQUEST_HANDLING_SYNC = 1;
constexpr int DEFAULT_SIP_PORT = 5060;
} // namespace

bool sipE164TransOrigin(unsigned subscriberIndex, XLA::XlaE164TransReqMsg& request)
{
    RSS::SubscriberSvc sub;
    sub.m_SubscriberIndex = static_cast<int32_t>(subscriberIndex);
    if (RSS::SubSvcTblModifier::readSubSvcEntry(sub) != RSS::RSS_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipGetCallingOrigInfo: readSubSvcEntry failed with m_SubscriberIndex=%d",
                  static_cast<int>(subscriberIndex));
        return false;
    }
    XLA::XlaOrigInfo& orig = request.m_origInfo;
    orig.m_npid = sub.m_NumberingPlanId;
    orig.m_classOfService = static_cast<int16_t>(std::atoi(sub.m_ClassOfServiceId));
    orig.m_rateArea = static_cast<int16_t>(std::atoi(sub.m_RateAreaId));
    orig.m_epId = 0;
    const std::size_t n = ::strnlen(sub.m_CallingLocation, sizeof sub.m_CallingLocation);
    const std::size_t kept = n < sizeof request.m_callingLocation ? n : sizeof request.m_callingLocation - 1;
    std::memcpy(request.m_callingLocation, sub.m_CallingLocation, kept);
    request.m_callingLocation[kept] = '\0';
    SIP_TRACE(SIP_TRC_DETAIL, "sipGetCallingOrigInfo: Set npId=%d, cos=%d, ratearea=%d, Calling Location Code (%d)",
              orig.m_npid, orig.m_classOfService, orig.m_rateArea, std::atoi(request.m_callingLocation));
    return true;
}

void convertUceNoaToXlaNoa(eGenericPartyNOA noa, eNumberingPlan plan, XLA::E164NatureOfAddr& out)
{
    SIP_TRACE(SIP_TRC_DETAIL, "convertUceNoaToXlaNoa: uceCalledPty noa(%d), numPlan(%d)", noa, plan);
    out = XLA::E164_NOA_UNKNOWN;
    const bool isdn = plan == UCE_NP_ISDN;
    if (isdn || plan == UCE_NP_PRIVATE)
        switch (noa)
        {
        case UCE_NOA_SUBSCRIBER: out = isdn ? XLA::E164_NOA_SUBSCRIBER : XLA::E164_NOA_PRIVATE_SUBSCRIBER; break;
        case UCE_NOA_NATIONAL: out = isdn ? XLA::E164_NOA_NATIONAL : XLA::E164_NOA_PRIVATE_NATIONAL; break;
        case UCE_NOA_INTERNATIONAL:
            out = isdn ? XLA::E164_NOA_INTERNATIONAL : XLA::E164_NOA_PRIVATE_INTERNATIONAL;
            break;
        default: break;
        }
    SIP_TRACE(SIP_TRC_DETAIL, "convertUceNoaToXlaNoa: xlaCalledPty noa(%d)", out);
}

void convertXlaNoaToUceNoa(XLA::E164NatureOfAddr in, eGenericPartyNOA& noa, eNumberingPlan& plan)
{
    SIP_TRACE(SIP_TRC_DETAIL, "convertXlaNoaToUceNoa: xlaCalledPty noa(%d)", in);
    noa = UCE_NOA_UNKNOWN;
    plan = UCE_NP_UNKNOWN;
    switch (in)
    {
    case XLA::E164_NOA_SUBSCRIBER: noa = UCE_NOA_SUBSCRIBER; plan = UCE_NP_ISDN; break;
    case XLA::E164_NOA_NATIONAL: noa = UCE_NOA_NATIONAL; plan = UCE_NP_ISDN; break;
    case XLA::E164_NOA_INTERNATIONAL: noa = UCE_NOA_INTERNATIONAL; plan = UCE_NP_ISDN; break;
    case XLA::E164_NOA_PRIVATE_SUBSCRIBER: noa = UCE_NOA_SUBSCRIBER; plan = UCE_NP_PRIVATE; break;
    case XLA::E164_NOA_PRIVATE_NATIONAL: noa = UCE_NOA_NATIONAL; plan = UCE_NP_PRIVATE; break;
    case XLA::E164_NOA_PRIVATE_INTERNATIONAL: noa = UCE_NOA_INTERNATIONAL; plan = UCE_NP_PRIVATE; break;
    case XLA::E164_NOA_PRIVATE_UNKNOWN: plan = UCE_NP_PRIVATE; break;
    default: break;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "convertXlaNoaToUceNoa: uceCalledPty noa(%d), npi(%d)", noa, plan);
}

int sipCheckHomeDnAndSIPQEndpoint(unsigned subscriberIndex, eGenericPartyNOA noa, eNumberingPlan plan,
                                  const char* calledNumber, bool force)
{
    const char* const number = calledNumber != nullptr ? calledNumber : "";
    if (*number == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Dest DN is emplty returning error", number);
        return 1;
    }
    XLA::XlaE164TransReqMsg req;
    if (!sipE164TransOrigin(subscriberIndex, req))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) sipGetCallingOrigInfo failed", number);
        return 1;
    }
    convertUceNoaToXlaNoa(noa, plan, req.m_noa);
    std::strncpy(req.m_calledDn, number, XLA::XLA_E164_DN_MAX);
    XLA::XlaE164TransReplyMsg reply;
    reply.m_notResolved = 1;
    if (XLA::XlaTranslator::translateE164Dn(req, reply) != 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) translateE164Dn failure, send this request to UCE", number);
        return 1;
    }
    if (reply.m_homeDn != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipCheckHomeDnAndSIPQEndpoint() - Home DN");
        return 0;
    }
    if (reply.m_notResolved != 0 || force)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Not HomeDn, send this request to UCE", number);
        return 1;
    }
    const int n = reply.m_routes.getNumRoutes();
    for (int i = 0; i < n; ++i)
    {
        const XLA::XlaRoute* route = reply.m_routes.getRoute(i);
        if (route == nullptr || route->getType() != XLA::XLA_ROUTE_ENDPOINT)
            continue;
        if ((route->getAttributes() & XLA::XLA_ROUTE_ATTR_SIPQ) != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) This is SIPQ Endpoint for CCS Cisc Call, tandem handling ", number);
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "(%s) This is NOT SIPQ Endpoint for CCS Cisc Call, interworking handling", number);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Endpoint Attrb not found in %d routes - Let's UCE to decide", number, n);
    return 1;
}

bool getTransUriFromXLA(cMsgIPAddress& address, const std::string& uri, int port)
{
    XLA::XlaUriReqMsg req;
    std::strncpy(req.m_requester, REQUESTER, sizeof(req.m_requester) - 1);
    std::strncpy(req.m_uri, uri.c_str(), XLA::XLA_URI_MAX);
    req.m_value = port;
    XLA::XlaUriReplyMsg reply;
    reply.m_failed = 1;
    XLA::XlaENUMURITranslator::translateURI(req, reply, REQUEST_HANDLING_SYNC);
    if (reply.m_failed != 0)
        return true;
    in_addr a{};
    a.s_addr = htonl(reply.m_ipv4);
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr || !address.setIPAddress(text))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception");
        return true;
    }
    return false;
}

namespace
{
int enumLookUp(cMsgIPAddress& address, const std::string& number, int& port, std::string* uriHost)
{
    XLA::XlaEnumReqMsg req;
    std::strncpy(req.m_requester, REQUESTER, sizeof(req.m_requester) - 1);
    std::strncpy(req.m_number, number.c_str(), XLA::XLA_ENUM_NUMBER_MAX);
    XLA::XlaEnumReplyMsg reply;
    XLA::XlaENUMURITranslator::translateENUM(req, reply, REQUEST_HANDLING_SYNC);
    if (reply.m_returnCode == XLA::XLA_RC_NO_ROUTES)
        return 2;
    if (reply.m_returnCode != XLA::XLA_RC_SUCCESS)
        return 1;
    const std::string uri = reply.m_uri;
    const std::size_t at = uri.find('@');
    const std::size_t hostStart = at == std::string::npos ? 0 : at + 1;
    const std::size_t colon = at == std::string::npos ? std::string::npos : uri.find(':', at);
    std::string host;
    if (colon == std::string::npos)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No port returned by XLA");
        port = DEFAULT_SIP_PORT;
        const std::size_t semi = uri.find(';', hostStart);
        if (semi != std::string::npos)
            SIP_TRACE(SIP_TRC_DETAIL, "HOST WITH semicolon at the end");
        else
            SIP_TRACE(SIP_TRC_DETAIL, "HOST with NO semicolon at the end");
        host = uri.substr(hostStart, semi == std::string::npos ? std::string::npos : semi - hostStart);
    }
    else
    {
        const std::size_t semi = uri.find(';', colon);
        if (semi != std::string::npos)
            SIP_TRACE(SIP_TRC_DETAIL, "PORT WITH semicolon at the end");
        else
            SIP_TRACE(SIP_TRC_DETAIL, "PORT with NO semicolon at the end");
        const std::string portText =
            uri.substr(colon + 1, semi == std::string::npos ? std::string::npos : semi - colon - 1);
        port = std::atoi(portText.c_str());
        SIP_TRACE(SIP_TRC_DETAIL, "PORT=%d", port);
        host = uri.substr(hostStart, colon - hostStart);
    }
    SIP_TRACE(SIP_TRC_DETAIL, "HOSTNAME=%s", host.c_str());
    if (uriHost != nullptr)
        *uriHost = host;
    if (address.setIPAddress(host.c_str()))
        return 0;
    return getTransUriFromXLA(address, host, port) ? 1 : 0;
}
} // namespace

int getEnumFromXLA(cMsgIPAddress& address, const std::string& number, int& port, std::string* uriHost)
{
    // A failure while taking the library's answer apart is a failed look-up.
    try
    {
        return enumLookUp(address, number, port, uriHost);
    }
    catch (const std::exception& e)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception %s.", e.what());
    }
    catch (...)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exception ");
    }
    return 1;
}
