// The checks a request handler runs before it acts. A check that refuses
// the request attaches the error response to the event
// (RejectApplicationRequest) and returns true; one that returns false has
// sent nothing.
#pragma once

#include "CstaTags.h"

#include <cstdint>

class cCtigateEvent;

// Attaches a CSTAErrorCode response (category tag, value) for the event's
// active device, invoke id and connection, replacing an earlier one.
void RejectApplicationRequest(cCtigateEvent* event, int categoryTag, const char* value);

bool isValidGeneratedDigits(const char* digits);
// Refused "invalidParameterValue" when the digits are not valid.
bool CstaInvalidGenerateDigitsRej(const char* digits, cCtigateEvent* event);
bool CstaInvalidDeviceIDRej(const char* deviceId, cCtigateEvent* event);
bool deviceHasPausedMessage(const char* dn, cCtigateEvent* event);
bool CstaRequestInvalidDevicIDsRej(cCtigateEvent* event);
bool CstaSvcNotAssignedRej(const char* dn, cCtigateEvent* event);
bool CstaRequestCallingIdInvalidPhantomLine(cCtigateEvent* event);
// False when refused: a request run again from a keyset line whose
// device has a call under another key.
bool CstaCheckIfPossibleMakeCallRequestFromLine(const char* ctxId, const char* callingDn, const char* keyId,
                                                cCtigateEvent* event);
// MakeCall from a device of an enterprise gateway's connection: refused
// "resourceBusy" when the device has exactly two other calls and one of
// them is neither idle, on hold nor on hold while held.
bool CstaMakeCallOverTwoCallLimitRej(cCtigateEvent* event);
// JoinCall: refused "invalidParticipationType" without a participation
// type, or naming no call for a participation other than silent.
bool CstaRejectParticipationType(cCtigateEvent* event);
// Refused "requestIncompatibleWithDevice" when neither completion on no
// reply nor on busy is assigned to the device.
bool CstaCheckIfCallBackSvcNotProvsioned(const char* dn, cCtigateEvent* event);
// Refused "invalidDeviceID" unless the target is a valid device id or
// exactly "ccb" or "CCB".
bool CstaInvalidCallBackTargetDevice(const char* target, cCtigateEvent* event);
// A Deflect (request kind 8) from a hunt-group pilot: refused with the
// value the group's type, the call's state and the controlling
// application give; other kinds and devices pass.
bool CstaDeflectReqReject(int32_t requestKind, cCtigateEvent* event);
// Two-call requests (kinds 6, 7, 10, 11, 12) whose calls reached the device
// at different contacts are refused "notSameDevice"; an AnswerCall (kind 3)
// for a device with several registered contacts is refused
// "requestIncompatibleWithActiveDevice".
bool CstaMultipleContactRejReq(int32_t requestKind, cCtigateEvent* event);
// Monitoring rights: refused "privilegeViolationSpecifiedDevice" when the
// requester has no silent-monitoring supervisor service, or (for a request
// naming a call) the monitored device no agent service for the mode asked.
bool SilmSvcNotAssignedRej(cCtigateEvent* event);
// JoinCall and one-number devices: a target OND needs one-number service
// on the active device ("privilegeViolationSpecifiedDevice"); without a
// named call the request may name no one-number device
// ("invalidActiveDeviceID", the answer when both apply).
bool CstaRejectMonitoringPartyONS(cCtigateEvent* event);

// One-number devices of a request against the call's (kind: the request's
// eCstaRequest): see the source for the rules by kind.
bool CstaRequestIncompatibleWithOnsCallRej(cCtigateEvent* event, int32_t requestKind);
// An AnswerCall (and a Reconnect or Alternate unless flag bit 0x2000 is
// set) may go to a one-number device only when it is a SIP subscriber whose
// CSTA service, if any, is of type 1 or 2; other requests always may.
bool CstaValidateReqForBrandelPhones(int32_t requestKind, int32_t flags, const char* device);
// A Deflect or SingleStepTransfer whose target names an endpoint (epid)
// must go to the active device itself and name the desk device its
// one-number service stores; otherwise refused "invalidDestination".
bool RejectOnInvalidEPIDInTarget(cCtigateEvent* event, const char* requestName);
// The logical element (a line) has an appearance on the device (shared
// bridged appearances only).
bool isAppearancePresent(const char* element, const char* device);

// Error categories (element tags of CSTAErrorCode in the tag set).
constexpr int CTIGATE_ERR_OPERATION = cstatag::Operation;
constexpr int CTIGATE_ERR_STATE = cstatag::StateIncompatibility;
constexpr int CTIGATE_ERR_RESOURCE = cstatag::SystemResourceAvailability;

// A request on a keyset's secondary line from an application without
// shared bridged appearances: refused "requestIncompatibleWithConnection",
// except a join, and a clear, deflect or accept of a call still ringing at
// the B side.
bool CstaConnOnSecondaryLine(cCtigateEvent* event);
// A ClearConnection on a reserved primary line (no call of the engine):
// refused "privilegeViolationSpecifiedDevice"; otherwise the secondary-line
// rule with an unanswered B-side call allowed. Answered at most once.
bool CstaClearConnOnSecondaryLine(cCtigateEvent* event);
