// The engine's conferenced event: two calls became a conference, or a party
// was added. A large conference (one the conference data keep) is reported
// by its own handler; a three-party conference is reported here as a
// ConferencedEvent; the context takes the conference's call id and active
// participation, and gets the executive-intrusion mark unless it already
// carries an intrusion.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateContextMarks.h"
#include "CtigateEvent.h"
#include "CtigateLcsConferenced.h"
#include "CtigateUceTimeout.h"
#include "SsalConfData.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int32_t CF_FLAG_EXO = 0x200000;
constexpr int32_t CF_FLAG_INTRUSION = 0x8000000;
constexpr int32_t CF_PARTICIPATION_ACTIVE = 1;

bool cfNewCallId(const cCtigateEvent& e, char (&text)[33])
{
    sReportedCallId callId{};
    if (e.m_pUceMessage == nullptr || !e.m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
        return false;
    cCstaCallContext::reportedCallIdBinToString(callId.m_callId, text);
    return true;
}

// The device writer of a conference party (no context-id key); the
// restricted and unknown identifiers keep their special form.
std::unique_ptr<DeviceInSFRFormatWriter> cfWriter(const cCtigateEvent& e, const sCstaDeviceInfo& d)
{
    std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(d, nullptr, false, true));
    const std::string& id = w->Identifier();
    if (id == "restricted" || id == "notKnown")
        w->SetNotKnownMarker(id.c_str());
    return w;
}

void cfWriteDevice(cElementBase& element, const char* path, const DeviceInSFRFormatWriter& w)
{
    w.WriteTo(element, std::string(path) + "/deviceIdentifier");
    w.WriteMarksTo(element, std::string(path) + "/deviceIdentifier");
}

// How a party's key id is shown: a party named by a line key whose
// subscriber is the party itself is on its prime line, and its key is left
// out (primeKey); a party without a key, or named by its call's context id,
// counts as on its prime line too (primeLine), one named by another line's
// key does not.
struct sCfKey
{
    bool primeKey = false;
    bool primeLine = true;
};

sCfKey cfKeyOf(const sCstaDeviceInfo& d)
{
    sCfKey k;
    if (d.m_isCstaUID != 0)
        return k;
    const std::string key(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
    if (key.empty())
        return k;
    VString service(key.c_str());
    k.primeKey = std::strcmp(CstaGetServiceID(service), d.deviceID.m_dn) == 0;
    k.primeLine = k.primeKey;
    return k;
}
} // namespace

