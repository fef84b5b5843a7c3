// Call processing of a built event: the state machine's result applied to
// the call context (new state, end of the connection with its keyset
// appearances, kept contexts of transfers, pause and save).
#include "CtigateCpThread.h"

#include "CstaCallContext.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The result the test handler returns.
int g_result = 0;
// One event at a time goes through cCtigateCpThread::process with a small state machine whose
// handler returns g_result, and the tests compare the return code and the stored contexts
// afterwards. Ordinary results become the context's new state, special ones pause, save, leave
// things alone or end the connection. Ending may remove further contexts of the same device or
// keep them in the null state. The handler also counts its calls, so a test can show that an event
// never reached it.
int g_calls = 0;

int testHandler(void*, void*)
{
    ++g_calls;
    return g_result;
}
int unexpected(void* e, void* c)
{
    return CstaHandleUnexpected(static_cast<cCtigateEvent*>(e), static_cast<cCstaCallContext*>(c));
}

// Every state takes event 5 (connection cleared) and 3 (established).
constexpr sStateEvent g_rows[] = {{3, testHandler}, {5, testHandler}, {58, unexpected}};
// Only states 0, 2, 3 and 5 are known here, which lets a test store a context in a state, such as
// 11, that the machine has no rows for.
constexpr sStateEvent g_states[] = {{0, g_rows}, {2, g_rows}, {3, g_rows}, {5, g_rows}, {-1, nullptr}};
const cStateEventMachine g_fsm(g_states, "TEST", 58);

class CtigateCpThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_cp"));
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(13);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        g_calls = 0;
    }
    void TearDown() override
    {
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
    }

    // Contexts share one call unless another rcid is given, so by default two of them differ only
    // in device, key, state and flags. An empty key stands for a context that is no keyset
    // appearance.
    static std::string stored(const char* dn, int32_t state, const char* keyId = "", int32_t flags2 = 0,
                              const char* rcid = "00112233445566778899AABBCCDDEEFF")
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::strcpy(c.m_uceCallContextId, "F1");
        std::strcpy(c.m_keyId, keyId);
        c.m_connectionState = state;
        c.m_flags = CCFLAG_ESTABLISHED;
        c.m_flags2 = flags2;
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        return c.m_cstaCtxId;
    }

    // The preset result must be in place before process runs, because the handler reads it from
    // the global. The cause is needed only where it decides whether an ended context is kept.
    static int run(const std::string& ctxId, int eventId, int result, int cause = 0)
    {
        g_result = result;
        cCtigateEvent e;
        std::snprintf(e.m_cstaCtxId, sizeof e.m_cstaCtxId, "%s", ctxId.c_str());
        e.m_eventId = eventId;
        e.m_cause = cause;
        cCstaCallContext scratch;
        return cCtigateCpThread::process(&e, scratch, g_fsm);
    }

    static bool exists(const std::string& id)
    {
        cCstaCallContext c;
        return cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), c) == 0;
    }
    static int32_t stateOf(const std::string& id)
    {
        // The read's return code is ignored, so -1 is what a caller sees if the context cannot be
        // read.
        int32_t s = -1;
        cCstaCallContext::getConnectionState(id.c_str(), s);
        return s;
    }
};
} // namespace

