// Helpers shared by the actions of the call state table: the context check,
// requests and responses handed to the call application, and the RELEASE
// that an action sends to the call engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cSip;
class cSipContext;
class cSipDialogBase;
struct cUceMediaInfo;
struct cUceMultiWayCallInfo;
class cUcePduInfo;
struct cUceRelease;
struct sip_msg_struct_t;
struct cSipCtxApplRequest;
struct cSipCtxApplResponse;
struct VytComMsg_t;

// Frees the platform message the context kept (a SETUP the application may
// still need), if any.
void sipFreeStoredPlatformMsg(cSipContext* ctx);

// The SETUP a new call keeps (m_VytComMsgPtr) made of the received message's
// own bytes instead of a copy of them: for the handling of the SETUP (the
// object's scope) the record lends its text to the call; at the end the call
// takes the text over from the record, unless it gave its SETUP up meanwhile
// (then the record keeps and frees it). A call that keeps a SETUP already,
// a record without text and a loan inside another loan of the thread keep
// what they have: kept() is then false and the caller copies as before.
// The handling must not write the received SETUP: the call keeps what came.
class cSipKeptSetupLoan
{
public:
    cSipKeptSetupLoan(cSipContext& ctx, sip_msg_struct_t& rec);
    ~cSipKeptSetupLoan();
    cSipKeptSetupLoan(const cSipKeptSetupLoan&) = delete;
    cSipKeptSetupLoan& operator=(const cSipKeptSetupLoan&) = delete;

    bool kept() const { return m_header != nullptr; }

private:
    sip_msg_struct_t& m_rec;
    VytComMsg_t* m_header = nullptr;
    void* m_shadow = nullptr;  // sanitizer builds: the SETUP as it came
};
// A new Via branch for an ACK this side builds (the old and the new one
// traced), kept in the context.
void sipNewAckBranch(cSipContext* ctx);
// The context an action was given, or null: a missing one is traced at
// error level with the action's own text (each action has its wording),
// the line naming the action's source file and line, not this helper's.
cSipContext* sipActionContext(void* ctx, const char* nullText, const char* file = __builtin_FILE(),
                              int line = __builtin_LINE());
// Raises an event on the call's application: 0 handed over, 1 no
// application (traced).
int sipRaiseOnAppl(cSipContext* ctx, int32_t event, void* data);
// The media-information event (207) carries either a request record
// (cSipCtxApplRequest: the application sends a re-INVITE) or a response
// record (cSipCtxApplResponse: it answers the pending INVITE). Raised
// through these, the application tells which by
// sipMediaInfoRecordIsResponse() while it handles the event. 0 handed over,
// 1 no application.
int sipRaiseMediaInfo(cSipContext* ctx, cSipCtxApplRequest& request);
int sipRaiseMediaInfo(cSipContext* ctx, cSipCtxApplResponse& response);
// True while a media-information event with a response record is handled
// on this thread.
bool sipMediaInfoRecordIsResponse();
// An internal request (send-request event; "ACK" the send-ACK event) with
// the release cause (0 none): 0 handed over, 1 no application.
int sipSendApplRequest(cSipContext* ctx, const std::string& method, int releaseCause);
// A response of the status code to the method's request, raised by its
// class: 0 handed over, 1 no application.
int sipSendApplResponse(cSipContext* ctx, const std::string& method, int statusCode);
// Fills a RELEASE for the call from a SIP status code or cause, the
// location and the received message (may be null); dialog is the dialog the
// release ends (null: the call's own), which decides whether the call's JSON
// data goes with it.
void sipFormRelease(cSipContext* ctx, cUceRelease& rel, cSip* msg, int code, int location,
                    cSipDialogBase* dialog = nullptr);
