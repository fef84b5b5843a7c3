// The one-number-service part of a CSTA information of kind 2 (from offset
// 8 of the record): the action, the one-number device offered again (empty
// when none), the device that reports the offer (the DN at which a call is
// re-offered) and the cause of the FAILED event of a re-offer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceAddress.h"

struct sCstaOnsInfoData
{
    int32_t m_onsAction;  // eOnsActionType: 0 make call, 1 offered, 2 re-offered
    sOndGenericAddressElement m_ond;
    cMsgSubDn m_reportingDevice;
    uint8_t m_rsvd150[2];
    int32_t m_onsCause;  // eCstaCause (the re-offer cause)
};
static_assert(offsetof(sCstaOnsInfoData, m_onsAction) == 0);
static_assert(offsetof(sCstaOnsInfoData, m_ond) == 4);
static_assert(offsetof(sCstaOnsInfoData, m_reportingDevice) == 134);
static_assert(offsetof(sCstaOnsInfoData, m_onsCause) == 152);
