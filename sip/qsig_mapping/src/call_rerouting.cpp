// Call rerouting operations.
#include "LnqtmCallRerouting.h"

#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q932Facility.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmClassmarks.h"
#include "LnqtmConv.h"
#include "LnqtmNumberFields.h"
#include "RoseDispatch.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
constexpr uint16_t kCheckRestrictionId = 99;
constexpr int kCheckRestriction = QSIG_OP_CHECK_RESTRICTION;

using tFields = std::vector<ASN1::BEREncoded>;

void rerouteTrace(SMFacade* facade, SMFacade::TraceSeverity severity, const std::string& text)
{
    facade->Trace(severity, text.c_str());
}

// Refuses a callRerouting argument: severity 2, result false.
bool refuse(SMFacade* facade, const char* text)
{
    rerouteTrace(facade, SMFacade::TraceSevere, text);
    return false;
}

int64_t valueOf(const ASN1::BEREncoded& e)
{
    return ASN1::DecodeNumber(e.contents(), e.Length());
}

bool isContext(const ASN1::BEREncoded& e, uint32_t tag)
{
    return e.tagClass() == ASN1::CLASS_CONTEXT && e.tagNumber() == tag;
}

void addRerouteFacility(SMFacade* facade, const Q932::RoseAPDU& component, Q931::ITU_Message& message)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message, Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD, component), facade);
}

// The stored callRerouting invoke id, cleared for the one answer it gets.
uint16_t takeRerouteId(SMFacade* facade)
{
    const uint16_t id = facade->getCallRerouteInvokeId();
    facade->setCallRerouteInvokeId(0);
    return id;
}

template <class tRecord>
void traceAnswer(SMFacade* facade, uint16_t id, const tRecord& record)
{
    std::ostringstream os;
    os << "TX (isCallingPinx=" << (facade->isCallingPinx() ? "TRUE" : "FALSE") << ", invokeID=" << id << ") "
       << record;
    rerouteTrace(facade, SMFacade::TraceInfo, os.str());
}

template <class tRecord>
void traceRecord(SMFacade* facade, const char* head, const tRecord& record)
{
    std::ostringstream os;
    os << head << record;
    rerouteTrace(facade, SMFacade::TraceInfo, os.str());
}

void appendName(tFields& fields, uint8_t id, const sGenericName& name, SMFacade* facade)
{
    ASN1::BEREncoded encoded;
    if (generate_NameIdentification(name, encoded, facade))
        fields.push_back(ASN1::BEREncoded::make(id, tFields{encoded}));
}
}  // namespace

void initCallReroute(sNqCallReroute& record)
{
    std::memset(&record, 0, sizeof record);
}

