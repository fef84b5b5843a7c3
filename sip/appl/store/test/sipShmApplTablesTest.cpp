// The store's other keyed kinds over real segments: the pattern of every
// kind (allocate, enter, find by key and by index, duplicate, free), the
// QSIG applications' second table, the keys built from numbers, the
// call-completion scans' key rules, keyset re-keying, subscriptions and
// session timers by index, the hot-desking records, the restart step that
// drops process-memory references, and a second process that finds what
// the first entered.
#include "sipDialogBase.h"
#include "sipContextInfo.h"
#include "sipThreads.h"
#include "sipLineApp.h"
#include "sipKeysetLineCall.h"
#include "sipDynShmData.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipShmKeys.h"
#include "sipShmTestEnv.h"
#include "sipSubscription.h"
#include "sipControl.h"

#include "sipTestLog.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "sipCCScanAppl.h"
#include "sipCallAppl.h"
#include "sipNNIAppl.h"
#include "sipTrace.h"
#include "sipCmnTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <functional>
#include <iterator>
#include <regex>
#include <new>
#include <string>
#include <vector>

namespace
{
// Sizes of the store most tests run on. Most kinds get 20 elements, so the tests can take index 19
// as the last slot of a pool and 1000 as far outside it. Kinds not named here keep what c{} gives
// them; a test that needs other sizes copies this configuration and changes single fields.
sSipShmConfig applConfig()
{
    sSipShmConfig c{};
    // 40 contexts at 20 per range make two ranges, which is why the initialisation test expects
    // the tables m_context_table0 and m_context_table1.
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.dialogs = 40;
    c.dialogStrPoolSize = 64;
    c.qsigAppl = 20;
    c.nwCpuEntries = 10;
    c.cpuGroups = 20;
    c.lineAppl = 20;
    c.keysetLineCalls = 20;
    c.toggleAppl = 20;
    c.lConfAppl = 20;
    c.subscribeNotifyAppl = 20;
    c.ccScans = 20;
    // The pool rounds this up to 20 elements while the index checks keep to 15. A round number
    // here would hide that difference from the subscription and session timer test.
    c.subscriptions = 15;
    c.sessionTimers = 15;
    // Small on purpose of the free-list tests: with three records a few calls are enough to run
    // the list empty, and its order can be followed by hand.
    c.hotDesking = 3;
    return c;
}

// Runs fn on a freshly attached store inside inChild and expects the result 0. The store pointer
// and the key are set inside the callable, so fn may use pSipDynShmData and the static cSipShmData
// calls at once. The ASSERT_EQ leaves just this helper when it fails: a test that calls it twice
// still goes on to its second run and to whatever follows.
template <typename F>
void withTablesStore(int key, F fn, sSipShmConfig config = applConfig())
{
    ASSERT_EQ(inChild([&] {
                  // Set before the store is built. The number does not choose the data:
                  // ASecondProcessFindsTheObjectsAndInitEmptiesThem runs with 11, then with 12,
                  // and expects the second run to see what the first one entered.
                  gUagateKey = key;
                  pSipDynShmData = new cSipDynShmData(key, config, true);
                  if (!pSipDynShmData->ready())
                      return false;
                  // This Init attaches and leaves the entered objects in place, which the tests
                  // with two runs depend on. It is not cSipShmData::init(), which empties tables
                  // and pools.
                  pSipDynShmData->Init();
                  return fn();
              }),
              0);
}

// One keyed kind as the table test drives it: allocate (and construct),
// enter, find by key and index, free by key (null when the kind has none),
// and its pool.
struct sKind
{
    // Also the look-up key into the maps of expected list names and trace texts, which are read
    // with at(): a kind added to kinds() without a row there makes at() throw.
    const char* name;
    std::function<void*(const char* key, int& rc)> make;   // allocated, constructed, keyed, not entered
    // The pointer must come from the same kind's make, because the void* is cast back to that
    // kind's class without a check.
    std::function<void(void* t, int& rc)> enter;
    std::function<void*(const char* key, int& rc)> findByKey;
    std::function<void*(int32_t index, int& rc)> findByIndex;
    // Empty for LineApp. Test it before calling, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<int(const char* key)> freeByKey;
    std::function<int(void* t)> indexOf;
    std::function<int()> inUse;
};

// Elements taken from a pool, as its capacity less the length of its free list: with a capacity of
// 20 and 18 free it gives 2. The capacity is asked of the pool because it can be larger than the
// configured count. An element counts from its allocation on, whether or not it was entered in a
// table.
template <typename T, typename Pool>
int inUseOf(Pool* kp)
{
    return kp->pool().capacity() - kp->pool().freeList().GetFreeListInfo().m_numFree;
}

// Builds the object in the slot the store handed out and then keys it. A null slot passes through,
// so a refused allocation reaches the caller as null with rc untouched. The memory stays the
// pool's: the object goes back through the store's free calls and must not be deleted.
template <typename T>
T* construct(T* t, const char* key)
{
    if (t == nullptr)
        return nullptr;
    ::new (t) T();
    // After the constructor, which would otherwise run over the key. The enter calls take no key
    // of their own, so the object has to carry it by then.
    t->setKey(key);
    return t;
}

// The table that lets one test body drive seven classes. The lambdas capture nothing and read
// pSipDynShmData when they are called, so a table built inside a run works on that run's store. To
// add a kind, fill all its callables (freeByKey may be nullptr) and add its rows to the maps in
// the two tests below that look up by name.
std::vector<sKind> kinds()
{
    return {
        {"QsigAppl",
         [](const char* k, int& rc) -> void* {
             // The allocation refuses an empty key by returning null, which construct hands on;
             // hence the check before the dialog index is set.
             auto* a = construct(cSipShmData::getSipQsigApplByKey(k, rc), k);
             // -1 names no dialog, so the application does not point at whichever dialog sits in
             // some slot.
             if (a != nullptr)
                 a->m_activeDialog.m_index = -1;
             return a;
         },
         [](void* t, int& rc) { cSipShmData::insertSipQsigApplList(static_cast<cSipQsigAppl*>(t), rc, nullptr); },
         [](const char* k, int& rc) -> void* { return cSipShmData::findSipQsigApplByKey(k, rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findSipQsigApplByIndex(i, rc); },
         [](const char* k) { return cSipShmData::freeSipQsigApplByKey(k, nullptr); },
         [](void* t) { return pSipDynShmData->getSipQsigApplIndex(static_cast<cSipQsigAppl*>(t)); },
         [] { return inUseOf<cSipQsigAppl>(pSipDynShmData->m_qsigAppl); }},
        {"CpuGroup", [](const char* k, int& rc) -> void* { return construct(cSipShmData::getNewCpuGroup(k, rc), k); },
         [](void* t, int& rc) { cSipShmData::insertCpuGroupList(static_cast<cSipCpuGroup*>(t), rc); },
         [](const char* k, int& rc) -> void* { return cSipShmData::findCpuGroupByKey(k, rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findCpuGroupByIndex(i, rc); },
         [](const char* k) { return cSipShmData::freeCpuGroupByKey(k); },
         [](void* t) { return pSipDynShmData->getCpuGroupIndex(static_cast<cSipCpuGroup*>(t)); },
         [] { return inUseOf<cSipCpuGroup>(pSipDynShmData->m_cpuGroup); }},
        {"LineApp", [](const char* k, int& rc) -> void* { return construct(cSipShmData::getNewLineApp(k, rc), k); },
         [](void* t, int& rc) { cSipShmData::insertLineAppList(static_cast<cSipLineApp*>(t), rc); },
         [](const char* k, int& rc) -> void* { return cSipShmData::findLineAppByKey(k, rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findLineAppByIndex(i, rc); }, nullptr,
         [](void* t) { return pSipDynShmData->getLineAppIndex(static_cast<cSipLineApp*>(t)); },
         [] { return inUseOf<cSipLineApp>(pSipDynShmData->m_lineApp); }},
        {"KLC",
         [](const char* k, int& rc) -> void* {
             // The allocation takes no key, so the key comes in through setKey alone and an empty
             // one is not refused at this point. The pattern test leaves its empty-key check out
             // for this kind.
             return construct(cSipShmData::getNewKeysetLine(rc), k);
         },
         [](void* t, int& rc) { cSipShmData::insertKeysetLineCallList(static_cast<cSipKeysetLineCall*>(t), rc); },
         [](const char* k, int& rc) -> void* { return cSipShmData::findKeysetLineCallByKey(k, rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findKeysetLineCallByIndex(i, rc); },
         [](const char* k) { return cSipShmData::freeKeysetLineCallByKey(k); },
         [](void* t) { return pSipDynShmData->getKeysetIndex(static_cast<cSipKeysetLineCall*>(t)); },
         [] { return inUseOf<cSipKeysetLineCall>(pSipDynShmData->m_keyset); }},
        {"ToggleApp", [](const char* k, int& rc) -> void* { return construct(cSipShmData::getNewToggleApp(k, rc), k); },
         [](void* t, int& rc) { cSipShmData::insertToggleAppList(static_cast<cSipToggleApp*>(t), rc); },
         [](const char* k, int& rc) -> void* { return cSipShmData::findToggleAppByKey(std::stoi(k), rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findToggleAppByIndex(i, rc); },
         [](const char* k) { return cSipShmData::freeToggleAppByKey(k); },
         [](void* t) { return pSipDynShmData->getToggleIndex(static_cast<cSipToggleApp*>(t)); },
         [] { return inUseOf<cSipToggleApp>(pSipDynShmData->m_toggleApp); }},
        {"LConfApp", [](const char* k, int& rc) -> void* { return construct(cSipShmData::getNewLConfApp(k, rc), k); },
         [](void* t, int& rc) { cSipShmData::insertLConfAppList(static_cast<cSipLConfApp*>(t), rc); },
         [](const char* k, int& rc) -> void* { return cSipShmData::findLConfAppByKey(k, rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findLConfAppByIndex(i, rc); },
         [](const char* k) { return cSipShmData::freeLConfAppByKey(k); },
         [](void* t) { return pSipDynShmData->getLConfIndex(static_cast<cSipLConfApp*>(t)); },
         [] { return inUseOf<cSipLConfApp>(pSipDynShmData->m_lConfApp); }},
        {"SubscribeNotifyAppl",
         [](const char* k, int& rc) -> void* { return construct(cSipShmData::getNewSubscribeNotifyAppl(k, rc), k); },
         [](void* t, int& rc) {
             cSipShmData::insertSubscribeNotifyApplList(static_cast<cSipSubscribeNotifyAppl*>(t), rc);
         },
         [](const char* k, int& rc) -> void* { return cSipShmData::findSubscribeNotifyApplByKey(k, rc); },
         [](int32_t i, int& rc) -> void* { return cSipShmData::findSubscribeNotifyApplByIndex(i, rc); },
         [](const char* k) { return cSipShmData::freeSubscribeNotifyApplByKey(k); },
         [](void* t) { return pSipDynShmData->getSubscribeNotifyIndex(static_cast<cSipSubscribeNotifyAppl*>(t)); },
         [] { return inUseOf<cSipSubscribeNotifyAppl>(pSipDynShmData->m_subscribeNotify); }},
    };
}
} // namespace

using ShmApplTablesTest = cSipShmFreshRangeTest;

// Every kind: entered objects are found by key and by index; a key already
// in the table rebuilds it once, fails with DUPLICATE and gives the element
// back; a freed key is gone and frees nothing the second time.
TEST_F(ShmApplTablesTest, EveryKindFollowsThePattern)
{
    // The body returns bool, so gtest's ASSERT macros, which return without a value, cannot be
    // used in it. Conditions the rest depends on are plain "return false", the others EXPECT.
    withTablesStore(11, [] {
        for (const sKind& k : kinds())
        {
            // The same lines run for seven kinds; the name in the trace tells which one a failure
            // belongs to.
            SCOPED_TRACE(k.name);
            int rc = -1;
            // A keyset line call is allocated without a key.
            if (std::string(k.name) != "KLC")
            {
                EXPECT_EQ(k.make("", rc), nullptr);
                EXPECT_EQ(rc, cSipShmData::OUT_OF_RANGE);
            }
            // Two elements, so that a look-up returning just any entry of the table would show up
            // as the wrong pointer.
            void* a = k.make("1001", rc);
            void* b = k.make("1002", rc);
            if (a == nullptr || b == nullptr)
                return false;
            k.enter(a, rc);
            EXPECT_EQ(rc, cSipShmData::SUCCESS);
            k.enter(b, rc);
            EXPECT_EQ(rc, cSipShmData::SUCCESS);
            EXPECT_EQ(k.findByKey("1001", rc), a);
            EXPECT_EQ(k.findByKey("1002", rc), b);
            EXPECT_EQ(k.findByKey("1003", rc), nullptr);
            EXPECT_EQ(rc, cSipShmData::NO_ENTRY);
            const int ia = k.indexOf(a);
            EXPECT_GE(ia, 0);
            EXPECT_EQ(k.findByIndex(ia, rc), a);
            // Both sides of the range are refused with null: -1, the usual "no index", and 1000,
            // far past a pool of 20.
            EXPECT_EQ(k.findByIndex(-1, rc), nullptr);
            EXPECT_EQ(k.findByIndex(1000, rc), nullptr);
            EXPECT_EQ(k.indexOf(nullptr), -1);

            // Counts around the duplicate: with 1001 and 1002 entered this is 2, the allocation
            // below makes it 3, and the refused entry brings it back to 2.
            const int before = k.inUse();
            void* dup = k.make("1001", rc);
            if (dup == nullptr)
                return false;
            EXPECT_EQ(k.inUse(), before + 1);
            // A refused entry gives the element back to the pool, so dup belongs to the store
            // again after this call and must be neither used nor freed here.
            k.enter(dup, rc);
            EXPECT_EQ(rc, cSipShmData::DUPLICATE);
            EXPECT_EQ(k.inUse(), before);
            EXPECT_EQ(k.findByKey("1001", rc), a);
            // The kinds need not agree on the code for a null element, so the test asks just that
            // it is not SUCCESS.
            k.enter(nullptr, rc);
            EXPECT_NE(rc, cSipShmData::SUCCESS);

            if (k.freeByKey)
            {
                // The order matters: the first call removes the entry, the second finds none, and
                // the empty key is refused as a bad argument, not reported as missing.
                EXPECT_EQ(k.freeByKey("1001"), cSipShmData::SUCCESS);
                EXPECT_EQ(k.freeByKey("1001"), cSipShmData::NO_ENTRY);
                EXPECT_EQ(k.freeByKey(""), cSipShmData::OUT_OF_RANGE);
                EXPECT_EQ(k.findByKey("1001", rc), nullptr);
                // The index of a freed slot finds nothing, although the slot itself still lies
                // within the pool.
                EXPECT_EQ(k.findByIndex(ia, rc), nullptr);
                // One less than before although three frees were called: the second and third gave
                // no other element back.
                EXPECT_EQ(k.inUse(), before - 1);
            }
        }
        // EXPECT failures do not stop the body. This turns them into the run's result, which
        // withTablesStore compares in the caller.
        return !::testing::Test::HasFailure();
    });
}

// Whole file as one string, empty when it cannot be opened. Callers note the size, let the store
// write, and cut the later text at that mark. substr throws when the mark lies past the end, so
// the file must not shrink in between.
std::string fileText(const char* path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// As fileText, for the trace file. The path is asked for at each call and the file read anew, so
// text taken earlier does not grow with it.
std::string traceFileText()
{
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Every kind's table is rebuilt from its pool on request: the element left
// out loses its entry, a rebuild without one left out gives it back. Each
// rebuild, and the one a duplicate key sets off, is traced and reported to
// the operator log with the pool's name and the counts before and after.
TEST_F(ShmApplTablesTest, EveryKindsTableIsRebuiltFromItsPool)
{
    // For each kind the code the rebuild call takes and the list name the operator log prints.
    // These names differ from the kind names in letters and case, and the log is searched for them
    // exactly.
    const std::map<std::string, std::pair<int32_t, const char*>> types = {
        {"QsigAppl", {DYN_SHM_QSIG_APPL, "qSigAppl"}},
        {"CpuGroup", {DYN_SHM_CPU_GROUP, "cpuGroup"}},
        {"LineApp", {DYN_SHM_LINE_APP, "lineApp"}},
        {"KLC", {DYN_SHM_KEYSET, "keyset"}},
        {"ToggleApp", {DYN_SHM_TOGGLE_APP, "toggleApp"}},
        {"LConfApp", {DYN_SHM_LCONF, "lConf"}},
        {"SubscribeNotifyAppl", {DYN_SHM_SUBSCRIBE_NOTIFY_APPL, "subscribenotifyAppl"}},
    };
    withTablesStore(11, [&] {
        for (const sKind& k : kinds())
        {
            SCOPED_TRACE(k.name);
            const auto [type, list] = types.at(k.name);
            int rc = -1;
            void* a = k.make("1001", rc);
            void* b = k.make("1002", rc);
            if (a == nullptr || b == nullptr)
                return false;
            k.enter(a, rc);
            k.enter(b, rc);
            // Taken anew for each kind, so that a line written for an earlier kind cannot satisfy
            // this one's checks.
            const std::size_t mark = fileText(OpLogFilePath()).size();
            // Leaves a out by its index. The element stays allocated in the pool and loses just
            // its table entry, so the log counts 2 before and 1 after.
            cSipShmData::rebuildHashTableFromFreeList(type, k.indexOf(a));
            EXPECT_EQ(k.findByKey("1001", rc), nullptr);
            EXPECT_EQ(k.findByKey("1002", rc), b);
            // -1 leaves nothing out: the pool still holds both elements, and the count goes from 1
            // back to 2.
            cSipShmData::rebuildHashTableFromFreeList(type, -1);
            EXPECT_EQ(k.findByKey("1001", rc), a);
            // A third element under the key of b. The pool then has three in use, yet the rebuild
            // set off by entering it counts 2 and 2, because the element being entered is skipped.
            void* dup = k.make("1002", rc);
            if (dup == nullptr)
                return false;
            k.enter(dup, rc);
            EXPECT_EQ(rc, cSipShmData::DUPLICATE);
            const std::string log = fileText(OpLogFilePath()).substr(mark);
            // Start of the line common to the three rebuilds; the counts in brackets tell them
            // apart.
            const std::string head = std::string("The hash table for list ") + list + " was rebuilt to recover from an error ";
            EXPECT_NE(log.find(head + "(old count=2, new count=1)."), std::string::npos) << log;
            EXPECT_NE(log.find(head + "(old count=1, new count=2)."), std::string::npos) << log;
            EXPECT_NE(log.find(head + "(old count=2, new count=2)."), std::string::npos)
                << "the duplicate's rebuild leaves the new element out: " << log;
        }
        return !::testing::Test::HasFailure();
    });
}


// Each kind traces its look-ups and frees in its own words: the lines of
// finding "1001" and missing "1003" by key, finding the first element and
// missing a free slot (19) by index, freeing "1001", freeing it again and
// freeing and finding with an empty key. "@" stands for the first
// element's index.
TEST_F(ShmApplTablesTest, EveryKindTracesItsOperationsInItsOwnWords)
{
    // Expected fragments for each kind, compared character by character: double spaces, spelling
    // and a trailing newline are part of the expectation. A fragment that ends in "[" or "0x"
    // stops where an address follows, which changes from run to run. LineApp has no lines about
    // freeing, as it has no free by key.
    const std::map<std::string, std::vector<std::string>> words = {
        {"QsigAppl",
         {"(findSipQsigApplByKey) Key (1001) is being used", "(findSipQsigApplByIndex) Idx (@) is found\n",
          "(findSipQsigApplByIndex)  Idx (19) is NOT found\n"}},
        {"CpuGroup",
         {"(findCpuGroupByKey) Found CPU Group with key (1001)\n",
          "(findCpuGroupByKey) Failed to find [1003] in m_cpugrp_table hash table \n",
          "(findCpuGroupByIndex) Idx (@) is found\n", "(findCpuGroupByIndex) Idx (19) is NOT found\n",
          "(freeCpuGroupByKey) Deallocated  CpuGroup: index [@] address [",
          "(freeCpuGroupByKey) Failed to delete the hash entry in m_cpugrp_table for key[1001]\n",
          "(freeCpuGroupByKey) CPU Key passed is set to NULL \n", "(findCpuGroupByKey) CPU Key passed is set to NULL \n"}},
        {"LineApp",
         {"(findLineAppByKey) Found with key = 1001\n",
          "(findLineAppByKey) Failed to find [1003] in m_lineapp_table hash table \n", "(findLineAppByIndex) found [@] = 0x",
          "(findLineAppByIndex) [19] is not found\n", "(findLineAppByKey) CallId passed is set to NULL \n"}},
        {"KLC",
         {"(findKeysetLineCallByKey) KLC found with key = 1001\n",
          "(findKeysetLineCallByKey) Failed to find [1003] in m_keysetlinecall_table hash table \n",
          "(findKeysetLineCallByIndex) found [@] = 0x", "(freeKeysetLineCallByKey) Deallocated KLC: index [@] address [",
          "(freeKeysetLineCallByKey) No keyset entry for index [1001]\n", "(freeKeysetLineCallByKey) key is NULL\n",
          "(findKeysetLineCallByKey) KeysetLineCall key is NULL\n"}},
        {"ToggleApp",
         {"(findToggleAppByKey) ToggleApp found with key = 1001\n",
          "(findToggleAppByKey) INFO: Failed to find [1003] in m_toggle_table hash table \n",
          "(findToggleAppByIndex) idx [@] found\n", "(findToggleAppByIndex) idx [19] NOT found\n",
          "(freeToggleAppByKey) Deallocated ToggleApp:  index [@] address [",
          "(freeToggleAppByKey) Failed to delete the has entry in m_toggle_table for key[1001]\n",
          "(freeToggleAppByKey) ToggleApp key is NULL\n"}},
        {"LConfApp",
         {"] findLConfAppByKey: Found [1001] in m_lConf_table hash table \n",
          "] INFO: Failed to find [1003] in m_lConf_table hash table \n", "] findLConfAppByIndex: Found find [@]\n",
          "] findLConfAppByIndex: Failed to find [19]\n", "] Deallocated LConfApp: index [@] address [",
          "] Failed to delete the has entry in m_lConf_table for key[1001]\n", "] LConfApp key is NULL\n",
          "] LConf-ERROR: LConf Key passed as NULL \n"}},
        {"SubscribeNotifyAppl",
         {"(findSubscribeNotifyApplByKey) SubscribeNotifyAppl found [0x",
          "(findSubscribeNotifyApplByKey) INFO: Failed to find [1003] in m_subscribenotify_table hash table \n",
          // Its key is not checked: an empty one is looked up too.
          "(findSubscribeNotifyApplByKey) INFO: Failed to find [] in m_subscribenotify_table hash table \n",
          "(findSubscribeNotifyApplByIndex) idx [@] found\n", "(findSubscribeNotifyApplByIndex) idx [19] NOT found\n",
          "(freeSubscribeNotifyApplByKey) Deallocated SubscribeNotifyAppl:  index [@] address [",
          "(freeSubscribeNotifyApplByKey) Failed to delete the has entry in m_subscribenotify_table for key[1001]\n",
          "(freeSubscribeNotifyApplByKey) SubscribeNotifyAppl key is NULL\n"}},
    };
    // Kinds whose look-up by key traces no "is being used" line.
    const std::vector<std::string> noUsingLine = {"CpuGroup", "LineApp", "KLC", "ToggleApp", "LConfApp",
                                                  "SubscribeNotifyAppl"};
    withTablesStore(11, [&] {
        for (const sKind& k : kinds())
        {
            SCOPED_TRACE(k.name);
            int rc = -1;
            void* a = k.make("1001", rc);
            if (a == nullptr)
                return false;
            // Entered before the trace mask is switched on, so the lines of allocating and
            // entering stay out of the text that is searched.
            k.enter(a, rc);
            const int ia = k.indexOf(a);
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_MEM_MGT);
            // The mark comes after the mask and before the first look-up; the text cut from here
            // on holds this kind's operations and not those of the kind before.
            const std::size_t from = traceFileText().size();
            k.findByKey("1001", rc);
            k.findByKey("1003", rc);
            // The toggle look-up takes a number and the table turns the key into one with
            // std::stoi, which throws on an empty string.
            if (std::string(k.name) != "ToggleApp")
                k.findByKey("", rc);
            k.findByIndex(ia, rc);
            // Slot 19 is the last of 20 and must be free. It is, as long as the one element
            // allocated above was not given that slot.
            k.findByIndex(19, rc);
            if (k.freeByKey)
            {
                k.freeByKey("1001");
                k.freeByKey("1001");
                k.freeByKey("");
            }
            // Tracing ends before the file is read, so the next kind's set-up is not traced
            // either.
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string lines = traceFileText().substr(from);
            // By value, because the "@" is replaced in the copy. With index 0, "Idx (@) is found"
            // becomes "Idx (0) is found".
            for (std::string want : words.at(k.name))
            {
                if (const std::size_t at = want.find('@'); at != std::string::npos)
                    want.replace(at, 1, std::to_string(ia));
                EXPECT_NE(lines.find(want), std::string::npos) << "no '" << want << "' in\n" << lines;
            }
            // Checked in both directions: the kinds in the list must not write the phrase, and a
            // kind outside it, here QsigAppl, must.
            const bool quiet = std::find(noUsingLine.begin(), noUsingLine.end(), k.name) != noUsingLine.end();
            EXPECT_EQ(lines.find("is being used") == std::string::npos, quiet) << lines;
            if (std::string(k.name) == "KLC")
            {
                // The fragments above can show just that a line is there. This one asks that the
                // failed look-up by index left no line at all.
                EXPECT_EQ(lines.find("[19]"), std::string::npos) << "a keyset line call not found is not traced";
            }
        }
        return !::testing::Test::HasFailure();
    });
}

// The call and trunk applications, the call-completion scans and the
// dialogs, whose operations are not of the table above, in their own words
// too: the call and large-conference applications' pools here have no
// element (an allocation writes its own failure line only), the trunk
// applications' has.
TEST_F(ShmApplTablesTest, CallTrunkAndScanOperationsTraceInTheirOwnWords)
{
    sSipShmConfig config = applConfig();
    // Pools without elements make the allocations below fail at once, which is the way to their
    // failure lines.
    config.callAppl = 0;
    config.nniAppl = 10;
    config.lConfAppl = 0;
    withTablesStore(
        11,
        [] {
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_MEM_MGT);
            const std::size_t from = traceFileText().size();
            int rc = -1;
            // The results are kept and checked in the final return, so an allocation that
            // succeeded by mistake fails the test even if the expected line was written.
            const bool noCallAppl = cSipShmData::getSipCallApplByKey("call-1", rc) == nullptr;
            const bool noLConf = cSipShmData::getNewLConfApp("conf-1", rc) == nullptr;
            // An object on the stack lies outside the pool, so it has no place there that a
            // shared-memory pointer could name; entering it brings out the line about
            // cDynShmPtr::NULL.
            cSipCallAppl outside;
            cSipShmData::insertSipCallApplList(&outside, rc);
            cSipShmData::insertSipNNIApplList(nullptr, rc);
            // No trunk application was entered. The line "is being used" comes with the look-up
            // itself, not with a hit.
            cSipShmData::findSipNNIApplByKey("trunk-1", rc);
            cSipShmData::findSipNNIApplByIndex(3, rc);
            // A scan is entered in its table by the allocation. No insert call follows, and the
            // look-up by key below finds it.
            cSipCCScan* scan = cSipShmData::getNewCCScan(rc, "scan1");
            // With no scan the index stays -1. The calls below still run, and the final return
            // reports the failure.
            const int scanIndex = scan == nullptr ? -1 : pSipDynShmData->m_ccScan->pool().GetClassIndex(scan);
            cSipShmData::findCCScanByKey(rc, "scan1");
            cSipShmData::findCCScanByIndex(scanIndex, rc);
            cSipShmData::findCCScanByIndex(19, rc);
            // Twice on purpose: the first call writes the line about the deallocation, the second
            // the one about the missing entry.
            cSipShmData::freeCCScanByKey("scan1");
            cSipShmData::freeCCScanByKey("scan1");
            cSipDialogBase* dialog = cSipShmData::getNewDialog("dlg-1", nullptr, rc);
            int dialogIndex = -1;
            if (dialog != nullptr)
            {
                ::new (dialog) cSipDialogBase();
                // The key must be set before insertDialogList, which is given no key beside the
                // dialog.
                dialog->setKey("dlg-1");
                cSipShmData::insertDialogList(dialog, rc);
                dialogIndex = pSipDynShmData->getDialogIndex(dialog);
            }
            cSipShmData::findDialogByIndex(dialogIndex, rc);
            // The last of the 40 dialog slots, free because one dialog is all this run takes.
            cSipShmData::findDialogByIndex(39, rc);
            cSipShmData::freeDialogByKey("dlg-1");
            cSipShmData::freeDialogByKey("dlg-1");
            cSipShmData::freeDialogByKey("");
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string lines = traceFileText().substr(from);
            // Built after the operations, because several lines contain the indexes the store gave
            // out. "hash table count = 1" holds because dlg-1 is the one dialog entered.
            const std::vector<std::string> want = {
                "(getSipCallApplByKey) Failed to remove Node from sipcall appl list\n",
                "] getNewLConfApp is null. Alloc failed.\n",
                "(insertSipCallApplList) returned cDynShmPtr::NULL\n",
                "(insertSipNNIApplList) pSipNNIAppl key NULL\n",
                "(findSipNNIApplByKey) Key (trunk-1) is being used.\n",
                "(findSipNNIApplByIndex) Idx (3) is NOT found.\n",
                "(findCCScanByKey) found CCScan with key [scan1] \n",
                "(findCCScanByIndex) found CCScan with idx [" + std::to_string(scanIndex) + "] \n",
                "(findCCScanByIndex) idx [19] NOT found\n",
                "(freeCCScanByKey) Deallocated CCScan: address [0x",
                "(freeCCScanByKey) Failed to delete CCScan from hash table. Key = scan1\n",
                "(insertDialogList) Hash table insert for Dialog: index [" + std::to_string(dialogIndex) + "] address [0x",
                "Key: dlg-1, hash table count = 1 \n",
                "] findDialogByIndex: Found find [" + std::to_string(dialogIndex) + "]\n",
                "] findDialogByIndex: Failed to find [39]\n",
                "[INFO: sipShmTexts.cpp_",
                "(freeDialogByKey) Deallocated Dialog: index [" + std::to_string(dialogIndex) + "] address [0x",
                "(freeDialogByKey) Failed to delete the has entry in m_dialog_table for key[dlg-1]\n",
                "(freeDialogByKey) Dialog Key passed is set to NULL \n",
            };
            for (const std::string& w : want)
                EXPECT_NE(lines.find(w), std::string::npos) << "no '" << w << "' in\n" << lines;
            // The trunk application's look-up is written at the information level.
            const std::size_t using_ = lines.find("Key (trunk-1) is being used.");
            // Finds the start of the line that holds the text, by going back to the newline before
            // it. The level word must lie between that point and the text; an "[INFO: " of a later
            // line would come after it and fail the comparison. Without an earlier newline the
            // search starts at 0.
            const std::size_t lineStart = lines.rfind('\n', using_);
            EXPECT_NE(lines.find("[INFO: ", lineStart == std::string::npos ? 0 : lineStart), std::string::npos);
            EXPECT_LT(lines.find("[INFO: ", lineStart == std::string::npos ? 0 : lineStart), using_);
            // The pattern's own words are not written beside them.
            for (const char* unwanted : {"from the CallAppl pool", "from the LConfApp pool", "GetClassIndex returned",
                                         "pSipNNIAppl is NULL"})
                EXPECT_EQ(lines.find(unwanted), std::string::npos) << unwanted << " in\n" << lines;
            return noCallAppl && noLConf && scanIndex >= 0 && dialogIndex >= 0 && !::testing::Test::HasFailure();
        },
        config);
}

// Keys put together from numbers must meet the entries made under the same digits as text. A
// subscription key is the first number followed by the second when that is above zero; a toggle
// key is the number alone.
TEST_F(ShmApplTablesTest, KeysBuiltFromNumbers)
{
    withTablesStore(21, [] {
        int rc = -1;
        // "317" stands for the pair 3 and 17, "3" for the same first number without a second one.
        const char* keys[] = {"3", "317", "42"};
        cSipSubscribeNotifyAppl* three = construct(cSipShmData::getNewSubscribeNotifyAppl(keys[0], rc), keys[0]);
        cSipSubscribeNotifyAppl* withId = construct(cSipShmData::getNewSubscribeNotifyAppl(keys[1], rc), keys[1]);
        cSipToggleApp* toggle = construct(cSipShmData::getNewToggleApp(keys[2], rc), keys[2]);
        cSipShmData::insertSubscribeNotifyApplList(three, rc);
        cSipShmData::insertSubscribeNotifyApplList(withId, rc);
        cSipShmData::insertToggleAppList(toggle, rc);
        EXPECT_EQ(cSipShmData::findSubscribeNotifyApplByKey(3, rc, 0), three);
        EXPECT_EQ(cSipShmData::findSubscribeNotifyApplByKey(3, rc, 17), withId);
        // A second number below zero is left out just as 0 is, so this asks for "3" and not for
        // "3-5".
        EXPECT_EQ(cSipShmData::findSubscribeNotifyApplByKey(3, rc, -5), three);
        // 31 followed by 7 gives the digits "317" as well. The key does not keep where the first
        // number ends, so two different pairs can name the same entry.
        EXPECT_EQ(cSipShmData::findSubscribeNotifyApplByKey(31, rc, 7), withId);
        // A null key counts as not found. An empty one is looked up as it stands, as the trace
        // test shows.
        EXPECT_EQ(cSipShmData::findSubscribeNotifyApplByKey(nullptr, rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::findToggleAppByKey(42, rc), toggle);
        // The sign belongs to the key: -42 does not meet the entry "42".
        EXPECT_EQ(cSipShmData::findToggleAppByKey(-42, rc), nullptr);
        return !::testing::Test::HasFailure();
    });
}

// The QSIG application's second key: found in the network call-pickup
// table; a refused second key takes the first one out and frees the
// application; freeing with an unknown second key still frees it.
TEST_F(ShmApplTablesTest, QsigApplicationsAndTheirSecondKey)
{
    withTablesStore(11, [] {
        int rc = -1;
        // Allocates and keys without entering, because each case below enters with a second key of
        // its own.
        const auto make = [&](const char* key) {
            cSipQsigAppl* a = construct(cSipShmData::getSipQsigApplByKey(key, rc), key);
            a->m_activeDialog.m_index = -1;
            return a;
        };
        cSipQsigAppl* a = make("qsig-a");
        cSipShmData::insertSipQsigApplList(a, rc, "nwcpu-1");
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findSipNwCpuByKey("nwcpu-1", rc), a);
        EXPECT_EQ(cSipShmData::findSipQsigApplByKey("qsig-a", rc), a);
        // The two tables are separate: a first key is not found among the second keys.
        EXPECT_EQ(cSipShmData::findSipNwCpuByKey("qsig-a", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);

        // Taken before b is allocated, so it is 1 for a alone. After the refused entry it must be
        // 1 again, and 0 once a is freed.
        const int inUse = inUseOf<cSipQsigAppl>(pSipDynShmData->m_qsigAppl);
        cSipQsigAppl* b = make("qsig-b");
        // The first key of b is new and just the second one is taken. The entry made under qsig-b
        // must therefore be undone, or it would name an element that is back in the pool.
        cSipShmData::insertSipQsigApplList(b, rc, "nwcpu-1");
        EXPECT_EQ(rc, cSipShmData::DUPLICATE);
        EXPECT_EQ(cSipShmData::findSipQsigApplByKey("qsig-b", rc), nullptr);
        EXPECT_EQ(inUseOf<cSipQsigAppl>(pSipDynShmData->m_qsigAppl), inUse);
        EXPECT_EQ(cSipShmData::findSipNwCpuByKey("nwcpu-1", rc), a);

        // NO_ENTRY speaks of the second key here: the application was still freed, as the next two
        // checks show. A caller must not read this code as "nothing was freed".
        EXPECT_EQ(cSipShmData::freeSipQsigApplByKey("qsig-a", "nwcpu-unknown"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::findSipQsigApplByKey("qsig-a", rc), nullptr);
        EXPECT_EQ(inUseOf<cSipQsigAppl>(pSipDynShmData->m_qsigAppl), inUse - 1);
        // Its own second key left with it, so the slot's next user (which
        // may be c below) is never refused its second key.
        EXPECT_EQ(cSipShmData::findSipNwCpuByKey("nwcpu-1", rc), nullptr);

        cSipQsigAppl* c = make("qsig-c");
        cSipShmData::insertSipQsigApplList(c, rc, "nwcpu-2");
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        // With the matching second key both entries go and the code is SUCCESS. The call after it
        // fails on the first key, which is already gone.
        EXPECT_EQ(cSipShmData::freeSipQsigApplByKey("qsig-c", "nwcpu-2"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findSipNwCpuByKey("nwcpu-2", rc), nullptr);
        EXPECT_EQ(cSipShmData::freeSipQsigApplByKey("qsig-c", nullptr), cSipShmData::NO_ENTRY);
        return !::testing::Test::HasFailure();
    });
}

// A look-up in the network call-pickup table reads each application's
// second key as the application gives it, with its INFO line under the
// level word, the source and the line.
TEST_F(ShmApplTablesTest, ASecondKeyLookUpReadsTheKeyWithItsLine)
{
    withTablesStore(11, [] {
        int rc = -1;
        cSipQsigAppl* a = construct(cSipShmData::getSipQsigApplByKey("qsig-t", rc), "qsig-t");
        a->m_activeDialog.m_index = -1;
        cSipShmData::insertSipQsigApplList(a, rc, "nwcpu-7");
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        const std::string path = OpRttTraceFilePath();
        // Switched on after the entry was made, so the text compared below comes from the look-up
        // and not from inserting.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        std::ifstream before(path);
        // The extra brackets round the first iterator keep the compiler from reading the line as a
        // function declaration.
        const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        EXPECT_EQ(cSipShmData::findSipNwCpuByKey("nwcpu-7", rc), a);
        OpRttSetFacilityMask(sipTraceId(), 0);
        std::ifstream after(path);
        const std::string all((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
        // substr throws when the start lies past the end. With std::min a file that became shorter
        // gives an empty text, and the test fails on the pattern with a readable message.
        const std::string lines = all.substr(std::min(old.size(), all.size()));
        // The level word and the line number are left open, so moving code inside the source file
        // does not break the test. The source name and the text after it are fixed. The pieces are
        // raw strings, so \n reaches the regex as its own escape for a newline.
        EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\[[A-Za-z_]+: sipQsigApplCall\.cpp_[0-9]+\] )"
                                                        R"(SIP-NWCPU:Inside sipQsigAppl->sec_key\(\)\.Getting )"
                                                        R"(NwCpuKey = nwcpu-7\n)")))
            << lines;
        EXPECT_EQ(cSipShmData::freeSipQsigApplByKey("qsig-t", "nwcpu-7"), cSipShmData::SUCCESS);
        return !::testing::Test::HasFailure();
    });
}

// The limits of a scan's key, the keys a scan makes for itself, and the codes for bad keys. Null
// and too long are told apart in the look-up and the free: null gives INTERNAL_ERROR, too long
// OUT_OF_RANGE.
TEST_F(ShmApplTablesTest, CallCompletionScanKeys)
{
    withTablesStore(11, [] {
        int rc = -1;
        // The longest key that is accepted and the first that is not. Both strings must outlive
        // the case table, which holds pointers into them.
        const std::string k31(31, 'k');
        const std::string k32(32, 'k');
        struct sCase
        {
            const char* key;
            int rc;
        };
        // An empty key is refused, whereas a null one, further down, asks the scan to make its
        // own. The two must not be mixed up.
        const sCase cases[] = {{k32.c_str(), cSipShmData::OUT_OF_RANGE}, {"", cSipShmData::OUT_OF_RANGE},
                               {k31.c_str(), cSipShmData::SUCCESS}};
        for (const sCase& c : cases)
        {
            cSipCCScan* s = cSipShmData::getNewCCScan(rc, c.key);
            EXPECT_EQ(rc, c.rc) << c.key;
            EXPECT_EQ(s != nullptr, c.rc == cSipShmData::SUCCESS) << c.key;
        }
        // Found without an insert call, since allocating a scan also enters it.
        EXPECT_NE(cSipShmData::findCCScanByKey(rc, k31.c_str()), nullptr);
        EXPECT_EQ(cSipShmData::findCCScanByKey(rc, nullptr), nullptr);
        EXPECT_EQ(rc, cSipShmData::INTERNAL_ERROR);
        EXPECT_EQ(cSipShmData::findCCScanByKey(rc, k32.c_str()), nullptr);
        EXPECT_EQ(rc, cSipShmData::OUT_OF_RANGE);

        // Without a key the scan makes its own, unique, and is found by it.
        cSipCCScan* own = cSipShmData::getNewCCScan(rc, nullptr);
        // A second scan made at once, to show that made-up keys differ even when they are made one
        // straight after the other.
        cSipCCScan* other = cSipShmData::getNewCCScan(rc, nullptr);
        if (own == nullptr || other == nullptr)
            return false;
        EXPECT_GT(std::strlen(own->getKey()), 0u);
        EXPECT_STRNE(own->getKey(), other->getKey());
        EXPECT_EQ(cSipShmData::findCCScanByKey(rc, own->getKey()), own);
        EXPECT_EQ(cSipShmData::findCCScanByIndex(pSipDynShmData->m_ccScan->pool().GetClassIndex(own), rc), own);
        // Copied, because the first free gives the record back to the pool and the second free
        // still needs the text of the key.
        const std::string ownKey = own->getKey();
        EXPECT_EQ(cSipShmData::freeCCScanByKey(ownKey.c_str()), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::freeCCScanByKey(ownKey.c_str()), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::freeCCScanByKey(nullptr), cSipShmData::INTERNAL_ERROR);
        EXPECT_EQ(cSipShmData::freeCCScanByKey(k32.c_str()), cSipShmData::OUT_OF_RANGE);
        return !::testing::Test::HasFailure();
    });
}

// A keyset line call takes its call's new Call-ID; an unknown old key
// changes nothing; a new Call-ID another call holds leaves the call
// allocated without an entry.
TEST_F(ShmApplTablesTest, KeysetLineCallsTakeANewCallId)
{
    withTablesStore(11, [] {
        int rc = -1;
        const auto make = [&](const char* key) {
            cSipKeysetLineCall* c = construct(cSipShmData::getNewKeysetLine(rc), key);
            cSipShmData::insertKeysetLineCallList(c, rc);
            return c;
        };
        cSipKeysetLineCall* a = make("call-a");
        cSipKeysetLineCall* b = make("call-b");
        // The object stays the same and just its entry moves: the old key finds nothing
        // afterwards, and the new one finds the same address.
        EXPECT_EQ(cSipShmData::setKeysetCallIdbyKey("call-a", "call-a2"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("call-a", rc), nullptr);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("call-a2", rc), a);
        // An old key that is unknown gives NO_ENTRY; an empty old key or a null new one is refused
        // as OUT_OF_RANGE before any entry is looked for or changed. The next line but one uses
        // call-a2, which must still be in place for the case after it.
        EXPECT_EQ(cSipShmData::setKeysetCallIdbyKey("nobody", "x"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::setKeysetCallIdbyKey("", "x"), cSipShmData::OUT_OF_RANGE);
        EXPECT_EQ(cSipShmData::setKeysetCallIdbyKey("call-a2", nullptr), cSipShmData::OUT_OF_RANGE);

        // Read before the failing change: afterwards the call has neither its old nor its new key
        // in the table, and the index is the one way left to reach it.
        const int index = pSipDynShmData->getKeysetIndex(a);
        EXPECT_EQ(cSipShmData::setKeysetCallIdbyKey("call-a2", "call-b"), cSipShmData::DUPLICATE);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("call-b", rc), b);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByIndex(index, rc), a);
        return !::testing::Test::HasFailure();
    });
}

// Before a request for a keyset line is handled, the line lets go of the
// calls that have neither a dialog nor a call context here (copied from the
// partner and never taken up): their records are freed; a call with either
// stays. The call's context is the one the call links to: a context that
// only bears the call's Call-ID does not keep it.
TEST_F(ShmApplTablesTest, KeysetLineDropsCallsWithoutDialogOrContext)
{
    withTablesStore(11, [] {
        int rc = -1;
        cSipLineApp* line = construct(cSipShmData::getNewLineApp("4711", rc), "4711");
        if (line == nullptr)
            return false;
        cSipShmData::insertLineAppList(line, rc);
        // Makes and enters a record with a chosen dialog index and linked context. The line is not
        // touched: the calls join it separately through addCall, so record and line can disagree.
        const auto make = [&](const char* key, int32_t dialog, cSipContext* ctx = nullptr) {
            cSipKeysetLineCall* c = construct(cSipShmData::getNewKeysetLine(rc), key);
            c->m_activeDialog.m_index = dialog;
            c->setCallContext(ctx);
            cSipShmData::insertKeysetLineCallList(c, rc);
        };
        // A real dialog in the table. A call is kept for its dialog just when the index it holds
        // leads to one.
        cSipDialogBase* d = cSipShmData::getNewDialog("klc-dialog-d", nullptr, rc);
        if (d == nullptr)
            return false;
        ::new (d) cSipDialogBase();
        d->setKey("klc-dialog-d");
        cSipShmData::insertDialogList(d, rc);
        // The linked context's Call-ID is not the call's key: the link counts.
        cSipContext* linked = cSipShmData::getNewContext("klc-ctx-leg", rc, false, 0);
        // A context under the call's Call-ID that the call does not link to.
        if (linked == nullptr || cSipShmData::getNewContext("klc-unlinked", rc, false, 0) == nullptr)
            return false;
        // Of the calls below two have something to hold on to: klc-dialog the dialog, klc-ctx the
        // linked context. The others have an index of -1 or one without a dialog, and no link.
        make("klc-gone", -1);
        make("klc-dialog", d->getIndex());
        make("klc-ctx", -1, linked);
        make("klc-unlinked", -1);
        make("klc-stale", d->getIndex() + 1);  // names no dialog in use
        for (const char* key : {"klc-gone", "klc-dialog", "klc-norecord", "klc-ctx", "klc-unlinked", "klc-stale"})
            EXPECT_TRUE(line->addCall(key, "10.0.0.5", 5060));

        // Passed true here, where the thread does not hold the line table, and false further down
        // between lockLineApp and unlockLineApp.
        checkForSyncedKLCwithNoDialog("4711", true);
        // Six calls were added, klc-norecord among them without any record. The line drops that
        // one too, so a missing record does not stop the clean-up.
        EXPECT_EQ(line->m_callCount, 2);
        EXPECT_GE(line->findLineCall("klc-dialog"), 0);
        EXPECT_GE(line->findLineCall("klc-ctx"), 0);
        for (const char* key : {"klc-gone", "klc-norecord", "klc-unlinked", "klc-stale"})
        {
            EXPECT_LT(line->findLineCall(key), 0) << key;
            // The record is freed along with the line's reference. For klc-norecord there was none
            // to begin with, and the look-up must stay empty.
            EXPECT_EQ(cSipShmData::findKeysetLineCallByKey(key, rc), nullptr) << key;
        }
        EXPECT_NE(cSipShmData::findKeysetLineCallByKey("klc-dialog", rc), nullptr);
        // An unknown line is no trouble.
        checkForSyncedKLCwithNoDialog("no-such-line", false);

        // A line whose only call is stale becomes idle, also when the thread
        // already holds the line table.
        cSipLineApp* idle = construct(cSipShmData::getNewLineApp("4712", rc), "4712");
        if (idle == nullptr)
            return false;
        cSipShmData::insertLineAppList(idle, rc);
        make("klc-orphan", -1);
        EXPECT_TRUE(idle->addCall("klc-orphan", "10.0.0.6", 5062));
        // Set by hand so that there is something to clear: the checks at the end expect the
        // address empty and the port 0 once the last call has left the line.
        std::strcpy(idle->m_in_use_ip_address, "10.0.0.6");
        idle->m_in_use_ip_port = 5062;
        // The lock call returns false when it succeeds, hence EXPECT_FALSE.
        EXPECT_FALSE(cSipShmData::lockLineApp());
        checkForSyncedKLCwithNoDialog("4712", false);
        cSipShmData::unlockLineApp();
        // The line itself stays entered and allocated. What goes is its last call, that call's
        // record and the address the line was in use from.
        EXPECT_EQ(idle->m_callCount, 0);
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("klc-orphan", rc), nullptr);
        EXPECT_STREQ(idle->m_in_use_ip_address, "");
        EXPECT_EQ(idle->m_in_use_ip_port, 0);
        return !::testing::Test::HasFailure();
    });
}

// Two kinds without keys, reached by index or by pointer alone. The codes tell an index outside
// the configured count (OUT_OF_RANGE) from a valid one whose slot is free (NO_ENTRY).
TEST_F(ShmApplTablesTest, SubscriptionsAndSessionTimersByIndex)
{
    withTablesStore(11, [] {
        int rc = -1;
        cSubscription* s = cSipShmData::getNewSubscription(rc);
        if (s == nullptr)
            return false;
        const int index = pSipDynShmData->getSubscriptionIndex(s);
        // Going by the values, this counts subscriptions handed out, not free ones: 1 after the
        // allocation and 0 once the subscription is given back.
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), 1);
        // Any value other than -1 would do; it shows that giving the subscription back resets the
        // dialog index.
        s->m_dialog.m_index = 7;
        addSubscriptionToFreePool(s);
        EXPECT_EQ(s->getDialogIndex(), -1);
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), 0);
        struct sCase
        {
            int32_t index;
            int rc;
        };
        // 15 subscriptions make a pool of 20: 15 itself is out of range.
        const sCase cases[] = {{index, cSipShmData::NO_ENTRY}, {-1, cSipShmData::OUT_OF_RANGE},
                               {15, cSipShmData::OUT_OF_RANGE}};
        for (const sCase& c : cases)
            EXPECT_EQ(cSipShmData::freeSubscriptionByIndex(c.index), c.rc) << c.index;

        cSipSessionTimer* st = cSipShmData::getNewSessionTimerFromFreeList();
        if (st == nullptr)
            return false;
        // Kept because the timer is looked up by this index once more after it has been freed.
        const int stIndex = pSipDynShmData->getSessionTimerIndex(st);
        EXPECT_EQ(cSipShmData::findSipSessionTimerByIndex(stIndex, rc), st);
        // The limit is the 15 of the configuration here as well, not the size of the pool.
        EXPECT_EQ(cSipShmData::findSipSessionTimerByIndex(15, rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::OUT_OF_RANGE);
        EXPECT_EQ(cSipShmData::freeSipSessionTimer(st), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findSipSessionTimerByIndex(stIndex, rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);
        // The pointer still names a slot of the pool, so a second free is recognised as NO_ENTRY.
        // A null pointer names none and is OUT_OF_RANGE.
        EXPECT_EQ(cSipShmData::freeSipSessionTimer(st), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::freeSipSessionTimer(nullptr), cSipShmData::OUT_OF_RANGE);
        return !::testing::Test::HasFailure();
    });
}

// A kind configured with no elements hands nothing out.
TEST_F(ShmApplTablesTest, APoolOfNoElementsRefusesToAllocate)
{
    sSipShmConfig c = applConfig();
    // Just this kind is emptied; the store still has to come up with a pool of no elements beside
    // the filled ones.
    c.keysetLineCalls = 0;
    withTablesStore(
        11,
        [] {
            int rc = -1;
            EXPECT_EQ(cSipShmData::getNewKeysetLine(rc), nullptr);
            // Not NO_RESOURCE, the code the hot-desking records give when all of them are handed
            // out.
            EXPECT_EQ(rc, cSipShmData::INTERNAL_ERROR);
            EXPECT_EQ(getKeysetLineCallFromFreePool(), nullptr);
            return !::testing::Test::HasFailure();
        },
        c);
}

// A damaged hot-desking free list (two records counted, the first without
// a successor) is reported to the operator under the hot-desking list's
// own event and emptied; nothing is handed out.
TEST_F(ShmApplTablesTest, ADamagedHotDeskingFreeListIsReportedUnderItsEvent)
{
    withTablesStore(11, [] {
        cSipTestLog log;
        int rc = -1;
        // Takes one of the three records, leaving two on the free list. The list has to count more
        // than one for the check on the missing successor to apply.
        cSipHotDeskingApp* a = cSipShmData::getNewHotDeskingApp("hd-a", rc);
        if (a == nullptr)
            return false;
        // The records lie in index order; the one after a heads the list.
        (a + 1)->next = cDynShmPtr{};
        EXPECT_EQ(cSipShmData::getNewHotDeskingApp("hd-b", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::INTERNAL_ERROR);
        // The list is emptied and not used up to the break: the record at its head is not handed
        // out either, although it is free.
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), 0);
        // Flushed first, so that the report has reached the log before its lines are collected.
        OpLogFlush();
        const auto lines = log.lines("count > 1, but no next pointer in first node");
        // Exactly one report, although the list was also emptied in the same call.
        EXPECT_EQ(lines.size(), 1u);
        if (!lines.empty())
        {
            // The space after the number belongs to the search: without it a longer event number
            // with the same start would match.
            EXPECT_NE(lines.front().find("evt=0x272710 "), std::string::npos) << lines.front();
        }
        return !::testing::Test::HasFailure();
    });
}

// Three hot-desking records: the last free one can be handed out and
// entered; a duplicate goes back to the front of the free list (handed out
// next); a freed one to the back (handed out last).
TEST_F(ShmApplTablesTest, HotDeskingRecordsMoveThroughTheirFreeList)
{
    withTablesStore(11, [] {
        int rc = -1;
        // Allocates and keys a record without entering it. No constructor is run here, unlike for
        // the kinds in the table above.
        const auto take = [&](const char* key) {
            cSipHotDeskingApp* app = cSipShmData::getNewHotDeskingApp(key, rc);
            if (app != nullptr)
                app->setKey(key);
            return app;
        };
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), 3);
        // A refused key takes no record: both allocations below and the one for dup still succeed
        // with three in all.
        EXPECT_EQ(take(""), nullptr);
        EXPECT_EQ(rc, cSipShmData::OUT_OF_RANGE);
        cSipHotDeskingApp* a = take("hd-a");
        cSipHotDeskingApp* b = take("hd-b");
        if (a == nullptr || b == nullptr)
            return false;
        cSipShmData::insertHotDeskingAppList(a, rc);
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        cSipShmData::insertHotDeskingAppList(b, rc);
        // The last free record, under a key that is already entered. The allocation does not look
        // at the table; the key is refused when the record is entered.
        cSipHotDeskingApp* dup = take("hd-a");
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), 0);
        cSipShmData::insertHotDeskingAppList(dup, rc);
        EXPECT_EQ(rc, cSipShmData::DUPLICATE);
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), 1);
        // dup is the one record on the free list, so the same address must come back, now under a
        // new key.
        EXPECT_EQ(take("hd-c"), dup);
        cSipShmData::insertHotDeskingAppList(dup, rc);
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        // a, b and dup are all entered and the list is empty. NO_RESOURCE tells this apart from a
        // bad key.
        EXPECT_EQ(take("hd-d"), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_RESOURCE);

        EXPECT_EQ(cSipShmData::findHotDeskingAppByKey("hd-a", rc), a);
        EXPECT_EQ(cSipShmData::findHotDeskingAppByKey("hd-c", rc), dup);
        // Keys are compared with their case.
        EXPECT_EQ(cSipShmData::findHotDeskingAppByKey("HD-A", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);
        // The frees run a, then b, on an empty list. As a freed record goes to the back, the list
        // reads a, b, and the two allocations below must return them in that order.
        EXPECT_EQ(cSipShmData::freeHotDeskingAppByKey("hd-a"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::freeHotDeskingAppByKey("hd-a"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::freeHotDeskingAppByKey("hd-b"), cSipShmData::SUCCESS);
        // First freed, first handed out again.
        EXPECT_EQ(take("hd-e"), a);
        EXPECT_EQ(take("hd-f"), b);
        // This lock returns 0 when it is taken. Taking it here also shows that none of the calls
        // above left it held in a way that blocks this thread.
        EXPECT_EQ(cSipShmData::lockHotDeskingApp(), 0);
        cSipShmData::unlockHotDeskingApp();
        return !::testing::Test::HasFailure();
    });
}

