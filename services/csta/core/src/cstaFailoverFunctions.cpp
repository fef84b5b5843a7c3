// Releases and CSTA requests after a take-over by the backup engine.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallInfo.h"
#include "CstaCause.h"
#include "CstaContext.h"
#include "CstaEventList.h"
#include "CstaFailover.h"
#include "CstaDevices.h"
#include "CstaFqn.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "QuvVytCom.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "RssSubscriber.h"
#include "UceEsrpMode.h"
#include "UceEvent.h"
#include "UceRelease.h"
#include "UceDisplay.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFailoverFunctions";
constexpr uint64_t kAppReleaseBits = 0x20000 | 0x40000;  // parameter word of an application release
constexpr uint8_t kAttemptAbandoned = 4;       // attempt indicator of the call record
constexpr uint64_t kInd3CallAnswered = 0x40;    // status indication 3

std::string cdrText(const char* text)
{
    char out[128] = {};
    if (text)
        std::strncpy(out, text, sizeof out - 1);
    return out;
}

// Fills the header of a response to the current request.
void responseHeader(cCstaResponse& rsp)
{
    rsp.setsourceContext(UceCurrCtxname);
    if (UceCurrentMsg && UceCurrentMsglen >= sizeof(cUceBaseMsg))
        rsp.setdestContext(UceCurrentMsg->m_sourceContext);
    sAliasName alias{};
    alias.set(My_alias_with_backup);
    rsp.setsourceAliasName(alias);
}

// The buffered RELEASE of an application release: its releasing side (0 or
// 1), or -1 when there is none.
int32_t applicationReleaseSide(const char* handler)
{
    cUceRelease* release = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedReleaseMsg(release) != 0 || !release ||
        (release->m_existingMsgParameters & kAppReleaseBits) != kAppReleaseBits)
        return -1;
    // The B side's line has no comma after "message".
    if (std::strcmp(handler, "CstaBProcessEvtInFailover") == 0)
        CSTA_FAIL(CSTA_LVL_FLOW, "%s: Retrieved buffered release message cause=%d, release reason=%d.", handler,
                  release->m_causeValue, release->m_internalReleaseReason);
    else
        CSTA_FAIL(CSTA_LVL_FLOW, "%s: Retrieved buffered release message, cause=%d, release reason=%d.", handler,
                  release->m_causeValue, release->m_internalReleaseReason);
    const int32_t reason = release->m_internalReleaseReason;
    return reason == 0 || reason == 1 ? reason : -1;
}

// A RELEASEACK of the side: true when the current message is none, or it is
// one for the side whose destination names this call.
bool releaseAckMatches(int32_t side, const char* handler)
{
    if (!UceCurrentMsg || UceCurrentMsglen < sizeof(cUceBaseMsg) || UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASEACK)
        return true;
    std::string current, dest;
    if (UceCurrentMsg->m_callSide == side)
    {
        current = std::string(CstaCtxToStr(&UceCurrCtxname)).substr(0, 20);
        dest = std::string(CstaCtxToStr(&UceCurrentMsg->m_destContext)).substr(0, 20);
        if (current == dest)
            return true;
    }
    CSTA_FAIL(CSTA_LVL_WARN, "%s: Wrong currCtx=%s, destCtx=%s; skip processing.", handler, current.c_str(), dest.c_str());
    return false;
}
}  // namespace