void add_CallRerouting(SMFacade* facade, const sNqCallReroute& r, Q931::ITU_Message& message)
{
    tFields fields{ASN1::Integer(r.m_reRoutingReason, ASN1::TAG_ENUMERATED)};
    if ((r.m_flags & sNqCallReroute::ORIGINAL_REROUTING_REASON) != 0)
        fields.push_back(ASN1::Integer(r.m_originalReRoutingReason, 0x80));
    fields.push_back(ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, tFields{make_party_num(r.m_calledAddress)}));
    fields.push_back(ASN1::Integer(r.m_diversionCounter));
    const uint8_t* pss1 = nullptr;
    uint32_t pss1Length = 0;
    if ((r.m_flags & sNqCallReroute::PSS1_INFORMATION) != 0)
    {
        pss1 = r.m_pss1Information.m_data;
        pss1Length = std::min(r.m_pss1Information.m_length, pSS1InfoElement::MAX_OCTETS);
    }
    else
    {
        const SMFacade::sPss1Data& stored = facade->getPss1Data();
        pss1 = stored.m_data;
        pss1Length = std::min<uint32_t>(stored.m_length, sizeof stored.m_data);
    }
    if (pss1Length == 0)
        rerouteTrace(facade, SMFacade::TraceSevere, "add_CallRerouting() found no PSS1 data, receiving PINX will reject");
    else
        fields.push_back(ASN1::BEREncoded::make(0x40, std::vector<uint8_t>(pss1, pss1 + pss1Length)));
    fields.push_back(ASN1::BEREncoded::make(0xA1, tFields{make_PresentedNumberUnscreened(r.lastReroutingNr)}));
    fields.push_back(ASN1::Integer(r.m_subscriptionOption, 0x82));
    fields.push_back(ASN1::BEREncoded::make(0xA4, tFields{make_PresentedNumberScreened(r.m_callingNumber)}));
    if ((r.m_flags & sNqCallReroute::CALLING_NAME) != 0)
        appendName(fields, 0xA5, r.m_callingName, facade);
    if ((r.m_flags & sNqCallReroute::ORIGINAL_CALLED_NUMBER) != 0)
        fields.push_back(
            ASN1::BEREncoded::make(0xA6, tFields{make_PresentedNumberUnscreened(r.m_originalCalledNumber)}));
    if ((r.m_flags & sNqCallReroute::REDIRECTING_NAME) != 0)
        appendName(fields, 0xA7, r.m_redirectingName, facade);
    if ((r.m_flags & sNqCallReroute::ORIGINAL_CALLED_NAME) != 0)
        appendName(fields, 0xA8, r.m_originalCalledName, facade);
    const uint16_t id = facade->allocOperation();
    addRerouteFacility(facade,
                       Q932::RoseInvoke(id, QsigOperation(QSIG_OP_CALL_REROUTING),
                                        ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields)),
                       message);
    facade->setCallRerouteInvokeId(id);
    traceRecord(facade, "TX ", r);
}

