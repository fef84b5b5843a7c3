// cSpiText: the text of a parse-result record without a copy of its own.
//
// A received message's data area is written once, when the message is
// framed, and is neither moved nor changed until the message is freed with
// its records (only built messages ever grow theirs). A record's text that
// lies there is kept as a view of it; a text from elsewhere (an unescaped
// value, the buffer of an embedded header, a value set by a caller) is
// copied into the record. Whoever keeps the text beyond the message's life
// takes a copy (str()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

class cSpiText
{
public:
    cSpiText() = default;
    cSpiText(const cSpiText& other) { *this = other; }
    cSpiText& operator=(const cSpiText& other)
    {
        if (this != &other)
        {
            if (other.ownsText())
                copy(other.m_view);
            else
                view(other.m_view);
        }
        return *this;
    }

    // The text as a view when it lies wholly inside [area, area + areaSize),
    // as a copy otherwise.
    void set(const char* text, std::size_t length, const void* area, std::size_t areaSize)
    {
        if (lies(text, length, area, areaSize))
            view(std::string_view(text, length));
        else
            copy(std::string_view(text != nullptr ? text : "", text != nullptr ? length : 0));
    }
    void copy(std::string_view text)
    {
        m_own.assign(text.data(), text.size());
        m_view = m_own;
    }
    void clear()
    {
        m_own.clear();
        m_view = {};
    }

    std::string_view view() const { return m_view; }
    operator std::string_view() const { return m_view; }
    std::string str() const { return std::string(m_view); }
    const char* data() const { return m_view.data() != nullptr ? m_view.data() : ""; }
    std::size_t size() const { return m_view.size(); }
    std::size_t length() const { return m_view.size(); }
    bool empty() const { return m_view.empty(); }
    // True when the record holds a copy (the text did not lie in the area).
    bool ownsText() const { return !m_view.empty() && m_view.data() == m_own.data(); }

    friend bool operator==(const cSpiText& a, std::string_view b) { return a.m_view == b; }
    friend std::ostream& operator<<(std::ostream& out, const cSpiText& t) { return out << t.m_view; }

private:
    static bool lies(const char* text, std::size_t length, const void* area, std::size_t areaSize)
    {
        if (text == nullptr || area == nullptr || length > areaSize)
            return false;
        const auto at = reinterpret_cast<std::uintptr_t>(text);
        const auto begin = reinterpret_cast<std::uintptr_t>(area);
        return at >= begin && at - begin <= areaSize - length;
    }
    void view(std::string_view text)
    {
        m_own.clear();
        m_view = text;
    }

    std::string_view m_view;
    std::string m_own;
};
