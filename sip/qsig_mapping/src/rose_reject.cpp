// Invokes nobody handles, answered as the element's interpretation asks,
// and the sending of Facility elements, segmented when too long.
#include "RoseDispatch.h"

#include "Lnqtm.h"
#include "LnqtmTraces.h"
#include "Q931Message.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace LNQTM
{
// Answers an invoke that matched no row. Only an interworking call answers; in a tandem call the
// component is merely traced here, whatever its interpretation.
void followIAPDUforResponse(unsigned int interpretation, uint16_t invokeId, SMFacade* facade)
{
    if (!facade->isInterworking())
    {
        facade->Trace(SMFacade::TraceInfo, "Found an unrecognized PDU, but this is a tandem call... so ignore!");
        return;
    }
    switch (interpretation)
    {
    case Q932::IAPDU_REJECT:
        sourceTrace(facade, SMFacade::TraceInfo, "rose_invoke", __LINE__,
                    "Found an unrecognized PDU with IAPDU=Reject. Adding invokeId " + std::to_string(invokeId) +
                        " to the Rejected Operations");
        facade->AddRejectedOperation(invokeId);
        break;
    case Q932::IAPDU_CLEAR_CALL:
        // Recorded before the release test, so the rejection is noted even when the call is
        // already being cleared.
        facade->AddRejectedOperation(invokeId);
        if (facade->hasRelease())
        {
            facade->Trace(SMFacade::TraceInfo, "Found an unrecognized PDU, but this call is already getting cleared");
            break;
        }
        facade->ClearCall(invokeId, 1, 1);
        // The state is read after ClearCall, so a release is sent only if the call has not reached
        // the null state by then.
        if (facade->getCallState() != SMFacade::NullState)
            facade->sendRelease(63, 0, nullptr);
        facade->Trace(SMFacade::TraceSevere, "Clearing the call due to unrecognized PDU and ClearCall IAPDU");
        break;
    // Any value other than reject and clear call is treated as discard.
    default: facade->Trace(SMFacade::TraceInfo, "IAPDU is discard...no response for this invoke"); break;
    }
}

namespace
{
// The segment invokes of one component, each in an element of its own.
void addSegments(Q931::ITU_Message& message, const ASN1::BEREncoded& component, uint16_t invokeId,
                 uint16_t originalId, const ASN1::BEREncoded* nfe, Q932::Interpretations interpretation,
                 SMFacade* facade)
{
    const std::vector<uint8_t>& octets = component.octets();
    // Rounds up, so a remainder gets a segment of its own: 2 * SEGMENT_SIZE + 1 octets give 3
    // segments, the last with 1 octet.
    const std::size_t count = (octets.size() + SEGMENT_SIZE - 1) / SEGMENT_SIZE;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t at = i * SEGMENT_SIZE;
        const std::size_t n = std::min(SEGMENT_SIZE, octets.size() - at);
        // Context tag 0 holds the APDU id, the first-segment flag and the number still to follow.
        // Three segments carry true and 2, false and 1, false and 0, the countdown that
        // handle_apduSegmentation checks.
        const ASN1::BEREncoded header = ASN1::BEREncoded::make(
            0xA0, std::vector<ASN1::BEREncoded>{ASN1::Integer(originalId), ASN1::Boolean(i == 0),
                                                ASN1::Integer(static_cast<int64_t>(count - 1 - i))});
        // Context tag 1, primitive: a raw slice of the encoded component, which can be decoded
        // only after all slices are joined.
        const ASN1::BEREncoded data = ASN1::BEREncoded::make(
            0x81, std::vector<uint8_t>(octets.begin() + static_cast<std::ptrdiff_t>(at),
                                       octets.begin() + static_cast<std::ptrdiff_t>(at + n)));
        // The first segment keeps the component's own invoke id, so a rejection from the peer can
        // be matched to it. The others only need an id to be valid invokes.
        const uint16_t id = i == 0 ? invokeId : facade->getRndNumForAPDUSeg();
        const Q932::RoseInvoke invoke(id, NQ_Operation(LNQ_OP_APDU_SEGMENT),
                                      ASN1::BEREncoded::make(ASN1::TAG_SEQUENCE, std::vector<ASN1::BEREncoded>{header, data}));
        // Only the first segment carries the real interpretation, which the receiver stores for
        // the whole component.
        const Q932::FacilityIE element(nfe, i == 0 ? interpretation : Q932::IAPDU_DISCARD, invoke);
        message.AddIE(element);
        char hexId[8];
        std::snprintf(hexId, sizeof hexId, "0x%x", static_cast<unsigned>(id));
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                    "addFacilityIE: adding seg " + std::to_string(i + 1) + ": invokeId=" + hexId +
                        ", len=" + std::to_string(element.Length()) + ", segmentSize=" + std::to_string(n));
    }
}
}  // namespace

void addFacilityIE(Q931::ITU_Message& message, const Q932::FacilityIE& element, SMFacade* facade)
{
    // An element up to and including the limit goes out unchanged, with all its components
    // together.
    if (element.Length() <= LARGEST_UNSEGMENTED)
    {
        message.AddIE(element);
        return;
    }
    // A local copy, because addSegments takes a pointer to it for each component in the loop; an
    // element without the extension passes null.
    const ASN1::BEREncoded nfe = element.nfeOffset() > 0 ? ASN1::BEREncoded(element.nfe()) : ASN1::BEREncoded();
    const auto interpretation = static_cast<Q932::Interpretations>(element.interpretation());
    // Every component goes: each one segmented under an APDU id of its own.
    for (int c = 0; c < element.numComponents(); ++c)
    {
        const std::unique_ptr<Q932::RoseAPDU> component = element.operation(c);
        const uint16_t originalId = message.nextSegmentationId();
        // Used for the trace only; addSegments works out the same count from the octets.
        const std::size_t segments = (component->Size() + SEGMENT_SIZE - 1) / SEGMENT_SIZE;
        sourceTrace(facade, SMFacade::TraceInfo, kConvSource, __LINE__,
                    "addFacilityIE: About to add FacilityIE with len=" + std::to_string(element.Length()) +
                        ", apduSize=" + std::to_string(component->Size()) + ", numSegments=" +
                        std::to_string(segments) + ", segmentSize=" + std::to_string(SEGMENT_SIZE));
        addSegments(message, *component, component->id(), originalId, nfe.empty() ? nullptr : &nfe, interpretation,
                    facade);
    }
}
}  // namespace LNQTM
