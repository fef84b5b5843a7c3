// A column of a read row written into its field of a row buffer (the row
// buffers of WibDatabase.h), from either engine's row: tColumn gives the
// column as an integer (int64), a number (real), text bytes (text) and blob
// bytes (blob).
#pragma once

#include "WibDatabase.h"

#include <cstdint>
#include <cstring>
#include <string_view>

template <typename tColumn>
void dbPutField(const tColumn& column, const cDBEntryFormat& f, unsigned char* field)
{
    const auto width = static_cast<std::size_t>(f.m_width);
    switch (f.m_columnType)
    {
    case DB_COL_INT32:
    case DB_COL_NUMBER:
    {
        const int32_t v = static_cast<int32_t>(column.int64());
        std::memcpy(field, &v, 4);
        std::memset(field + 4, 0, width - 4);
        break;
    }
    case DB_COL_FLOAT:
    {
        const float v = static_cast<float>(column.real());
        std::memcpy(field, &v, 4);
        break;
    }
    case DB_COL_INT64:
    {
        const int64_t v = column.int64();
        std::memcpy(field, &v, 8);
        break;
    }
    case DB_COL_TEXT:
    {
        const std::string_view t = column.text();
        const std::size_t n = t.size() < width - 1 ? t.size() : width - 1;
        if (n != 0)
            std::memcpy(field, t.data(), n);
        std::memset(field + n, 0, width - n);
        break;
    }
    default:
    {
        const std::string_view b = column.blob();
        const std::size_t n = b.size() < width ? b.size() : width;
        if (n != 0)
            std::memcpy(field, b.data(), n);
        std::memset(field + n, 0, width - n);
        break;
    }
    }
}
