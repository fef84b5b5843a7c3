// Request timers of requests answered by the feature-status service or the
// hunt-group manager.
#include "CstaFsnRequestTimer.h"

#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"

#include <cstring>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
// The running timers by key (main thread only).
std::map<std::string, VytTmTimerId>& running()
{
    static std::map<std::string, VytTmTimerId> timers;
    return timers;
}

std::string keyOf(int32_t connHandle, const char* invokeId)
{
    return std::to_string(connHandle) + "/" + (invokeId != nullptr ? invokeId : "");
}
} // namespace

bool CreateFsnRequestTimer(int32_t connHandle, const char* invokeId)
{
    const std::string key = keyOf(connHandle, invokeId);
    if (running().count(key) != 0)
        CancelFsnRequestTimer(connHandle, invokeId);
    VytTmTimerId id{};
    if (!CstaCreateKeyedTimer(CSTA_TIMER_FSN_REQUEST, key.c_str(), CSTA_FSN_REQUEST_TIMEOUT_MS, id))
    {
        CSTA_ERR("request timer for %s could not be started", key.c_str());
        return false;
    }
    running()[key] = id;
    return true;
}

bool CancelFsnRequestTimer(int32_t connHandle, const char* invokeId)
{
    const auto it = running().find(keyOf(connHandle, invokeId));
    if (it == running().end())
    {
        CSTA_ERR("no FSN or MLHG timer active for tag=%s, invokeId=%s, connectionHandle=%d",
                 keyOf(connHandle, invokeId).c_str(), invokeId != nullptr ? invokeId : "", connHandle);
        return false;
    }
    const bool cancelled = CstaCancelKeyedTimer(it->second);
    if (!cancelled)
        CSTA_ERR("failed to cancel FSN or MLHG request timer for tag=%s, invokeId=%s, connectionHandle=%d",
                 it->first.c_str(), invokeId != nullptr ? invokeId : "", connHandle);
    running().erase(it);
    return cancelled;
}

void CstaFsnRequestTimeout(const char* key)
{
    if (key == nullptr || running().erase(key) == 0)
    {
        CSTA_ERR("received unknown FSN or MLHG request timer tag %s", key != nullptr ? key : "");
        return;
    }
    const char* slash = std::strchr(key, '/');
    if (slash == nullptr)
        return;
    const int32_t handle = static_cast<int32_t>(std::strtol(key, nullptr, 10));
    CSTA_INF("request of connection %d invoke id %s not answered in time", handle, slash + 1);
    CstaVytMessage::CstaSendCSTAErrorToApplication("internalResourceBusy", slash + 1, handle,
                                                   cstatag::SystemResourceAvailability, "");
}

std::size_t CstaFsnRequestTimerCount() { return running().size(); }
