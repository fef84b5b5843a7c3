// Parsing under limits, paths, tag forms and namespaces of CSTA elements.
#include "CstaXml.h"

#include <gtest/gtest.h>

#include "OpRtt.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class CstaXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    }
    void TearDown() override { CleanupCstaRules(); }

    eXmlStatus parse(const std::string& text, std::unique_ptr<cElementBase>& e, const sXmlLimits& l = {})
    {
        return cElementBase::Parse(text.data(), text.size(), GetCSTATags(), l, e);
    }
};

const char* const MAKE_CALL =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<MakeCall xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\">"
    "<callingDevice>+4930123</callingDevice><calledDirectoryNumber>+4930999</calledDirectoryNumber>"
    "</MakeCall>";

std::string nested(int depth)
{
    std::string s = "<MonitorStart>";
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s + "</MonitorStart>";
}
} // namespace

TEST_F(CstaXml, ParsesAKnownRootIntoItsTypedElement)
{
    std::unique_ptr<cElementBase> e;
    ASSERT_EQ(parse(MAKE_CALL, e), XML_OK);
    EXPECT_EQ(e->GetTagId(), GetCSTATags().GetIdFromString("MakeCall"));
    EXPECT_TRUE(e->WasLongTags());
    std::string v;
    ASSERT_TRUE(e->GetData("calledDirectoryNumber", v));
    EXPECT_EQ(v, "+4930999");
    EXPECT_FALSE(e->GetData("callToBeCleared/callID", v));
    EXPECT_EQ(XMLData::NameSpaceIndex(e->NameSpaceOf("callingDevice").c_str()), XMLNS_ECMA323_ED4);
}

TEST_F(CstaXml, RefusesHostileOrOversizedDocuments)
{
    sXmlLimits small;
    small.maxBytes = 200;
    small.maxElements = 5;
    small.maxAttributes = 2;
    small.maxText = 8;
    small.maxDepth = 4;
    const struct
    {
        std::string text;
        eXmlStatus status;
    } cases[] = {
        {"", XML_EMPTY},
        {std::string(201, ' '), XML_TOO_LARGE},
        {std::string("<MonitorStart>\0</MonitorStart>", 29), XML_NUL},
        {"<!DOCTYPE MonitorStart [<!ENTITY a \"aaaa\">]><MonitorStart>&a;</MonitorStart>", XML_DOCTYPE},
        {"<!DOCTYPE MonitorStart SYSTEM \"http://127.0.0.1/x.dtd\"><MonitorStart/>", XML_DOCTYPE},
        {"<MonitorStart><a></MonitorStart>", XML_MALFORMED},
        {"<MonitorStart/><MonitorStop/>", XML_MALFORMED},
        {"just text", XML_MALFORMED},
        {nested(4), XML_TOO_DEEP},
        {"<MonitorStart><a/><a/><a/><a/><a/></MonitorStart>", XML_TOO_MANY_ELEMENTS},
        {"<MonitorStart a='1' b='2' c='3'/>", XML_TOO_MANY_ATTRIBUTES},
        {"<MonitorStart>123456789</MonitorStart>", XML_TEXT_TOO_LONG},
        {"<MonitorStart a='123456789'/>", XML_TEXT_TOO_LONG},
        {"<NoSuchRequest/>", XML_UNKNOWN_ROOT},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<cElementBase> e;
        EXPECT_EQ(parse(c.text, e, small), c.status) << c.text;
        EXPECT_EQ(e, nullptr);
    }
    std::unique_ptr<cElementBase> e;
    EXPECT_EQ(parse(nested(2), e, small), XML_OK);
}

TEST_F(CstaXml, UndeclaredEntitiesAreNeverExpanded)
{
    std::unique_ptr<cElementBase> e;
    ASSERT_EQ(parse("<MonitorStart><monitorObject>&lt;x&gt;&xxe;</monitorObject></MonitorStart>", e), XML_OK);
    std::string v;
    ASSERT_TRUE(e->GetData("monitorObject", v));
    EXPECT_EQ(v, "<x>&xxe;");
}

