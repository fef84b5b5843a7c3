// SIP signalling utilities: message identifiers and their names, call,
// dialog and reference identifiers, platform timers and time routines,
// direct responses and message text routines, transparency data of
// call-engine messages and the parse entry of received messages.
#pragma once

#include "TtudMessages.h"
#include "VytTm.h"
#include "XlaEpInfo.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

class cSip;
class cSdpNegotiator;
class cSipContext;
class cSipDialogBase;
class cSipBuffer;
class cSipTransParamPDU;
class cUcePduInfo;
struct cUceBaseMsg;
class cConnHdl;
class cMsgIPAddress;
struct sTempUriData;
enum eUceMessageType : int32_t;

// ---- message identifiers ---------------------------------------------------

// Trace text of an eSipMsgId; "Unknown" for values without one.
const char* getString(int id);
// Method name or status-code text to an id, compared exactly; by the first
// character otherwise ('2' 68, '3' 89, else 84).
eSipMsgId sipConvertSipMsgStrToMsgId(const char* text);

// States of the dialog-info event package.
enum eDialogState : int32_t
{
    DIALOG_STATE_UNKNOWN = 0,
    DIALOG_STATE_TRYING = 1,
    DIALOG_STATE_PROCEEDING = 2,
    DIALOG_STATE_EARLY = 3,
    DIALOG_STATE_CONFIRMED = 4,
    DIALOG_STATE_TERMINATED = 5,
};
void convertEnumDialogStateToStr(eDialogState state, std::string& out);

// Information trace "sending msg <name> with length = <n>.".
void printUceMsgSent(eUceMessageType type, int length);
// "udp", "tcp", "tls"; an invalid value is traced and taken as "udp".
const char* protocolStringLowercase(transportType_t type);
// Transport flags of a translation-data endpoint to the transport process's
// transport type: 0x2 TCP, else 0x4 or 0x800000 TLS, else UDP.
int xlaTransport2ttudTransport(unsigned long flags);

enum eApplicationDataEncoding : int32_t { APPL_DATA_ENCODING_HEX = 1 };
enum eApplicationDataPurpose : int32_t { APPL_DATA_PURPOSE_CSTA_DATA = 1 };
enum eApplicationDataContent : int32_t { APPL_DATA_CONTENT_USERDATA = 1 };
// "hex", "csta-data", "userdata"; null for other values.
const char* getApplicationDataEncoding(eApplicationDataEncoding value);
const char* getApplicationDataPurpose(eApplicationDataPurpose value);
const char* getApplicationDataContent(eApplicationDataContent value);

// ---- call, dialog and reference identifiers -----------------------------------

// A new Call-ID into buffer (at most size - 1 characters, NUL-terminated).
void getNewCallId(char* buffer, std::size_t size);
// First CSeq number of every new dialog: 1234.
int getNewStartCSeq();
// "dialog_id_<n>" with the next value of the process-wide counter (the
// first is 1); returns the length as snprintf does.
int getNewDialogId(char* buffer, std::size_t size);
// count bytes as 2 x count upper-case hex characters and a NUL (the buffer
// holds 2 x count + 1 bytes); returns the buffer.
char* ctxToStr(const void* ctx, char* buffer, int count);
char* convRMctxToStr(const void* ctx, char* buffer, int count);
// Reads two hex characters per byte into buffer (count + 1 bytes: a NUL
// follows the last byte). Reading stops at the end of the text; the bytes
// not read stay 0.
void strToCtx(const char* text, void* buffer, int count);
// Instance group: 1 for instance keys 11 and 12, 2 for 21 and 22, else 0.
int getSipGroupId();
// Builds both reference-id prefixes into sipControl (once at start).
void buildRfridPreTxt();
// Own group's prefix followed by the decimal context index.
void generateRfrid(std::string& out, int32_t ctxIndex);
// True when the id starts with either node's prefix.
bool isOwnRfrid(const std::string& rfrid);
// Whether a user part is a dialled number: hexadecimal digits and the
// characters of a written telephone number (# ( ) * + -) only; false when empty.
bool isDialledUser(const std::string& user);
// The in-use context that the reference id names, or null.
cSipContext* getCtxFromRfrid(const std::string& rfrid);
// The URI text of the named header in a message text ("2000@host" of
// "Diversion: <sip:2000@host;user=phone>"); empty when absent.
std::string extractHeaderURIHostFromBuffer(const std::string& text, const char* header);
// Whether a text of SIP header lines (a whole message text or only its
// header lines) holds a line of that name, compared without regard to case;
// blanks may stand before the colon. When found and value is given, it takes
// the line's value without the blanks that follow the colon.
bool sipFindHeaderLine(const std::string& text, const char* name, std::string* value = nullptr);
// A new Via branch whose last part is the loop-detection hash of the
// dialog's targets and key and of the Diversion header of `headers`.
void createNewBranchWithLoopDetectionParm(cSipDialogBase* dialog, const std::string& headers, std::string& out);

