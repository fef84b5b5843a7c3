// Where a node keeps its files, and who this process is on it.
//
// A node is a directory:
//   <node>/etc/node.conf   the node file read by vytnode (programs, aliases, node id, partner)
//   <node>/etc/config      the configuration store, "key = value" lines
//   <node>/run/            sockets, the alias directory and other run-time state
//   <node>/log/            one trace file per program and the operator log
// The node directory comes from VYT_NODE_DIR (default "./var/node1"); each
// of the other paths can be moved on its own with VYT_RUN_DIR, VYT_LOG_DIR and
// VYT_CFG_FILE, so tests and several nodes on one machine never collide.
// vytnode sets VYT_NODE_DIR, VYT_NODE_ID and VYT_LOGICAL_NAME for every
// program it starts, and VYT_RESTARTED=1 when it starts one again after it
// ended (VytComRegister reports it in the registration record).
#pragma once

#include <cstdint>
#include <string>

namespace vyt
{
std::string nodeDir();
std::string runDir();
std::string logDir();
std::string cfgFile();
std::string nodeFile();

// Node id of this node: 1 or 2 (VYT_NODE_ID, default 1).
int nodeId();

// FNV-1a hash of a node directory's canonical path (the path as given when
// it has none): what keeps the IPC keys of nodes of one machine apart.
uint64_t nodeDirHash(const std::string& nodeDir);
// The IPC key base of a node without a configured one: 0xC0000000, 10 bits
// of nodeDirHash at bits 20-29, bit 19 set for node 2. The SIP store and the
// node daemon's clean-up of its key range both take it from here.
uint32_t nodeKeyBaseOfDir(const std::string& nodeDir, int nodeId);

// Logical name the node gave this process (VYT_LOGICAL_NAME), or "" when it
// was started by hand.
std::string ownLogicalName();

// A path made from the environment, for look-ups on a hot path: built once
// and kept by the thread that asks, and built again only when a variable it
// comes from (its own one, or VYT_NODE_DIR) changed or when the caller's
// count of its own overrides moved. Each look-up compares the variables'
// values with those kept (no allocation, no lock, no system call); tests
// that move between node directories in one process are seen at once.
// A variable is not searched for by name at each look-up: where it stood
// in the environment and how the environment ended are kept, and checked
// again by the addresses of those entries only; any setenv, putenv or
// unsetenv that could change the answer moves what is kept, and the
// variable is searched for again.
// Not shared between threads: keep one per thread (thread_local).
class cKeptEnvPath
{
public:
    using tBuild = std::string (*)();
    // ownVariable: the variable that names the file itself; build: makes
    // the path from the environment (and the caller's override).
    cKeptEnvPath(const char* ownVariable, tBuild build) : m_ownVariable(ownVariable), m_build(build) {}
    // The path; valid until this object's next get.
    const std::string& get(std::uint64_t overrideCount = 0);

private:
    struct sVariable
    {
        bool m_set = false;
        std::string m_value;
        // Where the variable was last looked for: the environment array,
        // the entry's index and address (-1: missing), and the number of
        // entries and the address of the last one.
        char** m_env = nullptr;
        long m_slot = -1;
        const char* m_entry = nullptr;
        long m_count = 0;
        const char* m_last = nullptr;
        bool same(const char* now) const;
        void keep(const char* now);
        // The variable's value (nullptr: not set), as getenv(name) gives it.
        const char* find(const char* name);
    };
    const char* m_ownVariable;
    tBuild m_build;
    bool m_valid = false;
    std::uint64_t m_overrideCount = 0;
    sVariable m_own;
    sVariable m_nodeDir;
    std::string m_path;
};

// The configuration store's path (cfgFile()) as kept by the calling thread.
const std::string& keptCfgFile();
} // namespace vyt
