// The portal's conference data: which conferences are SCC conferences, and
// the body one subscriber gets; the call data's conference table. What is
// stored runs on both engines.
#include "DvpcdalConference.h"
#include "SsalConfData.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Checks the SCC mark kept for a conference, the cutting of a body to a subscriber's buffer, and
// the conference table with its participants. The two fixtures add no state to their base and
// exist so that their suites can be run per engine; the body test touches no database and is a
// plain TEST. For the table tests, participant() builds a record from its numbers and members()
// turns a list into texts like "2001@7", so members, order and conference are compared in one
// step. A conference is written before its participants, since a join to one that is absent is
// refused.
class DvpcdalConferenceStore : public daltest::cNodeEngineTest
{
};
DAL_ON_BOTH_ENGINES(DvpcdalConferenceStore);
class SsalConfData : public daltest::cNodeEngineTest
{
};
DAL_ON_BOTH_ENGINES(SsalConfData);
} // namespace

TEST_P(DvpcdalConferenceStore, SccMarksAreKeptChangedAndRemoved)
{
    EXPECT_FALSE(DVPCDAL::isSccConference("5000")) << "an unknown conference is none";
    EXPECT_FALSE(DVPCDAL::isSccConference(""));
    // Asking about an empty or null identity simply answers no, whereas storing a mark under an
    // empty one is refused with -1 further down.
    EXPECT_FALSE(DVPCDAL::isSccConference(nullptr));
    ASSERT_EQ(DVPCDAL::setConference("5000", true), 0);
    // A conference stored with false reads just like an unknown one; only the removals at the end
    // show that it has a row.
    ASSERT_EQ(DVPCDAL::setConference("5001", false), 0);
    EXPECT_TRUE(DVPCDAL::isSccConference("5000"));
    EXPECT_FALSE(DVPCDAL::isSccConference("5001"));
    // Setting a mark again changes the existing one, so the last value written counts.
    ASSERT_EQ(DVPCDAL::setConference("5000", false), 0);
    EXPECT_FALSE(DVPCDAL::isSccConference("5000"));
    EXPECT_EQ(DVPCDAL::setConference("", true), -1);
    // An identity is data, never part of the statement.
    ASSERT_EQ(DVPCDAL::setConference("x'); DROP TABLE dvpcdal_conference; --", true), 0);
    EXPECT_TRUE(DVPCDAL::isSccConference("x'); DROP TABLE dvpcdal_conference; --"));
    EXPECT_FALSE(DVPCDAL::isSccConference("5001"));
    // The first removal returns 0 because a row was there, which also shows that the table
    // outlived the identity with a statement in it. The second returns 1, as nothing is left to
    // remove.
    EXPECT_EQ(DVPCDAL::removeConference("5001"), 0);
    EXPECT_EQ(DVPCDAL::removeConference("5001"), 1);
}

TEST(DvpcdalConference, BodyIsCopiedCutAndTerminated)
{
    const DVPROC::sSubscription entry{DVPROC::DVP_SUB_NOTIFY, 7, 0};
    // Eight bytes hold seven characters and the terminator, so "<info/>" fits exactly and anything
    // longer is cut.
    char out[8];
    EXPECT_EQ(DVPCDAL::updateXML("<info/>", entry, out, sizeof out), 7u);
    EXPECT_EQ(std::string(out), "<info/>");
    // The body has 18 characters, of which the first 7 are kept. The result counts what was
    // written, not the length of the source, so it is 7 both for a body that just fits and for one
    // that was cut.
    EXPECT_EQ(DVPCDAL::updateXML("<conference-info/>", entry, out, sizeof out), 7u);
    EXPECT_EQ(std::string(out), "<confer");
    // A null body still writes the terminator, so the text of the call before does not stay in the
    // buffer.
    EXPECT_EQ(DVPCDAL::updateXML(nullptr, entry, out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), "");
    // With a size of 0 there is no room even for the terminator, so nothing may be written through
    // the null pointer.
    EXPECT_EQ(DVPCDAL::updateXML("x", entry, nullptr, 0), 0u);
}

