// Helpers of the information messages the CSTA sides handle: date and time
// texts of events, the emergency-location responses buffered until the
// call's first DELIVERED or ESTABLISHED, and keyset key ids of roles.
#pragma once

class cCstaRequest;

struct sCstaaPcSpecificData;
struct cUceSetup;

#include <cstddef>
#include <cstdint>
#include <string>

struct wibtimeval_s;

// The time's seconds in local time as "%Y/%m/%d %T" (19 characters).
std::string CstaFormatDatetime(const wibtimeval_s& time);
// The same in UTC.
std::string CstaFormatUTCDatetime(const wibtimeval_s& time);
// The current time in that form.
std::string CstaFormatNow();
// Emergency-location responses that reach a B side before it has a
// connection to report on are kept for the call (in its process-local
// table): the first one and the latest one, a later response replacing the
// second. They are reported, the first then the latest, as CALLINFORMATION
// events with the connection state of the DELIVERED or ESTABLISHED event
// that follows; the buffered marks are then cleared.
constexpr size_t CSTA_MAX_BUFFERED_ALI = 2;
struct sCstaInfoData;
void CstaBufferAliResponses(const sCstaInfoData& info);
void CstaSendDelayedAliResponses(int32_t side, int32_t connectionState);
// Zeroes the keyset key id (or UID) of the role's entry.
void CstaClearKeyId(int32_t role);
// Sets the keyset key id of the role's entry to the keyset's prime number
// (cut to the field); an empty number clears it.
void CstaSetKeyId(int32_t role, const char* primeDn);
// Sets the keyset key id of the role from the prime line the call context
// holds for call side `side`; false when the context holds none.
bool CstaSetKeyIdFromUceContext(int32_t role, int32_t side);
// Recomputes the formatted display of the role in the side block from the
// displays of the call side, as the keyset's provisioning shows it: in
// device mode those of the role's keyset (its key id's service id) as seen
// from the A party's keyset, else those of the role's own line as seen
// from the A party. A display that cannot be made leaves the role's.
void CstaSetDeviceModeDisplay(sCstaaPcSpecificData* side, int32_t role, int32_t callSide);
// Keeps the request's application data (its GUID element, or the data of
// elements 18-22) as the side's request user data; false only without a
// request.
bool CstaHandleRequestUserData(const cCstaRequest* request);
// Selects the destination contact of a SETUP from a CSTA request: the
// SETUP's called-party subaddress is cleared; a request without endpoint id
// leaves it so (true); with one, the contact that the OND of the side's
// remote address registered under that id is written into the SETUP as
// called-party subaddress (true). False without SETUP or request, without
// an OND, or when no such contact is registered.
bool CstaCheckDestinationContactUuidInRequest(cUceSetup* setup, const cCstaRequest* request);
