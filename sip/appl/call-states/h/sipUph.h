// cSipUPH: the UPDATE handler of a call (RFC 3311), a state machine of its
// own beside the call state table. It runs one UPDATE procedure at a time:
// an UPDATE received from the network whose offer goes to the call engine,
// an UPDATE sent for a new SDP of the call engine, and UPDATEs without SDP
// for display, security and priority changes. While a procedure runs, every
// other event of the call that would disturb the offer/answer exchange is
// queued here and replayed through the normal processing once the handler
// is idle again. Each event's disposition tells the caller to go on
// normally (0), drop it (1), keep its message because it was queued (2) or
// release the call (3).
//
// The handler lives on the heap of the process that created it, is reached
// through a cell the call application owns and is never copied to the
// partner; it is only touched on the call's process thread.
#pragma once

#include "VytTm.h"
#include "sipEventHandler.h"
#include "sipLinkedList.h"

#include <cstdint>
#include <string>

class cSip;
class cSipContext;
class cSipBaseCallpAppl;
class cMidDialogSendMsgData;
struct cUceMediaInfo;
struct cUceMultiWayCallInfo;
class cSipDialogBase;
class cSipEvent;
class cSipTransactionBase;
class cSdp;
class cSdpNegotiator;
struct sip_msg_struct_t;

// Call-engine event ids the handler dispatches on (the event id of a
// call-engine message is 199 + its message type).
enum eSipUphEvent : int32_t
{
    SIP_UPH_EV_UCE_ADDRCOMPL = 202,
    SIP_UPH_EV_UCE_ANSWER = 203,
    SIP_UPH_EV_UCE_RELEASE = 204,
    SIP_UPH_EV_UCE_MEDIAINFO = 207,
    SIP_UPH_EV_UCE_PROGRESS = 209,
    SIP_UPH_EV_UCE_MSG = 214,
};

// Dispositions of an event.
enum eSipUphDisposition : int32_t
{
    SIP_UPH_PROCEED = 0,
    SIP_UPH_CONSUMED = 1,
    SIP_UPH_QUEUED = 2,
    SIP_UPH_RELEASE = 3,
};

// The call application's codes for the dispositions.
enum eSipUphApplCode : int32_t
{
    SIP_UPH_APPL_PROCEED_NORMALLY = 100,
    SIP_UPH_APPL_RELEASE_SIP_CALL = 103,
    SIP_UPH_APPL_EVENT_QUEUED = 104,
    SIP_UPH_APPL_EVENT_CONSUMED = 105,
};
// Application code of a disposition (any other value: 100) and its text.
int sipUphApplCode(int disposition);
const char* sipUphApplCodeText(int code);

// An asynchronous UPDATE without SDP awaiting its response.
class cSipUpdateTx : public cListObject<cSipUpdateTx>
{
public:
    std::string m_branch;      // Via branch of the UPDATE's client transaction
    int32_t m_mwciType = 0;    // multi-way call information type that caused it
    bool m_speRequest = false; // the call engine expects an SPE response
};

// Reports a security (SPE) request or response of a received or answered
// UPDATE to the call engine (multi-way call information of type SPE, SPE
// type 0 request or 2 response, with the secure mark): true when sent.
bool sipSendSpeToUce(cSipContext* ctx, int32_t speType, bool secure);
// Reports the identity an UPDATE without SDP carries (its P-Asserted-
// Identity) to the call engine as a display update, filled by the call's
// application: true when sent.
bool sipSendDisplayUpdateToUce(cSipContext* ctx, cSip* update);
// The secure mark of a received message's call-type header: set when the
// header is well formed and names the secure call type.
bool sipCallTypeSecure(cSip* msg);
// True when the message carries a well-formed call-type header.
bool sipCallTypePresent(cSip* msg);

class cSipUPH : public virtual cSipEventHandler
{
public:
    enum eState : int32_t
    {
        IDLE = 0,
        EXPECT_MEDIAINFO = 1,
        UPDATE_RECEIVED = 2,
        UPDATE_SENT = 3,
        EXPECT_MWCI_SPE_RESP = 4,
    };

