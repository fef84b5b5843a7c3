// IPC keys of the SIP processes: every System V semaphore and shared-memory
// segment of the signalling manager is keyed base | index, where base is
// 0xC0500000 (the key range of platform component 10) and the index lies in
// 0 .. 0x7FFFF (19 bits).
//
// The base is a process-wide setting so that two nodes (or two test runs) on
// one machine can keep their key ranges apart; it must leave the 19 index
// bits clear and is set once at start, before the first key is made (uagate
// sets its node's: sipSetShmKeyBaseForNode).
#pragma once

#include <cstdint>

constexpr uint32_t SIP_SHM_KEY_DEFAULT_BASE = 0xC0500000u;
constexpr int SIP_SHM_KEY_MAX_INDEX = 0x7FFFF;

// The IPC key of an index. An index outside 0 .. 0x7FFFF is a programming
// error: "WibGetKey(0x%x, 0x%x) out of range" goes to standard error and the
// process ends.
int sipGetShmKey(int index);

// Sets the key base; false (and nothing changes) when it is 0 or uses index
// bits.
bool sipSetShmKeyBase(uint32_t base);
uint32_t sipGetShmKeyBase();
