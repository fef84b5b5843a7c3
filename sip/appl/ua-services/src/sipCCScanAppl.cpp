// The call-completion scan object: its key, the messages with the
// call-completion scan service, and its subscription in both roles.
#include "sipCCScanAppl.h"

#include "QuvVytCom.h"
#include "UceBaseMsg.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipWarningHeader.h"
#include "sipXlaInterface.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include <sys/time.h>

namespace
{
// The longest event text, in characters, that sendRequestToAcar hands to the service.
constexpr int kEventMax = 221;
// The longest reference text echoed to the service; the copy in sendInitRespToAcar adds one byte
// for the NUL.
constexpr int kReferenceMax = 61;

// The record of a message of the service (behind the 80-byte head).
sCCScanSipEtsiReqResp* ccsRecordOf(sip_msg_struct_t* rec)
{
    // The length has to cover the head and the whole record, so that callers can read every field
    // without another length check. The result points into the body of rec and is valid no longer
    // than that body.
    if (rec == nullptr || rec->pMsg == nullptr ||
        rec->m_msgLength < static_cast<int32_t>(offsetof(cUceInfoRequest, m_data) + sizeof(sCCScanSipEtsiReqResp)))
        return nullptr;
    return reinterpret_cast<sCCScanSipEtsiReqResp*>(rec->pMsg + offsetof(cUceInfoRequest, m_data));
}

// A text of a field of size bytes, read up to its NUL or the field's end.
std::string ccsText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Copies as much as fits and always ends the text with a NUL: a field of 4 bytes takes "12345" as
// "123". The size must be at least 1, since size - 1 would wrap around for 0.
void ccsCopy(char* to, std::size_t size, const std::string& text)
{
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// A user part that is a dialled number: hexadecimal digits and "#()*+-".
bool ccsIsNumber(const std::string& user)
{
    // An empty user passes, since no character fails the test, and so does a name made of
    // hexadecimal letters alone, such as "face".
    for (char c : user)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && std::strchr("#()*+-", c) == nullptr)
            return false;
    return true;
}

// An address element from a URI's user and host.
void ccsSetParty(sUceGenericAddressElement& e, const std::string& user, const std::string& host)
{
    e.init();
    if (ccsIsNumber(user))
    {
        e.setE164Address(user.substr(0, 31));
        return;
    }
    // The text is split at the last '@', so an '@' within the user stays in the user half. Each
    // half is cut to 63 characters.
    std::string uri = user;
    constructSipUri(uri, host, 0);
    const std::size_t at = uri.rfind('@');
    if (at == std::string::npos)
        e.setUri(uri.substr(0, 63), "");
    else
        e.setUri(uri.substr(0, at).substr(0, 63), uri.substr(at + 1).substr(0, 63));
}

// The element's number (kind 1) or user, host and port (kind 4).
struct sCcsParty
{
    // The address type of the element as received; with a value other than 1 or 4 the texts stay
    // empty and the port 0.
    int32_t kind = 0;
    std::string number;  // kind 1: the digits; kind 4: the user
    std::string host;
    int32_t port = 0;
};
// Copies the texts out of the element, so the result does not depend on the message buffer.
// Callers test for kind 4 and treat everything else as a number, which means that an element of an
// unknown kind goes on as an empty number.
sCcsParty ccsPartyOf(const sUceGenericAddressElement& e)
{
    sCcsParty p;
    p.kind = e.m_addressType;
    if (p.kind == 1)
        p.number = ccsText(e.m_e164.m_digits, sizeof e.m_e164.m_digits);
    else if (p.kind == 4)
    {
        p.number = ccsText(e.m_url.m_user, sizeof e.m_url.m_user);
        p.host = ccsText(e.m_url.m_host, sizeof e.m_url.m_host);
        p.port = e.m_url.m_port;
    }
    return p;
}

// Gives the dialog that sent the event, or null when there is no sender, its handler type is not 1
// or the object is no cSipDialogBase. Callers give up on null, because every answer to the peer
// goes out through that dialog.
cSipDialogBase* ccsDialogOf(cSipEvent& event)
{
    cSipEventHandler* sender = event.m_sourceHandler;
    if (sender == nullptr || sender->handlerType() != 1)
        return nullptr;
    return dynamic_cast<cSipDialogBase*>(sender);
}

// The dialog's address type (the one its route host gave it): the node
// names itself by it, by name towards a party reached by name.
XLA::ContactAddrType ccsAddrTypeOf(const cSipDialogBase* dialog)
{
    return dialog != nullptr ? static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)
                             : XLA::CONTACT_ADDR_IPV4;
}

// The routing data of a request: the next hop and its route set.
struct sCcsDest
{
    sipRouteInfo route;
    std::list<std::string> routes;
    // 2 is TLS and 1 is TCP; ccsTransportText writes everything else as UDP.
    int32_t transport = 0;
    XLA::ContactAddrType addrType = XLA::CONTACT_ADDR_IPV4;
};

// Looks up the next hop of the endpoint and derives transport and address type from it. It returns
// 0 on success and 1 when the id is not positive, the lookup fails or the route has no host. The
// id is tested before it is cast to unsigned. After a 1 the contents of dest must not be used.
int ccsDestHostInfo(int32_t epId, sCcsDest& dest)
{
    bool proxy = false;
    if (epId <= 0 || !getRouteAndProxyData(static_cast<unsigned>(epId), dest.route, proxy, dest.routes, true) ||
        dest.route.host.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Exiting getDestHostInfo with Routing Failure");
        return 1;
    }
    // The chain walk gives the first hop's contact attributes, not a
    // transport: the transport comes from those attributes.
    dest.transport = xlaTransport2ttudTransport(dest.route.contactAttr);
    // The address type of the host's IP version; a name is a host name or
    // a configured DNS SRV name.
    dest.addrType = versionToContactType(cMsgIPAddress::getIPAddressVersion(dest.route.host.c_str()), true,
                                         dest.route.host);
    SIP_TRACE(SIP_TRC_INFO, "Exiting getDestHostInfo: ipAddr: %s port: %d transport type: %d", dest.route.host.c_str(),
              dest.route.port, dest.transport);
    return 0;
}

