// A keyset phone's keyset-info subscription to its line, end to end: the
// phone of keyset subscriber 2010 (sipp) subscribes, refreshes and ends its
// subscription; each SUBSCRIBE is answered and followed by a NOTIFY with the
// line's state; afterwards the node holds no dialog or subscription of it.
#include "uagateCallFixture.h"

using namespace uagatecall;

namespace
{
class UagateKeysetLine : public UagateCall
{
protected:
    static uint16_t keysetPort() { return s_phonePort[2]; }

    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            return "endpoint 10 8 auth=1 public=2010 sub=2010 attrs=64\n"
                   "alias 2010 10\n"
                   "contact 100 10 127.0.0.1 " +
                   std::to_string(keysetPort()) +
                   "\n"
                   "subscriber 2010 2010\n";
        };
        startCallNode("");
        s_extraSeed = nullptr;
    }
};
} // namespace

TEST_F(UagateKeysetLine, KeysetInfoSubscriptionIsAnsweredNotifiedRefreshedAndEnded)
{
    sNodeMark before = markNode();
    const int seconds = 30;
    sSipp phone = startSipp("keyset_info_subscribe.xml", "keyset", keysetPort(), "", seconds);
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
    EXPECT_EQ(header(subscribeAnswers[2], "Expires"), "");
    const std::string states[] = {"active;expires=10000", "active;expires=12000", "terminated;expires=3600"};
    for (std::size_t i = 0; i < notifies.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(header(notifies[i], "Event"), "keyset-info");
        EXPECT_EQ(header(notifies[i], "Subscription-state"), states[i]);
        EXPECT_EQ(header(notifies[i], "Content-Type"), "application/keyset-info+xml");
        EXPECT_NE(notifies[i].find("version=\"" + std::to_string(i) + "\""), std::string::npos) << notifies[i];
        EXPECT_NE(notifies[i].find("<ki-state>\"unconfirmed\"</ki-state>"), std::string::npos) << notifies[i];
        EXPECT_NE(notifies[i].find("<di:local-uri>sip:2010@"), std::string::npos) << notifies[i];
        EXPECT_EQ(header(notifies[i], "Call-ID"), header(subscribeAnswers[0], "Call-ID"));
    }

    // The line subscribes back to the phone's own keyset-info, in a dialog
    // of its own.
    std::vector<std::string> lineSubscribes;
    for (const std::string& m : messagesStartingWith(log, "SUBSCRIBE "))
        if (header(m, "Call-ID") != header(subscribeAnswers[0], "Call-ID"))
            lineSubscribes.push_back(m);
    ASSERT_FALSE(lineSubscribes.empty()) << report;
    EXPECT_EQ(header(lineSubscribes.front(), "Event"), "keyset-info");
    EXPECT_EQ(header(lineSubscribes.front(), "Expires"), "10000");

    // The line appearance stays for the number; nothing else of the
    // subscription is left.
    before.pools[DYN_SHM_LINE_APP] += 1;
    expectPoolsBack(before);
}
