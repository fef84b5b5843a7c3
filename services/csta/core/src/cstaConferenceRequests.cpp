// The NETWORKREACHED report of a call that leaves the switch.
#include <cstring>
#include <string>

#include <memory>

#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaConferenceEvents.h"
#include "CstaConferenceRequests.h"
#include "CstaMedia.h"
#include "CstaMwci.h"
#include "CstaServiceRequests.h"
#include "CstaStates.h"
#include "SsalConfData.h"
#include "SvcCallServices.h"
#include "SvcContextIds.h"
#include "SvcRouting.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "CstaConvert.h"
#include "CstaEventBuilder.h"
#include "CstaForwarding.h"
#include "CstaPcData.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "cUceRWCallContext.h"

namespace
{
// Reports to CSTA applications that a call has left the switch, and turns CSTA requests into
// internal messages. Conference requests are packed into an sUceMWCInfo and sent to a partner
// context; hold, retrieve and alternate become an EvUCETpccReq event on the caller's distributor.
// The functions work on the side block behind g_pCstaSvcCtx, which must be set before the call,
// since without it they return false. A true result means the message was handed over or the
// report was dealt with, not that the request has been carried out.
constexpr const char* kSrc = "cstaConferenceRequests";
constexpr int32_t kNwCauseNormal = 2;
constexpr int32_t kNwCausePickup = 4;
constexpr int32_t kNwCauseRedirected = 17;
constexpr int32_t kNwCauseHuntGroup = 28;
constexpr uint64_t kNwInd3CallPickup = 0x100000000ull;  // status indication 3
}  // namespace

// Runs at most once per side block until CSTA_NW_REACHED is cleared again. The report concerns the
// party opposite m_localSide: with m_localSide 0 it looks at CSTA_B_PARTY, otherwise at
// CSTA_A_PARTY. It returns false when nothing was due, and true once the flag has been set.
bool CstaSendNwReachedIfNeeded()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    const int32_t other = side->m_localSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
    if (side->m_flags & CSTA_NW_REACHED)
        return false;
    // Both associated devices are wiped before the m_isCstaUID test, so they end up empty even
    // when no report follows.
    std::memset(side->m_associatedCallingDevice, 0, sizeof side->m_associatedCallingDevice);
    std::memset(side->m_associatedCalledDevice, 0, sizeof side->m_associatedCalledDevice);
    const sCstaDeviceInfo& device = side->m_device[other];
    const std::string dn(device.getDnUri(false));
    const std::string fqn(uceGetText(device.FQN, sizeof device.FQN));
    if (!device.m_isCstaUID)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendNwReachedIfNeeded: CSTA Device %s(DN=%s, FQN=%s) Hosted by Dependent softswitch",
                   CstaDeviceRoleToStr(other), dn.c_str(), fqn.c_str());
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendNwReachedIfNeeded: CSTA Device %s(DN=%s, FQN=%s) Not Local. Sending NW Reached",
               CstaDeviceRoleToStr(other), dn.c_str(), fqn.c_str());
    // The eight characters carry no terminator; the memset above supplies it, so the two steps
    // belong together.
    std::memcpy(side->m_associatedCalledDevice, "notKnown", 8);
    // A call-back call is traced as one; the cause of its NETWORKREACHED
    // still comes from the rules below, which do not look at the flag.
    if (side->m_flags & CSTA_CALLBACK)
        CSTA_TRACE(CSTA_LVL_DETAIL, "The CallBack flag is SET, setting cause to CALLBACK");
    const int32_t otherSide = side->m_localSide == 0 ? 1 : 0;
    int32_t cause = kNwCauseNormal;
    // The first rule that holds wins, so the order is the priority. With both CSTA_DEFLECT and
    // CSTA_MLHG_CALL set, for example, the cause is 17 and not 28. Without UceRWcontext the first
    // two rules are skipped, and forwarding is consulted when no other rule applies. The tie-leg
    // rule reads m_currentCstaCause, which is overwritten further down.
    if (UceRWcontext && UceRWcontext->hasPartnerTieLeg(otherSide))
        cause = side->m_currentCstaCause;
    else if (UceRWcontext && UceRWcontext->checkStatusIndication3(kNwInd3CallPickup))
        cause = kNwCausePickup;
    else if (side->m_flags & CSTA_DEFLECT)
        cause = kNwCauseRedirected;
    else if (side->m_flags & CSTA_MLHG_CALL)
        cause = kNwCauseHuntGroup;
    else
        cause = CstaCheckForForwarding(kNwCauseNormal);
    // For a directed pickup no event is sent, yet the call still counts as reported below.
    if (!(side->m_flags & CSTA_DIRECTEDPICKUPCALL))
    {
        // The active device and the cause must be in the side block before the event is
        // constructed, because the builder reads its devices from there. The cause chosen above is
        // first converted by CstaGetNetworkCause.
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        side->m_currentCstaCause = CstaGetNetworkCause(cause);
        cCstaEvtNetworkReached reached(otherSide);
        reached.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    }
    side->m_flags |= CSTA_NW_REACHED;
    return true;
}

