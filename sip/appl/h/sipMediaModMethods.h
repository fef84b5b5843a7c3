// Media changes of a call: the continuation of a network re-INVITE, the
// screens of a Replaces header and the replay of queued engine messages.
#pragma once

class cSip;
class cSipContext;
struct cUceMediaInfo;

// Sends the MEDIAINFO of a re-INVITE (with send set) and moves the call to
// Media-Modify; a MEDIAINFO that cannot be sent leaves the state. Always 0.
int sipMethodModifyRequestContinue(cSipContext* ctx, cUceMediaInfo* info, bool send);
// An INVITE with Replaces for a call this side answered (or a keyset line
// call): the old dialog ends with BYE, then the call is found under the new
// Call-ID and its endpoint's sessions are brought up to date. 0 replaced; 1
// no context, or the BYE could not be sent (the Call-ID is then kept).
int sipHandleReplacesHeader_completed(cSipContext* ctx, cSip* sip);
// The same for a call this side placed: the outstanding INVITE is
// cancelled, the dialog takes the new remote party, the replacing INVITE is
// accepted. 0 replaced; 1 no context, application, To or dialog (checked
// before anything is sent).
int sipHandleReplacesHeader_callProceeding(cSipContext* ctx, cSip* sip);
// Runs the engine messages queued while the call could not take them
// through the table, oldest first, at most as many as were queued at the
// start; a handler that re-queues its message ends the replay. 1 without
// context, 0 for an empty queue, else the last handler's result.
int sipProcessQueuedMediaMsg(cSipContext* ctx);
// Hook of a session-timer re-INVITE: nothing to do (1).
int sipSessionTimerInviteHandler(cSip* msg, cSipContext* ctx);
