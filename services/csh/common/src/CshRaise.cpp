/*
 * Builds a call event from an id, an owning model and optional data, hands it to the distributor
 * and reports whether raising succeeded, tracing any failure.
 */
#include "CshRaise.h"

#include "UceDistributor.h"
#include "UceEvent.h"

bool CshRaiseEvent(UceDistributor* distributor, int eventId, uceModelID_t owner, const void* data, uint32_t size)
{
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(static_cast<eUceEventID>(eventId));
    ev->set_owner_model_id(owner);
    if (data != nullptr && size > 0) ev->write_data(0, data, size);
    if (ev.raise_event_on_distr(distributor) == 0) return true;
    CSH_TRACE_ERROR("Event %d for model %d could not be raised", eventId, static_cast<int>(owner));
    return false;
}