    explicit cSipUPH(cSipBaseCallpAppl* appl);
    ~cSipUPH() override;
    cSipUPH(const cSipUPH&) = delete;
    cSipUPH& operator=(const cSipUPH&) = delete;

    // Runs one event through the state machine: the disposition.
    int process_event(cSipEvent& event) override;
    // Clears the stored transaction when child is its handler.
    void removeChild(cSipEventHandler* child) override;

    // In IDLE: true for a response to an UPDATE (12..17), a timer or
    // transaction time-out (30, 50), or a multi-way call information of the
    // call engine (214 carrying type 25); false in every other state.
    bool idleProcessingNeeded(cSipEvent& event);
    bool isAsyncUpdateInProgress() const { return m_tx_list.count() > 0; }
    // Moves at most 100 queued events, in order, to the given list.
    void moveQueue(cLinkedList<cSipEvent>& to);
    static const char* stateToStr(int state);

    cSipTransactionBase* getTransaction();
    void setTransaction(cSipTransactionBase* tx);
    void removeTransaction(cSipTransactionBase* tx);
    // Sends a release with the cause to the call engine.
    void clear_call(int cause);

    uint32_t getCallTraceId() const;
    bool getCallTraceDetailedFlag() const;

    // ---- the context's offer/answer state and flags ----
    bool isOfferRcvdAnswerPending() const;
    bool getOfferRcvdAnswerPending() const { return isOfferRcvdAnswerPending(); }
    bool isOfferSentAnswerPending() const;
    bool getOfferSentAnswerPending() const { return isOfferSentAnswerPending(); }
    bool getOfferAnswerExchanged() const;
    bool getOfferAnswerNotExchanged() const;
    bool offerAnswerCompleted() const;
    bool getOfferExpected() const;
    void setOfferRcvdAnswerPending();
    void setOfferSentAnswerPending();
    void setOfferAnswerExchanged();
    bool offerAnswerNotExchanged() const;
    cSdp* getSdpMsg() const;
    bool isUpdateAllowedThisSide() const;
    bool getAllowUpdateOtherSide() const;
    bool getPartnerUceMediaServer() const;
    bool getMediaInfoReplyRequired() const;
    void setMediaInfoReplyRequired(bool on);
    void setSdpState(bool on);
    void setDelayedMediaStream(bool on);
    bool getUpdateProvResp() const;
    // The call's UPDATE SDP counter (kept here: the call holds none).
    int8_t getUpdateSdpCounter() const { return m_updateSdpCounter; }
    void setUpdateSdpCounter(int8_t value);
    void incrementUpdateSdpCounter();
    bool getCstaMediaRequiredFlag() const;
    int32_t getCallState() const;
    void setCallState(int32_t state);
    void setSipLastEvent(int32_t event);
    void setUCELastEvent(int32_t event);
    bool isRmActiveInCall() const;
    void sipUpdateNetworkSideSdp(cSdpNegotiator* sdp);
    void sipUpdateUceSideSdp(cSdpNegotiator* sdp);
    // The handler keeps no SDP of its own.
    void storeRcvdNwSDP(cSdpNegotiator*) {}
    void storeRcvdUceSDP(cSdpNegotiator*) {}
    cSdpNegotiator* getRcvdSDP() const { return nullptr; }

    // ---- timers ----
    // The 36-s media-information receipt timer (type SIP_TIMER_UPH).
    void startMediaInfoReceiptTimer();
    void cancelMediaInfoReceiptTimer();
    // Clears the stored transaction, cancels the receipt timer, state IDLE.
    void transitionToIdleState(cSipTransactionBase* tx = nullptr);

