// Tag-length-value frames: the worked example, the fit rule and its report,
// golden sizes of every framed record, round trips of the token records and
// the reply, and a table of hostile frames that must fail without touching
// the record or reading outside the buffer.
#include "XdmAccessToken.h"
#include "XdmEndpointContact.h"
#include "XdmFrame.h"
#include "XdmRegisterContact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A frame built by hand: items appended, total fixed last.
struct cFrame
{
    // The first four bytes hold the place of the total, which done writes once the size is known.
    std::vector<unsigned char> bytes{0, 0, 0, 0};

    // length is how many bytes are appended and declared is what the header claims, so a test can
    // make the two disagree. value must have length readable bytes.
    cFrame& item(uint8_t tag, const void* value, int32_t length, int32_t declared)
    {
        bytes.push_back(tag);
        // Copied in the machine's own byte order, which matches the low byte first order of the
        // golden frame only on a little-endian host.
        const auto* d = reinterpret_cast<const unsigned char*>(&declared);
        bytes.insert(bytes.end(), d, d + 4);
        const auto* v = static_cast<const unsigned char*>(value);
        bytes.insert(bytes.end(), v, v + length);
        return *this;
    }
    cFrame& i32(uint8_t tag, int32_t v) { return item(tag, &v, 4, 4); }
    cFrame& raw(const std::vector<unsigned char>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Without an argument the total is the true size, its own four bytes included; 3 or 200 writes
    // a false one and leaves the other bytes alone. A negative total cannot be forged this way,
    // since it means use the size.
    std::vector<unsigned char> done(int32_t total = -1)
    {
        const int32_t t = total >= 0 ? total : static_cast<int32_t>(bytes.size());
        std::memcpy(bytes.data(), &t, 4);
        return bytes;
    }
};

std::vector<unsigned char> encoded(const XdmRegisterContact_t& c)
{
    // The buffer must exceed the 591 bytes of an empty contact; it is then cut to the length that
    // encode returned.
    std::vector<unsigned char> b(1024);
    int space = 1024;
    b.resize(static_cast<std::size_t>(c.encode(b.data(), space)));
    return b;
}
} // namespace

TEST(XdmFrame, WorkedExampleAndTheFitRule)
{
    unsigned char b[32] = {};
    int space = 32;
    cXdmFrameWriter w(b, space);
    w.field(10, int32_t{7});
    bool complete = false;
    // 4 bytes of total, 1 of tag, 4 of length and 4 of value make 13. The total counts itself,
    // hence the leading 0x0D.
    ASSERT_EQ(w.close(complete), 13);
    EXPECT_TRUE(complete);
    const unsigned char golden[] = {0x0D, 0, 0, 0, 0x0A, 4, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b, golden, 13), 0);
    EXPECT_EQ(space, 32 - 13);

    unsigned char* cursor = b;
    space = 9;  // exactly the item's size: left out
    EXPECT_EQ(XdmConverter::encode(cursor, space, 10, 4, golden), 0);
    EXPECT_EQ(cursor, b);
    EXPECT_EQ(space, 9);
    // One spare byte makes the difference: an item goes in only if space is greater than its size,
    // so 10 takes the 9 bytes and leaves 1.
    space = 10;
    EXPECT_EQ(XdmConverter::encode(cursor, space, 10, 4, golden), 9);
    EXPECT_EQ(space, 1);

    for (int tight : {0, 4, -3})
    {
        XdmRegisterContactRequest_t req;
        space = tight;
        EXPECT_EQ(req.encode(b, space), 0) << tight;
    }
}

TEST(XdmFrame, GoldenSizesOfEveryFramedRecord)
{
    std::vector<unsigned char> b(6144);
    // encode takes space by reference and lowers it, so it is set again before each further call.
    int space = 6144;
    EXPECT_EQ(XdmRegisterContact_t().encode(b.data(), space), 591);
    space = 6144;
    EXPECT_EQ(XdmAccessToken_t().encode(b.data(), space), 212);
    space = 6144;
    EXPECT_EQ(XdmEndpointContact_t().encode(b.data(), space), 1008);
    XdmRegisterContactRequest_t req;
    req.m_count = 1;
    space = 6144;
    EXPECT_EQ(req.encode(b.data(), space), 1842);
    // The second contact adds 2433 - 1842 = 591 bytes, exactly its standalone frame, so contacts
    // are nested whole with no tag or length around them.
    req.m_count = 2;
    space = 6144;
    EXPECT_EQ(req.encode(b.data(), space), 2433);
    space = 6144;
    EXPECT_EQ(XdmRegisterContactAck_t().encode(b.data(), space), 317);
}

