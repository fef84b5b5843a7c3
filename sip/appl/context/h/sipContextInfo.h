// cSipContext: the per-call SIP context of uagate.
//
// A context lives in a shared-memory pool: the pool hands out raw elements
// and init() gives every field its starting value. Everything in the record
// is plain data (numbers, fixed character arrays, context ids, pool
// handles) so that it survives a restart of the process and can be copied to
// the partner node. The few process-local objects (SDP copies, queued
// messages, handler objects) are held by heap pointers that a new process
// clears (clearHeapPtrs) and never follows.
//
// The record has a vtable pointer (the translation look-up is a hook that
// tests replace). A process that takes over elements in use puts that
// pointer back by constructing in place with the restore tag: that
// constructor touches no member, which is why no member of the record has a
// default initialiser or a constructor of its own.
#pragma once

#include "RmMsg.h"
#include "UceBaseMsg.h"
#include "VytTm.h"
#include "cMsgIPAddress.h"
#include "sipDynShmPtr.h"
#include "sipMsgIds.h"
#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

class cSdp;
class cSdpNegotiator;
class cSdpPacked;
class cSip;
class cSipBaseCallpAppl;
class cSipQsigAppl;
struct cUceSetup;
struct genOptHdr;
struct sDiv;
struct sCisDisplayInfo;
struct cUceProgress;
class cSipDialogBase;
struct sip_msg_struct_t;
struct VytComMsg_t;
struct sMwciUpdateCtxData;
struct cUceRelease;
struct cUceReleaseAck;
struct cUceMediaInfo;
struct cUceSetupAck;
struct cUceAddrCompl;
class cEventData;
class cSyncItemReader;
class cUcePduInfo;
struct cUceFacility;
struct cUceMultiWayCallInfo;
struct sNG911Data;
struct sNG911GruuData;
struct sBusyContext;
class cUagateEndPointInfo;
class cConnHdl;
class cSipContact;
struct sTempUriData;
struct sSipMsgAddr;
class cEndPointReservation;
class cRmSavedData;
class cRmSavedUpdateData;
enum eRmResponseCode : int32_t;
enum eRmRequestLeg : int32_t;
enum eRmSdpType : int32_t;
struct sRmRequestFlag;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

// Application kinds of a call (m_applType).
enum eSipApplKind : int32_t
{
    SIP_APPL_BASIC_CALL = 0,
    SIP_APPL_NETELEM = 1,
    SIP_APPL_KEYSET_LINE = 2,
    SIP_APPL_TRUNK = 3,
    SIP_APPL_QSIG = 4,
    SIP_APPL_NONE = 5,
};

// One-number-service data of a call: whether it is active and the
// endpoint that the service's contacts belong to.
struct sSipOnsData
{
    uint8_t m_active;
    int32_t m_epId;
};

// Side of a call context.
enum eUaType : int32_t
{
    UA_SERVER = 1,  // the leg that received the INVITE
    UA_CLIENT = 2,  // the leg that sent it
};

// Call state: main state in bits 8 and up, blocked sub-state in the low byte.
enum eCallState : int32_t
{
    eInitial = 0x0000,
    eCalling = 0x0400,
    eProceeding = 0x0800,
    eProceedingPrackBlocked = 0x0900,
    eCallProceeding = 0x0C00,
    eCallProceedingPrackBlocked = 0x0D00,
    eSuccess = 0x1000,
    eFailure = 0x1400,
    eCompleted = 0x1800,
    eMediaModify = 0x1C00,
    eWaitForMediaCnfr = 0x2000,
    eMediaModifyTerminating = 0x2300,
    eTerminating = 0x2400,
    eTerminated = 0x2800,
    eCallTransfer = 0x2C00,
};

enum eCallSubState : int32_t
{
    eSubStateNone = 0,
    eRmBlocked = 1,
    eDlpBlocked = 2,
    eCpuRmBlocked = 3,
    eWaitForRm = 4,
    eCtxInfoWait = 5,
    eCallingRmBlocked = 6,
    ePreemptionRmBlocked = 7,
};

// Value of a main state with a blocked sub-state.
constexpr int32_t sipState(eCallState main, eCallSubState sub)
{
    return static_cast<int32_t>(main) | static_cast<int32_t>(sub);
}

// "Completed", "Completed - RM-Blocked", ...: main-state name and sub-state
// name of a state code (unknown codes read "Invalid State" and
// " - Invalid Sub-State").
const char* sipStateName(int32_t state);
const char* sipSubStateName(int32_t state);

// Trace text of a state: main name followed by the sub-state name.
struct sCallStateText
{
    char text[80];
};
sCallStateText sipCallStateText(int32_t state);

constexpr std::size_t SIP_CALLID_MAX = 128;        // characters kept of a Call-ID
constexpr std::size_t SIP_CTX_ALIAS_SIZE = 16;     // platform alias, NUL-terminated
constexpr std::size_t SIP_CTX_BRANCH_MAX = 128;    // top Via branch
constexpr std::size_t SIP_CTX_REQURI_MAX = 255;    // request URI text
constexpr std::size_t SIP_CTX_REFERTO_MAX = 1014;  // Refer-To of the original request
constexpr std::size_t SIP_CTX_SESSION_KEY_MAX = 263;  // endpoint key: user "@" host ":" port
constexpr std::size_t SIP_CTX_VIP_SIZE = 16;
constexpr std::size_t SIP_CTX_REC_TEXT_SIZE = 48;  // recording start time and base64 UUIDs

// A call platform timer: its eSipMsgId timer type (130 = undefined) and id.
struct tSipTimer
{
    int32_t m_type;
    VytTmTimerId m_id;
};

// Update support of both sides.
struct cUpdateSupported
{
    uint8_t updateAllowedThisSide;
    uint8_t updateAllowedOtherSide;
    uint8_t allowedSecurity;
    uint8_t allowedNameAndNumber;
};

// A saved UPDATE request: its length and a process-local copy.
struct tUpdateReqMsg
{
    int32_t m_len;
    char* m_buf;
};

// Resource priority of the call (40 bytes).
struct cRPriority
{
    int32_t m_uaType;  // 3 = AS-SIP
    char m_networkDomain[16];
    char m_precedenceDomain[16];
    char m_priority;  // priority character, '0' when none
    uint8_t m_pendingPreemptableCalls;
    uint8_t m_asacPolicy;
    uint8_t m_final;
};
static_assert(sizeof(cRPriority) == 40);

// Reference to the call's application: an object type and a pool index, or a
// process-local address (type 0). Plain data, see the file comment.
struct sSipApplRef
{
    int32_t m_type;
    int64_t m_cell;
};

// Recording-session data of the call.
struct sSipRecSessionInfo
{
    char m_startTime[SIP_CTX_REC_TEXT_SIZE];
    char m_groupId[SIP_CTX_REC_TEXT_SIZE];
    char m_sessionId[SIP_CTX_REC_TEXT_SIZE];
    char m_participantId[2][SIP_CTX_REC_TEXT_SIZE];
};

// Values of the context's two offer/answer bits (`m_offerAnswerState`).
constexpr uint32_t kNoOfferPending = 0;
constexpr uint32_t kOfferSentAnswerPending = 1;
constexpr uint32_t kOfferRcvdAnswerPending = 2;
constexpr uint32_t kOfferAnswerExchanged = 3;

