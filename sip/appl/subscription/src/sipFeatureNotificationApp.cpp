// Message-waiting NOTIFYs of SMDI indications and the feature-status
// requests of lines.
#include "sipFeatureNotificationApp.h"

#include "QuvVytCom.h"
#include "VytCom.h"
#include "XlaContactAddr.h"
#include "cMsgIPAddress.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "headerFields.h"
#include "sipCmnTxUtils.h"
#include "sipLineApp.h"
#include "sipShm.h"
#include "sipDialogMsg.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipThreads.h"
#include "sipContact.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "aliasList.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"
#include "sipErrorHandlerAppl.h"
#include "sipControl.h"
#include "sipUri.h"
#include "UceAddress.h"
#include "sipCmnSend.h"
#include "XdmEndpointContact.h"
#include "sipCmnContact.h"
#include "TtudMessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// A text field of a fixed width, cut at its first zero.
std::string fnaText(const unsigned char* p, int offset, int width)
{
    const auto* begin = reinterpret_cast<const char*>(p + offset);
    return std::string(begin, strnlen(begin, static_cast<std::size_t>(width)));
}

int32_t fnaWord(const unsigned char* p, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// A party block of 240 bytes: the SIP URI when its is-URI byte is set, else
// the directory number when its present byte is set, else nothing.
std::string fnaParty(const unsigned char* p, int block)
{
    if (p[block + 2] != 0)
        return fnaText(p, block + 111, 129);
    if (p[block] != 0)
        return fnaText(p, block + 6, 105);
    return {};
}

// A party text is a number when every character is a hexadecimal digit or
// one of "#()*+-" (an empty text too); otherwise it is a SIP URI.
bool fnaIsNumber(const std::string& text)
{
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && std::strchr("#()*+-", c) == nullptr)
            return false;
    return true;
}

// User and host of a SIP URI ("sip:" or "sips:" optional, parameters cut).
void fnaUserHost(const std::string& uri, std::string& user, std::string& host)
{
    std::string rest = uri;
    for (const char* scheme : {"sips:", "sip:"})
        if (rest.compare(0, std::strlen(scheme), scheme) == 0)
        {
            rest.erase(0, std::strlen(scheme));
            break;
        }
    const std::size_t at = rest.find('@');
    user = at == std::string::npos ? std::string() : rest.substr(0, at);
    host = at == std::string::npos ? rest : rest.substr(at + 1);
    const std::size_t end = host.find_first_of(":;>");
    if (end != std::string::npos)
        host.erase(end);
}
// The value of a URI parameter (";name=value"), empty when absent.
std::string fnaUriParam(const std::string& uri, const char* name)
{
    const std::string key = std::string(";") + name + "=";
    const std::size_t at = uri.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    const std::size_t end = uri.find_first_of(";>?", start);
    return uri.substr(start, end == std::string::npos ? std::string::npos : end - start).substr(0, 63);
}

// A SIP URI of user and host; without a user the URI is the host alone
// ("sip:@host" is no URI). An IPv6 address goes in brackets.
std::string fnaUri(const std::string& user, const std::string& host)
{
    const std::string h = sipUriHost(host);
    return user.empty() ? "sip:" + h : "sip:" + user + "@" + h;
}
} // namespace

bool sipDecodeSmdiMwi(const void* data, int32_t length, sSmdiMwiIndication& out)
{
    if (data == nullptr || length < sSmdiMwiIndication::SIZE)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    sSmdiMwiIndication m;
    m.subscriber = fnaText(p, 4, 64);
    if (fnaWord(p, 0) != 1)
        m.subscriber += "@" + fnaText(p, 68, 64);
    m.status = p[200] != 0 ? FSN_MWI_STATUS_ON : FSN_MWI_STATUS_OFF;
    // The summary lines run to the indication's endpoint id.
    m.bodyText = fnaText(p, 210, 724 - 210);
    m.endpointId = fnaWord(p, 724);
    m.calledParty = fnaParty(p, 932);
    m.callingParty = fnaParty(p, 1172);
    out = std::move(m);
    return true;
}

cSipFeatureNotificationApp::~cSipFeatureNotificationApp()
{
    if (m_transaction != nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Should never hit this code for reliable transportType");
        m_transaction->removeParent();
        m_transaction = nullptr;
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "Reliable transportType");
}

