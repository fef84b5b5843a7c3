// AucString: a text with a capacity. A text longer than capacity - 1
// characters is cut (a capacity below 1 means no limit). The text is never
// null for a constructed string.
#pragma once

#include <cstdint>
#include <string>

class AucString
{
public:
    AucString() = default;
    explicit AucString(int32_t capacity) : m_capacity(capacity) {}

    const char* operator-() const { return m_text.c_str(); }
    AucString& operator=(const char* text);
    AucString& operator=(const AucString& other);
    AucString(const AucString& other) = default;
    bool operator==(const char* text) const { return text != nullptr && m_text == text; }
    // Empties the string (the flag is kept for callers that pass false).
    void clear(bool) { m_text.clear(); }
    // Replaces the content with the formatted text.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t capacity() const { return m_capacity; }
    // A new capacity; the text is cut to it.
    void setCapacity(int32_t capacity)
    {
        m_capacity = capacity;
        cut();
    }
    int32_t length() const { return static_cast<int32_t>(m_text.size()); }

private:
    void cut();

    int32_t m_capacity = 0;
    std::string m_text;
};
