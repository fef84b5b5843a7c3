// cSipBaseCallpAppl: the base of the SIP call applications. One application
// stands for the SIP side of one call leg and lives in a shared-memory pool,
// so that a restarted process and the partner node find it again: its links
// (call context, dialogs, session timers, dialog proxies) are pool indexes,
// and the one process-local cell (the UPDATE handler) is guarded by the id of
// the process that owns it (m_pid).
//
// Its virtual operations are the hooks through which the event dispatch hands
// every SIP, call-engine, user and timer event of a call to the derived
// application; what a derived application does not override does what is
// written here.
//
// A pooled application is put back in place by the constructor taking
// sDynShmRestore. Because cSipBaseAppl and cSipEventHandler are virtual
// bases, the most derived class's restore constructor must name them
// itself: Derived(sDynShmRestore r) : cSipEventHandler(r), cSipBaseAppl(r),
// cSipBaseCallpAppl(r) {}. No member of the class has a default initialiser
// (the restore constructor would run it); init() gives every start value.
#pragma once

#include "VytTm.h"
#include "sipBaseAppl.h"
#include "sipDynShmLinkedList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cSdpNegotiator;
class cSip;
class cSipContext;
class cSipDialogBase;
class cSipHeaderBitMap;
struct genOptHdr;
class cSipRerouteContactList;
class SIP_URL;
class cSipDialogProxy;
class cSipQsigAppl;
class cSipSessionTimer;
class cSipUPH;
class cMidDialogSendMsgData;
class cReserveResourceRequest;
class cUcePduInfo;
class cEventData;
struct cUceBaseMsg;
struct cUceSetup;
struct cUceAddrCompl;
struct cUceAnswer;
struct cUceRelease;
struct cUceMediaInfo;
struct cUceProgress;
struct cSipCtxApplRequest;
struct cSipCtxApplResponse;
struct sTempUriData;
struct cTempSipUrl;
struct sCisDisplayInfo;
struct sCisNumInfo;
struct sCisNameInfo;
struct sGenericName;
struct sUceOrigAddressElement;
class sipRecInfo;
struct sip_msg_struct_t;
struct VytTmNotifyMsg;
namespace XLA
{
struct XlaEpInfoReplyMsg;
enum ContactAddrType : int32_t;
}
enum eUceReleaseReason : int32_t;
enum eUceMessageType : int32_t;
enum eRedirectingReason : int32_t;
enum eKIState : int32_t;

// The dialogs of an application's list are found through the store's
// dialog pool (cSipShmData::findDialogByIndex): null for an index that is
// not in use.
template <>
struct cDynShmResolve<cSipDialogBase>
{
    static cSipDialogBase* get(const cDynShmPtr& h);
    static cDynShmPtr handleOf(const cSipDialogBase* dialog);
};

// The application's own call state (independent of the context's).
enum eApplCallState : int32_t
{
    APPL_CALL_IDLE = 0,
    APPL_CALL_TRYING = 1,
    APPL_CALL_PROCEEDING = 2,
    APPL_CALL_RINGING = 3,
    APPL_CALL_ACTIVE = 4,
    APPL_CALL_HOLDING = 5,
    APPL_CALL_MEDIA_MODIFY = 6,
    APPL_CALL_CANCELING = 7,
    APPL_CALL_TERMINATING = 8,
    APPL_CALL_TERMINATED = 9,
    APPL_CALL_WAITING_SDP = 10,
};

class cSipBaseCallpAppl : public virtual cSipBaseAppl
{
public:
    static constexpr int KEY_LEN = 128;
    // Event id of a transaction that could not get its resources.
    static constexpr int32_t EVENT_TX_RESOURCE_FAILURE = 406;
    // Event id of the mobile-client INVITE timer's stop of retransmissions.
    static constexpr int32_t EVENT_CANCEL_INVITE_RETRANSMISSION = 415;
    // The administrative delete request (data: the int32 dialog index).
    static constexpr int32_t EVENT_ADMIN_DELETE_DIALOG = 401;

    cSipBaseCallpAppl() noexcept;
    // In-place restore: sets the vtable pointers, keeps every member. The
    // pool references and lists (whose members have initialisers) are kept
    // by copying them onto themselves.
    explicit cSipBaseCallpAppl(sDynShmRestore restore) noexcept
        : cSipEventHandler(restore), cSipBaseAppl(restore),
          m_sessionTimerList(static_cast<const cSipBaseCallpAppl*>(this)->m_sessionTimerList),
          m_dialogProxyList(static_cast<const cSipBaseCallpAppl*>(this)->m_dialogProxyList),
          m_context(static_cast<const cSipBaseCallpAppl*>(this)->m_context),
          m_activeDialog(static_cast<const cSipBaseCallpAppl*>(this)->m_activeDialog),
          m_dialog_list(static_cast<const cSipBaseCallpAppl*>(this)->m_dialog_list)
    {
    }
    ~cSipBaseCallpAppl() override;
    // Gives back what the application holds in this process (its parse
    // cell). A pooled application is returned to its pool without being
    // destroyed: the pool's table still reads its key while freeing it.
    void releaseOwnResources();
    cSipBaseCallpAppl(const cSipBaseCallpAppl&) = delete;
    cSipBaseCallpAppl& operator=(const cSipBaseCallpAppl&) = delete;

    // Start values of every field (lists empty and named, owner = this
    // process, state Idle, timers stopped, no context, no active dialog).
    void init();
    // Before anything else of this process touches the application: when
    // another process owned it, forgets (never frees) the UPDATE-handler
    // cell and takes the application over.
    void clearDataAfterRestart();

    // ---- hooks, in the order the class defines them ----

