// The call application object over real pools: its link with the call
// context, its dialog list (order, active dialog, forks cancelled and cut
// out, clean-up), its default hooks and its take-over by another process.
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
constexpr int kDialogs = 10;
constexpr int kAppls = 10;

// A dialog that records what the application asks of it.
class cProbeDialog : public cSipDialogBase
{
public:
    int m_cancels = 0;
    bool m_isolate = false;
    int cancelInvite(bool, int, bool, eUceReleaseReason reason, bool completedElsewhere,
                     eRedirectingReason) override
    {
        ++m_cancels;
        m_lastReason = reason;
        m_lastElsewhere = completedElsewhere;
        return 0;
    }
    bool isolateForCancel() override { return m_isolate; }
    // Only its parent (or nobody) may end a dialog.
    void terminate(cSipEventHandler* requester) override
    {
        if (requester == nullptr || requester == m_parent.Get())
            m_terminated = true;
    }
    bool isTerminated() const { return m_terminated; }
    bool m_terminated = false;
    eUceReleaseReason m_lastReason{};
    bool m_lastElsewhere = false;
};

cDynShm<cSipDialogBase>* gDialogPool = nullptr;

class SipBaseCallpApplTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (gDialogPool == nullptr)
        {
            gDialogPool = new cDynShm<cSipDialogBase>(DYN_SHM_DIALOG_BASE, kDialogs);
            cDynShmPoolOf<cSipDialogBase>::set(gDialogPool);
        }
    }
    void TearDown() override
    {
        for (cProbeDialog* d : m_dialogs)
        {
            const int index = d->getIndex();
            d->~cProbeDialog();
            cDynShmPtr h;
            h.m_index = index;
            gDialogPool->Free(h);
        }
    }

    // A dialog in the pool whose parent is `parent`.
    cProbeDialog* newDialog(cSipEventHandler* parent, const char* key = "k")
    {
        cDynShmPtr h;
        gDialogPool->Alloc(h);
        EXPECT_GE(h.m_index, 0);
        auto* d = new (static_cast<cSipDialogBase*>(gDialogPool->GetClassPtr(h.m_index))) cProbeDialog;
        d->setIndex(h.m_index);
        d->cSipDialogBase::setKey(key);
        d->m_parent.Set(parent);
        m_dialogs.push_back(d);
        return d;
    }

    static std::vector<cSipDialogBase*> listed(const cSipBaseCallpAppl& appl)
    {
        std::vector<cSipDialogBase*> out;
        const auto& list = appl.dialogList();
        cSipDialogBase* d = list.first();
        for (int i = 0; d != nullptr && i < list.count(); ++i, d = list.nextOf(d))
            out.push_back(d);
        return out;
    }

    std::vector<cProbeDialog*> m_dialogs;
};

TEST_F(SipBaseCallpApplTest, StartValues)
{
    cSipBaseCallpAppl appl;
    EXPECT_EQ(appl.getCallState(), APPL_CALL_IDLE);
    EXPECT_STREQ(appl.getKey(), "");
    EXPECT_EQ(appl.getCallContext(), nullptr);
    EXPECT_EQ(appl.getDialog(), nullptr);
    EXPECT_EQ(appl.getActiveDialogIndex(), -1);
    EXPECT_EQ(appl.getOwnerPid(), static_cast<int32_t>(::getpid()));
    EXPECT_STREQ(appl.m_emergencyUrn, "urn:service:sos");
    EXPECT_STREQ(appl.dialogList().m_name, "cSipBaseCallpAppl::m_dialog_lis");
    EXPECT_STREQ(appl.sessionTimerList().m_name, "cSipBaseCallpAppl::m_sipSession");
    EXPECT_STREQ(appl.dialogProxyList().m_name, "cSipBaseCallpAppl::m_sipDialogP");
    EXPECT_EQ(appl.dialogList().count(), 0);
    EXPECT_EQ(appl.getUphCell(), nullptr);
}

