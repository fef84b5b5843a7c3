// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Helpers of the tests that run uagate under vytnode with real processes:
// free loopback ports, the node's own IPC key range, the node started and
// stopped, a program's queue waited for, sipp run against the node.
// The including program defines VYTNODE_PROGRAM and SIPP_PROGRAM.
#pragma once

#include "ShmCachedTbl.h"
#include "ShmRuntimeFiles.h"
#include "VytCom.h"
#include "VytTestKeyRange.h"
#include "VytTestPorts.h"
#include "sipShm.h"
#include "sipShmTestRange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace uagatenode
{
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace lines of every uagate instance of a node directory (each writes
// log/uagate<instance key>.trc), merged in the order of their time stamps as
// one file shared by the instances would hold them; a line without a stamp
// (the rest of a traced message) stays with the line before it.
inline std::string uagateTraces(const std::string& dir)
{
    const auto stamped = [](const std::string& text, std::size_t at) {
        static const char form[] = "dddd-dd-dd dd:dd:dd.dddddd ";
        for (std::size_t i = 0; i + 1 < sizeof form; ++i)
        {
            const char c = at + i < text.size() ? text[at + i] : '\0';
            if (form[i] == 'd' ? (c < '0' || c > '9') : c != form[i])
                return false;
        }
        return true;
    };
    struct sTrace
    {
        std::string text;
        std::size_t at = 0;
    };
    std::vector<sTrace> traces;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir + "/log", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.size() > 10 && name.compare(0, 6, "uagate") == 0 && name.compare(name.size() - 4, 4, ".trc") == 0 &&
            name.find_first_not_of("0123456789", 6) == name.size() - 4)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        traces.push_back({readFile(dir + "/log/" + name), 0});
    // One record: a stamped line and the unstamped lines after it.
    const auto recordEnd = [&](const sTrace& t) {
        std::size_t end = t.at;
        do
        {
            const std::size_t nl = t.text.find('\n', end);
            end = nl == std::string::npos ? t.text.size() : nl + 1;
        } while (end < t.text.size() && !stamped(t.text, end));
        return end;
    };
    std::string merged;
    for (;;)
    {
        sTrace* next = nullptr;
        for (sTrace& t : traces)
            if (t.at < t.text.size() &&
                (next == nullptr || t.text.compare(t.at, 26, next->text, next->at, 26) < 0))
                next = &t;
        if (next == nullptr)
            return merged;
        const std::size_t end = recordEnd(*next);
        merged.append(next->text, next->at, end - next->at);
        next->at = end;
    }
}

// A port for a node's program, free (UDP and TCP) and kept for this test
// process while it runs: taken below the kernel's ephemeral range, so that no
// other process's connection is given it as its source port before the
// program binds it. 0 when none is free.
inline uint16_t freePort() { return vyttest::reservedPort(); }

using vyttest::lockFreePort;
using vyttest::reservedPort;
using vyttest::reservedPorts;

using vyttest::socketInTables;

// Whether any socket of this network namespace is bound to the UDP port (on
// any address), read from the kernel's socket tables. Binding a probe socket
// to the port instead would hold it for a moment and could make the program
// that is about to bind it fail.
inline bool udpPortBound(uint16_t port)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    return socketInTables({"/proc/net/udp", "/proc/net/udp6"}, wanted);
}

// The IPC key base of this test process's nodes, so that parallel runs never
// share a segment; every segment and semaphore of it goes at the end. The
// ranges lie apart from those the store tests pick (top bit clear, bit 30
// set). The process id alone would give two test processes whose ids are
// equal modulo 2048 one range: the range is claimed as the store tests
// claim theirs (a one-byte segment at its last index, made exclusively; a
// claim whose maker died is taken over), one showing another process's
// segments is passed over, and the first free range from the process id
// on is taken. The claim goes with the range (removeOwnKeyRange); the next
// call claims again, the same range when it is still free.
inline uint32_t ownKeyBase()
{
    static uint32_t base = 0;
    // What test processes that ended before their clean-up left goes first.
    static const bool swept = (vyttest::sweepEndedNodeKeyRanges(), true);
    (void)swept;
    auto claimedHere = [](uint32_t b) {
        const int id = ::shmget(static_cast<key_t>(b | static_cast<uint32_t>(SIP_SHM_KEY_MAX_INDEX)), 0, 0);
        shmid_ds ds{};
        return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_cpid == ::getpid();
    };
    if (base != 0 && claimedHere(base))
        return base;
    const uint32_t saved = sipGetShmKeyBase();
    const uint32_t first = base != 0 ? (base >> 19) & 0x7FFu : static_cast<uint32_t>(::getpid()) & 0x7FFu;
    uint32_t found = 0;
    for (uint32_t i = 0; i < 0x800u && found == 0; ++i)
    {
        const uint32_t candidate = 0x40000000u | (((first + i) & 0x7FFu) << 19);
        if (candidate != base && (::shmget(static_cast<key_t>(candidate | 1u), 0, 0) >= 0 ||
                                  ::shmget(static_cast<key_t>(candidate | 3u), 0, 0) >= 0 ||
                                  ::semget(static_cast<key_t>(candidate | 400u), 0, 0) >= 0))
            continue;
        if (sipShmTestClaimRange(candidate))
            found = candidate;
    }
    sipSetShmKeyBase(saved);
    // With every range taken the process id's range is used unclaimed.
    base = found != 0 ? found : 0x40000000u | ((static_cast<uint32_t>(::getpid()) & 0x7FFu) << 19);
    return base;
}

