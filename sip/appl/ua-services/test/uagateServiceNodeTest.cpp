// The call-completion subscription of a remote agent on the wire: uagate
// under vytnode with the transport process, a phone on a loopback UDP port
// sends a "CCBS" SUBSCRIBE, the test process plays the call-completion scan
// service ("ccscanactive") that accepts it and orders the NOTIFYs; at the
// end uagate's pools are back to their counts.
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "XlaData.h"
#include "XlaTranslator.h"
#include "sipToggleApp.h"
#include "sipCCScanAppl.h"
#include "sipDynShmStatus.h"
#include "sipDynShmUtils.h"
#include "sipShmKeys.h"
#include "uagateNodeHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using uagatenode::freePort;
using uagatenode::readFile;

// A phone on a loopback UDP port.
class cPhone
{
public:
    explicit cPhone(uint16_t nodePort) : m_nodePort(nodePort)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~cPhone() { ::close(m_fd); }
    cPhone(const cPhone&) = delete;
    cPhone& operator=(const cPhone&) = delete;

    uint16_t port() const { return m_port; }
    void send(const std::string& text) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(m_nodePort);
        ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next message other than a 100 Trying or a repeat of one already
    // taken, "" when none came in time. The node resends a request (or a
    // final response) until it is answered (acknowledged), every T1 at
    // first: on a busy machine a repeat of the last NOTIFY may come before
    // the next one. A repeat has the start line, Call-ID and CSeq of the
    // message taken before.
    std::string receive(int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
                return {};
            char buffer[8192];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            const std::string msg = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
            if (msg.compare(0, 11, "SIP/2.0 100") == 0)
                continue;
            const std::string key = msg.substr(0, msg.find("\r\n")) + "|" + idOf(msg, "Call-ID") + "|" + idOf(msg, "CSeq");
            if (std::find(m_taken.begin(), m_taken.end(), key) != m_taken.end())
                continue;
            m_taken.push_back(key);
            return msg;
        }
    }

private:
    static std::string idOf(const std::string& msg, const std::string& name)
    {
        const std::size_t at = msg.find("\r\n" + name + ":");
        return at == std::string::npos ? std::string() : msg.substr(at, msg.find("\r\n", at + 2) - at);
    }

    std::vector<std::string> m_taken;  // start line, Call-ID and CSeq of each message taken
    int m_fd = -1;
    uint16_t m_port = 0;
    uint16_t m_nodePort = 0;
};

std::string header(const std::string& msg, const std::string& name)
{
    const std::size_t at = msg.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    std::size_t start = at + 3 + name.size();
    while (start < msg.size() && msg[start] == ' ')
        ++start;
    return msg.substr(start, msg.find("\r\n", start) - start);
}

// The phone's 200 to a request of the node.
std::string okTo(const std::string& request)
{
    std::string out = "SIP/2.0 200 OK\r\n";
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"})
        out += std::string(name) + ": " + header(request, name) + "\r\n";
    return out + "Content-Length: 0\r\n\r\n";
}

