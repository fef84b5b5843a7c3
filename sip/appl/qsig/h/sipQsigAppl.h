// QSIG-over-SIP call application: the helpers the SIP utilities use.
#pragma once

#include <cstdint>

// Traces QSIG bytes as hex and printable text (information level, or the
// call's own trace).
void sipQsigHexTrace(const uint8_t* bytes, int length, bool traceFlag, uint32_t traceId);

// State-table action for a call-engine information request (event 22) in
// Proceeding: a QSIG call whose own INVITE waits for the gateway's offer
// holds it in the context's queue (the queue's result); a call-back
// connection hands it to its QSIG call application (event 260), 0; any
// other QSIG call consumes it (0). 1 without context or message, for a call
// of another kind (consumed) or without QSIG record.
int uceEventInfoReq(void* ctx, void* msg);

class cSipContext;
struct VytComMsg_t;
// QSIG handling of a call-engine PROGRESS for a QSIG call. While the call
// waits for an SDP from the gateway (offer expected, or an offer sent and
// its answer pending) on a SIP-Q version 2 connection not yet past RINGING,
// the PROGRESS is held back in the context's queue (the queue's result).
// Otherwise its SDP, QSIG bytes and transit body go to the application as
// event 209: 0 when passed on, non-zero when the call was released.
int uceEventProgressContinueQsig(cSipContext* ctx, const VytComMsg_t* msg);

// QSIG handling of a call-engine ADDRCOMPL whose SDP the caller handled
// (sdpChanged: it changed): the QSIG bytes, header text and transit body go
// to the QSIG application as event 202. 0 passed on, 1 when the call was
// released (no QSIG application).
int uceEventAddrComplContinueQsig(cSipContext* ctx, const VytComMsg_t* msg, bool sdpChanged);

// The context's application kind is QSIG and a QSIG application is bound.
bool hasSipqAppl(const cSipContext* ctx);
// hasSipqAppl and the QSIG application speaks SIP-Q version 2.
bool isSipqV2(const cSipContext* ctx);

// cSipQsigAppl: the call application of a call whose peer is a SIP-Q
// gateway. It is a pooled call application (cSipBaseCallpAppl) of the
// store's QSIG pool, found by its key (the call's key) and, for a network
// call pickup, by its second key in the network call-pickup table. Besides
// the base it keeps the QSIG call state, the library's per-call record, the
// two QSIG timers (T308 and the wait for a valid SDP answer) and the
// secure-path state. Two references point into the memory of the process
// that made them (the offered SDP, the held QSIG message): only that
// process frees them; a partner copy starts without them and a take-over
// forgets them.
#include "sipBaseCallpAppl.h"
#include "sipDynShmLinkedList.h"
#include "VytTm.h"

#include "QsigCallData.h"

#include <type_traits>
#include <vector>

class cSdpNegotiator;
class cSipEvent;
struct cUceBaseMsg;
struct cUceRelease;
struct cUceProgress;
struct cUceInfoRequest;
struct cUceMediaInfo;
struct cUceMultiWayCallInfo;
class cSip;
struct sip_msg_struct_t;
class cSipQsigFacade;
namespace XLA
{
struct XlaContactListReplyMsg;
}
// The per-call state of the QSIG library (sQsigCallData, whose layout the
// library fixes) followed by the signalling manager's own release request,
// read and written through cSipQsigFacade; a plain record, copied to the
// partner node as one raw block whose layout stamp leads the manager's part.
struct sQsigFacadeData : sQsigCallData
{
    static constexpr int RELEASE_DATA_MAX = 256;
    // Changes whenever a member of the record moves or changes its width.
    static constexpr uint32_t LAYOUT = 0x51530002;

    uint32_t m_layout;
    // A QSIG release of the call is pending (marked for the library).
    uint8_t m_releasePending;
    // The clear-call cause and the second byte given with it.
    uint8_t m_clearCause;
    uint8_t m_clearQualifier;
    // Optional data of the release.
    uint16_t m_releaseDataLength;
    uint8_t m_releaseData[RELEASE_DATA_MAX];
};
static_assert(std::is_trivially_copyable_v<sQsigFacadeData>);

class cSdp;
// The text of an SDP connection mode (0-6; "ILLEGAL!!" otherwise).
const char* connMode2string(uint8_t mode);
// The engine's side of the call's SDP mirrors the gateway's connection
// mode (recvonly -> sendonly, sendonly -> recvonly, inactive -> inactive,
// unless already so or inactive): 0 when the engine's side exists, 1 when
// it does not.
int sipAdjustUceSdp(cSdp& sdp);

class cSipQsigAppl : public cSipBaseCallpAppl, public cDynShmListObject<cSipQsigAppl>
{
public:
    static constexpr int KEY_MAX = KEY_LEN;
    // Handler type the resolver records for a QSIG application.
    static constexpr int APPLICATION_TYPE = 14;
    // T308 and the SDP-answer wait, in seconds.
    static constexpr int T308_SECONDS = 4;
    static constexpr int SDP_WAIT_SECONDS = 1;
    // The option tag of a SIP-Q version 2 gateway.
    static constexpr const char* SIPQ_V2_TAG = "x-brandel-sipqv2";

    cSipQsigAppl() noexcept;
    // In-place restore of a pooled application: every field and the list
    // links are kept (the process-local references too: the store's
    // take-over decides which to forget).
    explicit cSipQsigAppl(sDynShmRestore r) noexcept;
    // Forgets, never frees, the two process-local references (the offered
    // SDP and the held QSIG message) of another process.
    void forgetProcessLocal();
    ~cSipQsigAppl() override = default;

    // A new application for the call of ctx under key (and the second key
    // nwCpuKey when not empty: a network call pickup), linked to the
    // context as its SIP application of the QSIG kind. Null (traced) without
    // key or context, when the pool is exhausted or a table refuses it:
    // then nothing stays allocated and the context has no application.
    static cSipQsigAppl* getNewSipQsigAppl(const char* key, cSipContext* ctx, const char* nwCpuKey);

