// News of silent monitoring for the CTI side: a CSTA information record of
// type 6 (silent monitoring) raised as event 32 to the CSTA service's side
// model (119 A, 120 B) or, for the start and end of monitoring, to the
// call-management service (231).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SilmDefs.h"

// The engine's kinds of CSTA information (UceCsta.h).
enum eCstaInfoType : int32_t;

class UceDistributor;

namespace silmService
{
constexpr size_t SILM_CSTA_INFO_SIZE = 4512;
constexpr int32_t CSTAINFO_TYPE_SILENT_MONITOR = 6;
constexpr uceModelID_t SILM_CSTA_A_MODEL = 119;
constexpr uceModelID_t SILM_CSTA_B_MODEL = 120;
constexpr uceModelID_t SILM_CMS_MODEL = 231;

enum eSilMonCauseType : int32_t
{
    SILMON_CAUSE_UNDEFINED = 0,
    SILMON_CAUSE_OUT_OF_SILM_CONF = 10,
    SILMON_CAUSE_IN_MONITOR = 14,
};

class cSilmCstaInfoBase
{
public:
    // A silent-monitoring record of that kind (CSTA information type 6).
    explicit cSilmCstaInfoBase(int32_t silmInfoType);
    // A record of another CSTA information type, silent-monitoring type 0.
    explicit cSilmCstaInfoBase(eCstaInfoType cstaInfoType);
    virtual ~cSilmCstaInfoBase() = default;

    int32_t getcstaInfoType() const { return m_cstaInfoType; }
    void setcstaInfoType(int32_t type) { m_cstaInfoType = type; }
    void setsilmInfoType(int32_t type) { set<int32_t>(8, type); }
    const uint8_t* getrawData() const { return m_record; }
    uceModelID_t getdestination() const { return m_side; }
    void setDestination(uceModelID_t side) { m_side = side; }

protected:
    // The fields of the record; each kind makes public the ones it carries.
    void setcause(int32_t cause) { set<int32_t>(12, cause); }
    void setresult(int32_t result) { set<int32_t>(16, result); }
    void setrespCode(int32_t code) { set<int32_t>(20, code); }
    void setmonitorType(int32_t type) { set<int32_t>(24, type); }
    void setreportedCallId(const sCommonContextId& id) { set(28, id); }
    void setSupervisorUceCtx(const sCommonContextId& id) { set(48, id); }
    void setMonitoredUceCtx(const sCommonContextId& id) { set(68, id); }
    void setOtherUceCtx(const sCommonContextId& id) { set(88, id); }
    void setReportingDevice(int32_t device) { set<int32_t>(108, device); }
    void setPartnerAssocDevice(const sAssociatedDevice& d) { set(112, d); }
    void setPartnerDnInfo(const sSilmSubDnInfo& dn) { set(324, dn); }
    // 271 bytes of the display information are carried.
    void setPartnerDisplayInfo(const sUceDisplayInfo& d) { std::memcpy(m_record + 356, &d, 271); }
    void setCallSide(uceModelID_t side) { set<int32_t>(628, side); }
    // The forms of an API monitoring conference: reported call id, the three
    // contexts, reporting device.
    void populate(const sCommonContextId& reported, const sCommonContextId& supervisor,
                  const sCommonContextId& monitored, const sCommonContextId& other, int32_t reportingDevice)
    {
        setreportedCallId(reported);
        setSupervisorUceCtx(supervisor);
        setMonitoredUceCtx(monitored);
        setOtherUceCtx(other);
        setReportingDevice(reportingDevice);
    }

