// The node manager calls (VytNm*) and the control requests behind them.
#include "VytNm.h"

#include "../com/VytComEndpoint.h"
#include "../com/VytComNames.h"
#include "../com/VytComProcess.h"
#include "VytNmCtl.h"
#include "VytPaths.h"

#include <cstdlib>
#include <cstring>

namespace vyt::nm
{
namespace
{
// How long a client waits for the daemon to answer a control request.
constexpr int CTL_TIMEOUT_MS = 3000;
} // namespace

// Judges by the error number alone, so it must see the ___VytErrno of the ctlCall that has just
// failed. VYT_EUNAVAIL also comes from ctlCall itself when an answer is too short to hold an
// sCtlResult; callers then act as if no daemon ran.
bool noDaemon(int err) { return err == VYT_ENOTARGET || err == VYT_EUNAVAIL; }

// VytFailure means that no usable answer came. A request the daemon refused still returns
// VytSuccess, with the refusal in *result. extraLen goes in as the capacity of extra and comes out
// as the number of bytes copied.
VytResult_t ctlCall(int32_t type, const std::string& name, int32_t value, sCtlResult* result, void* extra,
                    int32_t* extraLen)
{
    sCtlRequest req{};
    // The request is zeroed and its last name byte is left alone, so a name cut at 67 bytes is
    // still terminated.
    std::strncpy(req.name, name.c_str(), sizeof req.name - 1);
    req.value = value;
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, sizeof req, &req};
    VytComMsg_t reply{0, 0, 0, nullptr};
    if (VytComSendReceive(DAEMON_NAME, &msg, CTL_TIMEOUT_MS, &reply) != VytSuccess)
        return VytFailure;
    const int32_t len = reply.length;
    const char* body = static_cast<const char*>(reply.data);
    // The reply buffer belongs to this call from here on: each way out has to free it.
    if (len < static_cast<int32_t>(sizeof(sCtlResult)))
    {
        std::free(reply.data);
        return vytFail(VYT_EUNAVAIL);
    }
    std::memcpy(result, body, sizeof *result);
    if (extra != nullptr && extraLen != nullptr)
    {
        const int32_t more = len - static_cast<int32_t>(sizeof(sCtlResult));
        // An answer of 108 bytes leaves 100 after the 8 of sCtlResult; with *extraLen at 64 the
        // call fails and extra stays untouched, although *result is already filled.
        if (more > *extraLen)
        {
            std::free(reply.data);
            return vytFail(VYT_EOVERFLOW);
        }
        std::memcpy(extra, body + sizeof(sCtlResult), static_cast<size_t>(more));
        *extraLen = more;
    }
    std::free(reply.data);
    return VytSuccess;
}

void notifyRegistered(const std::string& name, int options)
{
    // The daemon would otherwise wait for an answer that only it can give.
    if (name == DAEMON_NAME)
        return;
    const int saved = ___VytErrno;
    sCtlResult result{};
    ctlCall(CTL_REGISTERED, name, options, &result);
    ___VytErrno = saved;   // the daemon's absence does not fail a registration
}

void notifyUnregistered(const std::string& name)
{
    if (name == DAEMON_NAME)
        return;
    const int saved = ___VytErrno;
    sCtlResult result{};
    ctlCall(CTL_UNREGISTERED, name, 0, &result);
    ___VytErrno = saved;
}

namespace
{
// A control request whose daemon may be absent: success then.
VytResult_t tellDaemon(int32_t type, const std::string& name, int32_t value)
{
    sCtlResult result{};
    // No answer because no daemon runs counts as success, while a refusal by a running daemon
    // fails with the daemon's own error number.
    if (ctlCall(type, name, value, &result) != VytSuccess)
        return noDaemon(___VytErrno) ? VytSuccess : VytFailure;
    return result.result == VytSuccess ? VytSuccess : vytFail(result.err);
}
} // namespace
} // namespace vyt::nm

using namespace vyt::nm;

extern "C" VytResult_t VytNmAttach(VytNmAttachInfo_t* info)
{
    // The terminator is looked for first, because isValidName gets no array size.
    if (info == nullptr || std::memchr(info->name, '\0', sizeof info->name) == nullptr ||
        !vyt::com::isValidName(info->name))
        return vytFail(VYT_EINVAL);
    vyt::com::setAttachName(info->name);
    return tellDaemon(CTL_ATTACH, info->name, 0);
}

extern "C" VytResult_t VytNmDetach(int /*how*/)
{
    // Copied before the name is cleared, as the request still has to carry it.
    const std::string name = vyt::com::attachName();
    vyt::com::setAttachName("");
    return name.empty() ? VytSuccess : tellDaemon(CTL_DETACH, name, 0);
}

extern "C" VytResult_t VytNmReady(void)
{
    const auto endpoint = vyt::com::currentEndpoint();
    if (!endpoint)
        return vytFail(VYT_ENOTREG);
    // Set before the daemon is told, so the endpoint becomes available on a node without a daemon
    // too.
    endpoint->setState(VYT_COM_QUEUE_FULLY_AVAILABLE);
    return tellDaemon(CTL_READY, endpoint->name(), 0);
}

extern "C" VytResult_t VytNmGetOwnNodeId(int32_t* nodeId)
{
    if (nodeId == nullptr)
        return vytFail(VYT_EINVAL);
    *nodeId = vyt::nodeId();
    return VytSuccess;
}

extern "C" VytResult_t VytNmChangeAliasMembership(int mode)
{
    if (mode != VYT_NM_ALIAS_JOIN && mode != VYT_NM_ALIAS_LEAVE && mode != VYT_NM_ALIAS_RELEASE)
        return vytFail(VYT_EINVAL);
    const std::string name = vyt::com::ownName();
    if (name.empty())
        return vytFail(VYT_ENOTREG);
    const VytResult_t rc = tellDaemon(CTL_ALIAS, name, mode);
    // The daemon has published the new directory: this process's own next
    // sends must already see it.
    vyt::com::aliasDirectory(true);
    return rc;
}

extern "C" VytResult_t VytNmObserveProcess(const char* name)
{
    if (!vyt::com::isValidName(name))
        return vytFail(VYT_EINVAL);
    if (vyt::com::ownName().empty())
        return vytFail(VYT_ENOTREG);
    sCtlResult result{};
    // Unlike in tellDaemon, a missing daemon is an error here, and both of its error numbers are
    // reported as VYT_EUNAVAIL.
    if (ctlCall(CTL_OBSERVE, name, 0, &result) != VytSuccess)
        return noDaemon(___VytErrno) ? vytFail(VYT_EUNAVAIL) : VytFailure;
    return result.result == VytSuccess ? VytSuccess : vytFail(result.err);
}
