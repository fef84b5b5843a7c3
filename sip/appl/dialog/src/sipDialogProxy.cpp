// The dialog proxy of one early dialog of a forked INVITE.
#include "sipDialogProxy.h"

#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipSdp.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
// Longest SDP text put in the trace; the buffer is one character larger for the closing NUL.
constexpr int SDP_TRACE_MAX = 20480;

// The pool may not be set up yet, so callers must expect null.
cDynShm<cSipDialogProxy>* proxyPool()
{
    return cDynShmPoolOf<cSipDialogProxy>::s_pool;
}

// Copies at most max characters of text and a NUL.
void copyCut(char* out, const char* text, size_t max)
{
    // strnlen stops at max, so text without a NUL within that range is not read beyond it. Null
    // text counts as empty.
    const size_t n = text == nullptr ? 0 : strnlen(text, max);
    if (n > 0)
        std::memcpy(out, text, n);
    // out needs max + 1 bytes: with max 3, "abcdef" is stored as "abc" and the NUL goes to out[3].
    out[n] = 0;
}

// Whether two SDPs are the same by the configured rule (whole body, or
// o= line only when "Quv/Sip/CompareSdpBody" is 0).
bool sameSdp(const cSdpNegotiator& a, const cSdpNegotiator& b)
{
    // Both comparisons return 0 for equal SDPs.
    return (sipControl.m_compareSdpBody != 0 ? a.compareSdpByBody(&b) : a.compareSdpOLine(&b)) == 0;
}

const char* applName(int32_t type)
{
    switch (type)
    {
    case 0:
        return "SIP Appl";
    case 1:
        return "NNI Appl";
    case 2:
        return "Keyset Appl";
    case 3:
        return "SIP-T Appl";
    case 4:
        return "SIP-Q Appl";
    default:
        return "UnKnown Appl";
    }
}

void traceSdp(const cSdpNegotiator& sdp, bool traced, uint32_t traceId)
{
    // Tested before the buffer is allocated, so a call that is not traced does not pay for the 20
    // KB copy.
    if (!sipTraceOn(SIP_TRC_INFO, traced))
        return;
    auto text = std::make_unique<char[]>(SDP_TRACE_MAX + 1);
    sdp.getRawSDP(text.get(), SDP_TRACE_MAX + 1);
    text[SDP_TRACE_MAX] = 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "DIALOG PROXY: stored SDP answer:\n%s", text.get());
}
} // namespace

// Takes a slot from the shared pool and constructs a proxy in it. The caller gets an object that
// knows its own index but belongs to no call yet; getNewDialogProxy follows with init. Returns
// null when there is no pool or no free slot.
cSipDialogProxy* cSipDialogProxy::getNewDialogProxyFromFreeList()
{
    const char* fn = "getNewDialogProxyFromFreeList";
    cDynShm<cSipDialogProxy>* pool = proxyPool();
    cDynShmPtr handle;
    if (pool != nullptr)
        pool->Alloc(handle);
    // A negative index means that nothing was allocated, so GetClassPtr is not asked.
    cSipDialogProxy* proxy = pool == nullptr || handle.m_index < 0 ? nullptr : pool->GetClassPtr(handle.m_index);
    if (proxy == nullptr)
    {
        // The slot was taken but has no usable address: it goes back to the pool, or it would stay
        // in use with no owner.
        if (handle.m_index >= 0)
            pool->Free(handle);
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from m_free_dialog_proxy_list", fn);
        return nullptr;
    }
    // The element is this process's object from here on; whatever an
    // earlier user left in it is not read.
    ::new (static_cast<void*>(proxy)) cSipDialogProxy();
    // A pointer left by an earlier user may belong to another process's heap, so it is overwritten
    // and not deleted.
    proxy->m_sdpAnswer = nullptr;
    // Set after construction, which starts the object anew. The index is what init carries over.
    proxy->m_index = handle.m_index;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Allocated DialogProxy: index [%d] address [%p] ", fn, handle.m_index,
              static_cast<void*>(proxy));
    return proxy;
}

// Allocates a proxy and ties it to its context and dialog. Both are required; null is returned if
// either is missing or the pool gives nothing.
cSipDialogProxy* cSipDialogProxy::getNewDialogProxy(cSipContext* ctx, cSipDialogBase* dialog, const char* toTag)
{
    if (ctx == nullptr || dialog == nullptr)
        return nullptr;
    cSipDialogProxy* proxy = getNewDialogProxyFromFreeList();
    if (proxy == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "DIALOG PROXY: Failed to 'new' a dialogProxy instance");
        return nullptr;
    }
    proxy->init(ctx, dialog, toTag);
    return proxy;
}

