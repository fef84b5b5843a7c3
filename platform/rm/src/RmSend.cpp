// Sending the bandwidth manager's requests and answers as platform
// messages, each kind as its own platform message type.
#include "RmRequests.h"
#include "VytCom.h"

#include <mutex>

namespace
{
// Sends requests to the bandwidth manager and answers to a named process, returning 0 on success
// and 1 on failure. Both public senders encode first, and an empty result or unknown platform type
// stops send() before the platform is called. The manager's name is shared state, read and
// replaced under gNameLock.
std::mutex gNameLock;
std::string gManagerName = "bwguard";

int send(const char* to, int32_t type, std::vector<unsigned char> bytes)
{
    if (to == nullptr || *to == '\0' || bytes.empty() || type == 0)
        return 1;
    // msg points into bytes, which as a by-value parameter lives until the send call has returned.
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
    return VytComSendMessage(to, &msg, 0) == VytSuccess ? 0 : 1;
}

std::vector<unsigned char> encodeAnswerBytes(const cRmResponseBase& answer)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(answer)));
    if (bytes.empty() || encodeRmMsg(answer, bytes.data(), static_cast<int>(bytes.size())) == 0)
        return {};
    return bytes;
}
} // namespace

void RM::setBandwidthManagerName(const std::string& name)
{
    std::lock_guard<std::mutex> hold(gNameLock);
    gManagerName = name;
}

// Returns a copy, so the name stays usable after the lock is released.
std::string RM::bandwidthManagerName()
{
    std::lock_guard<std::mutex> hold(gNameLock);
    return gManagerName;
}

int RM::SendRmRequest(eRmType target, eRmMsgType kind, const void* request)
{
    if (target != eRmTargetBandwidthManager || request == nullptr)
        return 1;
    std::vector<unsigned char> bytes;
    switch (kind)
    {
    // kind alone decides the cast, so it has to name the class request really points to.
    case eRmReserveRequest: bytes = encodeRmRequest(*static_cast<const cReserveResourceRequest*>(request)); break;
    case eRmUpdateRequest: bytes = encodeRmRequest(*static_cast<const cUpdateResourceRequest*>(request)); break;
    case eRmReleaseRequest: bytes = encodeRmRequest(*static_cast<const cReleaseResourceRequest*>(request)); break;
    default: return 1;
    }
    return send(bandwidthManagerName().c_str(), rmPlatformType(kind), std::move(bytes));
}

int RM::SendRmResponse(const char* process, eRmMsgType kind, const void* answer)
{
    if (answer == nullptr || (kind != eRmReserveResponse && kind != eRmUpdateResponse && kind != eRmReleaseResponse))
        return 1;
    const auto& a = *static_cast<const cRmResponseBase*>(answer);
    // An answer knows its own kind; without this test a mismatch would travel under the wrong
    // platform type.
    if (a.getMsgType() != kind)
        return 1;
    return send(process, rmPlatformType(kind), encodeAnswerBytes(a));
}
