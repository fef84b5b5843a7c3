// The SETUP of the connections this node opens, read back by the receiving
// side's decoder: message waiting from the facade's record, call completion
// from the scanning service's request.
#include "Lnqtm.h"
#include "LnqtmCallDiversion.h"
#include "LnqtmPickup.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Q931Message.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceProgress.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
using Bytes = std::vector<uint8_t>;

LNQTM::sQsigNumber number(const std::string& digits, int32_t plan = UCE_NP_ISDN, int32_t noa = UCE_NOA_SUBSCRIBER)
{
    LNQTM::sQsigNumber n{};
    std::memcpy(n.m_digits, digits.data(), std::min<std::size_t>(digits.size(), 31));
    n.m_numberingPlan = plan;
    n.m_natureOfAddress = noa;
    return n;
}

TEST(LnqtmOutgoing, MessageWaitingSetupReadsBackAsSent)
{
    struct sCase
    {
        const char* name;
        int32_t operation;
        bool centre;
        int32_t messages;
        int32_t expectedMessages;
        LNQTM::sQsigNumber served;
    };
    const sCase cases[] = {
        {"activation with a count", 1, true, 3, 3, number("2001")},
        {"activation without a count", 1, true, LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN,
         LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN, number("2001", UCE_NP_ISDN, UCE_NOA_INTERNATIONAL)},
        {"deactivation, the count left out", 2, false, 7, 0,
         number("3001", UCE_NP_PRIVATE, UCE_NOA_UNKNOWN)},
        {"served user of 31 digits", 1, true, 1, 1, number(std::string(31, '9'))},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade sender;
        LNQTM::sQsigMwiData mwi{};
        mwi.m_mwiOperation = c.operation;
        mwi.servedUserNr = c.served;
        mwi.mwiService = 1;
        mwi.m_msgCentrePresent = c.centre ? 1 : 0;
        if (c.centre)
            mwi.msgCentreId = number("5000");
        mwi.nbOfMessages = c.messages;
        sender.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        std::vector<uint8_t> qsig;
        qsig.clear();  // output only: no QSIG carried in
        ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &sender));
        EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::SETUP);
        EXPECT_EQ(sender.m_data.m_callState, SMFacade::Initiated);
        EXPECT_EQ(sender.m_data.m_crv, 0x0123);
        EXPECT_EQ(sender.m_data.m_mwiInvoke, 4097);

        cTestFacade receiver;
        auto setup = std::make_unique<cUceSetup>();
        EXPECT_TRUE(LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(setup.get()), &receiver, true));
        EXPECT_FALSE(receiver.hasClearCall());
        ASSERT_TRUE(receiver.checkData(LNQTM::FACADE_DATA_MWI));
        LNQTM::sQsigMwiData got{};
        receiver.getData(&got);
        EXPECT_EQ(got.m_mwiOperation, c.operation);
        EXPECT_STREQ(got.servedUserNr.m_digits, c.served.m_digits);
        EXPECT_EQ(got.servedUserNr.m_numberingPlan, c.served.m_numberingPlan);
        EXPECT_EQ(got.servedUserNr.m_natureOfAddress, c.served.m_natureOfAddress);
        // The message centre is always sent; a record without one sends
        // an empty number.
        EXPECT_EQ(got.m_msgCentrePresent, 1);
        EXPECT_STREQ(got.msgCentreId.m_digits, c.centre ? "5000" : "");
        EXPECT_EQ(got.nbOfMessages, c.expectedMessages);
        EXPECT_EQ(receiver.m_data.m_ccInvoke, 4097) << "the invoke the answer goes to";
        EXPECT_EQ(receiver.m_data.m_crv, 0x8123) << "the flag inverted";
        EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, c.served.m_digits);
        EXPECT_STREQ(setup->m_callingParty.m_address.m_e164.m_digits, c.centre ? "5000" : "");
    }
}

