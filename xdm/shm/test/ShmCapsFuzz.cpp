// The capability analysis of a device's document under mutation, over fake
// translation and profile data: never a crash, always a known result.
#include "ShmCapsNode.h"
#include "XdmShmRegUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool setUp()
{
    static shmtest::cShmTestNode node;
    return XDM::ShmCachedTbl::create(true) && shmtest::seedCapsData(node.dir());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = setUp();
    if (!ready)
        std::abort();
    const std::string document(reinterpret_cast<const char*>(data), size);
    XDM::XdmCapabilitiesResult_t result;
    const int rc = XDM::XdmShmRegUtil::analyzeAndReturnCapabilities(7, document.c_str(), result);
    if (rc != 0 && rc != 3 && rc != 4 && rc != 256)
        std::abort();
    return 0;
}