const char* ccsTransportText(int32_t transport)
{
    return transport == 2 ? "tls" : transport == 1 ? "tcp" : "udp";
}

// Sets the dialog of a request of the service up from its routing data.
void ccsSetUpDialog(cSipDialogBase* d, const sCCScanSipEtsiReqResp& req, const sCcsDest& dest)
{
    d->setConnHdl(dest.route.connHdl);
    d->m_transportType = dest.transport;
    d->m_remoteTargetSet.m_addrType = dest.addrType;
    // Only the two IP types may be stored as an IP version. For a name type the dialog keeps the
    // version it had, and a trace tells it.
    const auto isIpVersion = [](int32_t t) { return t == XLA::CONTACT_ADDR_IPV4 || t == XLA::CONTACT_ADDR_IPV6; };
    // The dialog's IP version: that of the route host.
    const XLA::ContactAddrType ipVer = getIPversion4Tamrel(dest.route.host, dest.addrType);
    if (isIpVersion(ipVer))
        d->m_remoteTargetSet.setAddrTypeIPver(ipVer);
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "setAddrTypeIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP version is needed for "
                  "FRN9647..",
                  static_cast<int>(ipVer), static_cast<int>(d->m_remoteTargetSet.m_addrTypeIPver));
    // The contact host's IP type: the dialog's address type, or as an
    // appliance the type of the host itself.
    const int32_t contactType = sipCmnControl.getAsSipAppliance()
                                    ? static_cast<int32_t>(getContactTypeForHost(dest.route.host.c_str(), false))
                                    : static_cast<int32_t>(dest.addrType);
    if (isIpVersion(contactType))
        d->m_contactAddrIPver = contactType;
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "setContactAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP version is needed for "
                  "FRN9647..",
                  contactType, d->m_contactAddrIPver);
    // With fewer than two entries the dialog's route set is left as it is.
    if (dest.routes.size() >= 2)
        d->setLooseRouteSet(std::vector<std::string>(dest.routes.begin(), dest.routes.end()));
    // The node's own host for the route host's address type (its name
    // towards a host name when it presents itself by name).
    const std::string ownHost = sipCmnControl.getVirtualIpAddrDotted(dest.addrType);
    const sCcsParty called = ccsPartyOf(req.calledPty);
    const sCcsParty calling = ccsPartyOf(req.callingParty.m_address);
    const std::string& rhost = dest.route.host;
    // A party given as a URI keeps its own host and port; a plain number is placed at the route
    // host. Number 4711 with route host gw and port 5060 gives "sip:4711@gw:5060", and with port 0
    // "sip:4711@gw".
    std::string remote = "sip:" + called.number;
    if (called.kind == 4)
    {
        if (!called.host.empty())
            remote += "@" + sipUriHost(called.host) + (called.port != 0 ? ":" + std::to_string(called.port) : "");
    }
    else if (!rhost.empty())
        remote += "@" + sipUriHost(rhost) + (dest.route.port != 0 ? ":" + std::to_string(dest.route.port) : "");
    const int defaultPort = protocolDefaultPortInt(ccsTransportText(dest.transport));
    // Both URIs are kept parsed; a node that presents itself by name writes
    // no port after a name.
    d->setRemoteUri(remote.c_str(), remote.size());
    if (calling.kind == 4)
    {
        // Without a user the '@' is left out as well, which gives "sip:host". Without a host the
        // URI ends after the user.
        std::string local = "sip:" + calling.number;
        if (!calling.host.empty())
            local += (calling.number.empty() ? "" : "@") + sipUriHost(calling.host);
        const bool nameWithoutPort =
            d->m_remoteTargetSet.m_addrType == XLA::CONTACT_ADDR_DNSSRV && sipCmnControl.isOwnHostNameMode();
        if (calling.port != 0 && !nameWithoutPort)
            local += ":" + std::to_string(calling.port);
        d->setLocalUri(local.c_str(), local.size());
    }
    else
        d->setLocalUri(calling.number.c_str(), ownHost.c_str(), static_cast<uint16_t>(defaultPort));
    // The tel setting wins over both other forms. A URI party is addressed at its own host without
    // a port; a number gets the route's host, port and transport, for example
    // "sip:4711@gw:5060;transport=tcp".
    std::string target;
    if (sipCmnControl.m_setRUriToTelUri)
        target = "tel:" + called.number;
    else if (called.kind == 4)
        target = "sip:" + called.number + "@" + sipUriHost(called.host);
    else
        target = "sip:" + called.number + "@" + sipUriHost(rhost) + ":" + std::to_string(dest.route.port) +
                 ";transport=" + ccsTransportText(dest.transport);
    d->setRemoteTarget(target.substr(0, 256));
    d->setLocalTargetURI(calling.number, false, false, "");
    // These two fields hold the next hop. sendRequest and sendNXX read them back as the
    // destination of whatever they send on this dialog, so they must be set before the first
    // request goes out. A route port of 0 is replaced by the default port of the transport.
    d->m_contactPort = static_cast<uint16_t>(dest.route.port != 0 ? dest.route.port : defaultPort);
    d->setContactHost(rhost.c_str(), rhost.size());
}

} // namespace

// ---- the object ----------------------------------------------------------------

cSipCCScan::cSipCCScan(int32_t now) : m_threadIdx(0), m_subscription(-1)
{
    // A new scan starts with no subscription, which the index -1 stands for, and with an empty
    // branch and key.
    m_stateTime = now;
    m_branch[0] = '\0';
    setKey("");
}

// Builds an 18-character key from the monotonic clock in nanoseconds: a sign, 16 hexadecimal
// digits with the least significant first, and one digit for the process group. A clock value of
// 0x1A gives "+A1", fourteen zeros and the last digit. Nineteen bytes are written with the NUL, so
// KEY_SIZE must not be smaller.
void cSipCCScan::getNewKey()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t value = static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    char key[KEY_SIZE] = {};
    key[0] = '+';
    if (value < 0)
    {
        key[0] = '-';
        value = -value;
    }
    uint64_t v = static_cast<uint64_t>(value);
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 1; i <= 16; ++i, v >>= 4)
        key[i] = kHex[v & 0xF];
    // The last digit keeps keys apart that are made at the same clock value by a process with
    // gUagateKey 11 or 12 and by one with another value.
    key[17] = gUagateKey == 11 || gUagateKey == 12 ? '0' : '1';
    key[18] = '\0';
    setKey(key);
}