// The message-waiting invokes as sent: activation with the served user,
// basic service 1, the message centre and the number of messages;
// deactivation with the first three only, whatever the record holds.
TEST(LnqtmOutgoing, MessageWaitingArgumentsAsSent)
{
    struct sCase
    {
        const char* what;
        int32_t operation;
        int32_t service;
        int32_t messages;
        int64_t invoked;
        std::vector<uint8_t> identifiers;  // of the argument's elements
        const char* trace;
    };
    const sCase cases[] = {
        {"activation", 1, 1, 3, LNQTM::QSIG_OP_MWI_ACTIVATE, {0xA1, 0x0A, 0xA1, 0x83},
         "LNQTM-SETUP: Generated mwiActivate.inv 5000 => 2001"},
        {"activation of an unknown count", 1, 1, LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN,
         LNQTM::QSIG_OP_MWI_ACTIVATE, {0xA1, 0x0A, 0xA1, 0x83}, "LNQTM-SETUP: Generated mwiActivate.inv 5000 => 2001"},
        {"deactivation with a count and another service", 2, 7, 4, LNQTM::QSIG_OP_MWI_DEACTIVATE, {0xA1, 0x0A, 0xA1},
         "LNQTM-SETUP: Generated mwiDeactivate.inv 5000 => 2001"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade sender;
        LNQTM::sQsigMwiData mwi{};
        mwi.m_mwiOperation = c.operation;
        mwi.servedUserNr = number("2001");
        mwi.mwiService = c.service;
        mwi.m_msgCentrePresent = 1;
        mwi.msgCentreId = number("5000");
        mwi.nbOfMessages = c.messages;
        sender.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        std::vector<uint8_t> qsig;
        ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &sender));
        EXPECT_TRUE(sender.traced(c.trace));
        const Q931::ITU_Message m(qsig);
        const Q932::FacilityIE facility(m.IE(3));
        ASSERT_EQ(facility.interpretation(), Q932::IAPDU_REJECT);
        const auto component = facility.operation(0);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        ASSERT_NE(invoke, nullptr);
        EXPECT_EQ(invoke->operation().intValue(), c.invoked);
        const ASN1::BEREncoded argument = invoke->argument();
        std::vector<uint8_t> identifiers;
        for (std::size_t i = 0; i < argument.numSubfields(); ++i)
            identifiers.push_back(argument.Subfield(i).identifier());
        EXPECT_EQ(identifiers, c.identifiers);
        EXPECT_EQ(argument.Subfield(1).intValue(), 1) << "basic service";
        if (c.operation == 1)
        {
            EXPECT_EQ(argument.Subfield(3).intValue(), c.messages);
        }
        // From the message centre to the served user.
        EXPECT_EQ(m.IE(5).octets(), (Bytes{0x6C, 0x06, 0x41, 0x80, '5', '0', '0', '0'}));
        EXPECT_EQ(m.IE(6).octets(), (Bytes{0x70, 0x05, 0xC1, '2', '0', '0', '1'}));
        // The message-waiting builder called on its own gives the same
        // elements.
        cTestFacade direct;
        direct.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        Q931::ITU_Message built(0x08, 0, 0);
        ASSERT_TRUE(LNQTM::generate_cisc_setup_for_mwi(&direct, nullptr, built));
        EXPECT_EQ(qsigtest::elementsOf(built), qsigtest::elementsOf(m));
    }
}

