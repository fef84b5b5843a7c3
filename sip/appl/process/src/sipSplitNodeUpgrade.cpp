// The upgrade run of a split-node software upgrade.
#include "sipSplitNodeUpgrade.h"

#include "AswoMsg.h"
#include "OpLog.h"
#include "OpOperationMode.h"
#include "QuvVytCom.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTm.h"
#include "VytTrc.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

cSipSplitNodeUpgrade::cSipSplitNodeUpgrade(int32_t transId) : m_transId(transId)
{
    SIP_TRACE(SIP_TRC_INFO, "cSipSplitNodeUpgrade object constructed");
}

cSipSplitNodeUpgrade::~cSipSplitNodeUpgrade()
{
    SIP_TRACE(SIP_TRC_INFO, "cSipSplitNodeUpgrade object being deleted");
}

bool cSipSplitNodeUpgrade::isTransferableState(int32_t state)
{
    const int32_t s = state & ~0x400;
    return s == 0x1800 || s == 0x2000;
}

int cSipSplitNodeUpgrade::SyncSplitNodeInfoToBackupNode()
{
    // The walk covers one context range: the configured calls divided by 2.
    m_endIndex = cSipShmData::contextStoreAttached() ? cSipShmData::contextsPerRange()
                                                      : sipCmnControl.m_maxCalls / 2;
    SIP_TRACE(SIP_TRC_INFO, "iTotalContextSent: [%d]", m_contextsSent);
    const bool firstRange = gUagateKey == 11 || gUagateKey == 12;
    while (m_currentIndex < m_endIndex)
    {
        const int32_t index = m_currentIndex;
        int rc = 0;
        if (!cSipShmData::isContextInUse(index, firstRange))
        {
            SIP_TRACE(SIP_TRC_INFO, "Context # : [%d], rc: [%d], pSipContext: [%p]", index, rc, nullptr);
            ++m_currentIndex;
            continue;
        }
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, false);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Context # : [%d], rc: [%d], pSipContext: [%p]", index, rc, nullptr);
            ++m_currentIndex;
            continue;
        }
        // Two hex digits per byte of the engine's context name.
        char dest[2 * sizeof ctx->m_destContext.contextName + 1] = {};
        ctxToStr(ctx->m_destContext.contextName, dest, static_cast<int>(sizeof ctx->m_destContext.contextName));
        SIP_TRACE(SIP_TRC_INFO, "CallId: [%s], context-index: [%d], pSipContext: [%p], m_state: [%x]",
                  ctx->getCallId(), index, static_cast<void*>(ctx), static_cast<unsigned>(ctx->getCallState()));
        SIP_TRACE(SIP_TRC_INFO, "Dest Ctx: [%s]", dest);
        if (!isTransferableState(ctx->getCallState()))
        {
            SIP_TRACE(SIP_TRC_INFO, "Non-transferrable call state: [%x] for context: [%p] and index: [%d]",
                      static_cast<unsigned>(ctx->getCallState()), static_cast<void*>(ctx), index);
            ++m_currentIndex;
            continue;
        }
        SIP_TRACE(SIP_TRC_INFO, "Send CallId: [%s], pSipContext: [%p] over SMUCOM.", ctx->getCallId(),
                  static_cast<void*>(ctx));
        int status = 1;
        const bool om = CheckOperationMode(17, &status);
        SIP_TRACE(SIP_TRC_INFO, "OM_returnValue = [%d], status: [%d]", om ? 1 : 0, status);
        if (!om || status != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "Op mode not in SYNC state. Total contexts sent: [%d], iContextIndex: [%d]",
                      m_contextsSent, index);
            ++m_currentIndex;
            continue;
        }
        int32_t node = 0;
        if (VytNmGetOwnNodeId(&node) != VytSuccess)
        {
            // Tried again after the pause rather than at once, so that the
            // main thread is not held.
            SIP_TRACE(SIP_TRC_INFO, "Cannot get own Node ID. Total contexts sent: [%d], iContextIndex: [%d]",
                      m_contextsSent, index);
            startTimer(TIMER_ID, PAUSE_MS);
            return m_contextsSent;
        }
        const char* smu = node == 1 ? "smucom1" : "smucom2";
        SIP_TRACE(SIP_TRC_INFO, "NodeId: [%d], logicalName: [%s]", node, smu);
        int load = 0;
        if (VytLddMsgQueueUsage(smu, &load) != VytSuccess)
        {
            const int error = ___VytErrno;
            SIP_TRACE(SIP_TRC_INFO, "vytResult: [%d], queueLoad: [%d] \n", 1, load);
            // A line of the platform's own trace: written whatever the
            // process's trace flags are.
            char line[64];
            std::snprintf(line, sizeof line, "Couldn't get queueLoad [VytErrno %d]", error);
            VytTrcTraceData(2, 2, line);
            load = 0;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Success: vytResult: [%d], queueLoad[%d]", 0, load);
        if (load > MAX_QUEUE_LOAD)
        {
            startTimer(TIMER_ID, PAUSE_MS);
            SIP_TRACE(SIP_TRC_INFO, "Queue load > UAGATE_MAX_QUEUE_LOAD. 1 sec timer invoked");
            return m_contextsSent;
        }
        const int sent = sipEncodeDecode::SendSplitNodeInfoToSMUCOM(ctx, false);
        if (sent == 0)
        {
            ++m_contextsSent;
            SIP_TRACE(SIP_TRC_INFO, "Total contexts sent: [%d]", m_contextsSent);
        }
        else if (sent == -1)
            SIP_TRACE(SIP_TRC_ERROR, "SendSplitNodeInfoToSMUCOM failed. sendStatus: -1. This should not happen.");
        else
            SIP_TRACE(SIP_TRC_INFO, "SendSplitNodeInfoToSMUCOM failed. sendStatus: %d", sent);
        ++m_currentIndex;
    }
    sipEncodeDecode::SendSplitNodeInfoToSMUCOM(nullptr, true);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Final message sent. Total contexts sent (if # is -3, then none were sent): [%d]",
              "SyncSplitNodeInfoToBackupNode", m_contextsSent);
    m_contextsSent = WALK_DONE;
    return WALK_DONE;
}

