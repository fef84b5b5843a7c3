// Covers Resource-Priority and Accept-Resource-Priority with their iterators,
// the RTP statistics list, the once-parsed proprietary headers, the text,
// MIME and proprietary headers and the Call-Info emergency look-ups.
#include "headerFields.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using sipsamples::withBody;

namespace
{
// An INVITE carrying the given extra header lines (each ending in CRLF).
std::unique_ptr<cSip> withHeaders(const std::string& extra, const std::string& body = "",
                                  const std::string& contentType = "")
{
    auto sip = std::make_unique<cSip>();
    std::string text = withBody("INVITE sip:bob@b.example SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP h.example;branch=z9hG4bK1\r\n"
                                "From: <sip:a@a.example>;tag=1\r\nTo: <sip:bob@b.example>\r\n"
                                "Call-ID: c1\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" +
                                    (contentType.empty() ? "" : "Content-Type: " + contentType + "\r\n") + extra,
                                body);
    // The parse has to succeed even when the extra lines hold a malformed header such as "Join:
    // ;to-tag=a"; such a value shows up only when its own parse or query is called.
    EXPECT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0) << text;
    // The local text ends here, so what callers read later must not depend on that buffer.
    return sip;
}

// Writes each entry as namespace.priority in iteration order, for example "wps.3". The loops have
// no separate step call: the walk moves on through the iterator calls themselves, so adding or
// repeating one of them in a loop could change what is listed.
std::vector<std::string> rpList(cSip& s, bool accept)
{
    std::vector<std::string> out;
    if (accept)
    {
        s.acceptResourcePriority_iter_begin();
        while (s.acceptResourcePriority_iter_not_done())
            out.push_back(s.acceptResourcePriority_iter_get_namespace() + "." +
                          s.acceptResourcePriority_iter_get_priority());
    }
    else
    {
        s.resourcePriority_iter_begin();
        while (s.resourcePriority_iter_not_done())
            out.push_back(s.resourcePriority_iter_get_namespace() + "." + s.resourcePriority_iter_get_priority());
    }
    return out;
}
} // namespace

TEST(SipResourcePriority, ListsIteratorsAndPsapCallback)
{
    struct sCase
    {
        const char* headers;
        // The expected lists serve twice: their contents are compared with the iterators, and an
        // empty list also means that the matching exists query must answer false.
        std::vector<std::string> rp;
        std::vector<std::string> arp;
        bool psap;
    };
    // In the third case the psap-callback value stands second and in a header line of its own, so
    // the callback check has to look beyond the first entry and across repeated headers.
    const sCase cases[] = {
        {"Resource-Priority: wps.3, dsn.flash\r\n", {"wps.3", "dsn.flash"}, {}, false},
        // A value that does not parse is skipped; the ones after it are kept.
        {"Resource-Priority: wps.3, .bad, esnet.1\r\n", {"wps.3", "esnet.1"}, {}, false},
        {"Resource-Priority: esnet.0\r\nResource-Priority: psap-callback.1\r\n",
         {"esnet.0", "psap-callback.1"}, {}, true},
        {"Accept-Resource-Priority: wps.0, wps.1\r\n", {}, {"wps.0", "wps.1"}, false},
        {"", {}, {}, false},
    };
    for (const auto& c : cases)
    {
        auto s = withHeaders(c.headers);
        EXPECT_EQ(s->resourcePriorityExists(), !c.rp.empty()) << c.headers;
        EXPECT_EQ(s->acceptResourcePriorityExists(), !c.arp.empty()) << c.headers;
        EXPECT_EQ(rpList(*s, false), c.rp) << c.headers;
        EXPECT_EQ(rpList(*s, true), c.arp) << c.headers;
        EXPECT_EQ(s->isPsapCallBack(), c.psap) << c.headers;
        // Past the end the getters answer the empty string.
        EXPECT_EQ(s->resourcePriority_iter_get_namespace(), "");
    }
}

