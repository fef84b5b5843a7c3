// A registration file of an older build, a binding a row in each of nine
// tables and an endpoint's registration a row in each of three: the first
// connection that attaches it moves every row into the one-row tables and
// the look-ups read the same values; a second attach leaves the file as it
// is; a move that fails leaves the file as it was.
#include "OpLog.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaTranslate.h"
#include "XlaZoneTbl.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace
{
// The older build's tables of the registration file, as it made them.
const char* const kNarrowTables =
    "CREATE TABLE xla_contact(binding_id INTEGER PRIMARY KEY, ep_id INTEGER NOT NULL, host TEXT NOT NULL,"
    " port INTEGER NOT NULL DEFAULT 0, associated_ep_id INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX xla_contact_ep ON xla_contact(ep_id);"
    "CREATE TABLE xla_contact_ext(binding_id INTEGER PRIMARY KEY, conn_id INTEGER NOT NULL DEFAULT -1,"
    " conn_path INTEGER NOT NULL DEFAULT 0, contact_uri TEXT NOT NULL DEFAULT '',"
    " contact_attrs INTEGER NOT NULL DEFAULT 0, location_domain TEXT NOT NULL DEFAULT '',"
    " srtp_mode INTEGER NOT NULL DEFAULT 0, value1 INTEGER NOT NULL DEFAULT 0, value2 INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE xla_contact_dev(binding_id INTEGER PRIMARY KEY, number TEXT NOT NULL DEFAULT '',"
    " host_name TEXT NOT NULL DEFAULT '', aor TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX xla_contact_host ON xla_contact(host, port);"
    "CREATE TABLE xla_contact_mac(binding_id INTEGER PRIMARY KEY, mac TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE xla_contact_reg(binding_id INTEGER PRIMARY KEY, priority INTEGER NOT NULL DEFAULT 0,"
    " expiration INTEGER NOT NULL DEFAULT 0, call_id_crc INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL DEFAULT 0,"
    " uuid TEXT NOT NULL DEFAULT '', ttl INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE xla_contact_stamp(binding_id INTEGER PRIMARY KEY, stamp INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE xla_contact_fork(binding_id INTEGER PRIMARY KEY, fork INTEGER NOT NULL DEFAULT -1);"
    "CREATE TABLE xla_contact_cseq(binding_id INTEGER PRIMARY KEY, cseq INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE xla_contact_status(binding_id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_contact_change(ep_id INTEGER PRIMARY KEY, stamp INTEGER NOT NULL DEFAULT 0);"
    "CREATE TRIGGER xla_contact_stamp_r BEFORE INSERT ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) SELECT ep_id, random() FROM xla_contact"
    " WHERE binding_id = NEW.binding_id AND ep_id IS NOT NEW.ep_id"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER xla_contact_stamp_i AFTER INSERT ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) VALUES(NEW.ep_id, random())"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER xla_contact_stamp_u AFTER UPDATE ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) SELECT ep_id, random() FROM"
    " (SELECT OLD.ep_id AS ep_id UNION SELECT NEW.ep_id) WHERE 1"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER xla_contact_stamp_d AFTER DELETE ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) VALUES(OLD.ep_id, random())"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TABLE xla_endpoint_reg(ep_id INTEGER PRIMARY KEY, registered INTEGER NOT NULL DEFAULT 1);"
    "CREATE TABLE xla_endpoint_serving(ep_id INTEGER PRIMARY KEY, cluster_node INTEGER NOT NULL DEFAULT 0,"
    " ttl INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE xla_endpoint_aor(ep_id INTEGER PRIMARY KEY, aor TEXT NOT NULL DEFAULT '');";