// Sends a RELEASE to the call engine and records it as the last engine
// message; with waitForAck the call moves to Terminating under RELEASEACK
// supervision. 0 sent (and supervised), else the send's or the timer's
// result (the state then stays).
int sipSendReleaseToUce(cSipContext* ctx, cUceRelease& rel, bool waitForAck);
// The RELEASE of a cancelled INVITE: cause 16, RELEASEACK supervision, then
// Failure (QSIG calls stay in Terminating). The result of the send.
int sipSendReleaseAfter487(cSipContext* ctx, cSip* msg, int unused);
// A RELEASE from the SIP status code (location given), not supervised: 0
// sent, 1 not.
int sipSendReleaseForCode(cSipContext* ctx, int statusCode, int location);
// The engine's media change failed with the far end's error response: with
// a reply owed, a refusing MEDIAINFO (message id 84, the code) goes to the
// engine; then 481 releases the call (cause 16) and any other code returns
// it to Completed. 0, or the failed send's result (nothing else changes).
int sipSendMediaInfoActionNack(cSipContext* ctx, cSip* msg, int responseCode, int unused);
// The engine's media change refused for lack of resources (the MEDIAINFO's
// no-resources bit set): Completed once sent. The send's result.
int sipSendMediaInfoActionNack(cSipContext* ctx, int responseCode, bool flag);
// Authorisation check of a BYE: every request is authorised (0).
int sipValidateAuthorization(cSipContext* ctx, cSip* msg, const char* text);
// MEDIAINFO request of a received request that changes media (rec may be
// null): records the offer received and forms it with the request's
// tunnelled body; with buildOnly clear it is also sent. 0 done; else the request was answered 500 and the builder's
// failure is returned.
int sipConstructMediaInfoMessage(cSipContext* ctx, cUceMediaInfo& info, sip_msg_struct_t* rec, int32_t msgId,
                                 bool buildOnly);
// Answers the call's REFER with an error through the application: 0 handed
// over, or no application (traced: nothing can answer); 1 without a context.
int sipResponseToReferError(cSipContext* ctx, int statusCode);
// Holds a received REFER in the context until it can be handled (a newer
// one replaces and frees an older one); the context owns it afterwards and
// the thread no longer frees it. 0.
int queueSipMsg(cSipContext* ctx, sip_msg_struct_t* rec);
// Fills the multi-way call information of a blind transfer: the target
// (ReferToCpn) as number or URI, the referrer of a Referred-By with the
// header itself (1 to 968 characters) in the tunnelled area; for an AS-SIP
// transfer the embedded Replaces, the REFER id and the precedence; the
// embedded User-to-User header.
void processRefer_MWCIBlindXfer(cSipContext* ctx, cSip* sip, cUceMultiWayCallInfo& info);
// With "Quv/Sip/SupportUserToUserHeader" on, the User-to-User header
// embedded in the Refer-To URI goes into `pdu`, the area of `info`; a value
// that does not fit is traced and left out.
void processEmbeddedUserToUserHeaderInReferTo(cSipContext* ctx, cSip* sip, cUceMultiWayCallInfo& info,
                                              cUcePduInfo& pdu);
// Drops the SIP message the call held back (a REFER waiting for context
// information).
void deleteQueuedSipMsg(cSipContext* ctx);
// The partner process group's side of a context request (the 216-byte
// record of platform message 135): looks the replaced call up by its Call-ID
// (both ranges) and writes the answer into the record: 1 found, 2 not found;
// 0 when the record is refused (size, not from the other process group).
int32_t sipFillContextRequestAnswer(uint8_t* record, std::size_t size);
// Answers a context request: the record goes back with the answer as
// platform message 136 to the other group. 0 answered; 1 refused or not sent.
int sipAnswerContextRequest(const VytComMsg_t& msg);
// The call of this process (own range: firstRange) that a context request
// answer names; null (traced) when the record names none.
cSipContext* sipContextRequestOwner(const VytComMsg_t& msg, bool firstRange);
// On the call's thread: stores the partner's answer and, when a REFER waits
// for it, runs it on (event 137) and frees it; the wait and its timer end.
// The state machine's result, 0 when nothing waited, 1 on bad input.
int sipTakeContextRequestAnswer(cSipContext* ctx, const VytComMsg_t& msg);
// Runs a REFER held during a media change (the transfer-queued mark with
// the held message): 0 nothing held, else the REFER action's result; the
// REFER is freed unless it now waits for the partner.
int sipProcessQueuedTransferRequest(cSipContext* ctx);