// Resets the proxy for a new early dialog. Of the earlier contents only the pool index is kept,
// because it names the slot the object lives in. m_sdpAnswer is overwritten without a delete, so a
// proxy that still owns an SDP copy must not be passed through here.
void cSipDialogProxy::init(cSipContext* ctx, cSipDialogBase* dialog, const char* toTag)
{
    const int32_t index = m_index;
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_index = index;
    m_key[0] = 0;
    m_toTag[0] = 0;
    m_remoteRSeqNum = m_remoteCSeqNum = m_remoteRAckNum = 0;
    // -1 means no id has been given yet. The retransmission code then uses the plain CSeq number
    // as its key.
    m_dialogId = -1;
    m_flags = 0;
    m_sdpAnswer = nullptr;
    m_dialogIndex = -1;
    m_contextIndex = -1;
    m_contextInUpperRange = 0;
    if (ctx != nullptr)
    {
        m_contextIndex = ctx->getIndex();
        // Stored as exactly 0 or 1; getContext hands the opposite of it to the lookup.
        m_contextInUpperRange = ctx->m_inUpperPool != 0 ? 1 : 0;
        // The key is Call-ID, colon, To tag: "abc@h" and "t1" give "abc@h:t1". It is cut at
        // KEY_MAX characters, and a null tag leaves the colon at the end.
        std::string key = ctx->getCallId();
        key += ':';
        key += toTag != nullptr ? toTag : "";
        copyCut(m_key, key.c_str(), KEY_MAX);
    }
    if (dialog != nullptr)
        m_dialogIndex = dialog->getIndex();
    copyCut(m_toTag, toTag, TAG_MAX);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx != nullptr && ctx->isCallTraced(), ctx != nullptr ? ctx->getTraceId() : 0,
                   "DIALOG PROXY: Index:Key[%d:%s], ToTag[%s], dialogProxy[%p]", m_index, m_key, m_toTag,
                   static_cast<void*>(this));
}

// The pointer is cleared after each delete, here and in sipPerformDialogProxyCleanup, so running
// both does not free the SDP copy twice.
cSipDialogProxy::~cSipDialogProxy()
{
    delete m_sdpAnswer;
    m_sdpAnswer = nullptr;
}

