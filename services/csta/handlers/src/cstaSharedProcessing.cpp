// Shared event processing: the filter of events that belong to a
// conference or silent monitoring rather than to the monitored call.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "CstaCallStore.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaShared.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "SvcConferenceContacts.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";
}


namespace
{
// Offsets in the event's data area: the payload of a media information
// begins at byte 72 of its message, that of a multi-way call information at
// byte 80.
constexpr size_t kMiIndicator4 = 96 - 72;
// Each offset is the field's place in the message less the start of the payload, since get_data()
// begins at the payload: 392 - 72 = 320 here, and 124 - 80 = 44 for kMwType. Nothing ties these
// numbers to the message types, so a layout change has to be carried over by hand.
constexpr size_t kMiConferenceInd = 392 - 72;
constexpr size_t kMiLcsInstance = 400 - 72;
constexpr size_t kMiConferenceFlag = 532 - 72;
constexpr size_t kMiAction = 556 - 72;
constexpr size_t kMwType = 124 - 80;
constexpr size_t kMwTransferDnUri = 1392 - 80;
constexpr size_t kMwBlindDestination = 1088 - 80;
constexpr uint64_t kMiSendOnlyForMoh = 1ull << 20;
constexpr int32_t kMiActionRequest = 0;
constexpr int32_t kMiActionAck = 1;
constexpr int32_t kMiConferenceLcs = 5;
constexpr uint64_t kLcsRequestPending = 1ull << 17;  // first flag word
constexpr int32_t kMonitoringApiBargeIn = 4;
constexpr int32_t kCstaInfoChms = 17;

template <typename T>
T dataAt(const UceCallEvent& event, size_t offset)
{
    // A field that would run past the data area is not read and comes back as zero. Copying the
    // bytes also avoids reading through a pointer that may not be aligned for T.
    T value{};
    // Copying raw bytes into an object is defined only for trivially copyable types.
    static_assert(std::is_trivially_copyable_v<T>);
    if (offset + sizeof value <= UCE_EVENT_DATA_SIZE)
        std::memcpy(&value, event.get_data() + offset, sizeof value);
    return value;
}

bool sccOnEitherSide(const sCstaaPcSpecificData& side)
{
    return (side.m_flags & CSTA_SCC_CONFERENCE) || isSetInPeerContext(CSTA_SCC_CONFERENCE);
}

// The side's own state is tested before the event is read. True means the event belongs to the
// conference or the monitoring and must not reach the call's handling.
bool ignoreMediaInfo(const sCstaaPcSpecificData& side, const UceCallEvent& event)
{
    if (side.m_monitoringType != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreSILMEventsIfNeeded: MediaInfo during SILM, event ignored.");
        return true;
    }
    if (sccOnEitherSide(side))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreLCSEventsIfNeeded: MediaInfo during SCC, event ignored.");
        return true;
    }
    if (side.m_flags & CSTA_IGNORE_LCS_EVENTS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreLCSEventsIfNeeded: SCC Conference flag set, event ignored.");
        return true;
    }
    const int32_t action = dataAt<int32_t>(event, kMiAction);
    // Both are needed: the send-only bit and an acknowledging action (1). A request with the same
    // bit goes on to the next test.
    if ((dataAt<uint64_t>(event, kMiIndicator4) & kMiSendOnlyForMoh) && action == kMiActionAck)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaIgnoreLCSEventsIfNeeded: MediaInfo from SILM due to sendOnly SDP for MOH, event ignored.");
        return true;
    }
    // The request action is 0, which is also what an unreadable field yields, so the non-zero
    // instance, the conference flag and the indicator 5 have to confirm it.
    if (action == kMiActionRequest && dataAt<int32_t>(event, kMiLcsInstance) != 0 &&
        dataAt<uint8_t>(event, kMiConferenceFlag) != 0 && dataAt<int32_t>(event, kMiConferenceInd) == kMiConferenceLcs)
    {
        // From now on the conference's media information is not the call's.
        CstaSetInBothContexts(CSTA_IGNORE_LCS_EVENTS);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreLCSEventsIfNeeded: Conference data inside the MediaInfo, event ignored.");
        return true;
    }
    return false;
}

