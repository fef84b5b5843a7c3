// Any bytes as a user-agent CSTA message: refused or read within them, and
// what is read writes back and reads again the same.
#include "UaCstaMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 70000)
        return 0;
    cUaCstaMsg m;
    if (!m.decode(data, static_cast<int32_t>(size)))
        return 0;
    const std::string wire = m.encode();
    cUaCstaMsg back;
    if (!back.decode(reinterpret_cast<const unsigned char*>(wire.data()), static_cast<int32_t>(wire.size())) ||
        back.m_xml != m.m_xml || back.m_type != m.m_type || back.m_info.m_serviceCode != m.m_info.m_serviceCode)
        abort();
    return 0;
}
