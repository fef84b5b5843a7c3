// Contact-me requests of the SOAP server: NOTIFYs to the subscriber's
// chosen phones and the one-code answer.
#include "sipSoapUaApp.h"

#include "headerFields.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipContactList.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipLinkedList.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUri.h"
#include "XlaContactList.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <strings.h>

namespace
{
constexpr const char* kSoapSrc = "sipSoapUaApp";
// The request layout as processVYTMessage reads it: a 4-byte request type, the DN in bytes 4 to
// 19, the MAC in bytes 20 to 32 and the XML text from byte 33 to the end. The widths add up to
// kSoapXmlAt (4 + 16 + 13 = 33), so changing one of them moves what follows, including the literal
// offsets 4 and 20 used there.
constexpr int kSoapDnSize = 16;
constexpr int kSoapMacSize = 13;
constexpr int kSoapXmlAt = 33;

// Takes one text field out of the raw message. The text ends at its first NUL, at the field width
// or at the end of the message, whichever comes first: with length 25, at 20 and width 13, room is
// 5 and at most five characters are read. A null p is accepted as long as length is not above at,
// which the caller ensures by passing length 0.
std::string soapField(const unsigned char* p, int32_t length, int at, int width)
{
    if (length <= at)
        return {};
    const int room = std::min(width, length - at);
    const auto* text = reinterpret_cast<const char*>(p + at);
    return std::string(text, strnlen(text, static_cast<std::size_t>(room)));
}

void soapFreeList(cLinkedList<cSipContactList>& list)
{
    // removeFront unlinks the entry before it is deleted, so the walk does not read a freed node.
    while (cSipContactList* e = list.removeFront())
        delete e;
}
} // namespace

cSipSoapUaApp::cSipSoapUaApp()
{
    m_stateTime = g_sip_time;
}

cSipSoapUaApp::~cSipSoapUaApp()
{
    // processNotify sets m_pendingTx and removeChild clears it. A transaction still recorded here
    // may outlive this object, so its parent link is cleared to keep it from reporting to a
    // destroyed handler.
    if (m_pendingTx != nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Should never hit this code for reliable transportType");
        m_pendingTx->m_parent.Set(static_cast<cSipEventHandler*>(nullptr));
        m_pendingTx = nullptr;
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "Reliable transportType");
}

