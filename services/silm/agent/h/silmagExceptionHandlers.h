// What a session handler does with a failure of its step: the handler of its
// family (tagged or untagged) cleans up what the failed step left (bridge,
// intercept circuit, supervisors, store entry, the waiting request) and
// gives the next session state (-1 keeps it).
//
// Beyond the kinds' own handling, work the failed handler had done that no
// one will follow up is undone: an on-demand store entry it created is
// removed, an interception it asked for is stopped when nothing else stops
// it, and the supervisor it had recorded as waiting for an answer is
// forgotten once answered (SilmAgHandlerWork).
#pragma once

#include "SilmException.h"

class UceDistributor;

namespace silmService
{
// Exception kinds by type.
bool SilmIsBridgeException(const SilmException& e);
bool SilmIsMonitorNotificationException(const SilmException& e);
bool SilmIsCircuitException(const SilmException& e);
bool SilmIsSsalException(const SilmException& e);

// What the running handler did that a failure must undo: noted by the
// routines as they go, cleared when a guarded handler starts.
struct sSilmAgHandlerWork
{
    uint32_t m_createdConfId = 0;   // an on-demand store entry created
    bool m_interceptAsked = false;  // a start of interception sent to the shell
    bool m_pendingSet = false;      // a supervisor recorded as waiting for an answer
};
sSilmAgHandlerWork& SilmAgHandlerWork();
void SilmAgBeginHandlerWork();
// Undoes what the failed handler left (see above); `idle`: the session
// stays without monitoring, so an interception it asked for is not wanted.
void SilmAgUndoHandlerWork(UceDistributor* distributor, bool idle);

class SilmAgTagExceptionHandler
{
public:
    static int handle(UceDistributor* distributor, const SilmException& e);
};
class SilmAgUntaggedExceptionHandler
{
public:
    static int handle(UceDistributor* distributor, const SilmException& e);
};
}  // namespace silmService
