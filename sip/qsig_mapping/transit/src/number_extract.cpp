// Numbers of passing ROSE operations recorded for transit.
#include "LnqtmNumberExtract.h"

#include "Lnqtm.h"
#include "LnqtmCallIdentity.h"
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "RoseDispatch.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace LNQTM
{
namespace
{
// How read() is to decode an element. The wrapped forms go one level down and decode the first
// element inside the context tag; the others decode the element itself. A new value needs its own
// case in read(), which otherwise returns false for it.
enum eForm
{
    FORM_PARTY,         // PartyNumber
    FORM_PRESENTED,     // presented number or address
    FORM_PARTY_DATA,    // party data
    FORM_SEQUENCE_DATA, // party data as a universal SEQUENCE
    FORM_WRAPPED,       // constructed context wrapper around a presented number
    FORM_WRAPPED_1,     // the same wrapper, tagged [1]
    FORM_WRAPPED_PARTY  // constructed context wrapper around a PartyNumber
};

// Working state of one extraction: the argument being read, the list that takes the numbers, and
// the operation kind and value stored with each number. It is filled by position in
// parseQSIGNumberFields_apdu, so the order of the members matters. The list and the argument are
// held by reference and have to outlive it.
struct sExtract
{
    cSIPQ_NumberFields& m_fields;
    SMFacade* m_facade;
    uint8_t m_kind;
    uint16_t m_value;
    const ASN1::BEREncoded& m_argument;
    // The elements read so far. They are read one at a time as the rules
    // reach them: a malformed element later in the argument is a fault only
    // once a rule asks for it, so the numbers recorded before stay.
    mutable std::vector<ASN1::BEREncoded> m_parts;

    // Reads forward until element i is in m_parts. The size of m_parts is also the index of the
    // next element to read, so has(2) after one element was read fetches elements 1 and 2. False
    // means the argument ends before i; the elements read on the way stay cached.
    bool has(std::size_t i) const
    {
        while (m_parts.size() <= i)
        {
            if (!m_argument.hasSubfield(m_parts.size()))
                return false;
            m_parts.push_back(m_argument.Subfield(m_parts.size()));
        }
        return true;
    }
    // At least n elements (only those are read).
    bool least(std::size_t n) const { return n == 0 || has(n - 1); }
    // Returns a copy on purpose: a later has() may grow m_parts and move its elements, so a
    // reference kept by a caller across further reads would dangle.
    ASN1::BEREncoded at(std::size_t i) const
    {
        // The rules test optional elements with has() or context() first. Asking here for an
        // absent one throws, and parseQSIGNumberFields_apdu turns that into a result of 0.
        if (!has(i))
            throw std::logic_error("ASN1::BEREncoded: Request for absent subfield");
        return m_parts[i];
    }
    // Tests for a context tag in one form, constructed unless told otherwise. An absent element
    // gives false instead of a throw, so optional elements can be probed past the end. A caller
    // that accepts both forms has to ask twice.
    bool context(std::size_t i, uint32_t tag, bool constructed = true) const
    {
        return has(i) && m_parts[i].tagClass() == ASN1::CLASS_CONTEXT && m_parts[i].tagNumber() == tag &&
               m_parts[i].isConstructed() == constructed;
    }
    // Decodes element i in the form; false when it does not decode.
    bool read(std::size_t i, eForm form, sCisNumInfo& n) const
    {
        if (!has(i))
            return false;
        // Starts from a fresh record, so a failed or partial decode leaves nothing from an earlier
        // use of n.
        initCisNumInfo(n);
        // This reference stays valid because nothing below grows m_parts: the nested read() for
        // FORM_WRAPPED_1 asks for the same, already cached element.
        const ASN1::BEREncoded& e = m_parts[i];
        switch (form)
        {
        case FORM_PARTY: return DecodePartyNumber(e, n, m_facade);
        case FORM_PRESENTED: return DecodePresentedNumber(e, n, m_facade);
        case FORM_PARTY_DATA: return e.isConstructed() && decode_partyData(e, n, m_facade);
        case FORM_SEQUENCE_DATA: return e.identifier() == ASN1::TAG_SEQUENCE && decode_partyData(e, n, m_facade);
        // The hasSubfield(0) test comes first so that an empty wrapper gives false and is not
        // asked for an element it lacks.
        case FORM_WRAPPED: return e.isConstructed() && e.hasSubfield(0) && DecodePresentedNumber(e.Subfield(0), n, m_facade);
        // Checks the tag, then decodes the same element again as a plain wrapper, so the two forms
        // differ in the tag test alone.
        case FORM_WRAPPED_1: return context(i, 1) && read(i, FORM_WRAPPED, n);
        case FORM_WRAPPED_PARTY: return e.isConstructed() && e.hasSubfield(0) && DecodePartyNumber(e.Subfield(0), n, m_facade);
        }
        return false;
    }
    // Records element i when it decodes; false when it does not.
    bool record(std::size_t i, eForm form, const char* name)
    {
        // Each number gets its own local record, so a failed decode adds nothing to the list.
        sCisNumInfo n{};
        if (!read(i, form, n))
            return false;
        // The result of addField is not passed on: an element that decodes but is refused by the
        // list, for example for having no digits, still counts as recorded and the walk goes on.
        // The name serves the trace line.
        m_fields.addField(m_kind, m_value, static_cast<uint8_t>(i), name, n, m_facade);
        return true;
    }
};

// One fixed element of a simple operation.
struct sFixed
{
    std::size_t m_position;
    eForm m_form;
    const char* m_name;
};
// One row for an operation whose numbers sit at fixed positions. Kind, value and component tag
// together form the key, so one operation can have separate rows for its invoke and its return
// result, as 77 has.
struct sSimple
{
    uint8_t m_kind;
    uint16_t m_value;
    uint8_t m_tag;  // the component kind it serves
    // One more than the highest position in m_elements. An argument shorter than this records
    // nothing, even if its first elements would decode.
    std::size_t m_least;
    std::vector<sFixed> m_elements;  // recorded in order; the first that does not decode ends
};

// Operations with optional or shifting elements have functions of their own below; this table
// serves the rest. Columns are kind (3 for an integer operation value, 4 for a proprietary one),
// value, component tag, least number of elements, and the elements to record.
const std::vector<sSimple>& simpleOperations()
{
    const uint8_t inv = Q932::INVOKE_tag;
    const uint8_t rr = Q932::RETURN_RESULT_tag;
    // Built on the first call and shared afterwards; the initialisation of a function's static is
    // thread-safe in C++.
    static const std::vector<sSimple> table = {
        {3, 20, inv, 3, {{2, FORM_PARTY, "divertingLegInfo1.nominatedNr"}}},
        {3, 4, inv, 2, {{1, FORM_PARTY, "prPropose.rerouteingNumber"}}},
        {3, 12, inv, 2, {{1, FORM_PRESENTED, "ctComplete.redirectionNumber"}}},
        {3, 11, inv, 1, {{0, FORM_PRESENTED, "ctActive.connectedAddress"}}},
        {3, 13, inv, 1, {{0, FORM_PRESENTED, "ctUpdate.redirectionNumber"}}},
        {3, 57, inv, 1, {{0, FORM_WRAPPED_1, "recallAlerting.alertedNumber"}}},
        {3, 58, inv, 1, {{0, FORM_WRAPPED_1, "recallAnswered.connectedNumber"}}},
        {3, 100, inv, 1, {{0, FORM_WRAPPED_1, "ssctSetup.transferringAddress"}}},
        {4, 27, inv, 1, {{0, FORM_PARTY_DATA, "cPickInfo.pickingParty"}}},
        {4, 29, inv, 1, {{0, FORM_PARTY_DATA, "cParkInfo.parkedToParty"}}},
        {4, 30, rr, 1, {{0, FORM_PARTY_DATA, "cParkRequest.RR.parkedToParty"}}},
        {4, 31, inv, 1, {{0, FORM_PARTY_DATA, "cParkTrans.parkedParty"}}},
        {4, 77, inv, 1, {{0, FORM_PARTY_DATA, "nqHuntGroupSetup.INV.huntGroupData"}}},
        {4, 77, rr, 1, {{0, FORM_PARTY_DATA, "nqHuntGroupSetup.RR.huntGroupMemberData"}}},
        {4, 80, inv, 2, {{1, FORM_SEQUENCE_DATA, "nqHuntGroupMemberStatusChange.huntGroupMemberData"}}},
        {4, 5, inv, 2, {{0, FORM_PRESENTED, "ChiefSecretary.chiefNumber"}, {1, FORM_PRESENTED, "ChiefSecretary.secretaryNumber"}}},
    };
    return table;
}

// Walks the argument from the called address on. Once that address is recorded the result is 1,
// and a later element of a wrong form just ends the walk with the numbers found so far.
int callRerouting(sExtract& x)
{
    if (!x.least(7))
        return 0;
    // An optional primitive [0] at position 1 moves everything after it by one. Without it p is 1
    // and the walk expects the address at 1, an integer at 2, application tag 0 at 3, [1] at 4,
    // [2] at 5 and the optional elements from 6; with it each of these is one higher.
    const std::size_t p = !x.at(1).isConstructed() && x.at(1).tagClass() == ASN1::CLASS_CONTEXT &&
                                  x.at(1).tagNumber() == 0
                              ? 2
                              : 1;
    const ASN1::BEREncoded address = x.at(p);
    sCisNumInfo n{};
    initCisNumInfo(n);
    // The called address is a SEQUENCE whose first element is the party number; whatever follows
    // inside it is not looked at.
    if (address.identifier() != ASN1::TAG_SEQUENCE || !address.hasSubfield(0) ||
        !DecodePartyNumber(address.Subfield(0), n, x.m_facade))
        return 0;
    x.m_fields.addField(3, 19, static_cast<uint8_t>(p), "callRerouteing.calledAddres", n, x.m_facade);
    // These two elements hold no number to record, but they must have the expected form before the
    // positions after them are relied on. Testing has(p + 2) first also covers p + 1, so at() does
    // not throw here.
    if (!x.has(p + 2) || x.at(p + 1).identifier() != ASN1::TAG_INTEGER ||
        x.at(p + 2).tagClass() != ASN1::CLASS_APPLICATION || x.at(p + 2).tagNumber() != 0 ||
        x.at(p + 2).Length() > 40)
        return 1;
    if (!x.context(p + 3, 1) || !x.record(p + 3, FORM_WRAPPED, "callRerouteing.lastReroutingNr"))
        return 1;
    if (!x.has(p + 4) || x.at(p + 4).tagClass() != ASN1::CLASS_CONTEXT || x.at(p + 4).tagNumber() != 2)
        return 1;
    // The optional elements are told apart by tag, not by position. With [3], [4], [6] the walk
    // passes over [3], records [4] as the calling number and [6] as the original called number.
    for (std::size_t i = p + 5; x.has(i); ++i)
    {
        if (x.at(i).tagClass() != ASN1::CLASS_CONTEXT)
            break;
        // A calling or original called number that does not hold a
        // presented number ends the walk, as any element of a wrong form.
        const uint32_t tag = x.at(i).tagNumber();
        if (tag == 4 && !x.record(i, FORM_WRAPPED, "callRerouteing.callingNumber"))
            break;
        if (tag == 6 && !x.record(i, FORM_WRAPPED, "callRerouteing.originalCalledNumber"))
            break;
        // Tags 3 and 5 are known and passed over; an unknown tag ends the walk.
        if (tag != 3 && tag != 4 && tag != 5 && tag != 6)
            break;
    }
    return 1;
}

// Two optional numbers follow at least three elements. The result is 1 when either of them was
// recorded, so an argument without both gives 0.
int divLegInfo2(sExtract& x)
{
    if (!x.least(3))
        return 0;
    // An optional [0] at position 2, in either form, shifts the numbers by one. With [0], [1], [2]
    // at positions 2 to 4, i starts at 3, the diverting number is taken there and the original
    // called number at 4. Without [0] and [1], the [2] is found at 2.
    std::size_t i = x.context(2, 0, false) || x.context(2, 0) ? 3 : 2;
    int found = 0;
    if (x.context(i, 1) && x.record(i, FORM_WRAPPED, "divertingLegInfo2.divertingNr"))
    {
        found = 1;
        ++i;
    }
    if (x.context(i, 2) && x.record(i, FORM_WRAPPED, "divertingLegInfo2.originalCalledNr"))
        found = 1;
    return found;
}

// Serves operations that start with two numbers. The caller chooses the form of the first; the
// second is a plain party number.
int ccNumbers(sExtract& x, eForm first, const char* a, const char* b)
{
    if (!x.least(2))
        return 0;
    sCisNumInfo na{};
    sCisNumInfo nb{};
    // Both numbers are decoded before either is added, so the pair is recorded whole or not at
    // all.
    if (!x.read(0, first, na) || !x.read(1, FORM_PARTY, nb))
        return 0;
    x.m_fields.addField(x.m_kind, x.m_value, 0, a, na, x.m_facade);
    x.m_fields.addField(x.m_kind, x.m_value, 1, b, nb, x.m_facade);
    return 1;
}

// The served user is required; the message centre and the originating number are optional, and
// their absence does not change the result of 1.
int mwiActivate(sExtract& x)
{
    if (!x.least(2) || !x.record(0, FORM_PARTY, "mwiActivate.servedUserNr"))
        return 0;
    // The message centre ([0] integer and [2] numeric string go
    // primitive, [1] party number constructed) and the number of messages
    // ([3], primitive as sent) are passed in either form, so that the
    // originating number after them is found.
    std::size_t i = 2;
    // The index moves only past elements that are there. With a [1] centre at 2, [3] at 3 and [4]
    // at 4, i goes from 2 to 3 to 4; with neither centre nor count, the [4] is looked for at 2.
    if (x.context(i, 0, false) || x.context(i, 0) || x.context(i, 1) || x.context(i, 2, false) || x.context(i, 2))
    {
        // A number message centre that does not hold a party number ends
        // the extraction.
        if (x.context(i, 1) && !x.record(i, FORM_WRAPPED_PARTY, "mwiActivate.msgCentreId"))
            return 1;
        ++i;
    }
    if (x.context(i, 3, false) || x.context(i, 3))
        ++i;
    if (x.context(i, 4))
        x.record(i, FORM_WRAPPED_PARTY, "mwiActivate.originatingNr");
    return 1;
}

// Unlike activation, nothing after the message centre is needed, so position 2 is tested directly.
// A centre of another kind, or one that does not decode, is left out and the result stays 1.
int mwiDeactivate(sExtract& x)
{
    if (!x.least(2) || !x.record(0, FORM_PARTY, "mwiDeactivate.servedUserNr"))
        return 0;
    if (x.context(2, 1))
        x.record(2, FORM_WRAPPED_PARTY, "mwiDeactivate.msgCentreId");
    return 1;
}

// The first two numbers are required, and element 2 must be present but is not examined. A
// constructed [1] at 3 moves the transferring address from 3 to 4.
int ssctInitiate(sExtract& x)
{
    if (!x.least(3) || !x.record(0, FORM_PARTY, "ssctInitiate.rerouteingNumber") ||
        !x.record(1, FORM_PRESENTED, "ssctInitiate.transferredAddress"))
        return 0;
    std::size_t i = 3;
    if (x.context(i, 1))
        ++i;
    if (x.context(i, 2))
        x.record(i, FORM_WRAPPED, "ssctInitiate.transferringAddress");
    return 1;
}

// Party data, then an optional second one (wrapped [0] or a SEQUENCE).
int partyPair(sExtract& x, const char* first, const char* second, bool wrappedSecond)
{
    if (!x.has(0) || !x.record(0, FORM_PARTY_DATA, first))
        return 0;
    // A null name means the operation has no second party to record. A second party that is absent
    // or of another form is ignored, since the first already makes the result 1.
    if (second != nullptr && x.has(1))
    {
        const ASN1::BEREncoded e = x.at(1);
        if (wrappedSecond ? x.context(1, 0) : e.identifier() == ASN1::TAG_SEQUENCE)
            x.record(1, FORM_PARTY_DATA, second);
    }
    return 1;
}
}  // namespace

// Finds the operation and its argument, then hands them to the rule for that operation. The result
// is 1 when the rule found a number it needs and 0 otherwise, including for unknown operations,
// other components and faults. Numbers are appended to fields, which is not cleared here.
int parseQSIGNumberFields_apdu(SMFacade* facade, uint8_t tag, const Q932::RoseAPDU& apdu, cSIPQ_NumberFields& fields)
{
    try
    {
        ASN1::BEREncoded operation;
        ASN1::BEREncoded argument;
        // The class of the component and the tag given by the caller must agree; a mismatch gives
        // 0. A return result also needs its second element, since one without it has no operation
        // value or result to read.
        if (const auto* inv = dynamic_cast<const Q932::RoseInvoke*>(&apdu); inv != nullptr && tag == Q932::INVOKE_tag)
        {
            operation = inv->operation();
            if (inv->hasArgument())
                argument = inv->argument();
        }
        else if (const auto* rr = dynamic_cast<const Q932::RoseRetResult*>(&apdu);
                 rr != nullptr && tag == Q932::RETURN_RESULT_tag && rr->hasSubfield(1))
        {
            operation = rr->operationValue();
            argument = rr->operationResult();
        }
        else
            return 0;
        // The rules address elements inside the argument, so a missing or primitive one has
        // nothing for them.
        if (argument.empty() || !argument.isConstructed())
            return 0;
        const bool local = operation.identifier() == ASN1::TAG_INTEGER;
        // Stays -1 when a proprietary value matches none of those tried below, and the range check
        // then ends the extraction. A new proprietary operation must be added to that list as well
        // as to its rule.
        int64_t value = -1;
        if (local)
            value = operation.intValue();
        else
        {
            for (uint16_t nq : {28, 27, 25, 29, 30, 31, 77, 78, 79, 80, 5, 8})
                if (ASN1::sameValue(operation, encodeNqRoseExtOperationValue(nq)))
                    value = nq;
        }
        // Also keeps the conversion to uint16_t below exact, so a large local value cannot wrap
        // round to a known operation.
        if (value < 0 || value > 0xFFFF)
            return 0;
        // The kind keeps the two value spaces apart: 28 is ccCancel as an integer and cPickJoin as
        // a proprietary value.
        sExtract x{fields, facade, static_cast<uint8_t>(local ? 3 : 4), static_cast<uint16_t>(value), argument, {}};
        const bool invoke = tag == Q932::INVOKE_tag;
        if (local)
        {
            switch (value)
            {
            case 19: return invoke ? callRerouting(x) : 0;
            case 21: return invoke ? divLegInfo2(x) : 0;
            case 40: return invoke ? ccNumbers(x, FORM_PRESENTED, "ccbsRequest.numberA", "ccbsRequest.numberB") : 0;
            case 27: return invoke ? ccNumbers(x, FORM_PRESENTED, "ccnrRequest.numberA", "ccnrRequest.numberB") : 0;
            case 28:
            case 29:
                // Only an argument with tag number 0 is taken here; a universal SEQUENCE has tag
                // number 16 and gives 0.
                if (!invoke || argument.tagNumber() != 0)
                    return 0;
                return value == 28 ? ccNumbers(x, FORM_PARTY, "ccCancel.numberA", "ccCancel.numberB")
                                   : ccNumbers(x, FORM_PARTY, "ccExecPossible.numberA", "ccExecPossible.numberB");
            case 80: return invoke ? mwiActivate(x) : 0;
            case 81: return invoke ? mwiDeactivate(x) : 0;
            case 99: return invoke ? ssctInitiate(x) : 0;
            default: break;
            }
        }
        else
        {
            switch (value)
            {
            case 28:
                return invoke ? partyPair(x, "cPickJoin.INV.pickingParty", nullptr, false)
                              : partyPair(x, "cPickJoin.RR.retrievedParty", "cPickJoin.RR.pickedUpParty", true);
            case 25:
                if (!invoke || !x.least(3) || !x.record(2, FORM_PARTY_DATA, "groupIndOn.partyToRetrieve"))
                    return 0;
                // The second party is wrapped in [0], so its first element is decoded directly.
                // The recorded position is 3, that of the wrapper in the argument.
                if (x.context(3, 0) && x.at(3).hasSubfield(0))
                {
                    sCisNumInfo n{};
                    initCisNumInfo(n);
                    if (decode_partyData(x.at(3).Subfield(0), n, facade))
                        fields.addField(4, 25, 3, "groupIndOn.partyToRetrieveFrom", n, facade);
                }
                return 1;
            case 30:
                if (invoke)
                    return partyPair(x, "cParkRequest.INV.parkingParty", "cParkRequest.INV.parkedParty", false);
                // The return result of this operation has a row in the table, so it leaves the
                // switch instead of returning.
                break;
            case 78:
                return invoke ? partyPair(x, "nqHuntGroupAlerting.huntGroupMemberData", "nqHuntGroupAlerting.huntGroupData", false)
                              : 0;
            case 79:
                return invoke ? partyPair(x, "nqHuntGroupActive.huntGroupMemberData", "nqHuntGroupActive.huntGroupData", false)
                              : 0;
            case 8:
            {
                if (!invoke || !x.least(2))
                    return 0;
                const ASN1::BEREncoded flags = x.at(0);
                // The length is tested before the second content octet is read. Any other value in
                // that octet means the operation is not handled as an APN number.
                if (flags.isConstructed() || flags.tagNumber() != 3 || flags.Length() < 2 || flags.contents()[1] != 8)
                    return 0;
                return x.record(1, FORM_PRESENTED, "APN.authenticationNumber") ? 1 : 0;
            }
            default: break;
            }
        }
        // Reached by operations the switches did not settle. All three parts of the key must
        // match, and the first matching row decides the result.
        for (const sSimple& s : simpleOperations())
        {
            if (s.m_kind != x.m_kind || s.m_value != x.m_value || s.m_tag != tag)
                continue;
            if (!x.least(s.m_least))
                return 0;
            // Becomes 1 with the first recorded element, so a later one that does not decode keeps
            // what was found. For ChiefSecretary a chief number alone still gives 1.
            int result = 0;
            for (const sFixed& f : s.m_elements)
            {
                if (!x.record(f.m_position, f.m_form, f.m_name))
                    return result;
                result = 1;
            }
            return result;
        }
        return 0;
    }
    catch (const std::logic_error& e)
    {
        // Faults in the elements end up here as a trace and a result of 0. Numbers added before
        // the fault stay in the list.
        sourceTrace(facade, SMFacade::TraceError, "number_modification", __LINE__,
                    std::string("parseQSIGNumberFields_apdu: ERROR: ") + e.what());
        return 0;
    }
}
}  // namespace LNQTM
