// The database server's SQL operations: name clauses, look-ups and their
// access counts, the query forms' codes, and the registration row writes
// read back as records (quotes and negative checksums survive).
#include "XdmDbTestFixture.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmTracing.h"

#include <cstring>
#include <memory>

// Each case writes rows through the server object and then checks both the code a call returns and
// the values it hands back through its reference arguments. The cases use numeric categories for
// tables: 47 service providers, 48 endpoint locations, 35 contacts and 0 endpoints. They run once
// per parameter, and where the SQL dialects differ onServer() picks the expression. Steps inside a
// case depend on the ones before them, since later look-ups expect the identifiers and counts that
// earlier writes left. Writes that a second server or a later read relies on are committed first.
TEST_P(XdmDbTest, NameClauses)
{
    struct sCase
    {
        const char* name;
        const char* clause;
    };
    // A "%" in the name is what turns the clause from "=" into "like". A "_" is escaped only in
    // the "like" form, which then also needs the escape clause. Quotes are doubled in both forms,
    // and an empty name still gives a complete clause.
    const sCase cases[] = {
        {"abc", "= 'abc'"},
        {"ab%", "like 'ab%'"},
        {"a_b%", "like 'a\\_b%' escape '\\'"},
        {"o'b", "= 'o''b'"},
        {"o'b%", "like 'o''b%'"},
        {"", "= ''"},
    };
    AucString name(128);
    for (const sCase& c : cases)
    {
        name = c.name;
        EXPECT_STREQ(m_server.stringCompare(name), c.clause) << c.name;
    }
    // A clause that does not fit the statement text is not handed out cut.
    AucString longName(1024);
    // Three hundred letters with the operator and the quotes make a clause of 304 characters,
    // which is over the limit. The answer is an empty text, so a caller must not append it to a
    // column name unseen.
    longName = std::string(300, 'n').c_str();
    EXPECT_STREQ(m_server.stringCompare(longName), "");
    // The clause finds the names it means: "_" matches itself only.
    ASSERT_EQ(m_server.create(m_platform, 47, "1, 'a_b1'", "SERVICE_PROVIDER_ID, NAME"), XDM_CAT_SUCCESS);
    // 'axb2' is the counterexample: an unescaped 'a_b%' would match it as well, and the count
    // below would be 2.
    ASSERT_EQ(m_server.create(m_platform, 47, "2, 'axb2'", "SERVICE_PROVIDER_ID, NAME"), XDM_CAT_SUCCESS);
    name = "a_b%";
    int32_t count = 0;
    // stringCompare() gives only the operator and the literal, so the column name has to be put in
    // front of it.
    const std::string condition = std::string("NAME ") + m_server.stringCompare(name);
    ASSERT_EQ(m_server.retrieveCount(count, m_platform, 47, condition.c_str()), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 1);
}

