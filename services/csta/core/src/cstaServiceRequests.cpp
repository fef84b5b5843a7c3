// Requests of the CSTA sides to other services of the call, raised as call
// events on the call's distributor and addressed by model id.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaServiceRequests.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SsalConfData.h"
#include "SvcCallServices.h"
#include "SvcContextIds.h"
#include "SvcRouting.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaServiceRequests";
constexpr uceModelID_t kVoiceMailForwarding = 84;
}

// The event carries no data, just its id and the owner model id that addresses the receiver. A
// null distributor makes the call do nothing.
void sendCstaInfoReqToVm(UceDistributor* distributor)
{
    if (!distributor)
        return;
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(EvUCECstaInfo);
    handle->set_owner_model_id(kVoiceMailForwarding);
    handle.raise_event_on_distr(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "SendCstaInfoReqToVm: Raising CSTA info event to VM.");
}

namespace
{
// Call status indications.
constexpr uint64_t kIndOnsNoReOffer = 0x8000000000000ull;  // UCE_IND_ESR_ONS_NO_REOFFER
constexpr uint64_t kIndVoiceMailStarted = 32;
constexpr uint64_t kInd3ProgressSent = 256;

// For this request the target is the side's called destination instead of its OND, and the caller
// flag is ignored.
constexpr int32_t kRequestToDestination = 44;
constexpr int32_t kCallBackNonCallRelated = 35;
constexpr uint64_t kSetupUserData = 0x100000000ull;  // the SETUP's flag word: user data present

// The consultation view of the type-specific area of a multi-way call
// information for the one-number-device consultation service.
struct sMwciOndcData
{
    int32_t m_requestingModel;
    sUceGenericAddressElement m_consultData;
    sUceGenericAddressElement m_destination;
    sCommonContextId m_requestingContext;
};
// Guards the size only. Order and types of the members must also stay in step with what the
// consultation service reads from the same raw area.
static_assert(sizeof(sMwciOndcData) <= sizeof(uMwciSpeData));

// The call-back view: the target of a call-back not related to a call.
struct sMwciCallbackReq
{
    sUceGenericAddressElement m_destination;
};

// Gives a reference into the raw area itself, so writing through it changes info directly, and it
// must not be used after info is gone.
sMwciOndcData& ondcView(sUceMWCInfo& info) { return *reinterpret_cast<sMwciOndcData*>(info.m_mwciSpeData.m_raw); }

// True means that a handle was obtained and the distributor returned 0. The distributor is not
// checked here, so callers must rule out null first.
template <class tData>
bool raiseCallEvent(UceDistributor* distributor, int32_t eventId, int32_t owner, const tData& data)
{
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
        return false;
    handle->set_event_id(static_cast<eUceEventID>(eventId));
    handle->set_owner_model_id(owner);
    handle->set_data(data);
    return handle.raise_event_on_distr(distributor) == 0;
}

// Compares within the first n characters, and b needs no terminator if it fills its n bytes. With
// n = 16, a 20-character a matches a full 16-character b that equals its start, but "12345" does
// not match "1234". Two empty texts match.
bool matchesText(std::string_view a, const char* b, size_t n) { return a.substr(0, n) == std::string_view(b, ::strnlen(b, n)); }
}  // namespace

// Side 0 goes out as the A event to model 1, and any other value as the B event to model 2.
void CstaSendMwciEventToService(int32_t side, const sUceMWCInfo& info, UceDistributor* distributor)
{
    if (!distributor)
        return;
    raiseCallEvent(distributor, side != 0 ? EvUCEMWCInfoB : EvUCEMWCInfoA, side != 0 ? 2 : 1, info);
}

// Sends the request with a default-constructed translation reply and the caller flag off, so the
// desk check that depends on that flag is never reached.
void CstaSendReqToOnsInbound(UceDistributor* distributor, int32_t request)
{
    auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    CstaSendReqToOnsInbound(distributor, request, *reply, false);
}

