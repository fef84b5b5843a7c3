// A text a record keeps for its whole life (a header value of a request, a
// Via line, a request URI): held inside the record up to N characters, in a
// heap block only past them. Records made for every message (transactions,
// built messages) keep texts that nearly always fit, so they make no heap
// block for them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <initializer_list>
#include <string_view>

template <std::size_t N>
class cSipKeptText
{
public:
    cSipKeptText() { m_inline[0] = '\0'; }
    cSipKeptText(const cSipKeptText& other) { assign(other.view()); }
    cSipKeptText& operator=(const cSipKeptText& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    cSipKeptText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }

    void assign(std::string_view text)
    {
        if (text.size() <= N)
        {
            // The text may be this one's own (a view of it).
            if (!text.empty())
                std::memmove(m_inline, text.data(), text.size());
            m_inline[text.size()] = '\0';
            m_size = text.size();
            m_heap.clear();
            m_onHeap = false;
            return;
        }
        m_heap.assign(text.data(), text.size());
        m_size = text.size();
        m_onHeap = true;
    }
    void assign(const char* text, std::size_t length) { assign(std::string_view(text, length)); }
    // The three texts one after the other (none of them a view of this one).
    void assignJoined(std::string_view a, std::string_view b, std::string_view c)
    {
        const std::size_t size = a.size() + b.size() + c.size();
        if (size > N)
        {
            m_heap.clear();
            m_heap.reserve(size);
            m_heap.append(a).append(b).append(c);
            m_size = size;
            m_onHeap = true;
            return;
        }
        char* at = m_inline;
        for (const std::string_view part : {a, b, c})
        {
            if (!part.empty())
                std::memcpy(at, part.data(), part.size());
            at += part.size();
        }
        *at = '\0';
        m_size = size;
        m_heap.clear();
        m_onHeap = false;
    }
    void clear() { assign(std::string_view()); }

    const char* c_str() const { return m_onHeap ? m_heap.c_str() : m_inline; }
    std::string_view view() const { return {c_str(), m_size}; }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // As a std::string's text, for the readers that compose with it.
    operator std::string() const { return std::string(view()); }
    std::size_t find(std::string_view what, std::size_t from = 0) const { return view().find(what, from); }
    std::size_t find(char what, std::size_t from = 0) const { return view().find(what, from); }
    std::string substr(std::size_t from, std::size_t count = std::string::npos) const
    {
        return std::string(view().substr(from, count));
    }

    friend bool operator==(const cSipKeptText& a, std::string_view b) { return a.view() == b; }
    friend std::string operator+(const char* a, const cSipKeptText& b)
    {
        std::string out(a);
        out += b.view();
        return out;
    }
    friend std::string operator+(std::string a, const cSipKeptText& b)
    {
        a += b.view();
        return a;
    }
    friend std::string operator+(const cSipKeptText& a, const char* b)
    {
        std::string out(a.view());
        out += b;
        return out;
    }

private:
    char m_inline[N + 1];
    std::string m_heap;   // the text when it is longer than N
    std::size_t m_size = 0;
    bool m_onHeap = false;
};