int CstaInitContextInFailover(int32_t side, sCstaaPcSpecificData* block, UceDistributor* distributor, int16_t state,
                              int16_t event)
{
    if (!block)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitContextInFailover: NULL context pointer.");
        return 0;
    }
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    block->m_currentState = state;
    block->m_currentEvent = event;
    block->m_localSide = side;
    std::string calling, called;
    if (UceRWcontext)
    {
        UscCDR& cdr = UceRWcontext->getCDR();
        calling = cdrText(cdr.getOrigDN());
        // The party a group call reached, else the dialled destination.
        called = cdrText(cdr.getDestinationPrtyDN());
        if (called.size() < 2)
        {
            called = cdrText(cdr.getDestDN());
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitContextInFailover: Called party obtained from CDR DestDN field");
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitContextInFailover: Called party from CDR DestinationPrtyDN for agent/cpu");
    }
    block->m_device[CSTA_A_PARTY].deviceID.setDn(calling);
    block->m_device[CSTA_A_PARTY].infoAvailability = calling.empty() ? 0 : 1;
    block->m_device[CSTA_B_PARTY].deviceID.setDn(called);
    block->m_device[CSTA_B_PARTY].infoAvailability = called.empty() ? 0 : 1;
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaInitContextInFailover: From CDR info - calling=%s, called=%s, model=%s.", calling.c_str(),
              called.c_str(), side == 0 ? "A" : "B");
    // Each party is completed from its translation (its number as the switch
    // presents it, and its fully qualified number), on the rebuilt block.
    sCstaaPcSpecificData* const selected = g_pCstaSvcCtx;
    g_pCstaSvcCtx = block;
    XLA::XlaTransReplyMsg reply{};
    const struct
    {
        const std::string& number;
        bool calling;
        int32_t role;
    } parties[] = {{calling, true, CSTA_A_PARTY}, {called, false, CSTA_B_PARTY}};
    for (const auto& party : parties)
    {
        sUceDisplayInfo display;
        display.init();
        CstaTranslateDNForFQN(party.number.c_str(), reply, display, party.calling, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(party.role, display.m_number, nullptr, false);
    }
    g_pCstaSvcCtx = selected;
    if (event == EvUCECstaRequest)
    {
        if (cCstaRequest* request = CstaGetCurrMsgCstaReq())
        {
            int32_t kind = 0;
            uint32_t id = 0;
            if (request->getRequest(kind))
                block->m_request = kind;
            if (request->getRequestId(id))
                block->m_requestId = id;
            request->getsourceContext(block->m_sourceContext);
            sCommonContextId partner{};
            if (request->getPartnerContext(partner))
                block->m_partnerContext = partner;
            int32_t partnerSide = 0;
            if (request->getPartnerCallSide(partnerSide))
                block->m_partnerCallSide = partnerSide;
            char alias[CSTA_REQ_UCE_NAME_LEN] = {};
            if (request->getPartnerUceName(alias, sizeof alias))
            {
                const char* partner = CstaGetPartnerUceName(alias, distributor);
                std::memcpy(block->m_partnerUceName, partner, ::strnlen(partner, sizeof block->m_partnerUceName - 1));
            }
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaInitContextInFailover: CstaRequest=%s, RequestId=%d, PartnerUce=%s, PartnerCallSide=%d, PartnerCtx=%s.",
                      CstaRequestIdToStr(block->m_request), static_cast<int>(block->m_requestId), block->m_partnerUceName,
                      block->m_partnerCallSide, CstaCtxToStr(&block->m_partnerContext));
        }
    }
    return 1;
}

