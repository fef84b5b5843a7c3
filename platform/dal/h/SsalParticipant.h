// A participant of a conference or one-number-service call as the call-data
// library (SSAL) keeps it: the party's number or URI, its prime number, its
// fully qualified number, whether it is outside the switch (and then its
// CSTA unique id) and the associated device of its one-number device. A flat
// record: it is stored and copied as bytes.
#pragma once

#include <cstdint>

namespace SSAL
{
constexpr int SSAL_PARTICIPANT_TEXT_SIZE = 129;  // at most 128 characters and a NUL
constexpr int SSAL_PARTICIPANT_FQN_SIZE = 33;    // at most 32 characters and a NUL
constexpr int SSAL_ASSOCIATED_DEVICE_SIZE = 212; // the engine's associated-device record

struct sParticipant
{
    char m_dn[SSAL_PARTICIPANT_TEXT_SIZE] = {};       // number, URI, "restricted" or "notKnown"
    char m_primeDn[SSAL_PARTICIPANT_TEXT_SIZE] = {};
    uint8_t m_hasPrimeDn = 0;                         // 1: m_primeDn is the keyset prime number
    uint8_t m_hasOnd = 0;                             // 1: m_associatedDevice is the party's OND
    uint8_t m_reserved[3] = {};
    int32_t m_externalIndex = -1;                     // -1: a party of this switch
    uint8_t m_cstaUidName[16] = {};                   // CSTA unique id of an outside party
    int32_t m_cstaUidType = 0;                        // 55: m_cstaUidName holds one
    char m_fqn[SSAL_PARTICIPANT_FQN_SIZE] = {};
    char m_uri[SSAL_PARTICIPANT_TEXT_SIZE - 1] = {};  // the URI of a URI party (not terminated when full)
    uint8_t m_reserved2[3] = {};
    uint8_t m_associatedDevice[SSAL_ASSOCIATED_DEVICE_SIZE] = {};
};
} // namespace SSAL
