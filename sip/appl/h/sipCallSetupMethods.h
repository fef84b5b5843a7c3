// Continuations of an incoming INVITE that the bandwidth answer and the
// partner answer resume.
#pragma once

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

// Sends the set-up to the call engine under SETUPACK supervision and moves
// the call to Proceeding: 0 done (also for a missing set-up), 1 no dialog
// or the timer could not be started (the set-up is out, the state stays).
int sipMethodInviteContinue(cSipContext* ctx, cUceSetup* setup, long long transactionId);

// Acknowledges a 200 OK to an INVITE with a fresh Via branch (kept in the
// context). Keyset and QSIG legs send their ACK themselves unless forced.
// The application's result, or 0 when nothing was sent.
int sipResponse200OK_SendAck(cSipContext* ctx, bool force);
// Sends the ANSWER of a 200 OK and moves the call on: Media-Confirm under
// timer 154 when the engine still owes this side's SDP, else Completed. 0
// done; the send's failure (state unchanged); 1 when the timer could not be
// started.
int sipResponse200OKContinue(cSipContext* ctx, cUceAnswer& answer);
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
