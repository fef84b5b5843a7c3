// A list of record pointers that keeps its first N entries inside itself and
// moves to a heap block only past them: the lists of a parsed message (its
// Via entries) nearly always hold one or two, and a message is parsed for
// every one received. The entries are contiguous (data() to data() + size())
// either way.
#pragma once

#include <cstddef>
#include <vector>

template <typename T, std::size_t N>
class cSpiInlineList
{
public:
    cSpiInlineList() = default;
    cSpiInlineList(const cSpiInlineList&) = delete;
    cSpiInlineList& operator=(const cSpiInlineList&) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_size <= N ? m_inline : m_more.data(); }
    const T* data() const { return m_size <= N ? m_inline : m_more.data(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }

    void push_back(const T& value)
    {
        if (m_size < N)
        {
            m_inline[m_size++] = value;
            return;
        }
        if (m_size == N)
            m_more.assign(m_inline, m_inline + N);
        m_more.push_back(value);
        ++m_size;
    }
    void clear()
    {
        m_more.clear();
        m_size = 0;
    }

private:
    T m_inline[N] = {};
    std::vector<T> m_more;   // every entry, once there are more than N
    std::size_t m_size = 0;
};
