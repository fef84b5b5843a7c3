// The session descriptions the consultation transfer's join offers.
#pragma once

class cSdpNegotiator;

namespace CTSVC
{
// A party's stored description is the last one it sent: for a held party
// its answer to the hold (every medium inactive, or receive-only). The join
// takes the party off hold, so the description offered to the other party
// carries no direction attribute (a=sendonly, a=recvonly, a=inactive) at
// session or media level: both directions, the default of RFC 4566 6.
// The address and the media lines stay as the party sent them. Returns true
// when a direction attribute was taken out; a text that cannot be read or
// parsed again leaves the description as it was.
bool takeHoldDirectionsOff(cSdpNegotiator& sdp);
}  // namespace CTSVC