// Turns the stored pool index into a pointer on every call. It gives null for -1 and while the
// subscription pool is not attached, so each caller has to test the result.
cSubscription* cSipCCScan::subscription() const
{
    if (m_subscription < 0 || pSipDynShmData == nullptr || pSipDynShmData->m_subscription == nullptr)
        return nullptr;
    return pSipDynShmData->m_subscription->GetClassPtr(m_subscription);
}

// Returns 0 when both are there and 1 otherwise. When only the dialog is missing, sub is still set
// on return; processAcarRequest relies on this to free the subscription together with the scan.
int cSipCCScan::getSubscriptionAndDialog(cSubscription*& sub, cSipDialogBase*& dialog)
{
    sub = subscription();
    dialog = nullptr;
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to retrieve Subscription");
        return 1;
    }
    dialog = sub->getDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to retrieve Dialog");
        return 1;
    }
    return 0;
}

// Ends the scan with everything it holds and frees the object itself, so callers must return
// without touching a member afterwards. A null sub frees just the scan. With sync set the partner
// node is told of the removal.
void cSipCCScan::clearCCobjectAndSubscr(cSubscription* sub, bool sync)
{
    if (sub != nullptr)
    {
        // The partner is told first, while the subscription and its dialog still exist and can be
        // read.
        if (sync)
            bulkSync(true);
        if (cSipDialogBase* dialog = sub->getDialog())
        {
            // The dialog is detached from its parent before it ends, because this scan is about to
            // be freed.
            dialog->removeParent();
            dialog->terminate(nullptr);
        }
        freeSubscription(sub);
        m_subscription = -1;
    }
    // The key is copied because getKey may point into the object that the next call frees, and the
    // trace still needs it.
    const std::string key = getKey();
    if (cSipShmData::freeCCScanByKey(key.c_str()) != cSipShmData::SUCCESS)
        SIP_TRACE(SIP_TRC_ERROR, "CCScan object free failed - CCScan Key = %s", key.c_str());
}

// ---- messages with the service ---------------------------------------------------

int cSipCCScan::populateAndSendVytMessageToCCScan(cUceInfoRequest& msg)
{
    const std::string& alias = sipCmnControl.getOwnAliasName();
    if (alias.size() <= 16)
        msg.m_sourceAliasName.set(alias.substr(0, 15).c_str());
    // The service takes call-engine messages of a call only.
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof msg),
                    &msg};
    if (QuvVytComSendMessage(SIP_CCSCAN_ALIAS, &out, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "failed to send message to ccscan; errorNo=%d", ___VytErrno);
        return 1;
    }
    return 0;
}

// Tells the service of an event of this scan. The scan's key travels in m_callId, and the
// service's later messages are matched to the scan by it in sipSendMsgToCCScan. From a SIP message
// the endpoint, expiry, both parties and the event text are added.
int cSipCCScan::sendRequestToAcar(eCCSReType type, sip_msg_struct_t* rec)
{
    cUceInfoRequest msg;
    msg.m_msgClass = 126;
    msg.m_InfoType = REQ_CCS_SCAN;
    sCCScanSipEtsiReqResp& r = msg.m_data.m_ccScan;
    r.m_reqRespType = type;
    r.m_svcType = 3;
    ccsCopy(r.m_callId, sizeof r.m_callId, getKey());
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    // The failure paths pass a null record on purpose: the service then gets just the type, the
    // service type and the key. The error trace is written in that case too.
    if (sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pSipMsgStruct is NULL; unable to obtain sipObj");
        return populateAndSendVytMessageToCCScan(msg);
    }
    r.m_epId = rec->epId;
    sip->parseSubState();
    const cSipParserInfo* pi = sip->getParserInfo();
    // A subscription state of 227 is reported with expiry 0, whatever the message's Expires header
    // says.
    const bool terminated = pi != nullptr && pi->subState.present && pi->subState.state == 227;
    r.m_expires = terminated ? 0 : sip->getExpiresDeltaSeconds();
    ccsSetParty(r.callingParty.m_address, sipFromUriUser(sip), sipFromUriHost(sip));
    // A response has no request URI, so user and host are empty. ccsSetParty takes the empty user
    // as a number, and the called party goes out as an empty number.
    const sipdlg::sUriParts ruri = sipdlg::uriParts(sip->isResponse() ? std::string() : sipdlg::requestUri(*sip));
    ccsSetParty(r.calledPty, ruri.user, ruri.host);
    std::string event;
    // For a response the event text carries the status, such as "SIP Response 486". For a request
    // it is the raw Event header, or empty when that header is missing or cannot be parsed.
    if (type == eCCSReSipResponse)
        event = "SIP Response " + std::to_string(pi != nullptr ? sip->getStatusCode() : 0);
    else if (sip->parseEvent() == 0 && pi != nullptr && pi->event.present)
        event = pi->event.rawValue;
    // The cut is made before the length is taken, so m_eventLen does not count characters beyond
    // the limit.
    if (event.size() > static_cast<std::size_t>(kEventMax))
        event.resize(kEventMax);
    ccsCopy(r.m_event, sizeof r.m_event, event);
    r.m_eventLen = static_cast<uint32_t>(event.size());
    return populateAndSendVytMessageToCCScan(msg);
}