int CstaHandleConferenced(cCtigateEvent* event, cCstaCallContext* data)
{
    const cCstaFctTrace fct("CstaHandleConferenced");
    cCtigateEvent& e = *event;
    CtigateCancelUceRequestTimer(e.m_cstaCtxId);
    char newCallId[33] = {};
    if (!cfNewCallId(e, newCallId))
    {
        CSTA_ERR("[%s:%d] CstaHandleConferenced: CSTA-SVC did not send a new callID", e.m_cstaCtxId, e.m_seqId);
        return CstaHandleUnexpected(event, data);
    }

    // A conference the conference service keeps (a large conference) is
    // known in the conference data.
    SSAL::sConfData conf;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(newCallId, rcid);
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) == SSAL::SSAL_OK)
    {
        CSTA_DET("[%s:%d] CstaHandleConferenced: The reporting DN (%s) is in LC.", e.m_cstaCtxId, e.m_seqId,
                 e.m_reportingDevice.deviceID.m_dn);
        SSAL::SsalList<SSAL::sParticipant> participants;
        // A conference whose participants cannot be read is reported as a
        // three-party one.
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) == SSAL::SSAL_OK)
        {
            const bool reported = CstaHandleLCSConferenced(event, participants);
            cCstaCallContext::UpdateIsolatedCallInfo(e.m_reportingDevice.deviceID.m_dn);
            return reported ? State(e.m_localConnectionState) : CstaHandleUnexpected(event, data);
        }
    }

    if (e.m_eventId != EV_CSTA_CONFERENCED && e.m_eventId != EV_CSTAB_CONFERENCED)
        return CstaHandleUnexpected(event, data);
    const std::string oldEngineCall = cCtigateEvent::ctxToStr(e.m_uceCallContextId);
    sCstaDeviceInfo conferencing{};
    sCstaDeviceInfo conferenced{};
    sCstaDeviceInfo added{};
    e.getEventDevice(CSTA_EV_EL_CONFERENCING_DEVICE, conferencing);
    e.getEventDevice(CSTA_EV_EL_CONFERENCED_DEVICE, conferenced);
    e.getEventDevice(CSTA_EV_EL_ADDED_PARTY_DEVICE, added);

    cConferencedEvent ce;
    if (ce.element() == nullptr)
        return CstaHandleUnexpected(event, data);
    cElementBase& element = *ce.element();
    cCstaCallContext::setParticipationType(e.m_cstaCtxId, CF_PARTICIPATION_ACTIVE);
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) == 0)
    {
        if ((ctx.m_flags & CF_FLAG_INTRUSION) == 0)
        {
            int32_t bits = CF_FLAG_EXO;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
            CSTA_INF("[%s:%d] CstaHandleConferenced: Set the EXO flag.", e.m_cstaCtxId, e.m_seqId);
        }
    }
    else
        CSTA_ERR("[%s:%d] CstaHandleConferenced: could not read the context", e.m_cstaCtxId, e.m_seqId);

    // primaryOldCall: the conferencing device's own old call, or this
    // connection's call.
    const bool reportingConferences =
        std::strcmp(e.m_reportingDevice.deviceID.m_dn, conferencing.deviceID.m_dn) == 0;
    std::unique_ptr<DeviceInSFRFormatWriter> oldDevice =
        cfWriter(e, reportingConferences ? conferencing : e.m_reportingDevice);
    oldDevice->SetDisplay(false);
    oldDevice->SetLineKeySuppressed(true);
    std::string oldCallId = e.m_cstaReportedCallId;
    if (reportingConferences)
    {
        DeviceInSFRFormatWriter none;
        CheckForSendAck(*oldDevice, none, &e, newCallId);
        char own[33] = {};
        if (cCstaCallContext::getCstaReportedCallId(oldEngineCall.c_str(), e.m_reportingDevice.deviceID.m_dn, own))
            oldCallId = own;
        else
        {
            CSTA_ERR("[%s:%d] CstaHandleConferenced: Could not retrieve the conferencing/adding device reported callID.",
                     e.m_cstaCtxId, e.m_seqId);
            oldCallId.clear();
        }
    }
    element.SetData("primaryOldCall/callID", oldCallId);
    oldDevice->WriteTo(element, "primaryOldCall/deviceID");

    if (cCstaCallContext::setCstaReportedCallId(e.m_cstaCtxId, newCallId) == 0)
        CSTA_INF("[%s:%d] CstaHandleConferenced: Set the reported callID %s for conferencing/adding device d1 %s",
                 e.m_cstaCtxId, e.m_seqId, newCallId, conferencing.deviceID.m_dn);
    else
        CSTA_ERR("[%s:%d] CstaHandleConferenced: Could not set the reported callID %s for conferencing/adding device "
                 "d1 %s",
                 e.m_cstaCtxId, e.m_seqId, newCallId, conferencing.deviceID.m_dn);

    const sCfKey conferencingKey = cfKeyOf(conferencing);
    const sCfKey addedKey = cfKeyOf(added);
    std::unique_ptr<DeviceInSFRFormatWriter> conferencingWriter = cfWriter(e, conferencing);
    conferencingWriter->SetLineKeySuppressed(conferencingKey.primeKey);
    cfWriteDevice(element, "conferencingDevice", *conferencingWriter);
    std::unique_ptr<DeviceInSFRFormatWriter> addedWriter = cfWriter(e, added);
    addedWriter->SetLineKeySuppressed(addedKey.primeKey);
    cfWriteDevice(element, "addedParty", *addedWriter);
    const std::unique_ptr<DeviceInSFRFormatWriter> parties[] = {cfWriter(e, conferencing), cfWriter(e, conferenced),
                                                                cfWriter(e, added)};
    parties[0]->SetLineKeySuppressed(conferencingKey.primeLine);
    parties[1]->SetLineKeySuppressed(cfKeyOf(conferenced).primeKey);
    parties[2]->SetLineKeySuppressed(addedKey.primeLine);
    for (const auto& party : parties)
        ce.AddConferenceConnection(party.get(), newCallId, "");
    element.SetData("localConnectionInfo", getConnectionStateStr(e.m_localConnectionState));
    element.SetData("cause", cCtigateEvent::getCauseStr(e.m_cause));

    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    out->setCstaEvResponsePtr(ce.release());
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    return State(e.m_localConnectionState);
}
