// A keyset that bridges into a call of one of its lines by a key operation
// turns the call into a large conference; its appearances follow: the
// bridged ones clear, the one that joined becomes a conference member.
#include "CtigateBridgeConference.h"

#include "CtigateAppearanceEvents.h"
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateLcsAppearances.h"
#include "CtigateRequestChecks.h"
#include "CtigateUagateHandler.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Stored as the partner DN of an appearance that becomes a conference member, since its other side
// is then the conference and no longer a single device.
constexpr const char* BC_MEDIA_SERVER = "MEDIA_SERVER";

// The read is bounded by the array size, so a field filled to its last byte without a terminator
// is still read correctly. Pass sizeof of the array itself, not of a pointer to it.
std::string bcText(const char* field, std::size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

// Falls back to the number as given when the conversion leaves the buffer empty.
std::string bcInternational(const char* number)
{
    char text[64] = {};
    CstaGetInternationalNumFormat(number, text, nullptr, false, nullptr);
    return text[0] != '\0' ? text : number;
}

// Connection Cleared events for the bridging keyset's appearances of the
// other conference lines (one per line and key). The reporting keyset's
// own branch does not compare the line with the bridging DN.
void bcClearOtherLines(cCtigateEvent& e, SSAL::SsalList<SSAL::sParticipant>& participants,
                       const std::string& bridgingDn, const std::string& bridgingKey, bool skipBridgingLine,
                       std::vector<sCstaPendingEvent>& pending)
{
    const std::string reporting = e.m_reportingDevice.deviceID.m_dn;
    // One list shared by all calls of this loop, so that a line which several participants have in
    // common can be recognised. It starts empty for each event.
    std::vector<sConnectionDevice> reported;
    for (const SSAL::sParticipant& p : participants)
    {
        const std::string member = bcText(p.m_participantDn, sizeof p.m_participantDn);
        const std::string line = bcText(p.m_lineNumber, sizeof p.m_lineNumber);
        // Two different participant fields are compared here: the participant DN with the
        // reporting device, and the line number with the bridging DN. What remains are internal
        // keyset participants whose line also has an appearance on the bridging keyset, and only
        // those get a cleared event.
        if (p.m_keyset == 0 || p.m_external != 0 || member == reporting || (skipBridgingLine && line == bridgingDn) ||
            !isAppearancePresent(line.c_str(), bridgingKey.c_str()))
            continue;
        CSTA_INF("Appearance: %s found in Device: %s", line.c_str(), bridgingKey.c_str());
        CtigateClearLineAppearance(e, line, bridgingKey, pending, reported);
    }
}

// Another device reports the bridge-in: the bridging keyset's appearance of
// the reporting line clears (its context goes once the event is sent).
void bcReportedByAnother(cCtigateEvent& e, SSAL::SsalList<SSAL::sParticipant>& participants,
                         const std::string& bridgingDn, const std::string& bridgingKey,
                         std::vector<sCstaPendingEvent>& pending)
{
    if (e.m_reportingDevice.m_isCstaUID != 0)
    {
        CSTA_INF("CstaHandleBridgeConference(): ReportingDevice external!!!. Nothing to do");
        return;
    }
    // The key is empty when the bridging device is identified by a UID or was not delivered with
    // the event. Without a usable key there is no appearance to look up.
    if (bridgingKey.size() < 2)
        return;
    CtigateClearReportingAppearance(e, bridgingKey, pending);
    bcClearOtherLines(e, participants, bridgingDn, bridgingKey, true, pending);
}

// The appearance of the bridging keyset made from the event's context.
void bcCreateBridgingContext(cCtigateEvent& e, const std::string& bridgingKey)
{
    CSTA_INF("Failed to find Bridging device ctx: DeviceDN/KeyId = %s/%s. Create it now",
             e.m_reportingDevice.deviceID.m_dn, bridgingKey.c_str());
    cCstaCallContext c;
    // Zeroed before the read so that every field has a defined value whatever the read fills in.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, c);
    // The copied contact address belongs to the appearance that the event's context describes.
    // bcJoin looks up the address for the bridging key and stores that one.
    c.m_contactIPAddress[0] = '\0';
    c.m_contactPort = 0;
    CstaCopyText(c.m_keyId, sizeof c.m_keyId, bridgingKey.c_str());
    // A key equal to the line's own number in international form marks the primary line, any other
    // key a secondary one. If the DN converts to 5001, key 5001 is primary and key 5002 secondary.
    // The opposite bit is cleared because the copied flags may carry it.
    if (bridgingKey == bcInternational(c.m_deviceDN))
        c.m_flags = (c.m_flags | CCFLAG_KEYSET_PRIMARYLINE) & ~CCFLAG_KEYSET_SECONDARYLINE;
    else
        c.m_flags = (c.m_flags | CCFLAG_KEYSET_SECONDARYLINE) & ~CCFLAG_KEYSET_PRIMARYLINE;
    // Bridged but not yet a member is the state in which bcJoin runs both of its steps, so a
    // context created here is completed when it is read back and matched to a participant.
    c.m_flags = (c.m_flags & ~CCFLAG_LCS_MEMBER) | CCFLAG_BRIDGED_APPEARANCE;
    c.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
    c.m_connectionState = CSTA_QUEUED;
    (void)cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
}

// The bridging keyset's appearance found among the conference participants
// joins the conference.
void bcJoin(const cCstaCallContext& c, const SSAL::sParticipant& p, const char* key)
{
    CSTA_INF("Device ID: %s KeyID: %s active in Conference Bridge", c.m_deviceDN, key);
    // Starts as the stored side and is replaced by the participant's side for a bridged
    // appearance. The partner choice further down needs the new value, and c is never updated.
    int32_t side = c.m_callSide;
    // Only an appearance that was merely bridged takes over address, engine context, alias and
    // side from the participant. One already active in the call keeps its own.
    if ((c.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0)
    {
        CSTA_INF("Bridging Device...");
        char address[128] = {};
        uint16_t port = 0;
        // When no address is known for the key, the stored one stays as it is and the join goes
        // on.
        if (getContactIPAddressAndPort(key, address, sizeof address, port))
        {
            cCstaCallContext::setContactIPAddress(c.m_cstaCtxId, address, port);
            CSTA_INF("Updated IP Address and port of the bridging ctx");
        }
        char engine[33] = {};
        ucectxToStr(p.m_callContext.m_name, engine);
        cCstaCallContext::setUceCallContextId(c.m_cstaCtxId, engine);
        cCstaCallContext::setUceAlias(c.m_cstaCtxId, bcText(p.m_uceAlias, sizeof p.m_uceAlias).c_str());
        cCstaCallContext::setCallSide(c.m_cstaCtxId, p.m_side);
        side = p.m_side;
        int32_t bridged = CCFLAG_BRIDGED_APPEARANCE;
        cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bridged);
        cCstaCallContext::setEstablished(c.m_cstaCtxId);
        cCstaCallContext::setConnectionState(c.m_cstaCtxId, CSTA_CONNECTED);
    }
    // A context that is already a member keeps its partner and its services.
    if ((c.m_flags & CCFLAG_LCS_MEMBER) != 0)
        return;
    int32_t member = CCFLAG_LCS_MEMBER;
    cCstaCallContext::setCstaFlag(c.m_cstaCtxId, member);
    // The partner is the side the appearance now has in the call.
    if (side == CALL_SIDE_B)
        cCstaCallContext::setCallingDeviceDN(c.m_cstaCtxId, BC_MEDIA_SERVER);
    else
        cCstaCallContext::setCalledDeviceDN(c.m_cstaCtxId, BC_MEDIA_SERVER);
    // Read again because c is a snapshot from before the setters above. The permitted services
    // have to be worked out from the new flags, state and partner.
    cCstaCallContext now;
    // A nonzero result means the context could not be read. The services then stay unchanged.
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(c.m_cstaCtxId, now) != 0)
        return;
    std::vector<unsigned> services;
    GetServicesPermitted(&now, services, "CstaHandleBridgeConference");
    cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
}

