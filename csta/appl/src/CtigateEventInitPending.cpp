// The initialisers of the message kinds that this server does not read yet:
// the message is traced as an invalid incoming event and not processed.
#include "CtigateEvent.h"

#include "CstaMessage.h"
#include "CstaTrace.h"

int cCtigateEvent::initializeUCEEvent(tsMessageWrapper& w)
{
    CSTA_INF("[%s:%d] cCtigateEvent: call-engine events are not read by this server (%d bytes)", m_cstaCtxId, m_seqId,
             w.m_payloadLength);
    return CTIGATE_INIT_INVALID_EVENT;
}

int cCtigateEvent::initializeUCEResponse(tsMessageWrapper& w)
{
    CSTA_INF("[%s:%d] cCtigateEvent: call-engine responses are not read by this server (%d bytes)", m_cstaCtxId,
             m_seqId, w.m_payloadLength);
    return CTIGATE_INIT_INVALID_EVENT;
}

int cCtigateEvent::initializeApplServiceRequest(tsMessageWrapper& w)
{
    CSTA_INF("[%s:%d] cCtigateEvent: request %d is not read by this server", m_cstaCtxId, m_seqId, w.m_msgType);
    return CTIGATE_INIT_INVALID_EVENT;
}
