// Dialog proxies in the call application. An INVITE forked downstream is
// answered by several early dialogs; each is represented by a dialog proxy
// in the application's list. On the called side the proxy's dialog id is
// reported to the call engine and an early dialog's SDP answer replaces a
// 200 OK's; on the calling side the ids the call engine reports move the
// dialog towards the caller to a new local tag, so that the caller sees each
// downstream early dialog as one of its own.
#include "sipBaseCallpAppl.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceBaseMsg.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogProxy.h"
#include "sipDynShm.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int32_t FORKING_FULL = 1;
constexpr int32_t FORKING_NONE = 2;
constexpr int PROXY_SDP_TRACE_MAX = 20480;

// The dialog id of an ADDRCOMPL, PROGRESS or ANSWER (-1 without the
// present bit or for any other message); name: the type's trace name.
int32_t engineDialogId(const cUceBaseMsg* msg, const char*& name)
{
    name = "UCE_MSGTYPE_UNKNOWN";
    if (msg == nullptr)
        return -1;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_ADDRCOMPL: {
        name = "UCE_MSGTYPE_ADDRCOMPL";
        const auto* m = reinterpret_cast<const cUceAddrCompl*>(msg);
        return hasParam(*m, UCE_MSGPARAM_DIALOG_ID) ? m->m_dialogId : -1;
    }
    case UCE_MSGTYPE_PROGRESS: {
        name = "UCE_MSGTYPE_PROGRESS";
        const auto* m = reinterpret_cast<const cUceProgress*>(msg);
        return hasParam(*m, UCE_MSGPARAM_DIALOG_ID) ? m->m_dialogId : -1;
    }
    case UCE_MSGTYPE_ANSWER: {
        name = "UCE_MSGTYPE_ANSWER";
        const auto* m = reinterpret_cast<const cUceAnswer*>(msg);
        return hasParam(*m, UCE_MSGPARAM_DIALOG_ID) ? m->m_dialogId : -1;
    }
    default:
        return -1;
    }
}

// Writes the id into an ADDRCOMPL, PROGRESS or ANSWER and marks it present;
// the type's trace name, or null for any other message (left unchanged).
const char* putEngineDialogId(cUceBaseMsg* msg, int32_t id)
{
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_ADDRCOMPL: {
        auto* m = reinterpret_cast<cUceAddrCompl*>(msg);
        m->m_dialogId = id;
        setParam(*m, UCE_MSGPARAM_DIALOG_ID);
        return "UCE_MSGTYPE_ADDRCOMPL";
    }
    case UCE_MSGTYPE_PROGRESS: {
        auto* m = reinterpret_cast<cUceProgress*>(msg);
        m->m_dialogId = id;
        setParam(*m, UCE_MSGPARAM_DIALOG_ID);
        return "UCE_MSGTYPE_PROGRESS";
    }
    case UCE_MSGTYPE_ANSWER: {
        auto* m = reinterpret_cast<cUceAnswer*>(msg);
        m->m_dialogId = id;
        setParam(*m, UCE_MSGPARAM_DIALOG_ID);
        return "UCE_MSGTYPE_ANSWER";
    }
    default:
        return nullptr;
    }
}

// The operator-log entry of an endpoint whose forking support does not match
// what the far side reports.
void logForkingMismatch(cSipContext* ctx, const cSipDialogBase* dialog, const std::string& text)
{
    logInvalidSipUaForkingSupportConfiguration(ctx->getEpId(), dialog != nullptr ? dialog->m_contactHost : "",
                                               dialog != nullptr ? dialog->m_contactPort : 0, text.c_str());
}
} // namespace

void cSipBaseCallpAppl::addDialogProxyToList(cSipDialogProxy* proxy)
{
    if (proxy != nullptr)
        m_dialogProxyList.addBack(cDynShmResolve<cSipDialogProxy>::handleOf(proxy));
}

