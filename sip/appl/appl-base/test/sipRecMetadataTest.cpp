// The recording metadata document: the golden text of an associated call,
// a held call and an empty record, hostile names parsed back, the
// document's three participants at most, and a record filled by its adders
// from a call whose recording ids the application made.
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipUri.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace
{
// Fills a participant directly, so a test can choose times and counts freely. An empty time writes
// no element, except that with atStart set the session association takes the record's start time
// in place of an empty association time.
sipRecParticipant participant(const char* id, const char* aor, const char* name, const char* assoc,
                              const char* disassoc, int32_t send, int32_t recv, bool atStart)
{
    sipRecParticipant p;
    p.m_participantId = id;
    p.m_aor = aor;
    p.m_name = name;
    p.m_associateTime = assoc;
    p.m_disassociateTime = disassoc;
    // The counts give how many send and recv elements are written, not just whether there are
    // some: 2 and 3 give two send and three recv. Zero gives none.
    p.m_sendCount = send;
    p.m_recvCount = recv;
    p.m_flag = atStart;
    return p;
}

// Makes a record without a call context and with fixed ids and a fixed start time, so that the
// document built from it is the same on every run and can be compared as text. Tests put the
// participants in themselves.
sipRecInfo record()
{
    sipRecInfo info("complete", nullptr, 3);
    info.m_groupId = "GRP";
    info.m_sessionId = "SES";
    info.m_startTime = "2026-12-17T10:00:00Z";
    return info;
}
} // namespace

// The whole text is compared because tabs, line ends and element order are fixed too. The
// session-wide elements come first; after them each kind of per-participant element is written for
// all participants before the next kind begins.
TEST(RecordingMetadata, TwoAssociatedParticipantsGolden)
{
    sipRecInfo info = record();
    info.m_participants.push_back(
        participant("P1", "sip:1000@a.example", "1000", "2026-12-17T10:00:00Z", "", 1, 1, false));
    info.m_participants.push_back(
        participant("P2", "sip:2000@b.example", "2000", "2026-12-17T10:00:00Z", "", 1, 1, false));
    // Old content shows that the function replaces the text and does not append to it.
    std::string out = "old text";
    cSipBaseCallpAppl::constructSipRecXmlBody(out, info);
    // Nothing in the helpers sets a stream id or a label, so both streams come out with an empty
    // stream_id and an empty label. The group id appears once, while the session id is repeated in
    // the streams and the session associations.
    EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<recording xmlns=\"urn:ietf:params:xml:ns:recording:1\">\n"
                   "\t<datamode>complete</datamode>\n"
                   "\t<group group_id=\"GRP\"/>\n"
                   "\t<session session_id=\"SES\"/>\n"
                   "\t<participant participant_id=\"P1\">\n"
                   "\t\t<nameID aor=\"sip:1000@a.example\">\n"
                   "\t\t\t<name xml:lang=\"it\">1000</name>\n"
                   "\t\t</nameID>\n"
                   "\t</participant>\n"
                   "\t<participant participant_id=\"P2\">\n"
                   "\t\t<nameID aor=\"sip:2000@b.example\">\n"
                   "\t\t\t<name xml:lang=\"it\">2000</name>\n"
                   "\t\t</nameID>\n"
                   "\t</participant>\n"
                   "\t<stream stream_id=\"\" session_id=\"SES\">\n"
                   "\t\t<label/>\n"
                   "\t</stream>\n"
                   "\t<stream stream_id=\"\" session_id=\"SES\">\n"
                   "\t\t<label/>\n"
                   "\t</stream>\n"
                   "\t<sessionrecordingassoc session_id=\"SES\">\n"
                   "\t\t<associate-time>2026-12-17T10:00:00Z</associate-time>\n"
                   "\t</sessionrecordingassoc>\n"
                   "\t<participantsessionassoc participant_id=\"P1\" session_id=\"SES\">\n"
                   "\t\t<associate-time>2026-12-17T10:00:00Z</associate-time>\n"
                   "\t</participantsessionassoc>\n"
                   "\t<participantsessionassoc participant_id=\"P2\" session_id=\"SES\">\n"
                   "\t\t<associate-time>2026-12-17T10:00:00Z</associate-time>\n"
                   "\t</participantsessionassoc>\n"
                   "\t<participantstreamassoc participant_id=\"P1\">\n"
                   "\t\t<send/>\n"
                   "\t\t<recv/>\n"
                   "\t\t<associate-time>2026-12-17T10:00:00Z</associate-time>\n"
                   "\t</participantstreamassoc>\n"
                   "\t<participantstreamassoc participant_id=\"P2\">\n"
                   "\t\t<send/>\n"
                   "\t\t<recv/>\n"
                   "\t\t<associate-time>2026-12-17T10:00:00Z</associate-time>\n"
                   "\t</participantstreamassoc>\n"
                   "</recording>\n");
}