// Two bindings of endpoint 71 (102 without a MAC row and a forking row),
// one of 72; 71 unregistered yet served, 72 without a state row (so
// registered) with an address of record, 73 registered and served by none.
const char* const kNarrowRows =
    "INSERT INTO xla_contact VALUES(101, 71, '10.0.0.1', 5060, 0), (102, 71, '10.0.0.2', 5062, 9),"
    " (201, 72, '10.0.0.3', 5064, 0);"
    "INSERT INTO xla_contact_ext VALUES(101, 4, 1, 'sip:71@10.0.0.1', 3, 'dom.a', 1, 7, 8),"
    " (102, 5, 2, 'sip:71@10.0.0.2', 0, '', 0, 0, 0), (201, 6, 0, 'sip:72@10.0.0.3', 0, 'dom.b', 2, 0, 1);"
    "INSERT INTO xla_contact_dev VALUES(101, '2001', 'phone-a', 'sip:2001@x'), (102, '2001', '', ''),"
    " (201, '2002', 'phone-c', 'sip:2002@x');"
    "INSERT INTO xla_contact_mac VALUES(101, '00AABBCCDD01'), (201, '00AABBCCDD03');"
    "INSERT INTO xla_contact_reg VALUES(101, 1, 2000000001, 77, 2, 'uuid-a', 3600), (102, 0, 2000000002, 78, 1, 'uuid-b', 60),"
    " (201, 2, 2000000003, 79, 0, 'uuid-c', 120);"
    "INSERT INTO xla_contact_stamp VALUES(101, 11), (102, 12), (201, 13);"
    "INSERT INTO xla_contact_fork VALUES(101, 1), (201, 0);"
    "INSERT INTO xla_contact_cseq VALUES(101, 21), (102, 22), (201, 23);"
    "INSERT INTO xla_contact_status VALUES(101, 2), (102, 3), (201, 0);"
    "INSERT INTO xla_endpoint_reg VALUES(71, 0), (73, 1);"
    "INSERT INTO xla_endpoint_serving VALUES(71, 11, 3600), (72, 12, 60);"
    "INSERT INTO xla_endpoint_aor VALUES(71, 'sip:71@old'), (72, 'sip:72@old');";

// The values one binding must come back with, flattened over the nine narrow tables. Fields follow
// the column order of those tables, from xla_contact through ext, dev, mac, reg, stamp, fork and
// cseq to status, with ep_id left out. The arrays below fill them by position, so a field added or
// moved here must be moved in every initializer too.
struct sBinding
{
    int32_t m_bindingId;
    const char* m_host;
    uint16_t m_port;
    int32_t m_associatedEpId;
    int32_t m_connId;
    int32_t m_connPath;
    const char* m_contactUri;
    uint32_t m_contactAttrs;
    const char* m_locationDomain;
    int32_t m_srtpMode;
    int32_t m_value1;
    int32_t m_value2;
    const char* m_number;
    const char* m_hostName;
    const char* m_aor;
    // Empty when the binding has no row in xla_contact_mac.
    const char* m_mac;
    int32_t m_priority;
    int32_t m_expiration;
    uint32_t m_callIdCrc;
    int32_t m_type;
    const char* m_uuid;
    int32_t m_timeToLive;
    // The value from xla_contact_stamp, a column of the binding itself; it is not the random
    // per-endpoint stamp in xla_contact_change.
    int32_t m_timestamp;
    // -1 when the binding has no row in xla_contact_fork, which is also that column's default. A
    // stored 0 is a different value.
    int32_t m_fork;
    int32_t m_cSeq;
    int32_t m_status;
};

// Binding 101 has a row in all nine tables. Binding 102 has none for MAC and fork, so "" and -1
// are expected there: a move that kept only bindings with a row everywhere would lose 102.
// expectFixture relies on 101 being entry 0 and 102 entry 1.
const sBinding kBindings71[] = {
    {101, "10.0.0.1", 5060, 0, 4, 1, "sip:71@10.0.0.1", 3, "dom.a", 1, 7, 8, "2001", "phone-a", "sip:2001@x",
     "00AABBCCDD01", 1, 2000000001, 77, 2, "uuid-a", 3600, 11, 1, 21, 2},
    {102, "10.0.0.2", 5062, 9, 5, 2, "sip:71@10.0.0.2", 0, "", 0, 0, 0, "2001", "", "", "", 0, 2000000002, 78, 1, "uuid-b",
     60, 12, -1, 22, 3},
};
// Binding 201 has a fork row holding 0, so a present 0 must come back as 0 and not as the -1 of a
// missing row.
const sBinding kBindings72[] = {
    {201, "10.0.0.3", 5064, 0, 6, 0, "sip:72@10.0.0.3", 0, "dom.b", 2, 0, 1, "2002", "phone-c", "sip:2002@x",
     "00AABBCCDD03", 2, 2000000003, 79, 0, "uuid-c", 120, 13, 0, 23, 0},
};

