// Operation mode of the node: the switch-over library's view of what the node
// may do now. This stand-in reports normal duplex operation:
//   - GetOperationMode writes 1 and 1 (normal) and returns 0;
//   - CheckOperationMode answers true with status 0 for the functions that
//     run in normal operation (0 provisioning changes allowed, 5 new calls /
//     transactions take the normal path) and false with status 1 for the
//     special modes that are off in normal operation (16 mark registrations,
//     17 data synchronisation, 26 split brain, 28 suppress session timers)
//     and for any other function number;
//   - two configuration keys put the node in a special mode (on when present
//     and not "VytFalse" or "NO"): OP_MODE_KEY_SWITCH_OVER makes function 5
//     answer false with status 0 (switch-over: new calls are redirected),
//     OP_MODE_KEY_SUPPRESS_SESSION_TIMER makes function 28 answer true with
//     status 0 (new calls run without session timers), OP_MODE_KEY_DATA_SYNC
//     makes function 17 answer true with status 0 (the nodes of a pair
//     synchronise their data during a split-node upgrade);
//   - isClusterConfSimplex answers false unless the configuration key
//     "Quv/Main/Cluster" holds "VytFalse" (a node without a cluster partner).
#pragma once

inline constexpr const char* OP_MODE_KEY_SWITCH_OVER = "Quv/Main/SwitchOverOperation";
inline constexpr const char* OP_MODE_KEY_SUPPRESS_SESSION_TIMER = "Quv/Main/SuppressSessionTimer";
inline constexpr const char* OP_MODE_KEY_DATA_SYNC = "Quv/Main/UpgradeDataSync";

// First and second operation mode; 0 when read. Modes above 3 are not normal.
int GetOperationMode(int* mode1, int* mode2);

// Function number and status out; see above.
bool CheckOperationMode(int function, int* status);

bool isClusterConfSimplex();
