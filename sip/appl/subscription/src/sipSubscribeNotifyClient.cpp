// The emergency state application as subscriber: subscriptions to the
// element, service and queue state of remote functional elements, their
// refresh timer, the NOTIFYs and failure responses they receive, and what
// they report written into the emergency data.
#include "sipSubscribeNotifyAppl.h"

#include "E911Dal.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include "sipSubscribeNotifyBuilder.h"
#include "sipSubscribeNotifyHandlerElementState.h"
#include "sipSubscribeNotifyHandlerQueueState.h"
#include "sipSubscribeNotifyHandlerServiceState.h"
#include "sipSubscribeNotifyNegativeResponseParametersBuilder.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <strings.h>
#include <string>

namespace
{
// Operation code handed to subscribenotifyApplBulkSync when a client subscription is created,
// refreshed or confirmed by a NOTIFY.
constexpr int kSnClientOpSend = 7;

// Kinds on which this node is the subscriber: 3 is element state, 4 service state and 6 queue
// state. Refreshes, the timer and NOTIFY handling are all gated on this test.
bool snIsClientKind(int32_t kind) { return kind == 3 || kind == 4 || kind == 6; }

int32_t snConfiguredDuration()
{
    // Seconds. A zero or negative setting falls back to one hour, so a missing value can't turn a
    // SUBSCRIBE into a removal, which is what a duration of 0 requests.
    const int32_t d = sipControl.m_start.subscribeNotifyDuration;
    return d > 0 ? d : 3600;
}
int32_t snConfiguredRetry()
{
    const int32_t r = sipControl.m_start.subscribeNotifyRetryAfter;
    return r > 0 ? r : 3600;
}
int32_t snRefreshRateMs()
{
    // Milliseconds, unlike the two settings above. RefreshClientSubscription divides by 1000
    // before comparing it with expiry times.
    const int32_t r = sipControl.m_start.clientStateRefreshRate;
    return r > 0 ? r : 30000;
}

// The subscriptions of a list, taken before any is ended.
std::list<cSubscription*> snSubsOf(const cDynShmLinkedList<cSubscription>& list)
{
    std::list<cSubscription*> out;
    cSubscription* s = list.first();
    // The walk ends at the counted length or at a null link, whichever comes first. Callers
    // iterate over the returned copy, so unlinking an entry doesn't disturb their loop.
    for (int i = 0, n = list.count(); i < n && s != nullptr; ++i, s = cDynShmLinkedList<cSubscription>::nextOf(s))
        out.push_back(s);
    return out;
}
} // namespace

// ---- start-up and publications ----------------------------------------------------------

void sendSubscribeUagateInit()
{
    // The two steps are independent: a failed query in the first returns only from that function,
    // and the queue subscriptions are still sent.
    sendElementOrServiceClientSubscriptions();
    sendQueueClientSubscriptions();
}

// Sends one SUBSCRIBE for each cached entry. An entry that can't be sent is traced and skipped
// inside sendNewOrRefreshSubscribe, so it doesn't hold up the rest.
void sendElementOrServiceClientSubscriptions()
{
    std::list<E911DAL::cFeSubscriptionEntry> entries;
    const int rc = E911DAL::cFeSubscriptionModifier::queryFeSubscriptionsFromCache(entries, 0);
    if (rc != 0)
    {
        // The index is kept within 0 to 3: a return code of 7 or -1 prints text 2 instead of
        // reading outside that range.
        SIP_TRACE(SIP_TRC_ERROR, "%s", E911DAL::E911DAL_RETURN_CODE_TEXT[rc >= 0 && rc < 4 ? rc : 2]);
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send subscribe requests FRN10844 at the Initialization of uagate");
        return;
    }
    for (const E911DAL::cFeSubscriptionEntry& e : entries)
    {
        std::printf("\n%s epName: %s\n", e.coutFeSubscriptionEntry().c_str(), e.get_epName().c_str());
        const int32_t p = e.get_eventPackage();
        // Any other event package becomes kind 0, which sendNewOrRefreshSubscribe rejects with a
        // trace.
        const int32_t kind = p == E911DAL::EVENT_PACKAGE_ELEMENT_STATE   ? 3
                             : p == E911DAL::EVENT_PACKAGE_SERVICE_STATE ? 4
                                                                          : 0;
        sendNewOrRefreshSubscribe(kind, e.get_epid(), e.get_serviceName());
    }
}

