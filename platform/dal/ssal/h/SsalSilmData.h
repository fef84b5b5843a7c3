// Silent-monitoring data of the call-data library (SSAL): who monitors
// whom, visible to every process of the node.
//
// - Continuous supervisor lists: one entry per continuous supervisor of an
//   agent, keyed by the agent's number (the agent key), each with the
//   supervisor's call, its engine's alias and its secure and whisper flags.
// - On-demand monitoring conferences: a conference entry (SsalConfData.h)
//   whose first participant is the agent (agent flag set) and whose further
//   participants are the on-demand supervisors.
//
// Writes are transactions. A write answers SSAL_TRANS_DONE (applied),
// SSAL_TRANS_DELAYED (pending: a handle is given, the completion comes later
// as an information response, event 23, for the writing model in the
// writer's call, or, when the store's update time runs out first, as the
// time-out event the writer passed) or SSAL_TRANS_FAILED (nothing written,
// no handle). The writer then continues the transaction with the event's
// data (action SSAL_TRANS_ACTION_RESPONSE) or on its time-out (action
// SSAL_TRANS_ACTION_TIMEOUT, no data). A pending transaction lives in the
// process that wrote it, which is the one that continues it.
//
// How a write answers is the store's business; tests choose it with
// setSilmWriteMode (or the environment variable SSAL_SILM_WRITE_MODE, read
// once: "done", "delay", "delay-fail", "hold", "fail").
#pragma once

#include <cstddef>
#include <cstdint>

#include "SsalCallData.h"
#include "SsalConfData.h"
#include "SsalParticipant.h"

