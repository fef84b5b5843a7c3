// Received QSIG decoded into the call engine's SETUP and the call's facade:
// numbers, call-completion, message-waiting, group-indication, secure-path
// and path-replacement invokes, unrecognised operations by interpretation,
// refused messages, and the tunnel's call states.
#include "Lnqtm.h"
#include "LnqtmCallStates.h"
#include "LnqtmMapping.h"
#include "LnqtmPickup.h"
#include "LnqtmTraces.h"
#include "qsigLibraryLines.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
using qsigtest::Bytes;

struct sDecoded
{
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    cTestFacade facade;
    bool result = false;
};

std::unique_ptr<sDecoded> decode(const Bytes& qsig)
{
    auto d = std::make_unique<sDecoded>();
    d->result = LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(d->setup.get()), &d->facade, true);
    return d;
}

TEST(LnqtmIncoming, PlainSetupFillsNumbersAndState)
{
    const auto d = decode(qsigtest::setup({}, "2001", "3001"));
    EXPECT_TRUE(d->result);
    EXPECT_FALSE(d->facade.hasClearCall());
    // The call reference of a received SETUP is stored with its flag inverted.
    EXPECT_EQ(d->facade.getCRV(), 0x8001);
    EXPECT_TRUE(d->facade.hasSetupAck());
    EXPECT_EQ(d->facade.getCallState(), SMFacade::Present);
    EXPECT_EQ(d->setup->m_calledPartyReceived, 1);
    EXPECT_STREQ(d->setup->m_calledParty.m_e164.m_digits, "2001");
    EXPECT_EQ(d->setup->m_calledParty.m_e164.m_natureOfAddress, UCE_NOA_SUBSCRIBER);
    EXPECT_EQ(d->setup->m_calledParty.m_e164.m_numberingPlan, UCE_NP_ISDN);
    EXPECT_STREQ(d->setup->m_callingParty.m_address.m_e164.m_digits, "3001");
    EXPECT_EQ(d->setup->m_callingParty.m_presentationIndicator, 0);
    EXPECT_EQ(d->setup->m_ccCall, 0);
    EXPECT_FALSE(d->facade.checkData(LNQTM::FACADE_DATA_MWI));
}

TEST(LnqtmIncoming, CallCompletionRequests)
{
    struct sCase
    {
        bool ccbs;
        bool canRetain;
    };
    for (const sCase c : {sCase{true, true}, sCase{true, false}, sCase{false, true}})
    {
        const auto d = decode(qsigtest::setup({qsigtest::ccRequest(9, c.ccbs, c.canRetain)}));
        EXPECT_FALSE(d->facade.hasClearCall());
        EXPECT_EQ(d->setup->m_ccCall, c.ccbs ? 1 : 2);
        // The retention goes in its presence bit (below); the request
        // clears the retain data.
        EXPECT_EQ(d->setup->m_ccRetainData, 0u);
        // Both kinds are the call-completion invoke (its answers are found
        // by it); a CCNR request is noted as such too.
        EXPECT_EQ(d->facade.getCcInvoke(), 9);
        EXPECT_EQ(d->facade.getCcnrInvoke(), c.ccbs ? 0 : 9);
        EXPECT_TRUE(d->facade.checkData(LNQTM::FACADE_DATA_CALL_COMPLETION));
        EXPECT_EQ(d->setup->m_callIndependentSignalling, 1);
        EXPECT_EQ(d->setup->m_existingMsgParametersExt2 & 0x300020, c.ccbs ? 0x100020u : 0x200020u);
        EXPECT_EQ((d->setup->m_existingMsgParametersExt3 & 0x800000) != 0, c.canRetain);
    }
}

