#include "VytNodeBackoff.h"

#include <algorithm>

namespace vyt::node
{
std::chrono::milliseconds restartDelay(int quickDeaths)
{
    if (quickDeaths <= 1)
        return std::chrono::milliseconds(0);
    const int shift = std::min(quickDeaths - 2, 6);
    return std::min(std::chrono::milliseconds(200 << shift), std::chrono::milliseconds(10000));
}
} // namespace vyt::node