TEST(SipResourcePriority, SeventeenValuesKeepSixteenWithTheirHeaderValue)
{
    std::string value;
    // Builds one comma-separated value, "wps.0, wps.1" and so on up to "wps.16", so that all
    // seventeen entries come from a single header line.
    for (int i = 0; i < 17; ++i)
        value += (i ? ", wps." : "wps.") + std::to_string(i);
    auto s = withHeaders("Resource-Priority: " + value + "\r\n");
    ASSERT_TRUE(s->resourcePriorityExists());
    const auto* pi = s->getParserInfo();
    // The limit drops the surplus entry without failing the query: the first sixteen stay in
    // order, so the last one kept is wps.15 at index 15.
    EXPECT_EQ(pi->resourcePriority.count, 16);
    EXPECT_EQ(pi->resourcePriority.items[15]->priority, "15");
    // An entry refers to the whole value of its header line, which here still contains the
    // seventeenth entry that has no record of its own.
    EXPECT_EQ(pi->resourcePriority.items[0]->headerValue, value);
}

TEST(SipRtpStats, FiveNonEmptyValuesJoinedOnOneLine)
{
    std::string headers;
    // Six filled headers, numbered 0 to 5, are one more than the list keeps, so pkt=5 must not
    // appear in the joined text. The header with an empty value added after them must not be
    // counted either.
    for (int i = 0; i < 6; ++i)
        headers += "X-Brandel-RTP-stats-list: pkt=" + std::to_string(i) + ", lost=0\r\n";
    headers += "X-Brandel-RTP-stats-list: \r\n";
    auto s = withHeaders(headers);
    ASSERT_TRUE(s->xBrandelRTPstatsListExists());
    EXPECT_EQ(s->getParserInfo()->xBrandelRtpStatsList.count, 5);
    // The separator inside a value is rewritten too: "pkt=0, lost=0" becomes "pkt=0|lost=0", and
    // the same bar joins one header's value to the next.
    EXPECT_EQ(s->getxBrandelRTPstatsList(), "pkt=0|lost=0|pkt=1|lost=0|pkt=2|lost=0|pkt=3|lost=0|pkt=4|lost=0");

    auto none = withHeaders("");
    EXPECT_FALSE(none->xBrandelRTPstatsListExists());
    EXPECT_EQ(none->getxBrandelRTPstatsList(), "");
}

TEST(SipOnceParsed, ResultsAreKeptAndReturnedAgain)
{
    struct sCase
    {
        const char* header;
        // A pointer to member lets one table drive several parse methods that share this
        // signature.
        uint32_t (cSip::*op)();
        uint32_t result;
        int errCode;  // right after the first parse
    };
    // The result and errCode are separate signals. Two call types that exclude each other give 1
    // and -2, while a repeated dss_call gives 1 and leaves errCode at 0. A header that is absent
    // counts as success with 0, as the last case shows.
    const sCase cases[] = {
        {"X-Brandel-Call-Type: dss_call, recording\r\n", &cSip::parseXbrandelCallType, 0, 0},
        {"X-Brandel-Call-Type: st-secure, st-insecure\r\n", &cSip::parseXbrandelCallType, 1, -2},
        {"X-Brandel-Call-Type: dss_call, dss_call\r\n", &cSip::parseXbrandelCallType, 1, 0},
        {"X-Brandel-CDR: charge=+123, gid-gn=g1, gid-seq=7\r\n", &cSip::parseXbrandelCdr, 0, 0},
        {"X-Brandel-CDR: charge=abc\r\n", &cSip::parseXbrandelCdr, 1, -2},
        {"X-Brandel-YRVO: sbc-passthru\r\n", &cSip::parseXbrandelYRVO, 0, 0},
        {"X-Brandel-IID: 802MAC=00aabbccddee\r\n", &cSip::parseXbrandelIID, 0, 0},
        {"P-Early-Media: fast-connect\r\n", &cSip::parsePEarlyMedia, 0, 0},
        {"Join: 12345@host;to-tag=a;from-tag=b\r\n", &cSip::parseJoin, 0, 0},
        {"Join: ;to-tag=a\r\n", &cSip::parseJoin, 1, -2},
        {"Alert-Info: <http://www.example.com/sounds/moo.wav>;info=alert-internal\r\n", &cSip::parseAlertInfo,
         0, 0},
        {"", &cSip::parseAlertInfo, 0, 0},
    };
    for (const auto& c : cases)
    {
        auto s = withHeaders(c.header);
        // unique_ptr has no ->* operator, hence get(); the outer parentheses are needed because a
        // call binds tighter than ->*. errCode belongs to the whole message, so it is read right
        // after this first call.
        EXPECT_EQ((s.get()->*c.op)(), c.result) << c.header;
        EXPECT_EQ(s->getParserInfo()->errCode, c.errCode) << c.header;
        // The second call answers from the record.
        EXPECT_EQ((s.get()->*c.op)(), c.result) << c.header;
    }
}

