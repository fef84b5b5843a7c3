// The checks a request handler runs before it acts. A check that refuses
// the request attaches the error response to the event
// (RejectApplicationRequest) and returns true; one that returns false has
// sent nothing.
#pragma once

class cCtigateEvent;

// Attaches a CSTAErrorCode response (category tag, value) for the event's
// active device, invoke id and connection, replacing an earlier one.
void RejectApplicationRequest(cCtigateEvent* event, int categoryTag, const char* value);

bool isValidGeneratedDigits(const char* digits);
bool CstaInvalidDeviceIDRej(const char* deviceId, cCtigateEvent* event);
bool deviceHasPausedMessage(const char* dn, cCtigateEvent* event);
bool CstaRequestInvalidDevicIDsRej(cCtigateEvent* event);
bool CstaSvcNotAssignedRej(const char* dn, cCtigateEvent* event);
bool CstaRequestCallingIdInvalidPhantomLine(cCtigateEvent* event);
// False when refused: a request run again from a keyset line whose
// device has a call under another key.
bool CstaCheckIfPossibleMakeCallRequestFromLine(const char* ctxId, const char* callingDn, const char* keyId,
                                                cCtigateEvent* event);

// Error categories (element tags of CSTAErrorCode in the tag set).
constexpr int CTIGATE_ERR_OPERATION = 1970;
constexpr int CTIGATE_ERR_STATE = 2601;
constexpr int CTIGATE_ERR_RESOURCE = 1972;
