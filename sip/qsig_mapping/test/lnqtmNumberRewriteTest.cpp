// The numbers of a leaving QSIG message rewritten from the modified list:
// message-level elements, operations by table and by hand, and every
// fault leaving the message as received.
#include "LnqtmNumberRewrite.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "LnqtmNumbers.h"
#include "LnqtmTransit.h"
#include "Q932Party.h"
#include "RoseDispatch.h"
#include "UceFacility.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The plan is ISDN throughout; by default the number is available and may be presented. Passing
// priv = 1 makes it a restricted one.
sCisNumInfo rewriteNumber(const char* digits, uint8_t priv = 0, uint8_t outOfArea = 0)
{
    return qsigtest::numInfo(digits, UCE_NP_ISDN, priv, outOfArea);
}

// A list of records (kind, value, position, digits) as the engine hands it back.
LNQTM::cSIPQ_NumberFields records(std::initializer_list<std::tuple<uint8_t, uint16_t, uint8_t, const char*>> list)
{
    // Records go in through addField, so its rules hold here too: an empty number or a ninth
    // record would be dropped without notice, as the result is not looked at. The order of the
    // braces is the order of the list, which the rewrite follows with its index.
    LNQTM::cSIPQ_NumberFields fields;
    // Only takes the traces of addField. Being separate, it keeps them out of the facade on which
    // a test checks the rewrite.
    cTestFacade facade;
    for (const auto& [kind, value, position, digits] : list)
        fields.addField(kind, value, position, "r", rewriteNumber(digits), &facade);
    return fields;
}

Q931::ITU_IE rewriteInvoke(int operation, const ASN1::BEREncoded& arg)
{
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(3, ASN1::Integer(operation), arg));
}

// Decodes the element anew from the message, so the tests see what would be sent and not an object
// left over from the rewrite. The first component has to be an invoke, because the cast result is
// used without a check.
ASN1::BEREncoded rewriteArgumentOf(const Q931::ITU_Message& m, int ie)
{
    const auto c = Q932::FacilityIE(m.IE(ie)).operation(0);
    return dynamic_cast<const Q932::RoseInvoke*>(c.get())->argument();
}

// Expects the presented number itself, whose first element is the party number. Where the argument
// has a context tag around it, the caller takes off that layer with Subfield(0) first.
std::string digitsOfPresented(const ASN1::BEREncoded& presented)
{
    return Q932::PartyNumber(presented.Subfield(0)).digits();
}