// Answers the service's first request with an indication that holds the new key, which the service
// needs to address this scan later. Endpoint, parties and reference are echoed from the request,
// and an expiry of -1 is set. A null request returns 1 and sends nothing.
int cSipCCScan::sendInitRespToAcar(const sCCScanSipEtsiReqResp* request)
{
    if (request == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) sCCScanSipEtsiReqResp* rcvdReq is NULL", getKey());
        return 1;
    }
    cUceInfoRequest msg;
    msg.m_msgClass = 126;
    msg.m_InfoType = REQ_CCS_SCAN;
    sCCScanSipEtsiReqResp& r = msg.m_data.m_ccScan;
    r.m_reqRespType = eCCSReIndication;
    r.m_svcType = 3;
    r.m_expires = -1;
    r.m_epId = request->m_epId;
    ccsCopy(r.m_callId, sizeof r.m_callId, getKey());
    const sCcsParty calling = ccsPartyOf(request->callingParty.m_address);
    const sCcsParty called = ccsPartyOf(request->calledPty);
    r.callingParty.m_address.init();
    if (calling.kind == 4)
        r.callingParty.m_address.setUri(calling.number, calling.host, calling.port);
    else
        r.callingParty.m_address.setE164Address(calling.number);
    r.calledPty.init();
    if (called.kind == 4)
        r.calledPty.setUri(called.number.substr(0, 63), called.host.substr(0, 63), called.port);
    else
        r.calledPty.setE164Address(called.number);
    ccsCopy(r.m_reference, kReferenceMax + 1, ccsText(request->m_reference, sizeof request->m_reference));
    return populateAndSendVytMessageToCCScan(msg);
}

// Hands the message to the handler of its type. Several handlers can free this scan, so the caller
// must not use it after the call. An unknown type returns 1 and changes nothing.
int cSipCCScan::processAcarMessage(sCCScanSipEtsiReqResp* msg)
{
    switch (msg->m_reqRespType)
    {
    case eCCSReRequest: return processAcarRequest(msg);
    case eCCSReResponse: return processAcarResponse(msg);
    case eCCSReAck: return processAcarAck();
    case eCCSReNack: return processAcarNack();
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Unknown message received from Acar-Scan %d", msg->m_reqRespType);
        return 1;
    }
}

void sipSendMsgToCCScan(sip_msg_struct_t* rec)
{
    sCCScanSipEtsiReqResp* msg = ccsRecordOf(rec);
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipSendMsgToCCScan : ERROR - Unable to locate / allocate cSipCCScan object %d", -1);
        return;
    }
    // An empty key asks for a new scan, any other key must belong to an existing one. A request
    // whose key is not found is dropped and does not start a new subscription.
    const std::string key = ccsText(msg->m_callId, sizeof msg->m_callId);
    if (key.empty() && msg->m_reqRespType != eCCSReRequest)
    {
        // Only a request starts a subscription: an object made for any
        // other message would stay unused in the pool for good. A type the
        // service never sends is told as such, with a key or without.
        const int32_t type = msg->m_reqRespType;
        if (type == eCCSReResponse || type == eCCSReAck || type == eCCSReNack)
            SIP_TRACE(SIP_TRC_ERROR, "sipSendMsgToCCScan : ERROR - message type %d without a key dropped", type);
        else
            SIP_TRACE(SIP_TRC_ERROR, "Unknown message received from Acar-Scan %d", type);
        return;
    }
    int rc = 0;
    cSipCCScan* scan = key.empty() ? cSipShmData::getNewCCScan(rc, nullptr)
                                   : cSipShmData::findCCScanByKey(rc, key.c_str());
    if (scan == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipSendMsgToCCScan : ERROR - Unable to locate / allocate cSipCCScan object %d", rc);
        return;
    }
    // The scan may have freed itself in this call, so the pointer is not used afterwards.
    scan->processAcarMessage(msg);
}

// ---- the subscription ------------------------------------------------------------

int cSipCCScan::sendRequest(const char* method, const std::string& headers, cSipDialogBase* dialog)
{
    // Sends a request on the dialog to the host and port kept as its contact, with the dialog's
    // transport. The result is always 0, since the outcome arrives later as a response or timeout
    // event in process_event.
    cMidDialogSendMsgData data;
    data.m_methodOrCode = method;
    data.m_branch = m_branch;
    data.m_headers = headers;
    data.m_host = dialog->getContactHost();
    data.m_port = dialog->m_contactPort;
    data.m_transport = dialog->m_transportType;
    SIP_TRACE(SIP_TRC_INFO, "Sending SIP Presence Request: host=%s, port=%d, type=%d", data.m_host.c_str(),
              data.m_port, data.m_transport);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
    return 0;
}

// Answers a request of the peer. The method names the request being answered, and sendEvent has to
// fit the class of the code, such as eSend4XX with "489". A null branch takes m_branch, the
// request that waits for the service's decision; refusals made on the spot pass the branch of
// their own request.
int cSipCCScan::sendNXX(int32_t sendEvent, const char* code, const char* method, const std::string& headers,
                        cSipDialogBase* dialog, const char* branch)
{
    cMidDialogSendMsgData data;
    data.m_methodOrCode = code;
    data.m_cseqMethod = method;
    data.m_branch = branch != nullptr ? branch : m_branch;
    data.m_headers = headers;
    data.m_host = dialog->getContactHost();
    data.m_port = dialog->m_contactPort;
    data.m_transport = dialog->m_transportType;
    generateAndProcessEvent(dialog, sendEvent, &data, nullptr);
    return 0;
}