namespace
{
// Dereferences g_pCstaSvcCtx without a test, so the caller must have checked it, as
// CstaRequestToLCS does.
std::string partyAddress(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)); }

// Compares at most the first 128 characters: two texts that differ from the 129th on count as
// equal. Shorter texts are compared whole, and two empty ones match.
bool sameText128(std::string_view a, std::string_view b) { return a.substr(0, 128) == b.substr(0, 128); }

std::string_view participantField(const char* field, size_t size) { return uceGetText(field, size); }

// The participant of the conference that a clear or reconnect request
// concerns; null when none passes.
const SSAL::sParticipant* findParticipant(const SSAL::SsalList<SSAL::sParticipant>& participants,
                                          const cCstaRequest& request, const std::string& calledDevice)
{
    // One of three rules decides, by what the request carries: its partner context if it has one,
    // else the called device, else the keyset and ONS marks of the participant. The first match in
    // list order is returned. The pointer refers into the list passed in, so that list must
    // outlive its use.
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    const std::string destination(side.m_remoteAddr.getDest());
    sCommonContextId partner{};
    const bool withPartner = request.getPartnerContext(partner);
    const int32_t ownRole = side.m_localSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
    for (const SSAL::sParticipant& p : participants)
    {
        const std::string_view dn = participantField(p.m_participantDn, sizeof p.m_participantDn);
        const std::string_view csta = participantField(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn);
        const std::string dnText(dn);
        // This holds under all three rules: the CSTA number of the participant must be the
        // destination of the side's remote address.
        if (!sameText128(csta, destination))
            continue;
        if (withPartner)
        {
            if (!svcUtility::isSameContext(CstaParticipantContext(p), partner))
                continue;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: Participant %s with UID %s found in SSAL", dnText.c_str(),
                       CstaCtxToStr(&partner));
            return &p;
        }
        if (!calledDevice.empty())
        {
            // A named called device selects a keyset line, so participants with m_keyset 0 or
            // m_onsExists 1 are passed over even if their number fits.
            if (p.m_keyset == 0 || p.m_onsExists == 1 || !sameText128(dn, calledDevice))
                continue;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: Participant %s with keyID %s found in SSAL", dnText.c_str(),
                       calledDevice.c_str());
            return &p;
        }
        // Drops a participant with m_keyset 1 and m_onsExists 0 whose two numbers differ. With
        // CSTA number 100 and participant number 200 it is skipped; with 100 in both, or with
        // m_keyset 0, it stays a candidate.
        if (!(p.m_keyset != 1 || p.m_onsExists != 0 || csta == dn))
            continue;
        if (p.m_onsExists != 0)
        {
            char ond[200] = {};
            const sCstaDeviceInfo& own = side.m_device[ownRole];
            if (!own.OND.isNull())
                own.OND.getDnUri(ond, sizeof ond);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: m_onsExists = %d, ond = %s, m_participantDn.getCstr() = %s",
                       p.m_onsExists, ond, dnText.c_str());
            // When m_onsExists is set, the participant number must equal the side's own OND in
            // full, without the 128 character limit. A null OND leaves the text empty, so a
            // participant with a number does not match.
            if (std::string_view(ond) != dn)
                continue;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: Participant %s found in SSAL", dnText.c_str());
        return &p;
    }
    return nullptr;
}
}  // namespace

