// The call-context store: put and delete with their indexes, self calls,
// ids, field setters, restart, and replication to and from the partner.
#include "CstaCallContext.h"
#include "CstaDataFlowManager.h"
#include "CstaMainThreadTasks.h"
#include "CstaMessage.h"
#include "CstaNoAddressSpace.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaVString.h"
#include "CstaXml.h"
#include "CtigateTraceFile.h"
#include "CstaControl.h"
#include "DalDb.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// 32 hexadecimal digits, so 16 bytes in the record. Every context made by context() carries this
// value, so lookups by reported id find the contexts of different devices together unless a test
// sets another one.
const char* const kRcid = "00112233445566778899AABBCCDDEEFF";

// Builds an unsaved record. The id and the start time come from the constructor and are left
// alone, so each record arrives with an id of its own. The flags are not touched either, so a put
// of such a record answers -7: stored, but not established. The texts are copied without a length
// check, so callers must pass texts that fit the fields.
cCstaCallContext context(const char* dn, int32_t side, const char* uceCtx, const char* calling = "1000",
                         const char* called = "2000")
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, dn);
    std::strcpy(c.m_uceCallContextId, uceCtx);
    std::strcpy(c.m_callingDeviceDN, calling);
    std::strcpy(c.m_calledDeviceDN, called);
    c.m_callSide = side;
    // The record holds the reported id as bytes, so the text has to be converted rather than
    // copied.
    cCstaCallContext::reportedCallIdStringToBin(kRcid, c.m_reportedCallId);
    return c;
}

// Looks up the ids filed under a device key. The key is not always a bare DN: the B side of a self
// call is filed under the DN with a "b" appended, as in "1000b".
std::vector<std::string> idsOfDevice(const std::string& key)
{
    std::string ids[8];
    const int n = cCstaCallContext::getCstaCallContextIdsOfDevice(key, ids, 8);
    // The count is cut to 8 so that the end of the range cannot run past the array, whatever count
    // the lookup gives. A device with more than 8 contexts would show only 8 ids here.
    return {ids, ids + std::min(n, 8)};
}

// Gives each test an attached store of instance 11 and a sink that collects what would go to the
// partner. Tests change the store through the static methods of cCstaCallContext, then look at the
// store, at its indexes or at the collected calls. Changes to established contexts wait in a queue
// until replicate() bundles them, while some deletions are sent without that call.
class CstaCallContexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory has to be set before attach(), which opens the store files found there.
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_callctx"));
        attach(11);
        SetCstaReplicationSink([this](const sRemoteMethodCall& c) { sent.push_back(c); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it is taken out before the fixture goes
        // away.
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
    }
    // A restart of the process (or the partner's store, with another instance).
    static void attach(int instance)
    {
        // The order matters: the old mapping is dropped first, then the instance is set, because
        // it is part of the store file name, and only then are the indexes rebuilt from the files
        // of that instance. A failed check here leaves only this function, not the test that
        // called it.
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(instance);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
    }
    // The methods of the bundle sent by replicate().
    std::vector<int> replicatedMethods()
    {
        std::vector<int> methods;
        // Forgets what was sent earlier, so that the result holds only what this flush produces.
        sent.clear();
        cCstaCallContext::replicate();
        // Each parameter of a bundle is a complete call in serialized form, so it must be unpacked
        // before its method id can be read.
        for (const sRemoteMethodCall& bundle : sent)
            for (const sRemoteMethodPara& p : bundle.params)
            {
                sRemoteMethodCall nested;
                EXPECT_TRUE(CstaDeserializeCall(p.data.data(), p.data.size(), nested));
                methods.push_back(nested.methodId);
            }
        return methods;
    }
    // Stores a context that is established from the start. Its put answers 0 instead of -7 and
    // queues one CCM_PUT for the partner. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    std::string established(const char* dn, int32_t side = CALL_SIDE_A, const char* uce = "U1")
    {
        cCstaCallContext c = context(dn, side, uce);
        c.m_flags = CCFLAG_ESTABLISHED;
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        // Read after the put, because the put may have replaced the id in the record.
        return c.m_cstaCtxId;
    }
    // Filled by the sink in the order of sending. Tests read it directly when they want to see
    // calls that went out without replicate().
    std::vector<sRemoteMethodCall> sent;
};
} // namespace

TEST_F(CstaCallContexts, PutIndexesAndAnIdInUseIsReplacedInTheCallersRecord)
{
    cCstaCallContext a = context("1000", CALL_SIDE_A, "U1");
    // -7 is not a refusal: the record is stored and indexed, but as the call is not established
    // the partner is not told.
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7);
    cCstaCallContext b = context("2000", CALL_SIDE_B, "U1");
    // Forces a clash with the id already stored for the first record. The put then picks a free id
    // and writes it into b, so from here on b.m_cstaCtxId is the only right key for the second
    // context.
    std::strcpy(b.m_cstaCtxId, a.m_cstaCtxId);
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(b), -7);
    EXPECT_STRNE(b.m_cstaCtxId, a.m_cstaCtxId);

    cCstaCallContext got;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(b.m_cstaCtxId, got), 0);
    EXPECT_STREQ(got.m_deviceDN, "2000");
    EXPECT_EQ(idsOfDevice("1000"), std::vector<std::string>{a.m_cstaCtxId});
    std::string ids[4];
    // Both records carry kRcid, so this index gives two ids where the device index gives one for
    // "1000".
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(kRcid, ids, 4), 2);

    // Refused: an empty DN, an empty id, the same device in the same call again.
    cCstaCallContext noDn = context("", CALL_SIDE_A, "U2");
    cCstaCallContext noId = context("3000", CALL_SIDE_A, "U2");
    // The constructor has filled in an id, so it has to be emptied by hand to get this case.
    noId.m_cstaCtxId[0] = '\0';
    // This record has a fresh id of its own. What makes it a duplicate is the device, side and
    // call it shares with the first record, not its id.
    cCstaCallContext again = context("1000", CALL_SIDE_A, "U1");
    for (cCstaCallContext* c : {&noDn, &noId, &again})
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(*c), -5);
    // The three refused records left nothing behind: still the two stored above.
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 2);
    EXPECT_TRUE(replicatedMethods().empty()) << "nothing of unestablished contexts reaches the partner";
}

// A context read in place: the stored record of that id as it is now (a
// change made since is seen), and nothing for an id not stored or deleted.
TEST_F(CstaCallContexts, AContextReadInPlaceIsTheStoredOneOfItsId)
{
    cCstaCallContext a = context("1000", CALL_SIDE_A, "U1");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7);
    cCstaCallContext b = context("2000", CALL_SIDE_B, "U1");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(b), -7);
    // Changed after the put and through the store only, so the local record b still has the old
    // state. A read that gives 3 must therefore come from the stored record.
    ASSERT_EQ(cCstaCallContext::setConnectionState(b.m_cstaCtxId, 3), -7);
    // The pair starts with values no stored context has here, and the callback overwrites them.
    // The check inside ties the two results together: the call answers true exactly when the
    // callback was run.
    const auto read = [](const char* id) {
        std::pair<std::string, int32_t> got{"none", -1};
        const bool found = cCstaCallContext::readCstaCallContext(id, [&got](const cCstaCallContext& c) {
            got = {c.m_deviceDN, c.m_connectionState};
        });
        EXPECT_EQ(found, got.first != "none") << id;
        return got;
    };
    EXPECT_EQ(read(a.m_cstaCtxId), std::make_pair(std::string("1000"), a.m_connectionState));
    EXPECT_EQ(read(b.m_cstaCtxId), std::make_pair(std::string("2000"), 3));
    EXPECT_EQ(read("nosuchid").first, "none");
    EXPECT_EQ(read("").first, "none");
    // The neighbour is deleted to show that a stale id finds nothing while the other id still
    // leads to its own record.
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(b.m_cstaCtxId), 0);
    EXPECT_EQ(read(b.m_cstaCtxId).first, "none");
    EXPECT_EQ(read(a.m_cstaCtxId).first, "1000");
}