// Starts, refreshes or ends the subscription that this node holds at a peer for the service.
// Without a key in the request, subscription and dialog are made first; after that all requests
// take the same path to the SUBSCRIBE. Each failure reports eCCSReFailure and frees the scan.
int cSipCCScan::processAcarRequest(sCCScanSipEtsiReqResp* req)
{
    cSubscription* sub = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (req->m_callId[0] != '\0')
    {
        if (getSubscriptionAndDialog(sub, dialog) != 0)
        {
            sendRequestToAcar(eCCSReFailure, nullptr);
            clearCCobjectAndSubscr(sub, true);
            return 1;
        }
    }
    else
    {
        sub = getNewSubscription();
        if (sub == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to get new subscription resources");
            sendRequestToAcar(eCCSReFailure, nullptr);
            // There is no subscription yet, so there is nothing to take back on the partner node.
            clearCCobjectAndSubscr(nullptr, false);
            return 1;
        }
        // Subscription and dialog both name this scan as their parent by its pool index, not by a
        // pointer.
        const int64_t self = cSipShmPtr::GetIndex(SIP_OBJ_CC_SCAN, this);
        sub->m_parent.Set(SIP_OBJ_CC_SCAN, self);
        sub->setSubscriptionState(cSubscription::eTrying);
        sub->m_isClient = true;
        sub->setEventStr(ccsText(req->m_event, sizeof req->m_event).substr(0, cSubscription::EVENT_LEN).c_str());
        const sCcsParty called = ccsPartyOf(req->calledPty);
        std::string dn = called.number;
        if (called.kind == 4)
            constructSipUri(dn, called.host, 0);
        sub->setDn(dn.substr(0, cSubscription::DN_LEN).c_str());
        char callId[129] = {};
        getNewCallId(callId, sizeof callId);
        std::string tag;
        getNewTag(tag);
        const std::string key = std::string(callId) + ":" + tag;
        dialog = getNewDialog(key.c_str(), DIALOG_TYPE_OZMI_SUBSCRIBE);
        // Stored before the dialog is tested, so that subscription() finds the new entry from here
        // on, also on the failure path below.
        m_subscription = pSipDynShmData->m_subscription->GetClassIndex(sub);
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to get a new cSipDialogBase object");
            sendRequestToAcar(eCCSReFailure, nullptr);
            clearCCobjectAndSubscr(sub, true);
            return 1;
        }
        dialog->setCallId(callId);
        dialog->setLocalTag(tag);
        dialog->m_parent.Set(SIP_OBJ_CC_SCAN, self);
        sub->setDialog(dialog);
        bulkSync(false);
        // The service learns the key here, before the SUBSCRIBE goes out and its answer can cause
        // further messages about this scan.
        sendInitRespToAcar(req);
    }
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), req->m_expires);
    // An expiry of 0 asks for the end of the subscription. The scan stays for now, because the
    // peer still has to answer and may send a last NOTIFY.
    if (req->m_expires == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Set Subscription state to Terminating");
        sub->setSubscriptionState(cSubscription::eTerminating);
        bulkSync(false);
    }
    sCcsDest dest;
    // The route is looked up again for every request, so a refresh follows a changed route. If the
    // lookup fails, an existing subscription is ended as well.
    if (ccsDestHostInfo(req->m_epId, dest) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Coudn't find destination host");
        sendRequestToAcar(eCCSReFailure, nullptr);
        clearCCobjectAndSubscr(sub, true);
        return 1;
    }
    ccsSetUpDialog(dialog, *req, dest);
    const std::string event = ccsText(req->m_event, sizeof req->m_event);
    std::string headers = "Expires: " + std::to_string(req->m_expires) + "\r\nEvent: " + event;
    if (sub->m_subscr_state == cSubscription::eTrying)
        headers += sipCmnControl.getVirtualIpAddrDotted(dest.addrType) + "\"";
    headers += "\r\n";
    return sendRequest("SUBSCRIBE", headers, dialog);
}

// Handles the peer's answer to our SUBSCRIBE. Statuses other than 200 and 202 are passed to the
// service and end the scan, in this order, because the message needs the scan's key.
int cSipCCScan::processSubscribeResponse(cSipEvent& event)
{
    cSubscription* sub = subscription();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR - No subscription in processSubscribeResponse");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    const int status = rec != nullptr && rec->pSipObject != nullptr ? rec->pSipObject->getStatusCode() : 0;
    if (status == 200 || status == 202)
    {
        // The partner is updated just when the state changes; the answer to a refresh of an active
        // subscription sends nothing.
        if (sub->m_subscr_state != cSubscription::eActive)
        {
            sub->setSubscriptionState(cSubscription::eActive);
            bulkSync(false);
        }
        return 0;
    }
    sendRequestToAcar(eCCSReSipResponse, rec);
    clearCCobjectAndSubscr(sub, true);
    return 0;
}

// Takes a NOTIFY of the peer and passes it to the service without answering it. The 200 or 489
// follows when the service sends its ACK or NACK. A NOTIFY without an Event header gets 489 and
// one without a subscription gets 481 right here.
int cSipCCScan::processNotify(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    cSipDialogBase* dialog = ccsDialogOf(event);
    if (sip == nullptr || dialog == nullptr)
        return 1;
    // A refusal here answers this NOTIFY on its own transaction; the
    // branch of a request the service still has to decide stays.
    const std::string branch = sipdlg::topViaBranch(*sip);
    const cSipParserInfo* pi = sip->getParserInfo();
    if (sip->parseEvent() != 0 || pi == nullptr || !pi->event.present)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Missing event header - respond with 489 - Bad Event\n");
        std::string warning;
        constructWarningHeader(warning, 399, "Missing Event header.", ccsAddrTypeOf(dialog), true);
        sendNXX(cSipEvent::eSend4XX, "489", "NOTIFY", warning, dialog, branch.c_str());
        return 1;
    }
    cSubscription* sub = subscription();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot process Notify. Subscription not found.\n");
        sendNXX(cSipEvent::eSend4XX, "481", "NOTIFY", "", dialog, branch.c_str());
        return 1;
    }
    // Stored after the checks have passed: processAcarAck and processAcarNack answer on this
    // branch, and a refused NOTIFY must not replace one that is still waiting.
    ccsCopy(m_branch, sizeof m_branch, branch);
    sip->parseSubState();
    // The state is recorded now so that processAcarAck, after it has sent the 200, knows that the
    // scan can be freed.
    if (pi->subState.present && pi->subState.state == 227)
    {
        SIP_TRACE(SIP_TRC_INFO, "Set Subscription state to Terminating");
        sub->setSubscriptionState(cSubscription::eTerminating);
        bulkSync(false);
    }
    return sendRequestToAcar(eCCSReIndication, rec);
}

