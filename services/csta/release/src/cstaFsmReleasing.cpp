// The Releasing state: the end of a conference membership or of an
// application's barge-in while the side's own leg is released.
#include <cstring>
#include <memory>
#include <string_view>

#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaConferenceEvents.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaReleasing.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SsalConfData.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmReleasing";

constexpr int32_t kRelgCauseCleared = 3;
constexpr int32_t kRelgCauseCancelled = 6;
constexpr int32_t kRelgCauseRecall = 82;
constexpr int32_t kRelgMonitoringApiBargeIn = 4;

int releasingConferenceAck(void* distributor, int32_t party, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failure=%d retrieving MWCInfoData.", handler, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info->m_multiWayCallInfoType != UCE_MWCI_ADHOC_CONF_RELEASE_ACK || !(side.m_flags & CSTA_SCC_CONFERENCE))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release ack coming from LCS.", handler);
    const int32_t role = party == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
    const auto* conference = reinterpret_cast<const sMwciConfData*>(info->m_mwciSpeData.m_raw);
    const std::string_view own = side.m_device[role].getDnUri(false);
    const std::string_view released = conference->m_releasedPartyDnUri.getDnUri();
    if (own.substr(0, 128) != released.substr(0, 128))
        return CSTA_NO_STATE_CHANGE;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(side.m_conferenceId), participants) !=
        0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving SSAL conference data.", handler);
        side.m_flags &= ~CSTA_SCC_CONFERENCE;
        side.m_flags &= ~CSTA_CONFERENCE_REQUESTED;
        CstaPrintContextFlags();
        if (g_pCstaSvcCommonCtx)
            g_pCstaSvcCommonCtx->m_bundlingState = 3;
        CstaSetDeviceInfo(CSTA_ACTIVE, role);
        side.m_currentCstaCause = kRelgCauseCleared;
        cCstaEvtConnectionCleared cleared(party, side.m_localSide);
        if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", handler);
        return CSTA_IDLE;
    }
    if (CstaSendSccEventsToCtigate(CSTA_EVENT_CONNECTIONCLEARED, participants, party, 0, false, nullptr))
    {
        participants.clear();
        return CSTA_IDLE;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed sending connection cleared events.", handler);
    return CSTA_NO_STATE_CHANGE;
}

// The silent-monitoring data of the current CSTA information, when it is a
// release acknowledgement of the service.
bool silmReleaseAck(void* event, sCstaSilMonData& data, const char* handler)
{
    const auto* ev = static_cast<const UceCallEvent*>(event);
    if (!ev)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error retrieving current (CSTAInfo) Event", handler);
        return false;
    }
    int32_t type = 0;
    std::memcpy(&type, ev->get_data(), sizeof type);
    data = CstaSilMonDataOf(ev->get_data() + offsetof(sCstaInfoData, m_data));
    return type == CSTAINFO_TYPE_SILENT_MONITOR && data.m_silMonInfoType == SILMON_TYPE_SILM_RELEASE_ACK;
}
}  // namespace

int CstaAReleasingMWCInfoA(void* /*event*/, void* distributor)
{
    return releasingConferenceAck(distributor, 0, "CstaAReleasingMWCInfoA");
}

int CstaBReleasingMWCInfoB(void* /*event*/, void* distributor)
{
    return releasingConferenceAck(distributor, 1, "CstaBReleasingMWCInfoB");
}

int CstaBReleasingMWCInfoA(void* /*event*/, void* distributor)
{
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBReleasingMWCInfoA: Failure=%d retrieving MWCInfoData.", rc);
    return CSTA_NO_STATE_CHANGE;
}

int CstaAReleasingCstaInfo(void* event, void* /*distributor*/)
{
    sCstaSilMonData data{};
    if (!g_pCstaSvcCtx || !silmReleaseAck(event, data, "CstaAReleasingCstaInfo") ||
        g_pCstaSvcCtx->m_monitoringType != kRelgMonitoringApiBargeIn)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAReleasingCstaInfo::Got Release Ack from SILM and sending CC events.....");
    CstaSendSilmEvents(data);
    return CSTA_IDLE;
}

int CstaBReleasingCstaInfo(void* event, void* /*distributor*/)
{
    sCstaSilMonData data{};
    if (!g_pCstaSvcCtx || !silmReleaseAck(event, data, "CstaBReleasingCstaInfo"))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBReleasingCstaInfo::Release Ack coming from the SILM");
    if (g_pCstaSvcCtx->m_monitoringType != kRelgMonitoringApiBargeIn)
        return CSTA_NO_STATE_CHANGE;
    CstaSendSilmEvents(data);
    return CSTA_IDLE;
}

int CstaBReleasingReleaseReqS(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    cUceRelease* release = nullptr;
    if (!sidePtr || !UceRWcontext || UceRWcontext->getBufferedReleaseMsg(release) != 0 || !release ||
        !(release->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE))
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto failed = [&side](int32_t cause) {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side.m_currentCstaCause = cause;
        cCstaEvtFailed event(1);
        if (!event.sendCstaEventMsg(CSTA_STATE_FAILED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBReleasingReleaseReqS: FAILED not sent.");
        side.m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
    };
    if (release->uceCauseCode == 41)
    {
        failed(kRelgCauseCancelled);
        return CSTA_NO_STATE_CHANGE;
    }
    if ((release->m_existingMsgParameters & UCE_MSGPARAM_RELEASE_REASON) && release->releaseReason == 14 &&
        release->uceCauseCode == 16 && side.m_previousState == CSTA_B_OFFERED &&
        (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && CstaGetDeviceId() == 3)
    {
        failed(kRelgCauseCleared);
        side.m_currentCstaCause = kRelgCauseRecall;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side.m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBReleasingReleaseReqS: DIVERTED not sent.");
    }
    return CSTA_NO_STATE_CHANGE;
}
