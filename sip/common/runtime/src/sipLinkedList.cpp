// Clock of the lists' corrupt period.
#include "sipLinkedList.h"

namespace
{
std::time_t wallClock()
{
    return std::time(nullptr);
}
} // namespace

tSipListClock gSipListClock = wallClock;
