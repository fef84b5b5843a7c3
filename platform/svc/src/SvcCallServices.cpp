// Per-call helpers of the services library (see SvcCallServices.h).
#include "SvcCallServices.h"

#include "SsalCallData.h"
#include "SvcUtility.h"
#include "UceEnums.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "cSdpNegotiator.h"

#include <cstddef>
#include <cstring>

namespace
{
cSvcCallAccess* gAccess = nullptr;

// Offsets in an event's data area, which holds a message from offset 72 on.
constexpr uint32_t kEventDataBase = 72;
constexpr uint32_t kMediaInfoEventBody = 1652;
constexpr int32_t kEvMediaInfoA = 11;
constexpr int32_t kEvMediaInfoB = 12;
constexpr int32_t kEvMwcInfoA = 25;
constexpr int32_t kEvMwcInfoB = 26;

template <typename T>
void putAt(uint8_t* data, std::size_t messageOffset, T value)
{
    std::memcpy(data + messageOffset - kEventDataBase, &value, sizeof value);
}
} // namespace

namespace svcUtility
{
void installCallAccess(cSvcCallAccess* access) { gAccess = access; }
cSvcCallAccess* callAccess() { return gAccess; }

bool isSignalingManagerNotPresent(int32_t model)
{
    return gAccess != nullptr && gAccess->legKind(model == 0 ? 0 : 1) == 0;
}

bool sendMediaInfoNack(void* distributor, int32_t model, int32_t purpose, int32_t cause, int32_t responseCode)
{
    if (gAccess == nullptr)
        return false;
    uint8_t data[kMediaInfoEventBody] = {};
    putAt<uint8_t>(data, offsetof(cUceMediaInfo, m_ackNeeded), 0);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_purpose), purpose);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_action), eActionNack);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_causeValue), cause);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_sipResponseCode), responseCode);
    const bool toIts = model == 0 || model == 1;
    return gAccess->raise(distributor, toIts ? kEvMediaInfoB : kEvMediaInfoA, toIts ? 1 : 2, data, sizeof data) == 0;
}

void setMediaRenegotiationFlags(void* distributor, int32_t model, const void* event)
{
    if (gAccess == nullptr || event == nullptr)
        return;
    const int32_t leg = model == 0 ? 0 : 1;
    if (leg == 0)
        if (const int32_t outcome = gAccess->endAnnouncedRenegotiation(0, event); outcome != 0) {
            sendMediaRenegotiationCstaInfo(distributor, 0, outcome);
            return;
        }
    // Any other renegotiation ends when its answer is passed on to the leg
    // that offered: the call-management service's notice, which the CSTA
    // sides and the conference shell observe.
    if (const int32_t outcome = gAccess->renegotiationAnswerPassedOn(leg, event); outcome != 0)
        sendMediaRenegotiationCmsInfo(distributor, leg, outcome);
}

void saveLastActiveMediaTraits(int32_t model, const cSdpNegotiator* sdp)
{
    if (gAccess == nullptr || sdp == nullptr)
        return;
    gAccess->saveMediaTraits(model == 0 ? 0 : 1, sdp->getMediaType(), sdp->getSdpSessionMode());
}

void retainLastActiveMediaTraits(int32_t, const cSdpNegotiator*) {}

bool setSynchronizationData(const sSynchronizationData& data, int32_t model)
{
    return gAccess != nullptr && gAccess->setSynchronizationData(data, model == 0 ? 0 : 1);
}

// The call-transfer service carries out the transfers of a call where the
// engine started it (it starts it for a transfer request).
bool isTransferPossible(int32_t, void*)
{
    constexpr int32_t kCallTransferService = 55;
    return gAccess != nullptr && gAccess->serviceStarted(kCallTransferService);
}

bool handleMWCICDRInfo(void*, const sUceMWCInfo&, int32_t, const char*, bool, bool) { return false; }

void set302CFDA() {}

bool isPrecedenceCall(bool& routineDiverted)
{
    routineDiverted = false;
    return false;
}

void updateSubsMemorySlots(bool, bool, int32_t, bool) {}
void handleReleaseATotalHoldTime() {}
void handleReleaseBTotalHoldTime() {}

void RemoveCallDataEntry(const uint8_t (&contextName)[16])
{
    // The entries the engine keeps carry the status of a shared appearance.
    constexpr int32_t kSharedAppearanceStatus = 5;
    SSAL::SsalCallDataModifier::removeCallDatabyContextId(contextName, kSharedAppearanceStatus);
}

void sendPnPReleaseAck(bool, int32_t) {}

bool filterOfferedMedia(cSdpNegotiator& sdp, uint32_t restrictions)
{
    constexpr uint32_t kMediaKinds = 0x3F;
    const uint32_t kinds = restrictions & kMediaKinds;
    if (kinds == 0 || !sdp.isSdpPresent()) return true;
    return sdp.sdpDisablePort(kinds) == 0;
}

void E911ESRPsetPassThroughCalledParty() {}
} // namespace svcUtility

namespace SvcMwcUtil
{
void initializeMwci(sUceMWCInfo& info, int32_t type)
{
    std::memset(&info, 0, sizeof info);
    info.m_multiWayCallInfoType = type;
}

bool sendMWCIEvent(int32_t model, const sUceMWCInfo& info, void* distributor)
{
    if (gAccess == nullptr)
        return false;
    const bool toIts = model == 0 || model == 1;
    return gAccess->raise(distributor, toIts ? kEvMwcInfoB : kEvMwcInfoA, toIts ? 1 : 2, &info, sizeof info) == 0;
}

bool sendDummyHoldAckToSm(int32_t model, void* distributor)
{
    if (gAccess == nullptr)
        return false;
    uint8_t data[kMediaInfoEventBody] = {};
    putAt<uint8_t>(data, offsetof(cUceMediaInfo, m_ackNeeded), 0);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_purpose), ePurposeHold);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_action), eActionAck);
    const bool toIts = model == 0;
    return gAccess->raise(distributor, toIts ? kEvMediaInfoB : kEvMediaInfoA, toIts ? 1 : 2, data, sizeof data) == 0;
}

bool sendMediaInfoEvent2(int32_t side, cServicesContext*, void* distributor, bool ackNeeded, int32_t purpose,
                         int32_t action, bool, bool, int32_t eventType, int32_t, const void*, int32_t, int32_t cause,
                         bool secure, const void*)
{
    if (gAccess == nullptr)
        return false;
    uint8_t data[kMediaInfoEventBody] = {};
    putAt<uint8_t>(data, offsetof(cUceMediaInfo, m_ackNeeded), ackNeeded ? 1 : 0);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_purpose), purpose);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_action), action);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_eventType), eventType);
    putAt<int32_t>(data, offsetof(cUceMediaInfo, m_causeValue), cause);
    // The message has no mark of a secure call: the SDP the half call takes
    // from the media server carries the security.
    (void)secure;
    putAt<uint8_t>(data, offsetof(cUceMediaInfo, m_mediaFlags), UCE_MEDIA_FLAG_MEDIA_SERVER);
    const bool toIts = side == 0;
    return gAccess->raise(distributor, toIts ? kEvMediaInfoB : kEvMediaInfoA, toIts ? 1 : 2, data, sizeof data) == 0;
}

bool restoreOrigSdpToUceCtx(int32_t) { return false; }
} // namespace SvcMwcUtil