// Compares every field except the binding id, which only labels the messages: the caller has to
// pick the matching entry. The checks are EXPECTs, so one run shows every column that went wrong,
// not just the first.
void expectBinding(const XLA::XlaContact& c, const sBinding& b)
{
    SCOPED_TRACE(b.m_bindingId);
    EXPECT_STREQ(c.m_host, b.m_host);
    EXPECT_EQ(c.m_port, b.m_port);
    EXPECT_EQ(c.m_associatedEpId, b.m_associatedEpId);
    EXPECT_EQ(c.m_connId, b.m_connId);
    EXPECT_EQ(c.m_connPath, b.m_connPath);
    EXPECT_STREQ(c.m_contactUri, b.m_contactUri);
    EXPECT_EQ(c.m_contactAttrs, b.m_contactAttrs);
    EXPECT_STREQ(c.m_locationDomain, b.m_locationDomain);
    EXPECT_EQ(c.m_srtpMode, b.m_srtpMode);
    EXPECT_EQ(c.m_value1, b.m_value1);
    EXPECT_EQ(c.m_value2, b.m_value2);
    EXPECT_STREQ(c.m_number, b.m_number);
    EXPECT_STREQ(c.m_hostName, b.m_hostName);
    EXPECT_STREQ(c.m_aor, b.m_aor);
    EXPECT_STREQ(c.m_macAddress, b.m_mac);
    EXPECT_EQ(c.m_priority, b.m_priority);
    EXPECT_EQ(c.m_expiration, b.m_expiration);
    EXPECT_EQ(c.m_callIdCrc, b.m_callIdCrc);
    EXPECT_EQ(c.m_type, b.m_type);
    EXPECT_STREQ(c.m_uuid, b.m_uuid);
    EXPECT_EQ(c.m_timeToLive, b.m_timeToLive);
    EXPECT_EQ(c.m_timestamp, b.m_timestamp);
    EXPECT_EQ(c.m_sipUaForkingSupport, b.m_fork);
    EXPECT_EQ(c.m_cSeq, b.m_cSeq);
    EXPECT_EQ(c.m_status, b.m_status);
}

