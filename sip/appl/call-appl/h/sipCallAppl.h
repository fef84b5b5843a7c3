// cSipCallAppl: the basic call application. One object carries one SIP line
// leg of a call (a subscriber's phone or client) between the leg's dialogs
// and the call engine. It lives in the store's pool of call applications
// (found by its key, the leg's Call-ID, or its pool index) and plugs its
// behaviour into the hooks of cSipBaseCallpAppl.
#pragma once

#include "sipBaseCallpAppl.h"
#include "sipDynShmLinkedList.h"

#include <string>
#include <vector>

class cMidDialogSendMsgData;
class cSdpNegotiator;
class cSipContact;
class cSipDialogBase;
struct cSipCtxApplRequest;
struct cUceBaseMsg;
struct cUceMultiWayCallInfo;
struct cUceRelease;
class cSipEvent;
class cConnHdl;
struct cUceMediaInfo;
struct cUceSetup;
struct sipRouteInfo;

class cSipCallAppl : public cSipBaseCallpAppl, public cDynShmListObject<cSipCallAppl>
{
public:
    // Event id of a call-engine SETUP (its data: the SETUP, or none).
    static constexpr int32_t UCE_SETUP_EVENT = 201;
    // Handler type the resolver records for a basic call application.
    static constexpr int APPLICATION_TYPE = 9;

    cSipCallAppl() noexcept;
    // In-place restore of a pooled application (the store runs it over the
    // elements in use when it takes the segments over): every field and
    // both list links are kept.
    explicit cSipCallAppl(sDynShmRestore r) noexcept;
    ~cSipCallAppl() override = default;

    // Start values of the own part (no context linked).
    void init();

    // ---- fixed and configured answers ----
    int sipGetApplicationType() const override { return APPLICATION_TYPE; }
    const char* sipGetApplicationTypeName() const override { return "CallAppl"; }
    bool applicationSupportSessionTimerFeature() const override { return true; }
    bool useCpnInfoFromPAIForRegCheck() const override { return true; }
    bool multipleRmRequestsAllowed() const override { return true; }
    bool mediaCnfrPeerIndexAvailable() const override { return true; }
    // "Quv/Sip/PAI_AuthEnabled" is on.
    bool useCpnInfoFromPAI() const override;
    // The process runs as a SIP appliance.
    bool isPrackEnable() const override;
    void setPrackInterworkAllowed(bool allowed) override;
    // "Quv/Main/RemoteControlEventPackage" is 1 and the leg has exactly one
    // dialog (1), else 0.
    int getRemoteControlTalkEventSupported(cSip* msg) override;

    // ---- events ----
    // Timer expiries (kinds 102 and 125), transaction and dialog time-outs;
    // a time-out of one of several contacts frees only that contact.
    int sipProcessApplicationTimerEvent(cSipEvent& event) override;
    // After every handled event: partner copy, then clean-up once the
    // context is Terminated.
    void sipPostProcessEvent(cSipEvent& event) override;
    // Frees the dialogs this application owns, the base part and the pool
    // element (by the key). The object must not be used afterwards.
    void sipFreeAppl() override;
    using cSipBaseCallpAppl::sipFreeAppl;
    // Removes the event's dialog from the list and frees it.
    void freeApplDialog(cSipEvent& event);
    using cSipBaseCallpAppl::freeApplDialog;
    // The sub-reroute flag of the contact the event's dialog sent its
    // INVITE to (false without dialog, heap block or contact).
    bool checkDialogReroute(cSipEvent& event);

    // ---- INVITE and re-INVITE from the line ----
    // Unless the call is Active or MediaModify: binds the event's dialog as
    // the active one (remote target reset), takes the endpoint's data into
    // the call, the PRACK-interwork and recording decisions. Always 0.
    int preProcessInvite(cSipEvent& event) override;
    // Offer received, Proceeding (unless Active/MediaModify), the state
    // machine's result.
    int postProcessInvite(cSipEvent& event) override;
    // Offer received, MediaModify, the state machine's result.
    int postProcessReInvite(cSipEvent& event) override;

