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
    cSipKeptText(const cSipKeptText& other)
    {
        m_inline[0] = '\0';
        assign(other.view());
    }
    ~cSipKeptText() { delete[] m_heap; }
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
            dropHeap();
            return;
        }
        // The text may lie in this one's block: copied before the block goes.
        char* const block = new char[text.size() + 1];
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = '\0';
        delete[] m_heap;
        m_heap = block;
        m_size = text.size();
    }
    void assign(const char* text, std::size_t length) { assign(std::string_view(text, length)); }
    // The three texts one after the other (none of them a view of this one).
    void assignJoined(std::string_view a, std::string_view b, std::string_view c)
    {
        const std::size_t size = a.size() + b.size() + c.size();
        char* const block = size > N ? new char[size + 1] : nullptr;
        char* at = block != nullptr ? block : m_inline;
        for (const std::string_view part : {a, b, c})
        {
            if (!part.empty())
                std::memcpy(at, part.data(), part.size());
            at += part.size();
        }
        *at = '\0';
        m_size = size;
        dropHeap();
        m_heap = block;
    }
    void clear() { assign(std::string_view()); }

    const char* c_str() const { return m_heap != nullptr ? m_heap : m_inline; }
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
    void dropHeap()
    {
        delete[] m_heap;
        m_heap = nullptr;
    }

    char m_inline[N + 1];
    // The text when it is longer than N, in a block of its own (a pointer,
    // not a string object: a record holds several kept texts, nearly always
    // inline, for as long as it lives).
    char* m_heap = nullptr;
    std::size_t m_size = 0;
};