TEST_F(CstaXml, ShortAndLongTagFormsRoundTrip)
{
    std::unique_ptr<cElementBase> e;
    ASSERT_EQ(parse(MAKE_CALL, e), XML_OK);
    std::string brief, full;
    ASSERT_TRUE(e->BuildToXML(brief, false));
    ASSERT_TRUE(e->BuildToXML(full, true));
    const NameSpaceLookupTable& t = GetCSTATags();
    EXPECT_NE(brief.find(std::string("<") + t.ShortFromLong("MakeCall") + " "), std::string::npos) << brief;
    EXPECT_EQ(brief.find("callingDevice"), std::string::npos) << brief;
    EXPECT_NE(full.find("<callingDevice>+4930123</callingDevice>"), std::string::npos) << full;
    EXPECT_EQ(full.rfind("<?xml", 0), 0u);

    bool isLong = true;
    EXPECT_EQ(IdentifyXML(brief.data(), brief.size(), isLong, t), e->GetTagId());
    EXPECT_FALSE(isLong);
    EXPECT_EQ(IdentifyXML(full.data(), full.size(), isLong, t), e->GetTagId());
    EXPECT_TRUE(isLong);

    std::unique_ptr<cElementBase> back;
    ASSERT_EQ(parse(brief, back), XML_OK);
    EXPECT_FALSE(back->WasLongTags());
    std::string v;
    ASSERT_TRUE(back->GetData("callingDevice", v));
    EXPECT_EQ(v, "+4930123");
    std::string again;
    ASSERT_TRUE(back->BuildToXML(again, true));
    EXPECT_EQ(again, full);
}

TEST_F(CstaXml, BuildsChangesAndBoundsAnElement)
{
    auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->SetData("systemResourceAvailability", "resourceLimitExceeded"));
    std::string out;
    ASSERT_TRUE(e->BuildToXML(out, true));
    EXPECT_NE(out.find("<CSTAErrorCode xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\">"
                       "<systemResourceAvailability>resourceLimitExceeded</systemResourceAvailability>"
                       "</CSTAErrorCode>"),
              std::string::npos)
        << out;
    EXPECT_FALSE(e->BuildToXML(out, true, out.size() - 1));
    EXPECT_TRUE(out.empty());

    auto copy = e->Clone();
    EXPECT_TRUE(copy->RemoveElement("systemResourceAvailability"));
    EXPECT_FALSE(copy->RemoveElement("systemResourceAvailability"));
    EXPECT_FALSE(copy->RemoveElement(""));
    EXPECT_TRUE(e->HasElement("systemResourceAvailability"));

    ASSERT_TRUE(e->SetData("extensions/privateData/private/a", "1"));
    e->AddElement("extensions/privateData/private/a").text().set("2");
    EXPECT_EQ(e->CountElements("extensions/privateData/private", "a"), 2);
    std::string v;
    ASSERT_TRUE(e->GetDataByIndex("extensions/privateData/private", "a", 1, v));
    EXPECT_EQ(v, "2");
    EXPECT_EQ(cElementBase::Create(999999, GetCSTATags()), nullptr);
}

// Paths as the builders write them: empty parts skipped, parents found or
// made, the last part always a new element, names of any length.
TEST_F(CstaXml, AddedElementsFollowThePathParts)
{
    const std::string longName(120, 'n');
    struct
    {
        std::vector<std::string> adds;
        std::string built;
    } const cases[] = {
        {{"a/b", "a/b"}, "<a><b/><b/></a>"},
        {{"/a//b/", "a/c"}, "<a><b/><c/></a>"},
        {{"a", "a/b"}, "<a><b/></a>"},
        {{"a/" + longName + "/c"}, "<a><" + longName + "><c/></" + longName + "></a>"},
        {{"", "//"}, ""},
    };
    for (const auto& c : cases)
    {
        auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags());
        ASSERT_NE(e, nullptr);
        for (const std::string& path : c.adds)
            EXPECT_TRUE(e->AddElement(path)) << path;
        std::string out;
        ASSERT_TRUE(e->BuildToXML(out, true));
        const std::size_t open = out.find('>', out.find("<CSTAErrorCode"));
        const std::size_t close = out.rfind("</CSTAErrorCode>");
        const std::string inner = close == std::string::npos ? "" : out.substr(open + 1, close - open - 1);
        EXPECT_EQ(inner, c.built) << out;
    }
    auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags());
    ASSERT_TRUE(e->SetData("x/y", std::string_view("ab\0cd", 5)));
    std::string v;
    ASSERT_TRUE(e->GetData("x/y", v));
    EXPECT_EQ(v, "ab") << "a value ends at its first NUL";
}