TEST(LnqtmNumberRewrite, MessageElementsAndTableOperations)
{
    // Connected number 3001 -> 5005.
    {
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::CONNECT);
        m.AddIE(qsigtest::raw({0x4C, 0x06, 0x41, 0x83, '3', '0', '0', '1'}));
        // A record is {kind, value, position, digits}: kind 1 is a message-level element, and the
        // value is its identifier 0x4C. The octets 0x41 and 0x83 in front of the digits come out
        // as they were, and the length stays 6 because four digits replace four.
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{1, 0x4C, 0, "5005"}})));
        EXPECT_EQ(m.IE(0).octets(), (Bytes{0x4C, 0x06, 0x41, 0x83, '5', '0', '0', '5'}));
    }
    // divertingLegInformation2: divertingNr [1] at 2 and originalCalledNr
    // [2] at 3, both by the one entry of any position.
    {
        cTestFacade facade;
        // Positions: integer 0, enumerated 1, [1] with 2001 at 2, [2] with 2002 at 3, and at 4 an
        // element no record refers to.
        const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
            0x30, std::vector<ASN1::BEREncoded>{
                      ASN1::Integer(1), ASN1::Integer(2, ASN1::TAG_ENUMERATED),
                      ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001")}),
                      ASN1::BEREncoded::make(0xA2, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2002")}),
                      ASN1::OctetString("tail", 0x85)});
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(rewriteInvoke(21, arg));
        // Both records are used up in one pass over the argument. They stand in rising order of
        // position, the order in which the walk meets the elements.
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{3, 21, 2, "7001"}, {3, 21, 3, "7002"}})));
        const ASN1::BEREncoded out = rewriteArgumentOf(m, 0);
        ASSERT_EQ(out.numSubfields(), 5u);
        // Only the number inside is replaced; the context tag around it has to stay, since it
        // tells the receiver which number this is.
        EXPECT_EQ(out.Subfield(2).identifier(), 0xA1);
        EXPECT_EQ(digitsOfPresented(out.Subfield(2).Subfield(0)), "7001");
        EXPECT_EQ(digitsOfPresented(out.Subfield(3).Subfield(0)), "7002");
        EXPECT_EQ(out.Subfield(4).octets(), arg.Subfield(4).octets()) << "the rest copied";
    }
    // ctComplete: a restricted, not available record makes the screened
    // number restricted without a number.
    {
        cTestFacade facade;
        const ASN1::BEREncoded screened = Q932::PresentationNumberScreened(
            Q932::PRESENTATION_ALLOWED, Q932::PartyNumber(Q932::PARTY_PUBLIC, 4, "2001"), Q932::NETWORK_PROVIDED);
        const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
            0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(0, ASN1::TAG_ENUMERATED), screened});
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(rewriteInvoke(12, arg));
        LNQTM::cSIPQ_NumberFields fields;
        // The record has priv 1 and outOfArea 0 and the same digits as received. The change to be
        // seen is therefore the presentation alone.
        fields.addField(3, 12, 1, "r", rewriteNumber("2001", 1, 0), &facade);
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, fields));
        // Restricted with the number: [3] { number, the received screening }.
        const ASN1::BEREncoded out = rewriteArgumentOf(m, 0).Subfield(1);
        // The tag of a presented number is its choice of form. The element came in as presentation
        // allowed and goes out as [3], so the rewrite has to build it anew and cannot just put
        // digits into the old one.
        EXPECT_EQ(out.tagNumber(), 3u);
        // The record says nothing about screening, so the indicator is taken from the received
        // element.
        EXPECT_EQ(Q932::PresentationNumberScreened(out).screening(), Q932::NETWORK_PROVIDED);
    }
}

TEST(LnqtmNumberRewrite, NothingChangedLeavesTheMessage)
{
    // Six elements, one less than the seven that callRerouting must have. They are plain integers,
    // as the count is checked before their contents matter.
    const ASN1::BEREncoded shortRerouting = ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>(6, ASN1::Integer(1)));
    struct sCase
    {
        const char* what;
        Q931::ITU_IE ie;
        LNQTM::cSIPQ_NumberFields fields;
        const char* trace;
    };
    // Four ways to end without a change: an argument too short, a component that is no invoke, a
    // record for operation 20 while the message carries 21, and an argument whose [1] claims two
    // octets and holds one. A record that no element has used up is traced with its index in the
    // list, here 0.
    const sCase cases[] = {
        {"callRerouting with 6 elements", rewriteInvoke(19, shortRerouting), records({{3, 19, 2, "1"}}),
         "callRerouting does not have 7 mandatory subfields."},
        {"a return error", Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetError(3, ASN1::Integer(1))),
         records({{3, 19, 2, "1"}}), "unmodified number found with index=0"},
        {"records of an absent operation", rewriteInvoke(21, ASN1::BEREncoded::make(0x30, Bytes{})), records({{3, 20, 2, "1"}}),
         "unmodified number found with index=0"},
        {"a malformed argument", rewriteInvoke(20, ASN1::BEREncoded::make(0x30, Bytes{0x02, 0x01, 0x01, 0xA1, 0x02, 0x80})),
         records({{3, 20, 2, "1"}}), "modifyQSIGNumberFields: ERROR IE_index=0"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(c.ie);
        const Bytes before = m.octets();
        EXPECT_FALSE(LNQTM::modifyQSIGNumberFields(&facade, m, c.fields));
        // Compares the whole message, so a partly rewritten element or a changed length would also
        // be noticed.
        EXPECT_EQ(m.octets(), before);
        EXPECT_TRUE(facade.traced(c.trace));
    }
}

