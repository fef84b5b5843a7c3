// The on-demand rule of the header queries: the query runs the header's
// parse operation the first time and then answers from its record.
#pragma once

#define SPI_QUERY(rec, op)          \
    if (m_pi == nullptr)            \
        return false;               \
    if (!m_pi->rec.parsed)          \
        op();                       \
    return m_pi->rec.present != 0
