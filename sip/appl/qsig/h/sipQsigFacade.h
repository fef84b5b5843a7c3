// cSipQsigFacade: the call side's view of the QSIG library's per-call state
// of one QSIG application, built on the stack for one operation and dropped
// after it. The library reads and writes the call's QSIG data only through
// it; the data lives in the application's record (sQsigFacadeData).
#pragma once

#include "SMFacade.h"

#include <cstdint>

class cSipQsigAppl;

class cSipQsigFacade : public SIPQ_Facade
{
public:
    explicit cSipQsigFacade(cSipQsigAppl& appl) : m_appl(appl) {}
    cSipQsigFacade(const cSipQsigFacade&) = delete;
    cSipQsigFacade& operator=(const cSipQsigFacade&) = delete;

    // True when a QSIG release of the call is already pending.
    bool hasRelease() const;
    // Marks a QSIG release of the call with the cause, the second byte and
    // optional data (data may be null when length is 0); the application
    // carries it to the peer when it sends the call's release. A release
    // already pending is kept as it is. false (nothing marked) for data
    // longer than the record holds or a negative length.
    bool sendRelease(uint8_t cause, uint8_t qualifier, const uint8_t* data, int length = 0);
    // The pending release's cause and second byte; false when none.
    bool getRelease(uint8_t& cause, uint8_t& qualifier) const;

    // The library's interface: plain accessors of the record, traces into
    // the call's trace.
    uint16_t getCRV() const override;
    void setCRV(uint16_t crv) override;
    // The low 15 bits of the call context's index (1 without a context).
    uint16_t createCRV() const override;
    // The next invoke id of the call (16 bits, wrapping).
    uint16_t allocOperation() override;
    bool hasCcInvoke() const override;
    uint16_t getCcInvoke() const override;
    void setCcInvoke(uint16_t id) override;
    bool hasCcnrInvoke() const override;
    uint16_t getCcnrInvoke() const override;
    void setCcnrInvoke(uint16_t id) override;
    bool hasSpeInvoke() const override;
    uint16_t getSpeInvoke() const override;
    void setSpeInvoke(uint16_t id) override;
    void clearSpeInvoke() override;
    bool hasMwiInvoke() const override;
    uint16_t getMwiInvoke() const override;
    void setMwiInvoke(uint16_t id) override;
    void setXBrandelCallType(uint16_t type) override;
    uint16_t getXBrandelCallType() const override;
    void setupAck() override;
    bool hasSetupAck() const override;
    void clearSetupAck() override;
    void ClearCall(uint16_t value, uint8_t b, uint8_t c) override;
    bool hasClearCall() const override;
    // At most 4 ids, no duplicates.
    void AddRejectedOperation(uint16_t id) override;
    int numRejectedOperations() const override;
    void ClearRejectedOperations() override;
    void AddInvalidMessage(uint8_t cause, uint8_t messageType) override;
    void clearInvalidMessageCause() override;
    CallStates getCallState() const override;
    void setCallState(CallStates state) override;
    bool isInterworking() const override;
    void setInterworking() override;
    void clearInterworking() override;
    void Trace(TraceSeverity severity, const char* text) override;
    // A record longer than the 1024 octets is not stored (the record is left
    // empty); getData copies the stored length and returns it.
    void setData(int id, const void* source, int length) override;
    int getData(void* destination) const override;
    bool checkData(int id) const override;
    void clearData() override;
    void setReceived_SpeInv() override;
    void clearReceived_SpeInv() override;
    bool isReceived_SpeInv() const override;
    bool isSpeBlocked() const override;
    void setCiscCall(bool on) override;
    bool isCiscCall() const override;

private:
    bool flag(uint64_t bit) const;
    void setFlag(uint64_t bit, bool on);
    cSipQsigAppl& m_appl;
};
