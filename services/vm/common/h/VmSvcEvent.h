// The voice-mail service's own event: a service event owned by model 84
// that carries, besides its local event id, an extra call-engine event id.
#pragma once

#include "UceSvcModel.h"
#include "VmDefs.h"

class vmSvcEvent : public UceSvcEvent
{
public:
    vmSvcEvent() : UceSvcEvent(EvUCENull, VM_SVC_ID) {}
    vmSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
    ~vmSvcEvent() override;
    void setExtraEventId(eUceEventID id) { m_extraEventId = id; }
    eUceEventID getExtraEventId() const { return m_extraEventId; }

private:
    eUceEventID m_extraEventId = EvUCENull;
};

// The events of the services that switch the forwarding on (215) and off
// (216): owned by their model, no data of their own.
template <uceModelID_t Owner>
class cVmCodeSvcEvent : public UceSvcEvent
{
public:
    cVmCodeSvcEvent() : UceSvcEvent(EvUCENull, Owner) {}
    cVmCodeSvcEvent(eUceEventID id, uceModelID_t owner) : UceSvcEvent(id, owner) {}
    void handle(UceAbstractModel*, UceDistributor*) override {}
};
using acfvmSvcEvent = cVmCodeSvcEvent<VM_ACFVM_SVC_ID>;
using dcfvmSvcEvent = cVmCodeSvcEvent<VM_DCFVM_SVC_ID>;

// Raises a local event of the service: a new vmSvcEvent with `event` at the
// tail of the distributor's queue. True when queued (a refusal is counted).
bool vmRaiseLocal(UceDistributor* distributor, int event, eUceEventID extra = EvUCENull);
