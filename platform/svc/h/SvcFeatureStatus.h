// Whether a subscriber's do-not-disturb or immediate call forwarding is
// active, as the services library reads it from the number's service data
// (the text "1" means active).
#pragma once

#include <cstdint>

struct cMsgSubDn;
struct cMsgPubDn;

constexpr int32_t SVC_DND_SERVICE = 256;
constexpr int32_t SVC_CFW_IMMEDIATE_SERVICE = 257;

namespace svcUtility
{
// True when the number's immediate call forwarding is active.
bool isCFWImmediatePending(const cMsgSubDn& dn);
// True when the number's do-not-disturb is active.
bool IsDNDActive(const cMsgPubDn& dn);
} // namespace svcUtility
