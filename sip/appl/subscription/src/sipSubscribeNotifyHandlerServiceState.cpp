// The ServiceState client handler: failures and terminations of the client
// subscriptions to the ServiceState of remote functional elements.
#include "sipSubscribeNotifyHandlerServiceState.h"

#include "sipSubscribeNotifyAppl.h"
#include "sipTrace.h"

#include <string>

// In the numbering of convertServiceState the handler starts at 10, "Pending". A 408 replaces it
// with 11, "Inaccessible", before the general error step.
SubscribeNotifyHandlerServiceState::SubscribeNotifyHandlerServiceState(cSipSubscribeNotifyAppl* application)
{
    bindApplication(application);
    m_state = 10;
}

int SubscribeNotifyHandlerServiceState::handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return dispatchNegativeResponse(p, 11, "ServiceState");
}

int SubscribeNotifyHandlerServiceState::handleGeneralErroneousResponse(
    cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return generalError(p, "ServiceState");
}

// Called for status 481, where m_state still has its starting value. A handler without application
// does nothing, which also covers a second call, as the first one clears the pointer.
int SubscribeNotifyHandlerServiceState::handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    if (m_application == nullptr)
        return 0;
    const int32_t kind = m_application->m_kind;
    cSipSubscribeNotifyAppl* application = m_application;
    // Cleared before the deletion, which may free the application. The local copy serves for that
    // one call, and the kind was saved above for the new SUBSCRIBE.
    m_application = nullptr;
    SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: No need to set reasonCode in dal for ServiceClient 481");
    setFeSubscriptione911Dal(p.m_epId, m_state, 3, 4, 2, p.m_name);
    application->deleteServiceOrQueueSubscriptionsClient(p.m_epId, p.m_name);
    if (p.m_resubscribe)
        sendNewOrRefreshSubscribe(kind, p.m_epId, p.m_name);
    return 0;
}

int SubscribeNotifyHandlerServiceState::setSubscriptionStatusTerminated(
    cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return terminate(p, "ServiceState", false);
}
