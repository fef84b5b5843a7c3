// The numbers of a leaving QSIG message rewritten from the modified list.
#include "LnqtmNumberRewrite.h"

#include "Lnqtm.h"
#include "LnqtmConv.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "Q932Party.h"
#include "RoseDispatch.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace LNQTM
{
namespace
{
// Label handed to sourceTrace together with __LINE__, so the traces of modifyQSIGNumberFields can
// be traced back to their place.
constexpr const char* kSource = "number_modification";

// Callers take a null result as "no record left" and test for it before reading the record.
const sNumberField* recordAt(const cSIPQ_NumberFields& fields, int index) { return fields.getField(index); }

// A null record never fits, so an exhausted list ends a rewrite without a special case. The
// position is not compared here; callers that need it do so themselves.
bool fits(const sNumberField* r, uint8_t kind, uint16_t value)
{
    return r != nullptr && r->m_kind == kind && r->m_value == value;
}

// Upper-case hex without padding: 0x0C gives "C", 0x74 gives "74". A uint8_t needs at most two
// digits and the terminator, well within the buffer.
std::string hex(uint8_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// The elements of a constructed element.
std::vector<ASN1::BEREncoded> elementsOf(const ASN1::BEREncoded& e)
{
    std::vector<ASN1::BEREncoded> out;
    const std::size_t n = e.numSubfields();
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(e.Subfield(i));
    return out;
}

// Keeps the tag class and number of the original, sets the constructed form and joins the encoded
// elements in their order. The outer element has to be built anew because a replaced number may be
// longer or shorter than the old one, which changes the enclosing length.
ASN1::BEREncoded rebuilt(const ASN1::BEREncoded& original, const std::vector<ASN1::BEREncoded>& elements)
{
    return ASN1::BEREncoded::makeTagged(original.tagClass(), true, original.tagNumber(), [&] {
        std::vector<uint8_t> contents;
        for (const ASN1::BEREncoded& e : elements)
            contents.insert(contents.end(), e.octets().begin(), e.octets().end());
        return contents;
    }());
}

// Reads the screening indicator out of the old element so that a rewritten number can keep it. An
// element whose decoding throws logic_error yields 0, which lets the rewrite go on instead of
// ending the whole message. The mask holds the value to 0..3.
Q932::ScreeningIndicators screeningOf(const ASN1::BEREncoded& element)
{
    try
    {
        return static_cast<Q932::ScreeningIndicators>(Q932::PresentationNumberScreened(element).screening() & 0x03);
    }
    catch (const std::logic_error&)
    {
        return static_cast<Q932::ScreeningIndicators>(0);
    }
}

// A context wrapper around one rebuilt element.
ASN1::BEREncoded wrapped(const ASN1::BEREncoded& wrapper, const ASN1::BEREncoded& inner)
{
    // The wrapper gives only its tag; its former content is replaced by the one inner element.
    return rebuilt(wrapper, {inner});
}

// One number of an argument rewrite: the record fits the position, the
// element is rewritten (inside its wrapper when asked), traced, the index
// advanced. A failed rewrite is a fault.
bool rewriteAt(ASN1::BEREncoded& element, bool unwrap, tNumberRewriter rewriter, const cSIPQ_NumberFields& fields,
               int& index, std::size_t position, const std::string& what, const std::string& fail, const std::string& name,
               SMFacade* facade)
{
    // Only the position is compared, not kind or value. Callers must first have checked with fits
    // that the current record belongs to their operation, otherwise a record of a later operation
    // with the same position would be used up here.
    const sNumberField* r = recordAt(fields, index);
    if (r == nullptr || r->m_position != position)
        return false;
    // The rewriter works on a copy, so the element keeps its old value when the rewriter fails and
    // the exception is thrown.
    ASN1::BEREncoded target = unwrap ? element.Subfield(0) : element;
    if (!rewriter(target, r->m_number))
        throw std::logic_error(fail + name + " at index=" + std::to_string(position));
    element = unwrap ? wrapped(element, target) : target;
    facade->Trace(SMFacade::TraceInfo, (what + "modified subfield(" + std::to_string(position) + ") " + name + " to " +
                                        recordText(r->m_number))
                                           .c_str());
    // Advanced only after a successful rewrite. The list is consumed strictly in order, so one
    // record that finds no place holds back those behind it.
    ++index;
    return true;
}

// The operations the table engine rewrites.
struct sOperationTable
{
    uint8_t m_kind;  // 3 QSIG, 4 NQ
    uint16_t m_value;
    uint8_t m_apdu;  // 0 any, else the component tag
    // Sorted by rising position, with an entry of position -1 last. modifyNumberFields walks
    // entries and elements forward together and never returns to an earlier entry.
    std::vector<sNumberFieldModificationEntry> m_entries;
};

const std::vector<sOperationTable>& operationTables()
{
    // Built once, on the first call. In an entry the first value tells whether the number sits
    // inside a wrapper, the second is its index in the argument; -1 accepts any index, for numbers
    // whose place shifts with optional elements before them. callRerouting (19), mwiActivate (80)
    // and the LINTRA_N operation have their own functions and are not listed.
    static const std::vector<sOperationTable> tables = {
        {3, 20, 0, {{false, 2, "nominatedNr", modify_partyNumber}}},
        {3, 21, 0, {{true, -1, "divertingNr/originalCalledNr", modify_presentationNumberUnscreened}}},
        {3, 4, 0, {{false, 1, "rerouteingNumber", modify_partyNumber}}},
        {3, 12, 0, {{false, 1, "redirectionNumber", modify_presentationNumberScreened}}},
        {3, 11, 0, {{false, 0, "connectedAddress", modify_presentationAddressScreened}}},
        {3, 13, 0, {{false, 0, "redirectionNumber", modify_presentationNumberScreened}}},
        {3, 40, 0, {{false, 0, "numberA", modify_presentationNumberUnscreened}, {false, 1, "numberB", modify_partyNumber}}},
        {3, 27, 0, {{false, 0, "numberA", modify_presentationNumberUnscreened}, {false, 1, "numberB", modify_partyNumber}}},
        {3, 28, 0, {{false, 0, "numberA", modify_partyNumber}, {false, 1, "numberB", modify_partyNumber}}},
        {3, 29, 0, {{false, 0, "numberA", modify_partyNumber}, {false, 1, "numberB", modify_partyNumber}}},
        {3, 57, 0, {{true, 0, "alertedNumber", modify_presentationNumberScreened}}},
        {3, 58, 0, {{true, 0, "connectedNumber", modify_presentationNumberScreened}}},
        {3, 81, 0, {{false, 0, "servedUserNr", modify_partyNumber}, {true, -1, "msgCentreId", modify_partyNumber}}},
        {3, 99, 0,
         {{false, 0, "rerouteingNumber", modify_partyNumber},
          {false, 1, "transferedAddress", modify_presentationAddressScreened},
          {true, -1, "transferingAddress", modify_presentationAddressScreened}}},
        {3, 100, 0, {{true, 0, "transferingAddress", modify_presentationAddressScreened}}},
        {4, 28, Q932::INVOKE_tag, {{false, 0, "pickingParty", modifyNumber_partyData}}},
        {4, 28, Q932::RETURN_RESULT_tag,
         {{false, 0, "retrievedParty", modifyNumber_partyData}, {false, 1, "pickedUpParty", modifyNumber_partyData}}},
        {4, 27, 0, {{false, 0, "pickingParty", modifyNumber_partyData}}},
        {4, 25, 0,
         {{false, 2, "partyToRetrieve", modifyNumber_partyData}, {true, 3, "partyToRetrieveFrom", modifyNumber_partyData}}},
        {4, 29, 0, {{false, 0, "parkedToParty", modifyNumber_partyData}}},
        {4, 30, Q932::INVOKE_tag,
         {{false, 0, "parkingParty", modifyNumber_partyData}, {false, 1, "parkedParty", modifyNumber_partyData}}},
        {4, 30, Q932::RETURN_RESULT_tag, {{false, 0, "parkedToParty", modifyNumber_partyData}}},
        {4, 31, 0, {{false, 0, "parkedParty", modifyNumber_partyData}}},
        {4, 77, Q932::INVOKE_tag, {{false, 0, "huntGroupData", modifyNumber_partyData}}},
        {4, 77, Q932::RETURN_RESULT_tag, {{false, 0, "huntGroupMemberData", modifyNumber_partyData}}},
        {4, 78, 0,
         {{false, 0, "huntGroupMemberData", modifyNumber_partyData}, {false, 1, "huntGroupData", modifyNumber_partyData}}},
        {4, 79, 0,
         {{false, 0, "huntGroupMemberData", modifyNumber_partyData}, {false, 1, "huntGroupData", modifyNumber_partyData}}},
        {4, 80, 0, {{false, 1, "huntGroupMemberData", modifyNumber_partyData}}},
        {4, 5, 0,
         {{false, 0, "chiefNumber", modify_presentationNumberScreened},
          {false, 1, "secretaryNumber", modify_presentationNumberScreened}}},
        {4, 8, 0, {{false, 1, "authNumber", modify_presentationNumberScreened}}},
    };
    return tables;
}

bool matches(const ASN1::BEREncoded& operation, uint8_t kind, uint16_t value)
{
    // Kind 3 operations are identified by an INTEGER, the others by an OBJECT IDENTIFIER. The
    // identifier is compared as well as the value, so equal content under a different tag does not
    // count as a match.
    return ASN1::sameValue(operation, kind == 3 ? encodeQsigRoseOperationValue(static_cast<eQsigOperations>(value))
                                                : encodeNqRoseExtOperationValue(value)) &&
           operation.identifier() == (kind == 3 ? ASN1::TAG_INTEGER : ASN1::TAG_OBJECT_IDENTIFIER);
}

// APN (NQ 8) is rewritten only with its flag element first.
bool apnRewritable(const ASN1::BEREncoded& argument)
{
    // At least two elements are needed: the table entry for this operation rewrites index 1,
    // behind the flags.
    if (!argument.hasSubfield(1))
        return false;
    const ASN1::BEREncoded flags = argument.Subfield(0);
    // The length is tested before the second content octet is read; a shorter element makes the
    // argument not rewritable.
    return !flags.isConstructed() && flags.tagNumber() == 3 && flags.Length() >= 2 && flags.contents()[1] == 8;
}
}  // namespace

// Replaces the whole element, so nothing of the old number survives. Like the other rewriters it
// reports success with true; false makes the callers throw.
bool modify_partyNumber(ASN1::BEREncoded& element, const sCisNumInfo& number)
{
    element = make_party_num(number);
    return true;
}

bool modify_presentationNumberUnscreened(ASN1::BEREncoded& element, const sCisNumInfo& number)
{
    element = make_PresentedNumberUnscreened(number);
    return true;
}

// Carries the screening indicator over from the old element, while number and presentation come
// from the record.
bool modify_presentationNumberScreened(ASN1::BEREncoded& element, const sCisNumInfo& number)
{
    const Q932::Presentations p = presCisNumInfoToQ932(&number);
    // For these two presentations the element is built from the presentation alone: neither the
    // digits nor the old screening indicator go out.
    if (p == Q932::PRESENTATION_RESTRICTED || p == Q932::NUMBER_NOT_AVAILABLE)
        element = Q932::PresentationNumberScreened(p);
    else
        element = Q932::PresentationNumberScreened(p, make_party_num(number), screeningOf(element));
    return true;
}

// Like modify_presentationNumberScreened, but an address may have a third element behind number
// and screening indicator, and that one must survive the rewrite.
bool modify_presentationAddressScreened(ASN1::BEREncoded& element, const sCisNumInfo& number)
{
    const Q932::Presentations p = presCisNumInfoToQ932(&number);
    if (p == Q932::PRESENTATION_RESTRICTED || p == Q932::NUMBER_NOT_AVAILABLE)
    {
        // Without a number the third element is dropped too.
        element = Q932::PresentationNumberScreened(p);
        return true;
    }
    const Q932::ScreeningIndicators screening = screeningOf(element);
    // Index 2 exists only when the old address had its optional third element. Without it the
    // plain number form is built.
    if (element.isConstructed() && element.hasSubfield(2))
        element = Q932::PresentationAddressScreened(p, make_party_num(number), screening, element.Subfield(2));
    else
        element = Q932::PresentationNumberScreened(p, make_party_num(number), screening);
    return true;
}

// Replaces only the first element of the party data and keeps those behind it. An element with no
// content gives false, which modifyNumberFields turns into an exception.
bool modifyNumber_partyData(ASN1::BEREncoded& element, const sCisNumInfo& number)
{
    std::vector<ASN1::BEREncoded> parts = elementsOf(element);
    if (parts.empty())
        return false;
    modify_presentationNumberUnscreened(parts[0], number);
    element = rebuilt(element, parts);
    return true;
}

// Same scheme as modifyNumber_partyData, but the first element becomes a bare party number without
// a presentation around it. Whatever follows it in the address stays.
bool modify_address(ASN1::BEREncoded& element, const sCisNumInfo& number)
{
    std::vector<ASN1::BEREncoded> parts = elementsOf(element);
    if (parts.empty())
        return false;
    parts[0] = make_party_num(number);
    element = rebuilt(element, parts);
    return true;
}

// Builds a new number IE from the record and keeps only the screening indicator and, for 0x74, the
// reason of the old one. It serves both the IEs of the message itself and those inside a LINTRA_N
// list; kind tells which records apply. False means that the IE was left alone and the record not
// consumed.
bool modifyNumbers_numberIE(SMFacade* facade, Q931::ITU_IE& ie, uint8_t kind, const cSIPQ_NumberFields& fields,
                            int& index)
{
    const sNumberField* r = recordAt(fields, index);
    // The position of the record is not compared. At message level the first IE with the right
    // identifier therefore takes the record; modifyNumbers_lintraN checks the position before it
    // calls.
    if (!fits(r, kind, ie.Id()) || ie.isSingleOctet())
        return false;
    const std::size_t length = ie.Length();
    uint8_t screening = 0;
    // Octets 0 and 1 are identifier and length, so octet 3 is the second content octet and exists
    // only from length 2 on. With its top bit clear it is not taken as a final octet 3a, and the
    // screening indicator stays 0.
    if (length >= 2 && (ie.Octet(3) & 0x80) != 0)
        screening = ie.Octet(3) & 0x03;
    // -1 stands for "no reason present", since 0 is a possible reason value.
    int reason = -1;
    if (ie.Id() == 0x74 && length > 2 && (ie.Octet(4) & 0x80) != 0)
        reason = ie.Octet(4) & 0x0F;
    const sCisNumInfo& n = r->m_number;
    const std::string digits(n.m_number.getDn());
    // Number of content octets before the digits. For "4711" without a reason the length is 2 + 4
    // = 6 and the digits fill octets 4 to 7; with a reason they start at octet 5.
    const std::size_t head = reason >= 0 ? 3 : 2;
    Q931::ITU_IE out(ie.Id(), head + digits.size());
    // Type of number in bits 5 to 7, numbering plan in the low four. The top bit stays clear
    // because octet 3a always follows.
    out.Octet(2) = static_cast<uint8_t>(((q931_noa(n.m_numberingPlan, n.m_noa) & 0x07) << 4) |
                                        (npiUceToQ931(n.m_numberingPlan) & 0x0F));
    // Presentation 1 with screening 3 gives 0x23. If no reason follows, the extension bit is set
    // and 0xA3 is sent; with a reason the bit stays clear and is set on the reason octet instead,
    // as that one is then the last before the digits.
    const uint8_t octet3a = static_cast<uint8_t>(((presCisNumInfoToQ931(&n) & 0x03) << 5) | screening);
    if (reason >= 0)
    {
        out.Octet(3) = octet3a;
        out.Octet(4) = static_cast<uint8_t>(0x80 | reason);
    }
    else
        out.Octet(3) = static_cast<uint8_t>(0x80 | octet3a);
    for (std::size_t i = 0; i < digits.size(); ++i)
        out.Octet(2 + head + i) = static_cast<uint8_t>(digits[i]);
    ie = out;
    facade->Trace(SMFacade::TraceInfo,
                  ("modifyNumbers_numberIE: tag=0x" + hex(ie.Id()) + " modified to " + recordText(n)).c_str());
    ++index;
    return true;
}

// Table-driven rewrite of one argument. Elements, table entries and records are walked forward
// together, and an element is rewritten when its index agrees with both the current record and the
// current entry. Example with operation 99 and a single record for position 3: entries 0 and 1 are
// passed over at elements 1 and 2, then the entry with -1 accepts element 3.
bool modifyNumberFields(const ASN1::BEREncoded& operation, uint8_t tag, ASN1::BEREncoded& argument, uint8_t kind,
                        uint16_t value, const sNumberFieldModificationEntry* table, int entries,
                        const cSIPQ_NumberFields& fields, int& index, SMFacade* facade)
{
    // An operation without an argument arrives here as a Null element and is turned away by this
    // check.
    if (!fits(recordAt(fields, index), kind, value) || argument.empty() || !argument.isConstructed())
        return false;
    const std::string name = std::string(operationToStr(operation)) + "." + roseTagToStr(tag);
    // All changes go into this copy. The caller's argument is replaced only at the end, so an
    // exception leaves it as it was.
    std::vector<ASN1::BEREncoded> parts = elementsOf(argument);
    int e = 0;
    bool modified = false;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const sNumberField* r = recordAt(fields, index);
        // After an advance the next record may belong to another operation or IE. The remaining
        // elements are then kept unchanged.
        if (!fits(r, kind, value))
        {
            if (!modified)
                return false;
            break;
        }
        if (e >= entries)
            break;
        const int p = table[e].m_position;
        // The entry's fixed position has been passed without a rewrite, so it can no longer match.
        // One step per element is enough, as the positions in a table rise and i grows by one.
        if (p >= 0 && static_cast<std::size_t>(p) < i)
        {
            ++e;
            if (e >= entries)
                break;
        }
        const sNumberFieldModificationEntry& entry = table[e];
        // The record's position counts all elements of the argument, including those without a
        // number. An entry with -1 leaves the choice to the record alone.
        if (r->m_position != i || (entry.m_position >= 0 && static_cast<std::size_t>(entry.m_position) != i))
            continue;
        ASN1::BEREncoded target = entry.m_unwrap ? parts[i].Subfield(0) : parts[i];
        if (!entry.m_rewriter(target, r->m_number))
            throw std::logic_error("modifyNumberFields: " + name + " failed to modify " + entry.m_name + " to " +
                                   recordText(r->m_number));
        parts[i] = entry.m_unwrap ? wrapped(parts[i], target) : target;
        facade->Trace(SMFacade::TraceInfo, ("modifyNumberFields: " + name + " modified subfield(" + std::to_string(i) +
                                            ") " + entry.m_name + " to " + recordText(r->m_number))
                                               .c_str());
        ++index;
        modified = true;
        // An entry with -1 stays current, so it can take several records. Operation 21 relies on
        // this: its single entry covers both divertingNr and originalCalledNr.
        if (entry.m_position >= 0)
            ++e;
    }
    if (!modified)
        return false;
    argument = rebuilt(argument, parts);
    return true;
}

// Written out instead of table-driven because optional elements shift the indexes, so each element
// has to be recognised by its tag. Returns false with the argument untouched when no record
// applies.
bool modifyNumbers_callRerouting(ASN1::BEREncoded& argument, const cSIPQ_NumberFields& fields, int& index,
                                 SMFacade* facade)
{
    if (!fits(recordAt(fields, index), NUMBER_FIELD_QSIG_OPERATION, 19))
        return false;
    std::vector<ASN1::BEREncoded> parts = elementsOf(argument);
    // Also guarantees that parts[1] and parts[2] can be read below without a further check.
    if (parts.size() < 7)
        throw std::logic_error("callRerouting does not have 7 mandatory subfields.");
    const std::string what = "modifyNumbers_callRerouting: ";
    const std::string fail = "modifyNumbers_callRerouting failed to modify subfield ";
    bool modified = false;
    std::size_t i = 1;
    // An optional primitive element with context tag 0 may stand before the called address. With
    // it the address has index 2, otherwise 1, and the record must carry that same index.
    if (!parts[1].isConstructed() && parts[1].tagClass() == ASN1::CLASS_CONTEXT && parts[1].tagNumber() == 0)
        i = 2;
    if (parts[i].identifier() != ASN1::TAG_SEQUENCE)
        return false;
    modified |= rewriteAt(parts[i], false, modify_address, fields, index, i, what, fail, "calledAddress", facade);
    ++i;
    // From here on the elements without a number are merely stepped over; they stay in parts and
    // are copied as they are.
    if (i < parts.size() && parts[i].identifier() == ASN1::TAG_INTEGER)
        ++i;
    if (i < parts.size() && parts[i].tagClass() == ASN1::CLASS_APPLICATION && parts[i].tagNumber() == 0 &&
        parts[i].Length() <= 40)
        ++i;
    // One element that may follow, in the order of the argument.
    struct sStep
    {
        uint32_t m_tag;
        tNumberRewriter m_rewriter;  // null: copied
        const char* m_name;
        bool m_primitiveOnly;  // the subscription option is an implicit ENUMERATED
    };
    static const sStep kSteps[] = {
        {1, modify_presentationNumberUnscreened, "lastReroutingNr", false},
        {2, nullptr, "subscriptionOption", true},
        {3, nullptr, "subaddress", false},
        {4, modify_presentationNumberScreened, "callingNumber", false},
        {5, nullptr, "callingName", false},
        {6, modify_presentationNumberUnscreened, "originalCalledNumber", false},
    };
    // Each step either recognises the element at i and moves on, or leaves i where it is for the
    // next step to try. If tag 4 directly follows tag 1, steps 2 and 3 pass without effect and
    // step 4 takes it. Elements that no step recognises are kept unchanged.
    for (const sStep& s : kSteps)
    {
        if (i >= parts.size())
            break;
        if (parts[i].tagClass() != ASN1::CLASS_CONTEXT || parts[i].tagNumber() != s.m_tag ||
            (s.m_primitiveOnly && parts[i].isConstructed()))
            continue;
        // Checked again before each number, because the previous rewrite may have used up the last
        // record of this operation and rewriteAt looks only at the position.
        if (s.m_rewriter != nullptr && fits(recordAt(fields, index), NUMBER_FIELD_QSIG_OPERATION, 19))
            modified |= rewriteAt(parts[i], true, s.m_rewriter, fields, index, i, what,
                                  fail, s.m_name, facade);
        ++i;
    }
    if (!modified)
        return false;
    argument = rebuilt(argument, parts);
    return true;
}

// Rewrites up to three numbers: the served user at index 0, the message centre and the originating
// number. The latter two are optional and recognised by their context tag, since their index
// depends on what precedes them.
bool modifyNumbers_mwiActivate(ASN1::BEREncoded& argument, const cSIPQ_NumberFields& fields, int& index,
                               SMFacade* facade)
{
    if (!fits(recordAt(fields, index), NUMBER_FIELD_QSIG_OPERATION, 80))
        return false;
    std::vector<ASN1::BEREncoded> parts = elementsOf(argument);
    if (parts.size() < 2)
        throw std::logic_error("mwiActivate does not have 2 mandatory subfields.");
    const std::string what = "modifyNumbers_mwiActivate: ";
    const std::string fail = "modifyNumbers_mwiActivate failed to modify subfield ";
    bool modified = rewriteAt(parts[0], false, modify_partyNumber, fields, index, 0, what, fail, "servedUserNr",
                              facade);
    // The message centre and the number of messages are passed over in
    // either form (the integer, numeric and count forms go primitive).
    std::size_t i = 2;
    if (i < parts.size() && parts[i].tagClass() == ASN1::CLASS_CONTEXT && parts[i].tagNumber() <= 2)
    {
        // Of the three forms of the message centre only the constructed one with tag 1 holds a
        // party number. A record aimed at another form is not consumed.
        if (parts[i].tagNumber() == 1 && parts[i].isConstructed() &&
            fits(recordAt(fields, index), NUMBER_FIELD_QSIG_OPERATION, 80))
            modified |= rewriteAt(parts[i], true, modify_partyNumber, fields, index, i, what,
                                  fail, "msgCentreId", facade);
        ++i;
    }
    if (i < parts.size() && parts[i].tagClass() == ASN1::CLASS_CONTEXT && parts[i].tagNumber() == 3)
        ++i;
    if (i < parts.size() && parts[i].isConstructed() && parts[i].tagClass() == ASN1::CLASS_CONTEXT &&
        parts[i].tagNumber() == 4 && fits(recordAt(fields, index), NUMBER_FIELD_QSIG_OPERATION, 80))
        modified |= rewriteAt(parts[i], true, modify_partyNumber, fields, index, i, what,
                              fail, "originatingNr", facade);
    if (!modified)
        return false;
    argument = rebuilt(argument, parts);
    return true;
}

// Rewrites number IEs inside the LINTRA_N argument, whose element with context tag 1 holds a plain
// run of IEs. Here a record names the identifier of the IE as its value and the index of the IE
// within that run as its position.
bool modifyNumbers_lintraN(ASN1::BEREncoded& argument, const cSIPQ_NumberFields& fields, int& index,
                           SMFacade* facade)
{
    const sNumberField* first = recordAt(fields, index);
    if (first == nullptr || first->m_kind != NUMBER_FIELD_LINTRA_N_IE)
        return false;
    std::vector<ASN1::BEREncoded> parts = elementsOf(argument);
    bool modified = false;
    for (ASN1::BEREncoded& part : parts)
    {
        if (part.tagClass() != ASN1::CLASS_CONTEXT)
            return false;
        const uint32_t tag = part.tagNumber();
        if (tag == 0)
            continue;
        if (tag == 2)
        {
            // An element with tag 2 is accepted only behind a list in which something was
            // rewritten; otherwise the argument is left alone.
            if (!modified)
                return false;
            continue;
        }
        if (tag != 1)
            return false;
        const std::vector<uint8_t> list = part.contentOctets();
        std::vector<uint8_t> out;
        std::size_t at = 0;
        // Walks the run by hand, with at as octet offset and i as IE index. In 96 0C 04 00 80 35
        // 35 the first IE takes one octet and has index 0; the second starts at offset 1, takes 2
        // + 4 octets and has index 1.
        for (uint8_t i = 0; at < list.size(); ++i)
        {
            const uint8_t id = list[at];
            // An identifier with the top bit set is a whole IE of one octet. Any other is followed
            // by a length octet; if the run ends before it, 2 is assumed, which exceeds the octets
            // left.
            const std::size_t size = (id & 0x80) != 0 ? 1 : (at + 1 < list.size() ? 2 + list[at + 1] : 2);
            const sNumberField* r = recordAt(fields, index);
            const bool applies = r != nullptr && r->m_kind == NUMBER_FIELD_LINTRA_N_IE && r->m_value == id &&
                                 r->m_position == i;
            // A truncated IE is an error only if it is to be rewritten. Otherwise the octets that
            // remain are copied unchanged.
            if (applies && (id & 0x80) == 0 && at + size > list.size())
                throw Q931::ITU_Message::INVALID_DATA;
            // Keeps the copy inside the run when the last IE claims more octets than there are.
            const std::size_t take = std::min(size, list.size() - at);
            std::vector<uint8_t> element(list.begin() + static_cast<long>(at), list.begin() + static_cast<long>(at + take));
            if (applies)
            {
                Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(element.data(), element.size());
                const std::string number = recordText(r->m_number);
                // Only these three identifiers can be rewritten; a record that points at any other
                // IE raises an exception. modifyNumbers_numberIE also advances the index, so this
                // function must not do it again.
                if ((id != 0x0C && id != 0x74 && id != 0x76) || !modifyNumbers_numberIE(facade, ie, NUMBER_FIELD_LINTRA_N_IE, fields, index))
                    throw std::logic_error("modifyNumbers_lintraN: failed to modify subField tag=0x" + hex(id) +
                                           " index=" + std::to_string(i) + " to " + number);
                facade->Trace(SMFacade::TraceInfo, ("modifyNumbers_lintraN: modified subField tag=0x" + hex(id) +
                                                    " index=" + std::to_string(i) + " to " + number)
                                                       .c_str());
                element = ie.octets();
                modified = true;
            }
            out.insert(out.end(), element.begin(), element.end());
            at += take;
        }
        if (!modified)
            return false;
        // 0x81 is the primitive form of context tag 1. The element is built anew as the run may
        // have changed its length.
        part = ASN1::BEREncoded::make(0x81, out);
    }
    if (!modified)
        return false;
    argument = ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, parts);
    return true;
}