TEST(LnqtmOutgoing, CallCompletionSetupReadsBackAsSent)
{
    for (const bool ccbs : {true, false})
    {
        cTestFacade sender;
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        sUceInfoCcsSipq& ccs = req.m_data.m_ccsSipq;
        ccs.m_ccKind = ccbs ? CCS_SVC_CCBS : CCS_SVC_CCNR;
        ccs.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
        ccs.m_ccNumberA.m_address.setE164Address("2002", UCE_NP_ISDN, UCE_NOA_NATIONAL);
        ccs.m_ccNumberB.setE164Address("3001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
        ccs.m_canRetainService = ccbs ? 1 : 0;
        std::vector<uint8_t> qsig;
        qsig.clear();  // output only: no QSIG carried in
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), qsig, &sender)) << ccbs;
        // Both kinds keep the id as the call-completion invoke, so that the
        // answer is found by it, and mark the connection's data.
        EXPECT_EQ(sender.m_data.m_ccInvoke, 4097);
        EXPECT_TRUE(sender.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION));

        cTestFacade receiver;
        auto setup = std::make_unique<cUceSetup>();
        LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(setup.get()), &receiver, true);
        EXPECT_FALSE(receiver.hasClearCall());
        EXPECT_EQ(setup->m_ccCall, ccbs ? 1 : 2);
        EXPECT_NE(setup->m_existingMsgParametersExt2 & (ccbs ? 0x100000u : 0x200000u), 0u);
        EXPECT_EQ(setup->m_existingMsgParametersExt2 & (ccbs ? 0x200000u : 0x100000u), 0u);
        EXPECT_NE(setup->m_existingMsgParametersExt3 & 0x800000u, 0u) << "can-retain-service is always offered";
        EXPECT_EQ(setup->m_ccRetainData, 0u) << "the request clears it";
        EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "3001");
        EXPECT_STREQ(setup->m_callingParty.m_address.m_e164.m_digits, "2002");
        EXPECT_EQ(setup->m_callingParty.m_address.m_e164.m_natureOfAddress, UCE_NOA_NATIONAL);
    }
}

// A call-completion request of another kind opens the connection with its
// numbers but asks for nothing.
TEST(LnqtmOutgoing, CallCompletionSetupOfAnotherKindCarriesNoRequest)
{
    cTestFacade sender;
    cUceInfoRequest req;
    req.m_InfoType = RE_CCS_SIPQ;
    sUceInfoCcsSipq& ccs = req.m_data.m_ccsSipq;
    ccs.m_ccKind = 3;
    ccs.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
    ccs.m_ccNumberA.m_address.setE164Address("2002", UCE_NP_ISDN, UCE_NOA_NATIONAL);
    ccs.m_ccNumberB.setE164Address("3001", UCE_NP_ISDN, UCE_NOA_SUBSCRIBER);
    std::vector<uint8_t> qsig;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), qsig, &sender));
    const Q931::ITU_Message m(qsig);
    std::vector<uint8_t> ids;
    for (int i = 0; i < m.NumIEs(); ++i)
        ids.push_back(m.IE(i).Id());
    EXPECT_EQ(ids, (std::vector<uint8_t>{0xA1, 0x04, 0x18, 0x1E, 0x6C, 0x70, 0x94, 0x31}));
    EXPECT_FALSE(sender.traced("ccnrRequest.inv"));
}

// The SETUP of a network call pickup connection: with the pickup record the
// group indication goes in it, from the source group to the request's
// called number, and the connection is marked as a pickup one; without the
// record only the basic elements and the transit counter remain.
TEST(LnqtmOutgoing, PickupSetupCarriesTheGroupIndication)
{
    const std::vector<Bytes> head = {{0xA1}, {0x04, 0x02, 0xA8, 0x80}, {0x18, 0x01, 0xAC}};
    const std::vector<Bytes> tail = {{0x94}, {0x31, 0x01, 0x80}};
    for (const bool withRecord : {true, false})
    {
        SCOPED_TRACE(withRecord ? "with the pickup record" : "without it");
        cTestFacade sender;
        auto req = std::make_unique<cUceInfoRequest>();
        req->m_InfoType = REQ_NWCPU;
        LNQTM::sQsigPick pick{};
        std::strcpy(pick.m_srcPickGrp.m_grpNumber, "61");
        pick.m_srcPickGrp.m_grpIndex = 1;
        std::strcpy(pick.m_destPickGrp.m_grpNumber, "62");
        pick.m_destPickGrp.m_grpIndex = 2;
        LNQTM::setPickOf(*req, pick);
        req->m_data.m_nwCpu.m_pickData.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_OFF;
        req->m_data.m_nwCpu.m_spickSet = withRecord ? 1 : 0;
        req->m_data.m_nwCpu.m_pickCalledAddress.setE164Address("4001", 0, 0);
        std::vector<uint8_t> qsig;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(req.get()), qsig, &sender));
        EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::SETUP);
        const std::vector<Bytes> ies = qsigtest::elementsOf(Q931::ITU_Message(qsig));
        EXPECT_EQ(sender.checkData(LNQTM::FACADE_DATA_GROUP_INDICATION), withRecord);
        if (!withRecord)
        {
            std::vector<Bytes> basic = head;
            basic.insert(basic.end(), tail.begin(), tail.end());
            EXPECT_EQ(ies, basic);
            continue;
        }
        ASSERT_EQ(ies.size(), 9u);
        EXPECT_EQ(std::vector<Bytes>(ies.begin(), ies.begin() + 3), head);
        EXPECT_EQ(ies[3][0], 0x1C);
        EXPECT_EQ(ies[4], (Bytes{0x1E, 0x02, 0x81, 0x83}));
        // The group's number: presentation allowed, user-provided and
        // verified.
        EXPECT_EQ(ies[5], (Bytes{0x6C, 0x04, 0x00, 0x81, '6', '1'}));
        EXPECT_EQ(ies[6], (Bytes{0x70, 0x05, 0x80, '4', '0', '0', '1'}));
        EXPECT_EQ(std::vector<Bytes>(ies.begin() + 7, ies.end()), tail);
    }
}

