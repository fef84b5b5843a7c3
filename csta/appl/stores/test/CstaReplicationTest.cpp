// Remote method calls: the wire form, the checks of the receiver and the
// changes it applies.
#include "CstaSysStatus.h"
#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaMsgTypes.h"
#include "CstaReplication.h"
#include "CtigateTestStores.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Everything but the sender's name stays zero. A name too long for the field is cut and still
// terminated.
VytComMsgInfo_t from(const char* name)
{
    VytComMsgInfo_t info{};
    std::snprintf(info.senderName, sizeof info.senderName, "%s", name);
    return info;
}

// Plays the receiving node 12 with ctigate11 as its partner. A call given to deliver() goes
// through its wire form and the receiver's checks before it can change a store, so the tests cover
// the whole path from bytes to record.
class CstaReplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_repl");
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        // The stores are attached only after the directory and the database path are set, as they
        // are opened there.
        attachStores<CstaConnectionRecord, CstaAppSessionRecord>(12);
        cstaControl.m_mateLogicalName = "ctigate11";
    }
    void TearDown() override
    {
        CstaConnectionRecord::detachStore();
        CstaAppSessionRecord::detachStore();
    }
    // By default the sender is the partner's name with a suffix after an @ sign, which the
    // receiver must accept as the partner.
    bool deliver(const sRemoteMethodCall& call, const char* sender = "ctigate11@1")
    {
        const std::string wire = CstaSerializeCall(call);
        const VytComMsgInfo_t info = from(sender);
        return m_receiver.handle(&info, SRS_CTIGATE_MSG_REPLICATION, wire.data(), wire.size());
    }
    // New for each test, so its counters of refused and unknown calls start at zero.
    cReplicationT m_receiver;
};

CstaConnectionRecord connection(int32_t handle)
{
    CstaConnectionRecord r;
    r.m_connHandle = handle;
    r.m_remoteAddr.ip.setIPAddress("127.0.0.9");
    return r;
}
} // namespace

TEST(CstaRemoteCall, WireFormRoundTripsAndInconsistentBytesAreRefused)
{
    const sRemoteMethodCall call{2, 12, {sRemoteMethodPara::Int(7), sRemoteMethodPara::Text("3ss")}};
    const std::string wire = CstaSerializeCall(call);
    // One head, two descriptors and the data: 4 bytes for the integer and 4 for "3ss", one more
    // than its three characters.
    ASSERT_EQ(wire.size(), RMC_HEAD_SIZE + 2 * RMC_PARA_HEAD_SIZE + 4 + 4);
    sRemoteMethodCall back;
    ASSERT_TRUE(CstaDeserializeCall(wire.data(), wire.size(), back));
    EXPECT_EQ(back.objectId, 2);
    EXPECT_EQ(back.methodId, 12);
    ASSERT_EQ(back.params.size(), 2u);
    EXPECT_EQ(back.params[0].asInt(), 7);
    EXPECT_EQ(back.params[1].asText(), "3ss");

    // Overwrites 4 bytes in a copy of the valid message, so each bad message differs from it in
    // one value only. Offset 8 holds the parameter count; 4 bytes into the first descriptor is its
    // length.
    auto patched = [&](std::size_t at, int32_t v) {
        std::string w = wire;
        std::memcpy(&w[at], &v, 4);
        return w;
    };
    // A count of 3 would make the parameter data pass for a third descriptor. The largest 32-bit
    // length matters because adding an offset to it in 32 bits would overflow and could slip past
    // a simple check.
    const std::string bad[] = {
        wire.substr(0, 10),                                    // shorter than the head
        wire.substr(0, wire.size() - 1),                       // data cut
        wire + "x",                                            // bytes beyond the call
        patched(8, 1000000),                                   // count beyond any body
        patched(8, 3),                                         // count beyond the descriptors sent
        patched(RMC_HEAD_SIZE + 4, -1),                        // negative length
        patched(RMC_HEAD_SIZE + 4, 0x7FFFFFFF),                // length beyond the body
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(CstaDeserializeCall(b.data(), b.size(), back)) << b.size();
}

TEST_F(CstaReplication, ChangesOfThePartnerAreAppliedLocally)
{
    CstaConnectionRecord r = connection(7);
    ASSERT_TRUE(deliver({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_PUT,
                         {sRemoteMethodPara::Record(RMP_CONNECTION_RECORD, &r, sizeof r)}}));
    // Finds the connection by its handle 7 and gives it a register id; the lookup below then uses
    // that id as its key.
    ASSERT_TRUE(deliver({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_SET_REG_ID,
                         {sRemoteMethodPara::Int(7), sRemoteMethodPara::Text("5ss")}}));
    CstaConnectionRecord got;
    ASSERT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory("5ss", got), 0);
    EXPECT_EQ(got.m_connHandle, 7);

    // A session record of an older, shorter layout keeps the defaults of
    // the fields it lacks.
    CstaAppSessionRecord s;
    std::strcpy(s.m_appSessionID, "000000042");
    s.m_connHndl = 7;
    s.m_duration = 600;
    // This address lies beyond the 76 bytes sent below, so it must not reach the receiver;
    // m_duration lies within them and must.
    s.m_ownerAddr.setIPAddress("127.0.0.9");
    ASSERT_TRUE(deliver({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_PUT,
                         {sRemoteMethodPara::Record(RMP_APP_SESSION_RECORD, &s, 76)}}));
    ASSERT_TRUE(deliver({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_SET_STATE,
                         {sRemoteMethodPara::Text("000000042"), sRemoteMethodPara::Int(CtigateAppSessionDisconnected)}}));
    // The heartbeat interval, also when the partner sends the value it has.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(deliver({CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_SET_HEARTBEAT,
                             {sRemoteMethodPara::Text("000000042"), sRemoteMethodPara::Int(45)}}));
    CstaAppSessionRecord gotSession;
    ASSERT_EQ(CstaAppSessionRecord::getCstaAppSessionRecordFromMemory("000000042", gotSession), 0);
    EXPECT_EQ(gotSession.m_hbtDuration, 45);
    EXPECT_EQ(gotSession.m_duration, 600);
    EXPECT_EQ(gotSession.m_state, CtigateAppSessionDisconnected);
    // Zero is the default of the receiver's own record, kept because the shorter record did not
    // carry the field.
    EXPECT_TRUE(gotSession.m_ownerAddr.isZero());

    ASSERT_TRUE(deliver({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_DEL, {sRemoteMethodPara::Int(7)}}));
    // The lookup gives 1 when there is no such record.
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(7, got), 1);
    EXPECT_EQ(m_receiver.refused(), 0);
}

