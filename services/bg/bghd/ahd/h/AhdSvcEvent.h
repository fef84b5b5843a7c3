// The event of the log-on and log-off services: owned by the raising model,
// it carries a copy of the associator's translation reply (the routing
// response the service took over).
#pragma once

#include "AhdDefs.h"
#include "UceSvcModel.h"
#include "XlaTranslate.h"

class ahdSvcEvent : public UceSvcEvent
{
public:
    ahdSvcEvent() : UceSvcEvent(EvUCENull, 0) {}
    ahdSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
    void initialize() override { UceEvent::initialize(); }
    XLA::XlaTransReplyMsg& reply() { return m_reply; }
    const XLA::XlaTransReplyMsg& reply() const { return m_reply; }

private:
    XLA::XlaTransReplyMsg m_reply{};
};
