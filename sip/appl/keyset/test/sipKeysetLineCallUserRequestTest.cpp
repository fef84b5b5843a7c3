// A request another part of the process raises on a keyset line call when
// the call has no dialog of its own to send it on: without an active dialog
// nothing goes out (a CANCEL then ends the call), and an active dialog that
// belongs to another handler is dropped instead of used.
#include "sipApplRecords.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipStateTestFixture.h"

#include <cstring>
#include <string>

namespace
{
class cKeysetUserRequestTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void SetUp() override
    {
        int rc = 0;
        m_call = cSipShmData::getNewKeysetLine(rc);
        ASSERT_NE(m_call, nullptr) << rc;
        ::new (m_call) cSipKeysetLineCall();
        m_call->setKey("klc-user-request@t");
        cSipShmData::insertKeysetLineCallList(m_call, rc);
        m_call->setCallState(APPL_CALL_ACTIVE);
    }
    void TearDown() override
    {
        m_call->setActiveDialog(nullptr);
        cSipShmData::freeKeysetLineCallByKey(m_call->getKey());
        cSipStateTest::TearDown();
    }
    cSipKeysetLineCall* m_call = nullptr;
};

TEST_F(cKeysetUserRequestTest, WithoutAnyDialogNothingIsSentAndOnlyACancelEndsTheCall)
{
    struct sCase
    {
        const char* method;
        eApplCallState after;
    } const cases[] = {
        {"CANCEL", APPL_CALL_TERMINATED},
        {"INFO", APPL_CALL_ACTIVE},
        {"NOTIFY", APPL_CALL_ACTIVE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        m_call->setCallState(APPL_CALL_ACTIVE);
        cSipCtxApplRequest request;
        request.m_method = c.method;
        EXPECT_EQ(m_call->sendRequest(request), 1);
        EXPECT_EQ(m_call->getCallState(), c.after);
    }
}

TEST_F(cKeysetUserRequestTest, AnActiveDialogOfAnotherHandlerIsDroppedNotUsed)
{
    int rc = 0;
    cSipDialogBase* foreign = cSipShmData::getNewDialog("klc-user-request@t:foreign", nullptr, rc);
    ASSERT_NE(foreign, nullptr) << rc;
    ::new (foreign) cSipDialogBase();
    foreign->setKey("klc-user-request@t:foreign");
    cSipShmData::insertDialogList(foreign, rc);
    foreign->m_parent.Set(&m_appl);
    m_call->setActiveDialog(foreign);
    ASSERT_EQ(m_call->getActiveDialog(), foreign);

    cSipCtxApplRequest request;
    request.m_method = "CANCEL";
    EXPECT_EQ(m_call->sendRequest(request), 1);
    // Dropped as the active dialog; the call itself goes on (a dialog was
    // there, only not the call's).
    EXPECT_EQ(m_call->getActiveDialogIndex(), -1);
    EXPECT_EQ(m_call->getCallState(), APPL_CALL_ACTIVE);
    EXPECT_EQ(sipLiveEventCount(), m_liveEventsAtStart);
    cSipShmData::freeDialog(foreign);
}
} // namespace