TEST_F(CstaReplication, ForeignSendersUnknownCallsAndWrongParametersAreRefusedAndCounted)
{
    CstaConnectionRecord r = connection(8);
    const sRemoteMethodCall put{CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_PUT,
                                {sRemoteMethodPara::Record(RMP_CONNECTION_RECORD, &r, sizeof r)}};
    // The last name begins with the partner's whole name but goes on with another digit, so
    // comparing only the beginning would let it in.
    for (const char* stranger : {"", "uagate11", "ctigate13@1", "ctigate111"})
        EXPECT_FALSE(deliver(put, stranger)) << stranger;
    CstaConnectionRecord got;
    EXPECT_EQ(CstaConnectionRecord::getCstaConnectionRecordFromMemory(8, got), 1);
    // One refusal for each of the four senders, and the store is unchanged.
    EXPECT_EQ(m_receiver.refused(), 4);

    const sRemoteMethodCall wrong[] = {
        {8, 13, {}},                                                            // a store this node does not keep
        {7, 13, {}},  // the call route contexts: each node keeps its own
        {7, 79, {}},
        {CSTA_REPL_OBJ_CONNECTION, 999, {}},                                    // unknown method
        {CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_DEL, {sRemoteMethodPara::Text("8")}},  // wrong type
        {CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_DEL, {}},                     // missing parameter
        {CSTA_REPL_OBJ_APP_SESSION, CSTA_REPL_SESSION_DEL, {sRemoteMethodPara::Text("nope")}},
    };
    for (const sRemoteMethodCall& c : wrong)
        EXPECT_FALSE(deliver(c));
    // Only the seven calls below the sender check count as unknown; the four foreign senders do
    // not. Refused calls include both, 4 + 7 = 11.
    EXPECT_EQ(m_receiver.unknown(), 7);
    EXPECT_EQ(m_receiver.refused(), 11);
    // The same call that was refused from strangers is taken from the partner, here by its plain
    // name without a suffix.
    EXPECT_TRUE(deliver(put, "ctigate11"));
}

// The partner's system status change of a call context is taken and has no
// effect here; the timer message id is no call this node knows.
TEST_F(CstaReplication, ASystemStatusCallIsTakenSilentlyAndATimerIdCallIsUnknown)
{
    // The call is taken both without parameters and with two, so its parameters play no part in
    // accepting it.
    EXPECT_TRUE(deliver({CSTA_REPL_OBJ_CALL_CONTEXT, CSTA_REPL_CALL_SET_SYS_STATUS, {}}));
    EXPECT_TRUE(deliver({CSTA_REPL_OBJ_CALL_CONTEXT, CSTA_REPL_CALL_SET_SYS_STATUS, {sRemoteMethodPara::Text("1"), sRemoteMethodPara::Int(2)}}));
    EXPECT_EQ(m_receiver.refused(), 0);
    // Counted as unknown, unlike the status call before it, even though both are for the same
    // object.
    EXPECT_FALSE(deliver({CSTA_REPL_OBJ_CALL_CONTEXT, 16, {}}));
    EXPECT_EQ(m_receiver.unknown(), 1);
}

TEST(CstaMethodNames, MethodIdsHaveTheirNamesAndGapsAreUnknown)
{
    const struct
    {
        int id;
        const char* name;
    } cases[] = {{0, "PutCstaCallContextIntoSharedMemory"}, {6, "SetConnectionState"}, {7, "unknown"},
                 {8, "PutCstaMonitorRecordIntoMemory"}, {59, "BundledCstaCallContextReplication"}, {68, "unknown"},
                 {79, "unknown"}, {80, "SetHeartBeatRetry"}, {85, "eSetIntermediateConnectionStateForSP"},
                 {86, "unknown"}, {-1, "unknown"}};
    // The cases take names next to gaps, such as 6 and 7 or 85 and 86, where a table shifted by
    // one would show. An id of -1 must give a name too and not read in front of the table.
    for (const auto& c : cases)
        EXPECT_STREQ(cSysStatus::MidToString(c.id), c.name) << c.id;
}
