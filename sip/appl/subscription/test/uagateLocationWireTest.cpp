// The emergency location manager on the wire: uagate under vytnode with the
// transport process, sipp as the SIP peer, the test process as the location
// process ("ldpalias"). A "reg" SUBSCRIBE is answered 200 once the location
// process accepts it and its last NOTIFY reaches sipp in the dialog; a
// PUBLISH is answered 200 once the location process accepts it.
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipE911MgrAppl.h"
#include "uagateNodeHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace
{
using uagatenode::freePort;
using uagatenode::readFile;
using uagatenode::uagateTraces;

// Both tests share one running node and one registration as the location process. They stay apart
// by record type: each waits only for the types its own scenario produces.
class UagateLocationWire : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagateldpwire.");
        std::filesystem::create_directories(s_dir + "/etc");
        // The port is picked before the configuration is written because uagate's config and the
        // sipp command line must both carry the same number.
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        std::ofstream(s_dir + "/etc/node.conf")
            << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM);
        std::filesystem::create_directories(s_dir + "/data");
        // The alias refers to endpoint 10, so the endpoint goes in first, and both rows are in the
        // database before the node starts.
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        XLA::Endpoint trunk;
        trunk.m_epId = 10;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("127.0.0.1", XLA::XLA_ALIAS_KIND_NAME, 10), 0);
        std::ofstream(s_dir + "/etc/config") << uagatenode::uagateNodeConfig(s_port);
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        // Registration comes before any scenario starts, so a record sent to this name finds a
        // receiver.
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "%s", SIP_LDP_ALIAS);
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        uagatenode::stopNode(s_node);
    }

    // sipp runs the scenario once, in the background.
    static std::future<bool> sipp(const char* scenario)
    {
        const uint16_t own = freePort();
        const std::string cmd = uagatenode::sippCommand(std::string(UAGATE_SIPP_DIR) + "/" + scenario, own, s_port,
                                                        s_dir + "/sipp.out", "", 15, 40);
        // The command is captured by value because the local string is gone before the thread
        // finishes. A future from std::async also waits in its destructor, so a test that stops at
        // a failed assertion still blocks until sipp exits.
        return std::async(std::launch::async, [cmd] { return std::system(cmd.c_str()) == 0; });
    }
    // The next record of the type for the location process; its sender.
    static bool ldpRecord(uint32_t type, std::vector<unsigned char>& body, std::string& sender, int timeoutMs)
    {
        // On failure body and sender keep their old contents. On success the caller owns the
        // received buffer, so the bytes are copied out before it is freed.
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, static_cast<int32_t>(type)) != VytSuccess)
            return false;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        body.assign(p, p + msg.length);
        std::free(msg.data);
        sender = info.senderName;
        return true;
    }
    static int sendTo(const std::string& dest, uint32_t type, std::vector<unsigned char>& body)
    {
        // The message only points into body, so body must stay alive and unchanged during the
        // send.
        VytComMsg_t msg{static_cast<int32_t>(type), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                        body.data()};
        return VytComSendMessage(dest.c_str(), &msg, 2);
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
};

// Reads a text key that ends at the first NUL or after 128 bytes. The record must reach that far
// past the offset, so callers check its size first.
std::string keyOf(const std::vector<unsigned char>& b, int at)
{
    const auto* t = reinterpret_cast<const char*>(b.data() + at);
    return std::string(t, strnlen(t, 128));
}
} // namespace

TEST_F(UagateLocationWire, RegSubscribeIsAnsweredAndNotified)
{
    // sipp has to run in the background: it cannot finish until this thread has played the
    // location process and replied.
    std::future<bool> peer = sipp("reg_subscribe.xml");
    std::vector<unsigned char> req;
    std::string sender;
    ASSERT_TRUE(ldpRecord(SRS_LDP_SUBSCRIBE_REQ, req, sender, 20000)) << uagateTraces(s_dir);
    ASSERT_EQ(req.size(), static_cast<std::size_t>(ldp::SUB_SIZE));
    const std::string key = keyOf(req, ldp::SUB_KEY);
    ASSERT_FALSE(key.empty());

    // The zero fill does two jobs: it leaves the four code bytes at 0, which accepts the
    // subscription, and it pads the key that is copied to the front.
    std::vector<unsigned char> ok(ldp::SUBRSP_CODE + 4, 0);
    std::memcpy(ok.data(), key.data(), key.size());
    ASSERT_EQ(sendTo(sender, SRS_LDP_SUBSCRIBE_RSP, ok), VytSuccess);

    const std::string doc = "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"1\" state=\"full\"/>";
    // The extra byte keeps a NUL after the document, while the length field leaves it out: this
    // 74-character document takes NOT_DOC + 75 bytes and is announced as 74.
    std::vector<unsigned char> notify(static_cast<std::size_t>(ldp::NOT_DOC) + doc.size() + 1, 0);
    std::memcpy(notify.data() + ldp::NOT_KEY, key.data(), key.size());
    // A nonzero id shows that the response echoes the request, since a zeroed field would not
    // match it.
    const int32_t reqId = 12;
    std::memcpy(notify.data() + ldp::NOT_REQ_ID, &reqId, 4);
    notify[ldp::NOT_LAST] = 1;
    const auto len = static_cast<int32_t>(doc.size());
    std::memcpy(notify.data() + ldp::NOT_DOC_LEN, &len, 4);
    std::memcpy(notify.data() + ldp::NOT_DOC, doc.data(), doc.size());
    ASSERT_EQ(sendTo(sender, SRS_LDP_NOTIFY_REQ, notify), VytSuccess);

    std::vector<unsigned char> rsp;
    ASSERT_TRUE(ldpRecord(SRS_LDP_NOTIFY_RSP, rsp, sender, 20000)) << uagateTraces(s_dir);
    int32_t code = -1;
    int32_t id = 0;
    std::memcpy(&id, rsp.data() + ldp::RSP_REQ_ID, 4);
    std::memcpy(&code, rsp.data() + ldp::RSP_CODE, 4);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(id, reqId);
    // Waiting for sipp comes last, as its scenario ends only after the NOTIFY has arrived.
    EXPECT_TRUE(peer.get()) << readFile(s_dir + "/sipp.out");
}

TEST_F(UagateLocationWire, PublishIsAnsweredOnceTheLocationProcessAccepts)
{
    std::future<bool> peer = sipp("reg_publish.xml");
    std::vector<unsigned char> pub;
    std::string sender;
    ASSERT_TRUE(ldpRecord(SRS_LDP_PUBLISH_REQ, pub, sender, 20000)) << uagateTraces(s_dir);
    // The strict comparison requires at least one byte of document after the fixed fields.
    ASSERT_GT(pub.size(), static_cast<std::size_t>(ldp::PUB_DOC));
    const std::string key = keyOf(pub, ldp::PUB_KEY);
    // An all-zero response with just the key filled in means acceptance, and sipp gets its 200
    // only after this is sent.
    std::vector<unsigned char> ok(ldp::RSP_SIZE, 0);
    std::memcpy(ok.data(), key.data(), key.size());
    ASSERT_EQ(sendTo(sender, SRS_LDP_PUBLISH_RSP, ok), VytSuccess);
    EXPECT_TRUE(peer.get()) << readFile(s_dir + "/sipp.out");
}
