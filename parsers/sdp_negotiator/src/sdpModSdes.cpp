// SDES keys (RFC 4568 a=crypto with inline keys) and best-effort SRTP forms.
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <string>
#include <strings.h>

namespace
{
// The index is the six-bit value: 0 gives A, 26 gives a, 62 gives + and 63 gives /.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Master key (16 bytes) and master salt (14 bytes) of the AES_CM_128 suites.
constexpr std::size_t SDES_KEY_BYTES = 30;
} // namespace

// Turns one to three bytes into exactly four characters, without a terminating zero. The bytes 4D
// 61 6E give "TWFu", while 4D alone gives "TQ==", each "=" standing for a missing byte.
void sdpModifications::base64_encodeblock(const unsigned char* in, char* out, int length)
{
    out[0] = kBase64[in[0] >> 2];
    // The low two bits of the first byte join the high four of the second. When the second is
    // missing, its bits count as zero.
    out[1] = kBase64[((in[0] & 0x03) << 4) | (length > 1 ? (in[1] >> 4) : 0)];
    if (length < 2)
    {
        out[2] = '=';
        out[3] = '=';
        return;
    }
    out[2] = kBase64[((in[1] & 0x0F) << 2) | (length > 2 ? (in[2] >> 6) : 0)];
    out[3] = length > 2 ? kBase64[in[2] & 0x3F] : '=';
}

// Returns 1 on success and 0 when the output is null or too small; nothing is written in that
// case. Empty or null input gives an empty string and counts as success.
int sdpModifications::base64_encode(const unsigned char* in, std::size_t length, char* output, std::size_t size)
{
    if (output == nullptr)
        return 0;
    if (length == 0 || in == nullptr)
    {
        if (size == 0)
            return 0;
        output[0] = '\0';
        return 1;
    }
    // Each started group of three bytes takes four characters, plus one for the terminating zero.
    // For 30 bytes that is 32 / 3 = 10 groups, so 41 bytes are needed.
    const std::size_t need = (length + 2) / 3 * 4 + 1;
    if (size < need)
        return 0;
    std::size_t o = 0;
    for (std::size_t i = 0; i < length; i += 3)
    {
        // The last group may be short, so it is copied into a zeroed buffer. This way the encoder
        // does not read beyond the input: with 31 bytes, the eleventh group has n = 1.
        unsigned char group[3] = {0, 0, 0};
        const std::size_t n = length - i < 3 ? length - i : 3;
        std::memcpy(group, in + i, n);
        base64_encodeblock(group, output + o, static_cast<int>(n));
        o += 4;
    }
    output[o] = '\0';
    return 1;
}

// Returns 1 with a fresh base64 key in output. Thirty bytes divide evenly by three, so the text
// has 40 characters and no "=", and size must be at least 41.
int sdpModifications::generateSDESKey(char* output, std::size_t size)
{
    unsigned char key[SDES_KEY_BYTES];
    // OpenSSL's DRBG is seeded from the operating system and safe for concurrent threads.
    if (RAND_bytes(key, sizeof key) != 1)
    {
        OPENSSL_cleanse(key, sizeof key);
        if (output != nullptr && size > 0)
            output[0] = '\0';
        return 0;
    }
    const int r = base64_encode(key, sizeof key, output, size);
    // Wipes the raw key from the stack. OPENSSL_cleanse is used because a plain memset on a buffer
    // that is not read again may be optimised away.
    OPENSSL_cleanse(key, sizeof key);
    return r;
}

