// The ElementState client handler: failures and terminations of the client
// subscriptions to the ElementState of remote functional elements.
#include "sipSubscribeNotifyHandlerElementState.h"

#include "sipSubscribeNotifyAppl.h"
#include "sipTrace.h"

#include <string>

SubscribeNotifyHandlerElementState::SubscribeNotifyHandlerElementState(cSipSubscribeNotifyAppl* application)
{
    bindApplication(application);
    m_state = 7;
}

int SubscribeNotifyHandlerElementState::handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return dispatchNegativeResponse(p, 8, "ElementState");
}

int SubscribeNotifyHandlerElementState::handleGeneralErroneousResponse(
    cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return generalError(p, "ElementState");
}

int SubscribeNotifyHandlerElementState::handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    if (m_application == nullptr)
        return 0;
    // The kind is taken first: ending the last subscription frees the
    // application.
    const int32_t kind = m_application->m_kind;
    cSipSubscribeNotifyAppl* application = m_application;
    m_application = nullptr;
    SIP_TRACE(SIP_TRC_INFO, "SubscribeNotifyAppl: Set reason code in dal, for 481, in ElementState client");
    setFeSubscriptione911Dal(p.m_epId, m_state, 3, 4, 1, "");
    application->deleteEPSubscriptionsClient(p.m_epId);
    if (p.m_resubscribe)
        sendNewOrRefreshSubscribe(kind, p.m_epId, "");
    return 0;
}

int SubscribeNotifyHandlerElementState::setSubscriptionStatusTerminated(
    cSubscribeNotifyNegativeResponseParametersBuilder& p)
{
    return terminate(p, "ElementState", true);
}
