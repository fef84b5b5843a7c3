// The emergency-location notices of contacts, received by fake receivers:
// this process plays "e911dmalias", a child process "e911dmlocal". The
// registration notice's layout and cut texts, a going contact's time to
// live 0, the find-service request's layout and cut document, and the cases
// that send nothing.
#include "XdmContactBase.h"
#include "XdmEndpointModel.h"
#include "E911DmRequest.h"
#include "RssNumplan.h"
#include "RssSubscriber.h"
#include "DalDb.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XdmPlatform.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using XDM::XdmContactBase;

namespace
{
// Both receiver runs of the registration test pass this name; the child sets it as
// VYT_LOGICAL_NAME before it registers.
constexpr const char* kFakeRegistrar = "e911dmalias";

// The values set here are the ones the receivers' checks compare with, so a change to one needs
// the same change there.
XdmEndpointContact_t contactOf(const std::string& dn)
{
    XdmEndpointContact_t c;
    std::snprintf(c.m_contactAlias, sizeof c.m_contactAlias, "%s", dn.c_str());
    c.setHost("10.9.0.1");
    c.m_port = 5062;
    c.m_transportType = 2;
    c.m_callId = 77;
    // Eleven characters, longer than the eight the notice carries, so the cut shows in the
    // registration check.
    c.setContactUuid("abcdefghijk");
    c.setMacAddress("001122334455");
    // Not zero, so the 0 that a going contact's notice shows cannot come from the contact itself.
    c.m_timeToLive = 3600;
    return c;
}

class XdmContactNoticeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One directory for the whole suite: the environment set from it is inherited by the
        // forked child, so sender and receiver work with the same log, configuration and run
        // paths.
        s_dir = vyttest::makeTempDirForProcess("xdmnotice_");
        ::setenv("VYT_LOG_DIR", (s_dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (s_dir + "/run").c_str(), 1);
        DAL::dalSetDbPath(s_dir + "/node.db");
    }
    static void TearDownTestSuite() { DAL::dalSetDbPath(""); }

    // A fake receiver under the name in a child process: it registers, says
    // so, takes one message and exits with check's verdict (0 good). send
    // runs once the receiver is there; the child's exit status is answered.
    template <class tSend, class tCheck>
    static int receiveElsewhere(const char* name, tSend send, tCheck check)
    {
        // The pipe orders the two processes: the child writes one byte after its registration and
        // the parent waits for it, so send cannot run before there is a receiver.
        int ends[2];
        if (::pipe(ends) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(ends[0]);
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            VytComRegInfo_t reg{};
            const char ready = VytComRegister(2, &reg) == VytSuccess ? 'r' : 'x';
            if (::write(ends[1], &ready, 1) != 1 || ready != 'r')
                ::_exit(3);
            // The vector starts zero-filled, so the text comparisons of a check still find an end
            // if a message shorter than the buffer has no zero behind its last text.
            std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            // The check runs in the child, where a failed expectation would not reach the parent's
            // test result, so the verdict travels as exit status: 3 not registered, 4 nothing
            // received, 5 refused by the check. Leaving by _exit keeps the child from running the
            // parent's test teardown and static destructors.
            const int verdict = VytComReceiveMessage(&msg, &info, 1, 10000, 0) == VytSuccess ? check(msg) : 4;
            VytComUnregister();
            ::_exit(verdict);
        }
        ::close(ends[1]);
        // The parent has closed its own write end first; otherwise a child that died early would
        // leave this read waiting, as the pipe would still have a writer. With it closed, the read
        // ends with 0 bytes and there stays false.
        char ready = 0;
        const bool there = ::read(ends[0], &ready, 1) == 1 && ready == 'r';
        ::close(ends[0]);
        if (there)
            send();
        // The child is waited for even when it never got ready, so no finished process is left
        // behind for the next run.
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        // A child that could not register exits with 3, but the answer is then -2, because send
        // did not run. Neither -1 nor -2 can be taken for the good verdict 0.
        return there ? WEXITSTATUS(status) : -2;
    }
    static inline std::string s_dir;
    // GoogleTest builds a new fixture object for each test, so the platform is new each time while
    // s_dir is shared.
    XDM::XdmPlatform m_platform;
};
} // namespace

TEST_F(XdmContactNoticeTest, RegistrationNoticeLayoutAndCutTexts)
{
    XdmContactBase model;
    // Seventy digits against the 64 the notice keeps.
    const std::string dn(70, '7');
    auto layout = [](const VytComMsg_t& msg) {
        const char* body = static_cast<const char*>(msg.data);
        int32_t port = 0;
        int16_t transport = 0;
        int32_t callId = 0;
        int32_t ttl = 0;
        // The body is plain bytes, so numbers are copied out rather than read through a cast
        // pointer, which could break alignment and aliasing rules. The transport is two bytes wide
        // at 200 and the call id starts at 204, so bytes 202 and 203 are not looked at.
        std::memcpy(&port, body + 196, 4);
        std::memcpy(&transport, body + 200, 2);
        std::memcpy(&callId, body + 204, 4);
        std::memcpy(&ttl, body + 220, 4);
        const bool good = msg.type == 0x1001A5F && msg.length == 240 && std::string(body) == std::string(64, '7') &&
                          std::strcmp(body + 65, "10.9.0.1") == 0 && port == 5062 && transport == 2 &&
                          callId == 77 && ttl == 3600 && std::strcmp(body + 208, "abcdefgh") == 0 &&
                          std::strcmp(body + 224, "001122334455") == 0;
        return good ? 0 : 5;
    };
    // send runs in the parent, so it can set this variable by reference; a value the check stored
    // would stay in the child's copy of memory.
    bool sent = false;
    EXPECT_EQ(receiveElsewhere(
                  kFakeRegistrar, [&] { sent = model.notifyRegistrationToE911DM(m_platform, contactOf(dn), false); },
                  layout),
              0)
        << "DN cut to 64, uuid to 8, the MAC whole";
    EXPECT_TRUE(sent);
    auto gone = [](const VytComMsg_t& msg) {
        // Starts at -1 so that the expected 0 has to come from the message.
        int32_t ttl = -1;
        std::memcpy(&ttl, static_cast<const char*>(msg.data) + 220, 4);
        return msg.length == 240 && ttl == 0 ? 0 : 5;
    };
    EXPECT_EQ(receiveElsewhere(
                  kFakeRegistrar, [&] { sent = model.notifyRegistrationToE911DM(m_platform, contactOf("4001"), true); },
                  gone),
              0)
        << "a going contact has time to live 0";
    // Has to follow the two receiver runs: their children have unregistered and exited, so nobody
    // holds the name now.
    EXPECT_FALSE(model.notifyRegistrationToE911DM(m_platform, contactOf("4001"), false)) << "no receiver";
}