namespace
{
// Lines caught while the observer is set. The observer is a plain function without captures, so
// they are kept at namespace scope.
std::vector<std::string> gHotDeskingLines;
void keepHotDeskingLine(int, const char* text)
{
    // Stored as a std::string, a copy of the text, so the lines can be searched after the call
    // that wrote them has returned.
    gHotDeskingLines.emplace_back(text);
}
} // namespace

// A hot-desking record entered under a key that is there already is
// refused by its table without a line of the table's own (the store says
// why); the record goes back to the free list.
TEST_F(ShmApplTablesTest, ADuplicateHotDeskingKeyIsRefusedWithoutATableLine)
{
    withTablesStore(11, [] {
        int rc = -1;
        cSipHotDeskingApp* first = cSipShmData::getNewHotDeskingApp("hd-twice", rc);
        // Both records are taken before either is entered. The duplicate is thus met by
        // insertHotDeskingAppList, the call under test.
        cSipHotDeskingApp* again = cSipShmData::getNewHotDeskingApp("hd-twice", rc);
        if (first == nullptr || again == nullptr)
            return false;
        first->setKey("hd-twice");
        again->setKey("hd-twice");
        cSipShmData::insertHotDeskingAppList(first, rc);
        EXPECT_EQ(rc, cSipShmData::SUCCESS);
        // A negative id means that the facility is not registered yet; its mask can be set once it
        // has an id.
        if (OpRttInternalTraceTrid < 0)
            OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
        gHotDeskingLines.clear();
        OpRttSetCallTraceObserver(keepHotDeskingLine);
        // Both facilities are on: the table's lines would come under this one, the store's under
        // the next. With this one off, the missing table line would prove nothing.
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        // Read after both records were taken, so that the refused one coming back shows as exactly
        // one more.
        const int free = cSipShmData::hotDeskingFreeCount();
        cSipShmData::insertHotDeskingAppList(again, rc);
        // Masks first, observer last: nothing is traced any more when the observer is removed, and
        // the look-ups below add no lines.
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        OpRttSetCallTraceObserver(nullptr);
        EXPECT_EQ(rc, cSipShmData::DUPLICATE);
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), free + 1);
        EXPECT_EQ(cSipShmData::findHotDeskingAppByKey("hd-twice", rc), first);
        bool storeSaid = false;
        for (const std::string& line : gHotDeskingLines)
        {
            EXPECT_EQ(line.find("Found entry when didn't expect"), std::string::npos) << line;
            // Collected over all lines, because the store's message may be any one of them. The
            // key in the text ties it to this entry.
            storeSaid = storeSaid || line.find("Duplicate entry in hash table for key=hd-twice") != std::string::npos;
        }
        EXPECT_TRUE(storeSaid);
        return !::testing::Test::HasFailure();
    });
}

