// The shared bridged appearances of keyset lines after a transfer: the
// appearances of the same lines on other keysets still carry the old call
// ids; they move to the new call or leave the store, and applications with
// shared bridged appearances learn their new state as pending events of the
// transferred event.
#include "CtigateSbaTransferred.h"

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
#include "CtigateEventElements.h"
#include "CtigateFsm.h"
#include "CtigateIdleKeysetLines.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Bit tested in the event's m_eventInfo. With it set, no appearance is moved to the new call; the
// old ones are at most deleted.
constexpr int32_t SB_INFO_SEMI_ATTENDED = 0x2;
// Tested together with SB_CAUSE_SINGLE_STEP: either one ends the handling with the old appearances
// deleted and no pending event handed over.
constexpr int32_t SB_INFO_SEAMLESS = 0x400000;
constexpr int SB_CAUSE_SINGLE_STEP = 19;
constexpr unsigned SB_SERVICE_ANSWER = 64;
constexpr unsigned SB_SERVICE_RETRIEVE = 83;

// The keyset number of a device, or an empty string when uKeyOrUID holds a CSTA UID and primeDn
// must not be read. The bounded length also copes with a number that fills the whole array without
// a terminator.
std::string sbKey(const sCstaDeviceInfo& d)
{
    if (d.m_isCstaUID != 0)
        return {};
    return std::string(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
}

// A device counts as a keyset when it has a key number, so a device left empty or one with a CSTA
// UID does not.
bool sbIsKeyset(const sCstaDeviceInfo& d)
{
    return !sbKey(d).empty();
}

// Working state for one transferred event. It keeps a reference to the event and must not outlive
// it. The steps build on each other: newCall has to be set before appearancesOf, t1 to t3 before
// movePrimary and otherPartyAppearances, and the entries collected in pending reach the
// applications only through handOver.
struct sSbaRun
{
    cCtigateEvent& e;
    std::string newCall;
    // Binary form of newCall, copied into contexts as their reported call id. The two must be set
    // together, or the stored text id and the copied binary id would differ.
    unsigned char newCallBin[17] = {};
    // Copies of the stored contexts, taken before anything changes. A change made here does not
    // reach shared memory; that needs the static setters with the context id.
    std::vector<cCstaCallContext> primary;
    std::vector<cCstaCallContext> secondary;
    std::vector<sCstaPendingEvent> pending;
    // The transferring, the transferred and the transferred-to device, in that order. They stay
    // empty unless the event comes from a UCE message.
    sCstaDeviceInfo t1{}, t2{}, t3{};

    explicit sSbaRun(cCtigateEvent& ev) : e(ev) {}
    const char* reporting() const { return e.m_reportingDevice.deviceID.m_dn; }

    // The reporting device's appearances of an old call, the event's own
    // context left out.
    void appearancesOf(const std::string& oldCall, std::vector<cCstaCallContext>& out) const
    {
        // An old id equal to the new one is skipped as well, otherwise appearances that already
        // belong to the new call would be treated as leftovers and deleted.
        if (oldCall.empty() || oldCall == newCall)
            return;
        unsigned char bin[17] = {};
        cCstaCallContext::reportedCallIdStringToBin(oldCall.c_str(), bin);
        cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(reporting(), bin, out, e.m_cstaCtxId, nullptr);
    }

    // Deletes the stored context only; the copy in the list stays. A failed delete is logged and
    // the caller carries on with the next one.
    static void remove(const cCstaCallContext& c, const char* which)
    {
        CSTA_INF("SBA %s old connection found for deviceID: %s, KeyId:%s. Delete it.", which, c.m_deviceDN, c.m_keyId);
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId) != 0)
            CSTA_ERR("Failed to remove ctx entry %s.", c.m_cstaCtxId);
        else
            CSTA_INF("Ctx removed successfully for %s.", c.m_cstaCtxId);
    }

    void removeAll()
    {
        for (const cCstaCallContext& c : primary)
            remove(c, "primary");
        for (const cCstaCallContext& c : secondary)
            remove(c, "secondary");
    }

    // Queues one entry and leaves the store alone. The element is owned by the entry from here on,
    // and dn names the device that the entry is for.
    void add(const cCstaCallContext& c, const char* dn, std::unique_ptr<cElementBase> element,
             std::initializer_list<int> marks)
    {
        sCstaPendingEvent entry = CtigatePendingEvent(c.m_cstaCtxId, std::move(element), marks);
        entry.deviceDn = dn;
        pending.push_back(std::move(entry));
    }

    // Shows the new call whatever id the context still carries; the state text is the caller's
    // choice and need not match the context's own connection state.
    std::unique_ptr<cElementBase> bridged(const cCstaCallContext& c, const char* state)
    {
        return CtigateAppearanceBridged(c, e, newCall, state);
    }

    std::unique_ptr<cElementBase> held(const cCstaCallContext& c, const char* state)
    {
        return CtigateAppearanceHeld(c, e, newCall, state);
    }

    // The reporting line's appearances of the primary old call: the one on
    // the other party's keyset goes, the others join the new call queued.
    void movePrimary(const sCstaDeviceInfo& x)
    {
        const std::string xKey = sbKey(x);
        // At most one appearance is removed. The loop has to stop after erase, which invalidates
        // the iterator.
        for (auto it = primary.begin(); it != primary.end(); ++it)
            if (xKey == it->m_keyId)
            {
                remove(*it, "primary");
                primary.erase(it);
                break;
            }
        // Works on a copy of each context, so the entries in primary keep their old call id.
        for (cCstaCallContext q : primary)
        {
            // The id is changed twice on purpose: the setter updates shared memory, the memcpy
            // updates the copy that the checks and elements below are given.
            cCstaCallContext::setCstaReportedCallId(q.m_cstaCtxId, newCall.c_str());
            std::memcpy(q.m_reportedCallId, newCallBin, sizeof q.m_reportedCallId);
            // After the transfer the remaining parties are t2 and t3, so the transferred device
            // becomes the calling side and the transferred-to device the called side.
            cCstaCallContext::setCallingDeviceDN(q.m_cstaCtxId, t2.deviceID.m_dn);
            cCstaCallContext::setCalledDeviceDN(q.m_cstaCtxId, t3.deviceID.m_dn);
            cCstaCallContext::setCallingDeviceInfo(q.m_cstaCtxId, CtigateDeviceText(e, t2).c_str());
            cCstaCallContext::setCalledDeviceInfo(q.m_cstaCtxId, CtigateDeviceText(e, t3).c_str());
            std::vector<unsigned> services;
            if (CtigateAppearanceMayAnswer(q))
            {
                CSTA_INF("BridgedEvent - Adding AnswerCall in ServicesPermitted");
                services.push_back(SB_SERVICE_ANSWER);
            }
            // An empty list is stored too, which wipes the services left over from the old call.
            cCstaCallContext::setServicesPermitted(q.m_cstaCtxId, ConvertSPParmListToInt(services));
            std::unique_ptr<cElementBase> b = bridged(q, "queued");
            // The services go into the element itself, because the stored list is replaced below
            // when the context is held. Without an element there is nothing to add them to.
            if (b != nullptr)
                CstaAddServicesPermittedParam(*b, services);
            add(q, q.m_deviceDN, std::move(b), {CTIGATE_PENDING_SBA_ONLY});
            CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s", q.m_cstaCtxId, q.m_deviceDN,
                     q.m_keyId);
            // A held appearance gets a second event. For CSTA_HOLD the result is a bridged
            // "queued" entry, with AnswerCall if permitted, followed by a held "hold" entry, and
            // the store ends up with RetrieveCall alone. For CSTA_HOLDONHELD the held entry
            // follows too, but the stored list ends up empty.
            if (q.m_connectionState != CSTA_HOLD && q.m_connectionState != CSTA_HOLDONHELD)
                continue;
            CSTA_INF("HeldEvent - Remove AnswerCall from ServicesPermitted");
            services.clear();
            if (q.m_connectionState == CSTA_HOLD)
            {
                CSTA_INF("HeldEvent - Add RetrieveCall in ServicesPermitted");
                services.push_back(SB_SERVICE_RETRIEVE);
            }
            // Must come before the held entry is queued: that entry carries no services of its own
            // and is marked to take them from this context.
            cCstaCallContext::setServicesPermitted(q.m_cstaCtxId, ConvertSPParmListToInt(services));
            add(q, q.m_deviceDN, held(q, "hold"), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT});
            CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", q.m_cstaCtxId, q.m_deviceDN,
                     q.m_keyId);
        }
    }

    // The other party's keyset appearances are shown the new call.
    void otherPartyAppearances(const sCstaDeviceInfo& x, const sCstaDeviceInfo& y)
    {
        const std::string xKey = sbKey(x), yKey = sbKey(y), t1Key = sbKey(t1);
        // The call id that the partner context reports for x. If it can't be read or is empty, the
        // new call id is used for the lookups.
        char xCall[33] = {};
        if (!cCstaCallContext::getCstaReportedCallId(cCtigateEvent::ctxToStr(e.m_partnerContextId), x.deviceID.m_dn,
                                                     xCall) ||
            xCall[0] == '\0')
            CstaCopyText(xCall, sizeof xCall, newCall.c_str());
        unsigned char xBin[17] = {};
        cCstaCallContext::reportedCallIdStringToBin(xCall, xBin);
        std::vector<cCstaCallContext> list;
        // Three sources are tried in order, each only when the one before found nothing: bridged
        // contexts of the call, then held contexts on the same line, then records built for
        // keysets without a context.
        cCstaCallContext::getCstaBridgedCallCtxs(x.deviceID.m_dn, xBin, list);
        if (list.empty())
        {
            std::vector<cCstaCallContext> all;
            cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(x.deviceID.m_dn, xBin, all, nullptr, yKey.c_str());
            // Accepts only held appearances that belong to a keyset other than the transferring
            // one, and leaves out a context flagged as the holding one.
            for (const cCstaCallContext& c : all)
                if (c.m_keyId[0] != '\0' && t1Key != c.m_keyId &&
                    (c.m_connectionState == CSTA_HOLDONHELD || c.m_connectionState == CSTA_HOLD) &&
                    (c.m_flags2 & CCFLAG2_HOLDING_CTX) == 0)
                    list.push_back(c);
        }
        if (list.empty())
        {
            // Keysets of the line with no context of the call: records made
            // for the events only, never stored.
            cCstaCallContext own;
            // Cleared first because the result of the read is not checked; if it fails, the
            // records below start from zeros.
            std::memset(static_cast<void*>(&own), 0, sizeof own);
            cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, own);
            std::vector<std::string> unused;
            getUnusedPhysicalElementsOfLogicalElement(x.deviceID.m_dn, unused, xKey.c_str(), yKey.c_str());
            for (const std::string& keyset : unused)
            {
                if (keyset == t1Key)
                    continue;
                // Starting from the event's own context keeps that context's id, so the pending
                // event of a made-up record refers to a context that exists in the store.
                cCstaCallContext c = own;
                CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, x.deviceID.m_dn);
                CstaCopyText(c.m_keyId, sizeof c.m_keyId, keyset.c_str());
                // Queued also means that the loop below creates a bridged event for this record
                // but no held one.
                c.m_connectionState = CSTA_QUEUED;
                std::memcpy(c.m_reportedCallId, newCallBin, sizeof c.m_reportedCallId);
                list.push_back(c);
            }
        }
        // Unlike in movePrimary, the state shown is that of the event's local connection, for
        // bridged and held events alike.
        const char* state = getConnectionStateStr(e.m_localConnectionState);
        for (const cCstaCallContext& c : list)
        {
            // Needed although the other two sources skip t1 already: the bridged lookup is given
            // neither key, so its result can include the keysets of y and t1.
            if (yKey == c.m_keyId || t1Key == c.m_keyId)
                continue;
            add(c, x.deviceID.m_dn, bridged(c, state), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
            CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN,
                     c.m_keyId);
            if (c.m_connectionState != CSTA_HOLD && c.m_connectionState != CSTA_HOLDONHELD)
                continue;
            add(c, x.deviceID.m_dn, held(c, state), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
            CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN,
                     c.m_keyId);
        }
    }

    // Moves the collected entries into the outgoing event. Clearing the list afterwards keeps a
    // later call from adding the moved-from entries again. With no outgoing application event the
    // entries are dropped along with the run.
    void handOver(cCtigateApplEvent* out)
    {
        if (out == nullptr)
            return;
        for (sCstaPendingEvent& p : pending)
            out->addPendingEvent(std::move(p));
        pending.clear();
    }
};
} // namespace