TEST(SipOnceParsed, DecodedFieldsStayReadable)
{
    auto s = withHeaders("X-Brandel-Call-Type: park_station, Org-NWid-Unknown\r\n"
                         "X-Brandel-CDR: charge=+49, tid-gn=t9, tid-seq=12\r\n"
                         "X-Brandel-YRVO: no-cell, other=1\r\n"
                         "P-Early-Media: supported\r\n"
                         "Join: abc@h;from-tag=F1;to-tag=T1\r\n"
                         "Alert-Info: <urn:alert:service:call-waiting>;delay=5\r\n");
    const cSipParserInfo* pi = s->getParserInfo();
    // The object's fields are read only after its parse has run, because the message parse alone
    // does not decode these headers. ASSERT stops the test here if decoding failed.
    ASSERT_EQ(s->parseXbrandelCallType(), 0u);
    EXPECT_EQ(pi->xBrandelCallType.object.parkStation, 1u);
    EXPECT_EQ(pi->xBrandelCallType.object.orgNwidUnknown, 1u);
    EXPECT_EQ(pi->xBrandelCallType.object.dssCall, 0u);
    ASSERT_EQ(s->parseXbrandelCdr(), 0u);
    // The charge is held as a pointer with a length, so the string is built from both and no
    // terminating zero is assumed.
    EXPECT_EQ(std::string(pi->xBrandelCdr.object.charge.text, pi->xBrandelCdr.object.charge.length), "+49");
    EXPECT_EQ(pi->xBrandelCdr.object.tidSeq, 12u);
    // The header carries no gid-seq; the field then holds all ones, which keeps a missing number
    // apart from a sequence number of 0.
    EXPECT_EQ(pi->xBrandelCdr.object.gidSeq, 0xffffffffu);
    ASSERT_EQ(s->parseXbrandelYRVO(), 0u);
    // The unknown "other=1" beside no-cell is passed over and does not make the parse fail.
    EXPECT_EQ(pi->xBrandelYrvo.object.noCell, 1u);
    EXPECT_EQ(pi->xBrandelYrvo.object.sbcPassthru, 0u);
    ASSERT_EQ(s->parsePEarlyMedia(), 0u);
    // "supported" is accepted with result 0 yet sets no fast-connect flag, so success alone does
    // not tell which value was sent.
    EXPECT_EQ(pi->pEarlyMedia.object.fastConnect, 0u);
    ASSERT_EQ(s->parseJoin(), 0u);
    EXPECT_EQ(std::string(pi->join.callIdText, pi->join.callIdLength), "abc@h");
    // The tags are told apart by name: the header gives from-tag before to-tag, the reverse of the
    // order in the other Join samples.
    EXPECT_EQ(std::string(pi->join.toTagText, pi->join.toTagLength), "T1");
    EXPECT_EQ(std::string(pi->join.fromTagText, pi->join.fromTagLength), "F1");
    ASSERT_EQ(s->parseAlertInfo(), 0u);
    EXPECT_EQ(pi->alertInfo.object.delay, 5);
}

