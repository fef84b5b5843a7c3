// Free functions of the emergency state packages: which name a SUBSCRIBE
// addresses and whether its endpoint may subscribe, the remote element's
// address, the writers of what a client subscription reports, and the
// process core's handling of the emergency data's publications, of the
// going-down and authorisation-off messages and of the two timers.
#include "sipSubscribeNotifyAppl.h"

#include "E911Dal.h"
#include "XlaContactList.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipDialogMsg.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTrace.h"

#include <cstring>
#include <strings.h>
#include <list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace
{
// The process-thread message ids of the emergency state packages.
constexpr uint32_t kSnGoingDown = 9303;
// Queued by sipSubscribeNotifyAuthChanged when the element state switch goes from on to off, and
// handled by snAuthorisationOff with kind 2. The service counterpart, 9306, works the same way
// with kind 1.
constexpr uint32_t kSnElementStateFalse = 9304;
constexpr uint32_t kSnServiceStateFalse = 9306;
constexpr uint32_t kSnInitSub = 0x1000BBC;
constexpr uint32_t kSnPublishFeState = 0x1001A7F;
constexpr uint32_t kSnPublishFeSvcState = 0x1001A80;
constexpr uint32_t kSnFeEventPackageEnd = 0x1001A81;
constexpr uint32_t kSnFePublishSubscription = 0x1001A83;
constexpr uint32_t kSnFeSubscriptionEnd = 0x1001A84;
constexpr uint32_t kSnQueueEndpointSubEnd = 0x1001A88;
constexpr uint32_t kSnQueueAllowAllOff = 0x1001A89;
constexpr uint32_t kSnQueuePublishNotify = 0x1001A8A;
constexpr uint32_t kSnQueuePublishAuditNotify = 0x1001A8B;
constexpr uint32_t kSnQueuePublishSubscription = 0x1001A8C;
constexpr uint32_t kSnQueueEndpointSubRemoved = 0x1001A8D;
constexpr uint32_t kSnFeSvcEventPackageEnd = 0x1001A8F;

constexpr const char* kSnNoQueueAppl =
    "ERROR: sipProcessThread: Unable to check active subscriptions, could not find Application.\n";
constexpr const char* kSnNoQueueEntry = "ERROR: sipProcessThread: Received NULL data from the E911DAL[esrpQueueEntry]\n";

// The body of a record as the entry it carries; null, with the error
// traced, when the body is missing or shorter than the entry.
template <typename T>
const T* snEntryOf(const sip_msg_struct_t* rec, T& copy, const char* missing)
{
    // The size is cast to a signed type so that a negative m_msgLength counts as too short.
    // Compared as unsigned, -1 would become a huge length and pass. A body longer than T is
    // accepted, and the bytes after the first sizeof(T) are ignored.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(T)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s", missing);
        return nullptr;
    }
    // The caller supplies the storage, so the returned pointer refers to the caller's copy and not
    // to the record. It stays usable for as long as that copy is in scope.
    std::memcpy(static_cast<void*>(&copy), rec->pMsg, sizeof(T));
    return &copy;
}

// An application found with return code 0 only.
cSipSubscribeNotifyAppl* snFindStrict(int32_t kind, int32_t id = 0)
{
    int rc = 0;
    cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(kind, rc, id);
    return rc == cSipShmData::SUCCESS ? app : nullptr;
}
// The same, with the error traced when there is none.
cSipSubscribeNotifyAppl* snFindStrict(int32_t kind, int32_t id, const char* missing)
{
    cSipSubscribeNotifyAppl* app = snFindStrict(kind, id);
    if (app == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "%s", missing);
    return app;
}
// Any application the look-up returns.
cSipSubscribeNotifyAppl* snFindAny(int32_t kind, int32_t id = 0)
{
    int rc = 0;
    return cSipShmData::findSubscribeNotifyApplByKey(kind, rc, id);
}

// Maps the package number of the emergency data to the application kind of our own client
// subscription. Kinds 3, 4 and 6 are the client side for element, service and queue state; kinds
// 2, 1 and 5 are the matching sides that serve remote subscribers. The result 0 means that the
// package has no client kind here.
int32_t snClientKindOf(int32_t package)
{
    return package == E911DAL::EVENT_PACKAGE_ELEMENT_STATE   ? 3
           : package == E911DAL::EVENT_PACKAGE_SERVICE_STATE ? 4
                                                              : 0;
}

// Takes over length, maximum and URI but not the state, which the callers handle themselves. Each
// caller runs this before it publishes the state or ends subscriptions, so the application already
// holds the new queue data when those calls run.
void snCopyQueueData(cSipSubscribeNotifyAppl& app, const E911DAL::cEsrpQueueEntry& q)
{
    app.m_maxQueueLength = q.getMaxLength();
    app.m_queueLength = q.getQueueLength();
    cSubscription::copyText(app.m_queueUri, sizeof app.m_queueUri, q.getEsrpQueueUri().c_str());
}

// 9304 and 9306: the re-check after an authorisation switch was turned off.
void snAuthorisationOff(int32_t kind, const char* downText, const char* backupText, const char* activeText)
{
    cSipSubscribeNotifyAppl* app = snFindStrict(kind);
    if (app == nullptr)
        return;
    // The partner's state is tested before activeProcess, and that order matters: with the partner
    // in state 1 even a process that is not active goes on to the re-check. A backup process
    // leaves early only while the partner is not in that state, because the active one then does
    // the work.
    if (sipCmnControl.m_partnerSipProcState == 1)
        SIP_TRACE(SIP_TRC_INFO, "%s", downText);
    else if (!activeProcess)
    {
        SIP_TRACE(SIP_TRC_INFO, "%s", backupText);
        return;
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "%s", activeText);
    if (kind == 2)
        app->deleteNonElementStateAuthEPSubscriptions(app->m_kind, "rejected");
    else
        app->deleteNonServiceStateAuthEPSubscriptions(app->m_kind, "rejected");
}