TEST_F(CstaCallContexts, EstablishingSendsTheRecordOnceAndLaterChangesFollowIt)
{
    cCstaCallContext a = context("1000", CALL_SIDE_A, "U1");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7);
    // Stored at once, but not queued as a change, since the context is not established yet. It
    // does not appear in the list of methods below.
    EXPECT_EQ(cCstaCallContext::setConnectionState(a.m_cstaCtxId, 2), -7);
    ASSERT_EQ(cCstaCallContext::setEstablished(a.m_cstaCtxId), 0);
    // Establishing twice is allowed and answers 0, but it does not queue the record a second time.
    ASSERT_EQ(cCstaCallContext::setEstablished(a.m_cstaCtxId), 0);
    EXPECT_EQ(cCstaCallContext::setConnectionState(a.m_cstaCtxId, 3), 0);
    EXPECT_EQ(cCstaCallContext::setEstablished("nosuch"), -1);
    // Of the calls above only two reach the partner: the put queued by the first setEstablished(),
    // and the state 3 set after it. The state 2 set before and the unknown id add nothing.
    EXPECT_EQ(replicatedMethods(), (std::vector<int>{CCM_PUT, CCM_SET_CONNECTION_STATE}));
    int32_t flags = 0;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(a.m_cstaCtxId, flags), 0);
    // Establishing sets the delivered flag along with the established one.
    EXPECT_EQ(flags & (CCFLAG_ESTABLISHED | CCFLAG_DELIVERED), CCFLAG_ESTABLISHED | CCFLAG_DELIVERED);

    // Clearing the established flag is local, and so is what follows it.
    int32_t bits = CCFLAG_ESTABLISHED;
    // The answer is already that of a context not established, because the flag is gone by the
    // time the answer is chosen.
    EXPECT_EQ(cCstaCallContext::removeCstaFlag(a.m_cstaCtxId, bits), -7);
    bits = CCFLAG_LCS_MEMBER;
    // -6 means nothing changed: this bit was not set. It is given even though the context is no
    // longer established.
    EXPECT_EQ(cCstaCallContext::removeCstaFlag(a.m_cstaCtxId, bits), -6);
    EXPECT_EQ(cCstaCallContext::setConnectionState(a.m_cstaCtxId, 5), -7);
    EXPECT_TRUE(replicatedMethods().empty());

    // Deleting is sent whether or not the context was established.
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(a.m_cstaCtxId), 0);
    EXPECT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(a.m_cstaCtxId), -1);
    // Two deletions were asked for, but the second found no context and answered -1, so only one
    // is sent.
    EXPECT_EQ(replicatedMethods(), std::vector<int>{CCM_DEL});
}

TEST_F(CstaCallContexts, SelfCallBSideIsKeptApartAndDeletedBeforeAndAfterARestart)
{
    // A self call has the same number as calling and called device. Both of its contexts then have
    // the same DN and the same call, and only the side tells them apart.
    cCstaCallContext a = context("1000", CALL_SIDE_A, "U1", "1000", "1000");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7);
    cCstaCallContext b = context("1000", CALL_SIDE_B, "U1", "1000", "1000");
    // Any value other than 0 would do: the put of a self call's B side clears the permitted
    // services, which is checked below.
    b.m_servicesPermitted = 77;
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(b), -7);
    // The plain DN gives the A side alone. The B side has to be asked for with the "b" key.
    EXPECT_EQ(idsOfDevice("1000"), std::vector<std::string>{a.m_cstaCtxId});
    EXPECT_EQ(idsOfDevice("1000b"), std::vector<std::string>{b.m_cstaCtxId});
    cCstaCallContext got;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(b.m_cstaCtxId, got), 0);
    // The caller did not set this bit. The put recognised the self call and marked the stored
    // record itself.
    EXPECT_EQ(got.m_flags2 & CCFLAG2_SELF_CALL_BSIDE, CCFLAG2_SELF_CALL_BSIDE);
    EXPECT_EQ(got.m_servicesPermitted, 0);
    std::string ids[4];
    // Both sides carry kRcid, but the B side of a self call is not entered in the index of
    // reported ids, so the count is 1 and not 2.
    ASSERT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(kRcid, ids, 4), 1);
    EXPECT_EQ(ids[0], a.m_cstaCtxId);

    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(b.m_cstaCtxId), 0);
    EXPECT_TRUE(idsOfDevice("1000b").empty());

    // After a restart the B side is indexed under the plain DN and is still deleted.
    cCstaCallContext b2 = context("1000", CALL_SIDE_B, "U1", "1000", "1000");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(b2), -7);
    attach(11);
    EXPECT_EQ(idsOfDevice("1000").size(), 2u);
    // The deletion has to find the entry under "1000" now, not under "1000b", although the record
    // still belongs to a self call. If it looked under one key only, an entry would stay behind in
    // one of the two situations.
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(b2.m_cstaCtxId), 0);
    // Only the entry of the deleted side went; the A side shares the key and must stay.
    EXPECT_EQ(idsOfDevice("1000"), std::vector<std::string>{a.m_cstaCtxId});
}

TEST_F(CstaCallContexts, CallingDnChangeOfASelfCallBSideMovesItBackToThePlainDn)
{
    cCstaCallContext a = context("1000", CALL_SIDE_A, "U1", "1000", "1000");
    cCstaCallContext b = context("1000", CALL_SIDE_B, "U1", "1000", "1000");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7);
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(b), -7);
    // With 3000 calling 1000 the B side no longer belongs to a self call, so its entry must move
    // from "1000b" to "1000". The answer is -7 because the context was never established, yet the
    // move is done.
    ASSERT_EQ(cCstaCallContext::setCallingDeviceDN(b.m_cstaCtxId, "3000"), -7);
    EXPECT_TRUE(idsOfDevice("1000b").empty());
    EXPECT_EQ(idsOfDevice("1000").size(), 2u);
    // Both sides are now ordinary contexts: deleting finds each under the DN.
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(b.m_cstaCtxId), 0);
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(a.m_cstaCtxId), 0);
    // An entry left under the wrong key would not show here but in the lookups above; this checks
    // that both records themselves are gone.
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 0);
}

TEST_F(CstaCallContexts, DeletingAContextClearsTheIsolatedLegMarkOfItsDevice)
{
    const std::string first = established("1000", CALL_SIDE_A, "U1");
    // A different call is needed, since a second context of the same device and side in the same
    // call would be refused.
    const std::string second = established("1000", CALL_SIDE_A, "U2");
    int32_t bits = CCFLAG_ISOLATED_CALL_LEG;
    ASSERT_EQ(cCstaCallContext::setCstaFlag(first.c_str(), bits), 0);
    // The deleted context is not the marked one. Deleting it still clears the mark on the first,
    // so a deletion can change another context of the same device.
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(second.c_str()), 0);
    int32_t word = 0;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(first.c_str(), word), 0);
    EXPECT_EQ(word & CCFLAG_ISOLATED_CALL_LEG, 0);
}

