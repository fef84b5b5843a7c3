// The numbers of passing operations recorded for transit, and read back
// after the rewrite at the positions recorded.
#include "LnqtmNumberExtract.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumberRewrite.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "LnqtmNumbers.h"
#include "Q932Party.h"
#include "RoseDispatch.h"
#include "Q931Elements.h"
#include "UceFacility.h"
#include "UceRelease.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using qsigtest::presentedNumber;
using qsigtest::publicNumber;

// Builds a SEQUENCE: 0x30 is the universal tag 16 with the constructed bit set. The order of the
// elements in f is the order of their positions, so the expected positions below can be counted
// off directly from the argument lists.
ASN1::BEREncoded xSeq(std::vector<ASN1::BEREncoded> f) { return ASN1::BEREncoded::make(0x30, f); }
// Puts one element under a constructed tag, as explicit tagging does: xWrap(0xA1, e) is context
// [1] holding the whole of e, its own identifier included. A reader therefore has to go one level
// down to reach the number.
ASN1::BEREncoded xWrap(uint8_t id, const ASN1::BEREncoded& e) { return ASN1::BEREncoded::make(id, std::vector<ASN1::BEREncoded>{e}); }
// Party data reduced to its first element, the presented number. The position expected for such a
// number is that of the party data in the operation's argument, not the 0 it has inside this
// SEQUENCE.
ASN1::BEREncoded xPartyData(const char* digits) { return xSeq({presentedNumber(digits)}); }

// (position, digits) of the records.
std::vector<std::pair<int, std::string>> recorded(const LNQTM::cSIPQ_NumberFields& f)
{
    // Order counts: the pairs keep the order in which the records were added, and the comparisons
    // in the tests check that order as well as the contents.
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < f.getCount(); ++i)
        out.emplace_back(f.getField(i)->m_position, std::string(f.getField(i)->m_number.m_number.getDn()));
    return out;
}

// One operation and the records it must leave. An empty list of numbers means that nothing may be
// recorded, and the rewrite test passes over such a case.
struct sExtractCase
{
    const char* what;
    // Held by the base class so that invokes, return results and return errors fit in one table.
    // The pointer is shared because the rows are copied out of a braced list, which a unique_ptr
    // would not allow.
    std::shared_ptr<Q932::RoseAPDU> apdu;
    std::vector<std::pair<int, std::string>> numbers;
};

