// Per-event set-up of the per-call CSTA record.
#include <cstring>
#include <string>
#include <utility>

#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaMedia.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

// The services context keeps exactly one record of this size.
static_assert(sizeof(sCstaPcSpecificData) == SVC_CSTA_PC_DATA_SIZE);

namespace
{
constexpr const char* kSrc = "cstaContextFunctions";

// A CSTA-originated SETUP REQUEST marks a join and a call-back in its third
// parameter word; a barge-in join carries the reported call id of the call it
// joins.
constexpr uint64_t kSetupJoinCall = UCE_MSGPARAM_EXT3_3PCC_ELEMENT;
constexpr uint64_t kSetupCallBack = UCE_MSGPARAM_EXT3_CALL_BACK;
constexpr uint64_t kSetupCarriesContext = UCE_MSGPARAM_EXT3_BARGE_IN_CONTEXT;
constexpr uint32_t k3pccAutoAnswer = UCE_3PCC_INDICATOR_AUTO_ANSWER;
constexpr uint32_t k3pccBargeIn = UCE_3PCC_INDICATOR_BARGE_IN_MONITORING;

const char* picName(uceModelID_t model)
{
    switch (model)
    {
    case 1: return "ITS";
    case 2: return "OTS";
    case 3: return "AS";
    case 4: return "FS";
    default: return "";
    }
}

void copyText(char* field, size_t width, std::string_view text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// Targets of the mobile-client static routing (m_yrvoCurrentTarget).
constexpr int32_t kYrvoTargetYrvo = 1;
constexpr int32_t kYrvoTargetCell = 2;

bool sameText(std::string_view a, std::string_view b) { return a.substr(0, 128) == b.substr(0, 128); }

// A deflection while the mobile-client static routing runs: to the desk or
// voice mail while the mobile client alerts ends the static routing; to the
// cell moves its target there (and ends it for a distributed hunt agent);
// any deflection at another target ends it.
void deflectDuringStaticRouting(sCstaaPcSpecificData& side, sCstaPcCommonData& common)
{
    CstaStopTimer();
    const auto text = [](const char* field, size_t size) { return uceGetText(field, size); };
    const std::string_view dest = side.m_remoteAddr.getDest();
    const std::string_view ond = side.m_remoteAddr.getOndDn();
    const std::string_view desk = text(common.m_yrvoDeskDn, sizeof common.m_yrvoDeskDn);
    if (common.m_yrvoCurrentTarget != kYrvoTargetYrvo)
    {
        side.m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
        CSTA_TRACE(CSTA_LVL_DETAIL, "UNSET STATIC ROUTING. YRVO deflect req during static routing");
        return;
    }
    if (sameText(dest, text(common.m_yrvoVmDn, sizeof common.m_yrvoVmDn)) ||
        (sameText(dest, desk) &&
         (sameText(ond, desk) || sameText(ond, text(common.m_yrvoOnsOnd, sizeof common.m_yrvoOnsOnd)))))
    {
        side.m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
        CSTA_TRACE(CSTA_LVL_DETAIL, "UNSET STATIC ROUTING. YRVO deflect req to Desk or VM while yrvo is alerting");
    }
    else if (sameText(dest, desk) && sameText(ond, text(common.m_yrvoCellNumber, sizeof common.m_yrvoCellNumber)))
    {
        if (side.m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContext: Deflect to cell not permitted for distributed yrvo enabled agent");
            side.m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
            CSTA_TRACE(CSTA_LVL_DETAIL, "UNSET STATIC ROUTING. Deflect from MLHG Hunt Agt Yrvo dn to cell");
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "STATIC ROUTING still set after Deflect to Cell. Setting CurrTarget = cell");
        common.m_yrvoCurrentTarget = kYrvoTargetCell;
    }
}

bool requestIntake(sCstaaPcSpecificData& side, sCstaPcCommonData& common, UceDistributor* distributor)
{
    cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
        return false;
    int32_t kind = 0;
    uint32_t id = 0;
    sCommonContextId source{};
    if (!request->getRequest(kind))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContext: Request not set.");
        return false;
    }
    if (!request->getRequestId(id))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContext: RequestId not set.");
        return false;
    }
    if (!request->getsourceContext(source))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContext: sourceContext not set.");
        return false;
    }
    if (kind < 0 || kind > CSTA_REQ_MAX || id == 0xFFFFFFFFu)
        return false;
    side.m_request = kind;
    side.m_requestId = id;
    side.m_sourceContext = source;
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaInitContext: CstaRequest=%s, RequestId=%d.", CstaRequestIdToStr(kind),
              static_cast<int>(id));
    sCommonContextId partner{};
    if (request->getPartnerContext(partner))
    {
        side.m_partnerContext = partner;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitContext: PartnerCtx=%s.", CstaCtxToStr(&partner));
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "No partnerContext.");
    int32_t partnerSide = 0;
    if (request->getPartnerCallSide(partnerSide))
    {
        side.m_partnerCallSide = partnerSide;
        CSTA_TRACE(CSTA_LVL_DETAIL, "PartnerCallSide=%d.", partnerSide);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "No partnerCallSide.");
    char alias[CSTA_REQ_UCE_NAME_LEN] = {};
    if (request->getPartnerUceName(alias, sizeof alias))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "PartnerUce=%s.", alias);
        copyText(side.m_partnerUceName, sizeof side.m_partnerUceName, CstaGetPartnerUceName(alias, distributor));
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "No partnerUceName.");
    sReportedCallId current;
    std::memcpy(current.m_callId, common.m_reportedCallId.contextName, sizeof current.m_callId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "Current reportedCallId=%s.", CstaCallIdToStr(&current));
    if (common.m_reportedCallId.contextName[0] == 0)
    {
        common.m_reportedCallId = UceCurrCtxname;
        CSTA_TRACE(CSTA_LVL_DETAIL, "New reportedCallId=%s.", CstaCtxToStr(&common.m_reportedCallId));
    }
    side.m_remoteAddr.init();
    char remote[CSTA_REQ_DEVICE_TEXT_LEN] = {};
    char ons[CSTA_REQ_DEVICE_TEXT_LEN] = {};
    switch (kind)
    {
    case CSTA_REQ_CLEARCONNECTION:
        if ((side.m_flags & CSTA_SCC_CONFERENCE) && request->getRemoteDevice(remote, sizeof remote))
            side.m_remoteAddr.setDest(remote);
        break;
    case CSTA_REQ_RECONNECTCALL:
    case CSTA_REQ_TRANSFERTOVM:
        request->getRemoteDevice(remote, sizeof remote);
        side.m_remoteAddr.setDest(remote);
        break;
    case CSTA_REQ_DEFLECT:
    case CSTA_REQ_SINGLESTEPTRANSFERCALL:
    case CSTA_REQ_DEFLECT_NO_REOFFER:
    case CSTA_REQ_SILENT_HANDOVER:
    case CSTA_REQ_SILENT_HANDOVER_AUTO:
    case CSTA_REQ_DEFLECT_AUTO_ANSWER:
    case CSTA_REQ_SEAMLESS_HANDOVER:
    case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
        request->getRemoteDevice(remote, sizeof remote);
        if (request->getOnsDevice(ons, sizeof ons) && ons[0] != '\0')
            side.m_remoteAddr.setOnsOnd(remote, ons);
        else
            side.m_remoteAddr.setDest(remote);
        CSTA_TRACE(CSTA_LVL_DETAIL, "Remote device=%s, remote OND=%s.", remote, ons);
        if ((kind == CSTA_REQ_DEFLECT || kind == CSTA_REQ_DEFLECT_NO_REOFFER || kind == CSTA_REQ_DEFLECT_AUTO_ANSWER) &&
            (side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING))
            deflectDuringStaticRouting(side, common);
        break;
    case CSTA_REQ_TRANSFERCALL: {
        int32_t media = 0;
        request->getMediaType(media);
        common.m_xferReqMediaType = media;
        CSTA_TRACE(CSTA_LVL_DETAIL, "Media Type from TransferReq=%d.", media);
        break;
    }
    case CSTA_REQ_GENERATEDIGITS:
        if (side.m_localSide == 0 && side.m_currentState == CSTA_ESTABLISHED)
        {
            char digits[CSTA_REQ_GEN_DIGITS_LEN] = {};
            if (request->getGenDigits(digits, sizeof digits))
                copyText(side.m_genDigitSeq, 33, digits);
            else
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContext: Failed to get generate digits.");
        }
        break;
    case CSTA_REQ_ACCEPTCALL:
    case CSTA_REQ_ACCEPTCALL_NO_REOFFER: {
        CSTA_TRACE(CSTA_LVL_DETAIL, "AcceptCall or AcceptCallNoReOffer.");
        CSTA_TRACE(CSTA_LVL_DETAIL, "Reading Generated Digits Data");
        char name[CSTA_REQ_GEN_DIGITS_LEN] = {};
        if (request->getGenDigits(name, sizeof name))
        {
            copyText(common.m_appCallingName, sizeof common.m_appCallingName, name);
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaInitContext: Application calling name in Accept stored as %s", name);
        }
        else
            std::memset(common.m_appCallingName, 0, sizeof common.m_appCallingName);
        char called[CSTA_REQ_DEVICE_TEXT_LEN] = {};
        request->getCalledDevice(called, sizeof called);
        side.m_remoteAddr.setDest(called);
        break;
    }
    case CSTA_REQ_YRVO_START_STATIC_ROUTING:
        CSTA_TRACE(CSTA_LVL_DETAIL, "Request for YRVO static routing received");
        break;
    default:
        break;
    }
    return true;
}

