// cStateEventMachine: dispatch by state and event, the default row, both
// end-row forms, form 2, states without a row (with and without hook),
// results passed through unchanged, concurrent use, compile-time table checks.
#include "cStateEventMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Small constant tables are checked twice: static_assert accepts sound shapes and refuses broken
// ones during the build, then the tests run engines over the sound ones. Most handlers return a
// number of their own plus the int behind first, so the result of exe shows both which row was
// chosen and that the pointer arrived. Action tables come before the state tables that point to
// them. The threaded test uses a handler with an atomic counter, because g_lastSecond is a plain
// global.
constexpr int kDefault = 198;

// Every handler returns its own number plus the int at *first, and records
// the second pointer it got.
void* g_lastSecond = nullptr;
// first must point to an int, since it is read without a check; calls that pass null for it go to
// handlers that ignore it.
int onSetup(void* first, void* second) { g_lastSecond = second; return 10 + *static_cast<int*>(first); }
int onRelease(void* first, void* second) { g_lastSecond = second; return 20 + *static_cast<int*>(first); }
int onIdleOther(void* first, void* second) { g_lastSecond = second; return 30 + *static_cast<int*>(first); }
int onActiveOther(void* first, void*) { return 40 + *static_cast<int*>(first); }
int onUnexpectedState(void* first, void*) { return 50 + *static_cast<int*>(first); }
// The same value as STATE_EVENT_NO_HANDLER: the engine passes it on, so a caller cannot tell the
// two apart by the result.
int returnsMinusOne(void*, void*) { return -1; }
int returnsLarge(void*, void*) { return 0x7FFFFFFF; }

constexpr int EvSetup = 1, EvRelease = 2, EvInfo = 3;

constexpr sStateEvent s_idleEvents[] = {{EvSetup, onSetup}, {EvRelease, onRelease}, {kDefault, onIdleOther}};
// EvSetup is left out on purpose of the lookup: in state 7 it falls to the default row and gives
// 40 plus the int.
constexpr sStateEvent s_activeEvents[] = {{EvRelease, onRelease}, {EvInfo, returnsMinusOne},
                                          {kDefault, onActiveOther}};
constexpr sStateEvent s_defaultOnly[] = {{kDefault, returnsLarge}};
// A listed event with a null handler does not fall through to the default row; its row is chosen
// and nothing runs.
constexpr sStateEvent s_nullHandler[] = {{EvSetup, nullptr}, {kDefault, onIdleOther}};

// States in any order, ended by the engine's empty table.
constexpr sStateEvent s_statesDummyEnd[] = {
    {7, s_activeEvents}, {0, s_idleEvents}, {3, s_defaultOnly}, {4, s_nullHandler}, {-1, DUMMY_STATE_TABLE}};
// The same, ended by a null table, written three ways.
constexpr sStateEvent s_statesNullEnd[] = {{0, s_idleEvents}, {7, s_activeEvents}, {-1, nullptr}};
// The literal 0 matches the integral template constructor exactly. Without that constructor it
// would convert equally well to several pointer parameters and the row would be ambiguous.
constexpr sStateEvent s_statesZeroEnd[] = {{0, s_idleEvents}, {-1, 0}};
// NULL may be an integer or nullptr depending on the platform; either way a constructor stores a
// null table.
const sStateEvent s_statesNULLEnd[] = {{0, s_idleEvents}, {-1, NULL}};

static_assert(actionTableIsValid(s_idleEvents, kDefault));
static_assert(actionTableIsValid(s_defaultOnly, kDefault));
static_assert(stateTableIsValid(s_statesDummyEnd, kDefault));
static_assert(stateTableIsValid(s_statesNullEnd, kDefault));