// Fills one sUceMWCInfo for the request and sends it at the end. Each case either completes the
// block and breaks, or returns by itself. An unknown request, a failed SSAL lookup or an unmatched
// participant gives false, and nothing is sent.
bool CstaRequestToLCS(int32_t request, int32_t targetSide, UceDistributor* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: CSTA Request=%s", CstaRequestIdToStr(request));
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, 0);
    // The defaults address the current context under its own alias on targetSide. Clear and
    // reconnect replace all three values with those of the participant found.
    sCommonContextId destination = UceCurrCtxname;
    sAliasName alias{};
    alias.set(My_alias_with_backup);
    int32_t callSide = targetSide;
    const std::string aParty = partyAddress(CSTA_A_PARTY), bParty = partyAddress(CSTA_B_PARTY);
    sMwciTransferReq& legs = info->m_mwciSpeData.m_transferReq;
    switch (request)
    {
    case CSTA_REQ_CONFERENCECALL:
    {
        info->m_multiWayCallInfoType = UCE_MWCI_ADHOC_CONF_REQ;
        info->m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
        legs.m_masterLegContext = UceCurrCtxname;
        legs.m_partnerContext = side->m_partnerContext;
        const std::string partnerAlias(uceGetText(side->m_partnerUceName, sizeof side->m_partnerUceName));
        const char* normalised = CstaGetPartnerUceName(partnerAlias.c_str(), distributor);
        // The stored partner name is the fallback when CstaGetPartnerUceName yields null.
        legs.m_partnerAlias.set(normalised ? normalised : partnerAlias.c_str());
        legs.m_partnerCallSide = side->m_partnerCallSide;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: MasterLegCtxId=%s", CstaCtxToStr(&legs.m_masterLegContext));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: SecondLegCtxId=%s", CstaCtxToStr(&legs.m_partnerContext));
        const std::string partner(uceGetText(legs.m_partnerAlias.aliasName, sizeof legs.m_partnerAlias.aliasName));
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaRequestToLCS: ApartyNum=%s, BpartyNum=%s, MyCallSide=%d, PartnerCallSide=%d, PartnerUce=%s",
                   aParty.c_str(), bParty.c_str(), targetSide, legs.m_partnerCallSide, partner.c_str());
        break;
    }
    case CSTA_REQ_ADD2CONFERENCE:
    {
        SSAL::sSsalContextId partner;
        std::memcpy(partner.m_name, side->m_partnerContext.contextName, sizeof partner.m_name);
        partner.m_type = side->m_partnerContext.contextType;
        SSAL::SsalList<SSAL::sConfData> entries;
        const SSAL::sConfData* entry = nullptr;
        // The conference is looked up through the partner's context, and the first entry of kind 1
        // is taken. A failed lookup and a list without such an entry both leave the pointer null
        // and end in the same error. The pointer refers into the list, which therefore stays in
        // scope for the whole case.
        if (SSAL::SsalConfDataModifier::getConfDataEntry(partner, entries) == SSAL::SSAL_OK)
            for (const SSAL::sConfData& e : entries)
                if (e.m_entryKind == 1)
                {
                    entry = &e;
                    break;
                }
        if (!entry)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaRequestToLCS: ERROR retrieving conference data from SSAL");
            return false;
        }
        info->m_multiWayCallInfoType = UCE_MWCI_SCC_ADD_REQ;
        info->m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
        legs.m_masterLegContext = UceCurrCtxname;
        // The partner leg is the side opposite the target: 0 gives 1, and any other value gives 0.
        legs.m_partnerCallSide = targetSide == 0 ? 1 : 0;
        info->m_conferenceId = entry->m_confId;
        const std::string_view dn = uceGetText(entry->m_confDn, sizeof entry->m_confDn);
        info->m_mwciSpeData.m_sccAddReq.m_destDn.set(dn, svcUtility::isUrl(std::string(dn).c_str()));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: MasterLegCtxId=%s", CstaCtxToStr(&legs.m_masterLegContext));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: ApartyNum=%s, BpartyNum=%s, m_destDn=%s, ConferenceId=%d",
                   aParty.c_str(), bParty.c_str(), std::string(dn).c_str(), static_cast<int>(entry->m_confId));
        break;
    }
    case CSTA_REQ_CLEARCONNECTION:
    case CSTA_REQ_RECONNECTCALL:
    {
        cCstaRequest* current = CstaGetCurrMsgCstaReq();
        if (!current)
            return false;
        char called[129] = {};
        // A request without a called device is no error; the empty text makes the search fall
        // through to its last rule.
        if (!current->getCalledDevice(called, sizeof called))
            called[0] = '\0';
        const std::string calledDevice(called);
        if (!calledDevice.empty())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: calledDevice=%s", calledDevice.c_str());
        info->m_multiWayCallInfoType = UCE_MWCI_ADHOC_CONF_RELEASE;
        info->m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
        info->m_conferenceId = static_cast<uint32_t>(side->m_conferenceId);
        SSAL::SsalList<SSAL::sParticipant> participants;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(info->m_conferenceId, participants) != SSAL::SSAL_OK)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaRequestToLCS: ERROR retrieving participant data from SSAL");
            return false;
        }
        const SSAL::sParticipant* p = findParticipant(participants, *current, calledDevice);
        if (!p)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: ERROR finding participant %s in SSAL",
                       std::string(side->m_remoteAddr.getDest()).c_str());
            return false;
        }
        const std::string_view dn = participantField(p->m_participantDn, sizeof p->m_participantDn);
        info->m_mwciSpeData.m_conf.m_remoteAddr.set(dn, svcUtility::isUrl(std::string(dn).c_str()));
        // From here the message goes to the participant's own context, alias and side rather than
        // to the current call.
        destination = CstaParticipantContext(*p);
        const std::string participantAlias(uceGetText(p->m_uceAlias, sizeof p->m_uceAlias));
        alias.set(participantAlias.c_str());
        callSide = p->m_side;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: ApartyNum=%s, BpartyNum=%s, m_remoteAddr=%s, m_party=%s, m_side=%d",
                   aParty.c_str(), bParty.c_str(), std::string(dn).c_str(), participantAlias.c_str(), callSide);
        break;
    }
    case CSTA_REQ_CHANGECONNECTIONINFORMATION:
        // This request is raised by its own function, so it returns here and must not reach the
        // common send below. A result other than 1 counts as failure.
        if (CstaRaiseMwciChangeConnInfo(*info, distributor, targetSide) == 1)
            return true;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: Error while raising MultiWay Call Info to SCC");
        return false;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRequestToLCS: No case for CSTARequest=%s", CstaRequestIdToStr(request));
        return false;
    }
    return CstaSendMWCInfoMsgToPartnerUce(destination, alias, callSide, *info);
}

