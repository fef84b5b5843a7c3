// Endpoint and route look-ups in the translation data: endpoint data by id,
// by SIP URL or by user and host, the contacts of an endpoint as contact
// records, and the location domain and provisioning state of a domain. Every
// function runs on the calling thread. An endpoint request (by id, aliases,
// URLs or user at host) made again by the thread's tasks (one message
// handled each, DalChangeWatch.h) gets the first answer while the library's
// stamp (sXlaEpInfoStamp, taken once a task) stays: a change of either file
// or a file set anew is seen by the next task (a file set anew within a task
// at once); inside a provisioning command an answer holds for its task
// alone; a thread in no task takes the stamp at every ask (it sees every
// change at once).
#pragma once

#include "UceAddress.h"
#include "XlaEpInfo.h"
#include "XlaTranslator.h"

#include "sipConnHdl.h"
#include "sipLinkedList.h"

#include <list>
#include <string>
#include <vector>

class cMsgIPAddress;
class cSip;
class cSipMsg;
class cSipContact;
class cSipContext;
class cSipContactList;
class cSipProxyData;
struct aliasList;
struct cUceSetup;
struct sTempUriData;

enum eEndPointType : int32_t
{
    eSub = 1,       // a subscriber
    eEndPoint = 4,  // any other endpoint
};

namespace XLA
{
struct XlaContact;
}

// The endpoint's media attribute (third attribute word): the call engine
// may move the media of a call from the endpoint elsewhere by a 302 to it
// before the call is answered.
constexpr uint32_t SIP_EP_ATTR3_MEDIA_REDIRECT = 0x2;
// The endpoint overrides the bandwidth manager's codec restrictions (third
// attribute word).
constexpr uint32_t SIP_EP_ATTR3_OVERRIDE_CODEC_RESTRICTIONS = 0x8;
// A subscriber's P-Preferred-Identity is the public display of its calls
// (fourth attribute word).
constexpr uint32_t SIP_EP_ATTR4_PPI_PUBLIC_DISPLAY = 0x20;

// Contact records that a routing look-up fills at most.
constexpr int SIP_MAX_ROUTING_CONTACTS = 5;
// Contact records of the route data of an outgoing set-up.
constexpr int SIP_MAX_ROUTE_CONTACTS = 40;

// The contact list of an endpoint as the translation library answers it
// (no expired binding): the library's return code and the contacts, which
// stay good until the thread's next ask. The thread keeps the answers as it
// keeps its endpoint answers (the translation and registration files
// unchanged since, a task's own while their stamp is not valid), and while
// none of its bindings has expired since: a later ask is answered without
// the library.
struct sSipContactList
{
    int32_t m_returnCode = 0;
    int m_count = 0;
    const XLA::XlaContact* m_contacts = nullptr;
};
// True when the library's call worked (the list is then in list).
bool sipContactListOf(int32_t epId, sSipContactList& list);

// The contacts of an endpoint into contacts (room for 5): 0 success with
// count > 0, 1 failure (count 0).
int sipGetRoutingInformationFromXla(int epId, cSipContact* contacts, int& count);
// The data of a contact record after its host, port and URI: attributes,
// associated endpoint, further values, SRTP mode, a non-empty location
// domain, and its connection (a path above 3 becomes 0; without connection
// the default path unless source-IP switching is on); working flags reset.
void sipCopyXlaContactData(const XLA::XlaContact& in, cSipContact& out);
// Endpoint data by id: 0 found, 1 not found or negative id; data is reset first.
// withRegistered false: the registered state, registered address of record,
// serving node and time to live stay as reset (for a caller that reads none
// of them: the registration file is not read, nor the answer kept).
int getEPdataEPID(int epId, XLA::EndpointData& data, bool withRegistered = true);
// Either server-to-server attribute bit of the endpoint is set.
bool isServer2ServerEndpoint(const XLA::EndpointData& ep);
// Endpoint data of the first of urls (in order, null ones empty) that is
// known: 0 found, 1 not found; data is reset first.
int getEPdataSIPURL(const std::string* urls, int numUrls, XLA::EndpointData& data);
// Endpoint of user (and of user "@" host when host is not empty; user then
// holds that form): false found, true not found or failed.
bool sipGetEpInfo(std::string& user, std::string& host, XLA::XlaEpInfoReplyMsg& reply);
// Endpoint type of user at host: 0 found, 1 not found (type eEndPoint).
int sipGetEpType(std::string& user, std::string& host, eEndPointType& type, XLA::XlaEpInfoReplyMsg& reply);
// Endpoint of the aliases and endpoint id of list for a call: 0 found, 1 not
// found or failed. With a context, the session limits and the VIP state of
// the endpoint go into it; traces follow the call's own trace. flag is not
// used.
int getEpstateFromXLA(aliasList* list, XLA::XlaEpInfoReplyMsg& reply, cSipContext* ctx, bool flag);
// Application settings of a server-side call from the calling endpoint's
// data: true when the context is a client-side one, else false.
bool sipUpdateApplWithXlaData(cSipContext* ctx, cSip* msg);
// Whether a domain is provisioned (altName when not empty, else name): false
// provisioned, true not.
bool getDomainProvStatusFromXLA(const std::string& name, const std::string& altName);
// Location domain of the endpoint's first contact, or empty.
std::string getLocationDomainFromXla(unsigned epId);

