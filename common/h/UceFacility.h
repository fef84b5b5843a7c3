// FACILITY: cUceFacility.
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

// The redirect DN read as text at 164: the digits of the party address at 160.
struct sUceFacilityRedirectDn
{
    uint8_t m_rsvd0[4];
    cMsgPubDn m_dn;  // at message offset 164
    uint8_t m_rsvd35[169];
};
static_assert(sizeof(sUceFacilityRedirectDn) == 204);
static_assert(std::is_standard_layout_v<sUceFacilityRedirectDn>);
static_assert(offsetof(sUceFacilityRedirectDn, m_dn) == 4);

// FACILITY (type 9): 644 bytes + tunnelled data.
struct cUceFacility
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;
    int32_t m_notificationIndicator;  // eNotificationIndicator
    int32_t m_index;  // exchange id
    sClassmarks m_classMarks;
    sGIDData m_gidData;
    sTIDData m_tidData;
    union  // party address (redirection number of a ctComplete, connected address of a ctActive); its digits at 164 are the redirect DN
    {
        sUceOrigAddressElement m_partyAddress;
        sUceFacilityRedirectDn m_redirectDn;
    };
    int32_t m_callStatus;  // 0 answered, 1 alerting
    int32_t m_facilityCallInfoType;  // eFacilityCallInfoType
    int32_t m_responseCode;  // <= 0: a request; a 16-bit reader of 372 sees the same low half
    int32_t m_reasonValue;  // position chosen by this library
    uint8_t m_rsvd380[260];
    union
    {
        uint32_t m_protocolDataLength;
        uint32_t m_pduLength;
    };
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_FACILITY;
    static constexpr uint32_t kPduLengthOffset = 640;
    static constexpr uint32_t kPduOffset = 644;
    // Sent length: 644 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 644;
    cUceFacility()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
};
static_assert(sizeof(cUceFacility) == 4144);
static_assert(std::is_standard_layout_v<cUceFacility>);
static_assert(offsetof(cUceFacility, m_smType) == 112);
static_assert(offsetof(cUceFacility, m_notificationIndicator) == 116);
static_assert(offsetof(cUceFacility, m_index) == 120);
static_assert(offsetof(cUceFacility, m_classMarks) == 124);
static_assert(offsetof(cUceFacility, m_gidData) == 128);
static_assert(offsetof(cUceFacility, m_tidData) == 144);
static_assert(offsetof(cUceFacility, m_partyAddress) == 160);
static_assert(offsetof(cUceFacility, m_redirectDn) == 160);  // text at 164
static_assert(offsetof(cUceFacility, m_callStatus) == 364);
static_assert(offsetof(cUceFacility, m_facilityCallInfoType) == 368);
static_assert(offsetof(cUceFacility, m_responseCode) == 372);
static_assert(offsetof(cUceFacility, m_reasonValue) == 376);
static_assert(offsetof(cUceFacility, m_protocolDataLength) == 640);
static_assert(offsetof(cUceFacility, m_pduLength) == 640);
static_assert(offsetof(cUceFacility, m_pduInfo) == 644);
