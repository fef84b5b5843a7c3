// Stand-alone queues: kept by the node daemon, switched and emptied through
// control requests to it.
#include "VytComNames.h"
#include "VytComProcess.h"
#include "../nm/VytNmCtl.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace vyt::com;
using namespace vyt::nm;

extern "C" VytResult_t VytComChangeQueue(const char* queue, int mode)
{
    if (!isValidName(queue) || (mode != 1 && mode != 2))
        return vytFail(VYT_EINVAL);
    sCtlResult result{};
    if (ctlCall(CTL_QUEUE_CHANGE, queue, mode, &result) != VytSuccess)
        return noDaemon(___VytErrno) ? vytFail(VYT_EUNAVAIL) : VytFailure;
    return result.result == VytSuccess ? VytSuccess : vytFail(result.err);
}

extern "C" VytResult_t VytComReceiveFrom(const char* queue, VytComMsg_t* msg, VytComMsgInfo_t* info, int wait)
{
    if (!isValidName(queue) || msg == nullptr)
        return vytFail(VYT_EINVAL);
    std::chrono::steady_clock::time_point deadline;
    const bool timed = waitDeadline(wait, 0, deadline);
    // The daemon's answer lands here: the room for the largest message,
    // kept by the thread (a poll of an empty queue would otherwise clear
    // 64 kB each time).
    thread_local std::vector<char> extra(sizeof(VytComMsgInfo_t) + VYT_COM_MAX_MSG_LEN);
    for (;;)
    {
        sCtlResult result{};
        int32_t extraLen = static_cast<int32_t>(extra.size());
        if (ctlCall(CTL_QUEUE_TAKE, queue, 0, &result, extra.data(), &extraLen) != VytSuccess)
            return noDaemon(___VytErrno) ? vytFail(VYT_EUNAVAIL) : VytFailure;
        if (result.result == VytSuccess && extraLen >= static_cast<int32_t>(sizeof(VytComMsgInfo_t)))
        {
            VytComMsgInfo_t taken;
            std::memcpy(&taken, extra.data(), sizeof taken);
            sWireHdr hdr{};
            hdr.type = taken.msgType;
            hdr.version = VYT_COM_MSG_VERSION;
            hdr.length = extraLen - static_cast<int32_t>(sizeof taken);
            if (deliverBody(msg, hdr, extra.data() + sizeof taken) != VytSuccess)
                return VytFailure;   // too large: taken out and lost, as a reply is
            if (info != nullptr)
                *info = taken;
            return VytSuccess;
        }
        if (result.result == VytSuccess || result.err != VYT_EINTR)
            return vytFail(result.result == VytSuccess ? VYT_EINVAL : result.err);
        // Empty. The daemon has no way to wake a waiting taker, so a waiting
        // receive looks again every tick.
        if (timed && std::chrono::steady_clock::now() >= deadline)
            return vytFail(VYT_EINTR);
        std::this_thread::sleep_for(std::chrono::milliseconds(VYT_COM_TICK_MS));
    }
}
