// Device maintenance: registration changes of devices reported to the
// monitoring applications (BackInService, OutOfService, or for a desk device
// of a one-number service whose mobile client is in service a
// DeviceCapsChanged event to the CSTA-over-SIP monitors), the calls of
// departed contacts ended towards the applications, and the call contexts
// of keyset line appearances made and cleared as a physical device comes
// and goes.
#include "CstaMonitor.h"

#include "CstaCallContext.h"
#include "CstaCause.h"
#include "CstaControl.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSnapShot.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaXml.h"
#include "CtigateApplEvent.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// This value and MAINT_TAG_OUT_OF_SERVICE double as the eventTag argument of the maintenance
// methods, so the number that selects the behaviour is also the tag the event element is created
// with.
constexpr int MAINT_TAG_BACK_IN_SERVICE = 2180;
constexpr int MAINT_TAG_CAPS_CHANGED = 2181;
constexpr int MAINT_TAG_OUT_OF_SERVICE = 2182;
constexpr int MAINT_TAG_DEVICE = 1544;
constexpr int MAINT_TAG_CAUSE = 1150;
constexpr int MAINT_TAG_LOCAL_CONNECTION_INFO = 166;
constexpr int MAINT_TAG_DROPPED_CONNECTION = 1871;
constexpr int MAINT_TAG_RELEASING_DEVICE = 1872;
constexpr int MAINT_TAG_CONNECTION_CLEARED = 1870;
constexpr int MAINT_TAG_DESK_AVAILABLE = 2900;
// Set together with CSTA_QUEUED and CCFLAG_BRIDGED_APPEARANCE on an appearance whose line is
// connected elsewhere. An appearance made from a CSTA_HELDCONNECTED source gets the other two
// without this flag.
constexpr int32_t CCFLAG2_BRIDGED_CONNECTED = 0x100000;
// Services-permitted identifiers (the numbers ConvertSPParmListToInt knows).
constexpr unsigned MAINT_SP_ANSWER_CALL = 64;
constexpr unsigned MAINT_SP_RETRIEVE_CALL = 83;

// An unknown tag gives an empty string instead of null, because callers join the result into
// element paths with std::string.
const char* maintTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

// The buffer starts zeroed, so a conversion that writes nothing yields an empty string;
// adjustKeysetContexts relies on this when it tests the physical device for emptiness.
std::string maintInternational(const char* dn)
{
    char out[64] = {};
    CstaGetInternationalNumFormat(dn, out, nullptr, false, nullptr);
    return out;
}

// The device identifier of the reported device at path; a keyset line
// appearance carries its physical device.
void maintWriteDevice(cElementBase& element, const std::string& path, const char* dn, const char* physical)
{
    // The international form serves as the device text, while the DN is set as given. A null or
    // empty physical leaves the key id unset, which is how events for ordinary devices are
    // written.
    const std::string fqn = maintInternational(dn);
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(fqn.c_str(), fqn.c_str(), nullptr);
    writer.SetDn(dn);
    writer.SetDisplay(false);
    if (physical != nullptr && physical[0] != '\0')
        writer.SetKeyId(maintInternational(physical).c_str());
    writer.WriteTo(element, path);
    // The appearance travels as the device's key id mark.
    writer.WriteMarksTo(element, path);
}

// Takes ownership of the element and hands it to the event. sbaOnly holds the event back from
// applications without shared appearances; overSipOnly limits it to the CSTA-over-SIP monitors.
void maintSendFor(const char* dn, std::unique_ptr<cElementBase> element, bool sbaOnly, bool overSipOnly)
{
    cCtigateApplEvent event(dn, "", -1);
    if (sbaOnly)
        event.blockApplEventForNonSBAApplication(true);
    event.setOverSipMonitorsOnly(overSipOnly);
    event.setCstaEvResponsePtr(std::move(element));
    event.send(nullptr, 0);
}