TEST(XdmFrame, PartialSpaceIsReportedButTheFrameStaysReadable)
{
    XdmRegisterContactRequest_t req;
    req.setSipProcessAlias("uagate_G1");
    req.m_endpointId = 9;
    req.m_count = 2;
    std::vector<unsigned char> b(6144);
    int space = 1000;  // the contacts and the token do not fit
    bool complete = true;
    const int total = req.encode(b.data(), space, complete);
    EXPECT_FALSE(complete);
    ASSERT_GT(total, 0);
    ASSERT_LE(total, 1000);
    XdmRegisterContactRequest_t back;
    int remaining = total;
    // The count item went in but its frames did not: the reader refuses a
    // request whose contacts are missing.
    EXPECT_EQ(back.decode(b.data(), remaining), 0);

    // The same with no contacts: the fields that fit are read back.
    req.m_count = 0;
    // A request without contacts needs 1842 - 591 = 1251 bytes, so 600 still cuts it short.
    // Reusing back also shows that the failed decode above left it fit for use.
    space = 600;
    const int small = req.encode(b.data(), space, complete);
    EXPECT_FALSE(complete);
    remaining = small;
    ASSERT_EQ(back.decode(b.data(), remaining), small);
    EXPECT_STREQ(back.m_sipProcessAlias, "uagate_G1");
    EXPECT_EQ(back.m_endpointId, 9);

    space = 6144;
    req.encode(b.data(), space, complete);
    EXPECT_TRUE(complete);
}

TEST(XdmFrame, HostileFramesFailAndLeaveTheRecordAsItWas)
{
    const std::vector<unsigned char> contact = encoded(XdmRegisterContact_t());
    const int32_t three = 3;
    const char shortText[5] = "abcd";
    const unsigned char body[16] = {};
    struct sCase
    {
        const char* name;
        std::vector<unsigned char> frame;
        int readable;  // -1: the frame's size
    };
    // Three good contact frames follow the count of 3, so only the count itself can be the reason
    // for refusal. In the overflow case 0x7FFFFFFE plus a 5-byte header passes the int32 limit, so
    // a bounds check that adds before comparing would wrap. Tag 99 is skipped when unknown, yet
    // its length must still be checked. The last entry has a true total of 4 but is refused
    // because no byte follows those four.
    std::vector<sCase> cases = {
        {"total below 4", cFrame().done(3), -1},
        {"total beyond the readable bytes", cFrame().i32(11, 1).done(), 12},
        {"total beyond the frame", cFrame().i32(11, 1).done(200), -1},
        {"negative length", cFrame().item(11, &three, 4, -1).done(), -1},
        {"length overflows with its header", cFrame().item(11, &three, 4, 0x7FFFFFFE).done(), -1},
        {"value past the frame", cFrame().item(11, &three, 4, 40).done(), -1},
        {"header cut by the total", cFrame().i32(11, 1).raw({12, 4}).done(), -1},
        {"skipped tag runs past the frame", cFrame().item(99, &three, 4, 4000).done(), -1},
        {"known int32 of width 2", cFrame().item(11, &three, 2, 2).done(), -1},
        {"known text of the wrong width", cFrame().item(12, shortText, 5, 5).done(), -1},
        {"count above two", cFrame().i32(19, 3).raw(contact).raw(contact).raw(contact).done(), -1},
        {"negative count", cFrame().i32(19, -1).done(), -1},
        {"count without its contact frame", cFrame().i32(19, 1).i32(11, 5).done(), -1},
        {"token presence without the token", cFrame().i32(30, 1).done(), -1},
        {"four readable bytes", cFrame().done(), 4},
    };
    std::vector<unsigned char> big(XDM_FRAME_MAX_BODY + 1, 'x');
    // One byte over the limit, with a true length and total, so nothing but the size can cause the
    // refusal.
    cases.push_back({"body above the request buffer", cFrame().item(31, big.data(), static_cast<int32_t>(big.size()),
                                                                     static_cast<int32_t>(big.size()))
                                                          .done(),
                     -1});
    (void)body;
    for (sCase& c : cases)
    {
        XdmRegisterContactRequest_t req;
        // Set beforehand to show that a failed decode writes nothing. A reader that stored items
        // as it went would, for example, leave a count of 1 behind when the contact frame after it
        // turns out to be missing.
        req.m_endpointId = 55;
        req.setAddressOfRecord("kept@example.net");
        const int readable = c.readable >= 0 ? c.readable : static_cast<int>(c.frame.size());
        // Only the readable bytes exist: a read beyond them is caught by ASan.
        std::vector<unsigned char> exact(c.frame.begin(), c.frame.begin() + readable);
        int remaining = readable;
        EXPECT_EQ(req.decode(exact.data(), remaining), 0) << c.name;
        EXPECT_EQ(remaining, readable) << c.name;
        EXPECT_EQ(req.m_endpointId, 55) << c.name;
        EXPECT_STREQ(req.m_addressOfRecord, "kept@example.net") << c.name;
        EXPECT_EQ(req.m_count, 0) << c.name;
    }
    XdmRegisterContactRequest_t req;
    int remaining = 64;
    EXPECT_EQ(req.decode(nullptr, remaining), 0);
}