TEST_F(SipBaseCallpApplTest, StateNamesAndKey)
{
    const char* const names[] = {"Idle",        "Trying",     "Proceeding", "Ringing",   "Active",    "Holding",
                                 "MediaModify", "Canceling",  "Terminating", "Terminated", "WaitingSDP"};
    for (int s = 0; s <= 10; ++s)
        EXPECT_STREQ(cSipBaseCallpAppl::lineCallStateString(s), names[s]);
    for (int s : {11, -1, 1000})
        EXPECT_STREQ(cSipBaseCallpAppl::lineCallStateString(s), "INVALID");

    cSipBaseCallpAppl appl;
    appl.setCallState(APPL_CALL_RINGING);
    EXPECT_EQ(appl.getCallState(), APPL_CALL_RINGING);
    const std::string longKey(200, 'c');
    appl.setKey(longKey.c_str());
    EXPECT_EQ(std::string(appl.getKey()), longKey.substr(0, 128));
    appl.setKey("short@host");
    EXPECT_STREQ(appl.getKey(), "short@host");
}

TEST_F(SipBaseCallpApplTest, DefaultHooks)
{
    cSipBaseCallpAppl appl;
    cSipEvent event;
    appl.m_prackInterworkAllowed = true;
    appl.setPrackInterworkAllowed(true);
    EXPECT_FALSE(appl.m_prackInterworkAllowed);
    EXPECT_EQ(appl.sec_key(), nullptr);
    EXPECT_EQ(appl.sipFreeAppl(true, true), 1);
    EXPECT_TRUE(appl.sipApplSync());
    EXPECT_EQ(appl.sipGetApplicationType(), 0);
    EXPECT_STREQ(appl.sipGetApplicationTypeName(), "Unknown");
    EXPECT_EQ(appl.getLocalTargetUriParm(), "");
    EXPECT_EQ(appl.getCustomSupportedHeader(), "");
    std::string text = "x";
    appl.getContactFromPdu(text, nullptr);
    EXPECT_EQ(text, "");
    text = "y";
    appl.sipConstructXBrandelCdrHdr(text, nullptr);
    EXPECT_EQ(text, "");
    EXPECT_EQ(appl.preProcessInvite(event), 0);
    EXPECT_EQ(appl.postProcessUCEContinuity(event), 0);

    // Session timers need the application's support as well as the setting.
    const cSipControl saved = sipControl;
    sipControl.m_sessionTimer = true;
    EXPECT_FALSE(appl.isSessionTimerEnable());
    struct cTimerAppl : cSipBaseCallpAppl
    {
        bool applicationSupportSessionTimerFeature() const override { return true; }
    } timed;
    EXPECT_TRUE(timed.isSessionTimerEnable());
    sipControl.m_sessionTimer = false;
    EXPECT_FALSE(timed.isSessionTimerEnable());
    sipControl = saved;

    const bool forking = sipCmnControl.m_passiveForking;
    sipCmnControl.m_passiveForking = true;
    EXPECT_TRUE(appl.isDialogProxyEnabled());
    sipCmnControl.m_passiveForking = false;
    EXPECT_FALSE(appl.isDialogProxyEnabled());
    sipCmnControl.m_passiveForking = forking;

    // A 415 is post-processed as a 4xx.
    struct c4xxAppl : cSipBaseCallpAppl
    {
        int m_4xx = 0;
        int postProcessInvite4xxResponse(cSipEvent&) override { return ++m_4xx + 40; }
    } app4xx;
    EXPECT_EQ(app4xx.postProcessInvite415Response(event), 41);
    EXPECT_EQ(app4xx.m_4xx, 1);
}

TEST_F(SipBaseCallpApplTest, ContextLinkThroughTheTable)
{
    const bool lower = getSipGroupId() == 1;
    cSipContext ctx;
    ASSERT_TRUE(cSipShmData::insertContext(&ctx, 12, lower));
    cSipBaseCallpAppl appl;
    appl.setCallContext(&ctx);
    EXPECT_EQ(appl.getCallContext(), &ctx);
    EXPECT_EQ(appl.getShmContextPtr()->m_index, 12);
    EXPECT_EQ(appl.getShmContextPtr()->m_type, lower ? 0 : 1);
    EXPECT_EQ(appl.sipValidateContextList(&ctx), 1);

    // Unlinking keeps the range.
    appl.setCallContext(nullptr);
    EXPECT_EQ(appl.getCallContext(), nullptr);
    EXPECT_EQ(appl.getShmContextPtr()->m_index, -1);
    EXPECT_EQ(appl.getShmContextPtr()->m_type, lower ? 0 : 1);

    // A context that left the table no longer resolves.
    appl.setCallContext(&ctx);
    cSipShmData::removeContext(&ctx);
    EXPECT_EQ(appl.getCallContext(), nullptr);
    EXPECT_EQ(appl.sipValidateContextList(&ctx), 0);
}