// Answers one contact-me request. Each path past the type check ends in a single
// SRS_SOAP_CONTACTME_RESP, whose code is also kept in m_lastResult; the return value is 0 either
// way and tells the caller nothing. A null message or one of another type is ignored without an
// answer.
int cSipSoapUaApp::processVYTMessage(const VytComMsg_t* msg, const char* replyAlias)
{
    if (msg == nullptr || static_cast<uint32_t>(msg->type) != SRS_SOAP_CONTACTME_REQ)
        return 0;
    const auto* p = static_cast<const unsigned char*>(msg->data);
    // A null data pointer or a length of zero or less becomes length 0. The fields then read as
    // empty and the request ends as a bad DN.
    const int32_t length = p != nullptr && msg->length > 0 ? msg->length : 0;
    int32_t requestType = 0;
    // Copied rather than cast, because the payload need not be aligned for an int32_t. A message
    // shorter than 4 bytes leaves type 0, but its DN is empty too, so no NOTIFY goes out.
    if (length >= 4)
        std::memcpy(&requestType, p, 4);
    const std::string dn = soapField(p, length, 4, kSoapDnSize);
    const std::string mac = soapField(p, length, 20, kSoapMacSize);
    const std::string xml = length > kSoapXmlAt ? soapField(p, length, kSoapXmlAt, length - kSoapXmlAt) : "";
    SIP_TRACE(SIP_TRC_INFO,
              "VYT message: SRS_SOAP_CONTACTME_REQ: requestType[%d], subsDn[%s], MAC_addr[%s], XML_len[%d]", requestType, dn.c_str(), mac.c_str(), static_cast<int>(xml.size()));
    // These flags form a ladder: each is set only once the ones before it hold, and the first one
    // missing picks the answer code further down.
    bool dnFound = false;
    bool contactFound = false;
    bool matching = false;
    bool supporting = false;
    bool registered = false;
    bool sent = false;
    if (dn.empty())
        SIP_TRACE(SIP_TRC_ERROR, "SRS_SOAP_CONTACTME_REQ bad DN");
    else
    {
        XLA::XlaEpInfoReplyMsg ep;
        if (getEpstateFromXLA(dn.c_str(), ep) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "SRS_SOAP_CONTACTME_REQ: DN not found");
        else
        {
            dnFound = true;
            const bool primeOnly = (ep.m_attributes & SOAP_EP_PRIME_LINE_ONLY) != 0;
            cLinkedList<cSipContactList> list("soapContacts");
            if (getLineContactList(dn.c_str(), &list, nullptr) != 0)
                SIP_TRACE(SIP_TRC_ERROR, "SRS_SOAP_CONTACTME_REQ: DN is not registered");
            else
            {
                // The walk ends at a null link or after count entries, whichever comes first, so
                // it does not depend on the last link being null.
                const int count = list.count();
                SIP_TRACE(SIP_TRC_INFO, "%d:Contacts are valid.", count);
                contactFound = count > 0;
                // A type other than 1 takes the uc name here, yet a type other than 0 and 1 fails
                // the support test below for each contact, so no NOTIFY is sent for it.
                const char* package = requestType == 1 ? "dls-contact-me" : "uc-contact-me";
                int visited = 0;
                for (cSipContactList* e = list.front(); e != nullptr && visited < count; e = e->m_next, ++visited)
                {
                    // Without a MAC each contact of the DN matches; with one, the comparison
                    // ignores case.
                    if (!mac.empty() && strncasecmp(e->m_macAddress, mac.c_str(), kSoapMacSize) != 0)
                        continue;
                    matching = true;
                    const uint32_t attrs = e->m_contact.m_contactAttr;
                    const bool supports = (requestType == 0 && (attrs & SOAP_CONTACT_UC_CONTACT_ME) != 0) ||
                                          (requestType == 1 && (attrs & SOAP_CONTACT_DLS_CONTACT_ME) != 0);
                    if (!supports)
                        continue;
                    supporting = true;
                    if ((attrs & SOAP_CONTACT_REGISTERED) == 0)
                        continue;
                    registered = true;
                    // The prime-line restriction applies to a request for the whole DN. A phone
                    // named by its MAC is notified even when this line is not its prime line.
                    if (mac.empty() && primeOnly && !e->m_prime)
                        continue;
                    buildAndSendNotify(dn.c_str(), dn.c_str(), dn.c_str(), e, package, xml.c_str());
                    sent = true;
                    // A MAC names one phone, so the first qualifying contact ends the walk.
                    // Without a MAC the walk goes on and notifies each contact that qualifies.
                    if (!mac.empty())
                        break;
                }
            }
            // Stands outside the branch so that the entries are also freed when the look-up failed
            // after adding some.
            soapFreeList(list);
        }
    }
    SIP_TRACE(SIP_TRC_INFO,
              "SRS_SOAP_CONTACTME_REQ:\natLeastSubIsFound[%d]\natLeastOneContactIsFound[%d]\n"
              "atLeastOneMatchingIID[%d]\natLeastOneMatchingIIDSupportingDev[%d]\n"
              "atLeastOneMatchingIIDSupportingDevRegistered[%d]\natLeastOneMsgIsSendt[%d]", dnFound, contactFound, matching, supporting, registered, sent);
    // The tests run in the order of the ladder, so the earliest failure is reported. With a MAC
    // that fits no contact, both matching and supporting are false and the answer is the MAC code,
    // not the support code. The last branch needs a registered contact and no NOTIFY, which
    // happens only for a request without MAC on a prime-only endpoint whose registered, supporting
    // contacts are not prime.
    int32_t result = SOAP_CONTACTME_SENT;
    if (sent)
        result = SOAP_CONTACTME_SENT;
    else if (!dnFound)
        result = SOAP_CONTACTME_BAD_DN;
    else if (!contactFound)
        result = SOAP_CONTACTME_NOT_REGISTERED;
    else if (!mac.empty() && !matching)
        result = SOAP_CONTACTME_NO_MAC_MATCH;
    else if (!supporting)
        result = SOAP_CONTACTME_NOT_SUPPORTED;
    else if (!registered)
        result = SOAP_CONTACTME_NOT_REGISTERED;
    else
        result = SOAP_CONTACTME_NOT_PRIME;
    m_lastResult = result;
    // The answer carries a pointer to the local result, 4 bytes long, so it must be sent before
    // this method returns.
    VytComMsg_t answer{static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), VYT_COM_MSG_VERSION, 4, &result};
    const char* to = replyAlias != nullptr && replyAlias[0] != '\0' ? replyAlias : SIP_SOAP_DEFAULT_ALIAS;
    if (VytComSendMessage(to, &answer, 2) != VytSuccess)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sending SRS_SOAP_CONTACTME_RESP errorNo=%d", ___VytErrno);
    return 0;
}

