// The alarm manager's lines in the node's operator log. The file and line
// layout are those of the operator log that every program writes
// (<log dir>/operator.log, "YYYY-MM-DD hh:mm:ss.uuuuuu <program> <source>:<line>
// fac=<f> sev=<s> evt=0x<e> <text>"); one write() per line, so lines of
// several processes never mix.
#include "VytArmTable.h"
#include "VytPaths.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace vyt::arm
{
void operatorLog(const std::string& text)
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tm local{};
    const time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%06ld ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(tv.tv_usec));
    std::string name = vyt::ownLogicalName();
    if (name.empty())
        name = program_invocation_short_name;
    std::string line = stamp + name + " src/arm:0 fac=28 sev=5 evt=0x0 ";
    // One report is one line: control characters become blanks.
    for (char c : text.substr(0, 4096))
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    line += '\n';
    const std::string path = vyt::logDir() + "/operator.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
        return;  // no log directory: the alarm table still holds the alarm
    const ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}
} // namespace vyt::arm
