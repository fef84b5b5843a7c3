// Interworking between a SIP call leg and the call engine: the record that
// the call-engine message builders take, and the actions that the call state
// table runs for call-engine messages.
//
// Every action takes the call's context and the platform message
// (VytComMsg_t) whose data is the call-engine message, and answers 0
// (handled), 1 (failed: missing context, message or application; traced) or
// 2 (not expected in this state; the caller reports it). An action changes
// the call state itself.
#pragma once

#include "sipMsgIds.h"

#include <cstdint>
#include <string>
#include <vector>

class cSip;
class cSipContext;
class cUcePduInfo;
struct VytComMsg_t;
class cSipDialogBase;
struct sip_msg_struct_t;
struct cUceBaseMsg;
struct cUceSetup;
struct cUceSetupAck;
struct LI_Mime;
struct cUceAddrCompl;
struct cUceAnswer;
struct cUceProgress;
struct cUceFacility;
struct cUceInformation;
struct cUceMediaInfo;
struct sipp_xbrandel_call_type;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

// What a call-engine message builder works from: the received SIP message,
// the endpoint's translation data, the message to fill, a body to tunnel and
// the dialog. The typed accessors give the message only when it is of that
// type (null otherwise), so a builder never fills the wrong layout.
class cEventData
{
public:
    cEventData() = default;
    cEventData(sip_msg_struct_t* rec, cSip* sip, XLA::XlaEpInfoReplyMsg* epInfo, cUceBaseMsg* msg)
        : m_sipMsg(rec), m_sip(sip), m_epInfo(epInfo), mp_uce_msg(msg)
    {
    }

    cUceSetup* getUceSetup() const;
    cUceAddrCompl* getUceAddrCompl() const;
    cUceAnswer* getUceAnswer() const;
    cUceProgress* getUceProgress() const;
    cUceFacility* getUceFacility() const;
    cUceInformation* getUceInformation() const;

    sip_msg_struct_t* m_sipMsg = nullptr;       // the received message as carried between threads
    cSip* m_sip = nullptr;                      // its parsed form; may be null
    XLA::XlaEpInfoReplyMsg* m_epInfo = nullptr; // translation data of the endpoint
    cUceBaseMsg* mp_uce_msg = nullptr;          // the call-engine message to fill
    const uint8_t* m_tunnelBody = nullptr;      // body to tunnel (QSIG or transit MIME)
    uint32_t m_tunnelBodySize = 0;
    const char* m_headerText = nullptr;         // header lines passed on transparently; may be null
    uint8_t* m_replaces = nullptr;              // Replaces supported for this INVITE
    cSipDialogBase* m_dialog = nullptr;         // dialog of the message; may be null
};

// SIP events that the actions raise on the call's application.
enum eUceApplEvent : int32_t
{
    UCE_APPL_SETUP = 201,
    UCE_APPL_ADDR_COMPLETE = 202,
    UCE_APPL_ANSWER = 203,
    UCE_APPL_RELEASE = 204,
    UCE_APPL_RELEASE_ERROR = 205,
    UCE_APPL_RELEASE_ACK = 206,
    UCE_APPL_MEDIA_INFO = 207,
    UCE_APPL_MWC_INFO = 208,
    UCE_APPL_PROGRESS = 209,
    UCE_APPL_MEDIA_INFO_ACK = 211,
    UCE_APPL_MEDIA_INFO_CNFR = 212,
    UCE_APPL_FACILITY = 213,
    UCE_APPL_RELEASE_CANCEL = 216,
    UCE_APPL_SETUP_ACK = 222,
};

// ---- actions of the call state table for call-engine messages ----

// Default action of every state: the event is dropped (2; 1 without context).
int HandleUnexpectedEvents(void* ctx, void* msg);

