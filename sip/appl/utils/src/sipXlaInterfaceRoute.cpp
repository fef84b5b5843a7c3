// Proxy routing over the association chains of the translation data.
#include "XlaContactAddr.h"
#include "XlaContactList.h"
#include "sipCmnControl.h"
#include "sipCmnEpXla.h"
#include "sipCmnTxUtils.h"
#include "sipContact.h"
#include "sipContactList.h"
#include "sipProxyData.h"
#include "sipTempUriData.h"
#include "sipUtils.h"
#include "sipMsg.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <memory>

namespace
{
// Decides whether a request reaches its destination directly or through proxies, by following the
// associated endpoint ids that link endpoints in the translation data. getRouteAndProxyData walks
// that chain, collecting a route entry per usable hop and describing the last hop read.
// routeThruProxy turns the walk into a routing decision, which sipSetupProxyRoutingData4GW applies
// to the call's sTempUriData; sipGetConnHdlFromXla uses the same walk to find a connection handle.
// Entries run from the destination side towards this side, so sipAddLooseRoute2ClientSideRequest
// reads them backwards. Return conventions differ between the functions: true from
// sipSetupProxyRoutingData4GW means the call fails.
const char* const REQUESTER = "uagate11";
// The ATTR2 bits are tested against m_attributes2 and the ATTR3 bits against m_attributes3. PROXY
// makes an endpoint a hop, and ROUTE_VIA_PROXY on a hop means that the walk goes on to the next
// associated endpoint.
constexpr uint32_t ATTR2_PROXY = 0x0800;
constexpr uint32_t ATTR2_ROUTE_VIA_PROXY = 0x1000;
constexpr uint32_t ATTR2_INACCESSIBLE = 0x2000;
constexpr uint32_t ATTR3_ALLOW_PROXY_BYPASS = 0x400000;
// Overrides ATTR2_INACCESSIBLE: an endpoint that carries both bits is still used for routing.
constexpr uint32_t XLA_EPATTR3_DO_NOT_AUDIT_ENDPOINT = 0x800000;
// Route lists longer than this are not added to a request.
constexpr std::size_t MAX_ROUTE_HEADERS = 14;

bool centralSbcOn() { return sipCmnControl.auth().m_centralSbcSupport != 0; }

// Route entry of a contact: "sip:" host or user "@" address, and ":" port.
std::string routeEntry(const cSipContact& c)
{
    std::string entry = c.m_host;
    // Only appliance mode swaps the host for its IPv4 address and keeps the user part; otherwise
    // the entry is the stored host and the port.
    if (sipCmnControl.getAsSipAppliance())
    {
        const std::string address = getIPofFQDNifTamrel(c.m_host, XLA::CONTACT_ADDR_IPV4);
        const std::string uri = c.m_contactUri;
        const std::size_t at = uri.find('@');
        if (uri.empty() || at == std::string::npos)
            entry = address;
        else
        {
            // The user lies between the first colon and the '@'. For "sip:gw1@h" the colon is at 3
            // and the '@' at 7, so substr(4, 3) gives "gw1". In "gw1@h:5060" the colon comes after
            // the '@' and belongs to the port, so the text is taken from the start.
            const std::size_t colon = uri.find(':');
            std::string user;
            if (colon == std::string::npos || colon > at)
            {
                SIP_TRACE(SIP_TRC_ERROR, "getRouteAndProxyData:No protocol found");
                user = uri.substr(0, at);
            }
            else
                user = uri.substr(colon + 1, at - colon - 1);
            entry = user + "@" + address;
            SIP_TRACE(SIP_TRC_DETAIL, "getRouteAndProxyData: Route Header Name added: %s", entry.c_str());
        }
    }
    // Port 0 means that none is stored, so the entry carries no port.
    if (c.m_port != 0)
        entry += ":" + std::to_string(c.m_port);
    return "sip:" + entry;
}

// Sets only what a contact knows. Endpoint id, attribute words and bypass timer come from the
// endpoint record and stay with the caller.
void fillFromContact(sipRouteInfo& route, const cSipContact& c)
{
    route.host = c.m_host;
    route.port = static_cast<uint16_t>(c.m_port);
    route.connHdl.m_connId = c.m_connId;
    route.connHdl.m_connPath = c.m_connPath;
    route.connHdl.m_server2server = c.m_server2server;
    route.contactAttr = c.m_contactAttr;
}
} // namespace