// The one-number DN the mobile-client data of a DN names (service 248).
bool maintMobileClientOns(const char* dn, std::string& ons)
{
    // The record is its own search key: DN and service number go in, and the read fills in the
    // rest. True means the record was read, not that it names a device, so ons may come back
    // empty.
    SDAL::sMobileClientSvcData rec;
    CstaCopyText(rec.m_hdr.m_dn, 16, dn);
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    if (SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0) != SDAL::SDAL_OK)
        return false;
    ons = rec.m_cellDevice;
    return true;
}

// The alias has to be accepted before the request is made. A refused alias, a failed request or a
// non-zero return code counts as not registered, so in send_BIS_OOS_event a failed lookup lets the
// event go out.
bool maintEndpointRegistered(const char* dn)
{
    XLA::XlaEpInfoReqMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "ctigate");
    XLA::XlaEpInfoReplyMsg reply;
    return request.addAlias(dn) && XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == 0 &&
           reply.m_registered;
}

// Contexts with a one-number device are passed over by the clearing loops here;
// CheckClearConnectionEventsForOOS looks for such a call separately through getONSFromOND.
bool maintIsOnsLeg(const cCstaCallContext& c)
{
    return c.m_onsDevice[0] != '\0';
}

// A new context for the appearance P of the line's call in the source
// context, with its state and services as the source's state gives them.
void createAppearanceContext(const char* dn, const cCstaCallContext& source, const std::string& physical)
{
    CSTA_INF("Create cstacallcontext for DN %s with keyId %s", dn, physical.c_str());
    // The call's facts come from the source by copying the whole record. What belongs to the
    // appearance is then replaced: DN, key id, line flags, state, context id and services.
    cCstaCallContext copy = source;
    CstaCopyText(copy.m_deviceDN, sizeof copy.m_deviceDN, dn);
    CstaCopyText(copy.m_keyId, sizeof copy.m_keyId, physical.c_str());
    // The line is primary on the device whose number equals the line's own in international form,
    // and secondary on another device. The two flags exclude each other, so setting one clears the
    // one copied from the source.
    if (maintInternational(dn) == physical)
    {
        copy.m_flags = (copy.m_flags | CCFLAG_KEYSET_PRIMARYLINE) & ~CCFLAG_KEYSET_SECONDARYLINE;
        CSTA_INF("It is a primary line");
    }
    else
    {
        copy.m_flags = (copy.m_flags | CCFLAG_KEYSET_SECONDARYLINE) & ~CCFLAG_KEYSET_PRIMARYLINE;
        CSTA_INF("It is a secondaryline");
    }
    copy.m_flags &= ~CCFLAG_LCS_MEMBER;
    // The new appearance did not put the call on hold. Without the holding flag,
    // adjustKeysetContexts can remove this context when the device leaves, and does not take it as
    // a held source for further appearances.
    copy.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
    // With privacy on the line the appearance check is not made and allowed is false. Alerting
    // depends on noPrivacy alone, and there just for the trace.
    const bool noPrivacy = !hasKeysetPrivacy(dn);
    const bool allowed = noPrivacy && isLCallowedForKeysetAppearance(dn, physical.c_str());
    // When another call record is reported for the line, service() adds nothing, so the context is
    // stored with an empty list whatever the state below would offer.
    const bool grant = !cCstaCallContext::isOtherCallRecordForDnPresent(&source, true, source.m_reportedCallId);
    std::vector<unsigned> services;
    const auto service = [&](unsigned id) {
        if (grant)
            services.push_back(id);
    };
    // The break taken when allowed is false leaves the switch, not the function: the context is
    // still stored, with the state copied from the source and no services.
    switch (source.m_connectionState)
    {
    case CSTA_CONNECTED:
        if (!allowed)
            break;
        CSTA_INF("Create cstacallcontext because we found CSTA_CONNECTED appearance for DN %s with keyId %s", dn,
                 physical.c_str());
        // A call connected at another appearance is shown here as queued and can be answered to
        // join it. The bridged flag set next is also what lets the out-of-service pass recognise
        // this context later.
        copy.m_connectionState = CSTA_QUEUED;
        copy.m_flags |= CCFLAG_BRIDGED_APPEARANCE;
        copy.m_flags2 |= CCFLAG2_BRIDGED_CONNECTED;
        service(MAINT_SP_ANSWER_CALL);
        break;
    case CSTA_HOLD:
    case CSTA_HOLDONHELD:
        if (!allowed)
            break;
        if (source.m_connectionState == CSTA_HOLD)
            CSTA_INF("Create cstacallcontext because we found CSTA_HOLD appearancefor DN %s with keyId %s", dn,
                     physical.c_str());
        else
            CSTA_INF("Create cstacallcontext because we found CSTA_HOLDONHELD appearancefor DN %s with keyId %s", dn,
                     physical.c_str());
        // A held call keeps its hold state at the new appearance and can be retrieved from there.
        // CSTA_HOLD and CSTA_HOLDONHELD differ in their trace text alone.
        service(MAINT_SP_RETRIEVE_CALL);
        break;
    case CSTA_HELDCONNECTED:
        if (!allowed)
            break;
        CSTA_INF("Create cstacallcontext because we found CSTA_HELDCONNECTED appearancefor DN %s with keyId %s", dn,
                 physical.c_str());
        // Shown as queued and bridged like a connected call, but with no service offered.
        copy.m_connectionState = CSTA_QUEUED;
        copy.m_flags |= CCFLAG_BRIDGED_APPEARANCE;
        break;
    case CSTA_ALERTING:
        if (noPrivacy)
            CSTA_INF("Create cstacallcontext because we found CSTA_ALERTING appearancefor DN %s with keyId %s", dn,
                     physical.c_str());
        break;
    default: break;
    }
    // A context of its own: the store takes no record without an id.
    copy.createCstaCallContextId();
    // The copied mask describes what the source may do, so it is cleared before storing. The new
    // services are set afterwards by context id, which needs the record to be in shared memory
    // already.
    copy.m_servicesPermitted = 0;
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(copy);
    // Results 0 and -7 both go on to the services. Another result ends here, with no services set
    // and no creation traced.
    if (rc != 0 && rc != -7)
        return;
    cCstaCallContext::setServicesPermitted(copy.m_cstaCtxId, ConvertSPParmListToInt(services));
    CSTA_INF("Created cstacallcontext  %s for DN %s with keyId %s", copy.m_cstaCtxId, dn, physical.c_str());
}

