// Precedence in call-engine messages: the precedence record and the
// accepted priorities a message carries, filled from the call and the
// received SIP message, read back into the call's record; the call's UA
// type from its endpoint and contact data.
#include "sipRPriority.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <string>

namespace
{
// Tested by updateResourcePrioritySubType, the one place here that sets UA type 1.
constexpr uint64_t kAeiContactFlag = 0x10000000;  // bit 28 of a registered contact's flags

// A priority of 0 is printed as a blank: a null character written through %c would end the trace
// text early for whatever reads it as a C string.
void traceRecord(const cRPriority& rp)
{
    SIP_TRACE(SIP_TRC_DETAIL,
              "Resource Priority Data (EP Type %d): NetworkDomain(%s), PrecedenceDomain(%s), Priority(%c), Pending "
              "Preemptable Calls(%d), ASAC Policy(%d)",
              rp.m_uaType, rp.m_networkDomain, rp.m_precedenceDomain, rp.m_priority != 0 ? rp.m_priority : ' ',
              rp.m_pendingPreemptableCalls, rp.m_asacPolicy);
}

// The source may lack a terminator, so strnlen limits the read to textSize; snprintf cuts to size
// - 1 characters and terminates. With size 8, a text of ten characters keeps its first seven. The
// two buffers must not overlap, since out is zeroed before text is read.
void copyBounded(char* out, std::size_t size, const char* text, std::size_t textSize)
{
    std::memset(out, 0, size);
    std::snprintf(out, size, "%.*s", static_cast<int>(::strnlen(text, textSize)), text);
}

// The record's network domain with the configured precedence domain and
// the character of its level into the call's record.
void takeRecord(cRPriority& rp, const sPnPData& pnp)
{
    // Only the network domain and the level come from the message; the precedence domain the
    // message carries is not read. m_uaType and the other fields of the call's record stay as they
    // are.
    copyBounded(rp.m_networkDomain, sizeof rp.m_networkDomain, pnp.m_networkDomain, sizeof pnp.m_networkDomain);
    std::memset(rp.m_precedenceDomain, 0, sizeof rp.m_precedenceDomain);
    // At most seven characters of the configured domain are kept: "abcdefghi" becomes "abcdefg".
    std::snprintf(rp.m_precedenceDomain, sizeof rp.m_precedenceDomain, "%.7s",
                  sipControl.m_start.precedence.get()->precedenceDomain.c_str());
    rp.m_priority = cSipRPriority::convertUCEPrioToRPrio(pnp.m_precedenceLevel);
}

// Both signs are needed: the bit can be set for accepted priorities alone, as
// addAcceptResourcePriorityDatatoUCEMessage does, and an empty network domain would otherwise
// overwrite the call's record with nothing.
bool carriesPrecedence(const sPnPData& pnp, uint64_t presence)
{
    return (presence & UCE_MSGPARAM_PRECEDENCE) != 0 && pnp.m_networkDomain[0] != '\0';
}

// Shared by the answer, address complete and media information. A message without precedence
// leaves the call's record untouched, unlike the setup, which falls back to configuration. The
// text in what only shapes the traces, but "Media Info" is compared literally, so a changed
// spelling at the caller changes the trace.
void takePrecedence(cRPriority* rp, const sPnPData& pnp, uint64_t presence, const char* what)
{
    if (rp == nullptr)
        return;
    if (!carriesPrecedence(pnp, presence))
    {
        // The media information's text names no message.
        SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority not present in UCE %s%s", what,
                  std::strcmp(what, "Media Info") == 0 ? "" : " Message");
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Extracting Resource Priority from UCE %s Message", what);
    takeRecord(*rp, pnp);
}

// The display update counts here, while getPnPDataFromUCEMessage returns null for it; a kind added
// to one list does not reach the other.
bool isMwciPrecedenceKind(int32_t kind)
{
    return kind == UCE_MWCI_MEDIA_INFO_REQ || kind == UCE_MWCI_PL_UPDATE_INFO_DATA || kind == UCE_MWCI_DISPLAY_UPDATE;
}

// Appends one accepted entry in its own network domain (15 characters
// kept); false, traced, when the record is full or the domain's text no
// longer fits beside the others.
bool storeAccepted(sAcceptedPnPData& data, const std::string& domain, char priority)
{
    // Leaves without a trace line, unlike the refusal below; the entries already stored stay
    // valid.
    if (data.entries() >= sAcceptedPnPData::kMaxEntries)
        return false;
    if (!data.add(domain, priority))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Accepted entry left, its network domain does not fit the record: %s-.%c",
                  domain.c_str(), priority);
        return false;
    }
    return true;
}
} // namespace