void CstaSendConnClearedEvtInFailover(const sCstaDeviceInfo& device, int32_t side, int32_t releasingSide)
{
    const std::string dn(device.getDnUri(false));
    if (!IsCstaActive(dn))
        return;
    std::unique_ptr<cCstaEventList, void (*)(cCstaEventList*)> list(
        cCstaEventList::CreateEventList(1, CSTA_EVENT_CONNECTIONCLEARED, new cCstaEventElement),
        cCstaEventList::DestroyEventList);
    cCstaEventElement& ev = *list->GetBundledEvent(0);
    ev.setsourceContext(UceCurrCtxname);
    ev.setdestContext(g_pCstaSvcCtx ? g_pCstaSvcCtx->m_sourceContext : sCommonContextId{});
    sAliasName alias{};
    alias.set(My_alias_with_backup);
    ev.setsourceAliasName(alias);
    ev.setcallSide(side);
    if (g_pCstaSvcCtx)
    {
        ev.setCallingDevice(g_pCstaSvcCtx->m_device[CSTA_A_PARTY]);
        ev.setCalledDevice(g_pCstaSvcCtx->m_device[CSTA_B_PARTY]);
    }
    ev.setReportingDevice(device);
    ev.setReleasingDevice(device);
    ev.setConnectionDevice(device);
    ev.setState(CSTA_STATE_NULL);
    ev.setEvent(CSTA_EVENT_CONNECTIONCLEARED);
    ev.setCause(CSTA_CAUSE_SWITCHING_FUNCTION_TERMINATED);
    if (UceEsrpMode && UceEsrpMode->getEmergencyMode() == E911_MODE_PSAP && UceRWcontext)
    {
        // An emergency call released by its caller before an answer was
        // abandoned; otherwise a party outside the switch released a trunk.
        const bool abandoned = releasingSide == 0 && (UceRWcontext->getCDR().getAttemptIndicator() == kAttemptAbandoned ||
                                                      !UceRWcontext->checkStatusIndication3(kInd3CallAnswered));
        if (abandoned)
            ev.setAbandonedCallDateTime(CstaFormatNow().c_str());
        else if (g_pCstaSvcCtx)
        {
            const std::string other(g_pCstaSvcCtx->m_device[side == 0 ? CSTA_B_PARTY : CSTA_A_PARTY].deviceID.getDn());
            RSS::SubscriberSvc subscriber;
            if (other.size() < sizeof subscriber.m_SubscriberID)
            {
                std::memcpy(subscriber.m_SubscriberID, other.data(), other.size());
                if (RSS::SubSvcTblModifier::readSubSvcEntry(subscriber) != RSS::RSS_OK)
                {
                    CSTA_FAIL(CSTA_LVL_FLOW, "CstaSendConnClearedEvtInFailover: %s external", other.c_str());
                    ev.setTrnkReleaseDateTime(CstaFormatNow().c_str());
                }
            }
        }
    }
    VArray bytes(1);
    list->GetClassAndListSize(bytes);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE), UCE_VYT_MSG_VERSION,
                    static_cast<int32_t>(bytes.UsedBufferSize()), const_cast<uint8_t*>(bytes.GetBaseAddr())};
    if (QuvVytComSendMessageWait(CSTA_CTIGATE_ALIAS, &msg, 2, 0, CSTA_SEND_QUEUE_FULL_WAIT_MS) == 0)
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSendConnClearedEvtInFailover: Sent message=%s, reportingDevice=%s, state=%s, cause=%s.",
                  CstaEventIdToStr(CSTA_EVENT_CONNECTIONCLEARED), dn.c_str(), CstaConnStateToStr(CSTA_STATE_NULL),
                  CstaCauseIdToStr(CSTA_CAUSE_SWITCHING_FUNCTION_TERMINATED));
    else
    {
        ++g_cstaLostEvents;
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendConnClearedEvtInFailover: Error=%d sending message.", ___VytErrno);
    }
}

int CstaProcessEvtInFailover(int32_t side, UceEvent* event, UceDistributor* distributor, int16_t state)
{
    const int32_t eventId = event ? event->get_event_id() : 0;
    auto scratch = std::make_unique<sCstaPcSpecificData>();
    std::memset(static_cast<void*>(scratch.get()), 0, sizeof *scratch);
    g_pCstaSvcCtx = &scratch->m_side[side];
    g_pCstaSvcCommonCtx = &scratch->m_common;
    CstaInitContextInFailover(side, g_pCstaSvcCtx, distributor, state, static_cast<int16_t>(eventId));
    const char* handler = side == 0 ? "CstaAProcessEvtInFailover" : "CstaBProcessEvtInFailover";
    const int32_t appReleaseSide = applicationReleaseSide(handler);
    const int32_t ownRelease = side == 0 ? EvUCEReleaseA : EvUCEReleaseB;
    const int32_t ownAck = side == 0 ? EvUCEReleaseAckA : EvUCEReleaseAckB;
    const int32_t otherRelease = side == 0 ? EvUCEReleaseB : EvUCEReleaseA;
    int result = -1;
    int32_t releasing = -1;
    if (appReleaseSide < 0)
    {
        if (eventId == ownRelease || eventId == ownAck)
            releasing = side;
        else if (eventId == otherRelease)
            releasing = 1 - side;
    }
    else if (eventId == ownAck && releaseAckMatches(side, handler))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: applicationRelease, releasing side=%s.", handler, appReleaseSide == 0 ? "A" : "B");
        releasing = appReleaseSide;
    }
    if (releasing >= 0)
    {
        CstaSendConnClearedEvtInFailover(g_pCstaSvcCtx->m_device[side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY], side, releasing);
        result = 1;
    }
    g_pCstaSvcCtx = nullptr;
    g_pCstaSvcCommonCtx = nullptr;
    return result;
}

