// A program for the tests of the operator log's ends: it reports lines
// "probe <i>" and then ends the way it is told:
//   oplog_probe exit <lines>     returns from main
//   oplog_probe abort <lines>    aborts, with the crash handler of sighdl_init
//   oplog_probe fork <lines>     forks a child that reports "child <i>" and
//                                ends with _exit, waits for it, then returns
//   oplog_probe forkfirst <lines> the same, but the child is forked before
//                                the parent's lines
// The log directory is the one the environment names (VYT_LOG_DIR).
#include "OpCommon.h"
#include "OpLog.h"
#include "OpRtt.h"

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void report(const char* what, int lines)
{
    for (int i = 0; i < lines; ++i)
        OpLogReport("src/probe", i, 1, 5, 0x1, "%s %d", what, i);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int lines = std::atoi(argv[2]);
    OpRttInit(-1, "probe");
    if (std::strcmp(argv[1], "abort") == 0)
    {
        sighdl_init(nullptr);
        report("probe", lines);
        std::abort();
    }
    const bool forkFirst = std::strcmp(argv[1], "forkfirst") == 0;
    if (!forkFirst)
        report("probe", lines);
    if (forkFirst || std::strcmp(argv[1], "fork") == 0)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            report("child", lines);
            ::_exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 3;
    }
    if (forkFirst)
        report("probe", lines);
    return 0;
}
