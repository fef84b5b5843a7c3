// Call messages held until the call's record is in the context store.
//
// A message that tells a signalling manager a call has been answered or is
// being released must not leave before the record of that call says so: an
// engine process killed between the send and the end-of-message write would
// leave the call in the store as it was before (answered to A but ringing
// in the store, released on both sides but talking in the store), and the
// process that takes the call over could never end it. The distributor
// holds the call messages of such a message's handling from the first one
// on, writes the record at the end of the handling and only then sends
// them, in the order they were given. A kill after the write loses the
// messages, not the call: the stored call still repeats its release on its
// timers and answers what the signalling managers send it. While they are
// held the record names the process still to send them, and it is stored
// again without the name once they left: an answered call whose named
// process ended is released on both sides by the process that takes it
// over, since its caller may never hear of the answer and nothing else
// would end it.
#pragma once

#include <cstddef>

struct VytComMsg_t;

// Run when a held message could not be sent after all: the sender's own
// reaction to a failed send (with the message event and the distributor,
// as a handler), run in the same message's handling after the write.
using tUceHeldSendFailure = void (*)(void* messageEvent, void* distributor);

// A failure action of a held message that could not be sent, with the
// platform error of that send (set in ___VytErrno again before it runs, as
// the sender would have read it after a refused send).
struct sUceHeldFailure
{
    tUceHeldSendFailure m_action = nullptr;
    int m_error = 0;
};

// How a sender reports a refused send in the operator log ("Failed sending
// <name>, ..." with its source and severity, uceSendToAlias): a held
// message that cannot be sent is reported so, as if refused at once.
struct sUceSendReport
{
    const char* m_name;
    const char* m_origin;
    int m_severity;
};

// From now until uceHeldSendsEnd, call messages other than a SETUP (whose
// sender acts on its result at once, and which starts a leg rather than
// reporting on one) are held.
void uceHeldSendsBegin();
// Holding stops; messages still held are dropped (traced).
void uceHeldSendsEnd();
bool uceHeldSendsActive();

// Called by uceSendCallMsg and uceSendToAlias: true when the message was
// copied to the held list (the send then counts as done). `report`, when
// given, is how a failure of the send is reported (copied).
bool uceHeldSendsTake(const char* dest, const VytComMsg_t& msg, int callTraceId,
                      const sUceSendReport* report = nullptr);

// The number of messages held so far: a sender notes it before its sends
// and names its own held messages with uceHeldSendsOnFailureFrom.
std::size_t uceHeldSendsCount();
// `onFailure` runs should the send of a message held at position `first` or
// later fail (messages sent at once had their result given already).
void uceHeldSendsOnFailureFrom(std::size_t first, tUceHeldSendFailure onFailure);

// Sends the held messages in order (holding goes on). A message that cannot
// be sent is traced and written to the operator log (as its sender reports
// a refusal, when it said how); the failure actions of those that have one
// are returned in `failed` (at most `capacity`), and their number is the
// result.
std::size_t uceHeldSendsFlush(sUceHeldFailure* failed, std::size_t capacity);
