// CSTA information set-mask accessors and the encapsulated items of a call-management information.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UceCmsInfo.h"
#include "UceCsta.h"

namespace {

TEST(UceCsta, GettersAnswerOnlyForMembersThatWereSet)
{
    cCstaInformation info;
    EXPECT_EQ(info.m_messageId, UCE_MSGTYPE_CSTA_INFO);
    sCommonContextId ctx{};
    int32_t side = -1;
    sCstaInfoData data{};
    EXPECT_FALSE(info.getsourceContext(ctx));
    EXPECT_FALSE(info.getcallSide(side));
    EXPECT_FALSE(info.getCstaInfoData(data));

    sCommonContextId source{};
    source.contextName[0] = 0xA0;
    source.contextType = UCE_CONTEXT_TYPE_CSTA;
    info.setsourceContext(source);
    info.setcallSide(0);  // side 0 is a value, not "unset"
    data.m_CstaInfoType = CSTAINFO_TYPE_CALL_TRANSFER;
    data.m_side = 1;
    data.m_data[0] = CT_ACTION_BLIND_TRANSFER_FAIL;
    info.setCstaInfoData(data);
    EXPECT_EQ(info.m_setMask, UCE_CSTA_SET_SOURCE_CONTEXT | UCE_CSTA_SET_CALL_SIDE | UCE_CSTA_SET_INFO_DATA);

    ASSERT_TRUE(info.getsourceContext(ctx));
    EXPECT_EQ(ctx.contextName[0], 0xA0);
    ASSERT_TRUE(info.getcallSide(side));
    EXPECT_EQ(side, 0);
    sCstaInfoData read{};
    ASSERT_TRUE(info.getCstaInfoData(read));
    EXPECT_EQ(read.m_CstaInfoType, CSTAINFO_TYPE_CALL_TRANSFER);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(bytes[84], CSTAINFO_TYPE_CALL_TRANSFER);  // record at 84
    EXPECT_EQ(bytes[92], CT_ACTION_BLIND_TRANSFER_FAIL); // kind data from 84 + 8

    cCstaBaseMsg base;
    base.settraceId(0xFFFFFFFFu);
    EXPECT_EQ(base.m_setMask, UCE_CSTA_SET_TRACE_ID);
    EXPECT_EQ(static_cast<uint32_t>(base.m_traceId), 0xFFFFFFFFu);
}

TEST(UceCms, ItemsAreFoundByKindAndBoundedByTheArea)
{
    cUceCmsInfo cms;
    const char event[] = "event-bytes";
    const uint8_t sync[3] = {1, 2, 3};
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_SYNC_DATA, sync, sizeof sync, cms.m_items));
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, event, sizeof event, cms.m_items));
    uint32_t length = 0;
    const void* found = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(length, sizeof event);
    EXPECT_STREQ(static_cast<const char*>(found), "event-bytes");
    EXPECT_EQ(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_MESSAGE, cms.m_items), nullptr);

    // A lying length in the first item ends the search, it is never followed.
    cUceCmsInfo lying = cms;
    const uint32_t huge = UCE_CMS_ITEMS_SIZE;
    std::memcpy(lying.m_items + 4, &huge, 4);
    EXPECT_EQ(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, lying.m_items), nullptr);
    EXPECT_FALSE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_MESSAGE, "x", 1, lying.m_items));

    // An item that does not fit is refused and the area stays as it was.
    cUceCmsInfo full;
    const std::vector<uint8_t> big(UCE_CMS_ITEMS_SIZE - 8);
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_MESSAGE, big.data(), static_cast<uint32_t>(big.size()),
                                                  full.m_items));
    EXPECT_FALSE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_EVENT, "x", 1, full.m_items));
    EXPECT_NE(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_MESSAGE, full.m_items), nullptr);
    EXPECT_EQ(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, full.m_items), nullptr);
}

} // namespace
