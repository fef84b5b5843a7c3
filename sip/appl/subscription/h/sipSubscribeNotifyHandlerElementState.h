// The handler of the ElementState client subscriptions (see SubscribeNotifyHandler).
#pragma once

#include "sipSubscribeNotifyHandler.h"

class SubscribeNotifyHandlerElementState : public SubscribeNotifyHandler
{
public:
    // Trace settings of the application; package 1, state 7.
    explicit SubscribeNotifyHandlerElementState(cSipSubscribeNotifyAppl* application);

    int handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int handleGeneralErroneousResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
    int setSubscriptionStatusTerminated(cSubscribeNotifyNegativeResponseParametersBuilder& p) override;
};
