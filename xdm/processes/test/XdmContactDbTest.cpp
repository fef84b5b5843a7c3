// The contact-database process over a real node (node database, shared
// tables, translation files): the writer of queued contact changes and its
// refusals, the drain of queued transactions into EPT_CONTACT_DEVICE_T with
// its limit, a database failure that keeps the transaction, the hand-over to
// a starting partner and the partner's removal notices, the queue measures,
// the partner's process state, hibernation and the record images.
#include "XdmContactFixture.h"

#include "DalBackend.h"
#include "DalDb.h"
#include "DalNodeDb.h"
#include "DalTableChange.h"
#include "ShmConfig.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContactDb.h"
#include "XdmDbRegTestHandler.h"
#include "XdmHandlerDbReg.h"
#include "XdmPropagateContacts.h"
#include "XdmRegistrationNode.h"
#include "XdmTracing.h"
#include "XlaZoneTbl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using XDM::ShmDbUpdateRecord;
using XDM::ShmDbUpdateRecordTblModifier;
using XDM::XdmEndpointContactDb;
using XDM::XdmHandlerDbReg;

namespace
{
constexpr XdmCatalogEnum r(int n) { return static_cast<XdmCatalogEnum>(n); }

// The test handler with the test's views of its state.
class cDbRegHandler : public cDbRegTestHandler
{
public:
    using XdmHandlerDbReg::senderIsOwnProcess;
    using XdmHandlerDbReg::senderIsPartnerProcess;
    using XdmHandlerDbReg::setNode;
    // The last message as coming from name on node.
    void sentBy(const char* name, int32_t node)
    {
        struct cSender : XDM::XdmPlatform
        {
            using AucPlatform::setLastSender;
        };
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "%s", name);
        info.senderNodeId = node;
        (m_platform.*(&cSender::setLastSender))(info);
    }
    // The periodic drain timer as running with this id; its notice (as the
    // timer service sends it) for the handler.
    std::vector<unsigned char> syncTimerRunning(uint8_t id)
    {
        std::memset(m_syncTimer.m_bytes, 0, sizeof m_syncTimer.m_bytes);
        m_syncTimer.m_bytes[0] = id;
        m_syncTimerRunning = true;
        VytTmNotifyMsg notice{};
        notice.m_timerId = m_syncTimer;
        std::vector<unsigned char> body(sizeof notice);
        std::memcpy(body.data(), &notice, sizeof notice);
        return body;
    }
};

XdmEndpointContact_t contactOf(int32_t id, int32_t endpointId, const char* host, int32_t port, int32_t timestamp)
{
    return dbRegContactOf(id, endpointId, host, port, timestamp);
}

class XdmContactDbTest : public XdmContactNodeTest
{
protected:
    void SetUp() override
    {
        XdmContactNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_handler.prepare());
        m_savedSize = XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize;
    }
    void TearDown() override
    {
        XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = m_savedSize;
        ShmDbUpdateRecord drop;
        while (ShmDbUpdateRecordTblModifier::removeFromTop(drop))
        {
        }
        XdmContactNodeTest::TearDown();
    }
    void addTranslatedEndpoint(int32_t id, const char* name)
    {
        addEndpoint(id, name, 7);
        XLA::Endpoint endpoint;
        endpoint.m_epId = static_cast<uint32_t>(id);
        endpoint.m_data.m_accountAuth = 1;
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.create(m_platform, endpoint, name), XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
    }
    // One transaction of contact changes on the queue, as the registrar queues it.
    static void queue(std::vector<XdmEndpointContact_t> creates, std::vector<XdmEndpointContact_t> removes = {},
                      bool synchronized = false, std::vector<XdmEndpoint_t> endpoints = {})
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.updateEndpointCount = static_cast<int32_t>(endpoints.size());
        tx.updateEndpointList = endpoints.empty() ? nullptr : new XdmEndpoint_t[endpoints.size()];
        for (std::size_t i = 0; i < endpoints.size(); ++i)
            tx.updateEndpointList[i] = endpoints[i];
        tx.addContactCount = static_cast<int32_t>(creates.size());
        tx.addContactList = creates.empty() ? nullptr : new XdmEndpointContact_t[creates.size()];
        for (std::size_t i = 0; i < creates.size(); ++i)
            tx.addContactList[i].set(creates[i]);
        tx.removeContactCount = static_cast<int32_t>(removes.size());
        tx.removeContactList = removes.empty() ? nullptr : new XdmEndpointContact_t[removes.size()];
        for (std::size_t i = 0; i < removes.size(); ++i)
            tx.removeContactList[i].set(removes[i]);
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, synchronized));
    }
    int32_t rows(const std::string& where = "1 = 1")
    {
        return count("select count(*) from EPT_CONTACT_DEVICE_T where " + where);
    }
    static std::vector<unsigned char> removalNotice(int16_t type, int32_t timestamp, int32_t endpointId)
    {
        XDM::XdmRemoveDbRegRecord_t notice;
        notice.m_recordType = type;
        notice.m_timestamp = timestamp;
        notice.m_endpointId = endpointId;
        std::vector<unsigned char> buffer(256);
        int space = 256;
        buffer.resize(static_cast<std::size_t>(notice.encode(buffer.data(), space)));
        return buffer;
    }

    cDbRegHandler m_handler;
    std::uint64_t m_savedSize = 0;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmContactDbTest);

TEST_P(XdmContactDbTest, TheWriterCreatesModifiesAndRemovesRowsAndRefusesWhatItCannotFind)
{
    addTranslatedEndpoint(21, "alice");
    XdmEndpointContact_t c = contactOf(101, 21, "10.1.1.1", 5060, 100);
    XdmEndpointContactDb writer;
    EXPECT_EQ(writer.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_CREATE, c), XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    EXPECT_EQ(rows("EP_ID = 21 and DEVICE_ADDR = '10.1.1.1' and DEVICE_PORT = 5060"), 1);

    // A create for an endpoint that is gone: 1029, nothing written.
    XdmEndpointContactDb gone;
    EXPECT_EQ(gone.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_CREATE,
                           contactOf(102, 99, "10.1.1.2", 5060, 100)),
              r(1029));
    EXPECT_EQ(rows("EP_ID = 99"), 0);
    EXPECT_NE(m_node.operatorLog().find("Registering endpoint not found."), std::string::npos);

    // A modify whose alias changed still finds the row by device, then by its UUID.
    XdmEndpointContact_t changed = c;
    std::strcpy(changed.m_contactAlias, "newalias");
    changed.m_timeToLive = 1800;
    XdmEndpointContactDb modify;
    EXPECT_EQ(modify.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_MODIFY, changed), XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    EXPECT_EQ(rows("EP_ID = 21 and TIME_TO_LIVE_SECONDS = 1800"), 1);
    // A modify of a contact that is nowhere: 378.
    XdmEndpointContactDb missing;
    XdmEndpointContact_t stranger = contactOf(103, 21, "10.9.9.9", 5070, 100);
    std::strcpy(stranger.m_contactUuid, "other");
    EXPECT_EQ(missing.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_MODIFY, stranger), r(378));

    // Removes: an absent contact counts as removed; the present one goes.
    XdmEndpointContactDb removeAbsent;
    EXPECT_EQ(removeAbsent.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_REMOVE, stranger),
              XDM_CAT_SUCCESS);
    XdmEndpointContactDb remove;
    EXPECT_EQ(remove.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_REMOVE, c), XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    EXPECT_EQ(rows("EP_ID = 21"), 0);
}

