// A growable text of the marshalled CSTA messages. It holds any bytes
// (a NUL inside is kept) and always keeps a terminating NUL after them, so
// c_str() can be handed to C text functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class VString
{
public:
    VString() = default;
    explicit VString(std::string_view text) : m_text(text) {}
    VString(const char* text, size_t length) : m_text(text ? std::string(text, length) : std::string()) {}

    void Set(std::string_view text) { m_text.assign(text.data(), text.size()); }
    void Append(std::string_view text) { m_text.append(text.data(), text.size()); }
    // A C text: a null one is no text. It is reported to the assertion hook
    // and the call changes nothing.
    void Set(const char* text);
    void Append(const char* text);

    // The hook a program names for failed assertions of this class: called
    // with the assertion, the source file and the line; the program goes
    // on. Null: assertions are not reported.
    using tAssertionHook = void (*)(const char* assertion, const char* file, unsigned line);
    static void SetAssertionHook(tAssertionHook hook);
    void Clear() { m_text.clear(); }

    const char* c_str() const { return m_text.c_str(); }
    size_t Length() const { return m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }
    std::string_view View() const { return m_text; }

    // Copies at most cap - 1 bytes into out and ends it with NUL; gives the
    // number of bytes copied. Nothing is written when cap is 0.
    size_t CopyTo(char* out, size_t cap) const;

    bool operator==(const VString& other) const { return m_text == other.m_text; }

private:
    std::string m_text;
};