// Two tests run over this table: one compares the records with the numbers given, the other
// rewrites each of those numbers and looks for it again. A row added here with expected numbers
// must therefore hold for the rewrite too.
std::vector<sExtractCase> extractCases()
{
    const auto inv = [](const ASN1::BEREncoded& op, const ASN1::BEREncoded& arg) {
        return std::make_shared<Q932::RoseInvoke>(5, op, arg);
    };
    // A primitive element of the application class. Its contents never show up among the expected
    // numbers, but it takes up a position and so shifts those that come after it.
    const ASN1::BEREncoded pss1 = ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3});
    // The number lies one level down in the address, yet the record carries the position of the
    // address itself. The rewrite later finds the number again by that position.
    const ASN1::BEREncoded address = xSeq({publicNumber("2001")});
    const ASN1::BEREncoded screened = Q932::PresentationNumberScreened(
        Q932::PRESENTATION_ALLOWED, Q932::PartyNumber(Q932::PARTY_PUBLIC, 4, "4001"), Q932::NETWORK_PROVIDED);
    // Positions count from 0 over the elements really present, so an optional element shifts all
    // that follow. In the first row the reason is 0, the original reason [0] is 1, and the address
    // with 2001 is 2; then come an integer at 3, pss1 at 4 and 3001 at 5. The second row lacks the
    // [0] element, so the same address is found at 1 and the same last number at 4. Rows with an
    // unexpected tag or too few elements expect no record.
    return {
        {"callRerouting with originalReroutingReason",
         inv(ASN1::Integer(19), xSeq({ASN1::Integer(1, ASN1::TAG_ENUMERATED), ASN1::Integer(2, 0x80), address, ASN1::Integer(1),
                                     pss1, xWrap(0xA1, presentedNumber("3001")), ASN1::Integer(0, 0x82),
                                     xWrap(0xA4, presentedNumber("3004")), xWrap(0xA6, presentedNumber("3006"))})),
         {{2, "2001"}, {5, "3001"}, {7, "3004"}, {8, "3006"}}},
        {"callRerouting without it",
         inv(ASN1::Integer(19), xSeq({ASN1::Integer(1, ASN1::TAG_ENUMERATED), address, ASN1::Integer(1), pss1,
                                     xWrap(0xA1, presentedNumber("3001")), ASN1::Integer(0, 0x82), ASN1::Null()})),
         {{1, "2001"}, {4, "3001"}}},
        // A calling number that holds no presented number ends the walk:
        // the original called number after it is not looked at.
        {"callRerouting whose callingNumber holds no number",
         inv(ASN1::Integer(19), xSeq({ASN1::Integer(1, ASN1::TAG_ENUMERATED), address, ASN1::Integer(1), pss1,
                                     xWrap(0xA1, presentedNumber("3001")), ASN1::Integer(0, 0x82),
                                     xWrap(0xA4, ASN1::Null()), xWrap(0xA6, presentedNumber("3006"))})),
         {{1, "2001"}, {4, "3001"}}},
        {"callRerouting of 6 elements",
         inv(ASN1::Integer(19), xSeq({ASN1::Integer(1), address, ASN1::Integer(1), pss1, ASN1::Null(), ASN1::Null()})), {}},
        {"divertingLegInformation2 with originalCalledNr only",
         inv(ASN1::Integer(21), xSeq({ASN1::Integer(1), ASN1::Integer(2, ASN1::TAG_ENUMERATED), xWrap(0xA2, presentedNumber("5002"))})),
         {{2, "5002"}}},
        {"ctComplete", inv(ASN1::Integer(12), xSeq({ASN1::Integer(0, ASN1::TAG_ENUMERATED), screened})), {{1, "4001"}}},
        {"ccbsRequest whose numberB fails",
         inv(ASN1::Integer(40), xSeq({presentedNumber("1"), ASN1::Integer(3)})), {}},
        {"ccCancel of the extension form",
         inv(ASN1::Integer(28), ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{publicNumber("1"), publicNumber("2")})),
         {}},
        {"mwiActivate with a number message centre",
         inv(ASN1::Integer(80), xSeq({publicNumber("6000"), ASN1::Integer(1), xWrap(0xA1, publicNumber("6001")),
                                     xWrap(0xA3, ASN1::Integer(2)), xWrap(0xA4, publicNumber("6004"))})),
         {{0, "6000"}, {2, "6001"}, {4, "6004"}}},
        // The message centre's integer and numeric forms and the number of
        // messages go as primitive elements: the originating number after
        // them is still found.
        {"mwiActivate whose number message centre holds no number",
         inv(ASN1::Integer(80), xSeq({publicNumber("6000"), ASN1::Integer(1), xWrap(0xA1, ASN1::Null()),
                                     xWrap(0xA3, ASN1::Integer(2)), xWrap(0xA4, publicNumber("6004"))})),
         {{0, "6000"}}},
        {"mwiActivate with a primitive number of messages",
         inv(ASN1::Integer(80), xSeq({publicNumber("6000"), ASN1::Integer(1), xWrap(0xA1, publicNumber("6001")),
                                     ASN1::Integer(2, 0x83), xWrap(0xA4, publicNumber("6004"))})),
         {{0, "6000"}, {2, "6001"}, {4, "6004"}}},
        {"mwiActivate with a numeric message centre",
         inv(ASN1::Integer(80), xSeq({publicNumber("6000"), ASN1::Integer(1), ASN1::OctetString("6002", 0x82),
                                     ASN1::Integer(3, 0x83), xWrap(0xA4, publicNumber("6004"))})),
         {{0, "6000"}, {4, "6004"}}},
        {"mwiActivate with an integer message centre",
         inv(ASN1::Integer(80), xSeq({publicNumber("6000"), ASN1::Integer(1), ASN1::Integer(7, 0x80),
                                     xWrap(0xA4, publicNumber("6004"))})),
         {{0, "6000"}, {3, "6004"}}},
        {"cPickInfo", inv(LNQTM::NQ_Operation(27), xSeq({xPartyData("7001")})), {{0, "7001"}}},
        // The alerted, connected and transferring numbers stand under [1].
        {"recallAlerting", inv(ASN1::Integer(57), xSeq({xWrap(0xA1, presentedNumber("5701"))})), {{0, "5701"}}},
        {"recallAlerting under another tag", inv(ASN1::Integer(57), xSeq({xWrap(0xA2, presentedNumber("5702"))})), {}},
        {"recallAnswered under another tag", inv(ASN1::Integer(58), xSeq({xWrap(0xA0, presentedNumber("5801"))})), {}},
        {"ssctSetup", inv(ASN1::Integer(100), xSeq({xWrap(0xA1, presentedNumber("1001"))})), {{0, "1001"}}},
        {"ssctSetup under another tag", inv(ASN1::Integer(100), xSeq({xSeq({presentedNumber("1002")})})), {}},
        {"nqHuntGroupMemberStatusChange",
         inv(LNQTM::NQ_Operation(80), xSeq({ASN1::Integer(1), xPartyData("7101")})), {{1, "7101"}}},
        // Its member data is a SEQUENCE: party data under another tag is not it.
        {"nqHuntGroupMemberStatusChange with tagged member data",
         inv(LNQTM::NQ_Operation(80),
             xSeq({ASN1::Integer(1), ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{presentedNumber("7102")})})),
         {}},
        {"cPickJoin result",
         std::make_shared<Q932::RoseRetResult>(5, LNQTM::NQ_Operation(28),
                                                xSeq({xPartyData("7002"), ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{presentedNumber("7003")})})),
         {{0, "7002"}, {1, "7003"}}},
        {"a return error", std::make_shared<Q932::RoseRetError>(5, ASN1::Integer(1)), {}},
    };
}

