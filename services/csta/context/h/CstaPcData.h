// The per-call CSTA record: one block for each side of the call and one
// common block, 20808 bytes, kept in the call's services context between
// events. Its layout is a stored format, fixed byte by byte here. During an
// event the plug-in works on the copy svc_data points at, reached through
// g_pCstaSvcCtx (the side block being processed) and g_pCstaSvcCommonCtx;
// storing it hands the copy's buffer to the services context, so that what
// was stored is not copied again (CstaContext.h).
//
// The record holds no process address: a record can be read by a restarted
// or standby engine. What only this process can hold (the pending event
// bundle, buffered emergency-location responses) lives in the process-local
// table of CstaCallStore.h, keyed by the call's context id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <string>
#include <string_view>
#include <type_traits>

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceCstaDevice.h"
#include "UceDisplay.h"
#include "VytTm.h"

// Device roles: index of the device-role table of a side block.
enum eCstaDeviceRoleEnum : int32_t
{
    CSTA_A_PARTY = 0,
    CSTA_B_PARTY = 1,
    CSTA_CALLING = 2,
    CSTA_ORIG_CALLED = 3,
    CSTA_LAST_REDIRECTING = 4,
    CSTA_NETWORK_INTERFACE_DN = 5,
    CSTA_ACTIVE = 6,
    CSTA_NEW_DESTINATION = 7,
    CSTA_ROUTING_DEVICE = 8,
    CSTA_ROUTING_DEST = 9,
    CSTA_TRANSFERRING_DEVICE = 10,
    CSTA_TRANSFERRED_TO = 11,
    CSTA_CONF_PARTICIPANT = 12,
    CSTA_MONITORING_DEVICE = 13,
    CSTA_SILM_PARTICIPANT = 14,
    CSTA_CALLBACK_TARGETDEVICE = 15,
    CSTA_LAST_DIVERTED = 16,
    CSTA_LAST_DEVICE = 17,  // the number of roles; no entry
};

// True for a role that has an entry (0 .. 16).
constexpr bool CstaIsValidRole(int32_t role) { return role >= 0 && role < CSTA_LAST_DEVICE; }

// The remote (called) address of a side: a destination, or a one-number
// service pair (ONS and the one-number device reached).
struct sCstaCldDn
{
    uint8_t isOnsOnd;  // 1: m_pair holds ONS and OND
    union
    {
        cMsgDnUri m_dest;
        struct
        {
            cMsgSubDn m_ons;
            cMsgDnUri m_ond;
            // The OND in fully qualified form (31 characters and the NUL);
            // past the plain destination's storage, so either form keeps it.
            char m_ondFqn[32];
        } m_pair;
        uint8_t m_raw[177];
    };

