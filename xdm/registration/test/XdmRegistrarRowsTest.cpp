// What a REGISTER leaves stored, row for row: the registration file's
// tables, the translation file's tables, the shared contact table and the
// records queued for the contact database, after each step of one
// subscriber's life (a new binding, its refresh, a second contact, the first
// one's removal, the second one's expiry taken by the audit). The steps run
// as the registrar process runs them under load (each in a group of its
// own) on a moved clock, so that every stored value is the same at each run;
// the text is compared with the file beside this test, made by the tree the
// registrar's write path was measured on. XDM_REGISTRAR_ROWS_WRITE=1 writes
// the file anew instead (then look at its difference before keeping it).
// Besides, the registrar's copy of a record in place against an assignment.
#include "XdmRegistrationNode.h"

#include "OpTime.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecord.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDynamicContactRegModel.h"
#include "XlaData.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using XDM::XdmDynamicContactReg;

namespace
{
constexpr const char* kRowsSip = "uagate11";
constexpr uint32_t kRowsStart = 1'900'000'000;

// Every table of the file, each row's columns as text in the table's rowid
// order (tables without a rowid in their key's order).
std::string rowsOfFile(const std::string& path)
{
    std::ostringstream out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return "unreadable " + path + "\n";
    }
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "select name, sql from sqlite_master where type = 'table' order by name", -1, &list,
                       nullptr);
    std::vector<bool> withoutRowid;
    while (list != nullptr && sqlite3_step(list) == SQLITE_ROW)
    {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        const unsigned char* sql = sqlite3_column_text(list, 1);
        withoutRowid.push_back(sql != nullptr &&
                               std::string(reinterpret_cast<const char*>(sql)).find("WITHOUT ROWID") !=
                                   std::string::npos);
    }
    sqlite3_finalize(list);
    for (std::size_t t = 0; t < tables.size(); ++t)
    {
        sqlite3_stmt* rows = nullptr;
        const std::string text = "select * from \"" + tables[t] + "\"" + (withoutRowid[t] ? "" : " order by rowid");
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &rows, nullptr) != SQLITE_OK)
        {
            out << tables[t] << ": unreadable\n";
            continue;
        }
        std::vector<std::string> lines;
        while (sqlite3_step(rows) == SQLITE_ROW)
        {
            std::string line;
            for (int c = 0; c < sqlite3_column_count(rows); ++c)
            {
                const unsigned char* v = sqlite3_column_text(rows, c);
                line += (c > 0 ? "|" : "");
                // A change stamp is a random number by design: only its
                // presence is stored behaviour.
                if (tables[t] == "xla_contact_change" && std::string(sqlite3_column_name(rows, c)) == "stamp")
                    line += "(stamp)";
                else
                    line += v != nullptr ? reinterpret_cast<const char*>(v) : "NULL";
            }
            lines.push_back(line);
        }
        sqlite3_finalize(rows);
        if (lines.empty())
            continue;
        out << tables[t] << ":\n";
        for (const std::string& line : lines)
            out << "  " << line << "\n";
    }
    sqlite3_close(db);
    return out.str();
}

// The queue's records, taken from it as the contact-database process takes
// them: each one's kind, time stamp and whole image (its runs of bytes other
// than zero, by offset).
std::string queuedRecords()
{
    std::ostringstream out;
    XDM::ShmDbUpdateRecord record;
    std::vector<unsigned char> image(XDM::ShmDbUpdateRecord::IMAGE_SIZE);
    while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(record))
    {
        out << "  " << XDM::getDbUpdateRecordStr(record.getRecordType()) << " at " << record.getTimeStamp()
            << (record.isSynchronized() ? " synchronized" : "") << "\n   ";
        std::fill(image.begin(), image.end(), 0);
        if (!record.image(image.data()))
            out << " no image";
        char hex[4];
        for (std::size_t at = 0; at < image.size();)
        {
            if (image[at] == 0)
            {
                ++at;
                continue;
            }
            out << " " << at << ":";
            for (; at < image.size() && image[at] != 0; ++at)
            {
                std::snprintf(hex, sizeof hex, "%02x", image[at]);
                out << hex;
            }
        }
        out << "\n";
    }
    return out.str();
}

