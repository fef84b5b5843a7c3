// The working copy of the per-call CSTA record: a load copies the record, a
// store hands the copy's buffer over (no copy), the copy's changes reach a
// record only through a store, and a copied services context keeps its own.
#include <gtest/gtest.h>

#include "CstaContext.h"
#include "CstaPcData.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
int32_t storedState(const cServicesContext& ctx, int side)
{
    sCstaPcSpecificData record;
    ctx.getCstaPcData(&record);
    return record.m_side[side].m_currentState;
}

// Gives ctx a stored record whose side holds state: a load, the change, a store.
void storeState(cServicesContext& ctx, int side, int32_t state)
{
    CstaLoadRecord(&ctx);
    svc_data->m_side[side].m_currentState = state;
    CstaStoreRecord(&ctx);
}

class CstaRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedContext = UceRWcontext;
        UceRWcontext = nullptr;  // no current call
    }
    void TearDown() override
    {
        CstaLoadRecord(nullptr);  // the copy holds no record of these contexts
        UceRWcontext = m_savedContext;
    }
    cUceRWCallContext* m_savedContext = nullptr;
};
}  // namespace

TEST_F(CstaRecordTest, AStoreHandsTheCopyOverAndALoadCopiesAgain)
{
    cServicesContext call;
    CstaLoadRecord(&call);
    EXPECT_EQ(svc_data->m_side[0].m_currentState, 0) << "no record yet: all zero";
    svc_data->m_side[0].m_currentState = 5;
    EXPECT_FALSE(call.hasCstaPcData()) << "nothing stored before the store";
    CstaStoreRecord(&call);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(svc_data), call.cstaPcDataBuffer().get()) << "handed over, not copied";
    EXPECT_EQ(storedState(call, 0), 5);

    // A load works on a copy: changes without a store reach no record.
    CstaLoadRecord(&call);
    EXPECT_NE(reinterpret_cast<uint8_t*>(svc_data), call.cstaPcDataBuffer().get());
    EXPECT_EQ(svc_data->m_side[0].m_currentState, 5);
    svc_data->m_side[0].m_currentState = 7;
    EXPECT_EQ(storedState(call, 0), 5);
    CstaStoreRecord(&call);
    EXPECT_EQ(storedState(call, 0), 7);
}

TEST_F(CstaRecordTest, AnotherCallsRecordIsLeftAlone)
{
    cServicesContext first, second;
    CstaLoadRecord(&first);
    svc_data->m_side[1].m_currentState = 3;
    g_pCstaSvcCtx = &svc_data->m_side[1];
    CstaStoreRecord(&first);

    // An entry without a load for a call that is not the first one: the
    // copy keeps its bytes in a buffer of its own, the block pointer follows.
    CstaOwnRecordForCurrentCall();
    EXPECT_NE(reinterpret_cast<uint8_t*>(svc_data), first.cstaPcDataBuffer().get());
    EXPECT_EQ(g_pCstaSvcCtx, &svc_data->m_side[1]);
    EXPECT_EQ(g_pCstaSvcCtx->m_currentState, 3);
    g_pCstaSvcCtx->m_currentState = 9;
    EXPECT_EQ(storedState(first, 1), 3);

    // A store into another context while the copy is a record gives it the bytes.
    CstaLoadRecord(&first);
    CstaStoreRecord(&first);
    CstaStoreRecord(&second);
    EXPECT_EQ(storedState(second, 1), 3);
    EXPECT_NE(first.cstaPcDataBuffer(), second.cstaPcDataBuffer());
    g_pCstaSvcCtx = nullptr;
}

TEST_F(CstaRecordTest, ACopiedServicesContextKeepsItsRecord)
{
    cServicesContext original;
    storeState(original, 0, 2);
    const cServicesContext copy(original);  // shares the buffer until a store
    CstaOwnRecordForCurrentCall();
    svc_data->m_side[0].m_currentState = 4;
    EXPECT_EQ(storedState(copy, 0), 2);
    EXPECT_EQ(storedState(original, 0), 2);
    CstaStoreRecord(&original);
    EXPECT_EQ(storedState(original, 0), 4);
    EXPECT_EQ(storedState(copy, 0), 2);
}

// An event that stores whatever happens works on the context's record
// itself: no copy, its changes are the record's at once, and the buffer it
// worked on before waits for the next load.
TEST_F(CstaRecordTest, InPlaceUseWorksOnTheContextsOwnRecord)
{
    cServicesContext call, other;
    storeState(call, 0, 5);
    CstaLoadRecord(&other);  // the copy now holds another call's bytes
    g_pCstaSvcCtx = &svc_data->m_side[1];

    CstaUseRecordInPlace(&call);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(svc_data), call.cstaPcDataBuffer().get()) << "the record itself, not a copy";
    EXPECT_EQ(g_pCstaSvcCtx, &svc_data->m_side[1]) << "the block pointer follows the buffer";
    EXPECT_EQ(svc_data->m_side[0].m_currentState, 5);
    svc_data->m_side[0].m_currentState = 6;
    EXPECT_EQ(storedState(call, 0), 6);
    CstaStoreRecord(&call);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(svc_data), call.cstaPcDataBuffer().get()) << "the store has nothing to hand over";
    EXPECT_EQ(storedState(call, 0), 6);

    // Used in place again while the copy is the record: nothing moves.
    CstaUseRecordInPlace(&call);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(svc_data), call.cstaPcDataBuffer().get());

    // A load afterwards is a copy again: its changes wait for a store.
    CstaLoadRecord(&call);
    EXPECT_NE(reinterpret_cast<uint8_t*>(svc_data), call.cstaPcDataBuffer().get());
    svc_data->m_side[0].m_currentState = 7;
    EXPECT_EQ(storedState(call, 0), 6);
    g_pCstaSvcCtx = nullptr;
}

// A record a copied services context shares, or no record at all, is loaded
// instead: the change reaches no other context's record, and a context
// without one gets one only by the store.
TEST_F(CstaRecordTest, InPlaceUseLoadsASharedOrMissingRecord)
{
    cServicesContext original;
    storeState(original, 0, 2);
    const cServicesContext copy(original);  // shares the buffer with the copy too
    CstaUseRecordInPlace(&original);
    EXPECT_NE(reinterpret_cast<uint8_t*>(svc_data), original.cstaPcDataBuffer().get());
    svc_data->m_side[0].m_currentState = 4;
    EXPECT_EQ(storedState(copy, 0), 2);
    EXPECT_EQ(storedState(original, 0), 2);
    CstaStoreRecord(&original);
    EXPECT_EQ(storedState(original, 0), 4);
    EXPECT_EQ(storedState(copy, 0), 2);

    cServicesContext fresh;  // the copy holds the original's record (state 4)
    CstaUseRecordInPlace(&fresh);
    EXPECT_FALSE(fresh.hasCstaPcData());
    EXPECT_EQ(svc_data->m_side[0].m_currentState, 0) << "no record: all zero";
    svc_data->m_side[1].m_currentState = 3;
    CstaStoreRecord(&fresh);
    EXPECT_EQ(storedState(fresh, 1), 3);
    EXPECT_EQ(storedState(original, 1), 0);
}
