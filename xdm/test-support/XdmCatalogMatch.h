// Tests' view of a catalogue text: whether a reply or a trace line is a
// given entry formatted with some arguments.
#pragma once

#include "XdmCatalog.h"

#include <cstring>
#include <regex>
#include <string>

// The regular expression of catalogue entry `number`: its words as they
// stand, each conversion as any run of characters but a line end.
inline std::string xdmCatalogPattern(int number)
{
    std::string pattern;
    for (const char* p = XDM::XdmCatalogList[static_cast<int16_t>(number)]; *p != '\0'; ++p)
    {
        if (*p == '%' && p[1] == '%')
        {
            pattern += '%';
            ++p;
        }
        else if (*p == '%')
        {
            ++p;
            while (*p != '\0' && std::strchr("-+ #0123456789.*hlLqjzt", *p) != nullptr)
                ++p;
            if (*p == '\0')
                break;
            pattern += "[^\n]*";
        }
        else
        {
            if (std::strchr("\\^$.|?*+()[]{}", *p) != nullptr)
                pattern += '\\';
            pattern += *p;
        }
    }
    return pattern;
}

// Whether text is the whole of catalogue entry `number` with its arguments.
inline bool xdmIsCatalogText(const std::string& text, int number)
{
    return std::regex_match(text, std::regex(xdmCatalogPattern(number)));
}

// Whether traced holds a line ending in catalogue entry `number`.
inline bool xdmTracedCatalog(const std::string& traced, int number)
{
    return std::regex_search(traced, std::regex("> " + xdmCatalogPattern(number) + "\n"));
}
