/*
 * Creates a voice-mail event and pushes it on the distributor's event stack; a failed allocation,
 * a missing stack or a refused push is counted and returned as false.
 */
#include "VmSvcEvent.h"

#include <new>

vmSvcEvent::~vmSvcEvent() = default;

bool vmRaiseLocal(UceDistributor* distributor, int event, eUceEventID extra)
{
    auto* ev = new (std::nothrow) vmSvcEvent();
    if (ev == nullptr) {
        ++gVmFailures.raises;
        return false;
    }
    ev->set_event_id(static_cast<eUceEventID>(event));
    ev->setExtraEventId(extra);
    UceEventStack<UceEvent>* stack = handle::get_stack(distributor);
    if (stack == nullptr || !stack->push(ev)) {
        // An event that was not pushed still belongs to this function; after a successful push it
        // must not be deleted here.
        delete ev;
        ++gVmFailures.raises;
        VM_TRACE(2, "VM: could not raise %s", vmEventName(event));
        return false;
    }
    VM_TRACE(6, "VM: Raised %s", vmEventName(event));
    return true;
}
