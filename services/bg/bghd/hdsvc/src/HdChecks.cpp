// The hot-desking number and service checks (HdChecks.h).
#include "HdChecks.h"

#include <cstring>

#include "AhdDefs.h"
#include "HdSvcModel.h"
#include "SdalCallForwardDefault.h"
#include "SdalForwardSvcData.h"
#include "SdalVmForward.h"
#include "SvcUtility.h"

namespace
{
constexpr int kSrsMembers = SDAL::SDAL_SRS_MEMBERS;
constexpr std::size_t kSrsCompared = 16;  // the characters of a member compared with the partner

// The first 15 characters of the number into a record's number field.
template <typename tRecord>
bool keyInto(const std::string& number, tRecord& rec)
{
    if (number.empty()) return false;
    std::memset(rec.m_hdr.m_dn, 0, sizeof rec.m_hdr.m_dn);
    std::memcpy(rec.m_hdr.m_dn, number.c_str(), std::min(number.size(), sizeof rec.m_hdr.m_dn - 1));
    return true;
}

// The service-data library's text of a return code.
const char* rcText(int rc)
{
    return rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?";
}

bool assigned(const std::string& number, int32_t service)
{
    const std::string key = number.substr(0, SDAL::SDAL_DN_SIZE);
    return !key.empty() && SDAL::SdalSvcDataModifier::isServiceAssignedToDn(key.c_str(), service, 0);
}
} // namespace

bool isRemoteDn(const std::string& number, SDAL::sHdrSvcData& record)
{
    const int rc = keyInto(number, record) ? SDAL::sdalReadHdrData(record) : SDAL::SDAL_BAD_ARGUMENT;
    if (rc == SDAL::SDAL_OK) return true;
    AHD_TRACE(6, "HDSVC::isRemoteDn: Not a Remote DN. RC=%s", rcText(rc));
    return false;
}

bool isHomeDn(const std::string& number, SDAL::sHdhSvcData& record)
{
    const int rc = keyInto(number, record) ? SDAL::sdalReadHdhData(record) : SDAL::SDAL_BAD_ARGUMENT;
    if (rc == SDAL::SDAL_OK) {
        AHD_TRACE(6, "HDSVC::isHomeDn: It is a Home DN");
        return true;
    }
    AHD_TRACE(6, "HDSVC::isHomeDn: Not a Home DN. RC=%s", rcText(rc));
    return false;
}

bool isHomeDnCFDAssigned(const std::string& number)
{
    if (!assigned(number, HD_CFD_SID)) {
        AHD_TRACE(6, "HDSVC::isHomeDnCFDAssigned: Home Dn (%s) CFD Not assigned ", number.c_str());
        return false;
    }
    AHD_TRACE(6, "HDSVC::isHomeDnCFDAssigned: Home Dn (%s) CFD assigned ", number.c_str());
    SDAL::sCfdSvcData rec;
    if (!keyInto(number, rec) || SDAL::readCfdData(rec) != SDAL::SDAL_OK) {
        AHD_TRACE(6, "HDSVC::isHomeDnCFDAssigned: Home Dn (%s) readServiceData for CFD Failed ", number.c_str());
        return false;
    }
    if (rec.m_status != 1) return false;
    AHD_TRACE(6, "HDSVC::isHomeDnCFDAssigned: Home Dn (%s) CFD Service Active ", number.c_str());
    return true;
}

