// Operation mode of the node: the switch-over library's view of what the node
// may do now. This stand-in reports normal duplex operation:
//   - GetOperationMode writes 1 and 1 (normal) and returns 0;
//   - CheckOperationMode answers true with status 0 for the functions that
//     run in normal operation (0 provisioning changes allowed, 5 new calls /
//     transactions take the normal path) and false with status 0 for the
//     special modes that are off in normal operation (16 mark registrations,
//     17 data synchronisation, 19 shutting down, 26 split brain, 28 suppress
//     session timers);
//     a function number it does not know answers false with status 1 (the
//     query failed);
//   - configuration keys put the node in a special mode (on when present
//     and not "VytFalse" or "NO"), each answering its function with status 0:
//     OP_MODE_KEY_PROVISIONING_LOCK makes function 0 answer false (changes of
//     provisioned data are forbidden, e.g. during an upgrade; queries still
//     run), OP_MODE_KEY_SWITCH_OVER makes function 5 answer false
//     (switch-over: new calls are redirected), OP_MODE_KEY_MARK_REGISTRATIONS
//     makes function 16 answer true (registrations are marked for the
//     partner's resynchronisation), OP_MODE_KEY_DATA_SYNC makes function 17
//     answer true (the nodes of a pair synchronise their data during a
//     split-node upgrade), OP_MODE_KEY_SPLIT_BRAIN makes function 26 answer
//     true (the node runs alone after losing its partner: the CSTA service
//     is partially disabled), OP_MODE_KEY_SUPPRESS_SESSION_TIMER makes
//     function 28 answer true (new calls run without session timers),
//     OP_MODE_KEY_SHUTTING_DOWN makes function 19 answer true (the node is
//     being shut down: new subscriptions are not taken on);
//   - isClusterConfSimplex answers false unless the configuration key
//     "Quv/Main/Cluster" holds "VytFalse" (a node without a cluster partner).
#pragma once

inline constexpr const char* OP_MODE_KEY_PROVISIONING_LOCK = "Quv/Main/ProvisioningLocked";
inline constexpr const char* OP_MODE_KEY_MARK_REGISTRATIONS = "Quv/Main/MarkRegistrations";
inline constexpr const char* OP_MODE_KEY_SWITCH_OVER = "Quv/Main/SwitchOverOperation";
inline constexpr const char* OP_MODE_KEY_SUPPRESS_SESSION_TIMER = "Quv/Main/SuppressSessionTimer";
inline constexpr const char* OP_MODE_KEY_DATA_SYNC = "Quv/Main/UpgradeDataSync";
inline constexpr const char* OP_MODE_KEY_SPLIT_BRAIN = "Quv/Main/SplitBrainOperation";
inline constexpr const char* OP_MODE_KEY_SHUTTING_DOWN = "Quv/Main/ShuttingDown";

// First and second operation mode; 0 when read. Modes above 3 are not normal.
int GetOperationMode(int* mode1, int* mode2);

// Function number and status out; see above.
bool CheckOperationMode(int function, int* status);

bool isClusterConfSimplex();
