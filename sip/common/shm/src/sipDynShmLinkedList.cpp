// Reports of the shared-memory lists.
#include "sipDynShmLinkedList.h"

#include "OpLog.h"

namespace
{
time_t systemNow()
{
    return std::time(nullptr);
}
} // namespace

tDynShmListClock gDynShmListClock = systemNow;

void dynShmListReport(const char* name, int line, const char* function, const char* text, int count,
                      const void* p1, const void* p2, const void* p3, unsigned int eventId)
{
    OpLogReport("sipDynShmLinkedList", line, 29, 2, eventId,
                "Linked list %s inconsistency at line %d, function %s: %s - current list count: %d, p1=%p, p2=%p, "
                "p3=%p",
                name, line, function, text, count, p1, p2, p3);
}
