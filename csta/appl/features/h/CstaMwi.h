// Message waiting: the CSTA services GetMessageWaitingIndicator and
// SetMessageWaitingIndicator, and the MessageWaiting events of the
// message-waiting service's indications. The state is read from the
// subscriber's voice-mail service record and switched through the
// message-waiting library. Any device is served, whether it has the CSTA
// service or not; a message-summary text with a line break is refused (it
// would end up in a SIP message body). Main thread only.
#pragma once

#include <cstdint>

struct tsMessageWrapper;
class cElementBase;

class cCstaMwi
{
public:
    // A request (2084 set, 2046 get), answered once.
    static void processIncomingMsg(tsMessageWrapper* w);
    // An indication of the message-waiting service: the event.
    static void processIncomingEvent(tsMessageWrapper* w);

    explicit cCstaMwi(tsMessageWrapper& w);
    void performMsgWaitingIndication();
    void processGetMsgWaitingIndicator();

private:
    void sendSetMwiResponse(bool ok);
    void sendGetMwiResponse(cElementBase* response);
    void sendError(const char* value);

    const char* m_invokeId;
    int32_t m_connectionHandle;
    cElementBase* m_setRequest = nullptr;
    cElementBase* m_getRequest = nullptr;
};
