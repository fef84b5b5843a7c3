// Standard header lines of outgoing messages, byte for byte.
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceProgress.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaContactAddr.h"
#include "sipOptHdr.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipApplStoreFixture.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaEpInfo.h"
#include "sipTrace.h"
#include "sipDialogSendData.h"
#include "sipShm.h"
#include "sipUri.h"

#include "sipTempUriData.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace
{
// Checks the exact text that cSipBaseCallpAppl's header and body builders append for outgoing SIP
// messages, down to the closing CR LF. A test sets up a call-engine message, a call context and
// the global settings sipControl and sipCmnControl, runs a builder on a string, and compares the
// result with the expected bytes. cHdrAppl turns virtual hooks of the application class into plain
// fields, so optional tags can be switched on one at a time. Many tests first show that a line is
// absent and then add one condition after another. Tests that need a stored context or dialog run
// inside withApplStore.
class cHdrAppl : public cSipBaseCallpAppl
{
public:
    // The overrides answer from public fields, so a test can change the answer between two calls
    // on the same object without building another one.
    bool isSessionTimerEnable() const override { return m_sessionTimer; }
    bool isPrackEnable() const override { return m_prack; }
    std::string getCustomSupportedHeader() const override { return m_custom; }
    // Goes into the Supported list as it stands, between histinfo and 100rel. While it is empty no
    // tag is added.
    std::string m_custom;
    bool m_sessionTimer = false;
    // Not enough on its own for PRACK: the builders also look at the base class's
    // m_prackInterworkAllowed, which a test has to set separately.
    bool m_prack = false;
};

class cHdrsTest : public ::testing::Test
{
protected:
    // Runs after each test of the fixture, also when a fatal assertion has ended the body early,
    // so the settings reset here need no cleanup in the tests themselves.
    void TearDown() override
    {
        // Assigning a fresh object puts back all of sipControl's fields at once, so a test may
        // change any of them without remembering the default.
        sipControl = cSipControl();
        // For sipCmnControl only the appliance flag and the E911 mode are put back. A test that
        // changes virtual addresses, host names or the own-name mode has to undo that itself, or
        // the next test would see it.
        sipCmnControl.setAsSipAppliance(false);
        sipCmnControl.setE911Mode(0);
    }
};

// Starts f on an empty string, so the result holds just what f appended. An f that calls several
// builders gets their lines joined in call order, which lets one comparison check order and
// absence together.
std::string build(const std::function<void(std::string&)>& f)
{
    std::string text;
    f(text);
    return text;
}
} // namespace

// The line depends on method and status code together. Rows with -1 have no status code. INVITE
// gets the line with -1 and with 200 but not with 486; BYE gets it with -1 and with 415 but not
// with 200; UPDATE gets none. Both spellings, OPTION and OPTIONS, are accepted.
TEST_F(cHdrsTest, AcceptLanguageByMethodAndCode)
{
    struct
    {
        const char* method;
        int code;
        bool written;
    } const cases[] = {
        {"INVITE", -1, true}, {"BYE", -1, true},  {"OPTION", -1, true},    {"OPTIONS", -1, true},
        {"REGISTER", -1, true}, {"UPDATE", -1, false}, {"INVITE", 200, true}, {"BYE", 200, false},
        {"OPTIONS", 200, true}, {"BYE", 415, true}, {"INVITE", 486, false},
    };
    for (const auto& c : cases)
    {
        const std::string text =
            build([&](std::string& t) { cSipBaseCallpAppl::constructAcceptLanguageHeader(t, c.method, c.code); });
        EXPECT_EQ(text, c.written ? "Accept-Language: en;q=0.0\r\n" : "") << c.method << " " << c.code;
    }
    // The rows above ran with the default setting and so expect the q value. With the setting off
    // only the language itself is left.
    sipControl.m_includeQValInAcceptLanguage = false;
    EXPECT_EQ(build([](std::string& t) { cSipBaseCallpAppl::constructAcceptLanguageHeader(t, "INVITE", -1); }),
              "Accept-Language: en\r\n");
}

TEST_F(cHdrsTest, AllowListsUpdateAndPrackOnlyWhenOffered)
{
    // The fixed part of the list. Optional methods come after it, UPDATE before PRACK, so each
    // expected text is this prefix plus the methods that were switched on.
    const std::string base = "Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, REFER, INFO";
    cHdrAppl appl;
    std::string text;
    sipControl.m_updateMethodSessionTiming = true;
    appl.constructAllowHeader(text, false);
    EXPECT_EQ(text, base + "\r\n");  // session timing by UPDATE, but no session timer

    // UPDATE needs both the global session-timing setting and the application's session timer. The
    // first call had only the setting and produced the bare list.
    appl.m_sessionTimer = true;
    // The builders append and do not clear, so without this the next comparison would see two
    // Allow lines.
    text.clear();
    appl.constructAllowHeader(text, false);
    EXPECT_EQ(text, base + ", UPDATE\r\n");

    appl.m_prack = true;
    text.clear();
    appl.constructAllowHeader(text, true);
    EXPECT_EQ(text, base + ", UPDATE\r\n");  // PRACK also needs interworking allowed
    appl.m_prackInterworkAllowed = true;
    text.clear();
    appl.constructAllowHeader(text, true);
    EXPECT_EQ(text, base + ", UPDATE, PRACK\r\n");
}

// The values come out in the fixed order session, user, id, joined by semicolons. The header and
// critical flags have no text, so on their own they give no line. The value none is written only
// when no other value applies: id together with none gives just "Privacy: id".
TEST_F(cHdrsTest, PrivacyValues)
{
    struct
    {
        uint8_t flags;
        const char* line;
    } const cases[] = {
        {0, ""},
        {SIP_PRIVACY_HEADER | SIP_PRIVACY_CRITICAL, ""},
        {SIP_PRIVACY_SESSION, "Privacy: session\r\n"},
        {SIP_PRIVACY_SESSION | SIP_PRIVACY_USER | SIP_PRIVACY_ID, "Privacy: session;user;id\r\n"},
        {SIP_PRIVACY_SESSION | SIP_PRIVACY_ID, "Privacy: session;id\r\n"},
        {SIP_PRIVACY_USER | SIP_PRIVACY_ID, "Privacy: user;id\r\n"},
        {SIP_PRIVACY_ID | SIP_PRIVACY_NONE, "Privacy: id\r\n"},
        {SIP_PRIVACY_NONE, "Privacy: none\r\n"},
    };
    auto ctx = std::make_unique<cSipContext>();
    for (const auto& c : cases)
    {
        // One context serves all rows, so the setter has to replace the old flags. The row with
        // session and id follows one that also had user, and would show user again if the flags
        // were merged.
        ctx->setSipPrivacy(c.flags);
        std::string text;
        cSipBaseCallpAppl::sipConstructPrivacyHeader(ctx.get(), text);
        // The cast prints the flags as a number; streaming a uint8_t directly would print a
        // character.
        EXPECT_EQ(text, c.line) << int(c.flags);
    }
    std::string text;
    cSipBaseCallpAppl::sipConstructPrivacyHeader(nullptr, text);
    EXPECT_EQ(text, "");
}