// A queue subscription is addressed to the element that maintains the queue, while the queue URI
// travels as the name. That name is what later tells apart several queues kept by the same
// element.
void sendQueueClientSubscriptions()
{
    std::list<E911DAL::cEsrpQueueEntry> queues;
    const int rc = E911DAL::cEsrpQueueModifier::queryEsrpQueuesClientSub(queues);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s", E911DAL::E911DAL_RETURN_CODE_TEXT[rc >= 0 && rc < 4 ? rc : 2]);
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send subscribe requests FRN10844 at the Initialization of uagate");
        return;
    }
    for (const E911DAL::cEsrpQueueEntry& q : queues)
        sendNewOrRefreshSubscribe(6, q.getQueueMaintFEendpoint(), q.getEsrpQueueUri());
}

// The caller needn't know whether a subscription exists: sendSubscribe looks for one and either
// reuses its dialog or creates a new one. Nothing is sent for kind 0 or when the endpoint's
// address can't be resolved.
void sendNewOrRefreshSubscribe(int32_t kind, uint32_t epId, std::string name)
{
    if (kind == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send subscribe requests FRN10844 because the EventPackage was Unknown.");
        return;
    }
    std::string host;
    uint16_t port = 0;
    std::string contactUri;
    std::string epName;
    std::string protocol;
    if (sipGetIpPortFromXla(host, port, contactUri, epName, protocol, epId) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to send subscribe requests FRN10844  uagate");
        return;
    }
    int rc = 0;
    // The application object is looked up by kind with 0 as the last part of the key, so the
    // subscriptions of one kind share one object whatever element they go to. It is created on
    // first use with the same kind and 0.
    cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(kind, rc, 0);
    if (app == nullptr || rc != cSipShmData::SUCCESS)
        app = getNewSubscribeNotifyAppl(kind, 0, "");
    if (app == nullptr)
        return;
    std::string extra;
    app->sendSubscribe(cSipSubscribeNotifyAppl::clientEventName(kind), extra, snConfiguredDuration(),
                       cSipSubscribeNotifyAppl::clientAcceptType(kind), epName, host, port, protocol, epId, name);
}

// True means there was no application object for the kind, hence nothing to remove. False is
// returned both when the address can't be resolved and after the removal request was passed on, so
// it doesn't say that the subscription has ended.
bool removeSubscribeNotifyFrameworkSubscription(int32_t kind, uint32_t epId, std::string name)
{
    std::string host;
    uint16_t port = 0;
    std::string contactUri;
    std::string epName;
    std::string protocol;
    if (sipGetIpPortFromXla(host, port, contactUri, epName, protocol, epId) != 0)
        return false;
    int rc = 0;
    cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(kind, rc, 0);
    if (app == nullptr || rc != cSipShmData::SUCCESS)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "SubscribeNotify Framework: There is no active subscription for the remote FE %d with Event Package %d.",
                  epId, kind);
        return true;
    }
    std::string extra;
    // A duration of 0 is the SIP way to unsubscribe. The local entry isn't deleted here: that
    // happens when the element answers with a NOTIFY in state terminated with reason timeout, see
    // handleNotifyResponse.
    app->sendSubscribe(cSipSubscribeNotifyAppl::clientEventName(kind), extra, 0,
                       cSipSubscribeNotifyAppl::clientAcceptType(kind), epName, host, port, protocol, epId, name);
    return false;
}

// ---- sending -------------------------------------------------------------------------

void cSipSubscribeNotifyAppl::buildHeaders(const std::string& method, const std::string& responseCode,
                                           std::string& headers, const std::string& body, const char* event,
                                           const char* eventId, const char* subState, int expires, const char* accept)
{
    // Headers are appended to the caller's string, which is not cleared. An empty responseCode
    // means a request is being built; otherwise it is a response to the given method.
    const bool subscribe = method == "SUBSCRIBE";
    const bool notify = method == "NOTIFY";
    // Expires belongs in the SUBSCRIBE itself and in its 200, where it carries the duration
    // granted. An expires of 0 is written too, since that is how a removal is expressed.
    if (subscribe && (responseCode == "200" || responseCode.empty()))
        headers += "Expires: " + std::to_string(expires) + "\r\n";
    if ((subscribe || notify) && responseCode.empty())
    {
        headers += std::string("Event: ") + (event != nullptr ? event : "");
        if (eventId != nullptr && eventId[0] != '\0')
            headers += std::string(";id=") + eventId;
        headers += "\r\n";
    }
    if (notify && responseCode.empty())
    {
        // With state active and expires 1800 this gives "Subscription-state: active;expires=1800".
        // With expires 0, as for an ended subscription, the parameter is left out.
        headers += std::string("Subscription-state: ") + (subState != nullptr ? subState : "");
        if (expires > 0)
            headers += ";expires=" + std::to_string(expires);
        headers += "\r\n";
    }
    // Accept is also added to a 415 response, to tell the peer which body types it could have
    // used.
    if ((subscribe || notify) && (responseCode.empty() || responseCode == "415") && accept != nullptr &&
        accept[0] != '\0')
        headers += std::string("Accept: ") + accept + "\r\n";
    if (!body.empty())
    {
        // Only the first five characters are compared, without regard to case, so "Refer" or
        // "refer;id=3" also select the sipfrag type. Every other event is labelled as keyset XML.
        if (event != nullptr && strncasecmp(event, "refer", 5) == 0)
            constructContentTypeHeader(headers, "message", "sipfrag", "version=2.0", "");
        else
            constructContentTypeHeader(headers, "application", "keyset-info+xml", "", "");
        constructContentLengthHeader(headers, static_cast<int>(body.size()));
    }
}

