// SDP encoder: writes a description back as text, lines in RFC 8866 order, CRLF ends.
#include "sdpCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Counts come from records that callers may have edited: keep them in range.
int clampCount(int n, int max)
{
    // Takes a count into 0..max: with max 5, -3 gives 0, 3 stays 3 and 9 gives 5. The append loops
    // index fixed arrays with the result, so max has to match the array being walked.
    return n < 0 ? 0 : (n > max ? max : n);
}

// Writes a field only up to its NUL or its width, whichever comes first, so that a
// record with a missing terminator cannot make the encoder read past it.
void appendField(std::string& out, const char* field, std::size_t width)
{
    out.append(field, strnlen(field, width));
}

// Takes the width from the array type itself, so call sites can't pass a wrong size. It binds to
// char arrays only; a plain pointer has to use the overload with an explicit width.
template <std::size_t N>
void appendField(std::string& out, const char (&field)[N])
{
    appendField(out, field, N);
}

// Each stored line carries its own type, so one loop can write different kinds of line in the
// order they are held.
void appendOther(std::string& out, const sOtherLines& list)
{
    const int n = clampCount(list.count, SDP_MAX_OTHER_LINES);
    for (int i = 0; i < n; ++i)
    {
        out += list.line[i].type;
        out += '=';
        appendField(out, list.line[i].value);
        out += "\r\n";
    }
}

// A count of 0 writes nothing, so callers need no presence test; the same holds for appendB and
// appendA.
void appendC(std::string& out, const c_line& c)
{
    const int n = clampCount(c.count, SDP_MAX_C_LINES);
    for (int i = 0; i < n; ++i)
    {
        out += "c=";
        appendField(out, c.entry[i].networkType);
        out += ' ';
        appendField(out, c.entry[i].addressType);
        out += ' ';
        appendField(out, c.entry[i].address);
        out += "\r\n";
    }
}

void appendB(std::string& out, const b_line& b)
{
    const int n = clampCount(b.count, SDP_MAX_B_LINES);
    for (int i = 0; i < n; ++i)
    {
        out += "b=";
        appendField(out, b.entry[i].type);
        out += ':';
        out += std::to_string(b.entry[i].value);
        out += "\r\n";
    }
}

void appendA(std::string& out, const a_line& a)
{
    const int n = clampCount(a.count, SDP_MAX_ATTRIBUTES);
    for (int i = 0; i < n; ++i)
    {
        out += "a=";
        appendField(out, a.entry[i].name);
        // The flag, not the text, decides on the colon: an empty value with hasValue set gives
        // "a=x:", without it "a=x".
        if (a.entry[i].hasValue)
        {
            out += ':';
            appendField(out, a.entry[i].value);
        }
        out += "\r\n";
    }
}

void appendMedia(std::string& out, const mDescription& md)
{
    // An all-zero media description (empty media name) writes nothing.
    if (md.m.mediaName[0] == '\0')
        return;
    out += "m=";
    appendField(out, md.m.mediaName);
    out += ' ';
    // The port is kept as text, so a form such as "5002/2" comes out unchanged.
    appendField(out, md.m.port);
    out += ' ';
    appendField(out, md.m.transport);
    const int nf = clampCount(md.m.noOfFormats, SDP_MAX_FORMATS);
    for (int i = 0; i < nf; ++i)
    {
        out += ' ';
        appendField(out, md.m.format[i]);
    }
    out += "\r\n";
    // i= and k= follow their bits in present, while c=, b= and a= follow their counts. Code that
    // edits a record has to set the right one, or the line is left out.
    if (md.present & SDP_PRESENT_I)
    {
        out += "i=";
        appendField(out, md.info);
        out += "\r\n";
    }
    appendC(out, md.c);
    appendB(out, md.b);
    if (md.present & SDP_PRESENT_K)
    {
        out += "k=";
        appendField(out, md.key);
        out += "\r\n";
    }
    appendA(out, md.a);
}
} // namespace

// Returns a malloc'd, NUL-terminated text that the caller releases with free, or null on failure.
// err, length and status may each be null; a non-null err needs room for SDP_ERROR_TEXT_SIZE
// bytes.
char* sdp_encode_r(const sDescription* d, int /*sdpType*/, char* err, int* length, int* status)
{
    // Cleared before the first return, so a failed call leaves a length of 0 and no stale message.
    // Status is set on each way out instead.
    if (err != nullptr)
        err[0] = '\0';
    if (length != nullptr)
        *length = 0;
    if (d == nullptr)
    {
        if (err != nullptr)
            std::snprintf(err, SDP_ERROR_TEXT_SIZE, "no description");
        if (status != nullptr)
            *status = SDP_CODEC_BAD_ARGUMENT;
        return nullptr;
    }
    std::string out;
    // Only a starting capacity to save regrowth; longer descriptions still fit.
    out.reserve(2048);
    out += "v=";
    out += std::to_string(d->version);
    out += "\r\no=";
    appendField(out, d->o.userName);
    out += ' ';
    appendField(out, d->o.sessionId);
    out += ' ';
    appendField(out, d->o.sessionVersion);
    out += ' ';
    appendField(out, d->o.networkType);
    out += ' ';
    appendField(out, d->o.addressType);
    out += ' ';
    appendField(out, d->o.address);
    out += "\r\ns=";
    appendField(out, d->sessionName);
    out += "\r\n";
    // The two lists stand on either side of c= and b=, because the line order is fixed by the
    // grammar. Moving one of these calls gives text that a strict decoder refuses.
    appendOther(out, d->beforeC);
    appendC(out, d->c);
    appendB(out, d->b);
    appendOther(out, d->afterB);
    appendA(out, d->a);
    // The bound is one above SDP_MAX_MEDIA_DESCRIPTIONS, so md must have that extra element.
    const int n = clampCount(d->noOfMDs, SDP_MAX_MEDIA_DESCRIPTIONS + 1);
    for (int i = 0; i < n; ++i)
        appendMedia(out, d->md[i]);

    char* text = static_cast<char*>(std::malloc(out.size() + 1));
    if (text == nullptr)
    {
        if (status != nullptr)
            *status = SDP_CODEC_TOO_LARGE;
        return nullptr;
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
    if (length != nullptr)
        *length = static_cast<int>(out.size());
    if (status != nullptr)
        *status = SDP_CODEC_OK;
    return text;
}

// Writes every b= line of the record and returns the length without the NUL, or -1. Null or
// zero-size arguments leave the buffer untouched.
int sdp_Bencode_r(const b_line* b, char* buffer, std::size_t size)
{
    if (b == nullptr || buffer == nullptr || size == 0)
        return -1;
    std::string out;
    appendB(out, *b);
    // Equality fails too, since the NUL needs a byte: the 10 characters of "b=AS:384\r\n" need a
    // size of 11. Text that doesn't fit is dropped whole, leaving an empty string.
    if (out.size() >= size)
    {
        buffer[0] = '\0';
        return -1;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}
