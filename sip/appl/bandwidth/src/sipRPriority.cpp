// Precedence of a call: the Resource-Priority values of a received request
// ("network domain-precedence domain.priority") tested against the
// configured domains and priority values, read into the call's record, and
// the conversions between priority characters and call-engine levels.
#include "sipRPriority.h"

#include "UceRecords.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>

namespace
{
void lowerInPlace(std::string& text)
{
    // The cast to unsigned char is needed because tolower is undefined for a negative char, which
    // a byte above 0x7F becomes where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
}

// Whether one of the list's values occurs somewhere in the text.
bool holdsListValue(const std::string& text, const std::list<std::string>& list)
{
    // An empty list accepts nothing. Both callers lower-case the text first, so a list value
    // holding a capital letter can never be found.
    return std::any_of(list.begin(), list.end(),
                       [&text](const std::string& value) { return text.find(value) != std::string::npos; });
}

// Tells whether the request insists on Resource-Priority: an option tag of its Require header
// equals "resource-priority" in any letter case. The message's own Require iterator is used, so a
// walk the caller had begun would lose its place.
bool requiresResourcePriority(cSip& msg)
{
    if (!msg.requireExists())
        return false;
    bool found = false;
    // The loop has no step of its own: moving on is left to the iterator calls. It runs to the end
    // even after a hit.
    for (msg.require_iter_begin(); msg.require_iter_not_done();)
    {
        std::string tag = msg.require_iter_get_optionTxt();
        lowerInPlace(tag);
        found = found || tag == "resource-priority";
    }
    return found;
}

// Splits a namespace at its first "-".
bool splitNamespace(const std::string& nameSpace, std::string& networkDomain, std::string& precedenceDomain)
{
    // Only the first dash separates: "a-b-c" gives "a" and "b-c", and "-b" gives an empty network
    // domain. Without a dash both outputs keep what they held.
    const std::size_t dash = nameSpace.find('-');
    if (dash == std::string::npos)
        return false;
    networkDomain = nameSpace.substr(0, dash);
    precedenceDomain = nameSpace.substr(dash + 1);
    return true;
}

// The highest level a received value may give a call of this endpoint's
// class: lines and trunks have their own setting (routine by default).
int32_t precedenceCapOf(const cSipContext& ctx)
{
    const int kind = ctx.getApplKind();
    const int most = kind == SIP_APPL_TRUNK || kind == SIP_APPL_NETELEM ? sipCmnControl.precedenceMaxTrunk()
                                                                        : sipCmnControl.precedenceMaxLine();
    // The setting is forced into 0 to 9, the range of the levels, so that cappedPriority can form
    // a single digit from it.
    return std::clamp(most, 0, 9);
}

// The highest priority character whose level is at most `cap`.
char cappedPriority(int32_t cap)
{
    // Not every level has a character, so the search goes down until the conversion gives the
    // level back. A cap of 7 yields '6', because '7' converts to 0; a cap of 1 finds nothing and
    // yields '0'.
    for (int32_t level = cap; level > 0; --level)
        if (cSipRPriority::convertRPrioToUCEPrio(static_cast<char>('0' + level)) == level)
            return static_cast<char>('0' + level);
    return '0';
}

// Stores the values into the call's record (domains cut to their fields);
// an empty priority leaves the record's priority as it is. A priority above
// the endpoint's maximum is capped.
void storeValues(cSipContext& ctx, const std::string& priority, const std::string& networkDomain,
                 const std::string& precedenceDomain)
{
    cRPriority& rp = ctx.m_rPriority;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx.isCallTraced(), ctx.getTraceId(),
                   "Updating context with Resource-Priority header data (%s, %s, %s)", networkDomain.c_str(),
                   precedenceDomain.c_str(), priority.c_str());
    std::snprintf(rp.m_networkDomain, sizeof rp.m_networkDomain, "%.15s", networkDomain.c_str());
    // Clearing first leaves zeros after the text in the whole field, where snprintf alone would
    // keep old bytes behind the terminator.
    std::memset(rp.m_precedenceDomain, 0, sizeof rp.m_precedenceDomain);
    std::snprintf(rp.m_precedenceDomain, sizeof rp.m_precedenceDomain, "%.7s", precedenceDomain.c_str());
    // The domains are already replaced here, so an empty priority changes them while the old
    // priority stays.
    if (priority.empty())
        return;
    // Only the first character of the priority counts. With a cap of 5, '8' has level 8 and is
    // stored as '4'; a character without a level of its own counts as 0 and is stored as it came.
    char value = priority[0];
    const int32_t cap = precedenceCapOf(ctx);
    if (cSipRPriority::convertRPrioToUCEPrio(value) > cap)
    {
        const char capped = cappedPriority(cap);
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx.isCallTraced(), ctx.getTraceId(),
                       "Resource-Priority %s-%s.%c above the endpoint's maximum (%d): %c used", networkDomain.c_str(),
                       precedenceDomain.c_str(), value, cap, capped);
        value = capped;
    }
    rp.m_priority = value;
}
} // namespace

