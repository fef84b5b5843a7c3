// The event dispatch of the CSTA side models: load the call's record, run
// the side's state machine, store the result and the record.
#include <cstring>

#include "CstaCause.h"
#include "CstaContext.h"
#include "CstaFailover.h"
#include "CstaFsm.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "SvcCstaJson.h"
#include "SvcServicesContext.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "CstaDispatch";
constexpr uint64_t kSstPending = UCE_IND_CSTA_SST_PENDING;
constexpr uint64_t kCtMediaRenegotiation = 0x200;   // status indication 2, bit 9
constexpr uint64_t kJsonInSetup = 0x8000000;        // status indication 2, bit 27
constexpr int32_t kCstaInfoCallTransfer = 11;
constexpr int32_t kCstaInfoAli = 30;

const char* sideName() { return g_pCstaSvcCtx ? (g_pCstaSvcCtx->m_localSide ? "CSTA-B" : "CSTA-A") : "CSTA-?"; }

// The CSTA information of an emergency-location response that the current
// call-management information carries as an event item (its event id, then
// its data): true with the record.
bool carriedAliResponse(sCstaInfoData& out)
{
    // Call-management information is always the current message.
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    if (!message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return false;
    cUceCmsInfo cms;
    std::memcpy(static_cast<void*>(&cms), message, sizeof cms);
    if (cms.m_messageId != UCE_MSGTYPE_CMS_INFO || cms.m_indication != CMS_IND_CSTA_INFO)
        return false;
    uint32_t length = 0;
    const auto* item = static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items,
                                                                                         &length));
    if (!item || length < sizeof(int32_t) + sizeof(sCstaInfoData))
        return false;
    int32_t carriedEvent = 0;
    std::memcpy(&carriedEvent, item, sizeof carriedEvent);
    std::memcpy(&out, item + sizeof carriedEvent, sizeof out);
    return carriedEvent == EvUCECstaInfo && out.m_CstaInfoType == kCstaInfoAli;
}

// A request of a kind the sides do not know (or without a kind) is stored
// nowhere; running the machine would act on whatever request the side block
// held before. It is answered negatively instead, when its id can name it.
bool refuseUnknownRequest(sCstaaPcSpecificData& side)
{
    int32_t kind = -1;
    if (!gCstaRequest.getRequest(kind))
        kind = CSTA_REQ_MAX + 1;  // an absent kind reads as the first unknown one
    if (kind >= 0 && kind <= CSTA_REQ_MAX)
        return false;
    uint32_t id = 0xFFFFFFFFu;
    const bool answerable = gCstaRequest.getRequestId(id) && id != 0xFFFFFFFFu;
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaSideSvcModel::process -- unknown CSTA request kind %d (RequestId=%d) %s", kind,
              static_cast<int>(id), answerable ? "refused" : "dropped");
    if (!answerable)
        return true;
    const int32_t request = side.m_request;
    const uint32_t requestId = side.m_requestId;
    side.m_request = kind;
    side.m_requestId = id;
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    side.m_request = request;
    side.m_requestId = requestId;
    return true;
}

int32_t dataWord(const UceEvent* event, size_t offset)
{
    const auto* callEvent = dynamic_cast<const UceCallEvent*>(event);
    int32_t value = 0;
    if (callEvent && offset + sizeof value <= UCE_EVENT_DATA_SIZE)
        std::memcpy(&value, callEvent->get_data() + offset, sizeof value);
    return value;
}
// Whether the side model may end the event before its machine runs, with
// nothing stored: a request (unreadable, of an unknown kind, the keep-alive),
// multi-way information (dropped while a single-step transfer is pending),
// call-management information (a location answer it carries) and CSTA
// information of the call transfer (dropped while a single-step transfer is
// pending) or of the location service. Any other event reaches the machine.
bool mayEndBeforeMachine(int32_t eventId, const UceEvent* event)
{
    switch (eventId)
    {
    case EvUCECstaRequest:
    case EvUCEMWCInfoA:
    case EvUCEMWCInfoB:
    case EvUCECmsInfo:
        return true;
    case EvUCECstaInfo: {
        const int32_t type = dataWord(event, 0);
        return type == kCstaInfoCallTransfer || type == kCstaInfoAli;
    }
    default:
        return false;
    }
}