// Builds one NOTIFY outside any dialog and passes it to a new client transaction. The order
// matters: the transaction comes first because its branch goes into the request, then the route,
// because host, transport and connection feed the URIs and headers, and the event last, once the
// body is complete. Null arguments are refused with a trace; empty strings are let through.
void cSipSoapUaApp::buildAndSendNotify(const char* dn, const char* callingDn, const char* calledDn,
                                       cSipContactList* contact, const char* eventPkg, const char* xmlBody)
{
    if (contact == nullptr || dn == nullptr || callingDn == nullptr || calledDn == nullptr || eventPkg == nullptr ||
        xmlBody == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Bad pointer: pContact[%p] dn[%p] calling_dn[%p] called_dn[%p] eventPkg[%p] XMLbody[%p]", static_cast<void*>(contact), static_cast<const void*>(dn),
                  static_cast<const void*>(callingDn), static_cast<const void*>(calledDn),
                  static_cast<const void*>(eventPkg), static_cast<const void*>(xmlBody));
        return;
    }
    char callId[129] = {};
    getNewCallId(callId, sizeof callId);
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId, nullptr, "NOTIFY", getSipGroupId());
    // The transaction is obtained before the message is allocated, so giving up here leaves
    // nothing to free.
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  NOTIFY not sent.");
        return;
    }
    // A reference into the caller's list entry, so the list has to stay alive for the whole call;
    // processVYTMessage frees it after its loop.
    const cSipContact& c = contact->m_contact;
    sipRouteInfo route;
    // The route starts as the contact's own address. routeThruProxy may put a proxy in its place,
    // so the code below takes the next hop from route and the final destination from c.
    route.host = c.m_host;
    route.port = static_cast<uint16_t>(c.m_port);
    route.transportType = xlaTransport2ttudTransport(c.m_contactAttr);
    route.connHdl.m_connId = c.m_connId;
    route.connHdl.m_connPath = c.m_connPath > 3 ? 0 : c.m_connPath;
    route.connHdl.m_server2server = c.m_server2server;
    SIP_TRACE(SIP_TRC_INFO, "buildAndSendNotify calling getContactFromList User %s Host %s Port %d", dn, route.host.c_str(), route.port);
    std::list<std::string> routes;
    bool proxy = false;
    bool allowed = true;
    if (routeThruProxy(contact, false, route, proxy, false, 0, routes, allowed, nullptr))
        SIP_TRACE(SIP_TRC_INFO, "buildAndSendNotify using proxy subscriber - host %s port %d", route.host.c_str(), route.port);
    // If the routing step leaves transport type 3, the transport is derived from the contact's
    // attributes again.
    if (route.transportType == 3)
        route.transportType = xlaTransport2ttudTransport(c.m_contactAttr);

    auto* msg = new cSipMsg();
    msg->m_host = route.host;
    msg->m_port = route.port;
    msg->m_transportType = route.transportType;
    msg->m_connHdl = route.connHdl;
    // NOTIFY is not an INVITE, so it runs on the non-INVITE client transaction.
    tx->m_txType = SIP_TX_NONINV_CLIENT;
    tx->m_connHdl = route.connHdl;
    tx->m_transportType = route.transportType;
    tx->m_extraReport = sipGetVipStatusFromXla(dn);
    tx->setRemoteTarget(false, calledDn, c.m_host, 0);

    // Address types: the contact's from its attributes; the IP versions of
    // the contact and of the next hop, which an appliance's Via follows.
    const XLA::ContactAddrType addrType = XLA::XlaContact::getContactAddrType(c.m_contactAttr);
    msg->m_xlaAddrType = addrType;
    // The two versions can differ when a proxy is in between, since one is taken from the
    // contact's host and the other from the next hop. A result that is neither IPv4 nor IPv6
    // leaves the message's field as it was.
    const XLA::ContactAddrType contactIpVer = getIPversion4Tamrel(c.m_host, addrType);
    const XLA::ContactAddrType hopIpVer = getIPversion4Tamrel(route.host, addrType);
    const auto isIpVersion = [](XLA::ContactAddrType t) {
        return t == XLA::CONTACT_ADDR_IPV4 || t == XLA::CONTACT_ADDR_IPV6;
    };
    if (isIpVersion(contactIpVer))
        msg->m_contactAddrTypeIPver = contactIpVer;
    if (isIpVersion(hopIpVer))
        msg->m_viaAddrTypeIPver = hopIpVer;
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "[%s_%d] setHostAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d]. A correct IP version is "
                  "needed for FRN9647.",
                  kSoapSrc, __LINE__, static_cast<int>(hopIpVer), msg->m_viaAddrTypeIPver);
    if (sipCmnControl.getAsSipAppliance())
        SIP_TRACE(SIP_TRC_INFO, "[%s_%d] FRN9647: Setting VIA addr type from [%d] to [%d]", kSoapSrc, __LINE__,
                  static_cast<int>(addrType), msg->m_viaAddrTypeIPver);
    // Port 0 means none was given: port 5061 yields ":5061", port 0 yields nothing, and the
    // receiver then applies the default port.
    const std::string portPart = c.m_port != 0 ? ":" + std::to_string(c.m_port) : "";
    // Without a URI of its own the contact is addressed as the DN at its
    // host and port, naming a connection-oriented transport.
    const char* transportParam = route.transportType == WIB_TT_TLS   ? ";transport=tls"
                                 : route.transportType == WIB_TT_TCP ? ";transport=tcp"
                                                                     : "";
    const std::string target = c.m_contactUri[0] != '\0'
                                   ? std::string(c.m_contactUri)
                                   : "sip:" + std::string(dn) + "@" + sipUriHost(c.m_host) + portPart + transportParam;
    // The To names the called DN at the contact with a plain sip URI, over
    // TLS too: the transport alone makes no sips URI (RFC 5630).
    const std::string to = "sip:" + std::string(calledDn) + "@" + sipUriHost(c.m_host) + portPart;
    // The From names the calling DN in this node's own Via domain for the
    // contact's interface.
    const std::string from =
        "sip:" + std::string(callingDn) + "@" + sipUriHost(localViaDomain(route.connHdl.m_server2server, addrType));
    // The Contact names this node for the calling DN, on the destination's
    // connection and transport.
    std::string ownUri;
    sipBuildLocalTargetUri(ownUri, false, callingDn[0] != '\0' ? callingDn : nullptr, route.connHdl,
                           msg->contactAddrType(), static_cast<transportType_t>(route.transportType));
    const std::string contactHdr = "<" + ownUri + ">";
    // A fresh tag for the From header. No remote tag is set below, because the phone has not
    // answered yet and there is no dialog.
    std::string tag;
    getNewTag(tag);
    cSipMsgDialogData dd;
    // Several of these assignments pass c_str() pointers, so the strings behind them are named
    // locals that outlive the build call; a temporary would leave a dangling pointer.
    dd.transportType = msg->m_transportType;
    dd.connHdl = msg->m_connHdl;
    dd.callId = callId;
    dd.localTag = tag.c_str();
    dd.localUri = from.c_str();
    dd.localContact = contactHdr.c_str();
    dd.remoteUri = to.c_str();
    dd.remoteTarget = target.c_str();
    msg->buildRequestMandatoryPart(&dd, "NOTIFY", tx->m_branch, 1, sRSeq{}, 0, nullptr, false);
    msg->sipAddMaxForward(70);
    // A route of two or more proxies goes in loose Route headers, outermost
    // proxy first, where central-SBC routing is configured.
    if (routes.size() >= 2)
        sipAddLooseRoute2ClientSideRequest(msg, routes, false);
    msg->addHeader("Event", eventPkg);
    msg->sipAddContentType((std::string("application/") + eventPkg).c_str());
    // The length is taken from the same text that addBody receives, so the two must be changed
    // together. An empty XML text gives length 0.
    msg->sipAddContentLength(static_cast<int>(std::strlen(xmlBody)), true);
    msg->addBody(xmlBody);
    msg->m_msgId = SIP_MSG_TYPE_NOTIFY;
    msg->setDetailsForStatistics(cSipEvent::eSendRequest, "NOTIFY", 0, "");
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg, nullptr);
}

