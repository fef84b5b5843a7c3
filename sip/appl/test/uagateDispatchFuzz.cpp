// Fuzz target: one platform message through the main loop's dispatch. The
// first byte picks the message type, the rest is the body; what the
// handlers queue is taken off the queues again (and, for SIP text, run
// through the parse thread's step). No transport or engine is registered,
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
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
// Types of the loop that carry a body; the shut-down and restart requests
// stop the loop and are left out.
const uint32_t kTypes[] = {VYT_MSG_NM_PROCESSSTATUS, VYT_MSG_COM_BACKUPSTATUS, VYT_MSG_TM_NOTIFY_TIMER,
                           0x90000, UCE_VYT_MSGTYPE_CALL, 0x1000087, 0x1000BBC, SRS_TTUD_IN_MSG,
                           SRS_TTUD_ERROR_MSG, 0x1001916, 0x1001917, 0x1001919, 0x100191A, 0x4242};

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
    VytComMsg_t msg{static_cast<int32_t>(kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])]), 16,
                    static_cast<int32_t>(body.size()), body.empty() ? nullptr : body.data()};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
    drain(gParseQueue, true);
    for (cQuvThrQueue& q : queues)
        drain(q, false);
    return 0;
}