template <typename tMatch>
cSipDialogProxy* cSipBaseCallpAppl::findDialogProxy(cSipContext* ctx, tMatch match)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Number of Dialog Proxy Service Instances: %d", m_dialogProxyList.count());
    int steps = m_dialogProxyList.count();
    for (cSipDialogProxy* p = m_dialogProxyList.first(); p != nullptr && steps-- > 0;
         p = cDynShmLinkedList<cSipDialogProxy>::nextOf(p))
        if (p->getContext() == ctx && match(*p))
            return p;
    return nullptr;
}

cSipDialogProxy* cSipBaseCallpAppl::findDialogProxyByDialogKey(cSipContext* ctx, const char* toTag)
{
    if (ctx == nullptr)
        return nullptr;
    const std::string key = std::string(ctx->getCallId()) + ":" + (toTag != nullptr ? toTag : "");
    return findDialogProxy(ctx, [&key](const cSipDialogProxy& p) { return key == p.m_key; });
}

cSipDialogProxy* cSipBaseCallpAppl::findDialogProxyByContextDialog(cSipContext* ctx, cSipDialogBase* dialog)
{
    if (ctx == nullptr || dialog == nullptr)
        return nullptr;
    const int32_t index = dialog->getIndex();
    return findDialogProxy(ctx, [index](const cSipDialogProxy& p) { return p.m_dialogIndex == index; });
}

cSipDialogProxy* cSipBaseCallpAppl::findDialogProxyByDialogId(cSipContext* ctx, int32_t id)
{
    if (ctx == nullptr || id < 0)
        return nullptr;
    return findDialogProxy(ctx, [id](const cSipDialogProxy& p) { return p.m_dialogId == id; });
}

void cSipBaseCallpAppl::populateDialogProxyDataToUCEMessage(cUceBaseMsg* msg, cSip* response, cSipContext* ctx)
{
    if (msg == nullptr || response == nullptr || ctx == nullptr || !isDialogProxyEnabled())
        return;
    const std::string toTag = response->getToTag();
    if (toTag.empty())
        return;
    int32_t id = -1;
    if (const cSipDialogProxy* proxy = findDialogProxyByDialogKey(ctx, toTag.c_str()))
    {
        if (proxy->hasFlag(cSipDialogProxy::FLAG_FORKING_FULL))
            id = proxy->m_dialogId;
        else if (proxy->hasFlag(cSipDialogProxy::FLAG_FORKING_NONE))
            id = 0;
    }
    else if (const cSipDialogBase* dialog = getActiveDialog();
             dialog != nullptr && dialog->m_sipUaForkingSupport == FORKING_NONE)
        id = 0;
    if (const char* name = putEngineDialogId(msg, id))
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Adding m_dialogId(%d) to %s", id, name);
}