    const char* sec_key() override;
    virtual void sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                cSipDialogBase* dialog, cSdpNegotiator* sdp);
    virtual int setSocket(sTempUriData* uri, cSipDialogBase* dialog, cMidDialogSendMsgData& data);
    int sipProcessInternalEvent(cSipEvent& event) override;
    // Reliable provisional responses are offered (the base: no).
    virtual bool isPrackEnable() const { return false; }
    // The base clears the flag whatever the argument.
    virtual void setPrackInterworkAllowed(bool allowed);
    virtual int preProcessPrack(cSipEvent&) { return 0; }
    virtual int postProcessPrack(cSipEvent&) { return 0; }
    virtual int preProcessPrackResponse(cSipEvent&) { return 0; }
    virtual int postProcessPrackResponse(cSipEvent&) { return 0; }
    int sipProcessNetworkRequest(cSipEvent& event) override;
    int sipProcessNetworkResponse(cSipEvent& event) override;
    virtual int sipHandleInvite(cSipEvent& event);
    virtual int sipValidateInviteReplacesSupport(cSip& msg, cSipContext* ctx);
    virtual int preProcessInvite(cSipEvent&) { return 0; }
    virtual int postProcessInvite(cSipEvent&) { return 0; }
    virtual int sipHandleReInvite(cSipEvent& event);
    virtual int processReInviteWithUnchangedSDP(cSipEvent& event, bool& unchanged);
    virtual int preProcessReInvite(cSipEvent&) { return 0; }
    virtual int postProcessReInvite(cSipEvent&) { return 0; }
    virtual int preProcessReInviteGlare(cSipEvent&) { return 0; }
    virtual int postProcessReInviteGlare(cSipEvent&) { return 0; }
    virtual int sipHandleBye(cSipEvent& event);
    virtual int preProcessBye(cSipEvent&) { return 0; }
    virtual int postProcessBye(cSipEvent&) { return 0; }
    virtual int preProcessCancel(cSipEvent&) { return 0; }
    virtual int postProcessCancel(cSipEvent&) { return 0; }
    virtual int sipHandleAck(cSipEvent& event);
    virtual int preProcessAck(cSipEvent&) { return 0; }
    virtual int postProcessAck(cSipEvent& event);
    virtual int sipHandleRefer(cSipEvent& event);
    virtual int preProcessRefer(cSipEvent&) { return 0; }
    virtual int postProcessRefer(cSipEvent& event);
    virtual int sipHandleInfo(cSipEvent& event);
    virtual int preProcessInfo(cSipEvent&) { return 0; }
    virtual int postProcessInfo(cSipEvent&) { return 0; }
    virtual int postProcessUpdate(cSipEvent& event);
    virtual int preProcessUpdate(cSipEvent&) { return 0; }
    virtual int preProcessUpdateResponse(cSipEvent&) { return 0; }
    virtual int postProcessUpdateResponse(cSipEvent& event);
    virtual int sipHandleMessage(cSipEvent& event);
    virtual int sipHandleSubscribe(cSipEvent& event);
    virtual int sipHandleNotify(cSipEvent& event);
    virtual int sipHandleOptions(cSipEvent& event);
    virtual int preProcessSWOInvite(cSipEvent& event);
    virtual int processSWOInvite(cSipEvent& event);
    virtual int postProcessSWOInvite(cSipEvent&) { return 0; }
    virtual int buildSWOcontact(cSipContext* ctx, sip_msg_struct_t* rec, std::string& text, cSipDialogBase* dialog);
    virtual int sipHandleInvite4xxMediaResponse(cSipEvent& event);
    virtual int preProcessInviteTryingResponse(cSipEvent&) { return 0; }
    virtual int postProcessInviteTryingResponse(cSipEvent& event);
    virtual int preProcessInviteRingingResponse(cSipEvent&) { return 0; }
    virtual int postProcessInviteRingingResponse(cSipEvent& event);
    virtual int preProcessInvite200OKResponse(cSipEvent&, bool&) { return 0; }
    virtual int postProcessInvite200OKResponse(cSipEvent&) { return 0; }
    virtual int preProcessInviteRedirectResponse(cSipEvent&) { return 0; }
    virtual int postProcessInviteRedirectResponse(cSipEvent&) { return 0; }
    virtual int preProcessInvite4xxResponse(cSipEvent&) { return 0; }
    virtual int postProcessInvite4xxResponse(cSipEvent&) { return 0; }
    virtual int postProcessInvite4xxMediaResponse(cSipEvent& event);
    // For a 400, 415, 420, 424 or 488 to an INVITE: sets (never clears) the
    // flags that a simpler INVITE may succeed without best-effort SRTP,
    // without ANAT or without the location body. Always 0.
    virtual int isBestEffortSRTPOrAnatCapable(cSipEvent& event, int code, bool& beSrtp, bool& anat, bool& pidfLo);
    virtual int preProcessInvite415Response(cSipEvent&) { return 0; }
    // A 415 is post-processed like any other 4xx.
    virtual int postProcessInvite415Response(cSipEvent& event) { return postProcessInvite4xxResponse(event); }
    virtual int preProcessInvite5xx6xxResponse(cSipEvent&) { return 0; }
    virtual int postProcessInvite5xx6xxResponse(cSipEvent&) { return 0; }
    virtual int sipHandleInfo200OKResponse(cSipEvent& event);
    virtual int sipHandleInfoErrorResponse(cSipEvent& event);
    virtual int sipHandleBye200OKResponse(cSipEvent&) { return 0; }
    virtual int sipHandleByeErrorResponse(cSipEvent&) { return 0; }
    virtual int sipHandleCancel200OKResponse(cSipEvent&) { return 0; }
    virtual int sipHandleCancelErrorResponse(cSipEvent&) { return 0; }
    virtual int sipHandleMessageResponse(cSipEvent& event);
    virtual int sipHandleNotifyResponse(cSipEvent& event);
    virtual int sipHandleSubscribeResponse(cSipEvent& event);
    virtual int sendErrorResponse(int, cSip*) { return 0; }
    int sipProcessVytEvent(cSipEvent& event) override;
    // Refuses (1) a SETUP whose offer is SRTP only while the destination
    // cannot take SRTP, releasing the call with cause 488; else 0.
    virtual int preProcessUCESetupRequest(cSipEvent& event);
    virtual int postProcessUCESetupRequest(cSipEvent&) { return 0; }
    virtual int preProcessUCESetupAck(cSipEvent&) { return 0; }
    virtual int postProcessUCESetupAck(cSipEvent&) { return 0; }
    virtual int preProcessUCEAddrComplete(cSipEvent&) { return 0; }
    virtual int postProcessUCEAddrComplete(cSipEvent&) { return 0; }
    virtual int preProcessUCEAnswer(cSipEvent&) { return 0; }
    virtual int postProcessUCEAnswer(cSipEvent&) { return 0; }
    virtual int preProcessUCEMediaInfo(cSipEvent&) { return 0; }
    virtual int postProcessUCEMediaInfo(cSipEvent&) { return 0; }
    virtual int preProcessUCEMediaInfoAck(cSipEvent&) { return 0; }
    virtual int postProcessUCEMediaInfoAck(cSipEvent&) { return 0; }
    virtual int preProcessUCERelease_Bye(cSipEvent&) { return 0; }
    virtual int postProcessUCERelease_Bye(cSipEvent&) { return 0; }
    virtual int preProcessUCERelease_Cancel(cSipEvent&) { return 0; }
    virtual int postProcessUCERelease_Cancel(cSipEvent&) { return 0; }
    virtual int preProcessUCERelease_Error(cSipEvent&) { return 0; }
    virtual int postProcessUCERelease_Error(cSipEvent&) { return 0; }
    virtual int preProcessUCEReleaseAck(cSipEvent&) { return 0; }
    virtual int postProcessUCEReleaseAck(cSipEvent&) { return 0; }
    virtual int preProcessUCENotify(cSipEvent&) { return 0; }
    virtual int postProcessUCENotify(cSipEvent&) { return 0; }
    virtual int preProcessUCEFacility(cSipEvent&) { return 0; }
    virtual int postProcessUCEFacility(cSipEvent&) { return 0; }
    virtual int preProcessUCEMediaInfoCnfr(cSipEvent&) { return 0; }
    virtual int postProcessUCEMediaInfoCnfr(cSipEvent&) { return 0; }
    virtual int preProcessUCEMWCI(cSipEvent&) { return 0; }
    virtual int postProcessUCEMWCI(cSipEvent&) { return 0; }
    virtual int preProcessUCEProgress(cSipEvent&) { return 0; }
    virtual int postProcessUCEProgress(cSipEvent&) { return 0; }
    virtual int preProcessUCESuspend(cSipEvent&) { return 0; }
    virtual int postProcessUCESuspend(cSipEvent&) { return 0; }
    virtual int preProcessUCEResume(cSipEvent&) { return 0; }
    virtual int postProcessUCEResume(cSipEvent&) { return 0; }
    virtual int preProcessUCEContinuity(cSipEvent&) { return 0; }
    virtual int postProcessUCEContinuity(cSipEvent&) { return 0; }
    virtual int sipProcessApplicationTimerEvent(cSipEvent&) { return 0; }
    virtual int postProcessUserRequest(cSipEvent&) { return 0; }
    virtual int postProcessUserResponse(cSipEvent&) { return 0; }
    virtual int postProcessCancelInviteRetrans(cSipEvent&) { return 0; }
    virtual int postProcessReplaceDialog(cSipEvent&) { return 0; }
    virtual int sipAppProcessError_Terminating(cSipCtxApplResponse& response);
    virtual int sipAppProcessUCEEventRelease(cSipCtxApplRequest& request);
    virtual int sipAppHandleReplacesHeader_completed(cSipCtxApplRequest& request);
    virtual int sipProcessApplicationSpecificEvent(cSipEvent& event);
    // Option tags of the application added to Supported (the base: none).
    virtual std::string getCustomSupportedHeader() const { return {}; }
    // Replaces the text's call-type line by the tokens of the message and
    // the call (DSS, call-back, park recall, security, origin, intercom,
    // pickup, hunt, transfer steps), or removes it when none applies.
    virtual void sipConstructXBrandelCallTypeHeader(cUceBaseMsg* msg, std::string& text);
    virtual eApplCallState getCallState() const { return m_callState; }
    virtual void setCallState(eApplCallState state);
    // The key: the Call-ID of the call leg, at most 128 characters.
    void setKey(const char* key) override;
    const char* getKey() override { return m_callId; }
    const char* getKey() const { return m_callId; }
    void sipPostProcessEvent(cSipEvent& event) override;
    virtual void sipFreeAppl();
    // Frees the application's resources when its call is cleaned up: 0
    // freed (the context then forgets the application), else kept. The
    // two flags concern a keyset line call's line appearance.
    virtual int sipFreeAppl(bool syncToMate, bool sendLineNotify);
    // Terminates the dialog; the list is not touched.
    virtual void freeApplDialog(cSipDialogBase* dialog);
    virtual void sipPostEventSyncActions();
    virtual bool sipApplSync();
    virtual bool applicationSupportSessionTimerFeature() const { return false; }
    // Session timers for the call: the application supports them and
    // "Quv/Sip/Session_Timer" is on.
    virtual bool isSessionTimerEnable() const;
    // The tunnelled signalling body an INVITE repeated after a 422 carries
    // again (the QSIG application's kept SETUP); null when the application
    // keeps none.
    virtual const std::vector<uint8_t>* keptSetupSignalling() const { return nullptr; }
    virtual bool useCpnInfoFromPAI() const { return false; }
    virtual bool useCpnInfoFromPAIForRegCheck() const { return false; }
    virtual bool mediaCnfrPeerIndexAvailable() const { return false; }
    virtual bool multipleRmRequestsAllowed() const { return false; }
    virtual int getMediaModifyNackResponseCode(cUceMediaInfo* msg, cSipContext* ctx);
    // Names the far end of the call in a bandwidth reservation: the far-end
    // media address when the call knows one, else the first resolved
    // contact of the saved SETUP's endpoint, each with its location domain.
    // 1 when an endpoint was added, else 0.
    virtual int getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext* ctx);
    virtual bool getXlaEpAttrDoNotSendInviteWithoutSDP() const { return false; }
    // The secure-media bit (extension-2 word bit 18) of an engine message
    // built from SIP: a trunk with the secure third-party attribute, or a
    // line call without call-type header when so configured, reports its
    // own TLS transport and secure SDP (and keeps it as the call's security
    // status); otherwise the call-type header's "st-secure" sets the bit
    // and "st-insecure" clears it. The context is the given one, else the
    // application's; nothing without a message or a context.
    void populateXBrandelCallType(uint64_t& ext2, cSip* sip, cSipContext* ctx = nullptr);
    virtual int buildUceSetupMsg(cUceSetup& msg, XLA::XlaEpInfoReplyMsg& ep, cSip* sip, cUcePduInfo* pdu);
    virtual int buildUceAddressCompleteMsg(cUceAddrCompl& msg, cSip* sip);
    virtual int buildUceAnswerMsg(cUceAnswer& msg, cSip* sip);
    virtual int buildUceReleaseMsg(cUceRelease&, int, cSip*, cUcePduInfo*) { return 0; }
    virtual int buildUceRelContactListMsg(cUceRelease&, cSip*) { return 0; }
    // Adds redirection contact `index` of the list (its URL url) to the
    // call's RELEASE: 0 done. The base adds nothing.
    virtual int buildUceRelContactListMsg(cSip* sip, cSipRerouteContactList* list, SIP_URL* url, int index)
    {
        (void)sip;
        (void)list;
        (void)url;
        (void)index;
        return 0;
    }
    // The application's part of a reroute RELEASE (the reroute indication
    // and the redirection's new user part, "" when none).
    virtual int buildUceReleaseRerouteMsg(cUceRelease&, cSip*, int32_t, const char*) { return 0; }
    virtual int buildUceMediaInfoMsg(cUceMediaInfo& msg, cSip* sip, cSipContext* ctx);
    virtual int buildUceMultiWayCallInfoMsg(cUceBaseMsg&, cSip*) { return 0; }
    virtual int buildUceProgressMsg(cUceProgress& msg, cSip* sip);
    virtual int buildUceSetupMsg(cEventData&) { return 0; }
    virtual int buildUceAddressCompleteMsg(cEventData&) { return 0; }
    virtual int buildUceAnswerMsg(cEventData&) { return 0; }
    virtual int buildUceReleaseMsg(cEventData&) { return 0; }
    virtual int buildUceFacilityMsg(cEventData&) { return 0; }
    virtual int buildUceProgressMsg(cEventData&) { return 0; }
    virtual int buildUceSuspendMsg(cEventData&) { return 0; }
    virtual int buildUceResumeMsg(cEventData&) { return 0; }
    virtual int buildUceContinuityMsg(cEventData&) { return 0; }
    // Refreshes a reroute contact list from the redirecting response (the
    // base: nothing, 0).
    virtual int updateRerouteList(cSip*, cSipRerouteContactList&) { return 0; }
    virtual int updateApplicationUrlData(cSipEvent&) { return 0; }
    // The application's own routing data of an outgoing call's URI record,
    // last step of formUriheaderData (the base: nothing, 0).
    virtual int updateApplicationUrlData(cSipContext*, cUceSetup*, XLA::XlaEpInfoReplyMsg&, sTempUriData*) { return 0; }
    // Prepares the URI data of an outgoing call's INVITE in record from the
    // SETUP and the called endpoint's data (its transport bitmap 1 UDP, 2
    // TCP, 4 TLS, its endpoint id; keepTo: the class of service keeps the
    // To as built from the called address): 0, or a failure code (4: the
    // caller does not release the call).
    int formUriheaderData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& reply,
                          uint32_t transportBitmap, int32_t epId, bool keepTo, sTempUriData* record);
    // The remote target contacts of the record from the SETUP's connect
    // addresses or tunnelled contact: 0, 1 failure, 4 the ENUM look-up
    // found nothing. Some failures release the call with cause 404.
    int getContactFromSetup(cSipContext* ctx, sTempUriData* record, cUceSetup* setup);
    // The transport of the call from the endpoint's bitmap (UDP, then TLS,
    // then TCP) into the request URI and the counted contacts; no party
    // stays "sips:". 1 when no known bit is set (nothing changed).
    int setTransportType4all(cSipContext* ctx, sTempUriData* record, uint32_t transportBitmap);
    // To takes the original called party's number unless it is missing or
    // unavailable. Always 0.
    int updateCalleeInfo(cSipContext* ctx, sTempUriData* record, sCisDisplayInfo& info);
    // The From party of the record: this system's host, and the calling
    // party's name and number as the called side may see them. Always 0.
    int sipUpdateCallingPartyinfo(cSipContext* ctx, sTempUriData* record, cUceSetup* setup,
                                  const XLA::XlaEpInfoReplyMsg& reply);
    // The three rules of the From identity, each true when it applied and
    // filled From: towards a subscriber of this system (the public display
    // first when the called endpoint asks for it, else the caller's
    // display); towards a public trunk (the authentication number, the
    // redirecting or referring display when the trunk asks for them, else
    // the caller's display); towards a private network (the public
    // display). privacy: the call's privacy flags before the rule.
    bool sipUpdateCallingPartyinfoSubscriber(cSipContext* ctx, sTempUriData* record, uint8_t privacy,
                                             cUceSetup* setup);
    bool sipUpdateCallingPartyinfoTrunk(cSipContext* ctx, sTempUriData* record, uint8_t privacy, cUceSetup* setup);
    bool sipUpdateCallingPartyinfoPrivateNW(cSipContext* ctx, sTempUriData* record, uint8_t privacy,
                                            cUceSetup* setup);
    // A display record into From: its name, then its alphanumeric SIP URI
    // (only for a calling endpoint found in the translation data, not
    // refused by the called endpoint, and for a subscriber caller only when
    // the called endpoint takes it whenever there is one) or its number.
    // True when a number or alphanumeric identity was placed; false for a
    // null record.
    bool sipUpdateDisplayParty(cSipContext* ctx, sTempUriData* record, const sCisDisplayInfo* info, uint8_t privacy,
                               cUceSetup* setup);
    // A display number into From ("+" when international; a host after its
    // last "@"); restricted and unavailable numbers as the called side
    // needs them.
    void sipUpdateDisplayPartyNumb(cSipContext* ctx, sTempUriData* record, const sCisNumInfo& num, cUceSetup* setup,
                                   uint8_t privacy);
    // An alphanumeric "user@host" identity into From, the user's escapes
    // turned back; restricted: as for a restricted available number.
    void sipUpdateDisplayPartyAlphaSipUri(cSipContext* ctx, sTempUriData* record, std::string_view uri,
                                          cUceSetup* setup, uint8_t privacy, bool restricted);
    // A name into From's display name, marked as given: restricted or
    // unavailable empties it, a name of 61 characters or more too; an empty
    // text leaves it unchanged. The generic form takes a QSIG name, whose
    // presentation and availability mark it when 1.
    void sipUpdateDisplayPartyName(cSipContext* ctx, sTempUriData* record, const sCisNameInfo& name);
    void sipUpdateDisplayPartyNameGeneric(cSipContext* ctx, sTempUriData* record, const sGenericName& name);
    // The SETUP's calling party into From, with its presentation.
    void sipUpdateCallingPartyNumb(cSipContext* ctx, sTempUriData* record, const sUceOrigAddressElement& party,
                                   cUceSetup* setup, uint8_t privacy);
    // A restricted presentation: the anonymous identity or a marked one by
    // the called side's kind and privacy setting; sets the caller-CLIR mark
    // and the privacy flags (privacy with the new bits) where the called
    // side needs them.
    void sipSetFromHdrWhenRestrictions(cSipContext* ctx, sTempUriData* record, cUceSetup* setup, uint8_t privacy,
                                       bool numberUnavailable);
    virtual void getContactFromPdu(std::string& contact, cSip*) { contact.clear(); }
    // True for the trunk application; then getSipPrivateNetwork tells
    // whether its trunk leads to a private network.
    virtual bool getSipPrivateNetwork() const { return false; }
    virtual void sipConstructXBrandelCdrHdr(std::string& text, void*) { text.clear(); }
    virtual int isKiState(eKIState) { return 0; }
    virtual int getRemoteControlTalkEventSupported(cSip*) { return 0; }
    // True when the request's source is refused; the INVITE passes all the
    // same (the hook only reports a misconfigured trunk).
    virtual bool sipValidateRequestSource(const sip_msg_struct_t*) const { return false; }
    virtual int sipGetApplicationType() const { return 0; }
    virtual const char* sipGetApplicationTypeName() const { return "Unknown"; }
    virtual std::string getLocalTargetUriParm() const { return {}; }
    // "Quv/Sip/PassiveForkingEnable".
    virtual bool isDialogProxyEnabled() const;

    // ---- further hooks of the applications ----

    // Adjusts a copy of a 200 OK's SDP before it goes to the call engine:
    // while the context keeps a provisional SDP answer, the answer that the
    // response's early dialog gave replaces it.
    virtual void handleDialogProxySDPResponse(cSdpNegotiator& sdp, cSipContext* ctx, cSip* msg);
    // Put back into a received answer the ANAT alternatives and the m-line
    // transports that the offer sent to the active dialog's endpoint lost.
    virtual void handleANATResponse(cSdpNegotiator& sdp, cSipContext* ctx);
    virtual void handleBestEffortSRTPResponse(cSdpNegotiator& sdp, cSipContext* ctx);
    // Removes from a received SDP the ICE attributes the other side cannot
    // use; true when msg is an INVITE whose top Contact announces ICE.
    virtual bool handleRemoveIceAttr(cSdpNegotiator& sdp, cSip* msg, cSipContext* ctx);

    // ---- offers rewritten for the destination endpoint ----
    // Adapts a best-effort SRTP offer to the SRTP mode of getDialog()'s
    // endpoint; the changed m-lines go into its interworking record.
    // modified is set on a change (never cleared); removeSrtp asks the
    // caller to take the SRTP media out.
    void sipBeSrtpInterworking(cSdpNegotiator* offer, bool& modified, bool& removeSrtp);
    // Takes out the SRTP media the dialog's endpoint cannot use (all of it
    // when disableSrtp); the disabled m-lines go into the dialog's record.
    // With a plain-RTP result the security word leaves X-Brandel-Call-Type
    // in headers.
    void handleBestEffortSRTPRequest(cSdpNegotiator* offer, std::string& headers, bool& modified,
                                     cSipDialogBase* dialog, bool disableSrtp);
    // Removes the ANAT alternatives of the address family the endpoint
    // does not use when it takes no ANAT; the removed m-lines are recorded.
    void handleANATRequest(cSdpNegotiator* offer, bool& modified, cSipContext* ctx, cSipDialogBase* dialog);
    // All the rewrites of an offer, in order (SRTP, ANAT and its Require,
    // ICE, DTLS, disabled SRTP); true when they changed it.
    bool adjustSdpOffer(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx, cSipDialogBase* dialog);
    // The rewrites of an offer the body builder sends (adjustSdpOffer); a
    // changed offer is kept in the dialog. An application traces the steps
    // in its own words.
    virtual void rewriteSdpOffer(cSdpNegotiator& offer, std::string& headers, cSipContext* ctx,
                                 cSipDialogBase* dialog);
    // The text of an offer, as it goes out.
    static std::string sdpOfferText(const cSdpNegotiator& offer);
    // The QSIG application record of a QSIG call; null for every other
    // application.
    virtual cSipQsigAppl* getQsigAppl() const { return nullptr; }
    // QSIG call type of a QSIG application (4 a network call pickup, read
    // from its QSIG record); -1 for every other application.
    virtual int getQsigCallType() const;
    // True (and m_srcCapable set) when the translation data marks the
    // endpoint as able to act as recording client of a recorded call.
    virtual bool isAssocEndpSrcCapable(int32_t epId);
    virtual bool isSipNNIAppl() const { return false; }

    // ---- call context ----

    // Links the context by its pool index and this process's context range;
    // null unlinks (the range stays).
    void setCallContext(cSipContext* ctx);
    // The linked context, or null (no link, or the index no longer resolves).
    cSipContext* getCallContext() const;
    // The context handle (index word first), for the audits.
    const cDynShmPtr* getShmContextPtr() const { return &m_context; }
    // 1 when the context's own index resolves to that same context.
    int sipValidateContextList(cSipContext* ctx);
    // The dialog that passed the event up, or null.
    cSipDialogBase* getDialogFromEvent(cSipEvent& event);
    // The parsed message of the event's message record, or null.
    cSip* getSipObjFromEvent(cSipEvent& event);
    cSipContext* getCallContextFromEvent(cSipEvent& event);

    // ---- dialogs ----

    // The active dialog, else the first of the list, else null.
    cSipDialogBase* getDialog();
    // The dialog at the active index, or null.
    cSipDialogBase* getActiveDialog() const;
    void setActiveDialog(cSipDialogBase* dialog);
    int32_t getActiveDialogIndex() const { return m_activeDialog.m_index; }
    void sipAddDialogToList(cSipDialogBase* dialog);
    void sipAddDialogToFront(cSipDialogBase* dialog);
    void sipAddDialogIfNotPresent(cSipDialogBase* dialog);
    // Unlinks every dialog; terminates those whose parent is this
    // application; no active dialog afterwards.
    void freeDialogList();
    // The administrative delete of the active dialog: false when removed.
    bool sipRemoveDlgViaAdmin(cSipEvent& event, cSipContext* ctx);
    void sipCancelContact(cSipDialogBase* dialog, bool isolate, eUceReleaseReason reason, bool completedElsewhere,
                          eRedirectingReason redirectingReason);
    void sipCancelRemainingContacts(bool isolate, eUceReleaseReason reason, bool completedElsewhere,
                                    eRedirectingReason redirectingReason);
    void processMobileInviteTimerTimeout(VytTmNotifyMsg* msg);
    void isolateTryingDialogs();
    void removeDialogFromListAndFree(cSipDialogBase* dialog);
    // Tells the call engine of another contact's answer (its dialog and
    // received message): 0 sent.
    virtual int sendInfoMultiContacts(cSipDialogBase* dialog, cSip* msg, cSipContext* ctx);
    void removeDialogAndResetActiveDialog(cSipDialogBase* dialog);
    // An early dialog whose CANCEL crossed an answer (its INVITE still
    // pending) goes to the error handler for the INVITE's final answer, so
    // that a 2xx yet to come is acknowledged and ended with BYE: it leaves
    // this application's list as removeDialogAndResetActiveDialog takes it,
    // without being terminated. False (nothing changes) for any other dialog.
    bool keepDialogForLateAnswer(cSipDialogBase* dialog);
    // Takes the dialog out of the list; the active dialog, when it was this
    // one, becomes the list's first (none when the list is empty).
    void unlinkDialogAndResetActiveDialog(cSipDialogBase* dialog);
    const cDynShmLinkedList<cSipDialogBase>& dialogList() const { return m_dialog_list; }
    // The dialogs of the leg cancelled for a deflect in PSAP mode that
    // never reported ringing.
    int getCountOfUnresponsiveDialogsInDeflectRequest() const;

    // ---- local target (Contact) of the leg ----

    // The dialog's Contact must be "sips:": the dialog goes over TLS and
    // either the outgoing call's To is secure or the dialog is marked secure.
    bool isSipSecureUriType(const cSipContext* ctx, const cSipDialogBase* dialog) const;
    // Builds the dialog's Contact for this call: the user (altUser when
    // not empty; else the called user on the server side, "anonymous"
    // under header privacy, else the calling user), the application's URI
    // parameters and an emergency call's GRUU, the AS-SIP mark.
    void setLocalTargetUri(cSipContext* ctx, cSipDialogBase* dialog, bool secure, const std::string& altUser);
    // The same with the application's context and isSipSecureUriType.
    void setLocalTargetUri(cSipDialogBase* dialog, const std::string& altUser);

    // ---- URI texts of an outgoing call's dialog ----

    // One URI of the URI record as text (type: sTempUriData::URI_TYPE_*): 0,
    // or 1 without url or when the text is 256 characters or longer (the
    // text is left as built).
    int buildUriForCallSetup(const cSipContext* ctx, const cTempSipUrl* url, int32_t urlType,
                             std::string& text) const;
    // Appends ";user=" and the URL's user parameter as the user=phone rule
    // says (0 never, 1 unless the caller's identity is restricted, 2 always).
    void addUriPhoneUserParam(const cSipContext* ctx, const cTempSipUrl* url, std::string& text) const;
    // The dialog's To, request URI (and request user) and From from the
    // context's URI record: 0, or 1 (no record, or a URI too long: the
    // dialog keeps its text; the request user is set all the same).
    int setRemoteUriForCallSetup(cSipContext* ctx, cSipDialogBase* dialog);
    int setRemoteTargetForCallSetup(cSipContext* ctx, cSipDialogBase* dialog);
    int setLocalUriForCallSetup(cSipContext* ctx, cSipDialogBase* dialog);

    // ---- network-event dispatch ----

    // Result codes of the in-service step.
    static constexpr int PROCEED_NORMALLY = 100;
    static constexpr int RELEASE_SIP_CALL = 103;
    static constexpr int EVENT_QUEUED = 104;
    static constexpr int EVENT_CONSUMED = 105;
    int process_request_in_service(cSipEvent& event);
    // Runs an event through the call's UPDATE handler: the in-service code
    // of its disposition.
    int uphInService(cSipUPH& uph, cSipEvent& event);
    int process_response_in_service(cSipEvent& event);
    // Chooses the handler of a message from the context's call state; the
    // method is the response's CSeq method (empty for requests).
    int networkSideStateTable(int msgId, cSipContext* ctx, cSipEvent& event, std::string method);
    // A request no state expects is answered 488 through
    // postProcessUserResponse; a response is only traced. 1.
    int sipHandleUnexpectedNetworkEvents(cSipEvent& event);
    int noActionOnNetworkEvent();
    // Handlers the table chooses beside the hooks.
    int sipHandleReInviteGlare(cSipEvent& event);
    // answer487: the INVITE being cancelled is answered 487.
    int sipHandleCancel(cSipEvent& event, bool answer487);
    int sipHandlePrack(cSipEvent& event);
    int sipHandleUpdate(cSipEvent& event);
    int sipHandleByeResponse(cSipEvent& event);
    int sipHandleCancelResponse(cSipEvent& event);
    int sipHandlePrackResponse(cSipEvent& event);
    int sipHandleInfoResponse(cSipEvent& event);
    int sipHandleSWOInvite(cSipEvent& event);
    // Fills a request with the call's INVITE as first built: the saved
    // SETUP (its transit body and two marks), the kept INVITE data, the
    // method, the context and whether an SDP body is to be built.
    void restoreInviteRequest(cSipCtxApplRequest& request, cSipContext* ctx);
    int sipHandleInviteResponse(cSipEvent& event);
    // The handlers of the classes of an INVITE response: pre-processing
    // hook, the common work, post-processing hook.
    int sipHandleInviteTryingResponse(cSipEvent& event);
    int sipHandleInviteRingingResponse(cSipEvent& event);
    int sipHandleInvite200OKResponse(cSipEvent& event);
    int sipHandleInviteRedirectResponse(cSipEvent& event);
    int sipHandleInvite4xxResponse(cSipEvent& event);
    int sipHandleInvite415Response(cSipEvent& event);
    int sipHandleInvite5xx6xxResponse(cSipEvent& event);
    int sipHandleInvite513Response(cSipEvent& event);
    // The common part of an UPDATE response; cont false ends the handling.
    int processUpdateResponse(cSipEvent& event, bool& cont);
    int sipHandleUpdateResponse(cSipEvent& event);
    int sipHandleInviteRaceCond(cSipEvent& event);
    int sipHandleUnexpectedInvite200OK(cSipEvent& event);
    int sipHandleErrorInMediaModifyTerminating(cSipEvent& event);
    // Runs the call state machine for a message or an event of the call.
    int sipCallStateEngine(sip_msg_struct_t* rec, cSipEvent& event, cSipContext* ctx);
    // Hands an outgoing request to the dialog (event 20 "SendRequest").
    int sendRequest(cSipDialogBase* dialog, cMidDialogSendMsgData& data);

    // ---- non-network dispatch ----

    static constexpr int32_t EVENT_REPLACE_DIALOG = 402;
    static constexpr int32_t EVENT_CANCEL_ALL_INVITES = 418;
    int process_event_in_service(cSipEvent& event);
    // Call-engine events (199-222): refused with 0 without data or for an
    // id without handler.
    int sipProcessUCEEvent(cSipEvent& event);
    // The application's own requests and responses and dialog commands.
    int sipProcessUserEvent(cSipEvent& event);
    int sipProcessTimerEvent(cSipEvent& event);
    int sipProcessTransportError(cSipEvent& event);
    // Pre- then post-processing hook of each call-engine event.
    int sipHandleUCENotify(cSipEvent& event);
    // Also releases the context's temporary URI record once both hooks
    // accepted the SETUP.
    int sipHandleUCESetupRequest(cSipEvent& event);
    int sipHandleUCEAddrComplete(cSipEvent& event);
    int sipHandleUCEAnswer(cSipEvent& event);
    int sipHandleUCEReleaseAck(cSipEvent& event);
    int sipHandleUCEMediaInfo(cSipEvent& event);
    int sipHandleUCEMWCI(cSipEvent& event);
    int sipHandleUCEProgress(cSipEvent& event);
    int sipHandleUCEMediaInfoAck(cSipEvent& event);
    int sipHandleUCEMediaInfoCnfr(cSipEvent& event);
    int sipHandleUCEFacility(cSipEvent& event);
    int sipHandleUCESetupAck(cSipEvent& event);
    int sipHandleUCERelease_Bye(cSipEvent& event);
    // Cancels the open INVITE transactions of the active dialog before the
    // BYE of a released call.
    int processUCERelease_Bye(cSipEvent& event);
    // Event 418 on the dialog: its open INVITE server transactions are
    // answered 487, its INVITE client transactions cancelled.
    int cancelAllInvites(cSipDialogBase* dialog, cSipContext* ctx);
    int sipHandleUCERelease_Error(cSipEvent& event);
    int sipHandleUCERelease_Cancel(cSipEvent& event);
    int sipHandleUserRequest(cSipEvent& event);
    int sipHandleUserResponse(cSipEvent& event);
    int sipHandleReplaceDialog(cSipEvent& event);
    int sipHandleCancelInviteRetransmission(cSipEvent& event);
    // Cancels the mobile-client INVITE timer when it is marked running.
    void cancelMobileInviteTimer();

    // ---- session timers and dialog proxies ----

    void addSessionTimerToList(cSipSessionTimer* timer);
    void addDialogProxyToList(cSipDialogProxy* proxy);
    const cDynShmLinkedList<cSipSessionTimer>& sessionTimerList() const { return m_sessionTimerList; }
    const cDynShmLinkedList<cSipDialogProxy>& dialogProxyList() const { return m_dialogProxyList; }
    // Releases the base part at clean-up: the application's media-info
    // receipt and mobile-client timers, the context's session timer and
    // dialog proxies, the dialog links, the link with the context (when it
    // names this application) and the UPDATE-handler cell (destroyed only
    // in the process that made it, forgotten in any other).
    void sipFreeBaseCallpAppl(cSipContext* ctx);
    // Unlinks the timer from the list (a failed list check is reported and
    // the timer still goes), stops it and returns it to its pool.
    void removeAndFreeSessionTimer(cSipSessionTimer* timer);

    cSipSessionTimer* findSessionTimerByDialog(cSipDialogBase* dialog);
    cSipSessionTimer* findSessionTimerByContext(cSipContext* ctx);
    // By dialog when one is given, else by context, else null.
    cSipSessionTimer* findSessionTimerByContextDialog(cSipContext* ctx, cSipDialogBase* dialog);
    void setSessionTimerDialog(cSipContext* ctx, cSipDialogBase* dialog);
    bool getSTSupported(cSipContext* ctx);
    void setSTSupported(cSipContext* ctx, bool supported);
    bool stRefreshSent(cSipContext* ctx);
    // Session timers are not used for the call (set for new calls while
    // the node suppresses them).
    bool suppressSessionTimer(cSipContext* ctx);
    // False when the request must not be processed further because of the
    // session-timer rules.
    bool sipSessiontTimerRequestVerification(cSipContext* ctx, cSipDialogBase* dialog, cSip* msg,
                                             cSdpNegotiator* sdp);
    // The dialog proxy of the context's early dialog with that To tag (key
    // Call-ID ":" tag), or null; null without a context.
    cSipDialogProxy* findDialogProxyByDialogKey(cSipContext* ctx, const char* toTag);
    // The context's proxy made for that dialog, or null.
    cSipDialogProxy* findDialogProxyByContextDialog(cSipContext* ctx, cSipDialogBase* dialog);
    // The context's proxy with that dialog id, or null (also for an id below 0).
    cSipDialogProxy* findDialogProxyByDialogId(cSipContext* ctx, int32_t id);
    // Puts the dialog id of the response's early dialog into an ADDRCOMPL,
    // PROGRESS or ANSWER for the call engine: the proxy's id (forking Full),
    // 0 (forking None) or -1; other messages are left as they are.
    void populateDialogProxyDataToUCEMessage(cUceBaseMsg* msg, cSip* response, cSipContext* ctx);
    // Removes and frees the context's dialog proxies.
    void removeDialogProxyByCtx(cSipContext* ctx);
    // Unlinks (never frees) the context's proxies of the active dialog
    // whose key differs from key.
    void sipPerformDialogProxyCleanup(cSipContext* ctx, const char* key);
    // A new key (Call-ID ":" fresh tag) and local tag for the dialog: 0
    // renewed, 1 not (no context or dialog, or the re-keying failed). A
    // retried INVITE also forgets the remote tag and marks the context's
    // dialog renewed; a later early dialog resets the reliable-response
    // numbers instead.
    int reNewCallApplDialog(cSipContext* ctx, cSipDialogBase* dialog);
    // Takes the dialog id that an ADDRCOMPL, PROGRESS or ANSWER of the call
    // engine carries for the call's early dialogs: 1, or 0 when renewing the
    // dialog failed.
    int handleDialogProxyDataFromUCEMessage(const cUceBaseMsg* msg, cSipContext* ctx);

    // The first proxy of the context that match accepts, at most the
    // list's count visited.
    template <typename tMatch>
    cSipDialogProxy* findDialogProxy(cSipContext* ctx, tMatch match);

    // ---- partner node ----

    // Bytes that encode may need for the base part.
    unsigned int addEncodeBufferLength(cSipContext* ctx);
    // Writes the base part (base application items, key, state, flags,
    // context index, session timer, end item): 0 whole, else non-zero.
    int encode(cSipContext* ctx, char*& cursor, int& encodedLen, int& remaining);
    // Reads the base part: 0 read, 1 when no session timer can be had.
    int sipDecodeBaseCallpAppl(cSipContext* ctx, cSipDialogBase* dialog, const char*& cursor, int& endOffset,
                               int& offset);

    // ---- checks of received requests ----
    // A check that refuses answers the request itself (generateErrResponse)
    // and returns non-zero; 0 passes and changes nothing unless said.

    // The chain of an initial INVITE; non-zero: refused and answered, or
    // an event without dialog, context, record or message (not answered).
    int sipValidateInvite(cSipEvent& event);
    // 482 for a request that passed this system before.
    int sipValidateInviteNoLoop(cSip& msg, cSipContext* ctx, cSipDialogBase* dialog);
    // 400 for a top Contact naming this system's host and one of its ports.
    int sipValidateInviteContact(cSip& msg, cSipContext* ctx);
    // 500 for Privacy asking for both session and critical.
    int sipValidateInviteSessionPrivacy(cSip& msg, cSipContext* ctx);
    // Notes the peer's 100rel support and requirement; 420 when it requires
    // 100rel while the application offers no PRACK; 1 without context.
    int sipValidateInvitePrackSupport(cSipEvent& event);
    // 417 with Accept-Resource-Priority for refused precedence data (MLPP on).
    int sipReadInviteResourcePriority(cSip& msg, cSipContext* ctx);
    // 488 for a network offer that is SRTP only.
    int sipCheckOfferSrtpOnlyServer(cSip& msg, cSipContext* ctx);
    // True when the call engine's offer is SRTP only and may not go to the
    // endpoint (also without a context).
    bool sipCheckOfferSrtpOnlyClient(cSipContext* ctx);
    // A trunk's request source: true (refused, reported) for TLS on the
    // ordinary interface and for a missing record.
    bool sipCmnValidateRequestSource(const sip_msg_struct_t* rec) const;
    // 0 when the PRACK's RAck acknowledges the last reliable provisional
    // response sent in the dialog; else 1.
    int sipValidatePrack(cSip& msg, cSipDialogBase* dialog);
    // 1: handle the provisional response; 0: ignore it (a repeat, or a
    // reliable one while PRACK is off, which releases the call).
    int sipValidateReliableProvisonalResp(cSip& msg, cSipContext* ctx, cSipDialogBase* dialog);
    // The first 415 of the active dialog asked for SDP only while the INVITE
    // carried a further body part.
    bool is4xxResponseDueToMsgBody(int code);
    // Removes video from the description when the call may not use video.
    void checkVideoCallAllowed(cSdpNegotiator* sdp);
    void checkVideoCallAllowedNW(cSipContext* ctx);
    void checkVideoCallAllowedUCE(cSipContext* ctx);
    // 491 for a re-INVITE that follows a second initial INVITE without To
    // tag while an offer waits; then the privacy check.
    int sipValidateReInvite(cSipEvent& event);
    // 403 for a CANCEL during a media change; 1 also without context.
    int validateCancel();

    // ---- handling of received requests ----
    // Base steps of the request frames; cont false ends the frame with 0.

    int processInvite(cSipEvent& event, bool& cont);
    int processReInvite(cSipEvent& event, bool& cont);
    int processBye(cSipEvent& event);
    int processCancel(cSipEvent& event, bool answer487);
    int processUpdate(cSipEvent& event, bool& cont);
    int processAck(cSipEvent& event, bool& cont);
    // The media-information receipt timer expired (or is treated as such):
    // the waiting UPDATE is answered 200 without SDP.
    int processUpdateResponseTimeout(cSipEvent& event);
    void startMediaInfoReceiptTimer();
    void cancelMediaInfoReceiptTimer();

    // ---- error responses ----

    // Answers a received request with code (below 700) through the user
    // events: 0 handed on, 1 refused. A warning text becomes a Warning
    // header (399) after the further header lines.
    int generateErrResponse(int code, const std::string& method, cSipContext* ctx, cSip* request,
                            cSipDialogBase* dialog, const char* warning, std::string headers = {});

    // ---- recording ----

    // Start time and four new identifiers of the recording into the context.
    void setSipRecUniqueIds(cSipContext* ctx);
    // Replaces out with the recording metadata document of the record: the
    // session, its group, the participants with their streams, and each
    // participant's association times and send and receive elements.
    static void constructSipRecXmlBody(std::string& out, const sipRecInfo& info);
    // Removes the security token from the X-Brandel-Call-Type line of a
    // header block that says SECURE: a line of one value goes whole; else
    // one token is taken out ("ST-insecure" behind a comma alone, else
    // " ST-insecure"; "ST-secure" behind a comma alone, else " ST-secure")
    // and the line moves to the end of the block; a line left without a
    // value is dropped.
    static void removeXBrandelHdrSecurity(std::string& text);
    // out: the header line without the values (pieces between delimiters,
    // blanks included) that begin with the token (any case); the kept
    // values joined by ",", with CR LF behind when the last value was
    // removed (a kept last value brings its own); the name and colon alone
    // for a line without values. Line and out may be one string.
    static void removeHdrToken(const std::string& line, const char* token, int tokenLen, std::string& out,
                               const char* delimiter);
    // The charge number of a proprietary CDR header into a SETUP (leading
    // "+" kept, present bit set) or a multi-way call information message
    // (digits only); other types are logged.
    void sipAppPopulateXBrandelCDRChargeNumber(eUceMessageType type, void* msg, const char* chargeNumber,
                                               cSipContext* ctx);

    // The UPDATE-handler cell (null when none, or not this process's).
    cSipUPH** getUphCell() const { return m_pid == sipApplOwnPid() ? m_uph : nullptr; }
    void setUphCell(cSipUPH** cell) { m_uph = cell; }
    int32_t getOwnerPid() const { return m_pid; }
    // Id of this process (the owner test of the process-local cell).
    static int32_t sipApplOwnPid();
    // Deletes the UPDATE handler a cell holds, then the cell.
    static void sipFreeUphCell(cSipUPH** cell);

    // "Idle" .. "WaitingSDP"; "INVALID" for any other value.
    static const char* lineCallStateString(int state);

    // ---- standard header builders: each appends at most one line ----

    // "Accept-Language" for a request (code -1) of INVITE, BYE, OPTIONS or
    // REGISTER, a 200 to INVITE, REGISTER or OPTIONS, a 415 to any of the four.
    static void constructAcceptLanguageHeader(std::string& text, const std::string& method, int code);
    // "Allow" with UPDATE when asked or when session timing by UPDATE is on
    // for an application with session timers, with PRACK when offered.
    void constructAllowHeader(std::string& text, bool update) const;
    // "Event" with ";id=" when the id is not empty; nothing for an empty package.
    static void constructEventHeader(std::string& text, const std::string& package, const std::string& id);
    static void sipConstructMimeVersion(std::string& text);
    static void sipConstructMinExpiresHeader(std::string& text, int seconds);
    // "Privacy" from the call's privacy flags; nothing when none of
    // session, user, none and id is set.
    static void sipConstructPrivacyHeader(const cSipContext* ctx, std::string& text);
    // "Retry-After" with " (comment)" when a comment is given.
    static void constructRetryAfterHeader(std::string& text, int seconds, const char* comment);
    // "Reason": the protocol (Q.850 when empty), the cause, the quoted text
    // and further parameters when given.
    static void constructReasonHeader(std::string& text, int cause, const std::string& protocol,
                                      const std::string& reason, const std::string& params);
    // The ";delay=" parameter of an auto-answer Alert-Info.
    static void constructAutoAnswerDelay(int delay, std::string& text);
    // "Geolocation" with the call's location reference (user part escaped)
    // and "Geolocation-Routing: yes|no".
    static void sipConstructGeolocationHeaders(const cSipContext* ctx, std::string& text);
    // Call-Info by the call's purpose: the call completion service at the
    // application dialog's Contact, or the NG911 call and incident ids of
    // the SETUP. A SETUP decides the purpose, which the context keeps.
    void sipConstructCallInfoHeader(std::string& text, const cUceBaseMsg* msg, cSipContext* ctx);
    // "Resource-Priority:psap-callback" for a SETUP of a PSAP call-back in
    // ESRP mode, unless the text already names it.
    static void constructResourcePriorityHeaderForPsapCallBack(std::string& text, const cUceBaseMsg* msg);
    // "Warning: 370 <own address of the type> "0100: Insufficient Network
    // Bandwidth for video"" when an ADDRCOMPL, ANSWER, PROGRESS or MEDIAINFO
    // reports insufficient bandwidth for video; without a message when the
    // context's pending-bandwidth-warning mark is set (the mark is cleared).
    // True when the line was written.
    bool constructInsuficientBandwithWarningHeader(std::string& text, const cUceBaseMsg* msg, cSipContext* ctx,
                                                   XLA::ContactAddrType addrType);
    // "Referred-By" of a SETUP's referring party, when the endpoint takes
    // an unsecured Referred-By; a hand-over names where it comes from.
    static void constructReferredByHeader(std::string& text, cSipContext* ctx, const cUceBaseMsg* msg,
                                          XLA::ContactAddrType type);
    // "Alert-Info": the called device's own alerting text when the message
    // carries one, else emergency ringing, a distinctive ringing type (1-5,
    // 9-11; 12 emergency) and the auto-answer forms.
    static void sipConstructAlertInfoHeader(const cSipContext* ctx, std::string& text, int ringingType,
                                            const cUceBaseMsg* msg);
    // "Allow-Events" with "CCNR" for an ADDRCOMPL offering call completion
    // on no reply, "CCBS" for a RELEASE offering it on busy.
    static void sipConstructAllowEventsHeader(std::string& text, const cUceBaseMsg* msg, const cSipContext* ctx);
    // "Replaces" (on a SIP appliance) and "User-To-User" (when configured)
    // from the tunnelled data of a SETUP whose area is 1 to 3499 bytes.
    static void constructReplacesHeader(std::string& text, const cUceBaseMsg* msg);
    static void constructUserToUserHeader(std::string& text, const cUceBaseMsg* msg);

    // ---- SIP carried by the call engine's tunnelled data ----

    // The boundary of the multipart bodies this system builds.
    static constexpr const char* MULTIPART_BOUNDARY = "unique-boundary-1";

    // The "User-Agent" and "Subject" lines of an INFO tunnelled in a
    // FACILITY (the relayed text when its code is 200, else the other one).
    static void sipExtractHeaderDataFromPdu(const cUceBaseMsg* msg, std::string& text);
    // Content-Type and Content-Length of the area's JSON item into the
    // header text and the JSON into the body; nothing without one.
    static void constructJSONBody(std::string& headers, std::string& body, const cUcePduInfo* pdu);
    // ";audio" and ";video" added to the send data's Contact feature tags as
    // the SETUP's or MEDIAINFO's area marks the caller's Contact.
    static void addMediaFeatTagFromPDU(const cUceBaseMsg* msg, cMidDialogSendMsgData& data);
    // The emergency call's pass-through header lines of a SETUP (Call-Info,
    // Resource-Priority, spam score), unless the called side is a
    // subscriber or must not get them. Each line is a whole header line.
    static void addNG911PassthroughPdu(const cSipContext* ctx, std::string& text, const cUceBaseMsg* msg);
    // The emergency call's transparent body parts of a SETUP, each opened by
    // the multipart boundary (the body builder closes the body).
    static void buildNG911DataInTheBody(const cSipContext* ctx, std::string& body, const cUceBaseMsg* msg);

    // ---- common header lines ----

    // "Supported" with the option tags that apply, in a fixed order; nothing
    // when none applies. extraTags are appended as they stand.
    void constructSupportedHeader(std::string& text, const cSipContext* ctx, bool anat, bool gruu,
                                  const std::string& extraTags) const;
    // "Unsupported: 100rel", with ", timer" when session timers are off.
    void constructUnsupportedHeader(std::string& text) const;
    // "Require" with the option tags; nothing for an empty list.
    static void constructRequireHeader(std::string& text, const std::string& tags);
    // "X-Brandel-Trace-ID" for a non-empty id.
    static void sipConstructXBrandelTraceIdHeader(const char* traceId, std::string& text);
    // "X-Brandel-IL" from the impact levels of the engine message (may be
    // null); messages without impact levels write nothing.
    void sipConstructXBrandelILHeader(const cUceBaseMsg* msg, std::string& text) const;
    // "X-Brandel-IL: call=C[, local=L]": a level of -1 is written "-", 0 to 9
    // in decimal; a call level outside -1..9 writes no header, a local level
    // outside it no local item.
    static void buildXBrandelILHeader(int32_t localLevel, int32_t callLevel, std::string& text);

    // ---- proprietary header lines ----

    // The text holds an "X-Brandel-Call-Type:" line (exact case).
    static bool isXBrandelCallTypeHeaderExists(const std::string& text);
    // The security the peer's X-Brandel-Call-Type gives the call, into the
    // call-engine message's presence word 2: st-secure sets the secure-call
    // bit (the other leg's call-type header reads it back), st-insecure
    // clears it; without the header the word stays.
    void populateXBrandelCallType(cSip* msg, uint64_t& presenceWord2);
    // Removes the first call-type line with its line end: false when there
    // is none, or when it has no line end (then nothing is removed).
    static bool sipXBrandelCallTypeHeaderRemove(std::string& text);
    // The message marks the call as secure; an unsecured secure-path
    // setting also sets insecure.
    bool sipGetXBrandelSecureCallType(const cUceBaseMsg* msg, bool& insecure);
    // Sets external for a SETUP of an external public caller, internal for
    // a private network's call; needs the call context.
    void determineCallTypeExternalOrInternal(const cUceBaseMsg* msg, bool& external, bool& internal);
    // "X-Brandel-Target" with a SETUP's target text.
    void sipConstructXBrandelTargetHeader(const cUceBaseMsg* msg, std::string& text);
    static void sipConstructXBrandelYrvoHeader(std::string& text);
    // "X-Brandel-Application-Data" from a SETUP's application (user-to-user)
    // data; the parameters only for codes that have a text.
    void sipConstructXBrandelApplDataHeader(std::string& text, const cUceBaseMsg* msg);
    static void buildXBrandelApplDataHeader(std::string& text, std::string_view data, int32_t encoding,
                                            int32_t purpose, int32_t content);
    // The common lines of a request, after the caller's own: session-timer
    // headers (INVITE and UPDATE), Supported and the trace id, Date,
    // Max-Forwards. A line the bit map names is not written again; msg is
    // the call-engine message behind the request. An empty method writes
    // nothing.
    void buildCommonRequestHeaders(std::string& text, cSipContext* ctx, cSipDialogBase* dialog,
                                   const std::string& method, const cSipHeaderBitMap* bits, const cUceBaseMsg* msg);
    // The common lines of a response of code (100-699) to method:
    // session-timer headers, Supported (200), the trace id, Date,
    // Unsupported (420 to INVITE or BYE), and Require and RSeq for a
    // reliable provisional response, which marks the call as waiting for
    // a PRACK.
    void buildCommonResponseHeaders(std::string& text, cSipContext* ctx, int code, const std::string& method,
                                    const cSipHeaderBitMap* bits);
    // "Rseq" with the application dialog's next local sequence number.
    void sipConstructRseqHeader(std::string& text);
    // "Require: sdp-anat" when the dialog's endpoint takes ANAT.
    static void constructRequireHeader(std::string& text, const cSipDialogBase* dialog);
    // One "Diversion" line per entry of the list, the newest diversion
    // first. A party whose number may not be shown is the anonymous URI
    // unless privacyFlag says the next hop is trusted: then its real
    // identity follows with a ";privacy=" parameter. An empty host is this
    // system's address of the type (the server-to-server address when
    // serverToServer is set).
    // The NG911 History-Info of a SETUP routed by an ESRP (ESRP mode only):
    // the emergency service entry unless the SETUP names a history index,
    // then the routed target with its encoded Reason.
    void constructHistoryInfoHeader(std::string& text, const cUceBaseMsg* msg);
    static void sipConstructDiversionHeader(std::string& text, const genOptHdr* list, XLA::ContactAddrType type,
                                            bool quoteReason, bool privacyFlag, bool serverToServer);

    // ---- message bodies ----

    // The body of an outgoing message (the method or response code and the
    // CSeq method are the message data's): the context's SDP (or the
    // modified one) through buildSipMsgBody when withSdp is set, else the
    // plain bodies of MESSAGE, NOTIFY during a transfer hand-off, INFO
    // carrying a tunnelled FACILITY and the ACK of a call taken back after
    // hold. Body-describing headers go into headers. 0 built (also: no
    // body), 1 when the message data cannot hold the body (not to be sent).
    int constructSipBody(cSipEvent& event, std::string& headers, cSipContext* ctx, cMidDialogSendMsgData& data,
                         bool withSdp, bool sessionRefresh, cSdpNegotiator* modifiedSdp, cSipDialogBase* dialog);
    // Whether the ACK of a call taken back after hold carries the recording
    // metadata when the request is to carry SDP (the flag of the request);
    // an application may keep the metadata to an ACK without SDP state.
    virtual bool recordingMetadataOnAck(bool sdpState) const;
    // Traces the body of a relayed INFO that the engine's FACILITY carried;
    // an application traces it in its own words.
    virtual void traceRelayedMimeBody(const std::string& body, bool traced, uint32_t traceId) const;
    // Whether an INFO carrying the engine's FACILITY takes the FACILITY's
    // header lines and MIME body; an application that gives a FACILITY of
    // its own kind a body of its own says no for it.
    virtual bool relaysFacilityItems(const cUceBaseMsg* facility) const;
    // The body of a message of an established call made of the context's
    // call-engine-side SDP (a copy; the context keeps its own), with its
    // Content-Type and Content-Length in headers. The copy is adjusted for
    // the dialog's endpoint (best-effort SRTP, ANAT, ICE, DTLS, disabled
    // SRTP; a changed copy is kept in the dialog) only when it is a new
    // offer: not a session refresh, an offer sent and its answer pending,
    // for a media change or after a 422. A response record gives the
    // status code and the request's method as the message's names, a
    // request record its method for both; without a record the body is the
    // SDP alone. False when no body was built (no SDP, or an empty one in
    // anything but an INVITE).
    bool encodeSdp(cSipContext* ctx, std::string& headers, std::string& body, bool sessionRefresh,
                   const cSipCtxApplResponse* response);
    bool encodeSdp(cSipContext* ctx, std::string& headers, std::string& body, bool sessionRefresh,
                   const cSipCtxApplRequest* request);
    // encodeSdp with the message's names and record given (dialog null:
    // the context's application dialog); noEventData traces that no record
    // came with the message.
    bool encodeSdpBody(cSipContext* ctx, cSipDialogBase* dialog, std::string& headers, std::string& body,
                       bool sessionRefresh, const std::string& method, const std::string& cseqMethod,
                       const void* eventData, bool noEventData = false);
    // body becomes the SDP alone or a multipart/mixed body (SDP, then the
    // lawful-interception, LIN, recording-metadata and JSON parts that
    // apply); Content-Type and Content-Length go into headers. eventData is
    // the request record (cSipCtxApplRequest) of a request, the response
    // record (cSipCtxApplResponse) of a response (method "100".."699"), or
    // null. The body length.
    int buildSipMsgBody(cSipContext* ctx, cSipDialogBase* dialog, std::string& headers, std::string& body,
                        const std::string& sdp, const std::string& method, const std::string& cseqMethod,
                        const void* eventData);
    // The recording metadata of a 200 OK to an INVITE (response) or of an
    // ACK, when the call's recording asks for it: false when none applies.
    // The start of a recording the far end announces marks the call and
    // makes its recording ids.
    bool buildRecordingMetadata(cSipContext* ctx, cSipDialogBase* dialog, bool response, std::string& xml);
    // The body into the message data's buffer: false when it cannot grow.
    static bool sipSetMsgBody(cMidDialogSendMsgData& data, const std::string& body);

    // ---- fields, in their order ----

    // Exempt from the long-call audit.
    bool m_noLongCallAudit;
    // Cell holding the call's UPDATE handler; valid only in process m_pid.
    cSipUPH** m_uph;
    cDynShmLinkedList<cSipSessionTimer> m_sessionTimerList;
    int32_t m_pid;
    VytTmTimerId m_mobileInviteTimerId;
    int32_t m_mobileInviteTimerRunning;
    eApplCallState m_callState;
    int32_t m_callSupervisionTimer;
    cDynShmLinkedList<cSipDialogProxy> m_dialogProxyList;
    bool m_videoCallAllowed;
    bool m_sipRecordCall;
    bool m_srcCapable;
    // An associated endpoint of the destination can record.
    bool m_assocEpRecordingCapable;
    // Reliable provisional responses may be interworked for the call.
    bool m_prackInterworkAllowed;
    bool m_peerSupports100rel;
    bool m_peerRequires100rel;
    char m_callId[KEY_LEN + 1];
    // Context pool index; second word: range 0 lower, 1 upper.
    cDynShmPtr m_context;
    cDynShmPtr m_activeDialog;
    cDynShmLinkedList<cSipDialogBase> m_dialog_list;
    char m_emergencyUrn[20];
    VytTmTimerId m_mediaInfoReceiptTimerId;
    bool m_mediaInfoReceiptTimerRunning;
};
