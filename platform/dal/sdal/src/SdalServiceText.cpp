// The stored text of a number's service record.
#include "SdalSvcData.h"

#include <cstring>
#include <vector>

namespace SDAL
{
int sdalReadServiceText(const char (&dn)[SDAL_DN_SIZE], int32_t serviceNumber, char* text, int size)
{
    if (text == nullptr || size <= 0 || std::memchr(dn, '\0', SDAL_DN_SIZE) == nullptr)
        return SDAL_BAD_ARGUMENT;
    std::vector<char> raw(sizeof(sSvcData) + static_cast<size_t>(size));
    sSvcData hdr;
    std::memcpy(hdr.m_dn, dn, SDAL_DN_SIZE);
    hdr.m_serviceNumber = serviceNumber;
    std::memcpy(raw.data(), &hdr, sizeof hdr);
    const int rc = SdalSvcDataModifier::readServiceData(raw.data(), static_cast<int>(raw.size()), 0);
    if (rc == SDAL_OK)
        std::memcpy(text, raw.data() + sizeof hdr, static_cast<size_t>(size));
    return rc;
}
} // namespace SDAL
