#include "VytNodeLog.h"

#include <ctime>
#include <sys/time.h>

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
    m_file = std::fopen(path.c_str(), "ae");
    return m_file != nullptr;
}

void cNodeLog::line(const std::string& text)
{
    if (m_file == nullptr)
        return;
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tm local{};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(m_file, "%s.%03ld vytnode: %s\n", stamp, static_cast<long>(tv.tv_usec / 1000), text.c_str());
    std::fflush(m_file);
}
} // namespace vyt::node
