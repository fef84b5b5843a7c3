// Call processing of one built internal event.
#include "CtigateCpThread.h"

#include "CstaCallContext.h"
#include "CstaTrace.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateFsm.h"
#include "CtigateOutgoing.h"

#include <vector>

namespace
{
// Flag word 2: no call events of this context go to the applications.
constexpr int32_t CCFLAG2_NO_RESPONSE = 0x4;
// Flag word 2: the contexts of the device's other keys stay when this one goes.
constexpr int32_t CCFLAG2_KEEP_OTHER_KEYS = 0x10000;
// Flag word 2: transferring connection of a seamless handover.
constexpr int32_t CCFLAG2_SEAMLESS_TRANSFERRING = 0x2000;
// Flag word 2: dummy context of a semi-attended transfer to a keyset.
constexpr int32_t CCFLAG2_DUMMY_CONTEXT = 0x200000;
// Event information: a key operation of a keyset's secondary line.
constexpr int32_t EVENTINFO_KEY_OPERATION = 0x800;
// Event information: the bridged appearance has already been cleared.
constexpr int32_t EVENTINFO_BRIDGED_CLEARED = 0x40000000;
// The cause that ends a semi-attended transfer to a keyset.
constexpr int CAUSE_SEMI_ATTENDED_END = 109;

// Gives the trace name of a state, or an empty text outside 0 to 9. State 10, which process
// accepts, therefore shows as a number without a name.
const char* stateName(int state)
{
    // The position in the list is the state's number, so the order must follow the state values.
    static const char* const names[] = {"CSTA_NULL",   "CSTA_INITIATED", "CSTA_ALERTING", "CSTA_CONNECTED",
                                        "CSTA_FAILED", "CSTA_HOLD",      "CSTA_QUEUED",   "CSTA_OFFERED",
                                        "CSTA_HELDCONNECTED", "CSTA_HOLDONHELD"};
    return state >= 0 && state < 10 ? names[state] : "";
}

// These two groups decide what markOtherLegs sees as a change: moving within a group, such as from
// CSTA_HOLD to CSTA_HOLDONHELD, marks nothing.
bool heldState(int state) { return state == CSTA_HOLD || state == CSTA_HOLDONHELD; }
bool talkingState(int state) { return state == CSTA_HELDCONNECTED || state == CSTA_CONNECTED; }

// A change between holding and talking, or an answered alerting connection,
// changes what the device's other calls may do: their next call events
// carry fresh services permitted.
void markOtherLegs(const cCtigateEvent& e, int oldState, int newState)
{
    const bool cleared = e.m_eventId == EV_CSTA_CONNECTION_CLEARED || e.m_eventId == EV_CSTAB_CONNECTION_CLEARED;
    // A cleared event does not count as a return from hold, so CSTA_HOLD to CSTA_CONNECTED marks
    // nothing then. The opposite direction has no such exception.
    if ((heldState(oldState) && talkingState(newState) && !cleared) || (talkingState(oldState) && heldState(newState)))
        cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(true, "change from HOLD<=>CONNECTED with another call");
    else if (oldState == CSTA_ALERTING && newState == CSTA_CONNECTED)
        cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(true,
                                                               "change from DELIVERED=>CONNECTED to cover callWaiting");
}

// The other appearances of the device in the same call (any key).
std::vector<cCstaCallContext> relatedContexts(const cCtigateEvent& e, int32_t flags2)
{
    std::vector<cCstaCallContext> related;
    // An empty list tells endConnection to leave the other appearances alone.
    if ((flags2 & CCFLAG2_KEEP_OTHER_KEYS) != 0 || (e.m_eventInfo & EVENTINFO_BRIDGED_CLEARED) != 0)
        return related;
    cCstaCallContext own(cCstaCallContext::NO_ID);
    // The device number and reported call id come from the event's own context, so this has to run
    // while that context still exists.
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, own) != 0)
        return related;
    cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(own.m_deviceDN, own.m_reportedCallId, related, own.m_cstaCtxId);
    return related;
}

// A key that cannot be read counts as no key, and the device's other appearances are then left
// untouched.
bool hasKeyId(const char* ctxId)
{
    char key[33] = {};
    return cCstaCallContext::getKeyId(ctxId, key, sizeof key) == 0 && key[0] != '\0';
}