// Serves first requests, repeats and removals (duration 0). The builder's search of the
// subscription list decides the path: a hit reuses the existing dialog, a miss creates a dialog
// and then a subscription bound to it. True reports a failure to create the dialog, the
// subscription or the request data.
bool cSipSubscribeNotifyAppl::sendSubscribe(const char* event, std::string& extraHeaders, int duration,
                                            const char* accept, std::string epName, std::string host, uint16_t port,
                                            std::string protocol, uint32_t epId, std::string name)
{
    SubscribeNotifyBuilder builder(this, m_kind);
    builder.setSubscribeNotifyBuilderParameters(event, duration, accept, epName, host, port, protocol, epId, name,
                                                extraHeaders);
    cSubscription* sub = builder.findSubInSubscribeNotifyApplList();
    cSipDialogBase* dialog = nullptr;
    if (sub != nullptr)
    {
        // The expiry is restarted before the request goes out, so the refresh timer counts from
        // this request and not from the previous one.
        sub->setExpiry(static_cast<uint32_t>(g_sip_time), duration);
        dialog = sub->getDialog();
        if (dialog == nullptr)
            return false;
        // The route is found again so that a refresh or removal reaches the
        // element as the first request did.
        builder.evaluateRouteHeaders();
        builder.refreshParametersInDialog(dialog);
    }
    else
    {
        builder.evaluateRouteHeaders();
        dialog = builder.createDialog();
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl: FAILED to create dialog");
            return true;
        }
        builder.pushParametersInDialog(dialog);
        sub = builder.createSubscription();
        if (sub == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl: FAILED to create subscription");
            // Without a subscription nothing would refer to the new dialog any more, so it is
            // ended here.
            dialog->terminate(nullptr);
            return true;
        }
        // The link must exist before the sync and before any answer arrives: responses and NOTIFYs
        // are matched to a subscription through its dialog.
        sub->setDialog(dialog);
        subscribenotifyApplBulkSync(kSnClientOpSend, sub);
    }
    // Both paths meet here with a valid dialog. Unlike most calls in this code, 0 means failure.
    if (builder.createMidDialogData("SUBSCRIBE", dialog) == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl: FAILED to create midDialogData");
        return true;
    }
    return false;
}

// Used by the refresh timer for a subscription already in the list, so it skips the builder and
// writes the request straight onto the existing dialog. Returns 1 when there is no subscription or
// no dialog to send on, otherwise 0, which doesn't tell whether the element accepted the refresh.
int cSipSubscribeNotifyAppl::sendRefresh(cSubscription* sub, const char* event, int duration, const char* accept)
{
    cSipDialogBase* dialog = sub != nullptr ? sub->getDialog() : nullptr;
    if (dialog == nullptr)
        return 1;
    const int32_t epId = dialog->getEndpointId();
    // Moving the expiry forward first keeps the next timer pass from seeing this subscription as
    // due again while the answer is still outstanding. The sync below then passes on the new time.
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), duration);
    SIP_TRACE(SIP_TRC_INFO, "It is a refresh request for EndpointId %d with sub_dur %d", epId, duration);
    subscribenotifyApplBulkSync(kSnClientOpSend, sub);
    std::string headers;
    buildHeaders("SUBSCRIBE", "", headers, "", event, nullptr, nullptr, duration, accept);
    // Max-Forwards is written by the dialog layer into every request.
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "SUBSCRIBE";
    data.m_headers = headers;
    data.m_host = dialog->getNextHopHost();
    data.m_port = static_cast<uint16_t>(dialog->getNextHopPort());
    // The refresh goes to the element's next hop, as the first SUBSCRIBE
    // did, whatever host its request URI names (a queue or service URI).
    data.m_useGivenDest = !data.m_host.empty();
    data.m_transport = dialog->m_transportType;
    data.m_epId = epId;
    data.m_traceId = m_traceId;
    data.m_traceIdSet = true;
    data.m_detailedTrace = m_traceFlag;
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

// ---- refresh timer ---------------------------------------------------------------------

