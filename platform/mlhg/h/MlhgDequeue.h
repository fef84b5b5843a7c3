// Stand-in for the hunt-group process's handling of a dequeue request: a
// call engine asks the process (alias "MLHG") to take a queued call out of a
// hunt group's queue towards a destination an application chose; the
// process answers the call's B-side CSTA model with the hunt group's
// decision, a CSTA information of kind 1 (hunt-group data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace MLHG
{
// The request: a call-engine information request of 9096 bytes.
constexpr std::size_t MLHG_DEQUEUE_REQUEST_SIZE = 9096;
constexpr int32_t MLHG_DEQUEUE_MESSAGE_ID = 22;  // information request
constexpr std::size_t MLHG_DEQUEUE_MODEL_OFFSET = 72;
constexpr std::size_t MLHG_DEQUEUE_PILOT_PROFILE_OFFSET = 80;
constexpr std::size_t MLHG_DEQUEUE_DEST_INDEX_OFFSET = 84;
constexpr std::size_t MLHG_DEQUEUE_DEST_ENDPOINT_OFFSET = 88;
constexpr std::size_t MLHG_DEQUEUE_DEST_KIND_OFFSET = 92;
constexpr std::size_t MLHG_DEQUEUE_WORD8_OFFSET = 104;
constexpr int32_t MLHG_DEQUEUE_WORD8 = 11;
// Destination kinds of the request.
constexpr int32_t MLHG_DEST_NONE = 0;
constexpr int32_t MLHG_DEST_SERVICE = 1;     // index: a service subindex
constexpr int32_t MLHG_DEST_SUBSCRIBER = 2;  // index: a subscriber or endpoint profile

// The hunt group's decisions the answer carries.
constexpr int32_t MLHG_DECISION_DEQUEUE = 6;          // to an agent of the group
constexpr int32_t MLHG_DECISION_DEQUEUE_OUTSIDE = 7;  // to a destination outside the group

// The hunt-group data of the answer (224 bytes, from offset 8 of the CSTA
// information's data): the pilot, the new destination, the decision and
// whether the destination is an agent of the group.
struct sMlhgDecision
{
    char pilotDn[16];          // 0: NUL-terminated
    uint8_t rsvd16[4];
    char newDestination[196];  // 20: NUL-terminated
    int32_t action;            // 216
    uint8_t isMember;          // 220
    uint8_t naaTimerEnabled;   // 221
    uint8_t rsvd222[2];
};
static_assert(sizeof(sMlhgDecision) == 224, "hunt-group data is 224 bytes");

// What a dequeue request asks for, as read from its bytes.
struct sMlhgDequeueRequest
{
    int32_t model = 0;           // the addressee of the answer
    int32_t pilotProfile = 0;
    int32_t destIndex = 0;
    int32_t destEndpoint = 0;
    int32_t destKind = 0;
    std::string engineAlias;     // where the answer goes
};

// Reads a dequeue request: false for anything else (another length, message
// or body mark, no sender alias).
bool MlhgReadDequeueRequest(const void* body, std::size_t len, sMlhgDequeueRequest& out);

// The hunt group's decision on a read request: the pilot named by its
// subscriber index; a subscriber destination of the pilot's group is an
// agent (dequeue), any other destination lies outside the group (dequeue
// outside). False (nothing to answer) when the pilot is unknown or is no
// hunt group, or when the request records no destination.
bool MlhgDecideDequeue(const sMlhgDequeueRequest& request, sMlhgDecision& decision);

// The whole answer to a dequeue request: the CSTA information (4596 bytes)
// addressed to the call's context and model, carrying the decision; `alias`
// receives the call engine to send it to. False when there is nothing to
// answer.
bool MlhgAnswerDequeueRequest(const void* body, std::size_t len, std::vector<uint8_t>& answer, std::string& alias);
} // namespace MLHG
