// The call state table of a SIP call leg: one action table per call state,
// each closed by the catch-all row, and the engine over them.
#include "sipStateTable.h"

#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipQsigAppl.h"
#include "sipRmInterface.h"
#include "sipRPriority.h"
#include "sipUceMsg.h"

namespace
{
// A leg starts here from either side: an INVITE from the network or a SIP_UCE_SETUP from the call
// engine. An ACK goes to sipMethodAck_401, because no dialog has been accepted yet that it could
// confirm. There is no timeout row and no CANCEL or BYE row, so those events fall through to
// HandleUnexpectedEvents.
constexpr sStateEvent EventForInitial[] = {
    {SIP_MSG_INVITE, sipMethodInvite},
    {SIP_MSG_ACK, sipMethodAck_401},
    {SIP_MSG_OPTIONS, sipMethodOptions},
    {SIP_UCE_SETUP, uceEventSetupRequest},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponseIgnore},
    {SIP_RESOURCE_ERROR, handleResourceError},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
// Evaluated by the compiler, so a malformed table stops the build instead of failing during a
// call. SIP_STATE_EVENT_DEFAULT names the event of the closing row; new rows go above that row.
// Each action table below is followed by the same check, and a new table needs its own.
static_assert(actionTableIsValid(EventForInitial, SIP_STATE_EVENT_DEFAULT));

// The incoming leg waits for the resource answer before its INVITE is taken further. CANCEL has
// its own handler here, as the caller may give up during the wait, and SIP_TIMEOUT_EVENT has a row
// that plain eInitial lacks. A repeated INVITE has no row and ends in HandleUnexpectedEvents.
constexpr sStateEvent EventForInitialRmBlocked[] = {
    {SIP_MSG_CANCEL, sipMethodCancelRmBlocked},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseInitialBlocked},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponseIgnore},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForInitialRmBlocked, SIP_STATE_EVENT_DEFAULT));

// The outgoing counterpart of the table above. It has no SIP message rows, only engine events,
// resource answers and the timeout. The reserve answer goes to handleRmReserveResponseCalling, the
// same handler that eCalling and its resource-blocked table use, so a change to that handler
// affects all three.
constexpr sStateEvent EventForInitialRmCallingBlocked[] = {
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_UCE_RELEASE, uceEventReleaseRmBlocked},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseCalling},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponseIgnore},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForInitialRmCallingBlocked, SIP_STATE_EVENT_DEFAULT));

// The INVITE is parked until the context information request is answered.
// SIP_CTX_INFO_REQ_CPUD_EARLY_ACK resumes it through sipMethodInviteContinueOnCpudCtxInfo, while
// the NACK goes to sipCpudResponse481. The timeout row covers the case where neither arrives, and
// a CANCEL during the wait has a handler of its own. Resource and engine events have no row here.
constexpr sStateEvent EventForInitialCtxInfoWait[] = {
    {SIP_MSG_CANCEL, sipMethodCancelCtxInfoWait},
    {SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, sipMethodInviteContinueOnCpudCtxInfo},
    {SIP_CTX_INFO_REQ_CPUD_EARLY_NACK, sipCpudResponse481},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForInitialCtxInfoWait, SIP_STATE_EVENT_DEFAULT));

// A leg pre-empted by another call learns of it from the engine's
// acknowledgement of a release it did not send.
int uceEventReleaseAckPreempted(void* ctx, void* msg)
{
    // The arguments arrive as void pointers and are cast back without a run-time check, so a row
    // naming this function must receive a cSipContext and a VytComMsg_t. The result of
    // preemptedLegAcknowledged is passed back unchanged. Calling, CallProceeding, Success and
    // Completed route SIP_UCE_RELEASEACK here; states that sent a release themselves use other
    // handlers for the same event.
    return cSipRPriority::preemptedLegAcknowledged(static_cast<cSipContext*>(ctx), static_cast<VytComMsg_t*>(msg));
}

