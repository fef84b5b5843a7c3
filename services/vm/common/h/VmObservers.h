// The call-engine events a service of the plug-in observes while it runs:
// rows of {phase, half call, event}, registered together and removed
// together.
#pragma once

#include <cstddef>

#include "UceDistributor.h"

struct sVmObserver
{
    bool pre;  // pre-processing (else post-processing)
    uceModelID_t model;
    eUceEventID event;
};

// Registers (on) or removes every row for `observer`; false when one of
// them was refused (the others are still done).
bool vmObserve(UceDistributor* distributor, UceAbstractModel* observer, const sVmObserver* rows, std::size_t count,
               bool on);
