// The keyset-info body reader: a whole body, the keyword tables, and the
// checks that stop it with their error texts.
#include "sipXmlKeysetInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Feeds cSipXmlKeysetInfo bodies built from a shared head, a keyset data block and an optional
// dialog, then compares the fields it filled or the check number in its error text. The reader
// returns 0 for a body it accepts and 1 otherwise, and checkOf tells which check spoke. The tests
// share only constant texts and helpers and take a new reader object for each body, so no result
// depends on an earlier decode.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n"
                          "<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\"\r\n"
                          " version=\"7\" entity=\"sip:2001@192.0.2.10\">\r\n";

// The dialog goes after the keyset data and before the closing tag. Neither part is checked or
// completed here, so a case can pass a broken or unclosed piece through unchanged.
std::string body(const std::string& data, const std::string& dialog = "")
{
    return kHead + data + dialog + "</keyset-info>\r\n";
}

// The quotation marks are part of the element text: the reader wants "active" with them, and
// without them it stops with check 608.
const std::string kData = "  <ki-data>\r\n    <ki-state>\"active\"</ki-state>\r\n"
                          "    <ki-event>\"manual-hold\"</ki-event>\r\n  </ki-data>\r\n";

int decode(cSipXmlKeysetInfo& info, const std::string& text)
{
    return info.decodeXml_r(text.c_str(), static_cast<int>(text.size()));
}

// The number of the check in an error text ("xml[N]: ...").
int checkOf(const cSipXmlKeysetInfo& info)
{
    int n = 0;
    // For a text that begins "xml[608]" sscanf converts one number and 608 comes back; a text of
    // another form gives 0, which no case expects.
    return std::sscanf(info.m_error, "xml[%d]", &n) == 1 ? n : 0;
}
} // namespace

TEST(KeysetInfoXml, WholeBodyWithAPrefixedDialog)
{
    // The event keyword here starts with the whole of another one, manual-hold, so the body shows
    // whether the reader takes the longer match (5) or stops at the shorter (3).
    const std::string data = "  <ki-data>\r\n    <ki-state>\"holding\"</ki-state>\r\n"
                             "    <ki-event>\"manual-hold-timeout\"</ki-event>\r\n"
                             "    <ki-assertedIdentity>\r\n"
                             "      <ki-identity display=\"Alice\">sip:2001@192.0.2.10</ki-identity>\r\n"
                             "      <ki-type>\"conference\"</ki-type>\r\n"
                             "    </ki-assertedIdentity>\r\n  </ki-data>\r\n";
    const std::string dialog = "  <di:dialog id=\"d1\" call-id=\"c1@h\" local-tag=\"lt\" direction=\"initiator\">\r\n"
                               "  <di:state>confirmed</di:state>\r\n  </di:dialog>\r\n";
    cSipXmlKeysetInfo info;
    ASSERT_EQ(decode(info, body(data, dialog)), 0) << info.m_error;
    EXPECT_STREQ(info.m_xmlVersion.m_version, "1.0");
    // The dialog uses the di: prefix but no xmlns attribute declares it, so one namespace is
    // counted and the dialog must still be read.
    EXPECT_EQ(info.m_namespaces.m_count, 1);
    EXPECT_STREQ(info.m_namespaces.m_name[0], "xmlns");
    EXPECT_STREQ(info.m_namespaces.m_value[0], "urn:ietf:params:xml:ns:keyset-info");
    EXPECT_EQ(info.m_version, 7);
    EXPECT_STREQ(info.m_entity.m_uri, "sip:2001@192.0.2.10");
    EXPECT_EQ(info.m_data.m_kiState, 3);
    EXPECT_EQ(info.m_data.m_kiEvent, 5);  // not the shorter "manual-hold"
    EXPECT_STREQ(info.m_data.m_identityDisplay, "Alice");
    EXPECT_STREQ(info.m_data.m_identityUri, "sip:2001@192.0.2.10");
    EXPECT_EQ(info.m_data.m_kiType, 2);
    EXPECT_TRUE(info.m_dialog.m_present);
    EXPECT_STREQ(info.m_dialog.m_prefix, "di:");
    EXPECT_STREQ(info.m_dialog.m_id, "d1");
    EXPECT_STREQ(info.m_dialog.m_callId, "c1@h");
    EXPECT_STREQ(info.m_dialog.m_localTag, "lt");
    EXPECT_EQ(info.m_dialog.m_direction, 1);
    EXPECT_TRUE(info.m_dialog.m_state.m_present);
    EXPECT_STREQ(info.m_dialog.m_state.m_value, "confirmed");
}

TEST(KeysetInfoXml, BodyWithoutDialogAndKeywordTables)
{
    cSipXmlKeysetInfo info;
    ASSERT_EQ(decode(info, body(kData)), 0) << info.m_error;
    EXPECT_EQ(info.m_data.m_kiState, 2);
    EXPECT_EQ(info.m_data.m_kiEvent, 3);
    EXPECT_FALSE(info.m_dialog.m_present);
    // With no dialog in the body the duration is -1, which keeps a missing value apart from a
    // duration of 0.
    EXPECT_EQ(info.m_dialog.m_duration, -1);

    // A name address of the entity: a display name in &dquot; and the URI
    // in &lt; &gt;; an ampersand of no entity stays.
    const std::string named = "<?xml version=\"1.0\"?>\r\n<keyset-info xmlns=\"k\" version=\"1\" "
                              "entity=\"&dquot;Bob&dquot; &lt;sip:b&amp;c@h&gt;\">\r\n" +
                              kData + "</keyset-info>\r\n";
    cSipXmlKeysetInfo n;
    ASSERT_EQ(decode(n, named), 0) << n.m_error;
    EXPECT_STREQ(n.m_entity.m_display, "Bob");
    EXPECT_STREQ(n.m_entity.m_uri, "sip:b&amp;c@h");
    EXPECT_TRUE(n.m_entity.m_nameAddr);
}

