// The engine's transferred events. A transfer joins the transferred device
// D2 and the transferred-to device D3 in a new call and takes the
// transferring device D1 out: for D1 the connection ends, the two old calls
// it merged are named, its partner context goes and the special cases of a
// single-step transfer, a seamless handover and a transfer to the device
// itself are handled; for D2 and D3 the context moves to the new call. The
// monitors of the reporting device get a TransferedEvent, and the keyset
// appearances of the lines follow the transfer.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateContextMarks.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateSbaTransferred.h"
#include "CtigateTransferred.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Event information.
constexpr int32_t TR_INFO_SEMI_ATTENDED = 0x2;
// Besides marking the handover, this bit alone makes an event count as single-step in
// CstaHandleTransferred, whatever its cause.
constexpr int32_t TR_INFO_SEAMLESS = 0x400000;
// Second event-information word: the line key is left out.
constexpr int32_t TR_INFO2_SUPPRESS_KEY = 0x20;
// Context flags, first word.
constexpr int32_t TR_FLAG_DISTRIBUTED_CALL = 0x20;
// Context flags, second word.
constexpr int32_t TR_FLAG2_TRANSFERRED_TO_SELF = 0x4;
// Goes on the context of D2 when D2 and D3 carry the same number; D3's context gets the 0x4 flag
// instead.
constexpr int32_t TR_FLAG2_CALL_TO_SELF = 0x8;
// The two self-transfer flags together, 0x4 | 0x8 = 0xC. A test against this mask is true when
// either one is set.
constexpr int32_t TR_FLAG2_NO_RESPONSE = TR_FLAG2_TRANSFERRED_TO_SELF | TR_FLAG2_CALL_TO_SELF;
// Records that deleteOrSetTransferedCallToSelf has already passed over the context once; its next
// pass then deletes the context or takes the flag off again.
constexpr int32_t TR_FLAG2_SELF_FIRST_STEP = 0x200;
constexpr int32_t TR_FLAG2_HANDOVER_NEW_CONNECTION = 0x8000;
// A context with this flag stays in the store after D1 has left, and its old call is read from
// m_primaryOldCstaCallId rather than from m_reportedCallId.
constexpr int32_t TR_FLAG2_DUMMY_CONTEXT = 0x200000;
// Causes.
constexpr int TR_CAUSE_CONSULTATION = 4;
constexpr int TR_CAUSE_SINGLE_STEP = 19;
// With this cause no acknowledgement is checked for, and D1's leaving sends no TransferedEvent: at
// most a temporary context for D3 is stored.
constexpr int TR_CAUSE_ENGINE_COMPLETED = 95;
// With this cause D1's leaving ends the handler with CTIGATE_RESULT_END, after the acknowledgement
// check but before an event is built up.
constexpr int TR_CAUSE_SILENT = 109;
// The device of the transfer an event reports (engine element 14).
constexpr int32_t TR_ROLE_D2 = 2;
constexpr int32_t TR_ROLE_D3 = 3;
constexpr int32_t TR_SERVICES_CLEAR_ONLY = 0x8;

// The buffer holds the 32 characters of a call id and the terminator.
std::string trText(const unsigned char* bin)
{
    char text[33] = {};
    cCstaCallContext::reportedCallIdBinToString(bin, text);
    return text;
}

// Tells an id that was never stored, or was cleared, from a real one: a single non-zero byte makes
// it real.
bool trIsZero(const unsigned char* bin, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (bin[i] != 0)
            return false;
    return true;
}

// The buffer starts zeroed, so a device for which nothing is written gives an empty string.
std::string trOnd(const sCstaDeviceInfo& d)
{
    char text[160] = {};
    d.OND.getDnUri(text, sizeof text);
    return text;
}

// The event's connection device as the old calls name it.
std::unique_ptr<DeviceInSFRFormatWriter> trConnectionWriter(const cCtigateEvent& e)
{
    // Events that name no connection device are about the reporting device itself.
    const sCstaDeviceInfo& d = e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
    std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(d, nullptr, true, false));
    w->SetDisplay(false);
    // The old calls are those of the whole line: all its appearances, none
    // named by its key.
    w->SetLineKeySuppressed(true);
    w->SetAllAppearances(true);
    return w;
}

// Writes one old call below the given path: the call id first, then the device and its marks, both
// at the same deviceID node so that the marks land on the device just written.
void trWriteCall(cElementBase& element, const char* path, const DeviceInSFRFormatWriter& device, const std::string& id)
{
    element.SetData(std::string(path) + "/callID", id);
    device.WriteTo(element, std::string(path) + "/deviceID");
    device.WriteMarksTo(element, std::string(path) + "/deviceID");
}

