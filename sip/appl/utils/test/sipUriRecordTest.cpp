// Items of the Request-URI record: the order and width of the written items,
// a round trip through a string pool, the room check, tags the writer never
// writes, unknown tags and damaged items on reading.
#include "sipShmTestEnv.h"
#include "sipUriRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kAreaSize = 1000;
constexpr int kType = DYN_SHM_CALL_APPL;

class SipUriRecordTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (OvflStrPool == nullptr)
            OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 20);
        static std::vector<char> area(4 * kAreaSize);
        gStrPoolBaseAddrArray[0][kType] = area.data();
    }
    void SetUp() override { m_pool.InitPool(1, kAreaSize, kType, 4); }
    void TearDown() override { m_pool.FreeOverflow(); }

    // The tags of the items in a buffer, in order, up to the end item.
    static std::vector<int> tags(const std::vector<char>& buffer, int length)
    {
        std::vector<int> out;
        for (int at = 0; at + 4 <= length;)
        {
            int16_t head[2];
            std::memcpy(head, buffer.data() + at, 4);
            out.push_back(head[0]);
            at += 4 + head[1];
        }
        return out;
    }
    static void item(std::vector<char>& b, int16_t tag, const void* value, int16_t len)
    {
        const int16_t head[2] = {tag, len};
        b.insert(b.end(), reinterpret_cast<const char*>(head), reinterpret_cast<const char*>(head) + 4);
        b.insert(b.end(), static_cast<const char*>(value), static_cast<const char*>(value) + len);
    }

    cStrPool m_pool;
};
} // namespace

TEST_F(SipUriRecordTest, OnlyFlagsAndHostWriteTheNumbersAndTheEnd)
{
    cSipUrl url;
    url.InitDynStr();
    url.m_flags = cSipUrl::FLAG_SIPS;
    std::strcpy(url.m_host, "example.com");
    std::vector<char> buffer(200);
    char* cursor = buffer.data();
    int room = static_cast<int>(buffer.size());
    int written = 0;
    ASSERT_EQ(url.encode(m_pool, cursor, room, written), 0);
    EXPECT_EQ(tags(buffer, written), (std::vector<int>{1, 3, 5, 14, 10, 10000}));
    EXPECT_EQ(written, 8 + (4 + 12) + 6 + 8 + 8 + 4);
    EXPECT_EQ(room, 200 - written);
    EXPECT_EQ(cursor, buffer.data() + written);

    // Too little room: the first item already fails.
    char small[7];
    cursor = small;
    room = sizeof(small);
    written = 0;
    EXPECT_EQ(url.encode(m_pool, cursor, room, written), 1);
    EXPECT_EQ(written, 0);
}

TEST_F(SipUriRecordTest, RoundTripThroughThePool)
{
    cSipUrl url;
    url.InitDynStr();
    url.m_flags = cSipUrl::FLAG_SIPS | cSipUrl::FLAG_LR;
    std::strcpy(url.m_user, "alice%23");
    std::strcpy(url.m_host, "10.0.0.1");
    url.m_port = 5061;
    std::strcpy(url.m_transport, "tls");
    url.m_number = 7;
    url.m_uriParamNumber = -3;
    std::strcpy(url.m_text16, "sixteen");
    url.m_otherParams.SetWithNull(m_pool, "foo=bar;x");
    url.m_poolText20.SetWithNull(m_pool, "twenty");
    std::vector<char> buffer(600);
    char* cursor = buffer.data();
    int room = static_cast<int>(buffer.size());
    int written = 0;
    ASSERT_EQ(url.encode(m_pool, cursor, room, written), 0);
    EXPECT_EQ(tags(buffer, written), (std::vector<int>{1, 2, 3, 5, 7, 14, 10, 12, 16, 20, 10000}));

    cSipUrl back;
    back.InitDynStr();
    const char* in = buffer.data();
    int count = written + 10;  // bytes after the end item are left alone
    EXPECT_EQ(back.decode(m_pool, in, count), written);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(back.m_flags, url.m_flags);
    EXPECT_STREQ(back.m_user, "alice%23");
    EXPECT_STREQ(back.m_host, "10.0.0.1");
    EXPECT_EQ(back.m_port, 5061);
    EXPECT_STREQ(back.m_transport, "tls");
    EXPECT_EQ(back.m_number, 7);
    EXPECT_EQ(back.m_uriParamNumber, -3);
    EXPECT_STREQ(back.m_text16, "sixteen");
    EXPECT_STREQ(back.m_otherParams.Get(m_pool), "foo=bar;x");
    EXPECT_STREQ(back.m_poolText20.Get(m_pool), "twenty");
    EXPECT_EQ(back.m_poolText15.Len(), 0);
}

TEST_F(SipUriRecordTest, ReaderTakesEveryTagSkipsUnknownAndStopsAtDamage)
{
    std::vector<char> b;
    item(b, 17, "abcdef", 7);   // never written, still read (cut to 3)
    item(b, 99, "zzzz", 4);     // unknown: skipped
    item(b, 2, "a#b", 4);       // '#' kept escaped
    const std::string longHost(200, 'h');
    item(b, 3, longHost.c_str(), 201);  // cut to the field
    const int16_t end[2] = {cSipUrl::TAG_END, 0};
    item(b, end[0], nullptr, 0);
    cSipUrl url;
    url.InitDynStr();
    const char* in = b.data();
    int count = static_cast<int>(b.size());
    EXPECT_EQ(url.decode(m_pool, in, count), static_cast<int>(b.size()));
    EXPECT_STREQ(url.m_text17, "abc");
    EXPECT_STREQ(url.m_user, "a%23b");
    EXPECT_EQ(std::string(url.m_host), std::string(128, 'h'));

    // An item running past the bytes left, a number of another width, a
    // truncated head: reading stops there, nothing past the buffer is read.
    const uint32_t flags = 1;
    struct
    {
        std::vector<char> bytes;
        int read;
    } cases[3];
    item(cases[0].bytes, 1, &flags, 4);
    item(cases[0].bytes, 3, "host", 5);
    cases[0].bytes.resize(cases[0].bytes.size() - 2);  // the host item is cut
    cases[0].read = 8;
    item(cases[1].bytes, 5, &flags, 4);  // the port is 2 bytes
    cases[1].read = 0;
    cases[2].bytes = {1, 0, 4};
    cases[2].read = 0;
    for (auto& c : cases)
    {
        cSipUrl u;
        u.InitDynStr();
        const char* p = c.bytes.data();
        int n = static_cast<int>(c.bytes.size());
        EXPECT_EQ(u.decode(m_pool, p, n), c.read);
        EXPECT_EQ(u.m_port, 0);
        EXPECT_STREQ(u.m_host, "");
    }
}
