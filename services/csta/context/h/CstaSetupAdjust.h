// Changes the CSTA service makes in one go to the call's buffered outgoing
// SETUP or to its own per-call data: deflection and forwarding fields, the
// flags an answer ends, the rollback of a false address complete, and the
// forwarding destination that may serve as a mobile client's virtual desk.
#pragma once

#include <cstdint>

struct cUceSetup;

// The mobile-client routing's virtual desk: the forwarding destination and
// the number that serves as the desk.
struct sCstaYrvoVirtualDesk
{
    char CFDDest[32];
    char m_virtualDeskDn[31];
};

// The outgoing SETUP charges the B party and loses its display information
// and called one-number-device address; unless the new destination is a
// one-number device the call records the B party as its forwarding number.
void CstaSetDeflectFwdFields(void* unused);
// Whether a SETUP carries a called one-number-device address, and its removal.
bool isCalledOndAddress(const cUceSetup* setup);
void clearCalledOndAddress(cUceSetup* setup);
// Clears what matters only until the call is answered.
void CstaResetFlagsUponAnswer();
// Rolls back what the B side's address-complete handling of its idle state
// changed, when a delivered call is offered again.
void CstaUndoFalseAddrComplActions();
// The called party's active remote-internal forwarding destination as
// virtual desk: true when it translates, is registered and is no voice mail.
bool CstaGetCFDDestForVirtualDesk(sCstaYrvoVirtualDesk& desk);
