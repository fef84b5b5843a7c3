// The conference table of the call-data library (SSAL): the conferences
// that the call engine's conference service runs, each with its participant
// records in the conference's order. Rows live in the node database so that
// every process of the node sees them: the conference service writes them,
// the CSTA plug-in and the CSTA signalling manager read them.
#pragma once

#include <cstdint>
#include <list>

#include "SsalCallData.h"
#include "SsalParticipant.h"

namespace SSAL
{
constexpr int SSAL_CONF_DN_SIZE = 129;
constexpr int32_t SSAL_CONF_ADDED_TO_EXISTING = 3;  // m_confStatus: a party was added to a conference

// One conference entry.
struct sConfData
{
    uint32_t m_confId = 0;                     // 0
    sSsalContextId m_confContext;              // 4: the conference call's context (its reported call id)
    char m_confDn[SSAL_CONF_DN_SIZE] = {};     // 24
    uint8_t m_reserved153[3] = {};
    int32_t m_entryKind = 0;                   // 156
    int32_t m_confStatus = 0;                  // 160
    sParticipant m_initiator;                  // 164: the participant that set the conference up
    char m_confCircuit[16] = {};               // 2496: the media server's circuit of the conference (large conferences)
    int16_t m_gwIndex = -1;                    // 2512: its gateway index
    uint8_t m_secure = 0;                      // 2514: 1 the conference is secure
    uint8_t m_reserved2515 = 0;
};
static_assert(offsetof(sConfData, m_confContext) == 4);
static_assert(offsetof(sConfData, m_confCircuit) == 2496 && offsetof(sConfData, m_secure) == 2514);

// An ordered list of records that a read fills; its owner empties it.
template <class tRecord>
class SsalList
{
public:
    void add(const tRecord& record) { m_records.push_back(record); }
    void clear() { m_records.clear(); }
    int size() const { return static_cast<int>(m_records.size()); }
    bool empty() const { return m_records.empty(); }
    auto begin() { return m_records.begin(); }
    auto end() { return m_records.end(); }
    auto begin() const { return m_records.begin(); }
    auto end() const { return m_records.end(); }
    const tRecord& front() const { return m_records.front(); }

private:
    std::list<tRecord> m_records;
};

class SsalConfDataModifier
{
public:
    // Fills `entry` for the conference id: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT,
    // SSAL_DB_FAILURE.
    static int getConfDataEntry(uint32_t confId, sConfData& entry);
    // Fills `entry` for the conference whose context name (16 bytes) is
    // that of entry.m_confContext.
    static int getConfDataEntry(sConfData& entry);
    // Adds the conferences whose context is `context` to `entries` (in the
    // order of their ids): SSAL_OK when one or more were found.
    static int getConfDataEntry(const sSsalContextId& context, SsalList<sConfData>& entries);
    // The number of participants of the conference (0 when none or unknown).
    static int getNrOfParticipants(uint32_t confId);
    // Adds the conference's participants to `participants`, in the
    // conference's order: SSAL_OK, SSAL_CALL_DATA_NOT_PRESENT (no such
    // conference), SSAL_DB_FAILURE.
    static int confDataGetParticipants(uint32_t confId, SsalList<sParticipant>& participants);

    // How getParticipant matches a template's number.
    enum eParticipantLookup : int32_t
    {
        SSAL_LOOKUP_MEMBER_NUMBER = 1,  // m_participantDn
        SSAL_LOOKUP_KEY_NUMBER = 2,     // m_keyNumber
        SSAL_LOOKUP_SERVICE_ID = 3,     // m_cstaParticipantDn: the number whose CSTA service counts
    };
    // Adds every participant (of any conference, in conference and then
    // participant order) whose number of the look-up kind equals the
    // template's to `participants`: SSAL_OK when one or more matched,
    // SSAL_CALL_DATA_NOT_PRESENT when none, SSAL_BAD_ARGUMENT for an empty
    // or unterminated number or an unknown kind, SSAL_DB_FAILURE.
    static int getParticipant(const sParticipant& pattern, eParticipantLookup kind,
                              SsalList<sParticipant>& participants);
    // With look-up kind 3 (the form the CSTA signalling manager uses).
    static int getParticipant(const sParticipant& pattern, SsalList<sParticipant>& participants)
    {
        return getParticipant(pattern, SSAL_LOOKUP_SERVICE_ID, participants);
    }

    // The writer's side (the conference service). Writes or replaces the
    // entry (SSAL_BAD_ARGUMENT for id 0 or an unterminated DN).
    static int writeConfDataEntry(const sConfData& entry);
    // Appends a participant to an existing conference (its m_confId is set
    // to the conference's): the writer that sets a conference up gives its
    // order, the newest member first.
    static int addParticipant(uint32_t confId, const sParticipant& participant);
    // A member joining a running conference: it stands first, the newest
    // member, ahead of those already there (otherwise as addParticipant).
    static int addParticipantFirst(uint32_t confId, const sParticipant& participant);
    // Removes the conference and its participants.
    static int removeConfData(uint32_t confId);
};
} // namespace SSAL
