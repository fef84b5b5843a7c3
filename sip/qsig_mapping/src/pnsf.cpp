// Private network-specific facility requests and answers.
#include "LnqtmPnsf.h"

#include "LnqtmTraces.h"
#include "Q931Elements.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace LNQTM
{
namespace
{

bool isIntrusion(const sMWCIIntrusionData* data) { return data == nullptr || data->m_intrusionKind == 1; }
const char* intrusionName(const sMWCIIntrusionData* data)
{
    return isIntrusion(data) ? "Intrusion" : "Emergency Intrusion";
}
// The rejection word: the second int32 of the intrusion data.
bool rejected(const sMWCIIntrusionData* data)
{
    if (data == nullptr)
        return false;
    int32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(data) + 4, sizeof word);
    return word != 0;
}
}  // namespace

void add_pnsf(uint8_t code, const std::vector<uint8_t>& contents, std::vector<uint8_t>& list)
{
    const PNSF_IE ie(code, contents, false);
    list.insert(list.end(), ie.octets().begin(), ie.octets().end());
}

void add_pnsf0_contents(uint8_t code, std::vector<uint8_t>& contents)
{
    if (code == PNSF_SPEAKER_PHONE)
        contents.insert(contents.end(), {0x00, 0x01});
}

void add_pnsf_intrusion_invoke(eMultiWayCallInfoType type, const sMWCIIntrusionData* data,
                               std::vector<uint8_t>& list, SMFacade* facade)
{
    const uint8_t code = isIntrusion(data) ? PNSF_INTRUSION : PNSF_EMERGENCY_INTRUSION;
    const bool invoke = type == UCE_MWCI_INTRUSION_INVOKE;
    add_pnsf(code, {static_cast<uint8_t>(invoke ? 0 : 1)}, list);
    sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                std::string("Added PNSF ") + intrusionName(data) + " (code=" + std::to_string(code) + ") " +
                    (invoke ? "Invoke" : "End Intrusion") + " in codeset7");
}

void add_pnsf_intrusion_response(eMultiWayCallInfoType type, const sMWCIIntrusionData* data,
                                 std::vector<uint8_t>& list, SMFacade* facade)
{
    const uint8_t request = isIntrusion(data) ? PNSF_INTRUSION : PNSF_EMERGENCY_INTRUSION;
    const bool invoke = type == UCE_MWCI_INTRUSION_INVOKE_RESP;
    const bool reject = rejected(data);
    const uint8_t code = reject ? PNSF_REJECT : PNSF_ACK;
    add_pnsf(code, {request, static_cast<uint8_t>(invoke ? 0 : 1)}, list);
    sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                std::string("Added PNSF ") + (reject ? "REJ" : "ACK") + " (code=" + std::to_string(code) +
                    ") for received PNSF " + intrusionName(data) + " - " + (invoke ? "Invoke" : "End Intrusion"));
}

void add_pnsf_fr_invoke(std::vector<uint8_t>& list, SMFacade* facade)
{
    add_pnsf(PNSF_FORCED_RELEASE, {0x00}, list);
    sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__, "Added PNSF__FORCED_RELEASE");
}

void add_pnsf_fr_response(const sMWCIIntrusionData* data, std::vector<uint8_t>& list, SMFacade* facade)
{
    const bool reject = rejected(data);
    const uint8_t code = reject ? PNSF_REJECT : PNSF_ACK;
    add_pnsf(code, {PNSF_FORCED_RELEASE, 0x00}, list);
    sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                std::string("Added PNSF ") + (reject ? "REJ" : "ACK") + " (code=" + std::to_string(code) +
                    ") for received PNSF Forced Release - Invoke");
}

bool add_pnsf_response(eIntercomResp response, std::vector<uint8_t>& list)
{
    if (response != INTERCOM_CALL_ACK && response != INTERCOM_CALL_NACK)
        return false;
    std::vector<uint8_t> contents{PNSF_SPEAKER_PHONE};
    add_pnsf0_contents(PNSF_SPEAKER_PHONE, contents);
    add_pnsf(response == INTERCOM_CALL_ACK ? PNSF_ACK : PNSF_REJECT, contents, list);
    return true;
}

bool add_pnsf_response(std::vector<uint8_t>& list, const char* request, bool reject)
{
    if (request == nullptr)
        return false;
    add_pnsf(reject ? PNSF_REJECT : PNSF_ACK,
             {static_cast<uint8_t>(request[0]), static_cast<uint8_t>(request[1])}, list);
    return true;
}

bool sendAnyPendingPNSFResponse(std::vector<uint8_t>& list, SMFacade* facade)
{
    if (facade == nullptr || !facade->pendingRespPNSFRequest())
        return false;
    uint8_t length = 0;
    const char* request = nullptr;
    bool reject = false;
    switch (facade->getPNSFRespType())
    {
    case 2:
        request = facade->getRejectPNSFRequest(length);
        reject = true;
        break;
    case 1: request = facade->getAckPNSFRequest(length); break;
    default: return false;
    }
    if (length == 0 || request == nullptr)
        return false;
    const bool added = add_pnsf_response(list, request, reject);
    facade->clrRespPNSFRequest();
    return added;
}

bool make_speaker_phone_control(const sIntercomReq& request, PNSF_IE& element, SMFacade* facade)
{
    if (facade != nullptr)
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                    "make_speaker_phone_control PNSF for 'Intercom Call'");
    if (request.m_intercomType != 0 && request.m_intercomType != 1)
    {
        if (facade != nullptr)
            sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                        "Intercom Call: the UceMsg does not contain the minimum required fields");
        return false;
    }
    element = PNSF_IE::make_pnsf_speaker_phone_control(request.m_intercomType == 1);
    return true;
}
}  // namespace LNQTM
