// The call application object over real pools: its link with the call
// context, its dialog list (order, active dialog, forks cancelled and cut
// out, clean-up), its default hooks and its take-over by another process.
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipCallAppl.h"
#include "sipNNIAppl.h"
#include "sipUph.h"
#include "sipDynShm.h"
#include "sipDynShmData.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipSessionTimer.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipNetworkEvent.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipSdp.h"
#include "sipShmTestEnv.h"
#include "sipUtils.h"
#include "sipThreads.h"
#include "sipTestRecord.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "sipTestLog.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace
{
sSipShmConfig smallConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 10;
    c.endPointHosts = 10;
    c.callAppl = 20;
    c.nniAppl = 4;
    c.dialogs = 20;
    c.dialogStrPoolSize = 64;
    c.sessionTimers = 4;
    return c;
}

// Each case runs in a child with the store of instance 11 built there.
template <typename F>
void withStore(F fn)
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = 11;
                  pSipDynShmData = new cSipDynShmData(11, smallConfig(), true);
                  if (!pSipDynShmData->ready())
                      return false;
                  pSipDynShmData->Init();
                  fn();
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// What the application asked of a probe dialog.
struct sProbe
{
    int cancels = 0;
    bool isolate = false;
    eUceReleaseReason reason{};
    bool elsewhere = false;
    bool ctxElsewhere = false;
};
std::map<const cSipDialogBase*, sProbe> gProbes;

// A dialog that records the application's requests beside it (it adds no
// field: it lives in a pool element of the dialog's size).
class cProbeDialog : public cSipDialogBase
{
public:
    int cancelInvite(bool, int, bool ctxCompletedElsewhere, eUceReleaseReason reason, bool completedElsewhere,
                     eRedirectingReason, const std::string&) override
    {
        sProbe& p = gProbes[this];
        ++p.cancels;
        p.reason = reason;
        p.elsewhere = completedElsewhere;
        p.ctxElsewhere = ctxCompletedElsewhere;
        return 0;
    }
    bool isolateForCancel() override { return gProbes[this].isolate; }
};
static_assert(sizeof(cProbeDialog) == sizeof(cSipDialogBase));

// A dialog in the store whose parent is `parent`.
cSipDialogBase* newDialog(const char* key, cSipEventHandler* parent)
{
    int rc = -1;
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return nullptr;
    ::new (d) cProbeDialog();
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    if (rc != cSipShmData::SUCCESS)
        return nullptr;
    d->m_parent.Set(parent);
    return d;
}

bool inStore(const char* key)
{
    int rc = -1;
    return cSipShmData::findDialogByKey(key, rc) != nullptr;
}

std::vector<cSipDialogBase*> listed(const cSipBaseCallpAppl& appl)
{
    std::vector<cSipDialogBase*> out;
    const auto& list = appl.dialogList();
    cSipDialogBase* d = list.first();
    for (int i = 0; d != nullptr && i < list.count(); ++i, d = list.nextOf(d))
        out.push_back(d);
    return out;
}

