// Precedence headers of outgoing requests and responses: Resource-Priority
// of the call or of an engine message's record, Accept-Resource-Priority of
// a record or of the configuration, the emergency routing value, the
// "resource-priority" option tag and Require of an AS-SIP call.
#include "sipRPriority.h"

#include "UceMsgParam.h"
#include "UceRecords.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <cstring>
#include <list>
#include <string>

namespace
{
// Stops at the terminator or at the array size, whichever comes first, so a record field filled to
// its last byte is read without running past it.
std::string boundedText(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

// With emergency call pre-emption on, the network domain "invalid" (or a
// leading part of it) marks a call whose precedence is not sent.
bool isInvalidDomain(const std::string& domain)
{
    // The comparison runs over the length of the domain, so "inv" and "invalid" match while
    // "invalidx" does not. An empty domain has to be excluded first, because a comparison over
    // zero characters would count as a match.
    return sipCmnControl.isFRN10635Enabled() && !domain.empty() &&
           std::string("invalid").compare(0, domain.size(), domain) == 0;
}

// The first character of the network domain serves as the presence mark for the whole precedence
// record of a context, so no separate flag is consulted.
bool hasPrecedenceData(const cSipContext* ctx) { return ctx != nullptr && ctx->m_rPriority.m_networkDomain[0] != '\0'; }

// Works on the engine's scale, where routine is 0. With the AS-SIP appliance setting on, routine
// is sent like any other level.
bool isRoutineWithoutAppliance(int32_t level) { return level == 0 && !sipCmnControl.getAsSipAppliance(); }

bool isPrecedenceMethod(const std::string& method)
{
    // The request and the response builder both stop here for other methods, so a BYE, for
    // example, gets no precedence headers from them.
    return method == "INVITE" || method == "UPDATE" || method == "REFER";
}
} // namespace

// Appends one complete header line or leaves the text untouched, which lets callers test for an
// empty string to see whether anything was built. Domain "uc", precedence domain "000000" and
// priority '2' give "Resource-Priority: uc-000000.2".
void cSipRPriority::buildResourcePriorityHeaderFromCtx(std::string& text, const cSipContext* ctx)
{
    if (!hasPrecedenceData(ctx))
        return;
    const cRPriority& rp = ctx->m_rPriority;
    const std::string domain = boundedText(rp.m_networkDomain, sizeof rp.m_networkDomain);
    if (isInvalidDomain(domain))
        return;
    std::string line = "Resource-Priority: " + domain + "-" +
                       boundedText(rp.m_precedenceDomain, sizeof rp.m_precedenceDomain) + ".";
    // The priority is a single character with zero meaning unset. Appending the zero would put a
    // null byte inside the header, since std::string keeps it.
    if (rp.m_priority != '\0')
        line += rp.m_priority;
    text += line + "\r\n";
    SIP_TRACE(SIP_TRC_DETAIL, "RPH built: %s", line.c_str());
}

// Unlike the context variant, only the network domain and the level come from the record. The
// precedence domain is the configured one, and the engine's level is converted to the SIP priority
// value.
void cSipRPriority::buildResourcePriorityHeaderFromUceMsg(std::string& text, const sPnPData* data)
{
    if (data == nullptr)
        return;
    const std::string domain = boundedText(data->m_networkDomain, sizeof data->m_networkDomain);
    if (domain.empty() || isInvalidDomain(domain))
        return;
    const std::string line = "Resource-Priority: " + domain + "-" + sipControl.m_start.precedence.get()->precedenceDomain + "." +
                             convertUCEPrioToRPrio(data->m_precedenceLevel);
    text += line + "\r\n";
    SIP_TRACE(SIP_TRC_DETAIL, "RPH built: %s", line.c_str());
}

void cSipRPriority::buildResourcePriorityHeaderForESRP(std::string& text, const std::string& method,
                                                       const cUceBaseMsg* msg)
{
    // The message type has to be settled before the cast below, which is valid for a SETUP only.
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_SETUP || method != "INVITE")
        return;
    const auto* setup = reinterpret_cast<const cUceSetup*>(msg);
    const bool emergencyData = hasParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL);
    const bool emergencyCall = (setup->m_setupOptionBits & UCE_SETUP_BITS_EMERGENCY_CALL) != 0;
    // The value is fixed and depends on neither the context nor the configured domains. It needs
    // the emergency data to be present, the emergency option bit and the record's own request for
    // the header, all three together.
    if (emergencyData && emergencyCall && setup->m_ng911Data.m_generateResourcePriority != 0)
        text += "Resource-Priority: esnet.1\r\n";
}