// The type and addresses come from the distributor's current event; the event passed in is used
// just for its owner model. False lets the event through, also when no current call event can be
// read.
bool ignoreMwcInfo(const sCstaaPcSpecificData& side, UceEvent* given, UceDistributor* distributor, int32_t eventId)
{
    const auto* current = distributor ? dynamic_cast<const UceCallEvent*>(distributor->get_current_event()) : nullptr;
    if (!current)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIgnoreLCSEventsIfNeeded: pMWCInfoEvent NULL.");
        return false;
    }
    const int32_t callSide = eventId == EvUCEMWCInfoA ? 0 : 1;
    const int32_t type = dataAt<int32_t>(*current, kMwType);
    char address[129] = {};
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ:
    {
        const auto target = dataAt<cMsgDnUri>(*current, kMwTransferDnUri);
        const std::string text(target.get());
        // At most 128 characters are copied into the zeroed buffer, so the last byte stays the
        // terminator. A target of 200 characters is cut to its first 128.
        std::memcpy(address, text.data(), std::min(text.size(), sizeof address - 1));
        if (svcUtility::isValidConferenceContact(address, callSide))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaIgnoreLCSEventsIfNeeded: MWCI_CALL_TRANSFER_REQ with conference data inside, event ignored.");
            return true;
        }
        return false;
    }
    case UCE_MWCI_BLIND_TRANSFER_REQ:
    {
        const auto destination = dataAt<sUceGenericAddressElement>(*current, kMwBlindDestination);
        destination.get(address, sizeof address);
        if (svcUtility::isValidConferenceContact(address, callSide))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreLCSEventsIfNeeded: UCE_MWCI_BLIND_TRANSFER_REQ with conference data "
                                        "inside, event ignored.");
            return true;
        }
        return false;
    }
    case UCE_MWCI_NOTIFY_OK:
    case UCE_MWCI_ADHOC_CONF_HOLD:
    case UCE_MWCI_BRIDGE:
    case UCE_MWCI_ADHOC_CONF_RESUME:
    case UCE_MWCI_ADHOC_CONF_RELEASE_ACK:
    {
        const int32_t own = side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID;
        // These types are handled by the side whose model owns the event; the other side drops it.
        // Without a given event there is no owner to compare and the event is kept.
        if (given && given->get_owner_model_id() != own)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreLCSEventsIfNeeded: MWCInfo=%s ignored, model is not CSTA-%s.",
                       mwciTypeToStr(static_cast<eMultiWayCallInfoType>(type)), side.m_localSide == 0 ? "A" : "B");
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
}  // namespace

// Returns true when the caller should drop the event. Media information and multi-way call
// information go to their own helpers, while releases and CHMS information are decided here from
// the side's state. A missing event or context, and event kinds not listed, give false.
bool CstaIgnoreLCSEventsIfNeeded(UceEvent* event, UceDistributor* distributor)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!event || !side)
        return false;
    const int32_t eventId = event->get_event_id();
    // The event's data, cast only for the kinds that read it.
    const auto callEventOf = [event] { return dynamic_cast<const UceCallEvent*>(event); };
    switch (eventId)
    {
    case EvUCEMediaInfoA:
    case EvUCEMediaInfoB: {
        const UceCallEvent* callEvent = callEventOf();
        // An event of another class has no data to judge by, so it is not ignored.
        return callEvent && ignoreMediaInfo(*side, *callEvent);
    }
    case EvUCEReleaseA:
    case EvUCEReleaseB:
    case EvUCEReleaseAckA:
    case EvUCEReleaseAckB:
        // MakeCall (2, A side only) always sees its releases.
        if (side->m_currentState != CSTA_A_MAKECALL &&
            (sccOnEitherSide(*side) || side->m_monitoringType == kMonitoringApiBargeIn ||
             (side->m_flags & kLcsRequestPending)))
        {
            // The comparison picks just the word in the trace; it relies on both ReleaseAck ids
            // being numbered above the Release ids.
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreLCSEventsIfNeeded: %s during SCC/SILM, event ignored.",
                       eventId >= EvUCEReleaseAckA ? "UCEReleaseAck" : "UCERelease");
            return true;
        }
        return false;
    case EvUCEMWCInfoA:
    case EvUCEMWCInfoB:
        return ignoreMwcInfo(*side, event, distributor, eventId);
    case EvUCECstaInfo:
    {
        const UceCallEvent* callEvent = callEventOf();
        // The first four bytes of the data tell the kind of information; kinds other than 17 pass
        // through.
        if (!callEvent || dataAt<int32_t>(*callEvent, 0) != kCstaInfoChms)
            return false;
        // Any monitoring type counts here, whereas the releases above are dropped only for type 4.
        if (side->m_monitoringType != 0 || sccOnEitherSide(*side) || (side->m_flags & CSTA_IGNORE_LCS_EVENTS))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIgnoreSILMEventsIfNeeded: Ignore CstaInfo(CHMS) in LCS/SILM scenarios");
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void CstaProcessCSTAInfoALIResponse(int32_t role, int32_t model, const sCstaInfoData& info)
{
    // The side already has a connection to report on: the location goes out
    // at once as CALLINFORMATION of the reporting party.
    if (!g_pCstaSvcCtx || !CstaIsValidRole(role))
        return;
    // The active device and the cause are put in the context before the event is built, because
    // the builder is handed just the model and the location data.
    CstaSetDeviceInfo(CSTA_ACTIVE, role);
    g_pCstaSvcCtx->m_currentCstaCause = 2;
    sCstaAliData ali;
    // The copy takes sizeof ali bytes out of info.m_data, so the location type must not outgrow
    // that buffer.
    static_assert(sizeof ali <= sizeof info.m_data);
    std::memcpy(&ali, info.m_data, sizeof ali);
    // The event receives a pointer to ali. As ali is declared first it is destroyed last, and
    // stays valid while the event is sent.
    cCstaEvtCallInformationForALI event(model, &ali);
    if (!event.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessCSTAInfoALIResponse: CALLINFORMATION not sent.");
}
