// What the call-management service keeps for the call being processed: its
// original-called party (the one of a remote call forwarding apart).
#pragma once

struct sUceDisplayInfo;

namespace cmsSvcUtility
{
// True with the party when the service keeps one for the call.
bool getCmsOrigCalledParty(sUceDisplayInfo& party);
bool getCmsOrigCalledPartyRCF(sUceDisplayInfo& party);
} // namespace cmsSvcUtility
