// The set of initial INVITE transactions on their way to a process thread.
#include "sipInFlight.h"

#include "sipHash.h"
#include "sipQMessage.h"
#include "sipToken.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// The marked transactions by the hash of their key, each with its key: the
// copy of a marked INVITE is told by its whole key, and the record marked
// keeps the hash, so that its leave neither builds the key again nor
// compares it. The entries of left transactions are kept, with the room of
// their key texts, for the next INVITEs: a steady load marks without a heap
// allocation.
using tInFlight = std::unordered_map<uint64_t, std::string>;
constexpr std::size_t kSpareEntries = 1024;
std::mutex gInFlightLock;
tInFlight gInFlight;
std::vector<tInFlight::node_type> gSpare;

// The headers the mark reads, parsed where the parse left them for later.
void parseKeyHeaders(cSip* sip)
{
    const cSipParserInfo* pi = sip->getParserInfo();
    if (pi == nullptr)
        return;
    if (pi->to.parsed == 0)
        sip->parseTo();
    if (pi->via.parsed == 0)
        sip->parseVia();
}

bool initialInvite(sip_msg_struct_t* rec)
{
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr || sip->isResponse() || sip->getMethodToken() != SIP_TOKEN_INVITE)
        return false;
    parseKeyHeaders(sip);
    return sip->getToTag().empty();
}
// The transaction key (Call-ID, top Via branch, method) of the request, in
// a text of the thread's own (its room stays for the next message); valid
// until the thread's next call.
const std::string& keyOf(cSip* sip)
{
    parseKeyHeaders(sip);
    thread_local std::string key;
    getTxId(sip, key);
    return key;
}
} // namespace

bool sipInFlightEnter(sip_msg_struct_t* rec)
{
    if (!initialInvite(rec))
        return true;
    const std::string& key = keyOf(rec->pSipObject);
    if (key.empty())
        return true;
    const uint64_t hash = std::hash<std::string_view>{}(key);
    std::lock_guard<std::mutex> guard(gInFlightLock);
    if (const auto it = gInFlight.find(hash); it != gInFlight.end())
    {
        // Another transaction whose key has the same hash (never seen in
        // practice) is let through unmarked, as a transaction of its own.
        return it->second != key;
    }
    if (gSpare.empty())
    {
        gInFlight.emplace(hash, key);
    }
    else
    {
        tInFlight::node_type node = std::move(gSpare.back());
        gSpare.pop_back();
        node.key() = hash;
        node.mapped().assign(key);
        gInFlight.insert(std::move(node));
    }
    rec->m_inFlightKey = hash;
    rec->m_flags2 |= sip_msg_struct_t::FLAG2_IN_FLIGHT;
    return true;
}

void sipInFlightLeave(sip_msg_struct_t* rec)
{
    if (rec == nullptr || (rec->m_flags2 & sip_msg_struct_t::FLAG2_IN_FLIGHT) == 0)
        return;
    rec->m_flags2 = static_cast<uint8_t>(rec->m_flags2 & ~sip_msg_struct_t::FLAG2_IN_FLIGHT);
    std::lock_guard<std::mutex> guard(gInFlightLock);
    const auto it = gInFlight.find(rec->m_inFlightKey);
    if (it == gInFlight.end())
        return;
    if (gSpare.size() < kSpareEntries)
        gSpare.push_back(gInFlight.extract(it));
    else
        gInFlight.erase(it);
}

int sipInFlightCount()
{
    std::lock_guard<std::mutex> guard(gInFlightLock);
    return static_cast<int>(gInFlight.size());
}
