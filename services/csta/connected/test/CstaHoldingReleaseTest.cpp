// A release coming from the A party while the A side holds the call: only
// an application's hold is looked at. Its cause is kept for the side's next
// events; a single-step transfer made on the B side to an unplugged
// subscriber reports FAILED for B and waits for the transfer's result.
#include "CstaInCallFixture.h"

#include <string>

#include "CstaCause.h"
#include "CstaConvert.h"
#include "CstaHolding.h"

namespace
{
constexpr uint64_t kCacFailure = 0x20000000;  // parameter word 2 of a RELEASE
// The table expects FAILED only with this cause: the row with 16 has the same hold, flags and
// side, yet expects no state change and no event.
constexpr int32_t kUnplugged = 102;

class CstaHoldingReleaseTest : public cCstaInCallFixture
{
};

// Builds the RELEASE both tests feed in. The cause and the reason are each marked present in the
// parameter mask, which is ORed so that bits set by the constructor stay.
cUceRelease releaseOf(int32_t cause, int32_t reason, bool cac)
{
    cUceRelease release;
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    release.m_causeValue = cause;
    release.releaseReason = reason;
    if (cac)
        release.m_existingMsgParametersExt2 |= kCacFailure;
    return release;
}

TEST_F(CstaHoldingReleaseTest, ReleaseOfAInAnApplicationHold)
{
    // The second row is the one that reports FAILED. Every other row except the last changes a
    // single condition of it: who made the hold, the transfer flag, the transferring side, the
    // second-call flag or the cause.
    struct sCase
    {
        const char* name;
        bool appHold;
        uint64_t flags;
        // 0 is the A side, 1 the B side.
        int32_t transferringSide;
        int32_t cause;
        bool cac;
        // What the state machine returns, CSTA_NO_STATE_CHANGE when the release is left without
        // effect on the state.
        int32_t next;
        bool failed;
    } cases[] = {
        {"hold made at the phone", false, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, kUnplugged, false, CSTA_NO_STATE_CHANGE,
         false},
        {"B side's transfer to an unplugged subscriber", true, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, kUnplugged, false,
         CSTA_WAIT_TRANSFER_RESP, true},
        {"no transfer in progress", true, 0, 1, kUnplugged, false, CSTA_NO_STATE_CHANGE, false},
        {"the A side's transfer", true, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, kUnplugged, false, CSTA_NO_STATE_CHANGE,
         false},
        {"second call of a transfer pair", true, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 1, kUnplugged,
         false, CSTA_NO_STATE_CHANGE, false},
        {"another cause", true, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, 16, false, CSTA_NO_STATE_CHANGE, false},
        {"admission failure flag", true, 0, 0, 31, true, CSTA_NO_STATE_CHANGE, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives outside the lambda because the event check after inSide needs the value the
        // handler stored.
        int32_t cause = -1;
        inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            // A marker no row expects as a converted cause, so a handler that leaves the field
            // alone can be told from one that writes it.
            side.m_currentCstaCause = -7;
            // The event builder names the network interface as the active
            // device of a remote party it knows; here none is known.
            side.m_device[CSTA_NETWORK_INTERFACE_DN].infoAvailability = 0;
            if (c.appHold)
                UceRWcontext->setStatusIndication(UCE_IND_A_SIDE_APP_HOLD);
            cUceRelease release = releaseOf(c.cause, 27, c.cac);
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            // Goes through the state machine, so the entry for this state and event is covered
            // along with the handler itself.
            EXPECT_EQ(CstaAFsm.exe(CSTA_HOLDING, EvUCEReleaseA, e, d), c.next);
            cause = side.m_currentCstaCause;
            if (!c.appHold)
                EXPECT_EQ(cause, -7) << "a hold at the phone leaves the side block alone";
            else
                EXPECT_EQ(cause, CstaGetCause(c.cause, 27, c.cac));
            const std::string active(side.m_device[CSTA_ACTIVE].deviceID.getDn());
            const std::string bParty(side.m_device[CSTA_B_PARTY].deviceID.getDn());
            if (c.failed)
                EXPECT_EQ(active, bParty) << "the B party is the active device";
            else
                EXPECT_NE(active, bParty);
            // Undone before the next row, so that its result depends on its own hold, release and
            // flags alone.
            UceRWcontext->clearStatusIndication(UCE_IND_A_SIDE_APP_HOLD);
            UceRWcontext->clearBufferedReleaseMsg();
            side.m_flags = 0;
        });
        if (c.failed)
            expectEvents({{CSTA_EVENT_FAILED, cause, CSTA_STATE_CONNECTED}});
        else
            expectEvents({});
    }
    // The last row compares the stored cause with the result of this same function, so it would
    // also pass if the function ignored the flag. The fixed value here closes that gap.
    EXPECT_EQ(CstaGetCause(31, 27, true), CSTA_CAUSE_NETWORKCONGESTION) << "the flag case tells the flag apart";
}

// Without a buffered release the current message, when it is a RELEASE,
// gives the cause; with neither the side is left alone.
TEST_F(CstaHoldingReleaseTest, CurrentReleaseStandsInForAMissingBufferedOne)
{
    for (const bool current : {true, false})
    {
        SCOPED_TRACE(current ? "current RELEASE" : "no release at all");
        int32_t cause = -1;
        inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
            // The same hold, transfer and cause as the row that reports FAILED, but no release is
            // buffered, so the outcome depends on the current message alone.
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 1);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentCstaCause = -7;
            UceRWcontext->setStatusIndication(UCE_IND_A_SIDE_APP_HOLD);
            cUceRelease release = releaseOf(kUnplugged, 27, false);
            // Stands for a current message that is not a RELEASE; the handler must not take a
            // cause from it.
            cUceBaseMsg other{};
            // The globals are about to point at locals of this lambda. They are put back before it
            // ends, or they would be left dangling.
            cUceBaseMsg* const saved = UceCurrentMsg;
            const uint32_t savedLen = UceCurrentMsglen;
            if (current)
            {
                UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&release);
                UceCurrentMsglen = sizeof release;
            }
            else
            {
                UceCurrentMsg = &other;
                UceCurrentMsglen = sizeof other;
            }
            // Calls the handler directly. Without any release it returns no state change although
            // the hold and the B side's transfer are both in place.
            EXPECT_EQ(CstaAHoldingReleaseA(e, d), current ? CSTA_WAIT_TRANSFER_RESP : CSTA_NO_STATE_CHANGE);
            cause = side.m_currentCstaCause;
            EXPECT_EQ(cause, current ? CstaGetCause(kUnplugged, 27, false) : -7);
            UceCurrentMsg = saved;
            UceCurrentMsglen = savedLen;
            UceRWcontext->clearStatusIndication(UCE_IND_A_SIDE_APP_HOLD);
            side.m_flags = 0;
        });
        // The event must carry the cause taken from the current message; the other pass must send
        // nothing.
        if (current)
            expectEvents({{CSTA_EVENT_FAILED, cause, CSTA_STATE_CONNECTED}});
        else
            expectEvents({});
    }
}
}  // namespace
