// Hot desking and large conferences on the wire: uagate under vytnode with
// the transport process, sipp as the subscribing phone, and this test
// process as the feature-status service ("fsnlocal") and the management
// portal ("dvproc"), which the node routes here.
#include <gtest/gtest.h>

#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipFeatureNotificationApp.h"
#include "sipHotDeskingApp.h"
#include "sipLConfApp.h"
#include "uagateNodeHarness.h"

#include <chrono>
#include <cstdlib>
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

// Runs a real node once for the suite and drives it from two sides: sipp, in the background, plays
// the phone, while the test body receives the node's requests over VytCom and sends the answers.
// SetUpTestSuite writes the configuration and the translation data, starts the node and registers
// this process; the tests share that node, its directory and both ports through static members. A
// test has to keep to the message order, since the phone gets its NOTIFY only after the answer
// sent here. The exit status of sipp and a line in the node's trace confirm the end.
class UagateConfNode : public ::testing::Test
{
protected:
    // Order matters: the files and the database are complete before the node starts, and this
    // process registers only once uagate11 is ready.
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagateconfnode.");
        std::filesystem::create_directories(s_dir + "/etc");
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        // The temporary stream closes at the end of this statement, so the file is written out
        // before the node starts. The name conftest in both aliases has to be the one registered
        // at the end of this method.
        std::ofstream(s_dir + "/etc/node.conf")
            << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM)
            // The test process plays the feature-status service and the portal.
            << "alias " << SIP_FSN_ALIAS << " backup conftest\n"
            << "alias " << SIP_DVP_ALIAS << " backup conftest\n";
        // Chosen before provisioning because the phone's contact binding stores this port and sipp
        // later sends from it; that match makes a request the phone's and not the trunk's.
        s_phonePort = freePort();
        ASSERT_NE(s_phonePort, 0);
        std::filesystem::create_directories(s_dir + "/data");
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        XLA::Endpoint phone;
        phone.m_epId = 1;
        phone.m_data.m_accountAuth = 1;
        phone.m_data.setPublicNumber("2001");
        ASSERT_EQ(XLA::xlaProvisionEndpoint(phone), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2001", XLA::XLA_ALIAS_KIND_NAME, 1), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = 1;
        std::snprintf(binding.m_host, sizeof binding.m_host, "127.0.0.1");
        binding.m_port = s_phonePort;
        ASSERT_EQ(XLA::xlaProvisionContact(1, binding), 0);
        // Any other request from loopback comes from a trunk.
        XLA::Endpoint trunk;
        trunk.m_epId = 10;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("127.0.0.1", XLA::XLA_ALIAS_KIND_NAME, 10), 0);
        std::ofstream(s_dir + "/etc/config") << uagatenode::uagateNodeConfig(s_port);
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "conftest");
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        uagatenode::stopNode(s_node);
    }

    // The scenario run by sipp from the phone's port, in the background; its
    // exit status when it ends.
    static std::future<int> startSipp(const char* scenario)
    {
        const std::string cmd = uagatenode::sippCommand(std::string(UAGATE_SIPP_DIR) + "/" + scenario, s_phonePort,
                                                        s_port, s_dir + "/sipp.out", "", 15, 30);
        // The command is copied into the lambda because the local string is gone when this method
        // returns. A future from std::async waits in its destructor, so a test that leaves at a
        // failed ASSERT still waits for sipp to end.
        return std::async(std::launch::async, [cmd] { return std::system(cmd.c_str()); });
    }
    // The next message of the type sent here, within the time; its body.
    static bool receive(int32_t type, std::vector<unsigned char>& body, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            VytComMsgInfo_t info{};
            // Any result but success, a timeout included, goes round again until the deadline; the
            // last wait can run a little past it.
            if (VytComReceiveMessage(&msg, &info, 1, 200, type) != VytSuccess)
                continue;
            const auto* p = static_cast<const unsigned char*>(msg.data);
            body.assign(p, p + msg.length);
            std::free(msg.data);
            return true;
        }
        return false;
    }
    static int send(int32_t type, const std::vector<unsigned char>& body)
    {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                        const_cast<unsigned char*>(body.data())};
        return VytComSendMessage("uagate_G1", &msg, 2);
    }
    static int32_t word(const std::vector<unsigned char>& b, std::size_t at)
    {
        // A record too short for the word reads as 0: offset 16 needs at least 20 bytes.
        int32_t v = 0;
        if (at + 4 <= b.size())
            std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    // There is no bounds check, so the caller sizes the record first, to at least at + 4 bytes.
    static void put(std::vector<unsigned char>& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
    // Waits (bounded) until the signalling manager's trace holds the text.
    static bool traceShows(const char* text)
    {
        // The other process writes its trace in its own time, so it is read again every 20 ms up
        // to 500 times, about 10 s plus the reading.
        for (int i = 0; i < 500; ++i)
        {
            if (uagateTraces(s_dir).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
    static inline uint16_t s_phonePort = 0;
};
} // namespace

// The phone subscribes, the service is asked twice (subscribe and
// unsubscribe) and answers, the phone gets both NOTIFYs and the application
// ends.
TEST_F(UagateConfNode, HotDeskingSubscriptionOnTheWire)
{
    std::future<int> sipp = startSipp("hot_desking_subscribe.xml");
    for (int n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        std::vector<unsigned char> request;
        ASSERT_TRUE(receive(SRS_FSN_SVC_REQUEST, request, 15000))
            << readFile(s_dir + "/sipp.out") << uagateTraces(s_dir);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.data())), "2001");
        EXPECT_EQ(word(request, 16), SIP_FSN_HOT_DESKING_SID);
        // Zero filled, so the texts copied in without a terminator still end: the number at offset
        // 4 and the home number at 186.
        std::vector<unsigned char> answer(400, 0);
        std::memcpy(answer.data() + 4, "2001", 4);
        put(answer, 148, 2);
        put(answer, 152, SIP_FSN_HOT_DESKING_SID);
        // The first round reports invoked and the second idle, to go with the subscribe and the
        // unsubscribe.
        answer[184] = n == 0 ? 1 : 0;
        std::memcpy(answer.data() + 186, "2099", 4);
        ASSERT_EQ(send(SRS_FSN_SVC_RESPONSE, answer), VytSuccess);
    }
    EXPECT_EQ(sipp.get(), 0) << readFile(s_dir + "/sipp.out");
    // sipp can finish before the application is removed, so the trace is waited for and not read
    // just once.
    EXPECT_TRUE(traceShows("Removing HotDesking App for index")) << uagateTraces(s_dir);
}

