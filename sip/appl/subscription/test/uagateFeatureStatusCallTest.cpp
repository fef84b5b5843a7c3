// The feature-status service of the node on the wire: uagate asks the
// node's own service ("fsnlocal", started by vytnode) for the state of a
// subscriber's features, and the answers, made from the node's service
// data, reach the phones. 2001 is a shared hot-desking phone where the user
// of 2003 is logged on: its keyset-toggle subscription gets its 200 and then
// the NOTIFY showing the phone invoked for 2003. 2010 is a keyset line
// whose call forwarding variable is active: its phone's keyset-info
// subscription gets the line's state, then the line shown forwarded.
#include "uagateCallFixture.h"

#include "SdalHotDesk.h"
#include "SdalSvcData.h"

#include <cstdlib>

using namespace uagatecall;

namespace
{
class UagateFeatureStatus : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("program fsnlocal ") + FSNLOCAL_PROGRAM + "\n"; };
        s_extraSeed = [] {
            const std::string a = std::to_string(keysetPort());
            // Line 2010 on its one device; its phone shows the line's
            // forwarding (the keyset data of its profile); its forwarding
            // variable is active.
            return "endpoint 10 8 auth=1 public=2010 sub=2010 attrs=64 profile=10\n"
                   "alias 2010 10\n"
                   "contact 100 10 127.0.0.1 " + a + "\n"
                   "subscriber 2010 2010\n"
                   "device 127.0.0.1 " + a + " 2010\n"
                   "keyset 10 cfwd=1\n"
                   "forward 2010 12 status=1 to=2002\n";
        };
        s_beforeStart = [] {
            ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
            ASSERT_EQ(SDAL::sdalSeedHotDesk("2001", SDAL::SDAL_SVC_HDR, "", ""), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSetHdSession("2001", SDAL::SDAL_SVC_HDR, true, "2003"), SDAL::SDAL_OK);
            ::unsetenv("DAL_DB_FILE");
        };
        startCallNode("");
        s_extraNode = nullptr;
        s_extraSeed = nullptr;
        s_beforeStart = nullptr;
    }
    static uint16_t keysetPort() { return s_phonePort[2]; }
};

TEST_F(UagateFeatureStatus, AHotDeskingPhonesToggleSubscriptionIsNotifiedFromTheNodesData)
{
    const int seconds = 30;
    sSipp phone = startSipp("hot_desking_subscribe_logged_on.xml", "hotdesk", s_phonePort[0], "", seconds);
    const int status = finish(phone, (seconds + 20) * 1000);
    const std::string log = readFile(phone.messages);
    const std::string report = readFile(phone.out) + log + logs();
    ASSERT_EQ(status, 0) << report;
    const auto notifies = messagesStartingWith(log, "NOTIFY ");
    ASSERT_EQ(notifies.size(), 2U) << report;
    EXPECT_EQ(header(notifies[0], "Event"), "keyset-toggle");
    EXPECT_EQ(header(notifies[0], "Subscription-state"), "active;expires=3600");
    EXPECT_NE(notifies[0].find("<remote-dn>2001</remote-dn>"), std::string::npos) << notifies[0];
    EXPECT_NE(notifies[0].find("<home-dn>2003</home-dn>"), std::string::npos) << notifies[0];
    EXPECT_EQ(header(notifies[1], "Subscription-state"), "terminated;expires=0");
}

TEST_F(UagateFeatureStatus, AKeysetLinesForwardingIsShownOnceTheServiceAnswers)
{
    const int seconds = 30;
    sSipp phone = startSipp("keyset_info_subscribe_forwarded.xml", "keyset", keysetPort(), "", seconds);
    const int status = finish(phone, (seconds + 20) * 1000);
    const std::string log = readFile(phone.messages);
    const std::string report = readFile(phone.out) + log + logs();
    ASSERT_EQ(status, 0) << report;
    const auto notifies = messagesStartingWith(log, "NOTIFY ");
    ASSERT_EQ(notifies.size(), 3U) << report;
    // The state the line had when the phone subscribed, then the service's
    // answer.
    EXPECT_NE(notifies[0].find("<ki-state>\"unconfirmed\"</ki-state>"), std::string::npos) << notifies[0];
    EXPECT_NE(notifies[1].find("<ki-state>\"line-forwarded\"</ki-state>"), std::string::npos) << notifies[1];
    EXPECT_EQ(header(notifies[2], "Subscription-state"), "terminated");
}
} // namespace