class SipBaseCallpApplTest : public ::testing::Test
{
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

TEST_F(SipBaseCallpApplTest, SessionTimerTravelsInThePartnerCopy)
{
    withStore([] {
        int rc = -1;
        cSipContext* pooled = cSipShmData::getNewContext("st-copy@test", rc, false, 0);
        ASSERT_NE(pooled, nullptr);
        cSipContext& ctx = *pooled;
        cSipBaseCallpAppl appl;
        appl.setCallContext(&ctx);
        EXPECT_EQ(appl.addEncodeBufferLength(&ctx), 199u);
        EXPECT_EQ(appl.findSessionTimerByContextDialog(nullptr, nullptr), nullptr);
        cSipSessionTimer* timer = cSipSessionTimer::getNewSessionTimer(&ctx, nullptr);
        ASSERT_NE(timer, nullptr);
        timer->m_sessionMinExpires = 1800;
        timer->EPsessionTimerSupported = true;
        appl.addSessionTimerToList(timer);
        EXPECT_EQ(appl.findSessionTimerByContext(&ctx), timer);
        // A timer without a dialog is the one a null dialog finds.
        EXPECT_EQ(appl.findSessionTimerByDialog(nullptr), timer);
        EXPECT_TRUE(appl.getSTSupported(&ctx));
        EXPECT_FALSE(appl.stRefreshSent(&ctx));
        EXPECT_EQ(appl.addEncodeBufferLength(&ctx), 199u + static_cast<unsigned>(cSipSessionTimer::addEncodeBufferLength()));

        char buffer[512];
        char* out = buffer;
        int written = 0;
        int room = sizeof buffer;
        ASSERT_EQ(appl.encode(&ctx, out, written, room), 0);

        // The partner's application has no timer yet: reading the copy makes
        // one for the context named in it, with the values sent.
        cSipBaseCallpAppl copy;
        const char* in = buffer;
        int offset = 0;
        int end = written;
        EXPECT_EQ(copy.sipDecodeBaseCallpAppl(nullptr, nullptr, in, end, offset), 0);
        EXPECT_EQ(offset, end);
        cSipSessionTimer* got = copy.findSessionTimerByContext(&ctx);
        ASSERT_NE(got, nullptr);
        EXPECT_NE(got, timer);
        EXPECT_EQ(got->m_sessionMinExpires, 1800);
        EXPECT_TRUE(got->EPsessionTimerSupported);
    });
}

namespace
{
std::vector<std::string> gSyncLines;

void keepSyncLine(int, const char* text)
{
    gSyncLines.emplace_back(text);
}

// Whether run writes a line holding text: with every flag of facility SIP
// on and SIP_SYNC off, then the other way round.
std::pair<bool, bool> underSipAndUnderSync(const std::function<void()>& run, const std::string& text)
{
    auto written = [&](unsigned sipMask, unsigned syncMask) {
        OpRttSetFacilityMask(sipTraceId(), sipMask);
        OpRttSetFacilityMask(sipSyncTraceId(), syncMask);
        gSyncLines.clear();
        OpRttSetCallTraceObserver(keepSyncLine);
        run();
        OpRttSetCallTraceObserver(nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetFacilityMask(sipSyncTraceId(), 0);
        for (const std::string& line : gSyncLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    const bool sip = written(~0U, 0);
    const bool sync = written(0, SIP_TRC_ERROR | SIP_TRC_INFO);
    return {sip, sync};
}

void putItem(std::vector<char>& out, int16_t tag, int32_t value, int16_t length)
{
    char header[4];
    sipItemPutI16(header, tag);
    sipItemPutI16(header + 2, length);
    out.insert(out.end(), header, header + 4);
    for (int i = 0; i < length; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xff));
}
} // namespace

// The lines of the application's partner copy, its base application's
// state time included, are the synchronisation trace's own (facility
// SIP_SYNC, at INFO, the failed session-timer request at ERROR): the flags
// of facility SIP do not bring them.
TEST_F(SipBaseCallpApplTest, PartnerCopyLinesAreOnTheSynchronisationTrace)
{
    withStore([] {
        int rc = -1;
        cSipContext* pooled = cSipShmData::getNewContext("st-sync-trace@test", rc, false, 0);
        ASSERT_NE(pooled, nullptr);
        cSipContext& ctx = *pooled;
        cSipBaseCallpAppl appl;
        appl.setCallContext(&ctx);

        // The copies the encoder writes without a context, with a context
        // and no session timer, and with one.
        auto encoded = [&appl](cSipContext* c) {
            std::vector<char> buffer(512);
            char* out = buffer.data();
            int written = 0;
            int room = static_cast<int>(buffer.size());
            EXPECT_EQ(appl.encode(c, out, written, room), 0);
            buffer.resize(static_cast<std::size_t>(written));
            return buffer;
        };
        // The session-timer pool outlives this child: every timer taken here
        // goes back to it.
        auto decoded = [&ctx](const std::vector<char>& bytes, int expected) {
            cSipBaseCallpAppl copy;
            const char* in = bytes.data();
            int offset = 0;
            int end = static_cast<int>(bytes.size());
            EXPECT_EQ(copy.sipDecodeBaseCallpAppl(nullptr, nullptr, in, end, offset), expected);
            copy.sipFreeBaseCallpAppl(&ctx);
        };
        const std::vector<char> noContext = encoded(nullptr);
        const std::vector<char> noTimer = encoded(&ctx);
        cSipSessionTimer* timer = cSipSessionTimer::getNewSessionTimer(&ctx, nullptr);
        ASSERT_NE(timer, nullptr);
        appl.addSessionTimerToList(timer);
        const std::vector<char> withTimer = encoded(&ctx);
        // A context index that names no context, then the end item.
        std::vector<char> unknownIndex;
        putItem(unknownIndex, 9801, 39999, 4);
        putItem(unknownIndex, 9999, 0, 0);

        struct sCase
        {
            const char* text;
            std::function<void()> run;
        };
        const sCase cases[] = {
            {"] m_stateTime = ", [&] { encoded(nullptr); }},
            {"] StateTime = ", [&] { decoded(noContext, 0); }},
            {"] No Context associated", [&] { encoded(nullptr); }},
            {"] No SessionTimer instance associated with this BasecallAppl Ptr.",
             [&] {
                 cSipBaseCallpAppl bare;
                 std::vector<char> buffer(512);
                 char* out = buffer.data();
                 int written = 0;
                 int room = static_cast<int>(buffer.size());
                 EXPECT_EQ(bare.encode(&ctx, out, written, room), 0);
             }},
            {"] Syncing SessionTimer information for BaseCallAppl", [&] { encoded(&ctx); }},
            {"] m_callId: [", [&] { decoded(noTimer, 0); }},
            {"] context index=", [&] { decoded(noTimer, 0); }},
            {"] videoAllowed = 0", [&] { decoded(noTimer, 0); }},
            {"] m_noLongCallAudit = 0", [&] { decoded(noTimer, 0); }},
            {"] m_callState: [", [&] { decoded(noTimer, 0); }},
            {"] reached end of data for BaseCallAppl", [&] { decoded(noContext, 0); }},
            {"] Failed to get ctx by index. KLC syncs before the ctx. May be ok.", [&] { decoded(unknownIndex, 0); }},
            {"] HDRTAG: eTagBCASessionTimerPresent of len 1 rcvd", [&] { decoded(withTimer, 0); }},
        };
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.text);
            const auto [sip, sync] = underSipAndUnderSync(c.run, c.text);
            EXPECT_FALSE(sip);
            EXPECT_TRUE(sync);
        }

        // With the session-timer pool used up the copy cannot make its timer.
        std::vector<cSipSessionTimer*> taken;
        while (cSipSessionTimer* t = cSipSessionTimer::getNewSessionTimer(&ctx, nullptr))
            taken.push_back(t);
        const auto [sip, sync] =
            underSipAndUnderSync([&] { decoded(withTimer, 1); }, "] Unable to obtain session timer object");
        EXPECT_FALSE(sip);
        EXPECT_TRUE(sync);
        for (cSipSessionTimer* t : taken)
            cSipShmData::freeSipSessionTimer(t);
        appl.sipFreeBaseCallpAppl(&ctx);
    });
}

TEST_F(SipBaseCallpApplTest, DialogListOrderAndActiveDialog)
{
    withStore([] {
        cSipBaseCallpAppl appl;
        cSipDialogBase* a = newDialog("a", &appl);
        cSipDialogBase* b = newDialog("b", &appl);
        cSipDialogBase* c = newDialog("c", &appl);
        ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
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
        EXPECT_FALSE(inStore("c"));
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

        // An active index whose dialog is gone resolves to nothing.
        cSipDialogBase* d = newDialog("d", &appl);
        appl.setActiveDialog(d);
        d->terminate(nullptr);
        EXPECT_EQ(appl.getActiveDialog(), nullptr);
    });
}

TEST_F(SipBaseCallpApplTest, FreeingDialogsTerminatesOnlyOwnOnes)
{
    withStore([] {
        cSipBaseCallpAppl appl;
        cSipBaseCallpAppl other;
        cSipDialogBase* own = newDialog("own", &appl);
        cSipDialogBase* foreign = newDialog("foreign", &other);
        ASSERT_TRUE(own != nullptr && foreign != nullptr);
        appl.sipAddDialogToList(own);
        appl.sipAddDialogToList(foreign);
        appl.setActiveDialog(foreign);
        appl.freeDialogList();
        EXPECT_FALSE(inStore("own"));
        EXPECT_TRUE(inStore("foreign"));
        EXPECT_EQ(appl.dialogList().count(), 0);
        EXPECT_EQ(appl.getActiveDialogIndex(), -1);
        // An empty list only resets the active index.
        appl.freeDialogList();
        EXPECT_EQ(appl.getActiveDialogIndex(), -1);

        // Removing one dialog terminates it with this application as
        // requester, so a dialog of another parent stays.
        appl.sipAddDialogToList(foreign);
        appl.removeDialogFromListAndFree(foreign);
        EXPECT_EQ(appl.dialogList().count(), 0);
        EXPECT_TRUE(inStore("foreign"));
        appl.removeDialogFromListAndFree(nullptr);
        // freeApplDialog terminates and leaves the list alone.
        cSipDialogBase* fourth = newDialog("fourth", &appl);
        appl.sipAddDialogToList(fourth);
        appl.freeApplDialog(fourth);
        EXPECT_FALSE(inStore("fourth"));
        EXPECT_EQ(appl.dialogList().count(), 1);
    });
}

TEST_F(SipBaseCallpApplTest, CancellingTheOtherForks)
{
    withStore([] {
        cSipBaseCallpAppl appl;
        cSipDialogBase* first = newDialog("f1", &appl);
        cSipDialogBase* answered = newDialog("f2", &appl);
        cSipDialogBase* trying = newDialog("f3", &appl);
        ASSERT_TRUE(first != nullptr && answered != nullptr && trying != nullptr);
        for (cSipDialogBase* d : {first, answered, trying})
            appl.sipAddDialogToList(d);
        appl.setActiveDialog(answered);
        // The third fork is still trying with its CANCEL queued: it leaves
        // the list when isolation is asked; the first has seen 180 and stays.
        gProbes[trying].isolate = true;
        appl.sipCancelRemainingContacts(true, static_cast<eUceReleaseReason>(18), true,
                                        static_cast<eRedirectingReason>(0));
        EXPECT_EQ(gProbes[first].cancels, 1);
        EXPECT_EQ(gProbes[answered].cancels, 0);
        EXPECT_EQ(gProbes[trying].cancels, 1);
        EXPECT_EQ(gProbes[first].reason, static_cast<eUceReleaseReason>(18));
        EXPECT_TRUE(gProbes[first].elsewhere);
        EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{first, answered}));
        EXPECT_TRUE(inStore("f3"));
        EXPECT_EQ(appl.getActiveDialog(), answered);

        // Without isolation nothing leaves the list.
        appl.sipAddDialogToList(trying);
        appl.sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(18), false,
                                        static_cast<eRedirectingReason>(0));
        EXPECT_EQ(gProbes[trying].cancels, 2);
        EXPECT_FALSE(gProbes[trying].elsewhere);
        EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{first, answered, trying}));

        // Cutting out the trying dialogs only unlinks them.
        appl.isolateTryingDialogs();
        EXPECT_EQ(listed(appl), (std::vector<cSipDialogBase*>{first, answered}));
        EXPECT_TRUE(inStore("f3"));
    });
}

