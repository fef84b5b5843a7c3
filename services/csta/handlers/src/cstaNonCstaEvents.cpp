// The events of a side whose CSTA service is not running for the call: a
// single-call conference the phone builds, holds, resumes or ends, its
// change of connection information, and silent monitoring. Nothing here
// changes a state; the conference id and the conference mark stay in the
// side block for the later events of the same conference.
#include <cstring>
#include <memory>
#include <string>

#include "CstaConferenceEvents.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaShared.h"
#include "CstaSilm.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SsalConfData.h"
#include "SvcContextIds.h"
#include "SvcServiceActivity.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr uint64_t kNcNotCstaParticipant = 0x2000;  // flag word at 24 of the information
constexpr uint64_t kNcLcsRequestPending = CSTA_CONFERENCE_REQUESTED;  // a conference request waits for the service
constexpr int32_t kNcMonitoringApiBargeIn = 4;
constexpr int32_t kNcSilmCauseOutOfConference = 10;
// These offsets count from the start of the event data and must follow the layout of the silent
// monitoring message. The one for the type is also where the data passed to CstaSilMonDataOf
// begins.
constexpr size_t kNcSilmType = 8;
constexpr size_t kNcSilmCause = 12;
constexpr size_t kNcRoleSelector = 108;
constexpr size_t kNcAssociatedDevice = 112;
constexpr size_t kNcDns = 324;
constexpr size_t kNcDisplay = 356;
constexpr int32_t kNcEventHeld = 9;
constexpr int32_t kNcEventRetrieved = 10;
constexpr int32_t kNcEventCleared = 6;
constexpr int32_t kNcEventCallInformation = 15;
constexpr int32_t kNcCauseNormal = 2;
constexpr int32_t kNcSupervisorModels[] = {226, 225, 222};
// Addresses are compared on their first 128 characters only, so two that differ later count as
// equal.
constexpr size_t kNcCompared = 128;

// Copying the bytes avoids alignment and aliasing trouble with a raw buffer. T must be trivially
// copyable, and the caller must know that offset plus the size of T lies within the data, since no
// length is passed.
template <typename T>
T ncAt(const uint8_t* data, size_t offset)
{
    T value{};
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// The size bounds the search for a terminator, so a completely filled field is read correctly: 8
// characters in an 8-byte field give a string of 8.
std::string ncText(const char* text, size_t size)
{
    return std::string(text, ::strnlen(text, size));
}

// The participants of the side's conference; false (traced) when the
// conference data cannot be read.
bool ncParticipants(const sCstaaPcSpecificData& side, SSAL::SsalList<SSAL::sParticipant>& out)
{
    // The lookup uses the id stored in the side block, so callers must have set it, from this
    // message or an earlier one. The cast restores the unsigned form of the same 32 bits.
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(static_cast<uint32_t>(side.m_conferenceId), out) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessEventsForNonCsta: Failed retrieving conference data from SSAL.");
        return false;
    }
    return true;
}

// HELD, RETRIEVED or CONNECTIONCLEARED of the conference to its CSTA members.
int ncConferenceEvents(sCstaaPcSpecificData& side, const sUceMWCInfo& info, int32_t event, const char* failure,
                       const char* readFailure = nullptr)
{
    // Stored before ncParticipants, which reads the id from the side block and not from the
    // message.
    side.m_conferenceId = static_cast<int32_t>(info.m_conferenceId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: conferenceId=%d.", side.m_conferenceId);
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!ncParticipants(side, participants))
    {
        // A second trace after the one from ncParticipants; only the release acknowledgement
        // passes a text for it.
        if (readFailure)
            CSTA_FAIL(CSTA_LVL_ERROR, "%s", readFailure);
        return 0;
    }
    if (!CstaSendSccEventsToCtigate(event, participants, side.m_localSide, 0, false, nullptr))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s", failure);
        return 0;
    }
    participants.clear();
    return 1;
}

