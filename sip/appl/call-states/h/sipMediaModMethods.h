// Media changes of a call: the continuation of a network re-INVITE, the
// screens of a Replaces header and the replay of queued engine messages.
#pragma once

#include <cstdint>
#include <vector>

class cSip;
class cSipContext;
class cSdpNegotiator;
struct cUceMediaInfo;
struct sip_msg_struct_t;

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

// Steps of the 200 OK to an own re-INVITE (also run by the bandwidth
// continuation).
// Takes the response's data when its SDP differs or a media change is
// outstanding; reports whether the call was held at the start and whether
// the SDP differs. Always 3 (go on).
int sipResponse200OK_MediaModifyPrep(cSipContext* ctx, cSip* sip, cSdpNegotiator* sdp, bool sdpPresent,
                                     bool& holdAtStart, bool& sdpDiff, int32_t msgId);
// Reports the far end's media to the engine (an acknowledgement of its
// request, or a request of its own when the far end changed media unasked)
// and acknowledges the 200 OK unless the engine still owes an SDP. 0 done;
// 1 not the answer to an INVITE; 3 nothing reported and no ACK due; else
// the failed step's result.
int sipResponse200OK_MediaModifyExec(cSipContext* ctx, sip_msg_struct_t* rec, cSdpNegotiator* sdp, bool holdAtStart,
                                     bool sdpDiff, int32_t msgId);
// The ACK of the 200 OK (with a fresh Via branch except for keyset calls
// and an ACK that waits for the engine's answer): the application's result,
// 1 without application.
int sipResponse200OK_MediaModifySendAck(cSipContext* ctx, int32_t primType, cSip* msg);
// The far end held an MTP endpoint's call (send-only): the ACK answers with
// a dummy description on the configured dummy address, the call stands and
// the MTP hold timer runs. 0, or the failing step's result.
int sipResponse200OK_MtpInterworking(cSipContext* ctx, cSip* msg);
// The MTP hold timer ran out: a re-INVITE without SDP asks the far end for
// a fresh offer (MediaModify unless the call is still Calling). 0, or 1
// without an application.
int sipResponse200OK_MediaModifyReNegotiate(cSipContext* ctx);
// Sends the MEDIAINFO (with send set) and ends the media change: Media-
// Confirm while the engine owes an SDP, else Completed with a held REFER
// replayed. A MEDIAINFO that cannot be sent leaves the state. Always 0.
int sipResponse200OK_MediaModifyContinue(cSipContext* ctx, cUceMediaInfo* info, bool send);

// The QSIG part of the MEDIAINFO a 200 OK to a media change reports: the
// secure-path indication of the action (0 request, 1 acknowledgement) and
// the QSIG the 200 OK carried (into qsigData, mapped through the QSIG
// library into the MEDIAINFO). Nothing without a QSIG application.
void sipMediaInfoQsigData(cSipContext* ctx, const sip_msg_struct_t* rec, cUceMediaInfo& info, int32_t action,
                          std::vector<uint8_t>& qsigData);