TEST(LnqtmNumberExtract, NumbersOfPassingOperations)
{
    for (const sExtractCase& c : extractCases())
    {
        SCOPED_TRACE(c.what);
        // The facade and the list are new for each case, since addField appends: records or traces
        // kept from an earlier case would spoil the comparison.
        cTestFacade facade;
        LNQTM::cSIPQ_NumberFields fields;
        LNQTM::parseQSIGNumberFields_apdu(&facade, c.apdu->identifier(), *c.apdu, fields);
        EXPECT_EQ(recorded(fields), c.numbers);
    }
    // A truncated argument: traced, nothing escapes.
    cTestFacade facade;
    // In the argument below the third element, [1], claims two octets and holds one, while the
    // outer length is right. Operation 20 carries its number at position 2, which is just that
    // element, so no number is read before the fault is met.
    LNQTM::cSIPQ_NumberFields fields;
    const Q932::RoseInvoke bad(5, ASN1::Integer(20), ASN1::BEREncoded::make(0x30, Bytes{0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0xA1, 0x02, 0x80}));
    // The call returns 0 instead of throwing, although decoding the argument fails. An exception
    // leaving it would end the test here; the fault shows only in the trace.
    EXPECT_EQ(LNQTM::parseQSIGNumberFields_apdu(&facade, bad.identifier(), bad, fields), 0);
    EXPECT_TRUE(facade.traced("parseQSIGNumberFields_apdu: ERROR: "));
}

