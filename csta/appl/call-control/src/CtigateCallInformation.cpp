// The engine's call-information event: the call's data changed without a
// new connection state (calling display, services permitted, the end of a
// large-conference membership, emergency location data, media, call
// characteristics). The monitors of the reporting device get a
// CallInformationEvent; where the call falls back to a basic call the
// services permitted are computed again, the context's far party moves and
// held keyset appearances advance.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "SsalConfData.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Event information (first word).
constexpr int32_t CI_INFO_CNIM_DEVICE = 0x100000;
constexpr int32_t CI_INFO_CALLING_DISPLAY_UPDATE = 0x800000;
constexpr int32_t CI_INFO_START_ANNOUNCEMENT = 0x2000000;
// Event information (second word): the emergency-location result kinds, in
// the order they are looked at, and the mark of an event not for reporting.
constexpr int32_t CI_INFO2_ALI_DATA = 0x1;
constexpr int32_t CI_INFO2_ALI_NACK = 0x2;
constexpr int32_t CI_INFO2_ALI_TIMEOUT = 0x4;
constexpr int32_t CI_INFO2_ALI_NACK_DETAIL = 0x8;
// The four result kinds together: 0x1 + 0x2 + 0x4 + 0x8 = 0xF. The two marks that follow, 0x10 and
// 0x20, lie outside this mask, so neither of them alone counts as location data.
constexpr int32_t CI_INFO2_ALI_ANY = 0xF;
constexpr int32_t CI_INFO2_NOT_FOR_REPORTING = 0x10;
constexpr int32_t CI_INFO2_SUPPRESS_KEY = 0x20;
// Context flags, first word.
constexpr int32_t CI_FLAG_BROADCAST = 0x400;
constexpr int32_t CI_FLAG_EXO = 0x200000;
constexpr int32_t CI_FLAG_INTRUSION = 0x8000000;
// Context flags, second word.
constexpr int32_t CI_FLAG2_CALL_TO_SELF = 0x4 | 0x8;
constexpr int32_t CI_FLAG2_INTERCOM = 0x10;
constexpr int32_t CI_FLAG2_CNIM = 0x800;
constexpr int32_t CI_FLAG2_CNIM_NO_DATA = 0x1000;
// The cause of an intrusion that ended, and of an announcement.
constexpr int CI_CAUSE_INTRUSION_ENDED = 36;
constexpr int CI_CAUSE_ANNOUNCEMENT = 17;
// clearConnection, the one service during an announcement.
constexpr unsigned CI_SERVICE_CLEAR_CONNECTION = 69;
// The alternative-destination text of the engine (string element 80).
constexpr int32_t CI_EL_ALT_DESTINATION = 80;
// Where the event names the CNIM device and the alternative destination:
// the elements an AssociateData request hands them back in.
constexpr const char* CI_CNIM_DEVICE = "associatedDevice";
constexpr const char* CI_ALT_DESTINATION = "callQualifyingData";

// Reads a number from the engine's message. For an event from another source, or one without a
// message, it returns false and leaves value alone, which is why the callers set their variable to
// 0 beforehand.
bool ciEngineLong(const cCtigateEvent& e, int32_t id, int32_t& value)
{
    return e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT && e.m_pUceMessage != nullptr &&
           e.m_pUceMessage->getLongField(id, CSTA_FIELD_LONG, value);
}

void ciWriteFlow(cElementBase& element, int direction)
{
    const char* text = getFlowDirectionstr(direction);
    // Nothing is written for an empty direction or "none", so a flowDirection set by an earlier
    // call stays in place.
    if (text[0] != '\0' && std::strcmp(text, "none") != 0)
        element.SetData("flowDirection", text);
}

void ciWriteDevice(cElementBase& element, const char* path, const DeviceInSFRFormatWriter* writer)
{
    if (writer != nullptr)
        writer->WriteTo(element, std::string(path) + "/deviceIdentifier");
}