int cSipFeatureNotificationApp::process_event(cSipEvent& event)
{
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    m_statIndex = 0;
    if (rec != nullptr && (rec->epType == 3 || rec->epType == 4))
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN 2192: sipStatistics:epType =%d , OMM needs to be pegged", rec->epType);
        m_statIndex = static_cast<unsigned>(rec->epId);
    }
    const bool request = event.m_eventId == cSipEvent::eRequest ||
                         (event.m_eventId >= 302 && event.m_eventId <= 305);
    if (request && sip != nullptr && sipGetMsgID(sip, false) == SIP_MSG_NOTIFY)
    {
        if (processNotify(event) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Processing Notify message");
    }
    return 1;
}

void cSipFeatureNotificationApp::sendNXX(int status, const std::string& callId)
{
    if (m_transaction == nullptr)
        return;
    auto* answer = new cSipMsg();
    const std::string headers = "Call-ID: " + callId +
                                "\r\nEvent: message-summary\r\nMax-Forwards: 70\r\nSubscription-State: active\r\n";
    // The answer is counted for the sender's endpoint (its statistics index).
    if (m_transaction->sendResponse(status, answer, headers.c_str(), nullptr, m_statIndex) != 0)
    {
        delete answer;
        return;
    }
    answer->m_transportType = m_transaction->m_transportType;
    answer->m_connHdl = m_transaction->m_connHdl;
    generateEvent(m_transaction, status < 300 ? cSipEvent::eSend2XX : cSipEvent::eSend4XX, answer);
}

int sipFindVoiceMailServer(cSip* sip, int32_t& profileId, int32_t& epId, std::string& alias)
{
    profileId = 0;
    epId = 0;
    alias.clear();
    if (sip == nullptr)
        return 1;
    aliasList aliases;
    aliases.setAlias(0, sip->getTopContactUser().c_str());
    // The connection alias of the top Contact (host, or host:port and host).
    std::string host;
    if (sipSetAliasBasedOnTopContact(sip, alias, host) != 0)
    {
        aliases.setAlias(1, alias.c_str());
        aliases.setAlias(2, host.c_str());
    }
    aliases.m_searchOrder = 1;
    XLA::XlaEpInfoReplyMsg reply;
    const int result = getEpstateFromXLA(&aliases, reply, nullptr, false);
    if (result == 0)
    {
        profileId = reply.m_epProfileId;
        epId = reply.m_epId;
    }
    return result;
}

namespace
{
// Whether the transport source of the message (its address and port, or
// its address alone) is a provisioned voice-mail endpoint. The Contact and
// From of an out-of-dialog NOTIFY are the sender's own words; only the
// address it came from tells who sent it.
bool sentByVoiceMailEndpoint(const sip_msg_struct_t& rec)
{
    char host[IP_ADDRESS_TEXT_SIZE] = {};
    const char* text = rec.m_remoteAddr.m_addr.getIPAddressText(host, sizeof host);
    if (text == nullptr || *text == '\0')
        return false;
    const std::string withPort = std::string(text) + ":" + std::to_string(rec.m_remoteAddr.m_port);
    aliasList aliases;
    aliases.setAlias(0, withPort.c_str());
    aliases.setAlias(1, text);
    aliases.m_searchOrder = 1;
    XLA::XlaEpInfoReplyMsg reply;
    if (getEpstateFromXLA(&aliases, reply, nullptr, false) != 0 || reply.m_epId <= 0)
        return false;
    return (reply.m_attributes & XLA::EP_ATTR_VOICE_MAIL) != 0;
}
} // namespace

