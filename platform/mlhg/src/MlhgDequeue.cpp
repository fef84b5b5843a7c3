// The hunt-group process's answer to a dequeue request.
#include "MlhgDequeue.h"

#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "UceBaseMsg.h"
#include "UceCsta.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace MLHG
{
namespace
{
// Copies the bytes because the offset need not be aligned for an int32_t. There is no bounds
// check: the caller must have checked the length first.
int32_t wordAt(const uint8_t* raw, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, raw + offset, sizeof v);
    return v;
}

// Cuts text to cap - 1 bytes and zeroes the rest, so the result is terminated; cap must be at
// least 1.
void copyText(char* out, std::size_t cap, const std::string& text)
{
    std::memset(out, 0, cap);
    std::memcpy(out, text.data(), std::min(text.size(), cap - 1));
}

// A failed lookup gives an empty string, which the callers treat as an unknown subscriber.
std::string subscriberOf(int32_t index)
{
    char id[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
    if (RSS::SubSvcTblModifier::readSubscriberIdFromIndex(index, id, sizeof id) != RSS::RSS_OK)
        return {};
    return std::string(id, strnlen(id, sizeof id));
}
} // namespace

// The exact length is checked before anything is read, which keeps the fixed offsets, the highest
// being 104, inside the body. On false, out may already hold an alias, so use it only after true.
bool MlhgReadDequeueRequest(const void* body, std::size_t len, sMlhgDequeueRequest& out)
{
    if (body == nullptr || len != MLHG_DEQUEUE_REQUEST_SIZE)
        return false;
    const auto* raw = static_cast<const uint8_t*>(body);
    cUceBaseMsg header;
    std::memcpy(static_cast<void*>(&header), raw, sizeof header);
    if (header.m_messageId != MLHG_DEQUEUE_MESSAGE_ID || wordAt(raw, MLHG_DEQUEUE_WORD8_OFFSET) != MLHG_DEQUEUE_WORD8)
        return false;
    const char* alias = header.m_sourceAliasName.aliasName;
    out.engineAlias.assign(alias, strnlen(alias, sizeof header.m_sourceAliasName.aliasName));
    if (out.engineAlias.empty())
        return false;
    out.model = wordAt(raw, MLHG_DEQUEUE_MODEL_OFFSET);
    out.pilotProfile = wordAt(raw, MLHG_DEQUEUE_PILOT_PROFILE_OFFSET);
    out.destIndex = wordAt(raw, MLHG_DEQUEUE_DEST_INDEX_OFFSET);
    out.destEndpoint = wordAt(raw, MLHG_DEQUEUE_DEST_ENDPOINT_OFFSET);
    out.destKind = wordAt(raw, MLHG_DEQUEUE_DEST_KIND_OFFSET);
    return true;
}

bool MlhgDecideDequeue(const sMlhgDequeueRequest& request, sMlhgDecision& decision)
{
    // The whole structure is later copied out as raw bytes, so the reserved bytes must be zeroed
    // too.
    std::memset(static_cast<void*>(&decision), 0, sizeof decision);
    const std::string pilot = subscriberOf(request.pilotProfile);
    // A pilot number of 16 or more characters is refused rather than cut, since a shortened number
    // could name another group.
    if (pilot.empty() || pilot.size() >= sizeof decision.pilotDn || !isMlhgGroup(pilot.c_str()))
    {
        std::fprintf(stderr, "mlhgd: dequeue for profile %d, which is no hunt group\n", request.pilotProfile);
        return false;
    }
    if (request.destKind != MLHG_DEST_SUBSCRIBER && request.destKind != MLHG_DEST_SERVICE)
    {
        std::fprintf(stderr, "mlhgd: dequeue from %s without a destination (kind %d)\n", pilot.c_str(),
                     request.destKind);
        return false;
    }
    copyText(decision.pilotDn, sizeof decision.pilotDn, pilot);
    // Outside is the default; only a subscriber found in the pilot's group changes it. A service
    // destination keeps it, with an empty newDestination.
    decision.action = MLHG_DECISION_DEQUEUE_OUTSIDE;
    if (request.destKind == MLHG_DEST_SUBSCRIBER)
    {
        const std::string destination = subscriberOf(request.destIndex);
        copyText(decision.newDestination, sizeof decision.newDestination, destination);
        uint16_t status = 0;
        // The lookup serves as the membership test: only its return code counts, not the status it
        // delivers. With pilot 7000 and its member 7101 the action becomes 6 and isMember 1; a
        // subscriber of another group stays at 7 and 0.
        if (!destination.empty() &&
            MlhgTblModifier::getAgentHMBStatusForSpecificPilot(destination.c_str(), pilot.c_str(), status) == MLHG_OK)
        {
            decision.action = MLHG_DECISION_DEQUEUE;
            decision.isMember = 1;
        }
    }
    return true;
}

// Reads, decides, then builds the message; answer and alias are written only once both earlier
// steps have succeeded.
bool MlhgAnswerDequeueRequest(const void* body, std::size_t len, std::vector<uint8_t>& answer, std::string& alias)
{
    sMlhgDequeueRequest request;
    sMlhgDecision decision;
    if (!MlhgReadDequeueRequest(body, len, request) || !MlhgDecideDequeue(request, decision))
        return false;
    cUceBaseMsg in;
    std::memcpy(static_cast<void*>(&in), body, sizeof in);
    auto info = std::make_unique<cCstaInformation>();
    // The sender's context becomes the destination, which leads the answer back to the call that
    // asked.
    info->m_destContext = in.m_sourceContext;
    copyText(info->m_sourceAliasName.aliasName, sizeof info->m_sourceAliasName.aliasName, "MLHG");
    info->m_traceFlag = in.m_traceFlag;
    info->m_traceId = in.m_traceId;
    info->m_callSide = request.model;  // the call's B-side CSTA model takes it
    info->m_setMask |= UCE_CSTA_SET_INFO_DATA;
    info->m_cstaInfoData.m_CstaInfoType = CSTAINFO_TYPE_MLHG;
    info->m_cstaInfoData.m_side = 1;
    std::memcpy(info->m_cstaInfoData.m_data, &decision, sizeof decision);
    // The message travels as the leading kFixedLength bytes of the object itself, so every field
    // must be set before this copy.
    answer.assign(reinterpret_cast<const uint8_t*>(info.get()),
                  reinterpret_cast<const uint8_t*>(info.get()) + cCstaInformation::kFixedLength);
    alias = request.engineAlias;
    return true;
}
} // namespace MLHG
