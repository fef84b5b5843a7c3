// Forwarding records of a device, with what a business group that assigns
// the service gives. A group's entry of a service holds the text
// "<status>[,<privilege>[,<ring duration>]][|<forward-to>]"; the further
// settings it may give are the privilege (mask bit 0x8, for no answer 0x20)
// and the ring duration (no answer only, mask bit 0x10).
#include "CstaForward.h"

#include "BgApi.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "SdalForwardSvcData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
struct sCfGroupEntry
{
    int32_t status = 0;
    bool hasPrivilege = false;
    int32_t privilege = 0;
    bool hasRingDuration = false;
    int32_t ringDuration = 0;
    std::string forwardTo;
};

bool groupInt(const char*& p, int32_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    p = end;
    return true;
}

// The group's entry of the service; false when there is none or it does
// not read.
bool readGroupEntry(int32_t bgId, int32_t service, sCfGroupEntry& out)
{
    BGAPI::ServiceEntry entry;
    entry.m_serviceId = service;
    if (BGAPI::BgApi::getServiceEntry(bgId, entry) != 0)
        return false;
    std::string text(reinterpret_cast<const char*>(entry.m_data), strnlen(reinterpret_cast<const char*>(entry.m_data),
                                                                            sizeof entry.m_data));
    const std::size_t bar = text.find('|');
    if (bar != std::string::npos)
    {
        out.forwardTo = text.substr(bar + 1);
        text.resize(bar);
    }
    const char* p = text.c_str();
    if (!groupInt(p, out.status))
        return false;
    if (*p == ',')
    {
        ++p;
        if (!groupInt(p, out.privilege))
            return false;
        out.hasPrivilege = true;
    }
    if (*p == ',')
    {
        ++p;
        if (!groupInt(p, out.ringDuration))
            return false;
        out.hasRingDuration = true;
    }
    return *p == '\0';
}

// 1, or 3 when the service comes through a group that does not have it, or
// 0 when the group's entry cannot be read; fills `group` for 1 through a
// group, clears `throughGroup` otherwise.
int32_t groupOf(int32_t mask, int32_t service, int32_t bgId, sCfGroupEntry& group, bool& throughGroup)
{
    throughGroup = false;
    if ((mask & SDAL::FWD_MASK_THROUGH_BG) == 0)
        return CF_READ_VALID;
    if (!BGAPI::BgApi::isServiceAssignedToBg(bgId, service))
        return CF_READ_BG_LACKS_SERVICE;
    if (!readGroupEntry(bgId, service, group))
        return CF_READ_FAILED;
    throughGroup = true;
    return CF_READ_VALID;
}

// The status a group gives: its own unless the subscriber set one; a group
// that denies the service always wins.
int32_t inheritedStatus(int32_t own, int32_t mask, int32_t groupStatus)
{
    if (groupStatus == SDAL::FWD_STATUS_DENIED || (mask & SDAL::FWD_MASK_STATUS) == 0)
        return groupStatus;
    return own;
}
} // namespace

int32_t cCstaForward::readCfSvcData(SDAL::sCfSvcData& rec, int32_t service, int32_t bgId) const
{
    rec = SDAL::sCfSvcData();
    CstaCopyText(rec.m_dn, sizeof rec.m_dn, m_deviceId);
    rec.m_serviceNumber = service;
    if (SDAL::sdalReadCfRecord(rec) != SDAL::SDAL_OK)
    {
        CSTA_ERR("SDAL read failed.");
        return CF_READ_FAILED;
    }
    sCfGroupEntry group;
    bool throughGroup = false;
    const int32_t rc = groupOf(rec.m_mask, service, bgId, group, throughGroup);
    if (!throughGroup)
        return rc;
    rec.m_status = inheritedStatus(rec.m_status, rec.m_mask, group.status);
    if ((rec.m_mask & SDAL::FWD_MASK_FORWARD_TO) == 0)
        CstaCopyText(rec.m_forwardTo, sizeof rec.m_forwardTo, group.forwardTo.c_str());
    const int32_t privilegeBit = service == SDAL::SDAL_SVC_CFDA ? SDAL::FWD_MASK_SETTING3 : SDAL::FWD_MASK_SETTING1;
    if (group.hasPrivilege && (rec.m_mask & privilegeBit) == 0)
        rec.m_privilege = group.privilege;
    if (service == SDAL::SDAL_SVC_CFDA && group.hasRingDuration && (rec.m_mask & SDAL::FWD_MASK_SETTING2) == 0)
        rec.m_ringDuration = group.ringDuration;
    return CF_READ_VALID;
}

int32_t cCstaForward::readCfvSvcData(SDAL::sCfSvcData& rec, int32_t bgId) const
{
    return readCfSvcData(rec, SDAL::SDAL_SVC_CFV, bgId);
}

int32_t cCstaForward::readCfblSvcData(SDAL::sCfSvcData& rec, int32_t bgId) const
{
    return readCfSvcData(rec, SDAL::SDAL_SVC_CFBL, bgId);
}

int32_t cCstaForward::readCfdaSvcData(SDAL::sCfSvcData& rec, int32_t bgId) const
{
    return readCfSvcData(rec, SDAL::SDAL_SVC_CFDA, bgId);
}

int32_t cCstaForward::readCfvmSvcData(SDAL::sCfvmSvcData& rec, int32_t bgId) const
{
    rec = SDAL::sCfvmSvcData();
    CstaCopyText(rec.m_dn, sizeof rec.m_dn, m_deviceId);
    if (SDAL::sdalReadCfvmRecord(rec) != SDAL::SDAL_OK)
    {
        CSTA_ERR("SDAL read failed.");
        return CF_READ_FAILED;
    }
    sCfGroupEntry group;
    bool throughGroup = false;
    const int32_t rc = groupOf(rec.m_mask, SDAL::SDAL_SVC_VOICE_MAIL, bgId, group, throughGroup);
    if (throughGroup)
        rec.m_status = inheritedStatus(rec.m_status, rec.m_mask, group.status);
    return rc;
}

int32_t cCstaForward::readCfsieSvcData(SDAL::sCfsieSvcData& rec, int32_t) const
{
    rec = SDAL::sCfsieSvcData();
    CstaCopyText(rec.m_dn, sizeof rec.m_dn, m_deviceId);
    if (SDAL::sdalReadCfsieRecord(rec) != SDAL::SDAL_OK)
    {
        CSTA_ERR("SDAL read failed.");
        return CF_READ_FAILED;
    }
    return CF_READ_VALID;
}