int cSipFeatureNotificationApp::processNotify(cSipEvent& event)
{
    auto* tx = dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler);
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    if (tx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NOTIFY event received without a sender");
        return 0;
    }
    m_transaction = tx;
    cSip* sip = rec->pSipObject;
    const std::string callId = sip->getCallId();
    std::string package;
    if (sip->getParserInfo() != nullptr && sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
        package = sip->getParserInfo()->event.package;
    if (strcasecmp(package.c_str(), "message-summary") != 0)
    {
        sendNXX(489, callId);
        return -1;
    }
    if (!sentByVoiceMailEndpoint(*rec))
    {
        SIP_TRACE(SIP_TRC_ERROR, "message-summary NOTIFY %s not from a voice-mail endpoint: refused", callId.c_str());
        sendNXX(403, callId);
        return -1;
    }
    sendNXX(200, callId);

    // The summary as the parse entry decoded it from the message-summary
    // part of the body (whatever part of a multipart body it came in): the
    // Messages-Waiting flag and the lines after that line.
    const auto* sms = dynamic_cast<const cSms*>(rec->pSmsObject);
    const bool waiting = sms != nullptr && sms->m_mwiFlag == 1;
    const bool toParsed = sip->getParserInfo() != nullptr && sip->getParserInfo()->to.present;
    const std::string lines = toParsed && sms != nullptr ? std::string(sms->m_text, strnlen(sms->m_text, sizeof sms->m_text))
                                                         : std::string();
    if (lines.empty())
        SIP_TRACE(SIP_TRC_INFO, "INFO: smsVoicemailHdr is not present in the NOTIFY message.");
    std::string toUser = sipToUriUser(sip);
    sipTrimBlanks(toUser);
    const sipdlg::sUriParts to = sipdlg::uriParts(sipdlg::to(*sip).uri);
    std::string fromUser = sipFromUriUser(sip);
    sipTrimBlanks(fromUser);
    sSmdiMwiRequest request;
    sSmdiMailbox owner;
    const bool byRequestUri = sipControl.m_start.mwiUseTranslatorOutputDn;
    if (byRequestUri)
    {
        const sipdlg::sUriParts ruri = sipdlg::uriParts(sipdlg::requestUri(*sip));
        owner.user = ruri.user;
        owner.host = ruri.host;
        owner.maddr = fnaUriParam(sipdlg::requestUri(*sip), "maddr");
    }
    if (!sipBuildSmdiMwiRequest(toUser, to.host, fromUser, sipFromUriHost(sip), waiting, lines, request,
                                byRequestUri ? &owner : nullptr))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Data length is greater than:%d, ignore the request...", sSmdiMwiRequest::DATA_MAX + 1);
        return -1;
    }
    // The voice-mail system as the translation data knows it, by its top
    // Contact.
    int result = 0;
    if (sip->getParserInfo() != nullptr && sip->getParserInfo()->contact.present)
    {
        const std::string contactUser = sip->getTopContactUser();
        std::string alias;
        int32_t profileId = 0;
        int32_t epId = 0;
        result = sipFindVoiceMailServer(sip, profileId, epId, alias);
        if (result == 0)
        {
            std::memcpy(request.bytes + kSmdiVmServerProfileIdAt, &profileId, sizeof(int32_t));
            std::memcpy(request.bytes + kSmdiVmServerEndpointIdAt, &epId, sizeof(int32_t));
            SIP_TRACE(SIP_TRC_INFO, "SMDI: End point profile ID %d for:%s(/%s).", profileId, contactUser.c_str(), alias.c_str());
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "SMDI: End point profile for:%s(/%s) not found.", contactUser.c_str(), alias.c_str());
    }
    else
        SIP_TRACE(SIP_TRC_ERROR,
                  "SMDI: No Contact header in message from SIP EP or "
                  "Quv/Sip/Profile_validate_based_on_contact is NO..");
    VytComMsg_t out{SRS_SMDI_MWI_REQUEST, 16, sSmdiMwiRequest::SIZE, request.bytes};
    if (VytComSendMessage(SIP_SMDI_ALIAS, &out, 2) != VytSuccess)
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: UAGATE failed to send MWI to smdiMgr; errorNo=%d", ___VytErrno);
    return result;
}

void cSipFeatureNotificationApp::removeChild(cSipEventHandler* child)
{
    if (child != nullptr && child == static_cast<cSipEventHandler*>(m_transaction))
        m_transaction = nullptr;
    else
        // The handler is named by the low 32 bits of its address.
        SIP_TRACE(SIP_TRC_ERROR, "FSN:Child Ptr %x not Tx ptr",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(child)));
}

void cSipFeatureNotificationApp::buildMWIXmlBody(eFsnMwiStatus status, const std::string& bodyText, std::string& out)
{
    out = status == FSN_MWI_STATUS_ON ? "Messages-Waiting: yes\r\n" : "Messages-Waiting: no\r\n";
    out += bodyText;
    const bool endsInCrLf = bodyText.size() >= 2 && bodyText.compare(bodyText.size() - 2, 2, "\r\n") == 0;
    if (!bodyText.empty() && !endsInCrLf)
        out += "\r\n";
}

