// The process-local table of per-call objects.
#include <cstring>
#include <unordered_map>

#include "CstaCallLookups.h"
#include "CstaCallStore.h"
#include "CstaEventList.h"
#include "UceGlobals.h"

namespace
{
// The 16 bytes of the call's context name. The table is hashed: every event
// of a call looks its entry up (its pending bundle), and the table holds
// every call with an entry, so a look-up does not walk a tree of them.
struct sKey
{
    uint8_t name[16];
    bool operator==(const sKey& other) const { return std::memcmp(name, other.name, sizeof name) == 0; }
};
struct sKeyHash
{
    std::size_t operator()(const sKey& key) const
    {
        uint64_t low = 0, high = 0;
        std::memcpy(&low, key.name, sizeof low);
        std::memcpy(&high, key.name + sizeof low, sizeof high);
        return std::hash<uint64_t>{}(low ^ (high * 0x9E3779B97F4A7C15ull));
    }
};

sKey keyOf(const sCommonContextId& call)
{
    static_assert(sizeof call.contextName == sizeof(sKey::name));
    sKey key;
    std::memcpy(key.name, call.contextName, sizeof key.name);
    return key;
}

std::unordered_map<sKey, sCstaCallLocal, sKeyHash>& table()
{
    static std::unordered_map<sKey, sCstaCallLocal, sKeyHash> calls;
    return calls;
}
}  // namespace

sCstaCallLocal* CstaFindCallLocal(const sCommonContextId& call)
{
    auto it = table().find(keyOf(call));
    return it == table().end() ? nullptr : &it->second;
}

sCstaCallLocal& CstaCallLocal(const sCommonContextId& call)
{
    return table()[keyOf(call)];
}

void CstaDropCallLocal(const sCommonContextId& call)
{
    CstaDropKeptLookups(call);
    auto it = table().find(keyOf(call));
    if (it == table().end())
        return;
    if (it->second.m_eventList)
        cCstaEventList::DestroyEventList(it->second.m_eventList);
    table().erase(it);
}

void CstaFreeEmptyCallLocal(const sCommonContextId& call)
{
    auto it = table().find(keyOf(call));
    if (it != table().end() && it->second.holdsOnly(nullptr))
        table().erase(it);
}

size_t CstaCallLocalCount()
{
    return table().size();
}

cCstaEventList* CstaCurrentEventList()
{
    sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
    return local ? local->m_eventList : nullptr;
}

void CstaSetCurrentEventList(cCstaEventList* list)
{
    if (list)
    {
        CstaCallLocal(UceCurrCtxname).m_eventList = list;
        return;
    }
    sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
    if (!local)
        return;
    // The bundle went out (or was freed): the call goes on, so what is kept
    // for it beside the entry stays.
    local->m_eventList = nullptr;
    CstaFreeEmptyCallLocal(UceCurrCtxname);
}
