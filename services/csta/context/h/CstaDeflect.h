// Checks of a DEFLECT request's destination, and the translation and
// call-restriction steps they share with transfers and handovers.
#pragma once

#include <cstdint>

struct sUceDisplayInfo;
struct sUceGenericAddressElement;
namespace XLA
{
struct XlaTransReplyMsg;
}

// The verdict of a destination check, as the response reports it.
enum eCstaResult : int32_t
{
    CSTA_RESULT_ACCEPTED = 0,
    CSTA_RESULT_REJECTED = 1,
    CSTA_RESULT_INVALIDDESTINATION = 5,
    CSTA_RESULT_INVALID_DEVICE_IDENTIFIER = 8,
};

// Most deflects a B side takes while it is offered the call.
constexpr uint16_t CSTA_MAX_OFFERED_DEFLECTS = 20;

// Checks the destination stored in the side's remote address, translates
// it (reply and display out) and stores an accepted one in
// CSTA_NEW_DESTINATION. result and cause are always written; ondIsHome:
// the destination's OND is the ONS itself or its mobile-client device.
// True when the deflect may go ahead.
bool CstaCheckDeflectDestination(sUceDisplayInfo& newDestination, eCstaResult& result, int32_t& cause,
                                 XLA::XlaTransReplyMsg& reply, bool& ondIsHome);
// False when the destination is the calling or the called party of the call
// or the one-number device of either (the calling party is allowed while a
// transfer or handover is in progress).
bool CstaValidateNewDestination(const char* destination);

// Translates a deflect destination; true when it translated, or when it is
// an unregistered subscriber the deflect may still reach (an ONS named
// plainly, or the OND of a B party whose inbound-outbound one-number service
// is active and who is monitored or has a mobile client), which sets
// `unregistered` (never cleared here).
bool CstaTranslateDeflectDest(sUceGenericAddressElement& address, sUceDisplayInfo& display, bool& unregistered,
                              XLA::XlaTransReplyMsg& reply);
// True when the home number's call restrictions forbid the destination;
// false (traced) for a missing home number or reply.
bool CstaIsDestinationRestricted(const char* homeDn, const XLA::XlaTransReplyMsg* reply, const char* destination);

// A deflect of a one-number-service user's offered call, its destination
// (display and reply) already checked, prepared and handed to the inbound
// one-number service as `request`: to the user's device named by the side's
// remote address (bound to the user's number; marks of the mobile client or
// virtual desk; the request's destination contact) or back to the user's
// number (CSTA2 bit 37), with or without a diversion. True when the request
// was sent. False after a negative response (the user's service not active
// or not inbound-outbound, a refused binding when rejectOnBindingFailure,
// no destination contact), or without a buffered SETUP (nothing answered).
// What was changed before a refusal stays.
bool CstaProcessDeflectWithOnd(void* distributor, sUceDisplayInfo& display, int32_t request, XLA::XlaTransReplyMsg& reply,
                               bool unregistered, bool rejectOnBindingFailure);