bool cSipRPriority::isNetworkDomainMatchingSC(const std::string& domain)
{
    // The received domain is compared with the own one over its own length:
    // an empty one matches, and so does a leading part of the own domain.
    const std::string& own = sipControl.m_start.precedence.get()->networkDomain;
    // With "abc" configured, "ab" matches but "abcd" does not. Letter case counts here, and the
    // text is not changed, unlike in isNetworkDomainAccepted.
    if (own.compare(0, domain.size(), domain) == 0)
        return true;
    SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority Network Domain not found in Accepted List (%s)", domain.c_str());
    return false;
}

bool cSipRPriority::isNetworkDomainAccepted(std::string& domain)
{
    // The caller's string itself is lowered, so an accepted domain goes on in lower case to the
    // outputs and the call's record.
    lowerInPlace(domain);
    if (holdsListValue(domain, sipControl.m_start.precedence.get()->acceptedNetworkDomains))
        return true;
    SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority Network Domain not found in Accepted List (%s)", domain.c_str());
    return false;
}

bool cSipRPriority::isPrecedenceDomainValid(const std::string& domain)
{
    // Only the first character tells the precedence domain.
    if (domain.empty() || domain[0] == sipControl.m_start.precedence.get()->precedenceDomain.c_str()[0])
        return true;
    SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority Precendence Domain is not valid (%s)", domain.c_str());
    return false;
}

bool cSipRPriority::isRPriorityValid(std::string& priority)
{
    // As with the network domain, the caller's string is changed, and the value used afterwards is
    // the lower-case one.
    lowerInPlace(priority);
    if (holdsListValue(priority, sipControl.m_start.precedence.get()->acceptedRPriorityValues))
        return true;
    SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority Priority value not found in Accepted List (%s)", priority.c_str());
    return false;
}

void cSipRPriority::setDefaultNetworkDomain(std::string& text)
{
    text = sipControl.m_start.precedence.get()->networkDomain;
}

void cSipRPriority::setDefaultPrecedenceDomain(std::string& text)
{
    text = sipControl.m_start.precedence.get()->precedenceDomain;
}

void cSipRPriority::setDefaultRPriority(std::string& text)
{
    const auto settings = sipControl.m_start.precedence.get();
    const std::list<std::string>& values = settings->acceptedRPriorityValues;
    // With no accepted values configured there is no default, and the text keeps what the caller
    // had in it.
    if (!values.empty())
        text = values.front();
}

// Reads the entry the message's iterator stands on, so the caller must have started the iteration.
// The outputs are written only when the namespace has a dash; on false they are unchanged.
bool cSipRPriority::extractResourcePriorityValues(cSip* msg, std::string& priority, std::string& networkDomain,
                                                  std::string& precedenceDomain)
{
    if (msg == nullptr)
        return false;
    const std::string& nameSpace = msg->resourcePriority_iter_get_namespace();
    if (!splitNamespace(nameSpace, networkDomain, precedenceDomain))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Invalid resource priority namespace: %s", nameSpace.c_str());
        return false;
    }
    priority = msg->resourcePriority_iter_get_priority();
    return true;
}