    // ---- INVITE responses (several contacts may be tried at once) ----
    // 0; the continue flag is cleared when the response goes no further.
    int preProcessInvite200OKResponse(cSipEvent& event, bool& proceed) override;
    int preProcessInvite200OKRespActive(cSipEvent& event, bool& proceed);
    int preProcessInvite200OKRespTerminating(cSipEvent& event);
    int postProcessInvite200OKResponse(cSipEvent& event) override;
    int postProcessInviteRingingResponse(cSipEvent& event) override;
    int postProcessInviteRedirectResponse(cSipEvent& event) override;
    int postProcessInvite4xxResponse(cSipEvent& event) override { return processInviteError(event); }
    int postProcessInvite5xx6xxResponse(cSipEvent& event) override { return processInviteError(event); }
    int processInviteError(cSipEvent& event);
    // One contact failed: the call goes on while others remain.
    int processContactError(cSipEvent& event, int code);
    // Keeps the most telling contact error: 486, then 480, then the latest.
    void saveContactStatus(cSipEvent& event, int code);
    // Releases the call with the kept error (the state machine's result).
    virtual int processSavedError(cSipEvent& event);
    // An error that ends the call or the media change.
    int sipHandleError(cSipEvent& event);
    int sipHandleByeErrorResponse(cSipEvent& event) override { return sipHandleError(event); }
    // A refused CANCEL (481 from a callee whose INVITE transaction ended
    // with its 2xx) ends the call as an error does; a dialog still early
    // stays with the dialog layer for the INVITE's final answer, as after
    // the CANCEL's 200: a 2xx that comes yet is acknowledged and the dialog
    // ended with BYE.
    int sipHandleCancelErrorResponse(cSipEvent& event) override;

    // ---- BYE, CANCEL and their answers ----
    // A BYE whose CSeq is not above the dialog's remote CSeq is answered 500
    // (1); else the state machine runs and the leg is Terminating.
    int postProcessBye(cSipEvent& event) override;
    int postProcessCancel(cSipEvent& event) override;
    // While other contacts of a forked call live, only the answered dialog
    // goes (0); else the state machine's result.
    int sipHandleBye200OKResponse(cSipEvent& event) override;
    int sipHandleCancel200OKResponse(cSipEvent& event) override;
    // Stops the INVITE retransmissions of every dialog: 1 without dialog.
    int postProcessCancelInviteRetrans(cSipEvent& event) override;

    // ---- sending: SETUP to INVITEs, call-engine events to SIP ----
    // The INVITE of every usable contact of the SETUP, each on a dialog of
    // its own; the leg is then Proceeding. 0, or 1 without context or URI
    // data.
    int postProcessUCESetupRequest(cSipEvent& event) override;
    // 0, or 1 when the last contact tried got no dialog (also without
    // context or URI data); the contact look-up's failure code.
    int sipGetDialogAndSendInvite(cSipEvent& event, cMidDialogSendMsgData& data, cUceSetup* setup);
    // The prepared request again on the active dialog (nothing without
    // one). Always 0.
    int sipGetDialogAndReSendInvite(cMidDialogSendMsgData& data);
    // The send path of every request (isRequest) and response of the leg:
    // a SETUP becomes INVITEs, a CANCEL or UPDATE goes to every dialog,
    // everything else to the active dialog. 0 sent, 1 nothing sent (no
    // context, no dialog, no active dialog or one of another application).
    unsigned int sipGetDialogAndSendEvent(cSipEvent& event, cMidDialogSendMsgData& data, bool isRequest);
    // Dialog event for the method or status text of built send data:
    // "INVITE" and other methods 20, "ACK" 21, 100-699 22-27 by class.
    static int32_t dialogEventForSendText(const std::string& text);
    // Proxy route of a contact with an associated endpoint into the dialog
    // and the request: false when the route was found and written, true
    // otherwise (proxyRequired then tells whether only the proxy may be
    // used).
    bool sipGetProxyDataAndUpdate(cSipDialogBase* dialog, cSipContact* contact, sipRouteInfo& route,
                                  cMidDialogSendMsgData& data, const cConnHdl& connHdl, bool& proxyRequired);
    // The direct route to the contact into the dialog and the request.
    void setGenericRouteData(cSipContact* contact, cMidDialogSendMsgData& data, cSipDialogBase* dialog);
    // The redirection tag of the SETUP's tunnelled data into tag
    // (unchanged when there is none).
    void getRtagFromSetup(cSipEvent& event, std::string& tag);

    int postProcessUCEAddrComplete(cSipEvent& event) override;
    int postProcessUCEProgress(cSipEvent& event) override;
    int postProcessUCEAnswer(cSipEvent& event) override;
    int postProcessUCEMediaInfoAck(cSipEvent& event) override;
    int postProcessUCEMediaInfo(cSipEvent& event) override;
    int postProcessUCEMediaInfoCnfr(cSipEvent& event) override;
    int postProcessUCERelease_Bye(cSipEvent& event) override;
    int postProcessUCERelease_Cancel(cSipEvent& event) override;
    int postProcessUCERelease_Error(cSipEvent& event) override;
    int postProcessUCEReleaseAck(cSipEvent& event) override;
    // A media change the call engine refused is always answered 491.
    int getMediaModifyNackResponseCode(cUceMediaInfo* msg, cSipContext* ctx) override;

