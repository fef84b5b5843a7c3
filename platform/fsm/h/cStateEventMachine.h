// cStateEventMachine: the table-driven state-event engine.
//
// Tables are static data of rows {key, pointer}:
//   - a state table holds rows {state, action table of that state};
//   - an action table holds rows {event, handler}, a handler being
//     int (void* first, void* second); its LAST row holds the machine's
//     default event and the state's default handler.
//
// Form 1 (state table, name, default event, optional hook): state rows in any
// order, ended by a row with state -1 whose pointer is DUMMY_STATE_TABLE (an
// empty table) or null ({-1, nullptr}, {-1, 0} and {-1, NULL} all work).
// Form 2 (state table, number of states, number of events, default event):
// exactly that many state rows and no end row; each action table still ends
// with its default row and holds at most `number of events` rows.
//
// exe(state, event, first, second) selects the state's row, then the event's
// row in that state's action table or, when the event is not listed, the
// default (last) row, calls its handler with first and second unchanged and
// returns the handler's int unchanged. It has no other effect: the engine
// keeps no state between calls, so one engine serves any number of threads.
// Rows are found by a linear scan (tables are a few dozen rows).
//
// Choices where the contract leaves the engine open:
//   - A state with no row in the table (or the end row's -1) is treated as a
//     state whose only row is the default row: the hook given to the form-1
//     constructor is called with (first, second) and its int returned; without
//     a hook nothing is called and exe returns STATE_EVENT_NO_HANDLER (-1).
//     The hook is called only in that case.
//   - A row whose handler is null calls nothing and returns
//     STATE_EVENT_NO_HANDLER.
//   - The constructor checks (assert) that every action table reachable from
//     the state table ends with the default row; use the compile-time checks
//     below with static_assert so that a broken constexpr table fails the
//     build instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Handler of an action-table row, and the form-1 hook.
using tStateEventHandler = int (*)(void* first, void* second);

// Result of exe when no handler is run (see above).
constexpr int STATE_EVENT_NO_HANDLER = -1;

// Key of the end row of a form-1 state table.
constexpr std::int32_t STATE_TABLE_END = -1;

// One table row: a 32-bit key (state or event) and a pointer (action table
// for a state row, handler for an action row).
struct sStateEvent
{
    std::int32_t key;
    union
    {
        const sStateEvent* table;
        tStateEventHandler handler;
    };

    constexpr sStateEvent(std::int32_t k, const sStateEvent* t) : key(k), table(t) {}
    constexpr sStateEvent(std::int32_t k, tStateEventHandler h) : key(k), handler(h) {}
    constexpr sStateEvent(std::int32_t k, std::nullptr_t) : key(k), table(nullptr) {}
    // {-1, 0} and {-1, NULL}: a null table.
    template <typename Zero, typename = std::enable_if_t<std::is_integral_v<Zero>>>
    constexpr sStateEvent(std::int32_t k, Zero) : key(k), table(nullptr)
    {
    }
};

// The empty action table that ends a form-1 state table: {-1, DUMMY_STATE_TABLE}.
inline constexpr sStateEvent DUMMY_STATE_TABLE[1] = {sStateEvent(STATE_TABLE_END, nullptr)};

class cStateEventMachine
{
public:
    // Form 1. hook: handler for an event that reaches a state missing from
    // the table (may be null).
    cStateEventMachine(const sStateEvent* stateTable, const char* name, int defaultEvent,
                       tStateEventHandler hook = nullptr);
    // Form 2.
    cStateEventMachine(const sStateEvent* stateTable, int numberOfStates, int numberOfEvents,
                       int defaultEvent);
    ~cStateEventMachine() = default;
    cStateEventMachine(const cStateEventMachine&) = delete;
    cStateEventMachine& operator=(const cStateEventMachine&) = delete;

    int exe(int state, int event, void* first, void* second) const;

    const char* name() const { return m_name.c_str(); }
    int defaultEvent() const { return m_defaultEvent; }

private:
    // Action table of a state, or null when the state has no row.
    const sStateEvent* actionTable(int state) const;
    // Row of the event in an action table, else its default row.
    const sStateEvent* actionRow(const sStateEvent* table, int event) const;
    void checkTables() const;

    const sStateEvent* m_stateTable;
    std::string m_name;               // own copy of the name
    int m_defaultEvent;
    tStateEventHandler m_hook = nullptr;
    int m_numberOfStates = -1;        // form 2 only; -1 for form 1 (end row)
    int m_numberOfEvents = -1;        // form 2 only: most rows of an action table
};

// ---- compile-time checks of table shape ------------------------------------------
//
//   static constexpr sStateEvent s_idleEvents[] = {{EvSetup, onSetup}, {198, onOther}};
//   static_assert(actionTableIsValid(s_idleEvents, 198));
//   static constexpr sStateEvent s_states[] = {{0, s_idleEvents}, {-1, DUMMY_STATE_TABLE}};
//   static_assert(stateTableIsValid(s_states, 198));
//
// A failing check is a false result (static_assert fails) or, when an action
// table has no default row at all, a read past its end, which is not a
// constant expression either: both stop the build.

// Action table: the last row is the default event, no other row holds it,
// and no event is listed twice.
template <std::size_t N>
consteval bool actionTableIsValid(const sStateEvent (&rows)[N], int defaultEvent)
{
    if (rows[N - 1].key != defaultEvent)
        return false;
    for (std::size_t i = 0; i + 1 < N; ++i)
    {
        if (rows[i].key == defaultEvent)
            return false;   // a default row before the end would hide the rest
        for (std::size_t j = i + 1; j + 1 < N; ++j)
            if (rows[i].key == rows[j].key)
                return false;
    }
    return true;
}

namespace fsm_detail
{
// Walks an action table given by pointer up to its default row.
consteval bool actionRowsValid(const sStateEvent* rows, int defaultEvent, int maxRows)
{
    if (rows == nullptr)
        return false;
    int count = 0;
    for (const sStateEvent* row = rows;; ++row)
    {
        if (++count > maxRows)
            return false;
        if (row->key == defaultEvent)
            return true;
        for (const sStateEvent* other = rows; other != row; ++other)
            if (other->key == row->key)
                return false;
    }
}

template <std::size_t N>
consteval bool stateRowsValid(const sStateEvent (&rows)[N], std::size_t stateRows, int defaultEvent,
                              int maxEvents)
{
    for (std::size_t i = 0; i < stateRows; ++i)
    {
        if (rows[i].key == STATE_TABLE_END)
            return false;
        for (std::size_t j = i + 1; j < stateRows; ++j)
            if (rows[i].key == rows[j].key)
                return false;
        if (!actionRowsValid(rows[i].table, defaultEvent, maxEvents))
            return false;
    }
    return true;
}
} // namespace fsm_detail

// Form-1 state table: ends with the row {-1, ...}, no state listed twice, and
// every state's action table ends with the default row with no event twice.
template <std::size_t N>
consteval bool stateTableIsValid(const sStateEvent (&rows)[N], int defaultEvent)
{
    return rows[N - 1].key == STATE_TABLE_END
           && fsm_detail::stateRowsValid(rows, N - 1, defaultEvent, 1 << 16);
}

// Form-2 state table: exactly numberOfStates rows, no end row, each action
// table ending with the default row within numberOfEvents rows.
template <std::size_t N>
consteval bool stateTableIsValid(const sStateEvent (&rows)[N], int numberOfStates, int numberOfEvents,
                                 int defaultEvent)
{
    return N == static_cast<std::size_t>(numberOfStates)
           && fsm_detail::stateRowsValid(rows, N, defaultEvent, numberOfEvents);
}
