// CONNECT: received into the ANSWER or a call-completion connection's
// information request, built from an ANSWER, and read back across the
// tunnel.
#include "Lnqtm.h"
#include "LnqtmConnect.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmConv.h"
#include "LnqtmLintraN.h"
#include "LnqtmNumbers.h"
#include "qsigLibraryLines.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Q931Elements.h"
#include "Q932Facility.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using qsigtest::elementsOf;
using qsigtest::raw;

Q931::ITU_IE connectedName(const char* name) { return qsigtest::nameInvoke(9, 2, name); }

// Connected number 0x4C: subscriber, ISDN; presentation allowed.
const Bytes kConnectedNumber = {0x4C, 0x06, 0x41, 0x80, '3', '0', '0', '1'};

// Wraps one ROSE component in a Facility element with no NFE in front of it (the first argument is
// nullptr; the tandem test below passes a real one) and with the interpretation value
// IAPDU_DISCARD. The received-side tests use it to hand process_connect a single result, error,
// reject or invoke.
Q931::ITU_IE facilityOf(const Q932::RoseAPDU& component)
{
    return Q932::FacilityIE(nullptr, Q932::IAPDU_DISCARD, component);
}

// Builds the received CONNECT by adding the elements in list order. The order is part of the
// input: a codeset shift acts on the elements after it, so moving an entry in a caller's list can
// change what the parser makes of its neighbours. An empty list gives a CONNECT with no elements
// at all, which is still accepted when the target is an ANSWER.
Q931::ITU_Message connect(const std::vector<Q931::ITU_IE>& ies)
{
    Q931::ITU_Message m(0x08, 0x0001, Q931::CONNECT);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m;
}

TEST(LnqtmConnectReceived, ConnectedPartyIntoTheAnswer)
{
    // One received CONNECT and the display expected from it. divLeg1Awaited is the facade state
    // before the call; displayBit says whether the display parameter is marked as present.
    // nameUnavailable separates a name reported as not available from one that is simply absent,
    // which an empty partyName cannot do alone.
    struct sCase
    {
        const char* name;
        std::vector<Q931::ITU_IE> ies;
        bool divLeg1Awaited;
        bool displayBit;
        const char* number;
        const char* partyName;
        bool nameUnavailable;
    };
    const sCase cases[] = {
        {"number and name", {raw(kConnectedNumber), connectedName("Dave")}, false, true, "3001", "Dave", false},
        {"number alone: name not available", {raw(kConnectedNumber)}, false, true, "3001", "", true},
        {"name alone", {connectedName("Dave")}, false, true, "", "Dave", false},
        {"name alone while diverting-leg 3 is awaited", {connectedName("Dave")}, true, false, "", "", false},
        {"nothing", {}, false, false, "", "", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        // Puts the call in the state of waiting for the diverted-to party. In the one row that
        // sets it, the name Dave arrives but the display stays unmarked, because the CONNECT
        // carries no divertingLegInformation3 to end the wait.
        facade.setReceivedDivLegInfo1(c.divLeg1Awaited);
        auto a = std::make_unique<cUceAnswer>();
        // process_connect takes one base pointer for every engine message and finds out for itself
        // what it was given, hence the cast. It fills an ANSWER here and an information request
        // further down, and refuses an address-complete message. A failed ASSERT returns from the
        // whole test, so later rows do not run.
        ASSERT_TRUE(LNQTM::process_connect(connect(c.ies), reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
        EXPECT_EQ(hasParam(*a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), c.displayBit);
        EXPECT_EQ(std::string(a->m_displayInfo.m_numInfo.m_number.getDn()), c.number);
        // The name fields count only when the display parameter is marked. In each row that gets
        // here m_namePresent is 1: a real name gives text and m_outOfArea 0, while a number alone
        // gives 1 with an empty name and m_outOfArea set. Presence therefore does not mean there
        // is text to show.
        if (c.displayBit)
        {
            EXPECT_EQ(a->m_displayInfo.m_namePresent, c.nameUnavailable || c.partyName[0] != '\0' ? 1 : 0);
            EXPECT_STREQ(a->m_displayInfo.m_nameInfo.m_name, c.partyName);
            EXPECT_EQ(a->m_displayInfo.m_nameInfo.m_outOfArea != 0, c.nameUnavailable);
        }
        EXPECT_TRUE(facade.hasConnectAck()) << "a CONNECT ACKNOWLEDGE is owed";
    }
}

TEST(LnqtmConnectReceived, IndicatorsChannelAndCodesets)
{
    cTestFacade facade;
    auto a = std::make_unique<cUceAnswer>();
    // By Q.931 the low two bits of the channel octet 0xAC are 00, no channel, so hasChannel stays
    // false. 0x95 is a locking shift to codeset 5, which moves the 0x32 element after it out of
    // codeset 0; it is then passed over without the unexpected-element trace.
    const Q931::ITU_Message m = connect({raw({0x18, 0x01, 0xAC}), Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 2),
                                         raw({0x27, 0x01, 0xF9}), raw({0x95}), raw({0x32, 0x01, 0x01})});
    ASSERT_TRUE(LNQTM::process_connect(m, reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
    EXPECT_FALSE(facade.hasChannel());
    EXPECT_TRUE(hasParam(*a, UCE_MSGPARAM_PROGRESS_INDICATOR));
    EXPECT_EQ(a->m_progressIndicator.m_description, 2);
    EXPECT_TRUE(hasParam(*a, UCE_MSGPARAM_NOTIFICATION_INDICATOR));
    // The indicator is the element's octet without its extension bit: 0xF9 & 0x7F = 0x79.
    EXPECT_EQ(a->m_notificationIndicator, 0x79);
    EXPECT_FALSE(facade.traced("Unexpeced IE"));

    // The counterpart of the first message. 0xA9 ends in 01, so the channel is given by the octets
    // that follow and is kept. The 0x32 element comes without a shift, is read in codeset 0 and is
    // traced as type 50 (0x32) before being ignored.
    cTestFacade other;
    auto b = std::make_unique<cUceAnswer>();
    LNQTM::process_connect(connect({raw({0x18, 0x03, 0xA9, 0x83, 0x81}), raw({0x32, 0x01, 0x01})}),
                           reinterpret_cast<cUceBaseMsg*>(b.get()), &other);
    EXPECT_TRUE(other.hasChannel());
    EXPECT_TRUE(other.traced("LNQTM-RX CONNECT: Unexpeced IE, Type=50, Size=1, Ignored"));

    // A description the call engine has no meaning for does not reach it.
    cTestFacade third;
    auto c = std::make_unique<cUceAnswer>();
    // The CONNECT is still accepted although its notification is dropped: 0x82 gives description
    // 2, the parameter stays unmarked and the field keeps its initial 0.
    ASSERT_TRUE(LNQTM::process_connect(connect({raw({0x27, 0x01, 0x82})}), reinterpret_cast<cUceBaseMsg*>(c.get()),
                                       &third));
    EXPECT_FALSE(hasParam(*c, UCE_MSGPARAM_NOTIFICATION_INDICATOR));
    EXPECT_EQ(c->m_notificationIndicator, 0);
}

TEST(LnqtmConnectReceived, CallCompletionAnswerIntoTheInformationRequest)
{
    const uint16_t id = 4097;
    // The result argument is two booleans told apart by their tags 0x80 and 0x81. Only the second
    // is true here, and the first row expects m_canRetainService to be 1, so the retain answer is
    // read from tag 0x81 and not from the first boolean found.
    const ASN1::BEREncoded retainTrue = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::Boolean(false, 0x80), ASN1::Boolean(true, 0x81)});
    // One answer component and the response it turns into. Error 1010 is the one mapped to the
    // short-term response; error 1011 and a reject both end as long-term. The retain flag is 0 for
    // everything except a result that grants it.
    struct sCase
    {
        const char* name;
        Q931::ITU_IE answer;
        int32_t operType;
        uint8_t retain;
    };
    const sCase cases[] = {
        {"result with retain service",
         facilityOf(Q932::RoseRetResult(id, ASN1::Integer(LNQTM::QSIG_OP_CCBS_REQUEST), retainTrue)),
         CCS_SIPQ_RESP_DELAYED_PROCESSING, 1},
        {"short-term rejection", facilityOf(Q932::RoseRetError(id, ASN1::Integer(1010))), CCS_SIPQ_RESP_ERROR_SHORT_TERM,
         0},
        {"another error", facilityOf(Q932::RoseRetError(id, ASN1::Integer(1011))), CCS_SIPQ_RESP_ERROR_LONG_TERM, 0},
        {"reject", facilityOf(Q932::RoseReject(id, Q932::RoseReject::INVOKE_PROBLEM, 1)), CCS_SIPQ_RESP_ERROR_LONG_TERM,
         0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        // The stored id must equal the id in the component, 4097 in every row, since that is how
        // an answer is matched to the request this side made.
        facade.setCcInvoke(id);
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        // Each message also carries a connected number, so the rows show that the other elements
        // of the CONNECT do not disturb the call-completion answer.
        ASSERT_TRUE(LNQTM::process_connect(connect({c.answer, raw(kConnectedNumber)}),
                                           reinterpret_cast<cUceBaseMsg*>(&req), &facade));
        EXPECT_EQ(req.m_data.m_ccsSipq.m_ccsMsgClass, 8);
        EXPECT_EQ(req.m_data.m_ccsSipq.m_operType, c.operType);
        EXPECT_EQ(req.m_data.m_ccsSipq.m_canRetainService, c.retain);

        // The same answer on an ordinary call changes nothing but the ANSWER.
        cTestFacade plain;
        // The same id is stored again, so the only difference from the call above is the kind of
        // engine message. With an ANSWER as the target the component adds no display.
        plain.setCcInvoke(id);
        auto a = std::make_unique<cUceAnswer>();
        ASSERT_TRUE(LNQTM::process_connect(connect({c.answer}), reinterpret_cast<cUceBaseMsg*>(a.get()), &plain));
        EXPECT_FALSE(hasParam(*a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    }
}

TEST(LnqtmConnectReceived, SecurePathAnswers)
{
    const uint16_t id = 4100;
    // Builds a result holding a single boolean. The result this library builds itself has a second
    // boolean and a BIT STRING as well, so these rows also show that the first boolean is enough
    // for the reader.
    auto speResult = [&](bool secure) {
        return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::Boolean(secure)});
    };
    // callType is the facade's value after the CONNECT: 32 for a secure call, 64 for an insecure
    // one. A result without a result part and an error both fall back to 64, so the call counts as
    // secure only when the answer says so.
    struct sCase
    {
        const char* name;
        Q931::ITU_IE answer;
        uint16_t callType;
    };
    const sCase cases[] = {
        {"secure", facilityOf(Q932::RoseRetResult(id, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_SPE), speResult(true))),
         32},
        {"insecure", facilityOf(Q932::RoseRetResult(id, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_SPE), speResult(false))),
         64},
        {"no result part", facilityOf(Q932::RoseRetResult(id)), 64},
        {"error", facilityOf(Q932::RoseRetError(id, ASN1::Integer(1))), 64},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.setSpeInvoke(id);
        // Starting at 32 makes the downgrade visible: three rows must move the value to 64, and
        // the secure row must leave it where it is.
        facade.setXBrandelCallType(32);
        auto a = std::make_unique<cUceAnswer>();
        LNQTM::process_connect(connect({c.answer}), reinterpret_cast<cUceBaseMsg*>(a.get()), &facade);
        EXPECT_EQ(facade.getXBrandelCallType(), c.callType);
        // Whatever the answer was, it uses up the invoke and marks the result as received. A
        // refusal ends the wait just as a grant does.
        EXPECT_FALSE(facade.hasSpeInvoke());
        EXPECT_TRUE(facade.isReceived_SpeRr());
    }
    // A result for another invoke id is traced and changes nothing: the
    // call stays secure and the invoke stays awaited.
    cTestFacade facade;
    facade.setSpeInvoke(id);
    facade.setXBrandelCallType(32);
    auto a = std::make_unique<cUceAnswer>();
    // The sum is an int, so the cast brings it back to the 16-bit id: 4101 against the awaited
    // 4100. The component says insecure, which would have moved the call type to 64 had it been
    // matched, so the 32 checked below proves it was not applied.
    const uint16_t other = static_cast<uint16_t>(id + 1);
    LNQTM::process_connect(
        connect({facilityOf(Q932::RoseRetResult(other, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_SPE), speResult(false)))}),
        reinterpret_cast<cUceBaseMsg*>(a.get()), &facade);
    EXPECT_EQ(facade.getXBrandelCallType(), 32);
    EXPECT_TRUE(facade.hasSpeInvoke());
    EXPECT_EQ(facade.getSpeInvoke(), id);
    EXPECT_FALSE(facade.isReceived_SpeRr());
}