// Moves a context to the new call with D2 calling and D3 called.
void trMoveToNewCall(const char* ctxId, const cCtigateEvent& e, const char* newCallId, const sCstaDeviceInfo& d2,
                     const sCstaDeviceInfo& d3)
{
    // The numbers and the device texts are separate entries of the context. All five setters have
    // to run together, or the context would show the new call with parties of the old one.
    cCstaCallContext::setCstaReportedCallId(ctxId, newCallId);
    cCstaCallContext::setCallingDeviceDN(ctxId, d2.deviceID.m_dn);
    cCstaCallContext::setCalledDeviceDN(ctxId, d3.deviceID.m_dn);
    cCstaCallContext::setCallingDeviceInfo(ctxId, CtigateDeviceText(e, d2).c_str());
    cCstaCallContext::setCalledDeviceInfo(ctxId, CtigateDeviceText(e, d3).c_str());
}

// Prepares a context for D3 in the new call, using D1's stored context as the template. Whatever
// is not overwritten below is carried over from D1, so a field added to the context that belongs
// to one device has to be reset here as well. Nothing is stored when D1's context can't be read.
void trStoreD3TemporaryContext(cCtigateEvent& e, const char* newCallId, const sCstaDeviceInfo& d2,
                               const sCstaDeviceInfo& d3, bool seamless)
{
    cCstaCallContext temp;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, temp) != 0)
        return;
    const std::string ond = trOnd(d3);
    CSTA_INF("SST creating temp context for newDestination with OND %s and newCallId %s from FAKE transfer",
             ond.c_str(), newCallId);
    // Assigned, not or-ed: none of D1's flags may pass to D3's context.
    temp.m_flags = CCFLAG_DEL_TEMPCONTEXT;
    temp.m_flags2 = 0;
    if (seamless)
    {
        temp.m_flags2 = TR_FLAG2_HANDOVER_NEW_CONNECTION;
        // The new connection takes the connection handle of the partner context. If no partner is
        // found, the handle copied from D1's context stays. reportFailure in the
        // service-completion-failure handler addresses the requester by the handle of the context
        // it looks up, so this value matters when a handover fails later.
        cCstaCallContext partner;
        if (cCstaCallContext::getCstaCtxFromPartnerDevice(e.m_partnerDevice.deviceID.m_dn,
                                                          cCtigateEvent::ctxToStr(e.m_partnerContextId),
                                                          e.m_reportingDevice.deviceID.m_dn, partner) == 0)
            temp.m_connHdl = partner.m_connHdl;
        temp.m_servicesPermitted = TR_SERVICES_CLEAR_ONLY;
    }
    // The copied state is D1's; D3 starts from Null in the new call.
    temp.m_connectionState = CSTA_NULL;
    temp.m_callSide = 1;
    cCstaCallContext::reportedCallIdStringToBin(newCallId, temp.m_reportedCallId);
    CstaCopyText(temp.m_deviceDN, sizeof temp.m_deviceDN, d3.deviceID.m_dn);
    CstaCopyText(temp.m_onsDevice, sizeof temp.m_onsDevice, ond.c_str());
    CstaCopyText(temp.m_callingDeviceDN, sizeof temp.m_callingDeviceDN, d2.deviceID.m_dn);
    CstaCopyText(temp.m_calledDeviceDN, sizeof temp.m_calledDeviceDN, d3.deviceID.m_dn);
    // The line key and the request id came along with the copy and belong to D1, so they are
    // emptied before the context is stored.
    temp.m_keyId[0] = '\0';
    temp.m_invokeID[0] = '\0';
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(temp);
    // Code -7 is let through like 0, so the device texts below are still written. With another
    // code there is no context to write them to and the function stops.
    if (rc != 0 && rc != -7)
        return;
    // These setters find the context by its id, so they have to follow the put.
    cCstaCallContext::setCallingDeviceInfo(temp.m_cstaCtxId, CtigateDeviceText(e, d2).c_str());
    cCstaCallContext::setCalledDeviceInfo(temp.m_cstaCtxId, CtigateDeviceText(e, d3).c_str());
}

