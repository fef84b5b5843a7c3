// The operations of a received SETUP through the SETUP operation table:
// segmented invokes reassembled, rows added by a service mapping, the
// handlers' traces and what they leave in the SETUP and the facade, and the
// numbers they record for transit number modification.
#include "LnqtmSetupOperations.h"
#include "../../test/qsigTestFacade.h"
#include "../../test/qsigTestMessages.h"

#include "Lnqtm.h"
#include "LnqtmLintraN.h"
#include "LnqtmPickup.h"
#include "RoseDispatch.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace setupoperations
{
using Bytes = qsigtest::Bytes;
using Fields = std::vector<ASN1::BEREncoded>;

using sDecoded = qsigtest::sDecodedSetup;

// Numbers are recorded for transit when collectNumbers is true; the default leaves that off. The
// returned object holds the result, the filled SETUP and the facade together, so a test can still
// read the traces after decoding has finished.
std::unique_ptr<sDecoded> decode(const Bytes& qsig, bool collectNumbers = false)
{
    return qsigtest::decodeSetup(qsig, collectNumbers);
}

ASN1::BEREncoded sequence(const Fields& fields) { return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, fields); }
// Explicit tagging: the given element is kept whole, with its own tag and length, inside a new
// one. The id is the complete identifier octet, so the caller includes the class and constructed
// bits: [1] is 0x80 + 0x20 + 1 = 0xA1.
ASN1::BEREncoded tagged(uint8_t id, const ASN1::BEREncoded& e) { return ASN1::BEREncoded::make(id, Fields{e}); }

// The Facility element of the inter-office call identity this library
// sends.
Q931::ITU_IE iocInvoke()
{
    // Value initialisation zeroes the fields that are not set here, so the encoded identity does
    // not depend on stack contents. The same holds for tid below.
    sGIDData gid{};
    gid.globalCallIDSequence = 4711;
    std::strcpy(gid.m_node, "1-2-3");
    sTIDData tid{};
    tid.threadIDSequence = 815;
    std::strcpy(tid.m_node, "4-5-6");
    cTestFacade sender;
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    LNQTM::add_iocApdu(&gid, &tid, m, &sender);
    // The message was created without elements, so the Facility element just added is at index 0.
    // It is returned by value because m ends with this function.
    return m.IE(0);
}

// What one segmented invoke gives: the library's own segmentation of an
// ECS line identity too long for one element is read back whole (the
// handler keeps its first 20 characters).
TEST(LnqtmSetupOperations, ASegmentedInvokeOfTheSetupIsReassembled)
{
    cTestFacade sender;
    // Elements are added in ascending identifier order, as Q.931 expects: bearer capability 0x04,
    // Facility 0x1C, called number 0x70. That is why the called number is added only after the
    // segmentation has been counted.
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    const Bytes bearer = {0x80, 0x90, 0xA3};
    m.AddIE(0x04, static_cast<uint8_t>(bearer.size()), bearer.data());
    const ASN1::BEREncoded nfe = Q932::NFE(false, false, nullptr, nullptr);
    // The length of an information element is a single octet, so one element carries at most 255
    // octets of content. An argument of 300 digits therefore cannot fit and forces the segmented
    // form.
    LNQTM::addFacilityIE(m,
                         Q932::FacilityIE(&nfe, Q932::IAPDU_REJECT,
                                          Q932::RoseInvoke(7, LNQTM::NQ_Operation(LNQTM::LNQ_OP_ECS),
                                                           ASN1::OctetString(std::string(300, '7'), 0x80))),
                         &sender);
    int elements = 0;
    // Single-octet elements are excluded before the identifier is compared, so just the
    // variable-length Facility elements add to the count.
    for (int i = 0; i < m.NumIEs(); ++i)
        elements += !m.IE(i).isSingleOctet() && m.IE(i).Id() == Q931::IE_FACILITY ? 1 : 0;
    // This guards the premise of the test. With a single element the checks below could pass
    // without any reassembly having happened.
    ASSERT_GE(elements, 2) << "the invoke is sent in segments";
    const Bytes called = {0xC1, '2', '0', '0', '1'};
    m.AddIE(Q931::IE_CALLED_NUMBER, static_cast<uint8_t>(called.size()), called.data());

    const auto d = decode(m.octets());
    ASSERT_TRUE(d->result);
    EXPECT_EQ(d->setup->m_ecsPresent, 1);
    // The explicit length of 20 reads exactly the kept characters, so the comparison does not rely
    // on a terminator after them.
    EXPECT_EQ(std::string(d->setup->m_ecsLin, 20), std::string(20, '7'));
    EXPECT_EQ(d->facade.numRejectedOperations(), 0);
}