// Two contacts of one endpoint that carry no instance UUID: a refresh of one
// of them finds its row by device and by the (empty) UUID all the same and
// is written, not refused as not found.
TEST_P(XdmContactDbTest, ARefreshOfOneOfTwoContactsWithoutUuidIsWritten)
{
    addTranslatedEndpoint(22, "bob");
    XdmEndpointContact_t first = contactOf(111, 22, "10.2.2.1", 5060, 100);
    XdmEndpointContact_t second = contactOf(112, 22, "10.2.2.2", 5060, 100);
    for (XdmEndpointContact_t* c : {&first, &second})
    {
        std::memset(c->m_contactUuid, 0, sizeof c->m_contactUuid);
        XdmEndpointContactDb writer;
        ASSERT_EQ(writer.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_CREATE, *c), XDM_CAT_SUCCESS);
    }
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    ASSERT_EQ(rows("EP_ID = 22 and CONTACT_UUID = ''"), 2);
    XdmEndpointContact_t refreshed = second;
    refreshed.m_timeToLive = 1700;
    XdmEndpointContactDb modify;
    EXPECT_EQ(modify.process(m_platform, m_database, XDM::XDM_SHM_UPDT_CONTACT_MODIFY, refreshed), XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    EXPECT_EQ(rows("EPT_CONTACT_DEVICE_ID = 112 and TIME_TO_LIVE_SECONDS = 1700"), 1);
    EXPECT_EQ(m_node.operatorLog().find("Registering (refresh) contact not found."), std::string::npos);
    // The endpoint's rows read by endpoint alone: the first row answers.
    XdmEndpointContact_t any;
    EXPECT_EQ(modify.retrieve(m_platform, m_database, any, 22, "", 0, nullptr), XDM_CAT_SUCCESS);
    EXPECT_EQ(any.m_endpointId, 22);
}

TEST(XdmContactDbWriter, RecordTypesMapToCommandCategories)
{
    const struct
    {
        XDM::ShmDbUpdateRecordType type;
        XdmCommandCategoryEnum category;
    } cases[] = {
        {XDM::XDM_SHM_UPDT_CONTACT_CREATE, XDM_COMMAND_CREATE},
        {XDM::XDM_SHM_UPDT_CONTACT_MODIFY, XDM_COMMAND_MODIFY},
        {XDM::XDM_SHM_UPDT_CONTACT_REMOVE, XDM_COMMAND_REMOVE},
        // Any other type leaves the category as it was.
        {XDM::XDM_SHM_UPDT_END_TRANSACTION, XDM_COMMAND_REMOVE},
        {XDM::XDM_SHM_UPDT_ENDPOINT_UPDT, XDM_COMMAND_REMOVE},
    };
    XdmEndpointContactDb writer;
    for (const auto& c : cases)
    {
        writer.setCommandType(c.type);
        EXPECT_EQ(writer.getCommandType(), c.category) << c.type;
    }
    XdmEndpointContactDb fresh;
    XDM::XdmPlatform platform;
    XDM::XdmDatabaseServer database;
    EXPECT_EQ(fresh.process(platform, database), r(1)) << "no category: nothing to do";
}

TEST_P(XdmContactDbTest, ADrainWithALimitWritesThatManyTransactionsAndLeavesTheRestQueued)
{
    addTranslatedEndpoint(31, "bob");
    for (int i = 0; i < 3; ++i)
        queue({contactOf(201 + 2 * i, 31, "10.2.0.1", 5060 + i, 1000 + i)});
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 6);
    EXPECT_EQ(m_handler.syncProcessDBUpdate(2), XdmHandlerDbReg::DRAIN_LIMIT);
    EXPECT_EQ(rows("EP_ID = 31"), 2);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2) << "one transaction (record and end) stays";
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(rows("EP_ID = 31"), 3);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 31 and DEVICE_PORT = 5062 and "
                    "DEVICE_ADDR = '10.2.0.1'"),
              1);

    // A remove in a later transaction takes its row out.
    queue({}, {contactOf(201, 31, "10.2.0.1", 5060, 1100)});
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(rows("EP_ID = 31"), 2);
}

TEST_P(XdmContactDbTest, ARecordRefusedForItsDataIsSkippedAndTheRestOfItsTransactionWritten)
{
    addTranslatedEndpoint(41, "carol");
    XdmEndpointContact_t noUri = contactOf(305, 41, "10.4.0.3", 5060, 3);
    noUri.m_contactUri[0] = '\0';
    queue({contactOf(301, 99, "10.4.0.1", 5060, 1), contactOf(303, 41, "10.4.0.2", 5060, 2), noUri});
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(rows("EP_ID = 41"), 1);
    EXPECT_EQ(rows("EP_ID = 99"), 0);
    EXPECT_EQ(m_handler.retainedCount(), 0u);
}

TEST_P(XdmContactDbTest, ARecordTheDatabaseRefusesIsSkippedAndTheRestOfItsTransactionCommitted)
{
    addTranslatedEndpoint(51, "dave");
    queue({contactOf(401, 51, "10.5.0.1", 5060, 1), contactOf(403, 51, "10.5.0.2", 5060, 2)});
    queue({contactOf(405, 51, "10.5.0.3", 5060, 3)});
    // The database refuses the first record's insert for its data (a
    // trigger's abort on SQLite, a check on a server).
    if (onServer())
        execute("alter table EPT_CONTACT_DEVICE_T add constraint refuse_insert check (DEVICE_ADDR <> '10.5.0.1')");
    else
        execute("create trigger refuse_insert before insert on EPT_CONTACT_DEVICE_T when NEW.DEVICE_ADDR = '10.5.0.1' "
                "begin select raise(abort, 'refused'); end");
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(rows("EP_ID = 51 and DEVICE_ADDR = '10.5.0.1'"), 0);
    EXPECT_EQ(rows("EP_ID = 51 and DEVICE_ADDR = '10.5.0.2'"), 1) << "the valid record of the same transaction";
    EXPECT_EQ(rows("EP_ID = 51 and DEVICE_ADDR = '10.5.0.3'"), 1);
    EXPECT_EQ(m_handler.retainedCount(), 0u) << "a refused record is not tried again";
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    execute(onServer() ? "alter table EPT_CONTACT_DEVICE_T drop constraint refuse_insert" : "drop trigger refuse_insert");
}

