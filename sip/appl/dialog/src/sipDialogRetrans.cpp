// Messages the dialog repeats itself: the 2xx to an INVITE until its ACK,
// and the ACK of a repeated 2xx.
#include "sipDialogRetrans.h"

#include "OpLog.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipDialogProxy.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipKeptInviteOk.h"
#include "sipMsg.h"
#include "sipMsgIds.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Timer type for each step of timer A, indexed by m_aTimerIndex and cast to cSipTimer::eTimerType
// in setDialogATimer. The type rises over the first three steps and stays at 3 from index 3 on.
const int dialog_tmr_idx_vals[11] = {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3};

namespace
{
// Carries a small number in the timer's pointer field; timerTypeOf is the inverse. Going through
// intptr_t keeps the conversion at pointer width. The result must not be dereferenced.
void* timerTag(int type)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(type));
}

int timerTypeOf(const cSipTimer* t)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(t->m_appTimerType));
}

// May be called on a timer that is not running: clear is then skipped. Marking it eNotStarted
// afterwards makes a second stop harmless.
void stop(cSipTimer& t)
{
    if (t.m_type != cSipTimer::eNotStarted)
        t.clear(true);
    t.m_type = cSipTimer::eNotStarted;
}
} // namespace

cSipDialogMsgRetransData::cSipDialogMsgRetransData() = default;

// The timers are set with this block as their owner, so they are stopped before its memory goes.
cSipDialogMsgRetransData::~cSipDialogMsgRetransData()
{
    stop(m_timerA);
    stop(m_timerB);
    spiBlockFree(m_msgBuf);
}

// Keeps a copy of the message text and of what is needed to send it again, so the cSipMsg may go
// away afterwards. A later call replaces the stored message.
void cSipDialogMsgRetransData::setRetransData(const cSipMsg& msg)
{
    const std::size_t n = msg.m_text.length;
    if (n + 1 > m_msgBufSize)
    {
        // Doubling saves allocations when messages grow slowly; a larger jump takes the size
        // needed plus ten. With a buffer of 100, a text of 150 gets 200 bytes, and one of 300 gets
        // 311, since 200 is less than 301.
        std::size_t capacity = m_msgBufSize * 2;
        if (capacity < n + 1)
            capacity = n + 11;
        auto* grown = static_cast<char*>(spiBlockAlloc(capacity));
        // The old buffer is freed only once the new one exists, so on failure the earlier message
        // stays stored whole.
        if (grown == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:DIALOG-RETRANS-ERROR: no room for a message of %d bytes", static_cast<int>(n));
            return;
        }
        spiBlockFree(m_msgBuf);
        m_msgBuf = grown;
        m_msgBufSize = capacity;
    }
    std::memcpy(m_msgBuf, msg.m_text.c_str(), n);
    // The NUL is not counted in m_msgLen.
    m_msgBuf[n] = '\0';
    m_msgLen = n;
    m_msgType = msg.m_msgId;
    m_callTraceId = msg.m_callTraceIndex;
    m_traceOn = msg.m_callTraceFlag ? 1 : 0;
    m_host = msg.m_host;
    m_port = msg.m_port;
    m_transportType = msg.m_transportType;
    m_connId = msg.m_connHdl.m_connId;
    m_connPath = msg.m_connHdl.m_connPath;
    m_server2server = msg.m_connHdl.m_server2server;
    m_statEvent = static_cast<uint32_t>(msg.m_statEvent);
    m_statKey = std::string(1, static_cast<char>(msg.m_msgId));
    m_statText = msg.m_statText;
    m_statText2 = msg.m_statText2;
}

