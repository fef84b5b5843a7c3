// The accumulated member status of a hunt group, from its members' status
// words.
#include "MlhgTbl.h"

#include <list>
#include <string>

namespace MLHG
{
int MlhgTblModifier::getHuntGroupAllMembersBusyStatus(const char* pilot, int32_t& status)
{
    MlhgData group{};
    const int rc = getMlhg(pilot, group);
    if (rc != MLHG_OK)
        return rc;
    std::list<std::string> members;
    int count = 0;
    if (getAgentList(pilot, members, count) != MLHG_OK)
        return MLHG_DB_FAILURE;
    bool allBusy = !members.empty();
    for (const std::string& m : members)
    {
        // A member without a status word is idle.
        uint16_t word = 0;
        if (getAgentStatus(m.c_str(), word) != MLHG_OK)
            word = 0;
        if ((word & (MLHG_TERM_BUSY | MLHG_HUNT_MAKE_BUSY)) == 0)
            allBusy = false;
    }
    status = allBusy ? MLHG_ALL_MEMBERS_BUSY : MLHG_MEMBER_AVAILABLE;
    return MLHG_OK;
}
} // namespace MLHG
