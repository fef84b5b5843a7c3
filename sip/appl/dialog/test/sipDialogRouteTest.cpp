// The dialog's route set, remote target and target-refresh rule.
#include "UceBaseMsg.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipDialogAuth.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipEvent.h"
#include "sipDialogTypes.h"
#include "sipParsedMsg.h"
#include "TtudMessages.h"
#include "VytTestDirs.h"
#include "XlaContactAddr.h"
#include "XlaData.h"
#include "OpRtt.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds the parsed form of one Record-Route entry without a message. The text is composed from
// host, port and lr alone, so entry("a.example.com", 5070) reads "<sip:a.example.com:5070;lr>",
// while port 0 means no port is written. A maddr goes into its own field and not into the text; a
// test that passes one therefore checks what the set does with the field.
sSipRouteEntry entry(const std::string& host, uint32_t port = 0, bool lr = true, const std::string& maddr = "")
{
    sSipRouteEntry e;
    e.host = host;
    e.port = port;
    e.lr = lr;
    e.maddr = maddr;
    e.text = "<sip:" + host + (port != 0 ? ":" + std::to_string(port) : "") + (lr ? ";lr" : "") + ">";
    return e;
}

// Hands out an empty set on the heap. InitDynStr has to run before the first route is added, since
// it is what brings the set to its empty state with a count of 0.
std::unique_ptr<cSipRouteSet> freshSet()
{
    auto rs = std::make_unique<cSipRouteSet>();
    rs->InitDynStr();
    return rs;
}
}  // namespace

// Saves the same three entries once as server and once as client. The storage order must be equal
// for both, and only the choice of the next hop may differ: the first entry for the server, the
// last for the client.
TEST(SipRouteSet, NextHopBySideFromStoredOrder)
{
    // The outer entries differ in each property under test: the first has its own port and lr, the
    // last has neither. The middle one is next hop for no side, so its address in m_host would
    // show a wrong choice.
    const std::vector<sSipRouteEntry> rr = {entry("a.example.com", 5070), entry("10.0.0.2"), entry("c.example.com", 0, false)};
    struct sCase
    {
        bool isServer;
        const char* host;
        uint16_t port;
        bool loose;
    };
    for (const sCase& c : {sCase{true, "a.example.com", 5070, true}, sCase{false, "c.example.com", 5061, false}})
    {
        auto rs = freshSet();
        // The last argument is the port used when the chosen entry names none. As server the hop
        // keeps its own 5070; as client the entry's port is 0, so m_port becomes 5061.
        rs->saveRecordRoute(rr, c.isServer, 5061);
        ASSERT_EQ(rs->m_count, 3);
        // stored in Record-Route order whatever the side
        EXPECT_STREQ(rs->getRoute(0), "<sip:a.example.com:5070;lr>");
        EXPECT_STREQ(rs->getRoute(2), "<sip:c.example.com>");
        EXPECT_STREQ(rs->m_host, c.host);
        EXPECT_EQ(rs->m_port, c.port);
        EXPECT_EQ(rs->m_loose, c.loose);
    }
}

TEST(SipRouteSet, UnusableHopsAreNeitherStoredNorUsed)
{
    // the entry that would define the next hop is not stored: the hop is the
    // nearest stored one, never the dropped entry
    for (const bool isServer : {true, false})
    {
        auto rs = freshSet();
        // The first entry has the unspecified address and the last a malformed host name, leaving
        // b.example.com as the one usable hop. Both are dropped without stopping the save, hence
        // the count of 1.
        std::vector<sSipRouteEntry> rr = {entry("0.0.0.0"), entry("b.example.com"), entry("-bad-.example..com")};
        if (!isServer)
            std::swap(rr.front(), rr.back());
        rs->saveRecordRoute(rr, isServer, 5060);
        EXPECT_EQ(rs->m_count, 1);
        EXPECT_STREQ(rs->m_host, "b.example.com");
    }
    // An entry left out is told by the line operators know it by.
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    // The trace file is appended to by other tests as well. Remembering its size first and reading
    // only what follows keeps an older line with the same words from satisfying the search below.
    const std::size_t from = vyttest::readFile(path).size();
    auto rs = freshSet();
    rs->saveRecordRoute({entry("10.0.0.1", 0, true, "0.0.0.0")}, true, 5060);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(rs->m_count, 0);
    EXPECT_STREQ(rs->m_host, "");
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] LVL1:Cannot store Record Route in Dialog (max exceeded)"), std::string::npos) << lines;
}

TEST(SipRouteSet, LimitsOfCountAndLength)
{
    // Sixteen entries, h0 to h15, are one more than the set takes. The surplus one is dropped and
    // the first fifteen stay, so the last valid index is 14. Past it getRoute gives a null
    // pointer, and a negative index gives length 0.
    std::vector<sSipRouteEntry> rr;
    for (int i = 0; i < 16; ++i)
        rr.push_back(entry("h" + std::to_string(i) + ".example.com"));
    auto rs = freshSet();
    rs->saveRecordRoute(rr, true, 5060);
    EXPECT_EQ(rs->m_count, 15);
    EXPECT_STREQ(rs->getRoute(14), "<sip:h14.example.com;lr>");
    EXPECT_EQ(rs->getRoute(15), nullptr);
    EXPECT_EQ(rs->getRouteLen(-1), 0);

    // The length limit is inclusive: 496 characters are stored and 497 are refused, and the
    // refusal leaves the count at 1. The second removeLastRoute meets an empty set and must leave
    // the count at 0 instead of taking it below.
    auto small = freshSet();
    EXPECT_TRUE(small->addRoute(std::string(496, 'r')));
    EXPECT_FALSE(small->addRoute(std::string(497, 'r')));
    EXPECT_EQ(small->m_count, 1);
    small->removeLastRoute();
    small->removeLastRoute();
    EXPECT_EQ(small->m_count, 0);
}