    template <class V>
    void set(size_t at, const V& v)
    {
        std::memcpy(m_record + at, &v, sizeof v);
    }
    int32_t m_cstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
    uint8_t m_record[SILM_CSTA_INFO_SIZE];
    uceModelID_t m_side = 0;
};

// The kinds: each fixes its silent-monitoring type (and a preset cause) and
// offers the setters of the fields it carries; every other byte stays zero.
#define SILM_CSTA_INFO(Class, type, cause, ...)                              \
    class Class : public cSilmCstaInfoBase                                   \
    {                                                                        \
    public:                                                                  \
        Class() : cSilmCstaInfoBase(type)                                    \
        {                                                                    \
            if (cause != 0) setcause(cause);                                 \
        }                                                                    \
        __VA_ARGS__                                                          \
    };
#define SILM_CSTA_FIELD(setter) using cSilmCstaInfoBase::setter;
SILM_CSTA_INFO(cSilmCstaInfoSilmInProgress, 10, 0)
SILM_CSTA_INFO(cSilmCstaInfoSilmCompleted, 11, 0)
SILM_CSTA_INFO(cSilmCstaInfoSilmSuspend, 6, 0, SILM_CSTA_FIELD(setcause))
SILM_CSTA_INFO(cSilmCstaInfoSilmResume, 7, 0, SILM_CSTA_FIELD(setcause) SILM_CSTA_FIELD(setreportedCallId)
                   SILM_CSTA_FIELD(setmonitorType))
SILM_CSTA_INFO(cSilmCstaInfoSilmValidationCheck, 4, 0, SILM_CSTA_FIELD(setresult) SILM_CSTA_FIELD(setrespCode))
SILM_CSTA_INFO(cSilmCstaInfoSilmJoinCall, 3, 0, SILM_CSTA_FIELD(setmonitorType))
SILM_CSTA_INFO(cSilmCstaInfoSilmChangeConInfoReq, 5, 0)
SILM_CSTA_INFO(cSilmCstaInfoSilmChangeConInfoResp, 5, 0, SILM_CSTA_FIELD(setresult))
SILM_CSTA_INFO(cSilmCstaInfoSilmError, 12, 0, SILM_CSTA_FIELD(setcause))
SILM_CSTA_INFO(cSilmCstaInfoOutOfSilmConf, 1, SILMON_CAUSE_OUT_OF_SILM_CONF)
SILM_CSTA_INFO(cSilmCstaInfoInConference, 1, SILMON_CAUSE_IN_MONITOR, SILM_CSTA_FIELD(setrespCode)
                   SILM_CSTA_FIELD(setmonitorType) SILM_CSTA_FIELD(setreportedCallId)
                       SILM_CSTA_FIELD(setSupervisorUceCtx) SILM_CSTA_FIELD(setMonitoredUceCtx)
                           SILM_CSTA_FIELD(setOtherUceCtx) SILM_CSTA_FIELD(setReportingDevice)
                               SILM_CSTA_FIELD(setPartnerAssocDevice) SILM_CSTA_FIELD(setPartnerDnInfo)
                                   SILM_CSTA_FIELD(setPartnerDisplayInfo) SILM_CSTA_FIELD(setCallSide)
                                       SILM_CSTA_FIELD(populate))
SILM_CSTA_INFO(cSilmCstaInfoReleaseAck, 9, 0, SILM_CSTA_FIELD(setreportedCallId) SILM_CSTA_FIELD(setSupervisorUceCtx)
                   SILM_CSTA_FIELD(setMonitoredUceCtx) SILM_CSTA_FIELD(setOtherUceCtx)
                       SILM_CSTA_FIELD(setReportingDevice) SILM_CSTA_FIELD(populate))
#undef SILM_CSTA_INFO
// The API forms of a hold and a resume add the call ids and the reporting
// device; populate sets those five in one go.
class cSilmCstaInfoApiHold : public cSilmCstaInfoSilmSuspend
{
public:
    SILM_CSTA_FIELD(setreportedCallId)
    SILM_CSTA_FIELD(setSupervisorUceCtx)
    SILM_CSTA_FIELD(setMonitoredUceCtx)
    SILM_CSTA_FIELD(setOtherUceCtx)
    SILM_CSTA_FIELD(setReportingDevice)
    SILM_CSTA_FIELD(populate)
};
class cSilmCstaInfoApiResume : public cSilmCstaInfoSilmResume
{
public:
    SILM_CSTA_FIELD(setSupervisorUceCtx)
    SILM_CSTA_FIELD(setMonitoredUceCtx)
    SILM_CSTA_FIELD(setOtherUceCtx)
    SILM_CSTA_FIELD(setReportingDevice)
    SILM_CSTA_FIELD(populate)
};
#undef SILM_CSTA_FIELD

class SilmCstaInterface
{
public:
    // 1 raised, 2 refused (traced).
    static int raise(const cSilmCstaInfoBase& info, UceDistributor* distributor);
    static int raise(const cSilmCstaInfoBase& info, UceDistributor* distributor, bool toCallManagement);

    struct CstaRoutines
    {
        static int buildAndSendSilmInProgress(UceDistributor* distributor, bool toCallManagement);
        static int buildAndSendSilmCompleted(UceDistributor* distributor, bool toCallManagement);
    };
};
}  // namespace silmService
