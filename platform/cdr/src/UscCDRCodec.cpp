// Codec data of the record, taken from a side's SDP negotiator.
#include "UscCDR.h"

#include "cSdpNegotiator.h"

namespace
{
void fill(sUscCodecData& out, const cSdpNegotiator& sdp)
{
    out = sUscCodecData();
    if (!sdp.isSdpPresent())
        return;
    const sSdpParsedData& d = sdp.getParsedData();
    out.m_mediaType = d.mediaType;
    out.m_audioCodec = d.audioCodec[0];
    out.m_packetization = d.packetizationPeriod[0];
    out.m_present = 1;
}
} // namespace

void UscCDR::setOrigCodec(const cSdpNegotiator& sdp) { fill(m_origCodec, sdp); }

void UscCDR::setTermCodec(const cSdpNegotiator& sdp) { fill(m_termCodec, sdp); }
