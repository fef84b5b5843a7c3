// Room of what a dialog keeps only for a while, the 2xx to an INVITE until
// its ACK and the answer data of an unanswered INVITE: held in blocks of the
// store's overflow pool while kept, read back whole at the largest size,
// every block given back when the kept copy is dropped, when the dialog is
// destroyed and when a pool frees the element, and nothing kept (no block
// lost) when the pool has no block to give.
#include "sipDialogBase.h"
#include "sipDialogHeld.h"
#include "sipDynShmDynStr.h"
#include "sipOverflowBlocksTest.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
class SipDialogKeptRoomTest : public cOverflowBlocksTest
{
protected:
    // A kept 2xx at the largest size the dialog keeps, every byte of it
    // set, so that a byte read from the wrong block shows.
    static sSipKeptInviteOk largestOk(int32_t cseq, char seed)
    {
        sSipKeptInviteOk k{};
        for (std::size_t i = 0; i < sizeof k.text; ++i)
            k.text[i] = static_cast<char>(seed + static_cast<char>(i % 53));
        k.text[sizeof k.text - 1] = '\0';
        std::memset(k.branch, 'b', sizeof k.branch - 1);
        std::memset(k.host, 'h', sizeof k.host - 1);
        k.cseq = cseq;
        k.port = 5070;
        k.transportType = 1;
        k.msgId = 200;
        k.length = static_cast<uint16_t>(sSipKeptInviteOk::TEXT_MAX - 1);
        return k;
    }
    static sSipTxAnswerData largestAnswer(char seed)
    {
        sSipTxAnswerData a{};
        for (std::size_t i = 0; i < sizeof a.text; ++i)
            a.text[i] = static_cast<char>(seed + static_cast<char>(i % 47));
        std::memset(a.branch, 'z', sizeof a.branch - 1);
        std::memset(a.cseq, '7', sizeof a.cseq - 1);
        std::memset(a.targetHost, 'h', sizeof a.targetHost - 1);
        a.targetPort = 5071;
        a.fromLength = 100;
        a.toLength = 100;
        a.viaCount = sSipTxAnswerData::MAX_VIAS;
        for (uint16_t& length : a.viaLength)
            length = 54;
        return a;
    }
    // Takes every free block of the pool but `leave`.
    static std::vector<cDynShmPtr> drain(int leave)
    {
        std::vector<cDynShmPtr> taken;
        while (freeBlocks() > leave)
        {
            cDynShmPtr block;
            OvflStrPool->Alloc(block);
            if (block.m_index < 0)
                break;
            taken.push_back(block);
        }
        return taken;
    }
    static void giveBack(std::vector<cDynShmPtr>& taken)
    {
        for (const cDynShmPtr& block : taken)
            EXPECT_EQ(OvflStrPool->Free(block), 0);
        taken.clear();
    }
};
}  // namespace

TEST_F(SipDialogKeptRoomTest, TheKeptValuesReadBackWholeAtTheirLargest)
{
    auto dialog = std::make_unique<cSipDialogBase>();
    EXPECT_FALSE(dialog->inviteOkKept());
    EXPECT_FALSE(dialog->inviteAnswerKept());
    const sSipKeptInviteOk ok = largestOk(3, 'a');
    const sSipTxAnswerData answer = largestAnswer('A');
    ASSERT_TRUE(dialog->m_keptInviteOk.keep(ok));
    ASSERT_TRUE(dialog->m_inviteAnswer.keep(answer));
    EXPECT_TRUE(dialog->inviteOkKept());
    EXPECT_TRUE(dialog->inviteAnswerKept());
    // 3,352 bytes in two blocks, 1,352 in one.
    EXPECT_EQ(dialog->m_keptInviteOk.blocks(), 2);
    EXPECT_EQ(dialog->m_inviteAnswer.blocks(), 1);
    EXPECT_EQ(freeBlocks(), m_freeBefore - 3);

    sSipKeptInviteOk okBack{};
    sSipTxAnswerData answerBack{};
    ASSERT_TRUE(dialog->m_keptInviteOk.load(okBack));
    ASSERT_TRUE(dialog->m_inviteAnswer.load(answerBack));
    EXPECT_EQ(std::memcmp(&okBack, &ok, sizeof ok), 0);
    EXPECT_EQ(std::memcmp(&answerBack, &answer, sizeof answer), 0);

    // A new 2xx (a re-INVITE's) replaces the one before in blocks of its
    // own: the blocks before go back.
    const sSipKeptInviteOk next = largestOk(4, 'k');
    ASSERT_TRUE(dialog->m_keptInviteOk.keep(next));
    EXPECT_EQ(freeBlocks(), m_freeBefore - 3);
    ASSERT_TRUE(dialog->m_keptInviteOk.load(okBack));
    EXPECT_EQ(std::memcmp(&okBack, &next, sizeof next), 0);
}