int cSipFeatureNotificationApp::isKeysetSubscriber(int32_t endpointId)
{
    XLA::XlaEpInfoReplyMsg reply;
    aliasList byId;
    byId.m_epId = endpointId;
    const int rc = getEpstateFromXLA(&byId, reply, nullptr, false);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "MWI: End point profile not found");
        return rc;
    }
    return (reply.m_attributes & 0x40) == 0 ? 1 : 0;
}

int cSipFeatureNotificationApp::processSmdiMwiMsg(const VytComMsg_t* msg)
{
    sSmdiMwiIndication mwi;
    if (msg == nullptr || msg->length <= 0 || msg->data == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL pointer is received from VYT dispatcher.");
        return 0;
    }
    if (!sipDecodeSmdiMwi(msg->data, msg->length, mwi))
    {
        SIP_TRACE(SIP_TRC_ERROR, "MWI indication of %d bytes dropped", msg->length);
        return 0;
    }
    if (isKeysetSubscriber(mwi.endpointId) == 0)
    {
        // A keyset: the devices on which the subscriber's line is the prime
        // line, from the head of the line's contacts.
        cLinkedList<cSipContactList> contacts("MWI line contacts");
        if (getLineContactList(mwi.subscriber.c_str(), &contacts, nullptr) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "getLineContactList failed, NOTIFY will not be sent");
            return 0;
        }
        int sent = 0;
        bool walking = true;
        while (cSipContactList* entry = contacts.removeFront())
        {
            walking = walking && entry->m_prime;
            if (walking && buildAndSendNotify(&entry->m_contact, mwi.subscriber, mwi.callingParty, mwi.calledParty,
                                              mwi.status, mwi.bodyText))
                ++sent;
            delete entry;
        }
        return sent;
    }
    cSipContact devices[SIP_MAX_ROUTING_CONTACTS];
    int count = 0;
    if (sipGetRoutingInformationFromXla(mwi.endpointId, devices, count) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipGetRoutingInformationFromXla failed, NOTIFY will not be sent");
        return 0;
    }
    // Provisioned host names become the addresses they resolve to.
    cSipContact resolved[SIP_MAX_ROUTE_CONTACTS];
    int resolvedCount = 0;
    sipResolveFQDN(devices, count, "Provisioned Host", resolved, resolvedCount);
    int sent = 0;
    for (int i = 0; i < resolvedCount; ++i)
        if (buildAndSendNotify(&resolved[i], mwi.subscriber, mwi.callingParty, mwi.calledParty, mwi.status,
                               mwi.bodyText))
            ++sent;
    return sent;
}

