// How the conference shell moves a party's media: it asks the party for a
// new negotiation, retries a refused one on a timer, holds the party's
// media change back as the pending media information and raises it again,
// adapted, when the circuit is ready; and the SDP changes of the circuit's
// ports for music on hold and the removal of video.
#pragma once

#include <cstdint>

#include "CshDefs.h"

class UceDistributor;
class UceCallEvent;

// The pre-emption release reason of the call: while another call pre-empts
// it (the call context names the pre-empting leg) the UA pre-emption reason
// and its text ("UA Preemption", at most 31 characters); false otherwise.
bool CshPreemptionReleaseReason(int32_t& reason, char (&text)[32]);

// A media-information request (multi-way call information of type 6,
// marked as the shell's) towards the side; true when raised.
bool StartRenegotiation(UceDistributor* distributor, int side);

// The renegotiation retry delay of the current call: (byte sum of its
// context name mod 7) x 100 + 20 ms.
int32_t calculateTicks();
// A one-shot timer for the current call delivering `event` (16 side A, 17
// side B) to the shell; its id is kept in the record. True when started.
bool CshStartMediaRenegTimer(int event);
void CshCancelMediaRenegTimer();

// What a refused renegotiation (SIP 491) of the side leads to: the timer
// started; when it cannot be, one renegotiation at once; when that was
// already tried on this call, nothing more: the caller ends the
// interception with an error to the owners.
enum eCshRetry : int32_t
{
    CshRetryTimer = 0,
    CshRetryAtOnce = 1,
    CshRetryGiveUp = 2,
};
eCshRetry CshRetryRenegotiation(UceDistributor* distributor, int side);

// The pending media information.
void StorePendingMediaInfoData(const UceCallEvent& ev);
void StorePendingMediaInfoEvId(int localEvent);
void StoreMediaInfoRequestData(const UceCallEvent& ev);
void ReplacePendingMediaDataWithOrigRequestMediaData();
void CheckPendingMediaSecurity(int side);
void ChangePendingMediaInfoMOH(int side);
void ChangePendingMediaInfoAck();
bool RaisePendingMediaInfo(UceDistributor* distributor);
bool RaisePendingMediaInfo(int side, UceDistributor* distributor);
// The shell's own media event (7 or 8, with the media information it
// carries) raised again as the engine's.
bool ReRaiseMediaInfoEvent(int localEvent, const uint8_t* body, UceDistributor* distributor);

// The SDP of the conference port facing the other side (its mode set to
// `mode` unless 0) stands for the side in the call context, so that the
// other party is offered the circuit.
bool ReplaceSDPinUCEctxFromMSctx(int side, int mode);

// Each side's SDP before the shell changes it, kept in the record, and put
// back into the call context; the pending media information raised again
// with the side's own SDP.
void StoreOrigSDP(int side);
void RestoreOrigSDP(int side);
bool ReraiseOrigMediaInfo(int side, UceDistributor* distributor);

// Music on hold and video.
// Send-only towards the side when "Quv/Main/MOHSendOnly" is 1 (default 0).
void ModifySDPForMOH(int side);
void ModifySDPSendOnly(int side);
void ModifySDPInactive(int side);
bool isMediaSendOnly(int side);
void CreateDummyAnsForMOHFailure(int side);
void CshRemoveVideo(int side);
// Video in either side's media (the kept SDP first, else the call's).
bool CshIsVideoCall();
// In CshConnected, a media information being handled that carries video
// loses its video media.
void CheckAndRemoveCurrentMessageVideo(int state);
