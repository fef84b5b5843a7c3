// Glue between the platform messaging and the socket engine.
//
// The engine thread owns the sockets and also takes the platform's messages:
// its loop watches the messaging descriptor and hands every transport
// message to the engine at once; it sends its own messages straight from its
// thread. This (main) thread starts it and waits for it to end.
#include "TtudVytGlue.h"

#include "VytCom.h"
#include "VytComBell.h"
#include "VytNm.h"
#include "VytPaths.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <vector>

namespace
{
std::atomic<bool> g_stopRequested{false};
std::string g_name = "ttud";
std::mutex g_logMx;

time_t g_logSecond = 0;
int g_logLines = 0;
int g_logSuppressed = 0;
constexpr int kLogLinesPerSecond = 20;

void writeLine(const timeval& tv, const char* level, const std::string& text)
{
    tm t;
    localtime_r(&tv.tv_sec, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t);
    std::fprintf(stderr, "%s.%03ld %s %s %s\n", stamp, static_cast<long>(tv.tv_usec / 1000), g_name.c_str(), level,
                 text.c_str());
    std::fflush(stderr);
}

// One log line on standard error (the node keeps the program's output).
// Peers decide how many events happen (a flood of connections, a receiver
// whose queue is full), so limited lines are written at most
// kLogLinesPerSecond a second, followed by a count of the lines left out.
void logLine(const char* level, const std::string& text, bool limited = true)
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::lock_guard<std::mutex> lk(g_logMx);
    if (tv.tv_sec != g_logSecond)
    {
        if (g_logSuppressed > 0)
            writeLine(tv, "WRN", std::to_string(g_logSuppressed) + " log lines left out");
        g_logSecond = tv.tv_sec;
        g_logLines = 0;
        g_logSuppressed = 0;
    }
    if (limited && ++g_logLines > kLogLinesPerSecond)
    {
        ++g_logSuppressed;
        return;
    }
    writeLine(tv, level, text);
}

void onSignal(int)
{
    g_stopRequested = true;
    VytComCancel(); // async-signal-safe: the blocked receive returns at once
}

class cVytSink : public iTtudSink
{
public:
    void ttudSend(const std::string& receiver, uint32_t type, const void* body, std::size_t length) override
    {
        VytComMsg_t msg{static_cast<int32_t>(type), VYT_COM_MSG_VERSION, static_cast<int32_t>(length),
                        const_cast<void*>(body)};
        if (VytComSendMessage(receiver.c_str(), &msg, 2) == VytSuccess)
            return;
        failed(receiver, type, length);
    }

    void ttudSendParts(const std::string& receiver, uint32_t type, const sTtudPart* parts, std::size_t count) override
    {
        VytComPart_t pieces[TTUD_MAX_PARTS];
        std::size_t length = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            pieces[i] = {parts[i].m_data, static_cast<int32_t>(parts[i].m_length)};
            length += parts[i].m_length;
        }
        VytComMsg_t msg{static_cast<int32_t>(type), VYT_COM_MSG_VERSION, static_cast<int32_t>(length), nullptr};
        if (VytComSendMessageParts(receiver.c_str(), &msg, pieces, static_cast<int>(count), 2) == VytSuccess)
            return;
        failed(receiver, type, length);
    }
    void ttudNotice(eTtudNotice kind, int32_t, const std::string& text) override
    {
        const bool serious = kind == TTUD_NOTICE_PEER_CUT || kind == TTUD_NOTICE_TLS_FAILED ||
                             kind == TTUD_NOTICE_BAD_REQUEST || kind == TTUD_NOTICE_DROPPED;
        logLine(serious ? "WRN" : "INF", text);
    }

private:
    static void failed(const std::string& receiver, uint32_t type, std::size_t length)
    {
        const int err = VytErrno;
        char text[160];
        std::snprintf(text, sizeof text, "Failed to send message 0x%x (%zu bytes) to %s - error %d", type, length,
                      receiver.c_str(), err);
        logLine("ERR", text);
    }
};

bool parseNumber(const char* text, long lo, long hi, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}
} // namespace

