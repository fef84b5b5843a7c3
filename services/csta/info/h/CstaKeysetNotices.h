// What a keyset line's clearing while the call alerts tells the others: the
// signalling manager of the call's leg 1 (a keyset INFORMATION, release) and
// the call-management service (CSTA information 29).
#pragma once

// Sends the keyset INFORMATION for `lineDn` to the signalling manager of
// leg 1; `primeDn` (at least 32 bytes) may be rewritten into its service-id
// form. A full receiver queue is waited on (bounded); false when it could
// not be sent (traced, and counted in g_cstaKeysetInfoSendFailures).
bool CstaRaiseUceInfoForKeyset(const char* lineDn, char* primeDn);
extern unsigned g_cstaKeysetInfoSendFailures;

// Raises CSTA information 29 (the line and prime number) for the
// call-management model; false when it could not be raised.
bool CstaRaiseCstaInfoCCinDelivered(const char* lineDn, const char* primeDn, void* distributor);