// Picks the rewrite by operation, then builds component and facility element again around the
// changed argument. False means that the element was not touched and can be sent as it is.
bool modifyNumbers_facilityIE(SMFacade* facade, Q932::FacilityIE& element, const cSIPQ_NumberFields& fields,
                              int& index)
{
    // Only the first component is examined; an element without one is the
    // codec's fault, which ends the rewrite of the whole message.
    const std::unique_ptr<Q932::RoseAPDU> component = element.operation(0);
    ASN1::BEREncoded operation = ASN1::Null();
    ASN1::BEREncoded argument = ASN1::Null();
    const uint8_t tag = component->identifier();
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    const auto* result = dynamic_cast<const Q932::RoseRetResult*>(component.get());
    // A result is usable only if it carries an operation value with its result. All other
    // components, such as errors and rejects, are left alone.
    if (invoke != nullptr)
    {
        operation = invoke->operation();
        if (invoke->hasArgument())
            argument = invoke->argument();
    }
    else if (result != nullptr && result->hasSubfield(1))
    {
        operation = result->operationValue();
        argument = result->operationResult();
    }
    else
        return false;
    bool changed = false;
    if (matches(operation, 4, LNQ_OP_LINTRA_N))
        changed = modifyNumbers_lintraN(argument, fields, index, facade);
    else if (matches(operation, 3, 19))
        changed = modifyNumbers_callRerouting(argument, fields, index, facade);
    else if (matches(operation, 3, 80))
        changed = modifyNumbers_mwiActivate(argument, fields, index, facade);
    else
    {
        for (const sOperationTable& t : operationTables())
        {
            // The same operation may have separate rows for invoke and result, so a row for the
            // other component type is skipped and the search goes on. The first row that fits
            // decides.
            if (!matches(operation, t.m_kind, t.m_value) || (t.m_apdu != 0 && t.m_apdu != tag))
                continue;
            if (t.m_kind == 4 && t.m_value == 8 && !apnRewritable(argument))
                break;
            changed = modifyNumberFields(operation, tag, argument, t.m_kind, t.m_value, t.m_entries.data(),
                                         static_cast<int>(t.m_entries.size()), fields, index, facade);
            break;
        }
    }
    if (!changed)
        return false;
    std::unique_ptr<Q932::RoseAPDU> replaced;
    // The invoke id and a linked id are carried over, as the peer uses them to relate the
    // component to its call and answer.
    if (invoke != nullptr)
        replaced = invoke->hasLinkedID()
                       ? std::make_unique<Q932::RoseInvoke>(invoke->id(), invoke->linkedID(), operation, argument)
                       : std::make_unique<Q932::RoseInvoke>(invoke->id(), operation, argument);
    else
        replaced = std::make_unique<Q932::RoseRetResult>(result->id(), operation, argument);
    // The network facility extension and the interpretation are read from the old element before
    // it is overwritten, so the new one keeps them.
    const bool hasNfe = element.nfeOffset() > 0;
    const ASN1::BEREncoded nfe = hasNfe ? ASN1::BEREncoded(element.nfe()) : ASN1::BEREncoded();
    element = Q932::FacilityIE(hasNfe ? &nfe : nullptr, static_cast<Q932::Interpretations>(element.interpretation()),
                               *replaced);
    return true;
}

