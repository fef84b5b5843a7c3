// The single-sign-on document of a REGISTER, as decrypted, on arbitrary
// text: its fields are read into their bounded places, each ended within
// its place, and a document is only taken whole.
#include "sipBaseAuth.h"
#include "sipSsoDecryptData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cSipBaseAuth auth;
    const std::string text(reinterpret_cast<const char*>(data), size);
    sSsoDecryptData out{};
    const int rc = auth.parseSsoDoc(text, &out);
    if (std::memchr(out.m_onsDn, '\0', sizeof out.m_onsDn) == nullptr ||
        std::memchr(out.m_epid, '\0', sizeof out.m_epid) == nullptr)
        std::abort();
    if (rc == 0 && (out.m_onsDn[0] == '\0' || out.m_epid[0] == '\0' || out.m_timeStamp < 0))
        std::abort();
    return 0;
}
