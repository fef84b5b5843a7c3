// Text forms of the call-engine records in traces.
#include "LnqtmTraces.h"

#include "LnqtmNumbers.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include "sipCmnTrace.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace LNQTM
{
namespace
{
// The length stops at the first NUL or at the field's size, so a field filled to its last octet
// without a terminator is still read within its bounds. The view points into the record and must
// not outlive it.
std::string_view textOf(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }
const char* yesNo(uint8_t flag) { return flag != 0 ? "Y" : "N"; }

// Shared by the typed trace functions below. The facade is tested before the text is built, so a
// null one costs no formatting. A null label becomes an empty one; the label "DisplayInfo" gives a
// line starting "UCE DisplayInfo:".
template <class tRecord>
void traceRecord(const char* label, const tRecord& record, SMFacade* facade)
{
    if (facade == nullptr)
        return;
    facade->Trace(SMFacade::TraceInfo,
                  (std::string("UCE ") + (label != nullptr ? label : "") + ":" + recordText(record)).c_str());
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const sE164Address& a)
{
    return os << "E.164(numberingPlan=" << uce_num_plans(a.m_numberingPlan)
              << ", NoA=" << uce_called_noas(a.m_natureOfAddress) << ", Digits='"
              << textOf(a.m_digits, sizeof a.m_digits) << "')";
}

std::ostream& operator<<(std::ostream& os, const sUceGenericAddressElement& a)
{
    // The E.164 part is read for that address type alone; for another type the fixed text stands
    // in its place.
    if (a.m_addressType != UCE_ADDRESS_TYPE_E164)
        return os << "Not E.164!";
    return os << a.m_e164;
}

// The nested address is written through the operator above, so an origin of another address type
// still shows its presentation, screening and reason before "Not E.164!".
std::ostream& operator<<(std::ostream& os, const sUceOrigAddressElement& a)
{
    return os << " Presentation=" << uce_pres_inds(a.m_presentationIndicator)
              << ", Screening=" << screen_inds(a.m_screeningIndicator) << ", Reason=" << static_cast<int>(a.m_reason)
              << ", " << a.m_address;
}

std::ostream& operator<<(std::ostream& os, const sGenericDestAddress& a)
{
    // The presence flag is tested first, so an address left unset is shown as empty instead of
    // having its fields printed.
    if (a.m_present == 0)
        return os << "  Empty (numberOfAddresses = 0)";
    return os << a.m_address;
}

std::ostream& operator<<(std::ostream& os, const sGenericName& n)
{
    return os << " Type=" << name_types(n.m_type)
              << ", Availability=" << name_availabilities(static_cast<uint32_t>(n.m_availability))
              << ", Presentation=" << uce_pres_inds(static_cast<uint32_t>(n.m_presentation))
              << ", Name=" << textOf(n.m_name, sizeof n.m_name);
}

// Unlike the E.164 form, the digits come from getDn() and not from a bounded character field.
std::ostream& operator<<(std::ostream& os, const sCisNumInfo& n)
{
    return os << "NumInfo(priv=" << yesNo(n.m_priv) << ",outOfArea=" << yesNo(n.m_outOfArea)
              << ",NOA=" << uce_called_noas(n.m_noa) << ",numberingPlan=" << uce_num_plans(n.m_numberingPlan)
              << ",Num='" << n.m_number.getDn() << "')";
}

std::ostream& operator<<(std::ostream& os, const sCisNameInfo& n)
{
    return os << "NameInfo(priv=" << yesNo(n.m_priv) << ",outOfArea=" << yesNo(n.m_outOfArea) << ",Name='"
              << textOf(n.m_name, sizeof n.m_name) << "')";
}

std::ostream& operator<<(std::ostream& os, const sCisDisplayInfo& d)
{
    // Number and name have separate presence flags, and an absent part is named as absent. With a
    // number but no name the text is "NumInfo(...), No Name"; with neither it is "No Number, No
    // Name".
    if (d.m_numberPresent != 0)
        os << d.m_numInfo;
    else
        os << "No Number";
    if (d.m_namePresent != 0)
        return os << ", " << d.m_nameInfo;
    return os << ", No Name";
}

void sourceTrace(SMFacade* facade, SMFacade::TraceSeverity severity, const char* source, int line,
                 const std::string& text)
{
    if (facade == nullptr)
        return;
    facade->Trace(severity, ("[" + std::string(severity == SMFacade::TraceInfo ? "INFO" : "ERROR") + ": " +
                             (source != nullptr ? source : "") + "_" + std::to_string(line) + "] " + text)
                                .c_str());
}

// For callers that have no facade: the line goes to the library's own trace, and only when its
// info level is on.
void libraryTrace(const char* source, int line, const std::string& text)
{
    if (!sipCmnTraceOn(SIPCMN_TRC_INFO))
        return;
    // The text is passed as an argument of the format and not as the format itself, so a percent
    // sign within it is printed as it stands.
    sipCmnCallTrace(SIPCMN_TRC_INFO, false, false, 0, nullptr, 0, "[INFO: %s_%d] %s", source != nullptr ? source : "",
                    line, text.c_str());
}

// Writes the mask in hexadecimal and then the name of each table bit that is set. A mask of 0
// gives "0x0 means ()". A set bit without a row in the table shows in the hexadecimal value only.
void trace_uce_classmarks(const char* label, uint32_t classmarks)
{
    struct sBitName
    {
        uint32_t m_bit;
        const char* m_name;
    };
    // The names appear in the order of these rows, not in the order of the bits. A new classmark
    // needs a row here to be named in the trace.
    static constexpr sBitName kNames[] = {
        {UCE_CLASSMARK_EXTERNAL_CALL, "UCE_CLASSMARK_EXTERNAL_CALL"},
        {UCE_CT_NOT_ALLOWED, "UCE_CT_NOT_ALLOWED"},
        {UCE_PR_NOT_POSSIBLE, "UCE_PR_NOT_POSSIBLE"},
        {UCE_CLASSMARK_CAN_INVOKE_FR, "UCE_CLASSMARK_CAN_INVOKE_FR"},
        {UCE_CLASSMARK_FR_PROTECTION, "UCE_CLASSMARK_FR_PROTECTION"},
        {UCE_CLASSMARK_MUREL_CALL, "UCE_CLASSMARK_REZU_CALL"},
        {UCE_CLASSMARK_DND_NOT_ALLOWED, "UCE_CLASSMARK_DND_NOT_ALLOWED"},
        {UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED, "UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED"},
        {UCE_CLASSMARK_HOLD_NOT_ALLOWED, "UCE_CLASSMARK_HOLD_NOT_ALLOWED"},
        {UCE_CLASSMARK_CAN_INVOKE_INTRUSION, "UCE_CLASSMARK_CAN_INVOKE_INTRUSION"},
        {UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION, "UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION"},
        {UCE_CLASSMARK_EMERGENCY_CALL, "UCE_CLASSMARK_EMERGENCY_CALL"},
        {UCE_CLASSMARK_CONSULTATION_CALL, "UCE_CLASSMARK_CONSULTATION_CALL"},
        {UCE_CLASSMARK_DO_NOT_FWD, "UCE_CLASSMARK_DO_NOT_FWD"},
    };
    // The longest text, "0xffffffff", takes 10 characters and the terminator, so 16 are enough for
    // any 32-bit mask.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", classmarks);
    std::string text = std::string(label != nullptr ? label : "") + ": " + hex + " means (";
    for (const sBitName& n : kNames)
        if ((classmarks & n.m_bit) != 0)
            text += std::string(n.m_name) + " ";
    libraryTrace("qtunnel", __LINE__, text + ")");
}

// This and the next functions give the local template a name for each record type, so that other
// sources can trace a record without seeing the template.
void trace_e164(const char* label, const sE164Address& a, SMFacade* facade) { traceRecord(label, a, facade); }
void trace_called(const char* label, const sGenericDestAddress& a, SMFacade* facade)
{
    traceRecord(label, a, facade);
}
void trace_calling(const char* label, const sUceOrigAddressElement& a, SMFacade* facade)
{
    traceRecord(label, a, facade);
}
void trace_num_info(const char* label, const sCisNumInfo& n, SMFacade* facade) { traceRecord(label, n, facade); }
void trace_name(const char* label, const sGenericName& n, SMFacade* facade) { traceRecord(label, n, facade); }
void trace_disp_info(const char* label, const sCisDisplayInfo& d, SMFacade* facade)
{
    traceRecord(label, d, facade);
}

namespace
{
// Uses the facade without a test. The helpers below rely on trace_uce_display, which returns early
// when the facade is null. The text goes out as it is, without the "UCE " prefix of traceRecord.
void traceLine(SMFacade* facade, const std::string& text) { facade->Trace(SMFacade::TraceInfo, text.c_str()); }

// The display of a message: labelled, or "No <label>".
template <class tWords>
void traceDisplay(const tWords& words, eUceMsgParam bit, const char* label, const sCisDisplayInfo& d, SMFacade* facade)
{
    // The parameter bit decides, not the content of the display: without the bit the record is not
    // read at all.
    if (hasParam(words, bit))
        trace_disp_info(label, d, facade);
    else
        traceLine(facade, std::string("No ") + label);
}

// A message without the level writes nothing here, whereas traceDisplay reports a missing display
// with a "No" line.
template <class tWords>
void traceImpactLevel(const tWords& words, int32_t level, SMFacade* facade)
{
    if (hasParam(words, UCE_MSGPARAM_CALL_IMPACT_LEVEL))
        traceLine(facade, "UCE ImpactLevel CallLevel=" + std::to_string(level));
}

// The parties of network-wide pickup data: a call pickup join names the
// picking party when it is asked for (an information request), the
// retrieved and the picked-up party when it is answered; pickup
// information names the picking party. Group indication names groups, no
// parties.
void tracePick(const sPick* pick, bool answered, SMFacade* facade)
{
    // Values of m_pickType that name parties. Another type ends in the default branch of the
    // switch and writes nothing.
    constexpr int32_t kPickJoin = 1;
    constexpr int32_t kPickInfo = 4;
    if (pick == nullptr)
    {
        traceLine(facade, "No NWCPU Info");
        return;
    }
    switch (pick->m_pickType)
    {
    case kPickJoin:
        // The same field, m_partyToRetrieveDisplayInfo, holds the retrieved party in an answer and
        // the picking party in a request, so the label depends on the direction.
        if (answered)
        {
            trace_disp_info("NWCPU-Join: retrievedParty", pick->m_partyToRetrieveDisplayInfo, facade);
            // The picked-up party is written only if it has a number; one known by name alone
            // leaves no line.
            if (pick->m_partyToRetrieveFromDisplayInfo.m_numberPresent != 0)
                trace_disp_info("NWCPU-Join: pickedUpParty", pick->m_partyToRetrieveFromDisplayInfo, facade);
        }
        else
            trace_disp_info("NWCPU-Join: pickingParty", pick->m_partyToRetrieveDisplayInfo, facade);
        break;
    // Here the picking party is in m_partyToRetrieveFromDisplayInfo, the field that holds the
    // picked-up party of an answered join.
    case kPickInfo:
        trace_disp_info("NWCPU-PickInfo: pickingParty", pick->m_partyToRetrieveFromDisplayInfo, facade);
        break;
    default: break;
    }
}

// An information request's or response's pickup data, when it is a
// network-wide pickup one that carries them.
const sPick* pickOfInfo(const cUceInfoRequest& r)
{
    // The request type is tested before the pickup data are looked at. The pointer leads into the
    // message, so it is valid only as long as the message is. For a null result tracePick writes
    // "No NWCPU Info", which is thus also the line of information requests of other types.
    return r.m_InfoType == REQ_NWCPU && r.m_data.m_nwCpu.m_spickSet != 0 ? &r.m_data.m_nwCpu.m_pickData : nullptr;
}

// Called party, calling party, public display and display leave a "No" line when absent, so a
// reader can tell missing from untraced. The redirecting party, the two further called addresses
// and the impact level are written only when present.
void traceSetup(const cUceSetup& s, SMFacade* facade)
{
    if (hasParam(s, UCE_MSGPARAM_CALLED_PARTY))
        traceRecord("CalledParty[m_calledParty]", s.m_calledParty, facade);
    else
        traceLine(facade, "No CalledParty");
    if (hasParam(s, UCE_MSGPARAM_CALLING_PARTY))
        traceRecord("CallingParty[m_callingParty]", s.m_callingParty, facade);
    else
        traceLine(facade, "No CallingParty");
    if (hasParam(s, UCE_MSGPARAM_REDIRECTING_PARTY))
        trace_disp_info("RedirectingParty[m_redirectingParty]", s.m_redirectingParty, facade);
    if (hasParam(s, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO))
        trace_disp_info("PublicDisplayInfo", s.m_publicDisplayInfo, facade);
    else
        traceLine(facade, "No PublicDisplayInfo");
    traceDisplay(s, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", s.m_displayInfo, facade);
    if (hasParam(s, UCE_MSGPARAM_CALLED_OND_ADDRESS))
        traceRecord("CalledParty[m_calledOndAddress]", s.m_calledOndAddress, facade);
    if (hasParam(s, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER))
        traceRecord("CalledParty[m_mlhgTerminalDn]", s.m_mlhgTerminalDn, facade);
    traceImpactLevel(s, s.m_callImpactLevel, facade);
    // No parameter bit is consulted for the authentication number; a non-empty number counts as
    // present.
    if (!s.m_authenticationNumber.m_number.getDn().empty())
        traceLine(facade, "UCE Authentication Number=" + std::string(s.m_authenticationNumber.m_number.getDn()));
}
}  // namespace

void trace_uce_display(const cUceBaseMsg* msg, SMFacade* facade)
{
    // The helpers below use both pointers unchecked, so null ones must end here. Ids outside 1 to
    // 25 are dropped before the switch.
    if (msg == nullptr || facade == nullptr || msg->m_messageId < 1 || msg->m_messageId > 25)
        return;
    switch (msg->m_messageId)
    {
    // The message id alone decides to which structure the base pointer is cast. The id must
    // therefore match the real type of the message, here and in the cases below.
    case UCE_MSGTYPE_SETUP: traceSetup(*reinterpret_cast<const cUceSetup*>(msg), facade); break;
    case UCE_MSGTYPE_ADDRCOMPL:
    {
        const auto& m = *reinterpret_cast<const cUceAddrCompl*>(msg);
        traceDisplay(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", m.m_displayInfo, facade);
        break;
    }
    case UCE_MSGTYPE_ANSWER:
    {
        const auto& m = *reinterpret_cast<const cUceAnswer*>(msg);
        traceDisplay(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", m.m_displayInfo, facade);
        traceImpactLevel(m, m.m_callImpactLevel, facade);
        // An answer carries pickup data only with this bit; without it tracePick gets a null
        // pointer and writes its "No" line. An answer message counts as answered, so a join shows
        // the retrieved party.
        tracePick(hasParam(m, UCE_MSGPARAM_EXT3_SPICK_SET) ? &m.m_pickData : nullptr, true, facade);
        break;
    }
    case UCE_MSGTYPE_INFO_REQUEST:
    case UCE_MSGTYPE_INFO_RESPONSE:
    {
        // Request and response share one structure. Only the message id tells them apart, and it
        // selects the party labels in tracePick.
        const auto& r = *reinterpret_cast<const cUceInfoRequest*>(msg);
        tracePick(pickOfInfo(r), msg->m_messageId == UCE_MSGTYPE_INFO_RESPONSE, facade);
        break;
    }
    case UCE_MSGTYPE_PROGRESS:
    {
        const auto& m = *reinterpret_cast<const cUceProgress*>(msg);
        traceDisplay(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", m.m_displayInfo, facade);
        // Only the number part of the redirecting party is written here, while a setup writes its
        // whole display.
        if (hasParam(m, UCE_MSGPARAM_REDIRECTING_PARTY))
            trace_num_info("RedirectionNumber", m.m_redirectingParty.m_numInfo, facade);
        break;
    }
    case UCE_MSGTYPE_FACILITY:
    {
        const auto& m = *reinterpret_cast<const cUceFacility*>(msg);
        // The address type stands in for a parameter bit: without an E.164 address there is no
        // line, where the operator would have printed "Not E.164!".
        if (m.m_partyAddress.m_address.m_addressType == UCE_ADDRESS_TYPE_E164)
            trace_calling("RedirectionNumber", m.m_partyAddress, facade);
        break;
    }
    case UCE_MSGTYPE_MEDIAINFO:
    {
        const auto& m = *reinterpret_cast<const cUceMediaInfo*>(msg);
        traceDisplay(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", m.m_displayInfo, facade);
        break;
    }
    case UCE_MSGTYPE_RELEASE:
    {
        const auto& m = *reinterpret_cast<const cUceRelease*>(msg);
        traceDisplay(m, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", m.m_displayInfo, facade);
        break;
    }
    case UCE_MSGTYPE_MWC_INFO:
    {
        // The parameter words of this message lie in its inner m_info, so that part is handed to
        // the helpers in place of the message.
        const sUceMWCInfo& b = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
        traceDisplay(b, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, "DisplayInfo", b.m_displayInfo, facade);
        traceImpactLevel(b, b.m_callImpactLevel, facade);
        break;
    }
    default: break;
    }
}
}  // namespace LNQTM
