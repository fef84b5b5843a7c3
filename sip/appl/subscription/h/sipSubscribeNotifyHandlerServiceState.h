// The handler of the ServiceState client subscriptions (see SubscribeNotifyHandler).
#pragma once

#include "sipSubscribeNotifyHandler.h"

class SubscribeNotifyHandlerServiceState : public SubscribeNotifyHandler
{
public:
    // Trace settings of the application; package 2, state 10.
    explicit SubscribeNotifyHandlerServiceState(cSipSubscribeNotifyAppl* application);
    // Only the state (10).
    SubscribeNotifyHandlerServiceState() { m_state = 10; }

    int handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int handleGeneralErroneousResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int setSubscriptionStatusTerminated(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
};
