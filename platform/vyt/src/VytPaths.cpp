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

bool cKeptEnvPath::sVariable::same(const char* now) const
{
    return now == nullptr ? !m_set : m_set && m_value == now;
}

void cKeptEnvPath::sVariable::keep(const char* now)
{
    m_set = now != nullptr;
    m_value = now != nullptr ? now : "";
}

const std::string& cKeptEnvPath::get(std::uint64_t overrideCount)
{
    const char* own = std::getenv(m_ownVariable);
    const char* node = std::getenv("VYT_NODE_DIR");
    if (m_valid && m_overrideCount == overrideCount && m_own.same(own) && m_nodeDir.same(node))
        return m_path;
    m_path = m_build();
    m_overrideCount = overrideCount;
    m_own.keep(own);
    m_nodeDir.keep(node);
    m_valid = true;
    return m_path;
}

const std::string& keptCfgFile()
{
    thread_local cKeptEnvPath tPath("VYT_CFG_FILE", &cfgFile);
    return tPath.get();
}
} // namespace vyt
