// The list of services that vytnode hosts, filled at library load.
#include "VytNodeService.h"

namespace
{
std::vector<sVytNodeServiceEntry>& registry()
{
    static std::vector<sVytNodeServiceEntry> entries;
    return entries;
}
} // namespace

bool vytRegisterNodeService(const char* name, tVytNodeServiceFactory factory)
{
    registry().push_back({name, std::move(factory)});
    return true;
}

const std::vector<sVytNodeServiceEntry>& vytNodeServices() { return registry(); }