// Builds a new message from the stored copy and sends it. Returns 1 if nothing is stored, for
// instance in an ACK block whose ACK has not been saved yet; otherwise the result of sendMsg,
// where 0 is success.
int cSipDialogMsgRetransData::sendRetransMsg(cSipDialogBase* dialog)
{
    if (m_msgLen == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:DIALOG-RETRANS-ERROR: No message found for retransmitting.");
        return 1;
    }
    cSipMsg msg;
    msg.m_text.assign(m_msgBuf, m_msgLen);
    msg.m_msgId = m_msgType;
    msg.m_host = m_host;
    msg.m_port = m_port;
    msg.m_transportType = m_transportType;
    // The dialog's present connection is preferred to the one saved with the message, as it may
    // have changed since. The saved values serve only when there is no dialog.
    msg.m_connHdl.m_connId = dialog != nullptr ? dialog->m_connHdl.m_connId : m_connId;
    msg.m_connHdl.m_connPath = dialog != nullptr ? dialog->m_connHdl.m_connPath : m_connPath;
    msg.m_connHdl.m_server2server = dialog != nullptr ? dialog->m_connHdl.m_server2server : m_server2server;
    msg.m_ttudMid = dialog != nullptr ? dialog->m_ttudMid : -1;
    msg.m_callTraceFlag = m_traceOn != 0;
    msg.m_callTraceIndex = m_callTraceId;
    // Each repeat is counted as a message sent, as the first copy was
    // (no endpoint is named for it).
    msg.setDetailsForStatistics(static_cast<cSipEvent::eSipEvent>(m_statEvent), m_statText, 0, m_statText2);
    if (m_traceOn != 0)
        SIP_CALL_TRACE(SIP_TRC_DLG, true, m_callTraceId, "callTraceId= %d to connHdl:0x%x-%d", m_callTraceId,
                       static_cast<unsigned>(msg.m_connHdl.m_connId), msg.m_connHdl.m_connPath);
    return static_cast<int>(sendMsg(&msg));
}

// Starts timer A for the current step. It does not advance m_aTimerIndex; processTimerEvent does
// that before calling it again.
void cSipDialogMsgRetransData::setDialogATimer()
{
    stop(m_timerA);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: Setting Dialog A Timer with index (%d) for RetransMsg Block (0x%p)",
              m_aTimerIndex, static_cast<void*>(this));
    // Indexes past the table's end use its last entry.
    const int index = m_aTimerIndex < 11 ? m_aTimerIndex : 10;
    m_timerA.set(static_cast<cSipTimer::eTimerType>(dialog_tmr_idx_vals[index]), timerTag(SIP_DLG_RETRANS_TIMER_A),
                 this);
}

void cSipDialogMsgRetransData::stopTimerA()
{
    stop(m_timerA);
}

// Returns true for the first ACK only, so the caller can tell it from a repeated one. Timer A
// stops and the 2xx is no longer repeated, but timer B runs on: the block lives until it expires,
// and m_acknowledged then makes that a quiet end and not a timeout.
bool cSipDialogMsgRetransData::takeAck()
{
    stopTimerA();
    if (m_acknowledged)
        return false;
    m_acknowledged = true;
    return true;
}

// Limits the life of the block to 64 x T1, which is 32 seconds with the default T1 of 500 ms in
// RFC 3261.
void cSipDialogMsgRetransData::setDialogBTimer()
{
    stop(m_timerB);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: Setting Dialog B Timer for RetransMsg Block (0x%p)",
              static_cast<void*>(this));
    m_timerB.set(cSipTimer::eT1x64, timerTag(SIP_DLG_RETRANS_TIMER_B), this);
}

// Event ids from eTimerExpired to eDialogTimeout are accepted and handled alike. The id is
// rewritten first; what the timer was for is read from its tag, not from the event.
int cSipDialogMsgRetransData::process_event(cSipEvent& event)
{
    if (event.m_eventId < cSipEvent::eTimerExpired || event.m_eventId > cSipEvent::eDialogTimeout)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:DIALOG-RETRANS-INFO:Unknown/Unexpected event received by Dialog Retrans.");
        return 1;
    }
    event.m_eventId = cSipEvent::eDialogTimeout;
    return processTimerEvent(event);
}

