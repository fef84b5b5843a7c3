// The two files of the translation data and the command transaction: a
// command's writes are kept or undone whole, the thread's look-ups see them
// while it is open, registrations go to their own file, removals take every
// row of the endpoint or binding, create empties only the loaded tables.
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaTranslate.h"
#include "XlaZoneTbl.h"

#include "../src/XlaDb.h"
#include "../src/XlaTouched.h"

#include "DalChangeWatch.h"
#include "DalDb.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
class XlaStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int round = 0;
        m_dir = vyttest::makeTempDirForProcess("xlastore_") + "/r" + std::to_string(++round);
        XLA::xlaSetDbPath(m_dir + "/translation.db");
    }
    void TearDown() override
    {
        XLA::xlaCommandRollback();
        XLA::xlaGroupRollback();
        XLA::xlaSetDbPath("");
    }

    static int endpoint(int32_t epId)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_subscriberIndex = epId * 10;
        return XLA::xlaProvisionEndpoint(ep);
    }
    // The endpoint id found under the alias (0 none, -1 the look-up failed).
    static int32_t lookUp(const char* alias)
    {
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(alias);
        XLA::XlaEpInfoReplyMsg reply;
        if (XLA::xlaGetEpInfo(req, reply) != 1)
            return -1;
        return reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
    }
    static int contactCount(int32_t epId)
    {
        XLA::XlaContactListReqMsg req;
        req.m_epId = epId;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        return XLA::xlaGetContactList(req, reply) == 1 ? reply.m_numContacts : -1;
    }
    // Rows of a table counted by a connection of its own ("reg." names the
    // registration file).
    int rows(const std::string& table, const std::string& where = "") const
    {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2((m_dir + "/translation.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            const std::string attach = "ATTACH DATABASE '" + m_dir + "/registrations.db' AS reg";
            sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
            const std::string sql = "SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return n;
    }
    static XLA::XlaContact contact(int32_t bindingId, const char* host)
    {
        XLA::XlaContact c;
        c.m_bindingId = bindingId;
        std::strcpy(c.m_host, host);
        c.m_port = 5060;
        std::strcpy(c.m_macAddress, "00AABBCCDDEE");
        std::strcpy(c.m_number, "2001");
        return c;
    }

    std::string m_dir;
};
} // namespace

// The paths are kept per thread: each source they come from still counts the
// moment it changes (set path, then XLA_DB_FILE, then the node directory).
// A new reply names no endpoint: endpoint id 0, its other ids -1, its
// account authorisation undefined and no associated endpoint; a look-up
// that finds none leaves it so. An endpoint provisioned without account
// authorisation, profile or subscriber record holds 0 for them.
TEST_F(XlaStoreTest, ANewReplyNamesNoEndpointAndAProvisionedOneHoldsWhatItWasGiven)
{
    auto names = [](const XLA::XlaEpInfoReplyMsg& r) {
        return std::to_string(r.m_epId) + "/" + std::to_string(r.m_subscriberIndex) + "/" +
               std::to_string(r.m_epProfileId) + "/" + std::to_string(r.m_accountAuth) + "/" +
               std::to_string(r.m_associatedEpId);
    };
    EXPECT_EQ(names(XLA::XlaEpInfoReplyMsg()), "0/-1/-1/-1/0");
    XLA::Endpoint ep;
    ep.m_epId = 93;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    for (int32_t id : {94, 93})
    {
        XLA::XlaEpInfoReqMsg req;
        req.m_epId = id;
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
        EXPECT_EQ(reply.m_returnCode, id == 93 ? XLA::XLA_RC_FOUND : XLA::XLA_RC_NOT_FOUND);
        EXPECT_EQ(names(reply), id == 93 ? "93/0/0/0/0" : "0/-1/-1/-1/0");
    }
}

TEST_F(XlaStoreTest, ThePathsFollowEveryChangeOfWhereTheyComeFrom)
{
    struct sVar
    {
        const char* name;
        std::string saved;
        bool had;
    };
    sVar vars[] = {{"XLA_DB_FILE", "", false}, {"XLA_REG_DB_FILE", "", false}, {"VYT_NODE_DIR", "", false}};
    for (sVar& v : vars)
        if (const char* value = std::getenv(v.name))
        {
            v.saved = value;
            v.had = true;
        }
    ::unsetenv("XLA_DB_FILE");
    ::unsetenv("XLA_REG_DB_FILE");
    const struct
    {
        const char* setPath;
        const char* file;
        const char* regFile;
        const char* nodeDir;
        std::string translation;
        std::string registration;
    } cases[] = {
        {"/a/t.db", nullptr, nullptr, "/n1", "/a/t.db", "/a/registrations.db"},
        {"/b/t.db", nullptr, nullptr, "/n1", "/b/t.db", "/b/registrations.db"},
        {"", "/c/x.db", nullptr, "/n1", "/c/x.db", "/c/registrations.db"},
        {"", "/d/x.db", nullptr, "/n1", "/d/x.db", "/d/registrations.db"},
        {"", nullptr, nullptr, "/n1", "/n1/data/translation.db", "/n1/data/registrations.db"},
        {"", nullptr, nullptr, "/n2", "/n2/data/translation.db", "/n2/data/registrations.db"},
        {"", nullptr, "/r/reg.db", "/n2", "/n2/data/translation.db", "/r/reg.db"},
        {"", nullptr, "/s/other.db", "/n2", "/n2/data/translation.db", "/s/other.db"},
        {"", nullptr, "", "/n2", "/n2/data/translation.db", "/n2/data/registrations.db"},
        {"", nullptr, "/r/reg.db", "/n2", "/n2/data/translation.db", "/r/reg.db"},
        {"", nullptr, nullptr, "/n2", "/n2/data/translation.db", "/n2/data/registrations.db"},
    };
    for (const auto& c : cases)
    {
        XLA::xlaSetDbPath(c.setPath);
        c.file != nullptr ? ::setenv("XLA_DB_FILE", c.file, 1) : ::unsetenv("XLA_DB_FILE");
        c.regFile != nullptr ? ::setenv("XLA_REG_DB_FILE", c.regFile, 1) : ::unsetenv("XLA_REG_DB_FILE");
        ::setenv("VYT_NODE_DIR", c.nodeDir, 1);
        EXPECT_EQ(XLA::xlaDbPath(), c.translation);
        EXPECT_EQ(XLA::xlaRegistrationDbPath(), c.registration);
        EXPECT_EQ(XLA::xlaDbPath(), c.translation) << "asked again";
    }
    for (const sVar& v : vars)
        v.had ? ::setenv(v.name, v.saved.c_str(), 1) : ::unsetenv(v.name);
}

// Within a task of the thread the variables are read once, at its first
// look-up: a change of them is seen by the next task, a set path at once, and
// every look-up of a thread in no task sees them at once again.
TEST_F(XlaStoreTest, WithinATaskThePathsVariablesAreReadOnce)
{
    const char* names[] = {"XLA_DB_FILE", "XLA_REG_DB_FILE"};
    std::string saved[2];
    bool had[2] = {};
    for (int i = 0; i < 2; ++i)
        if (const char* value = std::getenv(names[i]))
        {
            saved[i] = value;
            had[i] = true;
        }
    XLA::xlaSetDbPath("");
    ::setenv("XLA_DB_FILE", "/c/x.db", 1);
    ::unsetenv("XLA_REG_DB_FILE");
    DAL::dalTaskBegin();
    EXPECT_EQ(XLA::xlaDbPath(), "/c/x.db");
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/c/registrations.db");
    ::setenv("XLA_DB_FILE", "/d/x.db", 1);
    ::setenv("XLA_REG_DB_FILE", "/r/reg.db", 1);
    EXPECT_EQ(XLA::xlaDbPath(), "/c/x.db") << "within the task: as it began";
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/c/registrations.db");
    XLA::xlaSetDbPath("/e/t.db");
    EXPECT_EQ(XLA::xlaDbPath(), "/e/t.db") << "a set path: at once";
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/r/reg.db") << "another translation path: the variable read again";
    XLA::xlaSetDbPath("");
    DAL::dalTaskBegin();
    EXPECT_EQ(XLA::xlaDbPath(), "/d/x.db") << "the next task";
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/r/reg.db");
    ::unsetenv("XLA_REG_DB_FILE");
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/r/reg.db") << "within the task: as it began";
    DAL::dalTaskBegin();
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/d/registrations.db") << "the next task";
    DAL::dalTaskEnd();
    ::setenv("XLA_DB_FILE", "/f/x.db", 1);
    EXPECT_EQ(XLA::xlaDbPath(), "/f/x.db") << "in no task: at once";
    ::setenv("XLA_REG_DB_FILE", "/s/reg.db", 1);
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), "/s/reg.db") << "in no task: at once";
    for (int i = 0; i < 2; ++i)
        had[i] ? ::setenv(names[i], saved[i].c_str(), 1) : ::unsetenv(names[i]);
    XLA::xlaSetDbPath(m_dir + "/translation.db");
}

TEST_F(XlaStoreTest, TheRegistrationFileLiesBesideTheTranslationFile)
{
    EXPECT_EQ(XLA::xlaRegistrationDbPath(), m_dir + "/registrations.db");
    ASSERT_EQ(endpoint(21), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(21, contact(5, "10.0.0.5")), 0);
    // The binding is in the registration file, the endpoint in the other.
    EXPECT_EQ(rows("reg.xla_contact", "ep_id = 21"), 1);
    EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 21"), 1);
    EXPECT_EQ(rows("main.xla_endpoint", "ep_id = 21"), 1);
    EXPECT_EQ(rows("main.sqlite_master", "name = 'xla_contact'"), 0);
}

// Both files are made with the data layer's small pages: a registration's
// commit writes a page of each of the dozen tables it touches.
TEST_F(XlaStoreTest, BothFilesAreMadeWithTheDataLayersPageSize)
{
    ASSERT_EQ(endpoint(23), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(23, contact(7, "10.0.0.7")), 0);
    for (const char* schema : {"main", "reg"})
    {
        sqlite3* db = XLA::xlaConnection(nullptr);
        ASSERT_NE(db, nullptr);
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("PRAGMA ") + schema + ".page_size";
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), DAL::kDalPageBytes) << schema;
        sqlite3_finalize(st);
    }
}

