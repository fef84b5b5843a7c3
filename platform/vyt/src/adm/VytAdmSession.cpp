#include "VytAdmSession.h"
#include "../com/VytQuotedWords.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace vyt::adm
{
namespace
{
// Batch files may call batch files, this deep.
constexpr int MAX_BATCH_DEPTH = 4;
constexpr long MAX_SLEEP_MS = 3600000;

const char* const HELP =
    "procStopProcess \"<name>\"             stop a program; it stays down until started\n"
    "procStartConfiguredProcess \"<name>\"  start a stopped program\n"
    "procGetProcessInformation \"<name>\"   show the state of a program\n"
    "sleep <milliseconds>                 wait\n"
    "openlog \"<file>\" | closelog          copy the output to a file\n"
    "batch \"<file>\"                       run the commands of a file\n"
    "exit                                 end the session";
} // namespace

bool admSplit(const std::string& line, std::vector<std::string>& words)
{
    return splitQuotedWords(line, words, " \t\r\n");
}

cAdmSession::cAdmSession(iAdmNodes& nodes, std::FILE* out)
    : m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }), m_nodes(nodes), m_out(out)
{
}

cAdmSession::~cAdmSession() { closeLog(); }

void cAdmSession::say(const std::string& line)
{
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    if (m_log != nullptr)
    {
        std::fprintf(m_log, "%s\n", line.c_str());
        std::fflush(m_log);
    }
}

bool cAdmSession::runLine(const std::string& line)
{
    std::vector<std::string> words;
    if (!admSplit(line, words))
    {
        say("unclosed quote: " + line);
        ++m_failures;
        return false;
    }
    if (words.empty() || words[0][0] == '#')
        return true;
    if (!run(words))
    {
        ++m_failures;
        return false;
    }
    return true;
}

bool cAdmSession::run(const std::vector<std::string>& words)
{
    const std::string& verb = words[0];
    auto oneArgument = [&] {
        if (words.size() == 2 && !words[1].empty())
            return true;
        say(verb + " takes one argument");
        return false;
    };
    if (verb == "exit" || verb == "quit")
    {
        m_ended = true;
        return true;
    }
    if (verb == "help")
    {
        say(HELP);
        return true;
    }
    if (verb == "closelog")
    {
        closeLog();
        return true;
    }
    if (verb == "procStopProcess" || verb == "procStartConfiguredProcess" || verb == "procGetProcessInformation")
    {
        if (!oneArgument())
            return false;
        const int32_t command = verb == "procStopProcess"              ? ADM_CMD_STOP
                                : verb == "procStartConfiguredProcess" ? ADM_CMD_START
                                                                       : ADM_CMD_INFO;
        return program(command, verb, words[1]);
    }
    if (verb == "sleep")
    {
        if (!oneArgument())
            return false;
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(words[1].c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || ms < 0 || ms > MAX_SLEEP_MS)
        {
            say("sleep takes milliseconds (0.." + std::to_string(MAX_SLEEP_MS) + ")");
            return false;
        }
        m_sleep(static_cast<int>(ms));
        return true;
    }
    if (verb == "openlog")
        return oneArgument() && openLog(words[1]);
    if (verb == "batch")
        return oneArgument() && batch(words[1]);
    say("unknown command: " + verb + " (help lists the commands)");
    return false;
}

bool cAdmSession::program(int32_t command, const std::string& verb, const std::string& name)
{
    sAdmAnswer answer{};
    std::string why;
    if (!m_nodes.ask(command, name, answer, why))
    {
        say(verb + " " + name + ": failed: " + why);
        return false;
    }
    if (answer.result != ADM_OK)
    {
        say(verb + " " + name + ": failed: " + admResultText(answer.result));
        return false;
    }
    std::string text = verb + " " + name + ": " + admStateName(answer.state);
    if (answer.pid != 0)
        text += " pid " + std::to_string(answer.pid);
    if (command == ADM_CMD_INFO)
        text += " starts " + std::to_string(answer.starts);
    say(text);
    return true;
}

bool cAdmSession::batch(const std::string& path)
{
    if (m_batchDepth >= MAX_BATCH_DEPTH)
    {
        say("batch " + path + ": nested too deep");
        return false;
    }
    std::ifstream in(path);
    if (!in)
    {
        say("batch " + path + ": cannot read it: " + std::strerror(errno));
        return false;
    }
    ++m_batchDepth;
    bool allDone = true;
    std::string line;
    while (!m_ended && std::getline(in, line))
        allDone = runLine(line) && allDone;
    --m_batchDepth;
    // The batch's failures are counted line by line already.
    if (!allDone)
        --m_failures;
    return allDone;
}

bool cAdmSession::openLog(const std::string& path)
{
    closeLog();
    // Only its owner may read the log; an existing link is not followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        say("openlog " + path + ": " + std::strerror(errno));
        return false;
    }
    m_log = ::fdopen(fd, "a");
    if (m_log == nullptr)
    {
        ::close(fd);
        say("openlog " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

void cAdmSession::closeLog()
{
    if (m_log != nullptr)
        std::fclose(m_log);
    m_log = nullptr;
}
} // namespace vyt::adm
