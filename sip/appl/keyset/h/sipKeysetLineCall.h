// cSipKeysetLineCall: the call application of one call on one keyset line.
// It is a call application (the SIP leg of the call towards the devices of
// the line, built on the basic call application) that belongs to a line
// appearance (cSipLineApp) and to one call context. It lives in the
// store's pool of keyset line calls, found by its key (the Call-ID of the
// call) and copied to the partner node.
//
// For a call to the line it sends one INVITE per device that shows the
// line, the prime and phantom devices first, the secondary devices when the
// prime device rings or has not answered within 4 s; the first device to
// answer takes the line and the others are cancelled. For a call from the
// line it serves the INVITE of the device that seized the line. Every
// state change is shown to the devices that watch the line.
//
// The object holds no process-local pointer but the set-up data and the
// entries of its contact list, which only the owning process frees; the
// restore constructor keeps every field.
#pragma once

#include "VytTm.h"
#include "sipApplRecords.h"
#include "sipCallAppl.h"
#include "sipContactList.h"
#include "sipDynShmLinkedList.h"
#include "sipLinkedList.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class cSipContext;
class cSdpNegotiator;
class cSipDialogBase;
class cSipLineApp;
struct cSipSetupData;
struct cSipInfoData;
struct cUceInformation;
struct cUceMediaInfo;
struct sAdHocConferenceInfo;
struct sip_msg_struct_t;
struct cUceBaseMsg;
struct cUceRelease;
struct cUceAddrCompl;
struct cUceAnswer;
struct cUceMultiWayCallInfo;

class cSipKeysetLineCall : public cSipCallAppl, public cDynShmListObject<cSipKeysetLineCall>
{
public:
    // The pool's in-use list runs through the keyset call's own links.
    using cDynShmListObject<cSipKeysetLineCall>::prev;
    using cDynShmListObject<cSipKeysetLineCall>::next;
    static constexpr int KEY_MAX = KEY_LEN;
    // Handler type the resolver records for a keyset line call.
    static constexpr int APPLICATION_TYPE = 18;

    // Call states under their keyset names.
    static constexpr eApplCallState eIdle = APPL_CALL_IDLE;
    static constexpr eApplCallState eTrying = APPL_CALL_TRYING;
    static constexpr eApplCallState eProceeding = APPL_CALL_PROCEEDING;
    static constexpr eApplCallState eRinging = APPL_CALL_RINGING;
    static constexpr eApplCallState eActive = APPL_CALL_ACTIVE;
    static constexpr eApplCallState eHolding = APPL_CALL_HOLDING;
    static constexpr eApplCallState eMediaModify = APPL_CALL_MEDIA_MODIFY;
    static constexpr eApplCallState eCanceling = APPL_CALL_CANCELING;
    static constexpr eApplCallState eTerminating = APPL_CALL_TERMINATING;
    static constexpr eApplCallState eTerminated = APPL_CALL_TERMINATED;
    static constexpr eApplCallState eWaitingSdp = APPL_CALL_WAITING_SDP;

    // Keyset use of a contact of the line.
    enum eKeysetUse : int32_t
    {
        NON_KEYSET = 0,
        KEYSET_PRIMARY = 1,
        KEYSET_PHANTOM = 2,
        KEYSET_SECONDARY = 3,
    };

    // Durations of the call's own timers (milliseconds).
    static constexpr int PRIME_LINE_RESPONSE_MS = 4000;
    static constexpr int DEFLECT_TRANSACTIONS_MS_MAX = 30000;

    // A new call in its creation state (init()).
    cSipKeysetLineCall() noexcept;
    // In-place restore of a pooled call: keeps every field and both lists.
    explicit cSipKeysetLineCall(sDynShmRestore r) noexcept;
    ~cSipKeysetLineCall() override = default;

    // ---- creation, look-up, removal ----
    // A new call of the line with the Call-ID as key, made the context's
    // application (kind keyset line) when a context is given, entered into
    // the line's calls and the store's table. Null (traced) without a line,
    // with the pool exhausted, or when the table refuses it (the call then
    // leaves the line and the pool again).
    static cSipKeysetLineCall* getNewKeysetLineCall(cSipContext* ctx, cSipLineApp* line, const char* callId);
    // The creation state of the own part (base call application reset too).
    void init();
    // The line appearance the call is on (null: detached); false (traced)
    // when the line is not an element of its pool.
    bool setLineApp(cSipLineApp* line);
    // The line appearance the call is on, or null when it is gone.
    cSipLineApp* getLineApp() const;
    // Frees the call completely: its dialogs, its heap data, its place on
    // the line, the base part with the context, and its pool element (by
    // key). The result of the pool's release (0 done).
    int removeLineCall();
    // Asks the line to remove the call (flags: sync the removal to the
    // partner, send the line's idle NOTIFYs): 0 removed, 1 without line.
    int sipFreeAppl(bool syncToMate, bool sendLineNotify) override;
    void sipFreeAppl() override;
    // In the owning process: frees the set-up data and the contact list's
    // entries; everywhere: forgets the set-up data.
    void deleteHeapData();