// Ends a connection in one of two ways: the context is either parked in CSTA_NULL for a later step
// of a handover or transfer, or deleted. Keyed appearances of the same call follow the same way.
void endConnection(cCtigateEvent& e, int32_t flags2)
{
    const bool seamless = (flags2 & CCFLAG2_SEAMLESS_TRANSFERRING) != 0;
    // A dummy context outlives other causes and goes with cause 109: an end with cause 27 parks
    // it, one with 109 deletes it, unless the seamless flag holds it.
    const bool semiAttended = (flags2 & CCFLAG2_DUMMY_CONTEXT) != 0 && e.m_cause != CAUSE_SEMI_ATTENDED_END;
    // Read up front, while the context is still stored.
    const bool keyed = hasKeyId(e.m_cstaCtxId);
    if (seamless || semiAttended)
    {
        cCstaCallContext::setConnectionState(e.m_cstaCtxId, CSTA_NULL);
        if (seamless)
            CSTA_INF("[%s:%d] cCtigateCpThread: transferring device in SEAMLESS handover ctx in NULL not deleted, "
                     "waiting for SCF",
                     e.m_cstaCtxId, e.m_seqId);
        else
            CSTA_INF("[%s:%d] cCtigateCpThread: transferring device in Semi-Attended with transfer-to keyset. ctx in "
                     "NULL not deleted, waiting for SemiEND",
                     e.m_cstaCtxId, e.m_seqId);
        if (keyed)
            for (const cCstaCallContext& other : relatedContexts(e, flags2))
                if (other.m_keyId[0] != '\0')
                    cCstaCallContext::setConnectionState(other.m_cstaCtxId, CSTA_NULL);
        return;
    }
    CSTA_INF("CONNECTION STATE is (%d)%s", CSTA_NULL, stateName(CSTA_NULL));
    // The other appearances go first, because relatedContexts finds them through this event's own
    // context, which is deleted last.
    if (keyed)
        for (const cCstaCallContext& other : relatedContexts(e, flags2))
        {
            // Appearances without a key are not bridged ones and keep their context.
            if (other.m_keyId[0] == '\0')
                continue;
            CSTA_INF("Will attempt to delete bridged context %s", other.m_cstaCtxId);
            // One failed removal does not stop the loop; the remaining appearances are still
            // tried.
            if (cCstaCallContext::delCstaCallContextFromSharedMemory(other.m_cstaCtxId) != 0)
                CSTA_ERR("[%s] cCtigateCpThread: Failed to remove context entry.", other.m_cstaCtxId);
            else
                CSTA_INF("[%s] cCtigateCpThread: Context entry removed successfully.", other.m_cstaCtxId);
        }
    if (cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId) != 0)
    {
        CSTA_ERR("[%s:%d] cCtigateCpThread: Failed to remove context entry.", e.m_cstaCtxId, e.m_seqId);
        return;
    }
    CSTA_INF("[%s:%d] cCtigateCpThread: CONNECTION STATE Changed to (%d)%s.", e.m_cstaCtxId, e.m_seqId, CSTA_NULL,
             stateName(CSTA_NULL));
    CSTA_DET("[%s:%d] cCtigateCpThread: Context entry removed successfully.", e.m_cstaCtxId, e.m_seqId);
}
} // namespace

// Runs the event on the standard state machine; the overload below accepts another one.
int cCtigateCpThread::process(cCtigateEvent* event, cCstaCallContext& context)
{
    return process(event, context, CTIGATEFSM);
}