    void init() { std::memset(this, 0, sizeof *this); }
    // The destination in the record's current form: the ONS number of a
    // pair (its OND stays), else the plain destination. A record meant to
    // become plain is cleared with init first.
    void setDest(std::string_view text, bool isUri = false)
    {
        if (isOnsOnd)
            m_pair.m_ons.setDn(text);
        else
            m_dest.set(text, isUri);
    }
    void setOnsOnd(std::string_view ons, std::string_view ond, bool ondIsUri = false)
    {
        init();
        isOnsOnd = 1;
        m_pair.m_ons.setDn(ons);
        m_pair.m_ond.set(ond, ondIsUri);
    }
    // The destination, or the ONS of a pair.
    std::string_view getDest() const { return isOnsOnd ? m_pair.m_ons.getDn() : m_dest.get(); }
    // A pair becomes its ONS alone: the ONS number is the destination, the
    // OND is gone.
    void moveOnsToDest()
    {
        if (!isOnsOnd)
            return;
        const std::string ons(m_pair.m_ons.getDn());
        init();
        setDest(ons);
    }
    // The record becomes a pair, `ond` its OND; the ONS part is kept.
    bool setOnd(std::string_view ond)
    {
        isOnsOnd = 1;
        m_pair.m_ond.set(ond, ond.find('@') != std::string_view::npos);
        return true;
    }
    // A pair becomes its OND alone: the OND (DN or URI) is the destination.
    void moveOndToDest()
    {
        if (!isOnsOnd)
            return;
        const std::string ond(m_pair.m_ond.get());
        const bool uri = m_pair.m_ond.m_isUri != 0;
        init();
        setDest(ond, uri);
    }
    // The OND of a pair (empty otherwise, or when it has none): without a
    // kept fully qualified form, the OND as DN or URI; with one, that form
    // when useFqn, else the OND's DN.
    std::string_view getOnd(bool useFqn) const
    {
        if (!isOnsOnd || m_pair.m_ond.isNull())
            return {};
        const std::string_view fqn = getOndFqn();
        if (fqn.empty())
            return m_pair.m_ond.get();
        return useFqn ? fqn : m_pair.m_ond.getDn();
    }
    // The DN form of a pair's OND: empty for a URI and for a plain record.
    std::string_view getOndDn() const { return isOnsOnd ? m_pair.m_ond.getDn() : std::string_view(); }
    // The kept fully qualified OND (empty when none).
    std::string_view getOndFqn() const
    {
        return std::string_view(m_pair.m_ondFqn, strnlen(m_pair.m_ondFqn, sizeof m_pair.m_ondFqn));
    }
    void setOndFqn(std::string_view fqn)
    {
        std::memset(m_pair.m_ondFqn, 0, sizeof m_pair.m_ondFqn);
        std::memcpy(m_pair.m_ondFqn, fqn.data(), std::min(fqn.size(), sizeof m_pair.m_ondFqn - 1));
    }
    bool isNull() const { return getDest().empty(); }
};
static_assert(sizeof(sCstaCldDn) == 178);
static_assert(offsetof(sCstaCldDn, m_dest) == 1);
static_assert(offsetof(sCstaCldDn, m_pair.m_ondFqn) == 146);