// Returns -1 for a null event or when the event's own context is not in shared memory, otherwise
// 0, even if no appearance was found. The old appearances are collected first, then the kind of
// transfer decides whether they are deleted or moved.
int CstaHandleSBATransferred(cCtigateEvent* event)
{
    if (event == nullptr)
        return -1;
    cCtigateEvent& e = *event;
    cCstaCallContext own;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, own) != 0)
        return -1;
    sSbaRun run(e);
    sReportedCallId id{};
    if (e.m_pUceMessage != nullptr && e.m_pUceMessage->getCallIdField(id, CSTA_EV_EL_REPORTED_CALL_ID))
    {
        char text[33] = {};
        cCstaCallContext::reportedCallIdBinToString(id.m_callId, text);
        run.newCall = text;
    }
    else
    {
        CSTA_ERR("[%s:%d] CstaHandleTransferred: CSTA-SVC did not send a new callID", e.m_cstaCtxId, e.m_seqId);
        // The handling goes on with a placeholder of the usual 32 characters, so the conversion
        // below still gets a text of the right length.
        run.newCall.assign(32, '0');
    }
    cCstaCallContext::reportedCallIdStringToBin(run.newCall.c_str(), run.newCallBin);
    // The cast gives null when the outgoing event is absent or of another type. Both old ids then
    // stay empty, no old appearance is found and nothing can be handed over.
    auto* out = dynamic_cast<cCtigateApplEvent*>(e.outgoing());
    const cElementBase* main = out != nullptr ? out->getCstaEvResponsePtr() : nullptr;
    std::string primaryOld, secondaryOld;
    if (main != nullptr)
    {
        main->GetData("primaryOldCall/callID", primaryOld);
        main->GetData("secondaryOldCall/callID", secondaryOld);
    }
    run.appearancesOf(primaryOld, run.primary);
    run.appearancesOf(secondaryOld, run.secondary);

    // Checked before the devices are read, since the deletion needs only the two lists.
    if ((e.m_eventInfo & SB_INFO_SEAMLESS) != 0 || e.m_cause == SB_CAUSE_SINGLE_STEP)
    {
        CSTA_DET("SST like transfer. Remove sba call contexts and return");
        run.removeAll();
        return 0;
    }
    // For another source the devices stay empty. Neither side then counts as a keyset, and both
    // appearance steps further down are skipped.
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT)
    {
        e.getEventDevice(CSTA_EV_EL_TRANSFERING_DEVICE, run.t1);
        e.getEventDevice(CSTA_EV_EL_TRANSFERED_DEVICE, run.t2);
        e.getEventDevice(CSTA_EV_EL_TRANSFERED_TO_DEVICE, run.t3);
    }
    const bool reportingIsD3 = std::strcmp(run.reporting(), run.t3.deviceID.m_dn) == 0;
    if ((e.m_eventInfo & SB_INFO_SEMI_ATTENDED) != 0)
    {
        // When the reporting device is the transferred-to one, its old appearances stay as they
        // are.
        if (!reportingIsD3)
            run.removeAll();
        run.handOver(out);
        return 0;
    }
    // The reporting device has no connection left in the call, so its old appearances have no new
    // call to move to.
    if (e.m_localConnectionState == CSTA_NULL)
    {
        run.removeAll();
        run.handOver(out);
        return 0;
    }
    // y stands for the reporting side and x for the other party. If the reporting DN is 300 and t3
    // is 300, y is t3 and x is t2; for any other reporting DN y is t2 and x is t3.
    const sCstaDeviceInfo& y = reportingIsD3 ? run.t3 : run.t2;
    const sCstaDeviceInfo& x = reportingIsD3 ? run.t2 : run.t3;
    // Runs before the other party's step, which searches the store by call id and must find the
    // contexts already moved to the new call.
    if (sbIsKeyset(y))
        run.movePrimary(x);
    if (sbIsKeyset(x))
        run.otherPartyAppearances(x, y);
    // Done before the idle-line step, so the entries of the transfer are already in the outgoing
    // event when that step runs.
    run.handOver(out);
    CstaHandleLineAppearancesOfIdleDevice(event);
    run.handOver(out);
    return 0;
}