// The blocked call of a single-step transfer is reported failed on a
// temporary context of its own.
void trStoreBlockedCallContext(cCtigateEvent& e, const cCstaCallContext& partner, const char* newCallId)
{
    cCstaCallContext temp;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, temp) != 0)
        return;
    CSTA_INF("SST creating temp context for FAILED event with OND %s and uce/newCallId %s", temp.m_onsDevice,
             newCallId);
    // Keeps the secondary-line flag if it was set and drops all the others, for example an
    // established or consultation flag of the transferred call.
    temp.m_flags &= CCFLAG_KEYSET_SECONDARYLINE;
    temp.m_flags2 = 0;
    temp.m_callingDeviceDN[0] = '\0';
    temp.m_calledDeviceDN[0] = '\0';
    temp.m_connectionState = CSTA_NULL;
    temp.m_invokeID[0] = '\0';
    CstaCopyText(temp.m_contactIPAddress, sizeof temp.m_contactIPAddress, partner.m_contactIPAddress);
    temp.m_contactPort = partner.m_contactPort;
    cCstaCallContext::reportedCallIdStringToBin(newCallId, temp.m_reportedCallId);
    // Shifts the first byte of the id by 2 so that this context is not found under the new call's
    // own id: a first byte of 0x10 becomes 0x12. The cast keeps the result in one byte, so 0xFF
    // wraps to 0x01.
    temp.m_reportedCallId[0] = static_cast<unsigned char>(temp.m_reportedCallId[0] + 2);
    cCtigateApplEvent::clearUpdateOtherLegs("no callinfo when Failed(Blocked) sent");
    cCstaCallContext::putCstaCallContextIntoSharedMemory(temp);
}

// Working state of one transferred event, filled by CstaHandleTransferred and then shared with
// transferringDeviceLeaves or partyMovesToNewCall. It keeps a reference to the event and so must
// not outlive it. The role stays 0, neither D2 nor D3, when the engine message gives none.
struct sTransfer
{
    cCtigateEvent& e;
    bool singleStep = false;
    int32_t role = 0;
    sCstaDeviceInfo d1{}, d2{}, d3{};
    char newCallId[33] = {};
    // Filled on D1's branch, and meaningful there only while partnerFound is true. It is a copy:
    // changes made to the store later don't show in it.
    cCstaCallContext partner;
    bool partnerFound = false;
    // The old call ids as text. The branch functions fill them, and the self-transfer case later
    // reads primaryOld to name the connection it clears.
    std::string primaryOld;
    std::string secondaryOld;

    explicit sTransfer(cCtigateEvent& ev) : e(ev) {}
    const char* reporting() const { return e.m_reportingDevice.deviceID.m_dn; }
    bool isDummy(const cCstaCallContext& c) const { return (c.m_flags2 & TR_FLAG2_DUMMY_CONTEXT) != 0; }
};

