// Call-engine media messages that arrive while the call cannot take them:
// queued for a replay, or refused or retried when they collide with an open
// SIP offer/answer exchange.
#pragma once

#include <cstdint>
#include <string>

class cSipContext;
struct VytComMsg_t;
struct cUceBaseMsg;
struct cUceMediaInfo;

// A copy of a platform message with a data block of its own (the message
// from new, its data from the C allocator; the caller frees both); null when
// the message has no data or memory ran out.
VytComMsg_t* copyVytComMsg_t(const VytComMsg_t* msg);
// Frees such a copy (its data, then the message); nothing for null.
void freeVytComMsg(VytComMsg_t* msg);

// When the engine asks for a dummy answer (an ANSWER, or a MEDIAINFO
// acknowledgement for an unchanged or held media, carrying SDP and the
// generate-dummy-answer bit), the message's SDP becomes a dummy answer on
// this system's placeholder address and port. Other messages are traced.
void generateAndSetDummySdpAnswer(cSipContext* ctx, cUceBaseMsg* msg);

// The collision data of one check, taken from the call's context.
class cQMediaCollisionHandler
{
public:
    cQMediaCollisionHandler(cSipContext* ctx, const cUceBaseMsg* msg);

    // True when the message collides and must not be queued (the engine has
    // been answered or a retry timer started).
    bool collision(const cUceBaseMsg* msg);
    // True when a collision timer was started for the message.
    bool setCollisionTimer(const cUceBaseMsg* msg);
    // The collision data as one trace block (the call's own trace or the
    // INFO flag on); the text, empty when neither is on.
    std::string display() const;
    bool startCollisionTimer(int32_t timerId, int ms);
    // Random delay of a retry after 491, in seconds: 2.1 to 4.0 for retry
    // class 2, 0.1 to 2.0 otherwise. Each process thread draws from its own
    // generator, seeded once.
    static double getReTryTimeFor491(int retryClass);

private:
    void refuseMediaInfo() const;

    cSipContext* m_ctx;
    // The application dialog's last sent and last received message (176
    // without a dialog).
    int32_t m_lastSentMsgId;
    int32_t m_lastRcvdMsgId;
    int32_t m_lastRcvdMethodId;
    int32_t m_lastSipEvent;
    int32_t m_callState;
    int32_t m_uaType;
    int32_t m_msgType;
    bool m_delayedMediaStream;
    bool m_offerExpected;
    bool m_offerRcvdAnswerPending;
    bool m_offerSentAnswerPending;
    bool m_offerAnswerExchanged;
    bool m_mwciInfoState;
};

// The engine's answer to a network re-INVITE, in steps: its SDP becomes
// the engine-side SDP (true: it carries none); a refusal has the
// application answer the re-INVITE with an error (0, 1 without
// application); an acknowledgement has it send the 200 OK (the result of
// raising the event, 1 without application) and the call waits in Success.
bool uceEventMediaModify_ACK_Sdp(cSipContext* ctx, cUceMediaInfo& info);
int uceEventMediaModify_ACK_ActionNack(cSipContext* ctx, const VytComMsg_t* msg);
int uceEventMediaModify_ACK_Continue(cSipContext* ctx, const VytComMsg_t* msg);

// The engine's media request in a confirmed call, in steps: its SDP becomes
// the engine-side SDP (8), or nothing is to be sent or it was queued (0);
// then the re-INVITE (or the answer to a waiting network re-INVITE) goes to
// the application and the call waits in Media-Modify (0; 1 without
// application).
int uceEventMediaModify_req_Sdp(cSipContext* ctx, const VytComMsg_t* msg);
int uceEventMediaModify_req_Continue(cSipContext* ctx, const VytComMsg_t* msg);
// Whether the engine's MEDIAINFO ends the call's bandwidth management: its
// media flags byte, marked as filled, has the reservation bit set.
bool sipUceMediaInfoEndsRm(const cUceMediaInfo& info);
