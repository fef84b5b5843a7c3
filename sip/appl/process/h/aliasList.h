// Search record for an originating endpoint: up to six alias texts (the first
// the alias user@host, the second the host), a search order, search flags and
// an endpoint id. The record owns its texts: a text that fits is kept in the
// record itself, a longer one on the heap, released when replaced or when
// the record is destroyed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct aliasList
{
    static constexpr int MAX_ALIASES = 6;
    // Room of a text kept in the record, its ending zero included.
    static constexpr std::size_t INLINE_TEXT = 80;

    // Text i, in m_inline[i] or m_heap[i] (null: none).
    char* m_alias[MAX_ALIASES] = {};
    // Order in which an endpoint search asks the first three texts: 1 the
    // first, the third, the second; above 1 the second, the first, the third;
    // 0 (or below) no text, only the endpoint id.
    int32_t m_searchOrder = 0;
    // Search flags of the caller (0 none).
    int32_t m_searchFlags = 0;
    // Endpoint id searched after the texts (0 none).
    int32_t m_epId = 0;

    aliasList() = default;
    ~aliasList()
    {
        for (char*& a : m_heap)
        {
            std::free(a);
            a = nullptr;
        }
    }
    aliasList(const aliasList&) = delete;
    aliasList& operator=(const aliasList&) = delete;

    // Replaces text i (0..5) with a copy of text (which may be a text of this
    // record); false when i is out of range or memory is short.
    bool setAlias(int i, const char* text)
    {
        if (i < 0 || i >= MAX_ALIASES || text == nullptr)
            return false;
        const std::size_t size = std::strlen(text) + 1;
        if (size <= INLINE_TEXT)
        {
            std::memmove(m_inline[i], text, size);
            std::free(m_heap[i]);
            m_heap[i] = nullptr;
            m_alias[i] = m_inline[i];
            return true;
        }
        char* copy = strdup(text);
        if (copy == nullptr)
            return false;
        std::free(m_heap[i]);
        m_heap[i] = copy;
        m_alias[i] = copy;
        return true;
    }
    const char* alias(int i) const { return (i >= 0 && i < MAX_ALIASES) ? m_alias[i] : nullptr; }

private:
    char m_inline[MAX_ALIASES][INLINE_TEXT];
    char* m_heap[MAX_ALIASES] = {};
};