// The leg has sent its INVITE and has no provisional answer beyond 100 yet. Responses 180, 181,
// 182 and 183 share sipResponseRinging. An INVITE arriving now goes to sipLoopDetection, whereas
// CallProceeding treats one as a modify request. 403 and 487 are events separate from
// SIP_MSG_ERROR, so although they use the same handler they need their own rows, or they would
// reach the catch-all. A release from the engine becomes uceEventRelease_Cancel, since the INVITE
// is still unanswered.
constexpr sStateEvent EventForCalling[] = {
    {SIP_UCE_RELEASEACK, uceEventReleaseAckPreempted},
    {SIP_MSG_TRYING, sipResponseTrying},
    {SIP_MSG_INVITE, sipLoopDetection},
    {SIP_MSG_FORWARDED, sipResponseRinging},
    {SIP_MSG_QUEUED, sipResponseRinging},
    {SIP_MSG_RINGING, sipResponseRinging},
    {SIP_MSG_SESSIONPROGRESS, sipResponseRinging},
    {SIP_MSG_200OK, sipResponse200OK},
    {SIP_MSG_300, sipResponse300},
    {SIP_MSG_301, sipResponse301},
    {SIP_MSG_302, sipResponse302},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_422, sipResponse422},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_487, sipResponseError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseCalling},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_UCE_RELEASE, uceEventRelease_Cancel},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_UCE_MEDIAINFO, uceEventMediaModifyNotAllow},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCalling, SIP_STATE_EVENT_DEFAULT));

// Much narrower than EventForCalling: from the network it takes BYE and INFO, and the responses to
// an INVITE have no row. The engine's release goes to uceEventRelease_Cancel_InBlockedState, which
// CallProceedingRmBlocked also uses, instead of the plain cancel handler. A resource release
// answer is handed to the ignoring handler here, while EventForCalling acts on it through
// handleRmReleaseResponse.
constexpr sStateEvent EventForCallingRmBlocked[] = {
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseCalling},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponseIgnore},
    {SIP_UCE_RELEASE, uceEventRelease_Cancel_InBlockedState},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_UCE_MEDIAINFO, uceEventMediaModifyNotAllow},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallingRmBlocked, SIP_STATE_EVENT_DEFAULT));

// The called side of an INVITE, where the engine supplies progress and answer and the network may
// still send CANCEL. The engine's SETUPACK, PROGRESS, ADDRCOMPL and ANSWER each have a handler of
// their own. This table is also one of three with a SIP_DIALOG_TIMEOUT row; the others are its
// Prack-blocked variant and Success. A reserve answer goes to handleRmReserveResponseProceeding in
// all three Proceeding tables.
constexpr sStateEvent EventForProceeding[] = {
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_422, sipResponse422},
    {SIP_UCE_SETUPACK, uceEventSetupAck},
    {SIP_UCE_PROGRESS, uceEventProgress},
    {SIP_UCE_ADDRCOMPL, uceEventAddrCompl},
    {SIP_UCE_ANSWER, uceEventAns},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_DIALOG_TIMEOUT, sipHandleDialogTimeout},
    {SIP_MSG_INVITE, sipMethodModifyRequest},
    {SIP_MSG_200OK, sipResponse200OK_Failure},
    {SIP_UCE_MEDIAINFO, uceEventSrvSideMediaInfoMsg},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_MSG_NOTIFY, sipMethodNotifyCallRelated},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseProceeding},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_INFO_REQUEST, uceEventInfoReq},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForProceeding, SIP_STATE_EVENT_DEFAULT));

// Answer, media information and MWC information from the engine go to uceEventQMediaMsgRmBlocked
// rather than to the handlers EventForProceeding names, so an answer is not acted on by
// uceEventAns while the resource answer is outstanding. Release and CANCEL keep their normal
// handlers, which lets the call be given up during the wait. ADDRCOMPL, INFO_REQUEST, INVITE and
// the dialog timeout have no row here.
constexpr sStateEvent EventForProceedingRmBlocked[] = {
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_422, sipResponse422},
    {SIP_UCE_SETUPACK, uceEventSetupAck},
    {SIP_UCE_PROGRESS, uceEventProgress},
    {SIP_UCE_ANSWER, uceEventQMediaMsgRmBlocked},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_MWC_INFO, uceEventQMediaMsgRmBlocked},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_MSG_200OK, sipResponse200OK_Failure},
    {SIP_UCE_MEDIAINFO, uceEventQMediaMsgRmBlocked},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_MSG_NOTIFY, sipMethodNotifyCallRelated},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseProceeding},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForProceedingRmBlocked, SIP_STATE_EVENT_DEFAULT));

