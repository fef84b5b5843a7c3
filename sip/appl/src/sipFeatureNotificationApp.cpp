// Message-waiting NOTIFYs of SMDI indications and the feature-status
// requests of lines.
#include "sipFeatureNotificationApp.h"

#include "QuvVytCom.h"
#include "VytCom.h"
#include "XlaContactAddr.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContact.h"
#include "sipMsg.h"
#include "sipMsgDialogData.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cctype>
#include <cstring>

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
// A SIP URI of user and host; without a user the URI is the host alone
// ("sip:@host" is no URI).
std::string fnaUri(const std::string& user, const std::string& host)
{
    return user.empty() ? "sip:" + host : "sip:" + user + "@" + host;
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
    SIP_TRACE(SIP_TRC_INFO, "FSN: event %d not taken", event.m_eventId);
    return 0;
}

void cSipFeatureNotificationApp::removeChild(cSipEventHandler* child)
{
    if (child != nullptr && child == static_cast<cSipEventHandler*>(m_transaction))
        m_transaction = nullptr;
    else
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] FSN:Child Ptr %p not Tx ptr", "FSN", "sipFeatureNotificationApp",
                  __LINE__, static_cast<void*>(child));
}

void cSipFeatureNotificationApp::buildMWIXmlBody(eFsnMwiStatus status, const std::string& bodyText, std::string& out)
{
    out = status == FSN_MWI_STATUS_ON ? "Messages-Waiting: yes\r\n" : "Messages-Waiting: no\r\n";
    out += bodyText;
    const bool endsInCrLf = bodyText.size() >= 2 && bodyText.compare(bodyText.size() - 2, 2, "\r\n") == 0;
    if (!bodyText.empty() && !endsInCrLf)
        out += "\r\n";
}

int cSipFeatureNotificationApp::processSmdiMwiMsg(const VytComMsg_t* msg)
{
    sSmdiMwiIndication mwi;
    if (msg == nullptr || msg->length <= 0 || msg->data == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] NULL pointer is received from VYT dispatcher.", "FSN",
                  "sipFeatureNotificationApp", __LINE__);
        return 0;
    }
    if (!sipDecodeSmdiMwi(msg->data, msg->length, mwi))
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] MWI indication of %d bytes dropped", "FSN",
                  "sipFeatureNotificationApp", __LINE__, msg->length);
        return 0;
    }
    cSipContact devices[SIP_MAX_ROUTING_CONTACTS];
    int count = 0;
    if (sipGetRoutingInformationFromXla(mwi.endpointId, devices, count) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] sipGetRoutingInformationFromXla failed, NOTIFY will not be sent",
                  "FSN", "sipFeatureNotificationApp", __LINE__);
        return 0;
    }
    int sent = 0;
    for (int i = 0; i < count; ++i)
        if (buildAndSendNotify(&devices[i], mwi.subscriber, mwi.callingParty, mwi.calledParty, mwi.status,
                               mwi.bodyText))
            ++sent;
    return sent;
}

bool cSipFeatureNotificationApp::buildAndSendNotify(const cSipContact* device, const std::string& subscriber,
                                                    const std::string& calling, const std::string& called,
                                                    eFsnMwiStatus status, const std::string& bodyText)
{
    if (device == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] pEP ptr=NULL. Cannot send Message Summary NOTIFY", "FSN",
                  "sipFeatureNotificationApp", __LINE__);
        return false;
    }
    char callId[129] = {};
    getNewCallId(callId, sizeof callId);
    std::string tag;
    getNewTag(tag);
    const std::string deviceHost = device->m_host;
    std::string mailboxUser = subscriber;
    std::string mailboxHost = deviceHost;
    if (!fnaIsNumber(subscriber))
        fnaUserHost(subscriber, mailboxUser, mailboxHost);
    std::string calledUser = called;
    std::string calledHost = deviceHost;
    if (!fnaIsNumber(called))
        fnaUserHost(called, calledUser, calledHost);
    std::string callingUser = calling;
    cConnHdl hdl;
    hdl.m_connId = device->m_connId;
    hdl.m_connPath = device->m_connPath;
    hdl.m_server2server = device->m_server2server;
    const char* own = sipCmnControl.getIpAddrDotted(hdl, XLA::CONTACT_ADDR_IPV4);
    std::string callingHost = own != nullptr ? own : "";
    if (!fnaIsNumber(calling))
        fnaUserHost(calling, callingUser, callingHost);

    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(callId, nullptr, "NOTIFY", getSipGroupId());
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Transaction resource issue.  NOTIFY not sent.", "FSN",
                  "sipFeatureNotificationApp", __LINE__);
        return false;
    }
    tx->m_txType = SIP_TX_NONINV_CLIENT;
    auto* msg = new cSipMsg();
    msg->m_host = deviceHost;
    msg->m_port = static_cast<uint16_t>(device->m_port);
    msg->m_transportType = WIB_TT_UDP;
    msg->m_connHdl = hdl;
    tx->m_connHdl = msg->m_connHdl;
    tx->m_transportType = msg->m_transportType;

    const std::string to = fnaUri(calledUser, calledHost);
    const std::string from = fnaUri(callingUser, callingHost);
    const std::string target =
        device->m_contactUri[0] != '\0'
            ? std::string(device->m_contactUri)
            : fnaUri(mailboxUser, deviceHost) + (device->m_port != 0 ? ":" + std::to_string(device->m_port) : "");
    const std::string contact = "<" + fnaUri(callingUser, callingHost) + ">";
    cSipMsgDialogData dd;
    dd.transportType = msg->m_transportType;
    dd.connHdl = msg->m_connHdl;
    dd.callId = callId;
    dd.localTag = tag.c_str();
    dd.localUri = from.c_str();
    dd.localContact = contact.c_str();
    dd.remoteUri = to.c_str();
    dd.remoteTarget = target.c_str();
    msg->buildRequestMandatoryPart(&dd, "NOTIFY", tx->m_branch, 1, sRSeq{}, 0, nullptr, false);
    msg->sipAddMaxForward(70);
    msg->addHeaders("Event: message-summary\r\nSubscription-State: active\r\n"
                    "Content-Type: application/simple-message-summary\r\n");
    std::string body;
    buildMWIXmlBody(status, bodyText, body);
    msg->sipAddContentLength(static_cast<int>(body.size()), true);
    msg->addBody(body);
    msg->m_msgId = sipConvertSipMsgStrToMsgId("NOTIFY");
    SIP_TRACE(SIP_TRC_INFO, "FSN: message-summary NOTIFY for mailbox %s@%s to %s:%d", mailboxUser.c_str(),
              mailboxHost.c_str(), deviceHost.c_str(), device->m_port);
    generateAndProcessEvent(tx, cSipEvent::eSendRequest, msg, nullptr);
    return true;
}

bool sendVytSvcReqToFSN(const unsigned char* buffer, int32_t length)
{
    VytComMsg_t msg{SRS_FSN_SVC_REQUEST, 16, length, const_cast<unsigned char*>(buffer)};
    if (QuvVytComSendMessage(SIP_FSN_ALIAS, &msg, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] failed to send VYT MSG to FSN Process", "FSN",
                  "sipFeatureNotificationApp", __LINE__);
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