int cSipBaseCallpAppl::handleDialogProxyDataFromUCEMessage(const cUceBaseMsg* msg, cSipContext* ctx)
{
    if (ctx == nullptr || !isDialogProxyEnabled())
        return 1;
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    const char* name = nullptr;
    const int32_t engineId = engineDialogId(msg, name);
    const int32_t ctxId = ctx->m_dialogProxyId;
    const bool answer = msg != nullptr && msg->m_messageId == UCE_MSGTYPE_ANSWER && engineId >= 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Ctx-dialogId(%d), getting m_dialogId(%d) from %s", ctxId, engineId,
                   name);

    cSipDialogBase* active = ctx->getApplicationDialog();
    // Without an active dialog the caller's side is taken as not forking.
    const int32_t forking = active != nullptr ? active->m_sipUaForkingSupport : 0;
    const bool full = forking == FORKING_FULL;
    const bool none = forking == FORKING_NONE;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Upstream SipUaForking is Full(%d) OR None(%d)", full ? 1 : 0,
                   none ? 1 : 0);
    if (!full && !none)
        return 1;
    const char* cap = full ? "Full" : "None";
    auto markChanged = [&](bool on) {
        ctx->m_bits.m_dialogProxyFlag = on ? 1 : 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Set DialogProxyIdChanged=%d", on ? 1 : 0);
    };

    bool act = true;
    if (engineId == -1)
    {
        // The caller's side is set for forking, the far side sends no ids.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "Upstream SipUaForkingCap%s <-> Downstream SipUaForkingCapDisabled, Incorrect CFG", cap);
        logForkingMismatch(ctx, active,
                           std::string("Upstream SIP UA Forking Support is configured to ") + cap +
                               ", but Downstream is configured to Disabled");
        act = false;
    }
    else if (engineId == ctxId)
        act = false;
    else if (engineId > ctxId)
    {
        if (ctxId == -1)
            ctx->m_bits.m_dialogProxyFlag = 0;
        else
            markChanged(full);
        if (ctxId == -1)
            ctx->m_dialogProxyId = engineId;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "uceDlgId > ctxDlgId -> DialogProxyIdChanged[%s] ",
                       ctx->m_bits.m_dialogProxyFlag != 0 ? "True" : "False");
    }
    else if (!answer)
    {
        // Early dialogs reported backwards: ignored.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "Upstream SipUaForkingCap%s <-> Downstream SipUaForkingCapDisabled, Incorrect DialogId from "
                       "UCE...ignoring it!!!",
                       cap);
        logForkingMismatch(ctx, active,
                           std::string("Upstream SIP UA Forking Support is configured to ") + cap +
                               ", but Downstream is configured to Disabled. Incorrect DialogId from UCE...ignoring it!!!");
        act = false;
    }
    if (answer)
    {
        const bool equal = engineId == ctxId;
        ctx->m_dialogProxyId = engineId;
        ctx->m_bits.m_dialogProxyFlag = !equal && full ? 1 : 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "DlgIds are equal[%s], ForkingCap[%s] in UceAnswer -> DialogProxyIdChanged[%s]",
                       equal ? "True" : "False", cap, ctx->m_bits.m_dialogProxyFlag != 0 ? "True" : "False");
    }

    if (act && ctx->m_bits.m_dialogProxyFlag != 0)
    {
        cSipDialogBase* renew = nullptr;
        if (answer)
        {
            if (engineId != ctxId)
                if (cSipDialogProxy* proxy = findDialogProxyByDialogId(ctx, engineId))
                {
                    renew = proxy->getDialog();
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                                   "Find dialog by DialogProxyId[%d], DialogProxy Key[%s], pDialog[%p]", engineId,
                                   proxy->m_key, static_cast<void*>(renew));
                }
        }
        else if (active != nullptr)
        {
            // The early dialog reported so far keeps the caller's present
            // local tag in a proxy of its own.
            const std::string localTag = active->getLocalTag();
            cSipDialogProxy* proxy = findDialogProxyByDialogKey(ctx, localTag.c_str());
            if (proxy != nullptr)
                proxy->updateDialogProxyDataFromActiveDialog(ctx);
            else if ((proxy = cSipDialogProxy::getNewDialogProxy(ctx, active, localTag.c_str())) != nullptr)
            {
                proxy->updateDialogProxyDataFromActiveDialog(ctx);
                addDialogProxyToList(proxy);
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "Create new DialogProxy for DialogProxyId[%d], with DialogProxy ToTag[%s], pDialog[%p]",
                               ctxId, localTag.c_str(), static_cast<void*>(active));
            }
            if (engineId != ctxId)
                renew = active;
        }
        if (renew != nullptr && reNewCallApplDialog(ctx, renew) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR: Unable to change Call Appl Dialog.");
            return 0;
        }
    }
    ctx->m_dialogProxyId = engineId;
    return 1;
}