// A held call: associated at the start, left at the hold; no streams flow.
TEST(RecordingMetadata, HeldCallAssociatedAtStartAndDisassociated)
{
    sipRecInfo info = record();
    // Both participants have an empty association time and the same leave time, so the start flag
    // alone makes the difference between their session associations.
    info.m_participants.push_back(participant("P1", "sip:a@h", "a", "", "2026-12-17T10:05:00Z", 0, 0, true));
    info.m_participants.push_back(participant("P2", "sip:b@h", "b", "", "2026-12-17T10:05:00Z", 0, 0, false));
    std::string out;
    cSipBaseCallpAppl::constructSipRecXmlBody(out, info);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    const pugi::xml_node rec = doc.child("recording");
    pugi::xml_node session = rec.child("participantsessionassoc");
    EXPECT_STREQ(session.child_value("associate-time"), "2026-12-17T10:00:00Z");
    // This participant has a leave time in its data as well, but with the start flag set its
    // session association tells of the joining alone.
    EXPECT_FALSE(session.child("disassociate-time"));
    session = session.next_sibling("participantsessionassoc");
    EXPECT_FALSE(session.child("associate-time"));
    EXPECT_STREQ(session.child_value("disassociate-time"), "2026-12-17T10:05:00Z");
    // The stream associations do not follow the flag: both participants have the leave time there
    // and no association time, and the counts of 0 give no send or recv.
    for (pugi::xml_node s = rec.child("participantstreamassoc"); s; s = s.next_sibling("participantstreamassoc"))
    {
        EXPECT_FALSE(s.child("send"));
        EXPECT_FALSE(s.child("recv"));
        EXPECT_FALSE(s.child("associate-time"));
        EXPECT_STREQ(s.child_value("disassociate-time"), "2026-12-17T10:05:00Z");
    }
}

TEST(RecordingMetadata, EmptyRecordHasSessionElementsOnly)
{
    sipRecInfo info = record();
    std::string out;
    cSipBaseCallpAppl::constructSipRecXmlBody(out, info);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    // The names are joined in document order, so a single comparison checks which elements are
    // present and how they are ordered.
    std::string names;
    for (const pugi::xml_node n : doc.child("recording").children())
        names += std::string(n.name()) + " ";
    EXPECT_EQ(names, "datamode group session sessionrecordingassoc ");
}

TEST(RecordingMetadata, HostileNamesAreEscapedAndParseBack)
{
    // Holds the five characters with a meaning in XML: ampersand, both angle brackets and both
    // kinds of quote. Written as they are, they would end an attribute or open a tag, and the text
    // would not parse back to the same value.
    const std::string evil = "R&D <x> \"q\" 'a'";
    sipRecInfo info = record();
    info.m_sessionId = evil;
    // Id, address and name all take the same text, which covers attributes as well as element
    // content. The unequal counts 2 and 3 would show up a mix-up of send and recv.
    info.m_participants.push_back(participant(evil.c_str(), evil.c_str(), evil.c_str(), "", "", 2, 3, false));
    std::string out;
    cSipBaseCallpAppl::constructSipRecXmlBody(out, info);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    const pugi::xml_node rec = doc.child("recording");
    const pugi::xml_node p = rec.child("participant");
    EXPECT_EQ(std::string(p.attribute("participant_id").value()), evil);
    EXPECT_EQ(std::string(p.child("nameID").attribute("aor").value()), evil);
    EXPECT_EQ(std::string(p.child("nameID").child_value("name")), evil);
    EXPECT_EQ(std::string(rec.child("stream").attribute("session_id").value()), evil);
    const pugi::xml_node streams = rec.child("participantstreamassoc");
    int sends = 0;
    int recvs = 0;
    for (const pugi::xml_node n : streams.children())
    {
        // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
        sends += std::string(n.name()) == "send";
        recvs += std::string(n.name()) == "recv";
    }
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(recvs, 3);
    // Nothing after the counts: no association time was given.
    EXPECT_EQ(std::string(streams.last_child().name()), "recv");
}