// The table has fifteen places: one that holds no route reads as the empty
// route of length 0 without a report; only an index outside the table is
// refused and reported.
TEST(SipRouteSet, APlaceWithoutRouteReadsEmptyOnlyOutsideTheTableIsReported)
{
    auto rs = freshSet();
    ASSERT_TRUE(rs->addRoute("<sip:p1.example.com;lr>"));
    ASSERT_TRUE(rs->addRoute("<sip:p2.example.com;lr>"));
    const std::string path = OpRttTraceFilePath();
    // With two routes stored, indexes 0 and 1 hold text, 2 and 14 are empty places inside the
    // table, and 15 and -1 lie just outside on either end. A null route in a row sets all its
    // expectations: a null pointer, length 0 and a report in the trace. The length 23 counts the
    // angle brackets and the lr parameter.
    struct
    {
        int index;
        const char* route;  // null: refused
        int length;
    } const cases[] = {
        {0, "<sip:p1.example.com;lr>", 23}, {1, "<sip:p2.example.com;lr>", 23}, {2, "", 0},
        {14, "", 0},                        {15, nullptr, 0},                 {-1, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        // Tracing is on just for the two reads, so the text cut from the file belongs to this
        // index alone. Both getters run inside the window, and a report from either is found.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const std::size_t from = vyttest::readFile(path).size();
        const char* route = rs->getRoute(c.index);
        const int length = rs->getRouteLen(c.index);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = vyttest::readFile(path).substr(from);
        if (c.route == nullptr)
            EXPECT_EQ(route, nullptr) << c.index;
        else
            EXPECT_STREQ(route, c.route) << c.index;
        EXPECT_EQ(length, c.length) << c.index;
        // The maximum in the report is the last valid index, 14, not the number of places.
        const std::string report =
            "] Index to Dialog RouteSet table out of range max: 14, used: " + std::to_string(c.index);
        // Comparing two booleans checks both directions at once: the report must appear for an
        // index outside the table and must be absent for an empty place such as 2.
        EXPECT_EQ(lines.find(report) != std::string::npos, c.route == nullptr) << c.index << ": " << lines;
    }
}

// Goes the whole way from message text to next hop: parse, extract the entries with
// sipRecordRouteEntries, then save them. The two header lines carry three entries, which must come
// out as one list in the order of the message.
TEST(SipRouteSet, FromAParsedRecordRoute)
{
    ASSERT_EQ(wibSpiInit(), 0);
    std::string text =
        "INVITE sip:2000@10.0.0.9 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\n"
        "Record-Route: <sip:a.example.com;lr>, <sip:10.0.0.2:5080;lr>\r\n"
        "Record-Route: <sip:c.example.com;lr;maddr=10.0.0.3>\r\n"
        "From: <sip:1000@10.0.0.1>;tag=f1\r\n"
        "To: <sip:2000@10.0.0.9>\r\n"
        "Call-ID: rr1@h\r\n"
        "CSeq: 1 INVITE\r\n"
        "Contact: <sip:1000@10.0.0.1>\r\n"
        "Max-Forwards: 70\r\n"
        "Content-Length: 0\r\n\r\n";
    cSip msg;
    ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
    std::vector<sSipRouteEntry> rr;
    ASSERT_TRUE(sipRecordRouteEntries(msg, rr));
    ASSERT_EQ(rr.size(), 3u);
    // Index 1 is the second entry of the first header line, and index 2 the only entry of the
    // second line. Together they show that comma-separated entries are split and that the lines
    // are joined in order.
    EXPECT_EQ(rr[1].port, 5080u);
    EXPECT_EQ(rr[2].maddr, "10.0.0.3");
    auto rs = freshSet();
    rs->saveRecordRoute(rr, false, 5060);
    EXPECT_EQ(rs->m_count, 3);
    EXPECT_STREQ(rs->m_host, "10.0.0.3");  // the UAC's next hop: the last entry, its maddr
}

// Every Record-Route entry that sets the next hop tells when its maddr
// replaces its host: on the UAS side only the topmost entry does, on the
// UAC side each entry in turn (the last one stays the next hop).
TEST(SipRouteSet, EachEntryThatSetsTheNextHopTellsItsMaddr)
{
    // The first and last entries carry a maddr and the middle one does not, so the two expected
    // trace lines can be told apart by address and host.
    std::string text =
        "SIP/2.0 200 OK\r\n"
        "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-maddr\r\n"
        "Record-Route: <sip:a.example.com;lr;maddr=10.0.0.4>, <sip:b.example.com;lr>\r\n"
        "Record-Route: <sip:c.example.com;lr;maddr=10.0.0.3>\r\n"
        "From: <sip:1000@10.0.0.1>;tag=f1\r\nTo: <sip:2000@10.0.0.9>;tag=t1\r\n"
        "Call-ID: rr-maddr@h\r\nCSeq: 1 INVITE\r\n"
        "Contact: <sip:2000@10.0.0.9>\r\nContent-Length: 0\r\n\r\n";
    cSip msg;
    ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
    std::vector<sSipRouteEntry> rr;
    ASSERT_TRUE(sipRecordRouteEntries(msg, rr));
    const std::string first = "] MADDR 10.0.0.4 is overwriting the SIP URL host a.example.com info of route.";
    const std::string last = "] MADDR 10.0.0.3 is overwriting the SIP URL host c.example.com info of route.";
    struct
    {
        bool isServer;
        const char* host;
        bool firstTold;
        bool lastTold;
    } const cases[] = {{true, "10.0.0.4", true, false}, {false, "10.0.0.3", true, true}};
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.isServer ? "UAS" : "UAC");
        // The maddr lines belong to the dialog facility, not to the error one used by the tests
        // above; with another mask they would be missing and the searches would fail.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DLG);
        const std::size_t from = vyttest::readFile(path).size();
        auto rs = freshSet();
        rs->saveRecordRoute(rr, c.isServer, 5060);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_STREQ(rs->m_host, c.host);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_EQ(lines.find(first) != std::string::npos, c.firstTold) << lines;
        EXPECT_EQ(lines.find(last) != std::string::npos, c.lastTold) << lines;
        // Each line follows the line of the entry it belongs to.
        if (c.firstTold)
            EXPECT_LT(lines.find("> URI Saved in routeSet array 1 of dialog object"),
                      lines.find(first)) << lines;
    }
}