namespace
{
constexpr int32_t kRequestHoldBeforeSingleStepTransfer = 19;
}

bool CstaSend3PCCRequest(UceDistributor* distributor, int32_t request)
{
    return CstaSend3PCCRequest(distributor, request, false);
}

// The context is ignored: this overload and the next act on the current side block just like the
// ones without it.
bool CstaSend3PCCRequest(const sCommonContextId& /*context*/, UceDistributor* distributor, int32_t request)
{
    return CstaSend3PCCRequest(distributor, request, false);
}

bool CstaSend3PCCRequest(const sCommonContextId& /*context*/, UceDistributor* distributor, int32_t request, bool flag)
{
    return CstaSend3PCCRequest(distributor, request, flag);
}

// The other overloads end here. Media handling comes first, then the event is filled and raised; a
// request without a case returns false before either.
bool CstaSend3PCCRequest(UceDistributor* distributor, int32_t request, bool flag)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !distributor)
        return false;
    sCstaTpccRequest data{};
    switch (request)
    {
    case CSTA_REQ_HOLDCALL:
        data.m_kind = CSTA_TPCC_HOLD;
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSend3PCCRequest(HOLD): FRN4886 save SDP mediaRestrictions");
        // The media is stored before the hold is raised, so that a later retrieve has something to
        // restore.
        CstaStoreActiveMedia();
        break;
    case CSTA_REQ_RETRIEVECALL:
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSend3PCCRequest(RESUME): FRN4886 set SDP mediaRestrictions");
        // In a double hold the media is left alone. Retrieve then falls through and raises the
        // same resume as alternate, which never restores media here.
        if (!CstaIsDoubleHold())
            CstaRestoreActiveMedia();
        [[fallthrough]];
    case CSTA_REQ_ALTERNATECALL:
        data.m_kind = CSTA_TPCC_RESUME;
        data.m_alertAutoAnswer = 1;
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSend3PCCRequest(RESUME), with alertAutoAnswer = true.");
        break;
    case kRequestHoldBeforeSingleStepTransfer:
        data.m_kind = CSTA_TPCC_HOLD_SST;
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaSend3PCCRequest(HOLD_SST): FRN4886 save SDP mediaRestrictions");
        CstaStoreActiveMedia();
        break;
    default:
        return false;
    }
    data.m_requestingSide = side->m_localSide;
    data.m_requestingModel = side->m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID;
    // The two fields are complements: flag true gives 0 and 1, false gives 1 and 0.
    data.m_notFlag = flag ? 0 : 1;
    data.m_flag = flag ? 1 : 0;
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
        return false;
    handle->set_event_id(EvUCETpccReq);
    handle->set_owner_model_id(CSTA_TPCC_MODEL_ID);
    handle->set_data(data);
    // The distributor reports success as 0, which becomes true for the caller.
    return handle.raise_event_on_distr(distributor) == 0;
}