bool setupIntake(sCstaaPcSpecificData& side, sCstaPcCommonData& common)
{
    // The SETUP of the current message (the getter traces a message of
    // another kind); one shorter than the last field read is not taken.
    constexpr size_t kSetupLeast = offsetof(cUceSetup, m_monitoredCallId) + sizeof(sCommonContextId);
    const cUceSetup* current = CstaGetCurrMsgSetup();
    if (!current || UceCurrentMsglen < kSetupLeast)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContext: pSetupMsg is NULL.");
        return false;
    }
    const cUceSetup& setup = *current;
    side.m_request = CSTA_REQ_MAKECALL;
    CSTA_TRACE(CSTA_LVL_DETAIL, "SetupRequest sent by request %s.", CstaRequestIdToStr(side.m_request));
    side.m_requestId = 0;
    side.m_sourceContext = UceCurrentMsg->m_sourceContext;
    common.m_reportedCallId = UceCurrCtxname;
    const uint64_t parameters = setup.m_existingMsgParametersExt3;
    const uint32_t indicator3pcc = setup.m_3pccIndicator;
    if (parameters & kSetupJoinCall)
    {
        side.m_request = CSTA_REQ_JOINCALL;
        if (indicator3pcc & k3pccAutoAnswer)
            CSTA_TRACE(CSTA_LVL_DETAIL, "SetupRequest has UCE_3PCC_INDICATIOR_AUTO_ANSWER.");
        if (indicator3pcc & k3pccBargeIn)
        {
            side.m_monitoringType = 3;
            if (parameters & kSetupCarriesContext)
                common.m_reportedCallId = setup.m_monitoredCallId;
        }
        else
            side.m_monitoringType =
                setup.m_joinContext.contextType == UCE_CONTEXT_TYPE_CALL && setup.m_joinContext.contextName[0] != 0 ? 1 : 2;
        CSTA_TRACE(CSTA_LVL_DETAIL, "JoinCall Monitoring type: %s", CstaMonitoringTypeToStr(side.m_monitoringType));
        CSTA_TRACE(CSTA_LVL_DETAIL, "SetupRequest sent by request %d, reportedCallId=%s.", side.m_request,
                   CstaCtxToStr(&common.m_reportedCallId));
    }
    else if (parameters & kSetupCallBack)
    {
        side.m_request = CSTA_REQ_CALLBACKNONCALLRELATED;
        CSTA_TRACE(CSTA_LVL_DETAIL, "SetupRequest sent by request %s, reportedCallId=%s.", CstaRequestIdToStr(side.m_request),
                   CstaCtxToStr(&common.m_reportedCallId));
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "SetupRequest sent by request %d, reportedCallId=%s.", side.m_request,
                   CstaCtxToStr(&common.m_reportedCallId));
    side.m_mediaType = CstaGetSetupMediaType3PCC(&setup);
    if (side.m_mediaType != 0 && UceRWcontext != nullptr)
        UceRWcontext->setMediaRestrictions(static_cast<uint32_t>(side.m_mediaType));
    CSTA_TRACE(CSTA_LVL_DETAIL, "Received CSTA setupReq, source ctx=%s, mediaType=%d.", CstaCtxToStr(&side.m_sourceContext),
               side.m_mediaType);
    return true;
}
}  // namespace

