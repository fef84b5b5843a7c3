// Sessions of the hot-desking library and the data they rest on: the
// hot-desking records, the PIN digest and the business group's limits, on a
// node database of the test's own, on both engines of the node connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BgHotDesk.h"
#include "DalNodeDb.h"
#include "HdUtils.h"
#include "RssHotDesk.h"
#include "RssSubscriber.h"
#include "SdalHotDesk.h"
#include "UceBaseMsg.h"
#include "dalNodeEngine.h"

namespace
{
class HdUtilsTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped()) return;
        for (const char* home : {"2001", "2005"}) ASSERT_EQ(SDAL::sdalSeedHotDesk(home, SDAL::SDAL_SVC_HDH, "", ""), 0);
        for (const char* remote : {"2004", "2006"})
            ASSERT_EQ(SDAL::sdalSeedHotDesk(remote, SDAL::SDAL_SVC_HDR, "7", "12"), 0);
    }
    // The database refuses every write of the remote numbers' records from
    // now on (a trigger of each engine's own words).
    static void refuseRemoteWrites()
    {
        DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
        ASSERT_NE(db, nullptr);
        const std::string hdr = std::to_string(SDAL::SDAL_SVC_HDR);
        const std::string sql =
            db->engine() == DAL::eDalEngine::SQLITE
                ? "CREATE TRIGGER hd_refuse BEFORE UPDATE ON sdal_hotdesk WHEN NEW.service_number = " + hdr +
                      " BEGIN SELECT RAISE(ABORT, 'refused'); END"
                : "CREATE FUNCTION hd_refuse() RETURNS trigger LANGUAGE plpgsql AS"
                  " $body$ BEGIN RAISE EXCEPTION 'refused'; END $body$;"
                  " CREATE TRIGGER hd_refuse BEFORE UPDATE ON sdal_hotdesk FOR EACH ROW WHEN (NEW.service_number = " +
                      hdr + ") EXECUTE FUNCTION hd_refuse()";
        ASSERT_TRUE(db->execute(sql.c_str())) << db->lastError();
    }

    static SDAL::sHdhSvcData home(const char* dn)
    {
        SDAL::sHdhSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, dn);
        EXPECT_EQ(SDAL::sdalReadHdhData(rec), 0);
        return rec;
    }
    static SDAL::sHdrSvcData remote(const char* dn)
    {
        SDAL::sHdrSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, dn);
        EXPECT_EQ(SDAL::sdalReadHdrData(rec), 0);
        return rec;
    }
    sCommonContextId m_ctx{};
};
} // namespace

// A log-on links both records; a second log-on of either side is refused;
// the log-off from either side clears both, and the provisioned rate area
// and class of service stay.
TEST_P(HdUtilsTest, LogonLinksBothRecordsAndLogoffClearsThem)
{
    EXPECT_FALSE(HdUtils::isHdSessionActive("2001"));
    ASSERT_EQ(HdUtils::hdLogon("2001", "2004", m_ctx, "callcored1"), HdUtils::HD_DONE);
    EXPECT_TRUE(HdUtils::isHdSessionActive("2001"));
    EXPECT_TRUE(HdUtils::isHdSessionActive("2004"));
    EXPECT_STREQ(home("2001").m_partner, "2004");
    EXPECT_STREQ(remote("2004").m_partner, "2001");
    EXPECT_TRUE(HdUtils::isHdRmtActivAndPartnerMatch("2004", "2001"));
    EXPECT_FALSE(HdUtils::isHdRmtActivAndPartnerMatch("2004", "2005"));
    EXPECT_EQ(HdUtils::hdLogon("2005", "2004", m_ctx, "x"), HdUtils::HD_ALREADY_ACTIVE);
    EXPECT_EQ(HdUtils::hdLogon("2001", "2006", m_ctx, "x"), HdUtils::HD_ALREADY_ACTIVE);
    EXPECT_EQ(HdUtils::hdLogon("2002", "2006", m_ctx, "x"), HdUtils::HD_NOT_PROVISIONED);

    ASSERT_EQ(HdUtils::hdLogoff("2001", m_ctx, "x"), HdUtils::HD_DONE);
    for (const char* side : {"2001", "2004"}) {
        SCOPED_TRACE(side);
        ASSERT_EQ(HdUtils::hdLogon("2001", "2004", m_ctx, "x"), HdUtils::HD_DONE);
        EXPECT_EQ(HdUtils::hdLogoff(side, m_ctx, "x"), HdUtils::HD_DONE);
        EXPECT_FALSE(HdUtils::isHdSessionActive("2001"));
        EXPECT_FALSE(HdUtils::isHdSessionActive("2004"));
        EXPECT_STREQ(remote("2004").m_rateArea, "7");
        EXPECT_STREQ(remote("2004").m_classOfService, "12");
        EXPECT_EQ(HdUtils::hdLogoff(side, m_ctx, "x"), HdUtils::HD_NOT_ACTIVE);
    }
}