TEST_F(SipBaseCallpApplTest, DialogListOrderAndActiveDialog)
{
    cSipBaseCallpAppl appl;
    cProbeDialog* a = newDialog(&appl, "a");
    cProbeDialog* b = newDialog(&appl, "b");
    cProbeDialog* c = newDialog(&appl, "c");
    appl.sipAddDialogToList(a);
    appl.sipAddDialogToFront(b);
    appl.sipAddDialogIfNotPresent(c);
    appl.sipAddDialogIfNotPresent(a);
    appl.sipAddDialogIfNotPresent(c);
    EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{b, a, c}));
    // No active dialog: the first of the list.
    EXPECT_EQ(appl.getDialog(), b);
    EXPECT_EQ(appl.getActiveDialog(), nullptr);
    appl.setActiveDialog(c);
    EXPECT_EQ(appl.getDialog(), c);
    EXPECT_EQ(appl.getActiveDialog(), c);

    // Removing the active dialog makes the first remaining one active.
    appl.removeDialogAndResetActiveDialog(c);
    EXPECT_TRUE(c->isTerminated());
    EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{b, a}));
    EXPECT_EQ(appl.getActiveDialog(), b);
    // Removing another one leaves the active one.
    appl.removeDialogAndResetActiveDialog(a);
    EXPECT_EQ(appl.getActiveDialog(), b);
    // The last one leaves none.
    appl.removeDialogAndResetActiveDialog(b);
    EXPECT_EQ(appl.getActiveDialogIndex(), -1);
    EXPECT_EQ(appl.getDialog(), nullptr);
    appl.removeDialogAndResetActiveDialog(nullptr);
}

TEST_F(SipBaseCallpApplTest, FreeingDialogsTerminatesOnlyOwnOnes)
{
    cSipBaseCallpAppl appl;
    cSipBaseCallpAppl other;
    cProbeDialog* own = newDialog(&appl);
    cProbeDialog* foreign = newDialog(&other);
    appl.sipAddDialogToList(own);
    appl.sipAddDialogToList(foreign);
    appl.setActiveDialog(foreign);
    appl.freeDialogList();
    EXPECT_TRUE(own->isTerminated());
    EXPECT_FALSE(foreign->isTerminated());
    EXPECT_EQ(appl.dialogList().count(), 0);
    EXPECT_EQ(appl.getActiveDialogIndex(), -1);
    // An empty list only resets the active index.
    appl.freeDialogList();
    EXPECT_EQ(appl.getActiveDialogIndex(), -1);

    // Removing one dialog terminates it with this application as requester,
    // so a dialog of another parent stays.
    cProbeDialog* third = newDialog(&other);
    appl.sipAddDialogToList(third);
    appl.removeDialogFromListAndFree(third);
    EXPECT_EQ(appl.dialogList().count(), 0);
    EXPECT_FALSE(third->isTerminated());
    appl.removeDialogFromListAndFree(nullptr);
    // freeApplDialog terminates and leaves the list alone.
    cProbeDialog* fourth = newDialog(&appl);
    appl.sipAddDialogToList(fourth);
    appl.freeApplDialog(fourth);
    EXPECT_TRUE(fourth->isTerminated());
    EXPECT_EQ(appl.dialogList().count(), 1);
}

