// The far leg's PROGRESS relayed by the call-management service inside its
// information message (event 37, indication 4): forwarding, serial ringing,
// remote call forwarding, delivery after a forward, and hold, forwarding
// and queuing in the network, as the side that follows the call reports
// them.
#pragma once

// The side's device roles, flags and cause follow the progress; DIVERTED
// (or DIVERTED for serial ringing), DELIVERED, ESTABLISHED with HELD, or
// QUEUED are sent. A message of another indication or without an
// encapsulated PROGRESS changes nothing. The side's state does not change.
void CstaProcessCMSInfoProgressB();

// The same progress at the transferring device while it waits for the
// transfer's answer: only the partner's and the last redirecting party's
// roles follow it; nothing is sent.
void CstaProcessCMSInfoProgressBforD1();