// Media classes and call characteristics of the event.
void addMediaAndCharacteristics(cCallInformationEvent& ci, const cCtigateEvent& e)
{
    cElementBase* element = ci.element();
    if (element == nullptr)
        return;
    // The helper appends to one mediaClass text, so a media type of 0x3 comes out as "voice
    // image". The order of the tests fixes the order of the words.
    cMediaSessionInfoHelper media(*element, "mediaCallCharacteristics");
    if ((e.m_mediaType & 0x1) != 0)
        media.AddMediaSessionInfo("voice");
    if ((e.m_mediaType & 0x2) != 0)
        media.AddMediaSessionInfo("image");
    // Either of two bits, 0x4 or 0x20, means a message; testing them together writes the word once
    // even when both are set.
    if ((e.m_mediaType & 0x24) != 0)
        media.AddMediaSessionInfo("message");
    // Goes from bit to name to tag, and SetCallCharacteristicsType turns the tag back into the
    // element name. Names unknown to the tag table are skipped. Bits that are clear are left out
    // of the event, not written as false.
    for (unsigned bit = 0; bit < CTIGATE_CALL_CHARACTERISTICS; ++bit)
        if ((e.m_callCharacteristics & (1 << bit)) != 0)
        {
            const int tag = GetCSTATags().GetIdFromString(CtigateCallCharacteristicName(bit));
            if (tag >= 0)
                ci.SetCallCharacteristicsType(static_cast<unsigned>(tag), true);
        }
}

std::string ciHexOf(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    // The loop variable must be unsigned: with a signed char, a byte above 0x7F would give a
    // negative index into digits. Each byte becomes two characters, high half first, so "alt"
    // turns into "616C74".
    for (unsigned char c : text)
    {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// A CallInformationEvent for another context of the call, with the
// services given (kept with that context).
sCstaPendingEvent otherContextEvent(const cCstaCallContext& ctx, const cCtigateEvent& e,
                                    const std::vector<unsigned>& services, bool mediaAndCharacteristics)
{
    cCallInformationEvent ci;
    // The writer is built from the other context, not from the event's reporting device, so that
    // the event names that context's own device. The unique_ptr takes over the object.
    std::unique_ptr<DeviceInSFRFormatWriter> writer(cCstaCallContext::CreateXMLWriter(ctx, &e));
    char callId[33] = {};
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    if (ci.element() != nullptr)
    {
        ciWriteDevice(*ci.element(), "device", writer.get());
        ci.SetConnectionDeviceIdNoDisplay(writer.get());
        ci.element()->SetData("connection/callID", callId);
        CstaAddServicesPermittedParam(*ci.element(), services);
    }
    if (mediaAndCharacteristics)
        addMediaAndCharacteristics(ci, e);
    // Stored even when the element could not be made, so the context's services match what was
    // decided for the call. An empty list replaces the stored services with none.
    cCstaCallContext::setServicesPermitted(ctx.m_cstaCtxId, ConvertSPParmListToInt(services));
    CSTA_INF("Created CallInformation event for context %s with DeviceDN/KeyId = %s/%s", ctx.m_cstaCtxId,
             ctx.m_deviceDN, ctx.m_keyId);
    // The element's ownership moves into the pending event here, so nothing may be written through
    // ci afterwards.
    return CtigatePendingEvent(ctx.m_cstaCtxId, ci.release(), {CTIGATE_PENDING_SBA_ONLY});
}

// Whether the reporting device takes part in the large conference of the
// call (a failed read counts as not).
bool inLargeConference(const cCtigateEvent& e)
{
    SSAL::sConfData conf;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(e.m_cstaReportedCallId, rcid);
    // The conference is looked up under the call's reported id in binary form, which is why the
    // string is converted first.
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    SSAL::SsalList<SSAL::sParticipant> participants;
    // The order matters: the participants are read with the conference id of the entry fetched
    // just before, and the || stops the second read when the first has failed.
    if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) != SSAL::SSAL_OK ||
        SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) != SSAL::SSAL_OK)
        return false;
    for (const SSAL::sParticipant& p : participants)
        if (std::strncmp(p.m_participantDn, e.m_reportingDevice.deviceID.m_dn, sizeof p.m_participantDn) == 0)
            return true;
    return false;
}