// A parse state is made again for each message in the block the last one
// left, and a once-parsed header's object is made only by its parse: a
// message without the headers, or with broken ones, after one that decoded
// them, reads nothing of what the earlier one held.
TEST(SipOnceParsed, AMessageAfterOneWithTheHeadersReadsItsOwn)
{
    const std::string all = "X-Brandel-Call-Type: park_station, Org-NWid-Unknown\r\n"
                            "X-Brandel-CDR: charge=+49, tid-gn=t9, tid-seq=12\r\n"
                            "X-Brandel-YRVO: no-cell, other=1\r\n"
                            "P-Early-Media: fast-connect\r\n"
                            "Join: abc@h;from-tag=F1;to-tag=T1\r\n"
                            "Alert-Info: <urn:alert:service:call-waiting>;delay=5\r\n";
    uint32_t (cSip::*const ops[])() = {&cSip::parseXbrandelCallType, &cSip::parseXbrandelCdr,
                                       &cSip::parseXbrandelYRVO,     &cSip::parsePEarlyMedia,
                                       &cSip::parseJoin,             &cSip::parseAlertInfo};
    // Repeating the sequence also puts the full message after the broken one, so each kind of
    // message is met by a state that a different kind left behind.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            // Each block ends its message before the next one is created, which makes the old
            // parse state available for reuse. Keeping s alive across the blocks would defeat the
            // test.
            auto s = withHeaders(all);
            for (auto op : ops)
                ASSERT_EQ((s.get()->*op)(), 0u);
            const cSipParserInfo* pi = s->getParserInfo();
            EXPECT_EQ(pi->xBrandelCallType.object.parkStation, 1u);
            EXPECT_EQ(pi->pEarlyMedia.object.fastConnect, 1u);
            EXPECT_EQ(pi->alertInfo.object.delay, 5);
            EXPECT_EQ(std::string(pi->join.callIdText, pi->join.callIdLength), "abc@h");
        }
        {
            auto none = withHeaders("");
            const cSipParserInfo* pi = none->getParserInfo();
            // Read before any of the parse methods is called: the parsed mark must already be
            // clear, or those calls would answer from the earlier message's record.
            EXPECT_EQ(pi->xBrandelCallType.parsed, 0u);
            EXPECT_EQ(pi->join.parsed, 0u);
            for (auto op : ops)
                EXPECT_EQ((none.get()->*op)(), 0u);
            EXPECT_EQ(pi->xBrandelCallType.present, 0u);
            EXPECT_EQ(pi->xBrandelCallType.object.parkStation, 0u);
            EXPECT_EQ(pi->pEarlyMedia.present, 0u);
            EXPECT_EQ(pi->pEarlyMedia.object.fastConnect, 0u);
            EXPECT_EQ(pi->alertInfo.present, 0u);
            EXPECT_EQ(pi->join.present, 0u);
            EXPECT_EQ(pi->join.callIdLength, 0);
            // The string starts out filled to show that the getter empties it even when it answers
            // false, so that a caller cannot mistake old text for a charge.
            std::string charge = "left";
            EXPECT_FALSE(none->getXbrandelCdrCharge(charge));
            EXPECT_EQ(charge, "");
        }
        {
            auto broken = withHeaders("Join: ;to-tag=a\r\nX-Brandel-CDR: charge=abc\r\n");
            EXPECT_EQ(broken->parseJoin(), 1u);
            EXPECT_EQ(broken->parseXbrandelCdr(), 1u);
            // A parse that fails leaves present at 0, just as for an absent header; the two differ
            // in the result, 1 here against 0 there.
            EXPECT_EQ(broken->getParserInfo()->join.present, 0u);
            std::string charge;
            EXPECT_FALSE(broken->getXbrandelCdrCharge(charge));
        }
    }
}

TEST(SipTextHeaders, GeolocationTokenAndHostIpList)
{
    auto s = withHeaders("Geolocation: <cid:target123@example.com>\r\n"
                         "Geolocation-Routing: no\r\n"
                         "X-VAMEX-Access-Token: eyJabc.def\r\n"
                         "X-VAMEX-Host-IP-List: host 192.0.2.1, 192.0.2.2 srflx, [2001:db8::1], relay 192.0.2.3,"
                         " 192.0.2.4, bogus, 192.0.2.5, 192.0.2.6, 192.0.2.7\r\n"
                         "X-VUVI-CofId: cof-1\r\nX-Brandel-Trace-ID: tr-9\r\n");
    EXPECT_TRUE(s->isGeolocationHdrExists());
    EXPECT_EQ(s->getGeolocation(), "<cid:target123@example.com>");
    EXPECT_TRUE(s->isGeolocationRoutingExist());
    EXPECT_TRUE(s->isGeolocationRoutingNo());
    EXPECT_FALSE(s->isGeolocationRoutingYes());
    EXPECT_TRUE(s->isXVamexAccessExists());
    EXPECT_EQ(s->getXVamexAccessToken(), "eyJabc.def");
    EXPECT_EQ(s->getXVamexHostIpList(), "192.0.2.1,2001:db8::1,192.0.2.4,192.0.2.5,192.0.2.6");
    // For these two headers the parse method is called first and the text is then read from the
    // parser information.
    EXPECT_EQ(s->parseXISCCCofId(), 0u);
    EXPECT_EQ(s->getParserInfo()->xVuviCofId.text, "cof-1");
    EXPECT_EQ(s->parseXBrandelTraceId(), 0u);
    EXPECT_EQ(s->getParserInfo()->xBrandelTraceId.text, "tr-9");

    auto none = withHeaders("Geolocation-Routing: maybe=\"x\", maybe=\"y\"\r\n");
    EXPECT_FALSE(none->isGeolocationHdrExists());
    EXPECT_EQ(none->getGeolocation(), "");
    EXPECT_EQ(none->getXVamexHostIpList(), "");
    EXPECT_EQ(none->parseGeolocationRouting(), 1u);  // a repeated extension name
    // The header line is in the message but its parse failed, and the exists query then answers as
    // if it were absent.
    EXPECT_FALSE(none->isGeolocationRoutingExist());
}