// SetData in its one walk ends on the element that GetNode finds, else on
// the one AddElement makes, and the paths match a child by its whole local
// name whatever its prefix: each case is applied both ways to the same
// document and the two documents must read the same.
TEST_F(CstaXml, SetDataEndsWhereALookUpOrAnAddWould)
{
    const std::string doc = "<CSTAErrorCode xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\""
                            " xmlns:v=\"urn:v\"><a><ab/><v:b>1</v:b><b>2</b></a><v:x:y>3</v:x:y><ab/></CSTAErrorCode>";
    struct
    {
        std::string path;
        const char* found;  // the text there before, or null when the path is missing
    } const cases[] = {
        {"a/b", "1"},         // the first of that local name, prefixed or not
        {"a/v:b", nullptr},   // a prefix in the path is no local name of it
        {"x:y", "3"},         // the local part is what follows the first colon
        {"y", nullptr},       // ... not the last part of it
        {"a", ""},            // a parent's own text is its children's none
        {"a/a", nullptr},     // a local name that begins another one is not it
        {"ab", ""},           // one that another begins
        {"a/b/c/d", nullptr}, // missing from a level on: the rest made
        {"/a//ab/", ""},      // empty parts skipped
        {"", ""},             // the root
        {std::string("a\0b", 3), nullptr},  // a NUL in a name matches nothing
        {"q/r", nullptr},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<cElementBase> one;
        std::unique_ptr<cElementBase> two;
        ASSERT_EQ(parse(doc, one), XML_OK);
        ASSERT_EQ(parse(doc, two), XML_OK);
        pugi::xml_node at = two->GetNode(c.path);
        EXPECT_EQ(static_cast<bool>(at), c.found != nullptr) << c.path;
        if (at)
        {
            EXPECT_STREQ(at.text().get(), c.found) << c.path;
        }
        else
        {
            at = two->AddElement(c.path);
        }
        ASSERT_TRUE(at) << c.path;
        ASSERT_TRUE(at.text().set("set"));
        ASSERT_TRUE(one->SetData(c.path, "set")) << c.path;
        std::string a;
        std::string b;
        ASSERT_TRUE(one->BuildToXML(a, true));
        ASSERT_TRUE(two->BuildToXML(b, true));
        EXPECT_EQ(a, b) << c.path;
        EXPECT_NE(a.find(">set<"), std::string::npos) << a;
    }
    // Counting and indexing use the same local-name match.
    std::unique_ptr<cElementBase> e;
    ASSERT_EQ(parse(doc, e), XML_OK);
    EXPECT_EQ(e->CountElements("a", "b"), 2);
    EXPECT_EQ(e->CountElements("a", "a"), 0);
    std::string v;
    ASSERT_TRUE(e->GetDataByIndex("a", "b", 1, v));
    EXPECT_EQ(v, "2");
}

TEST_F(CstaXml, VendorNamespaceIsMatchedByUriNotPrefix)
{
    XMLData::SetVendorNameSpace("urn:test:vendor");
    std::unique_ptr<cElementBase> e;
    ASSERT_EQ(parse("<MonitorStart><extensions><privateData><private>"
                    "<zz:reason xmlns:zz=\"urn:test:vendor\">x</zz:reason>"
                    "<vex:flag xmlns:vex=\"urn:other\">y</vex:flag>"
                    "</private></privateData></extensions></MonitorStart>",
                    e),
              XML_OK);
    EXPECT_EQ(XMLData::NameSpaceIndex(e->NameSpaceOf("extensions/privateData/private/reason").c_str()),
              XMLNS_VENDOR);
    EXPECT_EQ(XMLData::NameSpaceIndex(e->NameSpaceOf("extensions/privateData/private/flag").c_str()), XMLNS_NONE);
    XMLData::SetVendorNameSpace("");
    EXPECT_STREQ(XMLData::NameSpaceStr(XMLNS_VENDOR), XMLData::DefaultVendorNameSpace());
}