// Packs the request in two layers: the reply goes into the ONS request data, and that goes into
// the CSTA info record carried by the event. It returns without a trace if a context or the
// distributor is missing. Two flags of the side are used up on the way, so calling it twice can
// produce different requests.
void CstaSendReqToOnsInbound(UceDistributor* distributor, int32_t request, const XLA::XlaTransReplyMsg& reply,
                             bool callerFlag)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !distributor)
        return;
    if (UceRWcontext)
    {
        // Set or cleared on every request, so that the indication follows m_no_ReOffer and a value
        // from an earlier request does not linger on the call.
        if (common->m_no_ReOffer)
            UceRWcontext->setStatusIndication(kIndOnsNoReOffer);
        else
            UceRWcontext->clearStatusIndication(kIndOnsNoReOffer);
    }
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_ONS_REQUEST;
    info->m_side = side->m_localSide;
    sCstaOnsRequestData data{};
    data.m_request = request;
    const std::string destination(request == kRequestToDestination ? side->m_remoteAddr.getDest()
                                                                    : side->m_remoteAddr.getOnd(false));
    data.m_destination.init();
    if (!destination.empty())
        data.m_destination.set(destination);
    const std::string ownDn(side->m_device[side->m_localParty].getDnUri(false));
    const bool deflect = request == CSTA_REQ_DEFLECT || request == CSTA_REQ_DEFLECT_NO_REOFFER;
    if (request != kRequestToDestination && callerFlag)
    {
        data.m_callerFlag = 1;
        // This permission needs everything at once: a deflect, static routing, an unregistered
        // desk, no autopilot hunt agent, and an own DN that agrees with the desk DN within 16
        // characters.
        if (deflect && (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING) && (side->m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) &&
            !(side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) &&
            matchesText(ownDn, common->m_yrvoDeskDn, 16))
            data.m_allowOnsSvcs_forYrvo = 1;
    }
    // A one-shot flag: it is cleared once it has been copied into the request, so the next deflect
    // does not carry it again. An auto-answer deflect leaves it standing.
    if (deflect && (side->m_flags2 & CSTA2_YRVO_AUTOPILOT_XALERT))
    {
        data.m_yrvoSetAutoPilotXAlert = 1;
        side->m_flags2 &= ~CSTA2_YRVO_AUTOPILOT_XALERT;
    }
    // The same one-shot handling, but for the auto-answer deflect only; plain deflects do not
    // touch this flag.
    if (request == CSTA_REQ_DEFLECT_AUTO_ANSWER && (side->m_flags2 & CSTA2_YRVO_NO_MISSEDCALL))
    {
        data.m_yrvoSetNoMissedCall = 1;
        side->m_flags2 &= ~CSTA2_YRVO_NO_MISSEDCALL;
    }
    if ((deflect || request == CSTA_REQ_DEFLECT_AUTO_ANSWER) && UceRWcontext &&
        UceRWcontext->checkStatusIndication(kIndVoiceMailStarted))
    {
        // The hunt agent test comes first, so such a side gets no virtual desk mark even when its
        // DN matches the virtual desk.
        if (side->m_flags & (CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_YRVO_PREFER_DESK_HUNT_AGT))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendReqToOnsInbound:HuntAgt. VM not started for HuntAgt. Not sending "
                                        "virtualDesk indication to ONSB.");
        else if (matchesText(ownDn, common->m_yrvoVirtualDeskFqn, 32))
            data.m_virtualDesk = 1;
    }
    static_assert(sizeof(XLA::XlaTransReplyMsg) <= sizeof data.m_transReply.m_reply);
    std::memcpy(data.m_transReply.m_reply, static_cast<const void*>(&reply), sizeof reply);
    static_assert(sizeof data <= sizeof info->m_data);
    // The record takes a byte copy, so everything in data must be filled in before this point;
    // later changes would not reach the event.
    std::memcpy(info->m_data, &data, sizeof data);
    raiseCallEvent(distributor, EvUCECstaInfo, CSTA_ONS_INBOUND_MODEL_ID, *info);
}

