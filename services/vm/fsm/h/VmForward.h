// The rules every forwarding handler of the voice-mail machine shares: the
// called-number check, the forwarding check, the block of a
// simultaneous-ringing leg and the refusal of a forwarding (code 20).
#pragma once

#include "VmUtility.h"

// What a forwarding handler works on.
struct sVmCall
{
    cUceSetup* setup = nullptr;
    cServicesContext* svc = nullptr;
    char called[SDAL::SDAL_DN_SIZE] = {};
};

// The buffered SETUP and its called number; false when either is missing or
// the SETUP is a recall (second-call type 3 or 6). The services context is
// filled when there is one.
bool vmCalledNumberCheck(sVmCall& call);
// A one-number-service hand-over: call-transfer information present,
// second-call type 2, hand-over kind 3 or 4, status set 3 bit 0x4000000 clear.
bool vmIsHandover(const cUceSetup* setup);
// The SETUP comes from a simultaneous-ringing leg.
bool vmIsSrsLeg(const cUceSetup* setup);
// The forwarding check: 0 allowed; otherwise the refusal code (traced).
int32_t vmForwardCheck(const char* called, const char* target, bool flag);
// The refusal's cause and release reason (18 or 480, 76); sets status set 3
// bit 0x1000000.
void vmRefusal(int32_t& cause, int32_t& reason);
// Writes the refusal into the current RELEASE or, when the current message
// is none, the buffered one, and buffers it.
void vmWriteRefusalIntoRelease(int32_t cause, int32_t reason);
// The current message when it is a RELEASE, else null.
cUceRelease* vmCurrentRelease();
// The cause of a RELEASE when it is marked present, else -1.
int32_t vmCauseOf(const cUceRelease* release);
// A forwarding check that refused (`check` not 0): code 20 writes the
// refusal into the RELEASE; the called side's release is passed on. 0.
int vmRefusedPassOn(UceDistributor* distributor, int32_t check);
// Code 20 by a release request of the service (cause 18 or 480, reason 76).
void vmRefusedRequest(UceDistributor* distributor);
// The called number's voice-mail number as forwarding target: false when
// its voice-mail data cannot be read.
bool vmVoiceMailTarget(const sVmCall& call, char (&target)[VM_NUMBER_SIZE]);
// Cancels a running no-answer timer and forgets it in the per-call data.
void vmStopTimer();
// Stores the target in the RELEASE as its redirection number (URI kind 4 or
// E.164 number kind 1) and marks it present.
void vmSetRedirectionNumber(cUceRelease& release, const char* target);