TEST_F(CstaCallContexts, OnlyTheTemporaryContextsOfThatDeviceAreDeletedAsTemporary)
{
    // The three rows share one reported id and differ in the two other conditions. The first is
    // temporary and of the right device and goes; the second is not temporary; the third is
    // temporary but belongs to 2000.
    struct
    {
        const char* dn;
        const char* uce;
        bool temporary;
        bool remains;
    } cases[] = {
        {"1000", "U1", true, false},
        {"1000", "U2", false, true},
        {"2000", "U1", true, true},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases)
    {
        cCstaCallContext ctx = context(c.dn, CALL_SIDE_A, c.uce);
        ctx.m_flags = c.temporary ? CCFLAG_DEL_TEMPCONTEXT : 0;
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx), -7);
        ids.push_back(ctx.m_cstaCtxId);
    }
    // The answer is the number of contexts deleted, here the first row only.
    EXPECT_EQ(cCstaCallContext::deleteTempCallContext("1000", kRcid), 1);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        cCstaCallContext got;
        // Compares found with expected to be found, so it catches both a context deleted wrongly
        // and one left over.
        EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids[i].c_str(), got) == 0, cases[i].remains)
            << i;
    }
}

TEST_F(CstaCallContexts, AnIsolatedLegIsResetOnlyWhileTheDeviceHasAtMostTwoContexts)
{
    const std::string first = established("1000", CALL_SIDE_A, "U1");
    const std::string second = established("1000", CALL_SIDE_A, "U2");
    int32_t bits = CCFLAG_ISOLATED_CALL_LEG;
    // The mark is set while there are two contexts, and the third is added afterwards, so the
    // first call of UpdateIsolatedCallInfo() meets a marked context among three.
    ASSERT_EQ(cCstaCallContext::setCstaFlag(second.c_str(), bits), 0);
    const std::string third = established("1000", CALL_SIDE_A, "U3");
    // 0 is also the answer when nothing was reset, so the flag word has to be read to see the
    // effect.
    EXPECT_EQ(cCstaCallContext::UpdateIsolatedCallInfo("1000"), 0);
    int32_t word = 0;
    cCstaCallContext::getCstaFlag(second.c_str(), word);
    EXPECT_NE(word & CCFLAG_ISOLATED_CALL_LEG, 0) << "three contexts: left as it is";
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(third.c_str()), 0);
    // Deleting the third cleared the mark already (the last marked context of the key).
    bits = CCFLAG_ISOLATED_CALL_LEG;
    ASSERT_EQ(cCstaCallContext::setCstaFlag(second.c_str(), bits), 0);
    // Throws away the puts, the flag changes and the deletion queued so far. The list checked
    // further down then holds the reset alone.
    replicatedMethods();
    EXPECT_EQ(cCstaCallContext::UpdateIsolatedCallInfo("1000"), 0);
    cCstaCallContext::getCstaFlag(second.c_str(), word);
    EXPECT_EQ(word & CCFLAG_ISOLATED_CALL_LEG, 0);
    // The reset goes to the partner as an ordinary flag change, once, for the one marked context.
    EXPECT_EQ(replicatedMethods(), std::vector<int>{CCM_SET_FLAGS});
    // With no mark left to reset the call still answers 0.
    EXPECT_EQ(cCstaCallContext::UpdateIsolatedCallInfo("1000"), 0);
}

TEST_F(CstaCallContexts, TheAuditAsksOncePerCallAndDeviceAndDeletesWhatCannotBeAsked)
{
    // The audit time defaults to 180 seconds; none of these has a call-engine alias.
    struct
    {
        const char* dn;
        const char* uce;
        // Age in seconds. 10 is below the limit of 180 and is skipped. 200 is above it. 300 is
        // above it too but repeats the call and device of the row before. 180 lies exactly on the
        // limit and already counts as due.
        int32_t age;
    } contexts[] = {{"1000", "U1", 10}, {"2000", "U2", 200}, {"2000", "U2", 300}, {"3000", "U3", 180}};
    std::vector<std::string> ids;
    for (const auto& c : contexts)
    {
        // Two ids stored means this is the third row. It goes on side B, because on side A it
        // would repeat the device and call of the second row and the put would refuse it. The DN
        // is compared as a string because comparing the pointers would not compare the text.
        cCstaCallContext ctx = context(c.dn, c.dn == std::string("2000") && ids.size() == 2 ? CALL_SIDE_B : CALL_SIDE_A,
                                       c.uce);
        // The constructor sets the start time to the present, so moving it back makes the context
        // that many seconds old without waiting.
        ctx.m_startTime -= c.age;
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(ctx), -7);
        ids.push_back(ctx.m_cstaCtxId);
    }
    cCstaCallContext::doAuditForGhostCalls();
    cCstaCallContext got;
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids[0].c_str(), got), 0) << "too young";
    // Old enough and impossible to ask about, so the audit ends it. It stands for call U2 and
    // device 2000 in this run, which is why the next one is left.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids[1].c_str(), got), -1);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids[2].c_str(), got), 0)
        << "one context per call and device is audited in a run";
    // Deleted at an age of exactly 180, so the limit itself is included.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids[3].c_str(), got), -1);
    // The deletions reached the partner at once.
    int deletes = 0;
    // Reads what the sink has collected without calling replicate(). If the deletions were only
    // queued, none would be found here.
    for (const sRemoteMethodCall& bundle : sent)
        for (const sRemoteMethodPara& p : bundle.params)
        {
            sRemoteMethodCall nested;
            // Adds 1 only for a call that could be unpacked and is a deletion. The left side is
            // evaluated first, so nested is looked at only after it was filled.
            deletes += CstaDeserializeCall(p.data.data(), p.data.size(), nested) && nested.methodId == CCM_DEL;
        }
    EXPECT_EQ(deletes, 2);
}

// The audit runs on the work thread; a call it cannot ask about is ended by
// the main thread, which may be working on that very context meanwhile.
TEST_F(CstaCallContexts, TheAuditLeavesTheEndOfAnUnaskableCallToTheMainThread)
{
    cCstaCallContext ctx = context("4000", CALL_SIDE_A, "U4");
    // Far beyond the 180 seconds, so the audit is sure to take this context up.
    ctx.m_startTime -= 600;
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(ctx), -7);
    const std::string id = ctx.m_cstaCtxId;
    // Set by the work thread and read by this one, hence atomic. The lambda holds a reference to
    // it, so the test must wait for the work before it returns.
    std::atomic<bool> done{false};
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([&done] {
        cCstaCallContext::doAuditForGhostCalls();
        done = true;
    }));
    // The wait has an end, so that an audit that never runs fails the test instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(done.load());
    cCstaCallContext got;
    // This must be looked at before the main-thread tasks are run: at this point the audit is
    // over, and the context has to be there still.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), 0)
        << "the work thread deleted a context the main thread may hold";
    // Exactly one task was handed over, the end of this one call. The deletion happens here, on
    // the thread that runs the tasks.
    EXPECT_EQ(CstaRunMainThreadTasks(), 1);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), -1);
    cDataFlowManager::destroyInstance();
}

// An id has 11 characters: the two digits taken from the process name, five characters not checked
// here, and a counter of four digits from position 7. After a counter of 9999 comes 0000.
TEST_F(CstaCallContexts, IdsCarryThePrefixAndTheCounterWrapsAfter9999)
{
    cCstaCallContext::setProcessId("ctigate11");
    std::string last;
    bool wrapped = false;
    // The counter has 10000 values and its start depends on what ran before. In the worst case the
    // first id ends in 0000: the 10000th then ends in 9999, and the 10001st shows the wrap.
    for (int i = 0; i < 10001 && !wrapped; ++i)
    {
        cCstaCallContext c;
        const std::string id = c.m_cstaCtxId;
        ASSERT_EQ(id.size(), 11u) << id;
        EXPECT_EQ(id.substr(0, 2), "11");
        // There is no earlier id in the first round, and taking a part from position 7 of an empty
        // string would throw.
        if (!last.empty() && last.substr(7) == "9999")
        {
            EXPECT_EQ(id.substr(7), "0000");
            wrapped = true;
        }
        last = id;
    }
    EXPECT_TRUE(wrapped);
}

