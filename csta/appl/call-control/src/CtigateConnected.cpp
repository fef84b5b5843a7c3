// The engine's established and retrieved events: the connection is
// connected (an answered call, or a held call taken back). The monitors of
// the reporting device get an EstablishedEvent or RetrievedEvent; the
// context follows (called and calling device, contact address, established
// mark, keyset and conference marks, a reserved keyset line freed), and the
// other appearances of the line are told by the keyset and bridged-line
// handlers. Two answers are special: hold when another device answers or
// retrieves a shared call while this device's connection stays held, and
// held-connected when a call in hold-on-held is retrieved. An event that
// concerns no shared bridged appearance (SBA off) keeps the stored state of
// a connection that is already in a call and only records the state that
// services permitted should assume.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaPostDialDigits.h"
#include "CstaSystemManagerT.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateBridged.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateSbaConference.h"
#include "CtigateSccRetrieve.h"
#include "CtigateUagateHandler.h"
#include "SsalConfData.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Event information: the event concerns no shared bridged appearance.
constexpr int32_t CN_INFO_SBA_OFF = 0x20000000;
// Call characteristics: a hunted call (with cause 14).
constexpr int CN_CHARACTERISTICS_HUNTED = 0x1;
// Context flags, first word.
constexpr int32_t CN_FLAG_HUNTED = 0x20;
// One of these bits is enough to make a call shared. 0x200000 is the bit that
// CstaHandleConferenced sets as the EXO flag.
constexpr int32_t CN_FLAG_SHARED_CALL = CCFLAG_LCS_MEMBER | 0x100000 | 0x200000;
constexpr int32_t CN_FLAG_MAKECALL_WITH_CALLS = 0x20000;
constexpr int32_t CN_FLAG_TOBE_ISOLATED = 0x800000;
// Context flags, second word.
constexpr int32_t CN_FLAG2_BLOCK_NON_MOBILE_DEFLECT = 0x20;
constexpr int32_t CN_FLAG2_SEAMLESS_NEW_CONNECTION = 0x8000;
// Describes the latest answer only: established() clears it first and sets it again when the
// answering device is a keyset.
constexpr int32_t CN_FLAG2_ANSWERED_FROM_KEYSET = 0x40000;
// Causes.
constexpr int CN_CAUSE_ALTERNATE = 7;
// Used in two places: freeReservedLines() clears the device's own reserved line for it, and
// together with the hunted characteristic it marks a hunted call.
constexpr int CN_CAUSE_RECALL_ALTERNATE = 14;
constexpr int CN_CAUSE_DIVERTED_PARALLEL = 28;
constexpr int CN_CAUSE_INTRUSION = 36;
constexpr int CN_CAUSE_PARK_OR_PICKUP = 78;
// The engine context of a reserved keyset line.
const char* const CN_RESERVED_LINE_CONTEXT = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// A device record of the engine's message, zero when absent.
sCstaDeviceInfo cnEngineDevice(const cCtigateEvent& e, int32_t id)
{
    // The record starts as zeros, so for an event that is not from the engine the callers see an
    // empty number and an empty key.
    sCstaDeviceInfo d{};
    if (CtigateFromEngine(e))
        e.m_pUceMessage->getDeviceField(id, d);
    return d;
}