// The flags of a call. The synchronised ones travel to the partner as three
// 32-bit words (sipContextFlagTable.h gives the positions); those marked local stay.
struct tContextBits
{
    // first word
    uint32_t m_ctxBit0 : 1, m_uceTraceFlag : 1, m_callTraceOn : 1, m_sessionOriginator : 1, m_sdpState : 1,
        m_422Received : 1 /* local */, m_delayedMediaStream : 1, m_uceMediaPending : 1, m_mediaModifyActive : 1,
        m_blindTransfer : 1, m_farEndOnHold : 1, m_mediaModify : 1, m_mediaModifyReplyRequired : 1, m_uphFlag : 1,
        m_updateAckSdpChanged : 1, m_3pccFlipSideActive : 1, m_multipleSessionState : 1, m_modifyRequest : 1,
        m_offerAnswerState : 2, m_ctxBit20 : 1, m_ctxBit21 : 1, m_emergencyCall : 1, m_ctxBusyLineFlag : 1,
        m_ctxBit24 : 1, m_altContactSent : 1, m_autoAnswer : 1, m_cstaCallingSide : 1, m_mediaModifyAcked : 1,
        m_terminatingFlag : 1, m_wibSubscriber : 1, m_ctxBit31 : 1;
    // second word
    uint32_t m_imCall : 1, m_transferQueued : 1, m_ctxBit34 : 1, m_ctxBit35 : 1, m_ctxBit36 : 1,
        m_renegotiateSdp : 1, m_releaseAnsweredInvite : 1, m_addrComplFlag : 1, m_offerExpected : 1,
        m_bearerFlag : 1, m_userIsPhone : 1, m_xlaEpAttrNotSendReason : 1, m_handoverFromOND : 1,
        m_xlaEpAttr2Send180For183 : 1, m_ctxBit46 : 1, m_xlaEpMtsInterworking : 1 /* local */,
        m_rmReservePending : 1 /* local */, m_rmUpdatePending : 1 /* local */, m_rmReleasePending : 1 /* local: the release went out a second time after its first time-out */,
        m_rmAwaitingSdpAnswer : 1, m_rmActiveInCall : 1, m_rmResourceRelRequestSent : 1 /* local */,
        m_callHoldState : 1, m_ctxBit55 : 1 /* local */, m_speAtAck : 1 /* local */, m_ringingFlag : 1,
        m_mediaExecFlag : 1, m_rmPerformCleanUp : 1 /* local */,
        m_ctxBit60 : 1 /* local */, m_geolocation : 1,
        m_geolocationHdr : 1, m_callStable : 1;
    // third word
    uint32_t m_xlaEpAttrPassReasonHdr : 1 /* local */, m_recordedCall : 1 /* local */,
        m_xlaEpAttrOverrideIrmCodecRestriction : 1 /* local */, m_addrComplSent : 1 /* local */,
        m_collisionRetry : 1, m_updateMethodSupported : 1, m_xlaEpAttrTransferHandoff : 1 /* local */,
        m_transferHandoff : 1 /* local */, m_dialogRenewed : 1 /* local */, m_xlaEpAttrPassCdrHdr : 1 /* local */,
        m_xlaEpAttrSendRedirectNumberAsPai : 1 /* local */, m_callerCLIR : 1, m_suppressInviteWithoutSDP : 1,
        m_mtpHoldCall : 1 /* local */, m_mtp3pccCall : 1 /* local */, m_3pccNniCall : 1 /* local */,
        m_dummySdpReinvite : 1 /* local */, m_splitNodeFlag : 1, m_collisionAck : 1 /* local */,
        m_xlaEpAttrSipQTruncateMime : 1 /* local */, m_xlaAttrSendDisplayUpdate : 1 /* local */,
        m_xlaEpAttr3AcceptBillingNumber : 1 /* local: the endpoint's charge number is taken over */, m_xlaEpAttrMtp : 1 /* local: the endpoint's media run through an MTP */, m_xlaEpAttrSipQSupported : 1 /* local */,
        m_noLongCallAudit : 1, m_xlaEpAttrPublicOffNetTraffic : 1 /* local */,
        m_xlaEpAttrUseBillingNumberForDisplay : 1 /* local */, m_shorterSessionTimer : 1, m_xlaAttrsSubTrusted : 1,
        m_xlaAttrsEnableFastConnect : 1 /* local */, m_xlaEpAttr4AddToRouteHeader : 1 /* local */,
        m_xlaEpAttr4ASSIPInterface : 1 /* local */;
    // fourth word
    uint32_t m_xlaAttrsSecure3rdParty : 1 /* local */, m_callSecurityStatus : 1 /* local */,
        m_xlaAttrIncludeUserAgentHeader : 1 /* local */, m_rmNoResourceManagement : 1 /* local */,
        m_xlaEpAttrIgnore181 : 1 /* local */, m_handoffBegun : 1 /* local */, m_ASSIP_CT : 1,
        m_releaseToUceAfterPreemption : 1 /* the pre-empting call is released towards the engine once its
                                               pre-empted calls are gone */,
        m_oaFixup : 1 /* local */, m_doNotSendSecurityIndication : 1 /* local */, m_xlaEpDoNotSendURN : 1 /* local */,
        m_psapCallBack : 1 /* local */, m_xlaEpDoNotSendEsrpHeaders : 1 /* local */,
        m_xlaEpAttrSessionTimerEnable : 1, m_dialogProxyFlag : 1 /* local */, m_answerSdpFlag : 1 /* local */,
        m_isFocus : 1 /* local: this side is a conference focus */,
        m_rpidPending : 1 /* local: a Remote-Party-ID is awaited from the peer */,
        m_transferInProgress : 1 /* local: a transfer is being carried out for the call */,
        m_simulatedMwci : 1 /* local: the engine's media request was simulated after a glare */,
        m_alertInfoPending : 1 /* local: this side's INVITE carried an Alert-Info header that the far end has
                                  not yet answered with alerting or an answer */,
        m_cachedSdpHeld : 1 /* local: the cached network SDP holds an SDP (set by sipUpdateCachedSdp) */,
        m_sendCachedSdp : 1 /* local: the next ANSWER to the engine carries the cached network SDP instead
                               of the negotiated one; consumed by that ANSWER */,
        m_callDegradationToAudioOnly : 1 /* local: the bandwidth manager degraded the call's video to audio
                                            only; passed on, and cleared, by the next ANSWER, ADDRCOMPL,
                                            PROGRESS or MEDIAINFO */,
        m_retryAfter : 1 /* local: every response of the call carries Retry-After (30 s) */,
        m_recordingAfterRetargeting : 1 /* local: a recording session is needed once the call is retargeted */,
        m_largeConfCall : 1 /* local: the call is a leg of a large conference: reached by its home directory
                               number (its application keeps the conference's cSipLConfApp), or a keyset
                               line call the engine pointed at a conference focus. The engine's
                               conference notifications (multi-way call information 42 and 43) go to
                               the call's application, and its 180s allow completion on no reply */,
        m_setupConference : 1 /* local: the engine's set-up marked the call an external conference; with
                                 m_largeConfCall a refresh owed after a switch-over is not spread */,
        m_releaseResent : 1 /* local: the RELEASE of the phone's BYE went to the engine a second time, its
                               acknowledgement missing or the first one not sent; the BYE has its 200 */,
        m_rmPreemptingUnanswered : 1 /* the pre-empting call's own INVITE was unanswered when it pre-empted:
                                        its release for reroute cancels the INVITE */,
        m_cancelCompletedElsewhere : 1 /* local: the engine's set-up marked the leg as one of several
                                          alerting for the call; its CANCEL says the call was completed
                                          elsewhere */,
        m_replacesCall : 1 /* local: an INVITE with a Replaces header reached the call: the call takes over
                              another one, and the far end's end of the replaced INVITE is no release */;

    void clear();
    // The three partner words of the synchronised flags (the offer/answer
    // state is not carried: a decoded copy starts at 0).
    void toWords(uint32_t words[3]) const;
    // Clears every synchronised flag and the offer/answer state, then sets
    // the flags of the words; local flags keep their values.
    void fromWords(const uint32_t words[3]);
};

// Bits of the SIP privacy flags: HEADER and CRITICAL are never written out.
constexpr uint8_t SIP_PRIVACY_HEADER = 0x01;
constexpr uint8_t SIP_PRIVACY_SESSION = 0x02;
constexpr uint8_t SIP_PRIVACY_USER = 0x04;
constexpr uint8_t SIP_PRIVACY_NONE = 0x08;
constexpr uint8_t SIP_PRIVACY_CRITICAL = 0x10;
constexpr uint8_t SIP_PRIVACY_ID = 0x20;

// Optional data of a call kept on the process heap: the identity last placed
// into an asserted header, and what an engine SETUP carried for the INVITE.
struct tOptInfo
{
    // Every call context makes one: the parser's record pool keeps the blocks.
    SPI_POOLED_RECORD

    std::string m_displayName;
    std::string m_user;
    std::string m_alnumSipUri;

    // From the engine's SETUP of an outgoing call.
    int32_t m_epId = 0;
    int32_t m_transportType = 1;
    uint8_t m_publicDisplayFlag = 0;
    uint8_t m_distRngAllowed = 0;
    uint8_t m_isONSCall = 0;
    uint8_t m_immediateDisconnectOnFailure = 0;
    std::string m_mimeCorrelationId;  // lawful-interception correlation text
    std::string m_transparencyPart;   // header lines passed on, each ended by CRLF
    std::string m_pidfLoBody;
    std::vector<uint8_t> m_qsigMime;
    // JSON body last received or sent for the call.
    std::string m_jsonBody;
    // The diversion block of the outgoing INVITE (null when none).
    std::shared_ptr<genOptHdr> m_optHdr;

    // Empties every block; each one that held something is traced (under
    // the call's trace) as it is released.
    void freeOptInfoData(bool traced = false, uint32_t traceId = 0);
};

// Flags of m_bits2 (endpoint attributes), bit positions.
enum eCtxBits2 : uint16_t
{
    CTX2_SEND_INTL_NUMBERS_IN_GNF = 1u << 0,
    CTX2_SEND_P_PREFERRED_IDENTITY = 1u << 1,
    CTX2_SEND_DOMAIN_NAME_IN_FROM = 1u << 2,
    CTX2_DO_NOT_SEND_DIVERSION = 1u << 3,
    CTX2_ALLOW_INSECURE_REFERRED_BY = 1u << 4,
    CTX2_SEND_FORWARDING_NUMBER = 1u << 5,
    CTX2_SEND_PUBLIC_ID_IN_FROM = 1u << 6,
    CTX2_SEND_AUTH_NUMBER_IN_DIVERSION = 1u << 7,
    CTX2_SEND_AUTH_NUMBER_IN_FROM = 1u << 8,
    CTX2_SEND_AUTH_NUMBER_IN_PAI = 1u << 9,
    CTX2_INCLUDE_RESTRICTED_IN_FROM = 1u << 10,
    CTX2_DO_NOT_SEND_ALPHANUMERIC_URI = 1u << 11,
    CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL = 1u << 12,
    // The request user of the endpoint's INVITEs is analysed together with
    // its host: a sip or sips request URI is never taken as a number.
    CTX2_ANALYSE_USER_WITH_HOST = 1u << 13,
    // An asserted identity names the node by its own server-to-server host.
    CTX2_SERVER_TO_SERVER_IDENTITY_HOST = 1u << 14,
};
// Flags of m_localBits, bit positions.
enum eCtxLocalBits : uint8_t
{
    CTXL_RETRIEVE_CBN_FROM_PAI = 1u << 0,
    CTXL_BODY = 1u << 1,
    CTXL_MEDIA_INFO = 1u << 2,
    CTXL_SETUP = 1u << 3,
    CTXL_INVITE_SENT = 1u << 4,
    CTXL_WAIT_PARTNER_CONTEXT = 1u << 5,  // a REFER waits for the partner group's context answer
    // The calling endpoint's media attribute, noted when its INVITE was
    // validated: the engine may redirect its media by a 302.
    CTXL_EP_MEDIA_ATTR = 1u << 6,
    // The 200 OK of a forked INVITE came without SDP after the answer was
    // known: the early dialogs' forking logic reads it.
    CTXL_NO_SDP_200 = 1u << 7,
};

class cSipContext
{
public:
    // A context outside the pools (tests, the main thread's short-lived
    // contexts): init() runs.
    cSipContext();
    // In-place restore of a context in use: sets the vtable pointer and
    // touches no member.
    explicit cSipContext(sDynShmRestore) noexcept {}
    virtual ~cSipContext();
    cSipContext(const cSipContext&) = delete;
    cSipContext& operator=(const cSipContext&) = delete;

    // Puts the vtable pointer of a context in use back after a restart, in
    // place; its data stay as they were.
    static cSipContext* restoreInPlace(void* element) { return ::new (element) cSipContext(sDynShmRestore{}); }

    // Starting values of every field (process-local pointers cleared, never
    // freed; running timers of the context cancelled).
    void init();
    // Nulls every process-local pointer without freeing anything.
    void clearHeapPtrs();

    // Index in its context table; -1 while the context is not in a table.
    int32_t getIndex() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    // The Call-ID (at most 128 characters are kept, longer ones are cut).
    const char* getCallId() const { return m_callId; }
    void setCallId(std::string_view callId);
    // Owning process thread of the call.
    int64_t getThreadId() const { return m_threadId; }
    void setThreadId(int64_t id) { m_threadId = id; }
    int32_t getThreadKey() const { return m_threadKey; }
    void setThreadKey(int32_t key) { m_threadKey = key; }

    // Per-call trace: the forced-on flag and the call's trace id.
    bool isCallTraced() const { return m_bits.m_callTraceOn != 0; }
    uint32_t getTraceId() const { return m_traceId; }
    void setCallTrace(bool on, uint32_t traceId)
    {
        m_bits.m_callTraceOn = on ? 1 : 0;
        m_traceId = traceId;
    }