TEST(SipTextHeaders, XChannelSpamScoreAndUserToUser)
{
    struct sCase
    {
        const char* header;
        bool present;
        int trunk, channel;
        const char* network;
        const char* ip;
    };
    // The value splits at the dash and the slash after it: "ds/ds1-3/22" gives network ds/ds1,
    // trunk 3 and channel 22. With nothing before the dash the network reads "/". Without a dash,
    // as in "ds/ds1/3/22", the header counts as not present and the getters return 0 or empty
    // text.
    const sCase xch[] = {
        {"X-Channel: ds/ds1-3/22;ip=192.0.2.9\r\n", true, 3, 22, "ds/ds1", "192.0.2.9"},
        {"X-Channel: -7/1\r\n", true, 7, 1, "/", ""},
        {"X-Channel: ds/ds1/3/22\r\n", false, 0, 0, "", ""},
        {"", false, 0, 0, "", ""},
    };
    for (const auto& c : xch)
    {
        auto s = withHeaders(c.header);
        EXPECT_EQ(s->xChannelExists(), c.present) << c.header;
        EXPECT_EQ(s->getXChannelTrunk(), c.trunk) << c.header;
        EXPECT_EQ(s->getXChannelBChannel(), c.channel) << c.header;
        EXPECT_EQ(s->getXChannelNetwork(), c.network) << c.header;
        // The address comes back as a C string, so it is compared by content; without an ip
        // parameter it must be an empty string and not null.
        EXPECT_STREQ(s->getXChannelIpAddress(), c.ip) << c.header;
    }

    // Only the text of the score parameter is returned, up to the semicolon. The second header has
    // no such parameter: it still exists, but its score value is empty.
    const std::pair<const char*, const char*> spam[] = {
        {"Spam-Score: score=87;level=high\r\n", "87"},
        {"Spam-Score: none\r\n", ""},
    };
    for (const auto& [header, value] : spam)
    {
        auto s = withHeaders(header);
        EXPECT_TRUE(s->spamScoreExists());
        EXPECT_EQ(s->getSpamScoreValue(), value);
    }
    auto u = withHeaders("User-to-User: 56a390f3d2b7310023a2;encoding=hex;purpose=isdn-uui\r\n");
    EXPECT_TRUE(u->userToUserExists());
    // The raw header here is the value without the header's name, unlike the raw getters of the
    // MIME headers, which include the name.
    EXPECT_EQ(u->getUserToUserRawHeader(), "56a390f3d2b7310023a2;encoding=hex;purpose=isdn-uui");
    EXPECT_FALSE(u->spamScoreExists());
    EXPECT_EQ(u->getSpamScoreHeader(), "");
}

