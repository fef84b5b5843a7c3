// The fixture of the QSIG application's state-table tests: the state-table
// rig over a small store with QSIG applications and the application
// resolver; what a test's applications sent is cleared before it, and
// after it every QSIG application and dialog is back in its pool.
#pragma once

#include "sipStateTestFixture.h"

#include "qsigApplTestSupport.h"
#include "sipResolver.h"
#include "sipShmTable.h"

class cQsigStateTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        ASSERT_TRUE(qsigtest::attachQsigStore());
        sipInstallApplicationResolver();
    }
    void SetUp() override { qsigtest::gSent.clear(); }
    void TearDown() override
    {
        qsigtest::freeQsigAppls(m_callIds);
        cSipStateTest::TearDown();
        auto inUse = [](auto* kp) { return kp->pool().capacity() - kp->pool().freeList().GetFreeListInfo().m_numFree; };
        EXPECT_EQ(inUse(pSipDynShmData->m_qsigAppl), 0);
        EXPECT_EQ(inUse(pSipDynShmData->m_dialog), 0);
    }
};