// A Facility element without any component has no first component to take:
// the codec's fault ends the rewrite of the whole message, so a number that
// follows it is not rewritten either.
TEST(LnqtmNumberRewrite, AFacilityElementWithoutComponentLeavesTheMessage)
{
    const Q931::ITU_IE empty =
        qsigtest::raw({0x1C, 0x0C, 0x9F, 0xAA, 0x06, 0x80, 0x01, 0x00, 0x82, 0x01, 0x00, 0x8B, 0x01, 0x00});
    // Checks the premise: the element can be decoded and just has no component. If it were
    // malformed in some other way, the fault below would prove nothing about the missing
    // component.
    ASSERT_EQ(Q932::FacilityIE(empty).numComponents(), 0);
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::CONNECT);
    m.AddIE(empty);
    m.AddIE(qsigtest::raw({0x4C, 0x06, 0x41, 0x83, '3', '0', '0', '1'}));
    const Bytes before = m.octets();
    // The record fits the connected number at index 1, but the fault at index 0 ends the walk
    // first. The result is false and the number keeps its old digits.
    EXPECT_FALSE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{1, 0x4C, 0, "5005"}})));
    EXPECT_EQ(m.octets(), before);
    EXPECT_TRUE(facade.traced("modifyQSIGNumberFields: ERROR IE_index=0 modifiedNumber_index=0: "));
    // No trace of the number rewrite, which shows that the second element was never reached, not
    // that it was reached and refused.
    EXPECT_FALSE(facade.traced("modifyNumbers_numberIE"));

    Q932::FacilityIE element(empty);
    int index = 0;
    // Called directly, the function lets the codec's exception out; it is modifyQSIGNumberFields
    // that turns it into a trace and a false result. Any other caller has to catch it itself.
    EXPECT_THROW(LNQTM::modifyNumbers_facilityIE(&facade, element, records({{3, 20, 2, "1"}}), index), std::logic_error);
    // The index moves on only when a record has been used, so after a fault it still names the
    // record that was waiting.
    EXPECT_EQ(index, 0);
}

TEST(LnqtmNumberRewrite, LintraNAndCallRerouting)
{
    // Lintra-N: the redirection number at index 1 of the element list.
    {
        cTestFacade facade;
        // Two elements in Q.931 form, one after the other: identifier 0x08 with 2 octets at index
        // 0, and 0x76 with the number 4001 at index 1.
        const Bytes ies = {0x08, 0x02, 0x80, 0x90, 0x76, 0x06, 0x41, 0x80, '4', '0', '0', '1'};
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(Q932::FacilityIE(nullptr, Q932::IAPDU_DISCARD,
                                 Q932::RoseInvoke(4, LNQTM::NQ_Operation(0), qsigtest::lintraNArgument(ies, {0x7C, 0x01, 0x80}))));
        // Kind 2 is an element inside a Lintra-N argument. Its position counts within the carried
        // list of elements, so 1 is the 0x76 element and not the second field of the argument.
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{2, 0x76, 1, "6006"}})));
        const auto c = Q932::FacilityIE(m.IE(0)).operation(0);
        const ASN1::BEREncoded arg = dynamic_cast<const Q932::RoseInvoke*>(c.get())->argument();
        EXPECT_EQ(arg.identifier(), ASN1::TAG_SEQUENCE);
        // The first element of the list must be kept, as the list is put together again around the
        // changed one.
        EXPECT_EQ(arg.Subfield(0).contentOctets(),
                  (Bytes{0x08, 0x02, 0x80, 0x90, 0x76, 0x06, 0x41, 0x80, '6', '0', '0', '6'}));
        // The second field of the argument has no record and is copied octet by octet.
        EXPECT_EQ(arg.Subfield(1).contentOctets(), (Bytes{0x7C, 0x01, 0x80}));
    }
    // callRerouting with originalReroutingReason: calledAddress at 2 and
    // lastReroutingNr at 5; everything after copied.
    {
        cTestFacade facade;
        const ASN1::BEREncoded address =
            ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001")});
        const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
            0x30, std::vector<ASN1::BEREncoded>{
                      ASN1::Integer(1, ASN1::TAG_ENUMERATED), ASN1::Integer(2, 0x80), address, ASN1::Integer(1),
                      ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3}),
                      ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("3001")}),
                      ASN1::Integer(0, 0x82), ASN1::OctetString("name", 0xA5)});
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(rewriteInvoke(19, arg));
        // The [0] element at 1 moves the address to 2 and the last rerouting number to 5. Without
        // it they would stand at 1 and 4, and these two records would match nothing.
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{3, 19, 2, "8002"}, {3, 19, 5, "8005"}})));
        const ASN1::BEREncoded out = rewriteArgumentOf(m, 0);
        ASSERT_EQ(out.numSubfields(), arg.numSubfields());
        // The two numbers lie at different depths: the address holds the party number directly,
        // while [1] holds a presented number that in turn holds the party number.
        EXPECT_EQ(Q932::PartyNumber(out.Subfield(2).Subfield(0)).digits(), "8002");
        EXPECT_EQ(digitsOfPresented(out.Subfield(5).Subfield(0)), "8005");
        for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
            EXPECT_EQ(out.Subfield(i).octets(), arg.Subfield(i).octets()) << i;
    }
}

