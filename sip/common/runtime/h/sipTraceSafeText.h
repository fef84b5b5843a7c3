// The copy of a SIP text that may be written to a trace.
#pragma once

#include <cstddef>
#include <string>

// Copy of the first `length` bytes of a SIP text for a trace: the values of
// the credential headers (Authorization, Proxy-Authorization and the
// access-token header, with their continuation lines) are replaced by
// "<hidden>", since digests and tokens never reach a trace.
std::string sipTraceSafeText(const char* text, std::size_t length);
