// The monitoring session's own events (ids 98-122, local number = id - 98)
// and their payload records. Handlers raise them on the call's distributor
// for the leg model of the current agent context (197 on side A, 198 on
// side B); the distributor handles a raised event after the current one,
// so the raising handler's state result is stored first. The payload is
// copied byte for byte to the start of the event's 9,024-byte data area and
// read back from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SilmCallData.h"
#include "SilmDefs.h"
#include "SilmEventQueue.h"
#include "SvcBridgeUtility.h"
#include "SvcCshUtility.h"
#include "UceMultiWayCallInfo.h"

class UceDistributor;

namespace silmService
{
enum eSilmAgEvent : int
{
    EvSilmAgNull = 98,
    EvSilmAgStartTag = 99,
    EvSilmAgCircuitUpdate = 100,
    EvSilmAgCheckMonitors = 101,
    EvSilmAgStartMonitor = 102,
    EvSilmAgStopMonitor = 103,
    EvSilmAgSuspend = 104,
    EvSilmAgResume = 105,
    EvSilmAgCallEnd = 106,
    EvSilmAgRestartWithExtCircuit = 107,
    EvSilmAgRestartWithCircuit = 108,
    EvSilmAgNotification = 109,
    EvSilmAgCShellResponse = 110,
    EvSilmAgSsalResponse = 111,
    EvSilmAgSsalTimeout = 112,
    EvSilmAgCBridgeResponse = 113,
    EvSilmAgHandoverResp = 114,
    EvSilmAgInfoResp = 115,
    EvSilmAgCShellError = 116,
    EvSilmAgMsgTimeout = 117,
    EvSilmAgInitialToneTimeout = 118,
    EvSilmAgPeriodicToneTimeout = 119,
    EvSilmAgSvcTerminateResp = 120,
    EvSilmAgFailover = 121,
    EvSilmAgUnexpected = 122,
};
// The number the session machine's tables use for an event id.
constexpr int SilmAgLocalEvent(int id)
{
    return id - EvSilmAgNull;
}

// ---- payload records (natural alignment gives the offsets noted) ----
struct sStartTagData
{
    uint8_t m_reserved{};        // 0: written 0
    bool m_noMedia{};            // 1: no media to be requested
    int32_t m_interceptSelector{};  // 4: 1 asks the shell with flag 64, else 32
    bool bypassCircuitCreation{};   // 8: an external circuit is already active
    void init() { *this = {}; }
    bool requestMedia() const { return !m_noMedia; }
};
static_assert(sizeof(sStartTagData) == 12 && offsetof(sStartTagData, m_interceptSelector) == 4 &&
              offsetof(sStartTagData, bypassCircuitCreation) == 8);

struct sSuspendData
{
    int32_t m_cause = 2;       // 0: an eSilmSupendCause for the supervisors
    bool isTransferring{};       // 4
    void init()
    {
        m_cause = 2;
        isTransferring = false;
    }
};
static_assert(sizeof(sSuspendData) == 8 && offsetof(sSuspendData, isTransferring) == 4);

struct sResumeData
{
    uint8_t m_reserved{};        // 0
    bool m_toneMode2{};          // 1: restart the monitoring tones in mode 2, not 1
    void init() { *this = {}; }
};
static_assert(sizeof(sResumeData) == 2);

struct sCheckMonitors
{
    int32_t m_interceptSelector{};  // 0: 1 flag 64, else 32
    bool iswaitforMedia{};          // 4: the intercept request carries flag 1
    void init() { *this = {}; }
};
static_assert(sizeof(sCheckMonitors) == 8 && offsetof(sCheckMonitors, iswaitforMedia) == 4);

struct sRestartExtData
{
    int32_t m_reason{};          // 0: eSilmCircuitRestartReason
    bool m_onDemand{};           // 4: heeded only while on-demand supervisors listen
    void init() { *this = {}; }
};
static_assert(sizeof(sRestartExtData) == 8 && offsetof(sRestartExtData, m_onDemand) == 4);

struct sRestartData
{
    bool m_noMedia{};            // 0: the restarted interception asks for no media (flag 1)
    int32_t m_reason{};          // 4: eSilmCircuitRestartReason
    void init() { *this = {}; }
};
static_assert(sizeof(sRestartData) == 8 && offsetof(sRestartData, m_reason) == 4);

struct sCircuitUpdateData
{
    sConnectionId m_connectionId{};  // the agent's new connection id
    void init() { *this = {}; }
};
static_assert(sizeof(sCircuitUpdateData) == 33);

struct sSvcTerminateRespData
{
    bool m_terminated{};         // 0: the service terminated as asked
    int32_t m_model{};           // 4: the terminated service's model
    bool m_flag{};               // 8
    void init() { *this = {}; }
};
static_assert(sizeof(sSvcTerminateRespData) == 12 && offsetof(sSvcTerminateRespData, m_model) == 4 &&
              offsetof(sSvcTerminateRespData, m_flag) == 8);

// The bridge service's answer is its own record (::sUceBridgeResp:
// kind, bridge id, result).

// ---- raising (0 raised, 3 the distributor refused it or no agent context) ----
int RaiseSilmAgEvent(UceDistributor* distributor, const sStartTagData& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sCircuitUpdateData& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sCheckMonitors& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sSuspendData& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sResumeData& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sRestartExtData& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sRestartData& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sUceCshResp& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const ::sUceBridgeResp& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sUceCshError& data);
int RaiseSilmAgEvent(UceDistributor* distributor, const sSvcTerminateRespData& data);
// The store's answer: the whole data area of its information response.
int RaiseSilmAgSsalResponse(UceDistributor* distributor, const void* area);
// An id with a multi-way call information (102, 103, 114, 115).
int RaiseSilmAgEvent(UceDistributor* distributor, int eventId, const sUceMWCInfo& data);

// The payload of a session event, read back from its data area; false when
// the event is none of the session's.
template <class Record>
bool SilmAgGetEventPayload(const void* event, Record& out)
{
    const auto* local = dynamic_cast<const SilmAgSvcEvent*>(static_cast<const UceEvent*>(event));
    if (local == nullptr) return false;
    std::memcpy(static_cast<void*>(&out), local->get_data(), sizeof out);
    return true;
}
// The data area itself (null for another event).
const uint8_t* SilmAgEventData(const void* event);
}  // namespace silmService