// Checks which messages may replace the remote target of a dialog. The decision depends on the
// method, on request or response, on the status, on the To tag and on whether the dialog is early.
TEST(SipRemoteTarget, RefreshRule)
{
    struct sCase
    {
        const char* method;
        bool response;
        int status;
        bool toTag;
        bool early;
        bool refresh;
    };
    // A 180 to INVITE refreshes only when it has a To tag and the dialog is early; the rows that
    // take away one of the two expect false. A 100 does not refresh even with both, nor do the 302
    // and 491 answers. UPDATE refreshes with its 200 but not with a 183. The last row shows that
    // the method is compared without regard to case.
    const sCase cases[] = {
        {"INVITE", false, 0, true, false, true},    {"UPDATE", false, 0, true, false, true},
        {"SUBSCRIBE", false, 0, true, false, true}, {"NOTIFY", false, 0, true, false, true},
        {"INVITE", true, 200, true, false, true},   {"UPDATE", true, 200, true, false, true},
        {"INVITE", true, 180, true, true, true},    {"INVITE", true, 180, false, true, false},
        {"INVITE", true, 180, true, false, false},  {"INVITE", true, 100, true, true, false},
        {"INVITE", true, 491, true, false, false},  {"INVITE", true, 302, true, false, false},
        {"UPDATE", true, 183, true, true, false},   {"BYE", false, 0, true, false, false},
        {"BYE", true, 200, true, false, false},     {"PRACK", false, 0, true, true, false},
        {"ACK", false, 0, true, false, false},      {"invite", false, 0, true, false, true},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(sipIsTargetRefresh(c.method, c.response, c.status, c.toTag, c.early), c.refresh)
            << c.method << " " << c.status;
}

TEST(SipRemoteTarget, BoundedTargetAndAddressVersion)
{
    // A refused value must leave the earlier one in place. After the 257-character and the empty
    // target, m_contact still holds the first URI, and after the bad version 4 the stored version
    // is still 3.
    cContactSet t;
    t.init();
    EXPECT_TRUE(t.setTarget("sip:1000@10.0.0.1"));
    EXPECT_FALSE(t.setTarget(std::string(257, 'x')));
    EXPECT_FALSE(t.setTarget(""));
    EXPECT_STREQ(t.m_contact, "sip:1000@10.0.0.1");
    t.setAddrTypeIPver(3);
    t.setAddrTypeIPver(4);
    EXPECT_EQ(t.m_addrTypeIPver, 3);
}

// An IP version other than 2 or 3 is not stored, neither the remote
// target's nor the contact's, and the line that tells so names its place.
TEST(SipRemoteTarget, ABadIpVersionIsToldWhereItWasRefused)
{
    // Each row holds the call that provokes the refusal as a function, so that two setters on
    // different objects share the same tracing and matching code.
    struct sCase
    {
        const char* what;
        std::function<void()> run;
        const char* words;
    };
    cContactSet target;
    target.init();
    target.setAddrTypeIPver(3);
    cSipDialogBase dialog;
    // The bad type is written straight into the field, past any setter. setContactHost then takes
    // the contact's IP version from it, which is how a call that merely names a host comes to
    // report type 4.
    dialog.m_remoteTargetSet.m_addrType = 4;
    // The second row's words stop after the opening bracket because the contact's current version
    // is not fixed by this test. The first row sets version 3 beforehand and can compare the full
    // line.
    const sCase cases[] = {
        {"the remote target's", [&] { target.setAddrTypeIPver(4); },
         "setAddrTypeIPver bad IP type=[4]. current addrTypeIPver=[3] correct IP version is needed for FRN9647.."},
        {"the contact's", [&] { dialog.setContactHost("192.0.2.7", 9); },
         "setContactAddrIPver bad IP type=[4]. current addrTypeIPver=["},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = OpRttTraceFilePath();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const std::size_t from = vyttest::readFile(path).size();
        c.run();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = vyttest::readFile(path).substr(from);
        // The expected words go into a regular expression, so each character with a special
        // meaning gets a backslash: "type=[4]." becomes "type=\[4\]\.". Without this the brackets
        // would be read as a character class and the dot would match anything.
        std::string words;
        for (const char ch : std::string(c.words))
            words += std::string(std::strchr(".^$|()[]{}*+?\\", ch) != nullptr ? "\\" : "") + ch;
        // The pattern demands the level word, a source file name and a line number in one bracket
        // directly before the words. The number itself is left open, so moving code in the source
        // does not break the test.
        EXPECT_TRUE(std::regex_search(lines, std::regex("\\[[A-Z_]+: [A-Za-z]+\\.cpp_[0-9]+\\] " + words))) << lines;
    }
    EXPECT_EQ(target.m_addrTypeIPver, 3);
    // The refusal concerns the IP version alone; the host given in the same call is stored all the
    // same.
    EXPECT_STREQ(dialog.getContactHost(), "192.0.2.7");
}

TEST(SipDialogRouteData, LooseRouteSetFromTheApplicationsList)
{
    // The support switch sits in the global control object and outlives this test, so its value is
    // kept here and put back at the end.
    const int32_t saved = sipCmnControl.auth().m_centralSbcSupport;
    {
        // Central SBC support off: the list is not taken.
        sipCmnControl.auth().m_centralSbcSupport = 0;
        cSipDialogBase dialog;
        dialog.setLooseRouteSet({"sip:p1.example.com;lr", "<sip:p2.example.com:5070>"});
        EXPECT_EQ(dialog.m_routeSet.m_count, 0);
    }
    sipCmnControl.auth().m_centralSbcSupport = 1;
    {
        cSipDialogBase dialog;
        // The entries come in two shapes, a bare URI and one in angle brackets, both without lr.
        // They are stored in one form with brackets and lr added. The set's port of 5070 comes
        // from the last entry, which defines the next hop here.
        dialog.setLooseRouteSet({"sip:p1.example.com", "<sip:p2.example.com:5070>"});
        ASSERT_EQ(dialog.m_routeSet.m_count, 2);
        EXPECT_STREQ(dialog.m_routeSet.getRoute(0), "<sip:p1.example.com;lr>");
        EXPECT_STREQ(dialog.m_routeSet.getRoute(1), "<sip:p2.example.com:5070;lr>");
        EXPECT_TRUE(dialog.m_routeSet.m_loose);
        EXPECT_EQ(dialog.m_routeSet.m_port, 5070);
        // The last entry without a host changes nothing.
        cSipDialogBase other;
        // The list is taken whole or not at all: because the last entry yields no host for the
        // next hop, the good first entry is not stored either.
        other.setLooseRouteSet({"sip:p1.example.com", "<>"});
        EXPECT_EQ(other.m_routeSet.m_count, 0);
    }
    {
        // At most 15 entries.
        cSipDialogBase dialog;
        // One entry more than the set has places for; the surplus is cut off and the rest is still
        // taken, unlike the list with the hostless last entry above.
        std::vector<std::string> many;
        for (int i = 0; i < 16; ++i)
            many.push_back("sip:p" + std::to_string(i) + ".example.com");
        dialog.setLooseRouteSet(many);
        EXPECT_EQ(dialog.m_routeSet.m_count, 15);
    }
    {
        // An NG911 call: the ESRP (escaped) in front of the list.
        cSipDialogBase dialog;
        // The space in the user part is there on purpose: it must reach the route list as %20,
        // since a raw space would break the URI in a SIP header.
        std::strcpy(dialog.m_esrpUri, "sip:es rp@esrp.example.com");
        std::vector<std::string> routes = {"sip:p1.example.com"};
        // The list grows from one entry to two with the ESRP at index 0, so the request URI passed
        // as second argument adds no entry of its own in this case.
        dialog.insertOrigRURIAndEsrpInRouteSet(routes, "sip:911@psap.example.com");
        ASSERT_EQ(routes.size(), 2u);
        EXPECT_EQ(routes[0], "sip:es%20rp@esrp.example.com");
        // With the ESRP emptied the second call must leave the list at two entries. Had the field
        // kept its value, this would not tell a call without an ESRP from a repeated insertion.
        dialog.m_esrpUri[0] = '\0';
        dialog.insertOrigRURIAndEsrpInRouteSet(routes, "");
        EXPECT_EQ(routes.size(), 2u);
    }
    sipCmnControl.auth().m_centralSbcSupport = saved;
}

TEST(SipDialogRouteData, RemoteTargetGetsItsScheme)
{
    // A scheme is added only when the target has none, and the secure flag chooses between sip and
    // sips. The last row is the exception worth keeping: a target that already says sip stays sip
    // even on a secure dialog.
    struct
    {
        const char* target;
        bool secure;
        const char* expected;
    } const cases[] = {
        {"2001@192.0.2.30:5060", false, "sip:2001@192.0.2.30:5060"},
        {"2001@192.0.2.30:5061", true, "sips:2001@192.0.2.30:5061"},
        {"sip:2001@192.0.2.30", true, "sip:2001@192.0.2.30"},
    };
    for (const auto& c : cases)
    {
        cSipDialogBase dialog;
        ASSERT_TRUE(dialog.setRemoteTarget(c.target));
        // The flag must be set before updateRemoteTarget, which reads it to pick the scheme.
        // Setting the target by itself does not add one.
        dialog.setFlag(DLG_IS_SECURE, c.secure);
        dialog.updateRemoteTarget();
        EXPECT_EQ(dialog.getRemoteTarget(), c.expected) << c.target;
    }
}

TEST(SipDialogRouteData, RemoteIdentityTakenAgainFromAMessage)
{
    const std::string text = "INVITE sip:2002@192.0.2.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 192.0.2.30;branch=z9hG4bK-rep\r\n"
                             "From: \"Alice\" <sip:2001@192.0.2.30>;tag=from-tag\r\nTo: <sip:2002@192.0.2.1>\r\n"
                             "Call-ID: rep@h\r\nCSeq: 42 INVITE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    // From has a tag and To has none, which lets a single message serve both cases: with header
    // type 13 the identity and its tag are taken from From, with 31 the identity comes from To and
    // a tag has to be made.
    auto msg = sipctxtest::parsedMsg(text);
    cSipDialogBase dialog;
    dialog.setFlag(DLG_IS_SERVER, true);
    dialog.updateRemoteInfo(&msg->sip, 13);
    EXPECT_EQ(dialog.getRemoteUri(), "sip:2001@192.0.2.30");
    EXPECT_STREQ(dialog.m_remoteTag, "from-tag");
    EXPECT_EQ(dialog.m_remoteSeqNum, 42);
    EXPECT_TRUE(dialog.isServer()); // restored after the URI was parsed
    char user[64] = {};
    dialog.getRemoteUriUser(user, sizeof user);
    EXPECT_STREQ(user, "2001");
    // To without tag: a new one.
    dialog.updateRemoteInfo(&msg->sip, 31);
    EXPECT_EQ(dialog.getRemoteUri(), "sip:2002@192.0.2.1");
    EXPECT_NE(dialog.m_remoteTag[0], '\0');
    // A non-empty tag alone would not prove a new one, because the tag taken from From could still
    // be standing there.
    EXPECT_STRNE(dialog.m_remoteTag, "from-tag");
    // Another header type changes nothing.
    const std::string before = dialog.getRemoteUri();
    dialog.updateRemoteInfo(&msg->sip, 7);
    EXPECT_EQ(dialog.getRemoteUri(), before);
}

// An Accept that names the SDP type, in whatever case, marks the dialog as
// taking SDP only; every message is counted.
TEST(SipDialogRouteData, AnAcceptOfSdpMarksTheAllowedMedia)
{
    // SDP counts wherever it stands in the list, as the row with text/plain in front shows. A
    // different type and a message without any Accept both leave the mark at 0.
    struct
    {
        const char* accept;
        int32_t type;
    } const cases[] = {
        {"Accept: application/sdp\r\n", 1},
        {"Accept: application/SDP\r\n", 1},
        {"Accept: text/plain, application/sdp\r\n", 1},
        {"Accept: application/pidf+xml\r\n", 0},
        {"", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.accept);
        auto msg = sipctxtest::parsedMsg(std::string("INVITE sip:2002@192.0.2.1 SIP/2.0\r\n"
                                                     "Via: SIP/2.0/UDP 192.0.2.30;branch=z9hG4bK-acc\r\n"
                                                     "From: <sip:2001@192.0.2.30>;tag=a\r\nTo: <sip:2002@192.0.2.1>\r\n"
                                                     "Call-ID: acc@h\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n") +
                                         c.accept + "Content-Length: 0\r\n\r\n");
        cSipDialogBase dialog;
        // Mark and counter are zeroed by hand so that the rows expecting 0 show that nothing was
        // set, and a count of 1 shows exactly one step per message, also for the one without
        // Accept.
        dialog.m_allowedMediaType = 0;
        dialog.m_allowedMediaCount = 0;
        dialog.updateAllowedMedia(&msg->sip);
        EXPECT_EQ(dialog.m_allowedMediaType, c.type);
        EXPECT_EQ(dialog.m_allowedMediaCount, 1);
    }
}

TEST(SipDialogRouteData, NextHopTransportFromRecordRoute)
{
    // Makes a 200 answer around the given Record-Route lines, which must each end in CRLF because
    // they are pasted in between CSeq and Contact. The Contact asks for TCP, so a transport of UDP
    // or TLS cannot have come from it.
    const auto response = [](const std::string& recordRoutes) {
        return sipctxtest::parsedMsg("SIP/2.0 200 OK\r\n"
                                     "Via: SIP/2.0/TCP 192.0.2.1;branch=z9hG4bK-rr\r\n"
                                     "From: <sip:2001@192.0.2.1>;tag=a\r\nTo: <sip:2002@192.0.2.30>;tag=b\r\n"
                                     "Call-ID: rr@h\r\nCSeq: 1 INVITE\r\n" +
                                     recordRoutes + "Contact: <sip:2002@192.0.2.30;transport=tcp>\r\n"
                                                    "Content-Length: 0\r\n\r\n");
    };
    // {server side, Record-Route lines, dialog transport, transport, secure}
    struct
    {
        const char* name;
        bool server;
        const char* rr;
        // The transport the dialog has before the call. Several rows make it differ from the
        // expected result to show that the entry decides: a TCP dialog with a plain sip entry
        // gives UDP, and one with a sips entry gives TLS.
        int32_t dialogTransport;
        int32_t transport;
        bool secure;
    } const cases[] = {
        {"client takes the last entry", false,
         "Record-Route: <sip:p1.example.com;transport=udp;lr>\r\nRecord-Route: <sip:p2.example.com;transport=tcp;lr>\r\n",
         WIB_TT_UDP, WIB_TT_TCP, false},
        {"server takes the topmost entry", true,
         "Record-Route: <sip:p1.example.com;transport=udp;lr>\r\nRecord-Route: <sip:p2.example.com;transport=tcp;lr>\r\n",
         WIB_TT_TCP, WIB_TT_UDP, false},
        {"SIPS entry without parameter", false, "Record-Route: <sips:p1.example.com;lr>\r\n", WIB_TT_TCP, WIB_TT_TLS,
         true},
        {"plain entry of a TCP call is UDP by its scheme", false, "Record-Route: <sip:p1.example.com;lr>\r\n",
         WIB_TT_TCP, WIB_TT_UDP, false},
        {"server side, plain topmost entry", true,
         "Record-Route: <sip:p1.example.com;lr>\r\nRecord-Route: <sips:p2.example.com;lr>\r\n", WIB_TT_TLS,
         WIB_TT_UDP, false},
        {"plain entry of a UDP call", false, "Record-Route: <sip:p1.example.com;lr>\r\n", WIB_TT_UDP, WIB_TT_UDP,
         false},
        {"no Record-Route", false, "", WIB_TT_TCP, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto msg = response(c.rr);
        cSipDialogBase dialog;
        dialog.setFlag(DLG_IS_SERVER, c.server);
        dialog.m_transportType = c.dialogTransport;
        // Preset to the opposite of what is expected, so that the check fails if the function
        // leaves the flag untouched. This also covers the row without Record-Route, where the
        // transport is 0 and false must still be written.
        bool secure = !c.secure;
        EXPECT_EQ(dialog.getTransportFromRecordRouteHdrs(&msg->sip, &secure), c.transport);
        EXPECT_EQ(secure, c.secure);
    }

    // The Contact of a client dialog's answer, with the route set still
    // empty, takes the next hop's transport when the Record-Route is used.
    auto msg = response("Record-Route: <sip:p1.example.com;lr>\r\n");
    // The dialog starts as TCP, so UDP after the first call can only come from the route entry.
    // The second call then starts from UDP, and its TCP can only come from the Contact; the order
    // of the two calls gives each result its meaning.
    cSipDialogBase dialog;
    dialog.setDialogState(DIALOG_EARLY);
    dialog.m_transportType = WIB_TT_TCP;
    dialog.processContactHdr(&msg->sip, true);
    EXPECT_EQ(dialog.m_transportType, WIB_TT_UDP);  // the plain entry's scheme
    dialog.processContactHdr(&msg->sip, false);
    EXPECT_EQ(dialog.m_transportType, WIB_TT_TCP);  // the Contact's own transport
}

TEST(SipDialogRouteData, LocalTargetFollowsTheOwnAddressAndKeepsItsParameters)
{
    // The whole control object is copied, because addresses, interfaces and own addresses are all
    // changed below and later tests work with the same global.
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
    // The first list gets the two node addresses and the second is left empty, so the node's own
    // address is the one that must appear in the rebuilt targets.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        n.add("192.0.2.10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        n.add("2001:db8::10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        s.clear();
    });
    sipCmnControl.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
    // The first row shows the full rule: host and maddr are both replaced, while user, port,
    // user=phone, the unknown x-line parameter and the isfocus behind the bracket stay. Targets
    // that already carry the own address, and the tel URI with no SIP scheme, are left alone.
    struct
    {
        const char* before;
        int32_t addrType;
        const char* after;  // nullptr: unchanged
    } const cases[] = {
        {"<sip:2001@192.0.2.99:5060;maddr=192.0.2.99;user=phone;x-line=7>;isfocus", XLA::CONTACT_ADDR_IPV4,
         "<sip:2001@192.0.2.10:5060;maddr=192.0.2.10;user=phone;x-line=7>;isfocus"},
        {"sips:192.0.2.99:5061;transport=tls", XLA::CONTACT_ADDR_IPV4, "sips:192.0.2.10:5061;transport=tls"},
        {"<sip:2001@[2001:db8::99]:5060;maddr=[2001:db8::99]>", XLA::CONTACT_ADDR_IPV6,
         "<sip:2001@[2001:db8::10]:5060;maddr=[2001:db8::10]>"},
        {"sip:2001@192.0.2.10:5060;maddr=192.0.2.10", XLA::CONTACT_ADDR_IPV4, nullptr},
        {"sip:2001@[2001:db8::10]:5060", XLA::CONTACT_ADDR_IPV6, nullptr},
        // The first scheme is found past a "sip" that begins none; a user
        // part is only what stands before the parameters.
        {"\"sip phone\" <sips:2001@192.0.2.99>", XLA::CONTACT_ADDR_IPV4, "\"sip phone\" <sips:2001@192.0.2.10>"},
        {"<sip:sips@192.0.2.99;x=sip:1>", XLA::CONTACT_ADDR_IPV4, "<sip:sips@192.0.2.10;x=sip:1>"},
        {"sip:192.0.2.99;x=a@b", XLA::CONTACT_ADDR_IPV4, "sip:192.0.2.10;x=a@b"},
        {"<sip:192.0.2.99?h=v>", XLA::CONTACT_ADDR_IPV4, "<sip:192.0.2.10?h=v>"},
        {"<tel:2001>", XLA::CONTACT_ADDR_IPV4, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.before);
        cSipDialogBase dialog;
        // The address type decides which own address is put in: the IPv4 one, or the IPv6 one in
        // brackets. It has to be set before the check runs.
        dialog.m_remoteTargetSet.m_addrType = c.addrType;
        ASSERT_TRUE(dialog.setLocalTargetUri(c.before));
        // The return value tells whether the target was rebuilt, so a target that is already right
        // must give false and not just the same text.
        EXPECT_EQ(dialog.checkLocalTargetUri(), c.after != nullptr);
        EXPECT_EQ(dialog.getLocalTargetUri(), c.after != nullptr ? c.after : c.before);
    }
    // The rebuild is traced with the new host and what the target keeps.
    {
        const std::string path = OpRttTraceFilePath();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DLG);
        const std::size_t from = vyttest::readFile(path).size();
        cSipDialogBase dialog;
        dialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
        // The two targets cover both values of each traced flag. This one has a user, a sip scheme
        // and isfocus; the sips one after it has no user, which is why the second expected line
        // shows nothing between "user" and the comma.
        ASSERT_TRUE(dialog.setLocalTargetUri("<sip:2001@192.0.2.99:5060;user=phone>;isfocus"));
        EXPECT_TRUE(dialog.checkLocalTargetUri());
        ASSERT_TRUE(dialog.setLocalTargetUri("sips:192.0.2.99:5061;transport=tls"));
        EXPECT_TRUE(dialog.checkLocalTargetUri());
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_NE(lines.find("] modifying local_target_uri with host 192.0.2.10, user 2001, sips 0 and isFocus 1"),
                  std::string::npos)
            << lines;
        EXPECT_NE(lines.find("] modifying local_target_uri with host 192.0.2.10, user , sips 1 and isFocus 0"),
                  std::string::npos)
            << lines;
    }

    // Without an own address on the path nothing changes.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        s.clear();
    });
    // Interfaces, own and virtual addresses are all emptied, so no source is left from which a new
    // host could be taken. The foreign host in the target then stays, and the check reports no
    // change.
    sipCmnControl.setOwnAddresses("", "", "", "", false);
    sipCmnControl.setVirtualAddresses("", "", "", "");
    cSipDialogBase dialog;
    dialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
    ASSERT_TRUE(dialog.setLocalTargetUri("sip:2001@192.0.2.99:5060"));
    EXPECT_FALSE(dialog.checkLocalTargetUri());
    EXPECT_EQ(dialog.getLocalTargetUri(), "sip:2001@192.0.2.99:5060");
    sipCmnControl = saved;
}

