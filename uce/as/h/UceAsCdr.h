// Call-detail data that the associator keeps in the call context and that
// the half calls refresh.
#pragma once

#include "UceSetup.h"
#include "cUceRWCallContext.h"

// The current call's leg's signalling-manager kind; a recording leg on the A
// side reads as SIP.
int getLegRealSignalingManagerType(uceModelID_t leg);

// With the called party present in `setup` (parameter bit 1): its address
// text (at most 128 characters) becomes the destination number of the
// call-detail record of `context`; traced when it cannot be read.
void ExtractWriteDN_inCDR(const cUceSetup* setup, cUceRWCallContext* context);
// The original dialled digits of the call named by `callId` into `out`
// (`size` at least 128); `out` untouched when too small or the call unknown.
void getOriginalDialedDigits(const sCommonContextId* callId, char* out, int size);

// ---- business-group, gateway and trunk data ----------------------------------
// The last 7 characters of text, terminated (8 bytes); empty when the text is
// shorter than 7 characters or null.
void extract7digits(const char* text, char out[8]);
// Originating (terminating) business-group data of the record: customer id,
// facility type, station id, access code. With swapped the other side's
// business group is used (a multi-way call information swapped the sides).
void storeOrigBG_CDRData(cUceRWCallContext* context, bool swapped);
void storeTermBG_CDRData(cUceRWCallContext* context, bool swapped);
// The business-group call completion code; -1 derives it from the call's
// route response and elapsed time. Nothing is written without an originating
// customer id.
void setCDRBGCallCompl(cUceRWCallContext* context, int32_t code);
// When the outgoing SETUP is sent: originating business-group data and the
// originating codec of a SIP A leg.
void storeOrigGW_and_TrunkCDRData(cUceRWCallContext* context);
// On address complete, answer and release: terminating business-group data
// and the terminating codec of a SIP B leg.
void storeDestGW_and_TrunkCDRData(cUceRWCallContext* context);
// The current ANSWER's host and user learnt from an ENUM query become the
// record's egress endpoint and destination number; the two marks are then
// cleared in the message.
void storeDestInfoRecvFromUagateInCDR();
// The subscriber's address of the current SETUP (ingress), ADDRCOMPL or
// ANSWER (egress) into the record, without "[" and "]".
void setCDRSubscriberIPAdddrs();
// The codec of the call's B-side SDP negotiator as the originating
// (terminating) codec of the record.
void storeOrigQosToCdr();
void storeTermQosToCdr();