// The transferring device leaves: its two old calls, the partner context
// and the special cases. False when nothing is sent (the result is then the
// event's state, and the element is dropped).
bool transferringDeviceLeaves(sTransfer& t, cElementBase& element)
{
    cCtigateEvent& e = t.e;
    const std::string engineCall = cCtigateEvent::ctxToStr(e.m_uceCallContextId);
    const std::string partnerCall = cCtigateEvent::ctxToStr(e.m_partnerContextId);
    // For a consultation cause or a single-step transfer the event's own context serves as the
    // partner. Otherwise the other context of the reporting device is tried, then the one found
    // through the partner device. In a semi-attended transfer the own context is the last resort,
    // and it counts only when an earlier event marked it as a dummy.
    if (e.m_cause == TR_CAUSE_CONSULTATION || t.singleStep)
        t.partnerFound = cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, t.partner) == 0;
    else if (cCstaCallContext::getOtherCstaCtx(t.reporting(), engineCall.c_str(), t.partner) == 0 ||
             cCstaCallContext::getCstaCtxFromPartnerDevice(e.m_partnerDevice.deviceID.m_dn, partnerCall.c_str(),
                                                           t.reporting(), t.partner) == 0)
        t.partnerFound = true;
    else if ((e.m_eventInfo & TR_INFO_SEMI_ATTENDED) != 0 &&
             cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, t.partner) == 0)
        t.partnerFound = t.isDummy(t.partner);
    // A second old call is named only where two calls were merged; a single-step transfer starts
    // from one call and leaves secondaryOld empty.
    if (!t.singleStep && e.m_cause != TR_CAUSE_CONSULTATION)
    {
        char own[33] = {};
        if (cCstaCallContext::getCstaReportedCallId(engineCall.c_str(), t.reporting(), own))
            t.secondaryOld = own;
    }

    // Read before the special cases below, which need the own context's flags and may report it as
    // cleared.
    cCstaCallContext self;
    cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, self);
    if (t.partnerFound)
    {
        // A dummy context has kept the id of its old call separately, so that one is used in place
        // of its current reported id.
        t.primaryOld = t.isDummy(t.partner) ? trText(t.partner.m_primaryOldCstaCallId) : trText(t.partner.m_reportedCallId);
        if (t.singleStep)
        {
            cCstaCallContext::setContactIPAddress(e.m_cstaCtxId, t.partner.m_contactIPAddress, t.partner.m_contactPort);
            cCstaCallContext::setOnsDevice(e.m_cstaCtxId, t.partner.m_onsDevice);
            // A seamless handover gets no context for a blocked call; the other single-step
            // transfers do.
            if ((e.m_eventInfo & TR_INFO_SEAMLESS) == 0)
                trStoreBlockedCallContext(e, t.partner, t.newCallId);
        }
        if ((t.partner.m_flags & CCFLAG_EXT_OND_CONSULTATION) != 0)
        {
            // The consultation ends with D1's leaving, so the other records related to the partner
            // must lose the flag too. Left in place, it would go on marking them as held in a
            // consultation that no longer exists.
            std::vector<cCstaCallContext> others;
            cCstaCallContext::getOtherCallRecordsList(&t.partner, others, true);
            for (const cCstaCallContext& o : others)
            {
                CSTA_INF("[%s:%d] Removing ExternalONDConsult flag from context %s because of Transfer(NULL).",
                         e.m_cstaCtxId, e.m_seqId, o.m_cstaCtxId);
                int32_t bits = CCFLAG_EXT_OND_CONSULTATION;
                cCstaCallContext::removeCstaFlag(o.m_cstaCtxId, bits);
            }
        }
        // The own context belongs to a transfer to the device itself, so the applications see the
        // partner's connection cleared instead of a TransferedEvent. The clearing is sent before
        // the partner's context is deleted, as the event refers to that context.
        if ((self.m_flags2 & TR_FLAG2_NO_RESPONSE) != 0)
        {
            CSTA_INF("cCtigateFsm: Not sending Transfer(NULL) because of NO_RESPONSE flag set in current context %s "
                     "with partner %s",
                     e.m_cstaCtxId, t.partner.m_cstaCtxId);
            SendConnectionClearedForContext(t.partner, &e, "Transfer from self");
            cCstaCallContext::delCstaCallContextFromSharedMemory(t.partner.m_cstaCtxId);
            // The call whose contexts get their next pass depends on progress: the new call when
            // the partner already carries the first-step flag, else the secondary old call.
            deleteOrSetTransferedCallToSelf(t.d1.deviceID.m_dn,
                                            (t.partner.m_flags2 & TR_FLAG2_SELF_FIRST_STEP) != 0 ? t.newCallId
                                                                                                  : t.secondaryOld.c_str(),
                                            &e);
            // The caller drops the element and returns the event's state, which is Null on this
            // branch.
            return false;
        }
        // The mirror case: the flag is on the partner, so the own connection is reported cleared,
        // and the choice of call uses the own context's first-step flag and the primary old call.
        if ((t.partner.m_flags2 & TR_FLAG2_NO_RESPONSE) != 0)
        {
            CSTA_INF("cCtigateFsm: Not sending Transfer(NULL) because of NO_RESPONSE flag set in partner context %s "
                     "with current %s",
                     t.partner.m_cstaCtxId, e.m_cstaCtxId);
            SendConnectionClearedForContext(self, &e, "Transfer from self");
            deleteOrSetTransferedCallToSelf(t.d1.deviceID.m_dn,
                                            (self.m_flags2 & TR_FLAG2_SELF_FIRST_STEP) != 0 ? t.newCallId
                                                                                             : t.primaryOld.c_str(),
                                            &e);
            return false;
        }
        // primeDn is looked at only after m_isCstaUID is found to be 0, because the key and the
        // UID share uKeyOrUID. The block thus applies to a D3 that has a line key.
        if (!t.singleStep && (e.m_eventInfo & TR_INFO_SEMI_ATTENDED) != 0 && t.d3.m_isCstaUID == 0 &&
            t.d3.uKeyOrUID.primeDn[0] != '\0')
        {
            CSTA_INF("Semi-attended xfer: setting CCFLAG2_DUMMY_CONTEXT and primaryOldCall: %s for any subsequent "
                     "event for secondary lines",
                     t.primaryOld.c_str());
            // Keeps the own context usable for later events of D3's other lines: they find it by
            // the dummy flag and take the old call from the id stored next. Flag and id belong
            // together, as isDummy decides which id is read.
            int32_t bits = TR_FLAG2_DUMMY_CONTEXT;
            cCstaCallContext::setCstaFlagAsync(e.m_cstaCtxId, bits, true);
            cCstaCallContext::setPrimaryOldCstaCallId(e.m_cstaCtxId, t.primaryOld.c_str());
        }
    }
    std::unique_ptr<DeviceInSFRFormatWriter> device = trConnectionWriter(e);
    // Without a partner context a single-step transfer writes an empty id here, while another
    // transfer falls back to the engine's partner context id.
    trWriteCall(element, "primaryOldCall", *device, t.partnerFound || t.singleStep ? t.primaryOld : partnerCall);
    if (!t.secondaryOld.empty())
        trWriteCall(element, "secondaryOldCall", *device, t.secondaryOld);
    CSTA_INF("[%s:%d] CstaHandleTransferred: Connection State will changed to (%d)%s.\n", e.m_cstaCtxId, e.m_seqId,
             State(e.m_localConnectionState), getStateStr(State(e.m_localConnectionState)));
    return true;
}