// Does for an Accept-Resource-Priority entry what extractResourcePriorityValues does for a
// Resource-Priority one, with that header's own iterator and the same rule for the outputs.
bool cSipRPriority::extractAcceptResourcePriorityValues(cSip* msg, std::string& priority,
                                                        std::string& networkDomain, std::string& precedenceDomain)
{
    if (msg == nullptr)
        return false;
    const std::string& nameSpace = msg->acceptResourcePriority_iter_get_namespace();
    if (!splitNamespace(nameSpace, networkDomain, precedenceDomain))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Invalid accept resource priority namespace: %s", nameSpace.c_str());
        return false;
    }
    priority = msg->acceptResourcePriority_iter_get_priority();
    return true;
}

// Chooses the values that apply to the request and returns true when the request must be rejected,
// not when it succeeded. Null arguments give false with the outputs unchanged. The call's record
// is written only when update is set and nothing is rejected.
bool cSipRPriority::extractResourcePriorityHeader(cSip* msg, cSipContext* ctx, std::string& priority,
                                                  std::string& networkDomain, std::string& precedenceDomain,
                                                  bool update)
{
    if (msg == nullptr || ctx == nullptr)
        return false;
    bool reject = false;
    bool store = update;
    if (!msg->resourcePriorityExists())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority header is not present. Use Default values.");
        // From this state on a missing header changes nothing: the outputs stay as the caller
        // passed them and the record keeps its values. Before it, the configured defaults are used
        // and, with update, stored.
        if (ctx->getCallState() >= 0x1800)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "RE-INVITE case: keep exisisting Resource-Priority headers");
            return false;
        }
        setDefaultNetworkDomain(networkDomain);
        setDefaultPrecedenceDomain(precedenceDomain);
        setDefaultRPriority(priority);
    }
    else
    {
        const bool required = requiresResourcePriority(*msg);
        const int kind = ctx->getApplKind();
        // matched notes that an entry has supplied values, and stopped ends the walk. The verdict
        // in reject is rewritten as entries pass, so an acceptable entry withdraws the refusal an
        // earlier bad one caused.
        bool matched = false;
        bool stopped = false;
        msg->resourcePriority_iter_begin();
        while (!stopped && msg->resourcePriority_iter_not_done())
        {
            std::string entryPriority, entryNetwork, entryPrecedence;
            if (!extractResourcePriorityValues(msg, entryPriority, entryNetwork, entryPrecedence))
            {
                SIP_TRACE(SIP_TRC_DETAIL, "Invalid resource priority value.");
                if (required)
                {
                    SIP_TRACE(SIP_TRC_DETAIL, "Require header contains resource-priority tag. Reject.");
                    reject = true;
                }
                continue;
            }
            // Other kinds of endpoint accept no network domain at all, because neither test runs
            // for them.
            bool domainOk = false;
            if (kind == SIP_APPL_BASIC_CALL)
                domainOk = isNetworkDomainMatchingSC(entryNetwork);
            else if (kind == SIP_APPL_TRUNK || kind == SIP_APPL_NETELEM)
                domainOk = isNetworkDomainAccepted(entryNetwork);
            if (!domainOk)
            {
                if (required)
                {
                    SIP_TRACE(SIP_TRC_DETAIL,
                              "Require header contains resource-priority tag. Invalid Network Domain (%s). Reject.",
                              entryNetwork.c_str());
                    reject = true;
                }
                else
                {
                    SIP_TRACE(SIP_TRC_DETAIL, "Invalid Network Domain (%s). Not enforced in Require header. Update",
                              entryNetwork.c_str());
                    setDefaultNetworkDomain(networkDomain);
                    setDefaultPrecedenceDomain(precedenceDomain);
                    setDefaultRPriority(priority);
                    reject = false;
                }
                continue;
            }
            // A second acceptable entry makes the choice ambiguous: the first entry's network
            // domain stays, while precedence domain and priority return to the defaults. If the
            // first match had an empty network domain, the second simply replaces it.
            if (matched && !networkDomain.empty())
            {
                SIP_TRACE(SIP_TRC_DETAIL, "More that one Network Domain matches. Use Defaul values");
                setDefaultPrecedenceDomain(precedenceDomain);
                setDefaultRPriority(priority);
                reject = false;
                stopped = true;
                continue;
            }
            networkDomain = entryNetwork;
            if (isPrecedenceDomainValid(entryPrecedence))
                precedenceDomain = entryPrecedence;
            else
                setDefaultPrecedenceDomain(precedenceDomain);
            // An unknown priority causes a rejection only for a basic call whose request requires
            // the header; otherwise the default priority stands in and the entry still counts as a
            // match.
            if (isRPriorityValid(entryPriority))
                priority = entryPriority;
            else if (required && kind == SIP_APPL_BASIC_CALL)
            {
                reject = true;
                stopped = true;
                break;
            }
            else
                setDefaultRPriority(priority);
            reject = false;
            matched = true;
        }
        // A rejected request must leave the record alone, although the outputs may already hold
        // values of some entry.
        store = reject ? false : update;
    }
    // The network domain can still be empty here, for instance when every entry was malformed and
    // the caller passed empty strings; the record then stays as it is. The endpoint's cap is
    // applied to the record only, not to the priority handed back.
    if (store && !networkDomain.empty())
        storeValues(*ctx, priority, networkDomain, precedenceDomain);
    return reject;
}

