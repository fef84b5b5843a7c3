// Names of the shell's states, local events, request kinds and sides.
#include "CshDefs.h"

#include <array>

#include "UceDistributor.h"

namespace
{
// Position is the state number, so the order here has to follow the state constants. Too many
// names do not compile; too few leave null entries at the end, which nameOf reports as unknown.
constexpr std::array<const char*, CSH_STATE_COUNT> kStates = {
    "CshIdle", "CshInit", "CshWaitConnection", "CshStartWithMedia", "CshWaitMSRespABSideStart",
    "CshWaitIrmRespABSideStart", "CshWaitMediaInfoABStart", "CshConnected", "CshWaitMSRespConnected",
    "CshHoldingForMOH", "CshWaitMSRespMOH", "CshControlSurrendered", "CshWaitIRMRevert",
    "CshWaitRevertComplete"};

// The two renegotiation timers (16, 17) have no name of their own.
constexpr std::array<const char*, CSH_EVENT_COUNT> kEvents = {
    "EvCshNull", "EvCshStart", "EvCshStop", "EvCshStable", "EvCshMSResp", "EvCshIRMRespA", "EvCshIRMRespB",
    "EvCshMediaInfoA", "EvCshMediaInfoB", "EvCshStartWithMediaA", "EvCshStartWithMediaB", "EvCshRevertA",
    "EvCshRevertB", "EvCshMOHReq", "EvCshRestartFromA", "EvCshRestartFromB", nullptr, nullptr,
    "EvCshTransferFinish", "EvCshRelease", "EvCshMSRelease", "EvCshRevertComplete", "EvCshUnexpected"};

// Kinds 9, 10, 26 and 27 trace as unknown.
constexpr std::array<const char*, MS_CSH_UNEXPECTED + 1> kKinds = {
    "MS_CSH_NONE", "MS_CSH_CREATE_CONF_A", "MS_CSH_CREATE_CONF_B", "MS_CSH_CREATE_CONF_A_SDP",
    "MS_CSH_CREATE_CONF_B_SDP", "MS_CSH_ADD_CONF_A", "MS_CSH_ADD_CONF_B", "MS_CSH_ADD_CONF_A_SDP",
    "MS_CSH_ADD_CONF_B_SDP", nullptr, nullptr, "MS_CSH_MODIFY_CONF_A", "MS_CSH_MODIFY_CONF_B",
    "MS_CSH_MODIFY_CONF_A_SDP", "MS_CSH_MODIFY_CONF_B_SDP", "MS_CSH_MODIFY_CONF_A_SENDONLY",
    "MS_CSH_MODIFY_CONF_B_SENDONLY", "MS_CSH_MODIFY_CONF_A_INACTIVE", "MS_CSH_MODIFY_CONF_B_INACTIVE",
    "MS_CSH_MODIFY_CONF_A_INACTIVE_SDP", "MS_CSH_MODIFY_CONF_B_INACTIVE_SDP", "MS_CSH_DELETE_CONF_A",
    "MS_CSH_DELETE_CONF_B", "MS_CSH_CONF_PLAY_MOH", "MS_CSH_MODIFY_CONF_A_SDP_MOH",
    "MS_CSH_MODIFY_CONF_B_SDP_MOH", nullptr, nullptr, "MS_CSH_STOP_MOH", "MS_CSH_RELEASE_CONF",
    "MS_CSH_RELEASE_CONF_REVERT_A", "MS_CSH_RELEASE_CONF_REVERT_B", "MS_CSH_RELEASE_CONF_RESTART_A",
    "MS_CSH_RELEASE_CONF_RESTART_B", "MS_CSH_DUMMY_START_IRM_A_REQ", "MS_CSH_DUMMY_START_IRM_B_REQ",
    "MS_CSH_DUMMY_UCECONTEXT_A_SDP", "MS_CSH_DUMMY_UCECONTEXT_B_SDP", "MS_CSH_DUMMY_UPDATESECURITY_ASIDE",
    "MS_CSH_DUMMY_UPDATESECURITY_BSIDE", "MS_CSH_DUMMY_CHANGE_SENDONLY_A_SDP",
    "MS_CSH_DUMMY_CHANGE_SENDONLY_B_SDP", "MS_CSH_DUMMY_CHANGE_INACTIVE_A_SDP",
    "MS_CSH_DUMMY_CHANGE_INACTIVE_B_SDP", "MS_CSH_UNEXPECTED"};

// Shared lookup behind the state, event and kind names. N is taken from the table passed in, so
// each table is checked against its own length and a new table needs no extra bound.
template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& names, int value, const char* unknown)
{
    // The range tests come first because || stops at the first true operand, so the table is read
    // only with an index inside it. Kind 9 passes both range tests, finds a null entry and gives
    // the unknown text, as does -1 or a value equal to N.
    if (value < 0 || static_cast<std::size_t>(value) >= N || names[static_cast<std::size_t>(value)] == nullptr)
        return unknown;
    return names[static_cast<std::size_t>(value)];
}
} // namespace

// The result is never null and points to a string literal, so callers can hand it straight to a %s
// trace and must not free it.
const char* CshStateIdToStr(int state) { return nameOf(kStates, state, "UNKNOWN State"); }
const char* CshEventIdToStr(int event) { return nameOf(kEvents, event, "UNKNOWN"); }
const char* CshMSReqToStr(int kind) { return nameOf(kKinds, kind, "UNKNOWN"); }

const char* CshCallSideToStr(int side)
{
    if (side == CSH_SIDE_A) return "UCE_ASIDE";
    if (side == CSH_SIDE_B) return "UCE_BSIDE";
    return "unknown call side";
}

// The number is cast without a range check here; how an unlisted model is named is left to
// uceModelName.
const char* CshServiceName(int model) { return uceModelName(static_cast<uceModelID_t>(model)); }
