// Fuzz target: any octets as a content type and a multipart body. The
// boundary is read within its bounds, the split keeps every part inside the
// body and within the part limit, and a body built around the input as a
// transit body splits again under the boundary it names.
#include "sipQsigBody.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
std::string fixedBoundary() { return "Zz09Yy18Xx"; }

void requireInside(std::string_view outer, std::string_view inner)
{
    if (inner.empty())
        return;
    if (inner.data() < outer.data() || inner.data() + inner.size() > outer.data() + outer.size())
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the content type, the rest the body.
    const std::size_t lf = input.find('\n');
    const std::string_view contentType = input.substr(0, lf == std::string_view::npos ? input.size() : lf);
    const std::string_view body = lf == std::string_view::npos ? std::string_view{} : input.substr(lf + 1);

    std::string boundary;
    const sipqbody::eBoundary kind = sipqbody::sipqParseContentTypeBoundary(contentType, boundary);
    if (boundary.size() > sipqbody::kBoundaryMax || (kind == sipqbody::eBoundaryRefused && !boundary.empty()))
        std::abort();

    std::vector<sipqbody::sBodyPart> parts;
    const sipqbody::eSplit split = sipqbody::sipqSplitMultipart(body, boundary, parts);
    if (parts.size() > sipqbody::kMaxParts || (split != sipqbody::eSplitOk && !parts.empty()))
        std::abort();
    for (const sipqbody::sBodyPart& p : parts)
    {
        requireInside(body, p.headers);
        requireInside(body, p.content);
        std::string value;
        if (sipqbody::sipqPartHeader(p.headers, "Content-Type", value) && value.size() > sipqbody::kHeaderValueMax)
            std::abort();
    }

    std::string headers;
    sipqbody::sBuildNotes notes;
    const std::vector<uint8_t> qsig = {0x08, 0x02, 0x00, 0x01, 0x05};
    const std::string built = sipqbody::sipqConstructSendMsg("v=0\r\n", headers, qsig, {body, contentType},
                                                             fixedBoundary, notes);
    std::vector<sipqbody::sBodyPart> again;
    if (sipqbody::sipqSplitMultipart(built, notes.boundary, again) != sipqbody::eSplitOk || again.size() < 2)
        std::abort();
    return 0;
}
