// The call-context store: the device map and what is kept beside it per
// device key (its contexts by engine call and by reported call id, its leg
// groups with their state counts), so that the look-ups of an event cost
// what they cost at a single call, however many calls the device has.
#include "CstaCallContext.h"
#include "CstaCallContextIndex.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <span>

namespace callctx_devindex
{
using callctx::sDeviceCalls;
using callctx::sIndexedAs;
using callctx::sLegGroup;

// What the counts cannot stand for: getConnectionState leaves such a context
// out or answers with it alone, depending on the question.
bool irregular(const cCstaCallContext& c)
{
    constexpr int32_t bits = CCFLAG_ISOLATED_CALL_LEG | CCFLAG_EXT_OND | CCFLAG_EXT_OND_CONSULTATION;
    return (c.m_flags & bits) != 0 || cCstaCallContext::isSbaConnectionInactive(c);
}

void count(cCstaCallContext::sLegCounts& counts, int32_t state, int step)
{
    counts.n += step;
    if (state == CSTA_HOLD || state == CSTA_HOLDONHELD)
        counts.held += step;
    else if (state == CSTA_CONNECTED || state == CSTA_HELDCONNECTED)
        counts.connected += step;
    else if (state == CSTA_ALERTING)
        counts.alerting += step;
}

bool inGroup(const sLegGroup& g, const cCstaCallContext& c)
{
    return g.port == c.m_contactPort && g.ons == c.m_onsDevice && g.contact == c.m_contactIPAddress &&
           g.keyId == c.m_keyId;
}

sLegGroup* groupOf(sDeviceCalls& d, const cCstaCallContext& c)
{
    for (sLegGroup& g : d.groups)
        if (inGroup(g, c))
            return &g;
    sLegGroup& g = d.groups.emplace_back();
    g.ons = c.m_onsDevice;
    g.contact = c.m_contactIPAddress;
    g.port = c.m_contactPort;
    g.keyId = c.m_keyId;
    return &g;
}

sDeviceCalls& deviceOf(const std::string& key)
{
    return callctx::index().devices[key];
}

bool anyUnder(const callctx::tSubIndex& sub, const std::string& key, const std::string& value)
{
    return sub.find(callctx::sSubProbe{key, value}) != sub.end();
}

void addRcid(sIndexedAs& as, cCstaCallContext* c, sDeviceCalls& d)
{
    auto& sub = callctx::index().byDeviceRcid;
    if (anyUnder(sub, as.key, as.rcidText))
        ++d.sharedIds;
    callctx::subInsert(sub, as.key, as.rcidText, as.seq, c);
}

void eraseRcid(const sIndexedAs& as, sDeviceCalls& d)
{
    auto& sub = callctx::index().byDeviceRcid;
    callctx::subErase(sub, as.key, as.rcidText, as.seq);
    if (anyUnder(sub, as.key, as.rcidText))
        --d.sharedIds;
}

bool flagged(const cCstaCallContext& c)
{
    return (c.m_flags & cCstaCallContext::kIndexedFlags) != 0;
}

bool alertingFree(const cCstaCallContext& c)
{
    return c.m_connectionState == CSTA_ALERTING && (c.m_flags & CCFLAG_ISOLATED_CALL_LEG) == 0;
}

bool pending(const cCstaCallContext& c)
{
    return c.m_invokeID[0] != '\0';
}

// Puts the context into the device's map or takes it out, as now says.
void keepIn(std::map<uint64_t, cCstaCallContext*>& kept, bool& was, bool now, uint64_t seq, cCstaCallContext* c)
{
    if (now == was)
        return;
    if (now)
        kept.emplace(seq, c);
    else
        kept.erase(seq);
    was = now;
}

// The context's entries among the device's flagged and pending contexts and
// its share of the device's counts, brought up to its fields.
void markFlags(sIndexedAs& as, cCstaCallContext* c, sDeviceCalls& d)
{
    keepIn(d.flagged, as.flagged, flagged(*c), as.seq, c);
    keepIn(d.pending, as.pending, pending(*c), as.seq, c);
    const bool nowAlerting = alertingFree(*c);
    if (nowAlerting != as.alertingFree)
    {
        d.alertingFree += nowAlerting ? 1 : -1;
        as.alertingFree = nowAlerting;
    }
    const bool nowInactive = cCstaCallContext::isSbaConnectionInactive(*c);
    if (nowInactive != as.inactive)
    {
        d.inactive += nowInactive ? 1 : -1;
        as.inactive = nowInactive;
    }
}

void unmarkFlags(sIndexedAs& as, sDeviceCalls& d)
{
    if (as.flagged)
        d.flagged.erase(as.seq);
    if (as.pending)
        d.pending.erase(as.seq);
    as.pending = false;
    if (as.alertingFree)
        --d.alertingFree;
    if (as.inactive)
        --d.inactive;
    as.flagged = false;
    as.alertingFree = false;
    as.inactive = false;
}

void joinGroup(sIndexedAs& as, cCstaCallContext* c, sDeviceCalls& d)
{
    as.group = groupOf(d, *c);
    as.group->members.emplace(as.seq, c);
    as.state = c->m_connectionState;
    count(as.group->counts, as.state, 1);
    as.irregular = irregular(*c);
    d.irregular += as.irregular ? 1 : 0;
    as.isolated = (c->m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0;
    d.isolated += as.isolated ? 1 : 0;
    ++d.count;
    markFlags(as, c, d);
}

void leaveGroup(sIndexedAs& as, sDeviceCalls& d)
{
    count(as.group->counts, as.state, -1);
    as.group->members.erase(as.seq);
    d.irregular -= as.irregular ? 1 : 0;
    d.isolated -= as.isolated ? 1 : 0;
    unmarkFlags(as, d);
    --d.count;
    if (as.group->members.empty())
        d.groups.remove_if([&](const sLegGroup& g) { return &g == as.group; });
    as.group = nullptr;
}
} // namespace callctx_devindex
using namespace callctx_devindex;

namespace callctx
{
std::size_t sSubHash::operator()(const sSubProbe& p) const
{
    const std::size_t k = std::hash<std::string_view>{}(p.key);
    const std::size_t v = std::hash<std::string_view>{}(p.value);
    return k ^ (v + 0x9e3779b97f4a7c15ULL + (k << 6) + (k >> 2));
}

void subInsert(tSubIndex& sub, const std::string& key, const std::string& value, uint64_t seq, cCstaCallContext* ctx)
{
    auto found = sub.find(sSubProbe{key, value});
    if (found == sub.end())
        found = sub.emplace(sSubKey{key, value}, tSubEntries{}).first;
    tSubEntries& entries = found->second;
    // A context moved to another value keeps its sequence number: it goes
    // where that number puts it, not always last.
    auto at = entries.end();
    while (at != entries.begin() && std::prev(at)->first > seq)
        --at;
    entries.emplace(at, seq, ctx);
}

void subErase(tSubIndex& sub, const std::string& key, const std::string& value, uint64_t seq)
{
    const auto found = sub.find(sSubProbe{key, value});
    if (found == sub.end())
        return;
    tSubEntries& entries = found->second;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == seq)
        {
            entries.erase(it);
            break;
        }
    if (entries.empty())
        sub.erase(found);
}

void addDeviceEntry(const std::string& key, cCstaCallContext* c)
{
    auto& idx = index();
    const auto where = idx.byDevice.emplace(key, c);
    sIndexedAs& as = idx.indexedAs[c];
    as.where = where;
    as.key = key;
    as.seq = ++idx.nextSeq;
    as.uce = c->m_uceCallContextId;
    std::memcpy(as.rcid.data(), c->m_reportedCallId, as.rcid.size());
    as.rcidText = reportedIdText(c->m_reportedCallId);
    sDeviceCalls& d = deviceOf(key);
    subInsert(idx.byDeviceCall, key, as.uce, as.seq, c);
    addRcid(as, c, d);
    joinGroup(as, c, d);
}

void eraseDeviceEntry(tMultiMap::iterator it)
{
    auto& idx = index();
    const auto found = idx.indexedAs.find(it->second);
    if (found != idx.indexedAs.end())
    {
        sIndexedAs& as = found->second;
        const auto device = idx.devices.find(as.key);
        sDeviceCalls& d = device->second;
        subErase(idx.byDeviceCall, as.key, as.uce, as.seq);
        eraseRcid(as, d);
        leaveGroup(as, d);
        if (d.groups.empty())
            idx.devices.erase(device);
        idx.indexedAs.erase(found);
    }
    idx.byDevice.erase(it);
}

void refreshDeviceEntry(cCstaCallContext* c)
{
    auto& idx = index();
    const auto found = idx.indexedAs.find(c);
    if (found == idx.indexedAs.end())
        return;
    sIndexedAs& as = found->second;
    // The device's entry is looked up only when a change needs it.
    sDeviceCalls* known = nullptr;
    const auto device = [&]() -> sDeviceCalls& {
        if (known == nullptr)
            known = &idx.devices.find(as.key)->second;
        return *known;
    };
    if (as.uce != c->m_uceCallContextId)
    {
        subErase(idx.byDeviceCall, as.key, as.uce, as.seq);
        as.uce = c->m_uceCallContextId;
        subInsert(idx.byDeviceCall, as.key, as.uce, as.seq, c);
    }
    if (std::memcmp(as.rcid.data(), c->m_reportedCallId, as.rcid.size()) != 0)
    {
        eraseRcid(as, device());
        std::memcpy(as.rcid.data(), c->m_reportedCallId, as.rcid.size());
        as.rcidText = reportedIdText(c->m_reportedCallId);
        addRcid(as, c, device());
    }
    if (!inGroup(*as.group, *c))
    {
        leaveGroup(as, device());
        joinGroup(as, c, device());
        return;
    }
    if (as.state != c->m_connectionState)
    {
        count(as.group->counts, as.state, -1);
        as.state = c->m_connectionState;
        count(as.group->counts, as.state, 1);
    }
    const bool now = irregular(*c);
    if (now != as.irregular)
    {
        device().irregular += now ? 1 : -1;
        as.irregular = now;
    }
    const bool isolated = (c->m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0;
    if (isolated != as.isolated)
    {
        device().isolated += isolated ? 1 : -1;
        as.isolated = isolated;
    }
    if (flagged(*c) != as.flagged || pending(*c) != as.pending || alertingFree(*c) != as.alertingFree ||
        cCstaCallContext::isSbaConnectionInactive(*c) != as.inactive)
        markFlags(as, c, device());
}

tMultiMap::iterator deviceEntryOf(const std::string& key, const cCstaCallContext* c)
{
    auto& idx = index();
    const auto found = idx.indexedAs.find(c);
    return found != idx.indexedAs.end() && found->second.key == key ? found->second.where : idx.byDevice.end();
}

int isolatedUnder(const std::string& key)
{
    const auto found = index().devices.find(key);
    return found != index().devices.end() ? found->second.isolated : 0;
}

cCstaCallContext* firstUnder(std::string_view key)
{
    const auto found = index().devices.find(key);
    if (found == index().devices.end())
        return nullptr;
    uint64_t earliest = 0;
    cCstaCallContext* first = nullptr;
    for (const sLegGroup& g : found->second.groups)
        if (!g.members.empty() && (first == nullptr || g.members.begin()->first < earliest))
        {
            earliest = g.members.begin()->first;
            first = g.members.begin()->second;
        }
    return first;
}

cCstaCallContext* lastUnder(std::string_view key)
{
    const auto found = index().devices.find(key);
    if (found == index().devices.end())
        return nullptr;
    // Every entry under the key is in one of its groups, by the sequence
    // number that orders the key's entries in the device map.
    uint64_t latest = 0;
    cCstaCallContext* last = nullptr;
    for (const sLegGroup& g : found->second.groups)
        if (!g.members.empty() && g.members.rbegin()->first >= latest)
        {
            latest = g.members.rbegin()->first;
            last = g.members.rbegin()->second;
        }
    return last;
}
} // namespace callctx

// The counts of the groups the question selects; the states too while they
// are few. Without the counts (a context they cannot stand for, or two of
// one reported call id) the device's contexts are walked.
int cCstaCallContext::getDeviceLegs(const char* dn, sDeviceLegs& out, const char* ond, const char* contactAddr,
                                    uint16_t port, const char* currentCtxId, const char* keyId, std::size_t listUpTo,
                                    const char* ownRcidText, int32_t ownState)
{
    const auto isOwn = [&](const std::string& rcidText) { return ownRcidText != nullptr && rcidText == ownRcidText; };
    out = sDeviceLegs{};
    // No context has an empty id: none is asked for then.
    int32_t currentFlags = 0;
    if (currentCtxId != nullptr && *currentCtxId != '\0')
        getCstaFlag(currentCtxId, currentFlags);
    const bool consultationOnly = (currentFlags & CCFLAG_EXT_OND_CONSULTATION) != 0;
    {
        std::shared_lock<std::shared_mutex> lock(callctx::storeLock());
        const auto& devices = callctx::index().devices;
        const auto device = devices.find(dn != nullptr ? dn : "");
        if (device == devices.end())
        {
            out.listed = true;
            return -1;
        }
        const sDeviceCalls& d = device->second;
        if (!consultationOnly && d.irregular == 0 && d.sharedIds == 0)
        {
            // A device has one or two leg groups as a rule: their pointers
            // stay on the stack, more go to the heap.
            constexpr std::size_t kFew = 4;
            const sLegGroup* few[kFew] = {};
            std::vector<const sLegGroup*> many;
            std::size_t picked = 0;
            for (const sLegGroup& g : d.groups)
                if ((ond == nullptr || CompareONDStrings(g.ons.c_str(), ond)) &&
                    (keyId == nullptr || g.keyId == keyId) &&
                    (contactAddr == nullptr || (g.contact == contactAddr && g.port == port)))
                {
                    if (picked < kFew)
                        few[picked] = &g;
                    else
                    {
                        if (many.empty())
                            many.assign(few, few + kFew);
                        many.push_back(&g);
                    }
                    ++picked;
                    out.counts.n += g.counts.n;
                    out.counts.held += g.counts.held;
                    out.counts.connected += g.counts.connected;
                    out.counts.alerting += g.counts.alerting;
                }
            const std::span<const sLegGroup* const> selected(picked <= kFew ? few : many.data(), picked);
            // The own call's context is the only one of its reported call id.
            if (ownRcidText != nullptr)
                callctx::walkReportedId(dn, ownRcidText, [&](const cCstaCallContext& c) {
                    const sLegGroup* g = callctx::index().indexedAs.find(&c)->second.group;
                    for (const sLegGroup* s : selected)
                        if (s == g)
                        {
                            count(out.counts, c.m_connectionState, -1);
                            count(out.counts, ownState, 1);
                        }
                    return true;
                });
            if (static_cast<std::size_t>(out.counts.n) > listUpTo)
                return 0;
            out.states.reserve(static_cast<std::size_t>(out.counts.n));
            const auto list = [&](const cCstaCallContext* c) {
                std::string text = callctx::reportedIdText(c->m_reportedCallId);
                const int32_t state = isOwn(text) ? ownState : c->m_connectionState;
                out.states.emplace_back(std::move(text), state);
            };
            // One group's members are in the device map's order already;
            // several are merged by their sequence numbers.
            if (picked == 1)
                for (const auto& member : few[0]->members)
                    list(member.second);
            else
            {
                std::map<uint64_t, const cCstaCallContext*> ordered;
                for (const sLegGroup* g : selected)
                    ordered.insert(g->members.begin(), g->members.end());
                for (const auto& [seq, c] : ordered)
                    list(c);
            }
            out.listed = true;
            return 0;
        }
    }
    const int rc = getConnectionState(dn, out.states, ond, contactAddr, port, currentCtxId, keyId);
    for (auto& leg : out.states)
    {
        if (isOwn(leg.first))
            leg.second = ownState;
        count(out.counts, leg.second, 1);
    }
    out.listed = out.states.size() <= listUpTo;
    if (!out.listed)
        out.states.clear();
    return rc;
}