TEST(LnqtmConnectReceived, RefusedMessagesLeaveTheEngineMessageAlone)
{
    cTestFacade facade;
    auto ac = std::make_unique<cUceAddrCompl>();
    // A marker value: a refused call must return false without writing to the message it was
    // given, so 7 has to survive.
    ac->m_farEndRingBack = 7;
    EXPECT_FALSE(LNQTM::process_connect(connect({raw(kConnectedNumber)}), reinterpret_cast<cUceBaseMsg*>(ac.get()), &facade));
    EXPECT_EQ(ac->m_farEndRingBack, 7);
    EXPECT_FALSE(LNQTM::process_connect(connect({}), nullptr, &facade));
    // Here the target is right and the message type is wrong, the reverse of the first call. The
    // facade is shared by all three refusals, so the last check covers them together: none may
    // leave a CONNECT ACKNOWLEDGE owed.
    Q931::ITU_Message alerting(0x08, 0x0001, Q931::ALERTING);
    auto a = std::make_unique<cUceAnswer>();
    EXPECT_FALSE(LNQTM::process_connect(alerting, reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
    EXPECT_FALSE(facade.hasConnectAck());
}

TEST(LnqtmConnectBuilt, ProgressIndicatorAlwaysAndNothingUnasked)
{
    struct sCase
    {
        const char* name;
        bool indicator;
    };
    for (const sCase& c : {sCase{"no indicator", false}, sCase{"indicator 2 at location 1", true}})
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        // The message starts with call reference 0 and type 0; generate_connect fills in both,
        // taking the reference from the facade. Without this setting the check for 0x8001 would
        // have nothing to compare.
        facade.setCRV(0x8001);
        auto a = std::make_unique<cUceAnswer>();
        if (c.indicator)
        {
            // The last two values are location 1 and description 2. On the wire each gets the
            // extension bit: 0x80 | 1 = 0x81 and 0x80 | 2 = 0x82.
            a->m_progressIndicator = {0, 1, 2};
            setParam(*a, UCE_MSGPARAM_PROGRESS_INDICATOR);
        }
        Q931::ITU_Message m(0x08, 0, 0);
        ASSERT_TRUE(LNQTM::generate_connect(&facade, reinterpret_cast<const cUceBaseMsg*>(a.get()), m));
        EXPECT_EQ(m.Type(), Q931::CONNECT);
        EXPECT_EQ(m.CRV(), 0x8001u);
        // The Lintra-N facility (the default classmarks), then the indicator;
        // no channel, name, number or SPE result.
        const std::vector<Bytes> ies = elementsOf(m);
        // The count is asserted before the elements are indexed. The expected progress indicator
        // is the same in both rows, because the builder's own default is also description 2 at
        // location 1; only the trace checked at the end of the loop tells which path was taken.
        ASSERT_EQ(ies.size(), 2u);
        EXPECT_EQ(ies[0][0], 0x1C);
        EXPECT_EQ(ies[1], (Bytes{0x1E, 0x02, 0x81, 0x82}));
        cTestFacade peer;
        auto got = std::make_unique<cUceAnswer>();
        ASSERT_TRUE(LNQTM::process_connect(m, reinterpret_cast<cUceBaseMsg*>(got.get()), &peer));
        EXPECT_TRUE(peer.traced("RX-CONNECT: Found Lintra-N IE"));
        // The ANSWER was built without marking classmarks, yet the peer sees them marked, since
        // the Lintra-N facility is sent with default ones. A receiver cannot conclude from the
        // parameter that the sending engine set it.
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_FALSE(hasParam(*got, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_TRUE(facade.traced(c.indicator ? "LNQTM-TX CONNECT: PI 2" : "LNQTM-TX CONNECT: PI-Destination Not ISDN"));
    }
    cTestFacade facade;
    auto ac = std::make_unique<cUceAddrCompl>();
    // The message is given type ALERTING beforehand so that a refused build can be seen to leave
    // it alone: generate_connect must check the engine message before it writes the CONNECT type.
    Q931::ITU_Message m(0x08, 0x0042, Q931::ALERTING);
    EXPECT_FALSE(LNQTM::generate_connect(&facade, reinterpret_cast<const cUceBaseMsg*>(ac.get()), m));
    EXPECT_EQ(m.Type(), Q931::ALERTING);
}

TEST(LnqtmConnectBuilt, CallCompletionResultRules)
{
    // The pending invokes and engine data before the build, then what is left afterwards. When
    // both kinds are pending only the CCNR invoke is answered and the CCBS one stays. With call
    // kind 3 nothing is sent, and the invoke must remain pending rather than be lost.
    struct sCase
    {
        const char* name;
        bool ccbs;
        bool ccnr;
        int32_t callKind;
        uint64_t word3;
        bool sent;
        bool ccbsLeft;
        bool ccnrLeft;
    };
    const uint64_t retain = UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE;
    const sCase cases[] = {
        {"ccbs", true, false, 0, 0, true, false, false},
        {"both: ccnr answered", true, true, 0, 0, true, true, false},
        {"call kind suppresses", true, false, 3, 0, false, true, false},
        {"retain among other bits", true, false, 0, retain | UCE_MSGPARAM_EXT3_SPICK_SET | 1, true, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        if (c.ccbs)
            facade.setCcInvoke(4200);
        if (c.ccnr)
            facade.setCcnrInvoke(4201);
        auto a = std::make_unique<cUceAnswer>();
        a->m_callKind = c.callKind;
        // The whole parameter word is assigned, not one bit through setParam, so the last row can
        // mix the retain bit with others. The builder has to test that bit with a mask; comparing
        // the whole word would lose the retain answer.
        a->m_existingMsgParametersExt3 = c.word3;
        Q931::ITU_Message m(0x08, 0, 0);
        ASSERT_TRUE(LNQTM::generate_connect(&facade, reinterpret_cast<const cUceBaseMsg*>(a.get()), m));
        EXPECT_EQ(facade.hasCcInvoke(), c.ccbsLeft);
        EXPECT_EQ(facade.hasCcnrInvoke(), c.ccnrLeft);
        // Either trace counts as sent, so this line does not show which kind was answered; the two
        // checks on the remaining invokes do that.
        EXPECT_EQ(facade.traced("Added ccnrRequest.RR Operation") || facade.traced("Added ccbsRequest.RR Operation"), c.sent);
        if (c.sent)
        {
            // Read back on the requesting side's information request.
            cTestFacade requester;
            // The result carries the id of the invoke it answers, so the requester must hold the
            // same one: 4201 when CCNR was answered, else 4200. It is stored with setCcInvoke in
            // both cases, because the requesting side keeps one call-completion id for both kinds.
            requester.setCcInvoke(c.ccnr ? 4201 : 4200);
            cUceInfoRequest req;
            LNQTM::process_connect(m, reinterpret_cast<cUceBaseMsg*>(&req), &requester);
            EXPECT_EQ(req.m_data.m_ccsSipq.m_operType, CCS_SIPQ_RESP_DELAYED_PROCESSING);
            EXPECT_EQ(req.m_data.m_ccsSipq.m_canRetainService, (c.word3 & retain) != 0 ? 1 : 0);
        }
    }
}

TEST(LnqtmConnectTunnel, AnswerCrossesTheTunnel)
{
    // The called side owes the results of its peer's SETUP invokes.
    cTestFacade called;
    // The two ends hold the same call reference value with opposite flags: 0x8001 here and 0x0001
    // on the calling side. The top bit is the Q.931 call reference flag, which tells the end that
    // chose the reference from the other one.
    called.setCRV(0x8001);
    called.setCallState(SMFacade::Received);
    called.setPrInvokeId(4300);
    called.setPrCallIdentity("12");
    called.setSpeInvoke(4301);
    called.setXBrandelCallType(32);
    called.setGrpIndOnHasReceived(4302);
    auto a = std::make_unique<cUceAnswer>();
    a->m_displayInfo.m_numberPresent = 1;
    a->m_displayInfo.m_numInfo.m_number.setDn("3001");
    a->m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
    a->m_displayInfo.m_numInfo.m_noa = UCE_NOA_SUBSCRIBER;
    a->m_displayInfo.m_namePresent = 1;
    // Five bytes are the four letters of the name and its terminating zero; the comparison on the
    // far side reads the field as a C string.
    std::memcpy(a->m_displayInfo.m_nameInfo.m_name, "Erin", 5);
    setParam(*a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setParam(*a, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    setParam(*a, UCE_MSGPARAM_EXT3_SPICK_SET);
    a->m_pickData.m_pickType = 2;
    std::vector<uint8_t> qsig;
    // outgoingQSIG goes further than generate_connect: it also turns the message into octets and
    // moves the call state, here from Received to Active. The results owed are taken from the
    // facade during this call, so its invoke ids have to be stored before it.
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(a.get()), qsig, &called));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::CONNECT);
    EXPECT_EQ(called.getCallState(), SMFacade::Active);
    // Each answered invoke is cleared as its result goes out, so a later message cannot answer it
    // twice. Path replacement also records that its setup result was sent.
    EXPECT_FALSE(called.hasPrInvokeId());
    EXPECT_EQ(called.getPrState(), SMFacade::PrSetupResultSent);
    EXPECT_FALSE(called.hasSpeInvoke());
    EXPECT_FALSE(called.hasGrpIndOnReceived(4302));

    // The calling side invoked them and reads the answers.
    cTestFacade calling;
    calling.setCRV(0x0001);
    calling.setCallState(SMFacade::Delivered);
    // The ids 4300 and 4301 repeat those of the called side. They are what links the results in
    // the octets to the invokes this side is waiting on; with other numbers the answers would not
    // be matched.
    calling.setPrInvokeId(4300);
    calling.setPrCallIdentity("12");
    calling.setSpeInvoke(4301);
    auto got = std::make_unique<cUceAnswer>();
    ASSERT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(got.get()), &calling, true));
    EXPECT_EQ(calling.getCallState(), SMFacade::Active);
    EXPECT_TRUE(calling.hasConnectAck());
    EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(std::string(got->m_displayInfo.m_numInfo.m_number.getDn()), "3001");
    EXPECT_STREQ(got->m_displayInfo.m_nameInfo.m_name, "Erin");
    EXPECT_STREQ(got->m_prCallIdentity, "12");
    // This test gives the calling facade no call type of its own. 32 is the value a secure result
    // yields, in line with the type set on the called side.
    EXPECT_EQ(calling.getXBrandelCallType(), 32);
    EXPECT_TRUE(calling.isReceived_SpeRr());
}
TEST(LnqtmConnectTandem, PassedCallCompletionResultNeverOffersPathReservation)
{
    // Builds the two-boolean result with a chosen first field and a fixed true second one. Keeping
    // the second constant lets the octet comparison below show that only the first field is
    // rewritten.
    auto ccResult = [](bool noPathReservation) {
        return ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                      std::vector<ASN1::BEREncoded>{ASN1::Boolean(noPathReservation, 0x80),
                                                                    ASN1::Boolean(true, 0x81)});
    };
    const ASN1::BEREncoded nfe = Q932::NFE(false, false, nullptr, nullptr);
    for (const bool before : {false, true})
    {
        SCOPED_TRACE(before);
        cTestFacade facade;
        Q932::FacilityIE element(&nfe, Q932::IAPDU_REJECT,
                                 Q932::RoseRetResult(4400, ASN1::Integer(LNQTM::QSIG_OP_CCBS_REQUEST), ccResult(before)));
        // The element is changed in place. It returns true for a call-completion result even when
        // the field was already true and no octet changes, so the return value means the element
        // was handled, not that it differs.
        EXPECT_TRUE(LNQTM::modifyCcRequestResOnTandem(element, &facade));
        // The expected element is built from scratch with the field true, and all octets are
        // compared. This also holds the rewrite to keeping the NFE, the interpretation value, the
        // invoke id and the second boolean.
        const Q932::FacilityIE expected(&nfe, Q932::IAPDU_REJECT,
                                        Q932::RoseRetResult(4400, ASN1::Integer(LNQTM::QSIG_OP_CCBS_REQUEST), ccResult(true)));
        EXPECT_EQ(element.octets(), expected.octets());
    }
    // An invoke is left alone; a result of one field is refused.
    cTestFacade facade;
    Q932::FacilityIE invoke = Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                               Q932::RoseInvoke(5, ASN1::Integer(40), ccResult(false)));
    const Bytes before = invoke.octets();
    // The argument is the same pair of booleans with the first one false, so only the component
    // type, an invoke in place of a result, keeps it from being rewritten.
    EXPECT_FALSE(LNQTM::modifyCcRequestResOnTandem(invoke, &facade));
    EXPECT_EQ(invoke.octets(), before);
    Q932::FacilityIE shortResult(nullptr, Q932::IAPDU_REJECT,
                                 Q932::RoseRetResult(6, ASN1::Integer(40),
                                                     ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE,
                                                                            std::vector<ASN1::BEREncoded>{
                                                                                ASN1::Boolean(false, 0x80)})));
    // A result that is too short is reported by an exception, not by returning false. A caller has
    // to be ready for both outcomes.
    EXPECT_THROW(LNQTM::modifyCcRequestResOnTandem(shortResult, &facade), std::logic_error);
}
}  // namespace

