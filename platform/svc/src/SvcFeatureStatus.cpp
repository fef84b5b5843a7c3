// Do-not-disturb and immediate call forwarding of a number, read from its
// service data.
#include "SvcFeatureStatus.h"

#include <cstring>
#include <string>
#include <string_view>

#include "SdalSvcData.h"
#include "UceAddress.h"

namespace svcUtility
{
namespace
{
bool serviceActive(std::string_view dn, int32_t service)
{
    if (dn.empty() || dn.size() >= static_cast<size_t>(SDAL::SDAL_DN_SIZE))
        return false;
    struct
    {
        SDAL::sSvcData m_hdr;
        char m_text[16];
    } record{};
    std::memcpy(record.m_hdr.m_dn, dn.data(), dn.size());
    record.m_hdr.m_serviceNumber = service;
    return SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) == SDAL::SDAL_OK &&
           std::string(record.m_text, strnlen(record.m_text, sizeof record.m_text)) == "1";
}
} // namespace

bool isCFWImmediatePending(const cMsgSubDn& dn) { return serviceActive(dn.getDn(), SVC_CFW_IMMEDIATE_SERVICE); }
bool IsDNDActive(const cMsgPubDn& dn) { return serviceActive(dn.getDn(), SVC_DND_SERVICE); }
} // namespace svcUtility
