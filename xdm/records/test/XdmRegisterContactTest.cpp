// Frames of the registration request records: the worked sizes, the fit
// rule, a round trip with one contact, tags out of range; the reply's decode
// against the decode by copy it replaced.
#include "XdmFrame.h"
#include "XdmRegisterContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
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

namespace
{
// The reply's decode as it was before it stopped copying the record: a whole
// copy read from the frame, assigned back when the frame is taken.
int decodeByCopy(XdmRegisterContactAck_t& rec, const unsigned char* buffer, int& remaining)
{
    XdmRegisterContactAck_t out(rec);
    cXdmFrameReader r(buffer, remaining, 10, 19);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_returnCode); break;
        case 11: r.take(it, out.m_returnMessage); break;
        case 12: r.take(it, out.m_returnQualifier); break;
        case 13: r.take(it, out.m_context); break;
        case 14:
        {
            unsigned char flags[2] = {};
            if (r.take(it, flags))
                out.m_flags[0] = flags[0] != 0, out.m_flags[1] = flags[1] != 0;
            break;
        }
        case 15:
        {
            unsigned char raw[8] = {};
            if (r.take(it, raw))
                std::memcpy(out.m_occupancy, raw, sizeof(raw));
            break;
        }
        case 16: r.take(it, out.m_replyValue); break;
        case 17:
            if (r.checkBody(it))
                out.setXmlSubscriberData(it.value, it.length);
            break;
        case 18:
            if (r.checkBody(it))
                out.setAccessToken(it.value, it.length);
            break;
        default:
            if (r.checkBody(it))
                out.setBindings(std::string(reinterpret_cast<const char*>(it.value), static_cast<std::size_t>(it.length)));
            break;
        }
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        rec = out;
    return consumed;
}

std::string body(const unsigned char* data, int length)
{
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length))
                           : std::string("(none)");
}

// Everything a reply holds: its image, its bodies and its bindings.
std::string everything(const XdmRegisterContactAck_t& a)
{
    std::vector<unsigned char> image(XdmRegisterContactAck_t::IMAGE_SIZE);
    a.image(image.data(), static_cast<int>(image.size()));
    return std::string(image.begin(), image.end()) + "|" +
           body(a.getXmlSubscriberData(), a.getXmlSubscriberDataLength()) + "|" +
           body(a.getAccessToken(), a.getAccessTokenLength()) + "|" + a.getBindings();
}

const unsigned char kXml[] = "<subscriber dn=\"2801\"/>";
const unsigned char kToken[] = "0123456789abcdef0123456789abcdef";
const unsigned char kOldXml[] = "<old/>";
const unsigned char kOldToken[] = "old-token";

void fullReply(XdmRegisterContactAck_t& a)
{
    const bool flags[2] = {true, true};
    const int32_t occupancy[2] = {12, 81};
    a.set(flags, occupancy, 0, "OK", 0, 4711, 3, kXml, sizeof kXml, kToken, sizeof kToken);
    a.setBindings("1900003000 3600 sip:2801@10.3.0.1\n");
}

void oldReply(XdmRegisterContactAck_t& a)
{
    const bool flags[2] = {false, true};
    const int32_t occupancy[2] = {1, 2};
    a.set(flags, occupancy, 7, "old result", 9, 55, 66, kOldXml, sizeof kOldXml, kOldToken, sizeof kOldToken);
    a.setBindings("0 60 sip:2801@192.0.2.7\n");
}

// Frames written item by item, for the ones an encoder never makes: bodies
// of length 0, an item twice, a frame cut short.
std::vector<unsigned char> frame(void (*write)(cXdmFrameWriter&))
{
    std::vector<unsigned char> b(6144);
    int space = 6144;
    cXdmFrameWriter w(b.data(), space);
    write(w);
    bool complete = false;
    b.resize(static_cast<std::size_t>(w.close(complete)));
    return b;
}
} // namespace

// The reply's decode leaves every reply as the decode by copy did: a full
// frame, one without bodies (the old ones stay), bodies of length 0 (they
// go), a body twice (the last one holds), a frame cut short (nothing
// changes), on a fresh reply and on one holding other values and bodies.
TEST(XdmRegisterContactAck, DecodeGivesWhatTheDecodeByCopyGave)
{
    std::vector<unsigned char> full(6144);
    {
        XdmRegisterContactAck_t a;
        fullReply(a);
        int space = 6144;
        full.resize(static_cast<std::size_t>(a.encode(full.data(), space)));
    }
    std::vector<unsigned char> scalars(6144);
    {
        XdmRegisterContactAck_t a;
        a.set(nullptr, nullptr, 2, "refused", 1, 99, 8, nullptr, 0, nullptr, 0);
        int space = 6144;
        scalars.resize(static_cast<std::size_t>(a.encode(scalars.data(), space)));
    }
    const std::vector<unsigned char> emptyBodies = frame([](cXdmFrameWriter& w) {
        w.field(16, int32_t{42});
        w.item(17, kXml, 0);
        w.item(19, kXml, 0);
    });
    const std::vector<unsigned char> twice = frame([](cXdmFrameWriter& w) {
        w.item(18, kOldToken, sizeof kOldToken);
        w.item(18, kToken, sizeof kToken);
        w.item(19, reinterpret_cast<const unsigned char*>("1 2 sip:a\n"), 10);
        w.item(19, reinterpret_cast<const unsigned char*>("3 4 sip:b\n"), 10);
    });
    std::vector<unsigned char> cut = full;
    const int32_t shorter = static_cast<int32_t>(cut.size()) - 4;  // the last item runs past the frame
    std::memcpy(cut.data(), &shorter, sizeof shorter);
    const std::vector<unsigned char> badWidth = frame([](cXdmFrameWriter& w) {
        w.item(17, kXml, sizeof kXml);
        w.item(16, kXml, 3);  // not a 4-byte value: the frame fails
    });

    struct sCase
    {
        const char* name;
        const std::vector<unsigned char>* frame;
        bool refused;
    };
    const sCase cases[] = {{"full", &full, false},         {"no bodies", &scalars, false},
                           {"empty bodies", &emptyBodies, false}, {"twice", &twice, false},
                           {"cut short", &cut, true},       {"bad width", &badWidth, true}};
    for (const sCase& c : cases)
        for (void (*start)(XdmRegisterContactAck_t&) : {+[](XdmRegisterContactAck_t&) {}, &oldReply, &fullReply})
        {
            XdmRegisterContactAck_t byCopy;
            XdmRegisterContactAck_t now;
            start(byCopy);
            start(now);
            const int length = static_cast<int>(c.frame->size());
            int remainingByCopy = length;
            int remainingNow = length;
            const int consumedByCopy = decodeByCopy(byCopy, c.frame->data(), remainingByCopy);
            EXPECT_EQ(consumedByCopy == 0, c.refused) << c.name;
            EXPECT_EQ(now.decode(c.frame->data(), remainingNow), consumedByCopy) << c.name;
            EXPECT_EQ(remainingNow, remainingByCopy) << c.name;
            EXPECT_EQ(everything(now), everything(byCopy)) << c.name;
            // Decoded again into itself: the same again.
            remainingByCopy = remainingNow = length;
            decodeByCopy(byCopy, c.frame->data(), remainingByCopy);
            now.decode(c.frame->data(), remainingNow);
            EXPECT_EQ(everything(now), everything(byCopy)) << c.name << " again";
        }
}