// D2 or D3 moves to the new call.
void partyMovesToNewCall(sTransfer& t, cElementBase& element)
{
    cCtigateEvent& e = t.e;
    std::unique_ptr<DeviceInSFRFormatWriter> device = trConnectionWriter(e);
    // Taken before trMoveToNewCall puts the new id into the context, since this is the call the
    // party is leaving.
    std::string primary = e.m_cstaReportedCallId;
    cCstaCallContext stored;
    const bool haveStored = cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) == 0;
    if (haveStored && !trIsZero(stored.m_primaryOldCstaCallId, 16))
    {
        // When the event already carries the new call's id, an earlier semi-attended step has
        // moved the context. Example: the event says B, the new call is B and the stored id is A;
        // the old call to report is then A, not B.
        if (primary == t.newCallId)
        {
            CSTA_INF("CstaHandleTransferred: A primaryOldCallId found. Update cstaReportedCallID1");
            primary = trText(stored.m_primaryOldCstaCallId);
        }
        else
        {
            CSTA_INF("CstaHandleTransferred: A primaryOldCallId found and cleared");
            // The event still names another call than the new one, so the stored id is out of date
            // and would mislead a later event; all zeros means none.
            const unsigned char zero[17] = {};
            cCstaCallContext::setPrimaryOldCstaCallId(e.m_cstaCtxId, zero);
        }
    }
    trWriteCall(element, "primaryOldCall", *device, primary);
    // A transfer to the device itself clears the connection of this call.
    t.primaryOld = primary;
    char secondary[33] = {};
    if (cCstaCallContext::getCstaReportedCallId(cCtigateEvent::ctxToStr(e.m_partnerContextId),
                                                e.m_partnerDevice.deviceID.m_dn, secondary))
        t.secondaryOld = secondary;
    if (!t.secondaryOld.empty())
        trWriteCall(element, "secondaryOldCall", *device, t.secondaryOld);
    if (haveStored && (stored.m_flags2 & TR_FLAG2_NO_RESPONSE) != 0)
    {
        // Takes off one flag per event, TRANSFERRED_TO_SELF first: a context with 0xC loses 0x4
        // here and keeps 0x8 until the caller's later steps.
        int32_t bits = (stored.m_flags2 & TR_FLAG2_TRANSFERRED_TO_SELF) != 0 ? TR_FLAG2_TRANSFERRED_TO_SELF
                                                                              : TR_FLAG2_CALL_TO_SELF;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits, true);
        deleteOrSetTransferedCallToSelf(t.d1.deviceID.m_dn, primary.c_str(), &e);
    }
    // Must follow the reading of the old call ids above and the self-transfer pass, which looks
    // contexts up under the old id.
    trMoveToNewCall(e.m_cstaCtxId, e, t.newCallId, t.d2, t.d3);
    if (t.role == TR_ROLE_D2)
    {
        CSTA_DET("Setting D2 reported callId %s for transferred %s ctx %s and remove DISTRIBUTED_CALL flag", t.newCallId,
                 t.reporting(), e.m_cstaCtxId);
        int32_t bits = TR_FLAG_DISTRIBUTED_CALL;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
        if (t.singleStep)
        {
            int32_t established = CCFLAG_ESTABLISHED;
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, established);
            if (std::strcmp(t.d2.deviceID.m_dn, t.d3.deviceID.m_dn) == 0)
            {
                int32_t self = TR_FLAG2_CALL_TO_SELF;
                cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, self, true);
            }
            return;
        }
    }
    // What follows prepares later events of D3's secondary lines and applies to semi-attended
    // transfers alone.
    if (t.singleStep || (e.m_eventInfo & TR_INFO_SEMI_ATTENDED) == 0)
        return;
    if (t.d3.m_isCstaUID == 0 && t.d3.uKeyOrUID.primeDn[0] != '\0')
    {
        CSTA_DET("Semi-attended xfer: setting primaryOldCall: %s for any subsequent event for secondary lines",
                 primary.c_str());
        // The next event for this context will name the new call as its own; the id stored here
        // lets the branch above still report the old one.
        cCstaCallContext::setPrimaryOldCstaCallId(e.m_cstaCtxId, primary.c_str());
        // With shared bridged appearances switched off, D3's contexts that are alerting in the new
        // call are brought up to date here, so that they too show D2 as calling and D3 as called.
        if (!CstaVytData::GetFlag(cstakey::SharedBridgedAppearanceEnable) && t.role == TR_ROLE_D3)
        {
            std::vector<cCstaCallContext> alerting;
            unsigned char rcid[17] = {};
            cCstaCallContext::reportedCallIdStringToBin(t.newCallId, rcid);
            cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(t.d3.deviceID.m_dn, rcid, alerting);
            for (const cCstaCallContext& a : alerting)
                if (a.m_connectionState == CSTA_ALERTING)
                    trMoveToNewCall(a.m_cstaCtxId, e, t.newCallId, t.d2, t.d3);
        }
    }
}
} // namespace

