// The node daemon's timer service: serves the VytTm* requests of the node's
// processes (sent to the daemon's name) and delivers expiries on the
// monotonic clock from the daemon's loop.
#include "VytNodeService.h"
#include "VytTmComSink.h"
#include "VytTmProtocol.h"

#include <chrono>
#include <memory>

namespace vyt::tm
{
namespace
{
class cTimerNodeService : public cVytNodeService
{
public:
    const char* name() const override { return "timers"; }

    bool start(const sVytNodeContext& context) override
    {
        m_log = context.log;
        m_service = std::make_unique<cVytTimerService>(m_clock, m_sink, context.nodeId);
        return true;
    }

    bool handle(const VytComMsg_t& msg, const VytComMsgInfo_t& info) override
    {
        if (msg.type < VYT_MSG_TM_CREATE_REQ || msg.type > VYT_MSG_TM_CANCELALL_REQ || !m_service)
            return false;
        std::string reply;
        if (!m_service->handleRequest(msg.type, msg.data, msg.length, reply))
        {
            if (m_log)
                m_log("timers: malformed request from \"" + std::string(info.senderName) + "\" dropped");
            return true;
        }
        if (info.replyExpected != 0)
        {
            VytComMsg_t answer{VYT_MSG_TM_REPLY, VYT_COM_MSG_VERSION, static_cast<std::int32_t>(reply.size()),
                               reply.data()};
            VytComReply(&info, &answer);
        }
        return true;
    }

    tClock::time_point nextTick() const override
    {
        // CLOCK_MONOTONIC is the steady clock's clock.
        const std::int64_t ns = m_service ? m_service->nextDeadlineNs() : -1;
        return ns < 0 ? tClock::time_point::max() : tClock::time_point(std::chrono::nanoseconds(ns));
    }

    void tick(tClock::time_point) override
    {
        if (m_service)
            m_service->runDue();
    }

private:
    cMonotonicClock m_clock;
    cComSink m_sink;
    std::unique_ptr<cVytTimerService> m_service;
    std::function<void(const std::string&)> m_log;
};
} // namespace
} // namespace vyt::tm

using vyt::tm::cTimerNodeService;
VYT_NODE_SERVICE(cTimerNodeService);
