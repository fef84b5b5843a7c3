// Frames of the registration request records: the worked sizes, the fit
// rule, a round trip with one contact, tags out of range.
#include "XdmFrame.h"
#include "XdmRegisterContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

TEST(XdmRegisterContact, FrameSizesAndTheFitRule)
{
    // The worked example: one int32 item of tag 10, value 7.
    std::vector<unsigned char> b(32);
    unsigned char* cursor = b.data() + 4;
    int space = 28;
    const int32_t seven = 7;
    EXPECT_EQ(XdmConverter::encode(cursor, space, 10, 4, &seven), 9);
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 4, b.begin() + 13),
              (std::vector<unsigned char>{0x0A, 4, 0, 0, 0, 7, 0, 0, 0}));
    space = 9;  // exactly the item's size: not written
    EXPECT_EQ(XdmConverter::encode(cursor, space, 10, 4, &seven), 0);

    std::vector<unsigned char> big(6144);
    XdmRegisterContact_t contact;
    int room = 6144;
    EXPECT_EQ(contact.encode(big.data(), room), 591);
    XdmAccessToken_t token;
    room = 6144;
    EXPECT_EQ(token.encode(big.data(), room), 212);
    XdmRegisterContactRequest_t req;
    req.m_count = 1;
    room = 6144;
    EXPECT_EQ(req.encode(big.data(), room), 1842);
    req.m_count = 2;
    room = 6144;
    EXPECT_EQ(req.encode(big.data(), room), 2433);
    room = 4;
    EXPECT_EQ(req.encode(big.data(), room), 0);
}

TEST(XdmRegisterContact, RoundTripWithOneContact)
{
    XdmRegisterContactRequest_t req;
    EXPECT_TRUE(req.setSipProcessAlias("uagate"));
    EXPECT_FALSE(req.setSipProcessAlias("an-alias-far-too-long"));  // cut to 15
    req.setAddressOfRecord("2000@example.com");
    req.setCallId("abc@10.0.0.1");
    req.m_endpointId = 17;
    req.m_clusterNodeId = 1;
    req.m_cSeq = 5;
    EXPECT_EQ(req.setAttribute(256, true), 256);
    req.m_count = 1;
    req.m_contacts[0].setHost("10.0.0.9");
    req.m_contacts[0].m_port = 5061;
    req.m_contacts[0].m_timeToLive = 3600;
    req.m_contacts[0].m_transportType = 4;
    req.m_contacts[0].setContactUri("sips:2000@10.0.0.9:5061");
    const unsigned char pidf[] = "<presence/>";
    req.setPidfLo(pidf, sizeof(pidf));
    std::vector<unsigned char> b(6144);
    int space = 6144;
    const int total = req.encode(b.data(), space);
    ASSERT_GT(total, 1842);

    XdmRegisterContactRequest_t back;
    int remaining = total;
    EXPECT_EQ(back.decode(b.data(), remaining), total);
    EXPECT_EQ(remaining, 0);
    EXPECT_STREQ(back.m_sipProcessAlias, "an-alias-far-to");
    EXPECT_STREQ(back.m_addressOfRecord, "2000@example.com");
    EXPECT_STREQ(back.m_callId, "abc@10.0.0.1");
    EXPECT_EQ(back.m_endpointId, 17);
    EXPECT_EQ(back.m_attributes, 256);
    EXPECT_EQ(back.m_attributesUpdateFlags, 256);
    EXPECT_EQ(back.m_count, 1);
    EXPECT_STREQ(back.m_contacts[0].m_host, "10.0.0.9");
    EXPECT_EQ(back.m_contacts[0].m_port, 5061);
    EXPECT_EQ(back.m_contacts[0].m_transportType, 4);
    EXPECT_STREQ(back.m_contacts[0].m_contactUri, "sips:2000@10.0.0.9:5061");
    EXPECT_EQ(back.m_contacts[1].m_connectionId, -1);  // the second slot stays cleared
    ASSERT_EQ(back.getPidfLoLength(), static_cast<int>(sizeof(pidf)));
    EXPECT_EQ(std::memcmp(back.getPidfLo(), pidf, sizeof(pidf)), 0);

    // A frame cut short fails; an item of tag 9 is skipped.
    remaining = total - 10;
    XdmRegisterContactRequest_t cut;
    EXPECT_EQ(cut.decode(b.data(), remaining), 0);
    const unsigned char odd[] = {22, 0, 0, 0, 9, 4, 0, 0, 0, 1, 2, 3, 4, 11, 4, 0, 0, 0, 42, 0, 0, 0};
    XdmRegisterContactRequest_t skip;
    remaining = sizeof(odd);
    EXPECT_EQ(skip.decode(odd, remaining), 22);
    EXPECT_EQ(skip.m_endpointId, 42);
}