// The phone built a conference (or barged in): the own party is found among
// the participants and the conference reported.
int ncConferenceBuilt(sCstaaPcSpecificData& side, sUceMWCInfo& info, UceDistributor* distributor)
{
    // Set before the lookup and kept if that fails. ncChangeConnectionResponse and the
    // change-connection request act only while this mark is present.
    side.m_flags |= CSTA_SCC_CONFERENCE;
    CstaPrintContextFlags();
    side.m_conferenceId = static_cast<int32_t>(info.m_conferenceId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: conferenceId=%d.", side.m_conferenceId);
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!ncParticipants(side, participants))
        return 0;
    cMsgSubDn prime{};
    // The order matters: the context is tested before it is used, and prime is examined only after
    // getPrimeDn has filled it. Without a prime number, keyset participants take the general path
    // in the loop.
    const bool hasPrime = UceRWcontext && UceRWcontext->getPrimeDn(prime, side.m_localSide) != 0 && !prime.isNull();
    // Cut to the same length as each participant address below; otherwise a longer address could
    // never match.
    const std::string party(info.m_mwciSpeData.m_conf.m_remoteAddr.get().substr(0, kNcCompared));
    for (const SSAL::sParticipant& p : participants)
    {
        const std::string address = ncText(p.m_uri, sizeof p.m_uri).substr(0, kNcCompared);
        const bool hasPrimeText = p.m_cstaParticipantDn[0] != '\0';
        // The address alone is not enough: the participant must also carry a CSTA number or belong
        // to the current context.
        if (address != party || !(hasPrimeText || svcUtility::isSameContext(CstaParticipantContext(p), UceCurrCtxname)))
            continue;
        const std::string dn = ncText(p.m_participantDn, sizeof p.m_participantDn);
        // Several keyset entries can share the address, so the number must equal the prime one:
        // with prime 5001, an entry 5002 is passed over. The search goes on even after a match, so
        // a later matching entry replaces an earlier one, while the general path below stops at
        // its first.
        if (p.m_keyset != 0 && p.m_onsExists != 1 && hasPrime)
        {
            if (dn == std::string(prime.getDn()))
            {
                CstaSetDeviceInfo(side.m_localParty, &p);
                CstaSetKeyIdFromUceContext(side.m_localParty, side.m_localSide);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: m_party = %s found in SSAL with keyId: %s and stored.",
                           dn.c_str(), side.m_device[side.m_localParty].uKeyOrUID.primeDn);
            }
            continue;
        }
        CstaSetDeviceInfo(side.m_localParty, &p);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: m_party = %s found in SSAL and stored.", dn.c_str());
        break;
    }
    participants.clear();
    // Starts as true so that barge-in kinds 3 and 4, for which nothing is sent, still end as
    // success.
    bool sent = true;
    if (info.m_multiWayCallInfoType == UCE_MWCI_BARGEIN)
    {
        bool supervisor = false;
        // One active model out of the list is enough.
        for (const int32_t model : kNcSupervisorModels)
            supervisor = supervisor || svcUtility::isServiceActive(distributor, model);
        // Without a supervisor the barge-in is finished successfully with no events. The
        // conference mark, the id and any party found above are already stored.
        if (!supervisor)
            return 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: SILM Supervisor modelId active.");
        const int32_t kind = info.m_mwciSpeData.m_conf.m_confKind;
        if (kind != 4 && kind != 3)
            sent = CstaSendConfEventsIfNeeded(info, distributor, true);
    }
    else
        sent = CstaSendConfEventsIfNeeded(info, distributor, false);
    if (!sent)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessEventsForNonCsta: Failed processing CstaSendConfEventsIfNeeded.");
        return 0;
    }
    return 1;
}

int ncChangeConnectionResponse(sCstaaPcSpecificData& side, const sUceMWCInfo& info, UceDistributor* distributor)
{
    // Outside a conference the response is dropped before either acknowledgement is sent.
    if (!(side.m_flags & CSTA_SCC_CONFERENCE))
        return 0;
    const sMwciConfData& conf = info.m_mwciSpeData.m_conf;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: flowDirection = %s",
               CstaFlowDirectionToStr(conf.m_flowDirection));
    // Any result other than 0 is a refusal: the requester gets a negative acknowledgement and the
    // participants hear nothing.
    if (conf.m_changeConnResult != 0)
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "generic");
        return 0;
    }
    // The requester is answered before the participants are read, so a return of 0 further down
    // concerns the events only, not the acknowledgement.
    CstaSendPosAckResponseMsg(kNcCauseNormal);
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!ncParticipants(side, participants))
        return 0;
    // The participants come from the conference id stored by an earlier message; unlike
    // ncConferenceEvents, this path does not take the id from the response.
    if (!CstaSendSccEventsToCtigate(kNcEventCallInformation, participants, side.m_localSide,
                                    UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, false, distributor))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessEventsForNonCsta: Failed sending call information events.");
        return 0;
    }
    return 1;
}

int ncMultiWay(sCstaaPcSpecificData& side, const UceCallEvent& event, UceDistributor* distributor)
{
    // Works on an aligned, writable copy: the event is const, while ncConferenceBuilt passes the
    // information on as modifiable. Changes made there do not reach the event. The event data must
    // hold at least a complete sUceMWCInfo.
    auto info = std::make_unique<sUceMWCInfo>();
    std::memcpy(static_cast<void*>(info.get()), event.get_data(), sizeof *info);
    const int32_t type = info->m_multiWayCallInfoType;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: MWCInfoType=%s.",
               mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)));
    switch (type)
    {
    case UCE_MWCI_NOTIFY_OK:
    case UCE_MWCI_BRIDGE:
    case UCE_MWCI_BARGEIN: return ncConferenceBuilt(side, *info, distributor);
    case UCE_MWCI_ADHOC_CONF_HOLD:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: SIP initiated hold activated.");
        return ncConferenceEvents(side, *info, kNcEventHeld, "CstaProcessEventsForNonCsta: Failed sending the held events.");
    case UCE_MWCI_ADHOC_CONF_RESUME:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: SIP initiated retrieve activated.");
        return ncConferenceEvents(side, *info, kNcEventRetrieved,
                                  "CstaProcessEventsForNonCsta: Failed sending the retrieved events.");
    case UCE_MWCI_ADHOC_CONF_RELEASE_ACK:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: ReleaseAck coming from LCS.");
        // With bit 0x2000 set, as in 0x2001, the call goes back to a basic one: the mark is
        // dropped on this side and 1 is returned without events. Otherwise the cleared events go
        // out and the mark stays.
        if (info->m_mwciFlags2 & kNcNotCstaParticipant)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaProcessEventsForNonCsta: Revert to basic call, since not CSTA participant, do not send events.");
            side.m_flags &= ~CSTA_SCC_CONFERENCE;
            CstaPrintContextFlags();
            return 1;
        }
        return ncConferenceEvents(side, *info, kNcEventCleared,
                                  "CstaProcessEventsForNonCsta: Failed sending the connection cleared events.",
                                  "CstaProcessEventsForNonCsta: Conference data could not be retrieved from SSAL.");
    case UCE_MWCI_NOTIFY_NOT_OK:
        // A refused conference drops its marks on both sides, but the waiting request is cleared
        // only in this side's block.
        CstaUnsetInBothContexts(CSTA_IGNORE_LCS_EVENTS | CSTA_SCC_CONFERENCE);
        side.m_flags &= ~kNcLcsRequestPending;
        CstaPrintContextFlags();
        return 1;
    case UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP: return ncChangeConnectionResponse(side, *info, distributor);
    default: CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessEventsForNonCsta: No case for this MWCInfoType."); return 0;
    }
}