    // Call state (eCallState). setCallState records the time, traces the
    // change and, when sendToPartner is set, copies the context to the
    // partner at the points where the partner must hold it.
    int32_t getCallState() const { return m_state; }
    void setCallState(int32_t state, bool sendToPartner);
    uint32_t getStateTime() const { return m_stateTime; }

    // The call's application (process-local address until the application
    // pools exist) and its active dialog.
    cSipBaseCallpAppl* getSipAppl() const;
    void setSipAppl(cSipBaseCallpAppl* appl);
    // The QSIG application record of a QSIG call's application; null for
    // another kind of call or without an application.
    cSipQsigAppl* getQsigAppl() const;
    // The dialog set for the call (an incoming call's, or a service's);
    // without one, the active dialog of the call's application, else its
    // first dialog.
    cSipDialogBase* getApplicationDialog() const;
    void setApplicationDialog(cSipDialogBase* dialog) { m_applDialog = dialog; }
    // Pool index of the dialog a received INVITE opened for this call, -1
    // when none: it outlives the process, so a process started anew can
    // still answer the INVITE of a call whose application was never made.
    int32_t getEntryDialogIndex() const { return m_entryDialogIndex; }
    void setEntryDialogIndex(int32_t index) { m_entryDialogIndex = index; }
    eSipApplKind getApplKind() const { return static_cast<eSipApplKind>(m_applType); }
    void setApplKind(eSipApplKind kind) { m_applType = kind; }

    // ---- identity of outgoing messages ----

    // SIP privacy flags (SIP_PRIVACY_*).
    uint8_t getSipPrivacy() const { return m_privacyFlags; }
    void setSipPrivacy(uint8_t flags) { m_privacyFlags = flags; }
    // The identity last placed into an asserted header (process heap; null
    // when the call keeps none, and then nothing is saved).
    tOptInfo* getOptInfo() const { return static_cast<tOptInfo*>(m_optInfoPtr); }
    // Gives the call a saved identity (empty texts) when it has none.
    void createOptInfo();

    // SDP records of the call (process heap, created on first use). The
    // call's record is kept packed between events (cSdpPacked): getSdpMsg()
    // opens it, and the process thread packs it again after the message.
    cSdp* getSdpMsg() const { return m_sdpPacked == nullptr ? m_sdpMsg : openSdpRecord(); }
    // Packs the call's open record (true when it is packed now or there is none).
    bool packSdpRecord();
    // Frees the call's record, open or packed.
    void freeSdpRecord();
    cSdp* getTempSdpMsg() const { return m_tempSdpMsg; }
    cSdp* getCachedSdpMsg() const { return m_cachedSdpMsg; }
    void sipUpdateNetworkSideSdp(const cSdpNegotiator* sdp);
    void sipUpdateUceSideSdp(const cSdpNegotiator* sdp);
    void sipUpdateCachedSdp(const cSdpNegotiator* sdp);
    // The cached network SDP goes to the engine with the next ANSWER (both
    // marks set: one by sipUpdateCachedSdp, one here); the ANSWER clears
    // this one.
    void setSendCachedSdp(bool on) { m_bits.m_sendCachedSdp = on ? 1 : 0; }
    bool isCachedSdpToBeSent() const
    {
        return m_bits.m_cachedSdpHeld != 0 && m_bits.m_sendCachedSdp != 0 && m_cachedSdpMsg != nullptr;
    }
    // This side's INVITE carried an Alert-Info header; the ADDRCOMPL or
    // ANSWER built for the engine clears the mark.
    void setAlertInfoPending(bool on) { m_bits.m_alertInfoPending = on ? 1 : 0; }
    bool isAlertInfoPending() const { return m_bits.m_alertInfoPending != 0; }
    // The bandwidth manager's answer degraded the call to audio only; the
    // next ADDRCOMPL, PROGRESS, ANSWER or MEDIAINFO passes it on once.
    void setCallDegradationToAudioOnly(bool on) { m_bits.m_callDegradationToAudioOnly = on ? 1 : 0; }
    bool isCallDegradationToAudioOnly() const { return m_bits.m_callDegradationToAudioOnly != 0; }
    // True once: the pending degradation, cleared as it is taken.
    bool takeCallDegradationToAudioOnly()
    {
        const bool pending = m_bits.m_callDegradationToAudioOnly != 0;
        m_bits.m_callDegradationToAudioOnly = 0;
        return pending;
    }
    // Resets the call-engine side of the current record (created empty
    // when missing).
    void sipDeleteUceSideSdp();
    // Copies one side of the current record (network side when true) into
    // the backup record, when that side holds SDP; nothing without a
    // current record.
    void sipUpdateSdpBackup(bool networkSide);

    // Offer/answer state (0 not exchanged, 1 offer sent, 2 offer received,
    // 3 exchanged); every setter but setOfferExpected clears the
    // offer-expected mark, which that one sets (state 2).
    void setOfferSentAnswerPending();
    void setOfferRcvdAnswerPending();
    void setOfferExpected();
    void setOfferAnswerExchanged();
    void setOfferAnswerNotExchanged();
    void setDelayedMediaStream(bool on);
    bool getMtp3pccCall() const { return m_bits.m_mtp3pccCall != 0; }

    // UPDATE support: this side's only while "Quv/Sip/SipUpdateSupported"
    // is on; the other side's stored false while it is off.
    void setUpdateAllowedThisSide(bool on);
    void setUpdateAllowedOtherSide(bool on);
    // Name-and-number display by UPDATE (the message's Allow names UPDATE)
    // and, once allowed, a secure call type marked by the message.
    void setUpdateAllowedDisplay(cSip* msg);
    // Records on the endpoint's accounting record whether it supports
    // session timers and copies the record to the partner: false done,
    // true no record.
    bool updateSessionSessionTimerInfo(bool supported);
    // Data of every SIP message of the call: Max-Forwards; the top-Via
    // branch (not from an UPDATE); the network SDP (backed up first for a
    // re-INVITE, cached for endpoints that must never get an INVITE without
    // SDP) when the call takes SDP now and takeSdp allows it; for requests
    // the peer port from the top Via (5061 for TLS, else 5060 by default).
    void sipUpdateNewInfo(cSip* msg, const cSdpNegotiator* sdp, int32_t msgId, bool takeSdp);
    // Features of the network side of the current record (false without one).
    bool nwSideMikey() const;
    bool nwSideSDES() const;
    bool nwSideANAT() const;
    bool nwSideICE() const;

    // Put the stored SDP into call-engine messages: 0 done, 1 the message
    // must not be sent.
    int updateSdpInUceMsg(cSdpNegotiator& msgSdp, cSip* sip, cUceSetup* setup);
    int updateCachedSdpInUceMsg(cSdpNegotiator& msgSdp);
    int updateSdpInProgressMsg(cUceProgress& progress);
    int handleSdpInUceMsg(cSdp* sdp, cSdpNegotiator& msgSdp, cSip* sip);

    // Session limits of the endpoint of the call (from the translation data).
    void setSessionLimits(int32_t maxSess, int32_t origMaxSess, int32_t termMaxSess)
    {
        m_maxSessions = maxSess;
        m_maxOrigSessions = origMaxSess;
        m_maxTermSessions = termMaxSess;
    }
    int32_t getMaxSess() const { return m_maxSessions; }
    int32_t getOrigMaxSess() const { return m_maxOrigSessions; }
    int32_t getTermMaxSess() const { return m_maxTermSessions; }
    // VIP state of the endpoint: "enabled" or "disabled" (empty until known).
    std::string_view getVipStatus() const { return m_vipStatus; }
    void setVipStatus(std::string_view status);
    // User-agent side of the context (eUaType; other values: none).
    int32_t getUaType() const { return m_uaType; }
    void setUaType(int32_t type) { m_uaType = type; }
    // ---- server-side set-up ----

    // Fills the server side of a new call from its INVITE, the INVITE's SDP
    // (or null), the sender's address (or null), the transport and the
    // calling endpoint's data (or null). 0 success; 1 no endpoint data, no
    // sender or no usable request URI; 5 a SIPS URI over another transport
    // than TLS, or a Call-ID over 128 characters; 13 a request-URI user of
    // 64 characters or more. reason gets the text for the error response
    // (none for 13).
    int sipUpdateServersideCallContext(cSip* sip, const cSdpNegotiator* sdp, const sSipMsgAddr* sender,
                                       int32_t transport, XLA::XlaEpInfoReplyMsg* reply, std::string& reason);
    // The request URI of a received request into the context: 0 stored; 1
    // no SIP, SIPS, TEL (with a number) or emergency URN URI; 13 user too long.
    int sipUpdateRequestUri(cSip* sip);

    // Looks the calling endpoint up in the translation data by the aliases
    // of the INVITE (From, or a P-Asserted-Identity from a trusted peer when
    // the application and the settings ask for it; Contact or bottom Via;
    // the request-URI host; the top Via last), or without a message by the
    // active dialog's From user: 0 when found and reply is filled.
    virtual int checkXlaEndpointAttr(XLA::XlaEpInfoReplyMsg& reply, cSip* msg);
    // The calling endpoint must be known and registered: 0 the call may go
    // on (the endpoint's attributes applied); 1 refused, after a 403 to the
    // INVITE was handed to the application.
    int checkRegistrationValidation(XLA::XlaEpInfoReplyMsg& reply, cSip* msg);

    // ---- client-side set-up ----

    // Binds a new outgoing call to the call engine's context and alias
    // (an alias that does not fit its 15 characters fails), finds the
    // endpoint of a reroute to an IP address and asks whether an ENUM
    // look-up must run first: 0 go on, 7 waiting for the look-up, other
    // values failure (the caller releases the call with cause 500).
    int sipPrepareClientsideCallContextInterfaces(cUceSetup* setup);
    // Copies the SETUP's indications and the called endpoint's attributes
    // into the context and lets the application prepare the INVITE's URI
    // data in a new record of the context: 0, the application's failure
    // code, or 1 without application.
    int sipUpdateClientsideCallContext(cUceSetup* setup, XLA::XlaEpInfoReplyMsg& reply);

    // A SETUP that reroutes a released call to an IP address: the endpoint
    // of its connect address (host:port, or host:default port of the
    // transport and the bare host) replaces the SETUP's endpoint id when the
    // translation data knows one; anything missing is only traced.
    void updateEpidInSetupAfterReleaseRerouteIP(cUceSetup* setup);

