// Hunt-group (MLHG) data: one row per hunt group, named by its pilot DN,
// with its hunt sequence (4 is the manual sequence that an application may
// control) and its hunting mode (manual while an application controls the
// group, start-up mode otherwise). Kept in the node database, table
//   mlhg_group(pilot_dn PK, hunt_sequence, manual_mode)
// and seeded at install or by tests through mlhgSeedGroup.
#pragma once

#include <cstdint>

namespace MLHG
{
enum eMlhgResult : int
{
    MLHG_OK = 0,
    MLHG_BAD_ARGUMENT = 1,
    MLHG_DB_FAILURE = 2,
    MLHG_NO_SUCH_GROUP = 3,
};

constexpr int MLHG_PILOT_SIZE = 31;
constexpr int32_t MLHG_HUNT_SEQUENCE_MANUAL = 4;

struct MlhgData
{
    char pilotDn[MLHG_PILOT_SIZE];
    int32_t huntSequence;
    bool manualMode;
};

class MlhgTblModifier
{
public:
    // Fills data for the pilot: MLHG_OK, MLHG_NO_SUCH_GROUP, MLHG_BAD_ARGUMENT
    // (null, empty or longer than 30 characters), MLHG_DB_FAILURE.
    static int getMlhg(const char* pilot, MlhgData& data);
    // Sets the group's hunting mode (true manual, false start-up mode); the
    // same results.
    static int changeMlhgHuntMode(const char* pilot, bool manual);
    // Whether calls wait in the queue of the hunt group whose pilot has the
    // subscriber index `terminal` (the pilot's subscriber-service record):
    // answer is set true when at least one does, false when none does or the
    // index has no queue. MLHG_OK or MLHG_DB_FAILURE (answer untouched).
    static int checkCallInQueueForTerminal(uint32_t terminal, bool& answer);
};

// Whether the DN is the pilot of a hunt group.
bool isMlhgGroup(const char* dn);

// Install-time seeding (and tests): the group starts in start-up mode.
int mlhgSeedGroup(const char* pilot, int32_t huntSequence);
// The number of calls queued at the hunt group of a pilot's subscriber
// index, as the hunt-group service keeps it (tests seed it).
int mlhgSetQueuedCalls(uint32_t terminal, int32_t count);
} // namespace MLHG
