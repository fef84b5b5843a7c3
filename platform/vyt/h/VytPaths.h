// Where a node keeps its files, and who this process is on it.
//
// A node is a directory:
//   <node>/etc/node.conf   the node file read by vytnode (programs, aliases, node id, partner)
//   <node>/etc/config      the configuration store, "key = value" lines
//   <node>/run/            sockets, the alias directory and other run-time state
//   <node>/log/            one trace file per program and the operator log
// The node directory comes from VYT_NODE_DIR (default "./var/node1"); each
// of the other paths can be moved on its own with VYT_RUN_DIR, VYT_LOG_DIR and
// VYT_CFG_FILE, so tests and several nodes on one machine never collide.
// vytnode sets VYT_NODE_DIR, VYT_NODE_ID and VYT_LOGICAL_NAME for every
// program it starts, and VYT_RESTARTED=1 when it starts one again after it
// ended (VytComRegister reports it in the registration record).
#pragma once

#include <string>

namespace vyt
{
std::string nodeDir();
std::string runDir();
std::string logDir();
std::string cfgFile();
std::string nodeFile();

// Node id of this node: 1 or 2 (VYT_NODE_ID, default 1).
int nodeId();

// Logical name the node gave this process (VYT_LOGICAL_NAME), or "" when it
// was started by hand.
std::string ownLogicalName();
} // namespace vyt