// Edge cases of the small builders. An event without a name writes nothing even if an id is given.
// A null Retry-After comment gives no parentheses, while an empty one gives "()". An empty Reason
// protocol becomes Q.850. A negative auto-answer delay is raised to 0, so -3 gives ";delay=0", and
// this text has no line end because it is a parameter of another header.
TEST_F(cHdrsTest, MechanicalLines)
{
    using A = cSipBaseCallpAppl;
    struct
    {
        // Each row has its own callable because the builders take different arguments; a
        // captureless lambda hides that behind one signature.
        std::function<void(std::string&)> build;
        const char* line;
    } const cases[] = {
        {[](std::string& t) { A::constructEventHeader(t, "refer", ""); }, "Event: refer\r\n"},
        {[](std::string& t) { A::constructEventHeader(t, "refer", "93"); }, "Event: refer;id=93\r\n"},
        {[](std::string& t) { A::constructEventHeader(t, "", "93"); }, ""},
        {[](std::string& t) { A::sipConstructMimeVersion(t); }, "MIME-Version: 1.0\r\n"},
        {[](std::string& t) { A::sipConstructMinExpiresHeader(t, 3600); }, "Min-Expires: 3600\r\n"},
        {[](std::string& t) { A::constructRetryAfterHeader(t, 3, nullptr); }, "Retry-After: 3\r\n"},
        {[](std::string& t) { A::constructRetryAfterHeader(t, 3, ""); }, "Retry-After: 3 ()\r\n"},
        {[](std::string& t) { A::constructRetryAfterHeader(t, 20, "busy"); }, "Retry-After: 20 (busy)\r\n"},
        {[](std::string& t) { A::constructReasonHeader(t, 16, "", "", ""); }, "Reason: Q.850;cause=16\r\n"},
        {[](std::string& t) { A::constructReasonHeader(t, 200, "SIP", "Call completed elsewhere", ""); },
         "Reason: SIP;cause=200;text=\"Call completed elsewhere\"\r\n"},
        {[](std::string& t) { A::constructReasonHeader(t, 16, "", "", "location=LN"); },
         "Reason: Q.850;cause=16;location=LN\r\n"},
        {[](std::string& t) { A::constructAutoAnswerDelay(-3, t); }, ";delay=0"},
        {[](std::string& t) { A::constructAutoAnswerDelay(5, t); }, ";delay=5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(c.build), c.line);
}

// Each CR and each LF in a caller's text becomes one blank, so a CR LF pair leaves two. In the
// quoted Reason text a quote and a backslash also get a backslash in front. The only line ends
// left are the ones the builders write themselves.
TEST_F(cHdrsTest, CallerTextsCannotStartAHeaderLine)
{
    using A = cSipBaseCallpAppl;
    // The three builders write to one string, so the comparison also shows that each line still
    // ends in its own CR LF after the replacement.
    const std::string text = build([](std::string& t) {
        A::constructReasonHeader(t, 16, "Q.850\r\nX: 1", "a\"b\\\r\nVia: x", "p\n");
        A::constructEventHeader(t, "refer\r\n", "1\n2");
        A::constructRetryAfterHeader(t, 1, "c\r\nd");
    });
    EXPECT_EQ(text, "Reason: Q.850  X: 1;cause=16;text=\"a\\\"b\\\\  Via: x\";p \r\n"
                    "Event: refer  ;id=1 2\r\n"
                    "Retry-After: 1 (c  d)\r\n");
}

TEST_F(cHdrsTest, ReplacesAndUserToUserFromTunnelledData)
{
    using A = cSipBaseCallpAppl;
    auto setup = std::make_unique<cUceSetup>();
    // The builders take the base type and go by the message id inside. That is why the test can
    // later change only m_messageId and have the same object treated as another message.
    const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
    // The area has to be initialised before items are added, and its length is copied to the
    // message only after the last item.
    setup->m_pduInfo.init();
    const char replaces[] = "abc@h;to-tag=1;from-tag=2";
    const char uui[] = "0102\r\nVia: x";
    // strlen leaves out the terminating NUL, so the item holds the bare text and the reader has to
    // go by the item's length.
    ASSERT_EQ(setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_REPLACES, replaces, std::strlen(replaces)), PDU_OK);
    ASSERT_EQ(setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_USER_TO_USER, uui, std::strlen(uui)), PDU_OK);
    // The builders judge by this field whether an area is there, so it must match the area once
    // the last item is in.
    setup->m_pduLength = setup->m_pduInfo.length();

    // Each needs its setting.
    EXPECT_EQ(build([&](std::string& t) {
                  A::constructReplacesHeader(t, msg);
                  A::constructUserToUserHeader(t, msg);
              }),
              "");
    // Up to here the message was complete and still gave nothing. Only the settings change now, so
    // they alone account for the two lines that follow.
    sipCmnControl.setAsSipAppliance(true);
    sipControl.m_supportUserToUserHeader = true;
    const auto both = [&](std::string& t) {
        A::constructReplacesHeader(t, msg);
        A::constructUserToUserHeader(t, msg);
    };
    EXPECT_EQ(build(both), "Replaces: abc@h;to-tag=1;from-tag=2\r\nUser-To-User: 0102  Via: x\r\n");

    // An area of 3500 bytes or more, or none at all, is not read.
    for (const uint32_t length : {0u, 3500u, 5000u})
    {
        // Only the length field changes while the items stay in place, so the field alone decides.
        // 3500 is the first length refused, and 0 means that no area is present.
        setup->m_pduLength = length;
        EXPECT_EQ(build(both), "") << length;
    }
    // Only a SETUP carries them; an area without the items gives nothing.
    setup->m_pduLength = setup->m_pduInfo.length();
    // The length is valid again at this point, so the empty result can only come from the changed
    // message id.
    setup->m_messageId = UCE_MSGTYPE_ANSWER;
    EXPECT_EQ(build(both), "");
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_pduInfo.init();
    // An area without items still has a length, so this checks missing items and not a missing
    // area.
    setup->m_pduLength = setup->m_pduInfo.length();
    EXPECT_EQ(build(both), "");
}

TEST_F(cHdrsTest, SupportedTagsInTheirOrder)
{
    cHdrAppl appl;
    std::string text;
    // No flag, no setting, no context and no extra tag: the header name must not be written
    // without a value.
    appl.constructSupportedHeader(text, nullptr, false, false, "");
    EXPECT_EQ(text, "");  // an empty list writes nothing

    auto ctx = std::make_unique<cSipContext>();
    appl.m_sessionTimer = true;
    appl.m_prack = true;
    appl.m_prackInterworkAllowed = true;
    appl.m_custom = "x-own";
    sipControl.m_supportUserToUserHeader = true;
    sipCmnControl.setE911Mode(1);
    sipCmnControl.setAsSipAppliance(true);
    text.clear();
    // With everything switched on, nine tags appear in a fixed order. The caller's extra tag
    // stands before replaces, and the application's own tag comes ahead of 100rel.
    appl.constructSupportedHeader(text, ctx.get(), true, true, "geolocation-http");
    EXPECT_EQ(text, "Supported: sdp-anat, gruu, timer, uui, histinfo, x-own, 100rel, geolocation-http, replaces\r\n");

    // The endpoint that takes no emergency-routing headers gets no histinfo;
    // without a context neither.
    ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders = 1;
    appl.m_custom.clear();
    sipCmnControl.setAsSipAppliance(false);
    text.clear();
    // Both calls write to the same string without clearing, so the expected text holds two equal
    // lines: one for the context that is marked, one for no context at all.
    appl.constructSupportedHeader(text, ctx.get(), false, false, "");
    appl.constructSupportedHeader(text, nullptr, false, false, "");
    EXPECT_EQ(text, "Supported: timer, uui, 100rel\r\nSupported: timer, uui, 100rel\r\n");
}

TEST_F(cHdrsTest, EmergencyCallWithAGruuSaysSoInItsInvite)
{
    cHdrAppl appl;
    auto ctx = std::make_unique<cSipContext>();
    // The context is initialised before the URI data is attached, so that init cannot undo the
    // attachment.
    ctx->init();
    sTempUriData uri;
    // The context gets a pointer to the local object. The loop changes the flag through the local
    // afterwards and relies on the context seeing the change.
    ctx->setTempUriData(&uri);
    for (const bool withGruu : {false, true})
    {
        SCOPED_TRACE(withGruu ? "GRUU" : "none");
        uri.m_contactGruuSet = withGruu;
        std::string text;
        appl.buildCommonRequestHeaders(text, ctx.get(), nullptr, "INVITE", nullptr, nullptr);
        // One comparison covers both directions: the tag must be there with a GRUU and must be
        // missing without one. The whole text is searched, so any header that names gruu counts.
        EXPECT_EQ(text.find("gruu") != std::string::npos, withGruu) << text;
    }
    // uri is declared after ctx and is therefore destroyed first. Detaching it keeps the context
    // from holding a pointer to a destroyed object.
    ctx->setTempUriData(nullptr);
}

// Unsupported is the counterpart of Supported: it names what the application does not offer. With
// both off it lists 100rel and timer; once the session timer is on, only 100rel is left.
TEST_F(cHdrsTest, UnsupportedRequireAndTraceId)
{
    using A = cSipBaseCallpAppl;
    cHdrAppl appl;
    std::string text;
    appl.constructUnsupportedHeader(text);
    appl.m_sessionTimer = true;
    appl.constructUnsupportedHeader(text);
    // An empty tag list gives no Require line, and a null or empty trace id gives no trace line.
    // As all calls share one string, an unwanted line would show up between the wanted ones.
    A::constructRequireHeader(text, "");
    A::constructRequireHeader(text, "100rel");
    A::sipConstructXBrandelTraceIdHeader(nullptr, text);
    A::sipConstructXBrandelTraceIdHeader("", text);
    A::sipConstructXBrandelTraceIdHeader("T-42", text);
    EXPECT_EQ(text, "Unsupported: 100rel, timer\r\nUnsupported: 100rel\r\nRequire: 100rel\r\n"
                    "X-Brandel-Trace-ID: T-42\r\n");
}

// Levels 0 to 9 are written as digits and -1 as a dash. Any other local level drops only its own
// part, so 10 with call level 4 gives "call=4". Any other call level drops the whole line, so call
// level 10 gives nothing even though local level 3 is valid.
TEST_F(cHdrsTest, ImpactLevelHeader)
{
    using A = cSipBaseCallpAppl;
    const struct
    {
        // The arguments are taken local first, while the header writes the call level first, so
        // the two are easily swapped when a row is added.
        int32_t local, call;
        const char* text;
    } levels[] = {
        {3, 5, "X-Brandel-IL: call=5, local=3\r\n"}, {3, -1, "X-Brandel-IL: call=-, local=3\r\n"},
        {-1, 0, "X-Brandel-IL: call=0, local=-\r\n"}, {-2, 9, "X-Brandel-IL: call=9\r\n"},
        {10, 4, "X-Brandel-IL: call=4\r\n"},       {3, 10, ""},
        {3, -2, ""},
    };
    for (const auto& l : levels)
        EXPECT_EQ(build([&](std::string& t) { A::buildXBrandelILHeader(l.local, l.call, t); }), l.text)
            << l.local << "/" << l.call;

    // The levels count only with their presence bits; a message that has
    // no levels writes nothing.
    cHdrAppl appl;
    auto setup = std::make_unique<cUceSetup>();
    // Both values are set while no presence bit is, so the first check shows that the values alone
    // are not read.
    setup->m_localImpactLevel = 2;
    setup->m_callImpactLevel = 7;
    const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelILHeader(msg, t); }), "");
    // With only the call level present, the local part is left out altogether and not shown as a
    // dash.
    setParam(*setup, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelILHeader(msg, t); }), "X-Brandel-IL: call=7\r\n");
    setParam(*setup, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL);
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelILHeader(msg, t); }),
              "X-Brandel-IL: call=7, local=2\r\n");
    // The levels and their presence bits stay set, so the empty result comes from the message type
    // alone.
    setup->m_messageId = UCE_MSGTYPE_RELEASE;
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelILHeader(msg, t); }), "");
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelILHeader(nullptr, t); }), "");
}

