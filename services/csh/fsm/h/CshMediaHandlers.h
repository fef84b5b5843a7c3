// The media cells of the conference shell's machine: the parties' media
// information while the circuit is built and while it is connected, the
// media server's answers to the shell's requests, music on hold played on
// the shell's circuit, the bandwidth manager's answers and the revert to a
// plain two-party call. Handlers return the next state (above 0), 0 to end
// the service on the call, or -1 to keep the state.
#pragma once

#include "CshDefs.h"
#include "UceEvent.h"

class UceDistributor;

// The call event a handler gets as its first argument.
inline const UceCallEvent& CshCallEventOf(void* event)
{
    return *static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
}

// Table handlers: media information and media-server answers.
int CshHandleMsRespABSideStart(void* event, void* distributor);
int CshHandleMediaInfoStart(void* event, void* distributor);
int CshHandleMediaInfo(void* event, void* distributor);
int CshHandleMsRespConnected(void* event, void* distributor);

// What a party's media information does to the four ports: each updates the
// port states and fills the media-server request queue.
void CshHandleDefReq(const UceCallEvent& ev, UceDistributor* distributor);
void CshHandleDefAck(const UceCallEvent& ev, UceDistributor* distributor);
// Sets `error` to 3 (a refusal marked as redirection) or leaves it alone;
// a refused offer collision that can be retried neither on the timer nor at
// once sets it to 10.
void CshHandleDefNack(const UceCallEvent& ev, UceDistributor* distributor, eCshErrorCode& error);
void CshHandleHoldReq(const UceCallEvent& ev, UceDistributor* distributor);
void CshHandleHoldAck(const UceCallEvent& ev, UceDistributor* distributor);
void CshHandleHoldNack(const UceCallEvent& ev, UceDistributor* distributor);
void CshHandleMediaInfoForConference(const UceCallEvent& ev, UceDistributor* distributor);

// Table handlers: music on hold, bandwidth answers and the revert.
int CshHandleMOHReq(void* event, void* distributor);
int CshHandleMsRespMOH(void* event, void* distributor);
int CshHandleMediaInfoMOH(void* event, void* distributor);
int CshHandleIRMResp(void* event, void* distributor);
int CshHandleIRMRespPendingRevert(void* event, void* distributor);
int CshHandleRevert(void* event, void* distributor);
int CshHandleRevertComplete(void* event, void* distributor);

void CshHandleMOHStart(UceDistributor* distributor);
void CshHandleDefReqMOH(const UceCallEvent& ev, UceDistributor* distributor);
void CshHandleDefNackMOH(const UceCallEvent& ev, UceDistributor* distributor);
void CshHandleHoldAckMOH(const UceCallEvent& ev, UceDistributor* distributor);
// The release for a revert started by `side` was answered: the owner's stop
// is answered, the held offer of `side` goes on to the other party and the
// shell waits for the end of the renegotiation.
int CshRevertInProgress(UceDistributor* distributor, int side);

// The SDP mode (1 send-only, 2 receive-only, 3 send-receive, 4 inactive) of
// the side's SDP in the call context; 0 without one.
int CshSideSdpMode(int side);
// The side's party is a subscriber whose music-on-hold service runs.
bool CshMohServiceActive(UceDistributor* distributor, int side);