// PRACK is the request that confirms a reliable provisional response. Until the block ends,
// PROGRESS, ADDRCOMPL, ANSWER and even RELEASE from the engine go to uceEventQMediaMsg. That is
// stricter than the resource-blocked table, where RELEASE goes straight to uceEventRelease. MWC
// information, on the other hand, is still handled directly by uceEventMWCInfo. A row moved
// between the two tables must therefore be checked against the kind of block, not copied as it is.
constexpr sStateEvent EventForProceedingPrackBlocked[] = {
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_UCE_PROGRESS, uceEventQMediaMsg},
    {SIP_UCE_ADDRCOMPL, uceEventQMediaMsg},
    {SIP_UCE_ANSWER, uceEventQMediaMsg},
    {SIP_UCE_RELEASE, uceEventQMediaMsg},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_DIALOG_TIMEOUT, sipHandleDialogTimeout},
    {SIP_MSG_INVITE, sipMethodModifyRequest},
    {SIP_MSG_200OK, sipResponse200OK_Failure},
    {SIP_UCE_MEDIAINFO, uceEventSrvSideMediaInfoMsg},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_MSG_NOTIFY, sipMethodNotifyCallRelated},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseProceeding},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_INFO_REQUEST, uceEventInfoReq},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForProceedingPrackBlocked, SIP_STATE_EVENT_DEFAULT));

// The calling side after the call has been taken up. Provisional responses now go to
// sipResponse18X instead of sipResponseRinging, an INVITE is a modify request, and 487 goes to
// sipHandle_487_Terminating instead of the general error handler. The same SIP event thus gets a
// different meaning from that in Calling, so the two tables cannot share rows blindly. PROGRESS
// from the engine is sent on by uceMsgToInfo, just like FACILITY.
constexpr sStateEvent EventForCallProceeding[] = {
    {SIP_UCE_RELEASEACK, uceEventReleaseAckPreempted},
    {SIP_MSG_RINGING, sipResponse18X},
    {SIP_MSG_FORWARDED, sipResponse18X},
    {SIP_MSG_QUEUED, sipResponse18X},
    {SIP_MSG_SESSIONPROGRESS, sipResponse18X},
    {SIP_MSG_301, sipResponse301},
    {SIP_MSG_302, sipResponse302},
    {SIP_MSG_200OK, sipResponse200OK},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_422, sipResponse422},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_UCE_RELEASE, uceEventRelease_Cancel},
    {SIP_UCE_PROGRESS, uceMsgToInfo},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_MSG_INVITE, sipMethodModifyRequest},
    {SIP_MSG_487, sipHandle_487_Terminating},
    {SIP_UCE_MEDIAINFO, uceEventClntSideMediaInfoMsg},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_MWCI_REMCTL_NOTIFY_REQ, handleRemCtrlMwciNotifyRequest},
    {SIP_MWCI_REMCTL_NOTIFY_RESP, handleRemCtrlMwciNotifyResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallProceeding, SIP_STATE_EVENT_DEFAULT));

// The peer can answer while the resource answer is still pending, so 200 OK has its own handler,
// sipResponse200OKRmBlocked. Media and MWC information from the engine go to
// uceEventQMediaMsgRmBlocked. A late 100 Trying is dropped by sipNoAction so that it does not
// count as unexpected. The reserve answer reaches handleRmReserveResponseB_Side, as in the other
// CallProceeding tables.
constexpr sStateEvent EventForCallProceedingRmBlocked[] = {
    {SIP_MSG_TRYING, sipNoAction},
    {SIP_MSG_SESSIONPROGRESS, sipResponse18X},
    {SIP_MSG_301, sipResponse301},
    {SIP_MSG_302, sipResponse302},
    {SIP_MSG_200OK, sipResponse200OKRmBlocked},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_UCE_RELEASE, uceEventRelease_Cancel_InBlockedState},
    {SIP_UCE_PROGRESS, uceMsgToInfo},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_MSG_487, sipHandle_487_Terminating},
    {SIP_UCE_MEDIAINFO, uceEventQMediaMsgRmBlocked},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_MWC_INFO, uceEventQMediaMsgRmBlocked},
    {SIP_MWCI_REMCTL_NOTIFY_REQ, handleRemCtrlMwciNotifyRequest},
    {SIP_MWCI_REMCTL_NOTIFY_RESP, handleRemCtrlMwciNotifyResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallProceedingRmBlocked, SIP_STATE_EVENT_DEFAULT));

