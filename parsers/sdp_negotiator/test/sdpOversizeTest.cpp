// Rewrites that grow the text in the caller's 20480-byte buffer: a growth that would not
// fit is refused and leaves the text (and the negotiator object) as it was.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace sdpsamples;

namespace
{
// The last byte of the buffer is kept for the terminating null, so the longest text that fits is
// one character shorter than the buffer.
constexpr std::size_t kFull = MAX_SDP_PROTOCOL_DATA_SIZE - 1;

// A valid description that nearly fills the buffer: `room` characters stay free.
std::string nearlyFull(std::size_t room)
{
    // The first argument is the exact length wanted, so a room of 20 asks for 20459 characters
    // when the buffer has 20480 bytes.
    return buildSdp(kFull - room, false);
}

// One rewrite that must be refused. The room has to be smaller than what the rewrite adds, or the
// text would simply grow and the case would fail.
struct sGrowth
{
    const char* name;
    std::size_t room;
    std::function<uint16_t(char*)> rewrite;
};

TEST(sdpOversizeTest, GrowingRewritesRefuseCleanly)
{
    // Static, so that the lambdas without a capture can use it. The entries after the fourth are
    // zero.
    static const unsigned char codes[26] = {3, 30, 55, 80};
    static const unsigned char anatCodes[26] = {3 | 0x80, 30};
    // This and the next array are locals captured by reference. They are declared before the
    // table, so they outlive the lambdas stored in it.
    const sSdpParsedData parsedData{};
    const sSdpPrecondions pre[] = {{2, 0, 0, 1, 3}};
    const sGrowth cases[] = {
        {"two m= lines per stream", 20, [](char* t) { return sdpModifications::sdpBuild2mLineSDP(t); }},
        {"re-inserted secure lines", 20,
         [](char* t) {
             uint16_t end = 0;
             return sdpModifications::sdpReplaceTransProtocol(t, codes, end, false);
         }},
        {"re-inserted ANAT lines", 20,
         [](char* t) {
             uint16_t end = 0;
             return sdpModifications::sdpReInsertAnat(t, anatCodes, end, false);
         }},
        {"ANAT numbering", 20, [](char* t) { return sdpModifications::sdpApplyAnatAttributes(t); }},
        {"mode lines", 5, [](char* t) { return sdpModifications::sdpReplaceMode(t, 4, 64); }},
        {"echo cancellation", 5, [](char* t) { return sdpModifications::sdpInsertEchoCancellation(t, 1, 3); }},
        {"silence suppression", 5,
         [&](char* t) { return sdpModifications::sdpInsertSilenceSuppression(t, 2, parsedData); }},
        {"preconditions", 5,
         [&](char* t) { return sdpModifications::sdpInsertPrecondions(t, MAX_SDP_PROTOCOL_DATA_SIZE, 1, 1, pre); }},
        {"longer o= line", 5,
         [](char* t) {
             uint16_t end = 0;
             return sdpModifications::sdpModifyOLine(t, "123456789012", "123456789012", "2001:db8::1234", end);
         }},
        {"longer c= line", 5, [](char* t) { return sdpModifications::sdpReplaceCxIP(t, "2001:db8:1:2:3:4:5:6"); }},
        {"longer port", 1,
         [](char* t) {
             return sdpModifications::sdpSetMediaPort(t, 2, IP_ADDRESS_VERSION_NONE, sdpModifications::SECURITY_EITHER,
                                                      65535);
         }},
        {"longer version", 0,
         [](char* t) {
             // With no room left, the text and its null fill the buffer, so even one more digit
             // has to be refused. The 14-digit number needs a 64-bit type.
             uint16_t end = 0;
             return sdpModifications::sdpReplaceVersionNumberLong(t, 12345678901234LL, end);
         }},
    };
    for (const sGrowth& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string in = nearlyFull(c.room);
        // If the built text missed its length, the room given in the table would mean nothing, so
        // the test stops here.
        ASSERT_EQ(in.size(), kFull - c.room);
        char buf[MAX_SDP_PROTOCOL_DATA_SIZE + 16];
        std::memset(buf, 0x7E, sizeof buf); // guard bytes after the 20480-byte buffer
        std::memcpy(buf, in.c_str(), in.size() + 1);
        // A refusal is reported as 1.
        EXPECT_EQ(c.rewrite(buf), 1);
        EXPECT_EQ(std::string(buf), in);
        // The text comparison ends at the null, so a write past the buffer shows only in these 16
        // bytes. Bytes between the null and the buffer's end are not checked.
        for (std::size_t i = MAX_SDP_PROTOCOL_DATA_SIZE; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 0x7E);
    }
}

TEST(sdpOversizeTest, AnswerUpdateDoesNotOverflow)
{
    // The previous answer nearly fills the buffer; the new offer adds video.
    const std::string answer = buildSdp(kFull - 10, false, "m=text 0 RTP/AVP 0\r\n");
    const std::string oldOffer = replaced(kAudioOnly, "192.0.2.10", "192.0.2.10");
    const std::string newOffer = std::string(kAudioOnly) + "m=video 5000 RTP/AVP 34\r\n";
    // The answer's active audio is kAudioOnly's own section: same port and codecs.
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    // The answer has 20469 characters, so 10 stay free, fewer than the 25 of the video section the
    // new offer gains.
    std::memcpy(buf, answer.c_str(), answer.size() + 1);
    int len = 0;
    uint16_t end = 0;
    EXPECT_EQ(sdpModifications::sdpUpdateSdp(buf, oldOffer.c_str(), newOffer.c_str(), len, end, false), 1);
    EXPECT_EQ(std::string(buf), answer);
}

TEST(sdpOversizeTest, NegotiatorKeepsItsSdpWhenARewriteDoesNotFit)
{
    const std::string in = nearlyFull(12);
    // One object goes through all the rewrites below. Each refusal must leave its text whole, as
    // the next call starts from it.
    cSdpNegotiator n = parsed(in.c_str());
    ASSERT_TRUE(n.isSdpPresent());
    EXPECT_EQ(n.sdpBuild2mLineSDP(), 1);
    EXPECT_EQ(textOf(n), in);
    unsigned char codes[26] = {30, 31, 32};
    EXPECT_EQ(n.sdpReplaceTransportProtocol(codes, false), 1);
    EXPECT_EQ(textOf(n), in);
    EXPECT_EQ(n.sdpReInsertANAT(codes, false), 1);
    EXPECT_EQ(textOf(n), in);
    EXPECT_EQ(n.sdpInsertEchoCancellation(1, 3), 1);
    EXPECT_EQ(textOf(n), in);
    // The fields parsed at the start must survive the refusals too, not only the text.
    EXPECT_TRUE(n.isSdpPresent());
    EXPECT_EQ(n.getMediaPort(), 49170);
}
} // namespace