// An information request of a kind that has no invoke of its own still
// opens the call-independent connection: the basic elements and the
// transit counter, nothing else.
TEST(LnqtmOutgoing, OtherInformationRequestOpensABareConnection)
{
    cTestFacade sender;
    auto req = std::make_unique<cUceInfoRequest>();
    req->m_InfoType = 5;
    std::vector<uint8_t> qsig;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(req.get()), qsig, &sender));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::SETUP);
    const std::vector<Bytes> expected = {{0xA1}, {0x04, 0x02, 0xA8, 0x80}, {0x18, 0x01, 0xAC}, {0x94}, {0x31, 0x01, 0x80}};
    EXPECT_EQ(qsigtest::elementsOf(Q931::ITU_Message(qsig)), expected);
    EXPECT_FALSE(sender.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION));
    EXPECT_FALSE(sender.checkData(LNQTM::FACADE_DATA_GROUP_INDICATION));
}

// The elements every call-independent SETUP carries around its invoke.
TEST(LnqtmOutgoing, CallIndependentSetupElements)
{
    const std::vector<Bytes> head = {{0xA1}, {0x04, 0x02, 0xA8, 0x80}, {0x18, 0x01, 0xAC}};
    const std::vector<Bytes> tail = {{0x94}, {0x31, 0x01, 0x80}};
    for (const bool mwiCall : {true, false})
    {
        SCOPED_TRACE(mwiCall ? "message waiting" : "call completion");
        cTestFacade sender;
        std::vector<uint8_t> qsig;
        cUceInfoRequest req;
        if (mwiCall)
        {
            LNQTM::sQsigMwiData mwi{};
            mwi.m_mwiOperation = 1;
            mwi.servedUserNr = number("2001");
            mwi.nbOfMessages = 2;
            sender.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
            ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &sender));
        }
        else
        {
            req.m_InfoType = RE_CCS_SIPQ;
            req.m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCNR;
            req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
            req.m_data.m_ccsSipq.m_ccNumberA.m_address.setE164Address("2002");
            req.m_data.m_ccsSipq.m_ccNumberB.setE164Address("3001");
            ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), qsig, &sender));
        }
        const std::vector<Bytes> ies = qsigtest::elementsOf(Q931::ITU_Message(qsig));
        ASSERT_EQ(ies.size(), 9u);
        EXPECT_EQ(std::vector<Bytes>(ies.begin(), ies.begin() + 3), head);
        EXPECT_EQ(ies[3][0], 0x1C);
        EXPECT_EQ(ies[4], (Bytes{0x1E, 0x02, 0x81, 0x83}));
        EXPECT_EQ(ies[5][0], 0x6C);
        EXPECT_EQ(ies[6][0], 0x70);
        EXPECT_EQ(std::vector<Bytes>(ies.begin() + 7, ies.end()), tail);
        if (!mwiCall)
        {
            // A later request of the scanning service on the connection
            // now matches its data: its deactivation releases it.
            cUceInfoRequest later = req;
            later.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_DEACTIVATION;
            qsig.clear();
            ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&later), qsig, &sender));
            EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::RELEASE);
        }
    }
}