    // ---- queries ----
    // Makes the dialog the application's active one (traced and nothing
    // changed without dialog or application).
    void setActiveApplicationDialog(cSipDialogBase* dialog);
    // The calling number (and host of a SIP URI) of the message's
    // P-Asserted-Identity, the TEL URI winning over the SIP URI, each cut to
    // its buffer: 0, or 1 without a usable one (a number of 1-63
    // characters).
    int getCallingPartyNumberFromPassertedID(cSip* msg, char* number, std::size_t numberSize, char* host,
                                             std::size_t hostSize) const;
    // The associated endpoint id of the registered contact that matches the
    // message's top Contact (user, host and port), 0 when none.
    int32_t getAssocEpId(cSip* msg, int32_t epId) const;
    // The registered contact of the endpoint that matches the message's top
    // Contact (user, host and the first Contact's port): true and out filled
    // when found. callTraced: the look-up's lines also go to the call's
    // trace.
    bool findTopContactRegistration(cSip* msg, int32_t epId, cSipContact& out, bool callTraced) const;
    // The peer context (m_peerCtxIndex) runs over AS-SIP; false when it
    // cannot be found.
    bool isPeerCtxASSIP() const;
    // A transfer to be handled as blind: this process is an AS-SIP
    // appliance, this call AS-SIP and the peer not.
    bool isTamrelBlindCT() const;
    // 0 when the handle's context (index; pool type 0 lower range, else
    // upper) is one of this process group's contexts in use, 1 otherwise.
    int isCtxFromThisProcessGroup(const cDynShmPtr& handle) const;
    // The context's pool index; a stored index that maps to another
    // context is replaced by the one derived from the context's address.
    int determineContextIndex();
    // Class of service of an endpoint profile: 0 read (bCOSforOS set for
    // class 12), 1 negative id, no such profile or read failure.
    int sipVerifyCOS(int32_t epProfileId, bool& bCOSforOS) const;
    // The first word of a reservation id as signed decimal, cut to size.
    static char* formatReservationId(char* buffer, std::size_t size, const uRmId& id);

    // Takes the user-initiated trace id of a received message (its
    // X-Brandel-Trace-ID): a stop request is kept as it is; a start request
    // is handed to the trace service, logged, and kept as a stop request
    // when the service refuses it. Always 0.
    int sipUpdateUserInitiatedRTTTraceId(cSip* msg);

    // ---- redirection data of an incoming INVITE ----
    // The total number of redirections: each Diversion header counts its
    // counter parameter when above 0, else 1 (0 without any).
    int getTotalDiversionCounter(cSip* msg) const;
    // The SETUP's original called party (bottom header), redirecting number
    // (top header, when there are two or more), their reasons and the
    // counter: 0 filled, 1 a needed header part is missing (what was filled
    // before stays).
    int sipUpdateUceDiversionHeader(cSip* msg, cUceSetup& setup);
    // Name and number restrictions of both parties from the privacy
    // parameters of the bottom and top headers; always 0.
    int sipUpdateUceDiversionPrivacyInfo(cSip* msg, cUceSetup& setup);

    // ---- redirection data of an outgoing INVITE ----
    // The diversion block of the outgoing INVITE from the SETUP's
    // redirection data (or its authorised number, which then stands alone).
    // The block is always left consistent, possibly without entries.
    void sipConstructOptHdrForIntwk(const cUceSetup* setup, genOptHdr* hdr);
    // The single entry of the authorised number, when the call's endpoint
    // wants it, is no subscriber of this switch and the SETUP carries it
    // outside a private network: true when built.
    bool sipConstructOptHdrFromAuthNum(const cUceSetup* setup, genOptHdr* hdr);
    // The entry's user (and host) from a party's display information: its
    // SIP URI when the endpoint wants alphanumeric URIs, else its number.
    void sipConstructOptHdrUserPart(sDiv& entry, const sCisDisplayInfo& party);

    // Text picture of the context for the operator's context dump.
    void printStringFormat(std::string& out) const;
    // The call runs over AS-SIP (resource-priority endpoint type 3).
    bool isCtxASSIP() const;
    // Marks the call as an emergency call, with its trace line.
    void sipSetEmergencyCall();

    // ---- messages to other processes ----

    // Completes the header of a call-engine message (type, contexts, own
    // alias, trace id, call side) and sends it to the call-engine instance of
    // the call, or to primaryAlias when given; dest replaces the context's
    // destination in this message only. false when handed to the platform,
    // true when not (an own alias that does not fit its 15 characters sends
    // nothing). An ADDRCOMPL marks m_addrComplSent either way; a MEDIAINFO
    // request is kept for sipReSendUceMsg.
    bool sipSendUceMsg(int32_t type, void* buffer, int length, int overloadValue, const sCommonContextId* dest,
                       const char* primaryAlias);
    // Sends the kept MEDIAINFO again and drops it: 0 done, 1 nothing kept or
    // another type.
    int sipReSendUceMsg(int32_t type);
    // While the INVITE is unanswered: must the description of a call-engine
    // ADDRCOMPL, PROGRESS, ANSWER or MEDIAINFO (type) go to the peer in an
    // UPDATE? consume tells whether the message was dealt with here; a
    // consumed MEDIAINFO that asks for an answer gets its ACK or NACK.
    bool checkIsUpdateRequired(cUceBaseMsg* msg, int32_t type, bool& consume);
    // Trace of a context update ordered by the call engine.
    void PrintSipCtxChange(const sMwciUpdateCtxData& data) const;

    // Call-engine media messages that arrived during a media change: at
    // most 5 (pastLimit: also beyond them); false (the caller keeps the
    // message) when full or null.
    bool setQMediaPtr(VytComMsg_t* msg, bool pastLimit = false);
    // The oldest queued message, left in the queue; null when none.
    const VytComMsg_t* frontQMediaPtr() const;
    int queuedMediaCount() const;
    // Whether a queued message is of the call-engine message type.
    bool hasQueuedMediaOfType(int32_t type) const;
    // The oldest queued message (the caller owns it), or null.
    VytComMsg_t* takeQMediaPtr();
    // Frees every queued message and the queue.
    void deleteQMediaPtrList();
    // Frees what only this process's context can own (queued and saved
    // messages, the saved UPDATE request).
    void freeProcessLocal();
    // Parts of it, for a clean-up that frees the call's objects in its own
    // order: the optional-header information; the saved UPDATE request; the
    // saved MEDIAINFO copy, the display data and the queued FACILITY (in
    // that order).
    void freeOptInfo();
    void freeSavedUpdateRequest();
    void freeSavedEngineMessages();

    // ---- endpoint of the call leg and its session accounting ----

    // User of this leg's endpoint into buffer (at least 129 bytes): the
    // called party's on the client side (the To URI of the set-up being
    // built, else the dialog's remote URI, else the stored request URI), the
    // dialog's remote URI user on the server side (buffer untouched without
    // dialog).
    void getEndpointUser(char* buffer) const;
    // User (a global number with its "+"), host and port (0: none) of the
    // call's stored request URI: false when there is none or it does not
    // parse.
    bool getRequestUriParts(std::string& user, std::string& host, uint32_t& port) const;
    // "host:port" of the endpoint (default port of the transport for port
    // 0); out untouched without dialog.
    void getEndpointHostPort(std::string& out) const;
    // The key of the endpoint record the call is a session of: the one kept
    // when the call first counted on a record, else the endpoint user, and
    // unless a subscriber of this switch "@" and host:port.
    void getKeyForEndpoint(std::string& key) const;
    // The key kept with the call ("" while it has none): fixed when the
    // call first counts on its endpoint's record, carried to the partner
    // with the call, and the one its end takes the call off under.
    const char* sessionKey() const { return m_sessionKey; }
    // The endpoint record under the key built into key, or null (traced).
    cUagateEndPointInfo* findEndPoint(std::string& key) const;
    // Voice session count of the endpoint record under key and the record;
    // -1 and null without record.
    int getNumberOfSession(const std::string& key, cUagateEndPointInfo*& rec) const;
    // Total session limit: originating + terminating when either is set,
    // else the endpoint's total.
    int sessionLimit() const;
    // Counts the call against its endpoint's or host's limits: 0 counted
    // or nothing to count, 1 refused or failed (maxSessionLimitReached set
    // by the host limits).
    int updateMultipleSessionInfo(const std::string& user, const std::string& hostPort, int& voiceCount,
                                  void*& endpointRecord, bool countOnly, bool sessionTimerSupported,
                                  bool* maxSessionLimitReached);
    // Among the other calls of this call's endpoint, the one a recording
    // call is to record: the first answered one not on hold, else the first
    // held one, else null (also when a session's context is missing).
    cSipContext* findTheCallToBeRecoreded();
    // Takes the call off again at its end.
    void decrementMultipleSession(bool syncToPartner);
    // The call's row in the record it counts on follows its Call-ID (taken
    // over from a replacing INVITE, or given back when the replacement
    // failed): false when the call counts on no record.
    bool refreshEndpointSession();
    // The key of the endpoint a Contact URI names in the session table: its
    // user for a subscriber of this switch, else user "@" host ":" port (the
    // default port of the Contact's transport when it gives none).
    std::string endpointKeyOfContact(std::string_view contactUri) const;
    // A replacing INVITE took the call over: the session the INVITE's own
    // context counted on its endpoint becomes this call's, so that freeing
    // that context leaves no session behind.
    void takeOverSessionOf(cSipContext& replacing);
    // The call now runs with the endpoint of the replacing INVITE's top
    // Contact (key from endpointKeyOfContact): when that endpoint is in the
    // session table, the call's session is updated there, taken off the
    // record it counted on before (the replaced endpoint, whose dialog
    // ended) and the call keeps the new key. Without a record the call's
    // row on its own record follows the new Call-ID. False when no record
    // was updated.
    bool moveEndpointSession(const std::string& key);
    // The endpoint the call-completion scan service is told the session
    // count of at the end of a call: found in the translation data by the
    // leg's number and contact host (server side: the dialog's remote URI
    // user and remote contact host; client side: the request URI's user and
    // the dialog's remote URI host). False (traced) when it is not found.
    bool sipSessionCountEndpoint(int32_t& epId) const;

