// TIE request and response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceRecords.h"

// TIE request (type 34): 88 bytes; bytes 72..87 are copied into the event.
struct cUceTieRequest
{
    UCE_BASE_MSG_MEMBERS
    uint8_t m_tieData[12];
    int32_t m_addresseeModel;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_TIE_REQUEST;
    static constexpr uint32_t kFixedLength = 88;
    cUceTieRequest()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
static_assert(sizeof(cUceTieRequest) == 88);
static_assert(std::is_standard_layout_v<cUceTieRequest>);
static_assert(offsetof(cUceTieRequest, m_tieData) == 72);
static_assert(offsetof(cUceTieRequest, m_addresseeModel) == 84);

// TIE response (type 35): 3388 bytes; bytes 72..3387 are copied into the event.
struct cUceTieResponse
{
    UCE_BASE_MSG_MEMBERS
    uint8_t m_tieHead[12];
    int32_t m_addresseeModel;
    uint8_t m_tieData[3300];

    static constexpr int32_t kMessageType = UCE_MSGTYPE_TIE_RESPONSE;
    static constexpr uint32_t kFixedLength = 3388;
    cUceTieResponse()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
static_assert(sizeof(cUceTieResponse) == 3388);
static_assert(std::is_standard_layout_v<cUceTieResponse>);
static_assert(offsetof(cUceTieResponse, m_tieHead) == 72);
static_assert(offsetof(cUceTieResponse, m_addresseeModel) == 84);
static_assert(offsetof(cUceTieResponse, m_tieData) == 88);