TEST_F(XlaStoreTest, ARegistrationLeavesTheTranslationFileUnchanged)
{
    ASSERT_EQ(endpoint(22), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("bob", XLA::XLA_ALIAS_KIND_NAME, 22), 0);
    ASSERT_EQ(lookUp("bob"), 22);
    ASSERT_EQ(contactCount(22), 0);  // every table made
    const uint64_t translation = DAL::dalDataGeneration(XLA::xlaDbPath());
    const uint64_t registration = DAL::dalDataGeneration(XLA::xlaRegistrationDbPath());
    ASSERT_NE(translation, 0u);
    ASSERT_EQ(XLA::xlaProvisionContact(22, contact(6, "10.0.0.6")), 0);
    EXPECT_EQ(DAL::dalDataGeneration(XLA::xlaDbPath()), translation) << "kept endpoint rows stay good";
    EXPECT_NE(DAL::dalDataGeneration(XLA::xlaRegistrationDbPath()), registration);
    EXPECT_EQ(contactCount(22), 1);
    EXPECT_EQ(lookUp("bob"), 22);
}

TEST_F(XlaStoreTest, ACommandsWritesAreKeptOrUndoneWhole)
{
    struct Case
    {
        const char* what;
        bool commit;
        int32_t found;
    };
    const Case cases[] = {{"committed", true, 31}, {"rolled back", false, 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(XLA::xlaRemoveEndpoint(31), 0);
        XLA::xlaCommandOpen();
        EXPECT_FALSE(XLA::xlaCommandWriting()) << "nothing begun before the first write";
        ASSERT_EQ(endpoint(31), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 31), 0);
        ASSERT_EQ(XLA::xlaProvisionContact(31, contact(7, "10.0.0.7")), 0);
        EXPECT_TRUE(XLA::xlaCommandWriting());
        // The command sees its own writes; another connection does not yet.
        EXPECT_EQ(lookUp("carol"), 31) << c.what;
        EXPECT_EQ(contactCount(31), 1) << c.what;
        EXPECT_EQ(rows("xla_alias", "alias = 'carol'"), 0) << c.what;
        if (c.commit)
            EXPECT_TRUE(XLA::xlaCommandCommit());
        else
            XLA::xlaCommandRollback();
        EXPECT_FALSE(XLA::xlaCommandWriting());
        EXPECT_EQ(lookUp("carol"), c.found) << c.what;
        EXPECT_EQ(rows("xla_alias", "alias = 'carol'"), c.found != 0 ? 1 : 0) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = 7"), c.found != 0 ? 1 : 0) << c.what;
        EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 31"), c.found != 0 ? 1 : 0) << c.what;
    }
    // A command that wrote nothing commits nothing, successfully.
    XLA::xlaCommandOpen();
    EXPECT_TRUE(XLA::xlaCommandCommit());
}

TEST_F(XlaStoreTest, AFailedWriteInsideACommandUndoesOnlyItsOwnStatements)
{
    XLA::xlaCommandOpen();
    ASSERT_EQ(endpoint(41), 0);
    // A host not terminated within its field is refused before writing.
    XLA::XlaContact bad = contact(8, "10.0.0.8");
    std::memset(bad.m_host, 'x', sizeof bad.m_host);
    EXPECT_EQ(XLA::xlaProvisionContact(41, bad), 1);
    // A write whose second statement fails (the alias too long is refused
    // before it runs; an unterminated public number refuses the endpoint whole).
    XLA::Endpoint tooLong;
    tooLong.m_epId = 42;
    std::memset(tooLong.m_data.m_publicNumber, '1', sizeof tooLong.m_data.m_publicNumber);
    EXPECT_EQ(XLA::xlaProvisionEndpoint(tooLong), 1);
    EXPECT_TRUE(XLA::xlaCommandCommit());
    EXPECT_EQ(rows("xla_endpoint", "ep_id = 41"), 1);
    EXPECT_EQ(rows("xla_endpoint", "ep_id = 42"), 0);
}

TEST_F(XlaStoreTest, RemovingAnEndpointTakesEveryRowOfIt)
{
    ASSERT_EQ(endpoint(51), 0);
    ASSERT_EQ(endpoint(52), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("dave", XLA::XLA_ALIAS_KIND_NAME, 51), 0);
    XLA::XlaEndpointClassRecord cls;
    cls.m_epId = 51;
    ASSERT_EQ(XLA::xlaProvisionEndpointClass(cls), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(51, contact(9, "10.0.0.9")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(52, contact(10, "10.0.0.10")), 0);
    ASSERT_EQ(XLA::xlaRemoveEndpoint(51), 0);
    const char* const tables[] = {"xla_endpoint",      "xla_endpoint_ext", "xla_endpoint_sess",
                                  "xla_endpoint_class", "xla_endpoint_prov", "xla_endpoint_text",
                                  "xla_alias",         "reg.xla_endpoint_reg", "reg.xla_contact"};
    for (const char* t : tables)
        EXPECT_EQ(rows(t, "ep_id = 51"), 0) << t;
    EXPECT_EQ(rows("reg.xla_contact", "binding_id = 9"), 0);
    EXPECT_EQ(rows("reg.xla_contact", "binding_id = 10"), 1) << "another endpoint's binding stays";
    EXPECT_EQ(contactCount(52), 1);
}

TEST_F(XlaStoreTest, RemovingABindingTakesItsRowAlone)
{
    ASSERT_EQ(endpoint(61), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(61, contact(11, "10.0.0.11")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(61, contact(12, "10.0.0.12")), 0);
    ASSERT_EQ(XLA::xlaRemoveContact(11), 0);
    EXPECT_EQ(rows("reg.xla_contact", "binding_id = 11"), 0);
    EXPECT_EQ(rows("reg.xla_contact", "binding_id = 12"), 1);
}

// An update changes only a binding of the endpoint it names: another
// endpoint's binding or an unknown one is refused (1) and left as it is.
TEST_F(XlaStoreTest, AContactUpdateChangesOnlyABindingOfTheEndpointItNames)
{
    struct sCase
    {
        uint32_t m_epId;
        int32_t m_bindingId;
        XLA::XlaTblReturnCode m_code;
    };
    const sCase cases[] = {{71, 21, 0}, {72, 21, 1}, {71, 22, 1}, {71, 99, 1}};
    for (const sCase& k : cases)
    {
        SCOPED_TRACE("endpoint " + std::to_string(k.m_epId) + ", binding " + std::to_string(k.m_bindingId));
        SetUp();
        ASSERT_EQ(endpoint(71), 0);
        ASSERT_EQ(endpoint(72), 0);
        ASSERT_EQ(XLA::xlaProvisionContact(71, contact(21, "10.0.0.21")), 0);
        ASSERT_EQ(XLA::xlaProvisionContact(72, contact(22, "10.0.0.22")), 0);
        XLA::XlaContact changed = contact(k.m_bindingId, "10.0.0.21");
        changed.m_expiration = 4242;
        changed.m_cSeq = 7;
        EXPECT_EQ(XLA::XlaZoneTblModifier::updateContact(k.m_epId, changed, XLA::XLA_CONTACT_UPDT_DATA), k.m_code);
        const int updated = k.m_code == 0 ? 1 : 0;
        EXPECT_EQ(rows("reg.xla_contact", "expiration = 4242"), updated);
        EXPECT_EQ(rows("reg.xla_contact", "cseq = 7"), updated);
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = 21 AND ep_id = 71"), 1);
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = 22 AND ep_id = 72"), 1);
        EXPECT_EQ(contactCount(71), 1);
        EXPECT_EQ(contactCount(72), 1);
    }
}

// A contact update starts from the binding as the file holds it when the
// update begins: a change of the binding committed by another writer after
// the thread last read the endpoint's list, or made earlier in the update's
// own transaction, is kept where the flags keep it and replaced where they
// replace it (here an expiry moved back to the value the thread had read).
TEST_F(XlaStoreTest, AContactUpdateStartsFromWhatAnotherWriterChangedJustBefore)
{
    struct sCase
    {
        const char* m_name;
        bool m_otherWriter;    // another thread (its own connection) changes the binding after the read
        bool m_ownChangeFirst; // the update's transaction changes the binding before the update
        int32_t m_connId;      // the binding's connection id and uuid afterwards
        const char* m_uuid;
    };
    const sCase cases[] = {
        {"unchanged since the read", false, false, -1, "u0"},
        {"changed by another writer", true, false, 77, "u-other"},
        {"changed earlier in the transaction", false, true, 88, "u-own"},
        {"both", true, true, 88, "u-own"},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.m_name);
        SetUp();
        ASSERT_EQ(endpoint(73), 0);
        XLA::XlaContact first = contact(23, "10.0.0.23");
        std::strcpy(first.m_uuid, "u0");
        first.m_expiration = 100;
        ASSERT_EQ(XLA::xlaProvisionContact(73, first), 0);
        ASSERT_EQ(contactCount(73), 1) << "the endpoint's list read (and kept) before the update";
        // Another expiry, connection and uuid.
        const auto change = [&first](int32_t connId, const char* uuid) {
            XLA::XlaContact c = first;
            c.m_expiration = 5555;
            c.m_connId = connId;
            c.m_connPath = 1;
            std::strcpy(c.m_uuid, uuid);
            return XLA::XlaZoneTblModifier::updateContact(
                73, c, XLA::XLA_CONTACT_UPDT_DATA | XLA::XLA_CONTACT_UPDT_CONN_PATH | XLA::XLA_CONTACT_UPDT_UUID);
        };
        if (k.m_otherWriter)
        {
            const std::string path = m_dir + "/translation.db";
            XLA::XlaTblReturnCode other = -1;
            std::thread writer([&] {
                XLA::xlaSetDbPath(path);
                other = change(77, "u-other");
            });
            writer.join();
            ASSERT_EQ(other, 0);
        }
        XLA::xlaCommandOpen();
        if (k.m_ownChangeFirst)
        {
            ASSERT_EQ(change(88, "u-own"), 0);
        }
        XLA::XlaContact refresh = first;
        refresh.m_cSeq = 7;
        ASSERT_EQ(XLA::XlaZoneTblModifier::updateContact(73, refresh, XLA::XLA_CONTACT_UPDT_DATA), 0);
        ASSERT_TRUE(XLA::xlaCommandCommit());
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = 23 AND expiration = 100"), 1);
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = 23 AND cseq = 7"), 1);
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = 23 AND conn_id = " + std::to_string(k.m_connId)), 1);
        EXPECT_EQ(rows("reg.xla_contact", std::string("binding_id = 23 AND uuid = '") + k.m_uuid + "'"), 1);
    }
}

// Inside a write transaction an endpoint's list the process keeps is
// answered only while the endpoint's bindings are what it was kept with: a
// change committed by another writer after the list was kept, or a change
// whose transaction was rolled back after the list was read inside it, is
// answered as the file holds it, inside the next transaction and after it.
TEST_F(XlaStoreTest, InsideAWriteAKeptContactListIsAnsweredOnlyWhileItsBindingsAreUnchanged)
{
    struct sCase
    {
        const char* m_name;
        bool m_otherWriter;  // another thread (its own connection) changes the binding after the list was kept
        bool m_rolledBack;   // a group changes the binding, reads the list, and is rolled back
        const char* m_uuid;  // the binding's uuid as answered afterwards
    };
    const sCase cases[] = {
        {"unchanged", false, false, "u0"},
        {"changed by another writer", true, false, "u-other"},
        {"changed and rolled back", false, true, "u0"},
        {"both", true, true, "u-other"},
    };
    const auto uuidOf = [](int32_t epId) {
        XLA::XlaContactListReqMsg req;
        req.m_epId = epId;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_numContacts != 1)
            return std::string("none");
        return std::string(reply.m_contacts[0].m_uuid);
    };
    const auto setUuid = [](const char* uuid) {
        XLA::XlaContact c = contact(24, "10.0.0.24");
        std::strcpy(c.m_uuid, uuid);
        return XLA::XlaZoneTblModifier::updateContact(74, c, XLA::XLA_CONTACT_UPDT_UUID);
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.m_name);
        SetUp();
        ASSERT_EQ(endpoint(74), 0);
        ASSERT_EQ(endpoint(75), 0);
        XLA::XlaContact first = contact(24, "10.0.0.24");
        std::strcpy(first.m_uuid, "u0");
        ASSERT_EQ(XLA::xlaProvisionContact(74, first), 0);
        ASSERT_EQ(uuidOf(74), "u0") << "read (and kept) outside a transaction";
        if (k.m_otherWriter)
        {
            const std::string path = m_dir + "/translation.db";
            XLA::XlaTblReturnCode other = -1;
            std::thread writer([&] {
                XLA::xlaSetDbPath(path);
                other = setUuid("u-other");
            });
            writer.join();
            ASSERT_EQ(other, 0);
        }
        if (k.m_rolledBack)
        {
            XLA::xlaGroupOpen();
            XLA::xlaCommandOpen();
            ASSERT_EQ(setUuid("u-gone"), 0);
            EXPECT_EQ(uuidOf(74), "u-gone") << "inside the change's own transaction";
            XLA::xlaCommandRollback();
            EXPECT_EQ(uuidOf(74), k.m_uuid) << "inside the group, after the command's rollback";
            XLA::xlaGroupRollback();
        }
        // A group whose transaction another endpoint's write began.
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();
        ASSERT_EQ(XLA::xlaProvisionContact(75, contact(25, "10.0.0.25")), 0);
        EXPECT_EQ(uuidOf(74), k.m_uuid) << "inside the next write transaction";
        EXPECT_TRUE(XLA::xlaCommandCommit());
        EXPECT_TRUE(XLA::xlaGroupCommit());
        EXPECT_EQ(uuidOf(74), k.m_uuid) << "after it";
        EXPECT_EQ(rows("reg.xla_contact", std::string("binding_id = 24 AND uuid = '") + k.m_uuid + "'"), 1);
    }
}