// First flag word of a side block (m_flags).
constexpr uint64_t CSTA_NORMAL_TRANSFER_IN_PROGRESS = 1ull << 0;
constexpr uint64_t CSTA_BLIND_TRANSFER_IN_PROGRESS = 1ull << 1;
constexpr uint64_t CSTA_MAKECALL_SETUPACK = 1ull << 2;
constexpr uint64_t CSTA_INITIATED_SENT = 1ull << 3;
constexpr uint64_t CSTA_RING_TRANSFER_IN_PROGRESS = 1ull << 4;
constexpr uint64_t CSTA_SECOND_CALL = 1ull << 5;
constexpr uint64_t CSTA_RELEASE_AND_RECONNECT = 1ull << 7;
constexpr uint64_t CSTA_RECONNECT_IN_PROGRESS = CSTA_RELEASE_AND_RECONNECT;
constexpr uint64_t CSTA_FORWARD_IN_PROGRESS = 1ull << 8;
constexpr uint64_t CSTA_CONSUME = 1ull << 9;
constexpr uint64_t CSTA_NW_REACHED = 1ull << 10;
constexpr uint64_t CSTA_CLEAR_WITH_BUSY = 1ull << 11;
constexpr uint64_t CSTA_YRVO_CAN_ROUTE_TO_CELL = 1ull << 12;
constexpr uint64_t CSTA_BROADCAST_CALL = 1ull << 13;
constexpr uint64_t CSTA_TRANSFERRED_EVENT_SENT = 1ull << 14;
constexpr uint64_t CSTA_SCC_KEYSET_OPERATION = 1ull << 15;
constexpr uint64_t CSTA_CMS_ACTIVE = 1ull << 16;
constexpr uint64_t CSTA_CONFERENCE_REQUESTED = 1ull << 17;
constexpr uint64_t CSTA_CONFERENCE_REQ = CSTA_CONFERENCE_REQUESTED;  // the conference service has the request
constexpr uint64_t CSTA_DEFLECT = 1ull << 18;
constexpr uint64_t CSTA_SCC_KEYSET_ACTIVE_DEVICE = 1ull << 19;
constexpr uint64_t CSTA_SCC_KEYSET_LINE = 1ull << 20;
constexpr uint64_t CSTA_RCF_CALL = 1ull << 21;
constexpr uint64_t CSTA_RELEASEB = 1ull << 22;
constexpr uint64_t CSTA_SST_NOT_CLEARED = 1ull << 23;
constexpr uint64_t CSTA_OTS_NOT_REACHED = 1ull << 24;
constexpr uint64_t CSTA_YRVO_PREFER_DESK_HUNT_AGT = 1ull << 25;
constexpr uint64_t CSTA_Def_In_Offered_After_SST = 1ull << 26;
constexpr uint64_t CSTA_ANSWERCALL = 1ull << 27;
constexpr uint64_t CSTA_MLHG_CALL = 1ull << 28;
constexpr uint64_t CSTA_MLHG_SUPPRESS_DEFLECT = 1ull << 30;
// The same bit: the pilot's DIVERTED has been sent for the current offer.
constexpr uint64_t CSTA_MLHG_PILOT_DN_DIVERTED_SENT = CSTA_MLHG_SUPPRESS_DEFLECT;
constexpr uint64_t CSTA_TRANSFERTOVM = 1ull << 31;
constexpr uint64_t CSTA_SINGLESTEPTRANSFER = 1ull << 32;
constexpr uint64_t CSTA_TRANSFERTOVM_IN_PROGRESS = 1ull << 33;
constexpr uint64_t CSTA_B_IDLE_CSTA_INFO = 1ull << 34;
constexpr uint64_t CSTA_HANDOVER_TO_ONS = 1ull << 35;
constexpr uint64_t CSTA_TRANSFER_TO_MLHG = 1ull << 36;
constexpr uint64_t CSTA_FAILED_EVENT_SENT = 1ull << 37;
constexpr uint64_t CSTA_DEFLECT_HG_TO_HG = 1ull << 38;
constexpr uint64_t CSTA_DEFLECT_MLHG_TO_MLHG = CSTA_DEFLECT_HG_TO_HG;  // a queued call deflected to another hunt group
constexpr uint64_t CSTA_CALLBACK = 1ull << 39;
constexpr uint64_t CSTA_SCC_CONFERENCE = 1ull << 40;
constexpr uint64_t CSTA_IGNORE_LCS_EVENTS = 1ull << 41;
// The same bit: a conference set-up of the call is under way (its events of
// the large-conference service are not the side's own).
constexpr uint64_t CSTA_SCC_CONF_IN_PROGRESS = CSTA_IGNORE_LCS_EVENTS;
constexpr uint64_t CSTA_CALL_PICKUP = 1ull << 42;
constexpr uint64_t CSTA_IGNORE_SETUP_MESSAGES = 1ull << 43;
constexpr uint64_t CSTA_RECALL_INTERCEPT_IN_PROGRESS = 1ull << 44;
constexpr uint64_t CSTA_INTERCEPT_TO_MLHG = CSTA_RECALL_INTERCEPT_IN_PROGRESS;  // intercepted to a hunt group
constexpr uint64_t CSTA_RECALL = 1ull << 45;
constexpr uint64_t CSTA_INTERCEPT = 1ull << 46;
// The same bits while a transfer completes: transfer security turned it
// into a recall, or intercepted it.
constexpr uint64_t CSTA_CT_SECURITY_RECALL = CSTA_RECALL;
constexpr uint64_t CSTA_CT_SECURITY_INTERCEPT = CSTA_INTERCEPT;
constexpr uint64_t CSTA_DEFLECT_MLHG_TO_RCF = 1ull << 47;
constexpr uint64_t CSTA_SEND_TO_UAGATE = 1ull << 48;
constexpr uint64_t CSTA_DIRECTEDPICKUPCALL = 1ull << 49;
constexpr uint64_t CSTA_OND_RECALL = 1ull << 50;
constexpr uint64_t CSTA_YRVO_AUTOPILOT_HUNT_AGT = 1ull << 51;
constexpr uint64_t CSTA_CT_MEDIA_RENEGOTIATION_WAIT = 1ull << 52;
// The same bit as the hunt-group states name it: a deflect of the queued call waits.
constexpr uint64_t CSTA_WAIT_CT_MEDIA_COMPLETE = CSTA_CT_MEDIA_RENEGOTIATION_WAIT;
constexpr uint64_t CSTA_SERRING_IN_PROGRESS = 1ull << 53;
constexpr uint64_t CSTA_CT_FAIL = 1ull << 54;
constexpr uint64_t CSTA_NETWORK_TRANSFER = 1ull << 55;
constexpr uint64_t CSTA_SRS_IN_PROGRESS = 1ull << 56;
constexpr uint64_t CSTA_ONS_CONSULTATION = 1ull << 57;
constexpr uint64_t CSTA_SAME_CALLING_CALLED = 1ull << 59;
constexpr uint64_t CSTA_QUEUE_MANUAL_MODE = 1ull << 60;
constexpr uint64_t CSTA_D1_RELEASED = 1ull << 61;
// The same bit while a blind transfer waits: D1's blind-transfer
// CONNECTIONCLEARED has been sent from this call (D1 released).
constexpr uint64_t CSTA_SEND_EVT_FROM_BLOCKING_CTX = CSTA_D1_RELEASED;
constexpr uint64_t CSTA_NO_AUTO_RETRIEVE = 1ull << 62;
constexpr uint64_t CSTA_RELEASE_REQ_B = 1ull << 63;