bool ttudParseOptions(int argc, char** argv, sTtudProcessOptions& o, std::string& error)
{
    // Every option takes a value: the arguments go in pairs.
    for (int i = 1; i < argc; i += 2)
    {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (v == nullptr)
        {
            error = "option " + a + " needs a value";
            return false;
        }
        if (a == "-n")
            o.m_logicalName = v;
        else if (a == "--tls-cert")
            o.m_engine.m_tlsCertFile = v;
        else if (a == "--tls-key")
            o.m_engine.m_tlsKeyFile = v;
        else if (a == "--tls-ca")
            o.m_engine.m_tlsCaFile = v;
        else if (a == "--tls-ciphers")
            o.m_engine.m_tlsCipherList = v;
        else if (a == "--tls-client-cert")
            o.m_engine.m_tlsClientCertFile = v;
        else if (a == "--tls-client-key")
            o.m_engine.m_tlsClientKeyFile = v;
        else if (a == "--tls-peer-name" && std::strchr(v, '=') != nullptr && std::strchr(v, '=') != v &&
                 std::strchr(v, '=')[1] != '\0')
        {
            const char* eq = std::strchr(v, '=');
            o.m_engine.m_tlsPeerNames[std::string(v, eq)] = eq + 1;
        }
        else if (a == "--max-header" && parseNumber(v, 1024, TTUD_MAX_SIP_TEXT, n))
            o.m_engine.m_maxSipHeader = static_cast<std::size_t>(n);
        else if (a == "--idle-timeout" && parseNumber(v, 0, 3600000, n))
            o.m_engine.m_idleMessageTimeoutMs = static_cast<int>(n);
        else if (a == "--idle-connection" && parseNumber(v, 0, 86400000, n))
            o.m_engine.m_idleConnectionTimeoutMs = static_cast<int>(n);
        else if (a == "--event-loop" && (std::strcmp(v, "epoll") == 0 || std::strcmp(v, "io_uring") == 0))
            o.m_engine.m_useRing = std::strcmp(v, "io_uring") == 0;
        else if (a == "--max-per-address" && parseNumber(v, 1, 100000, n))
            o.m_engine.m_maxConnectionsPerAddress = static_cast<std::size_t>(n);
        else
        {
            error = "bad option " + a + " " + v;
            return false;
        }
    }
    return true;
}

