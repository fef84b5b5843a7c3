/*
 * Appends time-stamped lines to a file held from a successful open() until destruction; without
 * one, line() silently drops its text.
 */
#include "VytNodeLog.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vyt::node
{
cNodeLog::~cNodeLog()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool cNodeLog::open(const std::string& path)
{
    m_path = path;
    // Its mode is set here, not left to the umask: the node's user and group.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0640);
    m_file = ::fdopen(fd, "a");
    // A successful fdopen hands the descriptor to the stream; only on failure must it be closed
    // here.
    if (m_file == nullptr)
        ::close(fd);
    return m_file != nullptr;
}

void cNodeLog::line(const std::string& text)
{
    if (m_file == nullptr)
        return;
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm local{};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Integer division truncates: 45999 microseconds print as .045.
    std::fprintf(m_file, "%s.%03ld vytnode: %s\n", stamp, static_cast<long>(tv.tv_usec / 1000), text.c_str());
    // Flushed per line, so a later SIGKILL loses none from the stdio buffer.
    std::fflush(m_file);
}
} // namespace vyt::node