// On an AS-SIP appliance the Contact of an AS-SIP interface dialog is built
// in the IP version of its target and says user=phone; other dialogs keep
// the target's address type.
TEST(SipDialogRouteData, AnAsSipInterfaceContactUsesTheTargetsIpVersion)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        n.add("192.0.2.10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        n.add("2001:db8::10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        s.clear();
    });
    sipCmnControl.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
    // The appliance switch is on for both rows, so the difference between them comes from the
    // interface flag of the dialog alone.
    sipCmnControl.setAsSipAppliance(true);
    struct
    {
        bool asSip;
        const char* host;
        bool userPhone;
    } const cases[] = {{true, "[2001:db8::10]", true}, {false, "192.0.2.10", false}};
    for (const auto& c : cases)
    {
        cSipDialogBase dialog;
        // Address type and IP version contradict each other on purpose: the host in the Contact
        // then tells which field was used. An AS-SIP interface follows the version and gives
        // [2001:db8::10]; the other dialog follows the type and gives 192.0.2.10.
        dialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
        dialog.m_remoteTargetSet.m_addrTypeIPver = XLA::CONTACT_ADDR_IPV6;
        dialog.setAsSipInterface(c.asSip);
        dialog.setLocalTargetURI("2001", false, false, "");
        const std::string target = dialog.getLocalTargetUri();
        EXPECT_NE(target.find(c.host), std::string::npos) << target;
        EXPECT_EQ(target.find(";user=phone") != std::string::npos, c.userPhone) << target;
    }
    sipCmnControl = saved;
}

