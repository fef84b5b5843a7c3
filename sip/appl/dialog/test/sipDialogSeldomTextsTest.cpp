// The texts few dialogs hold (a transfer-to participant's recording data,
// the remote target URI of the partner exchange): held in one overflow
// block of the store only while one is set, read back as set, refused or cut
// as each setter says, the block given back in every way the dialog ends or
// is set up again, and the remote target URI carried through the partner
// exchange.
#include "sipDialogBase.h"
#include "sipOverflowBlocksTest.h"
#include "sipSyncItem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
class SipDialogSeldomTextsTest : public cOverflowBlocksTest
{
};

// The partner exchange's items, as the partner node sends them.
constexpr int16_t kTagKey = 10102;
constexpr int16_t kTagRemoteTargetUri = 25;

bool holds(const std::vector<char>& bytes, int length, std::string_view text)
{
    return std::string_view(bytes.data(), static_cast<std::size_t>(length)).find(text) != std::string_view::npos;
}
}  // namespace

TEST_F(SipDialogSeldomTextsTest, ATransferParticipantTakesOneBlockOnlyWhileSet)
{
    auto dialog = std::make_unique<cSipDialogBase>();
    EXPECT_FALSE(dialog->hasTransferTarget());
    EXPECT_EQ(dialog->getTransferTargetAddr(), "");
    EXPECT_EQ(freeBlocks(), m_freeBefore);

    dialog->setTransferTarget("aWQtb25l", "sip:4930555@192.0.2.10", "4930555");
    EXPECT_TRUE(dialog->hasTransferTarget());
    EXPECT_EQ(dialog->getTransferTargetId(), "aWQtb25l");
    EXPECT_EQ(dialog->getTransferTargetAddr(), "sip:4930555@192.0.2.10");
    EXPECT_EQ(dialog->getTransferTargetName(), "4930555");
    EXPECT_EQ(freeBlocks(), m_freeBefore - 1);

    // A second participant replaces the first in a block of its own.
    dialog->setTransferTarget("aWQtdHdv", "sip:4930666@192.0.2.11", "4930666");
    EXPECT_EQ(dialog->getTransferTargetAddr(), "sip:4930666@192.0.2.11");
    EXPECT_EQ(freeBlocks(), m_freeBefore - 1);

    // The dialog set up again for another call holds nothing.
    dialog->init();
    EXPECT_FALSE(dialog->hasTransferTarget());
    EXPECT_EQ(dialog->getTransferTargetAddr(), "");
    EXPECT_EQ(freeBlocks(), m_freeBefore);
}

TEST_F(SipDialogSeldomTextsTest, TooLongTextsAreRefusedBySetAndCutByKeep)
{
    const std::string longUri = "sip:" + std::string(300, 'u') + "@192.0.2.12";
    const std::string longNumber(80, '5');
    {
        SCOPED_TRACE("set refuses");
        auto dialog = std::make_unique<cSipDialogBase>();
        dialog->setTransferTarget("aWQ", longUri, "4930777");
        EXPECT_FALSE(dialog->hasTransferTarget());
        EXPECT_EQ(dialog->getTransferTargetId(), "");
        EXPECT_EQ(freeBlocks(), m_freeBefore);
        // A participant kept before stays as it was.
        dialog->setTransferTarget("aWQ", "sip:4930777@192.0.2.12", "4930777");
        dialog->setTransferTarget("aWQtbG9uZw", "sip:4930888@192.0.2.13", longNumber);
        EXPECT_EQ(dialog->getTransferTargetAddr(), "sip:4930777@192.0.2.12");
        EXPECT_EQ(dialog->getTransferTargetId(), "aWQ");
    }
    EXPECT_EQ(freeBlocks(), m_freeBefore);
    {
        SCOPED_TRACE("keep cuts");
        auto dialog = std::make_unique<cSipDialogBase>();
        dialog->keepTransferTarget("aWQtY3V0", longUri, longNumber);
        EXPECT_TRUE(dialog->hasTransferTarget());
        EXPECT_EQ(dialog->getTransferTargetId(), "aWQtY3V0");
        EXPECT_EQ(dialog->getTransferTargetAddr(), longUri.substr(0, SIP_DLG_URI_MAX));
        EXPECT_EQ(dialog->getTransferTargetName(), longNumber.substr(0, SIP_DLG_DN_MAX));
        EXPECT_EQ(freeBlocks(), m_freeBefore - 1);
    }
}

TEST_F(SipDialogSeldomTextsTest, TheBlockGoesBackWhenTheDialogIsDestroyedOrItsElementFreed)
{
    for (const bool poolFree : {false, true})
    {
        SCOPED_TRACE(poolFree ? "the pool frees the element" : "the dialog destroyed");
        auto dialog = std::make_unique<cSipDialogBase>();
        dialog->keepTransferTarget("aWQ", "sip:4930999@192.0.2.14", "4930999");
        ASSERT_EQ(freeBlocks(), m_freeBefore - 1);
        if (poolFree)
        {
            cSipDialogBase::releasePooledTexts(dialog.get());
            EXPECT_EQ(dialog->getTransferTargetAddr(), "");
        }
        else
        {
            dialog.reset();
        }
        EXPECT_EQ(freeBlocks(), m_freeBefore);
    }
}

TEST_F(SipDialogSeldomTextsTest, TheRemoteTargetUriGoesOnThroughThePartnerExchange)
{
    const char uri[] = "sip:far-end@192.0.2.15:5072;transport=udp";
    std::vector<char> items(256);
    cSyncItemWriter w(items.data(), static_cast<int>(items.size()));
    ASSERT_TRUE(w.str(kTagKey, "seldom-key", SIP_DLG_KEY_MAX + 1));
    ASSERT_TRUE(w.str(kTagRemoteTargetUri, uri, SIP_DLG_URI_MAX));
    const int itemsLength = static_cast<int>(w.cursor() - items.data());

    auto received = std::make_unique<cSipDialogBase>();
    ASSERT_TRUE(received->decodeItems(items.data(), itemsLength));
    EXPECT_EQ(freeBlocks(), m_freeBefore - 1);

    std::vector<char> out(static_cast<std::size_t>(cSipDialogBase::syncRoom()));
    char* cursor = out.data();
    int length = static_cast<int>(out.size());
    ASSERT_EQ(received->encode(cursor, length), 0);
    EXPECT_TRUE(holds(out, length, uri));

    // A dialog that never got one sends none.
    cSipDialogBase plain;
    std::vector<char> none(static_cast<std::size_t>(cSipDialogBase::syncRoom()));
    char* c = none.data();
    int l = static_cast<int>(none.size());
    ASSERT_EQ(plain.encode(c, l), 0);
    EXPECT_FALSE(holds(none, l, "far-end"));

    received.reset();
    EXPECT_EQ(freeBlocks(), m_freeBefore);
}