    // ---- fixed answers ----
    int sipGetApplicationType() const override { return APPLICATION_TYPE; }
    const char* sipGetApplicationTypeName() const override { return "KeysetLineCall"; }
    bool applicationSupportSessionTimerFeature() const override { return true; }
    bool multipleRmRequestsAllowed() const override { return true; }
    // The answers every application gives, not the basic call's: the
    // devices' calling number is never taken from P-Asserted-Identity, a
    // media confirmation carries no peer index for the line call, and a
    // refused media change answers with the engine's own code.
    bool useCpnInfoFromPAI() const override { return cSipBaseCallpAppl::useCpnInfoFromPAI(); }
    bool useCpnInfoFromPAIForRegCheck() const override { return cSipBaseCallpAppl::useCpnInfoFromPAIForRegCheck(); }
    bool mediaCnfrPeerIndexAvailable() const override { return cSipBaseCallpAppl::mediaCnfrPeerIndexAvailable(); }
    int getMediaModifyNackResponseCode(cUceMediaInfo* msg, cSipContext* ctx) override
    {
        return cSipBaseCallpAppl::getMediaModifyNackResponseCode(msg, ctx);
    }
    int isKiState(eKIState state) override { return state == m_kiState ? 1 : 0; }
    // PRACK towards the devices only when running as a SIP appliance.
    bool isPrackEnable() const override;
    // An INVITE with Replaces is always accepted at this check.
    int sipValidateInviteReplacesSupport(cSip& msg, cSipContext* ctx) override;

    // ---- event hooks ----
    // True when the call has a line appearance; otherwise false (the event
    // is not processed).
    bool sipPreProcessEvent(cSipEvent& event) override;
    // The clean-up check after every event (partner copy first).
    void sipPostProcessEvent(cSipEvent& event) override;
    // The prime-line, deflect, mobile-INVITE and UPDATE timers, transaction
    // time-outs and transport errors: 0 handled, 1 not this call's timer.
    int sipProcessApplicationTimerEvent(cSipEvent& event) override;