// Each test starts with a file of this build's layout, rewrites it wholly or partly through a
// plain SQLite connection, then looks endpoints up on a fresh thread so that the file is attached
// again, and at last checks the values read and the text of the file.
class XlaRegFoldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts the tests run in this process, so the first works in r1 and the second in r2, and
        // none meets the files of an earlier one.
        static int round = 0;
        m_dir = vyttest::makeTempDirForProcess("xlaregfold_") + "/r" + std::to_string(++round);
        // Must come before the first provisioning call. The helpers below open registrations.db in
        // the same directory, so they depend on the registration file lying beside this path.
        XLA::xlaSetDbPath(m_dir + "/translation.db");
        // The endpoints, provisioned by this build (which makes a
        // registration file of its own layout).
        for (int32_t epId : {71, 72, 73})
        {
            XLA::Endpoint ep;
            ep.m_epId = epId;
            ep.m_data.m_subscriberIndex = epId * 10;
            // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an
            // endpoint lacking.
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        }
    }
    // Runs even when the body stopped at an ASSERT, so the path into this test's directory does
    // not stay set for the next test.
    void TearDown() override { XLA::xlaSetDbPath(""); }

    // The registration file made again as the older build left it: its
    // tables with the fixture's rows (and extra statements).
    void writeNarrowFile(const std::string& extra = "") const
    {
        // Dropping a table drops its indexes and triggers too, so the older build's xla_contact_ep
        // or xla_contact_stamp_i can be created under the same name. The rows come after the
        // triggers, so inserting them also fills xla_contact_change for 71 and 72. The extra
        // statements run between the two: they can add tables but see no rows yet. The single
        // transaction leaves no half-made file if a statement fails.
        const std::string sql = std::string("BEGIN;"
                                            "DROP TABLE IF EXISTS xla_contact; DROP TABLE IF EXISTS xla_endpoint_reg;"
                                            "DROP TABLE IF EXISTS xla_contact_change;") +
                                kNarrowTables + extra + kNarrowRows + "COMMIT;";
        ASSERT_EQ(exec(sql), SQLITE_OK);
    }
    // Uses a connection of its own, outside the XLA calls. Without SQLITE_OPEN_CREATE a missing
    // file gives an error rather than a new empty database. The code is returned, not asserted
    // here, because gtest's ASSERT macros need a function returning void.
    int exec(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2((m_dir + "/registrations.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Stops at the first statement that fails. A transaction still open then is rolled back
        // when the connection closes.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        // Also needed after a failed open, since SQLite usually hands out a handle even then;
        // closing a null handle does nothing.
        sqlite3_close_v2(db);
        return rc;
    }
    // Every table, index and trigger of the registration file and every row
    // of its tables, as text.
    std::string contents() const
    {
        // The result is compared for equality between two moments, so the order has to be fixed:
        // objects by type and name, rows by their first column. The random stamps in
        // xla_contact_change are part of the text, so a stamped write shows even where the
        // binding's own values stay equal.
        sqlite3* db = nullptr;
        std::string text;
        if (sqlite3_open_v2((m_dir + "/registrations.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return "unreadable";
        sqlite3_stmt* names = nullptr;
        // The sql column is NULL for indexes SQLite makes by itself. IFNULL turns that into an
        // empty text, as the pointer is appended to a string below and must not be null.
        sqlite3_prepare_v2(db, "SELECT type, name, IFNULL(sql, '') FROM sqlite_master ORDER BY type, name", -1, &names,
                           nullptr);
        while (sqlite3_step(names) == SQLITE_ROW)
        {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(names, 1));
            // The colon closes the name, which lets a test search for exactly one object: "index
            // xla_contact_ep:" does not match a longer name that begins the same way.
            text += type + " " + name + ": " + reinterpret_cast<const char*>(sqlite3_column_text(names, 2)) + "\n";
            // Indexes and triggers have no rows to select; their definition is all there is to
            // record.
            if (type != "table")
                continue;
            sqlite3_stmt* rows = nullptr;
            // ORDER BY 1 sorts by the first column, the primary key in each of the narrow tables,
            // so equal contents give equal text.
            sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\" ORDER BY 1").c_str(), -1, &rows, nullptr);
            while (sqlite3_step(rows) == SQLITE_ROW)
            {
                for (int i = 0; i < sqlite3_column_count(rows); ++i)
                {
                    // The pointer is null for an SQL NULL and holds only until the next step, so
                    // the value is copied into the text at once.
                    const unsigned char* value = sqlite3_column_text(rows, i);
                    text += std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "NULL") + "|";
                }
                text += "\n";
            }
            sqlite3_finalize(rows);
        }
        sqlite3_finalize(names);
        sqlite3_close_v2(db);
        return text;
    }
    // Runs the call on a thread of its own: a new connection, which attaches
    // the registration file again.
    template <typename F>
    static void onNewConnection(F f)
    {
        // Joining before the return lets the callable capture the test's locals by reference, and
        // lets the test read what it wrote without a lock.
        std::thread(f).join();
    }

    std::string m_dir;
};

// Carries results from the looking-up thread to the test's thread, where they are checked: an
// ASSERT returns only from the function it stands in, so it could not end the test from another
// thread. Index i stands for endpoint 71 + i; the arrays of two leave out 73, which has no
// binding. The -1 start values differ from what a good look-up gives, so one that never ran is
// noticed.
struct sLookedUp
{
    int m_listRc[2] = {-1, -1};
    XLA::XlaContact m_contacts[2][2];
    // The count as reported, even above the two rows that are copied, so a surplus binding fails
    // the check.
    int m_counts[2] = {-1, -1};
    int m_found[3] = {-1, -1, -1};
    // Starts as false, which is also what endpoint 71 should give, so it means something only once
    // m_found is 1.
    bool m_registered[3] = {};
    std::string m_aor[3];
    int32_t m_node[3] = {-1, -1, -1};
    int32_t m_ttl[3] = {-1, -1, -1};
    int m_serving[3] = {-1, -1, -1};
};

