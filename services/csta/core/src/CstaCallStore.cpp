// The process-local table of per-call objects.
#include <cstring>
#include <map>

#include "CstaCallLookups.h"
#include "CstaCallStore.h"
#include "CstaEventList.h"
#include "UceGlobals.h"

namespace
{
struct sKey
{
    uint8_t name[16];
    bool operator<(const sKey& other) const { return std::memcmp(name, other.name, sizeof name) < 0; }
};

sKey keyOf(const sCommonContextId& call)
{
    sKey key;
    std::memcpy(key.name, call.contextName, sizeof key.name);
    return key;
}

std::map<sKey, sCstaCallLocal>& table()
{
    static std::map<sKey, sCstaCallLocal> calls;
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
