// A shared-memory ring from one sending process to one receiver, beside
// their connection: a message that fits goes into the ring, and the receiver
// takes it with no system call while it is awake; a receiver that sleeps is
// woken once per burst by its doorbell (an event counter it handed back with
// its liveness page, VytComLive.h; a packet on the connection until then).
// At each message the sender learns whether the receiver is still there
// from the liveness page the receiver handed back (until it has come, from
// the doorbell packet's send or a look at the connection), so that a
// message to a receiver that ended fails as it did on the connection alone
// (one it took before it ended, as its read position says, was sent).
//
// The sender makes the ring (an anonymous, size-sealed memory file) and hands
// it to the receiver over the connection it has already opened. Only the two
// processes hold it, so the receiver knows every record in it comes from the
// process at the other end of that connection, as the kernel says: the ring
// changes nothing in how a sender's name is checked.
//
// Order. Records are taken in the order written. A message that the ring
// cannot carry (too large for a record, or the ring full) goes on the
// connection, and a marker record written after it says "the next message is
// on the connection", so that the receiver takes it in its place. The next
// message goes into the ring again as soon as it has room for it (behind the
// marker, so taken after the spilled one). Only when the connection refused a
// message (full) do later ones follow on the connection (each with its
// marker) until the receiver has come to the last marker: a full connection
// refuses them as it always did.
//
// Everything in the ring is the sender's to write: the receiver copies each
// record's prefix and message header out before it looks at them and checks
// every length and position. A message body is copied once, straight from
// the ring to where the receive puts it; its room is handed back to the
// sender only after that copy (cRingReader::release).
#pragma once