namespace
{
// The precedence record of a message of this type, with its presence bit.
template <typename tMsg>
const sPnPData* recordOf(const cUceBaseMsg* msg)
{
    // The cast is unchecked: tMsg must be the type that belongs to the message id, which the
    // switch in getPnPDataFromUCEMessage pairs up.
    const auto* m = reinterpret_cast<const tMsg*>(msg);
    return hasParam(*m, UCE_MSGPARAM_PRECEDENCE) ? &m->m_precedenceData : nullptr;
}
} // namespace

// The result points into msg and is no copy, so it is good only as long as the message lives. Null
// stands for no message, a message id not listed, or no record.
const sPnPData* cSipRPriority::getPnPDataFromUCEMessage(const cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return nullptr;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_SETUP: return recordOf<cUceSetup>(msg);
    case UCE_MSGTYPE_ADDRCOMPL: return recordOf<cUceAddrCompl>(msg);
    case UCE_MSGTYPE_ANSWER: return recordOf<cUceAnswer>(msg);
    case UCE_MSGTYPE_MEDIAINFO: return recordOf<cUceMediaInfo>(msg);
    case UCE_MSGTYPE_RELEASE: return recordOf<cUceRelease>(msg);
    case UCE_MSGTYPE_MWC_INFO:
    {
        // Here the record and its presence bits sit one level down in m_info, so recordOf cannot
        // be used.
        const auto& info = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
        const int32_t kind = info.m_multiWayCallInfoType;
        // These kinds always hold the record: a filled one names its
        // network domain, with or without the presence bit.
        if ((kind != UCE_MWCI_MEDIA_INFO_REQ && kind != UCE_MWCI_PL_UPDATE_INFO_DATA) ||
            (!hasParam(info, UCE_MSGPARAM_PRECEDENCE) && info.m_precedenceData.m_networkDomain[0] == '\0'))
            return nullptr;
        // With the bit set, the record is returned even if its network domain is empty, so a
        // caller that needs the domain must test it.
        return &info.m_precedenceData;
    }
    default: return nullptr;
    }
}

// Judges by content and not by the presence bit, which the precedence record uses as well. A setup
// falls to the default case and gives null. As above, the result points into the message.
const sAcceptedPnPData* cSipRPriority::getAcceptedPnPDataFromUCEMessage(const cUceBaseMsg* msg)
{
    if (msg == nullptr)
        return nullptr;
    const sAcceptedPnPData* data = nullptr;
    switch (msg->m_messageId)
    {
    case UCE_MSGTYPE_ADDRCOMPL: data = &reinterpret_cast<const cUceAddrCompl*>(msg)->m_acceptedPriorities; break;
    case UCE_MSGTYPE_ANSWER: data = &reinterpret_cast<const cUceAnswer*>(msg)->m_acceptedPriorities; break;
    case UCE_MSGTYPE_MEDIAINFO: data = &reinterpret_cast<const cUceMediaInfo*>(msg)->m_acceptedPriorities; break;
    case UCE_MSGTYPE_RELEASE: data = &reinterpret_cast<const cUceRelease*>(msg)->m_acceptedPriorities; break;
    case UCE_MSGTYPE_MWC_INFO:
        data = &reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info.m_acceptedPriorities;
        break;
    default: return nullptr;
    }
    // Only the first entry's domain is looked at; an empty one makes the whole record count as
    // absent.
    return data->entries() > 0 && !data->domain(0).empty() ? data : nullptr;
}