// A row written inside the library's transaction is noted under its file
// and, for the tables keyed by endpoint id, under its table and endpoint
// alone: a binding's own tables (keyed by binding id, one of them a name
// close to the change-stamp table's) and a temporary table note no
// endpoint; a temporary table no file either.
TEST_F(XlaStoreTest, AWrittenRowIsNotedUnderItsFileAndOnlyItsOwnTable)
{
    constexpr int kNone = -1;
    struct sCase
    {
        const char* m_sql;
        int m_table;         // the eXlaEndpointRows noted for endpoint 77, kNone for none
        int m_file;          // the eXlaFile noted, kNone for none
    };
    const sCase cases[] = {
        {"INSERT INTO reg.xla_endpoint_reg(ep_id, registered) VALUES(77, 1)", XLA::XLA_ROWS_ENDPOINT_REG,
         XLA::XLA_FILE_REGISTRATION},
        {"INSERT INTO reg.xla_endpoint_reg(ep_id, aor, cluster_node, ttl) VALUES(77, 'sip:77@h', 2, 60)",
         XLA::XLA_ROWS_ENDPOINT_REG, XLA::XLA_FILE_REGISTRATION},
        {"INSERT INTO reg.xla_contact_change(ep_id, stamp) VALUES(77, 5)", XLA::XLA_ROWS_CONTACT_CHANGE,
         XLA::XLA_FILE_REGISTRATION},
        // A binding's row is keyed by its binding id (here 78, another
        // endpoint's id): its trigger stamps its endpoint's change row alone.
        {"INSERT INTO reg.xla_contact(binding_id, ep_id, host) VALUES(78, 77, 'h')", XLA::XLA_ROWS_CONTACT_CHANGE,
         XLA::XLA_FILE_REGISTRATION},
        {"INSERT INTO xla_endpoint_text(ep_id, ivtg_nd, default_home_dn) VALUES(77, '', '')",
         XLA::XLA_ROWS_ENDPOINT_DATA, XLA::XLA_FILE_TRANSLATION},
        {"INSERT INTO temp.xla_endpoint_reg(ep_id) VALUES(77)", kNone, kNone},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.m_sql);
        SetUp();
        ASSERT_NE(XLA::xlaConnection(XLA::xlaContactSchema()), nullptr);
        XLA::cXlaWrite write(XLA::xlaEndpointSchema());
        sqlite3* db = write.db();
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TEMP TABLE xla_endpoint_reg(ep_id INTEGER PRIMARY KEY)", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, k.m_sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        for (int table = XLA::XLA_ROWS_ENDPOINT_REG; table <= XLA::XLA_ROWS_ENDPOINT_DATA; ++table)
        {
            EXPECT_EQ(XLA::xlaRowsTouchedSince(db, 1U << table, 77, 0), table == k.m_table) << "table " << table;
            EXPECT_FALSE(XLA::xlaRowsTouchedSince(db, 1U << table, 78, 0)) << "another endpoint, table " << table;
        }
        for (const XLA::eXlaFile file : {XLA::XLA_FILE_TRANSLATION, XLA::XLA_FILE_REGISTRATION})
            EXPECT_EQ(XLA::xlaFileTouchedSince(db, file, 0), file == k.m_file) << "file " << file;
        write.finish(false);
        sqlite3_exec(XLA::xlaConnection(XLA::xlaContactSchema()), "DROP TABLE IF EXISTS temp.xla_endpoint_reg",
                     nullptr, nullptr, nullptr);
    }
}

TEST_F(XlaStoreTest, TokensAreWrittenAndRemovedByDigest)
{
    ASSERT_EQ(XLA::xlaProvisionAccessToken("secret-token", 71, 0, "u1"), 0);
    XLA::XlaAccessTokenReqMsg req;
    std::strcpy(req.m_token, "secret-token");
    XLA::XlaAccessTokenReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    ASSERT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    // The digest alone removes it (provisioning keeps only digests).
    const char* digest = "930bbdc51b6aed5c2a5678fd6e28dee7a05e8a4b643cfc0b4427c3efb86c0d94";
    EXPECT_EQ(XLA::xlaRemoveAccessTokenDigest("not-a-digest"), 1);
    EXPECT_EQ(XLA::xlaRemoveAccessTokenDigest("930BBDC51B6AED5C2A5678FD6E28DEE7A05E8A4B643CFC0B4427C3EFB86C0D94"), 1);
    EXPECT_EQ(XLA::xlaRemoveAccessTokenDigest(digest), 0);
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
    // Written by digest, removed with every token of its endpoint.
    EXPECT_EQ(XLA::xlaProvisionAccessTokenDigest(digest, 72, 0, "u2"), 0);
    ASSERT_EQ(XLA::xlaGetAccessToken(req, reply), 1);
    EXPECT_EQ(reply.m_onsEpId, 72);
    EXPECT_EQ(XLA::xlaRemoveAccessTokensOf(72), 0);
    EXPECT_EQ(rows("xla_access_token"), 0);
}

TEST_F(XlaStoreTest, CreateEmptiesTheLoadedTablesAndNoOther)
{
    ASSERT_EQ(endpoint(81), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("erin", XLA::XLA_ALIAS_KIND_NAME, 81), 0);
    EXPECT_FALSE(XLA::CachedTbl::addLoadedTable("xla_alias; DROP TABLE xla_endpoint"));
    EXPECT_FALSE(XLA::CachedTbl::addLoadedTable(""));
    ASSERT_TRUE(XLA::CachedTbl::addLoadedTable("xla_alias"));
    ASSERT_TRUE(XLA::CachedTbl::addLoadedTable("xla_not_made_yet"));
    ASSERT_TRUE(XLA::CachedTbl::create(true));
    EXPECT_EQ(rows("xla_alias"), 0);
    EXPECT_EQ(rows("xla_endpoint", "ep_id = 81"), 1) << "a table the load does not fill keeps its rows";
    EXPECT_TRUE(XLA::CachedTbl::attach(false));
    // Detach ends an open command of the thread without keeping it.
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionAlias("frank", XLA::XLA_ALIAS_KIND_NAME, 81), 0);
    EXPECT_TRUE(XLA::CachedTbl::detach());
    EXPECT_EQ(rows("xla_alias"), 0);
}

// The registrar's endpoint data carries no subscriber record and no public
// number: registering keeps those the endpoint was seeded with, and what the
// data does name wins.
TEST_F(XlaStoreTest, ARegistrationKeepsTheEndpointsSubscriberRecordAndPublicNumber)
{
    XLA::Endpoint ep;
    ep.m_epId = 62;
    ep.m_data.m_subscriberIndex = 2002;
    ep.m_data.m_accountAuth = 1;
    ep.m_data.setPublicNumber("2002");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::EndpointData data = XLA::provisionedEndpointData();
    data.m_epId = 62;
    data.m_accountAuth = 1;
    const XLA::AliasList none;
    auto read = [](XLA::XlaEpInfoReplyMsg& reply) {
        XLA::XlaEpInfoReqMsg req;
        req.m_numAliases = 1;
        req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        std::snprintf(req.m_aliases[0].m_text, sizeof req.m_aliases[0].m_text, "%d", 62);
        return XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == 0;
    };
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(62, data, none, CMN::CharStr<127>(""), CMN::CharStr<100>(""),
                                                        11, 120),
              0);
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_TRUE(read(reply));
    EXPECT_EQ(reply.m_subscriberIndex, 2002);
    EXPECT_STREQ(reply.m_publicNumber, "2002");
    data.m_subscriberIndex = 7;
    std::snprintf(data.m_publicNumber, sizeof data.m_publicNumber, "%s", "7007");
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(62, data, none, CMN::CharStr<127>(""), CMN::CharStr<100>(""),
                                                        11, 120),
              0);
    XLA::XlaEpInfoReplyMsg named;
    ASSERT_TRUE(read(named));
    EXPECT_EQ(named.m_subscriberIndex, 7);
    EXPECT_STREQ(named.m_publicNumber, "7007");
}