// This differs from EventForCallProceeding in two rows: RELEASE goes to uceEventQMediaMsg instead
// of uceEventRelease_Cancel, and there is no RELEASEACK row. The remaining rows are repeated, so a
// change to a row in one table usually has to be made in the other as well.
constexpr sStateEvent EventForCallProceedingPrackBlocked[] = {
    {SIP_MSG_RINGING, sipResponse18X},
    {SIP_MSG_FORWARDED, sipResponse18X},
    {SIP_MSG_QUEUED, sipResponse18X},
    {SIP_MSG_SESSIONPROGRESS, sipResponse18X},
    {SIP_MSG_301, sipResponse301},
    {SIP_MSG_302, sipResponse302},
    {SIP_MSG_200OK, sipResponse200OK},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_422, sipResponse422},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_UCE_RELEASE, uceEventQMediaMsg},
    {SIP_UCE_PROGRESS, uceMsgToInfo},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_MSG_INVITE, sipMethodModifyRequest},
    {SIP_MSG_487, sipHandle_487_Terminating},
    {SIP_UCE_MEDIAINFO, uceEventClntSideMediaInfoMsg},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_MWCI_REMCTL_NOTIFY_REQ, handleRemCtrlMwciNotifyRequest},
    {SIP_MWCI_REMCTL_NOTIFY_RESP, handleRemCtrlMwciNotifyResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallProceedingPrackBlocked, SIP_STATE_EVENT_DEFAULT));

// The leg has been answered and the ACK from the caller is awaited; sipMethodAck_Success is used
// in this table alone. Media information goes to uceEventQMediaMsg, because a new offer must not
// overtake the INVITE exchange that is still open. SETUPACK and ADDRCOMPL use the transferred-leg
// handlers, as in Completed, but ANSWER goes to uceEventAnsSuccess here and to
// uceEventAnsTransferredLeg there.
constexpr sStateEvent EventForSuccess[] = {
    {SIP_UCE_RELEASEACK, uceEventReleaseAckPreempted},
    {SIP_MSG_INVITE, sipMethodModifyRequest},
    {SIP_MSG_ACK, sipMethodAck_Success},
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_UCE_PROGRESS, uceEventProgress},
    {SIP_UCE_ANSWER, uceEventAnsSuccess},
    {SIP_UCE_SETUPACK, uceEventSetupAckTransferredLeg},
    {SIP_UCE_ADDRCOMPL, uceEventAddrComplTransferredLeg},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_DIALOG_TIMEOUT, sipHandleDialogTimeout},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_UCE_MEDIAINFO, uceEventQMediaMsg},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseA_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForSuccess, SIP_STATE_EVENT_DEFAULT));

// The set-up has failed and the leg is waiting for the last answers. SIP_UCE_RELEASEACK has its
// own variant, uceEventReleaseAck_Failure, and a resource update answer goes to
// handleRmUpdateResponseFailure, which no other table uses. A set-up confirmation may still come
// in late; it goes to handleUceEventSetupCnfCancelTimer, as in Terminated, and not to the normal
// uceEventSetupCnf.
constexpr sStateEvent EventForFailure[] = {
    {SIP_MSG_200OK, sipResponse200OK_Failure},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_MSG_487, sipHandle_487_Terminating},
    {SIP_UCE_RELEASEACK, uceEventReleaseAck_Failure},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_UCE_SETUPCONFIRM, handleUceEventSetupCnfCancelTimer},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponseFailure},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForFailure, SIP_STATE_EVENT_DEFAULT));

