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
// A media type (1 audio, 2 video, 4 instant messaging) is valid from 1 to 63.
bool CstaIsMediaTypeValid(uint32_t mediaType);
// The media type of a SETUP's own SDP when valid, else 0.
uint32_t CstaGetSetupMediaType1PCC(const cUceSetup* setup);
// The media type of the last TRANSFERCALL request when valid, else 0.
uint32_t CstaGetXferReqMediaType();
// The active media around a hold and retrieve an application requests: the
// store saves the call's media type and last active audio and video
// connection modes into the side block (over an earlier save); the restore
// makes the saved media type the call's media restrictions and puts the
// modes back (nothing when nothing is saved); the clear forgets the saved
// media type and lifts the call's media restrictions.
void CstaStoreActiveMedia();
void CstaRestoreActiveMedia();
void CstaClearActiveMedia();
// True when both sides hold the call.
bool CstaIsDoubleHold();
