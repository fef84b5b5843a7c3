// The call-processing stage: an event per call-related message, its errors,
// the sending of what the handler attached, and the kept requests.
#include "CtigateCpThread.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUceSendQueue.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateEvent.h"
#include "CtigateRequestChecks.h"
#include "CtigateUagateHandler.h"
#include "CtigateUagateMsg.h"
#include "CtigateUceTimeout.h"

#include <chrono>
#include <cstring>

// Builds an internal event from a message, runs it through process and acts on the result: it
// sends what is attached, keeps the request, or answers with an error. Kept requests wait in
// pausedMsgMap, one per device number, shared by all instances. completePausedMsg takes one out
// and hands it back to messageHandler, which may keep it again. An entry owns its copy of the
// message and possibly a timer, so the timer is cancelled before the entry is erased.
std::map<std::string, cCtigateCpThread::sPausedMsg> cCtigateCpThread::pausedMsgMap;
// True while completePausedMsg runs a kept message through messageHandler, and false again once
// that returns.
bool cCtigateCpThread::m_completingPausedMessage = false;

namespace
{
// One failure of initialize that the sender hears about: the result to match, the error value and
// category to send, and the trace text.
struct sInitError
{
    int result;
    const char* value;
    int category;
    const char* trace;
};
// A result without a row here is traced as an invalid event and gets no error answer.
// CTIGATE_INIT_OK and CTIGATE_INIT_DROP are dealt with before the table is searched.
constexpr sInitError g_initErrors[] = {
    {BAD_CALLID, "invalidCallID", cstatag::Operation, "BAD_CALLID_IN_REQUEST not processed."},
    {BAD_DN, "invalidDeviceID", cstatag::Operation, "BAD_DN_IN_REQUEST not processed."},
    {BAD_MEDIATYPE, "requestIncompatibleWithMedia", cstatag::Operation, "BAD_MEDIATYPE_IN_REQUEST: not processed."},
    {REQUEST_STILL_PENDING, "invalidDeviceState", CTIGATE_ERR_STATE,
     "***** REQUEST_STILL_PENDING: this request was not processed."},
    {BAD_CONNECTION, "invalidConnectionID", cstatag::Operation, "BAD_CONNECTION_IN_REQUEST not processed."},
};

// Requests whose context is deleted when initialize fails. BAD_MEDIATYPE and REQUEST_STILL_PENDING
// replace this choice with their own.
bool startsCallEvent(int id)
{
    return id == EvCstaMakeCallRequest || id == EvCstaGroupPickupCallRequest || id == EvCstaJoinCallRequest;
}

// A failed removal is only traced; the caller goes on as after a success.
void deleteContext(const cCtigateEvent& e)
{
    if (cCstaCallContext::delCstaCallContextFromSharedMemory(e.m_cstaCtxId) != 0)
        CSTA_ERR("[%s:%d] cCtigateCpThread: Failed to remove context entry.", e.m_cstaCtxId, e.m_seqId);
    else
        CSTA_INF("[%s:%d] cCtigateCpThread: Context entry removed successfully.", e.m_cstaCtxId, e.m_seqId);
}

// The wrapper's invoke id and connection handle tie the error to the request it answers; the event
// supplies the device number.
void sendError(const char* value, const tsMessageWrapper& w, int category, const cCtigateEvent& e)
{
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, w.m_invokeId, w.m_connHandle, category,
                                                   e.m_activeDevice.deviceID.m_dn);
}
} // namespace