// A remote record left naming a home number that is no longer logged on
// there is cleared by the orphan path alone; a plain log-off of it reports
// the missing side.
TEST_P(HdUtilsTest, OrphanedRemoteLinkIsCleared)
{
    ASSERT_EQ(SDAL::sdalSetHdSession("2004", SDAL::SDAL_SVC_HDR, true, "2001"), 0);
    EXPECT_TRUE(HdUtils::isHdRmtActivAndPartnerMatch("2004", "2001"));
    EXPECT_EQ(HdUtils::hdLogoffRmOrphLink("2004", m_ctx, "x"), HdUtils::HD_DONE);
    EXPECT_FALSE(HdUtils::isHdSessionActive("2004"));
    ASSERT_EQ(SDAL::sdalSetHdSession("2004", SDAL::SDAL_SVC_HDR, true, "2001"), 0);
    EXPECT_EQ(HdUtils::hdLogoff("2004", m_ctx, "x"), HdUtils::HD_DONE_PARTIAL);
    EXPECT_FALSE(HdUtils::isHdSessionActive("2004"));
}

// A session change writes the home's and the phone's records in one
// transaction: when the second write is refused the first is undone, for
// a log-on (the home stays logged off) and a log-off (the home stays
// logged on at the phone), and nothing stays open.
TEST_P(HdUtilsTest, ARefusedSecondWriteUndoesTheFirst)
{
    ASSERT_EQ(HdUtils::hdLogon("2005", "2006", m_ctx, "x"), HdUtils::HD_DONE);
    refuseRemoteWrites();

    EXPECT_EQ(HdUtils::hdLogon("2001", "2004", m_ctx, "x"), HdUtils::HD_DB_FAILURE);
    EXPECT_EQ(home("2001").m_active, 0) << "the home's write went with the phone's";
    EXPECT_STREQ(home("2001").m_partner, "");
    EXPECT_EQ(remote("2004").m_active, 0);

    EXPECT_EQ(HdUtils::hdLogoff("2005", m_ctx, "x"), HdUtils::HD_DB_FAILURE);
    EXPECT_NE(home("2005").m_active, 0) << "the home's clearing went with the phone's";
    EXPECT_STREQ(home("2005").m_partner, "2006");
    EXPECT_TRUE(HdUtils::isHdRmtActivAndPartnerMatch("2006", "2005"));
    EXPECT_FALSE(DAL::dalNodeConnection(nullptr)->inTransaction());
}