// ---- platform timers and time -----------------------------------------------------

// Starts a platform timer of the given eSipMsgId type; its 20 bytes of user
// data carry the type << 16, the context's index and the other 12 bytes of
// the context's id (or, without context, the first 16 bytes of name). The timer belongs to the process alias when
// useAlias is set, else to its logical name. false when it runs, true when
// it could not be created (traced and reported).
bool sipVytTmCreateFastTimer(eSipMsgId type, int32_t durationMs, VytTmTimerId& id, cSipContext* ctx,
                             const char* name, bool useAlias);
// The same start without trace or report: 0 when the timer runs, else the
// platform's error number (never 0), for callers that report it their way.
int sipVytTmStartTimer(eSipMsgId type, int32_t durationMs, VytTmTimerId& id, cSipContext* ctx, const char* name,
                       bool useAlias);
// Cancels the timer and clears the id; returns 0.
int sipVytTmCancelFastTimer(eSipMsgId type, VytTmTimerId& id);
// Wall-clock time in milliseconds.
int64_t getCurTime();

enum eSessionTimerType : int32_t
{
    SESSION_TIMER_REFRESHER = 1,
    SESSION_TIMER_EXPIRY = 2,
};
// Type 1: half the interval; type 2: the interval less a third of it (the
// third at most 10); else 0. Never negative.
int sipSessionTimerCalculation(int interval, eSessionTimerType type);

// ---- transparency data of call-engine messages ----------------------------------

// Adds the message's transparency record as PDU data type 11 (and, as a
// SIP appliance, the top Contact's "audio"/"video" feature tags as types 42
// and 43); pduLength is the running PDU length. 1 when the item was added,
// 0 otherwise (no message, empty record, an item over the 16-bit limits or
// a full PDU).
int writeTransParamPDU(cUcePduInfo* pdu, cSip* sip, unsigned int& pduLength);
// Adds a transparency set as PDU item 11 (count; key, offset and length of
// each entry in key order; the texts each followed by ';'; a NUL). false
// when a field exceeds its 16-bit width or the PDU is full.
bool encodeTransParamItem(const cSipTransParamPDU& params, cUcePduInfo* pdu, unsigned int& pduLength);
// Reads transparency data of type 11, else the older header-line text of
// type 0, into out. false when the PDU has neither or its item is damaged
// (out unchanged).
bool readTransParamPDU(cUcePduInfo* pdu, cSipTransParamPDU& out);
// Emergency call data of an INVITE for the SETUP: pdu (cleared first) takes
// each body part of emergency call data that a Call-Info header refers to
// and each alerting message, received over TCP or TLS, as "part headers
// \r\n body" under its data type (57-66), while all parts taken stay within
// 2,000 bytes and, with the SETUP's own PDU length, 3,500. true when a part
// was taken.
bool sipAddNG911DataToPdu(cUcePduInfo& pdu, unsigned int outerPduLength, cSip* sip, sip_msg_struct_t* msg);
// The dialog of an outgoing emergency call: marked NG911 when the call's URI
// data says so, and given the call's ESRP when it has one.
void sipMarkEmergencyDialog(cSipDialogBase& dialog, const sTempUriData& uri, const char* key);
// The message's PDU when its type has one and its PDU length is not 0.
cUcePduInfo* sipGetPduPtr(cUceBaseMsg* msg);
// The recording indicator (type 70) / record-aware indication (type 71) of
// an ANSWER, MEDIAINFO or SETUP.
bool sipGetRecordingIndicatorFromUce(cUceBaseMsg* msg);
bool sipGetRecordAwareFromUce(cUceBaseMsg* msg);

// ---- direct responses and message text routines ---------------------------------