namespace
{
// Builds a CONNECT from an ANSWER for the tests below. The facade is taken by reference because
// building clears invokes and sets flags that the tests check afterwards. The check is an EXPECT
// since a GoogleTest ASSERT cannot be used in a function that returns a value; after a failure the
// message is still returned.
Q931::ITU_Message built(cTestFacade& facade, const cUceAnswer& a)
{
    Q931::ITU_Message m(0x08, 0, 0);
    EXPECT_TRUE(LNQTM::generate_connect(&facade, reinterpret_cast<const cUceBaseMsg*>(&a), m));
    return m;
}

// Reads a message into a fresh ANSWER, so whatever the caller finds in it came from this message
// or from the state of the peer. The expectation of true also applies where a test feeds in a
// component that cannot be decoded: such a component does not make the CONNECT fail.
std::unique_ptr<cUceAnswer> received(const Q931::ITU_Message& m, cTestFacade& peer)
{
    auto got = std::make_unique<cUceAnswer>();
    EXPECT_TRUE(LNQTM::process_connect(m, reinterpret_cast<cUceBaseMsg*>(got.get()), &peer));
    return got;
}
}  // namespace

// The answer to an intercom call rides in the Lintra-N facility; an
// intercom call whose CONNECT brings no answer counts as refused.
TEST(LnqtmConnectTunnel, IntercomAnswerAndClassmarksCrossTheTunnel)
{
    // response is used only when answerSent is true. In the last row its value 1 is never sent,
    // and the expected 0 comes from the receiving side.
    struct sCase
    {
        const char* name;
        bool answerSent;
        int32_t response;
        int32_t expected;
    };
    for (const sCase& c : {sCase{"acknowledged", true, 1, 1}, sCase{"rejected", true, 0, 0},
                           sCase{"no answer on an intercom call", false, 1, 0}})
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        auto a = std::make_unique<cUceAnswer>();
        if (c.answerSent)
        {
            a->m_intercomResponse = c.response;
            setParam(*a, UCE_MSGPARAM_EXT3_INTERCOM);
        }
        a->m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL | UCE_CLASSMARK_HOLD_NOT_ALLOWED;
        setParam(*a, UCE_MSGPARAM_EXT2_CLASS_MARK);
        const Q931::ITU_Message m = built(facade, *a);

        cTestFacade peer;
        // Marks the peer's call as an intercom call still waiting for its answer. Reading the
        // CONNECT settles it in all three rows and clears the mark, which is what turns a missing
        // answer into response 0.
        peer.setIntercomCall(true);
        const auto got = received(m, peer);
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT3_INTERCOM));
        EXPECT_EQ(got->m_intercomResponse, c.expected);
        EXPECT_FALSE(peer.isIntercomCall());
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT2_CLASS_MARK));
        // The marks are tested bit by bit, so other classmarks that come along do not matter.
        EXPECT_NE(got->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
        EXPECT_NE(got->m_classMarks.classmarks & UCE_CLASSMARK_HOLD_NOT_ALLOWED, 0u);
    }
}