void snGoingDown()
{
    // The two packages are handled independently, so a missing element state application does not
    // keep the service subscribers from being told. The new state is set before the send, and app
    // is not touched after it, because the NOTIFYs may end the last subscription.
    if (cSipSubscribeNotifyAppl* app = snFindStrict(2))
    {
        app->m_currentState = E911DAL::FE_STATE_GOING_DOWN;
        app->sendNotifyToAllContacts("rejected");
        SIP_TRACE(SIP_TRC_INFO, "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_GOING_DOWN, for Element State.");
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_GOING_DOWN, no active application for "
                  "Element State.");
    if (cSipSubscribeNotifyAppl* app = snFindStrict(1))
    {
        app->m_currentState = 8;
        app->sendNotifyToAllContacts("rejected");
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_GOING_DOWN, no active application for "
                  "Service State.");
}

void snPublishFeState(const sip_msg_struct_t* rec)
{
    if (rec->pMsg == nullptr || rec->m_msgLength < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipProcessThread: Received NULL data from the SRS_E911DAL_PUBLISH_FE_STATE\n");
        return;
    }
    // The body of this message is a single state byte and not an entry. The unsigned cast keeps it
    // in the range 0 to 255: a byte of 0xFF gives 255, where a signed char would give -1 and never
    // compare equal to a stored 255.
    const int32_t state = static_cast<unsigned char>(rec->pMsg[0]);
    cSipSubscribeNotifyAppl* app = snFindAny(2);
    if (app == nullptr)
    {
        // With no application there is nobody to notify, but the state is not dropped: it is kept
        // in sipControl as the initial element state.
        sipControl.m_initialElementState = state;
        SIP_TRACE(SIP_TRC_INFO, "Received  SRS_E911DAL_PUBLISH_FE_STATE, without an existing Application:Setting the initial state %d",
                  state);
        return;
    }
    if (app->m_currentState != state)
    {
        // Traced before publishEventState, while m_currentState still holds the old state. Moved
        // below that call, the line could show the new state twice.
        SIP_TRACE(SIP_TRC_INFO,
                  "Received SRS_E911DAL_PUBLISH_FE_STATE: DM published different state previous state:%s, current state:%s",
                  cSipSubscribeNotifyAppl::convertElementState(app->m_currentState),
                  cSipSubscribeNotifyAppl::convertElementState(state));
        // The timer is requested before the new state is handed over. When a server timer runs
        // out, sipHandleSubscribeNotifyTimer compares m_previousState with m_currentState and
        // sends NOTIFYs if they differ at that moment.
        app->createSubscribeNotifyApplTimer();
        app->publishEventState(state);
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "Received SRS_E911DAL_PUBLISH_FE_STATE: DM published the same state: previous state:%s, current state:%s",
                  cSipSubscribeNotifyAppl::convertElementState(app->m_currentState),
                  cSipSubscribeNotifyAppl::convertElementState(state));
}

void snPublishFeSvcState(const sip_msg_struct_t* rec)
{
    E911DAL::cServiceGroupEntry copy;
    const E911DAL::cServiceGroupEntry* e =
        snEntryOf(rec, copy, "ERROR: sipProcessThread: Received NULL data from the SRS_E911DAL_PUBLISH_FE_SVC_STATE\n");
    if (e == nullptr)
        return;
    // Unlike the element state, which arrives as one byte, the service state comes inside a whole
    // service group entry, so a body shorter than that entry is refused above. From here on the
    // steps match those of snPublishFeState, with kind 1 and m_initialServiceState.
    const int32_t state = e->get_state();
    cSipSubscribeNotifyAppl* app = snFindAny(1);
    if (app == nullptr)
    {
        sipControl.m_initialServiceState = state;
        SIP_TRACE(SIP_TRC_INFO,
                  "Received  SRS_E911DAL_PUBLISH_FE_SVC_STATE, without an existing Application:Setting the initial state %d",
                  state);
        return;
    }
    if (app->m_currentState != state)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "Received SRS_E911DAL_PUBLISH_FE_SVC_STATE: DM published different state previous state:%s, current "
                  "state:%s",
                  cSipSubscribeNotifyAppl::convertServiceState(app->m_currentState),
                  cSipSubscribeNotifyAppl::convertServiceState(state));
        app->createSubscribeNotifyApplTimer();
        app->publishEventState(state);
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "Received SRS_E911DAL_PUBLISH_FE_SVC_STATE: DM published the same state: previous state:%s, current "
                  "state:%s",
                  cSipSubscribeNotifyAppl::convertServiceState(app->m_currentState),
                  cSipSubscribeNotifyAppl::convertServiceState(state));
}

void snFeEventPackageEnd(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message: SRS_E911DAL_FE_EVENT_PACKAGE_END");
    E911DAL::cFunctionalElmtEntry copy;
    const E911DAL::cFunctionalElmtEntry* e =
        snEntryOf(rec, copy, "ERROR: sipProcessThread: Received NULL data from the SRS_E911DAL_FE_EVENT_PACKAGE_END\n");
    if (e == nullptr)
        return;
    // The packages are a bit mask, so one message can end the endpoint's subscriptions in both.
    // That is why these are two separate tests and not an else chain. Each branch looks up its own
    // application and does nothing when there is none.
    const int32_t bits = e->get_functionalElmt_eventPackage();
    if ((bits & E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE) != 0)
        if (cSipSubscribeNotifyAppl* app = snFindAny(2))
            app->deleteEPSubscriptions(e->get_functionalElmt_epId(), "rejected");
    if ((bits & E911DAL::FE_PACKAGE_BIT_SERVICE_STATE) != 0)
        if (cSipSubscribeNotifyAppl* app = snFindAny(1))
            app->deleteEPSubscriptions(e->get_functionalElmt_epId(), "rejected");
}

