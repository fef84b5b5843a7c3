// The per-call table of kept subscriber look-ups.
#include "CstaCallLookups.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "UceGlobals.h"

namespace
{
struct sKeptAnswer
{
    eCstaLookup m_kind;
    bool m_answer;
    std::string m_address;
};

// The 16 bytes of the call's context name, kept without an allocation.
using tCallName = std::array<uint8_t, 16>;
struct sCallNameHash
{
    std::size_t operator()(const tCallName& name) const
    {
        uint64_t low = 0, high = 0;
        std::memcpy(&low, name.data(), sizeof low);
        std::memcpy(&high, name.data() + sizeof low, sizeof high);
        return std::hash<uint64_t>{}(low ^ (high * 0x9E3779B97F4A7C15ull));
    }
};

std::unordered_map<tCallName, std::vector<sKeptAnswer>, sCallNameHash>& keptTable()
{
    static std::unordered_map<tCallName, std::vector<sKeptAnswer>, sCallNameHash> calls;
    return calls;
}

bool isNamed(const sCommonContextId& call)
{
    static const uint8_t kNone[sizeof call.contextName] = {};
    return std::memcmp(call.contextName, kNone, sizeof kNone) != 0;
}

tCallName callNameOf(const sCommonContextId& call)
{
    static_assert(sizeof call.contextName == sizeof(tCallName));
    tCallName name;
    std::memcpy(name.data(), call.contextName, name.size());
    return name;
}
}  // namespace

bool CstaFindKeptLookup(eCstaLookup kind, std::string_view address, bool& answer)
{
    if (!isNamed(UceCurrCtxname))
        return false;
    const auto it = keptTable().find(callNameOf(UceCurrCtxname));
    if (it == keptTable().end())
        return false;
    for (const sKeptAnswer& kept : it->second)
        if (kept.m_kind == kind && kept.m_address == address)
        {
            answer = kept.m_answer;
            return true;
        }
    return false;
}

void CstaKeepLookup(eCstaLookup kind, std::string_view address, bool answer)
{
    if (!isNamed(UceCurrCtxname))
        return;
    auto& calls = keptTable();
    tCallName name = callNameOf(UceCurrCtxname);
    if (calls.size() >= kCstaKeptLookupCalls && calls.find(name) == calls.end())
        calls.clear();
    calls[std::move(name)].push_back({kind, answer, std::string(address)});
}

void CstaDropKeptLookups(const sCommonContextId& call)
{
    keptTable().erase(callNameOf(call));
}

std::size_t CstaKeptLookupCalls()
{
    return keptTable().size();
}
