// The one-number services' events raised into the current call (see
// OnsEvents.h).
#include "OnsEvents.h"

#include <cstring>

#include "UceDistributor.h"

namespace Ons
{
bool raiseEvent(UceDistributor* d, eUceEventID event, uceModelID_t owner, const void* data, size_t size)
{
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return false;
    h->set_event_id(event);
    h->set_owner_model_id(owner);
    if (size > 0)
        std::memcpy(h->get_data(), data, size);
    return h.raise_event_on_distr(d) == 0;
}
}  // namespace Ons