void snFePublishSubscription(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message: SRS_E911DAL_FE_PUBLISH_SUBSCRIPTION");
    E911DAL::cFeSubscriptionEntry copy;
    const E911DAL::cFeSubscriptionEntry* e =
        snEntryOf(rec, copy, "ERROR: sipProcessThread: Received NULL data from the SRS_E911DAL_PUBLISH_SUBSCRIPTION\n");
    if (e == nullptr)
        return;
    // The kind is needed for the trace alone; the branches below choose by the package itself. A
    // package that is neither element nor service state is traced with kind 0 and no SUBSCRIBE is
    // sent. The element state needs no name, while the service state passes the name of the
    // service to subscribe to.
    const int32_t kind = snClientKindOf(e->get_eventPackage());
    SIP_TRACE(SIP_TRC_INFO, "The EventPackageidSip is [%d] with EventPackageidDal [%d]", kind, e->get_eventPackage());
    if (e->get_eventPackage() == E911DAL::EVENT_PACKAGE_ELEMENT_STATE)
        sendNewOrRefreshSubscribe(3, e->get_epid(), "");
    else if (e->get_eventPackage() == E911DAL::EVENT_PACKAGE_SERVICE_STATE)
        sendNewOrRefreshSubscribe(4, e->get_epid(), e->get_serviceName());
}

