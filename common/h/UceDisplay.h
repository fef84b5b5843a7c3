// Number, name, display and party records carried in call-engine messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "UceAddress.h"
#include "UceBaseMsg.h"

// Bits of sSynchronizationData::flags.
constexpr uint8_t SYNC_FLAG_PARTNER_EXTERNAL = 0x01;   // isPartnerExternal
constexpr uint8_t SYNC_FLAG_CT_ALERTING = 0x02;        // ctAlerting
constexpr uint8_t SYNC_FLAG_SIDE = 0x04;
constexpr uint8_t SYNC_FLAG_E911_PSAP_CALL = 0x08;     // isE911PSAPCall
constexpr uint8_t SYNC_FLAG_E911_PSAP_CALLER = 0x10;   // isE911PSAPCaller

// A displayed number (44 bytes).
struct sCisNumInfo
{
    union
    {
        uint8_t m_priv;
        uint8_t restrictedNumberIndication;
    };
    union
    {
        uint8_t m_outOfArea;
        uint8_t outOfAreaUnavailable;
    };
    union
    {
        cMsgPubDn m_number;
        cMsgPubDn displayNumber;
    };
    uint8_t m_rsvd33[3];
    int32_t m_noa;  // eGenericPartyNOA
    int32_t m_numberingPlan;  // eNumberingPlan
};
static_assert(sizeof(sCisNumInfo) == 44);
static_assert(std::is_standard_layout_v<sCisNumInfo>);
static_assert(offsetof(sCisNumInfo, m_priv) == 0);
static_assert(offsetof(sCisNumInfo, restrictedNumberIndication) == 0);
static_assert(offsetof(sCisNumInfo, m_outOfArea) == 1);
static_assert(offsetof(sCisNumInfo, outOfAreaUnavailable) == 1);
static_assert(offsetof(sCisNumInfo, m_number) == 2);
static_assert(offsetof(sCisNumInfo, displayNumber) == 2);
static_assert(offsetof(sCisNumInfo, m_noa) == 36);
static_assert(offsetof(sCisNumInfo, m_numberingPlan) == 40);

// A displayed name (63 bytes).
struct sCisNameInfo
{
    uint8_t m_priv;
    uint8_t m_outOfArea;
    union  // NUL-terminated, at most 60 characters
    {
        char m_name[61];
        char displayNameCharacters[61];
    };
};
static_assert(sizeof(sCisNameInfo) == 63);
static_assert(std::is_standard_layout_v<sCisNameInfo>);
static_assert(offsetof(sCisNameInfo, m_priv) == 0);
static_assert(offsetof(sCisNameInfo, m_outOfArea) == 1);
static_assert(offsetof(sCisNameInfo, m_name) == 2);
static_assert(offsetof(sCisNameInfo, displayNameCharacters) == 2);

// Display information of a party (240 bytes; 239 meaningful, one padding byte).
struct sCisDisplayInfo
{
    uint8_t m_numberPresent;
    uint8_t m_namePresent;
    uint8_t sipUriInfoIncluded;
    uint8_t m_rsvd3[1];
    union
    {
        sCisNumInfo m_numInfo;
        sCisNumInfo cisNumInfo;
    };
    union
    {
        sCisNameInfo m_nameInfo;
        sCisNameInfo cisNameInfo;
    };
    cMsgSipUri m_sipUri;
    uint8_t m_rsvd239[1];

    // Clears the record and marks number and name "out of area" (bytes 5 and 49).
    void init() { std::memset(this, 0, sizeof *this); m_numInfo.m_outOfArea = 1; m_nameInfo.m_outOfArea = 1; }
    // The SIP URI when one is included, else the number.
    std::string_view getDnUri() const { return sipUriInfoIncluded ? m_sipUri.getUri() : m_numInfo.m_number.getDn(); }
};
static_assert(sizeof(sCisDisplayInfo) == 240);
static_assert(std::is_standard_layout_v<sCisDisplayInfo>);
static_assert(offsetof(sCisDisplayInfo, m_numberPresent) == 0);
static_assert(offsetof(sCisDisplayInfo, m_namePresent) == 1);
static_assert(offsetof(sCisDisplayInfo, sipUriInfoIncluded) == 2);
static_assert(offsetof(sCisDisplayInfo, m_numInfo) == 4);
static_assert(offsetof(sCisDisplayInfo, cisNumInfo) == 4);
static_assert(offsetof(sCisDisplayInfo, m_nameInfo) == 48);
static_assert(offsetof(sCisDisplayInfo, cisNameInfo) == 48);
static_assert(offsetof(sCisDisplayInfo, m_sipUri) == 111);

// The engine's number record (80 bytes).
struct sUceNumberInfo
{
    sCisNumInfo m_numInfo;  // number element; DN at 2
    int32_t m_bgId;  // business-group id, -1 none
    int32_t m_npId;  // numbering-plan id
    int32_t m_endpointId;  // -1 none
    sCommonContextId m_cstaUniqueId;  // valid when its type is 55
    int32_t m_flags;

    void init() { std::memset(this, 0, sizeof *this); m_numInfo.m_outOfArea = 1; m_bgId = -1; m_endpointId = -1; }
};
static_assert(sizeof(sUceNumberInfo) == 80);
static_assert(std::is_standard_layout_v<sUceNumberInfo>);
static_assert(offsetof(sUceNumberInfo, m_numInfo) == 0);
static_assert(offsetof(sUceNumberInfo, m_bgId) == 44);
static_assert(offsetof(sUceNumberInfo, m_npId) == 48);
static_assert(offsetof(sUceNumberInfo, m_endpointId) == 52);
static_assert(offsetof(sUceNumberInfo, m_cstaUniqueId) == 56);
static_assert(offsetof(sUceNumberInfo, m_flags) == 76);

