// In-place text edits of an SDP text held in a MAX_SDP_PROTOCOL_DATA_SIZE buffer.
// Every growth is checked against the buffer: an edit that does not fit changes
// nothing and reports false.
#pragma once

#include "sdpNegotiatorTypes.h"

#include <cstddef>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

namespace sdptext
{
constexpr std::size_t CAP = MAX_SDP_PROTOCOL_DATA_SIZE;

// Replaces oldLen characters at `at` by repl (replLen characters).
inline bool replace(char* text, char* at, std::size_t oldLen, const char* repl, std::size_t replLen)
{
    const std::size_t len = std::strlen(text);
    const std::size_t pos = static_cast<std::size_t>(at - text);
    if (pos > len || oldLen > len - pos)
        return false;
    if (len - oldLen + replLen + 1 > CAP)
        return false;
    std::memmove(at + replLen, at + oldLen, len - pos - oldLen + 1);
    if (replLen > 0)
        std::memmove(at, repl, replLen);
    return true;
}

inline bool insert(char* text, char* at, const char* s, std::size_t n)
{
    return replace(text, at, 0, s, n);
}

inline bool insert(char* text, char* at, const char* s)
{
    return replace(text, at, 0, s, std::strlen(s));
}

inline bool append(char* text, const char* s)
{
    return insert(text, text + std::strlen(text), s);
}

inline void remove(char* at, std::size_t n)
{
    const std::size_t len = std::strlen(at);
    if (n > len)
        n = len;
    std::memmove(at, at + n, len - n + 1);
}

// Removes from `at` through the next line feed; false (nothing removed) without one.
inline bool removeLine(char* at)
{
    char* lf = std::strchr(at, '\n');
    if (lf == nullptr)
        return false;
    remove(at, static_cast<std::size_t>(lf - at + 1));
    return true;
}

// Case-insensitive search.
inline const char* findNoCase(const char* text, const char* what)
{
    const std::size_t n = std::strlen(what);
    if (n == 0)
        return *text != '\0' ? text : nullptr;
    // The first character is compared here (both cases): the whole
    // comparison runs only where it can match.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
    for (const char* p = text; *p != '\0'; ++p)
        if ((*p == lower || *p == upper) && strncasecmp(p, what, n) == 0)
            return p;
    return nullptr;
}

// Search limited to [from, end).
inline const char* findIn(const char* from, const char* end, const char* what)
{
    const char* p = std::strstr(from, what);
    return p != nullptr && (end == nullptr || p < end) ? p : nullptr;
}

inline bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A text copy used to restore the caller's buffer after a refused growth.
class cTextBackup
{
public:
    explicit cTextBackup(const char* text) : m_len(std::strlen(text)), m_copy(new char[m_len + 1])
    {
        std::memcpy(m_copy.get(), text, m_len + 1);
    }
    void restore(char* text) const { std::memcpy(text, m_copy.get(), m_len + 1); }
    const char* get() const { return m_copy.get(); }

private:
    std::size_t m_len;
    std::unique_ptr<char[]> m_copy;
};

// Copies src into the caller's whole-SDP buffer; false when it does not fit.
inline bool copyBack(char* text, const char* src)
{
    const std::size_t n = std::strlen(src);
    if (n + 1 > CAP)
        return false;
    std::memcpy(text, src, n + 1);
    return true;
}
} // namespace sdptext
