/*
 * Scans XML-like text by plain substring search, without building a tree or checking nesting. The
 * searches are case-sensitive and getId looks for upper-case tags, so text with lower-case tags
 * must go through normalize first. getId rests on getNumber, getNumber on getString, and getString
 * on isolateTags, which yields offsets into the text instead of a copy. No state is kept between
 * calls, and a failed search leaves the caller's value as it was.
 */
#include "XdmShmRegUtil.h"

#include "XdmTracing.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace XDM
{
// A two-state scan: characters from after '<' up to '>' are upper-cased, everything between tags
// is copied as it stands, so a key text keeps its case. Attributes count as tag text, and a '<'
// that is never closed upper-cases the rest.
void XdmShmXmlParser::normalize(const char* text, std::size_t length, std::string& out)
{
    out.clear();
    out.reserve(length + 1);
    bool inTag = false;
    for (std::size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (inTag)
        {
            // toupper is undefined for negative values other than EOF, hence the cast for bytes
            // above 127.
            out += c == '>' ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            inTag = c != '>';
        }
        else
        {
            out += c;
            inTag = c == '<';
        }
    }
}

std::size_t XdmShmXmlParser::isolateTags(const char* open, const char* close, const std::string& text,
                                         tRange& range, std::size_t start)
{
    const std::size_t at = start <= text.size() ? text.find(open, start) : std::string::npos;
    if (at == std::string::npos)
    {
        if (XdmTracing::isActive(AUC_DEBUG_INFO))
            XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> Did not find tags %s and %s, initPos=%d",
                                    "XdmShmXmlParser::isolateTags", __LINE__, open, close, static_cast<int>(start));
        return std::string::npos;
    }
    const std::size_t first = at + std::strlen(open);
    const std::size_t end = text.find(close, first);
    if (end == std::string::npos)
        return std::string::npos;
    // Written once both tags are found, so a missing closing tag leaves the caller's range alone.
    // For "<ID>42</ID>" it becomes {4, 6}, with the end exclusive.
    range = {first, end};
    if (XdmTracing::isActive(AUC_DEBUG_INFO))
        XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> Isolated %s and %s between (%d-%d)",
                                "XdmShmXmlParser::isolateTags", __LINE__, open, close, static_cast<int>(first),
                                static_cast<int>(end));
    return first;
}

bool XdmShmXmlParser::getString(const char* open, const char* close, const std::string& text, const tRange& range,
                                std::string& value)
{
    tRange found;
    if (isolateTags(open, close, text, found, range.first) == std::string::npos)
        return false;
    value = text.substr(found.first, found.second - found.first);
    if (XdmTracing::isActive(AUC_DEBUG_INFO))
    {
        // The trace shows a key as asterisks, one for each character; the value handed back is not
        // masked.
        const bool secret = std::strcmp(open, "<KEY>") == 0;
        XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> Value=%s", "XdmShmXmlParser::getString", __LINE__,
                                secret ? std::string(value.size(), '*').c_str() : value.c_str());
    }
    return true;
}

// Success means the tags were found, not that a number was: "12ab" yields 12, while "ab" or an
// empty element yields 0 and still returns true.
bool XdmShmXmlParser::getNumber(const char* open, const char* close, const std::string& text, const tRange& range,
                                int& value)
{
    std::string s;
    if (!getString(open, close, text, range, s))
        return false;
    // The decimal conversion of a long, cut to 32 bits: a number beyond the
    // int range (or beyond a long, which the conversion clamps) still counts
    // as found and keeps its low 32 bits.
    const long v = std::strtol(s.c_str(), nullptr, 10);
    value = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
    return true;
}

bool XdmShmXmlParser::getId(const std::string& text, const tRange& range, int& value)
{
    return getNumber("<ID>", "</ID>", text, range, value);
}
} // namespace XDM