// callRerouting: only a primitive [2] is the subscriptionOption; a
// constructed [2] is no element the walk knows, so nothing after it is
// recognised and the rest goes out as received.
TEST(LnqtmNumberRewrite, CallReroutingSubscriptionOptionMustBePrimitive)
{
    const ASN1::BEREncoded address =
        ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001")});
    const ASN1::BEREncoded calling = ASN1::BEREncoded::make(
        0xA4, std::vector<ASN1::BEREncoded>{Q932::PresentationNumberScreened(
                  Q932::PRESENTATION_ALLOWED, Q932::PartyNumber(Q932::PARTY_PUBLIC, 4, "2006"), Q932::NETWORK_PROVIDED)});
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded option;
        bool callingRewritten;
    };
    // 0x82 and 0xA2 have the same class and tag number and differ only in the constructed bit,
    // 0x20. Comparing the tag number alone would treat both as the option.
    const sCase cases[] = {
        {"primitive [2]", ASN1::Integer(0, 0x82), true},
        {"constructed [2]", ASN1::BEREncoded::make(0xA2, std::vector<ASN1::BEREncoded>{ASN1::Integer(0)}), false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        // Without the [0] element the positions are: reason 0, address 1, integer 2, 0x40 at 3,
        // [1] at 4, the option at 5 and [4] with the calling number at 6.
        const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
            0x30, std::vector<ASN1::BEREncoded>{
                      ASN1::Integer(1, ASN1::TAG_ENUMERATED), address, ASN1::Integer(1),
                      ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3}),
                      ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("3001")}),
                      c.option, calling});
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        m.AddIE(rewriteInvoke(19, arg));
        // True in both cases, because the number at 4 stands before the option and is rewritten
        // either way. One change is enough for the message to count as modified, even if a later
        // record finds no element. The address at 1 has no record and is walked past.
        ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{3, 19, 4, "8004"}, {3, 19, 6, "8006"}})));
        const ASN1::BEREncoded out = rewriteArgumentOf(m, 0);
        ASSERT_EQ(out.numSubfields(), arg.numSubfields());
        EXPECT_EQ(digitsOfPresented(out.Subfield(4).Subfield(0)), "8004");
        // The option itself goes out as received in both forms; it only decides whether the walk
        // continues.
        EXPECT_EQ(out.Subfield(5).octets(), arg.Subfield(5).octets());
        if (c.callingRewritten)
        {
            const Q932::PresentationNumberScreened number(out.Subfield(6).Subfield(0));
            EXPECT_EQ(number.number().digits(), "8006");
            EXPECT_EQ(number.screening(), Q932::NETWORK_PROVIDED) << "the received screening stays";
            EXPECT_TRUE(facade.traced("modifyNumbers_callRerouting: modified subfield(6) callingNumber to "));
        }
        else
        {
            EXPECT_EQ(out.Subfield(6).octets(), arg.Subfield(6).octets());
            // The index here is the record's place in the list, not its position in the argument:
            // the record for position 6 is the second one, so it is 1.
            EXPECT_TRUE(facade.traced("unmodified number found with index=1"));
        }
    }
}

