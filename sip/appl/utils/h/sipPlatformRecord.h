// Reading and writing the fixed-layout records exchanged with the platform
// processes: native 32-bit words at byte offsets and fixed-width text
// fields that always end in a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The text copied into a field of that size, cut to fit and ended; a null
// source leaves the field empty.
inline void sipRecordCopyText(char* to, std::size_t size, const char* from)
{
    std::size_t n = 0;
    for (; from != nullptr && from[n] != '\0' && n + 1 < size; ++n)
        to[n] = from[n];
    to[n] = '\0';
}

// The 32-bit word at that byte offset.
inline int32_t sipRecordWord(const unsigned char* p, int at)
{
    int32_t v = 0;
    std::memcpy(&v, p + at, 4);
    return v;
}

// The 32-bit word written at that byte offset of a record being built.
inline void sipRecordPutWord(std::string& b, int at, int32_t v)
{
    std::memcpy(&b[static_cast<std::size_t>(at)], &v, 4);
}
