// The request-pending information (CSTA information 7) that the side of a
// transferring or handing-over party raises through the call-management
// service when its request begins and ends, as the other party's context
// reads it.
#pragma once

#include <cstdint>
#include <type_traits>

// The information's data from its byte 8.
struct sCstaReqPendingData
{
    uint8_t m_pending;  // 1: the request begins; 0: it has ended
    uint8_t m_rsvd1[3];
    int32_t m_requestType;  // eCstaRequest
    uint8_t m_toOnd;        // a handover to the one-number device
    uint8_t m_rsvd9[3];
    int32_t m_requesterState;  // the sender's CSTA state
};
static_assert(std::is_standard_layout_v<sCstaReqPendingData> && sizeof(sCstaReqPendingData) == 16);

// Keeps the other party's context informed of the pending request: marks
// (begin) or clears (end) CSTA2_OTHERSIDE_REQUEST_PENDING and the request's
// transfer or handover marks, and the call's handover indication; D2 is not
// retrieved automatically after a request from a holding (or, for a
// single-step transfer, held) party. Never changes the state: -1.
int CstaHandleCstaInfoReqPending(const sCstaReqPendingData* data);