TEST(SipMimeHeaders, TransferEncodingDispositionAndVersion)
{
    struct sCase
    {
        const char* headers;
        bool base64, oneDotZero, smimeAttachment;
        const char* dispositionType;
    };
    // The first two cases differ in the quotes around the file name as well: only
    // filename="smime.p7m" in quotes is taken as the S/MIME attachment, while the unquoted form is
    // not, although its disposition type is attachment too.
    const sCase cases[] = {
        {"Content-Transfer-Encoding: base64\r\nMIME-Version: 1.0\r\n"
         "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n",
         true, true, true, "attachment"},
        {"Content-Transfer-Encoding: binary\r\nMIME-Version: 2.0\r\n"
         "Content-Disposition: attachment; filename=smime.p7m\r\n",
         false, false, false, "attachment"},
        {"Content-Disposition: session;handling=optional\r\n", false, false, false, "session"},
    };
    for (const auto& c : cases)
    {
        auto s = withHeaders(c.headers);
        EXPECT_EQ(s->isContentTransferEncodingBase64(), c.base64) << c.headers;
        EXPECT_EQ(s->isMimeVersionOneDotZero(), c.oneDotZero) << c.headers;
        EXPECT_EQ(s->isContentDispositionAttachmentSmimeP7m(), c.smimeAttachment) << c.headers;
        EXPECT_EQ(s->getContentDispositionType(), c.dispositionType) << c.headers;
    }
    auto s = withHeaders(cases[0].headers);
    EXPECT_EQ(s->getContentTransferEncodingRawHeader(), "Content-Transfer-Encoding: base64");
    EXPECT_EQ(s->getMimeVersionRawHeader(), "MIME-Version: 1.0");
    EXPECT_EQ(s->getContentDispositionRawHeader(), "Content-Disposition: attachment; filename=\"smime.p7m\"");
    // The quotes stay part of the returned file name, so a caller has to compare with them or
    // strip them.
    EXPECT_EQ(s->getContentDispositionFilename(), "\"smime.p7m\"");

    auto bad = withHeaders("Content-Transfer-Encoding: base64, base64\r\nContent-Disposition: ;x\r\n");
    EXPECT_EQ(bad->parseContentTransferEncoding(), 1u);
    // The failure is remembered as well: asking again gives the same 1 and not a success.
    EXPECT_EQ(bad->parseContentTransferEncoding(), 1u);
    EXPECT_FALSE(bad->isContentTransferEncodingExist());
    // A malformed Content-Disposition is reported as 2, not as the 1 used for the transfer
    // encoding, so callers should test for nonzero and not for 1.
    EXPECT_EQ(bad->parseContentDisposition(), 2u);
    EXPECT_FALSE(bad->isMimeVersionExist());
}

TEST(SipCallInfo, EntriesAndEmergencyLookups)
{
    auto s = withHeaders(
        "Call-Info: <urn:emergency:uid:callid:abc:bcf.example.com>;purpose=EmergencyCallData.CallId\r\n"
        "Call-Info: <cid:1234567890@atlanta.example.com>;purpose=EmergencyCallData.ServiceInfo;"
        "repid=\"r1\";x=y\r\n"
        "Call-Info: not-a-uri\r\n"
        "Call-Info: <urn:nena:uid:incidentid:1>;purpose=nena-IncidentId\r\n");
    ASSERT_TRUE(s->callInfoExists());
    const cSipParserInfo* pi = s->getParserInfo();
    // Four header lines give three entries. The skipped line takes no index, so the nena entry
    // from the fourth line is found at index 2 below.
    ASSERT_EQ(pi->callInfo.count, 3);
    EXPECT_EQ(pi->errCode, -2);  // the malformed value was recorded and skipped
    const sCallInfoEntry_spi* e1 = pi->callInfo.items[1];
    EXPECT_EQ(e1->uri, "cid:1234567890@atlanta.example.com");
    EXPECT_EQ(e1->repid, "r1");
    // params holds only what has no field of its own: purpose and repid are taken out, and repid
    // has lost its quotes.
    EXPECT_EQ(e1->params, "x=y");
    EXPECT_EQ(e1->cidInUri, 1);
    EXPECT_TRUE(s->isCidExists(1));
    EXPECT_FALSE(s->isCidExists(0));
    // An index past the entries is answered with false, so a caller may probe without checking the
    // count first.
    EXPECT_FALSE(s->isCidExists(10));

    int index = -1;
    EXPECT_TRUE(s->callInfoUSIncidentIdExists(index));
    EXPECT_EQ(index, 2);
    // Entry 0 has the purpose EmergencyCallData.CallId, which neither of the two call-id look-ups
    // accepts, although its URI contains callid.
    EXPECT_FALSE(s->callInfoEUCallIdExists(index));
    EXPECT_FALSE(s->callInfoUSCallIdExists(index));

    // A cid in the URI and a cid found in the body are tracked apart: entry 1 has the first from
    // the start, and the second is set only by the matching call that follows.
    EXPECT_FALSE(s->isCidExistsInBody(1));
    // Part of the identifier is enough for a match: the text ends at the @ sign, while the entry's
    // URI goes on with the host.
    EXPECT_TRUE(s->checkAndSetCidExists("1234567890@"));
    EXPECT_TRUE(s->isCidExistsInBody(1));
    EXPECT_FALSE(s->checkAndSetCidExists("nothing-like-this"));

    EXPECT_FALSE(s->isCallInfoBodyDataSent(1));
    s->setCallInfoBodyDataSent(1);
    EXPECT_TRUE(s->isCallInfoBodyDataSent(1));
    s->setCallInfoBodyDataSent(-1);  // out of range: ignored

    const std::string body = "Content-ID: <1234567890@atlanta.example.com> EmergencyCallData.ServiceInfo";
    // Reset so that the check below proves this call wrote the index and does not pass on a value
    // left by an earlier look-up.
    index = -1;
    EXPECT_TRUE(s->checkAndSetCidExistsForBody(body.data(), static_cast<unsigned>(body.size()), index));
    EXPECT_EQ(index, 1);
    // This text names the purpose but lacks the content id, and that alone must not match entry 1.
    const std::string other = "EmergencyCallData.ServiceInfo without the id";
    EXPECT_FALSE(s->checkAndSetCidExistsForBody(other.data(), static_cast<unsigned>(other.size()), index));
}