void snFeSubscriptionEnd(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message: SRS_E911DAL_FE_SUBSCRIPTION_END");
    E911DAL::cFeSubscriptionEntry copy;
    const E911DAL::cFeSubscriptionEntry* e =
        snEntryOf(rec, copy, "ERROR: sipProcessThread: Unable to send Unsubscribe, could not find Application.\n");
    if (e == nullptr)
        return;
    const int32_t kind = snClientKindOf(e->get_eventPackage());
    // Kind 0 is tested first, so an unknown package never reaches the look-up. It ends in the same
    // error trace as a known package without an application.
    if (kind != 0 && snFindStrict(kind) != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Remove Subscription for remote FE(epId) %d with EventPackage %d", e->get_epid(), kind);
        removeSubscribeNotifyFrameworkSubscription(kind, e->get_epid(), "");
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipProcessThread: Unable to send Unsubscribe, could not find Application.\n");
}

void snQueueEndpointSubEnd(const sip_msg_struct_t* rec)
{
    E911DAL::cQueueEndpointEntry copy;
    const E911DAL::cQueueEndpointEntry* e = snEntryOf(rec, copy, kSnNoQueueEntry);
    if (e == nullptr)
        return;
    // There is one application of kind 5 per queue, so the look-up needs the queue id as well. The
    // element and service state look-ups leave the id at 0 because each of those kinds has a
    // single application.
    cSipSubscribeNotifyAppl* app = snFindStrict(
        5, e->getEsrpQueueId(), "ERROR: sipProcessThread: Unable to remove Subscription, could not find Application.\n");
    if (app == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Remove Subscription from queue_uri [%s] for the RemoteEpId[%d]",
              e->getEsrpQueueUri().c_str(), e->getEndpointId());
    app->deleteEPSubscriptions(e->getEndpointId(), "rejected");
}

// Handles the end of a queue's permission for everyone to subscribe. From then on
// findAuthorizationForQueuePackage admits an endpoint only if it is on the queue's list, so the
// subscriptions already accepted have to be checked again.
void snQueueAllowAllOff(const sip_msg_struct_t* rec)
{
    E911DAL::cEsrpQueueEntry copy;
    const E911DAL::cEsrpQueueEntry* e = snEntryOf(rec, copy, kSnNoQueueEntry);
    if (e == nullptr)
        return;
    cSipSubscribeNotifyAppl* app = snFindStrict(5, e->getEsrpQueueId(), kSnNoQueueAppl);
    if (app == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Allow all subs has been disabled for queue_uri [%s]", e->getEsrpQueueUri().c_str());
    snCopyQueueData(*app, *e);
    app->deleteNonQueueStateAuthEPSubscriptions(e->getEsrpQueueUri());
}

void snQueuePublishNotify(const sip_msg_struct_t* rec)
{
    E911DAL::cEsrpQueueEntry copy;
    const E911DAL::cEsrpQueueEntry* e = snEntryOf(rec, copy, kSnNoQueueEntry);
    if (e == nullptr)
        return;
    cSipSubscribeNotifyAppl* app = snFindAny(5, e->getEsrpQueueId());
    if (app == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received  SRS_E911DAL_QUEUE_PUBLISH_NOTIFY, without an existing Application.");
        return;
    }
    const int32_t state = e->getFinalQueueState();
    // Only a change of state counts here. A publication that repeats the state leaves the
    // application untouched, including its stored queue length, maximum and URI. The audit message
    // below, in contrast, takes over the data whether or not the state changed.
    if (app->m_currentState != state)
    {
        // Saved because the trace comes after publishEventState, when m_currentState can no longer
        // be relied on to hold the old value.
        const int32_t previous = app->m_currentState;
        app->createSubscribeNotifyApplTimer();
        snCopyQueueData(*app, *e);
        app->publishEventState(state);
        SIP_TRACE(SIP_TRC_INFO,
                  "Received SRS_E911DAL_QUEUE_PUBLISH_NOTIFY: DM published different state previous state:%d, current "
                  "state:%d",
                  previous, state);
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "Received SRS_E911DAL_QUEUE_PUBLISH_NOTIFY: DM published the same state: previous state:%d, current "
                  "state:%d",
                  app->m_currentState, state);
}

void snQueuePublishAuditNotify(const sip_msg_struct_t* rec)
{
    E911DAL::cEsrpQueueEntry copy;
    const E911DAL::cEsrpQueueEntry* e = snEntryOf(rec, copy, kSnNoQueueEntry);
    if (e == nullptr)
        return;
    cSipSubscribeNotifyAppl* app = snFindStrict(5, e->getEsrpQueueId(), kSnNoQueueAppl);
    if (app == nullptr)
        return;
    // The key is copied out while app is certainly valid. After the NOTIFYs below the application
    // may be gone, and app->getKey() would then read freed memory.
    const std::string key = app->getKey();
    // Previous and current state are set to the same value because the subscribers are told right
    // away, further down, instead of through the timer. With no difference between the two there
    // is nothing left for a timer event to report.
    app->m_currentState = app->m_previousState = e->getFinalQueueState();
    snCopyQueueData(*app, *e);
    app->publishEventState(e->getFinalQueueState());
    app->sendNotifyToAllContacts("");
    // The NOTIFYs may have ended the last (expired) subscription.
    int rc = 0;
    // The pointer is compared and not followed, so this is valid even if app was removed. The
    // pending timer is cancelled only if the same application is still found under its key.
    if (cSipShmData::findSubscribeNotifyApplByKey(key.c_str(), rc) == app)
        app->cancelSubscribeNotifyApplTimer();
    SIP_TRACE(SIP_TRC_INFO, "Received SRS_E911DAL_QUEUE_PUBLISH_AUDIT_NOTIFY: Sent Notify requested from Admin.");
}

void snQueuePublishSubscription(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message: SRS_E911DAL_QUEUE_PUBLISH_SUBSCRIPTION");
    E911DAL::cEsrpQueueEntry copy;
    const E911DAL::cEsrpQueueEntry* e =
        snEntryOf(rec, copy, "ERROR: sipProcessThread: Unable to send subscribe, QueueEndpointEntry is NULL.\n");
    if (e == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "The EventPackageidSip is [%d] with epId [%d], and queueUri [%s]", 6,
              e->getQueueMaintFEendpoint(), e->getEsrpQueueUri().c_str());
    // No application is looked up first, unlike in the handlers of kind 5: this is the client
    // side, where our own SUBSCRIBE to the endpoint that maintains the queue is sent or refreshed.
    sendNewOrRefreshSubscribe(6, e->getQueueMaintFEendpoint(), e->getEsrpQueueUri());
}

void snQueueEndpointSubRemoved(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message: SRS_E911DAL_QUEUE_ENDPOINT_SUB_REMOVED");
    E911DAL::cEsrpQueueEntry copy;
    const E911DAL::cEsrpQueueEntry* e =
        snEntryOf(rec, copy, "ERROR: sipProcessThread: Unable to send Unsubscribe, could not find Application.\n");
    if (e == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Remove Subscription for remote FE(epId) %d with EventPackage %d, queueUri %s",
              e->getQueueMaintFEendpoint(), 6, e->getEsrpQueueUri().c_str());
    removeSubscribeNotifyFrameworkSubscription(6, e->getQueueMaintFEendpoint(), e->getEsrpQueueUri());
}

void snFeSvcEventPackageEnd(const sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message: SRS_E911DAL_FE_EVENT_SVC_PACKAGE_END");
    // The message acts as a signal: its body has to be present but is not read. The request
    // therefore goes to the service state application as a whole and not to one endpoint, as it
    // does in snFeEventPackageEnd.
    if (rec->pMsg == nullptr || rec->m_msgLength <= 0)
        return;
    if (cSipSubscribeNotifyAppl* app = snFindAny(1))
        app->deleteAllServiceStateSubscriptions();
}
} // namespace

// ---- process core ---------------------------------------------------------------------

bool sipHandleSubscribeNotifyQueueMessage(uint32_t id, sip_msg_struct_t* rec)
{
    // The result tells whether the id belongs to these packages, not whether the work succeeded: a
    // known id gives true even if its handler found no application or a short body. False lets the
    // caller try other handlers. The record is not freed on any path here, so it stays with the
    // caller. The handlers rely on this test and use rec without checking it again.
    if (rec == nullptr)
        return false;
    switch (id)
    {
    case kSnGoingDown: snGoingDown(); return true;
    case kSnElementStateFalse:
        snAuthorisationOff(2,
                         "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE, the other "
                         "node appears to be down.",
                         "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE in backup "
                         "UAGATE process",
                         "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE");
        return true;
    case kSnServiceStateFalse:
        snAuthorisationOff(1,
                         "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE, the other "
                         "node appears to be down.",
                         "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE in backup "
                         "UAGATE process. No need to handle.",
                         "uagate: Received a subscribeNotify message: SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE");
        return true;
    case kSnInitSub:
        SIP_TRACE(SIP_TRC_INFO, "Received a subscribeNotify message:SRS_SIP_INIT_SUB");
        sendSubscribeUagateInit();
        return true;
    case kSnPublishFeState: snPublishFeState(rec); return true;
    case kSnPublishFeSvcState: snPublishFeSvcState(rec); return true;
    case kSnFeEventPackageEnd: snFeEventPackageEnd(rec); return true;
    case kSnFePublishSubscription: snFePublishSubscription(rec); return true;
    case kSnFeSubscriptionEnd: snFeSubscriptionEnd(rec); return true;
    case kSnQueueEndpointSubEnd: snQueueEndpointSubEnd(rec); return true;
    case kSnQueueAllowAllOff: snQueueAllowAllOff(rec); return true;
    case kSnQueuePublishNotify: snQueuePublishNotify(rec); return true;
    case kSnQueuePublishAuditNotify: snQueuePublishAuditNotify(rec); return true;
    case kSnQueuePublishSubscription: snQueuePublishSubscription(rec); return true;
    case kSnQueueEndpointSubRemoved: snQueueEndpointSubRemoved(rec); return true;
    case kSnFeSvcEventPackageEnd: snFeSvcEventPackageEnd(rec); return true;
    default: return false;
    }
}

// Handles the two timers of the subscription applications. The user data is a four-byte word with
// the timer type, followed by the key of the application. False means that the data is too short
// or belongs to another timer; true means that the event is dealt with, even if nothing had to be
// sent.
bool sipHandleSubscribeNotifyTimer(const void* userData, int length)
{
    if (userData == nullptr || length < 4)
        return false;
    int32_t word = 0;
    std::memcpy(&word, userData, 4);
    // The type sits in the upper 16 bits and the lower 16 are ignored. For example, a word of
    // 0x00050001 gives type 5.
    const int32_t type = word >> 16;
    if (type != cSipSubscribeNotifyAppl::TIMER_SERVER && type != cSipSubscribeNotifyAppl::TIMER_CLIENT_REFRESH)
        return false;
    // The key follows the type word: at most 15 characters.
    char key[16] = {};
    // Copying at most 15 bytes into the zeroed 16-byte array keeps the key terminated. With length
    // 6 two characters are copied; with length 30 the 26 remaining bytes are cut to 15; with
    // length 4 the key stays empty.
    if (length > 4)
        std::memcpy(key, static_cast<const char*>(userData) + 4, static_cast<std::size_t>(length - 4 < 15 ? length - 4 : 15));
    int rc = 0;
    cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(key, rc);
    // The timer carries a key and not a pointer, so one that fires after its application was
    // removed finds nothing here and is simply finished.
    if (app == nullptr)
        return true;
    if (type == cSipSubscribeNotifyAppl::TIMER_CLIENT_REFRESH)
    {
        // The expiry runs out, so the id names no timer any more.
        std::memset(&app->m_clientRefreshTimerId, 0, sizeof app->m_clientRefreshTimerId);
        cSipEvent* e = createEvent(app, cSipEvent::eTimerExpired, const_cast<void*>(userData));
        process_event(*e);
        // An event marked as queued is still referred to by the queue, so deleting it here would
        // leave a dangling pointer behind. Otherwise this function made the event and has to
        // delete it.
        if (!e->m_queued)
            deleteEvent(e);
        return true;
    }
    // Cleared before the send because the timer has already run out and because app may no longer
    // exist once the NOTIFYs are out.
    std::memset(&app->m_serverTimerId, 0, sizeof app->m_serverTimerId);
    // The decision is made when the timer runs out and not when a change arrives. If the state
    // moved from 1 to 2 and m_previousState is still 1, the NOTIFYs go out; if both hold 1 by
    // then, nothing is sent.
    if (app->m_previousState != app->m_currentState)
    {
        SIP_TRACE(SIP_TRC_INFO, "SIP_TIMER_SUBSCRIBENOTIFY_SERVER: Sending Notifications due to state diff on timer event");
        app->sendNotifyToAllContacts("");
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "SIP_TIMER_SUBSCRIBENOTIFY_SERVER: No state diff on timer event");
    return true;
}

// Tells the element state subscribers, at process exit, that the element goes down. A nonzero
// result of the lock call means that the lock was not obtained, and then nothing is sent and
// nothing unlocked. Once the lock is held there is no return before the unlock; a new early exit
// in between would leave the table locked.
void sipSubscribeNotifyAtExit()
{
    // The process threads may still run: the table lock keeps them out.
    if (cSipShmData::lockSubscribeNotifyAppl())
        return;
    if (cSipSubscribeNotifyAppl* app = snFindStrict(2))
    {
        // The state the subscribers knew until now is said; they are told
        // the element goes down.
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: Exiting... Sending Notifications to all EPs' for state: %d", app->m_currentState);
        app->m_currentState = E911DAL::FE_STATE_GOING_DOWN;
        app->sendNotifyToAllContacts("rejected");
    }
    cSipShmData::unlockSubscribeNotifyAppl();
}

// Takes a snapshot of the two switches. The caller needs it from before a configuration change,
// because sipSubscribeNotifyAuthChanged compares it with the values in force afterwards.
sSubscribeNotifyAuthFlags sipSubscribeNotifyAuthFlags()
{
    return {sipCmnControl.m_authElementStateEnabled, sipCmnControl.m_authServiceStateEnabled};
}

// Queues a re-check when an authorisation switch goes from on to off. Switching on, or leaving a
// switch as it was, widens or keeps what is allowed, so no existing subscription has to be looked
// at. The result is false only if a needed message could not be queued; a null key, an unknown key
// or a missing queue gives true.
bool sipSubscribeNotifyAuthChanged(const char* key, sSubscribeNotifyAuthFlags before)
{
    if (key == nullptr || gProcessQueue == nullptr)
        return true;
    const std::string k = key;
    // The record has no body because snAuthorisationOff needs none, but it cannot be left out:
    // sipHandleSubscribeNotifyQueueMessage refuses a null record. sipQueueRecord reports success
    // as 0, hence the comparison that turns it into true.
    if (k == "Quv/Sip/AuthElementStateEnabled" && before.element && !sipCmnControl.m_authElementStateEnabled)
        return sipQueueRecord(gProcessQueue[0], kSnElementStateFalse, new sip_msg_struct_t(nullptr, 0, 0, false),
                              "gProcessQueue SendMsg SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE") == 0;
    if (k == "Quv/Sip/AuthServiceStateEnabled" && before.service && !sipCmnControl.m_authServiceStateEnabled)
        return sipQueueRecord(gProcessQueue[0], kSnServiceStateFalse, new sip_msg_struct_t(nullptr, 0, 0, false),
                              "gProcessQueue SendMsg SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE") == 0;
    return true;
}

cSipEventHandler* sipResolveSubscribeNotify(sip_msg_struct_t* rec, cSipDialogBase* dialog, const std::string& package,
                                            eSipObjectType& type, std::string& code, std::string& warning,
                                            bool& answer)
{
    // Three outcomes leave this function. A handler is returned with type set; or null with answer
    // true and the code to send, which is 403, 603 or 503; or null with answer false, when the
    // request gets no response at all. The type is written on success alone, so a caller must not
    // read it after null.
    answer = true;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    if (rec->epId < 1 || (rec->epAttrs3 & 0x20) != 0 || (rec->epAttrs & 0x200) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO:User-part of From Header was not matched with the ip.");
        // The switch decides between a 403 and silence. With it off, an unmatched sender gets no
        // sign that the request arrived.
        if (!sipCmnControl.m_authResponseEveryone)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "INFO:UAGATE does not send 403 cause VYT AuthResponseEveryone is VytFalse.");
            answer = false;
            return nullptr;
        }
        code = "403";
        warning.clear();
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Is Endpoint %d Authorized for Subscribe/Notify Frmwork", rec->epId);
    // The kind steers both calls that follow: it selects how the name is extracted and which
    // authorisation rule applies. For a kind other than 1, 2 and 5 the name stays empty and
    // findAuthorizationEp returns false, so the request ends with 603.
    int32_t kind = cSipSubscribeNotifyAppl::getEventIndex(package);
    std::string name;
    extractAdditionalInfoForEventPackage(kind, rec->pSipObject, name);
    int32_t id = 0;
    const bool authorised = findAuthorizationEp(rec->epId, kind, name, id);
    // An accountAuth of 1 refuses the request even if the endpoint passed the package's own check.
    if (!authorised || rec->accountAuth == 1)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "The Specific Endpoint %d is not Authorized for this Event %s \n",
                       rec->epId, package.c_str());
        if (!authorised && kind == 5)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "The queue URI %s was not found\n", name.c_str());
        code = "603";
        warning.clear();
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "The Endpoint has been authorized for the Endpoint %d and the Event %s ",
                   rec->epId, package.c_str());
    // Done after the authorisation, so a refused request leaves the dialog's endpoint unchanged.
    // The address and port are the dialog's own values passed back, so only the endpoint id
    // changes.
    if (dialog != nullptr)
        dialog->setEndpoint(rec->epId, dialog->getEndpointAddr(), dialog->getEndpointPort());
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Search for existing SubscribeNotifyAppl, index [%d]", id);
    cSipSubscribeNotifyAppl* app = snFindStrict(kind, id);
    if (app == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: Create a new one SubscribeNotify Application with the eventIndex %d",
                       kind);
        // The first subscription creates the application and later ones find it under the same
        // kind and id. The id is 0 for element and service state and the queue id for kind 5. The
        // name is passed for the service state alone.
        app = getNewSubscribeNotifyAppl(kind, id, kind == 1 ? name : std::string());
    }
    if (app == nullptr)
    {
        code = "503";
        warning = "Unable to create SubscribeNotify Application.";
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "INFO: Existing subscribeNotifyAppl: pSubscribeNotifyAppl[0x%p] with index [%d], and currentState [%d]",
                   static_cast<void*>(app), id, app->m_currentState);
    type = SIP_OBJ_SUBSCRIBE_NOTIFY_APPL;
    return app;
}

