// The framework's command-line reader.
#include "AucCommandLine.h"

bool AucCommandLine::parse(int argc, const char* const* argv)
{
    m_options.clear();
    m_next = 0;
    if (argv == nullptr || argc < 0)
        return false;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (a == nullptr || a[0] != '-' || a[1] == '\0')
            return false;
        std::string name = a + 1;
        std::string value;
        const std::size_t eq = name.find('=');
        if (eq != std::string::npos)
        {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        else if (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-')
            value = argv[++i];
        if (name.empty())
            return false;
        m_options.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

bool AucCommandLine::getValue(std::string& name, std::string& value)
{
    if (m_next >= m_options.size())
        return false;
    name = m_options[m_next].first;
    value = m_options[m_next].second;
    ++m_next;
    return true;
}
