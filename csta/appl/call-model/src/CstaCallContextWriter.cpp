// The device writer of a call context's device.
#include "CstaCallContext.h"
#include "CstaUtils.h"
#include "CstaXml.h"

// Builds a device writer for a call context: the event overload formats the context's DN into a
// number, and the other fills a new writer with it. The caller owns the returned object.
DeviceInSFRFormatWriter* cCstaCallContext::CreateXMLWriter(const cCstaCallContext& ctx, const cCtigateEvent* event)
{
    char number[64] = {};
    bool notKnown = false;
    CstaGetInternationalNumFormat(ctx.m_deviceDN, number, event, event != nullptr, &notKnown);
    return CreateXMLWriter(ctx, number, notKnown);
}

DeviceInSFRFormatWriter* cCstaCallContext::CreateXMLWriter(const cCstaCallContext& ctx, const char* number,
                                                           bool notKnown)
{
    auto* writer = new DeviceInSFRFormatWriter();
    writer->SetDevice(number, nullptr, nullptr);
    writer->SetDn(ctx.m_deviceDN);
    writer->SetOneNumberDevice(ctx.m_onsDevice);
    writer->SetKeyId(ctx.m_keyId);
    // The marker is set only when number formatting reported the number as not known.
    if (notKnown)
        writer->SetNotKnownMarker("nk");
    return writer;
}