    // Answers the call's current request through its application: 0 handed
    // over, 1 no application. INVITE, BYE and every 5xx/6xx end the call.
    int sipbuildAndSendErrMsg(int statusCode, const std::string& method, const char* warning, int warningCode);
    // URI data of the call (process heap, kept by the owning process; null
    // when there is none).
    sTempUriData* getTempUriData() const { return static_cast<sTempUriData*>(m_tempUriData); }
    void setTempUriData(sTempUriData* data) { m_tempUriData = data; }
    // One-number-service data; null when the call has none.
    const sSipOnsData* getOnsData() const { return m_hasOns != 0 ? &m_ons : nullptr; }
    void setOnsData(const sSipOnsData* ons);
    // Endpoint id of the call's own endpoint.
    int32_t getEpId() const { return m_endpointId; }
    void setEpId(int32_t epId) { m_endpointId = epId; }
    // Profile id of that endpoint (0 none).
    int32_t getEpProfileId() const { return m_epProfileId; }
    void setEpProfileId(int32_t profileId) { m_epProfileId = profileId; }
    // The re-targeted one-number-service contact registered on another port.
    bool getRetargetOnd() const { return m_retargetOnd != 0; }
    void setRetargetOnd(bool on) { m_retargetOnd = on ? 1 : 0; }
    // The endpoint attribute "SEND_AUTH_NUM_AS_PAI" of the call's endpoint:
    // attribute word 1 bit 3 of its endpoint reply, which the context keeps
    // as the send-redirecting-number-as-PAI flag.
    bool getSendAuthNumAsPai() const { return m_bits.m_xlaEpAttrSendRedirectNumberAsPai != 0; }
    void setSendAuthNumAsPai(bool on) { m_bits.m_xlaEpAttrSendRedirectNumberAsPai = on ? 1U : 0U; }
    // The contact routing's form of the coverage check below (provHost goes
    // as the location domain): the reservation number's low 32 bits.
    bool isCacReservationAllowed(const char* host, const char* provHost, uint32_t& reservationId, int& responseCode);

    // ---- bandwidth reservation data of the call ----
    // The contact list (one reservation per contact of a forked call) and
    // the contacts' SDPs, indexed by each reservation's SDP index; the
    // context owns both. Null when absent.
    using tRmContactList = std::vector<cEndPointReservation>;
    using tRmContactSdp = std::vector<cSdpNegotiator>;
    tRmContactList* getRmContactList() const { return m_rmContactList; }
    tRmContactSdp* getRmContactSdp() const { return m_rmContactSdp; }
    // The SDP of a reservation: null without SDP index, vector, or with an
    // index past its end.
    cSdpNegotiator* getRmContactSdp(const cEndPointReservation& reservation) const;
    int getSizeOfRmContactList() const;
    // Takes both over (each may be null) and clears the release-sent mark.
    void newRmContactList(tRmContactList* list, tRmContactSdp* sdp);
    // Forget the pointer without freeing.
    void resetRmContactList() { m_rmContactList = nullptr; }
    void resetRmContactSdp() { m_rmContactSdp = nullptr; }
    // Frees the list and the SDPs and clears the release-sent mark.
    void removeRmContactList();
    bool isRmAwaitingSdpAnswer() const { return m_bits.m_rmAwaitingSdpAnswer != 0; }
    void setRmAwaitingSdpAnswer();
    void resetRmAwaitingSdpAnswer();
    bool isRmActiveInCall() const { return m_bits.m_rmActiveInCall != 0; }
    // Active as "Quv/Main/ResourceMgmtEnabled" says (1: on).
    void setIsRmActiveInCall();
    void resetRmActiveInCall();
    bool isRmPerformCleanUp() const;
    void setRmPerformCleanUp();
    void resetRmPerformCleanUp();
    // The clean-up postponed for the release answer runs now
    // (sipPerformCleanup with applFlag and true, true): the flag's value
    // before (then the context must not be used).
    bool sipRmPerformCleanUp(bool applFlag);
    void setRmNoResourceManager();
    void resetRmNoResourceManager();
    bool isRmNoResourceManager() const;
    bool isRmResourceRelRequestSent() const { return m_bits.m_rmResourceRelRequestSent != 0; }
    // Saved request data (replacing what was saved) and saved update data.
    void newRmSavedData(const uRmId& id);
    void newRmSavedData(const void* msg, int length, sRmRequestFlag flags, eRmRequestLeg leg);
    cRmSavedData* getRmSavedData() const;
    bool isRmSavedDataEqNull() const { return m_pRmSavedData == nullptr; }
    void deleteRmSavedData();
    // The same at the end of the call (its objects are freed): a reserve
    // request still out is remembered for its answer's release.
    void deleteRmSavedDataAtEnd();
    void newRmSavedUpdateData();
    void newRmSavedUpdateData(eRmRequestLeg leg, eRmSdpType sdpType, bool flag);
    cRmSavedUpdateData* getRmSavedUpdateData() const;
    bool isRmSavedUpdateDataEqNull() const { return m_pRmSavedUpdateData == nullptr; }
    void deleteRmSavedUpdateData();
    // Translation attributes of the saved request's contact (false and
    // nothing changed without saved data). Clearing rerouting clears
    // suspended too.
    bool getXlaAttrRerouting() const;
    bool getXlaAttrSuspended() const;
    void setXlaAttrRerouting(bool on);
    void reSetXlaAttrRerouting() { setXlaAttrRerouting(false); }
    void reSetXlaAttrSuspended();
    // Forgets the process-local pointers of the block without freeing.
    void resetRmHeapPtrs();
    // Starting values of the block's plain fields (pointers and location
    // domain stay).
    void resetRmContextData();
    void reSetRmReservationId();
    // Empties the block, freeing what it owns.
    void resetAllRmData();
    // Replays the queued media messages; always 0.
    int processRmQueuedEvents();
    // A bandwidth sub-state (1, 3, 6) is dropped: 1 when it was there.
    int reSetSipRmSubState();
    // The state the call takes while it waits for the manager (the current
    // one, traced, when there is none).
    int32_t getBlockedState(bool calling) const;
    bool isBlockedRmCallState() const;
    bool isReleaseRmCallState() const;
    // Asked by the clean-up before it frees the context: true when the
    // clean-up must wait for the manager's release answer (then marked to
    // run on it).
    bool isWaitForResourceRelease();
    // The multi-way call information 138 with the manager's answer to a
    // call pickup: the send result.
    int sipFormSendUceMWCInfo_CpuRm(eRmResponseCode code, const char* text);
    // A RELEASE (message type 13) to the call engine, the reservations
    // given back first when isRmRejected is 0: 0 sent.
    int sipSendReleaseUceMsgRelResource(void* msg, int length, const char* caller, int uceCtxNumber, int isRmRejected);
    // Asks the manager to release: releaseId alone when set, else the
    // call's reservation and every contact reservation but keepId. false
    // when a release request is out (now or before), true when none could
    // be sent.
    bool sipSendReleaseResourceRequest(const char* caller, const uRmId& releaseId, const uRmId& keepId);
    // true when there is nothing to release, false for an empty contact
    // list, else the first form's result.
    bool sipSendReleaseResourceRequest(const char* caller);
    // Sends the block to the partner once the call is completed: 0 queued
    // or not needed, 1 encoding failed.
    int syncRmContextData(const char* caller) const;
    // The block's partner form: false written, true no room.
    bool encodeRmContextData(char*& cursor, int& len) const;

    // ---- reservation look-ups ----
    // A contact reservation with the id's number (taken out and destroyed
    // with remove).
    bool findRmContactResId(const uRmId* id, bool remove);
    // The first contact reservation of the host (and the location domain
    // when one is given): its id, response code and SDP (null when none).
    bool findRmContactResIdAndSdp(const char* host, const char* locationDomain, uRmId& id, eRmResponseCode& code,
                                  cSdpNegotiator** sdp);
    // The representative endpoint of the host's reservation (host names
    // resolved first): -1 when none.
    int findRmRepresentativeEpId(const tRmContactList* list, const char* host, const char* locationDomain,
                                 eRmResponseCode& code) const;
    // The reservation the call's application keeps.
    uRmId getResIdForApplication();
    // Gives back every reservation but the id's: false when it is not in
    // the contact list.
    // awaited: the release goes out under the release timer and the call
    // waits for its answer (a repeated release of the call's end);
    // otherwise a release of the others while the call goes on is not
    // waited for.
    bool releaseContactList(const uRmId& id, bool awaited = false);
    uRmId SetResIdWhenAnswer();
    // Whether a request to the host (and location domain) is covered by a
    // reservation: with its id, response code and SDP.
    bool isCacReservationAllowed(const char* host, const char* locationDomain, uRmId& id, eRmResponseCode& code,
                                 cSdpNegotiator** sdp);
    // Stores a granted reservation.
    void setRmReservationData(const cEndPointReservation& reservation, const cSdpNegotiator* sdp, bool forceSync);
    // The call-engine half of the call's SDP becomes the reservation's SDP.
    void updateRmUceSdp(const cSdpNegotiator* sdp, bool trace);
    int getRmMaxH264ProfileLevel(const uRmId& id) const;
    int getRmMaxVideoCodecBW(const uRmId& id) const;
    bool updateRmMaxH264ProfileLevel(const uRmId& id, int level);
    bool updateRmMaxVideoCodecBW(const uRmId& id, int bandwidth);
    // The call's rerouting attribute: -1 none, else 0 or 1.
    int8_t getReroutingAttr() const { return m_reroutingAttr; }
    void setReroutingAttr(int8_t value) { m_reroutingAttr = value; }
    // Signalling source of the peer leg: the source address its active
    // dialog kept from its last message, copied into m_peerSrc (at most 63
    // characters); the text is left as it was when the peer or its source
    // is unknown.
    const char* getPeerSrc();

    // ---- PRACK exchange ----
    enum ePrackFlag : uint8_t
    {
        PRACK_SENT = 0x01,            // a PRACK of this side is outstanding
        PRACK_RCVD = 0x02,            // a PRACK of the peer is being answered
        PRACK_TRANS_COMPLETED = 0x04, // the last exchange is over
        PRACK_EXPECTED = 0x08,        // a reliable response of this side waits for its PRACK
        // The caller's offer was answered in a reliable 18x of this side: the
        // answer has reached the caller for certain, so the 200 OK need not
        // repeat an unchanged SDP. Kept until the call ends, whatever later
        // requests (the PRACK among them) carry.
        PRACK_SDP_EXCHANGED = 0x10,
    };
    bool prackFlag(uint8_t flag) const { return (m_prackFlags & flag) != 0; }
    // Sets or clears a flag; a completed exchange clears sent and received.
    void setPrackFlag(uint8_t flag, bool on);

    // ---- release ----

    // Gives the call up on this side's initiative: a RELEASE to the call
    // engine under RELEASEACK supervision, then the SIP side ended as the
    // state and side require (CANCEL, a final response to the INVITE, BYE,
    // nothing). A RELEASE that cannot be sent still ends the SIP side. 0
    // dealt with, 1 no application where one was needed. isRmRejected 0
    // gives the call's reservations back with the RELEASE; rmResponse is the
    // bandwidth manager's response code that caused the release (0 none),
    // which with precedence on sets the RELEASE's precedence reason.
    int sipReleaseCall(cSip* sip, int respcode, int isRmRejected, int relcause, int reasonCauseCode,
                       const std::string& reasonText, int rmResponse = 0);
    // The RELEASE's call data: contexts, cause, release reason.
    void sipFormUceRelMsg(cUceRelease& rel, int respcode, int relcause) const;
    // ---- call-engine messages built from SIP ----