// A service mapping's row, added in front of the end row, takes its
// operation's invokes; the context holds the SETUP being filled.
uint16_t gAddedRowInvoke = 0;
// The signature is the one the operation table calls, so a handler has no return value. What it
// learns leaves through the context or, as with the invoke id here, through a variable at
// namespace scope.
void addedRowHandler(const ASN1::BEREncoded&, uint16_t invokeId, unsigned int, const ASN1::BEREncoded&, void* context)
{
    // The void pointer carries no type information. The cast is valid because the SETUP decoding
    // hands its handlers an sSetupHandlerContext; a handler registered for another context type
    // could not be used in this table.
    auto* c = static_cast<LNQTM::sSetupHandlerContext*>(context);
    gAddedRowInvoke = invokeId;
    reinterpret_cast<cUceSetup*>(c->m_msg)->m_intercomMode = 77;
}

TEST(LnqtmSetupOperations, ARowAddedByAServiceMappingTakesItsInvokes)
{
    // The row has to be in place before decoding starts, since the lookup happens while the SETUP
    // is read. Nothing in this test takes the row out again, so operation value 901 should not be
    // reused for another purpose in the same process.
    ASSERT_TRUE(LNQTM::setupHandlers().addInvokeRow(LNQTM::QsigOperation(901), addedRowHandler));
    const auto d = decode(qsigtest::setup({qsigtest::facility(41, ASN1::Integer(901), ASN1::Null())}));
    ASSERT_TRUE(d->result);
    // The variable starts at 0, so 41 shows both that the added handler ran and that it received
    // the invoke id from the message.
    EXPECT_EQ(gAddedRowInvoke, 41);
    EXPECT_EQ(d->setup->m_intercomMode, 77);
    EXPECT_EQ(d->facade.numRejectedOperations(), 0);
}

