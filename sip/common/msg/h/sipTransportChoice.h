// Which node's transport process a message from an address of the node pair
// leaves through. A message goes to the transport of its connection path
// (getTtudAliasAndIP names it), which holds the path's address as long as
// nothing moved. A shared address is held by one node's transport at a time,
// and after a loss, a return or a stall of a node that is not always the one
// the path names: a node started again beside the partner that holds the
// address cannot bind it, and a node that gave it up after a stall keeps a
// socket bound to an address that is no longer its machine's. Such a
// transport says so when asked to send from the address (error reply
// "not registered" or "address gone") or to listen on it (registration
// refused): from then on a message from that address goes to the other
// node's transport, while that one has not said the same.
//
// Only the instance that serves its group moves messages (a standby's own
// retransmissions stay where they were). What was learnt is forgotten when
// the instance's role changes and when a transport starts again (its
// listening points are registered again and it may say otherwise).
//
// Shared by every thread of the process: the sending threads read it, the
// main thread writes it.
#pragma once

#include "TtudMessages.h"
#include "cMsgIPAddress.h"

#include <cstdint>
#include <string>

namespace sipTransportChoice
{
// The node (1 or 2) of a transport name ("ttudProcN" or "ttudGroupN", also
// with "@M" behind it); 0 for any other name.
int nodeOfTransport(const std::string& name);

// Whether this instance serves its group (primary of its alias). An instance
// serves until it is told it is the standby.
void setServing(bool serving);
bool serving();

// The transport of node `node` (1 or 2) cannot send from the address.
void cannotSendFrom(int node, const cMsgIPAddress& addr);
// Whether it may (nothing said otherwise).
bool canSendFrom(int node, const cMsgIPAddress& addr);
// The transport of the node started again: what it said is forgotten.
void forgetNode(int node);
void forgetAll();

// The name this process sends to for node `node`'s transport:
// "ttudProcN", with "@N" when that is not this process's node (ownNode).
std::string transportOfNode(int node, int ownNode);

// The node whose transport a message from `local` goes to instead of
// `alias` (the path's transport): the other node, when this instance serves
// its group, the path's transport cannot send from the address and the
// other one can; 0 to keep `alias`.
int otherNodeFor(const std::string& alias, const cMsgIPAddress& local);
} // namespace sipTransportChoice