void cSipSubscribeNotifyAppl::RefreshClientSubscription()
{
    // Works in whole seconds: a rate of 30000 ms gives a threshold of 30. Subscriptions with less
    // than that left are refreshed now, and the timer is set for the earliest of the others. With
    // 10, 500 and 200 seconds left, the first is refreshed, next goes to 500 and then 200, and the
    // timer runs for 200000 ms. If none is left over, it runs for the threshold itself.
    const int32_t m = snRefreshRateMs() / 1000;
    int32_t next = m;
    bool first = true;
    const uint32_t now = static_cast<uint32_t>(g_sip_time);
    for (cSubscription* s : snSubsOf(m_subscriptionList))
    {
        // Both times are unsigned, so an expiry already past must be caught before subtracting;
        // otherwise it would wrap to a huge value instead of counting as 0.
        const int32_t remaining = s->m_expiryTime > now ? static_cast<int32_t>(s->m_expiryTime - now) : 0;
        if (remaining < m)
        {
            if (snIsClientKind(m_kind))
                sendRefresh(s, clientEventName(m_kind), snConfiguredDuration(), clientAcceptType(m_kind));
        }
        else if (first)
        {
            // The first subscription that isn't due replaces the start value outright. Its
            // remaining time is at least the threshold, so a plain minimum would never move away
            // from the start value.
            next = remaining;
            first = false;
        }
        else if (remaining < next)
            next = remaining;
    }
    createSubscribeNotifyRefreshTimer(next * 1000);
}

// Only kinds that subscribe have something to renew. For the others this just leaves a trace.
void cSipSubscribeNotifyAppl::createSubscribeNotifyRefreshTimer(int32_t periodMs)
{
    if (snIsClientKind(m_kind))
        createSubscribeNotifyApplClientRefreshTimer(periodMs);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "The event package %s does not need/support a timer", getEventName(m_kind));
}

void cSipSubscribeNotifyAppl::createSubscribeNotifyApplClientRefreshTimer(int32_t periodMs)
{
    // Each start replaces the running timer, so NOTIFYs arriving between expiries move the one
    // timer and don't add more.
    cancelSubscribeNotifyApplClientRefreshTimer();
    // A period below 1 ms falls back to the configured rate, so the refresh cycle goes on.
    const int32_t period = periodMs < 1 ? snRefreshRateMs() : periodMs;
    if (sipVytTmCreateFastTimer(static_cast<eSipMsgId>(TIMER_CLIENT_REFRESH), period, m_clientRefreshTimerId, nullptr,
                                getKey(), true))
        SIP_TRACE(SIP_TRC_ERROR, "Could NOT start timer check for updated state");
}

void cSipSubscribeNotifyAppl::cancelSubscribeNotifyApplClientRefreshTimer()
{
    // A zero-filled id stands for "no timer". The id is reset after cancelling, which makes a
    // second call harmless.
    static const VytTmTimerId kNone{};
    if (std::memcmp(&m_clientRefreshTimerId, &kNone, sizeof kNone) != 0)
        sipVytTmCancelFastTimer(static_cast<eSipMsgId>(TIMER_CLIENT_REFRESH), m_clientRefreshTimerId);
    m_clientRefreshTimerId = kNone;
}

int cSipSubscribeNotifyAppl::sipProcessApplicationTimerEvent(cSipEvent& event)
{
    if (event.m_eventId != cSipEvent::eTimerExpired || event.m_data == nullptr)
        return 0;
    // The first four bytes of the event data hold a word with the timer's message id in its upper
    // half: 0x00050002 would be id 5. The lower half is ignored. Copying the bytes avoids assuming
    // that the data is aligned for an int32_t.
    int32_t word = 0;
    std::memcpy(&word, event.m_data, 4);
    if ((word >> 16) == TIMER_CLIENT_REFRESH)
        RefreshClientSubscription();
    return 0;
}

// ---- responses and NOTIFYs on client dialogs -------------------------------------------------

uint32_t cSipSubscribeNotifyAppl::validateEpId(sip_msg_struct_t* msg, int traceId, bool traceFlag,
                                               cSipDialogBase* dialog)
{
    // The endpoint stored in the dialog wins over the one noted on the message, which is only a
    // fallback. 0 means unknown, and both callers stop processing on it.
    if (dialog != nullptr && dialog->getEndpointId() != 0)
        return static_cast<uint32_t>(dialog->getEndpointId());
    if (msg != nullptr && msg->epId != 0)
        return static_cast<uint32_t>(msg->epId);
    SIP_CALL_TRACE(SIP_TRC_ERROR, traceFlag, traceId, "Unable to find the epid");
    return 0;
}