// Walks the chain from epId. A true result can come without route data: route is then left as
// passed in and proxy is false, so callers must look at proxy or the host as well. On false,
// routes and route.routeEpIds may already hold hops added before the failure. routes is cleared
// here but routeEpIds is only appended to, so pass a fresh route.
bool getRouteAndProxyData(unsigned epId, sipRouteInfo& route, bool& proxy, std::list<std::string>& routes,
                          bool includeFirst)
{
    SIP_TRACE(SIP_TRC_DETAIL, "Entering getRouteAndProxyData with epId %d", static_cast<int>(epId));
    routes.clear();
    proxy = false;
    if (epId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "getRouteAndProxyData: epId parameter is Invalid");
        return false;
    }
    // The configured bound also ends the walk when associations form a loop. A bound below 1
    // permits no walk and fails.
    const int maxChain = sipCmnControl.getMaxEPsInAssociationChain();
    if (maxChain < 1)
        return false;
    cSipContact contacts[SIP_MAX_ROUTING_CONTACTS];
    int count = 0;
    bool read = false;
    // The current first hop; while none is remembered, no endpoint and no
    // attribute bits (not a fresh reply's attribute word).
    XLA::EndpointData hop;
    hop.m_attributes = 0;
    unsigned current = epId;
    for (int i = 0; i < maxChain && current != 0; ++i)
    {
        XLA::EndpointData ep;
        if (getEPdataEPID(static_cast<int>(current), ep) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "getRouteAndProxyData: epId %d is not present in the XLA database",
                      static_cast<int>(current));
            return false;
        }
        const bool isProxy = (ep.m_attributes2 & ATTR2_PROXY) != 0;
        const bool viaProxy = (ep.m_attributes2 & ATTR2_ROUTE_VIA_PROXY) != 0;
        const bool proxyAndVia = isProxy && viaProxy;
        const unsigned next = static_cast<unsigned>(ep.m_associatedEpId);
        const std::string callId;
        // Proxies count as hops wherever they stand in the chain; includeFirst additionally lets
        // the starting endpoint count as one when it is not a proxy.
        if (isProxy || (i == 0 && includeFirst))
        {
            const bool inaccessible = (ep.m_attributes2 & ATTR2_INACCESSIBLE) != 0;
            const bool doNotAudit = (ep.m_attributes3 & XLA_EPATTR3_DO_NOT_AUDIT_ENDPOINT) != 0;
            if (!inaccessible || doNotAudit)
            {
                read = true;
                // Each read reuses contacts and count, so after the loop contacts[0] belongs to
                // the last hop read. A hop that cannot be read or has no contact fails the whole
                // walk, even if earlier hops were fine.
                if (sipGetRoutingInformationFromXla(static_cast<int>(current), contacts, count) != 0 || count == 0)
                {
                    SIP_TRACE(SIP_TRC_ERROR,
                              "getRouteAndProxyData returns FALSE: Bad result from sipGetRoutingInformationFromXla");
                    return false;
                }
                // A hop whose first contact has no host adds no route entry and does not become
                // the remembered hop, but its attribute bits still steer the walk.
                if (contacts[0].m_host[0] != '\0')
                {
                    routes.push_back(routeEntry(contacts[0]));
                    route.routeEpIds.push_back(current);
                    hop = ep;
                    SIP_TRACE(SIP_TRC_INFO, "getRouteAndProxyData: Added EP %d (%s) to route set",
                              static_cast<int>(current), routes.back().c_str());
                }
                // Example: endpoint 7 has PROXY and ROUTE_VIA_PROXY and is associated with 9,
                // which has PROXY only. Endpoint 7 is added, proxy becomes true and the walk moves
                // on; 9 is added and ends it. routes then holds 7 before 9, and route describes 9,
                // the hop to send to.
                if (proxyAndVia)
                {
                    SIP_TRACE(SIP_TRC_INFO, "getRouteAndProxyData: maybe used as a Proxy");
                    // Among usable hops only the starting endpoint decides this flag; a later hop
                    // with both bits extends the route but does not set it.
                    if (i == 0)
                        proxy = true;
                }
                else if (!viaProxy)
                    break;
                current = next;
                continue;
            }
            // An inaccessible hop that may be bypassed is stepped over without a route entry.
            // Without the bypass bit it fails the walk further down.
            if ((ep.m_attributes3 & ATTR3_ALLOW_PROXY_BYPASS) != 0)
            {
                if (next != 0)
                {
                    SIP_TRACE(SIP_TRC_INFO, "(%s) proxy is INACCESSIBLE, can be AUDITed, ALLOWs PROXY BYPASS, more EpIds",
                              callId.c_str());
                    current = next;
                    continue;
                }
                SIP_TRACE(SIP_TRC_INFO,
                          "(%s) proxy is INACCESSIBLE, can be AUDITed, ALLOWs PROXY BYPASS, and end of looping.",
                          callId.c_str());
                // The only endpoint in the chain may be bypassed, so the destination can be
                // reached without any hop.
                if (i == 0)
                {
                    SIP_TRACE(SIP_TRC_INFO, "getRouteAndProxyData() returns TRUE with no route info");
                    return true;
                }
                break;
            }
            // Set although the walk fails, so that sipSetupProxyRoutingData4GW can tell in its
            // trace that a proxy was tried.
            if (proxyAndVia)
                proxy = true;
            SIP_TRACE(SIP_TRC_ERROR, "getRouteAndProxyData returns FALSE: epId %d is marked INACCESSIBLE, sipRouteProxy is %d",
                      static_cast<int>(current), proxy ? 1 : 0);
            return false;
        }
        SIP_TRACE(SIP_TRC_INFO, "(%s) Association is with a gateway or dummy endpoint (epId=%d)", callId.c_str(),
                  static_cast<int>(current));
        // The end of the chain without a hop here. At the start this means direct routing; later
        // on, the hops collected so far are used.
        if (next == 0)
        {
            if (i == 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "getRouteAndProxyData() returns TRUE with no route info");
                return true;
            }
            break;
        }
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Endpoint is not a proxy, and is not last in the chain. NOT adding its contact to the route set.",
                  callId.c_str());
        current = next;
    }
    // Nothing was read when the endpoints walked were non-proxies or bypassed proxies and the loop
    // then ended by its bound, by an id of 0 or by a break.
    if (!read || count == 0)
        return false;
    fillFromContact(route, contacts[0]);
    route.epId = hop.m_epId;
    route.attr = static_cast<int>(hop.m_attributes);
    route.attr3 = static_cast<int>(hop.m_attributes3);
    // Copies the full size of the destination field, so m_publicNumber must be at least as large
    // as registeredAoR.
    std::memcpy(route.registeredAoR, hop.m_publicNumber, sizeof(route.registeredAoR));
    route.proxyBypassTimer = hop.m_proxyBypassTimer;
    SIP_TRACE(SIP_TRC_INFO,
              "getRouteAndProxyData() returns TRUE with: host=%s, port=%d, epId=%d, attr=%d, attr3=%d, "
              "server2server=%d, proxyBypassTimer=%d, contactAttr=%d",
              route.host.c_str(), route.port, route.epId, route.attr, route.attr3, route.connHdl.m_server2server ? 1 : 0,
              route.proxyBypassTimer, static_cast<int>(route.contactAttr));
    return true;
}