// The counterpart of takeRecord. Without a network domain both data and presence keep what they
// had, so a bit set earlier is not cleared.
void cSipRPriority::addResourcePriorityDatatoUCEMessage(const cRPriority& rp, sPnPData& data, uint64_t& presence)
{
    if (rp.m_networkDomain[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority data not found");
        return;
    }
    std::memset(&data, 0, sizeof data);
    copyBounded(data.m_networkDomain, sizeof data.m_networkDomain, rp.m_networkDomain, sizeof rp.m_networkDomain);
    copyBounded(data.m_precedenceDomain, sizeof data.m_precedenceDomain, rp.m_precedenceDomain,
                sizeof rp.m_precedenceDomain);
    // Turns the priority character into the engine's level, the reverse of the conversion in
    // takeRecord; both level fields get the same value.
    data.m_precedenceLevel = convertRPrioToUCEPrio(rp.m_priority);
    data.m_resourcePriority = data.m_precedenceLevel;
    presence |= UCE_MSGPARAM_PRECEDENCE;
    SIP_TRACE(SIP_TRC_DETAIL, "Adding Resource Priority to UCE Message (%s %s %d)", data.m_networkDomain,
              data.m_precedenceDomain, data.m_precedenceLevel);
}

// Entries from the SIP message come first; configuration is used only if none of them was stored.
// A null rp is allowed: the general domain check then applies and there is no fallback. A null
// presence just leaves the bit unset.
void cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(const cRPriority* rp, cSip* msg,
                                                              sAcceptedPnPData& data, uint64_t* presence)
{
    std::memset(&data, 0, sizeof data);
    int stored = 0;
    if (msg != nullptr && msg->acceptResourcePriorityExists())
    {
        // The loop header has no step of its own: moving to the next value rests on
        // extractAcceptResourcePriorityValues, so that call has to stay ahead of each continue.
        for (msg->acceptResourcePriority_iter_begin(); stored < 12 && msg->acceptResourcePriority_iter_not_done();)
        {
            std::string priority, network, precedence;
            if (!extractAcceptResourcePriorityValues(msg, priority, network, precedence))
            {
                SIP_TRACE(SIP_TRC_DETAIL, "Invalid resource priority value. Ignore");
                continue;
            }
            SIP_TRACE(SIP_TRC_DETAIL, "ARPH: Extracted %s %s %s", network.c_str(), precedence.c_str(),
                      priority.c_str());
            // UA type 1 is held to the isNetworkDomainMatchingSC test, all others to the general
            // acceptance test.
            const bool aei = rp != nullptr && rp->m_uaType == 1;
            const bool domainOk = aei ? isNetworkDomainMatchingSC(network) : isNetworkDomainAccepted(network);
            if (!domainOk || !isPrecedenceDomainValid(precedence) || !isRPriorityValid(priority) ||
                priority.empty())
                continue;
            // A refused entry is not counted and does not end the loop, so a later one with a
            // shorter domain can still be stored.
            if (!storeAccepted(data, network, priority[0]))
                continue;
            SIP_TRACE(SIP_TRC_DETAIL, "From Message, Adding: %s-%s.%c", network.c_str(), precedence.c_str(),
                      priority[0]);
            ++stored;
        }
    }
    // Also reached when the header was there but each of its values was refused. UA type 0 matches
    // neither branch below and ends with an empty record.
    if (stored == 0 && rp != nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "No valid Accept-Resource-Priority header was found. Add from configuration data");
        if (rp->m_uaType == 3)
            SIP_TRACE(SIP_TRC_DETAIL, "No Accept-Resource-Priority data is added for AS_SIP trunks");
        else if (rp->m_uaType == 1 || rp->m_uaType == 2)
        {
            SIP_TRACE(SIP_TRC_DETAIL,
                      "AEI SUb: Add Accept-Resource-Priority data from Configuration (own network domain only)");
            // Read once for the whole loop, so the network domain and the priority list come from
            // the same settings object; own refers into it.
            const auto settings = sipControl.m_start.precedence.get();
            const std::string& own = settings->networkDomain;
            for (const std::string& value : settings->acceptedRPriorityValues)
            {
                // An empty value ends the list and is not skipped: "8", "", "6" stores only 8.
                if (stored >= 12 || value.empty())
                    break;
                if (!storeAccepted(data, own, value[0]))
                    continue;
                SIP_TRACE(SIP_TRC_DETAIL, "AEI SUb: Adding %s-%s.%c", own.c_str(),
                          settings->precedenceDomain.c_str(), value[0]);
                ++stored;
            }
        }
    }
    // With nothing stored, the record is zeroed and the presence bit is left as the caller had it.
    if (stored > 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Adding Accept Resource Priority to UCE Message (%d)", stored);
        if (presence != nullptr)
            *presence |= UCE_MSGPARAM_PRECEDENCE;
    }
    else
        std::memset(&data, 0, sizeof data);
}