cCstaRequest gCstaRequest;
bool gCstaRequestValid = false;
cServicesContext* svc_context = nullptr;
namespace
{
// A record buffer; zeroed only when asked: a buffer taken for a load or a
// move is written whole before it is read.
std::shared_ptr<uint8_t[]> newRecordBuffer(bool zeroed)
{
    return zeroed ? std::shared_ptr<uint8_t[]>(new uint8_t[SVC_CSTA_PC_DATA_SIZE]())
                  : std::shared_ptr<uint8_t[]>(new uint8_t[SVC_CSTA_PC_DATA_SIZE]);
}
// The buffer svc_data points at, and one a store freed for the next load.
std::shared_ptr<uint8_t[]>& workingRecord()
{
    static std::shared_ptr<uint8_t[]> buffer = newRecordBuffer(true);
    return buffer;
}
std::shared_ptr<uint8_t[]>& spareRecord()
{
    static std::shared_ptr<uint8_t[]> buffer;
    return buffer;
}
sCstaPcSpecificData* recordIn(const std::shared_ptr<uint8_t[]>& buffer)
{
    return reinterpret_cast<sCstaPcSpecificData*>(buffer.get());
}
// A block pointer into the old buffer points at the same block of the new one.
template <class T>
void rebase(T*& block, const uint8_t* from, uint8_t* to)
{
    const auto* at = reinterpret_cast<const uint8_t*>(block);
    if (block && at >= from && at < from + SVC_CSTA_PC_DATA_SIZE)
        block = reinterpret_cast<T*>(to + (at - from));
}
// Moves the copy to a buffer no services context holds; keep: with its bytes,
// else the caller writes the whole buffer (a load).
void ownRecord(bool keep)
{
    std::shared_ptr<uint8_t[]>& working = workingRecord();
    if (working.use_count() == 1)
        return;
    std::shared_ptr<uint8_t[]>& spare = spareRecord();
    std::shared_ptr<uint8_t[]> fresh = spare && spare.use_count() == 1 ? std::move(spare) : newRecordBuffer(false);
    spare.reset();
    if (keep)
        std::memcpy(fresh.get(), working.get(), SVC_CSTA_PC_DATA_SIZE);
    rebase(g_pCstaSvcCtx, working.get(), fresh.get());
    rebase(g_pCstaSvcCommonCtx, working.get(), fresh.get());
    working = std::move(fresh);
    svc_data = recordIn(working);
}
}  // namespace

