// A small process that the messaging and node tests start: it registers under
// a name, says hello to the test, and then answers in one of a few ways.
//
//   vyt_test_peer <mode> <name> <tester>
//     echo      answers a request with VytComReply, any other message with a
//               copy sent back to its sender
//     threaded  answers requests from a second thread, with receive
//               information copied (104 bytes) by the main thread
//     late      holds the first request unanswered; on the next one answers the
//               held request ("old") and then the new one ("new")
//     mute      receives and ignores
//     sink      ignores plain messages, answers a request with how many it took
//     gated     takes nothing until it gets SIGUSR1, then as sink
//     awake     takes the first message, then nothing more without ever
//               waiting in a receive again: an awake receiver that asks its
//               senders for no wake-up (ends with a signal)
//     stubborn  registers with the deny-restart option, then as echo
//     node      started by vytnode: registers with the name the node gave it,
//               says hello, reports 0x10001 / 0x20001 to the tester, exits on 0x10001;
//               writes "timer <first user-data byte>" to stdout for each expiry
//     exitsend sends to a queue that does not exist, then returns from main
//               with a static object whose destructor sends there again and
//               unregisters (the process must exit with 0)
//     timers    a message of type 20 with the text "<count> <ms>" makes that
//               many one-shot timers of ms addressed to the peer itself (the
//               user data's first byte their index), answered with their ids
//               (type 21, 8 bytes each, or "failed <errno>"); type 22 with an
//               id cancels it (answered with type 23, "0" or the errno);
//               every expiry goes on to the tester as it came (0x30001)
//     ctxburst  registers nothing: puts replicated context records until killed,
//               writing "<i> <monotonic ns>" to stdout after each that succeeded
// Message type 99 ends every mode; type 98 makes the peer crash (abort).
#include "VytCom.h"
#include "VytCtx.h"
#include "VytNm.h"
#include "VytTm.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int32_t TYPE_HELLO = 1;
constexpr int32_t TYPE_QUIT = 99;
constexpr int32_t TYPE_CRASH = 98;
constexpr int32_t TYPE_NODE_EVENT = 2;   // to the tester: the message type the node sent, then its body

std::string g_tester;
std::string g_name;   // the name registered

int sendText(const char* dest, int32_t type, const std::string& text)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
    return VytComSendMessage(dest, &msg, 2);
}

int replyText(const VytComMsgInfo_t& info, int32_t type, const std::string& text)
{
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(text.size()), const_cast<char*>(text.data())};
    return VytComReply(&info, &msg);
}

struct sCopiedInfo
{
    unsigned char bytes[VYT_COM_MSGINFO_REPLY_BYTES];
};

// The requests of mode "timers" (see the top of this file).
void timersRequest(int32_t type, const std::string& body)
{
    if (type == VYT_MSG_TM_NOTIFY_TIMER)
    {
        sendText(g_tester.c_str(), VYT_MSG_TM_NOTIFY_TIMER, body);
        return;
    }
    if (type == 20)
    {
        int count = 0;
        int ms = 0;
        if (std::sscanf(body.c_str(), "%d %d", &count, &ms) != 2 || count < 0 || count > 1000)
            return;
        std::string ids;
        for (int i = 0; i < count; ++i)
        {
            char data[VYT_TM_USER_DATA_SIZE] = {static_cast<char>(i)};
            VytTmTimerId id{};
            if (VytTmCreateTimerInto(&id, g_name.c_str(), 0, ms, 0, data) != VytSuccess)
            {
                sendText(g_tester.c_str(), 21, "failed " + std::to_string(VytErrno));
                return;
            }
            ids.append(reinterpret_cast<const char*>(id.m_bytes), sizeof id.m_bytes);
        }
        sendText(g_tester.c_str(), 21, ids);
        return;
    }
    if (type == 22 && body.size() == sizeof(VytTmTimerId))
    {
        VytTmTimerId id{};
        std::memcpy(id.m_bytes, body.data(), sizeof id.m_bytes);
        sendText(g_tester.c_str(), 23, std::to_string(VytTmCancelTimer(&id) == VytSuccess ? 0 : VytErrno));
    }
}

