// Digit rules and their record form.
#include "XdmDigitPair.h"

#include "XdmServerTrace.h"

#include <cstring>

namespace XDM
{
XdmDigitPair::XdmDigitPair(int32_t minimum, int32_t maximum, const AucString& characters)
    : m_minimum(minimum), m_maximum(maximum)
{
    m_characters = -characters;
}

XdmDigitPair::XdmDigitPair(const XdmDigitPair& other) : m_minimum(other.m_minimum), m_maximum(other.m_maximum)
{
    m_characters = -other.m_characters;
}

XdmDigitPair& XdmDigitPair::operator=(const XdmDigitPair& other)
{
    set(other);
    return *this;
}

bool XdmDigitPair::clear()
{
    m_minimum = 0;
    m_maximum = 0;
    m_characters.clear(false);
    return true;
}

void XdmDigitPair::get(int32_t& minimum, int32_t& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
}

void XdmDigitPair::get(AucString& characters) const { characters = -m_characters; }

void XdmDigitPair::get(int32_t& minimum, int32_t& maximum, AucString& characters) const
{
    get(minimum, maximum);
    get(characters);
}

void XdmDigitPair::set(int32_t minimum, int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void XdmDigitPair::set(const AucString& characters) { m_characters = -characters; }

void XdmDigitPair::set(int32_t minimum, int32_t maximum, const AucString& characters)
{
    set(minimum, maximum);
    set(characters);
}

void XdmDigitPair::set(const XdmDigitPair& other)
{
    if (this != &other)
        set(other.m_minimum, other.m_maximum, other.m_characters);
}

bool XdmDigitPair::inRange(int32_t length) const
{
    if (m_minimum <= length && length <= m_maximum)
        return true;
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> value=%d is not in the range of (%d,%d)", "XdmDigitPair::inRange",
                     __LINE__, length, m_minimum, m_maximum);
    return false;
}

bool XdmDigitPair::valid(const char* text) const
{
    if (m_characters.length() == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> invalid empty sequence", "XdmDigitPair::valid", __LINE__);
        return false;
    }
    if (text == nullptr)
        return true;
    for (int position = 0; text[position] != '\0'; ++position)
    {
        const char c = text[position];
        if (c == '%' || std::strchr(-m_characters, c) != nullptr)
            continue;
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s has an invalid character [%c] at position %d",
                         "XdmDigitPair::valid", __LINE__, text, c, position);
        return false;
    }
    return true;
}

bool XdmDigitPair::normalize(int32_t absoluteMinimum, int32_t absoluteMaximum)
{
    bool unchanged = true;
    if (m_minimum < absoluteMinimum)
    {
        m_minimum = absoluteMinimum;
        unchanged = false;
    }
    if (m_maximum > absoluteMaximum)
    {
        m_maximum = absoluteMaximum;
        unchanged = false;
    }
    return unchanged;
}
} // namespace XDM

void XdmDigitPair_t::clear()
{
    m_minimum = 0;
    m_maximum = 0;
    std::memset(m_characters, 0, sizeof(m_characters));
}

bool XdmDigitPair_t::set(int32_t minimum, int32_t maximum, const char* characters)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (characters == nullptr)
        std::memset(m_characters, 0, sizeof(m_characters));
    else if (characters != m_characters)
    {
        const std::size_t n = strnlen(characters, sizeof(m_characters) - 1);
        std::memmove(m_characters, characters, n);
        std::memset(m_characters + n, 0, sizeof(m_characters) - n);
    }
    return true;
}
