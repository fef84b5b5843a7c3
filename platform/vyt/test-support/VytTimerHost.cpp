// The manual-clock timer host: what the node daemon does with timer requests,
// on a clock moved by VYT_TEST_TM_ADVANCE messages.
#include "VytTimerHost.h"

#include "VytCom.h"
#include "VytTm.h"
#include "VytTmProtocol.h"
#include "../src/nm/VytNmCtl.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vyttest
{
namespace
{
int send(const char* dest, std::int32_t type, const void* body, int len)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, len, const_cast<void*>(body)};
    return VytComSendMessage(dest, &msg, 2);
}

class cComSink : public vyt::tm::iTimerSink
{
public:
    int deliver(const char* receiver, const VytTmNotifyMsg& msg) override
    {
        return send(receiver, VYT_MSG_TM_NOTIFY_TIMER, &msg, sizeof(msg)) == 0 ? 0 : VytErrno;
    }
};
} // namespace

[[noreturn]] void runManualClockTimerHost()
{
    ::setenv("VYT_LOGICAL_NAME", VYT_TM_SERVICE_NAME, 1);
    VytComRegInfo_t reg{};
    if (VytComRegister(0x202, &reg) != 0)
        ::_exit(10);
    // The tests move this clock; the processes that create timers stamp
    // their creates with the real one.
    vyt::tm::cManualClock clock(false);
    cComSink sink;
    vyt::tm::cVytTimerService service(clock, sink, 1);
    for (;;)
    {
        char buf[4096];
        VytComMsg_t msg{0, 0, sizeof(buf), buf};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != 0)
            continue;
        if (msg.type == VYT_TEST_TM_STOP)
            ::_exit(0);
        if (msg.type == VYT_TEST_TM_ADVANCE && msg.length == 4)
        {
            std::int32_t ms = 0;
            std::memcpy(&ms, buf, 4);
            clock.advanceMs(ms);
            service.runDue();
            // Asked as a request: answered once the due timers' expiries
            // are sent, so that the asker finds them counted in its queue.
            if (info.replyExpected != 0)
            {
                VytComMsg_t answer{VYT_TEST_TM_ADVANCE, VYT_COM_MSG_VERSION, 4, &ms};
                VytComReply(&info, &answer);
            }
            continue;
        }
        if (msg.type >= vyt::nm::CTL_REGISTERED && msg.type <= vyt::nm::CTL_QUEUE_TAKE)
        {
            // The host holds the node daemon's name: a process of the test
            // registering, attaching or joining an alias asks it first and
            // would otherwise wait out its time-out. Accept those; there are
            // no stand-alone queues here.
            const bool queue = msg.type >= vyt::nm::CTL_QUEUE_CHANGE;
            vyt::nm::sCtlResult result{queue ? VytFailure : VytSuccess, queue ? VYT_EUNAVAIL : 0};
            VytComMsg_t answer{msg.type, VYT_COM_MSG_VERSION, sizeof result, &result};
            VytComReply(&info, &answer);
            continue;
        }
        std::string reply;
        if (service.handleRequest(msg.type, buf, msg.length, info.senderName, reply) && !reply.empty())
        {
            VytComMsg_t answer{vyt::tm::VYT_MSG_TM_REPLY, VYT_COM_MSG_VERSION, static_cast<std::int32_t>(reply.size()),
                               reply.data()};
            VytComReply(&info, &answer);
        }
    }
}

pid_t forkManualClockTimerHost()
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The host ends with the test process, however that ends: a host
        // left behind would hold the test's output open.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        runManualClockTimerHost();
    }
    return pid;
}

bool waitTimerHostUp()
{
    // The host is up once its queue is fully available.
    for (int i = 0; i < 5000; ++i)
    {
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo(VYT_TM_SERVICE_NAME, &qi) == 0 && qi.state >= VYT_COM_QUEUE_DIRECT)
            return true;
        ::usleep(1000);
    }
    return false;
}

int advanceTimerHost(std::int32_t ms)
{
    return send(VYT_TM_SERVICE_NAME, VYT_TEST_TM_ADVANCE, &ms, 4);
}

int advanceTimerHostSettled(std::int32_t ms, int boundMs)
{
    VytComMsg_t msg{VYT_TEST_TM_ADVANCE, VYT_COM_MSG_VERSION, 4, &ms};
    char none[16];
    VytComMsg_t reply{0, 0, sizeof none, none};
    return VytComSendReceive(VYT_TM_SERVICE_NAME, &msg, boundMs, &reply) == 0 ? 0 : -1;
}
} // namespace vyttest