// ---- subscriber authorisation ---------------------------------------------------------

void extractAdditionalInfoForEventPackage(int32_t kind, cSip* sip, std::string& name)
{
    name.clear();
    // The element state concerns this element as a whole, so its name is a constant and the
    // message is not read. A null sip is therefore acceptable for kind 2, while for kinds 1 and 5
    // it leaves the name empty.
    if (kind == 2)
    {
        name = "2";
        return;
    }
    if ((kind != 1 && kind != 5) || sip == nullptr)
        return;
    // The Request-URI supplies just the scheme that selects the branch; the name itself comes from
    // the To header. Without parser information the Request-URI is empty, no scheme matches and
    // the name stays empty, which the service and queue checks refuse.
    const std::string ruri = sip->getParserInfo() != nullptr ? sipdlg::requestUri(*sip) : std::string();
    const std::string to = sipdlg::to(*sip).uri;
    // A URI's scheme is compared without regard to letter case.
    const auto scheme = [&ruri](const char* s) { return ::strncasecmp(ruri.c_str(), s, std::strlen(s)) == 0; };
    if (scheme("tel:"))
    {
        // The telephone number of the To URI.
        std::string number = sipToUriUser(sip);
        if (!number.empty())
            name = number;
    }
    else if (scheme("sip:") || scheme("sips:"))
    {
        const sipdlg::sUriParts parts = sipdlg::uriParts(to);
        if (!parts.user.empty())
            name = parts.user;
        // A queue is known by its full address, a service by the user part alone. With user "fire"
        // and host "h1", kind 5 gives "fire@h1" and kind 1 gives "fire". A queue URI without a
        // user part gives just "h1".
        if (kind == 5 && !parts.host.empty())
            name = name.empty() ? parts.host : name + "@" + parts.host;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) The additional pkg info is: %s", "extractAdditionalInfoForEventPackage", name.c_str());
}

