// Shared-appearance call data rows for the call engine's tests.
#include "UceCallDataRows.h"

#include <cstring>
#include <vector>

bool uceAddCallDataRows(const sCommonContextId& call, const char* first, const char* second, sUceCallDataRows& rows)
{
    rows.mine = SSAL::sCallData{};
    std::memcpy(rows.mine.m_contextName, call.contextName, sizeof rows.mine.m_contextName);
    rows.mine.m_contextType = call.contextType;
    rows.mine.m_callStatus = 5;
    std::strncpy(rows.mine.m_firstNumber, first, sizeof rows.mine.m_firstNumber - 1);
    std::strncpy(rows.mine.m_secondNumber, second, sizeof rows.mine.m_secondNumber - 1);
    rows.other = rows.mine;
    rows.other.m_contextName[15] ^= 0x5A;
    return SSAL::SsalCallDataModifier::addCallDataEntry(rows.mine, false) == SSAL::SSAL_OK &&
           SSAL::SsalCallDataModifier::addCallDataEntry(rows.other, false) == SSAL::SSAL_OK;
}

int uceCallDataRowCount(const SSAL::sCallData& row)
{
    std::vector<SSAL::sCallData> kept;
    if (SSAL::SsalCallDataModifier::readCallDatabyContextId(row.m_contextName, kept) != SSAL::SSAL_OK) return -1;
    return static_cast<int>(kept.size());
}

bool uceRemoveCallDataRows(const SSAL::sCallData& row)
{
    return SSAL::SsalCallDataModifier::removeCallDatabyContextId(row.m_contextName, row.m_callStatus) == SSAL::SSAL_OK;
}