// A refusal that leaves what its statement wrote before it failed (a
// trigger's own write, kept by raise(fail)): the refused record is undone
// whole, and the records before and after it, in its transaction and in the
// others of the group, are written once each.
TEST_P(XdmContactDbTest, ARefusedRecordIsUndoneWholeAndTheOthersOfItsGroupWrittenOnce)
{
    addTranslatedEndpoint(53, "faye");
    execute("create table refusal_seen (DEVICE_ADDR text)");
    if (onServer())
    {
        // The server's trigger writes, then refuses the row as a check would.
        DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(db->execute(
            "create function refuse_after_write() returns trigger language plpgsql as $body$ begin"
            " if NEW.DEVICE_ADDR = '10.5.2.2' then insert into refusal_seen values (NEW.DEVICE_ADDR);"
            " raise exception 'refused' using errcode = 'check_violation'; end if; return NEW; end $body$;"
            "create trigger refuse_after_write before insert on EPT_CONTACT_DEVICE_T for each row"
            " execute function refuse_after_write()"))
            << db->lastError();
    }
    else
        execute("create trigger refuse_after_write before insert on EPT_CONTACT_DEVICE_T when NEW.DEVICE_ADDR = "
                "'10.5.2.2' begin insert into refusal_seen values (NEW.DEVICE_ADDR); select raise(fail, 'refused'); end");
    struct sCase
    {
        const char* m_name;
        std::vector<std::vector<const char*>> m_transactions;  // the hosts of each one's contact creates
    };
    const sCase cases[] = {
        {"first of its transaction", {{"10.5.2.1"}, {"10.5.2.2", "10.5.2.3"}, {"10.5.2.4"}}},
        {"last of its transaction", {{"10.5.2.1", "10.5.2.2"}, {"10.5.2.3"}, {"10.5.2.4"}}},
        {"alone, first of the group", {{"10.5.2.2"}, {"10.5.2.1", "10.5.2.3"}, {"10.5.2.4"}}},
        {"between others", {{"10.5.2.1"}, {"10.5.2.3", "10.5.2.2", "10.5.2.4"}}},
    };
    int32_t stamp = 1;
    for (const sCase& c : cases)
    {
        execute("delete from EPT_CONTACT_DEVICE_T where EP_ID = 53");
        int32_t id = 501;
        for (const std::vector<const char*>& hosts : c.m_transactions)
        {
            std::vector<XdmEndpointContact_t> creates;
            for (const char* host : hosts)
                creates.push_back(contactOf(id += 2, 53, host, 5060, stamp++));
            queue(creates);
        }
        EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY) << c.m_name;
        EXPECT_EQ(count("select count(*) from refusal_seen"), 0) << c.m_name << ": the refused record undone whole";
        EXPECT_EQ(rows("EP_ID = 53 and DEVICE_ADDR = '10.5.2.2'"), 0) << c.m_name;
        for (const char* host : {"10.5.2.1", "10.5.2.3", "10.5.2.4"})
            EXPECT_EQ(rows(std::string("EP_ID = 53 and DEVICE_ADDR = '") + host + "'"), 1) << c.m_name << " " << host;
        EXPECT_EQ(m_handler.retainedCount(), 0u) << c.m_name;
        EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0) << c.m_name;
    }
    execute(onServer() ? "drop trigger refuse_after_write on EPT_CONTACT_DEVICE_T" : "drop trigger refuse_after_write");
    execute("drop table refusal_seen");
}

// However many of a group's records are refused, the group is written at
// most twice: a transaction of seven refused creates among seven good ones
// costs the database no more than twice what fourteen good ones cost.
TEST_P(XdmContactDbTest, AGroupOfManyRefusedRecordsIsWrittenAtMostTwice)
{
    addTranslatedEndpoint(54, "gail");
    constexpr int kPairs = 7;
    std::vector<XdmEndpointContact_t> good;
    std::vector<XdmEndpointContact_t> mixed;
    for (int i = 0; i < kPairs; ++i)
    {
        good.push_back(contactOf(701 + 4 * i, 54, "10.5.3.1", 5060 + 2 * i, 10 + i));
        good.push_back(contactOf(703 + 4 * i, 54, "10.5.3.1", 5061 + 2 * i, 30 + i));
        mixed.push_back(contactOf(801 + 4 * i, 99, "10.5.3.2", 5060 + i, 50 + i));  // endpoint gone: 1029
        mixed.push_back(contactOf(803 + 4 * i, 54, "10.5.3.3", 5060 + i, 70 + i));
    }
    auto accesses = [&](const std::vector<XdmEndpointContact_t>& creates) {
        queue(creates);
        const int32_t before = m_handler.getPlatform().getDatabaseAccessCount();
        EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
        return m_handler.getPlatform().getDatabaseAccessCount() - before;
    };
    const int32_t clean = accesses(good);
    const int32_t refused = accesses(mixed);
    EXPECT_EQ(rows("EP_ID = 54 and DEVICE_ADDR = '10.5.3.1'"), 2 * kPairs);
    EXPECT_EQ(rows("EP_ID = 54 and DEVICE_ADDR = '10.5.3.3'"), kPairs);
    EXPECT_EQ(rows("EP_ID = 99"), 0);
    EXPECT_GT(clean, 0);
    EXPECT_LE(refused, 2 * clean) << "clean " << clean;
}

// A database that fails (a refused commit, a write lock held elsewhere)
// keeps the whole transaction; it is written once the database takes it,
// however many drains that takes.
TEST_P(XdmContactDbTest, AFailingOrBusyDatabaseKeepsTheTransactionUntilItTakesIt)
{
    addTranslatedEndpoint(52, "erin");
    queue({contactOf(411, 52, "10.5.1.1", 5060, 1)});
    queue({contactOf(413, 52, "10.5.1.2", 5060, 2)});
    constexpr int kRefusedDrains = 7;
    m_handler.getDatabaseServer().getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, kRefusedDrains);
    for (int i = 0; i < kRefusedDrains; ++i)
    {
        EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_REFUSED) << i;
        EXPECT_EQ(m_handler.retainedCount(), 1u) << i;
        EXPECT_EQ(rows("EP_ID = 52"), 0) << i;
        EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2) << "the queue waits behind it";
    }
    // Busy: another connection holds the write lock.
    m_handler.getDatabaseServer().getConnection()->setReadWriteTimeout(0, 1);
    std::string error;
    std::unique_ptr<DAL::cDalConnection> other = DAL::dalConnect(DAL::dalDbTarget(), &error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_TRUE(other->begin()) << other->lastError();
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_REFUSED);
    EXPECT_EQ(m_handler.retainedCount(), 1u);
    ASSERT_TRUE(other->rollback());
    other.reset();
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(m_handler.retainedCount(), 0u);
    EXPECT_EQ(rows("EP_ID = 52"), 2);
}

// The endpoint of a queued transaction removed before the drain: its
// contact is refused (the endpoint is gone), and its endpoint update, which
// finds no row, is skipped as well instead of holding the queue behind it.
TEST_P(XdmContactDbTest, TheEndpointUpdateOfARemovedEndpointIsSkippedAndTheQueueGoesOn)
{
    addTranslatedEndpoint(54, "gina");
    XdmEndpoint_t removed;
    removed.m_id = 97;
    removed.setName("gone");
    removed.m_port = 5060;
    XdmEndpoint_t present;
    present.m_id = 54;
    present.setName("gina");
    present.m_port = 5072;
    queue({contactOf(431, 97, "10.5.3.1", 5060, 1)}, {}, false, {removed});
    queue({contactOf(433, 54, "10.5.3.2", 5060, 2)}, {}, false, {present});
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(m_handler.retainedCount(), 0u) << "nothing is kept to be written again";
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    EXPECT_EQ(rows("EP_ID = 97"), 0);
    EXPECT_EQ(rows("EP_ID = 54"), 1) << "the transaction behind it is written";
    EXPECT_EQ(count("select count(*) from ENDPOINT_T where EP_ID = 54 and PORT = 5072"), 1);
    EXPECT_EQ(count("select count(*) from ENDPOINT_T where EP_ID = 97"), 0);
}