// The established call. A new INVITE from the peer is a modify request, and media information from
// the engine goes to uceEventMediaModify_req, so either side can ask for a media change. REFER and
// its extension are accepted here and in the resource-blocked variant. The transferred-leg rows
// let a leg that is already up receive set-up events such as SETUPACK and ANSWER, which otherwise
// belong to a call being built.
constexpr sStateEvent EventForCompleted[] = {
    {SIP_MSG_INVITE, sipMethodModifyRequest},
    {SIP_UCE_RELEASEACK, uceEventReleaseAckPreempted},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_REFER, sipMethodRefer},
    {SIP_REFER_EXTENSION, sipMethodExtRefer},
    {SIP_MSG_200OK, sipResponse200OK_Completed},
    {SIP_MSG_ACK, sipMethodAck},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_MEDIAINFO, uceEventMediaModify_req},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_UCE_PROGRESS, uceMsgToInfo},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_NOTIFY, sipMethodNotifyCallRelated},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_UCE_SETUPACK, uceEventSetupAckTransferredLeg},
    {SIP_UCE_ADDRCOMPL, uceEventAddrComplTransferredLeg},
    {SIP_UCE_ANSWER, uceEventAnsTransferredLeg},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCompleted, SIP_STATE_EVENT_DEFAULT));

// Media information goes to uceEventQMediaMsgRmBlocked, so a further media change is not begun
// through uceEventMediaModify_req during the wait. MWC information goes to sipHandleMWCIEventMsg,
// as in the blocked tables of MediaModify, MediaCnfr and CallTransfer, but not in those of the
// earlier call states. Release, BYE and REFER keep the handlers they have in Completed. An INVITE
// from the peer has no row and reaches the catch-all.
constexpr sStateEvent EventForCompletedRmBlocked[] = {
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_REFER, sipMethodRefer},
    {SIP_REFER_EXTENSION, sipMethodExtRefer},
    {SIP_MSG_200OK, sipResponse200OK_Completed},
    {SIP_MSG_ACK, sipMethodAck},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_MEDIAINFO, uceEventQMediaMsgRmBlocked},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_MWC_INFO, sipHandleMWCIEventMsg},
    {SIP_MSG_INFO, sipMethodInfo},
    {SIP_MSG_200OK_INFO, sipResponse200OkInfo},
    {SIP_UCE_PROGRESS, uceMsgToInfo},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCompletedRmBlocked, SIP_STATE_EVENT_DEFAULT));

// A media change is under way, and the state decides how the same events are read.
// SIP_UCE_MEDIAINFO goes to uceEventMediaModify_ACK, where Completed would use
// uceEventMediaModify_req, and 200 OK goes to sipResponse200OK_MediaModify. A release also has its
// own handler, uceEventRelease_MediaModify, because an exchange with the peer is still open.
constexpr sStateEvent EventforMediaModify[] = {
    {SIP_MSG_TRYING, sipResponseTrying},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_200OK, sipResponse200OK_MediaModify},
    {SIP_MSG_422, sipResponse422},
    {SIP_MSG_ACK, sipMethodAck},
    {SIP_MSG_REFER, sipMethodRefer},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_MEDIAINFO, uceEventMediaModify_ACK},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_UCE_RELEASE, uceEventRelease_MediaModify},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_MSG_487, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    // The engine's answer to the leg's SETUPACK may come after the device
    // answered and began a media change (a busy engine): taken as in
    // Completed.
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventforMediaModify, SIP_STATE_EVENT_DEFAULT));

// Media information goes to uceEventQMediaMsgRmBlocked instead of being taken as the reply to the
// change. Release goes to the plain uceEventRelease, not to the MediaModify variant used in the
// unblocked table. Error responses, 403 and 422 keep the same handlers as there.
constexpr sStateEvent EventforMediaModifyRmBlocked[] = {
    {SIP_MSG_TRYING, sipResponseTrying},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_422, sipResponse422},
    {SIP_MSG_ACK, sipMethodAck},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_MEDIAINFO, uceEventQMediaMsgRmBlocked},
    {SIP_UCE_MWC_INFO, sipHandleMWCIEventMsg},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventforMediaModifyRmBlocked, SIP_STATE_EVENT_DEFAULT));

