// The record base: text rule, base records and the XML dump helpers.
#include "XdmBase.h"

#include <cinttypes>
#include <cstring>

const char* XML_AMPERSAND_ESCAPE = "&amp;";
const char* XML_SINGLE_QUOTE_ESCAPE = "&apos;";
const char* XML_DOUBLE_QUOTE_ESCAPE = "&quot;";
const char* XML_LESS_ESCAPE = "&lt;";
const char* XML_GREATER_ESCAPE = "&gt;";

bool xdmCopyText(char* field, int width, const char* text)
{
    if (field == nullptr || width < 1)
        return false;
    const std::size_t n = static_cast<std::size_t>(width);
    std::size_t len = 0;
    if (text != nullptr)
        while (len < n && text[len] != '\0')
            ++len;
    if (len > 0)
        std::memcpy(field, text, len);
    std::memset(field + len, 0, n - len);
    field[n - 1] = '\0';
    return len < n;
}

// ---- XML dump -----------------------------------------------------------------

namespace
{
void tabs(FILE* file, int16_t level)
{
    for (int i = 0; i < level; ++i)
        std::fputc('\t', file);
}
} // namespace

void XdmBase_t::xmlBegin(FILE* file, const char* name, int16_t level)
{
    if (file == nullptr || name == nullptr)
        return;
    tabs(file, level);
    std::fprintf(file, "<%s", name);
}

void XdmBase_t::xmlEnd(FILE* file, const char* name, int16_t level)
{
    if (file == nullptr || name == nullptr)
        return;
    tabs(file, level);
    std::fprintf(file, "</%s>\n", name);
}

void XdmBase_t::xmlLine(FILE* file, int16_t level)
{
    if (file == nullptr)
        return;
    if (level < 0)
    {
        std::fputs(">\n", file);
        return;
    }
    std::fputc('\n', file);
    tabs(file, level);
}

void XdmBase_t::xmlWrite(FILE* file, const char* attribute, const char* text)
{
    if (file == nullptr || attribute == nullptr || text == nullptr)
        return;
    std::fprintf(file, "%s=\"", attribute);
    for (const char* p = text; *p != '\0'; ++p)
        switch (*p)
        {
        case '&': std::fputs(XML_AMPERSAND_ESCAPE, file); break;
        case '\'': std::fputs(XML_SINGLE_QUOTE_ESCAPE, file); break;
        case '"': std::fputs(XML_DOUBLE_QUOTE_ESCAPE, file); break;
        case '<': std::fputs(XML_LESS_ESCAPE, file); break;
        case '>': std::fputs(XML_GREATER_ESCAPE, file); break;
        default: std::fputc(*p, file); break;
        }
    std::fputs("\" ", file);
}

void XdmBase_t::xmlWrite(FILE* file, const char* attribute, int32_t value)
{
    if (file != nullptr && attribute != nullptr)
        std::fprintf(file, "%s=\"%d\" ", attribute, value);
}

void XdmBase_t::xmlWriteLong(FILE* file, const char* attribute, int64_t value)
{
    if (file != nullptr && attribute != nullptr)
        std::fprintf(file, "%s=\"%" PRId64 "\" ", attribute, value);
}

void XdmBase_t::xmlWriteFloat(FILE* file, const char* attribute, float value)
{
    if (file != nullptr && attribute != nullptr)
        std::fprintf(file, "%s=\"%f\" ", attribute, static_cast<double>(value));
}

// ---- query, acknowledgement ----------------------------------------------------

void XdmBaseQuery_t::clear()
{
    m_queryType = -1;
    std::memset(m_fileName, 0, sizeof(m_fileName));
    m_sortType = 0;
    m_sortDirection = 0;
    m_startIndex = 0;
    m_blockNumber = 0;
    m_blockSize = 0;
    XdmBase_t::clear();
}

bool XdmBaseQuery_t::set(int16_t queryType, const char* fileName, int32_t context)
{
    m_queryType = queryType;
    if (fileName == nullptr)
        std::memset(m_fileName, 0, sizeof(m_fileName));
    else
        xdmCopyText(m_fileName, fileName);
    return XdmBase_t::set(context);
}

bool XdmBaseQuery_t::setBlock(int32_t startIndex, int32_t blockNumber, int32_t blockSize)
{
    m_startIndex = startIndex;
    m_blockNumber = blockNumber;
    m_blockSize = blockSize;
    return true;
}

bool XdmBaseQuery_t::setSorting(int16_t sortType, int16_t sortDirection)
{
    m_sortType = sortType;
    m_sortDirection = sortDirection;
    return true;
}

bool XdmBaseQuery_t::set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection,
                         int32_t startIndex, int32_t blockNumber, int32_t blockSize, int32_t context)
{
    return setBlock(startIndex, blockNumber, blockSize) && setSorting(sortType, sortDirection) &&
           set(queryType, fileName, context);
}

bool XdmBaseQuery_t::set(const XdmBaseQuery_t* other)
{
    if (other == nullptr)
        return false;
    return set(other->m_queryType, other->m_fileName, other->m_sortType, other->m_sortDirection,
               other->m_startIndex, other->m_blockNumber, other->m_blockSize, other->m_context);
}

void XdmBaseAck_t::clear()
{
    m_returnCode = 0;
    std::memset(m_returnMessage, 0, sizeof(m_returnMessage));
    m_returnQualifier = 0;
    XdmBase_t::clear();
}

bool XdmBaseAck_t::set(int16_t returnCode, const char* returnMessage, int16_t returnQualifier, int32_t context)
{
    m_returnCode = returnCode;
    if (returnMessage != nullptr)
        xdmCopyText(m_returnMessage, returnMessage);
    m_returnQualifier = returnQualifier;
    return XdmBase_t::set(context);
}
