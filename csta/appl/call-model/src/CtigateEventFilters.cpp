// Per-application event filters: each filter looks at one setting of the
// receiving application and, where the event must change for it, returns a
// changed copy (null: no change).
#include "CtigateEventFilters.h"

#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace ctigate_event_filters
{
using tElement = std::unique_ptr<cElementBase>;

constexpr const char* PRIVATE_PATH = "extensions/privateData/private";
constexpr int32_t INTERNAL_APPLICATION = static_cast<int32_t>(0x80000001u);

// Vendor private elements the filters strip, by local name (any prefix):
// keyOperation and extendedServicesPermitted are what the writers of this
// program put there; the other names belong to the features that add them.
constexpr const char* PRIV_KEY_OPERATION = "keyOperation";
constexpr const char* PRIV_BROADCAST = "broadcast";
constexpr const char* PRIV_EXTENDED_SP = "extendedServicesPermitted";
constexpr const char* PRIV_EXTENDED_MAKE_BUSY = "extendedMakeBusyList";
constexpr const char* PRIV_FORWARDING_CAPS_CHANGE = "forwardingCapsChange";
constexpr const char* PRIV_DND_RESUME = "DNDResume";
constexpr const char* PRIV_ONS_CALL = "onsCall";
constexpr const char* PRIV_EXTENDED_CAUSE = "extendedCauseCode";
constexpr const char* PRIV_JOINED_CALL = "joinedCall";
constexpr const char* PRIV_VIRTUAL_DESK_PHONE = "virtualDeskPhone";
// The emergency list also holds the three answers of a location request
// (found, timed out, refused): "aliData" is the found answer's container as
// call information writes it, "aliAck" the same answer as a location
// request's response names it.
constexpr std::initializer_list<const char*> PRIV_EMERGENCY = {"emergencyCallInfo", "emergencyLocation",
                                                               "emergencyCallbackNumber", "emergencyCallType",
                                                               "emergencyServiceZone", "emergencyRouting",
                                                               "trunkSeizureTime", "abandonedCallTime",
                                                               "trunkReleaseTime", "aliAck", "aliData",
                                                               "aliTimeout", "aliNack"};

constexpr int32_t FLAG_CONSULTATION_HOLD = 0x10000;
constexpr int32_t FLAG2_KEYSET_SECONDARY_OFFER = 0x40000;
constexpr int EVENTINFO_LAST_REDIRECTION = 0x400;
constexpr int EVENTINFO_ASSUME_NULL = 0x20000000;
constexpr int32_t ENGINE_LAST_DIVERTED_DEVICE = 82;

bool named(const cElementBase& e, const char* name) { return std::strcmp(e.GetName(), name) == 0; }

// Whether the element has one of the names (its name looked up once).
bool namedAny(const cElementBase& e, std::initializer_list<const char*> names)
{
    const char* name = e.GetName();
    for (const char* n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

const char* localName(const char* qualified)
{
    const char* colon = std::strchr(qualified, ':');
    return colon != nullptr ? colon + 1 : qualified;
}

// The private element's child of that local name (any prefix).
// The child of that local name of a private element.
pugi::xml_node childNamed(pugi::xml_node priv, const char* name)
{
    for (pugi::xml_node c : priv.children())
        if (std::strcmp(localName(c.name()), name) == 0)
            return c;
    return pugi::xml_node();
}

pugi::xml_node privateChild(const cElementBase& e, const char* name)
{
    return childNamed(e.GetNode(PRIVATE_PATH), name);
}

// The private element of the element a filter looks at, found once for the
// filters that ask while the element is the same (a walk of three levels
// each time otherwise). The chain forgets it whenever a filter gives a new
// copy.
class cPrivateLookup
{
public:
    pugi::xml_node of(const cElementBase& e)
    {
        if (m_of != &e)
        {
            m_node = e.GetNode(PRIVATE_PATH);
            m_of = &e;
        }
        return m_node;
    }
    void forget() { m_of = nullptr; }

private:
    const cElementBase* m_of = nullptr;
    pugi::xml_node m_node;
};

bool hasAnyPrivate(pugi::xml_node priv, std::initializer_list<const char*> tags)
{
    if (!priv)
        return false;
    // Each child once against every name (a private element holds a few
    // children, the emergency list thirteen names).
    for (pugi::xml_node c : priv.children())
    {
        const char* local = localName(c.name());
        for (const char* t : tags)
            if (std::strcmp(local, t) == 0)
                return true;
    }
    return false;
}

// Removes the named private elements from the copy; an empty private
// element takes the whole extensions element with it.
bool removePrivate(cElementBase& copy, std::initializer_list<const char*> tags)
{
    bool removed = false;
    for (const char* t : tags)
        for (pugi::xml_node c = privateChild(copy, t); c; c = privateChild(copy, t))
        {
            c.parent().remove_child(c);
            removed = true;
        }
    pugi::xml_node priv = copy.GetNode(PRIVATE_PATH);
    if (priv && !priv.first_child())
        copy.RemoveElement("extensions");
    return removed;
}

// Remove-in-place: a copy only when something was there to remove.
tElement stripInPlace(const cElementBase& e, cPrivateLookup& look, std::initializer_list<const char*> tags)
{
    if (!hasAnyPrivate(look.of(e), tags))
        return nullptr;
    tElement copy = e.Clone();
    if (copy == nullptr)
        return nullptr;
    removePrivate(*copy, tags);
    return copy;
}

// Whether removePrivate would change the element for that name: a private
// child of the name, or a private element without children (which takes
// the extensions with it).
bool stripChanges(const cElementBase& e, cPrivateLookup& look, const char* tag)
{
    const pugi::xml_node priv = look.of(e);
    return priv && (!priv.first_child() || childNamed(priv, tag));
}

// Detach-and-restore: a new element whenever the removal changes anything
// (null, as for no change, when it would give the same element).
tElement stripAlways(const cElementBase& e, cPrivateLookup& look, const char* tag)
{
    if (!stripChanges(e, look, tag))
        return nullptr;
    tElement copy = e.Clone();
    if (copy == nullptr)
    {
        CSTA_ERR("Could not create new element after stripping to %s", e.GetName());
        return nullptr;
    }
    removePrivate(*copy, {tag});
    return copy;
}

// The two settings most filters ask of the receiving application, read at
// most once for one run of the chain (a run sees one application, whose
// settings do not change while it runs): each read copies the
// application's record.
struct sAppFlags
{
    int32_t handle;
    signed char v8 = -1;   // -1: not read yet
    signed char sba = -1;
};
thread_local sAppFlags* tAppFlags = nullptr;

class cAppFlagsScope
{
public:
    explicit cAppFlagsScope(int32_t h) : m_flags{h}, m_outer(tAppFlags) { tAppFlags = &m_flags; }
    ~cAppFlagsScope() { tAppFlags = m_outer; }
    cAppFlagsScope(const cAppFlagsScope&) = delete;
    cAppFlagsScope& operator=(const cAppFlagsScope&) = delete;

private:
    sAppFlags m_flags;
    sAppFlags* m_outer;
};

template <bool (*Read)(int32_t)>
bool appFlag(int32_t h, signed char sAppFlags::*slot)
{
    if (tAppFlags == nullptr || tAppFlags->handle != h)
        return Read(h);
    signed char& v = tAppFlags->*slot;
    if (v < 0)
        v = Read(h) ? 1 : 0;
    return v != 0;
}

bool v8(int32_t h)
{
    return appFlag<&CstaVytData::getCstaEnablePrivateDataPresentationV8>(h, &sAppFlags::v8);
}

// The same question for the filters that read the internal application as
// handle -1.
bool v8Mapped(int32_t h) { return v8(h == INTERNAL_APPLICATION ? -1 : h); }

bool sba(int32_t h) { return appFlag<&CstaVytData::getCstaEnableSharedBridgedAppearances>(h, &sAppFlags::sba); }

// The services of a copy that goes to application h only: the extended
// list is not built for an application whose send strips it again.
void addServicesFor(int32_t h, cElementBase& copy, const std::vector<unsigned>& services)
{
    std::optional<cExtendedListUnwanted> unwanted;
    if (!CstaVytMessage::TakesExtendedServicesPermitted(h))
        unwanted.emplace(copy);
    CstaAddServicesPermittedParam(copy, services);
}

bool readContext(const char* id, cCstaCallContext& ctx)
{
    return id != nullptr && *id != '\0' && cCstaCallContext::getCstaCallContextFromSharedMemory(id, ctx) == 0;
}

// The filters below that read the event's context get it read once for the
// whole chain (null when it cannot be read): nothing in the chain writes it.
tElement filterServicesPermitted(const cElementBase& e, int32_t h, const cCstaCallContext* stored,
                                 cCtigateEvent* event)
{
    if (stored == nullptr)
    {
        CSTA_WRN("filterServicesPermitted(): pCallCtxId NULL or failed to get CSTA call context. Return without any "
                 "change");
        return nullptr;
    }
    const cCstaCallContext& ctx = *stored;
    if (sba(h) || (ctx.m_flags & CCFLAG_KEYSET_SECONDARYLINE) == 0)
        return nullptr;
    CSTA_INF("filterServicesPermitted(): application with connHndl=%d NOT SBA and Keyset Secondary Line", h);
    const bool hadSp = e.HasElement("servicesPermitted");
    if (!hadSp && !privateChild(e, PRIV_EXTENDED_SP))
    {
        CSTA_INF("filterServicesPermitted(): NO SP found - Nothing to do");
        return nullptr;
    }
    tElement copy = e.Clone();
    if (copy == nullptr)
        return nullptr;
    copy->RemoveElement("servicesPermitted");
    removePrivate(*copy, {PRIV_EXTENDED_SP});
    // The state the outgoing event's services were computed with when it
    // was not the stored one; a connection that its Diverted event reports
    // as gone counts as in Null. Without an outgoing event the context's own
    // state counts.
    int state = -1;
    if (event != nullptr)
        if (const auto* out = dynamic_cast<const cCtigateApplEvent*>(event->outgoing()); out != nullptr)
        {
            state = out->alteredConnectionState();
            if (state == -1 && named(e, "DivertedEvent") && (event->m_eventInfo & EVENTINFO_ASSUME_NULL) != 0 &&
                event->m_localConnectionState == CSTA_NULL)
                state = CSTA_NULL;
        }
    if (named(e, "CallInformationEvent"))
        state = -1;
    std::vector<unsigned> services;
    SPRule_Keyset(ctx, services, state);
    addServicesFor(h, *copy, services);
    return copy;
}

tElement filterdeskphonefornonYRVO(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (!named(e, "DeviceCapsChangedEvent") || v8(h))
        return nullptr;
    return stripAlways(e, look, PRIV_VIRTUAL_DESK_PHONE);
}

tElement filterLastRedirection(const cElementBase& e, int32_t h, cCtigateEvent* event)
{
    const char* last = "lastRedirectionDevice";
    if (!named(e, "EstablishedEvent") || event == nullptr || (event->m_eventInfo & EVENTINFO_LAST_REDIRECTION) == 0 ||
        sba(h) || !e.HasElement(last))
    {
        CSTA_DET("filterLastRedirection(): Not for this established event");
        return nullptr;
    }
    CSTA_DET("filterLastRedircet for non SBA");
    sCstaDeviceInfo device{};
    if (event->m_pUceMessage != nullptr)
        event->m_pUceMessage->getDeviceField(ENGINE_LAST_DIVERTED_DEVICE, device);
    tElement copy = e.Clone();
    if (copy == nullptr)
        return nullptr;
    copy->RemoveElement(last);
    std::unique_ptr<DeviceInSFRFormatWriter> writer(event->CreateXMLObjectFromDevice(device, nullptr, false, false));
    const std::string path = std::string(last) + "/deviceIdentifier";
    if (writer != nullptr && !writer->Identifier().empty())
        copy->SetData(path, writer->Identifier());
    else if (writer != nullptr && !writer->Text().empty())
        writer->WriteTo(*copy, path);
    else
        copy->SetData(path, "notKnown");
    return copy;
}

tElement filterKeyOperationCause(const cElementBase& e, int32_t h, const cCstaCallContext* stored)
{
    if (stored == nullptr)
    {
        CSTA_WRN("filterKeyOperationCause(): pCallCtxId NULL or failed to get CSTA call context. Return without any "
                 "change");
        return nullptr;
    }
    const cCstaCallContext& ctx = *stored;
    if (!sba(h) || !namedAny(e, {"EstablishedEvent", "OfferedEvent"}) ||
        (ctx.m_flags2 & FLAG2_KEYSET_SECONDARY_OFFER) == 0)
        return nullptr;
    CSTA_INF("filterKeyOperationCause(): application with connHndl=%d SBA Enabled and secondary line - Check for "
             "keyoperation cause",
             h);
    if (!e.HasElement("cause"))
    {
        CSTA_INF("filterKeyOperationCause(): NO cause found - Nothing to do");
        return nullptr;
    }
    tElement copy = e.Clone();
    if (copy == nullptr)
        return nullptr;
    copy->SetData("cause", "keyOperation");
    CSTA_INF("filterKeyOperationCause(): keyOperation cause added");
    return copy;
}

tElement filter911PrivateData(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (CstaVytData::getCstaEnable911PrivateDataPresentation(h))
    {
        CSTA_INF("filter911PrivateData(): application with connHndl=%d is 911 Enabled", h);
        return nullptr;
    }
    tElement copy = stripInPlace(e, look, PRIV_EMERGENCY);
    if (copy)
        CSTA_INF("filter911PrivateData(): 911 related private data removed");
    else
        CSTA_INF("filter911PrivateData(): No 911 related private data found - Nothing to do");
    return copy;
}

tElement filterExtendedCauseCode(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (v8(h))
    {
        CSTA_INF("filterExtendedCauseCode(): application with connHndl=%d has PrivateDataPresentationV8 enabled", h);
        return nullptr;
    }
    tElement copy = stripInPlace(e, look, {PRIV_EXTENDED_CAUSE});
    if (copy)
        CSTA_INF("filterExtendedCauseCode(): Extended cause code has been removed from the private data");
    else
        CSTA_INF("filterExtendedCauseCode(): No extended cause code found in the private data - Nothing to do");
    return copy;
}

tElement filterJoinedCallPrivateData(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (v8(h))
    {
        CSTA_INF("filterJoinedCallPrivateData(): application with connHndl=%d has PrivateDataPresentationV8 enabled",
                 h);
        return nullptr;
    }
    tElement copy = stripInPlace(e, look, {PRIV_JOINED_CALL});
    if (copy)
        CSTA_INF("filterJoinedCallPrivateData(): Joined Call private data have been removed from the private data");
    else
        CSTA_INF("filterJoinedCallPrivateData(): No Joined Call private data found in the private data - Nothing "
                    "to do");
    return copy;
}

tElement filterKeyOperationPrivateData(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (!sba(h))
        return nullptr;
    CSTA_INF("filterKeyOperationPrivateData(): application with connHndl=%d SBA Enabled", h);
    tElement copy = stripInPlace(e, look, {PRIV_KEY_OPERATION});
    if (copy)
        CSTA_INF("filterKeyOperationPrivateData(): keyOperation removed");
    else
        CSTA_INF("filterKeyOperationPrivateData(): NO keyOperation found - Nothing to do");
    return copy;
}

tElement addConsultationCall(const cElementBase& e, int32_t h, const cCstaCallContext* stored)
{
    if (stored == nullptr || (stored->m_flags & FLAG_CONSULTATION_HOLD) == 0 ||
        !CstaVytData::GetConsultationCallOnHold(h))
        return nullptr;
    const cCstaCallContext& ctx = *stored;
    if (!e.HasElement("servicesPermitted/callControlServices/clearConnection"))
        return nullptr;
    CSTA_INF("addConsultationCall: application with connHndl=%d has ConsultationOnHold provisioned and ctxId=%s has "
             "ConsultationOnHold flag set, adding Consultation to SP:servicesPermitted",
             h, ctx.m_cstaCtxId);
    tElement copy = e.Clone();
    if (copy == nullptr)
        return nullptr;
    std::vector<unsigned> services;
    ConvertIntToSPParmList(ctx.m_servicesPermitted | 0x20, services);
    addServicesFor(h, *copy, services);
    return copy;
}

tElement filterForwardingCapChange(const cElementBase& e, int32_t h)
{
    if (!named(e, "ForwardingEvent") || v8Mapped(h))
        return nullptr;
    CSTA_INF("CallForwarding Event sent to connection without CFPrivilegeChange support, strip forwardingCapsChange");
    tElement copy = e.Clone();
    if (copy != nullptr)
        removePrivate(*copy, {PRIV_FORWARDING_CAPS_CHANGE});
    return copy;
}

tElement filterExtendedHMBStatusList(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    // The agent events that carry the extended make-busy status.
    const bool agent = namedAny(e, {"AgentReadyEvent", "AgentNotReadyEvent", "AgentBusyEvent",
                                    "AgentWorkingAfterCallEvent", "AgentLoggedOnEvent", "AgentLoggedOffEvent"});
    if (!agent)
        return nullptr;
    const bool extended = v8Mapped(h);
    if (CstaTraceOn(CSTA_TRC_DET))
    {
        std::string ip;
        CstaConnectionRecord::getRemoteAddressText(h, ip);
        CSTA_DET("Application handle %d, ip=%s has extendedAgentStates %s", h, ip.c_str(),
                 extended ? "true" : "false");
    }
    if (extended)
        return nullptr;
    CSTA_INF("filterExtendedHMBStatusList: Agent Event sent to connection that is not enabled the extended agent "
             "states, strip extendedMakeBusyList");
    return stripAlways(e, look, PRIV_EXTENDED_MAKE_BUSY);
}

tElement filterDNDPrivateDataResume(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (!named(e, "DoNotDisturbEvent") || v8(h))
        return nullptr;
    CSTA_INF("filterDNDPrivateDataResume: DND event sent to the connection that is not enabled the Private Data "
             "presetation, strip DNDResume");
    return stripAlways(e, look, PRIV_DND_RESUME);
}

tElement filterBroadCastPrivateData(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (!namedAny(e, {"EstablishedEvent", "RetrievedEvent", "HeldEvent", "OriginatedEvent", "CallInformationEvent"}) ||
        v8(h))
        return nullptr;
    CSTA_INF("filterBroadCastPrivateData: The event sent to the connection that is not enabled the Private Data "
             "presetation, strip Broadcast privateData");
    return stripAlways(e, look, PRIV_BROADCAST);
}

tElement filterONSCallPrivateData(const cElementBase& e, int32_t h, cPrivateLookup& look)
{
    if (!named(e, "OfferedEvent") || v8(h))
        return nullptr;
    CSTA_INF("filterONSCallPrivateData: The event sent to the connection that is not enabled the Private Data "
             "presetation, strip ONSCall privateData");
    return stripAlways(e, look, PRIV_ONS_CALL);
}

// Chains one filter: the current element is the last copy, else the given
// element.
struct sChain
{
    const cElementBase& original;
    tElement current;
    cPrivateLookup look;
    const cElementBase& now() const { return current ? *current : original; }
    bool take(tElement next)
    {
        if (!next)
            return false;
        current = std::move(next);
        look.forget();
        return true;
    }
};
tElement run(const cElementBase& element, int32_t h, const char* ctxId, cCtigateEvent* event)
{
    const cAppFlagsScope flags(h);
    sChain c{element, nullptr, {}};
    const bool withContext = ctxId != nullptr && *ctxId != '\0';
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    const cCstaCallContext* stored = withContext && readContext(ctxId, ctx) ? &ctx : nullptr;
    if (withContext)
    {
        c.take(filterServicesPermitted(c.now(), h, stored, event));
        c.take(filterdeskphonefornonYRVO(c.now(), h, c.look));
        c.take(filterLastRedirection(c.now(), h, event));
        c.take(filterKeyOperationCause(c.now(), h, stored));
        c.take(filter911PrivateData(c.now(), h, c.look));
        c.take(filterExtendedCauseCode(c.now(), h, c.look));
        c.take(filterJoinedCallPrivateData(c.now(), h, c.look));
    }
    c.take(filterKeyOperationPrivateData(c.now(), h, c.look));
    // With ConsultationCall added the event goes as it is now.
    if (withContext && c.take(addConsultationCall(c.now(), h, stored)))
        return std::move(c.current);
    // Each tail filter concerns its own kind of event: the first change ends.
    (void)(c.take(filterForwardingCapChange(c.now(), h)) ||
           c.take(filterExtendedHMBStatusList(c.now(), h, c.look)) ||
           c.take(filterDNDPrivateDataResume(c.now(), h, c.look)) ||
           c.take(filterBroadCastPrivateData(c.now(), h, c.look)) || c.take(filterONSCallPrivateData(c.now(), h, c.look)));
    return std::move(c.current);
}
} // namespace ctigate_event_filters

std::unique_ptr<cElementBase> filterEvents(const cElementBase& element, int32_t h, const char* ctxId,
                                           cCtigateEvent* event)
{
    return ctigate_event_filters::run(element, h, ctxId, event);
}
