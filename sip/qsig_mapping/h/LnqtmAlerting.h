// CALL PROCEEDING and ALERTING between the tunnel and the call engine.
#pragma once

#include "Q931Message.h"
#include "SMFacade.h"

struct cUceBaseMsg;

namespace LNQTM
{
class cInvokeTable;

// A received CALL PROCEEDING: only its channel identification counts (one
// other than "D-channel, exclusive, no B-channel" marks the channel
// received); other elements are traced and ignored. Always 0.
int process_call_proc(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
// A received ALERTING into the call-engine ADDRCOMPL: channel, progress
// indicator, the calledName and APD operations (the table takes the
// service mappings' rows), far-end ring-back (false without a progress
// indicator or APD; then no progress indicator is passed on), backward call
// indicators, alert type 1 and the display rules. Another message or an
// engine message that is no ADDRCOMPL is traced and left alone. Always 0.
int process_alerting(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
cInvokeTable& alertingHandlers();
// The ALERTING of an ADDRCOMPL or of a PROGRESS whose event is ringing:
// channel identification, calledName of the display, APD when no far-end
// tones are to be heard, and exactly one progress indicator. False (nothing
// built) for another message.
bool generate_alerting(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);
}  // namespace LNQTM