class UagateServiceNode : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatesvcnode.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        std::ofstream(s_dir + "/etc/node.conf")
            << uagatenode::uagateNodeConf(TRANSPORT_PROGRAM, UAGATE_PROGRAM)
            // The test process plays the call-completion scan service and
            // the hunt-group service.
            << "alias ccscanactive backup svctest\n"
            << "alias MLHG backup svctest\n";
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        XLA::Endpoint trunk;
        trunk.m_epId = 10;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("127.0.0.1", XLA::XLA_ALIAS_KIND_NAME, 10), 0);
        // Subscriber 7001 (index 4711) and its hunt-group make-busy code.
        ASSERT_EQ(XLA::xlaProvisionServiceCode("*71", 124, "7900"), 0);
        DAL::dalSetDbPath(s_dir + "/data/node.db");
        ASSERT_EQ(RSS::rssSeedSubscriber(4711, "7001"), RSS::RSS_OK);
        // A short T1: the transactions of the subscription end within
        // seconds once it is over.
        std::ofstream(s_dir + "/etc/config")
            << uagatenode::uagateNodeConfig(s_port, "Quv/Sip/Timer_T1 = 100\n"
                                                    "Quv/Sip/Min_Expires_Toggle = 60\n");
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        sipSetShmKeyBase(uagatenode::ownKeyBase());
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "svctest");
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        uagatenode::stopNode(s_node);
    }

    static int inUse(int poolType)
    {
        const sDynShmStatus* status = dynShmStatusForReader();
        return status != nullptr ? status[poolType].m_elementsInUse : -1;
    }
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }
    // The next report of uagate to the service (its record).
    static bool report(sCCScanSipEtsiReqResp& out, int timeoutMs = 30000)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0x1000064) != VytSuccess)
            return false;
        const bool ok = msg.length == static_cast<int32_t>(sizeof(cUceInfoRequest));
        if (ok)
            std::memcpy(&out, static_cast<const char*>(msg.data) + offsetof(cUceInfoRequest, m_data), sizeof out);
        std::free(msg.data);
        return ok;
    }
    // A message of the service to uagate.
    static void order(int32_t type, const std::string& key, int32_t expires, const char* event)
    {
        cUceInfoRequest r;
        r.m_msgClass = 126;
        r.m_InfoType = REQ_CCS_SCAN;
        sCCScanSipEtsiReqResp& m = r.m_data.m_ccScan;
        m.m_reqRespType = type;
        m.m_svcType = 3;
        std::strncpy(m.m_callId, key.c_str(), sizeof m.m_callId - 1);
        m.m_expires = expires;
        std::strncpy(m.m_event, event, sizeof m.m_event - 1);
        m.m_eventLen = static_cast<uint32_t>(std::strlen(m.m_event));
        VytComMsg_t msg{0x1000064, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof r), &r};
        ASSERT_EQ(VytComSendMessage("uagate_G1", &msg, 2), VytSuccess) << ___VytErrno;
    }

    static inline std::string s_dir;
    static inline uint16_t s_port = 0;
    static inline pid_t s_node = -1;
};
} // namespace

TEST_F(UagateServiceNode, CallCompletionSubscriptionIsServedOnTheWire)
{
    const int scans = inUse(DYN_SHM_CC_SCAN);
    const int subscriptions = inUse(DYN_SHM_SUBSCRIPTION);
    const int dialogs = inUse(DYN_SHM_DIALOG_BASE);
    ASSERT_GE(scans, 0);
    cPhone phone(s_port);
    const std::string self = "127.0.0.1:" + std::to_string(phone.port());
    const std::string node = "127.0.0.1:" + std::to_string(s_port);
    phone.send("SUBSCRIBE sip:6001@" + node + " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP " + self + ";branch=z9hG4bKccwire1\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:6050@" + self + ">;tag=ccw1\r\n"
               "To: <sip:6001@" + node + ">\r\n"
               "Call-ID: ccwire1@127.0.0.1\r\n"
               "CSeq: 1 SUBSCRIBE\r\n"
               "Contact: <sip:6050@" + self + ">\r\n"
               "Event: CCBS\r\n"
               "Expires: 600\r\n"
               "Content-Length: 0\r\n\r\n");
    sCCScanSipEtsiReqResp r{};
    ASSERT_TRUE(report(r)) << readFile(s_dir + "/log/vytnode.log");
    EXPECT_EQ(r.m_reqRespType, eCCSReSubscribeInd);
    EXPECT_EQ(r.m_expires, 600);
    EXPECT_STREQ(r.m_event, "CCBS");
    const std::string key(r.m_callId, strnlen(r.m_callId, sizeof r.m_callId));
    ASSERT_EQ(key.size(), 18u);
    EXPECT_EQ(inUse(DYN_SHM_CC_SCAN), scans + 1);

    order(eCCSReAck, key, 0, "");
    const std::string accepted = phone.receive();
    ASSERT_EQ(accepted.substr(0, 11), "SIP/2.0 202") << accepted;
    EXPECT_EQ(header(accepted, "Expires"), "600");

    order(eCCSReResponse, key, 600, "CCBS");
    std::string notify = phone.receive();
    ASSERT_EQ(notify.substr(0, 7), "NOTIFY ") << notify;
    EXPECT_EQ(header(notify, "Subscription-State"), "active");
    phone.send(okTo(notify));

    order(eCCSReResponse, key, 0, "CCBS");
    notify = phone.receive();
    ASSERT_EQ(notify.substr(0, 7), "NOTIFY ") << notify;
    EXPECT_EQ(header(notify, "Subscription-State"), "terminated");
    phone.send(okTo(notify));

    EXPECT_TRUE(waitFor([&] { return inUse(DYN_SHM_CC_SCAN) == scans; }));
    EXPECT_TRUE(waitFor([&] { return inUse(DYN_SHM_SUBSCRIPTION) == subscriptions; }));
    EXPECT_TRUE(waitFor([&] { return inUse(DYN_SHM_DIALOG_BASE) == dialogs; }, 30000))
        << "dialogs in use: " << inUse(DYN_SHM_DIALOG_BASE) << ", before: " << dialogs;
}

