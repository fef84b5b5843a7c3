// cSipSplitNodeUpgrade: the upgrade run of a split-node software upgrade on
// the node that hands its calls over. Created by the main thread when the
// switch-over manager ("AswoMgrAlias") orders the standby configuration, it
// walks the contexts of the process's range and sends the split-node data of
// every established call to the node's upgrade messaging process ("smucom1"
// on node 1, else "smucom2"), pausing one second while that process's queue
// is more than 89 % full, then sends the final split-node message and
// acknowledges the upgrade to the switch-over manager. At most one run
// exists per process (sipControl.m_splitNodeUpgrade).
//
// On the node that takes the calls over, a transient object of the same
// class (transaction id 0) is the parent of the server transaction of one
// request of a taken-over call: sipSplitNodeUpgrade (sipSplitNode.h) makes
// it, runs the request through it and deletes it. It refuses a re-INVITE
// with 488, answers an INFO with 200 and a BYE with 200, then ends the call.
#pragma once

#include "sipEventHandler.h"

#include <cstdint>

class cSip;
class cSipEvent;
class cSipTransactionBase;
struct VytComMsg_t;

class cSipSplitNodeUpgrade : public cSipEventHandler
{
public:
    // The upgrade timer's id (main thread), the pause, the queue load above
    // which the walk pauses and the count once the final message went.
    static constexpr int32_t TIMER_ID = 162;
    static constexpr int32_t PAUSE_MS = 1000;
    static constexpr int MAX_QUEUE_LOAD = 89;
    static constexpr int32_t WALK_DONE = -3;

    explicit cSipSplitNodeUpgrade(int32_t transId);
    ~cSipSplitNodeUpgrade() override;
    cSipSplitNodeUpgrade(const cSipSplitNodeUpgrade&) = delete;
    cSipSplitNodeUpgrade& operator=(const cSipSplitNodeUpgrade&) = delete;

    int32_t getTransId() const { return m_transId; }
    int32_t currentIndex() const { return m_currentIndex; }

    // Walks on from the current index: the number of contexts sent so far
    // (the walk paused), or WALK_DONE once the final message was sent.
    int SyncSplitNodeInfoToBackupNode();
    // Sends the acknowledgement with the result to the switch-over manager,
    // clears the run from the control object and deletes it.
    void SendAswoFinalMessage(int32_t result);
    // A one-shot platform timer to this process with the id in the high
    // half of its first user word.
    static void startTimer(int32_t id, int32_t ms);

    // A call state whose calls are handed over: 0x1800, 0x1C00, 0x2000,
    // 0x2400 (established, media modify, media confirm, terminating), all
    // without sub-state.
    static bool isTransferableState(int32_t state);

    // ---- transient application of a taken-over call's request -------------
    // The request of the event (its data: the received record, the server
    // transaction, this application): INVITE, INFO, BYE and ACK are served
    // (0), any other request is not (1).
    int process_event(cSipEvent& event) override;
    int sipProcessNetworkEvent(cSipEvent& event);
    int sipHandleReInvite(cSipEvent& event);
    int sipHandleInfo(cSipEvent& event);
    int sipHandleBye(cSipEvent& event);
    int sipHandleAck(cSipEvent& event);
    // Answers the request on its server transaction: 200 (eSend2XX) or 488
    // (eSend4XX), with Max-Forwards, a Contact of this node (not for a BYE)
    // and a Reason that says why. 0 when the transaction took the answer.
    int sendNXX(int32_t sipEvent, cSip* sip, cSipTransactionBase* tx);
    // A transaction that ends no longer refers to this application.
    void removeChild(cSipEventHandler* child) override;
    // The server transaction this application is the parent of, or null.
    cSipTransactionBase* transaction() const { return m_transaction; }
    void setTransaction(cSipTransactionBase* tx) { m_transaction = tx; }

private:
    int32_t m_currentIndex = 0;
    int32_t m_contextsSent = 0;
    int32_t m_endIndex = 0;
    int32_t m_transId = 0;
    cSipTransactionBase* m_transaction = nullptr;
};

// Main-thread handling of the upgrade: the switch-over manager's command
// (SRS_ASWO_APPL_COMMAND: the initial start request is acknowledged at once,
// the standby configuration starts the run), the upgrade timer's expiry and
// the upgrade messaging process's response (ends the run with its result).
void sipHandleAswoCommand(const VytComMsg_t& msg);
void sipHandleSplitNodeTimer();
void sipHandleSmuResponse(const VytComMsg_t& msg);