void cCtigateCpThread::messageHandler(cMessage& message)
{
    // A request the hold of messages to the engine drops is answered at
    // once, as one whose send failed.
    static const bool dropHandlerSet = (cCstaUceSendQueue::setDropHandler(&CtigateUceRequestRefused), true);
    (void)dropHandlerSet;
    tsMessageWrapper* w = WrapperOf(message);
    // A message that carries no wrapper ends here, with neither trace nor answer.
    if (w == nullptr)
        return;
    cCtigateEvent event;
    cCstaCallContext scratch(cCstaCallContext::NO_ID);
    const int result = event.initialize(*w);

    const char* uce = cCtigateEvent::ctxToStr(event.m_uceCallContextId);
    CstaCopyText(CstaVytMessage::uceCtxStr, sizeof CstaVytMessage::uceCtxStr, uce);
    // The first two characters of the shared context text are overwritten with F, so "0012AB34"
    // becomes "FF12AB34". An empty text stays empty, and the inner test keeps the terminator of a
    // one-character text. This runs before the result is checked, so failed events set the text
    // too.
    if (CstaVytMessage::uceCtxStr[0] != '\0')
    {
        CstaVytMessage::uceCtxStr[0] = 'F';
        if (CstaVytMessage::uceCtxStr[1] != '\0')
            CstaVytMessage::uceCtxStr[1] = 'F';
    }

    if (result != CTIGATE_INIT_OK)
    {
        // A dropped event ends silently: no error goes out and no context is deleted here.
        if (result == CTIGATE_INIT_DROP)
            return;
        for (const sInitError& err : g_initErrors)
        {
            if (err.result != result)
                continue;
            CSTA_ERR("[%s:%d] cCtigateCpThread: %s", event.m_cstaCtxId, event.m_seqId, err.trace);
            const char* value = err.value;
            // For a MakeCall request the bad number is reported as the calling device's, in place
            // of the table's invalidDeviceID.
            if (result == BAD_DN && event.m_eventId == EvCstaMakeCallRequest)
                value = "invalidCallingDeviceID";
            sendError(value, *w, err.category, event);
            bool drop = startsCallEvent(event.m_eventId);
            if (result == BAD_MEDIATYPE)
            {
                // A wrong media type deletes the context of a make-call or pickup request, but
                // leaves that of a join request, which startsCallEvent would have deleted.
                drop = event.m_eventId == EvCstaMakeCallRequest || event.m_eventId == EvCstaGroupPickupCallRequest;
                int32_t flags2 = 0;
                // A change of connection information loses its context only if the second flag
                // word can be read and is not zero.
                if (event.m_eventId == EvCstaChangeConnectionInformationRequest &&
                    cCstaCallContext::getCstaFlag(event.m_cstaCtxId, flags2, true) == 0 && flags2 != 0)
                    cCstaCallContext::delCstaCallContextFromSharedMemory(event.m_cstaCtxId);
            }
            // Here the message type decides, not the event id, so a pickup or join request that is
            // still pending leaves its context in place.
            if (result == REQUEST_STILL_PENDING)
                drop = w->m_msgType == GetCSTATags().GetIdFromString("MakeCall");
            if (drop)
                deleteContext(event);
            return;
        }
        CSTA_ERR("[%s:%d] cCtigateCpThread: Invalid incoming event not processed.", event.m_cstaCtxId, event.m_seqId);
        return;
    }

    const int r = process(&event, scratch);
    // The send itself happens inside this expression, as its last operand. It is reached only for
    // a processed or save-and-send result with something attached, so a paused or unprocessed
    // event sends nothing. A send result of 0 means failure.
    const bool notSent = (r == CTIGATE_CP_PROCESSED || r == CTIGATE_CP_SAVE_AND_SEND) && event.outgoing() != nullptr &&
                         event.outgoing()->send(&event, static_cast<int64_t>(w->m_receiveTime)) == 0;
    // The engine never got the request: it must not wait for its timer.
    if (notSent && event.m_outgoingMsgKind == CTIGATE_OUT_UCE_REQUEST)
        CtigateUceRequestRefused(event.m_cstaCtxId, event.m_invokeId);
    // A save-and-send request is kept even when its send has just failed. Only a paused one asks
    // for a timer.
    if (r == CTIGATE_CP_PAUSE || r == CTIGATE_CP_SAVE_AND_SEND)
        keepRequest(message, event.m_cstaCtxId, r == CTIGATE_CP_PAUSE);
    // Nor did the phone: its request ends once the application's request is
    // kept (a fall-back to the engine runs the kept one).
    if (notSent && event.m_outgoingMsgKind == CTIGATE_OUT_UAGATE_REQUEST)
    {
        const auto* sent = dynamic_cast<const cCtigateUagateRequest*>(event.outgoing());
        // The number is passed as a copy, so the text stays valid during the call even if ending
        // the request releases its record.
        if (sent != nullptr && sent->record() != nullptr)
            cUagateMessageHandler::UagateRequestRefused(std::string(sent->record()->m_info.m_dn).c_str());
    }
    // Responses and events from the engine are not application requests, so no error is returned
    // for them when the state machine does not process them.
    if (r == CTIGATE_CP_NOT_PROCESSED && w->m_msgType != UCE_MSGTYPE_CSTA_RESPONSE &&
        w->m_msgType != UCE_MSGTYPE_CSTA_EVENT)
    {
        CSTA_ERR("No UCE_MSGTYPE_CSTA_RESPONSE, No UCE_MSGTYPE_CSTA_EVENT");
        sendError("requestIncompatibleWithConnection", *w, cstatag::Operation, event);
    }
}

