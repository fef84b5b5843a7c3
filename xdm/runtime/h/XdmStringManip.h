// XDM::XdmStringManip: copies of a text trimmed of blanks, in lower case, or
// with its single quotes doubled for use inside a quoted SQL text. Each
// takes a target and its size, a source and the number of its characters
// to take; none writes beyond the target.
#pragma once

#include <string>

namespace XDM
{
class XdmStringManip
{
public:
    // Without leading and trailing spaces; false for a null or empty target
    // or source, a zero count, or a target not larger than the count.
    static bool trimSpaces(char* target, unsigned targetSize, const char* source, unsigned count);
    // In lower case (the C library's tolower); refusals as trimSpaces.
    static bool toLower(char* target, unsigned targetSize, const char* source, unsigned count);
    // Every single quote written twice; false for a null target or source, a
    // zero size or count, or a count not smaller than the target size; a
    // result that does not fit empties the target and answers false.
    static bool escape(char* target, unsigned targetSize, const char* source, unsigned count);
    // The text as an SQL literal: between single quotes, each quote inside
    // doubled (a null text gives '').
    static std::string quote(const char* text);
};
} // namespace XDM
