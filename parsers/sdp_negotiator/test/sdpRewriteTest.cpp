// Text rewrites of sdpModifications, each on real SDP text with the expected text:
// codec lists, origin/version/connection lines, secure sections and their m-line codes,
// ANAT/ICE, ports, connection modes, video sections, audio attributes and video limits.
#include "sdpModifications.h"
#include "sdpParserMessage.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sdpsamples;

namespace
{
struct sResult
{
    uint16_t status;
    std::string text;
};

sResult run(const std::string& in, const std::function<uint16_t(char*)>& fn)
{
    static thread_local char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    std::snprintf(buf, sizeof buf, "%s", in.c_str());
    const uint16_t st = fn(buf);
    return {st, buf};
}

const std::string kV = "v=0\r\n";
const std::string kO = "o=- 1234 999 IN IP4 10.1.1.1\r\n";
const std::string kS = "s=-\r\n";
const std::string kC = "c=IN IP4 10.1.1.1\r\n";
const std::string kT = "t=0 0\r\n";
const std::string kSession = kV + kO + kS + kC + kT;

// ---- codec lists --------------------------------------------------------------------

TEST(sdpRewriteCodecs, RemoveKeepsListedAndEventCodecs)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0 8 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
                                      "a=rtpmap:101 telephone-event/8000\r\na=ptime:20\r\na=sendrecv\r\n"
                                      "m=video 5006 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n";
    const uint8_t list[20] = {1};
    const sResult r = run(in, [&](char* t) { return sdpModifications::sdpRemoveCodecs(t, list); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\n"
                                 "a=rtpmap:101 telephone-event/8000\r\na=ptime:20\r\na=sendrecv\r\n"
                                 "m=video 5006 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n");
}

TEST(sdpRewriteCodecs, ReorderFollowsPreference)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0 8 18\r\na=ptime:20\r\na=rtpmap:0 PCMU/8000\r\n"
                                      "a=rtpmap:8 PCMA/8000\r\na=rtpmap:18 G729/8000\r\n";
    const uint8_t list[20] = {1, 3};
    const sResult r = run(in, [&](char* t) { return sdpModifications::sdpCodecsReordering(t, list); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 8 0\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n"
                                 "a=ptime:20\r\n");
}

TEST(sdpRewriteCodecs, MalformedTextIsLeftWithDecoderStatus)
{
    const uint8_t list[20] = {1};
    const sResult r = run("garbage", [&](char* t) { return sdpModifications::sdpRemoveCodecs(t, list); });
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.text, "garbage");
}

TEST(sdpRewriteCodecs, UserRequestBuilder)
{
    char out[MAX_SDP_PROTOCOL_DATA_SIZE];
    ASSERT_EQ(sdpModifications::createSDPUserRequest(out, "10.0.0.1", 4000, "PCMA,telephone-event", true), 0);
    EXPECT_STREQ(out, "v=0\r\no=- 0 0 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                      "m=audio 4000 RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
                      "a=inactive\r\n");
    ASSERT_EQ(sdpModifications::createSDPUserRequest(out, "10.0.0.1", 4000, "AMR", false), 0);
    EXPECT_NE(std::strstr(out, "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"), nullptr);
    ASSERT_EQ(sdpModifications::createSDPUserRequest(out, "10.0.0.1", 4000, "G729,G729", false), 0);
    EXPECT_NE(std::strstr(out, "RTP/AVP 18 18\r\n"), nullptr);
    EXPECT_EQ(sdpModifications::createSDPUserRequest(out, nullptr, 4000, "PCMA", false), 1);
}

// ---- origin, version and connection lines ---------------------------------------------

