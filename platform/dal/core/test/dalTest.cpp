// Subscriber (RSS, incl. SIP credentials) and service (SDAL) data of the node database: reads, bounds of the record fields,
// unknown keys, malformed records, values that look like SQL, default path and per-thread connections.
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalStmt.h"
#include "RssSip.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "VytTestDirs.h"
#include "dalOtherProcess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Points the process-wide database path at a file below the test's directory before a test and
// withdraws it afterwards. The seed and read calls in the tests take no path argument, so they
// reach whatever file this path names.
class DalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("daltest_");
        DAL::dalSetDbPath(m_dir + "/sub/node.db");  // the missing directory is created
    }
    // An empty path is not a file name: it withdraws the set path, after which the path comes from
    // the environment again. The DalPath tests below start from that state.
    void TearDown() override { DAL::dalSetDbPath(""); }
    std::string m_dir;
};
} // namespace

// Covers the subscriber look-up by both of its keys, a seed that replaces an earlier one under the
// same index, and a miss.
TEST_F(DalTest, SubscriberFoundMissingAndBounded)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(7, "4989700100"), RSS::RSS_OK);
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = 7;
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_SubscriberDN, "4989700100");
    // The look-ups keep their statements: a record written since is read
    // as it is now, by index and by id.
    ASSERT_EQ(RSS::rssSeedSubscriber(7, "4989700199"), RSS::RSS_OK);
    // Starts from an empty record, so that the DN left by the first read cannot satisfy the
    // comparison below.
    rec = RSS::SubscriberSvc();
    rec.m_SubscriberIndex = 7;
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_SubscriberDN, "4989700199");
    // With the index left alone and the id filled in, the look-up goes by id and fills in the
    // index. The seed call was given no id, so the id it stores is the DN itself.
    RSS::SubscriberSvc byId;
    std::strcpy(byId.m_SubscriberID, "4989700199");
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(byId), RSS::RSS_OK);
    EXPECT_EQ(byId.m_SubscriberIndex, 7);

    RSS::SubscriberSvc missing;
    missing.m_SubscriberIndex = 8;
    // A marker in an output field: a look-up that finds nothing must report so and leave the
    // caller's record as it was.
    std::strcpy(missing.m_SubscriberDN, "untouched");
    EXPECT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(missing), RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_STREQ(missing.m_SubscriberDN, "untouched");

    // A DN that does not fit the record is refused when seeded.
    EXPECT_EQ(RSS::rssSeedSubscriber(9, std::string(RSS::RSS_SUBSCRIBER_DN_SIZE, '1').c_str()),
              RSS::RSS_BAD_ARGUMENT);
    // Null gets the same refusal as a text that is too long; it does not count as an empty DN.
    EXPECT_EQ(RSS::rssSeedSubscriber(9, nullptr), RSS::RSS_BAD_ARGUMENT);
}

// The read gets an untyped buffer and its size, and the header at its start carries the key. DN
// and service number count together, so the caller fills in both before the call.
TEST_F(DalTest, ServiceDataReadIntoRecordsOfEachSize)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930100", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4930199"), SDAL::SDAL_OK);
    // A hundred digits are accepted here although the record read below cannot hold them: the seed
    // does not apply the limit of the record's text field, the read does.
    ASSERT_EQ(SDAL::sdalSeedServiceData("4930199", SDAL::SDAL_SVC_OND_ONS_NUMBER, std::string(100, '5').c_str()),
              SDAL::SDAL_OK);

    SDAL::sOndSvcData ond;
    std::strcpy(ond.m_hdr.m_dn, "4930100");
    ond.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&ond, sizeof(ond), 0), SDAL::SDAL_OK);
    EXPECT_STREQ(ond.m_deskNumber, "4930199");

    // A value longer than the record's text field is cut with its NUL.
    SDAL::sMobileClientSvcData ons;
    std::strcpy(ons.m_hdr.m_dn, "4930199");
    ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&ons, sizeof(ons), 0), SDAL::SDAL_OK);
    // The expected text has one digit fewer than the field has bytes, because the last byte holds
    // the NUL. The call still returns SDAL_OK, so a caller is not told of the cut.
    EXPECT_EQ(std::string(ons.m_cellDevice), std::string(sizeof(ons.m_cellDevice) - 1, '5'));

    // The same DN under another service number is not found.
    ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&ons, sizeof(ons), 0), SDAL::SDAL_NOT_FOUND);
}

