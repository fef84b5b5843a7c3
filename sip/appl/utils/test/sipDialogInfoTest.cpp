// Recording metadata participants and the dialog-info texts: golden texts,
// hostile values parsed back with pugixml, time stamps.
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmDynStr.h"
#include "sipShmTestEnv.h"
#include "sipUri.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

// Compares the dialog-info builders with exact texts and then parses their output to see that
// every value survives escaping; a second part checks the participants that sipRecInfo collects.
// The header builder leaves the root element open, so a complete document is header, dialog and a
// closing tag added by the caller. For recordings, the context supplies the ids and start time,
// and the dialog supplies the addresses and the transfer target. Storing such a target needs the
// overflow pool, which is therefore created first.
TEST(DialogInfoXml, GoldenTexts)
{
    std::string hdr;
    constructDialogXmlHdr(hdr, 3, "sip:1000@example.com");
    EXPECT_EQ(hdr, "<?xml version=\"1.0\"?>\r\n"
                   "<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\"\r\n"
                   "\t\t version=\"3\"\r\n"
                   "\t\t state=\"full\"\r\n"
                   "\t\t entity=\"sip:1000@example.com\">\r\n\t");
    std::string d;
    constructDialogXml(d, "dialog_id_1", "c1@h", "lt", "rt", "initiator", "confirmed", "sip:1000@h", "Alice",
                       "sip:2000@h", "Bob", "sip:2000@10.0.0.2");
    EXPECT_EQ(d, "<dialog id=\"dialog_id_1\" call-id=\"c1@h\"\r\n"
                 "\t\tlocal-tag=\"lt\" remote-tag=\"rt\" direction=\"initiator\">\r\n"
                 "\t\t<state>confirmed</state>\r\n"
                 "\t\t<local>\r\n\t\t\t<identity display=\"Alice\">sip:1000@h</identity>\r\n\t\t</local>\r\n"
                 "\t\t<remote>\r\n\t\t\t<identity display=\"Bob\">sip:2000@h</identity>\r\n"
                 "\t\t\t<target uri=\"sip:2000@10.0.0.2\"/>\r\n\t\t</remote>\r\n"
                 "\t</dialog>\r\n");
    // The same string is passed again and afterwards holds only the second dialog, so the builder
    // replaces the text and does not append. Empty arguments drop their parts altogether: no tag
    // attributes and no local or remote element.
    constructDialogXml(d, "dialog_id_2", "c2", "", "", "none", "terminated", "", "", "", "", "");
    EXPECT_EQ(d, "<dialog id=\"dialog_id_2\" call-id=\"c2\"\r\n\t\tdirection=\"none\">\r\n"
                 "\t\t<state>terminated</state>\r\n\t</dialog>\r\n");
}

TEST(DialogInfoXml, HostileValuesParseBack)
{
    // Holds all five characters that XML reserves: double quote, less-than, greater-than,
    // ampersand and apostrophe.
    const std::string evil = "a\"b<c>&d'e";
    std::string hdr;
    constructDialogXmlHdr(hdr, 1, evil);
    std::string d;
    constructDialogXml(d, evil, evil, evil, evil, "recipient", evil, evil, "R&D \"x\"", evil, evil, evil);
    // The closing tag has to be added here, because the header text only opens the root element.
    const std::string doc = hdr + d + "</dialog-info>\r\n";
    pugi::xml_document x;
    ASSERT_TRUE(x.load_string(doc.c_str())) << doc;
    const pugi::xml_node info = x.child("dialog-info");
    EXPECT_EQ(std::string(info.attribute("entity").value()), evil);
    const pugi::xml_node dialog = info.child("dialog");
    EXPECT_EQ(std::string(dialog.attribute("id").value()), evil);
    EXPECT_EQ(std::string(dialog.attribute("call-id").value()), evil);
    EXPECT_EQ(std::string(dialog.attribute("local-tag").value()), evil);
    EXPECT_EQ(std::string(dialog.child_value("state")), evil);
    EXPECT_EQ(std::string(dialog.child("local").child("identity").attribute("display").value()), "R&D \"x\"");
    EXPECT_EQ(std::string(dialog.child("local").child_value("identity")), evil);
    EXPECT_EQ(std::string(dialog.child("remote").child("target").attribute("uri").value()), evil);
    EXPECT_NE(d.find("&amp;"), std::string::npos);
}

TEST(DialogInfoXml, DisplayNamesKeepSixtyCharactersOfTheEscapedText)
{
    struct sCase
    {
        std::string display;
        std::string attribute;  // as written, quotes included
    };
    // With a limit of 60, 55 letters and two ampersands escape to 55 + 5 + 5 = 65 characters, and
    // the cut keeps one whole sequence: 55 + 5 = 60. With 57 letters, an ampersand and an x it is
    // 63; a cut at 60 would fall inside the sequence, so all of it goes and 57 letters remain.
    const sCase cases[] = {
        {std::string(70, 'n'), "\"" + std::string(60, 'n') + "\""},
        {std::string(60, 'n'), "\"" + std::string(60, 'n') + "\""},
        // The cut counts the escaped text ...
        {std::string(55, 'n') + "&&", "\"" + std::string(55, 'n') + "&amp;\""},
        // ... and never splits an escape sequence.
        {std::string(57, 'n') + "&x", "\"" + std::string(57, 'n') + "\""},
    };
    for (const sCase& c : cases)
    {
        std::string d;
        constructDialogXml(d, "1", "c", "", "", "recipient", "early", "", "", "sip:2000@h", c.display, "");
        // The local identity and name are empty, so the only display attribute in the text is the
        // remote one.
        const std::size_t at = d.find("display=");
        ASSERT_NE(at, std::string::npos) << d;
        const std::size_t end = d.find('>', at);
        // Skips the 8 characters of "display=" and stops before the end of the tag, so the quotes
        // stay in the compared text.
        EXPECT_EQ(d.substr(at + 8, end - at - 8), c.attribute) << c.display;
        pugi::xml_document x;
        // Takes out the remote element, with 9 for the length of its closing tag, and wraps it in
        // a root of its own. Parsing it shows that the shortened name is still well-formed XML.
        EXPECT_TRUE(x.load_string(("<r>" + d.substr(d.find("<remote>"), d.find("</remote>") + 9 - d.find("<remote>")) +
                                   "</r>")
                                      .c_str()))
            << d;
    }
}

