// Lawful-intercept release record: its 112-byte body, the number cut to
// 31 characters, short or foreign bodies refused.
#include "LeaCdcMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(LeaCdcMsg, ReleaseRecordRoundTripsIn112Bytes)
{
    LeaCdcMsgRelease rel;
    rel.setEventTime(1700000000, 250);
    rel.setCallSide(0);
    rel.setSignalingType(LEA_SIGNALING_SIP);
    rel.setReleaseCause(16);
    rel.pktEmBcId().nullify();
    rel.setReleasingPartyNumber(std::string(40, '7').c_str());
    unsigned char buf[120];
    ASSERT_EQ(rel.encode(buf, sizeof buf), 112);
    EXPECT_EQ(rel.encode(buf, 111), 0);
    int32_t kind = 0;
    std::memcpy(&kind, buf, 4);
    EXPECT_EQ(kind, 4);
    LeaCdcMsgRelease got;
    ASSERT_TRUE(got.decode(buf, 112));
    EXPECT_EQ(got.getEventTimeSec(), 1700000000);
    EXPECT_EQ(got.getEventTimeUsec(), 250);
    EXPECT_EQ(got.getSignalingType(), 1);
    EXPECT_EQ(got.getReleaseCause(), 16);
    EXPECT_TRUE(got.getPktEmBcId().isNull());
    EXPECT_EQ(std::string(got.getReleasingPartyNumber()), std::string(31, '7'));
    EXPECT_FALSE(got.decode(buf, 111));
    buf[0] = 5;
    EXPECT_FALSE(got.decode(buf, 112));
}
