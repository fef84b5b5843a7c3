// Messaging between the processes of a node (VytCom*).
//
// Every call returns VytSuccess (0) or VytFailure (1) and leaves the reason in
// the calling thread's ___VytErrno (VytTypes.h). All calls may be made from
// any thread at any time; VytComCancel may also be made from a signal handler.
//
// Addressing. A destination is a name:
//   - the logical name of a registered process ("uagate11", "uce1"),
//   - an alias from the node's alias directory, which names its members:
//       backup       a primary and a secondary receiver; a message goes to the
//                    primary, or to the secondary while the primary is gone,
//       round-robin  successive messages go to successive members,
//     a member may itself be an alias (nested, up to 4 levels) and may belong
//     to the other node of the pair ("uce3@2"),
//   - a stand-alone queue ("ctigate_sq1").
// Names are 1..63 characters of [A-Za-z0-9_.@-] and do not start with '.'.
// The alias directory is read again when the node daemon changes it: every
// send compares the directory's generation, which the daemon raises with
// each new directory, so no send goes by a directory older than the last one
// published (the daemon publishes a fail-over before it tells the members
// their new roles: once the new primary is told, every message to the alias
// goes to it, never to the old primary come back as a standby). A member that
// is gone is skipped, so a message to a backup alias reaches the secondary
// even before the directory says the primary is gone.
//
// The other node of the pair. A name "name@<node>" of the other node, or an
// alias member there, is reached through this node's daemon over the pair
// link (node file: partner/listen/secret); the receiver sees the sender as
// "sender@<node>" and can answer with VytComSendMessage to that name or with
// VytComReply (also to a VytComSendReceive). While the link is down, or the
// directory says the member does not run there, such a send fails at once with
// VYT_EUNAVAIL and an alias goes on to its next member. Otherwise the send
// succeeds when the message is handed to the link: a receiver that turns out
// to be gone there (before this node's directory says so) loses the
// message, which the other node's daemon logs; a request (VytComSendReceive)
// that the other node cannot deliver fails at once with the error found there
// (VYT_ENOTARGET for a name it does not have).
//
// Delivery. The message body is copied at send (the sender keeps its buffer),
// messages from one sending process to one receiver arrive in the order sent,
// and a body holds at most VYT_COM_MAX_MSG_LEN bytes. VytComSendMessage never
// blocks: a receiver whose queue is full refuses the message (VYT_EQFULL) and
// keeps what it already holds. VytComSendMessageWait waits for room instead,
// as long as its caller allows. A queue holds up to 2 MiB (queueLength of
// VytComQueueInfo_t) from each sending process. A receive that finds its queue
// empty sleeps at once (the next message may be far off; looking on for it
// cost more CPU per message than being woken). A receiver that took messages
// since it last slept naps first: it sleeps at most VYT_COM_NAP_US
// microseconds (environment, default 400; 0: no naps), never past its own
// deadline, and its senders, told so, put their messages into its rings
// without waking it; it takes them all at the nap's end. A nap that brings
// nothing is followed by the ordinary sleep, which the next message ends at
// once. A message to a napping receiver thus waits at most one nap (the
// sender's or the receiver's, the shorter) before the receiver takes it; a
// request (VytComSendReceive), and a message to a ring more than half full,
// wake it at once.
// Beside each connection from a sending process to a receiver lies a ring of
// shared memory (256 kB) that the sender makes and hands to the receiver over
// that connection: a message of up to 16 kB goes into it, and a receiver
// that is awake takes it with no system call; a receiver that sleeps is
// woken once per burst (the first message after it went to sleep), by one
// write of the sender to the receiver's doorbell (an event counter handed
// back with the liveness page below), which the receiver's wait takes in
// with no further system call; a larger
// message, and every message while the connection still holds one, goes on
// the connection in its place in the order. The receiver hands back a
// liveness page with each ring: a lock in it that a thread of the receiver
// holds for as long as the process runs, which the kernel marks when the
// process ends (before it closes the process's connections), and a mark the
// receiver sets before it closes the connection while it runs. The sender
// reads the page at every message with no system call, so that a message to
// a receiver that ended fails at once and an alias goes on to its next
// member; until the page has come it asks the kernel (a read of the
// connection that does not wait), and wakes a sleeping receiver with a
// packet on the connection. VytComSendReceive, whose answer
// usually comes within microseconds, keeps looking for VYT_COM_SPIN_US
// microseconds (environment, default 50) before it sleeps.
//
// Sender names. A receiver names the sender (VytComMsgInfo_t::senderName)
// only when the kernel vouches for it: the process at the other end of the
// connection the message came on must hold the lock of that name, which its
// registration took. Any other claimed name is blanked ("") and counted in the
// node counter "Vyt/Com/SenderRefused"; the node daemon likewise refuses a
// control request for a name the requester does not hold and counts it in
// "Vyt/Nm/ControlRefused". Nothing a sender can write (the queue blocks it
// maps to count what it sends, the ring it writes) is taken as proof of a
// name: a ring is believed to come from the process at the other end of the
// connection that handed it over, and only from it.
//
// Errors of the send calls:
//   VYT_EINVAL    null or malformed argument, body longer than VYT_COM_MAX_MSG_LEN
//   VYT_ENOTARGET no process, queue or alias of that name on this node
//   VYT_EUNAVAIL  the name exists but its process is gone (or every member of
//                 the alias is gone, or the member is on the other node and no
//                 link to it is up)
//   VYT_EQFULL    the receiver's queue is full
//   VYT_ENOTREG   this process is not registered (receive calls only)
#pragma once

