// Field helpers shared by the record sources: texts that keep their value
// for a null pointer, the unassigned text mark, and reads of packed database
// rows (integers copied, never read in place; texts cut and terminated).
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <cstring>
#include <string>

// The text of a fixed character field up to its first NUL, read within the
// field even when it holds none (a full field keeps every byte).
template <std::size_t N>
std::string xdmFieldText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

// A null text keeps the field (false); otherwise the text rule (true).
template <int N>
bool xdmKeepOrCopy(char (&field)[N], const char* text)
{
    if (text == nullptr)
        return false;
    xdmCopyText(field, text);
    return true;
}

// A refusing text setter: a null text or one longer than N-1 characters
// leaves the field (false); otherwise the text is copied (true).
template <int N>
bool xdmCopyIfFits(char (&field)[N], const char* text)
{
    if (text == nullptr || strnlen(text, N) >= static_cast<std::size_t>(N))
        return false;
    return xdmCopyText(field, text);
}

// The unassigned mark of a text field: "_" followed by zero bytes.
template <int N>
void xdmUnassignedText(char (&field)[N])
{
    std::memset(field, 0, N);
    field[0] = '_';
}

// An int32 column of a packed row (any offset).
inline int32_t xdmRowInt(const char* row, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, row + offset, sizeof(v));
    return v;
}

// A text column of `width` bytes of a packed row into a field (cut,
// terminated; the column need not hold a NUL).
template <int N>
void xdmRowText(char (&field)[N], const char* row, int offset, int width)
{
    char column[512] = {};
    const int n = width < static_cast<int>(sizeof(column)) - 1 ? width : static_cast<int>(sizeof(column)) - 1;
    std::memcpy(column, row + offset, static_cast<std::size_t>(n));
    xdmCopyText(field, column);
}