// Keyset line contexts of the reported device after its physical device
// came or went.
void adjustKeysetContexts(int eventTag, const char* dn, const char* physicalDn)
{
    // Both passes walk this local list of copies, so contexts deleted from or added to shared
    // memory during a loop do not disturb it, and a newly made appearance is not visited as a
    // source.
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaCallContextsForDevice(contexts, dn, nullptr);
    CSTA_DET("Clear cstacallcontext for message = %d ", eventTag);
    // A line with a single context is left alone. With one context and an out-of-service tag,
    // control falls to the next test and returns there.
    if (eventTag == MAINT_TAG_OUT_OF_SERVICE && contexts.size() >= 2)
    {
        for (const cCstaCallContext& c : contexts)
        {
            // The stored key id goes through CstaGetServiceID before it is compared with
            // physicalDn as the caller gave it. The back-in-service pass instead converts
            // physicalDn and compares it with the raw key id.
            VString key{std::string_view(c.m_keyId)};
            CstaGetServiceID(key);
            if (key.IsEmpty() || std::strcmp(key.c_str(), physicalDn) != 0 || maintIsOnsLeg(c))
                continue;
            CSTA_INF("Check if we need to clear cstacallcontext %s for DN %s with keyId %s and physical DN %s and "
                     "state %d ",
                     c.m_cstaCtxId, dn, c.m_keyId, physicalDn, c.m_connectionState);
            // Removes what createAppearanceContext makes for a passive appearance: queued and
            // bridged, or held without being the holder. A context that takes part in the call
            // itself, such as a connected one or the holder's, stays.
            const bool bridgedQueued =
                c.m_connectionState == CSTA_QUEUED && (c.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0;
            const bool heldElsewhere = (c.m_connectionState == CSTA_HOLD || c.m_connectionState == CSTA_HOLDONHELD) &&
                                       (c.m_flags2 & CCFLAG2_HOLDING_CTX) == 0;
            if (!bridgedQueued && !heldElsewhere)
                continue;
            CSTA_INF("Clear cstacallcontext for DN %s with keyId %s", dn, c.m_keyId);
            if (cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId) != 0)
                CSTA_ERR("Clear cstacallcontext fo: Failed to remove context entry %s.\n", c.m_cstaCtxId);
        }
        return;
    }
    if (eventTag != MAINT_TAG_BACK_IN_SERVICE || contexts.empty())
        return;
    // Key ids made by createAppearanceContext are in international form, so the returning device
    // is converted once before the comparisons. An empty result skips the contexts one by one.
    const std::string physical = maintInternational(physicalDn);
    for (const cCstaCallContext& c : contexts)
    {
        CSTA_INF("Check if we need to create cstacallcontext for DN %s with  physical DN %s", dn, physical.c_str());
        // A context without a key id is no keyset appearance, and one whose key id is the
        // returning device already belongs to it and needs no copy.
        if (c.m_keyId[0] == '\0' || physical.empty() || physical == c.m_keyId)
            continue;
        CSTA_INF("Found for DN %s a keyId %s and another appearance in state %d ", dn, c.m_keyId, c.m_connectionState);
        // Picks the contexts that can serve as a source: connected and established, held by the
        // holder itself, held-connected, or alerting. Queued bridged contexts are left out, so a
        // passive appearance is not copied from another passive one.
        const bool carries = (c.m_connectionState == CSTA_CONNECTED && (c.m_flags & CCFLAG_ESTABLISHED) != 0) ||
                             ((c.m_connectionState == CSTA_HOLD || c.m_connectionState == CSTA_HOLDONHELD) &&
                              (c.m_flags2 & CCFLAG2_HOLDING_CTX) != 0) ||
                             c.m_connectionState == CSTA_HELDCONNECTED || c.m_connectionState == CSTA_ALERTING;
        if (carries)
            createAppearanceContext(dn, c, physical);
    }
}
} // namespace