std::string cnKey(const sCstaDeviceInfo& d)
{
    // uKeyOrUID holds either a context id or a line key, and m_isCstaUID tells which. A context id
    // must not pass for a key, so it gives an empty string, just as a missing key does. The length
    // is bounded by the field because the text may fill it without a terminator.
    if (d.m_isCstaUID != 0)
        return {};
    return std::string(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
}

// The device's one-number-device address as compared here: the SIP URI,
// else its number text.
std::string cnOnd(const sCstaDeviceInfo& d)
{
    char text[160] = {};
    d.OND.getDnUri(text, sizeof text);
    return text;
}

// The numbers of two devices (a number field holds fewer characters than
// the 33 compared).
bool cnSameNumber(const sCstaDeviceInfo& a, const sCstaDeviceInfo& b)
{
    // Two empty numbers count as equal, while an absent device differs from a device that has a
    // number.
    return std::strncmp(a.deviceID.m_dn, b.deviceID.m_dn, sizeof a.deviceID.m_dn) == 0;
}

// The last argument picks the flag word, false for the first and true for the second. A bit means
// nothing without its word: 0x20 is the hunted mark in the first word and the block on non-mobile
// deflect in the second.
void cnRemoveFlag(const char* ctxId, int32_t bits, bool second)
{
    cCstaCallContext::removeCstaFlag(ctxId, bits, second);
}

void cnUpdateOtherLegs(const char* reason)
{
    CSTA_DET("m_updateOtherLegsServicesPermitted set: %s", reason);
    // This is a static member, so it is not tied to the event being built, and nothing in this
    // handler sets it back to false.
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = true;
}

// The contact address of a keyed device's line stored in the context.
void cnStoreContactOfKey(const cCtigateEvent& e, const sCstaDeviceInfo& d)
{
    const std::string key = cnKey(d);
    if (d.m_isCstaUID != 0 || key.empty())
        return;
    VString id{std::string_view(key)};
    // The call works on id in place; the lookup below takes the changed id, not the raw key.
    CstaGetServiceID(id);
    char address[128] = {};
    uint16_t port = 0;
    // The context's address is replaced only when the lookup succeeds; otherwise the stored one
    // stays.
    if (getContactIPAddressAndPort(id.c_str(), address, sizeof address, port))
    {
        cCstaCallContext::setContactIPAddress(e.m_cstaCtxId, address, port);
        CSTA_INF("Updated IP Address and port in the ctx");
    }
}

// Intercom or broadcast: the context's flow direction and the private
// marker.
void cnWriteIntercomOrBroadcast(cElementBase& element, const cCtigateEvent& e, int32_t word1, int32_t word2)
{
    // The intercom bit is in the second word and the broadcast bit in the first. When both are
    // set, intercom wins and no broadcast marker is written.
    const bool intercom = (word2 & CCFLAG2_INTERCOM) != 0;
    if (!intercom && (word1 & CCFLAG_BROADCAST) == 0)
        return;
    int32_t flow = 0;
    cCstaCallContext::getFlowDirection(e.m_cstaCtxId, flow);
    const char* text = getFlowDirectionstr(flow);
    if (text[0] != '\0' && std::strcmp(text, "none") != 0)
        element.SetData("connectionInfo/flowDirection", text);
    if (intercom)
        CtigateSetIntercom(element, "");
    else
        CtigateSetPrivateItem(element, "broadcast", "");
}

void cnSetDevice(cElementBase& element, const char* path, const cCtigateEvent& e, const sCstaDeviceInfo& d)
{
    CtigateSetShownDevice(element, path, e, d);
}

sCtigateDeviceMarks cnWithUid()
{
    sCtigateDeviceMarks marks;
    marks.withUid = true;
    return marks;
}

// The connection the event is about: the engine's connection device, else
// the reporting device.
const sCstaDeviceInfo& cnConnection(const cCtigateEvent& e)
{
    // The reference points into the event, so it must not outlive it.
    return e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
}

// What the steps for one event share. CstaHandleConnected fills the flag words and sharedCall,
// then established() or retrieved() sets storedState, legacyEstablishedForNonSBA and forcedHold,
// and handOver() picks the handlers and the next state from them. It must therefore run last.
struct sConnectedRun
{
    cCtigateEvent& e;
    // Both words are copies taken when handling starts. Setting or removing a context flag later
    // does not change them, so later tests see the flags as they were before this event.
    int32_t word1 = 0;
    int32_t word2 = 0;
    // The connection state the context held before this event, in contrast to the engine's new
    // state in m_localConnectionState.
    int32_t storedState = CSTA_NULL;
    bool sharedCall = false;
    bool legacyEstablishedForNonSBA = false;
    // The reported state and the next state are both hold, although the engine says connected.
    bool forcedHold = false;

    explicit sConnectedRun(cCtigateEvent& ev) : e(ev) {}
    bool sbaOff() const { return (e.m_eventInfo & CN_INFO_SBA_OFF) != 0; }
    const char* reportingDn() const { return e.m_reportingDevice.deviceID.m_dn; }

    void readStoredState()
    {
        // A state that cannot be read counts as null. For an established event with SBA off, null
        // is one of the states that lead to the legacy path.
        if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, storedState) != 0)
            storedState = CSTA_NULL;
    }

    std::unique_ptr<cElementBase> established();
    std::unique_ptr<cElementBase> retrieved();
    void establishedLegacyContext(const sCstaDeviceInfo& answering);
    void freeReservedLines();
    int handOver();
};

