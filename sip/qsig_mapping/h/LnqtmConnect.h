// CONNECT between the tunnel and the call engine.
#pragma once

#include "Q931Message.h"
#include "Q932Facility.h"
#include "SMFacade.h"

struct cUceBaseMsg;
struct sPick;

namespace LNQTM
{
class cInvokeTable;

// A received CONNECT. With an ANSWER: channel, progress and notification
// indicators, connected number, the connectedName operation (the table
// takes the service mappings' rows), the pickup party and the display
// rules go into it. With the information request of a call-completion
// connection: the CONNECT is read into a scratch ANSWER and only the
// answers to the ccbsRequest/ccnrRequest this side sent write into the
// request (delayed processing with the retain-service flag, short- or
// long-term error). Results of pathReplaceSetup, SPE and mwiActivate are
// taken too. A CONNECT ACKNOWLEDGE is owed afterwards. False (traced,
// nothing written) for another message or engine message.
bool process_connect(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);
cInvokeTable& connectHandlers();

// A call-completion request's return result passed through in transit
// never offers path reservation: the first component of the element, when
// a return result, is rebuilt with its no-path-reservation field [0] set
// TRUE (true when it was changed); the element keeps its interpretation and
// extension. Another component: false, the element left alone. A
// constructed operation value or a result of fewer than two fields throws
// std::logic_error.
bool modifyCcRequestResOnTandem(Q932::FacilityIE& element, SMFacade* facade);

// The CONNECT of an ANSWER: connectedName of the display, the results owed
// to the peer's SETUP (pathReplaceSetup, ccbsRequest or ccnrRequest,
// group indication on or off, SPE), exactly one progress indicator and the
// connected number. False (message untouched) for another message.
bool generate_connect(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);

// The call pickup join result owed to a received join whose call was
// picked up: the retrieved party, then the picked-up party when it has a
// number (interpretation reject); the stored join is cleared. Nothing,
// traced, without a received join or for another pickup kind.
void generate_CPickJoin_Rr(SMFacade* facade, const sPick& pick, Q931::ITU_Message& message);
}  // namespace LNQTM