TEST(KeysetInfoXml, ChecksThatStopTheReader)
{
    struct sCase
    {
        const char* name;
        std::string text;
        int check;
    };
    const std::string wrongState = "  <ki-data>\r\n    <ki-state>active</ki-state>\r\n"
                                   "    <ki-event>\"answer\"</ki-event>\r\n  </ki-data>\r\n";
    // The rows that fail in the declaration leave out the rest of the body, as the reader stops
    // before it. The closing-tag row puts a complete local-uri ahead of the state, so its end tag
    // is met first.
    const sCase cases[] = {
        {"an encoding in the declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<keyset-info>", 1102},
        {"no declaration", "<keyset-info>", 283},
        {"a declaration that is not xml", "<?foo version=\"1\"?>", 277},
        {"version as first attribute",
         "<?xml version=\"1.0\"?>\r\n<keyset-info version=\"1\" entity=\"sip:a@h\">\r\n" + kData + "</keyset-info>",
         1048},
        {"a value without quotes", body(wrongState), 608},
        {"no ki-data", kHead + "<ki-x/>\r\n</keyset-info>", 794},
        {"a closing tag before the state",
         body(kData, "<di:dialog id=\"d\">\r\n<di:local-uri>sip:a@h</di:local-uri>\r\n<di:state>x</di:state>"), 561},
        {"a dialog without id", body(kData, "<dialog call-id=\"c\">"), 870},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipXmlKeysetInfo info;
        EXPECT_EQ(decode(info, c.text), 1);
        // The result is 1 whichever check stops the reader, so only this number tells the cases
        // apart.
        EXPECT_EQ(checkOf(info), c.check) << info.m_error;
    }
    // The error text names the value and the place.
    cSipXmlKeysetInfo info;
    EXPECT_EQ(decode(info, body(wrongState)), 1);
    EXPECT_NE(std::strstr(info.m_error, "'ki-state'  invalid line 5"), nullptr) << info.m_error;
}

TEST(KeysetInfoXml, StateCodeOutOfRangeIsReportedButRead)
{
    cSipXmlKeysetInfo info;
    const std::string dialog = "<di:dialog id=\"d\">\r\n<di:state code=\"700\">terminated</di:state>\r\n";
    EXPECT_EQ(decode(info, body(kData, dialog)), 1);
    EXPECT_EQ(checkOf(info), 493);
    EXPECT_STREQ(info.m_dialog.m_state.m_value, "terminated");
    EXPECT_EQ(info.m_dialog.m_state.m_code, 700);
    EXPECT_EQ(info.m_data.m_kiState, 2);  // the keyset data stays read

    cSipXmlKeysetInfo ok;
    // Like the body above, this one never closes its dialog and still gives 0, so the missing end
    // tag is not what fails the first body.
    const std::string good = "<di:dialog id=\"d\">\r\n<di:state event=\"hungup\" code=\"200\">terminated</di:state>\r\n";
    EXPECT_EQ(decode(ok, body(kData, good)), 0) << ok.m_error;
    EXPECT_EQ(ok.m_dialog.m_state.m_event, 6);
    EXPECT_EQ(ok.m_dialog.m_state.m_code, 200);
}

TEST(KeysetInfoXml, LongTextsAreCutToTheirFields)
{
    const std::string longId(400, 'i');
    cSipXmlKeysetInfo info;
    // The decode gives 1, yet the shortened id is stored, with exactly TEXT_MAX characters before
    // its terminator.
    EXPECT_EQ(decode(info, body(kData, "<dialog id=\"" + longId + "\">\r\n<state>x</state>")), 1);
    EXPECT_EQ(std::strlen(info.m_dialog.m_id), static_cast<std::size_t>(cSipXmlDialog::TEXT_MAX));
}

// The dialog's direction is a keyword like the others: a value that begins
// with one is read as it; any other value is 0.
TEST(KeysetInfoXml, DirectionIsReadOverTheKeywordsLength)
{
    // The comparison covers the keyword's own length: "initiator-x" agrees over the nine
    // characters of "initiator" and gives 1, while "init" ends after four and gives 0.
    const struct
    {
        const char* value;
        int direction;
    } cases[] = {{"initiator", 1}, {"recipient", 2}, {"initiator-x", 1}, {"recipients", 2}, {"init", 0}, {"", 0}};
    for (const auto& k : cases)
    {
        const std::string dialog = std::string("  <di:dialog id=\"d1\" direction=\"") + k.value +
                                   "\">\r\n  <di:state>confirmed</di:state>\r\n  </di:dialog>\r\n";
        cSipXmlKeysetInfo info;
        // An unknown or empty direction is no error: the decode still succeeds and only the field
        // stays 0.
        ASSERT_EQ(decode(info, body(kData, dialog)), 0) << k.value << ": " << info.m_error;
        EXPECT_EQ(info.m_dialog.m_direction, k.direction) << k.value;
    }
}
