// Split-mode upgrade messages: body sizes and fields, short bodies refused.
#include "AswoMsg.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AswoMsg, RegistrationIs76BytesWithNameAndCommand)
{
    AswoRegMsg reg("uce1", ASWO_CMD_CLOSE_INTERMEDIATE_CDRS);
    unsigned char buf[100];
    ASSERT_EQ(reg.encode(buf, sizeof(buf)), 76);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf + 4), "uce1");
    int32_t cmd = 0;
    std::memcpy(&cmd, buf + 68, 4);
    EXPECT_EQ(cmd, 3);
    EXPECT_EQ(reg.encode(buf, 75), 0);
}

TEST(AswoMsg, CommandAndAcknowledgementRoundTrip)
{
    AswoCmdMsg cmd;
    cmd.setMsgId(ASWO_CMD_INITIAL_START_REQUEST);
    cmd.setTransactionId(77);
    unsigned char buf[12];
    ASSERT_EQ(cmd.encode(buf, sizeof(buf)), 12);
    AswoCmdMsg got;
    ASSERT_TRUE(got.decode(buf, 12));
    EXPECT_EQ(got.getMsgId(), 4);
    EXPECT_EQ(got.getTransactionId(), 77);
    EXPECT_FALSE(got.decode(buf, 11));

    AswoAckMsg ack(ASWO_ACK_MSG_ID, 1, got.getTransactionId());
    ASSERT_EQ(ack.encode(buf, sizeof(buf)), 12);
    AswoAckMsg back(0, 0, 0);
    ASSERT_TRUE(back.decode(buf, 12));
    EXPECT_EQ(back.getMsgId(), 5);
    EXPECT_EQ(back.getAck(), 1);
    EXPECT_EQ(back.getTransactionId(), 77);
}