// A transaction's endpoint update is written before its contact creates:
// the row it changed shows the endpoint present, so a create of that
// endpoint reads ENDPOINT_T no more; a create of another endpoint still
// reads it. The rows are those of the records in their queued order.
TEST_P(XdmContactDbTest, AContactCreateOfAnEndpointItsTransactionUpdatedReadsTheEndpointNoMore)
{
    addTranslatedEndpoint(55, "hank");
    addTranslatedEndpoint(56, "iris");
    XdmEndpoint_t updated;
    updated.m_id = 55;
    updated.setName("hank");
    updated.m_port = 5080;
    updated.m_timeToLive = 1200;
    struct sCase
    {
        const char* m_name;
        int32_t m_contactEndpoint;
        bool m_withUpdate;
        int32_t m_accesses;  // the create's insert, and the read of ENDPOINT_T unless shown present
    };
    const sCase cases[] = {
        {"create and update of one endpoint", 55, true, 1},
        {"create without an update", 56, false, 2},
        {"update of another endpoint", 56, true, 2},
    };
    int32_t id = 441;
    for (const sCase& c : cases)
    {
        queue({contactOf(id, c.m_contactEndpoint, "10.5.4.1", 5060 + id, id)}, {}, false,
              c.m_withUpdate ? std::vector<XdmEndpoint_t>{updated} : std::vector<XdmEndpoint_t>{});
        const int32_t before = m_handler.getPlatform().getDatabaseAccessCount();
        EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY) << c.m_name;
        EXPECT_EQ(m_handler.getPlatform().getDatabaseAccessCount() - before, c.m_accesses) << c.m_name;
        EXPECT_EQ(rows("EPT_CONTACT_DEVICE_ID = " + std::to_string(id) +
                       " and EP_ID = " + std::to_string(c.m_contactEndpoint)),
                  1)
            << c.m_name;
        id += 2;
    }
    EXPECT_EQ(count("select count(*) from ENDPOINT_T where EP_ID = 55 and PORT = 5080 and TIME_TO_LIVE = 1200"), 1);
    EXPECT_EQ(m_handler.retainedCount(), 0u);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
}

// The drained rows hold their integers as integers and the priority as a
// number, whatever way the values are bound.
TEST_P(XdmContactDbTest, TheDrainedRowsKeepTheirColumnsTypes)
{
    addTranslatedEndpoint(57, "jade");
    XdmEndpoint_t updated;
    updated.m_id = 57;
    updated.setName("jade");
    updated.setIpAddress("10.5.7.1");
    updated.m_port = 5090;
    updated.m_timeToLive = 900;
    XdmEndpointContact_t created = contactOf(571, 57, "10.5.7.1", 5090, 571);
    created.m_expirationTime = 2'000'000'000;
    queue({created}, {}, false, {updated});
    ASSERT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    struct sCase
    {
        const char* m_table;
        const char* m_column;
        const char* m_type;
        const char* m_value;
    };
    const sCase cases[] = {
        {"EPT_CONTACT_DEVICE_T", "EPT_CONTACT_DEVICE_ID", "integer", "571"},
        {"EPT_CONTACT_DEVICE_T", "DEVICE_PORT", "integer", "5090"},
        {"EPT_CONTACT_DEVICE_T", "EP_ID", "integer", "57"},
        {"EPT_CONTACT_DEVICE_T", "TIME_TO_LIVE_SECONDS", "integer", "3600"},
        {"EPT_CONTACT_DEVICE_T", "EXPIRATION_TIME_SECONDS", "integer", "2000000000"},
        {"EPT_CONTACT_DEVICE_T", "PRIORITY", "real", "1.0"},
        {"ENDPOINT_T", "PORT", "integer", "5090"},
        {"ENDPOINT_T", "TIME_TO_LIVE", "integer", "900"},
    };
    // A server's columns have the types they are made with: SQLite's
    // integer a bigint there, its real a double.
    const auto typeTest = [&](const sCase& c) {
        if (!onServer())
            return std::string("typeof(") + c.m_column + ") = '" + c.m_type + "'";
        const char* type = std::string(c.m_type) == "integer" ? "bigint" : "double precision";
        return std::string("pg_typeof(") + c.m_column + ") = cast('" + type + "' as regtype)";
    };
    for (const sCase& c : cases)
        EXPECT_EQ(count(std::string("select count(*) from ") + c.m_table + " where EP_ID = 57 and " + typeTest(c) +
                        " and " + c.m_column + " = " + c.m_value),
                  1)
            << c.m_table << "." << c.m_column;
}

TEST_P(XdmContactDbTest, AFailedReadOfTheEndpointKeepsTheTransactionInsteadOfDroppingTheContact)
{
    addTranslatedEndpoint(53, "fred");
    queue({contactOf(421, 53, "10.5.2.1", 5060, 1)});
    // The endpoint's read is the first statement of the transaction.
    m_handler.getDatabaseServer().getConnection()->injectFailures(DBSQLLAYER_EXECUTION, 1);
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_REFUSED);
    EXPECT_EQ(m_handler.retainedCount(), 1u);
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(rows("EP_ID = 53"), 1);
}

TEST_P(XdmContactDbTest, UnknownRecordTypesAreRefusedWith39AndLogged)
{
    for (XDM::ShmDbUpdateRecordType type : {XDM::XDM_SHM_UPDT_EMPTY_RECORD, XDM::XDM_SHM_UPDT_END_TRANSACTION})
    {
        ShmDbUpdateRecord record;
        record.setRecordType(type);
        EXPECT_EQ(m_handler.processDBUpdate(record), r(39)) << type;
        EXPECT_NE(m_node.operatorLog().find("XdmDbRegistrar1: record type " + std::to_string(type) + " is unknown"),
                  std::string::npos);
    }
}