TEST(RecordingInfo, ParticipantsAndTimes)
{
    char t[48];
    formatDate(0, t, sizeof(t));
    EXPECT_STREQ(t, "");
    // 86,400 seconds are exactly one day after the epoch. Time 0 above gives an empty text and not
    // the epoch date.
    formatDate(86400, t, sizeof(t));
    EXPECT_STREQ(t, "1970-01-02T00:00:00Z");

    cSipContext ctx;
    ctx.setSipRecInfo("2026-01-01T00:00:00Z", "G", "S", "P1", "P2");
    cSipDialogBase dialog;
    dialog.setUris("sip:2000@h", "sip:1000@h");
    // The limit of 2 is what makes the third add below have no effect.
    sipRecInfo info("complete", &ctx, 2);
    EXPECT_EQ(info.m_groupId, "G");
    info.addAssocParticipant(&ctx, &dialog, 1, 1);
    info.addDisassocParticipant(&ctx, &dialog, 2, 0, true);
    info.addParticipant(&ctx, &dialog, 1, 1, true, false);  // full: ignored
    ASSERT_EQ(info.m_participants.size(), 2u);
    EXPECT_EQ(info.m_participants[0].m_participantId, "P1");
    EXPECT_EQ(info.m_participants[0].m_aor, "sip:2000@h");
    EXPECT_EQ(info.m_participants[0].m_name, "2000");
    // The first participant's join time is the one stored in the context, not the current time;
    // the name is the user part of the address.
    EXPECT_EQ(info.m_participants[0].m_associateTime, "2026-01-01T00:00:00Z");
    EXPECT_EQ(info.m_participants[1].m_participantId, "P2");
    EXPECT_EQ(info.m_participants[1].m_name, "1000");
    EXPECT_TRUE(info.m_participants[1].m_flag);
    // This time is not known in advance, so only its length is checked: "1970-01-02T00:00:00Z" has
    // 20 characters.
    EXPECT_EQ(info.m_participants[1].m_disassociateTime.size(), 20u);

    // A transfer-to participant joins now unless the list is full; it is
    // named after the target only when the recording has its first
    // participant and the dialog keeps a target.
    // The dialog keeps a transfer-to participant in a block of the store's
    // overflow pool.
    if (OvflStrPool == nullptr)
        OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 4);
    cSipDialogBase marked;
    marked.setUris("sip:2000@h", "sip:1000@h");
    // This is the only difference between the two dialogs; their addresses are the same.
    marked.setTransferTarget("T", "sip:3000@h", "3000");
    cSipDialogBase unmarked;
    unmarked.setUris("sip:2000@h", "sip:1000@h");
    struct
    {
        const char* name;
        std::size_t limit;
        bool first;  // the recording has its first participant
        cSipDialogBase* dialog;
        std::size_t count;  // participants afterwards
        // A null id marks the row where nothing is added, while empty texts mean that a
        // participant is added without id, address or name.
        const char* id;     // of the added participant
        const char* aor;
        const char* user;
    } const cases[] = {
        {"empty list, dialog with target", 3, false, &marked, 1, "", "", ""},
        {"empty list, dialog without target", 3, false, &unmarked, 1, "", "", ""},
        {"first participant, dialog with target", 3, true, &marked, 2, "T", "sip:3000@h", "3000"},
        {"first participant, dialog without target", 3, true, &unmarked, 2, "", "", ""},
        {"first participant, no dialog", 3, true, nullptr, 2, "", "", ""},
        {"full list", 1, true, &marked, 1, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets its own recording, so the counts start from an empty list.
        sipRecInfo transfer("complete", &ctx, c.limit);
        if (c.first)
            transfer.addAssocParticipant(&ctx, &dialog, 1, 1);
        transfer.addTransferToParticipant(c.dialog, 2, 1);
        ASSERT_EQ(transfer.m_participants.size(), c.count);
        if (c.id == nullptr)
        {
            // The first participant already fills the limit of 1, so it is still the last entry.
            EXPECT_EQ(transfer.m_participants.back().m_participantId, "P1");
            continue;
        }
        const sipRecParticipant& added = transfer.m_participants.back();
        EXPECT_EQ(added.m_participantId, c.id);
        EXPECT_EQ(added.m_aor, c.aor);
        EXPECT_EQ(added.m_name, c.user);
        EXPECT_EQ(added.m_associateTime.size(), 20u);
        EXPECT_TRUE(added.m_disassociateTime.empty());
        // The arguments 2 and 1 of the call arrive as send and receive count, in that order.
        EXPECT_EQ(added.m_sendCount, 2);
        EXPECT_EQ(added.m_recvCount, 1);
        EXPECT_FALSE(added.m_flag);
    }
}