    // ---- terminating set-up ----
    // The call engine's SETUP for the line: the set-up data are built, the
    // line checked and its devices offered the call. 0 went ahead, 1 not.
    int postProcessUCESetupRequest(cSipEvent& event) override;
    // The set-up data of the SETUP of the request (calling device, the
    // From and To parties, the line's contacts, auto-answer, the line's
    // call forwarding), then processUceSetup: false when the set-up did not
    // go ahead (a RELEASE went to the engine where one is owed).
    bool handleKeysetSetup(const cSipCtxApplRequest* req);
    // The line checks, the passes over the contacts and their outcome:
    // false only without called-party URI data.
    bool processUceSetup(cSipSetupData& setup);
    // One pass over the contact list (prime pass: primary and phantom
    // devices; else the secondaries): each contact routed through its
    // proxy chain or directly, skipped when it cannot be reached, is
    // suspended, is not the line's holder or is the calling device. 0
    // walked, 1 an INVITE failed. routeThruPstn (when given): a prime
    // contact may be rerouted through the PSTN.
    int processContactList(cSipSetupData& setup, bool primePass, bool& sent, int& code,
                           bool* routeThruPstn = nullptr);
    // The way to one contact (defined with the pass).
    struct sContactRoute;
    // The INVITE to one device of the line on a new dialog, built from the
    // set-up data (way: the route the pass found; null: directly to the
    // contact) and the header lines of this device alone (its impact
    // levels): 0 sent, 1 no context or no dialog.
    int uceSetupSendInvite(cSipSetupData& setup, cSipContactList& entry, sContactRoute* way = nullptr,
                           const std::string& deviceHeaders = std::string());
    // The secondary pass from the kept set-up data: 0, or 1 on failure.
    int uceSetupSecondaries(cSipSetupData& setup);
    // Starts the secondary pass once (prime-line timer expiry, or the prime
    // device rang).
    void forkInvitesToSecondaries();
    // The bandwidth reservation of a call to the line lists every device
    // of the called line (host names resolved through the provisioned
    // hosts; unresolved ones left out): 1 when at least one was listed.
    int getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext* ctx) override;
    // The keyset use of a contact of this call's line.
    int keysetUseOf(const cSipContactList& entry) const;

    // ---- responses of the devices ----
    // 100 from a device: the basic handling under the line lock.
    int postProcessInviteTryingResponse(cSipEvent& event) override;
    // 180 from a device: the CSTA side hears of a later device's ring; the
    // fork to the secondaries when it is the prime device, then the basic
    // handling.
    int postProcessInviteRingingResponse(cSipEvent& event) override;
    // A 2xx to an INVITE has no pre-processing of the keyset call's own:
    // every 2xx, also the device's answer to a re-INVITE while the call is
    // Active, reaches the post-processing below.
    int preProcessInvite200OKResponse(cSipEvent& event, bool& proceed) override;
    // 200 from a device: it takes the line (in-use device), the other
    // devices are cancelled, then the basic handling.
    int postProcessInvite200OKResponse(cSipEvent& event) override;
    // A device's error (the prime-line timer stopped): 401 waits for the
    // authenticated retry (the dialog goes after the set-up), 422 and 491
    // and a refused re-INVITE (488) go to the state machine, 487 ends a
    // cancelled device, any other is processNegativeInviteResponse. With
    // no dialog left the call is Terminated. 1 without context, dialog or
    // line.
    int postProcessInvite4xxResponse(cSipEvent& event) override;
    int postProcessInvite5xx6xxResponse(cSipEvent& event) override;
    // A device refused the offer for its media: the INVITE goes again on
    // its dialog, without location body, with the bandwidth reservation's
    // offer, else the context's, else the set-up's (with the set-up's
    // extra headers), reduced to what the device takes (no best-effort
    // SRTP, no ANAT alternatives, no SDES keys where SRTP is off; a
    // changed offer kept as the dialog's modified offer). An unconfirmed
    // dialog forgets the refusal's To tag. 1 without context, dialog or
    // an offer with SDP.
    int postProcessInvite4xxMediaResponse(cSipEvent& event) override;
    // One device refused: when it was the last one, or the prime device
    // refused in reject mode, the engine is told (the reroute mark given
    // when set) and the other devices are cancelled; a device still
    // ringing elsewhere is only dropped (the CSTA side and the engine told
    // of it). 0.
    int processNegativeInviteResponse(cSipEvent& event, cSipDialogBase* dialog);
    // Marks the call for rerouting when the prime device with reroute
    // data refuses during the set-up with a code configured for
    // subscriber rerouting.
    void processReroutingRespCode(cSipDialogBase* dialog, cSip* msg, bool prime);
    // The 487 of a cancelled INVITE: nothing while the CANCEL is
    // unanswered; in a media-modify release a non-active dialog goes;
    // otherwise the last dialog ends the call (state machine, watchers
    // told, Terminated) and the dialog goes.
    int cancelledInvite(cSipEvent& event, cSipDialogBase* dialog, cSip* msg);
    // A reliable provisional response of the dialog's device: its RSeq and
    // CSeq kept in the dialog and a PRACK sent on that dialog (the context
    // then waits for the PRACK's answer). 0.
    int postProcessKeysetPrackProvisional(cSipEvent& event, cSipDialogBase* dialog);
    // The answer to the call's PRACK: a call blocked by it proceeds. 0.
    int postProcessPrackResponse(cSipEvent& event) override;
    // A device redirects (3xx): the state machine runs with it, the set-up
    // ends (Canceling), the other devices are cancelled (a direct-station-
    // selection redirect with the pick-up redirecting reason when that is
    // configured), the watchers told unless the line is reserved, a DSS
    // redirect's line reserved, and the dialog goes; none left: Terminated.
    // 1 without context or dialog.
    int postProcessInviteRedirectResponse(cSipEvent& event) override;
    // The 3xx's call type says direct-station-selection call and redirect.
    static bool isDssRedirect(cSip* msg);
    // A DSS redirect reserves the line named by the user of its top Contact
    // for the host and port of its To URI, unless that line is unknown or
    // already reserved.
    void handleDSSResponse(cSip* msg);
    // The INVITE transaction to one device timed out (or could not be
    // sent): the prime device of a reroutable call still trying gives the
    // call up for rerouting (the state machine told, the other devices
    // cancelled); else with other devices left only this dialog goes; else
    // the call is Terminated and the state machine told. 0.
    int processTxTimerTimeout(cSipDialogBase* dialog, cSipLineApp* line, cSipEvent& event);
    // Gives up every other device before a reroute: the dialog made active,
    // the set-up ended, the others cancelled, Canceling, the watchers told
    // unless the line is reserved, and the dialog's reroute data freed.
    void rerouteHandleAppearances(cSipDialogBase* dialog, cSipLineApp* line);
    // The engine's ADDRCOMPL and ANSWER of a device's response carry its
    // call type and, when the responding device owns a prime line, that
    // line's DN as the subscriber DN. 0.
    int buildUceAddressCompleteMsg(cUceAddrCompl& msg, cSip* sip) override;
    int buildUceAnswerMsg(cUceAnswer& msg, cSip* sip) override;
    // The responding device's prime line (the call type word filled on
    // the way): false when it owns none.
    bool responderPrimeLine(cSip* msg, uint64_t& callTypeWord, std::string& prime);
    // The answer and the ACK: the line shows the call active.
    int postProcessUCEAnswer(cSipEvent& event) override;
    int postProcessAck(cSipEvent& event) override;

    // ---- originating calls ----
    // A device's INVITE on the line: refused with 503 or 486 (Warning 399)
    // when the line is reserved or held by another device; otherwise the
    // device takes the line and the basic handling runs. 0 or 1.
    int preProcessInvite(cSipEvent& event) override;
    // The SETUP of a device's call names the device's prime line as the
    // subscriber DN; for an INVITE with Join it asks for the conference
    // factory with the joined call's engine context and alias as
    // destination. 1 when the joined call, its context, its engine context
    // or its alias is missing, else 0.
    int buildUceSetupMsg(cUceSetup& msg, XLA::XlaEpInfoReplyMsg& ep, cSip* sip, cUcePduInfo* pdu) override;
    // The Join part of the SETUP (nothing without a Join header): 0, or 1
    // as for buildUceSetupMsg.
    int addJoinToSetup(cUceSetup& msg, cSip* sip);
    // A new call from a device: with Join the bridge checks
    // (processInviteWithJoinHeader; a refusal is answered 480 with its
    // Warning and the line's stale calls freed), then the basic handling;
    // a bridge is copied to the partner instead of being shown now. 1
    // without dialog, line or context, or when refused.
    int postProcessInvite(cSipEvent& event) override;
    // The device's INVITE goes to the engine: a received offer marked
    // waiting for its answer (PRACK interworking allowed where PRACK is);
    // a re-INVITE leaves the line's holder unknown; a new call is shown
    // trying (bridged and confirmed with Join) from the device's address
    // and becomes Trying; then the state machine (SETUP or MEDIAINFO).
    // Its result; 0 without context or dialog.
    int processInvite(cSip* msg, cSipDialogBase* dialog, cSipEvent& event);
    // Traces the prime line of the device an INVITE comes from (any INVITE,
    // re-INVITEs too), or that the INVITE names no Contact host.
    void tracePrimeLineOfInvite(cSip* msg, cSipDialogBase* dialog) const;
    // The bridge checks of an INVITE with Join from the device of the
    // dialog: 0 accepted (both calls' bridge parties set, shown bridged),
    // 1 refused with the warning text filled.
    int processInviteWithJoinHeader(cSip* msg, cSipDialogBase* dialog, std::string& warning);
    // The Call-ID of the message's Join header (empty: none).
    static std::string joinCallIdOf(cSip* msg);
    // The engine's SETUPACK and ADDRCOMPL carry the line's call forwarding
    // variable; ADDRCOMPL and PROGRESS become the provisional response to
    // the device (provisionalToDevice). 1 without context, message or
    // active dialog.
    int postProcessUCESetupAck(cSipEvent& event) override;
    int postProcessUCEAddrComplete(cSipEvent& event) override;
    int postProcessUCEProgress(cSipEvent& event) override;
    // The provisional response of the record's code on the active dialog:
    // the engine message's asserted identity, the bandwidth warning, the
    // call's SDP when the record asks for it. 0.
    int provisionalToDevice(cSipCtxApplResponse& resp, const cUceBaseMsg* msg);
    // The device's PRACK is answered 200 on its dialog; the wait for it
    // ends (a call blocked by it proceeds). 0.
    int postProcessPrack(cSipEvent& event) override;

    // ---- release ----
    // The call engine's release: uceRelease on the active dialog (1
    // without one, or without context for the BYE form).
    int postProcessUCERelease_Bye(cSipEvent& event) override;
    int postProcessUCERelease_Error(cSipEvent& event) override;
    // The release while INVITEs to the devices are pending: the call is
    // Canceling, its set-up stopped, no dialog active, and every pending
    // INVITE gets CANCEL with the RELEASE's reason. 0.
    int postProcessUCERelease_Cancel(cSipEvent& event) override;
    // The engine acknowledged the release: the line's forwarding from the
    // RELEASEACK, the 200 to the device's waiting request when the event
    // carries a code; the call Terminated. 0.
    int postProcessUCEReleaseAck(cSipEvent& event) override;
    // The device's BYE of its own call: the call shown released, the state
    // machine run, the watchers told unless the call is bridged. A BYE of
    // a call without (its) context is answered 200. 0.
    int postProcessBye(cSipEvent& event) override;
    // The device's CANCEL: the state machine, the watchers told, the
    // partner copy; without context 481 "Call does not exist.". 0.
    int postProcessCancel(cSipEvent& event) override;
    // The answers to the CANCELs the call sent: the 200 runs the state
    // machine for the last or the active dialog of a media-modify release,
    // the dialog goes once its INVITE has its answer; an error removes the
    // dialog, and with none left the state machine ends the call.
    int sipHandleCancel200OKResponse(cSipEvent& event) override;
    int sipHandleCancelErrorResponse(cSipEvent& event) override;
    // The INVITE retransmissions of every dialog stop: the result of the
    // last dialog's event, 1 without dialogs.
    int postProcessCancelInviteRetrans(cSipEvent& event) override;
    // The INVITE transaction on the dialog of the message's top-Via branch
    // has no final answer yet.
    bool transactionCompleted(const char* method, cSipDialogBase* dialog, cSip* msg) const;
    // The answers to the call's BYE: the state machine for the active
    // dialog (its dialogs then freed), else that dialog goes; no dialog
    // left: Terminated.
    int sipHandleBye200OKResponse(cSipEvent& event) override;
    int sipHandleByeErrorResponse(cSipEvent& event) override;
    int processByeResponse(cSipEvent& event);
    // The engine's release towards the device: the error response to its
    // INVITE on an early dialog (the context then Terminated), else BYE
    // with the Reason the RELEASE asks for; the line's forwarding from the
    // RELEASE, the watchers told. paiAdded: the headers already hold the
    // RELEASE's P-Asserted-Identity. 0.
    int uceRelease(std::string headers, std::string body, int code, const cUceRelease* rel, bool paiAdded);
    // The SIP code of a RELEASE: its own, else its cause converted; a
    // provisional one becomes 487 (0 without RELEASE).
    int keysetReleaseCode(const cUceRelease* rel) const;
    // ---- sending on the call's dialogs ----
    // A re-INVITE on the dialog: the common request headers for INVITE
    // after the given ones, the body, the media feature tags of the engine
    // message on a SIP appliance. 0 sent, 1 without context or dialog.
    int sendInvite(const std::string& headers, const std::string& body, cSipDialogBase* dialog,
                   const cUceBaseMsg* msg);
    // A BYE on the dialog with exactly the given headers and body. 0.
    int sendBye(cSipDialogBase* dialog, const std::string& headers, const std::string& body);
    // An ACK on the dialog (the common request headers for ACK appended),
    // to the dialog's remote target. 0.
    int sendAck(cSipDialogBase* dialog, std::string headers, const std::string& body);
    // A provisional response of the INVITE on the active dialog with the
    // INVITE's branch kept in the context. 0 (nothing sent without dialog
    // or context).
    int send1XX(std::string headers, const std::string& body, int code);
    // Any response on the dialog (the INVITE's branch kept in the context):
    // the engine message's alternative contact as Contact, the common
    // response headers, with withSdp the call's SDP. 0.
    int sendResponse(cSipDialogBase* dialog, int code, const std::string& method, std::string headers,
                     std::string body, bool withSdp, cSipCtxApplResponse* resp);
    // The alternative contact of a RELEASE of a passed-through redirection
    // (found: the message is one): the contact when the RELEASE carries
    // it, and the context marked a conference focus when the contact is a
    // conference's. Nothing for any other message.
    void sipConstructAltContactInfo(std::string& contact, const cUceBaseMsg* msg, bool& found);

    // ---- media changes ----
    // The call engine asks for a media change (MEDIAINFO): a 200 to the
    // phone's UPDATE, a provisional response, or a re-INVITE. 1 without
    // message, active dialog or context, or for an unknown action.
    int postProcessUCEMediaInfo(cSipEvent& event) override;
    // The engine's answer to a change the phone started. 1 without active
    // dialog or context.
    int postProcessUCEMediaInfoAck(cSipEvent& event) override;
    // The engine confirms the media of the phone's answer: the ACK. 0.
    int postProcessUCEMediaInfoCnfr(cSipEvent& event) override;
    // A re-INVITE on the dialog (conference focus and Allow-Events from the
    // engine message). 0.
    int uceReInvite(std::string headers, const std::string& body, cSipDialogBase* dialog, const cUceBaseMsg* msg);
    // UPDATE on every dialog of the call, each with its own common headers:
    // 0 sent, 1 when the phone does not take UPDATE.
    int uceUpdate(const std::string& headers, const std::string& body);
    // 200 with SDP to the phone's re-INVITE (the dialog of the context's
    // Call-ID preferred), then the partner copy. 0.
    int uce200OK(const cUceMediaInfo* mi, std::string headers, cSipCtxApplResponse* resp);
    // 200 to the phone's UPDATE on the active dialog. 0.
    int uce200OkToUpdate(std::string headers, const std::string& body);
    // The engine's answer of action Request (an UPDATE offer to the phone),
    // Ack (200 to the UPDATE) or Nack (the error response, a refused
    // takeover undone): the send result; 1 for another action or without
    // context.
    int handleKeysetClntSideMediaInfo(const cUceMediaInfo* mi, std::string headers, cSipCtxApplResponse* resp);
    // The MEDIAINFO names the device's prime line as subscriber DN: 0, 1
    // when no device address is known.
    int buildUceMediaInfoMsg(cUceMediaInfo& msg, cSip* sip, cSipContext* ctx) override;
    // Points the dialog's Contact at the conference focus the flags and
    // data name (marking the context large-conference), or back at the
    // call's own Contact.
    void sipLineAppLConfCheck(uint64_t flags, const sAdHocConferenceInfo& conf, cSipDialogBase* dialog);

    // ---- multi-way call information ----
    // A media-information request (the keyset re-INVITE), a completed
    // transfer (202 to the REFER, then the call released towards the
    // device) and display or identity updates (UPDATE to every dialog of
    // the call) are the keyset call's own; other kinds as for any call leg.
    // 1 without context or active dialog.
    int postProcessUCEMWCI(cSipEvent& event) override;
    // The re-INVITE of a media-information request (conference focus,
    // auto-answer, Alert-Info, the extra headers), or with a redirect text
    // the 302 to the device's INVITE. 1 without context.
    int uceMWCIMediaInfo(const cUceMultiWayCallInfo* mw, const std::string* redirect, const std::string* extra);
    // The multi-way call information of one kind on the active dialog: a
    // failed transfer refuses the phone's REFER (403, or 503 with
    // Retry-After; a Reason with the cause), a redirection is the 302, an
    // accepted conference request the 202 and the REFER's first NOTIFY,
    // the conference's end its last, a security change an UPDATE or the
    // 200 to the phone's, the remote-control request the "talk" NOTIFY;
    // transfer completion and path replacement are ignored. The kind's
    // result (1 for an ignored or unknown kind).
    int keysetMwci(cSipContext& ctx, cSipDialogBase& dialog, const cUceMultiWayCallInfo& mw,
                   const std::string& headerText);
    // The NOTIFY of the REFER's subscription with the sipfrag ("active"
    // while it is "100 Trying", else terminated), then the partner copy. 0.
    int handleKeysetMWCInfoNotify(const std::string& sipfrag);
    // The "talk" NOTIFY that makes the phone answer, its branch kept by
    // the dialog. 0 (nothing sent without active dialog).
    int handleKeysetMWCInfoRemoteCallNotify();
    // A response to a NOTIFY of the call: the answer to the "talk" NOTIFY
    // (its branch kept by the active dialog) runs the state machine; 0
    // then, 1 for any other or when the machine did not expect it.
    int sipHandleNotifyResponse(cSipEvent& event) override;
    // "Quv/Main/RemoteControlEventPackage" is 1 and the device's
    // Allow-Events, when it sends one, names "talk".
    int getRemoteControlTalkEventSupported(cSip* msg) override;

    // ---- takeover with Replaces ----
    // The INVITE names a call of the line by Replaces: 0 accepted (the
    // replaced context takes the new dialog), 1 refused with warning
    // filled.
    int processInviteWithReplacesHeader(sip_msg_struct_t* rec, cSipDialogBase* dialog, cSip* msg, cSipEvent& event,
                                        std::string& warning);
    // Whether the context is a keyset call of this call's line with a
    // dialog whose tags the INVITE's Replaces names.
    bool replacesCallOfThisLine(cSipContext* old, cSip* msg) const;
    // Whether the request came from a device registered on this call's
    // line: its Contact is a contact of the line and the transport source
    // is that Contact.
    bool sentByDeviceOfLine(const sip_msg_struct_t* rec, cSip* msg) const;
    // The keyset line call whose Call-ID a device's INVITE with Replaces
    // names (not a directed pickup; another context than the INVITE's own):
    // the call that checks and serves the takeover. Null when none.
    static cSipKeysetLineCall* callNamedByReplaces(cSip* msg, const cSipContext* own);
    // The call goes on under another Call-ID, in its pool's table and on
    // its line.
    void changeKey(const char* callId);
    int sipAppHandleReplacesHeader_completed(cSipCtxApplRequest& request) override;
    // The engine moved the media: the old dialog gets BYE, the new one
    // becomes the call's. 1 without the dialogs. The line's Replaces data
    // are cleared either way.
    int handleKeysetMediaModifyForReplaces(cSipContext* ctx);
    // A refused takeover, before its negative answer: the new dialog is
    // active again (1 when it is gone: nothing is to be sent).
    int restoreDialogOfReplacesInvite(cSipLineApp* line);
    // A refused takeover, after its negative answer: the replaced call's
    // Call-ID and dialog come back.
    void restoreDataAfter3rdPartyRetrieveFailed(cSipContext* ctx, cSipLineApp* line);
    // An INVITE in the dialog, or with Replaces. 1 without dialog or
    // context, or in Idle.
    int postProcessReInvite(cSipEvent& event) override;

    // ---- requests and responses raised on the call ----
    // Events 20, 21 and 80: sendRequest. 0.
    int postProcessUserRequest(cSipEvent& event) override;
    // A request on its dialog or the call's active one: 0 sent, 1 no
    // usable dialog.
    int sendRequest(cSipCtxApplRequest& request);
    using cSipBaseCallpAppl::sendRequest;
    // Events 22-27: the response on its dialog; a refused INVITE with
    // Replaces undoes the takeover.
    int postProcessUserResponse(cSipEvent& event) override;
    // A mid-dialog request of the call built from an application-side
    // request: tunnelled headers of an INFO, the request's own lines of an
    // UPDATE, the target of an INVITE, the diversions, the body and the
    // common request headers (none the request already carries).
    void sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data, cSipDialogBase* dialog,
                        cSdpNegotiator* sdp) override;
    // A REFER of the phone goes to the state machine (481 without
    // context).
    int postProcessRefer(cSipEvent& event) override;

    // ---- the call engine's keyset information ----
    // Every live watcher of the line (only the device that holds the line
    // for a manual-hold recall of one line) is told the state and event.
    // Always 0.
    int uceInformation(const cSipInfoData& info);
    // A release of the keyset information: the prime line's device stops
    // ringing (its INVITE cancelled). Always 0.
    int processUceInformation(cSipContext* ctx, const cUceInformation* info);
    // The NOTIFYs that tell the line's watchers that the call is over.
    void sendTerminatedNotifies();
    // The same with the dialog direction (1 recipient, 2 initiator), the
    // line's forwarding shown, and the call Terminating.
    void sendTerminatedNotifies(int32_t direction);
    // The NOTIFYs of the call's current keyset state to the line's
    // watchers (none for a recording call).
    void sendNotifies();

    // ---- timers ----
    void cancelPrimeLineResponseTimer();
    void setKeysetDeflectTransactionsTimer();
    void cancelKeysetDeflectTransactionsTimer();

    // ---- services for the other keyset operations ----
    // The trace id and flag of the context (the call's when none given).
    void getTraceValues(uint32_t& traceId, bool& traced, cSipContext* ctx = nullptr) const;
    // A dialog with the same key as d is among the call's dialogs.
    bool exists(const cSipDialogBase* d) const;
    // The host denotes the device that took the call: the same address in
    // any text form when the stored host is an address, else the same name
    // ignoring case.
    bool isKeysetInUseIpAddress(const char* host) const;
    // The prime address of record of the device at host:port: false when
    // the look-up fails.
    bool getPrimeLine(const char* host, int port, std::string& primeAoR) const;
    // The device at host:port has this call's line as its prime line.
    bool isPrimeLine(const char* host, int port) const;
    // isPrimeLine for the device of the dialog.
    bool determineIfPrimeLine(cSipDialogBase* d) const;
    // A 603 of the prime device when "Quv/Sip/KeysetCallRejectionMode" is 1.
    bool primeLineRejectsWhenRejectModeSet(cSip* response, bool fromPrime) const;

    // ---- store helpers ----
    // Sets the call state and stamps the time of the change.
    void setCallState(eApplCallState state) override;
    // The state's name ("Idle" .. "WaitingSDP"; "Unknown" for another).
    static const char* lineCallStateString(int32_t state);
    // Number of the call's dialogs.
    int dialogCount() const { return dialogList().count(); }
    // Adds a dialog of the store (pool index) to the call: false for a
    // negative or unknown index; a dialog already there is not added twice.
    bool addDialog(int32_t dialogIndex);
    // The call's dialog at position i (below the count), or null.
    cSipDialogBase* dialogAt(int i) const;
    // The call's pool index, or -1.
    int32_t poolIndex() const;
    // The copy to the partner comes from the keyset call's own record.
    void sipPostEventSyncActions() override;
    bool sipApplSync() override;

    // The call's own partner message (data type 8, operation 2): its line
    // appearance's key, then the call's key, state time and audit flag.
    // The length, or -1 when it does not fit or the call has no line.
    int encodeSync(char* buf, int room, int operation) const;
    // Encodes the call and queues it for the partner (operation 2: add or
    // update, 3: delete): 0 queued, 1 not.
    int syncToPartner(int operation = 2) const;
    // Updates the call on the partner after the line's record (its holder
    // may have changed with the call); the call alone when it has no line.
    void syncWithLine() const;
    // Applies a received call message under the line lock (a caller that
    // holds it keeps it): operation 2 makes the call of that key or brings it
    // up to date on the line of that key (without dialog or contacts here);
    // operation 3 takes a call without a context here off its line (an
    // unknown call is not made). 0 applied, 1 refused (a bad item, the line
    // key not first, a line not here, no call key after the line, a call of
    // another line, no room).
    static int decodeSync(const char* items, int len, int operation);
    // The prefix of the call's dialog message (operation 4: the line's
    // key, then the call's): its length, or -1 without line or room.
    int syncActiveDialogPrefix(char* buf, int room) const;
    // An active or media-modifying call's active dialog to the partner
    // after the prefix (sent by syncToPartner with operation 2): 0 queued,
    // 1 not (no such dialog or state, no line).
    int syncActiveDialog() const;
    // Applies a received dialog message of a call (operation 4 only): the
    // dialog, made or updated, becomes the active dialog of the call of
    // that key on the line of that key, its context's session-timer
    // dialog and a dialog of the call. 0 applied, 1 refused (another
    // operation, keys missing, no such call, the call on another line, a
    // dialog that does not read).
    static int decodeDialogSync(const char* items, int len, int operation);

    // ---- the own part (no default initialisers: see the restore step) ----
    // Keyset-info state, event, dialog-info state and direction shown to
    // the devices of the line.
    int32_t m_kiState;
    int32_t m_kiEvent;
    int32_t m_diState;
    int32_t m_spareState;
    int32_t m_diDirection;
    // The call's bridge status (0: not bridged).
    int32_t m_bridgeParty;
    // Pool index of the line appearance the call is on; -1 when none.
    int32_t m_lineApp;
    VytTmTimerId m_primeLineTimerId;
    // The devices of the line (process-heap entries of the owning process).
    cLinkedList<cSipContactList> m_contact_list;
    // The set-up data kept for the secondary pass (process heap).
    cSipSetupData* m_setupData;
    bool m_forkToSecondaries;
    bool m_primeLineRerouteFlag;
    bool m_primeLineTimerRunning;
    bool m_releaseWhileBridged;
    bool m_joinedCall;
    bool m_recordingCall;
    bool m_deflectTimerRunning;
    // Whether the audit leaves the call alone however old.
    bool m_noLongCallAudit;
    // The device that took the call (host, port; empty / 0: none).
    char m_in_use_ip_addr[128];
    // Dialog id of the call in keyset-info bodies.
    char m_dialogId[33];
    uint16_t m_in_use_ip_port;
    VytTmTimerId m_deflectTimerId;
    int32_t m_unresponsiveDialogCount;
    bool m_unresponsiveCounted;
    // The engine pointed the call at a conference focus: the context's
    // large-conference mark is set (the phone's messages carry
    // "Allow-Events: conference", and the engine's conference answers reach
    // the call). False without a context.
    bool isLargeConference();

