#include "VytLineFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vyt
{
cLineFile::cLineFile(std::size_t maxLine) : m_maxLine(maxLine) {}

cLineFile::~cLineFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool cLineFile::openLocked(const std::string& path)
{
    if (m_fd >= 0 && path == m_path)
        return true;
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        makeDirs(path.substr(0, slash));
    // 0640: traces and the operator log are for the node's operators only.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (m_fd < 0)
        return false;
    m_path = path;
    return true;
}

bool cLineFile::writeLine(const std::string& path, const char* text, std::size_t length,
                            bool oneLine)
{
    if (text == nullptr)
        length = 0;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;

    // Time stamp, text, line end; built outside the lock.
    char stamp[64];
    const std::size_t stampLength = formatTimeStamp(stamp, sizeof stamp);
    const std::size_t room = m_maxLine > stampLength + 1 ? m_maxLine - stampLength - 1 : 0;
    if (length > room)
        length = room;
    std::string line;
    line.reserve(stampLength + length + 1);
    line.append(stamp, stampLength);
    line.append(text == nullptr ? "" : text, length);
    if (oneLine)
    {
        for (std::size_t i = stampLength; i < line.size(); ++i)
        {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c == 0x7F)
                line[i] = ' ';
        }
    }
    line.push_back('\n');

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!openLocked(path))
        return false;
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0)
    {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void cLineFile::reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

std::size_t formatTimeStamp(char* buf, std::size_t size)
{
    struct timeval tv{};
    ::gettimeofday(&tv, nullptr);
    struct tm tmv{};
    const time_t seconds = tv.tv_sec;
    ::localtime_r(&seconds, &tmv);
    const int n = std::snprintf(buf, size, "%04d-%02d-%02d %02d:%02d:%02d.%06ld ", tmv.tm_year + 1900,
                                tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                                static_cast<long>(tv.tv_usec));
    if (n < 0)
        return 0;
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

bool makeDirs(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        makeDirs(path.substr(0, slash));
    return ::mkdir(path.c_str(), 0750) == 0 || errno == EEXIST;
}
} // namespace vyt
