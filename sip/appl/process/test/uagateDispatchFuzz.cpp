// Fuzz target: one platform message through the main loop's dispatch. The
// first byte picks the message type (its top bit: from the dump tool), the
// rest is the body; what the handlers queue is taken off the queues again
// (and, for SIP text, run through the parse thread's step). No transport or engine is registered,
// so answers are refused by the messaging and dropped.
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTm.h"
#include "headerFields.h"
#include "sipControl.h"
#include "sipThreads.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
// Types of the loop that carry a body; the shut-down and restart requests
// stop the loop and are left out.
const uint32_t kTypes[] = {
    VYT_MSG_NM_PROCESSSTATUS, VYT_MSG_COM_BACKUPSTATUS, VYT_MSG_TM_NOTIFY_TIMER, 0x90000, UCE_VYT_MSGTYPE_CALL,
    0x1000087, 0x1000BBC, SRS_TTUD_IN_MSG, SRS_TTUD_ERROR_MSG, 0x1001916, 0x1001917, 0x1001919, 0x100191A, 0x4242,
    // 14: the partner group's context request and answer, the context
    // information answers (positive, negative) and request of a pickup
    135, 136, 152, 153, 151,
    // 19: the pickup server's six messages
    0x100189D, 0x100189E, 0x100189F, 0x10018A0, 0x10018A1, 0x10018A2,
    // 25: processor delete, call forwarding, stale calls, large-conference portal
    0x1000088, 0x1000089, 0x100008A, 0x100008D,
    // 29: emergency data publications
    0x1001A7F, 0x1001A80, 0x1001A81, 0x1001A83, 0x1001A84, 0x1001A88, 0x1001A89, 0x1001A8A, 0x1001A8B,
    0x1001A8C, 0x1001A8D, 0x1001A8F,
    // 41: feature-status answers, set-top box, SMDI answer
    0x1001632, 0x1001638, 0x1001634, 0x100138B,
    // 45: switch-over command, upgrade messaging response, connection result
    0x10017D8, 0x10017DB, SRS_TTUD_CON_REQ_RES_MSG,
    // 48: resource monitor re-register and id
    0x1001965, 0x1001966,
    // 50: manager services
    0x10014C7, 0x1001AFF, 0x1000836, 0x1001AC2, 0x1001AC3, 0x1001AC4, 0x1001AC7, 0x1001AC8,
    // 58: toggle answer, transient status queries, call-engine message outside a call
    0x1001331, 0x1000FA1, 0x1000FA2, 0x1000065};

void drain(cQuvThrQueue& q, bool parse)
{
    while (q.getQueueLength() > 0)
    {
        int rc = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        quv_msg_block_t* block = q.RecvMsg(now, rc);
        if (block == nullptr)
            return;
        if (parse && block->m_msgType == SIPQ_INGRESS_MSG)
            sipParseOneMessage(block);
        else
            sipFreeMsgBlockAndStruct(block);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cQuvThrQueue queues[2];
    static const bool init = [] {
        wibSpiInit();
        gParseQueue.initMsgQueues(64);
        for (cQuvThrQueue& q : queues)
            q.initMsgQueues(64);
        gProcessQueue = queues;
        gMaxProcessQueues = 2;
        return true;
    }();
    (void)init;
    if (size == 0)
        return 0;
    std::vector<unsigned char> body(data + 1, data + size);
    VytComMsg_t msg{static_cast<int32_t>(kTypes[(data[0] & 0x7F) % (sizeof kTypes / sizeof kTypes[0])]), 16,
                    static_cast<int32_t>(body.size()), body.empty() ? nullptr : body.data()};
    VytComMsgInfo_t info{};
    // The top bit: sent by the node's dump tool (whose requests are taken from it only).
    if ((data[0] & 0x80) != 0)
        std::snprintf(info.senderName, sizeof info.senderName, "uagatedump_1");
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
    drain(gParseQueue, true);
    for (cQuvThrQueue& q : queues)
        drain(q, false);
    return 0;
}
