// Services of a SETUP: the calling party's name of a received SETUP
// (callingName) into the engine SETUP's display, converted from the
// configured display set; the diversion, call identity and impact level of
// an outgoing SETUP, read back by the next node.
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "UceMsgParam.h"
#include "UceRecords.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// A namespace of its own: the test sources are built together.
namespace setupservices
{
using Bytes = std::vector<uint8_t>;

// Each name goes through the whole of incomingQSIG, not through a name decoder alone, so the cases
// also prove that the facility is found in the SETUP and that its result lands in m_displayInfo
// next to the number.
TEST(LnqtmSetupNames, CallingNameOfTheSetupBecomesTheDisplayName)
{
    struct sCase
    {
        const char* what;
        Q931::ITU_IE name;
        const char* text;  // UTF-8
        uint8_t priv;
        uint8_t outOfArea;
        // Follows the text, not m_namePresent: the three cases with an empty text expect false
        // here, although the display is marked as holding a name in each of them.
        bool received;  // the facade learns that a name came
    };
    // The first case shows the character set conversion: 0xFC in ISO 8859-1 becomes the two bytes
    // 0xC3 0xBC in UTF-8. A hex escape in a literal runs on as long as hex digits follow; the r
    // and the l behind these end it, which a name such as "J\xFCde" would not do. In the other
    // facility cases the context tag decides the flags: 0x82 sets priv, 0x84 outOfArea, 0x87 both.
    const sCase cases[] = {
        {"ISO 8859-1 name, presentation allowed", qsigtest::nameInvoke(1, 0, "J\xFCrgen M\xFCller"),
         "J\xC3\xBCrgen M\xC3\xBCller", 0, 0, true},
        {"restricted name",
         qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0x82, Bytes{'E', 'v', 'a'}),
                            Q932::IAPDU_DISCARD),
         "Eva", 1, 0, true},
        {"one blank: present and empty", qsigtest::nameInvoke(1, 0, " "), "", 0, 0, false},
        {"name not available",
         qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0x84, Bytes{}), Q932::IAPDU_DISCARD), "", 0,
         1, false},
        {"restricted without a name",
         qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0x87, Bytes{}), Q932::IAPDU_DISCARD), "", 1,
         1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new facade and a new message for each case, so that a flag or parameter left by one
        // name cannot satisfy the checks of the next.
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        // The cast passes the address on unchanged and the compiler checks nothing, so the setup
        // object has to begin with what the mapper reads as a cUceBaseMsg. A failed ASSERT ends
        // the whole test, so the cases behind it do not run.
        ASSERT_TRUE(
            LNQTM::incomingQSIG(qsigtest::setup({c.name}), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true));
        const sCisDisplayInfo& d = setup->m_displayInfo;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_EQ(d.m_namePresent, 1);
        // Read up to the first zero byte, so the mapper must leave m_name terminated; for the
        // blank name this means a zero in its first byte.
        EXPECT_EQ(std::string(d.m_nameInfo.m_name), c.text);
        EXPECT_EQ(d.m_nameInfo.m_priv, c.priv);
        EXPECT_EQ(d.m_nameInfo.m_outOfArea, c.outOfArea);
        EXPECT_EQ(facade.getCallingNameReceived(), c.received);
        // The calling number of the SETUP is kept beside the name.
        EXPECT_EQ(d.m_numInfo.m_number.getDn(), "3001");
    }
}

TEST(LnqtmSetupNames, AnUnreadableNameLeavesTheSetupGoing)
{
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    // An extended name whose inner element is missing.
    const Q931::ITU_IE broken =
        qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0xA1, Bytes{}), Q932::IAPDU_DISCARD);
    // The failure stays with the name: the call still returns true, the trace tells of it, and the
    // called number is mapped as if no name had come.
    ASSERT_TRUE(
        LNQTM::incomingQSIG(qsigtest::setup({broken}), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true));
    EXPECT_TRUE(facade.traced("Failed to process CNIP"));
    EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "2001");
    EXPECT_FALSE(facade.getCallingNameReceived());
}
// What one node's SETUP brings to the next: built from the engine SETUP,
// read back into a fresh one.
std::unique_ptr<cUceSetup> throughTheTunnel(const cUceSetup& sent, cTestFacade& sender, cTestFacade& receiver)
{
    // The encoded body is the only thing handed from one side to the other. With a separate facade
    // for each side, a value can reach the result only through these bytes or through what the
    // receiving facade was given beforehand.
    Bytes qsig;
    // EXPECT and not ASSERT: the fatal checks return without a value and so compile only in
    // functions returning void. After a failure here the decoding still runs, and the caller gets
    // a message that is never null.
    EXPECT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&sent), qsig, &sender));
    auto got = std::make_unique<cUceSetup>();
    EXPECT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(got.get()), &receiver, true));
    return got;
}

