// Fuzz target of the raw-text readers of received messages: header-line copies into buffers of
// several sizes (guarded by a canary), the value readers (and their one walk, which must agree
// with them), the authentication key and the health-check User-Agent test. Every read must
// stay within the bytes given.
#include "sipCmnChecks.h"
#include "sipCmnUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught by the sanitizers.
    std::vector<char> text(data, data + size);
    const char* p = text.empty() ? "" : text.data();
    for (unsigned long room : {1ul, 16ul, 64ul, 4096ul})
    {
        std::vector<char> out(room + 1, '\x5a');
        extractResponseHeaders(p, size, out.data(), room, size % 2 == 0);
        if (out[room] != '\x5a')
            std::abort();
        extractFromHeader(p, size, out.data(), room);
        if (out[room] != '\x5a')
            std::abort();
    }
    (void)isTCGRequest(p, static_cast<unsigned>(size));

    const std::string s(data, data + size);
    std::string v;
    getHdrFromSipMsg(s, "Via", v);
    getFromUserFromSipMsg(s, v);
    getToUserHostFromSipMsg(s, v);
    getCallIdFromSipMsg(s, v);
    getCSeqMethodFromSipMsg(s, v);
    // The one walk of the log line gives what the four readers give.
    sSipLogHeaders h;
    getLogHeadersFromSipMsg(s, h);
    std::string from, to, callId, method;
    getFromUserFromSipMsg(s, from);
    getToUserHostFromSipMsg(s, to);
    getCallIdFromSipMsg(s, callId);
    getCSeqMethodFromSipMsg(s, method);
    if (h.fromUser != from || h.toUserHost != to || h.callId != callId || h.method != method)
        std::abort();
    getAuthKey(s, v);
    std::string w;
    removeWhiteSpace(s, w);
    (void)validateNonIpDottedHost(s);
    return 0;
}