// Readers copy out of the store into records made without an id: the
// contexts made around them get consecutive counters, however much is read.
TEST_F(CstaCallContexts, ReadingContextsDrawsNoContextIds)
{
    cCstaCallContext::setProcessId("ctigate11");
    // A record made this way has no id and no start time. It is meant to be filled by a reader and
    // does not use up a counter value.
    const cCstaCallContext blank(cCstaCallContext::NO_ID);
    EXPECT_EQ(blank.m_cstaCtxId[0], '\0');
    EXPECT_EQ(blank.m_startTime, 0);

    cCstaCallContext a = context("3001", CALL_SIDE_A, "FF01");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7); // stored, not established
    cCstaCallContext b = context("3001", CALL_SIDE_A, "FF02");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(b), -7);
    // The counter of the last id drawn. Nothing up to the end of the loop may draw another.
    const int first = std::stoi(std::string(b.m_cstaCtxId).substr(7));
    for (int i = 0; i < 50; ++i)
    {
        // A record made with the default constructor would draw an id in each round, and the
        // counter would be 50 further on at the end.
        cCstaCallContext copy(cCstaCallContext::NO_ID);
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(a.m_cstaCtxId, copy), 0);
        EXPECT_STREQ(copy.m_cstaCtxId, a.m_cstaCtxId);
        EXPECT_STREQ(copy.m_uceCallContextId, "FF01");
        EXPECT_TRUE(cCstaCallContext::deviceDNHasCalls("3001", a.m_cstaCtxId));
        (void)cCstaCallContext::checkForPendingRequest(a.m_cstaCtxId, cCstaCallContext::PENDING_KIND_MAKE_CALL, "0001",
                                                       1);
        cCstaCallContext other(cCstaCallContext::NO_ID);
        // Device 3001 has two contexts, in calls FF01 and FF02. Asked for the one outside FF01,
        // the store gives b.
        ASSERT_EQ(cCstaCallContext::getOtherCstaCtx("3001", "FF01", other), 0);
        EXPECT_STREQ(other.m_cstaCtxId, b.m_cstaCtxId);
    }
    const cCstaCallContext next;
    // The next id follows b directly in spite of all the reads. The remainder covers the wrap:
    // after 9999 the expected counter is 0, not 10000.
    EXPECT_EQ(std::stoi(std::string(next.m_cstaCtxId).substr(7)), (first + 1) % 10000) << next.m_cstaCtxId;
}

TEST(CstaReportedCallId, TextToBytesZeroFillsWhatTheTextLacks)
{
    // Short texts fill from the left. "FF" gives FF 00 and so on; a single "A" is taken as the
    // upper half of the first byte and gives A0, not 0A; an empty text gives zeros throughout.
    struct
    {
        const char* text;
        unsigned char first;
        unsigned char second;
    } cases[] = {
        {"00112233445566778899AABBCCDDEEFF", 0x00, 0x11},
        {"FF", 0xFF, 0x00},
        {"A", 0xA0, 0x00},
        {"", 0x00, 0x00},
    };
    for (const auto& c : cases)
    {
        unsigned char bin[16];
        // Filled with a value other than 0, so that a byte the conversion does not write is
        // noticed instead of passing for a zero.
        std::memset(bin, 0x5A, sizeof bin);
        cCstaCallContext::reportedCallIdStringToBin(c.text, bin);
        EXPECT_EQ(bin[0], c.first) << c.text;
        EXPECT_EQ(bin[1], c.second) << c.text;
        // The full text reaches the last byte, which is then FF, so the zero is expected only for
        // shorter ones.
        if (std::strlen(c.text) < 32)
        {
            EXPECT_EQ(bin[15], 0) << c.text;
        }
    }
    unsigned char bin[16];
    cCstaCallContext::reportedCallIdStringToBin(kRcid, bin);
    // 32 digits and the terminating zero.
    char back[33];
    cCstaCallContext::reportedCallIdBinToString(bin, back);
    EXPECT_STREQ(back, kRcid);
}

// Every byte value comes out as its two upper-case hexadecimal digits, in
// the place of its byte, and reads back as the same byte.
TEST(CstaReportedCallId, EveryByteComesOutAsItsTwoDigits)
{
    // 16 rounds of 16 consecutive bytes cover all 256 values. With first at 48, for instance, the
    // bytes run from 30 to 3F in hexadecimal.
    for (int first = 0; first < 256; first += 16)
    {
        unsigned char bin[16];
        std::string expected;
        for (int i = 0; i < 16; ++i)
        {
            bin[i] = static_cast<unsigned char>(first + i);
            char two[3];
            std::snprintf(two, sizeof two, "%02X", bin[i]);
            expected += two;
        }
        char text[33];
        // Anything the conversion leaves unwritten stays an x and makes the comparison fail.
        std::memset(text, 'x', sizeof text);
        cCstaCallContext::reportedCallIdBinToString(bin, text);
        EXPECT_EQ(std::string(text), expected);
        unsigned char back[16];
        cCstaCallContext::reportedCallIdStringToBin(text, back);
        EXPECT_EQ(std::memcmp(back, bin, sizeof bin), 0) << text;
    }
}

// A record asked for again and again is the stored one each time: after it
// was deleted its id finds nothing, then the record put under that id again,
// and after a restart the record read back.
TEST_F(CstaCallContexts, AnIdFindsTheRecordStoredUnderItNow)
{
    const std::string id = established("1000");
    cCstaCallContext got;
    // The repetition matters: a lookup that remembers the last record found must give the same
    // answer as the first one did.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), 0);
        EXPECT_STREQ(got.m_deviceDN, "1000");
    }
    // A flag set on the first record only. If it shows up later under the same id, the flags were
    // taken from the deleted record.
    int32_t mark = CCFLAG_EXT_OND;
    ASSERT_EQ(cCstaCallContext::setCstaFlag(id.c_str(), mark), 0);
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str()), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), -1);
    int32_t flags = 0;
    // The flag lookup has to notice the deletion as well, not just the lookup of the whole record.
    EXPECT_NE(cCstaCallContext::getCstaFlag(id.c_str(), flags), 0);

    cCstaCallContext again = context("2000", CALL_SIDE_B, "U2");
    // The id is free again after the deletion, so this put must keep it. Compare the first test,
    // where the id was still in use and was replaced.
    std::strcpy(again.m_cstaCtxId, id.c_str());
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(again);
    // Both answers mean that the record was stored. Whether it counts as established is of no
    // interest here.
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    ASSERT_STREQ(again.m_cstaCtxId, id.c_str()) << "a free id stays the caller's";
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), 0);
    EXPECT_STREQ(got.m_deviceDN, "2000");
    ASSERT_EQ(cCstaCallContext::getCstaFlag(id.c_str(), flags), 0);
    EXPECT_EQ(flags & CCFLAG_EXT_OND, 0) << "the new record's flags, not the deleted one's";

    // The indexes are built anew from the file, which must give the second record and not the
    // deleted one.
    attach(11);
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), 0);
    EXPECT_STREQ(got.m_deviceDN, "2000");
    ASSERT_EQ(cCstaCallContext::delCstaCallContextAll(), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), -1);
}