bool findAuthorizationEp(int32_t epId, int32_t& kind, std::string& name, int32_t& id)
{
    // Each branch sets the id under which the application is then looked up: 0 for the service and
    // element state, the queue's own id for kind 5. The default refuses the client kinds 3, 4 and
    // 6 as well as unknown packages.
    switch (kind)
    {
    case 1: return findAuthorizationForServicePackage(epId, name, id, 1);
    case 2: id = 0; return findAuthorizationForElementOrSevicePackage(epId, 2);
    case 5: return findAuthorizationForQueuePackage(epId, name, id);
    default: return false;
    }
}

// The result is inverted compared with the other look-ups here: true means that the endpoint's
// entry could not be read, false that bits was filled. On failure bits is left as it was, so the
// callers start it at 0.
bool findWhitelistForElementOrSevicePackage(int32_t epId, int32_t& bits)
{
    E911DAL::cFunctionalElmtEntry entry;
    entry.set_functionalElmt_epId(static_cast<uint32_t>(epId));
    if (E911DAL::e911dalFunctionalElmtModifier::getFunctionalElmt(entry) != 0)
        return true;
    SIP_TRACE(SIP_TRC_INFO, "(%s) E911DM: getFunctionalElmt SUCCESS", "findWhitelistForElementOrSevicePackage");
    bits = entry.get_functionalElmt_eventPackage();
    return false;
}

