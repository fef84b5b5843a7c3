// Call transfer by join: ctComplete (QSIG 12) and ctActive (QSIG 11)
// received into a call-engine Facility or multi-way call information
// message, and sent from a multi-way call information message of a
// transfer type, with the Lintra-N classmarks their argument extension
// carries (extension 20013 for ctComplete, 20014 for ctActive).
//
// Reception never refuses the operation: every problem is traced and the
// operation is otherwise ignored.
#pragma once

#include "Asn1Ber.h"
#include "LnqtmFacilityContext.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include <cstdint>

struct cUceFacility;
struct cUceMultiWayCallInfo;
struct sUceMWCInfo;

namespace LNQTM
{
class cSIPQ_NumberFields;

constexpr int QSIG_OP_CT_ACTIVE = 11;
constexpr int QSIG_OP_CT_COMPLETE = 12;
constexpr unsigned NQ_EXT_CT_COMPLETE_CLASSMARKS = 20013;
constexpr unsigned NQ_EXT_CT_ACTIVE_CLASSMARKS = 20014;

// Invoke-table handlers; the context is an sFacilityHandlerContext.
void handle_ctComplete(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                       const ASN1::BEREncoded& argument, void* context);
void handle_ctActive(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                     const ASN1::BEREncoded& argument, void* context);

void handle_ctComplete_facility(const ASN1::BEREncoded& argument, SMFacade* facade, cUceFacility* msg,
                                cSIPQ_NumberFields* fields);
void handle_ctActive_facility(const ASN1::BEREncoded& argument, SMFacade* facade, cUceFacility* msg,
                              cSIPQ_NumberFields* fields);
void handle_ctComplete_mwc(const ASN1::BEREncoded& argument, SMFacade* facade, cUceMultiWayCallInfo* msg);
void handle_ctActive_mwc(const ASN1::BEREncoded& argument, SMFacade* facade, cUceMultiWayCallInfo* msg);
// True when the extension carries the expected identifier and classmarks,
// which were written into the body; marker (may be null) receives the
// display-only mark of the classmarks.
bool handle_ct_ext_classmarks(const ASN1::BEREncoded& extension, const ASN1::BEREncoded& identifier,
                              sUceMWCInfo* body, bool* marker, SMFacade* facade);

void add_ctComplete(SMFacade* facade, const sUceMWCInfo* body, Q931::ITU_Message& message);
void add_ctActive(SMFacade* facade, const sUceMWCInfo* body, Q931::ITU_Message& message);
// Appends [9] { identifier, SEQUENCE { [APPLICATION 1] classmarks } }.
void add_ct_ext_classmarks(ASN1::Constructed& argument, const ASN1::BEREncoded& identifier, SMFacade* facade,
                           const sUceMWCInfo* body);
}  // namespace LNQTM