// The mobile client's INVITE timer expires: every fork is cancelled and cut
// out (no dialog stays active), and the call's state machine gets the
// time-out; with no fork at all it is told "No Dialogs Found" and the state
// machine still gets it. A state that does not take the time-out is
// reported to the operator with the timer, the call and the state.
TEST_F(SipBaseCallpApplTest, AMobileInviteExpiryCancelsEveryForkAndTimesTheCallOut)
{
    withStore([] {
        cSipTestLog log;  // the operator log and the trace in a directory of this test
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("mobile@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        // A state without a row of its own: the time-out is not handled.
        constexpr int32_t kUnlistedState = 0x3000;
        ctx->setCallState(kUnlistedState, false);
        cSipBaseCallpAppl appl;
        appl.setKey("mobile@test");
        appl.setCallContext(ctx);
        VytTmNotifyMsg expiry{};
        for (const int forks : {2, 0})
        {
            SCOPED_TRACE(forks);
            std::vector<cSipDialogBase*> made;
            for (int i = 0; i < forks; ++i)
            {
                const std::string key = "mobile-fork-" + std::to_string(i);
                cSipDialogBase* d = newDialog(key.c_str(), &appl);
                ASSERT_NE(d, nullptr);
                gProbes[d] = sProbe{};
                gProbes[d].isolate = true;  // still trying, its CANCEL queued
                appl.sipAddDialogToList(d);
                made.push_back(d);
            }
            if (!made.empty())
                appl.setActiveDialog(made.back());
            const std::size_t reportsBefore = log.count("Unhandled Timer Expiry SIP_TIMER_MOBILE_INVITE (#102)");
            appl.processMobileInviteTimerTimeout(&expiry);
            for (cSipDialogBase* d : made)
            {
                EXPECT_EQ(gProbes[d].cancels, 1);
                EXPECT_EQ(gProbes[d].reason, static_cast<eUceReleaseReason>(18));
                EXPECT_FALSE(gProbes[d].elsewhere);
            }
            EXPECT_EQ(appl.dialogList().count(), 0) << "every fork is cut out";
            EXPECT_EQ(appl.getActiveDialogIndex(), -1);
            OpLogFlush();
            const std::vector<std::string> reports = log.lines("Unhandled Timer Expiry SIP_TIMER_MOBILE_INVITE (#102)");
            ASSERT_EQ(reports.size(), reportsBefore + 1);
            EXPECT_NE(reports.back().find("message received for call-id mobile@test, in state=" +
                                          std::to_string(kUnlistedState) + " ("),
                      std::string::npos)
                << reports.back();
            for (cSipDialogBase* d : made)
                d->terminate(nullptr);
        }
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] Mobile Invite Timeout: Terminate InviteRetransmissions, and send release to UCE."),
                  std::string::npos);
        EXPECT_NE(trace.find("] Number of dialogs in Appl List is 2. First Ptr is 0x"), std::string::npos);
        EXPECT_NE(trace.find("] No Dialogs Found"), std::string::npos);
        OpRttSetFacilityMask(sipTraceId(), 0);
        appl.setCallContext(nullptr);
        cSipShmData::removeContext(ctx);
    });
}

// The context's completed-elsewhere indication (from the engine's set-up)
// reaches the dialog's CANCEL of every fork, whatever the caller passes.
TEST_F(SipBaseCallpApplTest, CancelledForksCarryTheContextsCompletedElsewhereIndication)
{
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("elsewhere@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipBaseCallpAppl appl;
        appl.setCallContext(ctx);
        cSipDialogBase* fork = newDialog("e1", &appl);
        ASSERT_NE(fork, nullptr);
        appl.sipAddDialogToList(fork);
        for (const bool marked : {false, true})
        {
            SCOPED_TRACE(marked);
            ctx->m_bits.m_cancelCompletedElsewhere = marked ? 1 : 0;
            gProbes[fork] = sProbe{};
            appl.sipCancelContact(fork, false, static_cast<eUceReleaseReason>(18), false,
                                  static_cast<eRedirectingReason>(0));
            EXPECT_EQ(gProbes[fork].cancels, 1);
            EXPECT_EQ(gProbes[fork].ctxElsewhere, marked);
            EXPECT_FALSE(gProbes[fork].elsewhere);
        }
        appl.freeDialogList();
        appl.setCallContext(nullptr);
        cSipShmData::removeContext(ctx);
    });
}

