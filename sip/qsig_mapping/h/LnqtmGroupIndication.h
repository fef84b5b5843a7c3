// Group indication and call pickup: the error codes between the call
// engine and the network (1008 the general error, else the Lintra-NQ
// error values 10005-10009), and the answers to this side's group
// indication and call pickup join invokes.
#pragma once

#include "Asn1Ber.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include "UceEnums.h"

#include <cstdint>

namespace LNQTM
{
constexpr uint32_t GENERAL_ERROR = 1008;

// A received error value (the whole encoding compared) into the engine's
// code: the last code for any value of no row, 1008 included.
void nwCpuGrpIndErrCode_to_uceGrpIndErrCode(const ASN1::BEREncoded& error, eGroupIndErrorCode& code);
void nwCpuPickJoinErrCode_to_ucePickJoinErrCode(const ASN1::BEREncoded& error, ePickJoinErrorCode& code);
// The error number to send for an engine code; a code outside the table
// gives the general error 1008 and false (the caller traces it).
bool uceGrpIndErrCode_to_nwCpuGrpIndErrCode(eGroupIndErrorCode code, uint32_t& error);
bool ucePickJoinErrCode_to_nwCpuPickJoinErrCode(ePickJoinErrorCode code, uint32_t& error);
// The error value of a number: INTEGER 1008, else NQ_PREFIX.number.
ASN1::BEREncoded errorValueOf(uint32_t error);

// Answers to this side's invokes; true when the answer belonged to a
// pending invoke and was well formed.
bool handle_groupIndicationOn_rr(const Q932::RoseRetResult& rr, SMFacade* facade);
bool handle_groupIndicationOff_rr(const Q932::RoseRetResult& rr, SMFacade* facade);
bool handle_groupIndicationOn_re(const Q932::RoseRetError& re, SMFacade* facade, eGroupIndErrorCode& code);
bool handle_groupIndicationOff_re(const Q932::RoseRetError& re, SMFacade* facade, eGroupIndErrorCode& code);
bool handle_groupIndicationOn_rej(const Q932::RoseReject& rej, SMFacade* facade);
bool handle_groupIndicationOff_rej(const Q932::RoseReject& rej, SMFacade* facade);
bool handle_cPickJoinError(const Q932::RoseRetError& re, SMFacade* facade, ePickJoinErrorCode& code);

// The answer rows of a received FACILITY (the context an
// sFacilityHandlerContext; nothing without one): the common handlers
// above, the error code only traced.
void handle_GrpIndOn_rr(const Q932::RoseRetResult& rr, void* context);
void handle_GrpIndOn_re(const Q932::RoseRetError& re, void* context);
void handle_GrpIndOn_rej(const Q932::RoseReject& rej, void* context);
void handle_GrpIndOff_rr(const Q932::RoseRetResult& rr, void* context);
void handle_GrpIndOff_re(const Q932::RoseRetError& re, void* context);
void handle_GrpIndOff_rej(const Q932::RoseReject& rej, void* context);
}  // namespace LNQTM