bool isHomeDnSRSAssigned(const std::string& number)
{
    if (!assigned(number, HD_SRS_SID)) {
        AHD_TRACE(6, "HDSVC::isHomeDnSRSAssigned: Home Dn (%s) SRS Not assigned ", number.c_str());
        return false;
    }
    AHD_TRACE(6, "HDSVC::isHomeDnSRSAssigned: Home Dn (%s) SRS assigned ", number.c_str());
    SDAL::sSrsSvcData rec;
    if (!keyInto(number, rec) || SDAL::SdalSvcDataModifier::readSrsServiceData(rec) != SDAL::SDAL_OK) {
        AHD_TRACE(6, "HDSVC::isHomeDnSRSAssigned: Home Dn (%s) readServiceData for SRS Failed ", number.c_str());
        return false;
    }
    if (rec.m_status != 1) return false;
    if (rec.m_memberCount <= kSrsMembers - 1) {
        AHD_TRACE(4, "HDSVC::isHomeDnSRSAssigned: Home Dn (%s) SRS Service Active and list is not full ", number.c_str());
        return true;
    }
    if (rec.m_memberCount > kSrsMembers) return false;
    // A full list applies only when the number's session partner is on it.
    char partner[SDAL::SDAL_SRS_MEMBER_SIZE] = {};
    if (!svcUtility::isCallingPartyHdActive(number.c_str(), partner, sizeof partner)) return false;
    for (const auto& member : rec.m_members) {
        if (std::strncmp(member, partner, kSrsCompared) == 0) {
            AHD_TRACE(4,
                      "HDSVC::isHomeDnSRSAssigned: Home Dn (%s) SRS service is active and remoteDN belongs to the SRS "
                      "list",
                      number.c_str());
            return true;
        }
    }
    return false;
}

bool HDchkIfFwdSvcSetForDn(int serviceId, const std::string& number)
{
    const char* ctx = ctxToStr(UceCurrCtxname);
    AHD_TRACE(6, "HDSVC::HDchkIfFwdSvcSetForDn: (%s) called for Service id(%d) and dn                 (%s)", ctx,
              serviceId, number.c_str());
    if (!assigned(number, serviceId)) {
        AHD_TRACE(6,
                  "HDSVC::HDchkIfFwdSvcSetForDn: (%s) Input Service id(%d) not assigned to input dn"
                  "                     (%s)",
                  ctx, serviceId, number.c_str());
        return false;
    }
    int32_t status = 0;
    int rc = SDAL::SDAL_OK;
    if (serviceId == HD_CFV_SID || serviceId == HD_CFDA_SID) {
        SDAL::sCfSvcData rec;
        std::memcpy(rec.m_dn, number.c_str(), std::min(number.size(), sizeof rec.m_dn - 1));
        rec.m_serviceNumber = serviceId;
        rc = SDAL::sdalReadCfRecord(rec);
        status = rec.m_status;
    } else if (serviceId == HD_VM_SID) {
        SDAL::sVmForwardData rec;
        std::memcpy(rec.m_dn, number.c_str(), std::min(number.size(), sizeof rec.m_dn - 1));
        rc = SDAL::sdalReadVmForwardData(rec);
        status = rec.m_status;
    } else {
        AHD_TRACE(6,
                  "HDSVC::HDchkIfFwdSvcSetForDn: (%s) Method currently only checks for"
                  "                              VM_SID, CFV_SID, and CFDA_SID",
                  ctx);
        return false;
    }
    if (rc != SDAL::SDAL_OK) {
        hdSvcTrace(3, "HDchkIfFwdSvcSetForDn: (%s) readServiceData for svc(%d) failed, rc=%d", ctx, serviceId, rc);
        return false;
    }
    AHD_TRACE(3, "HDSVC::HDchkIfFwdSvcSetForDn: (%s) Service(%d) Assigned to DN                 (%s)", ctx, serviceId,
              number.c_str());
    if (status != 1) return false;
    AHD_TRACE(6, "HDSVC::HDchkIfFwdSvcSetForDn: (%s) Forwarding Service is Active", ctx);
    return true;
}

bool isHomeDnCFAssigned(const std::string& number)
{
    AHD_TRACE(6, "HDSVC::isHomeDnCFAssigned: Is CF assigned to %s ", number.c_str());
    const bool r = HDchkIfFwdSvcSetForDn(HD_CFV_SID, number);
    if (r)
        AHD_TRACE(3, "HDSVC::isHomeDnCFAssigned: (%s) Call Forwarding Variable Service Assigned to DN(%s)",
                  ctxToStr(UceCurrCtxname), number.c_str());
    else
        AHD_TRACE(6, "HDSVC::isHomeDnCFAssigned: (%s) VM_SID, CFV_SID,and CFDA_SID not assigned active",
                  ctxToStr(UceCurrCtxname));
    return r;
}