// A frame refused after most of its items were read (its total cuts the
// last item short) leaves the record exactly as it was; a frame taken keeps
// what it does not carry (here the location document).
TEST(XdmRegisterContact, RefusedFrameLeavesTheRecordAsItWas)
{
    XdmRegisterContactRequest_t sent;
    sent.setAddressOfRecord("2000@example.com");
    sent.setCallId("new@10.0.0.1");
    sent.m_endpointId = 17;
    sent.m_count = 2;
    sent.m_contacts[0].setHost("10.0.0.9");
    sent.m_contacts[1].setHost("10.0.0.10");
    const unsigned char digest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    sent.setA1(digest);
    const unsigned char pidf[] = "<presence/>";
    sent.setPidfLo(pidf, sizeof(pidf));
    std::vector<unsigned char> b(6144);
    int space = 6144;
    const int total = sent.encode(b.data(), space);
    ASSERT_GT(total, 2433);

    XdmRegisterContactRequest_t kept;
    kept.setAddressOfRecord("9999@old.example.com");
    kept.m_endpointId = 5;
    kept.m_count = 1;
    kept.m_contacts[0].setHost("192.0.2.1");
    const unsigned char old[] = "<old/>";
    kept.setPidfLo(old, sizeof(old));
    std::vector<unsigned char> before(XdmRegisterContactRequest_t::IMAGE_SIZE);
    ASSERT_GT(kept.image(before.data(), static_cast<int>(before.size())), 0);

    std::vector<unsigned char> cut(b.begin(), b.begin() + total);
    const int32_t shorter = total - 4;  // the body item now runs past the frame
    std::memcpy(cut.data(), &shorter, sizeof(shorter));
    int remaining = total;
    EXPECT_EQ(kept.decode(cut.data(), remaining), 0);
    EXPECT_EQ(remaining, total);
    std::vector<unsigned char> after(before.size());
    ASSERT_GT(kept.image(after.data(), static_cast<int>(after.size())), 0);
    EXPECT_EQ(after, before);
    ASSERT_EQ(kept.getPidfLoLength(), static_cast<int>(sizeof(old)));
    EXPECT_EQ(std::memcmp(kept.getPidfLo(), old, sizeof(old)), 0);

    // The same record without its document: taken, the old document stays.
    sent.setPidfLo(nullptr, 0);
    space = 6144;
    const int plain = sent.encode(b.data(), space);
    remaining = plain;
    EXPECT_EQ(kept.decode(b.data(), remaining), plain);
    EXPECT_STREQ(kept.m_addressOfRecord, "2000@example.com");
    EXPECT_EQ(kept.m_count, 2);
    EXPECT_STREQ(kept.m_contacts[1].m_host, "10.0.0.10");
    EXPECT_EQ(std::memcmp(kept.m_a1, digest, sizeof(digest)), 0);
    ASSERT_EQ(kept.getPidfLoLength(), static_cast<int>(sizeof(old)));
    EXPECT_EQ(std::memcmp(kept.getPidfLo(), old, sizeof(old)), 0);
}

