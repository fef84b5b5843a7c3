// Requests of the timer calls to the node daemon's timer service and its
// answer. Create, cancel, check, cancel-all and lease are requests
// (VytComSendReceive to VYT_TM_SERVICE_NAME) that the service answers with
// VytComReply and an sTmReply body. Create-with-id and cancel-one-way are
// plain messages that get no answer: a process that holds a block of numbers
// (lease) names its new timers itself. A batch carries several of those in
// one message.
#pragma once

#include "VytTm.h"

#include <cstdint>
#include <cstring>

namespace vyt::tm
{
constexpr std::int32_t VYT_MSG_TM_CREATE_REQ = 0x30010;
constexpr std::int32_t VYT_MSG_TM_CANCEL_REQ = 0x30011;
constexpr std::int32_t VYT_MSG_TM_CHECK_REQ = 0x30012;
constexpr std::int32_t VYT_MSG_TM_CANCELALL_REQ = 0x30013;
constexpr std::int32_t VYT_MSG_TM_REPLY = 0x30014;
// A block of timer numbers for the sender's own use: the answer's m_timerId is
// the id of the first number, m_count how many follow it (the block of a
// sender replaces its previous block). Body: sTmLeaseReq.
constexpr std::int32_t VYT_MSG_TM_LEASE_REQ = 0x30015;
// A timer whose id the sender took from its block (no answer). Body: sTmCreateIdReq.
constexpr std::int32_t VYT_MSG_TM_CREATE_ID = 0x30016;
// Cancel without an answer. Body: sTmIdReq.
constexpr std::int32_t VYT_MSG_TM_CANCEL_ONEWAY = 0x30017;
// Creates-with-id (also aged or stamped) and cancels-one-way in the order they were made (no
// answer). Body: entries one after the other, each the entry's type and body
// length (two std::int32_t in host order), then its body.
constexpr std::int32_t VYT_MSG_TM_BATCH_ONEWAY = 0x30018;
// A create-with-id that waited in the sender before it went (deferred, see
// VytTmDeferOneWay): its time runs from when it was made, m_ageNs before the
// message was sent, so that the wait does not make it fire late. Body:
// sTmCreateIdAgedReq.
constexpr std::int32_t VYT_MSG_TM_CREATE_ID_AGED = 0x30019;
// A create-with-id stamped with the time it was sent, for a message that
// may wait in the daemon's ring until the daemon's next wake-up (it goes
// without a doorbell when the timer is not due before then): its time runs
// from when it was made (its age when sent, plus the time since it was
// sent), whenever the daemon takes it. Body: sTmCreateIdAtReq.
constexpr std::int32_t VYT_MSG_TM_CREATE_ID_AT = 0x3001A;

struct sTmCreateReq
{
    char m_receiver[VYT_TM_MAX_RECEIVER];  // NUL-terminated
    std::int32_t m_kind;
    std::int32_t m_durationMs;
    std::int32_t m_option;
    std::uint8_t m_userData[VYT_TM_USER_DATA_SIZE];
};

struct sTmLeaseReq
{
    std::int32_t m_count;   // numbers asked for
};

struct sTmCreateIdReq
{
    VytTmTimerId m_timerId;
    sTmCreateReq m_timer;
};

struct sTmCreateIdAgedReq
{
    std::int64_t m_ageNs;   // >= 0; the service counts at most the timer's duration of it
    sTmCreateIdReq m_create;
};

struct sTmCreateIdAtReq
{
    // How long it waited in the maker before it was sent (>= 0), as for
    // sTmCreateIdAgedReq.
    std::int64_t m_ageNs;
    // When it was sent, on the node's clock: m_sentNs (the monotonic clock)
    // plus m_clockOffsetNs, the moved clock's offset the maker read then
    // (-1: the maker runs without a moved clock, counted as 0). The node
    // daemon puts its own offset in a stamp of a maker without one (such a
    // maker's requests never wait in its ring). The service adds the time
    // since then (none for a stamp ahead of its clock) and counts at most
    // the timer's duration of the sum.
    std::int64_t m_sentNs;
    std::int64_t m_clockOffsetNs;
    sTmCreateIdReq m_create;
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

// Calls entry(type, body, length) for each entry of a batch body, in order,
// until one returns false: false when the body is malformed (an entry cut
// short, or of a type a batch does not carry) or an entry was refused. The
// entries before stay served.
template <typename F>
bool forEachBatched(const void* body, std::int32_t length, F&& entry)
{
    if (body == nullptr || length <= 0)
        return false;
    const auto* at = static_cast<const char*>(body);
    std::int32_t left = length;
    while (left > 0)
    {
        std::int32_t head[2];
        if (left < static_cast<std::int32_t>(sizeof head))
            return false;
        std::memcpy(head, at, sizeof head);
        at += sizeof head;
        left -= static_cast<std::int32_t>(sizeof head);
        if ((head[0] != VYT_MSG_TM_CREATE_ID && head[0] != VYT_MSG_TM_CREATE_ID_AGED &&
             head[0] != VYT_MSG_TM_CREATE_ID_AT && head[0] != VYT_MSG_TM_CANCEL_ONEWAY) ||
            head[1] < 0 || head[1] > left)
            return false;
        if (!entry(head[0], static_cast<const void*>(at), head[1]))
            return false;
        at += head[1];
        left -= head[1];
    }
    return true;
}

struct sTmReply
{
    std::int32_t m_errno;      // 0: done
    std::int32_t m_count;      // timers cancelled (cancel-all)
    VytTmTimerId m_timerId;    // the new timer (create)
    VytTmTimerInfo_t m_info;   // check
};
} // namespace vyt::tm
