// Dialog target audit and call look-ups: the registrar's audit of a dialog's
// remote target and of the inaccessible endpoints on an INVITE's path, the
// call context behind a dialog, and the established call of an endpoint
// that a subscription refers to.
#include "XdmEndpointAudit.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipMaintaince.h"
#include "sipProxyData.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipViaParts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A part of the remote target text, at most size characters; empty unless
// it lies inside the text.
std::string targetPart(const cContactSet& target, const sUriSpan& span, std::size_t size)
{
    const std::size_t textLength = ::strnlen(target.m_contact, sizeof(target.m_contact));
    if (span.offset < 0 || span.length <= 0 ||
        static_cast<std::size_t>(span.offset) + static_cast<std::size_t>(span.length) > textLength)
        return {};
    return std::string(target.m_contact + span.offset, std::min<std::size_t>(static_cast<std::size_t>(span.length), size));
}

// Second attribute word: the endpoint is inaccessible.
constexpr uint32_t kInvitePathInaccessible = 0x2000;
// User and host of the Contact must fit their 128-byte areas.
constexpr std::size_t kInvitePathPartMax = 127;
constexpr uint32_t kInvitePathPortMax = 999999999;

// The aliases of one Via, in the order they are asked. The Contact stands
// for the bottom Via (the sender) only when aliases carry ports, and for the
// one Via of an INVITE sent straight to the request URI's host always.
std::vector<std::string> invitePathViaAliases(const std::string& viaHost, int viaPort, const std::string& contactHost,
                                              uint32_t contactPort, bool bottom, bool single)
{
    const bool withPorts = sipCmnControl.auth().m_centralSbcSupport != 0;
    std::vector<std::string> aliases;
    if ((bottom || single) && withPorts)
        aliases.push_back(contactHost + ":" + std::to_string(contactPort));
    if (single || (bottom && withPorts))
        aliases.push_back(contactHost);
    if (withPorts)
        aliases.push_back(viaHost + ":" + std::to_string(viaPort));
    aliases.push_back(viaHost);
    return aliases;
}
} // namespace

int sipRequestAuditOnTargetEP(cSipDialogBase* dialog, int auditKind)
{
    if (dialog == nullptr)
        return 1;
    const cContactSet& target = dialog->m_remoteTargetSet;
    const std::string user = targetPart(target, target.m_offsets.user, 63);
    const std::string host = targetPart(target, target.m_offsets.host, 63);
    const std::string transport = targetPart(target, target.m_offsets.transport, 15);
    const uint32_t port = target.m_offsets.port;
    int32_t epId = dialog->getEpIdFromCallAppl();
    if (epId == 0)
    {
        const cSipDialogHeapBlock* block = dialog->heapBlock();
        const cSipProxyData* proxy = block != nullptr ? block->m_proxyData : nullptr;
        epId = proxy != nullptr && proxy->m_epId != 0 ? proxy->m_epId : dialog->m_contactEpId;
    }
    const transportType_t type = transport.empty() ? WIB_TT_UDP : enumTransportType(transport.c_str());
    cSipAuditEpApp::sipSendAuditRequestToXdm(user.c_str(), host.c_str(), static_cast<unsigned>(epId),
                                             static_cast<unsigned short>(port), type,
                                             static_cast<XdmEndpointAuditType>(auditKind), nullptr);
    return 0;
}

