// A REGISTER answered on its server transaction alone: no dialog is made
// for it (a REGISTER opens none, RFC 3261 10.2), the registration
// application is the transaction's user and builds its answer from the
// request the transaction kept.
//
// Taken by a REGISTER outside any dialog (no To tag naming one) that carries
// no Record-Route, whose Call-ID fits a dialog's, that does not come from a
// mutual-TLS endpoint on two paths, and whose Call-ID's context has no
// dialog of its own (a REGISTER held behind one on the dialog road stays on
// that road). Anything else goes on to the dialog layer as before.
//
// What the dialog layer did for such a REGISTER is done here the same way:
// the user-initiated trace id and JSON text of the context, the server
// transaction and its digest check, the CSeq order against a registration
// of the Call-ID still waiting (503 with the reason "CSeq Number Out of
// order."; the context stays with the waiting registration), and the
// release of the context when the check refuses the request (unless a
// registration waiting on it keeps it).
#pragma once

struct sip_msg_struct_t;

// -1 when the REGISTER takes the dialog road; otherwise 0 when it was taken
// (answered or waiting for the registrar), 1 when no transaction could be
// made (the reason written). The CSeq order against a registration of the
// Call-ID still waiting is checked on either road: a REGISTER of the dialog
// road below it is refused here too (0), as on this road.
int sipTakeRegisterWithoutDialog(sip_msg_struct_t* rec, char* reason);

// Whether the request is a REGISTER whose context a registration of its
// Call-ID still waits on: a refusal of it (a CSeq below the waiting one's
// on the dialog road, a transaction or dialog that could not be made)
// answers only the request and leaves the context to that registration.
bool sipRegisterContextWaitedOn(const sip_msg_struct_t* rec);
