// cSipCpuGroup: a call-pickup group, a pooled object of the shared-memory
// store found by its group key.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipCpuGroup : public cSipShmKeyedRecord<cSipCpuGroup>
{
};
