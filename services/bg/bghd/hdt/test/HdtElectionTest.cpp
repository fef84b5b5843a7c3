// The election of the timer process's master and its node's active
// instance, decided on the peers' messages and the backup status.
#include <gtest/gtest.h>

#include <cstring>

#include "HdtElection.h"
#include "VytCom.h"

namespace
{
sHdtState stateOf(int node, int index)
{
    sHdtState s;
    s.m_node = node;
    s.m_index = index;
    s.m_alias = "HDT" + std::to_string(node) + std::to_string(index + 1);
    s.m_nodeAlias = "HDT" + std::to_string(node);
    return s;
}

sHdtPeerMsg started(int node, int index)
{
    sHdtPeerMsg m;
    m.m_node = node;
    m.m_index = index;
    std::strcpy(m.m_alias, ("HDT" + std::to_string(node) + std::to_string(index + 1)).c_str());
    return m;
}

VytComBackupStatusMsg_t backup(const char* alias, const char* primary)
{
    VytComBackupStatusMsg_t m{};
    std::strcpy(m.aliasName, alias);
    std::strcpy(m.primary, primary);
    return m;
}
} // namespace

TEST(HdtElection, StartedRequestsOfPeers)
{
    const struct
    {
        int node, index, senderNode, senderIndex;
        bool master, active;
    } cases[] = {
        {2, 0, 1, 0, false, true},  // a lower node takes mastership
        {1, 0, 2, 0, true, true},   // a higher node leaves it here
        {1, 1, 1, 0, true, false},  // same node, lower index: standby
        {1, 0, 1, 0, true, true},   // same node, same index: active
        {1, 0, 1, 1, true, true},
    };
    for (const auto& c : cases) {
        sHdtState s = stateOf(c.node, c.index);
        const sHdtStatusReply reply = hdtOnStarted(s, started(c.senderNode, c.senderIndex));
        EXPECT_EQ(s.m_master, c.master) << c.node << "/" << c.index << " from " << c.senderNode;
        EXPECT_EQ(s.m_active, c.active);
        EXPECT_EQ(reply.m_master, c.master ? 1 : 0);
        EXPECT_EQ(reply.m_masterBefore, 1);
        EXPECT_STREQ(reply.m_alias, s.m_alias.c_str());
    }
}

// Node 1 is master whichever node started first: every request awaiting a
// reply gives node 1 mastership and takes it from node 2, and a status
// reply from node 1 makes node 2 a slave.
TEST(HdtElection, NodeOneWinsWhicheverStartsFirst)
{
    sHdtState two = stateOf(2, 0);
    sHdtState one = stateOf(1, 0);
    // Node 2 started first: it asked node 1, which was not there, and is master.
    EXPECT_TRUE(two.m_master);
    // Node 1 starts and asks node 2.
    hdtOnReplyAwaited(two);
    const sHdtStatusReply reply = hdtOnStarted(two, started(1, 0));
    EXPECT_FALSE(two.m_master);
    hdtOnPeerStatus(one, reply);
    EXPECT_TRUE(one.m_master);
    hdtOnReplyAwaited(one);
    EXPECT_TRUE(one.m_master);
}

// The backup status: the node's alias sets the active flag, the cluster
// alias the master flag; another node's alias changes nothing (it shares
// the cluster alias's first three characters only).
TEST(HdtElection, BackupStatus)
{
    const struct
    {
        const char* alias;
        const char* primary;
        bool master, active;
    } cases[] = {
        {"HDT", "HDT1", true, true},   {"HDT", "HDT2", false, true}, {"HDT1", "HDT11", true, true},
        {"HDT1", "HDT12", true, false}, {"HDT2", "HDT21", true, true}, {"HDT2", "HDT22", true, true},
        {"other", "HDT2", true, true},
        // A cluster alias that lists the instances themselves.
        {"HDT", "HDT11", true, true}, {"HDT", "HDT11@1", true, true}, {"HDT", "HDT21@2", false, true},
        {"HDT", "HDT11@2", false, true}, {"HDT", "HDT111", false, true}, {"HDT", "", false, true},
    };
    for (const auto& c : cases) {
        sHdtState s = stateOf(1, 0);
        const VytComBackupStatusMsg_t m = backup(c.alias, c.primary);
        ASSERT_TRUE(hdtOnBackupStatus(s, &m, sizeof m));
        EXPECT_EQ(s.m_master, c.master) << c.alias << " " << c.primary;
        EXPECT_EQ(s.m_active, c.active) << c.alias << " " << c.primary;
    }
}

// Peer messages and backup status are read only when whole and terminated.
TEST(HdtElection, MalformedMessagesAreNotRead)
{
    sHdtState s = stateOf(2, 0);
    VytComBackupStatusMsg_t m = backup("HDT", "HDT1");
    EXPECT_FALSE(hdtOnBackupStatus(s, &m, sizeof m - 1));
    EXPECT_FALSE(hdtOnBackupStatus(s, nullptr, sizeof m));
    std::memset(m.primary, 'x', sizeof m.primary);
    EXPECT_FALSE(hdtOnBackupStatus(s, &m, sizeof m));
    EXPECT_TRUE(s.m_master) << "nothing read, nothing changed";

    sHdtPeerMsg peer = started(1, 0);
    sHdtPeerMsg out;
    EXPECT_TRUE(hdtReadPeerMsg(&peer, sizeof peer, out));
    EXPECT_FALSE(hdtReadPeerMsg(&peer, sizeof peer - 1, out));
    std::memset(peer.m_alias, 'x', sizeof peer.m_alias);
    EXPECT_FALSE(hdtReadPeerMsg(&peer, sizeof peer, out));
    sHdtStatusReply reply;
    sHdtStatusReply read;
    std::strcpy(reply.m_alias, "HDT11");
    EXPECT_TRUE(hdtReadStatusReply(&reply, sizeof reply, read));
    reply.m_kind = HDT_MSG_STARTED;
    EXPECT_FALSE(hdtReadStatusReply(&reply, sizeof reply, read));
}
