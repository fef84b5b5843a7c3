// Users under call trace, criteria, user-initiated trace identifiers and the
// combined trace id.
#include "OpRtt.h"
#include "OpRttCallTrace.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

void opRttClearAllMasks();

namespace
{
// Longest user, criterion value or trace identifier accepted.
constexpr std::size_t kRttMaxText = 255;
constexpr std::size_t kMaxCriteria = 64;
constexpr std::size_t kMaxUitIdentifiers = 65536;

struct sCallTrace
{
    int traceId;
    bool detailed;
};

struct sCriterion
{
    std::string name;
    std::string description;
    std::set<std::string> values;
};

std::mutex g_mutex;
std::map<std::string, sCallTrace> g_users;
std::vector<sCriterion> g_criteria;
std::map<std::string, int> g_uitCounts;

// A bounded text, or false for null, empty or oversize input.
bool takeText(const char* text, std::string* out)
{
    if (text == nullptr)
        return false;
    const std::size_t length = strnlen(text, kRttMaxText + 1);
    if (length == 0 || length > kRttMaxText)
        return false;
    out->assign(text, length);
    return true;
}

int lookUp(const char* user, sCallTrace* found)
{
    std::string key;
    if (!takeText(user, &key))
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_users.find(key);
    if (it == g_users.end())
        return 1;
    *found = it->second;
    return 0;
}
} // namespace

int OpRttSetCallTraceUser(const char* user, int traceId, bool detailed)
{
    std::string key;
    if (!takeText(user, &key) || traceId <= 0 || traceId > OP_RTT_COMBINED_ID_MASK)
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_users[key] = sCallTrace{traceId, detailed};
    return 0;
}

int OpRttRemoveCallTraceUser(const char* user)
{
    std::string key;
    if (!takeText(user, &key))
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_users.erase(key) == 1 ? 0 : 1;
}

int OpRttCallTraceReadActiveState(int* active)
{
    if (active == nullptr)
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    *active = g_users.empty() ? 0 : 1;
    return 0;
}

int OpRttCallTraceReadActiveState(bool* active)
{
    int on = 0;
    const int rc = OpRttCallTraceReadActiveState(&on);
    if (rc == 0 && active != nullptr)
        *active = on != 0;
    return active == nullptr ? 1 : rc;
}

int OpRttCallTrace(int /*mode*/, const char* user, int* traceId, int* detailed)
{
    sCallTrace found{};
    if (traceId == nullptr || detailed == nullptr || lookUp(user, &found) != 0)
        return 1;
    *traceId = found.traceId;
    *detailed = found.detailed ? 1 : 0;
    return 0;
}

int OpRttCallTrace(int /*mode*/, const char* user, int* traceId, bool* detailed)
{
    sCallTrace found{};
    if (traceId == nullptr || detailed == nullptr || lookUp(user, &found) != 0)
        return 1;
    *traceId = found.traceId;
    *detailed = found.detailed;
    return 0;
}

namespace
{
std::atomic<int> g_clearFault{0};
} // namespace

void OpRttFailNextClearAllTraceFlags(int status)
{
    g_clearFault.store(status);
}

int OpRttClearAllTraceFlags()
{
    if (const int fault = g_clearFault.exchange(0); fault != 0)
        return fault;
    opRttClearAllMasks();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_users.clear();
    return 0;
}

int OpRttRegCriteria(const char* name, const char* description, int* actionId)
{
    if (actionId == nullptr)
        return OP_RTT_ERR_PARAM;
    *actionId = -1;
    std::string key;
    if (!takeText(name, &key) || key.size() > OP_RTT_MAX_NAME)
        return OP_RTT_ERR_PARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (std::size_t i = 0; i < g_criteria.size(); ++i)
    {
        if (g_criteria[i].name == key)
        {
            *actionId = static_cast<int>(i);
            return OP_RTT_OK;
        }
    }
    if (g_criteria.size() >= kMaxCriteria)
        return OP_RTT_ERR_FULL;
    sCriterion c;
    c.name = key;
    if (description != nullptr)
        c.description.assign(description, strnlen(description, kRttMaxText));
    g_criteria.push_back(std::move(c));
    *actionId = static_cast<int>(g_criteria.size() - 1);
    return OP_RTT_OK;
}

int OpRttSetCriteriaValue(int actionId, const char* value)
{
    std::string text;
    if (!takeText(value, &text))
        return OP_RTT_ERR_PARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (actionId < 0 || static_cast<std::size_t>(actionId) >= g_criteria.size())
        return OP_RTT_ERR_UNKNOWN;
    g_criteria[actionId].values.insert(text);
    return OP_RTT_OK;
}

int OpRttCheckCriteria(int actionId, const char* text)
{
    if (text == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (actionId < 0 || static_cast<std::size_t>(actionId) >= g_criteria.size())
        return -1;
    const std::string value(text, strnlen(text, kRttMaxText + 1));
    return g_criteria[actionId].values.count(value) != 0 ? OP_RTT_CRITERIA_MATCH : 0;
}

int OpRttCheckUserInitiatedTrace(int mode, const char* traceIdentifier)
{
    std::string id;
    if ((mode != 1 && mode != 2) || !takeText(traceIdentifier, &id))
        return 1;
    OpRttPrintf("User-initiated trace %s: %s", mode == 1 ? "start" : "end", id.c_str());
    return 0;
}

int OpRttIncUitRefCounter(const char* traceIdentifier, int /*pid*/)
{
    std::string id;
    if (!takeText(traceIdentifier, &id))
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_uitCounts.find(id);
    if (it == g_uitCounts.end())
    {
        if (g_uitCounts.size() >= kMaxUitIdentifiers)
            return 1;
        g_uitCounts.emplace(id, 1);
        return 0;
    }
    ++it->second;
    return 0;
}

int OpRttDecUitRefCounter(const char* traceIdentifier, int /*pid*/)
{
    std::string id;
    if (!takeText(traceIdentifier, &id))
        return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_uitCounts.find(id);
    if (it == g_uitCounts.end())
        return 1;
    if (--it->second <= 0)
        g_uitCounts.erase(it);
    return 0;
}

int OpRttUitRefCount(const char* traceIdentifier)
{
    std::string id;
    if (!takeText(traceIdentifier, &id))
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_uitCounts.find(id);
    return it == g_uitCounts.end() ? 0 : it->second;
}

int setCombinedTrcId(int traceId, int detailed)
{
    if (traceId <= 0)
        return 0;
    return (traceId & OP_RTT_COMBINED_ID_MASK) | (detailed != 0 ? OP_RTT_COMBINED_DETAILED : 0);
}

void getCombinedTrcId(int combined, int* traceId, int* detailed)
{
    const bool traced = combined > 0;
    if (traceId != nullptr)
        *traceId = traced ? (combined & OP_RTT_COMBINED_ID_MASK) : 0;
    if (detailed != nullptr)
        *detailed = traced && (combined & OP_RTT_COMBINED_DETAILED) != 0 ? 1 : 0;
}

void getCombinedTrcId(int combined, int* traceId, bool* detailed)
{
    int d = 0;
    getCombinedTrcId(combined, traceId, &d);
    if (detailed != nullptr)
        *detailed = d != 0;
}