// Timer A repeats the stored message and starts itself again; timer B ends the block. A return of
// 0 may mean that the block has deleted itself, so the caller must not touch it afterwards.
int cSipDialogMsgRetransData::processTimerEvent(cSipEvent& event)
{
    auto* timer = static_cast<cSipTimer*>(event.m_data);
    if (timer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "DIALOG-RETRANS-ERROR : Unable to retrieve timer Ptr from Event data or find Parent.");
        return 1;
    }
    // May be null. Timer A then has nothing to send for and ends in the error below, while timer B
    // still deletes the block.
    cSipDialogBase* dialog = sipDialogOf(m_parent.Get());
    const int type = timerTypeOf(timer);
    // The expired timer is no longer in its list.
    timer->m_type = cSipTimer::eNotStarted;
    if (type == SIP_DLG_RETRANS_TIMER_A && dialog != nullptr)
    {
        // Upper bound on the repeats: counted from index 0, ten expiries send the message and the
        // eleventh gives up here.
        if (m_aTimerIndex >= 10)
        {
            handleBTimerError(event, dialog);
            return 0;
        }
        if (m_msgLen == 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:DIALOG-RETRANS-ERROR: Error in retransmitting the Saved Message.");
            return 1;
        }
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Dialog A Timer Retransmit the Saved Message.");
        // The result is not checked: after a failed send the next step is still scheduled, and
        // timer B bounds the attempts.
        sendRetransMsg(dialog);
        // Raised before the timer is set, so that the next wait uses the next table entry.
        ++m_aTimerIndex;
        setDialogATimer();
        return 0;
    }
    if (type == SIP_DLG_RETRANS_TIMER_B)
    {
        // An ACK block waits for repeated 2xx responses, not for an answer. Its timer B running
        // out is the normal end and is not reported to the dialog.
        if (m_isAckBlock)
        {
            SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: ACK Dialog B Timer timeout Event Received.");
        }
        else if (!m_acknowledged)
        {
            // No ACK within 64 x T1, whatever the transport: the call ends.
            SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: Releasing timer-a");
            stop(m_timerA);
            if (dialog != nullptr)
                dialogTimeout(event, dialog, false);
        }
        else
        {
            SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: Normal B Timer timeout Event Received. Delete Retrans Block.");
        }
        // The dialog must let go of the block before terminate deletes it, or it would keep a
        // dangling pointer.
        if (dialog != nullptr)
            dialog->removeRetransMsgBlockFromDialog(this);
        terminate();
        return 0;
    }
    SIP_TRACE(SIP_TRC_ERROR, "DIALOG-RETRANS-ERROR : Invalid timer timeout event received for Dialog Retrans.");
    return 1;
}

// Reports the missing ACK and tells the dialog. dialog is used without a check, so callers must
// pass one. forced changes only the logged text.
void cSipDialogMsgRetransData::dialogTimeout(cSipEvent& event, cSipDialogBase* dialog, bool forced)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Dialog Retrans TIMER expired (%p) for host %s, event=%s, call id (%s), eDialogBTimer (%s), ackTimer? "
                  "(%s) for %s.",
                  static_cast<void*>(this), m_host.c_str(), cSipEvent::eventName(event.m_eventId), dialog->getCallId(),
                  "true", forced ? "true" : "false", "200OK retransBlock");
    OpLogReport(__FILE_NAME__, __LINE__, 25, 3, 2560404, "%s", text);
    // A VIP call's lost ACK is reported to the VIP log as well.
    if (dialog->flag(DLG_VIP_CALL))
        OpLogReport(__FILE_NAME__, __LINE__, 39, 3, 2560404, "%s", text);
    SIP_TRACE(SIP_TRC_DLG,
              "DIALOG-RETRANS-TIMER-INFO: Dialog Timeout (B Timer timeout) Event Received. Send event to parent.");
    // The event carries timer B even when the limit on timer A led here, so the tag is set again
    // for the receiver to read it as type B.
    m_timerB.m_appTimerType = timerTag(SIP_DLG_RETRANS_TIMER_B);
    // An event of its own, processed to its end here: the dialog queues it
    // for its parent, which must take it while this block (whose timer the
    // event names) still exists; the block is deleted right after.
    generateAndProcessEvent(dialog, cSipEvent::eDialogTimeout, &m_timerB, this);
}

// Ends a block whose timer A is still firing after its last step, which timer B should have
// prevented. The block is deleted before this returns, so the caller has to leave at once.
void cSipDialogMsgRetransData::handleBTimerError(cSipEvent& event, cSipDialogBase* dialog)
{
    char text[512];
    // The text is made before timer B is stopped, because it reports whether that timer was still
    // running.
    std::snprintf(text, sizeof text,
                  "Unexpired B timer for dialog (0x%p), call id (%s), B-Timer expired (%s), ack (%s) - clearing timer "
                  "to avoid endless retransmissions.",
                  static_cast<void*>(dialog), dialog->getCallId(), timerBRunning() ? "false" : "true",
                  m_acknowledged ? "true" : "false");
    SIP_TRACE(SIP_TRC_ERROR, "%s", text);
    OpLogReport(__FILE_NAME__, __LINE__, 25, 2, 2294320, "%s", text);
    if (timerBRunning())
    {
        SIP_TRACE(SIP_TRC_DLG,
                  "DIALOG-RETRANS-TIMER-INFO: Clearing unexpired b-timer although more than 64*T1 time has passed!");
        stop(m_timerB);
    }
    else
        SIP_TRACE(SIP_TRC_DLG,
                  "DIALOG-RETRANS-TIMER-INFO: B-Timer is expired but message retransmission (A-Timer) was not stopped.");
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: Dialog Timeout forced. Have parent send BYE.");
    dialogTimeout(event, dialog, true);
    dialog->removeRetransMsgBlockFromDialog(this);
    terminate();
}

