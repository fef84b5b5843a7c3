// The voice figure of an SDP with more than one audio stream: the SDP
// negotiator measures the one audio stream it chooses, so each active
// audio stream (port not 0) is measured on its own, as an SDP of the
// session lines and that stream, and the figures are added.
#include "IrmModelInstance.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace IRMI
{
namespace
{
// The media sections of an SDP text, each from its "m=" line on; head
// receives the session lines before the first.
std::vector<std::string> mediaSections(const std::string& text, std::string& head)
{
    std::vector<std::string> sections;
    std::size_t at = text.rfind("m=", 0) == 0 ? 0 : text.find("\nm=");
    head = text.substr(0, at == std::string::npos ? text.size() : (at == 0 ? 0 : at + 1));
    while (at != std::string::npos)
    {
        const std::size_t start = at == 0 ? 0 : at + 1;
        const std::size_t next = text.find("\nm=", start);
        sections.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start));
        at = next;
    }
    return sections;
}

bool activeAudio(const std::string& section)
{
    if (section.rfind("m=audio ", 0) != 0)
        return false;
    return std::strtol(section.c_str() + 8, nullptr, 10) != 0;
}


// The SDP's media sections (none when its text cannot be read).
std::vector<std::string> sectionsOf(const cSdpNegotiator& sdp, std::string& head)
{
    std::vector<char> raw(MAX_SDP_PROTOCOL_DATA_SIZE + 1);
    if (sdp.getRawSDP(raw.data(), raw.size()) != 0)
        return {};
    return mediaSections(raw.data(), head);
}

int activeAudioIn(const std::vector<std::string>& sections)
{
    int active = 0;
    for (const std::string& s : sections)
        active += activeAudio(s) ? 1 : 0;
    return active;
}
} // namespace

int activeAudioStreams(const cSdpNegotiator& sdp)
{
    std::string head;
    return activeAudioIn(sectionsOf(sdp, head));
}

int32_t IrmModelInstance::audioStreamsBandwidth(const cSdpNegotiator& sdp, bool worstCase, int32_t chosen)
{
    std::string head;
    const std::vector<std::string> sections = sectionsOf(sdp, head);
    const int active = activeAudioIn(sections);
    if (active < 2)
        return chosen;
    int32_t sum = 0;
    for (const std::string& s : sections)
    {
        if (!activeAudio(s))
            continue;
        cSdpNegotiator one;
        one.clear();
        const std::string text = head + s;
        if (one.sdpParse(text.c_str(), 0) != 0)
            return chosen;
        NdmReservationDataIf r;
        if (worstCase)
            setConnectionInfoMax(r, one, {}, false, 0, 1);
        else
            setConnectionInfoNegotiated(r, one, false, 0);
        sum += r.m_bw[0];
    }
    IrmPlatform::trace(AUC_HIGH, "Found Audio Streams = %d, voice BW %d", active, sum);
    return sum;
}
} // namespace IRMI
