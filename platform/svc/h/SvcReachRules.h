// Who may reach whom, as the services library answers it: whether two
// business groups count as internal to each other, and whether a number's
// station restrictions forbid a destination. A number's station
// restrictions are its service data of SVC_STATION_RESTRICTION_SERVICE: the
// numbers it may not reach, separated by commas.
#pragma once

#include <cstdint>
#include <cstring>

#include "XlaCallTypes.h"

struct sUceNumberInfo;
struct cMsgSubDn;

constexpr int32_t SVC_STATION_RESTRICTION_SERVICE = 250;
// A number's call restrictions are its service data of this service: the
// destination prefixes it may not call, separated by commas.
constexpr int32_t SVC_CALL_RESTRICTION_SERVICE = 251;

// A call-restriction query: the dialled destination and what translation
// found out about it.
struct sCallRestrictionData
{
    uint8_t m_checkDestination;  // 1: the destination text is checked
    uint8_t m_reserved1;
    char m_destination[32];      // at most 31 characters, NUL-terminated
    XLA::XlaCallInfo m_callInfo;

    void init() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

namespace svcUtility
{
// True when calls between the groups are internal: the same group (an id
// above 0). A group id of -1 or 0 is no group.
bool isBgInternal(int32_t firstBg, int32_t secondBg);
// True when the originating number's station restrictions forbid the
// terminating number. origIsTrunk: the originator is a trunk (trunks carry
// no station restrictions). termIsEndpoint: the destination is an endpoint
// of this switch. termIsTrunk and checkBg are taken for the callers' forms:
// a destination that is a trunk is not restricted here, and with checkBg
// two numbers of one business group are never restricted from each other.
// False when no restriction data can be read.
bool hasStationRestrictions(const sUceNumberInfo& orig, bool origIsTrunk, const sUceNumberInfo& term,
                            bool termIsEndpoint, bool termIsTrunk, bool checkBg);
// True when the home number's call restrictions forbid the query's
// destination: its dialled text or its translated number starts with one of
// the restricted prefixes. subscriber: the home number is a subscriber
// number (a number without service data has no restrictions).
bool isCallRestricted(const cMsgSubDn& home, const sCallRestrictionData& query, bool subscriber);
} // namespace svcUtility
