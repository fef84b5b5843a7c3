// Group indication and call pickup: error codes both ways, the answers to
// this side's invokes, and the errors clearing messages carry.
#include "LnqtmGroupIndication.h"
#include "qsigTestFacade.h"
#include "Q931Elements.h"

#include "Lnqtm.h"
#include "RoseDispatch.h"
#include "UceMsgParam.h"
#include "UceRelease.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Checks how the engine's group indication and pickup join codes become QSIG error values and come
// back again, first through the conversion functions alone and then through real messages.
// Outstanding invokes live in the facade: a test stores an invoke id there, feeds in an answer or
// a clearing message, and checks both the converted code and whether the stored id is gone. The
// handlers match an error to its invoke by that id, so it has to be stored before the answer
// arrives. The last test runs the same conversions through whole DISCONNECT and RELEASE messages.
TEST(LnqtmGroupIndication, ErrorCodesBothWays)
{
    // Engine code -> error sent -> code read back.
    struct sCase
    {
        int32_t code;
        uint32_t error;
        int32_t back;
    };
    // The round trip is not one to one: codes 0 and 4 both go out as 1008, and 1008 reads back as
    // 4, so a 0 returns as 4.
    const sCase groupInd[] = {{0, 1008, 4}, {1, 10007, 1}, {2, 10008, 2}, {3, 10009, 3}, {4, 1008, 4}};
    for (const sCase& c : groupInd)
    {
        uint32_t error = 0;
        EXPECT_TRUE(LNQTM::uceGrpIndErrCode_to_nwCpuGrpIndErrCode(static_cast<eGroupIndErrorCode>(c.code), error));
        EXPECT_EQ(error, c.error) << c.code;
        eGroupIndErrorCode back = UCE_GROUP_IND_SUCCESS;
        LNQTM::nwCpuGrpIndErrCode_to_uceGrpIndErrCode(LNQTM::errorValueOf(error), back);
        EXPECT_EQ(back, c.back) << c.code;
    }
    // The join codes have a table of their own. Code 2 is 10006 here but 10008 for a group
    // indication, and the general error 1008 reads back as 5 instead of 4, so the two converters
    // cannot be interchanged.
    const sCase pickJoin[] = {{0, 1008, 5}, {1, 10007, 1}, {2, 10006, 2}, {3, 10009, 3}, {4, 10005, 4}, {5, 1008, 5}};
    for (const sCase& c : pickJoin)
    {
        uint32_t error = 0;
        EXPECT_TRUE(LNQTM::ucePickJoinErrCode_to_nwCpuPickJoinErrCode(static_cast<ePickJoinErrorCode>(c.code), error));
        EXPECT_EQ(error, c.error) << c.code;
        ePickJoinErrorCode back = UCE_PICK_JOIN_SUCCESS;
        LNQTM::nwCpuPickJoinErrCode_to_ucePickJoinErrCode(LNQTM::errorValueOf(error), back);
        EXPECT_EQ(back, c.back) << c.code;
    }
    // 10007 is 06 09 2B 0C 02 88 53 02 01 CE 17; 1008 the INTEGER 02 02 03 F0.
    EXPECT_EQ(LNQTM::errorValueOf(10007).octets(),
              (Bytes{0x06, 0x09, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0xCE, 0x17}));
    // 1008 is 3 * 256 + 240, hence the content octets 03 F0. The object identifier above ends in
    // base 128: 10007 is 78 * 128 + 23, and 78 with the continuation bit set is CE, followed by
    // 17.
    EXPECT_EQ(LNQTM::errorValueOf(1008).octets(), (Bytes{0x02, 0x02, 0x03, 0xF0}));
    // A code outside the table is reported and leaves the error as it was.
    uint32_t error = 77;
    EXPECT_FALSE(LNQTM::uceGrpIndErrCode_to_nwCpuGrpIndErrCode(static_cast<eGroupIndErrorCode>(9), error));
    EXPECT_EQ(error, 77u);
    // A new starting value, itself a valid join error, shows that the refused call neither clears
    // nor replaces what the caller held.
    error = 10005;
    EXPECT_FALSE(LNQTM::ucePickJoinErrCode_to_nwCpuPickJoinErrCode(static_cast<ePickJoinErrorCode>(-1), error));
    EXPECT_EQ(error, 10005u);
}