TEST_F(XdmContactNoticeTest, FindServiceRequestGoesToTheLocalManager)
{
    // One record seeds both subscribers: 4002 in group 15 and 4003 in group 16. Just group 15 gets
    // a LoST server, number 900, which the request must later carry.
    RSS::SubscriberSvc rec;
    std::strcpy(rec.m_SubscriberID, "4002");
    std::strcpy(rec.m_SubscriberDN, "4002");
    rec.m_SubscriberIndex = 402;
    std::strcpy(rec.m_BusinessGroupId, "15");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    std::strcpy(rec.m_SubscriberID, "4003");
    std::strcpy(rec.m_SubscriberDN, "4003");
    rec.m_SubscriberIndex = 403;
    std::strcpy(rec.m_BusinessGroupId, "16");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedLostServer(15, 900), RSS::RSS_OK);

    XdmContactBase model;
    const std::string pidf(3000, 'p');
    // Nothing to send: no document, a group without a LoST server.
    EXPECT_TRUE(model.dispatchPidfLoToE911DM(m_platform, contactOf("4002"), pidf.c_str(), 0));
    // These two calls answer true with no receiver running, while the next one, with a document
    // and a server, answers false for the same lack. True here therefore means that no send was
    // tried, not that one worked.
    EXPECT_TRUE(model.dispatchPidfLoToE911DM(m_platform, contactOf("4003"), pidf.c_str(), 3000));
    // Without a receiver the request cannot go.
    EXPECT_FALSE(model.dispatchPidfLoToE911DM(m_platform, contactOf("4002"), pidf.c_str(), 3000));

    auto request = [](const VytComMsg_t& msg) {
        const auto* r = static_cast<const E911DAL::E911DMMsgRequest*>(msg.data);
        // The length is 2592 in all. The document had 3000 characters, so a strlen of 2048 shows
        // both the cut and the closing zero behind it.
        const bool good = msg.type == 0x1001A72 && msg.version == 16 && msg.length == 544 + 2048 &&
                          r->m_lostServerId == 900 && r->m_flag == 1 && std::strlen(r->m_pidfLo) == 2048 &&
                          std::strcmp(r->m_macAddress, "001122334455") == 0;
        return good ? 0 : 5;
    };
    bool sent = false;
    EXPECT_EQ(receiveElsewhere(
                  "e911dmlocal",
                  [&] { sent = model.dispatchPidfLoToE911DM(m_platform, contactOf("4002"), pidf.c_str(), 3000); },
                  request),
              0)
        << "the request as the manager read it: document cut to 2048, length 544 + 2048";
    EXPECT_TRUE(sent);
}

// The endpoint model's audit result to the registrar group (this test's
// child process plays "XdmRegGroup"): its layout, texts cut to 62.
TEST_F(XdmContactNoticeTest, AuditResultRecordReachesTheRegistrarGroup)
{
    // Seventy letters exceed the 62 kept, while the second text is short and must arrive whole.
    AucString first(100);
    first = std::string(70, 'a').c_str();
    AucString second(100);
    second = "ep-7";
    auto layout = [](const VytComMsg_t& msg) {
        const char* body = static_cast<const char*>(msg.data);
        const auto at = [body](int offset) {
            int32_t v = 0;
            std::memcpy(&v, body + offset, 4);
            return v;
        };
        // The two texts start 64 bytes apart, at 16 and 80, and the next number follows at 144, so
        // a cut text of 62 letters still has room for its zero. The arguments 11, 22 and 33
        // differ, so swapped fields would show.
        const bool good = msg.type == 0x1000836 && msg.length == 432 && at(0) == 37 && at(8) == 5 && at(12) == 11 &&
                          at(144) == 22 && at(148) == 33 && at(220) == 0 &&
                          std::string(body + 16) == std::string(62, 'a') && std::strcmp(body + 80, "ep-7") == 0;
        return good ? 0 : 5;
    };
    bool sent = false;
    EXPECT_EQ(receiveElsewhere(
                  "XdmRegGroup",
                  [&] { sent = XDM::XdmEndpoint::sendAuditResultMessage(m_platform, 11, first, second, 22, 33); },
                  layout),
              0);
    EXPECT_TRUE(sent);
    EXPECT_FALSE(XDM::XdmEndpoint::sendAuditResultMessage(m_platform, 11, first, second, 22, 33)) << "no receiver";
}