    // The SETUP of an incoming INVITE (event data: the INVITE, the calling
    // endpoint's data, the zero-filled SETUP): 0 built, 1 do not send, 11
    // the INVITE is answered 486.
    // In ESRP mode: the emergency data's caller URI, from P-Asserted-Identity
    // (a trunk call or an endpoint privacy of 1 or 3) or the dialog's remote URI.
    void setupEsrpCallerUri(cUceSetup& setup, cSip* msg, const cSipDialogBase* dialog);
    int sipFormUceSetupMsg(cEventData& data);
    // The SETUP's bearer data: the bitwise data for an audio-only or video
    // session, the secure-RTP mark for a secure session the call type calls
    // "st-secure".
    void populateSetupBearerCapability(cUceSetup& setup, cSip* msg);
    // A directed pickup ("dir_pick") or, when configured, a selective call
    // transfer (an INVITE with Replaces): the pickup service, and the call
    // that Replaces names (found here, or asked of the partner node). 0, or
    // 11 when that call can no longer be picked up (the INVITE gets 486).
    int populateSetupDirectedCpuCalls(cSip* msg, cUceSetup& setup);
    // A RELEASE from the SIP message that ends the call (msg may be null):
    // cause, location, release reasons, tunnelled data, the application's
    // part. rel arrives default-initialised; every failure is traced and the
    // message goes out as far as it was filled.
    void sipFormUceRelMsg(cSip* msg, cUceRelease& rel, int respcode, int location, const uint8_t* mime,
                          uint32_t mimeLength, int rmRejected, int internalReason, cSipDialogBase* dialog);
    // A RELEASEACK with what the SIP side passes back: 0, or 1 when reason
    // is no eSipMsgId.
    int sipFormReleaseAck(eSipMsgId reason, cUceReleaseAck& ack, const std::string& extraHeaders, cSip* msg);
    // A MEDIAINFO from the context's (or the given) SDP and the received
    // message, sent unless doNotSend: 0 done, else the failing step's code.
    int sipFormMediaInfoMsg(cUceMediaInfo& info, int32_t action, eSipMsgId msgId, int respCode, const uint8_t* body,
                            uint32_t bodyLength, cSdp* sdp, cSip* msg, bool doNotSend, bool keepReservation);
    // Sends a prepared MEDIAINFO (fixed size unless message transparency is
    // on): the result of sipSendUceMsg.
    int sendMediaInfoToUce(cUceMediaInfo& info);
    // Returns the call's bandwidth reservation to the media before the
    // refused change, when bandwidth management is active in the call
    // (caller names the trace).
    void sipRmUpdateRequestRevert(const char* caller);
    // The SETUPACK of an engine SETUP taken by this leg.
    void sipFormSetupAck(cUceSetupAck& ack);
    // PROGRESS of a provisional response (sent unless buildOnly): 0, or the
    // SDP copy's error (then nothing is sent).
    int sipFormUCEprgMsg(cUceProgress& progress, eSipMsgId id, const std::string& headerText, cSip* msg,
                         bool buildOnly);
    // PROGRESS of a QSIG call (the application sends it): the alert type of
    // the message id, the tunnelled QSIG bytes (size 0: none), the header
    // text, the call-type data and the call's SDP. 0, or the SDP copy's
    // error. msg may be null.
    int sipFormUceProgressMessage(eSipMsgId id, const std::string& headerText, cSip* msg, cUceProgress& progress,
                                  const uint8_t* mime, uint32_t mimeSize);
    // ADDRCOMPL of a provisional response held by the event data: 0, 1
    // without parsed message, or the SDP copy's error.
    int sipFormUCEAddrComplMsg(cEventData& data);
    // INFORMATION on the state of one contact of a call offered to several
    // (event data: the contact's parsed response, its dialog or null, the
    // zero-filled INFORMATION): 0 filled, 1 without parsed message.
    int sipFormUceInfoMultiContacts(cEventData& data);
    // ANSWER of a 200 OK (event data: the parsed response, its record, the
    // zero-filled ANSWER): 0 built, 1 without parsed message or when the
    // application failed, else the Reason or SDP step's error.
    int sipFormUceAnsMsg(cEventData& data);
    // Multi-way call information of the type (flag: triggered by an INVITE
    // for type 6; irmResponse for type 138): the send result, 1 when the
    // application refused it or is missing.
    int sipFormSendUceMWCInfo(int32_t type, bool flag, int32_t irmResponse, cSip* msg);
    // The result of a NOTIFY exchange a service started (type 112).
    int sipFormSendUceMWCInfo_RemCtrlNotify(unsigned int value, bool flag);
    // The engine asks to rebind the call to another engine context: 0
    // rebound and answered, 1 refused in this state or no message, else
    // the answer's send error (the call is rebound all the same).
    int sipProcessSendUceMWCInfo(const cUceMultiWayCallInfo* msg);
    // The acknowledgement of a media redirection named by the INVITE's rtag
    // (the call's engine destination moves there): 0 prepared, 1 no rtag,
    // else the SDP step's failure.
    int sipFormUceMediaRedirectAckMsg(cSip* invite, cUceMediaInfo& info);
    // Location data of an emergency INVITE into its SETUP: the URN or
    // request URI, route, location by reference, by value (PIDF-LO body as
    // PDU item) or by number. 0 without parsed message, else 1.
    int processGeoLocationDataFromInviteMethod(cUceSetup& setup, sNG911Data* data, cSip* msg, sip_msg_struct_t* rec,
                                               cUcePduInfo* pdu);
    // The PIDF-LO body as PDU item (kept in the optional data, the context
    // marked): 1 added, 0 not (missing input, empty body, no room).
    int populateGeolocationInfoInUceMsg(sNG911Data* data, cSip* msg, const char* body, cUcePduInfo* pdu,
                                        uint32_t& runLength, bool fromInvite);
    // The emergency routing items of an outgoing INVITE from the engine's
    // SETUP into the call's URI data: the GRUUs passed through in the
    // SETUP's tunnelled data (emergency routing proxy mode), the SETUP's own
    // GRUU (enterprise mode, ext3Params bit 57) and its emergency route
    // (ext3Params bit 56) when the SETUP marks NG911 data.
    void populateNg911CallData(cUceSetup* setup, uint64_t& ext3Params);
    // A GRUU into the message's GRUU data: 0 taken, 1 refused by validation.
    int populateGruuInUceMsg(sNG911GruuData& gruu, const std::string& text);
    // JSON body of the call: kept in the optional data (an empty text
    // changes nothing; a new one replaces the old), read back (null when
    // none is kept) and put into a message area as its JSON item (0 added,
    // 1 nothing kept, no area or no room).
    void setJSONInCtxOptInfo(std::string_view json);
    const char* getJSONInCtxOptInfo() const;
    int populateJSONInUcePdu(cUcePduInfo* pdu, uint32_t& runLength);
    // The call's JSON data goes to the engine only over a dialog whose
    // contact takes it: the given dialog, else the application's active
    // dialog, else the context's own.
    bool dialogTakesJson(const cSipDialogBase* given) const;
    // The PROGRESS and ADDRCOMPL towards the engine carry no session
    // description: none negotiated, or a hold through the endpoint's MTP.
    bool noSdpForTheEngine() const;
    // FACILITY of a relayed request: the result of its last item (0 added).
    int sipFormUceFacilityMsg(cUceFacility& facility, const std::string& headerText, cSip* msg, const uint8_t* mime,
                              uint32_t mimeLength);
    // A RELEASE that asks the engine to route the call another way (cause
    // form): reroute indication, cause of the status, release reason 7 (83
    // for a refused emergency call-back), the message's tunnelled data.
    void sipFormReleaseReroute(cUceRelease& rel, int32_t indication, cSip* msg, int respcode, int rmRejected);
    // The same towards a redirection target: the response's code, the
    // called number (empty: none), the contact host (empty: none) and port.
    void sipFormReleaseReroute(cUceRelease& rel, const char* calledNumber, const char* host, int port,
                               int32_t indication, cSip* msg);
    // The release procedure from an internal cause: a SETUPACK first when
    // the engine's SETUP is unacknowledged, the RELEASE (plain or asking for
    // a reroute) under RELEASEACK supervision, state Terminating. busy may
    // hold two busy-context entries. 0 sent, 1 not (state unchanged).
    int SendReleaseToUce(int respcode, int rmRejected, bool reroute, const sBusyContext* busy, int rmResponseCode);
    // Tunnelled QSIG bytes, transit body and its content type of a QSIG call
    // into a message area (pdu may be null): true only when the call is a
    // QSIG call without its QSIG application.
    bool sipHandleTunneledMime(const uint8_t* mime, unsigned long size, cSip* msg, cUcePduInfo* pdu,
                               uint32_t& runLength);

    // Frees the call's application (the context forgets it when freed).
    void sipApplCleanUp(bool syncToMate, bool sendLineNotify);
    // Frees the application's current dialog.
    void sipDialogCleanUp();
    // The call's INVITE went to an entry a number-to-URI query chose and
    // timed out: the next address of the entry, else the next entry of the
    // answer the look-up object holds, gets the INVITE. 0 sent again; 6 the
    // entry is this system's or a subscriber's (the call goes back to the
    // engine with it, cause 0); otherwise "No more ENUM URIs or Routes
    // available, send release" and 1 (or the failing update's code), the
    // look-up object then holding the release code (404 when no entry was
    // usable, 504 when it held none). Defined with the look-up object.
    int sendInviteToNextRouteAfterEnumQuery();
    // Starts a platform timer of the call in a free slot: false when none
    // is free or it could not be started.
    bool startSipTimer(int32_t type, int32_t durationMs);