bool decode_CallRerouting(const ASN1::BEREncoded& argument, sNqCallReroute& r, cSIPQ_NumberFields* fields,
                          SMFacade* facade)
{
    initCallReroute(r);
    if (argument.empty() || argument.numSubfields() < 7)
        return refuse(facade, "decode_CallRerouting() found less than required 7 subfields, ignoring");
    const std::size_t count = argument.numSubfields();
    r.m_reRoutingReason = static_cast<uint32_t>(valueOf(argument.Subfield(0)));
    std::size_t i = 1;
    const ASN1::BEREncoded second = argument.Subfield(1);
    if (!second.isConstructed() && isContext(second, 0))
    {
        r.m_originalReRoutingReason = static_cast<uint32_t>(valueOf(second));
        r.m_flags |= sNqCallReroute::ORIGINAL_REROUTING_REASON;
        i = 2;
    }

    const ASN1::BEREncoded called = argument.Subfield(i);
    if (called.tagClass() != ASN1::CLASS_UNIVERSAL || called.tagNumber() != 16 || !called.hasSubfield(0) ||
        !DecodePartyNumber(called.Subfield(0), r.m_calledAddress, facade))
        return refuse(facade, "decode_CallRerouting() found missing or bad calledAddress, ignoring");
    if (fields != nullptr)
        fields->addField(3, QSIG_OP_CALL_REROUTING, static_cast<uint8_t>(i), "callRerouting.calledAddress",
                         r.m_calledAddress.m_address, facade);
    ++i;

    if (i >= count || argument.Subfield(i).isConstructed() || argument.Subfield(i).tagNumber() != 2)
        return refuse(facade, "decode_CallRerouting() found missing diversionCounter, ignoring");
    r.m_diversionCounter = static_cast<uint32_t>(valueOf(argument.Subfield(i)));
    ++i;

    if (i >= count)
        return refuse(facade, "decode_CallRerouting() found missing or bad pSS1InfoElement, ignoring");
    const ASN1::BEREncoded pss1 = argument.Subfield(i);
    if (pss1.tagClass() != ASN1::CLASS_APPLICATION || pss1.tagNumber() != 0 ||
        pss1.Length() > pSS1InfoElement::MAX_OCTETS)
        return refuse(facade, "decode_CallRerouting() found missing or bad pSS1InfoElement, ignoring");
    r.m_pss1Information.m_length = static_cast<uint32_t>(pss1.Length());
    std::memcpy(r.m_pss1Information.m_data, pss1.contents(), pss1.Length());
    r.m_flags |= sNqCallReroute::PSS1_INFORMATION;
    ++i;

    if (i >= count || !isContext(argument.Subfield(i), 1) || !argument.Subfield(i).hasSubfield(0) ||
        !DecodePresentedNumber(argument.Subfield(i).Subfield(0), r.lastReroutingNr, false, facade))
        return refuse(facade, "decode_CallRerouting() found missing or bad lastReroutingNr, ignoring");
    if (fields != nullptr)
        fields->addField(3, QSIG_OP_CALL_REROUTING, static_cast<uint8_t>(i), "callRerouting.lastReroutingNr",
                         r.lastReroutingNr, facade);
    ++i;

    if (i >= count || argument.Subfield(i).isConstructed() || !isContext(argument.Subfield(i), 2))
        return refuse(facade, "decode_CallRerouting() found missing subscriptionOption, ignoring");
    r.m_subscriptionOption = static_cast<int32_t>(valueOf(argument.Subfield(i)));
    r.m_flags |= sNqCallReroute::SUBSCRIPTION_OPTION;
    ++i;

    if (i < count && isContext(argument.Subfield(i), 3))
        ++i;

    if (i >= count || !isContext(argument.Subfield(i), 4) || !argument.Subfield(i).hasSubfield(0) ||
        !DecodePresentedNumber(argument.Subfield(i).Subfield(0), r.m_callingNumber, true, facade))
        return refuse(facade, "decode_CallRerouting() found missing or bad callingNumber, ignoring");
    if (fields != nullptr)
        fields->addField(3, QSIG_OP_CALL_REROUTING, static_cast<uint8_t>(i), "callRerouting.callingNumber",
                         r.m_callingNumber, facade);
    ++i;

    auto readName = [&](uint32_t tag, sGenericName& name, uint64_t flag) {
        if (i >= count || !isContext(argument.Subfield(i), tag))
            return;
        const ASN1::BEREncoded c = argument.Subfield(i++);
        if (c.hasSubfield(0) && parse_NameIdentification(c.Subfield(0), name, facade))
            r.m_flags |= flag;
    };
    readName(5, r.m_callingName, sNqCallReroute::CALLING_NAME);
    if (i < count && isContext(argument.Subfield(i), 6))
    {
        const ASN1::BEREncoded c = argument.Subfield(i);
        if (c.hasSubfield(0) && DecodePresentedNumber(c.Subfield(0), r.m_originalCalledNumber, false, facade))
        {
            r.m_flags |= sNqCallReroute::ORIGINAL_CALLED_NUMBER;
            if (fields != nullptr)
                fields->addField(3, QSIG_OP_CALL_REROUTING, static_cast<uint8_t>(i),
                                 "callRerouting.originalCalledNumber", r.m_originalCalledNumber, facade);
        }
        ++i;
    }
    readName(7, r.m_redirectingName, sNqCallReroute::REDIRECTING_NAME);
    readName(8, r.m_originalCalledName, sNqCallReroute::ORIGINAL_CALLED_NAME);

    for (; i < count; ++i)
    {
        const ASN1::BEREncoded c = argument.Subfield(i);
        if (c.tagNumber() != 9 && c.tagNumber() != 10)
            continue;
        bool doNotForward = false;
        bool external = false;
        getClassMarks(c, r.m_NQDiversionReason, doNotForward, facade, external);
        r.m_flags |= sNqCallReroute::PSS1_INFORMATION;
    }
    traceRecord(facade, "RX ", r);
    return true;
}

