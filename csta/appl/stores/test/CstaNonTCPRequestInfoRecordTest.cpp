// The pending SOAP request store: order, whole-text invoke ids, removal and
// restart.
#include "CstaNonTCPRequestInfoRecord.h"
#include "CstaStoreFiles.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

namespace
{
class CstaSoapRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_soap_req"));
        attach();
    }
    void TearDown() override { NonTCPRequestInfoRecord::detachStore(); }
    // Lets the store go and builds it again from its directory, which a test also uses to play a
    // restart.
    static void attach()
    {
        NonTCPRequestInfoRecord::detachStore();
        NonTCPRequestInfoRecord::setInstance(11);
        ASSERT_EQ(NonTCPRequestInfoRecord::rebuildMappingObjects(), 0);
    }
    // The sender's pid is the one field of the message info that differs between requests, so
    // tests use it to tell which stored request came back.
    static NonTCPRequestInfoRecord request(int32_t handle, const char* invokeId, int32_t pid)
    {
        VytComMsgInfo_t info{};
        std::strcpy(info.senderName, "soaCF");
        info.senderPid = pid;
        info.replyExpected = 1;
        return NonTCPRequestInfoRecord(handle, invokeId, &info);
    }
};
} // namespace

TEST_F(CstaSoapRequests, SameInvokeIdsAreTakenOutInTheOrderStored)
{
    // Handle and invoke id are equal on purpose: this store accepts both requests, and the pids
    // 101 and 102 reveal the order.
    NonTCPRequestInfoRecord first = request(-2, "0012", 101);
    NonTCPRequestInfoRecord second = request(-2, "0012", 102);
    ASSERT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(first), 0);
    ASSERT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(second), 0);
    NonTCPRequestInfoRecord got;
    // The last argument true takes the request out, so the same call finds 102 next and then
    // returns 1 for nothing left.
    ASSERT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecord(-2, "0012", got, true), 0);
    EXPECT_EQ(got.msgInfo().senderPid, 101);
    EXPECT_STREQ(got.msgInfo().senderName, "soaCF");
    ASSERT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecord(-2, "0012", got, true), 0);
    EXPECT_EQ(got.msgInfo().senderPid, 102);
    EXPECT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecord(-2, "0012", got, true), 1);
}

TEST_F(CstaSoapRequests, InvokeIdsCompareAsWholeTextsAndAreCutToFour)
{
    NonTCPRequestInfoRecord shortId = request(-3, "12", 1);
    // Stored as 1234, since ids are cut to four characters.
    NonTCPRequestInfoRecord longId = request(-3, "123456", 2);
    NonTCPRequestInfoRecord empty = request(-3, "", 3);
    ASSERT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(shortId), 0);
    ASSERT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(longId), 0);
    // An empty invoke id is refused with 5, as no reply could be matched to it.
    EXPECT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(empty), 5);
    // The id asked for is not cut: 1234 finds the long request, but 123456 finds none. Beginnings
    // such as 1 or 123 do not match either. A pid of 0 marks rows where no request is expected.
    struct
    {
        const char* invokeId;
        int expected;
        int32_t pid;
    } cases[] = {{"12", 0, 1}, {"123", 1, 0}, {"1234", 0, 2}, {"123456", 1, 0}, {"1", 1, 0}};
    for (const auto& c : cases)
    {
        NonTCPRequestInfoRecord got;
        EXPECT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecord(-3, c.invokeId, got, false), c.expected)
            << c.invokeId;
        if (c.expected == 0)
        {
            EXPECT_EQ(got.msgInfo().senderPid, c.pid) << c.invokeId;
        }
    }
}

TEST_F(CstaSoapRequests, PendingRequestsSurviveARestartAndGoWithTheirConnection)
{
    for (const char* id : {"0001", "0002"})
    {
        NonTCPRequestInfoRecord r = request(-4, id, 7);
        ASSERT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(r), 0);
    }
    // Has the same invoke id as a request of -4 but another handle, so it must not turn up among
    // that connection's requests.
    NonTCPRequestInfoRecord other = request(-5, "0001", 8);
    ASSERT_EQ(NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(other), 0);
    attach();
    // Starts with three entries so that the size of 2 afterwards proves the list is replaced, not
    // added to.
    std::list<NonTCPRequestInfoRecord> found(3);
    ASSERT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecordsForConnHndl(-4, found), 0);
    ASSERT_EQ(found.size(), 2u);
    // Only checks that the two differ; the order after a restart is left open.
    EXPECT_NE(std::string(found.front().m_invokeId), found.back().m_invokeId);
    for (const NonTCPRequestInfoRecord& r : found)
        EXPECT_EQ(r.msgInfo().senderPid, 7);
    NonTCPRequestInfoRecord::delNonTCPRequestInfoRecordsFromMemory(-4);
    EXPECT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecordsForConnHndl(-4, found), -1);
    EXPECT_EQ(found.size(), 2u) << "the list is left as it was";
    EXPECT_EQ(NonTCPRequestInfoRecord::delNonTCPRequestInfoRecordFromMemory(-5, "0001"), 0);
    // Attaching again shows that the deletion reached the stored data, as the request would
    // otherwise return.
    attach();
    EXPECT_EQ(NonTCPRequestInfoRecord::getNonTCPRequestInfoRecordsForConnHndl(-5, found), -1);
}