TEST_F(CstaCallContexts, DeleteAllEmptiesEveryIndexAndTheBlocksAreReused)
{
    const std::string id = established("1000");
    // Gives the context entries under its one-number device and under the call id kept for such
    // devices. Without them two of the lookups below would find nothing in any case.
    ASSERT_EQ(cCstaCallContext::setOnsDevice(id.c_str(), "sip:ond@example.com"), 0);
    ASSERT_EQ(cCstaCallContext::delCstaCallContextAll(), 0);
    // Guards the use of back() in the next check.
    ASSERT_FALSE(sent.empty());
    // The deletion of everything is sent as a call of its own, not inside a bundle, and without
    // waiting for replicate().
    EXPECT_EQ(sent.back().methodId, CCM_DEL_ALL);
    cCstaCallContext got;
    EXPECT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), -1);
    std::string ids[2];
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfDevice("1000", ids, 2), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(kRcid, ids, 2), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:ond@example.com", ids, 2), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(kRcid, ids, 2), 0);
    // Stored after everything was deleted, so that the rebuild shows whether the old record is
    // still in the file.
    established("2000");
    attach(11);
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 1) << "the freed block holds the new record only";
}

TEST_F(CstaCallContexts, RecordsSurviveARestartAndTheThousandTwentyFifthOpensASecondFile)
{
    std::vector<std::string> ids;
    // One file holds 1024 records. The DNs run from 10000 to 11024, so every context belongs to a
    // different device and all can share the call U1.
    for (int i = 0; i < 1025; ++i)
    {
        cCstaCallContext c = context(std::to_string(10000 + i).c_str(), CALL_SIDE_A, "U1");
        ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c), -7);
        ids.push_back(c.m_cstaCtxId);
    }
    // File number 1 is the second one. That it can be opened shows that it exists.
    EXPECT_FALSE(std::ifstream(CstaStoreFileName("quvCallContextData", 11, 1)).fail());
    attach(11);
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 1025);
    cCstaCallContext got;
    // The last id belongs to the record in the second file, so the rebuild must have read both
    // files. Its DN is 10000 + 1024.
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ids.back().c_str(), got), 0);
    EXPECT_STREQ(got.m_deviceDN, "11024");
}

TEST_F(CstaCallContexts, IntegerSettersGiveNothingChangedForTheStoredValue)
{
    const std::string id = established("1000");
    // Takes the put of the new context out of the queue, so that the count at the end covers the
    // setters alone.
    ASSERT_EQ(replicatedMethods(), std::vector<int>{CCM_PUT});
    using tSet = int (*)(const char*, int32_t);
    // The setters share one signature and one set of answers: 0 for a change, -6 for the value
    // already stored, -1 for an unknown id.
    const tSet setters[] = {
        cCstaCallContext::setCallSide,         cCstaCallContext::setConnectionState,
        cCstaCallContext::setConnHdl,          cCstaCallContext::setCstaRequestType,
        cCstaCallContext::setMediaType,        cCstaCallContext::setIntermediateConnectionStateForSP,
        cCstaCallContext::setCallCharacteristics,
    };
    for (tSet set : setters)
    {
        // Answers 0 only if the stored value is not 1 yet. For the call side this rests on
        // CALL_SIDE_A being something other than 1.
        EXPECT_EQ(set(id.c_str(), 1), 0);
        EXPECT_EQ(set(id.c_str(), 1), -6);
        EXPECT_EQ(set("nosuch", 2), -1);
    }
    // Six replicated changes (call characteristics stay local).
    EXPECT_EQ(replicatedMethods().size(), 6u);
}

TEST_F(CstaCallContexts, TextSettersCheckTheirLimits)
{
    const std::string id = established("1000");
    const std::string dn32(32, '7');
    // The setters run while the table is being built, from top to bottom, so the order of the rows
    // matters. EP2 is refused because EP1 was stored one row earlier. The loop below only compares
    // the answers.
    struct
    {
        int rc;
        int expected;
        const char* what;
    } cases[] = {
        {cCstaCallContext::setCallingDeviceDN(id.c_str(), (dn32 + "8").c_str()), -5, "calling DN of 33"},
        {cCstaCallContext::setCallingDeviceDN(id.c_str(), dn32.c_str()), 0, "calling DN of 32"},
        {cCstaCallContext::setCalledDeviceDN(id.c_str(), (dn32 + "8").c_str()), -5, "called DN of 33"},
        {cCstaCallContext::setReportingDevEPID(id.c_str(), "EP1"), 0, "first endpoint id"},
        {cCstaCallContext::setReportingDevEPID(id.c_str(), "EP2"), -6, "second endpoint id"},
        {cCstaCallContext::setOriginallyDialedOND(id.c_str(), ""), -5, "empty originally dialled OND"},
        {cCstaCallContext::setOnsDevice(id.c_str(), std::string(129, 'x').c_str()), -5, "OND of 129"},
        {cCstaCallContext::setCallingDeviceInfo(id.c_str(), std::string(357, 'x').c_str()), -5, "info of 357"},
        {cCstaCallContext::setUID(id.c_str(), kRcid, 3), -5, "UID type 3"},
        {cCstaCallContext::setAssocCallingNum(id.c_str(), ""), -6, "equal associated number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rc, c.expected) << c.what;
    // The second endpoint id was answered with -6, and the first one is still stored.
    char epid[9];
    ASSERT_EQ(cCstaCallContext::getReportingDevEPID(id.c_str(), epid, sizeof epid), 0);
    EXPECT_STREQ(epid, "EP1");
    // Room for the longest DN of 32 characters and its terminating zero. The value of 33
    // characters was refused whole, not cut to fit.
    char calling[33];
    ASSERT_EQ(cCstaCallContext::getCallingDeviceDN(id.c_str(), calling), 0);
    EXPECT_EQ(std::string(calling), dn32);
}

TEST_F(CstaCallContexts, DeviceInformationWithAUidSetsThatSideOnly)
{
    const std::string id = established("1000");
    int32_t type = 0;
    char uid[33];
    // An unset UID is reported as -1, not as an empty text. Whether there is one is decided by the
    // UID bits of the second flag word.
    EXPECT_EQ(cCstaCallContext::getUID(id.c_str(), uid, type), -1) << "no UID bit yet";

    // The UID is taken out of the device information. It is kept at a fixed length of 32: the 6
    // digits ABCDEF are followed by 26 zeros. Type 1 stands for the calling side.
    ASSERT_EQ(cCstaCallContext::setCallingDeviceInfo(id.c_str(), "sip:1000@x;uid=ABCDEF"), 0);
    ASSERT_EQ(cCstaCallContext::getUID(id.c_str(), uid, type), 0);
    EXPECT_EQ(std::string(uid).substr(0, 6), "ABCDEF");
    EXPECT_EQ(std::string(uid).substr(6), std::string(26, '0'));
    EXPECT_EQ(type, 1);
    cCstaCallContext got;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), got), 0);
    // Setting the calling information with a UID also changes the associated calling number, which
    // no call here has set.
    EXPECT_STREQ(got.m_assocCallingNum, "notKnown");

    // There is room for one UID only. The called side's takes the place of the calling side's, so
    // the type becomes 2 and the calling bit is cleared.
    ASSERT_EQ(cCstaCallContext::setCalledDeviceInfo(id.c_str(), "sip:2000@x;uid=1234"), 0);
    ASSERT_EQ(cCstaCallContext::getUID(id.c_str(), uid, type), 0);
    EXPECT_EQ(type, 2);
    int32_t word2 = 0;
    // The last argument selects the second flag word, where the UID bits are.
    cCstaCallContext::getCstaFlag(id.c_str(), word2, true);
    EXPECT_EQ(word2 & (CCFLAG2_UID_CALLING | CCFLAG2_UID_CALLED), CCFLAG2_UID_CALLED);

    // Without a UID, while the other side holds one, the UID stays.
    ASSERT_EQ(cCstaCallContext::setCallingDeviceInfo(id.c_str(), "sip:1000@x"), 0);
    // The UID left over is the one of the called side, 1234, which the calling side has no right
    // to clear.
    EXPECT_EQ(cCstaCallContext::getUID(id.c_str(), uid, type), 0);
    std::string info;
    ASSERT_EQ(cCstaCallContext::getCallingDeviceInfo(id.c_str(), info), 0);
    EXPECT_EQ(info, "sip:1000@x");
}