// Endpoint attributes that decide whether this system names itself in a
// User-Agent line: include-agent (second word), private SIP network (first
// word) and QSIG tunnelling (third word).
constexpr uint32_t SIP_EP_ATTR2_INCLUDE_AGENT = 0x40;
constexpr uint32_t SIP_EP_ATTR_SIP_PRIVATE = 0x20;
constexpr uint32_t SIP_EP_ATTR3_SIPQ_SUPPORT = 0x200;
// True when the endpoint wants the User-Agent line: include-agent set, and
// neither a private network nor QSIG tunnelling.
bool sipEpIncludesUserAgent(const XLA::XlaEpInfoReplyMsg& ep);
// The value of this system's User-Agent line, "Tessaline Voice"; with
// "Quv/Sip/IncludeYocUserAgentVersionInfo" on, followed by a blank and the
// release of `version` (its first four characters from the first 'V' when
// they read V<d>R<d> and a '.' follows; nothing after the blank otherwise).
std::string sipUserAgentValue(const std::string& version);

// Builds and sends a response to the record's request straight to the
// transport process, without transaction: firstLine (which may carry extra
// header lines after "\r\n"), a Warning with code 399 when warning is given,
// the request's From, To, Call-ID, CSeq and Via lines (folded lines kept;
// a To without a tag gets the request's stateless tag, but in a 100),
// "Retry-After: 30" when asked, and an empty body. Nothing is sent when the response does not
// fit 32,767 characters whole (traced). 0 sent, 1 not sent.
int sipSendDirectResponse(const std::string& firstLine, sip_msg_struct_t* rec, const char* warning,
                          bool retryAfter);
// Sends a complete response text for the record's request to the transport
// process of its connection (transport-out message), with the record's
// trace id: 0 handed over, 1 not.
int sipSendResponseTextToTransport(sip_msg_struct_t* rec, const std::string& text);
// 503 Service Unavailable with Retry-After 30.
void send503Response(sip_msg_struct_t* rec, const char* warning);
// Splits a message text into its first line (with its line end) and its
// header lines (with the line end before the empty line). Without any line
// end the outputs stay unchanged (traced).
void getSipHdrPartAndFirstLnFromSipMsg(const char* text, std::string& headers, std::string& firstLine);
// First line and headers of the record's message with Content-Length set to
// the length of its body (and Content-Type removed for an empty body), then
// "\r\n"; the caller appends the body.
void filterMimeFromSipMsg(cSipBuffer& out, sip_msg_struct_t* rec);
// An option tag exactly "siprec" in Require / "record-aware" in Supported.
bool isSipRecInRequire(cSip* sip);
bool isRecordAwareInSupported(cSip* sip);
// Orders the transport process to close a connection (0x100145A).
void sipSendTtudCloseConnection(const cMsgIPAddress& farAddr, uint16_t farPort, const cConnHdl& hdl,
                                uint32_t callTraceId, bool callTraceFlag);
// Operator-log reports of misconfigured endpoints.
void logInvalidTlsConnection(int32_t epId, const char* ipAddr, int port);
void logInvalidSipUaForkingSupportConfiguration(int32_t epId, const char* ipAddr, int port, const char* reason);

// ---- parse entry of received messages --------------------------------------------

// Decoded simple-message-summary body: the message-waiting flag and the
// text after the Messages-Waiting line (at most 511 characters).
class cSms : public cSipMsgOwned
{
public:
    static constexpr std::size_t kTextSize = 512;
    uint8_t m_mwiFlag = 0;
    char m_text[kTextSize] = {};
};

// Tunnelled QSIG body: zero-filled, a 32-bit length and the bytes (at most
// 1,599) followed by a NUL. Allocated with calloc: the message record frees it.
struct tSippContentControlInfo
{
    static constexpr std::size_t kBufferSize = 1600;
    uint32_t m_length;
    uint8_t m_buffer[kBufferSize];
};

// Parses a received message on the parse thread, checks it against the
// limits of this system, answers a failed request (never ACK, never a
// response) and extracts its bodies. 0: the message may be processed; 1:
// it failed. Outputs are reset first; ownership of the three objects passes
// to the caller.
int mtSipParseMsg(cSip* sip, cSdpNegotiator** sdp, cSms** sms, tSippContentControlInfo** qsig, char** text,
                  bool* sdpFound, bool* spare, bool* qsigFound, sip_msg_struct_t* rec);