std::string sharedContacts()
{
    std::ostringstream out;
    XDM::ShmContact entry{};
    for (bool more = XDM::ShmContactTblModifier::getFirst(entry); more;
         more = XDM::ShmContactTblModifier::getNext(entry))
        out << "  " << entry.m_contactId << " ep " << entry.m_endpointId << " ttl " << entry.m_timeToLive << " expires "
            << entry.m_expirationTime << "\n";
    return out.str();
}
} // namespace

class XdmRegistrarRowsTest : public XdmRegistrationNodeTest
{
protected:
    void SetUp() override
    {
        XdmRegistrationNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_platform.setProcess("XdmRegistrar1");
    }
    void TearDown() override
    {
        wibTimeSetTestClock(0);
        XdmRegistrationNodeTest::TearDown();
    }
    static XdmRegisterContactRequest_t requestOf(const char* host, const char* callId, int32_t cSeq,
                                                 int32_t timeToLive)
    {
        XdmRegisterContactRequest_t q;
        q.setSipProcessAlias(kRowsSip);
        q.m_endpointId = 161;
        q.setAddressOfRecord("2161");
        q.m_clusterNodeId = 11;
        q.setCallId(callId);
        q.m_cSeq = cSeq;
        q.m_count = 1;
        q.m_context = 7;
        XdmRegisterContact_t& c = q.m_contacts[0];
        c.setHost(host);
        c.m_port = 5060;
        c.m_priority = 1.0F;
        c.m_timeToLive = timeToLive;
        c.m_timeToLiveRand = timeToLive > 0 ? timeToLive - 60 : 0;
        c.m_transportType = XDM_TRANSPORT_UDP;
        c.setContactUri((std::string("sip:2161@") + host).c_str());
        c.m_connectionId = -1;
        c.m_uaType = 1;
        return q;
    }
    // One REGISTER in a group of its own, kept.
    XdmCatalogEnum registerInGroup(const XdmRegisterContactRequest_t& q)
    {
        m_translation.beginGroup();
        m_platform.holdSends();
        XdmDynamicContactReg model;
        const XdmCatalogEnum result = run(model, XDM_COMMAND_CREATE, frameOf(q));
        const bool kept = m_translation.endGroup(true);
        m_platform.releaseSends(kept);
        return kept ? result : XDM::XDM_CAT_COMMIT_FAILED;
    }
    std::string stored(const char* step)
    {
        std::string text = std::string("== ") + step + "\n";
        text += "-- registration file\n" + rowsOfFile(XLA::xlaRegistrationDbPath());
        text += "-- translation file\n" + rowsOfFile(XLA::xlaDbPath());
        text += "-- shared contacts\n" + sharedContacts();
        text += "-- queued\n" + queuedRecords();
        return text;
    }
};
DAL_ON_BOTH_ENGINES(XdmRegistrarRowsTest);