// Looks up one endpoint without following its association and without testing its proxy or
// inaccessible bits. Both lookups come before the first write, so route is unchanged on failure.
// route.epId is not set; the association is returned in assocEpId for a caller that wants to go
// on.
bool getProxyInfo(unsigned epId, sipRouteInfo& route)
{
    XLA::EndpointData ep;
    if (getEPdataEPID(static_cast<int>(epId), ep) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Proxy EpId %d is not present in the XLA database", static_cast<int>(epId));
        return false;
    }
    cSipContact contacts[SIP_MAX_ROUTING_CONTACTS];
    int count = 0;
    if (sipGetRoutingInformationFromXla(static_cast<int>(epId), contacts, count) != 0 || count == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to obtain contact data from sipGetRoutingInformationFromXla");
        return false;
    }
    route.proxyBypassTimer = 0;
    route.attr = static_cast<int>(ep.m_attributes);
    route.attr2 = static_cast<int>(ep.m_attributes2);
    route.attr3 = static_cast<int>(ep.m_attributes3);
    route.assocEpId = ep.m_associatedEpId;
    fillFromContact(route, contacts[0]);
    return true;
}

// Three outcomes: true means send through the proxy described by route; false with routingAllowed
// true means go direct; false with routingAllowed false means the destination must not be
// contacted. route is written only in the first case, because the walk fills a local copy.
bool routeThruProxy(cSipContactList* contact, bool keepAuditData, sipRouteInfo& route, bool& proxy, bool callTraced,
                    int traceId, std::list<std::string>& routes, bool& routingAllowed, cSipProxyData** proxyData)
{
    const uint32_t id = static_cast<uint32_t>(traceId);
    proxy = false;
    routingAllowed = true;
    if (contact == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, callTraced, id, "routeThruProxy - Missing parameter");
        routingAllowed = false;
        return false;
    }
    const cSipContact& c = contact->m_contact;
    if (c.m_assocEpId == 0)
    {
        // No proxy in front of the contact: it is reached directly.
        SIP_CALL_TRACE(SIP_TRC_DETAIL, callTraced, id, "Exiting routeThruProxy %d", 0);
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, callTraced, id, "routeThruProxy - AssocEpId %d present", c.m_assocEpId);
    bool result = false;
    sipRouteInfo walk;
    walk.connHdl.m_connId = c.m_connId;
    walk.connHdl.m_connPath = c.m_connPath;
    walk.connHdl.m_server2server = c.m_server2server;
    // With includeFirst false, an associated endpoint that is not a proxy is passed over instead
    // of becoming a hop.
    routingAllowed = getRouteAndProxyData(static_cast<unsigned>(c.m_assocEpId), walk, proxy, routes, false);
    if (routingAllowed && proxy)
    {
        route.epId = walk.epId;
        route.host = walk.host;
        route.connHdl = walk.connHdl;
        route.port = walk.port;
        route.attr = walk.attr;
        route.attr3 = walk.attr3;
        route.transportType = xlaTransport2ttudTransport(walk.contactAttr);
        route.proxyBypassTimer = walk.proxyBypassTimer;
        route.routeEpIds = walk.routeEpIds;
        route.contactAttr = walk.contactAttr;
        SIP_CALL_TRACE(SIP_TRC_INFO, callTraced, id,
                       "routeThruProxy - proxy Host %s, proxy Port %d, proxy TransportType %d, server2server %d, "
                       "proxyBypassTimer=%d",
                       route.host.c_str(), route.port, route.transportType, route.connHdl.m_server2server ? 1 : 0,
                       route.proxyBypassTimer);
        // A TLS proxy connection that is not server to server is only logged; the proxy route is
        // still returned.
        if (route.transportType == WIB_TT_TLS && !route.connHdl.m_server2server)
            logInvalidTlsConnection(c.m_assocEpId, route.host.c_str(), route.port);
        result = true;
    }
    else if (routingAllowed)
    {
        // The walk may have collected hops although the request goes direct, for instance from a
        // proxy without ROUTE_VIA_PROXY. They are dropped so that no Route header is built from
        // them.
        routes.clear();
        // The hop found but not routed through is handed out for auditing. *proxyData is written
        // only here, so the caller must set it to null first, and it then owns the object and must
        // delete it.
        if (proxyData != nullptr && keepAuditData && !walk.host.empty())
        {
            auto* audit = new cSipProxyData;
            audit->m_host = walk.host;
            audit->m_port = walk.port;
            audit->m_transportType = xlaTransport2ttudTransport(walk.contactAttr);
            audit->m_connHdl = walk.connHdl;
            audit->m_server2server = walk.connHdl.m_server2server;
            audit->m_epId = walk.epId;
            audit->m_contactAttr = walk.contactAttr;
            audit->m_doNotAudit = (static_cast<uint32_t>(walk.attr3) & XLA_EPATTR3_DO_NOT_AUDIT_ENDPOINT) != 0;
            *proxyData = audit;
            SIP_CALL_TRACE(SIP_TRC_INFO, callTraced, id, "routeThruProxy -  Set Audit data %s, epId %d",
                           audit->m_host.c_str(), audit->m_epId);
        }
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, callTraced, id, "Exiting routeThruProxy %d", result ? 1 : 0);
    return result;
}

