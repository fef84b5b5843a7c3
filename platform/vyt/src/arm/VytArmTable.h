// The node's active-alarm table (a memory-mapped file under the run directory)
// and the operator-log line of the alarm manager.
#pragma once

#include "VytArm.h"

#include <string>

namespace vyt::arm
{
// What an event does to the table.
struct sEventKind
{
    bool m_raises = false;
    int m_clears[4] = {0, 0, 0, 0};  // event numbers it clears, 0-ended
    int m_clearCount = 0;
};
sEventKind classify(int eventSet, int eventNumber);

// A raise: enter or refresh the alarm. 0 or an error number.
int raise(const VytEvtAttr& alarm);
// A clear: remove the matching alarms; returns the number removed, or -1
// when the table cannot be opened.
int clear(int eventSet, const sEventKind& kind, const char* faultyObject);
// The first active alarm after cursor->lastLogId; 0 or VYT_ENOENT / VYT_EBUSY.
int next(VytArmCursor_t& cursor, VytEvtAttr& attr);

// Appends one line to the node's operator log (facility 28, severity 5).
// identity: what tells this event from others of the same kind for the
// operator log's repeat filter ("Alarm raised 217-14 ").
void operatorLog(const std::string& identity, const std::string& text);

// The faulty object's three parts, for texts: "a/b/c".
std::string objectText(const char* faultyObject);
} // namespace vyt::arm
