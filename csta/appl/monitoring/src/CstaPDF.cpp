// Physical-device features over CSTA over SIP.
#include "CstaPDF.h"

#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CtigateUagateMsg.h"

#include <cstring>
#include <string>

namespace
{
// One row pairs a request's message type with the name the trace uses for it. A message whose type
// has no row leaves m_device as it is.
struct sPdfRequest
{
    int32_t tag;
    const char* trace;
};
const sPdfRequest gPdfRequests[] = {
    {2055, "GetMicrophoneMute"},
    {2071, "GetSpeakerVolume"},
    {2088, "SetMicrophoneMute"},
    {2095, "SetSpeakerVolume"},
};
constexpr int PDF_CATEGORY_RESOURCE = 1972;
} // namespace

cCstaPhysDevFeatures::cCstaPhysDevFeatures()
{
    std::memset(m_device, 0, sizeof m_device);
}

void cCstaPhysDevFeatures::processIncomingMessage(const tsMessageWrapper& w)
{
    // The tags in the table are distinct, so at most one row matches and the break ends the
    // search. A message without an element matches no row.
    for (const sPdfRequest& r : gPdfRequests)
    {
        if (r.tag != w.m_msgType || w.m_element == nullptr)
            continue;
        std::string device;
        w.m_element->GetData("device", device);
        VString id{std::string_view(device)};
        CstaGetServiceID(id);
        CstaCopyText(m_device, sizeof m_device, id.c_str());
        CSTA_INF("%s request for device: %s", r.trace, m_device);
        break;
    }
    // Validation and the request both need a device, so an empty one is answered here with
    // UACSTA_NO_ENDPOINT, which reaches the application as invalidDeviceID.
    if (m_device[0] == '\0')
        return sendErrorToApplication(w.m_invokeId, w.m_connHandle, cCtigateUagateRequest::UACSTA_NO_ENDPOINT);
    const int validation = cCtigateUagateRequest::ValidateUagateRequest(m_device, nullptr, false);
    if (validation != cCtigateUagateRequest::UACSTA_VALID)
        return sendErrorToApplication(w.m_invokeId, w.m_connHandle, validation);
    CSTA_INF("Sending physical device capability request to UAGATE for device: %s", m_device);
    cCtigateUagateRequest request(w, m_device);
    request.send(nullptr, 0);
}

// Maps a validation code to an error value and a category. Two codes share
// requestIncompatibleWithDevice, and a code without a case goes out as generic. Only a pending
// request leaves the Operation category: UACSTA_REQUEST_PENDING gives resourceBusy with category
// 1972.
void cCstaPhysDevFeatures::sendErrorToApplication(const char* invokeId, int32_t connHandle, int validation)
{
    const char* value = "generic";
    int category = cstatag::Operation;
    switch (validation)
    {
    case cCtigateUagateRequest::UACSTA_NO_CSTA: value = "privilegeViolationSpecifiedDevice"; break;
    case cCtigateUagateRequest::UACSTA_CONTACT_WITHOUT_UACSTA:
    case cCtigateUagateRequest::UACSTA_NO_SINGLE_CONTACT: value = "requestIncompatibleWithDevice"; break;
    case cCtigateUagateRequest::UACSTA_NO_ENDPOINT: value = "invalidDeviceID"; break;
    case cCtigateUagateRequest::UACSTA_REQUEST_PENDING:
        value = "resourceBusy";
        category = PDF_CATEGORY_RESOURCE;
        break;
    default: break;
    }
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, invokeId, connHandle, category, m_device);
}