// Context update for an established event with SBA off. If this device answered itself, with
// number and one-number-device address both equal, the contact address comes from the answering
// device's key; otherwise it comes from the reporting device's key. The parties in the context are
// left alone.
void sConnectedRun::establishedLegacyContext(const sCstaDeviceInfo& answering)
{
    if (std::strcmp(answering.deviceID.m_dn, reportingDn()) == 0 && cnOnd(answering) == cnOnd(e.m_reportingDevice))
    {
        // A context without a state takes over that of the device's context marked as a MakeCall
        // made beside other calls. If that one is in hold, this context becomes hold too. It is
        // written to shared memory because handOver() reads the state from there again and returns
        // it.
        if (storedState == CSTA_NULL)
        {
            cCstaCallContext makeCall;
            if (cCstaCallContext::getCstaContextWithFlag(reportingDn(), CN_FLAG_MAKECALL_WITH_CALLS, makeCall) == 0)
            {
                storedState = makeCall.m_connectionState;
                cCstaCallContext::setConnectionState(e.m_cstaCtxId, storedState);
            }
        }
        cnStoreContactOfKey(e, answering);
        return;
    }
    cnStoreContactOfKey(e, e.m_reportingDevice);
}

// Builds the EstablishedEvent and updates the context on the way. The stored state and the legacy
// decision are settled before the element is checked, so handOver() has them even when null is
// returned.
std::unique_ptr<cElementBase> sConnectedRun::established()
{
    cCstaCallContext::setCstaRequestType(e.m_cstaCtxId, 0);
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("EstablishedEvent");
    const std::string associatedCalling = CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING);
    const std::string associatedCalled = CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED);
    const sCstaDeviceInfo answering = cnEngineDevice(e, CSTA_EV_EL_ANSWERING_DEVICE);
    // The mark of an earlier answer is dropped first; otherwise it would remain when the call is
    // now answered by a device that is not a keyset.
    if ((word2 & CN_FLAG2_ANSWERED_FROM_KEYSET) != 0)
        cnRemoveFlag(e.m_cstaCtxId, CN_FLAG2_ANSWERED_FROM_KEYSET, true);
    readStoredState();
    // With SBA off, a connection in one of these states keeps its state, and only the intermediate
    // one is recorded in handOver(). A state not listed here goes the normal way, as does every
    // event without the SBA-off bit.
    legacyEstablishedForNonSBA =
        sbaOff() && (storedState == CSTA_CONNECTED || storedState == CSTA_HELDCONNECTED ||
                     storedState == CSTA_HOLDONHELD || storedState == CSTA_HOLD || storedState == CSTA_NULL);
    if (legacyEstablishedForNonSBA)
        CSTA_INF("legacyEstablishedForNonSBA set to true");
    if (element == nullptr)
        return nullptr;

    CtigateSetConnection(*element, "establishedConnection", e.m_cstaReportedCallId,
                         CtigateDeviceText(e, cnConnection(e)));
    cnSetDevice(*element, "answeringDevice", e, answering);
    if (isAnsweringKeyset(answering))
    {
        int32_t bits = CN_FLAG2_ANSWERED_FROM_KEYSET;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits, true);
    }
    cnSetDevice(*element, "callingDevice", e, e.m_callingDevice);
    cnSetDevice(*element, "calledDevice", e, e.m_calledDevice);
    // The connection, the answering and the calling device may be named by
    // their call's context id; the called device only by its line key.
    CtigateMarkDevice(*element, "establishedConnection/deviceID", e, cnConnection(e), cnWithUid());
    CtigateMarkDevice(*element, "answeringDevice/deviceIdentifier", e, answering, cnWithUid());
    CtigateMarkDevice(*element, "callingDevice/deviceIdentifier", e, e.m_callingDevice, cnWithUid());
    CtigateMarkDevice(*element, "calledDevice/deviceIdentifier", e, e.m_calledDevice, {});

    // Needs storedState from readStoredState() and may replace it, so it stands between that call
    // and handOver().
    if (legacyEstablishedForNonSBA)
        establishedLegacyContext(answering);

    // The answering party becomes the context's called party (an intrusion
    // keeps the parties as they were).
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    const bool keepParties = legacyEstablishedForNonSBA || e.m_cause == CN_CAUSE_INTRUSION;
    // An answering device without a number also leaves the stored parties alone, since it would
    // overwrite the called number with nothing. The context is read last, only when the cheaper
    // tests have passed.
    if (!keepParties && answering.deviceID.m_dn[0] != '\0' &&
        cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) == 0)
    {
        // The called number is written only if it changed, while the two device texts below are
        // refreshed each time.
        if (std::strcmp(ctx.m_calledDeviceDN, answering.deviceID.m_dn) != 0)
        {
            CSTA_INF("CtigateFsm:HandleConnected changing stored called device from %s to %s", ctx.m_calledDeviceDN,
                     answering.deviceID.m_dn);
            cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, answering.deviceID.m_dn);
        }
        cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, answering).c_str());
        cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_callingDevice).c_str());
    }

    if (e.m_lastRedirectionDevice.deviceID.m_dn[0] != '\0')
    {
        // Named with its line key, never with its call's context id.
        cnSetDevice(*element, "lastRedirectionDevice", e, e.m_lastRedirectionDevice);
        sCtigateDeviceMarks marks;
        marks.keyFlag = true;
        CtigateMarkDevice(*element, "lastRedirectionDevice/deviceIdentifier", e, e.m_lastRedirectionDevice, marks);
    }
    else
        element->AddElement("lastRedirectionDevice/notRequired");

    // Someone else answered a shared call that is held here. Example: the stored state is hold,
    // the engine reports connected, the flags contain 0x100000, 201 answers and 202 is the
    // reporting device. The event then says hold and handOver() returns hold. Had 202 answered,
    // the engine's state would stand.
    forcedHold = (storedState == CSTA_HOLDONHELD || storedState == CSTA_HOLD) && sharedCall &&
                 !cnSameNumber(answering, e.m_reportingDevice);
    CtigateSetStateAndCause(*element, forcedHold ? CSTA_HOLD : e.m_localConnectionState, e.m_cause);
    cnWriteIntercomOrBroadcast(*element, e, word1, word2);
    CtigateSetAssociatedDevice(*element, "associatedCallingDevice", associatedCalling);
    CtigateSetAssociatedDevice(*element, "associatedCalledDevice", associatedCalled);
    const std::string network = e.getNetworkCalledDevice();
    if (!network.empty())
        element->SetData("networkCalledDevice/deviceIdentifier", network);
    const std::string seizure = CtigateEngineText(e, CSTA_EV_EL_TRNK_SEIZURE_DATE_TIME);
    if (!seizure.empty())
        CtigateSetPrivateItem(*element, "trunkSeizureTime", seizure.c_str());
    return element;
}