// The state machine's trace names the caller: the far end (the dialog's
// remote URI user) of a call that came in from the network, the own user
// (local URI user) of a call this side sent out.
TEST_F(SipBaseCallpApplTest, StateMachineTraceNamesTheCallerBySideOfTheCall)
{
    const char* before = std::getenv("VYT_LOG_DIR");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("appl-caller-trace-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    withStore([] {
        struct sCase
        {
            int32_t uaType;
            const char* callId;
            const char* caller;
        };
        const sCase cases[] = {{UA_SERVER, "in@test", "Caller:farend,"}, {UA_CLIENT, "out@test", "Caller:ownuser,"}};
        for (const sCase& c : cases)
        {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
            ASSERT_NE(ctx, nullptr) << c.caller;
            // Terminating takes a late 180 without action (result 0).
            ctx->m_state = 0x2400;
            ctx->setUaType(c.uaType);
            cSipBaseCallpAppl appl;
            appl.init();
            appl.setCallContext(ctx);
            cSipDialogBase* dialog = newDialog((std::string(c.callId) + ":d").c_str(), &appl);
            ASSERT_NE(dialog, nullptr);
            dialog->setRemoteUri("farend", "10.0.0.2", 5060);
            dialog->setLocalUri("ownuser", "10.0.0.1", 5060);
            std::string text = "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-c\r\n"
                               "From: <sip:ownuser@10.0.0.1>;tag=l\r\nTo: <sip:farend@10.0.0.2>;tag=f\r\n"
                               "Call-ID: " + std::string(c.callId) + "\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
            cSip msg;
            ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
            sip_msg_struct_t rec(text.data(), text.size(), 0, false);
            rec.pSipObject = &msg;
            rec.pSipCtx = ctx;
            cNetworkEvent event(cSipEvent::e1XXResponse, &rec, dialog);
            EXPECT_EQ(appl.sipCallStateEngine(&rec, event, ctx), 0) << c.caller;
            rec.pSipObject = nullptr;
            const std::string trace = vyttest::readFile(OpRttTraceFilePath());
            const std::size_t line = trace.rfind("Successfully moved to new state: ");
            ASSERT_NE(line, std::string::npos) << c.caller;
            EXPECT_EQ(trace.find(c.caller, line), line + std::strlen("Successfully moved to new state: "))
                << trace.substr(line, 120);
            dialog->terminate(nullptr);
            appl.setCallContext(nullptr);
            cSipShmData::removeContext(ctx);
        }
    });
    OpRttSetFacilityMask(sipTraceId(), 0);
    if (before != nullptr)
        ::setenv("VYT_LOG_DIR", kept.c_str(), 1);
    else
        ::unsetenv("VYT_LOG_DIR");
    OpRttReopen();
}

// Events the call state does not take (its catch-all answers 2) are
// reported to the operator: a time-out only when the event names a dialog,
// a transport error and an unexpected message always; a resource failure
// is not reported, and an event without message runs nothing.
TEST_F(SipBaseCallpApplTest, UntakenStateMachineEventsAreReportedToTheOperator)
{
    withStore([] {
        cSipTestLog log;
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("untaken@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        constexpr int32_t kUnlistedState = 0x3000;
        ctx->setCallState(kUnlistedState, false);
        cSipBaseCallpAppl appl;
        appl.init();
        appl.setCallContext(ctx);
        cSipDialogBase* dialog = newDialog("untaken@test", &appl);
        ASSERT_NE(dialog, nullptr);
        const std::string inState = "in state=" + std::to_string(kUnlistedState) + " (";
        const std::string timer = "Unhandled Timer Expiry Unknown (#88) message received for call-id ";
        const std::string transport = "SIP transport error not handled for call ID untaken@test, " + inState;
        const std::string unexpected = "Unexpected SIP_MSG_BYE (#55) event received, " + inState;
        auto reports = [&](const std::string& text) {
            OpLogFlush();
            return log.count(text);
        };
        {
            // Without a dialog the dialog time-out is only the engine's.
            cNetworkEvent event(cSipEvent::eDialogTimeout, nullptr);
            EXPECT_EQ(appl.sipCallStateEngine(nullptr, event, ctx), 2);
            EXPECT_EQ(reports(timer), 0u);
        }
        {
            cNetworkEvent event(cSipEvent::eDialogTimeout, nullptr, dialog);
            EXPECT_EQ(appl.sipCallStateEngine(nullptr, event, ctx), 2);
            EXPECT_EQ(reports(timer), 1u);
        }
        {
            cNetworkEvent event(cSipEvent::eTransportError, nullptr);
            EXPECT_EQ(appl.sipCallStateEngine(nullptr, event, ctx), 2);
            EXPECT_EQ(reports(transport), 1u);
        }
        {
            cNetworkEvent event(cSipBaseCallpAppl::EVENT_TX_RESOURCE_FAILURE, nullptr, dialog);
            EXPECT_EQ(appl.sipCallStateEngine(nullptr, event, ctx), 2);
        }
        {
            cNetworkEvent event(cSipEvent::eRequest, nullptr, dialog);
            EXPECT_EQ(appl.sipCallStateEngine(nullptr, event, ctx), 1);
        }
        std::string text = "BYE sip:farend@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-u\r\n"
                           "From: <sip:farend@10.0.0.2>;tag=f\r\nTo: <sip:ownuser@10.0.0.1>;tag=l\r\n"
                           "Call-ID: untaken@test\r\nCSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n";
        cSip msg;
        ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
        sip_msg_struct_t rec(text.data(), text.size(), 0, false);
        rec.pSipObject = &msg;
        rec.pSipCtx = ctx;
        {
            cNetworkEvent event(cSipEvent::eRequest, &rec, dialog);
            EXPECT_EQ(appl.sipCallStateEngine(&rec, event, ctx), 2);
            EXPECT_EQ(reports(unexpected), 1u);
        }
        rec.pSipObject = nullptr;
        // Each report once: the time-out, the transport error, the message.
        EXPECT_EQ(reports(timer), 1u);
        EXPECT_EQ(reports(transport), 1u);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] No SIP Message passed to state m/c"), std::string::npos);
        OpRttSetFacilityMask(sipTraceId(), 0);
        dialog->terminate(nullptr);
        appl.setCallContext(nullptr);
        cSipShmData::removeContext(ctx);
    });
}

