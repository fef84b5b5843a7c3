// Call pickup subscriptions end to end. A call pickup group member's dialog
// subscription: the phone of 2001 (sipp), a member of pickup group 4 of
// business group 9, subscribes with the group's access code, refreshes and
// ends its subscription; each SUBSCRIBE is answered and followed by a NOTIFY
// with the group's state. A directed pickup: 2001 asks for 2002's calls,
// relayed to the node's pickup server, which accepts and has the node tell
// 2002's dialogs in the one NOTIFY that ends it. Afterwards the node holds no
// group, dialog or subscription of either.
#include "CpuSubscriberAuth.h"
#include "DalDb.h"
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
class UagatePickup : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("program ssnpbk11 ") + SSNPSTUB_PROGRAM + "\n"; };
        startCallNode("");
        s_extraNode = nullptr;
        // The node's subscriber data: 2001 picks up in group 9:4 with *88.
        DAL::dalSetDbPath(s_dir + "/data/node.db");
        ASSERT_EQ(CPU::cpuSeedSubscriber("2001", 9, 4, "*88"), 0);
    }
    // The path set for the seeding names this suite's node, gone with it:
    // a later suite of the same process seeds through its own.
    static void TearDownTestSuite()
    {
        DAL::dalSetDbPath("");
        UagateCall::TearDownTestSuite();
    }
};
} // namespace

TEST_F(UagatePickup, MemberSubscriptionIsAnsweredNotifiedRefreshedAndEnded)
{
    sNodeMark before = markNode();
    const int seconds = 30;
    sSipp phone = startSipp("group_pickup_subscribe.xml", "pickup", s_phonePort[0], "", seconds);
    const int status = finish(phone, (seconds + 20) * 1000);
    const std::string log = readFile(phone.messages);
    const std::string report = readFile(phone.out) + log + logs();
    ASSERT_EQ(status, 0) << report;

    const auto oks = messagesStartingWith(log, "SIP/2.0 200");
    const auto notifies = messagesStartingWith(log, "NOTIFY ");
    ASSERT_EQ(notifies.size(), 3U) << report;
    const std::vector<std::string> subscribeAnswers = answersTo(oks, "SUBSCRIBE");
    ASSERT_EQ(subscribeAnswers.size(), 3U) << report;
    EXPECT_EQ(header(subscribeAnswers[0], "Expires"), "10000");
    EXPECT_EQ(header(subscribeAnswers[1], "Expires"), "12000");
    EXPECT_EQ(header(subscribeAnswers[2], "Expires"), "0");
    const char* states[] = {"active", "active", "terminated"};
    for (std::size_t i = 0; i < notifies.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(header(notifies[i], "Event"), "dialog");
        EXPECT_EQ(header(notifies[i], "Subscription-State"), states[i]);
        EXPECT_EQ(header(notifies[i], "Content-Type"), "application/dialog-info+xml");
        EXPECT_NE(notifies[i].find("version=\"" + std::to_string(i) + "\""), std::string::npos) << notifies[i];
        EXPECT_NE(notifies[i].find("<state>terminated</state>"), std::string::npos) << notifies[i];
        EXPECT_NE(notifies[i].find("direction=\"recipient\""), std::string::npos) << notifies[i];
        EXPECT_EQ(header(notifies[i], "Call-ID"), header(subscribeAnswers[0], "Call-ID"));
    }

    // Nothing of the subscription is left, nor its group.
    expectPoolsBack(before);
}

TEST_F(UagatePickup, DirectedPickupIsRelayedAnsweredAndEndedByOneNotify)
{
    sNodeMark before = markNode();
    const int seconds = 20;
    sSipp phone = startSipp("directed_pickup_subscribe.xml", "directed", s_phonePort[0], "", seconds);
    const int status = finish(phone, (seconds + 20) * 1000);
    const std::string log = readFile(phone.messages);
    const std::string report = readFile(phone.out) + log + logs();
    ASSERT_EQ(status, 0) << report;

    const auto oks = messagesStartingWith(log, "SIP/2.0 200");
    const auto notifies = messagesStartingWith(log, "NOTIFY ");
    ASSERT_EQ(notifies.size(), 1U) << report;
    ASSERT_FALSE(oks.empty()) << report;
    EXPECT_EQ(header(oks[0], "Expires"), "0");
    EXPECT_EQ(header(notifies[0], "Event"), "dialog");
    EXPECT_EQ(header(notifies[0], "Subscription-state"), "terminated;reason=timeout");
    EXPECT_EQ(header(notifies[0], "X-Brandel-Call-type"), "DIR_PICK");
    EXPECT_EQ(header(notifies[0], "Content-Type"), "application/dialog-info+xml");
    // 2002 is idle: the document holds no dialog.
    EXPECT_NE(notifies[0].find("version=\"0\""), std::string::npos) << notifies[0];
    EXPECT_EQ(notifies[0].find("<dialog id="), std::string::npos) << notifies[0];
    EXPECT_EQ(header(notifies[0], "Call-ID"), header(oks[0], "Call-ID"));

    expectPoolsBack(before);
}
