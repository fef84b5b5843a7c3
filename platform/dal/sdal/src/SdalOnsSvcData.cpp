// Typed records of the one-number service (162), remote call forwarding (48)
// and the serial ringing service (104) of a number.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "SdalSvcData.h"

namespace SDAL
{
namespace
{
// One decimal integer that ends at `end` (or the text's end for '\0').
bool takeInt(const char*& p, char end, int32_t& out)
{
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(p, &stop, 10);
    if (stop == p || errno != 0 || v < INT32_MIN || v > INT32_MAX || *stop != end)
        return false;
    out = static_cast<int32_t>(v);
    p = stop + (end ? 1 : 0);
    return true;
}

bool validDn(const sSvcData& hdr) { return std::memchr(hdr.m_dn, '\0', sizeof hdr.m_dn) != nullptr; }
} // namespace

int sdalFillOnsRecord(const char* text, sOndSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const char* bar = std::strchr(text, '|');
    const std::size_t deskLength = bar ? static_cast<std::size_t>(bar - text) : std::strlen(text);
    if (deskLength >= sizeof rec.m_deskNumber)
        return SDAL_BAD_ARGUMENT;
    int32_t status = SDAL_ONS_STATUS_ACTIVE, type = SDAL_ONS_TYPE_INBOUND_OUTBOUND, forward = 0, ondCall = 0;
    if (bar)
    {
        const char* p = bar + 1;
        if (!takeInt(p, '|', status) || !takeInt(p, '|', type))
            return SDAL_BAD_ARGUMENT;
        // The fifth field is optional.
        const bool fifth = std::strchr(p, '|') != nullptr;
        if (!takeInt(p, fifth ? '|' : '\0', forward) || forward < 0 || forward > 1 ||
            (fifth && (!takeInt(p, '\0', ondCall) || ondCall < 0 || ondCall > 1)))
            return SDAL_BAD_ARGUMENT;
    }
    std::memset(rec.m_deskNumber, 0, sizeof rec.m_deskNumber);
    std::memcpy(rec.m_deskNumber, text, deskLength);
    rec.m_status = status;
    rec.m_serviceType = type;
    rec.m_cfToOnd = static_cast<uint8_t>(forward);
    rec.m_ondCallExists = static_cast<uint8_t>(ondCall);
    return SDAL_OK;
}

int SdalSvcDataModifier::readOnsServiceData(sOndSvcData& rec)
{
    if (!validDn(rec.m_hdr))
        return SDAL_BAD_ARGUMENT;
    sOndSvcData read;
    std::memcpy(read.m_hdr.m_dn, rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn);
    read.m_hdr.m_serviceNumber = rec.m_hdr.m_serviceNumber = SDAL_SVC_ONS_DESK_DEVICE;
    const int rc = readServiceData(&read, sizeof read, 0);
    if (rc == SDAL_OK)
        rec = read;
    return rc;
}

int SdalSvcDataModifier::readRcfServiceData(sRcfSvcData& rec)
{
    char text[sizeof rec.m_target + 1] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_RCF;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_RCF, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    // A target that filled the read buffer was cut: refused, not shortened.
    if (std::strlen(text) > 128)
        return SDAL_BAD_ARGUMENT;
    std::memset(rec.m_target, 0, sizeof rec.m_target);
    std::memcpy(rec.m_target, text, std::strlen(text));
    return SDAL_OK;
}

int sdalFillSrsRecord(const char* text, sSrsSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const char* p = text;
    int32_t status = 0, count = 0;
    const bool listed = std::strchr(p, '|') != nullptr;
    if (!takeInt(p, listed ? '|' : '\0', status))
        return SDAL_BAD_ARGUMENT;
    char members[SDAL_SRS_MEMBERS][SDAL_SRS_MEMBER_SIZE] = {};
    if (listed)
    {
        const bool more = std::strchr(p, '|') != nullptr;
        if (!takeInt(p, more ? '|' : '\0', count) || count < 0)
            return SDAL_BAD_ARGUMENT;
        for (int i = 0; more; ++i)
        {
            const char* bar = std::strchr(p, '|');
            const std::size_t length = bar ? static_cast<std::size_t>(bar - p) : std::strlen(p);
            if (i >= SDAL_SRS_MEMBERS || length >= SDAL_SRS_MEMBER_SIZE)
                return SDAL_BAD_ARGUMENT;
            std::memcpy(members[i], p, length);
            if (bar == nullptr)
                break;
            p = bar + 1;
        }
    }
    rec.m_status = status;
    rec.m_memberCount = count;
    std::memcpy(rec.m_members, members, sizeof members);
    return SDAL_OK;
}

int SdalSvcDataModifier::readSrsServiceData(sSrsSvcData& rec)
{
    // Room for six members of the longest number and the separators; a
    // text that fills it was cut, and is refused.
    char text[SDAL_SRS_MEMBERS * SDAL_SRS_MEMBER_SIZE + 32] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_SRS;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_SRS, text, sizeof text);
    if (rc != SDAL_OK)
        return rc;
    if (std::memchr(text, '\0', sizeof text - 1) == nullptr)
        return SDAL_BAD_ARGUMENT;
    return sdalFillSrsRecord(text, rec);
}
} // namespace SDAL
