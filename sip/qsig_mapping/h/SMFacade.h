// The call-side interface of the QSIG library: everything the library must
// remember about a call between two messages it reads and writes through
// this object, which the signalling manager implements over the call's QSIG
// record (cSipQsigFacade). The library keeps no per-call state of its own.
//
// This build declares the operations that decoding a received message with
// its Facility operations uses, in their fixed relative order.
#pragma once

#include <cstdint>

class SMFacade
{
public:
    // Q.931 call state of the tunnel.
    enum CallStates : uint8_t
    {
        NullState = 0,
        Initiated = 1,
        Proceeding = 3,
        Delivered = 4,
        Present = 6,
        Received = 7,
        Active = 10,
        Disconnect = 11,
        Release = 19,
    };
    // Severity of a trace line: 0 information, 1 and 2 errors.
    enum TraceSeverity : int
    {
        TraceInfo = 0,
        TraceError = 1,
        TraceSevere = 2,
    };
    // Kinds of supplementary-service operation.
    enum eRoseOperation : int
    {
        RoseNone = 0,
        RoseCallCompletion = 1,
        RosePathReplacement = 3,
        RoseSpe = 5,
        RoseGroupIndicationOn = 6,
        RoseGroupIndicationOff = 7,
        RoseCallPickupJoin = 8,
        RoseMessageWaiting = 18,
    };

    virtual ~SMFacade() = default;

    virtual uint16_t getCRV() const = 0;
    virtual void setCRV(uint16_t crv) = 0;
    // A new call reference for a SETUP this node originates (15 bits, the
    // flag bit clear).
    virtual uint16_t createCRV() const = 0;
    virtual uint16_t allocOperation() = 0;
    virtual bool hasCcInvoke() const = 0;
    virtual uint16_t getCcInvoke() const = 0;
    virtual void setCcInvoke(uint16_t id) = 0;
    virtual bool hasCcnrInvoke() const = 0;
    virtual uint16_t getCcnrInvoke() const = 0;
    virtual void setCcnrInvoke(uint16_t id) = 0;
    virtual bool hasSpeInvoke() const = 0;
    virtual uint16_t getSpeInvoke() const = 0;
    virtual void setSpeInvoke(uint16_t id) = 0;
    virtual void clearSpeInvoke() = 0;
    virtual bool hasMwiInvoke() const = 0;
    virtual uint16_t getMwiInvoke() const = 0;
    virtual void setMwiInvoke(uint16_t id) = 0;
    // Security call type of the call: 32 secure, 64 insecure.
    virtual void setXBrandelCallType(uint16_t type) = 0;
    virtual uint16_t getXBrandelCallType() const = 0;
    // A SETUP ACKNOWLEDGE is owed to the peer.
    virtual void setupAck() = 0;
    virtual bool hasSetupAck() const = 0;
    virtual void clearSetupAck() = 0;
    // A request to clear the call (first value 0: none; three zeros withdraw it).
    virtual void ClearCall(uint16_t value, uint8_t b, uint8_t c) = 0;
    virtual bool hasClearCall() const = 0;
    // Invoke ids of received operations to be answered with a reject (at
    // most 4, no duplicates).
    virtual void AddRejectedOperation(uint16_t id) = 0;
    virtual int numRejectedOperations() const = 0;
    virtual void ClearRejectedOperations() = 0;
    // The type of a received message the state does not allow.
    virtual void AddInvalidMessage(uint8_t cause, uint8_t messageType) = 0;
    virtual void clearInvalidMessageCause() = 0;
    virtual CallStates getCallState() const = 0;
    // Interworking mode (this node maps QSIG to and from call-engine
    // messages) against tandem mode.
    virtual bool isInterworking() const = 0;
    virtual void setInterworking() = 0;
    virtual void clearInterworking() = 0;
    virtual void Trace(TraceSeverity severity, const char* text) = 0;
    // One opaque record of at most 1024 octets by id (1 message waiting, 2
    // call completion, 3 group indication / network call pickup).
    virtual void setData(int id, const void* source, int length) = 0;
    virtual int getData(void* destination) const = 0;
    virtual bool checkData(int id) const = 0;
    virtual void clearData() = 0;
    // Secure path: an SPE invoke was received, the exchange is blocked.
    virtual void setReceived_SpeInv() = 0;
    virtual void clearReceived_SpeInv() = 0;
    virtual bool isReceived_SpeInv() const = 0;
    virtual bool isSpeBlocked() const = 0;
    // The call is a call-independent signalling connection.
    virtual void setCiscCall(bool on) = 0;
    virtual bool isCiscCall() const = 0;
};

class SIPQ_Facade : public SMFacade
{
public:
    virtual void setCallState(CallStates state) = 0;
};