TEST_P(XdmContactDbTest, TheHandOverTakesTheQueueAndRemovalNoticesDropWhatThePartnerWrote)
{
    addTranslatedEndpoint(61, "frank");
    // An empty queue: acknowledged, nothing else.
    EXPECT_EQ(m_handler.syncAllToPeerXDM(), 0);
    EXPECT_EQ(m_handler.handedOverCount(), 0u);

    queue({contactOf(501, 61, "10.6.0.1", 5060, 11), contactOf(503, 61, "10.6.0.2", 5060, 12)});
    queue({contactOf(505, 61, "10.6.0.3", 5060, 21)});
    queue({contactOf(507, 61, "10.6.0.4", 5060, 31)});
    // A node of its own (breadth 1): the registrar's propagation sends
    // nothing, the hand-over takes the queue.
    EXPECT_EQ(m_handler.syncAllToPeerXDM(), 0);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    EXPECT_EQ(m_handler.handedOverCount(), 7u);

    // The second transaction's first record: freed through its end record.
    std::vector<unsigned char> notice = removalNotice(XDM::XDM_SHM_UPDT_CONTACT_CREATE, 21, 61);
    EXPECT_EQ(m_handler.onMessageRemove("", XDM::XDM_MSG_REMOVE_DBREG_RECORD, notice.data(),
                                        static_cast<int32_t>(notice.size())),
              0);
    EXPECT_EQ(m_handler.handedOverCount(), 5u);
    // A notice that names nothing: 73, and the stale-record clean-up armed.
    notice = removalNotice(XDM::XDM_SHM_UPDT_CONTACT_CREATE, 77, 61);
    EXPECT_EQ(m_handler.onMessageRemove("", XDM::XDM_MSG_REMOVE_DBREG_RECORD, notice.data(),
                                        static_cast<int32_t>(notice.size())),
              r(73));
    EXPECT_EQ(m_handler.getStaleRecordTimestamp(), 77);
    // An undecodable one: 10.
    const unsigned char junk[3] = {1, 2, 3};
    EXPECT_EQ(m_handler.onMessageRemove("", XDM::XDM_MSG_REMOVE_DBREG_RECORD, junk, 3), r(10));

    // The drain writes what is left of the handed-over list: the first and third transactions.
    EXPECT_EQ(m_handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(m_handler.handedOverCount(), 0u);
    EXPECT_EQ(rows("EP_ID = 61"), 3);
    EXPECT_EQ(rows("EP_ID = 61 and DEVICE_ADDR = '10.6.0.3'"), 0);
}

TEST_P(XdmContactDbTest, ARemovalNoticeForAQueuedTransactionRemovesItFromTheQueue)
{
    addTranslatedEndpoint(62, "gina");
    queue({contactOf(511, 62, "10.6.1.1", 5060, 41)}, {}, true);
    queue({contactOf(513, 62, "10.6.1.2", 5060, 42)}, {}, true);
    const std::vector<unsigned char> notice = removalNotice(XDM::XDM_SHM_UPDT_CONTACT_CREATE, 41, 62);
    EXPECT_EQ(m_handler.onMessageRemove("", XDM::XDM_MSG_REMOVE_DBREG_RECORD, notice.data(),
                                        static_cast<int32_t>(notice.size())),
              0);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2);
    ShmDbUpdateRecord head;
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::readFromTop(head));
    EXPECT_EQ(head.getTimeStamp(), 42);
}

TEST_P(XdmContactDbTest, TheSecondaryNodeWritesOnlyTheTransactionsThePartnerDoesNotHold)
{
    addTranslatedEndpoint(63, "hugo");
    queue({contactOf(521, 63, "10.6.2.1", 5060, 51)});
    queue({contactOf(523, 63, "10.6.2.2", 5060, 52)}, {}, true);
    queue({contactOf(525, 63, "10.6.2.3", 5060, 53)});
    EXPECT_TRUE(m_handler.processSecondaryDBUpdate());
    EXPECT_EQ(rows("EP_ID = 63"), 1);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 4) << "it stops at the first synchronised record";
    ShmDbUpdateRecord head;
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::readFromTop(head));
    EXPECT_TRUE(head.isSynchronized());
}

TEST_P(XdmContactDbTest, ARemovalNoticeFromAStrangerIsRefusedAndChangesNothing)
{
    addTranslatedEndpoint(64, "ivan");
    queue({contactOf(531, 64, "10.6.3.1", 5060, 61)}, {}, true);
    std::vector<unsigned char> notice = removalNotice(XDM::XDM_SHM_UPDT_CONTACT_CREATE, 61, 64);
    int32_t id = XDM::XDM_MSG_REMOVE_DBREG_RECORD;
    EXPECT_EQ(m_handler.processMessage("intruder", id, notice.data(), static_cast<int32_t>(notice.size())), r(10));
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2);
    id = XDM::XDM_MSG_READY_TO_SYNCHRONIZE;
    EXPECT_EQ(m_handler.processMessage("intruder", id, "", 0), r(10));
    EXPECT_EQ(m_handler.handedOverCount(), 0u);
    id = XDM::XDM_MSG_REGISTRATION_AVAILABLE;
    unsigned char available[16] = {};
    EXPECT_EQ(m_handler.processMessage("intruder", id, available, 16), r(10));
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2);
}

// A burst of registration notices on the node of the database: each drains
// as many transactions as it counts, in queue order, until every contact of
// the burst is a row and the queue is empty.
TEST_P(XdmContactDbTest, ABurstOfRegistrationNoticesWritesEveryContactOfTheBurst)
{
    addTranslatedEndpoint(66, "lena");
    constexpr int kBurst = 6;
    for (int i = 0; i < kBurst; ++i)
    {
        const std::string host = "10.6.6." + std::to_string(i + 1);
        queue({contactOf(561 + 2 * i, 66, host.c_str(), 5060, 70 + i)});
    }
    XDM::XdmRegistrationAvailable_t notice;
    notice.m_count = 1;
    unsigned char image[XDM::XdmRegistrationAvailable_t::IMAGE_SIZE];
    notice.image(image);
    for (int i = 1; i <= kBurst; ++i)
    {
        EXPECT_EQ(m_handler.onMessageRegistrationAvailable(image, sizeof image), 0) << i;
        EXPECT_EQ(rows("EP_ID = 66"), i) << i;
        EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2 * (kBurst - i)) << i;
    }
    for (int i = 0; i < kBurst; ++i)
        EXPECT_EQ(rows("EP_ID = 66 and DEVICE_ADDR = '10.6.6." + std::to_string(i + 1) + "'"), 1) << i;
}

// Transactions that notices announced and a refused drain left queued are
// written at the next notice, together with the ones it announces, not left
// for the periodic drain (seconds later): a registration answered 200 is a
// row at the first drain the database takes.
TEST_P(XdmContactDbTest, ANoticeAfterARefusedDrainWritesWhatEarlierNoticesAnnounced)
{
    addTranslatedEndpoint(67, "mona");
    auto notice = [this](int32_t count) {
        XDM::XdmRegistrationAvailable_t n;
        n.m_count = count;
        unsigned char image[XDM::XdmRegistrationAvailable_t::IMAGE_SIZE];
        n.image(image);
        return m_handler.onMessageRegistrationAvailable(image, sizeof image);
    };
    constexpr int kFirst = 3;
    for (int i = 0; i < kFirst; ++i)
        queue({contactOf(601 + 2 * i, 67, ("10.6.7." + std::to_string(i + 1)).c_str(), 5060, 80 + i)});
    m_handler.getDatabaseServer().getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, 1);
    EXPECT_EQ(notice(kFirst), 0);
    EXPECT_EQ(rows("EP_ID = 67"), 0) << "the database refused the drain";
    queue({contactOf(611, 67, "10.6.7.9", 5060, 90)});
    EXPECT_EQ(notice(1), 0);
    EXPECT_EQ(rows("EP_ID = 67"), kFirst + 1);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    EXPECT_EQ(m_handler.retainedCount(), 0u);
    // Nothing more is owed: a later notice drains only what it announces.
    for (int i = 0; i < 2; ++i)
        queue({contactOf(621 + 2 * i, 67, ("10.6.8." + std::to_string(i + 1)).c_str(), 5060, 95 + i)});
    EXPECT_EQ(notice(1), 0);
    EXPECT_EQ(rows("EP_ID = 67"), kFirst + 2);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2);
}