TEST_F(XlaStoreTest, ARegisteredEndpointKeepsItsServingProcessUntilItUnregisters)
{
    ASSERT_EQ(endpoint(61), 0);
    int32_t node = -1;
    int32_t ttl = -1;
    EXPECT_EQ(XLA::XlaZoneTblModifier::getServing(61, node, ttl), 0);
    XLA::EndpointData data = XLA::provisionedEndpointData();
    data.m_epId = 61;
    const XLA::AliasList none;
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(61, data, none, CMN::CharStr<127>("sip:61@x"),
                                                        CMN::CharStr<100>(""), 11, 3600),
              0);
    EXPECT_EQ(XLA::XlaZoneTblModifier::getServing(61, node, ttl), 1);
    EXPECT_EQ(node, 11);
    EXPECT_EQ(ttl, 3600);
    EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 61 AND cluster_node = 11 AND ttl = 3600"), 1)
        << "in the registration file";
    // The endpoint look-up answers them too, and forgets them with the
    // registration.
    const auto served = [](int32_t& clusterNode, int32_t& timeToLive) {
        XLA::XlaEpInfoReqMsg request;
        request.m_epId = 61;
        XLA::XlaEpInfoReplyMsg reply;
        const bool found = XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND;
        clusterNode = reply.m_clusterNodeId;
        timeToLive = reply.m_timeToLive;
        return found;
    };
    ASSERT_TRUE(served(node, ttl));
    EXPECT_EQ(node, 11);
    EXPECT_EQ(ttl, 3600);
    ASSERT_EQ(XLA::XlaZoneTblModifier::unregisterEndpoint(61, none), 0);
    EXPECT_EQ(XLA::XlaZoneTblModifier::getServing(61, node, ttl), 0);
    ASSERT_TRUE(served(node, ttl));
    EXPECT_EQ(node, 0);
    EXPECT_EQ(ttl, 0);
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(61, data, none, CMN::CharStr<127>(""), CMN::CharStr<100>(""),
                                                        12, 60),
              0);
    ASSERT_EQ(XLA::xlaRemoveEndpoint(61), 0);
    EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 61"), 0);
}

// Each registration leaves the endpoint's registration rows and texts as
// it names them, whichever of them changed since the last (only those are
// written), also after it unregistered in between; one that changes
// nothing leaves every row as it was.
TEST_F(XlaStoreTest, ARegistrationStoresWhatChangedOfItsRowsAndTexts)
{
    ASSERT_EQ(endpoint(65), 0);
    XLA::EndpointData data = XLA::provisionedEndpointData();
    data.m_epId = 65;
    const XLA::AliasList none;
    struct sCase
    {
        const char* name;
        bool unregisterFirst;
        const char* aor;
        const char* ivtgNd;
        int32_t node;
        int32_t ttl;
    };
    const sCase cases[] = {
        {"first", false, "sip:65@x", "", 11, 3600},
        {"unchanged", false, "sip:65@x", "", 11, 3600},
        {"trunk group text", false, "sip:65@x", "ivtg-65", 11, 3600},
        {"address of record", false, "sip:65@y", "ivtg-65", 11, 3600},
        {"serving process", false, "sip:65@y", "ivtg-65", 22, 3600},
        {"time to live", false, "sip:65@y", "ivtg-65", 22, 60},
        {"text back to none", false, "sip:65@y", "", 22, 60},
        {"after an unregistration", true, "sip:65@y", "", 22, 60},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.unregisterFirst)
        {
            ASSERT_EQ(XLA::XlaZoneTblModifier::unregisterEndpoint(65, none), 0);
            ASSERT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 65 AND registered = 0"), 1);
        }
        ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(65, data, none, CMN::CharStr<127>(c.aor),
                                                            CMN::CharStr<100>(c.ivtgNd), c.node, c.ttl),
                  0);
        EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 65 AND registered = 1"), 1);
        EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 65 AND aor = '" + std::string(c.aor) +
                                                   "' AND cluster_node = " + std::to_string(c.node) +
                                                   " AND ttl = " + std::to_string(c.ttl)),
                  1);
        EXPECT_EQ(rows("xla_endpoint_text",
                       "ep_id = 65 AND ivtg_nd = '" + std::string(c.ivtgNd) + "' AND default_home_dn = ''"),
                  1);
    }
}

// A look-up that asks for no registered state leaves it as a fresh reply
// holds it, whatever the registration file has; the next look-up that asks
// reads it as it is.
TEST_F(XlaStoreTest, ALookUpWithoutRegisteredStateLeavesItAsAFreshReplyHoldsIt)
{
    // 63 registered (its address of record and serving process known), 64
    // provisioned as not registered.
    ASSERT_EQ(endpoint(63), 0);
    XLA::EndpointData data = XLA::provisionedEndpointData();
    data.m_epId = 63;
    const XLA::AliasList none;
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(63, data, none, CMN::CharStr<127>("sip:63@x"),
                                                        CMN::CharStr<100>(""), 11, 3600),
              0);
    ASSERT_EQ(XLA::xlaProvisionAlias("carol@example.com", XLA::XLA_ALIAS_KIND_NAME, 63), 0);
    XLA::Endpoint off;
    off.m_epId = 64;
    off.m_data.m_registered = false;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(off), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("dave@example.com", XLA::XLA_ALIAS_KIND_NAME, 64), 0);
    struct sCase
    {
        const char* alias;  // nullptr: by the endpoint id
        int32_t epId;
        bool withRegistered;
        bool registered;
        const char* aor;
        int32_t node;
        int32_t ttl;
    };
    const XLA::XlaEpInfoReplyMsg fresh;
    const sCase cases[] = {
        {"carol@example.com", 63, false, fresh.m_registered, "", 0, 0},
        {"carol@example.com", 63, true, true, "sip:63@x", 11, 3600},
        {"carol@example.com", 63, false, fresh.m_registered, "", 0, 0},
        {nullptr, 63, false, fresh.m_registered, "", 0, 0},
        {nullptr, 63, true, true, "sip:63@x", 11, 3600},
        {"dave@example.com", 64, false, fresh.m_registered, "", 0, 0},
        {"dave@example.com", 64, true, false, "", 0, 0},
        {nullptr, 64, false, fresh.m_registered, "", 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.alias != nullptr ? c.alias : "by id ") + std::to_string(c.epId) +
                     (c.withRegistered ? " with" : " without"));
        XLA::XlaEpInfoReqMsg request;
        if (c.alias != nullptr)
            ASSERT_TRUE(request.addAlias(c.alias));
        else
            request.m_epId = c.epId;
        request.m_withRegistered = c.withRegistered;
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_EQ(XLA::xlaGetEpInfo(request, reply), 1);
        ASSERT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
        EXPECT_EQ(reply.m_epId, c.epId);
        EXPECT_EQ(reply.m_subscriberIndex, c.epId == 63 ? 630 : 0) << "the endpoint's own data either way";
        EXPECT_EQ(reply.m_registered, c.registered);
        EXPECT_STREQ(reply.m_registeredAor, c.aor);
        EXPECT_EQ(reply.m_clusterNodeId, c.node);
        EXPECT_EQ(reply.m_timeToLive, c.ttl);
    }
}

// Commands of a group share one transaction: each command's rollback undoes
// only its own writes, nothing is seen by another connection before the
// group's commit, and a group rolled back (or one whose transaction was
// lost under it) keeps nothing.
TEST_F(XlaStoreTest, ACommandGroupCommitsItsKeptCommandsTogether)
{
    ASSERT_EQ(endpoint(71), 0);
    ASSERT_EQ(endpoint(72), 0);
    ASSERT_EQ(endpoint(73), 0);
    const struct
    {
        const char* what;
        int ending;  // 0 commit, 1 rollback, 2 transaction lost
        int kept;    // rows of the kept command after the group
    } cases[] = {{"committed", 0, 1}, {"rolled back", 1, 0}, {"lost", 2, 0}};
    int32_t binding = 100;
    for (const auto& c : cases)
    {
        XLA::xlaGroupOpen();
        ASSERT_TRUE(XLA::xlaGroupIsOpen());
        XLA::xlaCommandOpen();
        const int32_t kept = ++binding;
        ASSERT_EQ(XLA::xlaProvisionContact(71, contact(kept, "10.0.1.1")), 0) << c.what;
        EXPECT_TRUE(XLA::xlaCommandCommit()) << c.what;
        EXPECT_TRUE(XLA::xlaCommandWriting()) << "the group has written: " << c.what;
        XLA::xlaCommandOpen();
        const int32_t undone = ++binding;
        ASSERT_EQ(XLA::xlaProvisionContact(72, contact(undone, "10.0.1.2")), 0) << c.what;
        XLA::xlaCommandRollback();
        // A write outside a command joins the group.
        const int32_t loose = ++binding;
        ASSERT_EQ(XLA::xlaProvisionContact(73, contact(loose, "10.0.1.3")), 0) << c.what;
        const std::string keptRow = "binding_id = " + std::to_string(kept);
        const std::string undoneRow = "binding_id = " + std::to_string(undone);
        const std::string looseRow = "binding_id = " + std::to_string(loose);
        EXPECT_EQ(rows("reg.xla_contact", keptRow), 0) << "not seen before the commit: " << c.what;
        if (c.ending == 0)
            EXPECT_TRUE(XLA::xlaGroupCommit()) << c.what;
        else if (c.ending == 1)
            XLA::xlaGroupRollback();
        else
        {
            sqlite3* db = XLA::xlaConnection(nullptr);
            ASSERT_NE(db, nullptr);
            ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
            XLA::xlaCommandOpen();
            EXPECT_EQ(XLA::xlaProvisionContact(71, contact(++binding, "10.0.1.4")), 1)
                << "no write outside the lost transaction";
            XLA::xlaCommandRollback();
            EXPECT_FALSE(XLA::xlaGroupCommit()) << c.what;
        }
        EXPECT_FALSE(XLA::xlaGroupIsOpen()) << c.what;
        EXPECT_FALSE(XLA::xlaCommandWriting()) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", keptRow), c.kept) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", looseRow), c.kept) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", undoneRow), 0) << c.what;
    }
    // A group that wrote nothing commits, successfully.
    XLA::xlaGroupOpen();
    EXPECT_TRUE(XLA::xlaGroupCommit());
}