// The impact level, the audio-only warning and the diversion service's own
// divertingLegInformation3 of a built CONNECT, read back by the peer.
TEST(LnqtmConnectTunnel, ImpactLevelAudioOnlyAndDivertedToPartyCrossTheTunnel)
{
    // Both passes expect the same values: the restriction set on the peer changes neither the name
    // that reaches the ANSWER nor the end of the wait for the diverted-to party.
    for (const bool restricted : {false, true})
    {
        SCOPED_TRACE(restricted ? "diversion not disclosed" : "diversion disclosed");
        cTestFacade facade;
        facade.setImpactLevelEndpointAttr(true);
        auto a = std::make_unique<cUceAnswer>();
        a->m_callImpactLevel = 3;
        setParam(*a, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
        a->m_bitwiseData = UCE_ANSWER_BITS_AUDIO_ONLY;
        setParam(*a, UCE_MSGPARAM_EXT2_BITWISEDATA);
        a->m_displayInfo.m_namePresent = 1;
        std::strcpy(a->m_displayInfo.m_nameInfo.m_name, "Carol");
        setParam(*a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        // Marking the redirection number is what asks for the diversion service's
        // divertingLegInformation3; no number is filled in. The name it gives the peer comes from
        // the display set just above.
        setParam(*a, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
        const Q931::ITU_Message m = built(facade, *a);
        EXPECT_TRUE(facade.traced("LNQTM-TX CONNECT: DivLegInfo3(CF Svc)"));

        cTestFacade peer;
        peer.setImpactLevelEndpointAttr(true);
        // With this flag set a connected name alone would be held back, as the first test shows.
        // Here the divertingLegInformation3 in the same CONNECT ends the wait, so the name does
        // reach the display.
        peer.setReceivedDivLegInfo1(true);
        if (restricted)
            peer.setSubOpt_Restriction();
        const auto got = received(m, peer);
        EXPECT_TRUE(peer.traced("LNQTM-RX CONNECT: Entered handle_divertingLegInfo3"));
        EXPECT_FALSE(peer.isReceived_DivLegInfo1()) << "the diverted-to party no longer awaited";
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_CALL_IMPACT_LEVEL));
        EXPECT_EQ(got->m_callImpactLevel, 3);
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT2_BITWISEDATA));
        EXPECT_NE(got->m_bitwiseData & UCE_ANSWER_BITS_AUDIO_ONLY, 0u);
        EXPECT_STREQ(got->m_displayInfo.m_nameInfo.m_name, "Carol");
    }
}

