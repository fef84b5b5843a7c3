// Path replacement: pathReplacePropose (QSIG 4) sent from and received into
// multi-way call information (34), its return error and reject (35), the
// reject the call engine orders, and the path replacement invite (QSIG 86,
// type 142). The procedure's state is kept in the facade.
#pragma once

#include "Asn1Ber.h"
#include "LnqtmFacilityContext.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include "UceDisplay.h"

#include <cstdint>
#include <type_traits>

struct sUceMWCInfo;

// The path-replacement data of multi-way call information (its
// type-specific area).
struct sMwciPathReplacement
{
    static constexpr int32_t RESULT_ERROR = 1;
    static constexpr int32_t RESULT_REJECT = 2;
    char m_callIdentity[5];  // 1-4 digits, NUL-terminated
    uint8_t m_rsvd5[3];
    sCisNumInfo m_reroutingNumber;
    int32_t m_resultKind;   // 0, RESULT_ERROR, RESULT_REJECT
    int32_t m_errorOrType;  // ePrError (error) or eUceRoseProblemType (reject)
    int32_t m_problem;      // reject problem value
    uint8_t m_primaryLeg;
    uint8_t m_afterPrimaryLeg;
    uint8_t m_rsvd[2];
};
static_assert(std::is_standard_layout_v<sMwciPathReplacement>);

namespace LNQTM
{
constexpr int QSIG_OP_PATH_REPLACE_PROPOSE = 4;
constexpr int QSIG_OP_PATH_REPLACE_INVITE = 86;
constexpr int32_t PR_INVITE_SERVICE_ID = 194;

// The path-replacement data of a multi-way body, read and written whole.
sMwciPathReplacement getPathReplacement(const sUceMWCInfo& body);
void setPathReplacement(sUceMWCInfo& body, const sMwciPathReplacement& data);

void add_prPropose_inv(SMFacade* facade, const sUceMWCInfo& body, Q931::ITU_Message& message);
// A reject of the received proposal with the stored invoke id, then cleared.
void add_prPropose_rej(SMFacade* facade, const sUceMWCInfo& body, Q931::ITU_Message& message);

// FACILITY handlers; the context is an sFacilityHandlerContext.
void handle_prPropose_inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                          const ASN1::BEREncoded& argument, void* context);
void handle_prInvite_inv(const ASN1::BEREncoded& operation, uint16_t invokeId, unsigned int linkedId,
                         const ASN1::BEREncoded& argument, void* context);
void handle_prPropose_re(const Q932::RoseRetError& error, void* context);
void handle_prPropose_rej(const Q932::RoseReject& reject, void* context);
}  // namespace LNQTM