TEST(LnqtmIncoming, MessageWaitingStoredInTheFacade)
{
    struct sCase
    {
        int op;
        std::string centre;
        int messages;
        int32_t operation;
        int32_t expectedMessages;
    };
    const sCase cases[] = {
        {LNQTM::QSIG_OP_MWI_ACTIVATE, "5000", 3, 1, 3},
        {LNQTM::QSIG_OP_MWI_ACTIVATE, "", -1, 1, LNQTM::sQsigMwiData::NB_OF_MESSAGES_UNKNOWN},
        // A deactivation carries no count: it stays 0, as does a given one.
        {LNQTM::QSIG_OP_MWI_DEACTIVATE, "5000", -1, 2, 0},
        {LNQTM::QSIG_OP_MWI_DEACTIVATE, "5000", 4, 2, 0},
    };
    for (const sCase& c : cases)
    {
        const auto d = decode(qsigtest::setup({qsigtest::mwi(12, c.op, "2001", c.centre, c.messages)}));
        ASSERT_TRUE(d->facade.checkData(LNQTM::FACADE_DATA_MWI)) << c.op;
        LNQTM::sQsigMwiData mwi{};
        ASSERT_EQ(d->facade.m_data.m_dataLength, static_cast<int>(sizeof mwi));
        d->facade.getData(&mwi);
        EXPECT_EQ(mwi.m_mwiOperation, c.operation);
        EXPECT_STREQ(mwi.servedUserNr.m_digits, "2001");
        EXPECT_EQ(mwi.servedUserNr.m_numberingPlan, UCE_NP_ISDN);
        EXPECT_EQ(mwi.mwiService, 1);
        EXPECT_EQ(mwi.m_msgCentrePresent, c.centre.empty() ? 0 : 1);
        EXPECT_STREQ(mwi.msgCentreId.m_digits, c.centre.c_str());
        EXPECT_EQ(mwi.nbOfMessages, c.expectedMessages);
        EXPECT_EQ(d->facade.getCcInvoke(), 12) << "the invoke the answer goes to";
    }
}

