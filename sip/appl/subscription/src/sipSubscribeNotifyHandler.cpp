// The common steps of the emergency state client handlers.
#include "sipSubscribeNotifyHandler.h"

#include "sipCmnControl.h"
#include "sipDialogBase.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipTrace.h"

#include <string>

namespace
{
// Sync operation of a subscription's data (a missing one is made).
constexpr int kSnhOpSendSubscription = 7;
} // namespace

// The base versions of the four hooks do nothing and return 0. dispatchNegativeResponse,
// generalError and the derived handlers reach the package-specific steps through them.
int SubscribeNotifyHandler::handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder&)
{
    return 0;
}

int SubscribeNotifyHandler::handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder&)
{
    return 0;
}

int SubscribeNotifyHandler::handleGeneralErroneousResponse(cSubscribeNotifyNegativeResponseParametersBuilder&)
{
    return 0;
}

// The result matters here: generalError takes 1 as a failure and any other value as done, so this
// default counts as done.
int SubscribeNotifyHandler::setSubscriptionStatusTerminated(cSubscribeNotifyNegativeResponseParametersBuilder&)
{
    return 0;
}

// A null application is stored too, and the trace and package fields then keep their former
// values; terminate tests the pointer before using it.
void SubscribeNotifyHandler::bindApplication(cSipSubscribeNotifyAppl* application)
{
    m_application = application;
    if (application == nullptr)
        return;
    m_traceFlag = application->m_traceFlag;
    m_traceId = static_cast<uint32_t>(application->m_traceId);
    // Kind 3 gives package 1, kind 4 gives 2, and any other kind, such as the queue client's 6,
    // gives 0.
    m_package = application->m_kind == 3 ? 1 : application->m_kind == 4 ? 2 : 0;
}

// Sorts a failure by its status code and calls the matching hook. The hook's result is dropped, so
// the caller gets 0 even when generalError has reported 1.
int SubscribeNotifyHandler::dispatchNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p,
                                                     int timeoutState, const char* package)
{
    if (p.m_status == 408)
    {
        SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: 408 handling for %s", package);
        // Set before the hook runs, because terminate hands m_state on to the application. On
        // other failures m_state keeps the value from the handler's constructor.
        m_state = timeoutState;
        handleGeneralErroneousResponse(p);
    }
    else if (p.m_status == 481)
    {
        SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: 481 handling for %s", package);
        m_reasonCode = 4;
        handle481Response(p);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: general error handling for %s", package);
        handleGeneralErroneousResponse(p);
    }
    return 0;
}

int SubscribeNotifyHandler::generalError(cSubscribeNotifyNegativeResponseParametersBuilder& p, const char* package)
{
    if (setSubscriptionStatusTerminated(p) == 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to change the Subscription Status of Uagate for %s", package);
        return 1;
    }
    return 0;
}

// Ends the first subscription whose dialog belongs to endpoint p.m_epId. Without an application or
// a match nothing changes, and m_result is returned as it was.
int SubscribeNotifyHandler::terminate(cSubscribeNotifyNegativeResponseParametersBuilder& p, const char* package,
                                      bool element)
{
    if (m_application == nullptr)
        return m_result;
    cDynShmLinkedList<cSubscription>& list = m_application->m_subscriptionList;
    cSubscription* match = nullptr;
    const int32_t count = list.count();
    cSubscription* s = list.first();
    // The count taken before the walk bounds it, so links that form a ring cannot keep it running.
    for (int32_t visited = 0; s != nullptr && visited < count && match == nullptr; ++visited)
    {
        cSipDialogBase* dialog = s->getDialog();
        if (dialog != nullptr && static_cast<uint32_t>(dialog->getEndpointId()) == p.m_epId)
            match = s;
        s = cDynShmLinkedList<cSubscription>::nextOf(s);
    }
    SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: setSubscriptionStatusTerminated for %s", package);
    if (match == nullptr)
        return m_result;
    // Set before the branch below, so that the synchronisation at its end already carries the
    // terminated state.
    match->setSubscriptionState(cSubscription::eTerminated);
    if (match->m_duration != 0)
    {
        // Kept terminated until the retry time; the data hears of it.
        match->setExpiry(static_cast<uint32_t>(g_sip_time), p.m_retryTime);
        // An element has no queue: both lengths are then -1 and the name is left empty.
        int32_t queueLength = element ? -1 : p.m_queueLength;
        int32_t maxQueueLength = element ? -1 : p.m_maxQueueLength;
        int32_t state = m_state;
        int32_t status = m_subscriptionStatus;
        int32_t reason = m_reasonCode;
        m_application->setState(m_application->m_kind, p.m_epId, state, status, reason,
                                element ? std::string() : p.m_name, queueLength, maxQueueLength);
        m_application->RefreshClientSubscription();
        m_application->subscribenotifyApplBulkSync(kSnhOpSendSubscription, match);
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "The SubscriptionDuration is  [%d] so we delete the Subscription", match->m_duration);
        // The application may be freed with its last subscription: it is
        // not used after this.
        cSipSubscribeNotifyAppl* application = m_application;
        // With the member cleared, a later terminate on this handler returns at once instead of
        // reaching an application that may be gone.
        m_application = nullptr;
        if (element)
            application->deleteEPSubscriptionsClient(p.m_epId);
        else
            application->deleteServiceOrQueueSubscriptionsClient(p.m_epId, p.m_name);
    }
    m_result = 0;
    return m_result;
}
