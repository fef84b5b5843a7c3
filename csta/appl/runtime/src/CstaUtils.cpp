// Device text forms and context-id texts.
#include "CstaUtils.h"

#include "CstaTrace.h"

#include <cstring>

// Checks device texts character by character against the allowed sets, turns 16-byte contexts into
// hex text and back, and copies texts into fixed-size fields. A device text with an '@' takes the
// SIP URI path, one without it the digit path, and both end in the same character scan. No call
// leaves state behind for the next: results go into buffers or strings the caller owns.
const char* const sipURIdomainCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
// A plus sign is accepted in first place but not later: "+49" passes, "4+9" fails on its second
// character.
const char* const firstDigitSupportedForDeviceID = "+0123456789*# -()";
const char* const otherDigitsSupportedForDeviceID = "0123456789*# -()";
const char* const sipURIuserCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()&=+$,;?/#%^`{|}";

namespace
{
// Expects 0-9 or A-F, the digits ucectxToStr writes; 55 is 'A' less 10, so 'F' (70) gives 15.
int hexValue(char c)
{
    return c < 'A' ? c - '0' : c - 55;
}
} // namespace

bool IsDeviceStringSIPUri(const char* device)
{
    return device != nullptr && std::strchr(device, '@') != nullptr;
}

// A null or empty device leaves out as it was. A prefix already there is not doubled: "a@b" and
// "sip:a@b" both give "sip:a@b".
void PrepareSipURIForApplication(const char* device, std::string& out)
{
    if (device == nullptr || *device == '\0')
        return;
    // Written before device is read, so device must not point into out's own text.
    out = "sip:";
    out += std::strncmp(device, "sip:", 4) == 0 ? device + 4 : device;
}

// Sets out in both cases: to the URI with true, or to the plain text with false. A null device
// gives an empty text.
bool CheckAndPrepareSipURIForApplication(const char* device, std::string& out)
{
    if (IsDeviceStringSIPUri(device))
    {
        PrepareSipURIForApplication(device, out);
        return true;
    }
    out = device != nullptr ? device : "";
    return false;
}

// A length of 0 means the whole text, so a caller cannot ask for an empty stretch to be checked.
bool isValidString(const char* text, const char* allowed, std::size_t length)
{
    if (text == nullptr)
        return false;
    const std::size_t n = length == 0 ? std::strlen(text) : length;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The text's own end counts as allowed; nothing past it is read.
        if (text[i] == '\0')
            return true;
        if (std::strchr(allowed, text[i]) == nullptr)
        {
            CSTA_ERR("Found invalid character %c in string %s", text[i], text);
            return false;
        }
    }
    return true;
}

bool isValidSIPUri(const char* text)
{
    if (text == nullptr)
        return false;
    const char* at = std::strchr(text, '@');
    if (at == nullptr)
        return false;
    const char* user = text;
    // A colon anywhere demands the "sip:" prefix, so "tel:1@h" stops here. "sip:a@h:5060" gets
    // past this test but fails below, as the domain set has no colon.
    if (std::strchr(text, ':') != nullptr)
    {
        if (std::strncmp(text, "sip:", 4) != 0)
        {
            CSTA_ERR("SIPURI found with illegal prefix in %s", text);
            return false;
        }
        user += 4;
    }
    // With an empty user part, as in "sip:@h", the length is 0 and the scan covers "@h" whole. It
    // then fails on the '@', which is not a user character.
    const std::size_t userLength = at > user ? static_cast<std::size_t>(at - user) : 0;
    return isValidString(user, sipURIuserCharacters, userLength) &&
           isValidString(at + 1, sipURIdomainCharacters, 0);
}

// No device at all, null or empty, counts as valid; a caller that needs one must test for it
// separately.
bool isValidDeviceID(const char* text)
{
    if (text == nullptr || *text == '\0')
        return true;
    if (std::strchr(text, '@') != nullptr)
        return isValidSIPUri(text);
    return isValidString(text, firstDigitSupportedForDeviceID, 1) &&
           isValidString(text + 1, otherDigitsSupportedForDeviceID, 0);
}

char* ucectxToStr(const unsigned char ctx[16], char out[33])
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
    {
        out[2 * i] = digits[ctx[i] >> 4];
        out[2 * i + 1] = digits[ctx[i] & 0x0F];
    }
    out[32] = '\0';
    return out;
}

// A short text fills the front and leaves zeros behind it: "A1B" gives A1, B0 and fourteen zero
// bytes.
unsigned char* strToUceCtx(const char* text, unsigned char out[16])
{
    std::memset(out, 0, 16);
    if (text == nullptr)
        return out;
    for (int i = 0; i < 16; ++i)
    {
        const char high = text[2 * i];
        // Tested before the low digit is fetched, so the read does not pass the text's end.
        if (high == '\0')
            break;
        const char low = text[2 * i + 1];
        out[i] = static_cast<unsigned char>(16 * hexValue(high) + (low == '\0' ? 0 : hexValue(low)));
        if (low == '\0')
            break;
    }
    return out;
}

void CstaCopyText(char* to, std::size_t size, const char* from)
{
    if (size == 0)
        return;
    // The text's length found and copied whole (a record's fields are
    // copied dozens of times a call); memmove, as the byte loop did, copes
    // with a text taken from the field itself.
    const std::size_t n = from != nullptr ? strnlen(from, size - 1) : 0;
    if (n != 0)
        std::memmove(to, from, n);
    // Clears the rest after the move, since an overlapping source may still lie there. With size 8
    // and "abc", five zero bytes follow, and as n is at most size - 1 the field ends in a zero.
    std::memset(to + n, 0, size - n);
}