namespace
{
// The array size is deduced from the field itself, so the copy is always limited to the real
// field. This works only with true arrays; a pointer does not match the template.
template <std::size_t N>
void put(char (&field)[N], const char* text)
{
    // snprintf cuts a text that is too long and always ends it with a NUL. The fixed format keeps
    // percent signs in the text from being read as conversions.
    std::snprintf(field, N, "%s", text);
}

// Builds an entry with only the parts that most cases need. The rest is zero from the value
// initialisation, and a port, counter, limit or text left that way adds nothing to the line. An
// empty host has a meaning of its own: the builder then puts in a local address.
sDiv diversion(const char* name, bool nameShown, bool numberShown, const char* user, const char* host)
{
    sDiv d{};
    put(d.displayName, name);
    d.namePresentation = nameShown ? 1 : 0;
    d.userPresentation = numberShown ? 1 : 0;
    put(d.user, user);
    put(d.host, host);
    return d;
}

// Runs the builder on a fresh string with the IPv4 address type. quote puts unquoted reasons in
// quotes, privacy shows hidden names and numbers together with a privacy parameter, and s2s picks
// the server-to-server address for an entry without a host.
std::string diversionLines(const genOptHdr& list, bool quote, bool privacy, bool s2s = false)
{
    std::string text;
    cSipBaseCallpAppl::sipConstructDiversionHeader(text, &list, XLA::CONTACT_ADDR_IPV4, quote, privacy, s2s);
    return text;
}
} // namespace

TEST_F(cHdrsTest, DiversionNewestFirstWithItsParameters)
{
    genOptHdr list{};
    // Index 0 holds the oldest diversion. The builder walks the list from the highest used index
    // down, so this entry is written last.
    sDiv& oldest = list.div[0];
    // The assignment replaces the whole entry, so the port and the other extra fields have to be
    // set after it. The blanks and the tab at the end of the name are trimmed in the output.
    oldest = diversion("Alice  \t", true, true, "1000", "a.example");
    oldest.port = 5062;
    put(oldest.userParams, "isub=1");
    put(oldest.userParam, "phone");
    put(oldest.maddr, "10.1.1.1");
    put(oldest.uriParams, "lr");
    put(oldest.reason, "unconditional");
    oldest.counter = 1;
    oldest.limit = 5;
    put(oldest.extraParams, "x=y");
    // The name and the reason already have quotes here and must come out with one pair each, not
    // two. The counter and the limit are zero and are left out.
    list.div[1] = diversion("\"Bob\"", true, true, "2000", "b.example");
    put(list.div[1].reason, "\"user-busy\"");
    list.numDiv = 2;
    const std::string both = diversionLines(list, true, false);
    // User parameters stand before the at sign, the port after the host, and URI parameters inside
    // the angle brackets. Reason, counter, limit and the extra text follow the closing bracket as
    // header parameters.
    EXPECT_EQ(both, "Diversion: \"Bob\" <sip:2000@b.example>;reason=\"user-busy\"\r\n"
                    "Diversion: \"Alice\" <sip:1000;isub=1@a.example:5062;user=phone;maddr= 10.1.1.1;lr>"
                    ";reason=\"unconditional\";counter=1;limit=5;x=y\r\n");
    // Unquoted reasons stay unquoted without the quoting flag.
    EXPECT_NE(diversionLines(list, false, false).find(";reason=unconditional;"), std::string::npos);

    // A count beyond the block writes what the block holds; none writes nothing.
    list.numDiv = 9;
    // What a zeroed entry gives: neither name nor number may be shown, so the anonymous address is
    // written. A count of 9 is cut to the five entries of the block. Going from the top, the three
    // unused ones come first and the two real ones last, hence three of these lines before the
    // others.
    const std::string empty = "Diversion: <sip:anonymous@anonymous.invalid>\r\n";
    EXPECT_EQ(diversionLines(list, true, false), empty + empty + empty + both);
    list.numDiv = 0;
    EXPECT_EQ(diversionLines(list, true, false), "");
    std::string text;
    cSipBaseCallpAppl::sipConstructDiversionHeader(text, nullptr, XLA::CONTACT_ADDR_IPV4, true, true, false);
    EXPECT_EQ(text, "");
}

TEST_F(cHdrsTest, DiversionPresentationAndPrivacy)
{
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "198.51.100.1", "2001:db8::2");
    struct
    {
        const char* name;
        bool nameShown;
        bool numberShown;
        // Without this flag a hidden name is dropped and a hidden number becomes the anonymous
        // address. With it the real values are written, and the privacy parameter says what was
        // hidden: full for both, name, uri for the number, or off for neither.
        bool privacy;
        bool s2s;
        const char* host;
        const char* expected;
    } const cases[] = {
        {"nothing shown", false, false, false, false, "h", "Diversion: <sip:anonymous@anonymous.invalid>;counter=2\r\n"},
        {"nothing shown, trusted", false, false, true, false, "h",
         "Diversion: \"Carol\" <sip:3000@h>;counter=2;privacy=full\r\n"},
        {"name hidden, number shown", false, true, false, false, "h", "Diversion: <sip:3000@h>;counter=2\r\n"},
        {"name hidden, trusted", false, true, true, false, "h",
         "Diversion: \"Carol\" <sip:3000@h>;counter=2;privacy=name\r\n"},
        {"number hidden, trusted", true, false, true, false, "h",
         "Diversion: \"Carol\" <sip:3000@h>;counter=2;privacy=uri\r\n"},
        {"name shown, number hidden", true, false, false, false, "h",
         "Diversion: \"Carol\" <sip:anonymous@anonymous.invalid>;counter=2\r\n"},
        {"all shown, trusted", true, true, true, false, "h",
         "Diversion: \"Carol\" <sip:3000@h>;counter=2;privacy=off\r\n"},
        {"local host", true, true, false, false, "", "Diversion: \"Carol\" <sip:3000@192.0.2.1>;counter=2\r\n"},
        {"local server-to-server host", true, true, false, true, "",
         "Diversion: \"Carol\" <sip:3000@198.51.100.1>;counter=2\r\n"},
    };
    for (const auto& c : cases)
    {
        // A new list for each row, so no field of the previous entry carries over.
        genOptHdr list{};
        list.div[0] = diversion("Carol", c.nameShown, c.numberShown, "3000", c.host);
        list.div[0].counter = 2;
        list.numDiv = 1;
        EXPECT_EQ(diversionLines(list, true, c.privacy, c.s2s), c.expected) << c.name;
    }
    // The fixture does not reset the virtual addresses, so they are cleared here before the next
    // test.
    sipCmnControl.setVirtualAddresses("", "", "", "");
}

