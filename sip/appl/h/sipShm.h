// The call-context tables of the process group and the Call-ID generator.
// This holds the look-ups that the SIP utilities use; the shared-memory store
// completes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cSipContext;

class cSipShmData
{
public:
    // Contexts per table: the first (lower) table belongs to instance group
    // 1, the second (upper) one to group 2.
    static constexpr int32_t CONTEXTS_PER_TABLE = 65536;

    // The in-use context with that Call-ID in this group's table (the first
    // for group 1, the second otherwise), then, with searchOther, in the
    // other table; null for an empty Call-ID or when not found.
    static cSipContext* findContextByCallId(const std::string& callId, int& rc, bool searchOther);
    // The in-use context at that index of the first or second table; null
    // (traced) for an index out of range or a context not in use.
    static cSipContext* findContextByIndexAndRange(int32_t index, bool firstRange, int& rc);
    static bool isContextInUse(int32_t index, bool firstRange);

    // Enters a context into a table at its index (the context's index is
    // set) and under its Call-ID; false when the index is out of range or
    // taken. Removing frees the slot.
    static bool insertContext(cSipContext* ctx, int32_t index, bool firstRange);
    static void removeContext(cSipContext* ctx);
};

// Call-IDs of new outgoing dialogs: "YMK", the instance key, "-", node 1
// and node 2 addresses in hex, "-", the group digit, "-" and 12 random
// letters and digits from the cryptographic source. Safe on every thread.
class cCallIdGenerator
{
public:
    // Writes a new Call-ID into buffer (size bytes, NUL-terminated; 128 is
    // always enough) and returns its length.
    int generateCallId(char* buffer, std::size_t size);
};

extern cCallIdGenerator g_callid_generator;