TEST(LnqtmNumberRewrite, AppliedToATandemMessage)
{
    // The engine hands back a modified list with the FACILITY: the carried
    // connected number goes out rewritten, every other octet unchanged.
    cTestFacade facade;
    // Not interworking and in the Active state: a tandem call in which the carried message is
    // passed on.
    facade.clearInterworking();
    facade.setCallState(SMFacade::Active);
    auto msg = std::make_unique<cUceFacility>();
    // The area must be initialised before the list can be added to it.
    msg->m_pduInfo.init(msg->m_pduLength, cUcePduInfo::kControlValue);
    const LNQTM::cSIPQ_NumberFields fields = records({{1, 0x4C, 0, "5005"}});
    // The list is added as raw octets, a head of 4 and one record of 48. This is the form
    // readFromPDU takes, so the object can be copied as it stands.
    ASSERT_EQ(msg->m_pduInfo.addData(&fields, static_cast<uint16_t>(4 + 48), cUcePduInfo::PDU_MODIFIED_NUMBER_LIST,
                                     msg->m_pduLength),
              0);
    // The item is only read when this flag is set; without it the message would go out with its
    // old number.
    msg->m_existingMsgParameters |= LNQTM::UCE_MODIFIED_NUMBERS_PRESENT;
    Q931::ITU_Message carried(0x08, 0x0077, Q931::FACILITY);
    // An element without any record, placed in front of the number. It has to pass through the
    // rewrite unchanged and must not use up the record meant for the element behind it.
    carried.AddIE(qsigtest::nameInvoke(9, 0, "Anna"));
    carried.AddIE(qsigtest::raw({0x4C, 0x06, 0x41, 0x80, '3', '0', '0', '1'}));
    std::vector<uint8_t> qsig = carried.octets();
    // qsig is both input and output: the vector holds the carried message and afterwards the one
    // to send, while the engine message is passed as const.
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(msg.get()), qsig, &facade));
    // Decoded from the octets to be sent, so the lengths written by the rewrite are tested along
    // with the digits.
    const Q931::ITU_Message out(qsig);
    ASSERT_EQ(out.NumIEs(), 2);
    EXPECT_EQ(out.IE(0).octets(), carried.IE(0).octets());
    EXPECT_EQ(out.IE(1).octets(), (Bytes{0x4C, 0x06, 0x41, 0x80, '5', '0', '0', '5'}));
}
// mwiActivate: a message centre given as a numeric string ([2], primitive)
// and a message count are passed over; the originating number after them
// is still found at its position and rewritten inside its wrapper.
TEST(LnqtmNumberRewrite, MwiActivateFindsTheOriginatingNumberAfterANumericCentre)
{
    cTestFacade facade;
    // Positions: 2001 at 0, an enumerated value at 1, the centre [2] at 2, the count [3] at 3, and
    // [4] with 3001 at 4. Both [2] and [3] are optional context elements that the walk has to step
    // over one by one while still counting them.
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE,
        std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001"), ASN1::Integer(1, ASN1::TAG_ENUMERATED),
                                      ASN1::OctetString("77", 0x82), ASN1::Integer(3, 0x83),
                                      ASN1::BEREncoded::make(0xA4, std::vector<ASN1::BEREncoded>{
                                                                       qsigtest::publicNumber("3001")})});
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    m.AddIE(rewriteInvoke(80, arg));
    // The only record is for position 4. The number 2001 at 0 could be modified too but has no
    // record, so it must come out unchanged, which the loop below checks.
    ASSERT_TRUE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{3, 80, 4, "8004"}})));
    const ASN1::BEREncoded out = rewriteArgumentOf(m, 0);
    ASSERT_EQ(out.numSubfields(), arg.numSubfields());
    for (const std::size_t i : {0u, 1u, 2u, 3u})
        EXPECT_EQ(out.Subfield(i).octets(), arg.Subfield(i).octets()) << i;
    // The wrapper [4] is built again around the new number. Without its tag a receiver could not
    // tell the originating number from another one.
    EXPECT_EQ(out.Subfield(4).identifier(), 0xA4);
    EXPECT_EQ(Q932::PartyNumber(out.Subfield(4).Subfield(0)).digits(), "8004");
    EXPECT_TRUE(facade.traced("modifyNumbers_mwiActivate: modified subfield(4) originatingNr to "));
}