TEST(SipCallInfo, EuPurposesMatchWhateverTheCase)
{
    auto s = withHeaders("Call-Info: <urn:emergency:uid:callid:1>;purpose=ees-CallId\r\n"
                         "Call-Info: <urn:emergency:uid:incidentid:2>;purpose=EES-INCIDENTID\r\n");
    int index = -1;
    // The look-ups read what the query decoded; they do not parse.
    EXPECT_FALSE(s->callInfoEUCallIdExists(index));
    // This query does the decoding, so the same look-up that answered false just above now finds
    // its entry. Code that needs an index has to ask for existence first.
    ASSERT_TRUE(s->callInfoExists());
    EXPECT_TRUE(s->callInfoEUCallIdExists(index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(s->callInfoEUIncidentIdExists(index));
    EXPECT_EQ(index, 1);
}

TEST(SipCallInfo, EmergencyBodyPartFindsItsCidReference)
{
    const std::string body = "--b\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
                             "--b\r\nContent-Type: application/EmergencyCallData.ServiceInfo+xml\r\n"
                             "Content-ID: <1234567890@atlanta.example.com>\r\n\r\n<x/>\r\n--b--\r\n";
    auto s = withHeaders("Call-Info: <cid:1234567890@atlanta.example.com>;purpose=EmergencyCallData.ServiceInfo\r\n",
                         body, "multipart/mixed;boundary=b");
    // Asking for the number of bodies comes before getBody, and the ASSERT keeps the indexes 0 and
    // 1 below within range.
    ASSERT_EQ(s->getNumBodies(), 2);
    EXPECT_EQ(s->getBody(0)->cidIndex, -1);
    EXPECT_EQ(s->getBody(1)->cidResult, 1);
    // cidIndex is the index of the Call-Info entry the part belongs to, not of the body: part 1
    // refers to entry 0. The SDP part, which has no Content-ID, keeps -1.
    EXPECT_EQ(s->getBody(1)->cidIndex, 0);
    // The test never calls a matching method itself, so the mark on the entry has to come from the
    // splitting of the body.
    EXPECT_TRUE(s->isCidExistsInBody(0));
}

TEST(SipProprietary, QueriesWithoutParserInformation)
{
    // Nothing has been parsed into this object. The parse methods then return all ones, distinct
    // from 0 for success and the 1 or 2 of a rejected header, while the queries answer false and
    // the text getters give empty strings, so they can be called before any parse.
    cSip s;
    EXPECT_EQ(s.parseXbrandelCallType(), 0xFFFFFFFFu);
    EXPECT_EQ(s.parseResourcePriority(), 0xFFFFFFFFu);
    EXPECT_FALSE(s.resourcePriorityExists());
    EXPECT_FALSE(s.resourcePriority_iter_not_done());
    EXPECT_EQ(s.resourcePriority_iter_get_priority(), "");
    EXPECT_FALSE(s.callInfoExists());
    EXPECT_FALSE(s.xChannelExists());
    EXPECT_EQ(s.getxBrandelRTPstatsList(), "");
    EXPECT_EQ(s.getXVamexHostIpList(), "");
    EXPECT_STREQ(s.getXChannelIpAddress(), "");
    int index = 0;
    EXPECT_FALSE(s.callInfoUSCallIdExists(index));
    EXPECT_FALSE(s.checkAndSetCidExists("x"));
}
