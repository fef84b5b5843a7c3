// Fuzz target: the transparency reader over any item of data type 11 or 0.
#include "UcePduInfo.h"
#include "sipUtils.h"
#include "transParamPdu.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    cUcePduInfo pdu;
    uint32_t length = 0;
    pdu.init(length, cUcePduInfo::kControlValue);
    const uint16_t type = (data[0] & 1) != 0 ? 11 : 0;
    // The first byte only picks the type, so the payload is size - 1 bytes, none for a 1-byte
    // input. The cap also keeps the cast to uint16_t below from dropping bits.
    const size_t n = size - 1 > 3400 ? 3400 : size - 1;
    pdu.addData(data + 1, static_cast<uint16_t>(n), static_cast<cUcePduInfo::ePduDataType>(type), length);
    cSipTransParamPDU out;
    readTransParamPDU(&pdu, out);
    return 0;
}