// The engine's display record (272 bytes).
struct sUceDisplayInfo
{
    sUceNumberInfo m_number;
    sCisNameInfo m_name;  // out-of-area mark at byte 81
    cMsgSipUri m_sipUri;  // ends at 271; byte 271 is padding
    uint8_t m_rsvd271[1];

    void init() { std::memset(this, 0, sizeof *this); m_number.init(); m_name.m_outOfArea = 1; }
};
static_assert(sizeof(sUceDisplayInfo) == 272);
static_assert(std::is_standard_layout_v<sUceDisplayInfo>);
static_assert(offsetof(sUceDisplayInfo, m_number) == 0);
static_assert(offsetof(sUceDisplayInfo, m_name) == 80);
static_assert(offsetof(sUceDisplayInfo, m_sipUri) == 143);

// An associated device (212 bytes).
struct sAssociatedDevice
{
    int32_t m_type;  // 0 none; 1, 3 one-number device; 2, 5, 6 a number
    sUceNumberInfo m_number;
    cMsgSipUri m_uri;

    void init() { std::memset(this, 0, sizeof *this); m_number.init(); }
    bool isOnd() const { return m_type == 1 || m_type == 3; }
    std::string_view getDnUri() const { return m_uri.isNull() ? m_number.m_numInfo.m_number.getDn() : m_uri.getUri(); }
};
static_assert(sizeof(sAssociatedDevice) == 212);
static_assert(std::is_standard_layout_v<sAssociatedDevice>);
static_assert(offsetof(sAssociatedDevice, m_type) == 0);
static_assert(offsetof(sAssociatedDevice, m_number) == 4);
static_assert(offsetof(sAssociatedDevice, m_uri) == 84);

// Original calling party information (788 bytes).
struct sOrigCallingPartyInfo
{
    cMsgSubDn m_selectedDn;
    cMsgSubDn m_primeDn;
    sUceDisplayInfo m_internalDisplay;
    sUceDisplayInfo m_externalDisplay;
    sAssociatedDevice m_associatedDevice;
};
static_assert(sizeof(sOrigCallingPartyInfo) == 788);
static_assert(std::is_standard_layout_v<sOrigCallingPartyInfo>);
static_assert(offsetof(sOrigCallingPartyInfo, m_selectedDn) == 0);
static_assert(offsetof(sOrigCallingPartyInfo, m_primeDn) == 16);
static_assert(offsetof(sOrigCallingPartyInfo, m_internalDisplay) == 32);
static_assert(offsetof(sOrigCallingPartyInfo, m_externalDisplay) == 304);
static_assert(offsetof(sOrigCallingPartyInfo, m_associatedDevice) == 576);

// One side's party data exchanged with its partner (1448 bytes).
struct sSynchronizationData
{
    cMsgSubDn selectedDn;
    cMsgSubDn primeDn;
    uint32_t classMarks;  // sClassmarks bits
    int32_t assocEpid;
    int32_t smType;  // eUceSignalingManager
    sUceDisplayInfo internalDisplay;
    sUceDisplayInfo externalDisplay;
    sAssociatedDevice associatedDevice;
    uint8_t m_rsvd800[36];
    cMsgHostAddressPort partySubaddress;  // 70 bytes + 2 padding
    uint8_t m_rsvd906[2];
    char tracedId[65];
    uint8_t m_rsvd973[3];
    int32_t langID;
    int32_t userAgentType;
    char resourcePriorityNetworkDomain[16];
    char resourcePriorityDomain[8];
    int32_t resourcePriority;
    uint8_t m_rsvd1012[304];
    uint8_t flags;  // SYNC_FLAG_* bits
    uint8_t m_rsvd1317[3];
    int32_t m_impactLevel;
    uint8_t m_rsvd1324[124];
};
static_assert(sizeof(sSynchronizationData) == 1448);
static_assert(std::is_standard_layout_v<sSynchronizationData>);
static_assert(offsetof(sSynchronizationData, selectedDn) == 0);
static_assert(offsetof(sSynchronizationData, primeDn) == 16);
static_assert(offsetof(sSynchronizationData, classMarks) == 32);
static_assert(offsetof(sSynchronizationData, assocEpid) == 36);
static_assert(offsetof(sSynchronizationData, smType) == 40);
static_assert(offsetof(sSynchronizationData, internalDisplay) == 44);
static_assert(offsetof(sSynchronizationData, externalDisplay) == 316);
static_assert(offsetof(sSynchronizationData, associatedDevice) == 588);
static_assert(offsetof(sSynchronizationData, partySubaddress) == 836);
static_assert(offsetof(sSynchronizationData, tracedId) == 908);
static_assert(offsetof(sSynchronizationData, langID) == 976);
static_assert(offsetof(sSynchronizationData, userAgentType) == 980);
static_assert(offsetof(sSynchronizationData, resourcePriorityNetworkDomain) == 984);
static_assert(offsetof(sSynchronizationData, resourcePriorityDomain) == 1000);
static_assert(offsetof(sSynchronizationData, resourcePriority) == 1008);
static_assert(offsetof(sSynchronizationData, flags) == 1316);
static_assert(offsetof(sSynchronizationData, m_impactLevel) == 1320);