sCstaPcSpecificData* svc_data = recordIn(workingRecord());

void CstaLoadRecord(const cServicesContext* ctx)
{
    ownRecord(false);
    if (ctx)
        ctx->getCstaPcData(svc_data);
    else
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
}

void CstaStoreRecord(cServicesContext* ctx)
{
    if (!ctx)
        return;
    std::shared_ptr<uint8_t[]>& working = workingRecord();
    if (ctx->cstaPcDataBuffer() == working)
        return;  // the copy is this context's record already
    if (working.use_count() > 1)
    {
        // The copy is another context's record: this one gets the bytes.
        ctx->setCstaPcData(svc_data);
        return;
    }
    std::shared_ptr<uint8_t[]> old = ctx->adoptCstaPcData(working);
    if (old && old.use_count() == 1)
        spareRecord() = std::move(old);
}

void CstaUseRecordInPlace(cServicesContext* ctx)
{
    std::shared_ptr<uint8_t[]>& working = workingRecord();
    const std::shared_ptr<uint8_t[]>& record = ctx ? ctx->cstaPcDataBuffer() : working;
    // Held by the context alone, or by the context and the copy.
    const long holders = record == working ? 2 : 1;
    if (!ctx || !record || record.use_count() != holders)
    {
        CstaLoadRecord(ctx);
        return;
    }
    if (record == working)
        return;
    std::shared_ptr<uint8_t[]> previous = std::exchange(working, record);
    rebase(g_pCstaSvcCtx, previous.get(), working.get());
    rebase(g_pCstaSvcCommonCtx, previous.get(), working.get());
    svc_data = recordIn(working);
    // A buffer nobody else holds takes the next load.
    std::shared_ptr<uint8_t[]>& spare = spareRecord();
    if (previous.use_count() == 1 && !spare)
        spare = std::move(previous);
}