// Decides whether the caller should send the BackInService or OutOfService event, and does not
// send it. False means the other device of the one-number pair still keeps the service reachable,
// or the tag is neither of the two. The one event sent from here is DeviceCapsChanged, through
// send_devCapChanged_event_forYRVO.
bool CstaMonitor::send_BIS_OOS_event(int eventTag, const char* dn, bool regChange)
{
    if (eventTag != MAINT_TAG_BACK_IN_SERVICE && eventTag != MAINT_TAG_OUT_OF_SERVICE)
        return false;
    const bool bis = eventTag == MAINT_TAG_BACK_IN_SERVICE;
    std::string ons;
    // A mobile client is judged by the registration of the one-number device it names: while that
    // one is registered, the client's coming or going does not change the state of the service.
    if (maintMobileClientOns(dn, ons))
    {
        if (maintEndpointRegistered(ons.c_str()))
        {
            CSTA_INF("%s", bis ? "BIS: physical device already registered, no BIS event"
                               : "OOS : YRVO released , ONS not released, NO OOS event");
            return false;
        }
        CSTA_INF("%s", bis ? "BIS: YRVO 1st device to register: send BIS event"
                           : "OOS : YRVO released , ONS released, send OOS event");
        return true;
    }
    // Reached when dn has no mobile-client record. Without the desk service the device stands
    // alone, so its own change is reported. The DN is cut to 15 characters for this lookup.
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(std::string(dn).substr(0, 15).c_str(),
                                                          SDAL::SDAL_SVC_ONS_DESK_DEVICE, 0))
    {
        CSTA_INF("%s", bis ? "BIS: No ONS service, send BIS event" : "OOS: No ONS service, send OOS event");
        return true;
    }
    SDAL::sOndSvcData desk;
    CstaCopyText(desk.m_hdr.m_dn, 16, dn);
    desk.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    // A failed read, like an empty mobile number below, leaves no partner to ask, so the event is
    // sent rather than withheld.
    if (SDAL::SdalSvcDataModifier::readServiceData(&desk, sizeof desk, 0) != SDAL::SDAL_OK)
    {
        CSTA_INF("%s", bis ? "Error in reading ONS data, send BIS event"
                           : "OOS: Error in reading ONS data, send OOS event");
        return true;
    }
    const std::string mobile = std::string(desk.m_deskNumber).substr(0, 15);
    if (mobile.empty())
    {
        CSTA_INF("%s", bis ? "BIS: No YRVO service, send BIS event"
                           : "OOS: NO YRVO data , ONS released, send OOS event");
        return true;
    }
    // A mobile client without subscriber or status data counts as in service in deviceInService,
    // so missing data suppresses the event here, whereas a failed lookup in the mobile-client
    // branch above lets it through.
    if (cCstaSnapshotDevice::deviceInService(mobile.c_str()))
    {
        CSTA_INF("%s", bis ? "BIS: physical is not the 1st device to register: no BIS event"
                           : "OOS: physical released, ONS not released, NO OOS event");
        // The service as a whole stays up, so the monitors learn just that the desk phone came or
        // went. Back in service passes deskReleased as false, which the event writes as "true" for
        // desk available.
        if (regChange)
            send_devCapChanged_event_forYRVO(dn, !bis);
        CSTA_INF("%s", bis ? "first physical registration: send Device Capabilities Changed event"
                           : "last physical de-registration: send Device Capabilities Changed event");
        return false;
    }
    CSTA_INF("%s", bis ? "BIS: physical is the 1st device to register: send BIS event"
                       : "OOS: physical released, ONS released, send OOS event");
    return true;
}

