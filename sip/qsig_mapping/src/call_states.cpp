// The tunnel's Q.931 call states: the rules of each state.
#include "LnqtmCallStates.h"

#include "Q931Message.h"

namespace LNQTM
{
// Fallback for the rules below: a state's own rules run first and whatever they do not name comes
// here. The three clearing messages move the call from whichever state delegates; any other
// message returns thisState(), so the call stays where it is.
SMFacade::CallStates SIPQ_Transition::common(uint8_t messageType) const
{
    switch (messageType)
    {
    case Q931::DISCONNECT: return SMFacade::Disconnect;
    case Q931::RELEASE: return SMFacade::Release;
    case Q931::RELEASE_COMPLETE: return SMFacade::NullState;
    default: return thisState();
    }
}

SMFacade::CallStates SIPQ_Null::recv(uint8_t messageType) const
{
    return messageType == Q931::SETUP ? SMFacade::Present : common(messageType);
}

// The same SETUP leads to different states by direction: sent it gives Initiated, received it
// gives Present. An outgoing call may then run through Proceeding on CALL PROCEEDING and Delivered
// on ALERTING to Active on CONNECT.
SMFacade::CallStates SIPQ_Null::xmit(uint8_t messageType) const
{
    return messageType == Q931::SETUP ? SMFacade::Initiated : common(messageType);
}

SMFacade::CallStates SIPQ_Initiated::recv(uint8_t messageType) const
{
    switch (messageType)
    {
    case Q931::ALERTING: return SMFacade::Delivered;
    case Q931::CALL_PROCEEDING: return SMFacade::Proceeding;
    case Q931::CONNECT: return SMFacade::Active;
    default: return common(messageType);
    }
}

SMFacade::CallStates SIPQ_Proceeding::recv(uint8_t messageType) const
{
    switch (messageType)
    {
    // PROGRESS counts like ALERTING here, whereas in Initiated it has no rule of its own and goes
    // to common().
    case Q931::ALERTING:
    case Q931::PROGRESS: return SMFacade::Delivered;
    case Q931::CONNECT: return SMFacade::Active;
    default: return common(messageType);
    }
}

SMFacade::CallStates SIPQ_Delivered::recv(uint8_t messageType) const
{
    return messageType == Q931::CONNECT ? SMFacade::Active : common(messageType);
}

SMFacade::CallStates SIPQ_Present::xmit(uint8_t messageType) const
{
    switch (messageType)
    {
    case Q931::ALERTING: return SMFacade::Received;
    case Q931::CONNECT: return SMFacade::Active;
    // A CALL PROCEEDING sent leaves the call in Present, as any other
    // message the state has no rule for.
    default: return common(messageType);
    }
}

SMFacade::CallStates SIPQ_Received::xmit(uint8_t messageType) const
{
    return messageType == Q931::CONNECT ? SMFacade::Active : common(messageType);
}

// Callers get a reference to a shared const object that lives until program exit, so they must not
// delete it. A new state needs both an object and a case here; without the case it is served by
// the unknown object.
const SIPQ_Transition& SIPQ_Transition::getState(SMFacade::CallStates state)
{
    // Made once, on first use, under the language's initialisation guard;
    // read only afterwards.
    static const SIPQ_Null null;
    static const SIPQ_Initiated initiated;
    static const SIPQ_Proceeding proceeding;
    static const SIPQ_Delivered delivered;
    static const SIPQ_Present present;
    static const SIPQ_Received received;
    static const SIPQ_Active active;
    static const SIPQ_Disconnect disconnect;
    static const SIPQ_Release release;
    static const SIPQ_Unknown unknown;
    switch (state)
    {
    case SMFacade::NullState: return null;
    case SMFacade::Initiated: return initiated;
    case SMFacade::Proceeding: return proceeding;
    case SMFacade::Delivered: return delivered;
    case SMFacade::Present: return present;
    case SMFacade::Received: return received;
    case SMFacade::Active: return active;
    case SMFacade::Disconnect: return disconnect;
    case SMFacade::Release: return release;
    default: return unknown;
    }
}
}  // namespace LNQTM