void sipSendXdmNotifyFailure(const cSipContactList& contact, int32_t endpointId)
{
    XdmEndpointContact_t record;
    record.setUnassigned();
    record.m_endpointId = endpointId;
    std::snprintf(record.m_contactAlias, sizeof record.m_contactAlias, "%.*s", 131, contact.m_aor);
    record.setHost(contact.m_contact.m_host);
    record.m_port = contact.m_contact.m_port;
    record.setAttribute(kXdmContactNotifyFailed, true);
    unsigned char image[XdmEndpointContact_t::IMAGE_SIZE] = {};
    const int length = record.image(image, sizeof image);
    VytComMsg_t msg{static_cast<int32_t>(SRS_XDM_CONTACT_NOTIFY_FAILURE), 16, length, image};
    if (QuvVytComSendMessage(SIP_XDM_DISP_GROUP_ALIAS, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "UAGATE failed to send XDM to XDM_DISP_GROUP_ALIAS; errorNo=%d", ___VytErrno);
}

bool cSipFeatureNotificationApp::buildAndSendNotify(const cSipContact* device, const std::string& subscriber,
                                                    const std::string& calling, const std::string& called,
                                                    eFsnMwiStatus status, const std::string& bodyText)
{
    if (device == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pEP ptr=NULL. Cannot send Message Summary NOTIFY");
        return false;
    }
    char callId[129] = {};
    getNewCallId(callId, sizeof callId);
    std::string tag;
    getNewTag(tag);
    const std::string deviceHost = device->m_host;
    cConnHdl hdl;
    hdl.m_connId = device->m_connId;
    hdl.m_connPath = device->m_connPath > 3 ? 0 : device->m_connPath;
    hdl.m_server2server = device->m_server2server;
    std::string mailboxUser = subscriber;
    std::string mailboxHost = deviceHost;
    if (!fnaIsNumber(subscriber))
        fnaUserHost(subscriber, mailboxUser, mailboxHost);
    std::string calledUser = called;
    std::string calledHost = deviceHost;
    if (!fnaIsNumber(called))
        fnaUserHost(called, calledUser, calledHost);
    std::string callingUser = calling;
    std::string callingHost = localViaDomain(device->m_server2server, XLA::CONTACT_ADDR_IPV4);
    if (!fnaIsNumber(calling))
        fnaUserHost(calling, callingUser, callingHost);

    // The next hop: the device, or the proxy its registered contact is
    // routed through.
    sipRouteInfo route;
    route.host = deviceHost;
    route.port = static_cast<uint16_t>(device->m_port);
    route.transportType = xlaTransport2ttudTransport(device->m_contactAttr);
    route.connHdl = hdl;
    std::list<std::string> routes;
    cSipContactList found;
    const bool registered = getContactFromList(mailboxUser.c_str(), mailboxHost.c_str(), device->m_port, true,
                                               found.m_contact, false, 0, 0) == 0;
    if (registered && found.m_contact.m_assocEpId != 0)
    {
        std::snprintf(found.m_aor, sizeof found.m_aor, "%s", mailboxUser.c_str());
        bool proxy = false;
        bool bypassAllowed = true;
        if (routeThruProxy(&found, false, route, proxy, false, 0, routes, bypassAllowed, nullptr))
            SIP_TRACE(SIP_TRC_INFO, "(%s) Notify using proxy subscriber - host %s port %d", callId, route.host.c_str(), route.port);
        else if (!bypassAllowed)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "(%s) routeThruProxy failed, and does not allow proxy bypass. Do not send Notify.", callId);
            XLA::EndpointData owner;
            const std::string aor = mailboxUser;
            const int32_t epId = getEPdataSIPURL(&aor, 1, owner) == 0 ? owner.m_epId : 0;
            sipSendXdmNotifyFailure(found, epId);
            return false;
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Proxy bypass allowed. Sending Notify directly to - host %s port %d", callId, deviceHost.c_str(), device->m_port);
            route.host = deviceHost;
            route.port = static_cast<uint16_t>(device->m_port);
            route.transportType = xlaTransport2ttudTransport(device->m_contactAttr);
            route.connHdl = hdl;
            routes.clear();
        }
        if (route.transportType == 3)
            route.transportType = xlaTransport2ttudTransport(device->m_contactAttr);
    }
    const bool tls = route.transportType == WIB_TT_TLS;

    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId, nullptr, "NOTIFY", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Transaction resource issue.  NOTIFY not sent.");
        return false;
    }
    auto* msg = new cSipMsg();
    msg->m_host = route.host;
    msg->m_port = route.port;
    msg->m_transportType = route.transportType;
    msg->m_connHdl = route.connHdl;
    // Address types: the device's from its translation-data attributes; the
    // IP versions of the device and of the next hop, which an appliance's Via
    // follows.
    const XLA::ContactAddrType addrType = XLA::TblContact::getContactAddrType(device->m_contactAttr);
    msg->m_xlaAddrType = addrType;
    const XLA::ContactAddrType deviceIpVer = getIPversion4Tamrel(deviceHost, addrType);
    const XLA::ContactAddrType hopIpVer = getIPversion4Tamrel(route.host, addrType);
    const auto isIpVersion = [](XLA::ContactAddrType t) {
        return t == XLA::CONTACT_ADDR_IPV4 || t == XLA::CONTACT_ADDR_IPV6;
    };
    if (isIpVersion(deviceIpVer))
        msg->m_contactAddrTypeIPver = deviceIpVer;
    if (isIpVersion(hopIpVer))
        msg->m_viaAddrTypeIPver = hopIpVer;
    else
        SIP_TRACE(SIP_TRC_ERROR, "bad IP version %d of the next hop %s; kept %d", static_cast<int>(hopIpVer), route.host.c_str(),
                  static_cast<int>(msg->m_viaAddrTypeIPver));
    tx->m_txType = SIP_TX_NONINV_CLIENT;
    tx->m_connHdl = route.connHdl;
    tx->m_transportType = route.transportType;
    tx->m_extraReport = sipGetVipStatusFromXla(mailboxUser.c_str());
    tx->setRemoteTarget(false, called.c_str(), deviceHost.c_str(), 0);

    // The contact found names its own URI; else the mailbox at the next hop,
    // with the transport when it is a connection-oriented one.
    const char* const transportParam = route.transportType == WIB_TT_TLS   ? ";transport=tls"
                                       : route.transportType == WIB_TT_TCP ? ";transport=tcp"
                                                                           : "";
    const std::string target = registered && found.m_contact.m_contactUri[0] != '\0'
                                   ? std::string(found.m_contact.m_contactUri)
                                   : fnaUri(mailboxUser, route.host) + transportParam;
    const std::string to = (tls ? "sips:" : "sip:") + fnaUri(calledUser, calledHost).substr(4);
    const std::string from = fnaUri(callingUser, callingHost);
    // The Contact names this node for the calling user, on the next hop's
    // connection and transport.
    std::string own;
    sipBuildLocalTargetUri(own, false, callingUser.empty() ? nullptr : callingUser.c_str(), route.connHdl,
                           msg->contactAddrType(), static_cast<transportType_t>(route.transportType));
    const std::string contact = "<" + own + ">";
    cSipMsgDialogData dd;
    dd.transportType = msg->m_transportType;
    dd.connHdl = msg->m_connHdl;
    dd.callId = callId;
    dd.localTag = tag.c_str();
    dd.localUri = from.c_str();
    dd.localContact = contact.c_str();
    dd.remoteUri = to.c_str();
    dd.remoteTarget = target.c_str();
    // Route headers only for a route of two or more entries.
    const std::vector<std::string> hops(routes.begin(), routes.end());
    if (hops.size() >= 2)
    {
        dd.looseRouting = true;
        for (const std::string& h : hops)
            if (dd.routeCount < cSipMsgDialogData::MAX_ROUTES)
                dd.routes[dd.routeCount++] = h.c_str();
    }
    msg->buildRequestMandatoryPart(&dd, "NOTIFY", tx->m_branch, 1, sRSeq{}, 0, nullptr, false);
    msg->addHeaders("Event: message-summary\r\nSubscription-State: active\r\n");
    msg->sipAddMaxForward(70);
    msg->addHeaders("Content-Type: application/simple-message-summary\r\n");
    std::string body;
    buildMWIXmlBody(status, bodyText, body);
    msg->sipAddContentLength(static_cast<int>(body.size()), true);
    msg->addBody(body);
    msg->m_msgId = SIP_MSG_TYPE_NOTIFY;
    msg->setDetailsForStatistics(cSipEvent::eSendRequest, "NOTIFY", 0, "");
    // The answers go to an error handler: a supervision time-out asks for a
    // test audit of the device.
    auto* handler = new cSipErrorHandlerAppl();
    handler->setEndpointAuditInfo(mailboxUser, mailboxHost, device->m_port, route.transportType, 0);
    tx->m_parent.Set(static_cast<cSipEventHandler*>(handler));
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg, nullptr);
    return true;
}