    // ---- reliable provisional responses ----
    // The PRACK of a reliable 18x of the active dialog (its RSeq and CSeq
    // kept in the dialog for the RAck). Always 0.
    int postProcessPrackProvisionalResponse(cSipEvent& event);
    // Any final response to this side's PRACK ends the exchange and
    // unblocks the call. 0.
    int postProcessPrackResponse(cSipEvent& event) override;
    // A PRACK of the peer: 481 when it does not acknowledge the last
    // reliable response, 403 when it carries an offer, else 200; 1 without
    // context.
    int postProcessPrack(cSipEvent& event) override;

    // ---- multi-way call information, own requests and responses ----
    // What the engine's information asks of the leg: a final response to
    // the REFER or INVITE, a request (NOTIFY, BYE, UPDATE, re-INVITE) or
    // nothing. 1 without context, else the result of what was sent.
    int postProcessUCEMWCI(cSipEvent& event) override;
    // A final response with status to the request named by method, on the
    // active dialog: 0, 1 without context or active dialog.
    unsigned int sipConvertUceMwciToResponse(cSipEvent& event, int status, const char* method,
                                             std::string& headers);
    // A request with the method through the send path.
    unsigned int sipConvertUceMwciToRequest(cSipEvent& event, const char* method);
    // A response to one of the leg's NOTIFYs: 100 and 200 consumed, others
    // to the error handling; 1 without context.
    int sipHandleNotifyResponse(cSipEvent& event) override;

    // Events 20, 21 and 80: 1 without context, else 0.
    int postProcessUserRequest(cSipEvent& event) override;
    // Events 22-27: always 0 (a failed send is traced).
    int postProcessUserResponse(cSipEvent& event) override;

    // ---- copy to the partner node ----
    // Item tags of the application's own data.
    static constexpr int16_t TAG_CALL_APPL_KEY = 10600;
    static constexpr int16_t TAG_CALL_APPL_MC_ENABLED = 10602;
    static constexpr int16_t TAG_CALL_APPL_SIDE = 10604;
    static constexpr int16_t TAG_CALL_APPL_CTX_PEER = 10605;
    // Copies the application and its dialog once the call is answered and
    // active.
    void sipPostEventSyncActions() override;
    // Queues the application data, then the dialog: true when queued.
    bool sipApplSync() override;
    // Bytes of the application data message (header included).
    unsigned int addEncodeBufferLength(cSipContext* ctx);
    // The own items, then the base part: 0, or 1 when they do not fit or
    // the call belongs to the other process group.
    int encodeSipCallAppl(char*& cursor, int& used, int& remaining);
    void dialogSync(cSipContext* ctx);
    // The partner's side: the application named by the key item of a
    // received record (items, length bytes after the header), or null.
    static cSipCallAppl* extractCallApplFromSyncBuffer(const char* items, int length);
    // Applies an application data record: 1 when dropped (an item past its
    // end, no application, another group's call), else the base part's
    // result.
    static int decodeSipCallAppl(const char* items, int length);
    // Links the dialog of a dialog data record to its application: 0, 1 on
    // error.
    static int decodeSipCallApplDialogList(const char* items, int length);
    // The application's context is in this process group's table.
    bool isContextOfThisGroup() const;

    // ---- URIs of an outgoing INVITE (from the call's URI data) ----
    // Bytes of a composed SIP URI buffer: "sip:", at most 251 characters, NUL.
    static constexpr int SIP_URI_BUFFER_SIZE = 256;
    // The To party's SIP URI; a non-null host replaces the To URL's host
    // (an empty one means no host).
    void setSipToUri(char* buffer, const char* host);
    // The From party's SIP URI (no host nor port when the user holds "@";
    // a host over 79 characters is left out).
    void setSipFromUri(char* buffer);
    // Stores the To party in the dialog (display name, URI, offsets).
    void setRemoteUri(cSipDialogBase* dialog, const char* host);
    // Stores the From party and, when given, the local tag in the dialog.
    void setLocalUri(cSipDialogBase* dialog, const char* localTag);
    // The public number of the endpoint into out (size bytes): 0, or 1
    // (no context, endpoint or number).
    int sipGetDnFromURI(int epId, char* out, int size);
    // As the INVITE handler calls it: resets the dialog's remote target.
    void setRemoteTarget(cSipDialogBase* dialog, const char* method, const char* host, int unused,
                         std::string& remoteTag, bool flag, int port);

