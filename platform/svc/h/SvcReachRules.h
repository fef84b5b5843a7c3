// Who may reach whom, as the services library answers it: whether two
// business groups count as internal to each other, and whether a number's
// station restrictions forbid a destination. A number's station
// restrictions are its service data of SVC_STATION_RESTRICTION_SERVICE: the
// numbers it may not reach, separated by commas.
#pragma once

#include <cstdint>

struct sUceNumberInfo;

constexpr int32_t SVC_STATION_RESTRICTION_SERVICE = 250;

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
} // namespace svcUtility