// Takes a SUBSCRIBE of a peer, the role in which this node sends the NOTIFYs. The first one
// creates the subscription, later ones refresh or cancel it. The answer waits for the service's
// ACK or NACK, as with a NOTIFY.
int cSipCCScan::processSubscribe(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    cSipDialogBase* dialog = ccsDialogOf(event);
    if (sip == nullptr || dialog == nullptr)
        return 1;
    const std::string branch = sipdlg::topViaBranch(*sip);
    cSubscription* sub = subscription();
    if (sub != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "CCScan Subscription Update or Cancellation");
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "New CCScan Subscription");
        sub = getNewSubscription();
        if (sub == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Subscription Resource failure send back a 500 error ");
            std::string warning;
            constructWarningHeader(warning, 399, "Failed to allocate a new Subscription Resource.",
                                   ccsAddrTypeOf(dialog), true);
            // The 500 has to go out while the dialog still exists. The dialog is then ended by
            // hand, because no subscription refers to it yet and clearCCobjectAndSubscr could not
            // find it.
            sendNXX(cSipEvent::eSend5XX, "500", "SUBSCRIBE", warning, dialog, branch.c_str());
            dialog->removeParent();
            dialog->terminate(nullptr);
            clearCCobjectAndSubscr(nullptr, false);
            return 1;
        }
        sub->m_parent.Set(SIP_OBJ_CC_SCAN, cSipShmPtr::GetIndex(SIP_OBJ_CC_SCAN, this));
        sub->setDialog(dialog);
        sub->setSubscriptionState(cSubscription::eTrying);
        sub->m_isClient = false;
        sub->setDn(sipFromUriUser(sip).substr(0, cSubscription::DN_LEN).c_str());
        // Stored before the synchronisation, since syncSubscription reaches the subscription
        // through this index.
        m_subscription = pSipDynShmData->m_subscription->GetClassIndex(sub);
        bulkSync(false);
    }
    const int32_t expires = sip->getExpiresDeltaSeconds();
    // A negative expiry is taken as 3600 seconds, while 0 is kept and means a cancellation.
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), expires < 0 ? 3600 : expires);
    ccsCopy(m_branch, sizeof m_branch, branch);
    // A first SUBSCRIBE with expiry 0 also leaves the trying state here, so processAcarAck answers
    // it with 200 and not 202.
    if (expires == 0)
    {
        sub->setSubscriptionState(cSubscription::eTerminating);
        bulkSync(false);
    }
    return sendRequestToAcar(eCCSReSubscribeInd, rec);
}

// The service accepted the request that is waiting on m_branch. The role decides what that was: a
// NOTIFY when this node is the subscriber, otherwise a SUBSCRIBE.
int cSipCCScan::processAcarAck()
{
    cSubscription* sub = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (getSubscriptionAndDialog(sub, dialog) != 0)
        return 1;
    if (sub->m_isClient)
    {
        sendNXX(cSipEvent::eSend2XX, "200", "NOTIFY", "", dialog);
        // The terminating state was set by a last NOTIFY or by a request with expiry 0. The 200 is
        // sent first, because freeing the scan also ends the dialog that carries it.
        if (sub->m_subscr_state == cSubscription::eTerminating)
        {
            SIP_TRACE(SIP_TRC_INFO, "Received ACK to Request to terminate - remove subscription.");
            clearCCobjectAndSubscr(sub, true);
        }
        return 0;
    }
    const std::string expires = "Expires: " + std::to_string(sub->m_duration) + "\r\n";
    // The first SUBSCRIBE is accepted with 202 and makes the subscription active; refreshes and
    // cancellations get 200. A cancelled subscription stays until its final NOTIFY has been
    // answered.
    if (sub->m_subscr_state != cSubscription::eTrying)
        return sendNXX(cSipEvent::eSend2XX, "200", "SUBSCRIBE", expires, dialog);
    sub->setSubscriptionState(cSubscription::eActive);
    sendNXX(cSipEvent::eSend2XX, "202", "SUBSCRIBE", expires, dialog);
    bulkSync(false);
    return 0;
}

// The service refused the waiting request, so it is answered 489 on the stored branch, with the
// method that fits the role. State and scan are left unchanged.
int cSipCCScan::processAcarNack()
{
    cSubscription* sub = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (getSubscriptionAndDialog(sub, dialog) != 0)
        return 1;
    return sendNXX(cSipEvent::eSend4XX, "489", sub->m_isClient ? "NOTIFY" : "SUBSCRIBE", "", dialog);
}

// Sends the service's event to the subscriber as a NOTIFY. The message's expiry is used just as a
// switch: any value but 0 reports the subscription active with the duration stored in it, and 0
// reports it terminated.
int cSipCCScan::processAcarResponse(sCCScanSipEtsiReqResp* msg)
{
    cSubscription* sub = nullptr;
    cSipDialogBase* dialog = nullptr;
    if (getSubscriptionAndDialog(sub, dialog) != 0)
        return 1;
    std::string headers = "Event: " + ccsText(msg->m_event, sizeof msg->m_event) + "\r\n";
    if (msg->m_expires != 0)
        headers += "Subscription-State: active\r\nExpires: " + std::to_string(sub->m_duration) + "\r\n";
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "Set Subscription state to Terminating");
        // The scan is not freed yet: processNotifyResponse does that when the peer has answered
        // this last NOTIFY.
        sub->setSubscriptionState(cSubscription::eTerminating);
        headers += "Subscription-State: terminated\r\n";
        bulkSync(false);
    }
    return sendRequest("NOTIFY", headers, dialog);
}

// Handles the peer's answer to our NOTIFY. The service is told of every status but 200, before the
// scan may be freed.
int cSipCCScan::processNotifyResponse(cSipEvent& event)
{
    cSubscription* sub = subscription();
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR - No subscription in processNotifyResponse");
        return 1;
    }
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    const int status = rec != nullptr && rec->pSipObject != nullptr ? rec->pSipObject->getStatusCode() : 0;
    const bool terminating = sub->m_subscr_state == cSubscription::eTerminating;
    if (status != 200)
        sendRequestToAcar(eCCSReSipResponse, rec);
    // A terminating subscription ends with whatever status arrives, and 481 ends an active one
    // too, as the peer does not know it. A 486 for an active subscription is reported to the
    // service and the scan stays.
    if ((status == 200 && terminating) || (status != 200 && (status == 481 || terminating)))
    {
        SIP_TRACE(SIP_TRC_INFO, "Final NOTIFY response received - remove subscription");
        clearCCobjectAndSubscr(sub, true);
    }
    return 0;
}

// A request got no answer. The service is told of a failure without SIP data, and the scan ends
// whatever its role or state.
int cSipCCScan::processTxTimeout()
{
    sendRequestToAcar(eCCSReFailure, nullptr);
    clearCCobjectAndSubscr(subscription(), true);
    return 0;
}

