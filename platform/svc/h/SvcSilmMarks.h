// Marks the services library keeps for the silent-monitoring services of
// the call being processed.
#pragma once

namespace svcUtility
{
// The coming release acknowledgement of the B side is to be ignored by the
// silent-monitoring services (an answer by re-offer withdraws the ringing
// leg, the call goes on).
void setIgnoreRelAckBforSilm();
// Reads and clears the mark.
bool takeIgnoreRelAckBforSilm();
}  // namespace svcUtility
