// Hunt-group (MLHG) data: one row per hunt group, named by its pilot DN,
// with its hunt sequence (4 is the manual sequence that an application may
// control) and its hunting mode (manual while an application controls the
// group, start-up mode otherwise). Kept in the node database, table
//   mlhg_group(pilot_dn PK, hunt_sequence, manual_mode)
// and seeded at install or by tests through mlhgSeedGroup.
#pragma once

#include <cstdint>
#include <list>
#include <string>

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

// Bits of a member's terminal status word.
enum MlhgTermStatus : uint16_t
{
    MLHG_TERM_BUSY = 0x0001,
    MLHG_HUNT_MAKE_BUSY = 0x0002,
    MLHG_STOP_HUNT = 0x0004,
    MLHG_POST_CALL_WORK = 0x0010,
    MLHG_LINE_ANSWERED = 0x0020,
    MLHG_PARALLEL_RINGING = 0x0200,
};

// A member's hunt-group terminal data.
struct MlhgTerminalData
{
    char memberDn[MLHG_PILOT_SIZE];
    uint8_t attendantFlag;   // non-zero: the member is an attendant (an ACD agent)
    uint16_t status;         // the terminal status word
};

// One group of an agent as the manager lists it per agent: the pilot, a
// second text of the group entry, the agent's make-busy flag there.
struct sMlhgInfoPerAgent
{
    char pilotDn[MLHG_PILOT_SIZE];
    char text[MLHG_PILOT_SIZE];
    bool makeBusy;
};

struct MlhgData
{
    char pilotDn[MLHG_PILOT_SIZE];
    int32_t huntSequence;
    bool manualMode;
    int32_t postCallTimer;   // the group's post-call work timer, 0 none
};

class MlhgTblModifier
{
public:
    // Fills data for the pilot: MLHG_OK, MLHG_NO_SUCH_GROUP, MLHG_BAD_ARGUMENT
    // (null, empty or longer than 30 characters), MLHG_DB_FAILURE.
    static int getMlhg(const char* pilot, MlhgData& data);
    // The same for the group whose pilot has that subscriber index (its
    // subscriber-service record names the pilot): MLHG_NO_SUCH_GROUP also
    // when no subscriber has the index, MLHG_BAD_ARGUMENT for a negative one.
    static int getMlhg(int32_t pilotSubscriberIndex, MlhgData& data);
    // Sets the group's hunting mode (true manual, false start-up mode); the
    // same results.
    static int changeMlhgHuntMode(const char* pilot, bool manual);

    // Member DNs are looked up by their first 30 characters.
    // The pilots of every group the member belongs to, in pilot order:
    // MLHG_OK (count 0 for none), MLHG_BAD_ARGUMENT (a null or empty
    // member), MLHG_DB_FAILURE.
    static int getMlhgList(const char* member, std::list<std::string>& pilots, int& count);
    // The members (agents) of the pilot's group, in the order they joined:
    // MLHG_OK (count 0 for none or no such group), MLHG_BAD_ARGUMENT (a
    // null or empty pilot), MLHG_DB_FAILURE.
    static int getAgentList(const char* pilot, std::list<std::string>& agents, int& count);
    // The member's terminal data (the attendant flag set in any of its
    // groups, its status word): MLHG_OK, MLHG_NO_SUCH_GROUP (not a member),
    // MLHG_BAD_ARGUMENT, MLHG_DB_FAILURE.
    static int getAgentDetails(const char* member, MlhgTerminalData& data);
    // The member's terminal status word; the same results.
    static int getAgentStatus(const char* member, uint16_t& status);
    // The member's groups with their entry text and make-busy flag, in
    // pilot order: MLHG_OK (count 0 for none), MLHG_BAD_ARGUMENT,
    // MLHG_DB_FAILURE.
    static int getMlhgInfoListPerAgent(const char* member, std::list<sMlhgInfoPerAgent>& groups, int& count);
    // The member's status word in one group (make-busy bit 0x0002 that
    // group's own): MLHG_OK, MLHG_NO_SUCH_GROUP (not a member there),
    // MLHG_BAD_ARGUMENT, MLHG_DB_FAILURE.
    static int getAgentHMBStatusForSpecificPilot(const char* member, const char* pilot, uint16_t& status);
    // Whether calls wait in the queue of the hunt group whose pilot has the
    // subscriber index `terminal` (the pilot's subscriber-service record):
    // answer is set true when at least one does, false when none does or the
    // index has no queue. MLHG_OK or MLHG_DB_FAILURE (answer untouched).
    static int checkCallInQueueForTerminal(uint32_t terminal, bool& answer);
    // The group's accumulated member status: MLHG_ALL_MEMBERS_BUSY when it
    // has members and each is busy (in a call) or made busy, else
    // MLHG_MEMBER_AVAILABLE. MLHG_OK, MLHG_NO_SUCH_GROUP, MLHG_BAD_ARGUMENT,
    // MLHG_DB_FAILURE (status untouched but on MLHG_OK).
    static int getHuntGroupAllMembersBusyStatus(const char* pilot, int32_t& status);
};

constexpr int32_t MLHG_MEMBER_AVAILABLE = 1;
constexpr int32_t MLHG_ALL_MEMBERS_BUSY = 2;

// Whether the DN is a member of at least one hunt group.
bool isMlhgMemberOfAnyGroup(const char* dn);

// Install-time seeding (and tests): the member joins the group with its
// attendant flag; its status word is kept per member.
int mlhgSeedMember(const char* pilot, const char* member, bool attendant);
int mlhgSetTerminalStatus(const char* member, uint16_t status);
// The group's post-call work timer (0 when none is kept).
int mlhgReadPostCallTimer(const char* pilot, int32_t& timer);
int mlhgSeedPostCallTimer(const char* pilot, int32_t timer);
// The member's entry text and make-busy flag in one group.
int mlhgSetMemberInfo(const char* pilot, const char* member, const char* text, bool makeBusy);

// Whether the DN is the pilot of a hunt group.
bool isMlhgGroup(const char* dn);

// Install-time seeding (and tests): the group starts in start-up mode.
int mlhgSeedGroup(const char* pilot, int32_t huntSequence);
// The number of calls queued at the hunt group of a pilot's subscriber
// index, as the hunt-group service keeps it (tests seed it).
int mlhgSetQueuedCalls(uint32_t terminal, int32_t count);
} // namespace MLHG