TEST_F(SipBaseCallpApplTest, AdministrativeDeleteOfTheActiveDialog)
{
    withStore([] {
        struct cFreeingAppl : cSipBaseCallpAppl
        {
            int m_freed = 0;
            void sipFreeAppl() override { ++m_freed; }
        } appl;
        cSipEvent event;
        event.m_eventId = cSipBaseCallpAppl::EVENT_ADMIN_DELETE_DIALOG;
        int32_t index = -1;
        event.m_data = &index;
        // No active dialog: refused.
        EXPECT_EQ(appl.process_event(event), 1);
        cSipDialogBase* active = newDialog("adm", &appl);
        ASSERT_NE(active, nullptr);
        appl.sipAddDialogToList(active);
        appl.setActiveDialog(active);
        // Another dialog's index: refused, nothing changes.
        index = active->getIndex() + 1;
        EXPECT_EQ(appl.process_event(event), 1);
        EXPECT_EQ(appl.m_freed, 0);
        EXPECT_TRUE(inStore("adm"));
        // The active dialog of an application without context: only the
        // application's resources are freed, and that is success.
        index = active->getIndex();
        EXPECT_EQ(appl.process_event(event), 0);
        EXPECT_EQ(appl.m_freed, 1);

        // Events no handler serves are refused.
        event.m_eventId = 499;
        EXPECT_EQ(appl.process_event(event), 1);
        // A resource failure without context runs no state machine.
        event.m_eventId = cSipBaseCallpAppl::EVENT_TX_RESOURCE_FAILURE;
        EXPECT_EQ(appl.process_event(event), 1);
        EXPECT_EQ(appl.sipCallStateEngine(nullptr, event, nullptr), 1);
    });
}

// An application that records the requests it is asked to send and whether
// the 5xx/6xx handling ran.
class cRetryAppl : public cSipBaseCallpAppl
{
public:
    std::vector<int32_t> m_requests;
    std::vector<uint8_t> m_flags;
    int m_failures = 0;
    int postProcessUserRequest(cSipEvent& event) override
    {
        m_requests.push_back(event.m_eventId);
        m_flags.push_back(static_cast<cSipCtxApplRequest*>(event.m_data)->m_flags);
        return 0;
    }
    int preProcessInvite5xx6xxResponse(cSipEvent&) override
    {
        ++m_failures;
        return 0;
    }
};

// Raises a response to the INVITE on the dialog as the dialog layer does.
void raiseResponse(cSipBaseCallpAppl& appl, cSipContext* ctx, cSipDialogBase* dialog, int code,
                   const std::string& extra = "")
{
    std::string text = "SIP/2.0 " + std::to_string(code) +
                       " Whatever\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-r\r\n"
                       "From: <sip:2001@10.0.0.1>;tag=ltag\r\nTo: <sip:2002@10.0.0.2>;tag=far\r\n"
                       "Call-ID: retry@test\r\nCSeq: 1 INVITE\r\n" +
                       extra + "Content-Length: 0\r\n\r\n";
    cSip msg;
    ASSERT_EQ(msg.parse(text.data(), static_cast<int>(text.size())), 0);
    sip_msg_struct_t rec(text.data(), text.size(), 0, false);
    rec.pSipObject = &msg;
    rec.pSipCtx = ctx;
    cNetworkEvent event(cSipEvent::e1XXResponse + code / 100 - 1, &rec, dialog);
    appl.process_event(event);
    rec.pSipObject = nullptr;
}

TEST_F(SipBaseCallpApplTest, A513IsRetriedOnceWithoutVideoOnARenewedDialog)
{
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("retry@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_state = 0x0400;
        cRetryAppl appl;
        appl.init();
        appl.setCallContext(ctx);
        cSdpNegotiator offer;
        const std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
        ASSERT_EQ(offer.sdpParse(sdp.c_str(), 0), 0);
        ASSERT_NE(offer.getVideoMode(), 0);
        ctx->sipUpdateUceSideSdp(&offer);
        cSipDialogBase* dialog = newDialog("retry@test:ltag", &appl);
        ASSERT_NE(dialog, nullptr);
        dialog->setLocalTag("ltag");
        dialog->setRemoteTag("far");
        appl.sipAddDialogToList(dialog);

        raiseResponse(appl, ctx, dialog, 513);
        EXPECT_EQ(appl.m_failures, 0);
        ASSERT_EQ(appl.m_requests, std::vector<int32_t>{cSipEvent::eSendRequest});
        EXPECT_NE(appl.m_flags[0] & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
        EXPECT_TRUE(dialog->flag(DLG_INVITE_513_RESENT));
        EXPECT_EQ(appl.getActiveDialog(), dialog);
        // The stored offer lost its video; the dialog has a new key and
        // local tag and no remote tag.
        EXPECT_EQ(ctx->getSdpMsg()->m_uceSideSdp.getVideoMode(), 0);
        EXPECT_STRNE(dialog->getLocalTag(), "ltag");
        EXPECT_STREQ(dialog->getRemoteTag(), "");
        EXPECT_FALSE(inStore("retry@test:ltag"));
        EXPECT_TRUE(inStore((std::string("retry@test:") + dialog->getLocalTag()).c_str()));
        EXPECT_EQ(ctx->m_bits.m_dialogRenewed, 1u);

        // A second 513 on the same dialog is an ordinary failure.
        raiseResponse(appl, ctx, dialog, 513);
        EXPECT_EQ(appl.m_failures, 1);
        EXPECT_EQ(appl.m_requests.size(), 1u);
    });
}

// An application whose calls run session timers.
class cTimedAppl : public cRetryAppl
{
public:
    bool applicationSupportSessionTimerFeature() const override { return true; }
    bool isSessionTimerEnable() const override { return true; }
};