// An alternative text (a SIP address) stands in for a number that is not
// known or too short to be one; otherwise the number is written, never the
// second number.
TEST_F(CstaXml, DeviceWriterTakesTheAlternativeOnlyForAnUnusableNumber)
{
    const struct
    {
        const char* number;
        const char* second;
        const char* alternative;
        const char* written;
    } cases[] = {
        {"notKnown", nullptr, "sip:4100@example.invalid", "sip:4100@example.invalid"},
        {"notKnown", nullptr, nullptr, "notKnown"},
        {"7", nullptr, "sip:7@example.invalid", "sip:7@example.invalid"},
        {"+4930123", nullptr, "sip:x@example.invalid", "+4930123"},
        {nullptr, "30123", "sip:y@example.invalid", "sip:y@example.invalid"},
        {"", "30123", nullptr, ""},
        {"notKnown", "30123", "sip:z@example.invalid", "sip:z@example.invalid"},
    };
    for (const auto& c : cases)
    {
        DeviceInSFRFormatWriter w;
        w.SetDisplay(false);
        w.SetDevice(c.number, c.second, c.alternative);
        EXPECT_EQ(w.Text(), c.written) << (c.number != nullptr ? c.number : "(none)");
    }
}

TEST_F(CstaXml, DeviceWriterPrefersTheNumberAndShowsTheName)
{
    DeviceInSFRFormatWriter w;
    w.SetDevice(nullptr, "", "+4930123");
    w.SetDn("30123");
    w.SetName("Desk");
    EXPECT_EQ(w.Text(), "\"Desk\" <+4930123>");
    w.SetDisplay(false);
    EXPECT_EQ(w.Text(), "+4930123");
    // Without a number the writer keeps the one it has.
    w.SetDevice(nullptr, nullptr, nullptr);
    EXPECT_EQ(w.Text(), "+4930123");
    // An empty number leaves the DN to be written.
    w.SetDevice("", nullptr, nullptr);
    EXPECT_EQ(w.Text(), "30123");
}

