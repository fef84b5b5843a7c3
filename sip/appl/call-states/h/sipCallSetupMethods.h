// Continuations of an incoming INVITE that the bandwidth answer and the
// partner answer resume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class cSipContext;
struct cUceSetup;
struct cUceProgress;
struct cUceAddrCompl;
struct cUceAnswer;

// What a provisional response to an outgoing INVITE gives the call engine,
// kept while the bandwidth manager is asked: the message (a PROGRESS or an
// ADDRCOMPL), its type, whether the SDP changed, whether it goes out at all,
// and the response's reliability data.
struct cRingingData
{
    cRingingData();
    ~cRingingData();
    std::unique_ptr<cUceProgress> m_progress;
    std::unique_ptr<cUceAddrCompl> m_addrCompl;
    int32_t m_type = 0;
    bool m_sdpChanged = false;
    bool m_send = true;
    bool m_rseqPresent = false;
    uint32_t m_cseq = 0;
    uint32_t m_rseq = 0;
    int m_statusCode = 0;
};

// Continuations of the first and of further provisional responses: the
// message goes to the call engine, then Call-Proceeding (the first only) or,
// with a PRACK of ours unanswered, Call-Proceeding-Prack-Blocked under T2.
// 0 done, 1 the send failed, else the timer's result.
int sipResponseRingingContinue(cSipContext* ctx, cRingingData* data);
int sipResponse18XContinue(cSipContext* ctx, cRingingData* data);

// The context-information request of a directed pickup whose picked call
// lives on the partner node (platform message 151) and the partner's answer
// (152 positive, 153 negative), one 512-byte little-endian body; zero where
// nothing is written. The requester fills the reason up to the transaction
// identifier, the partner the fields of the picked call's leg.
struct sSipCtxInfoMsg
{
    static constexpr int kAliasMax = 64;
    static constexpr int kCallIdMax = 129;
    // The partner's pickup state of its leg.
    static constexpr int32_t kPickupNotValid = 0;
    static constexpr int32_t kPickupEarly = 3;
    static constexpr int32_t kPickupHeld = 8;

    int32_t m_reason;                   // the requester's get-context-information mark
    char m_replyAlias[kAliasMax];       // where the answer goes
    uint8_t m_zero1;
    char m_callId[kCallIdMax];          // the requesting leg's Call-ID
    uint8_t m_zero2[2];
    uint8_t m_ctxId[20];                // the requesting leg's context identifier
    int32_t m_uaType;                   // the requesting leg's UA type
    char m_destAlias[kAliasMax];        // the partner's group alias
    uint8_t m_zero3;
    char m_pickupCallId[kCallIdMax];    // Call-ID of the call to pick up
    uint8_t m_zero4[22];
    int32_t m_partnerUaType;            // 1 server, 2 client
    int32_t m_zero5;
    int64_t m_transactionId;            // of the INVITE, returned unchanged
    uint8_t m_partnerCtxId[20];         // call-engine context of the partner's leg
    char m_partnerAlias[16];            // call-engine alias of the partner's leg
    int32_t m_pickupState;              // kPickup*
    uint8_t m_partnerSendOnlyIw;        // send-only interworking attribute
    uint8_t m_zero6[15];
};
static_assert(sizeof(sSipCtxInfoMsg) == 512);
static_assert(offsetof(sSipCtxInfoMsg, m_callId) == 69);
static_assert(offsetof(sSipCtxInfoMsg, m_ctxId) == 200);
static_assert(offsetof(sSipCtxInfoMsg, m_destAlias) == 224);
static_assert(offsetof(sSipCtxInfoMsg, m_pickupCallId) == 289);
static_assert(offsetof(sSipCtxInfoMsg, m_partnerUaType) == 440);
static_assert(offsetof(sSipCtxInfoMsg, m_transactionId) == 448);
static_assert(offsetof(sSipCtxInfoMsg, m_partnerCtxId) == 456);
static_assert(offsetof(sSipCtxInfoMsg, m_partnerAlias) == 476);
static_assert(offsetof(sSipCtxInfoMsg, m_pickupState) == 492);
static_assert(offsetof(sSipCtxInfoMsg, m_partnerSendOnlyIw) == 496);

// Asks the partner node for the context of the call a directed-pickup
// INVITE names (pickCallId, the Replaces header's Call-ID): sends the
// request, supervises it with T1, keeps a copy of the set-up and moves the
// call to Initial-CtxInfo-Wait. 0 waiting; 1 no Call-ID, an over-long one,
// no partner alias for this instance, the send failed, or the timer could
// not be started (the request is then out; its answer finds no set-up).
int sipRequest4CtxInfoInitial(cSipContext* ctx, cUceSetup* setup, const char* pickCallId, long long transactionId);

// Sends the set-up to the call engine under SETUPACK supervision and moves
// the call to Proceeding: 0 done (also for a missing set-up), 1 no dialog
// or the timer could not be started (the set-up is out, the state stays).
int sipMethodInviteContinue(cSipContext* ctx, cUceSetup* setup, long long transactionId);
struct cUceMediaInfo;
// A media-redirect INVITE: sends the redirection acknowledgement to the call
// engine and moves the call to Proceeding: 0 sent (also for a missing
// message); after a failed send the INVITE is answered 500 and the result
// of that answer is returned (the call then ends as the answer leaves it).
int sipMethodInviteMediaInfoContinue(cSipContext* ctx, cUceMediaInfo* info);

// Acknowledges a 200 OK to an INVITE with a fresh Via branch (kept in the
// context). Keyset and QSIG legs send their ACK themselves unless forced.
// The application's result, or 0 when nothing was sent.
int sipResponse200OK_SendAck(cSipContext* ctx, bool force);
// Sends the ANSWER of a 200 OK and moves the call on: Media-Confirm under
// timer 154 when the engine still owes this side's SDP, else Completed. 0
// done; the send's failure (state unchanged); 1 when the timer could not be
// started. okReceived: when the 200 OK reached this process (gethrtime, 0
// unknown); timer 154 runs out 60 x T1 after it.
int sipResponse200OKContinue(cSipContext* ctx, cUceAnswer& answer, int64_t okReceived = 0);
// The far end's offer of a third-party-controlled trunk call is answered
// with a re-INVITE whose SDP is the configured dummy session with every
// medium inactive; the call waits in Calling with the offer outstanding. 0
// sent, or nothing sent for incomplete settings; 1 the SDP could not be made
// or no application.
int sendReinviteWithDummySdpAndModeInactive(cSipContext* ctx);
// An INVITE crossing this side's own of a call with third-party call
// control through an MTP: taken as the far end's answer and reported to the
// call engine as its ANSWER. 0, or the failing step's result (the call is
// then released).
int sipMethodModifyRequest_Mtp(void* ctx, void* msg);
