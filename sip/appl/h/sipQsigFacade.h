// cSipQsigFacade: the call side's view of the QSIG library's per-call state
// of one QSIG application, built on the stack for one operation and dropped
// after it.
#pragma once

#include <cstdint>

class cSipQsigAppl;

class cSipQsigFacade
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

private:
    cSipQsigAppl& m_appl;
};
