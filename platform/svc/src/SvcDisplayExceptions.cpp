// Display rules of a call side: none are provisioned on this node.
#include "SvcDisplayExceptions.h"

#include <cstring>

#include "UceDisplay.h"

namespace svcUtility
{
void applyDisplayExceptions(const sSynchronizationData& in, int32_t /*side*/, sSynchronizationData& out)
{
    std::memcpy(static_cast<void*>(&out), &in, sizeof out);
}

void applyDisplayExceptions(const sUceDisplayInfo& in, int32_t /*side*/, sUceDisplayInfo& out)
{
    std::memcpy(static_cast<void*>(&out), &in, sizeof out);
}
}  // namespace svcUtility