// The look-ups of endpoints 71, 72 and 73 on the calling thread.
void lookUp(sLookedUp& out)
{
    for (int i = 0; i < 2; ++i)
    {
        XLA::XlaContactListReqMsg req;
        req.m_epId = 71 + i;
        // The reply is held by reference and fetched again in each pass, so whatever is needed is
        // copied out before the next endpoint is asked for.
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        // A call that does not return 1 is recorded as -1, so a leftover return code in the reply
        // cannot pass for an answer.
        out.m_listRc[i] = XLA::xlaGetContactList(req, reply) == 1 ? reply.m_returnCode : -1;
        out.m_counts[i] = reply.m_numContacts;
        // The second bound keeps the copy within m_contacts when the list is longer than expected.
        for (int k = 0; k < reply.m_numContacts && k < 2; ++k)
            out.m_contacts[i][k] = reply.m_contacts[k];
    }
    for (int i = 0; i < 3; ++i)
    {
        XLA::XlaEpInfoReqMsg req;
        req.m_epId = 71 + i;
        XLA::XlaEpInfoReplyMsg reply;
        // 1 needs both a successful call and the found code; 0 means asked but not found, and -1
        // that the question was never put.
        out.m_found[i] = XLA::xlaGetEpInfo(req, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND ? 1 : 0;
        out.m_registered[i] = reply.m_registered;
        out.m_aor[i] = reply.m_registeredAor;
        // Serving data is read by a separate call, which fills node and time to live through its
        // reference arguments.
        out.m_serving[i] = XLA::XlaZoneTblModifier::getServing(71 + i, out.m_node[i], out.m_ttl[i]);
    }
}

// Checks a whole look-up against the rows of kNarrowRows. The ASSERTs stand before the reads that
// depend on them, and end only this function, not the calling test.
void expectFixture(const sLookedUp& got)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(got.m_listRc[i], XLA::XLA_RC_FOUND) << "contact list of " << 71 + i;
    ASSERT_EQ(got.m_counts[0], 2);
    ASSERT_EQ(got.m_counts[1], 1);
    for (int k = 0; k < 2; ++k)
    {
        const XLA::XlaContact& c = got.m_contacts[0][k];
        // The order of the list is left open: each row is matched by its id, 101 to entry 0 and
        // the other to entry 1.
        expectBinding(c, kBindings71[c.m_bindingId == 101 ? 0 : 1]);
    }
    // Without this, the same binding listed twice would match its entry both times and pass.
    EXPECT_NE(got.m_contacts[0][0].m_bindingId, got.m_contacts[0][1].m_bindingId);
    EXPECT_EQ(got.m_contacts[1][0].m_bindingId, 201);
    expectBinding(got.m_contacts[1][0], kBindings72[0]);

    // Endpoint 71 has the state row 0, so it is unregistered, yet is served by node 11. Endpoint
    // 72 has no state row and counts as registered. Endpoint 73 has neither an address nor a
    // serving row, so "" and 0 are expected, and its two -1 values are never compared.
    const struct
    {
        bool registered;
        const char* aor;
        int serving;
        int32_t node;
        int32_t ttl;
    } kEndpoints[] = {{false, "sip:71@old", 1, 11, 3600}, {true, "sip:72@old", 1, 12, 60}, {true, "", 0, -1, -1}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(71 + i);
        // Has to come first, since the unfilled results could equal some of the expected values.
        ASSERT_EQ(got.m_found[i], 1);
        EXPECT_EQ(got.m_registered[i], kEndpoints[i].registered);
        EXPECT_EQ(got.m_aor[i], kEndpoints[i].aor);
        EXPECT_EQ(got.m_serving[i], kEndpoints[i].serving);
        // Node and time to live are compared only for a served endpoint; what they hold otherwise
        // is left open.
        if (kEndpoints[i].serving == 1)
        {
            EXPECT_EQ(got.m_node[i], kEndpoints[i].node);
            EXPECT_EQ(got.m_ttl[i], kEndpoints[i].ttl);
        }
    }
}
} // namespace