// Deletes the block, which must therefore come from new. It does not take the block off the
// dialog's list; callers that have a dialog do that first. No member may be used after this call.
void cSipDialogMsgRetransData::terminate()
{
    stop(m_timerA);
    stop(m_timerB);
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-MEM-INFO: Freeing Retrans Msg Block (0x%p) ", static_cast<void*>(this));
    delete this;
}

// ---- free functions ---------------------------------------------------------------

cSipDialogMsgRetransData* getServerSideDialogRetransBlock(cSipTransactionBase* tx, cSipDialogBase* dialog,
                                                          const cSipMsg& msg)
{
    if (tx == nullptr || dialog == nullptr)
        return nullptr;
    // Blocks are found by CSeq number. atoi stops at the first character that is not a digit, so
    // text after the number does no harm.
    const int32_t key = std::atoi(tx->m_cseq);
    // The same 2xx asked for twice gives the existing block, with its stored message and running
    // timers untouched. The lookup passes true for 2xx blocks and false for ACK blocks.
    if (cSipDialogMsgRetransData* found = dialog->findRetransMsgBlockFromDialog(key, true))
    {
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-MEM-INFO: Memory Already Allocated for retransMsg Block (0x%p) using idx %d.",
                  static_cast<void*>(found), key);
        return found;
    }
    auto* block = new cSipDialogMsgRetransData();
    block->m_idx = key;
    block->m_branch = tx->m_branch;
    block->setRetransData(msg);
    // Must follow setRetransData, which fills host and port from the message; the transaction's
    // target replaces them.
    block->m_host = tx->m_targetHost;
    block->m_port = tx->m_targetPort;
    dialog->addRetransMsgBlock(block);
    // Repeated over every transport until the ACK: a hop behind a reliable
    // connection may be unreliable (RFC 3261 13.3.1.4).
    block->setDialogATimer();
    block->setDialogBTimer();
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: A and B timers set for 200 OK retrans.");
    return block;
}

// Rebuilds the block of a 2xx from its kept copy, so that it is repeated until the ACK as before.
// Returns null without a dialog, without a kept message, or if there is no room; a block already
// present is returned as it is.
cSipDialogMsgRetransData* restoreServerSideDialogRetransBlock(cSipDialogBase* dialog, const sSipKeptInviteOk& kept)
{
    if (dialog == nullptr || !kept.kept())
        return nullptr;
    if (cSipDialogMsgRetransData* found = dialog->findRetransMsgBlockFromDialog(kept.cseq, true))
        return found;
    auto* block = new cSipDialogMsgRetransData();
    block->m_idx = kept.cseq;
    // The fields are filled directly because there is no cSipMsg to give to setRetransData.
    block->m_msgBuf = static_cast<char*>(spiBlockAlloc(kept.length + 1u));
    if (block->m_msgBuf == nullptr)
    {
        // The dialog does not know the block yet, so a plain delete is enough.
        delete block;
        return nullptr;
    }
    std::memcpy(block->m_msgBuf, kept.text, kept.length);
    block->m_msgBuf[kept.length] = '\0';
    block->m_msgLen = kept.length;
    block->m_msgBufSize = kept.length + 1u;
    block->m_msgType = kept.msgId;
    block->m_host = kept.host;
    block->m_port = kept.port;
    block->m_transportType = kept.transportType;
    // The connection is taken from the dialog, as the kept copy supplies only host, port and
    // transport type.
    block->m_connId = dialog->m_connHdl.m_connId;
    block->m_connPath = dialog->m_connHdl.m_connPath;
    block->m_server2server = dialog->m_connHdl.m_server2server;
    block->m_branch = kept.branch;
    dialog->addRetransMsgBlock(block);
    // Adding can fail and delete the block. Only the pointer is compared here, and the timers are
    // started after the check so that a deleted block is not touched.
    if (dialog->findRetransMsgBlockFromDialog(kept.cseq, true) != block)
        return nullptr;  // the dialog could not hold it (the block is gone)
    block->setDialogATimer();
    block->setDialogBTimer();
    return block;
}