// Broken shapes the checks refuse.
constexpr sStateEvent s_defaultNotLast[] = {{kDefault, onIdleOther}, {EvSetup, onSetup}};
// The scan stops at the first default row, so the second could never be reached.
constexpr sStateEvent s_defaultTwice[] = {{EvSetup, onSetup}, {kDefault, onSetup}, {kDefault, onIdleOther}};
constexpr sStateEvent s_eventTwice[] = {{EvSetup, onSetup}, {EvSetup, onRelease}, {kDefault, onIdleOther}};
// The last key is 7, not -1, so a form-1 scan would find no row to stop at.
constexpr sStateEvent s_noEndRow[] = {{0, s_idleEvents}, {7, s_activeEvents}};
constexpr sStateEvent s_stateTwice[] = {{0, s_idleEvents}, {0, s_activeEvents}, {-1, nullptr}};
// The state rows are sound here; the refusal comes from following the pointer into s_eventTwice.
constexpr sStateEvent s_badActionTable[] = {{0, s_eventTwice}, {-1, nullptr}};
// A null table is accepted in the end row only, not for a real state.
constexpr sStateEvent s_nullActionTable[] = {{0, nullptr}, {-1, nullptr}};
static_assert(!actionTableIsValid(s_defaultNotLast, kDefault));
static_assert(!actionTableIsValid(s_defaultTwice, kDefault));
static_assert(!actionTableIsValid(s_eventTwice, kDefault));
static_assert(!actionTableIsValid(s_idleEvents, 58));   // another machine's default event
static_assert(!stateTableIsValid(s_noEndRow, kDefault));
static_assert(!stateTableIsValid(s_stateTwice, kDefault));
static_assert(!stateTableIsValid(s_badActionTable, kDefault));
static_assert(!stateTableIsValid(s_nullActionTable, kDefault));

// The tables are constant-initialized, so they are ready when this constructor walks them at
// start-up. With a null hook, states without a row give STATE_EVENT_NO_HANDLER.
const cStateEventMachine g_machine(s_statesDummyEnd, "UCE: test FSM", kDefault, nullptr);

TEST(StateEventMachine, ListedEventsRunTheirHandlerWithPointersUnchanged)
{
    int base = 1;
    int second = 0;
    // With base 1 each result is the handler's number plus 1: state 0 does not list EvInfo, so
    // onIdleOther gives 30 + 1 = 31. Event -1 is an ordinary unlisted event, 40 + 1 = 41 in state
    // 7; -1 is special only as a state.
    struct
    {
        int state, event, result;
    } cases[] = {
        {0, EvSetup, 11},  {0, EvRelease, 21},  {0, EvInfo, 31},     {0, kDefault, 31}, {0, 999, 31},
        {7, EvRelease, 21}, {7, EvSetup, 41},   {7, EvInfo, -1},      {7, -1, 41},
        {3, EvSetup, 0x7FFFFFFF},
    };
    for (const auto& c : cases)
    {
        g_lastSecond = nullptr;
        EXPECT_EQ(g_machine.exe(c.state, c.event, &base, &second), c.result)
            << "state " << c.state << " event " << c.event;
    }
    // The last case ran returnsLarge, which records nothing, so g_lastSecond is null until this
    // call sets it.
    g_machine.exe(0, EvSetup, &base, &second);
    EXPECT_EQ(g_lastSecond, &second);
    EXPECT_STREQ(g_machine.name(), "UCE: test FSM");
    EXPECT_EQ(g_machine.defaultEvent(), kDefault);
}

TEST(StateEventMachine, BothEndRowFormsWork)
{
    int base = 0;
    const cStateEventMachine nullEnd(s_statesNullEnd, "null end", kDefault);
    const cStateEventMachine zeroEnd(s_statesZeroEnd, "zero end", kDefault);
    const cStateEventMachine macroEnd(s_statesNULLEnd, "NULL end", kDefault);
    EXPECT_EQ(nullEnd.exe(7, EvRelease, &base, nullptr), 20);
    EXPECT_EQ(nullEnd.exe(0, 55, &base, nullptr), 30);
    EXPECT_EQ(zeroEnd.exe(0, EvSetup, &base, nullptr), 10);
    EXPECT_EQ(macroEnd.exe(0, EvRelease, &base, nullptr), 20);
}