TEST(LnqtmSetupServices, DiversionOfTheCallReachesTheNextNode)
{
    auto sent = qsigtest::engineSetupTo("3001");
    // Two reasons, then the counter; the third value comes back below as redirectCounter 1.
    sent->m_redirectingInfo = {UCE_REDIRECT_REASON_UNCONDITIONAL, UCE_REDIRECT_REASON_UNCONDITIONAL, 1};
    // A value and its presence mark are separate: writing the fields marks nothing, so each
    // parameter is also set with setParam. The redirecting party has its own m_numberPresent
    // besides.
    setParam(*sent, UCE_MSGPARAM_REDIRECTING_INFO);
    setParam(*sent, UCE_MSGPARAM_REDIRECTING_PARTY);
    sent->m_redirectingParty.m_numberPresent = 1;
    sent->m_redirectingParty.m_numInfo = qsigtest::numInfo("2002");
    cTestFacade sender;
    cTestFacade receiver;
    const auto got = throughTheTunnel(*sent, sender, receiver);
    EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_REDIRECTING_INFO));
    EXPECT_EQ(got->m_redirectingInfo.redirectCounter, 1);
    EXPECT_EQ(got->m_redirectingInfo.redirectReason, UCE_REDIRECT_REASON_UNCONDITIONAL);
    EXPECT_EQ(got->m_redirectingParty.m_numInfo.m_number.getDn(), "2002");
    EXPECT_TRUE(receiver.isReceived_Divleg2());

    // A call not diverted says nothing of it.
    cTestFacade plainReceiver;
    // The sender is used again on purpose: it has just coded a diverted call, and nothing of that
    // may slip into this one. The receiver has to be new, because the first already answers true
    // to isReceived_Divleg2. The temporary engine SETUP lives until the end of this statement,
    // which is long enough since the result is a message of its own.
    const auto plain = throughTheTunnel(*qsigtest::engineSetupTo("3001"), sender, plainReceiver);
    EXPECT_FALSE(hasParam(*plain, UCE_MSGPARAM_REDIRECTING_INFO));
    EXPECT_FALSE(plainReceiver.isReceived_Divleg2());
}