TEST_P(XdmDbTest, LookUpsCountTheirAccesses)
{
    // The row created next takes its number from the sequence and is looked up as 1 below, so
    // asking for an available id here must not use that number up.
    ASSERT_EQ(m_server.availableId(m_platform, 47), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.create(m_platform, 47, "SEQ_SERVICE_PROVIDER_ID.NEXTVAL, 'O''Neil'",
                              "SERVICE_PROVIDER_ID, NAME"),
              XDM_CAT_SUCCESS);
    AucString name(12);
    int64_t before = m_platform.getDatabaseAccessCount();
    ASSERT_EQ(m_server.retrieveName(name, 1, m_platform, 47), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-name, "O'Neil");
    // A name that is found costs two accesses, while the miss below costs one. The counter is read
    // again before each look-up so that the two differences stay separate.
    EXPECT_EQ(m_platform.getDatabaseAccessCount(), before + 2);
    before = m_platform.getDatabaseAccessCount();
    EXPECT_EQ(m_server.retrieveName(name, 9, m_platform, 47), XDM_CAT_NOT_FOUND);
    // The text still held "O'Neil" from the look-up before, so this shows that a miss clears the
    // caller's value and does not leave the old one.
    EXPECT_STREQ(-name, "");
    EXPECT_EQ(m_platform.getDatabaseAccessCount(), before + 1);
    int32_t id = -1;
    name = "O'Neil";
    ASSERT_EQ(m_server.retrieveIdentifier(id, name, m_platform, 47), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 1);
    // The extra condition is joined to the match on the name: "> 0" still finds row 1, while "> 5"
    // finds nothing although the name exists.
    ASSERT_EQ(m_server.retrieveIdentifier(id, name, m_platform, 47, "SERVICE_PROVIDER_ID > 0"), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(m_server.retrieveIdentifier(id, name, m_platform, 47, "SERVICE_PROVIDER_ID > 5"), XDM_CAT_NOT_FOUND);
    // A miss sets the identifier to 0 and does not keep the 1 found before, so callers must go by
    // the code and not by a left-over value.
    EXPECT_EQ(id, 0);
    long long big = 0;
    ASSERT_EQ(m_server.retrieveValue(big, "SERVICE_PROVIDER_ID", "NAME = 'O''Neil'", m_platform, 47),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(big, 1);
    // The buffer is shorter than the name. Of the six characters in O'Neil four are copied, the
    // length says 4 and the code is still success. No terminator is written within those four
    // bytes, hence the memcmp with a fixed length.
    char raw[4];
    int32_t length = 0;
    ASSERT_EQ(m_server.retrieveValue(m_platform, raw, length, sizeof(raw), 47, "NAME", "SERVICE_PROVIDER_ID = 1"),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(raw, "O'Ne", 4), 0);
    // Categories without a table, sequences, columns or rows.
    EXPECT_EQ(m_server.availableId(m_platform, 49), XDM::XDM_CAT_NO_FREE_ID);   // no sequence
    EXPECT_EQ(m_server.create(m_platform, 2, "1", "X"), XDM::XDM_CAT_INSERT_FAILED);
    // No provider has identifier 5, and a change that meets no row is reported as a failed update,
    // not as success with nothing done.
    EXPECT_EQ(m_server.modify(m_platform, 47, "NAME = 'x'", "SERVICE_PROVIDER_ID = 5"), XDM::XDM_CAT_UPDATE_FAILED);
    // The row is still there and its name would match '%', so this failure does not come from an
    // empty match. The removal by identifier that follows succeeds on the same row.
    EXPECT_EQ(m_server.remove(m_platform, 47, "NAME like '%'"), XDM::XDM_CAT_DELETE_FAILED);
    EXPECT_EQ(m_server.remove(m_platform, 47, "SERVICE_PROVIDER_ID = 1"), XDM_CAT_SUCCESS);
    // Starting from -1 shows that the 0 checked below was written by the call.
    int32_t count = -1;
    ASSERT_EQ(m_server.retrieveCount(count, m_platform, 47), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 0);
    m_server.commit(m_platform, XDM_CAT_NOT_FOUND);
}

// The query() overloads do not agree on the order of their results: the form with a descriptor and
// two statements takes bytes before rows, the others take rows before bytes. Both are int32_t, so
// a swapped pair compiles without complaint. The returned buffer belongs to the caller and is held
// here in a unique_ptr to char[].
TEST_P(XdmDbTest, QueryFormsAndTheirCodes)
{
    for (int i = 1; i <= 3; ++i)
    {
        // For i = 2 this gives "2, 'loc2', 'C2'", in the order of the column list in the next
        // call.
        const std::string values = std::to_string(i) + ", 'loc" + std::to_string(i) + "', 'C" + std::to_string(i) + "'";
        ASSERT_EQ(m_server.create(m_platform, 48, values.c_str(), "ENDPOINT_LOCATION_ID, NAME, CODE"),
                  XDM_CAT_SUCCESS);
    }
    // Kept: a select refused below leaves a server's open transaction good
    // only for rollback.
    ASSERT_NO_THROW(m_server.getConnection()->commit(0));
    const DBQueryDescriptor& d = *m_server.getConfiguration()->getQueryDescriptor(48);
    int32_t rows = -1;
    int32_t bytes = -1;
    int32_t code = -1;
    // Descriptor and statement: one-row types answer 0 for nothing, others 1026.
    EXPECT_EQ(m_server.query(bytes, rows, code, d, "SELECT * FROM ENDPOINT_LOCATION_T WHERE NAME = ?",
                             "SELECT count(0) FROM ENDPOINT_LOCATION_T WHERE NAME = ?", 1, {"none"}),
              nullptr);
    EXPECT_EQ(code, XDM_CAT_SUCCESS);
    // The same statements find nothing again; the type, now 0 instead of 1, is what changes the
    // code.
    EXPECT_EQ(m_server.query(bytes, rows, code, d, "SELECT * FROM ENDPOINT_LOCATION_T WHERE NAME = ?",
                             "SELECT count(0) FROM ENDPOINT_LOCATION_T WHERE NAME = ?", 0, {"none"}),
              nullptr);
    EXPECT_EQ(code, XDM_CAT_NOT_FOUND);
    // The second statement counts the same rows that the first one selects, so their conditions
    // have to be kept alike.
    std::unique_ptr<char[]> all(m_server.query(bytes, rows, code, d, "SELECT * FROM ENDPOINT_LOCATION_T ORDER BY 1",
                                               "SELECT count(0) FROM ENDPOINT_LOCATION_T", 0));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(bytes, 3 * 32);
    // Rows lie one after the other, 32 bytes each, with the code at offset 24 of a row. The third
    // row starts at 64, so its "C3" is read at 88. The name checked further down lies at offset 4.
    EXPECT_STREQ(all.get() + 2 * 32 + 24, "C3");

    // A failure value is set beforehand, so the check below can tell an untouched code from one
    // that the call set to success.
    XdmCatalogEnum result = XDM_CAT_FAILURE;
    // Table configuration: no rows asked, no answer, the code untouched.
    const AucTableConfiguration& table = *m_server.getConfiguration()->getTable(48);
    EXPECT_EQ(m_server.query(rows, bytes, result, table, "", "", 0, true), nullptr);
    EXPECT_EQ(result, XDM_CAT_FAILURE);
    // Five rows are allowed, but only locations 2 and 3 meet the condition; rows tells how many
    // came back, not how many were asked for.
    std::unique_ptr<char[]> two(m_server.query(rows, bytes, result, table, "ENDPOINT_LOCATION_ID > 1", "NAME", 5, true));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(result, XDM_CAT_SUCCESS);
    // Category: complete with no rows answers 0; a failed select 1026.
    EXPECT_EQ(m_server.query(rows, bytes, result, 48, "ENDPOINT_LOCATION_ID > 9", "", nullptr, 0), nullptr);
    EXPECT_EQ(result, XDM_CAT_SUCCESS);
    // Here the statement itself is refused because the column does not exist. The caller sees the
    // same null as for an empty answer, and only the code tells the two apart.
    EXPECT_EQ(m_server.query(rows, bytes, result, 48, "NO_SUCH_COLUMN = 1", "", nullptr, 0), nullptr);
    EXPECT_EQ(result, XDM_CAT_NOT_FOUND);
    // With both numbers 1 and the order by identifier the answer is a single row, the second one:
    // loc2.
    AucPaging page{1, 1};
    std::unique_ptr<char[]> second(m_server.query(rows, bytes, result, 48, "", "ENDPOINT_LOCATION_ID", &page, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(rows, 1);
    EXPECT_STREQ(second.get() + 4, "loc2");
    // All three locations match the empty condition, so the 2 in rows comes from the limit.
    std::unique_ptr<char[]> limited(m_server.query(rows, bytes, result, 48, "ENDPOINT_LOCATION_T", "", "NAME", 2, true));
    EXPECT_EQ(rows, 2);
    // Descriptor with four texts: bytes in is one row's size.
    int32_t type = 0;
    // bytes is read as well as written: 32 goes in as the size of one row and 96 comes out for
    // three. It must therefore be set again before every further call of this form.
    bytes = 32;
    std::unique_ptr<char[]> four(m_server.query(rows, bytes, result, d, "ENDPOINT_LOCATION_T",
                                                "ENDPOINT_LOCATION_ID, NAME, CODE", "", "NAME", nullptr, type));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(bytes, 96);
    type = 2;
    bytes = 32;
    EXPECT_EQ(m_server.query(rows, bytes, result, d, "ENDPOINT_LOCATION_T", "", "NAME = 'x'", "", nullptr, type),
              nullptr);
    EXPECT_EQ(result, XDM_CAT_SUCCESS);
    // With a row size of 0 the call gives null and not found, although the empty condition matches
    // all three locations.
    bytes = 0;
    type = 0;
    EXPECT_EQ(m_server.query(rows, bytes, result, d, "ENDPOINT_LOCATION_T", "", "", "", nullptr, type), nullptr);
    EXPECT_EQ(result, XDM_CAT_NOT_FOUND);
    // With a hint (type 2): the hint is dropped by the node's dialect; no row
    // gives rows, bytes and code all 0.
    const char* hint = "--(* vendor(SOLID), product(Engine), option(hint) -- INDEX ENDPOINT_LOCATION_T IX *)--";
    type = 2;
    std::unique_ptr<char[]> hinted(m_server.query(rows, bytes, result, 48, "CODE = 'C2'", hint, nullptr, true, type));
    ASSERT_NE(hinted, nullptr);
    EXPECT_STREQ(hinted.get() + 4, "loc2");
    // The previous call left success here, so the code is spoiled first; otherwise the 0 checked
    // below could be a left-over.
    result = XDM_CAT_FAILURE;
    EXPECT_EQ(m_server.query(rows, bytes, result, 48, "CODE = 'C9'", hint, nullptr, true, type), nullptr);
    EXPECT_EQ(rows + bytes + static_cast<int>(result), 0);
    m_server.commit(m_platform, XDM_CAT_NOT_FOUND);
}

// A category query runs with retries allowed whatever the caller's switch,
// traces the switch it runs with, and gives the caller's back.
TEST_P(XdmDbTest, ACategoryQueryTracesTheRetrySwitchItRunsWith)
{
    // With the caller's switch off, a traced allowRetry of 1 can only come from the query itself,
    // and the last check shows the switch is off again afterwards.
    m_server.setAllowRetry(false);
    XDM::XdmTracing::setInspect(true);
    // The trace is read from standard output. The capture starts just before the query and is
    // ended right after it, so the text holds what was printed in between.
    testing::internal::CaptureStdout();
    int32_t rows = 0;
    int32_t bytes = 0;
    XdmCatalogEnum result = XDM_CAT_FAILURE;
    std::unique_ptr<char[]> none(m_server.query(rows, bytes, result, 48, "ENDPOINT_LOCATION_ID > 9", "", nullptr, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    // The setting is made on the class and not on this server, so it would stay on for later cases
    // if it were not switched off here.
    XDM::XdmTracing::setInspect(false);
    EXPECT_NE(out.find("> second XDM query. allowRetry: 1, disconnected: 0\n"), std::string::npos) << out;
    EXPECT_FALSE(m_server.getAllowRetry());
}

TEST_P(XdmDbTest, RegistrationRowsReadBackAsRecords)
{
    XdmEndpointContact_t c;
    c.m_id = 41;
    c.m_endpointId = 7;
    c.m_primaryEndpointId = 7;
    c.setHost("10.0.0.1");
    c.m_port = 5060;
    // The address holds a single quote, which would end an SQL literal early if it were not
    // treated, and double quotes, which must come back unchanged.
    c.setContactUri("<sip:o'hara@10.0.0.1>;q=\"0.5\"");
    c.m_priority = 0.5f;
    c.m_timeToLive = 3600;
    c.m_callId = -123456;   // a checksum with its top bit set
    c.m_uaType = 3;
    c.setMacAddress("00AABBCCDDEE");
    c.m_registrationState = 1;
    ASSERT_EQ(m_server.createContact(c, false), XDM_CAT_SUCCESS);
    EXPECT_FALSE(m_server.getLocalDb());

    // Of the changes made to this copy the update stores only the host and the time to live. The
    // endpoint 99, the type 9 and the new MAC must not reach the row, which the checks at the end
    // compare with the inserted values.
    XdmEndpointContact_t changed = c;
    changed.setHost("10.0.0.2");
    changed.m_uaType = 9;
    changed.setMacAddress("FFFFFFFFFFFF");
    changed.m_endpointId = 99;
    changed.m_timeToLive = -1;
    ASSERT_EQ(m_server.updateContact(changed, false), XDM_CAT_SUCCESS);
    // There is no contact 42, so the update fails and inserts nothing; the change to contact 41
    // made before it can still be committed.
    changed.m_id = 42;
    EXPECT_EQ(m_server.updateContact(changed, false), XDM::XDM_CAT_UPDATE_FAILED);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_FAILURE;
    int32_t maximum = 1;
    AucString condition(64);
    AucString order(8);
    // The %s takes the identifier 41 that is passed to retrieveEx(), so the call reads the contact
    // written above.
    condition = "EPT_CONTACT_DEVICE_ID = %s";
    std::unique_ptr<char[]> row(m_server.retrieveEx(m_platform, rows, code, 35, maximum, 41, condition, order, false));
    ASSERT_NE(row, nullptr);
    XdmEndpointContact_t back;
    // set() fills the record from the raw bytes of the row, so the checks below cover the row
    // layout as well as the stored values.
    ASSERT_TRUE(back.set(row.get()));
    EXPECT_STREQ(back.m_contactUri, "<sip:o'hara@10.0.0.1>;q=\"0.5\"");
    EXPECT_STREQ(back.m_host, "10.0.0.2");
    EXPECT_EQ(back.m_callId, -123456);
    EXPECT_EQ(back.m_timeToLive, -1);
    EXPECT_FLOAT_EQ(back.m_priority, 0.5f);
    // Kept from the insert: endpoint, user-agent type and MAC.
    EXPECT_EQ(back.m_endpointId, 7);
    EXPECT_EQ(back.m_uaType, 3);
    EXPECT_STREQ(back.m_macAddress, "00AABBCCDDEE");

    ASSERT_EQ(m_server.create(m_platform, 0, "7, 'ep7', '1.1.1.1', 1", "EP_ID, EP_NAME, IP, PORT"), XDM_CAT_SUCCESS);
    XdmEndpoint_t ep;
    ep.m_id = 7;
    std::strcpy(ep.m_ipAddress, "192.0.2.9");
    ep.m_port = 5070;
    std::strcpy(ep.m_registerProcess, "uagate11");
    ep.m_timeToLive = 600;
    ASSERT_EQ(m_server.updateEndpoint(ep, false), XDM_CAT_SUCCESS);
    AucString ip(260);
    ASSERT_EQ(m_server.retrieveValue(ip, "IP", "EP_ID = 7", m_platform, 0), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-ip, "192.0.2.9");
    ep.m_id = 8;
    EXPECT_EQ(m_server.updateEndpoint(ep, false), XDM::XDM_CAT_UPDATE_FAILED);
    m_server.commit(m_platform, XDM_CAT_SUCCESS);

    // This server is never initialized, so it has no connection, and each of the three writes must
    // say so with its own code.
    XDM::XdmDatabaseServer detached;
    EXPECT_EQ(detached.createContact(c, false), XDM::XDM_CAT_NO_CONNECTION);
    EXPECT_EQ(detached.updateContact(c, false), XDM::XDM_CAT_NO_CONNECTION);
    EXPECT_EQ(detached.updateEndpoint(ep, false), XDM::XDM_CAT_NO_CONNECTION);
}

// The registration writes' statements are made once in a process: a run of
// writes with different values, on this server and on a second one (its own
// connection), each leave their own values, none a value of the write
// before.
TEST_P(XdmDbTest, RegistrationWritesKeepTheirOwnValuesAcrossWritesAndServers)
{
    XDM::XdmDatabaseServer second;
    int reconnect = 0;
    short mode = 1;
    ASSERT_TRUE(second.initialize(reconnect, mode));
    struct sCase
    {
        int32_t m_id;
        const char* m_host;
        int32_t m_port;
        bool m_onSecond;
    };
    // The first two contacts go through one connection and the last two through the other. The
    // values differ in each row, and the last host is longer than those before it, so a value or
    // length kept from an earlier write would show.
    const sCase cases[] = {
        {51, "10.0.1.1", 5060, false},
        {52, "10.0.1.2", 5062, false},
        {53, "10.0.1.3", 5064, true},
        {54, "host-4.example.com", 5066, true},
    };
    for (const sCase& c : cases)
    {
        XDM::XdmDatabaseServer& server = c.m_onSecond ? second : m_server;
        XdmEndpointContact_t contact;
        contact.m_id = c.m_id;
        contact.m_endpointId = 7;
        contact.m_primaryEndpointId = 7;
        contact.setHost(c.m_host);
        contact.m_port = c.m_port;
        contact.setContactUri((std::string("sip:u@") + c.m_host).c_str());
        ASSERT_EQ(server.createContact(contact, false), XDM_CAT_SUCCESS) << c.m_id;
        // The insert stores 5060 for contact 51 and the update 5061. Reading 5061 later proves
        // that the update ran with its own values and not with those of the insert.
        contact.m_port = c.m_port + 1;   // then changed by the update
        ASSERT_EQ(server.updateContact(contact, false), XDM_CAT_SUCCESS) << c.m_id;
        // The commit comes before the next contact because that one may be written over the other
        // connection. An open write transaction could block it in SQLite, and m_server would not
        // see rows the second server had left uncommitted.
        ASSERT_EQ(server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    }
    // The rows are read only after all the writes are done, so a later write that hit an earlier
    // row would be noticed too.
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_id);
        AucString host(260);
        const std::string where = "EPT_CONTACT_DEVICE_ID = " + std::to_string(c.m_id);
        ASSERT_EQ(m_server.retrieveValue(host, "DEVICE_ADDR", where.c_str(), m_platform, 35), XDM_CAT_SUCCESS);
        EXPECT_STREQ(-host, c.m_host);
        int32_t port = 0;
        ASSERT_EQ(m_server.retrieveValue(port, "DEVICE_PORT", where.c_str(), m_platform, 35), XDM_CAT_SUCCESS);
        EXPECT_EQ(port, c.m_port + 1);
    }

    ASSERT_EQ(m_server.create(m_platform, 0, "8, 'ep8', '1.1.1.1', 1", "EP_ID, EP_NAME, IP, PORT"), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.create(m_platform, 0, "9, 'ep9', '1.1.1.1', 1", "EP_ID, EP_NAME, IP, PORT"), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The two endpoints are updated over different connections. The port is derived from the
    // identifier, 5008 and 5009, so each row can be checked for both of its own values.
    const std::pair<int32_t, const char*> endpoints[] = {{8, "192.0.2.8"}, {9, "192.0.2.99"}};
    for (const auto& [id, ip] : endpoints)
    {
        XdmEndpoint_t ep;
        ep.m_id = id;
        std::strcpy(ep.m_ipAddress, ip);
        ep.m_port = 5000 + id;
        XDM::XdmDatabaseServer& server = id == 8 ? m_server : second;
        ASSERT_EQ(server.updateEndpoint(ep, false), XDM_CAT_SUCCESS) << id;
        ASSERT_EQ(server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    }
    for (const auto& [id, ip] : endpoints)
    {
        AucString read(260);
        const std::string where = "EP_ID = " + std::to_string(id);
        ASSERT_EQ(m_server.retrieveValue(read, "IP", where.c_str(), m_platform, 0), XDM_CAT_SUCCESS);
        EXPECT_STREQ(-read, ip);
        int32_t port = 0;
        ASSERT_EQ(m_server.retrieveValue(port, "PORT", where.c_str(), m_platform, 0), XDM_CAT_SUCCESS);
        EXPECT_EQ(port, 5000 + id);
    }
}

namespace
{
// A value as SQL's quote() shows it, with its storage class.
std::string shownText(const char* text)
{
    // A quote inside the text is doubled, as in an SQL literal: o'hara becomes 'o''hara':text, and
    // an empty text becomes '':text, which differs from the NULL:null of a column without a value.
    std::string shown = "'";
    for (const char* p = text; *p != '\0'; ++p)
    {
        shown += *p;
        if (*p == '\'')
            shown += '\'';
    }
    return shown + "':text";
}

// 3600 becomes 3600:integer, the same form that the database expression in the test below
// produces.
std::string shownInteger(long long value) { return std::to_string(value) + ":integer"; }
} // namespace

// The endpoint write of a drained registration leaves the row exactly as a
// write of every column would: the registration's columns hold the record's
// values, each in its storage class (integers as integers, an empty text as
// an empty text, the registration word as its signed 16 bits), every other
// column keeps what provisioning wrote (a value, or null on a row made with
// its name alone), and the endpoint after it in the table is not touched.
TEST_P(XdmDbTest, EndpointRegistrationWriteLeavesTheWholeRowAsAFullWrite)
{
    const AucTableConfiguration* table = m_server.getConfiguration()->getTable(0);
    ASSERT_NE(table, nullptr);
    ASSERT_STREQ(table->getTableName(), "ENDPOINT_T");
    const int columns = table->getColumnCount();
    // The registration writes eleven columns, so the table needs more than that for there to be
    // any column whose old value must survive.
    ASSERT_GT(columns, 11);

    struct sCase
    {
        const char* m_kind;
        const char* m_ip;
        int32_t m_port;
        uint16_t m_registration;
        // The expected text is written out because the record holds an unsigned word and the
        // column a signed one: 0xC6B3 is 50867, and 50867 - 65536 = -14669.
        const char* m_registrationShown;
        int32_t m_timeToLive;
        const char* m_addressOfRecord;
        int32_t m_connectionId;
        const char* m_registerProcess;
        int16_t m_registrationState;
        const char* m_locationDomainName;
        int32_t m_attributes;
        int32_t m_attributes4;
    };
    // "p2'q" and 7003 are the address provisioning wrote (columns 2 and 3).
    const sCase cases[] = {
        {"first registration", "192.0.2.9", 5070, 1691, "1691:integer", 3600, "300001", -1, "uagate11", 1, "", 1, 0},
        {"serving process changed, address kept", "p2'q", 7003, 1695, "1695:integer", 1800, "300002", 17,
         "uagate12", 1, "dom.example", 5, 9},
        {"device moved, quoted texts and extreme values", "host-4.example.com", 65535, 0xC6B3, "-14669:integer", -1,
         "o'hara", 2147483647, "ua'gate", -1, "d'om.example", -2147483647, -5},
        {"everything cleared", "", 0, 0, "0:integer", 0, "", 0, "", 0, "", 0, 0},
    };
    // What provisioning wrote in column i of a fully provisioned row.
    const auto provisioned = [&](int i) {
        return table->getColumnType(i) == AUC_COLUMN_INTEGER ? std::to_string(7000 + i)
                                                              : "'p" + std::to_string(i) + "''q'";
    };
    // This is the form in which the value made by provisioned() is read back: column 3 gives
    // 7003:integer and column 2 gives 'p2''q':text. The two functions must be changed together.
    const auto shownProvisioned = [&](int i) {
        return table->getColumnType(i) == AUC_COLUMN_INTEGER ? shownInteger(7000 + i)
                                                              : shownText(("p" + std::to_string(i) + "'q").c_str());
    };
    const auto shownColumn = [&](int32_t id, const char* column) {
        AucString value(1024);
        // The value as SQLite quotes it and the type it is stored as; a
        // server's columns have the one type they are made with.
        const std::string c = column;
        // Both expressions must give the same text for the same value. Null needs its own branch
        // on the server, because quote_literal() of null is null and so is anything joined to it,
        // while SQLite's quote() already gives the word NULL.
        const std::string expression =
            onServer() ? "CASE WHEN " + c + " IS NULL THEN 'NULL:null' WHEN pg_typeof(" + c +
                             ") = CAST('text' AS regtype) THEN quote_literal(" + c + ") || ':text' ELSE CAST(" + c +
                             " AS TEXT) || ':integer' END"
                       : "quote(" + c + ") || ':' || typeof(" + c + ")";
        const std::string where = "EP_ID = " + std::to_string(id);
        // An ASSERT would not compile here, since it returns without a value and this function has
        // to return a text.
        EXPECT_EQ(m_server.retrieveValue(value, expression.c_str(), where.c_str(), m_platform, 0), XDM_CAT_SUCCESS)
            << column;
        return std::string(-value);
    };

    int32_t id = 100;
    for (const sCase& c : cases)
    {
        for (const bool full : {true, false})
        {
            SCOPED_TRACE(std::string(c.m_kind) + (full ? ", provisioned row" : ", row of a name alone"));
            // Each round takes two fresh identifiers, 102 and 103 first, then 104 and 105, so no
            // round sees a row that an earlier one has updated.
            id += 2;
            // The endpoint and the one after it, made alike.
            for (const int32_t made : {id, id + 1})
            {
                std::string names;
                std::string values;
                for (int i = 0; i < columns; ++i)
                {
                    const std::string name = table->getColumnName(i);
                    // A row of a name alone gets just these two columns in its insert, which
                    // leaves all the others null.
                    if (!full && name != "EP_ID" && name != "EP_NAME")
                        continue;
                    names += (names.empty() ? "" : ", ") + name;
                    // provisioned() gives SQL text with its quotes already doubled, so it can be
                    // joined into the value list as it is. The names and the values are built in
                    // the same pass and so stay in step.
                    values += (values.empty() ? "" : ", ") +
                              (name == "EP_ID" ? std::to_string(made) : provisioned(i));
                }
                ASSERT_EQ(m_server.create(m_platform, 0, values.c_str(), names.c_str()), XDM_CAT_SUCCESS) << made;
            }
            ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

            XdmEndpoint_t ep;
            ep.m_id = id;
            std::strcpy(ep.m_name, "other");   // the name is not the registration's to write
            std::strcpy(ep.m_ipAddress, c.m_ip);
            ep.m_port = c.m_port;
            ep.m_registration = c.m_registration;
            ep.m_timeToLive = c.m_timeToLive;
            std::strcpy(ep.m_addressOfRecord, c.m_addressOfRecord);
            ep.m_connectionId = c.m_connectionId;
            std::strcpy(ep.m_registerProcess, c.m_registerProcess);
            ep.m_registrationState = c.m_registrationState;
            std::strcpy(ep.m_locationDomainName, c.m_locationDomainName);
            ep.m_attributes = c.m_attributes;
            ep.m_attributes4 = c.m_attributes4;
            ASSERT_EQ(m_server.updateEndpoint(ep, false), XDM_CAT_SUCCESS);
            ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

            // This is the list of columns the update may change. A column that is not in it is
            // expected to keep its old value, so a new registration column has to be added here as
            // well.
            const std::pair<const char*, std::string> written[] = {
                {"IP", shownText(c.m_ip)},
                {"PORT", shownInteger(c.m_port)},
                {"REG_TYPE", c.m_registrationShown},
                {"TIME_TO_LIVE", shownInteger(c.m_timeToLive)},
                {"AOR", shownText(c.m_addressOfRecord)},
                {"CONNECTION_ID", shownInteger(c.m_connectionId)},
                {"REG_PROCESS", shownText(c.m_registerProcess)},
                {"REG_STATE", shownInteger(c.m_registrationState)},
                {"LOCATION_DOMAIN_NAME", shownText(c.m_locationDomainName)},
                {"ATTRIBUTES", shownInteger(c.m_attributes)},
                {"ATTRIBUTES4", shownInteger(c.m_attributes4)},
            };
            for (const int32_t read : {id, id + 1})
                for (int i = 0; i < columns; ++i)
                {
                    const std::string name = table->getColumnName(i);
                    // The expectation starts from the untouched row and is replaced only where
                    // something else is known. The name is handled apart because it is filled in
                    // both kinds of row, and the written values apply to the updated endpoint
                    // alone, not to its neighbour.
                    std::string expected = full ? shownProvisioned(i) : std::string("NULL:null");
                    if (name == "EP_ID")
                        expected = shownInteger(read);
                    else if (name == "EP_NAME")
                        expected = shownProvisioned(i);
                    else if (read == id)
                        for (const auto& [column, shown] : written)
                            if (name == column)
                                expected = shown;
                    EXPECT_EQ(shownColumn(read, name.c_str()), expected) << "endpoint " << read << ", " << name;
                }
        }
    }
}
