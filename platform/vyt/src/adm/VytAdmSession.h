// The session of the administration command line: commands one a line,
// from the terminal, standard input or a batch file.
//
//   procStopProcess "<name>"             stop a program of the node file; it stays down
//   procStartConfiguredProcess "<name>"  start it again
//   procGetProcessInformation "<name>"   print its state (PROCESS_READY, PROCESS_STOPPED, ...)
//   sleep <milliseconds>                 wait (0..3600000)
//   openlog "<file>"                     copy what the session prints to the end of a file
//   closelog                             stop the copy
//   batch "<file>"                       run the commands of a file, one a line
//   exit | quit                          end the session
//   help                                 list the commands
//
// Blank lines and lines starting with '#' are skipped; "double quotes" keep
// blanks inside one argument. Each command prints one line of outcome.
#pragma once

#include "VytAdmProtocol.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vyt::adm
{
// Where the session's requests go.
class iAdmNodes
{
public:
    virtual ~iAdmNodes() = default;
    // One request about a program: true with the node's answer, false with
    // why no node answered.
    virtual bool ask(int32_t command, const std::string& program, sAdmAnswer& answer, std::string& why) = 0;
};

class cAdmSession
{
public:
    cAdmSession(iAdmNodes& nodes, std::FILE* out);
    ~cAdmSession();
    cAdmSession(const cAdmSession&) = delete;
    cAdmSession& operator=(const cAdmSession&) = delete;

    // Runs one line; false when its command failed.
    bool runLine(const std::string& line);
    // "exit" was given.
    bool ended() const { return m_ended; }
    // Commands that failed so far.
    int failures() const { return m_failures; }

    // How the session waits (tests give their own).
    std::function<void(int ms)> m_sleep;

private:
    bool run(const std::vector<std::string>& words);
    bool program(int32_t command, const std::string& verb, const std::string& name);
    bool batch(const std::string& path);
    bool openLog(const std::string& path);
    void closeLog();
    void say(const std::string& line);

    iAdmNodes& m_nodes;
    std::FILE* m_out;
    std::FILE* m_log = nullptr;
    int m_batchDepth = 0;
    bool m_ended = false;
    int m_failures = 0;
};

// Splits a line at blanks, "double quotes" keeping blanks inside one word;
// false on an unclosed quote.
bool admSplit(const std::string& line, std::vector<std::string>& words);
} // namespace vyt::adm
