// What the CSTA service writes about a one-number device (OND): the address
// it answered from, in the one-number-service table, and the one-number-
// device consultation service (243) of an OND that is a subscriber here.
#pragma once

#include "UceAddress.h"

constexpr int32_t CSTA_SVC_ONDCI = 243;

// Stores the address for the OND's entry unless the entry already holds a
// valid one; false when the OND has no entry or the write failed.
bool CstaUpdateOndPortIPinSSAL(const char* ond, cMsgHostAddressPort address);
// Assigns the consultation service to an OND that is a subscriber of the
// switch (unless it has it); false for an external OND or a failed write.
bool CstaAssignONDCItoOND(const char* ond);