// The proxy keeps an index and a range flag in place of a pointer, and looks the context up on
// each call. The result can be null, either because none was set or because the lookup found none,
// so callers check it.
cSipContext* cSipDialogProxy::getContext() const
{
    if (m_contextIndex < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findContextByIndexAndRange(m_contextIndex, m_contextInUpperRange == 0, rc);
}

// Looked up by index on each call, like the context, and may be null for the same reasons.
cSipDialogBase* cSipDialogProxy::getDialog() const
{
    if (m_dialogIndex < 0)
        return nullptr;
    int rc = 0;
    return cSipShmData::findDialogByIndex(m_dialogIndex, rc);
}

void cSipDialogProxy::setDialogId(int32_t id)
{
    m_dialogId = id;
    SIP_TRACE(SIP_TRC_INFO, "setDialogId[%d]", id);
}

// These are the two numbers processReceivedResponse compares a reliable provisional response with.
// That method only reads them, so they have to be brought up to date from outside it.
void cSipDialogProxy::setRemoteRSeqNum(int32_t rseq, int32_t cseq)
{
    m_remoteRSeqNum = rseq;
    m_remoteCSeqNum = cseq;
    SIP_TRACE(SIP_TRC_INFO, "setRemoteRSeqNum: rseq=%d, cseq=%d", rseq, cseq);
}

void cSipDialogProxy::setRemoteRAckNum(int32_t n)
{
    m_remoteRAckNum = n;
    SIP_TRACE(SIP_TRC_INFO, "setRemoteRAckNum n=%d", n);
}

// Follows the answers of one early dialog. Responses 101 to 198 may give the proxy its id and
// leave an SDP answer in m_sdpAnswer; the 200 then decides whether that stored answer or its own
// SDP counts. Other status codes change nothing.
void cSipDialogProxy::processReceivedResponse(cSip* msg, cSdpNegotiator* sdp)
{
    // A null message gets status 0, which matches neither branch below, so msg is not dereferenced
    // there without a check.
    const int status = msg != nullptr ? msg->getStatusCode() : 0;
    cSipDialogBase* dialog = getDialog();
    cSipContext* ctx = getContext();
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    const bool withSdp = sdp != nullptr && sdp->isSdpPresent();

    if (status > 100 && status < 199)
    {
        // The id is chosen once; FLAG_DIALOG_ID_SET keeps later provisional responses from
        // changing it.
        if (hasFlag(FLAG_FORKING_FULL) && !hasFlag(FLAG_DIALOG_ID_SET) && dialog != nullptr)
        {
            if (ctx != nullptr && ctx->getCallState() == eCalling)
            {
                // While the call is still in eCalling, this early dialog takes id 0 and the
                // dialog's own value is set to 0 with it. In other states the dialog supplies the
                // id.
                dialog->setDialogProxyId(0);
                setDialogId(0);
            }
            else
                setDialogId(dialog->getDialogProxyId(true));
            setFlag(FLAG_DIALOG_ID_SET, true);
        }
        // A provisional response is reliable if it has an RSeq or requires 100rel (RFC 3262).
        const bool reliable = msg->rSeqExists() || (msg->requireExists() && msg->isInRequire(SIP_TOKEN_100REL));
        if (reliable)
        {
            msg->parseCseq();
            msg->parseRseq();
            const cSipParserInfo* pi = msg->getParserInfo();
            const int32_t cseq = pi != nullptr && pi->cseq.present ? pi->cseq.number : 0;
            const int32_t rseq = pi != nullptr && pi->rseq.present ? pi->rseq.value : 0;
            // Both numbers must be no higher than the stored ones for the response to count as a
            // repeat. With CSeq 1 and RSeq 5 stored, 1/5 is dropped, while 1/6 and 2/1 go on: RSeq
            // may start low again under a new CSeq. A missing header counts as 0.
            if (cseq <= m_remoteCSeqNum && rseq <= m_remoteRSeqNum)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "INFO: Receive retransmission or not valid provisional response.");
                return;
            }
            setFlag(FLAG_RELIABLE_PROVISIONAL, true);
        }
        else
            setFlag(FLAG_RELIABLE_PROVISIONAL, false);
        // An answer is stored only if the call already has a network side SDP and this one differs
        // from it. Otherwise the method ends with neither answer flag set.
        const cSdp* callSdp = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
        if (callSdp == nullptr || !callSdp->m_nwSideSdp.isSdpPresent() || !withSdp ||
            sameSdp(callSdp->m_nwSideSdp, *sdp))
            return;
        // Relies on FLAG_RELIABLE_PROVISIONAL having just been set or cleared above for this very
        // response.
        setFlag(hasFlag(FLAG_RELIABLE_PROVISIONAL) ? FLAG_RELIABLE_SDP_ANSWER : FLAG_NON_RELIABLE_SDP_ANSWER, true);
        // An existing copy is emptied and used again, so a newer answer replaces the older one
        // without a second allocation.
        if (m_sdpAnswer != nullptr)
            m_sdpAnswer->clear();
        else
            m_sdpAnswer = new cSdpNegotiator();
        m_sdpAnswer->setObject(*sdp);
        traceSdp(*m_sdpAnswer, traced, traceId);
        return;
    }
    if (status != 200)
        return;
    // The 200 settles which early dialog goes on, so its id is written back to the dialog.
    if (hasFlag(FLAG_DIALOG_ID_SET) && dialog != nullptr)
        dialog->setDialogProxyId(m_dialogId);
    if (withSdp)
    {
        // An answer received reliably is final: SDP in the 200 does not replace it. The context's
        // flag is set only if the two differ; an equal SDP needs no action.
        if (hasFlag(FLAG_RELIABLE_SDP_ANSWER) && m_sdpAnswer != nullptr && m_sdpAnswer->isSdpPresent())
        {
            if (!sameSdp(*m_sdpAnswer, *sdp) && ctx != nullptr)
            {
                ctx->m_bits.m_answerSdpFlag = 1;
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "200OK w/SDP answer differs with the one received in reliable provisional "
                               "response,ignore SDP answer in 200OK");
            }
            return;
        }
        // An answer from an unreliable provisional response was only a preview, so it is dropped
        // in favour of the one in the 200. The emptied object stays allocated.
        if (hasFlag(FLAG_NON_RELIABLE_SDP_ANSWER))
        {
            if (m_sdpAnswer != nullptr)
                m_sdpAnswer->clear();
            setFlag(FLAG_NON_RELIABLE_SDP_ANSWER, false);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Let's use the SDP answer received in 200OK");
        }
        return;
    }
    // A 200 without SDP leaves the reliably received answer in force, and the context is told so
    // through its flag.
    if (hasFlag(FLAG_RELIABLE_SDP_ANSWER) && ctx != nullptr)
    {
        ctx->m_bits.m_answerSdpFlag = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "200OK wo/SDP,Let's use the SDP answer received in reliable provisional response");
    }
}