// Set-up: a SETUP for an outgoing leg, SETUPACK, SETUPCONFIRM.
int uceEventSetupRequest(void* ctx, void* msg);
// The rest of an engine SETUP for an outgoing leg once no bandwidth answer
// is awaited: admission, the call's optional data and event 201 on the
// application. Results as the actions'.
int uceEventSetupRequestContinue(cSipContext* ctx, const VytComMsg_t* msg);
int uceEventSetupAck(void* ctx, void* msg);
int uceEventSetupCnf(void* ctx, void* msg);
// A connected leg that a transfer moves into another engine call (the
// context's transfer call): that call's SETUPACK is confirmed to it, its
// ADDRCOMPL kept from the phone, its ANSWER makes it the leg's engine call
// and offers the phone the answer's SDP in a re-INVITE. From any other
// sender they are unexpected.
int uceEventSetupAckTransferredLeg(void* ctx, void* msg);
int uceEventAddrComplTransferredLeg(void* ctx, void* msg);
int uceEventAnsTransferredLeg(void* ctx, void* msg);
// The engine's ANSWER before the phone's ACK (Success): one of the call
// the leg is transferred into waits in the media queue, any other is
// uceEventAns's.
int uceEventAnsSuccess(void* ctx, void* msg);
int handleUceEventSetupCnfCancelTimer(void* ctx, void* msg);
// Address complete, progress, answer, facility relayed as INFO.
int uceEventAddrCompl(void* ctx, void* msg);
int uceEventProgress(void* ctx, void* msg);
int uceEventAns(void* ctx, void* msg);
int uceMsgToInfo(void* ctx, void* msg);
// The ANSWER once nothing holds it back: the 200 OK handed to the
// application (SDP when sendSdp or the exchange asks for it). 0, or 1 (the
// call released) without application.
int uceEventAnsContinue(cSipContext* ctx, const VytComMsg_t* msg, int sendSdp);
// The ADDRCOMPL step after its bandwidth hook (a continuation runs it with
// the kept message once the reservation it waited for is made).
int uceEventAddrComplContinue(cSipContext* ctx, const VytComMsg_t* msg, bool withSdp, bool sdpChanged);
// The ANSWER of a QSIG call: the QSIG data and transit body go to the
// application with the 200 OK request; the call is Completed unless a
// further ANSWER waits in the media queue. 0.
int uceEventAnsQsigContinue(cSipContext* ctx, const VytComMsg_t* msg, const std::string& headerText, int sendSdp);
// Release and its acknowledgement.
int uceEventRelease(void* ctx, void* msg);
int uceEventRelease_Cancel(void* ctx, void* msg);
int uceEventRelease_MediaModify(void* ctx, void* msg);
int uceEventRelease_Terminating(void* ctx, void* msg);
int uceEventReleaseAck(void* ctx, void* msg);
int uceEventReleaseAck_Failure(void* ctx, void* msg);
int uceEventReleaseAck_MediaModifyTerminating(void* ctx, void* msg);
// Multi-way call information.
int uceEventMWCInfo(void* ctx, void* msg);
int uceEventMWCInfoCnfr(void* ctx, void* msg);
int sipHandleMWCIEventMsg(void* ctx, void* msg);
// Media information.
int uceEventQMediaMsg(void* ctx, void* msg);
int uceEventMediaModifyNotAllow(void* ctx, void* msg);
int uceEventSrvSideMediaInfoMsg(void* ctx, void* msg);
int uceEventClntSideMediaInfoMsg(void* ctx, void* msg);
int uceEventMediaModify_req(void* ctx, void* msg);
int uceEventMediaModify_ACK(void* ctx, void* msg);
int uceEventMediaCnfr(void* ctx, void* msg);

// The engine's media request for an endpoint that must not receive an
// INVITE without SDP, once the bandwidth step let it go: the prepared
// MEDIAINFO goes to the engine and the call waits for its confirmation. 0
// sent, else the send's result.
int uceEventMWCIMediaMod_suppressINVwithNoSDP_Cont(cSipContext* ctx, cUceMediaInfo* info);
// A new Via branch for the request that ends or replaces an open media
// exchange ("z9hG4bKSNCLLC" and decimal digits), kept in the context.
void sipNewCollisionBranch(cSipContext* ctx);