void cSipSplitNodeUpgrade::startTimer(int32_t id, int32_t ms)
{
    const std::string alias =
        !sipControl.m_myLogicalName.empty() ? sipControl.m_myLogicalName : "uagate" + std::to_string(gUagateKey);
    SIP_TRACE(SIP_TRC_INFO, "alias=%s, timervalue = %d", alias.c_str(), ms);
    SIP_TRACE(SIP_TRC_INFO, "timerType = %d, timervalue = %d", id, ms);
    VytTmTimerMsg data{};
    data.m_words[0] = id << 16;
    VytTmTimerId* timer = nullptr;
    if (VytTmCreateTimer(&timer, alias.c_str(), 0, ms, 0, &data) != VytSuccess || timer == nullptr)
    {
        const int err = ___VytErrno;
        SIP_TRACE(SIP_TRC_ERROR, "Failed to create timer %s, error: %d", "split node upgrade", err);
        OpLogReport("uagate", __LINE__, 27, 3, 2293790, "Failed to create timer %s, error: %d", "split node upgrade",
                    err);
    }
    std::free(timer);
}

void cSipSplitNodeUpgrade::SendAswoFinalMessage(int32_t result)
{
    AswoAckMsg ack(ASWO_ACK_MSG_ID, result, m_transId);
    SIP_TRACE(SIP_TRC_INFO, "pSipSplitNodeUpgrade->getTransId(): [%d]", m_transId);
    unsigned char body[AswoAckMsg::BODY_SIZE] = {};
    ack.encode(body, sizeof body);
    VytComMsg_t msg{ASWO_MSG_ACK, 16, sizeof body, body};
    if (QuvVytComSendMessage(ASWO_MGR_ALIAS, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_INFO, "FRN1584: failed to send ACK to ASWO");
    if (sipControl.m_splitNodeUpgrade == this)
    {
        sipControl.m_splitNodeUpgradeActive = false;
        sipControl.m_splitNodeUpgrade = nullptr;
    }
    delete this;
}

void sipHandleAswoCommand(const VytComMsg_t& msg)
{
    AswoCmdMsg cmd;
    if (!cmd.decode(msg.data, msg.length))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SRS_ASWO_APPL_COMMAND of %d bytes dropped", msg.length);
        return;
    }
    if (cmd.getMsgId() == ASWO_CMD_INITIAL_START_REQUEST)
    {
        AswoAckMsg ack(ASWO_ACK_MSG_ID, ASWO_EXECUTED, cmd.getTransId());
        unsigned char body[AswoAckMsg::BODY_SIZE] = {};
        ack.encode(body, sizeof body);
        VytComMsg_t out{ASWO_MSG_ACK, 16, sizeof body, body};
        if (QuvVytComSendMessage(ASWO_MGR_ALIAS, &out, 2, 0) != 0)
            SIP_TRACE(SIP_TRC_INFO, "FRN0882: failed to send ACK to ASWO");
        return;
    }
    if (cmd.getMsgId() != ASWO_CMD_CONFIG_STANDBY)
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN0882: received SRS_ASWO_APPL_COMMAND command cannot be interpretted");
        return;
    }
    if (sipControl.m_splitNodeUpgrade != nullptr)
    {
        // One run at a time: a repeated order goes on with the run.
        SIP_TRACE(SIP_TRC_INFO, "ASWO_CONFIG_STANDBY while an upgrade run exists: ignored");
        return;
    }
    auto* run = new cSipSplitNodeUpgrade(cmd.getTransId());
    sipControl.m_splitNodeUpgradeActive = true;
    sipControl.m_splitNodeUpgrade = run;
    if (run->SyncSplitNodeInfoToBackupNode() == cSipSplitNodeUpgrade::WALK_DONE)
        run->SendAswoFinalMessage(ASWO_EXECUTED);
}

void sipHandleSplitNodeTimer()
{
    cSipSplitNodeUpgrade* run = sipControl.m_splitNodeUpgrade;
    if (run == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "pSipSplitNodeUpgrade timer fired, object is deleted.");
        return;
    }
    if (run->SyncSplitNodeInfoToBackupNode() == cSipSplitNodeUpgrade::WALK_DONE)
        run->SendAswoFinalMessage(ASWO_EXECUTED);
}

void sipHandleSmuResponse(const VytComMsg_t& msg)
{
    cSipSplitNodeUpgrade* run = sipControl.m_splitNodeUpgrade;
    if (run == nullptr)
        return;
    SmuComRspMsg rsp;
    const int32_t resp = rsp.decode(msg.data, msg.length) ? rsp.getResp() : -1;
    run->SendAswoFinalMessage(resp == 1 ? ASWO_EXECUTED : resp == 0 ? ASWO_CONNECTION_DOWN : ASWO_FAIL);
}
