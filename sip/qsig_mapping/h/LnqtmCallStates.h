// The tunnel's Q.931 call states as objects: one class per state says which
// state a message received from (recv) or sent to (xmit) the QSIG peer
// leads to. The objects hold no data; getState hands out the one object of
// a state, made on first use.
#pragma once

#include "SMFacade.h"

#include <cstdint>

namespace LNQTM
{
class SIPQ_Transition
{
public:
    virtual ~SIPQ_Transition() = default;
    virtual SMFacade::CallStates recv(uint8_t messageType) const { return common(messageType); }
    virtual SMFacade::CallStates xmit(uint8_t messageType) const { return common(messageType); }
    // The state's own number (0 for the base and for a value outside the
    // machine).
    virtual SMFacade::CallStates thisState() const { return SMFacade::NullState; }

    // The object of a state; SIPQ_Unknown for a value that is not one of
    // the nine states.
    static const SIPQ_Transition& getState(SMFacade::CallStates state);

protected:
    // What every state shares: DISCONNECT to Disconnect, RELEASE to
    // Release, RELEASE COMPLETE to Null; any other message keeps the state.
    SMFacade::CallStates common(uint8_t messageType) const;
};

class SIPQ_Null : public SIPQ_Transition
{
public:
    SMFacade::CallStates recv(uint8_t messageType) const override;
    SMFacade::CallStates xmit(uint8_t messageType) const override;
    SMFacade::CallStates thisState() const override { return SMFacade::NullState; }
};

class SIPQ_Initiated : public SIPQ_Transition
{
public:
    SMFacade::CallStates recv(uint8_t messageType) const override;
    SMFacade::CallStates thisState() const override { return SMFacade::Initiated; }
};

class SIPQ_Proceeding : public SIPQ_Transition
{
public:
    SMFacade::CallStates recv(uint8_t messageType) const override;
    SMFacade::CallStates thisState() const override { return SMFacade::Proceeding; }
};

class SIPQ_Delivered : public SIPQ_Transition
{
public:
    SMFacade::CallStates recv(uint8_t messageType) const override;
    SMFacade::CallStates thisState() const override { return SMFacade::Delivered; }
};

class SIPQ_Present : public SIPQ_Transition
{
public:
    SMFacade::CallStates xmit(uint8_t messageType) const override;
    SMFacade::CallStates thisState() const override { return SMFacade::Present; }
};

class SIPQ_Received : public SIPQ_Transition
{
public:
    SMFacade::CallStates xmit(uint8_t messageType) const override;
    SMFacade::CallStates thisState() const override { return SMFacade::Received; }
};

class SIPQ_Active : public SIPQ_Transition
{
public:
    SMFacade::CallStates thisState() const override { return SMFacade::Active; }
};

// Disconnect keeps itself on a further DISCONNECT; RELEASE and RELEASE
// COMPLETE move it on as in every state.
class SIPQ_Disconnect : public SIPQ_Transition
{
public:
    SMFacade::CallStates thisState() const override { return SMFacade::Disconnect; }
};

class SIPQ_Release : public SIPQ_Transition
{
public:
    SMFacade::CallStates thisState() const override { return SMFacade::Release; }
};

// A stored value that is no state of the machine: the common rules, from 0.
class SIPQ_Unknown : public SIPQ_Transition
{
public:
    SMFacade::CallStates thisState() const override { return SMFacade::NullState; }
};
}  // namespace LNQTM
