// A hand-off FACILITY of the other leg on arbitrary bytes: the message, its
// tunnelled area and the transparent headers in it are read only within the
// bytes received, whatever their length fields say.
#include "UceFacility.h"
#include "sipContextInfo.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipTransferHandoff.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    static cSipContext ctx;
    sip_msg_struct_t rec("", 0, 0, false);
    rec.m_platformMsg = VytComMsg_t{0x1000064, VYT_COM_MSG_VERSION, static_cast<int32_t>(size),
                                    bytes.empty() ? nullptr : bytes.data()};
    sipTransferHandoff::processFacility(rec, ctx);
    ctx.m_bits.m_transferHandoff = 0;
    rec.m_platformMsg.data = nullptr;
    return 0;
}
