// The application frame header.
#include "CstaVytMessage.h"

#include <cstring>

bool CstaFormatInvokeId(const char* invokeId, char out[5])
{
    const std::size_t n = invokeId != nullptr ? std::strlen(invokeId) : 0;
    if (n > 4)
        return false;
    if (n == 0)
    {
        std::memcpy(out, CSTA_NO_INVOKE_ID, 5);
        return true;
    }
    std::memset(out, '0', 4);
    std::memcpy(out + 4 - n, invokeId, n);
    out[4] = '\0';
    return true;
}

bool CstaBuildFrame(const char* invokeId, const std::string& xml, std::string& out)
{
    out.clear();
    char id[5];
    const std::size_t total = CSTA_FRAME_HEADER_SIZE + xml.size();
    if (total > CSTA_FRAME_MAX_SIZE || !CstaFormatInvokeId(invokeId, id))
        return false;
    out.reserve(total);
    out.push_back('\0');
    out.push_back('\0');
    out.push_back(static_cast<char>((total >> 8) & 0xFF));
    out.push_back(static_cast<char>(total & 0xFF));
    out.append(id, 4);
    out += xml;
    return true;
}

bool CreateInternalServiceErrorString(std::string& out, eISEC code, const char* invokeId)
{
    cInternalSvcErrorCode error;
    error.SetInternalSvcErrorCode(code);
    std::string xml;
    return error.element().BuildToXML(xml, false, CSTA_FRAME_MAX_SIZE - CSTA_FRAME_HEADER_SIZE) &&
           CstaBuildFrame(invokeId, xml, out);
}
