// Request timers of internal-service requests relayed to the dispatcher
// process.
#include "CstaDispProcRequestTimer.h"

#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "InternalSvcErrorCode.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
// The running timers by key "<invoke id>/<handle>" (main thread only). A
// map of their own: a dispatcher's answer must never end a request timer of
// the feature-status service that happens to carry the same invoke id.
std::map<std::string, VytTmTimerId>& dispProcTimers()
{
    static std::map<std::string, VytTmTimerId> timers;
    return timers;
}

std::string dispProcKeyOf(int32_t connHandle, const char* invokeId)
{
    return std::string(invokeId != nullptr ? invokeId : "") + "/" + std::to_string(connHandle);
}
} // namespace

bool CreateDispProcRequestTimer(int32_t connHandle, const char* invokeId)
{
    const std::string key = dispProcKeyOf(connHandle, invokeId);
    if (dispProcTimers().count(key) != 0)
    {
        CSTA_WRN("Failed to insert DispProc timer object in timer map.");
        return false;
    }
    VytTmTimerId id{};
    if (!CstaCreateKeyedTimer(CSTA_TIMER_DISPPROC_REQUEST, key.c_str(), CSTA_DISPPROC_REQUEST_TIMEOUT_MS, id))
        return false;
    dispProcTimers()[key] = id;
    return true;
}

bool CancelDispProcRequestTimer(int32_t& connHandle, const char* invokeId)
{
    const std::string prefix = std::string(invokeId != nullptr ? invokeId : "") + "/";
    const auto it = dispProcTimers().lower_bound(prefix);
    if (it == dispProcTimers().end() || it->first.compare(0, prefix.size(), prefix) != 0)
    {
        CSTA_ERR("no DISPPROC timer active for invokeId=%s", invokeId != nullptr ? invokeId : "");
        return false;
    }
    connHandle = static_cast<int32_t>(std::strtol(it->first.c_str() + prefix.size(), nullptr, 10));
    if (!CstaCancelKeyedTimer(it->second))
        CSTA_ERR("failed to cancel DISPPROC request timer for invokeId=%s, connectionHandle=%d", invokeId,
                 connHandle);
    dispProcTimers().erase(it);
    return true;
}

void CstaDispProcRequestTimeout(const char* key)
{
    if (key == nullptr || dispProcTimers().erase(key) == 0)
        return;
    const char* slash = std::strchr(key, '/');
    if (slash == nullptr)
        return;
    const std::string invokeId(key, static_cast<std::size_t>(slash - key));
    const int32_t handle = static_cast<int32_t>(std::strtol(slash + 1, nullptr, 10));
    std::string text;
    if (!CreateInternalServiceErrorString(text, ISEC_INTERNAL_RESOURCE_BUSY, invokeId.c_str()))
        return;
    CstaVytMessage::CstaSendInternalXMLToApplication(text.data(), text.size(), handle, CSTA_APP_RESPONSE, "");
}

std::size_t CstaDispProcRequestTimerCount() { return dispProcTimers().size(); }
