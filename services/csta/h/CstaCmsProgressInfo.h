// The far leg's PROGRESS handed on by the call-management service
// (call-management information of indication 4).
#pragma once

// A forward (DIVERTED, serial ringing, remote call forwarding), the ringing
// after a forward (DELIVERED), hold, forwarding and queuing in the network
// (ESTABLISHED and HELD, DIVERTED, QUEUED). Works on the current message;
// no state change.
void CstaProcessCMSInfoProgressB();
// The same for the transferring device while it waits for the transfer
// response: the remote party and the last redirecting device are kept up
// to date; nothing is reported.
void CstaProcessCMSInfoProgressBforD1();