void CstaMonitor::send_devCapChanged_event_forYRVO(const char* dn, bool deskReleased)
{
    auto event = cElementBase::Create(MAINT_TAG_CAPS_CHANGED, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event == nullptr)
        return;
    maintWriteDevice(*event, std::string(maintTagName(MAINT_TAG_DEVICE)) + "/" + maintTagName(cstatag::DeviceIdentifier), dn, nullptr);
    const char* cause = CstaCauseEcmaName(CSTA_CAUSE_NORMAL);
    // The literal covers a cause without an ECMA name, so the text set here is not taken from a
    // null pointer.
    event->SetData(maintTagName(MAINT_TAG_CAUSE), cause != nullptr ? cause : "normal");
    pugi::xml_node priv = CstaVendorPrivateNode(*event);
    priv.append_child((std::string(XMLData::VendorPrefix()) + ":" + maintTagName(MAINT_TAG_DESK_AVAILABLE)).c_str())
        .text()
        .set(deskReleased ? "false" : "true");
    // Addressed to the desk device's own DN and limited to the CSTA-over-SIP monitors.
    maintSendFor(dn, std::move(event), false, true);
}

void CstaMonitor::SendClearConnectionEventForOOS(const char* dn, const cCstaCallContext& ctx)
{
    char rcid[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, rcid);
    CSTA_INF("SendClearConnectionEventForOOS: reported call id %s for DN %s", rcid, dn);
    // The context is removed before anything is sent, and a failed removal sends nothing. ctx has
    // to be the caller's own copy, as it is still read after the shared record is gone.
    if (cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.m_cstaCtxId) != 0)
    {
        CSTA_ERR("SendClearConnectionEventForOOS: Failed to remove context entry %s.\n", ctx.m_cstaCtxId);
        return;
    }
    CSTA_INF("SendClearConnectionEventForOOS: %s Context entry removed successfully.\n", ctx.m_cstaCtxId);
    auto cleared = cElementBase::Create(MAINT_TAG_CONNECTION_CLEARED, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (cleared == nullptr)
        return;
    // The dropped connection carries the call id and the device; the releasing device is the same
    // DN, since the device itself left the call.
    const std::string dropped = maintTagName(MAINT_TAG_DROPPED_CONNECTION);
    cleared->SetData(dropped + "/" + maintTagName(cstatag::CallId), rcid);
    maintWriteDevice(*cleared, dropped + "/" + maintTagName(cstatag::DeviceId), dn, nullptr);
    maintWriteDevice(*cleared, std::string(maintTagName(MAINT_TAG_RELEASING_DEVICE)) + "/" + maintTagName(cstatag::DeviceIdentifier), dn,
                nullptr);
    cleared->SetData(maintTagName(MAINT_TAG_LOCAL_CONNECTION_INFO), "null");
    cleared->SetData(maintTagName(MAINT_TAG_CAUSE), "maintenance");
    maintSendFor(dn, std::move(cleared), false, false);
}