// The stored form of a device reads back into a writer and writes out the
// same text again, name, number and UID taken apart on the way.
TEST_F(CstaXml, DeviceWriterReadsBackItsStoredForm)
{
    struct
    {
        const char* stored;
        const char* name;
        const char* number;
        const char* uid;
    } cases[] = {
        {"+4930123", "", "+4930123", ""},
        {"\"Desk\" <+4930123>", "Desk", "+4930123", ""},
        {"sip:1000@x;uid=ABCDEF", "", "sip:1000@x;uid=ABCDEF", "ABCDEF"},
        {"\"A B\" <sip:1000@x;uid=12;tag=1>", "A B", "sip:1000@x;uid=12;tag=1", "12"},
        {"\"unclosed <1000", "", "\"unclosed <1000", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
    {
        DeviceInSFRFormatWriter w;
        w.SetUid("stale");
        ASSERT_TRUE(w.ParseDeviceString(c.stored, true)) << c.stored;
        EXPECT_EQ(w.Name(), c.name) << c.stored;
        EXPECT_EQ(w.Number(), c.number) << c.stored;
        EXPECT_EQ(w.Uid(), c.uid) << c.stored;
        EXPECT_EQ(w.WriteDataToXMLWithDisplayDeviceId(), c.stored);
    }
    DeviceInSFRFormatWriter w;
    w.SetName("Desk");
    EXPECT_FALSE(w.ParseDeviceString(nullptr, true));
    EXPECT_EQ(w.Name(), "Desk") << "a null text changes nothing";
    // Without a parsed identifier the stored form shows the name.
    w.SetDisplay(false);
    w.SetDevice("+4930123", nullptr, nullptr);
    EXPECT_EQ(w.WriteDataToXMLWithDisplayDeviceId(), "\"Desk\" <+4930123>");
    EXPECT_EQ(w.Text(), "+4930123");
}

// A refused text leaves a WARNING line in the library's own trace facility
// once the program has registered it, and nothing while the flag is off.
TEST_F(CstaXml, RefusedTextsAreTracedUnderTheLibrarysFacility)
{
    char dir[] = "/tmp/cstaxml_traceXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    ::setenv("VYT_LOG_DIR", dir, 1);
    ASSERT_EQ(OpRttInit(-1, "xmltrace"), 0);
    OpRttReopen();
    sTlsTraceObj& t = GetTlsTraceObj();
    ASSERT_EQ(OpRttRegFacility(&t.traceId, t.facility), 0);
    const auto lines = [] {
        std::ifstream in(OpRttTraceFilePath());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    };
    std::unique_ptr<cElementBase> e;
    ASSERT_EQ(OpRttSetFacilityMask(t.traceId, 0), 0);
    EXPECT_EQ(parse("<!DOCTYPE x><MakeCall/>", e), XML_DOCTYPE);
    EXPECT_TRUE(lines().empty());
    ASSERT_EQ(OpRttSetFacilityMask(t.traceId, t.flagOf(1)), 0);
    EXPECT_EQ(parse("<!DOCTYPE x><MakeCall/>", e), XML_DOCTYPE);
    EXPECT_EQ(parse(MAKE_CALL, e), XML_OK);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(std::string("refused: ") + XmlStatusName(XML_DOCTYPE)), std::string::npos) << got[0];
    OpRttDeRegFacility(t.traceId);
    t.traceId = -1;
    OpRttReopen();
    ::unsetenv("VYT_LOG_DIR");
    std::filesystem::remove_all(dir);
}

// A device that is a SIP address is shown with the "sip:" scheme to an
// application that wants SIP URIs and without it to one that does not;
// numbers, other texts and a "sips:" address stay as they are.
TEST_F(CstaXml, SipAddressesOfDevicesAreShownAsTheApplicationWantsThem)
{
    const struct
    {
        const char* element;     // the device element of a DeliveredEvent, with its text
        const char* withSip;     // what the element reads for an application that wants SIP URIs
        const char* withoutSip;  // and for one that does not
    } cases[] = {
        {"<callingDevice>sip:alice@example.com</callingDevice>", "sip:alice@example.com", "alice@example.com"},
        {"<callingDevice>alice@example.com</callingDevice>", "sip:alice@example.com", "alice@example.com"},
        {"<callingDevice>\"Alice\" &lt;sip:alice@example.com&gt;</callingDevice>", "\"Alice\" <sip:alice@example.com>",
         "\"Alice\" <alice@example.com>"},
        {"<callingDevice>\"Alice\" &lt;alice@example.com&gt;</callingDevice>", "\"Alice\" <sip:alice@example.com>",
         "\"Alice\" <alice@example.com>"},
        {"<callingDevice>+4930123</callingDevice>", "+4930123", "+4930123"},
        {"<callingDevice>sips:bob@example.com</callingDevice>", "sips:bob@example.com", "sips:bob@example.com"},
        {"<callingDevice>SIP:bob@example.com</callingDevice>", "sip:SIP:bob@example.com", "SIP:bob@example.com"},
        {"<cause>sip:bob@example.com</cause>", "sip:bob@example.com", "sip:bob@example.com"},
        {"<connection><callID>1</callID><deviceID>bob@example.com</deviceID></connection>", "sip:bob@example.com",
         "bob@example.com"},
        {"<alertingDevice><deviceIdentifier>sip:bob@x</deviceIdentifier></alertingDevice>", "sip:bob@x", "bob@x"},
    };
    for (const auto& c : cases)
    {
        for (const bool without : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.element << (without ? " without" : " with"));
            std::unique_ptr<cElementBase> e;
            ASSERT_EQ(parse(std::string("<DeliveredEvent>") + c.element + "</DeliveredEvent>", e), XML_OK);
            // Shown the other way first: the change is made both ways in place.
            e->DoDisplaySipUriInElements(!without);
            e->DoDisplaySipUriInElements(without);
            pugi::xml_node n = e->Root().first_child();
            while (n.first_child() && n.first_child().type() == pugi::node_element)
                n = n.last_child();
            EXPECT_STREQ(n.text().get(), without ? c.withoutSip : c.withSip);
        }
    }
    // An element read in the short tag form names its devices by short names.
    std::unique_ptr<cElementBase> s;
    const char* shortName = GetCSTATags().GetShortStringFromId(GetCSTATags().GetIdFromString("callingDevice"));
    ASSERT_NE(shortName, nullptr);
    const char* root = GetCSTATags().GetShortStringFromId(GetCSTATags().GetIdFromString("DeliveredEvent"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(parse(std::string("<") + root + "><" + shortName + ">sip:bob@x</" + shortName + "></" + root + ">", s),
              XML_OK);
    ASSERT_FALSE(s->WasLongTags());
    s->DoDisplaySipUriInElements(true);
    EXPECT_STREQ(s->Root().first_child().text().get(), "bob@x");
}