// A reserved keyset line of the device is freed once a call is answered:
// the device's own line for a recall or a park or pickup, and the first
// other line still reserved (event 3 only).
void sConnectedRun::freeReservedLines()
{
    // For this cause the park mark goes in either case, but the line is cleared only off the
    // legacy path. The park or pickup cause below clears it without that condition.
    if (e.m_cause == CN_CAUSE_RECALL_ALTERNATE)
    {
        if ((word1 & CCFLAG_QUEUED_CAUSE_PARK) != 0)
            cnRemoveFlag(e.m_cstaCtxId, CCFLAG_QUEUED_CAUSE_PARK, false);
        if (!legacyEstablishedForNonSBA)
            SendConnectionClearedEvent(reportingDn(), "", false, true, false, false);
    }
    else if (e.m_cause == CN_CAUSE_PARK_OR_PICKUP)
        SendConnectionClearedEvent(reportingDn(), "", false, true, false, false);

    // The other established event id stops here; only the causes above matter to it.
    if (e.m_eventId != EV_CSTA_ESTABLISHED)
        return;
    cCstaCallContext stored(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) != 0)
        return;
    cCstaCallContext reserved(cCstaCallContext::NO_ID);
    // This lookup answers true when it finds a line, unlike the context getters around it, which
    // return 0 on success. The clearing is addressed by the found line's key and device, not by
    // the reporting device.
    if (cCstaCallContext::getOtherCallRecordInCall(&stored, CN_RESERVED_LINE_CONTEXT, reserved))
        SendConnectionClearedEvent(reserved.m_keyId, reserved.m_deviceDN, false, true, true, false);
}