    // ---- responses to a received UPDATE ----
    // Sends a response on the given server transaction (else the stored
    // one) through the saved dialog: the status text ("500" when none),
    // the transaction's branch and CSeq method, the header text and a copy
    // of the body when one is given. Nothing without a transaction.
    void sendResponse(const char* status, const std::string& headers, const std::string* body,
                      cSipTransactionBase* tx);
    // The same with a status number, on the stored transaction.
    void sendResponse(int status, const std::string& headers, const std::string* body = nullptr);
    // Answers the stored UPDATE: with the context's SDP (written by the
    // call application) when withSdp is set, else with "Retry-After: n"
    // for a retryAfter of 0 or more.
    void buildUpdateResponseWithSDP(int status, int retryAfter, bool withSdp);
    // Random Retry-After of a refused UPDATE, 1 to 10 seconds, from the
    // handler's generator (seedable for tests).
    static int retryAfterSeconds();
    static void seedRetryAfter(uint32_t seed);

    // Finds the asynchronous UPDATE of the Via branch; null when none.
    cSipUpdateTx* getUpdateTransaction(const std::string& branch);

    eState getState() const { return m_state; }
    int getDisposition() const { return m_disposition; }
    bool isTerminating() const { return m_terminating; }
    int queuedEvents() const { return m_event_queue.count(); }
    bool timerRunning() const { return m_timerRunning; }
    cSipBaseCallpAppl* getAppl() const { return m_appl; }
    cSipDialogBase* getSavedDialog() const { return m_savedDialog; }
    void setSavedDialog(cSipDialogBase* dialog) { m_savedDialog = dialog; }

    cSipContext* m_context = nullptr;
    cLinkedList<cSipUpdateTx> m_tx_list;
    // Set to 1 by the process thread before a received message is
    // processed; 2 once the handler kept that message in its queue.
    int32_t m_processingMark = 0;

private:
    // State handlers (dispatch of Algorithms by state).
    void state_idle(cSipEvent& event);
    void state_expect_mediainfo(cSipEvent& event);
    void state_update_rcvd(cSipEvent& event);
    void state_update_sent(cSipEvent& event);
    void state_expect_mwcinfo_spe_resp(cSipEvent& event);
    void state_invalid(cSipEvent& event);
    void process_timer(cSipEvent& event);

    void queue_current_event();
    // The queue record's pointers, at information level, when it is
    // queued and when it is moved.
    void traceQueued(const sip_msg_struct_t* rec, const char* where, int line);
    void clear_queue();
    // Sets m_terminating, clears the queue, disposition 0.
    void terminate();
    // Raises the UPDATE for the call-engine message of the event (its
    // length as the engine sends it): UPDATE_SENT, or false with the call
    // to be released when the call has no application.
    bool sendUpdateFor(cSipEvent& event, int32_t length);

    // ---- UPDATEs received from the network ----
    // An UPDATE without SDP carrying a call-type header: the SPE request
    // goes to the call engine, the handler waits for its answer.
    void handleUpdateRequestNoSDP(cSip* update);
    // An UPDATE without SDP carrying P-Asserted-Identity: the display
    // update goes to the call engine; true when sent.
    bool handleUpdateRequestPAI(cSip* update);
    // Answers the stored UPDATE from the engine's media information: 0
    // done, 1 failed (the call is then released).
    int generate_update_200OK_from_mediaAck(cUceMediaInfo* info);

    // ---- UPDATEs sent for offers of the call engine ----
    // The UPDATE for the engine's media-information request: 0 done or
    // consumed, 1 failed (the call is then released).
    int generate_update_from_mediaInfo(cUceMediaInfo* info, int32_t length);
    // The engine's media information reporting the answer to the UPDATE.
    // withBandwidth: a reservation active in the call is updated for the
    // reported SDP once the message is sent. A message about the UPDATE's
    // 2xx (a response given, or ofUpdateResponse) names the 2xx; any other
    // refuses an engine request.
    int reportUpdateAnswer(int32_t action, cSip* response, cSdpNegotiator* sdp, int respCode,
                           bool withBandwidth = false, bool ofUpdateResponse = false);
    // A rejection to the call engine after an UPDATE time-out.
    void buildAndSendNack(const char* method, int respCode, cSip* msg);

