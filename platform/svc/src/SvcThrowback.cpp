// Throwback of a deflected call: no SIP-Q network is served here.
#include "SvcThrowback.h"

namespace svcUtility
{
bool isCFTFailure() { return false; }
}  // namespace svcUtility

namespace sipqUtil
{
bool executeThrowbackForCSTADeflect(const XLA::XlaTransReplyMsg&, void*, const sUceGenericAddressElement&)
{
    return false;
}
}  // namespace sipqUtil
