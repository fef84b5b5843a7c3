// A keyset retrieving a held large-conference call.
#pragma once

// Called by the Established/Retrieved handler for a Retrieved event of a
// large-conference member in place of the bridged-appearance handler: the
// other appearances of the call turn queued (Bridged events), appearances
// the retrieve takes from another keyset clear, nothing changes when
// another keyset's appearance of the line is connected in the conference,
// and a retrieve from another keyset ends with the idle keyset's line
// appearances. The events are pending events of the event's outgoing
// application event. -1 for another event or unreadable conference data,
// else 0.
int CstaHandleSCCRetrieveForKeysets(void* event);
