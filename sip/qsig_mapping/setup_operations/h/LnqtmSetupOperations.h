// The operations of a received SETUP: the SETUP operation table and its
// handlers. process_setup hands every Facility element of the SETUP with
// this table to processFacilityIE (segments of one APDU spread over several
// elements of the SETUP are reassembled first); an invoke no row takes is
// answered as its element's interpretation says.
//
// Rows, in this order (QSIG n a local value, NQ n the proprietary one):
//   callingName QSIG 0, APN NQ 8, ECS NQ 16, ccbsRequest QSIG 40,
//   ccnrRequest QSIG 27, ccPathReserve QSIG 30, ccRingout QSIG 31,
//   Lintra-N facility NQ 0, mwiActivate QSIG 80, mwiDeactivate QSIG 81,
//   mwiInterrogate QSIG 82, pathReplaceSetup QSIG 5,
//   divertingLegInformation2 QSIG 21, diversion reason history NQ 44,
//   inter-office call identity NQ 4, lawful-interception user data,
//   secure path exchange NQ 110, group indication on NQ 25 and off NQ 26,
//   call pickup join NQ 28, impact level NQ 116.
// The service mappings add their rows in front of the end row
// (addInvokeRow).
#pragma once

#include "Asn1Ber.h"
#include "SMFacade.h"

#include <cstdint>

struct cUceBaseMsg;
struct sUceOrigAddressElement;

namespace LNQTM
{
class cInvokeTable;

// The context every SETUP handler gets: the call-engine SETUP being filled
// (handlers do nothing without one), the call's facade, and handled, set
// by a handler that recognised the SETUP as a call-independent request of
// its own (call-completion requests, group indication on and off).
struct sSetupHandlerContext
{
    cUceBaseMsg* m_msg;
    SMFacade* m_facade;
    bool m_handled;
};

// The table, built once on first use.
cInvokeTable& setupHandlers();

// The rows' handlers, named as the operations they take (in a namespace of
// their own beside the FACILITY handlers of the same operations): the ROSE
// handler signature, the context an sSetupHandlerContext. A handler that
// meets an argument it cannot read traces and leaves the SETUP as it was;
// codec errors reach the dispatch, which traces them and goes on with the
// next component.
namespace setup_rx
{
void handle_cnip(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                 const ASN1::BEREncoded& argument, void* context);
void handle_apn(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                const ASN1::BEREncoded& argument, void* context);
void handle_ecs(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                const ASN1::BEREncoded& argument, void* context);
// ccbsRequest and ccnrRequest.
void handle_ccbs(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                 const ASN1::BEREncoded& argument, void* context);
void handle_pathReservation(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                            const ASN1::BEREncoded& argument, void* context);
void handle_ringout(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                    const ASN1::BEREncoded& argument, void* context);
void handle_lintra_n(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                           const ASN1::BEREncoded& argument, void* context);
// The message-waiting requests: handed to uagate through the facade's data
// block (kind 1); they never mark the SETUP handled.
void handle_mwiActivate(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                        const ASN1::BEREncoded& argument, void* context);
void handle_mwiDeactivate(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                          const ASN1::BEREncoded& argument, void* context);
// The message centre of a message-waiting argument, by the element's tag
// number: 1 a party number in its first element, 2 a numeric string (at
// most 31 digits, presentation 3); the integer form (0) and any other are
// not supported. False, the address empty, when it gives none.
bool handle_msgCentreId(const ASN1::BEREncoded& element, sUceOrigAddressElement& address, SMFacade* facade);
void handle_mwiInterrogate(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                           const ASN1::BEREncoded& argument, void* context);
void handle_prSetup_inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                        const ASN1::BEREncoded& argument, void* context);
void handle_divertingLegInfo2(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                              const ASN1::BEREncoded& argument, void* context);
void handle_nqDiversionReasonHistory(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                                     const ASN1::BEREncoded& argument, void* context);
void handle_ioc(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                const ASN1::BEREncoded& argument, void* context);
void handle_UUS1(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                       const ASN1::BEREncoded& argument, void* context);
void handle_spe(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                      const ASN1::BEREncoded& argument, void* context);
void handle_GrpIndOn_Inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                               const ASN1::BEREncoded& argument, void* context);
void handle_GrpIndOff_Inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                                const ASN1::BEREncoded& argument, void* context);
void handle_CPickJoin_Inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                                const ASN1::BEREncoded& argument, void* context);
void handleImpactLevelInv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                          const ASN1::BEREncoded& argument, void* context);
}  // namespace setup_rx
}  // namespace LNQTM
