// Signal set-up, the error utility and the software-version global.
#include "OpCommon.h"
#include "OpLineFile.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int WiBOldSwVersion = 16;

namespace
{
// Descriptor of the trace file for the crash handler, opened at set-up so
// that the handler itself only calls write().
int g_crashFd = -1;

void putNumber(char* buf, std::size_t* n, int value)
{
    char digits[16];
    int k = 0;
    unsigned int v = value < 0 ? 0U : static_cast<unsigned int>(value);
    do
    {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && k < 15);
    while (k > 0)
        buf[(*n)++] = digits[--k];
}

// The operator-log lines still queued (locks only tried, write() alone),
// one write() of a fixed text, then the default action.
void crashHandler(int sig)
{
    op::crashFlushOperatorLog();
    if (g_crashFd >= 0)
    {
        char line[96];
        std::size_t n = 0;
        const char head[] = "process terminated by signal ";
        std::memcpy(line, head, sizeof head - 1);
        n = sizeof head - 1;
        putNumber(line, &n, sig);
        line[n++] = '\n';
        ssize_t ignored = ::write(g_crashFd, line, n);
        (void)ignored;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool owned(const sigset_t* own, int sig) { return own != nullptr && ::sigismember(own, sig) == 1; }

// Catches a signal of the program's own set until the program installs its
// handler: the signal then interrupts a blocking call instead of ending the
// process.
void ownSignalCatcher(int) {}
} // namespace

int sighdl_init(const sigset_t* ownSignals)
{
    if (g_crashFd < 0)
    {
        const std::string path = op::traceFilePath();
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            op::makeDirs(path.substr(0, slash));
        g_crashFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    }
    int rc = 0;
    if (!owned(ownSignals, SIGPIPE))
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        if (::sigaction(SIGPIPE, &ignore, nullptr) != 0)
            rc = -1;
    }
    // The program's own signals: caught (not fatal) while they still have
    // the default action; a handler the program installed stays.
    for (int sig = 1; sig < NSIG; ++sig)
    {
        if (!owned(ownSignals, sig) || sig == SIGKILL || sig == SIGSTOP)
            continue;
        struct sigaction current{};
        if (::sigaction(sig, nullptr, &current) != 0)
        {
            rc = -1;
            continue;
        }
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction sa{};
        sa.sa_handler = ownSignalCatcher;
        ::sigemptyset(&sa.sa_mask);
        if (::sigaction(sig, &sa, nullptr) != 0)
            rc = -1;
    }
    const int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int sig : crashSignals)
    {
        if (owned(ownSignals, sig))
            continue;
        struct sigaction sa{};
        sa.sa_handler = crashHandler;
        ::sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        if (::sigaction(sig, &sa, nullptr) != 0)
            rc = -1;
    }
    return rc;
}

int sighdl_init(const sigset_t& ownSignals) { return sighdl_init(&ownSignals); }

quvErrUtlInit::quvErrUtlInit() = default;