inline std::string keyBaseLine()
{
    char line[64];
    std::snprintf(line, sizeof line, "Quv/Sip/ShmKeyBase = 0x%08x\n", ownKeyBase());
    return line;
}
// The head of etc/node.conf of a node running the transport process and
// uagate 11 in its group; the caller adds its own aliases.
inline std::string uagateNodeConf(const char* transportProgram, const char* uagateProgram)
{
    return std::string("node 1\nshutdown-timeout 8000\n") + "program ttudProc1 " + transportProgram +
           "\nalias ttudGroup1 backup ttudProc1\n" + "program uagate11 " + uagateProgram + " -i 11 -a uagate_G1\n" +
           "alias uagate_G1 backup uagate11 uagate12@2\n";
}

// Small provisioning tables: a test node registers a few contacts.
inline std::string provisioningTableSizes()
{
    return "Quv/Xdm/maxSipProcessTblSize = 16384\nQuv/Xdm/maxContactTblSize = 262144\n"
           "Quv/Xdm/maxDbUpdateQueueTblSize = 1048576\nQuv/Xdm/maxAssocEpTblSize = 65536\n"
           "Quv/Xdm/maxEpEncryptTblSize = 65536\nQuv/Xdm/maxAccessTokenTblSize = 65536\n";
}

// A small SIP store: a test node holds a few calls, lines and
// subscriptions. The tables that the call count does not size default to a
// full system's (200,000 QSIG calls, 20,000 keyset lines of ten
// applications each: some 400,000 dialogs), and making and clearing them is
// most of an instrumented uagate's start-up, about a CPU second. A setting
// given again later in the file (the test's own) is the one read.
inline std::string storeSizes()
{
    return "Quv/Sip/sipqsig_max_calls = 1000\nQuv/Sip/sip_max_KeysetDN = 100\n"
           "Quv/Sip/sip_max_CPU = 100\nQuv/Sip/sip_max_CPU_members = 1000\n"
           "Quv/Sip/sip_max_toggle_subscriptions = 500\n";
}

// The etc/config of such a node: uagate on that SIP port of loopback, no
// failover address, no cluster, two process threads, 200 calls, a small
// store, the test's own settings (extra) and the node's key base.
inline std::string uagateNodeConfig(uint16_t port, const std::string& extra = "")
{
    return "Vyt/Trace/SIP = 0x3\nQuv/Sip/IpPort = " + std::to_string(port) +
           "\nSipAddress/1/IPv4 = 127.0.0.1\nSipAddress/Failover = VytFalse\nQuv/Main/Cluster = VytFalse\n"
           "Quv/Sip/NumberOfProcessThread = 2\nQuv/Sip/sip_max_calls = 200\n" + provisioningTableSizes() +
           storeSizes() + extra + keyBaseLine();
}


// Every segment, semaphore set and lock page of the range, whatever index
// made it, and the claim (the next ownKeyBase claims again); the range
// stays the process's key base.
inline void removeOwnKeyRange()
{
    sipSetShmKeyBase(ownKeyBase());
    vyttest::removeKeyRange(sipGetShmKeyBase());
}

inline void clearPlatformEnvironment()
{
    for (const char* v : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_FILE", "VYT_LOGICAL_NAME",
                          "VYT_NODE_ID"})
        ::unsetenv(v);
}