namespace
{
// A generic address element of 200 bytes at the offset: a number (kind 1:
// at most 31 digits, numbering plan and nature of address) or a SIP URI's
// user and host (kind 4, at most 63 characters each).
void fnaNumberElement(unsigned char* p, const std::string& digits, int32_t npi, int32_t noa)
{
    const int32_t kind = 1;
    std::memcpy(p, &kind, 4);
    std::memcpy(p + 4, digits.data(), std::min<std::size_t>(digits.size(), 31));
    std::memcpy(p + 36, &npi, 4);
    std::memcpy(p + 40, &noa, 4);
}

void fnaUriElement(unsigned char* p, const std::string& user, const std::string& host)
{
    const int32_t kind = 4;
    std::memcpy(p, &kind, 4);
    std::memcpy(p + 4, user.data(), std::min<std::size_t>(user.size(), 63));
    std::memcpy(p + 68, host.data(), std::min<std::size_t>(host.size(), 63));
}

// A party number block of 240 bytes: a directory number or a SIP URI.
void fnaPartyBlock(unsigned char* p, const std::string& party, bool isUri)
{
    p[5] = 1;
    p[6 + 43] = 1;
    p[0] = 1;
    p[2] = isUri ? 1 : 0;
    if (isUri)
        std::memcpy(p + 111, party.data(), std::min<std::size_t>(party.size(), 128));
    else
        std::memcpy(p + 6, party.data(), std::min<std::size_t>(party.size(), 42));
}
} // namespace

