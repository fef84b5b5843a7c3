// The handler of the QueueState client subscriptions (see SubscribeNotifyHandler).
#pragma once

#include "sipSubscribeNotifyHandler.h"

class SubscribeNotifyHandlerQueueState : public SubscribeNotifyHandler
{
public:
    // Trace settings of the application; package 0, state 7.
    explicit SubscribeNotifyHandlerQueueState(cSipSubscribeNotifyAppl* application);

    int handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int handleGeneralErroneousResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int setSubscriptionStatusTerminated(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
};
