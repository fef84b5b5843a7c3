// cSipNNIAppl: the trunk application. One object serves one call leg
// towards a network peer (a gateway, a SIP trunk or another switch). It
// lives in the store's pool of trunk applications under its key (the leg's
// Call-ID) and plugs its behaviour into the hooks of cSipBaseCallpAppl.
//
// Two call-engine messages may be held on the process heap (only the call's
// process thread touches them; they are never copied to the partner): one
// multi-way call information message queued while a transfer NOTIFY is
// outstanding, and the MEDIAINFO whose re-INVITE may meet a 491 and be
// replayed (the Retry-After data).
#pragma once

#include "sipBaseCallpAppl.h"
#include "sipDynShmLinkedList.h"

#include <cstdint>
#include <initializer_list>
#include <string>

struct VytComMsg_t;
struct cUceAddrCompl;
struct cUceAnswer;
struct cUceBaseMsg;
struct cUceMediaInfo;
struct cUceMultiWayCallInfo;
struct cUceProgress;
struct cUceRelease;
class cSipRerouteContactList;
class SIP_URL;
struct sTempUriData;
class cMidDialogSendMsgData;
class cSdpNegotiator;
class cSipContact;
class cUcePduInfo;
struct sE164Address;
enum eCallState : int32_t;

// The alternative contact a call-engine message carries for the next SIP
// message: the focus contact of a SETUP or ANSWER, the alternative contact
// of a MEDIAINFO or of a multi-way call information of one of mwciKinds,
// the contact of a passed-through 302 (RELEASE with reason 85). present:
// the message names one; focus: it is a conference focus; clearFocus: the
// call's focus mark is cleared first (not for the RELEASE); reroute: it is
// the RELEASE's. Returns present.
struct sSipAltContact
{
    bool present = false;
    bool focus = false;
    bool clearFocus = true;
    bool reroute = false;
    std::string uri;
};
bool sipReadAltContact(const cUceBaseMsg* msg, std::initializer_list<int32_t> mwciKinds, sSipAltContact& out);
// The call's focus mark after an alternative contact was read: cleared
// first when asked, set when the contact is a focus (no context: nothing).
void sipApplyAltContactFocus(cSipContext* ctx, const sSipAltContact& alt);
// The destination of a request to the dialog's remote target: its host (at
// most 63 characters; none when it does not end within the target's first
// 128 characters) and its port.
void sipNniRemoteTargetDestination(const cSipDialogBase& dialog, std::string& host, int32_t& port);

// The talk NOTIFY a trunk passes to the line leg of the same call when that
// leg lives on another process thread: bounded copies of what the other
// thread needs, queued to it (SIPQ_TALK_NOTIFY).
struct sSipTalkNotifyRequest
{
    int32_t m_ctxIndex;      // the line leg's context
    char m_callId[132];      // its Call-ID, to check the context is still that call
    char m_eventPackage[33];
};
struct sip_msg_struct_t;
// A media request's recording marks (multi-way call information of kind
// 6): a transfer to a new participant of a recorded call fills the
// dialog's participant (number, URI at the asserted identity's host, new
// id) and marks it; else a recording after retargeting copies the call's
// record-aware mark into its recording-after-retargeting mark. key names
// the call in the traces; the basic call application's participant trace
// also names the step (step, null for none).
void sipNoteRecordingMarks(const cUceMultiWayCallInfo& mwci, cSipContext& ctx, cSipDialogBase& dialog,
                           const char* key, const char* step = nullptr);
// The first value of a request's X-Brandel-Call-Type (at most 128
// characters, line breaks blanked); empty without the header.
std::string sipFirstCallTypeValue(cSip* msg);
// On the line leg's thread: the context still holds the call and is served
// by a basic call or keyset line application: the NOTIFY goes to its
// phone (SIP event 20 on the application). The event's result, 1 when the
// record is malformed or the call is gone.
int sipHandleTalkNotifyRequest(const sip_msg_struct_t* rec);

