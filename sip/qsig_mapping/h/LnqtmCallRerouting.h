// Call rerouting operations: callRerouting (QSIG 19) with its result,
// error and reject, cfnrDivertedLegFailed (QSIG 23), the proprietary
// cfNqReroute (NQ 18), checkRestriction (QSIG 18) both ways, and the
// reading of the PSS1 information elements a rerouting carries. The call
// engine orders and receives them as multi-way call information 37-40
// whose data areas are the records below.
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include "UceAddress.h"
#include "UceRecords.h"

#include <cstdint>
#include <ostream>
#include <type_traits>

struct sUceRelease;

// The PSS1 information of a rerouting: the contents of the PSS1
// information element (Q.931 elements back to back).
struct pSS1InfoElement
{
    static constexpr uint32_t MAX_OCTETS = 40;
    uint32_t m_length;
    uint8_t m_data[MAX_OCTETS];
};

// callRerouting (multi-way call information 37).
struct sNqCallReroute
{
    static constexpr uint64_t ORIGINAL_REROUTING_REASON = 0x1;
    static constexpr uint64_t PSS1_INFORMATION = 0x2;
    static constexpr uint64_t SUBSCRIPTION_OPTION = 0x4;
    static constexpr uint64_t CALLING_NAME = 0x10;
    static constexpr uint64_t ORIGINAL_CALLED_NUMBER = 0x20;
    static constexpr uint64_t REDIRECTING_NAME = 0x40;
    static constexpr uint64_t ORIGINAL_CALLED_NAME = 0x80;
    static constexpr uint64_t NQ_DIVERSION_REASON = 0x400;
    static constexpr uint64_t DIV_RSN_HIST = 0x10000;
    static constexpr uint64_t CFRCU_RR = 0x20000;
    static constexpr uint64_t REROUTE_INV = 0x40000;

    uint64_t m_flags;
    uint32_t m_reRoutingReason;          // QSIG diversion reason
    uint32_t m_originalReRoutingReason;  // QSIG diversion reason
    sGenericDestAddress m_calledAddress;
    uint32_t m_diversionCounter;
    pSS1InfoElement m_pss1Information;
    sUceOrigAddressElement lastReroutingNr;
    int32_t m_subscriptionOption;  // QSIG subscription option
    sUceOrigAddressElement m_callingNumber;
    sGenericName m_callingName;
    sUceOrigAddressElement m_originalCalledNumber;
    sGenericName m_redirectingName;
    sGenericName m_originalCalledName;
    // Two octets, then the area that receives the classmark octets of a
    // received extension (at most 255 octets from m_NQDiversionReason on).
    uint8_t m_NQDiversionReason[2];
    uint8_t m_classmarks[254];
    uint8_t m_divRsnHist;
    uint8_t m_CFRCU_rr;
    uint8_t m_reroute_inv;
};
static_assert(std::is_standard_layout_v<sNqCallReroute>);
static_assert(offsetof(sNqCallReroute, m_classmarks) - offsetof(sNqCallReroute, m_NQDiversionReason) == 2);

// The result of a callRerouting (39).
struct sNqCallRerouteRr
{
    uint32_t m_status;
    uint32_t m_reroute_op_id;
};

// The error or reject of a callRerouting (38).
struct sNqCallRerouteRe
{
    uint32_t m_reason;  // call-engine reroute error
    uint32_t m_reroute_op_id;
    uint8_t m_CRFCU_rr;
};

// cfnrDivertedLegFailed (40).
struct sNqDivLegFailed
{
    uint32_t m_reason;
    uint32_t m_reroute_op_id;
};

namespace LNQTM
{
class cSIPQ_NumberFields;

constexpr int QSIG_OP_CHECK_RESTRICTION = 18;
constexpr int QSIG_OP_CALL_REROUTING = 19;
constexpr int QSIG_OP_CFNR_DIVERTED_LEG_FAILED = 23;
constexpr unsigned NQ_OP_CF_REROUTE = 18;
constexpr unsigned NQ_EXT_DIVLEG_FAILED_REASON = 20031;
// The engine's reason of a rejected callRerouting and of a received
// cfnrDivertedLegFailed.
constexpr uint32_t REROUTE_REASON_REJECTED = 1008;

void initCallReroute(sNqCallReroute& record);

// The invoke; its id becomes the call's stored callRerouting id.
void add_CallRerouting(SMFacade* facade, const sNqCallReroute& record, Q931::ITU_Message& message);
// False (traced) for an argument that lacks a mandatory component or
// whose PSS1 information exceeds 40 octets.
bool decode_CallRerouting(const ASN1::BEREncoded& argument, sNqCallReroute& record, cSIPQ_NumberFields* fields,
                          SMFacade* facade);
// Answers with the stored invoke id, which is then cleared.
void add_callRerouting_rr(SMFacade* facade, const sNqCallRerouteRr& record, Q931::ITU_Message& message);
void add_callRerouting_re(SMFacade* facade, const sNqCallRerouteRe& record, Q931::ITU_Message& message);
bool decode_CallRerouting_Rr(const Q932::RoseRetResult& result, sNqCallRerouteRr& record, SMFacade* facade);
bool decode_CallRerouting_Re(const Q932::RoseRetError& error, sNqCallRerouteRe& record, SMFacade* facade);
bool decode_CallRerouting_Rej(const Q932::RoseReject& reject, sNqCallRerouteRe& record, SMFacade* facade);
void add_cfnrDivertedLegFailed(SMFacade* facade, sNqDivLegFailed record, Q931::ITU_Message& message);
void add_cfNqReroute(SMFacade* facade, const sNqCallReroute& record, Q931::ITU_Message& message);
bool decode_cfNqReroute(const ASN1::BEREncoded& argument, sNqCallReroute& record, SMFacade* facade);
// Appends the contents of the element as a primitive [APPLICATION 4].
void create_LintraNIE(Q931::ITU_IE element, ASN1::Constructed& to);

// True when the argument has its third element (divertedToNr), which is
// read and traced; nothing is stored.
bool decode_CheckRestriction(const ASN1::BEREncoded& argument, SMFacade* facade);
// The answers (invoke id 99): a result with an empty [0], an error 99.
void add_checkRestriction_rr(SMFacade* facade, Q931::ITU_Message& message);
// The release is not read.
void add_checkRestriction_re(SMFacade* facade, const sUceRelease* release, Q931::ITU_Message& message);
// The element of an identifier in PSS1 information (elements back to
// back): its first octet and its size, or null (length 0).
const uint8_t* getPSS1IEPtr(uint8_t id, const uint8_t* data, uint32_t size, uint32_t& length);
const uint8_t* getPSS1IEPtr(uint8_t id, const pSS1InfoElement& pss1, uint32_t& length);

}  // namespace LNQTM

// Trace texts of the records.
std::ostream& operator<<(std::ostream& os, const sNqCallReroute& record);
std::ostream& operator<<(std::ostream& os, const sNqCallRerouteRr& record);
std::ostream& operator<<(std::ostream& os, const sNqCallRerouteRe& record);
std::ostream& operator<<(std::ostream& os, const sNqDivLegFailed& record);
