#include "VytPaths.h"

#include <filesystem>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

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
    // Up to and with the kept value's end: equal only when now ends there
    // too (one pass over now, no separate count of its length).
    return now == nullptr ? !m_set : m_set && std::strncmp(now, m_value.c_str(), m_value.size() + 1) == 0;
}

void cKeptEnvPath::sVariable::keep(const char* now)
{
    m_set = now != nullptr;
    m_value = now != nullptr ? now : "";
}

const char* cKeptEnvPath::sVariable::find(const char* name)
{
    char** env = environ;
    const std::size_t length = std::strlen(name);
    // The same array still ends where it ended, with the same last entry:
    // nothing was added (setenv and putenv add new names at the end) and
    // nothing removed (unsetenv moves the later entries down and ends the
    // array earlier). An array of the same address is never shorter than
    // it was (it only grows when it is made anew), so the kept positions
    // are read within it.
    if (env != nullptr && env == m_env && env[m_count] == nullptr && (m_count == 0 || env[m_count - 1] == m_last))
    {
        // Missing before: still missing. Found before: the same entry is
        // still this variable's (setenv and putenv replace an entry of the
        // same name where it stands).
        if (m_slot < 0)
            return nullptr;
        if (env[m_slot] == m_entry && std::strncmp(m_entry, name, length) == 0 && m_entry[length] == '=')
            return m_entry + length + 1;
    }
    // Searched for by name, as getenv does; where it stands and how the
    // array ends are kept.
    m_env = env;
    m_slot = -1;
    m_entry = nullptr;
    m_count = 0;
    m_last = nullptr;
    if (env == nullptr)
        return nullptr;
    for (long i = 0; env[i] != nullptr; ++i)
    {
        if (m_slot < 0 && std::strncmp(env[i], name, length) == 0 && env[i][length] == '=')
        {
            m_slot = i;
            m_entry = env[i];
        }
        m_count = i + 1;
        m_last = env[i];
    }
    return m_entry != nullptr ? m_entry + length + 1 : nullptr;
}

const std::string& cKeptEnvPath::get(std::uint64_t overrideCount)
{
    const char* own = m_own.find(m_ownVariable);
    const char* node = m_nodeDir.find("VYT_NODE_DIR");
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

uint64_t nodeDirHash(const std::string& nodeDir)
{
    std::error_code ec;
    std::string path = std::filesystem::weakly_canonical(nodeDir, ec).string();
    if (ec || path.empty())
        path = nodeDir;
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : path)
    {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

uint32_t nodeKeyBaseOfDir(const std::string& nodeDir, int nodeId)
{
    const uint64_t h = nodeDirHash(nodeDir);
    const uint32_t range = static_cast<uint32_t>((h ^ (h >> 32)) & 0x3FFu);
    return 0xC0000000u | (range << 20) | (nodeId == 2 ? 0x80000u : 0u);
}
} // namespace vyt
