// Inside the call-context store: its lock, its index maps over the records
// in the file pool and its replication queue, shared by the store's own
// source files only (the rest of ctigate uses CstaCallContext.h).
#pragma once

#include "CstaCallContext.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace callctx
{
// By id: hashed, and looked up by the id's text without a string made for it
// (nothing walks it in order).
// The hashes of texts are deliberately not noexcept: the standard library
// then keeps each entry's hash code beside it, and a look-up compares those
// instead of hashing the texts of the entries it passes again.
struct sIdHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using tIdMap = std::unordered_map<std::string, cCstaCallContext*, sIdHash, std::equal_to<>>;
// Equal keys keep their insertion order.
using tMultiMap = std::multimap<std::string, cCstaCallContext*>;

// Contexts by a text key, hashed: looked up by equal key only (nothing walks
// it across keys or in key order); the contexts of one key keep their
// insertion order.
class cCtxLists
{
public:
    void add(const std::string& key, cCstaCallContext* ctx);
    // Removes that context from under the key; false when it is not there.
    bool erase(std::string_view key, const cCstaCallContext* ctx);
    // The contexts under the key, insertion order (empty when none).
    const std::vector<cCstaCallContext*>& under(std::string_view key) const;

private:
    std::unordered_map<std::string, std::vector<cCstaCallContext*>, sIdHash, std::equal_to<>> m_lists;
};

// A device key's sub-index (its engine calls or its reported call ids):
// hashed by device key and value, looked up by equal key and value only
// (nothing walks it in order). The contexts of one key and value keep the
// device map's order by the sequence number the entry got there.
struct sSubKey
{
    std::string key;
    std::string value;
};
struct sSubProbe
{
    std::string_view key;
    std::string_view value;
};
struct sSubHash
{
    using is_transparent = void;
    std::size_t operator()(const sSubProbe& p) const;
    std::size_t operator()(const sSubKey& k) const { return (*this)(sSubProbe{k.key, k.value}); }
};
struct sSubEqual
{
    using is_transparent = void;
    static sSubProbe probe(const sSubKey& k) { return {k.key, k.value}; }
    static sSubProbe probe(const sSubProbe& p) { return p; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const
    {
        const sSubProbe x = probe(a);
        const sSubProbe y = probe(b);
        return x.key == y.key && x.value == y.value;
    }
};
// The contexts of one key and value, ascending sequence numbers.
using tSubEntries = std::vector<std::pair<uint64_t, cCstaCallContext*>>;
using tSubIndex = std::unordered_map<sSubKey, tSubEntries, sSubHash, sSubEqual>;
// Adds (key, value, seq) and removes it again (lock held).
void subInsert(tSubIndex& sub, const std::string& key, const std::string& value, uint64_t seq,
               cCstaCallContext* ctx);
void subErase(tSubIndex& sub, const std::string& key, const std::string& value, uint64_t seq);

// The contexts of one device key at one one-number device, contact and key,
// with the counts of their states the services rules read.
struct sLegGroup
{
    std::string ons;
    std::string contact;
    uint16_t port = 0;
    std::string keyId;
    std::map<uint64_t, cCstaCallContext*> members;
    cCstaCallContext::sLegCounts counts;
};

// What a device key holds beside the device map: its leg groups, how many
// of its contexts the counts cannot stand for (isolated, external one-number,
// inactive shared line) and how many share a reported call id with another.
// Beside them: its contexts with a flag of cCstaCallContext::kIndexedFlags
// (by the sequence numbers that order the key's entries in the device map),
// how many of its contexts are alerting with their leg not isolated, how
// many it has and how many of those are inactive shared lines.
struct sDeviceCalls
{
    std::list<sLegGroup> groups;
    int irregular = 0;
    int sharedIds = 0;
    int isolated = 0;
    std::map<uint64_t, cCstaCallContext*> flagged;
    int alertingFree = 0;
    // How many contexts it has, and how many are inactive shared lines.
    int count = 0;
    int inactive = 0;
    // Its contexts with an application request pending (an invoke id), as
    // the flagged ones.
    std::map<uint64_t, cCstaCallContext*> pending;
};

// What a context was indexed under, to find and move its entries when a
// field changes.
struct sIndexedAs
{
    tMultiMap::iterator where;
    std::string key;
    uint64_t seq = 0;
    bool isolated = false;
    std::string uce;
    std::array<unsigned char, 16> rcid{};
    std::string rcidText;
    sLegGroup* group = nullptr;
    int32_t state = 0;
    bool irregular = false;
    bool flagged = false;
    bool alertingFree = false;
    bool inactive = false;
    bool pending = false;
};

struct sIndex
{
    tIdMap byId;
    tMultiMap byDevice;
    cCtxLists byReportedId;
    cCtxLists byOnsCallId;
    cCtxLists byOnd;
    // Beside byDevice, by device key and engine call / reported call id.
    tSubIndex byDeviceCall;
    tSubIndex byDeviceRcid;
    // Looked up by equal device key only.
    std::unordered_map<std::string, sDeviceCalls, sIdHash, std::equal_to<>> devices;
    std::unordered_map<const cCstaCallContext*, sIndexedAs> indexedAs;
    uint64_t nextSeq = 0;
};

// Guards the maps, the records and the queue: readers shared, changes exclusive.
std::shared_mutex& storeLock();
sIndex& index();
// The stored record of an id; null (traced) when unknown. The caller holds the lock.
cCstaCallContext* find(const char* ctxId);
// To be called (exclusive lock held) whenever a record leaves the id index
// or the index is emptied: find's kept last answers are then not used.
void forgetFound();
// Appends one change to the queue; takes the lock itself.
void queue(int method, std::vector<sRemoteMethodPara> params);

std::string reportedIdText(const unsigned char* bin);
// The device key of a record: its DN, with "b" for the B side of a self call
// (recognised by its calling, called and device DN).
bool isSelfCallBSide(const cCstaCallContext& ctx);
// 0 when established, else -7.
int establishedResult(const cCstaCallContext& ctx);

// The device map's entries, always through these (lock held): an entry of
// the record under the key, the erasure of an entry, and the refresh of the
// sub-indexes after a field of an indexed record changed.
void addDeviceEntry(const std::string& key, cCstaCallContext* ctx);
void eraseDeviceEntry(tMultiMap::iterator it);
void refreshDeviceEntry(cCstaCallContext* ctx);
// The device-map entry of the record under the key, or byDevice.end().
tMultiMap::iterator deviceEntryOf(const std::string& key, const cCstaCallContext* ctx);
// How many records under the key have their call leg marked isolated.
int isolatedUnder(const std::string& key);
// The last record under the key in the device map's order (its latest
// entry), or null; found through the key's leg groups, without the map.
cCstaCallContext* lastUnder(std::string_view key);

// Calls f with each context under the device key, in the device map's order,
// until f gives true (lock held; f changes nothing of the index): through
// the key's leg groups, whose members are the key's entries by the sequence
// numbers that order them in the device map, so the look-up hashes the key
// once instead of searching the map. One group's members are in that order
// already; several are merged.
template <class F>
void walkDevice(std::string_view key, F f)
{
    const auto& devices = index().devices;
    const auto found = devices.find(key);
    if (found == devices.end())
        return;
    const std::list<sLegGroup>& groups = found->second.groups;
    if (groups.size() == 1)
    {
        for (const auto& member : groups.front().members)
            if (f(*member.second))
                return;
        return;
    }
    // A few groups are merged where they stand: the next context is the
    // least of the groups' next members, and a walk that stops early costs
    // what it visited. Many (a context per contact, say) are copied and
    // sorted instead, which does not grow with the groups times the contexts.
    constexpr std::size_t kMerged = 8;
    if (groups.size() <= kMerged)
    {
        using tAt = std::map<uint64_t, cCstaCallContext*>::const_iterator;
        std::pair<tAt, tAt> heads[kMerged];
        std::size_t live = 0;
        for (const sLegGroup& g : groups)
            if (!g.members.empty())
                heads[live++] = {g.members.begin(), g.members.end()};
        while (live != 0)
        {
            std::size_t least = 0;
            for (std::size_t i = 1; i < live; ++i)
                if (heads[i].first->first < heads[least].first->first)
                    least = i;
            if (f(*heads[least].first->second))
                return;
            if (++heads[least].first == heads[least].second)
                heads[least] = heads[--live];
        }
        return;
    }
    std::vector<std::pair<uint64_t, cCstaCallContext*>> ordered;
    for (const sLegGroup& g : groups)
        ordered.insert(ordered.end(), g.members.begin(), g.members.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& member : ordered)
        if (f(*member.second))
            return;
}
// The first context under the device key in the device map's order, or
// null (lock held).
cCstaCallContext* firstUnder(std::string_view key);

// Calls f with each context of the device key in that engine call / with
// that reported call id, in the device map's order, until f gives true
// (lock held).
template <class F>
void walkSub(const tSubIndex& sub, std::string_view key, std::string_view value, F f)
{
    const auto found = sub.find(sSubProbe{key, value});
    if (found == sub.end())
        return;
    for (const auto& entry : found->second)
        if (f(*entry.second))
            return;
}
template <class F>
void walkCall(std::string_view key, std::string_view uce, F f)
{
    walkSub(index().byDeviceCall, key, uce, f);
}
template <class F>
void walkReportedId(std::string_view key, std::string_view rcidText, F f)
{
    walkSub(index().byDeviceRcid, key, rcidText, f);
}

// The one-number maps (lock held): 0, or -5 when already indexed.
int addOnsCallContext(cCstaCallContext* ctx);
void delOnsCallContext(cCstaCallContext* ctx);
} // namespace callctx
