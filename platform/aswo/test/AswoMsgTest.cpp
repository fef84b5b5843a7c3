// Split-mode upgrade messages: body sizes and fields, short bodies refused.
#include "AswoMsg.h"
#include "InterNodeMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(AswoMsg, RegistrationIs76BytesWithNameAndCommand)
{
    AswoRegMsg reg("uce1", ASWO_CMD_CLOSE_INTERMEDIATE_CDRS);
    unsigned char buf[100];
    ASSERT_EQ(reg.encode(buf, sizeof(buf)), 76);
    // Reading the name as a C string also relies on encode() having put a zero byte after it.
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
    cmd.setTransId(77);
    unsigned char buf[12];
    ASSERT_EQ(cmd.encode(buf, sizeof(buf)), 12);
    AswoCmdMsg got;
    ASSERT_TRUE(got.decode(buf, 12));
    // The plain numbers here and below pin the values on the wire, so renumbering a constant fails
    // the test.
    EXPECT_EQ(got.getMsgId(), 4);
    EXPECT_EQ(got.getTransId(), 77);
    // The refused decode leaves got unchanged, which is why its transaction id is still 77 for the
    // acknowledgement below.
    EXPECT_FALSE(got.decode(buf, 11));

    AswoAckMsg ack(ASWO_ACK_MSG_ID, 1, got.getTransId());
    ASSERT_EQ(ack.encode(buf, sizeof(buf)), 12);
    AswoAckMsg back(0, 0, 0);
    ASSERT_TRUE(back.decode(buf, 12));
    EXPECT_EQ(back.getMsgId(), 5);
    EXPECT_EQ(back.getAck(), 1);
    EXPECT_EQ(back.getTransId(), 77);
}

TEST(AswoMsg, InterNodeMessageCarriesASplitNodeBufferWhole)
{
    std::vector<char> data(InterNodeMsg::MAX_DATA, 'x');
    // A first byte unlike the rest makes data shifted by a byte show up in the memcmp.
    data[0] = 19;
    InterNodeMsg out;
    ASSERT_TRUE(out.setData(data.data(), static_cast<int>(data.size())));
    out.setAck(1);
    const std::vector<char> body = out.encode();
    EXPECT_EQ(body.size(), data.size() + InterNodeMsg::HEAD_SIZE);
    InterNodeMsg in;
    ASSERT_TRUE(in.decode(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(in.getAck(), 1);
    ASSERT_EQ(in.getLength(), InterNodeMsg::MAX_DATA);
    EXPECT_EQ(std::memcmp(in.getData(), data.data(), data.size()), 0);

    // Too much data is refused; a body shorter than its head says, or with
    // a negative length, is not read.
    EXPECT_FALSE(out.setData(data.data(), InterNodeMsg::MAX_DATA + 1));
    // One byte less leaves room for 32775 data bytes while the head still says 32776.
    EXPECT_FALSE(in.decode(body.data(), static_cast<int>(body.size()) - 1));
    std::vector<char> bad = body;
    const int32_t negative = -5;
    // Offset 4 holds the length; the acknowledgement flag before it stays valid, so only the
    // length can cause the refusal.
    std::memcpy(bad.data() + 4, &negative, 4);
    EXPECT_FALSE(in.decode(bad.data(), static_cast<int>(bad.size())));
    // 7 bytes cannot hold the 8-byte head, so this is refused before the length is read.
    EXPECT_FALSE(in.decode(body.data(), 7));
}

TEST(AswoMsg, UpgradeMessagingResponseRoundTripAndShortBodyRefused)
{
    SmuComRspMsg rsp(1);
    unsigned char buf[8];
    ASSERT_EQ(rsp.encode(buf, sizeof buf), SmuComRspMsg::BODY_SIZE);
    // The refused encode writes nothing, so buf still holds the first encoding for the decode
    // below.
    EXPECT_EQ(rsp.encode(buf, 7), 0);
    SmuComRspMsg got;
    ASSERT_TRUE(got.decode(buf, 8));
    EXPECT_EQ(got.getResp(), 1);
    EXPECT_EQ(got.getMsgId(), SmuComRspMsg::MSG_ID);
    EXPECT_FALSE(got.decode(buf, 7));
}
