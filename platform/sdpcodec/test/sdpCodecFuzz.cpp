// Fuzz target: decode any text; a decoded text must encode and decode again to the same text.
#include "sdpCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the codec reads NUL-terminated text
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    uint16_t s = 0, e = 0;
    if (sdp_decodeOpt_r(d.get(), text.c_str(), 0, err, false, &s, &e) != 0)
        return 0;
    int len = 0, st = 0;
    char* out = sdp_encode_r(d.get(), 0, err, &len, &st);
    if (out == nullptr)
        abort();
    tSdpDescriptionPtr d2 = sdp_newDescription();
    if (sdp_decodeOpt_r(d2.get(), out, 0, err, false, nullptr, nullptr) != 0)
        abort(); // what the encoder writes must decode
    int len2 = 0;
    char* out2 = sdp_encode_r(d2.get(), 0, err, &len2, &st);
    if (out2 == nullptr || len2 != len || std::memcmp(out, out2, static_cast<size_t>(len)) != 0)
        abort(); // encode(decode(x)) is a fixed point
    free(out);
    free(out2);
    return 0;
}
