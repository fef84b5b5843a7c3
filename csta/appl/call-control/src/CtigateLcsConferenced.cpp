// The Conferenced event of a large conference: every participant is a
// conference connection, the reporting connection moves onto the
// conference's call id facing the media server, the conferencing device's
// absorbed calls leave the store, a pending Conference request is answered,
// and the appearances follow (keyset bridge-in or shared bridged
// appearances).
#include "CtigateLcsConferenced.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateBridgeConference.h"
#include "CtigateCallElements.h"
#include "CtigateContextMarks.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateSbaConference.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// The LC_INFO values are masks for the event's m_eventInfo, while the LC_FLAG values are bits in
// the stored context flags. 0x1000 occurs in both groups with separate uses, so the constants are
// not interchangeable.
constexpr int32_t LC_INFO_KEYSET_OPERATION = 0x1000;
constexpr int32_t LC_INFO_KEYSET_SECONDARY = 0x80;
// Unsigned because the top bit does not fit a positive int32_t; the test at the end of the handler
// casts m_eventInfo to match.
constexpr uint32_t LC_INFO_BARGE_IN = 0x80000000u;
constexpr int LC_CAUSE_INTRUSION = 36;
constexpr int32_t LC_FLAG_CONSULTATION_OF_OTHER = 0x1000;
constexpr int32_t LC_FLAG_SILENT_INTRUSION = 0x100000;
constexpr int32_t LC_PARTICIPATION_ACTIVE = 1;
constexpr int32_t LC_PARTICIPATION_SILENT = 2;
constexpr int32_t LC_UID_CONTEXT_TYPE = 55;
constexpr const char* LC_MEDIA_SERVER = "MEDIA_SERVER";
// Stands in wherever no call id could be found, so the event still carries a call id of full
// length.
const std::string LC_ZERO_CALL_ID(32, '0');

// Bounded by the array size, so a field filled to its last byte without a terminator is not read
// past its end.
std::string lcText(const char* field, std::size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

// uKeyOrUID carries either a key or a UID. For a UID the result is empty, which the callers turn
// into a null key for the partner search.
std::string lcKey(const sCstaDeviceInfo& d)
{
    return d.m_isCstaUID != 0 ? std::string() : lcText(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn);
}

// A context id counts as set as soon as one byte differs from zero.
bool lcIsSet(const SSAL::sSsalContextId& c)
{
    for (uint8_t b : c.m_name)
        if (b != 0)
            return true;
    return false;
}

// The stored call-engine context of a participant (its merged one when set).
std::string lcParticipantContext(const SSAL::sParticipant& p, const cCtigateEvent& e, const char* fn, const char* who)
{
    const SSAL::sSsalContextId* c = &p.m_callContext;
    if (lcIsSet(p.m_mergedContext))
    {
        c = &p.m_mergedContext;
        CSTA_INF("[%s:%d] %s: %s in merged context", e.m_cstaCtxId, e.m_seqId, fn, who);
    }
    char text[33] = {};
    ucectxToStr(c->m_name, text);
    return text;
}

// Gives a pointer into the caller's list, not a copy, so it must not outlive the element. An index
// past the end gives null: index 1 on a list with one participant, for example.
const SSAL::sParticipant* lcParticipantAt(SSAL::SsalList<SSAL::sParticipant>& participants, int index)
{
    int i = 0;
    for (const SSAL::sParticipant& p : participants)
        if (i++ == index)
            return &p;
    return nullptr;
}

// A writer of an event device (no context-id key, the key form); the
// restricted and unknown identifiers keep their form.
std::unique_ptr<DeviceInSFRFormatWriter> lcWriter(const cCtigateEvent& e, const sCstaDeviceInfo& d)
{
    // The unique_ptr takes over the raw pointer from CreateXMLObjectFromDevice, so callers of
    // lcWriter have nothing to free.
    std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(d, nullptr, false, true));
    const std::string& id = w->Identifier();
    if (id == "restricted" || id == "notKnown")
        w->SetNotKnownMarker(id.c_str());
    return w;
}