// Second flag word of a side block (m_flags2).
constexpr uint64_t CSTA2_YRVO_NO_MISSEDCALL = 1ull << 0;
constexpr uint64_t CSTA2_YRVO_AUTOPILOT_XALERT = 1ull << 2;
constexpr uint64_t CSTA2_CORRELATOR_CLEARED = 1ull << 3;
// The same bit as a Holding A side names it: the B party was reported held
// by the silent-monitoring conference.
constexpr uint64_t CSTA2_SILM_B_PARTY_HELD = CSTA2_CORRELATOR_CLEARED;
constexpr uint64_t CSTA2_KEY_OPERATION = 1ull << 4;
constexpr uint64_t CSTA2_EXTERNAL_TRANSFER = 1ull << 6;
constexpr uint64_t CSTA2_DEFLECT_AUTO_ANSWER = 1ull << 7;
// The same bit: a deflect to the mobile client is under way.
constexpr uint64_t CSTA2_DEFLECT_TO_YRVO = CSTA2_DEFLECT_AUTO_ANSWER;
constexpr uint64_t CSTA2_INTERCOMCALL_ONEWAY = 1ull << 8;
constexpr uint64_t CSTA2_INTERCOMCALL = 1ull << 9;
constexpr uint64_t CSTA2_PARK_RECALL = 1ull << 10;
constexpr uint64_t CSTA2_CF_PROGRESS_NEEDED = 1ull << 11;
// The same bit as the hunt-group states name it: DIVERTED towards a one-number device or service sent.
constexpr uint64_t CSTA2_CSTAB_DIVERTED_SENT = CSTA2_CF_PROGRESS_NEEDED;
constexpr uint64_t CSTA2_CALL_PARK = 1ull << 13;
constexpr uint64_t CSTA2_PARK_TO_SERVER = CSTA2_CALL_PARK;  // the call is parked at a park server
constexpr uint64_t CSTA2_CALL_PARKED = CSTA2_CALL_PARK;     // the other side parked this side's call
constexpr uint64_t CSTA2_YRVO_STATIC_ROUTING = 1ull << 14;
constexpr uint64_t CSTA2_BT_NOT_EARLYANSWER = 1ull << 15;
constexpr uint64_t CSTA2_KEEP_CSTA_B_ALIVE = 1ull << 16;
// The same bit: a call requeued to its pilot keeps the B side's service.
constexpr uint64_t CSTA2_DONT_TERMINATE = CSTA2_KEEP_CSTA_B_ALIVE;
constexpr uint64_t CSTA2_DONT_TERMINATE_FOR_ONS = 1ull << 17;
constexpr uint64_t CSTA2_INTERCOMCALL_CLEAR = 1ull << 18;
constexpr uint64_t CSTA2_ALI_SECOND_RESPONSE_BUFFERED = 1ull << 20;
constexpr uint64_t CSTA2_ALLOW_RETRIEVE_FROM_Q = 1ull << 21;
// The same bit: the hunt group's no-answer-advance timer runs for the offer.
constexpr uint64_t CSTA2_MLHG_NAA_TIMER_ON = CSTA2_ALLOW_RETRIEVE_FROM_Q;
constexpr uint64_t CSTA2_NO_DIVERTED_BEFORE_TRANSFERRED = 1ull << 22;
// The same bit: the call was forwarded into the network after the transfer.
constexpr uint64_t CSTA2_NWKFWD_AFTER_TRANSFER = CSTA2_NO_DIVERTED_BEFORE_TRANSFERRED;
constexpr uint64_t CSTA2_EARLYMEDIA_IN_ADDRCOMPL = 1ull << 23;
constexpr uint64_t CSTA2_WAIT_SECOND_MS_RESPONSE = 1ull << 24;
constexpr uint64_t CSTA2_INTRUSION = 1ull << 25;
constexpr uint64_t CSTA2_EX_EM_INTRUSION = CSTA2_INTRUSION;  // executive or emergency intrusion
constexpr uint64_t CSTA2_YRVO_YRVO_REACHED = 1ull << 26;
constexpr uint64_t CSTA2_ASIDE_PREALERTING_DIVERT = 1ull << 27;
constexpr uint64_t CSTA2_GATEWAY_REROUTE = 1ull << 28;
constexpr uint64_t CSTA2_OTHERSIDE_REQUEST_PENDING = 1ull << 29;
constexpr uint64_t CSTA2_NO_DIVERSION_HEADER = 1ull << 30;
constexpr uint64_t CSTA2_ONS_REOFFER = 1ull << 31;
constexpr uint64_t CSTA2_YRVO_DESK_UNREGISTERED = 1ull << 32;
constexpr uint64_t CSTA2_CRS_CALL = 1ull << 33;
constexpr uint64_t CSTA2_REOFFER_NO_AUTOPILOT = 1ull << 34;
// Seamless handover in progress (one name for the bit; traced also as
// CSTA_SEAMLESS_HANDOVER).
constexpr uint64_t CSTA2_SEAMLESS_HANDOVER = 1ull << 35;
constexpr uint64_t CSTA2_HANDOVER_TO_OND = 1ull << 36;
constexpr uint64_t CSTA2_DEFLECT_TO_DESK_WHILE_RINGING = 1ull << 37;
// The same bit: the call was deflected back to the one-number service.
constexpr uint64_t CSTA2_DEFLECT_BACK_TO_ONS = CSTA2_DEFLECT_TO_DESK_WHILE_RINGING;
constexpr uint64_t CSTA2_CALLING_DISPLAY_UPDATE = 1ull << 38;
constexpr uint64_t CSTA2_CT_TYPE_SEAMLESS_HANDOVER = 1ull << 39;
// The same bit: another blind transfer was refused during the handover.
constexpr uint64_t CSTA2_SEAMLESS_HANDOVER_DENY_BT = CSTA2_CT_TYPE_SEAMLESS_HANDOVER;
constexpr uint64_t CSTA2_REROUTE_TO_DISTRIBUTED_AGENT = 1ull << 40;
constexpr uint64_t CSTA2_KEYSET_RETRIEVE_IN_CONF = 1ull << 41;
constexpr uint64_t CSTA2_YRVO_CELL_CAPABLE_DEVICE = 1ull << 42;
constexpr uint64_t CSTA2_CF_SR_START_ANNOUNCEMENT = 1ull << 43;
constexpr uint64_t CSTA2_CALLBACK_RECALL_START_YRVO = 1ull << 44;
constexpr uint64_t CSTA2_KEYSET_NON_PRIME_ANSWER = 1ull << 45;
constexpr uint64_t CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE = 1ull << 46;
constexpr uint64_t CSTA2_SHARE_BRIDGE_APPEARANCE_DISABLE = 1ull << 47;
constexpr uint64_t CSTA2_BRIDGE_APPEARANCE_CLEARED = 1ull << 48;
constexpr uint64_t CSTA2_BARGEIN_INITIATED = 1ull << 49;
constexpr uint64_t CSTA2_ANSWER_ESTABLISHED_FROM_SECONDARY = 1ull << 50;
constexpr uint64_t CSTA2_ANSWER_BEFORE_CSTAINFO = 1ull << 51;
constexpr uint64_t CSTA2_HOOK_FLASH = 1ull << 52;
constexpr uint64_t CSTA2_SVC_INIT_ORIG_CALLED = 1ull << 53;
constexpr uint64_t CSTA2_CALLINFO_FLOW_DIRECTION = 1ull << 54;
constexpr uint64_t CSTA2_CALLINFO_PENDING = 1ull << 55;
// The next CALLINFORMATION carries the flow direction transmitAndReceive
// (a conference member's media), respectively the peer-call-information mark.
constexpr uint64_t CSTA2_SCC_MEMBER_MUTED = CSTA2_CALLINFO_FLOW_DIRECTION;
constexpr uint64_t CSTA2_PEER_CALLINFO = CSTA2_CALLINFO_PENDING;
constexpr uint64_t CSTA2_YRVO_MLHG_RING_TIMER = 1ull << 56;
constexpr uint64_t CSTA2_SECLINE_ADDRCOMPL_RECVA = 1ull << 57;
constexpr uint64_t CSTA2_SECLINE_ADDRCOMPL_RECVB = 1ull << 58;
constexpr uint64_t CSTA2_ALI_FIRST_RESPONSE_BUFFERED = 1ull << 59;