TEST(sdpRewriteOrigin, VersionIncrementMovesTheRest)
{
    uint16_t end = 0;
    const sResult r = run(kSession, [&](char* t) { return sdpModifications::sdpIncVersion(t, &end); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kV + "o=- 1234 1000 IN IP4 10.1.1.1\r\n" + kS + kC + kT);
    EXPECT_EQ(end, r.text.find("s=-"));
    // A version field without a number becomes 1; a short o= line is left alone.
    EXPECT_EQ(run(kV + "o=- 1 x IN IP4 1.1.1.1\r\n" + kS, [](char* t) { return sdpModifications::sdpIncVersion(t); })
                  .text,
              kV + "o=- 1 1 IN IP4 1.1.1.1\r\n" + kS);
    const sResult shortLine = run(kV + "o=- 1\r\n" + kS, [](char* t) { return sdpModifications::sdpIncVersion(t); });
    EXPECT_EQ(shortLine.text, kV + "o=- 1\r\n" + kS);
    EXPECT_EQ(run("v=0\r\n", [](char* t) { return sdpModifications::sdpIncVersion(t); }).status, 1);
}

TEST(sdpRewriteOrigin, ReplaceVersionNumber)
{
    uint16_t end = 0;
    sResult r = run(kSession, [&](char* t) { return sdpModifications::sdpReplaceVersionNumber(t, 5, end); });
    EXPECT_EQ(r.text, kV + "o=- 1234 5 IN IP4 10.1.1.1\r\n" + kS + kC + kT);
    EXPECT_EQ(end, r.text.find("s=-"));
    r = run(kSession, [&](char* t) { return sdpModifications::sdpReplaceVersionNumberLong(t, 12345678901234LL, end); });
    EXPECT_EQ(r.text, kV + "o=- 1234 12345678901234 IN IP4 10.1.1.1\r\n" + kS + kC + kT);
    EXPECT_EQ(run("o=- 1 2 IN IP4 1.1.1.1", [&](char* t) { return sdpModifications::sdpReplaceVersionNumber(t, 5, end); })
                  .status,
              1); // no line end after the o= line
}

TEST(sdpRewriteOrigin, ModifyOLine)
{
    uint16_t end = 0;
    sResult r = run(kSession, [&](char* t) { return sdpModifications::sdpModifyOLine(t, "42", "43", "fd00::1", end); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kV + "o=YOC 42 43 IN IP6 fd00::1\r\n" + kS + kC + kT);
    EXPECT_EQ(end, r.text.find("s=-"));
    r = run(kV + "o=- 1 1 IN IP6 fd00::9\r\n" + kS,
            [&](char* t) { return sdpModifications::sdpModifyOLine(t, "42", "43", nullptr, end); });
    EXPECT_EQ(r.text, kV + "o=YOC 42 43 IN IP6 ::\r\n" + kS);
    r = run(kSession, [&](char* t) { return sdpModifications::sdpModifyOLine(t, "42", "43", nullptr, end); });
    EXPECT_EQ(r.text, kV + "o=YOC 42 43 IN IP4 0.0.0.0\r\n" + kS + kC + kT);
    r = run(kSession, [&](char* t) { return sdpModifications::sdpModifyOLine(t, "42", "43", "10.1.1", end); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text, kSession);
    // The generated id is the same for id and version, at most nine digits.
    r = run(kSession, [&](char* t) { return sdpModifications::sdpModifyOLine(t, "10.2.2.2", end); });
    char id[32], ver[32], addr[64];
    ASSERT_EQ(std::sscanf(r.text.c_str(), "v=0\r\no=YOC %31s %31s IN IP4 %63s", id, ver, addr), 3);
    EXPECT_STREQ(id, ver);
    EXPECT_LE(std::strlen(id), 9u);
    EXPECT_STREQ(addr, "10.2.2.2");
}

TEST(sdpRewriteOrigin, ConnectionLines)
{
    sResult r = run(kSession + kC, [](char* t) { return sdpModifications::sdpReplaceCxIP(t, "192.0.2.7"); });
    EXPECT_EQ(r.text, kV + kO + kS + "c=IN IP4 192.0.2.7\r\n" + kT + kC);
    EXPECT_EQ(run(kSession, [](char* t) { return sdpModifications::sdpReplaceCxIP(t, "nonsense"); }).status, 1);

    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\nc=IN IP4 10.1.1.2\r\n"
                                      "m=audio 0 RTP/AVP 0\r\nc=IN IP4 10.1.1.3\r\n"
                                      "m=video 5006 RTP/AVP 34\r\nc=IN IP4 10.1.1.4\r\n";
    r = run(in, [](char* t) { return sdpModifications::sdpModifyCLines(t, "fd00::7"); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kV + kO + kS + "c=IN IP6 fd00::7\r\n" + kT + "m=audio 5004 RTP/AVP 0\r\nc=IN IP6 fd00::7\r\n"
                          "m=audio 0 RTP/AVP 0\r\nc=IN IP4 10.1.1.3\r\nm=video 5006 RTP/AVP 34\r\nc=IN IP4 10.1.1.4\r\n");
}

// ---- secure media sections --------------------------------------------------------------

TEST(sdpRewriteSecure, Build2mLineDoublesEveryMLine)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\nm=video 5006 RTP/AVP 34\r\n";
    const sResult r = run(in, [](char* t) { return sdpModifications::sdpBuild2mLineSDP(t); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0 8\r\nm=audio 5004 RTP/SAVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n"
                                 "m=video 5006 RTP/AVP 34\r\nm=video 5006 RTP/SAVP 34\r\n");
}

TEST(sdpRewriteSecure, TransportOfOneLine)
{
    const std::string line = "m=audio 5004 RTP/SAVPF 0\r\n";
    sResult r = run(line, [](char* t) {
        return sdpModifications::sdpReplaceMLineTransportProtocol(t, t, std::strchr(t, '\n'), "RTP/SAVP", "RTP/AVP");
    });
    EXPECT_EQ(r.text, "m=audio 5004 RTP/AVP 0\r\n");
    r = run(line, [](char* t) {
        return sdpModifications::sdpReplaceMLineTransportProtocol(t, t, std::strchr(t, '\n'), "RTP/SAVPF", "RTP/SAVP");
    });
    EXPECT_EQ(r.text, line);
    EXPECT_EQ(r.status, 0);
    r = run(line, [](char* t) {
        return sdpModifications::sdpReplaceMLineTransportProtocol(t, t, std::strchr(t, '\n'), "UDP/TLS", "RTP/AVP");
    });
    EXPECT_EQ(r.status, 1);
}

TEST(sdpRewriteSecure, RemoveAndReinsertSecureSections)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/SAVP 0\r\na=crypto:1 X\r\n"
                                      "m=video 5008 RTP/SAVP 34\r\n";
    unsigned char codes[26] = {};
    uint16_t end = 0;
    sResult r = run(in, [&](char* t) { return sdpModifications::sdpRemoveSecurity(t, codes, end, false); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\n");
    EXPECT_EQ(codes[0], 2);
    EXPECT_EQ(codes[1], 28);
    EXPECT_EQ(codes[2], 0);
    r = run(r.text, [&](char* t) { return sdpModifications::sdpReplaceTransProtocol(t, codes, end, false); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\nm=audio 0 RTP/SAVP 0\r\nm=video 0 RTP/SAVP 31\r\n");

    const unsigned char code30[26] = {30};
    r = run(kSession + "m=audio 1 RTP/AVP 0\r\nm=audio 2 RTP/AVP 0\r\n",
            [&](char* t) { return sdpModifications::sdpReplaceTransProtocol(t, code30, end, false); });
    EXPECT_EQ(r.text, kSession + "m=audio 1 RTP/AVP 0\r\nm=audio 2 RTP/AVP 0\r\nm=video 0 RTP/SAVP 31\r\n");

    // With a new o= line the offsets follow it.
    std::memset(codes, 0, sizeof codes);
    r = run(in, [&](char* t) { return sdpModifications::sdpDisableSRTPMediaStreams(t, codes, end); });
    EXPECT_EQ(r.text.substr(0, 11), "v=0\r\no=YOC ");
    EXPECT_EQ(end, r.text.find("s=-"));
}

TEST(sdpRewriteSecure, RemoveMlineByTransport)
{
    const std::string in = kSession + "m=audio 1 RTP/AVP 0\r\nm=audio 2 RTP/SAVP 0\r\nm=video 3 RTP/AVPF 34\r\n"
                                      "m=image 4 RTP/AVP t38\r\n";
    unsigned char codes[26] = {};
    uint16_t end = 0;
    const sResult r = run(in, [&](char* t) { return sdpModifications::sdpRemoveMline(t, codes, end, "RTP/AVP", false); });
    EXPECT_EQ(r.text, kSession + "m=audio 2 RTP/SAVP 0\r\n");
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(codes[1], 28);
    EXPECT_EQ(codes[2], 0); // image sections go without a code
}

TEST(sdpRewriteSecure, SecureAttributes)
{
    sResult r = run(kSrtp, [](char* t) { return sdpModifications::sdpRemoveSecureAttributes(t, "a=crypto"); });
    const std::string srtp = kSrtp;
    EXPECT_EQ(r.text, srtp.substr(0, srtp.find("a=crypto:1")) + "a=sendrecv\r\n");
    r = run(kSession + "a=setup:actpass\r\na=fingerprint:sha-256 AB\r\na=x\r\n",
            [](char* t) { return sdpModifications::sdpRemoveDTLSAttributes(t); });
    EXPECT_EQ(r.text, kSession + "a=x\r\n");
}

// ---- ANAT, ICE and dual stack ------------------------------------------------------------

TEST(sdpRewriteAnat, RemoveAndReinsert)
{
    const std::string in = kV + "o=- 1 1 IN IP4 192.0.2.1\r\n" + kS + kT + "a=group:ANAT 1 2\r\n"
                           "m=audio 5000 RTP/AVP 0\r\nc=IN IP4 192.0.2.1\r\na=mid:1\r\n"
                           "m=audio 5002 RTP/SAVP 0\r\nc=IN IP6 2001:db8::1\r\na=mid:2\r\n";
    unsigned char codes[26] = {};
    uint16_t end = 0;
    sResult r = run(in, [&](char* t) {
        return sdpModifications::sdpRemoveAnat(t, IP_ADDRESS_VERSION_6, codes, end, false);
    });
    EXPECT_EQ(r.text, kV + "o=- 1 1 IN IP4 192.0.2.1\r\n" + kS + kT + "m=audio 5000 RTP/AVP 0\r\nc=IN IP4 192.0.2.1\r\n"
                                                                       "a=mid:1\r\n");
    EXPECT_EQ(codes[0], 2 | 0x80); // position 2, audio, was secure
    EXPECT_EQ(codes[1], 0);
    r = run(r.text, [&](char* t) { return sdpModifications::sdpReInsertAnat(t, codes, end, false); });
    EXPECT_EQ(r.text, kV + "o=- 1 1 IN IP4 192.0.2.1\r\n" + kS + kT + "a=group:ANAT 1\r\n"
                           "m=audio 5000 RTP/AVP 0\r\nc=IN IP4 192.0.2.1\r\na=mid:1\r\n"
                           "m=audio 0 RTP/SAVP 0\r\na=mid:2\r\n");
}

TEST(sdpRewriteAnat, SessionConnectionOfRemovedFamilyGoes)
{
    const std::string in = kSession + "m=audio 5000 RTP/AVP 0\r\nc=IN IP4 10.1.1.2\r\n"
                                      "m=audio 5002 RTP/AVP 0\r\nc=IN IP6 fd00::2\r\n";
    unsigned char codes[26] = {};
    uint16_t end = 0;
    const sResult r = run(in, [&](char* t) {
        return sdpModifications::sdpRemoveAnat(t, IP_ADDRESS_VERSION_4, codes, end, false);
    });
    EXPECT_EQ(r.text, kV + kO + kS + kT + "m=audio 5002 RTP/AVP 0\r\nc=IN IP6 fd00::2\r\n");
    EXPECT_EQ(codes[0], 1);
}

TEST(sdpRewriteAnat, ApplyNumbersEverySection)
{
    const std::string in = kSession + "m=audio 1 RTP/AVP 0\r\nm=video 2 RTP/AVP 34\r\na=mid:7\r\nm=audio 3 RTP/AVP 8";
    const sResult r = run(in, [](char* t) { return sdpModifications::sdpApplyAnatAttributes(t); });
    EXPECT_EQ(r.text, kSession + "a=group:ANAT 1 2 3\r\nm=audio 1 RTP/AVP 0\r\na=mid:1\r\nm=video 2 RTP/AVP 34\r\n"
                                 "a=mid:7\r\nm=audio 3 RTP/AVP 8\r\na=mid:3\r\n");
}

TEST(sdpRewriteIce, RemoveAllIceLines)
{
    const std::string in = kSession + "a=ice-lite\r\na=ice-options:trickle\r\nm=audio 5004 RTP/AVP 0\r\n"
                                      "a=ice-ufrag:abc\r\na=ice-pwd:secretsecret\r\n"
                                      "a=candidate:1 1 UDP 1 10.1.1.1 5004 typ host\r\n"
                                      "a=remote-candidates:1 10.1.1.9 5000\r\na=sendrecv\r\n";
    const sResult r = run(in, [](char* t) { return sdpModifications::sdpRemoveICE(t); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\na=sendrecv\r\n");
}

TEST(sdpRewriteIce, DualStackKeepsOwnFamily)
{
    sResult r = run(kIce, [](char* t) { return sdpModifications::sdpRemoveDualStackIce(t); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, replaced(kIce, "a=candidate:2 1 UDP 2130706430 2001:db8::5 54402 typ host\r\n", ""));
    r = run(r.text, [](char* t) { return sdpModifications::sdpRemoveDualStackIce(t); });
    EXPECT_EQ(r.status, 1); // nothing more to remove
    r = run(kSession + "m=audio 1 RTP/AVP 0\r\na=candidate:broken\r\n",
            [](char* t) { return sdpModifications::sdpRemoveDualStackIce(t); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text, kSession + "m=audio 1 RTP/AVP 0\r\na=candidate:broken\r\n");
}

// ---- ports, modes and video sections ----------------------------------------------------

TEST(sdpRewritePorts, SetPortByFilters)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/SAVP 0\r\n"
                                      "m=video 5008 RTP/SAVPF 34\r\n";
    sResult r = run(in, [](char* t) {
        return sdpModifications::sdpSetMediaPort(t, -1, IP_ADDRESS_VERSION_NONE, sdpModifications::SECURITY_SECURE, 0);
    });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\nm=audio 0 RTP/SAVP 0\r\nm=video 0 RTP/SAVPF 34\r\n");
    r = run(in, [](char* t) {
        return sdpModifications::sdpSetMediaPort(t, -1, IP_ADDRESS_VERSION_NONE, sdpModifications::SECURITY_EITHER, 80);
    });
    EXPECT_EQ(r.status, 1);
    r = run(in, [](char* t) { return sdpModifications::sdpDisablePort(t, 2, IP_ADDRESS_VERSION_NONE); });
    EXPECT_EQ(r.text, replaced(in, "video 5008", "video 0"));
    r = run(in, [](char* t) {
        return sdpModifications::sdpDisablePort(t, static_cast<unsigned int>(-2), IP_ADDRESS_VERSION_NONE);
    });
    EXPECT_EQ(r.text, replaced(in, "video 5008", "video 0"));
    // Address version by the section's own c= line, else the session's.
    r = run(in + "m=audio 5010 RTP/AVP 0\r\nc=IN IP6 fd00::1\r\n", [](char* t) {
        return sdpModifications::sdpSetMediaPort(t, 1, IP_ADDRESS_VERSION_6, sdpModifications::SECURITY_EITHER, 0);
    });
    EXPECT_EQ(r.text, in + "m=audio 0 RTP/AVP 0\r\nc=IN IP6 fd00::1\r\n");
}

TEST(sdpRewritePorts, MediaLinePortHelpers)
{
    uint16_t port = 0;
    EXPECT_EQ(sdpParserMessage::getMediaLinePort("m=audio 5004 RTP/AVP 0\r\n", port), 0);
    EXPECT_EQ(port, 5004);
    EXPECT_EQ(sdpParserMessage::getMediaLinePort("m=audio 70000 RTP/AVP 0\r\n", port), 1);
    EXPECT_EQ(sdpParserMessage::getMediaLinePort("m=audio 5004 RTP/AVP 0", port), 1);
    sResult r = run("m=audio 5004 RTP/AVP 0\r\n", [](char* t) {
        char* end = nullptr;
        return static_cast<uint16_t>(sdpParserMessage::setMediaLinePort(t, t, end, 0));
    });
    EXPECT_EQ(r.text, "m=audio 0 RTP/AVP 0\r\n");
    r = run("m=audio 50040 RTP/AVP 0\r\n", [](char* t) {
        char* end = nullptr;
        return static_cast<uint16_t>(sdpParserMessage::setMediaLinePort(t, t, end, 5004));
    });
    EXPECT_EQ(r.text, "m=audio 5004 RTP/AVP 0\r\n");
    EXPECT_EQ(sdpParserMessage::getcLineIPVersion("v=0\r\nm=audio 1 RTP/AVP 0\r\nc=IN IP4 1.1.1.1\r\n"),
              IP_ADDRESS_VERSION_NONE);
}

TEST(sdpRewriteModes, ReplaceModeAddsAndCombines)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\nm=video 5006 RTP/AVP 34\r\n";
    sResult r = run(in, [](char* t) { return sdpModifications::sdpReplaceMode(t, 1, 64); });
    EXPECT_EQ(r.text, kSession + "a=sendonly\r\nm=audio 5004 RTP/AVP 0\r\na=sendonly\r\nm=video 5006 RTP/AVP 34\r\n"
                                 "a=sendonly\r\n");
    r = run(in, [](char* t) { return sdpModifications::sdpReplaceMode(t, 2, 64); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\na=recvonly\r\nm=video 5006 RTP/AVP 34\r\na=recvonly\r\n");

    const struct
    {
        const char* current;
        int mode;
        const char* result;
    } combos[] = {{"sendrecv", 4, "inactive"}, {"sendonly", 1, "sendonly"}, {"recvonly", 1, "inactive"},
                  {"inactive", 1, "inactive"}, {"sendonly", 2, "inactive"}};
    for (const auto& c : combos)
    {
        const std::string text = kSession + "a=inactive\r\nm=audio 5004 RTP/AVP 0\r\na=" + c.current + "\r\n";
        r = run(text, [&](char* t) { return sdpModifications::sdpReplaceMode(t, c.mode, 1); });
        EXPECT_EQ(r.text, kSession + "a=inactive\r\nm=audio 5004 RTP/AVP 0\r\na=" + c.result + "\r\n") << c.current;
    }
    EXPECT_EQ(run(in, [](char* t) { return sdpModifications::sdpReplaceMode(t, 3, 64); }).text, in);
    EXPECT_EQ(run(in, [](char* t) { return sdpModifications::sdpReplaceMode(t, 7, 64); }).status, 1);
}

TEST(sdpRewriteModes, RemoveZeroPortLinesAndVideo)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\nm=audio 0 RTP/SAVP 0\r\na=crypto:1 X\r\n"
                                      "a=sendrecv\r\n";
    sResult r = run(in, [](char* t) { return sdpModifications::sdpRemoveMlinesZeroPort(t); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\na=sendrecv\r\n");

    const std::string video = kSession + "m=video 5006 RTP/AVP 34\r\nc=IN IP4 10.0.0.2\r\na=rtpmap:34 H263/90000\r\n";
    r = run(video, [](char* t) { return sdpModifications::sdpRemoveVideoMedia(t, true); });
    EXPECT_EQ(r.text, kSession + "m=video 0 RTP/AVP 34\r\nc=IN IP4 10.0.0.2\r\n");
    r = run(video, [](char* t) { return sdpModifications::sdpRemoveVideoMedia(t, false); });
    EXPECT_EQ(r.text, replaced(video, "5006", "0"));
    // Only a c= line is kept, never the letters "c=" inside another line;
    // a section without one keeps its m= line alone.
    const std::string keyed = kSession + "m=video 5006 RTP/AVP 34\r\na=x-key:Zm9vYmFc=\r\nc=IN IP4 10.0.0.3\r\n"
                                         "m=video 5008 RTP/AVP 31\r\na=x-key:Zm9vYmFc=\r\n";
    r = run(keyed, [](char* t) { return sdpModifications::sdpRemoveVideoMedia(t, true); });
    EXPECT_EQ(r.text, kSession + "m=video 0 RTP/AVP 34\r\nc=IN IP4 10.0.0.3\r\nm=video 0 RTP/AVP 31\r\n");
}

TEST(sdpRewriteModes, VideoDescriptionsAreTakenOut)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\nm=video 5006 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\n"
                                      "m=video 5008 RTP/AVP 31\r\nc=IN IP4 10.0.0.9\r\n";
    char out[512];
    sResult r = run(in, [&](char* t) { return sdpModifications::getVideoDescriptions(t, out, sizeof out, true); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\n");
    EXPECT_STREQ(out, "m=video 5006 RTP/AVP 34\r\nc=IN IP4 10.1.1.1\r\na=rtpmap:34 H263/90000\r\n"
                      "m=video 5008 RTP/AVP 31\r\nc=IN IP4 10.0.0.9\r\n");
    r = run(in, [&](char* t) { return sdpModifications::getVideoDescriptions(t, out, 10, true); });
    EXPECT_STREQ(out, "");
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\n");
}

// ---- audio attributes, preconditions, video limits ----------------------------------------

TEST(sdpRewriteAudio, SilenceSuppressionAndEchoCancellation)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 8\r\n";
    sSdpParsedData p{};
    p.audioCodec[0] = 1;
    sResult r = run(in, [&](char* t) { return sdpModifications::sdpInsertSilenceSuppression(t, 2, p); });
    EXPECT_EQ(r.text, in + "a=silenceSupp:off - - - -\r\na=gpmd:8 vbd=yes\r\n");
    p.audioCodec[0] = 10;
    r = run(in, [&](char* t) { return sdpModifications::sdpInsertSilenceSuppression(t, 2, p); });
    EXPECT_EQ(r.text, in + "a=silenceSupp:off - - - -\r\na=gpmd: vbd=yes\r\n");
    r = run(in + "a=silenceSupp:on\r\n", [&](char* t) { return sdpModifications::sdpInsertSilenceSuppression(t, 1, p); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, in + "a=silenceSupp:on\r\n");

    const std::string av = kSession + "m=audio 5004 RTP/AVP 8\r\nm=video 5006 RTP/AVP 34\r\n";
    r = run(av, [](char* t) { return sdpModifications::sdpInsertEchoCancellation(t, 1, 3); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 8\r\na=ecan:fb on -\r\nm=video 5006 RTP/AVP 34\r\n");
    r = run(r.text, [](char* t) { return sdpModifications::sdpInsertEchoCancellation(t, 1, 3); });
    EXPECT_EQ(r.status, 1);
    r = run(kSession + "m=audio 5004 RTP/AVP 8", [](char* t) { return sdpModifications::sdpInsertEchoCancellation(t, 2, 1); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 8\r\na=ecan:f off -\r\n");
}

TEST(sdpRewriteAudio, Preconditions)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 8\r\n";
    const sSdpPrecondions pre[] = {{2, 0, 0, 1, 3}, {1, 0, 4, 2, 0}};
    sResult r = run(in, [&](char* t) {
        return sdpModifications::sdpInsertPrecondions(t, MAX_SDP_PROTOCOL_DATA_SIZE, 1, 2, pre);
    });
    EXPECT_EQ(r.text, in + "a=des:qos mandatory local sendrecv\r\na=curr:qos remote none\r\n");
    const sSdpPrecondions bad[] = {{2, 0, 5, 1, 3}};
    r = run(in, [&](char* t) {
        return sdpModifications::sdpInsertPrecondions(t, MAX_SDP_PROTOCOL_DATA_SIZE, 1, 1, bad);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text, in);
    r = run(in + "a=curr:qos local none\r\na=des:qos mandatory local sendrecv\r\na=conf:qos remote sendrecv\r\n",
            [](char* t) { return sdpModifications::sdpDelPreconditions(t); });
    EXPECT_EQ(r.text, in);
}

TEST(sdpRewriteVideo, ProfileLevelAndBandwidthOnlyGoDown)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 8\r\nb=AS:64\r\nm=video 5006 RTP/AVP 97 98\r\nb=AS:512\r\n"
                                      "a=fmtp:97 profile-level-id=42e028\r\na=fmtp:98 profile-level-id=42e01e\r\n";
    sResult r = run(in, [](char* t) { return sdpModifications::sdpModifyProfileId(t, 9); });
    EXPECT_EQ(r.text, replaced(in, "42e028", "42e01F"));
    r = run(in, [](char* t) { return sdpModifications::sdpApplyBLine(t, 384); });
    EXPECT_EQ(r.text, replaced(in, "b=AS:512", "b=AS:384"));
    r = run(in, [](char* t) { return sdpModifications::sdpApplyBLine(t, 1024); });
    EXPECT_EQ(r.text, in);
}

// ---- codec identification --------------------------------------------------------------

TEST(sdpCodecIdent, Conversions)
{
    a_line a{};
    auto add = [&a](const char* name, const char* value) {
        std::snprintf(a.entry[a.count].name, sizeof a.entry[0].name, "%s", name);
        std::snprintf(a.entry[a.count].value, sizeof a.entry[0].value, "%s", value);
        a.entry[a.count].hasValue = true;
        ++a.count;
    };
    EXPECT_EQ(sdpParserMessage::convertCodec("0", a), 3);
    EXPECT_EQ(sdpParserMessage::convertCodec("000x", a), 3);
    EXPECT_EQ(sdpParserMessage::convertCodec("19", a), 0);
    add("rtpmap", "96 AMR-WB/16000");
    add("rtpmap", "97 G7221/16000");
    add("rtpmap", "98 cn/8000");
    EXPECT_EQ(sdpParserMessage::convertCodec("96", a), 32);
    EXPECT_EQ(sdpParserMessage::convertCodec("97", a), 0); // no fmtp with the bit rate
    EXPECT_EQ(sdpParserMessage::convertCodec("98", a), 37);
    add("fmtp", "97 bitrate=24000");
    EXPECT_EQ(sdpParserMessage::convertCodec("97", a), 34);

    EXPECT_EQ(sdpParserMessage::decodeH264ProfileString("42e00b"), H264_LEVEL_1_1);
    EXPECT_EQ(sdpParserMessage::decodeH264ProfileString("42f00b"), H264_LEVEL_1B);
    EXPECT_EQ(sdpParserMessage::decodeH264ProfileString("640028"), H264_LEVEL_1);
    EXPECT_EQ(sdpParserMessage::decodeH264ProfileString("4D0033"), H264_LEVEL_5_1);
    EXPECT_EQ(sdpParserMessage::decodeH264ProfileString("42001"), H264_PROFILE_UNDECODABLE);
    EXPECT_EQ(sdpParserMessage::convertVideoCodec("H263-1998/90000", "96"), 10);
    EXPECT_EQ(sdpParserMessage::convertVideoCodec("vp8/90000", "96"), 12);
    EXPECT_EQ(sdpParserMessage::convertVideoCodec("34", "34"), 1);
    EXPECT_EQ(sdpParserMessage::convertVideoCodec(nullptr, "34"), 0);
}

// ---- SDES keys and best-effort SRTP -------------------------------------------------------

TEST(sdpRewriteSdes, Base64)
{
    char out[64];
    const unsigned char one[] = {'M'};
    EXPECT_EQ(sdpModifications::base64_encode(one, 1, out, sizeof out), 1);
    EXPECT_STREQ(out, "TQ==");
    const unsigned char two[] = {'M', 'a'};
    EXPECT_EQ(sdpModifications::base64_encode(two, 2, out, sizeof out), 1);
    EXPECT_STREQ(out, "TWE=");
    unsigned char thirty[30] = {};
    EXPECT_EQ(sdpModifications::base64_encode(thirty, 30, out, 40), 0);
    EXPECT_EQ(sdpModifications::base64_encode(thirty, 30, out, 41), 1);
    EXPECT_EQ(std::strlen(out), 40u);
    char k1[350], k2[350];
    ASSERT_EQ(sdpModifications::generateSDESKey(k1, sizeof k1), 1);
    ASSERT_EQ(sdpModifications::generateSDESKey(k2, sizeof k2), 1);
    EXPECT_EQ(std::strlen(k1), 40u);
    EXPECT_STRNE(k1, k2);
}

TEST(sdpRewriteSdes, AddSdesLineRefreshesFirstQualifyingKey)
{
    const std::string in = kSession + "m=audio 5004 RTP/SAVP 0\r\n"
                                      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:32\r\n"
                                      "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj\r\n"
                                      "a=sendrecv\r\n";
    sResult r = run(in, [](char* t) { return sdpModifications::addSDESLine(t, std::strstr(t, "\nm=")); });
    EXPECT_EQ(r.status, 0);
    const std::size_t p = r.text.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:");
    ASSERT_NE(p, std::string::npos);
    const std::string key = r.text.substr(p + 42, 40);
    EXPECT_NE(key, "PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR");
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key +
                          "\r\na=sendrecv\r\n");
    r = run(replaced(in, "5004", "0"), [](char* t) { return sdpModifications::addSDESLine(t, std::strstr(t, "\nm=")); });
    EXPECT_EQ(r.text, kSession + "m=audio 0 RTP/SAVP 0\r\na=sendrecv\r\n");
    r = run(kSession + "m=audio 5004 RTP/SAVP 0\r\na=crypto:1 AES_256_CM_HMAC_SHA1_80 inline:x\r\n",
            [](char* t) { return sdpModifications::addSDESLine(t, std::strstr(t, "\nm=")); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/SAVP 0\r\n");
    r = run(kSession + "m=audio 5004 RTP/SAVP 0\r\na=crypto:1\r\n",
            [](char* t) { return sdpModifications::addSDESLine(t, std::strstr(t, "\nm=")); });
    EXPECT_EQ(r.status, 1);
}

TEST(sdpRewriteSdes, SecurityForms)
{
    EXPECT_TRUE(sdpModifications::isSDESonly(kSrtp));
    EXPECT_FALSE(sdpModifications::isSDESonly(kAudioOnly));
    EXPECT_FALSE(sdpModifications::isSDESonly((std::string(kSrtp) + "a=key-mgmt:mikey x\r\n").c_str()));
    std::vector<mDescription> lines;
    ASSERT_EQ(sdpModifications::getMLines(kBestEffort2m, lines), 0);
    EXPECT_EQ(sdpModifications::is2mLineBeSrtp(lines), BE_SRTP_2m_LINE);
    ASSERT_EQ(sdpModifications::getMLines(replaced(kBestEffort2m, "RTP/AVP 0 8", "RTP/AVP 8 0").c_str(), lines), 0);
    EXPECT_EQ(sdpModifications::is2mLineBeSrtp(lines), SRTP_UKNOWN);
    ASSERT_EQ(sdpModifications::getMLines((kSession + "m=audio 1 RTP/AVP 0\r\na=crypto:1 X\r\na=sendrecv\r\n").c_str(),
                                          lines),
              0);
    EXPECT_EQ(sdpModifications::is1mLineBeSrtp(lines), BE_SRTP_1m_LINE);
    ASSERT_EQ(sdpModifications::getMLines(kBestEffort2m, lines), 0);
    EXPECT_EQ(sdpModifications::is1mLineBeSrtp(lines), SRTP_UKNOWN);
}

TEST(sdpRewriteSdes, ChangeTwoLineFormToOneLine)
{
    unsigned char codes[26] = {};
    sResult r = run(kBestEffort2m, [&](char* t) { return sdpModifications::sdpChangeSdpType(t, 5, 4, codes, 0); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "v=0\r\no=- 1 1 IN IP4 192.0.2.30\r\ns=-\r\nc=IN IP4 192.0.2.30\r\nt=0 0\r\n"
                      "m=audio 5004 RTP/AVP 0 8\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                      "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n");
    EXPECT_EQ(codes[0], 1);
    std::memset(codes, 0, sizeof codes);
    r = run(kBestEffort2m, [&](char* t) { return sdpModifications::sdpChangeSdpType(t, 5, 2, codes, 0); });
    EXPECT_EQ(r.text, replaced(kBestEffort2m, "m=audio 5004 RTP/AVP 0 8\r\n", ""));
    r = run(kBestEffort2m, [&](char* t) { return sdpModifications::sdpChangeSdpType(t, 4, 2, codes, 0); });
    EXPECT_EQ(r.text, kBestEffort2m);
}
} // namespace

namespace
{
TEST(sdpCodecIdent, MediaSummaryMergesLabels)
{
    const std::string text = kSession + "m=video 5006 RTP/AVP 96\r\na=label:main\r\na=rtpmap:96 H264/90000\r\n"
                                        "m=video 5008 RTP/SAVP 96\r\nc=IN IP6 fd00::1\r\na=label:main\r\n"
                                        "a=rtpmap:96 H264/90000\r\nm=application 5010 RTP/AVP 97\r\n"
                                        "a=rtpmap:97 H224/4800\r\n";
    tSdpDescriptionPtr d = sdp_newDescription();
    ASSERT_EQ(sdpModifications::getSdpsDescription(text.c_str(), *d), 0);
    std::vector<mediaStruct> media;
    ASSERT_EQ(sdpParserMessage::getMedia(*d, media), 0);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].label, "main");
    EXPECT_EQ(media[0].flags, 0x100u | 0x200u | 0x80u | 0x20u);
    ASSERT_EQ(media[0].codecs.size(), 1u);
    EXPECT_EQ(media[0].codecs[0].level, H264_LEVEL_1); // H.264 without fmtp
    EXPECT_EQ(media[1].mediaType, 16);
    ASSERT_EQ(media[1].codecs.size(), 1u);
    EXPECT_EQ(media[1].codecs[0].mediaKind, 4u);
    EXPECT_EQ(media[1].codecs[0].codec, 13);

    const char* section = std::strstr(text.c_str(), "m=video");
    char name[64];
    EXPECT_TRUE(sdpParserMessage::getEncodingName(section, nullptr, "96", name, sizeof name));
    EXPECT_STREQ(name, "H264/90000");
    EXPECT_EQ(sdpParserMessage::getMediaCodec(section, nullptr, "96"), 2);
    EXPECT_EQ(sdpParserMessage::getMediaCodec(section, nullptr, "31"), 7);
    EXPECT_TRUE(sdpParserMessage::isStaticPayload("34"));
    EXPECT_FALSE(sdpParserMessage::isStaticPayload("96"));
}

TEST(sdpRewriteIce, CandidatesOnlyAndConnectionLines)
{
    const std::string in = kSession + "m=audio 5004 RTP/AVP 0\r\na=ice-ufrag:abc\r\n"
                                      "a=candidate:1 1 UDP 1 10.1.1.1 5004 typ host\r\n";
    sResult r = run(in, [](char* t) { return sdpModifications::sdpRemoveCandidates(t); });
    EXPECT_EQ(r.text, kSession + "m=audio 5004 RTP/AVP 0\r\na=ice-ufrag:abc\r\n");
    const std::string noSession = kV + kO + kS + kT + "m=audio 5004 RTP/AVP 0\r\nc=IN IP4 10.1.1.2\r\n";
    r = run(noSession, [](char* t) { return sdpModifications::sdpModifyCLinesAllLines(t, "10.9.9.9"); });
    EXPECT_EQ(r.text, kV + kO + kS + kT + "m=audio 5004 RTP/AVP 0\r\nc=IN IP4 10.9.9.9\r\n");
}
} // namespace