    // ---- asynchronous UPDATEs without SDP ----
    int send_asynchronous_update(cUceMultiWayCallInfo* mwci);
    int send_update_to_dialog(cSipEvent& send, cSipBaseCallpAppl* appl, cSipDialogBase* dialog, int32_t type,
                              bool speRequest, bool focus, cMidDialogSendMsgData& data);
    void send_update_to_all_dialogs(cSipEvent& send, cSipBaseCallpAppl* appl, int32_t type, bool speRequest,
                                    bool focus, cMidDialogSendMsgData& data);
    void send_update_to_keyset_lines(cSipEvent& send, cSipBaseCallpAppl* appl, int32_t type, bool speRequest,
                                     bool focus, cMidDialogSendMsgData& data);
    // The transaction of a network or time-out event, when it has one.
    cSipTransactionBase* transactionOf(cSipEvent& event) const;

    // Actions of the procedures (received UPDATEs, UPDATEs sent for
    // offers of the call engine, UPDATEs without SDP).
    void idle_update_received(cSipEvent& event);
    void idle_address_complete_received(cSipEvent& event);
    void idle_answer_received(cSipEvent& event);
    void idle_progress_received(cSipEvent& event);
    void idle_mediainfo_received(cSipEvent& event);
    void idle_mwcinfo_received(cSipEvent& event);
    void update_response_received(cSipEvent& event);
    void update_rcvd_mediainfo_received(cSipEvent& event);
    void update_rcvd_update_received(cSipEvent& event);
    void update_rcvd_non_2XX_final_response_received(cSipEvent& event);
    void update_rcvd_release_received(cSipEvent& event);
    void update_rcvd_cancel_or_bye_received(cSipEvent& event);
    void update_sent_2XX_final_response_received(cSipEvent& event);
    void update_sent_non_2XX_final_response(cSipEvent& event);
    void update_sent_update_received(cSipEvent& event);
    void expect_mwcinfo_spe_resp_received(cSipEvent& event);
    void expect_mwcinfo_spe_resp_update_received(cSipEvent& event);
    void idle_update_response_timer_expired(cSipEvent& event);
    void update_rcvd_timer_expired(cSipEvent& event);
    void update_sent_tx_timer_expired(cSipEvent& event);
    void expect_mwcinfo_spe_resp_timer_expired(cSipEvent& event);
    void expect_mediainfo_timer_expired(cSipEvent& event);
    // The rows of the transition table that need no procedure of their
    // own: an event returned for normal processing (IDLE), queued
    // (UPDATE_RECEIVED, UPDATE_SENT), or ending the wait (UPDATE_SENT:
    // release, CANCEL, BYE; EXPECT_MWCI_SPE_RESP: release, BYE); the
    // SPE-response wait's other events (responses to the UPDATE handling,
    // the rest queued unless terminating).
    void idle_default_handling(cSipEvent& event);
    void update_rcvd_answer_received(cSipEvent& event);
    void update_rcvd_default_handling(cSipEvent& event);
    void update_sent_release_received(cSipEvent& event);
    void update_sent_cancel_or_bye_received(cSipEvent& event);
    void update_sent_default_handling(cSipEvent& event);
    void expect_mwcinfo_spe_resp_release_received(cSipEvent& event);
    void expect_mwcinfo_spe_resp_bye_received(cSipEvent& event);
    void expect_mwcinfo_spe_resp_default_handling(cSipEvent& event);
    // A media information of the call engine that asks for a media change
    // (action request), resp. that concerns an UPDATE (its UPDATE flag 1).
    static bool isActionRequest(const cUceMediaInfo* info);
    static bool updateRelatedMediaInfo(const cUceMediaInfo* info);

    eState m_state = IDLE;
    bool m_terminating = false;
    int m_disposition = SIP_UPH_PROCEED;
    cSipEvent* m_currentEvent = nullptr;
    cSipTransactionBase* m_transaction = nullptr;
    cLinkedList<cSipEvent> m_event_queue;
    cSipBaseCallpAppl* m_appl = nullptr;
    cSipDialogBase* m_savedDialog = nullptr;
    VytTmTimerId m_timerId{};
    bool m_timerRunning = false;
    int m_mediaInfoReqPending = 0;
    int8_t m_updateSdpCounter = 0;
};
