// Adaptation of QSIG messages passing through a tandem call.
#include "LnqtmTransit.h"

#include "LnqtmCallIdentity.h"
#include "LnqtmConnect.h"
#include "LnqtmLintraNQ.h"
#include "LnqtmMapping.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumberRewrite.h"
#include "LnqtmNumbers.h"
#include "LnqtmSetup.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"

#include "UceMsgParam.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace LNQTM
{
namespace
{
// The header is the discriminator, the call reference length, two call reference octets and the
// message type. The figure holds only while the call reference length is 2, which
// handleTransitOutgoingMIME checks before it counts any offset.
constexpr std::size_t kHeaderSize = 5;

// A Calling party number from the engine's calling-number record, with the
// screening indicator of the received element.
Q931::ITU_IE callingNumberOf(const sCisNumInfo& n, const Q931::ITU_IE& received)
{
    // The screening bits come from the second content octet of the received element, and count
    // only when its top bit is set. A single-octet or shorter element, or one with that bit clear,
    // leaves screening at 0.
    uint8_t screening = 0;
    if (!received.isSingleOctet() && received.Length() >= 2 && (received.Octet(3) & 0x80) != 0)
        screening = received.Octet(3) & 0x03;
    const std::string digits(n.m_number.getDn());
    Q931::ITU_IE ie(0x6C, 2 + digits.size());
    // The top bit stays clear here because another octet follows before the digits. A type of
    // number of 2 with plan 1 gives 0x21.
    ie.Octet(2) = static_cast<uint8_t>(((q931_noa(n.m_numberingPlan, n.m_noa) & 0x07) << 4) |
                                       (npiUceToQ931(n.m_numberingPlan) & 0x0F));
    // The top bit closes the octet group, so the digits start at Octet(4). Presentation 1 with
    // screening 3 gives 0x80 + 0x20 + 3 = 0xA3.
    ie.Octet(3) = static_cast<uint8_t>(0x80 | ((presCisNumInfoToQ931(&n) & 0x03) << 5) | screening);
    for (std::size_t i = 0; i < digits.size(); ++i)
        ie.Octet(4 + i) = static_cast<uint8_t>(digits[i]);
    return ie;
}

// The offset counts from the first element, not from the start of the message, so the header size
// is added. An offset beyond the end is cut to the end and the element is appended.
void insertAt(std::vector<uint8_t>& octets, std::size_t offset, const std::vector<uint8_t>& element)
{
    const std::size_t at = std::min(kHeaderSize + offset, octets.size());
    octets.insert(octets.begin() + static_cast<long>(at), element.begin(), element.end());
}

bool impactLevelAllowed(SMFacade* facade) { return facade->isImpactLevelEndpointAttrSet(false); }
}  // namespace

// Tells whether the called number now differs from the one received, which makes the outgoing
// SETUP carry a rebuilt called party element. Digits and nature of address are compared in any
// case.
bool modify_called_party(const cUceSetup& setup)
{
    const sE164Address& now = setup.m_calledParty.m_e164;
    const sE164Address& received = setup.m_receivedCalledNumber;
    if (strncmp(now.m_digits, received.m_digits, sizeof now.m_digits) != 0 ||
        now.m_natureOfAddress != received.m_natureOfAddress)
        return true;
    // A different numbering plan counts only when the received nature of address is not 0. With
    // nature 0 on both sides and equal digits, plans 1 and 0 are still treated as the same number.
    return received.m_natureOfAddress != 0 && now.m_numberingPlan != received.m_numberingPlan;
}

// Rebuilds the body element by element without the impact level operations that the endpoint may
// not receive. The body is assigned in one step at the end, so a false return leaves the caller's
// octets as they came.
bool handleTransitIncomingMIME(std::vector<uint8_t>& body, SMFacade* facade)
{
    sourceTrace(facade, SMFacade::TraceInfo, "transit", __LINE__,
                "handleTransitIncomingMIME with size=" + std::to_string(body.size()));
    std::unique_ptr<Q931::ITU_Message> parsed;
    try
    {
        parsed = std::make_unique<Q931::ITU_Message>(body);
        // A message without a call reference has no header to copy.
        if (body[1] == 0)
            throw Q931::ITU_Message::INSUFFICIENT_DATA;
    }
    catch (const std::exception&)
    {
        sourceTrace(facade, SMFacade::TraceInfo, "transit", __LINE__, "LNQTM--Exception: INSUFFICIENT_DATA ");
        return false;
    }
    try
    {
        const Q931::ITU_Message& received = *parsed;
        Q931::ITU_Message cleaned(Q931_DISCRIMINATOR, static_cast<uint16_t>(received.CRV()), received.Type());
        sSegmentedAPDUField segments;
        initSegmentedAPDUField(segments);
        for (int i = 0; i < received.NumIEs(); ++i)
        {
            const Q931::ITU_IE ie = received.IE(i);
            int kind = 0;
            // The operation is read from each Facility element, also when impact level is allowed,
            // and the same segment state goes into each read. The permission is asked for only
            // once an impact level operation has been found.
            if (ie.Id() == Q931::IE_FACILITY &&
                getFacilityIEOperation(ie, facade, segments, kind) == SMFacade::RoseImpactLevel &&
                !impactLevelAllowed(facade))
            {
                facade->Trace(SMFacade::TraceInfo, "ImpactLevel Operation invocation found, discard it since epAttr is false");
                continue;
            }
            cleaned.AddIE(ie);
        }
        // The rebuilt octets are parsed once more before they replace the body, so an error thrown
        // by that parse still leaves the old body in place.
        body = Q931::ITU_Message(cleaned.octets()).octets();
        return true;
    }
    catch (const std::exception& e)
    {
        facade->Trace(SMFacade::TraceError,
                      (std::string("handleTransitIncomingMIME()") + " error occured= " + e.what()).c_str());
        return false;
    }
}

// Works in two phases. The walk copies the elements into a new message, changing or dropping some
// and noting where others belong; afterwards the missing elements are inserted into the finished
// octets. The caller's message is replaced only after those inserts, so an exception during the
// walk leaves it unchanged. The return value is 1, and failure shows as an exception.
int handleTransitOutgoingMIME(Q931::ITU_Message& message, SMFacade* facade, const cUceBaseMsg* msg)
{
    // A call reference of any other length would shift the elements, and the inserts below would
    // land inside one of them.
    if (message.octets().size() < kHeaderSize || message.octets()[1] != 2)
        throw Q931::ITU_Message::INSUFFICIENT_DATA;
    const uint8_t type = message.Type();
    // The engine message is cast only when both the QSIG type and the engine's own message id say
    // SETUP. A null setup switches off the number changes, the counter, Sending complete and the
    // inter-office element below.
    const cUceSetup* setup =
        type == Q931::SETUP && msg != nullptr && msg->m_messageId == UCE_MSGTYPE_SETUP ? reinterpret_cast<const cUceSetup*>(msg)
                                                                                         : nullptr;
    const bool channelMessage =
        type == Q931::SETUP || type == Q931::ALERTING || type == Q931::CALL_PROCEEDING || type == Q931::CONNECT;
    const bool tandemConnect = type == Q931::CONNECT && facade->isDisablePathReservationOnTandem();
    const bool calledChange = setup != nullptr && facade->isInterworkCalledPartyFlag() && modify_called_party(*setup);
    // The calling number is replaced when it differs from the number in the display information,
    // and that display number is the one written.
    const bool callingChange = setup != nullptr && facade->applyNumberModificationForTransit() &&
                               !compareUCENumbers(setup->m_callingParty, setup->m_displayInfo.m_numInfo);

    Q931::ITU_Message out(message.octets()[0], static_cast<uint16_t>(message.CRV()), type);
    int codeset = 0;
    bool sendingComplete = false;
    bool iocSeen = false;
    bool impactSeen = false;
    bool counterHandled = false;
    // Both positions are offsets into the elements already copied to the output, and 0 stands for
    // no place noted yet.
    std::size_t iocAt = 0;
    std::size_t impactAt = 0;
    std::size_t offset = 0;
    sSegmentedAPDUField segments;
    initSegmentedAPDUField(segments);
    for (int i = 0; i < message.NumIEs(); ++i)
    {
        Q931::ITU_IE ie = message.IE(i);
        const uint8_t id = ie.Id();
        bool keep = true;
        bool done = false;
        // Identifiers 0x90 to 0x9F are shifts, and their low three bits give the codeset: 0x95
        // selects 5. The value holds for the elements that follow until another shift, and its
        // last value is used again when a counter is appended.
        if ((id & 0xF0) == 0x90)
            codeset = id & 0x07;
        if (setup != nullptr)
        {
            if (id == IE_SENDING_COMPLETE)
            {
                sendingComplete = true;
                done = true;
            }
            else if (id == 0x6C && codeset == 0)
            {
                if (callingChange)
                {
                    ie = callingNumberOf(setup->m_displayInfo.m_numInfo, ie);
                    facade->Trace(SMFacade::TraceInfo, "Calling party IE modified");
                }
                trace_calling_party(ie, facade);
            }
            else if (id == 0x70 && codeset == 0)
            {
                if (calledChange)
                {
                    ie = make_called_number(setup->m_calledParty);
                    facade->Trace(SMFacade::TraceInfo, "Transit -- Called party request to be modified");
                }
                trace_called_party(ie, facade);
            }
            else if (id == IE_TRANSIT_COUNTER && (codeset == 4 || codeset == 5) && !ie.isSingleOctet() && ie.Length() >= 1)
            {
                const uint8_t count = ie.Octet(2) & 0x1F;
                // The limit is compared with the count as received, before it is raised. With a
                // limit of 10, a received 10 sets the flag, and the element is still updated and
                // sent on.
                if (codeset == 4 && facade->getCfgMaxTransitCount() <= count)
                {
                    facade->Trace(SMFacade::TraceInfo, "FRN4061: CodeSet4 TC_IE max value reached...the call will be rejected");
                    facade->setMaxValueReachedInTransitCounterIE(true);
                }
                // A counter at its maximum passes unchanged. Otherwise the low five bits go up by
                // one and the upper three are kept, so 0x83 becomes 0x84.
                if (count != TRANSIT_COUNTER_MAX)
                {
                    ie.Octet(2) = static_cast<uint8_t>((ie.Octet(2) & 0xE0) | (count + 1));
                    facade->Trace(SMFacade::TraceInfo,
                                  ("Transit-Updated TransitCounter to " + std::to_string(count + 1)).c_str());
                }
                // Set for a counter at its maximum too, so that no second counter is appended at
                // the end.
                counterHandled = true;
                done = true;
            }
        }
        if (!done && id == 0x18 && channelMessage)
        {
            // An element whose sole content octet is 0xAC does not report a channel. The report is
            // made during the walk, so it comes before the hasChannel() tests made for later
            // elements.
            if (!(ie.Length() == 1 && ie.Octet(2) == 0xAC))
                facade->gotChannel();
            done = true;
        }
        if (!done && id == Q931::IE_FACILITY && codeset == 0)
        {
            int kind = 0;
            const SMFacade::eRoseOperation op = getFacilityIEOperation(ie, facade, segments, kind);
            // An inter-office operation already present is passed on, and iocSeen keeps the code
            // below from noting a place for another.
            if (setup != nullptr && !iocSeen && facade->hasChannel() && op == SMFacade::RoseInterOfficeCall)
            {
                facade->Trace(SMFacade::TraceInfo, "IOC IE found in QSIG SETUP msg");
                iocAt = 0;
                iocSeen = true;
            }
            if (!impactSeen && op == SMFacade::RoseImpactLevel)
            {
                // An impact level operation that is not allowed is left out of the output. Kept or
                // dropped, it sets impactSeen, so none is generated later.
                keep = impactLevelAllowed(facade);
                impactAt = 0;
                impactSeen = true;
            }
            if (tandemConnect && !facade->hasChannel() && op == SMFacade::RoseCallCompletion)
            {
                // The change is made on a copy, and the element is replaced only when the helper
                // reports that it altered something.
                Q932::FacilityIE element(ie);
                if (modifyCcRequestResOnTandem(element, facade))
                {
                    facade->Trace(SMFacade::TraceInfo, "Path Reservation in CcRequestRes updated");
                    ie = element;
                }
            }
        }
        // Every element above Facility marks the place just before it, a
        // shift or Sending complete as well: what is inserted there stays
        // in codeset 0.
        if (id > Q931::IE_FACILITY)
        {
            // If kept elements of 5, 5 and 20 octets come before a calling number, the place noted
            // is 30, which is octet 35 of the message. Without a channel only the impact level
            // place is noted, so no inter-office element is inserted.
            if (iocAt == 0 && !iocSeen && facade->hasChannel())
            {
                iocAt = offset;
                if (impactAt == 0 && !impactSeen)
                    impactAt = offset;
            }
            else if (impactAt == 0 && !impactSeen)
                impactAt = offset;
        }
        // The offset grows only for elements really copied; counting a dropped one would push
        // later inserts too far back.
        if (keep)
        {
            out.AddIE(ie);
            offset += ie.Size();
        }
    }
    std::vector<uint8_t> octets = out.octets();
    // Inserted from the back so that the earlier positions stay right.
    std::vector<std::pair<std::size_t, std::vector<uint8_t>>> inserts;
    if (iocAt != 0 && setup != nullptr)
    {
        // Both identifiers are needed to build the element. If either is missing, the error is
        // traced and the SETUP goes out without it.
        if (hasParam(*setup, UCE_MSGPARAM_EXT2_GID_DATA) && hasParam(*setup, UCE_MSGPARAM_EXT2_TID_DATA))
        {
            inserts.push_back({iocAt, make_IOC_IE(setup->m_gidData, setup->m_tidData, facade).octets()});
            facade->Trace(SMFacade::TraceInfo, "IOC IE added in QSIG SETUP msg");
        }
        else
            facade->Trace(SMFacade::TraceError, "IOC data are not available for QSIG SETUP msg");
    }
    uint64_t* presence = nullptr;
    int32_t* level = nullptr;
    // The order of the tests matters: the two pointers are null until the helper succeeds, and the
    // level is read only when its presence bit is set. Levels outside -1 to 9 are not sent.
    if (!impactSeen && impactLevelAllowed(facade) &&
        getUceMsgImpactLevel(const_cast<cUceBaseMsg*>(msg), &presence, &level) &&
        (*presence & UCE_MSGPARAM_CALL_IMPACT_LEVEL) != 0 && *level >= -1 && *level <= 9)
    {
        inserts.push_back({impactAt, genImpactLevelInv(*level, facade).octets()});
        facade->Trace(SMFacade::TraceInfo, "ImpactLevel IE added in QSIG msg");
    }
    if (setup != nullptr && !sendingComplete)
    {
        // Offset 0 puts this single octet directly behind the header, ahead of all other elements.
        inserts.push_back({0, {IE_SENDING_COMPLETE}});
        facade->Trace(SMFacade::TraceInfo, "Transit-Added SendingComplete");
    }
    // Equal places keep their order of entry, and each later insert goes in front of the earlier
    // one. With places 30, 30 and 0, the inter-office element goes in first, impact level then
    // lands before it, and Sending complete comes last at the front.
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, element] : inserts)
        insertAt(octets, at, element);
    message = Q931::ITU_Message(octets);
    // A new counter starts at 1 in the low five bits and goes behind the last element. If codeset
    // 4 is still in force there, no shift is passed; otherwise 0x94 goes with it.
    if (setup != nullptr && !counterHandled)
    {
        const uint8_t counter = 0x81;
        if (codeset == 4)
            message.AddIE(IE_TRANSIT_COUNTER, 1, &counter);
        else
            message.AddIE(0x94, IE_TRANSIT_COUNTER, 1, &counter);
        facade->Trace(SMFacade::TraceInfo, "Transit-Added TransitCounter");
    }
    if (type == Q931::CONNECT && facade->isSpeBlocked())
        facade->clearSpeBlocked();
    return 1;
}

// The number fields are changed in the message that handleTransitOutgoingMIME has already
// rewritten, and only when they could be read from the engine message. The first step returns 1,
// so the outcome of the second does not alter the result.
int transitProcess(Q931::ITU_Message& message, SMFacade* facade, const cUceBaseMsg* msg)
{
    int result = handleTransitOutgoingMIME(message, facade, msg);
    cSIPQ_NumberFields fields;
    if (fields.readFromPDU(facade, msg) == 0)
        result |= modifyQSIGNumberFields(facade, message, fields) ? 1 : 0;
    return result;
}
}  // namespace LNQTM