std::unique_ptr<cElementBase> sConnectedRun::retrieved()
{
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("RetrievedEvent");
    const sCstaDeviceInfo retrieving = cnEngineDevice(e, CSTA_EV_EL_RETRIEVING_DEVICE);
    // Read before handOver(), which needs the state from before the retrieve to recognise
    // hold-on-held.
    readStoredState();
    if (element == nullptr)
        return nullptr;
    cnSetDevice(*element, "retrievingDevice", e, retrieving);
    CtigateSetConnection(*element, "retrievedConnection", e.m_cstaReportedCallId,
                         CtigateDeviceText(e, cnConnection(e)));
    CtigateMarkDevice(*element, "retrievingDevice/deviceIdentifier", e, retrieving, cnWithUid());
    CtigateMarkDevice(*element, "retrievedConnection/deviceID", e, cnConnection(e), cnWithUid());

    // A member of a large conference with SBA off. It has two effects below: the holding mark
    // stays in the context, and the connection is kept in hold.
    const bool sccNotifyPrimaryLine = (word1 & CCFLAG_LCS_MEMBER) != 0 && sbaOff();
    if (sccNotifyPrimaryLine)
        CSTA_INF("sccNotifyPrimaryLine set to true");
    const bool wasHeld = storedState == CSTA_HOLDONHELD || storedState == CSTA_HOLD;
    // The holding mark ends only when a held connection really becomes connected and is not about
    // to be kept in hold.
    if (wasHeld && e.m_localConnectionState == CSTA_CONNECTED && (word2 & CCFLAG2_HOLDING_CTX) != 0 &&
        !sccNotifyPrimaryLine)
    {
        cnRemoveFlag(e.m_cstaCtxId, CCFLAG2_HOLDING_CTX, true);
        CSTA_INF("CCFLAG2_HOLDING_CTX has been cleared from ctx");
    }

    // A keyset line that retrieves a conference another line held takes
    // over its membership.
    const std::string retrievingKey = cnKey(retrieving);
    const std::string redirectingKey = cnKey(e.m_lastRedirectionDevice);
    if (!retrievingKey.empty() && !redirectingKey.empty() && retrievingKey != redirectingKey)
    {
        char holdingCtx[17] = {};
        if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId,
                                                                 e.m_lastRedirectionDevice.deviceID.m_dn, holdingCtx,
                                                                 nullptr, redirectingKey.c_str(), false) == 0)
        {
            // Both words start at zero, so a failed read counts as a context without marks and
            // nothing is moved.
            int32_t holdingWord1 = 0;
            int32_t holdingWord2 = 0;
            cCstaCallContext::getCstaFlag(holdingCtx, holdingWord1);
            cCstaCallContext::getCstaFlag(holdingCtx, holdingWord2, true);
            // Only a holding context that is a member has something to hand over; otherwise
            // neither context is touched.
            if ((holdingWord1 & CCFLAG_LCS_MEMBER) != 0)
            {
                cnRemoveFlag(holdingCtx, CCFLAG_LCS_MEMBER, false);
                CSTA_INF("CCFLAG_LCS_MEMBER cleared from Holding device ctx");
                if ((holdingWord2 & CCFLAG2_HOLDING_CTX) != 0)
                {
                    cnRemoveFlag(holdingCtx, CCFLAG2_HOLDING_CTX, true);
                    CSTA_INF("CCFLAG2_HOLDING_CTX cleared from Holding device ctx");
                }
                char retrievingCtx[17] = {};
                int32_t retrievingWord1 = 0;
                // The three tests depend on their order: the flags can be read only once the
                // context id is found, and the mark is set only if it is not there yet.
                if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId,
                                                                         retrieving.deviceID.m_dn, retrievingCtx,
                                                                         nullptr, retrievingKey.c_str(), false) == 0 &&
                    cCstaCallContext::getCstaFlag(retrievingCtx, retrievingWord1) == 0 &&
                    (retrievingWord1 & CCFLAG_LCS_MEMBER) == 0)
                {
                    int32_t bits = CCFLAG_LCS_MEMBER;
                    cCstaCallContext::setCstaFlag(retrievingCtx, bits);
                    CSTA_INF("CCFLAG_LCS_MEMBER set in Retrieving device ctx");
                }
            }
        }
    }

    // sharedCall already implies that the engine reports connected. With sccNotifyPrimaryLine the
    // hold applies even if this device did the retrieving: a large-conference member in hold, with
    // SBA off and the engine at connected, is reported as hold. Without it, the hold applies only
    // when the retrieving number is another one.
    forcedHold = wasHeld && sharedCall && (sccNotifyPrimaryLine || !cnSameNumber(retrieving, e.m_reportingDevice));
    CtigateSetStateAndCause(*element, forcedHold ? CSTA_HOLD : e.m_localConnectionState, e.m_cause);
    if (e.m_cause == CN_CAUSE_ALTERNATE)
        cnUpdateOtherLegs("Retrieve with cause=alternate");
    cnWriteIntercomOrBroadcast(*element, e, word1, word2);
    // This is the event's own flow direction, written for any retrieved call. The helper above
    // uses the context's direction, and only for intercom and broadcast; both use the same path.
    const char* flow = getFlowDirectionstr(e.m_flowDirection);
    if (flow[0] != '\0' && std::strcmp(flow, "none") != 0)
        element->SetData("connectionInfo/flowDirection", flow);
    // Makes sure that handOver() never takes its legacy branch for a retrieve.
    legacyEstablishedForNonSBA = false;
    return element;
}

