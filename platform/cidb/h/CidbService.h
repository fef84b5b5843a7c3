// The called-side identity service (model 15) of the call engine: names
// the answering party to the calling side. When the called side's ANSWER
// reaches the engine without the answering party's number, the service
// gives it the number the called side was reached at (the called number of
// the call's outgoing SETUP) as the connected party's display, restricted
// when that number has connected-line restriction (service 132). The
// ANSWER the calling side gets carries that display: a QSIG gateway builds
// its CONNECT's connected number from it. An ANSWER whose side named itself
// keeps its own display.
#pragma once

#include <cstdint>

struct cUceAnswer;
struct cUceSetup;

constexpr int32_t UCE_CIDB_MODEL_ID = 15;
constexpr const char* CIDB_SERVICE_NAME = "CIDB";
// Connected-line identification restriction.
constexpr int32_t CIDB_SVC_COLR = 132;

// Fills the ANSWER's connected-party display from the outgoing SETUP; true
// when the ANSWER was given a display.
bool cidbNameAnsweringParty(cUceAnswer& answer, const cUceSetup& outgoingSetup);