// The node's provisioning tables, made as the provisioning server makes
// them at its start (the test plays it): under the node directory as the
// installation root, sized by the node's etc/config. This process leaves
// them again; the files stay for the node's programs. False when the set
// could not be made.
inline bool createProvisioningTables(const std::string& dir)
{
    // Small tables unless the test sized them: the default sizes take some
    // 350 MB of disk.
    if (readFile(dir + "/etc/config").find("Quv/Xdm/maxContactTblSize") == std::string::npos)
        std::ofstream(dir + "/etc/config", std::ios::app) << provisioningTableSizes();
    ::setenv("QUV_HOME", dir.c_str(), 1);
    XDM::ShmCachedTbl::detach();
    XDMI::ShmRuntimeFileName::forgetShmDir();
    const bool made = XDM::ShmCachedTbl::create(true);
    XDM::ShmCachedTbl::detach();
    return made;
}

// In the child of fork that becomes a node's daemon: the daemon gets SIGTERM
// when the thread that started it ends (the test's main thread: the test
// process ends without stopping the node, killed on its time-out, crashed,
// an assertion before the test's own stop), and stops its programs and
// removes the semaphore sets and lock pages they left in its key range, as
// on every orderly stop (the segments go with the range, at the fixture's
// teardown or the next process's range pick). False when the test process
// has already ended.
inline bool stopNodeWithTestProcess(pid_t testProcess)
{
    return ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() == testProcess;
}

// Makes the node directory (its etc/node.conf and etc/config written by the
// caller) the one of this process's next node, its installation root, with
// the provisioning tables its programs attach. False when the tables could
// not be made.
inline bool prepareNode(const std::string& dir)
{
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    clearPlatformEnvironment();
    return createProvisioningTables(dir);
}

// Starts vytnode on the node prepared last, as a child of this process that
// stops when this process ends: the daemon's process id, or -1. Only calls
// that are safe in the child of a fork of a process with threads.
inline pid_t forkNodeDaemon()
{
    const pid_t self = ::getpid();
    const pid_t node = ::fork();
    if (node == 0)
    {
        if (!stopNodeWithTestProcess(self))
            ::_exit(126);
        ::execl(VYTNODE_PROGRAM, VYTNODE_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return node;
}

// Starts vytnode on the node directory (prepareNode); the daemon's process
// id, or -1. The node stops when this process ends.
inline pid_t startNode(const std::string& dir) { return prepareNode(dir) ? forkNodeDaemon() : -1; }

// Stops the node (its programs get the shutdown request first) and waits for
// the daemon; the key range of the test goes with it.
inline void stopNode(pid_t& node)
{
    if (node > 0)
    {
        ::kill(node, SIGTERM);
        ::waitpid(node, nullptr, 0);
        node = -1;
    }
    removeOwnKeyRange();
}

// Waits until the program's queue is fully available.
inline bool waitReady(const char* name, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo(name, &qi) == VytSuccess && qi.state == VYT_COM_QUEUE_FULLY_AVAILABLE)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// How many times slower than optimised the test's programs run (the test
// tree's time-out factor, see cmake/Testing.cmake).
#ifdef SW_TEST_TIME_FACTOR
inline constexpr int kTimeFactor = SW_TEST_TIME_FACTOR;
#else
inline constexpr int kTimeFactor = 1;
#endif

// The command line of one sipp run of the scenario file from its own port
// against the node's SIP port, its output into out, extra holds further sipp
// options. sipp gives up after sippSeconds, the run is killed after
// boundSeconds.
inline std::string sippCommand(const std::string& scenario, uint16_t ownPort, uint16_t nodePort,
                               const std::string& out, const std::string& extra = "", int sippSeconds = 5,
                               int boundSeconds = 20, const std::string& ownHost = "127.0.0.1",
                               const std::string& nodeHost = "127.0.0.1")
{
    // Instrumented programs run several times slower: the bounds grow with
    // them.
    sippSeconds *= kTimeFactor;
    boundSeconds *= kTimeFactor;
    return "timeout " + std::to_string(boundSeconds) + " " + SIPP_PROGRAM + " -sf " + scenario +
           " -m 1 -t u1 -i " + ownHost + " -p " + std::to_string(ownPort) + " -nostdin -timeout " +
           std::to_string(sippSeconds) + "s -timeout_error " + extra + " " + nodeHost + ":" + std::to_string(nodePort) +
           " > " + out + " 2>&1";
}
} // namespace uagatenode