TEST_F(cHdrsTest, DiversionTextsCannotBreakTheLine)
{
    genOptHdr list{};
    list.div[0] = diversion("Eve\r\nX-Evil: 1", true, true, "1\r\nX", "h");
    put(list.div[0].reason, "r\nX-Evil: 2");
    list.numDiv = 1;
    const std::string text = diversionLines(list, false, false);
    // The first CR LF must already be the one at the very end, which means that the name, the user
    // and the reason brought in none of their own.
    EXPECT_EQ(text.find("\r\n"), text.size() - 2) << text;
    // A separate check for a lone line feed, such as the one in the reason text, which the search
    // for CR LF would miss.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

// The first row escapes the blank before the at sign and leaves the host alone. The https
// reference keeps its blank. The third row, with neither scheme nor at sign, has its angle bracket
// escaped, because a bare one would be confused with the brackets around the value.
TEST_F(cHdrsTest, GeolocationEscapesTheUserPartAndSaysWhetherToRoute)
{
    struct
    {
        const char* reference;
        uint8_t routing;
        const char* expected;
    } const cases[] = {
        {"cid:a b@loc.example", 1, "Geolocation: <cid:a%20b@loc.example>\r\nGeolocation-Routing: yes\r\n"},
        {"https://loc.example/x y", 0, "Geolocation: <https://loc.example/x y>\r\nGeolocation-Routing: no\r\n"},
        {"a<b", 0, "Geolocation: <a%3Cb>\r\nGeolocation-Routing: no\r\n"},
    };
    auto ctx = std::make_unique<cSipContext>();
    for (const auto& c : cases)
    {
        // The copy takes the terminating NUL along, so the short third reference is not followed
        // by the rest of the longer second one.
        std::strcpy(ctx->m_geolocRef, c.reference);
        ctx->m_geolocRouting = c.routing;
        EXPECT_EQ(build([&](std::string& t) { cSipBaseCallpAppl::sipConstructGeolocationHeaders(ctx.get(), t); }),
                  c.expected)
            << c.reference;
    }
    EXPECT_EQ(build([](std::string& t) { cSipBaseCallpAppl::sipConstructGeolocationHeaders(nullptr, t); }), "");
}

// The rows show which rule wins. An instant-message call comes first, even when it is also an
// emergency. An intercom call in the Initial state gets the auto-answer tone, also in an
// emergency. Then come emergency calls and ringing type 12, then auto answer, then the plain
// distinctive tone. Types 2, 9 and 11 map to dr2, dr0 and dr7, and type 6 has no tone of its own.
TEST_F(cHdrsTest, AlertInfoByRingingTypeEmergencyAndAutoAnswer)
{
    struct
    {
        const char* name;
        int ringing;
        bool autoAnswer;
        bool intercom;
        bool emergency;
        int32_t state;
        // Written only by the ordinary auto-answer rule, where a value of 0 still gives
        // ";delay=0". The intercom row and the instant-message row carry a delay of 3 and do not
        // show it.
        int32_t delay;
        const char* expected;
        // Stands last and has a default, so only the instant-message rows need to name it.
        bool im = false;
    } const cases[] = {
        {"distinctive 9", 9, false, false, false, eInitial, 0, "Alert-Info: <Bellcore-dr0>\r\n"},
        {"distinctive 11", 11, false, false, false, eInitial, 0, "Alert-Info: <Bellcore-dr7>\r\n"},
        {"no ringing type", 6, false, false, false, eInitial, 0, ""},
        {"auto answer, no value", 6, true, false, false, eInitial, 0,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-autoanswer;delay=0\r\n"},
        {"auto answer with a delay", 2, true, false, false, eInitial, 3,
         "Alert-Info: <Bellcore-dr2>;info=alert-autoanswer;delay=3\r\n"},
        {"intercom alerting in Initial", 0, false, true, false, eInitial, 3,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-autoanswer\r\n"},
        {"intercom emergency in Initial", 0, false, true, true, eInitial, 0,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-autoanswer\r\n"},
        {"intercom emergency once calling", 0, false, true, true, eCalling, 0,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-emergency\r\n"},
        {"emergency call", 1, true, false, true, eInitial, 0,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-emergency\r\n"},
        {"ringing type 12", 12, false, false, false, eInitial, 0,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-emergency\r\n"},
        {"instant messages only", 2, false, false, true, eInitial, 0,
         "Alert-Info:<http://ringtone.invalid/im/ringtone.beep>\r\n", true},
        {"instant messages only, auto answer", 0, true, false, false, eInitial, 3,
         "Alert-Info:<http://ringtone.invalid/im/ringtone.beep>;info=alert-autoanswer\r\n", true},
    };
    auto ctx = std::make_unique<cSipContext>();
    for (const auto& c : cases)
    {
        // The context is shared by all rows, so each row sets every one of these fields, the false
        // ones too. A field left out here would keep the value of the previous row.
        ctx->m_bits.m_autoAnswer = c.autoAnswer ? 1 : 0;
        ctx->m_interComCall = c.intercom ? 1 : 0;
        ctx->m_bits.m_emergencyCall = c.emergency ? 1 : 0;
        ctx->m_state = c.state;
        ctx->m_autoAnswerDelay = c.delay;
        ctx->m_bits.m_imCall = c.im ? 1 : 0;
        EXPECT_EQ(build([&](std::string& t) {
                      // No message is passed, so no alerting text from tunnelled data can come
                      // before the rules under test.
                      cSipBaseCallpAppl::sipConstructAlertInfoHeader(ctx.get(), t, c.ringing, nullptr);
                  }),
                  c.expected)
            << c.name;
    }
    // The last row left this bit set. The instant-message rule would win over everything that
    // follows.
    ctx->m_bits.m_imCall = 0;
    // Emergency ringing switched off: an emergency call rings as any other.
    sipControl.m_emergencyRinging = false;
    ctx->m_interComCall = 0;
    ctx->m_bits.m_autoAnswer = 0;
    ctx->m_bits.m_emergencyCall = 1;
    EXPECT_EQ(build([&](std::string& t) { cSipBaseCallpAppl::sipConstructAlertInfoHeader(ctx.get(), t, 1, nullptr); }),
              "Alert-Info: <Bellcore-dr1>\r\n");
}

TEST_F(cHdrsTest, AllowEventsOffersCallCompletion)
{
    auto ctx = std::make_unique<cSipContext>();
    auto addr = std::make_unique<cUceAddrCompl>();
    auto rel = std::make_unique<cUceRelease>(false);
    const auto* addrMsg = reinterpret_cast<const cUceBaseMsg*>(addr.get());
    const auto* relMsg = reinterpret_cast<const cUceBaseMsg*>(rel.get());
    // Passes the context as well as the message, so the same message can be tried without a
    // context.
    const auto events = [&](const cUceBaseMsg* m, const cSipContext* c) {
        return build([&](std::string& t) { cSipBaseCallpAppl::sipConstructAllowEventsHeader(t, m, c); });
    };
    EXPECT_EQ(events(addrMsg, ctx.get()), "");
    // An indication counts only with its presence bit.
    addr->m_ccnrIndication = 1;
    // The value is set but its presence bit is not, so the builder must not offer anything yet.
    EXPECT_EQ(events(addrMsg, ctx.get()), "");
    setParam(*addr, UCE_MSGPARAM_EXT2_CC_ALLOWED);
    EXPECT_EQ(events(addrMsg, ctx.get()), "Allow-Events: CCNR\r\n");
    // The message would give CCNR with a context, as the line above shows, so here the missing
    // context alone suppresses the header.
    EXPECT_EQ(events(addrMsg, nullptr), "");
    rel->m_ccbsFlag = 1;
    EXPECT_EQ(events(relMsg, ctx.get()), "");
    setParam(*rel, UCE_MSGPARAM_EXT2_CCBS);
    EXPECT_EQ(events(relMsg, ctx.get()), "Allow-Events: CCBS\r\n");
    // The presence bit is still set from above, so the empty result comes from the value: 1 offers
    // CCBS, 2 does not.
    rel->m_ccbsFlag = 2;  // not possible
    EXPECT_EQ(events(relMsg, ctx.get()), "");
}

TEST_F(cHdrsTest, AllowEventsOffersTheConferenceOfALargeConferenceLeg)
{
    auto ctx = std::make_unique<cSipContext>();
    auto setup = std::make_unique<cUceSetup>();
    auto answer = std::make_unique<cUceAnswer>();
    auto media = std::make_unique<cUceMediaInfo>();
    auto mediaRequest = std::make_unique<cUceMultiWayCallInfo>();
    // Two messages of the same type differ only in this inner type. The media request counts as a
    // carrier of the conference event and the other one does not, so the builder has to look past
    // the message id.
    mediaRequest->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    auto otherMwci = std::make_unique<cUceMultiWayCallInfo>();
    otherMwci->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
    auto addr = std::make_unique<cUceAddrCompl>();
    struct sCase
    {
        const char* name;
        // A void pointer lets one table hold messages of different classes. Each one is read back
        // as the base message below.
        const void* msg;
        const char* expected;
    };
    const sCase cases[] = {
        {"SETUP", setup.get(), "Allow-Events: conference\r\n"},
        {"ANSWER", answer.get(), "Allow-Events: conference\r\n"},
        {"MEDIAINFO", media.get(), "Allow-Events: conference\r\n"},
        {"media request", mediaRequest.get(), "Allow-Events: conference\r\n"},
        {"other multi-way call information", otherMwci.get(), ""},
        {"ADDRCOMPL", addr.get(), ""},
    };
    // Each message runs twice. Without the conference bit nothing may be written for any of them;
    // with it the result depends on the message type.
    for (const bool conference : {false, true})
    {
        ctx->m_bits.m_largeConfCall = conference ? 1 : 0;
        for (const sCase& c : cases)
        {
            const auto* m = static_cast<const cUceBaseMsg*>(c.msg);
            EXPECT_EQ(build([&](std::string& t) { cSipBaseCallpAppl::sipConstructAllowEventsHeader(t, m, ctx.get()); }),
                      conference ? c.expected : "")
                << c.name << (conference ? " of a conference leg" : "");
        }
    }
}

TEST_F(cHdrsTest, ReferredByOnlyForASetupTheEndpointMayReceiveUnsecured)
{
    auto ctx = std::make_unique<cSipContext>();
    auto setup = std::make_unique<cUceSetup>();
    // The presence bit and the address are set before the first check, so only the context's
    // permission is still missing there.
    setup->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_REFERRED_BY;
    std::strcpy(setup->m_referredBy.m_uri, "2000@b.example");
    const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
    const auto referredBy = [&](const cUceBaseMsg* m) {
        return build([&](std::string& t) {
            cSipBaseCallpAppl::constructReferredByHeader(t, ctx.get(), m, XLA::CONTACT_ADDR_IPV4);
        });
    };
    EXPECT_EQ(referredBy(msg), "");  // the endpoint takes no unsecured Referred-By
    ctx->m_bits2 |= CTX2_ALLOW_INSECURE_REFERRED_BY;
    const std::string line = referredBy(msg);
    // rfind with position 0 can match only at the start, so this is a prefix check. The host part
    // is not compared because it may be written differently from the input.
    EXPECT_EQ(line.rfind("Referred-By: <sip:2000@", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 3), ">\r\n") << line;
    ctx->m_bits.m_handoverFromOND = 1;
    std::strcpy(ctx->m_handoverFromOnd, "4711");
    const std::string handover = referredBy(msg);
    // The suffix is 22 characters long, counting the closing bracket and the line end. It shows
    // that the handover number follows the bracket as a header parameter and is not part of the
    // URI.
    EXPECT_EQ(handover.substr(handover.size() - 22), ">;handover-from=4711\r\n") << handover;

    auto answer = std::make_unique<cUceAddrCompl>();
    // The context still allows the header, so it is the message type that is refused here.
    EXPECT_EQ(referredBy(reinterpret_cast<const cUceBaseMsg*>(answer.get())), "");
    // The mask is widened before it is inverted, so its upper bits stay set and only this flag is
    // cleared.
    setup->m_existingMsgParametersExt3 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT3_REFERRED_BY);
    EXPECT_EQ(referredBy(msg), "");  // no referring party
}

// ---- SIP carried by the call engine's tunnelled data ----

namespace
{
// Adds an item to a message's area and keeps its length field.
template <typename M>
void addItem(M& msg, uint16_t type, std::string_view value)
{
    // A failed assertion returns from this helper only, not from the calling test. The failure is
    // still recorded.
    ASSERT_EQ(msg.m_pduInfo.addPduItem(type, value.data(), static_cast<uint32_t>(value.size())), PDU_OK);
    msg.m_pduLength = msg.m_pduInfo.length();
}

// Adds a group item made of (sub-type, value) pairs.
template <typename M>
void addGroup(M& msg, uint16_t type, std::initializer_list<std::pair<uint16_t, std::string_view>> items)
{
    // The inner items are gathered in an area of their own first, because the group's value needs
    // its total length when it is added to the message.
    cUcePduInfo group;
    group.init();
    for (const auto& [sub, value] : items)
        ASSERT_EQ(group.addPduItem(sub, value.data(), static_cast<uint32_t>(value.size())), PDU_OK);
    // A group value consists of the inner items without the area's own header. The header size
    // therefore comes off both the start address and the length; if only one were adjusted, the
    // value would be shifted or too long.
    addItem(msg, type,
            std::string_view(reinterpret_cast<const char*>(group.m_data) + cUcePduInfo::kHeaderSize,
                             group.length() - cUcePduInfo::kHeaderSize));
}

template <typename M>
const cUceBaseMsg* base(const std::unique_ptr<M>& msg)
{
    // The pointer is borrowed and is valid only while the unique_ptr lives.
    return reinterpret_cast<const cUceBaseMsg*>(msg.get());
}

std::unique_ptr<cUceSetup> setupWithArea()
{
    auto setup = std::make_unique<cUceSetup>();
    // This form of init gets the message's length field too, so a test can use the area without
    // copying the length, even if it adds no item.
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    return setup;
}
} // namespace

// The called device's own alerting text in the message's tunnelled data
// rings the device before every other rule; an empty text or a message
// without tunnelled data leaves the other rules to decide.
TEST_F(cHdrsTest, AlertInfoTakesTheDevicesOwnAlertingTextFirst)
{
    auto ctx = std::make_unique<cSipContext>();
    // Every other rule would write a line of its own.
    ctx->m_bits.m_imCall = 1;
    ctx->m_bits.m_emergencyCall = 1;
    ctx->m_bits.m_autoAnswer = 1;
    // The line that the next rule gives for this context. Any row that falls back to the ordinary
    // rules must produce it, and it differs clearly from a line with the device's text.
    const std::string imLine = "Alert-Info:<http://ringtone.invalid/im/ringtone.beep>;info=alert-autoanswer\r\n";
    struct
    {
        const char* name;
        // Null data means that no item is added, while an empty text still adds one. The row with
        // the NUL passes its length of 26 explicitly, otherwise the view would end at the NUL. The
        // builder must stop after the 23 characters before it.
        std::string_view text;  // the item's value; null: no item
        const char* expected;
    } const cases[] = {
        {"device text", "http://tones.example/dev-7.wav", "Alert-Info: <http://tones.example/dev-7.wav>\r\n"},
        {"text ended by a NUL", std::string_view("urn:alert:tone:internal\0xx", 26),
         "Alert-Info: <urn:alert:tone:internal>\r\n"},
        {"line ends inside", "http://t.example/a\r\nVia: x", "Alert-Info: <http://t.example/a  Via: x>\r\n"},
        {"empty text", "", imLine.c_str()},
        {"no item", std::string_view(), imLine.c_str()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto setup = std::make_unique<cUceSetup>();
        auto media = std::make_unique<cUceMediaInfo>();
        setup->m_pduInfo.init();
        media->m_pduInfo.init();
        if (c.text.data() != nullptr)
        {
            addItem(*setup, cUcePduInfo::PDU_ALERTING_TEXT, c.text);
            addItem(*media, cUcePduInfo::PDU_ALERTING_TEXT, c.text);
        }
        else
        {
            // The length is recorded without any item, so the row checks an area that lacks the
            // text and not a message that lacks the area.
            setup->m_pduLength = setup->m_pduInfo.length();
            media->m_pduLength = media->m_pduInfo.length();
        }
        // The same text goes through a SETUP and a MEDIAINFO, because the builder reads the
        // alerting text from both.
        for (const cUceBaseMsg* msg : {reinterpret_cast<const cUceBaseMsg*>(setup.get()),
                                       reinterpret_cast<const cUceBaseMsg*>(media.get())})
        {
            EXPECT_EQ(build([&](std::string& t) {
                          cSipBaseCallpAppl::sipConstructAlertInfoHeader(ctx.get(), t, 1, msg);
                      }),
                      c.expected)
                << msg->m_messageId;
        }
    }
    // A SETUP whose length field names no area carries no text.
    auto setup = std::make_unique<cUceSetup>();
    setup->m_pduInfo.init();
    addItem(*setup, cUcePduInfo::PDU_ALERTING_TEXT, "http://tones.example/x.wav");
    // The text is really in the area, but the length field says that there is none. The field wins
    // and the ordinary rules decide.
    setup->m_pduLength = 0;
    EXPECT_EQ(build([&](std::string& t) {
                  cSipBaseCallpAppl::sipConstructAlertInfoHeader(ctx.get(), t, 1,
                                                                 reinterpret_cast<const cUceBaseMsg*>(setup.get()));
              }),
              imLine);
}

TEST_F(cHdrsTest, UserAgentAndSubjectOfATunnelledInfo)
{
    // Brings the text close to the buffer limit. The padding is 2009 bytes; with 21 more letters
    // and the 17 bytes of the User-Agent part, the row comes to exactly 2047. The longer row comes
    // to 2129 and needs the allocated buffer.
    const std::string pad = "X-Pad: " + std::string(2000, 'p') + "\r\n";
    struct
    {
        const char* name;
        // 200 reads the first text and 202 the second. The row with 202 fills both, so reading the
        // wrong one would show up as "six".
        int32_t indicator;  // the FACILITY's notification indicator
        std::string info6;
        std::string info7;
        const char* lines;
    } const cases[] = {
        {"both lines, the subject in the INFO's case", 200, "INFO sip:a SIP/2.0\r\nUser-Agent: Ph 1\r\nsubject: Hi\r\n\r\n",
         "", "User-Agent: Ph 1\r\nsubject: Hi\r\n"},
        {"user agent only in exact case", 200, "INFO sip:a SIP/2.0\r\nuser-agent: x\r\nSUBJECT: Up\r\n", "",
         "SUBJECT: Up\r\n"},
        {"no line end after the user agent", 200, "INFO sip:a SIP/2.0\r\nSubject: s\r\nUser-Agent: x", "",
         "Subject: s\r\n"},
        {"another indicator reads the other text", 202, "User-Agent: six\r\n", "User-Agent: seven\r\n",
         "User-Agent: seven\r\n"},
        {"2047 bytes: the fixed buffer", 200,
         pad + std::string(2047 - pad.size() - 17, 'q') + "User-Agent: u\r\n\r\n", "", "User-Agent: u\r\n"},
        {"2048 bytes and more: an allocated one", 200, pad + std::string(100, 'q') + "\r\nUser-Agent: long\r\n", "",
         "User-Agent: long\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto facility = std::make_unique<cUceFacility>();
        facility->m_pduInfo.init(facility->m_pduLength, cUcePduInfo::kControlValue);
        facility->m_notificationIndicator = c.indicator;
        // An empty text means that the item is not added at all.
        if (!c.info6.empty())
            addItem(*facility, cUcePduInfo::PDU_SIP_INFO_TEXT, c.info6);
        if (!c.info7.empty())
            addItem(*facility, cUcePduInfo::PDU_SIP_CANCEL_DATA, c.info7);
        // Starts with a line already present, to check that the extracted lines are appended and
        // do not replace earlier headers.
        std::string text = "A: 1\r\n";
        cSipBaseCallpAppl::sipExtractHeaderDataFromPdu(base(facility), text);
        EXPECT_EQ(text, std::string("A: 1\r\n") + c.lines);
    }
    // Only a FACILITY is read.
    auto setup = setupWithArea();
    // The same kind of item that a FACILITY would give up its header from. In a SETUP it must be
    // ignored.
    addItem(*setup, cUcePduInfo::PDU_SIP_INFO_TEXT, "User-Agent: x\r\n");
    std::string text;
    cSipBaseCallpAppl::sipExtractHeaderDataFromPdu(base(setup), text);
    cSipBaseCallpAppl::sipExtractHeaderDataFromPdu(nullptr, text);
    EXPECT_EQ(text, "");
}

TEST_F(cHdrsTest, JsonBodyAndMediaFeatureTagsFromTunnelledData)
{
    auto setup = setupWithArea();
    // The length of 8 includes the NUL after the seven characters of the object. Content-Length
    // and body must both leave it out, since a body longer or shorter than its stated length would
    // upset the receiver's reading of the message.
    addItem(*setup, cUcePduInfo::eTLV_JSON_OBJECT, std::string_view("{\"a\":1}\0", 8));
    addItem(*setup, cUcePduInfo::eTLV_SIP_MEDIA_TAG, "1");
    addItem(*setup, cUcePduInfo::eTLV_SIP_VIDEO_TAG, "1");
    std::string headers;
    std::string body = "";
    cSipBaseCallpAppl::constructJSONBody(headers, body, &setup->m_pduInfo);
    EXPECT_EQ(headers, "Content-Type: application/json\r\nContent-Length: 7\r\n");
    EXPECT_EQ(body, "{\"a\":1}");
    headers.clear();
    // Neither a null area nor the area of a new message without items may add the two content
    // headers.
    cSipBaseCallpAppl::constructJSONBody(headers, body, nullptr);
    auto media = std::make_unique<cUceMediaInfo>();
    cSipBaseCallpAppl::constructJSONBody(headers, body, &media->m_pduInfo);
    EXPECT_EQ(headers, "");

    cMidDialogSendMsgData data;
    // The caller's own tag must stay in front. The tags from the tunnelled data are appended to
    // it, audio before video.
    data.m_contactFeatureTags = ";+sip.x";
    cSipBaseCallpAppl::addMediaFeatTagFromPDU(base(setup), data);
    EXPECT_EQ(data.m_contactFeatureTags, ";+sip.x;audio;video");
    addItem(*media, cUcePduInfo::eTLV_SIP_VIDEO_TAG, "1");
    data.m_contactFeatureTags.clear();
    cSipBaseCallpAppl::addMediaFeatTagFromPDU(base(media), data);
    EXPECT_EQ(data.m_contactFeatureTags, ";video");
    auto facility = std::make_unique<cUceFacility>();
    cSipBaseCallpAppl::addMediaFeatTagFromPDU(base(facility), data);
    // A FACILITY leaves the tags as they are, so the video tag added from the MEDIAINFO is still
    // the only one.
    EXPECT_EQ(data.m_contactFeatureTags, ";video");

    // The resulting text is traced for a SETUP or MEDIAINFO, also for one
    // whose length field names no area; any other message is "PDU not found".
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL | SIP_TRC_ERROR);
    const std::string path = OpRttTraceFilePath();
    auto bare = std::make_unique<cUceSetup>();
    bare->m_messageId = UCE_MSGTYPE_SETUP;
    // A SETUP without an area adds no tag but must still trace the resulting text. That tells it
    // apart from a message type that is not handled.
    bare->m_pduLength = 0;
    const struct
    {
        const cUceBaseMsg* msg;
        const char* line;
    } traced[] = {
        {base(setup), "] Contact Media Feature Tag is now[;+sip.x;audio;video]"},
        {base(bare), "] Contact Media Feature Tag is now[;+sip.x]"},
        {base(facility), "] PDU not found"},
    };
    for (const auto& t : traced)
    {
        data.m_contactFeatureTags = ";+sip.x";
        // The trace file keeps growing. Remembering its size before the call limits the search to
        // what this one call wrote.
        const std::size_t before = vyttest::readFile(path).size();
        cSipBaseCallpAppl::addMediaFeatTagFromPDU(t.msg, data);
        const std::string written = vyttest::readFile(path).substr(before);
        EXPECT_NE(written.find(t.line), std::string::npos) << t.line << "\n" << written;
    }
    EXPECT_EQ(data.m_contactFeatureTags, ";+sip.x");
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cHdrsTest, EmergencyPassThroughHeadersAndBodyParts)
{
    auto setup = setupWithArea();
    // The items are added as spam score, Call-Info, Resource-Priority, but the headers come out as
    // Call-Info, Resource-Priority, spam score. The Resource-Priority text also holds an empty
    // line, which must be dropped because it would end the header section early, and a lone line
    // feed, which becomes a blank.
    addGroup(*setup, cUcePduInfo::eTLV_T_SIP_GeoLocation,
             {{cUcePduInfo::eTLV_T_SIP_SpamScore, "X-Spam: 1\r\n"},
              {cUcePduInfo::eTLV_T_SIP_CallInfo, "Call-Info: <urn:c>;purpose=emergency-CallId\r\nCall-Info: <urn:i>\r\n"},
              {cUcePduInfo::eTLV_T_SIP_ResourcePriority, "Resource-Priority: esnet.1\r\n\r\nX-Body: no\nstart\r\n"}});
    // Part 66 is added before part 57, yet 57 must come first in the body, so the order follows
    // the builder and not the message. Each part already has its own content headers and gets only
    // the boundary line in front.
    addGroup(*setup, cUcePduInfo::PDU_NG911_BODY_PARTS,
             {{66, "Content-Type: text/plain\r\n\r\nlast"}, {57, "Content-Type: application/pidf+xml\r\n\r\n<p/>"}});
    // The two flags do not act alike. For a subscriber the headers go but both body parts stay.
    // With the do-not-send mark the headers go and of the parts only 66 is left.
    struct
    {
        const char* name;
        bool subscriber;
        bool noEsrp;
        const char* headers;
        const char* body;
    } const cases[] = {
        {"all, Call-Info then Resource-Priority then the spam score; no empty line, no lone line feed", false, false,
         "Call-Info: <urn:c>;purpose=emergency-CallId\r\nCall-Info: <urn:i>\r\nResource-Priority: esnet.1\r\n"
         "X-Body: no start\r\nX-Spam: 1\r\n",
         "--unique-boundary-1\r\nContent-Type: application/pidf+xml\r\n\r\n<p/>\r\n"
         "--unique-boundary-1\r\nContent-Type: text/plain\r\n\r\nlast\r\n"},
        {"the called side is a subscriber: no headers", true, false, "",
         "--unique-boundary-1\r\nContent-Type: application/pidf+xml\r\n\r\n<p/>\r\n"
         "--unique-boundary-1\r\nContent-Type: text/plain\r\n\r\nlast\r\n"},
        {"not to be sent: no headers, the last part only", false, true, "",
         "--unique-boundary-1\r\nContent-Type: text/plain\r\n\r\nlast\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh context for each row, so neither flag can remain from the previous one.
        cSipContext ctx;
        ctx.init();
        ctx.m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        ctx.m_bits.m_xlaEpDoNotSendEsrpHeaders = c.noEsrp ? 1 : 0;
        std::string headers;
        std::string body;
        cSipBaseCallpAppl::addNG911PassthroughPdu(&ctx, headers, base(setup));
        cSipBaseCallpAppl::buildNG911DataInTheBody(&ctx, body, base(setup));
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(body, c.body);
    }
    // Without the groups nothing is written.
    auto plain = setupWithArea();
    std::string text;
    // With no group to write, a null context is accepted, and the body builder accepts a null
    // message too.
    cSipBaseCallpAppl::addNG911PassthroughPdu(nullptr, text, base(plain));
    cSipBaseCallpAppl::buildNG911DataInTheBody(nullptr, text, base(plain));
    cSipBaseCallpAppl::buildNG911DataInTheBody(nullptr, text, nullptr);
    EXPECT_EQ(text, "");
}

TEST_F(cHdrsTest, ApplicationDataFromTheSetup)
{
    using A = cSipBaseCallpAppl;
    const struct
    {
        // Each code adds its parameter only if it has a text. Code 1 has one in all three places;
        // encoding 2 and the zeros have none. So 2, 1, 0 leaves only the purpose.
        int32_t encoding, purpose, content;
        const char* text;
    } codes[] = {
        {1, 1, 1, "X-Brandel-Application-Data: 0A1B;encoding=hex;purpose=csta-data;content=userdata\r\n"},
        {2, 1, 0, "X-Brandel-Application-Data: 0A1B;purpose=csta-data\r\n"},
        {0, 0, 0, "X-Brandel-Application-Data: 0A1B\r\n"},
    };
    for (const auto& c : codes)
        EXPECT_EQ(build([&](std::string& t) { A::buildXBrandelApplDataHeader(t, "0A1B", c.encoding, c.purpose, c.content); }),
                  c.text);

    cHdrAppl appl;
    auto setup = std::make_unique<cUceSetup>();
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
    // The 11 bytes are six characters, a NUL and four more. The header must end at the NUL
    // although the length covers the rest.
    std::memcpy(setup->m_userToUserInfo.m_data, "C0FFEE\0junk", 11);
    setup->m_userToUserInfo.m_length = 11;
    // Only with its presence bit, and only with a length.
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }), "");
    setParam(*setup, UCE_MSGPARAM_EXT2_USER_DATA);
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }),
              "X-Brandel-Application-Data: C0FFEE\r\n");
    // A length beyond the record reads the record only; a line end inside
    // becomes a blank.
    std::memcpy(setup->m_userToUserInfo.m_data, "AB\r\nX-Evil: 1", 13);
    setup->m_userToUserInfo.m_length = 1000;
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }),
              "X-Brandel-Application-Data: AB  X-Evil: 1\r\n");
    // The presence bit is still set, so it is the zero length that suppresses the header.
    setup->m_userToUserInfo.m_length = 0;
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }), "");
    // A CSTA request's whole user data (here 256 characters) reaches the
    // header with the record's encoding, purpose and content codes; a code
    // without a text adds no parameter; a negative length gives none.
    const std::string whole = std::string(128, 'A') + std::string(128, 'B');
    setup->m_applicationData.set(whole.data(), whole.size());
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }),
              "X-Brandel-Application-Data: " + whole + ";encoding=hex;purpose=csta-data;content=userdata\r\n");
    // Index 0 holds the encoding code and index 2 the content code. Changing both and leaving
    // index 1 alone must keep only the purpose.
    setup->m_applicationData.m_present[0] = 2;
    setup->m_applicationData.m_present[2] = 0;
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }),
              "X-Brandel-Application-Data: " + whole + ";purpose=csta-data\r\n");
    setup->m_applicationData.m_length = -5;
    EXPECT_EQ(build([&](std::string& t) { appl.sipConstructXBrandelApplDataHeader(t, msg); }), "");
}