// The bridging keyset reports the bridge-in.
void bcReportedByBridging(cCtigateEvent& e, SSAL::SsalList<SSAL::sParticipant>& participants,
                          const std::string& bridgingDn, const std::string& bridgingKey,
                          std::vector<sCstaPendingEvent>& pending)
{
    const char* reporting = e.m_reportingDevice.deviceID.m_dn;
    char id[17] = {};
    // A nonzero result means that no context exists for this key, so one is created before the
    // list below is fetched; otherwise the loop would not find the bridging appearance. Keys
    // shorter than two characters never create one.
    if (bridgingKey.size() >= 2 &&
        cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId, reporting, id, nullptr,
                                                             bridgingKey.c_str(), false) != 0)
        bcCreateBridgingContext(e, bridgingKey);
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(e.m_cstaReportedCallId, rcid);
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(reporting, rcid, contexts, e.m_cstaCtxId);
    for (const cCstaCallContext& c : contexts)
    {
        // Participants carry their key in the form that CstaGetServiceID produces, so the
        // context's key is converted before the comparison.
        VString key{std::string_view(c.m_keyId)};
        CstaGetServiceID(key);
        for (const SSAL::sParticipant& p : participants)
            if (bcText(p.m_participantDn, sizeof p.m_participantDn) == reporting &&
                bcText(p.m_keyNumber, sizeof p.m_keyNumber) == key.c_str())
            {
                bcJoin(c, p, key.c_str());
                // The first participant matching both DN and key decides, so a context joins at
                // most once.
                break;
            }
    }
    bcClearOtherLines(e, participants, bridgingDn, bridgingKey, false, pending);
}
} // namespace