TEST(LnqtmIncoming, GroupIndicationSecurePathAndPathReplacement)
{
    const auto d = decode(qsigtest::setup(
        {qsigtest::groupIndicationOn(4, "*55", 17), qsigtest::speInvoke(5, true), qsigtest::prSetup(6, "A12")}));
    EXPECT_FALSE(d->facade.hasClearCall());
    ASSERT_TRUE(d->facade.checkData(LNQTM::FACADE_DATA_GROUP_INDICATION));
    LNQTM::sQsigPick group{};
    ASSERT_TRUE(LNQTM::pickDataOf(*d->setup, group));
    EXPECT_EQ(group.m_pickType, LNQTM::sQsigPick::GROUP_INDICATION_ON);
    EXPECT_STREQ(group.m_destPickGrp.m_grpNumber, "*55");
    EXPECT_EQ(group.m_destPickGrp.m_grpIndex, 17u);
    EXPECT_TRUE(d->facade.hasGrpIndOnReceived(4));
    EXPECT_EQ(d->facade.getSpeInvoke(), 5);
    EXPECT_TRUE(d->facade.isReceived_SpeInv());
    EXPECT_EQ(d->facade.getXBrandelCallType(), 32);
    EXPECT_TRUE(hasParam(*d->setup, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
    EXPECT_STREQ(d->setup->m_prCallIdentity, "A12");

    const auto insecure = decode(qsigtest::setup({qsigtest::speInvoke(5, false)}));
    EXPECT_EQ(insecure->facade.getXBrandelCallType(), 64);
}

// A SETUP's invoke that no row takes goes the way of every mapper's: on an
// interworking call as its element's interpretation says (clearing also
// rejects it), in transit it is passed on untouched.
TEST(LnqtmIncoming, UnrecognisedOperationFollowsInterpretation)
{
    struct sCase
    {
        Q932::Interpretations interpretation;
        bool interworking;
        bool clearCall;
        int rejected;
    };
    for (const sCase c : {sCase{Q932::IAPDU_DISCARD, true, false, 0}, sCase{Q932::IAPDU_CLEAR_CALL, true, true, 1},
                          sCase{Q932::IAPDU_REJECT, true, false, 1}, sCase{Q932::IAPDU_REJECT, false, false, 0},
                          sCase{Q932::IAPDU_CLEAR_CALL, false, false, 0}})
    {
        SCOPED_TRACE(std::to_string(int(c.interpretation)) + (c.interworking ? " interworking" : " transit"));
        auto d = std::make_unique<sDecoded>();
        if (!c.interworking)
            d->facade.clearInterworking();
        d->result = LNQTM::incomingQSIG(
            qsigtest::setup({qsigtest::facility(33, ASN1::Integer(999), ASN1::Null(), c.interpretation)}),
            reinterpret_cast<cUceBaseMsg*>(d->setup.get()), &d->facade, true);
        ASSERT_TRUE(d->result);
        EXPECT_EQ(d->facade.hasClearCall(), c.clearCall);
        EXPECT_EQ(d->facade.numRejectedOperations(), c.rejected);
    }
}

// A refused message is recorded as invalid (cause 97): the next message
// this side sends is a STATUS.
bool refused(cTestFacade& facade)
{
    uint8_t type = 0;
    return facade.getInvalidMessageCause(type) == 97;
}

TEST(LnqtmIncoming, RefusedMessagesAreRecordedAsInvalid)
{
    const Bytes good = qsigtest::setup({qsigtest::mwi(12, LNQTM::QSIG_OP_MWI_ACTIVATE, "2001", "5000", 3)});
    // Cut short at every length: never a crash, a refused message is
    // always recorded as invalid.
    for (std::size_t n = 5; n < good.size(); ++n)
    {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        const auto d = decode(cut);
        // Only a cut exactly between two elements (a complete shorter
        // message whose invokes are whole) passes.
        bool whole = true;
        try
        {
            const Q931::ITU_Message m(cut);
        }
        catch (const std::logic_error&)
        {
            whole = false;
        }
        if (!whole)
        {
            EXPECT_TRUE(refused(d->facade)) << n;
        }
    }
    // A served-user number too long for the record is handed over cut to
    // 31 digits; from an MWI invoke without argument nothing is handed
    // over. The SETUP itself goes on either way.
    const auto longNumber =
        decode(qsigtest::setup({qsigtest::mwi(12, LNQTM::QSIG_OP_MWI_ACTIVATE, std::string(32, '1'), "", 3)}));
    EXPECT_FALSE(refused(longNumber->facade));
    ASSERT_TRUE(longNumber->facade.checkData(LNQTM::FACADE_DATA_MWI));
    LNQTM::sQsigMwiData mwi{};
    longNumber->facade.getData(&mwi);
    EXPECT_EQ(std::string(mwi.servedUserNr.m_digits), std::string(31, '1'));
    EXPECT_TRUE(longNumber->facade.traced("ERROR: Too many IE digits ("));
    EXPECT_STREQ(longNumber->setup->m_calledParty.m_e164.m_digits, "2001");
    const auto noArg = decode(qsigtest::setup(
        {qsigtest::facility(3, ASN1::Integer(LNQTM::QSIG_OP_MWI_ACTIVATE), ASN1::BEREncoded())}));
    EXPECT_FALSE(refused(noArg->facade));
    EXPECT_FALSE(noArg->facade.checkData(LNQTM::FACADE_DATA_MWI));
    // Nothing at all.
    cTestFacade facade;
    EXPECT_FALSE(LNQTM::incomingQSIG({}, nullptr, &facade, true));
    EXPECT_EQ(facade.getCallState(), SMFacade::NullState);
}

// The dummy call reference (length 0) is a call reference of its own: a
// FACILITY under it is mapped; only where the value is read (a SETUP's
// reference is kept) is it refused.
TEST(LnqtmIncoming, DummyCallReferenceIsReadOnlyWhereTheValueIsNeeded)
{
    struct sCase
    {
        const char* name;
        Bytes body;
        bool refused;
        const char* trace;
    };
    const sCase cases[] = {
        {"FACILITY", {0x08, 0x00, 0x62}, false, "Received QSIG FACILITY"},
        {"SETUP", {0x08, 0x00, 0x05, 0xA1}, true, "LNQTM--Exception: INSUFFICIENT_DATA "},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        LNQTM::decodeTunnelledMessage(c.body.data(), c.body.size(), reinterpret_cast<cUceBaseMsg*>(setup.get()),
                                      &facade);
        EXPECT_EQ(refused(facade), c.refused);
        EXPECT_TRUE(facade.traced(c.trace));
    }
}

TEST(LnqtmIncoming, CallStateTransitions)
{
    using S = SMFacade;
    struct sCase
    {
        S::CallStates from;
        uint8_t type;
        S::CallStates recv;
        S::CallStates xmit;
    };
    const sCase cases[] = {
        {S::NullState, Q931::SETUP, S::Present, S::Initiated},
        {S::Initiated, Q931::ALERTING, S::Delivered, S::Initiated},
        {S::Initiated, Q931::CALL_PROCEEDING, S::Proceeding, S::Initiated},
        {S::Initiated, Q931::CONNECT, S::Active, S::Initiated},
        {S::Proceeding, Q931::PROGRESS, S::Delivered, S::Proceeding},
        {S::Delivered, Q931::CONNECT, S::Active, S::Delivered},
        {S::Present, Q931::ALERTING, S::Present, S::Received},
        {S::Present, Q931::CONNECT, S::Present, S::Active},
        {S::Received, Q931::CONNECT, S::Received, S::Active},
        {S::Active, Q931::DISCONNECT, S::Disconnect, S::Disconnect},
        {S::Disconnect, Q931::RELEASE, S::Release, S::Release},
        {S::Release, Q931::RELEASE_COMPLETE, S::NullState, S::NullState},
        {static_cast<S::CallStates>(5), Q931::FACILITY, S::NullState, S::NullState},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(LNQTM::receiveTransition(c.from, c.type), c.recv) << int(c.from) << " " << int(c.type);
        EXPECT_EQ(LNQTM::transmitTransition(c.from, c.type), c.xmit) << int(c.from) << " " << int(c.type);
    }
}

// One object per state, the same one every time; a stored value outside
// the machine gets the unknown state's object, whose own number is 0.
TEST(LnqtmIncoming, CallStateObjects)
{
    using S = SMFacade;
    for (const S::CallStates state : {S::NullState, S::Initiated, S::Proceeding, S::Delivered, S::Present, S::Received,
                                      S::Active, S::Disconnect, S::Release})
    {
        const LNQTM::SIPQ_Transition& object = LNQTM::SIPQ_Transition::getState(state);
        EXPECT_EQ(object.thisState(), state);
        EXPECT_EQ(&LNQTM::SIPQ_Transition::getState(state), &object);
    }
    const LNQTM::SIPQ_Transition& unknown = LNQTM::SIPQ_Transition::getState(static_cast<S::CallStates>(5));
    EXPECT_NE(dynamic_cast<const LNQTM::SIPQ_Unknown*>(&unknown), nullptr);
    EXPECT_EQ(unknown.thisState(), S::NullState);
    EXPECT_EQ(unknown.recv(Q931::DISCONNECT), S::Disconnect);
    EXPECT_EQ(unknown.xmit(Q931::RELEASE), S::Release);
    EXPECT_EQ(unknown.recv(Q931::SETUP), S::NullState);
    // A CALL PROCEEDING sent in Present, and a further DISCONNECT in
    // Disconnect, keep the state.
    EXPECT_EQ(LNQTM::SIPQ_Transition::getState(S::Present).xmit(Q931::CALL_PROCEEDING), S::Present);
    EXPECT_EQ(LNQTM::SIPQ_Transition::getState(S::Disconnect).recv(Q931::DISCONNECT), S::Disconnect);
}

TEST(LnqtmIncoming, TandemModeDropsOwedAnswersOnLaterStates)
{
    cTestFacade facade;
    facade.clearInterworking();
    facade.setCallState(SMFacade::Initiated);
    facade.ClearCall(5, 0, 0);
    facade.AddRejectedOperation(7);
    Q931::ITU_Message connect(0x08, 0x8001, Q931::CONNECT);
    EXPECT_TRUE(LNQTM::incomingQSIG(connect.octets(), nullptr, &facade, true));
    EXPECT_EQ(facade.getCallState(), SMFacade::Active);
    EXPECT_FALSE(facade.hasClearCall());
    EXPECT_EQ(facade.numRejectedOperations(), 0);
    Q931::ITU_Message callProc(0x08, 0x8001, Q931::CALL_PROCEEDING);
    EXPECT_FALSE(LNQTM::incomingQSIG(callProc.octets(), nullptr, &facade, false));
}
// Whether a received message goes on to the call engine follows its QSIG
// type: CALL PROCEEDING and CONNECT ACKNOWLEDGE never, a RELEASE only with
// a call-engine RELEASE, every other type always; the state moves either
// way. An empty body decodes nothing, is traced at error severity and
// leaves the state.
TEST(LnqtmIncoming, ResultByTheReceivedType)
{
    using S = SMFacade;
    struct sCase
    {
        const char* name;
        uint8_t type;
        S::CallStates from;
        bool withMessage;
        bool result;
        S::CallStates to;
    };
    const sCase cases[] = {
        {"call proceeding", Q931::CALL_PROCEEDING, S::Initiated, true, false, S::Proceeding},
        {"connect acknowledge", Q931::CONNECT_ACKNOWLEDGE, S::Active, true, false, S::Active},
        {"progress", Q931::PROGRESS, S::Proceeding, true, true, S::Delivered},
        {"notify", Q931::NOTIFY, S::Active, true, true, S::Active},
        {"release without an engine message", Q931::RELEASE, S::Active, false, false, S::Release},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.setCallState(c.from);
        auto setup = std::make_unique<cUceSetup>();
        const Q931::ITU_Message m(0x08, 0x8001, c.type);
        EXPECT_EQ(LNQTM::incomingQSIG(m.octets(), c.withMessage ? reinterpret_cast<cUceBaseMsg*>(setup.get()) : nullptr,
                                      &facade, true),
                  c.result);
        EXPECT_EQ(facade.getCallState(), c.to);
    }
    cTestFacade facade;
    facade.setCallState(S::Active);
    EXPECT_FALSE(LNQTM::incomingQSIG({}, nullptr, &facade, true));
    EXPECT_EQ(facade.getCallState(), S::Active);
    ASSERT_EQ(facade.m_errors.size(), 1u);
    EXPECT_EQ(facade.m_errors[0], "EXITING incomingQSIG No QSIG Message -- nothing incoming, why am I here!");
}

// A SETUP built from the elements in their order (call reference 5).
Bytes setupOf(const std::vector<Bytes>& elements)
{
    Q931::ITU_Message m(0x08, 0x0005, Q931::SETUP);
    for (const Bytes& e : elements)
        m.AddIE(qsigtest::raw(e));
    return m.octets();
}

TEST(LnqtmIncoming, SetupElementsIntoTheEngineSetup)
{
    const Bytes called = {0x70, 0x05, 0xC1, '2', '0', '0', '1'};
    const Bytes calling = {0x6C, 0x06, 0x21, 0x80, '3', '0', '0', '1'};
    const Bytes speechBearer = {0x04, 0x03, 0x80, 0x90, 0xA3};
    const Bytes ciscBearer = {0x04, 0x02, 0xA8, 0x80};
    const Bytes ciscChannel = {0x18, 0x01, 0xAC};
    const Bytes channel = {0x18, 0x03, 0xA9, 0x83, 0x81};
    struct sCase
    {
        const char* name;
        std::vector<Bytes> ies;
        bool callingNumber;
        bool marked;
        bool channel;
    };
    const sCase cases[] = {
        {"called number only", {called}, false, false, false},
        {"both numbers and a channel", {speechBearer, channel, calling, called}, true, false, true},
        {"call-independent bearer", {ciscBearer, calling, called}, true, true, false},
        {"call-independent channel", {speechBearer, ciscChannel, calling, called}, true, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto d = decode(setupOf(c.ies));
        const cUceSetup& s = *d->setup;
        EXPECT_EQ(d->facade.getCRV(), 0x8005);
        EXPECT_TRUE(hasParam(s, UCE_MSGPARAM_CALLED_PARTY));
        EXPECT_EQ(s.m_existingMsgParametersExt2 & 0x14, 0x14u);
        EXPECT_STREQ(s.m_receivedCalledNumber.m_digits, "2001");
        EXPECT_EQ(s.m_receivedCalledNumber.m_natureOfAddress, UCE_NOA_SUBSCRIBER);
        // The display always carries a number and a name, empty and out of
        // area when the SETUP has none.
        EXPECT_TRUE(hasParam(s, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_EQ(s.m_displayInfo.m_numberPresent, 1);
        EXPECT_EQ(s.m_displayInfo.m_namePresent, 1);
        EXPECT_EQ(s.m_displayInfo.m_nameInfo.m_outOfArea, 1);
        EXPECT_EQ(hasParam(s, UCE_MSGPARAM_CALLING_PARTY), c.callingNumber);
        EXPECT_EQ(std::string(s.m_displayInfo.m_numInfo.m_number.getDn()), c.callingNumber ? "3001" : "");
        EXPECT_EQ(s.m_displayInfo.m_numInfo.m_outOfArea, c.callingNumber ? 0 : 1);
        if (!c.callingNumber)
        {
            // The empty number names no plan and no nature.
            EXPECT_EQ(s.m_displayInfo.m_numInfo.m_numberingPlan, UCE_NP_UNKNOWN);
            EXPECT_EQ(s.m_displayInfo.m_numInfo.m_noa, UCE_NOA_UNKNOWN);
            EXPECT_EQ(s.m_displayInfo.m_numInfo.m_priv, 0);
        }
        EXPECT_EQ(s.m_callIndependentSignalling, c.marked ? 1 : 0);
        EXPECT_EQ((s.m_existingMsgParametersExt & 0x4000) != 0, c.marked);
        EXPECT_EQ(hasParam(s, UCE_MSGPARAM_EXT2_SIPQ_CALLER), c.marked);
        EXPECT_EQ(s.m_sipqIndicator, c.marked ? 2 : 0);
        EXPECT_EQ(d->facade.hasChannel(), c.channel);
    }
}

TEST(LnqtmIncoming, CallIndependentMarkingLeavesRecognisedRequests)
{
    const Bytes ciscBearer = {0x04, 0x02, 0xA8, 0x80};
    // A call-completion request recognises the connection itself; a
    // message-waiting one leaves it to the marking.
    const auto cc = decode(qsigtest::setup({qsigtest::raw(ciscBearer), qsigtest::ccRequest(5, true, false)}));
    EXPECT_EQ(cc->setup->m_callIndependentSignalling, 1);
    EXPECT_FALSE(cc->facade.traced("LNQTM-SETUP[CISC]-Unrecognized but marked"));
    EXPECT_EQ(cc->setup->m_ccCall, 1);
    // Its CALL PROCEEDING names no B-channel.
    std::vector<uint8_t> qsig;
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &cc->facade));
    EXPECT_EQ(qsig, (Bytes{0x08, 0x02, 0x80, 0x01, 0x02, 0x18, 0x01, 0xAC}));
    // A call's SETUP gets a B-channel.
    const auto call = decode(setupOf({{0x70, 0x02, 0xC1, '9'}}));
    qsig.clear();
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, qsig, &call->facade));
    EXPECT_EQ(qsig, (Bytes{0x08, 0x02, 0x80, 0x05, 0x02, 0x18, 0x03, 0x81, 0x83, 0x81}));
    const auto mwi =
        decode(qsigtest::setup({qsigtest::raw(ciscBearer), qsigtest::mwi(6, LNQTM::QSIG_OP_MWI_ACTIVATE, "2001", "", 3)}));
    EXPECT_EQ(mwi->setup->m_callIndependentSignalling, 1);
    EXPECT_TRUE(mwi->facade.checkData(LNQTM::FACADE_DATA_MWI));
}

// The element count of a received body is the library's own line: written
// straight to the platform trace at the signalling manager's information
// flag for a message the codec reads, never through the facade, and not at
// all while that flag is off.
TEST(LnqtmIncoming, TheElementCountIsTracedAsTheLibrarysOwnLine)
{
    struct sCase
    {
        const char* what;
        Bytes qsig;
        bool flagOn;
        int count;
        const char* line;  // null: no count line
    };
    const Bytes called = {0x70, 0x02, 0xC1, '9'};
    const Bytes bearer = {0x04, 0x03, 0x80, 0x90, 0xA3};
    const sCase cases[] = {
        {"two elements", setupOf({bearer, called}), true, 2, "] Found 2 operations"},
        {"no element", setupOf({}), true, 0, "] Found 0 operations"},
        {"not a message", Bytes{0x08, 0x05}, true, 0, nullptr},
        {"information flag off", setupOf({bearer, called}), false, 2, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const cLibraryLines lines(c.flagOn);
        int count = -1;
        LNQTM::mimeNumOfFacilityIEs(c.qsig, count);
        EXPECT_EQ(count, c.count);
        const std::vector<std::string> found = lines.with("Found ");
        ASSERT_EQ(found.size(), c.line != nullptr ? 1u : 0u);
        if (c.line != nullptr)
        {
            EXPECT_EQ(found[0].rfind("[INFO: qtunnel_", 0), 0u) << found[0];
            EXPECT_EQ(found[0].substr(found[0].find(']')), c.line);
            EXPECT_EQ(lines.facilityOf("Found "), SIPCMN_TRACE_FACILITY);
        }
    }
}

// A classmark word named bit by bit in the library's own line, in the
// order of the names, each followed by a blank.
TEST(LnqtmIncoming, ClassmarksAreTracedAsTheLibrarysOwnLine)
{
    const cLibraryLines lines;
    LNQTM::trace_uce_classmarks("UceAnswer classmarks",
                                UCE_CT_NOT_ALLOWED | UCE_CLASSMARK_EXTERNAL_CALL | UCE_CLASSMARK_DO_NOT_FWD);
    const std::vector<std::string> found = lines.with("UceAnswer classmarks");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("[INFO: qtunnel_", 0), 0u) << found[0];
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%x",
                  static_cast<unsigned>(UCE_CT_NOT_ALLOWED | UCE_CLASSMARK_EXTERNAL_CALL | UCE_CLASSMARK_DO_NOT_FWD));
    EXPECT_EQ(found[0].substr(found[0].find(']')),
              std::string("] UceAnswer classmarks: ") + bits +
                  " means (UCE_CLASSMARK_EXTERNAL_CALL UCE_CT_NOT_ALLOWED UCE_CLASSMARK_DO_NOT_FWD )");
    const cLibraryLines off(false);
    LNQTM::trace_uce_classmarks("UceAnswer classmarks", UCE_CT_NOT_ALLOWED);
    EXPECT_TRUE(off.with("classmarks").empty());
}