TEST_F(XlaRegFoldTest, AnOlderBuildsFileIsReadWithTheSameValuesAndLeftAloneOnceFolded)
{
    writeNarrowFile();
    sLookedUp first;
    // The look-up is what triggers the move: this thread's connection is the first to attach the
    // file since it was rewritten.
    onNewConnection([&] { lookUp(first); });
    // Taken before the checks, as it serves both as their failure message and as the state the
    // second attach must leave unchanged.
    const std::string folded = contents();
    expectFixture(first);
    // A fatal failure in expectFixture does not end this test, so the file's text is added here to
    // show what the move made of it.
    if (HasFatalFailure())
        ADD_FAILURE() << folded;
    // A table such as xla_contact exists under the same name in both layouts, so the test looks
    // for names only the narrow one has. The search covers the SQL text too, so no remaining index
    // or trigger may mention them.
    EXPECT_EQ(folded.find("xla_contact_ext"), std::string::npos) << folded;
    EXPECT_EQ(folded.find("xla_endpoint_serving"), std::string::npos) << folded;
    // The names ending in _i and _d occur in both layouts and so cannot tell old triggers from new
    // ones; the one ending in _u can.
    EXPECT_EQ(folded.find("xla_contact_stamp_u"), std::string::npos) << "the older build's trigger is gone";
    // The folded table has this build's indexes and stamping triggers.
    for (const char* name : {"index xla_contact_ep:", "index xla_contact_host:", "trigger xla_contact_stamp_i:",
                             "trigger xla_contact_stamp_n:", "trigger xla_contact_stamp_d:"})
        EXPECT_NE(folded.find(name), std::string::npos) << name;

    sLookedUp second;
    onNewConnection([&] { lookUp(second); });
    expectFixture(second);
    EXPECT_EQ(contents(), folded) << "a second attach changes nothing";

    // A binding written after the fold stamps its endpoint as before.
    onNewConnection([&] {
        // Starts from the row as it was read, so the old and the new contact passed below differ
        // only in the expiration, 2000000003 against 2000000009.
        XLA::XlaContact c = first.m_contacts[1][0];
        c.m_expiration = 2000000009;
        EXPECT_EQ(XLA::xlaRewriteContact(72, first.m_contacts[1][0], c), 0);
    });
    EXPECT_NE(contents(), folded);
}

// A move that fails part way (a table in the way of the second folded
// table, after the first was made and filled) is undone whole: the file is
// left as it was, every row in its narrow tables.
TEST_F(XlaRegFoldTest, AFailedFoldLeavesTheFileAsItWas)
{
    // The extra table has the name the move needs for its second folded table, so creating that
    // one fails after the bindings were already handled. It is also part of the text compared
    // below, so it must itself survive.
    writeNarrowFile("CREATE TABLE xla_endpoint_reg_folded(x);");
    const std::string before = contents();
    // Makes sure the file really is in the narrow layout; otherwise an unchanged file would prove
    // nothing.
    ASSERT_NE(before.find("xla_contact_ext"), std::string::npos);
    // Starts at the success value, so the check that it is not 1 fails if the call never ran.
    int rc = 1;
    onNewConnection([&] {
        XLA::XlaContactListReqMsg req;
        req.m_epId = 71;
        rc = XLA::xlaGetContactList(req, XLA::xlaThreadContactReply());
    });
    EXPECT_NE(rc, 1) << "the look-up fails";
    // Equal text means equal definitions, rows and change stamps, so a partial move or a rewritten
    // binding would show.
    EXPECT_EQ(contents(), before);
    std::ifstream log(OpLogFilePath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The whole log is read, since the message may stand anywhere in it.
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("cannot move its bindings"), std::string::npos) << "reported in the operator log";

    // The next connection tries again: with the obstacle gone the file is
    // folded.
    ASSERT_EQ(exec("DROP TABLE xla_endpoint_reg_folded"), SQLITE_OK);
    sLookedUp got;
    // Same process, new connection: the earlier failure must not be remembered in a way that stops
    // a later attempt.
    onNewConnection([&] { lookUp(got); });
    expectFixture(got);
}

