// What passes between the CSTA service and the two call-engine services that
// hold and retrieve a call for it: the third-party call-control service
// (TPCC, model 123) and the hold service (CHMS, model 7).
//
// - The CSTA side raises event 50 (EvUCETpccReq) for model 123 with an
//   sUceTpccRequest in the event data.
// - The TPCC service answers the requesting CSTA model with event 51
//   (EvUCETpccResp) carrying an sUceTpccResponse; a request it takes is
//   handed to the hold service as event 50 for model 7 with an
//   sUceChmsRequest.
// - The hold service keeps the call's hold indications and reports each hold
//   and retrieve to every CSTA side of the call as CSTA information of type
//   17 (CSTAINFO_TYPE_CHMS) laid out as sUceChmsInfo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceCsta.h"

constexpr int32_t UCE_TPCC_MODEL_ID = 123;
constexpr int32_t UCE_CHMS_MODEL_ID = 7;

// TPCC request kinds.
constexpr int32_t UCE_TPCC_HOLD = 1;
constexpr int32_t UCE_TPCC_RESUME = 2;      // retrieve and alternate
constexpr int32_t UCE_TPCC_HOLD_SST = 5;    // the hold before a single-step transfer

// Request types of a TPCC answer.
constexpr int32_t UCE_TPCC_ANSWER_HOLD = 3;
constexpr int32_t UCE_TPCC_ANSWER_RETRIEVE = 4;

struct sUceTpccRequest
{
    int32_t m_kind;            // UCE_TPCC_*
    uint8_t m_alertAutoAnswer;
    uint8_t m_notFlag;
    uint8_t m_flag;
    uint8_t m_reserved;
    int32_t m_requestingSide;  // 0 A side, 1 B side
    int32_t m_requestingModel; // the CSTA model that waits for the answer
};
static_assert(sizeof(sUceTpccRequest) == 16);

// The TPCC service's immediate answer: whether the hold or retrieve could
// be started. The hold or retrieve itself is reported by the hold service.
struct sUceTpccResponse
{
    int32_t m_requestType;  // UCE_TPCC_ANSWER_*
    uint8_t m_success;      // 1 started, 0 refused
    uint8_t m_reserved[3];
};
static_assert(sizeof(sUceTpccResponse) == 8);

// A hold or retrieve the hold service is to carry out.
constexpr int32_t UCE_CHMS_HOLD = 0;
constexpr int32_t UCE_CHMS_RETRIEVE = 1;
struct sUceChmsRequest
{
    int32_t m_type;        // UCE_CHMS_HOLD or UCE_CHMS_RETRIEVE
    int32_t m_activeSide;  // the side that holds or retrieves
    uint8_t m_appHold;     // made on request of a CSTA application
    uint8_t m_reserved[3];
};
static_assert(sizeof(sUceChmsRequest) == 12);

// CSTA information of type 17, from the start of sCstaInfoData: the type at
// 0, the side that held or retrieved at 4 (m_side), then these fields.
struct sUceChmsInfo
{
    int32_t m_CstaInfoType;  // CSTAINFO_TYPE_CHMS
    int32_t m_activeSide;    // chmsActiveSide
    int32_t m_chmsType;      // UCE_CHMS_HOLD or UCE_CHMS_RETRIEVE
    uint8_t m_chmsHeld;      // the acting party is itself held by its partner
    uint8_t m_chmsIgnore;    // 1: not to be taken as a hold or retrieve
    uint8_t m_reserved[2];
};
static_assert(offsetof(sUceChmsInfo, m_chmsType) == 8);
static_assert(offsetof(sUceChmsInfo, m_chmsHeld) == 12);
static_assert(offsetof(sUceChmsInfo, m_chmsIgnore) == 13);
static_assert(sizeof(sUceChmsInfo) <= sizeof(sCstaInfoData));

// The call's hold indications the hold service keeps (status-indication set
// 3 and set 1 of the call's context).
constexpr uint64_t UCE_IND3_A_SIDE_HELD = 0x80000;
constexpr uint64_t UCE_IND3_B_SIDE_HELD = 0x100000;
constexpr uint64_t UCE_IND3_A_SIDE_REQUEST = 0x200000;
constexpr uint64_t UCE_IND3_B_SIDE_REQUEST = 0x400000;
constexpr uint64_t UCE_IND_A_SIDE_APP_HOLD = 0x800000;
constexpr uint64_t UCE_IND_B_SIDE_APP_HOLD = 0x1000000;