TEST(LnqtmIncoming, SetupElementsKeptForTheQsigSideAndUnexpectedOnes)
{
    const Bytes bearer = {0x04, 0x03, 0x80, 0x90, 0xA3};
    const Bytes progress = {0x1E, 0x02, 0x81, 0x83};
    const Bytes category = {0x32, 0x01, 0x07};
    const auto d = decode(setupOf({bearer, progress, {0x27, 0x01, 0xF9}, {0x95}, category, {0x70, 0x02, 0xC1, '9'}}));
    Bytes kept = bearer;
    kept.insert(kept.end(), progress.begin(), progress.end());
    kept.insert(kept.end(), category.begin(), category.end());
    EXPECT_EQ(Bytes(d->facade.m_data.m_pss1Data, d->facade.m_data.m_pss1Data + d->facade.m_data.m_pss1Length), kept);
    EXPECT_EQ(d->setup->m_notificationIndicator, 0x79);
    EXPECT_FALSE(d->facade.traced("Unexpected IE"));

    const auto odd = decode(setupOf({{0x94}, category, {0x29, 0x01, 0x00}, {0x70, 0x02, 0xC1, '9'}}));
    EXPECT_FALSE(odd->facade.traced("Type=50")) << "a party category in codeset 4 is ignored silently";
    EXPECT_TRUE(odd->facade.traced("RX SETUP: Unexpected IE, Type=41, Size=1, Ignored"));
}
}  // namespace