// Side block (9904 bytes).
struct sCstaaPcSpecificData
{
    sCommonContextId m_sourceContext;                  // 0
    sCstaDeviceInfo m_device[CSTA_LAST_DEVICE];        // 20
    int32_t m_mlhgAction;                              // 8112
    int32_t m_deviceType;                              // 8116
    int32_t m_transferringSide;                        // 8120
    int32_t m_transferModelId;                         // 8124: service model of a transfer in progress
    sCommonContextId m_setupAckContext;                // 8128
    int32_t m_cstaDeviceId;                            // 8148: transfer device id a silent-monitoring barge-in gives the side (0 none, 3 D3)
    uint64_t m_flags;                                  // 8152
    uint64_t m_flags2;                                 // 8160
    int32_t m_callBackTimerDuration;                   // 8168
    VytTmTimerId m_timerId;                            // 8172
    sCstaCldDn m_remoteAddr;                           // 8180
    uint8_t m_rsvd8358[2];
    int32_t m_currentState;                            // 8360
    int32_t m_previousState;                           // 8364
    int32_t m_currentEvent;                            // 8368
    int32_t m_forwardType;                             // 8372
    int32_t m_request;                                 // 8376
    int32_t m_monitoringType;                          // 8380
    int32_t m_phoneType;                               // 8384
    uint32_t m_requestId;                              // 8388
    sCommonContextId m_partnerContext;                 // 8392
    int32_t m_localSide;                               // 8412
    char m_partnerUceName[16];                         // 8416
    int32_t m_partnerCallSide;                         // 8432
    int32_t m_mediaType;                               // 8436
    uint8_t m_connectionMode;                          // 8440
    uint8_t m_rsvd8441[3];
    int32_t m_savedMediaRestrictions;                  // 8444
    uint8_t m_savedAudioConnectionMode;                // 8448
    uint8_t m_rsvd8449[3];
    char m_genDigitSeq[36];                            // 8452 (33 used)
    int32_t m_genDigitSeqIndex;                        // 8488
    int32_t m_genDigitPlayedIndex;                     // 8492
    int32_t m_conferenceId;                            // 8496
    int32_t m_bundleHint;                              // 8500
    sCommonContextId m_sccParticipantContext;          // 8504
    int32_t m_intrusionType;                           // 8524
    int32_t m_origDialedDigitsType;                    // 8528
    char m_origDialedDigits[64];                       // 8532
    char m_origDialedUri[136];                         // 8596
    int32_t m_answerTimeout;                           // 8732
    int32_t m_currentCstaCause;                        // 8736
    sCommonContextId m_silmContext;                    // 8740
    sCommonContextId m_silmMonitoringContext;          // 8760
    int32_t m_consumedSetupRef;                        // 8780
    int32_t m_remoteSide;                              // 8784
    int32_t m_localParty;                              // 8788
    int32_t m_remoteParty;                             // 8792
    uint8_t m_uceRedirInfo[12];                        // 8796
    sUceDisplayInfo m_savedRedirectingParty;           // 8808
    char m_epidFromContactHdr[9];                      // 9080
    uint8_t m_rsvd9089[3];
    sApplicationData m_requestUserData;                // 9092
    char m_associatedCallingDevice[9];                 // 9364
    char m_associatedCalledDevice[9];                  // 9373
    uint8_t m_rsvd9382[2];
    uint8_t m_SRMainDeviceInfo[256];                   // 9384
    uint8_t m_savedVideoConnectionMode;                // 9640
    char m_keyId[32];                                  // 9641
    uint8_t m_rsvd9673[7];
    sUceGenericAddressElement m_blindTransferTarget;   // 9680: a blind transfer's target, or the SETUP's called party
    // 9880: the call id reported before this side joined a conference, put
    // back when the conference is refused (each side keeps its own).
    sCommonContextId m_savedReportedCallId;
    uint8_t m_rsvd9900[4];
};
static_assert(sizeof(sCstaaPcSpecificData) == 9904);
static_assert(std::is_standard_layout_v<sCstaaPcSpecificData>);
static_assert(offsetof(sCstaaPcSpecificData, m_device) == 20);
static_assert(offsetof(sCstaaPcSpecificData, m_mlhgAction) == 8112);
static_assert(offsetof(sCstaaPcSpecificData, m_transferModelId) == 8124);
static_assert(offsetof(sCstaaPcSpecificData, m_setupAckContext) == 8128);
static_assert(offsetof(sCstaaPcSpecificData, m_flags) == 8152);
static_assert(offsetof(sCstaaPcSpecificData, m_timerId) == 8172);
static_assert(offsetof(sCstaaPcSpecificData, m_remoteAddr) == 8180);
static_assert(offsetof(sCstaaPcSpecificData, m_currentState) == 8360);
static_assert(offsetof(sCstaaPcSpecificData, m_request) == 8376);
static_assert(offsetof(sCstaaPcSpecificData, m_requestId) == 8388);
static_assert(offsetof(sCstaaPcSpecificData, m_partnerContext) == 8392);
static_assert(offsetof(sCstaaPcSpecificData, m_localSide) == 8412);
static_assert(offsetof(sCstaaPcSpecificData, m_partnerUceName) == 8416);
static_assert(offsetof(sCstaaPcSpecificData, m_genDigitSeq) == 8452);
static_assert(offsetof(sCstaaPcSpecificData, m_conferenceId) == 8496);
static_assert(offsetof(sCstaaPcSpecificData, m_bundleHint) == 8500);
static_assert(offsetof(sCstaaPcSpecificData, m_origDialedUri) == 8596);
static_assert(offsetof(sCstaaPcSpecificData, m_currentCstaCause) == 8736);
static_assert(offsetof(sCstaaPcSpecificData, m_remoteSide) == 8784);
static_assert(offsetof(sCstaaPcSpecificData, m_savedRedirectingParty) == 8808);
static_assert(offsetof(sCstaaPcSpecificData, m_epidFromContactHdr) == 9080);
static_assert(offsetof(sCstaaPcSpecificData, m_requestUserData) == 9092);
static_assert(offsetof(sCstaaPcSpecificData, m_associatedCallingDevice) == 9364);
static_assert(offsetof(sCstaaPcSpecificData, m_associatedCalledDevice) == 9373);
static_assert(offsetof(sCstaaPcSpecificData, m_SRMainDeviceInfo) == 9384);
static_assert(offsetof(sCstaaPcSpecificData, m_keyId) == 9641);
static_assert(offsetof(sCstaaPcSpecificData, m_blindTransferTarget) == 9680);
static_assert(offsetof(sCstaaPcSpecificData, m_savedReportedCallId) == 9880);