// The PIN is kept as a salted digest: the right PIN matches, a wrong one, a
// prefix, an empty entry or a number without PIN do not; the stored text
// holds neither the PIN nor an unsalted digest of it, and two numbers with
// one PIN store different digests.
TEST_P(HdUtilsTest, PinIsASaltedDigest)
{
    ASSERT_EQ(RSS::rssSeedHdPin("2001", "4321"), 0);
    ASSERT_EQ(RSS::rssSeedHdPin("2005", "4321"), 0);
    const struct
    {
        const char* dn;
        const char* pin;
        int result;
    } cases[] = {
        {"2001", "4321", 1}, {"2001", "4322", 0}, {"2001", "432", 0}, {"2001", "43210", 0},
        {"2001", "", 0},     {"2001", nullptr, 0}, {"2002", "4321", 0}, {"2002", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RSS::rssCheckHdPin(c.dn, c.pin), c.result) << c.dn << " " << (c.pin ? c.pin : "(null)");
    EXPECT_EQ(RSS::rssSeedHdPin("2002", ""), 0) << "an empty PIN removes, never stores";
    EXPECT_EQ(RSS::rssCheckHdPin("2002", ""), 0);

    DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
    ASSERT_NE(db, nullptr);
    DAL::cDalNodeStmt st(db, "SELECT salt, digest FROM rss_hd_pin ORDER BY dn");
    // Each row holds a salt and a digest in hexadecimal, never the PIN:
    // the PIN's four digits may well stand somewhere in random hex, so the
    // check is the form of the columns, and the digest is not the PIN's
    // own unsalted SHA-256.
    const auto isHex = [](const std::string& t) { return t.find_first_not_of("0123456789abcdef") == std::string::npos; };
    std::string stored[2];
    for (std::string& s : stored) {
        ASSERT_EQ(st.step(), DAL::eDalRow::ROW);
        const std::string salt = st.columnString(0);
        const std::string digest = st.columnString(1);
        EXPECT_GE(salt.size(), 16u);
        EXPECT_TRUE(isHex(salt)) << salt;
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_TRUE(isHex(digest)) << digest;
        EXPECT_NE(digest, "fe2592b42a727e977f055947385b709cc82b16b9a87f88c6abf3900d65d0cdc3");  // SHA-256 of "4321" alone
        s = salt + digest;
    }
    EXPECT_NE(stored[0], stored[1]);
}

// The subscriber's business group and the group's limits.
TEST_P(HdUtilsTest, BusinessGroupOfASubscriberAndItsLimits)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = 1;
    std::strcpy(rec.m_SubscriberID, "2001");
    std::strcpy(rec.m_SubscriberDN, "2001");
    std::strcpy(rec.m_BusinessGroupId, "5");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    rec.m_SubscriberIndex = 2;
    std::strcpy(rec.m_SubscriberID, "2003");
    std::strcpy(rec.m_SubscriberDN, "2003");
    rec.m_BusinessGroupId[0] = '\0';
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    int32_t bg = 0;
    EXPECT_EQ(RSS::getSubSvcBgId("2001", bg), 0);
    EXPECT_EQ(bg, 5);
    EXPECT_EQ(RSS::getSubSvcBgId("2003", bg), 0);
    EXPECT_EQ(bg, -1);
    EXPECT_EQ(RSS::getSubSvcBgId("2999", bg), 3);
    EXPECT_EQ(RSS::getSubSvcBgId("", bg), 1);

    BGAPI::BusinessGroupEntry entry;
    entry.m_bgId = 5;
    EXPECT_EQ(BGAPI::BgHdApi::getBusinessGroup(entry), 3);
    entry.m_hdMaxAttempts = 3;
    entry.m_hdTimeoutSeconds = 15;
    entry.m_hdMaxTimeouts = 2;
    ASSERT_EQ(BGAPI::bgSeedHotDesk(entry), 0);
    BGAPI::BusinessGroupEntry read;
    read.m_bgId = 5;
    ASSERT_EQ(BGAPI::BgHdApi::getBusinessGroup(read), 0);
    EXPECT_EQ(read.m_hdMaxAttempts, 3);
    EXPECT_EQ(read.m_hdTimeoutSeconds, 15);
    EXPECT_EQ(read.m_hdMaxTimeouts, 2);
    ASSERT_EQ(BGAPI::bgSeedMainNumber(5, "2000"), 0);
    EXPECT_EQ(BGAPI::BgHdApi::getMainNumberEntry(5, "2000"), 0);
    EXPECT_EQ(BGAPI::BgHdApi::getMainNumberEntry(5, "2001"), 3);
    EXPECT_EQ(BGAPI::BgHdApi::getMainNumberEntry(6, "2000"), 3);
}

DAL_ON_BOTH_ENGINES(HdUtilsTest);