    // ---- the call application ----
    int sipGetApplicationType() const override { return APPLICATION_TYPE; }
    const char* sipGetApplicationTypeName() const override { return "QSIGAppl"; }
    cSipQsigAppl* getQsigAppl() const override { return const_cast<cSipQsigAppl*>(this); }
    int getQsigCallType() const override { return m_callType; }
    // "x-brandel-sipqv2" when the gateway speaks SIP-Q version 2, else none.
    std::string getCustomSupportedHeader() const override;
    // The second key: the network call pickup's (empty when none).
    const char* sec_key() override;
    // The network call-pickup key as the call-pickup table reads it for a
    // look-up (traced at INFO). Not virtual: the table reads it through a
    // pool address, in any process that attaches the pool.
    const char* tracedNwCpuKey() const;
    // The call's reservations are kept per dialog, as a basic call's are.
    bool multipleRmRequestsAllowed() const override { return true; }
    // Session timers: the application takes part in them, and they run on
    // a call when the gateway's endpoint data carries the session-timer
    // attribute (taken when the gateway's INVITE comes or the call to it
    // starts).
    bool applicationSupportSessionTimerFeature() const override { return true; }
    bool isSessionTimerEnable() const override;
    // Whether a message of the call goes without generated SDP because the
    // gateway's offer-less INVITE met a 422 (traced).
    bool offerlessAfter422(const cSipContext& ctx) const;
    // The QSIG SETUP the call's first INVITE carried, kept while session
    // timers run on a call to the gateway until its 200 OK comes: the INVITE
    // repeated after a 422 carries it again. Null when none is kept or the
    // copy belongs to another process.
    const std::vector<uint8_t>* keptSetupSignalling() const override;
    // The Q.931 message type of a tunnelled message (sipqbody's reading of
    // its header); a SETUP is traced as such.
    uint8_t qsigMsgTypeOf(const std::vector<uint8_t>& qsig) const;
    // Tunnelled QSIG from the other side of the call, to be carried on: out
    // becomes a copy of the bytes (nothing happens without bytes), adapted
    // for transit by the QSIG library (operations the far gateway may not
    // take removed, numbers modified) always in a tandem call, and in an
    // interworked call only for a SETUP. Always 0.
    int updateQsigMime(const uint8_t* bytes, int length, std::vector<uint8_t>& out);
    // The base's check of the sender's connection.
    bool sipValidateRequestSource(const sip_msg_struct_t* rec) const override
    {
        return sipCmnValidateRequestSource(rec);
    }
    // Timers of the call: T308, the SDP-answer wait, timer F of a
    // non-INVITE request and timer B of the INVITE; the rest goes to the
    // call state machine. 1 without a context.
    int sipProcessApplicationTimerEvent(cSipEvent& event) override;
    // Stops both timers, drops the held QSIG message, gives an offered SDP
    // still held to the context as its engine-side SDP, terminates the
    // dialogs of its list that are its own, frees the base part and returns
    // the element with both keys.
    void sipFreeAppl() override;
    using cSipBaseCallpAppl::sipFreeAppl;
    // The QSIG bytes and the SIP method of a request this application
    // sends: the headers of the dialog layer, the QSIG as body.
    void sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data, cSipDialogBase* dialog,
                        cSdpNegotiator* sdp) override;
    // A request of the call (eSendRequest and its kinds) goes out on the
    // active dialog: 1, with nothing sent, without a context or a dialog of
    // this application's own.
    int postProcessUserRequest(cSipEvent& event) override;

    // ---- the first INVITE of the gateway ----
    // Before the base checks it: the INVITE's dialog becomes the current
    // one (and joins the list of a call not yet started), the gateway's
    // session-timer attribute is taken. 0.
    int preProcessInvite(cSipEvent& event) override;
    // While the QSIG call is IDLE: sipqHandleInvite; later INVITEs and
    // every re-INVITE: sipqHandleRe_Invite.
    int postProcessInvite(cSipEvent& event) override;
    int postProcessReInvite(cSipEvent& event) override;
    // An INVITE of the gateway on the existing call. Without SDP: with QSIG
    // on an interworking version 2 call the gateway now owes an offer
    // (offer expected) and the QSIG goes to the engine; otherwise the state
    // machine. The same SDP as before: answered 200 OK at once without
    // version 2; with it, the first offer of an offer-less set-up goes to
    // sipqHandleV2ReInvite, a pickup join's re-INVITE is left unanswered,
    // one after the exchange but before ACTIVE (or during a media change)
    // gets 491, anything else is an error (1, no answer). A changed SDP: in
    // ACTIVE a media change (MEDIA-MODIFY; its QSIG to the engine, the offer
    // pending; without QSIG through the state machine); without version 2
    // in RINGING (not a FACILITY) or WAITING-SDP the QSIG goes to the engine
    // and the offer is answered 200 OK (WAITING-SDP becomes RINGING,
    // Call-Proceeding); with version 2 before ACTIVE the session's first
    // offer goes to sipqHandleV2ReInvite and one after the exchange gets
    // 491 (its SDP not kept); else the offer waits for the engine, its QSIG
    // goes to the engine and what the library still owes goes in an INFO.
    // 1 without a context or when the QSIG cannot be passed on.
    int sipqHandleRe_Invite(cSipEvent& event);
    // The gateway's offer of a version 2 session (offer received, answer
    // pending). In Disconnect or Release the re-INVITE gets 487 and nothing
    // more; a call-independent connection in PROCEEDING is answered 200 OK;
    // a bearer call is answered 200 OK when the engine's SDP is there and
    // its ANSWER or ADDRCOMPL is held back; else a held CONNECT is handled,
    // or a tandem call reports the offer to the engine as a PROGRESS. The
    // engine messages held back are then processed. 1 without a context or
    // when the PROGRESS cannot be built.
    int sipqHandleV2ReInvite(cSipEvent& event);
    // An error response (code 300-699) to the request of event: 0 sent, 1
    // for any other code (nothing sent) or without a context.
    int sipqConstructAndSendErrorResponse(cSipEvent* event, const char* method, int code);
    // 487 to the gateway's pending re-INVITE, only on a version 2 call with
    // its offer pending in PROCEEDING or RINGING: 0 sent, 1 not.
    int sipqConstructAndSend487(cSipEvent* event);
    // The gateway's tunnelling version from Supported ("x-brandel-sipqv2"),
    // the QSIG state PROCEEDING (unless WAITING-SDP) with the call coming
    // in from the gateway, then the call state machine, which sends the
    // engine SETUP decoded from the tunnelled one; a message-waiting
    // request makes the call a message-waiting connection. 1 without a
    // context, else the state machine's result.
    int sipqHandleInvite(cSipEvent& event);
    // The engine SETUP of a gateway's INVITE is an ordinary QSIG call
    // (SIP-Q indicator 1) until its QSIG says more. 0.
    int buildUceSetupMsg(cUceSetup& setup, XLA::XlaEpInfoReplyMsg& ep, cSip* sip, cUcePduInfo* pdu) override;
    using cSipBaseCallpAppl::buildUceSetupMsg;

    // The gateway cancels its INVITE: without a context the CANCEL is
    // answered 481 (1); else an offer waiting for its answer is dropped,
    // the call state machine ends the call, a release (cause 16) is marked
    // for the QSIG side and the QSIG call is TERMINATING (0).
    int postProcessCancel(cSipEvent& event) override;

    // ---- the QSIG timers ----
    // T308: started (4 s) each time a QSIG RELEASE goes out in an INFO.
    // Every start counts, a restart of the running timer too. Cancelling
    // always clears the count. Without a context nothing happens.
    void setT308Timer(int seconds = T308_SECONDS);
    void cancelT308Timer();
    // The wait for a valid SDP answer: 1 without a context, else 0.
    int setWaitValidSdpAnsTimer(int seconds = SDP_WAIT_SECONDS);
    int cancelWaitValidSdpAnsTimer();

    // ---- sending to the gateway ----
    // What the library builds of the engine's message (or the QSIG the
    // request carries, or the RELEASE owed) in an INFO; a RELEASE or
    // DISCONNECT sent starts T308. 0 sent; 1 not sent, also when the
    // library has nothing to tunnel, except on a version 2 call whose offer
    // and answer are exchanged (0, no INFO needed).
    int sipqConstructAndSendInfo(cSipEvent& event);
    // A BYE carrying qsig (may be empty): the context Terminating, the QSIG
    // call TERMINATING. 0 sent, 1 not.
    int sipqConstructAndSendBye(const std::vector<uint8_t>& qsig);

    // ---- a call towards the gateway ----
    // The gateway's contact data for the request record: its first
    // contact's connection, attributes and location domain, then the
    // gateway's proxy routing. 1 without a record or context, for a gateway
    // without any contact, or when its endpoint data cannot be read.
    int updateApplicationUrlData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& ep,
                                 sTempUriData* uri) override;
    using cSipBaseCallpAppl::updateApplicationUrlData;
    // The engine's SETUP: version 2, the endpoint's attributes and the
    // secure-path and call-type marks into the QSIG data, then the INVITE
    // (SDP and the QSIG SETUP) on a new dialog; CALLING. A SETUP refused for
    // its transit counter releases the call. 0 sent, 1 not.
    int postProcessUCESetupRequest(cSipEvent& event) override;
    // What the call keeps of the engine's SETUP of event (none: nothing is
    // done) before its INVITE is built:
    // the call-completion recall mark (set for a call-completion call that
    // is not a call-independent connection, with the SETUP's called and
    // calling elements for the reports to the scanning service; cleared for
    // any other), the endpoint id when the call has none (the SETUP's, else
    // the translation data's for the called user), and the library's
    // truncation of long QSIG for an endpoint that asks for it.
    void prepareSetup(cSipContext& ctx, const cSipEvent& event);
    // ---- the engine's messages towards the gateway ----
    // Address complete (RINGING), progress (PROCEEDING; with version 1 as
    // address complete) and answer (ACTIVE, context Completed): an SDP the
    // gateway had already before its answer is not sent again; the message
    // goes as sipqConstructAndSendReq chooses. Facility: an INFO. 1 without
    // a context or when nothing went out.
    int postProcessUCEAddrComplete(cSipEvent& event) override;
    int postProcessUCEProgress(cSipEvent& event) override;
    int postProcessUCEAnswer(cSipEvent& event) override;
    int postProcessUCEFacility(cSipEvent& event) override;
    // The engine's media change: towards the gateway a re-INVITE (with the
    // engine's SDP through the choice of the SIP message, without SDP for a
    // delayed-media exchange) once the call is completed or the change is
    // an action; before that it waits only for a network pickup that joined
    // the call, else it is dropped.
    int postProcessUCEMediaInfo(cSipEvent& event) override;
    // The engine's acknowledgement of the gateway's media change: its 200 OK
    // (with the QSIG the library owes, a spe.rr for a spe.inv the gateway
    // sent) goes to the gateway and the call is ACTIVE again; its
    // confirmation of the gateway's answer to this side's re-INVITE: the
    // ACK goes, with a spe.inv this side owes. 1 without a context.
    int postProcessUCEMediaInfoAck(cSipEvent& event) override;
    // The call-type line of a gateway call's requests: only the offer/answer
    // fix-up ("X-Brandel-Call-Type: oa-fixup") when the context has it; the
    // gateway learns the rest of the call from its QSIG.
    void sipConstructXBrandelCallTypeHeader(cUceBaseMsg* msg, std::string& text) override;
    int postProcessUCEMediaInfoCnfr(cSipEvent& event) override;
    // The engine's multi-way call information: held in the context's queue
    // while a version 2 call from the gateway waits for its SDP (or the
    // library's call is only initiated); else by type: a media request
    // sends a re-INVITE without SDP (MEDIA-MODIFY), a redirection is
    // refused to the engine (MEDIAINFO 488), a completed transfer clears
    // the call (Terminating), transfer, path-replacement, display and
    // intrusion operations go in an INFO, the secondary leg of a transfer or
    // a request for tandem mode ends interworking, a secure-path message
    // goes to sipqHandleMwciSpe. The step's result; 1 without a context or
    // message.
    int postProcessUCEMWCI(cSipEvent& event) override;
    // The engine's secure-path message: a response (or a collision, which
    // answers insecure) is the spe.rr, a request the spe.inv (a repeated
    // request only when the security changed; a blocked interworked call
    // answers the engine itself, insecure), sent to the gateway in an INFO;
    // the secure-path and local security states follow. 1 for another kind.
    int sipqHandleMwciSpe(cSipEvent& event, const cUceMultiWayCallInfo& info);
    // ---- QSIG from the gateway ----
    // The gateway's INFO: answered 200 OK; a version 2 CONNECT of a bearer
    // call before the SDP offer came is held (the SDP-answer wait runs),
    // other QSIG goes to sipqHandleQSIG. 0 without a context or QSIG.
    int postProcessInfo(cSipEvent& event) override;
    // The call engine's network call pickup request and response (events
    // 419 and 420) make the call NWCPU and go to its pickup handler; the
    // scanning service's call-completion request (260) makes it CALLBACK
    // (sipqProcessUceInfoReq), the message-waiting manager's indication
    // (261) MWI (cQsigMwiHandler::sipqProcessMwi); other events are the
    // base application's.
    int sipProcessApplicationSpecificEvent(cSipEvent& event) override;
    // The scanning service's request for the gateway (the event's request
    // carries it): validated (information type 23, request type 8, CCBS or
    // CCNR); the initial one (operation 0) opens the connection with the
    // INVITE the library builds (the CCBS flag, endpoint, parties and
    // directory number kept in the context; QSIG CALLING, offer sent, call
    // Calling), deactivation (3) goes in an INFO (TERMINATING), the
    // processing answers (6, 8) in an INFO (ACTIVE, Completed), the others
    // of 1-10 but 7 in an INFO. All but 1, 2 and 3 are acknowledged to the
    // scanning service (operation 12). 1 for an invalid request or an
    // unknown operation (nothing sent), for a failed acknowledgement, else
    // the request's result.
    int sipqProcessUceInfoReq(cSipEvent& event);
    // The gateway's QSIG on a call-completion connection as a report to the
    // scanning service: the operation the library decodes (a clearing of
    // this side's connection without one: setup complete when the gateway
    // said execution is possible, else cancel), the call's saved parties,
    // endpoint and directory number, the dialog's Call-ID. Nothing goes for
    // no operation; an own alias that does not fit the message's field
    // stops it. A delayed-processing report makes the call ACTIVE
    // (Completed), setup complete TERMINATING (Terminating). True on
    // failure.
    bool sipqConstructAndSendUceInfoReq(const std::vector<uint8_t>& qsig, cSipQsigFacade& facade);
    // QSIG of the gateway (msg: the SIP message that brought it, null when
    // none is at hand; then no ADDRCOMPL or ANSWER can be built): a bearer
    // call's messages go to the engine (sipqSendUceMsg) and a held CONNECT
    // is done with; a call-independent connection in tandem passes its QSIG
    // on the same way; interworked, a call-completion connection reports it
    // to the scanning service (not its clearing), a pickup connection hands
    // it to its handler, a message-waiting one takes the gateway's CONNECT
    // (context Completed) and any other QSIG only moves the library's call.
    // Then what the library owes the gateway: RELEASE COMPLETE in a BYE (T308
    // stopped; qsig is overwritten with it), else its pending QSIG in an
    // INFO. A CONNECT that answers a message-waiting invoke is followed by
    // the RELEASE in an INFO (context Terminating). 0, else the failing
    // step's result.
    int sipqHandleQSIG(std::vector<uint8_t>& qsig, cSipQsigFacade& facade, cSip* msg = nullptr);
    // The engine messages the library makes of qsig, in order, each built
    // by the context's builder from msg (the received SIP message, null
    // when none) with its QSIG as the message's tunnelled data (kept only
    // in tandem): ADDRCOMPL (a PROGRESS instead when one went already),
    // PROGRESS (a RELEASE when it reports a failure, an ADDRCOMPL for in-band
    // ringing of a call towards the gateway), ANSWER (with version 2 its
    // security indication), FACILITY (in tandem after a DISCONNECT: 487 to
    // the pending INVITE), MEDIAINFO, RELEASE (its SIP response code from
    // the cause when it has none) and multi-way call information (not sent
    // while its type stays 0; the secure-path exchange, see
    // mwcInfoSecurePath). reInvite: the record of a re-INVITE that brought
    // the QSIG; its secure-path or notification FACILITY goes first as a
    // MEDIAINFO (as multi-way call information when an offer is expected).
    // A clearing the library asks for adds a RELEASE. ADDRCOMPL, PROGRESS,
    // ANSWER and MEDIAINFO with SDP go through the bandwidth step. 1
    // without a context, for a body that maps to nothing or when a message
    // cannot be built; the SDP step's failure; 0 when a message waits for
    // the bandwidth manager (the rest is left); else the last direct send's
    // result.
    int sipqSendUceMsg(const std::vector<uint8_t>& qsig, cSipQsigFacade& facade, cSip* msg = nullptr,
                       sip_msg_struct_t* reInvite = nullptr);
    // Sends an ADDRCOMPL, PROGRESS, ANSWER or MEDIAINFO to the engine and
    // moves the call: RINGING (context Proceeding) after an ADDRCOMPL,
    // PROCEEDING after a PROGRESS, the answer's states after an ANSWER. 0
    // sent, 1 not (or a message of another kind).
    int sipqSendUceMsgContinue(cSipContext& ctx, cUceBaseMsg& msg);
    // The bandwidth step of an engine message with SDP: 0 the message
    // waits for the manager's reserve answer (a copy kept with the call's
    // reserve record, the call in its blocked state; the answer sends it
    // through sipqSendUceMsgPostRm_Res); 8 no waiting request was made (no
    // bandwidth management in the call, an update, a flipped call, or an
    // ANSWER); 1 the request could not be made. With 8 and 1 the caller
    // sends the message at once.
    int sipqSendUceMsgRmInterface(const cUceBaseMsg* msg, const char* caller);
    // The continuation of the reserve answer: the kept message goes to the
    // engine. 0 without a kept message.
    static int sipqSendUceMsgPostRm_Res(cSipContext* ctx);
    // The secure-path step of a multi-way call information of the gateway
    // (version 2): the received spe.inv or spe.rr makes it a secure-path
    // message (UCE_MWCI_SPE) with the path's security, moves the secure-path
    // state and the local security state; a refused or useless exchange
    // drops it (false), or makes it a display update when it carries a
    // display. speConverted: the item was a FACILITY made multi-way call
    // information for its spe.inv (cleared here).
    bool mwcInfoSecurePath(cUceMultiWayCallInfo& info, cSip* msg, bool& speConverted, bool display);
    // A multi-way call information for this application: type 0. 0.
    int sipqFormUceMWCInfo(cUceMultiWayCallInfo& info);
    // The secure-path state and the local security state (traced).
    void setSpeState(int16_t state);
    void setLocalSecState(int16_t state);
    // A secure-path request or answer to the gateway (version 2 only, else
    // 0): an INFO whose FACILITY the library builds from a multi-way call
    // information of the secure-path kind; the library's spe marks say which.
    // The INFO's result.
    int sipqConstructAndSendSpe();
    // Sends the INFO of event with the facade interworking for that one
    // message (version 2 only, else 0): the INFO's result.
    int sipqSendSpeAsInterwork(cSipEvent& event);
    // After the gateway's answer went to the engine: the QSIG call ACTIVE
    // (a version 2 call waiting for SDP stays so), the context Completed, or
    // Media-Modify for a version 2 call set up without an offer, whose media
    // follow.
    void answerSent(cSipContext& ctx);
    // A held CONNECT once the SDP answer came: the wait stopped and the
    // CONNECT handled (msg: the message that brought the answer), while
    // the library's call is not yet active. 1
    // without a context; 0 when nothing was to be done.
    int sipqHandleQueuedQsigMime(std::vector<uint8_t>& qsig, cSip* msg = nullptr);

    // The gateway's BYE: TERMINATING, T308 stopped; the engine hears of
    // it (a RELEASE with the cause of the BYE's QSIG, 31 without, and the
    // 200 OK waits for its acknowledgement; or, when the engine released
    // first, its acknowledgement) unless it acknowledged already; then the
    // 200 OK and the context Terminated. 1 when nothing could be sent.
    int postProcessBye(cSipEvent& event) override;
    // A re-INVITE of the gateway whose SDP did not change: a version 2
    // gateway's first one, while its offer is expected, goes on as a
    // re-INVITE (unchanged set true); any other is answered 200 at once.
    int processReInviteWithUnchangedSDP(cSipEvent& event, bool& unchanged) override;
    // The gateway's ACK of the 200 OK that answered its INVITE settles the
    // SDP exchange (version 2: the ACK must come with SDP state, else 1);
    // an ACK of an established call goes to the call state machine.
    int postProcessAck(cSipEvent& event) override;

    // The gateway's answers to the BYE (a QSIG message packed in a 200 OK
    // is recorded by the library) end the QSIG call; the call state
    // machine goes on. A 200 OK to a QSIG INFO needs nothing; an error
    // response other than a challenge releases the call with the cause of
    // its status. INFO responses of the call's INFO handler go to it.
    int sipHandleBye200OKResponse(cSipEvent& event) override;
    int sipHandleByeErrorResponse(cSipEvent& event) override;
    int sipHandleInfo200OKResponse(cSipEvent& event) override;
    // True when the response answers an INFO of the call's INFO handler,
    // not one of this application.
    bool isNonQsigInfoResp(cSipEvent& event);
    int sipHandleInfoErrorResponse(cSipEvent& event) override;
    // The QSIG a 200 OK to the BYE or CANCEL carries is recorded by the
    // library (a RELEASE COMPLETE, say) unless the call was already
    // TERMINATING (noted) or the body maps to an engine message; with
    // securePath (a 200 OK to an INVITE) a secure-path exchange in it is
    // taken in too.
    void recordPackedQsig(cSipEvent& event, int32_t noted, bool securePath = false);

    // ---- the gateway's answers to an INVITE of this application ----
    // The 200 OK to an INVITE of this application: its QSIG to the library
    // (a message that maps to no engine message, unless TERMINATING), a
    // held SETUP dropped, an offered SDP kept as the engine's, the context
    // brought up to date (the SDP of the first version 2 answer to an own
    // offer left out), then by QSIG state: CALLING the first answer
    // (PROCEEDING), PROCEEDING and RINGING the answer of the version 2 or
    // late session, WAITING-SDP (version 1) the media to the engine
    // (RINGING); ACTIVE acknowledged (Completed) or a new offer to the
    // state machine; MEDIA-MODIFY back to ACTIVE through the state machine;
    // any other state only acknowledged. A set-up's answer is acknowledged
    // without version 2; with it an offer-less set-up opens its session
    // with a re-INVITE (not for a pickup join, not once the engine
    // released). 1 without a context or dialog.
    int postProcessInvite200OKResponse(cSipEvent& event) override;
    // The ACK of a 200 OK (with version 2 and an SDP answer the QSIG the
    // library owes): 0 sent, 1 not.
    int sipqConstructAndSendAck(cSipEvent* event);
    // A MEDIAINFO for the engine from the 200 OK and its QSIG (decoded
    // into it; carried in it in tandem): only for a bearer call (else 0,
    // nothing sent). A version 2 call's first secure-path exchange is
    // answered here when the gateway asked for it (its security becomes the
    // MEDIAINFO's, the state complete), else the MEDIAINFO says insecure.
    // Sent only when the context has SDP state (acknowledging an own offer
    // whose answer this is): 0 sent, the SDP step's failure, else the
    // secure-path answer's result. 1 without a context.
    int sipqConstructAndSendUceMediaInfoMsg(const std::vector<uint8_t>& qsig, cSip* msg);
    // The re-INVITE that opens a version 2 session after an offer-less
    // set-up (the engine's SDP as offer when there is one, else, for a
    // service connection, an SDP without media; a bearer call without the
    // engine's SDP sends none); nothing on version 1 or once an offer was
    // made. A re-INVITE sent leaves the offer sent, its answer pending. 0
    // sent or nothing to send, 1 without a context.
    int sipqSendV2ReInvite();
    // The first 200 OK of a version 2 connection: acknowledged on its
    // dialog; after an own offer the offer state is cleared, else an offer
    // of the gateway is now expected (Proceeding when nothing is held
    // back); engine media messages held back are processed. The ACK's
    // result.
    int sipqHandleFirstInvite200OK(cSipDialogBase* dialog);
    // A 200 OK on an established call: acknowledged (a version 2 answer to
    // an own offer also goes to the engine as MEDIAINFO), the offer
    // settled; a 200 OK of another dialog is ended with a BYE. True only
    // when that other dialog's ACK could not be sent.
    bool sipqHandleInvite200OKOnActive(cSipEvent& event, cSipDialogBase* dialog);
    // The version 2 answer with SDP to this side's offer (the session's
    // re-INVITE, a late session): the offer settled, the SDP kept,
    // acknowledged; a held CONNECT is handled (a second QSIG body then
    // releases the call), else the answer's QSIG. 1 when no own offer was
    // pending.
    int sipqHandleSessionInvite200OK(cSipEvent& event, cSipDialogBase* dialog);
    // 100: the library's SETUP guard mark is cleared (the context notes
    // TRYING). 1 without a context while the mark is set, else 0.
    int postProcessInviteTryingResponse(cSipEvent& event) override;
    // Any other 1xx: a SIP-Q gateway tunnels its progress, so the call is
    // refused as an incompatible destination: a RELEASE with cause 88 (marked
    // for rerouting where the cause reroutes) to the engine, a CANCEL to the
    // gateway; QSIG TERMINATING, context Terminating. 1 when the RELEASE or
    // the CANCEL cannot be sent.
    int postProcessInviteRingingResponse(cSipEvent& event) override;
    // 3xx, 4xx, 5xx and 6xx: sipqHandleError. A 415 or 488 is no cue for
    // another offer: the gateway's media come in its QSIG call's own
    // exchange, so it is handled as any other 4xx.
    int postProcessInviteRedirectResponse(cSipEvent& event) override;
    int postProcessInvite4xxResponse(cSipEvent& event) override;
    int postProcessInvite4xxMediaResponse(cSipEvent& event) override { return postProcessInvite4xxResponse(event); }
    int postProcessInvite5xx6xxResponse(cSipEvent& event) override;
    // 200 to a CANCEL: its QSIG recorded as for the BYE; in ACTIVE the
    // dialog of the response's To tag is ended, else the QSIG call is
    // TERMINATED; a call-back or message-waiting connection is then cleaned
    // up, a bearer call outside ACTIVE goes on in the state machine. 1
    // without a context or without the call's URI data.
    int sipHandleCancel200OKResponse(cSipEvent& event) override;

    // A failure response of the gateway (status 3xx-6xx). A 422 to the
    // INVITE repeats it through the state machine without SDP. Bearer
    // calls: 481, or a failed INFO other than a challenge, releases the
    // call (sipqReleaseCall); a 487 to the INVITE once PROCEEDING is ignored
    // (TERMINATING and later: context Terminated); a challenge or 491 to the
    // INVITE goes to the state machine; a failed version 2 re-INVITE of
    // this side before the answer releases the call; ACTIVE ignores the
    // failure; MEDIA-MODIFY goes back to ACTIVE with the offer settled; any
    // other state ends the call TERMINATED with the reroute mark, through
    // the state machine (context Terminated, but after a failed media
    // change). A call-independent connection is ended and cleaned up. 1
    // without a context.
    int sipqHandleError(cSipEvent& event);
    // Releases the call after a failure: a SETUP refused for its transit
    // counter goes to the engine as a RELEASE with cause 128 under the
    // RELEASEACK guard (TERMINATED); a gateway's DISCONNECT is answered by
    // the RELEASE path, its RELEASE by RELEASE COMPLETE in a BYE; in
    // TERMINATING the state machine ends the call; otherwise the engine is
    // released with the response's status and its cause (55 and 16 without
    // a failure status; the held cause under the immediate-disconnect mark)
    // and the release is marked for the QSIG side.
    int sipqReleaseCall(cSipEvent& event);
    // Marks a RELEASE to the engine for rerouting: only for a call towards
    // the gateway the gateway has not answered beyond Proceeding, without a
    // reported loop, for a cause in 1-127 the SIP-Q reroute list names
    // ("Quv/Sip/ReroutingSIPQCC"); cause 27 only with a location.
    void sipHandleReroutingOnCauseCodes(cSipContext* ctx, cUceRelease& rel, int cause, SMFacade::CallStates fs);
    // Whether a PROGRESS the gateway's QSIG maps to ends the call: never
    // in tandem or without a cause; once connected as
    // "Quv/Sip/SipQProgressAfterConnect" says; never for a call from the
    // gateway; otherwise under the immediate-disconnect mark, for cause 17,
    // by "Quv/Sip/SipQProgressDuringFailure" (2 always, 1 for a reroutable
    // cause, 0 and 1 when no in-band information comes or the offer/answer
    // is not complete).
    bool checkProgressForFailure(const cUceProgress& progress);
    // The engine is released instead of getting such a PROGRESS: cause 54
    // becomes 55, the SIP code from the cause (603 and 480 for causes 21
    // and 27 of the user), the release marked for the QSIG side and for
    // rerouting where it applies (before: the QSIG call state before the
    // PROGRESS), the PROGRESS's display carried over; for a busy party the
    // release marked for call completion and, on the engine's
    // call-completion call, the scanning service told to scan again. The
    // RELEASE is formed from msg, the SIP message that brought the PROGRESS
    // (its precedence reason among others; null: none). 0 sent.
    int sipqReleaseOnProgress(cSipContext& ctx, cSipQsigFacade& facade, const cUceProgress& progress,
                              SMFacade::CallStates before, cSip* msg);
    // The fields an ADDRCOMPL and a PROGRESS share, from one into the other
    // (presence words, smType, dialog, language, cause, progress and
    // notification indicators, far-end ringback, display, call-completion
    // indication, classmarks, intercom answer, impact level, extra channel,
    // video bandwidth mark). An ADDRCOMPL made from a PROGRESS has its
    // call-completion indication as the library allows it; a PROGRESS made
    // from an ADDRCOMPL no cause location or diagnostics. Any other pair is
    // traced and left. Always false.
    bool map4FromUceAddrCompl_ProgressToUceProgress_AddrCompl(const cUceBaseMsg& from, cUceBaseMsg& to);
    // A release for a busy party (cause 17): call completion marked
    // possible when the library allows it, else not possible.
    static void markCallCompletion(cUceRelease& rel, cSipQsigFacade& facade);

    // The engine's release: the release request (with the QSIG another
    // gateway sent along) runs the RELEASE hooks; a REFER still waiting is
    // then accepted (202). 1 without a context.
    int sipAppProcessUCEEventRelease(cSipCtxApplRequest& request) override;
    // A tunnelled RELEASE goes on in an INFO; nothing more once the gateway
    // disconnected; while the gateway has not answered the SETUP, RELEASE
    // COMPLETE in a BYE; else the library's DISCONNECT or RELEASE in an
    // INFO. Tandem calls without QSIG are released as interworked ones
    // (RELEASE COMPLETE, cause 16 unless one is marked, in a BYE once
    // clearing began). 0 sent, 1 not.
    int postProcessUCERelease_Bye(cSipEvent& event) override;
    // Held back while the gateway has not answered the SETUP, else as
    // above.
    int postProcessUCERelease_Cancel(cSipEvent& event) override;
    // The error response owed to the gateway; TERMINATING. 0.
    int postProcessUCERelease_Error(cSipEvent& event) override;
    // The response still owed (the 200 OK of the gateway's BYE);
    // TERMINATED. 0.
    int postProcessUCEReleaseAck(cSipEvent& event) override;
    // Sends the response the event's data holds; its failure traced once.
    void sipqSendOwedResponse(cSipEvent& event);
    // An error response while the call is ending ends the context:
    // Terminated, whatever the request was (a QSIG call never answers a
    // glare with a plain BYE). 1 without a context.
    int sipAppProcessError_Terminating(cSipCtxApplResponse& response) override;
    // Version 1: an SDP in a re-INVITE, else an INFO. Version 2: without
    // SDP an INFO (a call-independent connection in PROCEEDING opens with
    // an INVITE); an SDP while the gateway's offer is awaited is held (an
    // answer of a bearer call is queued); the engine's first SDP after the
    // gateway's offer goes in a re-INVITE of its own (the gateway's INVITE
    // was answered when it came), the message in an INFO without SDP; any
    // later SDP in a re-INVITE carrying the message.
    int sipqConstructAndSendReq(cSipEvent& event);
    // A re-INVITE with the QSIG of the event's engine message and, when
    // the event asks for it, the engine's SDP. 0 sent, 1 not.
    int sipqConstructAndSendInvite(cSipEvent& event);
    // The QSIG a request for event carries: what another gateway sent along
    // as it came, else what the library makes of the engine message. False
    // when there is none.
    bool qsigForRequest(const cSipEvent& event, std::vector<uint8_t>& qsig);
    // The engine message of event, when it holds its whole fixed part.
    static const cUceBaseMsg* engineMessageOf(const cSipEvent& event);
    // The engine's SDP of the call as text (empty without one).
    static std::string engineSdpText(const cSipContext& ctx);
    // A Via branch for an INVITE or INFO to the gateway: "z9hG4bKSNCLLC",
    // then the seconds and microseconds of the time of day and a random
    // number, in decimal without separators.
    static std::string newRequestBranch();
    // Sends data as the first request of a new dialog towards the target of
    // the context's request record. 0 sent.
    int sendOnNewDialog(cMidDialogSendMsgData& data);
    // The header lines of a request to the gateway: the caller's (unless
    // it asked for header privacy), once a Warning 399 that the private
    // network's transit limit ends the call, the Supported option tags of
    // an INVITE or UPDATE (the version 2 tag among them) and Allow.
    void constructRequestHeader(const cSipCtxApplRequest& req, std::string& text);
    // The send data of the request of event (method, headers, SDP, QSIG
    // and transit parts). false without a context or request.
    bool buildRequestData(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data);
    // The SDP of a call-independent connection's INVITE that has no SDP of
    // the engine: the gateway's own SDP with its audio closed (for an offer
    // only on an active connection the gateway opened), else an SDP without
    // media, made for the address type of the call's destination (3: IPv6).
    std::string serviceConnectionSdp(const cSipContext& ctx, bool offer, int addrType);
    // The address type of the call's destination: that of its target host,
    // else (forRequest) of its request-URI host; 2 (IPv4) without
    // destination data. Traced.
    int destinationAddrType(const cSipContext& ctx, bool forRequest) const;

    // A 200 OK for method (the request of event, when given): the QSIG the
    // library owes the gateway now and, to the gateway's INVITE, an SDP
    // (its own offer with the media port closed, or a dummy one until the
    // engine answers). 0 sent, 1 not.
    int sipqConstructAndSend200OK(const char* method, cSipEvent* event);
    // A response of the call on the active dialog, with its QSIG and
    // transit bodies: 1, with nothing sent, without a context or dialog.
    int postProcessUserResponse(cSipEvent& event) override;
    // The active dialog a message of the call goes out on: null (traced)
    // when the call has no dialog, no active one, or the active index
    // names a dialog of another application (then dropped).
    cSipDialogBase* sipqSendingDialog();
    // Hands the send data to the dialog as sendEvent: the dialog's result
    // (a refusal traced).
    int sipqSendOnDialog(cSipDialogBase* dialog, int32_t sendEvent, cMidDialogSendMsgData& data);

    // Replaces the held QSIG message by a copy of bytes (an old one is
    // freed only by the process that made it).
    void setApplQsigMime(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>* queuedQsigMime() const { return m_queuedQsigMime; }

    // Kinds of QSIG call (m_callType).
    enum eQsigCallType : int32_t
    {
        eQsigCallUnknown = 0,
        eQsigCallBearer = 1,
        eQsigCallCallback = 2,
        eQsigCallMwi = 3,
        eQsigCallNwCpu = 4,
    };
    // QSIG call states (m_qsigState).
    enum eQsigState : int32_t
    {
        eQsigIdle = 0,
        eQsigCalling = 1,
        eQsigProceeding = 2,
        eQsigRinging = 3,
        eQsigActive = 4,
        eQsigMediaModify = 5,
        eQsigTerminating = 6,
        eQsigTerminated = 7,
        eQsigWaitingSdp = 8,
    };

    // Kinds of the QSIG peer (m_gatewayKind).
    enum eQsigGatewayKind : int32_t
    {
        eQsigPeerPlain = 0,
        // The far end is a QSIG gateway: a call it never answered may be
        // routed another way by the call engine.
        eQsigGateway = 2,
    };

    // Secure-path states (m_speState).
    enum eSpeState : int16_t
    {
        eSpeNone = 0,
        eSpeInvReceived = 1,
        eSpeInvSent = 2,
        eSpeInvToSend = 3,
        eSpeNoData = 4,
        eSpeComplete = 6,
    };
    // Local security states (m_localSecState) and security indications.
    static constexpr int16_t kSecure = 32;
    static constexpr int16_t kInsecure = 64;

    // Puts the call fields to their starting values: a bearer call in IDLE
    // that did not send its own INVITE nor an SDP, version 1 tunnelling, no
    // release pending, not sent by this side, to a plain peer; the library's
    // record in interworking mode with reverse charging allowed, invoke ids
    // from 4097, insecure; no secure-path exchange yet.
    void initQsigCall();

    // Completes the engine SETUP of a gateway's INVITE with the call's
    // secure-path data: a received SPE invoke moves the SPE state to "spe.inv
    // received" and its security type becomes the SETUP's security
    // indication; without one the state notes that the INVITE carried none.
    void sipqPopulateSpeInUceSetup(cUceBaseMsg* setup);
    // The security indication of a MEDIAINFO built from a 200 OK to a media
    // change (action 0 request, 1 acknowledgement); only on a SIP-Q version 2
    // call with a context. Always 0.
    int sipqPopulateSpeInMediaInfo(cUceBaseMsg* mediaInfo, int action);
    // The QSIG of a version 2 gateway's ACK, for the MEDIAINFO the call
    // state table builds of it: a FACILITY only (anything else is traced
    // and left); with more operations than the secure path the FACILITY
    // goes to the engine first. A secure-path request in it is answered to
    // the gateway (spe.rr) with the security type the call keeps (the
    // gateway's when it matches this side's, or the endpoint is to be
    // treated as secure; else insecure, and insecure when the call's SDP is
    // not secure), which goes into the MEDIAINFO; the exchange is complete.
    // 0, or the failure code of the FACILITY.
    int sipqHandleSpeInAck(cUceMediaInfo& info, const sip_msg_struct_t* ack);

    // The call is a call-independent signalling connection (callback,
    // message waiting or network call pickup).
    bool isCiscCall() const { return m_callType >= eQsigCallCallback && m_callType <= eQsigCallNwCpu; }
    // The trace name of a kind of QSIG call ("BEARER", "CALLBACK", "MWI",
    // "NWCPU", else "UNKNOWN").
    static const char* callTypeName(int32_t type);
    // Sets the QSIG state and traces the change.
    void setQsigState(int32_t state);
    // Sets the kind of QSIG call and traces it by number and name.
    void setCallType(int32_t type);
    // The trace text of a QSIG call state ("ERRONEOUS QSIG STATE" for no state).
    static const char* qsigStateText(int32_t state);
    // The duration timer of a network call pickup expired: the pickup
    // connection is ended. The event is an application-side request whose
    // data is a cSipCtxApplRequest naming the call's context. A release is
    // marked for the QSIG side (recovery on timer expiry) unless one is
    // pending and the call-engine release event (204) is raised at the
    // call's application, which carries it to the gateway; the QSIG state
    // becomes TERMINATED and the context is cleaned up. 0 done; 1 without a
    // context; another kind of call is left alone (0, traced).
    int sipqHandleCpuCiscDurationTimeout(cSipEvent& event);


    // The network call-pickup key (empty when none).
    const char* getNwCpuKey() const { return m_nwCpuKey; }
    void setNwCpuKey(const char* key) { copyKey(m_nwCpuKey, key); }

    // The copy of the offer as it went to the gateway; null when none is
    // kept.
    cSdpNegotiator* getOfferedSdp() const { return m_offeredSdp; }
    // Keeps a copy of the offer as it went to the gateway (no offer, or one
    // without SDP, is not kept).
    void setOfferedSdp(const cSdpNegotiator* offer);
    // Deletes the kept copy (one this process made) and forgets it.
    void deleteOfferedSdpPtr();
    // Takes a copy made elsewhere as the kept one, as it stands.
    void adoptOfferedSdp(cSdpNegotiator* sdp) { m_offeredSdp = sdp; }

    // ---- SRTP towards the gateway ----
    // The SRTP capabilities of the gateway and of its proxy, from its
    // endpoint record and contact list (null: none read), for a call going
    // out to it.
    void determineSupportForSdp(const XLA::XlaEpInfoReplyMsg& ep, const XLA::XlaContactListReplyMsg* contacts);
    // Whether SRTP keyed by MIKEY or SDES may be offered: on a call towards
    // the gateway what it (or its proxy) takes and the feature allows, on a
    // call from it what its dialog says.
    bool srtpMikeySupport() const;
    bool srtpSdesSupport() const;
    // A best-effort offer adapted to the gateway (all SRTP media, only the
    // MIKEY or only the SDES media disabled, or the offer's kind changed to
    // the destination's SRTP mode; force disables all SRTP media); the
    // changed media lines recorded, changed set; a plain-RTP result makes
    // the call InSecure.
    void sipqhandleBestEffortSRTPRequest(cSdpNegotiator* offer, bool& changed, bool force);
    void sipqBeSrtpInterworking(cSdpNegotiator* offer, unsigned char* codes, bool& changed);
    // The recorded media lines of the answer get their transport profile
    // back.
    void sipqhandleBestEffortSRTPResponse(cSdpNegotiator* answer);
    // The engine's SDP as it goes to the gateway in an INVITE: adapted as
    // above, without DTLS for a gateway that takes none, without SRTP for
    // one whose SRTP is disabled; a changed offer is kept. Empty without
    // engine SDP.
    std::string offerSdpText(cSipContext& ctx, const cSipCtxApplRequest& req);

    // The partner's QSIG application record (operation 14) and dialog
    // message (operation 4), dispatched by the sync handler of data type 14:
    // 0 applied, 1 when the message cannot be used. A record brings the
    // application of its key up to date, or makes it for the call context of
    // that Call-ID (none here: refused), with the base call application's
    // part; a record of a call that is TERMINATING or TERMINATED frees an
    // application this node has, detached from its context. A dialog message
    // gives the application of its key its dialog (a second one joins the
    // list without becoming the application's). A malformed message (no key
    // item, an item beyond the bytes, a value outside its range, a library
    // record whose lengths or counts exceed its fields) is refused whole.
    static int decodeSipQsigAppl(const char* items, int length, int operation);
    static int decodeSipQsigApplDialogList(const char* items, int length, int operation);
    // The key item's value (at most 128 characters) of such a message, read
    // item by item within the bytes: false when an item runs past them or
    // no key item comes.
    static bool syncKeyOf(const char* items, int length, char (&key)[129]);
    // A library record from the partner whose lengths and counts fit its
    // fields.
    static bool facadeDataUsable(const sQsigFacadeData& d);

    // QSIG call state (eQsigState).
    int32_t m_qsigState;
    // Kind of QSIG call (eQsigCallType).
    int32_t m_callType;
    // Set when the application itself sent the INVITE of its connection
    // (for a call-engine information request or a message-waiting
    // indication) rather than for a call-engine SETUP.
    bool m_ownInvite;
    // Set once the application itself sent an SDP towards the gateway on
    // the connection (an offer of its own, or an answer in a provisional
    // response): an engine ANSWER then need not wait for the gateway's SDP.
    bool m_sdpSent;
    // The gateway speaks version 2 of QSIG tunnelling: the SDP exchange of
    // the call follows the gateway's QSIG messages, so engine messages with
    // SDP are held back until the gateway's SDP came.
    bool m_sipqV2;
    // Set when this application sent the QSIG call towards the network (for
    // a call-engine SETUP, an information request, a message-waiting
    // indication or a network call pickup): this side is the sending side.
    bool m_outgoing;
    // Kind of the QSIG peer (eQsigGatewayKind).
    int32_t m_gatewayKind;
    // Secure-path state (eSpeState) and local security state (kSecure or
    // kInsecure).
    int16_t m_speState;
    int16_t m_localSecState;
    // The library's per-call state; only through cSipQsigFacade.
    sQsigFacadeData m_facadeData;

    // The audit leaves the call alone however old (the time of its last
    // event is the base application's m_stateTime).
    bool m_noLongCallAudit;
    // Index of the call's context in the own range (-1: none); the partner
    // holds the context at the same index.
    int32_t m_contextIndex;
    // 0 not known yet, 1 the call came in from the gateway, 2 it goes out
    // to the gateway.
    int32_t m_side;
    // SRTP capabilities of the gateway and its proxy.
    struct sSrtpCapabilities
    {
        uint8_t m_proxyMikeySupport : 1;
        uint8_t m_useProxySrtpSupport : 1;
        uint8_t m_contactMikeySupport : 1;
        uint8_t m_proxySdesSupport : 1;
        uint8_t m_contactSdesSupport : 1;
        uint8_t m_contactDtlsSupport : 1;
        uint8_t m_disableSrtp : 1;
        uint8_t m_unused : 1;
    } m_srtpCapabilities;
    // An SDP that makes media available went to the gateway before the
    // answer; a secure-path request went out in tandem mode, its answer
    // pending; a 422 answered an offer-less INVITE.
    bool m_availableSdpSent;
    bool m_speInvPendingInTandem;
    bool m_422ResponseInvite;
    // The media lines whose transport profile the last offer changed.
    char m_mLineIndices[26];
    // T308: starts since the last cancel, its timer, whether it runs.
    uint16_t m_t308TimerCount;
    VytTmTimerId m_t308Timer;
    bool m_t308TimerRunning;
    // The gateway endpoint's session-timer attribute.
    bool m_xlaEpAttrSessionTimerEnable;
    VytTmTimerId m_waitValidSdpAnsTimer;
    bool m_waitValidSdpAnsTimerRunning;
    // The QSIG RELEASE last sent in an INFO, sent again when T308 first
    // runs out (0: none kept; a longer one is built again by the library).
    uint16_t m_sentReleaseLength;
    uint8_t m_sentRelease[96];

    // After every event of the call: the partner gets the record (when it
    // can be sent), and a call whose context is Terminated is cleaned up.
    void sipPostProcessEvent(cSipEvent& event) override;
    // The record goes to the partner only in a settled state: the context
    // Completed or Terminated and the QSIG call ACTIVE, TERMINATING,
    // TERMINATED, or WAITING-SDP without version 2.
    void sipPostEventSyncActions() override;

    // The context at m_contextIndex (also for a partner copy, which has no
    // context link of its own), or null.
    cSipContext* sipGetQsigContext() const;
    // Encodes the application (keys, state time, flags, context index, T308,
    // QSIG state, the library's record; while the call lasts (WAITING-SDP,
    // ACTIVE) its call type, side, secure-path states and the endpoint's
    // session-timer attribute; then the base call application's part) and
    // queues it for the partner, and while the call lasts its dialog after
    // it: true when the record was queued. Only in WAITING-SDP, ACTIVE,
    // TERMINATING and TERMINATED.
    bool sipApplSync() override;
    int encodeSync(char* buf, int room) const;
    // The dialog message: header and key item, the dialog's record after
    // them (made by this instance only).
    int encodeDialogPrefix(char* buf, int room) const;
    int syncDialogToPartner() const;

private:
    // The pickup handler passes a release of the gateway on with the
    // library's classification it already made.
    friend class cQsigNwCpuHandler;
    // The message-waiting handler clears its connection with the RELEASE
    // INFO.
    friend class cQsigMwiHandler;
    char m_nwCpuKey[KEY_MAX + 1];
    cSdpNegotiator* m_offeredSdp;
    // Process-local: the held QSIG message.
    std::vector<uint8_t>* m_queuedQsigMime;
    // Frees the process-local items when this process made them, else
    // forgets them.
    void dropProcessLocal();
    // The scanning service's delayed processing of the gateway's
    // call-completion request on an interworked call-back connection, when
    // event carries one (else null).
    const cUceInfoRequest* delayedCallCompletion(const cSipEvent& event);
    // The result of an INFO the library has nothing to tunnel in: 0 (no
    // INFO needed) on a version 2 call whose offer and answer are
    // exchanged, else 1.
    int nothingToTunnel(const cSipContext& ctx);
    // sipqConstructAndSendInfo for the pending release, from a timer.
    int sendReleaseInfo(cSipContext* ctx);
    // A re-INVITE on the active dialog: with the QSIG (and the SDP the
    // event asks for), or with the engine's SDP only.
    int sendInvite(cSipEvent& event, bool withQsig);
    // A version 2 call that tunnelled its SETUP in an earlier INVITE (the
    // library's call Initiated or Proceeding) and has not yet exchanged
    // offer and answer: its re-INVITE carries no QSIG (the session is
    // still being set up; the QSIG of the call goes in its own messages).
    bool setupAlreadyTunnelled(const cSipContext& ctx);
    // The engine's SDP to a gateway whose INVITE was answered already.
    void sendEngineSdpIn200(cSipContext& ctx, cSipEvent& event);
    int answerPendingInvite(cSipEvent& event);
    int endOnByeResponse(cSipEvent& event, cSipContext* ctx);
    int sipqConstructAndSendUceRelease(cSipEvent& event, cSipContext& ctx, bool& rerouted);
    // The RELEASE of a QSIG item (built from msg with the QSIG as its
    // tunnelled data): the library's cause, the SIP response code of the
    // cause, rerouting, 487 to a pending INVITE, the ACK with SDP a media
    // change owes. The send result.
    int sendReleaseToEngine(cSipContext& ctx, cSipQsigFacade& facade, const std::vector<uint8_t>& qsig, bool last,
                            cSip* msg);
    friend class cQsigEngineItems;
    static void copyKey(char* to, const char* key);
};
