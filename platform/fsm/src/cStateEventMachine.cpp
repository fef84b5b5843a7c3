#include "cStateEventMachine.h"

#include <cassert>

namespace
{
// Longest action table the constructor's check walks before it calls the
// table broken (form 1 has no row count of its own).
constexpr int kMaxRows = 1 << 16;
} // namespace

cStateEventMachine::cStateEventMachine(const sStateEvent* stateTable, const char* name,
                                       int defaultEvent, tStateEventHandler hook)
    : m_stateTable(stateTable), m_name(name != nullptr ? name : ""), m_defaultEvent(defaultEvent),
      m_hook(hook)
{
    checkTables();
}

cStateEventMachine::cStateEventMachine(const sStateEvent* stateTable, int numberOfStates,
                                       int numberOfEvents, int defaultEvent)
    : m_stateTable(stateTable), m_defaultEvent(defaultEvent),
      m_numberOfStates(numberOfStates > 0 ? numberOfStates : 0),
      m_numberOfEvents(numberOfEvents > 0 ? numberOfEvents : 0)
{
    checkTables();
}

const sStateEvent* cStateEventMachine::actionTable(int state) const
{
    // -1 marks the end of a form-1 table and is never a state.
    if (m_stateTable == nullptr || state == STATE_TABLE_END)
        return nullptr;
    if (m_numberOfStates >= 0)
    {
        for (int i = 0; i < m_numberOfStates; ++i)
            if (m_stateTable[i].key == state)
                return m_stateTable[i].table;
        return nullptr;
    }
    for (const sStateEvent* row = m_stateTable; row->key != STATE_TABLE_END; ++row)
        if (row->key == state)
            return row->table;
    return nullptr;
}

const sStateEvent* cStateEventMachine::actionRow(const sStateEvent* table, int event) const
{
    // The default row ends the table; an event listed before it wins.
    const sStateEvent* row = table;
    while (row->key != m_defaultEvent && row->key != event)
        ++row;
    return row;   // the event's row, or the default row
}

int cStateEventMachine::exe(int state, int event, void* first, void* second) const
{
    const sStateEvent* table = actionTable(state);
    if (table == nullptr)
    {
        // A state without a row behaves as a state whose only row is the
        // default row: the hook, when there is one.
        return m_hook != nullptr ? m_hook(first, second) : STATE_EVENT_NO_HANDLER;
    }
    const sStateEvent* row = actionRow(table, event);
    return row->handler != nullptr ? row->handler(first, second) : STATE_EVENT_NO_HANDLER;
}

void cStateEventMachine::checkTables() const
{
    assert(m_stateTable != nullptr && "state table missing");
    if (m_stateTable == nullptr)
        return;
    const int maxRows = m_numberOfEvents >= 0 ? m_numberOfEvents : kMaxRows;
    const int states = m_numberOfStates;
    for (int i = 0; states >= 0 ? i < states : m_stateTable[i].key != STATE_TABLE_END; ++i)
    {
        const sStateEvent* table = m_stateTable[i].table;
        assert(table != nullptr && "a state row without an action table");
        if (table == nullptr)
            continue;
        int rows = 0;
        while (table[rows].key != m_defaultEvent && rows < maxRows)
            ++rows;
        assert(rows < maxRows && "an action table without its default row");
        (void)rows;
    }
}
