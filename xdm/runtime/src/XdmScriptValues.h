// Decimal list entries of the script reader's fillers (text that is not a
// number gives 0).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

inline int32_t xdmDecimal(const std::string& v) { return static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)); }
inline int16_t xdmDecimal16(const std::string& v)
{
    return static_cast<int16_t>(std::strtol(v.c_str(), nullptr, 10));
}
