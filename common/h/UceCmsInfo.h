// Call-management information: cUceCmsInfo.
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

// m_indication.
enum eCmsIndication : int32_t
{
    CMS_IND_MWCI_INFO = 2,
    CMS_IND_CSTA_INFO = 3,
    CMS_IND_PROGRESSB = 4,
    CMS_IND_UCE_INFORMATION = 5,
};

// Call-management information (type 37): 16088 bytes.
struct cUceCmsInfo
{
    UCE_BASE_MSG_MEMBERS
    uint8_t m_cmsHead[16];
    int32_t m_indication;  // eCmsIndication
    union  // the source context of the information
    {
        sCommonContextId m_sourceContextId;
        sCommonContextId m_pathReplacementSource;
    };
    uint8_t m_rsvd112[4];
    sCommonContextId m_cmsContextId;  // CMS context / call id
    uint8_t m_rsvd136[4];
    int32_t activeSide;
    uint8_t m_items[15944];  // encapsulated items (encapUtility)

    static constexpr int32_t kMessageType = UCE_MSGTYPE_CMS_INFO;
    static constexpr uint32_t kFixedLength = 16088;
    cUceCmsInfo()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
static_assert(sizeof(cUceCmsInfo) == 16088);
static_assert(std::is_standard_layout_v<cUceCmsInfo>);
static_assert(offsetof(cUceCmsInfo, m_cmsHead) == 72);
static_assert(offsetof(cUceCmsInfo, m_indication) == 88);
static_assert(offsetof(cUceCmsInfo, m_pathReplacementSource) == 92);
static_assert(offsetof(cUceCmsInfo, m_cmsContextId) == 116);
static_assert(offsetof(cUceCmsInfo, m_sourceContextId) == 92);
static_assert(offsetof(cUceCmsInfo, activeSide) == 140);
static_assert(offsetof(cUceCmsInfo, m_items) == 144);

// The encapsulated items of a call-management information (bytes 144..16087).
// Coding chosen by this library (producer and consumers are in this system):
// items back to back from the start of the area, each a u32 kind (1 message,
// 2 event, 4 synchronisation data, 5 and 6 display records), a u32 data
// length and the data, padded to a multiple of 4; a kind of 0 ends the list.
// An event item (kind 2) holds the event's u32 id followed by its data area.
// Reads are bounded by the 15944-byte area.
constexpr uint32_t UCE_CMS_ITEMS_SIZE = 15944;
constexpr uint32_t UCE_CMS_ITEM_MESSAGE = 1;
constexpr uint32_t UCE_CMS_ITEM_EVENT = 2;
constexpr uint32_t UCE_CMS_ITEM_SYNC_DATA = 4;
constexpr uint32_t UCE_CMS_ITEM_DISPLAY_1 = 5;
constexpr uint32_t UCE_CMS_ITEM_DISPLAY_2 = 6;

struct encapUtility
{
    // The data of the first item of `kind` in the area (UCE_CMS_ITEMS_SIZE
    // bytes at `area`), or null when there is none or the list is damaged.
    // `length` (optional) receives the data length.
    static const void* getEncapsulatedItemData(uint32_t kind, const void* area, uint32_t* length = nullptr)
    {
        if (area == nullptr || kind == 0)
            return nullptr;
        const uint8_t* p = static_cast<const uint8_t*>(area);
        uint32_t pos = 0;
        while (UCE_CMS_ITEMS_SIZE - pos >= 8)
        {
            uint32_t itemKind = 0, itemLength = 0;
            std::memcpy(&itemKind, p + pos, 4);
            std::memcpy(&itemLength, p + pos + 4, 4);
            if (itemKind == 0 || itemLength > UCE_CMS_ITEMS_SIZE - pos - 8)
                return nullptr;
            if (itemKind == kind)
            {
                if (length)
                    *length = itemLength;
                return p + pos + 8;
            }
            pos += 8 + uceRound4(itemLength);
            if (pos > UCE_CMS_ITEMS_SIZE)
                return nullptr;
        }
        return nullptr;
    }
    // Appends an item to the area (the writer's side of the coding above).
    // False, and the area unchanged, when it does not fit.
    static bool addEncapsulatedItem(uint32_t kind, const void* data, uint32_t length, void* area)
    {
        if (area == nullptr || kind == 0 || (length > 0 && data == nullptr))
            return false;
        uint8_t* p = static_cast<uint8_t*>(area);
        uint32_t pos = 0;
        while (UCE_CMS_ITEMS_SIZE - pos >= 8)
        {
            uint32_t itemKind = 0, itemLength = 0;
            std::memcpy(&itemKind, p + pos, 4);
            if (itemKind == 0)
                break;
            std::memcpy(&itemLength, p + pos + 4, 4);
            if (itemLength > UCE_CMS_ITEMS_SIZE - pos - 8)
                return false;
            pos += 8 + uceRound4(itemLength);
            if (pos > UCE_CMS_ITEMS_SIZE)
                return false;
        }
        if (UCE_CMS_ITEMS_SIZE - pos < 8 || length > UCE_CMS_ITEMS_SIZE - pos - 8)
            return false;
        std::memcpy(p + pos, &kind, 4);
        std::memcpy(p + pos + 4, &length, 4);
        if (length)
            std::memcpy(p + pos + 8, data, length);
        const uint32_t end = pos + 8 + uceRound4(length);
        if (end + 4 <= UCE_CMS_ITEMS_SIZE)
            std::memset(p + end, 0, 4);  // ends the list
        return true;
    }
};