int run(const std::string& mode)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<sCopiedInfo> work;
    bool stop = false;
    std::thread worker;
    if (mode == "threaded")
    {
        worker = std::thread([&] {
            std::unique_lock lock(mutex);
            for (;;)
            {
                cv.wait(lock, [&] { return stop || !work.empty(); });
                if (work.empty())
                    return;
                sCopiedInfo copy = work.front();
                work.pop_front();
                lock.unlock();
                VytComMsgInfo_t info{};
                std::memcpy(&info, copy.bytes, sizeof copy.bytes);
                replyText(info, 51, "from-thread");
                lock.lock();
            }
        });
    }
    bool haveHeld = false;
    VytComMsgInfo_t held{};
    char buffer[VYT_COM_MAX_MSG_LEN];
    for (;;)
    {
        VytComMsg_t msg{0, 0, sizeof buffer, buffer};
        VytComMsgInfo_t info;
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != VytSuccess)
            continue;
        const std::string body(buffer, static_cast<size_t>(msg.length));
        if (msg.type == TYPE_QUIT)
            break;
        if (msg.type == TYPE_CRASH)
            std::abort();
        if (mode == "node")
        {
            // Report what the node daemon sent: type in the text, then the body.
            sendText(g_tester.c_str(), TYPE_NODE_EVENT, std::to_string(msg.type) + ":" + body);
            // Timer expiries also go to the output file (the first byte of
            // the user data), which a test reads when messages cannot reach it.
            if (msg.type == 0x30001 && !body.empty())
            {
                std::printf("timer %u\n", static_cast<unsigned>(static_cast<unsigned char>(body[0])));
                std::fflush(stdout);
            }
            if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST)
                break;
            if (info.replyExpected)
                replyText(info, msg.type, body);
            continue;
        }
        if (mode == "timers")
        {
            timersRequest(msg.type, body);
            continue;
        }
        if (mode == "mute")
            continue;
        if (mode == "sink")
        {
            static long taken = 0;
            if (info.replyExpected)
                replyText(info, msg.type, std::to_string(taken));
            else
                ++taken;
            continue;
        }
        if (mode == "threaded" && info.replyExpected)
        {
            sCopiedInfo copy;
            std::memcpy(copy.bytes, &info, sizeof copy.bytes);
            std::lock_guard lock(mutex);
            work.push_back(copy);
            cv.notify_one();
            continue;
        }
        if (mode == "late" && info.replyExpected)
        {
            if (!haveHeld)
            {
                held = info;
                haveHeld = true;
                continue;
            }
            replyText(held, msg.type, "old");
            replyText(info, msg.type, "new");
            continue;
        }
        if (info.replyExpected)
            replyText(info, msg.type, body);
        else
            sendText(info.senderName, msg.type, body);
    }
    if (worker.joinable())
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        cv.notify_one();
        worker.join();
    }
    VytComUnregister();
    return 0;
}
// Puts context records "b<i>" (value "v<i>") with replication, one after
// the other, until it is killed; after each put that returned success it
// writes "<i> <CLOCK_MONOTONIC ns>" to its standard output.
int ctxBurst()
{
    for (int i = 0;; ++i)
    {
        const std::string name = "b" + std::to_string(i);
        const std::string value = "v" + std::to_string(i);
        if (VytCtxPutContextWithAttr(name.data(), static_cast<int>(name.size()), 7, nullptr,
                                     static_cast<int>(value.size()), value.data()) != VytSuccess)
            continue;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%d %lld\n", i,
                                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        if (::write(STDOUT_FILENO, line, static_cast<size_t>(n)) != n)
            return 1;
    }
}

// Sends from a static destructor, after the thread's own objects are gone.
int exitSend()
{
    // A name too long to fit in a string's own room: its target holds memory.
    static const char* const NOBODY = "nobody-with-a-long-queue-name";
    sendText(NOBODY, 7, "before exit");
    struct sAtExit
    {
        ~sAtExit()
        {
            sendText(NOBODY, 7, "at exit");
            VytComUnregister();
        }
    };
    static sAtExit atExit;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s <mode> <name> <tester>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "ctxburst")
        return ctxBurst();
    g_tester = argv[3];
    VytComRegInfo_t reg{};
    std::strncpy(reg.logicalName, argv[2], sizeof reg.logicalName - 1);
    const int options = mode == "stubborn" ? (VYT_COM_DENY_RESTART | 1) : 0x202 & ~VYT_COM_DENY_RESTART;
    if (VytComRegister(options, &reg) != VytSuccess)
    {
        std::fprintf(stderr, "peer %s: register failed, errno %d\n", argv[2], VytErrno);
        return 3;
    }
    if (mode == "node")
        VytNmReady();
    // The gate is closed before the hello, so a SIGUSR1 sent after it is kept.
    sigset_t gate;
    sigemptyset(&gate);
    sigaddset(&gate, SIGUSR1);
    if (mode == "gated")
        ::pthread_sigmask(SIG_BLOCK, &gate, nullptr);
    g_name = reg.logicalName;
    // Hello carries the registered name and the restart indicator.
    sendText(g_tester.c_str(), TYPE_HELLO, std::string(reg.logicalName) + ":" + std::to_string(reg.restarted));
    if (mode == "exitsend")
        return exitSend();
    if (mode == "awake")
    {
        char buffer[VYT_COM_MAX_MSG_LEN];
        VytComMsg_t msg{0, 0, sizeof buffer, buffer};
        VytComMsgInfo_t info;
        while (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != VytSuccess)
            msg.length = sizeof buffer;
        for (;;)
            ::pause();
    }
    if (mode == "gated")
    {
        int sig = 0;
        ::sigwait(&gate, &sig);
        return run("sink");
    }
    return run(mode == "stubborn" ? "echo" : mode);
}
