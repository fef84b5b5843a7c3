// The direction attributes of a held party's description, taken out for
// the join (see CtSvcJoinMedia.h).
#include "CtSvcJoinMedia.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cSdpNegotiator.h"

namespace CTSVC
{
namespace
{
bool isHoldDirection(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line == "a=sendonly" || line == "a=recvonly" || line == "a=inactive";
}
}  // namespace

bool takeHoldDirectionsOff(cSdpNegotiator& sdp)
{
    if (!sdp.isSdpPresent())
        return false;
    std::vector<char> text(MAX_SDP_PROTOCOL_DATA_SIZE, '\0');
    if (sdp.getSDP(text.data(), text.size()) != 0)
        return false;
    const std::string_view in(text.data(), strnlen(text.data(), text.size()));
    std::string out;
    out.reserve(in.size());
    bool changed = false;
    for (std::size_t at = 0; at < in.size();)
    {
        const std::size_t nl = in.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? in.size() : nl + 1;
        const std::string_view line = in.substr(at, end - at);
        std::string_view bare = line;
        if (!bare.empty() && bare.back() == '\n')
            bare.remove_suffix(1);
        if (isHoldDirection(bare))
            changed = true;
        else
            out.append(line);
        at = end;
    }
    if (!changed)
        return false;
    auto parsed = std::make_unique<cSdpNegotiator>();
    parsed->clear();
    if (parsed->sdpParse(out.c_str(), 0) != 0)
        return false;
    sdp.setObject(*parsed);
    return true;
}
}  // namespace CTSVC