// Reports a connection as cleared from its stored context instead of from an engine event. The
// event is sent at once and the context itself is left alone; a caller that wants it gone deletes
// it afterwards. Nothing is sent when the element can't be built.
void SendConnectionClearedForContext(const cCstaCallContext& ctx, cCtigateEvent* event, const char* reason)
{
    cConnectionClearedEvent cc;
    if (cc.element() == nullptr)
        return;
    // The writer is owned here and serves both the dropped connection and the releasing device.
    std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(ctx, event));
    cc.SetDroppedConnectionDeviceIdNoDisplay(w.get());
    cc.element()->SetData("droppedConnection/callID", trText(ctx.m_reportedCallId));
    cc.SetReleasingDevice(w.get());
    cc.element()->SetData("localConnectionInfo", "null");
    cc.element()->SetData("cause", cCtigateEvent::getCauseStr(CTIGATE_CAUSE_NORMAL_CLEARING));
    cCtigateApplEvent out(ctx.m_deviceDN, ctx.m_cstaCtxId, -1);
    // Hands the element over to the outgoing event, so all its data has to be set before this
    // line.
    out.setCstaEvResponsePtr(cc.release());
    CSTA_INF("Sending ConnectionCleared for %s for ctx %s", reason != nullptr ? reason : "", ctx.m_cstaCtxId);
    CtigateSendEventNow(out, nullptr);
}

// Works in two passes, one per call of this function. The first sets the first-step flag on the
// contexts of the call. The second deletes those that carry a self-transfer flag, after reporting
// them cleared, and resets the rest. Example for the second flag word: 0x4 becomes 0x204, then the
// context goes; 0x0 becomes 0x200, then 0x0 again.
void deleteOrSetTransferedCallToSelf(const char* d1, const char* reportedCallId, cCtigateEvent* event)
{
    std::vector<cCstaCallContext> contexts;
    if (reportedCallId == nullptr || reportedCallId[0] == '\0' ||
        !cCstaCallContext::getCstaCallContextsForReportedCallId(contexts, reportedCallId, nullptr))
        return;
    char bSide[17] = {};
    // The device may have a second context in the same engine call under its number with a "b"
    // appended, such as 1234b for 1234. It joins the list so that it goes through the same passes.
    if (cCstaCallContext::getCstaCallContextID(contexts.front().m_uceCallContextId, (std::string(d1) + "b").c_str(),
                                               bSide) == 0)
    {
        cCstaCallContext b;
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(bSide, b) == 0)
        {
            contexts.push_back(b);
            CSTA_INF("deleteOrSet added b-context %s", bSide);
        }
    }
    for (const cCstaCallContext& c : contexts)
    {
        CSTA_DET("deleteOrSet checking context %s", c.m_cstaCtxId);
        int32_t first = TR_FLAG2_SELF_FIRST_STEP;
        // The test reads the copy in the list. Setting the flag in the store doesn't change that
        // copy, so a listed entry takes just one step per pass.
        if ((c.m_flags2 & TR_FLAG2_SELF_FIRST_STEP) == 0)
            cCstaCallContext::setCstaFlag(c.m_cstaCtxId, first, true);
        else if ((c.m_flags2 & TR_FLAG2_NO_RESPONSE) != 0)
        {
            SendConnectionClearedForContext(c, event, "Transfer from self");
            cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId);
        }
        else
        {
            CSTA_INF("Not deleting on Transfer from self for ctx %s", c.m_cstaCtxId);
            cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, first, true);
        }
    }
}

