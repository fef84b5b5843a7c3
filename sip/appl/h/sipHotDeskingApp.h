// cSipHotDeskingApp: the hot-desking application of a user. Its records lie
// in one array of the shared-memory store (not a pool); the store hands them
// out from its free list, linked through the record's list links by
// record index, and finds them by key.
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipHotDeskingApp : public cSipShmKeyedRecord<cSipHotDeskingApp>
{
};
