// The conference shell's answers to the services that use it: the response
// to a start or stop request (event 93), the error that ends the
// interception for an owner (event 94), the immediate-release stop, and the
// media-server connection of a party's conference port for the owners that
// follow that party (a multi-way call information of type 163).
#pragma once

#include "CshDefs.h"
#include "SvcCshUtility.h"

class UceDistributor;

// Raises the response for `requester` (unless a stop's request asked for
// none); response pending is cleared in every case.
void SendConfShellResponse(UceDistributor* distributor, uceModelID_t requester, eCshRespType type,
                           eCshErrorCode code);
void SendConfShellError(UceDistributor* distributor, uceModelID_t model, eCshErrorCode code);
// A stop with the immediate-release flag: answered and its owner removed at
// once; another requester's pending response stays pending.
void ProcessImmediateRelease(const sUceCshReq& request, UceDistributor* distributor);
// The connection of side `side`'s conference port to every owner that
// follows that side.
void SendWhisperInfoToOwner(int side, UceDistributor* distributor);