// The group's first writing command begins the group's transaction: undone
// (by its rollback, or a failed write of its own), it takes nothing of the
// commands after it, which begin the transaction again; kept, a later
// command's undo leaves it.
TEST_F(XlaStoreTest, TheGroupsFirstCommandIsUndoneAloneHoweverItEnds)
{
    for (const int32_t ep : {74, 75, 76, 77})
        ASSERT_EQ(endpoint(ep), 0);
    XLA::Endpoint refused;
    refused.m_epId = 78;
    std::memset(refused.m_data.m_publicNumber, '1', sizeof refused.m_data.m_publicNumber);
    const struct
    {
        const char* what;
        int ending;  // 0 committed, 1 rolled back, 2 a refused write then a kept one, 3 only a refused write
        int kept;    // rows of the first command's binding after the group
    } cases[] = {{"committed", 0, 1}, {"rolled back", 1, 0}, {"refused write, then a kept one", 2, 1},
                 {"only a refused write", 3, 0}};
    int32_t binding = 200;
    for (const auto& c : cases)
    {
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();
        const int32_t first = ++binding;
        if (c.ending == 2 || c.ending == 3)
        {
            EXPECT_EQ(XLA::xlaProvisionEndpoint(refused), 1) << c.what;
        }
        if (c.ending != 3)
        {
            ASSERT_EQ(XLA::xlaProvisionContact(74, contact(first, "10.0.2.1")), 0) << c.what;
        }
        if (c.ending == 1)
        {
            XLA::xlaCommandRollback();
        }
        else
        {
            EXPECT_TRUE(XLA::xlaCommandCommit()) << c.what;
        }
        // The next command is kept, the one after it undone.
        XLA::xlaCommandOpen();
        const int32_t second = ++binding;
        ASSERT_EQ(XLA::xlaProvisionContact(75, contact(second, "10.0.2.2")), 0) << c.what;
        EXPECT_TRUE(XLA::xlaCommandCommit()) << c.what;
        XLA::xlaCommandOpen();
        const int32_t third = ++binding;
        ASSERT_EQ(XLA::xlaProvisionContact(76, contact(third, "10.0.2.3")), 0) << c.what;
        XLA::xlaCommandRollback();
        EXPECT_TRUE(XLA::xlaGroupCommit()) << c.what;
        EXPECT_FALSE(XLA::xlaCommandWriting()) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = " + std::to_string(first)), c.kept) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = " + std::to_string(second)), 1) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", "binding_id = " + std::to_string(third)), 0) << c.what;
        EXPECT_EQ(rows("xla_endpoint", "ep_id = 78"), 0) << c.what;
    }
    // A group whose only command was undone wrote nothing: it commits.
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(77, contact(++binding, "10.0.2.4")), 0);
    XLA::xlaCommandRollback();
    EXPECT_FALSE(XLA::xlaCommandWriting());
    EXPECT_TRUE(XLA::xlaGroupCommit());
    EXPECT_EQ(rows("reg.xla_contact", "binding_id = " + std::to_string(binding)), 0);
}

// A registration that repeats what the endpoint has writes nothing into the
// translation file (the kept rows of every process stay good); one that
// changes the endpoint's data does. Keeping the aliases leaves them as they
// are; naming others replaces them.
TEST_F(XlaStoreTest, AnUnchangedRegistrationWritesNothingIntoTheTranslationFile)
{
    ASSERT_EQ(endpoint(81), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("erin", XLA::XLA_ALIAS_KIND_NAME, 81), 0);
    XLA::EndpointData data = XLA::provisionedEndpointData();
    data.m_epId = 81;
    data.m_subscriberIndex = 810;
    XLA::AliasList aliases;
    XLA::Alias erin;
    std::strcpy(erin.m_text, "erin");
    aliases.add(erin);
    const CMN::CharStr<127> aor("sip:erin@x");
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(81, data, aliases, aor, CMN::CharStr<100>(""), 11, 60), 0);
    ASSERT_EQ(lookUp("erin"), 81);
    const uint64_t before = DAL::dalDataGeneration(XLA::xlaDbPath());
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(81, data, aliases, aor, CMN::CharStr<100>(""), 11, 120), 0);
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(81, data, aor, CMN::CharStr<100>(""), 11, 180),
              0);
    EXPECT_EQ(DAL::dalDataGeneration(XLA::xlaDbPath()), before) << "nothing written into the translation file";
    EXPECT_EQ(lookUp("erin"), 81) << "kept aliases";
    int32_t node = 0;
    int32_t ttl = 0;
    ASSERT_EQ(XLA::XlaZoneTblModifier::getServing(81, node, ttl), 1);
    EXPECT_EQ(ttl, 180) << "the registration file still written";
    data.m_vip = true;
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(81, data, aor, CMN::CharStr<100>(""), 11, 180),
              0);
    EXPECT_NE(DAL::dalDataGeneration(XLA::xlaDbPath()), before) << "a changed endpoint is written";
    EXPECT_EQ(rows("xla_endpoint", "ep_id = 81 AND vip = 1"), 1);
    EXPECT_EQ(lookUp("erin"), 81);
    // Other aliases replace the endpoint's: the old one goes, a new
    // spelling of the same one is written as given.
    XLA::AliasList renamed;
    XLA::Alias frank;
    std::strcpy(frank.m_text, "frank");
    renamed.add(frank);
    XLA::Alias upper;
    std::strcpy(upper.m_text, "ERIN2");
    renamed.add(upper);
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(81, data, renamed, aor, CMN::CharStr<100>(""), 11, 180), 0);
    EXPECT_EQ(lookUp("erin"), 0);
    EXPECT_EQ(lookUp("frank"), 81);
    EXPECT_EQ(rows("xla_alias", "ep_id = 81"), 2);
    EXPECT_EQ(rows("xla_alias", "alias = 'ERIN2' COLLATE BINARY"), 1);
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpoint(81, data, XLA::AliasList(), aor, CMN::CharStr<100>(""), 11, 180),
              0);
    EXPECT_EQ(rows("xla_alias", "ep_id = 81"), 0) << "an empty list leaves none";
}

// Inside a command group's transaction an endpoint read again without a
// change in between is served from the thread's last read; every change of
// the row, a command rolled back and the group's end are seen at once.
TEST_F(XlaStoreTest, InsideItsTransactionACommandReadsTheEndpointsLatestRows)
{
    ASSERT_EQ(endpoint(91), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("gina", XLA::XLA_ALIAS_KIND_NAME, 91), 0);
    const auto indexOf = [](int32_t epId) {
        XLA::XlaEpInfoReqMsg req;
        req.m_epId = epId;
        XLA::XlaEpInfoReplyMsg reply;
        // Both files' rows: the translation file's subscriber index and the
        // registration file's time to live (setIndex writes both the same).
        if (XLA::xlaGetEpInfo(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
            return std::pair<int, int>(-1, -1);
        return std::pair<int, int>(static_cast<int>(reply.m_subscriberIndex), reply.m_timeToLive);
    };
    using tRows = std::pair<int, int>;
    const auto setIndex = [](int32_t epId, int32_t index) {
        XLA::EndpointData data = XLA::provisionedEndpointData();
        data.m_epId = epId;
        data.m_subscriberIndex = index;
        return XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(epId, data, CMN::CharStr<127>("sip:gina@x"),
                                                                       CMN::CharStr<100>(""), 11, index);
    };
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(91, contact(901, "10.0.9.1")), 0);
    ASSERT_TRUE(XLA::xlaCommandWriting());
    EXPECT_EQ(indexOf(91), tRows(910, 0));
    EXPECT_EQ(indexOf(91), tRows(910, 0)) << "read again, unchanged";
    ASSERT_EQ(setIndex(91, 911), 0);
    EXPECT_EQ(indexOf(91), tRows(911, 911)) << "the command's own change";
    EXPECT_TRUE(XLA::xlaCommandCommit());
    EXPECT_EQ(indexOf(91), tRows(911, 911)) << "kept in the group";
    XLA::xlaCommandOpen();
    ASSERT_EQ(setIndex(91, 912), 0);
    EXPECT_EQ(indexOf(91), tRows(912, 912));
    XLA::xlaCommandRollback();
    EXPECT_EQ(indexOf(91), tRows(911, 911)) << "the rolled-back command's change is gone";
    EXPECT_TRUE(XLA::xlaGroupCommit());
    EXPECT_EQ(indexOf(91), tRows(911, 911)) << "after the commit";
    EXPECT_EQ(rows("xla_endpoint", "ep_id = 91 AND subscriber_index = 911"), 1);
    // A group rolled back after a read: the read after it sees the file.
    XLA::xlaGroupOpen();
    ASSERT_EQ(setIndex(91, 913), 0);
    EXPECT_EQ(indexOf(91), tRows(913, 913));
    XLA::xlaGroupRollback();
    EXPECT_EQ(indexOf(91), tRows(911, 911));
}

// Inside a group's transaction an endpoint's and a device's contacts read
// again without a change in between are served from the thread's last read;
// a binding added, changed or removed, a command rolled back and the group's
// end are seen at once, for the endpoint and for the device alike.
TEST_F(XlaStoreTest, InsideItsTransactionACommandReadsTheLatestContacts)
{
    ASSERT_EQ(endpoint(92), 0);
    ASSERT_EQ(endpoint(93), 0);
    // Binding ids of the endpoint's and of the device's contacts, in order.
    const auto ofEndpoint = [](int32_t epId) {
        XLA::XlaContactListReqMsg req;
        req.m_epId = epId;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        std::string ids;
        if (XLA::xlaGetContactList(req, reply) != 1)
            return std::string("failed");
        for (int32_t i = 0; i < reply.m_numContacts; ++i)
            ids += std::to_string(reply.m_contacts[i].m_bindingId) + "/" + reply.m_contacts[i].m_uuid + " ";
        return ids;
    };
    const auto ofDevice = [](const char* host) {
        XLA::XlaDeviceContactsReqMsg req;
        std::strcpy(req.m_host, host);
        req.m_port = 5060;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        std::string ids;
        if (XLA::xlaGetDeviceContacts(req, reply) != 1)
            return std::string("failed");
        for (int32_t i = 0; i < reply.m_numContacts; ++i)
            ids += std::to_string(reply.m_contacts[i].m_bindingId) + " ";
        return ids;
    };
    const auto withUuid = [](XLA::XlaContact c, const char* uuid) {
        std::strcpy(c.m_uuid, uuid);
        return c;
    };
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(92, withUuid(contact(921, "10.0.9.2"), "a")), 0);
    EXPECT_EQ(ofEndpoint(92), "921/a ");
    EXPECT_EQ(ofEndpoint(93), "") << "another endpoint between two reads";
    EXPECT_EQ(ofDevice("10.0.9.2"), "921 ");
    EXPECT_EQ(ofEndpoint(92), "921/a ") << "read again, unchanged";
    ASSERT_EQ(XLA::xlaProvisionContact(92, withUuid(contact(921, "10.0.9.2"), "b")), 0);
    EXPECT_EQ(ofEndpoint(92), "921/b ") << "the binding changed";
    ASSERT_EQ(XLA::xlaProvisionContact(93, contact(931, "10.0.9.2")), 0);
    EXPECT_EQ(ofDevice("10.0.9.2"), "921 931 ") << "a binding added from the device";
    EXPECT_EQ(ofEndpoint(93), "931/ ");
    EXPECT_TRUE(XLA::xlaCommandCommit());
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaRemoveContact(931), 0);
    EXPECT_EQ(ofEndpoint(93), "") << "the binding removed";
    EXPECT_EQ(ofDevice("10.0.9.2"), "921 ");
    XLA::xlaCommandRollback();
    EXPECT_EQ(ofEndpoint(93), "931/ ") << "the rolled-back removal is gone";
    EXPECT_EQ(ofDevice("10.0.9.2"), "921 931 ");
    EXPECT_TRUE(XLA::xlaGroupCommit());
    EXPECT_EQ(ofEndpoint(92), "921/b ") << "after the commit";
    EXPECT_EQ(rows("reg.xla_contact", "ep_id IN (92, 93)"), 2);
    // A group rolled back after a read: the read after it sees the file.
    XLA::xlaGroupOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(92, contact(922, "10.0.9.2")), 0);
    EXPECT_EQ(ofDevice("10.0.9.2"), "921 922 931 ");
    EXPECT_EQ(ofEndpoint(92), "921/b 922/ ");
    XLA::xlaGroupRollback();
    EXPECT_EQ(ofDevice("10.0.9.2"), "921 931 ");
    EXPECT_EQ(ofEndpoint(92), "921/b ");
}