    // ---- headers of the requests and responses the leg sends ----
    // The header text of a request (the event carries a
    // cSipCtxApplRequest): Accept-Language, Allow, the call-type header,
    // Privacy, the Reason of a CANCEL or BYE, the Event of a NOTIFY,
    // Replaces, User-To-User, the transparent part, the NOTIFY body. The
    // send data gets the method, the trace data, the endpoint and the text
    // (handed over: text is left empty).
    void sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data, cSipDialogBase* dialog,
                        cSdpNegotiator* sdp) override;
    // The header text of a response (the event carries a
    // cSipCtxApplResponse): the transparent part, Accept-Language, Allow
    // on a 200 to INVITE and on a 405, Retry-After on a 503 to MESSAGE.
    // The text is appended to the send data's headers (handed over, left
    // empty, when the data has none yet).
    void sipBuildResponse(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data, cSipDialogBase* dialog);
    // The Reason of a CANCEL for a RELEASE (or the mobile-client header of
    // an autopilot advance); nothing without RELEASE.
    void sipConstructCancelReason(std::string& text, const cUceRelease* rel);
    // The Reason of a BYE: from the request without message, else from a
    // RELEASE (rel: msg as a RELEASE, or null).
    void sipConstructByeReason(std::string& text, const cUceBaseMsg* msg, const cUceRelease* rel,
                               const cSipCtxApplRequest& req);
    // "X-Brandel-Call-type: DIR_PICK" for a SETUP or RELEASE of a directed
    // pickup.
    void sipConstructCpudHeader(std::string& text, const cUceBaseMsg* msg);
    // The alternative contact a call-engine message carries (SETUP, ANSWER,
    // MEDIAINFO, a passed-through 302's RELEASE, multi-way call information
    // of kinds 6, 24, 42 and 43) into contact, and the call's focus mark
    // (cleared first, but for the RELEASE); contact unchanged when the
    // message names none. changed: the contact is the RELEASE's, the
    // response names it as its Contact.
    void sipConstructAltContactInfo(std::string& contact, const cUceBaseMsg* msg);
    void sipConstructAltContactInfo(std::string& contact, const cUceBaseMsg* msg, bool& changed);
    // Copies a body into the send data; the buffer doubles, or becomes the
    // length + 11 when doubling is too little.
    void sipCopyBody(cMidDialogSendMsgData& data, const std::string& body);
    // Event and Subscription-State lines of a NOTIFY (null parts left out,
    // expires 0 left out).
    static void sipConstructNotifyWith(std::string& text, const char* package, const char* state,
                                       const char* reason, int expires);
    // Headers and sipfrag body of the NOTIFY of a transfer or conference
    // (multi-way call information 42 or 43); nothing for other kinds.
    void sipConstructNotify(std::string& text, std::string& body, const cUceMultiWayCallInfo* msg);

    // ---- bandwidth reservation of an outgoing leg ----
    // Adds one endpoint per contact the saved SETUP resolves to (host and
    // location domain, null when empty): 1 done (also with no contact), 0
    // no context, no saved SETUP or the contacts not resolved.
    int getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext* ctx) override;

    // For a call-engine SETUP event, the route data of the set-up
    // (sipExtractRouteData on the application's context); any other event
    // gives 0 and leaves the outputs untouched.
    int sipGetRouteData(cSipEvent& event, std::vector<cSipContact>& contacts, bool& reroute, int& epId);

    // ---- fields (no default initialisers: the restore constructor keeps them) ----

    // The INVITE was offered to more than one contact of the called user.
    bool m_mcEnabled;
    int32_t m_side;
    int32_t m_ctxPeer;
    // SIP error of a failed contact while others were still tried; 0 none.
    int32_t m_savedErrorCode;
    bool m_savedErrorSubReroute;
};


// Whether each item of a partner record (length bytes of tag-length-value
// items, the base part's included) ends inside it.
bool sipSyncItemsInside(const char* items, int length);
// Registers the partner-record decoders of the call and trunk applications
// (data types 13 and 20) with the partner link.
void sipRegisterApplSync();
// The step after every event of a call application: the copy to the
// partner first, then the clean-up of a Terminated call (source names the
// caller in traces).
void sipApplPostProcessEvent(cSipBaseCallpAppl& appl, const char* source);

// Reliable provisional responses, shared by the call and trunk
// applications. The end of this side's PRACK exchange (any final answer):
// a call blocked for it goes on; 1 without context. A PRACK of the peer on
// the application's current dialog: 481 when it acknowledges no reliable
// response of ours, 403 when it carries an offer, else 200; the wait for it
// ends. 1 without context; the result of send200 when it sent the 200 OK,
// else 0. Without send200 the 200 OK goes straight to the dialog.
int sipEndPrackWait(cSipBaseCallpAppl& appl);
using tSipPrack200Sender = int (*)(cSipBaseCallpAppl& appl, cSipEvent& event);
int sipAnswerPrackOfPeer(cSipBaseCallpAppl& appl, cSipEvent& event, tSipPrack200Sender send200 = nullptr);