// Without usable precedence in the setup, the call starts from the configured domains and the
// first accepted priority, so the record is filled either way.
void cSipRPriority::extractResourcePriorityFromUCESetup(cRPriority* rp, const cUceSetup& setup)
{
    if (rp == nullptr)
        return;
    const sPnPData& pnp = setup.m_precedenceData;
    if (carriesPrecedence(pnp, setup.m_existingMsgParameters))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Extracting Resource Priority from UCE Setup Message");
        takeRecord(*rp, pnp);
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority not present in UCE Setup Message. Use Defaults");
    const auto settings = sipControl.m_start.precedence.get();
    std::snprintf(rp->m_networkDomain, sizeof rp->m_networkDomain, "%.15s", settings->networkDomain.c_str());
    std::memset(rp->m_precedenceDomain, 0, sizeof rp->m_precedenceDomain);
    std::snprintf(rp->m_precedenceDomain, sizeof rp->m_precedenceDomain, "%.7s", settings->precedenceDomain.c_str());
    const std::list<std::string>& values = settings->acceptedRPriorityValues;
    // Only the first character of the first value counts. With an empty list or an empty first
    // value the priority the record already had stays.
    if (!values.empty() && !values.front().empty())
        rp->m_priority = values.front()[0];
}

void cSipRPriority::extractResourcePriorityFromUCEAnswer(cRPriority* rp, const cUceAnswer& answer)
{
    takePrecedence(rp, answer.m_precedenceData, answer.m_existingMsgParameters, "Answer");
}

void cSipRPriority::extractResourcePriorityFromUCEAddrComplete(cRPriority* rp, const cUceAddrCompl& acm)
{
    takePrecedence(rp, acm.m_precedenceData, acm.m_existingMsgParameters, "Addr Complete");
}

void cSipRPriority::extractResourcePriorityFromUCEMediaInfo(cRPriority* rp, const cUceMediaInfo& info)
{
    takePrecedence(rp, info.m_precedenceData, info.m_existingMsgParameters, "Media Info");
}

// True means that the priority character changed, not that a record was found: a new network
// domain with the same priority is stored and still gives false.
bool cSipRPriority::extractResourcePriorityFromUCEMWCI(cRPriority* rp, const cUceMultiWayCallInfo& info)
{
    const sPnPData& pnp = info.m_info.m_precedenceData;
    if (rp == nullptr)
        return false;
    if (!isMwciPrecedenceKind(info.m_info.m_multiWayCallInfoType))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Resource Priority not present in UCE MWCI");
        return false;
    }
    // The record of these kinds is always there: its network domain tells
    // whether it is filled.
    if (pnp.m_networkDomain[0] == '\0')
        return false;
    SIP_TRACE(SIP_TRC_DETAIL, "Extracting Resource Priority from UCE MWCI Message");
    // Must be read before takeRecord overwrites it, or the comparison would never see a change.
    const char before = rp->m_priority;
    takeRecord(*rp, pnp);
    return rp->m_priority != before;
}

// Sends nothing itself: true tells the caller that a SIP UPDATE is due. For UA type 0 the result
// is false, yet the call's record already holds the new values.
bool cSipRPriority::updateResourcePriorityFromUCEMWCI(cSipContext* ctx, const cUceMultiWayCallInfo& info)
{
    if (ctx == nullptr || !extractResourcePriorityFromUCEMWCI(&ctx->m_rPriority, info))
        return false;
    const int32_t type = ctx->m_rPriority.m_uaType;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Call Priority was updated. Send SIP UPDATE if allowed by endpoint (%d)", type);
    if (type == 0)
        return false;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Call Priority was updated. Sending SIP UPDATE...");
    return true;
}

// Account value 1 gives type 2; value 2 gives type 3, but only with the AS-SIP interface
// attribute, otherwise 0. The type is rewritten on each call, so a type 1 set by
// updateResourcePrioritySubType is lost if this runs after it.
void cSipRPriority::updateResourcePriorityEpType(cSipContext* ctx, const XLA::XlaEpInfoReplyMsg& reply)
{
    if (ctx == nullptr)
        return;
    cRPriority& rp = ctx->m_rPriority;
    if (reply.m_accountAuth == 1)
        rp.m_uaType = 2;
    else if (reply.m_accountAuth == 2 && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0)
        rp.m_uaType = 3;
    else
        rp.m_uaType = 0;
    traceRecord(rp);
}

void cSipRPriority::updateResourcePrioritySubType(cSipContext* ctx, uint64_t contactAttributes)
{
    if (ctx == nullptr || ctx->m_bits.m_wibSubscriber == 0)
        return;
    // The flag only ever sets type 1. Attributes 0x10000001 contain it; with 0x00000001 the type
    // found earlier stays, and a type 1 is not taken back.
    if ((contactAttributes & kAeiContactFlag) != 0)
        ctx->m_rPriority.m_uaType = 1;
    traceRecord(ctx->m_rPriority);
}