// Makes a separate key for each early dialog by shifting the CSeq left by the dialog id: CSeq 5
// with id 2 gives 20. A negative id leaves the number as it is, and id 0 does not change it
// either.
int32_t calculateCseqUsingDlgProxyIdForDialogRetransBlock(int32_t cseq, int dialogId)
{
    if (dialogId < 0)
        return cseq;
    int bits = 0;
    for (uint32_t v = cseq > 0 ? static_cast<uint32_t>(cseq) : 0; v != 0; v >>= 1)
        ++bits;
    // The shift is made only if the result stays below the sign bit. A CSeq of 1048576 needs 21
    // bits, so id 10 is still shifted, while id 11 returns the CSeq unchanged.
    if (dialogId < 32 - bits)
        return static_cast<int32_t>(static_cast<uint32_t>(cseq) << dialogId);
    return cseq;
}

// Finds the id of the early dialog a response belongs to, by its To tag. -1 means that no id
// applies: forking or the proxies are switched off, there is no tag, or no proxy matches. The CSeq
// then serves as key unchanged.
int getDialogProxyIdForDialogRetransBlockDup(cSipContext* ctx, cSip* response)
{
    if (ctx == nullptr || response == nullptr || !sipCmnControl.m_passiveForking)
        return -1;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr || !appl->isDialogProxyEnabled())
        return -1;
    const std::string toTag = response->getToTag();
    if (toTag.empty())
        return -1;
    // Each early dialog of a forked call keeps the 2xx repeats of its own
    // answer apart from the others'.
    const cSipDialogProxy* proxy = appl->findDialogProxyByDialogKey(ctx, toTag.c_str());
    return proxy != nullptr ? proxy->getDialogId() : -1;
}

// Returns true if the 2xx is a repeat, which is answered here with the stored ACK. False means the
// caller has to handle it: either the first 2xx or a response to something other than INVITE.
bool getClientSideDialogRetransBlockDup(cSipDialogBase* dialog, cSip* response, int dialogId)
{
    if (dialog == nullptr || response == nullptr || sipdlg::cseqMethodView(*response) != "INVITE")
        return false;
    const int32_t key = calculateCseqUsingDlgProxyIdForDialogRetransBlock(sipdlg::cseqNumber(*response), dialogId);
    if (cSipDialogMsgRetransData* block = dialog->findRetransMsgBlockFromDialog(key, false))
    {
        // A repeat may arrive before the ACK was saved. Nothing is sent then, but the response
        // still counts as a repeat.
        if (block->sendRetransMsg(dialog) == 0)
            SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Successfully retransmitted ACK after getting dup 200OK resp.");
        else
            SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Failed to send ACK due to Transport Error.");
        return true;
    }
    SIP_TRACE(SIP_TRC_DLG, "(%s) Original 2XX received.", dialog->getKey());
    auto* block = new cSipDialogMsgRetransData();
    block->m_idx = key;
    // The block starts without a message; saveClientSideAck fills it once the ACK has been built.
    // Until then it marks the 2xx as seen.
    block->m_isAckBlock = true;
    dialog->addRetransMsgBlock(block);
    // Timer A is not started: an ACK is sent again only in reply to a repeated 2xx, not by time.
    block->setDialogBTimer();
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-TIMER-INFO: B timer set for handling dup 200 OK response.");
    return false;
}

// Stores the ACK in the block that getClientSideDialogRetransBlockDup made for the first 2xx.
// dialogId must be the one used there, or the key differs and the block is not found. dialog must
// not be null.
void saveClientSideAck(cSipDialogBase* dialog, const cSipMsg& ack, int dialogId)
{
    const int32_t key = calculateCseqUsingDlgProxyIdForDialogRetransBlock(dialog->m_inviteSeqNum, dialogId);
    if (cSipDialogMsgRetransData* block = dialog->findRetransMsgBlockFromDialog(key, false))
        block->setRetransData(ack);
    else
        SIP_CALL_TRACE(SIP_TRC_DLG, ack.m_callTraceFlag, ack.m_callTraceIndex,
                       "DIALOG-RETRANS-INFO: No Retrans Block found for this Seq Num %d", key);
}

// Ends the repeats of a message by its key. The dialog takes the block off its list and hands it
// over, and terminate then stops the timers and deletes it. Finding none is normal, as an ACK can
// arrive more than once.
void removeDialogRetransBlock(int32_t key, cSipDialogBase* dialog)
{
    cSipDialogMsgRetransData* block = dialog != nullptr ? dialog->removeRetransMsgBlockFromDialog(key) : nullptr;
    if (block == nullptr)
    {
        SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Unable to find ReTrans Block for this ACK. May be an ACK for retrans 2XX");
        return;
    }
    SIP_TRACE(SIP_TRC_DLG, "DIALOG-RETRANS-INFO: Found RetransMsg Block (0x%p). Clearing Timers and Deleting it.",
              static_cast<void*>(block));
    block->terminate();
}