TEST(XdmFrame, EmptyFramesAndSkippedTags)
{
    // Total 4 with a fifth byte behind it: the frame is accepted, the extra byte stays unread and
    // m_atkId keeps its 3, since a field missing from a frame is left alone.
    const std::vector<unsigned char> empty = cFrame().raw({0xEE}).done(4);
    XdmAccessToken_t t;
    t.m_atkId = 3;
    int remaining = 5;
    EXPECT_EQ(t.decode(empty.data(), remaining), 4);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(t.m_atkId, 3);

    // Of these tags the record takes only 10; 9 and 60 are skipped, one before it and one after.
    const std::vector<unsigned char> odd = cFrame().i32(9, 1).i32(10, 8).i32(60, 2).done();
    remaining = static_cast<int>(odd.size());
    EXPECT_EQ(t.decode(odd.data(), remaining), static_cast<int>(odd.size()));
    EXPECT_EQ(t.m_atkId, 8);
}

TEST(XdmFrame, RequestWithOneContactFillsOnlyTheFirstSlot)
{
    XdmRegisterContactRequest_t req;
    req.m_count = 1;
    req.m_contacts[0].setHost("10.0.0.9");
    // Filled on purpose: with a count of 1 this slot must stay out of the frame.
    req.m_contacts[1].setHost("never sent");
    req.m_accessToken.m_atkId = 12;
    const unsigned char a1[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    req.setA1(a1);
    req.setUserName("alice");
    req.setRealm("example.net");
    std::vector<unsigned char> b(6144);
    int space = 6144;
    const int total = req.encode(b.data(), space);
    XdmRegisterContactRequest_t back;
    int remaining = total;
    ASSERT_EQ(back.decode(b.data(), remaining), total);
    EXPECT_EQ(back.m_count, 1);
    EXPECT_STREQ(back.m_contacts[0].m_host, "10.0.0.9");
    EXPECT_STREQ(back.m_contacts[1].m_host, "");
    EXPECT_EQ(back.m_accessToken.m_atkId, 12);
    EXPECT_EQ(std::memcmp(back.m_a1, a1, 16), 0);
    EXPECT_STREQ(back.m_userName, "alice");
    EXPECT_STREQ(back.m_realm, "example.net");
}

TEST(XdmFrame, ReplyCarriesItsBodies)
{
    XdmRegisterContactAck_t ack;
    const bool flags[2] = {true, false};
    const int32_t occupancy[2] = {40, 60};
    const unsigned char xml[] = "<sub/>";
    const unsigned char token[65] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(ack.set(flags, occupancy, 4, "refused", 2, 99, 7, xml, sizeof(xml), token, sizeof(token)));
    const std::string bindings = "1900003000 3600 sip:2801@10.3.0.1\n0 60 sip:2801@10.3.0.2;transport=tcp\n";
    ack.setBindings(bindings);
    std::vector<unsigned char> b(6144);
    int space = 6144;
    const int total = ack.encode(b.data(), space);
    // An empty reply takes 317 bytes and each body adds a 5-byte header: 317 + 12 + 70 + 76 = 475.
    // The xml and token lengths of 7 and 65 include the terminator; the 71 of the bindings do not.
    EXPECT_EQ(total, 317 + 5 + static_cast<int>(sizeof(xml)) + 5 + 65 + 5 + static_cast<int>(bindings.size()));
    XdmRegisterContactAck_t back;
    int remaining = total;
    ASSERT_EQ(back.decode(b.data(), remaining), total);
    EXPECT_EQ(back.m_returnCode, 4);
    EXPECT_STREQ(back.m_returnMessage, "refused");
    EXPECT_EQ(back.m_returnQualifier, 2);
    EXPECT_EQ(back.m_context, 99);
    EXPECT_TRUE(back.m_flags[0]);
    EXPECT_FALSE(back.m_flags[1]);
    EXPECT_EQ(back.m_occupancy[1], 60);
    EXPECT_EQ(back.m_replyValue, 7);
    ASSERT_EQ(back.getXmlSubscriberDataLength(), static_cast<int>(sizeof(xml)));
    EXPECT_EQ(std::memcmp(back.getXmlSubscriberData(), xml, sizeof(xml)), 0);
    ASSERT_EQ(back.getAccessTokenLength(), 65);
    EXPECT_EQ(std::memcmp(back.getAccessToken(), token, 65), 0);
    EXPECT_EQ(back.getBindings(), bindings);

    // A copy owns its own bodies; clear keeps the result.
    XdmRegisterContactAck_t copy;
    ASSERT_TRUE(copy.set(back));
    back.clear();
    EXPECT_EQ(back.getAccessToken(), nullptr);
    EXPECT_EQ(back.getBindings(), "");
    EXPECT_EQ(copy.getBindings(), bindings);
    EXPECT_EQ(back.m_returnCode, 4);
    ASSERT_EQ(copy.getAccessTokenLength(), 65);
    EXPECT_EQ(std::memcmp(copy.getAccessToken(), token, 65), 0);
}

TEST(XdmFrame, TokenReplyAndPropagation)
{
    XdmAccessToken_t token;
    // The timestamp is larger than 32 bits can hold, so a narrower field on the way would show.
    token.set(5, "secret-token", 10, "ons", "uuid", 20, "ond", 123456789012LL, "uagate01", 77, 3);
    XdmAccessTokenAck_t ack;
    ack.set(token, 1, 0, "ok", 0, 8);
    std::vector<unsigned char> b(1024);
    int space = 1024;
    const int total = ack.encode(b.data(), space);
    XdmAccessTokenAck_t back;
    int remaining = total;
    ASSERT_EQ(back.decode(b.data(), remaining), total);
    EXPECT_STREQ(back.m_token.m_token, "secret-token");
    EXPECT_EQ(back.m_token.m_timestamp, 123456789012LL);
    EXPECT_EQ(back.m_replyValue, 1);
    EXPECT_EQ(back.m_context, 8);

    XdmPropagateAccessToken_t p;
    ASSERT_TRUE(p.set(XDM_COMMAND_MODIFY, token, -1));
    space = 1024;
    const int ptotal = p.encode(b.data(), space);
    // 212 is the frame size of a bare token, so the propagated record must be larger by its own
    // fields.
    ASSERT_GT(ptotal, 212);
    XdmPropagateAccessToken_t pb;
    remaining = ptotal;
    ASSERT_EQ(pb.decode(b.data(), remaining), ptotal);
    EXPECT_EQ(pb.m_commandCategory, XDM_COMMAND_MODIFY);
    EXPECT_EQ(pb.m_modelValue, -1);
    EXPECT_EQ(pb.m_token.m_hashedCallId, 77);
    // Both sizes have room for the four-byte total but not for a 5-byte item header after it. The
    // result is then 0 with space unchanged, not a bare total.
    for (int tight : {8, 6})
    {
        space = tight;
        EXPECT_EQ(p.encode(b.data(), space), 0) << tight;
        EXPECT_EQ(space, tight);
    }
}