// Walks the a=crypto lines of one media section, puts a new key into the first that qualifies and
// removes the rest. If the port is 0, no key is made and the crypto lines are all removed. Returns
// 0 at the end of the section, even if it had none, and 1 for a crypto line without a line feed,
// or without a blank after the tag or after the suite.
uint16_t sdpModifications::addSDESLine(char* text, char* position)
{
    if (text == nullptr || position == nullptr)
        return 1;
    // The caller may point at the m= line or at the line feed before it.
    char* m = *position == '\n' ? position + 1 : position;
    bool refreshed = false;
    std::size_t from = static_cast<std::size_t>(m - text);
    while (true)
    {
        // Looked up in each round, because the edit of the previous round moved the next section.
        char* next = std::strstr(m, "\nm=");
        char* c = const_cast<char*>(sdptext::findIn(text + from, next, "a=crypto:"));
        if (c == nullptr)
            return 0;
        char* lf = std::strchr(c, '\n');
        // Both blanks are searched for within the line. In "a=crypto:1 AES_CM_128_HMAC_SHA1_80
        // inline:..." they enclose the suite, and the tag "1" starts after the nine characters of
        // "a=crypto:".
        char* tagEnd = lf != nullptr ? static_cast<char*>(std::memchr(c, ' ', static_cast<std::size_t>(lf - c)))
                                     : nullptr;
        if (tagEnd == nullptr)
            return 1;
        char* suite = tagEnd;
        while (suite < lf && *suite == ' ')
            ++suite;
        char* suiteEnd = static_cast<char*>(std::memchr(suite, ' ', static_cast<std::size_t>(lf - suite)));
        if (suiteEnd == nullptr)
            return 1;
        uint16_t port = 0;
        const int st = sdpParserMessage::getMediaLinePort(m, port);
        if (st != 0)
            return static_cast<uint16_t>(st);
        const char* tag = c + 9;
        const int tagLen = static_cast<int>(tagEnd - tag);
        const int suiteLen = static_cast<int>(suiteEnd - suite);
        const bool qualifies = strncasecmp(suite, "AES_CM_128_HMAC_SHA1", static_cast<std::size_t>(suiteLen)) >= 0 ||
                               strncasecmp(suite, "AES_CM_256_HMAC_SHA1", static_cast<std::size_t>(suiteLen)) >= 0;
        if (qualifies && port != 0 && !refreshed)
        {
            // Traced before the edit, since tag and suite point into the text that is about to
            // change.
            SDPN_TRACE(SDPN_INFO, "Creating SDES crypto line with tag [%.*s] and suite [%.*s]", tagLen, tag, suiteLen,
                       suite);
            char key[350];
            if (generateSDESKey(key, sizeof key) != 1)
                return 1; // never send a line without a fresh key
            // What follows the suite is replaced up to the line end, so session parameters after
            // the old key disappear with it. Tag and suite stay as they were.
            char* params = suiteEnd;
            while (params < lf && *params == ' ')
                ++params;
            char repl[400];
            const int n = std::snprintf(repl, sizeof repl, "inline:%s\r\n", key);
            // The key now exists in repl too. Each copy is wiped as soon as it is no longer
            // needed, and repl is wiped before the result is checked so that the error path is
            // covered as well.
            OPENSSL_cleanse(key, sizeof key);
            const bool ok =
                sdptext::replace(text, params, static_cast<std::size_t>(lf - params + 1), repl, static_cast<std::size_t>(n));
            OPENSSL_cleanse(repl, sizeof repl);
            if (!ok)
                return 1;
            refreshed = true;
            // Continues right behind the rewritten line. Otherwise the next round would find it
            // again and, with refreshed set, remove it.
            from = static_cast<std::size_t>(params - text) + static_cast<std::size_t>(n);
        }
        else
        {
            SDPN_TRACE(SDPN_INFO, "Removing SDES crypto line with tag [%.*s] and suite [%.*s]", tagLen, tag, suiteLen,
                       suite);
            // The line after the removed one moves up to this offset, so the search resumes at the
            // same place.
            from = static_cast<std::size_t>(c - text);
            sdptext::removeLine(c);
        }
    }
}

// Returns false as soon as an active media section uses plain RTP or the text offers MIKEY keys
// that apply to it. Sections with port 0 or an unreadable port are skipped, so a text without
// active media returns true.
bool sdpModifications::isSDESonly(const char* text)
{
    if (text == nullptr)
        return false;
    const char* nl = text;
    while ((nl = std::strstr(nl, "\nm=")) != nullptr)
    {
        const char* m = nl + 1;
        nl = m;
        uint16_t port = 0;
        if (sdpParserMessage::getMediaLinePort(m, port) != 0 || port == 0)
            continue;
        const char* next = std::strstr(m, "\nm=");
        // Searched from the start of the text, so a session-level key-mgmt line counts too.
        const char* mikey = std::strstr(text, "a=key-mgmt:");
        if (mikey != nullptr && (next == nullptr || mikey < next))
            return false;
        // "RTP/AVP" is not contained in "RTP/SAVP", because the S comes between, so secure lines
        // pass this test. RTP/AVPF is caught as well.
        if (sdptext::findIn(m, next, "RTP/AVP") != nullptr)
            return false;
        if (std::strstr(m, "a=crypto:") == nullptr)
            return false;
    }
    return true;
}

