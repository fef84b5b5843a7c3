// Runs a shell command line for a test of a program: its exit status and
// what it wrote on standard output.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace vyttest
{
struct sCommandRun
{
    int m_status = -1;     // exit status; -1 not run or ended by a signal
    std::string m_output;  // standard output
};

inline sCommandRun runCommand(const std::string& command)
{
    sCommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.m_output += buffer;
    const int status = ::pclose(pipe);
    run.m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace vyttest