namespace
{
SSAL::sParticipant participant(const char* member, const char* service, const char* key, int32_t state)
{
    // The conference id is not set here: it is passed to addParticipant on its own, and the
    // records read back carry it, as members() shows.
    SSAL::sParticipant p;
    std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", member);
    std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "%s", service);
    std::snprintf(p.m_keyNumber, sizeof p.m_keyNumber, "%s", key);
    // The line number takes the member's number too; the tests vary the service and key numbers,
    // which the lookups tell apart.
    std::snprintf(p.m_lineNumber, sizeof p.m_lineNumber, "%s", member);
    p.m_participantState = state;
    return p;
}

std::vector<std::string> members(const SSAL::SsalList<SSAL::sParticipant>& list)
{
    std::vector<std::string> out;
    for (const auto& p : list)
        out.emplace_back(std::string(p.m_participantDn) + "@" + std::to_string(p.m_confId));
    return out;
}
} // namespace

// The conference data the CSTA signalling manager reads: a conference by
// its call's reported id or by its id, its participants in order, and the
// participants of a number in every conference.
TEST_P(SsalConfData, ConferencesAreFoundByCallAndParticipantsByNumber)
{
    SSAL::sConfData first;
    first.m_confId = 7;
    std::memset(first.m_confContext.m_name, 0x11, sizeof first.m_confContext.m_name);
    first.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(first), SSAL::SSAL_OK);
    SSAL::sConfData second;
    second.m_confId = 8;
    std::memset(second.m_confContext.m_name, 0x22, sizeof second.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(second), SSAL::SSAL_OK);

    // 2001 is a keyset line on the set 3001 (its service id), 2002 talks, 2003 holds.
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(7, participant("2001", "3001", "3001", 0)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(7, participant("2002", "2002", "", 0)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(7, participant("2003", "2003", "", SSAL::SSAL_PARTICIPANT_HELD)),
              SSAL::SSAL_OK);
    // Shares service id and key 3001 with member 2001 of conference 7, so that a lookup by either
    // has to find members across two conferences.
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(8, participant("2004", "3001", "3001", 0)), SSAL::SSAL_OK);

    // By the call's reported id (16 bytes): the entry with its kind.
    SSAL::sConfData byCall;
    // Only the call's id is filled in, so the conference id 7 and the status checked below must
    // come from the stored entry.
    std::memset(byCall.m_confContext.m_name, 0x11, sizeof byCall.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(byCall), SSAL::SSAL_OK);
    EXPECT_EQ(byCall.m_confId, 7u);
    EXPECT_EQ(byCall.m_confStatus, SSAL::SSAL_CONF_ADDED_TO_EXISTING);
    SSAL::sConfData unknown;
    std::memset(unknown.m_confContext.m_name, 0x33, sizeof unknown.m_confContext.m_name);
    EXPECT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(unknown), SSAL::SSAL_CALL_DATA_NOT_PRESENT);

    SSAL::SsalList<SSAL::sParticipant> list;
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(7, list), SSAL::SSAL_OK);
    EXPECT_EQ(members(list), (std::vector<std::string>{"2001@7", "2002@7", "2003@7"}));
    EXPECT_EQ(std::string(list.front().m_keyNumber), "3001");
    // The third participant is 2003, the one added as held; its state has to come back with it.
    EXPECT_EQ(std::next(list.begin(), 2)->m_participantState, SSAL::SSAL_PARTICIPANT_HELD);

    // One lookup per row, with the code and members expected. "2001" is not found as a service id
    // because that member's service id is 3001, yet it is found as a member number. "300" is only
    // the start of 3001 and finds nothing, so numbers match as a whole. The last row casts 9, a
    // value outside the lookup kinds, which is refused like an empty number.
    const struct
    {
        const char* number;
        SSAL::SsalConfDataModifier::eParticipantLookup kind;
        int rc;
        std::vector<std::string> found;
    } cases[] = {
        {"3001", SSAL::SsalConfDataModifier::SSAL_LOOKUP_SERVICE_ID, SSAL::SSAL_OK, {"2001@7", "2004@8"}},
        {"2002", SSAL::SsalConfDataModifier::SSAL_LOOKUP_SERVICE_ID, SSAL::SSAL_OK, {"2002@7"}},
        {"2001", SSAL::SsalConfDataModifier::SSAL_LOOKUP_SERVICE_ID, SSAL::SSAL_CALL_DATA_NOT_PRESENT, {}},
        {"2001", SSAL::SsalConfDataModifier::SSAL_LOOKUP_MEMBER_NUMBER, SSAL::SSAL_OK, {"2001@7"}},
        {"3001", SSAL::SsalConfDataModifier::SSAL_LOOKUP_KEY_NUMBER, SSAL::SSAL_OK, {"2001@7", "2004@8"}},
        {"300", SSAL::SsalConfDataModifier::SSAL_LOOKUP_SERVICE_ID, SSAL::SSAL_CALL_DATA_NOT_PRESENT, {}},
        {"", SSAL::SsalConfDataModifier::SSAL_LOOKUP_SERVICE_ID, SSAL::SSAL_BAD_ARGUMENT, {}},
        {"2001", static_cast<SSAL::SsalConfDataModifier::eParticipantLookup>(9), SSAL::SSAL_BAD_ARGUMENT, {}},
    };
    for (const auto& c : cases)
    {
        // The number goes into all three fields, so the kind alone decides which one is compared.
        // A lookup that used the wrong field would find 2001 by service id as well.
        SSAL::sParticipant pattern;
        std::snprintf(pattern.m_participantDn, sizeof pattern.m_participantDn, "%s", c.number);
        std::snprintf(pattern.m_cstaParticipantDn, sizeof pattern.m_cstaParticipantDn, "%s", c.number);
        std::snprintf(pattern.m_keyNumber, sizeof pattern.m_keyNumber, "%s", c.number);
        SSAL::SsalList<SSAL::sParticipant> found;
        EXPECT_EQ(SSAL::SsalConfDataModifier::getParticipant(pattern, c.kind, found), c.rc) << c.number << "/" << c.kind;
        // Checked for the failing rows too: a lookup that is refused or finds nothing must leave
        // the list empty.
        EXPECT_EQ(members(found), c.found) << c.number << "/" << c.kind;
    }
    // A record whose number fills its field without a terminator is refused.
    SSAL::sParticipant unterminated = participant("2005", "2005", "", 0);
    std::memset(unterminated.m_keyNumber, '9', sizeof unterminated.m_keyNumber);
    EXPECT_EQ(SSAL::SsalConfDataModifier::addParticipant(7, unterminated), SSAL::SSAL_BAD_ARGUMENT);
    // The lookup refuses the same record, since the key number it would compare has no end.
    EXPECT_EQ(SSAL::SsalConfDataModifier::getParticipant(unterminated, SSAL::SsalConfDataModifier::SSAL_LOOKUP_KEY_NUMBER,
                                                         list),
              SSAL::SSAL_BAD_ARGUMENT);
}