// A file whose bindings are already in their one-row table but whose
// endpoint registrations are still in the three narrow tables: only the
// registrations move, every column of the bindings kept.
TEST_F(XlaRegFoldTest, OnlyThePartStillNarrowIsMoved)
{
    // Written through this build's own call, so the binding goes straight into the one-row table.
    // Connection 17, sequence 44 and status 5 differ from the narrow defaults of -1, 0 and 0, so a
    // binding refilled with defaults would be noticed.
    XLA::XlaContact written;
    written.m_bindingId = 301;
    std::strcpy(written.m_host, "10.0.0.9");
    written.m_port = 5070;
    written.m_connId = 17;
    std::strcpy(written.m_contactUri, "sip:73@10.0.0.9");
    written.m_cSeq = 44;
    written.m_status = 5;
    ASSERT_EQ(XLA::xlaProvisionContact(73, written), 0);
    // Only the registration tables are replaced and xla_contact is not touched, so the move has to
    // judge the two parts separately. The state 0 differs from the column default 1, which shows
    // whether the stored value was carried over.
    ASSERT_EQ(exec("BEGIN; DROP TABLE xla_endpoint_reg;"
                   "CREATE TABLE xla_endpoint_reg(ep_id INTEGER PRIMARY KEY, registered INTEGER NOT NULL DEFAULT 1);"
                   "CREATE TABLE xla_endpoint_serving(ep_id INTEGER PRIMARY KEY,"
                   " cluster_node INTEGER NOT NULL DEFAULT 0, ttl INTEGER NOT NULL DEFAULT 0);"
                   "CREATE TABLE xla_endpoint_aor(ep_id INTEGER PRIMARY KEY, aor TEXT NOT NULL DEFAULT '');"
                   "INSERT INTO xla_endpoint_reg VALUES(73, 0); INSERT INTO xla_endpoint_serving VALUES(73, 14, 90);"
                   "INSERT INTO xla_endpoint_aor VALUES(73, 'sip:73@old'); COMMIT;"),
              SQLITE_OK);
    int listed = -1;
    XLA::XlaContact read;
    XLA::XlaEpInfoReplyMsg info;
    int32_t node = -1;
    int32_t ttl = -1;
    int serving = -1;
    onNewConnection([&] {
        XLA::XlaContactListReqMsg req;
        req.m_epId = 73;
        XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
        listed = XLA::xlaGetContactList(req, reply) == 1 ? reply.m_numContacts : -1;
        // Copied inside the callable, because the reply was obtained on this thread and the checks
        // run after it has ended.
        if (listed > 0)
            read = reply.m_contacts[0];
        XLA::XlaEpInfoReqMsg infoReq;
        infoReq.m_epId = 73;
        XLA::xlaGetEpInfo(infoReq, info);
        serving = XLA::XlaZoneTblModifier::getServing(73, node, ttl);
    });
    // Fatal, because without a listed row the contact checked next would still hold its initial
    // values.
    ASSERT_EQ(listed, 1);
    EXPECT_EQ(read.m_bindingId, 301);
    EXPECT_EQ(read.m_connId, 17);
    EXPECT_STREQ(read.m_contactUri, "sip:73@10.0.0.9");
    EXPECT_EQ(read.m_cSeq, 44);
    EXPECT_EQ(read.m_status, 5);
    // Shows that the reply was filled, which the next two checks depend on.
    EXPECT_EQ(info.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_FALSE(info.m_registered);
    EXPECT_STREQ(info.m_registeredAor, "sip:73@old");
    EXPECT_EQ(serving, 1);
    EXPECT_EQ(node, 14);
    EXPECT_EQ(ttl, 90);
    // Shows that the tables were really merged. The name xla_endpoint_reg could not show it, as
    // both layouts have a table called that.
    EXPECT_EQ(contents().find("xla_endpoint_serving"), std::string::npos);
}
