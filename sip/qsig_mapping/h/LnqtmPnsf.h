// Private network-specific facility elements of the Lintra-N signalling:
// intrusion, emergency intrusion, forced release and speaker-phone control
// requests and their answers (code 0 acknowledge, 127 reject, whose
// contents repeat the request's code and qualifier), appended to an octet
// list, and the answer a facade holds pending for a received request.
#pragma once

#include "Q931Elements.h"
#include "SMFacade.h"

#include "UceEnums.h"
#include "UceMultiWayCallInfo.h"
#include "UceRecords.h"

#include <cstdint>
#include <vector>

namespace LNQTM
{
enum ePnsfCode : uint8_t
{
    PNSF_ACK = 0,
    PNSF_INTRUSION = 14,
    PNSF_EMERGENCY_INTRUSION = 74,
    PNSF_FORCED_RELEASE = 75,
    PNSF_SPEAKER_PHONE = 81,
    PNSF_REJECT = 127,
};
// Answers to a speaker-phone (intercom) request.
enum eIntercomResp : int32_t
{
    INTERCOM_CALL_NACK = 0,
    INTERCOM_CALL_ACK = 1,
};

void add_pnsf(uint8_t code, const std::vector<uint8_t>& contents, std::vector<uint8_t>& list);
// The standard qualifier of a code: 00 01 for speaker-phone control, else none.
void add_pnsf0_contents(uint8_t code, std::vector<uint8_t>& contents);
void add_pnsf_intrusion_invoke(eMultiWayCallInfoType type, const sMWCIIntrusionData* data,
                               std::vector<uint8_t>& list, SMFacade* facade = nullptr);
void add_pnsf_intrusion_response(eMultiWayCallInfoType type, const sMWCIIntrusionData* data,
                                 std::vector<uint8_t>& list, SMFacade* facade = nullptr);
void add_pnsf_fr_invoke(std::vector<uint8_t>& list, SMFacade* facade = nullptr);
void add_pnsf_fr_response(const sMWCIIntrusionData* data, std::vector<uint8_t>& list, SMFacade* facade = nullptr);
// The answer to a speaker-phone request; false (nothing added) for a value
// other than acknowledge or reject.
bool add_pnsf_response(eIntercomResp response, std::vector<uint8_t>& list);
// The answer of two stored request octets; false for none.
bool add_pnsf_response(std::vector<uint8_t>& list, const char* request, bool reject);
// The speaker-phone control element of an intercom request (code 81,
// 00 01 00 two-way, 00 01 01 one-way); false, the element untouched, for
// another type.
bool make_speaker_phone_control(const sIntercomReq& request, PNSF_IE& element, SMFacade* facade = nullptr);
// The answer the facade holds pending, then cleared; false when there is
// none or it has no octets (then it stays pending).
bool sendAnyPendingPNSFResponse(std::vector<uint8_t>& list, SMFacade* facade);
}  // namespace LNQTM
