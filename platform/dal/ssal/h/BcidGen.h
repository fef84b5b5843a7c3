// Call references (global call and thread ids): a sequence per node kept in
// the node database, unique across the engine processes of the node and
// across their restarts.
//   bcid_seq(node PK, next_value)
#pragma once

#include <cstdint>

namespace BCID
{
class GenBcidModifier
{
public:
    // The next reference of this node (1 .. 2^31-1, then 1 again) into id:
    // 0 on success, 1 when the database cannot be written. Each process takes
    // a block of references at a time; references of a block a process never
    // used are not handed out again.
    static int GetNextBcid(int32_t& id);
    // How many references a process takes at a time (1 .. kMaxLeaseSize;
    // default kDefaultLeaseSize). Each block is a commit to the node
    // database, which makes every process drop the rows it keeps from that
    // file: a call takes two to four references, so a block lasts some
    // 20,000 calls (tens of seconds at a thousand calls a second) and the
    // kept rows of numbers called every few seconds stay answered. A
    // restart leaves at most one block unused (2^31 references are some
    // 30,000 restarts' worth of blocks before they start again at 1).
    static constexpr int32_t kDefaultLeaseSize = 65536;
    static constexpr int32_t kMaxLeaseSize = 1 << 20;
    static void setLeaseSize(int32_t size);
};
} // namespace BCID
