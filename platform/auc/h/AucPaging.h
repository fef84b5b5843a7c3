// The provisioning framework's query controls: the paging window of a query
// (rows from m_start, at most m_size of them; 0 no limit), with the block
// number and the total count a query reports, and the sort order.
#pragma once

#include <initializer_list>
#include <cstdint>

struct AucPaging
{
    int32_t m_start = 0;
    int32_t m_size = 0;
    int32_t m_blockNumber = 0;
    int32_t m_totalCount = 0;

    // Total count, start index, block number and block size.
    void set(int32_t totalCount, int32_t start, int32_t blockNumber, int32_t size)
    {
        m_totalCount = totalCount;
        m_start = start;
        m_blockNumber = blockNumber;
        m_size = size;
    }
    // Negative values become 0; a block number without a start index starts
    // the window at that block. 0 when nothing had to change, else 1.
    int normalizeBlock()
    {
        int changed = 0;
        for (int32_t* v : {&m_start, &m_size, &m_blockNumber, &m_totalCount})
            if (*v < 0)
            {
                *v = 0;
                changed = 1;
            }
        if (m_start == 0 && m_blockNumber > 0 && m_size > 0 && m_blockNumber <= INT32_MAX / m_size)
            m_start = m_blockNumber * m_size;
        return changed;
    }
};

struct AucSorting
{
    int32_t m_type = 0;
    int32_t m_direction = 0;
    void set(int32_t type, int32_t direction)
    {
        m_type = type;
        m_direction = direction;
    }
};
