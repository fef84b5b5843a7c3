// The other appearances of keyset lines after an answer or a retrieve: the
// reporting line's appearances become bridged (queued), leave, are held or
// get new services; the partner line's appearances are shown the call as
// bridged. Every event is a pending event of the handler's outgoing event.
#include "CtigateBridged.h"

#include "CtigateAppearanceEvents.h"
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateRequestChecks.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Events with this cause end CstaHandleBridged before any context is read.
constexpr int BR_CAUSE_SILENT_SUPERVISOR = 88;
// Cause written into the cleared events that sBridgedRun builds.
constexpr int BR_CAUSE_CLEARED = 3;
// Bit of m_eventInfo, evaluated for retrieve events only, which says that the call was retrieved
// through another appearance than the one that held it.
constexpr int32_t BR_INFO_FROM_ANOTHER_SBA = 0x10000000;
constexpr unsigned BR_SERVICE_ANSWER = 64;
// Service number of RetrieveCall, offered to a previous holder that is shown the call as held
// again.
constexpr unsigned BR_SERVICE_RETRIEVE = 83;

// Returns an empty string for a device identified by a UID, since primeDn is not the valid half of
// the union then. Callers treat empty as no keyset.
std::string brKey(const sCstaDeviceInfo& d)
{
    if (d.m_isCstaUID != 0)
        return {};
    return std::string(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
}

// Text form of the OND. The handler compares it in addition to the DN to decide whether two
// devices are the same.
std::string brOnd(const sCstaDeviceInfo& d)
{
    char text[160] = {};
    d.OND.getDnUri(text, sizeof text);
    return text;
}

std::string brCallId(const cCstaCallContext& c)
{
    return CtigateAppearanceCallId(c);
}

// The appearance in use: the device's key, or its full name without one.
std::string brInUse(const sCstaDeviceInfo& d)
{
    const std::string key = brKey(d);
    return key.empty() ? std::string(d.FQN, ::strnlen(d.FQN, sizeof d.FQN)) : key;
}

// Working state for one event. The handler fills stored and the flags, then runs reportingLine and
// partnerLine, which update contexts and collect events in pending. stored is the context as read
// at the start, and many decisions compare its state with e.m_localConnectionState, so it must not
// be refreshed in between. The run keeps a reference to the event and may not outlive it.
struct sBridgedRun
{
    cCtigateEvent& e;
    cCstaCallContext stored;
    bool retrieve = false;
    bool established = false;
    bool retrievingIsReporting = false;
    bool fromAnotherSba = false;
    // Set in reportingLine when the line was in hold-on-held and the call was retrieved through
    // another appearance. previousHolder reads it later.
    bool buildClear = false;
    // Set in reportingLine when the stored state is held-connected. That state differs from the
    // one for buildClear, so at most one of the two flags is set.
    bool buildCiOrCc = false;
    sCstaDeviceInfo retrieving{}, answering{};
    std::vector<sCstaPendingEvent> pending;

    // Only binds the event. The caller has to fill stored before it uses any other method.
    explicit sBridgedRun(cCtigateEvent& ev) : e(ev) {}
    const char* reporting() const { return e.m_reportingDevice.deviceID.m_dn; }

    // AnswerCall where the appearance may take the call.
    std::vector<unsigned> answerRule(const cCstaCallContext& c, const char* trace) const
    {
        std::vector<unsigned> services;
        if (CtigateAppearanceMayAnswer(c))
        {
            CSTA_INF("%s - Adding AnswerCall in ServicesPermitted", trace);
            services.push_back(BR_SERVICE_ANSWER);
        }
        return services;
    }

    // Wraps the element with its context ID and marks, and adds the line's DN. Events are
    // appended, so the order of the calls is the order in pending.
    void add(const cCstaCallContext& c, std::unique_ptr<cElementBase> element, std::initializer_list<int> marks)
    {
        sCstaPendingEvent entry = CtigatePendingEvent(c.m_cstaCtxId, std::move(element), marks);
        entry.deviceDn = c.m_deviceDN;
        pending.push_back(std::move(entry));
    }

    // Without a services pointer the element carries no services parameter, and the marks passed
    // to add name the context that supplies them.
    std::unique_ptr<cElementBase> bridged(const cCstaCallContext& c, const char* state,
                                          const std::vector<unsigned>* services = nullptr)
    {
        return CtigateAppearanceBridged(c, e, brCallId(c), state, services);
    }

    std::unique_ptr<cElementBase> held(const cCstaCallContext& c, const char* state)
    {
        return CtigateAppearanceHeld(c, e, brCallId(c), state);
    }

    // The state passed in depends on who is told: "null" for a context of the reporting line that
    // goes away, "connected" for the mirrored event about the partner line.
    std::unique_ptr<cElementBase> cleared(const cCstaCallContext& c, const char* state)
    {
        cConnectionClearedEvent cc;
        std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(c, &e));
        cc.SetDroppedConnectionDeviceIdNoDisplay(w.get());
        cc.SetReleasingDevice(w.get());
        if (cc.element() == nullptr)
            return nullptr;
        cc.element()->SetData("droppedConnection/callID", brCallId(c));
        cc.element()->SetData("localConnectionInfo", state);
        cc.element()->SetData("cause", cCtigateEvent::getCauseStr(BR_CAUSE_CLEARED));
        return cc.release();
    }

    // Unlike a bridged event, the services are always written into the element, even when the list
    // is empty. An empty list is how an appearance learns that AnswerCall is no longer offered.
    std::unique_ptr<cElementBase> callInformation(const cCstaCallContext& c, const std::vector<unsigned>& services)
    {
        cCallInformationEvent ci;
        std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(c, &e));
        if (ci.element() == nullptr)
            return nullptr;
        w->WriteTo(*ci.element(), "device/deviceIdentifier");
        ci.SetConnectionDeviceIdNoDisplay(w.get());
        ci.element()->SetData("connection/callID", brCallId(c));
        CstaAddServicesPermittedParam(*ci.element(), services);
        return ci.release();
    }

    // A new appearance of the reporting line on the keyset key, stored;
    // false when the store refuses it.
    bool newAppearance(const std::string& key, bool keepHoldingMark, cCstaCallContext& out) const
    {
        // The new context starts as a copy of stored, and out is overwritten even when the store
        // fails. Callers may use it only after a true result.
        out = stored;
        out.m_contactIPAddress[0] = '\0';
        out.m_contactPort = 0;
        CstaCopyText(out.m_keyId, sizeof out.m_keyId, key.c_str());
        char international[64] = {};
        CstaGetInternationalNumFormat(stored.m_deviceDN, international, nullptr, false, nullptr);
        out.m_flags &= ~(CCFLAG_KEYSET_SECONDARYLINE | CCFLAG_KEYSET_PRIMARYLINE);
        // Both line bits were cleared above, so exactly one is set here. If the line's DN converts
        // to 5001, an appearance on key 5001 is the primary line and one on key 5002 a secondary
        // line.
        out.m_flags |= key != international ? CCFLAG_KEYSET_SECONDARYLINE : CCFLAG_KEYSET_PRIMARYLINE;
        // Contexts created after an answer keep the mark as copied. The previous holder's new
        // context drops it, because that keyset no longer holds the call.
        if (!keepHoldingMark)
            out.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
        out.m_invokeID[0] = '\0';
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(out);
        // Return code -7 counts as success, as it does for the other callers that store a bridged
        // appearance.
        return rc == 0 || rc == -7;
    }

    // Changes shared memory only. The record c keeps its former state and flags, and the callers
    // still evaluate those old values afterwards.
    void makeBridged(const cCstaCallContext& c)
    {
        cCstaCallContext::setConnectionState(c.m_cstaCtxId, CSTA_QUEUED);
        int32_t bits = CCFLAG_BRIDGED_APPEARANCE;
        cCstaCallContext::setCstaFlag(c.m_cstaCtxId, bits);
        cCstaCallContext::setEstablished(c.m_cstaCtxId);
    }

    // First selects the contexts of the line's other appearances, creating them after an answer if
    // there are none, and then treats them in one of two ways. A retrieve by another device can
    // lead to cleared or call information events; everything else makes the appearances bridged.
    // The previous holder is handled last, because it depends on the flags set during the
    // selection.
    void reportingLine()
    {
        std::vector<cCstaCallContext> list;
        if (e.m_eventId == EV_CSTAB_ESTABLISHED)
        {
            std::vector<cCstaCallContext> others;
            cCstaCallContext::getOtherCallRecordsList(&stored, others, true);
            // Only appearances that are still ringing turn into bridged ones. Isolated call legs
            // and records without a key are left out, as they are no keyset appearances of this
            // call.
            for (const cCstaCallContext& o : others)
                if (o.m_connectionState == CSTA_ALERTING && (o.m_flags & CCFLAG_ISOLATED_CALL_LEG) == 0 &&
                    o.m_keyId[0] != '\0')
                    list.push_back(o);
        }
        else if (retrieve && retrievingIsReporting && e.m_localConnectionState == CSTA_CONNECTED)
            cCstaCallContext::getCstaSpecificStateCallCtxs(reporting(), stored.m_reportedCallId, list,
                                                          stored.m_connectionState, stored.m_cstaCtxId);
        // Reached for the other events as well as when the first selection found nothing. The
        // appearances that are already bridged are taken then.
        if (list.empty())
        {
            cCstaCallContext::getCstaBridgedCallCtxs(reporting(), stored.m_reportedCallId, list);
            if (retrieve && !retrievingIsReporting)
            {
                // Both sides had the call on hold and the partner retrieved it through another
                // keyset, so the appearances to look at are the ones in hold-on-held, not the
                // bridged ones.
                if (stored.m_connectionState == CSTA_HOLDONHELD && fromAnotherSba)
                {
                    cCstaCallContext::getCstaSpecificStateCallCtxs(reporting(), stored.m_reportedCallId, list,
                                                                  CSTA_HOLDONHELD, stored.m_cstaCtxId);
                    buildClear = true;
                    CSTA_INF("build_clearConnection is true");
                }
                // Applies whether or not another appearance was used. Only the cleared event in
                // the loop below asks for that as well.
                if (stored.m_connectionState == CSTA_HELDCONNECTED)
                {
                    buildCiOrCc = true;
                    CSTA_DET("build_CIorCC is true");
                }
            }
        }
        // After an answer the line's idle keysets may have no context yet. Each one gets its own,
        // so that it can be shown as bridged and its services stored.
        if (established && list.empty())
        {
            // The keyset of the other party must not count as unused. If the reporting device
            // answered, the other party is the calling device, otherwise it is the answering one.
            const bool selfAnswered = std::strcmp(answering.deviceID.m_dn, reporting()) == 0;
            const std::string inUse = brInUse(selfAnswered ? e.m_callingDevice : answering);
            std::vector<std::string> unused;
            getUnusedPhysicalElementsOfLogicalElement(reporting(), unused, stored.m_keyId, inUse.c_str());
            for (const std::string& keyset : unused)
            {
                cCstaCallContext c;
                if (newAppearance(keyset, true, c))
                    list.push_back(c);
            }
        }
        const std::string retrievingKey = brKey(retrieving);
        if (buildClear || buildCiOrCc)
        {
            for (const cCstaCallContext& c : list)
            {
                // The keyset that retrieved the call is now busy with it on the partner's line, so
                // its appearance of this line leaves: the services are reset and the mark has the
                // context deleted with the event. With buildClear alone, the other contexts in the
                // list get no event.
                if (fromAnotherSba && c.m_keyId[0] != '\0' && !retrievingKey.empty() && retrievingKey == c.m_keyId)
                {
                    cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, 0);
                    add(c, cleared(c, "null"),
                        {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT, CTIGATE_PENDING_DELETE_CONTEXT});
                    CSTA_INF("Created ConnectionClearedEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId,
                             c.m_deviceDN, c.m_keyId);
                }
                else if (buildCiOrCc)
                {
                    const std::vector<unsigned> services = answerRule(c, "CallInformation event");
                    // The new services are stored as well as sent, so that the context and what
                    // the keyset was told agree.
                    cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
                    add(c, callInformation(c, services), {CTIGATE_PENDING_SBA_ONLY});
                    CSTA_INF("Created CallInformation event for context %s with DeviceDN/KeyId = %s/%s", c.m_cstaCtxId,
                             c.m_deviceDN, c.m_keyId);
                }
            }
        }
        else
        {
            for (const cCstaCallContext& c : list)
            {
                makeBridged(c);
                std::vector<unsigned> services;
                // When the reporting device retrieves while its line was in hold-on-held, the
                // partner still holds. AnswerCall is withheld and the empty list is stored. Stored
                // hold-on-held and local connected give no service; stored hold and local
                // connected go through the answer rule.
                if (!(retrieve && e.m_localConnectionState == CSTA_CONNECTED && retrievingIsReporting &&
                      stored.m_connectionState == CSTA_HOLDONHELD))
                    services = answerRule(c, "BridgedEvent");
                // The holding mark is tested on the snapshot c. Once the call is retrieved on this
                // device, no bridged appearance may still pass for the holder.
                if (retrieve && retrievingIsReporting && (c.m_flags2 & CCFLAG2_HOLDING_CTX) != 0)
                {
                    int32_t bits = CCFLAG2_HOLDING_CTX;
                    // The third argument goes with bits of m_flags2. Calls that remove bits of
                    // m_flags leave it out.
                    cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bits, true);
                    CSTA_INF("CCFLAG2_HOLDING_CTX has been cleared from bridged ctx");
                }
                // The event added next has no services of its own and is marked to take them from
                // this context, so they have to be stored first.
                cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
                add(c, bridged(c, "queued"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT});
                CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s, "
                         "buildSPFromActiveReportingDevice = %s, buildSPFromMyContext = %s",
                         c.m_cstaCtxId, c.m_deviceDN, c.m_keyId, "false", "true");
            }
        }
        previousHolder(retrievingKey);
        // The partner ended its hold while this side still holds, so hold-on-held becomes plain
        // hold. The line's other contexts follow in shared memory without an event of their own.
        if (retrieve && !retrievingIsReporting && e.m_localConnectionState == CSTA_HOLD &&
            stored.m_connectionState == CSTA_HOLDONHELD)
        {
            std::vector<cCstaCallContext> held;
            cCstaCallContext::getCstaSpecificStateCallCtxs(reporting(), stored.m_reportedCallId, held, CSTA_HOLDONHELD,
                                                          stored.m_cstaCtxId);
            for (const cCstaCallContext& h : held)
            {
                cCstaCallContext::setConnectionState(h.m_cstaCtxId, CSTA_HOLD);
                CSTA_INF("Updated state for context %s from CSTA_HOLDONHELD to CSTA_HOLD state, DeviceDN/KeyId = %s/%s",
                         h.m_cstaCtxId, h.m_deviceDN, h.m_keyId);
            }
        }
    }

    // The appearance that held the call before it was retrieved through
    // another one is shown it again.
    void previousHolder(const std::string& retrievingKey)
    {
        const std::string previousKey = brKey(e.m_lastRedirectionDevice);
        // One of the two flags has to be set by reportingLine before this call. Without a
        // retrieving key or a previous keyset key there is no appearance to restore.
        if (!fromAnotherSba || retrievingKey.empty() || !(buildClear || buildCiOrCc) || previousKey.empty())
            return;
        CSTA_INF("PreviousHoldingDevice=%s/%s", e.m_lastRedirectionDevice.deviceID.m_dn, previousKey.c_str());
        // The previous holder's keyset may not have an appearance of this line at all, and no
        // context is created for it then.
        if (!isAppearancePresent(stored.m_deviceDN, previousKey.c_str()))
            return;
        cCstaCallContext c;
        if (!newAppearance(previousKey, false, c))
            return;
        // Held-connected means that only the partner was holding, so its retrieve ends the hold
        // and the appearance is simply bridged. In the remaining case, hold-on-held, this side
        // still holds and the code below adds a held event.
        if (stored.m_connectionState == CSTA_HELDCONNECTED)
        {
            makeBridged(c);
            const std::vector<unsigned> services = answerRule(c, "BridgedEvent");
            cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
            add(c, bridged(c, "queued"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT});
            CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN,
                     c.m_keyId);
            return;
        }
        // The pointer to an empty list matters: the intermediate event then states explicitly that
        // nothing is permitted, whereas a null pointer would leave the parameter out.
        const std::vector<unsigned> none;
        add(c, bridged(c, "queued", &none), {CTIGATE_PENDING_SBA_ONLY});
        CSTA_INF("Created intermediate BridgedEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId,
                 c.m_deviceDN, c.m_keyId);
        // Follows the bridged event, so the keyset first learns about the call and then sees it
        // held. The copied state was hold-on-held, which no longer applies after the partner's
        // retrieve.
        cCstaCallContext::setConnectionState(c.m_cstaCtxId, CSTA_HOLD);
        std::vector<unsigned> services;
        // RetrieveCall is offered only while the line has no other call record, because retrieving
        // would compete with that call.
        if (!cCstaCallContext::isOtherCallRecordForDnPresent(&c, true, c.m_reportedCallId))
        {
            CSTA_INF("HeldEvent - Adding RetrieveCall in ServicesPermitted");
            services.push_back(BR_SERVICE_RETRIEVE);
        }
        cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
        add(c, held(c, "hold"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT});
        CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN, c.m_keyId);
    }

    // A record for an appearance with no context of the call (never
    // stored): the event's context id, the line and the keyset key.
    cCstaCallContext transient(const char* dn, const std::string& key) const
    {
        cCstaCallContext c = stored;
        CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, dn);
        CstaCopyText(c.m_keyId, sizeof c.m_keyId, key.c_str());
        return c;
    }

    // Shows the partner line's appearances the call as the reporting device sees it. Contexts are
    // looked for first, and temporary records for idle keysets are used when there are none. A
    // retrieve by the reporting device itself from hold or hold-on-held takes a path of its own.
    // No context is changed here.
    void partnerLine()
    {
        const bool retrievedHere = retrieve && retrievingIsReporting && e.m_localConnectionState == CSTA_CONNECTED &&
                                   (stored.m_connectionState == CSTA_HOLDONHELD || stored.m_connectionState == CSTA_HOLD);
        if (retrievedHere)
        {
            retrievedThroughAnotherAppearance();
            return;
        }
        cCstaCallContext partner;
        // This lookup returns true on success, unlike the context reads that return 0. Without a
        // partner context no mirrored event is created.
        if (!cCstaCallContext::getPartnerCstaCallCtx(reporting(), stored.m_reportedCallId, partner))
            return;
        std::vector<cCstaCallContext> list;
        cCstaCallContext::getCstaBridgedCallCtxs(partner.m_deviceDN, stored.m_reportedCallId, list);
        const std::string answeringKey = brKey(answering), retrievingKey = brKey(retrieving);
        if (list.empty())
        {
            std::vector<cCstaCallContext> all;
            // After an answer, a context of the partner line on the answering key that still rings
            // is the one to update.
            if (established && e.m_localConnectionState == CSTA_CONNECTED &&
                stored.m_connectionState == CSTA_CONNECTED && !answeringKey.empty())
            {
                cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(partner.m_deviceDN, stored.m_reportedCallId, all);
                for (const cCstaCallContext& c : all)
                    if (answeringKey == c.m_keyId && c.m_connectionState == CSTA_ALERTING)
                        list.push_back(c);
            }
            else if (retrieve && !retrievingIsReporting && !retrievingKey.empty())
            {
                // The corresponding search for a retrieve: the retrieving keyset's context of the
                // partner line may be connected or in either hold state, depending on how far its
                // own event has been processed.
                cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(partner.m_deviceDN, stored.m_reportedCallId, all);
                for (const cCstaCallContext& c : all)
                    if (retrievingKey == c.m_keyId &&
                        (c.m_connectionState == CSTA_CONNECTED || c.m_connectionState == CSTA_HOLD ||
                         c.m_connectionState == CSTA_HOLDONHELD))
                        list.push_back(c);
            }
        }
        if (list.empty())
        {
            const sCstaDeviceInfo* line = retrieve ? &retrieving : &answering;
            // When the reporting device answered itself, the partner line is the caller's, so the
            // calling device replaces the answering one.
            if (!retrieve && std::strcmp(answering.deviceID.m_dn, reporting()) == 0)
                line = &e.m_callingDevice;
            const std::string key = brKey(*line);
            if (!key.empty())
            {
                // Identifies the reporting side's own appearance, by its stored key if there is
                // one. It is passed on so that this keyset is not listed as unused.
                const std::string thisSide =
                    stored.m_keyId[0] != '\0' ? std::string(stored.m_keyId) : brInUse(e.m_reportingDevice);
                std::vector<std::string> unused;
                getUnusedPhysicalElementsOfLogicalElement(line->deviceID.m_dn, unused, key.c_str(), thisSide.c_str());
                // These records reuse the event's context ID and are not stored. They only give
                // the event its line and key.
                for (const std::string& keyset : unused)
                    list.push_back(transient(line->deviceID.m_dn, keyset));
            }
        }
        // The partner's appearances are mirrored through the reporting device, so the events carry
        // that device's local state and take the services from its context.
        const char* state = getConnectionStateStr(e.m_localConnectionState);
        for (const cCstaCallContext& c : list)
        {
            add(c, bridged(c, state), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
            CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN,
                     c.m_keyId);
        }
    }

    // The reporting device retrieved the call through another appearance:
    // the partner line's appearance on the retrieving keyset leaves, the one
    // on the previous holder's keyset is bridged (and held) again.
    void retrievedThroughAnotherAppearance()
    {
        const std::string retrievingKey = brKey(retrieving);
        // When the holder itself retrieved the call, the partner line's appearances do not change
        // and no event is needed.
        if (!fromAnotherSba || retrievingKey.empty())
            return;
        cCstaCallContext partner;
        std::string partnerDn;
        if (cCstaCallContext::getPartnerCstaCallCtx(reporting(), stored.m_reportedCallId, partner))
            partnerDn = partner.m_deviceDN;
        else
            partnerDn = e.m_eventId == EV_CSTAB_RETRIEVED ? e.m_calledDevice.deviceID.m_dn
                                                          : e.m_callingDevice.deviceID.m_dn;
        CSTA_INF("partner_deviceDN=%s", partnerDn.c_str());
        // The retrieving keyset now uses the reporting line, so its appearance of the partner line
        // is reported as cleared first. This is skipped if the keyset has no such appearance, and
        // the previous holder is still handled.
        if (isAppearancePresent(partnerDn.c_str(), retrievingKey.c_str()))
        {
            const cCstaCallContext c = transient(partnerDn.c_str(), retrievingKey);
            add(c, cleared(c, "connected"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
            CSTA_INF("Created ConnectionClearedEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId,
                     c.m_deviceDN, c.m_keyId);
        }
        const std::string previousKey = brKey(e.m_lastRedirectionDevice);
        if (previousKey.empty())
            return;
        CSTA_INF("PreviousHoldingDevice=%s/%s", e.m_lastRedirectionDevice.deviceID.m_dn, previousKey.c_str());
        if (!isAppearancePresent(partnerDn.c_str(), previousKey.c_str()))
            return;
        const cCstaCallContext c = transient(partnerDn.c_str(), previousKey);
        add(c, bridged(c, "connected"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
        CSTA_INF("Created %sBridgedEvent for context %s, DeviceDN/KeyId = %s/%s",
                 stored.m_connectionState == CSTA_HOLD ? "" : "intermediate ", c.m_cstaCtxId, c.m_deviceDN, c.m_keyId);
        // After hold-on-held the partner is still holding, so the bridged event was only an
        // intermediate step and a held event completes it. From plain hold the bridged event is
        // final.
        if (stored.m_connectionState == CSTA_HOLDONHELD)
            add(c, held(c, "connected"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
    }
};
} // namespace

// Loads the event's context, works out which kind of event it is and who acted, lets sBridgedRun
// handle the reporting line and then the partner line, and moves the collected events to the
// outgoing event. Returns 0 on every path, so the caller cannot tell from the result whether any
// event was added.
int CstaHandleBridged(cCtigateEvent* event)
{
    if (event == nullptr)
        return 0;
    cCtigateEvent& e = *event;
    CSTA_DET("CstaHandleBridged: entry");
    if (e.m_cause == BR_CAUSE_SILENT_SUPERVISOR)
    {
        CSTA_DET("SILM supervisor. Do nothing...");
        return 0;
    }
    sBridgedRun run(e);
    std::memset(static_cast<void*>(&run.stored), 0, sizeof run.stored);
    // Without the stored context there is no earlier state to compare with, so neither line is
    // handled.
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, run.stored) != 0)
        return 0;
    // Each kind comes as two event IDs that are treated alike here. reportingLine and the partner
    // fallback still tell them apart through m_eventId.
    run.retrieve = e.m_eventId == EV_CSTA_RETRIEVED || e.m_eventId == EV_CSTAB_RETRIEVED;
    run.established = e.m_eventId == EV_CSTA_ESTABLISHED || e.m_eventId == EV_CSTAB_ESTABLISHED;
    if (run.retrieve)
    {
        e.getEventDevice(CSTA_EV_EL_RETRIEVING_DEVICE, run.retrieving);
        // DN and OND must both match. Appearances of one line share the DN, so the DN alone does
        // not show that the reporting device did the retrieve.
        run.retrievingIsReporting =
            std::strcmp(run.retrieving.deviceID.m_dn, run.reporting()) == 0 &&
            brOnd(run.retrieving) == brOnd(e.m_reportingDevice);
        // Stays false for events other than a retrieve, even if the bit happens to be set in them.
        run.fromAnotherSba = (e.m_eventInfo & BR_INFO_FROM_ANOTHER_SBA) != 0;
        if (run.fromAnotherSba)
            CSTA_INF("retrievingFromAnotherSBA is true");
    }
    CSTA_DET("retrievingIsReporting is %s", run.retrievingIsReporting ? "true" : "false");
    // Read for every event, not only after an answer. The partner handling uses it whenever the
    // event is not a retrieve.
    e.getEventDevice(CSTA_EV_EL_ANSWERING_DEVICE, run.answering);
    CSTA_DET("//=============================================================== Handling for reporting device's "
             "contexts/events ===============================================================//");
    // A context without a key is not a keyset appearance, so its own line has no others to update.
    // The partner may still be a keyset line and is handled regardless.
    if (run.stored.m_keyId[0] != '\0')
        run.reportingLine();
    CSTA_DET("//=============================================================== Handling for partner's "
             "contexts/mirrored events ===============================================================//");
    run.partnerLine();
    // The events are moved in the order in which they were added: reporting line first, then
    // partner line, with a bridged event ahead of the held event that completes it.
    if (auto* out = dynamic_cast<cCtigateApplEvent*>(e.outgoing()))
        for (sCstaPendingEvent& p : run.pending)
            out->addPendingEvent(std::move(p));
    CSTA_DET("CstaHandleBridged: exit");
    return 0;
}