bool CstaClearConnReqInFailover(sCstaaPcSpecificData& block, UceDistributor* distributor)
{
    const sCstaDeviceInfo party = block.m_device[block.m_localSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY];
    if (party.dnUriIsNull())
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaClearConnReqInFailover: No party in request");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearConnReqInFailover: Allow clear connection request in failover for %s.",
               std::string(party.getDnUri(false)).c_str());
    cCstaResponse rsp;
    rsp.setRequest(block.m_request);
    rsp.setRequestId(block.m_requestId);
    rsp.setResult(0);
    rsp.setCause(CSTA_CAUSE_NORMAL_CLEARING);
    rsp.setcallSide(block.m_localSide);
    rsp.setCallingDevice(std::string(uceGetText(party.FQN, sizeof party.FQN)).c_str());
    responseHeader(rsp);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaClearConnReqInFailover: Sending Accept Response with cause=%s, sourceAliasName=%s, request=%s.",
              CstaCauseIdToStr(CSTA_CAUSE_NORMAL_CLEARING), My_alias_with_backup, CstaRequestIdToStr(block.m_request));
    const int rc = CstaSendMarshalled(rsp, 0);
    if (rc != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaClearConnReqInFailover: Error=%d sending response message.", rc);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "Response sent to name=%s, context=%s.", CSTA_CTIGATE_ALIAS,
                   CstaCtxToStr(&block.m_sourceContext));
    cUceRelease release;
    release.m_existingMsgParameters |= 0x1 | kAppReleaseBits;
    release.m_internalReleaseReason = block.m_localSide == 0 ? UCE_RELEASE_REASON_CALLER_DISCONNECT
                                                             : UCE_RELEASE_REASON_CALLEE_DISCONNECT;
    release.m_causeValue = 16;
    if (UceRWcontext)
        UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release));
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(EvUCEReleaseReqS);
    handle->set_owner_model_id(3);
    handle.raise_event_on_distr(distributor);
    CSTA_FAIL(CSTA_LVL_FLOW, "Raising ReleaseReqS, cause=%d, releaseReason=%d (%s).", 16, release.m_internalReleaseReason,
              block.m_localSide == 0 ? "UCE_RELEASE_REASON_CALLER_DISCONNECT" : "UCE_RELEASE_REASON_CALLEE_DISCONNECT");
    return true;
}

void CstaInvalidReqInFailover(sCstaaPcSpecificData& block, UceDistributor* /*distributor*/)
{
    cCstaResponse rsp;
    rsp.setRequest(block.m_request);
    rsp.setRequestId(block.m_requestId);
    rsp.setCstaResultCategory(CSTA_RESULT_OPERATION_ERRORS);
    rsp.setCstaResultValue("generic");
    responseHeader(rsp);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaInvalidReqInFailover: Category=%s, ErrorValue=%s, SourceAliasName:%s, Request=%s",
              CstaResultCategoryToStr(CSTA_RESULT_OPERATION_ERRORS), "generic", My_alias_with_backup,
              CstaRequestIdToStr(block.m_request));
    if (CstaSendMarshalled(rsp, 0) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "Error sending response message to name%s, request=%s.", CSTA_CTIGATE_ALIAS,
                  CstaRequestIdToStr(block.m_request));
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "Response sent to name=%s, context=%s.", CSTA_CTIGATE_ALIAS,
                   CstaCtxToStr(&block.m_sourceContext));
}

int CstaProcessCstaRequestFailover(int32_t side, UceEvent* /*event*/, UceDistributor* distributor, int16_t state)
{
    auto block = std::make_unique<sCstaaPcSpecificData>();
    g_pCstaSvcCtx = block.get();
    CstaInitContextInFailover(side, block.get(), distributor, state, EvUCECstaRequest);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", side == 0 ? "CstaAProcessCstaRequestFailover" : "CstaBProcessCstaRequestFailover");
    if (!(block->m_request == CSTA_REQ_CLEARCONNECTION && CstaClearConnReqInFailover(*block, distributor)))
        CstaInvalidReqInFailover(*block, distributor);
    g_pCstaSvcCtx = nullptr;
    return 1;
}
