// Deflects of a B side's call to a one-number device that no application
// asks for: a handover of a running call to one of the user's one-number
// devices, and a recall that must reach the one-number device that
// transferred the call. Each raises, for the inbound one-number service
// (model 196), the DEFLECT request the Offered state would have made.
#pragma once

// To the OND of the side's remote address (empty when the address holds no
// ONS and OND); a handover to a remote OND first records the subscriber as
// redirecting party (reason 5). False when the request could not be raised.
bool CstaFabricateDeflectToHandoverOnd(void* distributor);
// To the recalled OND the common block keeps (empty when there is none).
// False when the request could not be raised.
bool CstaFabricateDeflectToRecalledOnd(void* distributor);
