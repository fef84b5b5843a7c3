// The daemon's log: <log>/vytnode.log, one time-stamped line per event.
#pragma once

#include <cstdio>
#include <string>

namespace vyt::node
{
class cNodeLog
{
public:
    ~cNodeLog();
    bool open(const std::string& path);
    void line(const std::string& text);
    const std::string& path() const { return m_path; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};
} // namespace vyt::node
