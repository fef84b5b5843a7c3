// Fuzz target of the dispatcher's error replies and of the trace copy of a
// SIP text: the first byte picks the reader (transport-out reply, register
// reply, unregister reply, trace copy), the rest is the received bytes. Every
// field must be read within the bytes given.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipCmnSend.h"
#include "sipCmnSendTrace.h"
#include "sipCmnTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Traces and the operator log go to a directory of this run; the dump level
// is on so that the trace copy is made too.
const bool g_ready = [] {
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipcmn-fuzz-").c_str(), 1);
    OpRttInit(-1, "sipcmnfuzz");
    OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    return true;
}();
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    (void)g_ready;
    if (size < 1)
        return 0;
    const uint8_t which = data[0] % 4;
    // A heap copy of exactly the reply bytes (a heap block is aligned for any
    // field), so that a read past them is caught by ASan.
    const std::unique_ptr<uint8_t, decltype(&std::free)> bytes(static_cast<uint8_t*>(std::malloc(size - 1)), &std::free);
    if (!bytes)
        return 0;
    std::memcpy(bytes.get(), data + 1, size - 1);
    const auto* err = reinterpret_cast<const ttudError_t*>(bytes.get());
    const int length = static_cast<int>(size - 1);
    switch (which)
    {
    case 0: decodeTtudErrOnSendOfTtudOutMsg(err, length); break;
    case 1: decodeTtudErrOnSendOfTtudRegUnRegMsg(err, length, SRS_TTUD_REGISTER_MSG); break;
    case 2: decodeTtudErrOnSendOfTtudRegUnRegMsg(err, length, SRS_TTUD_UNREGISTER_MSG); break;
    default:
    {
        const char* text = reinterpret_cast<const char*>(data + 1);
        const std::string copy = sipTraceSafeText(text, size - 1);
        // A hidden value becomes " <hidden>": at most 9 bytes more per line.
        const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text, text + size - 1, '\n'));
        if (copy.size() > size - 1 + 9 * lines)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