bool findAuthorizationForElementOrSevicePackage(int32_t epId, int32_t kind)
{
    const char* fn = "findAuthorizationForElementOrSevicePackage";
    // With the switch on, every endpoint may subscribe to the element state and the endpoint's
    // entry is not read at all. The switch has no effect on kind 1, which is decided by the
    // package bit below.
    if (kind == 2 && sipCmnControl.m_authElementStateEnabled)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) AuthElementStateEnabled is True", fn);
        return true;
    }
    int32_t bits = 0;
    if (findWhitelistForElementOrSevicePackage(epId, bits))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Failed to find the EpID whitelist", fn);
        return false;
    }
    if (kind == 2 && (bits & E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) It was found successfully on whitelist", fn);
        return true;
    }
    return kind == 1 && (bits & E911DAL::FE_PACKAGE_BIT_SERVICE_STATE) != 0;
}

bool findAuthorizationForServicePackage(int32_t epId, const std::string& serviceName, int32_t& id, int32_t kind)
{
    const char* fn = "findAuthorizationForServicePackage";
    if (serviceName.empty())
        return false;
    E911DAL::cServiceGroupEntry entry;
    entry.set_service_name(serviceName);
    // The service has to exist before the switch is considered, so an unknown service name is
    // refused even while everyone is authorised.
    if (E911DAL::e911dalFunctionalElmtModifier::getServiceGroup(entry) != 0)
        return false;
    // Every service subscription shares the application of key "1".
    id = 0;
    SIP_TRACE(SIP_TRC_INFO, "For the service Uri[%s] the service_Id is [%d]", serviceName.c_str(), id);
    if (kind == 1 && sipCmnControl.m_authServiceStateEnabled)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) AuthServiceStateEnabled is True", fn);
        return true;
    }
    int32_t bits = 0;
    if (findWhitelistForElementOrSevicePackage(epId, bits))
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) Failed to find the EpID whitelist", fn);
        return false;
    }
    return kind == 1 && (bits & E911DAL::FE_PACKAGE_BIT_SERVICE_STATE) != 0;
}

bool findAuthorizationForQueuePackage(int32_t epId, const std::string& queueUri, int32_t& queueId)
{
    E911DAL::cEsrpQueueEntry queue;
    queue.setEsrpQueueUri(queueUri);
    // The empty name is tested first, so the look-up never runs without a URI.
    if (queueUri.empty() || E911DAL::cEsrpQueueModifier::getEsrpQueue(queue) != 0)
    {
        queueId = 0;
        return false;
    }
    // Set as soon as the queue is known, and therefore also when the endpoint is refused further
    // down. The boolean result and not the id tells whether the subscription is allowed.
    queueId = queue.getEsrpQueueId();
    SIP_TRACE(SIP_TRC_INFO, "For the queue Uri[%s] the Queue_Id is [%d]and allowAllsSubs is [%d]", queueUri.c_str(),
              queueId, queue.allowAllSubs() ? 1 : 0);
    if (queue.allowAllSubs())
        return true;
    E911DAL::cQueueEndpointEntry entry;
    entry.setEsrpQueueUri(queueUri);
    std::list<int> allowed;
    // An empty list admits nobody; it does not mean that there is no restriction. With 12 and 15
    // on the list, endpoint 15 is accepted and 13 refused.
    if (E911DAL::e911dalEsrpQueueEndpointModifier::getListEntryFromCache(entry, allowed) != 0 || allowed.empty())
        return false;
    for (int id : allowed)
        if (id == epId)
        {
            SIP_TRACE(SIP_TRC_INFO, "The EndpointID [%d] was matched at the Whitelist(EpID)[%d]for the QueueUri [%s]",
                      epId, id, queueUri.c_str());
            return true;
        }
    return false;
}