// ---- provisional responses for the engine's event types ----

// 180, 181, 182 or 183 for an event type of the call engine.
int sipConvertEventToMsgType(int32_t eventType);
// The eSipMsgId of a provisional response code (63 for codes not 181-183).
eSipMsgId sipConvertEventToSipMsgId(int code);
// The provisional response for an ADDRCOMPL: its event type when the far
// end is SIP, else 183 for backward call indicators other than 1, else 180.
int get_18XType(const cUceAddrCompl* acm);
// The same, traced for the call.
int get_18XType(const cUceAddrCompl* acm, const cSipContext* ctx);
// A refusal of the user (403) becomes a global one (603); every other code
// stays.
int convert4xxCauseto6xx(int code);

// ---- the engine's SDP against the engine-side SDP of the call ----

class cSdpNegotiator;
// 1 when the message's SDP is to be sent on (it differs from the
// engine-side SDP by body or origin line, as "Quv/Sip/CompareSdpBody"
// says, or there is none to compare with), 0 when identical.
int compareUceSideSDP(cSipContext* ctx, const cSdpNegotiator* sdp);
// Whether the call's engine-side SDP holds SDP.
bool uceSdp(const cSipContext* ctx);
// An ADDRCOMPL or PROGRESS that carries SDP with far-end ringback: true,
// and sdpHasChanged set (new-SDP bit, else the comparison); otherwise false
// with the flag untouched. Nothing is stored.
bool uceEventHandleSdp(cSipContext* ctx, const cUceBaseMsg* msg, bool& sdpHasChanged);

// ---- an engine SETUP for an outgoing leg ----

// The SETUPACK waits for the DLP query of the call application.
bool isDlpCall(const cUceSetup& setup);
// The SETUPACK waits for admission: EXO or silent monitoring, intrusion,
// intercom or forced release.
bool delaySetupAck(const cUceSetup& setup);
// Sends the SETUPACK and starts the SETUPCONFIRM supervision: 0 running,
// 1 not sent (nothing started), else the timer's result.
int sendSetupAck(cUceSetupAck& ack, cSipContext* ctx);
// "LI,caseid=...,seq=a;b,sysid=...,dir=N[,cugid=...]" of a lawful-
// interception record: 0, or 1 (text emptied) for an unknown direction.
int sipFormLiMessage(const LI_Mime& li, std::string& out);
// Re-offers the engine-side SDP with a new origin version for a CSTA
// hand-over (the SETUP's SDP when the call has none yet).
void uceEventSetupSetHandoverData(cSipContext* ctx, const cUceSetup& setup);

// The contact address of the endpoint that sent msg: "eplid|elid[|evlid]"
// of its top Contact (each cut to 15 characters, or before an early ':'),
// else the top Contact's host, else empty.
std::string getContactFromEpId(cSip* msg);

// The call-type tokens of a message, parsed on first use; null without the
// header (or without message).
const sipp_xbrandel_call_type* sipCallTypeOf(cSip* msg);
// Class mark of a call of the external public network.
constexpr uint32_t kClassMarkExternalPublic = 4;
// The message's top Contact carries the "isfocus" parameter (a conference
// focus).
bool sipTopContactIsFocus(cSip* msg);

// The request URI of an emergency call routed by this switch into the
// SETUP's URN field ("tel:", "sip:" or "sips:" forms; other schemes leave
// it empty).
struct sNG911Data;
void updateRequestUriInSetup(sNG911Data* data, cUceSetup& setup, cSip* msg);

// ---- set-up support of the trunk and QSIG applications ----

