// Planning, sending and flushing of the bundles of CSTA events.
#include "CstaCallStore.h"
#include "CstaEventList.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "QuvVytCom.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaBundling";
constexpr uint32_t kBundleBytes = 4096;
} // namespace

uint64_t g_cstaLostEvents = 0;

bool isBasicCall()
{
    if (!g_pCstaSvcCtx)
        return false;
    constexpr uint64_t kNotBasic = CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS |
                                   CSTA_RELEASE_AND_RECONNECT | CSTA_FORWARD_IN_PROGRESS | CSTA_DEFLECT |
                                   CSTA_MLHG_CALL | CSTA_TRANSFERTOVM | CSTA_SINGLESTEPTRANSFER |
                                   CSTA_TRANSFERTOVM_IN_PROGRESS | CSTA_TRANSFER_TO_MLHG | CSTA_CALL_PICKUP;
    return (g_pCstaSvcCtx->m_flags & kNotBasic) == 0 && (g_pCstaSvcCtx->m_flags2 & CSTA2_SEAMLESS_HANDOVER) == 0;
}

int CstaCalculateMessagesToBundle(int32_t /*side*/, int32_t event)
{
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!common || !g_pCstaSvcCtx || common->m_bundlingState == CSTA_BUNDLING_OFF || WiBOldSwVersion != 16)
        return 1;
    const bool pairKind = event == CSTA_EVENT_DELIVERED || event == CSTA_EVENT_ESTABLISHED ||
                          event == CSTA_EVENT_CONNECTIONCLEARED || event == CSTA_EVENT_HELD ||
                          event == CSTA_EVENT_RETRIEVED || event == CSTA_EVENT_CONFERENCED;
    if (pairKind && (common->m_aSideActive != 1 || common->m_bSideActive != 1))
    {
        common->m_bundlingState = CSTA_BUNDLING_OFF;
        return 1;
    }
    const int32_t s = common->m_bundlingState;
    const bool conference = (g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE) != 0;
    int result = 1;
    switch (event)
    {
    case CSTA_EVENT_DELIVERED:
        if (s == CSTA_BUNDLING_POSSIBLE)
            result = 2;
        else
            common->m_bundlingState = CSTA_BUNDLING_OFF;
        break;
    case CSTA_EVENT_ESTABLISHED:
        if (s == CSTA_BUNDLING_DELIVERED_DONE)
            result = 2;
        else
            common->m_bundlingState = CSTA_BUNDLING_OFF;
        break;
    case CSTA_EVENT_CONNECTIONCLEARED:
        if (conference)
            result = g_pCstaSvcCtx->m_bundleHint;
        else if (s == CSTA_BUNDLING_ESTABLISHED_DONE)
            result = 3;
        else
            common->m_bundlingState = CSTA_BUNDLING_OFF;
        break;
    case CSTA_EVENT_HELD:
    case CSTA_EVENT_RETRIEVED:
    case CSTA_EVENT_CONFERENCED:
        if (conference)
            result = g_pCstaSvcCtx->m_bundleHint;
        else
            common->m_bundlingState = CSTA_BUNDLING_OFF;
        break;
    case CSTA_EVENT_OFFERED:
    case CSTA_EVENT_FAILED:
    case CSTA_EVENT_NETWORKREACHED:
    case CSTA_EVENT_DIVERTED:
        common->m_bundlingState = CSTA_BUNDLING_OFF;
        break;
    default:
        break;
    }
    if (common->m_bundlingState == CSTA_BUNDLING_OFF)
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaCalculateMessagesToBundle/Bundling: Event Type Out Of Sequence For Bundling: Deactivating Bundling");
    return result;
}