// The first four bytes give the kind of information, and only silent monitoring is handled. A
// notification fills device roles and sends nothing; hold, resume and release acknowledgement send
// events.
int ncCstaInfo(sCstaaPcSpecificData& side, const UceCallEvent& event)
{
    const uint8_t* data = event.get_data();
    if (ncAt<int32_t>(data, 0) != CSTAINFO_TYPE_SILENT_MONITOR)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessEventsForNonCsta: No case for this CstaInfo type.");
        return 0;
    }
    const int32_t type = ncAt<int32_t>(data, kNcSilmType);
    const int32_t cause = ncAt<int32_t>(data, kNcSilmCause);
    // A notification with cause 10 fails this test and is not among the types of the next one
    // either, so it ends in the warning at the bottom with 0.
    if (type == SILMON_TYPE_SILM_NOTIFY && cause != kNcSilmCauseOutOfConference)
    {
        side.m_monitoringType = kNcMonitoringApiBargeIn;
        // Both parties are refreshed from their sides before the third device is added from the
        // message.
        CstaSetDeviceInfoFromSide(side.m_localParty, side.m_localSide);
        CstaSetDeviceInfoFromSide(side.m_remoteParty, side.m_remoteSide);
        const auto dns = ncAt<sMsgSubDnInfo>(data, kNcDns);
        const auto device = ncAt<sAssociatedDevice>(data, kNcAssociatedDevice);
        const auto display = ncAt<sUceDisplayInfo>(data, kNcDisplay);
        // A selector of 0 files the device as the new destination, any other value as the
        // monitoring device.
        const int32_t role = ncAt<int32_t>(data, kNcRoleSelector) == 0 ? CSTA_NEW_DESTINATION : CSTA_MONITORING_DEVICE;
        CstaSetDeviceInfo(role, &dns, &device, &display);
        return 1;
    }
    if (type == SILMON_TYPE_SILM_HOLD || type == SILMON_TYPE_SILM_RESUME || type == SILMON_TYPE_SILM_RELEASE_ACK)
    {
        sCstaSilMonData silm = CstaSilMonDataOf(data + kNcSilmType);
        if (!CstaSendSilmEvents(silm))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessEventsForNonCsta: Failed sending silm events.");
            return 0;
        }
        return 1;
    }
    CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessEventsForNonCsta: No case for this CSTA SilMonInfo.");
    return 0;
}
}  // namespace

// Passes each event to the handler for its kind and returns 1 when that handler succeeded. 0
// covers failures as well as events that need nothing here, so it does not by itself mean an
// error.
int CstaProcessEventsForNonCsta(UceEvent* event, UceDistributor* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta.");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    // A dynamic_cast of a null pointer gives null, so the cast may come before the check. An event
    // that is not a UceCallEvent takes the same error path as a missing one.
    const auto* call = dynamic_cast<const UceCallEvent*>(event);
    if (!event || !call)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessEventsForNonCsta: pEvent NULL.");
        return 0;
    }
    if (!side)
        return 0;
    switch (event->get_event_id())
    {
    // A and B are treated alike: the side comes from the current side block, not from the event
    // id.
    case EvUCEMWCInfoA:
    case EvUCEMWCInfoB: return ncMultiWay(*side, *call, distributor);
    case EvUCECstaRequest:
        // Only a change of connection information during a conference is forwarded. The result is
        // 0 even then; the outcome is handled when UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP reaches
        // ncMultiWay.
        if (side->m_request == CSTA_REQ_CHANGECONNECTIONINFORMATION && (side->m_flags & CSTA_SCC_CONFERENCE))
            CstaRequestToLCS(side->m_request, side->m_localSide, distributor);
        return 0;
    case EvUCECstaInfo: return ncCstaInfo(*side, *call);
    default: return 0;
    }
}