// Here the leg waits for the engine to confirm media, so SIP_UCE_MEDIAINFO is the event that moves
// it on, through uceEventMediaCnfr. MWC information has a variant for this state alone,
// uceEventMWCInfoCnfr. A reserve answer goes to handleRmReserveResponseA_Side, as in Success,
// whereas Completed and MediaModify use the B_Side handler.
constexpr sStateEvent EventforMediaCnfr[] = {
    {SIP_MSG_TRYING, sipResponseTrying},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_MSG_REFER, sipMethodRefer},
    {SIP_UCE_MEDIAINFO, uceEventMediaCnfr},
    {SIP_UCE_MWC_INFO, uceEventMWCInfoCnfr},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseA_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventforMediaCnfr, SIP_STATE_EVENT_DEFAULT));

// The confirmation itself is held back from uceEventMediaCnfr: SIP_UCE_MEDIAINFO goes to
// uceEventQMediaMsgRmBlocked. BYE, CANCEL, error responses and the engine's release still act at
// once, with the same handlers as in the unblocked table.
constexpr sStateEvent EventforMediaCnfrRmBlocked[] = {
    {SIP_MSG_TRYING, sipResponseTrying},
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_CANCEL, sipMethodCancel},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_UCE_MEDIAINFO, uceEventQMediaMsgRmBlocked},
    {SIP_UCE_MWC_INFO, sipHandleMWCIEventMsg},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_FACILITY, uceMsgToInfo},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_MSG_403, sipResponseError},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventforMediaCnfrRmBlocked, SIP_STATE_EVENT_DEFAULT));

// The call is ending while a media change is still open, so both exchanges have to be brought to a
// close. 200 OK, 487 and the engine's release acknowledgement therefore have variants of their
// own, while BYE and the resource reserve and update answers share the handlers of Terminating.
// ACK goes to the ordinary sipMethodAck.
constexpr sStateEvent EventforMediaModifyTerminating[] = {
    {SIP_MSG_BYE, sipMethodBye_Terminating},
    {SIP_MSG_ACK, sipMethodAck},
    {SIP_MSG_200OK, sipResponse200OK_MediaModifyTerminating},
    {SIP_UCE_RELEASEACK, uceEventReleaseAck_MediaModifyTerminating},
    {SIP_MSG_487, sipHandle_487_MediaModifyTerminating},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseTerminating},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponseTerminating},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventforMediaModifyTerminating, SIP_STATE_EVENT_DEFAULT));

// Messages can cross the release. For example, a cancelled INVITE normally ends in 487, but the
// peer may already have sent 180 or 200 OK. The five provisional responses and a late SETUPCONFIRM
// are therefore dropped by sipNoAction, which keeps them out of HandleUnexpectedEvents, while 200
// OK and the other final responses have real handlers. This is the one table with rows for
// SIP_MSG_OTHER_2XX and SIP_MSG_OTHER_3XX.
constexpr sStateEvent EventForTerminating[] = {
    {SIP_MSG_ACK, sipMethodAck_Terminating},
    {SIP_MSG_BYE, sipMethodBye_Terminating},
    {SIP_MSG_CANCEL, sipMethodCancel_Terminating},
    {SIP_MSG_200OK, sipResponse200OK_Terminating},
    {SIP_MSG_FORWARDED, sipNoAction},
    {SIP_MSG_QUEUED, sipNoAction},
    {SIP_MSG_SESSIONPROGRESS, sipNoAction},
    {SIP_MSG_487, sipHandle_487_Terminating},
    {SIP_MSG_TRYING, sipNoAction},
    {SIP_MSG_RINGING, sipNoAction},
    {SIP_MSG_ERROR, sipResponseError_Terminating},
    {SIP_UCE_SETUPCONFIRM, sipNoAction},
    {SIP_UCE_RELEASEACK, uceEventReleaseAck},
    {SIP_UCE_RELEASE, uceEventRelease_Terminating},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError_Terminating},
    {SIP_MSG_422, sipResponseFinal_Terminating},
    {SIP_MSG_301, sipResponseFinal_Terminating},
    {SIP_MSG_302, sipResponseFinal_Terminating},
    {SIP_MSG_300, sipResponseFinal_Terminating},
    {SIP_MSG_OTHER_3XX, sipResponseFinal_Terminating},
    {SIP_MSG_OTHER_2XX, sipResponseFinal_Terminating},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseTerminating},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponseTerminating},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForTerminating, SIP_STATE_EVENT_DEFAULT));