// An information request on a connection whose data hold a message-waiting
// record opens it with the message-waiting SETUP, whatever the request asks:
// the record decides what the connection is for.
TEST(LnqtmOutgoing, InformationRequestOfAMessageWaitingConnectionBuildsItsSetup)
{
    for (const int32_t infoType : {RE_CCS_SIPQ, REQ_NWCPU})
    {
        SCOPED_TRACE(infoType);
        cTestFacade sender;
        LNQTM::sQsigMwiData mwi{};
        mwi.m_mwiOperation = 2;
        mwi.servedUserNr = number("2001");
        mwi.m_msgCentrePresent = 1;
        mwi.msgCentreId = number("5000");
        sender.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        auto req = std::make_unique<cUceInfoRequest>();
        req->m_InfoType = infoType;
        req->m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCBS;
        req->m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
        std::vector<uint8_t> qsig;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(req.get()), qsig, &sender));
        EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::SETUP);
        EXPECT_TRUE(sender.traced("LNQTM-SETUP: Generated mwiDeactivate.inv 5000 => 2001"));
        EXPECT_FALSE(sender.traced("ccbsRequst.inv"));
        EXPECT_EQ(sender.m_data.m_mwiInvoke, 4097);
        EXPECT_FALSE(sender.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION));

        cTestFacade receiver;
        auto setup = std::make_unique<cUceSetup>();
        LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(setup.get()), &receiver, true);
        ASSERT_TRUE(receiver.checkData(LNQTM::FACADE_DATA_MWI));
        LNQTM::sQsigMwiData got{};
        receiver.getData(&got);
        EXPECT_EQ(got.m_mwiOperation, 2);
        EXPECT_STREQ(got.servedUserNr.m_digits, "2001");
    }
}

// Past the SETUP of a call-independent connection and before its answer,
// the kind of connection decides alone: a call-completion one is released
// by the requests that end it, whatever the request's type, and left alone
// quietly on the others; any other connection only traces.
TEST(LnqtmOutgoing, InformationRequestInAnotherStateFollowsTheConnectionsKind)
{
    struct sCase
    {
        const char* name;
        int dataId;
        int32_t infoType;
        int32_t operType;
        SMFacade::CallStates state;
        uint8_t sent;  // 0: nothing
        const char* trace;
    };
    const sCase cases[] = {
        {"call completion, its own type", LNQTM::FACADE_DATA_CALL_COMPLETION, RE_CCS_SIPQ,
         CCS_SIPQ_REQ_DEACTIVATION, SMFacade::Received, Q931::RELEASE, nullptr},
        {"call completion, a pickup type", LNQTM::FACADE_DATA_CALL_COMPLETION, REQ_NWCPU, CCS_SIPQ_REQ_DEACTIVATION,
         SMFacade::Delivered, Q931::RELEASE, nullptr},
        {"call completion, a pickup type, no ending", LNQTM::FACADE_DATA_CALL_COMPLETION, REQ_NWCPU,
         CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS, SMFacade::Proceeding, 0, nullptr},
        {"pickup", LNQTM::FACADE_DATA_GROUP_INDICATION, RE_CCS_SIPQ, CCS_SIPQ_REQ_DEACTIVATION, SMFacade::Delivered,
         0, "unrecongnized operType of CISC call NWCPU,ignored  and callState= 4"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        const uint8_t record = 1;
        facade.setData(c.dataId, &record, 1);
        facade.setCallState(c.state);
        cUceInfoRequest req;
        req.m_InfoType = c.infoType;
        req.m_data.m_ccsSipq.m_operType = c.operType;
        std::vector<uint8_t> qsig;
        EXPECT_EQ(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), qsig, &facade), c.sent != 0);
        EXPECT_EQ(LNQTM::qsigMessageType(qsig), c.sent);
        EXPECT_EQ(facade.traced("unrecongnized operType of CISC call"), c.trace != nullptr);
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace));
        }
    }
}

