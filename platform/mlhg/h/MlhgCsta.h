// Stand-in for the hunt-group manager's CSTA messages (platform message
// 0x1001A52 between ctigate and the manager "MLHG"): a make-busy request of
// an agent, in all its groups or in one, and the manager's answer. The
// manager keeps the state in the hunt-group tables of the data-access layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MLHG
{
constexpr int32_t MLHG_CSTA_MESSAGE_TYPE = 0x1001A52;
constexpr const char* MLHG_ALIAS = "MLHG";

// Kinds of the request: make-busy off (agent ready), on (agent not ready);
// the answer to either has kind 16.
constexpr int32_t MLHG_CSTA_HMB_OFF = 16;
constexpr int32_t MLHG_CSTA_HMB_ON = 17;
constexpr int32_t MLHG_CSTA_ANSWER = 16;

// The 76-byte message (little-endian). The answer fills the status word
// (bit 0x0002 make-busy) and the acknowledgement at 48 and 52.
struct sMlhgCstaMessage
{
    int32_t kind;             // 0
    char agent[31];           // 4: at most 30 characters
    uint8_t pad1;             // 35
    int32_t connHandle;       // 36
    char invokeId[5];         // 40: at most 4 characters
    char pilot[31];           // 45: one group, empty for all the agent's groups
};
static_assert(sizeof(sMlhgCstaMessage) == 76, "hunt-group CSTA message is 76 bytes");
constexpr std::size_t MLHG_ANSWER_STATUS_OFFSET = 48;
constexpr std::size_t MLHG_ANSWER_ACK_OFFSET = 52;

// The manager's handling of a request (len bytes at body) into answer (76
// bytes): the agent's make-busy is switched in the group or in all its
// groups and the answer acknowledges it with the agent's status word; an
// agent that is in no group (or in not that group) is answered negatively.
// False for a message that is no make-busy request (nothing to answer).
bool MlhgHandleCstaRequest(const void* body, std::size_t len, uint8_t (&answer)[sizeof(sMlhgCstaMessage)]);

// The manager's notice of an agent's make-busy in one group (platform
// messages 0x100132D on / 0x100132E off): pilot at 0, agent at 31, the
// agent's status word in that group at 64 (bit 0x0002 make-busy).
constexpr int32_t MLHG_NOTICE_HMB_ON = 0x100132D;
constexpr int32_t MLHG_NOTICE_HMB_OFF = 0x100132E;
constexpr std::size_t MLHG_NOTICE_SIZE = 68;
// The notice of the agent's current make-busy in the group: its type.
int32_t MlhgMakeBusyNotice(const char* pilot, const char* agent, uint8_t (&body)[MLHG_NOTICE_SIZE]);
} // namespace MLHG
