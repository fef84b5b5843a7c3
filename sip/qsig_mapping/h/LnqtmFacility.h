// FACILITY both ways: a received QSIG FACILITY into the call-engine message
// prepared for it (Facility, media information, multi-way call
// information, information request or Progress), and the FACILITY (or the
// NOTIFY of a lone notification) built from a call-engine message.
//
// Reception walks the elements: every Facility element goes through the
// ROSE dispatcher with facilityHandlers() and facilityResults(); a
// Notification indicator maps remote hold and retrieval into a call-engine
// Facility. The handlers write the message and the facade; without a
// message they do nothing (the invokes are still dispatched, so an
// unknown one is still rejected or clears the call as its element asks).
//
// Generation adds, in a fixed order, the operations, the Lintra-N data and
// the Notification indicator the message and the facade's state ask for.
#pragma once

#include "LnqtmFacilityContext.h"
#include "LnqtmSetup.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "SMFacade.h"

#include <cstddef>
#include <cstdint>

struct cUceBaseMsg;
struct sUceMWCInfo;

namespace LNQTM
{
class cSIPQ_NumberFields;

// Call-completion operations handled in a FACILITY.
constexpr int QSIG_OP_CC_CANCEL = 28;
constexpr int QSIG_OP_CC_EXEC_POSSIBLE = 29;
constexpr int QSIG_OP_CC_SUSPEND = 32;
constexpr int QSIG_OP_CC_RESUME = 33;
// Services the call engine is asked to start.
constexpr int32_t SERVICE_INTRUSION = 170;
constexpr int32_t SERVICE_CALL_REROUTING = 193;
constexpr int32_t SERVICE_TRANSFER_OR_PATH_REPLACEMENT = 194;
// Facility information types read and written here.
constexpr int32_t FACILITY_TYPE_FLASH_HOOK = 5;
constexpr int32_t FACILITY_TYPE_NOTIFICATION = 6;
// The octet of a multi-way display update's type-specific area that marks
// a display taken from a received callingName (after the distinctive
// ringing type), so that the leaving side sends it as a callingName again.
constexpr std::size_t MWCI_CALLING_NAME_MARK = 4;
bool callingNameMark(const sUceMWCInfo& body);
void setCallingNameMark(sUceMWCInfo& body, bool on);

// The operation and answer tables of a received FACILITY (built once).
const RoseOperationEntry* facilityHandlers();
const RoseResultEntry* facilityResults();

// Fills msg (may be null) from the FACILITY; fields (may be null) collect
// the numbers met. True when the facade now holds rejected operations. A
// Notification indicator without a length octet throws
// Q931::ITU_Message::InvalidContent.
bool process_facility(const Q931::ITU_Message& message, cUceBaseMsg* msg, cSIPQ_NumberFields* fields,
                      SMFacade* facade);
// The received-message mapper of FACILITY (the active number fields).
int mapFacility(const Q931::ITU_Message& message, cUceBaseMsg* msg, SMFacade* facade);

// Fills message (a FACILITY with no element yet) from msg; a lone
// notification turns it into a NOTIFY. True when it is to be sent. Codec
// errors pass to the caller, except around the path-replacement error and
// invite.
bool generate_facility(SMFacade* facade, const cUceBaseMsg* msg, Q931::ITU_Message& message);

// Handlers of the FACILITY table; the context is an sFacilityHandlerContext.
void handle_cn(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
               const ASN1::BEREncoded& argument, void* context);
void handle_ioc(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                const ASN1::BEREncoded& argument, void* context);
void handle_call_compl(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                       const ASN1::BEREncoded& argument, void* context);
void handle_ringout(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                    const ASN1::BEREncoded& argument, void* context);
void handle_divertingLegInfo1(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                              const ASN1::BEREncoded& argument, void* context);
void handle_divertingLegInfo3(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                              const ASN1::BEREncoded& argument, void* context);
void handle_callRerouting(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                          const ASN1::BEREncoded& argument, void* context);
void handle_cfNQReroute(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                        const ASN1::BEREncoded& argument, void* context);
void handle_nqDiversionReasonHistory(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                                     const ASN1::BEREncoded& argument, void* context);
void handle_cfnrDivertedLegFailed(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                                  const ASN1::BEREncoded& argument, void* context);
void handle_cnip(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                 const ASN1::BEREncoded& argument, void* context);
void handleImpactLevelInv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                          const ASN1::BEREncoded& argument, void* context);
void handle_SipHeaderTransport(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                               const ASN1::BEREncoded& argument, void* context);
void handle_apd(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                const ASN1::BEREncoded& argument, void* context);
void handle_callRerouting_rr(const Q932::RoseRetResult& result, void* context);
void handle_callRerouting_re(const Q932::RoseRetError& error, void* context);
void handle_callRerouting_rej(const Q932::RoseReject& reject, void* context);
}  // namespace LNQTM
