// The shell's look at call events before the engine's models see them, one
// routine per kind of event; each returns 1 when the shell consumes the
// event (the observed model does not see it), 0 when it goes on.
#pragma once

#include "CshDefs.h"

class UceDistributor;
class UceCallEvent;

// A multi-way call information towards side A (EvUCEMWCInfoA) or B: held
// while the circuit changes, the bandwidth manager's answer in the states
// that wait for it, and the transfer and media requests that decide a
// restart or a release of the circuit.
int CshPreprocessMwci(UceDistributor* distributor, UceCallEvent& mwci, eUceEventID event, int16_t state);
// Another service's media-server request (seen at model 58): a
// music-on-hold play request while the shell's circuit is connected is
// taken over (1) and raised to the shell; a connection change marks the
// side's party port as offered.
int CshPreprocessMediaServerReq(UceDistributor* distributor, const UceCallEvent& req, int16_t state);
// A call-management information carrying a multi-way call information: a
// transfer allowed there makes the shell rebuild its circuit later.
void CshPreprocessCmsInfo();
// The CSTA information (after the CMS service) that reports the end of the
// parties' renegotiation ends a revert.
void CshPostprocessCstaInfo(UceDistributor* distributor, const UceCallEvent& info, int16_t state);