namespace
{
bool hasCrypto(const mDescription& md)
{
    for (int i = 0; i < sdp_AgetNoOfAs(&md.a); ++i)
        if (strcasecmp(md.a.entry[i].name, "crypto") == 0)
            return true;
    return false;
}

// Compares the entire transport name, unlike isSAVPMline, which accepts a longer name containing
// the letters.
bool isPlain(const char* t)
{
    return std::strcmp(t, "RTP/AVP") == 0 || std::strcmp(t, "RTP/AVPF") == 0;
}

bool isSecure(const char* t)
{
    return std::strcmp(t, "RTP/SAVP") == 0 || std::strcmp(t, "RTP/SAVPF") == 0;
}
} // namespace

// Recognises best-effort SRTP offered on single lines: each m= line has a plain transport and
// carries a crypto attribute. One line that breaks the pattern makes the whole list unknown, and
// so does an empty list.
int sdpModifications::is1mLineBeSrtp(std::vector<mDescription> lines)
{
    SDPN_TRACE(SDPN_INFO, "Entering is1mLineBeSrtp()");
    if (lines.empty())
        return SRTP_UKNOWN;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const mDescription& md = lines[i];
        if (i + 1 < lines.size())
        {
            // Two neighbours of the same media type suggest the paired form, which is2mLineBeSrtp
            // checks.
            if (lines[i + 1].m.mediaType == md.m.mediaType)
            {
                SDPN_TRACE(SDPN_INFO, "The Best Effort SRTP type is SRTP_UKNOWN");
                return SRTP_UKNOWN;
            }
            SDPN_TRACE(SDPN_INFO, "TestTrace 1");
        }
        if (!isPlain(md.m.transport))
        {
            SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is SRTP_UKNOWN");
            return SRTP_UKNOWN;
        }
        SDPN_TRACE(SDPN_INFO, "TestTrace 2");
        bool crypto = false;
        for (int k = 0; k < sdp_AgetNoOfAs(&md.a); ++k)
        {
            SDPN_TRACE(SDPN_INFO, "TestTrace 3");
            if (strcasecmp(md.a.entry[k].name, "crypto") == 0)
            {
                SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is BE_SRTP_1m_LINE");
                crypto = true;
            }
        }
        if (!crypto)
        {
            SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is SRTP_UKNOWN");
            return SRTP_UKNOWN;
        }
    }
    return BE_SRTP_1m_LINE;
}

int sdpModifications::is2mLineBeSrtp(std::vector<mDescription> lines)
{
    if (lines.empty())
    {
        SDPN_TRACE(SDPN_INFO, "Return Best Effort SRTP type = %d", SRTP_UKNOWN);
        return SRTP_UKNOWN;
    }
    // An odd count leaves a line without a partner. After this check, i + 1 is a valid index for
    // each pair.
    if (lines.size() % 2 != 0)
    {
        SDPN_TRACE(SDPN_INFO, "The Best Effort SRTP type is SRTP_UKNOWN due to non odd number of m-lines");
        return SRTP_UKNOWN;
    }
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    {
        const mDescription& a = lines[i];
        const mDescription& b = lines[i + 1];
        if (a.m.mediaType != b.m.mediaType)
        {
            SDPN_TRACE(SDPN_INFO, "The Best Effort SRTP type is SRTP_UKNOWN due to different media types");
            return SRTP_UKNOWN;
        }
        const char* fa = sdp_MgetFormat(&a.m, 0);
        const char* fb = sdp_MgetFormat(&b.m, 0);
        if (fa == nullptr || fb == nullptr || std::strcmp(fa, fb) != 0)
        {
            SDPN_TRACE(SDPN_INFO, "The Best Effort SRTP type is SRTP_UKNOWN due to different codecs between the m-lines");
            return SRTP_UKNOWN;
        }
        // Remembers which half of the pair is the secure one, as that is where the crypto
        // attribute is expected.
        const mDescription* secure = nullptr;
        if (isPlain(a.m.transport))
        {
            if (!isSecure(b.m.transport))
            {
                SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is SRTP_UKNOWN, no RTP/AVP for the RTP/SAVP");
                return SRTP_UKNOWN;
            }
            secure = &b;
        }
        else if (isSecure(a.m.transport))
        {
            if (!isPlain(b.m.transport))
            {
                SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is SRTP_UKNOWN, no RTP/AVP for the RTP/SAVP");
                return SRTP_UKNOWN;
            }
            secure = &a;
        }
        else
        {
            SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is SRTP_UKNOWN, No chance to be here");
            return SRTP_UKNOWN;
        }
        // The crypto attribute is required in the first pair; later pairs are judged by media
        // type, format and transport.
        if (i == 0)
        {
            if (!hasCrypto(*secure))
            {
                SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is SRTP_UKNOWN, no crypto line");
                return SRTP_UKNOWN;
            }
            SDPN_TRACE(SDPN_INFO, "TestTrace SRTP type is BE_SRTP_2m_LINE");
        }
    }
    SDPN_TRACE(SDPN_INFO, "Return Best Effort SRTP type = %d", BE_SRTP_2m_LINE);
    return BE_SRTP_2m_LINE;
}

