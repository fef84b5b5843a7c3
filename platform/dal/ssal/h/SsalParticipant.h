// A participant of a conference as the call-data library (SSAL) keeps it:
// one record per member of a conference, in the conference's order. The
// record is flat (stored and copied as bytes) and its layout is fixed: the
// readers of the participant list address some fields by offset.
//
//   m_participantDn      the number (or URI) of the line that takes part
//   m_cstaParticipantDn  the number whose CSTA service counts for the
//                        participant: for a keyset line, the keyset's prime
//                        number; otherwise the participant's own number
//   m_secondAddress      the address the conference reached the participant
//                        at; empty for a party reached through a gateway
//   m_keyset, m_onsExists  the participant is a keyset line when m_keyset
//                        is set and m_onsExists is not 1; m_onsExists 1: the
//                        participant is a one-number device (m_associatedDevice)
//   m_participantState   3: the participant holds the conference
//   m_externalIndex      -1 for a party of this switch; otherwise the CSTA
//                        unique id of the outside party is m_cstaUid (type 55)
//   m_keyNumber          the number of the participant's keyset device
//                        (empty when it is not on a keyset)
//   m_lineNumber         the keyset line the participant takes part on
//   m_external, m_sipUriParty, m_displayRestricted  1: an outside party, a
//                        party known by its SIP URI (m_uri), a party whose
//                        number may not be shown
//   m_modelId, m_agent, m_secure  a silent-monitoring participant
//                        (SsalSilmData.h): the monitoring service that wrote
//                        it, 1 for the monitored agent, its secure flag
#pragma once

#include <cstddef>
#include <cstdint>

namespace SSAL
{
constexpr int SSAL_PARTICIPANT_TEXT_SIZE = 129;  // at most 128 characters and a NUL
constexpr int SSAL_PARTICIPANT_FQN_SIZE = 33;    // at most 32 characters and a NUL
constexpr int SSAL_ASSOCIATED_DEVICE_SIZE = 212; // the engine's associated-device record
constexpr int SSAL_ALIAS_SIZE = 16;
constexpr int32_t SSAL_PARTICIPANT_HELD = 3;

// A call engine's context id: 16-byte name and its type (20 bytes, the
// engine's own layout).
struct sSsalContextId
{
    uint8_t m_name[16] = {};
    int32_t m_type = 0;
};
static_assert(sizeof(sSsalContextId) == 20);

struct sParticipant
{
    char m_participantDn[SSAL_PARTICIPANT_TEXT_SIZE] = {};      // 0
    char m_cstaParticipantDn[SSAL_PARTICIPANT_TEXT_SIZE] = {};  // 129
    char m_secondAddress[SSAL_PARTICIPANT_TEXT_SIZE] = {};      // 258
    uint8_t m_onsExists = 0;                                    // 387
    uint8_t m_keyset = 0;                                       // 388
    uint8_t m_reserved389[3] = {};
    int32_t m_participantState = 0;                             // 392
    int32_t m_externalIndex = -1;                               // 396
    char m_uri[SSAL_PARTICIPANT_TEXT_SIZE - 1] = {};            // 400: the URI of a URI party (not terminated when full)
    uint8_t m_reserved528 = 0;
    char m_fqn[SSAL_PARTICIPANT_FQN_SIZE] = {};                 // 529
    uint8_t m_reserved562[2] = {};
    uint32_t m_confId = 0;                                      // 564
    uint8_t m_associatedDevice[SSAL_ASSOCIATED_DEVICE_SIZE] = {}; // 568
    uint8_t m_cstaUidName[16] = {};                             // 780: CSTA unique id of an outside party
    int32_t m_cstaUidType = 0;                                  // 796: 55 when m_cstaUidName holds one
    char m_keyNumber[SSAL_PARTICIPANT_TEXT_SIZE] = {};          // 800
    char m_lineNumber[SSAL_PARTICIPANT_TEXT_SIZE] = {};         // 929
    uint8_t m_external = 0;                                     // 1058
    uint8_t m_sipUriParty = 0;                                  // 1059
    uint8_t m_displayRestricted = 0;                            // 1060
    uint8_t m_reserved1061[3] = {};
    int32_t m_modelId = 0;                                      // 1064: silent monitoring: the service that wrote it
    uint8_t m_agent = 0;                                        // 1068: silent monitoring: 1 the agent, 0 a supervisor
    uint8_t m_secure = 0;                                       // 1069: silent monitoring: the party's connection is secure
    uint8_t m_reserved1070[1202] = {};
    sSsalContextId m_callContext;                               // 2272: the participant's call
    sSsalContextId m_mergedContext;                             // 2292
    char m_uceAlias[SSAL_ALIAS_SIZE] = {};                      // 2312: alias of its call engine
    int32_t m_side = 0;                                         // 2328: 0 A, 1 B
};
static_assert(sizeof(sParticipant) == 2332);
static_assert(offsetof(sParticipant, m_cstaParticipantDn) == 129);
static_assert(offsetof(sParticipant, m_onsExists) == 387);
static_assert(offsetof(sParticipant, m_keyset) == 388);
static_assert(offsetof(sParticipant, m_uri) == 400);
static_assert(offsetof(sParticipant, m_confId) == 564);
static_assert(offsetof(sParticipant, m_keyNumber) == 800);
static_assert(offsetof(sParticipant, m_modelId) == 1064 && offsetof(sParticipant, m_agent) == 1068 &&
              offsetof(sParticipant, m_secure) == 1069);
static_assert(offsetof(sParticipant, m_callContext) == 2272);
static_assert(offsetof(sParticipant, m_side) == 2328);
} // namespace SSAL