// Characters not listed give 0, the same as '0', so a caller cannot tell an unknown priority from
// the lowest. cappedPriority finds its usable levels through this table, and convertUCEPrioToRPrio
// must stay its inverse.
int32_t cSipRPriority::convertRPrioToUCEPrio(char priority)
{
    switch (priority)
    {
    case '2': return 2;
    case '4': return 4;
    case '6': return 6;
    case '8': return 8;
    case '9': return 9;
    default: return 0;
    }
}

// Levels without a character become '0' and are not rounded down: 7 gives '0' here, while
// cappedPriority turns a cap of 7 into '6'.
char cSipRPriority::convertUCEPrioToRPrio(int32_t level)
{
    switch (level)
    {
    case 2: return '2';
    case 4: return '4';
    case 6: return '6';
    case 8: return '8';
    case 9: return '9';
    default: return '0';
    }
}

bool cSipRPriority::extractResourcePriorityToUce(cSip& msg, cSipContext* ctx, sPnPData& data)
{
    std::string priority, networkDomain, precedenceDomain;
    // Update is off, so the call's record is not touched, and the reject verdict is not looked at.
    // The strings start empty and stay so for a null context, or for a missing header in a call
    // state from 0x1800 on, which ends in false below.
    extractResourcePriorityHeader(&msg, ctx, priority, networkDomain, precedenceDomain, false);
    // A record needs all three parts (a namespace "uc-" names no precedence
    // domain).
    if (networkDomain.empty() || precedenceDomain.empty() || priority.empty())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority data invalid");
        return false;
    }
    // Cleared only once all parts are present, so on false the caller's data is unchanged.
    std::memset(&data, 0, sizeof data);
    std::snprintf(data.m_networkDomain, sizeof data.m_networkDomain, "%.15s", networkDomain.c_str());
    std::snprintf(data.m_precedenceDomain, sizeof data.m_precedenceDomain, "%.7s", precedenceDomain.c_str());
    // Both numbers carry the same level: a priority of "8" gives 8 in each, an unlisted one 0.
    data.m_precedenceLevel = convertRPrioToUCEPrio(priority[0]);
    data.m_resourcePriority = data.m_precedenceLevel;
    return true;
}
