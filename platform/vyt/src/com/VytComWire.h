// What travels on the node's sockets, and the queue block shared through a file.
#pragma once

#include "VytCom.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>

namespace vyt::com
{
constexpr uint32_t WIRE_MAGIC = 0x5659544Du;   // "VYTM"
constexpr uint32_t INFO_CHECK = 0x56595449u;   // "VYTI": a receive information the platform filled
constexpr uint16_t WIRE_KIND_MESSAGE = 1;
constexpr uint16_t WIRE_KIND_REPLY = 2;
// To a thread waiting in VytComSendReceive: its request could not be
// delivered on the other node; the header's mode holds the error number.
constexpr uint16_t WIRE_KIND_FAILED = 3;
// Sender to receiver on a new connection: the shared-memory ring of this
// connection (VytComRing.h), its descriptor passed with the packet.
constexpr uint16_t WIRE_KIND_RING = 4;
// Sender to receiver: the ring holds something new and the receiver said it
// sleeps. Carries nothing else. Rung on the connection only until the
// receiver's doorbell has come with its liveness page (VytComLive.h).
constexpr uint16_t WIRE_KIND_WAKE = 5;
// Receiver to sender on a connection whose ring it took: the connection's
// liveness page (VytComLive.h) and the receiver's doorbell, their
// descriptors passed with the packet in that order.
constexpr uint16_t WIRE_KIND_LIVE = 6;
constexpr uint32_t WIRE_FLAG_REPLY_WANTED = 1;
// Set by the node daemon on a message that came over the pair link: the
// sender fields (name "x@<node>", pid, node) are the remote sender's and are
// believed only when the local sender is the node daemon. Such a message is
// never sent back over the link (no loops between the two daemons).
constexpr uint32_t WIRE_FLAG_FROM_PARTNER = 2;
// Destination written into a reply for a requester on the other node: the
// client hands it to its node daemon, which carries it over the pair link.
// Names never start with '.', so no process can hold it.
constexpr const char* WIRE_DEST_PAIR_REPLY = ".pair-reply";

// Header in front of every message body on the wire.
struct sWireHdr
{
    uint32_t magic;
    uint16_t kind;
    uint16_t hdrLen;
    int32_t type;
    int32_t version;
    int32_t length;        // body bytes after the header
    int32_t mode;          // send mode given by the sender
    uint32_t flags;
    uint32_t replySlot;    // requester's reply channel (requests)
    uint64_t requestId;    // request/reply correlation
    int32_t senderPid;     // as the sender says; the receiver trusts the kernel's value instead
    int32_t senderNode;
    char sender[64];
    char dest[64];
};
static_assert(sizeof(sWireHdr) == 176);

constexpr size_t WIRE_MAX = sizeof(sWireHdr) + VYT_COM_MAX_MSG_LEN;

// A message body as the sender holds it: one block, or pieces that go one
// after another (their lengths add up to the header's length).
struct sBodyPieces
{
    iovec parts[VYT_COM_MAX_PARTS];
    int count = 0;
    sBodyPieces() = default;
    sBodyPieces(const void* data, size_t length)
    {
        if (length > 0)
            parts[count++] = {const_cast<void*>(data), length};
    }
    // Copies the pieces one after another to out.
    void copyTo(char* out) const
    {
        for (int i = 0; i < count; ++i)
        {
            std::memcpy(out, parts[i].iov_base, parts[i].iov_len);
            out += parts[i].iov_len;
        }
    }
};

// Sends a packet of only a header of this kind that carries descriptors (a
// ring; a liveness page and a doorbell) on conn, without waiting. True when
// it went.
bool sendWithDescriptors(int conn, uint16_t kind, const int* fds, size_t count);

// Calls take(fd) for each descriptor passed with a received packet; take
// keeps it or closes it.
template <class tTake>
void forEachPassed(msghdr& mh, tTake&& take)
{
    for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm != nullptr; cm = CMSG_NXTHDR(&mh, cm))
    {
        if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t fds = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t k = 0; k < fds; ++k)
        {
            int passed;
            std::memcpy(&passed, CMSG_DATA(cm) + k * sizeof(int), sizeof passed);
            take(passed);
        }
    }
}

// Capacity of one sender's path into a queue: the send buffer of the
// connection, which the kernel charges for every message in flight.
constexpr int QUEUE_SNDBUF = 2 * 1024 * 1024;
// The capacity a queue's owner states in its block (what the fill of the
// queue is a share of): VYT_COM_QUEUE_BYTES of the owner's environment,
// 64 KiB to 64 MiB, else QUEUE_SNDBUF.
constexpr int QUEUE_BYTES_MIN = 64 * 1024;
constexpr int QUEUE_BYTES_MAX = 64 * 1024 * 1024;
int queueCapacity();
// The send buffer a sender asks for on its connection to a queue of that
// capacity: QUEUE_SNDBUF for a queue of the default capacity; twice the
// capacity for another, since the kernel charges a message of a few
// kilobytes about twice its bytes (it caps what it gives at twice
// net.core.wmem_max).
int sendBufferFor(int capacity);

// Queue block in <run>/q.<name>.st, mapped by the owner and by its senders.
// Senders count what they put in, the owner what it hands out; the difference
// is what waits.
struct sQueueShared
{
    uint32_t magic;
    int32_t ownerPid;
    std::atomic<int32_t> state;     // eVytComQueueState
    int32_t capacity;
    std::atomic<uint64_t> enqMsgs;
    std::atomic<uint64_t> enqBytes;
    std::atomic<uint64_t> deqMsgs;
    std::atomic<uint64_t> deqBytes;
    std::atomic<int32_t> held;      // set aside by a type-filtered receive
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);
constexpr size_t QUEUE_SHARED_SIZE = 4096;
constexpr uint32_t QUEUE_SHARED_MAGIC = 0x56595451u; // "VYTQ"
} // namespace vyt::com