// The writer forms of the device information: a writer's stored form goes
// in, and comes back parsed with the side's DN and, by side and state, the
// context's key id.
TEST_F(CstaCallContexts, DeviceInformationGoesInAndComesOutThroughAWriter)
{
    const std::string a = established("1000", CALL_SIDE_A);
    // context() has already stored 1000 as the calling DN. Setting it again answers 0, unlike the
    // setters that answer -6 for an equal value.
    ASSERT_EQ(cCstaCallContext::setCallingDeviceDN(a.c_str(), "1000"), 0);
    ASSERT_EQ(cCstaCallContext::setCalledDeviceDN(a.c_str(), "2000"), 0);
    ASSERT_EQ(cCstaCallContext::setKeyId(a.c_str(), "K7"), 0);

    // Empties the queue of the put and the changes above, so that the list checked below shows the
    // writer form alone.
    replicatedMethods();
    DeviceInSFRFormatWriter in;
    in.SetName("Desk");
    in.SetDevice("+4930123", nullptr, nullptr);
    EXPECT_EQ(cCstaCallContext::setCallingDeviceInfo(a.c_str(), &in), 0);
    // The cast is needed to choose the form that takes a writer, because a plain null pointer
    // would fit the text form as well.
    EXPECT_EQ(cCstaCallContext::setCallingDeviceInfo(a.c_str(), static_cast<const DeviceInSFRFormatWriter*>(nullptr)),
              -5);
    EXPECT_EQ(cCstaCallContext::setCallingDeviceInfo("nosuchctx", &in), -1);
    std::string text;
    ASSERT_EQ(cCstaCallContext::getCallingDeviceInfo(a.c_str(), text), 0);
    // The stored text puts the name in quotes and the number in angle brackets. The same
    // information is read back as separate parts below.
    EXPECT_EQ(text, "\"Desk\" <+4930123>");
    EXPECT_EQ(replicatedMethods(), (std::vector<int>{CCM_SET_CALLING_DEVICE_INFO})) << "the writer form replicates";

    DeviceInSFRFormatWriter out;
    ASSERT_EQ(cCstaCallContext::getCallingDeviceInfo(a.c_str(), out, true), 0);
    EXPECT_EQ(out.Name(), "Desk");
    EXPECT_EQ(out.Number(), "+4930123");
    EXPECT_EQ(out.Dn(), "1000");
    EXPECT_EQ(out.KeyId(), "K7") << "A side, key flag on";
    // A fresh writer, because one already filled with K7 could not show that the key was left out.
    DeviceInSFRFormatWriter noFlag;
    ASSERT_EQ(cCstaCallContext::getCallingDeviceInfo(a.c_str(), noFlag, false), 0);
    EXPECT_EQ(noFlag.KeyId(), "");
    EXPECT_EQ(cCstaCallContext::getCallingDeviceInfo("nosuchctx", noFlag, true), -1);

    // The called side of an A-side context: no key; while alerting a key the
    // writer held is cleared.
    ASSERT_EQ(cCstaCallContext::setCalledDeviceInfo(a.c_str(), "sip:2000@x;uid=AB"), 0);
    DeviceInSFRFormatWriter called;
    // The old key makes the two outcomes visible: left alone it stays "old", cleared it becomes
    // empty.
    called.SetKeyId("old");
    ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(a.c_str(), called, true), 0);
    EXPECT_EQ(called.Dn(), "2000");
    // The writer gives the UID as it stands in the text, without the zeros that getUID() adds.
    EXPECT_EQ(called.Uid(), "AB");
    EXPECT_EQ(called.KeyId(), "old") << "not alerting: left as it was";
    // The state decides about the key: the same call on the same context now clears it.
    ASSERT_EQ(cCstaCallContext::setConnectionState(a.c_str(), CSTA_ALERTING), 0);
    ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(a.c_str(), called, true), 0);
    EXPECT_EQ(called.KeyId(), "");

    // A B-side context hands its key to the called side.
    const std::string b = established("2000", CALL_SIDE_B, "U2");
    ASSERT_EQ(cCstaCallContext::setKeyId(b.c_str(), "K9"), 0);
    DeviceInSFRFormatWriter bSide;
    ASSERT_EQ(cCstaCallContext::getCalledDeviceInfo(b.c_str(), bSide, true), 0);
    EXPECT_EQ(bSide.KeyId(), "K9");
    // The same writer is used again on purpose. The calling side of a B-side context hands out no
    // key, so K9 is what the call before left there.
    ASSERT_EQ(cCstaCallContext::getCallingDeviceInfo(b.c_str(), bSide, true), 0);
    EXPECT_EQ(bSide.KeyId(), "K9") << "the calling form never clears a key";
}

TEST_F(CstaCallContexts, TheKeyIdComesOutAsAText)
{
    const std::string id = established("1000");
    // Starts with a text, so that an empty result must come from the call.
    VString key("stale");
    ASSERT_EQ(cCstaCallContext::getKeyId(id.c_str(), key), 0);
    EXPECT_TRUE(key.IsEmpty());
    // A key id that is too long is cut to 32 characters and accepted, where the text setters for
    // DNs answer -5.
    ASSERT_EQ(cCstaCallContext::setKeyId(id.c_str(), std::string(40, 'k').c_str()), 0);
    ASSERT_EQ(cCstaCallContext::getKeyId(id.c_str(), key), 0);
    EXPECT_EQ(key.View(), std::string(32, 'k'));
    // For an unknown context the caller's text is not touched.
    VString untouched("x");
    EXPECT_EQ(cCstaCallContext::getKeyId("nosuchctx", untouched), -1);
    EXPECT_EQ(untouched.View(), "x");
}

TEST_F(CstaCallContexts, OneNumberDeviceAndReportedCallIdKeepTheirIndexes)
{
    const std::string id = established("1000");
    std::string ids[4];
    ASSERT_EQ(cCstaCallContext::setOnsDevice(id.c_str(), "sip:ond@example.com"), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:ond@example.com", ids, 4), 1);
    // The same device without "sip:" keeps the entries; another replaces them.
    ASSERT_EQ(cCstaCallContext::setOnsDevice(id.c_str(), "ond@example.com"), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:ond@example.com", ids, 4), 1);
    // This index goes by reported call id but holds only contexts that have a one-number device.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(kRcid, ids, 4), 1);
    ASSERT_EQ(cCstaCallContext::setOnsDevice(id.c_str(), "sip:other@example.com"), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:ond@example.com", ids, 4), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:other@example.com", ids, 4), 1);

    // A new reported call id must move the context in two indexes, the general one and the one for
    // one-number devices. Both are checked for the old and the new value.
    const char* newRcid = "FFEEDDCCBBAA99887766554433221100";
    ASSERT_EQ(cCstaCallContext::setCstaReportedCallId(id.c_str(), newRcid), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(kRcid, ids, 4), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(newRcid, ids, 4), 1);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(kRcid, ids, 4), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfReportedId(newRcid, ids, 4), 1);

    // An empty device removes the context from both one-number indexes. The call id itself is
    // unchanged, so only the missing device can explain the empty result.
    ASSERT_EQ(cCstaCallContext::setOnsDevice(id.c_str(), ""), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:other@example.com", ids, 4), 0);
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnsCallId(newRcid, ids, 4), 0);
}

