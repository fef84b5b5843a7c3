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
