// CMN::Sequence: an array of fixed capacity with a count, as the translation
// rows carry their lists (aliases of an endpoint, routes of a list). Adding
// beyond the capacity and reading an index not below the count throw
// std::runtime_error; nothing else does.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace CMN
{
template <typename T, int N>
class Sequence
{
public:
    static constexpr int CAPACITY = N;

    int32_t count() const { return m_count; }
    int32_t capacity() const { return N; }
    bool empty() const { return m_count <= 0; }
    void clear() { m_count = 0; }

    void add(const T& element)
    {
        if (m_count < 0 || m_count >= N)
            throw std::runtime_error("range_error: from Sequence::add, cmnSequence.h");
        m_elements[m_count++] = element;
    }
    T& operator[](int32_t index)
    {
        if (index < 0 || index >= m_count || index >= N)
            throw std::runtime_error("range_error: from Sequence::[], cmnSequence.h");
        return m_elements[index];
    }
    const T& operator[](int32_t index) const
    {
        if (index < 0 || index >= m_count || index >= N)
            throw std::runtime_error("range_error: from Sequence::[], cmnSequence.h");
        return m_elements[index];
    }
    // The count as a record image carries it (a count from outside is
    // checked by operator[]).
    void setCount(int32_t count) { m_count = count; }

private:
    // The elements first, then the count, as the rows' images carry them.
    T m_elements[N] = {};
    int32_t m_count = 0;
};
} // namespace CMN
