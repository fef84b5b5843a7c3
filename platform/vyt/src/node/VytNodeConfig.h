// The node file: what a node runs. Text, one item a line, '#' starts a comment:
//
//   node <1|2>                          this node's id (default 1)
//   partner <host:port>                 the pair partner's daemon: this node connects to it
//   listen <host:port>                  where this node accepts the partner's link (port 0: any;
//                                       the port taken is written to <run>/pair.port)
//   secret <text>                       the pair's shared secret (at least 16 characters)
//   secret-file <path>                  the same, read from the first line of a file
//                                       (relative paths from the node directory)
//   test-clock                          run the node on a moved clock (tests; VytClock.h)
//   shutdown-timeout <ms>               time the programs get to stop (default 5000)
//   admin-login <name>                  the login of administration requests (default vytadm)
//   admin-password-file <path>          their password: the first line of a file only its owner
//                                       may read (default etc/vytadm-password; relative
//                                       paths from the node directory)
//   program <name> [norestart] <path> [argument ...]
//                                       a program to start under the logical name
//                                       <name>; norestart: never restart it
//   alias <name> backup|roundrobin <member>[@node] ...
//                                       an alias; members are logical names or
//                                       aliases, @node for the other node's
//   queue <name> [on|off]               a stand-alone queue (default on)
//   shared-address <IPv4>[/<prefix>] <interface>
//                                       the pair's shared service address, held
//                                       by one node at a time on the interface
//                                       (VytNodeSharedAddress.h)
//
// Arguments are split at blanks; "double quotes" keep blanks inside one. A bad
// line is reported and skipped; the rest of the file still counts.
#pragma once

#include "VytNodeSharedAddress.h"

#include <string>
#include <vector>

namespace vyt::node
{
struct sProgramConfig
{
    std::string name;
    std::vector<std::string> argv;
    bool noRestart = false;
};

struct sAliasMemberConfig
{
    std::string name;
    int nodeId = 0;   // 0: this node
};

struct sAliasConfig
{
    std::string name;
    int kind = 0;     // eVytComAliasKind
    std::vector<sAliasMemberConfig> members;
};

struct sQueueConfig
{
    std::string name;
    bool on = true;
};

struct sNodeConfig
{
    int nodeId = 1;
    std::string partner;
    std::string listen;
    std::string secret;       // never logged
    std::string secretFile;
    int shutdownTimeoutMs = 5000;
    // How long a node with a partner waits for the partner's word before it
    // decides the roles of shared aliases (and takes the shared address)
    // alone: after its start, and after it was stalled past the link's
    // silence limit.
    int roleHoldMs = 6000;
    bool testClock = false;   // the node's moved clock (VytClock.h)
    std::string adminLogin = "vytadm";
    std::string adminPasswordFile = "etc/vytadm-password";   // its contents are never logged
    std::vector<sProgramConfig> programs;
    std::vector<sAliasConfig> aliases;
    std::vector<sQueueConfig> queues;
    sSharedAddressConfig sharedAddress;
};

// Parses node file text; each problem goes to errors as "line N: ...".
sNodeConfig parseNodeConfig(const std::string& text, std::vector<std::string>& errors);

// Splits an argument text at blanks, keeping "quoted parts" together.
bool splitArguments(const std::string& text, std::vector<std::string>& out);
} // namespace vyt::node