// Sorts the events of the dialog and the subscription to the handlers. Requests and responses must
// come from a dialog and carry a SIP message; the other two events handled are the transaction
// timeout and the expiry. Everything else returns 1.
int cSipCCScan::process_event(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    if ((id >= cSipEvent::eRequest && id <= cSipEvent::e6XXResponse) ||
        (id >= cSipEvent::eUpdateReceived && id <= cSipEvent::eByeReceived))
    {
        if (ccsDialogOf(event) == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Event Sender is not a dialog");
            return 1;
        }
        sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
        if (sip == nullptr)
            return 1;
        // Within the two accepted ranges, eRequest and the ids from eUpdateReceived on are
        // requests, the rest are responses.
        const bool request = id == cSipEvent::eRequest || id >= cSipEvent::eUpdateReceived;
        if (request)
        {
            const std::string method = sipdlg::cseqMethod(*sip);
            if (method == "SUBSCRIBE")
                return processSubscribe(event);
            if (method == "NOTIFY")
                return processNotify(event);
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Unknown request received %x", static_cast<unsigned>(sipGetMsgID(sip, false)));
            return 1;
        }
        // The CSeq of a response names the method it answers, which tells the answer to our NOTIFY
        // from the one to our SUBSCRIBE.
        const std::string method = sipdlg::cseqMethod(*sip);
        if (method == "NOTIFY")
            return processNotifyResponse(event);
        if (method == "SUBSCRIBE")
            return processSubscribeResponse(event);
        SIP_TRACE(SIP_TRC_ERROR, "Unknown response received %s", method.c_str());
        return 1;
    }
    if (id == cSipEvent::eTxTimeout)
        return processTxTimeout();
    if (id == cSipEvent::eSubscriptionExpired)
    {
        cSubscription* sub = subscription();
        // The event carries the expired subscription; one that is not this scan's present
        // subscription is ignored.
        if (sub == nullptr || event.m_data != static_cast<void*>(sub))
            return 1;
        sendRequestToAcar(eCCSReFailure, nullptr);
        cSipDialogBase* dialog = sub->getDialog();
        // The removal is copied to the partner by the process whose side created the dialog: the
        // created-by-active flag has to agree with activeProcess. With the flag set and
        // activeProcess false, the scan is freed here without a message.
        const bool own = dialog != nullptr && ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
        clearCCobjectAndSubscr(sub, own);
        return 0;
    }
    return 1;
}

// Supplies the scan that becomes the handler of a new incoming SUBSCRIBE. No key is given, and the
// subscription is made later in processSubscribe. Null when no scan can be had.
cSipEventHandler* sipNewCCScanForSubscribe(bool traced, uint32_t traceId)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: The request is destined for the CCScan application");
    int rc = 0;
    cSipCCScan* scan = cSipShmData::getNewCCScan(rc, nullptr);
    if (scan == nullptr)
        return nullptr;
    // The cast shows the low 32 bits of the address in the trace.
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Returning a cCCScan object (0x%08x)",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(scan)));
    return scan;
}

void sipInstallCCScanHandler()
{
    // The pool hands out a void pointer, so it is cast to cSipCCScan first; the conversion to the
    // handler base then adjusts the address if it must. The object must therefore really be a
    // cSipCCScan.
    sipSetShmHandlerOf(SIP_OBJ_CC_SCAN, [](void* object) -> cSipEventHandler* {
        return static_cast<cSipCCScan*>(object);
    });
}

// ---- partner node ---------------------------------------------------------------------

int cSipCCScan::syncSubscription() const
{
    cSubscription* sub = subscription();
    cSipDialogBase* dialog = sub != nullptr ? sub->getDialog() : nullptr;
    // Only the side that created the dialog sends its data, so that the two nodes do not send the
    // same subscription back to each other. Nothing to send counts as success.
    if (dialog == nullptr || ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) != activeProcess)
    {
        SIP_SYNC_TRACE(SIP_TRC_INFO, "cSipCCScan bulkSync: No Subscription, or dialog null or from other process");
        return 0;
    }
    const std::string key = getKey();
    const int keyLen = static_cast<int>(key.size()) + 1;
    // Room for the 12-byte header, the 4-byte item head and the key with its NUL. A key of 18
    // characters makes keyLen 19 and the prefix 35 bytes. The key leads the items because decode
    // finds the scan by it.
    std::vector<char> prefix(12 + 4 + static_cast<std::size_t>(keyLen));
    const cSyncHeader header{eDataCCScan, eOpCCScanSubscriptionData, 0};
    std::memcpy(prefix.data(), &header, sizeof header);
    sipItemPutI16(prefix.data() + 12, TAG_KEY);
    sipItemPutI16(prefix.data() + 14, static_cast<int16_t>(keyLen));
    std::memcpy(prefix.data() + 16, key.c_str(), static_cast<std::size_t>(keyLen));
    char* p = prefix.data();
    int n = static_cast<int>(prefix.size());
    return sub->bulkSync(p, n);
}

// Writes the scan's items at the cursor and returns false on success, true when the room is too
// small. On success room changes its meaning from the bytes available to the bytes written. After
// a failure room is unchanged, but the cursor may already have moved past some items.
bool cSipCCScan::encode(char*& cursor, int& room)
{
    int left = room;
    int written = 0;
    // Each item with the room it needs and the length its refusal names.
    auto put = [&](int16_t tag, const void* value, int n, int needed, int named) {
        // The test uses a fixed need per item, not its real size: an 18-character key writes 23
        // bytes but is refused with fewer than 37 left.
        if (left < needed)
        {
            SIP_SYNC_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", left, tag, named);
            return false;
        }
        sipItemPutI16(cursor, tag);
        sipItemPutI16(cursor + 2, static_cast<int16_t>(n));
        std::memcpy(cursor + 4, value, static_cast<std::size_t>(n));
        cursor += 4 + n;
        left -= 4 + n;
        written += 4 + n;
        return true;
    };
    const std::string key = getKey();
    const std::string branch(m_branch, strnlen(m_branch, sizeof m_branch));
    if (!put(TAG_KEY, key.c_str(), static_cast<int>(key.size()) + 1, 37, 36) ||
        !put(TAG_THREAD_IDX, &m_threadIdx, 8, 12, 12) ||
        !put(TAG_BRANCH, branch.c_str(), static_cast<int>(branch.size()) + 1, 134, 133))
        return true;
    if (cSipBaseAppl::encode(cursor, written, left) != 0)
        return true;
    room = written;
    return false;
}