namespace
{
// Common path of the consult, alternate and retrieve requests. Side 1 selects the B models and any
// other value the A models. The event id is the A one in both cases, so the receiver is told apart
// by the owner model id alone.
bool raiseOndc(UceDistributor* distributor, int32_t side, int32_t type, const char* destination)
{
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!distributor || !common)
        return false;
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, type);
    info->m_multiWayCallInfoType = type;
    const int32_t owner = side == 1 ? CSTA_ONDC_B_MODEL_ID : CSTA_ONDC_A_MODEL_ID;
    sMwciOndcData& view = ondcView(*info);
    view.m_requestingModel = side == 1 ? CSTA_B_MODEL_ID : CSTA_A_MODEL_ID;
    // Only a consultation needs the current CSTA request, from which it takes the requesting
    // context. Without one it stops before the service is started, and no event is raised.
    if (type == UCE_MWCI_ONDC_CONSULT_REQ)
    {
        cCstaRequest* request = CstaGetCurrMsgCstaReq();
        if (!request || !request->getsourceContext(view.m_requestingContext))
        {
            CSTA_FAIL(CSTA_LVL_WARN, "CstaRaiseOndcConsultReq: (FRN2635) Invalid pReq");
            return false;
        }
        // The service is started before its event is raised below. Alternate and retrieve raise
        // their events without starting it.
        distributor->start_service(owner);
        view.m_consultData = side == 1 ? common->m_ondB_orig_dialable : common->m_ondA_orig_dialable;
        const char* text = destination ? destination : "";
        view.m_destination.init();
        // URL text is stored as it stands, anything else as an E.164 address. A null destination
        // has already become empty text.
        if (svcUtility::isUrl(text))
            view.m_destination.set(text);
        else
            view.m_destination.setE164Address(text);
        const sApplicationData& guid = g_pCstaSvcCtx->m_requestUserData;
        // A first byte of 0 means there is no user data to hand on, and the buffered SETUP is then
        // left as it is.
        if (guid.m_data[0] != 0)
        {
            cUceSetup* setup = nullptr;
            // Without a buffered SETUP the user data is dropped with a warning, but the
            // consultation request is still raised.
            if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
            {
                // The SETUP's user data area holds the whole record.
                setup->m_applicationData = guid;
                // The length arrives with the request, so it is bounded by the data array: -1
                // becomes 0, and one more than the array size becomes the array size.
                setup->m_applicationData.m_length = std::clamp<int32_t>(
                    guid.m_length, 0, static_cast<int32_t>(sizeof guid.m_data));
                setup->m_existingMsgParametersExt2 |= kSetupUserData;
            }
            else
                CSTA_FAIL(CSTA_LVL_WARN, "CstaRaiseOndcConsultReq: Setup is Null");
        }
    }
    return raiseCallEvent(distributor, EvUCEMWCInfoA, owner, *info);
}
}  // namespace

// Drops the result, so a caller cannot tell whether the consultation was raised; the alternate and
// retrieve requests do return it.
void CstaRaiseOndcConsultReq(UceDistributor* distributor, int32_t side, const char* destination)
{
    (void)raiseOndc(distributor, side, UCE_MWCI_ONDC_CONSULT_REQ, destination);
}

bool CstaRaiseOndcAlternateReq(UceDistributor* distributor, int32_t side)
{
    return raiseOndc(distributor, side, UCE_MWCI_ONDC_ALTERNATE, nullptr);
}

bool CstaRaiseOndcRetrieveReq(UceDistributor* distributor, int32_t side)
{
    return raiseOndc(distributor, side, UCE_MWCI_ONDC_RETRIEVE, nullptr);
}

// The target device is filled in just for a call-back that is not related to a call and has an
// FQN. In other cases the destination stays as initializeMwci left it, and the event is raised all
// the same.
void CstaRaiseMWCIToCCS(UceDistributor* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !distributor)
        return;
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, UCE_MWCI_CALLBACK_REQ);
    info->m_multiWayCallInfoType = UCE_MWCI_CALLBACK_REQ;
    const char* target = side->m_device[CSTA_CALLBACK_TARGETDEVICE].FQN;
    if (side->m_request == kCallBackNonCallRelated && target[0] != '\0')
    {
        const std::string fqn(uceGetText(target, 32));
        auto* view = reinterpret_cast<sMwciCallbackReq*>(info->m_mwciSpeData.m_raw);
        view->m_destination.init();
        view->m_destination.setE164Address(fqn);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaRaiseMWCIToCCS: This is callBackNonCallRelated request with given target device=%s", fqn.c_str());
    }
    raiseCallEvent(distributor, EvUCEMWCInfoA, CSTA_CCS_MODEL_ID, *info);
    // Done whatever the raise returned, so the call-back flag is also set when the event could not
    // be delivered.
    CstaSetInBothContexts(CSTA_CALLBACK);
}