TEST(LnqtmSetupServices, CallIdentityAndImpactLevelReachTheNextNode)
{
    auto sent = qsigtest::engineSetupTo("3001");
    // One engine SETUP serves the three cases below. It can be shared because the helper takes it
    // as const; what differs from case to case is set on the facades only.
    sent->m_gidData.globalCallIDSequence = 4711;
    std::strcpy(sent->m_gidData.m_node, "1-2-3");
    sent->m_tidData.threadIDSequence = 815;
    std::strcpy(sent->m_tidData.m_node, "1-2-3");
    setParam(*sent, UCE_MSGPARAM_EXT2_GID_DATA);
    setParam(*sent, UCE_MSGPARAM_EXT2_TID_DATA);
    sent->m_callImpactLevel = 3;
    setParam(*sent, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    struct sCase
    {
        const char* what;
        bool truncate;
        bool impactEndpoints;  // both ends marked for impact levels
        bool identity;
        // Also tells whether the parameter is expected: 0 means that the receiver neither marks an
        // impact level nor changes the field from zero.
        int32_t level;
    };
    const sCase cases[] = {
        {"both", false, true, true, 3},
        {"impact level only between marked endpoints", false, false, true, 0},
        {"a truncated body carries no call identity", true, true, false, 3},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade sender;
        cTestFacade receiver;
        // Truncation is set on the sender alone, so the identity is left out while coding and not
        // dropped on receipt. The endpoint attribute is set alike on both sides.
        sender.setTruncateMIME(c.truncate);
        sender.setImpactLevelEndpointAttr(c.impactEndpoints);
        receiver.setImpactLevelEndpointAttr(c.impactEndpoints);
        const auto got = throughTheTunnel(*sent, sender, receiver);
        EXPECT_EQ(hasParam(*got, UCE_MSGPARAM_EXT2_GID_DATA) && hasParam(*got, UCE_MSGPARAM_EXT2_TID_DATA), c.identity);
        if (c.identity)
        {
            EXPECT_EQ(got->m_gidData.globalCallIDSequence, 4711);
            EXPECT_EQ(got->m_tidData.threadIDSequence, 815);
        }
        EXPECT_EQ(hasParam(*got, UCE_MSGPARAM_CALL_IMPACT_LEVEL), c.level != 0);
        EXPECT_EQ(got->m_callImpactLevel, c.level);
    }
}
TEST(LnqtmSetupServices, OperationsOfAReceivedSetup)
{
    const ASN1::BEREncoded nullArgument = ASN1::Null();
    // The flags are a BIT STRING (tag 0x03) whose first content octet counts the unused bits, 0
    // here, so all eight bits count. Bits are numbered from the top: 0x80 sets bit 0, 0x08 bit 4
    // and 0x01 bit 7. The cases below expect a public number for bit 0, an authentication number
    // for bit 4 and nothing for bit 7.
    auto apn = [](uint8_t flags, const char* digits) {
        return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                      std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x03, Bytes{0x00, flags}),
                                                                    qsigtest::presentedNumber(digits)});
    };
    struct sCase
    {
        const char* what;
        Q931::ITU_IE operation;
        // A plain function pointer, so the lambdas in the table cannot capture; whatever a check
        // needs must come in through its two parameters.
        void (*check)(const cUceSetup&, const cTestFacade&);
    };
    const sCase cases[] = {
        {"ccRingout", qsigtest::facility(5, ASN1::Integer(31), nullArgument),
         [](const cUceSetup& s, const cTestFacade& f) {
             EXPECT_EQ(s.m_ccRingout, 1);
             EXPECT_EQ(s.m_ccCall, 1);
             EXPECT_TRUE(hasParam(s, UCE_MSGPARAM_EXT2_CCS_MARKER));
             // The 5 is the invoke identifier given to facility() above: the facade keeps it from
             // the received operation.
             EXPECT_EQ(f.getCcInvoke(), 5);
         }},
        {"ccPathReserve starts its service", qsigtest::facility(6, ASN1::Integer(30), nullArgument),
         [](const cUceSetup& s, const cTestFacade& f) {
             EXPECT_TRUE(hasParam(s, UCE_MSGPARAM_EXT3_PATH_RESERVATION));
             EXPECT_EQ(s.m_ccCall, 1);
             EXPECT_EQ(f.getPathReservationState(), SMFacade::PathResInvokeReceived);
             EXPECT_EQ(s.m_svcInitRequest.m_startService, 1);
             EXPECT_EQ(s.m_svcInitRequest.m_startServiceId, 135);
         }},
        {"path replacement starts its service", qsigtest::prSetup(7, "1234"),
         [](const cUceSetup& s, const cTestFacade&) {
             EXPECT_STREQ(s.m_prCallIdentity, "1234");
             EXPECT_EQ(s.m_svcInitRequest.m_startServiceId, 194);
         }},
        {"emergency line identity",
         qsigtest::facility(8, qsigtest::proprietaryOperation(16), ASN1::OctetString("4711", 0x80)),
         [](const cUceSetup& s, const cTestFacade&) {
             EXPECT_EQ(s.m_ecsPresent, 1);
             // The read is bounded by the size of the array, so an identity that fills the field
             // completely needs no terminator.
             EXPECT_EQ(std::string(s.m_ecsLin, ::strnlen(s.m_ecsLin, sizeof s.m_ecsLin)), "4711");
             EXPECT_NE(s.m_existingMsgParametersExt & 0x1, 0u);
         }},
        {"a constructed line identity is left",
         qsigtest::facility(8, qsigtest::proprietaryOperation(16),
                            ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{ASN1::Integer(1)})),
         [](const cUceSetup& s, const cTestFacade& f) {
             // The tag 0xA0 is 0x80 with the constructed bit 0x20 added: the same tag number as in
             // the case before, but holding elements instead of octets. It is traced and skipped,
             // and the loop below still expects a successful decoding and no rejected operation.
             EXPECT_EQ(s.m_ecsPresent, 0);
             EXPECT_TRUE(f.traced("ECS operation incorrectly formatted"));
         }},
        {"public number", qsigtest::facility(9, qsigtest::proprietaryOperation(8), apn(0x80, "4930123")),
         [](const cUceSetup& s, const cTestFacade&) {
             EXPECT_TRUE(hasParam(s, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO));
             EXPECT_EQ(s.m_publicDisplayInfo.m_numInfo.m_number.getDn(), "4930123");
             // The two number kinds exclude each other here: each case also checks that the other
             // kind's parameter stays unset.
             EXPECT_FALSE(hasParam(s, UCE_MSGPARAM_EXT1_AUTH_NUMBER));
         }},
        {"authentication number", qsigtest::facility(9, qsigtest::proprietaryOperation(8), apn(0x08, "7007")),
         [](const cUceSetup& s, const cTestFacade&) {
             EXPECT_TRUE(hasParam(s, UCE_MSGPARAM_EXT1_AUTH_NUMBER));
             EXPECT_EQ(s.m_authenticationNumber.m_number.getDn(), "7007");
             EXPECT_FALSE(hasParam(s, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO));
         }},
        {"another alternative number kind is left",
         qsigtest::facility(9, qsigtest::proprietaryOperation(8), apn(0x01, "7007")),
         [](const cUceSetup& s, const cTestFacade&) {
             EXPECT_FALSE(hasParam(s, UCE_MSGPARAM_EXT1_AUTH_NUMBER));
             EXPECT_FALSE(hasParam(s, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO));
         }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        ASSERT_TRUE(LNQTM::incomingQSIG(qsigtest::setup({c.operation}), reinterpret_cast<cUceBaseMsg*>(setup.get()),
                                        &facade, true));
        c.check(*setup, facade);
        // None of them is an unknown operation.
        EXPECT_EQ(facade.numRejectedOperations(), 0);
        EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "2001");
    }
}
// While the numbers of a SETUP are collected for transit, the diverting
// number of its divertingLegInformation2 and the numbers of its Lintra-N
// facility are among them.
TEST(LnqtmSetupServices, NumbersOfTheSetupsOperationsAreCollected)
{
    auto sent = qsigtest::engineSetupTo("3001");
    sent->m_redirectingInfo = {UCE_REDIRECT_REASON_UNCONDITIONAL, UCE_REDIRECT_REASON_UNCONDITIONAL, 1};
    setParam(*sent, UCE_MSGPARAM_REDIRECTING_INFO);
    setParam(*sent, UCE_MSGPARAM_REDIRECTING_PARTY);
    sent->m_redirectingParty.m_numberPresent = 1;
    sent->m_redirectingParty.m_numInfo = qsigtest::numInfo("2002");
    cTestFacade sender;
    Bytes qsig;
    // The sender codes the SETUP first so that the divertingLegInformation2 used below is one the
    // mapper builds itself and not one written by hand.
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(sent.get()), qsig, &sender));
    // A Lintra-N facility with a connected number element in its number list.
    const Bytes connected = {0x0C, 0x06, 0x41, 0x80, '4', '0', '0', '1'};
    const Q931::ITU_IE lintraN = qsigtest::facility(9, qsigtest::proprietaryOperation(0),
                                                    qsigtest::lintraNArgument(connected, {}), Q932::IAPDU_DISCARD);
    // The built SETUP's Facility elements (divertingLegInformation2 among
    // them) and that one in a gateway's SETUP.
    const Q931::ITU_Message built(qsig);
    std::vector<Q931::ITU_IE> facilities;
    // Single-octet elements are passed over and only Facility elements are copied, in their order.
    // The rest of the SETUP that is decoded comes from qsigtest::setup.
    for (int i = 0; i < built.NumIEs(); ++i)
        if (!built.IE(i).isSingleOctet() && built.IE(i).Id() == Q931::IE_FACILITY)
            facilities.push_back(built.IE(i));
    facilities.push_back(lintraN);

    // Number modification in transit: the SETUP's numbers are collected.
    cTestFacade receiver;
    // Has to be set before the decoding, since the numbers are collected while the operations are
    // read.
    receiver.m_numberModification = true;
    auto got = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsigtest::setup(facilities), reinterpret_cast<cUceBaseMsg*>(got.get()),
                                    &receiver, true));
    // The collection is seen through its trace. Both texts must stand in one line: "2002" in some
    // other trace does not prove that the number was collected. The receiver is captured by
    // reference, so the traces are read when the lambda is called.
    auto collected = [&receiver](const std::string& digits) {
        for (const std::string& t : receiver.m_traces)
            if (t.find("ParsedNumber added") != std::string::npos && t.find(digits) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(receiver.traced("ParsedNumber added: divertingLegInfo2.divertingNr"));
    EXPECT_TRUE(collected("2002"));
    EXPECT_TRUE(collected("4001"));
}
}  // namespace setupservices
