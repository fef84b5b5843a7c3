// Dialog target audit and call look-ups: the registrar's audit of a dialog's
// remote target, the call context behind a dialog, and the established call
// of an endpoint that a subscription refers to.
#include "sipBaseCallpAppl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipMaintaince.h"
#include "sipProxyData.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A part of the remote target text, at most size characters; empty unless
// it lies inside the text.
std::string targetPart(const cContactSet& target, const sUriSpan& span, std::size_t size)
{
    // strnlen keeps the scan inside the field even if it is not terminated. With 20 characters of
    // text, offset 15 and length 6 reach 21 and give an empty part; length 5 is accepted. Adding
    // as size_t avoids overflow of the int sum.
    const std::size_t textLength = ::strnlen(target.m_contact, sizeof(target.m_contact));
    if (span.offset < 0 || span.length <= 0 ||
        static_cast<std::size_t>(span.offset) + static_cast<std::size_t>(span.length) > textLength)
        return {};
    return std::string(target.m_contact + span.offset, std::min<std::size_t>(static_cast<std::size_t>(span.length), size));
}
} // namespace

// Returns 1 only for a null dialog. The outcome of the audit request is not looked at, so 0 means
// no more than that it was handed over.
int sipRequestAuditOnTargetEP(cSipDialogBase* dialog, int auditKind)
{
    if (dialog == nullptr)
        return 1;
    const cContactSet& target = dialog->m_remoteTargetSet;
    const std::string user = targetPart(target, target.m_offsets.user, 63);
    const std::string host = targetPart(target, target.m_offsets.host, 63);
    const std::string transport = targetPart(target, target.m_offsets.transport, 15);
    const uint32_t port = target.m_offsets.port;
    // Zero stands for an unknown endpoint. The sources are tried in order: the dialog's call
    // application, the proxy data of its heap block, then the dialog's contact endpoint, whose
    // value is used even if it is zero too.
    int32_t epId = dialog->getEpIdFromCallAppl();
    if (epId == 0)
    {
        const cSipDialogHeapBlock* block = dialog->heapBlock();
        const cSipProxyData* proxy = block != nullptr ? block->m_proxyData : nullptr;
        epId = proxy != nullptr && proxy->m_epId != 0 ? proxy->m_epId : dialog->m_contactEpId;
    }
    // A target that names no transport is audited over UDP, the usual SIP default.
    const transportType_t type = transport.empty() ? WIB_TT_UDP : enumTransportType(transport.c_str());
    cSipAuditEpApp::sipSendAuditRequestToXdm(user.c_str(), host.c_str(), static_cast<unsigned>(epId),
                                             static_cast<unsigned short>(port), type,
                                             static_cast<XdmEndpointAuditType>(auditKind), nullptr);
    return 0;
}

cSipContext* getContextFromDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return nullptr;
    // The cast gives null both for a dialog without parent and for a parent of another kind, so
    // callers must expect null for a valid dialog.
    auto* appl = dynamic_cast<cSipBaseCallpAppl*>(dialog->m_parent.Get());
    return appl != nullptr ? appl->getCallContext() : nullptr;
}

// Returns 0 only with match set; on 1 match is untouched. examined is written once a voice session
// row has been found, and may then be null, so the caller should initialise both.
int findActiveCallForSpecificendpoint(cUagateEndPointInfo* endpoint, cSubscription* subscription,
                                      cSipContext*& match, cSipContext*& examined)
{
    if (endpoint == nullptr || subscription == nullptr)
        return 1;
    const char* key = endpoint->m_epKey;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Found EndPointInfo", key);
    const sSipSessionRow* row = nullptr;
    int slot = 0;
    // The first voice row decides. If its call fails a later check, the remaining rows are not
    // tried.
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
    // The row's type selects the context range along with the index, since the index alone does
    // not say whether it is a low or a high one.
    cSipContext* ctx = sipCallStore().findContext(row->ctxIndex, row->type == SIP_EP_SESSION_VOICE_LOW);
    examined = ctx;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Could not find context for index = %d", key, row->ctxIndex);
        return 1;
    }
    const char* ip = subscription->m_epAddr;
    const int port = subscription->m_epPort;
    // A recorded call is turned down before its state or device is considered.
    if (ctx->m_bits.m_recordedCall)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) this call (%s:%d) is being recorded. ctx = %p, recording = %d", key, ip, port,
                  static_cast<void*>(ctx), 1);
        return 1;
    }
    // A call on hold at either end counts as established, even if its state is not eCompleted.
    if (ctx->getCallState() == eCompleted || ctx->m_bits.m_callHoldState || ctx->m_bits.m_farEndOnHold)
    {
        const cSipDialogBase* dialog = ctx->getApplicationDialog();
        // The subscription's device must be the contact of this call's dialog. The host is
        // compared as exact text, so one host written in two ways does not match.
        if (dialog != nullptr && dialog->m_contactPort == port && std::strcmp(dialog->getContactHost(), ip) == 0)
        {
            match = ctx;
            // The trace counts rows from one: slot 0 is shown as 1.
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