TEST_F(CtigateCpThread, HandlerResultsAsTheStageTakesThem)
{
    // The contexts start in alerting, so a final state of alerting means the result was not stored
    // as a state. Pause, and save and send, are passed on as return codes of their own, while no
    // change still counts as processed.
    const struct
    {
        int result;
        int processed;
        int32_t stateAfter;
    } cases[] = {
        {CSTA_CONNECTED, CTIGATE_CP_PROCESSED, CSTA_CONNECTED},
        {CSTA_HOLDONHELD, CTIGATE_CP_PROCESSED, CSTA_HOLDONHELD},
        {CTIGATE_RESULT_NO_CHANGE, CTIGATE_CP_PROCESSED, CSTA_ALERTING},
        {CTIGATE_RESULT_PAUSE, CTIGATE_CP_PAUSE, CSTA_ALERTING},
        {CTIGATE_RESULT_SAVE_AND_SEND, CTIGATE_CP_SAVE_AND_SEND, CSTA_ALERTING},
        {CTIGATE_RESULT_UNEXPECTED, CTIGATE_CP_NOT_PROCESSED, CSTA_ALERTING},
    };
    for (const auto& c : cases)
    {
        const std::string id = stored("2001", CSTA_ALERTING);
        EXPECT_EQ(run(id, EV_CSTA_ESTABLISHED, c.result), c.processed) << c.result;
        EXPECT_EQ(stateOf(id), c.stateAfter) << c.result;
        // Removing the context keeps the next row from meeting a second one with the same device
        // and call.
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

TEST_F(CtigateCpThread, UnknownEventsStatesAndRowsAreNotProcessed)
{
    const std::string id = stored("2001", CSTA_ALERTING);
    // Neither 68 nor the hold request has a row in the test table. The preset result is connected,
    // so a handler wrongly reached would show both in the return code and in g_calls.
    EXPECT_EQ(run(id, 68, CSTA_CONNECTED), CTIGATE_CP_NOT_PROCESSED);
    EXPECT_EQ(run(id, EvCstaHoldRequest, CSTA_CONNECTED), CTIGATE_CP_NOT_PROCESSED);
    EXPECT_EQ(g_calls, 0);
    const std::string odd = stored("2002", 11);
    EXPECT_EQ(run(odd, EV_CSTA_ESTABLISHED, CSTA_CONNECTED), CTIGATE_CP_NOT_PROCESSED);
    EXPECT_EQ(stateOf(odd), 11);
    // The real machine: a MakeCall of a connected device is not taken.
    const std::string connected = stored("2003", CSTA_CONNECTED);
    cCtigateEvent e;
    std::snprintf(e.m_cstaCtxId, sizeof e.m_cstaCtxId, "%s", connected.c_str());
    e.m_eventId = EvCstaMakeCallRequest;
    cCstaCallContext scratch;
    // Without the third argument process uses its default machine, so g_fsm and the preset result
    // play no part here.
    EXPECT_EQ(cCtigateCpThread::process(&e, scratch), CTIGATE_CP_NOT_PROCESSED);
    EXPECT_EQ(stateOf(connected), CSTA_CONNECTED);
}

TEST_F(CtigateCpThread, EndOfAKeysetAppearanceTakesTheDevicesOtherAppearancesInTheCall)
{
    // Each of the other contexts differs from the first in one respect: the key, no key, the call
    // or the device. Only the one with another key on the same device in the same call goes with
    // it; a missing key is enough to be spared.
    const std::string line = stored("2001", CSTA_CONNECTED, "+12125552010");
    const std::string otherKey = stored("2001", CSTA_CONNECTED, "+12125552011");
    const std::string unkeyed = stored("2001", CSTA_CONNECTED);
    const std::string otherCall = stored("2001", CSTA_CONNECTED, "+12125552012", 0, "FFEEDDCCBBAA99887766554433221100");
    const std::string otherDevice = stored("2002", CSTA_CONNECTED, "+12125552013");
    EXPECT_EQ(run(line, EV_CSTA_CONNECTION_CLEARED, CTIGATE_RESULT_END), CTIGATE_CP_PROCESSED);
    EXPECT_FALSE(exists(line));
    EXPECT_FALSE(exists(otherKey));
    EXPECT_TRUE(exists(unkeyed));
    EXPECT_TRUE(exists(otherCall));
    EXPECT_TRUE(exists(otherDevice));

    // An unkeyed context goes alone.
    EXPECT_EQ(run(unkeyed, EV_CSTA_CONNECTION_CLEARED, CTIGATE_RESULT_END), CTIGATE_CP_PROCESSED);
    EXPECT_FALSE(exists(unkeyed));
    EXPECT_TRUE(exists(otherCall));
}

TEST_F(CtigateCpThread, TransferringDevicesStayInNull)
{
    // With 0x2000 the contexts are kept for both causes tried. With 0x200000 cause 0 keeps them
    // and cause 109 removes them, and without either flag they are removed.
    const struct
    {
        int32_t flags2;
        int cause;
        bool kept;
    } cases[] = {
        {0x2000, 109, true},     // seamless handover, whatever the cause
        {0x2000, 0, true},
        {0x200000, 0, true},     // semi-attended transfer to a keyset ...
        {0x200000, 109, false},  // ... until its end
        {0, 0, false},
    };
    for (const auto& c : cases)
    {
        const std::string id = stored("2001", CSTA_CONNECTED, "+12125552010", c.flags2);
        // This appearance carries no transfer flag. It follows the ended context all the same,
        // into the null state when that one is kept and out of the store when it is not.
        const std::string appearance = stored("2001", CSTA_CONNECTED, "+12125552011");
        run(id, EV_CSTA_CONNECTION_CLEARED, CTIGATE_RESULT_END, c.cause);
        EXPECT_EQ(exists(id), c.kept) << c.flags2 << "/" << c.cause;
        if (c.kept)
        {
            EXPECT_EQ(stateOf(id), CSTA_NULL);
            EXPECT_EQ(stateOf(appearance), CSTA_NULL);
        }
        else
            EXPECT_FALSE(exists(appearance));
        // Kept contexts would otherwise remain in the same call and be treated as appearances in
        // the next row. For rows that removed them the deletes find nothing, and their results are
        // not checked.
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(appearance.c_str());
    }
}