// A 2xx makes the offer the dialog really sent the call's engine-side SDP
// and drops the dialog's copy; with session timers on, a dialog without a
// timer gets one. A 422 to a call without timer starts one at the Min-SE
// the peer asks for, once.
TEST_F(SipBaseCallpApplTest, InviteAnswersTakeTheSentOfferAndStartSessionTimers)
{
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("answer@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_state = 0x0400;
        cTimedAppl appl;
        appl.init();
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);
        cSipDialogBase* dialog = newDialog("answer@test:ltag", &appl);
        ASSERT_NE(dialog, nullptr);
        appl.sipAddDialogToList(dialog);
        cSipDialogHeapBlock* block = dialog->getOrMakeHeapBlock();
        ASSERT_NE(block, nullptr);
        block->m_modifiedOffer = new cSdpNegotiator();
        const std::string sent = "v=0\r\no=- 7 7 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 10.0.0.7\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0\r\n";
        ASSERT_EQ(block->m_modifiedOffer->sdpParse(sent.c_str(), 0), 0);

        raiseResponse(appl, ctx, dialog, 200);
        EXPECT_EQ(block->m_modifiedOffer, nullptr);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ASSERT_TRUE(ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent());
        EXPECT_TRUE(ctx->getSdpMsg()->m_uceSideSdp.contains("10.0.0.7"));
        ASSERT_EQ(appl.sessionTimerList().count(), 1);
        EXPECT_EQ(appl.findSessionTimerByDialog(dialog), appl.sessionTimerList().first());
        appl.sipFreeBaseCallpAppl(ctx);
        EXPECT_EQ(appl.sessionTimerList().count(), 0);
    });
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("st422@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_state = 0x0400;
        cRetryAppl appl;
        appl.init();
        appl.setCallContext(ctx);
        cSipDialogBase* dialog = newDialog("st422@test:ltag", &appl);
        ASSERT_NE(dialog, nullptr);
        raiseResponse(appl, ctx, dialog, 422, "Min-SE: 1800\r\n");
        ASSERT_EQ(appl.sessionTimerList().count(), 1);
        EXPECT_EQ(appl.sessionTimerList().first()->m_sessionMinExpires, 1800);
        // With a timer the next 422 goes to it: no second one.
        raiseResponse(appl, ctx, dialog, 422, "Min-SE: 3600\r\n");
        EXPECT_EQ(appl.sessionTimerList().count(), 1);
        appl.sipFreeBaseCallpAppl(ctx);
    });
}

TEST_F(SipBaseCallpApplTest, A513WithoutStoredOfferIsAnOrdinaryFailure)
{
    // Its own call: the store keeps the previous case's call.
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("plain513@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_state = 0x0400;
        cRetryAppl appl;
        appl.init();
        appl.setCallContext(ctx);
        cSipDialogBase* dialog = newDialog("plain513@test:ltag", &appl);
        ASSERT_NE(dialog, nullptr);
        raiseResponse(appl, ctx, dialog, 513);
        EXPECT_EQ(appl.m_failures, 1);
        EXPECT_TRUE(appl.m_requests.empty());
        EXPECT_FALSE(dialog->flag(DLG_INVITE_513_RESENT));
        EXPECT_TRUE(inStore("plain513@test:ltag"));
    });
}

// An UPDATE handler that counts its own destruction.
struct cCountedUph : cSipUPH
{
    cCountedUph(cSipBaseCallpAppl* appl, int& gone) : cSipUPH(appl), m_gone(gone) {}
    ~cCountedUph() override { ++m_gone; }
    int& m_gone;
};

bool sessionTimerInPool(int32_t index)
{
    int rc = -1;
    return cSipShmData::findSipSessionTimerByIndex(index, rc) != nullptr;
}

// The production free path of each pooled call application gives back the
// context's session timer (its pool element) and the UPDATE handler this
// process made, and unlinks the context; nothing of the call stays behind.
TEST_F(SipBaseCallpApplTest, FreeingAnApplicationLeavesNothingBehind)
{
    struct sCase
    {
        const char* name;
        cSipBaseCallpAppl* (*make)(const char* key);
        bool (*inPool)(const char* key);
    };
    const sCase cases[] = {
        {"subscriber",
         [](const char* key) -> cSipBaseCallpAppl* {
             int rc = -1;
             cSipCallAppl* a = cSipShmData::getSipCallApplByKey(key, rc);
             if (a == nullptr)
                 return nullptr;
             ::new (a) cSipCallAppl();
             a->setKey(key);
             cSipShmData::insertSipCallApplList(a, rc);
             return a;
         },
         [](const char* key) {
             int rc = -1;
             return cSipShmData::findSipCallApplByKey(key, rc) != nullptr;
         }},
        {"trunk",
         [](const char* key) -> cSipBaseCallpAppl* {
             int rc = -1;
             cSipNNIAppl* a = cSipShmData::getSipNNIApplByKey(key, rc);
             if (a == nullptr)
                 return nullptr;
             ::new (a) cSipNNIAppl();
             a->setKey(key);
             cSipShmData::insertSipNNIApplList(a, rc);
             return a;
         },
         [](const char* key) {
             int rc = -1;
             return cSipShmData::findSipNNIApplByKey(key, rc) != nullptr;
         }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        withStore([&c] {
            int rc = -1;
            const std::string key = std::string(c.name) + "-leak@test";
            cSipContext* ctx = cSipShmData::getNewContext(key.c_str(), rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipBaseCallpAppl* appl = c.make(key.c_str());
            ASSERT_NE(appl, nullptr);
            appl->setCallContext(ctx);
            ctx->setSipAppl(appl);
            ctx->setApplKind(SIP_APPL_BASIC_CALL);
            cSipSessionTimer* timer = cSipSessionTimer::getNewSessionTimer(ctx, nullptr);
            ASSERT_NE(timer, nullptr);
            const int32_t timerIndex = pSipDynShmData->getSessionTimerIndex(timer);
            appl->addSessionTimerToList(timer);
            int gone = 0;
            appl->setUphCell(new cSipUPH*(new cCountedUph(appl, gone)));

            appl->sipFreeAppl();
            EXPECT_EQ(gone, 1);
            EXPECT_FALSE(sessionTimerInPool(timerIndex));
            EXPECT_EQ(ctx->getSipAppl(), nullptr);
            EXPECT_EQ(ctx->getApplKind(), SIP_APPL_NONE);
            EXPECT_FALSE(c.inPool(key.c_str()));
        });
    }
}

// The base clean-up in its order: a context linked to another application
// stays linked, a cell made by another process is only forgotten, and a
// call without context still drops its handler; a cancelled fork takes its
// own session timer along, the others stay.
TEST_F(SipBaseCallpApplTest, BaseCleanUpAndCancelledForks)
{
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("base-free@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipBaseCallpAppl appl;
        cSipBaseCallpAppl other;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&other);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        cSipDialogBase* fork = newDialog("fork", &appl);
        cSipDialogBase* answered = newDialog("answered", &appl);
        ASSERT_TRUE(fork != nullptr && answered != nullptr);
        appl.sipAddDialogToList(fork);
        appl.sipAddDialogToList(answered);
        appl.setActiveDialog(answered);
        cSipSessionTimer* forkTimer = cSipSessionTimer::getNewSessionTimer(ctx, fork);
        cSipSessionTimer* callTimer = cSipSessionTimer::getNewSessionTimer(ctx, answered);
        ASSERT_TRUE(forkTimer != nullptr && callTimer != nullptr);
        const int32_t forkIndex = pSipDynShmData->getSessionTimerIndex(forkTimer);
        const int32_t callIndex = pSipDynShmData->getSessionTimerIndex(callTimer);
        appl.addSessionTimerToList(forkTimer);
        appl.addSessionTimerToList(callTimer);

        appl.sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(18), true,
                                        static_cast<eRedirectingReason>(0));
        EXPECT_EQ(gProbes[fork].cancels, 1);
        EXPECT_FALSE(sessionTimerInPool(forkIndex));
        EXPECT_TRUE(sessionTimerInPool(callIndex));
        EXPECT_EQ(appl.sessionTimerList().count(), 1);

        int gone = 0;
        auto** cell = new cSipUPH*(new cCountedUph(&appl, gone));
        appl.setUphCell(cell);
        appl.sipFreeBaseCallpAppl(ctx);
        EXPECT_FALSE(sessionTimerInPool(callIndex));
        EXPECT_EQ(appl.sessionTimerList().count(), 0);
        EXPECT_EQ(ctx->getSipAppl(), &other);
        EXPECT_EQ(ctx->getApplKind(), SIP_APPL_BASIC_CALL);
        EXPECT_EQ(appl.getCallContext(), nullptr);
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(appl.m_uph, nullptr);

        // Without context the handler still goes.
        appl.setUphCell(new cSipUPH*(new cCountedUph(&appl, gone)));
        appl.sipFreeBaseCallpAppl(nullptr);
        EXPECT_EQ(gone, 2);
        EXPECT_EQ(appl.m_uph, nullptr);

        // A cell of another process is forgotten, never followed.
        appl.setUphCell(reinterpret_cast<cSipUPH**>(uintptr_t{0x10}));
        appl.m_pid = appl.getOwnerPid() + 1;
        appl.sipFreeBaseCallpAppl(nullptr);
        EXPECT_EQ(appl.m_uph, nullptr);
    });
}

