// Entry of received SIP messages into the dialog layer.
#pragma once

#include <cstddef>
#include <cstdint>

class cSip;
class cSipTransactionBase;
struct cUceBaseMsg;
struct sip_msg_struct_t;

constexpr std::size_t SIP_ENTRY_REASON_SIZE = 512;

// Raises the SIP event of a received message on its transaction (found by
// the process core, or null) or, for a 2xx, 3xx or ACK without one, on the
// dialog bound to the message; makes the server transaction and the dialog
// of a request that has none. reason (512 bytes, may be null) gets the text
// of a refusal. 0 raised (or a repeated INVITE absorbed), 1 not processed,
// 14 not processed and not to be answered, 16 an INVITE with a CSeq out of
// order.
int sipProcessNetworkMessage(cSipTransactionBase* tx, sip_msg_struct_t* rec, char* reason);

class cSipDialogBase;
class cSipDialogMsgRetransData;
// The answer the dialog keeps for its INVITE of the request's CSeq when the
// request repeats that INVITE (the same top Via branch): its repeat is
// answered from it. Null when the dialog keeps none for that CSeq, or keeps
// one for another branch (otherBranch then true).
cSipDialogMsgRetransData* repeatedInviteAnswer(const cSipDialogBase& dialog, cSip& sip, bool& otherBranch);

// True while the node switches over (operation mode function 5 off with
// status 0) for a dialog whose contact is a DNS SRV name, when own and
// partner addresses are taken from the configured names: such a request is
// left to the process core.
bool incomingInviteWithDNSSRVduringSWO(cSipDialogBase* dialog);

// Releases what was made for a request that its transaction answered with
// an authentication challenge: a dialog still in its first state ends.
void releaseResourcesAfterChallengeInDialog(sip_msg_struct_t* rec, cSipTransactionBase* tx);

// The INVITE retrieves a call from a third party: it has Replaces and is
// not a directed call pickup.
bool isKeysetInviteToRetrieveFrom3rdParty(cSip& msg);
// The message carries the call-type header marking a directed call pickup
// ("dir_pick"); false for null or a message without it.
bool isCPUDMsg(cSip* msg);
// The SIP event id of a received message: a request gives 302 (UPDATE),
// 304 (CANCEL), 305 (BYE) or 10; a response (or a message without a parsed
// part) the event of its class (getEventId).
int32_t sipGetRequestId(cSip* msg);
// The SIP event id of a received call-engine message: ADDRCOMPL 202, ANSWER
// 203, RELEASE 204, MEDIAINFO 207, PROGRESS 209, any other type (or none)
// 214.
int32_t sipGetUceEventId(const cUceBaseMsg* msg);
// The process thread's tick (heartbeat): the expiry of the SIP timers of
// the thread, then the expiry of the server's digest nonces.
void checkForTimerExpiries();