TEST(LnqtmGroupIndication, AnswersToThisSidesInvokes)
{
    cTestFacade facade;
    facade.setGrpIndOnHasSent(41);
    eGroupIndErrorCode code = UCE_GROUP_IND_SUCCESS;
    // Only 41 is outstanding, so the error for 42 is refused and traced, and 41 stays open for the
    // next answer.
    EXPECT_FALSE(LNQTM::handle_groupIndicationOn_re(Q932::RoseRetError(42, ASN1::Integer(1008)), &facade, code));
    EXPECT_TRUE(facade.traced("Unknown invokeId=42 in GrpIndOn.RE operation"));
    EXPECT_TRUE(LNQTM::handle_groupIndicationOn_re(Q932::RoseRetError(41, LNQTM::NQ_Operation(10008)), &facade, code));
    EXPECT_EQ(code, UCE_GROUP_IND_ERROR_2);
    EXPECT_FALSE(facade.hasGrpIndOnInvoke(41));
    // A result for an id never sent still clears and is accepted.
    EXPECT_TRUE(LNQTM::handle_groupIndicationOn_rr(
        Q932::RoseRetResult(77, LNQTM::NQ_Operation(25), ASN1::Integer(0)), &facade));
    // Unlike the result for the activation above, a result for a deactivation that was never sent
    // is refused.
    EXPECT_FALSE(LNQTM::handle_groupIndicationOff_rr(Q932::RoseRetResult(77), &facade));
    facade.setGrpIndOffHasSent(43);
    // A reject settles the outstanding invoke just as an error does.
    EXPECT_TRUE(LNQTM::handle_groupIndicationOff_rej(Q932::RoseReject(43, Q932::RoseReject::INVOKE_PROBLEM, 1), &facade));
    EXPECT_FALSE(facade.hasGrpIndOffInvoke(43));
    // The pickup join error of the stored invoke.
    facade.setCPickJoinInvoke(50);
    facade.setCPickJoinHasSent();
    ePickJoinErrorCode join = UCE_PICK_JOIN_SUCCESS;
    EXPECT_FALSE(LNQTM::handle_cPickJoinError(Q932::RoseRetError(51, ASN1::Integer(1008)), &facade, join));
    EXPECT_TRUE(facade.hasCPickJoinHasSent()) << "another invoke's error leaves the join open";
    EXPECT_TRUE(LNQTM::handle_cPickJoinError(Q932::RoseRetError(50, LNQTM::NQ_Operation(10005)), &facade, join));
    EXPECT_EQ(join, UCE_PICK_JOIN_ERROR_4);
    EXPECT_FALSE(facade.hasCPickJoinInvoke());
    EXPECT_FALSE(facade.hasCPickJoinHasSent()) << "the answered join is no longer outstanding";
}

TEST(LnqtmGroupIndication, ErrorsOfTheClearingMessages)
{
    // Received: a pickup join error into the RELEASE.
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        // Only the id is stored here, without the sent mark, and the error in the DISCONNECT is
        // still matched.
        facade.setCPickJoinInvoke(50);
        cUceRelease rel;
        Q931::ITU_Message m(0x08, 0x0001, Q931::DISCONNECT);
        m.AddIE(Q931::CauseIE(Q931::LOC_USER, 16));
        m.AddIE(Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetError(50, LNQTM::NQ_Operation(10006))));
        LNQTM::incomingQSIG(m.octets(), reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        // The presence bit and the value are set together: 10006 is row 2 of the join table.
        EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_EXT3_PICK_JOIN_ERROR));
        EXPECT_EQ(rel.m_pickJoinErrorCode, UCE_PICK_JOIN_ERROR_2);
    }
    // Sent: a RELEASE answers the first group indication on received with
    // the engine's error; an engine code of no row goes as 1008.
    for (const auto& [code, value] : std::vector<std::pair<int32_t, Bytes>>{
             {2, {0x06, 0x09, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0xCE, 0x18}}, {7, {0x02, 0x02, 0x03, 0xF0}}})
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        const uint8_t kind = 3;
        facade.setData(LNQTM::FACADE_DATA_GROUP_INDICATION, &kind, 1);
        // The error sent must carry this id, and sending it takes the id off the received list.
        facade.setGrpIndOnHasReceived(60);
        cUceRelease rel;
        rel.m_causeValue = 16;
        setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
        rel.m_groupIndErrorCode = code;
        setParam(rel, UCE_MSGPARAM_EXT3_SPICK_SET);
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &facade));
        const Q931::ITU_Message m(out);
        ASSERT_EQ(m.Type(), Q931::RELEASE);
        // The facility is read at index 1, so the test stops here if the RELEASE has fewer than
        // two elements.
        ASSERT_GE(m.NumIEs(), 2);
        const auto re = Q932::FacilityIE(m.IE(1)).operation(0);
        EXPECT_EQ(re->id(), 60);
        EXPECT_EQ(dynamic_cast<const Q932::RoseRetError*>(re.get())->errorValue().octets(), value) << code;
        EXPECT_FALSE(facade.hasGrpIndOnReceived(60));
        // The fallback is traced for code 7 alone; code 2 has a row, 10008, and must go out
        // without that trace.
        EXPECT_EQ(facade.traced("has no network error, the general error is sent"), code == 7);
    }
}
}  // namespace
