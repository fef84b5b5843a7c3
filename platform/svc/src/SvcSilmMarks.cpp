// Marks for the silent-monitoring services: one call is processed at a time
// on the engine's thread, so one mark serves.
#include "SvcSilmMarks.h"

namespace
{
bool g_ignoreRelAckB = false;
}

namespace svcUtility
{
void setIgnoreRelAckBforSilm() { g_ignoreRelAckB = true; }

bool takeIgnoreRelAckBforSilm()
{
    const bool was = g_ignoreRelAckB;
    g_ignoreRelAckB = false;
    return was;
}
}  // namespace svcUtility