// A leg reads the signalling source of its peer leg from the peer's active
// dialog; without a peer or a source the text stays as it was.
TEST_F(SipBaseCallpApplTest, PeerSourceFromThePeerLegsDialog)
{
    withStore([] {
        int rc = -1;
        cSipContext* own = cSipShmData::getNewContext("own-leg@test", rc, false, 0);
        cSipContext* peer = cSipShmData::getNewContext("peer-leg@test", rc, false, 0);
        ASSERT_TRUE(own != nullptr && peer != nullptr);
        cSipBaseCallpAppl appl;
        cSipDialogBase* dialog = newDialog("peer-dialog", &appl);
        ASSERT_NE(dialog, nullptr);
        peer->setApplicationDialog(dialog);
        own->m_peerCtxIndex = peer->getIndex();
        EXPECT_STREQ(own->getPeerSrc(), "");
        std::snprintf(dialog->m_sourceAddress, sizeof dialog->m_sourceAddress, "%s", "10.9.9.9");
        EXPECT_STREQ(own->getPeerSrc(), "10.9.9.9");
        dialog->m_sourceAddress[0] = '\0';
        EXPECT_STREQ(own->getPeerSrc(), "10.9.9.9");
        own->m_peerCtxIndex = -1;  // no peer
        EXPECT_STREQ(own->getPeerSrc(), "10.9.9.9");
        peer->setApplicationDialog(nullptr);
    });
}

// A request inside a dialog that has no call context (a subscription's
// NOTIFY or SUBSCRIBE refresh) goes to the process thread that owns the
// dialog, not to the thread its request user hashes to.
TEST_F(SipBaseCallpApplTest, InDialogRequestGoesToTheDialogsThread)
{
    withStore([] {
        auto notify = siptest::parsedRecord("NOTIFY sip:2001@10.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-nq1\r\n"
                                            "From: <sip:2002@10.0.0.2>;tag=far\r\nTo: <sip:2001@10.0.0.1>;tag=near\r\n"
                                            "Call-ID: sub-dialog@test\r\nCSeq: 2 NOTIFY\r\nEvent: dialog\r\n"
                                            "Subscription-State: active\r\nMax-Forwards: 70\r\n"
                                            "Content-Length: 0\r\n\r\n");
        ASSERT_NE(notify, nullptr);
        cSip* sip = notify->pSipObject;
        std::string key;
        sipCalculateDialogId(SIP_MSG_NOTIFY, sip, key);
        ASSERT_FALSE(key.empty());
        constexpr int kQueues = 8;
        const int hashed = getThreadId(SIP_MSG_NOTIFY, sip, kQueues, notify.get());
        cSipBaseCallpAppl appl;
        cSipDialogBase* dialog = newDialog(key.c_str(), &appl);
        ASSERT_NE(dialog, nullptr);
        dialog->m_threadIndex = (hashed + 3) % kQueues;
        EXPECT_EQ(getThreadId(SIP_MSG_NOTIFY, sip, kQueues, notify.get()), (hashed + 3) % kQueues);
        // A thread outside the process's queues falls back to the hash.
        dialog->m_threadIndex = kQueues + 1;
        EXPECT_EQ(getThreadId(SIP_MSG_NOTIFY, sip, kQueues, notify.get()), hashed);
    });
}

