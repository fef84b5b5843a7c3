// Call data of shared bridged appearances: which calls a directory number
// shares with another, kept as rows of the node database so that every
// process of the node sees them. Rows are keyed by the call's context id.
#pragma once

#include <cstdint>
#include <vector>

namespace SSAL
{
enum : int
{
    SSAL_OK = 0,
    SSAL_DB_FAILURE = 1,
    SSAL_BAD_ARGUMENT = 2,
    SSAL_CALL_DATA_NOT_PRESENT = 11,
    SSAL_ENTRY_EXISTS = 22,
};

constexpr int SSAL_SECOND_NUMBER_SIZE = 31;  // at most 30 characters
constexpr int SSAL_FIRST_NUMBER_SIZE = 16;   // at most 15 characters

// One call-data record (zero-filled by its constructor).
struct sCallData
{
    char m_secondNumber[SSAL_SECOND_NUMBER_SIZE] = {};
    char m_firstNumber[SSAL_FIRST_NUMBER_SIZE] = {};
    uint8_t m_contextName[16] = {};
    int32_t m_contextType = 0;
    int32_t m_callStatus = 0;
    int32_t m_flag = 0;
};

class SsalCallDataModifier
{
public:
    // Adds the record (replacing an equal one: same numbers and context).
    // SSAL_BAD_ARGUMENT when a number is not terminated within its field.
    // `replicate`: the caller's wish that the partner node learns the change;
    // a single node keeps one database, so it changes nothing here.
    static int addCallDataEntry(const sCallData& record, bool replicate);
    // Removes the record with the same numbers and context;
    // SSAL_CALL_DATA_NOT_PRESENT when there is none.
    static int removeCallDataEntry(const sCallData& record, bool replicate);
    // Removes every record of the call with that status;
    // SSAL_CALL_DATA_NOT_PRESENT when there is none.
    static int removeCallDatabyContextId(const uint8_t (&contextName)[16], int32_t callStatus);
    // The records of a call, in the order they were added.
    static int readCallDatabyContextId(const uint8_t (&contextName)[16], std::vector<sCallData>& out);
};
} // namespace SSAL
