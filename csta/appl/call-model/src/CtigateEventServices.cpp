// Services permitted in call-control events and the CallInformation updates
// of a device's other connections.
#include "CtigateEventServices.h"

#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaMonitorRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateKeptCallInformation.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The call-engine context id of a line reservation without a call.
const char* const LINE_RESERVATION = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// Event-information bits of the internal event.
constexpr int EVENTINFO_CNIM_NO_ASSOCIATE = 0x200000;
constexpr int EVENTINFO_NO_OTHER_LEGS_UPDATE = 0x40000000;
constexpr int EVENTINFO_ASSUME_NULL = 0x20000000;

constexpr int32_t FLAG_EXTERNAL_OND = 0x2000;
constexpr int32_t FLAG2_CNIM = 0x800;

std::string dataOf(const cElementBase& element, const char* path)
{
    std::string value;
    return element.GetData(path, value) ? value : std::string();
}

bool named(const cElementBase& element, const char* name) { return std::strcmp(element.GetName(), name) == 0; }

std::string reportedIdText(const cCstaCallContext& ctx)
{
    char text[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, text);
    return text;
}

// While a CallInformation of another context is sent, the current
// call-engine context id is that context's.
class cUceCtxScope
{
public:
    explicit cUceCtxScope(const char* uceCtxId)
    {
        std::memcpy(m_saved, CstaVytMessage::uceCtxStr, sizeof m_saved);
        // The form every setter writes: at most 32 characters, the first
        // two replaced by "F" when present.
        char* to = CstaVytMessage::uceCtxStr;
        const std::size_t n = uceCtxId != nullptr ? ::strnlen(uceCtxId, 32) : 0;
        if (n != 0)
            std::memcpy(to, uceCtxId, n);
        to[n] = '\0';
        for (std::size_t i = 0; i < 2 && i < n; ++i)
            to[i] = 'F';
    }
    ~cUceCtxScope() { std::memcpy(CstaVytMessage::uceCtxStr, m_saved, sizeof m_saved); }
    cUceCtxScope(const cUceCtxScope&) = delete;
    cUceCtxScope& operator=(const cUceCtxScope&) = delete;

private:
    char m_saved[sizeof CstaVytMessage::uceCtxStr];
};

// The monitors an event of the device goes to: its own and the bulk
// monitors that may watch it (as cCtigateApplEvent::send reads them).
std::list<CstaMonitorRecord> monitorsOf(const char* dn)
{
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    if (dn == nullptr || *dn == '\0' ||
        CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, monitors, count, true) != 0)
        monitors.clear();
    return monitors;
}

// The international number of a device as one internal event names it,
// formatted once for the CallInformation events of the device's
// connections (it depends on the device and the event alone).
class cDeviceNumber
{
public:
    explicit cDeviceNumber(const cCtigateEvent* event) : m_event(event) {}
    cDeviceNumber(const cDeviceNumber&) = delete;
    cDeviceNumber& operator=(const cDeviceNumber&) = delete;

    const char* of(const char* dn, bool& notKnown)
    {
        if (!m_formatted || m_dn != dn)
        {
            m_dn = dn;
            m_number[0] = '\0';
            m_notKnown = false;
            CstaGetInternationalNumFormat(dn, m_number, m_event, m_event != nullptr, &m_notKnown);
            m_formatted = true;
        }
        notKnown = m_notKnown;
        return m_number;
    }

private:
    const cCtigateEvent* m_event;
    bool m_formatted = false;
    std::string m_dn;
    char m_number[64] = {};
    bool m_notKnown = false;
};