private:
    // The call's SDP (the call-engine side) as body with its headers for
    // a message of the method (record: the request or response record, or
    // null), a new offer of a media change shaped for the device
    // (encodeSdpBody): false when the call has no SDP.
    bool encodeSdp(cSipContext* ctx, cSipDialogBase* dialog, std::string& headers, std::string& body,
                   const std::string& method, const std::string& cseqMethod, const void* record,
                   bool sessionRefresh = false);
};

// The process-heap set-up data of one terminating set-up of a keyset call:
// what every INVITE of the set-up needs, kept for the secondary pass.
struct cSipSetupData
{
    // The four texts of a header kept per contact address type, in the
    // order of the types 2, 3, 1, 4.
    using tPerAddrType = std::array<std::string, 4>;
    // The position of a contact address type in a tPerAddrType (any other
    // type: the first).
    static int addrTypeSlot(int addrType);

    // The application request of the SETUP (its message pointer dropped:
    // a later INVITE takes the call-engine message the context keeps).
    cSipCtxApplRequest request;
    // The transport of the called party's URI data and the port of the
    // context's address.
    std::string transportText;
    uint16_t port = 0;
    // "sip:" or "sips:", the called user, "@" and the called host.
    std::string requestUri;
    std::string fromDisplayName;
    std::string fromUser;
    std::string fromHost;
    std::string toDisplayName;
    std::string toUri;
    // The From URI every INVITE of the set-up carries (the context's URI
    // data are gone when a later pass runs).
    std::string fromUri;
    // "host:port" of the calling device (empty: not a keyset device).
    std::string callingHostPort;
    bool forking = true;
    // Header lines every INVITE of the set-up carries.
    std::string extraHeaders;
    // The lines only one device's INVITE carries (its impact levels, the
    // conference's Allow-Events), by the key of the device's dialog: a new
    // INVITE on that dialog carries them again, no other device's does.
    std::map<std::string, std::string> deviceHeaders;
    // The context's offer when it had one (shared by the copies).
    std::shared_ptr<cSdpNegotiator> sdp;
    std::string callingNumber;
    tPerAddrType paiHeaders;
    tPerAddrType diversionHeaders;
    tPerAddrType referredByHeaders;
    // -2: none.
    int32_t localImpactLevel = -2;
    int32_t callImpactLevel = -2;
    // A JSON body the INVITEs carry (empty: none).
    std::string jsonBody;
    // Bit 0 ";+sip.ice", bit 1 ";audio", bit 2 ";video" on the Contact;
    // bit 3 the called mobile client is not registered.
    uint8_t mediaFlags = 0;
    // The SETUP's four parameter-presence words.
    std::array<uint64_t, 4> setupParamFlags{};
    // The conference contact of the SETUP (empty: none).
    std::string conferenceContact;
    bool lineReservedByUce = false;
};


// The keyset line call named by a context's application, or null.
cSipKeysetLineCall* sipKeysetLineCallOf(cSipContext* ctx);