void cSipBaseCallpAppl::handleDialogProxySDPResponse(cSdpNegotiator& sdp, cSipContext* ctx, cSip* msg)
{
    if (ctx == nullptr || msg == nullptr || !isDialogProxyEnabled() || ctx->m_bits.m_answerSdpFlag == 0)
        return;
    const std::string toTag = msg->getToTag();
    if (toTag.empty())
        return;
    const cSipDialogProxy* proxy = findDialogProxyByDialogKey(ctx, toTag.c_str());
    if (proxy == nullptr)
        return;
    const bool traced = ctx->isCallTraced();
    const bool reliable = proxy->hasFlag(cSipDialogProxy::FLAG_RELIABLE_SDP_ANSWER);
    const bool nonReliable = proxy->hasFlag(cSipDialogProxy::FLAG_NON_RELIABLE_SDP_ANSWER);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Reliable SDP answer received[%s], NonReliable SDP answer received[%s]", reliable ? "True" : "False",
                   nonReliable ? "True" : "False");
    const cSdpNegotiator* stored = proxy->getSdpAnswer();
    if ((!reliable && !nonReliable) || stored == nullptr || !stored->isSdpPresent())
        return;
    ctx->m_bits.m_answerSdpFlag = 0;
    if (sipTraceOn(SIP_TRC_INFO, traced))
    {
        auto text = std::make_unique<char[]>(PROXY_SDP_TRACE_MAX + 1);
        stored->getRawSDP(text.get(), PROXY_SDP_TRACE_MAX + 1);
        text[PROXY_SDP_TRACE_MAX] = 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "%s", text.get());
    }
    sdp.clear();
    sdp.setObject(*stored);
}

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
    std::string fresh;
    getNewTag(fresh);
    if (fresh.size() > 31)
        fresh.resize(31);
    std::string tag = fresh;
    const cSipDialogProxy* answering =
        idChanged && ctx->m_lastUceEvent == UCE_MSGTYPE_ANSWER
            ? findDialogProxy(ctx, [id = ctx->m_dialogProxyId](const cSipDialogProxy& p) { return p.m_dialogId == id; })
            : nullptr;
    if (answering != nullptr)
    {
        // The caller continues with the answering early dialog's tag.
        tag = answering->m_toTag;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Constructing DialogKey by using DialogProxy ToTag=%s",
                       tag.c_str());
    }
    else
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

void cSipBaseCallpAppl::removeDialogProxyByCtx(cSipContext* ctx)
{
    if (ctx == nullptr)
        return;
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    const int count = m_dialogProxyList.count();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Number of Dialog Proxy Service Instances: %d", count);
    int steps = count;
    for (cSipDialogProxy* p = m_dialogProxyList.first(); p != nullptr && steps-- > 0;
         p = cDynShmLinkedList<cSipDialogProxy>::nextOf(p))
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Searching DialogProxy[%p] with Index:key[%d:%s]",
                       static_cast<void*>(p), p->m_index, p->m_key);
    steps = count;
    cSipDialogProxy* p = m_dialogProxyList.first();
    while (p != nullptr && steps-- > 0)
    {
        // The next element is read before this one goes back to the pool.
        cSipDialogProxy* following = cDynShmLinkedList<cSipDialogProxy>::nextOf(p);
        if (p->getContext() == ctx)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Removing DialogProxy[%p] with Index:key[%d:%s]",
                           static_cast<void*>(p), p->m_index, p->m_key);
            p->sipPerformDialogProxyCleanup();
        }
        p = following;
    }
}

void cSipBaseCallpAppl::sipPerformDialogProxyCleanup(cSipContext* ctx, const char* key)
{
    const cSipDialogBase* active = getActiveDialog();
    if (ctx == nullptr || active == nullptr)
        return;
    const int32_t activeIndex = const_cast<cSipDialogBase*>(active)->getIndex();
    const std::string keep = key != nullptr ? key : "";
    int steps = m_dialogProxyList.count();
    cSipDialogProxy* p = m_dialogProxyList.first();
    while (p != nullptr && steps-- > 0)
    {
        cSipDialogProxy* following = cDynShmLinkedList<cSipDialogProxy>::nextOf(p);
        if (p->getContext() == ctx && p->m_dialogIndex == activeIndex && keep != p->m_key)
            m_dialogProxyList.remove(p);
        p = following;
    }
}