// A member joining a running conference stands first, ahead of the
// members its writer set up and of every earlier joiner: the newest member
// first. It is counted, found by its numbers and refused like any other.
TEST_P(SsalConfData, AJoiningMemberStandsFirst)
{
    SSAL::sConfData conf;
    conf.m_confId = 9;
    std::memset(conf.m_confContext.m_name, 0x66, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    for (const char* n : {"2001", "2002", "2003"})
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(9, participant(n, n, "", 0)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipantFirst(9, participant("2004", "2004", "", 0)), SSAL::SSAL_OK);
    // Each join goes ahead of the one before: 2004 stands before 2001, then 2005 before 2004,
    // while the three set up first keep their own order.
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipantFirst(9, participant("2005", "2005", "", 0)), SSAL::SSAL_OK);
    SSAL::SsalList<SSAL::sParticipant> list;
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(9, list), SSAL::SSAL_OK);
    EXPECT_EQ(members(list), (std::vector<std::string>{"2005@9", "2004@9", "2001@9", "2002@9", "2003@9"}));
    // Three members set up by the writer plus two joiners; both ways of adding count alike.
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(9), 5);
    SSAL::SsalList<SSAL::sParticipant> found;
    ASSERT_EQ(SSAL::SsalConfDataModifier::getParticipant(participant("2004", "2004", "", 0),
                                                         SSAL::SsalConfDataModifier::SSAL_LOOKUP_MEMBER_NUMBER, found),
              SSAL::SSAL_OK);
    EXPECT_EQ(members(found), (std::vector<std::string>{"2004@9"}));
    // A later member set up by the writer still goes to the end.
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(9, participant("2006", "2006", "", 0)), SSAL::SSAL_OK);
    // The list still holds the five members read earlier. Once it is cleared, the last entry can
    // only come from the read that follows.
    list.clear();
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(9, list), SSAL::SSAL_OK);
    EXPECT_EQ(members(list).back(), "2006@9");
    EXPECT_EQ(SSAL::SsalConfDataModifier::addParticipantFirst(10, participant("2007", "2007", "", 0)),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT)
        << "no member joins a conference that is not there";
    SSAL::sParticipant unterminated = participant("2008", "2008", "", 0);
    // This time it is the line number that lacks a terminator, a field that no lookup in these
    // tests searches by, and the record is refused all the same.
    std::memset(unterminated.m_lineNumber, '9', sizeof unterminated.m_lineNumber);
    EXPECT_EQ(SSAL::SsalConfDataModifier::addParticipantFirst(9, unterminated), SSAL::SSAL_BAD_ARGUMENT);
    // The five from before and 2006 make 6, so neither refused join left a row behind.
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(9), 6);
}

