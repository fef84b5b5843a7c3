// The written text of elements, byte for byte, in both tag forms: entities in
// texts and values, empty elements and texts, CDATA, prefixes and
// namespaces, every control character, the size bound, and the trees whose
// writing is left to pugixml. Each text is checked against pugixml's own raw
// save of the same tree (renamed to short names for the short form), and
// the plainer ones against the text spelled out as well.
#include "CstaXml.h"
#include "CstaXmlReferenceText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class CstaXmlWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    }
    void TearDown() override { CleanupCstaRules(); }
};

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

using cstaxmltest::pugixmlText;

std::unique_ptr<cElementBase> parsed(const std::string& text)
{
    std::unique_ptr<cElementBase> e;
    EXPECT_EQ(cElementBase::Parse(text.data(), text.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK) << text;
    return e;
}

// Both forms of the element against pugixml's text; the written texts back.
std::pair<std::string, std::string> expectSameAsPugixml(const cElementBase& e, const std::string& what)
{
    std::string full;
    std::string brief;
    EXPECT_TRUE(e.BuildToXML(full, true, 1 << 20)) << what;
    EXPECT_TRUE(e.BuildToXML(brief, false, 1 << 20)) << what;
    EXPECT_EQ(full, pugixmlText(e, true)) << what;
    EXPECT_EQ(brief, pugixmlText(e, false)) << what;
    return {full, brief};
}
} // namespace

// Parsed texts: what each writes in the long and the short form.
TEST_F(CstaXmlWriter, ParsedTextsWriteAsPugixmlWritesThem)
{
    const char* const ns = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    struct
    {
        std::string text;
        std::string full;   // the long form after the declaration ("" not spelled out)
        std::string brief;  // the short form after the declaration ("" not spelled out)
    } const cases[] = {
        // empty elements, an element with an empty text, attributes in order
        {"<MonitorStart a='1' b=\"2\"><monitorObject/><deviceObject></deviceObject></MonitorStart>",
         "<MonitorStart a=\"1\" b=\"2\"><monitorObject/><deviceObject/></MonitorStart>",
         "<MS a=\"1\" b=\"2\"><mO/><dO/></MS>"},
        // entities in a text: & < > written back, quotes as they are
        {"<MonitorStart><deviceObject>a&amp;b&lt;c&gt;d&quot;e&apos;f</deviceObject></MonitorStart>",
         "<MonitorStart><deviceObject>a&amp;b&lt;c&gt;d\"e'f</deviceObject></MonitorStart>",
         "<MS><dO>a&amp;b&lt;c&gt;d\"e'f</dO></MS>"},
        // ... and in a value: & < " written as entities, > and ' as they are
        {"<MonitorStart v=\"&amp;&lt;&gt;&quot;'\" w='\"'/>",
         "<MonitorStart v=\"&amp;&lt;>&quot;'\" w=\"&quot;\"/>", "<MS v=\"&amp;&lt;>&quot;'\" w=\"&quot;\"/>"},
        // tab, LF and CR kept in a text, written as references in a value
        {"<MonitorStart v=\"&#9;&#10;&#13;\">a&#9;b&#10;c&#13;d</MonitorStart>",
         "<MonitorStart v=\"&#09;&#10;&#13;\">a\tb\nc\rd</MonitorStart>", "<MS v=\"&#09;&#10;&#13;\">a\tb\nc\rd</MS>"},
        // a default namespace and prefixed elements: the short form keeps
        // the prefix and shortens the local name after the first colon
        {std::string("<csta:MonitorStart xmlns:csta=\"") + ns +
             "\"><csta:monitorObject><x:y:deviceObject>1</x:y:deviceObject></csta:monitorObject></csta:MonitorStart>",
         std::string("<csta:MonitorStart xmlns:csta=\"") + ns +
             "\"><csta:monitorObject><x:y:deviceObject>1</x:y:deviceObject></csta:monitorObject></csta:MonitorStart>",
         std::string("<csta:MS xmlns:csta=\"") + ns + "\"><csta:mO><x:y:deviceObject>1</x:y:deviceObject></csta:mO></csta:MS>"},
        // names without a short form stay; a short-form text reads in long
        {"<MS><mO><unknownThing a=\"x\">t</unknownThing></mO></MS>",
         "<MonitorStart><monitorObject><unknownThing a=\"x\">t</unknownThing></monitorObject></MonitorStart>",
         "<MS><mO><unknownThing a=\"x\">t</unknownThing></mO></MS>"},
        // CDATA as its own section, a "]]>" inside split over two
        {"<MonitorStart><deviceObject><![CDATA[a<b&c]]></deviceObject><x><![CDATA[p]]]]><![CDATA[>q]]></x>"
         "<y><![CDATA[]]></y></MonitorStart>",
         "<MonitorStart><deviceObject><![CDATA[a<b&c]]></deviceObject><x><![CDATA[p]]]]><![CDATA[>q]]></x>"
         "<y><![CDATA[]]></y></MonitorStart>",
         ""},
        // mixed content, multi-byte UTF-8, the declaration of the input dropped
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><MonitorStart>a<deviceObject>M\xc3\xbcller \xe2\x82\xac</deviceObject>b"
         "<monitorObject/>c</MonitorStart>",
         "<MonitorStart>a<deviceObject>M\xc3\xbcller \xe2\x82\xac</deviceObject>b<monitorObject/>c</MonitorStart>", ""},
    };
    for (const auto& c : cases)
    {
        const auto e = parsed(c.text);
        ASSERT_NE(e, nullptr);
        const auto [full, brief] = expectSameAsPugixml(*e, c.text);
        if (!c.full.empty())
        {
            EXPECT_EQ(full, kDecl + c.full) << c.text;
        }
        if (!c.brief.empty())
        {
            EXPECT_EQ(brief, kDecl + c.brief) << c.text;
        }
    }
}