void CstaOwnRecordForCurrentCall()
{
    const std::shared_ptr<uint8_t[]>& working = workingRecord();
    if (working.use_count() == 1)
        return;
    cServicesContext* current = nullptr;
    if (UceRWcontext && UceRWcontext->getServicesContext(current) == 0 && current &&
        current->cstaPcDataBuffer() == working && working.use_count() == 2)
        return;  // the current call's own record, shared with no other context
    ownRecord(true);
}
sCstaaPcSpecificData* g_pCstaSvcCtx = nullptr;
sCstaPcCommonData* g_pCstaSvcCommonCtx = nullptr;

bool CstaReadCurrentRequest()
{
    gCstaRequestValid = false;
    if (!UceCurrentMsg || UceCurrentMsglen == 0)
    {
        gCstaRequest.cleanup();
        return false;
    }
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    size_t remaining = UceCurrentMsglen;
    gCstaRequestValid = gCstaRequest.Unflatten(cursor, remaining);
    return gCstaRequestValid;
}

cCstaRequest* CstaGetCurrMsgCstaReq()
{
    // Only while the current message is the request: the request read for
    // an earlier event (of this call or another) is not this event's.
    const int32_t id = UceCurrentMsg ? UceCurrentMsg->m_messageId : -1;
    if (id == UCE_MSGTYPE_CSTA_REQUEST && gCstaRequestValid)
        return &gCstaRequest;
    CSTA_FAIL(CSTA_LVL_WARN, "CstaGetCurrMsgCstaReq: Returning NULL, UceCurrentMsg->m_messageId=%d.", id);
    return nullptr;
}

bool CstaInitContext(int32_t sideNumber, UceEvent* event, int32_t state, UceDistributor* distributor, bool inPlace)
{
    if (!event)
        return false;
    const int32_t eventId = event->get_event_id();
    // The record is read whole (zero when the context has none yet), or
    // used in place by an event that stores it whatever happens.
    if (inPlace)
        CstaUseRecordInPlace(svc_context);
    else
        CstaLoadRecord(svc_context);
    if (sideNumber != 0 && sideNumber != 1)
    {
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
        return false;
    }
    sCstaaPcSpecificData& side = svc_data->m_side[sideNumber];
    sCstaPcCommonData& common = svc_data->m_common;
    g_pCstaSvcCtx = &side;
    g_pCstaSvcCommonCtx = &common;
    side.m_localSide = sideNumber;
    side.m_remoteSide = 1 - sideNumber;
    side.m_localParty = sideNumber == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
    side.m_remoteParty = sideNumber == 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
    (sideNumber == 0 ? common.m_aSideActive : common.m_bSideActive) = 1;
    side.m_currentState = state;
    side.m_currentEvent = eventId;
    side.m_callBackTimerDuration = 5000;
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    if (distributor)
        distributor->getPIC(picModel, picEvent);
    CSTA_LINE(CSTA_LVL_FLOW, "%s (ctx=%s); State = %s :  (%s) ...INIT_CSTA <%s> State <%s> - PIC Model for %s side=%s",
              sideNumber == 0 ? "CSTA-A" : "CSTA-B", CstaCtxToStr(&UceCurrCtxname), CstaCurrentStateName(),
              distributor ? distributor->get_my_vyt_name() : "", CstaUceEventIdToStr(eventId), CstaCurrentStateName(),
              sideNumber == 0 ? "A" : "B", picName(picModel));
    if (eventId == EvUCECstaRequest)
        return requestIntake(side, common, distributor);
    if (eventId == EvUCESetupRequest)
        return setupIntake(side, common);
    if (side.m_request > CSTA_REQ_MAX)
    {
        side.m_request = 0;
        side.m_requestId = 0;
    }
    return true;
}

void CstaSetForwardStatus(bool set, int32_t kind)
{
    if (!g_pCstaSvcCtx)
        return;
    if (set)
        g_pCstaSvcCtx->m_flags |= CSTA_FORWARD_IN_PROGRESS;
    else
        g_pCstaSvcCtx->m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
    g_pCstaSvcCtx->m_forwardType = kind;
    if (set)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetForwardStatus: Call forwarding set with type = %s.", CstaCauseIdToStr(kind));
}
