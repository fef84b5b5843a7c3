// cSipSubscribeNotifyAppl: a subscribe-notify application, a pooled object
// of the shared-memory store found by its key: the decimal number of its
// kind followed, for an id above 0, by the id in decimal (kind 3, id 17:
// "317").
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>

class cSipSubscribeNotifyAppl : public cSipShmKeyedRecord<cSipSubscribeNotifyAppl>
{
};