// The dialog the dispatcher found for an in-dialog request rides in the
// record, and the process thread's look-up takes it while it is in use
// under the request's key; re-keyed or freed meanwhile, the key is looked
// up as before (another dialog under the key, or none).
TEST_F(SipBaseCallpApplTest, TheProcessThreadTakesTheDispatchersDialogWhileItIsUnderTheKey)
{
    withStore([] {
        auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-dd1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=far\r\nTo: <sip:2001@10.0.0.1>;tag=near\r\n"
                                         "Call-ID: dispatched-dialog@test\r\nCSeq: 3 BYE\r\nMax-Forwards: 70\r\n"
                                         "Content-Length: 0\r\n\r\n");
        ASSERT_NE(bye, nullptr);
        cSip* sip = bye->pSipObject;
        std::string key;
        sipCalculateDialogId(SIP_MSG_BYE, sip, key);
        ASSERT_FALSE(key.empty());
        getThreadId(SIP_MSG_BYE, sip, 8, bye.get());
        EXPECT_EQ(bye->m_dispatchDialog, nullptr) << "no dialog yet";
        EXPECT_EQ(findDialogId(SIP_MSG_BYE, sip, 0, false, bye->m_dispatchDialog), nullptr);

        cSipBaseCallpAppl appl;
        cSipDialogBase* dialog = newDialog(key.c_str(), &appl);
        ASSERT_NE(dialog, nullptr);
        getThreadId(SIP_MSG_BYE, sip, 8, bye.get());
        EXPECT_EQ(bye->m_dispatchDialog, dialog);
        EXPECT_EQ(findDialogId(SIP_MSG_BYE, sip, 0, false, bye->m_dispatchDialog), dialog);

        // Re-keyed after the dispatch: another dialog under the key is found.
        cSipDialogBase* known = bye->m_dispatchDialog;
        ASSERT_EQ(cSipShmData::changeDialogKey(dialog, "moved-on"), cSipShmData::SUCCESS);
        EXPECT_EQ(findDialogId(SIP_MSG_BYE, sip, 0, false, known), nullptr);
        cSipDialogBase* second = newDialog(key.c_str(), &appl);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(findDialogId(SIP_MSG_BYE, sip, 0, false, known), second);
        // Freed after the dispatch: none.
        getThreadId(SIP_MSG_BYE, sip, 8, bye.get());
        ASSERT_EQ(bye->m_dispatchDialog, second);
        EXPECT_EQ(cSipShmData::freeDialog(second), cSipShmData::SUCCESS);
        EXPECT_EQ(findDialogId(SIP_MSG_BYE, sip, 0, false, bye->m_dispatchDialog), nullptr);
        EXPECT_EQ(cSipShmData::freeDialog(dialog), cSipShmData::SUCCESS);
    });
}

// A message of a known call takes the call's endpoint id, profile id and
// trusted mark from its context.
TEST_F(SipBaseCallpApplTest, MessageOfAKnownCallTakesTheCallsEndpointData)
{
    withStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("known-call@test", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(4711);
        ctx->setEpProfileId(27);
        ctx->m_bits.m_xlaAttrsSubTrusted = 1;
        auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-by1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=far\r\nTo: <sip:2001@10.0.0.1>;tag=near\r\n"
                                         "Call-ID: known-call@test\r\nCSeq: 3 BYE\r\nMax-Forwards: 70\r\n"
                                         "Content-Length: 0\r\n\r\n");
        ASSERT_NE(bye, nullptr);
        getThreadId(SIP_MSG_BYE, bye->pSipObject, 8, bye.get());
        EXPECT_EQ(bye->pSipCtx, ctx);
        EXPECT_EQ(bye->epId, 4711);
        EXPECT_EQ(bye->profileId, 27);
        EXPECT_NE(bye->m_flags2 & sip_msg_struct_t::FLAG2_TRUSTED, 0);
    });
}

// A partner's dialog message that breaks off in an item makes no dialog
// and changes none: its items are applied only when all of them read.
TEST_F(SipBaseCallpApplTest, PartnersDialogMessageThatDoesNotReadIsDropped)
{
    withStore([] {
        std::vector<char> msg;
        const auto item = [&msg](int16_t tag, const std::string& value) {
            const int16_t len = static_cast<int16_t>(value.size());
            msg.insert(msg.end(), reinterpret_cast<const char*>(&tag), reinterpret_cast<const char*>(&tag) + 2);
            msg.insert(msg.end(), reinterpret_cast<const char*>(&len), reinterpret_cast<const char*>(&len) + 2);
            msg.insert(msg.end(), value.begin(), value.end());
        };
        item(10102, std::string("half-dialog") + '\0');
        item(4, std::string("tag-from-partner") + '\0');
        item(1, std::string(300, 'c') + '\0');  // longer than the Call-ID field
        int rc = -1;
        EXPECT_EQ(cSipDialogBase::decode(msg.data(), static_cast<int>(msg.size())), nullptr);
        EXPECT_EQ(cSipShmData::findDialogByKey("half-dialog", rc), nullptr);

        cSipBaseCallpAppl appl;
        cSipDialogBase* kept = newDialog("half-dialog", &appl);
        ASSERT_NE(kept, nullptr);
        kept->setLocalTag("own-tag");
        EXPECT_EQ(cSipDialogBase::decode(msg.data(), static_cast<int>(msg.size())), nullptr);
        EXPECT_STREQ(kept->getLocalTag(), "own-tag");
    });
}

TEST(SipBaseCallpApplTakeOver, AnotherProcessRestoresAndTakesOver)
{
    constexpr uintptr_t kForeignVptr = 0xdead0000u;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The first process makes the application, gives it state and a cell
    // of its own heap, and leaves it with another program's vtable address.
    withStore([&] {
        int rc = -1;
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("taken@over", rc);
        ASSERT_NE(appl, nullptr);
        ::new (appl) cSipCallAppl();
        appl->setKey("taken@over");
        cSipShmData::insertSipCallApplList(appl, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        appl->setCallState(APPL_CALL_ACTIVE);
        appl->m_stateTime = 777;
        appl->setUphCell(reinterpret_cast<cSipUPH**>(uintptr_t{0x10}));
        const int32_t owner = appl->getOwnerPid();
        std::memcpy(static_cast<void*>(static_cast<cSipBaseCallpAppl*>(appl)), &kForeignVptr, sizeof kForeignVptr);
        ASSERT_EQ(::write(fds[1], &owner, sizeof owner), static_cast<ssize_t>(sizeof owner));
    });
    int32_t firstPid = 0;
    ASSERT_EQ(::read(fds[0], &firstPid, sizeof firstPid), static_cast<ssize_t>(sizeof firstPid));
    ::close(fds[0]);
    ::close(fds[1]);

    // The next process takes the store over: the application's vtables are
    // this program's again, its data stay, and the foreign cell is dropped
    // without being followed.
    withStore([&] {
        int rc = -1;
        cSipCallAppl* appl = cSipShmData::findSipCallApplByKey("taken@over", rc);
        ASSERT_NE(appl, nullptr);
        cSipEventHandler* handler = appl;
        EXPECT_EQ(typeid(*handler), typeid(cSipCallAppl));
        EXPECT_STREQ(handler->getKey(), "taken@over");
        EXPECT_EQ(appl->getCallState(), APPL_CALL_ACTIVE);
        EXPECT_EQ(appl->m_stateTime, 777);
        EXPECT_EQ(appl->getOwnerPid(), firstPid);
        EXPECT_EQ(appl->getUphCell(), nullptr);
        appl->clearDataAfterRestart();
        EXPECT_EQ(appl->getOwnerPid(), static_cast<int32_t>(::getpid()));
        EXPECT_EQ(appl->m_uph, nullptr);
        appl->releaseOwnResources();
        EXPECT_EQ(cSipShmData::freeSipCallApplByKey("taken@over"), cSipShmData::SUCCESS);
    });
}
} // namespace