TEST(LnqtmOutgoing, NothingToBuild)
{
    // No record, a call past its SETUP, a request of another kind.
    cTestFacade empty;
    std::vector<uint8_t> qsig{1, 2, 3};
    qsig.clear();  // output only: no QSIG carried in
    EXPECT_FALSE(LNQTM::outgoingQSIG(nullptr, qsig, &empty));
    EXPECT_TRUE(qsig.empty());
    cTestFacade active;
    LNQTM::sQsigMwiData mwi{};
    mwi.m_mwiOperation = 1;
    active.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
    active.setCallState(SMFacade::Active);
    qsig.clear();  // output only: no QSIG carried in
    EXPECT_FALSE(LNQTM::outgoingQSIG(nullptr, qsig, &active));
    cTestFacade later;
    cUceInfoRequest req;
    req.m_InfoType = RE_CCS_SIPQ;
    req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_DEACTIVATION;
    qsig.clear();  // output only: no QSIG carried in
    EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), qsig, &later));
    EXPECT_EQ(later.m_data.m_callState, SMFacade::NullState);
    qsig.clear();  // output only: no QSIG carried in
    EXPECT_FALSE(LNQTM::outgoingQSIG(nullptr, qsig, nullptr));
}
}  // namespace

namespace
{
TEST(LnqtmTandem, CarriedQsigGoesOnUnderThisLegsCallReference)
{
    // A SETUP carrying a QSIG SETUP: tandem mode, a new call reference.
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    std::vector<uint8_t> qsig = Q931::ITU_Message(0x08, 0x8077, Q931::SETUP).octets();
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &facade));
    EXPECT_FALSE(facade.isInterworking());
    // Adapted for transit: Sending complete after the header, a transit
    // counter of 1 in codeset 4 at the end.
    EXPECT_EQ(qsig, (std::vector<uint8_t>{0x08, 0x02, 0x01, 0x23, 0x05, 0xA1, 0x94, 0x31, 0x01, 0x81}));
    EXPECT_EQ(facade.getCallState(), SMFacade::Initiated);
    // Passed on: CALL PROCEEDING goes no further.
    qsig = Q931::ITU_Message(0x08, 0x0077, Q931::CALL_PROCEEDING).octets();
    cUceFacility facility;
    EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&facility), qsig, &facade));
    // A malformed carried body is refused with its traces.
    qsig = {0x08, 0x02, 0x00};
    EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&facility), qsig, &facade));
    EXPECT_TRUE(facade.traced("qtunnel-Exception accepting QSIG data: "));
    EXPECT_TRUE(facade.traced("LVL1:qtunnel: Data 08 02 00 "));
    // An engine RELEASE carrying a CONNECT in a state up to 9: the QSIG is
    // dropped and a clearing message built instead.
    cTestFacade active;
    active.clearInterworking();
    active.setCallState(SMFacade::Delivered);
    active.gotChannel();
    qsig = Q931::ITU_Message(0x08, 0x0077, Q931::CONNECT).octets();
    cUceRelease rel;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), qsig, &active));
    EXPECT_TRUE(active.traced("The type of QSIG msg inside uce msg is not compatible, ignore it"));
    EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::DISCONNECT);
}