// The other appearances of the line and the next state.
int sConnectedRun::handOver()
{
    // Comes before all else: a connection kept in hold calls neither the keyset nor the
    // bridged-line handler.
    if (forcedHold)
        return CSTA_HOLD;
    const bool retrieve = e.m_eventId == EV_CSTA_RETRIEVED || e.m_eventId == EV_CSTAB_RETRIEVED;
    // A call in hold-on-held that the engine reports as connected becomes held-connected, not
    // connected. The membership flag decides which handler tells the other appearances; the next
    // state is the same for both.
    if (retrieve && storedState == CSTA_HOLDONHELD && e.m_localConnectionState == CSTA_CONNECTED)
    {
        if ((word1 & CCFLAG_LCS_MEMBER) != 0)
            CstaHandleSCCRetrieveForKeysets(&e);
        else
            CstaHandleBridged(&e);
        return CSTA_HELDCONNECTED;
    }
    if (legacyEstablishedForNonSBA)
    {
        // Read again, since establishedLegacyContext() may have written a new state; storedState
        // serves if the read fails. The value is returned as it is, so the connection does not
        // change state, and no handler is called.
        int32_t state = CSTA_NULL;
        if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, state) != 0)
            state = storedState;
        // With the engine at connected, a stored hold-on-held gives held-connected, while a stored
        // hold gives connected. The result is saved beside the connection state and does not
        // replace it.
        const int intermediate = e.m_localConnectionState == CSTA_CONNECTED && storedState == CSTA_HOLDONHELD
                                     ? CSTA_HELDCONNECTED
                                     : State(e.m_localConnectionState);
        cCstaCallContext::setIntermediateConnectionStateForSP(e.m_cstaCtxId, intermediate);
        CSTA_INF("Saved intermediate connection state(%s) for SP to ctx", getStateStr(intermediate));
        return state;
    }
    // Calls outside a large conference go to the bridged-line handler, answered and retrieved
    // alike. Members have a handler of their own for a retrieve, and for an answer one that needs
    // the participants.
    if ((word1 & CCFLAG_LCS_MEMBER) == 0)
        CstaHandleBridged(&e);
    else if (retrieve)
        CstaHandleSCCRetrieveForKeysets(&e);
    else
    {
        sReportedCallId callId{};
        if (!CtigateFromEngine(e) || !e.m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
            CSTA_ERR("CstaHandleConnected: CSTA-SVC did not send the reportedcallID");
        else
        {
            SSAL::sConfData conf;
            // The conference data are looked up by name, and the name is the binary reported call
            // id, as in CstaHandleConferenced.
            std::memcpy(conf.m_confContext.m_name, callId.m_callId, sizeof conf.m_confContext.m_name);
            SSAL::SsalList<SSAL::sParticipant> participants;
            // The first call must succeed before the second, which uses the conference id found by
            // it. If either fails, the failure is logged, the other appearances are not told, and
            // the next state stays the same.
            if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) != SSAL::SSAL_OK ||
                SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) != SSAL::SSAL_OK)
                CSTA_ERR("CstaHandleConnected: Failed to access SSAL conference data");
            else
                CstaHandleSBAConference(&e, participants);
        }
    }
    return State(e.m_localConnectionState);
}
} // namespace

