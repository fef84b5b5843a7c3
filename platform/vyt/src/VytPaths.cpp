#include "VytPaths.h"

#include <cstdlib>

namespace vyt
{
namespace
{
std::string fromEnv(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}
} // namespace

std::string nodeDir() { return fromEnv("VYT_NODE_DIR", "./var/node1"); }
std::string runDir() { return fromEnv("VYT_RUN_DIR", nodeDir() + "/run"); }
std::string logDir() { return fromEnv("VYT_LOG_DIR", nodeDir() + "/log"); }
std::string cfgFile() { return fromEnv("VYT_CFG_FILE", nodeDir() + "/etc/config"); }
std::string nodeFile() { return fromEnv("VYT_NODE_FILE", nodeDir() + "/etc/node.conf"); }

int nodeId()
{
    const int id = std::atoi(fromEnv("VYT_NODE_ID", "1").c_str());
    return id == 2 ? 2 : 1;
}

std::string ownLogicalName() { return fromEnv("VYT_LOGICAL_NAME", ""); }
} // namespace vyt
