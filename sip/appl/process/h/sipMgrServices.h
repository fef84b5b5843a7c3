// The service messages of the location manager, the user-agent CSTA, SOAP
// and endpoint-audit applications: the main thread puts them on process
// queue 0, the first process thread hands each to its application.
#pragma once

#include <cstdint>

struct sip_msg_struct_t;
struct VytComMsg_t;
struct VytComMsgInfo_t;

// True for the platform message types these applications take.
bool sipIsMgrServiceMessage(uint32_t type);
// Main thread: queues the message (its body and sender) to process queue 0.
void sipQueueMgrServiceMessage(VytComMsg_t& msg, VytComMsgInfo_t& info);
// Process thread (of process queue queue, which its traces name): runs the
// queued message; false when the id is not one of these applications'.
bool sipHandleMgrServiceMessage(uint32_t id, sip_msg_struct_t* rec, int queue);
// The fast timer of a location-manager exchange (timer type 166): the
// timer notification as queued.
void sipHandleMgrFastTimer(const sip_msg_struct_t* rec);

class cSipEventHandler;
class cSipTransactionBase;
// A challenged request's transaction whose parent is a user-agent CSTA or
// location-manager exchange: the exchange leaves its table and is deleted,
// the transaction forgets it. False for any other parent.
bool sipReleaseChallengedServiceExchange(cSipEventHandler* parent, cSipTransactionBase* tx);