// The CallInformation of one context; the internal event is that of the
// numbers (the device as it names it). A context just read from the store
// (stored) already holds the services the store has: when they are those
// computed now they are not written (nor replicated) again.
void sendCallInformation(const cCstaCallContext& ctx, int32_t connHandle, const char* monitorXrefId,
                         cDeviceNumber& numbers, bool stored = false)
{
    if (std::strncmp(ctx.m_uceCallContextId, LINE_RESERVATION, 32) == 0)
    {
        CSTA_INF("SP:NOT sending updated callInfo for line reservation ctxId %s", ctx.m_cstaCtxId);
        return;
    }
    if (ctx.m_connectionState == CSTA_NULL)
    {
        CSTA_INF("SP:NOT sending updated callInfo in NULL state ctxId %s", ctx.m_cstaCtxId);
        return;
    }
    CSTA_DET("SP:Sending updated callInfo for ctxId %s", ctx.m_cstaCtxId);
    std::vector<unsigned> services;
    GetServicesPermitted(&ctx, services, nullptr);
    const int32_t mask = ConvertSPParmListToInt(services);
    if (!stored || ctx.m_servicesPermitted != mask)
        cCstaCallContext::setServicesPermitted(ctx.m_cstaCtxId, mask);
    const bool sbaOnly = (ctx.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 ||
                         ((ctx.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && is_sba_connection_inactive_mode(&ctx));
    if (sbaOnly)
        CSTA_INF("SP:Sending updated callInfo for secondary line ctxId %s only for SBA enabled apps", ctx.m_cstaCtxId);
    const bool toMonitors = connHandle == CTIGATE_ALL_MONITORS && monitorXrefId == nullptr;
    std::list<CstaMonitorRecord> monitors;
    if (toMonitors)
    {
        monitors = monitorsOf(ctx.m_deviceDN);
        if (monitors.empty())
        {
            // No application would get the event: the services go only into
            // the context, as for an event that no monitor gets, and the
            // event is not built.
            CSTA_INF("Monitor record access failed or returned no list");
            cCtigateApplEvent::clearUpdateOtherLegs("clearing because no monitors for device");
            return;
        }
    }
    bool notKnown = false;
    const char* number = numbers.of(ctx.m_deviceDN, notKnown);
    // When none of the monitors' applications takes the extended list, the
    // delivery would strip it again: it is not built.
    const bool unwanted = toMonitors && CtigateNoneTakesTheExtendedList(monitors);
    // An update to the monitors sends the connection's kept element when it
    // was made from the same facts (and the texts it gave).
    cCtigateKeptCallInformation::sKeptElement* kept =
        toMonitors ? cCtigateKeptCallInformation::entryFor({&ctx, number, notKnown, &services, unwanted}) : nullptr;
    std::unique_ptr<cElementBase> info;
    if (kept != nullptr && kept->element != nullptr)
        info = std::move(kept->element);
    else
    {
        info = CtigateNewEventElement("CallInformationEvent");
        if (info == nullptr)
            return;
        std::unique_ptr<DeviceInSFRFormatWriter> writer(cCstaCallContext::CreateXMLWriter(ctx, number, notKnown));
        writer->WriteTo(*info, "device/deviceIdentifier");
        // The connection names the device without its display name.
        writer->SetDisplay(false);
        info->SetData("connection/callID", reportedIdText(ctx));
        writer->WriteTo(*info, "connection/deviceID");
        std::optional<cExtendedListUnwanted> unwantedList;
        if (unwanted)
            unwantedList.emplace(*info);
        CstaAddServicesPermittedParam(*info, services);
        if (kept != nullptr)
            kept->texts.clear();
    }

    cCtigateApplEvent out(ctx.m_deviceDN, ctx.m_cstaCtxId, -1);
    out.blockApplEventForNonSBAApplication(sbaOnly);
    const cUceCtxScope scope(ctx.m_uceCallContextId);
    if (toMonitors)
    {
        out.setCstaEvResponsePtr(std::move(info));
        out.setMonitors(std::move(monitors));
        if (kept == nullptr)
        {
            out.send(nullptr, 0);
            return;
        }
        // The element is lent to the event and comes back unchanged.
        out.keepTextsIn(&kept->texts);
        cCtigateKeptCallInformation::busy(*kept, true);
        out.send(nullptr, 0);
        cCtigateKeptCallInformation::busy(*kept, false);
        kept->element = out.takeElement();
        return;
    }
    info->SetData("monitorCrossRefID", monitorXrefId != nullptr ? monitorXrefId : "");
    CstaVytMessage::CstaSendXMLToApplication(*info, connHandle, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID, ctx.m_deviceDN, -1,
                                             nullptr);
}

// After a one-number-device alternation the partner appearance of the same
// call may have to show its new services too.
void refreshAfterOndAlternation(const cCstaCallContext& ctx, cCtigateEvent* event)
{
    std::vector<cCstaCallContext> others;
    const std::string rcid = reportedIdText(ctx);
    if (!cCstaCallContext::getCstaCallContextsForReportedCallId(others, rcid.c_str(), ctx.m_cstaCtxId) ||
        others.empty())
    {
        CSTA_INF("No match for dn(%s) found after ONDC alternate with rcid(%s)", ctx.m_deviceDN, rcid.c_str());
        return;
    }
    const cCstaCallContext& q = others.front();
    CSTA_INF("current state %d partner state %d", ctx.m_connectionState, q.m_connectionState);
    const bool sst = CheckRequestInStoredServicesPermitted(
        static_cast<unsigned>(GetCSTATags().GetIdFromString("SingleStepTransferCall")), q.m_servicesPermitted);
    const int mine = ctx.m_connectionState, theirs = q.m_connectionState;
    bool refresh = false;
    if (mine == CSTA_HOLD && theirs == CSTA_HELDCONNECTED)
        refresh = sst;
    else if (mine == CSTA_HOLDONHELD && theirs == CSTA_HOLDONHELD)
        refresh = sst;
    else if (mine == CSTA_CONNECTED && theirs == CSTA_CONNECTED)
        refresh = !sst;
    else if (mine == CSTA_HELDCONNECTED && theirs == CSTA_HOLD)
        refresh = !sst;
    if (!refresh)
        return;
    CSTA_DET("Sending CallInformation update to %s because of ONDC", q.m_deviceDN);
    SendCallInformationForContext(q, event, CTIGATE_ALL_MONITORS, nullptr);
    cCstaCallContext r(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getOtherCstaCtx(q.m_deviceDN, q.m_uceCallContextId, r) != 0 ||
        r.m_connectionState == CSTA_NULL)
        return;
    const bool transfer = CheckRequestInStoredServicesPermitted(
        static_cast<unsigned>(GetCSTATags().GetIdFromString("TransferCall")), r.m_servicesPermitted);
    const bool held = mine == CSTA_HOLD || mine == CSTA_HOLDONHELD;
    const bool active = mine == CSTA_HELDCONNECTED || mine == CSTA_CONNECTED;
    if ((held && transfer) || (active && !transfer))
    {
        CSTA_INF("Sending CallInformation update to %s partner's partner context because of ONDC", r.m_deviceDN);
        SendCallInformationForContext(r, event, CTIGATE_ALL_MONITORS, nullptr);
    }
}
} // namespace

void cCtigateApplEvent::setServicesPermitted(const char* pilotDn, cCtigateEvent* event)
{
    if (m_cstaResponse == nullptr || event == nullptr)
        return;
    cElementBase& m = *m_cstaResponse;
    if (!CtigateIsCallControlEvent(m.GetName()) || !CstaVytData::GetFlag(cstakey::SendingServicesPermittedEnabled) ||
        named(m, "CallClearedEvent"))
        return;
    const bool assumeNull = named(m, "DivertedEvent") && (event->m_eventInfo & EVENTINFO_ASSUME_NULL) != 0 &&
                            event->m_localConnectionState == CSTA_NULL;
    std::vector<unsigned> services;
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    const bool haveId = !m_callContextId.empty();
    if (haveId && !assumeNull && cCstaCallContext::getCstaCallContextFromSharedMemory(m_callContextId.c_str(), ctx) == 0)
    {
        GetServicesPermitted(&ctx, services, pilotDn);
        // A busy destination cannot be conferenced or transferred to.
        if (named(m, "FailedEvent") && dataOf(m, "cause") == "busy")
            services.erase(std::remove_if(services.begin(), services.end(),
                                          [](unsigned s) { return s == 70 || s == 86 || s == 87; }),
                           services.end());
        cCstaCallContext::setServicesPermitted(ctx.m_cstaCtxId, ConvertSPParmListToInt(services));
        if (m_updateOtherLegsServicesPermitted)
        {
            CSTA_DET("calling SendCallinfoFromOtherCtxs");
            SendCallInformationForOtherContexts(ctx, event, true);
            clearUpdateOtherLegs("clearing after update");
        }
        if ((named(m, "HeldEvent") || named(m, "RetrievedEvent")) && (ctx.m_flags & FLAG_EXTERNAL_OND) != 0)
            refreshAfterOndAlternation(ctx, event);
        if (!m_elementUnsent)
            CstaAddServicesPermittedParam(m, services);
        return;
    }
    if (haveId)
        CSTA_INF("SP: failed to get context for cstaCallCtxId %s, assumming NULL state", m_callContextId.c_str());
    else
        CSTA_INF("SP: failed to get context with m_pCstaCtxId=NULL, assumming NULL state");
    // A connection without a (readable) context is one in Null.
    cCstaCallContext null(cCstaCallContext::NO_ID);
    std::memset(static_cast<void*>(&null), 0, sizeof null);
    CstaCopyText(null.m_deviceDN, sizeof null.m_deviceDN, m_device.c_str());
    CstaCopyText(null.m_onsDevice, sizeof null.m_onsDevice, m_ondDevice.c_str());
    CstaCopyText(null.m_contactIPAddress, sizeof null.m_contactIPAddress, m_contactIP.c_str());
    null.m_contactPort = m_port;
    CstaCopyText(null.m_keyId, sizeof null.m_keyId, m_keyId.c_str());
    if ((event->m_eventInfo & EVENTINFO_CNIM_NO_ASSOCIATE) != 0)
        null.m_flags2 = 0x1800;
    GetServicesPermitted(&null, services, nullptr);
    if (!assumeNull)
    {
        const bool singleStep = named(m, "TransferedEvent") && dataOf(m, "cause") == "singleStepTransfer";
        if (!singleStep && (event->m_eventInfo & EVENTINFO_NO_OTHER_LEGS_UPDATE) == 0)
        {
            SendCallInformationForOtherContexts(null, event, true);
            clearUpdateOtherLegs("clearing after ctx=NULL");
        }
    }
    if (!m_elementUnsent)
        CstaAddServicesPermittedParam(m, services);
}

void SendCallInformationForContext(const cCstaCallContext& ctx, cCtigateEvent* event, int32_t connHandle,
                                   const char* monitorXrefId)
{
    cDeviceNumber numbers(event);
    sendCallInformation(ctx, connHandle, monitorXrefId, numbers);
}

void SendCallInformationForOtherContexts(const cCstaCallContext& ctx, cCtigateEvent* event, bool extend)
{
    if (cCstaAgentStateEvent::isMlhgGroup(ctx.m_deviceDN) || (ctx.m_flags2 & FLAG2_CNIM) != 0)
        return;
    // A device with many connections must not hold the main thread long
    // enough to miss its health check: three keyless updates at most.
    constexpr int kMostKeyless = 3;
    const bool blockAlerting = event != nullptr && (event->m_eventInfo & EVENTINFO_NO_OTHER_LEGS_UPDATE) != 0;
    const auto updated = [&](const cCstaCallContext& c) {
        return c.m_connectionState != CSTA_NULL && c.m_connectionState != CSTA_FAILED &&
               !(c.m_connectionState == CSTA_ALERTING && blockAlerting);
    };
    // The device's other calls at this contact, in order, up to the third
    // keyless one updated: the updates end there, so the calls past it are
    // not listed (nor walked) at all.
    std::vector<std::string> ids;
    int keyless = 0;
    bool capped = false;
    (void)cCstaCallContext::visitOtherCallRecords(&ctx, false, nullptr, [&](const cCstaCallContext& c) {
        if (keyless == kMostKeyless)
        {
            capped = true;
            return true;
        }
        ids.emplace_back(c.m_cstaCtxId);
        if (c.m_keyId[0] == '\0' && updated(c))
            ++keyless;
        return false;
    });
    // The other appearances of keyed calls come after all of those: they
    // count only when the updates did not end first.
    if (extend && !capped && (ctx.m_connectionState == CSTA_NULL || ctx.m_connectionState == CSTA_INITIATED))
    {
        const std::vector<std::string> listed = ids;
        for (const std::string& id : listed)
        {
            cCstaCallContext c(cCstaCallContext::NO_ID);
            if (cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), c) != 0)
                continue;
            CSTA_DET("SP: Working on ctx=%s with DeviceDN/KeyID=%s/%s", c.m_cstaCtxId, c.m_deviceDN, c.m_keyId);
            if (c.m_keyId[0] == '\0')
                continue;
            std::vector<cCstaCallContext> keys;
            cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(c.m_deviceDN, c.m_reportedCallId, keys, c.m_cstaCtxId);
            for (const cCstaCallContext& k : keys)
            {
                CSTA_INF("getOtherCallRecordsList() pushed ctx=%s with DeviceDN/KeyID=%s/%s for cstaReportedCallId=%s",
                         k.m_cstaCtxId, k.m_deviceDN, k.m_keyId, reportedIdText(k).c_str());
                ids.emplace_back(k.m_cstaCtxId);
            }
        }
    }
    int sent = 0;
    const auto tooMany = [&] {
        CSTA_ERR("SP:More than 3 call contexts found for device %s, not sending callInformation events for other "
                 "contexts to avoid healthcheck",
                 ctx.m_deviceDN);
    };
    // The connections are the device's: its number is formatted once, and
    // its call facts are asked once for all of them (no call changes while
    // they are updated).
    cDeviceNumber numbers(event);
    const cSpCallFactsScope facts;
    for (const std::string& id : ids)
    {
        if (sent >= kMostKeyless)
        {
            tooMany();
            return;
        }
        cCstaCallContext c(cCstaCallContext::NO_ID);
        if (cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), c) != 0 || !updated(c))
        {
            CSTA_INF("SP:Failed to get call context or CallInformation was blocked for ctxId %s", id.c_str());
            continue;
        }
        sendCallInformation(c, CTIGATE_ALL_MONITORS, nullptr, numbers, true);
        if (c.m_keyId[0] == '\0')
            ++sent;
    }
    if (capped)
        tooMany();
}