// Reads the context flags, lets established() or retrieved() build the monitor event, attaches it,
// and returns the next state from handOver(). For an established event the marks, timers and
// reserved lines are dealt with in between.
int CstaHandleConnected(cCtigateEvent* event, cCstaCallContext* data)
{
    cCtigateEvent& e = *event;
    cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);

    sConnectedRun run(e);
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, run.word1);
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, run.word2, true);
    // Only the context loses the bit; the copy in word1 keeps it.
    if ((run.word1 & CN_FLAG_TOBE_ISOLATED) != 0)
    {
        cnRemoveFlag(e.m_cstaCtxId, CN_FLAG_TOBE_ISOLATED, false);
        CSTA_INF("CtigateFsm: context %s to be isolated bit has been reset", e.m_cstaCtxId);
    }
    // Both parts must hold: flags with 0x100000 and the engine at connected give true, the same
    // flags with another engine state give false. Without it no hold can be forced.
    run.sharedCall = e.m_localConnectionState == CSTA_CONNECTED && (run.word1 & CN_FLAG_SHARED_CALL) != 0;

    std::unique_ptr<cElementBase> element;
    if (e.m_eventId == EV_CSTA_ESTABLISHED || e.m_eventId == EV_CSTAB_ESTABLISHED)
    {
        element = run.established();
        // Without an element there is no event to send, but the context updates below still take
        // place.
        if (element != nullptr)
        {
            // Ownership passes from element to out and from out to the event; neither pointer may
            // be used after this.
            out->setCstaEvResponsePtr(std::move(element));
            e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
        }
        cCstaCallContext::setEstablished(e.m_cstaCtxId);
        // The answered call gets the post-dial digits its MakeCall asked for.
        CreatePostDialDigitsTimer(CSTA_POST_DIAL_DIGITS_DELAY_MS, e.m_cstaCtxId);

        cCstaCallContext stored(cCstaCallContext::NO_ID);
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) == 0 &&
            cCstaCallContext::isOtherCallAlerting(&stored))
            cnUpdateOtherLegs("another call found in ALERTING");
        // Must follow established(), whose legacy decision it reads.
        run.freeReservedLines();
        int32_t dropped = CN_FLAG2_BLOCK_NON_MOBILE_DEFLECT | CN_FLAG2_SEAMLESS_NEW_CONNECTION;
        // The two bits together are 0x8020. If either is set, both are removed in one call on the
        // second word.
        if ((run.word2 & dropped) != 0)
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, dropped, true);
        // A pilot device is needed in both cases. With it, the call counts as hunted for the
        // EV_CSTAB_ESTABLISHED event with cause 28, or for either established event with cause 14
        // and the hunted characteristic. Cause 14 alone is not enough.
        if (!e.m_pilotDn.dnUriIsNull() &&
            ((e.m_eventId == EV_CSTAB_ESTABLISHED && e.m_cause == CN_CAUSE_DIVERTED_PARALLEL) ||
             (e.m_cause == CN_CAUSE_RECALL_ALTERNATE && (e.m_callCharacteristics & CN_CHARACTERISTICS_HUNTED) != 0)))
        {
            CSTA_INF("This is a hunted call. pilotDN = %s", e.m_pilotDn.deviceID.m_dn);
            int32_t bits = CN_FLAG_HUNTED;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
        }
    }
    else if (e.m_eventId == EV_CSTA_RETRIEVED || e.m_eventId == EV_CSTAB_RETRIEVED)
    {
        element = run.retrieved();
        if (element != nullptr)
        {
            out->setCstaEvResponsePtr(std::move(element));
            e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
        }
    }
    else
    {
        // The result of this handler is not used. With no forced hold and no legacy path,
        // handOver() goes on to its last part and returns the engine's state.
        CstaHandleUnexpected(event, data);
        run.legacyEstablishedForNonSBA = false;
        run.storedState = CSTA_NULL;
    }
    return run.handOver();
}