TEST(LnqtmTandem, CarriedMessagesThatGoNoFurtherStillMoveTheState)
{
    // (state, carried QSIG, engine message) -> state after; nothing is sent.
    struct sCase
    {
        SMFacade::CallStates state;
        uint8_t carried;
        int32_t engine;
        SMFacade::CallStates after;
    };
    const sCase cases[] = {
        {SMFacade::Active, Q931::RELEASE, UCE_MSGTYPE_PROGRESS, SMFacade::Release},
        {SMFacade::Received, Q931::RELEASE, UCE_MSGTYPE_ANSWER, SMFacade::Release},
        {SMFacade::Present, Q931::CALL_PROCEEDING, UCE_MSGTYPE_ADDRCOMPL, SMFacade::Present},
        {SMFacade::Received, Q931::CONNECT_ACKNOWLEDGE, UCE_MSGTYPE_ANSWER, SMFacade::Received},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.carried));
        cTestFacade facade;
        facade.clearInterworking();
        facade.setCallState(c.state);
        auto progress = std::make_unique<cUceProgress>();
        auto answer = std::make_unique<cUceAnswer>();
        auto addrCompl = std::make_unique<cUceAddrCompl>();
        const void* msg = c.engine == UCE_MSGTYPE_PROGRESS ? static_cast<const void*>(progress.get())
                          : c.engine == UCE_MSGTYPE_ANSWER ? static_cast<const void*>(answer.get())
                                                           : static_cast<const void*>(addrCompl.get());
        std::vector<uint8_t> qsig = Q931::ITU_Message(0x08, 0x0077, c.carried).octets();
        EXPECT_FALSE(LNQTM::outgoingQSIG(static_cast<const cUceBaseMsg*>(msg), qsig, &facade));
        EXPECT_EQ(facade.getCallState(), c.after);
        EXPECT_TRUE(facade.traced("LVL1:Successfully translate UCE:"));
    }
}

TEST(LnqtmTandem, FlaggedSetupIsMappedHere)
{
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    setParam(*setup, UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING);
    std::vector<uint8_t> qsig = Q931::ITU_Message(0x08, 0x8077, Q931::SETUP).octets();
    LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &facade);
    EXPECT_TRUE(facade.isInterworking());
    EXPECT_TRUE(facade.traced("outgoingQSIG: INTERWORKING forced, clear QSIG MIME"));
    // Forced, but the carried body cannot be read: the call is released.
    cTestFacade broken;
    qsig = {0x08, 0x02, 0x80, 0x77, 0x05, 0x70, 0x09};
    EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &broken));
    EXPECT_EQ(broken.m_data.m_releaseCause, 63);
}

TEST(LnqtmTandem, RedirectedSetupIsMappedHere)
{
    // (redirect counter, diversion record (bit 0, counter on arrival), hunt
    // group terminal) -> interworking forced.
    struct sCase
    {
        const char* what;
        int32_t counter;
        bool record;
        uint8_t recordFlags;
        int32_t counterOnArrival;
        bool huntGroup;
        bool forced;
    };
    const sCase cases[] = {
        {"not redirected", 0, false, 0, 0, false, false},
        {"redirected, no record", 2, false, 0, 0, false, true},
        {"redirected since arrival", 2, true, 1, 1, false, true},
        {"record without its flag", 2, true, 0, 2, false, true},
        {"not since arrival", 2, true, 1, 2, false, false},
        {"not since arrival, hunt-group terminal", 2, true, 1, 2, true, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        if (c.counter != 0)
        {
            setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
            setup->m_redirectingInfo.redirectCounter = c.counter;
        }
        if (c.huntGroup)
            setParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
        if (c.record)
        {
            // The record of 280 octets as the call engine hands it back: the
            // flags in its first octet, the hop counter on arrival as 32 bits
            // at octet 8.
            uint8_t record[280] = {};
            record[0] = c.recordFlags;
            const auto onArrival = static_cast<uint32_t>(c.counterOnArrival);
            std::memcpy(record + 8, &onArrival, sizeof onArrival);
            setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
            ASSERT_EQ(setup->m_pduInfo.addData(record, sizeof record, cUcePduInfo::eTLV_SIPQ_CallDiversion,
                                               setup->m_pduLength),
                      0);
        }
        std::vector<uint8_t> qsig = Q931::ITU_Message(0x08, 0x8077, Q931::SETUP).octets();
        LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &facade);
        EXPECT_EQ(facade.isInterworking(), c.forced);
        EXPECT_EQ(facade.traced("outgoingQSIG: INTERWORKING forced, clear QSIG MIME"), c.forced);
    }
}