// Collects the devices and the new call id, lets either D1's branch or the party's branch write
// the old calls, then completes the TransferedEvent and attaches it. Steps that send at once, such
// as the clearing events, therefore go out ahead of it. The result is the state the engine
// reported, except for D1's silent transfer.
int CstaHandleTransferred(cCtigateEvent* event, cCstaCallContext* data)
{
    cCtigateEvent& e = *event;
    sTransfer t(e);
    // Either sign is enough: the seamless bit with another cause, or cause 19 without the bit.
    t.singleStep = (e.m_eventInfo & TR_INFO_SEAMLESS) != 0 || e.m_cause == TR_CAUSE_SINGLE_STEP;
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT && e.m_pUceMessage != nullptr)
        e.m_pUceMessage->getLongField(CSTA_EV_EL_DEVICE_ID, CSTA_FIELD_LONG, t.role);
    const int newState = State(e.m_localConnectionState);
    if (e.m_eventId != EV_CSTA_TRANSFERRED && e.m_eventId != EV_CSTAB_TRANSFERRED)
    {
        CstaHandleUnexpected(event, data);
        return newState;
    }
    cTransferedEvent te;
    if (te.element() == nullptr)
        return newState;
    cElementBase& element = *te.element();
    e.getEventDevice(CSTA_EV_EL_TRANSFERING_DEVICE, t.d1);
    e.getEventDevice(CSTA_EV_EL_TRANSFERED_DEVICE, t.d2);
    e.getEventDevice(CSTA_EV_EL_TRANSFERED_TO_DEVICE, t.d3);
    sReportedCallId callId{};
    if (e.m_pUceMessage != nullptr && e.m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
        cCstaCallContext::reportedCallIdBinToString(callId.m_callId, t.newCallId);
    else
    {
        CSTA_ERR("[%s:%d] CstaHandleTransferred: CSTA-SVC did not send a new callID", e.m_cstaCtxId, e.m_seqId);
        // Thirty-two '0' characters stand in for the id; the array was zeroed, so the 33rd byte
        // still ends the string.
        std::memset(t.newCallId, '0', 32);
    }
    // Both writers are made this early because the acknowledgement needs them, and they are used
    // again for the event below.
    std::unique_ptr<DeviceInSFRFormatWriter> d1Writer(e.CreateXMLObjectFromDevice(t.d1, nullptr, true, false));
    std::unique_ptr<DeviceInSFRFormatWriter> d3Writer(e.CreateXMLObjectFromDevice(t.d3, nullptr, true, false));
    if (e.m_cause != TR_CAUSE_ENGINE_COMPLETED)
        CheckForSendAck(*d1Writer, *d3Writer, &e, t.newCallId);

    // Both conditions count. A device with D1's number whose connection lives on is handled as a
    // party that moves to the new call, as can happen when transferring and receiving devices
    // share a number.
    const bool d1Leaves = std::strcmp(t.reporting(), t.d1.deviceID.m_dn) == 0 && e.m_localConnectionState == CSTA_NULL;
    if (d1Leaves)
    {
        if (e.m_cause == TR_CAUSE_SILENT)
            return CTIGATE_RESULT_END;
        if (e.m_cause == TR_CAUSE_ENGINE_COMPLETED)
        {
            // D3 gets a context only if it has a number that is provisioned for the service.
            if (t.d3.deviceID.m_dn[0] != '\0' && CstaServiceProvisionedForDN(t.d3.deviceID.m_dn))
                trStoreD3TemporaryContext(e, t.newCallId, t.d2, t.d3, (e.m_eventInfo & TR_INFO_SEAMLESS) != 0);
            return newState;
        }
        if (!transferringDeviceLeaves(t, element))
            return newState;
    }
    else
        partyMovesToNewCall(t, element);

    CSTA_INF("TRANSFERRED DEVICES(OND): D1:%s(%s) D2:%s(%s) D3:%s(%s)", t.d1.deviceID.m_dn, trOnd(t.d1).c_str(),
             t.d2.deviceID.m_dn, trOnd(t.d2).c_str(), t.d3.deviceID.m_dn, trOnd(t.d3).c_str());
    // Has to come before the writes below, or the key would already be in the element.
    if ((e.m_eventInfo2 & TR_INFO2_SUPPRESS_KEY) != 0)
        d3Writer->SetLineKeySuppressed(true);
    d3Writer->WriteTo(element, "transferredToDevice/deviceIdentifier");
    d3Writer->WriteMarksTo(element, "transferredToDevice/deviceIdentifier");
    // The transfer ends at the number it came from. Two empty numbers would also compare equal, so
    // an empty one is ruled out.
    if (std::strcmp(t.d2.deviceID.m_dn, t.d3.deviceID.m_dn) == 0 && t.d2.deviceID.m_dn[0] != '\0')
    {
        CSTA_INF("D2 and D3 are both %s in this Transfer for D%d", t.d2.deviceID.m_dn, t.role);
        if (t.role == TR_ROLE_D2)
        {
            int32_t bits = TR_FLAG2_CALL_TO_SELF;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits, true);
        }
        else if (t.role == TR_ROLE_D3)
        {
            // D3's context is marked, its services are withdrawn and its old connection is
            // reported cleared, since the number goes on with D2's connection. In this case the
            // event lists D2's connection but not D3's.
            int32_t bits = TR_FLAG2_TRANSFERRED_TO_SELF;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits, true);
            cCstaCallContext::setServicesPermitted(e.m_cstaCtxId, 0);
            cConnectionClearedEvent cc;
            if (cc.element() != nullptr)
            {
                char international[64] = {};
                CstaGetInternationalNumFormat(t.d3.deviceID.m_dn, international, nullptr, false, nullptr);
                DeviceInSFRFormatWriter dropped;
                // Falls back to the plain number when no international form comes back.
                dropped.SetIdentifier(international[0] != '\0' ? international : t.d3.deviceID.m_dn);
                dropped.SetDisplay(false);
                cc.SetDroppedConnectionDeviceIdNoDisplay(&dropped);
                // Both branch functions may have left primaryOld empty; the event's own call id is
                // used then.
                cc.element()->SetData("droppedConnection/callID", t.primaryOld.empty() ? e.m_cstaReportedCallId
                                                                                     : t.primaryOld.c_str());
                cc.SetReleasingDevice(&dropped);
                cc.element()->SetData("localConnectionInfo", "null");
                cc.element()->SetData("cause", cCtigateEvent::getCauseStr(CTIGATE_CAUSE_NORMAL_CLEARING));
                cCtigateApplEvent out(t.d3.deviceID.m_dn, e.m_cstaCtxId, -1);
                out.setCstaEvResponsePtr(cc.release());
                CSTA_INF("HandleTransferredEvent(): Sending cleared event on multipleContact Transfer to self");
                CtigateSendEventNow(out, nullptr);
            }
        }
    }
    else
    {
        // An ordinary transfer removes self-transfer marks left on the context; a stale one would
        // make a later event take the self-transfer path and suppress its report.
        int32_t bits = TR_FLAG2_NO_RESPONSE;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits, true);
        te.AddTransferredConnection(d3Writer.get(), t.newCallId, "none");
    }
    d1Writer->WriteTo(element, "transferringDevice/deviceIdentifier");
    d1Writer->WriteMarksTo(element, "transferringDevice/deviceIdentifier");
    std::unique_ptr<DeviceInSFRFormatWriter> d2Writer(e.CreateXMLObjectFromDevice(t.d2, nullptr, true, false));
    te.AddTransferredConnection(d2Writer.get(), t.newCallId, "none");
    element.SetData("localConnectionInfo", getConnectionStateStr(e.m_localConnectionState));
    element.SetData("cause", cCtigateEvent::getCauseStr(e.m_cause));

    // The value 1 means nothing to report: it is the default when the message has no extended
    // cause, and a 1 sent by the engine is left out likewise.
    int32_t extended = 1;
    if (e.m_pUceMessage != nullptr &&
        e.m_pUceMessage->getLongField(CSTA_EV_EL_EXTENDED_CAUSE, CSTA_FIELD_EXTENDED_CAUSE, extended) && extended != 1)
    {
        CSTA_INF("HandleTransferredEvent(): Add extended cause code in the private data");
        CtigateSetPrivateItem(element, "extendedCauseCode", std::to_string(extended).c_str());
    }
    if ((e.m_eventInfo & TR_INFO_SEAMLESS) != 0)
    {
        CtigateSetPrivateItem(element, "seamlessHandover", "true");
        // The handover is complete with this event, so both of its phase flags are taken off the
        // context.
        int32_t bits = CCFLAG2_HANDOVER_TRANSFERRING | CCFLAG2_HANDOVER_TRANSFERRED;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits, true);
    }
    // The partner's context goes last, when nothing reads it any more. A dummy stays for later
    // events of the secondary lines, and in a single-step transfer the partner is the event's own
    // context, which is not deleted here.
    if (!t.singleStep && d1Leaves && t.partnerFound && !t.isDummy(t.partner))
    {
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(t.partner.m_cstaCtxId) == 0)
            CSTA_INF("[%s:%d] CstaHandleTransferred: Context entry removed successfully for %s.", e.m_cstaCtxId,
                     e.m_seqId, t.partner.m_cstaCtxId);
        else
            CSTA_ERR("[%s:%d] CstaHandleTransferred: Failed to remove context entry %s.", e.m_cstaCtxId, e.m_seqId,
                     t.partner.m_cstaCtxId);
    }
    auto out = std::make_unique<cCtigateApplEvent>(t.reporting(), e.m_cstaCtxId, -1);
    out->setCstaEvResponsePtr(te.release());
    // The event takes ownership and sends this after the handler, unlike the clearing events
    // above.
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    CstaHandleSBATransferred(event);
    return newState;
}