// Determines which device bridged in and compares its DN with the reporting device. If they
// differ, the bridging keyset's appearances are cleared; if they are equal, its context is created
// where needed, joined to the conference, and the other lines are cleared. Both branches only
// collect events in one pending list, which is handed over at the end. A null event is ignored.
void CstaHandleBridgeConference(cCtigateEvent* event, SSAL::SsalList<SSAL::sParticipant>& participants)
{
    if (event == nullptr)
        return;
    cCtigateEvent& e = *event;
    cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    // Value-initialised because only a UCE event fills it. For other sources DN and key stay
    // empty, so with a non-empty reporting DN the first branch below is taken and returns without
    // clearing anything.
    sCstaDeviceInfo bridging{};
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT)
        e.getEventDevice(CSTA_EV_EL_ADDED_PARTY_DEVICE, bridging);
    const std::string bridgingDn = bcText(bridging.deviceID.m_dn, sizeof bridging.deviceID.m_dn);
    // m_isCstaUID tells which half of uKeyOrUID is valid, so primeDn is read only when the flag is
    // zero.
    const std::string bridgingKey =
        bridging.m_isCstaUID != 0 ? std::string()
                                  : bcText(bridging.uKeyOrUID.primeDn, sizeof bridging.uKeyOrUID.primeDn);
    CSTA_INF("CstaHandleBridgeConference(): ReportingDevice: %s, BridgingDevice: %s, BridgingDeviceKeyId: %s",
             e.m_reportingDevice.deviceID.m_dn, bridgingDn.c_str(), bridgingKey.c_str());
    std::vector<sCstaPendingEvent> pending;
    if (bridgingDn != e.m_reportingDevice.deviceID.m_dn)
        bcReportedByAnother(e, participants, bridgingDn, bridgingKey, pending);
    else
        bcReportedByBridging(e, participants, bridgingDn, bridgingKey, pending);
    CtigateHandOverPending(e, pending);
}