void CstaMonitor::CheckClearConnectionEventsForOOS(const char* dn)
{
    // The device may still be in service by its subscriber data or registration status; then its
    // calls are kept. This makes the call harmless to repeat for a device that has come back.
    if (cCstaSnapshotDevice::deviceInService(dn))
        return;
    CSTA_INF("CheckClearConnectionEventsForOOS:Device %s not in service", dn);
    const std::string device = std::string(dn).substr(0, 32);
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaCallContextsForDevice(contexts, device.c_str(), nullptr);
    for (const cCstaCallContext& c : contexts)
    {
        // The scan stops, rather than skips, at the first context of another DN, so it depends on
        // the device's own contexts standing at the front of the list. The DN is compared in its
        // form cut to 32 characters.
        if (device != c.m_deviceDN)
            break;
        if (!maintIsOnsLeg(c))
            SendClearConnectionEventForOOS(dn, c);
    }
    cCstaCallContext onsCall;
    // Zero means a call was found in which this device serves as the one-number device. That call
    // is cleared under the DN of its own context, not under dn.
    if (cCstaCallContext::getONSFromOND(maintInternational(dn).c_str(), onsCall) == 0)
    {
        CSTA_INF("CheckClearConnectionEventsForOOS:OOS device (%s) reported as OND for %s", dn, onsCall.m_deviceDN);
        SendClearConnectionEventForOOS(onsCall.m_deviceDN, onsCall);
    }
}