// The diversion list as the call's context prepares it from the engine's
// SETUP: the original called party (the first redirection) and the
// redirecting number (the others) go out newest first.
TEST_F(cHdrsTest, DiversionLinesFromTheListTheContextBuildsOfTheSetup)
{
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "198.51.100.1", "2001:db8::2");
    auto setup = std::make_unique<cUceSetup>();
    // Zeroes the whole message, presence bits included, so it has to come before the first
    // setParam. Whatever is not set below then reads as zero or empty.
    std::memset(static_cast<void*>(setup.get()), 0, sizeof(cUceSetup));
    setParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO);
    // The total of three is shared out over two entries: the original called party counts as 1 and
    // the redirecting number gets the remaining 2.
    setup->m_redirectingInfo.redirectCounter = 3;
    // The two reasons belong to different entries. The original reason 1 becomes user-busy on the
    // line for 4711, and the last reason 2 becomes no-answer on the line for 4712.
    setup->m_redirectingInfo.m_origRedirectingReason = 1;
    setup->m_redirectingInfo.redirectReason = 2;
    setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    setup->m_origCalledParty.m_numberPresent = 1;
    setup->m_origCalledParty.m_numInfo.m_number.setDn("4711");
    setParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
    setup->m_redirectingParty.m_numberPresent = 1;
    setup->m_redirectingParty.m_numInfo.m_number.setDn("4712");
    cSipContext ctx;
    genOptHdr list;
    ctx.sipConstructOptHdrForIntwk(setup.get(), &list);
    // Checked as a fatal assertion, because the text below makes sense only if both entries were
    // built.
    ASSERT_EQ(list.numDiv, 2);
    std::string text;
    cSipBaseCallpAppl::sipConstructDiversionHeader(text, &list, XLA::CONTACT_ADDR_IPV4, true, false, false);
    EXPECT_EQ(text, "Diversion: <sip:4712@192.0.2.1>;reason=\"no-answer\";counter=2\r\n"
                    "Diversion: <sip:4711@192.0.2.1>;reason=\"user-busy\";counter=1\r\n");

    // The original called party's number restricted: hidden from an
    // untrusted hop, shown with its privacy mark to a trusted one.
    setup->m_origCalledParty.m_numInfo.m_priv = 1;
    // Builds into the same list again, so the result also depends on the function replacing the
    // earlier entries and not adding to them.
    ctx.sipConstructOptHdrForIntwk(setup.get(), &list);
    ASSERT_EQ(list.numDiv, 2);
    text.clear();
    cSipBaseCallpAppl::sipConstructDiversionHeader(text, &list, XLA::CONTACT_ADDR_IPV4, false, false, false);
    EXPECT_EQ(text, "Diversion: <sip:4712@192.0.2.1>;reason=no-answer;counter=2\r\n"
                    "Diversion: <sip:anonymous@anonymous.invalid>;reason=user-busy;counter=1\r\n");
    text.clear();
    cSipBaseCallpAppl::sipConstructDiversionHeader(text, &list, XLA::CONTACT_ADDR_IPV4, false, true, false);
    // Compares only up to "privacy=" and leaves the value open. What matters here is that the real
    // number is shown and marked.
    EXPECT_NE(text.find("Diversion: <sip:4711@192.0.2.1>;reason=user-busy;counter=1;privacy="), std::string::npos)
        << text;
    // Undone by hand, as the fixture leaves the virtual addresses alone.
    sipCmnControl.setVirtualAddresses("", "", "", "");
}