// Writes a reported state into the emergency data. Element and service states go through the same
// call, told apart by the 1 or 2 passed to it. A queue is identified by name alone, so epId,
// subStatus and reasonCode are not used for it. Other kinds write nothing.
void cSipSubscribeNotifyAppl::setState(int32_t kind, uint32_t epId, int32_t& state, int32_t& subStatus,
                                       int32_t& reasonCode, std::string name, int32_t& queueLength,
                                       int32_t& maxQueueLength)
{
    if (kind == 3)
        setFeSubscriptione911Dal(epId, state, subStatus, reasonCode, 1, name);
    else if (kind == 4)
        setFeSubscriptione911Dal(epId, state, subStatus, reasonCode, 2, name);
    else if (kind == 6)
        setQueueSubscriptione911Dal(name, state, queueLength, maxQueueLength);
}

int cSipSubscribeNotifyAppl::processNetworkResponse(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    // The source handler is preferred, and the dialog handler is used when there is none. The cast
    // gives null if the handler isn't a dialog.
    auto* dialog = dynamic_cast<cSipDialogBase*>(event.m_sourceHandler != nullptr ? event.m_sourceHandler
                                                                                  : event.m_dialogHandler);
    if (sip == nullptr)
        return 0;
    cSubscription* sub = cSubscription::findSubWithDialog(dialog, &m_subscriptionList);
    if (sub == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "Haven't found the SUB");
    const std::string method = sipdlg::cseqMethod(*sip);
    // The CSeq method tells which request is being answered, because the same application object
    // can receive responses to its SUBSCRIBEs and to its NOTIFYs.
    const int status = sip->getStatusCode();
    if (strcasecmp(method.c_str(), "NOTIFY") == 0)
    {
        // A response to a NOTIFY this node sent as notifier.
        if ((status == 481 || status == 500) && sub != nullptr)
            endSubscribeNotifySubscription(sub, true);
        return 0;
    }
    if (strcasecmp(method.c_str(), "SUBSCRIBE") != 0)
        return 0;
    const uint32_t epId = validateEpId(rec, m_traceId, m_traceFlag, dialog);
    if (epId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "The endpointId is Undefined");
        return 1;
    }
    // A provisional or 2xx answer changes nothing here. The subscription becomes active, and its
    // state is written, only when the NOTIFY arrives.
    if (status < 300)
        return 0;
    if (sub == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SubscribeNotifyAppl: failure %d for endpoint %d matches no subscription", status, epId);
        return 0;
    }
    int32_t retry = snConfiguredRetry();
    if (sip->parseRetryAfter() == 0 && sip->retryAfterExists())
    {
        const int32_t v = sip->getParserInfo()->retryAfter.value;
        // Retry-After is honoured only between one minute and one day. A value of 30 is ignored
        // and the configured retry time stays in force.
        if (v >= 60 && v <= 86400)
            retry = v;
    }
    // A stored duration of 0 marks a removal, so its failure must not lead to a new subscription.
    // Element subscriptions pass an empty name because the endpoint alone identifies them.
    handleErronneousSubscriptionResponse(status, epId, retry, sub->m_duration != 0,
                                         m_kind == 3 ? std::string() : std::string(sub->m_queueUri));
    return 0;
}