#include "VytTypes.h"

#include <cstddef>
#include <cstdint>

// Largest message body in bytes.
constexpr int32_t VYT_COM_MAX_MSG_LEN = 65536;
// Longest name (logical name, alias, queue) in characters, without the NUL.
constexpr int VYT_COM_MAX_NAME_LEN = 63;

// Value that every message built by the system carries in VytComMsg_t::version.
// The platform carries the word through unchanged and does not check it (the
// provisioning framework sends 0).
constexpr int32_t VYT_COM_MSG_VERSION = 16;

// A message: header as the caller fills it, the body elsewhere.
// 24 bytes on x86-64: type, version, length, 4 bytes of padding, data pointer.
struct VytComMsg_t
{
    int32_t type;      // message type (0x20001, 0x1000064, ...)
    int32_t version;   // carried unchanged; see VYT_COM_MSG_VERSION
    int32_t length;    // send: body length; receive: capacity of data in, body length out
    void* data;        // body; on receive null asks the platform to allocate it (malloc)
};
static_assert(sizeof(VytComMsg_t) == 24);

// One piece of a body given in pieces (VytComSendMessageParts).
struct VytComPart_t
{
    const void* data;
    int32_t length;
};
// Most pieces a body given in pieces may have.
constexpr int VYT_COM_MAX_PARTS = 4;

// Receive information: who sent the message and how to answer it. Everything
// VytComReply needs lies in the first 104 bytes (VYT_COM_MSGINFO_REPLY_BYTES),
// so a copy of those bytes, kept as long as needed and used from any thread or
// even handed over in a replicated record, still answers the request.
struct VytComMsgInfo_t
{
    char senderName[64];     //   0 logical name of the sending process ("" when it was not registered)
    int32_t replyExpected;   //  64 1: a VytComSendReceive request whose sender waits for VytComReply
    int32_t msgType;         //  68 type of the received message
    int32_t senderPid;       //  72 process id of the sender, as the kernel reports it
    uint32_t replySlot;      //  76 reply channel of the waiting thread (internal)
    uint64_t requestId;      //  80 correlation of the request and its reply (internal)
    int32_t senderNodeId;    //  88 node of the sender
    int32_t length;          //  92 body length
    int32_t sendMode;        //  96 third argument the sender gave VytComSendMessage
    uint32_t check;          // 100 marks a filled record (internal)
    char destName[64];       // 104 name the message was sent to (alias or logical name)
};
constexpr size_t VYT_COM_MSGINFO_REPLY_BYTES = 104;
static_assert(sizeof(VytComMsgInfo_t) == 168);
static_assert(offsetof(VytComMsgInfo_t, destName) == VYT_COM_MSGINFO_REPLY_BYTES);

