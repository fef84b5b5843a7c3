// Negotiator queries (o= line, body comparison, versions) and the object-level rewrite
// operations: what each does to the stored text and whether the parsed data follows.
#include "cSdpNegotiator.h"
#include "sdpSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace sdpsamples;

namespace
{
// Follows a negotiator's two views of one SDP, the stored text and the parsed data, through
// queries and rewrites. A test typically parses a sample, runs one operation, then checks the new
// text with textOf() or contains() and the getters for the parsed side. Some operations parse the
// text again, others only correct the affected fields and offsets, and oLineOf() shows whether the
// o= line is still found after the text has moved. Return codes differ between operations: 1 can
// mean refused, nothing to do, or changed.
const std::string kOpsHead = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n";

std::string oLineOf(const cSdpNegotiator& n)
{
    char* line = nullptr;
    int len = 0;
    n.getOLine(line, len);
    // Takes over the array from getOLine at once, so it is released even if building the string
    // throws.
    std::unique_ptr<char[]> owner(line);
    return std::string(line, static_cast<std::size_t>(len));
}

std::string withOrigin(const std::string& origin)
{
    return "v=0\r\n" + origin + "\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 5004 RTP/AVP 0\r\n";
}

TEST(sdpQueriesTest, OriginLineQueries)
{
    cSdpNegotiator a = parsed(withOrigin("o=alice 77 5 IN IP4 10.0.0.1").c_str());
    EXPECT_EQ(oLineOf(a), "o=alice 77 5 IN IP4 10.0.0.1");
    o_line o;
    a.getOLine(o);
    EXPECT_STREQ(o.sessionVersion, "5");
    EXPECT_STREQ(o.address, "10.0.0.1");
    EXPECT_EQ(a.compareSdpOLine("o=alice 77 5 IN IP4 10.0.0.1"), 0);
    EXPECT_EQ(a.compareSdpOLine("o=alice 77 5 IN IP4 10.0.0.2"), 1);
    // The cast selects the text overload; a bare nullptr would fit the overload for negotiator
    // objects as well.
    EXPECT_EQ(a.compareSdpOLine(static_cast<const char*>(nullptr)), 1);

    const cSdpNegotiator same = parsed(withOrigin("o=alice 77 5 IN IP4 10.0.0.1").c_str());
    const cSdpNegotiator newer = parsed(withOrigin("o=alice 77 6 IN IP4 10.0.0.1").c_str());
    const cSdpNegotiator otherId = parsed(withOrigin("o=alice 78 5 IN IP4 10.0.0.1").c_str());
    // True only for the same session id and the same version: a higher version, another id or a
    // null argument gives false.
    EXPECT_TRUE(a.compareSdpOLineUpdate(&same));
    EXPECT_FALSE(a.compareSdpOLineUpdate(&newer));
    EXPECT_FALSE(a.compareSdpOLineUpdate(&otherId));
    EXPECT_FALSE(a.compareSdpOLineUpdate(nullptr));

    const cSdpNegotiator v7 = parsed(withOrigin("o=alice 77 7 IN IP4 10.0.0.1").c_str());
    const cSdpNegotiator v8 = parsed(withOrigin("o=alice 77 8 IN IP4 10.0.0.1").c_str());
    const cSdpNegotiator v9 = parsed(withOrigin("o=alice 77 9 IN IP4 10.0.0.1").c_str());
    // Increased means exactly one step. From 7 to 8 gives 1, while 7 to 9 and 7 to 7 give 0.
    // Without an earlier SDP to compare with, the result is 1.
    EXPECT_EQ(v8.isSdpVersionIncreased(&v7), 1);
    EXPECT_EQ(v9.isSdpVersionIncreased(&v7), 0);
    EXPECT_EQ(v7.isSdpVersionIncreased(&v7), 0);
    EXPECT_EQ(v7.isSdpVersionIncreased(nullptr), 1);

    cSdpNegotiator empty;
    empty.clear();
    EXPECT_EQ(oLineOf(empty), "");
}

TEST(sdpQueriesTest, BodyComparisonIgnoresOrigin)
{
    const cSdpNegotiator a = parsed(withOrigin("o=alice 77 5 IN IP4 10.0.0.1").c_str());
    const cSdpNegotiator b = parsed(withOrigin("o=bob 1 2 IN IP4 10.0.0.9").c_str());
    // The two o= lines differ in length, so the rest of the text starts at another position in
    // each object and still has to compare as equal.
    EXPECT_EQ(a.compareSdpByBody(&b), 0);
    const cSdpNegotiator c = parsed(kAudioOnly);
    EXPECT_EQ(a.compareSdpByBody(&c), 1);
    EXPECT_EQ(a.compareSdpByBody(static_cast<const cSdpNegotiator*>(nullptr)), 1);
    cSdpNegotiator empty;
    empty.clear();
    EXPECT_EQ(empty.compareSdpByBody(&a), 1);
}

TEST(sdpQueriesTest, CopyOLineMovesTheRest)
{
    cSdpNegotiator mine = parsed(withOrigin("o=- 1 1 IN IP4 10.0.0.1").c_str());
    const cSdpNegotiator theirs = parsed(withOrigin("o=a-much-longer-user 123456789 987654321 IN IP4 10.0.0.1").c_str());
    // The new o= line is longer than the old one, so everything behind it has to move. Checking
    // the full text catches a lost or doubled character at the seam, and the o= query catches a
    // stale length.
    ASSERT_EQ(mine.copyOLine(&theirs), 0);
    EXPECT_EQ(textOf(mine), withOrigin("o=a-much-longer-user 123456789 987654321 IN IP4 10.0.0.1"));
    EXPECT_EQ(oLineOf(mine), "o=a-much-longer-user 123456789 987654321 IN IP4 10.0.0.1");
    cSdpNegotiator empty;
    empty.clear();
    EXPECT_EQ(empty.copyOLine(&theirs), 1);
    EXPECT_EQ(mine.copyOLine(&empty), 0); // an empty o= line changes nothing
}

TEST(sdpQueriesTest, TextQueries)
{
    EXPECT_TRUE(parsed(kSrtp).isSDESPresent());
    EXPECT_TRUE(parsed(kAnat).isAnatPresent());
    EXPECT_FALSE(parsed(kAudioOnly).isDTLSPresent());
    EXPECT_TRUE(parsed((kOpsHead + "m=audio 5004 RTP/AVP 0\r\na=fingerprint:sha-1 AB\r\n").c_str()).isDTLSPresent());
    EXPECT_TRUE(parsed((kOpsHead + "m=audio 5004 RTP/AVP 0\r\na=curr:qos local none\r\n").c_str()).sdpPreconditionsExist());
    cSdpNegotiator rm;
    rm.clear();
    ASSERT_EQ(rm.sdpCreateRmDummyOffer(11, 12, false), 0);
    EXPECT_TRUE(rm.isRmDummySdp());
    // The two numbers become session id and session version; the user name IRM is what marks the
    // SDP as a dummy.
    EXPECT_EQ(oLineOf(rm), "o=IRM 11 12 IN IP4 127.0.0.1");
    // The user name has to match as a whole: IRMX merely begins with IRM and does not count.
    EXPECT_FALSE(parsed(withOrigin("o=IRMX 1 1 IN IP4 10.0.0.1").c_str()).isRmDummySdp());
    ASSERT_EQ(rm.sdpCreateRmDummyOffer(1, 2, true), 0);
    EXPECT_STREQ(rm.getIPAddress(), "fd00:127::1");
}

// ---- rewrite operations ----------------------------------------------------------------

TEST(sdpOpsTest, RemoveIce)
{
    cSdpNegotiator n = parsed(kAudioOnly);
    // Status 1 says that there was no ICE line to remove; the text must then stay as it was.
    EXPECT_EQ(n.sdpRemoveIce(), 1);
    EXPECT_EQ(textOf(n), kAudioOnly);

    const std::string lite = kOpsHead + "a=ice-lite\r\nm=audio 5004 RTP/AVP 0\r\na=candidate:1 1 UDP 1 10.0.0.1 5004 typ host\r\n";
    n = parsed(lite.c_str());
    // A copy and not a reference, because the port is compared with it after the object has
    // changed.
    const sSdpParsedData before = n.getParsedData();
    EXPECT_EQ(n.sdpRemoveIce(), 0);
    EXPECT_EQ(textOf(n), kOpsHead + "m=audio 5004 RTP/AVP 0\r\n");
    EXPECT_FALSE(n.isIceLitePresent());
    EXPECT_FALSE(n.isFullIcePresent());
    EXPECT_TRUE(n.IceCandidatesMatch()); // other parsed data kept
    EXPECT_EQ(n.getParsedData().port, before.port);
}

TEST(sdpOpsTest, VersionOperationsKeepTheOriginLineRight)
{
    cSdpNegotiator n = parsed(withOrigin("o=- 1234 999 IN IP4 10.0.0.1").c_str());
    // 999 becomes 1000, so the o= line grows by one digit. That exposes an implementation that
    // changes the number but not the stored length.
    ASSERT_EQ(n.sdpIncVersion(), 0);
    EXPECT_EQ(oLineOf(n), "o=- 1234 1000 IN IP4 10.0.0.1"); // no re-parse, offsets followed
    ASSERT_EQ(n.sdpSetVersionNumber(5), 0);
    EXPECT_EQ(oLineOf(n), "o=- 1234 5 IN IP4 10.0.0.1");
    // A value beyond 32 bits, which needs the long variant.
    ASSERT_EQ(n.sdpSetVersionNumberLong(123456789012LL), 0);
    EXPECT_EQ(oLineOf(n), "o=- 1234 123456789012 IN IP4 10.0.0.1");
    ASSERT_EQ(n.sdpModifyOLine("42", "43", "10.9.9.9"), 0);
    EXPECT_EQ(oLineOf(n), "o=YOC 42 43 IN IP4 10.9.9.9");
    // A session id of 65 digits is refused, as is a null one. Both calls leave the o= line usable
    // for the next step.
    EXPECT_EQ(n.sdpModifyOLine(std::string(65, '1').c_str(), "1"), 1);
    EXPECT_EQ(n.sdpModifyOLine(nullptr, "1"), 1);
    ASSERT_EQ(n.sdpModifyOLine(), 0);
    EXPECT_EQ(oLineOf(n).substr(0, 6), "o=YOC ");
    // Whatever the version calls did to the o= line, the text from s= onward must be the original.
    EXPECT_EQ(textOf(n).substr(textOf(n).find("s=-")), "s=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 5004 RTP/AVP 0\r\n");
}

TEST(sdpOpsTest, DisableSrtpMediaByKind)
{
    const std::string both = kOpsHead + "m=audio 5004 RTP/SAVP 0\r\na=key-mgmt:mikey AQAF\r\n"
                                     "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";
    cSdpNegotiator n = parsed(both.c_str());
    unsigned char codes[26];
    // The stream is secured by MIKEY and by a crypto line. Taking MIKEY away removes only its
    // attribute, and the m= line stays because SDES still secures it, so codes[0] is 0: no m= line
    // was removed.
    ASSERT_EQ(n.sdpDisableSRTPMedia(codes, NON_SUPPORTED_MIKEY), 0);
    EXPECT_EQ(textOf(n), replaced(both, "a=key-mgmt:mikey AQAF\r\n", ""));
    EXPECT_EQ(codes[0], 0);

    n = parsed((kOpsHead + "m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/SAVP 0\r\na=crypto:1 X Y\r\n").c_str());
    ASSERT_EQ(n.sdpDisableSRTPMedia(codes, NON_SUPPORTED_SDES), 0);
    // codes records which m= line was taken out, counted from 1: the secure line was the second.
    EXPECT_EQ(codes[0], 2);
    EXPECT_EQ(textOf(n).find("RTP/SAVP"), std::string::npos);
    EXPECT_EQ(oLineOf(n).substr(0, 6), "o=YOC ");

    n = parsed((kOpsHead + "m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/SAVP 0\r\na=crypto:1 X Y\r\n").c_str());
    ASSERT_EQ(n.sdpDisableSRTPMedia(codes, NON_SUPPORTED_RTP), 0);
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(textOf(n).find("RTP/AVP "), std::string::npos);
    // With the plain line gone, the parsed port has to come from the secure line that is left.
    EXPECT_EQ(n.getMediaPort(), 5006);
}

TEST(sdpOpsTest, PortsModesAndVideo)
{
    cSdpNegotiator n = parsed((kOpsHead + "m=audio 5004 RTP/AVP 0\r\nm=video 5006 RTP/AVP 34\r\n"
                                       "m=application 5008 RTP/AVP 96\r\n").c_str());
    // Disabling video also sets the application stream to port 0; audio keeps its port.
    ASSERT_EQ(n.sdpDisablePort(SDP_MEDIA_BIT_VIDEO), 0);
    EXPECT_NE(textOf(n).find("m=video 0 "), std::string::npos);
    EXPECT_NE(textOf(n).find("m=application 0 "), std::string::npos);
    EXPECT_NE(textOf(n).find("m=audio 5004 "), std::string::npos);

    n = parsed(kAudioVideo);
    n.sdpReplaceMode(SDP_MODE_SENDONLY);
    EXPECT_EQ(n.getSdpSessionMode(), SDP_MODE_SENDONLY);
    EXPECT_TRUE(n.isHoldState());
    ASSERT_EQ(n.sdpReplaceCxIP("10.20.30.40"), 0);
    EXPECT_STREQ(n.getIPAddress(), "10.20.30.40");
    ASSERT_EQ(n.sdpRemoveAllVideoMedia(), 0);
    EXPECT_EQ(n.getMediaType(), SDP_MEDIA_BIT_AUDIO);
    // The video section is switched off and not deleted: it keeps its formats and c= line, so the
    // number and order of m= lines stay the same for the other side. The parsed media type still
    // loses its video bit.
    EXPECT_NE(textOf(n).find("m=video 0 RTP/AVP 97 98 34\r\nc=IN IP4 198.51.100.8\r\n"), std::string::npos);

    n = parsed(kSrtp);
    ASSERT_EQ(n.sdpDisableSAVPPorts(), 0);
    EXPECT_EQ(n.getMediaPort(), 0);
    n = parsed(kBestEffort2m);
    // Only the RTP/AVP line goes to port 0. The parsed data must then pick its port from the
    // secure line, or the call would look disabled.
    ASSERT_EQ(n.sdpDisableAVPPorts(), 0);
    EXPECT_EQ(n.getMediaPort(), 5004); // the secure line is the chosen stream now
    EXPECT_NE(textOf(n).find("m=audio 0 RTP/AVP"), std::string::npos);
}

TEST(sdpOpsTest, AttributesAndPreconditions)
{
    cSdpNegotiator n = parsed(kAudioOnly);
    ASSERT_EQ(n.sdpInsertEchoCancellation(1, 3), 0);
    EXPECT_TRUE(n.contains("a=ecan:fb on -\r\n"));
    EXPECT_EQ(n.getParsedData().echoCancellation, 1);
    // A second insertion is refused with 1, so the attribute cannot appear twice.
    EXPECT_EQ(n.sdpInsertEchoCancellation(1, 3), 1);
    // This setting writes two lines; the gpmd line names format 0, the payload in use.
    ASSERT_EQ(n.sdpInsertSilenceSuppression(2), 0);
    EXPECT_TRUE(n.contains("a=silenceSupp:off - - - -\r\na=gpmd:0 vbd=yes\r\n"));
    EXPECT_EQ(n.getParsedData().silenceSuppression, 2);
    const sSdpPrecondions pre[] = {{2, 0, 0, 1, 3}};
    // A count of 1 with a null list is refused before anything is written.
    EXPECT_EQ(n.sdpInsertPrecondions(1, 1, nullptr), 1);
    ASSERT_EQ(n.sdpInsertPrecondions(1, 1, pre), 0);
    EXPECT_TRUE(n.sdpPreconditionsExist());
    ASSERT_EQ(n.sdpDelPrecondions(), 0);
    EXPECT_FALSE(n.sdpPreconditionsExist());
}

TEST(sdpOpsTest, SetParsedDataRewritesTheMode)
{
    cSdpNegotiator n = parsed(kAudioVideo);
    // Works on a copy of the parsed data. The changes reach the object only through setParsedData,
    // which compares them with the current state and rewrites the text when the session mode
    // differs.
    sSdpParsedData p = n.getSdpNegotiatorData();
    p.sessionMode = SDP_MODE_INACTIVE;
    p.videoMode = SDP_MODE_SENDONLY;
    p.gainControl = 9; // overwritten by the re-parse that the mode change makes
    n.setParsedData(p);
    EXPECT_EQ(n.getSdpSessionMode(), SDP_MODE_INACTIVE);
    EXPECT_TRUE(n.contains("a=inactive"));
    EXPECT_EQ(n.getParsedData().gainControl, 0);
    // The video mode is kept apart from the session mode: the session is inactive, and the video
    // value passed in must still be there after the rewrite.
    EXPECT_EQ(n.getVideoMode(), SDP_MODE_SENDONLY);
}

TEST(sdpOpsTest, ModifyVersionAndMlines)
{
    cSdpNegotiator ref = parsed((withOrigin("o=ref 10 20 IN IP4 10.0.0.1") + "m=video 5006 RTP/AVP 34\r\n").c_str());
    cSdpNegotiator mine = parsed(withOrigin("o=me 1 1 IN IP4 10.0.0.1").c_str());
    // Changes both objects. The reference's version steps from 20 to 21 and its o= line is then
    // copied to mine, so both carry the same origin. The reference has one m= line more, and that
    // video line is added to mine.
    ASSERT_EQ(mine.sdpModifyVersionAndMlines(&ref, false), 0);
    EXPECT_EQ(oLineOf(ref), "o=ref 10 21 IN IP4 10.0.0.1");
    EXPECT_EQ(oLineOf(mine), "o=ref 10 21 IN IP4 10.0.0.1");
    EXPECT_TRUE(mine.contains("m=video 5006 RTP/AVP 34\r\n"));
    // Equal m= line counts: only the version step happens.
    cSdpNegotiator other = parsed(withOrigin("o=me 1 1 IN IP4 10.0.0.1").c_str());
    cSdpNegotiator ref2 = parsed(withOrigin("o=ref 10 20 IN IP4 10.0.0.1").c_str());
    EXPECT_EQ(other.sdpModifyVersionAndMlines(&ref2, false), 0);
    EXPECT_EQ(oLineOf(ref2), "o=ref 10 21 IN IP4 10.0.0.1");
    EXPECT_EQ(other.sdpModifyVersionAndMlines(nullptr, false), 1);
}

TEST(sdpOpsTest, ChangeSdpTypeClearsOnlyTheRecord)
{
    cSdpNegotiator n = parsed(kBestEffort2m);
    // Larger than the 26-byte record on purpose: the filler behind it shows whether the call
    // writes too far.
    unsigned char guard[40];
    std::memset(guard, 0x5A, sizeof guard);
    ASSERT_EQ(n.sdpChangeSdpType(BE_SRTP_2m_LINE, BE_SRTP_1m_LINE, guard), 0);
    EXPECT_EQ(guard[0], 1);
    EXPECT_EQ(guard[25], 0);
    EXPECT_EQ(guard[26], 0x5A); // a 26-byte record: nothing written past it
    EXPECT_EQ(n.getSdpSecurityType(), SDP_SECURITY_MIXED);
    // What the conversion made is the one-m-line form.
    EXPECT_EQ(n.getSdpBestEffortSrtpType(), BE_SRTP_1m_LINE);
    EXPECT_TRUE(n.isSecureCall());
}

TEST(sdpOpsTest, AnatAndTransportRoundTrip)
{
    cSdpNegotiator n = parsed(kAnat);
    unsigned char codes[26];
    n.sdpRemoveANAT(IP_ADDRESS_VERSION_6, codes, false);
    // The IPv6 member was the first m= line, and its position is what the later reinsertion needs.
    EXPECT_EQ(codes[0], 1);
    EXPECT_FALSE(n.isAnatPresent());
    EXPECT_STREQ(n.getIPAddress(), "192.0.2.1");
    ASSERT_EQ(n.sdpReInsertANAT(codes, false), 0);
    // The removed member returns at its old place but with port 0, and the group line names only
    // the member that is still active, 2.
    EXPECT_TRUE(n.contains("a=group:ANAT 2\r\nm=audio 0 RTP/AVP 0\r\na=mid:1\r\nm=audio 22334"));
    // 7 is no known address version, so nothing is removed, and codes[0] must go back to 0 instead
    // of keeping the 1 from the call above.
    n.sdpRemoveANAT(static_cast<eIPAddressVersion>(7), codes, false);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(n.sdpReInsertANAT(nullptr, false), 1);
    EXPECT_EQ(n.sdpReplaceTransportProtocol(nullptr, false), 1);

    n = parsed(kAudioOnly);
    ASSERT_EQ(n.sdpBuild2mLineSDP(), 0);
    EXPECT_EQ(n.getSdpBestEffortSrtpType(), SRTP_UKNOWN); // no crypto line on the secure member
    // Turns the secure member back into RTP/AVP, so no secure transport may be left in the text.
    n.sdpModifyTransportTypes("RTP/SAVP", "RTP/AVP");
    EXPECT_FALSE(n.contains("RTP/SAVP"));
}

TEST(sdpOpsTest, DualStackIce)
{
    cSdpNegotiator n = parsed(kIce);
    ASSERT_EQ(n.sdpRemoveDualStackIce(), 0);
    EXPECT_FALSE(n.contains("2001:db8::5"));
    EXPECT_FALSE(n.getParsedData().sdpAttributes & SDP_ATTR_IPV6);
    // Unlike sdpRemoveIce, which answers 1 when it finds nothing, this call reports 0 for an
    // unchanged text.
    EXPECT_EQ(n.sdpRemoveDualStackIce(), 0); // nothing left to remove: unchanged
    EXPECT_TRUE(n.contains("203.0.113.5 54400 typ host"));
}

// ---- dummy SDPs and restrictions -------------------------------------------------------

TEST(sdpDummyTest, DummyAnswerOnHold)
{
    // Audio relies on the session c= line and video has its own, so the expected text shows which
    // of the two addresses gets replaced.
    const std::string offer = kOpsHead + "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\nm=video 4002 RTP/AVP 34\r\n"
                                      "c=IN IP4 10.0.0.2\r\n";
    cSdpNegotiator n = parsed(offer.c_str());
    // On hold, the mode goes to session level and to both streams. Audio keeps its offered port
    // 4000 although 6000 was passed, and video goes to port 0 with its own c= line untouched.
    ASSERT_EQ(n.createDummyAnswer(true, "10.1.1.1", 6000), 0);
    const std::string t = textOf(n);
    EXPECT_NE(t.find("c=IN IP4 10.1.1.1\r\nt=0 0\r\na=inactive\r\nm=audio 4000 RTP/AVP 0\r\na=inactive\r\n"
                     "m=video 0 RTP/AVP 34\r\nc=IN IP4 10.0.0.2\r\na=inactive\r\n"),
              std::string::npos)
        << t;
    EXPECT_NE(oLineOf(n).find(" IN IP4 10.1.1.1"), std::string::npos);
    EXPECT_TRUE(n.isHoldState());

    n = parsed(offer.c_str());
    // Here the second argument is false, and the session-level a=inactive is left out, while audio
    // and video are handled as before.
    ASSERT_EQ(n.createDummy(true, false, "10.1.1.1", 6000), 0);
    EXPECT_NE(textOf(n).find("m=audio 4000 RTP/AVP 0\r\na=inactive\r\nm=video 0"), std::string::npos);
    EXPECT_EQ(textOf(n).find("t=0 0\r\na=inactive"), std::string::npos);

    // A refusal leaves the object byte for byte as it was.
    n = parsed(offer.c_str());
    cSdpNegotiator before;
    // Copied as bytes and not by assignment, which need not carry over padding and would make the
    // memcmp below unreliable.
    std::memcpy(static_cast<void*>(&before), static_cast<const void*>(&n), sizeof n);
    EXPECT_EQ(n.createDummyAnswer(true, nullptr, 6000), 1);
    EXPECT_EQ(std::memcmp(&before, &n, sizeof n), 0);
}

TEST(sdpDummyTest, DummyCreationCases)
{
    // A single SDES-secured stream keeps SRTP, gets the given port and a fresh key.
    cSdpNegotiator n = parsed(kSrtp);
    ASSERT_EQ(n.createDummyAnswer(false, "10.1.1.1", 6002), 0);
    std::string t = textOf(n);
    EXPECT_NE(t.find("m=audio 6002 RTP/SAVP 0 8\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << t;
    EXPECT_EQ(t.find("PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR"), std::string::npos);
    EXPECT_EQ(t.find("a=crypto:2"), std::string::npos);

    // Plain and MIKEY-secured audio: the secure line goes to port 0, the plain one keeps its port.
    n = parsed((kOpsHead + "m=audio 4000 RTP/AVP 0\r\nm=audio 4002 RTP/SAVP 0\r\na=key-mgmt:mikey AQAF\r\n").c_str());
    ASSERT_EQ(n.createDummyAck(false, "10.1.1.1", 6000), 0);
    t = textOf(n);
    EXPECT_NE(t.find("m=audio 4000 RTP/AVP 0\r\nm=audio 0 RTP/SAVP 0\r\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("key-mgmt"), std::string::npos);

    // An IPv6 address switches the IPv4 audio stream off.
    n = parsed((kOpsHead + "m=audio 4000 RTP/AVP 0\r\nm=audio 4002 RTP/AVP 0\r\nc=IN IP6 fd00::2\r\n").c_str());
    // The first stream has no c= line of its own and inherits the IPv4 session address, so it is
    // switched off. The second one is IPv6, keeps port 4002 and gets the new address in its c=
    // line.
    ASSERT_EQ(n.createDummyAnswer(false, "fd00::1", 6000), 0);
    t = textOf(n);
    EXPECT_NE(t.find("m=audio 0 RTP/AVP 0\r\nm=audio 4002 RTP/AVP 0\r\nc=IN IP6 fd00::1\r\n"), std::string::npos) << t;

    // ICE is stripped from every dummy.
    n = parsed(kIce);
    ASSERT_EQ(n.createDummyAnswer(false, "10.1.1.1", 6000), 0);
    EXPECT_FALSE(n.contains("candidate"));
    EXPECT_FALSE(n.contains("ice-"));
}

TEST(sdpDummyTest, DummyAckWithCodecNames)
{
    cSdpNegotiator n = parsed((kOpsHead + "m=audio 4000 RTP/AVP 8 0 18 101\r\na=rtpmap:101 telephone-event/8000\r\n"
                                       "a=sendonly\r\n").c_str());
    // Hold on an ACK: directional mode lines become recvonly.
    ASSERT_EQ(n.createDummyAck(true, "10.1.1.1", 6000, "PCMU,,G729,XYZ"), 0);
    // The name list leaves payload 0 for PCMU and 18 for G729. The empty entry and the unknown XYZ
    // are skipped, 8 is dropped because it is not named, and 101 stays although it is not named
    // either, since telephone-event is not treated as a voice codec.
    EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 0 18 101\r\n"));
    EXPECT_EQ(n.getParsedData().audioCodec[0], 3);
    EXPECT_EQ(n.getParsedData().audioCodec[1], 10);
    EXPECT_EQ(n.getParsedData().audioCodec[2], 29);
    EXPECT_EQ(n.getSdpSessionMode(), SDP_MODE_RECVONLY);
}

TEST(sdpDummyTest, GeneratedSdps)
{
    char out[MAX_SDP_PROTOCOL_DATA_SIZE];
    int len = 0;
    // With true the result has no m= line, only the session part with the unspecified IPv6
    // address. With false, as below, it contains a secure and a plain audio line, both on port 0.
    ASSERT_EQ(cSdpNegotiator::generateDummyAnswer(out, true, len, IP_ADDRESS_VERSION_6), 0);
    EXPECT_STREQ(out, "v=0\r\no=ZaZAV 0 1 IN IP6 ::\r\ns=SIP Call\r\nc=IN IP6 ::\r\nt=0 0\r\n");
    ASSERT_EQ(cSdpNegotiator::generateDummyAnswer(out, false, len, IP_ADDRESS_VERSION_4), 0);
    EXPECT_EQ(len, static_cast<int>(std::strlen(out)));
    cSdpNegotiator n = parsed(out);
    EXPECT_TRUE(n.isSdpPresent()); // what the system generates is valid SDP
    EXPECT_NE(std::strstr(out, "m=audio 0 RTP/SAVP 8 0 18 4 96 98 99\r\n"), nullptr);
    EXPECT_NE(std::strstr(out, "m=audio 0 RTP/AVP 8 0 18 4 96 98 99\r\n"), nullptr);

    // An incomplete address and a port as low as 80 are refused, while port 0 is accepted because
    // it stands for a disabled stream.
    EXPECT_EQ(cSdpNegotiator::sdpCreateMessage(out, "10.1.1", 4000, "PCMA", false), 1);
    EXPECT_EQ(cSdpNegotiator::sdpCreateMessage(out, "10.1.1.1", 80, "PCMA", false), 1);
    ASSERT_EQ(cSdpNegotiator::sdpCreateMessage(out, "10.1.1.1", 0, "PCMA", false), 0);
    EXPECT_TRUE(parsed(out).isSdpPresent());
}

TEST(sdpRestrictTest, AudioCodecRestriction)
{
    const std::string offer = kOpsHead + "m=audio 4000 RTP/AVP 8 0 4 101\r\na=rtpmap:101 telephone-event/8000\r\n";
    cSdpNegotiator n = parsed(offer.c_str());
    // The lists hold internal codec values: 8 here is the codec with payload 4, not payload 8.
    const unsigned char g723[] = {8};
    EXPECT_EQ(n.sdpRestrictAudioCodecsTo(g723, 1, false), 1);
    // Formats 8 and 0 go, while 101 stays without being listed, so telephone events still work
    // after the restriction.
    EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 4 101\r\n"));
    EXPECT_EQ(n.getParsedData().audioCodec[0], 8);
    EXPECT_EQ(n.getParsedData().audioCodec[1], 29);
    n = parsed(offer.c_str());
    const unsigned char g722[] = {5};
    // The offer does not contain the requested codec. Instead of leaving no voice codec, the call
    // changes nothing and returns 0.
    EXPECT_EQ(n.sdpRestrictAudioCodecsTo(g722, 1, false), 0);
    EXPECT_EQ(textOf(n), offer);
    EXPECT_EQ(n.sdpRestrictAudioCodecsTo(nullptr, 1, false), 0);

    n = parsed((kOpsHead + "m=audio 4000 RTP/AVP 8 0 13\r\n").c_str());
    const unsigned char ulaw[] = {3};
    EXPECT_EQ(n.sdpRestrictAudioCodecsTo(ulaw, 1, true), 1);
    // Format 13 is kept although the list names only codec 3.
    EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 0 13\r\n"));

    n = parsed((kOpsHead + "m=audio 4000 RTP/AVP 8 0 4 18\r\n").c_str());
    EXPECT_EQ(n.sdpChangeAudioCodecPreference(8), 0);
    // The preferred codec moves to the front and the others keep their order: 8 0 4 18 becomes 4 8
    // 0 18. The parsed table has to follow in internal values, 8 1 3 10.
    EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 4 8 0 18\r\n"));
    const sSdpParsedData& p = n.getParsedData();
    EXPECT_EQ(p.audioCodec[0], 8);
    EXPECT_EQ(p.audioCodec[1], 1);
    EXPECT_EQ(p.audioCodec[2], 3);
    EXPECT_EQ(p.audioCodec[3], 10);
    const unsigned char order[] = {10, 1};
    // Reordering also removes what the list lacks: with {10, 1} only payloads 18 and 8 remain.
    // Slot 2 has lost its codec, so its packetization period is back at 0xFF.
    EXPECT_EQ(n.sdpReorderAudioCodecPreference(order, 2), 0);
    EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 18 8\r\n"));
    EXPECT_EQ(n.getParsedData().packetizationPeriod[2], 0xFF);
}

// The parse records G.729 with an annex B fmtp as its annex value (11 or 15): the text
// rewrites must still find its format, or a reorder or restriction drops the codec from
// the offer while the parsed data still lists it.
TEST(sdpRestrictTest, G729WithAnnexBSurvivesReorderAndRestriction)
{
    struct sCase
    {
        const char* fmtp;
        uint8_t value;
    };
    const sCase cases[] = {{"a=fmtp:18 annexb:no\r\n", 11}, {"a=fmtp:18 annexb:yes\r\n", 15}};
    for (const sCase& c : cases)
    {
        const std::string offer = kOpsHead + "m=audio 4000 RTP/AVP 18 8 0\r\na=rtpmap:18 G729/8000\r\n" + c.fmtp +
                                  "a=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n";
        cSdpNegotiator n = parsed(offer.c_str());
        // Makes sure that the parse really produced the annex value; with the plain G.729 value 10
        // the checks below would prove nothing.
        ASSERT_EQ(n.getParsedData().audioCodec[0], c.value) << c.fmtp;

        EXPECT_EQ(n.sdpChangeAudioCodecPreference(1), 0);
        // Codec 1 (payload 8) moves ahead of 18, and 18 must still be there together with its fmtp
        // line.
        EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 8 18 0\r\n")) << c.fmtp << textOf(n);
        EXPECT_TRUE(n.contains(c.fmtp)) << textOf(n);

        n = parsed(offer.c_str());
        // Lists the codecs in another order than the offer does, with G.729 given by its annex
        // value: {3, 11} has to yield payloads 0 18.
        const unsigned char order[] = {3, c.value};
        EXPECT_EQ(n.sdpRestrictAudioCodecsTo(order, 2, true), 1);
        EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 0 18\r\n")) << c.fmtp << textOf(n);
        EXPECT_EQ(n.getParsedData().audioCodec[1], c.value);

        n = parsed(offer.c_str());
        const unsigned char only[] = {c.value};
        // G.729 is now the only codec asked for. If its annex value did not lead to payload 18, no
        // listed codec would be found and the result would be 0.
        EXPECT_EQ(n.sdpRestrictAudioCodecsTo(only, 1, false), 1);
        EXPECT_TRUE(n.contains("m=audio 4000 RTP/AVP 18\r\n")) << c.fmtp << textOf(n);
        EXPECT_TRUE(n.contains(c.fmtp)) << textOf(n);
        EXPECT_EQ(n.getParsedData().audioCodec[0], c.value);
    }
}

TEST(sdpRestrictTest, VideoCodecsAndLimits)
{
    const std::string offer = kOpsHead + "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96 97\r\nb=AS:512\r\n"
                                      "a=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=42e028\r\n"
                                      "a=rtpmap:97 VP8/90000\r\na=fmtp:97 max-fr=30\r\n";
    cSdpNegotiator n = parsed(offer.c_str());
    const unsigned char h264[] = {2};
    EXPECT_EQ(n.sdpRestrictVideoCodecsTo(h264, 1), 1);
    // Format 97 leaves the m= line along with its rtpmap and fmtp lines; the bandwidth line
    // applies to the whole section and stays.
    EXPECT_EQ(textOf(n), kOpsHead + "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\nb=AS:512\r\n"
                                 "a=rtpmap:96 H264/90000\r\na=fmtp:96 profile-level-id=42e028\r\n");
    const unsigned char vp8[] = {12};
    // VP8 was removed by the step above, so nothing in the text matches and the H.264 format is
    // not taken away.
    EXPECT_EQ(n.sdpRestrictVideoCodecsTo(vp8, 1), 0);
    EXPECT_TRUE(n.contains("RTP/AVP 96\r\n"));

    n = parsed(offer.c_str());
    EXPECT_EQ(n.getParsedData().h264Profile, H264_LEVEL_4);
    EXPECT_EQ(n.sdpLimitVideoMediaBandwidth(384, H264_LEVEL_3), 0);
    EXPECT_TRUE(n.contains("b=AS:384\r\n"));
    // Only the last two digits, the level, are rewritten: hexadecimal 28 is 40 (level 4) and 1E is
    // 30 (level 3). The profile part 42e0 keeps its lower-case letter.
    EXPECT_TRUE(n.contains("profile-level-id=42e01E\r\n"));
    EXPECT_EQ(n.getParsedData().videoBandwidth, 384u);
    // Both limits now lie above the current 384 and level 3. The call only lowers values, so it
    // has nothing to do and returns 1.
    EXPECT_EQ(n.sdpLimitVideoMediaBandwidth(1024, H264_LEVEL_4_2), 1);
}

TEST(sdpRestrictTest, MovingVideoSections)
{
    cSdpNegotiator av = parsed(kAudioVideo);
    char video[4096];
    // With true as last argument the video section is moved, not copied: it is written to the
    // buffer and taken out of the source object.
    EXPECT_EQ(av.sdpGetVideoDescriptions(video, sizeof video, true), 1);
    EXPECT_EQ(std::string(video).substr(0, 31), "m=video 5006 RTP/AVP 97 98 34\r\n");
    EXPECT_FALSE(av.contains("m=video"));

    cSdpNegotiator audio = parsed(kAudioOnly);
    audio.sdpAddVideoDescriptions(video);
    // Without a video section to replace, the text is added at the end, behind the audio section.
    EXPECT_EQ(textOf(audio), std::string(kAudioOnly) + video);
    // With video present the first video section is replaced.
    cSdpNegotiator other = parsed((kOpsHead + "m=audio 1024 RTP/AVP 0\r\nm=video 2000 RTP/AVP 31\r\n").c_str());
    other.sdpAddVideoDescriptions("m=video 3000 RTP/AVP 34\r\n");
    // Only the old video section is exchanged; the audio line before it must stay as it was.
    EXPECT_EQ(textOf(other), kOpsHead + "m=audio 1024 RTP/AVP 0\r\nm=video 3000 RTP/AVP 34\r\n");
}
} // namespace
