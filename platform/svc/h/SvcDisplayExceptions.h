// The display rules of a call side applied to displays the services hand
// the CSTA service (the partner's synchronisation data, a party's display).
#pragma once

#include <cstdint>

struct sSynchronizationData;
struct sUceDisplayInfo;

namespace svcUtility
{
// `out` is `in` as call side `side` of the current call is to see it. No
// display exceptions are provisioned on this node: the copy is unchanged.
void applyDisplayExceptions(const sSynchronizationData& in, int32_t side, sSynchronizationData& out);
void applyDisplayExceptions(const sUceDisplayInfo& in, int32_t side, sUceDisplayInfo& out);
}  // namespace svcUtility
