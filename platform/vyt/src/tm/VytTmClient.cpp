// The VytTm* calls. On a node (VYT_TM_SERVICE_NAME has a queue) each call is a
// request to the node daemon's timer service. Without one, the STAND-ALONE
// mode: a timer service on a thread of this process, delivering expiries
// through VytComSendMessage (see VytTm.h).
#include "VytCom.h"
#include "VytTmComSink.h"
#include "VytPaths.h"
#include "VytTmProtocol.h"

#include <cstdlib>
#include <memory>
#include <mutex>

namespace vyt::tm
{
namespace
{
constexpr int kRequestTimeoutMs = 2000;

struct sStandAlone
{
    cMonotonicClock m_clock;
    cComSink m_sink;
    cVytTimerService m_service{m_clock, m_sink, vyt::nodeId()};
    cVytTimerThread m_thread{m_service, m_clock};
};

enum class eMode
{
    Unknown,
    Daemon,
    StandAlone
};

std::mutex gModeMutex;
eMode gMode = eMode::Unknown;
sStandAlone* gStandAlone = nullptr;  // lives until the process ends

eMode mode()
{
    std::lock_guard<std::mutex> g(gModeMutex);
    if (gMode == eMode::Unknown)
    {
        VytComQueueInfo_t qi{};
        const int savedErrno = VytErrno;
        if (VytComQueueInfo(VYT_TM_SERVICE_NAME, &qi) == VytSuccess && qi.state >= VYT_COM_QUEUE_DIRECT)
        {
            gMode = eMode::Daemon;
        }
        else
        {
            gMode = eMode::StandAlone;
            gStandAlone = new sStandAlone();
        }
        VytErrno = savedErrno;
    }
    return gMode;
}

// One request to the daemon's service; 0 or an error number, reply filled.
int request(std::int32_t type, const void* body, std::int32_t length, sTmReply& reply)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(body)};
    VytComMsg_t answer{0, 0, static_cast<std::int32_t>(sizeof(reply)), &reply};
    if (VytComSendReceive(VYT_TM_SERVICE_NAME, &msg, kRequestTimeoutMs, &answer) != VytSuccess)
        return VytErrno;
    if (answer.length != static_cast<std::int32_t>(sizeof(reply)))
        return VYT_EINVAL;
    return reply.m_errno;
}
} // namespace
} // namespace vyt::tm

using namespace vyt::tm;

VytResult_t VytTmInit(void)
{
    mode();
    return VytSuccess;
}

VytResult_t VytTmFastInit(void) { return VytTmInit(); }

VytResult_t VytTmCreateTimer(VytTmTimerId** id, const char* receiver, int kind, std::int32_t durationMs, int option,
                             const void* userData)
{
    if (id == nullptr || receiver == nullptr || strnlen(receiver, VYT_TM_MAX_RECEIVER) >= VYT_TM_MAX_RECEIVER)
        return vytFail(VYT_EINVAL);
    // The id handed back is allocated first, so that a failed allocation
    // never leaves a timer behind that nobody can cancel.
    auto* copy = static_cast<VytTmTimerId*>(std::malloc(sizeof(VytTmTimerId)));
    if (copy == nullptr)
        return vytFail(VYT_TM_ENOSPC);
    VytTmTimerId newId{};
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.create(receiver, kind, durationMs, option, userData, newId);
    }
    else
    {
        sTmCreateReq req{};
        std::memcpy(req.m_receiver, receiver, strnlen(receiver, VYT_TM_MAX_RECEIVER));
        req.m_kind = kind;
        req.m_durationMs = durationMs;
        req.m_option = option;
        if (userData != nullptr)
            std::memcpy(req.m_userData, userData, VYT_TM_USER_DATA_SIZE);
        sTmReply reply{};
        rc = request(VYT_MSG_TM_CREATE_REQ, &req, sizeof(req), reply);
        newId = reply.m_timerId;
    }
    if (rc != 0)
    {
        std::free(copy);
        return vytFail(rc);
    }
    *copy = newId;
    *id = copy;
    return VytSuccess;
}

VytResult_t VytTmCancelTimer(const VytTmTimerId* id)
{
    if (id == nullptr)
        return vytFail(VYT_EINVAL);
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.cancel(*id);
    }
    else
    {
        sTmIdReq req{*id};
        sTmReply reply{};
        rc = request(VYT_MSG_TM_CANCEL_REQ, &req, sizeof(req), reply);
    }
    return rc == 0 ? VytSuccess : vytFail(rc);
}

VytResult_t VytTmCheckTimer(const VytTmTimerId* id, VytTmTimerInfo_t** info)
{
    if (id == nullptr)
        return vytFail(VYT_EINVAL);
    sTmReply reply{};
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.check(*id, reply.m_info);
    }
    else
    {
        sTmIdReq req{*id};
        rc = request(VYT_MSG_TM_CHECK_REQ, &req, sizeof(req), reply);
    }
    if (rc != 0)
        return vytFail(rc);
    if (info != nullptr)
    {
        auto* copy = static_cast<VytTmTimerInfo_t*>(std::malloc(sizeof(VytTmTimerInfo_t)));
        if (copy == nullptr)
            return vytFail(VYT_TM_ENOSPC);
        *copy = reply.m_info;
        *info = copy;
    }
    return VytSuccess;
}

VytResult_t VytTmCancelAll(const char* receiver, int selector)
{
    if (receiver == nullptr || strnlen(receiver, VYT_TM_MAX_RECEIVER) >= VYT_TM_MAX_RECEIVER)
        return vytFail(VYT_EINVAL);
    int rc = 0;
    if (mode() == eMode::StandAlone)
    {
        rc = gStandAlone->m_service.cancelAll(receiver) > 0 ? 0 : VYT_ENOENT;
    }
    else
    {
        sTmCancelAllReq req{};
        std::memcpy(req.m_receiver, receiver, strnlen(receiver, VYT_TM_MAX_RECEIVER));
        req.m_selector = selector;
        sTmReply reply{};
        rc = request(VYT_MSG_TM_CANCELALL_REQ, &req, sizeof(req), reply);
    }
    return rc == 0 ? VytSuccess : vytFail(rc);
}
