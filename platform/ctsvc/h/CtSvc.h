// The call-transfer service (service model 55), a stand-in plug-in of the
// call engine that carries out the blind and consultation transfers a CSTA
// request asks for (the consultation road: CtSvcConsult.h and the records
// at the end of this file).
//
// What it takes (multi-way call information of the call it runs in):
// - UCE_MWCI_BLIND_TRANSFER_REQ (2) with the CSTA-request mark, from the
//   transferring party D1's leg (first call);
// - UCE_MWCI_CANCEL_HANDOVER (161) in the second call of a transfer;
// - UCE_MWCI_CT_COMPLETE_PRIMARY (30) that it sent itself to the first call;
// - in the second call, the target's answer and its release before it;
// - of a consultation transfer: UCE_MWCI_CALL_TRANSFER_REQ from D1's leg
//   of the first call (with the CSTA-request mark, or a phone's without),
//   and in the second call its own UCE_MWCI_CALL_TRANSFER report, its
//   denials and completions, the acknowledgement of D1's released leg and
//   (a phone's) D2's leg's answer to its context update.
// Every other kind is left to the call (not traced: it is ordinary traffic).
//
// What it sends:
// - to the first call, for D1's CSTA side (model 119 on the A side, 120 on
//   the B side), CSTA information of kind 11 (`sCstaCallTransferData` at
//   byte 8 of the information data):
//   action 5 (denied) when the request cannot be carried out (no or an
//   unreadable destination, an unknown transfer type, no D2 leg), cause 0;
//   action 2 (blind-transfer set-up), partner context = the second call, as
//   soon as the second call exists;
//   action 3 (failed) with the RELEASE's cause value and release reason when
//   the target releases before it answers;
// - a SETUP to this engine that creates the second call: sent as if from D2's
//   leg (D2's signalling manager alias and leg context, call side 0), calling
//   party D2, called party the transfer destination, the transfer block `bt`
//   (partner context and call side of D1 in the first call, second-call kind
//   2, the transfer type as sub-kind, dialable target OND and target OND of a
//   hand-over to a device, D1's number and signalling manager alias) and a
//   start of this service;
// - to the first call, when the target answers: UCE_MWCI_CT_COMPLETE_PRIMARY
//   from D1's call side (answered, a transfer inside this system, kind 2,
//   the second call as the transferring-information context); the first call
//   then hands D2's leg over (nothing more goes to it from there) and is
//   released by this service (EvUCEReleaseReqS to the associator).
// A cancel in the second call hands D2's leg back (the second call no longer
// reaches it) and releases the second call.
// - when the target has not answered within the no-answer time (kNoAnswerKey)
//   the second call is ended the same way and the first call gets
//   UCE_MWCI_CT_TIME_OUT from D1's call side; once every model of the first
//   call saw it, the service raises there the release acknowledgement of the
//   A half call (event 15 of model 1) that closes the timed-out transfer for
//   the CSTA sides, and consumes it after them: the A half call itself is not
//   released (D2's leg never left the first call).
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceCsta.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"