// Built trees reach what no parsed text holds: every byte value in a text
// and in a value, empty names, empty texts, a text set twice.
TEST_F(CstaXmlWriter, BuiltTreesWriteAsPugixmlWritesThem)
{
    std::string every;
    for (int c = 1; c < 256; ++c)
        every.push_back(static_cast<char>(c));
    auto e = cElementBase::Create(cstatag::MonitorStart, GetCSTATags());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->SetData("monitorObject/deviceObject", every));
    e->Root().append_attribute("all").set_value(every.c_str());
    e->Root().append_attribute("");  // no name, no value
    e->Root().append_child("");      // an element without a name
    ASSERT_TRUE(e->SetData("callID", ""));
    ASSERT_TRUE(e->SetData("vex:deviceObject", "1"));
    ASSERT_TRUE(e->SetData("vex:deviceObject", "2"));
    const auto [full, brief] = expectSameAsPugixml(*e, "built");
    EXPECT_NE(full.find("<:anonymous/>"), std::string::npos) << full;
    EXPECT_NE(full.find(" :anonymous=\"\""), std::string::npos) << full;
    EXPECT_NE(full.find("<callID></callID>"), std::string::npos) << "an empty text is still a child: " << full;
    EXPECT_NE(brief.find("<cI></cI><vex:dO>1</vex:dO><vex:dO>2</vex:dO>"), std::string::npos) << brief;
    EXPECT_NE(full.find("&#01;&#02;"), std::string::npos) << full;
    EXPECT_NE(full.find("&#31; !&quot;#$%&amp;'"), std::string::npos) << "the value: " << full;
    EXPECT_NE(full.find("&#31; !\"#$%&amp;'"), std::string::npos) << "the text: " << full;

    // A namespace set on a created element is its first attribute.
    auto created = cElementBase::Create(cstatag::MonitorStop, GetCSTATags(), XMLNS_ECMA354);
    ASSERT_NE(created, nullptr);
    created->Root().append_attribute("x").set_value("1");
    const auto texts = expectSameAsPugixml(*created, "created");
    EXPECT_EQ(texts.first, std::string(kDecl) + "<MonitorStop xmlns=\"" + XMLData::NameSpaceStr(XMLNS_ECMA354) +
                               "\" x=\"1\"/>");
}

// Comments, processing instructions and declarations inside the tree are
// rare (a program puts them there, parsing drops them): pugixml writes
// them, so the text is the same as ever.
TEST_F(CstaXmlWriter, OtherKindsOfNodeAreWrittenByPugixml)
{
    struct
    {
        pugi::xml_node_type kind;
        bool inElement;  // else before the root element
    } const cases[] = {
        {pugi::node_comment, true},
        {pugi::node_pi, true},
        {pugi::node_comment, false},
        {pugi::node_declaration, false},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(c.kind) + (c.inElement ? " in the element" : " before it");
        auto e = parsed("<MonitorStart><monitorObject>a&amp;b</monitorObject><z/></MonitorStart>");
        ASSERT_NE(e, nullptr);
        pugi::xml_node at = e->GetNode("monitorObject");
        pugi::xml_node n = c.inElement ? at.insert_child_after(c.kind, at.first_child())
                                       : e->Root().parent().prepend_child(c.kind);
        ASSERT_TRUE(n) << what;
        if (c.kind == pugi::node_comment)
            n.set_value("note <&>");
        else
            n.set_name(c.kind == pugi::node_pi ? "target" : "xml");
        const auto [full, brief] = expectSameAsPugixml(*e, what);
        EXPECT_NE(brief.find("<mO>a&amp;b"), std::string::npos) << brief;
        std::string bounded = "stale";
        EXPECT_FALSE(e->BuildToXML(bounded, true, full.size() - 1)) << what;
        EXPECT_TRUE(bounded.empty()) << what;
    }
}

// The bound is on the whole text with its declaration, in either form: a
// text of exactly the bound goes, one byte less refuses it with nothing
// written, wherever in the tree the bound falls.
TEST_F(CstaXmlWriter, TheBoundRefusesALongerTextWithNothingWritten)
{
    auto e = parsed("<MonitorStart a=\"&quot;&quot;\"><monitorObject><deviceObject>x&amp;y</deviceObject>"
                    "</monitorObject></MonitorStart>");
    ASSERT_NE(e, nullptr);
    for (bool longTags : {true, false})
    {
        std::string whole;
        ASSERT_TRUE(e->BuildToXML(whole, longTags));
        for (std::size_t bound = 0; bound <= whole.size(); ++bound)
        {
            std::string out = "stale";
            EXPECT_EQ(e->BuildToXML(out, longTags, bound), bound == whole.size()) << bound;
            EXPECT_EQ(out, bound == whole.size() ? whole : "") << bound;
        }
    }
}

// The fuzz corpus and the CTI texts of the tests beside it write as
// pugixml writes them.
TEST_F(CstaXmlWriter, CorpusTextsWriteAsPugixmlWritesThem)
{
    int seen = 0;
    for (const auto& f : std::filesystem::directory_iterator(CSTA_XML_CORPUS))
    {
        std::ifstream in(f.path());
        std::stringstream text;
        text << in.rdbuf();
        const auto e = parsed(text.str());
        ASSERT_NE(e, nullptr) << f.path();
        expectSameAsPugixml(*e, f.path().string());
        ++seen;
    }
    EXPECT_GT(seen, 0);
}
