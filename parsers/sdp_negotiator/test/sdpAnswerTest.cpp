// Answer update on offer/answer pairs (re-offer with the same address and port) and the
// m= line alignment of two descriptions of one leg.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <string>

using namespace sdpsamples;

namespace
{
// Pins the text that comes out of an answer update and of the m= line alignment, character for
// character. offer() builds the peer's text from a port and a format list, and update() runs the
// rewrite on a private copy of an answer, so kAnswer can serve as input and as expected result.
// Refusals are judged by status 1 together with an unchanged text. One test goes through parsed
// negotiator objects, where the codec table and the o= line must follow the new text.
std::string offer(const std::string& port, const std::string& formats, const std::string& extra = "")
{
    return "v=0\r\no=peer 1 1 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\nm=audio " + port +
           " RTP/AVP " + formats + "\r\n" + extra;
}

// Format 8 stands first in the m= line while the rtpmap lines come in the other order, so a result
// shows whether codecs are matched by number and not by position. The ptime line belongs to no
// single format and has to survive a codec removal.
const std::string kAnswer = "v=0\r\no=me 5 5 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                            "m=audio 6000 RTP/AVP 8 0\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\na=ptime:20\r\n";

struct sUpdate
{
    uint16_t status;
    std::string answer;
};

sUpdate update(const std::string& answer, const std::string& oldOffer, const std::string& newOffer, bool newOLine)
{
    // The rewrite receives a bare pointer and no capacity, so the array needs the full maximum SDP
    // size even for a short answer.
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    std::snprintf(buf, sizeof buf, "%s", answer.c_str());
    int len = 0;
    uint16_t end = 0;
    const uint16_t st = sdpModifications::sdpUpdateSdp(buf, oldOffer.c_str(), newOffer.c_str(), len, end, newOLine);
    // This runs for refused updates too: for the answer "junk" the reported length must still be
    // 4.
    EXPECT_EQ(len, static_cast<int>(std::strlen(buf)));
    return {st, buf};
}

// Format 0 disappears from the m= line together with its rtpmap, while format 8 and ptime stay.
// With the last argument true the o= line is replaced as well; 11 characters cover "v=0", its line
// end and "o=YOC ".
TEST(sdpAnswerTest, DroppedCodecLeavesTheAnswer)
{
    // The answer's first codec stays offered; the other one is taken out.
    const sUpdate r = update(kAnswer, offer("4000", "0 8"), offer("4000", "8"), false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.answer, "v=0\r\no=me 5 5 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                        "m=audio 6000 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=ptime:20\r\n");
    const sUpdate withOrigin = update(kAnswer, offer("4000", "0 8"), offer("4000", "8"), true);
    EXPECT_EQ(withOrigin.answer.substr(0, 11), "v=0\r\no=YOC ");
}

// A new order of the same formats, "0 8" to "8 0", is no change: even the requested new o= line is
// left out.
TEST(sdpAnswerTest, NothingToChangeKeepsTheAnswer)
{
    const sUpdate r = update(kAnswer, offer("4000", "0 8"), offer("4000", "8 0"), true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.answer, kAnswer);
}

// Video that the old offer did not have is answered with port 0 and the offered format. An answer
// that already carried video on port 7000 ends up with the same text, because only that port is
// set to 0.
TEST(sdpAnswerTest, NewVideoIsRejected)
{
    const std::string newOffer = offer("4000", "0 8", "m=video 5000 RTP/AVP 34\r\n");
    sUpdate r = update(kAnswer, offer("4000", "0 8"), newOffer, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.answer, kAnswer + "m=video 0 RTP/AVP 34\r\n");
    r = update(kAnswer + "m=video 7000 RTP/AVP 34\r\n", offer("4000", "0 8"), newOffer, false);
    EXPECT_EQ(r.answer, kAnswer + "m=video 0 RTP/AVP 34\r\n");
}

TEST(sdpAnswerTest, Refusals)
{
    // The loop asks for a new o= line in these cases, so a rewrite begun before the refusal would
    // show up as a changed answer. In "first codec gone" the answer leads with 18, which the new
    // offer lacks; that 0 is still common to both does not save it.
    const struct
    {
        const char* name;
        std::string answer, oldOffer, newOffer;
    } cases[] = {
        {"port changed", kAnswer, offer("4000", "0 8"), offer("4002", "0 8")},
        {"address changed", kAnswer, offer("4000", "0 8"), replaced(offer("4000", "0 8"), "c=IN IP4 10.0.0.5", "c=IN IP4 10.0.0.6")},
        {"first codec gone", replaced(kAnswer, "RTP/AVP 8 0", "RTP/AVP 18 0"), offer("4000", "0 18"), offer("4000", "0 8")},
        {"secure answer", replaced(kAnswer, "RTP/AVP", "RTP/SAVP"), offer("4000", "0 8"), offer("4000", "8")},
        {"two audio in offer", kAnswer, offer("4000", "0 8"), offer("4000", "0 8", "m=audio 4000 RTP/AVP 0\r\n")},
        {"malformed answer", "junk", offer("4000", "0 8"), offer("4000", "8")},
        {"malformed offer", kAnswer, offer("4000", "0 8"), "junk"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sUpdate r = update(c.answer, c.oldOffer, c.newOffer, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.answer, c.answer);
    }
    // A rejected secure line in the answer does not count.
    const sUpdate ok = update(kAnswer + "m=audio 0 RTP/SAVP 0\r\n", offer("4000", "0 8"), offer("4000", "8"), false);
    EXPECT_EQ(ok.status, 0);
}

TEST(sdpAnswerTest, NegotiatorUpdatesAndReparses)
{
    cSdpNegotiator answer = parsed(kAnswer.c_str());
    const cSdpNegotiator oldOffer = parsed(offer("4000", "0 8").c_str());
    const cSdpNegotiator newOffer = parsed(offer("4000", "8").c_str());
    ASSERT_EQ(answer.sdpUpdateAnswer(&oldOffer, &newOffer), 0);
    // Codec slots hold internal values, not payload numbers: the remaining format 8 is stored as
    // 1, and 0 marks the slot that the dropped codec left empty.
    EXPECT_EQ(answer.getParsedData().audioCodec[0], 1);
    EXPECT_EQ(answer.getParsedData().audioCodec[1], 0);
    EXPECT_TRUE(answer.compareSdpOLine(&oldOffer) == 1);
    char* line = nullptr;
    int len = 0;
    answer.getOLine(line, len);
    EXPECT_EQ(std::string(line, 6), "o=YOC ");
    // getOLine hands over an array that the caller has to release with delete[].
    delete[] line;
    EXPECT_EQ(answer.sdpUpdateAnswer(nullptr, &newOffer), 1);
}

TEST(sdpAnswerTest, MLineAlignment)
{
    const std::string head = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n";
    char text[MAX_SDP_PROTOCOL_DATA_SIZE];

    // Keep only what matches kind and transport.
    std::snprintf(text, sizeof text, "%s", (head + "m=audio 1 RTP/AVP 0\r\nm=audio 2 RTP/SAVP 0\r\na=x\r\n").c_str());
    // With the third argument true, lines of text without a partner in the reference are taken
    // out. The RTP/AVP line goes and the RTP/SAVP line stays with its attribute; the ports 2 and 9
    // differ and do not matter.
    EXPECT_EQ(sdpModifications::correctMLines((head + "m=audio 9 RTP/SAVP 0\r\n").c_str(), text, true, true), 0);
    EXPECT_STREQ(text, (head + "m=audio 2 RTP/SAVP 0\r\na=x\r\n").c_str());

    // Add the reference's missing m= line parts.
    std::snprintf(text, sizeof text, "%s", (head + "m=audio 1 RTP/AVP 0\r\n").c_str());
    // With the third argument false, missing lines are added instead. Only the m= line itself is
    // taken over: port 5000 is kept, but the reference's rtpmap line is not copied.
    EXPECT_EQ(sdpModifications::correctMLines(
                  (head + "m=audio 9 RTP/AVP 0\r\nm=video 5000 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n").c_str(), text,
                  false, false),
              0);
    EXPECT_STREQ(text, (head + "m=audio 1 RTP/AVP 0\r\nm=video 5000 RTP/AVP 34\r\n").c_str());

    // Same kind with another transport: added with port 0.
    std::snprintf(text, sizeof text, "%s", (head + "m=audio 1 RTP/AVP 0\r\n").c_str());
    EXPECT_EQ(sdpModifications::correctMLines((head + "m=audio 9 RTP/SAVP 0 8\r\n").c_str(), text, false, true), 0);
    EXPECT_STREQ(text, (head + "m=audio 1 RTP/AVP 0\r\nm=audio 0 RTP/SAVP 0 8\r\n").c_str());

    EXPECT_EQ(sdpModifications::correctMLines("junk", text, false, false), 1);
    // The sign tells which side has more m= lines: 2 against 3 gives 1, a longer first text gives
    // -1, equal counts give 0, and a malformed text gives -2.
    EXPECT_EQ(sdpModifications::compareNumberOfMLines((head + "m=audio 1 RTP/AVP 0\r\nm=audio 2 RTP/AVP 0\r\n").c_str(),
                                                      (head + "m=audio 1 RTP/AVP 0\r\nm=audio 2 RTP/AVP 0\r\n"
                                                              "m=video 3 RTP/AVP 34\r\n").c_str()),
              1);
    EXPECT_EQ(sdpModifications::compareNumberOfMLines(kAudioVideo, kAudioOnly), -1);
    EXPECT_EQ(sdpModifications::compareNumberOfMLines(kAudioOnly, kAudioOnly), 0);
    EXPECT_EQ(sdpModifications::compareNumberOfMLines("junk", kAudioOnly), -2);
}
} // namespace
