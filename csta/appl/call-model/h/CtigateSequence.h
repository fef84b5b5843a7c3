// The sequence stage: binds every call-related message to its CSTA call
// context and hands it to call processing, or to the system manager when it
// belongs to no call.
//
// A request that starts a call (MakeCall, GroupPickupCall, JoinCall,
// CallBackNonCallRelated) gets a new context, for a device of the
// application's business groups only; the engine's acceptance names the
// call in it. A CSTA event is bound to the context of its reporting device
// in the call (searched, else created); a bundle of events is split and each
// event handled in turn. A call-control request on a call is bound to the
// context its connection names (the parser stage has bound it already, or
// refused it, when its connection names a call); one whose call is not
// named still reaches call processing, which answers it "invalidCallID".
#pragma once

#include <cstdint>
#include <functional>

class cMessage;
class cCstaEventElement;
class cElementBase;

// The element that names the connection of a call-control request ("heldCall"
// for the requests on two calls), or null for any other request.
const char* CtigateRequestConnection(const cElementBase* request);

class cReserveThread
{
public:
    using tHandOff = std::function<void(cMessage&)>;
    // toSystemManager takes what belongs to no call.
    explicit cReserveThread(tHandOff toSystemManager) : m_systemManager(std::move(toSystemManager)) {}
    void messageHandler(cMessage& message);

private:
    void newContext(cMessage& message);
    void response(cMessage& message);
    void event(cMessage& message);
    // The same for an event already read from the message's payload.
    void event(cMessage& message, cCstaEventElement& ev);
    void bundle(cMessage& message);
    void handOff(cMessage& message);
    tHandOff m_systemManager;
};
