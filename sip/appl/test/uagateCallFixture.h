// Calls end to end: a node of the transport process, uagate and callcored
// started by vytnode on loopback, and sipp processes playing the phones of
// subscribers 2001-2004. The fixture starts one node per test program; the
// helpers read what sipp sent and received and the pools of uagate.
#pragma once

#include <gtest/gtest.h>

#include "VytTestDirs.h"
#include "XlaSeed.h"
#include "sipDynShmStatus.h"
#include "uagateNodeHarness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace uagatecall
{
using uagatenode::freePort;
using uagatenode::readFile;

// Elements in use of every pool type of uagate, as the dump mode reads them.
using tPoolCounts = std::array<int32_t, DYN_SHM_NUM_FREE_LIST_TYPES>;

// One sipp process running in the background.
struct sSipp
{
    pid_t pid = -1;
    std::string out;      // its standard output and error
    std::string messages; // every message it sent and received
};

class UagateCall : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startCallNode(""); }
    static void TearDownTestSuite() { uagatenode::stopNode(s_node); }

    // Starts the node with the common configuration plus the lines of
    // extraConfig ("key = value\n" each): a fixture of its own calls it
    // from its SetUpTestSuite to run calls under other settings.
    static void startCallNode(const std::string& extraConfig)
    {
        s_dir = vyttest::makeTempDirForProcess("uagatecall.");
        std::filesystem::create_directories(s_dir + "/etc");
        std::filesystem::create_directories(s_dir + "/data");
        std::filesystem::create_directories(s_dir + "/callp/lib/services");
        s_port = freePort();
        ASSERT_NE(s_port, 0);
        for (uint16_t& port : s_phonePort)
        {
            port = freePort();
            ASSERT_NE(port, 0);
        }
        std::ofstream(s_dir + "/etc/node.conf")
            << "node 1\nshutdown-timeout 8000\n"
            << "program ttudProc1 " << TRANSPORT_PROGRAM << "\nalias ttudGroup1 backup ttudProc1\n"
            << "program uce1 " << CALLCORED_PROGRAM << " -a ucebk1\n"
            << "alias ucebk1 backup uce1\nalias ucerr roundrobin ucebk1\n"
            << "program uagate11 " << UAGATE_PROGRAM << " -i 11 -a uagate_G1\n"
            << "alias uagate_G1 backup uagate11 uagate12@2\n";
        std::ofstream(s_dir + "/etc/config") << "Vyt/Trace/UAGATE = 0xffff\n"
                                             << "Vyt/Trace/UCE = 0xffff\n"
                                             << "Quv/Sip/IpPort = " << s_port << "\n"
                                             << "SipAddress/1/IPv4 = 127.0.0.1\n"
                                             << "SipAddress/Failover = VytFalse\n"
                                             << "Quv/Main/Cluster = VytFalse\n"
                                             << "Quv/Sip/NumberOfProcessThread = 2\n"
                                             << "Quv/Sip/sip_max_calls = 200\n"
                                             << uagatenode::keyBaseLine() << extraConfig;
        std::filesystem::copy_file(MEDIASRV_PLUGIN, s_dir + "/callp/lib/services/libmediasrv.so");
        seedSubscribers();
        ::setenv("QUV_HOME", s_dir.c_str(), 1);
        s_node = uagatenode::startNode(s_dir);
        ASSERT_GT(s_node, 0);
        ASSERT_TRUE(uagatenode::waitReady("uce1")) << readFile(s_dir + "/log/vytnode.log");
        ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
        sipSetShmKeyBase(uagatenode::ownKeyBase());
    }

    // Subscribers 2001-2004 in the translation and subscriber data, each
    // phone at a loopback port of its own: 2001 calls from its port, the
    // others are reached at theirs.
    static void seedSubscribers()
    {
        const std::string seed = s_dir + "/subscribers.seed";
        std::ofstream out(seed);
        for (int n = 0; n < kPhones; ++n)
        {
            const int number = 2001 + n;
            out << "endpoint " << n + 1 << " 8 auth=1 public=" << number << " sub=" << number << "\n"
                << "alias " << number << " " << n + 1 << "\n"
                << "contact " << n + 1 << " " << n + 1 << " 127.0.0.1 " << s_phonePort[n] << "\n"
                << "subscriber " << number << " " << number << "\n";
        }
        out << "code 0 2 endpoint 0 4 4\n";
        out.close();
        ::setenv("XLA_DB_FILE", (s_dir + "/data/translation.db").c_str(), 1);
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        std::string error;
        ASSERT_EQ(XLA::xlaSeedFile(seed, error), 0) << error;
        ::unsetenv("XLA_DB_FILE");
        ::unsetenv("DAL_DB_FILE");
    }

    static tPoolCounts poolCounts()
    {
        tPoolCounts counts{};
        const sDynShmStatus* status = dynShmStatusForReader();
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            counts[i] = status[i].m_elementsInUse;
        return counts;
    }

    static std::string describe(const tPoolCounts& counts)
    {
        std::string text;
        for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
            text += std::string(dynShmStr[i]) + "=" + std::to_string(counts[i]) + " ";
        return text;
    }

    // Waits (bounded) until every pool is back to its count: the calls'
    // objects are freed a little after the last message on the wire.
    static bool poolsBackTo(const tPoolCounts& before)
    {
        for (int waited = 0; waited < 10000; waited += 20)
        {
            if (poolCounts() == before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Starts sipp on the scenario from its own port, in the background.
    static sSipp startSipp(const char* scenario, const char* name, uint16_t ownPort, const std::string& extra,
                           int sippSeconds)
    {
        sSipp run;
        run.out = s_dir + "/" + name + ".out";
        run.messages = s_dir + "/" + name + ".msg";
        std::filesystem::remove(run.messages);
        const std::string cmd = uagatenode::sippCommand(
            std::string(UAGATE_SIPP_DIR) + "/" + scenario, ownPort, s_port, run.out,
            "-mp " + std::to_string(freePort()) + " -trace_msg -message_file " + run.messages + " " + extra,
            sippSeconds, sippSeconds + 10);
        run.pid = ::fork();
        if (run.pid == 0)
        {
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return run;
    }

    // Waits for the sipp run to end; its exit status, -1 when it had to be
    // killed.
    static int finish(sSipp& run, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            int status = 0;
            if (::waitpid(run.pid, &status, WNOHANG) == run.pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
        return -1;
    }

    // Waits until something listens on the UDP port of the callee.
    static bool listening(uint16_t port)
    {
        for (int waited = 0; waited < 10000; waited += 20)
        {
            const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
            ::close(s);
            if (taken)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static std::string logs()
    {
        return "--- vytnode.log\n" + readFile(s_dir + "/log/vytnode.log") + "--- uagate.trc (tail)\n" +
               tail(readFile(s_dir + "/log/uagate.trc")) + "--- callcored trace (tail)\n" +
               tail(readFile(s_dir + "/log/callcored.trc"));
    }
    static std::string tail(const std::string& text)
    {
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }

    static inline std::string s_dir;
    static inline pid_t s_node = -1;
    static inline uint16_t s_port = 0;
    static constexpr int kPhones = 4;
    // The SIP port of the phone of 2001 + i.
    static inline uint16_t s_phonePort[kPhones] = {};
};

// The messages of one side's message log whose first line starts with the
// text (a request's method or a response's "SIP/2.0 <code>").
inline std::vector<std::string> messagesStartingWith(const std::string& log, const std::string& start)
{
    std::vector<std::string> found;
    std::size_t pos = 0;
    while ((pos = log.find("\n" + start, pos)) != std::string::npos)
    {
        const std::size_t end = log.find("\n-----", pos);
        found.push_back(log.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
        pos += start.size();
    }
    return found;
}

// The value of a header line of a message ("" when it has none).
inline std::string header(const std::string& msg, const std::string& name)
{
    const std::regex line("(^|\n)" + name + ":[ \t]*([^\r\n]*)", std::regex::icase);
    std::smatch m;
    return std::regex_search(msg, m, line) ? m[2].str() : std::string();
}

inline std::string tagOf(const std::string& value)
{
    const std::regex tag(";tag=([^;> \t]+)");
    std::smatch m;
    return std::regex_search(value, m, tag) ? m[1].str() : std::string();
}
} // namespace uagatecall