void cSipRPriority::buildAcceptResourcePriorityHeaderFromUceMsg(std::string& text, const sAcceptedPnPData* data)
{
    if (data == nullptr || data->entries() == 0)
        return;
    auto domainOf = [data](int i) { return std::string(data->domain(i)); };
    const std::string first = domainOf(0);
    // The first entry decides whether there is a header at all. Past this point the loop adds at
    // least one value, so the header is never sent empty.
    if (first.empty() || isInvalidDomain(first))
        return;
    const std::string precedence = sipControl.m_start.precedence.get()->precedenceDomain;
    // The entries in their order, each in its own network domain, up to the
    // first without one.
    std::string values;
    // With precedence domain "000000" and the entries uc/2, dsn/4, an empty domain and uc/6, the
    // result is "uc-000000.2, dsn-000000.4"; the entry behind the gap is not reached.
    for (int i = 0; i < data->entries(); ++i)
    {
        const std::string domain = domainOf(i);
        if (domain.empty())
            break;
        if (i > 0)
            values += ", ";
        values += domain + "-" + precedence + "." + data->m_priorities[i];
    }
    text += "Accept-Resource-Priority: " + values + "\r\n";
    SIP_TRACE(SIP_TRC_DETAIL, "ARPH built: %s", values.c_str());
}

void cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(std::string& text, const cSipContext* ctx)
{
    if (ctx == nullptr)
        return;
    // One snapshot of the settings for the whole header.
    const auto settings = sipControl.m_start.precedence.get();
    // Both references point into the snapshot, so settings has to stay in scope as long as they
    // are used.
    const std::string& precedence = settings->precedenceDomain;
    const std::list<std::string>& priorities = settings->acceptedRPriorityValues;
    std::string values;
    // Adds one value per configured priority for the given domain. The separator depends on what
    // has been collected so far and not on the position in the list, so it is also right between
    // two domains: uc and dsn with priorities 0 and 2 give four values and three commas.
    auto add = [&](const std::string& domain) {
        for (const std::string& value : priorities)
            values += (values.empty() ? "" : ", ") + domain + "-" + precedence + "." + value;
    };
    // An AS-SIP context announces every accepted network domain, any other context just the
    // configured own one.
    if (ctx->isCtxASSIP())
    {
        for (const std::string& domain : settings->acceptedNetworkDomains)
            add(domain);
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "AEI/PEI SUB: Add Accept-Resource-Priority data from Configuration (own network domain only)");
        add(settings->networkDomain);
    }
    // Without configured priorities, or without domains for an AS-SIP context, nothing was
    // collected and the header is left out.
    if (values.empty())
        return;
    text += "Accept-Resource-Priority: " + values + "\r\n";
    SIP_TRACE(SIP_TRC_DETAIL, "ARPH built: %s", values.c_str());
}

void cSipRPriority::addResourcePriorityTag(std::string& tags, const cSipContext* ctx)
{
    if (ctx == nullptr || !sipCmnControl.isMLPPEnabled())
        return;
    const int kind = ctx->getApplKind();
    if (kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_TRUNK && kind != SIP_APPL_NETELEM)
        return;
    // User agent type 3 is the one for which the request builder writes "Require:
    // resource-priority", so the tag is not added for it here. The data check comes before the
    // domain check because an empty domain does not count as invalid.
    if (ctx->m_rPriority.m_uaType == 3 || !hasPrecedenceData(ctx) ||
        isInvalidDomain(boundedText(ctx->m_rPriority.m_networkDomain, sizeof ctx->m_rPriority.m_networkDomain)))
        return;
    if (!tags.empty())
        tags += ", ";
    tags += "resource-priority";
}