// Brings the proxy in line with the dialog now active. The dialog's local tag goes into m_toTag,
// while m_key keeps the tag given to init. The id comes from the context, and the sequence numbers
// are left alone if there is no dialog.
void cSipDialogProxy::updateDialogProxyDataFromActiveDialog(cSipContext* ctx)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl == nullptr || !appl->isDialogProxyEnabled())
        return;
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog != nullptr)
        copyCut(m_toTag, dialog->getLocalTag(), TAG_MAX);
    setDialogId(ctx->m_dialogProxyId);
    if (dialog != nullptr)
    {
        setRemoteRSeqNum(dialog->m_remoteRSeqNum, dialog->m_remoteRSeqCSeq);
        setRemoteRAckNum(dialog->m_remoteRAckNum);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Set LocalTag[%s] & DlgId[%d]", m_toTag,
                   m_dialogId);
}

// Ends a late early dialog by having the application send an ACK and then a BYE. Methods other
// than BYE are traced and ignored. A return of 0 also covers the cases where nothing was sent;
// otherwise it is the result of the BYE event, and that of the ACK is not looked at.
int cSipDialogProxy::releaseEarlyDialogs(cSipContext* ctx, const char* method)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl == nullptr || !appl->isDialogProxyEnabled())
        return 0;
    const char* m = method != nullptr ? method : "";
    const char* kind = applName(ctx->getApplKind());
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "releasing Early Dialog using %s msg for %s", m, kind);
    if (std::strcmp(m, "BYE") != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UnKnown %s msg for %s", m, kind);
        return 0;
    }
    // The ACK confirms the late early dialog's 200 OK, the BYE ends it.
    cSipCtxApplRequest ack;
    ack.m_ctx = ctx;
    ack.m_method = "ACK";
    generateAndProcessEvent(appl, cSipEvent::eSendRequest, &ack);
    cSipCtxApplRequest bye;
    bye.m_ctx = ctx;
    bye.m_method = "BYE";
    return generateAndProcessEvent(appl, cSipEvent::eSendRequest, &bye);
}

// Gives the proxy's slot back to the store. After a return of 0 the object must no longer be used.
// The SDP copy is deleted first because it lives on the heap, outside the slot, so it is gone even
// when freeing the slot fails and 1 is returned.
int cSipDialogProxy::sipPerformDialogProxyCleanup()
{
    delete m_sdpAnswer;
    m_sdpAnswer = nullptr;
    // The store checks the element against its pool and tells the release.
    if (cSipShmData::freeSipDialogProxy(this) != cSipShmData::SUCCESS)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to free SipDialogproxy Instance");
        return 1;
    }
    return 0;
}

// Meant for a pool that outlived the process which filled it. The pointers are set to null, not
// deleted, as they mean nothing in this process's heap. This must come before any code that
// deletes m_sdpAnswer. Returns the number of proxies handled.
int cSipDialogProxy::clearPoolHeapPtrs(cDynShm<cSipDialogProxy>& pool)
{
    int visited = 0;
    for (int index = 0; index < pool.capacity(); ++index)
    {
        if (!pool.freeList().IsInUse(index))
            continue;
        // A proxy of an earlier run: its SDP copy lived in that run's heap.
        if (cSipDialogProxy* proxy = pool.GetClassPtr(index))
        {
            proxy->m_sdpAnswer = nullptr;
            ++visited;
        }
    }
    return visited;
}

// Frees the slots still in use and returns how many were freed. The loop does not delete
// m_sdpAnswer or run the destructor itself.
int cSipDialogProxy::releasePool(cDynShm<cSipDialogProxy>& pool)
{
    int freed = 0;
    for (int index = 0; index < pool.capacity(); ++index)
    {
        if (!pool.freeList().IsInUse(index))
            continue;
        cDynShmPtr handle;
        // Only the index is filled in; the slot is freed by its number.
        handle.m_index = index;
        if (pool.Free(handle) == 0)
            ++freed;
    }
    return freed;
}
