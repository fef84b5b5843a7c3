// Bandwidth-manager answers: round trips of the three answers, refused
// bodies (short, wrong kind, bad entry count), call ids always terminated.
#include "RmMsg.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RmMsg, AnswersRoundTrip)
{
    unsigned char buf[1024];
    cReserveResourceResponse res;
    res.m_modelId = 2;
    res.m_sourceId.m_word[0] = 0x1234;
    std::strcpy(res.m_callId.m_name, "CTX0001");
    res.m_responseCode = 0;
    res.m_asacFlag = 1;
    const int n = encodeRmMsg(res, buf, sizeof(buf));
    // ASAC flag, no entries, no SDPs, no precedence part.
    ASSERT_EQ(n, 72);
    auto got = decodeRmMsg(SRS_RM_RESERVE_RESOURCE_RESPONSE, buf, n);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->getMsgType(), eRmReserveResponse);
    EXPECT_EQ(got->getModelId(), 2);
    EXPECT_STREQ(got->getCallId().m_name, "CTX0001");
    EXPECT_EQ(static_cast<cReserveResourceResponse*>(got.get())->m_asacFlag, 1);

    cUpdateResourceResponse upd;
    upd.m_reservationId.m_word[0] = 99;
    // No SDP, no precedence part.
    ASSERT_EQ(encodeRmMsg(upd, buf, sizeof(buf)), 100);
    auto u = decodeRmMsg(SRS_RM_UPDATE_RESOURCE_RESPONSE, buf, 100);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(static_cast<cUpdateResourceResponse*>(u.get())->m_reservationId.m_word[0], 99u);

    cReleaseResourceResponse rel;
    cReleaseResponse e;
    e.m_responseCode = 3;
    ASSERT_TRUE(rel.addReleaseResponse(e));
    ASSERT_TRUE(rel.addReleaseResponse(e));
    ASSERT_EQ(encodeRmMsg(rel, buf, sizeof(buf)), 60 + 2 * 28);
    auto r = decodeRmMsg(SRS_RM_RELEASE_RESOURCE_RESPONSE, buf, 60 + 2 * 28);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<cReleaseResourceResponse*>(r.get())->getCount(), 2);
}

TEST(RmMsg, BadBodiesAreRefused)
{
    unsigned char buf[256];
    cReserveResourceResponse res;
    std::memset(res.m_callId.m_name, 'x', sizeof(res.m_callId.m_name));
    const int n = encodeRmMsg(res, buf, sizeof(buf));
    // Truncated, or carried under another platform type.
    EXPECT_EQ(decodeRmMsg(SRS_RM_RESERVE_RESOURCE_RESPONSE, buf, n - 1), nullptr);
    EXPECT_EQ(decodeRmMsg(SRS_RM_UPDATE_RESOURCE_RESPONSE, buf, n), nullptr);
    EXPECT_EQ(decodeRmMsg(0x1000064, buf, n), nullptr);
    EXPECT_EQ(decodeRmMsg(SRS_RM_RESERVE_RESOURCE_RESPONSE, nullptr, n), nullptr);
    // A full name comes back terminated.
    auto got = decodeRmMsg(SRS_RM_RESERVE_RESOURCE_RESPONSE, buf, n);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::strlen(got->getCallId().m_name), 15u);
    // An entry count beyond the bound or beyond the body.
    cReleaseResourceResponse rel;
    const int m = encodeRmMsg(rel, buf, sizeof(buf));
    int32_t count = RM_MAX_RELEASE_ENTRIES + 1;
    std::memcpy(buf + 56, &count, 4);
    EXPECT_EQ(decodeRmMsg(SRS_RM_RELEASE_RESOURCE_RESPONSE, buf, m), nullptr);
    count = 1;
    std::memcpy(buf + 56, &count, 4);
    EXPECT_EQ(decodeRmMsg(SRS_RM_RELEASE_RESOURCE_RESPONSE, buf, m), nullptr);
    EXPECT_EQ(encodeRmMsg(rel, buf, 10), 0);
}
