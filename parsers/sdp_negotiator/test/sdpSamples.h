// Session descriptions of the kinds the negotiator meets, shared by the tests.
#pragma once

#include "cSdpNegotiator.h"

#include <cstring>
#include <random>
#include <string>

namespace sdpsamples
{
// One audio stream, static payloads and telephone events.
inline const char* const kAudioOnly = "v=0\r\n"
                                      "o=alice 2890844526 2890844526 IN IP4 192.0.2.10\r\n"
                                      "s=-\r\n"
                                      "c=IN IP4 192.0.2.10\r\n"
                                      "t=0 0\r\n"
                                      "m=audio 49170 RTP/AVP 0 8 101\r\n"
                                      "a=rtpmap:0 PCMU/8000\r\n"
                                      "a=rtpmap:8 PCMA/8000\r\n"
                                      "a=rtpmap:101 telephone-event/8000\r\n"
                                      "a=fmtp:101 0-15\r\n"
                                      "a=ptime:20\r\n"
                                      "a=sendrecv\r\n";

// Audio with dynamic payloads and a video stream with its own address and b= line.
inline const char* const kAudioVideo = "v=0\r\n"
                                       "o=bob 1000 2000 IN IP4 198.51.100.7\r\n"
                                       "s=call\r\n"
                                       "c=IN IP4 198.51.100.7\r\n"
                                       "b=AS:1024\r\n"
                                       "t=0 0\r\n"
                                       "m=audio 5004 RTP/AVP 96 18 0 101\r\n"
                                       "a=rtpmap:96 AMR-WB/16000\r\n"
                                       "a=fmtp:96 octet-align=1\r\n"
                                       "a=rtpmap:18 G729/8000\r\n"
                                       "a=fmtp:18 annexb=no\r\n"
                                       "a=rtpmap:0 PCMU/8000\r\n"
                                       "a=rtpmap:101 telephone-event/8000\r\n"
                                       "a=sendrecv\r\n"
                                       "m=video 5006 RTP/AVP 97 98 34\r\n"
                                       "c=IN IP4 198.51.100.8\r\n"
                                       "b=AS:512\r\n"
                                       "a=rtpmap:97 H264/90000\r\n"
                                       "a=fmtp:97 profile-level-id=42e01e;packetization-mode=1\r\n"
                                       "a=rtpmap:98 VP8/90000\r\n"
                                       "a=rtpmap:34 H263/90000\r\n"
                                       "a=recvonly\r\n";

// Several dynamic codecs (RFC 3551 static ones mixed with rtpmap-defined ones).
inline const char* const kDynamicCodecs = "v=0\r\n"
                                          "o=gw 7 7 IN IP4 10.0.0.5\r\n"
                                          "s=-\r\n"
                                          "c=IN IP4 10.0.0.5\r\n"
                                          "t=0 0\r\n"
                                          "m=audio 4000 RTP/AVP 97 98 99 100 9 13\r\n"
                                          "a=rtpmap:97 G7221/16000\r\n"
                                          "a=fmtp:97 bitrate=24000\r\n"
                                          "a=rtpmap:98 iLBC/8000\r\n"
                                          "a=rtpmap:99 opus/48000/2\r\n"
                                          "a=rtpmap:100 G726-32/8000\r\n"
                                          "a=mptime:20 - 30 20 20 20\r\n";

// ICE candidates of both families on an IPv4 stream.
inline const char* const kIce = "v=0\r\n"
                                "o=- 4611731400430051336 2 IN IP4 203.0.113.5\r\n"
                                "s=-\r\n"
                                "c=IN IP4 203.0.113.5\r\n"
                                "t=0 0\r\n"
                                "a=ice-ufrag:F7gI\r\n"
                                "a=ice-pwd:x9cml/YzichV2+XlhiMu8g\r\n"
                                "m=audio 54400 RTP/AVP 0 8\r\n"
                                "a=candidate:1 1 UDP 2130706431 203.0.113.5 54400 typ host\r\n"
                                "a=candidate:2 1 UDP 2130706430 2001:db8::5 54402 typ host\r\n"
                                "a=sendrecv\r\n";

// ANAT alternatives (RFC 4091): the same stream over IPv6 and over IPv4.
inline const char* const kAnat = "v=0\r\n"
                                 "o=bob 280744730 28977631 IN IP4 192.0.2.1\r\n"
                                 "s=-\r\n"
                                 "t=0 0\r\n"
                                 "a=group:ANAT 1 2\r\n"
                                 "m=audio 25000 RTP/AVP 0\r\n"
                                 "c=IN IP6 2001:db8::1\r\n"
                                 "a=mid:1\r\n"
                                 "m=audio 22334 RTP/AVP 0\r\n"
                                 "c=IN IP4 192.0.2.1\r\n"
                                 "a=mid:2\r\n";

// SRTP with SDES keys (RFC 4568).
inline const char* const kSrtp = "v=0\r\n"
                                 "o=- 20518 0 IN IP4 192.0.2.20\r\n"
                                 "s=-\r\n"
                                 "c=IN IP4 192.0.2.20\r\n"
                                 "t=0 0\r\n"
                                 "m=audio 6000 RTP/SAVP 0 8\r\n"
                                 "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                                 "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:32\r\n"
                                 "a=crypto:2 AES_CM_128_HMAC_SHA1_32 "
                                 "inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj|2^20|1:32\r\n"
                                 "a=sendrecv\r\n";

// Best-effort SRTP with two m= lines per stream.
inline const char* const kBestEffort2m = "v=0\r\n"
                                         "o=- 1 1 IN IP4 192.0.2.30\r\n"
                                         "s=-\r\n"
                                         "c=IN IP4 192.0.2.30\r\n"
                                         "t=0 0\r\n"
                                         "m=audio 5004 RTP/AVP 0 8\r\n"
                                         "m=audio 5004 RTP/SAVP 0 8\r\n"
                                         "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                                         "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";

// Hold forms.
inline const char* const kHoldSendonly = "v=0\r\n"
                                         "o=- 5 6 IN IP4 192.0.2.40\r\n"
                                         "s=-\r\n"
                                         "c=IN IP4 192.0.2.40\r\n"
                                         "t=0 0\r\n"
                                         "m=audio 7000 RTP/AVP 8\r\n"
                                         "a=sendonly\r\n";

// Here the direction stands at session level, before the m= line, so it is the default for a
// stream that has none of its own; kHoldSendonly puts its direction under the m= line instead. The
// three hold texts share session id 5 and count the o= version up from 6 to 8, so they can stand
// for successive descriptions of one session.
inline const char* const kHoldInactive = "v=0\r\n"
                                         "o=- 5 7 IN IP4 192.0.2.40\r\n"
                                         "s=-\r\n"
                                         "c=IN IP4 192.0.2.40\r\n"
                                         "t=0 0\r\n"
                                         "a=inactive\r\n"
                                         "m=audio 7000 RTP/AVP 8\r\n";

// The old form of hold: no direction attribute at all, just the connection address 0.0.0.0. The o=
// line keeps the real address, and port 7000 is not zero, so the stream counts as held and not as
// rejected.
inline const char* const kHoldZeroAddress = "v=0\r\n"
                                            "o=- 5 8 IN IP4 192.0.2.40\r\n"
                                            "s=-\r\n"
                                            "c=IN IP4 0.0.0.0\r\n"
                                            "t=0 0\r\n"
                                            "m=audio 7000 RTP/AVP 8\r\n";

// T.38 fax replacing audio.
inline const char* const kFax = "v=0\r\n"
                                "o=- 9 9 IN IP4 192.0.2.50\r\n"
                                "s=-\r\n"
                                "c=IN IP4 192.0.2.50\r\n"
                                "t=0 0\r\n"
                                "m=image 6002 udptl t38\r\n"
                                "a=T38MaxBitRate:14400\r\n";

// A valid SDP of exactly the given length: the audio offer followed by rejected video
// sections of attribute lines (at most 30 a section), the last line padded to fit.
inline std::string buildSdp(std::size_t length, bool incompressible,
                            const char* filler = "m=video 0 RTP/AVP 34\r\n")
{
    // The fixed seed makes the text repeatable: equal arguments give the same bytes on every run,
    // so a failure that depends on the content can be reproduced.
    std::mt19937 rng(7);
    // Holds 64 characters, so `rng() % 64` yields indexes 0 to 63 and never picks the terminating
    // NUL. None of them is a blank, CR or LF, so a value cannot break its attribute line.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Captures the generator by reference, so each call carries on the random sequence and
    // successive lines differ. With `incompressible` false the value is a run of 'y', which a
    // compressor shrinks to almost nothing; random characters carry six bits each and shrink
    // little.
    auto value = [&](std::size_t n) {
        std::string v;
        for (std::size_t i = 0; i < n; ++i)
            v += incompressible ? alphabet[rng() % 64] : 'y';
        return v;
    };
    // The audio offer takes 238 characters. With the default 22-character filler and the 6 fixed
    // characters of the last line, `length` must be at least 266; below that the unsigned
    // subtraction for the last value wraps to a huge count.
    std::string s = kAudioOnly;
    // Starts as if a section were full, so the first attribute line opens a video section and does
    // not land in the audio one.
    int attrs = 30;
    // Stopping up to 200 characters early leaves room for the closing line. A pass adds at most
    // 106 characters plus one filler, so with the default filler at least 73 remain afterwards,
    // even if another section has to be opened. A filler longer than 89 characters could use up
    // that reserve.
    while (s.size() + 200 < length)
    {
        if (attrs >= 30)
        {
            // Port 0 in the default filler marks the stream as rejected. A caller's own filler has
            // to bring its own line end, as none is added here.
            s += filler;
            attrs = 0;
        }
        // Adds 106 characters: "a=x:", 100 of value and the line end.
        s += "a=x:" + value(100) + "\r\n";
        ++attrs;
    }
    // Needed in two cases: the loop never ran (a `length` of 438 or less), or it ended just as a
    // section reached 30 lines. Without it the last line would join the audio section or be the
    // 31st of a video one.
    if (attrs >= 30)
        s += filler;
    // The 6 stands for "a=x:" and the line end. For length 1000 the loop goes from 238 to 366 and
    // then in steps of 106 to 896; the value gets 1000 - 896 - 6 = 98 characters, and 896 + 104
    // gives 1000.
    s += "a=x:" + value(length - s.size() - 6) + "\r\n";
    return s;
}

// A negotiator in its default state, then parsed from text; asserts the parse.
inline cSdpNegotiator parsed(const char* text)
{
    cSdpNegotiator n;
    // Has to come before clear(), since zeroing afterwards would wipe the defaults that clear()
    // sets.
    std::memset(static_cast<void*>(&n), 0, sizeof n);
    n.clear();
    n.sdpParse(text, 0);
    return n;
}

// Returns a copy of the text, so results of several calls can be kept and compared although they
// pass through the same buffer.
inline std::string textOf(const cSdpNegotiator& n)
{
    // One buffer per thread, kept off the stack and reused by later calls on that thread.
    static thread_local char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    // If getRawSDP() writes nothing, the result is then an empty string and not the text of the
    // previous call.
    buf[0] = '\0';
    n.getRawSDP(buf, sizeof buf);
    return buf;
}

// Replaces the first occurrence of `from` by `to`.
inline std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    // An empty `from` is found at position 0, so `to` would be inserted at the front.
    const std::size_t p = s.find(from);
    // Without a match the text comes back unchanged and nothing reports it, so a misspelt `from`
    // leaves a test running on the original sample. The lengths may differ. In kAnat, replacing
    // "RTP/AVP" changes the IPv6 stream and leaves the IPv4 one.
    if (p != std::string::npos)
        s.replace(p, from.size(), to);
    return s;
}
} // namespace sdpsamples