// A request whose second contact is refused (its port item one byte short)
// is refused whole after its first contact was already read: the record,
// its first contact slot included, stays as it was. A contact refused alone
// keeps its own fields too.
TEST(XdmRegisterContact, RefusedNestedContactLeavesTheRecordAsItWas)
{
    XdmRegisterContactRequest_t sent;
    sent.setAddressOfRecord("2000@example.com");
    sent.m_endpointId = 17;
    sent.m_count = 2;
    sent.m_contacts[0].setHost("10.0.0.9");
    sent.m_contacts[0].m_port = 5061;
    sent.m_contacts[1].setHost("10.0.0.10");
    std::vector<unsigned char> b(6144);
    int space = 6144;
    const int total = sent.encode(b.data(), space);
    ASSERT_GT(total, 0);
    // The second contact's host value, then its port item (tag 11, length 4).
    const char host[] = "10.0.0.10";
    auto at = std::search(b.begin(), b.begin() + total, host, host + sizeof(host) - 1);
    ASSERT_NE(at, b.begin() + total);
    const auto port = static_cast<std::size_t>(at - b.begin()) + 132;
    ASSERT_EQ(b[port], 11);
    const int32_t shortPort = 3;

    struct sCase
    {
        const char* m_name;
        bool m_wholeRequest;
    };
    for (const sCase& c : {sCase{"request", true}, sCase{"contact", false}})
    {
        SCOPED_TRACE(c.m_name);
        std::vector<unsigned char> bad(b.begin(), b.begin() + total);
        std::memcpy(bad.data() + port + 1, &shortPort, sizeof(shortPort));
        if (c.m_wholeRequest)
        {
            XdmRegisterContactRequest_t kept;
            kept.setAddressOfRecord("9999@old.example.com");
            kept.m_endpointId = 5;
            kept.m_count = 1;
            kept.m_contacts[0].setHost("192.0.2.1");
            kept.m_contacts[0].m_port = 7;
            const unsigned char digest[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
            kept.setA1(digest);
            const unsigned char old[] = "<old/>";
            kept.setPidfLo(old, sizeof(old));
            std::vector<unsigned char> before(XdmRegisterContactRequest_t::IMAGE_SIZE);
            ASSERT_GT(kept.image(before.data(), static_cast<int>(before.size())), 0);
            int remaining = total;
            EXPECT_EQ(kept.decode(bad.data(), remaining), 0);
            EXPECT_EQ(remaining, total);
            std::vector<unsigned char> after(before.size());
            ASSERT_GT(kept.image(after.data(), static_cast<int>(after.size())), 0);
            EXPECT_EQ(after, before);
            EXPECT_STREQ(kept.m_contacts[0].m_host, "192.0.2.1");
            EXPECT_EQ(kept.m_contacts[0].m_port, 7);
            EXPECT_EQ(std::memcmp(kept.m_a1, digest, sizeof(digest)), 0);
            ASSERT_EQ(kept.getPidfLoLength(), static_cast<int>(sizeof(old)));
            EXPECT_EQ(std::memcmp(kept.getPidfLo(), old, sizeof(old)), 0);
            // The sound frame is taken whole by the same record.
            remaining = total;
            EXPECT_EQ(kept.decode(b.data(), remaining), total);
            EXPECT_STREQ(kept.m_contacts[1].m_host, "10.0.0.10");
            EXPECT_EQ(kept.m_contacts[0].m_port, 5061);
        }
        else
        {
            // The second contact's frame starts 4 bytes (its total) and 5
            // (the host item's header) before the host value.
            const auto frame = static_cast<std::size_t>(at - b.begin()) - 9;
            XdmRegisterContact_t kept;
            kept.setHost("192.0.2.1");
            kept.m_port = 7;
            kept.setContactUri("sip:old@192.0.2.1");
            int remaining = total - static_cast<int>(frame);
            EXPECT_EQ(kept.decode(bad.data() + frame, remaining), 0);
            EXPECT_EQ(remaining, total - static_cast<int>(frame));
            EXPECT_STREQ(kept.m_host, "192.0.2.1");
            EXPECT_EQ(kept.m_port, 7);
            EXPECT_STREQ(kept.m_contactUri, "sip:old@192.0.2.1");
            remaining = total - static_cast<int>(frame);
            EXPECT_GT(kept.decode(b.data() + frame, remaining), 0);
            EXPECT_STREQ(kept.m_host, "10.0.0.10");
        }
    }
}
