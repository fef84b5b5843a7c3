#include "VytComRing.h"

#include "VytComProcess.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt::com
{
namespace
{
constexpr unsigned REQUIRED_SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

void* mapRing(int fd)
{
    void* p = ::mmap(nullptr, RING_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return nullptr;
    // A forked child must not write into (or read) the rings of its parent.
    ::madvise(p, RING_MAP_SIZE, MADV_DONTFORK);
    return p;
}
} // namespace

void cRingWriter::reset()
{
    if (m_shared != nullptr && m_pid == ownPid())
        ::munmap(m_shared, RING_MAP_SIZE);
    m_shared = nullptr;
    m_data = nullptr;
    m_tail = 0;
    m_spillMark = 0;
    m_connectionFull = false;
}

int cRingWriter::create()
{
    const int fd = ::memfd_create("vyt-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    void* p = nullptr;
    if (::ftruncate(fd, RING_MAP_SIZE) != 0 || ::fcntl(fd, F_ADD_SEALS, REQUIRED_SEALS) != 0 ||
        (p = mapRing(fd)) == nullptr)
    {
        ::close(fd);
        return -1;
    }
    m_shared = static_cast<sRingShared*>(p);
    m_data = static_cast<char*>(p) + RING_PAGE;
    m_shared->magic = RING_MAGIC;
    m_shared->dataSize = RING_DATA;
    m_pid = ownPid();
    return fd;
}

void cRingWriter::publish(uint64_t tail)
{
    m_tail = tail;
    m_shared->tail.store(tail, std::memory_order_seq_cst);
}

cRingWriter::eWrite cRingWriter::write(const sWireHdr& hdr, const sBodyPieces& body)
{
    const uint64_t head = m_shared->head.load(std::memory_order_acquire);
    const uint64_t used = m_tail - head;
    if (used > RING_DATA)
        return FULL;   // the receiver wrote nonsense: nothing goes in any more
    const uint64_t free = RING_DATA - used;
    // A message that spilled holds its place by its marker, so the next one
    // may go into the ring again as soon as there is room for it: the
    // receiver takes it after the spilled one all the same. Only while the
    // connection refused the last message (full) and the receiver has not
    // come to the last marker does the next one go there too, so that a
    // full connection refuses it as before. (Keeping every later message on
    // the connection until the receiver came to the last marker kept a
    // receiver that fell behind under load on the dearer path for as long
    // as the load lasted: each spill wrote a marker further on.)
    if (hdr.length > RING_MAX_BODY || (m_connectionFull && head < m_spillMark))
        return free >= sizeof(sRingRecord) ? SPILL : FULL;
    const size_t payload = sizeof hdr + static_cast<size_t>(hdr.length);
    const size_t need = ringAlign(sizeof(sRingRecord) + payload);
    size_t pos = static_cast<size_t>(m_tail % RING_DATA);
    const size_t contig = RING_DATA - pos;
    const size_t pad = contig < need ? contig : 0;
    if (free < need + pad + RING_MARKER_RESERVE)
        return free >= sizeof(sRingRecord) ? SPILL : FULL;
    uint64_t tail = m_tail;
    if (pad != 0)
    {
        const sRingRecord rec{static_cast<uint32_t>(pad - sizeof(sRingRecord)), RING_REC_PAD};
        std::memcpy(m_data + pos, &rec, sizeof rec);
        tail += pad;
        pos = 0;
    }
    const sRingRecord rec{static_cast<uint32_t>(payload), RING_REC_MESSAGE};
    std::memcpy(m_data + pos, &rec, sizeof rec);
    std::memcpy(m_data + pos + sizeof rec, &hdr, sizeof hdr);
    body.copyTo(m_data + pos + sizeof rec + sizeof hdr);
    publish(tail + need);
    return WRITTEN;
}

void cRingWriter::writeMarker()
{
    // Records are 8-byte aligned and the ring's size a multiple of 8, so a
    // marker always fits before the end.
    const sRingRecord rec{0, RING_REC_SPILLED};
    std::memcpy(m_data + m_tail % RING_DATA, &rec, sizeof rec);
    publish(m_tail + sizeof rec);
    m_spillMark = m_tail;
    m_connectionFull = false;
}

bool cRingWriter::allTaken() const
{
    return m_shared != nullptr && m_shared->head.load(std::memory_order_acquire) == m_tail;
}

bool cRingWriter::takeSleeper()
{
    // Pairs with armAndLook: the receiver says it sleeps, then looks at the
    // tail; the sender publishes the tail, then looks whether it sleeps. One
    // of the two sees the other.
    return m_shared->sleeping.load(std::memory_order_seq_cst) != 0 &&
           m_shared->sleeping.exchange(0, std::memory_order_seq_cst) != 0;
}

bool cRingWriter::noBellNeeded(int64_t dueNs) const
{
    // The seq_cst look at sleeping pairs with armAndLook as in takeSleeper;
    // the wake-up time was stored before sleeping was set.
    if (m_shared->sleeping.load(std::memory_order_seq_cst) == 0)
        return false;
    const int64_t wakeBy = m_shared->wakeByNs.load(std::memory_order_relaxed);
    return wakeBy > 0 && dueNs >= wakeBy &&
           m_tail - m_shared->head.load(std::memory_order_acquire) <= RING_QUIET_FILL;
}

bool cRingWriter::receiverSleeps() const
{
    return m_shared->sleeping.load(std::memory_order_seq_cst) != 0;
}

int64_t cRingWriter::sleeperWakesBy() const
{
    if (!receiverSleeps())
        return -1;
    return m_shared->wakeByNs.load(std::memory_order_relaxed);
}

bool sendWithDescriptors(int conn, uint16_t kind, const int* fds, size_t count)
{
    constexpr size_t MAX_FDS = 2;
    if (count == 0 || count > MAX_FDS)
        return false;
    sWireHdr hdr{};
    hdr.magic = WIRE_MAGIC;
    hdr.kind = kind;
    hdr.hdrLen = sizeof hdr;
    iovec iov{&hdr, sizeof hdr};
    alignas(cmsghdr) char control[CMSG_SPACE(MAX_FDS * sizeof(int))] = {};
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* cm = CMSG_FIRSTHDR(&mh);
    cm->cmsg_level = SOL_SOCKET;
    cm->cmsg_type = SCM_RIGHTS;
    cm->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(cm), fds, count * sizeof(int));
    return ::sendmsg(conn, &mh, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof hdr);
}

bool handOverRing(int conn, int ringFd) { return sendWithDescriptors(conn, WIRE_KIND_RING, &ringFd, 1); }

cRingReader::~cRingReader()
{
    if (m_shared != nullptr && m_pid == ownPid())
        ::munmap(const_cast<sRingShared*>(m_shared), RING_MAP_SIZE);
}

bool cRingReader::attach(int fd)
{
    struct stat st{};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    // Sealed against shrinking, a sender cannot cut the file under the
    // receiver's mapping (which would kill the receiver with SIGBUS).
    if (m_shared != nullptr || ::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(RING_MAP_SIZE) ||
        seals < 0 || (static_cast<unsigned>(seals) & F_SEAL_SHRINK) == 0)
        return false;
    void* p = mapRing(fd);
    if (p == nullptr)
        return false;
    m_shared = static_cast<sRingShared*>(p);
    m_data = static_cast<const char*>(p) + RING_PAGE;
    m_head = m_shared->head.load(std::memory_order_relaxed);
    m_pid = ownPid();
    return true;
}

bool cRingReader::empty() const { return m_shared->tail.load(std::memory_order_acquire) == m_head; }

void cRingReader::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_shared->head.store(m_head, std::memory_order_release);
}

cRingReader::eRead cRingReader::take(const char*& record, size_t& len)
{
    release();
    for (;;)
    {
        const uint64_t tail = m_shared->tail.load(std::memory_order_acquire);
        if (tail == m_head)
            return EMPTY;
        const uint64_t avail = tail - m_head;
        if (avail > RING_DATA || avail % 8 != 0)
            return BROKEN;
        const size_t pos = static_cast<size_t>(m_head % RING_DATA);
        const size_t contig = RING_DATA - pos;
        sRingRecord rec;
        std::memcpy(&rec, m_data + pos, sizeof rec);
        const size_t span = ringAlign(sizeof rec + static_cast<size_t>(rec.length));
        if (span > contig || span > avail)
            return BROKEN;
        switch (rec.kind)
        {
        case RING_REC_PAD:
            if (span != contig)
                return BROKEN;
            m_head += span;
            m_shared->head.store(m_head, std::memory_order_release);
            continue;
        case RING_REC_SPILLED:
            m_head += span;
            m_shared->head.store(m_head, std::memory_order_release);
            return SPILLED;
        case RING_REC_MESSAGE:
            if (rec.length < sizeof(sWireHdr) || rec.length > sizeof(sWireHdr) + RING_MAX_BODY)
                return BROKEN;
            // Left in place: the caller copies it out, then releases it.
            record = m_data + pos + sizeof rec;
            len = rec.length;
            m_head += span;
            m_held = true;
            return MESSAGE;
        default:
            return BROKEN;
        }
    }
}

bool cRingReader::armAndLook(int64_t wakeByNs)
{
    // Written only when it changes: the line is the one senders read.
    if (m_shared->wakeByNs.load(std::memory_order_relaxed) != wakeByNs)
        m_shared->wakeByNs.store(wakeByNs, std::memory_order_relaxed);
    m_shared->sleeping.store(1, std::memory_order_seq_cst);
    return m_shared->tail.load(std::memory_order_seq_cst) != m_head;
}

void cRingReader::disarm()
{
    // Written only when set, so that a receiver that is awake leaves the
    // line its sender reads at every message in the sender's cache.
    if (m_shared->sleeping.load(std::memory_order_relaxed) != 0)
        m_shared->sleeping.store(0, std::memory_order_relaxed);
}
} // namespace vyt::com
