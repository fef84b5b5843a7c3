// Helpers of the services library for forwarding a call to voice mail: the
// called number's forwarding data, its forwarding options, the destination
// used when the subscriber is absent or unreachable, the rewrite of the
// forwarded SETUP's called party and the release that shows an unreachable
// subscriber.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SdalVmForward.h"

class UscCDRAct;
struct cUceSetup;
struct cUceRelease;

namespace svcUtility
{
// The number's forwarding to voice mail (voice-mail number, status, no-answer
// time); the business group is accepted for the callers' form. False when
// the number has no such data or it cannot be read.
bool readVmForwardData(const char* dn, int32_t businessGroupId, SDAL::sVmForwardData& data);
// Whether the number forwards to voice mail when it declines a call as busy,
// or when it is in do-not-disturb: the option bits of its forwarding record.
bool isVMFwdOnReject(const char* dn);
bool isVMFwdOnDND(const char* dn);
// When the number has an active forwarding for the absent or unreachable
// case (service 210) with a destination that fits in `size` bytes: true and
// `target` replaced by it; otherwise false and `target` unchanged.
bool FindRNAUnreachableTarget(const char* dn, char* target, std::size_t size);
// Makes `target` the SETUP's called party: a URI ("user@host[:port]") or a
// number of at most 31 digits with the given nature of address and numbering
// plan. False (SETUP unchanged) for a target that fits neither.
bool updateFwdCalledParty(cUceSetup& setup, const char* target, bool keepPresentation, int32_t natureOfAddress,
                          int32_t numberingPlan);
// True when the RELEASE shows a called subscriber that could not be reached
// although no failure was detected before: cause 20 (subscriber absent) or
// SIP answer 408 or 480 with a cause present.
bool undetectedUnreachable(const cUceRelease& release);
// Whether forwarding may be switched on towards `digits`: 0 allowed; 1 for
// an empty text, one of 120 characters or more, or one that is neither a
// number ("+" and digits, "*" and "#") nor a URI.
int32_t validateFwdActivation(const char* digits);
// Stores the service call-detail record of an activation or deactivation
// call; false when it could not be written.
bool genCDRforSvc(const UscCDRAct& record);
} // namespace svcUtility
