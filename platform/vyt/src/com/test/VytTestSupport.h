// Test support: a fresh node directory per test, peer processes, and waiting
// for messages with a time-out instead of sleeping.
#pragma once

#include "VytCom.h"
#include "VytNm.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vyt::test
{
struct sReceived
{
    int rc = VytFailure;
    int err = 0;
    int32_t type = 0;
    std::string body;
    VytComMsgInfo_t info{};
};

inline sReceived receiveFor(int timeoutMs, int32_t type = 0)
{
    sReceived r;
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    r.rc = VytComReceiveMessage(&msg, &r.info, 1, timeoutMs, type);
    r.err = VytErrno;
    if (r.rc == VytSuccess)
    {
        r.type = msg.type;
        r.body.assign(buffer.data(), static_cast<size_t>(msg.length));
    }
    return r;
}

// Message types of the test peer: its hello ("<name>:<restarted>") and the
// node events it passes on.
constexpr int32_t TYPE_HELLO = 1;
constexpr int32_t TYPE_NODE_EVENT = 2;

// The whole text of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Hellos of test peers awaited by name; a hello of another peer that comes
// first is kept until that one is awaited.
class cHellos
{
public:
    // The pid and restart indicator of the named peer; {0, -1} (and a
    // test failure) when it does not say hello in time.
    std::pair<int, int> await(const std::string& name)
    {
        if (auto it = m_early.find(name); it != m_early.end())
        {
            const auto found = it->second;
            m_early.erase(it);
            return found;
        }
        for (;;)
        {
            const sReceived r = receiveFor(10000, TYPE_HELLO);
            if (r.rc != VytSuccess)
            {
                ADD_FAILURE() << "no hello from " << name;
                return {0, -1};
            }
            const auto colon = r.body.find(':');
            const std::string who = r.body.substr(0, colon);
            const std::pair<int, int> found{r.info.senderPid, std::atoi(r.body.c_str() + colon + 1)};
            if (who == name)
                return found;
            m_early[who] = found;
        }
    }

    void clear() { m_early.clear(); }

private:
    std::map<std::string, std::pair<int, int>> m_early;
};

inline int sendText(const char* dest, int32_t type, const std::string& text)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
    return VytComSendMessage(dest, &msg, 2);
}

// A node directory of its own (mkdtemp) for one test, and the test process
// registered in it as "tester". The directory's name carries the test
// process's pid, so that one left by a test killed on its time-out is removed
// by the next test that makes one.
class cNodeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDir("vytnode-");
        ASSERT_FALSE(m_dir.empty());
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_RUN_DIR");
        ::unsetenv("VYT_LOG_DIR");
        ::unsetenv("VYT_NODE_FILE");
        ::unsetenv("VYT_NODE_ID");
        ::unsetenv("VYT_RESTARTED");
        ::setenv("VYT_LOGICAL_NAME", "tester", 1);
        if (m_register)
        {
            VytComRegInfo_t reg{};
            ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
            ASSERT_STREQ(reg.logicalName, "tester");
        }
    }

    void TearDown() override
    {
        for (pid_t pid : m_children)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        VytComUnregister();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Starts a process with the node's environment; its own logical name is
    // given by the environment when name is not empty. The arguments and the
    // environment are made before the fork: the child of a process with
    // threads may only call what is safe after a fork (no allocation, no
    // setenv) until it runs the program.
    pid_t spawn(const std::vector<std::string>& argv, const std::string& name = "")
    {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const std::string own = "VYT_LOGICAL_NAME=" + name;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "VYT_LOGICAL_NAME=", 17) != 0)
                env.push_back(*e);
        if (!name.empty())
            env.push_back(const_cast<char*>(own.c_str()));
        env.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        m_children.push_back(pid);
        return pid;
    }

    // Starts the test peer and waits for its hello.
    pid_t startPeer(const std::string& mode, const std::string& name)
    {
        const pid_t pid = spawn({VYT_TEST_PEER, mode, name, "tester"}, name);
        const sReceived hello = receiveFor(30000, 1);
        EXPECT_EQ(hello.rc, VytSuccess) << "no hello from " << name << ", errno " << hello.err;
        EXPECT_STREQ(hello.info.senderName, name.c_str());
        return pid;
    }

    void killAndReap(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::erase(m_children, pid);
    }

    std::string m_dir;
    bool m_register = true;
    std::vector<pid_t> m_children;
};
} // namespace vyt::test