// Runs the handler for the current state and event, completes what it attached, then stores the
// new state or ends the connection. The return value tells messageHandler whether to send, keep,
// do both or report an error.
int cCtigateCpThread::process(cCtigateEvent* event, cCstaCallContext& context, const cStateEventMachine& fsm)
{
    if (event == nullptr)
        return CTIGATE_CP_NOT_PROCESSED;
    cCtigateEvent& e = *event;
    int32_t state = CSTA_NULL;
    // A context whose state cannot be read is treated as having no call yet.
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, state) != 0)
        state = CSTA_NULL;
    CSTA_DET("[%s:%d] cCtigateCpThread: Processing Event: %s, FSM State: (%d)%s.", e.m_cstaCtxId, e.m_seqId,
             cCtigateEvent::getEventStr(e.m_eventId), state, stateName(state));
    // State and event id select the handler, so both are checked before the state machine sees
    // them.
    if (e.m_eventId < 0 || e.m_eventId > EvCstaLastEvent || state < 0 || state > 10)
    {
        CSTA_ERR("[%s:%d] cCtigateCpThread: Unknown Event received, discarding.", e.m_cstaCtxId, e.m_seqId);
        return CTIGATE_CP_NOT_PROCESSED;
    }
    // A positive result is the connection's new state; the other results are CTIGATE_RESULT
    // values. A result of 0 changes no state and counts as processed.
    const int r = fsm.exe(state, e.m_eventId, &e, &context);
    if (r == CTIGATE_RESULT_UNEXPECTED)
    {
        CSTA_ERR("[%s:%d] cCtigateCpThread: Unexpected event not processed.", e.m_cstaCtxId, e.m_seqId);
        return CTIGATE_CP_NOT_PROCESSED;
    }
    int32_t flags = 0, flags2 = 0;
    // Both flag words are read after the handler, which may have changed them:
    // CstaHandleDelivered, for one, can set the secondary-line flag. They must also be read before
    // endConnection, which may delete the context.
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags);
    cCstaCallContext::getCstaFlag(e.m_cstaCtxId, flags2, true);
    // Null when nothing is attached or when it is another kind of message, such as a request; the
    // steps below then leave it as it is.
    auto* response = dynamic_cast<cCtigateApplResponse*>(e.outgoing());
    if ((flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 || (e.m_eventInfo & EVENTINFO_KEY_OPERATION) != 0)
    {
        CSTA_INF("cCtigateCpThread: Found SECONDARY KEYSET.");
        if (response != nullptr)
        {
            CSTA_INF("cCtigateCpThread: Setting KeyOperation in response.");
            response->SetKeyOperationInResponse();
        }
    }
    if (e.m_correlatorCallId[0] != '\0' && response != nullptr)
    {
        CSTA_INF("cCtigateCpThread: Setting Correlator Call Id =%s in private data.", e.m_correlatorCallId);
        response->SetCorrelatorCallIdInResponse(e.m_correlatorCallId);
    }
    // Only call control events are held back by this flag; other responses still go out. The state
    // change below takes place either way.
    if ((flags2 & CCFLAG2_NO_RESPONSE) != 0 && response != nullptr && response->getCstaEvResponsePtr() != nullptr &&
        CtigateIsCallControlEvent(response->getCstaEvResponsePtr()->GetName()))
    {
        CSTA_DET("cCtigateCpThread: Not sending event because of NO_RESPONSE flag set in context.");
        // With nothing attached, messageHandler has nothing to send. The local pointer is cleared
        // too, as the event no longer holds that response.
        e.attach(nullptr, CTIGATE_OUT_NONE);
        response = nullptr;
    }
    if (r > 0)
    {
        cCstaCallContext::setConnectionState(e.m_cstaCtxId, r);
        CSTA_INF("[%s:%d] cCtigateCpThread: CONNECTION STATE Changed to (%d)%s.", e.m_cstaCtxId, e.m_seqId, r,
                 stateName(r));
        // Compares the state from before the handler ran with the new one, so it needs the value
        // read at the top.
        markOtherLegs(e, state, r);
    }
    else if (r == CTIGATE_RESULT_END)
        endConnection(e, flags2);
    // Comes after the state is stored or the context ended, so that the trigger follows the
    // change. It also runs for a paused request, but not without a reporting device.
    if (e.m_reportingDevice.deviceID.m_dn[0] != '\0')
        CallPresenceTrigger(e.m_reportingDevice.deviceID.m_dn);
    // A paused request is kept and nothing is sent.
    if (r == CTIGATE_RESULT_PAUSE)
        return CTIGATE_CP_PAUSE;
    // The attached message is sent and the request is kept as well, without a timer.
    if (r == CTIGATE_RESULT_SAVE_AND_SEND)
        return CTIGATE_CP_SAVE_AND_SEND;
    // Covers new states, an ended connection and a result of 0: messageHandler sends what is
    // attached and keeps nothing.
    return CTIGATE_CP_PROCESSED;
}
