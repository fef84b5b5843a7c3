// cSipDialogMsgRetransData: a message the dialog itself repeats outside any
// transaction: the 2xx to an INVITE (server side, repeated until the ACK:
// T1, 2xT1, 4xT1, then 8xT1 each time, until 64xT1) and the ACK of a 2xx
// (client side, sent again whenever the same 2xx comes again). The block
// keeps a copy of the sent text, where it went and its timers A and B; it
// lives in the dialog's process-local retransmission list.
#pragma once

#include "sipEventHandler.h"
#include "sipKeptText.h"
#include "sipLinkedList.h"
#include "sipTimer.h"
#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <string>

class cSip;
class cSipMsg;
class cSipContext;
class cSipDialogBase;
class cSipTransactionBase;
struct sSipKeptInviteOk;

// Application timer types of the block's timers.
constexpr int SIP_DLG_RETRANS_TIMER_A = 0;
constexpr int SIP_DLG_RETRANS_TIMER_B = 1;

// Duration index of timer A by retransmission count.
extern const int dialog_tmr_idx_vals[11];

class cSipDialogMsgRetransData : public virtual cSipEventHandler, public cListObject<cSipDialogMsgRetransData>
{
public:
    cSipDialogMsgRetransData();
    ~cSipDialogMsgRetransData() override;
    cSipDialogMsgRetransData(const cSipDialogMsgRetransData&) = delete;
    cSipDialogMsgRetransData& operator=(const cSipDialogMsgRetransData&) = delete;
    // Every call makes two (the 2xx to its INVITE, the ACK of the 2xx it
    // got): the parser's record pool keeps the blocks, and the message text
    // (m_msgBuf) is a pooled block too.
    SPI_POOLED_RECORD

    // Timer events (30..51) are handled as a dialog time-out; others: 1.
    int process_event(cSipEvent& event) override;

    // Keeps a copy of the built message's text and where it goes.
    void setRetransData(const cSipMsg& msg);
    // Sends the kept text again: 0 when the platform took it; 1 when the
    // block holds no text.
    int sendRetransMsg(cSipDialogBase* dialog);
    void setDialogATimer();
    void setDialogBTimer();
    int processTimerEvent(cSipEvent& event);
    // Timer A fired an eleventh time: the block ends with a dialog time-out.
    void handleBTimerError(cSipEvent& event, cSipDialogBase* dialog);
    // Gives the dialog a dialog time-out (no ACK within 64xT1).
    void dialogTimeout(cSipEvent& event, cSipDialogBase* dialog, bool forced);
    // Stops the timers and deletes the block (the caller has unlinked it).
    void terminate();

    // Stops timer A (the ACK came).
    void stopTimerA();
    // The ACK of a server-side block's 2xx came: true the first time (it
    // goes to the call; timer A stops), false for every repeat of it. Over a
    // reliable transport timer A never runs, so whether the ACK came is
    // recorded here rather than read from the timer.
    bool takeAck();
    bool acknowledged() const { return m_acknowledged; }
    bool timerARunning() const { return m_timerA.m_type != cSipTimer::eNotStarted; }
    bool timerBRunning() const { return m_timerB.m_type != cSipTimer::eNotStarted; }

    char* m_msgBuf = nullptr;
    std::size_t m_msgLen = 0;
    std::size_t m_msgBufSize = 0;
    int32_t m_idx = -1;
    int32_t m_msgType = -1;
    uint16_t m_callTraceId = 0;
    uint8_t m_traceOn = 0;
    bool m_isAckBlock = false;
    // A server-side block's 2xx was acknowledged.
    bool m_acknowledged = false;
    uint16_t m_port = 0;
    std::string m_host;
    // Via branch of the INVITE a server-side block answers.
    cSipKeptText<64> m_branch;
    uint16_t m_aTimerIndex = 0;
    cSipTimer m_timerA;
    cSipTimer m_timerB;
    uint32_t m_statEvent = 0;
    std::string m_statKey;
    std::string m_statText;
    // The method a repeated response answers (its counter names it).
    std::string m_statText2;
    // Transport and connection the message went on.
    int32_t m_transportType = 0;
    int32_t m_connId = -1;
    int32_t m_connPath = 0;
    bool m_server2server = false;
};

// Called when the dialog sends a 2xx to an INVITE: the server-side block of
// the INVITE's CSeq (made when missing) takes the response and starts its
// timers.
cSipDialogMsgRetransData* getServerSideDialogRetransBlock(cSipTransactionBase* tx, cSipDialogBase* dialog,
                                                          const cSipMsg& msg);
// A process started anew takes over a server dialog whose 2xx to an INVITE
// was kept (its block died with the process that built it): a block with
// the kept text, timers started as for a 2xx just sent. The dialog's block
// of that CSeq when it has one; null when it cannot be made.
cSipDialogMsgRetransData* restoreServerSideDialogRetransBlock(cSipDialogBase* dialog, const sSipKeptInviteOk& kept);
// Called for each 2xx received: true when it repeats a 2xx already
// acknowledged (its ACK is sent again) and must go no further.
bool getClientSideDialogRetransBlockDup(cSipDialogBase* dialog, cSip* response, int dialogId);
// Keeps the ACK just sent for a 2xx in a client-side block.
void saveClientSideAck(cSipDialogBase* dialog, const cSipMsg& ack, int dialogId);
int32_t calculateCseqUsingDlgProxyIdForDialogRetransBlock(int32_t cseq, int dialogId);
int getDialogProxyIdForDialogRetransBlockDup(cSipContext* ctx, cSip* response);
void removeDialogRetransBlock(int32_t key, cSipDialogBase* dialog);