// Endpoint data of the SETUP's called endpoint: by the SETUP's endpoint id,
// or (id below 1) by called user at the system's virtual address. 0 found
// and reply filled.
int queryXlaEndpointAttrfromSetupRequest(XLA::XlaEpInfoReplyMsg& reply, const cUceSetup& setup, cSipContext* ctx);
// A dummy engine-side SDP from the configured dummy address, codec list and
// port: 0 made and stored, 1 not (a setting missing, or it did not build).
int updateUceSdpWithDummySdp(cSipContext* ctx);
// CISC call types a SETUP may tunnel.
constexpr int kCiscCallTypeMwi = 128;
constexpr int kCiscCallTypeCc = 256;
constexpr int kCiscCallTypeNwcpu = 512;
// The message's CISC call type (one of the three), else 0.
int sipGetCISCCallType(cUceBaseMsg* msg);

// ---- reading a received call-engine message ----

// The call-engine message of a platform message when it holds at least
// minLength bytes; null otherwise.
const cUceBaseMsg* sipUceMsgOf(const void* msg, uint32_t minLength);
// The tunnelled area of a received message of the type when its length
// field, the bytes present and the items agree; null when there is none or
// it is damaged.
const cUcePduInfo* sipUceReceivedPdu(const void* msg, int32_t type);
// The header lines the message passes on (each ended by CRLF): read only
// when message transparency is on and the message has tunnelled data.
std::string uceHeaderText(const void* msg, int32_t type);
// The words of the trace lines that go with reading the header lines (each
// action that reads them has its own): "reading TransParamPDU" or, without
// lines, "NOT reading TransParamPDU, getMsgTrans()=%d, pduLength=%d"
// (eGeneric); the area named and the lines read, or "... getMsgTrans() = %d,
// m_protocolDataLength = %d" (eNamedArea); the plain reading line with that
// spaced form (ePlainSpaced); the reading line with the length, with the
// generic form (eWithLength); the lines read, "reading TransParamPDU,
// transparencyPart = %s", with the generic form (eWithText); the plain
// reading line with "... getMsgTrans() = %d, pduLength = %d"
// (eSpacedPduLength). The length is the message's own length field. An area
// without items counts as none.
enum class eUceHeaderTextTrace
{
    eGeneric,
    eNamedArea,
    ePlainSpaced,
    eWithLength,
    eWithText,
    eSpacedPduLength,
};
std::string uceHeaderText(const void* msg, int32_t type, eUceHeaderTextTrace form, bool traced, uint32_t traceId);
// The whole header lines of the message's transparent parameters (those
// whose key has its low 15 bits clear), each ended by CRLF, in key order,
// whatever the transparency setting; empty without tunnelled data.
std::string uceTransparentHeaderLines(const void* msg, int32_t type);
// Transit body (appended to body) and its content type (items 12 and 13;
// contentType unchanged without item 13): false when there is no body.
bool uceReadTransitBody(const void* msg, int32_t type, std::string& body, std::string& contentType);
// Tunnelled QSIG bytes (item 9): false when none.
bool uceReadQsigData(const void* msg, int32_t type, std::vector<uint8_t>& data);
// Appends the call application's call-type header and, unless
// withImpactLevel is false, its impact-level header for the engine message;
// nothing without an application.
void sipAppendApplCallHeaders(cSipContext* ctx, const cUceBaseMsg* msg, std::string& text,
                              bool withImpactLevel = true);

// ---- call-engine messages sent outside the builders of the context ----

// Alert type of a PROGRESS or ADDRCOMPL for the SIP message it stems from.
int getUceAlertType(eSipMsgId id);

// Sends a RELEASEACK for the call; reason tells why (56 nothing left to do
// on SIP, 57 the normal case, 86 a repeated release, 87 transaction
// time-out, 133 transport error); msg, when given, is the SIP message whose
// data (transparent parameters, Reason, media statistics of an ACK or a 200
// OK) the RELEASEACK carries. 0 sent (RELEASEACK is then the call's last
// call-engine message), 1 not.
int sipSendUceReleaseAck(eSipMsgId reason, cSipContext* ctx, cSip* msg = nullptr);