// Parses an SDP body (read up to its first NUL, as the negotiator reads
// text) into a new negotiator (*sdp); 0 when it parsed.
int sipCallSdpParse(cSip* sip, cSdpNegotiator** sdp, const std::string& body, sip_msg_struct_t* rec);
// Keeps the SDP part's MIME header lines other than Content-Length.
void setSdpHeaders(cSip* sip, const char* headers, int length);
// Length of the first line with its line end ("\r\n", "\n" or "\r").
int skipLine(const char* text);
// Decodes a simple-message-summary body: 0 success, 1 failure.
int decodeSms(cSms* sms, const char* body);
// True when every Require option tag is supported; else false with the
// unsupported ones, joined by ",", in `unsupported`.
bool sipValidRequire(cSip* sip, std::string& unsupported);
// Dialog key of a message: Call-ID (its MD5 when longer than 64) ":" To tag
// (requests) or From tag (responses).
void sipCalculateDialogId(eSipMsgId id, cSip* sip, std::string& out);
// Answers a request of an unsupported SIP version with 505.
void sipBuildUnSupVersionErrMsg(sip_msg_struct_t* rec);

// ---- connection aliases and party, diversion and cause conversions ----------------

// Alias of the sender from the top Contact, a Via (index 0 = top) or the
// bottom Via: 0 no alias; 1 `alias` holds the host (central-SBC support
// off); 2 `alias` holds host ":" port (the header's port, else its
// transport's default) and `host` the host alone.
int sipSetAliasBasedOnTopContact(cSip* sip, std::string& alias, std::string& host);
int sipSetAliasBasedOnBottomVia(cSip* sip, std::string& alias, std::string& host);
int sipSetAliasBasedOnVia(cSip* sip, int index, std::string& alias, std::string& host);
int sipSetAliasBasedOnTopContactOrBottomVia(cSip* sip, std::string& alias, std::string& host);

// Diversion reason text of a call-engine redirecting reason.
std::string getConvertedUceDiversionReason(int reason);
// The calling number (and, for a SIP identity, its domain) of
// P-Asserted-Identity: 0 taken, 1 none or invalid.
int fGetCallingPartyNumberFromPassertedID(cSip* sip, std::string& number, std::string& domain);
// The first usable Q.850 cause (0..127) of the Reason header: true with
// cause set; true with cause unchanged when only unusable Q.850 causes were
// seen; false without any Q.850 item.
bool isReasonHeaderQ850GetCauseValue(cSip* sip, int32_t& cause);
// The called host and port of a SETUP (its called-party subaddress): true
// when the SETUP carries one.
class cHostAddressPort;
struct cUceSetup;
bool sipGetContactAddressFromSetup(cUceSetup* setup, cHostAddressPort* address);
// Whether the To header of a set-up may take the called party's data: true
// unless the call's endpoint has SEND_AUTH_NUM_AS_PAI and the SETUP carries
// transfer information of second call kind 2. The second form takes any
// call-engine message and is true for all but a SETUP.
bool isTransferToOTGServiceProvider(cSipContext* ctx, cUceSetup* setup);
bool isTransferToOTGServiceProvider(cSipContext* ctx, void* msg);
// True when a set-up requested through CSTA may go to this contact: any
// contact when no address was requested, else only the contact whose host
// text and port equal the requested ones.
bool sipCstaAllowSetupToContact(cHostAddressPort* requested, const char* host, int port);

// ---- dialog target audit and call look-ups ----------------------------------

class cUagateEndPointInfo;
class cSubscription;

// Asks the registrar for an audit (kind: XdmEndpointAuditType) of the
// remote target of a dialog, for the endpoint of the dialog's call
// application, else of its proxy data, else its own: 0 asked, 1 no dialog.
int sipRequestAuditOnTargetEP(cSipDialogBase* dialog, int auditKind);
// Looks up every endpoint on the path of the call's INVITE (its Vias; for
// the basic call and keyset lines the sending endpoint itself is left out)
// and asks the provisioning server to audit each that is marked
// inaccessible. 0 checked; 1 no dialog, no Contact host or no INVITE
// transaction of the context's branch.
int sipCheckEndpointsOnInvitePath(cSipContext* ctx);
// The call context of the call application that owns the dialog, or null.
cSipContext* getContextFromDialog(cSipDialogBase* dialog);
// The established (completed or held) call of the endpoint that the
// subscriber's device takes part in, looked for in the endpoint's first
// occupied voice slot only: 0 found (match set), 1 not. examined receives
// the context of that slot whenever it exists.
int findActiveCallForSpecificendpoint(cUagateEndPointInfo* endpoint, cSubscription* subscription,
                                      cSipContext*& match, cSipContext*& examined);