// Follows a record of several fields through its stored form, one text split at '|', in both
// directions: stored texts read into fields, then fields written and read back.
TEST_F(DalTest, MobileClientRecordsReadFieldByFieldAndWriteBack)
{
    struct sCase
    {
        const char* stored;
        int rc;
        const char* cell;
        int cellFlag, webRtc, profile;
    };
    // A stored text has either one field or exactly four: device, its flag, webRtc, profile.
    // "+4930111|1|0|17" gives the device +4930111, flag 1, webRtc 0 and profile 17. An empty
    // device and a negative profile are accepted; three fields, or a profile that is not a number,
    // are refused.
    const sCase cases[] = {
        {"5551000", SDAL::SDAL_OK, "5551000", 0, 0, 0},  // a number alone: flags and profile 0
        {"+4930111|1|0|17", SDAL::SDAL_OK, "+4930111", 1, 0, 17},
        {"|0|1|-3", SDAL::SDAL_OK, "", 0, 1, -3},
        {"5551000|2|0|1", SDAL::SDAL_BAD_ARGUMENT, "", 0, 0, 0},  // a flag is 0 or 1
        {"5551000|1|0|x", SDAL::SDAL_BAD_ARGUMENT, "", 0, 0, 0},
        {"5551000|1|0", SDAL::SDAL_BAD_ARGUMENT, "", 0, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Each case overwrites the value of the same DN and service number. The malformed texts
        // are stored without complaint as well: the refusal comes from the read.
        ASSERT_EQ(SDAL::sdalSeedServiceData("4930199", SDAL::SDAL_SVC_OND_ONS_NUMBER, c.stored), SDAL::SDAL_OK);
        // A record of its own for each case keeps one case's values out of the next. After a
        // refused text the fields have to be empty and zero, with nothing of the half-read text in
        // them.
        SDAL::sMobileClientSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, "4930199");
        rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
        ASSERT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0), c.rc);
        EXPECT_STREQ(rec.m_cellDevice, c.cell);
        EXPECT_EQ(rec.m_cellDeviceFlag, c.cellFlag);
        EXPECT_EQ(rec.m_webRtc, c.webRtc);
        EXPECT_EQ(rec.m_profileId, c.profile);
        // A shorter buffer (the plain text read) gets the number alone.
        char text[40] = {};
        if (c.rc == SDAL::SDAL_OK)
        {
            // Declared with the full size of a DN field; the initialiser fills the bytes after the
            // text with zeros.
            const char dn[SDAL::SDAL_DN_SIZE] = "4930199";
            ASSERT_EQ(SDAL::sdalReadServiceText(dn, SDAL::SDAL_SVC_OND_ONS_NUMBER, text, sizeof text), SDAL::SDAL_OK);
            // For "+4930111|1|0|17" the text read gives "+4930111": flags and profile are left
            // out, not handed over as part of the number.
            EXPECT_STREQ(text, c.cell);
        }
    }

    // Written back field by field, read again unchanged; a new DN is inserted.
    SDAL::sMobileClientSvcData rec;
    std::strcpy(rec.m_hdr.m_dn, "4930188");
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    std::strcpy(rec.m_cellDevice, "+15550100");
    rec.m_cellDeviceFlag = 1;
    rec.m_webRtc = 1;
    rec.m_profileId = 42;
    ASSERT_EQ(SDAL::SdalSvcDataModifier::modifySvcEntryInCache(&rec, sizeof rec, true, 0), SDAL::SDAL_OK);
    SDAL::sMobileClientSvcData back;
    std::strcpy(back.m_hdr.m_dn, "4930188");
    back.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_OND_ONS_NUMBER;
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&back, sizeof back, 0), SDAL::SDAL_OK);
    // Compares the whole records, including the bytes behind the NUL of each text field. A read
    // that left stray bytes there would fail here although every text compares equal.
    EXPECT_EQ(std::memcmp(&rec, &back, sizeof rec), 0);

    // A device text that would change the stored fields is refused.
    std::strcpy(rec.m_cellDevice, "1|1|1|1");
    // The device text holds the separator itself. Stored beside the flags and the profile it would
    // make more than four fields, and its own digits would land in the places of the flags.
    EXPECT_EQ(SDAL::SdalSvcDataModifier::modifySvcEntryInCache(&rec, sizeof rec, true, 0), SDAL::SDAL_BAD_ARGUMENT);
    EXPECT_EQ(SDAL::SdalSvcDataModifier::modifySvcEntryInCache(&rec, sizeof rec, true, 1), SDAL::SDAL_BAD_ARGUMENT);
    EXPECT_EQ(SDAL::SdalSvcDataModifier::modifySvcEntryInCache(nullptr, 72, true, 0), SDAL::SDAL_BAD_ARGUMENT);
}

