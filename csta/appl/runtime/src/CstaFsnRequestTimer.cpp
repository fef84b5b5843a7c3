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

// The tag of a request: its 4-character invoke id followed by the decimal
// connection handle.
std::string keyOf(int32_t connHandle, const char* invokeId)
{
    return std::string(invokeId != nullptr ? invokeId : "") + std::to_string(connHandle);
}

constexpr std::size_t FSN_INVOKE_ID_LEN = 4;
} // namespace

bool CreateFsnRequestTimer(int32_t connHandle, const char* invokeId)
{
    const std::string key = keyOf(connHandle, invokeId);
    VytTmTimerId id{};
    if (!CstaCreateKeyedTimer(CSTA_TIMER_FSN_REQUEST, key.c_str(), CSTA_FSN_REQUEST_TIMEOUT_MS, id))
        return false;
    // A second request of the tag leaves the first one's timer recorded; its
    // own runs on unrecorded, and its expiry finds the tag ended.
    if (!running().emplace(key, id).second)
    {
        CSTA_WRN("Failed to insert FSN timer object in timer map.");
        return false;
    }
    return true;
}

bool CancelFsnRequestTimer(int32_t connHandle, const char* invokeId)
{
    const std::string key = keyOf(connHandle, invokeId);
    const auto it = running().find(key);
    if (it == running().end())
    {
        CSTA_ERR("no FSN or MLHG timer active for tag=%s, invokeId=%s, connectionHandle=%d", key.c_str(),
                 invokeId != nullptr ? invokeId : "", connHandle);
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
    if (std::strlen(key) <= FSN_INVOKE_ID_LEN)
        return;
    const std::string invokeId(key, FSN_INVOKE_ID_LEN);
    const int32_t handle = static_cast<int32_t>(std::strtol(key + FSN_INVOKE_ID_LEN, nullptr, 10));
    CSTA_INF("request of connection %d invoke id %s not answered in time", handle, invokeId.c_str());
    CstaVytMessage::CstaSendCSTAErrorToApplication("internalResourceBusy", invokeId.c_str(), handle,
                                                   cstatag::SystemResourceAvailability, "");
}

std::size_t CstaFsnRequestTimerCount() { return running().size(); }
