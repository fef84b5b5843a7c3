// The platform messages the main loop hands to the process threads (MWI,
// processor delete, call forwarding, stale calls, the pickup server, the
// start-up subscriptions, emergency data publications, the set-top box,
// feature-status and toggle answers, transient status queries, manager
// services, context-information answers, the call engine's INFORMATION of
// keysets, pickup groups and hot desking), each through the main loop's
// dispatch and then through the process thread's step, on a store of its
// own. The input is a sequence of
//     type u8 | length u16 (little-endian) | body
// the type byte picking the platform message type.
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipControl.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipShm.h"
#include "sipShmTestRange.h"
#include "uagateFuzzStore.h"
#include "sipThreads.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace
{
const uint32_t kTypes[] = {
    0x1000087, 0x1000088, 0x1000089, 0x100008A,                                  // MWI, CPU delete, forwarding, stale calls
    0x100189D, 0x100189E, 0x100189F, 0x10018A0, 0x10018A1, 0x10018A2,             // pickup server
    0x1000BBC,                                                                    // start-up subscriptions
    0x1001A7F, 0x1001A80, 0x1001A81, 0x1001A83, 0x1001A84, 0x1001A88, 0x1001A89,  // emergency data
    0x1001A8A, 0x1001A8B, 0x1001A8C, 0x1001A8D, 0x1001A8F,
    0x1001634,                                                                    // set-top box
    0x1001632, 0x1001638,                                                         // feature-status answers
    0x1001331,                                                                    // toggle answer
    0x1000FA1, 0x1000FA2,                                                         // transient status queries
    0x10014C7, 0x1001AFF, 0x1000836, 0x1001AC2, 0x1001AC3, 0x1001AC4, 0x1001AC7,  // manager services
    0x1001AC8,
    152, 153,                                                                     // context-information answers
    UCE_VYT_MSGTYPE_CALL,   // call-engine INFORMATION only (keyset, pickup group, hot desking)
};

cQuvThrQueue gQueues[2];

bool setUp()
{
    uagate_fuzz::setUpStore("/tmp/uagate_process_fuzz_XXXXXX");
    wibSpiInit();
    gParseQueue.initMsgQueues(64);
    for (cQuvThrQueue& q : gQueues)
        q.initMsgQueues(64);
    gProcessQueue = gQueues;
    gMaxProcessQueues = 2;
    return true;
}

void runQueues()
{
    for (int q = 0; q < 2; ++q)
        while (gQueues[q].getQueueLength() > 0)
        {
            int rc = 0;
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            quv_msg_block_t* block = gQueues[q].RecvMsg(now, rc);
            if (block == nullptr)
                break;
            sipProcessOneMessage(q, block);
        }
    while (gParseQueue.getQueueLength() > 0)
    {
        int rc = 0;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        quv_msg_block_t* block = gParseQueue.RecvMsg(now, rc);
        if (block == nullptr)
            break;
        sipFreeMsgBlockAndStruct(block);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    std::size_t pos = 0;
    while (pos + 3 <= size)
    {
        const uint32_t type = kTypes[data[pos] % (sizeof kTypes / sizeof kTypes[0])];
        std::size_t n = static_cast<std::size_t>(data[pos + 1]) | (static_cast<std::size_t>(data[pos + 2]) << 8);
        pos += 3;
        n = std::min(n, size - pos);
        // An exact-size copy so that a read past the end is caught.
        std::vector<unsigned char> body(data + pos, data + pos + n);
        pos += n;
        if (type == UCE_VYT_MSGTYPE_CALL)
        {
            // Other call-engine messages are calls: sync_msg_fuzz and the
            // readers' targets have them.
            const int32_t id = UCE_MSGTYPE_INFORMATION;
            body.resize(std::max(body.size(), sizeof id));
            std::memcpy(body.data(), &id, sizeof id);
        }
        VytComMsg_t msg{static_cast<int32_t>(type), 16, static_cast<int32_t>(body.size()),
                        body.empty() ? nullptr : body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        runQueues();
    }
    return 0;
}
