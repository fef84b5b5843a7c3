// The trace file of the process and its name.
#include "OpLineFile.h"
#include "OpRtt.h"
#include "VytPaths.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace op
{
namespace
{
// The trace file and its name live until the process ends and are never
// destroyed: destructors of other libraries' static objects still trace
// while the process exits.
std::mutex g_nameMutex;
// Counts the names the process gave itself: a kept trace path built under an
// older name is built again.
std::atomic<unsigned> g_nameGeneration{0};
std::string& traceNameSlot()
{
    static std::string* s_name = new std::string();  // set by OpRttInit / VytTrcInit
    return *s_name;
}

cOpLineFile& traceFile()
{
    static cOpLineFile* s_file = new cOpLineFile(OP_RTT_MAX_LINE);
    return *s_file;
}

std::string sanitize(const char* name, std::size_t maxLength)
{
    std::string out;
    if (name == nullptr)
        return out;
    for (std::size_t i = 0; name[i] != '\0' && out.size() < maxLength; ++i)
    {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '_' || c == '-' || c == '.';
        out.push_back(plain ? c : '_');
    }
    // A name of dots only would point at a directory.
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos)
        out.assign(out.size(), '_');
    return out;
}
} // namespace

void setTraceName(const char* name, std::size_t maxLength)
{
    std::string clean = sanitize(name, maxLength);
    if (clean.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(g_nameMutex);
        traceNameSlot() = clean;
        g_nameGeneration.fetch_add(1, std::memory_order_release);
    }
    traceFile().reopen();
}

std::string traceName()
{
    {
        std::lock_guard<std::mutex> lock(g_nameMutex);
        if (!traceNameSlot().empty())
            return traceNameSlot();
    }
    std::string name = sanitize(vyt::ownLogicalName().c_str(), 64);
    if (name.empty())
        name = sanitize(program_invocation_short_name, 64);
    return name.empty() ? std::string("process") : name;
}

namespace
{
// The environment settings the path is made of, as a thread last saw them.
struct sKeptSetting
{
    bool m_set = false;
    std::string m_value;

    bool same(const char* now) const { return now == nullptr ? !m_set : m_set && m_value == now; }
    void keep(const char* now)
    {
        m_set = now != nullptr;
        m_value = now != nullptr ? now : "";
    }
};

// The path of the trace file, built again only when what it is made of
// changed: the log and node directory settings, the node's logical name or
// the name the process gave itself. A test or a process may move any of them
// while it runs, and the next line goes to the new place; every other line
// costs three environment look-ups and no string building. Each thread keeps
// the last path it built; once the thread's kept path is destroyed (at the
// thread's or the process's end, while static destructors may still trace)
// the path is built for every line again.
thread_local bool t_keptGone = false;

std::string builtTraceFilePath() { return vyt::logDir() + "/" + traceName() + ".trc"; }

// Null once the thread's kept path is gone.
const std::string* keptTraceFilePath()
{
    if (t_keptGone)
        return nullptr;
    struct sKept
    {
        bool m_valid = false;
        unsigned m_generation = 0;
        sKeptSetting m_logDir;
        sKeptSetting m_nodeDir;
        sKeptSetting m_logicalName;
        std::string m_path;
        ~sKept() { t_keptGone = true; }
    };
    thread_local sKept t;
    const char* logDir = std::getenv("VYT_LOG_DIR");
    const char* nodeDir = std::getenv("VYT_NODE_DIR");
    const char* logicalName = std::getenv("VYT_LOGICAL_NAME");
    const unsigned generation = g_nameGeneration.load(std::memory_order_acquire);
    if (t.m_valid && t.m_generation == generation && t.m_logDir.same(logDir) && t.m_nodeDir.same(nodeDir) &&
        t.m_logicalName.same(logicalName))
        return &t.m_path;
    t.m_logDir.keep(logDir);
    t.m_nodeDir.keep(nodeDir);
    t.m_logicalName.keep(logicalName);
    t.m_generation = generation;
    t.m_path = builtTraceFilePath();
    t.m_valid = true;
    return &t.m_path;
}
} // namespace

std::string traceFilePath()
{
    const std::string* kept = keptTraceFilePath();
    return kept != nullptr ? *kept : builtTraceFilePath();
}

bool writeTraceLine(const char* text, std::size_t length)
{
    if (const std::string* kept = keptTraceFilePath())
        return traceFile().writeLine(*kept, text, length, false);
    return traceFile().writeLine(builtTraceFilePath(), text, length, false);
}

bool writeTraceText(const std::string& text)
{
    return writeTraceLine(text.data(), text.size());
}

void reopenTraceFile() { traceFile().reopen(); }
} // namespace op

void OpRttReopen() { op::reopenTraceFile(); }

const char* OpRttTraceFilePath()
{
    thread_local std::string s_path;
    s_path = op::traceFilePath();
    return s_path.c_str();
}
