// Renewal of the application's dialog: a retried INVITE (after a 513 or a
// refused body) and a later early dialog reported by the call engine reach
// the caller as a dialog with a new key and local tag.
#include "sipBaseCallpAppl.h"

#include "UceBaseMsg.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogProxy.h"
#include "sipDynShm.h"
#include "sipTrace.h"

#include <cstring>
#include <string>

int cSipBaseCallpAppl::reNewCallApplDialog(cSipContext* ctx, cSipDialogBase* dialog)
{
    if (ctx == nullptr || dialog == nullptr)
        return 1;
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    bool idChanged = false;
    if (isDialogProxyEnabled() && ctx->m_bits.m_dialogProxyFlag != 0)
    {
        ctx->m_bits.m_dialogProxyFlag = 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Set DialogProxyIdChanged=%d", 0);
        idChanged = true;
    }
    std::string tag;
    getNewTag(tag);
    if (tag.size() > 31)
        tag.resize(31);
    // An answer from another early dialog takes that dialog's To tag; the
    // store keeps no dialog proxies yet, so a fresh tag stands in for it.
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Constructing DialogKey by generating ToTag=%s", tag.c_str());
    const std::string key = std::string(ctx->getCallId()) + ":" + tag;
    if (!dialog->changeKey(key.c_str()))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "cannot reset the Dialog");
        return 1;
    }
    dialog->setLocalTag(tag);
    if (idChanged)
    {
        dialog->m_remoteRSeqNum = 0;
        dialog->m_remoteRSeqCSeq = 0;
        dialog->m_remoteRAckNum = 0;
        return 0;
    }
    // A retried INVITE: the peer answers it as a new dialog.
    dialog->setRemoteTag("");
    ctx->m_bits.m_dialogRenewed = 1;
    return 0;
}

int cSipBaseCallpAppl::handleDialogProxyDataFromUCEMessage(const cUceBaseMsg* msg, cSipContext* ctx)
{
    (void)msg;
    // No dialog proxy keeps the early dialogs of a forked call yet: the
    // call stays on the dialog it has.
    if (ctx != nullptr)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "dialog proxy id %d kept",
                       ctx->getApplicationDialog() != nullptr ? ctx->getApplicationDialog()->m_dialogProxyId : -1);
    return 1;
}

void cSipBaseCallpAppl::addDialogProxyToList(cSipDialogProxy* proxy)
{
    if (proxy != nullptr)
        m_dialogProxyList.addBack(cDynShmResolve<cSipDialogProxy>::handleOf(proxy));
}

cSipDialogProxy* cSipBaseCallpAppl::findDialogProxyByDialogKey(cSipContext* ctx, const char* toTag)
{
    if (ctx == nullptr || toTag == nullptr || *toTag == '\0')
        return nullptr;
    // A proxy's key is the Call-ID, ":" and the early dialog's To tag.
    std::string key = std::string(ctx->getCallId()) + ":" + toTag;
    if (key.size() > static_cast<std::size_t>(cSipDialogProxy::KEY_MAX))
        key.resize(cSipDialogProxy::KEY_MAX);
    for (cSipDialogProxy* p = m_dialogProxyList.first(); p != nullptr;
         p = cDynShmLinkedList<cSipDialogProxy>::nextOf(p))
        if (key == p->getKey())
            return p;
    return nullptr;
}