// The context waiting for the answer of an add-to-conference gets it.
void CheckForSendAckinAddToConf(const cCstaCallContext& c, const char* d1, const std::string& lcsCallId)
{
    // The flags are read from the store and stay 0 if that read fails, whereas the request type,
    // connection handle and invoke id come from the caller's copy of the context.
    int32_t flags = 0;
    cCstaCallContext::getCstaFlag(c.m_cstaCtxId, flags);
    if ((flags & CCFLAG_SEND_ACK_PENDING) == 0 && c.m_cstaRequestType == EvCstaConferenceRequest)
    {
        cConferenceCallResponse r;
        if (r.element() != nullptr)
        {
            r.element()->SetData("conferenceCall/deviceID", d1);
            r.element()->SetData("conferenceCall/callID", lcsCallId);
            if (!CstaVytMessage::CstaSendXMLToApplication(*r.element(), c.m_connHdl, CSTA_APP_RESPONSE, c.m_invokeID,
                                                          d1, -1, nullptr))
                CSTA_ERR("Failed to send AddToConf ack for %s", d1);
        }
        // Reached even when the response element is missing or the send failed, so a failed answer
        // is logged but not kept for another try.
        cCtigateEvent::clearServiceRequest(c.m_cstaCtxId, true);
    }
    int32_t bits = CCFLAG_SEND_ACK_PENDING;
    cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bits);
}

// D1's context of its call with D3 leaves; its call id is the secondary old
// call (32 "0" when none is found).
std::string Remove2ndCtxInConf(cCtigateEvent& e, SSAL::SsalList<SSAL::sParticipant>& participants,
                               const sCstaDeviceInfo& d1, const sCstaDeviceInfo& d3, bool addToConference,
                               const std::string& lcsCallId)
{
    // The lookup relies on list order: the first participant is taken as D3 here, and
    // Remove1stCtxInConf takes the second as D2. A reordered list would pair a device number with
    // the wrong engine context. An empty list leads to the zero call id.
    const SSAL::sParticipant* first = lcParticipantAt(participants, 0);
    cCstaCallContext found;
    bool have = false;
    if (first != nullptr)
    {
        const std::string engine = lcParticipantContext(*first, e, "Remove2ndCtxInConf", "D3");
        CSTA_DET("[%s:%d] Remove2ndCtxInConf: Search the CSTA record of D3 using the stored in SSAL uce context %s",
                 e.m_cstaCtxId, e.m_seqId, engine.c_str());
        const std::string key = lcKey(d1);
        have = cCstaCallContext::getCstaCtxFromPartnerDevice(d3.deviceID.m_dn, engine.c_str(), d1.deviceID.m_dn, found,
                                                             key.empty() ? nullptr : key.c_str()) == 0;
    }
    if (!have)
    {
        CSTA_INF("[%s:%d] Remove2ndCtxInConf: Failed to retrieve CstaCtx Record with the added partner DN %s",
                 e.m_cstaCtxId, e.m_seqId, d3.deviceID.m_dn);
        return LC_ZERO_CALL_ID;
    }
    // Has to come before the deletion below, because it reads and clears flags in the store under
    // the id of the found context.
    if (addToConference)
        CheckForSendAckinAddToConf(found, d1.deviceID.m_dn, lcsCallId);
    char callId[33] = {};
    cCstaCallContext::reportedCallIdBinToString(found.m_reportedCallId, callId);
    // The search may return the event's own context. That one is kept, since the handler goes on
    // to update it and names it in the outgoing event; only its call id is reported.
    if (std::strcmp(found.m_cstaCtxId, e.m_cstaCtxId) != 0)
    {
        CSTA_INF("[%s:%d] Remove2ndCtxInConf: Remove Ctx of conferencingDN for connection with addedDN %s",
                 e.m_cstaCtxId, e.m_seqId, d3.deviceID.m_dn);
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(found.m_cstaCtxId) == 0)
            CSTA_DET("[%s:%d] Remove2ndCtxInConf: Ctx removed successfully for %s.", e.m_cstaCtxId, e.m_seqId,
                     found.m_cstaCtxId);
        else
            CSTA_ERR("[%s:%d] Remove2ndCtxInConf: Failed to remove ctx entry %s.", e.m_cstaCtxId, e.m_seqId,
                     found.m_cstaCtxId);
        // Done on the event's context whether or not the deletion succeeded, but not when the
        // found context is the event's own.
        int32_t bits = LC_FLAG_CONSULTATION_OF_OTHER;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
    }
    return callId;
}