TEST_F(SipDialogKeptRoomTest, EveryBlockGoesBackInEachWayTheKeptCopyEnds)
{
    enum eEnd
    {
        eAcknowledged,
        eDestroyed,
        ePoolFree
    };
    struct sCase
    {
        const char* name;
        eEnd end;
    };
    const sCase cases[] = {
        {"the ACK drops the 2xx, the answer sent drops the answer data", eAcknowledged},
        {"the dialog destroyed", eDestroyed},
        {"the pool frees the element", ePoolFree},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto dialog = std::make_unique<cSipDialogBase>();
        ASSERT_TRUE(dialog->m_keptInviteOk.keep(largestOk(5, 'c')));
        ASSERT_TRUE(dialog->m_inviteAnswer.keep(largestAnswer('C')));
        ASSERT_EQ(freeBlocks(), m_freeBefore - 3);
        switch (c.end)
        {
        case eAcknowledged:
            // The ACK of another INVITE leaves the 2xx kept.
            dialog->inviteOkAcknowledged(4);
            EXPECT_TRUE(dialog->inviteOkKept());
            EXPECT_EQ(freeBlocks(), m_freeBefore - 3);
            dialog->inviteOkAcknowledged(5);
            dialog->inviteAnswerSent();
            EXPECT_FALSE(dialog->inviteOkKept());
            EXPECT_FALSE(dialog->inviteAnswerKept());
            break;
        case eDestroyed: dialog.reset(); break;
        case ePoolFree:
            cSipDialogBase::releasePooledTexts(dialog.get());
            EXPECT_FALSE(dialog->inviteOkKept());
            EXPECT_FALSE(dialog->inviteAnswerKept());
            break;
        }
        EXPECT_EQ(freeBlocks(), m_freeBefore);
    }
}

TEST_F(SipDialogKeptRoomTest, NothingIsKeptAndNoBlockLostWhenThePoolHasNone)
{
    // The 2xx needs two blocks: with one free it is not kept, and the one it
    // took goes back; with none, neither the 2xx nor the answer data.
    for (const int left : {1, 0})
    {
        SCOPED_TRACE(left);
        auto dialog = std::make_unique<cSipDialogBase>();
        // A value kept before the refusal is dropped with it: nothing half
        // kept, nothing stale.
        ASSERT_TRUE(dialog->m_keptInviteOk.keep(largestOk(1, 'd')));
        std::vector<cDynShmPtr> taken = drain(left);
        ASSERT_EQ(freeBlocks(), left);
        EXPECT_FALSE(dialog->m_keptInviteOk.keep(largestOk(2, 'e')));
        EXPECT_FALSE(dialog->inviteOkKept());
        sSipKeptInviteOk back{};
        EXPECT_FALSE(dialog->m_keptInviteOk.load(back));
        // The blocks of the value before came back to the pool.
        EXPECT_EQ(freeBlocks(), left + 2);
        giveBack(taken);
        taken = drain(0);
        EXPECT_FALSE(dialog->m_inviteAnswer.keep(largestAnswer('E')));
        EXPECT_FALSE(dialog->inviteAnswerKept());
        EXPECT_EQ(dialog->answerKeptInvite(200), 1);
        EXPECT_EQ(dialog->resendKeptInviteOk(), 1);
        giveBack(taken);
    }
}

TEST_F(SipDialogKeptRoomTest, TheDialogCarriesNoRoomForTheKeptMessages)
{
    // Only the block references stay in every dialog.
    EXPECT_LE(sizeof(cSipDialogHeld<sSipKeptInviteOk>), 8U);
    EXPECT_LE(sizeof(cSipDialogHeld<sSipTxAnswerData>), 4U);
    std::cout << "dialog element: " << sizeof(cSipDialogBase) << " bytes; kept 2xx held in "
              << cSipDialogHeld<sSipKeptInviteOk>::BLOCKS << " overflow blocks, INVITE answer data in "
              << cSipDialogHeld<sSipTxAnswerData>::BLOCKS << "\n";
}
