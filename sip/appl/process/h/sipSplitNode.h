// Requests that concern a call this instance does not own: an INVITE with
// Replaces or Join whose call the other process group holds goes to that
// group; a request of a call taken over from the partner node during a
// split-node upgrade (its context carries the split-node flag) is answered
// here and, for a BYE, ends the call.
#pragma once

#include "sipMsgIds.h"

class cSip;
class cSipContext;
struct sip_msg_struct_t;

// The alias of the other process group for an instance key: "uagate_G2"
// for 11 and 12, "uagate_G1" for 21 and 22, "invalid" for any other.
const char* sipOtherGroupAlias(int key);

// True when the record is an INVITE whose Replaces (else Join) Call-ID names
// a call of the other process group and its transport message was sent on
// to that group; false when it stays here (also when the send failed).
bool processOtherNodeInvite_Replaces_Join(sip_msg_struct_t* rec);

// A request of a taken-over call: an ACK is ignored (0); an INVITE, INFO or
// BYE gets a server transaction of its own, parented by a transient
// cSipSplitNodeUpgrade that answers it (INVITE 488, INFO 200, BYE 200 and
// the call released towards the call engine and cleaned up) and is deleted
// with the transaction (0); any other request, a call without Call-ID or no
// free transaction, 1 (no answer).
int sipSplitNodeUpgrade(eSipMsgId msgId, cSipContext* ctx, sip_msg_struct_t* rec, cSip* sip);
