// Initial INVITEs on their way from the parse threads to a process thread.
// A caller retransmits its INVITE while the first copy still waits in a
// queue; a copy that overtakes the first would be answered on its own
// (refused under overload) and the first answered again later: two final
// responses to one transaction. While one copy of a transaction is on its
// way, the others are absorbed; once it has been processed, its transaction
// and context answer later copies.
#pragma once

struct sip_msg_struct_t;

// Marks the record's transaction as on its way: false (nothing marked) when
// another copy of it already is. Only initial INVITEs (no To tag) are
// marked; every other record is let through (true).
bool sipInFlightEnter(sip_msg_struct_t* rec);
// The record's copy has been processed (or dropped): later copies go the
// usual way. Nothing for a record that was not marked.
void sipInFlightLeave(sip_msg_struct_t* rec);
// Transactions marked now.
int sipInFlightCount();