// Network call pickup: the picking party goes to the peer whose call was
// picked up, and the join this side received is answered once.
TEST(LnqtmConnectTunnel, CallPickupInformationAndJoinResult)
{
    {
        cTestFacade facade;
        auto a = std::make_unique<cUceAnswer>();
        a->m_displayInfo.m_numberPresent = 1;
        a->m_displayInfo.m_numInfo.m_number.setDn("2002");
        setParam(*a, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        // Pick type 4 leads to the pickup information, while type 1, used further down, goes with
        // the result of a join. The number sent is the one in the ANSWER's display, 2002, which
        // arrives at the peer as the party to retrieve from.
        a->m_pickData.m_pickType = 4;
        setParam(*a, UCE_MSGPARAM_EXT3_SPICK_SET);
        const Q931::ITU_Message m = built(facade, *a);
        EXPECT_TRUE(facade.traced("LNQTM-CONNECT: Generated cPickInfo.inv pickingParty="));

        cTestFacade peer;
        const auto got = received(m, peer);
        EXPECT_TRUE(peer.traced("RX CONNECT: CPU CPickInfo.inv Operation found"));
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_EXT3_SPICK_SET));
        EXPECT_EQ(got->m_pickData.m_pickType, 4);
        EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_NOTIFICATION_INDICATOR));
        // The sending ANSWER marks no notification indicator. The value 122 is set on the
        // receiving side when it handles the pickup information.
        EXPECT_EQ(got->m_notificationIndicator, 122);
        EXPECT_EQ(std::string(got->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.getDn()), "2002");
    }
    {
        // Pickup information without a display sends nothing.
        cTestFacade facade;
        auto a = std::make_unique<cUceAnswer>();
        a->m_pickData.m_pickType = 4;
        setParam(*a, UCE_MSGPARAM_EXT3_SPICK_SET);
        const Q931::ITU_Message m = built(facade, *a);
        EXPECT_TRUE(facade.traced("LNQTM-TX CONNECT:TX-CONNECT: There is no request for adding NW-CPU FacIE"));
        EXPECT_FALSE(facade.traced("Adding CPickInfo.Inv IE"));
    }
    for (const bool pickedUpNumber : {true, false})
    {
        SCOPED_TRACE(pickedUpNumber ? "both parties" : "retrieved party only");
        cTestFacade facade;
        // The join's id and the mark that it was received are two separate pieces of state. Both
        // are set here, and both must be gone after the build.
        facade.setCPickJoinInvoke(77);
        facade.setCPickJoinHasReceived();
        auto a = std::make_unique<cUceAnswer>();
        a->m_pickData.m_pickType = 1;
        a->m_pickData.m_partyToRetrieveDisplayInfo.m_numberPresent = 1;
        a->m_pickData.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.setDn("2001");
        if (pickedUpNumber)
        {
            a->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numberPresent = 1;
            a->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.setDn("2003");
        }
        setParam(*a, UCE_MSGPARAM_EXT3_SPICK_SET);
        const Q931::ITU_Message m = built(facade, *a);
        EXPECT_FALSE(facade.hasCPickJoinInvoke());
        EXPECT_FALSE(facade.hasCPickJoinHasReceived());
        // The trace expected for a single party is a prefix of the one for two parties, so this
        // check is what keeps the two rows apart.
        EXPECT_EQ(facade.traced("Adding pickedUpParty."), pickedUpNumber);
        EXPECT_TRUE(facade.traced(pickedUpNumber ? "cPickJoin.rr retrievedParty=2001 pickedUpParty=2003"
                                                 : "cPickJoin.rr retrievedParty=2001 pickedUpParty="));
        // A second CONNECT owes nothing more.
        cTestFacade again;
        // The same ANSWER is built against a facade with no join stored. The pickup data alone
        // produce no result: the debt lives in the facade, not in the ANSWER.
        built(again, *a);
        EXPECT_TRUE(again.traced("LNQTM: CPickJoin has not received."));
    }
}

