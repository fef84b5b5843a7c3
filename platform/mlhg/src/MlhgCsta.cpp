// The hunt-group manager's make-busy requests, applied to the hunt-group
// tables.
#include "MlhgCsta.h"

#include "MlhgTbl.h"

#include <cstring>
#include <list>
#include <string>

namespace MLHG
{
// Switches make-busy group by group, then derives the agent's overall status from all its groups.
// A request that matches no group still returns true, with the acknowledgement at 0.
bool MlhgHandleCstaRequest(const void* body, std::size_t len, uint8_t (&answer)[sizeof(sMlhgCstaMessage)])
{
    if (body == nullptr || len < sizeof(sMlhgCstaMessage))
        return false;
    sMlhgCstaMessage m;
    std::memcpy(&m, body, sizeof m);
    if (m.kind != MLHG_CSTA_HMB_OFF && m.kind != MLHG_CSTA_HMB_ON)
        return false;
    // The text may arrive without a terminator, so the last byte of each field is forced to NUL
    // before use as a C string.
    m.agent[sizeof m.agent - 1] = '\0';
    m.invokeId[sizeof m.invokeId - 1] = '\0';
    m.pilot[sizeof m.pilot - 1] = '\0';
    const bool on = m.kind == MLHG_CSTA_HMB_ON;
    bool ack = false;
    std::list<sMlhgInfoPerAgent> groups;
    int count = 0;
    // The table call stands left of ||, so it runs for each matching group even after one has
    // succeeded; one success is enough for ack.
    if (MlhgTblModifier::getMlhgInfoListPerAgent(m.agent, groups, count) == MLHG_OK)
        for (const sMlhgInfoPerAgent& g : groups)
            if (m.pilot[0] == '\0' || std::strcmp(g.pilotDn, m.pilot) == 0)
                ack = mlhgSetMemberInfo(g.pilotDn, m.agent, g.text, on) == MLHG_OK || ack;
    uint16_t status = 0;
    MlhgTblModifier::getAgentStatus(m.agent, status);
    // The agent's overall make-busy: on while it is made busy in a group.
    if (ack)
    {
        bool anyOn = false;
        MlhgTblModifier::getMlhgInfoListPerAgent(m.agent, groups, count);
        for (const sMlhgInfoPerAgent& g : groups)
            anyOn = anyOn || g.makeBusy;
        // Switching off one group while another is still on keeps bit 0x0002 set; the other status
        // bits are unchanged.
        status = static_cast<uint16_t>(anyOn ? (status | MLHG_HUNT_MAKE_BUSY) : (status & ~MLHG_HUNT_MAKE_BUSY));
        mlhgSetTerminalStatus(m.agent, status);
    }
    std::memset(answer, 0, sizeof answer);
    sMlhgCstaMessage a = m;
    a.kind = MLHG_CSTA_ANSWER;
    // Status at 48 and acknowledgement at 52 lie inside the pilot field (45 to 75), so it is
    // cleared before they are written.
    std::memset(a.pilot, 0, sizeof a.pilot);
    std::memcpy(answer, &a, sizeof a);
    std::memcpy(answer + MLHG_ANSWER_STATUS_OFFSET, &status, sizeof status);
    answer[MLHG_ANSWER_ACK_OFFSET] = ack ? 1 : 0;
    return true;
}
int32_t MlhgMakeBusyNotice(const char* pilot, const char* agent, uint8_t (&body)[MLHG_NOTICE_SIZE])
{
    std::memset(body, 0, sizeof body);
    uint16_t status = 0;
    MlhgTblModifier::getAgentHMBStatusForSpecificPilot(agent, pilot, status);
    // Copying at most 30 characters leaves the zeroed last byte of each 31-byte field as
    // terminator.
    std::strncpy(reinterpret_cast<char*>(body), pilot != nullptr ? pilot : "", 30);
    std::strncpy(reinterpret_cast<char*>(body) + 31, agent != nullptr ? agent : "", 30);
    const int32_t word = status;
    std::memcpy(body + 64, &word, sizeof word);
    return (status & MLHG_HUNT_MAKE_BUSY) != 0 ? MLHG_NOTICE_HMB_ON : MLHG_NOTICE_HMB_OFF;
}
} // namespace MLHG