// The records and their table hold indexes: a second process, whatever
// address it maps them at, finds what the first entered, and objects of
// every kind likewise; the store's initialisation empties them all.
TEST_F(ShmApplTablesTest, ASecondProcessFindsTheObjectsAndInitEmptiesThem)
{
    // This run leaves its objects entered and frees nothing; they are what the second run looks
    // for.
    withTablesStore(11, [] {
        int rc = -1;
        cSipHotDeskingApp* hd = cSipShmData::getNewHotDeskingApp("hd-shared", rc);
        if (hd == nullptr)
            return false;
        hd->setKey("hd-shared");
        cSipShmData::insertHotDeskingAppList(hd, rc);
        for (const sKind& k : kinds())
        {
            void* t = k.make("2001", rc);
            if (t == nullptr)
                return false;
            k.enter(t, rc);
        }
        // The code of the last entry alone. A kind that was refused earlier shows in the second
        // run, where its look-up by key fails.
        return rc == cSipShmData::SUCCESS;
    });
    // Another key than in the first run, and the first run's pointers are of no use here: all
    // objects are found afresh by their keys.
    withTablesStore(12, [] {
        int rc = -1;
        cSipHotDeskingApp* hd = cSipShmData::findHotDeskingAppByKey("hd-shared", rc);
        EXPECT_NE(hd, nullptr);
        if (hd != nullptr)
        {
            EXPECT_STREQ(hd->getKey(), "hd-shared");
        }
        // Two of three records free: attaching did not rebuild the free list, or it would be 3
        // again.
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), 2);
        for (const sKind& k : kinds())
        {
            void* t = k.findByKey("2001", rc);
            EXPECT_NE(t, nullptr) << k.name;
            // One element in use for each kind, as the first run left it. The pools' free lists
            // are shared in the same way as the tables.
            EXPECT_EQ(k.inUse(), 1) << k.name;
        }
        // Run on filled tables and pools, so that the checks below show entries and elements
        // really going and not an empty store staying empty.
        cSipShmData::init();
        EXPECT_EQ(cSipShmData::findHotDeskingAppByKey("hd-shared", rc), nullptr);
        EXPECT_EQ(cSipShmData::hotDeskingFreeCount(), 3);
        for (const sKind& k : kinds())
        {
            EXPECT_EQ(k.findByKey("2001", rc), nullptr) << k.name;
            EXPECT_EQ(k.inUse(), 0) << k.name;
        }
        return !::testing::Test::HasFailure();
    });
}