namespace
{
// A Notification indicator reaches the call engine's SETUP only with a
// description the engine names with the same meaning; a malformed one
// refuses the message.
TEST(LnqtmIncoming, SetupNotificationOnlyWithTheEnginesMeaning)
{
    struct sCase
    {
        const char* name;
        Bytes element;
        bool present;
        int32_t indicator;
        uint8_t invalidCause;
    };
    const sCase cases[] = {
        {"remote hold", {0x27, 0x01, 0xF9}, true, 121, 0},
        {"call is diverting", {0x27, 0x01, 0xFB}, true, 123, 0},
        {"user resumed", {0x27, 0x01, 0x81}, true, 1, 0},
        {"bearer service change", {0x27, 0x01, 0x82}, false, 0, 0},
        {"no final octet", {0x27, 0x01, 0x79}, false, 0, 97},
    };
    for (const sCase& c : cases)
    {
        const auto d = decode(setupOf({c.element, {0x70, 0x02, 0xC1, '9'}}));
        EXPECT_EQ(hasParam(*d->setup, UCE_MSGPARAM_NOTIFICATION_INDICATOR), c.present) << c.name;
        EXPECT_EQ(d->setup->m_notificationIndicator, c.indicator) << c.name;
        uint8_t type = 0;
        EXPECT_EQ(d->facade.getInvalidMessageCause(type), c.invalidCause) << c.name;
    }
}
}  // namespace

namespace
{
// A called number longer than an address holds keeps its first 31 digits
// (with a trace) and the SETUP goes on.
TEST(LnqtmIncoming, LongCalledNumberCutTo31Digits)
{
    const std::string digits = "12345678901234567890123456789012345";
    Bytes called = {0x70, static_cast<uint8_t>(1 + digits.size()), 0xC1};
    called.insert(called.end(), digits.begin(), digits.end());
    const auto d = decode(setupOf({called}));
    EXPECT_TRUE(d->result);
    uint8_t type = 0;
    EXPECT_EQ(d->facade.getInvalidMessageCause(type), 0);
    EXPECT_STREQ(d->setup->m_calledParty.m_e164.m_digits, digits.substr(0, 31).c_str());
    EXPECT_STREQ(d->setup->m_receivedCalledNumber.m_digits, digits.substr(0, 31).c_str());
    EXPECT_EQ(d->setup->m_calledParty.m_addressType, 1);
    EXPECT_TRUE(hasParam(*d->setup, UCE_MSGPARAM_CALLED_PARTY));
    EXPECT_TRUE(d->facade.traced("ERROR: Too many IE digits (" + digits + "), truncated to (" + digits.substr(0, 31) + ")"));
}
}  // namespace