// The phone subscribes to conference 5000; the portal hears of it, sends
// the conference state, gets the phone's acknowledgement and the removal.
TEST_F(UagateConfNode, ConferenceSubscriptionOnTheWire)
{
    std::future<int> sipp = startSipp("conference_subscribe.xml");
    std::vector<unsigned char> msg;
    ASSERT_TRUE(receive(SRS_DVP_MSGTYPE, msg, 15000)) << readFile(s_dir + "/sipp.out");
    ASSERT_EQ(word(msg, dvpsub::KIND), DVP_SUBSCRIBE_MSG);
    EXPECT_EQ(word(msg, dvpsub::ACTION), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.data() + dvpsub::CONTACT)), "5000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.data() + dvpsub::LINE_DN)), "2001");
    // The key of this subscription. The portal's NOTIFY has to carry it back for the node to find
    // whom to notify, and the acknowledgement returns it too.
    const int32_t index = word(msg, dvpsub::INDEX);

    const std::string body = "<conference-info entity=\"sip:5000@127.0.0.1\" state=\"full\"/>";
    // One byte more than the body, left zero as its terminator; the body length set below does not
    // count it.
    std::vector<unsigned char> note(dvpnot::BODY + body.size() + 1, 0);
    put(note, dvpnot::KIND, DVP_NOTIFY_MSG);
    std::memcpy(note.data() + dvpnot::CONTACT, "5000", 4);
    // This word counts the entries that follow, here one. An entry starts with its indication, 0
    // for notify, and has the subscription's key four bytes on.
    put(note, dvpnot::STATE, 1);
    put(note, dvpnot::ENTRIES, 0);
    put(note, dvpnot::ENTRIES + 4, index);
    put(note, dvpnot::BODY_LENGTH, static_cast<int32_t>(body.size()));
    std::memcpy(note.data() + dvpnot::BODY, body.data(), body.size());
    ASSERT_EQ(send(SRS_DVP_MSGTYPE, note), VytSuccess);

    // Both remaining messages have the same type and are told apart by order and kind: first the
    // acknowledgement, once the phone has answered the NOTIFY, then the removal, a subscribe
    // record with action 1.
    ASSERT_TRUE(receive(SRS_DVP_MSGTYPE, msg, 15000)) << readFile(s_dir + "/sipp.out");
    EXPECT_EQ(word(msg, dvpnot::KIND), DVP_NOTIFY_ACK);
    EXPECT_EQ(word(msg, dvpnot::INDEX), index);
    ASSERT_TRUE(receive(SRS_DVP_MSGTYPE, msg, 15000)) << readFile(s_dir + "/sipp.out");
    EXPECT_EQ(word(msg, dvpsub::KIND), DVP_SUBSCRIBE_MSG);
    EXPECT_EQ(word(msg, dvpsub::ACTION), 1);
    EXPECT_EQ(sipp.get(), 0) << readFile(s_dir + "/sipp.out");
    EXPECT_TRUE(traceShows("LConf INFO: application of key 5000 freed")) << uagateTraces(s_dir);
}
