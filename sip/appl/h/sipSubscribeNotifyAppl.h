// cSipSubscribeNotifyAppl: a subscribe-notify application, a pooled object
// of the shared-memory store found by its key: the decimal number of its
// kind followed, for an id above 0, by the id in decimal (kind 3, id 17:
// "317").
#pragma once

#include "sipShmKeyedRecord.h"

#include <cstdint>
#include <string>

class cSipSubscribeNotifyAppl : public cSipShmKeyedRecord<cSipSubscribeNotifyAppl>
{
public:
    // The kind of an emergency package named by an Event value (exact
    // comparison; the "nena-" names in emergency mode 2, the "EES-" names in
    // mode 1): 1 service state, 2 element state, 5 queue state, 7 ESRP
    // notify, 8 abandoned call, 9 security posture; 0 for any other name or
    // mode.
    static int32_t getEventIndex(const std::string& name);
};