    // ---- call timers: four slots of {event id, platform timer id} ----
    // Starts the timer for durationMs to the own alias with the context's
    // index in its user data and keeps it in the first free slot: 0 running
    // and kept, 1 not started or no free slot (then not left running).
    // created (when given) receives the new timer's id.
    int sipVytTmCreateTimer(eSipMsgId id, int durationMs, VytTmTimerId* created = nullptr);
    // Keeps a started timer in the first free slot: 0 kept, 1 all taken.
    int setTimerId(eSipMsgId id, const VytTmTimerId* timerId);
    // Cancels the timer of the first slot that holds the id and frees the
    // slot: 0 cancelled (or already gone), 1 no slot holds it or the
    // platform refused.
    int sipVytTmCancelTimer(eSipMsgId id);
    // The same for the slot holding this very timer of the kind.
    int sipVytTmCancelTimer(eSipMsgId id, const VytTmTimerId& timer);
    // The same cancel; always 0.
    int sipVytTmCancelTimer(eSipMsgId id, bool);
    // Cancels every slot; with all false the bandwidth-manager answer timers
    // (142-144) and the pickup-duration timer (159) keep running.
    void sipVytTmCancelTimer(bool all);
    // The slot holding a running timer of the id, or -1.
    int timerSlotOf(eSipMsgId id) const;
    // The slot that holds this very timer of that kind, -1 none.
    int timerSlotOf(eSipMsgId id, const VytTmTimerId& timer) const;
    // Ends the call: stops its timers, frees its application and
    // process-local objects and gives the context back to its table. With
    // waitForRm set and a bandwidth release still to be answered only the
    // timers stop; setTerminated moves an unfinished call to Terminated
    // (else only its endpoint session count drops) and, with applFlag, goes
    // to the application clean-up. The context must not be used afterwards
    // unless it was kept.
    void sipPerformCleanup(bool waitForRm, bool setTerminated, bool applFlag);

    // ---- endpoint attributes from the translation data ----
    // Each copies its rows of the reply into the context's flags; rows
    // that follow the endpoint only are copied for endpoint-based
    // authorisation (accountAuth 2) alone.
    void sipSetEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply);
    void sipSetInterswitchEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply);
    void setTransferHandoffAttributes(const XLA::XlaEpInfoReplyMsg& reply);
    void setXlaEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply);
    // Number-format data of a trunk call (country code, user=phone).
    void sipUpdateCtxEpData(const XLA::XlaEpInfoReplyMsg* reply);
    // The registered address of record and the attribute word of the
    // set-up's endpoint, its attributes applied to the context: true on
    // failure (no endpoint id, endpoint unknown, no address of record).
    bool sipGetRegisteredAoR(const cUceSetup* setup, std::string& aor, uint32_t& attrs,
                             XLA::XlaEpInfoReplyMsg& reply);
    bool bits2(uint16_t flag) const { return (m_bits2 & flag) != 0; }
    bool localBit(uint8_t flag) const { return (m_localBits & flag) != 0; }

    // Recording-session data.
    const sSipRecSessionInfo& getSipRecInfo() const { return m_sipRecInfo; }
    void setSipRecInfo(std::string_view startTime, std::string_view groupId, std::string_view sessionId,
                       std::string_view participant0, std::string_view participant1);

    // Partner copy. encode writes the context's items at cursor, advances it
    // and sets len (room on entry) to the bytes written; false when the
    // items end with the end item, also when the room ran out before the
    // last of them (the items that fitted, traced); true only when not even
    // the end item fits (len 0, the caller then sends nothing). The first
    // item carries the source context id whose first 32 bits are the
    // context's index, the second the Call-ID with its NUL.
    bool encode(char*& cursor, int& len) const;
    // Reads at most len bytes of items; the number of bytes consumed. A bad
    // item ends decoding (traced). Process-local pointers are left alone.
    // failed (when given) tells whether an item was bad: the fields read
    // before it are then already set.
    int decode(const char* cursor, int len, bool* failed = nullptr);
    // The split-node form: destination context, Call-ID, state (no end
    // item). Same results as encode / decode.
    bool encodeSplitNodeInfo(char*& cursor, int& len) const;
    int decodeSplitNodeInfo(const char* cursor, int len);
    // Index and Call-ID of an encoded context (its first two items), so that
    // the receiver can find or allocate the context first. false when the
    // bytes do not start that way.
    static bool peekIndexAndCallId(const char* cursor, int len, int32_t& index, char (&callId)[SIP_CALLID_MAX + 1]);
    // The saved UPDATE request group of a partner's context: its length
    // and a heap copy of its bytes replacing this process's one. false on
    // a bad item.
    bool decodeSavedUpdate(cSyncItemReader& r);

    // ---- fields (plain data: no initialisers, see the file comment) ----

    // Identity, state and the call-engine side.
    int32_t m_instanceKey;  // written by the pool; init leaves it
    uint8_t m_inUpperPool;  // written by the pool; init leaves it
    tUpdateReqMsg m_updateReqMsg;
    int32_t m_uaType;
    int32_t m_state;
    uint32_t m_stateTime;
    int32_t m_sipCtxType;
    int32_t m_lastSipEvent;
    int32_t m_lastUceEvent;
    int32_t m_maxSessions;
    int32_t m_maxOrigSessions;
    int32_t m_maxTermSessions;
    mutable cSdp* m_sdpMsg;               // heap; null while packed
    mutable cSdpPacked* m_sdpPacked;      // heap; the record while packed
    cSdp* m_tempSdpMsg;    // heap
    cSdp* m_cachedSdpMsg;  // heap
    void* m_tempUriData;   // heap
    sCommonContextId m_sourceContext;
    sCommonContextId m_destContext;
    char m_uceAlias[SIP_CTX_ALIAS_SIZE];
    uint32_t m_traceId;
    int32_t m_reqUriKind;
    char m_reqUri[SIP_CTX_REQURI_MAX + 1];
    char m_sessionKey[SIP_CTX_SESSION_KEY_MAX + 1];
    char m_topViaBranch[SIP_CTX_BRANCH_MAX + 1];
    char m_callId[SIP_CALLID_MAX + 1];
    uint8_t m_privacyFlags;
    int32_t m_epPrivacySupport;
    uint8_t m_maxForwards;
    tSipTimer m_timers[4];
    tContextBits m_bits;
    uint8_t m_localBits;  // not synchronised
    uint16_t m_bits2;     // endpoint attributes
    cUpdateSupported m_updateSupported;
    char m_transferNumber[65];
    char m_countryCode[4];
    // The default home directory number of the endpoint the call's requests
    // come from (at most 29 characters; empty: none).
    char m_homeDn[30];
    uint8_t m_referCtx[20];
    char m_referAlias[SIP_CTX_ALIAS_SIZE];
    int32_t m_referState;
    int32_t m_referValue;
    void* m_optInfoPtr;  // heap
    void* m_cisDisplay;  // heap
    sSipApplRef m_applHandle;
    int32_t m_handledSipEvent;

    // Call handling data.
    void* m_qMediaList;  // heap
    int64_t m_threadId;
    int32_t m_autoAnswerDelay;
    cMsgIPAddress m_peerAddress;
    uint16_t m_peerPort;  // the port of m_peerAddress: the sender's top Via port
    uint8_t m_sipsFlag;
    uint8_t m_updateProvResp;
    uint8_t m_spare1;
    int32_t m_transport;
    int32_t m_spare2;
    int32_t m_applType;
    sip_msg_struct_t* m_savedSipMsg;  // heap
    int32_t m_peerCtxIndex;
    int32_t m_ctxInfoWait;
    // Purpose (eMediaInfoPurpose) the next acknowledgement or refusal of an
    // engine MEDIAINFO request carries: saved by the request handlers, taken
    // and cleared by the forming of that answer.
    int32_t m_mediaModifySaved;
    void* m_infoHandler;  // heap
    int32_t m_dialogId;
    // Purpose the Call-Info header of the call names (0 none, 1 a call
    // completion call, 2 an NG911 call), recorded from the engine's SETUP
    // and kept for the later requests of the call.
    static constexpr int32_t CALL_INFO_PURPOSE_CCS = 1;
    static constexpr int32_t CALL_INFO_PURPOSE_NG911 = 2;
    int32_t m_callInfoPurpose;
    // Call completion over a QSIG gateway: the CCBS flag (1 CCBS, 0 CCNR),
    // the recall mark (the INVITE of the engine's call-completion call went
    // to the gateway; cleared once the gateway's ADDRCOMPL came), the
    // calling-party element (203 bytes) and the called-party element with
    // the word before it that the call's reports carry, and the directory
    // number of the endpoint (at most 32 characters).
    uint8_t m_qsigCcRequest;
    uint8_t m_qsigCcRecall;
    uint8_t m_qsigData1[204];
    uint8_t m_qsigData2[204];
    char m_qsigCcDn[33];
    void* m_dlpInterface;  // heap
    int32_t m_language;
    VytComMsg_t* m_VytComMsgPtr;  // heap
    VytComMsg_t* m_savedUceMsg;   // heap
    // Copy of the call-engine set-up held while the partner node is asked
    // for the context of the call a directed pickup names (heap; freed by
    // the answer, a CANCEL, the next request or the clean-up).
    cUceSetup* m_ctxInfoSetup;  // heap
    uint8_t m_resendUceMsg;
    // How m_VytComMsgPtr's bytes are given back: 0 with free (a copy made
    // with malloc), 1 to the block pool (the received SETUP's own block,
    // taken over from its record; sipFreeStoredPlatformMsg).
    uint8_t m_keptSetupPooled;
    int32_t m_endpointId;
    int32_t m_epProfileId;
    int32_t m_threadKey;
    int32_t m_callStartTime;
    int32_t m_spare3;
    uint8_t m_qMediaInProcess;
    uint8_t m_reQueueFlag;  // a replayed queued message was held back again
    uint8_t m_epStateFlag;
    uint8_t m_suppressSessionTimer;
    uint8_t m_refreshNoSdp;
    uint8_t m_classmarkEmergencyCall;
    uint8_t m_interComCall;
    VytComMsg_t* m_qUceFacMsg;  // heap
    cRPriority m_rPriority;
    // The engine context of the precedence call that pre-empts this one
    // (all zero when none); a release for pre-emption names it.
    sCommonContextId m_rmPreemptingId;
    uint8_t m_updatePending;
    int32_t m_updateRespCode;
    char m_traceIdHdr[196];
    char m_referToOrig[SIP_CTX_REFERTO_MAX + 1];
    uint32_t m_handoffToken;
    // The transfer being handed off uses the secure-network GRUU procedure
    // (its Refer-To is rebuilt with this system's reference id).
    uint8_t m_asSipHandoff;
    uint8_t m_byeAnswered;
    // This side sent the call engine a RELEASE: its RELEASEACK is the
    // engine's to send, not this side's.
    uint8_t m_uceReleaseSent;
    int32_t m_dialogProxyId;
    uint8_t m_routeFlag;
    sSipRecSessionInfo m_sipRecInfo;

    // Endpoint data of the call.
    char m_vipStatus[SIP_CTX_VIP_SIZE];

    // Routing data of the call.
    uint8_t m_hasOns;
    sSipOnsData m_ons;
    uint8_t m_retargetOnd;
    int8_t m_reroutingAttr;
    char m_peerSrc[64];

    // Request handling of the call application.
    // A received UPDATE is still unanswered, and the branch of its top Via.
    uint8_t m_sipUpdateRequestRcvd;
    char m_updateViaBranch[SIP_CTX_BRANCH_MAX + 1];
    // A second initial INVITE of the call came without To tag.
    uint8_t m_inviteWithoutToTag;
    // The call's new INVITE was refused for overload (the parse backlog over
    // its threshold, or new calls blocked).
    uint8_t m_ovlRejected;
    // The call carries a location (PIDF-LO) body.
    uint8_t m_pidfLoBody;
    // PRACK exchange of the call (bits of ePrackFlag).
    uint8_t m_prackFlags;
    // A received REFER still waits for its 202.
    uint8_t m_refer202Pending;
    // A received INVITE has not been answered finally yet.
    uint8_t m_inviteUnanswered;
    // The INVITE went to several contacts of the called endpoint at once.
    uint8_t m_inviteToSeveralContacts;
    // Type of the multi-way call information last received from the call
    // engine (0 none).
    int32_t m_lastMwciType;
    // The leg's phone accepts the talk event package (auto answer).
    uint8_t m_talkEventSupported;
    // First value of the peer's last X-Brandel-Call-Type (at most 128
    // characters), repeated in the requests the trunk sends on its dialog.
    static constexpr std::size_t SIP_CTX_CALL_TYPE_MAX = 128;
    char m_callTypeText[SIP_CTX_CALL_TYPE_MAX + 1];
    bool getSipUpdateRequestRcvd() const { return m_sipUpdateRequestRcvd != 0; }
    void setSipUpdateRequestRcvd(bool on) { m_sipUpdateRequestRcvd = on ? 1 : 0; }
    bool getSdpState() const { return m_bits.m_sdpState != 0; }
    void setSdpState(bool on);
    // Marks of an outgoing call taken from the engine's SETUP.
    int32_t m_farEndSmType;      // signalling-manager kind of the other side (1: SIP)
    uint8_t m_interworking;      // the other side is not served by a SIP signalling manager
    uint8_t m_secondAttempt;     // second routing attempt of the call
    uint8_t m_emergencySessionTiming;
    uint8_t m_geolocRouting;     // Geolocation-Routing said yes
    uint8_t m_recordingSessionNeeded;
    uint8_t m_recordAware;
    char m_geolocRef[64];        // location reference, at most 63 characters
    char m_handoverFromOnd[32];  // OND of a hand-over request, at most 31 characters
    // Media changes with the call engine.
    uint8_t m_mwciInfo;             // an engine media request is open as a re-INVITE without SDP
    uint8_t m_mediaServerConn;      // the engine connected the call to a media server
    uint8_t m_3pccNniControl;       // the engine's next acknowledgement is taken as a request
    uint8_t m_noCollisionHandling;  // a refused media change is not retried
    // The engine answered this side's media request with a request of its
    // own (response to a media request) and its 200 went out: the call's
    // next MEDIAINFOs are addressed to the CSTA service model m_cstaModelId
    // (0 until a CSTA service names one).
    uint8_t m_cstaMediaAck;
    int32_t m_cstaModelId;
    int32_t m_trigBySipInvite;      // the open engine media request stems from a SIP INVITE
    // Far-end media address of the call (IPv4 or IPv6 text, empty when not
    // known), named in bandwidth reservations.
    char m_farEndUdpAddr[51];
    // Bandwidth reservation block (pointers process-local).
    uRmId m_rmReservationId;
    char m_rmEpAddr[50];
    uRmId m_rmSavedReservationId;  // a keyset line call's reservation while a Replaces request holds it
    cRmSavedData* m_pRmSavedData;              // heap
    cRmSavedUpdateData* m_pRmSavedUpdateData;  // heap
    tRmContactList* m_rmContactList;           // heap
    tRmContactSdp* m_rmContactSdp;             // heap
    int32_t m_rmMaxH264ProfileLevel;
    int32_t m_rmRepresentativeEpId;
    int32_t m_rmMaxVideoCodecBW;
    uint8_t m_rmDummySdpRes;
    uRmId m_rmIgnoreRelResponseId;
    char m_rmLocationDomain[65];
    uint8_t m_rmVideoBwRestricted;
    // The call identity this leg's bandwidth requests carry (empty: the
    // leg's own Call-ID); an outgoing leg takes its incoming leg's.
    char m_rmCallIdentity[64];
    // A transfer moves this connected leg into another engine call: that
    // call's context and alias, from its SETUPACK until its ANSWER makes it
    // the leg's engine call (empty otherwise; not synchronised: a partner
    // that takes the leg over meanwhile keeps the first call).
    sCommonContextId m_transferContext;
    char m_transferAlias[SIP_CTX_ALIAS_SIZE];

