// Alarm manager queries (VytArm*): walk the active alarms of the node (see
// VytEvt.h for how alarms are raised and cleared).
//
//   VytArmCursor_t cur;
//   VytEvtAttr a;
//   for (int rc = VytArmGetAlarm(217, 2, &cur, &a); rc == 0; rc = VytArmGetNextAlarm(&cur, &a))
//       ...
//
// Alarms come in the order they were raised (rising logId). An alarm raised
// or cleared during a walk may or may not be seen; none is seen twice.
// Results: 0 while an alarm is delivered; 1 with VYT_ENOENT (2) when there is
// no (further) alarm, VYT_EINVAL for null arguments, VYT_EBUSY when the table
// cannot be opened.
#pragma once

#include "VytEvt.h"

struct VytArmCursor_t
{
    std::int32_t eventSet;
    std::int32_t eventNumber;   // 0: every number of the set
    std::int64_t lastLogId;
};

extern "C" {

// First active alarm of eventSet/eventNumber (eventNumber 0: any).
VytResult_t VytArmGetAlarm(int eventSet, int eventNumber, VytArmCursor_t* cursor, VytEvtAttr* attr);
// The next one after the cursor.
VytResult_t VytArmGetNextAlarm(VytArmCursor_t* cursor, VytEvtAttr* attr);

} // extern "C"
