// Trace lines of the parser with its facility's flags on: a message whose
// queries reach the traced steps (user-part parameters, From parameters, a
// P-Preferred-Identity, Warning values, absent RAck and Event) is read under
// the parser's flags, and the lines written are the ones each step names.
#include "headerFields.h"
#include "uriOffsets.h"

#include "OpRtt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
// Runs each test against a real trace file in a temporary directory. The suite set-up creates that
// directory, names it in VYT_LOG_DIR and only then starts the trace library and the parser. Before
// each test the facility's mask is raised and the current size of the trace file is noted; the
// test then drives the parser and searches only the text added behind that mark. After each test
// the mask goes back to 0, and the directory is removed once the suite ends.
class parserTraceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        static char dir[] = "/tmp/spitraceXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        setenv("VYT_LOG_DIR", dir, 1);
        OpRttInit(-1, "msgscan_trace_test");
        wibSpiInit();
        // Filled last: an ASSERT that fails above returns from this function at once, and s_dir
        // then stays empty.
        s_dir = dir;
    }

    static void TearDownTestSuite()
    {
        // With an error_code the removal reports a failure there instead of throwing, so a
        // directory that cannot be removed does not fail the suite.
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    }

    void SetUp() override
    {
        ASSERT_GE(OpRttSipParserTraceTrid, 0);
        ASSERT_EQ(OpRttSetFacilityMask(OpRttSipParserTraceTrid, SPI_TRC_ERROR | SPI_TRC_INFO | SPI_TRC_ENTRY_EXIT), 0);
        // Taken after the mask is set and before the test body runs, so that lines of an earlier
        // test cannot satisfy a search in this one.
        m_offset = readAll().size();
    }

    void TearDown() override { OpRttSetFacilityMask(OpRttSipParserTraceTrid, 0); }

    // Opens the file anew on each call and so sees what has been written by then; a file that
    // cannot be opened reads as empty text.
    static std::string readAll()
    {
        std::ifstream f(OpRttTraceFilePath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // substr throws when the offset lies past the end, so the trace file may only grow between
    // SetUp and this call.
    std::string written() const { return readAll().substr(m_offset); }

    std::size_t m_offset = 0;
    static inline std::string s_dir;
};

const std::string kResponse =
    "SIP/2.0 180 Ringing\r\n"
    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-1\r\n"
    "From: \"Alice\" <sip:alice@example.com>;tag=f1;cpc=ordinary;otg=trunk7\r\n"
    "To: <sip:bob@example.com>;tag=t1\r\n"
    "Call-ID: trace-1@10.0.0.1\r\n"
    "CSeq: 1 INVITE\r\n"
    "P-Preferred-Identity: \"Carol\" <sip:+4989123;npdi;rn=+4940;foo=1@example.com;user=phone>\r\n"
    "Warning: 399 gw.example.com \"codec refused\"\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

TEST_F(parserTraceTest, TracedStepsWriteTheirLines)
{
    auto sip = std::make_unique<cSip>();
    // The parse gets a writable copy, which leaves the shared constant as it is for whoever uses
    // it next.
    std::string text = kResponse;
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    // These queries are part of the stimulus as well as checks: they have to run before written()
    // takes its snapshot, or the lines of their steps would not be in it.
    EXPECT_TRUE(sip->pPreferredIdExists());
    EXPECT_TRUE(sip->warningExists());
    EXPECT_FALSE(sip->rackExists());
    EXPECT_FALSE(sip->eventExists());
    const std::string t = written();
    struct sLine
    {
        const char* step;
        const char* text;
    };
    // Each text is a fragment searched anywhere in the trace, letter for letter and in no set
    // order. The lengths follow from kResponse: npdi has 4 characters, rn has 2 and trunk7 has 6.
    const sLine lines[] = {
        {"user-part name", "name: npdi, nameLen: 4"},
        {"user-part name with a value", "name: rn, nameLen: 2"},
        {"user-part value", "value: +4940"},
        {"unknown user-part name", "name: foo, nameLen: 3"},
        {"From parameter index", "XXX - Current param header is 1"},
        {"From parameter name", "XXX - Current param header Name is cpc with length 3"},
        {"From parameter value", "XXX - Current param header Value is trunk7 with lenght 6"},
        {"P-Preferred-Identity", "parsePPreferredId(): displayName=\"Carol\", Uri=sip:+4989123;npdi;rn=+4940;foo=1@"},
        {"Warning lookup", "Found ? offset="},
        {"Warning value", "Value ? value_hdr="},
        {"Warning decoded (the code as its token)", "Parsed Warning warning_code="},
        {"Warning agent and text", ", warning_agent=gw.example.com,warning_text=\"codec refused\""},
        {"RAck absent", "Rack does not exist"},
        {"Event absent", "event does not exist"},
    };
    for (const sLine& l : lines)
        EXPECT_NE(t.find(l.text), std::string::npos) << l.step << ": " << l.text << "\n" << t;
}
// The body split and the unknown-header walk close with their count lines
// on every road: a multipart body without a boundary stores no body, and a
// message whose headers all have names lists none.
TEST_F(parserTraceTest, BodyAndUnknownHeaderWalksTraceTheirCounts)
{
    const std::string head = "MESSAGE sip:a@b SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
                             "From: <sip:c@d>;tag=1\r\nTo: <sip:a@b>\r\nCall-ID: x\r\nCSeq: 1 MESSAGE\r\n";
    const std::string body = "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b--\r\n";
    auto sip = std::make_unique<cSip>();
    std::string text = head + "Content-Type: multipart/mixed\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body;
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    sip->parseContentType();
    sip->parseUnknownHdr();
    const std::string t = written();
    const std::size_t noBoundary = t.find("No boundary, body cannot be parsed");
    ASSERT_NE(noBoundary, std::string::npos) << t;
    // The search starts at the boundary line, so a count line written before it would not do.
    EXPECT_NE(t.find("numBodies: 0", noBoundary), std::string::npos) << t;
    const std::size_t walk = t.find("] parsing unknown headers");
    ASSERT_NE(walk, std::string::npos) << t;
    EXPECT_NE(t.find("parsing unknown headers. 0 headers found.", walk + 1), std::string::npos) << t;
}
// The offset records of addresses: parameters past the five free entries,
// a scheme of no known kind and a text that is no address each write the
// line of their step, with the file name the parser's lines carry.
TEST_F(parserTraceTest, UriOffsetStepsWriteTheirLines)
{
    auto parse = [](const std::string& text) {
        sUriOffsets r;
        return parseNameAddr2Offsets(text.data(), static_cast<int>(text.size()), r);
    };
    // Six user-part parameters (a to f) and six plain URI parameters (p, q, r, s, u, v) each
    // exceed the five places by one. The result is still 0, so an overflow is traced but does not
    // fail the parse. The value of gr is one character long, hence grlen=1 below.
    EXPECT_EQ(parse("<sip:+49;a;b;c;d;e;f@h.example.com;user=phone;p=1;q=2;r=3;s=4;u=5;v=6;gr=x>"), 0);
    EXPECT_EQ(parse("<tel:+1;a=1;b=2;c=3;d=4;e=5;f=6>"), 0);
    EXPECT_EQ(parse("<http://example.com>"), 1);
    const std::string broken = "sip:;";
    // This record is filled by hand because the step is called directly: uri keeps its zeroed
    // start and its length covers the whole text. It points into broken, which must outlive the
    // call.
    sUriOffsets rec{};
    rec.text = broken.data();
    rec.textLength = static_cast<int32_t>(broken.size());
    rec.uri.length = static_cast<int16_t>(broken.size());
    EXPECT_EQ(parseSipUri2Offsets(rec), 1);
    EXPECT_EQ(parse("@@"), 1);
    cSip sip;
    const std::string other = "xmpp:a@b";
    sipp_uri u{};
    u.hdr.text = other.data();
    u.hdr.length = other.size();
    sUri_spi_t holder{};
    EXPECT_EQ(sip.populateUriOffsets(&u, holder), 1);
    sGenericUri_spi generic{};
    EXPECT_EQ(sip.parseUriOffsets(&u, generic), 1);
    // Only the length is cleared and the text pointer stays set: a zero length alone means nothing
    // to parse, which is answered with 0 and not with the 1 of a bad scheme.
    u.hdr.length = 0;
    EXPECT_EQ(sip.populateUriOffsets(&u, holder), 0);
    EXPECT_EQ(sip.parseUriOffsets(&u, generic), 0);
    const std::string t = written();
    for (const char* line : {"] frn2177: other parm(5) over flow", "] frn2177: userOther parm(5) over flow",
                             "] frn2177: tel uri other parm(5) over flow", "] parseSipUri2Offsets:grlen=1, pos=",
                             "] parseNameAddr2Offsets: bad scheme ", "] frn2177: parseSipUri2Offsets failed",
                             "] parseNameAddr2Offsets failed to parse", "] populateUriOffsets: bad scheme xmpp",
                             "] parseUriOffsets: bad scheme xmpp", "] populateUriOffsets: nothing to parse",
                             "] parseUriOffsets: notting to parse", "[src/headerFields_"})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
}
}  // namespace
