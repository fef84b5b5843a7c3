// Transfer hand-off: a REFER of one leg's endpoint, the NOTIFYs that report
// its progress and every response to them travel transparently to the
// call's other leg as call-engine FACILITY messages (facility type 4) that
// carry the method, the relevant headers as transparent parameters and the
// body. The operations keep no state of their own; a leg's hand-off mode
// is a flag of its call context.
#pragma once

#include <cstdint>
#include <string>

class cSip;
class cSipContext;
class cSipDialogBase;
class cSipTransParamPDU;
class cUcePduInfo;
class cSipTransactionBase;
struct sip_msg_struct_t;

namespace sipTransferHandoff
{
// Results of the network operations: consumed here, or left to the call
// application (hand-off mode ended).
constexpr int kConsumed = 105;
constexpr int kNotConsumed = 100;

// Transparent-parameter numbers of the headers the hand-off carries.
constexpr uint32_t kParamEvent = 12;
constexpr uint32_t kParamSubscriptionState = 28;
constexpr uint32_t kParamReferTo = 39;
constexpr uint32_t kParamReferredBy = 40;
constexpr uint32_t kParamContentType = 65;
constexpr uint32_t kParamResourcePriority = 78;

// Whether the REFER is handed off to the other leg: the endpoint is
// provisioned for it and is a subscriber (or selective transfer is on); or,
// between two secure-network calls of a secure-network appliance, its
// Refer-To carries a reference id and a GRUU is configured (the call is
// then marked for the secure-network hand-off).
bool isHandoffTransfer(cSipContext& ctx, cSip& refer);

// Adds a header to the set under number << 16: a second value of the same
// header is joined with ", "; the first gets the name and ": " before it.
void addHeaderEntry(cSipTransParamPDU& set, uint32_t number, const char* name, const std::string& value);
// Encodes the set as PDU item 11 (count, descriptors, texts each followed
// by ";", a NUL); pduLength is the running PDU length. false when it does
// not fit.
bool encodeTransHeaders(cSipTransParamPDU& set, cUcePduInfo* pdu, unsigned int& pduLength);

// A REFER or NOTIFY of the leg's endpoint becomes a hand-off FACILITY
// request to the call engine (a REFER starts hand-off mode). kConsumed when
// it was sent or answered with an error (error is then 1); kNotConsumed for
// another method: hand-off mode ends and the application handles it.
int processNetworkRequest(cSip& request, cSipContext& ctx, int& error);
// A response of the leg's endpoint becomes a hand-off FACILITY response.
// Always kConsumed.
int processNetworkResponse(cSip& response, cSipContext& ctx);
// Answers the endpoint's pending request of the method through the call
// application (with the extra header text); nothing above 699 or without
// application.
void sendNetworkResponse(unsigned int statusCode, unsigned long methodToken, cSipContext& ctx,
                         const std::string& extraHeaders);

// The header lines of a set: entries in key order, those whose key has any
// of its low 15 bits set skipped, each text up to its first NUL and CR LF.
std::string renderTransHeaders(const cSipTransParamPDU& set);

// A hand-off FACILITY from the other leg (its method in item 10): a request
// (response code 0 or less) goes to this leg's endpoint, a response answers
// the endpoint's pending request. 1 when the method cannot be read, else
// the result of the request or response operation.
int processFacility(sip_msg_struct_t& rec, cSipContext& ctx);
// The request with its adapted headers (a REFER's Refer-To and Referred-By,
// a NOTIFY's Event id) and body, sent through the call application. 0
// handed over (or no application); 1 a rewrite failed (the other leg got
// 500).
int processFacilityRequest(unsigned long method, sip_msg_struct_t& rec, cSipContext& ctx);
// The response to the endpoint's pending request of the method; the answer
// to a REFER ends the transfer wait. 0 handled; 1 the code has no event or
// no transaction of the method is pending.
int processFacilityResponse(unsigned long method, unsigned int code, sip_msg_struct_t& rec, cSipContext& ctx);
// A hand-off FACILITY response to the other leg.
void sendFacResponse(unsigned int code, unsigned long method, cSipContext& ctx);
// The pending transaction of the method in the call's application dialog,
// or null.
cSipTransactionBase* getResponseTransaction(const char* method, cSipContext& ctx);

// Adapts a Refer-To entry text to this leg: the transport parameter takes
// the transport of the leg's dialog, an embedded Replaces names this
// system's dialog that faces the target. false when that dialog cannot be
// found.
bool modifyReferToHdr(std::string& referTo, cSipContext& ctx);
// The secure-network form of a Refer-To value: this system's GRUU with a
// fresh reference id of the call at the host of the leg's local target,
// the embedded Replaces kept. false (value kept) without GRUU setting or
// local target host.
bool modifyReferToHdr4Tamrel(std::string& referTo, cSipContext& ctx);
// The application dialog of the other leg of the call with that Call-ID,
// or null.
cSipDialogBase* getPeerCallDialog(const std::string& callId);
// Appends the dialog's Call-ID and its tags as an escaped Replaces value.
// Always true.
bool getReplacesParamFromDialog(const cSipDialogBase& dialog, std::string& out);
// The host of a Referred-By entry text becomes this node's address. Always
// true.
bool modifyReferredByHdr(std::string& referredBy, const cSipDialogBase* dialog);
} // namespace sipTransferHandoff