int sipCheckEndpointsOnInvitePath(cSipContext* ctx)
{
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog == nullptr)
        return 1;
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    const cContactSet& contact = dialog->m_remoteTargetSet;
    const std::string user = targetPart(contact, contact.m_offsets.user, kInvitePathPartMax + 1);
    std::string contactHost = targetPart(contact, contact.m_offsets.host, kInvitePathPartMax + 1);
    const uint32_t contactPort = std::min(contact.m_offsets.port, kInvitePathPortMax);
    if (contactHost.empty() || user.size() > kInvitePathPartMax || contactHost.size() > kInvitePathPartMax)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Cannot check EP's state. Contact Host is empty. ");
        return 1;
    }
    const cSipTransactionBase* tx = dialog->findTransactionByBranch(ctx->m_topViaBranch);
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Cannot find tx associated with this call");
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "contactUser= %s, contactHost= %s, contactPort= %d.", user.c_str(),
                   contactHost.c_str(), static_cast<int>(contactPort));

    std::string ruriUser;
    std::string ruriHost;
    uint32_t ruriPort = 0;
    ctx->getRequestUriParts(ruriUser, ruriHost, ruriPort);
    const int count = tx->m_count;
    // The basic call and keyset lines know their sender already: only the
    // proxies in front of it are looked at.
    const int32_t kind = ctx->getApplKind();
    const int last = kind == SIP_APPL_BASIC_CALL || kind == SIP_APPL_KEYSET_LINE ? count - 1 : count;
    for (int i = 0; i < last; ++i)
    {
        const char* hostText = tx->getViaHost(i);
        if (hostText == nullptr || *hostText == '\0')
            continue;
        const std::string viaHost = hostText;
        const char* protocolText = tx->getViaProtocol(i);
        const std::string protocol = protocolText != nullptr ? protocolText : "";
        const int viaPort = tx->getViaPort(i) != 0 ? tx->getViaPort(i) : sipparts::defaultPortOf(protocol);
        const bool bottom = i == count - 1;
        const bool single = count == 1 && viaHost == ruriHost;
        const std::vector<std::string> aliases =
            invitePathViaAliases(viaHost, viaPort, contactHost, contactPort, bottom, single);
        std::vector<const char*> texts;
        for (const std::string& a : aliases)
            texts.push_back(a.c_str());
        XLA::XlaEpInfoReplyMsg reply;
        if (getEpstateFromXLA(texts.data(), static_cast<int>(texts.size()), reply) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Cannot check EP's state. getEpstateFromXLA() failed for %s.",
                           aliases.back().c_str());
            continue;
        }
        if ((reply.m_attributes2 & kInvitePathInaccessible) == 0)
        {
            SIP_CALL_TRACE(
                SIP_TRC_INFO, traced, traceId,
                "Endpoint %s (epId=%d) is ACCESSIBLE, no audit required, attrs=0x%0x, attrs2=0x%0x, attrs3=0x%0x",
                aliases.back().c_str(), reply.m_epId, reply.m_attributes, reply.m_attributes2, reply.m_attributes3);
            continue;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Endpoint is INACCESSBILE %s w/EpId %d. Requesting Audit from XDM", aliases.back().c_str(),
                       reply.m_epId);
        // A proxy is audited by its provisioned name (its Via host when it
        // has none), which then also stands for the Contact host in the
        // later look-ups.
        std::string host = contactHost;
        if (!bottom)
        {
            host = reply.m_epName[0] != '\0'
                       ? std::string(reply.m_epName, ::strnlen(reply.m_epName, sizeof reply.m_epName))
                       : viaHost;
            if (reply.m_epName[0] != '\0')
                contactHost = host;
        }
        cSipAuditEpApp::sipSendAuditRequestToXdm(user.c_str(), host.c_str(), static_cast<unsigned>(reply.m_epId),
                                                 static_cast<unsigned short>(contactPort),
                                                 enumTransportType(protocol.c_str()), IMMEDIATE_AUDIT, nullptr);
    }
    return 0;
}

cSipContext* getContextFromDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return nullptr;
    auto* appl = dynamic_cast<cSipBaseCallpAppl*>(dialog->m_parent.Get());
    return appl != nullptr ? appl->getCallContext() : nullptr;
}

int findActiveCallForSpecificendpoint(cUagateEndPointInfo* endpoint, cSubscription* subscription,
                                      cSipContext*& match, cSipContext*& examined)
{
    if (endpoint == nullptr || subscription == nullptr)
        return 1;
    const char* key = endpoint->m_epKey;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Found EndPointInfo", key);
    const sSipSessionRow* row = nullptr;
    int slot = 0;
    for (; slot < SIP_EP_SESSIONS; ++slot)
    {
        const sSipSessionRow& r = endpoint->m_sessionTable.session[slot];
        if (r.type == SIP_EP_SESSION_VOICE_LOW || r.type == SIP_EP_SESSION_VOICE_HIGH)
        {
            row = &r;
            break;
        }
    }
    if (row == nullptr)
        return 1;
    cSipContext* ctx = sipCallStore().findContext(row->ctxIndex, row->type == SIP_EP_SESSION_VOICE_LOW);
    examined = ctx;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Could not find context for index = %d", key, row->ctxIndex);
        return 1;
    }
    const char* ip = subscription->m_epAddr;
    const int port = subscription->m_epPort;
    if (ctx->m_bits.m_recordedCall)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) this call (%s:%d) is being recorded. ctx = %p, recording = %d", key, ip, port,
                  static_cast<void*>(ctx), 1);
        return 1;
    }
    if (ctx->getCallState() == eCompleted || ctx->m_bits.m_callHoldState || ctx->m_bits.m_farEndOnHold)
    {
        const cSipDialogBase* dialog = ctx->getApplicationDialog();
        if (dialog != nullptr && dialog->m_contactPort == port && std::strcmp(dialog->getContactHost(), ip) == 0)
        {
            match = ctx;
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) Completed session - Count %d idx %d", key, slot + 1, row->ctxIndex);
            return 0;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) device not in this call (%s:%d)", key, ip, port);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) wrong Ctx state (%s) in this call (%s:%d).", key,
              sipCallStateText(ctx->getCallState()).text, ip, port);
    return 1;
}