// The result of this side's call pickup join names the retrieved party:
// the ANSWER's pickup data take both parties and its display the retrieved
// one (the CONNECT names none); the join is answered. A result that cannot
// be read leaves no pickup data and the join still open.
TEST(LnqtmConnectReceived, PickupJoinResultNamesTheRetrievedParty)
{
    // What this library sends for a join of 2001 picked up from 2003.
    cTestFacade joined;
    joined.setCPickJoinInvoke(77);
    joined.setCPickJoinHasReceived();
    auto a = std::make_unique<cUceAnswer>();
    a->m_pickData.m_pickType = 1;
    a->m_pickData.m_partyToRetrieveDisplayInfo.m_numberPresent = 1;
    a->m_pickData.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.setDn("2001");
    a->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numberPresent = 1;
    a->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.setDn("2003");
    setParam(*a, UCE_MSGPARAM_EXT3_SPICK_SET);
    const Q931::ITU_Message sent = built(joined, *a);

    // read is the one switch for all the outcomes below. The member connect shares its name with
    // the helper function, but the initialisers of the table are outside the struct, so
    // connect(...) there still calls the helper.
    struct sCase
    {
        const char* what;
        Q931::ITU_Message connect;
        bool read;
        const char* trace;
    };
    const ASN1::BEREncoded join = qsigtest::proprietaryOperation(LNQTM::LNQ_OP_CPICK_JOIN);
    const sCase cases[] = {
        {"the result as sent", sent, true, "RX-CONNECT:: CPickJoin.Res: retrievedParty= 2001, pickedUpParty= 2003"},
        {"a result without its result part", connect({facilityOf(Q932::RoseRetResult(77))}), false,
         "LNQTM-RX CONNECT:handle_CPickJoin_rr(): Invalid format in CPickJoin.RR operation"},
        {"a result that is no party list",
         connect({facilityOf(Q932::RoseRetResult(77, join, ASN1::Integer(5)))}), false,
         "LNQTM-RX CONNECT:handle_CPickJoin_rr(): decoding failed"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade peer;
        // The id 77 matches the one in each result. The second row's result names no operation, so
        // the stored id is the only thing that can link it to the join.
        peer.setCPickJoinInvoke(77);
        peer.setCPickJoinHasSent();
        const auto got = received(c.connect, peer);
        EXPECT_TRUE(peer.traced(c.trace));
        EXPECT_EQ(peer.hasCPickJoinInvoke(), !c.read);
        EXPECT_EQ(peer.hasCPickJoinHasSent(), !c.read);
        EXPECT_EQ(hasParam(*got, UCE_MSGPARAM_EXT3_SPICK_SET), c.read);
        // After a result that could not be read the pick type keeps its initial 0, and the loop
        // goes on before the numbers are compared.
        EXPECT_EQ(got->m_pickData.m_pickType, c.read ? 1 : 0);
        if (!c.read)
            continue;
        EXPECT_EQ(std::string(got->m_pickData.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.getDn()), "2001");
        EXPECT_EQ(std::string(got->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.getDn()), "2003");
        EXPECT_EQ(std::string(got->m_displayInfo.m_numInfo.m_number.getDn()), "2001");
        EXPECT_TRUE(peer.traced("LNQTM-RX CONNECT:Updating m_partyToRetrieveDisplayInfo into m_displayInfo"));
    }
}

// The answer to a group indication this side sent arrives in the CONNECT.
TEST(LnqtmConnectReceived, GroupIndicationAnswerClearsTheSentInvoke)
{
    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on ? "group indication on" : "group indication off");
        cTestFacade facade;
        // Sent indications for on and off are kept apart, so the same id 31 can be used in both
        // passes. The operation in the answer has to agree with the list the id was stored in.
        if (on)
            facade.setGrpIndOnHasSent(31);
        else
            facade.setGrpIndOffHasSent(31);
        const Q931::ITU_IE answer = facilityOf(Q932::RoseRetResult(
            31, qsigtest::proprietaryOperation(on ? LNQTM::LNQ_OP_GROUP_INDICATION_ON : LNQTM::LNQ_OP_GROUP_INDICATION_OFF),
            ASN1::Integer(0)));
        auto a = std::make_unique<cUceAnswer>();
        ASSERT_TRUE(LNQTM::process_connect(connect({answer}), reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
        EXPECT_FALSE(on ? facade.hasGrpIndOnInvoke(31) : facade.hasGrpIndOffInvoke(31));
    }
}

// The classmarks of a received Lintra-N facility: the do-not-forward mark
// (first classmark octet, top bit) reaches the ANSWER.
TEST(LnqtmConnectReceived, LintraNClassmarksKeepDoNotForward)
{
    for (const bool doNotForward : {true, false})
    {
        SCOPED_TRACE(doNotForward ? "do not forward" : "forwarding allowed");
        // Group 3 of three octets (the third's low bit), groups 4 and 5, octet 6.
        const Bytes marks = {0x03, 0x06, 0x02, 0x00, static_cast<uint8_t>(doNotForward ? 0x81 : 0x80), 0xFE, 0x80, 0x81};
        const Q931::ITU_IE lintraN = facilityOf(
            Q932::RoseInvoke(5, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_LINTRA_N), qsigtest::lintraNArgument({}, marks)));
        cTestFacade facade;
        auto a = std::make_unique<cUceAnswer>();
        // Created before the call and examined after it. The check below wants exactly one
        // classmark line for this ANSWER, so logging it twice would fail as well.
        const cLibraryLines lines;
        ASSERT_TRUE(LNQTM::process_connect(connect({lintraN}), reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
        EXPECT_TRUE(hasParam(*a, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_EQ(lines.with("] UceAnswer classmarks: 0x").size(), 1u);
        // The mask is turned into a bool before it is compared, so the test does not depend on the
        // bit's position. The two passes differ only in the fifth octet, 0x81 against 0x80.
        EXPECT_EQ((a->m_classMarks.classmarks & UCE_CLASSMARK_DO_NOT_FWD) != 0, doNotForward);
    }
}

// The CONNECT takes only the connected number from a Lintra-N facility: one
// that carries nothing else (here only a connected name) is a decoding
// failure, and an intercom call then keeps waiting for its answer.
TEST(LnqtmConnectReceived, LintraNWithOnlyANameIsNotTaken)
{
    // The length 5 covers the 0x80 octet and the four letters. The element is complete in itself;
    // it is refused because of what it is, not because it is cut short.
    const Bytes name = {0x7C, 0x05, 0x80, 'A', 'n', 'n', 'a'};
    const Q931::ITU_IE lintraN = facilityOf(
        Q932::RoseInvoke(5, qsigtest::proprietaryOperation(LNQTM::LNQ_OP_LINTRA_N), qsigtest::lintraNArgument({}, name)));
    cTestFacade facade;
    facade.setIntercomCall(true);
    auto a = std::make_unique<cUceAnswer>();
    // A facility that cannot be decoded does not refuse the CONNECT: the call returns true and the
    // failure shows only in the trace and in what is missing from the ANSWER.
    ASSERT_TRUE(LNQTM::process_connect(connect({lintraN}), reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
    EXPECT_TRUE(facade.traced("RX-CONNECT: Lintra-N IE decoding failure"));
    EXPECT_FALSE(facade.traced("update Lintra-N Info in the ANSWER msg"));
    EXPECT_FALSE(hasParam(*a, UCE_MSGPARAM_EXT3_INTERCOM));
    EXPECT_TRUE(facade.isIntercomCall());
    EXPECT_EQ(a->m_displayInfo.m_namePresent, 0);
}

// A call-completion connection end to end: this side's SETUP (built from
// the scanning service's request) asks for CCBS or CCNR, the peer's CONNECT
// (built from its engine's ANSWER) answers it, and the answer reaches the
// request this side hands on; the connected number stays on the scratch
// ANSWER.
TEST(LnqtmConnectTunnel, CallCompletionRequestAnsweredByThePeersConnect)
{
    struct sCase
    {
        const char* what;
        uint32_t kind;
        bool retain;
        const char* added;
    };
    const sCase cases[] = {
        {"ccbsRequest, service retained", CCS_SVC_CCBS, true, "Added ccbsRequest.RR Operation"},
        {"ccnrRequest, service not retained", CCS_SVC_CCNR, false, "Added ccnrRequest.RR Operation"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same facade sends the request and later reads the CONNECT. Sending stores the invoke
        // id in it, and no test code sets one, so a fresh facade at the end would not recognise
        // the answer.
        cTestFacade sender;
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        req.m_data.m_ccsSipq.m_ccKind = c.kind;
        req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
        req.m_data.m_ccsSipq.m_ccNumberA.m_address.setE164Address("2002");
        req.m_data.m_ccsSipq.m_ccNumberB.setE164Address("3001");
        std::vector<uint8_t> setup;
        // Given a call-completion information request, outgoingQSIG produces a SETUP. Both numbers
        // go in as E.164 addresses, A for the asking party and B for the party asked about.
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), setup, &sender));

        cTestFacade peer;
        auto engineSetup = std::make_unique<cUceSetup>();
        LNQTM::incomingQSIG(setup, reinterpret_cast<cUceBaseMsg*>(engineSetup.get()), &peer, true);
        // This holds for CCNR as well as CCBS, so it does not tell which service was requested.
        // The trace of the result added later does.
        ASSERT_TRUE(peer.hasCcInvoke());
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_displayInfo.m_numberPresent = 1;
        answer->m_displayInfo.m_numInfo.m_number.setDn("3001");
        setParam(*answer, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        if (c.retain)
            setParam(*answer, UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE);
        // This local variable hides the connect helper for the rest of the loop body. Building
        // against the peer facade that read the SETUP is what ties the result to the invoke just
        // received.
        const Q931::ITU_Message connect = built(peer, *answer);
        EXPECT_TRUE(peer.traced(c.added));
        EXPECT_FALSE(c.kind == CCS_SVC_CCNR ? peer.hasCcnrInvoke() : peer.hasCcInvoke()) << "the answered invoke is cleared";

        cUceInfoRequest response;
        response.m_InfoType = RE_CCS_SIPQ;
        ASSERT_TRUE(LNQTM::process_connect(connect, reinterpret_cast<cUceBaseMsg*>(&response), &sender));
        EXPECT_TRUE(sender.traced("LNQTM::process_connect -- handle UceInfoResponse"));
        EXPECT_TRUE(sender.traced("LNQTM-RX CONNECT: CCBS.rr Received")) << "both kinds keep the call-completion id";
        EXPECT_EQ(response.m_data.m_ccsSipq.m_ccsMsgClass, 8);
        EXPECT_EQ(response.m_data.m_ccsSipq.m_operType, CCS_SIPQ_RESP_DELAYED_PROCESSING);
        EXPECT_EQ(response.m_data.m_ccsSipq.m_canRetainService, c.retain ? 1 : 0);
        EXPECT_TRUE(sender.traced(c.retain ? "SIPQ - can retain service is set to true. "
                                           : "SIPQ - can retain service is set to false"));
    }
}

// A cause in a Lintra-N facility (added by the library's own cause and
// facility builders) is no part of a CONNECT: the facility is read for its
// number, classmarks and PNSF only. A cause alone is a decoding failure (an
// intercom call keeps waiting for its answer); next to a connected number
// it is stepped over unseen.
TEST(LnqtmConnectReceived, LintraNCauseIsSteppedOver)
{
    for (const bool withNumber : {false, true})
    {
        SCOPED_TRACE(withNumber ? "a cause and a connected number" : "a cause alone");
        cTestFacade facade;
        facade.setIntercomCall(true);
        std::vector<uint8_t> ies;
        // The cause is added as raw octets to the list, which add_lintra_n then wraps into the
        // facility. Anything appended in between ends up inside the same facility.
        ASSERT_TRUE(LNQTM::add_lintraN_cause(ies, 16, Q931::LOC_PRIVATE_LOCAL));
        // The connected number has length 6: two octets ahead of the digits and the four digits
        // 3002. Placing it after the cause makes the reader get past the cause to find it.
        if (withNumber)
            ies.insert(ies.end(), {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '2'});
        Q931::ITU_Message m(0x08, 0x0001, Q931::CONNECT);
        LNQTM::add_lintra_n(&ies, nullptr, &facade, m, false);
        // Checks that the cause and number went into one Facility element and not beside it;
        // otherwise the test would be reading the number as an ordinary part of the CONNECT.
        ASSERT_EQ(m.NumIEs(), 1);
        auto a = std::make_unique<cUceAnswer>();
        ASSERT_TRUE(LNQTM::process_connect(m, reinterpret_cast<cUceBaseMsg*>(a.get()), &facade));
        EXPECT_FALSE(facade.traced("Lintra-N: CAUSE"));
        EXPECT_EQ(facade.traced("RX-CONNECT: Lintra-N IE decoding failure"), !withNumber);
        EXPECT_EQ(facade.traced("update Lintra-N Info in the ANSWER msg"), withNumber);
        // Only a decoded facility answers the intercom call (no PNSF: refused).
        EXPECT_EQ(hasParam(*a, UCE_MSGPARAM_EXT3_INTERCOM), withNumber);
        EXPECT_EQ(facade.isIntercomCall(), !withNumber);
        EXPECT_EQ(std::string(a->m_displayInfo.m_numInfo.m_number.getDn()), withNumber ? "3002" : "");
    }
}

// The call pickup join result of a built CONNECT encodes each party on its
// own: the retrieved party first (one without a number adds no result and
// the join stays owed), then, announced, the picked-up party under [0] when
// it has a number.
TEST(LnqtmConnectBuilt, PickupJoinResultPartyByParty)
{
    // A null number means that the party is left without one, with m_numberPresent unset. trace is
    // the line that proves which way the encoder went; in the last row it is the refusal to encode
    // the retrieved party.
    struct sCase
    {
        const char* what;
        const char* retrieved;
        const char* pickedUp;
        bool sent;
        const char* trace;
    };
    const sCase cases[] = {
        {"both parties", "2001", "2003", true, "cPickJoin.rr retrievedParty=2001 pickedUpParty=2003"},
        {"retrieved party only", "2001", nullptr, true, "cPickJoin.rr retrievedParty=2001 pickedUpParty="},
        {"retrieved party without a number", nullptr, "2003", false, "encode_partyData(): partyNumber does not exist."},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.setCPickJoinInvoke(77);
        facade.setCPickJoinHasReceived();
        auto a = std::make_unique<cUceAnswer>();
        a->m_pickData.m_pickType = 1;
        if (c.retrieved != nullptr)
        {
            a->m_pickData.m_partyToRetrieveDisplayInfo.m_numberPresent = 1;
            a->m_pickData.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.setDn(c.retrieved);
        }
        if (c.pickedUp != nullptr)
        {
            a->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numberPresent = 1;
            a->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.setDn(c.pickedUp);
        }
        setParam(*a, UCE_MSGPARAM_EXT3_SPICK_SET);
        const Q931::ITU_Message m = built(facade, *a);
        EXPECT_TRUE(facade.traced(c.trace));
        // The picked-up party is announced only once the retrieved one has been encoded. In the
        // last row 2003 is available but is not reached.
        EXPECT_EQ(facade.traced("Adding pickedUpParty."), c.retrieved != nullptr && c.pickedUp != nullptr);
        EXPECT_FALSE(facade.traced("decode_cPickJoinRes()"));
        EXPECT_EQ(facade.hasCPickJoinInvoke(), !c.sent);
        EXPECT_EQ(facade.traced("LNQTM-CONNECT: Generated cPickJoin.rr"), c.sent);
        // Besides having no result to read back, the row skipped here has a null retrieved number,
        // which must not reach the string comparison below.
        if (!c.sent)
            continue;
        // The result's parties as the peer reads them.
        cTestFacade peer;
        peer.setCPickJoinInvoke(77);
        peer.setCPickJoinHasSent();
        const auto got = received(m, peer);
        EXPECT_EQ(got->m_pickData.m_pickType, 1);
        EXPECT_EQ(std::string(got->m_pickData.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.getDn()), c.retrieved);
        EXPECT_EQ(std::string(got->m_pickData.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.getDn()),
                  c.pickedUp != nullptr ? c.pickedUp : "");
    }
}

// The secure-path result of the CONNECT: its two booleans and the bits of
// its BIT STRING follow the call's security type; without a stored invoke
// nothing is added.
TEST(LnqtmConnectBuilt, SecurePathResultFollowsTheCallsSecurityType)
{
    // bits is the BIT STRING looked for in the facility: tag 0x03, length 2, two unused bits, then
    // the value. 0xC0 has its first two bits set for a secure call, and 0x00 has none. It is empty
    // where no result is sent.
    struct sCase
    {
        const char* what;
        bool invoke;
        uint16_t callType;
        Bytes bits;
        const char* trace;
    };
    const sCase cases[] = {
        {"secure call", true, 32, {0x03, 0x02, 0x02, 0xC0}, "Q931::CONNECT with tLSe2e = 1"},
        {"insecure call", true, 64, {0x03, 0x02, 0x02, 0x00}, "Q931::CONNECT with tLSe2e = 0"},
        {"no invoke", false, 32, {}, "NO SpeInvoke Found! Failed to add spe.rr to outgoing Q931::CONNECT"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        if (c.invoke)
            facade.setSpeInvoke(4301);
        facade.setXBrandelCallType(c.callType);
        auto a = std::make_unique<cUceAnswer>();
        const Q931::ITU_Message m = built(facade, *a);
        EXPECT_TRUE(facade.traced("LNQTM-TX CONNECT:FRN2149(SPE) - Try to add spe.rr to outgoing Q931::CONNECT"));
        EXPECT_TRUE(facade.traced(c.trace));
        // True in every row for two reasons: the result just built used up the invoke, or there
        // was none to begin with.
        EXPECT_FALSE(facade.hasSpeInvoke());
        const std::vector<Bytes> ies = elementsOf(m);
        // Lintra-N, the result when there is one, the progress indicator.
        ASSERT_EQ(ies.size(), c.invoke ? 3u : 2u);
        if (!c.invoke)
            continue;
        const Bytes& facility = ies[1];
        EXPECT_EQ(facility[0], 0x1C);
        const bool secure = c.callType == 32;
        // A BER boolean: tag 1, length 1, value. True is written as 0x01 here, and the comparison
        // is on exact octets, so an encoder using another non-zero value would fail.
        const Bytes booleans = {0x01, 0x01, static_cast<uint8_t>(secure ? 0x01 : 0x00)};
        const auto first = std::search(facility.begin(), facility.end(), booleans.begin(), booleans.end());
        // Stops here if the first boolean is missing, since the next search starts three octets
        // past it. That offset is the length of the pattern, so the second match has to be a
        // separate boolean and not the first one counted again.
        ASSERT_NE(first, facility.end());
        EXPECT_NE(std::search(first + 3, facility.end(), booleans.begin(), booleans.end()), facility.end());
        EXPECT_NE(std::search(facility.begin(), facility.end(), c.bits.begin(), c.bits.end()), facility.end());
    }
}

// The diversion records the engine keeps for the CONNECT (data items 20
// and 21) go to the peer: divertingLegInformation1 with its reason
// history, and divertingLegInformation3 that gives the peer its connected
// party.
TEST(LnqtmConnectTunnel, KeptDiversionRecordsCrossTheTunnel)
{
    cTestFacade facade;
    auto a = std::make_unique<cUceAnswer>();
    // The record area has to be initialised before addData is used. Both calls work together with
    // m_pduLength, which is handed over again with every record added.
    a->m_pduInfo.init(a->m_pduLength, cUcePduInfo::kControlValue);
    sNqDivertingLegInformation1 leg1;
    LNQTM::initDivertingLegInformation1(leg1);
    leg1.subscriptionOption = LNQTM::NQ_SUBOPT_WITH_DIVERTED_TO_NR;
    // m_count says how many entries of m_reasons are in use, so it has to agree with the two
    // reasons written below it.
    leg1.m_divRsnHist.m_count = 2;
    leg1.m_divRsnHist.m_reasons[0] = 1;
    leg1.m_divRsnHist.m_reasons[1] = 2;
    leg1.nominatedNr.m_present = 1;
    leg1.nominatedNr.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(leg1.nominatedNr.m_address.m_e164.m_digits, "4001");
    // The record is handed over as an address and a size, so its memory layout is part of the
    // format. A change in a member or in padding would alter the size and stop the test here.
    ASSERT_EQ(sizeof leg1, 304u);
    // addData returns 0 on success. Without the assertion a record that did not fit would only
    // show later as a missing operation.
    ASSERT_EQ(a->m_pduInfo.addData(&leg1, static_cast<uint16_t>(sizeof leg1), cUcePduInfo::PDU_DIVERTING_LEG_INFO_1,
                                   a->m_pduLength),
              0);
    sCisDisplayInfo divertedTo;
    LNQTM::initCisDisplayInfo(divertedTo);
    divertedTo.m_numberPresent = 1;
    // Deliberately not the nominated 4001: the number found at the peer then shows which of the
    // two records it came from.
    divertedTo.m_numInfo.m_number.setDn("4002");
    LNQTM::sNqDivertingLegInformation3 leg3;
    LNQTM::initDivertingLegInformation3(leg3, divertedTo);
    ASSERT_EQ(a->m_pduInfo.addData(&leg3, static_cast<uint16_t>(sizeof leg3), cUcePduInfo::PDU_DIVERTING_LEG_INFO_3,
                                   a->m_pduLength),
              0);
    const Q931::ITU_Message m = built(facade, *a);
    EXPECT_TRUE(facade.traced("LNQTM-TX CONNECT: DivLegInfo1"));
    // The trace names the kept record as the source; the diversion service's own
    // divertingLegInformation3, used in an earlier test, is traced as CF Svc. The two paths can be
    // told apart only by this text.
    EXPECT_TRUE(facade.traced("LNQTM-TX CONNECT: DivLegInfo3(uagate B)"));
    EXPECT_TRUE(facade.isGenerated_Divleg1());

    // The peer awaits the diverted-to party: divertingLegInformation3 takes
    // the number the CONNECT's divertingLegInformation1 nominated.
    cTestFacade peer;
    peer.setReceivedDivLegInfo1(true);
    const auto got = received(m, peer);
    EXPECT_FALSE(peer.isReceived_DivLegInfo1());
    EXPECT_TRUE(peer.traced("LNQTM-RX CONNECT: Entered handle_divertingLegInfo1"));
    EXPECT_TRUE(peer.traced("LNQTM-RX CONNECT: Entered handle_nqDiversionReasonHistory"));
    EXPECT_TRUE(peer.traced("LNQTM-RX CONNECT: Entered handle_divertingLegInfo3"));
    EXPECT_TRUE(hasParam(*got, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    // The nominated 4001 wins over the 4002 of the third record. The peer therefore has to handle
    // divertingLegInformation1 before divertingLegInformation3, or the nominated number would not
    // yet be there to take.
    EXPECT_EQ(std::string(got->m_displayInfo.m_numInfo.m_number.getDn()), "4001");
}