// Each handler's traces, word for word, and what it leaves behind.
TEST(LnqtmSetupOperations, HandlersTraceAndKeepWhatTheyRead)
{
    // One row of the table: the invoke to send, traces that must appear, traces that must not
    // appear, and a check of the state left in the SETUP and the facade. The absent list tells
    // apart paths that share their first traces, such as an SPE that is tried but not accepted.
    struct sCase
    {
        const char* what;
        Q931::ITU_IE invoke;
        std::vector<std::string> traces;
        std::vector<std::string> absent;
        std::function<void(const sDecoded&)> check;
    };
    const ASN1::BEREncoded spe = qsigtest::proprietaryOperation(LNQTM::LNQ_OP_SPE);
    const sCase cases[] = {
        {"secure path exchange, secure", qsigtest::speInvoke(5, true),
         {"RX-SETUP: FRN2149(SPE) - Try to decode SPE", "RX-SETUP FRN2149(SPE) - received (Secure)identifier =  5"},
         {},
         [](const sDecoded& d) {
             // The invoke id 5 must be kept in the facade, not merely traced. The call type
             // distinguishes the two variants: 32 after a secure request, 64 after an insecure one
             // in the next case.
             EXPECT_TRUE(d.facade.isReceived_SpeInv());
             EXPECT_EQ(d.facade.getSpeInvoke(), 5);
             EXPECT_EQ(d.facade.getXBrandelCallType(), 32);
         }},
        {"secure path exchange, insecure", qsigtest::speInvoke(6, false),
         {"RX-SETUP FRN2149(SPE) - received (Insecure)identifier =  6"},
         {},
         [](const sDecoded& d) { EXPECT_EQ(d.facade.getXBrandelCallType(), 64); }},
        {"secure path exchange without its flag", qsigtest::facility(7, spe, sequence({ASN1::Integer(1)})),
         {"RX-SETUP: FRN2149(SPE) - Try to decode SPE"},
         {"RX-SETUP FRN2149(SPE) - received"},
         [](const sDecoded& d) { EXPECT_FALSE(d.facade.isReceived_SpeInv()); }},
        {"secure path exchange without argument", qsigtest::facility(8, spe, ASN1::BEREncoded()),
         {"Failed to process SPE: ASN1::BEREncoded: Request for absent subfield"},
         {"RX-SETUP: FRN2149(SPE) - Try to decode SPE", "RX-SETUP FRN2149(SPE) - received"},
         [](const sDecoded& d) { EXPECT_FALSE(d.facade.isReceived_SpeInv()); }},
        {"inter-office call identity", iocInvoke(),
         {"RX SETUP: Found IOC for UceSetup -  GID Node = 1-2-3, GID Sequence = 4711, TID Node = 4-5-6, TID Sequence = 815"},
         {},
         [](const sDecoded& d) {
             // Comparing with the whole mask demands both bits, 0x10000000 and 0x08000000. A plain
             // non-zero test would also accept one of them alone.
             EXPECT_EQ(d.setup->m_existingMsgParametersExt2 & 0x18000000, 0x18000000u);
             EXPECT_EQ(d.setup->m_tidData.threadIDSequence, 815);
         }},
        // A longer identity keeps its first four characters, as the
        // proposal that named it stored it.
        {"path replacement whose identity is too long", qsigtest::prSetup(9, "12345"),
         {"RX SETUP: prSetup-callIdentity '1234'"},
         {"RX SETUP: prSetup.Inv-decoding error: "},
         [](const sDecoded& d) {
             EXPECT_EQ(d.setup->m_existingMsgParametersExt2 & 0x10000, 0x10000u);
             // The string comparison also proves that the shortened identity is terminated:
             // "12345" is stored as '1', '2', '3', '4' and a closing zero.
             EXPECT_STREQ(d.setup->m_prCallIdentity, "1234");
             EXPECT_EQ(d.facade.getPrInvokeId(), 9);
             EXPECT_EQ(d.setup->m_svcInitRequest.m_startServiceId, 194);
         }},
        {"ccbsRequest that can retain the service", qsigtest::ccRequest(10, true, true),
         {"LNQTM:Entering handle_ccbs", "LNQTM:CCBS operation found. Start decoding",
          "LNQTM: no 'can_retain_service' data, set by default to false", "LNQTM: can retain service data found ",
          "LNQTM: can retain service is set to true. ", "LNQTM:Can_Retain_Service = true"},
         {},
         [](const sDecoded& d) {
             EXPECT_EQ(d.setup->m_existingMsgParametersExt3 & 0x800000, 0x800000u);
             // The mask combines 0x20, which both completion requests set, with 0x100000, which
             // marks ccbsRequest. The ccnrRequest case below expects 0x200000 in its place, so the
             // two kinds stay distinguishable.
             EXPECT_EQ(d.setup->m_existingMsgParametersExt2 & 0x100020, 0x100020u);
             EXPECT_EQ(d.facade.getCcInvoke(), 10);
         }},
        {"ccnrRequest without the retention element", qsigtest::ccRequest(11, false, false),
         {"LNQTM:Entering handle_ccbs", "LNQTM:CCNR operation found. Start decoding"},
         {"can retain service data found", "Can_Retain_Service"},
         [](const sDecoded& d) {
             // The retention bit must stay clear when the element is missing; the ccbsRequest case
             // above shows the same bit set when the element is present and true.
             EXPECT_EQ(d.setup->m_existingMsgParametersExt3 & 0x800000, 0u);
             EXPECT_EQ(d.setup->m_existingMsgParametersExt2 & 0x200020, 0x200020u);
         }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case decodes its own message into a new object, so traces and flags from an earlier
        // case cannot satisfy a later one.
        const auto d = decode(qsigtest::setup({c.invoke}));
        // A fatal failure here leaves the whole test, not just this case, so the rows after it are
        // not run.
        ASSERT_TRUE(d->result);
        for (const std::string& t : c.traces)
            EXPECT_TRUE(d->facade.traced(t)) << t;
        for (const std::string& t : c.absent)
            EXPECT_FALSE(d->facade.traced(t)) << t;
        c.check(*d);
        // The SETUP itself always goes on.
        EXPECT_STREQ(d->setup->m_calledParty.m_e164.m_digits, "2001");
    }
}

// The message centre 6003 as [1] with its tag in the long form (BF 01).
ASN1::BEREncoded longFormCentre()
{
    // In the identifier octet 0xBF the low five bits are all ones, which means that the tag number
    // follows in further octets. The next octet, 0x01, has its top bit clear and so ends the tag
    // with number 1. The element therefore means the same as one starting with 0xA1.
    const Bytes number = qsigtest::publicNumber("6003").octets();
    // The length is written as one octet, the short form, which holds for contents below 128
    // octets. A much longer number would need a different length encoding here.
    Bytes element = {0xBF, 0x01, static_cast<uint8_t>(number.size())};
    element.insert(element.end(), number.begin(), number.end());
    return ASN1::BEREncoded(element.data(), element.size());
}

// While numbers are collected for transit, the service requests record
// theirs under the operation, the element's position and its name.
TEST(LnqtmSetupOperations, ServiceRequestsRecordTheirNumbersForTransit)
{
    // The names and the digits are checked separately. An empty digits list, as in the two
    // completion requests, means that only the recorded names and positions are checked.
    struct sCase
    {
        const char* what;
        Q931::ITU_IE invoke;
        std::vector<std::string> recorded;  // "name, index=n" and the digits
        std::vector<std::string> digits;
    };
    const ASN1::BEREncoded service = ASN1::Integer(1, ASN1::TAG_ENUMERATED);
    const ASN1::BEREncoded centre = tagged(0xA1, qsigtest::publicNumber("6001"));
    // The index counts every element of the argument from zero, not just the numbers. In
    // mwiActivate the served user is 0, the service 1, the centre 2, the count 3 and the
    // originating number 4, so the recorded positions are 0, 2 and 4.
    const sCase cases[] = {
        {"mwiActivate with its centre, count and originating number",
         qsigtest::facility(12, ASN1::Integer(LNQTM::QSIG_OP_MWI_ACTIVATE),
                            sequence({qsigtest::publicNumber("6000"), service, centre, ASN1::Integer(3, 0x83),
                                      tagged(0xA4, qsigtest::publicNumber("6002"))})),
         {"mWIActivate.servedUserNr, index=0", "mWIActivate.msgCentreId, index=2",
          "mWIActivate.originatingNr, index=4"},
         {"6000", "6001", "6002"}},
        {"mwiDeactivate with its centre",
         qsigtest::facility(13, ASN1::Integer(LNQTM::QSIG_OP_MWI_DEACTIVATE),
                            sequence({qsigtest::publicNumber("6000"), service, centre})),
         {"mWIDeactivate.servedUserNr, index=0", "mWIDeactivate.msgCentreId, index=2"},
         {"6000", "6001"}},
        {"mwiDeactivate with its centre under a long-form tag",
         qsigtest::facility(17, ASN1::Integer(LNQTM::QSIG_OP_MWI_DEACTIVATE),
                            sequence({qsigtest::publicNumber("6000"), service, longFormCentre()})),
         {"mWIDeactivate.servedUserNr, index=0", "mWIDeactivate.msgCentreId, index=2"},
         {"6000", "6003"}},
        {"authentication number",
         qsigtest::facility(14, qsigtest::proprietaryOperation(8),
                            sequence({ASN1::BEREncoded::make(ASN1::TAG_BIT_STRING, Bytes{0x00, 0x08}),
                                      qsigtest::presentedNumber("7001")})),
         {"APN.authenticationNumber, index=1"},
         {"7001"}},
        {"ccbsRequest", qsigtest::ccRequest(15, true, false),
         {"ccbsRequest.numberA, index=0", "ccbsRequest.numberB, index=1"},
         {}},
        {"ccnrRequest", qsigtest::ccRequest(16, false, false),
         {"ccnrRequest.numberA, index=0", "ccnrRequest.numberB, index=1"},
         {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The last argument turns collection on; without it the traces looked for below would not
        // be produced.
        const auto d = decode(qsigtest::setup({c.invoke}, "2001", "3001"), true);
        ASSERT_TRUE(d->result);
        for (const std::string& r : c.recorded)
            EXPECT_TRUE(d->facade.traced("ParsedNumber added: " + r)) << r;
        for (const std::string& digits : c.digits)
        {
            // One trace must contain both the prefix and the digits. Digits that appear in some
            // other trace, for instance one about the called number, do not count.
            bool found = false;
            for (const std::string& t : d->facade.m_traces)
                found = found || (t.find("ParsedNumber added: ") != std::string::npos && t.find(digits) != std::string::npos);
            EXPECT_TRUE(found) << digits;
        }
    }
    // Without collection nothing is recorded.
    const auto quiet = decode(qsigtest::setup({cases[0].invoke}));
    // The invoke is the first row's, which recorded three numbers in the loop above, so the
    // message does contain something that could have been recorded.
    EXPECT_FALSE(quiet->facade.traced("ParsedNumber added: mWIActivate"));
}

// A call-completion request whose numbers cannot be read records none for
// transit, but is still the connection's request.
TEST(LnqtmSetupOperations, CompletionRequestWithUnreadableNumbersStillStands)
{
    // The first number announces five octets (0x05) but only one, '1', follows, so it cannot be
    // read. The second is well formed, which shows that one unreadable number is enough to keep
    // both from being recorded. The last element wraps a bearer capability.
    const Q931::ITU_IE request = qsigtest::facility(
        18, ASN1::Integer(LNQTM::QSIG_OP_CCBS_REQUEST),
        sequence({ASN1::BEREncoded::make(0xA0, Bytes{0x80, 0x05, '1'}), qsigtest::publicNumber("2001"),
                  ASN1::BEREncoded::make(0x40, Bytes{0x04, 0x03, 0x80, 0x90, 0xA3})}));
    // Both modes are run because the numbers are of use for transit only when collected, while the
    // request flags and the invoke id must come out the same either way.
    for (const bool collect : {false, true})
    {
        SCOPED_TRACE(collect ? "numbers collected" : "numbers not collected");
        const auto d = decode(qsigtest::setup({request}), collect);
        ASSERT_TRUE(d->result);
        EXPECT_FALSE(d->facade.traced("ParsedNumber added: ccbsRequest"));
        EXPECT_EQ(d->setup->m_existingMsgParametersExt2 & 0x100020, 0x100020u);
        EXPECT_EQ(d->facade.getCcInvoke(), 18);
    }
}

// Every pickup handler empties the SETUP's pickup record before it reads
// its argument: a group indication that cannot be read leaves no record
// of an earlier one behind.
TEST(LnqtmSetupOperations, APickupInvokeThatCannotBeReadLeavesAnEmptyRecord)
{
    // The Null argument is what makes this indication unreadable; the operation itself is known,
    // so its handler is still reached.
    const Q931::ITU_IE off =
        qsigtest::facility(21, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_GROUP_INDICATION_OFF), ASN1::Null());
    // The order of the two invokes matters: the readable indication fills the record first, and
    // the unreadable one must then clear it. In reverse order the record would end up filled.
    const auto d = decode(qsigtest::setup({qsigtest::groupIndicationOn(20, "61", 2), off}));
    ASSERT_TRUE(d->result);
    // This trace proves that the second handler ran and failed, so the empty record below is its
    // doing and not a sign that the first invoke was ignored.
    EXPECT_TRUE(d->facade.traced("LNQTM: GrpIndOff operation decoding failure."));
    LNQTM::sQsigPick pick{};
    // The record must still be obtainable although it is empty. The check is fatal because pick
    // starts zeroed, and the comparisons after it would pass on an untouched structure.
    ASSERT_TRUE(LNQTM::pickDataOf(*d->setup, pick));
    EXPECT_EQ(pick.m_pickType, 0u);
    EXPECT_STREQ(pick.m_destPickGrp.m_grpNumber, "");
    // The group indication that was read still made the connection one of
    // network call pickup.
    EXPECT_EQ(d->setup->m_callIndependentSignalling, 1);
}
// The message centre by each of its forms.
TEST(LnqtmSetupOperations, MessageCentreByItsForms)
{
    // Besides the expected result and trace, a row gives the digits and presentation left in the
    // address. Rejected forms expect an empty string and 0, so a failed read must not leave part
    // of a number behind.
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded element;
        bool read;
        const char* digits;
        uint8_t presentation;
        const char* trace;
    };
    // The first two rows share tag number 1 and differ in the constructed bit: 0xA1 holds a nested
    // party number, 0x81 is primitive and is refused. The 40 digits come back shortened, and the
    // trace shows the shortened digits too. In the last row 0x83 without its class bits gives the
    // 3 in the trace.
    const sCase cases[] = {
        {"party number", tagged(0xA1, qsigtest::publicNumber("5000")), true, "5000", 0,
         "LNQTM::msgCentreId (Party Number): 5000"},
        {"party number tag, primitive", ASN1::OctetString("5000", 0x81), false, "", 0,
         "LNQTM::msgCentreId (Party Number)--invalid encoding"},
        {"party number that cannot be read", tagged(0xA1, ASN1::Integer(7)), false, "", 0,
         "LNQTM::msgCentreId (Party Number)--invalid encoding"},
        {"numeric string", ASN1::OctetString("5001", 0x82), true, "5001", 3, "LNQTM::msgCentreId (numeric) : 5001"},
        {"numeric string of 40 digits", ASN1::OctetString(std::string(40, '6'), 0x82), true,
         "6666666666666666666666666666666", 3, "LNQTM::msgCentreId (numeric) : 6666666666666666666666666666666"},
        {"integer", ASN1::Integer(7, 0x80), false, "", 0, "LNQTM::msgCentreId--integer format for 7 not supported"},
        {"another tag", ASN1::OctetString("5", 0x83), false, "", 0, "LNQTM::msgCentreId encoding 3 unsupported, invalid!"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The handler is called directly, without a SETUP around it. A new facade and a zeroed
        // address for each form keep traces and digits from carrying over between rows.
        cTestFacade facade;
        sUceOrigAddressElement address{};
        EXPECT_EQ(LNQTM::setup_rx::handle_msgCentreId(c.element, address, &facade), c.read);
        EXPECT_TRUE(facade.traced(c.trace));
        EXPECT_EQ(std::string(address.m_address.m_e164.m_digits), c.digits);
        // A numeric string has no presentation information of its own and yields 3, whereas the
        // public party number yields 0. For refused forms the 0 is simply the initial value.
        EXPECT_EQ(address.m_presentationIndicator, c.presentation);
    }
}
}  // namespace setupoperations
