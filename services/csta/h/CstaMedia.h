// Media of a call side as the CSTA service sees it: whether an answered call
// still renegotiates its media (the established event then waits for it),
// and the end of a side's active media.
#pragma once

#include <cstdint>

class UceDistributor;
struct cUceAnswer;
struct cUceSetup;

// True when a media renegotiation is to follow this ANSWER: not in a
// situation without renegotiation; a call set up by an application, an
// ANSWER asking for it, a transfer or recall, or a tagged silent-monitoring
// agent (outside lawful interception).
bool CstaCheckMediaReNegotiation(const cUceAnswer* answer, UceDistributor* distributor);
// True in a network transfer, a conference, a call pick-up or while the EXO
// service runs (not asked without a distributor).
bool CstaIsMediaRenegotiationNotSupported(UceDistributor* distributor);
// True when an active silent-monitoring agent service with the tag belongs to
// the A party (while SILM-A runs) or else the B party (while SILM-B runs).
bool CstaIsSilmTagActive(UceDistributor* distributor);
// The media type of a set-up an application made through call control: the
// SETUP's 3PCC media type (0 none), 3 for a call-back recall, 0 otherwise.
int32_t CstaGetSetupMediaType3PCC(const cUceSetup* setup);
// Ends the active media of the side: the saved media restrictions of the side
// block and the media restrictions of the engine context are cleared.
void CstaClearActiveMedia();
// Saves the call's media restrictions and last active audio and video
// connection modes into the side block; the restore puts them back into
// the call context.
void CstaStoreActiveMedia();
void CstaRestoreActiveMedia();
// True when both sides hold the call.
bool CstaIsDoubleHold();
