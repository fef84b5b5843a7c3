// VytComSendReceive and VytComReply.
//
// Each thread that waits in VytComSendReceive has a reply channel of its own:
// a datagram socket <run>/r.<pid>.<slot>. The request carries the slot and a
// request id; VytComReply sends the answer straight to that socket, so only
// the waiting thread sees it, and the id lets the thread drop answers to
// earlier requests that timed out.
#include "VytComNames.h"
#include "VytComPair.h"
#include "VytComProcess.h"
#include "VytPaths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <random>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vyt::com
{
namespace
{
std::atomic<unsigned> g_nextSlot{1};

struct sReplyChannel
{
    int fd = -1;
    int pid = 0;
    unsigned slot = 0;
    std::string path;
    std::string runDir;
    std::vector<char> buffer;
    bool timedOut = false;   // a request timed out: its answer may still come

    ~sReplyChannel() { shut(); }

    void shut()
    {
        if (fd < 0)
            return;
        ::close(fd);
        if (pid == ownPid())   // a forked child leaves its parent's socket alone
            ::unlink(path.c_str());
        fd = -1;
    }

    bool open()
    {
        if (fd >= 0 && pid == ownPid() && runDir == nodeEnv().runDir)
            return true;
        if (fd >= 0 && pid == ownPid())
            shut();   // the node directory changed (tests do that): a channel in the new one
        if (fd >= 0)
        {
            ::close(fd);   // inherited over fork: not ours
            fd = -1;
        }
        if (!ensureRunDir())
            return false;
        pid = ownPid();
        runDir = nodeEnv().runDir;
        slot = g_nextSlot.fetch_add(1);
        path = replyPath(pid, slot);
        sockaddr_un addr;
        socklen_t len;
        if (!makeAddress(path, addr, len))
            return false;
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::chmod(path.c_str(), 0660) != 0)
        {
            ::close(fd);
            fd = -1;
            return false;
        }
        const int rcvbuf = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        buffer.resize(WIRE_MAX + 1);
        return true;
    }

    // Drops answers that arrived after their request had timed out.
    void drain()
    {
        while (::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0)
        {
        }
    }
};

// The channel lives behind a plain pointer: a thread-local object with a
// destructor would be gone while static destructors of the process may still
// make requests (the unregistration at exit does). The cleanup object closes
// the channel when the thread ends; a later request opens a fresh one.
thread_local sReplyChannel* t_channel = nullptr;
struct sReplyChannelCleanup
{
    ~sReplyChannelCleanup()
    {
        delete t_channel;
        t_channel = nullptr;
    }
};
thread_local sReplyChannelCleanup t_channelCleanup;

sReplyChannel& channel()
{
    (void)&t_channelCleanup;   // makes sure the cleanup is constructed for this thread
    if (t_channel == nullptr)
        t_channel = new sReplyChannel;
    return *t_channel;
}

uint64_t nextRequestId()
{
    static const uint64_t base = [] {
        std::random_device rd;
        return (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }();
    static std::atomic<uint64_t> counter{0};
    return base + counter.fetch_add(1);
}

// One socket for sending every answer of the process; sendto is safe from many threads.
int replySender()
{
    static const int fd = [] {
        const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int sndbuf = 1 << 20;
        if (s >= 0)
            ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        return s;
    }();
    return fd;
}

bool validMsg(const VytComMsg_t* msg)
{
    return msg != nullptr && msg->length >= 0 && msg->length <= VYT_COM_MAX_MSG_LEN &&
           (msg->length == 0 || msg->data != nullptr);
}
} // namespace
} // namespace vyt::com

using namespace vyt::com;

extern "C" VytResult_t VytComSendReceive(const char* dest, VytComMsg_t* msg, int timeoutMs, VytComMsg_t* reply)
{
    if (!validMsg(msg) || reply == nullptr || timeoutMs <= 0 || !isValidName(dest))
        return vytFail(VYT_EINVAL);
    sReplyChannel& chan = channel();
    if (!chan.open())
        return vytFail(VYT_ENOTREG);
    if (chan.timedOut)
    {
        chan.drain();   // answers that came too late would fill the channel
        chan.timedOut = false;
    }

    sWireHdr hdr;
    initHeader(hdr, WIRE_KIND_MESSAGE, *msg, VYT_COM_WAIT);
    hdr.flags = WIRE_FLAG_REPLY_WANTED;
    hdr.replySlot = chan.slot;
    hdr.requestId = nextRequestId();
    if (sendToName(dest, hdr, msg->data) != VytSuccess)
        return VytFailure;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicros());
    for (;;)
    {
        const ssize_t n = ::recv(chan.fd, chan.buffer.data(), chan.buffer.size(), MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno != EAGAIN && errno != EINTR)
                return vytFail(VYT_ENOTREG);
            const auto now = std::chrono::steady_clock::now();
            if (now < spinUntil)
            {
                ::sched_yield();
                continue;   // the answer usually comes within microseconds: look again before sleeping
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            if (left <= 0)
            {
                chan.timedOut = true;
                return vytFail(VYT_EINTR);
            }
            pollfd pfd{chan.fd, POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(left));
            continue;
        }
        sWireHdr rh;
        if (static_cast<size_t>(n) < sizeof rh || static_cast<size_t>(n) > WIRE_MAX)
            continue;
        std::memcpy(&rh, chan.buffer.data(), sizeof rh);
        if (rh.magic == WIRE_MAGIC && rh.kind == WIRE_KIND_FAILED && rh.requestId == hdr.requestId &&
            static_cast<size_t>(n) == sizeof rh)
            return vytFail(rh.mode != 0 ? rh.mode : VYT_EUNAVAIL);   // not delivered on the other node
        if (rh.magic != WIRE_MAGIC || rh.kind != WIRE_KIND_REPLY || rh.requestId != hdr.requestId ||
            rh.length < 0 || static_cast<size_t>(rh.length) != static_cast<size_t>(n) - sizeof rh)
            continue;   // a late answer to an earlier request, or not ours
        return deliverBody(reply, rh, chan.buffer.data() + sizeof rh);
    }
}