#include "VytComWire.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vyt::com
{
constexpr size_t RING_PAGE = 4096;
constexpr size_t RING_DATA = 256 * 1024;                 // record bytes of a ring
constexpr size_t RING_MAP_SIZE = RING_PAGE + RING_DATA;  // control page, then the records
// Largest message body that goes into the ring; larger ones go on the connection.
constexpr int32_t RING_MAX_BODY = 16 * 1024;
// Room kept for markers: a message is written only when this much stays
// free after it, so that a message that spills has room for its marker.
constexpr size_t RING_MARKER_RESERVE = 32 * 1024;
// A message put without a doorbell (cRingWriter::noBellNeeded) leaves at
// most this much in the ring: a fuller ring rings, so that the receiver
// empties it long before it would spill onto the connection.
constexpr size_t RING_QUIET_FILL = RING_DATA / 2;

enum eRingRecord : uint32_t
{
    RING_REC_MESSAGE = 1,   // a wire header and its body
    RING_REC_PAD = 2,       // the rest of the ring up to its end is unused
    RING_REC_SPILLED = 3,   // the next message of this sender is on the connection
};

// Control page of the ring.
struct sRingShared
{
    uint32_t magic;
    uint32_t dataSize;
    alignas(64) std::atomic<uint64_t> tail;      // written by the sender: bytes written so far
    alignas(64) std::atomic<uint64_t> head;      // written by the receiver: bytes taken so far
    alignas(64) std::atomic<uint32_t> sleeping;  // 1: the receiver sleeps and wants a doorbell
    // Written by the receiver before it sleeps (beside sleeping, so that a
    // sender that finds it asleep reads both in one line): the time on the
    // monotonic clock, in ns, by which it wakes and takes every record of
    // the ring anyway; 0 when it does not say (it may sleep for ever).
    std::atomic<int64_t> wakeByNs;
};
static_assert(sizeof(sRingShared) <= RING_PAGE);
constexpr uint32_t RING_MAGIC = 0x56595452u;   // "VYTR"

// Every record starts on an 8-byte boundary with this prefix.
struct sRingRecord
{
    uint32_t length;   // bytes after the prefix
    uint32_t kind;     // eRingRecord
};

constexpr size_t ringAlign(size_t n) { return (n + 7) & ~size_t{7}; }

// Hands a ring's memory file to the receiver at the other end of conn (a
// WIRE_KIND_RING packet that carries the descriptor). True when it went.
bool handOverRing(int conn, int ringFd);

// Sender side. Not thread-safe: the connection's lock is held around it.
class cRingWriter
{
public:
    cRingWriter() = default;
    cRingWriter(const cRingWriter&) = delete;
    cRingWriter& operator=(const cRingWriter&) = delete;
    ~cRingWriter() { reset(); }
    // Gives the ring up (this side's mapping).
    void reset();
    // Makes the ring; the memory file's descriptor for the receiver, or -1.
    // The caller closes the descriptor once it is handed over.
    int create();
    bool ready() const { return m_shared != nullptr; }

    enum eWrite
    {
        WRITTEN,      // in the ring
        SPILL,        // send it on the connection, then writeMarker()
        FULL,         // not even room for a marker
    };
    eWrite write(const sWireHdr& hdr, const void* body) { return write(hdr, sBodyPieces(body, static_cast<size_t>(hdr.length))); }
    // The same for a body in pieces (hdr.length bytes in all).
    eWrite write(const sWireHdr& hdr, const sBodyPieces& body);
    // After a message sent on the connection (room checked by write()).
    void writeMarker();
    // After write() said SPILL and the connection refused the message
    // (full): later messages go to the connection too (and are refused
    // while it stays full) until one goes there or the receiver has taken
    // everything spilled before.
    void connectionRefused() { m_connectionFull = true; }
    // True when the receiver asked to be woken: the caller rings the doorbell.
    bool takeSleeper();
    // After a write: true when the receiver sleeps and said it wakes by
    // dueNs (monotonic clock) anyway, and the ring is not getting full: a
    // message whose effect is not due before then needs no doorbell. The
    // receiver's request for one stays, so that the next message that is
    // due sooner still rings.
    bool noBellNeeded(int64_t dueNs) const;
    // True when the receiver sleeps (asked for a doorbell), whether or not
    // it said by when it wakes.
    bool receiverSleeps() const;
    // -1 while the receiver is awake, else the time by which it said it
    // wakes (0: not said).
    int64_t sleeperWakesBy() const;
    // True when the receiver has taken every record written so far (the
    // last message with them): a receiver found ended after that had it.
    bool allTaken() const;

private:
    void publish(uint64_t tail);
    sRingShared* m_shared = nullptr;
    char* m_data = nullptr;
    uint64_t m_tail = 0;
    uint64_t m_spillMark = 0;   // tail just after the last marker
    bool m_connectionFull = false;   // the connection refused the last message that spilled
    int m_pid = 0;     // the mapping is not inherited by a forked child
};

// Receiver side, used under the receive lock.
class cRingReader
{
public:
    cRingReader() = default;
    cRingReader(const cRingReader&) = delete;
    cRingReader& operator=(const cRingReader&) = delete;
    ~cRingReader();
    // Maps a ring handed over by a sender; false when the file is not one
    // (wrong size, not sealed against shrinking). The caller closes fd.
    bool attach(int fd);

    enum eRead
    {
        EMPTY,
        MESSAGE,      // record: its wire header and body in the ring, len bytes
        SPILLED,      // take the sender's next message from the connection
        BROKEN,       // the sender wrote something no sender of this library writes
    };
    // Takes the next record. A message stays in the ring, at record (len
    // bytes, contiguous, within the ring's records), and its room stays the
    // reader's until release() or the next take(): the caller copies out what
    // it keeps before either. The sender may still write the bytes there (no
    // sender of this library does), so the caller copies the header before
    // it checks it and treats the body as bytes it only copies.
    eRead take(const char*& record, size_t& len);
    // Hands the room of the message taken last back to the sender.
    void release();
    // Nothing to take, as take() would find, but with no call and one look
    // at the sender's position: no message held and none written since.
    bool idle() const { return !m_held && m_shared->tail.load(std::memory_order_acquire) == m_head; }
    // The ring's records as this side maps them (null before attach).
    const char* records() const { return m_data; }
    bool empty() const;
    // Before sleeping: asks for a doorbell and says by when it wakes anyway
    // (wakeByNs, monotonic clock; 0: not said); true when something came
    // meanwhile.
    bool armAndLook(int64_t wakeByNs = 0);
    void disarm();

private:
    sRingShared* m_shared = nullptr;
    const char* m_data = nullptr;
    uint64_t m_head = 0;        // read so far; the shared head lags behind it while a message is held
    bool m_held = false;        // a message taken and not released
    int m_pid = 0;     // the mapping is not inherited by a forked child
};
} // namespace vyt::com
