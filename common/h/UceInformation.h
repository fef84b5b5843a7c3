// INFORMATION: cUceInformation.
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

#include <string_view>
#include "UceText.h"

// m_featureType: kind of the information. The CSTA side reads the same word
// as "1 cell-capability report, 2 device status report"; the two readings
// share the values 1 and 2, so a receiver tells them apart by the sender.
enum eUceInformationKind : int32_t
{
    UCE_INFO_KEYSET = 1,        // also cell-capability report
    UCE_INFO_PICKUP_GROUP = 2,  // also device status report
    UCE_INFO_HOT_DESKING = 4,
    UCE_INFO_CONTACTS = 5,      // several contacts of an INVITE
};

// INFORMATION kind 1 (keyset), from message offset 120.
struct sUceInfoKeyset
{
    int32_t m_contactState;
    int32_t m_kiEvent;  // 7 release, 8 alerting
    // 1: the device takes the remote-control "talk" event (with bit 0x80 of
    // m_allowEvent); position chosen by this library.
    int32_t m_talkIndication;
    // eKiType of the call (0 normal, 1 conference); position chosen by this
    // library.
    int32_t m_kiType;
    cMsgSubDn m_selectedDn;
    cMsgSubDn m_primeDn;
    int32_t m_allowEvent;
    // Dialog state of a device's keyset report (4, trying); position chosen
    // by this library.
    int32_t m_dialogState;
};
static_assert(sizeof(sUceInfoKeyset) == 56);
static_assert(std::is_standard_layout_v<sUceInfoKeyset>);
static_assert(offsetof(sUceInfoKeyset, m_contactState) == 0);
static_assert(offsetof(sUceInfoKeyset, m_kiEvent) == 4);
static_assert(offsetof(sUceInfoKeyset, m_talkIndication) == 8);
static_assert(offsetof(sUceInfoKeyset, m_kiType) == 12);
static_assert(offsetof(sUceInfoKeyset, m_selectedDn) == 16);
static_assert(offsetof(sUceInfoKeyset, m_primeDn) == 32);
static_assert(offsetof(sUceInfoKeyset, m_allowEvent) == 48);
static_assert(offsetof(sUceInfoKeyset, m_dialogState) == 52);

// A list of 32-byte DNs (count + 71 entries).
struct sDnList
{
    uint32_t m_count;  // 0..71
    char m_dn[2272];

    static constexpr uint32_t kMaxEntries = 71;
    static constexpr uint32_t kEntrySize = 32;
    std::string_view dn(uint32_t i) const { return i < kMaxEntries && i < m_count ? uceGetText(m_dn + i * kEntrySize, kEntrySize) : std::string_view(); }
};
static_assert(sizeof(sDnList) == 2276);
static_assert(std::is_standard_layout_v<sDnList>);
static_assert(offsetof(sDnList, m_count) == 0);
static_assert(offsetof(sDnList, m_dn) == 4);

// INFORMATION kind 2 (pickup group / device status), from message offset 120.
struct sUceInfoPickupGroup
{
    int32_t m_dialogState;  // eDialogState
    int32_t m_bgId;
    int32_t m_pickupGroupId;
    sCisDisplayInfo m_callingDisplay;
    sCisDisplayInfo m_calledDisplay;
    sDnList m_dnList;
};
static_assert(sizeof(sUceInfoPickupGroup) == 2768);
static_assert(std::is_standard_layout_v<sUceInfoPickupGroup>);
static_assert(offsetof(sUceInfoPickupGroup, m_dialogState) == 0);
static_assert(offsetof(sUceInfoPickupGroup, m_bgId) == 4);
static_assert(offsetof(sUceInfoPickupGroup, m_pickupGroupId) == 8);
static_assert(offsetof(sUceInfoPickupGroup, m_callingDisplay) == 12);
static_assert(offsetof(sUceInfoPickupGroup, m_calledDisplay) == 252);
static_assert(offsetof(sUceInfoPickupGroup, m_dnList) == 492);