// Registration record, filled by VytComRegister. 72 bytes.
struct VytComRegInfo_t
{
    char logicalName[68];    //  0 NUL-terminated logical name of this process
    int32_t restarted;       // 68 1: the node daemon restarted this process after it ended
};
static_assert(sizeof(VytComRegInfo_t) == 72);

// Option word of VytComRegister. Only the deny-restart bit has a meaning:
// a process registered with it is not restarted by the node daemon when it
// ends cleanly (exit status 0); after an abnormal end (a signal, an abort, a
// non-zero exit) it is restarted like any other program, so that a process
// that aborts on a severe failure comes back. Every other bit (the option words in use are 1, 2, 3, 0x201, 0x202,
// 0x203 (515) and 0x282 (642)) is accepted and ignored.
constexpr int VYT_COM_DENY_RESTART = 0x200;

// Wait argument of the receive calls.
//   0                     do not wait; VYT_EINTR when nothing is queued
//   VYT_COM_WAIT (2)      wait until a message arrives
//   any other value n > 0 wait at most n ticks of VYT_COM_TICK_MS milliseconds
//   negative              as VYT_COM_WAIT
// A non-zero timeoutMs argument (with a non-zero wait) overrides the above:
// wait at most timeoutMs milliseconds. A wait that ends without a message
// fails with VYT_EINTR, as does a wait cut short by VytComCancel.
constexpr int VYT_COM_NOWAIT = 0;
constexpr int VYT_COM_WAIT = 2;
constexpr int VYT_COM_TICK_MS = 10;

// Queue information (VytComQueueInfo). 32 bytes.
struct VytComQueueInfo_t
{
    int32_t queueLength;     //  0 capacity of the queue in bytes
    int32_t bytesUsed;       //  4 bytes of the messages waiting
    int32_t numMessages;     //  8 messages waiting (= waiting + held)
    int32_t state;           // 12 eVytComQueueState
    int32_t ownerPid;        // 16 process that receives from the queue, 0 when none
    int32_t waitingMessages; // 20 messages not yet looked at by the receiver
    int32_t heldMessages;    // 24 messages set aside by a type-filtered receive
    int32_t reserved;        // 28 zero
};
static_assert(sizeof(VytComQueueInfo_t) == 32);

enum eVytComQueueState : int32_t
{
    VYT_COM_QUEUE_UNDEFINED = 0,        // never registered on this node
    VYT_COM_QUEUE_NOT_AVAILABLE = 1,    // its process is gone or unregistered
    VYT_COM_QUEUE_DIRECT = 2,           // registered, not yet ready (VytNmReady)
    VYT_COM_QUEUE_FULLY_AVAILABLE = 3,  // registered and ready
};

// Alias information (VytComAliasInfo): a platform-allocated block that the
// caller releases with free(). int32 member count at 0, member records from
// byte 12, 80 bytes each.
struct VytComAliasMember_t
{
    char name[68];           //  0 NUL-terminated member name
    int32_t state;           // 68 eVytComMemberState
    int32_t nodeId;          // 72 node the member runs on
    int32_t role;            // 76 eVytComMemberRole
};
static_assert(sizeof(VytComAliasMember_t) == 80);

struct VytComAliasInfo_t
{
    int32_t count;           //  0 number of members
    int32_t kind;            //  4 eVytComAliasKind
    int32_t reserved;        //  8 zero
    VytComAliasMember_t member[1]; // 12 count records (the block is sized for all of them)
};
static_assert(offsetof(VytComAliasInfo_t, member) == 12);

enum eVytComMemberState : int32_t
{
    VYT_COM_MEMBER_NOT_RUNNING = 1,  // not registered (not started, ended, or on an unlinked node)
    VYT_COM_MEMBER_RUNNING = 4,      // registered and receiving
    VYT_COM_MEMBER_LEFT = 5,         // running, but left the alias (VytNmChangeAliasMembership)
};

enum eVytComMemberRole : int32_t
{
    VYT_COM_ROLE_NONE = 0,           // member of a round-robin alias
    VYT_COM_ROLE_PRIMARY = 1,        // receives what is sent to the backup alias
    VYT_COM_ROLE_SECONDARY = 2,      // takes over when the primary is gone
};

