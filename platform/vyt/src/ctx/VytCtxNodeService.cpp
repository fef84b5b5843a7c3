// The node daemon's part of the context store: once a second it runs the
// records' audit timers and lifespans, sending the context timer message
// (0x60022) to each owner alias. (The replication queue is left for the
// partner link, which drains it with vyt::ctx::drainReplication.) The
// audits count on the node's moved clock (VytClock.h), as their deadlines do.
#include "VytClock.h"
#include "VytCom.h"
#include "VytCtx.h"
#include "VytCtxStore.h"
#include "VytNodeService.h"

#include <chrono>
#include <ctime>

namespace vyt::ctx
{
namespace
{
constexpr std::chrono::seconds kSweepInterval{1};

int sendNotice(const char* alias, int type, const void* body, int length)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(body)};
    return VytComSendMessage(alias, &msg, 2) == VytSuccess ? 0 : VytErrno;
}

class cContextNodeService : public cVytNodeService
{
public:
    const char* name() const override { return "contexts"; }

    bool start(const sVytNodeContext& context) override
    {
        if (processStore() == nullptr && context.log)
            context.log("contexts: the context store cannot be opened; context timers are not run");
        m_next = tClock::now() + kSweepInterval;
        return true;
    }

    bool handle(const VytComMsg_t&, const VytComMsgInfo_t&) override { return false; }

    tClock::time_point nextTick() const override { return m_next; }

    void tick(tClock::time_point now) override
    {
        const std::int64_t monoNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() +
            vyt::movedClockOffsetNs();
        sweepTimers(monoNs, static_cast<std::int64_t>(::time(nullptr)), sendNotice);
        m_next = now + kSweepInterval;
    }

private:
    tClock::time_point m_next{};
};
} // namespace
} // namespace vyt::ctx

using vyt::ctx::cContextNodeService;
VYT_NODE_SERVICE(cContextNodeService);
