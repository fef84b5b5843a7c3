// Names of endpoints and the files that carry them in the node's run directory.
//
//   <run>/q.<name>         SOCK_SEQPACKET socket on which the owner of <name> receives
//   <run>/q.<name>.st      queue block (VytComWire.h) shared by the owner and its senders;
//                          the owner holds an exclusive flock on it while registered
//   <run>/q.<name>.lk      the owner holds a write lock (fcntl) on its first byte while
//                          registered; the kernel names the holder of that lock, and that
//                          is the only proof of who owns a name (every field of the queue
//                          block can be written by any sender)
//   <run>/r.<pid>.<slot>   SOCK_DGRAM socket of one thread waiting in VytComSendReceive
//   <run>/aliases          the alias directory (VytAliasDirectory.h)
#pragma once

#include "VytCom.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace vyt::com
{
// The run directory and node id as the environment gives them now, looked up
// without building strings on every message: the values are kept per thread
// and taken again when an environment variable they come from was set anew.
struct sNodeEnv
{
    std::string runDir;
    int nodeId = 1;
    // Changes (to a value never used before in the process) each time this
    // thread's values are taken anew: what a thread kept by these values is
    // still good while the serial it kept them with is the same.
    std::uint64_t serial = 0;
};
const sNodeEnv& nodeEnv();

// 1..63 characters of [A-Za-z0-9_.@-], not starting with '.'.
bool isValidName(const char* name);
// Checks and copies a destination name in one pass (every send does it):
// the name's length when it is valid (isValidName), with out (64 bytes)
// holding it padded with NULs and hash a hash of its characters; -1 when it
// is not valid (out then holds anything).
int copyValidName(const char* name, char* out, std::uint32_t& hash);
// Whether two names held as copyValidName leaves them (64 bytes, padded with
// NULs) are the same.
inline bool sameName(const char* a, const char* b)
{
    return std::memcmp(a, b, VYT_COM_MAX_NAME_LEN + 1) == 0;   // of fixed size: compiled to a few compares
}

std::string queuePath(const std::string& name);
std::string statsPath(const std::string& name);

struct sQueueShared;
// Maps the queue block of an open q.<name>.st file (read-only or writable);
// null when the file is shorter than a block or the mapping fails. The
// caller may close fd afterwards and unmaps QUEUE_SHARED_SIZE bytes.
sQueueShared* mapQueueBlock(int fd, bool writable);
std::string replyPath(int pid, unsigned slot);

// Takes the lock of the name for this process. Returns the descriptor to keep
// (closing it with releaseName gives the name up), or -1 with errno EAGAIN
// when another process holds it, another errno when the lock file cannot be
// opened or made (EMFILE, EACCES, EISDIR, ...).
int lockName(const std::string& name);
void releaseName(int fd);
// The process that holds the name's lock as the kernel reports it, 0 when none.
int nameHolder(const std::string& name);
// Node counters (vytstat) of refused claims: a message whose sender name is
// not held by the process that sent it (the name is blanked), and a control
// request to the node daemon for a name the requester does not hold.
constexpr const char* SENDER_REFUSED_COUNTER = "Vyt/Com/SenderRefused";
constexpr const char* CONTROL_REFUSED_COUNTER = "Vyt/Nm/ControlRefused";
// Connections a receiving process had to refuse because it had no
// descriptor left (EMFILE/ENFILE).
constexpr const char* ACCEPT_REFUSED_COUNTER = "Vyt/Com/AcceptNoDescriptor";
// Adds one to a statistics counter of the node (claims that were refused);
// leaves ___VytErrno as it was.
void countRefused(const char* counter);

// A descriptor the process keeps in reserve (on /dev/null) for the moments
// when its table is full: reserveDescriptor() opens it (once; false when it
// cannot), openWithReserve() opens a file like ::open and, when the table is
// full, gives the reserve up for the moment to open it, and
// refuseWithReserve() accepts one waiting connection of a listening socket
// with it, closes it at once and adds one to the counter (false when there
// is no reserve or nothing was accepted). Thread-safe.
bool reserveDescriptor();
int openWithReserve(const char* path, int flags);
bool refuseWithReserve(int listenFd, const char* counter);

// Fills a Unix socket address; false when the path does not fit sun_path.
bool makeAddress(const std::string& path, sockaddr_un& addr, socklen_t& len);

// Creates the run directory (and its parents) when missing.
bool ensureRunDir();

// Splits "name@node" into its parts; node 0 when the name has no node suffix.
void splitNodeSuffix(const std::string& full, std::string& name, int& node);
} // namespace vyt::com
