// The node's System V IPC key range and its clean-up by the daemon.
//
// The node's SIP store keeps its shared-memory segments and semaphore sets
// under keys base | index, index below 0x80000, and each semaphore set's lock
// in a page "/dev/shm/sipsem.<uid>.<8 hex digits of the key>". The base is the
// node's "Quv/Sip/ShmKeyBase" when set, else the one the store makes from the
// node directory and the node id (vyt::nodeKeyBaseOfDir, which the store
// takes too).
//
// The kernel keeps these objects after their processes end: a node killed
// hard, or one whose programs were killed, leaves its semaphore sets and lock
// pages behind, and each run from a fresh directory leaves them in a range of
// its own until the system's semaphore table (32,000 sets) is full. The
// daemon therefore removes, at its start (before any program runs) and on
// its orderly stop (after every program ended), each set and page of its
// range that no live process holds:
//   - a semaphore set whose every semaphore was last changed by a process
//     that is gone and, a set of three (the store's layout), that no process
//     has open (its count, semaphore 1, back at 10000 or never set; every
//     change of the count and of the set-up lock carries undo);
//   - a lock page whose semaphore set no longer exists.
// The store makes both afresh when it next attaches them. The segments stay:
// they are the store's data, which its next start takes up (a store of the
// old sizes, the calls of a node that was killed); whoever made a node for a
// while only (a test) removes them with its range.
// A process id the kernel shows as 0 (a process of another pid namespace, or
// a semaphore never changed) counts as alive; a zombie counts as gone.
// Objects outside the range are never looked at.
#pragma once

#include <cstdint>
#include <string>

namespace vyt::node
{
// Keys in a range: base .. base + KEY_RANGE_SIZE - 1.
constexpr uint32_t KEY_RANGE_SIZE = 0x80000u;

// The base made from the node directory (its canonical path) and the node
// id, as the SIP store makes it for a node without a configured one:
// 0xC0000000, 10 bits of a hash of the path at bits 20-29, bit 19 set for
// node 2.
uint32_t keyRangeOfDir(const std::string& nodeDir, int nodeId);

// The node's base: the configured text ("0x<hex>" or decimal; non-zero, low
// 19 bits clear) when not empty, else keyRangeOfDir. 0 when the configured
// text is no base (the store refuses to start then, and nothing is swept).
uint32_t nodeKeyRange(const std::string& configured, const std::string& nodeDir, int nodeId);

// What one sweep of a range did.
struct sKeyRangeSweep
{
    int sets = 0;   // removed
    int pages = 0;
    int kept = 0;   // sets and pages of the range still held by a live process
};

// Removes the sets and lock pages of the range [base, base + KEY_RANGE_SIZE)
// that no live process holds (rules above). pageDir is where the lock pages
// lie ("/dev/shm"; tests give their own).
sKeyRangeSweep sweepKeyRange(uint32_t base, const std::string& pageDir = "/dev/shm");

// The node as its daemon names it to its programs: the directory and id in
// their environment (VYT_NODE_DIR, VYT_NODE_ID), beside each program's name
// (VYT_LOGICAL_NAME).
struct sNodeIdentity
{
    std::string dir;   // empty: no process counts as the node's
    int id = 0;
};

// Waits, at most timeoutMs, until no segment of the range is still mapped
// by a process that is ending (a program killed along with its daemon lets
// go of its segments, and then gives back its sets, only once its last
// thread has ended, after its main thread shows as a zombie) or by a process
// of the node (one whose starting environment names a program of the node:
// a program, a child it forked, or one of an earlier run that was killed but
// has not begun to end yet), and until every mapping the kernel counts shows
// in the memory of a process (one that shows in none is that of a memory
// being torn down, or of a process whose memory cannot be read). A live
// reader outside the node (a test, the dump mode) is not waited for. True
// when none is. procDir is where the processes are looked at ("/proc"; tests
// give their own).
bool awaitNodeHolders(uint32_t base, const sNodeIdentity& node, int timeoutMs,
                      const std::string& procDir = "/proc");

// One line for the daemon's log: "IPC key range 0x...: removed ...".
std::string describeSweep(uint32_t base, const sKeyRangeSweep& sweep);
} // namespace vyt::node