// The working state for one event. The two flag words are read once by the handler and are not
// refreshed when a method removes a flag from the stored context, so later tests still see the
// flags as they were on arrival. The pending events and the result collect here until the handler
// ends.
struct sCallInfoRun
{
    cCtigateEvent& e;
    cCallInformationEvent ci;
    int32_t word1 = 0;
    int32_t word2 = 0;
    std::vector<sCstaPendingEvent> pending;
    int result = CTIGATE_RESULT_NO_CHANGE;

    explicit sCallInfoRun(cCtigateEvent& ev) : e(ev) {}
    const char* reporting() const { return e.m_reportingDevice.deviceID.m_dn; }

    // The services permitted of the stored context, in the element and
    // kept with the context; nothing when the context does not load.
    void recomputeServices()
    {
        // Loads the context afresh, so flags changed in shared memory must be stored before this
        // is called; the values in word1 and word2 play no part.
        cCstaCallContext ctx;
        if (ci.element() == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) != 0)
            return;
        std::vector<unsigned> services;
        GetServicesPermitted(&ctx, services, e.m_pilotDn.deviceID.m_dn);
        // One event can pass through here twice, from the fallback and again from the intrusion or
        // CNIM step. Removing the old list first keeps a single servicesPermitted in the element.
        ci.element()->RemoveElement("servicesPermitted");
        CstaAddServicesPermittedParam(*ci.element(), services);
        cCstaCallContext::setServicesPermitted(e.m_cstaCtxId, ConvertSPParmListToInt(services));
    }

    void writeCalling()
    {
        CtigateSetShownDevice(*ci.element(), "callingDevice", e, e.m_callingDevice);
    }

    // The partner's hold state decides whether this connection becomes
    // held-connected or hold-on-held.
    void advanceHeldAppearances()
    {
        cCstaCallContext own;
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, own) != 0)
            return;
        cCstaCallContext partner;
        if (!cCstaCallContext::getPartnerCstaCallCtx(reporting(), own.m_reportedCallId, partner))
            return;
        // The partner is on hold and this side is connected, so this side becomes held-connected.
        // The new state travels as the handler's result and is not stored here. With a key id, the
        // bridged contexts of the call also get an event with an empty services list.
        if (partner.m_connectionState == CSTA_HOLD && own.m_connectionState == CSTA_CONNECTED)
        {
            result = CSTA_HELDCONNECTED;
            if (own.m_keyId[0] == '\0')
                return;
            std::vector<cCstaCallContext> bridged;
            cCstaCallContext::getCstaBridgedCallCtxs(reporting(), own.m_reportedCallId, bridged);
            for (const cCstaCallContext& b : bridged)
                pending.push_back(otherContextEvent(b, e, {}, false));
            return;
        }
        // Reached when the first case did not apply. This side must itself be on hold, otherwise
        // nothing changes: a partner in hold-on-held with this side connected leaves the result at
        // no change.
        if (partner.m_connectionState == CSTA_HOLD || partner.m_connectionState == CSTA_HOLDONHELD)
        {
            if (own.m_connectionState != CSTA_HOLD)
                return;
            std::vector<cCstaCallContext> held;
            cCstaCallContext::getCstaSpecificStateCallCtxs(reporting(), own.m_reportedCallId, held, CSTA_HOLD,
                                                          own.m_cstaCtxId);
            for (const cCstaCallContext& h : held)
            {
                // The other held appearances have their state stored directly, because the
                // handler's result speaks for just the event's own context.
                cCstaCallContext::setConnectionState(h.m_cstaCtxId, CSTA_HOLDONHELD);
                CSTA_INF("Updated state for context %s from CSTA_HOLD to CSTA_HOLDONHELD state, DeviceDN/KeyId = %s/%s",
                         h.m_cstaCtxId, h.m_deviceDN, h.m_keyId);
            }
            result = CSTA_HOLDONHELD;
        }
    }

    void fallBackToBasicCall()
    {
        CSTA_INF("[%s:%d] CstaHandleCallInformation: Revert to Basic Call. Update ServPerm", e.m_cstaCtxId, e.m_seqId);
        if ((word1 & CCFLAG_LCS_MEMBER) != 0)
        {
            int32_t bits = CCFLAG_LCS_MEMBER;
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
        }
        // If either flag is set both are removed and the flow direction is reset. Held appearances
        // are advanced just in the other case, so the end of an intrusion never changes the
        // connection state through this method.
        if ((word1 & (CI_FLAG_INTRUSION | CI_FLAG_EXO)) != 0)
        {
            int32_t bits = CI_FLAG_INTRUSION | CI_FLAG_EXO;
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
            cCstaCallContext::setFlowDirection(e.m_cstaCtxId, 3);
        }
        else
            advanceHeldAppearances();
        // Must follow the flag removals above, because the services are computed from the context
        // as stored. Run earlier, they would still be those of the conference or intrusion.
        recomputeServices();

        writeCalling();
        const char* calling = e.m_callingDevice.deviceID.m_dn;
        const std::string callingInfo = CtigateDeviceText(e, e.m_callingDevice);
        int32_t side = 0;
        cCstaCallContext::getCallSide(e.m_cstaCtxId, side);
        // The call side decides where the far party goes. On side 1 the event's calling device
        // replaces the stored calling device; on any other value, including the initial 0 kept
        // after a failed read, it replaces the called device. The number read into before is used
        // for the trace alone.
        if (side == 1)
        {
            char before[33] = {};
            cCstaCallContext::getCallingDeviceDN(e.m_cstaCtxId, before);
            CSTA_INF("CstaHandleCallInformation: callingDN is not equal to reportingDN(%s).Change callingDeviceDN in "
                     "call ctx from (%s) to (%s)",
                     reporting(), before, calling);
            cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, calling);
            cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, callingInfo.c_str());
        }
        else
        {
            char before[33] = {};
            cCstaCallContext::getCalledDeviceDN(e.m_cstaCtxId, before);
            CSTA_INF("CstaHandleCallInformation: callingDN is equal to reportingDN(%s). Change calledDeviceDN in call "
                     "ctx from (%s) to (%s)",
                     reporting(), before, calling);
            cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, calling);
            cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, callingInfo.c_str());
        }
        // Once the far party differs from the reporting device this is no longer a call to self,
        // so both bits of that mark are cleared in the second flag word.
        if (std::strcmp(reporting(), calling) != 0)
        {
            int32_t bits = CI_FLAG2_CALL_TO_SELF;
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits, true);
        }
    }

    // Emergency location data, by the first result kind that is set.
    void addLocationData()
    {
        // The kinds exclude each other, and the chain tests data, timeout, refusal and detailed
        // refusal in that order. A second word of 0x6 has the refusal and timeout bits set and is
        // reported as a timeout.
        const int info2 = e.m_eventInfo2;
        int32_t responseTime = 0;
        const bool haveTime = ciEngineLong(e, CSTA_EV_EL_ALI_RESPONSE_TIME, responseTime);
        const std::string dbInfo = CtigateEngineText(e, CSTA_EV_EL_ALI_DB_INFO);
        const auto item = [&](const char* container, const char* child, const std::string& text) {
            ci.SetAliItem(container, child, text.c_str());
        };
        if ((info2 & CI_INFO2_ALI_DATA) != 0)
        {
            // In a data report empty texts are left out, while the response time is written even
            // when the engine gave none, then as 0. The timeout and refusal branches write their
            // texts even when empty.
            if (!dbInfo.empty())
                item("aliData", "dbInfo", dbInfo);
            item("aliData", "responseTime", std::to_string(haveTime ? responseTime : 0));
            const std::string key = CtigateEngineText(e, CSTA_EV_EL_ALI_KEY);
            const std::string trunk = CtigateEngineText(e, CSTA_EV_EL_ALI_TRK);
            if (!key.empty())
                item("aliData", "key", key);
            if (!trunk.empty())
                item("aliData", "trunk", trunk);
            const std::string raw = CtigateEngineText(e, CSTA_EV_EL_ALI_RAW_DATA);
            if (!raw.empty())
                ci.SetAliRawData(raw.c_str());
        }
        else if ((info2 & CI_INFO2_ALI_TIMEOUT) != 0)
        {
            int32_t timeout = 0;
            ciEngineLong(e, CSTA_EV_EL_ALI_CONFIGURED_TIMEOUT, timeout);
            item("aliTimeout", "dbInfo", dbInfo);
            item("aliTimeout", "configuredTimeout", std::to_string(timeout));
        }
        else if ((info2 & CI_INFO2_ALI_NACK) != 0)
        {
            item("aliNack", "dbInfo", dbInfo);
            item("aliNack", "responseTime", std::to_string(responseTime));
        }
        else if ((info2 & CI_INFO2_ALI_NACK_DETAIL) != 0)
        {
            ci.SetAliDBInfoNACK(dbInfo.c_str());
            item("aliNack", "responseTime", std::to_string(responseTime));
            ci.SetAliKEYNACK(CtigateEngineText(e, CSTA_EV_EL_ALI_KEY).c_str());
            ci.SetAliTRKNACK(CtigateEngineText(e, CSTA_EV_EL_ALI_TRK).c_str());
            ci.SetAliRawDataNACK(CtigateEngineText(e, CSTA_EV_EL_ALI_RAW_DATA).c_str());
        }
    }

    // During an announcement only clearConnection is offered, on this
    // connection and on every appearance of the line.
    void announcementServices()
    {
        cCstaCallContext own;
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, own) != 0)
            return;
        const std::vector<unsigned> services{CI_SERVICE_CLEAR_CONNECTION};
        // The computed services may already be in the element from recomputeServices, so they are
        // taken out before the single service is written; the stored services are replaced as
        // well.
        ci.element()->RemoveElement("servicesPermitted");
        CstaAddServicesPermittedParam(*ci.element(), services);
        cCstaCallContext::setServicesPermitted(e.m_cstaCtxId, ConvertSPParmListToInt(services));
        // A connection without a key id has no further appearances to inform.
        if (own.m_keyId[0] == '\0')
            return;
        std::vector<cCstaCallContext> appearances;
        cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(reporting(), own.m_reportedCallId, appearances,
                                                           own.m_cstaCtxId);
        for (const cCstaCallContext& a : appearances)
            pending.push_back(otherContextEvent(a, e, services, true));
    }
};
} // namespace

