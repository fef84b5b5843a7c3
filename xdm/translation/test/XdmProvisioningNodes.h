// Provisioning processes under vytnode for tests across processes: one node,
// or two paired loopback nodes, each running the test handler with the
// models of the model factory (XdmN on node N, its own database and
// translation file); the tester registers under a name of its choice, sends
// commands as the management side does and waits for their answers, and
// reads a node's database and translation data as another process of that
// node would.
#pragma once

#include "DalDb.h"
#include "ShmCachedTbl.h"
#include "ShmRuntimeFiles.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTestPorts.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmHandlerBase.h"
#include "XdmPlatform.h"
#include "XdmRoutingFixture.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace provnodes
{
template <typename F>
bool waitFor(F pred, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The message of a model command: categories from 31 on are numbered three
// places further.
inline int32_t commandMessage(int32_t category, XdmCommandCategoryEnum operation)
{
    const int32_t index = 7 * (category >= 31 ? category + 3 : category) + static_cast<int32_t>(operation);
    return XDM::XDM_MSG_COMMAND_BASE + index;
}

template <class TRecord>
std::vector<unsigned char> imageOf(const TRecord& record)
{
    std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), TRecord::IMAGE_SIZE);
    return image;
}

// A node's translation file as the translation look-ups of the calling
// thread read it, while the object lives. The look-ups answer from memory
// and see another process's commit a millisecond after it at the latest
// (DalAnswered.h): a look-up made right after a command's answer waits out
// that millisecond, as any call arriving later than it would.
class cTranslationOf
{
public:
    explicit cTranslationOf(const std::string& dir)
    {
        XLA::xlaSetDbPath(dir + "/data/translation.db");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~cTranslationOf() { XLA::xlaSetDbPath(""); }
    cTranslationOf(const cTranslationOf&) = delete;
    cTranslationOf& operator=(const cTranslationOf&) = delete;
};

class cProvisioningNodes : public ::testing::Test
{
protected:
    // Starts the nodes (1, or 2 paired) and registers this process as
    // `tester` on node 1 once every handler answers; `settings` go into each
    // node's configuration ("key = value" lines).
    void start(int nodes, const char* tester, const std::string& settings = "")
    {
        m_nodes = nodes;
        const uint16_t port = nodes > 1 ? vyttest::reservedPort() : 0;
        ASSERT_TRUE(nodes == 1 || port != 0);
        for (int n = 1; n <= nodes; ++n)
        {
            std::string& dir = m_dir[n - 1];
            dir = vyttest::makeTempDirForProcess("xdmnodes.");
            std::filesystem::create_directories(dir + "/etc");
            std::ofstream config(dir + "/etc/config");
            config << "Quv/Xdm/Alias = Xdm\n";
            for (const auto& [key, value] : routingtest::routeSettings())
                config << key << " = " << value << "\n";
            config << settings;
            std::ofstream node(dir + "/etc/node.conf");
            node << "node " << n << "\nshutdown-timeout 5000\n";
            if (nodes > 1)
                node << (n == 1 ? "listen" : "partner") << " 127.0.0.1:" << port << "\n"
                     << "secret xdm-nodes-secret-81d2c7\n";
            node << "program Xdm" << n << " norestart " << XDM_TEST_HANDLER << " -executable xdm_test_handler -id Xdm"
                 << n << (nodes > 1 ? " -breadth 2" : "") << " -cache create\n";
            if (nodes > 1)
                node << "alias Xdm" << 3 - n << " roundrobin Xdm" << 3 - n << "@" << 3 - n << "\n";
        }
        for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_NODE_ID",
                              "VYT_LOGICAL_NAME", "XDM_TEST_HANDLER_RESULT"})
            ::unsetenv(v);
        for (int n = 1; n <= nodes; ++n)
        {
            const std::string& dir = m_dir[n - 1];
            m_node[n - 1] = ::fork();
            if (m_node[n - 1] == 0)
            {
                ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
                ::setenv("QUV_HOME", dir.c_str(), 1);
                ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
                ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ASSERT_GT(m_node[n - 1], 0);
        }
        ::setenv("VYT_NODE_DIR", m_dir[0].c_str(), 1);
        ::setenv("QUV_HOME", m_dir[0].c_str(), 1);
        XDMI::ShmRuntimeFileName::forgetShmDir();
        if (nodes > 1)
            ASSERT_TRUE(waitFor(
                [this] {
                    return readText(m_dir[0] + "/run/aliases").find("partner 2 up") != std::string::npos &&
                           readText(m_dir[1] + "/run/aliases").find("partner 1 up") != std::string::npos;
                },
                30000))
                << "the pair link did not come up";
        else
            ASSERT_TRUE(waitFor([] { return queueUp("Xdm1"); }, 30000)) << "the handler did not come up";
        ::setenv("VYT_LOGICAL_NAME", tester, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        m_registered = true;
        for (int n = 1; n <= nodes; ++n)
            ASSERT_TRUE(waitFor([&] { return settled(n, 500); }, 30000)) << handler(n);
    }
    void TearDown() override
    {
        XDM::ShmCachedTbl::detach();
        if (m_registered)
            VytComUnregister();
        ::unsetenv("VYT_LOGICAL_NAME");
        for (pid_t& node : m_node)
            if (node > 0)
            {
                ::kill(node, SIGTERM);
                ::waitpid(node, nullptr, 0);
                node = -1;
            }
    }

    // The handler of node n as this process addresses it.
    static std::string handler(int n) { return n == 1 ? "Xdm1" : "Xdm2@2"; }

    static bool queueUp(const char* name)
    {
        VytComQueueInfo_t qi{};
        return VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE;
    }
    // True when node n's handler answered a status request within the wait:
    // it has dispatched everything this process sent it before.
    static bool settled(int n, int waitMs = 10000)
    {
        const std::string to = handler(n);
        VytComMsg_t request{XDM::XDM_MSG_STATUS_UPDATE, 0, 0, const_cast<char*>("")};
        if (VytComSendMessage(to.c_str(), &request, 2) != VytSuccess)
            return false;
        VytComMsg_t msg{0, 0, 0, nullptr};
        if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, XDM::XDM_MSG_STATUS_UPDATE) != VytSuccess)
            return false;
        std::free(msg.data);
        return true;
    }
    // Sends a message without waiting for anything.
    static bool post(int n, int32_t message, const std::vector<unsigned char>& image)
    {
        const std::string to = handler(n);
        VytComMsg_t msg{message, 0, static_cast<int32_t>(image.size()), const_cast<unsigned char*>(image.data())};
        return VytComSendMessage(to.c_str(), &msg, 2) == VytSuccess;
    }
    // The next message of the type within the wait; its body.
    static bool receive(int32_t type, std::vector<unsigned char>& body, int waitMs)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        if (VytComReceiveMessage(&msg, nullptr, 2, waitMs, type) != VytSuccess)
            return false;
        body.assign(static_cast<unsigned char*>(msg.data), static_cast<unsigned char*>(msg.data) + msg.length);
        std::free(msg.data);
        return true;
    }
    // A command to node n's handler, answered as the management side gets
    // it: the result (-1 no answer); its text in m_reply. Other messages of
    // the command's type that come first (a process the command tells of
    // its change) are kept in m_sameType. The handler answers once it has
    // ended the command: what it wrote is there to read.
    int command(int n, int32_t category, XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image)
    {
        const int32_t message = commandMessage(category, operation);
        m_reply.clear();
        m_sameType.clear();
        if (!post(n, message, image))
            return -1;
        std::vector<unsigned char> body;
        XdmAck_t ack;
        for (;;)
        {
            if (!receive(message, body, 20000))
                return -1;
            if (ack.set(body.data(), static_cast<int>(body.size())))
                break;
            m_sameType.push_back(body);
        }
        m_reply = ack.m_returnMessage;
        return ack.m_returnCode;
    }
    template <class TRecord>
    int command(int n, int32_t category, XdmCommandCategoryEnum operation, const TRecord& record)
    {
        return command(n, category, operation, imageOf(record));
    }

    // Statements on node n's database, as another process of the node.
    void sql(int n, const std::string& statement)
    {
        onDatabase(n, [&](XDM::XdmDatabaseServer& database, XDM::XdmPlatform& platform) {
            EXPECT_GE(database.executeBound(platform, statement.c_str(), "", {}), 0) << statement;
            EXPECT_EQ(database.commit(platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        });
    }
    int32_t count(int n, const std::string& statement)
    {
        int32_t value = -1;
        onDatabase(n, [&](XDM::XdmDatabaseServer& database, XDM::XdmPlatform&) {
            EXPECT_EQ(database.retrieveCount(value, statement.c_str()), XDM_CAT_SUCCESS) << statement;
        });
        return value;
    }
    void onDatabase(int n, const std::function<void(XDM::XdmDatabaseServer&, XDM::XdmPlatform&)>& work)
    {
        DAL::dalSetDbPath(m_dir[n - 1] + "/data/node.db");
        {
            XDM::XdmDatabaseServer database;
            XDM::XdmPlatform platform;
            int reconnect = 0;
            short mode = 1;
            if (database.initialize(reconnect, mode))
                work(database, platform);
            else
                ADD_FAILURE() << "node " << n << "'s database";
        }
        DAL::dalSetDbPath("");
    }

    int m_nodes = 0;
    std::string m_dir[2];
    pid_t m_node[2] = {-1, -1};
    bool m_registered = false;
    std::string m_reply;
    std::vector<std::vector<unsigned char>> m_sameType;
};
} // namespace provnodes