int ttudRunProcess(const sTtudProcessOptions& options)
{
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    VytComRegInfo_t reg{};
    std::string name = options.m_logicalName;
    if (name.empty() && vyt::ownLogicalName().empty())
        name = "ttudProc" + std::to_string(vyt::nodeId());
    if (!name.empty())
    {
        // A name given here wins over the node's (VytComRegister prefers the environment).
        setenv("VYT_LOGICAL_NAME", name.c_str(), 1);
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "%s", name.c_str());
    }
    // Option 2: the node restarts the transport when it ends unexpectedly.
    if (VytComRegister(2, &reg) != VytSuccess)
    {
        logLine("ERR", "VytComRegister failed, error " + std::to_string(VytErrno), false);
        return 1;
    }
    g_name = reg.logicalName;

    cVytSink sink;
    sTtudEngineConfig config = options.m_engine;
    ttudHandleRangeOfNode(vyt::nodeId(), config.m_firstHandle, config.m_lastHandle);
    cTtudEngine engine(sink, config);
    std::string error;
    if (!engine.init(error))
    {
        logLine("ERR", "cannot start: " + error, false);
        VytComUnregister();
        return 1;
    }
    // The engine thread takes the platform's messages itself, so that a
    // message to send costs no hand-over between threads: its loop watches
    // the messaging descriptor and receives without waiting until nothing
    // more is there.
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    int status = 0;
    // Messages taken since the loop's last wait: a loop that took some naps
    // before it sleeps until its doorbell rings.
    std::size_t taken = 0;
    auto takeAll = [&engine, &buffer, &status, &taken](auto receive) {
        for (;;)
        {
            if (g_stopRequested)
            {
                engine.stop();
                return;
            }
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (receive(&msg, &info) != VytSuccess)
            {
                if (VytErrno == VYT_EINTR)
                {
                    // Nothing more now (or a cancel: the stop flag says which).
                    if (g_stopRequested)
                        engine.stop();
                    return;
                }
                logLine("ERR", "receive failed, error " + std::to_string(VytErrno), false);
                status = 1;
                engine.stop();
                return;
            }
            ++taken;
            const uint32_t type = static_cast<uint32_t>(msg.type);
            if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST || msg.type == VYT_MSG_UPD_RESTART)
            {
                logLine("INF", msg.type == VYT_MSG_NM_SHUTDOWNREQUEST ? "shutdown requested" : "restart requested",
                        false);
                engine.stop();
                return;
            }
            if (type == SRS_IPSEC_BYPASS_MSG || (type >= SRS_TTUD_REGISTER_MSG && type <= SRS_TTUD_CON_DISCONNECT_MSG))
            {
                info.senderName[sizeof info.senderName - 1] = '\0';
                engine.handle(info.senderName, type, buffer.data(), static_cast<std::size_t>(msg.length));
                continue;
            }
            // Backup status, process status, configuration notices: nothing for the transport.
        }
    };
    auto receiveAll = [&takeAll] {
        takeAll([](VytComMsg_t* msg, VytComMsgInfo_t* info) {
            return VytComReceiveMessage(msg, info, VYT_COM_NOWAIT, 0, 0);
        });
    };
    if (!engine.watchReadable(VytComReceiveFd(), receiveAll))
    {
        logLine("ERR", "cannot start: the messaging descriptor cannot be watched", false);
        VytComUnregister();
        return 1;
    }
    // The doorbell of the shared-memory rings is watched beside it: a
    // wake-up by a ring then costs the loop its one wait, with no look into
    // the messaging's own set. The rings are looked at once a round, right
    // before the wait (no system call), and asked for the doorbell then:
    // the doorbell only says that the round is to take them. What the
    // programs send while the loop works (its sends to the peers take the
    // longest) is taken then, with no doorbell for the sender to ring and no
    // round of the loop to wake for it.
    const int bell = VytComBellFd();
    // Rung since the loop's last look at the rings.
    bool rung = false;
    if (bell >= 0)
    {
        if (!engine.watchReadable(bell, [&rung] { rung = true; }, true))
        {
            logLine("ERR", "cannot start: the messaging doorbell cannot be watched", false);
            VytComUnregister();
            return 1;
        }
        // A loop that took messages since its last wait naps: its rings say
        // that it looks again at the nap's end, when its wait ends at the
        // latest, so that what the programs send meanwhile goes in without a
        // doorbell. The datagrams that come meanwhile are taken at the nap's
        // end too (a doorbell still ends it at once): under load the loop
        // wakes about once a nap, not once a datagram. A nap that brought
        // nothing is followed by the ordinary wait, rung at the first
        // message. Either look takes what the rings hold first.
        const int64_t napNs = int64_t{VytComNapMicros()} * 1000;
        const auto nap = [&takeAll, &taken, &engine, napNs] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const int64_t napEnd = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec + napNs;
            taken = 0;
            takeAll([napEnd](VytComMsg_t* msg, VytComMsgInfo_t* info) {
                return VytComReceiveFromRingsUntil(msg, info, napEnd);
            });
            engine.napUntil(napEnd);
        };
        engine.watchBeforeWait([&takeAll, &taken, &rung, nap, napNs] {
            const bool busy = taken > 0 || rung;
            rung = false;
            if (napNs > 0 && busy)
            {
                nap();
                return;
            }
            taken = 0;
            takeAll(VytComReceiveFromRings);
            // Messages came since the last look: the sleep just asked for
            // becomes a nap.
            if (napNs > 0 && taken > 0)
                nap();
        });
    }
    engine.start();
    VytNmReady();
    logLine("INF", std::string("ready") + (options.m_engine.m_tlsCertFile.empty() ? " (no TLS certificate)" : ""),
            false);
    // A stop asked for before the engine watched the descriptor.
    if (g_stopRequested)
        VytComCancel();
    engine.join();
    VytComUnregister();
    return status;
}
