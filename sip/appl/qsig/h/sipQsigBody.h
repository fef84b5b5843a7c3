// The bodies of the SIP messages a QSIG call sends to its gateway: the SDP,
// the tunnelled QSIG message and a transit body passed through from the
// other side of the call, alone or joined in one multipart/mixed body; and
// the reading of a multipart body's boundary and parts. Plain text work
// with no call state: the call application chooses what goes in.
//
// Received text is read within bounds: a boundary is at most 70 characters
// (RFC 2046), a multipart body holds at most kMaxParts parts, every part
// lies within the body, a part's header value is read up to
// kHeaderValueMax characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sipqbody
{
constexpr std::size_t kBoundaryMax = 70;
constexpr std::size_t kMaxParts = 16;
constexpr std::size_t kHeaderValueMax = 256;
// Length of a boundary this side makes.
constexpr int kGeneratedBoundaryLength = 10;

// The header lines of the bodies, exactly as the gateways expect them.
inline constexpr std::string_view kSdpPartType = "Content-Type: application/sdp; charset=ISO-10646\r\n";
inline constexpr std::string_view kQsigPartType = "Content-Type: application/qsig; version=iso\r\n";
inline constexpr std::string_view kSdpAloneType = "Content-Type: application/sdp\r\n";
inline constexpr std::string_view kQsigAloneType = "Content-Type: application/QSIG;version=iso\r\n";
inline constexpr std::string_view kQsigDisposition = "Content-Disposition: signal; handling=required\r\n";

enum eBoundary
{
    // No "boundary=" in the text: the result is empty.
    eBoundaryNone,
    eBoundaryFound,
    // An opening double quote that never closes: the raw value (with its
    // quote) is the result.
    eBoundaryUnbalanced,
    // Longer than 70 characters, or empty: refused, the result is empty.
    eBoundaryRefused,
};

// The boundary of a content-type text: the value after "boundary=" up to the
// next ";" or the end, the text between the first double quote and the next
// when it holds one.
eBoundary sipqParseContentTypeBoundary(std::string_view contentType, std::string& boundary);

struct sBodyPart
{
    std::string_view headers;  // the part's header lines, without the blank line
    std::string_view content;
};

enum eSplit
{
    eSplitOk,
    eSplitNoOpening,      // no delimiter line opens the body
    eSplitNoClosing,      // the closing delimiter is missing
    eSplitTooManyParts,   // more than kMaxParts parts
    eSplitBadBoundary,    // empty or longer than 70 characters
};

// Splits a multipart body at its delimiter lines ("--" boundary, at the
// start of the body or after a line end). Each part's headers end at the
// first blank line (a part without one is all content); its content ends
// before the line end that precedes the next delimiter. Text before the
// first delimiter and after the closing one is ignored.
eSplit sipqSplitMultipart(std::string_view body, std::string_view boundary, std::vector<sBodyPart>& parts);

// The value of a part's header line (the name matched without case, up to
// the line end, leading blanks skipped, at most kHeaderValueMax
// characters): false when the part has no such line or its value is longer.
bool sipqPartHeader(std::string_view headers, std::string_view name, std::string& value);

// Every part's content is empty.
bool sipqAllPartsEmpty(const std::vector<sBodyPart>& parts);

// The transit body and its complete Content-Type line (without line end).
struct sTransit
{
    std::string_view body;
    std::string_view contentType;
};

// What a body build did besides its result.
struct sBuildNotes
{
    // The boundary of the multipart body (empty for a single body) and
    // whether it was taken from the transit content type.
    std::string boundary;
    bool boundaryFromTransit = false;
    // The transit body was left out: its content type names a boundary it
    // does not split under, all its parts are empty, or its parts and the
    // SDP and QSIG parts would be more than kMaxParts.
    bool transitDropped = false;
    eBoundary transitBoundary = eBoundaryNone;
};

// Joins the bodies: multipart/mixed when an SDP comes with QSIG or a transit
// body, or QSIG with a transit body; else the one body present. The body's
// own Content-Type (and, for QSIG, Content-Disposition) lines are appended
// to headers; the Content-Length of the whole message is the caller's. A
// transit body whose content type carries a boundary is already multipart:
// that boundary serves the whole body and the transit body is appended
// without a part header of its own. randomBoundary makes a boundary when the
// transit body brings none.
std::string sipqConstructSendMsg(std::string_view sdp, std::string& headers, const std::vector<uint8_t>& qsig,
                                 const sTransit& transit, std::string (*randomBoundary)(), sBuildNotes& notes);

// "Content-Length: " and the length, with its line end.
std::string sipqContentLengthLine(std::size_t length);

// The Q.931 message type of a tunnelled message with a two-octet call
// reference (its fifth octet); 0 for any other message.
constexpr uint8_t kQsigSetup = 0x05;
constexpr uint8_t kQsigConnect = 0x07;
constexpr uint8_t kQsigAlerting = 0x01;
uint8_t sipqGetQsigMsgType(const std::vector<uint8_t>& qsig);
}  // namespace sipqbody
