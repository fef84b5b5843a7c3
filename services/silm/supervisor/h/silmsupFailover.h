// What the on-demand and continuous supervisors' fail-over machines share:
// the steps of winding a session down after the call's record was lost (the
// removal from the shared store, its answer or time-out, the refusal of the
// supervisor's media requests) and the builder of the machine's tables.
//
// Handlers take (event, distributor) and return the next state of the
// fail-over machine (-1 stay, 0 end the service). All work on the loaded
// supervisor fail-over context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "UceEnums.h"
#include "cStateEventMachine.h"

namespace silmService
{
class SilmSupFailoverSvcData;

// The clean-up's next step (the port's removal, or the release of the call).
using tSilmSupFailoverStep = int (*)(void* distributor);

// The store's answer to the removal just asked (rc, handle): the wait for
// the store (waitState, the handle kept in data) when it is delayed, else
// the next step (another result traced).
int SilmSupFailoverStoreAsked(int rc, int32_t handle, SilmSupFailoverSvcData* data, int waitState,
                              tSilmSupFailoverStep next, void* distributor);
// The store's answer (answer true) or time-out to the pending removal kept
// in data (continuous: a continuous supervisor's list): -1 while it is
// delayed or for a time-out of another transaction, else the next step.
int SilmSupFailoverStoreAnswered(bool answer, void* event, SilmSupFailoverSvcData* data, bool continuous,
                                 tSilmSupFailoverStep next, void* distributor);
// A media-information request of the supervisor's side is refused (cause
// 65) and consumed; other media information passes: -1.
int SilmSupFailover_Active_EvMediaInfoA(void* event, void* distributor);

// ---- the machine's tables -------------------------------------------------------
//
// Every state's action table is the rows the two machines share, then the
// model's own rows, then the default row (the clean-up's start, or the
// model's own default for a state of its own).

// The handlers of the shared rows, and the events of the store's answer and
// time-out.
struct sSilmSupFailoverRows
{
    tStateEventHandler m_cleanUp;        // any other event: the clean-up starts
    tStateEventHandler m_activeMwci;     // a monitoring message in an active session
    tStateEventHandler m_suspendedMwci;  // a monitoring message in a suspended one
    tStateEventHandler m_releaseAck;     // the supervisor's release acknowledgement
    tStateEventHandler m_storeAnswer;
    tStateEventHandler m_storeTimeout;
    tStateEventHandler m_mediaServerAnswer;
    int m_storeAnswerEvent;
    int m_storeTimeoutEvent;
};

// No rows of the model's own.
inline constexpr std::array<sStateEvent, 0> kSilmSupNoOwnRows{};

namespace failover_detail
{
template <std::size_t A, std::size_t B>
consteval sStateEvent rowAt(const std::array<sStateEvent, A>& shared, const std::array<sStateEvent, B>& own,
                            sStateEvent last, std::size_t i)
{
    if (i < A) return shared[i];
    if (i < A + B) return own[i - A];
    return last;
}
template <std::size_t A, std::size_t B, std::size_t... I>
consteval std::array<sStateEvent, A + B + 1> join(const std::array<sStateEvent, A>& shared,
                                                  const std::array<sStateEvent, B>& own, sStateEvent last,
                                                  std::index_sequence<I...>)
{
    return {rowAt(shared, own, last, I)...};
}
}  // namespace failover_detail

// A table: shared, then own, then last.
template <std::size_t A, std::size_t B>
consteval std::array<sStateEvent, A + B + 1> SilmSupFailoverJoin(const std::array<sStateEvent, A>& shared,
                                                                 const std::array<sStateEvent, B>& own,
                                                                 sStateEvent last)
{
    return failover_detail::join(shared, own, last, std::make_index_sequence<A + B + 1>{});
}
// An action table: shared, then own, then {defaultEvent, byDefault}.
template <std::size_t A, std::size_t B>
consteval std::array<sStateEvent, A + B + 1> SilmSupFailoverActions(const std::array<sStateEvent, A>& shared,
                                                                    const std::array<sStateEvent, B>& own,
                                                                    int defaultEvent, tStateEventHandler byDefault)
{
    return SilmSupFailoverJoin(shared, own, sStateEvent(defaultEvent, byDefault));
}

// The failure state (4): every event starts the clean-up.
consteval std::array<sStateEvent, 1> SilmSupFailoverTransient(const sSilmSupFailoverRows& rows, int defaultEvent)
{
    return SilmSupFailoverActions(std::array<sStateEvent, 0>{}, kSilmSupNoOwnRows, defaultEvent, rows.m_cleanUp);
}
// An active session: media requests refused, monitoring messages, the
// release acknowledgement.
template <std::size_t B = 0>
consteval std::array<sStateEvent, 4 + B + 1> SilmSupFailoverActive(
    const sSilmSupFailoverRows& rows, int defaultEvent, const std::array<sStateEvent, B>& own = kSilmSupNoOwnRows)
{
    return SilmSupFailoverActions(std::array<sStateEvent, 4>{{{EvUCEMediaInfoA, SilmSupFailover_Active_EvMediaInfoA},
                                                              {EvUCEMWCInfoA, rows.m_activeMwci},
                                                              {EvUCEMWCInfoB, rows.m_activeMwci},
                                                              {EvUCEReleaseAckA, rows.m_releaseAck}}},
                                  own, defaultEvent, rows.m_cleanUp);
}
// A suspended session: the release acknowledgement, the agent side's
// monitoring messages.
template <std::size_t B = 0>
consteval std::array<sStateEvent, 2 + B + 1> SilmSupFailoverSuspended(
    const sSilmSupFailoverRows& rows, int defaultEvent, const std::array<sStateEvent, B>& own = kSilmSupNoOwnRows)
{
    return SilmSupFailoverActions(
        std::array<sStateEvent, 2>{{{EvUCEReleaseAckA, rows.m_releaseAck}, {EvUCEMWCInfoA, rows.m_suspendedMwci}}},
        own, defaultEvent, rows.m_cleanUp);
}
// Waiting for the store's answer or its time-out.
consteval std::array<sStateEvent, 3> SilmSupFailoverWaitStore(const sSilmSupFailoverRows& rows, int defaultEvent)
{
    return SilmSupFailoverActions(std::array<sStateEvent, 2>{{{rows.m_storeAnswerEvent, rows.m_storeAnswer},
                                                              {rows.m_storeTimeoutEvent, rows.m_storeTimeout}}},
                                  kSilmSupNoOwnRows, defaultEvent, rows.m_cleanUp);
}
// Waiting for the media server's answer to the port's removal.
template <std::size_t B = 0>
consteval std::array<sStateEvent, 1 + B + 1> SilmSupFailoverWaitMediaServer(
    const sSilmSupFailoverRows& rows, int defaultEvent, const std::array<sStateEvent, B>& own = kSilmSupNoOwnRows)
{
    return SilmSupFailoverActions(std::array<sStateEvent, 1>{{{EvUCEMediaSrvrResp, rows.m_mediaServerAnswer}}}, own,
                                  defaultEvent, rows.m_cleanUp);
}
// The machine's state table: the failure state (4), the active and the
// suspended session, the waits for the store and for the media server, each
// given its action table, then the model's own states, then the end row.
struct sSilmSupFailoverStates
{
    int m_active;
    int m_suspended;
    int m_waitStore;
    int m_waitMediaServer;
};
struct sSilmSupFailoverTables
{
    const sStateEvent* m_transient;
    const sStateEvent* m_active;
    const sStateEvent* m_suspended;
    const sStateEvent* m_waitStore;
    const sStateEvent* m_waitMediaServer;
};
template <std::size_t B = 0>
consteval std::array<sStateEvent, 5 + B + 1> SilmSupFailoverStateTable(
    const sSilmSupFailoverStates& states, const sSilmSupFailoverTables& tables,
    const std::array<sStateEvent, B>& own = kSilmSupNoOwnRows)
{
    return SilmSupFailoverJoin(std::array<sStateEvent, 5>{{{4, tables.m_transient},
                                                           {states.m_active, tables.m_active},
                                                           {states.m_suspended, tables.m_suspended},
                                                           {states.m_waitStore, tables.m_waitStore},
                                                           {states.m_waitMediaServer, tables.m_waitMediaServer}}},
                               own, sStateEvent(STATE_TABLE_END, DUMMY_STATE_TABLE));
}
// A built state table: no state twice, each action table ends with the
// default row and lists no event twice.
template <std::size_t N>
consteval bool SilmSupFailoverTableIsValid(const std::array<sStateEvent, N>& states, int defaultEvent)
{
    for (std::size_t i = 0; i + 1 < N; ++i) {
        for (std::size_t j = i + 1; j + 1 < N; ++j)
            if (states[i].key == states[j].key) return false;
        if (!fsm_detail::actionRowsValid(states[i].table, defaultEvent, 1 << 16)) return false;
    }
    return states[N - 1].key == STATE_TABLE_END;
}
}  // namespace silmService