// The local-only setters store the value and answer as the others do: -7
// while the call is not established; only the timer id answers 0 whenever
// the context is known.
TEST_F(CstaCallContexts, LocalOnlySettersAnswerByTheEstablishedFlag)
{
    cCstaCallContext ringing = context("1000", CALL_SIDE_A, "U2");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(ringing), -7);
    const std::string early = ringing.m_cstaCtxId;
    const std::string up = established("1001");
    // An empty timer id is enough here, as only the answer of putTimerId() is checked.
    const VytTmTimerId none{};
    // Runs the same calls on a context that is not established and on one that is. The timer id is
    // kept out of the expected value because its answer is 0 for both.
    for (const auto& [id, expected] : {std::pair{early, -7}, std::pair{up, 0}})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(cCstaCallContext::setReportedConnectionDeviceOnd(id.c_str(), "sip:7000@example.com"), expected);
        EXPECT_EQ(cCstaCallContext::setPrimaryOldCstaCallId(id.c_str(), kRcid), expected);
        EXPECT_EQ(cCstaCallContext::clearPrimaryOldCstaCallId(id.c_str()), expected);
        EXPECT_EQ(cCstaCallContext::putTimerId(id.c_str(), &none), 0);
        char ond[33] = {};
        // Read back for both contexts: -7 tells about the partner, not about the storing.
        ASSERT_EQ(cCstaCallContext::getReportedConnectionDeviceOnd(id.c_str(), ond, sizeof ond), 0);
        EXPECT_STREQ(ond, "sip:7000@example.com") << "stored all the same";
    }
    EXPECT_EQ(cCstaCallContext::setReportedConnectionDeviceOnd("nosuch", "x"), -1);
    EXPECT_EQ(cCstaCallContext::clearPrimaryOldCstaCallId("nosuch"), -1);
}

// A new reported call id names the association of the context with its
// call-engine context, and every one-number device set is traced, also the
// one already stored in another writing (whose entries stand).
TEST_F(CstaCallContexts, ReportedIdAndOneNumberChangesTraceTheirLines)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("cticallctxfieldtrace", CSTA_TRC_ERR | CSTA_TRC_DET));
    const std::string id = established("1000", CALL_SIDE_A, "U7");
    // The changes are kept as functions, not as results, because each must run between mark() and
    // since(). The rows build on each other: the third needs the device stored by the second.
    const struct
    {
        const char* what;
        std::function<int()> change;
        std::string line;
    } cases[] = {
        {"reported call id",
         [&] { return cCstaCallContext::setCstaReportedCallId(id.c_str(), "FFEEDDCCBBAA99887766554433221100"); },
         "LVL1: Call association: csta id=" + id + " <-> UCE context=U7\n"},
        {"first one-number device",
         [&] { return cCstaCallContext::setOnsDevice(id.c_str(), "sip:ond@example.com"); },
         "LVL1: ONS: Set ONS device in CallContext, cstaCallCtxId=" + id + ", onsDevice=sip:ond@example.com\n"},
        {"same device without sip:", [&] { return cCstaCallContext::setOnsDevice(id.c_str(), "ond@example.com"); },
         "LVL1: ONS: Set ONS device in CallContext, cstaCallCtxId=" + id + ", onsDevice=sip:ond@example.com\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        trace.mark();
        ASSERT_EQ(c.change(), 0);
        const std::string text = trace.since();
        // Looks for the line anywhere in the new text, so other lines traced by the same change do
        // no harm.
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    std::string ids[4];
    // Two rows set the device, but the context is entered once.
    EXPECT_EQ(cCstaCallContext::getCstaCallContextIdsOfOnd("sip:ond@example.com", ids, 4), 1);
    cCtigateTraceFile::quiet();
}

// The one-number device's binding to the user's device is released with the
// last context of that device (deleted, or moved to another one-number
// device), and a local device also loses its one-number call-information
// service then; an external device and a hunt-group pilot keep the service;
// a temporary context, one with bit 0x1 of its first flag word and the
// standby leave both to others.
TEST_F(CstaCallContexts, TheLastContextOfAOneNumberDeviceReleasesItsBinding)
{
    // The bindings, services, subscribers and groups live in a database, not in the context store,
    // so the test gives it a file of its own.
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("ctigate_callctx_ond") + "/node.db");
    constexpr int32_t ondCallInformation = 243;
    const char* const pilot = "7000";
    // The pilot needs both entries: a subscriber with this number and a hunt group led by it.
    ASSERT_EQ(RSS::rssSeedSubscriber(1, pilot), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup(pilot, 4), MLHG::MLHG_OK);
    // Creates the two things a release may take away: the binding of the one-number device to
    // device 1000, and its call-information service.
    const auto bind = [&](const char* ond) {
        SSAL::sOneNumberSvc rec;
        std::strcpy(rec.m_ond, ond);
        std::strcpy(rec.m_ons, "1000");
        ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(rec), SSAL::SSAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(ond, 0, 0, ondCallInformation), SDAL::SDAL_OK);
    };
    const auto bound = [&](const char* ond) {
        SSAL::sOneNumberSvc rec;
        std::strcpy(rec.m_ond, ond);
        return SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(rec) == SSAL::SSAL_OK;
    };
    // The device is set through the setter after the put, so that the context is entered in the
    // one-number indexes. The extra flags are there from the start.
    const auto withOnd = [&](const char* ond, int32_t flags, const char* uce) {
        cCstaCallContext c = context("1000", CALL_SIDE_A, uce);
        c.m_flags = CCFLAG_ESTABLISHED | flags;
        EXPECT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
        EXPECT_EQ(cCstaCallContext::setOnsDevice(c.m_cstaCtxId, ond), 0);
        return std::string(c.m_cstaCtxId);
    };
    // The role is global and outlives the test, so it is kept here and put back at the end.
    const bool primary = cstaControl.m_primary, roleKnown = cstaControl.m_roleKnown;
    const struct
    {
        const char* what;
        const char* ond;
        int32_t flags;
        bool standby;
        // Here the context lives on but lets go of its old device, which must count as much as a
        // deletion.
        bool moved;  // the context gets another one-number device instead of being deleted
        bool released;
        bool serviceKept;
    } cases[] = {
        {"a context deleted", "+15550101", 0, false, false, true, false},
        {"a context moved to another one-number device", "+15550101", 0, false, true, true, false},
        {"a temporary context deleted", "+15550101", CCFLAG_DEL_TEMPCONTEXT, false, false, false, true},
        {"a context with bit 0x1 deleted", "+15550101", 0x1, false, false, false, true},
        {"a context deleted on the standby", "+15550101", 0, true, false, false, true},
        {"an external device's context deleted", "+15550101", CCFLAG_EXT_OND, false, false, true, true},
        {"a hunt-group pilot's context deleted", pilot, 0, false, false, true, true},
    };
    for (const auto& c : cases)
    {
        cstaControl.m_roleKnown = true;
        // A standby is a node whose role is known and is not primary, so both fields are set in
        // each round.
        cstaControl.m_primary = !c.standby;
        // Done anew in each round, because an earlier row may have released the binding or the
        // service of the same number.
        bind(c.ond);
        const std::string first = withOnd(c.ond, c.flags, "U1");
        const std::string second = withOnd(c.ond, c.flags, "U2");
        // Another context of the device still holds the binding.
        ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(second.c_str()), 0) << c.what;
        EXPECT_TRUE(bound(c.ond)) << c.what;
        EXPECT_TRUE(SDAL::SdalSvcDataModifier::isServiceAssignedToDn(c.ond, ondCallInformation, 0)) << c.what;
        if (c.moved)
        {
            // The device in the table loses its last context, while the context itself stays in
            // the store with another one.
            ASSERT_EQ(cCstaCallContext::setOnsDevice(first.c_str(), "+15550199"), 0) << c.what;
        }
        else
        {
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(first.c_str()), 0) << c.what;
        }
        EXPECT_EQ(bound(c.ond), !c.released) << c.what;
        EXPECT_EQ(SDAL::SdalSvcDataModifier::isServiceAssignedToDn(c.ond, ondCallInformation, 0), c.serviceKept)
            << c.what;
        // The row with the move leaves its context behind. Without this the rounds would share
        // contexts, and the last one of a device would no longer be the last.
        cCstaCallContext::delCstaCallContextAllAsync();
    }
    cstaControl.m_primary = primary;
    cstaControl.m_roleKnown = roleKnown;
}