enum eVytComAliasKind : int32_t
{
    VYT_COM_ALIAS_BACKUP = 1,
    VYT_COM_ALIAS_ROUNDROBIN = 2,
};

// Backup status (message VYT_MSG_COM_BACKUPSTATUS), sent by the node daemon to
// every running member of a backup alias when that member registers and on
// every change of roles. 195 bytes. A member of the other node of the pair is
// named "name@<node>" ("uce3@2").
constexpr int32_t VYT_MSG_COM_BACKUPSTATUS = 0x20001;
struct VytComBackupStatusMsg_t
{
    char aliasName[65];      //   0
    char primary[65];        //  65 logical name of the primary receiver, "" when none
    char secondary[65];      // 130 logical name of the secondary receiver, "" when none
};
static_assert(sizeof(VytComBackupStatusMsg_t) == 195);

extern "C" {

// Registers this process for messages under its logical name and fills the
// record. The logical name is, in this order: VYT_LOGICAL_NAME from the
// environment (set by the node daemon), the name given to VytNmAttach, or the
// name the caller placed in record->logicalName. The record must be 72 bytes
// (VytComRegInfo_t). Registering twice is harmless (the record is filled again).
// Errors: VYT_EINVAL (null record, no usable name), VYT_EBUSY (a living process
// holds the name), VYT_ENOTREG (the run directory cannot be used).
VytResult_t VytComRegister(int options, VytComRegInfo_t* record);

// Leaves messaging: the queue disappears; messages still in it are lost.
// Errors: VYT_ENOTREG when not registered.
VytResult_t VytComUnregister(void);

// Sends a copy of the message to dest. mode is carried to the receiver
// (VytComMsgInfo_t::sendMode) and has no other effect; callers pass 2, 6 or a
// boolean. A registered sender is named in the receiver's receive information;
// an unregistered one may send too (the receiver sees an empty sender name).
VytResult_t VytComSendMessage(const char* dest, VytComMsg_t* msg, int mode);

// Sends as VytComSendMessage, but a receiver's full queue is waited on: the
// sender sleeps until the receiver has taken enough of its queue for the
// message to go (the kernel wakes it; nothing looks on meanwhile), at most
// timeoutMs milliseconds, and then fails with VYT_EQFULL. 0 does not wait
// (VytComSendMessage). A receiver that takes nothing at all keeps the sender
// for the whole bound, so the bound is the caller's: how long it may stand
// still rather than lose the message. Only the calling thread waits; other
// threads of the process send meanwhile. Errors as VytComSendMessage
// (VYT_EINVAL also for a negative timeoutMs).
VytResult_t VytComSendMessageWait(const char* dest, VytComMsg_t* msg, int mode, int timeoutMs);

// Sends as VytComSendMessage a body given as up to VYT_COM_MAX_PARTS pieces
// (count, each of a length of 0 or more), which the receiver gets as one body,
// the pieces one after another: a sender that builds a body around text it
// holds elsewhere need not copy it together first. msg gives the type and
// version; msg->length is the sum of the pieces' lengths and msg->data is not
// read. Errors as VytComSendMessage (VYT_EINVAL also for a count out of range,
// a negative length, a piece of a length above 0 without data or a sum that
// is not msg->length).
VytResult_t VytComSendMessageParts(const char* dest, VytComMsg_t* msg, const VytComPart_t* parts, int count,
                                   int mode);

// Takes the oldest message of this process's queue (of type msgType when
// msgType is not 0; other messages stay queued in their order).
// msg->data null: the platform allocates the body with malloc (never null on
// success, even for an empty body) and the caller frees it; otherwise msg->data
// holds msg->length bytes and a larger message fails with VYT_EOVERFLOW and stays
// queued, so that a second receive with a null data pointer takes it.
// On success msg->type/version/length are those sent and info (may be null) is filled.
// Errors: VYT_EINTR (no message within the wait, or VytComCancel), VYT_EOVERFLOW,
// VYT_EINVAL, VYT_ENOTREG.
VytResult_t VytComReceiveMessage(VytComMsg_t* msg, VytComMsgInfo_t* info, int wait, int timeoutMs,
                                 int32_t msgType);

// A descriptor for an event loop of the caller's own (poll, epoll): readable
// while VytComReceiveMessage may find a message or a VytComCancel waiting.
// The caller then receives without waiting until VYT_EINTR says that nothing
// more is there (messages already read from the connections are held inside
// and do not make the descriptor readable). -1 before registration. The
// descriptor belongs to the platform: it is never closed or read by the caller.
int VytComReceiveFd(void);

// Makes a receive that is waiting, or the next one when none is waiting, return
// at once with VYT_EINTR. Async-signal-safe; does nothing before registration.
void VytComCancel(void);

// Sends the message as a request and waits up to timeoutMs for the answer that
// the receiver gives with VytComReply. Only the calling thread gets the answer;
// answers to earlier requests that timed out are dropped. reply->data and
// reply->length as for VytComReceiveMessage (null data: allocated, caller frees).
// Errors: VYT_EINTR (time-out), VYT_EINVAL, VYT_EOVERFLOW (the answer did not fit;
// it is dropped), VYT_ENOTARGET, VYT_EQFULL, VYT_EUNAVAIL.
VytResult_t VytComSendReceive(const char* dest, VytComMsg_t* msg, int timeoutMs, VytComMsg_t* reply);

// Answers the message that info describes: a request (info->replyExpected) is
// answered to the thread that waits in VytComSendReceive; any other message is
// answered with an ordinary message to the sender's logical name. May be called
// any time later, from any thread, with a copy of the first 104 bytes of info.
// Errors: VYT_EINVAL (info not from a receive), VYT_EUNAVAIL (the requester is gone),
// and those of VytComSendMessage.
VytResult_t VytComReply(const VytComMsgInfo_t* info, VytComMsg_t* msg);

// Queue state and fill of the queue of a process or stand-alone queue. A
// queue whose program is being restarted reads not available, owner 0, until
// the new process has registered: the state is always its present owner's.
// Errors: VYT_EINVAL, VYT_ENOTARGET (no queue of that name was ever created).
VytResult_t VytComQueueInfo(const char* name, VytComQueueInfo_t* info);

// The fill of a queue only (queueLength, bytesUsed, numMessages,
// waitingMessages, heldMessages; state and ownerPid 0), for frequent
// occupancy reads: the process keeps the queue's block mapped instead of
// opening, mapping and locking its file on every call, and looks again
// whether the file is still the same at most once a second. Errors as
// VytComQueueInfo.
VytResult_t VytComQueueFill(const char* name, VytComQueueInfo_t* info);

// Members of an alias with their state and role; *info is allocated with
// malloc and freed by the caller. Errors: VYT_EINVAL, VYT_ENOTARGET (no such alias).
VytResult_t VytComAliasInfo(const char* alias, VytComAliasInfo_t** info);

// Stand-alone queues: named queues of the node that any process may fill (by
// sending to the queue's name) and empty. mode 1 switches the queue on (it
// accepts messages), 2 off (senders get VYT_EUNAVAIL; what it holds stays and
// can still be taken out). Kept by the node daemon, so they outlive the
// processes that use them. Errors: VYT_EINVAL, VYT_EUNAVAIL (no node daemon).
VytResult_t VytComChangeQueue(const char* queue, int mode);

// Takes the oldest message out of a stand-alone queue; wait as for
// VytComReceiveMessage (only 0 and short waits are sensible). Errors as
// VytComReceiveMessage, plus VYT_ENOTARGET (no such queue).
VytResult_t VytComReceiveFrom(const char* queue, VytComMsg_t* msg, VytComMsgInfo_t* info, int wait);

// Fill level of a queue in percent (bytes used x 100 / capacity).
VytResult_t VytLddMsgQueueUsage(const char* name, int* percent);

// Tests of the stand-in: the next count receives of this process's own
// queue that give no buffer of their own (null data) fail with
// VYT_EOVERFLOW, as when no block can be had for the message, which stays
// queued. A count of 0 takes the fault back.
void VytComFailNextUnbufferedReceives(int count);

} // extern "C"