// A null response still raises the event, with a data area of zeros. Otherwise the size of
// sCstaTpccResponseData decides how much is read, so response must point to at least that many
// bytes.
void CstaRaiseCstaInfoTPCCResponse(const sTpccResp* response, UceDistributor* distributor)
{
    if (!g_pCstaSvcCtx || !distributor)
        return;
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_TPCC_RESPONSE;
    info->m_side = g_pCstaSvcCtx->m_localSide;
    if (response)
        std::memcpy(info->m_data, response, sizeof(sCstaTpccResponseData));
    raiseCallEvent(distributor, EvUCECstaInfo, CSTA_CMS_MODEL_ID, *info);
}

namespace
{
// Adds bits and keeps those already set: 0x01 with 0x2 gives 0x03. Going through memcpy avoids
// alignment and aliasing trouble at arbitrary offsets. The offset is not checked, so the whole
// word must lie inside the message.
template <class tWord>
void orAt(cUceProgress& msg, size_t offset, tWord bits)
{
    tWord word;
    auto* bytes = reinterpret_cast<uint8_t*>(&msg);
    std::memcpy(&word, bytes + offset, sizeof word);
    word = static_cast<tWord>(word | bits);
    std::memcpy(bytes + offset, &word, sizeof word);
}

// Overwrites all four bytes, unlike orAt, which merges into what is there.
void putAt(cUceProgress& msg, size_t offset, int32_t value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&msg) + offset, &value, sizeof value);
}
}  // namespace

// Builds a progress message, puts it into the call's buffered message list and then raises an
// event for the B side's progress.
void CstaSendProgressToItsForYrvo(UceDistributor* distributor)
{
    if (!distributor || !UceRWcontext)
        return;
    auto msg = std::make_unique<cUceProgress>();
    msg->m_sourceContext = UceCurrCtxname;
    msg->m_sourceAliasName.set(My_alias_with_backup);
    msg->m_traceFlag = UceRWcontext->isCallTraceActive() ? 1 : 0;
    msg->m_traceId = static_cast<int32_t>(UceRWcontext->getCallTraceId());
    msg->m_callSide = UceRWcontext->getASideCallInfo();
    // A ring-back progress with its indicators, as the incoming half call
    // expects it for a mobile client being reached.
    putAt(*msg, 436, 2);
    putAt(*msg, 440, 5);
    orAt<uint64_t>(*msg, 80, 0x20);
    orAt<uint64_t>(*msg, 88, 0x10);
    orAt<uint8_t>(*msg, 764, 0x2);
    putAt(*msg, 1024, 2);
    UceRWcontext->clearStatusIndication3(kInd3ProgressSent);
    // The event below carries no message, so the progress has to be in the list before the event
    // is raised.
    UceRWcontext->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(msg.get()));
    UceEventHandle<UceCallEvent> handle;
    // Leaving here keeps the message in the list and the sent indication cleared, although no
    // event follows.
    if (!handle.get())
        return;
    handle->set_event_id(EvUCEProgressB);
    handle->set_owner_model_id(1);
    handle.raise_event_on_distr(distributor);
}

