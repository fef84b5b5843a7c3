// The CSTA service and the silent-monitoring service of a monitored call:
// requests of a CSTA side to the monitoring model that serves the call, and
// the CSTA events of a hold, resume or release inside a monitoring
// arrangement, reported to each of its CSTA devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "UceBaseMsg.h"

class UceDistributor;

enum eSilMonInfoType : int32_t
{
    SILMON_TYPE_UNDEFINED = 0,
    SILMON_TYPE_SILM_NOTIFY = 1,
    SILMON_TYPE_START_JOINCALL = 2,
    SILMON_TYPE_SILMC_JOINCALL = 3,
    SILMON_TYPE_SILMC_VALIDATION_CHECK = 4,
    SILMON_TYPE_BARGE = 5,
    SILMON_TYPE_SILM_HOLD = 6,
    SILMON_TYPE_SILM_RESUME = 7,
    SILMON_TYPE_SILM_RELEASE = 8,
    SILMON_TYPE_SILM_RELEASE_ACK = 9,
    SILMON_TYPE_SILM_IN_PROGRESS = 10,
    SILMON_TYPE_SILM_COMPLETED = 11,
    SILMON_TYPE_FAILURE = 12,
    SILMON_TYPE_WHISPER = 13,
    SILMON_TYPE_SILENT = 14,
};

// The silent-monitoring part of a CSTA information (its kind data).
struct sCstaSilMonInfo
{
    int32_t m_silMonInfoType;  // eSilMonInfoType
    int32_t m_side;            // the requesting CSTA side
};

// Which device of the arrangement acted.
enum eSilMonActingDevice : int32_t
{
    SILMON_MONITORING_DEVICE = 0,
    SILMON_MONITORED_DEVICE = 1,
    SILMON_OTHER_DEVICE = 2,
};

// What the silent-monitoring service reports of a change in the
// arrangement, laid out as the silent-monitoring part of its CSTA
// information (from byte 8 of the record, the information's data): the
// change, its cause and result, the reported call id, the calls of the three
// devices (the supervisor's, the monitored call, the other party's; the third
// empty means the second), and the device that acted (the reporting device
// the service names).
struct sCstaSilMonData
{
    int32_t m_silMonInfoType;
    int32_t m_cause;
    int32_t m_result;
    int32_t m_respCode;
    int32_t m_monitorType;
    sCommonContextId m_reportedCallId;
    sCommonContextId m_context1;
    sCommonContextId m_context2;
    sCommonContextId m_context3;
    int32_t m_actingDevice;  // eSilMonActingDevice
};
static_assert(std::is_standard_layout_v<sCstaSilMonData>);
static_assert(offsetof(sCstaSilMonData, m_cause) == 4);
static_assert(offsetof(sCstaSilMonData, m_reportedCallId) == 20);
static_assert(offsetof(sCstaSilMonData, m_context1) == 40);
static_assert(offsetof(sCstaSilMonData, m_context2) == 60);
static_assert(offsetof(sCstaSilMonData, m_context3) == 80);
static_assert(offsetof(sCstaSilMonData, m_actingDevice) == 100);

// The silent-monitoring part of a CSTA information's data (`m_data` of the
// record, at least sizeof(sCstaSilMonData) bytes).
inline sCstaSilMonData CstaSilMonDataOf(const uint8_t* infoData)
{
    sCstaSilMonData data{};
    std::memcpy(static_cast<void*>(&data), infoData, sizeof data);
    return data;
}

// Raises the CSTA information for the call's silent-monitoring model (by the
// side's monitoring type); dropped when no model serves that type.
void CstaSendReqToSILM(UceDistributor* distributor, int32_t silMonInfoType);
// Reports a hold, resume or release acknowledgement as HELD, RETRIEVED or
// CONNECTIONCLEARED to each device of the arrangement that has CSTA active;
// 1 for these three types, 0 (nothing sent) for any other.
int CstaSendSilmEvents(sCstaSilMonData& data);