// The lines of the route and target data start with the level word, the
// source and the line, never with the dialog's key in the level word's
// place; the contact's maddr and transport are told as they are taken; the
// AS-SIP contact line carries its own source and line after that.
TEST(SipDialogRouteData, RouteAndTargetLinesReadAsTheyAreWritten)
{
    const cSipCmnControl saved = sipCmnControl;
    const std::string path = OpRttTraceFilePath();
    // The expected lines are spread over several facilities, so all three are switched on for the
    // whole run and the file is read once at the end.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DLG | SIP_TRC_ERROR);
    const std::size_t from = vyttest::readFile(path).size();
    // The key contains a hyphen, digits and an @, none of which the level word in the patterns
    // below allows. A line that began with the key in that place would not match.
    const char* const key = "route-key@192.0.2.1:t9";
    {
        cSipDialogBase dialog;
        dialog.setKey(key);
        // The calls from here on each provoke one of the lines listed below: switch off, a list
        // whose last entry has no host, an ESRP to insert, and a target without scheme.
        sipCmnControl.auth().m_centralSbcSupport = 0;
        dialog.setLooseRouteSet({"sip:p1.example.com"});
        sipCmnControl.auth().m_centralSbcSupport = 1;
        dialog.setLooseRouteSet({"sip:p1.example.com", "<>"});
        std::strcpy(dialog.m_esrpUri, "sip:esrp@esrp.example.com");
        std::vector<std::string> routes;
        dialog.insertOrigRURIAndEsrpInRouteSet(routes, "");
        ASSERT_TRUE(dialog.setRemoteTarget("2001@192.0.2.30"));
        dialog.updateRemoteTarget();
        auto msg = sipctxtest::parsedMsg("SIP/2.0 200 OK\r\n"
                                         "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK-lines\r\n"
                                         "From: <sip:2001@192.0.2.1>;tag=a\r\nTo: <sip:2002@192.0.2.30>;tag=b\r\n"
                                         "Call-ID: lines@h\r\nCSeq: 1 INVITE\r\n"
                                         "Contact: <sip:2002@192.0.2.30;transport=tcp;maddr=192.0.2.77>\r\n"
                                         "Content-Length: 0\r\n\r\n");
        // Type 7 is not handled by updateRemoteInfo and is passed to get the line about an
        // unexpected header type.
        dialog.updateRemoteInfo(&msg->sip, 7);
        dialog.setDialogState(DIALOG_EARLY);
        dialog.processContactHdr(&msg->sip, false);
        EXPECT_EQ(dialog.m_transportType, WIB_TT_TCP);
        EXPECT_STREQ(dialog.m_contactHost, "192.0.2.77");
    }
    {
        // The AS-SIP line needs the appliance switch, an interface dialog and an address type that
        // differs from the IP version; a dialog of its own keeps this apart from the calls above.
        sipCmnControl.setAsSipAppliance(true);
        cSipDialogBase dialog;
        dialog.setKey(key);
        dialog.m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
        dialog.m_remoteTargetSet.m_addrTypeIPver = XLA::CONTACT_ADDR_IPV6;
        dialog.setAsSipInterface(true);
        dialog.setLocalTargetURI("2001", false, false, "");
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl = saved;
    const std::string lines = vyttest::readFile(path).substr(from);
    // Level word, colon and blank; the source file is appended next, so a line written from
    // another file than the named one does not match.
    const std::string prefix = R"(\[[A-Za-z_]+: )";
    const std::string routeSet = prefix + R"(sipDialogRouteSet\.cpp_[0-9]+\] )";
    const std::string targets = prefix + R"(sipDialogTargets\.cpp_[0-9]+\] )";
    // Each pattern is searched by itself, so the order among them is not checked. The transport
    // pattern is the exception: it spans two lines, and as [^\n]* cannot cross a line end, the
    // second must follow the first directly. The last pattern expects two source brackets in a
    // row.
    const std::string written[] = {
        routeSet + "FRN3711 functionality is OFF",
        routeSet + R"(cannot set the host based on route set \[<>\])",
        routeSet + R"(NG911 call\. adding ESRP=\[sip:esrp@esrp\.example\.com\] to route set)",
        routeSet + R"(sipDialog: Updated the remote target = \(sip:2001@192\.0\.2\.30\))",
        routeSet + "Unexpected header type 7",
        targets + R"(MADDR 192\.0\.2\.77 is overwriting the SIP URL host 192\.0\.2\.30 info of contact\.)",
        targets + "setTransportType to 1\n[^\n]*" + targets +
            "Dialog transport type updated from contact to 1 isSecure: 0",
        prefix + R"(sipDialogBase\.cpp_[0-9]+\] \[sipDialogBase_[0-9]+\] )" +
            R"(FRN9647: Setting CONTACT addr type from \[[0-9]+\] to \[[0-9]+\])",
    };
    for (const std::string& w : written)
        EXPECT_TRUE(std::regex_search(lines, std::regex(w))) << w << "\n" << lines;
}

// The protection a challenge is answered with: the lowest kind the
// operator's preference names, when the challenge offers it exactly.
TEST(SipClientAuth, TheQopFollowsThePreferenceAndTheOffer)
{
    const cSipCmnControl saved = sipCmnControl;
    // With preference 3 auth is chosen even when it is offered second, and a comma, a blank or
    // both may separate the offers. Only whole words in exact case count: neither "authx" nor
    // "Auth" passes for auth. When the offer lacks the preferred kind, as for 2 with only auth
    // offered, the result is empty.
    struct
    {
        uint8_t preference;
        const char* offered;
        const char* chosen;
    } const cases[] = {
        {3, "auth-int,auth", "auth"},   {3, "auth-int auth", "auth"}, {2, "auth", ""},
        {2, "auth, auth-int", "auth-int"}, {0, "auth", ""},         {3, "", ""},
        {3, "Auth", ""},                {8, "auth,auth-hdr-int", "auth-hdr-int"},
        {1, "authx,auth-int", ""},       {16, "auth", ""},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.m_authClientQopPreference = c.preference;
        cSipAuth auth;
        auth.m_qopOptions = c.offered;
        // Filled beforehand to show that the output is overwritten even when no protection is
        // chosen.
        std::string qop = "stale";
        auth.buildChallengeDigestQop(qop);
        EXPECT_EQ(qop, c.chosen) << int(c.preference) << " / " << c.offered;
    }
    sipCmnControl = saved;
}

// The answer to a challenge: the header named by the challenge's kind, the
// credentials in their order, and only the parameters the challenge and the
// chosen protection give.
TEST(SipClientAuth, TheCredentialsLineNamesItsParametersInOrder)
{
    // Code 407 gives Proxy-Authorization and 401 gives Authorization. Empty values drop their
    // parameter altogether instead of writing an empty one. The expected text also fixes the
    // quoting: algorithm, qop and nc stand without quotes, the others with them.
    struct
    {
        const char* name;
        int code;
        const char* uri;
        const char* algorithm;
        const char* opaque;
        const char* qop;
        const char* expected;
    } const cases[] = {
        {"proxy challenge, everything", 407, "sip:carol@example.net", "MD5", "op1", "auth",
         "Proxy-Authorization: Digest username=\"bob\", realm=\"example.net\", nonce=\"n1\", "
         "uri=\"sip:carol@example.net\", response=\"r1\", algorithm=MD5, cnonce=\"c1\", opaque=\"op1\", qop=auth, "
         "nc=00000001\r\n"},
        {"far-end challenge, nothing optional", 401, "sip:carol@example.net", "", "", "",
         "Authorization: Digest username=\"bob\", realm=\"example.net\", nonce=\"n1\", "
         "uri=\"sip:carol@example.net\", response=\"r1\"\r\n"},
        {"no digest URI", 401, "", "", "", "",
         "Authorization: Digest username=\"bob\", realm=\"example.net\", nonce=\"n1\", response=\"r1\"\r\n"},
    };
    for (const auto& c : cases)
    {
        cSipAuth auth;
        auth.m_responseCode = c.code;
        auth.m_username = "bob";
        auth.m_realm = "example.net";
        auth.m_nonce = "n1";
        auth.m_digestUri = c.uri;
        auth.m_response = "r1";
        auth.m_algorithm = c.algorithm;
        auth.m_opaque = c.opaque;
        auth.m_qop = c.qop;
        // The count is set in all rows, yet it is expected only in the one with a qop. The rows
        // without one show that nc depends on the chosen protection and not on the field being
        // filled.
        auth.m_nc = "00000001";
        auth.m_cnonce = *c.qop != '\0' ? "c1" : "";
        // The line must be replaced, not appended to; leftover text would stand in front of the
        // header name.
        std::string line = "stale";
        auth.buildAuthorizationHeader(line);
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

// A subscription dialog's endpoint is found by the number of its party:
// the subscriber of a network SUBSCRIBE, the display name of one the
// switch opened; other dialogs have none.
TEST(SipDialogRouteData, ASubscriptionDialogFindsItsEndpointByItsPartysNumber)
{
    // The counter gives each run of this test within one process a new database file, so a
    // repeated run does not meet the endpoint provisioned before.
    static int n = 0;
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_subsc_ep_") + "/x" + std::to_string(++n) + ".db");
    XLA::Endpoint ep;
    ep.m_epId = 52;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    // The number 2052 is the only alias, and it leads to endpoint 52; 2099 is known nowhere and
    // serves as the number that must find nothing.
    ASSERT_EQ(XLA::xlaProvisionAlias("2052", XLA::XLA_ALIAS_KIND_NAME, 52), 0);
    // In the two rows expecting 0 for a subscription, the right number stands in the field that
    // must not be used. Reading the wrong field would give 52 there. The INVITE dialog has it in
    // both fields and still finds none, because its type rules out the lookup.
    struct
    {
        int32_t type;
        const char* dn;
        const char* display;
        int32_t epId;
    } const cases[] = {
        {DIALOG_TYPE_NET_SUBSCRIBE, "2052", "", 52},  {DIALOG_TYPE_NET_SUBSCRIBE, "2099", "2052", 0},
        {DIALOG_TYPE_OZMI_SUBSCRIBE, "", "2052", 52}, {DIALOG_TYPE_OZMI_SUBSCRIBE, "2052", "2099", 0},
        {DIALOG_TYPE_INVITE, "2052", "2052", 0},
    };
    for (const auto& c : cases)
    {
        cSipDialogBase dialog;
        dialog.m_dialogType = c.type;
        dialog.setSubscriberDn(c.dn);
        dialog.setRemoteDisplayName(c.display);
        EXPECT_EQ(dialog.getEpIdFromSubscDlg(), c.epId) << c.type << " " << c.dn << " " << c.display;
    }
    XLA::xlaSetDbPath("");
}

TEST(SipDialogEntryHelpers, CallEngineMessagesMapToTheirSipEvents)
{
    // The value 214 is both the event of a setup and the fallback: unlisted types, -1 and a null
    // message all give it. A caller can therefore not tell an unknown message from a setup by this
    // value.
    const struct
    {
        int32_t type;
        int32_t id;
    } cases[] = {
        {UCE_MSGTYPE_ADDRCOMPL, 202}, {UCE_MSGTYPE_ANSWER, 203}, {UCE_MSGTYPE_RELEASE, 204},
        {UCE_MSGTYPE_MEDIAINFO, 207}, {UCE_MSGTYPE_PROGRESS, 209}, {UCE_MSGTYPE_SETUP, 214},
        {4, 214}, {8, 214}, {9, 214}, {10, 214}, {12, 214}, {14, 214}, {-1, 214},
    };
    for (const auto& c : cases)
    {
        cUceBaseMsg msg{};
        msg.m_messageId = c.type;
        EXPECT_EQ(sipGetUceEventId(&msg), c.id) << c.type;
    }
    EXPECT_EQ(sipGetUceEventId(nullptr), 214);
}

TEST(SipDialogEntryHelpers, RequestIdsAndDirectedPickup)
{
    // The method is put into the request line and into CSeq, so that the two agree. An extra
    // header must bring its own CRLF, as it is placed directly before Content-Length.
    const auto request = [](const std::string& method, const std::string& extra = "") {
        return sipctxtest::parsedMsg(method + " sip:2002@192.0.2.1 SIP/2.0\r\n"
                                              "Via: SIP/2.0/UDP 192.0.2.30;branch=z9hG4bK-id\r\n"
                                              "From: <sip:2001@192.0.2.30>;tag=f\r\nTo: <sip:2002@192.0.2.1>\r\n"
                                              "Call-ID: id@h\r\nCSeq: 1 " +
                                     method + "\r\nMax-Forwards: 70\r\n" + extra + "Content-Length: 0\r\n\r\n");
    };
    // UPDATE, CANCEL and BYE have events of their own; INVITE and INFO both end in the general
    // request event.
    struct
    {
        const char* method;
        int32_t id;
    } const cases[] = {
        {"UPDATE", cSipEvent::eUpdateReceived}, {"CANCEL", cSipEvent::eCancelReceived},
        {"BYE", cSipEvent::eByeReceived},       {"INVITE", cSipEvent::eRequest},
        {"INFO", cSipEvent::eRequest},
    };
    for (const auto& c : cases)
    {
        auto msg = request(c.method);
        EXPECT_EQ(sipGetRequestId(&msg->sip), c.id) << c.method;
    }
    // A response is classed by its status, not by the method in its CSeq: this one names INVITE
    // and still gives the 1XX event.
    auto ringing = sipctxtest::parsedMsg("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 192.0.2.30;branch=z9hG4bK-id\r\n"
                                         "From: <sip:2001@192.0.2.30>;tag=f\r\nTo: <sip:2002@192.0.2.1>;tag=t\r\n"
                                         "Call-ID: id@h\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(sipGetRequestId(&ringing->sip), cSipEvent::e1XXResponse);

    // Only the value dir_pick marks a directed pickup. Another value in the same header, a request
    // without the header and a null message all give false.
    auto pickup = request("INVITE", "X-Brandel-Call-Type: dir_pick\r\n");
    EXPECT_TRUE(isCPUDMsg(&pickup->sip));
    auto secure = request("INVITE", "X-Brandel-Call-Type: st-secure\r\n");
    EXPECT_FALSE(isCPUDMsg(&secure->sip));
    auto plain = request("INVITE");
    EXPECT_FALSE(isCPUDMsg(&plain->sip));
    EXPECT_FALSE(isCPUDMsg(nullptr));
}