// A conference written again keeps its participants and takes its new
// record and call; removed, it goes with them. Ids use all 32 bits.
TEST_P(SsalConfData, AConferenceIsRewrittenAndRemovedWithItsParticipants)
{
    SSAL::sConfData conf;
    // 0xFFFFFFF0 is 4294967280, above the largest signed 32-bit value of 2147483647. Kept in a
    // signed 32-bit column or variable it would turn into -16 or be rejected, so the id has to
    // keep its unsigned value on the way in and out.
    conf.m_confId = 0xFFFFFFF0u;
    std::memset(conf.m_confContext.m_name, 0x44, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(conf.m_confId, participant("2001", "2001", "", 0)),
              SSAL::SSAL_OK);
    conf.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    // The id stays the same while status and call change, so the next write must update the entry
    // instead of adding a second one for the new call.
    std::memset(conf.m_confContext.m_name, 0x55, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    SSAL::sConfData byCall;
    std::memset(byCall.m_confContext.m_name, 0x55, sizeof byCall.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(byCall), SSAL::SSAL_OK);
    EXPECT_EQ(byCall.m_confId, 0xFFFFFFF0u);
    EXPECT_EQ(byCall.m_confStatus, SSAL::SSAL_CONF_ADDED_TO_EXISTING);
    // byCall still carries the conference id from the successful read, yet the old call finds
    // nothing. The call's id therefore decides when both are filled in, and the rewrite left no
    // entry under the former call.
    std::memset(byCall.m_confContext.m_name, 0x44, sizeof byCall.m_confContext.m_name);
    EXPECT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(byCall), SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    // The participant was added before the rewrite; a rewrite done as delete and insert that took
    // the participants along would give 0 here.
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(conf.m_confId), 1);

    EXPECT_EQ(SSAL::SsalConfDataModifier::removeConfData(conf.m_confId), SSAL::SSAL_OK);
    // A second removal reports that nothing was there, so a caller can tell it from one that
    // removed the conference.
    EXPECT_EQ(SSAL::SsalConfDataModifier::removeConfData(conf.m_confId), SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    // For a missing conference the count is a plain 0, the same as for one without members.
    // Reading its participants, as done next, returns a code that tells the two apart.
    EXPECT_EQ(SSAL::SsalConfDataModifier::getNrOfParticipants(conf.m_confId), 0);
    SSAL::SsalList<SSAL::sParticipant> list;
    EXPECT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, list),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT);
}
