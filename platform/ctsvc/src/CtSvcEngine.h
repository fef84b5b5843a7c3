// What the call-transfer service's roads share: the current event's data,
// sending a message to this engine, the release of the current call and
// the name of a call as a key of the service's in-process records.
#pragma once

#include <cstdint>
#include <string>

#include "UceBaseMsg.h"
#include "UceTrace.h"

#define CT_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

class UceDistributor;

namespace CTSVC
{
// The data of the event the distributor is processing, or null.
const uint8_t* eventData(UceDistributor* d);

// Sends `length` bytes of the call message at `msg` to this engine, with
// the call's trace marks.
bool sendMessageToEngine(cUceBaseMsg* msg, uint32_t length);

// Every call message begins with the base message's members.
template <typename tMsg>
bool sendToEngine(tMsg& msg, uint32_t length)
{
    return sendMessageToEngine(reinterpret_cast<cUceBaseMsg*>(&msg), length);
}

// Raises the associator's release of the current call.
void raiseServiceRelease(UceDistributor* d);

// Whether a leg's context id names a leg: a signalling manager's name may
// begin with a zero byte (its first context), only a name of zeros is none.
bool legNamed(const sCommonContextId& leg);

// The name of a call context as a key.
std::string nameKey(const sCommonContextId& id);

// The text of a context id in a buffer of its own.
std::string ctxText(const sCommonContextId& id);
}  // namespace CTSVC