// Finds the conference participant that corresponds to the device of the given side and sends info
// to the service of that participant's side. Returns 1 once a match was found, without reporting
// whether the event got through, and 0 otherwise. The type and the request flag are written to
// info before the later checks, so they remain changed after a 0 from those checks.
int CstaRaiseMwciChangeConnInfo(sUceMWCInfo& info, UceDistributor* distributor, int32_t sideNumber)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return 0;
    info.m_multiWayCallInfoType = UCE_MWCI_SCC_CHANGE_CONN_INFO_REQ;
    info.m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRaiseMwciChangeConnInfo: could not resolve cCstaRequest. Returned NULL.");
        return 0;
    }
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(side->m_conferenceId), participants) !=
        SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseMwciChangeConnInfo: ERROR retrieving participant data from SSAL");
        return 0;
    }
    const int32_t ownRole = sideNumber == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
    const sCstaDeviceInfo& own = side->m_device[ownRole];
    const std::string ownDn(own.getDnUri(false));
    const SSAL::sParticipant* match = nullptr;
    for (const SSAL::sParticipant& p : participants)
    {
        // Decides how identity is proved further down: such a line is compared by its prime DN,
        // every other participant by its OND.
        const bool keysetLine = p.m_keyset != 0 && p.m_onsExists != 1;
        // Each participant is loaded into the same shared device slot and read back from there in
        // one common form. The slot's former content is lost, and after the loop it holds the last
        // participant looked at.
        CstaSetDeviceInfo(CSTA_CONF_PARTICIPANT, &p);
        const std::string lineDn(uceGetText(p.m_participantDn, sizeof p.m_participantDn));
        if (keysetLine)
            CstaSetKeyId(CSTA_CONF_PARTICIPANT, lineDn.c_str());
        const sCstaDeviceInfo& participant = side->m_device[CSTA_CONF_PARTICIPANT];
        if (participant.getDnUri(false) != ownDn)
            continue;
        // A UID on the own device makes an equal UID on the participant mandatory. If the own
        // device has none, a UID on the participant is ignored.
        if (own.m_isCstaUID &&
            !(participant.m_isCstaUID && svcUtility::isSameContext(own.uKeyOrUID.cstaUID, participant.uKeyOrUID.cstaUID)))
            continue;
        bool same;
        if (keysetLine)
            same = std::strncmp(participant.uKeyOrUID.primeDn, own.uKeyOrUID.primeDn, 32) == 0;
        else
        {
            // The buffers start zeroed, so two devices without an OND compare equal as empty texts
            // and the DN match above decides. If just one of them yields OND text, they differ.
            char a[200] = {}, b[200] = {};
            if (!participant.OND.isNull())
                participant.OND.getDnUri(a, sizeof a);
            if (!own.OND.isNull())
                own.OND.getDnUri(b, sizeof b);
            same = std::strcmp(a, b) == 0;
        }
        if (same)
        {
            // Points into the participants list, which lives until the function returns, so no
            // copy is needed.
            match = &p;
            break;
        }
    }
    if (!match)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRaiseMwciChangeConnInfo: ERROR finding participant %s in SSAL", ownDn.c_str());
        return 0;
    }
    int32_t flow = 0;
    // Overwritten only if the request carries a flow direction; otherwise the value the caller put
    // into info is kept.
    if (request->getFlowDirection(flow))
        info.m_mwciSpeData.m_conf.m_flowDirection = flow;
    // The participant's own side picks the receiver, not sideNumber: a call with sideNumber 0 that
    // matches a participant on side 1 goes to the B service.
    CstaSendMwciEventToService(match->m_side, info, distributor);
    return 1;
}

// side works both ways: it comes in as the leg to look up, 0 or other, and goes out as the call
// side of that leg. It succeeds only for a leg whose manager alias begins with lower-case "uce";
// on a return of 0, none of the three arguments has been assigned here.
int CstaGetMergedCtx(sCommonContextId& context, int32_t& side, sAliasName& alias)
{
    if (!UceRWcontext)
        return 0;
    const char* legAlias = UceRWcontext->getLegSignalingManagerAlias(side);
    if (!legAlias || std::strncmp(legAlias, "uce", 3) != 0)
        return 0;
    // Must run before side is overwritten two lines below, because it still needs the leg number
    // that came in.
    UceRWcontext->getLegContextID(side, context);
    alias.set(legAlias);
    side = side == 0 ? UceRWcontext->getASideCallInfo() : UceRWcontext->getBSideCallInfo();
    return 1;
}
