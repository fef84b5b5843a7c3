// Throwback of a call to the network it came from (a SIP-Q network hands a
// diverted call back to its own switch), as the services library offers it
// to the CSTA service's deflect. This node serves no SIP-Q network: no
// throwback is started and none is re-processed.
#pragma once

#include "UceAddress.h"

namespace XLA
{
struct XlaTransReplyMsg;
}

namespace svcUtility
{
// True while a deflect is run again after a failed throwback.
bool isCFTFailure();
}  // namespace svcUtility

namespace sipqUtil
{
// Starts a throwback of the call to the translated destination for the
// deflecting party; true when one was started.
bool executeThrowbackForCSTADeflect(const XLA::XlaTransReplyMsg& reply, void* distributor,
                                    const sUceGenericAddressElement& deflectingParty);
}  // namespace sipqUtil