// Applies a message of the partner node to the scan its key names, which is created when missing.
// It returns -1 when the message cannot be assigned to a scan and 1 otherwise, with the cursor
// moved and length set to the bytes read.
int cSipCCScan::decode(const char*& cursor, int& length, bool remove)
{
    const char* const items = cursor;
    const int len = length;
    // The key comes first: a message of another form is none of a scan.
    sipEncodeDecode::Header item{};
    if (len >= 4)
        std::memcpy(&item, items, sizeof item);
    // The item must hold at least one byte, no more than KEY_SIZE, and lie wholly within the
    // message before its text is read.
    if (len < 4 || item.meTag != TAG_KEY || item.miLen < 1 || item.miLen > KEY_SIZE || 4 + item.miLen > len)
    {
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "cSipCCScan not the first tag. Exit.");
        return -1;
    }
    const std::string key = ccsText(items + 4, static_cast<std::size_t>(item.miLen));
    if (key.empty() || key.size() > static_cast<std::size_t>(KEY_MAX))
    {
        // A key the table cannot hold names no scan.
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "cSipCCScan not the first tag. Exit.");
        return -1;
    }
    int at = 4 + item.miLen;
    int rc = 0;
    cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, key.c_str());
    if (remove)
    {
        // The scan ended on the partner: it ends here too, without a copy
        // back.
        if (scan != nullptr)
            scan->clearCCobjectAndSubscr(scan->subscription(), false);
        else
            SIP_SYNC_TRACE(SIP_TRC_INFO, "cSipCCScan decode: CCSCAN not found. Nothing to remove (key = %s)",
                           key.c_str());
        cursor = items + len;
        length = len;
        return 1;
    }
    // The new scan takes the partner's key, so both nodes can find it under the same one.
    if (scan == nullptr)
        scan = cSipShmData::getNewCCScan(rc, key.c_str());
    if (scan == nullptr)
    {
        SIP_SYNC_TRACE(SIP_TRC_ERROR, "cSipCCScan decode: Unable to get new CCSCAN instance from shared memory");
        return -1;
    }
    // The object's items and its subscription's come in one loop: the
    // object message and the subscription message carry the same kinds.
    while (at + 4 <= len)
    {
        std::memcpy(&item, items + at, sizeof item);
        // An item that claims more bytes than are left stops the loop. What was applied before it
        // stays, and the length returned ends in front of it.
        if (item.miLen < 0 || at + 4 + item.miLen > len)
            break;
        const char* value = items + at + 4;
        if (item.meTag == cSipBaseAppl::TAG_STATE_TIME)
        {
            // The base reads its items through its end item.
            const char* base = items + at;
            // The base moves at itself, so nothing is added here; the loop goes on with the item
            // behind the base's part.
            scan->cSipBaseAppl::decode(base, len, at);
            continue;
        }
        if (item.meTag == cSubscription::eTagKeyDataSubscriptions)
        {
            // The subscription part ends the message.
            cSubscription* sub = scan->subscription();
            if (sub == nullptr)
            {
                // A subscription whose items go straight on to a dialog is
                // none.
                int next = at + 4 + item.miLen;
                // Starts at zero, so a message that ends here is not taken for one with a dialog.
                // The look-ahead steps over one optional port item before it checks for the
                // dialog.
                sipEncodeDecode::Header h{};
                if (next + 4 <= len)
                {
                    std::memcpy(&h, items + next, sizeof h);
                    if (h.meTag == cSubscription::eTagSubEpPort)
                    {
                        next += 4 + h.miLen;
                        if (next + 4 <= len)
                            std::memcpy(&h, items + next, sizeof h);
                    }
                }
                if (h.meTag == cSubscription::eTagKeyDataDialogs)
                {
                    SIP_SYNC_TRACE(SIP_TRC_ERROR, "cSipCCScan decode: ERROR - decoding dialog but no subscription");
                    return 1;
                }
                sub = getNewSubscription();
                if (sub == nullptr)
                {
                    SIP_SYNC_TRACE(SIP_TRC_ERROR, "cSipCCScan decode: ERROR - Failed to get a new Subscription");
                    return 1;
                }
                // Parent and subscription are linked by the pool indexes of this node, which need
                // not equal the partner's.
                sub->m_parent.Set(SIP_OBJ_CC_SCAN, cSipShmPtr::GetIndex(SIP_OBJ_CC_SCAN, scan));
                scan->m_subscription = pSipDynShmData->m_subscription->GetClassIndex(sub);
            }
            const char* sc = items + at;
            int remaining = len - at;
            // The dialog comes with the subscription's data, so its parent can be set to this scan
            // just after a successful decode.
            if (cSubscription::decode(sc, remaining, sub) == 0)
                if (cSipDialogBase* dialog = sub->getDialog())
                    dialog->m_parent.Set(SIP_OBJ_CC_SCAN, cSipShmPtr::GetIndex(SIP_OBJ_CC_SCAN, scan));
            at = len;
            break;
        }
        // The thread index is taken with a length of exactly 8; another length is traced as
        // unknown. Unknown items are stepped over by their length, so the items behind them are
        // still read.
        if (item.meTag == TAG_THREAD_IDX && item.miLen == 8)
            std::memcpy(&scan->m_threadIdx, value, 8);
        else if (item.meTag == TAG_BRANCH)
            ccsCopy(scan->m_branch, sizeof scan->m_branch, ccsText(value, static_cast<std::size_t>(item.miLen)));
        else
            SIP_SYNC_TRACE(SIP_TRC_ERROR, "UNKNOWN TAG %d of len %d Rcvd", item.meTag, item.miLen);
        at += 4 + item.miLen;
    }
    cursor = items + at;
    length = at;
    return 1;
}