namespace
{
// Statements the connection runs that read the files' rows (SELECT), from
// the trace of the thread's connection.
int countSelect(unsigned, void* ctx, void* stmt, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql != nullptr && std::strncmp(sql, "SELECT", 6) == 0)
        ++*static_cast<int*>(ctx);
    return 0;
}
} // namespace

namespace
{
// Statements the connection runs that write the endpoint's own rows of the
// translation file (not the triggers they fire).
int countEndpointWrites(unsigned, void* ctx, void* stmt, void* text)
{
    if (text != nullptr && std::strncmp(static_cast<const char*>(text), "--", 2) == 0)
        return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql != nullptr && (std::strstr(sql, "INTO xla_endpoint(") != nullptr ||
                           std::strstr(sql, "INTO xla_endpoint_ext(") != nullptr ||
                           std::strstr(sql, "INTO xla_endpoint_sess(") != nullptr))
        ++*static_cast<int*>(ctx);
    return 0;
}
} // namespace

// A registration inside a command (as the registrar's) writes no endpoint
// row its endpoint already holds, keeps the subscriber index, public number
// and home DN the data does not name, and writes any field that changed.
TEST_F(XlaStoreTest, ARegistrationInsideACommandWritesOnlyTheEndpointRowsThatChange)
{
    ASSERT_EQ(endpoint(82), 0);
    XLA::Endpoint provisioned;
    provisioned.m_epId = 82;
    provisioned.m_data.m_subscriberIndex = 820;
    ASSERT_TRUE(provisioned.m_data.setPublicNumber("3000082"));
    provisioned.m_data.m_maxSess = 4;
    ASSERT_EQ(XLA::XlaZoneTblModifier::updateEndpoint(provisioned), 0);
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    int writes = 0;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countEndpointWrites, &writes);
    const CMN::CharStr<127> aor("sip:82@x");
    // The registrar's data names no subscriber index nor public number.
    XLA::EndpointData data = XLA::provisionedEndpointData();
    data.m_epId = 82;
    data.m_maxSess = 4;
    struct sCase
    {
        const char* what;
        void (*change)(XLA::EndpointData&);
        int writes;
    };
    const sCase cases[] = {
        {"unchanged", [](XLA::EndpointData&) {}, 0},
        {"vip", [](XLA::EndpointData& d) { d.m_vip = true; }, 3},
        {"attributes2", [](XLA::EndpointData& d) { d.m_attributes2 = 0x40; }, 3},
        {"session limit", [](XLA::EndpointData& d) { d.m_maxSess = 9; }, 3},
        {"public number", [](XLA::EndpointData& d) { ASSERT_TRUE(d.setPublicNumber("3000099")); }, 3},
        {"the same again", [](XLA::EndpointData&) {}, 0},
    };
    for (const sCase& c : cases)
    {
        c.change(data);
        writes = 0;
        XLA::xlaCommandOpen();
        ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(82, data, aor, CMN::CharStr<100>(""), 11, 60),
                  0)
            << c.what;
        ASSERT_TRUE(XLA::xlaCommandCommit()) << c.what;
        EXPECT_EQ(writes, c.writes) << c.what;
        XLA::XlaEpInfoReqMsg req;
        req.m_epId = 82;
        XLA::XlaEpInfoReplyMsg ep;
        ASSERT_EQ(XLA::xlaGetEpInfo(req, ep), 1) << c.what;
        ASSERT_EQ(ep.m_returnCode, XLA::XLA_RC_FOUND) << c.what;
        EXPECT_EQ(ep.m_subscriberIndex, 820) << c.what << ": kept";
        EXPECT_STREQ(ep.m_publicNumber, data.m_publicNumber[0] != '\0' ? data.m_publicNumber : "3000082") << c.what;
        EXPECT_EQ(ep.m_vip, data.m_vip) << c.what;
        EXPECT_EQ(ep.m_attributes2, data.m_attributes2) << c.what;
        EXPECT_EQ(ep.m_maxSess, data.m_maxSess) << c.what;
    }
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
}

// Inside a command group's transaction, the thread's last answers for an
// endpoint (its data, registered state and contacts) are served again while
// the group writes another endpoint's binding and registration; once the
// group changes that endpoint's own rows they are read again (its new
// binding, its new time to live), and a rolled-back group leaves what the
// files hold.
TEST_F(XlaStoreTest, InsideAGroupAnswersStayGoodWhileTheirRowsAreUnchanged)
{
    ASSERT_EQ(endpoint(94), 0);
    ASSERT_EQ(endpoint(95), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("hank", XLA::XLA_ALIAS_KIND_NAME, 95), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("ivy", XLA::XLA_ALIAS_KIND_NAME, 94), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(95, contact(951, "10.0.9.5")), 0);
    const auto registerWith = [](int32_t epId, int32_t ttl) {
        XLA::EndpointData data = XLA::provisionedEndpointData();
        data.m_epId = epId;
        data.m_subscriberIndex = epId * 10;
        return XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(epId, data, CMN::CharStr<127>("sip:hank@x"),
                                                                       CMN::CharStr<100>(""), 11, ttl);
    };
    ASSERT_EQ(registerWith(95, 60), 0);
    // The endpoint by id, its time to live and its bindings.
    const auto state = [](int32_t epId) {
        XLA::XlaEpInfoReqMsg req;
        req.m_epId = epId;
        XLA::XlaEpInfoReplyMsg ep;
        if (XLA::xlaGetEpInfo(req, ep) != 1 || ep.m_returnCode != XLA::XLA_RC_FOUND)
            return std::string("not found");
        XLA::XlaContactListReqMsg creq;
        creq.m_epId = epId;
        XLA::XlaContactListReplyMsg& contacts = XLA::xlaThreadContactReply();
        if (XLA::xlaGetContactList(creq, contacts) != 1)
            return std::string("failed");
        std::string text = std::to_string(ep.m_epId) + " ttl " + std::to_string(ep.m_timeToLive) + ":";
        for (int32_t i = 0; i < contacts.m_numContacts; ++i)
            text += " " + std::to_string(contacts.m_contacts[i].m_bindingId);
        return text;
    };
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    int selects = 0;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countSelect, &selects);
    const auto selectsOf = [&selects](const auto& read) {
        selects = 0;
        read();
        return selects;
    };
    const std::string before = "95 ttl 60: 951";
    std::string seen;
    XLA::xlaGroupOpen();
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(94, contact(940, "10.0.9.4")), 0);
    EXPECT_EQ(state(95), before) << "read once in the group";
    ASSERT_EQ(XLA::xlaProvisionContact(94, contact(941, "10.0.9.4")), 0);
    ASSERT_EQ(registerWith(94, 90), 0);
    EXPECT_TRUE(XLA::xlaCommandCommit());
    EXPECT_EQ(selectsOf([&] { seen = state(95); }), 0) << "served again while another endpoint is written";
    EXPECT_EQ(seen, before);
    XLA::xlaCommandOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(95, contact(952, "10.0.9.5")), 0);
    EXPECT_EQ(state(95), "95 ttl 60: 951 952") << "its own binding written: read again";
    ASSERT_EQ(registerWith(95, 120), 0);
    EXPECT_EQ(state(95), "95 ttl 120: 951 952") << "its own registration written: read again";
    XLA::xlaCommandRollback();
    EXPECT_EQ(state(95), before) << "the command rolled back";
    EXPECT_EQ(state(94), "94 ttl 90: 940 941");
    EXPECT_EQ(rows("reg.xla_contact", "binding_id = 941"), 0) << "nothing seen by others before the commit";
    XLA::xlaGroupRollback();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    EXPECT_EQ(state(95), before) << "the group rolled back";
    EXPECT_EQ(state(94), "94 ttl 0:");
    // The same group committed: others see all of it.
    XLA::xlaGroupOpen();
    ASSERT_EQ(XLA::xlaProvisionContact(94, contact(941, "10.0.9.4")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(95, contact(952, "10.0.9.5")), 0);
    ASSERT_EQ(registerWith(95, 120), 0);
    EXPECT_EQ(state(95), "95 ttl 120: 951 952");
    EXPECT_TRUE(XLA::xlaGroupCommit());
    EXPECT_EQ(state(95), "95 ttl 120: 951 952");
    EXPECT_EQ(rows("reg.xla_contact", "binding_id IN (941, 952)"), 2);
}