// D1's context of its call with D2 leaves, handing its contact, keyset line
// and one-number marks to the event context; its call id is the primary
// old call (32 "0" when none is found).
std::string Remove1stCtxInConf(cCtigateEvent& e, SSAL::SsalList<SSAL::sParticipant>& participants,
                               const sCstaDeviceInfo& d1, const sCstaDeviceInfo& d2)
{
    // Second in the list is taken as D2; with fewer than two participants the search is skipped
    // and the zero call id is returned.
    const SSAL::sParticipant* second = lcParticipantAt(participants, 1);
    cCstaCallContext found;
    bool have = false;
    if (second != nullptr)
    {
        const std::string engine = lcParticipantContext(*second, e, "Remove1stCtxInConf", "D2");
        CSTA_DET("[%s:%d] Remove1stCtxInConf: Search the CSTA record of D2 using the stored in SSAL uce context %s",
                 e.m_cstaCtxId, e.m_seqId, engine.c_str());
        const std::string key = lcKey(d1);
        have = cCstaCallContext::getCstaCtxFromPartnerDevice(d2.deviceID.m_dn, engine.c_str(), d1.deviceID.m_dn, found,
                                                             key.empty() ? nullptr : key.c_str()) == 0;
    }
    if (!have)
    {
        CSTA_INF("[%s:%d] Remove1stCtxInConf: Failed to retrieve CstaCtx Record with partner DN D2 %s", e.m_cstaCtxId,
                 e.m_seqId, d2.deviceID.m_dn);
        return LC_ZERO_CALL_ID;
    }
    char callId[33] = {};
    cCstaCallContext::reportedCallIdBinToString(found.m_reportedCallId, callId);
    // Nothing to hand over or delete when the event already runs on this context.
    if (std::strcmp(found.m_cstaCtxId, e.m_cstaCtxId) == 0)
        return callId;
    // The event context takes over from the one deleted below. Flags are only added: a bit that is
    // clear in the found context leaves the event context's bit as it was.
    cCstaCallContext::setContactIPAddress(e.m_cstaCtxId, found.m_contactIPAddress, found.m_contactPort);
    if ((found.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0)
    {
        int32_t bits = CCFLAG_KEYSET_SECONDARYLINE;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
    }
    if (found.m_onsDevice[0] != '\0')
        cCstaCallContext::setOnsDevice(e.m_cstaCtxId, found.m_onsDevice);
    if ((found.m_flags & CCFLAG_EXT_OND) != 0)
    {
        int32_t bits = CCFLAG_EXT_OND;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
    }
    CSTA_INF("[%s:%d] Remove1stCtxInConf: Conference Creation is from SIP. Remove Ctx of conferencingDN for connection "
             "with D2 %s",
             e.m_cstaCtxId, e.m_seqId, d2.deviceID.m_dn);
    const int rc = cCstaCallContext::delCstaCallContextFromSharedMemory(found.m_cstaCtxId);
    if (rc == 0)
    {
        CSTA_INF("[%s:%d] Remove1stCtxInConf: Ctx removed successfully for %s.", e.m_cstaCtxId, e.m_seqId,
                 found.m_cstaCtxId);
        // Depends on the deletion: after a failure the event context is not marked established,
        // yet the call id is still returned.
        cCstaCallContext::setEstablished(e.m_cstaCtxId);
    }
    else
        CSTA_ERR("[%s:%d] Remove1stCtxInConf: Failed to remove ctx entry %s (error code: %d).", e.m_cstaCtxId,
                 e.m_seqId, found.m_cstaCtxId, rc);
    return callId;
}

// The writer of one conference member.
std::unique_ptr<DeviceInSFRFormatWriter> lcMember(const cCtigateEvent& e, const SSAL::sParticipant& p)
{
    auto w = std::make_unique<DeviceInSFRFormatWriter>();
    const std::string member = lcText(p.m_participantDn, sizeof p.m_participantDn);
    w->SetDn(member.c_str());
    std::string text = lcText(p.m_fqn, sizeof p.m_fqn);
    if (!text.empty())
        CSTA_INF("CstaHandleLCSConferenced: Conference member in FQN = %s", text.c_str());
    else
    {
        text = member;
        CSTA_INF("CstaHandleLCSConferenced: Conference member = %s", text.c_str());
    }
    if (text.empty())
    {
        text = "notKnown";
        CSTA_INF("CstaHandleLCSConferenced: Empty string in SSAL, use notKnown");
    }
    if (!IsDeviceStringSIPUri(text.c_str()))
    {
        w->SetNumber(text.c_str());
        // The reporting device is exempt, so a member with restricted display still sees its own
        // number in its own event, while events for other devices show "restricted" as number and
        // name.
        if (p.m_displayRestricted != 0 && member != e.m_reportingDevice.deviceID.m_dn)
        {
            // The writer has no restricted-name mark and a conference list
            // carries no names: the member is written as restricted.
            w->SetNumber("restricted");
            w->SetName("restricted");
            CSTA_INF("CstaHandleLCSConferenced: restricting display of device with fqn %s", text.c_str());
        }
        else
            w->SetName(text.c_str());
    }
    else
    {
        std::string uri;
        PrepareSipURIForApplication(text.c_str(), uri);
        CSTA_INF("CstaHandleLCSConferenced: Converted sipUri is %s", uri.c_str());
        w->SetNumber(uri.c_str());
        w->SetName("");
    }
    if (p.m_sipUriParty != 0)
    {
        const std::string stored = lcText(p.m_uri, sizeof p.m_uri);
        // Without a stored URI one is built from the key number: 4711 gives "sip:4711". The
        // temporary strings live until the end of this statement, so the pointer stays valid for
        // the call but must not be kept in a variable.
        w->SetSipUri(!stored.empty() ? stored.c_str() : ("sip:" + lcText(p.m_keyNumber, sizeof p.m_keyNumber)).c_str());
    }
    // An index of -1 selects the internal branch, where a keyset member without a SIP URI gets its
    // key id in international format. Other values are handled as external and can get a UID
    // instead.
    if (p.m_externalIndex == -1)
    {
        if (p.m_keyset != 0 && p.m_sipUriParty == 0)
        {
            char key[64] = {};
            CstaGetInternationalNumFormat(p.m_keyNumber, key, nullptr, false, nullptr);
            w->SetKeyId(key);
            w->SetKeyFlag(true);
            CSTA_INF("CstaHandleLCSConferenced: FRN3623 keyId = %s added", key);
        }
    }
    else
    {
        CSTA_INF("CstaHandleLCSConferenced: Conference member is external device");
        // The name bytes are turned into a UID only for this type; for another type the member is
        // still listed, just without a UID.
        if (p.m_cstaUidType == LC_UID_CONTEXT_TYPE)
        {
            char uid[33] = {};
            ucectxToStr(p.m_cstaUidName, uid);
            w->SetUid(uid);
            CSTA_INF("CstaHandleLCSConferenced: FRN3623 cstaUID = %s added", uid);
        }
        else
            CSTA_INF("CstaHandleLCSConferenced: FRN3623 cstaUID NOT found in uceNumberInfo");
    }
    return w;
}
} // namespace

