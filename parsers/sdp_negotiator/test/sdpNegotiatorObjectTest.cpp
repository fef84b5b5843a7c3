// cSdpNegotiator as a flat object: default state, raw and compressed text storage,
// flat copies across a process boundary (bytes out and back), setters and codec tables.
#include "cSdpNegotiator.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sdpsamples;

namespace
{
// Treats the negotiator as bytes that may be copied, cut to their used length and read elsewhere.
// The tests start from an object filled with garbage and then cleared, so a field that clear()
// forgets is noticed. The size checks rest on one layout: a 132-byte parsed record followed by a
// 2560-byte text area, which holds the text either raw with its NUL or compressed. After a copy,
// the text and parsed data are compared with those of the source.
cSdpNegotiator fresh()
{
    cSdpNegotiator n;
    std::memset(static_cast<void*>(&n), 0xA5, sizeof n); // holders start from garbage
    n.clear();
    return n;
}

std::string paddedSdp(std::size_t length)
{
    return buildSdp(length, false);
}

std::string randomSdp(std::size_t length)
{
    return buildSdp(length, true);
}

TEST(sdpNegotiatorObjectTest, DefaultState)
{
    cSdpNegotiator n = fresh();
    EXPECT_FALSE(n.isSdpPresent());
    EXPECT_TRUE(n.isParsedDataInitialized());
    EXPECT_FALSE(n.isParsedDataPresent());
    // The 132-byte parsed record plus the single NUL of an empty text.
    EXPECT_EQ(n.getObjectSize(), 133u);
    char buf[64];
    EXPECT_EQ(n.getSDP(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(n.getMediaPort(), -1);
    EXPECT_EQ(n.getSdpSessionMode(), 3);
    EXPECT_EQ(n.getParsedData().reservedWord, 1u);
    EXPECT_EQ(n.getParsedData().h264Profile, -2);
    // The reserved tail travels untouched.
    EXPECT_EQ(n.getParsedData().reservedTail[0], 0xA5);
}

TEST(sdpNegotiatorObjectTest, RawAndCompressedStorageBoundary)
{
    cSdpNegotiator n = fresh();
    // The longest text that is kept raw: 2559 characters and the NUL fill the 2560-byte area,
    // which makes 132 + 2560 = 2692 bytes in use.
    const std::string raw = paddedSdp(2559);
    ASSERT_EQ(n.setRawSDP(raw.c_str()), 0);
    EXPECT_EQ(n.getParsedData().compressedSize, 0);
    EXPECT_EQ(n.getObjectSize(), 2692u);
    EXPECT_EQ(textOf(n), raw);

    // One character more needs 2561 bytes with its NUL, so storage switches to compressed. The
    // object then ends after the compressed bytes, while getRawSdpSize still reports the length of
    // the full text.
    const std::string big = paddedSdp(2560);
    ASSERT_EQ(n.setRawSDP(big.c_str()), 0);
    EXPECT_GT(n.getParsedData().compressedSize, 0);
    EXPECT_EQ(n.getObjectSize(), 132u + n.getParsedData().compressedSize);
    EXPECT_EQ(textOf(n), big);
    EXPECT_EQ(n.getRawSdpSize(), big.size());
    EXPECT_TRUE(n.contains("a=fmtp:101 0-15"));

    // The largest SDP the system handles, parsed and stored compressed.
    const std::string largest = paddedSdp(MAX_SDP_PROTOCOL_DATA_SIZE - 1);
    ASSERT_EQ(n.sdpParse(largest.c_str(), 0), 0);
    EXPECT_EQ(textOf(n), largest);
}

TEST(sdpNegotiatorObjectTest, IncompressibleTextIsRefused)
{
    cSdpNegotiator n = fresh();
    ASSERT_EQ(n.setRawSDP(kAudioOnly), 0);
    const std::string noise = randomSdp(6000);
    // 6000 characters are too many for raw storage, and random ones do not shrink enough. The
    // refusal also drops the SDP stored before, so a caller cannot go on with the old text after
    // status 2.
    EXPECT_EQ(n.setRawSDP(noise.c_str()), 2);
    EXPECT_FALSE(n.isSdpPresent());
    ASSERT_EQ(n.sdpParse(kAudioOnly, 0), 0);
    EXPECT_EQ(n.sdpParse(noise.c_str(), 0), 2);
    EXPECT_FALSE(n.isSdpPresent());
    EXPECT_TRUE(n.isParsedDataInitialized());
}

TEST(sdpNegotiatorObjectTest, FlatCopyAcrossAProcessBoundary)
{
    // The 9000-character text is above the raw limit, so the second round repeats the checks on
    // compressed storage.
    for (const std::string& text : {std::string(kAudioVideo), paddedSdp(9000)})
    {
        cSdpNegotiator a = fresh();
        ASSERT_EQ(a.sdpParse(text.c_str(), 0), 0);
        // Sender: the first getObjectSize() bytes go into a message body.
        std::vector<unsigned char> wire(a.getObjectSize());
        std::memcpy(wire.data(), static_cast<const void*>(&a), wire.size());
        // Receiver: a slot of the full object size, filled from the bytes.
        cSdpNegotiator b = fresh();
        std::memcpy(static_cast<void*>(&b), wire.data(), wire.size());
        EXPECT_EQ(textOf(b), text);
        EXPECT_EQ(std::memcmp(&a.getParsedData(), &b.getParsedData(), sizeof(sSdpParsedData)), 0);
        EXPECT_EQ(b.compareSdpByBody(&a), 0);

        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        ASSERT_EQ(a.compressObject(bytes, size), 0);
        EXPECT_EQ(size, a.getObjectSize());
        cSdpNegotiator c = fresh();
        EXPECT_EQ(c.uncompressObject(bytes, size), 0);
        // Freed before c is read: the checks that follow only hold if uncompressObject made its
        // own copy.
        delete[] bytes;
        EXPECT_EQ(textOf(c), text);
        EXPECT_EQ(c.getMediaPort(), a.getMediaPort());
        cSdpNegotiator d = fresh();
        d.setObject(c);
        EXPECT_EQ(textOf(d), text);
    }
}

TEST(sdpNegotiatorObjectTest, CorruptFlatCopiesStayBounded)
{
    cSdpNegotiator n = fresh();
    ASSERT_EQ(n.sdpParse(paddedSdp(9000).c_str(), 0), 0);
    std::vector<unsigned char> bytes(sizeof n);
    std::memcpy(bytes.data(), static_cast<const void*>(&n), bytes.size());
    // A compressed size beyond the text area and a damaged stream.
    bytes[0] = 0xFF;
    // The first two bytes of the object are the compressed size. With both set to 0xFF the value
    // is the same in either byte order.
    bytes[1] = 0xFF;
    // Byte 200 lies 68 bytes into the text area, which starts at 132, so this damages the stream
    // and not the parsed record.
    bytes[200] ^= 0xFF;
    cSdpNegotiator bad = fresh();
    // Loading succeeds although the content is broken. The damage is reported later, when
    // getRawSDP tries to unpack the text and returns 1.
    EXPECT_EQ(bad.uncompressObject(bytes.data(), static_cast<unsigned int>(bytes.size())), 0);
    EXPECT_LE(bad.getObjectSize(), 2692u);
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    EXPECT_EQ(bad.getRawSDP(buf, sizeof buf), 1);
    EXPECT_LT(std::strlen(buf), sizeof buf);
    EXPECT_FALSE(bad.contains("never there"));
    // A raw text area without its NUL.
    std::memset(bytes.data(), 0, 2);
    // A compressed size of 0 marks the text as raw, and now none of its 2560 bytes ends it.
    // Reading has to stop at the end of the area and add the NUL in the caller's buffer, hence the
    // length of 2560.
    std::memset(bytes.data() + 132, 'x', 2560);
    EXPECT_EQ(bad.uncompressObject(bytes.data(), static_cast<unsigned int>(bytes.size())), 0);
    EXPECT_EQ(bad.getObjectSize(), 2692u);
    EXPECT_EQ(bad.getRawSDP(buf, sizeof buf), 0);
    EXPECT_EQ(std::strlen(buf), 2560u);
    // More bytes than the object holds are refused.
    EXPECT_EQ(bad.uncompressObject(bytes.data(), 2693), 1);
}

TEST(sdpNegotiatorObjectTest, Setters)
{
    cSdpNegotiator n = fresh();
    const unsigned char codecs[] = {1, 3, 8};
    EXPECT_EQ(n.setAudioCodecs(codecs, 3), 0);
    EXPECT_EQ(n.getParsedData().audioCodec[2], 8);
    const unsigned char bad[] = {1, 39};
    EXPECT_EQ(n.setAudioCodecs(bad, 2), 1);
    EXPECT_EQ(n.getParsedData().audioCodec[0], 0); // all slots cleared again
    EXPECT_EQ(n.setAudioCodecs(nullptr, 2), 1);

    unsigned char twenty[20];
    std::memset(twenty, 1, sizeof twenty);
    n.setAudioCodecs(twenty, 20);
    // addAudioCodec returns false for success and true for an error, the reverse of what a bool
    // suggests. Index -1 asks for a free slot.
    EXPECT_FALSE(n.addAudioCodec(8, -1)); // no free slot: nothing written, still success
    EXPECT_EQ(n.getParsedData().audioCodec[19], 1);
    EXPECT_TRUE(n.addAudioCodec(8, 20));
    EXPECT_TRUE(n.addAudioCodec(39, 0));
    EXPECT_FALSE(n.addAudioCodec(8, 5));
    EXPECT_EQ(n.getParsedData().audioCodec[5], 8);

    EXPECT_EQ(n.setPacketizationPeriod(30, -1), 0);
    EXPECT_EQ(n.getParsedData().packetizationPeriod[0], 30);
    EXPECT_EQ(n.setPacketizationPeriod(30, 20), 1);
    EXPECT_EQ(n.setMediaPort(0), 0);
    // Port 0 is accepted as a special value, while 1023 and 65536 lie just outside the usable
    // range that starts at 1024.
    EXPECT_EQ(n.setMediaPort(1023), 1);
    EXPECT_EQ(n.setMediaPort(65536), 1);
    EXPECT_EQ(n.setMediaPort(1024), 0);
    // 63 is the largest value that fits in six bits, and 64 is the first one refused.
    EXPECT_EQ(n.setMediaType(64), 1);
    EXPECT_EQ(n.setMediaType(63), 0);
    EXPECT_EQ(n.setResourceReserve(4), 1);
    EXPECT_EQ(n.setResourceReserve(3), 0);
}

TEST(sdpNegotiatorObjectTest, CodecTables)
{
    EXPECT_STREQ(cSdpNegotiator::getAudioCodecText(25), "T38_LOOSE");
    EXPECT_EQ(cSdpNegotiator::getRtpMapAudioCodecValue("NOT_SPECIFIED"), 12);
    // Names are matched without regard to case; an empty or null name gives 0, and a value outside
    // the table gives an empty text.
    EXPECT_EQ(cSdpNegotiator::getAudioCodecValue("g729"), 10);
    EXPECT_EQ(cSdpNegotiator::getVideoCodecValue("ce1b"), 4);
    EXPECT_EQ(cSdpNegotiator::getAudioCodecValue(""), 0);
    EXPECT_EQ(cSdpNegotiator::getAudioCodecValue(nullptr), 0);
    EXPECT_STREQ(cSdpNegotiator::getAudioCodecText(99), "");
    EXPECT_STREQ(cSdpNegotiator::getVideoCodecText(13), "H224");
    EXPECT_STREQ(cSdpNegotiator::getVideoCodecText(14), "");
    EXPECT_EQ(cSdpNegotiator::getRtpMapAudioCodecValue("telephone-event"), 29);
}
} // namespace
