// The SOAP branch of the application sender: a response is the reply to
// the pending SOAP request of its invoke id; an event or a request goes to
// the SOAP gateway with the gateway's event type of its root element and
// the application's SOAP port in the wrapper head.
#pragma once

#include "CstaVytMessage.h"

enum eSoapSend : int
{
    SOAP_SENT = 0,
    SOAP_SEND_FAILED = 1,
    // The text could not be built or exceeds the SOAP text limit.
    SOAP_SEND_TOO_BIG = 2,
};

eSoapSend CstaSendXMLToSoap(const cElementBase& element, int32_t connHandle, eApplicationMsgType kind,
                            const char* invokeId, const char* deviceId, int32_t sequence);