// Common block (1000 bytes).
struct sCstaPcCommonData
{
    int32_t m_bundlingState;                           // 0
    int32_t m_numBundledEvents;                        // 4
    uint64_t m_eventList;                              // 8: always 0 (see CstaCallStore.h)
    VytTmTimerId m_sendEventTimerId;                   // 16
    sCommonContextId m_reportedCallId;                 // 24
    sCommonContextId m_transferCallId;                 // 44
    sCommonContextId m_d1BlockingCallId;               // 64
    uint8_t m_addDelForEarlyAnswer;                    // 84
    uint8_t m_rsvd85[3];
    int32_t m_callCharacteristics;                     // 88
    uint8_t m_aSideActive;                             // 92
    uint8_t m_bSideActive;                             // 93
    uint16_t m_forwardCount;                           // 94
    uint16_t m_savedForwardCount;                      // 96
    uint8_t m_transfer_to_answer;                      // 98
    uint8_t m_rsvd99;
    int32_t m_xferReqMediaType;                        // 100
    sUceGenericAddressElement m_ondA_orig_dialable;    // 104
    sUceGenericAddressElement m_ondB_orig_dialable;    // 304
    uint8_t m_no_ReOffer;                              // 504
    uint8_t m_rsvd505[3];
    int32_t m_allowEvent;                              // 508
    char m_xferOrigDialedNum[128];                     // 512 (127 used)
    sCommonContextId m_origReportedCallId;             // 640: the call's own id while a seamless handover's response reports another
    int32_t m_onsReleaseCause;                         // 660
    int32_t m_yrvoCurrentTarget;                       // 664
    char m_yrvoDeskDn[16];                             // 668
    char m_yrvoOnsSubscriber[16];                      // 684
    char m_yrvoCellNumber[31];                         // 700
    char m_yrvoVmDn[128];                              // 731
    char m_yrvoOnsOnd[32];                             // 859
    char m_yrvoVirtualDeskFqn[31];                     // 891
    char m_appCallingName[33];                         // 922
    cMsgPubDn m_networkCalledDevice;                   // 955
    uint8_t m_continuityCheckFailure;                  // 986
    uint8_t m_trunkSeizureReportedB;                   // 987
    uint8_t m_trunkSeizureReportedA;                   // 988
    uint8_t m_rsvd989[3];
    uint64_t m_aliResponses;                           // 992: always 0 (see CstaCallStore.h)
};
static_assert(sizeof(sCstaPcCommonData) == 1000);
static_assert(std::is_standard_layout_v<sCstaPcCommonData>);
static_assert(offsetof(sCstaPcCommonData, m_sendEventTimerId) == 16);
static_assert(offsetof(sCstaPcCommonData, m_reportedCallId) == 24);
static_assert(offsetof(sCstaPcCommonData, m_callCharacteristics) == 88);
static_assert(offsetof(sCstaPcCommonData, m_aSideActive) == 92);
static_assert(offsetof(sCstaPcCommonData, m_ondA_orig_dialable) == 104);
static_assert(offsetof(sCstaPcCommonData, m_ondB_orig_dialable) == 304);
static_assert(offsetof(sCstaPcCommonData, m_allowEvent) == 508);
static_assert(offsetof(sCstaPcCommonData, m_origReportedCallId) == 640);
static_assert(offsetof(sCstaPcCommonData, m_yrvoVmDn) == 731);
static_assert(offsetof(sCstaPcCommonData, m_networkCalledDevice) == 955);
static_assert(offsetof(sCstaPcCommonData, m_aliResponses) == 992);