void add_callRerouting_rr(SMFacade* facade, const sNqCallRerouteRr& record, Q931::ITU_Message& message)
{
    const uint16_t id = takeRerouteId(facade);
    addRerouteFacility(facade,
                       Q932::RoseRetResult(id, QsigOperation(QSIG_OP_CALL_REROUTING),
                                           ASN1::BEREncoded::make(ASN1::TAG_NULL, std::vector<uint8_t>{})),
                       message);
    traceAnswer(facade, id, record);
}

void add_callRerouting_re(SMFacade* facade, const sNqCallRerouteRe& record, Q931::ITU_Message& message)
{
    const uint16_t id = takeRerouteId(facade);
    addRerouteFacility(facade, Q932::RoseRetError(id, ASN1::Integer(uce_to_qsig_reroute_error(record.m_reason))),
                       message);
    traceAnswer(facade, id, record);
}

bool decode_CallRerouting_Rr(const Q932::RoseRetResult& result, sNqCallRerouteRr& record, SMFacade* facade)
{
    record.m_status = 0;
    record.m_reroute_op_id = result.id();
    traceRecord(facade, "RX ", record);
    return true;
}

bool decode_CallRerouting_Re(const Q932::RoseRetError& error, sNqCallRerouteRe& record, SMFacade* facade)
{
    record.m_CRFCU_rr = 0;
    record.m_reason = 1;
    record.m_reroute_op_id = error.id();
    try
    {
        const ASN1::BEREncoded value = error.errorValue();
        if (value.empty() || value.Length() == 0)
            throw ASN1::BEREncoded::INSUFFICIENT_DATA;
        if (!value.isConstructed())
            record.m_reason = qsig_to_uce_reroute_error(static_cast<uint32_t>(valueOf(value)));
    }
    catch (const std::logic_error&)
    {
        rerouteTrace(facade, SMFacade::TraceError, "decode_CallRerouting_Re() cannot decode error number, proceeding anyway");
    }
    traceRecord(facade, "RX ", record);
    return true;
}

bool decode_CallRerouting_Rej(const Q932::RoseReject& reject, sNqCallRerouteRe& record, SMFacade* facade)
{
    record.m_CRFCU_rr = 0;
    record.m_reroute_op_id = reject.id();
    record.m_reason = REROUTE_REASON_REJECTED;
    traceRecord(facade, "RX ", record);
    return true;
}

void add_cfnrDivertedLegFailed(SMFacade* facade, sNqDivLegFailed record, Q931::ITU_Message& message)
{
    const ASN1::BEREncoded ext = ASN1::BEREncoded::make(
        0x25, tFields{NQ_Operation(NQ_EXT_DIVLEG_FAILED_REASON), ASN1::Integer(record.m_reason)});
    addRerouteFacility(facade,
                       Q932::RoseInvoke(facade->allocOperation(), QsigOperation(QSIG_OP_CFNR_DIVERTED_LEG_FAILED),
                                        ASN1::BEREncoded::make(0xA1, tFields{ext})),
                       message);
    traceRecord(facade, "TX ", record);
}

void create_LintraNIE(Q931::ITU_IE element, ASN1::Constructed& to)
{
    std::vector<uint8_t> contents;
    if (!element.isSingleOctet())
        contents.assign(element.Ptr(2), element.Ptr(2) + element.Length());
    to.Append(ASN1::BEREncoded::make(0x44, contents));
}

void add_cfNqReroute(SMFacade* facade, const sNqCallReroute& record, Q931::ITU_Message& message)
{
    ASN1::Constructed argument(ASN1::CLASS_UNIVERSAL, 16);
    if (record.m_reroute_inv != 0)
    {
        std::vector<uint8_t> element;
        add_classmarks(facade, nullptr, element);
        create_LintraNIE(Q931::ITU_IE::MakeIE(element.data(), element.size()), argument);
        if ((record.m_flags & sNqCallReroute::SUBSCRIPTION_OPTION) != 0)
            argument.Append(ASN1::BEREncoded::make(ASN1::TAG_OCTET_STRING, ASN1::EncodeNumber(record.m_subscriptionOption)));
    }
    else
    {
        if (record.m_NQDiversionReason[0] < 0x80)
            throw Q931::ITU_Message::InvalidContent("Insufficient Data");
        create_LintraNIE(Q931::ITU_IE::MakeIE(record.m_NQDiversionReason, sizeof record.m_NQDiversionReason), argument);
    }
    addRerouteFacility(facade, Q932::RoseInvoke(facade->allocOperation(), NQ_Operation(NQ_OP_CF_REROUTE), argument),
                       message);
    traceRecord(facade, "TX ", record);
}