void cCtigateCpThread::keepRequest(cMessage& message, const char* ctxId, bool pause)
{
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    // The key is the device number of the stored context, not of the message, and is empty if the
    // context cannot be read.
    const std::string dn =
        cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) == 0 ? ctx.m_deviceDN : std::string();
    sPausedMsg kept;
    // The map gets its own copy, as the caller keeps ownership of the message it passed in.
    kept.message = std::make_unique<cMessage>(message);
    // A saved request gets no timer and stays until it is completed, removed or replaced. The
    // timed mark tells later code whether there is a timer to cancel.
    if (pause)
        kept.timed = CstaCreateKeyedTimer(CSTA_TIMER_PAUSED_MSG, dn.c_str(), CTIGATE_PAUSED_MSG_TIMEOUT_MS, kept.timer);
    auto old = pausedMsgMap.find(dn);
    const bool replacing = old != pausedMsgMap.end();
    if (replacing)
    {
        CSTA_ERR("Error pausing message for %s, already has paused %p. Replacing with %p", dn.c_str(),
                 static_cast<void*>(old->second.message.get()), static_cast<void*>(kept.message.get()));
        // The request replaced does not go unanswered.
        if (tsMessageWrapper* ow = WrapperOf(*old->second.message); ow != nullptr)
            CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceState", ow->m_invokeId, ow->m_connHandle,
                                                           CTIGATE_ERR_STATE, dn.c_str());
        if (old->second.timed)
            CstaCancelKeyedTimer(old->second.timer);
        // The old entry must go before the emplace below, which would otherwise leave it in place
        // and discard the new request. The trace and the error answer above still read it, so it
        // cannot go sooner.
        pausedMsgMap.erase(old);
    }
    // A first entry of the device is traced as kept; a replacement has its
    // own line above.
    if (!replacing)
        CSTA_INF("%s paused message %p for %s.", pause ? "Pausing" : "Saving", static_cast<void*>(kept.message.get()),
                 dn.c_str());
    pausedMsgMap.emplace(dn, std::move(kept));
}

// The map still owns the message returned: the pointer is good until the entry is removed,
// replaced or completed. A null number is looked up as an empty one.
cMessage* cCtigateCpThread::getPausedMsgForDN(const char* dn)
{
    const auto it = pausedMsgMap.find(dn != nullptr ? dn : "");
    return it == pausedMsgMap.end() ? nullptr : it->second.message.get();
}

bool cCtigateCpThread::dnHasPausedMsg(const char* dn)
{
    return getPausedMsgForDN(dn) != nullptr;
}

std::size_t cCtigateCpThread::pausedMsgCount()
{
    return pausedMsgMap.size();
}

// Discards the request without answering the application; a caller that owes an answer has to send
// it separately.
void cCtigateCpThread::removePausedMsg(const char* dn)
{
    const auto it = pausedMsgMap.find(dn != nullptr ? dn : "");
    if (it == pausedMsgMap.end())
    {
        CSTA_INF("Could not find paused message for %s.", dn != nullptr ? dn : "");
        return;
    }
    CSTA_INF("Removing paused message %p for %s.", static_cast<void*>(it->second.message.get()), dn);
    if (it->second.timed)
        CstaCancelKeyedTimer(it->second.timer);
    pausedMsgMap.erase(it);
}

// Runs the kept request from the start, through initialize and process, as if it had just arrived.
void cCtigateCpThread::completePausedMsg(const char* device)
{
    // The key is copied: the entry (which may own the text) goes first.
    const std::string key = device != nullptr ? device : "";
    const char* dn = key.c_str();
    const auto it = pausedMsgMap.find(key);
    if (it == pausedMsgMap.end())
    {
        CSTA_INF("Could not find paused message for %s.", dn != nullptr ? dn : "");
        return;
    }
    CSTA_INF("Continuing paused message %p for %s.", static_cast<void*>(it->second.message.get()), dn);
    if (it->second.timed)
        CstaCancelKeyedTimer(it->second.timer);
    m_completingPausedMessage = true;
    // Ownership moves out of the map so that erasing the entry does not destroy the message about
    // to be run.
    std::unique_ptr<cMessage> message = std::move(it->second.message);
    // The invoke id stored in the context is cleared before messageHandler initializes the same
    // request again.
    if (tsMessageWrapper* w = WrapperOf(*message); w != nullptr)
        cCstaCallContext::setInvokeID(w->m_callContextId, "");
    CSTA_INF("Removing paused message from map for %s.", dn);
    // The entry goes before the message is run. If the request is paused once more, keepRequest
    // then finds no older entry and does not answer it with an invalidDeviceState error.
    pausedMsgMap.erase(it);
    messageHandler(*message);
    m_completingPausedMessage = false;
    CSTA_INF("Deleting paused message for %s.", dn);
}