// What remains is the resource side: its three answers use the same handlers as in Terminating,
// and the two timeouts end a wait that gets no answer. SIP messages and engine events have no row
// and go to the catch-all.
constexpr sStateEvent EventForTerminatingWaitForRm[] = {
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseTerminating},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponseTerminating},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForTerminatingWaitForRm, SIP_STATE_EVENT_DEFAULT));

// Here the engine's events matter, and neither SIP messages nor resource answers have a row.
// SETUPCONFIRM, which Terminating drops through sipNoAction, must reach
// cSipRPriority::setupConfirmedWhileWaiting in this state. RELEASE and RELEASEACK are handled as
// in Terminating.
constexpr sStateEvent EventForTerminatingWaitForPreemption[] = {
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_RELEASEACK, uceEventReleaseAck},
    {SIP_UCE_RELEASE, uceEventRelease_Terminating},
    {SIP_UCE_SETUPCONFIRM, cSipRPriority::setupConfirmedWhileWaiting},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForTerminatingWaitForPreemption, SIP_STATE_EVENT_DEFAULT));

// The call is over and the engine's release acknowledgement leads to sipCleanupAction, which no
// other table names. Repeated or crossing messages from the peer are still expected: CANCEL and
// BYE have their own _Terminated handlers, and 200 OK and 487 reuse those of Terminating. Resource
// update and release answers may also still arrive.
constexpr sStateEvent EventForTerminated[] = {
    {SIP_MSG_CANCEL, sipMethodCancel_Terminated},
    {SIP_MSG_BYE, sipMethodBye_Terminated},
    {SIP_UCE_RELEASEACK, sipCleanupAction},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_MSG_487, sipHandle_487_Terminating},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponseTerminating},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_UCE_SETUPCONFIRM, handleUceEventSetupCnfCancelTimer},
    {SIP_MSG_403, sipResponseError},
    {SIP_MSG_200OK, sipResponse200OK_Terminating},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForTerminated, SIP_STATE_EVENT_DEFAULT));

// The leg is being transferred. A release acknowledgement is dropped by sipNoAction, so it does
// not start the clean-up it would cause in Terminated. 200 OK and media information use the same
// handlers as in Completed. REFER has no row, so a second one during the transfer reaches
// HandleUnexpectedEvents.
constexpr sStateEvent EventForCallTransfer[] = {
    {SIP_MSG_BYE, sipMethodBye},
    {SIP_MSG_CANCEL, sipMethodCancel_Terminated},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_RELEASEACK, sipNoAction},
    {SIP_UCE_ADDRCOMPL, uceEventAddrCompl},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_MWC_INFO, uceEventMWCInfo},
    {SIP_UCE_MEDIAINFO, uceEventMediaModify_req},
    {SIP_MSG_200OK, sipResponse200OK_Completed},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_MSG_403, sipResponseError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallTransfer, SIP_STATE_EVENT_DEFAULT));

// As in the unblocked table, SIP_UCE_RELEASEACK is dropped and RELEASE acts at once. MWC
// information goes to sipHandleMWCIEventMsg, and the reserve answer that the leg is waiting for
// goes to handleRmReserveResponseB_Side.
constexpr sStateEvent EventForCallTransferRmBlocked[] = {
    {SIP_MSG_BYE, sipMethodBye_Terminated},
    {SIP_MSG_CANCEL, sipMethodCancel_Terminated},
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_RELEASEACK, sipNoAction},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_TRANSACTION_TIMEOUT, sipHandleTxTimeout},
    {SIP_UCE_MWC_INFO, sipHandleMWCIEventMsg},
    {SIP_MSG_200OK, sipResponse200OK_Completed},
    {SIP_MSG_ERROR, sipResponseError},
    {SIP_TRANSPORT_ERROR, handleTransportError},
    {SIP_RM_RESERVE_RESPONSE, handleRmReserveResponseB_Side},
    {SIP_RM_UPDATE_RESPONSE, handleRmUpdateResponse},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_MSG_403, sipResponseError},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallTransferRmBlocked, SIP_STATE_EVENT_DEFAULT));