class cSipNNIAppl : public cSipBaseCallpAppl, public cDynShmListObject<cSipNNIAppl>
{
public:
    // Handler type the resolver records for a trunk application.
    static constexpr int APPLICATION_TYPE = 10;

    // The endpoint attribute flags of the leg, in the three bytes the
    // partner record copies as one unit.
    struct sNNIBits
    {
        // Byte 1 (bits 0, 5 and 6 unused).
        uint8_t m_unused0 : 1;
        uint8_t m_xlaEpAttrGenerateReason : 1;
        uint8_t m_xlaEpAttrSendReasonForQ850 : 1;
        uint8_t m_xlaEpAttrSendReasonForSip : 1;
        uint8_t m_notifyPending : 1;
        uint8_t m_unused5 : 2;
        uint8_t m_contactUser : 1;
        // Byte 2.
        uint8_t m_xlaEndpointReroutingAttr : 1;
        uint8_t m_uceSurveillanceInfoRcvd : 1;
        uint8_t m_xlaEpAttrPublicOffNetTraffic : 1;
        uint8_t m_sipPrivateNetwork : 1;
        uint8_t m_xlaEndpointSessionTimer : 1;
        uint8_t m_xlaEpAttrDoNotSendInviteWithoutSDP : 1;
        uint8_t m_xlaEpAttrPrackEnable : 1;
        uint8_t m_xlaEpAttrPeerDomainSupported : 1;
        // Byte 3.
        uint8_t m_xlaEpAttrAcceptXChannelHeader : 1;
        // A sip(s) URI without user parameter counts as an IP user, not as
        // a phone number.
        uint8_t m_xlaEpAttrUserIpByDefault : 1;
        uint8_t m_unused3 : 6;
    };

    cSipNNIAppl() noexcept;
    // In-place restore of a pooled application: every field and both list
    // links are kept; the held messages are process-heap copies of the
    // process that made them and are forgotten (never freed).
    explicit cSipNNIAppl(sDynShmRestore r) noexcept;
    ~cSipNNIAppl() override = default;

    // Start values of the own part: no context, flags clear, nothing queued
    // (a queued message is not freed here).
    void init();

    // ---- fixed and attribute answers ----
    int sipGetApplicationType() const override { return APPLICATION_TYPE; }
    const char* sipGetApplicationTypeName() const override { return "NNIAppl"; }
    bool getSipPrivateNetwork() const override { return m_bits.m_sipPrivateNetwork; }
    bool getXlaEpAttrDoNotSendInviteWithoutSDP() const override
    {
        return m_bits.m_xlaEpAttrDoNotSendInviteWithoutSDP;
    }
    bool applicationSupportSessionTimerFeature() const override { return true; }
    // The endpoint's session-timer attribute, when the application supports
    // session timers.
    bool isSessionTimerEnable() const override;
    // Every trunk on a SIP appliance, else the endpoint's PRACK attribute.
    bool isPrackEnable() const override;
    void setPrackInterworkAllowed(bool allowed) override;
    // The final answer to this side's PRACK ends the exchange and unblocks
    // the call. 0.
    int postProcessPrackResponse(cSipEvent& event) override;
    // A PRACK of the peer: 481 when it does not acknowledge the last
    // reliable response, 403 when it carries an offer, else 200; afterwards
    // no PRACK is pending either way. 1 without context.
    int postProcessPrack(cSipEvent& event) override;
    bool isSipNNIAppl() const override { return true; }
    // A trunk that sends over TLS without the server-to-server (mutual TLS)
    // interface is misconfigured: the common check reports it to the
    // operator; the INVITE passes all the same.
    bool sipValidateRequestSource(const sip_msg_struct_t* rec) const override
    {
        return sipCmnValidateRequestSource(rec);
    }