// The kind of the current request when the side model takes it whole into
// the side block and hands it to the machine (it reads whole, its kind is
// known and not the keep-alive, it names its id and its source), else -1.
int32_t requestTakenWhole()
{
    int32_t kind = -1;
    uint32_t id = 0xFFFFFFFFu;
    sCommonContextId source{};
    if (!gCstaRequestValid || !gCstaRequest.getRequest(kind) || kind < 0 || kind > CSTA_REQ_MAX ||
        kind == CSTA_REQ_AREUTHERE || !gCstaRequest.getRequestId(id) || id == 0xFFFFFFFFu ||
        !gCstaRequest.getsourceContext(source))
        return -1;
    return kind;
}

// Whether the side model's handling of the event ends with a store whatever
// happens: the machine runs nothing for it (only the side's stamps change),
// or its row runs a handler that always stores and the side model cannot
// end it before the machine (a request: one taken whole, of a kind the row
// stores for).
bool storesWhateverHappens(int32_t side, int16_t state, int32_t eventId, const UceEvent* event)
{
    if (state == CSTA_INACTIVE)
        return false;
    if (CstaEventIsUnhandled(side, state, eventId))
        return true;
    if (eventId == EvUCECstaRequest)
    {
        const int32_t kind = requestTakenWhole();
        return kind >= 0 && CstaRequestRowAlwaysStores(side, state, kind);
    }
    return CstaRowAlwaysStores(side, state, eventId) && !mayEndBeforeMachine(eventId, event);
}

// A word of the current engine message, when the message is that long.
bool messageWord(size_t offset, int64_t& value, size_t width)
{
    const void* msg = CstaGetMsgFromEvent();
    if (!msg || msg != UceCurrentMsg || UceCurrentMsglen < offset + width)
        return false;
    value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(msg) + offset, width);
    return true;
}
}  // namespace

// The remote party's allow-event value (remote control talk event package)
// from an address complete or an information message of the B side.
void CstaSideSvcModel::takeAllowEvent(int32_t eventId, const sCstaCtxText& ctx)
{
    constexpr uint64_t kAllowEventPresent = 0x80;  // in the message's m_ext2 word (offset 88)
    size_t valueOffset = 0;
    if (eventId == EvUCEAddrCompl)
    {
        g_pCstaSvcCommonCtx->m_allowEvent = 0;
        valueOffset = 468;
    }
    else if (eventId == EvUCEInformationB)
    {
        int64_t kind = 0, detail = 0;
        if (!messageWord(116, kind, 4) || !messageWord(124, detail, 4) || kind != 1 || detail != 8)
            return;
        g_pCstaSvcCommonCtx->m_allowEvent = 0;
        valueOffset = 168;
    }
    else
        return;
    if (!g_HandleRemoteControlEventPackage)
        return;
    CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : VYT Parameter for allow event is set to true", m_traits.modelPrefix, ctx.c_str());
    int64_t ext2 = 0, value = 0;
    if (messageWord(88, ext2, 8) && (static_cast<uint64_t>(ext2) & kAllowEventPresent) && messageWord(valueOffset, value, 4))
    {
        g_pCstaSvcCommonCtx->m_allowEvent = static_cast<int32_t>(value);
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process -- m_allowEvent=%d", m_traits.modelPrefix, ctx.c_str(), m_traits.className,
                  g_pCstaSvcCommonCtx->m_allowEvent);
    }
}

void CstaSideSvcModel::writeBack()
{
    CstaStoreRecord(svc_context);
}

void CstaSideSvcModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (!event)
        return;
    const int32_t eventId = event->get_event_id();
    const int16_t serviceState = m_host ? m_host->get_service_state(m_traits.modelId) : 0;
    const sCstaCtxText ctx(&UceCurrCtxname);  // held: later traces reuse the ring's buffers
    if (eventId == EvUCECstaRequest)
    {
        const bool read = CstaReadCurrentRequest();
        std::string text;
        if (read && uceTraceWanted(CSTA_TRC_FACILITY, CSTA_LVL_DETAIL))
            gCstaRequest.PrintElements(text);
        CSTA_LINE(CSTA_LVL_DETAIL, "%s (ctx=%s); State = %s :  %s PROCESS cCstaRequest len=%u\n%s", m_traits.sideName, ctx.c_str(),
                  CstaCurrentStateName(), m_traits.className, UceCurrentMsglen, read ? text.c_str() : "(unreadable)");
    }
    svc_context = nullptr;
    if (!UceRWcontext || UceRWcontext->getServicesContext(svc_context) != 0 || !svc_context)
    {
        CSTA_LINE(CSTA_LVL_ERROR, "%s (ctx=%s); State = %s :  (%s) PROCESS Event <%s>. getServicesContext returned VytFailure!!",
                  m_traits.sideName, ctx.c_str(), CstaCurrentStateName(), distributor ? distributor->get_my_vyt_name() : "",
                  CstaUceEventIdToStr(eventId));
        CstaOwnRecordForCurrentCall();
        svc_data->m_side[m_traits.side].m_currentState = serviceState;
        svc_data->m_side[m_traits.side].m_currentEvent = eventId;
        if (eventId == EvUCECstaRequest)
            CstaProcessCstaRequestFailover(m_traits.side, event, distributor, serviceState);
        return;
    }
    if (eventId == EvUCESetupCommon && dataWord(event, 0) != 0)
        return;
    // An event whose handling below ends with a store whatever happens works
    // on the record in place instead of on a copy handed back. Any other
    // event works on a copy, so that a step that stores nothing leaves the
    // record as it was.
    const bool inPlace = storesWhateverHappens(m_traits.side, serviceState, eventId, event);
    CstaInitContext(m_traits.side, event, serviceState, distributor, inPlace);
    if (!g_pCstaSvcCtx)
        return;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    CSTA_LINE(CSTA_LVL_FLOW, "%s (ctx=%s); State = %s :  (%s) PROCESS Event <%s>.", sideName(), ctx.c_str(), CstaCurrentStateName(),
              distributor ? distributor->get_my_vyt_name() : "", CstaUceEventIdToStr(eventId));
    if (eventId == EvUCECstaRequest && !gCstaRequestValid)
    {
        // A request that does not read whole: traced and dropped, nothing stored.
        CSTA_FAIL(CSTA_LVL_ERROR, "%s::process -- CSTA request is NULL", m_traits.className);
        return;
    }
    if (eventId == EvUCECstaRequest && refuseUnknownRequest(side))
        return;
    if (side.m_request == CSTA_REQ_AREUTHERE && eventId == EvUCECstaRequest)
    {
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - AREUTHERE.", m_traits.modelPrefix, ctx.c_str(), m_traits.className);
        CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL);
        return;
    }
    if (UceRWcontext->checkStatusIndication(kSstPending))
    {
        if (eventId == EvUCEMWCInfoA || eventId == EvUCEMWCInfoB)
        {
            const int32_t type = dataWord(event, 44);
            if (type == 1 || type == 4 || type == 5 || type == 24)
            {
                CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - UCE_CSTA_SST_PENDING. CT message is not processed",
                          m_traits.modelPrefix, ctx.c_str(), m_traits.className);
                return;
            }
        }
        if (eventId == EvUCECstaInfo && dataWord(event, 0) == kCstaInfoCallTransfer && dataWord(event, 8) == 1)
        {
            CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - UCE_CSTA_SST_PENDING. CstaInfo(CT,REQUEST_BLOCKED) is not processed",
                      m_traits.modelPrefix, ctx.c_str(), m_traits.className);
            return;
        }
    }
    if (m_traits.side == 1 && (eventId == EvUCEMWCInfoA || eventId == EvUCEMWCInfoB) && dataWord(event, 44) == 5 &&
        UceRWcontext->checkStatusIndication2(kCtMediaRenegotiation))
    {
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - Waiting for CT to complete media renegotiation", m_traits.modelPrefix,
                  ctx.c_str(), m_traits.className);
        side.m_flags |= CSTA_CT_MEDIA_RENEGOTIATION_WAIT;
    }
    if (eventId == EvUCECmsInfo && serviceState > 1)
    {
        // Emergency-location data carried by a call-management information.
        sCstaInfoData info;
        if (carriedAliResponse(info))
        {
            CstaProcessCSTAInfoALIResponse(m_traits.side, m_traits.side, info);
            return;
        }
    }
    if (eventId == EvUCECstaInfo && m_traits.side == 1)
    {
        const int32_t infoType = dataWord(event, 0);
        if (infoType == kCstaInfoCallTransfer && dataWord(event, 8) == 0)
        {
            CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - CT completes media renegotiation", m_traits.modelPrefix, ctx.c_str(),
                      m_traits.className);
            side.m_flags &= ~CSTA_CT_MEDIA_RENEGOTIATION_WAIT;
        }
        else if (serviceState > 1 && infoType == kCstaInfoAli)
        {
            sCstaInfoData info;
            std::memcpy(&info, dynamic_cast<UceCallEvent*>(event)->get_data(), sizeof info);
            CstaProcessCSTAInfoALIResponse(1, 1, info);
            side.m_flags |= CSTA_CONSUME;
            return;
        }
    }
    takeAllowEvent(eventId, ctx);
    int result = CSTA_NO_STATE_CHANGE;
    if (serviceState == CSTA_INACTIVE)
    {
        const bool nonCsta = eventId == EvUCEMWCInfoA || eventId == EvUCECstaInfo || eventId == EvUCECstaRequest ||
                             (m_traits.side == 1 && eventId == EvUCEMWCInfoB);
        if (nonCsta)
            CstaProcessEventsForNonCsta(event, distributor);
        else
            CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - Event received in Inactive state. Skipping state machine",
                      m_traits.modelPrefix, ctx.c_str(), m_traits.className);
    }
    else if (!CstaIgnoreLCSEventsIfNeeded(event, distributor))
    {
        if (eventId == EvUCECstaRequest)
        {
            const char* json = nullptr;
            size_t length = 0;
            cUceSetup* setup = nullptr;
            if (gCstaRequest.getJsonBody(json, length))
            {
                UceRWcontext->getBufferedOutgoingSetupMsg(setup);
                if (length <= UINT16_MAX &&
                    svcUtility::copyJSONObjectFromCSTARequestToSetup(setup, json, static_cast<uint16_t>(length)))
                {
                    UceRWcontext->setStatusIndication2(kJsonInSetup);
                    CSTA_TRACE(CSTA_LVL_DETAIL, "%s::process -- JSON object copied from CSTA Request to Buffered Setup",
                               m_traits.className);
                }
                else
                    CSTA_TRACE(CSTA_LVL_DETAIL, "%s::process -- Failed to copy the JSON object from CSTA Request to buffered SETUP",
                               m_traits.className);
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s::process -- No JSON object in CSTA Request", m_traits.className);
        }
        if (eventId == EvUCECstaTimeout &&
            ((side.m_flags & CSTA_SINGLESTEPTRANSFER) || (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)) &&
            UceRWcontext->checkStatusIndication2(kJsonInSetup))
        {
            UceRWcontext->clearStatusIndication2(kJsonInSetup);
            cUceSetup* setup = nullptr;
            UceRWcontext->getBufferedOutgoingSetupMsg(setup);
            svcUtility::removeJSONObjectFromBufferedSetup(setup);
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s::process -- Cleared the JSON flag as well as the JSON from SETUP message",
                       m_traits.className);
        }
        const cStateEventMachine& fsm = m_traits.side == 0 ? CstaAFsm : CstaBFsm;
        result = fsm.exe(serviceState, eventId, event, distributor);
        if (inPlace && (result == 0 || result < -1))
            CSTA_FAIL(CSTA_LVL_ERROR,
                      "%s::process -- a handler marked as always storing returned %d in state %d for event %d; "
                      "its changes are in the record",
                      m_traits.className, result, serviceState, eventId);
    }
    if (!storeResult(result, serviceState, eventId, distributor))
        return;
    if (event->get_owner_model_id() == m_traits.modelId && g_pCstaSvcCtx)
    {
        if (m_traits.side == 0)
            CSTA_LINE(CSTA_LVL_DETAIL, "%s (%s) : %s::process - Clearing CSTA_CONSUME flag", m_traits.modelPrefix,
                      ctx.c_str(), m_traits.className);
        else
            CSTA_LINE(CSTA_LVL_DETAIL, "%s (%s) : %s::process - clearing CSTA_CONSUME flag.", m_traits.modelPrefix,
                      ctx.c_str(), m_traits.className);
        g_pCstaSvcCtx->m_flags &= ~CSTA_CONSUME;
        writeBack();
    }
}

