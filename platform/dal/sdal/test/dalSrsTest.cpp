// The serial-ringing record: its status, member count and member list read
// from the stored text, and the status-only text of older data read as a
// list of no member.
#include "SdalSvcData.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The record as "<rc> <status> <count> [members,...]".
std::string filled(const std::string& text)
{
    SDAL::sSrsSvcData rec;
    rec.m_status = 9;
    const int rc = SDAL::sdalFillSrsRecord(text.c_str(), rec);
    std::string out = std::to_string(rc) + " " + std::to_string(rec.m_status) + " " + std::to_string(rec.m_memberCount);
    std::string members;
    for (const auto& m : rec.m_members)
        if (m[0] != '\0')
            members += (members.empty() ? "" : ",") + std::string(m);
    return members.empty() ? out : out + " " + members;
}

TEST(DalSrs, TheRecordIsReadFromItsText)
{
    const std::string longest(SDAL::SDAL_SRS_MEMBER_SIZE - 1, '5');
    const std::string tooLong(SDAL::SDAL_SRS_MEMBER_SIZE, '5');
    const int bad = SDAL::SDAL_BAD_ARGUMENT;
    struct sCase
    {
        std::string text, want;
    };
    const sCase cases[] = {
        {"1", "0 1 0"},  // the status alone, as older data holds it
        {"0", "0 0 0"},
        {"1|0", "0 1 0"},
        {"1|2|5551001|5551002", "0 1 2 5551001,5551002"},
        {"1|6|a1|a2|a3|a4|a5|a6", "0 1 6 a1,a2,a3,a4,a5,a6"},
        {"1|9|a1|a2", "0 1 9 a1,a2"},  // a count above the list's room is kept as stored
        {"1|3|" + longest, "0 1 3 " + longest},
        {"1|7|a1|a2|a3|a4|a5|a6|a7", std::to_string(bad) + " 9 0"},  // seven members: refused, record untouched
        {"1|1|" + tooLong, std::to_string(bad) + " 9 0"},
        {"1|-1", std::to_string(bad) + " 9 0"},
        {"1|x|a1", std::to_string(bad) + " 9 0"},
        {"on", std::to_string(bad) + " 9 0"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(filled(c.text), c.want) << c.text;
}

class DalSrsStored : public daltest::cNodeEngineTest
{
};
DAL_ON_BOTH_ENGINES(DalSrsStored);

TEST_P(DalSrsStored, AStoredListIsReadAndAnOlderStatusTextStillReads)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("5552001", SDAL::SDAL_SVC_SRS, "1"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("5552002", SDAL::SDAL_SVC_SRS, "1|6|2001|2002|2003|2004|2005|2006"),
              SDAL::SDAL_OK);
    struct sCase
    {
        const char* dn;
        int32_t count;
        const char* last;
    };
    for (const sCase& c : {sCase{"5552001", 0, ""}, sCase{"5552002", 6, "2006"}})
    {
        SDAL::sSrsSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, c.dn);
        ASSERT_EQ(SDAL::SdalSvcDataModifier::readSrsServiceData(rec), SDAL::SDAL_OK) << c.dn;
        EXPECT_EQ(rec.m_status, 1) << c.dn;
        EXPECT_EQ(rec.m_memberCount, c.count) << c.dn;
        EXPECT_STREQ(rec.m_members[SDAL::SDAL_SRS_MEMBERS - 1], c.last) << c.dn;
    }
}
}  // namespace
