// Steps of the outgoing half call's SETUP that only the SETUP path takes.
// Each works on the current call (UceRWcontext); `buffered` is the call's
// buffered outgoing SETUP, `out` the SETUP being built from it.
#pragma once

struct cUceSetup;

// The tunnelled data of the buffered SETUP (1 to 3500 bytes; anything else
// leaves the SETUP without) unless the call says not to copy them; a third
// party call control call drops its buffered PROGRESS.
void populatePduInfo(cUceSetup& out, const cUceSetup* buffered, bool is3pcc);
// True when the lawful-interception working mode is the SORM mode (3).
bool checkSORMMode();
// A content leg under surveillance carries the lawful-interception record
// as its only tunnelled item.
void populateLIMime(const cUceSetup* buffered, cUceSetup* out);
// Keeps the phone's forwarding-on-no-answer mark only for a forward-to
// number of this switch.
void handlePhoneCFDA(cUceSetup& out);
void traceCallingParty(const cUceSetup& out);
// The case id becomes the calling party of a content leg in working mode 2.
void otsContentLegCallingParty(cUceSetup& out);
// A called home number with an active session rings at its remote device.
void otsHotDesking(const cUceSetup* buffered, cUceSetup& out);
// A redirected call counted more than once drops its pre-WAN subscriber index.
void otsPreWanIndex(const cUceSetup& out);
// The distinctive-ringing party: the redirecting party when it has
// distinctive ringing, else the called party when it has.
void otsDistinctiveRinging(const cUceSetup* buffered, cUceSetup& out);
// A recording leg's precedence is dropped when its number has none assigned.
void otsRecordingLegPrecedence(cUceSetup& out);
// Starts subscriber call trace when the called or calling number is traced.
void otsSubscriberCallTrace(cUceSetup& out);
