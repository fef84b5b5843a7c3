// The provisioning framework's command-line reader: options as name and
// value pairs, "-name value" or "-name=value" (a name directly followed by
// another option or by the end takes the empty value). Names and values are
// kept as given.
#pragma once

#include <string>
#include <utility>
#include <vector>

class AucCommandLine
{
public:
    // False for a null vector or an argument that is not an option (it does
    // not begin with "-" and is not an option's value).
    bool parse(int argc, const char* const* argv);
    // The next option; false after the last.
    bool getValue(std::string& name, std::string& value);

private:
    std::vector<std::pair<std::string, std::string>> m_options;
    std::size_t m_next = 0;
};

// The framework's handler base: what every handler clears.
class AucHandler
{
public:
    virtual ~AucHandler() = default;
    virtual void clear() {}
};
