// Messages to the call engine that found the engine's queue from ctigate
// full, kept in their order until the engine has room.
//
// The engine falls behind for a while when many devices make their first
// call at once, and its queue from ctigate (2 MiB) fills. A request refused
// then was lost: a MakeCall was answered internalResourceBusy only by the
// request timer, a ClearConnection left its call up in the engine and on the
// phones until the engine's audit. Waiting for room on the main loop is no
// way out: the engine's CSTA service waits for room in ctigate's own queue,
// and neither would take the other's messages. So a refused message is
// copied and held, every later one goes behind it, and the main loop sends
// what is held before each message it takes and waits at most kRetryMs
// while something is held.
//
// The hold is for the engine's short falls behind, not for an overload that
// lasts: a message held longer than kMaxHeldMs is dropped (traced) and the
// drop handler is told the request it carried (its call context and invoke
// id), which is answered at once instead of by its timer; with kMaxHeldBytes held
// (as much as the engine's queue itself holds) a message is refused as
// before (the caller's failure path). A held message counts its body and
// its record (kHeldRecordBytes), so the bound holds for memory however
// small the messages are. A set-up goes compact (UceCompactSetup.h): a
// MakeCall's is about 170 bytes and a ClearConnection's about 620, so 2 MiB
// holds some 4,900 set-ups with their records (the whole 15,920-byte set-up
// let it hold 131), or 1,600 MakeCalls with their ClearConnections: more than
// a second of both at 1,000 calls/s, and the age limit ends a hold before
// its bytes do. A message that ends something (a
// ClearConnection: shed, it would leave its call up on the phones) is
// never dropped for its age and may be held up to kMaxKeptBytes: it waits
// in order until the engine takes it. So a lasting overload still sheds
// requests within half a second instead of piling them up for the engine
// to work through late. Any thread may send; the main loop flushes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

class cCstaUceSendQueue
{
public:
    using tClock = std::chrono::steady_clock;
    static constexpr int kMaxHeldMs = 500;
    static constexpr std::size_t kMaxHeldBytes = std::size_t{2} << 20;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{4} << 20;
    static constexpr int kRetryMs = 1;
    // What a held message's record costs besides its body (the record, its
    // texts and the allocation of its body), counted against the limits.
    static constexpr std::size_t kHeldRecordBytes = 256;

    // Told of a held message that was dropped, after the hold was left (it
    // may send again): the call context and invoke id of its request, as
    // given to send.
    using tDropHandler = void (*)(const char* ctxId, const char* invokeId);

    // Sends the message to dest (an engine alias or name, mode as the
    // platform's send), or holds a copy when the engine's queue is full or
    // messages are held already. ctxId and invokeId (null or empty: none)
    // name the application request the message carries, for the drop
    // handler; mayShed false keeps the message however long it waits (up
    // to kMaxKeptBytes held). 0 sent or held; 1 refused (___VytErrno set).
    static int send(const char* dest, int32_t type, const void* data, int32_t length, int mode, int callTraceId,
                    const char* ctxId = nullptr, const char* invokeId = nullptr, bool mayShed = true);
    // The handler of dropped messages that carried a request (none: they
    // are only traced). The call-processing stage sets it.
    static void setDropHandler(tDropHandler handler);
    // Sends what is held, oldest first, until the engine's queue is full
    // again; drops what was held longer than kMaxHeldMs at now, and a
    // message the platform refuses otherwise (its receiver gone), telling
    // the drop handler of each that carried a request.
    static void flush(tClock::time_point now);
    static void flush() { flush(tClock::now()); }
    // Whether something is held.
    static bool holding();
    // Messages and bytes held now; messages dropped since start (tests, traces).
    static std::size_t heldMessages();
    static std::size_t heldBytes();
    static uint64_t dropped();
    // Forgets what is held (tests).
    static void clear();
};