// Checks the NOTIFY in a fixed order: Event header, endpoint, Subscription-State, body. Only then
// is the body decoded according to kind, the request answered with 200 and the result given to
// handleNotifyResponse. Returns false for a NOTIFY that got through, true for one stopped at a
// check while a dialog was there.
bool cSipSubscribeNotifyAppl::processNotify(sip_msg_struct_t* msg, cSip* sip, int traceId, bool traceFlag,
                                            cSipDialogBase* dialog)
{
    // The duration is settled in steps, the later winning: the configured value, then the Expires
    // header, then the expires parameter of Subscription-State.
    int32_t expires = snConfiguredDuration();
    int32_t retry = snConfiguredRetry();
    int32_t state = m_kind == 4 ? 10 : 7;
    // The lengths stay at -1 unless a queue document supplies them.
    int32_t queueLength = -1;
    int32_t maxLength = -1;
    if (sip->parseExpires() == 0 && sip->expiresExists())
    {
        expires = sip->getExpiresDeltaSeconds();
        SIP_CALL_TRACE(SIP_TRC_INFO, traceFlag, traceId, "Using expires from expires header");
    }
    if (!(sip->parseEvent() == 0 && sip->getParserInfo()->event.present))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traceFlag, traceId, "Missing event header - respond with 400");
        if (dialog == nullptr)
            return false;
        SIP_CALL_TRACE(SIP_TRC_ERROR, traceFlag, traceId, "(%s) Event header is missing, respond with 400.", getKey());
        sendNXX(cSipEvent::eSend4XX, "400", "NOTIFY", "", "", dialog, sip);
        return true;
    }
    const uint32_t epId = validateEpId(msg, traceId, traceFlag, dialog);
    if (epId == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traceFlag, traceId, "The endpointId is Undefined");
        return true;
    }
    if (!(sip->parseSubState() == 0 && sip->subStateExists()))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traceFlag, traceId, "(%s) Subscription State is missing from Notify response.",
                       getKey());
        sendNXX(cSipEvent::eSend4XX, "400", "NOTIFY", "", "", dialog, sip);
        return true;
    }
    const sSubState_spi_t& ss = sip->getParserInfo()->subState;
    // Parser tokens: 225 active, 226 pending, 227 terminated; reasons 223
    // rejected, 224 timeout.
    int32_t value = 0;
    int32_t reason = 0;
    if (ss.parsed)
    {
        // Translated into this code's own numbers: 1 active, 2 pending, 3 terminated, 0 anything
        // else. Reasons become 3 for rejected and 4 for timeout, and handleNotifyResponse branches
        // on these.
        value = ss.state == 225 ? 1 : ss.state == 226 ? 2 : ss.state == 227 ? 3 : 0;
        reason = ss.reason == 223 ? 3 : ss.reason == 224 ? 4 : 0;
        // Outside 300 to 86400 seconds the configured duration is used. An element that sends
        // expires=120 is thus treated as if it had sent 3600 when nothing is configured.
        if (ss.hasExpires)
            expires = ss.expires >= 300 && ss.expires <= 86400 ? static_cast<int32_t>(ss.expires) : snConfiguredDuration();
    }
    if (sip->parseRetryAfter() == 0 && sip->retryAfterExists())
    {
        const int32_t v = sip->getParserInfo()->retryAfter.value;
        retry = v >= 60 && v <= 86400 ? v : snConfiguredRetry();
    }
    const sBody_spi* body = sip->getNumBodies() > 0 ? sip->getBody(0) : nullptr;
    if (body == nullptr || body->text.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traceFlag, traceId, "(%s) XML is missing from Notify response.", getKey());
        sendNXX(cSipEvent::eSend4XX, "400", "NOTIFY", "", "", dialog, sip);
        return true;
    }
    // The decoders take a writable pointer, so they work on a copy and the body kept in the
    // message stays as received.
    std::string text = body->text;
    const int length = static_cast<int>(text.size());
    cSipXmlSubscribeNotifyAppl xml;
    std::string name;
    if (m_kind == 3)
    {
        char* cursor = text.data();
        state = xml.xmlDecodeXmlSubscribeNotifyApplElementState_r(cursor, length);
    }
    else if (m_kind == 4)
    {
        char* cursor = text.data();
        state = xml.xmlDecodeXmlSubscribeNotifyApplServiceState_r(cursor, length);
        // The body's state carries no name here, so the service is named by the dialog's remote
        // URI without its scheme: "sip:fire" becomes "fire".
        name = dialog != nullptr ? dialog->getRemoteUri() : std::string();
        if (name.find("sip:") != std::string::npos)
            name = name.substr(4);
    }
    else if (m_kind == 6)
    {
        state = xml.xmlDecodeXmlSubscribeNotifyApplQueueState_r(text.data(), length, text);
        name = xml.xmlDecodeXmlSubscribeNotifyApplQueueUri_r(text.data(), length, text);
        maxLength = static_cast<int16_t>(xml.xmlDecodeXmlSubscribeNotifyApplQueueMaxLength_r(text.data(), length, text));
        queueLength = static_cast<int16_t>(xml.xmlDecodeXmlSubscribeNotifyApplQueueLength_r(text.data(), length, text));
    }
    // The 200 is sent before the content is acted on, because a terminated state may end the very
    // subscription this dialog belongs to.
    sendNXX(cSipEvent::eSend2XX, "200", "NOTIFY", "", "", dialog, sip);
    if (snIsClientKind(m_kind))
        handleNotifyResponse(value, reason, state, expires, epId, retry, name, queueLength, maxLength);
    return false;
}