// A phone's hunt-group make-busy key on the wire: the hunt-group service
// (the test process) gets the toggle message, its answer brings the 200 and
// the NOTIFY, the phone's unsubscription ends it and the pools are back.
TEST_F(UagateServiceNode, FeatureToggleSubscriptionIsServedOnTheWire)
{
    const int toggles = inUse(DYN_SHM_TOGGLE_APP);
    const int subscriptions = inUse(DYN_SHM_SUBSCRIPTION);
    const int dialogs = inUse(DYN_SHM_DIALOG_BASE);
    cPhone phone(s_port);
    const std::string self = "127.0.0.1:" + std::to_string(phone.port());
    const std::string node = "127.0.0.1:" + std::to_string(s_port);
    auto subscribe = [&](int cseq, int expires, const std::string& toTag) {
        return "SUBSCRIBE sip:*71@" + node + " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP " + self + ";branch=z9hG4bKtgwire" + std::to_string(cseq) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:7001@" + self + ">;tag=tgw1\r\n"
               "To: <sip:*71@" + node + ">" + (toTag.empty() ? std::string() : ";tag=" + toTag) + "\r\n"
               "Call-ID: tgwire1@127.0.0.1\r\n"
               "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
               "Contact: <sip:7001@" + self + ">\r\n"
               "Event: keyset-toggle;toggle\r\n"
               "Accept: application/keyset-toggle+xml\r\n"
               "Expires: " + std::to_string(expires) + "\r\n"
               "Content-Length: 0\r\n\r\n";
    };
    phone.send(subscribe(1, 3600, ""));
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 30000, SRS_TOGGLE_MSG), VytSuccess)
        << readFile(s_dir + "/log/vytnode.log");
    sToggleMessage req{};
    ASSERT_EQ(msg.length, static_cast<int32_t>(sizeof req));
    std::memcpy(&req, msg.data, sizeof req);
    std::free(msg.data);
    EXPECT_EQ(req.m_subIndex, 4711);
    EXPECT_EQ(req.m_serviceId, 124);
    EXPECT_EQ(req.m_node, 1) << "the instance of alias uagate_G1";
    EXPECT_STREQ(req.m_pilotDn, "7900");
    EXPECT_EQ(inUse(DYN_SHM_TOGGLE_APP), toggles + 1);

    sToggleMessage answer = req;
    answer.m_status = 0x02;
    answer.m_result = 1;
    VytComMsg_t out{SRS_TOGGLE_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof answer), &answer};
    ASSERT_EQ(VytComSendMessage("uagate_G1", &out, 2), VytSuccess);
    const std::string ok = phone.receive();
    ASSERT_EQ(ok.substr(0, 11), "SIP/2.0 200") << ok;
    const std::string to = header(ok, "To");
    const std::string toTag = to.substr(to.find(";tag=") + 5);
    std::string notify = phone.receive();
    ASSERT_EQ(notify.substr(0, 7), "NOTIFY ") << notify;
    EXPECT_NE(notify.find("kt-state=\"invoked\""), std::string::npos) << notify;
    phone.send(okTo(notify));

    phone.send(subscribe(2, 0, toTag));
    const std::string ended = phone.receive();
    ASSERT_EQ(ended.substr(0, 11), "SIP/2.0 200") << ended;
    EXPECT_EQ(header(ended, "Expires"), "0");
    notify = phone.receive();
    ASSERT_EQ(notify.substr(0, 7), "NOTIFY ") << notify;
    EXPECT_EQ(header(notify, "Subscription-state"), "terminated");
    phone.send(okTo(notify));

    EXPECT_TRUE(waitFor([&] { return inUse(DYN_SHM_TOGGLE_APP) == toggles; }));
    EXPECT_TRUE(waitFor([&] { return inUse(DYN_SHM_SUBSCRIPTION) == subscriptions; }));
    EXPECT_TRUE(waitFor([&] { return inUse(DYN_SHM_DIALOG_BASE) == dialogs; }, 30000))
        << "dialogs in use: " << inUse(DYN_SHM_DIALOG_BASE) << ", before: " << dialogs;
}
