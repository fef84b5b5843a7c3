// The endpoint-contact record's TLV form: bytes, round trip, unknown tags
// skipped, malformed lengths refused.
#include "XdmEndpointContact.h"

#include <gtest/gtest.h>

#include <vector>

TEST(XdmEndpointContact, EncodesFourItems)
{
    XdmEndpointContact_t r;
    r.setEpId(1234);
    r.setContactId(7);
    r.setConnPath(2);
    r.setConnHdl(-1);
    unsigned char buf[64] = {};
    ASSERT_EQ(r.encode(buf, sizeof buf), 40);
    EXPECT_EQ(buf[0], 40);
    EXPECT_EQ(buf[4], XdmEndpointContact_t::TAG_EP_ID);
    EXPECT_EQ(buf[5], 4);
    EXPECT_EQ(buf[9] | (buf[10] << 8), 1234);
    EXPECT_EQ(buf[31], XdmEndpointContact_t::TAG_CONN_HDL);
    EXPECT_EQ(buf[36], 0xFF);
    EXPECT_EQ(r.encode(buf, 39), 0);

    XdmEndpointContact_t back;
    ASSERT_TRUE(back.decode(buf, 40));
    EXPECT_EQ(back.getEpId(), 1234);
    EXPECT_EQ(back.getContactId(), 7);
    EXPECT_EQ(back.getConnPath(), 2);
    EXPECT_EQ(back.getConnHdl(), -1);
}

TEST(XdmEndpointContact, MalformedEncodingsAreRefused)
{
    XdmEndpointContact_t r;
    r.setEpId(5);
    unsigned char buf[64] = {};
    const int n = r.encode(buf, sizeof buf);
    XdmEndpointContact_t back;
    EXPECT_FALSE(back.decode(buf, static_cast<std::size_t>(n) - 1));   // total beyond the buffer
    std::vector<unsigned char> cut(buf, buf + n);
    cut[5] = 200;   // first item longer than the record
    EXPECT_FALSE(back.decode(cut.data(), cut.size()));
    cut[5] = 4;
    cut[4] = 99;    // unknown tag: skipped
    ASSERT_TRUE(back.decode(cut.data(), cut.size()));
    EXPECT_EQ(back.getEpId(), 0);
}
