// The events the keyset and shared-bridged appearance handlers send to an
// appearance: written from the appearance's own context with its device
// writer, devices without display, cause "normal".
#pragma once

#include <memory>
#include <string>
#include <vector>

class cCstaCallContext;
class cCtigateEvent;
class cElementBase;

// True when the appearance may answer the call (AnswerCall goes into its
// services permitted): its keyset has no privacy, the line may be joined,
// no other call record of the device holds the call, and the call is no
// broadcast or intercom call.
bool CtigateAppearanceMayAnswer(const cCstaCallContext& c);

// The context's reported call id as the events carry it.
std::string CtigateAppearanceCallId(const cCstaCallContext& c);

// A BridgedEvent for the call `callId` in local state `state`, with the
// services permitted when `services` is given.
std::unique_ptr<cElementBase> CtigateAppearanceBridged(const cCstaCallContext& c, const cCtigateEvent& e,
                                                       const std::string& callId, const char* state,
                                                       const std::vector<unsigned>* services = nullptr);
// A ConnectionClearedEvent for the call `callId` in local state `state`
// with the cause of code `cause`, the appearance as dropped connection and
// releasing device.
std::unique_ptr<cElementBase> CtigateAppearanceCleared(const cCstaCallContext& c, const cCtigateEvent& e,
                                                       const std::string& callId, const char* state, int cause);

// An appearance (line DN and key id) a handler has dealt with in one run,
// with the state of its connection.
struct sConnectionDevice
{
    std::string dn;
    std::string key;
    int state = 3;  // connected
};
// The list holds an entry of that DN and key id.
bool connectionDevice_exists(const std::vector<sConnectionDevice>& list, const std::string& dn, const std::string& key);

// A HeldEvent for the call `callId` in local state `state`.
std::unique_ptr<cElementBase> CtigateAppearanceHeld(const cCstaCallContext& c, const cCtigateEvent& e,
                                                    const std::string& callId, const char* state);
