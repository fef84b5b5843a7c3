// What the CSTA service writes about a one-number device (OND): the address
// it answered from, in the one-number-service table, and the one-number-
// device consultation service (243) of an OND that is a subscriber here.
#pragma once

#include "UceAddress.h"

constexpr int32_t CSTA_SVC_ONDCI = 243;

// Binds the OND (FQN or URI) to the ONS in the one-number-service table,
// with the OND's address when given. An OND bound already keeps its entry:
// true when it is bound to this ONS and the call may use it (a deflect on
// the B side, a consultation call, an ONS whose mobile client is the OND),
// else false with the refused OND recorded in the side's remote address;
// false also when the write failed.
bool CstaStoreOndToOnsMappingInSSAL(const char* ond, cMsgPubDn ons, const cMsgHostAddressPort* host);
// Removes the OND's binding to the ONS from the one-number-service table,
// and with it the consultation service of the OND (`ondDn`, its DN or URI);
// nothing for an empty OND or ONS. A failed removal is traced.
void CstaRemoveOndOnsEntryFromSSAL(const char* ond, cMsgPubDn ons, const char* ondDn);
// A handover to a one-number device binds the transferred-to device's OND
// to its number: true when stored, or bound to that number already; false
// (the handover is refused) when the OND is bound to another number or the
// write failed.
bool CstaHandoverSaveOndOnsInSSAL();
// A recalled OND bound to the ONS again: true when stored.
bool CstaRecallSaveOndOnsInSSAL(const char* ond, const char* ons);
// The binding of the B party's one-number device to the B party, when it
// has one, is removed (the device's part of the call ends).
void CstaRemoveBPartyOndBinding();
// The same for the A party's one-number device (the device a MakeCall was
// made from).
void CstaRemoveAPartyOndBinding();
// Stores the address for the OND's entry unless the entry already holds a
// valid one; false when the OND has no entry or the write failed.
bool CstaUpdateOndPortIPinSSAL(const char* ond, cMsgHostAddressPort address);
// Assigns the consultation service to an OND that is a subscriber of the
// switch (unless it has it); false for an external OND or a failed write.
bool CstaAssignONDCItoOND(const char* ond);
// Takes the consultation service off the OND (when it has it); true when
// removed.
bool CstaRemoveONDCIfromOND(const char* ond);