// ---- the remote element's address and the emergency data ---------------------------------

int sipGetIpPortFromXla(std::string& host, uint16_t& port, std::string& contactUri, std::string& epName,
                        std::string& protocol, uint32_t epId)
{
    // The text steps stay within their strings; a string that cannot be
    // had refuses the address instead of ending the thread.
    try
    {
        // A reply holds up to 300 contacts: one buffer per thread.
        static thread_local std::unique_ptr<XLA::XlaContactListReplyMsg> tReply;
        if (!tReply)
            tReply = std::make_unique<XLA::XlaContactListReplyMsg>();
        XLA::XlaContactListReplyMsg& reply = *tReply;
        XLA::XlaContactListReqMsg request;
        std::strncpy(request.m_requester, "uagate11", sizeof request.m_requester - 1);
        request.m_epId = static_cast<int32_t>(epId);
        // The buffer is reused by every call on this thread, so the count from the previous reply
        // is cleared before the request.
        reply.m_numContacts = 0;
        // Here 1 means that the request went through, unlike the data look-ups above, where 0 is
        // success. The reply's own return code must be 0 as well.
        if (XLA::xlaGetContactList(request, reply) != 1 || reply.m_returnCode != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "XLA not found epId[%d]", epId);
            return 1;
        }
        if (reply.m_numContacts <= 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Contact List is empty for epId[%d]", epId);
            return 1;
        }
        // Each contact overwrites the one before: the last one counts.
        const int n = reply.m_numContacts < XLA::XLA_MAX_CONTACTS ? reply.m_numContacts : XLA::XLA_MAX_CONTACTS;
        // The loop bound is capped at XLA_MAX_CONTACTS, so a larger count in the reply cannot lead
        // past the array. The strnlen calls do the same for the text fields, which may fill their
        // arrays without a terminator.
        for (int i = 0; i < n; ++i)
        {
            const XLA::XlaContact& c = reply.m_contacts[i];
            host.assign(c.m_host, strnlen(c.m_host, sizeof c.m_host));
            port = c.m_port;
            contactUri.assign(c.m_contactUri, strnlen(c.m_contactUri, sizeof c.m_contactUri));
        }
        // By now host, port and contactUri are already overwritten, so after a result of 1 the
        // caller must not expect its earlier values in them.
        const std::size_t at = contactUri.find('@');
        if (at == std::string::npos)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to acquire ep_name for epId[%d]", epId);
            return 1;
        }
        const std::size_t colon = contactUri.find(':');
        // Skips the scheme if there is one. In "sip:4711@h1" the colon is at 3 and the '@' at 8,
        // so the name starts at 4 and is "4711". In "4711@h1:5060" the first colon comes after the
        // '@' and belongs to the port, so the name starts at 0.
        const std::size_t start = colon == std::string::npos || colon > at ? 0 : colon + 1;
        epName = contactUri.substr(start, at - start);
        const std::size_t eq = contactUri.find('=');
        protocol = eq == std::string::npos ? contactUri : contactUri.substr(eq + 1);
        return 0;
    }
    catch (const std::out_of_range&)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Out of range");
    }
    catch (const std::bad_alloc&)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Bad alloc");
    }
    return 1;
}

void setFeSubscriptione911Dal(uint32_t epId, int32_t state, int32_t subStatus, int32_t reasonCode, int32_t package,
                              std::string serviceName)
{
    E911DAL::cFeSubscriptionEntry entry;
    entry.set_epid(epId);
    entry.set_eventPackage(package);
    // The state goes into the field of its own package, and the service name is stored with the
    // service state alone. For any other package neither state field is set, but the status and
    // the reason are still written.
    if (package == E911DAL::EVENT_PACKAGE_ELEMENT_STATE)
        entry.set_elementState(state);
    else if (package == E911DAL::EVENT_PACKAGE_SERVICE_STATE)
    {
        entry.set_serviceState(state);
        entry.set_serviceName(serviceName);
    }
    entry.set_subscriptionStatus(subStatus);
    entry.set_reasonCode(reasonCode);
    if (E911DAL::cFeSubscriptionModifier::setFeSubscription(entry, true) == 0)
        SIP_TRACE(SIP_TRC_INFO, "Successfully set the data to E911DAL for EpID [%d].", epId);
    else
        SIP_TRACE(SIP_TRC_ERROR, "Failed to set the data at E911DAL for EpID [%d].", epId);
}

void setQueueSubscriptione911Dal(std::string queueUri, int32_t state, int32_t queueLength, int32_t maxLength)
{
    E911DAL::cEsrpQueueEntry entry;
    entry.setEsrpQueueUri(queueUri);
    if (E911DAL::cEsrpQueueModifier::getEsrpQueue(entry) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Failed to retrieved E911DAL::cEsrpQueueEntry for queueUri [%s].", queueUri.c_str());
    entry.setEsrpFinalQueueState(state);
    entry.setEsrpQueueLength(queueLength);
    if (E911DAL::cEsrpQueueModifier::modifyEsrpQueueInCache(entry, true) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Failed to modify E911DAL::cEsrpQueueEntry for queueName [%s].", queueUri.c_str());
    // Set after the cache write on purpose of order: the first write carries the state and the
    // length, the second one the maximum as well. A failure of the first is traced and does not
    // prevent the second, and the caller learns of neither.
    entry.setEsrpMaxLength(maxLength);
    if (E911DAL::cEsrpQueueModifier::modifyEsrpQueue(entry, 16) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Failed to modify E911DAL::cEsrpQueueEntry for queueUri [%s].", queueUri.c_str());
}