// A backlog that notices left is worked off at most
// Quv/Xdm/MaxDbRegistrarUpdatesCount transactions a notice beyond the
// notice's own, so that one notice does not hold the process for long.
TEST_P(XdmContactDbTest, ABacklogOfNoticesIsWorkedOffInBoundedSteps)
{
    const char* config = std::getenv("VYT_CFG_FILE");
    ASSERT_NE(config, nullptr);
    std::ofstream(config, std::ios::app) << "Quv/Xdm/MaxDbRegistrarUpdatesCount = 2\n";
    ASSERT_TRUE(m_handler.getConfiguration().read("Quv/Xdm/MaxDbRegistrarUpdatesCount"));
    ASSERT_EQ(m_handler.getConfiguration().getMaximumDbRegistrarUpdateCount(), 2);
    addTranslatedEndpoint(68, "nina");
    auto notice = [this](int32_t count) {
        XDM::XdmRegistrationAvailable_t n;
        n.m_count = count;
        unsigned char image[XDM::XdmRegistrationAvailable_t::IMAGE_SIZE];
        n.image(image);
        return m_handler.onMessageRegistrationAvailable(image, sizeof image);
    };
    constexpr int kBacklog = 5;
    for (int i = 0; i < kBacklog; ++i)
        queue({contactOf(701 + 2 * i, 68, ("10.6.9." + std::to_string(i + 1)).c_str(), 5060, 100 + i)});
    m_handler.getDatabaseServer().getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, 1);
    EXPECT_EQ(notice(kBacklog), 0);
    ASSERT_EQ(rows("EP_ID = 68"), 0);
    queue({contactOf(721, 68, "10.6.9.9", 5060, 110)});
    // Each notice: its own transaction and at most two more.
    const int written[] = {3, 5, 6, 6};
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(notice(step == 0 ? 1 : 0), 0) << step;
        EXPECT_EQ(rows("EP_ID = 68"), written[step]) << step;
    }
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
}

TEST_P(XdmContactDbTest, TheQueueIsCriticalAboveItsThresholdNotAtIt)
{
    // Parts of 8192 bytes (two records); the threshold at one part.
    std::ofstream(m_node.dir() + "/config", std::ios::app) << "Quv/Xdm/DbRegistrarThreshold = 1\n";
    ASSERT_TRUE(m_handler.getConfiguration().read());
    XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = 819200;
    EXPECT_EQ(m_handler.getDbRegQueueOccupancy(), 0);
    EXPECT_TRUE(m_handler.isDbRegQueueEmpty());
    EXPECT_FALSE(m_handler.isDbRegQueueCritical());
    addTranslatedEndpoint(71, "jane");
    queue({contactOf(601, 71, "10.7.0.1", 5060, 1)});
    EXPECT_EQ(m_handler.getDbRegQueueOccupancy(), 2 * 4096);
    EXPECT_FALSE(m_handler.isDbRegQueueEmpty());
    EXPECT_FALSE(m_handler.isDbRegQueueCritical()) << "occupancy equal to the threshold";
    queue({contactOf(603, 71, "10.7.0.2", 5060, 2)});
    EXPECT_TRUE(m_handler.isDbRegQueueCritical());
}

TEST_P(XdmContactDbTest, ThePartnersProcessStateDecidesWhetherThisNodeDrains)
{
    auto status = [](const char* name, int32_t state) {
        std::vector<unsigned char> body(72, 0);
        std::strncpy(reinterpret_cast<char*>(body.data()), name, 67);
        std::memcpy(body.data() + 68, &state, 4);
        return body;
    };
    const struct
    {
        const char* name;
        int32_t state;
        bool down;
    } cases[] = {
        {"XdmDbRegistrar2", 4, false}, {"XdmDbRegistrar2", 3, true}, {"XdmRegistrar2", 4, true},
        {"XdmDbRegistrar2", 4, false}, {"XdmDbRegistrar1", 2, false},
    };
    m_handler.setPartnerXdmDbRegDown(true);
    for (const auto& c : cases)
    {
        const std::vector<unsigned char> body = status(c.name, c.state);
        EXPECT_EQ(m_handler.onMessageProcessStatus("vytnode", 0x10002, body.data(), 72), 0);
        EXPECT_EQ(m_handler.isPartnerXdmDbRegDown(), c.down) << c.name << " " << c.state;
    }
    // A status shorter than its fixed form is refused and changes nothing.
    const std::vector<unsigned char> shortBody = status("XdmDbRegistrar2", 3);
    EXPECT_EQ(m_handler.onMessageProcessStatus("vytnode", 0x10002, shortBody.data(), 71), r(10));
    EXPECT_FALSE(m_handler.isPartnerXdmDbRegDown());
    m_handler.setPartnerXdmDbRegDown(true);
    EXPECT_TRUE(m_handler.isDbUpdateActive()) << "a partner down: this node drains";
}

// Who may send: this node's process of a name is the stem and the node's
// number exactly (the node's id as sent, or 0 for a local sender); the
// partner's is the stem and the partner's number, with any "@host" after it,
// from the partner node only. Asked of node 1 and of node 2.
TEST_P(XdmContactDbTest, ASenderIsItsStemAndNodeNumberExactly)
{
    const struct
    {
        int32_t node;  // this node
        bool own;      // senderIsOwnProcess, else senderIsPartnerProcess
        const char* stem;
        const char* name;
        int32_t from;
        bool accepted;
    } cases[] = {
        {1, true, "XdmRegistrar", "XdmRegistrar1", 1, true},
        {1, true, "XdmRegistrar", "XdmRegistrar1", 0, true},
        {1, true, "XdmRegistrar", "XdmRegistrar1", 2, false},
        {1, true, "XdmRegistrar", "XdmRegistrar2", 1, false},
        {1, true, "XdmRegistrar", "XdmRegistrar12", 1, false},
        {1, true, "XdmRegistrar", "XdmRegistrar", 1, false},
        {1, true, "XdmRegistrar", "XdmRegistrar1@node1", 1, false},
        {1, true, "XdmRegistrar", "xdmregistrar1", 1, false},
        {1, true, "XdmRegistrar", "", 1, false},
        {1, true, "Xdm", "XdmRegistrar1", 1, false},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar2", 2, true},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar2@node2", 2, true},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar2", 1, false},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar2", 0, false},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar1", 2, false},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar22", 2, false},
        {1, false, "XdmDbRegistrar", "XdmDbRegistrar@2", 2, false},
        {1, false, "Xdm", "@Xdm2", 2, false},
        {2, true, "Xdm", "Xdm2", 2, true},
        {2, true, "Xdm", "Xdm1", 2, false},
        {2, false, "Xdm", "Xdm1", 1, true},
        {2, false, "Xdm", "Xdm2", 1, false},
    };
    for (const auto& c : cases)
    {
        m_handler.setNode(c.node);
        m_handler.sentBy(c.name, c.from);
        const bool accepted = c.own ? m_handler.senderIsOwnProcess(c.stem) : m_handler.senderIsPartnerProcess(c.stem);
        EXPECT_EQ(accepted, c.accepted) << "node " << c.node << (c.own ? " own " : " partner ") << c.stem << ": "
                                        << c.name << "@" << c.from;
    }
    m_handler.setNode(1);
}