// Route information of one request: the first hop that a walk of an
// endpoint's association chain gives.
struct sipRouteInfo
{
    std::string host;
    uint16_t port = 0;  // 0: not given
    int epId = 0;
    int assocEpId = 0;
    int attr = 0;
    int attr2 = 0;
    int attr3 = 0;
    cConnHdl connHdl;
    int transportType = 3;  // 0 UDP, 1 TCP, 2 TLS, 3 not yet set
    char registeredAoR[128] = {};
    int proxyBypassTimer = 0;
    std::vector<unsigned> routeEpIds;
    uint64_t contactAttr = 0;
};

// Route attribute bit 23: the route forbids bypassing its proxy.
constexpr uint32_t SIP_ROUTE_ATTR_NO_PROXY_BYPASS = 1u << 23;
inline bool routeForbidsProxyBypass(const sipRouteInfo& route)
{
    return (static_cast<uint32_t>(route.attr) & SIP_ROUTE_ATTR_NO_PROXY_BYPASS) != 0;
}

// Walks the association chain from epId: true when the request may be
// routed (route filled, or nothing filled: go directly), false when it must
// not. proxy tells whether the first endpoint goes through its proxy;
// routes gets one "sip:" entry per endpoint of the route set.
bool getRouteAndProxyData(unsigned epId, sipRouteInfo& route, bool& proxy, std::list<std::string>& routes,
                          bool includeFirst);
// Routes a request to contact through the proxy chain of its associated
// endpoint: true when it goes through the proxy now in route and routes.
// false otherwise; routingAllowed then tells whether the request may go
// directly. With keepAuditData and a place in proxyData, a walk that found
// a host but no proxy leaves a new record of it there (the caller's).
bool routeThruProxy(cSipContactList* contact, bool keepAuditData, sipRouteInfo& route, bool& proxy, bool callTraced,
                    int traceId, std::list<std::string>& routes, bool& routingAllowed, cSipProxyData** proxyData);
// Proxy routing of a call to a gateway: retargets the URI data to the
// gateway's proxy and saves the gateway as end target. true: the call must
// fail.
bool sipSetupProxyRoutingData4GW(XLA::XlaEpInfoReplyMsg& gateway, sTempUriData* uriData);
// First-hop data of a proxy endpoint: true when found with a contact.
bool getProxyInfo(unsigned epId, sipRouteInfo& route);
// Adds one loose-route Route header per entry, the last entry first: 0 done,
// 1 nothing done (central SBC support off and not forced, or no message).
int sipAddLooseRoute2ClientSideRequest(cSipMsg* msg, const std::list<std::string>& routes, bool force);
// Connection of the endpoint's contact at host and port: 0 found, 1 not.
int sipGetConnHdlFromXla(std::string& host, uint16_t& port, int& epId, cConnHdl& connHdl);

// Route data of an outgoing set-up into contacts (room for 40), every entry
// with a numeric address: the contacts saved in the call's URI data for a
// reroute SETUP, else the registered contacts of the SETUP's destination
// (or, without SETUP, of the call's one-number-service endpoint). 0
// success; 1 no URI data for a reroute or no endpoint; else the result of
// the address resolution. ctx must be given.
int sipExtractRouteData(cUceSetup* setup, cSipContact* contacts, int& count, bool& reroute, cSipContext* ctx,
                        int& epId);