// The whole record (20808 bytes).
struct sCstaPcSpecificData
{
    sCstaaPcSpecificData m_side[2];  // A side at 0, B side at 9904
    sCstaPcCommonData m_common;      // 19808
};
static_assert(sizeof(sCstaPcSpecificData) == 20808);
static_assert(offsetof(sCstaPcSpecificData, m_common) == 19808);

// The working copy of the current call's record and the blocks selected for
// the event being processed (valid for one event at a time).
extern sCstaPcSpecificData* svc_data;
extern sCstaaPcSpecificData* g_pCstaSvcCtx;
extern sCstaPcCommonData* g_pCstaSvcCommonCtx;

// Bundling states of the common block.
constexpr int32_t CSTA_BUNDLING_POSSIBLE = 0;
constexpr int32_t CSTA_BUNDLING_DELIVERED_DONE = 1;
constexpr int32_t CSTA_BUNDLING_ESTABLISHED_DONE = 2;
constexpr int32_t CSTA_BUNDLING_OFF = 3;

// The running mark of a timer slot (second word of the timer id).
inline uint32_t CstaTimerMark(const VytTmTimerId& id) { return VytTmTimerNumber(id); }
inline void CstaClearTimerMark(VytTmTimerId& id) { std::memset(&id.m_bytes[4], 0, 4); }
