// Translation of a number or URI about to be reported as a device of the call
// into the form the switch presents it in: the translation reply and a
// display record (fully qualified number, nature of address, numbering plan,
// presentation and out-of-area marks).
#pragma once

#include <cstdint>

#include "UceAddress.h"

struct sUceDisplayInfo;
namespace XLA
{
struct XlaTransReplyMsg;
}

// Translates the address as if dialled by the subscriber of the side's device
// role `role` (0 .. 16), or, for role 17, of the current party (the A party
// on the A side of a call not set up by forwarding, else the B party). The
// reply and the display record are the caller's; the side's CSTA_OND_RECALL
// flag asks for a routing with the home number and is consumed. Result: the
// last translation's result (0 translated; the caller reads the reply's
// return code too), or 3 when nothing was translated (empty address, an
// origin device with a number longer than 41 characters, a role outside
// 0 .. 17, no side block). An origin device without a number is no
// subscriber: the address is translated with the default origin.
int CstaTranslateDNForFQN(sUceGenericAddressElement address, XLA::XlaTransReplyMsg& reply, sUceDisplayInfo& display,
                          bool calling, int32_t role);
// The same for a text (a number, or user@host).
int CstaTranslateDNForFQN(const char* text, XLA::XlaTransReplyMsg& reply, sUceDisplayInfo& display, bool calling,
                          int32_t role);