TEST_F(DalTest, MalformedServiceRecordsAreRefused)
{
    SDAL::sMobileClientSvcData rec;
    // Fills the field to its last byte, so a search for the end of the DN has to stop at the
    // field's size and not run on into the rest of the record.
    std::memset(rec.m_hdr.m_dn, '9', sizeof(rec.m_hdr.m_dn));  // no NUL inside the DN field
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0), SDAL::SDAL_BAD_ARGUMENT);
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(nullptr, 72, 0), SDAL::SDAL_BAD_ARGUMENT);
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, 10, 0), SDAL::SDAL_BAD_ARGUMENT);
    // Sixteen characters leave no room for the NUL in a DN field, so the seed refuses a key that
    // no record could carry.
    EXPECT_EQ(SDAL::sdalSeedServiceData("0123456789abcdef", 162, "x"), SDAL::SDAL_BAD_ARGUMENT);
}

TEST_F(DalTest, KeysThatLookLikeSqlAreOnlyData)
{
    // Pasted into a query's text, the first quote would end the literal and the rest would hold
    // for every row, so the record of DN 100 would be found. SDAL_NOT_FOUND shows that the text
    // was compared as a plain value.
    const char* hostile = "1' OR '1'='1";
    ASSERT_EQ(SDAL::sdalSeedServiceData("100", SDAL::SDAL_SVC_RCF, "200"), SDAL::SDAL_OK);
    SDAL::sRcfSvcData rec;
    std::strcpy(rec.m_hdr.m_dn, hostile);
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_RCF;
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0), SDAL::SDAL_NOT_FOUND);
    // Now the same text is a stored key, and its value would end the statement and drop the table
    // if it were pasted in. It has to come back character for character.
    ASSERT_EQ(SDAL::sdalSeedServiceData(hostile, SDAL::SDAL_SVC_RCF, "x'); DROP TABLE sdal_service_data;--"), SDAL::SDAL_OK);
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0), SDAL::SDAL_OK);
    EXPECT_STREQ(rec.m_target, "x'); DROP TABLE sdal_service_data;--");
    // The ordinary record is read again last: the table and its first row are still there.
    std::strcpy(rec.m_hdr.m_dn, "100");
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0), SDAL::SDAL_OK);
}

TEST_F(DalTest, BothModulesShareOneFile)
{
    // Each module creates its own tables on a connection the other opened first.
    ASSERT_EQ(RSS::rssSeedSubscriber(2, "222"), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("222", 162, "333"), SDAL::SDAL_OK);
    SDAL::sOndSvcData rec;
    std::strcpy(rec.m_hdr.m_dn, "222");
    rec.m_hdr.m_serviceNumber = 162;
    EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof(rec), 0), SDAL::SDAL_OK);
    EXPECT_STREQ(rec.m_deskNumber, "333");
}

TEST_F(DalTest, OtherThreadsSeeTheSameFile)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "111"), RSS::RSS_OK);
    int rc = -1;
    // The thread reads over a connection of its own, so it finds the record only if the seed call
    // has committed it.
    std::thread t([&rc] {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = 1;
        rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    });
    // The join also orders the thread's write of rc before the comparison below, so a plain int is
    // enough.
    t.join();
    EXPECT_EQ(rc, RSS::RSS_OK);
}