TEST_P(XdmContactDbTest, InHibernationMessagesAreDroppedAndTheQueueStays)
{
    const std::string marker = m_node.dir() + "/hibernate";
    std::ofstream(m_node.dir() + "/config", std::ios::app) << "Quv/Xdm/DbHibernateFile = " << marker << "\n";
    EXPECT_EQ(m_handler.hibernateFilePath(), marker);
    EXPECT_FALSE(m_handler.isHibernate());
    addTranslatedEndpoint(81, "kim");
    queue({contactOf(701, 81, "10.8.0.1", 5060, 1)});
    std::ofstream(marker) << "";
    ASSERT_TRUE(m_handler.isHibernate());
    int32_t id = XDM::XDM_MSG_DB_QUEUE_AUDIT_ON_DEMAND;
    EXPECT_EQ(m_handler.processMessage("XdmRegistrar1", id, "", 0), 0);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 2);
}

TEST_P(XdmContactDbTest, TheQueueAuditRemovesTransactionsOlderThanItsAge)
{
    addTranslatedEndpoint(91, "lea");
    queue({contactOf(801, 91, "10.9.0.1", 5060, 1)});
    EXPECT_EQ(m_handler.processDBQueueAudit(3600), XDM_CAT_SUCCESS);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0) << "the end record's stamp is now; a day older is gone";
}

TEST(XdmContactDbRecords, TheRegistrationNoticeCarriesItsCountAtOffsetEight)
{
    XDM::XdmRegistrationAvailable_t notice;
    notice.m_count = 0x01020304;
    unsigned char image[XDM::XdmRegistrationAvailable_t::IMAGE_SIZE];
    notice.image(image);
    static_assert(sizeof(image) == 16);
    const unsigned char expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image, expected, 16), 0);
    XDM::XdmRegistrationAvailable_t back;
    EXPECT_FALSE(back.set(image, 15));
    ASSERT_TRUE(back.set(image, 16));
    EXPECT_EQ(back.m_count, 0x01020304);
}

// The partner gets a drained transaction as the registrar propagates it:
// in records of at most eight entries, the last one marked, with the
// replicate-to-queue flag asked for; a list with a record of another kind
// sends nothing.
class XdmContactDbPeerTest : public XdmRegistrationNodeTest
{
};
DAL_ON_BOTH_ENGINES(XdmContactDbPeerTest);

TEST_P(XdmContactDbPeerTest, ATransactionGoesToThePartnerInTheRegistrarsRecords)
{
    spawn("Xdm2Alias", true);
    XdmHandlerDbReg handler;
    handler.getPlatform().setNodeBreadth(2);
    auto& list = handler.transactionList();
    for (int i = 0; i < 11; ++i)
    {
        ShmDbUpdateRecord record;
        record.setRecordType(i < 10 ? XDM::XDM_SHM_UPDT_CONTACT_CREATE : XDM::XDM_SHM_UPDT_CONTACT_REMOVE);
        record.setContact(contactOf(900 + i, 5, "10.0.0.9", 5060 + i, 1));
        list.push_back(record);
    }
    ShmDbUpdateRecord endpoint;
    endpoint.setRecordType(XDM::XDM_SHM_UPDT_ENDPOINT_UPDT);
    XdmEndpoint_t e;
    e.m_id = 5;
    std::strcpy(e.m_name, "ep5");
    endpoint.setEndpoint(e);
    list.push_back(endpoint);
    ASSERT_TRUE(handler.syncToPeerXDM(false, true));
    const std::vector<sRecorded> got = awaitRecorded("Xdm2Alias", 2);
    ASSERT_EQ(got.size(), 2u);
    const int expected[2][3] = {{8, 0, 0}, {2, 1, 1}};  // added, removed, endpoints
    for (std::size_t k = 0; k < got.size(); ++k)
    {
        XDM::XdmPropagateDynamicContactReg_t record;
        int remaining = static_cast<int>(got[k].m_body.size());
        ASSERT_GT(record.decode(got[k].m_body.data(), remaining), 0);
        EXPECT_EQ(record.m_addContacts.m_count, expected[k][0]) << k;
        EXPECT_EQ(record.m_removeContacts.m_count, expected[k][1]) << k;
        EXPECT_EQ(record.m_endpoints.m_count, expected[k][2]) << k;
        EXPECT_FALSE(record.m_replicateToQueue);
        EXPECT_EQ(record.m_endOfRecord, k == 1) << k;
    }
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 0) << "nothing queued on this node";

    // A record of another kind in the list: nothing is sent. A transaction
    // sent after it shows that: what the refused list had sent would reach
    // the partner's queue first.
    ShmDbUpdateRecord end;
    end.setRecordType(XDM::XDM_SHM_UPDT_END_TRANSACTION);
    list.push_back(end);
    EXPECT_FALSE(handler.syncToPeerXDM(false, true));
    list.clear();
    ShmDbUpdateRecord after;
    after.setRecordType(XDM::XDM_SHM_UPDT_CONTACT_CREATE);
    after.setContact(contactOf(950, 5, "10.0.0.9", 5099, 1));
    list.push_back(after);
    ASSERT_TRUE(handler.syncToPeerXDM(false, true));
    const std::vector<sRecorded> all = awaitRecorded("Xdm2Alias", 3);
    ASSERT_EQ(all.size(), 3u) << "the refused list sent something, or the transaction after it never came";
    XDM::XdmPropagateDynamicContactReg_t last;
    int remaining = static_cast<int>(all[2].m_body.size());
    ASSERT_GT(last.decode(all[2].m_body.data(), remaining), 0);
    EXPECT_EQ(last.m_addContacts.m_count, 1);
    EXPECT_EQ(last.m_removeContacts.m_count, 0);
    EXPECT_EQ(last.m_endpoints.m_count, 0);
}