private:
    // Restores the packed record (getSdpMsg()); null when memory is out.
    cSdp* openSdpRecord() const;
    // The call's record, made empty when there is none (null when memory is out).
    cSdp* sdpRecordMade();
    int updateRequestSipUri(cSip* sip);
    int updateRequestTelUri(cSip* sip);
    // The MEDIAINFO ACK (with this side's description; a NACK without one)
    // or NACK of a media change that ends in this context.
    void sendMediaInfoReply(bool ack, bool updateRequest);
    // Result of a message builder's SDP step when the call has no SDP.
    int noSdpResult() const;
    // Raises an event on the call's application: 1 (traced) without one.
    int raiseOnAppl(int32_t event, void* data);
    // The QSIG side of a release: marks a QSIG release with the cause
    // unless one is pending, then hands the call's release to the
    // application (which carries it in an INFO).
    void sipQsigRelease(cSipQsigAppl& qsig, int relcause);
    // Sets the offer/answer state and the offer-expected mark, traced.
    void markOfferAnswer(uint32_t state, bool offerExpected, const char* trace);

    int32_t m_index;
    cSipDialogBase* m_applDialog;  // heap (until dialogs are pooled)
    int32_t m_entryDialogIndex;
};

// The called party of a SETUP: the called OND address (number or URI user),
// the hunt group terminal's number of a hunt group call, else the called
// number or URI user; null (traced) for another address type.
const char* getCalledUser(const cUceSetup* setup);
// Host, maddr and port of a called SIP URI; null and 0 for another type.
const char* getCalledHost(const cUceSetup* setup);
const char* getCalledMaddr(const cUceSetup* setup);
int32_t getCalledPort(const cUceSetup* setup);

// Privacy setting 0-3 of a non-subscriber endpoint's profile; 4 when it is
// not known (no such profile, a read failure or a value outside 0-3).
int getEndpointPrivacy(int32_t profileId);

// A Diversion reason text (without regard to case, quoted or not) as the
// call engine's redirecting reason; 0 for an unknown text.
int getConvertedDiversionReason(std::string_view reason);
// A Diversion privacy text as presentation indication: 0 off or unknown, 1
// name, 2 URI, 3 full.
int getConvertedDiversionPrivacy(std::string_view privacy);

// Session-count notification to the call-completion scan service: 0 sent,
// 1 not.
int sipSendAcarNotifyMsg(int sessionCount, const char* alias, int32_t endpointId);
// A line application's notification to the CSTA signalling manager: 0 sent,
// 1 not.
int sipSendCtigateMsg(void* buffer, int length);

// ---- targets from the translation data ----

// Gateway of an endpoint: its first routing contact (host, port,
// connection, attributes) and the endpoint's transport bits. 0 found, 1 not.
int sipGetGateway(int32_t epId, cSipContext* ctx, char* host, std::size_t hostSize, int32_t& port,
                  uint32_t& transport, cConnHdl& conn, XLA::XlaEpInfoReplyMsg& reply, uint32_t& contactAttr);
// The registered contact of an address of record at a host (whole host,
// names without regard to case) and, with comparePort, port: 0 and out
// filled when found, else non-zero and out untouched.
int getContactFromList(const char* aor, const char* targetHost, int targetPort, bool comparePort, cSipContact& out,
                       bool traced, uint32_t traceId, int32_t epId);
// Whether the endpoint that owns the number is a keyset.
bool isKeysetNumber(const char* number);
// Default port of a transport name: 0 none, 5061 TLS, else 5060.
int getProtocolPort(const char* transport);

// The address a request really came from (with the port its top Via names)
// is a system entry marked trusted.
bool sipIsTrustedPeer(const cMsgIPAddress& addr, int port);

// Entry of a received SIP message (parsed or not) into the dialog layer on
// the process thread that owns its call. 0 taken, non-zero refused (the
// caller frees the record).
int sipProcessNetworkMessage(sip_msg_struct_t* rec, cSip* sip);

// Answers a received request that failed parsing or validation directly
// from the request's own header lines: the status line (a 400 with the
// parser's failure text in parentheses), a Retry-After for a 503, a Warning
// with code 399 for a reason text, the Accept of a 415, the Min-SE of a 422
// to an INVITE, this side's Allow; routing, body and capability headers of
// the request removed, Content-Length 0, a To without a tag given the
// request's stateless tag (but in a 100), or `toTag` when one is given (the
// tag of a dialog of this side the request belongs to). A response over
// 32767 characters is not sent. Logged when its code is. 0 sent, 1 not sent.
int sipSendBadRequestResp(const char* firstLine, sip_msg_struct_t* rec, cSip* sip, const char* reason,
                          const char* toTag = nullptr);
// Answers a BYE, INVITE or CANCEL that names no call held here: 481, but
// 200 to a BYE of a call whose end the partner node copied here within a
// BYE's transaction time (sipPartnerCallEndedRecently: the partner was lost
// before its own 200 to that BYE went out, and the BYE came again). `reason`
// goes with the 481 as with sipSendBadRequestResp. 0 sent, 1 not sent.
int sipAnswerRequestOfNoCall(sip_msg_struct_t* rec, cSip* sip, const char* reason);
// Writes a refused request to the operator log (the logged error codes
// only) with the From user, To user and host, Call-ID and CSeq method read
// from the response text; control characters of these texts are escaped.
void sipLogBadRequestResp(int code, const std::string& response, const char* remoteAddr, int remotePort,
                          const char* warning);
// Answers a request whose SDP failed to parse: 488 with a warning for an
// SDP too big after compression (result 2), else 400 (SDP Parse Error).
void sipHandleSDPErrorAtParse(sip_msg_struct_t* rec, int result);
// Removes the first count characters of text in place (all of a shorter
// text).
void trimCc(char* text, int count);
// The name between double quotes, cut after 60 characters.
std::string InsertQuote(const char* name);