bool decode_cfNqReroute(const ASN1::BEREncoded& argument, sNqCallReroute& record, SMFacade* facade)
{
    if (!argument.empty() && argument.hasSubfield(0))
    {
        const ASN1::BEREncoded first = argument.Subfield(0);
        if (!first.isConstructed() && first.tagClass() == ASN1::CLASS_APPLICATION && first.tagNumber() == 1 &&
            first.Length() > 0 && first.contents()[0] == IE_CLASSMARKS)
        {
            rerouteTrace(facade, SMFacade::TraceSevere, "decode_cfNqReroute() GOT CLASSMARK");
            traceRecord(facade, "RX ", record);
            return true;
        }
    }
    rerouteTrace(facade, SMFacade::TraceSevere, "decode_cfNqReroute() found missing or bad classmarks, ignoring");
    return false;
}

bool decode_CheckRestriction(const ASN1::BEREncoded& argument, SMFacade* facade)
{
    if (argument.empty() || !argument.hasSubfield(2))
        return false;
    sGenericDestAddress divertedTo{};
    DecodePartyNumber(argument.Subfield(2), divertedTo, facade);
    facade->Trace(SMFacade::TraceInfo, ("RX CheckRestriction " + recordText(divertedTo)).c_str());
    return true;
}

void add_checkRestriction_rr(SMFacade* facade, Q931::ITU_Message& message)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseRetResult(kCheckRestrictionId, QsigOperation(kCheckRestriction),
                                                       ASN1::BEREncoded::make(0xA0, std::vector<uint8_t>{}))),
                  facade);
    facade->Trace(SMFacade::TraceInfo,
                  ("TX CheckRestriction m_checkRestrictionID = " + std::to_string(kCheckRestrictionId)).c_str());
}

void add_checkRestriction_re(SMFacade* facade, const sUceRelease*, Q931::ITU_Message& message)
{
    const ASN1::BEREncoded nfe = endPinxExtension();
    addFacilityIE(message,
                  Q932::FacilityIE(&nfe, Q932::IAPDU_DISCARD,
                                   Q932::RoseRetError(kCheckRestrictionId, ASN1::Integer(kCheckRestrictionId))),
                  facade);
}

const uint8_t* getPSS1IEPtr(uint8_t id, const uint8_t* data, uint32_t size, uint32_t& length)
{
    length = 0;
    for (uint32_t at = 0; data != nullptr && at < size;)
    {
        const uint8_t octet = data[at];
        if (octet >= 0x80)
        {
            if (octet == id)
            {
                length = 1;
                return data + at;
            }
            ++at;
            continue;
        }
        // An element whose length octet or contents run beyond the data is
        // never found: a caller would read past them.
        if (at + 1 >= size || at + 2 + data[at + 1] > size)
            return nullptr;
        if (octet == id)
        {
            length = 2u + data[at + 1];
            return data + at;
        }
        // Passed over, an element of length 0 ends the walk.
        if (data[at + 1] == 0)
            return nullptr;
        at += 2u + data[at + 1];
    }
    return nullptr;
}

const uint8_t* getPSS1IEPtr(uint8_t id, const pSS1InfoElement& pss1, uint32_t& length)
{
    return getPSS1IEPtr(id, pss1.m_data, std::min(pss1.m_length, pSS1InfoElement::MAX_OCTETS), length);
}
}  // namespace LNQTM

