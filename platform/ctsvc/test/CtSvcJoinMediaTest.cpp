// The held party's description offered at the join: its direction
// attributes go, at session and media level, and nothing else changes;
// the offer to the other party then sends and receives. Leaves out the
// offering itself (the call-transfer suites drive it end to end).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CtSvcJoinMedia.h"
#include "cSdpNegotiator.h"

namespace
{
using CTSVC::takeHoldDirectionsOff;

const std::string kHead = "v=0\r\no=2002 1 5 IN IP4 192.0.2.2\r\ns=-\r\nc=IN IP4 192.0.2.2\r\nt=0 0\r\n";
const std::string kAudio = "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

std::unique_ptr<cSdpNegotiator> parsed(const std::string& text)
{
    auto sdp = std::make_unique<cSdpNegotiator>();
    sdp->clear();
    EXPECT_EQ(sdp->sdpParse(text.c_str(), 0), 0) << text;
    return sdp;
}

std::string textOf(const cSdpNegotiator& sdp)
{
    std::string text(MAX_SDP_PROTOCOL_DATA_SIZE, '\0');
    EXPECT_EQ(sdp.getSDP(text.data(), text.size()), 0);
    return text.c_str();
}

TEST(CtSvcJoinMedia, HoldDirectionsAreTakenOffAndTheRestStays)
{
    struct sCase
    {
        const char* name;
        std::string in;
        bool changed;
        std::string out;
    } const cases[] = {
        {"inactive answer, media level", kHead + kAudio + "a=inactive\r\n", true, kHead + kAudio},
        {"receive-only answer", kHead + kAudio + "a=recvonly\r\n", true, kHead + kAudio},
        {"send-only offer", kHead + kAudio + "a=sendonly\r\n", true, kHead + kAudio},
        {"session and media level", kHead + "a=inactive\r\n" + kAudio + "a=inactive\r\n", true, kHead + kAudio},
        {"two media", kHead + kAudio + "a=recvonly\r\nm=video 4002 RTP/AVP 96\r\na=recvonly\r\n", true,
         kHead + kAudio + "m=video 4002 RTP/AVP 96\r\n"},
        {"both directions named", kHead + kAudio + "a=sendrecv\r\n", false, kHead + kAudio + "a=sendrecv\r\n"},
        {"no direction", kHead + kAudio, false, kHead + kAudio},
        // Only a whole attribute line is a direction.
        {"attribute naming a direction in its value", kHead + kAudio + "a=x-note:inactive\r\n", false,
         kHead + kAudio + "a=x-note:inactive\r\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto sdp = parsed(c.in);
        EXPECT_EQ(takeHoldDirectionsOff(*sdp), c.changed);
        EXPECT_EQ(textOf(*sdp), c.out);
        EXPECT_TRUE(sdp->isSdpPresent());
        EXPECT_FALSE(sdp->isHoldState());
    }
}

TEST(CtSvcJoinMedia, AnEmptyDescriptionStaysEmpty)
{
    auto sdp = std::make_unique<cSdpNegotiator>();
    sdp->clear();
    EXPECT_FALSE(takeHoldDirectionsOff(*sdp));
    EXPECT_FALSE(sdp->isSdpPresent());
}
}  // namespace
