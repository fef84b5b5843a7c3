// cSipLineApp: the line appearance of a keyset directory number, a pooled
// object of the shared-memory store found by its key.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipLineApp : public cSipShmKeyedRecord<cSipLineApp>
{
};