// Returns true when the call must fail and false when it may go on, either directly or through a
// proxy; m_routeViaProxy in uriData is set in the proxy case.
bool sipSetupProxyRoutingData4GW(XLA::XlaEpInfoReplyMsg& gateway, sTempUriData* uriData)
{
    if (!centralSbcOn())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "FRN3711 functionality is OFF");
        return false;
    }
    if (uriData == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Bad input");
        return true;
    }
    // An inaccessible gateway fails the call unless it is marked as not audited, the same test the
    // chain walk applies to hops.
    if ((gateway.m_attributes2 & ATTR2_INACCESSIBLE) != 0 &&
        (gateway.m_attributes3 & XLA_EPATTR3_DO_NOT_AUDIT_ENDPOINT) == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "GW is inaccessible");
        return true;
    }
    if ((gateway.m_attributes2 & ATTR2_ROUTE_VIA_PROXY) == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "ROUTE_VIA_PROXY is off. route directly.");
        return false;
    }
    XLA::XlaContactListReqMsg req;
    std::strncpy(req.m_requester, REQUESTER, sizeof(req.m_requester) - 1);
    req.m_epId = gateway.m_epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    // xlaGetContactList reports success as 1, unlike the lookups above, which report it as 0.
    if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND || reply.m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Contact list exists for EP");
        return true;
    }
    // Only the first contact's association is used. It is copied out now because the reply is the
    // thread's shared buffer, which the chain walk in routeThruProxy uses again.
    const int32_t assocEpId = reply.m_contacts[0].m_associatedEpId;
    SIP_TRACE(SIP_TRC_DETAIL, "AssocEpId retrieved from contact is %d", assocEpId);
    if (assocEpId == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "There is no associated proxy defined for this GW. Route directly.");
        return false;
    }
    cSipContactList contact;
    contact.m_contact.m_assocEpId = assocEpId;
    contact.m_contact.m_connId = uriData->m_connHdl.m_connId;
    contact.m_contact.m_connPath = uriData->m_connHdl.m_connPath;
    contact.m_contact.m_server2server = uriData->m_connHdl.m_server2server;
    sipRouteInfo route;
    bool proxy = false;
    bool routingAllowed = true;
    cSipProxyData* audit = nullptr;
    const bool viaProxy =
        routeThruProxy(&contact, true, route, proxy, false, 0, uriData->m_routes, routingAllowed, &audit);
    // Audit data is not used for a gateway, but ownership came with the pointer. It is null when
    // nothing was handed out, and deleting null does nothing.
    delete audit;
    if (viaProxy)
    {
        // Keeps the gateway's own address, transport and connection handle as the end target. This
        // has to happen before the assignments below replace those fields of uriData with the
        // proxy's.
        auto target = std::make_unique<cSipProxyData>();
        if (uriData->savedContactCount() > 0)
        {
            const sTempUriData::sSavedContact first = uriData->savedContact(0);
            target->m_host = first.m_host;
            target->m_port = first.m_port;
        }
        target->m_transportType = uriData->m_transportType;
        target->m_connHdl = uriData->m_connHdl;
        target->m_isEndTarget = true;
        target->m_epId = gateway.m_epId;
        target->m_routeEpIds = route.routeEpIds;
        target->m_proxyBypassTimer = route.proxyBypassTimer;
        target->m_noProxyBypass = routeForbidsProxyBypass(route);
        SIP_TRACE(SIP_TRC_INFO, "Saved end-target reroute data: host=%s, port=%d, tType=%d, connHdl=0x%x-%d-%d, epId=%d",
                  target->m_host.c_str(), target->m_port, target->m_transportType,
                  static_cast<unsigned>(target->m_connHdl.m_connId), target->m_connHdl.m_connPath,
                  target->m_connHdl.m_server2server ? 1 : 0, target->m_epId);
        uriData->m_proxyRoute = std::move(target);
        uriData->m_targetHost = route.host;
        uriData->m_transportType = xlaTransport2ttudTransport(route.contactAttr);
        uriData->m_connHdl = route.connHdl;
        // A proxy without a port gets the default one for its transport. The lookup reads
        // m_transportType, so that field must already hold the proxy's value.
        uriData->m_targetPort =
            route.port != 0 ? route.port
                            : protocolDefaultPortInt(static_cast<transportType_t>(uriData->m_transportType),
                                                     route.connHdl.m_server2server, XLA::CONTACT_ADDR_IPV4);
        uriData->m_routeViaProxy = true;
        uriData->m_proxyAttr3 = route.attr3;
        uriData->m_proxyEpId = route.epId;
        uriData->m_proxyContactAttr = route.contactAttr;
        return false;
    }
    // proxy can be true here only if the walk failed, since a successful walk with proxy set has
    // returned above.
    if (proxy)
        SIP_TRACE(SIP_TRC_INFO,
                  "Tried routing through proxy, but some of the EPs in the chain were inaccessible (at least one was "
                  "accessible).");
    else
        SIP_TRACE(SIP_TRC_INFO, "Tried routing through proxy, but no accessible EP was found in the association chain.");
    if (routingAllowed)
    {
        SIP_TRACE(SIP_TRC_INFO, "No route through a proxy was found, but routing directly to endpoint (proxy bypass) "
                                "is allowed. Route directly.");
        return false;
    }
    SIP_TRACE(SIP_TRC_ERROR, "No route through a proxy was found, and routing directly to endpoint (proxy bypass) is "
                             "NOT allowed. Failing call.");
    return true;
}