TEST_F(cHdrsTest, HistoryInfoOfACallRoutedByAnEsrp)
{
    withApplStore([] {
        cHdrAppl appl;
        int rc = -1;
        // The context comes from the store that withApplStore provides, so it must not be used
        // after the lambda has ended.
        cSipContext* ctx = cSipShmData::getNewContext("esrp@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        appl.setCallContext(ctx);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        sNG911Data& esrp = setup->m_ng911Data;
        // Empties every text and clears every mark, so each check below depends only on what it
        // sets itself.
        std::memset(&esrp, 0, sizeof esrp);
        const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
        // The message is read when the lambda is called, so a change to esrp shows in the next
        // call without building anything anew.
        const auto history = [&] { return build([&](std::string& t) { appl.constructHistoryInfoHeader(t, msg); }); };

        // Outside ESRP mode, or without both history marks: nothing.
        esrp.m_esrpHistoryPresent = 1;
        esrp.m_historyInfo = 1;
        // Both history marks are already set, so the mode alone is responsible for the empty
        // result.
        sipCmnControl.setE911Mode(0);
        EXPECT_EQ(history(), "");
        sipCmnControl.setE911Mode(E911_ESRP_1);
        esrp.m_historyInfo = 0;
        EXPECT_EQ(history(), "");
        esrp.m_historyInfo = 1;

        // No index, cause or text: the service entry, then the placeholder
        // target with the default Reason.
        EXPECT_EQ(history(), "History-Info: <urn:service:sos>;index=1,<esrp.invalid?Reason=SIP%3Bcause%3D416%3Btext%3D"
                             "Default%20with%20no/bad%20location>;index=1.1;\r\n");

        // An index of the SETUP; the policy route before the ESRP URI; cause
        // and text encoded.
        std::strcpy(esrp.m_historyIndex, "2.3");
        std::strcpy(esrp.m_esrpUri, "sip:esrp@192.0.2.7");
        esrp.m_historyCause = 480;
        std::strcpy(esrp.m_historyReason, "No route");
        EXPECT_EQ(history(), "History-Info: <sip:esrp@192.0.2.7?Reason=SIP%3Bcause%3D480%3Btext%3DNo%20route>;"
                             "index=2.3.1;\r\n");
        // The ESRP URI is still set, so finding the policy route here shows that the route takes
        // precedence.
        std::strcpy(esrp.m_route, "sip:policy@192.0.2.8");
        EXPECT_NE(history().find("<sip:policy@192.0.2.8?"), std::string::npos);
        // Without an index, the SETUP's service URN names the first entry.
        esrp.m_historyIndex[0] = '\0';
        std::strcpy(esrp.m_urn, "urn:service:sos.police");
        esrp.m_urnPresent = 1;
        EXPECT_EQ(history().rfind("History-Info: <urn:service:sos.police>;index=1,<sip:policy@", 0), 0u);

        // The endpoint that takes no ESRP headers gets none.
        ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders = 1;
        EXPECT_EQ(history(), "");
        sipCmnControl.setE911Mode(0);
    });
}

// The endpoint's do-not-send-ESRP-headers attribute reaches the call
// through the attribute copy of its translation-data reply: such a call
// gets no History-Info and says why; the same reply without the bit gets it.
TEST_F(cHdrsTest, HistoryInfoFollowsTheEndpointsNoEsrpHeadersAttribute)
{
    withApplStore([] {
        cHdrAppl appl;
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("esrp-attr@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        appl.setCallContext(ctx);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        std::memset(&setup->m_ng911Data, 0, sizeof setup->m_ng911Data);
        setup->m_ng911Data.m_esrpHistoryPresent = 1;
        setup->m_ng911Data.m_historyInfo = 1;
        const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
        sipCmnControl.setE911Mode(E911_ESRP_1);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL | SIP_TRC_ERROR);
        const std::string path = OpRttTraceFilePath();
        // The order matters: both passes use the same context, so the second shows that a reply
        // without the bit also clears what the first one set.
        for (const bool noEsrp : {true, false})
        {
            SCOPED_TRACE(noEsrp ? "attribute set" : "attribute clear");
            // A new reply for each pass, so only the one attribute bit differs between them.
            XLA::XlaEpInfoReplyMsg reply;
            reply.m_attributes4 = noEsrp ? 1u << 9 : 0u;
            ctx->setXlaEndpointAttributes(reply);
            const std::size_t before = vyttest::readFile(path).size();
            const std::string text = build([&](std::string& t) { appl.constructHistoryInfoHeader(t, msg); });
            const std::string traced = vyttest::readFile(path).substr(before);
            // The header and the trace line must be opposites: where the header is missing the
            // reason is traced, and where it is written there must be no such trace.
            EXPECT_EQ(text.empty(), noEsrp) << text;
            EXPECT_EQ(traced.find("] Xla Attribute Do Not Send Esrp Headers is set") != std::string::npos, noEsrp)
                << traced;
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        sipCmnControl.setE911Mode(0);
    });
}

TEST(UrlEncoding, ReasonCharacters)
{
    // Starts non-empty to show that the function appends. A semicolon, blank, equals sign and
    // quote are encoded, while the slash and letters pass unchanged, which is why "no/bad" keeps
    // its slash in the History-Info text.
    std::string out = "x";
    reformatToUrlencoding("; =\"/a", out);
    EXPECT_EQ(out, "x%3B%20%3D%22/a");
}

TEST_F(cHdrsTest, CallInfoByTheCallsPurpose)
{
    withApplStore([] {
        cHdrAppl appl;
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("ccs@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = newStoreDialog("ccs@h:local");
        ASSERT_NE(dialog, nullptr);
        // The builder takes the Contact address from the context's dialog, so the dialog has to be
        // attached before a call-completion line can be written.
        ctx->setApplicationDialog(dialog);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        std::memset(&setup->m_ng911Data, 0, sizeof setup->m_ng911Data);
        const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
        const auto callInfo = [&](const cUceBaseMsg* m) {
            return build([&](std::string& t) { appl.sipConstructCallInfoHeader(t, m, ctx); });
        };

        // No purpose: nothing. Neither a third-party call-back recall (the
        // word that shares its place with an old call-completion indicator)
        // nor a call-completion marker without its presence bit makes a
        // call-completion call.
        EXPECT_EQ(callInfo(msg), "");
        setup->m_3pccCallType = 1;
        EXPECT_EQ(callInfo(msg), "");
        setup->m_3pccCallType = 0;
        setup->m_ccsCallMarker = 1;
        EXPECT_EQ(callInfo(msg), "");
        // A call completion call names the service at the dialog's Contact,
        // and later messages without a SETUP keep doing so.
        setParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER);
        const std::string target = "sip:2001@192.0.2.10:5062";
        dialog->setLocalTargetUri(target);
        EXPECT_EQ(callInfo(msg), "Call-Info: <sip:2001@192.0.2.10:5062>;purpose=CCS-Call\r\n");
        // Recorded in the context's Call-Info purpose, not in the pending
        // purpose of media answers.
        EXPECT_EQ(ctx->m_callInfoPurpose, cSipContext::CALL_INFO_PURPOSE_CCS);
        EXPECT_EQ(ctx->m_mediaModifySaved, 0);
        // Without a message the purpose can come only from the context, where the call above left
        // it.
        EXPECT_EQ(callInfo(nullptr), "Call-Info: <sip:2001@192.0.2.10:5062>;purpose=CCS-Call\r\n");
        const std::string bare = "sip:192.0.2.10";
        // A URI without user and port must be taken as it stands, with nothing filled in.
        dialog->setLocalTargetUri(bare);
        EXPECT_EQ(callInfo(nullptr), "Call-Info: <sip:192.0.2.10>;purpose=CCS-Call\r\n");

        // An NG911 call: the ids the SETUP asks to pass on.
        setup->m_ccsCallMarker = 0;
        std::strcpy(setup->m_ng911Data.m_emergencyCallId, "<urn:emergency:uid:callid:1:esrp.example>;purpose=emergency-CallId");
        std::strcpy(setup->m_ng911Data.m_incidentId, "<urn:emergency:uid:incidentid:2:esrp.example>;purpose=emergency-IncidentId");
        setParam(*setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE);
        // Both ids are already filled in, but only the call id has its presence bit, so the
        // incident id must not appear yet.
        EXPECT_EQ(callInfo(msg), "Call-Info: <urn:emergency:uid:callid:1:esrp.example>;purpose=emergency-CallId\r\n");
        EXPECT_EQ(ctx->m_callInfoPurpose, cSipContext::CALL_INFO_PURPOSE_NG911);
        setParam(*setup, UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE);
        EXPECT_EQ(callInfo(msg),
                  "Call-Info: <urn:emergency:uid:callid:1:esrp.example>;purpose=emergency-CallId\r\n"
                  "Call-Info: <urn:emergency:uid:incidentid:2:esrp.example>;purpose=emergency-IncidentId\r\n");
        // Unlike call completion, the ids are in the SETUP and not in the context, so without a
        // message there is nothing to write even though the purpose is recorded.
        EXPECT_EQ(callInfo(nullptr), "");
        ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders = 1;
        EXPECT_EQ(callInfo(msg), "");
        ctx->setApplicationDialog(nullptr);
    });
}

// A call-completion INVITE that reaches this system makes a SETUP whose
// outgoing leg again names the call-completion service in its Call-Info:
// the SETUP is the one the SETUP builder makes from the INVITE.
TEST_F(cHdrsTest, CallInfoOfACallCompletionCallFromItsIncomingInvite)
{
    withApplStore([] {
        const std::unique_ptr<cSip> invite =
            uceParsed("INVITE sip:bob@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\n"
                      "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: ccs-in@h\r\n"
                      "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:alice@10.0.0.1>\r\n"
                      "Call-Info: <sip:alice@10.0.0.1>;purpose=CCS-Call\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(invite, nullptr);
        // Serves only to turn the INVITE into a SETUP. The outgoing leg below uses another
        // context, so the purpose can pass from one to the other only through the SETUP.
        cSipContext incoming;
        incoming.setIndex(42);
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, invite.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        // A fatal check, because the header below is built from the message that this call fills.
        ASSERT_EQ(incoming.sipFormUceSetupMsg(data), 0);

        cHdrAppl appl;
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("ccs-out@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = newStoreDialog("ccs-out@h:local");
        ASSERT_NE(dialog, nullptr);
        // Differs on purpose from the address in the INVITE's Call-Info. The expected line has
        // this one, which shows that the service is named at the outgoing leg's own Contact and
        // not copied from the incoming call.
        dialog->setLocalTargetUri("sip:2001@192.0.2.10:5062");
        ctx->setApplicationDialog(dialog);
        std::string text;
        appl.sipConstructCallInfoHeader(text, reinterpret_cast<const cUceBaseMsg*>(setup.get()), ctx);
        EXPECT_EQ(text, "Call-Info: <sip:2001@192.0.2.10:5062>;purpose=CCS-Call\r\n");
        ctx->setApplicationDialog(nullptr);
    });
}

// The line is written only for a SETUP with the call-back id, and only in an ESRP mode: the first
// check runs with the mode still at 0 and gives nothing.
TEST_F(cHdrsTest, ResourcePriorityOfAPsapCallBack)
{
    using A = cSipBaseCallpAppl;
    auto setup = std::make_unique<cUceSetup>();
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_callSide = UCE_SVC_ID_PSAP_CALLBACK;
    const auto* msg = reinterpret_cast<const cUceBaseMsg*>(setup.get());
    EXPECT_EQ(build([&](std::string& t) { A::constructResourcePriorityHeaderForPsapCallBack(t, msg); }), "");
    sipCmnControl.setE911Mode(E911_ESRP_2);
    EXPECT_EQ(build([&](std::string& t) { A::constructResourcePriorityHeaderForPsapCallBack(t, msg); }),
              "Resource-Priority:psap-callback\r\n");
    // The text already has the value in different letter case. The builder has to recognise it
    // regardless of case and must not add a second line.
    std::string text = "Resource-Priority: PSAP-Callback\r\n";
    A::constructResourcePriorityHeaderForPsapCallBack(text, msg);
    EXPECT_EQ(text, "Resource-Priority: PSAP-Callback\r\n");
    // An ordinary call is no call-back, also when its request came without
    // Resource-Priority (the engine is then asked to generate one).
    setup->m_callSide = 1;
    // A request to generate Resource-Priority must not be taken for a call-back; the call side
    // alone decides here.
    setup->m_ng911Data.m_generateResourcePriority = 1;
    EXPECT_EQ(build([&](std::string& t) { A::constructResourcePriorityHeaderForPsapCallBack(t, msg); }), "");
    sipCmnControl.setE911Mode(E911_ENTERPRISE);
}

TEST_F(cHdrsTest, InsufficientVideoBandwidthWarning)
{
    cHdrAppl appl;
    const XLA::ContactAddrType type = XLA::CONTACT_ADDR_IPV4;
    // The expected address comes from the same lookup that the node uses for its own address, so
    // the check does not depend on a particular value.
    const std::string line = std::string("Warning: 370 ") + sipCmnControl.getVirtualIpAddrDotted(type) +
                             " \"0100: Insufficient Network Bandwidth for video\"\r\n";
    // The indication counts in the four messages that carry it, only with
    // its presence bit and only when set.
    const auto check = [&](auto msg, bool carries) {
        // Runs all four combinations of presence bit and value. Only the one with both set may
        // write the line, and the returned flag must agree with the text each time.
        for (const bool present : {false, true})
            for (const uint8_t value : {0, 1})
            {
                // Replaces the whole word and does not just set a bit, so nothing remains from the
                // previous combination.
                msg->m_existingMsgParametersExt3 = present ? static_cast<uint64_t>(UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT) : 0;
                msg->m_videoBwInsufficient = value;
                std::string text;
                const bool written = appl.constructInsuficientBandwithWarningHeader(
                    text, reinterpret_cast<const cUceBaseMsg*>(msg.get()), nullptr, type);
                const bool expected = carries && present && value != 0;
                EXPECT_EQ(written, expected) << msg->m_messageId << " " << present << " " << int(value);
                EXPECT_EQ(text, expected ? line : "");
            }
    };
    check(std::make_unique<cUceAddrCompl>(), true);
    check(std::make_unique<cUceAnswer>(), true);
    check(std::make_unique<cUceProgress>(), true);
    check(std::make_unique<cUceMediaInfo>(), true);
    auto facility = std::make_unique<cUceFacility>();
    // The presence bit is set, but a FACILITY is not among the carriers, so the bit must not be
    // read as this indication.
    facility->m_existingMsgParametersExt3 = UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT;
    std::string text;
    EXPECT_FALSE(appl.constructInsuficientBandwithWarningHeader(
        text, reinterpret_cast<const cUceBaseMsg*>(facility.get()), nullptr, type));
    EXPECT_EQ(text, "");

    // Without a message the context's pending mark is used once.
    cSipContext ctx;
    EXPECT_FALSE(appl.constructInsuficientBandwithWarningHeader(text, nullptr, nullptr, type));
    // The context is new and has no mark, so this also gives nothing. The next call differs only
    // in the mark.
    EXPECT_FALSE(appl.constructInsuficientBandwithWarningHeader(text, nullptr, &ctx, type));
    ctx.m_rmVideoBwRestricted = 1;
    EXPECT_TRUE(appl.constructInsuficientBandwithWarningHeader(text, nullptr, &ctx, type));
    EXPECT_EQ(text, line);
    // The builder clears the mark once it has written the line. The call after this one therefore
    // returns false and leaves the text with its single line.
    EXPECT_EQ(ctx.m_rmVideoBwRestricted, 0);
    EXPECT_FALSE(appl.constructInsuficientBandwithWarningHeader(text, nullptr, &ctx, type));
    EXPECT_EQ(text, line);
}

// An entry without host on the server-to-server interface names that
// interface as the node names it: its host name when the node writes its
// own addresses as names.
TEST_F(cHdrsTest, DiversionServerToServerHostByItsName)
{
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "198.51.100.1", "2001:db8::2");
    // Registers a name for the server-to-server interface. On its own it changes nothing; the mode
    // set in the loop decides whether the name or the address is written.
    sipCmnControl.setFqdn(cSipCmnControl::NAME_OWN_S2S, "s2s.example.net");
    genOptHdr list{};
    list.div[0] = diversion("Carol", true, true, "3000", "");
    list.numDiv = 1;
    struct Case { bool names; const char* expected; };
    for (const Case& c : {Case{true, "Diversion: \"Carol\" <sip:3000@s2s.example.net>\r\n"},
                          Case{false, "Diversion: \"Carol\" <sip:3000@198.51.100.1>\r\n"}})
    {
        sipCmnControl.setOwnHostNameMode(c.names);
        EXPECT_EQ(diversionLines(list, true, false, true), c.expected) << c.names;
    }
    // The mode, the name and the addresses are outside what the fixture resets, so all three are
    // put back here.
    sipCmnControl.setOwnHostNameMode(false);
    sipCmnControl.setFqdn(cSipCmnControl::NAME_OWN_S2S, "");
    sipCmnControl.setVirtualAddresses("", "", "", "");
}
