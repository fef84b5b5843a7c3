// A 2xx to an INVITE that reaches this node with no transaction and no
// dialog for it: the called phone answered an INVITE that a lost node sent
// (the node's partner took over its address, not the call: a call still in
// set-up has no copy here), or a repeat of an answer whose dialog is gone.
// The phone repeats such an answer until it is acknowledged, and then
// holds a call nobody ends. This side acknowledges it and ends the dialog
// at once, as a UAC does with a 2xx whose dialog it does not want (RFC 3261
// 13.2.2.4: every 2xx to an INVITE is acknowledged, then the dialog ended
// with BYE).
//
// Both requests are made from the answer's own header lines: the
// Request-URI the answer's Contact, the route set its Record-Route in
// reverse, From, To and Call-ID as they came, the INVITE's CSeq number for
// the ACK and the next for the BYE, the top Via's sent-by (this node's,
// which sent the INVITE) with a branch made from the dialog's identity, so
// that a repeated answer gets the same two requests again (the BYE then
// reads as a retransmission). They go back to the address the answer came
// from, never to an address the answer names: a forged answer cannot make
// this node send to a third party.
#pragma once

#include <string>

struct sip_msg_struct_t;

struct sSipStrayAnswerEnd
{
    std::string ack;
    std::string bye;
};

// The ACK and BYE of an answer's text (its first line, header block and
// optional body): false, out unchanged, unless it is a 2xx to an INVITE with
// a To tag, a Call-ID, a sip or sips Contact and a top Via of SIP/2.0, each
// value within bounds and without control characters, and at most 16 route
// entries.
bool sipStrayInviteAnswerEnd(const std::string& response, sSipStrayAnswerEnd& out);

// Sends the ACK and BYE of the received answer to where it came from: 0
// sent, 1 not an answer to end (nothing sent), 2 a send failed.
int sipEndStrayInviteAnswer(sip_msg_struct_t* rec);