// INFORMATION kind 4 (hot desking), from message offset 120.
struct sUceInfoHotDesking
{
    int32_t m_hotDeskingStatus;  // 111: hot desking invoked
    // Keyset subtype (4, 7, 9, 10); in a hot-desking report its first byte
    // (message byte 124) marks m_number as the user's display number.
    int32_t m_subtype;
    uint8_t m_rsvd8[2];
    char m_number[32];
    uint8_t m_rsvd42[208];
    char m_hotDeskingNumber[32];
    uint8_t m_rsvd282[2];
};
static_assert(sizeof(sUceInfoHotDesking) == 284);
static_assert(std::is_standard_layout_v<sUceInfoHotDesking>);
static_assert(offsetof(sUceInfoHotDesking, m_hotDeskingStatus) == 0);
static_assert(offsetof(sUceInfoHotDesking, m_subtype) == 4);
static_assert(offsetof(sUceInfoHotDesking, m_number) == 10);
static_assert(offsetof(sUceInfoHotDesking, m_hotDeskingNumber) == 250);

// INFORMATION kind 5 (several contacts of an INVITE), from message offset 120.
struct sUceInfoContacts
{
    int32_t m_contactState;  // 1 ringing, 2 busy
    cMsgHostAddressPort m_contactAddress;
    uint8_t m_rsvd74[2];
    int32_t m_cause;  // 17
    int32_t m_sipResponse;  // 486
    uint8_t m_mobileFlags;  // bit 0: mobile client without cellular leg
    uint8_t m_rsvd85[3];
};
static_assert(sizeof(sUceInfoContacts) == 88);
static_assert(std::is_standard_layout_v<sUceInfoContacts>);
static_assert(offsetof(sUceInfoContacts, m_contactState) == 0);
static_assert(offsetof(sUceInfoContacts, m_contactAddress) == 4);
static_assert(offsetof(sUceInfoContacts, m_cause) == 76);
static_assert(offsetof(sUceInfoContacts, m_sipResponse) == 80);
static_assert(offsetof(sUceInfoContacts, m_mobileFlags) == 84);

// The kind-dependent part of an INFORMATION (message offsets 120..2887).
struct uUceInformationData
{
    union
    {
        uint8_t m_raw[2768];
        sUceInfoKeyset m_keyset;
        sUceInfoPickupGroup m_pickupGroup;
        sUceInfoHotDesking m_hotDesking;
        sUceInfoContacts m_contacts;
    };
};
static_assert(sizeof(uUceInformationData) == 2768);
static_assert(std::is_standard_layout_v<uUceInformationData>);
static_assert(offsetof(uUceInformationData, m_raw) == 0);
static_assert(offsetof(uUceInformationData, m_keyset) == 0);
static_assert(offsetof(uUceInformationData, m_pickupGroup) == 0);
static_assert(offsetof(uUceInformationData, m_hotDesking) == 0);
static_assert(offsetof(uUceInformationData, m_contacts) == 0);

// INFORMATION (type 17): 2892 bytes + tunnelled data.
struct cUceInformation
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;
    int32_t m_featureType;  // 1 keyset, 2 pickup group, 4 hot desking, 5 several contacts
    uUceInformationData m_data;
    uint32_t m_pduLength;
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_INFORMATION;
    static constexpr uint32_t kPduLengthOffset = 2888;
    static constexpr uint32_t kPduOffset = 2892;
    // Sent length: 2892 + PDU length, rounded up to a multiple of 4. This is
    // the "2888 + PDU length + 4" of getMsgSize: counted from the length word
    // at 2888 it is the +4 rule of SETUP / ANSWER / MEDIAINFO, counted from
    // the area at 2892 it is the +0 rule; both give the same number.
    static constexpr uint32_t kFixedLength = 2892;
    cUceInformation()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    uint32_t getMsgSize() const { return sendLength(); }  // 2888 + PDU length + 4, rounded up
};
static_assert(sizeof(cUceInformation) == 6392);
static_assert(std::is_standard_layout_v<cUceInformation>);
static_assert(offsetof(cUceInformation, m_smType) == 112);
static_assert(offsetof(cUceInformation, m_featureType) == 116);
static_assert(offsetof(cUceInformation, m_data) == 120);
static_assert(offsetof(cUceInformation, m_pduLength) == 2888);
static_assert(offsetof(cUceInformation, m_pduInfo) == 2892);