// Sorts a valid NOTIFY into active, ended by timeout, or ended for another reason. A pending or
// unknown state changes nothing, and neither does an active one with expires 0.
void cSipSubscribeNotifyAppl::handleNotifyResponse(int32_t value, int32_t reason, int32_t state, int32_t expires,
                                                   uint32_t epId, int32_t retryTime, const std::string& name,
                                                   int32_t queueLength, int32_t maxLength)
{
    // A service state is written under its service name, as the failure
    // paths write it: the emergency data keeps one entry per element and
    // service, and an entry without a name would be one of no service.
    if (value == 1 && expires != 0)
        handlePositiveSubscriptionResponse(epId, expires, state, 1, reason, m_kind == 3 ? std::string() : name,
                                           m_kind == 6 ? queueLength : -1, m_kind == 6 ? maxLength : -1);
    else if (value == 3 && reason == 4)
    {
        // A timeout has two meanings. If the subscription is still wanted, the element dropped it,
        // and it is handled like a 481 with resubscribing allowed. If its duration is 0, this is
        // the expected end of a removal, and the local entry is deleted.
        const bool wanted = m_kind == 3 ? unsubscribeResponse(epId) : unsubscribeResponse(name);
        if (wanted)
            handleErronneousSubscriptionResponse(481, epId, retryTime, true, name);
        else if (m_kind == 3)
            deleteEPSubscriptionsClient(epId);
        else
            deleteServiceOrQueueSubscriptionsClient(epId, name);
    }
    else if (value == 3)
    {
        // Any other ending, such as rejected, is recorded as terminated without asking for a new
        // subscription. A result of 1 means the status could not be changed.
        if (setSubscriptionStatusTerminated(epId, retryTime, state, name, queueLength, maxLength) == 1)
            SIP_TRACE(SIP_TRC_ERROR, "Unable to change the Subscription Status of Uagate");
    }
}

void cSipSubscribeNotifyAppl::handlePositiveSubscriptionResponse(uint32_t epId, int32_t expires, int32_t state,
                                                                 int32_t subStatus, int32_t reason,
                                                                 const std::string& name, int32_t queueLength,
                                                                 int32_t maxLength)
{
    // The local expiry is set to half the time granted, so the refresh goes out well before the
    // element would drop the subscription. With 3600 granted and a threshold of 30, it falls due
    // shortly before 1800 seconds.
    const int32_t half = expires / 2;
    cSubscription* match = nullptr;
    for (cSubscription* s : snSubsOf(m_subscriptionList))
    {
        cSipDialogBase* d = s->getDialog();
        // One element may maintain several queues, so the endpoint wouldn't single out the right
        // one and the queue URI is compared instead.
        if (m_kind == 6 && d != nullptr && std::string(s->m_queueUri).find(name) != std::string::npos)
            match = s;
        else if ((m_kind == 3 || m_kind == 4) && d != nullptr && static_cast<uint32_t>(d->getEndpointId()) == epId)
            match = s;
        if (match != nullptr)
            break;
    }
    // Without a matching subscription, no state is written and the timer is left as it is.
    if (match == nullptr)
        return;
    match->setSubscriptionState(cSubscription::eActive);
    match->setExpiry(static_cast<uint32_t>(g_sip_time), half);
    setState(m_kind, epId, state, subStatus, reason, m_kind == 3 ? std::string() : name, queueLength, maxLength);
    // The expiry just changed, so the timer must be worked out again. If the halved time is
    // already below the threshold, this call sends the refresh at once.
    RefreshClientSubscription();
    subscribenotifyApplBulkSync(kSnClientOpSend, match);
}

// Collects the failure in one parameter object and hands it to the handler for this application's
// kind, which decides what follows. The return value is 0 in every case and carries no result.
int cSipSubscribeNotifyAppl::handleErronneousSubscriptionResponse(int32_t status, uint32_t epId, int32_t retryTime,
                                                                  bool resubscribe, const std::string& name)
{
    cSubscribeNotifyNegativeResponseParametersBuilder p;
    p.m_status = status;
    p.m_epId = epId;
    p.m_retryTime = retryTime;
    p.m_resubscribe = resubscribe;
    p.m_name = name;
    // A failed subscription reports no queue figures, so both lengths are given as 0.
    p.m_queueLength = 0;
    p.m_maxQueueLength = 0;
    SubscribeNotifyHandlerElementState element(this);
    SubscribeNotifyHandlerServiceState service(this);
    SubscribeNotifyHandlerQueueState queue(this);
    if (m_kind == 3)
        element.handleNegativeResponse(p);
    else if (m_kind == 4)
        service.handleNegativeResponse(p);
    else if (m_kind == 6)
        queue.handleNegativeResponse(p);
    return 0;
}

