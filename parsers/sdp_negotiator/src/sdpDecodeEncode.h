// The decode-encode pass of the codec-list and dual-stack rewrites: decode the text,
// change each media description in place, encode the description back over the text.
#pragma once

#include "sdpCodec.h"

#include <cstdint>
#include <functional>

namespace sdptext
{
// Returns the decoder's status (text unchanged when it fails), or 1 when the encoded
// text would not fit the whole-SDP buffer (text unchanged). When keep is given, the
// changed description is copied into it before encoding.
uint16_t decodeEncodePass(char* text, const std::function<void(sDescription&, mDescription&)>& change,
                          sDescription* keep = nullptr);
} // namespace sdptext
