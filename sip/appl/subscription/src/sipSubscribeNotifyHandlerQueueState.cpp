// The QueueState client handler: failures and terminations of the client
// subscriptions to the QueueState of remote functional elements.
#include "sipSubscribeNotifyHandlerQueueState.h"

#include "sipSubscribeNotifyAppl.h"
#include "sipTrace.h"

#include <string>

// In the numbering of convertQueueState the handler starts at 7, "Pending". A 408 replaces it with
// the 6 that handleNegativeResponse passes on.
SubscribeNotifyHandlerQueueState::SubscribeNotifyHandlerQueueState(cSipSubscribeNotifyAppl* application)
{
    bindApplication(application);
    m_state = 7;
}

int SubscribeNotifyHandlerQueueState::handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    dispatchNegativeResponse(p, 6, "QueueState");
    SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: Nothing to be done for QueueState");
    return 0;
}

int SubscribeNotifyHandlerQueueState::handleGeneralErroneousResponse(
    cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return generalError(p, "QueueState");
}

// A 481 ends the subscription without going through terminate. The state is recorded first, then
// the subscription is deleted.
int SubscribeNotifyHandlerQueueState::handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    if (m_application == nullptr)
        return 0;
    // Read before the deletion, which may free the application; the new SUBSCRIBE below still
    // needs the kind.
    const int32_t kind = m_application->m_kind;
    cSipSubscribeNotifyAppl* application = m_application;
    m_application = nullptr;
    SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: No need to set reasonCode in dal for QueueClient 481");
    setQueueSubscriptione911Dal(p.m_name, m_state, -1, -1);
    application->deleteServiceOrQueueSubscriptionsClient(p.m_epId, p.m_name);
    // Done after the deletion, so that the deletion by endpoint and name cannot hit the
    // subscription being set up again.
    if (p.m_resubscribe)
        sendNewOrRefreshSubscribe(kind, p.m_epId, p.m_name);
    return 0;
}

int SubscribeNotifyHandlerQueueState::setSubscriptionStatusTerminated(
    cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return terminate(p, "QueueState", false);
}
