// The node daemon's timer service: serves the VytTm* requests of the node's
// processes (sent to the daemon's name) and delivers expiries on the
// monotonic clock from the daemon's loop. In a pair it also mirrors its
// timers to the partner and keeps the partner's (VytTmMirror.h).
#include "VytClock.h"
#include "VytNodeService.h"
#include "VytTmComSink.h"
#include "VytTmMirror.h"
#include "VytTmProtocol.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace vyt::tm
{
namespace
{
class cTimerNodeService;
cTimerNodeService* g_service = nullptr;   // the daemon's one instance (daemon thread only)
iTmMirrorLink* g_link = nullptr;

class cTimerNodeService : public cVytNodeService
{
public:
    ~cTimerNodeService() override
    {
        if (g_service == this)
            g_service = nullptr;
    }

    const char* name() const override { return "timers"; }

    bool start(const sVytNodeContext& context) override
    {
        m_log = context.log;
        m_nodeId = context.nodeId;
        m_partnerId = 3 - context.nodeId;
        m_service = std::make_unique<cVytTimerService>(m_clock, m_sink, context.nodeId);
        // Numbers go on from the wall clock (ms, 32 bits): a restarted daemon
        // does not reuse the ids its previous run handed out, which the
        // partner may have adopted.
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        m_service->seedNumbers(static_cast<std::uint32_t>(ts.tv_sec * 1000LL + ts.tv_nsec / 1000000));
        m_service->setChangeHook([this](const VytTmTimerId& id, bool added) { ownChanged(id, added); });
        m_adopted = std::make_unique<cVytTimerService>(m_clock, m_sink, m_partnerId);
        // An adopted timer that ends here (expiry, cancel) is still the
        // partner's to give up when it comes back.
        m_adopted->setChangeHook([this](const VytTmTimerId& id, bool added) {
            if (!added && m_endedAdopted.size() < MAX_SHADOWS)
                m_endedAdopted.push_back(id);
        });
        g_service = this;
        return true;
    }

    void stop() override
    {
        if (g_service == this)
            g_service = nullptr;
    }

    bool handle(const VytComMsg_t& msg, const VytComMsgInfo_t& info) override
    {
        if (!((msg.type >= VYT_MSG_TM_CREATE_REQ && msg.type <= VYT_MSG_TM_CANCELALL_REQ) ||
              (msg.type >= VYT_MSG_TM_LEASE_REQ && msg.type <= VYT_MSG_TM_CREATE_ID_AT)) ||
            !m_service)
            return false;
        std::string reply;
        if (!serve(msg.type, msg.data, msg.length, info.senderName, reply))
        {
            if (m_log)
                m_log("timers: malformed request from \"" + std::string(info.senderName) + "\" dropped");
            return true;
        }
        reportRefused(info);
        if (info.replyExpected != 0 && !reply.empty())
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
        std::int64_t ns = m_service && !m_holdOwn ? m_service->nextDeadlineNs() : -1;
        const std::int64_t adopted = m_adopted ? m_adopted->nextDeadlineNs() : -1;
        if (ns < 0 || (adopted >= 0 && adopted < ns))
            ns = adopted;
        if (!vyt::movedClockActive())
            return ns < 0 ? tClock::time_point::max() : tClock::time_point(std::chrono::nanoseconds(ns));
        // On a moved clock a deadline lies offset ahead of the steady clock,
        // and the offset may jump at any time (vytclock): look again soon.
        const tClock::time_point soon = tClock::now() + std::chrono::milliseconds(MOVED_CLOCK_POLL_MS);
        if (ns < 0)
            return soon;
        return std::min(soon, tClock::time_point(std::chrono::nanoseconds(ns - vyt::movedClockOffsetNs())));
    }

    void tick(tClock::time_point) override
    {
        if (m_service && !m_holdOwn)
            m_service->runDue();
        if (m_adopted)
            m_adopted->runDue();
    }

    // ---- mirroring ----------------------------------------------------------

    void hold(bool on) { m_holdOwn = on; }

    void partnerUp(bool up, bool adopt)
    {
        if (!m_service)
            return;
        m_partnerUp = up;
        if (up)
        {
            m_shadows.clear();
            for (const VytTmTimerId& id : m_service->timerIds())
                ownChanged(id, true);
            // One node owns each timer: the partner gives up its copies of
            // what runs here and of what ended here (a one-shot fired here
            // must not fire there again).
            if (g_link != nullptr)
            {
                for (const VytTmTimerId& id : m_adopted->timerIds())
                    g_link->timerRemoved(id);
                for (const VytTmTimerId& id : m_endedAdopted)
                    g_link->timerRemoved(id);
            }
            m_endedAdopted.clear();
            return;
        }
        if (!adopt)
        {
            // This node was the one gone: its partner runs the timers.
            m_shadows.clear();
            return;
        }
        // The partner is gone: its timers run here from now on.
        const std::int64_t now = m_clock.nowNs();
        int adopted = 0;
        for (const auto& [number, s] : m_shadows)
        {
            std::int64_t deadline = s.m_deadline;
            if ((s.m_option & VYT_TM_OPT_REPEAT) != 0 && deadline <= now)
            {
                // The next point of its period grid after now.
                const std::int64_t period = std::int64_t(s.m_durationMs) * 1000000;
                deadline += ((now - deadline) / period + 1) * period;
            }
            if (m_adopted->adopt(s.m_id, s.m_receiver.c_str(), s.m_kind, s.m_durationMs, s.m_option, s.m_userData,
                                 deadline) == 0)
                ++adopted;
        }
        if (m_log && !m_shadows.empty())
            m_log("timers: " + std::to_string(adopted) + " timer(s) of node " + std::to_string(m_partnerId) +
                  " adopted");
        m_shadows.clear();
    }

    bool partnerAdded(const sTmMirrorTimer& t)
    {
        std::uint32_t number = 0;
        if (!m_service || !partnerNumber(t.m_id, number))
            return false;
        const size_t len = strnlen(t.m_receiver, sizeof t.m_receiver);
        if (len == 0 || len >= sizeof t.m_receiver || t.m_durationMs < 0 || t.m_remainingMs < 0 ||
            t.m_remainingMs > std::int64_t(INT32_MAX) || ((t.m_option & VYT_TM_OPT_REPEAT) != 0 && t.m_durationMs == 0))
            return false;
        if (m_shadows.size() >= MAX_SHADOWS && m_shadows.count(number) == 0)
            return false;
        sShadow& s = m_shadows[number];
        s.m_id = t.m_id;
        s.m_receiver.assign(t.m_receiver, len);
        s.m_kind = t.m_kind;
        s.m_option = t.m_option;
        s.m_durationMs = t.m_durationMs;
        s.m_deadline = m_clock.nowNs() + t.m_remainingMs * 1000000;
        std::memcpy(s.m_userData, t.m_userData, VYT_TM_USER_DATA_SIZE);
        return true;
    }

    bool partnerRemoved(const VytTmTimerId& id)
    {
        std::uint32_t number = 0;
        if (!m_service)
            return false;
        if (partnerNumber(id, number))
        {
            m_shadows.erase(number);
            return true;
        }
        // A shadow of one of ours was cancelled on the partner's node.
        if (id.m_bytes[1] == m_nodeId && id.m_bytes[2] == VYT_TM_ID_FLAG)
        {
            m_service->cancel(id);
            return true;
        }
        return false;
    }

private:
    struct sShadow
    {
        VytTmTimerId m_id;
        std::string m_receiver;
        std::int32_t m_kind = 0;
        std::int32_t m_option = 0;
        std::int32_t m_durationMs = 0;
        std::int64_t m_deadline = 0;   // of the next expiry on this node's clock
        std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];
    };
    static constexpr size_t MAX_SHADOWS = 1u << 20;   // as many as a service holds
    static constexpr int MOVED_CLOCK_POLL_MS = 20;    // how soon a moved clock's jump is seen

    bool partnerNumber(const VytTmTimerId& id, std::uint32_t& number) const
    {
        if (id.m_bytes[1] != m_partnerId || id.m_bytes[2] != VYT_TM_ID_FLAG)
            return false;
        number = VytTmTimerNumber(id);
        return number != 0;
    }

    void ownChanged(const VytTmTimerId& id, bool added)
    {
        if (g_link == nullptr || !m_partnerUp)
            return;
        if (!added)
        {
            g_link->timerRemoved(id);
            return;
        }
        VytTmTimerInfo_t info;
        if (m_service->check(id, info) != 0)
            return;
        sTmMirrorTimer t{};
        t.m_id = id;
        std::memcpy(t.m_receiver, info.m_receiver, sizeof t.m_receiver);
        t.m_receiver[sizeof t.m_receiver - 1] = '\0';
        t.m_kind = info.m_kind;
        t.m_option = info.m_option;
        t.m_durationMs = info.m_durationMs;
        t.m_remainingMs = info.m_remainingMs;
        std::memcpy(t.m_userData, info.m_userData, VYT_TM_USER_DATA_SIZE);
        g_link->timerAdded(t);
    }

    // A create with an id that the own service refused (a process that used
    // a number outside its block: it gets no answer) is logged, the first
    // and then every 1000th.
    void reportRefused(const VytComMsgInfo_t& info)
    {
        const std::uint64_t refused = m_service->refusedCreates();
        if (refused == m_refusedSeen)
            return;
        const std::uint64_t before = m_refusedSeen;
        m_refusedSeen = refused;
        if (m_log && (before == 0 || before / 1000 != refused / 1000))
            m_log("timers: " + std::to_string(refused) + " timer(s) with an id outside the sender's block refused (last from \"" +
                  std::string(info.senderName) + "\")");
    }

    // Requests: those that name the partner's timers are served here, the
    // rest by the own service.
    bool serve(std::int32_t type, const void* body, std::int32_t length, const char* sender, std::string& reply)
    {
        if (type == VYT_MSG_TM_BATCH_ONEWAY)
        {
            const bool ok = forEachBatched(body, length, [&](std::int32_t t, const void* b, std::int32_t n) {
                return serve(t, b, n, sender, reply);
            });
            reply.clear();   // no answer
            return ok;
        }
        if (type == VYT_MSG_TM_CREATE_ID_AT && body != nullptr &&
            length == static_cast<std::int32_t>(sizeof(sTmCreateIdAtReq)))
        {
            // The stamp on this daemon's clock: a maker without the node's
            // moved clock counts from its monotonic time plus the offset now;
            // the offset a maker read counts only on a moved clock here.
            sTmCreateIdAtReq req;
            std::memcpy(&req, body, sizeof req);
            req.m_clockOffsetNs = !vyt::movedClockActive() ? 0
                                  : req.m_clockOffsetNs < 0 ? vyt::movedClockOffsetNs()
                                                            : req.m_clockOffsetNs;
            return m_service->handleRequest(type, &req, length, sender, reply);
        }
        sTmReply r{};
        if ((type == VYT_MSG_TM_CANCEL_REQ || type == VYT_MSG_TM_CHECK_REQ || type == VYT_MSG_TM_CANCEL_ONEWAY) &&
            body != nullptr && length == static_cast<std::int32_t>(sizeof(sTmIdReq)))
        {
            sTmIdReq req;
            std::memcpy(&req, body, sizeof req);
            std::uint32_t number = 0;
            if (!partnerNumber(req.m_timerId, number))
                return m_service->handleRequest(type, body, length, sender, reply);
            if (type == VYT_MSG_TM_CANCEL_ONEWAY)
            {
                cancelPartner(req.m_timerId, number);
                reply.clear();
                return true;
            }
            r.m_errno = type == VYT_MSG_TM_CANCEL_REQ ? cancelPartner(req.m_timerId, number)
                                                      : checkPartner(req.m_timerId, number, r.m_info);
        }
        else if (type == VYT_MSG_TM_CANCELALL_REQ)
        {
            sTmCancelAllReq req;
            if (body == nullptr || length != static_cast<std::int32_t>(sizeof req))
                return false;
            std::memcpy(&req, body, sizeof req);
            if (strnlen(req.m_receiver, sizeof req.m_receiver) >= sizeof req.m_receiver)
                return false;
            r.m_count = m_service->cancelAll(req.m_receiver) + m_adopted->cancelAll(req.m_receiver);
            for (auto it = m_shadows.begin(); it != m_shadows.end();)
            {
                if (it->second.m_receiver == req.m_receiver)
                {
                    if (g_link != nullptr)
                        g_link->timerRemoved(it->second.m_id);
                    it = m_shadows.erase(it);
                    ++r.m_count;
                }
                else
                    ++it;
            }
            r.m_errno = r.m_count > 0 ? 0 : VYT_ENOENT;
        }
        else
            return m_service->handleRequest(type, body, length, sender, reply);
        reply.assign(reinterpret_cast<const char*>(&r), sizeof r);
        return true;
    }

    int cancelPartner(const VytTmTimerId& id, std::uint32_t number)
    {
        if (m_adopted->cancel(id) == 0)
            return 0;
        const auto it = m_shadows.find(number);
        if (it == m_shadows.end())
            return VYT_EINVAL;
        m_shadows.erase(it);
        // The timer runs on the partner: it is cancelled there too.
        if (g_link != nullptr)
            g_link->timerRemoved(id);
        return 0;
    }

    int checkPartner(const VytTmTimerId& id, std::uint32_t number, VytTmTimerInfo_t& info) const
    {
        if (m_adopted->check(id, info) == 0)
            return 0;
        const auto it = m_shadows.find(number);
        if (it == m_shadows.end())
            return VYT_EINVAL;
        const sShadow& s = it->second;
        std::memset(&info, 0, sizeof info);
        info.m_timerId = id;
        std::memcpy(info.m_receiver, s.m_receiver.data(), s.m_receiver.size());
        info.m_kind = s.m_kind;
        info.m_option = s.m_option;
        info.m_durationMs = s.m_durationMs;
        std::int64_t left = s.m_deadline - m_clock.nowNs();
        if (left < 0 && (s.m_option & VYT_TM_OPT_REPEAT) != 0)
        {
            const std::int64_t period = std::int64_t(s.m_durationMs) * 1000000;
            left = period - ((-left) % period);
        }
        info.m_remainingMs = left < 0 ? 0 : static_cast<std::int32_t>(left / 1000000);
        std::memcpy(info.m_userData, s.m_userData, VYT_TM_USER_DATA_SIZE);
        return 0;
    }

    cNodeClock m_clock;
    cComSink m_sink;
    std::unique_ptr<cVytTimerService> m_service;
    std::unique_ptr<cVytTimerService> m_adopted;   // the partner's timers that run here
    std::map<std::uint32_t, sShadow> m_shadows;    // the partner's timers while its link is up
    std::vector<VytTmTimerId> m_endedAdopted;     // adopted timers that ended here since the link went down
    bool m_partnerUp = false;
    bool m_holdOwn = false;
    std::uint64_t m_refusedSeen = 0;
    int m_nodeId = 1;
    int m_partnerId = 2;
    std::function<void(const std::string&)> m_log;
};
} // namespace

void tmMirrorAttach(iTmMirrorLink* link) { g_link = link; }

void tmMirrorPartnerUp(bool up, bool adopt)
{
    if (g_service != nullptr)
        g_service->partnerUp(up, adopt);
}

void tmMirrorHold(bool hold)
{
    if (g_service != nullptr)
        g_service->hold(hold);
}

bool tmMirrorPartnerAdded(const sTmMirrorTimer& timer)
{
    return g_service != nullptr && g_service->partnerAdded(timer);
}

bool tmMirrorPartnerRemoved(const VytTmTimerId& id)
{
    return g_service != nullptr && g_service->partnerRemoved(id);
}
} // namespace vyt::tm

using vyt::tm::cTimerNodeService;
VYT_NODE_SERVICE(cTimerNodeService);