// The document names three participants at most: a fourth of a record is
// not written, in none of the four per-participant element kinds.
TEST(RecordingMetadata, TheDocumentNamesAtMostThreeParticipants)
{
    // The record is made for four and holds four, so the limit of three seen below is the
    // document's own and not the record's.
    sipRecInfo info("complete", nullptr, 4);
    info.m_sessionId = "SES";
    info.m_startTime = "2026-12-17T10:00:00Z";
    for (const char* id : {"P1", "P2", "P3", "P4"})
        info.m_participants.push_back(participant(id, "sip:u@h", "u", "2026-12-17T10:00:00Z", "", 1, 1, false));
    std::string out;
    cSipBaseCallpAppl::constructSipRecXmlBody(out, info);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    for (const char* kind : {"participant", "stream", "participantsessionassoc", "participantstreamassoc"})
    {
        std::string ids;
        int count = 0;
        for (const pugi::xml_node n : doc.child("recording").children(kind))
        {
            ++count;
            ids += n.attribute("participant_id").value();
        }
        EXPECT_EQ(count, 3) << kind;
        // Stream elements carry no participant_id, so for them the count is all that can be
        // checked. For the other kinds the joined ids also show that the first three are kept, in
        // their order.
        if (std::string(kind) != "stream")
        {
            EXPECT_EQ(ids, "P1P2P3") << kind;
        }
    }
}

namespace
{
// Adds nothing to the base. The test needs an object for setSipRecUniqueIds, while the document
// itself is built by a static method.
class cRecordingAppl : public cSipBaseCallpAppl
{
};
} // namespace

// A record made as the callers make it: the application sets the call's
// recording ids, the adders take them and the dialog's addresses; a third
// add to a record of two is left out.
TEST(RecordingMetadata, ARecordFromTheCallsRecordingIdsAndItsDialog)
{
    cSipContext ctx;
    ctx.init();
    cRecordingAppl appl;
    // Has to come before the participants are added, because the adders read the ids from the
    // context at that time.
    appl.setSipRecUniqueIds(&ctx);
    // Refers to the ids inside the context, so the expected values below are the very ones the
    // adders took.
    const sSipRecSessionInfo& ids = ctx.getSipRecInfo();
    cSipDialogBase dialog;
    dialog.setUris("sip:2000@b.example", "sip:1000@a.example");

    sipRecInfo info("complete", &ctx, 2);
    info.addAssocParticipant(&ctx, &dialog, 1, 1);
    info.addAssocParticipant(&ctx, &dialog, 1, 1);
    info.addAssocParticipant(&ctx, &dialog, 1, 1);
    std::string out;
    cSipBaseCallpAppl::constructSipRecXmlBody(out, info);
    // A backward search that starts at position 0 can match just at the beginning, so this tests
    // that the text starts with the declaration.
    ASSERT_EQ(out.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << out;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str())) << out;
    const pugi::xml_node rec = doc.child("recording");
    EXPECT_STREQ(rec.attribute("xmlns").value(), "urn:ietf:params:xml:ns:recording:1");
    EXPECT_STREQ(rec.child_value("datamode"), "complete");
    EXPECT_STREQ(rec.child("group").attribute("group_id").value(), ids.m_groupId);
    EXPECT_STREQ(rec.child("session").attribute("session_id").value(), ids.m_sessionId);
    struct sExpected
    {
        const char* id;
        const char* aor;
        const char* name;
    };
    const sExpected expected[] = {
        {ids.m_participantId[0], "sip:2000@b.example", "2000"},
        {ids.m_participantId[1], "sip:1000@a.example", "1000"},
    };
    // Participants and session associations are walked in step, so the second of one list is
    // compared with the second of the other.
    pugi::xml_node p = rec.child("participant");
    pugi::xml_node session = rec.child("participantsessionassoc");
    for (const sExpected& e : expected)
    {
        // pugixml gives empty values for a missing node, so the test stops here with a plain
        // message before comparing any.
        ASSERT_TRUE(p);
        ASSERT_TRUE(session);
        EXPECT_STREQ(p.attribute("participant_id").value(), e.id);
        EXPECT_STREQ(p.child("nameID").attribute("aor").value(), e.aor);
        EXPECT_STREQ(p.child("nameID").child_value("name"), e.name);
        EXPECT_STREQ(session.attribute("participant_id").value(), e.id);
        EXPECT_STREQ(session.child_value("associate-time"), ids.m_startTime);
        p = p.next_sibling("participant");
        session = session.next_sibling("participantsessionassoc");
    }
    // Both lists must end after two entries, so the third add has left nothing in either of them.
    EXPECT_FALSE(p);
    EXPECT_FALSE(session);
    EXPECT_STREQ(rec.child("sessionrecordingassoc").child_value("associate-time"), ids.m_startTime);
}
