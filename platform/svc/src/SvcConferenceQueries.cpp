// Conference questions of the services (SvcConferenceQueries.h).
#include "SvcConferenceQueries.h"

#include <cstring>

#include "SsalConfData.h"

namespace svcUtility
{
bool isConferenceSecure(uint32_t confId)
{
    SSAL::sConfData entry;
    return confId != 0 && SSAL::SsalConfDataModifier::getConfDataEntry(confId, entry) == SSAL::SSAL_OK &&
           entry.m_secure != 0;
}

bool findBridgedLineInConference(uint32_t confId, const char* number, SSAL::sParticipant& out)
{
    if (confId == 0 || number == nullptr || number[0] == '\0') return false;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(confId, participants) != SSAL::SSAL_OK) return false;
    for (const SSAL::sParticipant& p : participants) {
        if (p.m_keyset == 0 || p.m_onsExists == 1) continue;
        if (std::strncmp(p.m_lineNumber, number, sizeof p.m_lineNumber) != 0) continue;
        out = p;
        return true;
    }
    return false;
}
} // namespace svcUtility