TEST(StateEventMachine, StateWithoutRowCallsTheHookOrNothing)
{
    int base = 2;
    const cStateEventMachine withHook(s_statesNullEnd, "with hook", kDefault, onUnexpectedState);
    // State 5 has no row, so the hook gives 50 + 2.
    EXPECT_EQ(withHook.exe(5, EvSetup, &base, nullptr), 52);
    EXPECT_EQ(withHook.exe(-1, EvSetup, &base, nullptr), 52);   // the end row is not a state
    EXPECT_EQ(withHook.exe(0, EvSetup, &base, nullptr), 12);    // the hook is only for missing states
    EXPECT_EQ(g_machine.exe(5, EvSetup, &base, nullptr), STATE_EVENT_NO_HANDLER);
    EXPECT_EQ(g_machine.exe(-1, kDefault, &base, nullptr), STATE_EVENT_NO_HANDLER);
    // A row without a handler runs nothing.
    EXPECT_EQ(g_machine.exe(4, EvSetup, &base, nullptr), STATE_EVENT_NO_HANDLER);
    // Only the EvSetup row is empty; EvRelease is unlisted and still reaches the default handler,
    // 30 + 2.
    EXPECT_EQ(g_machine.exe(4, EvRelease, &base, nullptr), 32);
}

// Form 2: three states of a small service, five events, default event 4.
int hdNext(void*, void*) { return 2; }
int hdEnd(void*, void*) { return 0; }
int hdStay(void*, void*) { return -1; }
constexpr sStateEvent s_hdIdle[] = {{0, hdNext}, {4, hdStay}};
constexpr sStateEvent s_hdWait[] = {{1, hdNext}, {3, hdEnd}, {4, hdStay}};
// Keys start at 1 and are matched by value, not used as an index. States 1 and 3 may share one
// action table because nothing writes to it.
constexpr sStateEvent s_hdStates[] = {{1, s_hdIdle}, {2, s_hdWait}, {3, s_hdIdle}};
static_assert(stateTableIsValid(s_hdStates, 3, 5, 4));
static_assert(!stateTableIsValid(s_hdStates, 2, 5, 4));   // row count differs
// s_hdIdle fits the limit with its 2 rows; s_hdWait needs 3 to reach its default row and is
// refused.
static_assert(!stateTableIsValid(s_hdStates, 3, 2, 4));   // an action table longer than the events

TEST(StateEventMachine, FormTwoUsesTheGivenCountsAndNoEndRow)
{
    const cStateEventMachine hd(s_hdStates, 3, 5, 4);
    EXPECT_EQ(hd.exe(1, 0, nullptr, nullptr), 2);
    // Event 3 is not in s_hdIdle, so this -1 comes from hdStay in the default row.
    EXPECT_EQ(hd.exe(1, 3, nullptr, nullptr), -1);
    EXPECT_EQ(hd.exe(2, 3, nullptr, nullptr), 0);
    EXPECT_EQ(hd.exe(2, 2, nullptr, nullptr), -1);
    EXPECT_EQ(hd.exe(3, 0, nullptr, nullptr), 2);
    // A state beyond the given rows is missing: nothing runs.
    EXPECT_EQ(hd.exe(0, 0, nullptr, nullptr), STATE_EVENT_NO_HANDLER);
    // The scan stops after three rows, so nothing past the array is read.
    EXPECT_EQ(hd.exe(4, 0, nullptr, nullptr), STATE_EVENT_NO_HANDLER);
}

std::atomic<int> g_calls{0};
int countCall(void* first, void*)
{
    // Relaxed order is enough: only the total matters, and it is read after the threads are
    // joined.
    g_calls.fetch_add(1, std::memory_order_relaxed);
    return *static_cast<int*>(first);
}
constexpr sStateEvent s_countEvents[] = {{1, countCall}, {kDefault, countCall}};
constexpr sStateEvent s_countStates[] = {{0, s_countEvents}, {1, s_countEvents}, {-1, DUMMY_STATE_TABLE}};

TEST(StateEventMachine, OneEngineServesManyThreads)
{
    const cStateEventMachine engine(s_countStates, "uagate-fsm", kDefault);
    constexpr int kThreads = 8, kCalls = 20000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
            {
                // Each call has its own number, for example thread 3 at i = 5 has 60005, so a
                // pointer mixed up between threads would show as a wrong result.
                int value = t * kCalls + i;
                // i % 2 alternates the two states; i % 3 gives event 1, which is listed, and 0 and
                // 2, which take the default row.
                if (engine.exe(i % 2, i % 3, &value, nullptr) != value)
                    wrong.fetch_add(1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // 8 * 20000 = 160000: every call ran its handler exactly once, whichever row it took.
    EXPECT_EQ(g_calls.load(), kThreads * kCalls);
}
} // namespace