// Handles requests from the network and answers NOTIFY alone; other requests in the range are
// dropped silently, and other events are traced as errors. The result is 0 in each case.
int cSipSoapUaApp::process_event(cSipEvent& event)
{
    m_stateTime = g_sip_time;
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    unsigned stat = 0;
    if (rec != nullptr && (rec->epType == 3 || rec->epType == 4))
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN 2192: sipStatistics:epType =%d , OMM needs to be pegged", rec->epType);
        stat = static_cast<unsigned>(rec->epId);
    }
    const int32_t id = event.m_eventId;
    // The range test relies on the order of the event enumeration from eUpdateReceived to
    // eByeReceived, so an event added between them is treated as a request too.
    if (id == cSipEvent::eRequest || (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
        if (sip != nullptr && sipGetMsgID(sip, false) == SIP_MSG_NOTIFY)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received NOTIFY request");
            if (processNotify(event, stat) != 0)
                SIP_TRACE(SIP_TRC_ERROR, "ERROR: Processing NOTYFY message");
        }
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "cSipSoapUaApp::process_event- unexpected network msg.");
    return 0;
}

// Answers a received NOTIFY and returns 0 for 200 or 1 for anything else. The record and its
// parsed message are used unchecked, so the caller must have found both, as process_event does.
int cSipSoapUaApp::processNotify(cSipEvent& event, unsigned statValue)
{
    auto* tx = dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler);
    // Without a transaction there is nothing to send an answer through.
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NOTIFY event received without TX");
        return 1;
    }
    m_pendingTx = tx;
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec->pSipObject;
    char peer[51] = {};
    rec->m_remoteAddr.m_addr.getIPAddressText(peer, sizeof peer);
    std::string package;
    // The package stays empty when the parser data is absent, the Event header does not parse or
    // it is not present; 489 is then the answer, as it is for any other package name.
    if (sip->getParserInfo() != nullptr && sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
        package = sip->getParserInfo()->event.package;
    if (!package.empty() && strcasecmp(package.c_str(), "dls-contact-me-TBD") == 0)
    {
        sendNXX(cSipEvent::eSend2XX, 200, sip, tx, statValue, peer);
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: SipSoapUaApp is not expected to receive any NOTIFY msg.");
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "Missing event header - respond with 489 - Bad Event\n");
    sendNXX(cSipEvent::eSend4XX, 489, sip, tx, statValue, peer);
    return 1;
}