// An element rewrite that fails names the element and the record's
// position; the message goes out as received.
TEST(LnqtmNumberRewrite, AFailedElementRewriteNamesElementAndPosition)
{
    cTestFacade facade;
    // The argument has the seven elements callRerouting needs, so it passes the count check. The
    // address at 2 is an empty SEQUENCE: it is found by its position, but there is no number in it
    // to replace.
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(1, ASN1::TAG_ENUMERATED), ASN1::Integer(2, 0x80),
                                            ASN1::BEREncoded::make(0x30, Bytes{}), ASN1::Integer(1),
                                            ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3}),
                                            ASN1::Integer(0, 0x82), ASN1::OctetString("name", 0xA5)});
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    m.AddIE(rewriteInvoke(19, arg));
    const Bytes before = m.octets();
    // One element that cannot be rewritten makes the whole call fail, and no part of the change
    // may reach the message.
    EXPECT_FALSE(LNQTM::modifyQSIGNumberFields(&facade, m, records({{3, 19, 2, "8002"}})));
    EXPECT_EQ(m.octets(), before);
    EXPECT_TRUE(facade.traced("modifyNumbers_callRerouting failed to modify subfield calledAddress at index=2"));
}

// A Lintra-N argument holding an element tagged [3] is never rewritten,
// wherever that element stands.
TEST(LnqtmNumberRewrite, ALintraNArgumentWithATag3ElementIsNeverRewritten)
{
    const ASN1::BEREncoded list = ASN1::BEREncoded::make(0x81, Bytes{0x76, 0x06, 0x41, 0x80, '4', '0', '0', '1'});
    // An integer under context [3], primitive. It is well formed, so the refusal comes from its
    // tag and not from a decoding fault.
    const ASN1::BEREncoded other = ASN1::Integer(1, 0x83);
    // Both orders are tried. With the list first, a walk that rewrote each element as it came
    // would already have changed it by the time it met [3].
    const std::vector<std::vector<ASN1::BEREncoded>> arguments = {{other, list}, {list, other}};
    for (const std::vector<ASN1::BEREncoded>& elements : arguments)
    {
        cTestFacade facade;
        ASN1::BEREncoded arg = ASN1::BEREncoded::make(0x30, elements);
        // A copy made beforehand, since the function takes arg by reference and may change it.
        const ASN1::BEREncoded before = arg;
        int index = 0;
        // The record fits the 0x76 element at index 0 of the list, so but for the [3] element it
        // would be applied.
        const LNQTM::cSIPQ_NumberFields fields = records({{2, 0x76, 0, "6006"}});
        EXPECT_FALSE(LNQTM::modifyNumbers_lintraN(arg, fields, index, &facade));
        EXPECT_EQ(arg.octets(), before.octets());
    }
}

