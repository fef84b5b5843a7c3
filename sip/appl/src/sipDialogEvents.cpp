// Event processing of a dialog.
#include "sipDialogBase.h"

#include "sipEvent.h"
#include "sipTrace.h"

// Rejects each event given to the dialog with -1, and empties the slots in which a dialog holds
// queued events.
int cSipDialogBase::process_event(cSipEvent& event)
{
    event.m_dialogHandler = this;
    SIP_TRACE(SIP_TRC_ERROR, "Dialog[%p] key[%s] received invalid event[%d]", static_cast<void*>(this), m_key,
              event.m_eventId);
    return -1;
}

void cSipDialogBase::cleanupQueuedEvent(cSipEvent*& slot)
{
    if (slot == nullptr)
        return;
    // An event still marked queued is not deleted; just the slot lets go of it.
    if (!slot->m_queued)
        deleteEvent(slot);
    slot = nullptr;
}
