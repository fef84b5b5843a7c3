// The services' conference questions over the call-data library's
// conference table: security of a conference, a bridged line appearance of
// a number among its participants.
#include "DalDb.h"
#include "SsalConfData.h"
#include "SvcConferenceQueries.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
SSAL::sParticipant member(const char* number, const char* line, bool keyset, uint8_t ons, uint8_t callNo)
{
    SSAL::sParticipant p;
    std::strncpy(p.m_participantDn, number, sizeof p.m_participantDn - 1);
    std::strncpy(p.m_lineNumber, line, sizeof p.m_lineNumber - 1);
    p.m_keyset = keyset ? 1 : 0;
    p.m_onsExists = ons;
    p.m_callContext.m_name[0] = callNo;
    p.m_callContext.m_type = 55;
    std::strncpy(p.m_uceAlias, "uce2", sizeof p.m_uceAlias);
    p.m_side = 1;
    return p;
}

void conference(uint32_t id, bool secure)
{
    SSAL::sConfData c;
    c.m_confId = id;
    c.m_secure = secure ? 1 : 0;
    std::snprintf(c.m_confDn, sizeof c.m_confDn, "186*%u", id);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(c), SSAL::SSAL_OK);
}
} // namespace

// A conference is secure only when its entry says so; an unknown or null
// conference is not.
TEST(SvcConferenceQueries, SecurityComesFromTheEntry)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("svc_confq") + "/node.db");
    conference(31, true);
    conference(32, false);
    EXPECT_TRUE(svcUtility::isConferenceSecure(31));
    EXPECT_FALSE(svcUtility::isConferenceSecure(32));
    EXPECT_FALSE(svcUtility::isConferenceSecure(33));
    EXPECT_FALSE(svcUtility::isConferenceSecure(0));
}

// A bridged line appearance is a keyset line of the number that is not a
// one-number device; the number's own line, other lines, other conferences
// and empty numbers give none.
TEST(SvcConferenceQueries, BridgedLineAppearanceAmongTheParticipants)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("svc_bla") + "/node.db");
    conference(41, false);
    conference(42, false);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(41, member("2002", "", false, 0, 1)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(41, member("2003", "2002", true, 1, 2)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(41, member("2004", "2005", true, 0, 3)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(41, member("2006", "2002", true, 0, 4)), SSAL::SSAL_OK);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(42, member("2007", "2009", true, 0, 5)), SSAL::SSAL_OK);

    struct Case { uint32_t conf; const char* number; bool found; uint8_t call; };
    const Case cases[] = {{41, "2002", true, 4}, {41, "2005", true, 3}, {41, "2009", false, 0},
                          {42, "2002", false, 0}, {41, "", false, 0},    {43, "2002", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.conf) + "/" + c.number);
        SSAL::sParticipant out;
        ASSERT_EQ(svcUtility::findBridgedLineInConference(c.conf, c.number, out), c.found);
        if (!c.found) continue;
        EXPECT_EQ(out.m_callContext.m_name[0], c.call);
        EXPECT_STREQ(out.m_uceAlias, "uce2");
        EXPECT_EQ(out.m_side, 1);
    }
    SSAL::sParticipant out;
    EXPECT_FALSE(svcUtility::findBridgedLineInConference(41, nullptr, out));
}