TEST_F(CstaCallContexts, ThePartnerAppliesTheBundleAndItsFlagWordsEqualTheSenders)
{
    cCstaCallContext a = context("1000", CALL_SIDE_A, "U1");
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(a), -7);
    ASSERT_EQ(cCstaCallContext::setEstablished(a.m_cstaCtxId), 0);
    // Two bits are set and one is taken away again, so the partner has to apply both changes in
    // order to reach the same word.
    int32_t bits = CCFLAG_LCS_MEMBER | CCFLAG_CALLBACK_ALLOWED;
    ASSERT_EQ(cCstaCallContext::setCstaFlag(a.m_cstaCtxId, bits), 0);
    bits = CCFLAG_LCS_MEMBER;
    ASSERT_EQ(cCstaCallContext::removeCstaFlag(a.m_cstaCtxId, bits), 0);
    ASSERT_EQ(cCstaCallContext::setConnectionState(a.m_cstaCtxId, 3), 0);
    ASSERT_EQ(cCstaCallContext::setCorrelatorData(a.m_cstaCtxId, "corr"), 0);
    int32_t senderWord = 0;
    cCstaCallContext::getCstaFlag(a.m_cstaCtxId, senderWord);
    sent.clear();
    // Five changes are waiting: the put from establishing, the two flag changes, the connection
    // state and the correlator data.
    ASSERT_EQ(cCstaCallContext::replicate(), 5);
    ASSERT_EQ(sent.size(), 1u);
    // A copy, because the list of sent calls is cleared again further down.
    const sRemoteMethodCall bundle = sent[0];
    EXPECT_EQ(bundle.methodId, CCM_BUNDLE);
    EXPECT_EQ(cCstaCallContext::pendingReplication(), 0u);

    // Another instance has its own files, so this store starts empty and everything in it comes
    // from the bundle.
    attach(12);
    ASSERT_EQ(cCstaCallContext::countCstaCallContexts(), 0);
    ASSERT_TRUE(cCstaCallContext::applyReplicated(bundle));
    int32_t partnerWord = 0;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(a.m_cstaCtxId, partnerWord), 0);
    EXPECT_EQ(partnerWord, senderWord);
    EXPECT_EQ(partnerWord & CCFLAG_LCS_MEMBER, 0);
    int32_t state = 0;
    ASSERT_EQ(cCstaCallContext::getConnectionState(a.m_cstaCtxId, state), 0);
    EXPECT_EQ(state, 3);
    char corr[32];
    ASSERT_EQ(cCstaCallContext::getCorrelatorData(a.m_cstaCtxId, corr, sizeof corr), 0);
    EXPECT_STREQ(corr, "corr");
    // The same put again is skipped: the partner already holds that call.
    ASSERT_TRUE(cCstaCallContext::applyReplicated(bundle));
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 1);
    EXPECT_TRUE(replicatedMethods().empty()) << "applying the partner's changes sends nothing back";
}

TEST_F(CstaCallContexts, MalformedReplicationIsRefusedAndChangesNothing)
{
    const std::string id = established("1000");
    // Sends off the put of the new context, so that nothing is waiting while the damaged calls are
    // applied.
    cCstaCallContext::replicate();
    cCstaCallContext rec = context("2000", CALL_SIDE_A, "U9");
    // A correct call by itself. It would set the state to 9, so any case that wrongly lets it
    // through shows in the state checked at the end.
    const sRemoteMethodCall inner{CSTA_REPL_OBJ_CALL_CONTEXT, CCM_SET_CONNECTION_STATE,
                                  {sRemoteMethodPara::Text(id), sRemoteMethodPara::Int(9)}};
    // The inner call is correct, but a bundle within a bundle is not accepted.
    const sRemoteMethodCall nestedBundle{CSTA_REPL_OBJ_CALL_CONTEXT, CCM_BUNDLE, {sRemoteMethodPara::Nested(inner)}};
    std::string damaged = CstaSerializeCall(inner);
    // Two bytes short, so the call inside cannot be unpacked to its end.
    damaged.resize(damaged.size() - 2);
    sRemoteMethodPara damagedPara;
    damagedPara.type = RMP_NESTED_CALL;
    damagedPara.data = damaged;
    // In order: a record of the wrong size, a text in place of a record, a missing value, a text
    // in place of a number, an unknown method, a bundle in a bundle, a damaged call in a bundle,
    // and a number in place of a nested call.
    const sRemoteMethodCall bad[] = {
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_PUT, {sRemoteMethodPara::Record(RMP_CALL_CONTEXT, &rec, 100)}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_PUT, {sRemoteMethodPara::Text("x")}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_SET_CONNECTION_STATE, {sRemoteMethodPara::Text(id)}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_SET_CONNECTION_STATE,
         {sRemoteMethodPara::Text(id), sRemoteMethodPara::Text("9")}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, 999, {sRemoteMethodPara::Text(id)}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_BUNDLE, {sRemoteMethodPara::Nested(nestedBundle)}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_BUNDLE, {damagedPara}},
        {CSTA_REPL_OBJ_CALL_CONTEXT, CCM_BUNDLE, {sRemoteMethodPara::Int(1)}},
    };
    for (const sRemoteMethodCall& c : bad)
        EXPECT_FALSE(cCstaCallContext::applyReplicated(c)) << c.methodId;
    int32_t state = -1;
    ASSERT_EQ(cCstaCallContext::getConnectionState(id.c_str(), state), 0);
    // Still the state the context was stored with, not the 9 of the refused calls.
    EXPECT_EQ(state, 0);
    EXPECT_EQ(cCstaCallContext::countCstaCallContexts(), 1);
}

// A store whose file cannot be mapped (here: no address space left) takes no
// context and rebuilds no index: the put answers -1 and the rebuild fails at
// once, where they used to retry the mapping for ever under the write lock.
TEST_F(CstaCallContexts, AStoreThatCannotBeMappedRefusesThePutAndTheRebuild)
{
    established("1000");
    // Drops the mapping, so that the next use of the store has to map its file again.
    cCstaCallContext::detachStore();
    // In this style the child process runs the test again from its beginning instead of continuing
    // from a copy of this one, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address space is used up in the child only, so the tests that follow are not affected.
    // The child ends with 0 only if both calls answered -1. It leaves through _exit(), which runs
    // no exit handlers that might need memory.
    EXPECT_EXIT(
        {
            cstaLeaveNoAddressSpace();
            cCstaCallContext c = context("1001", CALL_SIDE_A, "U2");
            const int put = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
            const int rebuilt = cCstaCallContext::rebuildMappingObjects();
            ::_exit(put == -1 && rebuilt == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