// The store's initialisation traces each hash table's bytes in the order
// the tables are laid out, before any pool is released, and the hot-desking
// records' memory after the dialog proxies and before the records go back
// on their free list.
TEST_F(ShmApplTablesTest, InitTracesTheTablesAndTheHotDeskingRecordsInLayoutOrder)
{
    withTablesStore(11, [] {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_MEM_MGT);
        // The mark is set after attaching, so any lines Init wrote in withTablesStore are not
        // taken for those of the call below.
        const std::size_t from = traceFileText().size();
        cSipShmData::init();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = traceFileText().substr(from);

        // One table type serves to work out the bytes of all of them. That holds as long as
        // bytesFor depends on the number of entries and not on the element's class.
        const auto bytes = [](uint64_t count) {
            return std::to_string(cHashTableDynShm<cUagateEndPointInfo>::bytesFor(count));
        };
        const sSipShmConfig& c = pSipDynShmData->config();
        const std::string epInfo = bytes(pSipDynShmData->m_endPointInfo->params().tableCount);
        const std::string context = bytes(static_cast<uint64_t>(c.contextsPerRange));
        // Texts with a byte count check size and place, the ones without just the place. The last
        // one marks the first pool being released, so all tables must have been traced before it.
        const std::vector<std::string> order = {
            "init " + epInfo + " bytes used for m_ep_info_table\n",
            "init " + context + " bytes used for m_context_table0\n",
            "init " + context + " bytes used for m_context_table1\n",
            "bytes used for m_sipcall_appl_table",
            "bytes used for m_sipnni_appl_table",
            "bytes used for m_sipqsig_appl_table",
            "bytes used for m_cpugrp_table0\n",
            "bytes used for m_toggle_table0\n",
            "bytes used for m_subscribenotify_table0\n",
            "init " + bytes(static_cast<uint64_t>(c.hotDesking)) + " bytes used for m_hotDesking_table0\n",
            "bytes used for m_lConf_table0\n",
            "bytes used for m_dialog_table0\n",
            "bytes used for m_lineapp_table0\n",
            "bytes used for m_keysetlinecall_table0\n",
            "bytes used for m_CCScan_table\n",
            "bytes used for m_ep_host_table\n",
            "init " + bytes(static_cast<uint64_t>(c.nwCpuEntries)) + " bytes used for m_total_nwcpu_count\n",
            "INFO: ctx list0 number of nodes created is",
        };
        // Each search starts behind the previous match, which is what enforces the order. When a
        // text is missing the position stays, so the ones after it are still checked on their own.
        std::size_t at = 0;
        for (const std::string& want : order)
        {
            const std::size_t found = lines.find(want, at);
            EXPECT_NE(found, std::string::npos) << "no '" << want << "' after offset " << at << " in\n" << lines;
            if (found != std::string::npos)
                at = found + want.size();
        }

        // The bytes of all three records together: the configured count times the size of one.
        const std::string data = "cSipHotDeskingApp::init " + std::to_string(3 * sizeof(cSipHotDeskingApp)) +
                                 " bytes used for data \n";
        const std::size_t proxies = lines.find("INFO: Dialog Proxy list number of nodes created is");
        const std::size_t records = lines.find(data);
        const std::size_t freeList = lines.find("INFO: m_free_hotDesking_list0 number of nodes created is 3");
        EXPECT_NE(records, std::string::npos) << lines;
        EXPECT_NE(freeList, std::string::npos) << lines;
        // Compared when that line was written; the order of records and free list below is
        // required in any case.
        if (proxies != std::string::npos)
        {
            EXPECT_LT(proxies, records) << lines;
        }
        EXPECT_LT(records, freeList) << lines;
        return !::testing::Test::HasFailure();
    });
}

