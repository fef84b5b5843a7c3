// cSipToggleApp: the toggle application of a subscriber, a pooled object of
// the shared-memory store found by the subscriber index (its key, in
// decimal).
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipToggleApp : public cSipShmKeyedRecord<cSipToggleApp>
{
};
