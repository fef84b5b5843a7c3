// The secure path exchange (NQ 110) of a FACILITY: the peer's invoke sets
// the call's security type (32 secure, 64 insecure) and is answered later
// by a return result; the answers to this side's invoke set it too. The
// invoke itself is built by add_speApdu (LnqtmSetup.h).
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include <cstdint>

namespace LNQTM
{
constexpr uint16_t SECURITY_SECURE = 32;
constexpr uint16_t SECURITY_INSECURE = 64;

// tLSh2h and, when the second element is a BIT STRING, whether its first
// data octet offers key management (C0); false without a BOOLEAN first.
bool DecodeSPE(const ASN1::BEREncoded& argument, bool& tLSh2h, bool& keyManagement, SMFacade* facade);
// The peer's invoke taken: its security type (secure, 32, or insecure, 64)
// for the call, the invoke kept for its return result; false, nothing
// changed, when its argument cannot be read.
bool takeSpeInvoke(const ASN1::BEREncoded& argument, uint16_t invokeId, SMFacade* facade, bool& secure);
// The return result for the peer's stored invoke; nothing without one.
void add_spe_rr(bool tLSe2e, Q931::ITU_Message& message, SMFacade* facade);

// FACILITY handlers; the context is an sFacilityHandlerContext. The invoke
// counts only on an interworking call. A result is taken only once the
// call is active: for the stored invoke id its flag sets the security
// type, for another id (traced) the call is shown insecure; either way the
// stored id is cleared. An error or reject of another id is ignored.
void handle_spe(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                const ASN1::BEREncoded& argument, void* context);
void handle_spe_rr(const Q932::RoseRetResult& result, void* context);
void handle_spe_re(const Q932::RoseRetError& error, void* context);
void handle_spe_rej(const Q932::RoseReject& reject, void* context);
}  // namespace LNQTM