// Counterpart of the failure path for a subscription ended by the element. Status 0 shows that no
// error response is behind it, and resubscribing is switched off. The handler's result is
// returned, or 0 for a kind that has no handler here.
int cSipSubscribeNotifyAppl::setSubscriptionStatusTerminated(uint32_t epId, int32_t retryTime, int32_t state,
                                                             const std::string& name, int32_t queueLength,
                                                             int32_t maxQueueLength)
{
    cSubscribeNotifyNegativeResponseParametersBuilder p;
    p.m_status = 0;
    p.m_epId = epId;
    p.m_retryTime = retryTime;
    p.m_state = state;
    p.m_name = name;
    p.m_queueLength = queueLength;
    p.m_maxQueueLength = maxQueueLength;
    p.m_resubscribe = false;
    if (m_kind == 3)
    {
        SubscribeNotifyHandlerElementState h(this);
        // The state decoded from the NOTIFY is given to the handler as well as to the parameters,
        // and must be set before the call.
        h.m_state = state;
        return h.setSubscriptionStatusTerminated(p);
    }
    if (m_kind == 4)
    {
        SubscribeNotifyHandlerServiceState h(this);
        h.m_state = state;
        return h.setSubscriptionStatusTerminated(p);
    }
    if (m_kind == 6)
    {
        SubscribeNotifyHandlerQueueState h(this);
        h.m_state = state;
        return h.setSubscriptionStatusTerminated(p);
    }
    return 0;
}

// Tells whether a service or queue subscription is still wanted. The answer is false only if the
// matching subscription has duration 0, meaning that this node asked for its removal. An empty
// name, another kind or no match counts as still wanted.
bool cSipSubscribeNotifyAppl::unsubscribeResponse(const std::string& name)
{
    if (name.empty() || (m_kind != 4 && m_kind != 6))
        return true;
    // The name is searched for within the stored URI, not compared for equality, since service
    // names arrive without their scheme: "fire" is found in "sip:fire". The first match decides.
    for (cSubscription* s : snSubsOf(m_subscriptionList))
        if (s->getDialog() != nullptr && std::string(s->m_queueUri).find(name) != std::string::npos)
        {
            if (s->m_duration == 0)
                SIP_TRACE(SIP_TRC_INFO, "The SubscriptionDuration is  [%d] so we delete the Subscription", 0);
            return s->m_duration != 0;
        }
    return true;
}

// The same question for element state, where the endpoint id identifies the subscription and no
// name is needed.
bool cSipSubscribeNotifyAppl::unsubscribeResponse(uint32_t epId)
{
    if (m_kind != 3)
        return true;
    for (cSubscription* s : snSubsOf(m_subscriptionList))
    {
        cSipDialogBase* d = s->getDialog();
        if (d != nullptr && static_cast<uint32_t>(d->getEndpointId()) == epId)
        {
            if (s->m_duration == 0)
                SIP_TRACE(SIP_TRC_INFO, "The SubscriptionDuration is  [%d] so we delete the Subscription", 0);
            return s->m_duration != 0;
        }
    }
    return true;
}

void cSipSubscribeNotifyAppl::deleteEPSubscriptionsClient(uint32_t epId)
{
    // Ending the last subscription may also remove this application object, so the key is copied
    // while it can still be read.
    const std::string key = getKey();
    for (cSubscription* s : snSubsOf(m_subscriptionList))
    {
        cSipDialogBase* d = s->getDialog();
        // Entries whose URI has two or more characters belong to a service or queue and are left
        // alone. strnlen stops after two characters, as the full length doesn't matter.
        if (d == nullptr || static_cast<uint32_t>(d->getEndpointId()) != epId || strnlen(s->m_queueUri, 2) > 1)
            continue;
        // Must be read before the subscription is ended, because afterwards the list itself may be
        // gone.
        const bool last = m_subscriptionList.count() <= 1;
        endSubscribeNotifySubscription(s, true);
        int rc = 0;
        // After the last subscription ended, the copied key is looked up again. If it no longer
        // leads to this object, the method returns without touching another member.
        if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != this)
            return;
    }
}

void cSipSubscribeNotifyAppl::deleteServiceOrQueueSubscriptionsClient(uint32_t epId, const std::string& name)
{
    // An empty name is found in every string, so without this check all subscriptions of the
    // element would be deleted.
    if (name.empty())
        return;
    const std::string key = getKey();
    for (cSubscription* s : snSubsOf(m_subscriptionList))
    {
        SIP_TRACE(SIP_TRC_INFO, "Deleting Subscription for %s, with fed %s", name.c_str(), s->m_queueUri);
        cSipDialogBase* d = s->getDialog();
        // Both the endpoint and the name must match, because the same element may hold
        // subscriptions for other services or queues that have to survive.
        if (d == nullptr || static_cast<uint32_t>(d->getEndpointId()) != epId ||
            std::string(s->m_queueUri).find(name) == std::string::npos)
            continue;
        // The same precaution as in deleteEPSubscriptionsClient: the count is taken first, and the
        // object is looked up by its copied key before the loop goes on.
        const bool last = m_subscriptionList.count() <= 1;
        endSubscribeNotifySubscription(s, true);
        int rc = 0;
        if (last && cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) != this)
            return;
    }
}