void CstaMonitor::SendDeviceMaintenanceEvent(int eventTag, const char* dn, bool regChange, const char* secondaryDn)
{
    if (dn == nullptr)
        return;
    // A secondary DN marks the change of a keyset line appearance: dn is then the line and
    // secondaryDn its physical device.
    const bool keyset = secondaryDn != nullptr && secondaryDn[0] != '\0';
    // Stays -1 for keyset appearances and keyset subscribers, whose contacts are not counted, so
    // the contacts == 1 test further down cannot hold for them.
    int contacts = -1;
    if (keyset)
        CSTA_INF("Keyset functionality: (%s/%s), global registration status %s changed", dn, secondaryDn,
                 regChange ? "has" : "hasn't");
    else
    {
        RSS::SubscriberSvc sub;
        CstaCopyText(sub.m_SubscriberID, sizeof sub.m_SubscriberID, dn);
        if (RSS::isSubKeyset(sub))
            CSTA_INF("(%s) is a keyset subscriber", dn);
        else
        {
            bool singleUaCsta = false;
            contacts = GetNumberOfContacts(dn, singleUaCsta);
            CSTA_DET("Device %s has %d contact(s)", dn, contacts);
            // Contacts remain although one went out of service, so just the calls of departed
            // contacts are ended, before the device event is decided.
            if (eventTag == MAINT_TAG_OUT_OF_SERVICE && contacts >= 1)
            {
                XLA::XlaContactInfoRequestMsg request;
                std::snprintf(request.m_requester, sizeof request.m_requester, "%s",
                              cstaControl.m_logicalName.c_str());
                request.m_numAliases = 1;
                request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
                CstaCopyText(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, dn);
                // The reply is borrowed by reference, so it is reset before the request, and the
                // contacts are copied into a separate vector before further calls are made.
                XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
                reply = XLA::XlaContactListReplyMsg();
                // Without the contact list it is unknown which calls survive. The whole method
                // ends here, so no maintenance event is sent either.
                if (XLA::xlaGetContactList(request, reply) != 1)
                {
                    CSTA_INF("Could not get the contact list for DN, returning");
                    return;
                }
                const std::vector<XLA::XlaContact> left(reply.m_contacts, reply.m_contacts + reply.m_numContacts);
                std::vector<cCstaCallContext> calls;
                cCstaCallContext::getCstaCallContextsForDevice(calls, dn, nullptr);
                for (const cCstaCallContext& c : calls)
                {
                    // One-number legs and contexts without a contact address cannot be matched to
                    // a contact and are left as they are.
                    if (maintIsOnsLeg(c) || c.m_contactIPAddress[0] == '\0')
                        continue;
                    bool stays = false;
                    // Host and port must both match. A call at port 5060 is cleared when the
                    // remaining contact has the same host but port 5062; an empty list clears each
                    // call that reaches this test.
                    for (const XLA::XlaContact& k : left)
                        stays = stays || (std::strcmp(k.m_host, c.m_contactIPAddress) == 0 && k.m_port == c.m_contactPort);
                    if (!stays)
                        SendClearConnectionEventForOOS(dn, c);
                }
            }
        }
    }
    // Decided for the original dn, before a mobile client is replaced by its one-number device.
    // The replacement happens just when the event is to be sent, and an empty number keeps dn.
    const bool send = send_BIS_OOS_event(eventTag, dn, regChange);
    std::string reported = dn;
    if (send)
    {
        CSTA_INF("send_BIS_OOS_event : event send");
        std::string ons;
        if (maintMobileClientOns(dn, ons) && !ons.empty())
        {
            CSTA_INF("Replace original p_DN = %s with ONS device ONS = %s", dn, ons.c_str());
            reported = ons;
        }
    }
    if (eventTag != MAINT_TAG_BACK_IN_SERVICE && eventTag != MAINT_TAG_OUT_OF_SERVICE)
    {
        CSTA_INF("bad id %d received in SendDeviceMaintenanceEvent", eventTag);
        return;
    }
    auto event = cElementBase::Create(eventTag, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event == nullptr)
        return;
    maintWriteDevice(*event, std::string(maintTagName(MAINT_TAG_DEVICE)) + "/" + maintTagName(cstatag::DeviceIdentifier), reported.c_str(),
                keyset ? secondaryDn : nullptr);
    // Runs after the event is built but before it is sent, so applications see the calls cleared
    // ahead of OutOfService. It does not depend on send, and does nothing if the reported device
    // is still in service.
    if (eventTag == MAINT_TAG_OUT_OF_SERVICE && !keyset && contacts == 1)
        CheckClearConnectionEventsForOOS(reported.c_str());
    // When one appearance changes but the line's global registration does not, the event goes out
    // even if send is false, though just to applications with shared appearances. With a global
    // change, send decides and the event is not limited that way.
    const bool sbaOnly = keyset && !regChange;
    if (send || sbaOnly)
        maintSendFor(reported.c_str(), std::move(event), sbaOnly, false);
    // Contexts are adjusted after the event has been handed over, and also when none was sent,
    // because the appearances follow the physical device and not the reporting decision.
    if (keyset)
        adjustKeysetContexts(eventTag, reported.c_str(), secondaryDn);
}
