// Process-wide messaging state shared by the Vyt* calls of this library.
#pragma once

#include "VytCom.h"
#include "VytComWire.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vyt::com
{
class cEndpoint;
class cAliasDirectory;
struct sNodeEnv;

// The node's alias directory as last read (force: read it again if it changed).
std::shared_ptr<const cAliasDirectory> aliasDirectory(bool force);

// Logical name under which this process is registered, "" when it is not.
std::string ownName();
// Name given to VytNmAttach, used when the environment gives none.
void setAttachName(const std::string& name);
std::string attachName();

// The receiving side of this process, null when not registered.
std::shared_ptr<cEndpoint> currentEndpoint();

// Sends header + body to dest (logical name, alias, "name@node" or queue):
// resolves aliases, fills the sender fields of the header, counts the message
// in the receiver's queue block. Result and ___VytErrno as VytComSendMessage.
// deadline null: a full queue fails at once (VYT_EQFULL); otherwise the send
// waits for room until then (VytComSendMessageWait).
// dueNs (monotonic clock, ns; 0: none): the message's effect is not due
// before then; when dest is a plain name whose receiver sleeps and said it
// wakes by then anyway (setPublishWakeBy, or a nap), the message goes into
// its ring without a doorbell, and the receiver takes it at that wake-up.
// dueNs 0 is one nap from now (napDueNs) for an ordinary message, now for a
// request: a receiver that naps takes it at the nap's end, one that sleeps
// the ordinary way is woken at once.
VytResult_t sendToName(const char* dest, sWireHdr& hdr, const void* body,
                       const std::chrono::steady_clock::time_point* deadline = nullptr, std::int64_t dueNs = 0);
// The same for a body in pieces (hdr.length bytes in all).
VytResult_t sendToName(const char* dest, sWireHdr& hdr, const sBodyPieces& body,
                       const std::chrono::steady_clock::time_point* deadline = nullptr, std::int64_t dueNs = 0);
// The same, by the environment the caller took for this message (nodeEnv,
// the one initHeader was given): looked up once a message.
VytResult_t sendToName(const sNodeEnv& env, const char* dest, sWireHdr& hdr, const sBodyPieces& body,
                       const std::chrono::steady_clock::time_point* deadline = nullptr, std::int64_t dueNs = 0);

// Whether this process's connection to the queue name holds the receiver's
// liveness page with its lock taken: a send there that needs no wake-up asks
// the kernel nothing (for tests).
bool receiverSeenOpen(const char* name);
// The doorbell of that receiver as this process's connection holds it, -1
// while it has not come (for tests).
int receiverBell(const char* name);
// For tests: whether that receiver sleeps as its ring with this process
// says: -1 awake (or no ring yet), 0 asleep until its doorbell rings, else
// the time it said it wakes by (monotonic clock, ns: a nap).
std::int64_t receiverWakesBy(const char* name);

// For tests: whether that receiver has taken (copied out and handed back the
// room of) every message this process put into its ring; false without one.
bool receiverTookAll(const char* name);

// Sends a wire message as it is to this node's daemon (pair link traffic).
// 0 or an error number.
int sendToDaemon(const sWireHdr& hdr, const void* body);

// Hands a received body to the caller: into msg->data when it holds
// msg->length bytes, else VYT_EOVERFLOW; into a malloc'ed block when
// msg->data is null. Fills msg->type/version/length on success.
VytResult_t deliverBody(VytComMsg_t* msg, const sWireHdr& hdr, const char* body);

// Whether a receive without a buffer of its own is to fail now (the fault
// of VytComFailNextUnbufferedReceives, one taken per call).
bool takeUnbufferedReceiveFault();

// Fills a receive information from a header and the kernel's sender pid.
void fillInfo(VytComMsgInfo_t* info, const sWireHdr& hdr, int pid);

// Initialises a header for a message of this process.
void initHeader(sWireHdr& hdr, uint16_t kind, const VytComMsg_t& msg, int mode);
// The same by an environment the caller took (nodeEnv).
void initHeader(sWireHdr& hdr, uint16_t kind, const VytComMsg_t& msg, int mode, const sNodeEnv& env);

// The deadline of a receive that does not wait: it has always passed, and
// a receive given it looks once without reading the clock.
constexpr std::chrono::steady_clock::time_point LOOK_ONLY = std::chrono::steady_clock::time_point::min();

// Turns the wait arguments of a receive (see VytCom.h) into a deadline
// (LOOK_ONLY for one that does not wait); false when the receive waits for
// ever.
bool waitDeadline(int wait, int timeoutMs, std::chrono::steady_clock::time_point& deadline);

// How long VytComSendReceive keeps looking for its answer before it sleeps,
// in microseconds (VYT_COM_SPIN_US, default 50; 0 sleeps at once): the answer
// usually comes within microseconds, and looking saves the cost of being woken.
int spinMicros();

// The nap of a receiver that has been busy, in microseconds (VYT_COM_NAP_US,
// default 400; 0: no naps, every wait sleeps until its doorbell rings). A
// receive that finds nothing after a wake-up in which it took messages sleeps
// at most this long, or until its own deadline, with its rings saying that it
// wakes by then: its senders put their messages without a doorbell, and it
// takes them all at the nap's end. A nap that finds nothing is followed by
// the ordinary sleep. A sender treats an ordinary message as due this long
// after it is sent, so that its receiver's nap, not a doorbell, brings it.
int napMicros();
// For tests: the nap of this process from now on (clamped as the setting).
void setNapMicros(int micros);
// Now plus this process's nap on the monotonic clock in ns (as wakeByNs);
// 0 when naps are off.
std::int64_t napDueNs();

// This process's id, without a system call per message.
int ownPid();

// Raised each time this process registers or unregisters: state tied to the
// registered name (the timer calls' number blocks) is stale once it moves.
std::uint64_t registrationGeneration();

// Looks at every timer expiry (VYT_MSG_TM_NOTIFY_TIMER) just before a receive
// hands it to the caller; true drops it. Set by the timer calls, which drop
// the expiries of timers this process has cancelled.
using tExpiryFilter = bool (*)(const char* body, std::int32_t length);
void setExpiryFilter(tExpiryFilter filter);
tExpiryFilter expiryFilter();

// Whether the receives of this process tell the senders of its rings by
// when they wake (the deadline of a receive that waits), so that a message
// whose effect is not due before then goes into the ring without a doorbell
// (sendToName with a due time). Only for a receiver that takes what its
// rings hold at each wake-up before it acts on the time: the node daemon,
// for the timer requests. Off by default; the receiver may turn it on and
// off before each receive.
void setPublishWakeBy(bool on);
bool publishWakeBy();

// Async-signal-safe cancel token shared by every receive of the process.
void cancelArm();
bool cancelTake();      // true (and cleared) when a cancel is pending
int cancelFd();         // eventfd readable while a cancel is pending
void cancelSettle();    // clears a wake-up of the eventfd that no pending cancel backs
} // namespace vyt::com
