// Half-call release record.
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

// Half-call release record (type 36): 116 bytes.
struct cUceHalfCallRelease
{
    UCE_BASE_MSG_MEMBERS
    uint8_t m_halfCallRef[16];
    char m_releasingPartyNumber[20];
    int32_t m_trunkId;
    int32_t m_trunkMember;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_HALF_CALL_RELEASE;
    static constexpr uint32_t kFixedLength = 116;
    cUceHalfCallRelease()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
static_assert(sizeof(cUceHalfCallRelease) == 116);
static_assert(std::is_standard_layout_v<cUceHalfCallRelease>);
static_assert(offsetof(cUceHalfCallRelease, m_halfCallRef) == 72);
static_assert(offsetof(cUceHalfCallRelease, m_releasingPartyNumber) == 88);
static_assert(offsetof(cUceHalfCallRelease, m_trunkId) == 108);
static_assert(offsetof(cUceHalfCallRelease, m_trunkMember) == 112);