void cSipRPriority::buildPrecedenceAndPreemptionRequestHeaders(std::string& headers, const std::string& method,
                                                               const cUceBaseMsg* msg, const cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Cannot build Precedence and Preemption headers");
        return;
    }
    if (!isPrecedenceMethod(method))
        return;
    std::string built;
    bool suppressed = false;
    // The record in the engine message takes precedence over the call's own data, which is used
    // only when the record yields no header.
    if (const sPnPData* data = getPnPDataFromUCEMessage(msg))
    {
        buildResourcePriorityHeaderFromUceMsg(built, data);
        if (isRoutineWithoutAppliance(data->m_precedenceLevel))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Dont Add the RP Headers: %d ", data->m_precedenceLevel);
            // The header stays in built although it will not be sent. Clearing it here would make
            // the step below fall back to the context and send that precedence instead.
            suppressed = true;
        }
    }
    if (built.empty())
    {
        // A REFER may already carry the header passed through from the other side, and a second
        // one must not be added from the context.
        if (method == "REFER" && headers.find("Resource-Priority:") != std::string::npos)
            SIP_TRACE(SIP_TRC_DETAIL, "Resource-Priority header was pass-thru transparently. Do not add again.");
        else
            buildResourcePriorityHeaderFromCtx(built, ctx);
    }
    if (built.empty() || suppressed)
        return;
    // Reached only with a Resource-Priority header in hand, so Require never goes out without the
    // header it refers to.
    if (ctx->m_rPriority.m_uaType == 3)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Adding Require Header tag for ep type: %d", ctx->m_rPriority.m_uaType);
        built += "Require: resource-priority\r\n";
    }
    headers += built;
    SIP_TRACE(SIP_TRC_DETAIL, "Built: %s", built.c_str());
}

void cSipRPriority::buildPrecedenceAndPreemptionResponseHeaders(std::string& headers, const std::string& method,
                                                                int status, const cUceBaseMsg* msg,
                                                                const cSipContext* ctx)
{
    if (msg == nullptr || !isPrecedenceMethod(method))
        return;
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Cannot build Precedence and Preemption headers");
        return;
    }
    std::string built;
    bool suppressed = false;
    const sPnPData* data = getPnPDataFromUCEMessage(msg);
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_RELEASE:
    {
        const auto* rel = reinterpret_cast<const cUceRelease*>(msg);
        // Only a rejection with cause 417 that also has a precedence record gets headers. The
        // record itself is not sent; its level decides about suppression below.
        if (!hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE) || rel->m_causeValue != 417 || data == nullptr)
            return;
        buildAcceptResourcePriorityHeaderFromUceMsg(built, getAcceptedPnPDataFromUCEMessage(msg));
        if (isRoutineWithoutAppliance(data->m_precedenceLevel))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "Dont Add the RP Headers: %d ", data->m_precedenceLevel);
            suppressed = true;
        }
        break;
    }
    // These answers carry the accepted values first and then the call's own precedence, taken from
    // the record if there is one and otherwise from the context.
    case UCE_MSGTYPE_ADDRCOMPL:
    case UCE_MSGTYPE_ANSWER:
    case UCE_MSGTYPE_MEDIAINFO:
        buildAcceptResourcePriorityHeaderFromUceMsg(built, getAcceptedPnPDataFromUCEMessage(msg));
        if (data != nullptr)
        {
            buildResourcePriorityHeaderFromUceMsg(built, data);
            if (isRoutineWithoutAppliance(data->m_precedenceLevel))
            {
                SIP_TRACE(SIP_TRC_DETAIL, "Dont Add the RP Headers: %d", data->m_precedenceLevel);
                suppressed = true;
            }
        }
        else
        {
            buildResourcePriorityHeaderFromCtx(built, ctx);
            // The context holds the priority as a SIP character, so it is converted to the
            // engine's scale before the routine test.
            const int32_t level = convertRPrioToUCEPrio(ctx->m_rPriority.m_priority);
            if (isRoutineWithoutAppliance(level))
            {
                SIP_TRACE(SIP_TRC_DETAIL, "Dont Add the RP Header: %d", level);
                suppressed = true;
            }
        }
        break;
    default: return;
    }
    if (built.empty())
        return;
    // Suppression covers everything collected, so at level 0 without the appliance setting the
    // Accept-Resource-Priority header is dropped together with Resource-Priority.
    if (suppressed)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Dont Add RPH header in response (%d): %s", status, built.c_str());
        return;
    }
    headers += built;
    SIP_TRACE(SIP_TRC_DETAIL, "Built: %s", built.c_str());
    SIP_TRACE(SIP_TRC_DETAIL, "Added RPH header to response (%d): %s", status, built.c_str());
}