bool CstaSideSvcModel::storeResult(int result, int16_t serviceState, int32_t eventId, UceDistributor* distributor)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    const sCstaCtxText ctx(&UceCurrCtxname);  // held: later traces reuse the ring's buffers
    auto stateName = [this](int state) { return m_traits.side ? CstaBStateIdToStr(state) : CstaAStateIdToStr(state); };
    if (result == 0 || result < -1)
        return true;
    // 1 is the return to Idle (the side ends), in Idle too; only a working
    // state (2 and above) equal to the current one is no change.
    if (result == CSTA_NO_STATE_CHANGE || (result >= 2 && result == serviceState))
    {
        writeBack();
        return true;
    }
    if (result >= 2)
    {
        const int32_t previous = side.m_previousState;
        side.m_previousState = side.m_currentState;
        side.m_flags2 &= ~CSTA2_OTHERSIDE_REQUEST_PENDING;
        side.m_currentState = result;
        if (!m_host || m_host->set_service_state(m_traits.modelId, static_cast<int16_t>(result)) != 0)
        {
            // The host keeps the old state: the record keeps it too, so the
            // two agree; the machine's change is traced and dropped.
            CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::process - failed to update state in context.", m_traits.modelPrefix, ctx.c_str(),
                      m_traits.className);
            side.m_currentState = side.m_previousState;
            side.m_previousState = previous;
        }
        else
            CSTA_LINE(CSTA_LVL_FLOW, "%s (ctx=%s); State = %s :  STATE CHANGED - PREVIOUS STATE = %s; EVENT = %s.",
                      m_traits.sideName, ctx.c_str(), stateName(result), stateName(side.m_previousState),
                      CstaUceEventIdToStr(eventId));
        writeBack();
        return true;
    }
    // result 1: the side returns to Idle.
    if (m_traits.side == 1 && (side.m_flags2 & CSTA2_DONT_TERMINATE_FOR_ONS))
    {
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - don't terminate CSTA-B for ONS.", m_traits.modelPrefix, ctx.c_str(),
                  m_traits.className);
        side.m_flags2 &= ~CSTA2_DONT_TERMINATE_FOR_ONS;
        if (!m_host || m_host->set_service_state(m_traits.modelId, CSTA_IDLE) != 0)
            CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::process - failed to update state in context.", m_traits.modelPrefix, ctx.c_str(),
                      m_traits.className);
        writeBack();
        return true;
    }
    if (m_traits.side == 1 && (side.m_flags2 & CSTA2_KEEP_CSTA_B_ALIVE))
    {
        CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - don't terminate CSTA-B.", m_traits.modelPrefix, ctx.c_str(), m_traits.className);
        side.m_flags2 &= ~CSTA2_KEEP_CSTA_B_ALIVE;
        if (!m_host || m_host->set_service_state(m_traits.modelId, CSTA_IDLE) != 0)
            CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::process - failed to update state in context.", m_traits.modelPrefix, ctx.c_str(),
                      m_traits.className);
        else
        {
            side.m_previousState = side.m_currentState;
            side.m_currentState = CSTA_IDLE;
            CSTA_LINE(CSTA_LVL_FLOW, "%s (ctx=%s); State = %s :  STATE CHANGED - PREVIOUS STATE = %s; EVENT = %s.",
                      m_traits.sideName, ctx.c_str(), stateName(CSTA_IDLE), stateName(side.m_previousState),
                      CstaUceEventIdToStr(eventId));
        }
        writeBack();
        return true;
    }
    side.m_previousState = side.m_currentState;
    side.m_currentState = CSTA_IDLE;
    CSTA_LINE(CSTA_LVL_FLOW, "%s (ctx=%s); State = %s :  STATE CHANGED - PREVIOUS STATE = %s; EVENT = %s.", m_traits.sideName,
              ctx.c_str(), stateName(CSTA_IDLE), stateName(side.m_previousState), CstaUceEventIdToStr(eventId));
    CSTA_LINE(CSTA_LVL_FLOW, "%s (%s) : %s::process - terminate %s.", m_traits.modelPrefix, ctx.c_str(), m_traits.className,
              m_traits.sideName);
    CstaStopTimer();
    const int rc = m_host ? m_host->terminate_service(m_traits.modelId) : 1;
    if (rc != 0 && rc != 1)
    {
        // The service keeps running (a refused stop): the record keeps the
        // side with the host's state, so host and record agree.
        CSTA_LINE(CSTA_LVL_ERROR, "%s (%s) : %s::process - failed to terminate %s.", m_traits.modelPrefix, ctx.c_str(),
                  m_traits.className, m_traits.sideName);
        side.m_currentState = serviceState;
        writeBack();
        return false;
    }
    std::memset(static_cast<void*>(&svc_data->m_side[m_traits.side]), 0, sizeof svc_data->m_side[m_traits.side]);
    writeBack();
    g_pCstaSvcCtx = nullptr;
    (void)distributor;
    return false;
}