bool CstaSendBundledEvent(int32_t /*side*/)
{
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    const int traceId = UceRWcontext ? static_cast<int>(UceRWcontext->getCallTraceId()) : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendBundledEvent");
    cCstaEventList* list = CstaCurrentEventList();
    if (!list || !common)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendBundledEvent/Bundling: EventList Empty - not sending");
        return false;
    }
    if (list->getNumMessages() != common->m_numBundledEvents)
    {
        list->setNumMessages(common->m_numBundledEvents);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaSendBundledEvent/Bundling: Pre-emptive Send. Resetting numEvents in EventList to [%d]",
                   common->m_numBundledEvents);
    }
    // Room for a bundle of the usual events at once (a call's events are a
    // few hundred bytes each): the buffer does not grow event by event.
    VArray bytes(1);
    bytes.Reserve(kBundleBytes);
    list->GetClassAndListSize(bytes);
    if (list->getEvent() == CSTA_EVENT_TRANSFERRED)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendBundledEvent/Bundling:: Got transferred event");
    const int count = list->getNumMessages();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendBundledEvent: About to send [%d] [%s] Event(s).", count,
               CstaEventIdToStr(list->getEvent()));
    if (common->m_bundlingState != CSTA_BUNDLING_OFF)
        for (int i = 0; i < count; ++i)
        {
            int32_t callSide = 0;
            if (!list->GetBundledEvent(i)->getcallSide(callSide))
                CSTA_FAIL(CSTA_LVL_ERROR, "Error on getReportingSide");
        }
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE), UCE_VYT_MSG_VERSION,
                    static_cast<int32_t>(bytes.UsedBufferSize()), const_cast<uint8_t*>(bytes.GetBaseAddr())};
    // A full queue of the CSTA signalling manager is waited on, bounded: the
    // events of a call in progress are not dropped for a short burst.
    const int rc = QuvVytComSendMessageWait(CSTA_CTIGATE_ALIAS, &msg, 2, traceId, CSTA_SEND_QUEUE_FULL_WAIT_MS);
    bool sent = rc == 0;
    if (!sent)
    {
        g_cstaLostEvents += static_cast<uint64_t>(count);
        CSTA_FAIL(CSTA_LVL_ERROR, "Error sending Event to CSTA Manager - %d; %d event(s) lost, %llu since start",
                  ___VytErrno, count, static_cast<unsigned long long>(g_cstaLostEvents));
    }
    else
        CSTA_LINE(CSTA_LVL_FLOW, "%s (ctx=%s); State = %s :  CstaSendBundledEvent: Successfully Sent [%d] [%s] Event(s).",
                  !g_pCstaSvcCtx ? "CSTA-?" : (g_pCstaSvcCtx->m_localSide == 0 ? "CSTA-A" : "CSTA-B"),
                  g_pCstaSvcCtx ? CstaCtxToStr(&UceCurrCtxname) : "?", g_pCstaSvcCtx ? CstaCurrentStateName() : "?",
                  count, CstaEventIdToStr(list->getEvent()));
    cCstaEventList::DestroyEventList(list);
    CstaSetCurrentEventList(nullptr);
    common->m_numBundledEvents = 0;
    return sent;
}

int CstaCreateSendEventTimer(int32_t model)
{
    if (!g_pCstaSvcCommonCtx)
        return -1;
    int rc = CstaCreateSpecificTimer(model, CSTA_EV_SEND_EVENT_TIMER, CSTA_SEND_EVENT_TIMER_MS,
                                     &g_pCstaSvcCommonCtx->m_sendEventTimerId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCreateSendEventTimer/Bundling: Created: %u, retVal: %d",
               CstaTimerMark(g_pCstaSvcCommonCtx->m_sendEventTimerId), rc);
    return rc;
}

int CstaStopSendEventTimer()
{
    if (!g_pCstaSvcCommonCtx)
        return 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStopSendEventTimer/Bundling: Called with Timer: %u",
               CstaTimerMark(g_pCstaSvcCommonCtx->m_sendEventTimerId));
    CstaStopSpecificTimer(&g_pCstaSvcCommonCtx->m_sendEventTimerId);
    return 0;
}

int CstaSendEventTimeout(void* /*event*/, void* /*distributor*/)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendEventTimeout/Bundling: Flushing Held Events & Deactivating Bundling");
    if (CstaCurrentEventList())
        CstaSendBundledEvent(g_pCstaSvcCtx->m_localSide);
    g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
    CstaClearTimerMark(g_pCstaSvcCommonCtx->m_sendEventTimerId);
    return CSTA_NO_STATE_CHANGE;
}
