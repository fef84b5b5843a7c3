// The crash stack-trace writer.
#include "CstaStackTrace.h"

#include "VytPaths.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CSTA_ASAN_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CSTA_ASAN_BUILD 1
#endif

namespace
{
// Not used by sanitizer builds, which keep the sanitizer's own handlers.
[[maybe_unused]] constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPrevious[NSIG];
std::string gPath;
// The path as the handler uses it: no allocation at signal time.
char gPathText[512] = {};

void writeText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

[[maybe_unused]] void onFatalSignal(int sig)
{
    const int fd = ::open(gPathText, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        char line[64];
        // The number by hand: snprintf is not async-signal-safe.
        char digits[12];
        int n = 0, v = sig;
        do
            digits[n++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) > 0 && n < 11);
        int at = 0;
        for (const char* p = "ctigate: fatal signal "; *p != '\0'; ++p)
            line[at++] = *p;
        while (n > 0)
            line[at++] = digits[--n];
        line[at++] = '\n';
        line[at] = '\0';
        writeText(fd, line);
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        writeText(fd, "\n");
        ::close(fd);
    }
    // The handler that was there before (or the default) takes over.
    ::sigaction(sig, &gPrevious[sig], nullptr);
    ::raise(sig);
}
} // namespace

const std::string& stackTracePath()
{
    return gPath;
}

bool stackTraceInit()
{
#if defined(CSTA_ASAN_BUILD)
    return false;
#else
    gPath = vyt::logDir() + "/ctigate-" + std::to_string(::getpid()) + ".stack";
    if (gPath.size() >= sizeof gPathText)
    {
        gPath.clear();
        return false;
    }
    std::snprintf(gPathText, sizeof gPathText, "%s", gPath.c_str());
    // The first backtrace loads what it needs; later ones allocate nothing.
    void* frame[1];
    ::backtrace(frame, 1);
    struct sigaction action{};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int sig : FATAL_SIGNALS)
        if (::sigaction(sig, &action, &gPrevious[sig]) != 0)
            return false;
    return true;
#endif
}