TEST_P(XdmRegistrarRowsTest, EachStepOfABindingsLifeStoresTheRowsItAlwaysStored)
{
    spawn(kRowsSip, true);
    spawn("XdmRegistrar1", false);
    wibTimeSetTestClock(kRowsStart);
    addSipEndpoint(161, "2161", 7);
    queuedRecords();
    std::string text;
    ASSERT_EQ(registerInGroup(requestOf("10.16.0.1", "a@pc", 1, 3600)), XDM_CAT_SUCCESS);
    text += stored("new binding");
    wibTimeSetTestClock(kRowsStart + 100);
    ASSERT_EQ(registerInGroup(requestOf("10.16.0.1", "a@pc", 2, 1800)), XDM_CAT_SUCCESS);
    text += stored("refresh");
    wibTimeSetTestClock(kRowsStart + 200);
    ASSERT_EQ(registerInGroup(requestOf("10.16.0.2", "b@pc", 1, 120)), XDM_CAT_SUCCESS);
    text += stored("second contact");
    wibTimeSetTestClock(kRowsStart + 300);
    ASSERT_EQ(registerInGroup(requestOf("10.16.0.1", "a@pc", 3, 0)), XDM_CAT_SUCCESS);
    text += stored("first contact removed");
    // The second contact expires at start + 200 + 60; the audit takes it
    // once the grace period has passed too.
    struct cAuditOn : XdmDynamicContactReg
    {
        XdmCatalogEnum setConfiguration(const XDM::XdmConfiguration& c) override
        {
            const XdmCatalogEnum result = XdmDynamicContactReg::setConfiguration(c);
            m_processAuditFlag = true;
            m_registerExpireDelay = 600;
            return result;
        }
    } audit;
    wibTimeSetTestClock(kRowsStart + 200 + 60 + 601);
    int unregistered = 0;
    VytTmTimerId timer{};
    m_translation.beginCommand();
    audit.registrationAudit(m_platform, m_database, &m_translation, m_configuration, unregistered, timer);
    m_translation.endCommand(true);
    EXPECT_EQ(unregistered, 1);
    text += stored("second contact expired");

    const char* write = std::getenv("XDM_REGISTRAR_ROWS_WRITE");
    if (write != nullptr && std::string(write) == "1")
    {
        std::ofstream(XDM_REGISTRAR_ROWS_FILE) << text;
        GTEST_SKIP() << "written " << XDM_REGISTRAR_ROWS_FILE;
    }
    std::ifstream in(XDM_REGISTRAR_ROWS_FILE);
    ASSERT_TRUE(in.good()) << XDM_REGISTRAR_ROWS_FILE;
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected);
}

// The registrar's records assigned (the working list's write-back, the
// queue transaction's arrays) leave what a copy leaves: the same image, a
// request's own field included, and a record assigned to itself unchanged.
TEST(XdmRecordCopy, AnAssignmentEqualsACopy)
{
    XDM::XdmEndpointContactRequest_t from;
    from.m_id = 42;
    from.m_endpointId = 161;
    from.setHost("10.16.0.9");
    from.m_port = 5062;
    from.setContactUri("sip:2161@10.16.0.9:5062");
    from.m_timeToLive = 1800;
    from.m_cSeq = 7;
    from.m_requestIndex = 1;
    const XDM::XdmEndpointContactRequest_t copied(from);
    XDM::XdmEndpointContactRequest_t assigned;
    assigned.setHost("10.99.99.99");
    assigned = from;
    std::vector<unsigned char> a(XdmEndpointContact_t::IMAGE_SIZE);
    std::vector<unsigned char> b(XdmEndpointContact_t::IMAGE_SIZE);
    ASSERT_GT(copied.image(a.data(), static_cast<int>(a.size())), 0);
    ASSERT_GT(assigned.image(b.data(), static_cast<int>(b.size())), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(assigned.m_requestIndex, 1);
    EXPECT_EQ(assigned.m_cSeq, 7);
    XDM::XdmEndpointContactRequest_t& self = assigned;
    assigned = self;
    ASSERT_GT(assigned.image(b.data(), static_cast<int>(b.size())), 0);
    EXPECT_EQ(a, b);

    XdmEndpoint_t endpoint;
    endpoint.m_id = 161;
    endpoint.setName("2161");
    endpoint.setRegisterProcess("uagate11");
    endpoint.m_timeToLive = 120;
    const XdmEndpoint_t endpointCopied(endpoint);
    XdmEndpoint_t endpointAssigned;
    endpointAssigned.setName("9999");
    endpointAssigned = endpoint;
    std::vector<unsigned char> c(XdmEndpoint_t::IMAGE_SIZE);
    std::vector<unsigned char> d(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_GT(endpointCopied.image(c.data(), static_cast<int>(c.size())), 0);
    ASSERT_GT(endpointAssigned.image(d.data(), static_cast<int>(d.size())), 0);
    EXPECT_EQ(c, d);
}