// No SIP message has a row in this state; the leg listens to the engine, the resource release
// answer and the timeout. The release goes to the plain uceEventRelease and not to the cancelling
// variant used in Calling.
constexpr sStateEvent EventForCallingDLPBlocked[] = {
    {SIP_UCE_RELEASE, uceEventRelease},
    {SIP_UCE_SETUPCONFIRM, uceEventSetupCnf},
    {SIP_TIMEOUT_EVENT, sipHandleTimeout},
    {SIP_RM_RELEASE_RESPONSE, handleRmReleaseResponse},
    {SIP_STATE_EVENT_DEFAULT, HandleUnexpectedEvents},
};
static_assert(actionTableIsValid(EventForCallingDLPBlocked, SIP_STATE_EVENT_DEFAULT));

} // namespace

// Maps a state to its action table, using the same row type as the action tables, with a table in
// place of a handler. sipState combines a main state with a sub-state into a separate key:
// eCalling, eCalling with eRmBlocked and eCalling with eDlpBlocked are three rows with three
// tables. The two Prack-blocked states are main states of their own. A new state needs a row here,
// above the STATE_TABLE_END row, whose null table marks the end.
constexpr sStateEvent sipUAStateTable[] = {
    {eInitial, EventForInitial},
    {sipState(eInitial, eRmBlocked), EventForInitialRmBlocked},
    {sipState(eInitial, eCallingRmBlocked), EventForInitialRmCallingBlocked},
    {sipState(eInitial, eCtxInfoWait), EventForInitialCtxInfoWait},
    {eCalling, EventForCalling},
    {sipState(eCalling, eRmBlocked), EventForCallingRmBlocked},
    {eProceeding, EventForProceeding},
    {sipState(eProceeding, eRmBlocked), EventForProceedingRmBlocked},
    {eProceedingPrackBlocked, EventForProceedingPrackBlocked},
    {eCallProceeding, EventForCallProceeding},
    {sipState(eCallProceeding, eRmBlocked), EventForCallProceedingRmBlocked},
    {eCallProceedingPrackBlocked, EventForCallProceedingPrackBlocked},
    {eSuccess, EventForSuccess},
    {eFailure, EventForFailure},
    {eCompleted, EventForCompleted},
    {sipState(eCompleted, eRmBlocked), EventForCompletedRmBlocked},
    {eMediaModify, EventforMediaModify},
    {sipState(eMediaModify, eRmBlocked), EventforMediaModifyRmBlocked},
    {eWaitForMediaCnfr, EventforMediaCnfr},
    {sipState(eWaitForMediaCnfr, eRmBlocked), EventforMediaCnfrRmBlocked},
    {eMediaModifyTerminating, EventforMediaModifyTerminating},
    {eTerminating, EventForTerminating},
    {sipState(eTerminating, eWaitForRm), EventForTerminatingWaitForRm},
    {sipState(eTerminating, ePreemptionRmBlocked), EventForTerminatingWaitForPreemption},
    {eTerminated, EventForTerminated},
    {eCallTransfer, EventForCallTransfer},
    {sipState(eCallTransfer, eRmBlocked), EventForCallTransferRmBlocked},
    {sipState(eCalling, eDlpBlocked), EventForCallingDLPBlocked},
    {STATE_TABLE_END, nullptr},
};
// The same kind of compile-time check for the outer table: a state row that breaks its rules fails
// the build. It stands after the table because it reads the finished constant.
static_assert(stateTableIsValid(sipUAStateTable, SIP_STATE_EVENT_DEFAULT));

// One constant engine object over the table, so what differs from call to call has to live in the
// context passed to the handlers, not here. The table is a compile-time constant and is ready
// before this object is constructed. HandleUnexpectedEvents is given here as well as in the
// closing row of each action table; replacing the fallback means changing both places.
const cStateEventMachine SipStateEngine(sipUAStateTable, "sipUAStateTable", SIP_STATE_EVENT_DEFAULT,
                                        HandleUnexpectedEvents);