namespace CTSVC
{
constexpr int32_t kServiceId = 55;
constexpr int32_t kCstaAModel = 119;
constexpr int32_t kCstaBModel = 120;

// Actions of the call-transfer CSTA information.
enum eCtSvcAction : int32_t
{
    CTSVC_REQUEST_COMPLETE = 0,
    CTSVC_BLIND_TRANSFER_SETUP = 2,
    CTSVC_BLIND_TRANSFER_FAIL = 3,
    CTSVC_BLIND_TRANSFER_DENIED = 5,
};

// The call-transfer CSTA information's own part (bytes 8.. of the data).
struct sCtSvcTransferInfo
{
    int32_t m_action;  // eCtSvcAction
    int32_t m_causeValue;
    int32_t m_releaseReason;
    sCommonContextId m_partnerContext;
    uint8_t m_congestion;
    uint8_t m_rsvd33[3];
};
static_assert(sizeof(sCtSvcTransferInfo) == 36);

// A blind-transfer request as read from the information.
struct sCtSvcRequest
{
    char m_destination[129];
    int32_t m_transferType;  // 1 single step, 2 voice mail, 3 silent, 4 seamless hand-over
    bool m_ownDevice;        // the destination is one of the user's own devices
    bool m_autoAnswer;
    sUceGenericAddressElement m_destinationElement;
    sUceGenericAddressElement m_transferringOnd;
    sOndGenericAddressElement m_transferredToOnd;
};

// Why a request is refused.
enum eCtSvcRefusal : int32_t
{
    CTSVC_OK = 0,
    CTSVC_NOT_A_REQUEST,   // another kind, or not from a CSTA request
    CTSVC_TOO_SHORT,       // fewer bytes than the request needs
    CTSVC_NO_DESTINATION,  // empty or unreadable destination
    CTSVC_UNKNOWN_TYPE,    // transfer type outside 1..4
};

// Reads a blind-transfer request from `len` bytes of multi-way call
// information (the sUceMWCInfo layout); never reads beyond `len`.
eCtSvcRefusal readBlindTransfer(const uint8_t* info, size_t len, sCtSvcRequest& out);

// Reads a phone's blind-transfer request (UCE_MWCI_BLIND_TRANSFER_REQ
// without the CSTA-request mark, as a signalling manager sends it for a
// REFER): the destination as in a CSTA one, the transfer type single step
// (a phone names none), no hand-over device. A request with the mark is
// CTSVC_NOT_A_REQUEST here.
eCtSvcRefusal readPhoneBlindTransfer(const uint8_t* info, size_t len, sCtSvcRequest& out);

// What the second call's SETUP is made of, taken from the first call.
struct sCtSvcFirstCall
{
    sCommonContextId m_context;       // the first call
    int32_t m_transferringSide;       // D1's call side, 0 A or 1 B
    sCommonContextId m_d2LegContext;  // D2's leg, as its signalling manager knows it
    char m_d2Alias[17];
    int32_t m_d2SmType;
    sUceGenericAddressElement m_d2Number;
    sUceGenericAddressElement m_d1Number;
    // D1's signalling manager: the transfer block names it as the
    // transferring party's, and the engine sends the second call towards
    // the target through it.
    char m_d1Alias[17];
};

// Builds the SETUP of the second call into `setup` (see the header comment).
void buildSecondCallSetup(const sCtSvcRequest& request, const sCtSvcFirstCall& first, cUceSetup& setup);

// The first call and D1's side named by a second call's SETUP; false when the
// SETUP is no second call of this service.
bool firstCallOf(const cUceSetup& setup, sCommonContextId& first, int32_t& transferringSide);

// The call-transfer CSTA information for D1's side `side` of `call`.
void buildTransferInfo(cCstaInformation& msg, const sCommonContextId& call, int32_t side, const char* alias,
                       const sCtSvcTransferInfo& info);

// The completion for D1's side `side` of `call`, naming `secondCall`.
void buildCompletion(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                     const sCommonContextId& secondCall);

// A completion this service sent (answered, inside this system, kind 2).
bool isOwnCompletion(const uint8_t* info, size_t len);

// The time-out of an unanswered transfer for D1's side `side` of `call`,
// naming `secondCall` (UCE_MWCI_CT_TIME_OUT, the completion's block with the
// call status "alerting").
void buildTimeOut(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                  const sCommonContextId& secondCall);

// A time-out this service sent.
bool isOwnTimeOut(const uint8_t* info, size_t len);

// A consultation-transfer request (UCE_MWCI_CALL_TRANSFER_REQ with the
// CSTA-request mark, from D1's side of the first call) as read from the
// information: the consultation call and D1's call side there.
struct sCtSvcConsultRequest
{
    sCommonContextId m_secondCall;
    int32_t m_d1SideInSecond;
    char m_partnerAlias[17];  // the engine that runs the consultation call, as the request names it (traced)
};

// Reads a consultation-transfer request from `len` bytes of multi-way call
// information; never reads beyond `len`. CTSVC_NO_DESTINATION: no
// consultation call or no call side of D1 in it.
eCtSvcRefusal readConsultTransfer(const uint8_t* info, size_t len, sCtSvcConsultRequest& out);

// The same of a phone's request (no CSTA-request mark, as a signalling
// manager sends it for a REFER with Replaces: the consultation call is the
// call the Replaces names, D1's side there the side of D1's leg in it). A
// request with the mark is CTSVC_NOT_A_REQUEST here.
eCtSvcRefusal readPhoneConsultTransfer(const uint8_t* info, size_t len, sCtSvcConsultRequest& out);

// The report of a consultation transfer to its second call (the partner
// named by the request): UCE_MWCI_CALL_TRANSFER from D1's side `side` of
// `secondCall`, consultation kind, the CSTA-request mark of a CSTA request
// (`csta`), partner = the first call and D1's side there; no sender context
// (the messages of this road between the two calls carry none).
void buildSecondCallReport(cUceMultiWayCallInfo& msg, const sCommonContextId& secondCall, int32_t side,
                           const char* alias, const sCommonContextId& firstCall, int32_t d1SideInFirst, bool csta);

// A report this service sent (either road); gives the first call and D1's
// side there.
bool readSecondCallReport(const uint8_t* info, size_t len, sCommonContextId& firstCall, int32_t& d1SideInFirst);

// The denial of a consultation transfer (UCE_MWCI_CALL_TRANSFER_DENIED,
// the CSTA-request mark, response code 0) from D1's side `side` of `call`.
void buildDenial(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                 const sCommonContextId& partner);

// A denial this service sent.
bool isOwnDenial(const uint8_t* info, size_t len);

// The completion of a consultation transfer from D1's side `side` of
// `call`: UCE_MWCI_CT_COMPLETE_PRIMARY in the first call, _SECONDARY in the
// second (answered, or alerting when the consulted party still rings; a
// transfer inside this system, attended kind 1), naming the other call as
// the transferring-information context.
void buildConsultCompletion(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                            const sCommonContextId& otherCall, bool primary, bool alerting = false);

// A consultation completion this service sent (either kind).
bool isOwnConsultCompletion(const uint8_t* info, size_t len);

// A phone's transfer failed: UCE_MWCI_CALL_TRANSFER_FAIL from D1's side
// `side` of the first call `call`, sent by the second call `secondCall`,
// with the target's release cause and the SIP answer to give the phone
// (0: the cause decides); no CSTA-request mark.
void buildPhoneFailure(cUceMultiWayCallInfo& msg, const sCommonContextId& call, int32_t side, const char* alias,
                       const sCommonContextId& secondCall, int32_t cause, int32_t sipCode);

// The release cause a target's SIP refusal stands for (486 busy: 17,
// 480 unavailable: 18, 603 declined: 21, ...), 0 for one without.
int32_t causeOfSipAnswer(int32_t sipCode);

// Such a failure (no CSTA-request mark); gives its cause and SIP answer.
bool readPhoneFailure(const uint8_t* info, size_t len, int32_t& cause, int32_t& sipCode);

// The transferred party's leg is told that it now belongs to `call`, on call
// side `side` there (UCE_MWCI_UPDATE_CTX_REQ to `leg`, sent by `call`: the
// update names `call` and the engine `alias`; its flip-side indicator is the
// new call side, which decides the side a calling leg's messages name).
void buildUpdateContext(cUceMultiWayCallInfo& msg, const sCommonContextId& leg, int32_t side, const char* alias,
                        const sCommonContextId& call);

// The leg's answer (UCE_MWCI_UPDATE_CTX_RESP); gives whether it took the
// update.
bool readUpdateAnswer(const uint8_t* info, size_t len, bool& updated);

// The setting that holds how long the second call's target may ring before
// the transfer times out, in milliseconds (0: no time-out).
constexpr const char* kNoAnswerKey = "Quv/CtSvc/NoAnswerTimer";
constexpr int32_t kNoAnswerDefaultMs = 30000;
}  // namespace CTSVC