// Converts a text from the paired best-effort form to pure SRTP or to the single-line form. Other
// combinations leave the text alone and return the status of getMLines.
uint16_t sdpModifications::sdpChangeSdpType(char* text, int oldType, int newType, unsigned char* codes,
                                            uint16_t /*unused*/)
{
    SDPN_TRACE(SDPN_INFO, "Entering sdpChangeSrtpType() method. oldSdpType=[%d] newSdpType=[%d]", oldType, newType);
    std::vector<mDescription> lines;
    const int st = getMLines(text, lines);
    // The lines are read before any edit, so the port comparison below still sees both halves of
    // each pair. Status 1 ends the call; another status is carried on as the result.
    if (st == 1)
    {
        SDPN_TRACE(SDPN_ERROR, "Cannot retrieve the m-lines.");
        return 1;
    }
    const uint16_t result = static_cast<uint16_t>(st);
    if (oldType != BE_SRTP_2m_LINE || text == nullptr)
        return result;
    uint16_t oLineEnd = 0;
    if (newType == SDP_SECURITY_SRTP)
    {
        sdpRemoveMline(text, codes, oLineEnd, "RTP/AVP", false);
        SDPN_TRACE(SDPN_INFO, "sdpChangeSrtpType() sdp_buffer = [%s] ", text);
        std::string list;
        // The list serves the trace. Reading stops at the first 0 or at SDP_NEGOTIATOR_MAX_MEDIA
        // entries, and a null codes gives an empty list.
        for (std::size_t i = 0; codes != nullptr && i < SDP_NEGOTIATOR_MAX_MEDIA && codes[i] != 0; ++i)
            list += (list.empty() ? "" : ",") + std::to_string(codes[i]);
        SDPN_TRACE(SDPN_INFO, "sdpChangeSrtpType() mline = [%s] ", list.c_str());
        return result;
    }
    if (newType != BE_SRTP_1m_LINE)
        return result;
    // One flag per media name, set when some pair of that name uses the same non-zero port in both
    // lines. Ports are compared as text.
    bool sameAudio = false, sameVideo = false, sameApplication = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    {
        const m_line& a = lines[i].m;
        const m_line& b = lines[i + 1].m;
        if (std::strcmp(a.port, b.port) != 0 || std::strcmp(a.port, "0") == 0)
            continue;
        SDPN_TRACE(SDPN_INFO, "sdpChangeSrtpType() compare ports for media = %s port_1=%s,  port_2=%s", a.mediaName,
                   a.port, b.port);
        if (std::strcmp(a.mediaName, "audio") == 0)
            sameAudio = true;
        else if (std::strcmp(a.mediaName, "video") == 0)
            sameVideo = true;
        else if (std::strcmp(a.mediaName, "application") == 0)
            sameApplication = true;
    }
    sdpRemoveMline(text, codes, oLineEnd, "RTP/AVP", false);
    SDPN_TRACE(SDPN_INFO, "sdpChangeSrtpType() sameAudioPorts =%d, sameVideoPorts=%d, sameApplicationPorts=%d ",
               sameAudio, sameVideo, sameApplication);
    // With no shared port the work ends here, after the call for the RTP/AVP lines, and no
    // transport is renamed.
    if (!sameAudio && !sameVideo && !sameApplication)
        return result;
    SDPN_TRACE(SDPN_INFO, "sdpChangeSrtpType() sdp_buffer = [%s] ", text);
    std::vector<std::string> names;
    if (sameAudio)
        names.emplace_back("audio");
    if (sameVideo)
        names.emplace_back("video");
    if (sameApplication)
        names.emplace_back("application");
    // For the collected names the transport change goes from RTP/SAVP to RTP/AVP. A pair on audio
    // port 5000 is thereby meant to end as one RTP/AVP line that keeps its crypto attribute, the
    // form is1mLineBeSrtp recognises.
    return sdpSetMediaTransportType(text, "RTP/SAVP", "RTP/AVP", names);
}
