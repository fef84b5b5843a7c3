// The SIP limits of the node that `make run` writes (scripts/run-node.sh,
// sized by scripts/node-sizing.sh from the machine's cores and memory): a
// new node carries 200 calls/s of calls of 1 s on any machine of 2 cores and
// 2 GB or more, a larger machine gets larger limits, and limits an operator
// set are kept. The node program is a stand-in that ends at once.
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The store's "key = value" lines.
std::map<std::string, long> settings(const std::string& file)
{
    std::map<std::string, long> out;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
    {
        const std::size_t eq = line.find(" = ");
        if (eq != std::string::npos && line[0] != '#')
            out[line.substr(0, eq)] = std::strtol(line.c_str() + eq + 3, nullptr, 0);
    }
    return out;
}

class NodeSizing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("nodesizing.");
        // A build directory whose node program ends at once.
        std::filesystem::create_directories(m_dir + "/build/bin");
        const std::string node = m_dir + "/build/bin/vytnode";
        std::ofstream(node) << "#!/bin/sh\nexit 0\n";
        ::chmod(node.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Runs run-node.sh for the node directory with the machine's cores and
    // memory given (empty: this machine's); its exit status.
    int runNode(const std::string& nodeDir, const std::string& cores, const std::string& memMb)
    {
        std::string cmd = "RUN_NODE_DIR='" + nodeDir + "' SIP_PORT=5999 ";
        if (!cores.empty())
            cmd += "SIZING_CORES=" + cores + " SIZING_MEM_MB=" + memMb + " ";
        cmd += "bash '" SW_SOURCE_DIR "/scripts/run-node.sh' '" + m_dir + "/build' > '" + m_dir + "/run.out' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string m_dir;
};

// Calls of 1 s at 200 calls/s: 600 calls in progress with those being
// released, two SIP contexts each; the queues take a burst of 20 s.
TEST_F(NodeSizing, ANewNodeCarries200CallsASecondOnEveryMachine)
{
    struct sMachine
    {
        const char* cores;
        const char* memMb;
    };
    const sMachine machines[] = {{"2", "2048"}, {"4", "8192"}, {"16", "65536"}, {"", ""}};
    long calls[4] = {};
    int i = 0;
    for (const sMachine& m : machines)
    {
        const std::string node = m_dir + "/node" + std::to_string(i);
        ASSERT_EQ(runNode(node, m.cores, m.memMb), 0) << readFile(m_dir + "/run.out");
        std::map<std::string, long> s = settings(node + "/etc/config");
        const std::string what = std::string("cores ") + (*m.cores != 0 ? m.cores : "of this machine");
        // Calls of 5 s at 200 calls/s and more: two contexts a call, from the
        // serving instance's half of the pool.
        EXPECT_GE(s["Quv/Sip/sip_max_calls"], 2 * 2 * 200 * (5 + 2)) << what;
        EXPECT_GE(s["Quv/Sip/sip_max_transactions"], s["Quv/Sip/sip_max_calls"]) << what;
        EXPECT_GE(s["Quv/Sip/max_message_queue_size"], 200 * 20) << what;
        EXPECT_GE(s["Quv/Sip/NumberOfProcessThread"], 2) << what;
        calls[i++] = s["Quv/Sip/sip_max_calls"];
    }
    // More cores, more calls.
    EXPECT_LT(calls[0], calls[1]);
    EXPECT_LT(calls[1], calls[2]);
}

// A machine short of memory gets fewer calls than its cores would carry.
TEST_F(NodeSizing, ShortMemoryLowersTheLimits)
{
    ASSERT_EQ(runNode(m_dir + "/big", "16", "65536"), 0) << readFile(m_dir + "/run.out");
    ASSERT_EQ(runNode(m_dir + "/small", "16", "2048"), 0) << readFile(m_dir + "/run.out");
    EXPECT_LT(settings(m_dir + "/small/etc/config")["Quv/Sip/sip_max_calls"],
              settings(m_dir + "/big/etc/config")["Quv/Sip/sip_max_calls"]);
}

// A limit the operator set stays as it is at the next start.
TEST_F(NodeSizing, ALimitSetByTheOperatorIsKept)
{
    const std::string node = m_dir + "/node";
    std::filesystem::create_directories(node + "/etc");
    std::ofstream(node + "/etc/config") << "Quv/Sip/sip_max_calls = 123456\n";
    ASSERT_EQ(runNode(node, "2", "2048"), 0) << readFile(m_dir + "/run.out");
    std::map<std::string, long> s = settings(node + "/etc/config");
    EXPECT_EQ(s["Quv/Sip/sip_max_calls"], 123456);
    EXPECT_GT(s["Quv/Sip/max_message_queue_size"], 0);
}

// Rates whose calls the SIP store cannot hold (two context ranges of
// 262,144) are sized to what it holds, with a note: such a node starts.
TEST_F(NodeSizing, ANodeSizedForAHighRateFitsTheStore)
{
    constexpr long kStoreCalls = 2 * 262144;
    struct sCase
    {
        const char* rate;
        bool capped;
    } const cases[] = {{"200", false},   {"2000", false},  {"6000", false},
                       {"10000", false}, {"30000", true}, {"50000", true}};
    long before = 0;
    for (const sCase& c : cases)
    {
        const std::string out = m_dir + "/sizing." + c.rate;
        const std::string cmd = std::string("bash '" SW_SOURCE_DIR "/scripts/node-sizing.sh' -r ") + c.rate +
                                " -d 1000 > '" + out + "' 2> '" + out + ".err'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.rate;
        std::map<std::string, long> s = settings(out);
        const long calls = s["Quv/Sip/sip_max_calls"];
        EXPECT_LE(calls, kStoreCalls) << c.rate;
        EXPECT_GE(calls, before) << c.rate;
        EXPECT_GE(s["Quv/Sip/sip_max_transactions"], calls) << c.rate;
        EXPECT_EQ(calls == kStoreCalls, c.capped) << c.rate;
        EXPECT_EQ(readFile(out + ".err").find("the SIP store holds 524288") != std::string::npos, c.capped)
            << c.rate;
        before = calls;
    }
}
} // namespace
