// SubscribeNotifyHandler: what a failure response or a termination does to
// an emergency state client subscription and to the emergency data, one
// class per package (element, service, queue state). A handler lives for
// one failure or termination inside one call of its application.
#pragma once

#include "sipSubscribeNotifyNegativeResponseParametersBuilder.h"

#include <cstdint>

class cSipSubscribeNotifyAppl;
class cSubscription;

class SubscribeNotifyHandler
{
public:
    virtual ~SubscribeNotifyHandler() = default;

    // The base versions do nothing: 0.
    virtual int handle481Response(cSubscribeNotifyNegativeResponseParametersBuilder& p);
    virtual int handleNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p);
    virtual int handleGeneralErroneousResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p);
    virtual int setSubscriptionStatusTerminated(cSubscribeNotifyNegativeResponseParametersBuilder& p);

    bool m_traceFlag = false;
    int m_subscriptionStatus = 3;  // terminated
    int m_package = 0;             // 1 element, 2 service state, 0 other
    int m_reasonCode = 3;          // 4 once a 481 is handled
    uint32_t m_traceId = 0;
    int m_result = 1;              // 0 once a subscription of the endpoint changed
    int m_state = 0;
    cSipSubscribeNotifyAppl* m_application = nullptr;

protected:
    SubscribeNotifyHandler() = default;
    // Takes the application's trace settings and package.
    void bindApplication(cSipSubscribeNotifyAppl* application);
    // 408, 481, any other: the state set for a 408 and the branches through
    // the virtual operations; package names the class in the traces.
    int dispatchNegativeResponse(cSubscribeNotifyNegativeResponseParametersBuilder& p, int timeoutState,
                                 const char* package);
    // The general path: the termination, with the error trace when no
    // subscription of the endpoint changed.
    int generalError(cSubscribeNotifyNegativeResponseParametersBuilder& p, const char* package);
    // The first subscription of the application's list whose dialog goes
    // to the endpoint marked terminated: kept for the retry time with the
    // data written, or ended when its removal was asked for. element: the
    // element-state form (no name, lengths -1, all of the endpoint's
    // subscriptions ended).
    int terminate(cSubscribeNotifyNegativeResponseParametersBuilder& p, const char* package, bool element);
};