// Builds the event in stages: the old calls are resolved first, then the stored context is moved
// to the conference, then the element is filled and attached, and last the appearances are
// handled. False is returned only by the checks at the top, before the store or the event has been
// touched; later lookup failures are logged or replaced by defaults and the event still goes out.
bool CstaHandleLCSConferenced(cCtigateEvent* event, SSAL::SsalList<SSAL::sParticipant>& participants)
{
    if (event == nullptr)
        return false;
    cCtigateEvent& e = *event;
    if (e.m_eventId != EV_CSTA_CONFERENCED && e.m_eventId != EV_CSTAB_CONFERENCED)
        return false;
    cConferencedEvent ce;
    if (ce.element() == nullptr)
        return false;
    cElementBase& element = *ce.element();
    // Zero-initialised because the devices are only filled for events from the call engine. For
    // another source their numbers stay empty, and the comparisons with the reporting device below
    // work on empty strings.
    sCstaDeviceInfo d1{}, d2{}, d3{};
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT)
    {
        e.getEventDevice(CSTA_EV_EL_CONFERENCING_DEVICE, d1);
        e.getEventDevice(CSTA_EV_EL_CONFERENCED_DEVICE, d2);
        e.getEventDevice(CSTA_EV_EL_ADDED_PARTY_DEVICE, d3);
    }
    // Read before the steps below change the store; the hold check near the end needs the state
    // from before this event. A failed read counts as CSTA_NULL, which disables that check.
    int32_t state0 = CSTA_NULL;
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, state0) != 0)
        state0 = CSTA_NULL;

    // If the message is absent or has no call id, the 32 zeros stay in place and are used as the
    // conference's call id from here on, in the store as well as in the event.
    std::string lcsCallId = LC_ZERO_CALL_ID;
    sReportedCallId callId{};
    if (e.m_pUceMessage != nullptr && e.m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
    {
        char text[33] = {};
        cCstaCallContext::reportedCallIdBinToString(callId.m_callId, text);
        lcsCallId = text;
    }
    else
        CSTA_ERR("[%s:%d] CstaHandleLCSConferenced: CSTA-SVC did not send the Large Conference callID", e.m_cstaCtxId,
                 e.m_seqId);

    SSAL::sConfData conf;
    int32_t kind = 1;
    if (!participants.empty() &&
        SSAL::SsalConfDataModifier::getConfDataEntry(participants.front().m_confId, conf) == SSAL::SSAL_OK)
        kind = conf.m_confStatus;
    else
        CSTA_ERR("[%s:%d] CstaHandleLCSConferenced: Conference data could not be retrieved!", e.m_cstaCtxId,
                 e.m_seqId);
    // Any other kind is treated as the creation of a new conference.
    const bool addToConference = kind == SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    const bool forD1 = std::strcmp(e.m_reportingDevice.deviceID.m_dn, d1.deviceID.m_dn) == 0;
    if (addToConference)
        CSTA_DET("[%s:%d] CstaHandleLCSConferenced: In Add To Conference and the event is for the %s %s",
                 e.m_cstaCtxId, e.m_seqId, forD1 ? "Conferencing DN =" : "Conferenced DN =",
                 e.m_reportingDevice.deviceID.m_dn);
    else
        CSTA_INF("[%s:%d] CstaHandleLCSConferenced: In Conference Creation and the event is for the %s %s",
                 e.m_cstaCtxId, e.m_seqId, forD1 ? "Conferencing DN =" : "Conferenced DN =",
                 e.m_reportingDevice.deviceID.m_dn);

    // These defaults hold for devices other than the conferencing one: the event's own reported
    // call id is the primary old call, and no secondary old call is written.
    std::string primary = e.m_cstaReportedCallId;
    std::string secondary;
    if (forD1 && e.m_cause != LC_CAUSE_INTRUSION)
    {
        // A keyset operation only sets or clears the secondary line mark. No context is removed,
        // so primary keeps the event's reported call id.
        if ((e.m_eventInfo & LC_INFO_KEYSET_OPERATION) != 0)
        {
            int32_t bits = CCFLAG_KEYSET_SECONDARYLINE;
            if ((e.m_eventInfo & LC_INFO_KEYSET_SECONDARY) != 0)
            {
                cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
                CSTA_INF("CstaHandleLCSConferenced: CCFLAG_KEYSET_SECONDARYLINE bit set");
            }
            else
            {
                cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
                CSTA_INF("CstaHandleLCSConferenced: CCFLAG_KEYSET_SECONDARYLINE bit is UNSET");
            }
        }
        else
        {
            // The event's own context may be what this or Remove1stCtxInConf finds, and they
            // return the call id stored there. Both must therefore run before the reported call id
            // is overwritten with the conference's id below.
            secondary = Remove2ndCtxInConf(e, participants, d1, d3, addToConference, lcsCallId);
            if (!secondary.empty())
            {
                std::unique_ptr<DeviceInSFRFormatWriter> w = lcWriter(e, e.m_connectionDevice);
                w->SetKeyFlag(true);
                w->SetDisplay(false);
                w->WriteTo(element, "secondaryOldCall/deviceID");
                element.SetData("secondaryOldCall/callID", secondary);
            }
            // Only a new conference replaces the conferencing device's call with D2. When a party
            // is added to an existing one, primary stays the event's reported call id.
            if (!addToConference)
            {
                std::unique_ptr<DeviceInSFRFormatWriter> conferencing = lcWriter(e, d1);
                DeviceInSFRFormatWriter none;
                CheckForSendAck(*conferencing, none, &e, lcsCallId.c_str());
                primary = Remove1stCtxInConf(e, participants, d1, d2);
            }
        }
    }
    // On creation the context of whichever device is reporting moves to the conference. On an
    // addition only D3's does: an event for D1 or D2 then leaves call id, member flag and partner
    // unchanged.
    if (!addToConference || std::strcmp(e.m_reportingDevice.deviceID.m_dn, d3.deviceID.m_dn) == 0)
    {
        cCstaCallContext::setCstaReportedCallId(e.m_cstaCtxId, lcsCallId.c_str());
        int32_t member = CCFLAG_LCS_MEMBER;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, member);
        cCstaCallContext ctx;
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) == 0)
        {
            // The media server replaces the far end, not the device itself: a context on side A
            // gets a new called device, otherwise the calling device is replaced.
            if (ctx.m_callSide == CALL_SIDE_A)
                cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, LC_MEDIA_SERVER);
            else
                cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, LC_MEDIA_SERVER);
        }
        CSTA_INF("[%s:%d] CstaHandleLCSConferenced: Csta Call Context Record is updated for DN: %s", e.m_cstaCtxId,
                 e.m_seqId, e.m_reportingDevice.deviceID.m_dn);
    }
    // The old participation type must be read before it is set to active, or the silent case could
    // no longer be recognised and its flag would remain. Setting it to active happens even if that
    // read fails.
    if (e.m_cause == LC_CAUSE_INTRUSION)
    {
        int32_t participation = 0;
        if (cCstaCallContext::getParticipationType(e.m_cstaCtxId, participation) == 0 &&
            participation == LC_PARTICIPATION_SILENT)
        {
            int32_t bits = LC_FLAG_SILENT_INTRUSION;
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
        }
        cCstaCallContext::setParticipationType(e.m_cstaCtxId, LC_PARTICIPATION_ACTIVE);
    }

    element.SetData("cause", cCtigateEvent::getCauseStr(e.m_cause));
    {
        // The old call is identified by the connection device in key form, without a display part,
        // as for the secondary old call above.
        std::unique_ptr<DeviceInSFRFormatWriter> w = lcWriter(e, e.m_connectionDevice);
        w->SetKeyFlag(true);
        w->SetDisplay(false);
        element.SetData("primaryOldCall/callID", primary);
        w->WriteTo(element, "primaryOldCall/deviceID");
    }
    lcWriter(e, d1)->WriteTo(element, "conferencingDevice/deviceIdentifier");
    lcWriter(e, d3)->WriteTo(element, "addedParty/deviceIdentifier");
    // Every participant gets the same conference call id, including the reporting device if it is
    // in the list. An empty list simply adds no connections.
    for (const SSAL::sParticipant& p : participants)
        ce.AddConferenceConnection(lcMember(e, p).get(), lcsCallId.c_str(), "");

    // A device that had the call on hold stays on hold although the event says connected. With a
    // stored state of CSTA_HOLDONHELD and CSTA_CONNECTED in the event, CSTA_HOLD is reported. The
    // event object itself is changed, so the appearance handlers below see the new state too.
    if ((state0 == CSTA_HOLDONHELD || state0 == CSTA_HOLD) && e.m_localConnectionState == CSTA_CONNECTED)
    {
        CSTA_INF("CstaHandleLCSConferenced: Conferenced event to change state");
        e.m_localConnectionState = CSTA_HOLD;
    }
    element.SetData("localConnectionInfo", getConnectionStateStr(e.m_localConnectionState));

    // The element leaves ce with release() and then belongs to the outgoing event, so its contents
    // are completed before this point. Attaching comes before the appearance handling because
    // pending entries can only be handed to an outgoing cCtigateApplEvent.
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    out->setCstaEvResponsePtr(ce.release());
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);

    // The keyset test wins over barge-in: 0x1000 and 0x80001000 both take the bridge path,
    // 0x80000000 alone takes neither, and 0 takes the shared appearance path.
    if ((e.m_eventInfo & LC_INFO_KEYSET_OPERATION) != 0)
        CstaHandleBridgeConference(&e, participants);
    else if ((static_cast<uint32_t>(e.m_eventInfo) & LC_INFO_BARGE_IN) == 0)
        CstaHandleSBAConference(&e, participants);
    return true;
}
