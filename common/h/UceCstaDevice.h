// Device and call-id records carried in CSTA events and responses and kept
// in the per-call CSTA record. Both the CSTA plug-in and the CSTA signalling
// manager read them, so their layouts are fixed here byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceDisplay.h"
#include "UceRecords.h"

// One device-role entry (476 bytes).
struct sCstaDeviceInfo
{
    int32_t infoAvailability;  // 1: the entry holds a device
    uint8_t m_isCstaUID;       // 1: uKeyOrUID holds cstaUID, 0: primeDn
    cMsgPubDn deviceID;        // DN, empty for a URI-only device
    char FQN[32];              // fully qualified number of deviceID
    sCisDisplayInfo m_display; // number, name and SIP URI with presence bytes
    sOndGenericAddressElement OND;
    uint8_t m_rsvd438[2];
    union
    {
        char primeDn[32];          // keyset prime DN (FQN where known)
        sCommonContextId cstaUID;  // CSTA unique id of the device's call
    } uKeyOrUID;
    uint8_t m_rsvd472[4];

    void init() { std::memset(this, 0, sizeof *this); }
    // No DN and no SIP URI.
    bool dnUriIsNull() const { return deviceID.m_dn[0] == '\0' && m_display.sipUriInfoIncluded != 1; }
    // The entry's address: empty for a null entry; the SIP URI when there
    // is no FQN and a URI is present; else the FQN when asked for; else the DN.
    std::string_view getDnUri(bool preferFqn) const
    {
        if (dnUriIsNull())
            return {};
        std::string_view fqn = uceGetText(FQN, sizeof FQN);
        if (fqn.empty() && m_display.sipUriInfoIncluded)
            return m_display.m_sipUri.getUri();
        if (preferFqn)
            return fqn;
        return deviceID.getDn();
    }
};
static_assert(sizeof(sCstaDeviceInfo) == 476);
static_assert(std::is_standard_layout_v<sCstaDeviceInfo>);
static_assert(offsetof(sCstaDeviceInfo, m_isCstaUID) == 4);
static_assert(offsetof(sCstaDeviceInfo, deviceID) == 5);
static_assert(offsetof(sCstaDeviceInfo, FQN) == 36);
static_assert(offsetof(sCstaDeviceInfo, m_display) == 68);
static_assert(offsetof(sCstaDeviceInfo, OND) == 308);
static_assert(offsetof(sCstaDeviceInfo, uKeyOrUID) == 440);

// The routing-service device of an event: DN and FQN (64 bytes).
struct sCrsDeviceInfo
{
    cMsgPubDn m_dn;
    char m_fqn[32];
    uint8_t m_rsvd63;
};
static_assert(sizeof(sCrsDeviceInfo) == 64);
static_assert(std::is_standard_layout_v<sCrsDeviceInfo>);

// The call id reported to applications: the 16 name bytes of a call's
// context id.
struct sReportedCallId
{
    uint8_t m_callId[16];

    bool isZero() const
    {
        for (uint8_t b : m_callId)
            if (b != 0)
                return false;
        return true;
    }
};
static_assert(sizeof(sReportedCallId) == 16);