// After a restart the keyset line calls lose their contact lists and the
// QSIG applications their process-memory references, except where the
// call's active dialog was made by the other role (that process still runs).
TEST_F(ShmApplTablesTest, RestartDropsProcessReferencesOfKeysetAndQsigObjects)
{
    // Changed outside the two runs so that both work in the same role, and put back at the end
    // because later tests share the variable.
    const bool savedRole = activeProcess;
    activeProcess = true;  // the role of both runs (Init runs as they attach)
    withTablesStore(11, [] {
        int rc = -1;
        cSipDialogBase* other = cSipShmData::getNewDialog("dlg-other", nullptr, rc);
        if (other == nullptr)
            return false;
        ::new (other) cSipDialogBase();
        other->setKey("dlg-other");
        // Made by the standby role: the other role of this active process.
        other->m_processFlags &= static_cast<uint8_t>(~DLG_CREATED_BY_ACTIVE);
        cSipShmData::insertDialogList(other, rc);
        // The index the two "other" objects hold as their active dialog, which leads the restart
        // step to the dialog's creator flag.
        const int32_t otherIndex = pSipDynShmData->getDialogIndex(other);
        // Fills the process-memory fields with made-up addresses. They are stored and compared
        // with null, and must not be followed. The count of 2 and the name "contacts" make it
        // visible whether the list was reset.
        const auto keyset = [&](const char* key, int32_t dialog) {
            cSipKeysetLineCall* c = construct(cSipShmData::getNewKeysetLine(rc), key);
            c->m_activeDialog.m_index = dialog;
            c->m_contact_list.reset("contacts");
            c->m_contact_list.m_count = 2;
            c->m_contact_list.m_first = reinterpret_cast<cSipContactList*>(0x1000);
            c->m_setupData = reinterpret_cast<cSipSetupData*>(0x1800);
            cSipShmData::insertKeysetLineCallList(c, rc);
        };
        const auto qsig = [&](const char* key, int32_t dialog) {
            cSipQsigAppl* a = construct(cSipShmData::getSipQsigApplByKey(key, rc), key);
            a->m_activeDialog.m_index = dialog;
            // Likewise an address that is just kept: the second run asks whether it is still
            // there, not what it points to.
            a->adoptOfferedSdp(reinterpret_cast<cSdpNegotiator*>(0x2000));
            cSipShmData::insertSipQsigApplList(a, rc, nullptr);
        };
        // One of each class without a dialog and one of each with the dialog of the other role.
        // The first pair must lose its references, the second keep them.
        keyset("klc-own", -1);
        keyset("klc-other", otherIndex);
        qsig("qsig-own", -1);
        qsig("qsig-other", otherIndex);
        return rc == cSipShmData::SUCCESS;
    });
    // Attaching again stands for the restart: the references are dropped by the Init in
    // withTablesStore, so this body just reads the result.
    withTablesStore(11, [] {
        int rc = -1;
        const cSipKeysetLineCall* own = cSipShmData::findKeysetLineCallByKey("klc-own", rc);
        const cSipKeysetLineCall* kept = cSipShmData::findKeysetLineCallByKey("klc-other", rc);
        const cSipQsigAppl* qOwn = cSipShmData::findSipQsigApplByKey("qsig-own", rc);
        const cSipQsigAppl* qKept = cSipShmData::findSipQsigApplByKey("qsig-other", rc);
        if (own == nullptr || kept == nullptr || qOwn == nullptr || qKept == nullptr)
            return false;
        // The list is put back to its starting state, name included, and not just cut off from its
        // first element.
        EXPECT_EQ(own->m_contact_list.m_count, 0);
        EXPECT_EQ(own->m_contact_list.m_first, nullptr);
        EXPECT_STREQ(own->m_contact_list.m_name, "keyset contact list");
        EXPECT_EQ(own->m_setupData, nullptr);
        // The process that owns these references is still running, so dropping them here would
        // take them from it.
        EXPECT_EQ(kept->m_contact_list.m_count, 2);
        EXPECT_NE(kept->m_setupData, nullptr);
        EXPECT_EQ(qOwn->getOfferedSdp(), nullptr);
        EXPECT_NE(qKept->getOfferedSdp(), nullptr);
        return !::testing::Test::HasFailure();
    });
    // Reached also when one of the runs failed, since the ASSERT in withTablesStore returns from
    // that helper and not from the test.
    activeProcess = savedRole;
}