// A redirected SETUP that is also flagged and comes from the SRS signalling
// manager: the redirection is judged first, then the two reasons that force
// interworking whatever it was, then the forcing itself.
TEST(LnqtmTandem, TheRedirectionIsTracedBeforeTheReasonsThatForceInterworking)
{
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
    setup->m_redirectingInfo.redirectCounter = 2;
    setParam(*setup, UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING);
    setup->m_smType = 4;
    std::vector<uint8_t> qsig = Q931::ITU_Message(0x08, 0x8077, Q931::SETUP).octets();
    LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(setup.get()), qsig, &facade);
    const char* const order[] = {
        "outgoingQSIG: Call has been redirected",
        "outgoingQSIG: force INTERWORKING due to UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING flag",
        "outgoingQSIG: Signaling Manager is UCE_SRS_SM, force INTERWORKING",
        "outgoingQSIG: force INTERWORKING for forwarded call",
    };
    std::size_t from = 0;
    for (const char* text : order)
    {
        std::size_t at = from;
        while (at < facade.m_traces.size() && facade.m_traces[at] != text)
            ++at;
        ASSERT_LT(at, facade.m_traces.size()) << "\"" << text << "\" missing or out of order";
        from = at + 1;
    }
}

TEST(LnqtmTandem, ASetupDivertedBeforeItArrivedPassesUnlessDivertedHere)
{
    // The SETUP arrives diverted twice (divertingLegInformation2 with
    // counter 2); its mapping here keeps the counter on arrival in the
    // diversion record of the engine SETUP. When the engine's SETUP for the
    // next leg shows the same counter, the received QSIG passes (tandem);
    // a further diversion here forces interworking, which the SETUP's own
    // invoke makes impossible: the call is cleared with cause 63.
    const ASN1::BEREncoded divLeg2 = ASN1::BEREncoded::make(
        ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{ASN1::Integer(2), ASN1::Integer(2, ASN1::TAG_ENUMERATED)});
    const Bytes received = qsigtest::setup({qsigtest::facility(7, ASN1::Integer(LNQTM::QSIG_OP_DIVLEG_INFO2), divLeg2)});
    const auto in = qsigtest::decodeSetup(received);
    ASSERT_TRUE(in->result);
    ASSERT_EQ(in->setup->m_redirectingInfo.redirectCounter, 2);
    struct sCase
    {
        int32_t counterNow;
        bool forced;
    };
    for (const sCase c : {sCase{2, false}, sCase{3, true}})
    {
        SCOPED_TRACE(c.counterNow);
        auto next = std::make_unique<cUceSetup>(*in->setup);
        next->m_redirectingInfo.redirectCounter = c.counterNow;
        cTestFacade facade;
        Bytes qsig = received;
        EXPECT_EQ(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(next.get()), qsig, &facade), !c.forced);
        EXPECT_EQ(facade.isInterworking(), c.forced);
        EXPECT_EQ(facade.traced("Indicates No MHLGTerminaldata, TANDEM"), !c.forced);
        EXPECT_EQ(facade.traced("outgoingQSIG: force INTERWORKING for forwarded call"), c.forced);
        EXPECT_EQ(facade.m_data.m_releaseCause, c.forced ? 63 : 0);
    }
}

TEST(LnqtmOutgoing, CompletedTransferReleasesThisLeg)
{
    // (information type, carried QSIG) -> a release with cause 31 requested.
    struct sCase
    {
        int32_t type;
        bool carried;
        bool released;
    };
    const sCase cases[] = {{UCE_MWCI_CALL_TRANSFER_SUCCESS, false, true},
                           {UCE_MWCI_CALL_TRANSFER_SUCCESS, true, false},
                           {UCE_MWCI_CALL_TRANSFER_REQ, false, false}};
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        facade.gotChannel();
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = c.type;
        std::vector<uint8_t> qsig;
        if (c.carried)
            qsig = Q931::ITU_Message(0x08, 0x0077, Q931::FACILITY).octets();
        LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(mwci.get()), qsig, &facade);
        EXPECT_EQ(facade.hasRelease(), c.released) << c.type << c.carried;
        EXPECT_EQ(facade.isUceReleased(), c.released) << c.type << c.carried;
        if (c.released)
        {
            EXPECT_EQ(facade.m_data.m_releaseCause, 31);
            // The clearing message goes out at once.
            EXPECT_EQ(LNQTM::qsigMessageType(qsig), Q931::DISCONNECT);
        }
    }
}
}  // namespace
