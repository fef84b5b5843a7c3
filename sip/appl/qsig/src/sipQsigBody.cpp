// Bodies of the messages to a QSIG gateway: boundary, split, assembly.
#include "sipQsigBody.h"

#include <cctype>

namespace sipqbody
{
namespace
{
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Position of the next delimiter line at or after from: "--" boundary at the
// start of the body or right after a line feed; npos when none.
std::size_t findDelimiter(std::string_view body, const std::string& delimiter, std::size_t from)
{
    while (from <= body.size())
    {
        const std::size_t at = body.find(delimiter, from);
        if (at == std::string_view::npos)
            return at;
        if (at == 0 || body[at - 1] == '\n')
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

// The content of a part ends before the line end in front of the next
// delimiter.
std::string_view trimLineEnd(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

// Skips the rest of a delimiter line (transport padding and the line end).
std::size_t afterLine(std::string_view body, std::size_t at)
{
    const std::size_t lf = body.find('\n', at);
    return lf == std::string_view::npos ? body.size() : lf + 1;
}

sBodyPart partOf(std::string_view raw)
{
    sBodyPart part;
    // Headers end at the first blank line; a part that opens with one has
    // no headers.
    if (raw.substr(0, 2) == "\r\n")
    {
        part.content = raw.substr(2);
        return part;
    }
    if (raw.substr(0, 1) == "\n")
    {
        part.content = raw.substr(1);
        return part;
    }
    std::size_t end = raw.find("\r\n\r\n");
    std::size_t skip = 4;
    const std::size_t lfEnd = raw.find("\n\n");
    if (lfEnd != std::string_view::npos && (end == std::string_view::npos || lfEnd < end))
    {
        end = lfEnd;
        skip = 2;
    }
    if (end == std::string_view::npos)
    {
        part.content = raw;
        return part;
    }
    part.headers = raw.substr(0, end);
    part.content = raw.substr(end + skip);
    return part;
}
}  // namespace

eBoundary sipqParseContentTypeBoundary(std::string_view contentType, std::string& boundary)
{
    boundary.clear();
    static constexpr std::string_view kParam = "boundary=";
    const std::size_t at = contentType.find(kParam);
    if (at == std::string_view::npos)
        return eBoundaryNone;
    std::string_view value = contentType.substr(at + kParam.size());
    value = value.substr(0, value.find(';'));
    eBoundary result = eBoundaryFound;
    const std::size_t open = value.find('"');
    if (open != std::string_view::npos)
    {
        const std::size_t close = value.find('"', open + 1);
        if (close == std::string_view::npos)
            result = eBoundaryUnbalanced;
        else
            value = value.substr(open + 1, close - open - 1);
    }
    if (value.empty() || value.size() > kBoundaryMax)
        return eBoundaryRefused;
    boundary.assign(value);
    return result;
}

eSplit sipqSplitMultipart(std::string_view body, std::string_view boundary, std::vector<sBodyPart>& parts)
{
    parts.clear();
    if (boundary.empty() || boundary.size() > kBoundaryMax)
        return eSplitBadBoundary;
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = findDelimiter(body, delimiter, 0);
    if (at == std::string_view::npos)
        return eSplitNoOpening;
    for (;;)
    {
        const std::size_t after = at + delimiter.size();
        if (body.substr(after, 2) == "--")
            return eSplitOk;
        const std::size_t start = afterLine(body, after);
        const std::size_t next = findDelimiter(body, delimiter, start);
        if (next == std::string_view::npos)
        {
            parts.clear();
            return eSplitNoClosing;
        }
        if (parts.size() == kMaxParts)
        {
            parts.clear();
            return eSplitTooManyParts;
        }
        parts.push_back(partOf(trimLineEnd(body.substr(start, next - start))));
        at = next;
    }
}

bool sipqPartHeader(std::string_view headers, std::string_view name, std::string& value)
{
    value.clear();
    while (!headers.empty())
    {
        const std::size_t lf = headers.find('\n');
        std::string_view line = trimLineEnd(headers.substr(0, lf == std::string_view::npos ? headers.size() : lf + 1));
        headers.remove_prefix(lf == std::string_view::npos ? headers.size() : lf + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view field = line.substr(0, colon);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
            field.remove_suffix(1);
        if (!equalsNoCase(field, name))
            continue;
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        if (v.size() > kHeaderValueMax)
            return false;
        value.assign(v);
        return true;
    }
    return false;
}

bool sipqAllPartsEmpty(const std::vector<sBodyPart>& parts)
{
    for (const sBodyPart& p : parts)
        if (!p.content.empty())
            return false;
    return true;
}

std::string sipqContentLengthLine(std::size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

std::string sipqConstructSendMsg(std::string_view sdp, std::string& headers, const std::vector<uint8_t>& qsig,
                                 const sTransit& transit, std::string (*randomBoundary)(), sBuildNotes& notes)
{
    notes = sBuildNotes{};
    std::string_view transitBody = transit.body;
    std::string transitBoundary;
    notes.transitBoundary = transitBody.empty() ? eBoundaryNone
                                                : sipqParseContentTypeBoundary(transit.contentType, transitBoundary);
    if (notes.transitBoundary == eBoundaryRefused)
    {
        notes.transitDropped = true;
        transitBody = {};
    }
    else if (!transitBoundary.empty())
    {
        // A multipart transit body is appended as it stands: it must split
        // under its own boundary and hold something.
        // It is followed by the closing delimiter of the whole body.
        std::vector<sBodyPart> parts;
        const std::string closed = std::string(transitBody) + "\r\n--" + transitBoundary + "--";
        // The whole body keeps within the part limit, with room for the
        // SDP and QSIG parts beside the transit body's own.
        const std::size_t ownParts = (sdp.empty() ? 0 : 1) + (qsig.empty() ? 0 : 1);
        if (sipqSplitMultipart(closed, transitBoundary, parts) != eSplitOk || sipqAllPartsEmpty(parts) ||
            parts.size() + ownParts > kMaxParts)
        {
            notes.transitDropped = true;
            transitBody = {};
            transitBoundary.clear();
        }
        else
        {
            // Its preamble would end up in the part before it.
            transitBody.remove_prefix(findDelimiter(transitBody, "--" + transitBoundary, 0));
        }
    }

    const bool hasSdp = !sdp.empty();
    const bool hasQsig = !qsig.empty();
    const bool hasTransit = !transitBody.empty();
    const std::string_view qsigText(reinterpret_cast<const char*>(qsig.data()), qsig.size());
    std::string body;

    if ((hasSdp && (hasQsig || hasTransit)) || (hasQsig && hasTransit))
    {
        notes.boundaryFromTransit = hasTransit && !transitBoundary.empty();
        notes.boundary = notes.boundaryFromTransit ? transitBoundary
                                                   : (randomBoundary != nullptr ? randomBoundary() : "qsigbody01");
        const std::string delimiter = "--" + notes.boundary;
        if (hasSdp)
        {
            body += delimiter + "\r\n";
            body += kSdpPartType;
            body += sipqContentLengthLine(sdp.size());
            body += "\r\n";
            body += sdp;
            body += "\r\n";
        }
        if (hasQsig)
        {
            body += delimiter + "\r\n";
            body += kQsigPartType;
            body += sipqContentLengthLine(qsig.size());
            body += kQsigDisposition;
            body += "\r\n";
            body += qsigText;
            body += "\r\n";
        }
        if (hasTransit)
        {
            if (!notes.boundaryFromTransit)
            {
                body += delimiter + "\r\n";
                body += transit.contentType;
                body += "\r\n";
                body += sipqContentLengthLine(transitBody.size());
                body += "\r\n";
                body += transitBody;
                body += "\r\n";
            }
            else
            {
                // The transit body brings its own delimiter lines.
                body += transitBody;
                body += "\r\n";
            }
        }
        body += delimiter + "--\r\n";
        headers += "Content-Type: multipart/mixed; boundary=\"" + notes.boundary + "\"\r\n";
        return body;
    }
    if (hasSdp)
    {
        headers += kSdpAloneType;
        return std::string(sdp);
    }
    if (hasTransit)
    {
        headers += transit.contentType;
        headers += "\r\n";
        return std::string(transitBody);
    }
    if (hasQsig)
    {
        headers += kQsigAloneType;
        headers += kQsigDisposition;
        return std::string(qsigText);
    }
    return body;
}

uint8_t sipqGetQsigMsgType(const std::vector<uint8_t>& qsig)
{
    if (qsig.size() <= 4 || qsig[1] != 2)
        return 0;
    return qsig[4];
}
}  // namespace sipqbody