void cCtigateApplEvent::setServicesPermittedForCstaPendingEvents()
{
    if (m_pendingEvents.empty() || !CstaVytData::GetFlag(cstakey::SendingServicesPermittedEnabled))
        return;
    int32_t mainStored = 0;
    if (m_callContextId.empty() || cCstaCallContext::getServicesPermitted(m_callContextId.c_str(), mainStored) != 0)
    {
        CSTA_INF("Failed to read Csta Call Context from main event. Maybe its state NULL and ctx already deleted???");
        mainStored = 0;
    }
    for (sCstaPendingEvent& entry : m_pendingEvents)
    {
        if (entry.element == nullptr || !CtigateIsCallControlEvent(entry.element->GetName()))
            continue;
        std::vector<unsigned> services;
        if (entry.marks[CTIGATE_PENDING_SP_FROM_OWN_CONTEXT] != 0)
        {
            int32_t own = 0;
            if (cCstaCallContext::getServicesPermitted(entry.cstaCtxId.c_str(), own) != 0)
                continue;
            ConvertIntToSPParmList(own, services);
            CstaAddServicesPermittedParam(*entry.element, services);
            CSTA_DET("Services permitted have been built from the context of the pending event");
        }
        else if (entry.marks[CTIGATE_PENDING_SP_FROM_REPORTING] != 0)
        {
            ConvertIntToSPParmList(mainStored, services);
            CstaAddServicesPermittedParam(*entry.element, services);
            CSTA_DET("Services permitted have been built based on the ones of the reporting device");
            if (entry.marks[CTIGATE_PENDING_SAVE_SP] != 0 &&
                cCstaCallContext::setServicesPermitted(entry.cstaCtxId.c_str(), mainStored) == 0)
                CSTA_INF("Services permitted have been saved into the context");
        }
    }
}