TEST_F(SipBaseCallpApplTest, CancellingTheOtherForks)
{
    cSipBaseCallpAppl appl;
    cProbeDialog* first = newDialog(&appl);
    cProbeDialog* answered = newDialog(&appl);
    cProbeDialog* trying = newDialog(&appl);
    for (cProbeDialog* d : {first, answered, trying})
        appl.sipAddDialogToList(d);
    appl.setActiveDialog(answered);
    // The third fork is still trying with its CANCEL queued: it leaves the
    // list when isolation is asked; the first has seen 180 and stays.
    trying->m_isolate = true;
    appl.sipCancelRemainingContacts(true, static_cast<eUceReleaseReason>(18), true,
                                    static_cast<eRedirectingReason>(0));
    EXPECT_EQ(first->m_cancels, 1);
    EXPECT_EQ(answered->m_cancels, 0);
    EXPECT_EQ(trying->m_cancels, 1);
    EXPECT_EQ(first->m_lastReason, static_cast<eUceReleaseReason>(18));
    EXPECT_TRUE(first->m_lastElsewhere);
    EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{first, answered}));
    EXPECT_FALSE(trying->isTerminated());

    // Without isolation nothing leaves the list.
    appl.sipAddDialogToList(trying);
    appl.sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(18), false,
                                    static_cast<eRedirectingReason>(0));
    EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{first, answered, trying}));

    // Cutting out the trying dialogs.
    appl.isolateTryingDialogs();
    EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{first, answered}));
}

// A pooled application of a derived kind (as the concrete applications are).
class cPooledAppl : public cSipBaseCallpAppl
{
public:
    cPooledAppl() = default;
    explicit cPooledAppl(sDynShmRestore r) noexcept : cSipEventHandler(r), cSipBaseAppl(r), cSipBaseCallpAppl(r) {}
    int sipGetApplicationType() const override { return 9; }
    static cPooledAppl* restoreInPlace(void* element) { return ::new (element) cPooledAppl(sDynShmRestore{}); }
};

TEST(SipBaseCallpApplTakeOver, AnotherProcessRestoresAndTakesOver)
{
    constexpr uintptr_t kForeignVptr = 0xdead0000u;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The first process makes the application, links state and a cell of
    // its own heap, and leaves it with another program's vtable address.
    ASSERT_EQ(inChild([&] {
                  cDynShm<cPooledAppl> pool(DYN_SHM_CALL_APPL, kAppls);
                  cDynShmPtr h;
                  pool.Alloc(h);
                  if (h.m_index < 0)
                      return false;
                  auto* appl = ::new (static_cast<void*>(pool.GetClassPtr(h.m_index))) cPooledAppl;
                  appl->setKey("taken@over");
                  appl->setCallState(APPL_CALL_ACTIVE);
                  appl->m_stateTime = 777;
                  appl->setUphCell(reinterpret_cast<cSipUPH**>(uintptr_t{0x10}));
                  const int32_t owner = appl->getOwnerPid();
                  std::memcpy(static_cast<void*>(appl), &kForeignVptr, sizeof kForeignVptr);
                  return ::write(fds[1], &h.m_index, sizeof h.m_index) == sizeof h.m_index &&
                         ::write(fds[1], &owner, sizeof owner) == sizeof owner;
              }),
              0);
    int32_t index = -1;
    int32_t firstPid = 0;
    ASSERT_EQ(::read(fds[0], &index, sizeof index), static_cast<ssize_t>(sizeof index));
    ASSERT_EQ(::read(fds[0], &firstPid, sizeof firstPid), static_cast<ssize_t>(sizeof firstPid));
    ::close(fds[0]);
    ::close(fds[1]);

    // The next process restores the pool and takes the application over:
    // the data stay, the foreign cell is dropped without being followed.
    ASSERT_EQ(inChild([&] {
                  cDynShm<cPooledAppl> pool(DYN_SHM_CALL_APPL, kAppls);
                  if (pool.restoreInUse() != 1)
                      return false;
                  cPooledAppl* appl = pool.GetClassPtr(index);
                  cSipBaseCallpAppl* base = appl;
                  const bool restored = typeid(*base) == typeid(cPooledAppl) && base->sipGetApplicationType() == 9 &&
                                        std::strcmp(base->getKey(), "taken@over") == 0 &&
                                        base->getCallState() == APPL_CALL_ACTIVE && appl->m_stateTime == 777 &&
                                        base->getOwnerPid() == firstPid && base->getUphCell() == nullptr;
                  base->clearDataAfterRestart();
                  const bool taken = base->getOwnerPid() == static_cast<int32_t>(::getpid()) &&
                                     appl->m_uph == nullptr;
                  appl->~cPooledAppl();
                  cDynShmPtr h;
                  h.m_index = index;
                  return restored && taken && pool.Free(h) == 0;
              }),
              0);
}
} // namespace