    // ---- an INVITE of the peer ----
    // Copies the trunk endpoint's attribute bits into the flags (and the
    // record-call flag of the base); the other flags keep their values.
    void sipSetEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply);
    // Before validation: the event's dialog becomes the current one, the
    // endpoint attributes are taken over, the offer may be cached and
    // recording marked. 1 when the endpoint reply, the dialog or the
    // context is missing.
    int preProcessInvite(cSipEvent& event) override;
    // A received offer leaves the context waiting to answer; then the
    // state machine runs.
    int postProcessInvite(cSipEvent& event) override;
    int postProcessReInvite(cSipEvent& event) override;
    // The URI format of an address from the URI kind (205 sip, 237 sips,
    // 238 tel) and its user parameter; a sip(s) URI without user parameter
    // is a phone number unless userInfoIp is false. Only the format changes.
    void sipBuildE164AddrFromSipMsg(sE164Address& addr, const char* userParam, const char* user, int urlType,
                                    bool userInfoIp) const;
    // A transfer INVITE on a secure-network trunk: the refer id of the
    // Request-URI names the call whose REFER this node sent; its Refer-To
    // gives the called number and the refer id (tunnelled item 44). A
    // Replaces header, or the peer dialog of the call its Call-ID names,
    // gives the Replaces value (item 45). Failures are traced and leave the
    // SETUP as it was.
    void processASSIPTransferInvite(cUceSetup& setup, cSip* msg, cUcePduInfo* pdu);

    // ---- the SETUP of an INVITE of the peer ----
    // The trunk's part of the SETUP the common builder made: endpoint
    // privacy, charging identifiers of the CDR header (1 when a generator
    // text is longer than 10 characters: nothing further is added), channel
    // data, country code, display, called and calling party, call type,
    // diversion plans, class mark, Referred-By, a transfer's refer data.
    // 1 without context, else 0.
    int buildUceSetupMsg(cUceSetup& setup, XLA::XlaEpInfoReplyMsg& ep, cSip* msg, cUcePduInfo* pdu) override;
    // The calling display information (and the public one of a private
    // network) from the source the trunk's attributes choose.
    void populateSetupDisplayInfo(cUceSetup& setup, cSip* msg);
    // The To number as CDN element (unless it is a name) and the called
    // number from the Request-URI when it is a number.
    void populateSetupCalledPartyInfo(cUceSetup& setup, XLA::XlaEpInfoReplyMsg& ep, cSip* msg);
    // The URI format of the calling number the common builder wrote.
    void populateSetupCallingPartyInfo(cUceSetup& setup, XLA::XlaEpInfoReplyMsg& ep, cSip* msg);

    // ---- a SETUP of the call engine towards the peer ----
    // Checks the SETUP, takes the endpoint's attributes, makes the leg's
    // dialog from the first contact (or the ENUM answer): 0 ready, 1 not.
    int preProcessUCESetupRequest(cSipEvent& event) override;
    // Builds the INVITE, adds the route set and sends it on the dialog:
    // the send's result, 1 without context, message or URI data.
    int postProcessUCESetupRequest(cSipEvent& event) override;
    // The contact's transport, connection and addresses into the dialog.
    void setGenericRouteData(cSipContact* contact, cSipDialogBase* dialog);
    // Request-URI parameters the engine tunnels, the secure-network
    // user-info, host and refer id, the first contact's transport and
    // connection, the proxy routing: the proxy routing's result.
    int updateApplicationUrlData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& ep,
                                 sTempUriData* uri) override;
    using cSipBaseCallpAppl::updateApplicationUrlData;
    // ";CCA-ID=" and the configured id on a secure-network trunk of an
    // appliance, else empty.
    std::string getLocalTargetUriParm() const override;

    // ---- requests and responses of the leg ----
    // The headers and body of a request (the event carries a
    // cSipCtxApplRequest); the caller sends it. Nothing is written
    // without context, dialog or request.
    void sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data, cSipDialogBase* dialog,
                        cSdpNegotiator* sdp) override;
    // The headers and body of a response (the event carries a
    // cSipCtxApplResponse), then sent on the current dialog; nothing is
    // sent without context or dialog.
    void sipBuildResponse(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data, cSipDialogBase* dialog);
    // Adjusts an offer this side makes in a response for the trunk: the
    // request's adjustments but for the Require of ANAT, the DTLS removal
    // and the SRTP-off rewrite; best-effort SRTP only where configured.
    void rewriteSdpOfferOfResponse(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                                   cSipDialogBase* dialog);
    // Adjusts an offer of a request for the trunk (the base's adjustments)
    // and keeps a changed one in the dialog, traced in the trunk's words.
    void rewriteSdpOffer(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                         cSipDialogBase* dialog) override;
    // The body step of a request that may carry an offer, traced in the
    // trunk's words.
    void traceRequestBodyStep() const;
    // A trunk's ACK carries the recording metadata only without SDP state.
    bool recordingMetadataOnAck(bool sdpState) const override;
    // The relayed INFO's body, traced in the trunk's words.
    void traceRelayedMimeBody(const std::string& body, bool traced, uint32_t traceId) const override;
    // A flash-hook FACILITY becomes the trunk's flash-hook INFO: its body
    // is the flash-hook event, whatever the FACILITY carries.
    bool relaysFacilityItems(const cUceBaseMsg* facility) const override;
    // The Reason line of the reason table for an id; out unchanged when the
    // table has no entry or the flags allow nothing.
    static void sipConstructReasonHeaderFromReasonId(std::string& out, int reasonId, bool sendQ850, bool sendSip);
    // Appends the reason-table line the trunk's reason attributes ask for.
    void buildProxyPrivacyIndependentHeaders(std::string& headers, int uceCause, bool answerSupervision,
                                             int relReasonId, int sipCode);
    // "X-Brandel-CDR" with the call identifiers of a SETUP of a private
    // network or of a multi-way call information message.
    void sipConstructXBrandelCdrHdr(std::string& text, void* uceMsg) override;
    // The enterprise headers the engine passes through (item 36/37).
    void sipGetTransparentHeaderDataFromPdu(std::string& headers, const cUcePduInfo* pdu);
    // "User-Agent" towards a plain SIP trunk (status -1: a request).
    void sipConstructUserAgentVersionInfo(std::string& headers, const std::string& method, int status);
    // The contact the call engine imposes on the next message: the focus
    // contact of a SETUP or ANSWER, the alternative contact of a MEDIAINFO
    // or of a media request (multi-way call information of kind 6), or the
    // contact of a passed-through 302 (RELEASE with reason 85). Keeps the
    // context's conference-focus mark (cleared first for all but the
    // RELEASE). out unchanged when the message names none.
    void sipConstructAltContactInfo(std::string& out, const cUceBaseMsg* msg);
    // The same; reroute tells whether the contact is a passed-through 302's
    // (then the response names it in a Contact header of its own).
    void sipConstructAltContactInfo(std::string& out, const cUceBaseMsg* msg, bool& reroute);
    // Event, Subscription-State, Content-Type and the sipfrag body of a
    // transfer NOTIFY (kinds 23, 24, 185, 186).
    void sipConstructNotifyTransfer(std::string& headers, std::string& body, const cUceBaseMsg* msg);
    // "Referred-By" for the INVITE of a SETUP that names a referrer.
    void constructReferredByHeader(std::string& headers, cSipContext* ctx, const cUceBaseMsg* msg,
                                   XLA::ContactAddrType type);

    // ---- call-engine events to SIP ----
    int preProcessUCEAddrComplete(cSipEvent& event) override;
    int preProcessUCEAnswer(cSipEvent& event) override;
    int postProcessUCEAddrComplete(cSipEvent& event) override;
    int postProcessUCEProgress(cSipEvent& event) override;
    int postProcessUCEAnswer(cSipEvent& event) override;
    int postProcessUCEMediaInfoAck(cSipEvent& event) override;
    int postProcessUCERelease_Error(cSipEvent& event) override;
    int postProcessUserResponse(cSipEvent& event) override;
    int postProcessUCEReleaseAck(cSipEvent& event) override;
    int postProcessUCERelease_Bye(cSipEvent& event) override;
    int postProcessUCERelease_Cancel(cSipEvent& event) override;
    int postProcessUCEMediaInfoCnfr(cSipEvent& event) override;
    int postProcessUCEMediaInfo(cSipEvent& event) override;
    int postProcessUserRequest(cSipEvent& event) override;
    int postProcessCancelInviteRetrans(cSipEvent& event) override;
    int postProcessBye(cSipEvent& event) override;
    // A plain 200 to a received INFO, UPDATE or PRACK on the current dialog.
    int sipConstructAndSend200OK(const char* method, cSipEvent& event);

    // ---- responses of the peer to call-engine messages ----
    int postProcessInviteTryingResponse(cSipEvent& event) override;
    int postProcessInviteRingingResponse(cSipEvent& event) override;
    int postProcessInvite200OKResponse(cSipEvent& event) override;
    int postProcessInviteRedirectResponse(cSipEvent& event) override;
    int postProcessInvite4xxResponse(cSipEvent& event) override;
    int postProcessInvite415Response(cSipEvent& event) override;
    int postProcessInvite5xx6xxResponse(cSipEvent& event) override;
    int sipHandleBye200OKResponse(cSipEvent& event) override;
    int sipHandleByeErrorResponse(cSipEvent& event) override;
    int sipHandleCancel200OKResponse(cSipEvent& event) override;
    int postProcessCancel(cSipEvent& event) override;
    // A re-INVITE with SDP alone may answer a 415 of the first INVITE.
    bool isReInviteOn415possible();
    int buildUceProgressMsg(cUceProgress& msg, cSip* sip) override;
    int buildUceAddressCompleteMsg(cUceAddrCompl& msg, cSip* sip) override;
    int buildUceAnswerMsg(cUceAnswer& msg, cSip* sip) override;
    int buildUceMediaInfoMsg(cUceMediaInfo& msg, cSip* sip, cSipContext* ctx) override;
    // The asserted display of a RELEASE (also of a reroute RELEASE): 1
    // without context (and, for a reroute, without message).
    int buildUceReleaseMsg(cUceRelease& rel, int cause, cSip* sip, cUcePduInfo* pdu) override;
    int buildUceReleaseRerouteMsg(cUceRelease& rel, cSip* sip, int32_t indication, const char* newUser) override;
    // Call identifiers of the CDR header on a private network and the
    // display of a display update or transfer: 1 when a generator text is
    // not 1 to 10 characters long, else 0.
    int buildUceMultiWayCallInfoMsg(cUceBaseMsg& msg, cSip* sip) override;
    // The URI format of entry index of a reroute list built from a 3xx:
    // 1 without context, list, URL or message.
    int buildUceRelContactListMsg(cSip* sip, cSipRerouteContactList* list, SIP_URL* url, int index) override;
    using cSipBaseCallpAppl::buildUceRelContactListMsg;
    // Rewrites the E.164 data of the list's entries from the response's
    // first five Contacts: a contact at this system whose user is a number
    // gets its digits and URI format in the entry the list gave it. The
    // list's loop count stays. 1 without a context or message, else 0.
    int updateRerouteList(cSip* msg, cSipRerouteContactList& list) override;
    // Reliable provisional response of the peer: the PRACK goes out.
    int postProcessPrackProvisionalResponse(cSipEvent& event);

    // ---- multi-way call information ----
    int postProcessUCEMWCI(cSipEvent& event) override;
    int sipConvertUceMwciToRequest(cSipEvent& event, const char* method);
    int sipConvertUceMwciToResponse(cSipEvent& event, int status, const char* method, std::string& headers);
    int sipHandleNotifyResponse(cSipEvent& event) override;

    // ---- INFO and UPDATE of the peer ----
    int postProcessInfo(cSipEvent& event) override;
    int postProcessUpdate(cSipEvent& event) override;

    // ---- events ----
    // eReplaceDialog: the event's dialog becomes the current one (none
    // without data). 0 for every event.
    int sipProcessInternalEvent(cSipEvent& event) override;
    int postProcessReplaceDialog(cSipEvent& event) override;
    // 1 without context; a PRACK time-out while a PRACK was sent lets the
    // call go on; only the UPDATE-response timer of the expiries is
    // handled; anything else runs the state machine.
    int sipProcessApplicationTimerEvent(cSipEvent& event) override;
    void sipPostProcessEvent(cSipEvent& event) override;
    // Terminates the current dialog when this application owns it, frees
    // the base part and the held messages, and returns the pool element.
    void sipFreeAppl() override;
    using cSipBaseCallpAppl::sipFreeAppl;
    void addChild(cSipEventHandler* child, eSipObjectType type) override;
    void removeChild(cSipEventHandler* child, eSipObjectType type) override;
    using cSipBaseCallpAppl::addChild;
    using cSipBaseCallpAppl::removeChild;

    // ---- requests of the peer inside the dialog ----
    // A talk NOTIFY: 400 for another package, 481 when the other leg is
    // gone, 405 when its phone does not take the talk event, else 200 and
    // the NOTIFY goes on to a line leg. 1 without context or other leg.
    int sipHandleNotify(cSipEvent& event) override;
    // The state machine starts the transfer.
    int postProcessRefer(cSipEvent& event) override;

    // ---- held call-engine messages ----
    // Keeps a copy of the message (a newer one replaces the older).
    void queueUCEMessage(const VytComMsg_t* msg);
    void deleteQueuedMessage();
    // Raises the queued message as a new multi-way call information event,
    // then frees it.
    void processQueuedUCEMessage();
    const VytComMsg_t* queuedUceMsg() const { return m_queuedUceMsg; }
    // Keeps a copy of the MEDIAINFO, the call state and the value to give
    // the context's m_suppressInviteWithoutSdp at replay (needs a context).
    void addRetryAfterData(const VytComMsg_t* msg, eCallState state, bool suppressInviteWithoutSdp);
    void clearRetryAfterData();
    const VytComMsg_t* retryAfterMsg() const { return m_retryAfterMsg; }
    eCallState retryAfterState() const { return static_cast<eCallState>(m_retryAfterCallState); }
    bool retryAfterSuppressInviteWithoutSdp() const { return m_retryAfterSuppressInviteWithoutSdp; }

    // ---- copy to the partner node (data type 20) ----
    static constexpr int16_t TAG_NNI_CALL_ID = 10700;
    static constexpr int16_t TAG_NNI_CTX_IDX = 10701;
    static constexpr int16_t TAG_NNI_BITS = 10702;
    // 10703..10708: the six flags of the full form, one byte each.
    static constexpr int16_t TAG_NNI_GENERATE_REASON = 10703;
    static constexpr int16_t TAG_NNI_END = 10709;
    // The partner deletes its copy.
    static constexpr int32_t OP_DELETE_NNI_APP_DATA = 36;
    // Copies the application once its call is Completed.
    void sipPostEventSyncActions() override;
    // Queues the record (full: the six flags one by one, else the three
    // flag bytes) and then the current dialog: 0 sent, 1 not.
    int syncNNIApp(bool full);
    // Writes the record at the cursor: length holds the room on entry and
    // the bytes written on return. 0, or 1 (no context, another group's
    // call, no room).
    int encode(char*& cursor, int& length, bool full);
    using cSipBaseCallpAppl::encode;
    // The partner's side of a record of data type 20 (the bytes after the
    // header): 0 done, 1 dropped (traced).
    static int decode(const char*& cursor, int& remaining, int32_t operation);
    bool isContextOfThisGroup() const;
    // The items of a record after the context index (the base part from
    // its first tag); an item past the bytes left ends the reading (1).
    int decodeItems(cSipContext* ctx, const char*& cursor, int& remaining);

    // ---- fields (no default initialisers: the restore constructor keeps them) ----

    sNNIBits m_bits;
    VytComMsg_t* m_queuedUceMsg;
    VytComMsg_t* m_retryAfterMsg;
    int32_t m_retryAfterCallState;
    bool m_retryAfterSuppressInviteWithoutSdp;
    bool m_retryAfterDataFlag;
};

static_assert(sizeof(cSipNNIAppl::sNNIBits) == 3, "the trunk flags are three bytes");
