// The set of initial INVITE transactions on their way to a process thread.
#include "sipInFlight.h"

#include "sipHash.h"
#include "sipQMessage.h"
#include "sipToken.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace
{
std::mutex gInFlightLock;
std::unordered_set<std::string> gInFlight;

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
    std::lock_guard<std::mutex> guard(gInFlightLock);
    if (!gInFlight.insert(key).second)
        return false;
    rec->m_flags2 |= sip_msg_struct_t::FLAG2_IN_FLIGHT;
    return true;
}

void sipInFlightLeave(sip_msg_struct_t* rec)
{
    if (rec == nullptr || (rec->m_flags2 & sip_msg_struct_t::FLAG2_IN_FLIGHT) == 0 || rec->pSipObject == nullptr)
        return;
    rec->m_flags2 = static_cast<uint8_t>(rec->m_flags2 & ~sip_msg_struct_t::FLAG2_IN_FLIGHT);
    const std::string& key = keyOf(rec->pSipObject);
    std::lock_guard<std::mutex> guard(gInFlightLock);
    gInFlight.erase(key);
}

int sipInFlightCount()
{
    std::lock_guard<std::mutex> guard(gInFlightLock);
    return static_cast<int>(gInFlight.size());
}