int cSipSoapUaApp::sendNXX(int32_t sendEvent, uint16_t status, cSip* request, cSipTransactionBase* tx,
                           unsigned statValue, const char* peer)
{
    auto* msg = new cSipMsg();
    const std::string headers =
        "Call-ID: " + (request != nullptr ? request->getCallId() : std::string()) + "\r\nMax-Forwards: 70\r\n";
    // On failure the message was not handed on, so it is deleted here and no event is raised. On
    // success it travels with the event and is not freed in this method.
    if (tx->sendResponse(status, msg, headers.c_str(), nullptr, 0) != 0)
    {
        delete msg;
        return 0;
    }
    msg->setDetailsForStatistics(static_cast<cSipEvent::eSipEvent>(sendEvent), std::to_string(status), statValue,
                                 tx->m_traceIdText);
    msg->m_statText2 = peer != nullptr ? peer : "";
    // Transport and connection come from the transaction, so the answer goes back the way the
    // request came in.
    msg->m_transportType = tx->m_transportType;
    msg->m_connHdl = tx->m_connHdl;
    generateAndProcessEvent(tx, sendEvent, msg, nullptr);
    return 0;
}

void cSipSoapUaApp::removeChild(cSipEventHandler* child)
{
    // Handler type 0 is a transaction. Forgetting it here keeps the destructor from writing to a
    // transaction that is no longer a child.
    if (child != nullptr && child->handlerType() == 0)
        m_pendingTx = nullptr;
    else
        // The handler is named by the low 32 bits of its address.
        SIP_TRACE(SIP_TRC_ERROR, "FSN:Child Ptr %x not Tx ptr",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(child)));
}