namespace
{
// A mailbox number: one with a "+" or a configured service prefix (or with
// no prefix configured) carries no classification; any other is
// classified as configured, else by the address element itself.
void fnaMailboxNumber(unsigned char* p, const std::string& digits)
{
    if ((!digits.empty() && digits[0] == '+') || isNationalPrefix(digits) || isInternationalPrefix(digits))
    {
        fnaNumberElement(p, digits, 0, 0);
        return;
    }
    switch (sipControl.m_start.mwiNatureOfAddress)
    {
    case 1: fnaNumberElement(p, digits, 1, 3); return;
    case 2: fnaNumberElement(p, digits, 1, 4); return;
    default: {
        sUceGenericAddressElement element;
        element.init();
        element.setE164Address(std::string_view(digits).substr(0, 31));
        std::memcpy(p, &element, sizeof element);
        return;
    }
    }
}
} // namespace

bool sipBuildSmdiMwiRequest(const std::string& toUser, const std::string& toHost, const std::string& fromUser,
                            const std::string& fromHost, bool waiting, const std::string& lines,
                            sSmdiMwiRequest& out, const sSmdiMailbox* owner)
{
    std::memset(out.bytes, 0, sizeof out.bytes);
    if (lines.size() > static_cast<std::size_t>(sSmdiMwiRequest::DATA_MAX))
        return false;
    unsigned char* p = out.bytes;
    if (owner != nullptr)
    {
        // The mailbox owner is the request URI's user; the To user is the
        // original called party.
        if (fnaIsNumber(owner->user))
            fnaMailboxNumber(p, owner->user);
        else
        {
            fnaUriElement(p, owner->user, owner->host);
            std::memcpy(p + 132, owner->maddr.data(), std::min<std::size_t>(owner->maddr.size(), 63));
        }
        if (fnaIsNumber(toUser))
            fnaPartyBlock(p + 928, toUser, false);
        else
            fnaPartyBlock(p + 928, toUser + "@" + toHost, true);
    }
    // Mailbox owner and original called party: the To user.
    else if (fnaIsNumber(toUser))
    {
        fnaMailboxNumber(p, toUser);
        fnaPartyBlock(p + 928, toUser, false);
    }
    else
    {
        fnaUriElement(p, toUser, toHost);
        fnaPartyBlock(p + 928, toUser + "@" + toHost, true);
    }
    std::memcpy(p + 200, lines.data(), lines.size());
    // The voice-mail system and the calling party: the From user.
    const bool plus = !fromUser.empty() && fromUser[0] == '+';
    std::string calling = fromUser;
    if (plus)
    {
        calling.clear();
        for (char c : fromUser)
            if (std::strchr("()+-", c) == nullptr)
                calling += c;
    }
    if (plus)
        fnaNumberElement(p + 712, calling, 1, 4);
    else if (fnaIsNumber(fromUser))
        fnaNumberElement(p + 712, fromUser, 0, 0);
    else
        fnaUriElement(p + 712, fromUser, fromHost);
    if (fnaIsNumber(calling))
        fnaPartyBlock(p + 1168, calling, false);
    else
        fnaPartyBlock(p + 1168, calling + "@" + fromHost, true);
    const int32_t action = waiting ? 2 : 1;
    std::memcpy(p + 916, &action, 4);
    return true;
}