extern "C" VytResult_t VytComReply(const VytComMsgInfo_t* info, VytComMsg_t* msg)
{
    if (info == nullptr || info->check != INFO_CHECK || !validMsg(msg))
        return vytFail(VYT_EINVAL);
    if (info->replyExpected == 0)
    {
        // Not a request: the answer is an ordinary message to the sender.
        char sender[sizeof info->senderName];
        std::memcpy(sender, info->senderName, sizeof sender);
        sender[sizeof sender - 1] = '\0';
        if (sender[0] == '\0')
            return vytFail(VYT_EUNAVAIL);
        return VytComSendMessage(sender, msg, VYT_COM_WAIT);
    }
    if (info->senderNodeId != nodeEnv().nodeId && (info->senderNodeId == 1 || info->senderNodeId == 2))
    {
        // The requester waits on the other node: the node daemon carries the
        // answer over the pair link. The requester's pid travels in the mode word.
        if (info->senderPid <= 0)
            return vytFail(VYT_EINVAL);
        sWireHdr hdr;
        initHeader(hdr, WIRE_KIND_MESSAGE, *msg, info->senderPid);
        hdr.replySlot = info->replySlot;
        hdr.requestId = info->requestId;
        std::strncpy(hdr.dest, WIRE_DEST_PAIR_REPLY, sizeof hdr.dest - 1);
        const int err = sendToDaemon(hdr, msg->data);
        if (err == 0)
            return VytSuccess;
        return vytFail(err == VYT_ENOTARGET ? VYT_EUNAVAIL : err);
    }
    return deliverReplyFromPartner(info->senderPid, info->replySlot, info->requestId, msg->type, msg->version,
                                   msg->data, msg->length);
}

namespace
{
// Sends one answer datagram (a reply, or the failure of a request) to the
// reply channel of a waiting thread.
VytResult_t sendToChannel(int32_t pid, uint32_t slot, uint64_t requestId, uint16_t kind, int32_t mode,
                          const VytComMsg_t& msg)
{
    sockaddr_un addr;
    socklen_t len;
    if (pid <= 0 || msg.length < 0 || msg.length > VYT_COM_MAX_MSG_LEN || (msg.length > 0 && msg.data == nullptr) ||
        !makeAddress(replyPath(pid, slot), addr, len))
        return vytFail(VYT_EINVAL);
    sWireHdr hdr;
    initHeader(hdr, kind, msg, mode);
    hdr.requestId = requestId;
    iovec iov[2] = {{&hdr, sizeof hdr}, {msg.data, static_cast<size_t>(msg.length)}};
    msghdr mh{};
    mh.msg_name = &addr;
    mh.msg_namelen = len;
    mh.msg_iov = iov;
    mh.msg_iovlen = msg.length > 0 ? 2 : 1;
    if (::sendmsg(replySender(), &mh, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
        return VytSuccess;
    switch (errno)
    {
    case EAGAIN:
        return vytFail(VYT_EQFULL);
    case EMSGSIZE:
        return vytFail(VYT_EINVAL);
    default:
        return vytFail(VYT_EUNAVAIL);   // the waiting thread or its process is gone
    }
}
} // namespace

VytResult_t vyt::com::deliverReplyFromPartner(int32_t pid, uint32_t slot, uint64_t requestId, int32_t type,
                                              int32_t version, const void* body, int32_t length)
{
    const VytComMsg_t msg{type, version, length, const_cast<void*>(body)};
    return sendToChannel(pid, slot, requestId, WIRE_KIND_REPLY, VYT_COM_WAIT, msg);
}

VytResult_t vyt::com::deliverFailureFromPartner(int32_t pid, uint32_t slot, uint64_t requestId, int32_t err)
{
    const VytComMsg_t msg{0, VYT_COM_MSG_VERSION, 0, nullptr};
    return sendToChannel(pid, slot, requestId, WIRE_KIND_FAILED, err, msg);
}
