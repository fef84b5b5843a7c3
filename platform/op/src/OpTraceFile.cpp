// The trace file of the process and its name.
#include "OpLineFile.h"
#include "OpRtt.h"
#include "VytPaths.h"

#include <cerrno>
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

std::string traceFilePath()
{
    return vyt::logDir() + "/" + traceName() + ".trc";
}

bool writeTraceLine(const char* text, std::size_t length)
{
    return traceFile().writeLine(traceFilePath(), text, length, false);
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