namespace
{
// Every stored field of two bindings, as text (empty when equal).
std::string contactDifference(const XLA::XlaContact& a, const XLA::XlaContact& b)
{
    std::string d;
    const auto number = [&d](const char* name, int64_t x, int64_t y) {
        if (x != y)
            d += std::string(name) + " " + std::to_string(x) + "/" + std::to_string(y) + " ";
    };
    const auto text = [&d](const char* name, const char* x, const char* y) {
        if (std::strcmp(x, y) != 0)
            d += std::string(name) + " '" + x + "'/'" + y + "' ";
    };
    number("binding", a.m_bindingId, b.m_bindingId);
    text("host", a.m_host, b.m_host);
    number("port", a.m_port, b.m_port);
    number("associated", a.m_associatedEpId, b.m_associatedEpId);
    number("conn", a.m_connId, b.m_connId);
    number("path", a.m_connPath, b.m_connPath);
    text("uri", a.m_contactUri, b.m_contactUri);
    number("attrs", a.m_contactAttrs, b.m_contactAttrs);
    text("domain", a.m_locationDomain, b.m_locationDomain);
    number("srtp", a.m_srtpMode, b.m_srtpMode);
    number("value1", a.m_value1, b.m_value1);
    number("value2", a.m_value2, b.m_value2);
    text("number", a.m_number, b.m_number);
    text("hostName", a.m_hostName, b.m_hostName);
    text("aor", a.m_aor, b.m_aor);
    text("mac", a.m_macAddress, b.m_macAddress);
    number("ep", a.m_epId, b.m_epId);
    number("priority", a.m_priority, b.m_priority);
    number("expiration", a.m_expiration, b.m_expiration);
    number("crc", a.m_callIdCrc, b.m_callIdCrc);
    number("type", a.m_type, b.m_type);
    text("uuid", a.m_uuid, b.m_uuid);
    number("ttl", a.m_timeToLive, b.m_timeToLive);
    number("stamp", a.m_timestamp, b.m_timestamp);
    number("fork", a.m_sipUaForkingSupport, b.m_sipUaForkingSupport);
    number("cseq", a.m_cSeq, b.m_cSeq);
    number("status", a.m_status, b.m_status);
    return d;
}

std::vector<XLA::XlaContact> storeContactsOf(int32_t epId)
{
    XLA::XlaContactListReqMsg req;
    req.m_epId = epId;
    req.m_withExpired = true;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1)
        return {};
    return std::vector<XLA::XlaContact>(reply.m_contacts, reply.m_contacts + reply.m_numContacts);
}
} // namespace

// A new binding written inside a group extends the endpoint's answer kept
// there (no query again): what the thread is answered is, field by field,
// what the files hold once committed, with the binding between those of
// lower and higher ids; a command rolled back takes it out again.
TEST_F(XlaStoreTest, ANewBindingInsideAGroupIsAnsweredAsTheFileHoldsIt)
{
    ASSERT_EQ(endpoint(96), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(96, contact(961, "10.0.9.6")), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(96, contact(963, "10.0.9.6")), 0);
    XLA::XlaContact fresh = contact(962, "10.0.9.7");
    fresh.m_epId = 12345;  // not the endpoint written for: the endpoint's id is stored
    fresh.m_port = 65535;
    fresh.m_associatedEpId = 7;
    fresh.m_connId = 42;
    fresh.m_connPath = 3;
    std::strcpy(fresh.m_contactUri, "sip:2001@10.0.9.7:65535;transport=tcp");
    fresh.m_contactAttrs = 0x80000001U;
    std::strcpy(fresh.m_locationDomain, "east");
    fresh.m_srtpMode = 2;
    fresh.m_value1 = -5;
    fresh.m_value2 = 9;
    std::strcpy(fresh.m_hostName, "desk");
    std::strcpy(fresh.m_aor, "sip:2001@x");
    fresh.m_priority = 1000;
    fresh.m_expiration = 2000000000;
    fresh.m_callIdCrc = 0xFFFFFFFFU;
    fresh.m_type = 1;
    std::strcpy(fresh.m_uuid, "a1b2c3d4");
    fresh.m_timeToLive = 3600;
    fresh.m_timestamp = 77;
    fresh.m_sipUaForkingSupport = 1;
    fresh.m_cSeq = 4;
    fresh.m_status = 2;
    // Bytes after a text's end are not stored.
    fresh.m_host[sizeof fresh.m_host - 2] = 'z';
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    int selects = 0;
    for (const bool commit : {false, true})
    {
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();
        ASSERT_EQ(XLA::xlaProvisionContact(95, contact(950, "10.0.9.5")), 0) << "the group has written";
        ASSERT_EQ(storeContactsOf(96).size(), 2U);
        ASSERT_EQ(XLA::XlaZoneTblModifier::addContact(96, fresh), 0);
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countSelect, &selects);
        selects = 0;
        const std::vector<XLA::XlaContact> inside = storeContactsOf(96);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        EXPECT_EQ(selects, 0) << "answered from what the group read and wrote";
        ASSERT_EQ(inside.size(), 3U);
        EXPECT_EQ(inside[0].m_bindingId, 961);
        EXPECT_EQ(inside[1].m_bindingId, 962);
        EXPECT_EQ(inside[2].m_bindingId, 963);
        if (!commit)
        {
            XLA::xlaCommandRollback();
            EXPECT_EQ(storeContactsOf(96).size(), 2U) << "the command rolled back";
            XLA::xlaGroupRollback();
            continue;
        }
        EXPECT_TRUE(XLA::xlaCommandCommit());
        EXPECT_TRUE(XLA::xlaGroupCommit());
        const std::vector<XLA::XlaContact> stored = storeContactsOf(96);
        ASSERT_EQ(stored.size(), inside.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(contactDifference(inside[i], stored[i]), "") << "binding " << stored[i].m_bindingId;
    }
}

// A binding added inside a group to an endpoint whose list was read just
// before the group began (a group's first registration) extends that list,
// also when a probe read it (and kept nothing): the look-up after the write
// reads no row of the file and answers what the files hold once committed.
// Another writer's binding of the endpoint in between makes the list read
// before stale: the look-up after the write reads the file and answers both
// bindings.
TEST_F(XlaStoreTest, ABindingAddedAfterAListReadOutsideTheGroupExtendsItOnlyWhileItIsUnchanged)
{
    struct sCase
    {
        const char* m_name;
        bool m_probed;       // the list read by the probe first (an endpoint found without bindings: nothing kept)
        bool m_otherWriter;  // another thread (its own connection) adds binding 980 after the list was read
        std::vector<int32_t> m_ids;
    };
    const sCase cases[] = {
        {"unchanged since it was read", false, false, {981}},
        {"changed by another writer", false, true, {980, 981}},
        {"probed, unchanged", true, false, {981}},
        {"probed, changed by another writer", true, true, {980, 981}},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.m_name);
        SetUp();
        ASSERT_EQ(endpoint(98), 0);
        XLA::XlaContactListReqMsg req;
        req.m_epId = 98;
        req.m_withExpired = true;
        XLA::XlaContactListReplyMsg& before = XLA::xlaThreadContactReply();
        ASSERT_EQ(k.m_probed ? XLA::xlaGetContactListIfAny(req, before) : XLA::xlaGetContactList(req, before), 1);
        ASSERT_EQ(before.m_numContacts, 0) << "read outside a transaction";
        if (k.m_otherWriter)
        {
            const std::string path = m_dir + "/translation.db";
            int other = -1;
            std::thread writer([&] {
                XLA::xlaSetDbPath(path);
                other = XLA::xlaProvisionContact(98, contact(980, "10.0.9.80"));
            });
            writer.join();
            ASSERT_EQ(other, 0);
        }
        sqlite3* db = XLA::xlaConnection(nullptr);
        ASSERT_NE(db, nullptr);
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();
        XLA::XlaContact added = contact(981, "10.0.9.81");
        added.m_cSeq = 3;
        added.m_expiration = 2000000000;
        added.m_timeToLive = 3600;
        ASSERT_EQ(XLA::XlaZoneTblModifier::addContact(98, added), 0);
        int selects = 0;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countSelect, &selects);
        const std::vector<XLA::XlaContact> inside = storeContactsOf(98);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        if (!k.m_otherWriter)
        {
            EXPECT_EQ(selects, 0) << "answered from the list read before and the write";
        }
        std::vector<int32_t> ids;
        for (const XLA::XlaContact& c : inside)
            ids.push_back(c.m_bindingId);
        EXPECT_EQ(ids, k.m_ids) << "inside the group";
        EXPECT_TRUE(XLA::xlaCommandCommit());
        EXPECT_TRUE(XLA::xlaGroupCommit());
        const std::vector<XLA::XlaContact> stored = storeContactsOf(98);
        ASSERT_EQ(stored.size(), inside.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(contactDifference(inside[i], stored[i]), "") << "binding " << stored[i].m_bindingId;
    }
}

