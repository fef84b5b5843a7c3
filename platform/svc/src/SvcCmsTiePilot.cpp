// The call-management tie pilot: none here.
#include "SvcCmsTiePilot.h"

namespace cmsSvcUtility
{
bool getCmsTiePilotDn(cMsgPubDn& /*pilot*/) { return false; }
}  // namespace cmsSvcUtility
