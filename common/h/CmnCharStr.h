// CMN::CharStr: a text of at most N characters in a field of N + 1 bytes,
// always NUL-terminated; a longer text is cut.
#pragma once

#include <cstddef>
#include <cstring>

namespace CMN
{
template <std::size_t N>
class CharStr
{
public:
    static constexpr std::size_t SIZE = N + 1;

    CharStr() = default;
    CharStr(const char* text) { assign(text); }
    CharStr& operator=(const char* text)
    {
        assign(text);
        return *this;
    }
    void assign(const char* text)
    {
        const std::size_t n = text == nullptr ? 0 : ::strnlen(text, N);
        if (n != 0)
            std::memmove(m_text, text, n);
        m_text[n] = '\0';
    }
    const char* c_str() const { return m_text; }
    std::size_t length() const { return ::strnlen(m_text, N); }
    bool empty() const { return m_text[0] == '\0'; }

private:
    char m_text[N + 1] = {};
};
} // namespace CMN
