// The status word of a short service record.
#include "CstaServiceStatus.h"

#include "CstaUtils.h"
#include "SdalSvcData.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Reads the DN's record for one service and turns its text of at most eight characters into a
// number; when the read fails, it returns false and leaves status untouched.
bool CstaReadServiceStatus(const char* dn, int32_t service, int32_t& status)
{
    struct
    {
        SDAL::sSvcData hdr;
        char data[8] = {};
    } rec;
    CstaCopyText(rec.hdr.m_dn, sizeof rec.hdr.m_dn, dn);
    rec.hdr.m_serviceNumber = service;
    if (SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0) != SDAL::SDAL_OK)
        return false;
    // The text may fill all eight bytes without a terminator, hence the bounded length. strtol
    // stops at the first non-digit: "1,1,0" gives 1, and an empty text 0.
    status = static_cast<int32_t>(std::strtol(std::string(rec.data, strnlen(rec.data, sizeof rec.data)).c_str(), nullptr, 10));
    return true;
}