namespace SSAL
{
// Results of a silent-monitoring write and of its continuation.
enum : int
{
    SSAL_TRANS_DONE = 0,
    SSAL_TRANS_DELAYED = 1,
    SSAL_TRANS_FAILED = 29,
    SSAL_TRANS_FOREIGN_TIMEOUT = 30,  // a time-out of no pending transaction of that handle
};

// What the writer continues a pending transaction with.
enum eSsalTransAction : int32_t
{
    SSAL_TRANS_ACTION_TIMEOUT = 0,   // the writer's time-out event came
    SSAL_TRANS_ACTION_RESPONSE = 1,  // the store's information response came
};

// A pending transaction's name; 0 is none.
using SsalTransHandle = uint32_t;

// The information kind of the store's completion (cUceInfoResponse::m_InfoType)
// and its data at the start of the response's data area.
constexpr int32_t SSAL_INFO_SILM_TRANSACTION = 60;
struct sSsalTransCompletion
{
    uint32_t m_handle = 0;
    int32_t m_result = SSAL_TRANS_DONE;  // what the continuation answers
};
static_assert(sizeof(sSsalTransCompletion) == 8);
// The completion as the writer's model gets it: the data of event 23 (the
// information response from its addressee word on, message offset 72).
struct sSsalTransAnswer
{
    int32_t m_addressee = 0;                      // the writing model
    int32_t m_infoType = SSAL_INFO_SILM_TRANSACTION;
    sSsalTransCompletion m_completion;
};
static_assert(sizeof(sSsalTransAnswer) == 16);

constexpr int SSAL_SILM_NUMBER_SIZE = 32;  // at most 31 characters and a NUL

// One continuous supervisor of an agent (304 bytes).
struct sContSilmData
{
    char m_agentKey[SSAL_SILM_NUMBER_SIZE] = {};      // 0
    char m_supervisorDn[SSAL_SILM_NUMBER_SIZE] = {};  // 32
    uint8_t m_secure = 0;                             // 64
    char m_uceAlias[SSAL_ALIAS_SIZE] = {};            // 65: the engine that keeps the supervisor's call
    uint8_t m_reserved81[3] = {};
    sSsalContextId m_context;                         // 84: the supervisor's call
    uint8_t m_whisper = 0;                            // 104
    uint8_t m_reserved105[199] = {};
};
static_assert(sizeof(sContSilmData) == 304);
static_assert(offsetof(sContSilmData, m_supervisorDn) == 32 && offsetof(sContSilmData, m_secure) == 64 &&
              offsetof(sContSilmData, m_uceAlias) == 65 && offsetof(sContSilmData, m_context) == 84 &&
              offsetof(sContSilmData, m_whisper) == 104);

// The add request of a continuous supervisor.
struct sAddSilmData
{
    sContSilmData m_entry;  // 0
    int32_t m_value = 10;   // 304
};
static_assert(sizeof(sAddSilmData) == 308 && offsetof(sAddSilmData, m_value) == 304);

// How the store answers writes (tests).
enum eSilmWriteMode : int32_t
{
    SSAL_SILM_WRITE_DONE = 0,        // applied at once
    SSAL_SILM_WRITE_DELAY = 1,       // delayed; the completion applies it
    SSAL_SILM_WRITE_DELAY_FAIL = 2,  // delayed; the completion fails it
    SSAL_SILM_WRITE_HOLD = 3,        // delayed; no completion: only the time-out comes
    SSAL_SILM_WRITE_FAIL = 4,        // failed at once
};
void setSilmWriteMode(eSilmWriteMode mode);
eSilmWriteMode silmWriteMode();
// Pending transactions of this process (tests check none stays).
int silmPendingTransactions();

// The continuous supervisor lists.
class SsalContSilmDataModifier
{
public:
    // The agent key's entries in the order they were added: SSAL_OK when
    // one or more, SSAL_CALL_DATA_NOT_PRESENT when none, SSAL_BAD_ARGUMENT
    // for an empty or unterminated key, SSAL_DB_FAILURE.
    static int readSilmMonitEntryList(const char* agentKey, SsalList<sContSilmData>& entries);
    // Adds the entry (an entry of the same key and call is replaced).
    // `model` and `timeoutEvent` name who gets the completion or the time-out
    // in the call of request.m_entry.m_context at request.m_entry.m_uceAlias;
    // `updateTimeMs` is how long the store waits before the time-out.
    static int addSilmMonitEntry(const sAddSilmData& request, int32_t model, int32_t timeoutEvent,
                                 SsalTransHandle& handle, int32_t updateTimeMs);
    // Removes the entry of entry.m_agentKey whose call is entry.m_context;
    // the completion goes to `model` in `context` at `alias`. SSAL_TRANS_FAILED
    // when there is no such entry.
    static int removeSilmMonitEntry(const sContSilmData& entry, int32_t model, int32_t timeoutEvent,
                                    SsalTransHandle& handle, const char* alias, const sSsalContextId& context,
                                    int32_t updateTimeMs);
    // Sets a flag of the entry of the agent key whose call is `context`:
    // SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT, SSAL_DB_FAILURE. `replicate` is the
    // caller's wish that the partner learns it (one database here).
    static int setSecurityAttribute(const char* agentKey, const sSsalContextId& context, bool secure, bool replicate);
    static int setWhisperAttribute(const char* agentKey, const sSsalContextId& context, bool whisper, bool replicate);
    // Continues a pending write of a list: `data` is the data of the store's
    // information response event (sSsalTransAnswer at its start) for
    // SSAL_TRANS_ACTION_RESPONSE, null for a time-out; an answer of another
    // kind is refused (SSAL_TRANS_FAILED, the pending write stays). Answers
    // SSAL_TRANS_DONE, SSAL_TRANS_FAILED (the time-out or a failed completion
    // ends it; handle cleared), SSAL_TRANS_FOREIGN_TIMEOUT (a time-out for a
    // handle with nothing pending) or SSAL_TRANS_FAILED for a response of
    // another handle (the pending one stays).
    static int contSilmDataContinueTransaction(SsalTransHandle& handle, eSsalTransAction action, const void* data,
                                               int32_t updateTimeMs, int32_t partnerTimeMs);
};

// The on-demand monitoring conferences (conference entries and
// participants of SsalConfData.h).
class SsalSilmConfModifier : public SsalConfDataModifier
{
public:
    // Creates the conference (its id not 0 and unused; SSAL_TRANS_FAILED
    // otherwise) with entry.m_initiator as its first participant; the
    // completion goes to `model` in the initiator's call and engine.
    static int addConfDataEntry(const sConfData& entry, int32_t model, int32_t timeoutEvent, SsalTransHandle& handle,
                                int32_t updateTimeMs);
    // Adds the participant to the conference participant.m_confId
    // (SSAL_TRANS_FAILED when there is none); the completion goes to
    // `model` in `context` at `alias`.
    static int confDataAddParticipant(const sParticipant& participant, int32_t model, int32_t timeoutEvent,
                                      SsalTransHandle& handle, const char* alias, const sSsalContextId& context,
                                      int32_t updateTimeMs);
    // Deletes the participant of conference participant.m_confId with the
    // same number and call (SSAL_TRANS_FAILED when there is none). Deleting
    // the agent participant removes the conference. `position` is the
    // caller's (2) and changes nothing.
    static int confDataDeleteParticipant(const sParticipant& participant, int32_t model, int32_t timeoutEvent,
                                         SsalTransHandle& handle, const char* alias, const sSsalContextId& context,
                                         int32_t updateTimeMs, int32_t position);
    // Rewrites the participant of conference participant.m_confId with the
    // same number and call: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT, SSAL_DB_FAILURE.
    static int confDataModifyParticipant(const sParticipant& participant, bool replicate);
    // Finds the monitoring participant with the pattern's number and call
    // (of any conference) and copies it, with its conference id, into
    // `pattern`: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT, SSAL_BAD_ARGUMENT.
    static int getParticipant(sParticipant& pattern);
    // Continues a pending conference write as contSilmDataContinueTransaction
    // does; `intervalData` is the caller's and unused.
    static int confDataContinueTransaction(SsalTransHandle& handle, eSsalTransAction action, const void* data,
                                           const void* intervalData, int32_t updateTimeMs, int32_t partnerTimeMs);
};
} // namespace SSAL