// A number element rebuilt from its record keeps what the record does not
// say: the screening indicator of octet 3a (0 when there is none) and, for
// a Redirecting number, the reason of octet 3b (none without octet 3b).
TEST(LnqtmNumberRewrite, ARebuiltNumberElementKeepsScreeningAndRedirectionReason)
{
    struct sCase
    {
        const char* what;
        Bytes received;
        // Counts the contents only, without identifier and length octet. With octet 3b it is 3 + 4
        // digits = 7; otherwise 2 + 4 = 6. An element that came without octet 3a grows by that
        // octet, since the rebuilt one always has it here.
        std::size_t length;  // contents of the rebuilt element
        // The top bit marks the last octet of the group. It is set in 0x80, 0x82 and 0x83, where
        // the digits follow at once, and clear in 0x00, where octet 3b comes next.
        uint8_t octet3a;
        int octet3b;  // -1: none
    };
    // Record: presentation allowed (0), digits 5005.
    const sCase cases[] = {
        {"redirecting number with reason", {0x74, 0x06, 0x01, 0x03, 0x8A, '1', '2', '3'}, 7, 0x00, 0x8A},
        {"redirecting number without octet 3b", {0x74, 0x05, 0x01, 0x83, '1', '2', '3'}, 6, 0x83, -1},
        {"connected number without octet 3a", {0x4C, 0x04, 0x01, '1', '2', '3'}, 6, 0x80, -1},
        {"connected number with octet 3a", {0x4C, 0x05, 0x01, 0x82, '1', '2', '3'}, 6, 0x82, -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(c.received.data(), c.received.size());
        // The identifier also serves as the value of the record, so record and element match in
        // each case of the table.
        const uint8_t id = c.received[0];
        int index = 0;
        const LNQTM::cSIPQ_NumberFields fields = records({{1, id, 0, "5005"}});
        // The 1 is the kind of record looked for, a message-level element. On success the element
        // is replaced in place and the index moves on to the next record.
        ASSERT_TRUE(LNQTM::modifyNumbers_numberIE(&facade, ie, 1, fields, index));
        EXPECT_EQ(index, 1);
        EXPECT_EQ(ie.Id(), id);
        // Checked before single octets are read, as their places below depend on this length.
        ASSERT_EQ(ie.Length(), c.length);
        EXPECT_EQ(ie.Octet(3), c.octet3a);
        // Octets are counted from the identifier: 0 identifier, 1 length, 2 octet 3, 3 octet 3a.
        // The digits thus start at 4, or at 5 when octet 3b stands in between.
        const std::size_t digitsAt = c.octet3b >= 0 ? 5 : 4;
        if (c.octet3b >= 0)
            EXPECT_EQ(ie.Octet(4), c.octet3b);
        EXPECT_EQ(std::string(ie.octets().begin() + static_cast<long>(digitsAt), ie.octets().end()), "5005");
        EXPECT_TRUE(facade.traced("modifyNumbers_numberIE: tag=0x"));
    }
    // A record of another kind or value leaves the element as received.
    {
        cTestFacade facade;
        const Bytes received = {0x4C, 0x04, 0x01, '1', '2', '3'};
        Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(received.data(), received.size());
        int index = 0;
        // The digits and the identifier fit, but the caller asks for kind 2 and the record is of
        // kind 1.
        EXPECT_FALSE(LNQTM::modifyNumbers_numberIE(&facade, ie, 2, records({{1, 0x4C, 0, "5005"}}), index));
        // Here the kind fits and the identifier does not: the record is for 0x74, the element is
        // 0x4C.
        EXPECT_FALSE(LNQTM::modifyNumbers_numberIE(&facade, ie, 1, records({{1, 0x74, 0, "5005"}}), index));
        // A record that did not match stays the current one, so it is still there for a later
        // element of the message.
        EXPECT_EQ(index, 0);
        EXPECT_EQ(ie.octets(), received);
    }
}
}  // namespace