int cSipFeatureNotificationApp::processVYTMessage(const VytComMsg_t* msg)
{
    if (msg == nullptr || msg->type != SRS_FSN_RESPONSE)
    {
        processSmdiMwiMsg(msg);
        return 1;
    }
    // The answer's fields read here end with its forwarding status.
    constexpr int32_t kFsnResponseSize = 160;
    if (msg->data == nullptr || msg->length < kFsnResponseSize)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pBaseMsg == NULL");
        return 1;
    }
    const auto* p = static_cast<const unsigned char*>(msg->data);
    const std::string dn = fnaText(p, 4, 16);
    const int32_t summation = fnaWord(p, 20);
    const auto mwi = static_cast<eFsnMwiStatus>(fnaWord(p, 24));
    const int32_t cfu = fnaWord(p, 156);
    SIP_TRACE(SIP_TRC_INFO, "FSN: dn=%s, cfSummationStatus=%d, mwiStatus=%d, CFU_status=%d", dn.c_str(), summation,
              static_cast<int>(mwi), cfu);
    // 1, unless the line look-up writes its return code here (0 when the
    // DN's line was found).
    int result = 1;
    if (cfu == 1 || cfu == 2)
    {
        cSipLineApp* line = cSipShmData::findLineAppByKey(dn.c_str(), result);
        if (line != nullptr)
            line->updateCfwStatusIfItChanged(cfu == 2);
        else
        {
            SIP_TRACE(SIP_TRC_ERROR, "No lineApp exists for %s !!", dn.c_str());
        }
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "SRS_FSN_RESPONSE Not FSN_CFU_STATUS_INACTIVE OR FSN_CFU_STATUS_ACTIVE (%d)", cfu);
    // Statuses 0 and 3 ask for no message-waiting NOTIFY.
    const bool notify = mwi != FSN_MWI_STATUS_NONE && static_cast<int32_t>(mwi) != 3;
    // The device of the answer (128 bytes from byte 28).
    const std::string host = fnaText(p, 28, 64);
    if (host.empty())
    {
        // No device named: the DN's line contacts; of a keyset number only
        // the prime-line devices at the head of the list.
        SIP_TRACE(SIP_TRC_INFO, "DN= %s ipAddress is not set in UceMsg", dn.c_str());
        // The contacts are read whatever the status; each one taken is
        // notified only when there is a status to tell.
        cLinkedList<cSipContactList> contacts("FSN line contacts");
        if (getLineContactList(dn.c_str(), &contacts, nullptr) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "getLineContactList failed for DN %s", dn.c_str());
            return result;
        }
        const bool keyset = isKeysetNumber(dn.c_str());
        bool taking = true;
        while (cSipContactList* entry = contacts.removeFront())
        {
            taking = taking && (!keyset || entry->m_prime);
            if (taking && notify)
                buildAndSendNotify(&entry->m_contact, dn, dn, dn, mwi, "");
            delete entry;
        }
        return result;
    }
    if (!notify)
        return result;
    cSipContact device;
    std::snprintf(device.m_host, sizeof device.m_host, "%s", host.c_str());
    device.m_port = fnaWord(p, 28 + 68);
    // The device's transport (0 UDP, 1 TCP, 2 TLS), as the contact
    // attribute the NOTIFY's builder maps to the transport.
    const int32_t transport = fnaWord(p, 28 + 72);
    device.m_contactAttr = transport == WIB_TT_TCP ? 0x2u : transport == WIB_TT_TLS ? 0x4u : 0u;
    device.m_connId = fnaWord(p, 28 + 76);
    const int32_t path = fnaWord(p, 28 + 80);
    device.m_connPath = path > 3 ? 0 : path;
    device.m_server2server = p[28 + 84] != 0;
    buildAndSendNotify(&device, dn, dn, dn, mwi, "");
    return result;
}

bool sendVytSvcReqToFSN(const unsigned char* buffer, int32_t length)
{
    VytComMsg_t msg{SRS_FSN_SVC_REQUEST, 16, length, const_cast<unsigned char*>(buffer)};
    if (QuvVytComSendMessage(SIP_FSN_ALIAS, &msg, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "failed to send VYT MSG to FSN Process");
        return true;
    }
    return false;
}

bool sipConstructAndSendSvcReqToFSN(const char* dn, int32_t serviceId)
{
    unsigned char buffer[164] = {};
    if (dn != nullptr)
        std::strncpy(reinterpret_cast<char*>(buffer), dn, 15);
    buffer[15] = 0;
    std::memcpy(buffer + 16, &serviceId, sizeof serviceId);
    const int32_t kind = 2;
    std::memcpy(buffer + 20, &kind, sizeof kind);
    return sendVytSvcReqToFSN(buffer, sizeof buffer);
}
