// XDM::XdmOwnedList: a list of owned objects with a cursor to walk them
// (the records a model's query answers, the node ids of a list command).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace XDM
{
template <class TRecord>
class XdmOwnedList
{
public:
    void add(std::unique_ptr<TRecord> record) { m_records.push_back(std::move(record)); }
    int32_t size() const { return static_cast<int32_t>(m_records.size()); }
    // The record at index (in list order), without moving the cursor.
    const TRecord& at(int32_t index) const { return *m_records[static_cast<std::size_t>(index)]; }
    TRecord* first()
    {
        m_cursor = 0;
        return next();
    }
    // The next record, null after the last.
    TRecord* next() { return m_cursor < m_records.size() ? m_records[m_cursor++].get() : nullptr; }
    void clear()
    {
        m_records.clear();
        m_cursor = 0;
    }

private:
    std::vector<std::unique_ptr<TRecord>> m_records;
    std::size_t m_cursor = 0;
};
} // namespace XDM
