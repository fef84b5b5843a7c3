// Names of endpoints and the files that carry them in the node's run directory.
//
//   <run>/q.<name>         SOCK_SEQPACKET socket on which the owner of <name> receives
//   <run>/q.<name>.st      queue block (VytComWire.h) shared by the owner and its senders;
//                          the owner holds an exclusive flock on it while registered
//   <run>/r.<pid>.<slot>   SOCK_DGRAM socket of one thread waiting in VytComSendReceive
//   <run>/aliases          the alias directory (VytAliasDirectory.h)
#pragma once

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
};
const sNodeEnv& nodeEnv();

// 1..63 characters of [A-Za-z0-9_.@-], not starting with '.'.
bool isValidName(const char* name);

std::string queuePath(const std::string& name);
std::string statsPath(const std::string& name);

struct sQueueShared;
// Maps the queue block of an open q.<name>.st file (read-only or writable);
// null when the file is shorter than a block or the mapping fails. The
// caller may close fd afterwards and unmaps QUEUE_SHARED_SIZE bytes.
sQueueShared* mapQueueBlock(int fd, bool writable);
std::string replyPath(int pid, unsigned slot);

// Fills a Unix socket address; false when the path does not fit sun_path.
bool makeAddress(const std::string& path, sockaddr_un& addr, socklen_t& len);

// Creates the run directory (and its parents) when missing.
bool ensureRunDir();

// Splits "name@node" into its parts; node 0 when the name has no node suffix.
void splitNodeSuffix(const std::string& full, std::string& name, int& node);
} // namespace vyt::com