std::ostream& operator<<(std::ostream& os, const sNqCallReroute& r)
{
    using LNQTM::operator<<;
    auto flagged = [&r](uint64_t flag) { return (r.m_flags & flag) != 0; };
    os << "sNqCallReroute\n";
    os << "  m_reRoutingReason = " << r.m_reRoutingReason << "\n";
    os << "  m_originalReRoutingReason = "
       << (flagged(sNqCallReroute::ORIGINAL_REROUTING_REASON) ? std::to_string(r.m_originalReRoutingReason) : "N/A")
       << "\n";
    os << "  m_calledAddress = " << r.m_calledAddress << "\n";
    os << "  m_diversionCounter = " << r.m_diversionCounter << "\n";
    os << "  callReroute.m_pss1Information =";
    if (flagged(sNqCallReroute::PSS1_INFORMATION))
        for (uint32_t i = 0; i < r.m_pss1Information.m_length && i < pSS1InfoElement::MAX_OCTETS; ++i)
            os << " " << static_cast<unsigned>(r.m_pss1Information.m_data[i]);
    else
        os << " N/A";
    os << "\n";
    os << "  lastReroutingNr = " << r.lastReroutingNr << "\n";
    os << "  m_subscriptionOption = "
       << (flagged(sNqCallReroute::SUBSCRIPTION_OPTION) ? std::to_string(r.m_subscriptionOption) : "N/A") << "\n";
    os << "  m_callingNumber = " << r.m_callingNumber << "\n";
    auto name = [&](const char* label, uint64_t flag, const sGenericName& n) {
        os << label;
        if (flagged(flag))
            os << n;
        else
            os << "N/A";
        os << "\n";
    };
    name("  m_callingName = ", sNqCallReroute::CALLING_NAME, r.m_callingName);
    os << "  m_originalCalledNumber = ";
    if (flagged(sNqCallReroute::ORIGINAL_CALLED_NUMBER))
        os << r.m_originalCalledNumber;
    else
        os << "N/A";
    os << "\n";
    name("  m_redirectingName = ", sNqCallReroute::REDIRECTING_NAME, r.m_redirectingName);
    name("  m_originalCalledName = ", sNqCallReroute::ORIGINAL_CALLED_NAME, r.m_originalCalledName);
    os << "  m_NQDiversionReason = ";
    if (flagged(sNqCallReroute::NQ_DIVERSION_REASON))
        os << static_cast<char>(r.m_NQDiversionReason[0]) << " " << static_cast<char>(r.m_NQDiversionReason[1]);
    else
        os << "N/A";
    os << "\n";
    auto octet = [&](const char* label, uint64_t flag, uint8_t v) {
        os << label << (flagged(flag) ? std::to_string(v) : std::string("N/A")) << "\n";
    };
    octet("  m_divRsnHist = ", sNqCallReroute::DIV_RSN_HIST, r.m_divRsnHist);
    octet("  m_CFRCU_rr = ", sNqCallReroute::CFRCU_RR, r.m_CFRCU_rr);
    octet("  m_reroute_inv = ", sNqCallReroute::REROUTE_INV, r.m_reroute_inv);
    return os;
}

std::ostream& operator<<(std::ostream& os, const sNqCallRerouteRr& r)
{
    return os << "sNqCallRerouteRr\n  m_reroute_op_id = " << r.m_reroute_op_id << "\n  m_status = " << r.m_status
              << "\n";
}

std::ostream& operator<<(std::ostream& os, const sNqCallRerouteRe& r)
{
    return os << "sNqCallRerouteRe\n  m_reroute_op_id = " << r.m_reroute_op_id << "\n  m_reason = " << r.m_reason
              << "\n  m_CRFCU_rr = " << static_cast<unsigned>(r.m_CRFCU_rr) << "\n";
}

std::ostream& operator<<(std::ostream& os, const sNqDivLegFailed& r)
{
    return os << "sNqDivLegFailed\n  m_reason = " << r.m_reason << " m_reroute_op_id = " << r.m_reroute_op_id
              << "\n";
}
