// cSipQsigFacade: the call side's view of the QSIG library's per-call state
// of one QSIG application, built on the stack for one operation and dropped
// after it. The library reads and writes the call's QSIG data only through
// it; the data lives in the application's record (sQsigFacadeData), whose
// storage operations the library's cQsigCallDataFacade implements. This
// class adds what needs the signalling manager: the call's trace, its call
// context, the QSIG settings and the contact of the call's dialog.
#pragma once

#include "QsigCallData.h"

#include <cstdint>

class cSipQsigAppl;

class cSipQsigFacade : public cQsigCallDataFacade
{
public:
    explicit cSipQsigFacade(cSipQsigAppl& appl) : m_appl(appl) {}
    cSipQsigFacade(const cSipQsigFacade&) = delete;
    cSipQsigFacade& operator=(const cSipQsigFacade&) = delete;

    using cQsigCallDataFacade::getRelease;
    using cQsigCallDataFacade::sendRelease;
    // Marks a QSIG release of the call with the cause, the second byte and
    // optional data (data may be null when length is 0); the application
    // carries it to the peer when it sends the call's release, and the
    // library builds its clearing message with the cause. A release already
    // pending is kept as it is. false (nothing marked) for data longer than
    // the record holds or a negative length.
    bool sendRelease(uint8_t cause, uint8_t qualifier, const uint8_t* data, int length);
    // The pending release's cause and second byte; false when none.
    bool getRelease(uint8_t& cause, uint8_t& qualifier) const;

    // The low 15 bits of the call context's index; 1 without a context and
    // in place of 0, the global call reference.
    uint16_t createCRV() const override;
    // rand() modulo 65535.
    uint16_t getRndNumForAPDUSeg() override;
    bool getCallHoldState() override;
    bool hasMediaData() override;
    void Trace(TraceSeverity severity, const char* text) const override;
    void Level1Trace(TraceSeverity severity, const char* text) const override;
    bool isAlawSupp() const override;
    bool isCouldSend_LN_NI() const override;
    bool applyNumberModificationForTransit() const override;
    const char* getDisplayCharSet() const override;
    int getCfgMaxTransitCount() const override;
    // The setting, and false in interworking mode.
    bool isDisablePathReservationOnTandem() const override;
    // The contact of the call's dialog: null, 0 and 0 without one.
    const char* getContactHost() override;
    uint16_t getContactPort() override;
    int whatContactAddrTypeIs() override;

    // Octets of the stored data record (0 when none).
    int dataLength() const;

    // The call is a call-independent signalling connection.
    bool isCiscCall() const;
    void setCiscCall(bool on);

protected:
    sQsigCallData& callData() const override;
    bool displaysEqual(const sCisDisplayInfo& a, const sCisDisplayInfo& b) const override;
    // A process line at the information level (no call's trace id).
    void recordTrace(const char* text) const override;

private:
    void traceLine(TraceSeverity severity, const char* prefix, const char* text) const;
    cSipQsigAppl& m_appl;
};