// An argument whose later element is malformed: the numbers before it are
// recorded; the fault is traced only when a rule reaches that element.
TEST(LnqtmNumberExtract, NumbersBeforeAMalformedElementStay)
{
    // Joins the encodings of good elements and adds one broken element at the end. Everything
    // before it can be decoded, so the result depends on how far a rule reads and not on whether
    // the argument as a whole is well formed.
    const auto withBrokenTail = [](std::vector<ASN1::BEREncoded> good) {
        Bytes contents;
        for (const ASN1::BEREncoded& e : good)
            contents.insert(contents.end(), e.octets().begin(), e.octets().end());
        // A context [9] that claims five octets and holds one.
        contents.insert(contents.end(), {0xA9, 0x05, 0x06});
        // The contents are passed as raw octets because the tail is no valid element. The outer
        // length still covers all of them, which leaves the fault inside the SEQUENCE.
        return ASN1::BEREncoded::make(0x30, contents);
    };
    const ASN1::BEREncoded pss1 = ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3});
    const struct
    {
        const char* what;
        Q932::RoseInvoke invoke;
        std::vector<std::pair<int, std::string>> numbers;
        // Whether the error trace is expected. In the callRerouting case the broken element stands
        // at position 8, just behind 3006 at 7, and the walk goes on to it. In the other two cases
        // the number at 2 or at 1 is the last thing the rules look for, so the tail is not
        // touched.
        bool fault;
    } cases[] = {
        {"callRerouting: the walk after the original called number meets it",
         Q932::RoseInvoke(5, ASN1::Integer(19),
                          withBrokenTail({ASN1::Integer(1, ASN1::TAG_ENUMERATED), xSeq({publicNumber("2001")}),
                                          ASN1::Integer(1), pss1, xWrap(0xA1, presentedNumber("3001")),
                                          ASN1::Integer(0, 0x82), xWrap(0xA4, presentedNumber("3004")),
                                          xWrap(0xA6, presentedNumber("3006"))})),
         {{1, "2001"}, {4, "3001"}, {6, "3004"}, {7, "3006"}},
         true},
        {"divertingLegInformation1: no rule reads past the nominated number",
         Q932::RoseInvoke(5, ASN1::Integer(20),
                          withBrokenTail({ASN1::Integer(1, ASN1::TAG_ENUMERATED), ASN1::Integer(1), publicNumber("5001")})),
         {{2, "5001"}},
         false},
        {"ctComplete: the redirection number stands before it",
         Q932::RoseInvoke(5, ASN1::Integer(12),
                          withBrokenTail({ASN1::Integer(0, ASN1::TAG_ENUMERATED), presentedNumber("4001")})),
         {{1, "4001"}},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        LNQTM::cSIPQ_NumberFields fields;
        LNQTM::parseQSIGNumberFields_apdu(&facade, c.invoke.identifier(), c.invoke, fields);
        EXPECT_EQ(recorded(fields), c.numbers);
        // Compared in both directions: a trace where no fault is expected would mean that a rule
        // reads further into the argument than it needs to.
        EXPECT_EQ(facade.traced("parseQSIGNumberFields_apdu: ERROR: "), c.fault);
    }
}

// An empty handler that only gives the result table below a filled row. It must not be reached, as
// the result under test belongs to another kind of invoke.
void noResult(const Q932::RoseRetResult&, void*) {}

// A result of an invoke this side sent, whose kind the mapper's table has no
// row for, passes like an unknown one: its numbers are recorded.
TEST(LnqtmNumberExtract, RecordedForAResultNoRowTakes)
{
    // The only row with a handler is for RoseCallCompletion, while the invoke is registered
    // further down as RoseSpe. The lookup thus finds no row even though the invoke id is known.
    const LNQTM::RoseResultEntry results[] = {
        {SMFacade::RoseCallCompletion, noResult, nullptr, nullptr},
        {SMFacade::RoseNone, nullptr, nullptr, nullptr},
    };
    // Invoke id 5 ties this result to the invoke registered with setSpeInvoke(5). The party data
    // is element 0 of the result, hence the expected record {0, "7002"}.
    const Q932::RoseRetResult rr(5, LNQTM::NQ_Operation(28), xSeq({xPartyData("7002")}));
    const ASN1::BEREncoded nfe = Q932::NFE(false, false, nullptr, nullptr);
    const Q932::FacilityIE element(&nfe, Q932::IAPDU_DISCARD, rr);
    const LNQTM::RoseOperationEntry noInvokes[] = {{ASN1::Null(), nullptr}};
    cTestFacade facade;
    facade.setSpeInvoke(5);
    // Checks the premise of the test: if id 5 were not known, the result would pass as one of an
    // unknown invoke, and the missing table row would not be tested at all.
    ASSERT_EQ(facade.invokeIdToOperation(5), SMFacade::RoseSpe);
    LNQTM::cSIPQ_NumberFields fields;
    {
        // processFacilityIE is not given the list; it finds it as the active one. The guard makes
        // the list active for this block only, so it has to exist before the call and must not
        // outlive the list it points to.
        const LNQTM::cActiveNumberFields active(&fields);
        LNQTM::sSegmentedAPDUField segments;
        // The segment state is a plain structure that has to be initialised before
        // processFacilityIE gets it.
        LNQTM::initSegmentedAPDUField(segments);
        // False says that no handler took the component. The numbers must be recorded all the
        // same, because it will be passed on.
        EXPECT_FALSE(LNQTM::processFacilityIE(element, noInvokes, &facade, nullptr, segments, results));
    }
    EXPECT_EQ(recorded(fields), (std::vector<std::pair<int, std::string>>{{0, "7002"}}));
}

