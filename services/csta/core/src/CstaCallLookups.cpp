// The per-call table of kept subscriber look-ups.
#include "CstaCallLookups.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DalDb.h"
#include "DalChangeWatch.h"
#include "DalTableChange.h"
#include "UceGlobals.h"
#include "XlaData.h"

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

// The answers kept for later calls, by kind and address, and the stamp they
// were asked under (all of them under one: a new stamp empties the table).
struct sNodeAnswer
{
    bool m_answer = false;
    std::string m_bytes;  // a record's
};
struct sNodeAnswers
{
    sCstaLookupStamp m_stamp;
    std::unordered_map<std::string, sNodeAnswer> m_answers;
};
sNodeAnswers& nodeAnswers()
{
    static sNodeAnswers answers;
    return answers;
}
// The table under the stamp now, emptied when that is another (or none):
// null when nothing is kept under it.
sNodeAnswers* nodeAnswersNow()
{
    sNodeAnswers& node = nodeAnswers();
    if (node.m_answers.empty())
        return nullptr;
    const sCstaLookupStamp now = CstaLookupStampNow();
    if (!now.keepable() || !(now == node.m_stamp))
    {
        node.m_answers.clear();
        return nullptr;
    }
    return &node;
}
// The table for an answer read under stamp: emptied first when it holds
// answers of another stamp or is full.
sNodeAnswers& nodeAnswersFor(const sCstaLookupStamp& stamp)
{
    sNodeAnswers& node = nodeAnswers();
    if (!(stamp == node.m_stamp) || node.m_answers.size() >= kCstaKeptNodeAnswers)
    {
        node.m_answers.clear();
        node.m_stamp = stamp;
    }
    return node;
}
// The key of a node-wide answer; reused, so that a look-up allocates nothing
// once it has grown.
const std::string& nodeKey(eCstaLookup kind, std::string_view address)
{
    static std::string key;
    key.assign(1, static_cast<char>(kind));
    key.append(address);
    return key;
}

void keepForCall(eCstaLookup kind, std::string_view address, bool answer);

tCallName callNameOf(const sCommonContextId& call)
{
    static_assert(sizeof call.contextName == sizeof(tCallName));
    tCallName name;
    std::memcpy(name.data(), call.contextName, name.size());
    return name;
}
}  // namespace

DAL::cDalTableStamp& CstaNodeTables()
{
    thread_local DAL::cDalTableStamp tNode;
    tNode.setPath(DAL::dalDbPath());
    return tNode;
}

sCstaLookupStamp CstaLookupStampNow()
{
    // The commit counts first: a commit that ends after them moves them on
    // the next look.
    const std::string& translation = XLA::xlaDbPath();
    DAL::cDalTableStamp& node = CstaNodeTables();
    const uint64_t translationCommits = DAL::dalTableCommits(translation);
    // The stamp taken at the first look of the thread's task (one engine
    // message) holds for the task's later looks while neither file's commit
    // count of the data layer moved and both paths stay: only a writer
    // outside the data layer is then left for the next task to see.
    struct sTaskStamp
    {
        uint64_t m_task = 0;
        uint64_t m_nodeCommits = 0;
        uint64_t m_translationCommits = 0;
        std::string m_nodePath;
        std::string m_translationPath;
        sCstaLookupStamp m_stamp;
    };
    thread_local sTaskStamp tTask;
    const uint64_t task = DAL::dalCurrentTask();
    const uint64_t nodeCommits = task != 0 ? DAL::dalTableCommits(node.path()) : 0;
    if (task != 0 && tTask.m_task == task && nodeCommits != 0 && nodeCommits == tTask.m_nodeCommits &&
        translationCommits == tTask.m_translationCommits && node.path() == tTask.m_nodePath &&
        translation == tTask.m_translationPath)
        return tTask.m_stamp;
    sCstaLookupStamp stamp;
    stamp.m_translationCommits = translationCommits;
    stamp.m_nodeTables = node.now();
    stamp.m_translationFile = DAL::dalRecentDataGeneration(translation);
    if (!stamp.keepable())
        stamp = sCstaLookupStamp{};
    if (task != 0 && nodeCommits != 0)
    {
        tTask.m_task = task;
        tTask.m_nodeCommits = nodeCommits;
        tTask.m_translationCommits = translationCommits;
        tTask.m_nodePath = node.path();
        tTask.m_translationPath = translation;
        tTask.m_stamp = stamp;
    }
    else
        tTask.m_task = 0;
    return stamp;
}

bool CstaFindKeptLookup(eCstaLookup kind, std::string_view address, bool& answer)
{
    if (!isNamed(UceCurrCtxname))
        return false;
    const auto it = keptTable().find(callNameOf(UceCurrCtxname));
    if (it != keptTable().end())
        for (const sKeptAnswer& kept : it->second)
            if (kept.m_kind == kind && kept.m_address == address)
            {
                answer = kept.m_answer;
                return true;
            }
    sNodeAnswers* node = nodeAnswersNow();
    if (!node)
        return false;
    const auto found = node->m_answers.find(nodeKey(kind, address));
    if (found == node->m_answers.end())
        return false;
    answer = found->second.m_answer;
    keepForCall(kind, address, answer);
    return true;
}

void CstaKeepLookup(eCstaLookup kind, std::string_view address, bool answer)
{
    if (isNamed(UceCurrCtxname))
        keepForCall(kind, address, answer);
}

void CstaKeepLookup(eCstaLookup kind, std::string_view address, bool answer, const sCstaLookupStamp& askedUnder)
{
    if (!isNamed(UceCurrCtxname))
        return;
    keepForCall(kind, address, answer);
    if (askedUnder.keepable())
        nodeAnswersFor(askedUnder).m_answers.insert_or_assign(nodeKey(kind, address), sNodeAnswer{answer, {}});
}

bool CstaFindKeptNodeRecord(eCstaLookup kind, std::string_view key, std::string& bytes)
{
    sNodeAnswers* node = nodeAnswersNow();
    if (!node)
        return false;
    const auto found = node->m_answers.find(nodeKey(kind, key));
    if (found == node->m_answers.end())
        return false;
    bytes = found->second.m_bytes;
    return true;
}

void CstaKeepNodeRecord(eCstaLookup kind, std::string_view key, std::string_view bytes, const sCstaLookupStamp& readUnder)
{
    if (readUnder.keepable())
        nodeAnswersFor(readUnder).m_answers.insert_or_assign(nodeKey(kind, key), sNodeAnswer{true, std::string(bytes)});
}

std::size_t CstaKeptNodeAnswers()
{
    return nodeAnswers().m_answers.size();
}

namespace
{
void keepForCall(eCstaLookup kind, std::string_view address, bool answer)
{
    auto& calls = keptTable();
    tCallName name = callNameOf(UceCurrCtxname);
    if (calls.size() >= kCstaKeptLookupCalls && calls.find(name) == calls.end())
        calls.clear();
    calls[std::move(name)].push_back({kind, answer, std::string(address)});
}
}  // namespace

void CstaDropKeptLookups(const sCommonContextId& call)
{
    keptTable().erase(callNameOf(call));
}

std::size_t CstaKeptLookupCalls()
{
    return keptTable().size();
}
