// Translation library: the highest contact binding id the translation data
// holds, so that the node's contact-id counter starts above every id in use.
#pragma once

#include <cstdint>

namespace XLA
{
// The highest binding id (0 when there is no contact); -1 when the data
// cannot be read.
int32_t xlaHighestContactId();
} // namespace XLA