// Returns 1 when nothing was attempted: the feature is off and not forced, or there is no message.
// Returns 0 otherwise, including for an empty list and for one above MAX_ROUTE_HEADERS, which is
// left out whole, not cut: 14 entries are added, 15 add none.
int sipAddLooseRoute2ClientSideRequest(cSipMsg* msg, const std::list<std::string>& routes, bool force)
{
    if (!centralSbcOn() && !force)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "FRN3711 functionality is OFF");
        return 1;
    }
    if (msg == nullptr)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "Number of Route headers added = %d.", static_cast<int>(routes.size()));
    if (routes.size() <= MAX_ROUTE_HEADERS)
        for (auto it = routes.rbegin(); it != routes.rend(); ++it)
            msg->addHeader("Route", ("<" + *it + ";lr>").c_str());
    return 0;
}

// Finds the connection handle of the registered contact that matches host and port. Returns 0 with
// the first usable match; returns 1 with connHdl untouched when there is none. host, port and epId
// are only read.
int sipGetConnHdlFromXla(std::string& host, uint16_t& port, int& epId, cConnHdl& connHdl)
{
    XLA::XlaContactListReqMsg req;
    std::strncpy(req.m_requester, REQUESTER, sizeof(req.m_requester) - 1);
    req.m_epId = epId;
    // Its own buffer: the chain walks below use the thread's one.
    auto buffer = std::make_unique<XLA::XlaContactListReplyMsg>();
    XLA::XlaContactListReplyMsg& reply = *buffer;
    if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND || reply.m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No contact found for epId[%d] host[%s] port[%d]", epId, host.c_str(), port);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "contacts found for epId[%d] numContacts[%d]", epId, reply.m_numContacts);
    for (int i = 0; i < reply.m_numContacts; ++i)
    {
        const XLA::XlaContact& c = reply.m_contacts[i];
        // The contact host must be the given host, or the given host with a port.
        if (!sipHostPrefixMatches(host.c_str(), c.m_host))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "contacts host[%s] hostLen[%d] doesn't match", c.m_host,
                      static_cast<int>(std::strlen(c.m_host)));
            continue;
        }
        // Compared as stored, with no default port filled in: a contact saved with port 0 does not
        // match a dialog port of 5060.
        if (c.m_port != port)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "contact port[%d]  doesn't match with dialog port[%d]. host[%s]", c.m_port, port,
                      host.c_str());
            continue;
        }
        // A contact without an association is reached over its own connection. Only id and path
        // are copied, so m_server2server keeps the caller's value.
        if (c.m_associatedEpId == 0)
        {
            connHdl.m_connId = c.m_connId;
            connHdl.m_connPath = c.m_connPath;
        }
        else
        {
            sipRouteInfo route;
            bool proxy = false;
            std::list<std::string> routes;
            // Behind a proxy the connection in use is that of the last hop, so the walk supplies
            // the whole handle. If the walk fails or finds no proxy route, the next contact is
            // tried. route is created anew for each contact, so no hop ids carry over.
            if (!getRouteAndProxyData(static_cast<unsigned>(c.m_associatedEpId), route, proxy, routes, false) || !proxy)
                continue;
            connHdl = route.connHdl;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "connHdl from XLA for host[%s] port[%d] is connHdl_id[%d] connHdl_path[%d]",
                  host.c_str(), port, connHdl.m_connId, connHdl.m_connPath);
        return 0;
    }
    return 1;
}
