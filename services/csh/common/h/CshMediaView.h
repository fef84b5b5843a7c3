// Reading and writing the fields the shell uses of a media information as a
// call event carries it (the message's body from byte 72 at the event's
// data offset 0; the shell's own events carry it at the same place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "UceMediaInfo.h"

namespace CshMedia
{
constexpr uint32_t kBodyAt = 72;
constexpr uint32_t at(size_t field) { return static_cast<uint32_t>(field) - kBodyAt; }
constexpr uint32_t kPurpose = at(offsetof(cUceMediaInfo, m_purpose));
constexpr uint32_t kAction = at(offsetof(cUceMediaInfo, m_action));
constexpr uint32_t kConferenceInd = at(offsetof(cUceMediaInfo, m_conferenceInd));
constexpr uint32_t kAckNeeded = at(offsetof(cUceMediaInfo, m_ackNeeded));
constexpr uint32_t kSipResponse = at(offsetof(cUceMediaInfo, m_sipResponseCode));
// The message's parameter word (its first field) and the Reason header's
// cause and text.
constexpr uint32_t kParameters = at(offsetof(cUceMediaInfo, m_existingMsgParameters));
constexpr uint32_t kReasonCause = at(offsetof(cUceMediaInfo, m_reasonHeaderCause));
constexpr uint32_t kReasonText = at(offsetof(cUceMediaInfo, m_reasonText));
// The three indication words: secure media in the first, the special marks
// in the second, the services that handled the change in the third.
constexpr uint32_t kIndication1 = at(offsetof(cUceMediaInfo, m_existingMsgParametersExt2));
constexpr uint32_t kIndication2 = at(offsetof(cUceMediaInfo, m_existingMsgParametersExt3));
constexpr uint32_t kIndication3 = at(offsetof(cUceMediaInfo, m_processedBy));
constexpr uint64_t kSecure = 0x40000;
constexpr uint64_t kSpecialBits = (1ull << 52) | (1ull << 60);
constexpr uint64_t kHandledByShell = 0x2000;
constexpr int32_t kConferenceLarge = 5;

inline int32_t word(const uint8_t* body, uint32_t at)
{
    int32_t v = 0;
    std::memcpy(&v, body + at, sizeof v);
    return v;
}
inline uint64_t word64(const uint8_t* body, uint32_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, body + at, sizeof v);
    return v;
}
inline void setWord(uint8_t* body, uint32_t at, int32_t v) { std::memcpy(body + at, &v, sizeof v); }
inline void setWord64(uint8_t* body, uint32_t at, uint64_t v) { std::memcpy(body + at, &v, sizeof v); }
inline int32_t purpose(const uint8_t* body) { return word(body, kPurpose); }
inline int32_t action(const uint8_t* body) { return word(body, kAction); }
inline bool is(const uint8_t* body, int32_t p, int32_t a) { return purpose(body) == p && action(body) == a; }
} // namespace CshMedia