// The same into a list of as many entries as there are contacts (the list
// emptied first).
int sipExtractRouteData(cUceSetup* setup, std::vector<cSipContact>& contacts, bool& reroute, cSipContext* ctx,
                        int& epId);
// Appends the input contacts to out (at most 40 entries in all; count is
// the number already there): numeric hosts as they are, host names once
// per resolved address. 0, or the failure code of the last resolution.
int sipResolveFQDN(const cSipContact* in, int numIn, const char* peerSrc, cSipContact* out, int& count);

// Nature of address and numbering plan of the call engine to the
// translation library's code (0 for anything it has no code for) and back.
void convertUceNoaToXlaNoa(eGenericPartyNOA noa, eNumberingPlan plan, XLA::E164NatureOfAddr& out);
void convertXlaNoaToUceNoa(XLA::E164NatureOfAddr in, eGenericPartyNOA& noa, eNumberingPlan& plan);
// The origin of a number translation for the calling subscriber of that
// index: the numbering plan, class of service and rate area of its service
// entry in the origin record and its calling location code beside it.
// false (traced) when the entry cannot be read.
bool sipE164TransOrigin(unsigned subscriberIndex, XLA::XlaE164TransReqMsg& request);
// Whether a called number is handled here: 0 a home DN, or an endpoint
// route that is not SIP-Q; 1 the request goes to the call engine (also an
// empty number, an unreadable calling subscriber, a failed translation, and
// with force unless a home DN).
int sipCheckHomeDnAndSIPQEndpoint(unsigned subscriberIndex, eGenericPartyNOA noa, eNumberingPlan plan,
                                  const char* calledNumber, bool force);
// ENUM translation of a number into an address and port (5060 when the URI
// names none): 0 success, 1 failure, 2 the number is unknown to ENUM.
// uriHost, when given, receives the host text of the URI the translation
// named (before any name resolution).
int getEnumFromXLA(cMsgIPAddress& address, const std::string& number, int& port, std::string* uriHost = nullptr);
// Address of a host name: false when set, true on failure.
bool getTransUriFromXLA(cMsgIPAddress& address, const std::string& uri, int port);

// Contact lists from the translation data: each contact record becomes a
// new entry (the list's owner frees them); a failed request leaves the list
// as it was. 0 success, 1 failure.
// The contacts registered from a device's host address (at most 128
// characters) and port, each with its address of record.
int getXLADeviceContactList(const char* hostAddress, unsigned short port, cLinkedList<cSipContactList>* list);
int getDeviceContactList(const char* hostAddress, unsigned short port, cLinkedList<cSipContactList>* list);
// The contacts of endpoint epId, or, when 0, of the first known of the
// aliases, each with the bandwidth check of the call (ctx) and the prime
// address of record of its device. The first contact whose prime address of
// record is the first alias (ignoring case) goes to the front, marked prime.
int getAliasXLAContactList(unsigned int epId, const std::string* aliases, int aliasCount,
                           cLinkedList<cSipContactList>* list, cSipContext* ctx);
// The contacts of a keyset line by its prime address of record.
int getLineContactList(const char* primeAoR, cLinkedList<cSipContactList>* list, cSipContext* ctx);
// Media-security capabilities of a registered contact (contact attribute
// bits 14, 16, 18 and 22).
struct sSDPTypeContactAttrSettings
{
    bool m_mikeySrtp = false;
    bool m_sdesSrtp = false;
    bool m_anat = false;
    bool m_ice = false;
};
class cSipDialogBase;
// The capabilities of the contact of endpoint epId that the dialog talks to
// (its remote target host, whole, and port; the port is left out while a
// connection of type 2 waits for the call's first network SDP). settings
// are cleared first and stay clear when no contact matches.
void sipGetContactSRTPStatusFromXla(cSipDialogBase* dialog, int& epId, sSDPTypeContactAttrSettings& settings);
// Reroute option of a refused bandwidth reservation (never 0, which marks a
// contact whose reservation is allowed): 2 for the response codes 5 to 7,
// 1 for every other code.
int getRmReRouteOption(int responseCode);