int CstaHandleCallInformation(cCtigateEvent* event, cCstaCallContext* data)
{
    cCstaFctTrace fct("CstaHandleCallInformation");
    cCtigateEvent& e = *event;
    // Just a successful read of state NULL ends the context. When the read fails, the event is
    // processed as usual.
    int32_t stored = CSTA_NULL;
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, stored) == 0 && stored == CSTA_NULL)
    {
        CSTA_INF("[%s:%d] CstaHandleCallInformation: CallInfo in state NULL is not valid, delete the context",
                 e.m_cstaCtxId, e.m_seqId);
        return CTIGATE_RESULT_END;
    }
    auto owned = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    // The reference stays usable after the move below, because moving the unique_ptr hands over
    // the pointer and not the object; the event now holds it.
    cCtigateApplEvent& out = *owned;
    // Attached before the checks that follow, so an unexpected event id or a missing element
    // leaves an output on the event that carries no response element.
    e.attach(std::move(owned), CTIGATE_OUT_APPL_EVENT);
    if (e.m_eventId != EV_CSTA_CALLINFORMATION && e.m_eventId != EV_CSTAB_CALLINFORMATION)
    {
        CstaHandleUnexpected(event, data);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    sCallInfoRun run(e);
    if (run.ci.element() == nullptr)
        return CTIGATE_RESULT_NO_CHANGE;
    cElementBase& element = *run.ci.element();
    sCstaDeviceInfo active{};
    e.getEventDevice(CSTA_EV_EL_CALL_INFO_ACTIVE_DEVICE, active);
    // Both words are read before any step changes the stored flags. Everything below decides by
    // this snapshot.
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, run.word1);
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, run.word2, true);

    const bool forReporting = (e.m_eventInfo2 & CI_INFO2_NOT_FOR_REPORTING) == 0;
    CSTA_INF("[%s:%d] CstaHandleCallInformation: callInfoForReporting=%s", e.m_cstaCtxId, e.m_seqId,
             forReporting ? "true" : "false");
    // An intrusion or EXO call falls back when its cause is 36; with another cause the flags stay
    // and no fallback starts here. The conference test further down can overrule this value either
    // way.
    bool fallback = (run.word1 & (CI_FLAG_INTRUSION | CI_FLAG_EXO)) != 0 && e.m_cause == CI_CAUSE_INTRUSION_ENDED;

    // Intercom and broadcast calls carry the context's flow direction and
    // their private marker.
    if ((run.word2 & CI_FLAG2_INTERCOM) != 0 || (run.word1 & CI_FLAG_BROADCAST) != 0)
    {
        int32_t flow = 0;
        cCstaCallContext::getFlowDirection(e.m_cstaCtxId, flow);
        ciWriteFlow(element, flow);
        // When both marks are set, the intercom marker is written and the broadcast one is not.
        if ((run.word2 & CI_FLAG2_INTERCOM) != 0)
            CtigateSetIntercom(element, "");
        else
            CtigateSetPrivateItem(element, "broadcast", "");
    }
    // Follows the context's direction and uses the same path, so a direction in the event itself
    // has the last word. An event with "none" leaves the context's direction standing.
    ciWriteFlow(element, e.m_flowDirection);

    const bool cnim = (run.word2 & CI_FLAG2_CNIM) != 0;
    if (cnim && (e.m_eventInfo & CI_INFO_CNIM_DEVICE) != 0)
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(e.CreateXMLObjectFromDevice(active, nullptr, true, false));
        w->SetNumber("");
        ciWriteDevice(element, CI_CNIM_DEVICE, w.get());
    }
    element.SetData("connection/callID", e.m_cstaReportedCallId);
    // Without a connection device from the engine, the reporting device stands for the connection.
    const sCstaDeviceInfo& connection = e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
    std::unique_ptr<DeviceInSFRFormatWriter> connectionWriter(
        e.CreateXMLObjectFromDevice(connection, nullptr, true, false));
    std::unique_ptr<DeviceInSFRFormatWriter> activeWriter(e.CreateXMLObjectFromDevice(active, nullptr, true, false));
    // The line key goes when the engine leaves it out, and from the location
    // reports of a call not yet answered.
    if ((e.m_eventInfo2 & CI_INFO2_SUPPRESS_KEY) != 0 ||
        (!cnim && (run.word1 & CCFLAG_ESTABLISHED) == 0 && (e.m_eventInfo2 & CI_INFO2_ALI_ANY) != 0))
    {
        // Set on both writers before either is written, since connection and device must agree on
        // the key. For example, a location result of 0x1 on a call without the established flag
        // drops the key, unless the context has the CNIM flag.
        connectionWriter->SetLineKeySuppressed(true);
        activeWriter->SetLineKeySuppressed(true);
    }
    // With the CNIM flag the device element names the reporting device, not the active one.
    // Without it the active device is written, and when that is null the event has no device
    // element.
    if (cnim)
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(
            e.CreateXMLObjectFromDevice(e.m_reportingDevice, nullptr, true, false));
        w->SetTypeOfNumber("deviceNumber");
        ciWriteDevice(element, "device", w.get());
        if (pugi::xml_node id = element.GetNode("device/deviceIdentifier"))
            id.append_attribute("typeOfNumber").set_value("deviceNumber");
    }
    else if (!active.dnUriIsNull())
    {
        ciWriteDevice(element, "device", activeWriter.get());
        activeWriter->WriteMarksTo(element, "device/deviceIdentifier");
    }
    run.ci.SetConnectionDeviceIdNoDisplay(connectionWriter.get());
    // The marks are added to an element found by its path, so the connection's device id has to be
    // written first.
    connectionWriter->WriteMarksTo(element, "connection/deviceID");

    if (forReporting)
    {
        // A large-conference member falls back to a basic call once it is
        // no longer among the conference's participants.
        if ((run.word1 & CCFLAG_LCS_MEMBER) != 0)
        {
            if (inLargeConference(e))
            {
                CSTA_INF("[%s:%d] CstaHandleCallInformation: The reporting DN (%s) is in LC. Do not update ServPerm",
                         e.m_cstaCtxId, e.m_seqId, run.reporting());
                // Being a participant still cancels a fallback that the intrusion test had asked
                // for: the call remains a conference call and keeps its services.
                fallback = false;
            }
            else
                fallback = true;
        }
        if (fallback)
            run.fallBackToBasicCall();
        if ((e.m_eventInfo & CI_INFO_CALLING_DISPLAY_UPDATE) != 0)
        {
            run.writeCalling();
            cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_callingDevice).c_str());
        }
        // Tests the word as read on arrival, so an intrusion whose flag was just removed by the
        // fallback still comes through here and has its services computed from the updated
        // context.
        if ((run.word1 & CI_FLAG_INTRUSION) != 0 || cnim)
        {
            if (cnim)
            {
                // Stored before recomputeServices, which reloads the context and so sees the flag.
                int32_t bits = CI_FLAG2_CNIM_NO_DATA;
                cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits, true);
            }
            run.recomputeServices();
        }
    }
    else
        run.result = CTIGATE_RESULT_NO_CHANGE;

    // Location data does not depend on forReporting: an event marked as not for reporting still
    // carries it, though the calling device and services are left alone.
    if ((e.m_eventInfo2 & CI_INFO2_ALI_ANY) != 0)
        run.addLocationData();
    // Comes after the services were computed, so that clearConnection replaces them both in the
    // element and in the context. In the opposite order the full list would win.
    if ((e.m_eventInfo & CI_INFO_START_ANNOUNCEMENT) != 0 && e.m_cause == CI_CAUSE_ANNOUNCEMENT && forReporting)
        run.announcementServices();
    addMediaAndCharacteristics(run.ci, e);
    const std::string alternative = CtigateEngineText(e, CI_EL_ALT_DESTINATION);
    // The text is hex-coded together with its "altDestination=" prefix, so the element's content
    // begins with 616C74, the codes of "alt". An empty text leaves the element out.
    if (!alternative.empty())
        element.SetData(CI_ALT_DESTINATION, ciHexOf("altDestination=" + alternative));

    // Hands the finished element to the output already attached to the event. Every write to the
    // element has to come before this line.
    out.setCstaEvResponsePtr(run.ci.release());
    if (!run.pending.empty())
        out.setPendingEvents(std::move(run.pending));
    // Either no change, or the held state chosen by advanceHeldAppearances during a fallback; an
    // event not for reporting ends with no change.
    return run.result;
}
