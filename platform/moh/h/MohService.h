// The music-on-hold service (stand-in): model 151 for a party on the A side
// of a call, 152 for one on the B side. When its party holds the call, it
// asks the conference shell (model 17) to intercept the call's media and,
// once the shell has its circuit, asks the media server (model 58) to play
// music on hold (announcement 940) towards the other party; the shell takes
// that request over and plays it on its circuit. When its party retrieves
// the call, the service stops the interception and the shell reverts the
// call to the parties' own media. No music is played: the media server
// stand-in records the request.
#pragma once

#include <cstdint>

#include "cUceRWCallContext.h"

constexpr uceModelID_t MOH_SVC_A = 151;
constexpr uceModelID_t MOH_SVC_B = 152;
constexpr int32_t MOH_ANNOUNCEMENT = 940;

// States of the service on a call (0: not running).
enum eMohState : int16_t
{
    MohNotRunning = 0,
    MohIdle = 1,         // the party has not held the call
    MohWaitShell = 2,    // held: waiting for the shell's circuit
    MohWaitPlay = 3,     // waiting for the media server's answer to the play request
    MohPlaying = 4,      // music plays towards the other party
    MohWaitStop = 5,     // retrieved: waiting for the shell's answer to the stop
};
constexpr int MOH_STATE_COUNT = 6;

// Local events.
enum eMohEvent : int16_t
{
    EvMohNull = 0,
    EvMohHold = 1,       // the party offers hold
    EvMohRetrieve = 2,   // the party offers its media again
    EvMohShellResp = 3,  // the shell's answer (event 93)
    EvMohShellError = 4, // the shell ended the interception (event 94)
    EvMohMsResp = 5,     // the media server's (or the shell's) answer to the play request (event 48)
    EvMohUnexpected = 6, // default
};
constexpr int MOH_EVENT_COUNT = 7;

// The play request the service raises (event 47 for model 58): one item of
// type 1 (play), the requesting model at 8, the service's own request index
// at 16 (given back in the answer), the announcement at 24 and the side the
// music is played towards at 28.
constexpr int32_t MOH_ITEM_PLAY = 1;
constexpr int32_t MOH_REQUEST_INDEX = 1;