namespace
{
// Runs a write once, on another connection, as the look-up's next statement
// starts after its binding query has.
struct sWriteAfterRows
{
    std::string m_regPath;
    const char* m_sql = nullptr;
    bool m_rowsAsked = false;
    int m_written = -1;  // SQLite's result of the write; -1 not run
};

int writeAfterRows(unsigned, void* ctx, void* stmt, void*)
{
    auto& w = *static_cast<sWriteAfterRows*>(ctx);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (w.m_rowsAsked && w.m_written < 0)
    {
        sqlite3* other = nullptr;
        w.m_written = sqlite3_open_v2(w.m_regPath.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
        if (w.m_written == SQLITE_OK)
        {
            sqlite3_busy_timeout(other, 5000);
            w.m_written = sqlite3_exec(other, w.m_sql, nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(other);
    }
    if (sql != nullptr && std::strstr(sql, "FROM reg.xla_contact c ") != nullptr)
        w.m_rowsAsked = true;
    return 0;
}
} // namespace

// An endpoint's list read without bindings while another process writes the
// endpoint's first binding (between the binding query and what follows it)
// is not kept as empty: whichever the answer of that look-up, the next one,
// with the file changed, answers the binding.
TEST_F(XlaStoreTest, AListReadEmptyAsAnotherProcessWritesItsFirstBindingIsNotKeptEmpty)
{
    ASSERT_EQ(endpoint(99), 0);
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    sWriteAfterRows write;
    write.m_regPath = m_dir + "/registrations.db";
    write.m_sql = "INSERT INTO xla_contact(binding_id, ep_id, host, port) VALUES(990, 99, '10.0.9.90', 5060)";
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, writeAfterRows, &write);
    const std::size_t first = storeContactsOf(99).size();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    ASSERT_EQ(write.m_written, SQLITE_OK) << "the other process's write ran inside the look-up";
    EXPECT_LE(first, 1U);
    const std::vector<XLA::XlaContact> next = storeContactsOf(99);
    ASSERT_EQ(next.size(), 1U) << "the binding written is answered";
    EXPECT_EQ(next[0].m_bindingId, 990);
    EXPECT_STREQ(next[0].m_host, "10.0.9.90");
}

// Inside a grouped command each writer's failure undoes its own rows alone,
// whether it is the command's first writer or comes after one that kept its
// rows; the command goes on and keeps the rest.
TEST_F(XlaStoreTest, InsideAGroupedCommandAFailedWriterUndoesOnlyItsOwnRows)
{
    ASSERT_EQ(endpoint(97), 0);
    EXPECT_EQ(storeContactsOf(97).size(), 0U);  // the binding table made
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    // A binding with this MAC address fails after its row and its
    // endpoint's stamp are written.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TEMP TRIGGER refuse_mac AFTER INSERT ON xla_contact"
                           " WHEN NEW.mac = 'FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto failing = [](int32_t binding) {
        XLA::XlaContact c = contact(binding, "10.0.9.8");
        std::strcpy(c.m_macAddress, "FAIL");
        return c;
    };
    const struct
    {
        const char* what;
        bool failFirst;
    } cases[] = {{"the first writer fails", true}, {"a later writer fails", false}};
    int32_t binding = 970;
    for (const auto& c : cases)
    {
        const int32_t kept = ++binding;
        const int32_t failed = ++binding;
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();
        if (c.failFirst)
        {
            EXPECT_EQ(XLA::xlaProvisionContact(97, failing(failed)), 1) << c.what;
            EXPECT_EQ(storeContactsOf(97).size(), 0U) << c.what;
            ASSERT_EQ(XLA::xlaProvisionContact(97, contact(kept, "10.0.9.8")), 0) << c.what;
        }
        else
        {
            ASSERT_EQ(XLA::xlaProvisionContact(97, contact(kept, "10.0.9.8")), 0) << c.what;
            EXPECT_EQ(XLA::xlaProvisionContact(97, failing(failed)), 1) << c.what;
        }
        EXPECT_TRUE(XLA::xlaCommandCommit()) << c.what;
        EXPECT_TRUE(XLA::xlaGroupCommit()) << c.what;
        const std::string keptRow = "binding_id = " + std::to_string(kept);
        const std::string failedRow = "binding_id = " + std::to_string(failed);
        EXPECT_EQ(rows("reg.xla_contact", keptRow), 1) << c.what;
        EXPECT_EQ(rows("reg.xla_contact", failedRow), 0) << c.what;
        EXPECT_EQ(storeContactsOf(97).size(), 1U) << c.what;
        ASSERT_EQ(XLA::xlaRemoveContact(kept), 0);
    }
    sqlite3_exec(db, "DROP TRIGGER temp.refuse_mac", nullptr, nullptr, nullptr);
}

namespace
{
int countStatement(unsigned, void* ctx, void*, void*)
{
    ++*static_cast<int*>(ctx);
    return 0;
}
} // namespace

namespace
{
int countWriteSavepoint(unsigned, void* ctx, void* stmt, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql != nullptr && std::strcmp(sql, "SAVEPOINT xla_write") == 0)
        ++*static_cast<int*>(ctx);
    return 0;
}
} // namespace

// Inside a grouped command a registration whose one written row is its
// registration row, and a binding's add, open no savepoint of their own
// (their one statement is undone by itself when it fails); a registration
// that writes several rows opens one and, failing at its last, undoes its
// own rows alone. Either way the command's other writes stay.
TEST_F(XlaStoreTest, InsideAGroupedCommandAOneStatementWriterOpensNoSavepointAndFailsAlone)
{
    ASSERT_EQ(endpoint(95), 0);
    const XLA::EndpointData data = [] {
        XLA::EndpointData d = XLA::provisionedEndpointData();
        d.m_epId = 95;
        d.m_subscriberIndex = 950;
        return d;
    }();
    ASSERT_EQ(XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(95, data, CMN::CharStr<127>("sip:95@a"),
                                                                      CMN::CharStr<100>(""), 11, 3600),
              0);
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TEMP TRIGGER refuse_aor BEFORE UPDATE ON reg.xla_endpoint_reg"
                           " WHEN NEW.aor = 'FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TEMP TRIGGER refuse_text BEFORE INSERT ON main.xla_endpoint_text"
                           " WHEN NEW.ivtg_nd = 'FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const struct
    {
        const char* what;
        const char* aor;
        const char* ivtgNd;
        int result;         // of the registration
        int savepoints;     // the registration's own
        const char* aorAfter;
    } cases[] = {
        {"one row, written", "sip:95@b", "", 0, 0, "sip:95@b"},
        {"one row, refused", "FAIL", "", 2, 0, "sip:95@b"},
        {"several rows, written", "sip:95@c", "ivtg-95", 0, 1, "sip:95@c"},
        {"several rows, the last refused", "sip:95@d", "FAIL", 2, 1, "sip:95@c"},
    };
    int32_t binding = 950;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t first = ++binding;
        const int32_t second = ++binding;
        XLA::xlaGroupOpen();
        XLA::xlaCommandOpen();  // the group's first command begins its transaction
        ASSERT_EQ(XLA::XlaZoneTblModifier::addContact(95, contact(first, "10.0.9.5")), 0);
        EXPECT_TRUE(XLA::xlaCommandCommit());
        XLA::xlaCommandOpen();
        int savepoints = 0;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countWriteSavepoint, &savepoints);
        // The command's first writer runs on the command's savepoint; the
        // registration after it is a writer of its own.
        ASSERT_EQ(XLA::XlaZoneTblModifier::addContact(95, contact(second, "10.0.9.5")), 0);
        EXPECT_EQ(XLA::XlaZoneTblModifier::registerEndpointKeepingAliases(95, data, CMN::CharStr<127>(c.aor),
                                                                          CMN::CharStr<100>(c.ivtgNd), 11, 3600),
                  c.result);
        const int32_t third = ++binding;
        EXPECT_EQ(XLA::XlaZoneTblModifier::addContact(95, contact(third, "10.0.9.5")), 0);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        EXPECT_EQ(savepoints, c.savepoints);
        EXPECT_TRUE(XLA::xlaCommandCommit());
        EXPECT_TRUE(XLA::xlaGroupCommit());
        for (const int32_t b : {first, second, third})
            EXPECT_EQ(rows("reg.xla_contact", "binding_id = " + std::to_string(b)), 1) << b;
        EXPECT_EQ(rows("reg.xla_endpoint_reg", "ep_id = 95 AND aor = '" + std::string(c.aorAfter) + "'"), 1);
        EXPECT_EQ(rows("xla_endpoint_text", "ep_id = 95 AND ivtg_nd = 'FAIL'"), 0);
    }
    sqlite3_exec(db, "DROP TRIGGER temp.refuse_aor; DROP TRIGGER temp.refuse_text", nullptr, nullptr, nullptr);
}

// A look-up whose rows are kept and unchanged runs no statement at all, not
// even a transaction's BEGIN and COMMIT, whichever way it names the endpoint
// (every message of a call asks for its endpoints several times); after a
// change of the endpoint it reads the row again.
TEST_F(XlaStoreTest, AKeptLookUpRunsNoStatement)
{
    ASSERT_EQ(endpoint(96), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("jane", XLA::XLA_ALIAS_KIND_NAME, 96), 0);
    struct sCase
    {
        const char* m_name;
        XLA::XlaEpInfoReqMsg m_req;
    };
    sCase cases[3] = {{"by id", {}}, {"by the id as text", {}}, {"by name", {}}};
    cases[0].m_req.m_epId = 96;
    cases[1].m_req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::strcpy(cases[1].m_req.m_aliases[0].m_text, "96");
    cases[1].m_req.m_numAliases = 1;
    cases[2].m_req.addAlias("jane");
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    int statements = 0;
    const auto ask = [&statements](const XLA::XlaEpInfoReqMsg& req) {
        XLA::XlaEpInfoReplyMsg reply;
        statements = 0;
        if (XLA::xlaGetEpInfo(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
            return -1;
        return reply.m_subscriberIndex;
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ask(c.m_req), 960) << c.m_name << ": first read";
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countStatement, &statements);
    for (const sCase& c : cases)
    {
        EXPECT_EQ(ask(c.m_req), 960) << c.m_name;
        EXPECT_EQ(statements, 0) << c.m_name << ": answered from the kept rows";
    }
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    XLA::Endpoint changed;
    changed.m_epId = 96;
    changed.m_data.m_subscriberIndex = 961;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(changed), 0);
    for (const sCase& c : cases)
        EXPECT_EQ(ask(c.m_req), 961) << c.m_name << ": read again after the change";
}

// A new binding is added only under an id no binding holds: an id held (by
// another endpoint or by the same one) is refused with 4 and leaves every
// row as it was, the holder's endpoint not stamped as changed.
TEST_F(XlaStoreTest, ABindingIsAddedOnlyUnderAnIdNoBindingHolds)
{
    ASSERT_EQ(XLA::xlaProvisionContact(97, contact(971, "10.0.9.71")), 0);
    struct sCase
    {
        const char* m_what;
        uint32_t m_epId;
        int32_t m_bindingId;
        int m_result;
    };
    const sCase cases[] = {
        {"held by another endpoint", 98, 971, 4},
        {"held by its own endpoint", 97, 971, 4},
        {"free", 98, 981, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        XLA::XlaContact added = contact(c.m_bindingId, "10.0.9.98");
        added.m_cSeq = 5;
        // The holder's stamp as it is now, to see that a refused add leaves it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((m_dir + "/registrations.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT stamp FROM xla_contact_change WHERE ep_id = 97", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const int64_t held = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close_v2(db);

        EXPECT_EQ(XLA::XlaZoneTblModifier::addContact(c.m_epId, added), c.m_result);
        const std::string id = "binding_id = " + std::to_string(c.m_bindingId);
        if (c.m_result != 0)
        {
            EXPECT_EQ(rows("reg.xla_contact", id + " AND ep_id = 97 AND host = '10.0.9.71'"), 1);
            EXPECT_EQ(rows("reg.xla_contact", id + " AND cseq = 0"), 1) << "the holder's rows unchanged";
            EXPECT_EQ(rows("reg.xla_contact_change", "ep_id = 97 AND stamp = " + std::to_string(held)), 1)
                << "the holder not stamped";
            continue;
        }
        EXPECT_EQ(rows("reg.xla_contact", id + " AND ep_id = 98 AND host = '10.0.9.98'"), 1);
        EXPECT_EQ(rows("reg.xla_contact", id + " AND mac = '00AABBCCDDEE'"), 1);
        EXPECT_EQ(rows("reg.xla_contact", id + " AND cseq = 5"), 1);
    }
    EXPECT_EQ(contactCount(97), 1);
    EXPECT_EQ(contactCount(98), 1);
}