TEST(LnqtmNumberExtract, RewrittenAtTheRecordedPositions)
{
    // Every number recorded, given new digits, is found again there after
    // the rewrite; the message keeps its other octets.
    for (const sExtractCase& c : extractCases())
    {
        // Without a record there is nothing to hand back as modified, and modifyQSIGNumberFields
        // returns false when it changes nothing, which would fail the assertion below.
        if (c.numbers.empty())
            continue;
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        LNQTM::cSIPQ_NumberFields found;
        LNQTM::parseQSIGNumberFields_apdu(&facade, c.apdu->identifier(), *c.apdu, found);
        LNQTM::cSIPQ_NumberFields modified;
        for (int i = 0; i < found.getCount(); ++i)
        {
            // A copy of the recorded number in which only the digits change; plan and presentation
            // stay as they were found. The digits are "9" and the record's index, so they differ
            // within a message and a mix-up of two positions is noticed. The first case gets 90,
            // 91, 92 and 93 at positions 2, 5, 7 and 8.
            sCisNumInfo n = found.getField(i)->m_number;
            n.m_number.setDn("9" + std::to_string(i));
            // Kind, value and position are taken over unchanged, as the rewrite uses them to match
            // a record with its element.
            modified.addField(found.getField(i)->m_kind, found.getField(i)->m_value, found.getField(i)->m_position, "m", n,
                              &facade);
        }
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, *c.apdu));
        // The message is changed in place. The test stops if that fails, since reading the numbers
        // back would then only show the old ones.
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, modified));
        const Q932::FacilityIE element(m.IE(0));
        // Decoded anew from the rewritten element and held by the base class, because the table
        // also contains a return result.
        const std::unique_ptr<Q932::RoseAPDU> again = element.operation(0);
        LNQTM::cSIPQ_NumberFields after;
        LNQTM::parseQSIGNumberFields_apdu(&facade, again->identifier(), *again, after);
        std::vector<std::pair<int, std::string>> expected;
        for (int i = 0; i < found.getCount(); ++i)
            expected.emplace_back(found.getField(i)->m_position, "9" + std::to_string(i));
        EXPECT_EQ(recorded(after), expected);
    }
}

TEST(LnqtmNumberExtract, RecordedWhileATandemMessageIsDecoded)
{
    // A passing callTransferComplete in a tandem DISCONNECT reaches the
    // engine message as item 38.
    cTestFacade facade;
    facade.clearInterworking();
    // The list is only filled when number modification is on and the call is not interworking, so
    // both are set before the message is decoded.
    facade.m_numberModification = true;
    facade.setCallState(SMFacade::Active);
    const ASN1::BEREncoded screened = Q932::PresentationNumberScreened(
        Q932::PRESENTATION_ALLOWED, Q932::PartyNumber(Q932::PARTY_PUBLIC, 4, "4001"), Q932::NETWORK_PROVIDED);
    Q931::ITU_Message m(0x08, 0x0001, Q931::DISCONNECT);
    m.AddIE(Q931::CauseIE(Q931::LOC_USER, 16));
    m.AddIE(Q932::FacilityIE(nullptr, Q932::IAPDU_DISCARD,
                             Q932::RoseInvoke(5, ASN1::Integer(12), xSeq({ASN1::Integer(0, ASN1::TAG_ENUMERATED), screened}))));
    auto facility = std::make_unique<cUceRelease>();
    // The list is set up and written inside this one call. The message object is passed as its
    // base type and must be of the kind that belongs to the received DISCONNECT.
    LNQTM::decodeTunnelledMessage(m.octets().data(), m.octets().size(), reinterpret_cast<cUceBaseMsg*>(facility.get()),
                                  &facade);
    // 52 octets are a head of 4 and one record of 48. A second record would give 100.
    EXPECT_EQ(facility->m_pduInfo.getPduItemLength(cUcePduInfo::PDU_PARSED_NUMBER_LIST), 52u);
    // The index in the trace is the position in the argument: the enumerated element is 0 and the
    // screened number is 1.
    EXPECT_TRUE(facade.traced("ParsedNumber added: ctComplete.redirectionNumber, index=1"));
}
}  // namespace