// Goes through the IEs once and builds the outgoing message beside the given one. The given
// message is replaced only at the end and only if a number changed, so every false return leaves
// it as it came. The records must be in the order in which their numbers appear in the message.
bool modifyQSIGNumberFields(SMFacade* facade, Q931::ITU_Message& message, const cSIPQ_NumberFields& fields)
{
    sourceTrace(facade, SMFacade::TraceInfo, kSource, __LINE__,
                "modifyQSIGNumberFields: input message has " + std::to_string(message.NumIEs()) + " IEs, " +
                    std::to_string(fields.getCount()) + " numbers to modify");
    const uint8_t type = message.Type();
    // Both counters live outside the try block so that the error trace in the handler can tell
    // where the rewrite stopped.
    int index = 0;
    int ieIndex = 0;
    try
    {
        Q931::ITU_Message out(Q931_DISCRIMINATOR, static_cast<uint16_t>(message.CRV()), type);
        sSegmentedAPDUField segments;
        initSegmentedAPDUField(segments);
        bool changed = false;
        for (; ieIndex < message.NumIEs(); ++ieIndex)
        {
            Q931::ITU_IE ie = message.IE(ieIndex);
            // All records are used: the remaining IEs are copied without being decoded. An empty
            // list arrives here with the first IE and ends with false.
            if (index >= fields.getCount())
            {
                if (!changed)
                {
                    sourceTrace(facade, SMFacade::TraceError, kSource, __LINE__,
                                "modifyQSIGNumberFields: returning false after reaching NULL modified number with index=" +
                                    std::to_string(index));
                    return false;
                }
                out.AddIE(ie);
                continue;
            }
            if (ie.Id() == Q931::IE_FACILITY)
            {
                Q932::FacilityIE element(ie);
                // An element without a first component is the codec's fault.
                const std::unique_ptr<Q932::RoseAPDU> first = element.operation(0);
                const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(first.get());
                // A segmented operation has to be complete before its numbers can be found, so its
                // segments are collected first.
                if (inv != nullptr && ASN1::sameValue(inv->operation(), NQ_Operation(LNQ_OP_APDU_SEGMENT)))
                {
                    const int segment = handle_apduSegmentation(element, segments, facade);
                    // 1 means that more segments are to come. The segment is not added to the
                    // output, because the assembled operation takes the place of all of them. 0
                    // means complete, anything else is an error.
                    if (segment == 1)
                        continue;
                    if (segment != 0)
                    {
                        sourceTrace(facade, SMFacade::TraceError, kSource, __LINE__,
                                    "modifyQSIGNumberFields: ERROR while processing segmentationAPDU operation at "
                                    "IE_index=" +
                                        std::to_string(ieIndex) + ", returning false");
                        return false;
                    }
                    const std::unique_ptr<Q932::RoseAPDU> whole = getAssembledOperation(segments);
                    const ASN1::BEREncoded nfe = segments.m_extension;
                    // The assembled operation becomes an ordinary facility element with the
                    // extension and interpretation collected from the segments, so that
                    // modifyNumbers_facilityIE can treat it like an unsegmented one.
                    element = Q932::FacilityIE(segments.m_hasExtension ? &nfe : nullptr,
                                               static_cast<Q932::Interpretations>(segments.m_interpretation), *whole);
                    // Cleared so that another segmented operation in the same message starts from
                    // an empty state.
                    initSegmentedAPDUField(segments);
                }
                // With |= the function is called even if an earlier number was already changed; a
                // short-circuiting || would skip the later ones. The element is added whether or
                // not it was rewritten.
                changed |= modifyNumbers_facilityIE(facade, element, fields, index);
                addFacilityIE(out, element, facade);
                continue;
            }
            if (ie.Id() == IE_CONNECTED_NUMBER)
            {
                changed |= modifyNumbers_numberIE(facade, ie, NUMBER_FIELD_QSIG_IE, fields, index);
                out.AddIE(ie);
                continue;
            }
            out.AddIE(ie);
        }
        // A leftover record is only traced. Numbers rewritten before it still take effect and the
        // function can still return true.
        if (index < fields.getCount())
            sourceTrace(facade, SMFacade::TraceError, kSource, __LINE__,
                        "modifyQSIGNumberFields: unmodified number found with index=" + std::to_string(index));
        if (changed)
            message = Q931::ITU_Message(out.octets());
        sourceTrace(facade, SMFacade::TraceInfo, kSource, __LINE__,
                    std::string("modifyQSIGNumberFields: returning ") + (changed ? "true" : "false") +
                        ". Return message has " + std::to_string(message.NumIEs()) + " IEs. Modified " +
                        std::to_string(index) + " numbers.");
        return changed;
    }
    catch (const std::logic_error& e)
    {
        sourceTrace(facade, SMFacade::TraceError, kSource, __LINE__,
                    "modifyQSIGNumberFields: ERROR IE_index=" + std::to_string(ieIndex) +
                        " modifiedNumber_index=" + std::to_string(index) + ": " + e.what());
        return false;
    }
}
}  // namespace LNQTM