// Port 0 marks the entry that stands for any port of its host. Reading an entry wants the exact
// port, while the question of trust may fall back on the any-port entry.
TEST_F(DalTest, SystemEntriesByHostAndPortWithTheAnyPortEntryForTrust)
{
    ASSERT_EQ(RSS::rssSeedSysSip("10.0.0.5", 0, true, "", "", "", "", "", ""), RSS::RSS_OK);
    // Same host, but untrusted on port 5080: the two entries disagree, so the answers below show
    // which one was used.
    ASSERT_EQ(RSS::rssSeedSysSip("10.0.0.5", 5080, false, "", "", "", "remote.example", "gw", "s3cret"), RSS::RSS_OK);

    RSS::SysSip rec{};
    std::strcpy(rec.m_hostKey, "10.0.0.5");
    rec.m_port = 5080;
    ASSERT_EQ(RSS::SysSipTblModifier::readSysSipEntry(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_trusted, "0");
    EXPECT_STREQ(rec.m_remoteRealm, "remote.example");
    EXPECT_STREQ(rec.m_remotePassword, "s3cret");
    // The exact entry decides trust when there is one; else the any-port entry.
    EXPECT_FALSE(RSS::SysSipTblModifier::isSysSipEntryTrusted(rec));
    // Port 5060 has no entry of its own. The read does not fall back and finds nothing; trust
    // does, and takes the 1 of the port 0 entry.
    rec.m_port = 5060;
    EXPECT_EQ(RSS::SysSipTblModifier::readSysSipEntry(rec), RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_TRUE(RSS::SysSipTblModifier::isSysSipEntryTrusted(rec));
    // A host with neither an exact nor an any-port entry is not trusted.
    std::strcpy(rec.m_hostKey, "10.0.0.6");
    EXPECT_FALSE(RSS::SysSipTblModifier::isSysSipEntryTrusted(rec));
}

TEST_F(DalTest, SubscriberEntriesAndOversizedTexts)
{
    ASSERT_EQ(RSS::rssSeedSubSip("4989700100", "realm.example", "alice", "pw"), RSS::RSS_OK);
    RSS::SubSip rec{};
    std::strcpy(rec.m_key, "4989700100");
    ASSERT_EQ(RSS::SubSipTblModifier::readSubSipEntry(rec), RSS::RSS_OK);
    EXPECT_STREQ(rec.m_realm, "realm.example");
    EXPECT_STREQ(rec.m_userName, "alice");
    std::strcpy(rec.m_key, "' OR 1=1 --");
    EXPECT_EQ(RSS::SubSipTblModifier::readSubSipEntry(rec), RSS::RSS_NO_SUCH_SUBSCRIBER);
    // A key without a NUL inside its field is a bad argument, which a caller can tell from a key
    // that is merely unknown.
    std::memset(rec.m_key, 'x', sizeof(rec.m_key));  // not terminated
    EXPECT_EQ(RSS::SubSipTblModifier::readSubSipEntry(rec), RSS::RSS_BAD_ARGUMENT);

    // Exactly as many characters as the field has bytes, which is one too many once the NUL is
    // counted. The host text below is tried at the same limit.
    const std::string longKey(RSS::RSS_SUB_KEY_SIZE, '1');
    EXPECT_EQ(RSS::rssSeedSubSip(longKey.c_str(), "r", "u", "p"), RSS::RSS_BAD_ARGUMENT);
    const std::string longHost(RSS::RSS_SIP_TEXT_SIZE, 'h');
    EXPECT_EQ(RSS::rssSeedSysSip(longHost.c_str(), 0, true, "", "", "", "", "", ""), RSS::RSS_BAD_ARGUMENT);
}

// Walks through the order of the path's sources: a path set by the program comes first, then
// DAL_DB_FILE taken as it is, then VYT_NODE_DIR with "/data/node.db" added to it.
TEST(DalPath, DefaultLiesUnderTheNodeDirectory)
{
    DAL::dalSetDbPath("");
    ::unsetenv("DAL_DB_FILE");
    ::setenv("VYT_NODE_DIR", "/tmp/some-node", 1);
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/some-node/data/node.db");
    ::setenv("DAL_DB_FILE", "/tmp/x.db", 1);
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/x.db");
    ::unsetenv("DAL_DB_FILE");
    // Removing the variable uncovers the node directory's path at the next call: the first answer
    // was not settled for the life of the process.
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/some-node/data/node.db");
    ::setenv("VYT_NODE_DIR", "/tmp/other-node", 1);
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/other-node/data/node.db") << "the kept path follows the node directory";
    // A path set wins on every thread, a thread's kept path included.
    DAL::dalSetDbPath("/tmp/set.db");
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/set.db");
    std::string other;
    std::thread([&] { other = DAL::dalDbPath(); }).join();
    EXPECT_EQ(other, "/tmp/set.db");
    DAL::dalSetDbPath("");
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/other-node/data/node.db");
    // SQLite itself would open a private temporary database for an empty name; the data layer
    // gives no connection instead.
    EXPECT_EQ(DAL::dalThreadConnection("", nullptr), nullptr);
}

// Between dalTaskBegin and dalTaskEnd a thread keeps the path it made at its first look-up,
// whatever happens to the variables. A call of dalSetDbPath still takes effect at once.
TEST(DalPath, WithinATaskTheEnvironmentIsCheckedOnceAndASetPathAtOnce)
{
    const char* nodeDirWas = std::getenv("VYT_NODE_DIR");
    // Copies the value now, because the setenv calls below may invalidate the pointer getenv
    // returned. The pointer itself is afterwards only compared with null.
    const std::string nodeDirBefore = nodeDirWas != nullptr ? nodeDirWas : "";
    DAL::dalSetDbPath("");
    ::unsetenv("DAL_DB_FILE");
    ::setenv("VYT_NODE_DIR", "/tmp/task-node", 1);
    DAL::dalTaskBegin();
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-node/data/node.db");
    ::setenv("DAL_DB_FILE", "/tmp/task-a.db", 1);
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-node/data/node.db") << "a variable's change: not within the task";
    std::string other;
    // A task belongs to the thread that began it, so this new thread sees DAL_DB_FILE although the
    // task's own thread does not yet.
    std::thread([&] { other = DAL::dalDbPath(); }).join();
    EXPECT_EQ(other, "/tmp/task-a.db") << "a thread in no task checks at every call";
    DAL::dalSetDbPath("/tmp/task-set.db");
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-set.db") << "a path set is seen within the task";
    // Withdrawing the set path also drops the path the task had kept. The next look-up reads the
    // variables afresh and finds task-a.db, which was put there earlier in the task without
    // effect.
    DAL::dalSetDbPath("");
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-a.db") << "and made again from the variables as they are";
    ::setenv("DAL_DB_FILE", "/tmp/task-b.db", 1);
    // The path made anew is kept in its turn: task-b.db has to wait for the next task.
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-a.db");
    // Begins a new task without ending the first one; that is enough to have the variables checked
    // again.
    DAL::dalTaskBegin();
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-b.db") << "the next task sees the change";
    ::unsetenv("DAL_DB_FILE");
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-b.db");
    // Until here the path was still task-b.db although its variable was gone. Ending the task
    // brings back the check at every call, so the node directory shows at once.
    DAL::dalTaskEnd();
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-node/data/node.db") << "out of a task: at every call again";
    ::setenv("VYT_NODE_DIR", "/tmp/task-node-2", 1);
    EXPECT_EQ(DAL::dalDbPath(), "/tmp/task-node-2/data/node.db");
    // Puts the node directory back, or removes it if there was none, since the environment is
    // shared with the tests that run later in this process.
    if (nodeDirWas != nullptr)
        ::setenv("VYT_NODE_DIR", nodeDirBefore.c_str(), 1);
    else
        ::unsetenv("VYT_NODE_DIR");
}

TEST(DalPath, TheKeptPathFollowsEveryChangeOfTheEnvironment)
{
    // The kept path finds its variables again without a search by name;
    // each way the environment can change is seen at the next look-up.
    const char* was = std::getenv("VYT_NODE_DIR");
    const std::string nodeDirBefore = was != nullptr ? was : "";
    DAL::dalSetDbPath("");
    ::unsetenv("DAL_DB_FILE");
    ::setenv("VYT_NODE_DIR", "/tmp/env-node", 1);
    ASSERT_EQ(DAL::dalDbPath(), "/tmp/env-node/data/node.db");
    // putenv puts this very array into the environment and makes no copy, so it has to outlive the
    // test and stay writable. With its NUL it has 26 bytes; index 26 - 5 = 21 is the 'a' of
    // "put-a.db". A later step changes that byte in place, which moves no pointer: only a
    // comparison of the text itself can notice it.
    static char edited[] = "DAL_DB_FILE=/tmp/put-a.db";
    struct sStep
    {
        const char* what;
        std::function<void()> change;
        const char* path;
    };
    // The steps build on each other and have to run in this order. The first adds a variable ahead
    // of DAL_DB_FILE so that removing it later shifts the entries behind it. Replacing the node
    // directory leaves the path at b.db, because DAL_DB_FILE comes first. With both variables gone
    // the path is relative to the working directory.
    const sStep steps[] = {
        {"another variable added", [] { ::setenv("DAL_TEST_OTHER_1", "x", 1); }, "/tmp/env-node/data/node.db"},
        {"its own variable added after it", [] { ::setenv("DAL_DB_FILE", "/tmp/a.db", 1); }, "/tmp/a.db"},
        {"an earlier variable removed (the entries move down)", [] { ::unsetenv("DAL_TEST_OTHER_1"); },
         "/tmp/a.db"},
        {"its value replaced", [] { ::setenv("DAL_DB_FILE", "/tmp/b.db", 1); }, "/tmp/b.db"},
        {"the node directory replaced", [] { ::setenv("VYT_NODE_DIR", "/tmp/env-node-2", 1); }, "/tmp/b.db"},
        {"its own variable removed",
         [] {
             ::setenv("DAL_TEST_OTHER_2", "y", 1);
             ::unsetenv("DAL_DB_FILE");
         },
         "/tmp/env-node-2/data/node.db"},
        {"one removed and its own added (as many entries as before)",
         [] {
             ::unsetenv("DAL_TEST_OTHER_2");
             ::setenv("DAL_DB_FILE", "/tmp/c.db", 1);
         },
         "/tmp/c.db"},
        {"put as a text of the caller's", [] { ::putenv(edited); }, "/tmp/put-a.db"},
        {"that text edited where it lies", [] { edited[sizeof edited - 5] = 'z'; }, "/tmp/put-z.db"},
        {"removed again", [] { ::unsetenv("DAL_DB_FILE"); }, "/tmp/env-node-2/data/node.db"},
        {"the node directory removed", [] { ::unsetenv("VYT_NODE_DIR"); }, "./var/node1/data/node.db"},
    };
    for (const sStep& step : steps)
    {
        step.change();
        EXPECT_EQ(DAL::dalDbPath(), step.path) << step.what;
        // The first look-up has to notice the change, and the second answers with the path that
        // was kept by it; both have to agree.
        EXPECT_EQ(DAL::dalDbPath(), step.path) << step.what << ", asked again";
        std::string other;
        // A new thread has no kept path yet, so this compares the kept answer with one made from
        // nothing.
        std::thread([&] { other = DAL::dalDbPath(); }).join();
        EXPECT_EQ(other, step.path) << step.what << ", on a thread of its own";
    }
    // No else branch is needed: the last step has already removed the variable, which is the state
    // to restore if it was not set before.
    if (was != nullptr)
        ::setenv("VYT_NODE_DIR", nodeDirBefore.c_str(), 1);
}

TEST_F(DalTest, KeptStatementsAreReusedAndResetAfterUse)
{
    // Each statement can be run again on a file that already has the table and its rows.
    static const char* const kSchema = "CREATE TABLE IF NOT EXISTS kept(k INTEGER PRIMARY KEY, v TEXT);"
                                       "INSERT OR REPLACE INTO kept VALUES(1, 'one'), (2, 'two');";
    static const char* const kQuery = "SELECT v FROM kept WHERE k = ?1";
    sqlite3* db = DAL::dalThreadConnection(m_dir + "/kept.db", kSchema);
    ASSERT_NE(db, nullptr);
    sqlite3_stmt* first = nullptr;
    // Key 1 comes twice, with key 2 in between: the last round shows that neither the binding nor
    // the row of the round before is left in the shared statement.
    for (int k : {1, 2, 1})
    {
        DAL::cDalStmt st(db, kQuery, DAL::cDalStmt::KEPT);
        ASSERT_TRUE(st.bind(k));
        if (first == nullptr)
            first = st.get();
        EXPECT_EQ(st.get(), first);  // the same statement every time
        // Left mid-result on purpose: the next use starts afresh.
        ASSERT_EQ(st.step(), DAL::cDalStmt::STEP_ROW);
        char v[8];
        st.columnText(0, v);
        EXPECT_STREQ(v, k == 1 ? "one" : "two");
    }
    // A handle that is no connection of this thread, or text that does not
    // prepare, gives no statement.
    EXPECT_EQ(DAL::dalThreadStatement(reinterpret_cast<sqlite3*>(&first), kQuery), nullptr);
    // Asking for a kept statement with a broken text yields an object whose ok() is false, which a
    // caller has to check before using it.
    DAL::cDalStmt bad(db, "SELECT FROM", DAL::cDalStmt::KEPT);
    EXPECT_FALSE(bad.ok());
}

// More kept texts than the thread remembers at once, on two connections, in
// rounds: each look-up gives that connection's statement of that text (the
// same one every round), whatever was looked up in between.
TEST_F(DalTest, KeptStatementsStayTheirConnectionsAndTextsAcrossManyTexts)
{
    static const char* const kSchema = "CREATE TABLE IF NOT EXISTS kept(k INTEGER PRIMARY KEY, v TEXT)";
    sqlite3* const dbs[] = {DAL::dalThreadConnection(m_dir + "/kept_a.db", kSchema),
                            DAL::dalThreadConnection(m_dir + "/kept_b.db", kSchema)};
    ASSERT_NE(dbs[0], nullptr);
    ASSERT_NE(dbs[1], nullptr);
    // Texts at addresses of their own that stay put.
    std::vector<std::string> texts;
    // All texts are in place before the first address is taken; a vector that grew during the
    // look-ups could move them.
    for (int i = 0; i < 300; ++i)
        texts.push_back("SELECT v, " + std::to_string(i) + " FROM kept WHERE k = ?1");
    std::vector<sqlite3_stmt*> first(texts.size() * 2, nullptr);
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (int d = 0; d < 2; ++d)
            {
                // Both orders of the connections, so that a slot is taken by
                // the other connection's statement of the same text.
                const int c = round == 1 ? 1 - d : d;
                sqlite3_stmt* st = DAL::dalThreadStatement(dbs[c], texts[i].c_str());
                ASSERT_NE(st, nullptr);
                // Guards against the mix-up that matters most here: both connections get the same
                // text at the same address, so a look-up that went by the text alone would hand
                // out the other file's statement.
                EXPECT_EQ(sqlite3_db_handle(st), dbs[c]);
                EXPECT_STREQ(sqlite3_sql(st), texts[i].c_str());
                // One place for each pair of text and connection: text 5 on connection 1 is at 5 *
                // 2 + 1 = 11. The first round fills the places, the two later ones have to find
                // the same statement again.
                sqlite3_stmt*& seen = first[i * 2 + static_cast<std::size_t>(c)];
                if (seen == nullptr)
                    seen = st;
                EXPECT_EQ(st, seen) << "round " << round << ", text " << i << ", connection " << c;
            }
}

// The alternate calling identities of a number: ten slots that keep their
// places, each refused whole when one field is wrong.
TEST_F(DalTest, AlternateCallingIdentitiesKeepTheirSlotsAndRefuseBadEntries)
{
    SDAL::sAltCidSvcData rec;
    // The status comes first, then the slots, split at '|', each with three fields split at
    // commas. The empty text between two bars keeps its place, so +4953 is in slot 2 and not in
    // slot 1; slots the text does not reach come out empty.
    ASSERT_EQ(SDAL::sdalFillAltCidRecord("1|+4951,Sales,1||+4953,,0", rec), SDAL::SDAL_OK);
    EXPECT_EQ(rec.m_status, 1);
    EXPECT_STREQ(rec.m_entries[0].m_first, "+4951");
    EXPECT_STREQ(rec.m_entries[0].m_second, "Sales");
    EXPECT_EQ(rec.m_entries[0].m_flag, 1);
    EXPECT_EQ(rec.m_entries[1].m_first[0], '\0');
    EXPECT_STREQ(rec.m_entries[2].m_first, "+4953");
    EXPECT_EQ(rec.m_entries[2].m_flag, 0);
    EXPECT_EQ(rec.m_entries[3].m_first[0], '\0');

    // Thirty-two digits, too long for a slot's first field; used at the end of the refusals below.
    const std::string tooLong(32, '9');
    EXPECT_EQ(SDAL::sdalFillAltCidRecord("1||||||||||", rec), SDAL::SDAL_OK) << "ten empty slots";
    const char* const refused[] = {
        "",                                // no status
        "x|+1,a,1",                        // status not a number
        "1|+1,a",                          // two fields
        "1|+1,a,1,2",                      // four fields
        "1|+1,a,2",                        // flag neither 0 nor 1
        "1|||||||||||",                    // eleven slots (ten are kept)
    };
    for (const char* text : refused)
    {
        SDAL::sAltCidSvcData untouched;
        // A marker that has to survive a refusal. In "1|+1,a" the status alone is well formed, so
        // the record may be written only after the whole text has proved good.
        untouched.m_status = 7;
        EXPECT_EQ(SDAL::sdalFillAltCidRecord(text, untouched), SDAL::SDAL_BAD_ARGUMENT) << text;
        EXPECT_EQ(untouched.m_status, 7) << text;
    }
    SDAL::sAltCidSvcData longFirst;
    EXPECT_EQ(SDAL::sdalFillAltCidRecord(("1|" + tooLong + ",a,1").c_str(), longFirst), SDAL::SDAL_BAD_ARGUMENT);
    // Stored and read back under the number's service 255.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2500", SDAL::SDAL_SVC_ALTERNATE_CID, "1|+4951,Sales,1"), SDAL::SDAL_OK);
    SDAL::sAltCidSvcData read;
    // Only the DN is filled in: this read takes no service number from the caller.
    std::strcpy(read.m_hdr.m_dn, "2500");
    ASSERT_EQ(SDAL::SdalSvcDataModifier::readAltCidServiceData(read), SDAL::SDAL_OK);
    EXPECT_STREQ(read.m_entries[0].m_second, "Sales");
}

namespace
{
using daltest::countStatement;
using daltest::writeFromOtherProcess;

// What one look-up gave, copied out of the record. The -1 values are neither a flag nor the
// presence of a real answer, so a field that was not set shows up in a comparison.
struct sRead
{
    int rc = -1;
    std::string dn;
    int presence = -1;
};

// One look-up by id gives both the DN and the presence flag, which are stored in two tables. The
// tests below change one table at a time and see whether the joint answer follows.
sRead readById(const char* id)
{
    RSS::SubscriberSvc rec;
    std::strcpy(rec.m_SubscriberID, id);
    sRead r;
    r.rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    r.dn = rec.m_SubscriberDN;
    r.presence = rec.m_PresenceFlag;
    return r;
}
} // namespace

// A subscriber's record and presence flag are answered from memory while the
// node database is unchanged, and a commit of another process is seen by the
// very next read.
TEST_F(DalTest, SubscriberAndPresenceReadsAreKeptUntilAnotherProcessCommits)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(21, "4989700121"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberPresence("4989700121", 1), RSS::RSS_OK);
    sRead r = readById("4989700121");
    ASSERT_EQ(r.rc, RSS::RSS_OK);
    EXPECT_EQ(r.dn, "4989700121");
    EXPECT_EQ(r.presence, 1);
    // The first read made the tables of the other look-ups (a commit): read
    // once more, then every look-up is answered from memory.
    EXPECT_EQ(readById("4989700121").dn, "4989700121");

    static const char* const kNothing = "SELECT 1";
    // Gives the connection this thread already uses for the file, so the trace set below also sees
    // the statements of the look-ups. The schema text is a mere SELECT because there is nothing to
    // create.
    sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), kNothing);
    ASSERT_NE(db, nullptr);
    int statements = 0;
    // The library calls the function as a statement starts to run, so a count of 0 means that the
    // look-ups did not go to the database at all, not even to ask whether something had changed.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countStatement, &statements);
    for (int i = 0; i < 3; ++i)
    {
        r = readById("4989700121");
        ASSERT_EQ(r.rc, RSS::RSS_OK);
        EXPECT_EQ(r.dn, "4989700121");
        EXPECT_EQ(r.presence, 1);
        // Neither 0 nor 1, so the comparison below fails if the call returns success without
        // writing the flag.
        uint8_t flag = 9;
        ASSERT_EQ(RSS::rssReadPresenceFlag("4989700121", flag), RSS::RSS_OK);
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(statements, 0) << "unchanged data read from the file again";

    struct sChange
    {
        const char* sql;
        const char* dn;
        int presence;
    };
    // The changes add up in this order. The first alters the DN but not the id, so the record is
    // still found under ...121 and the new DN stays for the later rows. Deleting the presence row
    // leaves the flag at 0: a subscriber without such a row is no error.
    const sChange changes[] = {
        {"UPDATE rss_subscriber SET subscriber_dn = '4989700199' WHERE subscriber_index = 21", "4989700199", 1},
        {"UPDATE rss_subscriber_presence SET presence = 0 WHERE subscriber_id = '4989700121'", "4989700199", 0},
        {"DELETE FROM rss_subscriber_presence", "4989700199", 0},
        {"INSERT INTO rss_subscriber_presence VALUES('4989700121', 1)", "4989700199", 1},
    };
    for (const sChange& c : changes)
    {
        ASSERT_TRUE(writeFromOtherProcess(DAL::dalDbPath(), c.sql)) << c.sql;
        r = readById("4989700121");
        ASSERT_EQ(r.rc, RSS::RSS_OK) << c.sql;
        EXPECT_EQ(r.dn, c.dn) << c.sql;
        EXPECT_EQ(r.presence, c.presence) << c.sql;
    }
    // A kept record must not outlive its row: once the row is gone the answer has to be a miss.
    ASSERT_TRUE(writeFromOtherProcess(DAL::dalDbPath(), "DELETE FROM rss_subscriber WHERE subscriber_index = 21"));
    EXPECT_EQ(readById("4989700121").rc, RSS::RSS_NO_SUCH_SUBSCRIBER);
    // Takes the trace off again, because it points at a local counter that ends with this test.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

// What a read sees inside a transaction of its own thread (writes not
// committed yet) is never kept: once they are rolled back, the committed
// data are read again.
TEST_F(DalTest, ReadsInsideAnOpenTransactionAreNotKept)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(22, "4989700122"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberPresence("4989700122", 0), RSS::RSS_OK);
    // Reads the committed record once before the transaction, so that there may be an answer in
    // memory which the reads inside it must not use.
    EXPECT_EQ(readById("4989700122").dn, "4989700122");

    static const char* const kNothing = "SELECT 1";
    sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), kNothing);
    ASSERT_NE(db, nullptr);
    // Opened directly on the thread's own connection, the one the look-ups use, so they run inside
    // this transaction and see its uncommitted writes.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE rss_subscriber SET subscriber_dn = 'pending' WHERE subscriber_index = 22;"
                           "UPDATE rss_subscriber_presence SET presence = 1 WHERE subscriber_id = '4989700122'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sRead inside = readById("4989700122");
    EXPECT_EQ(inside.dn, "pending");
    EXPECT_EQ(inside.presence, 1);
    ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // Had the pending values been kept, they would come back here: a rollback commits nothing, so
    // no commit would mark them as out of date.
    const sRead after = readById("4989700122");
    EXPECT_EQ(after.dn, "4989700122");
    EXPECT_EQ(after.presence, 0);
}