// Queued transactions drained in one group go to the partner before they
// are written, each once: a group the database refuses keeps its oldest for
// the next drain and leaves the others queued, and those are not sent again
// when they are written.
TEST_P(XdmContactDbPeerTest, AGroupTheDatabaseRefusesSendsEachTransactionToThePartnerOnce)
{
    spawn("Xdm2Alias", true);
    cDbRegHandler handler;
    ASSERT_TRUE(handler.prepare());
    handler.getPlatform().setNodeBreadth(2);
    addEndpoint(61, "gina", 7);
    for (int i = 0; i < 3; ++i)
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        tx.addContactList[0].set(contactOf(601 + 2 * i, 61, "10.6.0.1", 5060 + i, 10 + i));
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    }
    handler.getDatabaseServer().getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, 1);
    EXPECT_EQ(handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_REFUSED);
    EXPECT_EQ(handler.retainedCount(), 1u);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 4) << "the two others stay queued";
    EXPECT_EQ(handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 61"), 3);
    // A last record of an endpoint marks the end of what the drains sent.
    auto& list = handler.transactionList();
    ShmDbUpdateRecord mark;
    mark.setRecordType(XDM::XDM_SHM_UPDT_ENDPOINT_UPDT);
    XdmEndpoint_t e;
    e.m_id = 61;
    std::strcpy(e.m_name, "gina");
    mark.setEndpoint(e);
    list.push_back(mark);
    ASSERT_TRUE(handler.syncToPeerXDM(false, true));
    list.clear();
    const std::vector<sRecorded> got = awaitRecorded("Xdm2Alias", 4);
    ASSERT_EQ(got.size(), 4u);
    std::vector<int32_t> ports;
    for (std::size_t k = 0; k < got.size(); ++k)
    {
        XDM::XdmPropagateDynamicContactReg_t record;
        int remaining = static_cast<int>(got[k].m_body.size());
        ASSERT_GT(record.decode(got[k].m_body.data(), remaining), 0);
        for (int32_t c = 0; c < record.m_addContacts.m_count; ++c)
            ports.push_back(record.m_addContacts.m_items[static_cast<std::size_t>(c)].m_port);
        EXPECT_EQ(record.m_endpoints.m_count, k == 3 ? 1 : 0) << k;
    }
    EXPECT_EQ(ports, (std::vector<int32_t>{5060, 5061, 5062}));
}

// A drained group's transaction that the partner already holds (queued
// synchronised) is taken off the partner's queue once written: the partner
// gets the removal notice of its first record, and nothing for the others.
TEST_P(XdmContactDbPeerTest, AWrittenTransactionThePartnerHoldsIsRemovedFromThePartnersQueue)
{
    cDbRegHandler handler;
    ASSERT_TRUE(handler.prepare());
    handler.getPlatform().setNodeBreadth(2);
    const std::string peer = handler.getPeer();
    ASSERT_FALSE(peer.empty());
    spawn(peer.c_str(), true);
    addEndpoint(62, "hans", 8);
    for (int i = 0; i < 3; ++i)
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        tx.addContactList[0].set(contactOf(701 + 2 * i, 62, "10.6.1.1", 5070 + i, 20 + i));
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, i == 1));
    }
    EXPECT_EQ(handler.syncProcessDBUpdate(0), XdmHandlerDbReg::DRAIN_EMPTY);
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 62"), 3);
    const std::vector<sRecorded> got = awaitRecorded(peer.c_str(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_type, XDM::XDM_MSG_REMOVE_DBREG_RECORD);
    XDM::XdmRemoveDbRegRecord_t notice;
    int remaining = static_cast<int>(got[0].m_body.size());
    ASSERT_GT(notice.decode(got[0].m_body.data(), remaining), 0);
    EXPECT_EQ(notice.m_recordType, XDM::XDM_SHM_UPDT_CONTACT_CREATE);
    EXPECT_EQ(notice.m_endpointId, 62);
}

// The drain timer finding the process idle (its own queue empty) writes
// what is queued in groups, each in one database commit, not one commit a
// transaction (a log write each), and traces how many transactions it wrote.
TEST_P(XdmContactDbPeerTest, TheIdleDrainWritesTheQueuedTransactionsInOneCommitAGroup)
{
    cDbRegHandler handler;
    ASSERT_TRUE(handler.prepare());
    spawn(handler.getProcess(), false);
    addEndpoint(63, "ida", 8);
    constexpr int kQueued = 5;
    for (int i = 0; i < kQueued; ++i)
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        tx.addContactList[0].set(contactOf(801 + 2 * i, 63, "10.6.2.1", 5080 + i, 30 + i));
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    }
    const std::vector<unsigned char> notice = handler.syncTimerRunning(7);
    // The data layer's commit count of the file moves twice a commit; a
    // server tells the transaction that wrote each row (xmin).
    const uint64_t before = DAL::dalTableCommits(DAL::dalDbPath());
    ASSERT_EQ(before != 0u, !onServer());
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(handler.onMessageNotifyTimer("", 0, notice.data(), static_cast<int32_t>(notice.size())), 0);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    const uint64_t after = DAL::dalTableCommits(DAL::dalDbPath());
    // The drain's closing line counts the transactions written, not the
    // groups they were written in.
    EXPECT_NE(traced.find("> 5 pending transactions have been processed while the process was idle."),
              std::string::npos)
        << traced;
    EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 63"), kQueued);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    if (onServer())
    {
        EXPECT_EQ(count("select count(distinct cast(xmin as text)) from EPT_CONTACT_DEVICE_T where EP_ID = 63"), 1)
            << "one commit for the five transactions";
    }
    else
    {
        EXPECT_EQ(after - before, 2u) << "one commit for the five transactions";
    }
}

TEST_P(XdmContactDbTest, TheStatusReportNamesTheSettingsAndTimers)
{
    AucString report(8192);
    m_handler.getStatusReport(report);
    const std::string text = -report;
    for (const char* line :
         {"Process Configuration Report:\n", "\tPeriodic Safeguard Timer T1 is set to 10 seconds\n",
          "\tIn overload 100 records will be processed every T1 seconds\n",
          "\tIn a cluster, second node will wait at startup 30 seconds for XDM_READY_TO_SYNC_ACK from partner\n",
          "\tDB update queue overload threshold is 95%\n", "\tDB update queue audit runs every 21600 seconds\n",
          "\tRecords in DB queue are considered stale when they are 21600 seconds older than the running time\n",
          "Timers Report:\n", "\tPeriodic DB Synchronization Timer is not running.\n",
          "\tSMU Overload Control Timer is not running.\n",
          "\tBound Tick (every 25 ms) is not running.\n", "\tPeriodic DB Queue Audit Timer is not running.\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // The report's lines stand in one block, in this order, after the
    // base's report; the bound tick follows them.
    const std::string block = "Process Configuration Report:\n"
                              "\tPeriodic Safeguard Timer T1 is set to 10 seconds\n"
                              "\tIn overload 100 records will be processed every T1 seconds\n"
                              "\tIn a cluster, second node will wait at startup 30 seconds for XDM_READY_TO_SYNC_ACK "
                              "from partner\n"
                              "\tDB update queue overload threshold is 95%\n"
                              "\tDB update queue audit runs every 21600 seconds\n"
                              "\tRecords in DB queue are considered stale when they are 21600 seconds older than the "
                              "running time\n"
                              "Timers Report:\n"
                              "\tPeriodic DB Synchronization Timer is not running.\n"
                              "\tSMU Overload Control Timer is not running.\n"
                              "\tPeriodic DB Queue Audit Timer is not running.\n"
                              "\tBound Tick (every 25 ms) is not running.\n";
    const std::size_t at = text.find(block);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(at + block.size(), text.size()) << text;
}
