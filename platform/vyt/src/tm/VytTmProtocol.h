// Requests of the timer calls to the node daemon's timer service and its
// answer. Each request is a VytComSendReceive to VYT_TM_SERVICE_NAME; the
// service answers with VytComReply and an sTmReply body.
#pragma once

#include "VytTm.h"

#include <cstdint>

namespace vyt::tm
{
constexpr std::int32_t VYT_MSG_TM_CREATE_REQ = 0x30010;
constexpr std::int32_t VYT_MSG_TM_CANCEL_REQ = 0x30011;
constexpr std::int32_t VYT_MSG_TM_CHECK_REQ = 0x30012;
constexpr std::int32_t VYT_MSG_TM_CANCELALL_REQ = 0x30013;
constexpr std::int32_t VYT_MSG_TM_REPLY = 0x30014;

struct sTmCreateReq
{
    char m_receiver[VYT_TM_MAX_RECEIVER];  // NUL-terminated
    std::int32_t m_kind;
    std::int32_t m_durationMs;
    std::int32_t m_option;
    std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];
};

struct sTmIdReq
{
    VytTmTimerId m_timerId;
};

struct sTmCancelAllReq
{
    char m_receiver[VYT_TM_MAX_RECEIVER];
    std::int32_t m_selector;
};

struct sTmReply
{
    std::int32_t m_errno;      // 0: done
    std::int32_t m_count;      // timers cancelled (cancel-all)
    VytTmTimerId m_timerId;    // the new timer (create)
    VytTmTimerInfo_t m_info;   // check
};
} // namespace vyt::tm
