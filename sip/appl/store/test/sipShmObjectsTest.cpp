// The store's pools and tables by key over real segments: dialogs, call
// applications, endpoint and host records, index look-ups bounded by the
// configured counts, objects shared with a second process, and the emptying
// of the whole store.
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEpInfo.h"
#include "sipNwCpu.h"
#include "sipQsigAppl.h"
#include "sipSem.h"
#include "sipShm.h"
#include "sipShmDumpRun.h"
#include "sipShmDumpUtil.h"
#include "sipShmKeys.h"
#include "sipShmTestEnv.h"
#include "VytCom.h"
#include "OpRtt.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
sSipShmConfig smallConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 20;
    c.dialogs = 1005;
    c.dialogStrPoolSize = 64;
    return c;
}

// The small store with room for QSIG applications.
sSipShmConfig qsigConfig()
{
    sSipShmConfig c = smallConfig();
    c.qsigAppl = 4;
    c.nwCpuEntries = 4;
    return c;
}

// Each case runs in a child with the store of its instance built there.
template <typename F>
void withStore(int key, F fn, const sSipShmConfig& config = smallConfig())
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  pSipDynShmData = new cSipDynShmData(key, config, true);
                  if (!pSipDynShmData->ready())
                      return false;
                  pSipDynShmData->Init();
                  return fn();
              }),
              0);
}

// The lines of this process's map that show System V segments.
std::vector<std::string> sysvMappings()
{
    std::vector<std::string> lines;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    char line[512];
    while (maps != nullptr && std::fgets(line, sizeof line, maps) != nullptr)
        if (std::strstr(line, "SYSV") != nullptr)
            lines.emplace_back(line);
    if (maps != nullptr)
        std::fclose(maps);
    return lines;
}

cSipDialogBase* newDialog(const char* key, int& rc)
{
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return nullptr;
    ::new (d) cSipDialogBase();
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    return rc == cSipShmData::SUCCESS ? d : nullptr;
}
} // namespace

using ShmObjectsTest = cSipShmFreshRangeTest;
using ShmDumpTest = cSipShmFreshRangeTest;

TEST_F(ShmObjectsTest, DialogsByKeyIndexAndNewKey)
{
    withStore(11, [] {
        int rc = -1;
        EXPECT_EQ(cSipShmData::getNewDialog("", nullptr, rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::OUT_OF_RANGE);
        cSipDialogBase* a = newDialog("dlg-a", rc);
        cSipDialogBase* b = newDialog("dlg-b", rc);
        if (a == nullptr || b == nullptr)
            return false;
        EXPECT_EQ(cSipShmData::findDialogByKey("dlg-a", rc), a);
        EXPECT_EQ(findDialogByKey("dlg-b"), b);
        const int ia = pSipDynShmData->getDialogIndex(a);
        EXPECT_EQ(cSipShmData::findDialogByIndex(ia, rc), a);
        EXPECT_EQ(cSipShmData::findDialogByIndex(1010, rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);

        // A second dialog under a key in use: the table is rebuilt once, the
        // insert still fails and the element goes back to the pool.
        const int inUseBefore = pSipDynShmData->m_dialog->pool().capacity() -
                                pSipDynShmData->m_dialog->pool().freeList().GetFreeListInfo().m_numFree;
        EXPECT_EQ(newDialog("dlg-a", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::DUPLICATE);
        EXPECT_EQ(pSipDynShmData->m_dialog->pool().capacity() -
                      pSipDynShmData->m_dialog->pool().freeList().GetFreeListInfo().m_numFree,
                  inUseBefore);

        // A new key: found under it only; a key another dialog holds frees
        // the dialog being re-keyed.
        EXPECT_EQ(cSipShmData::changeDialogKey(a, "dlg-c"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findDialogByKey("dlg-a", rc), nullptr);
        EXPECT_EQ(cSipShmData::findDialogByKey("dlg-c", rc), a);
        EXPECT_EQ(cSipShmData::changeDialogKey(a, "dlg-b"), cSipShmData::DUPLICATE);
        EXPECT_EQ(cSipShmData::findDialogByIndex(ia, rc), nullptr);
        EXPECT_EQ(cSipShmData::findDialogByKey("dlg-b", rc), b);
        EXPECT_EQ(cSipShmData::changeDialogKey(b, ""), cSipShmData::OUT_OF_RANGE);
        EXPECT_EQ(cSipShmData::changeDialogKey(nullptr, "x"), cSipShmData::INTERNAL_ERROR);

        EXPECT_EQ(cSipShmData::freeDialogByKey("dlg-b"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::freeDialogByKey("dlg-b"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::freeDialogByKey(nullptr), cSipShmData::OUT_OF_RANGE);
        EXPECT_EQ(getDialogFromFreePool(""), nullptr);
        return !::testing::Test::HasFailure();
    });
}

// A dialog the dispatcher found is taken again without a look-up exactly
// when the look-up of the message's key would give it: in use under that
// key (also a new dialog that took the place under the same key, as the
// look-up gives); re-keyed, freed, an address inside an element or outside
// the pool, or none, never.
TEST_F(ShmObjectsTest, ADialogIsEnteredUnderItsKeyExactlyWhenTheLookUpGivesIt)
{
    withStore(11, [] {
        int rc = -1;
        const auto agrees = [](const cSipDialogBase* d, const char* key, bool expected) {
            int found = 0;
            const bool byLookUp = cSipShmData::findDialogByKey(key, found) == d;
            return cSipShmData::isDialogEnteredUnder(d, key) == expected && byLookUp == expected;
        };
        cSipDialogBase* a = newDialog("dlg-entered", rc);
        cSipDialogBase* b = newDialog("dlg-other", rc);
        if (a == nullptr || b == nullptr)
            return false;
        const auto* inside = reinterpret_cast<const cSipDialogBase*>(reinterpret_cast<const char*>(a) + 8);
        alignas(cSipDialogBase) static char outside[sizeof(cSipDialogBase)];
        EXPECT_TRUE(agrees(a, "dlg-entered", true));
        EXPECT_TRUE(agrees(b, "dlg-other", true));
        EXPECT_TRUE(agrees(a, "dlg-other", false));
        EXPECT_TRUE(agrees(a, "dlg-enteredx", false));
        EXPECT_FALSE(cSipShmData::isDialogEnteredUnder(nullptr, "dlg-entered"));
        EXPECT_FALSE(cSipShmData::isDialogEnteredUnder(a, ""));
        EXPECT_FALSE(cSipShmData::isDialogEnteredUnder(a, nullptr));
        EXPECT_FALSE(cSipShmData::isDialogEnteredUnder(inside, "dlg-entered"));
        EXPECT_FALSE(cSipShmData::isDialogEnteredUnder(reinterpret_cast<const cSipDialogBase*>(outside), ""));
        EXPECT_FALSE(cSipShmData::isDialogEnteredUnder(reinterpret_cast<const cSipDialogBase*>(outside), "dlg-entered"));

        // Re-keyed: the old key no longer gives it.
        EXPECT_EQ(cSipShmData::changeDialogKey(a, "dlg-renamed"), cSipShmData::SUCCESS);
        EXPECT_TRUE(agrees(a, "dlg-entered", false));
        EXPECT_TRUE(agrees(a, "dlg-renamed", true));
        // Freed (its key still written in the element), then its place
        // taken by a dialog under the same key.
        EXPECT_EQ(cSipShmData::freeDialog(a), cSipShmData::SUCCESS);
        EXPECT_TRUE(agrees(a, "dlg-renamed", false));
        cSipDialogBase* again = newDialog("dlg-renamed", rc);
        if (again == nullptr)
            return false;
        EXPECT_TRUE(agrees(again, "dlg-renamed", true));
        EXPECT_EQ(cSipShmData::freeDialog(again), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::freeDialog(b), cSipShmData::SUCCESS);
        EXPECT_TRUE(agrees(b, "dlg-other", false));
        return !::testing::Test::HasFailure();
    });
}

// Freeing a dialog removes the entry of its key only while that entry is
// this dialog's: a dialog whose written key names another dialog's entry is
// freed by its index, and the other dialog stays entered and in use.
TEST_F(ShmObjectsTest, FreeingADialogLeavesTheEntryOfAnotherUnderItsKey)
{
    withStore(12, [] {
        int rc = -1;
        cSipDialogBase* stray = newDialog("dlg-stray", rc);
        cSipDialogBase* owner = newDialog("dlg-owner", rc);
        if (stray == nullptr || owner == nullptr)
            return false;
        const int strayIndex = pSipDynShmData->getDialogIndex(stray);
        const int ownerIndex = pSipDynShmData->getDialogIndex(owner);
        // The key written into the element, never entered for it.
        stray->setKey("dlg-owner");
        EXPECT_EQ(cSipShmData::freeDialog(stray), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findDialogByIndex(strayIndex, rc), nullptr);
        EXPECT_EQ(cSipShmData::findDialogByKey("dlg-owner", rc), owner);
        EXPECT_EQ(cSipShmData::findDialogByIndex(ownerIndex, rc), owner);

        EXPECT_EQ(cSipShmData::freeDialog(owner), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findDialogByKey("dlg-owner", rc), nullptr);
        EXPECT_EQ(cSipShmData::findDialogByIndex(ownerIndex, rc), nullptr);
        EXPECT_EQ(cSipShmData::freeDialog(nullptr), cSipShmData::OUT_OF_RANGE);
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmObjectsTest, IndexLookUpsStopAtTheConfiguredCount)
{
    withStore(21, [] {
        // 1005 dialogs make a pool of 1010: 1007 can be handed out, but the
        // look-up of its address gives -1.
        cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
        EXPECT_EQ(pool.capacity(), 1010);
        cDynShmPtr h;
        pool.AllocAt(h, 1007);
        EXPECT_EQ(h.m_index, 1007);
        cSipDialogBase* d = pool.GetClassPtr(1007);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(pSipDynShmData->getDialogIndex(d), -1);
        pool.AllocAt(h, 1004);
        EXPECT_EQ(pSipDynShmData->getDialogIndex(pool.GetClassPtr(1004)), 1004);
        EXPECT_EQ(pSipDynShmData->getDialogIndex(nullptr), -1);

        // A context of the other range is not one of this instance's.
        int rc = -1;
        cSipContext* own = cSipShmData::getNewContext("own@upper", rc, false, 0);
        EXPECT_NE(own, nullptr);
        EXPECT_EQ(pSipDynShmData->getContextIndex(own), own->getIndex());
        cSipContext outside;
        EXPECT_EQ(pSipDynShmData->getContextIndex(&outside), -1);
        return !::testing::Test::HasFailure();
    });
}

// The contexts follow the same rule: 15 contexts a range make a range of
// 20, whose index 17 can hold a call, but the look-up of its address
// through the pool set gives -1.
TEST_F(ShmObjectsTest, ContextIndexLookUpsStopAtTheConfiguredCount)
{
    sSipShmConfig config = smallConfig();
    config.contexts = 30;
    config.contextsPerRange = 15;
    withStore(
        11,
        [] {
            int rc = -1;
            cSipContext* beyond = cSipShmData::getContextByIndex("beyond@lower", 17, rc);
            cSipContext* last = cSipShmData::getContextByIndex("last@lower", 14, rc);
            if (beyond == nullptr || last == nullptr)
            {
                ADD_FAILURE() << "no context at 17 or 14: " << rc;
                return false;
            }
            EXPECT_EQ(pSipDynShmData->getContextIndex(beyond), -1);
            EXPECT_EQ(pSipDynShmData->getContextIndex(last), 14);
            EXPECT_EQ(pSipDynShmData->getContextIndex(nullptr), -1);
            return !::testing::Test::HasFailure();
        },
        config);
}

TEST_F(ShmObjectsTest, EndpointAndHostRecords)
{
    withStore(11, [] {
        int rc = -1;
        const std::string longKey(200, 'k');
        cUagateEndPointInfo* ep = cSipShmData::createEndPoint(longKey.c_str(), rc);
        if (ep == nullptr)
        {
            ADD_FAILURE() << "createEndPoint: " << rc;
            return false;
        }
        EXPECT_EQ(std::strlen(ep->m_epKey), 126u);
        EXPECT_EQ(cSipShmData::findEndPoint(longKey.c_str(), rc), ep);

        cUagateEndPointInfo* user = cSipShmData::createEndPoint("Alice", rc);
        cUagateEndPointInfo* host = cSipShmData::createHost("Alice", rc);
        EXPECT_NE(user, nullptr);
        EXPECT_NE(host, nullptr);
        EXPECT_NE(user, host);
        EXPECT_EQ(cSipShmData::findHost("Alice", rc), host);
        // Hashed without case, compared exactly.
        EXPECT_EQ(cSipShmData::findEndPoint("ALICE", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::createEndPoint("Alice", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::DUPLICATE);
        EXPECT_EQ(cSipShmData::createEndPoint("", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::OUT_OF_RANGE);

        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 2);
        EXPECT_EQ(cSipShmData::deleteHost("unknown:5060"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::deleteEndPoint("Alice"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findEndPoint("Alice", rc), nullptr);
        EXPECT_EQ(cSipShmData::findHost("Alice", rc), host);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 1);

        EXPECT_EQ(cSipShmData::lockEpInfo(), 0);
        EXPECT_EQ(cSipShmData::unlockEpInfo(), 0);
        // The table locks say false when they took the lock and true when
        // taking it failed; the line lock also refuses a thread that holds it.
        struct sTableLock
        {
            const char* name;
            bool (*lock)();
            void (*unlock)();
        };
        const sTableLock tableLocks[] = {
            {"pickup groups", &cSipShmData::lockCpuGroup, &cSipShmData::unlockCpuGroup},
            {"toggle", &cSipShmData::lockToggleApp, &cSipShmData::unlockToggleApp},
            {"subscribe-notify", &cSipShmData::lockSubscribeNotifyAppl, &cSipShmData::unlockSubscribeNotifyAppl},
            {"line appearances", &cSipShmData::lockLineApp, &cSipShmData::unlockLineApp},
            {"large conferences", &cSipShmData::lockLConfApp, &cSipShmData::unlockLConfApp},
        };
        for (const sTableLock& t : tableLocks)
        {
            EXPECT_FALSE(t.lock()) << t.name;
            t.unlock();
        }
        EXPECT_FALSE(cSipShmData::lockLineApp());
        EXPECT_TRUE(cSipShmData::lockLineApp()) << "taken again by its holder";
        cSipShmData::unlockLineApp();
        sipSetLockFaultFn([] { return EPERM; });
        for (const sTableLock& t : tableLocks)
            EXPECT_TRUE(t.lock()) << t.name << ": a lock that cannot be taken";
        sipSetLockFaultFn(nullptr);
        for (const sTableLock& t : tableLocks)
        {
            EXPECT_FALSE(t.lock()) << t.name << ": free again";
            t.unlock();
        }
        return !::testing::Test::HasFailure();
    });
}

namespace
{
std::vector<std::string> gErrorLines;
void keepErrorLine(int, const char* text)
{
    gErrorLines.emplace_back(text);
}
} // namespace

// An unlock of the endpoint-record mutex that fails (here: by a thread that
// does not hold it) is traced with the unlock's own code.
TEST_F(ShmObjectsTest, AFailedUnlockOfTheEndpointMutexIsTracedWithItsCode)
{
    withStore(11, [] {
        gErrorLines.clear();
        OpRttSetCallTraceObserver(keepErrorLine);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const int rc = cSipShmData::unlockEpInfo();
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetCallTraceObserver(nullptr);
        EXPECT_EQ(rc, -1);
        const bool traced = std::any_of(gErrorLines.begin(), gErrorLines.end(), [](const std::string& line) {
            return line.find("] m_epInfoMutex unlock failed with rc=-1") != std::string::npos;
        });
        EXPECT_TRUE(traced);
        for (const std::string& line : gErrorLines)
            EXPECT_EQ(line.find("m_epInfoMutex unlock failed with rc=1"), std::string::npos) << line;
        return !::testing::Test::HasFailure();
    });
}

TEST_F(ShmObjectsTest, ASecondProcessSeesTheRecordsAndInitEmptiesTheStore)
{
    withStore(11, [] {
        int rc = -1;
        cUagateEndPointInfo* ep = cSipShmData::createEndPoint("shared-ep", rc);
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("appl-1", rc);
        return ep != nullptr && appl != nullptr && newDialog("shared-dlg", rc) != nullptr &&
               cSipShmData::getNewContext("shared@call", rc, false, 0) != nullptr;
    });
    withStore(12, [] {
        int rc = -1;
        cUagateEndPointInfo* ep = cSipShmData::findEndPoint("shared-ep", rc);
        EXPECT_NE(ep, nullptr);
        EXPECT_EQ(pSipDynShmData->getEndPointInfoIndex(ep), 0);
        EXPECT_NE(cSipShmData::findContextByCallId("shared@call", rc, false), nullptr);
        EXPECT_NE(cSipShmData::findDialogByIndex(0, rc), nullptr);

        cSipShmData::init();
        EXPECT_EQ(cSipShmData::findEndPoint("shared-ep", rc), nullptr);
        EXPECT_EQ(cSipShmData::findContextByCallId("shared@call", rc, false), nullptr);
        EXPECT_EQ(cSipShmData::findDialogByIndex(0, rc), nullptr);
        EXPECT_EQ(cSipShmData::findSipCallApplByIndex(0, rc), nullptr);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 0);
        EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), 0u);
        // Emptied pools hand out again.
        EXPECT_NE(cSipShmData::createEndPoint("shared-ep", rc), nullptr);
        return !::testing::Test::HasFailure();
    });
}

namespace
{
// A counter-change message as the partner sends it.
std::string counterMsg(const std::string& key, int32_t operation)
{
    const cSyncHeader h{eDataEndPoint, operation, -1};
    std::string msg(reinterpret_cast<const char*>(&h), sizeof h);
    char items[600];
    char* cursor = items;
    int used = 0;
    sipEncodeDecode::EncodeIncDecSessionCounter(sipEncodeDecode::eTagIncDecSessionCounter, cursor, used, key.c_str());
    return msg + std::string(items, static_cast<std::size_t>(used));
}
} // namespace

TEST_F(ShmObjectsTest, PartnerCounterChangesReachTheRecords)
{
    withStore(11, [] {
        cSipShmData::installCallStore();
        int rc = -1;
        cUagateEndPointInfo* ep = cSipShmData::createEndPoint("user1", rc);
        if (ep == nullptr)
            return false;
        struct sCase
        {
            const char* key;
            int32_t operation;
            int orig;       // counts of the key's record afterwards
            int term;
            bool hostKept;  // a host record holds the key afterwards
        };
        const std::string tooLong(128, 'x');
        const sCase cases[] = {
            {"user1", 26, 1, 0, false},        // originating node 1 up, on the endpoint record
            {"user1", 31, 1, 1, false},        // terminating node 2 up
            {"user1", 28, 0, 1, false},        // originating node 1 down
            {"10.0.0.1:5060", 27, 1, 0, true}, // unknown key: a host record is made
            {"10.0.0.1:5060", 29, 0, 0, false},// its last session gone: deleted again
            {"10.0.0.2:5060", 33, 0, 0, false},// a decrement of an unknown key leaves nothing
            {"10.0.0.3:5060", 5, 0, 0, false}, // another operation changes no counter: the host record
                                               // made for it has no session and goes again
            {tooLong.c_str(), 26, 0, 0, false},// a key of 128 characters is not read
        };
        for (const sCase& c : cases)
        {
            const std::string msg = counterMsg(c.key, c.operation);
            sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
            cUagateEndPointInfo* host = cSipShmData::findHost(c.key, rc);
            EXPECT_EQ(host != nullptr, c.hostKept) << c.key << " op " << c.operation;
            const cUagateEndPointInfo* rec = std::strcmp(c.key, "user1") == 0 ? ep : host;
            if (rec != nullptr)
            {
                EXPECT_EQ(rec->getOrigSessionCount(), c.orig) << c.key << " op " << c.operation;
                EXPECT_EQ(rec->getTermSessionCount(), c.term) << c.key << " op " << c.operation;
            }
        }
        EXPECT_EQ(cSipShmData::findHost("user1", rc), nullptr);
        // The session accounting now keeps its records in the store.
        EXPECT_EQ(sipCallStore().findEndPoint("user1"), ep);
        return !::testing::Test::HasFailure();
    });
}

namespace
{
// A record message as the partner sends it: the key item alone.
std::string recordMsg(int32_t type, int32_t operation, const std::string& key)
{
    const cSyncHeader h{type, operation, 0};
    const sipEncodeDecode::Header item{10000, static_cast<int16_t>(key.size() + 1)};
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) +
           std::string(reinterpret_cast<const char*>(&item), sizeof item) + key + '\0';
}
} // namespace

// An endpoint and a host record of the same key: each kind of record message
// creates or deletes the record of its own table only.
TEST_F(ShmObjectsTest, PartnerRecordMessagesKeepToTheirOwnTable)
{
    withStore(11, [] {
        cSipShmData::installCallStore();
        struct sCase
        {
            int32_t type;
            int32_t operation;
            bool endpointAfter;
            bool hostAfter;
        };
        const sCase cases[] = {
            {eDataEndPointHost, eOpSendEpHost, true, true},          // a host record is made beside the endpoint
            {eDataEndPointHost, eOpDeleteEndPoint, true, false},     // the host goes, the endpoint stays
            {eDataEndPointHost, eOpDeleteEndPoint, true, false},     // a second delete finds nothing to delete
            {eDataEndPoint, eOpSendEpInfoData, true, false},         // an endpoint update makes no host record
            {eDataEndPointHost, eOpSendEpHost, true, true},
            {eDataEndPoint, eOpDeleteEndPoint, false, true},         // the endpoint goes, the host stays
        };
        int rc = -1;
        if (cSipShmData::createEndPoint("10.0.0.9:5060", rc) == nullptr)
            return false;
        int n = 0;
        for (const sCase& c : cases)
        {
            const std::string msg = recordMsg(c.type, c.operation, "10.0.0.9:5060");
            sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
            EXPECT_EQ(cSipShmData::findEndPoint("10.0.0.9:5060", rc) != nullptr, c.endpointAfter) << "case " << n;
            EXPECT_EQ(cSipShmData::findHost("10.0.0.9:5060", rc) != nullptr, c.hostAfter) << "case " << n;
            ++n;
        }
        return !::testing::Test::HasFailure();
    });
}

// The first message of a network call-pickup exchange gets a context of its
// own; when the pickup table cannot be read (its QSIG applications' pool is
// not there) the message fails and takes no context.
TEST_F(ShmObjectsTest, NetworkPickupMessageWithoutItsTableTakesNoContext)
{
    for (const bool readable : {true, false})
    {
        SCOPED_TRACE(readable ? "table read" : "table not read");
        // Each store is made anew: the first one's segments go.
        sipShmTestClearRange();
        withStore(
            11,
            [readable] {
                if (!readable)
                    pSipDynShmData->m_qsigAppl = nullptr;
                // An information request: remote CPU id at byte 120, access
                // code at 152.
                std::vector<char> body(200, 0);
                std::memcpy(body.data() + 120, "CPU7", 4);
                const int32_t code = 55;
                std::memcpy(body.data() + 152, &code, sizeof code);
                VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
                auto inUse = [] {
                    int n = 0;
                    for (bool lower : {true, false})
                        for (int32_t i = 0; i < cSipShmData::contextsPerRange(); ++i)
                            n += cSipShmData::isContextInUse(i, lower) ? 1 : 0;
                    return n;
                };
                cSipContext* ctx = nullptr;
                EXPECT_EQ(contextNWCpuGet(msg, ctx), readable ? 0 : 1);
                EXPECT_EQ(ctx != nullptr, readable);
                EXPECT_EQ(inUse(), readable ? 1 : 0);
                return !::testing::Test::HasFailure();
            },
            qsigConfig());
    }
}

TEST_F(ShmObjectsTest, AReaderMapsTheStoreReadOnlyAndOnlyLooksUp)
{
    withStore(11, [] {
        int rc = -1;
        return cSipShmData::getNewContext("kept@call", rc, false, 0) != nullptr &&
               cSipShmData::createEndPoint("kept-ep", rc) != nullptr;
    });
    ASSERT_EQ(inChild([] {
                  // Segments the test process had mapped come with the fork:
                  // they are not the reader's.
                  const std::vector<std::string> inherited = sysvMappings();
                  gUagateKey = 33;
                  pSipDynShmData = new cSipDynShmData(33, smallConfig(), false, true);
                  if (!pSipDynShmData->ready() || !cSipShmData::attachStore(33, 20, false, false, true))
                      return false;
                  int rc = -1;
                  cSipContext* ctx = cSipShmData::findContextByCallId("kept@call", rc, true);
                  EXPECT_NE(ctx, nullptr);
                  EXPECT_NE(cSipShmData::findEndPoint("kept-ep", rc), nullptr);
                  // Nothing is taken, freed or re-keyed through a reader.
                  EXPECT_EQ(cSipShmData::createEndPoint("new-ep", rc), nullptr);
                  EXPECT_NE(cSipShmData::deleteEndPoint("kept-ep"), cSipShmData::SUCCESS);
                  EXPECT_NE(cSipShmData::findEndPoint("kept-ep", rc), nullptr);
                  // Every System V segment of the store is mapped without write access.
                  int sysv = 0;
                  for (const std::string& line : sysvMappings())
                      if (std::find(inherited.begin(), inherited.end(), line) == inherited.end())
                      {
                          ++sysv;
                          EXPECT_EQ(line[line.find(' ') + 2], '-') << line;
                      }
                  EXPECT_GT(sysv, 0);
                  return !::testing::Test::HasFailure();
              }),
              0);
    withStore(12, [] {
        int rc = -1;
        return cSipShmData::findContextByCallId("kept@call", rc, false) != nullptr &&
               cSipShmData::findEndPoint("kept-ep", rc) != nullptr;
    });
}

// A restarted process finds its dialogs marked restarted and without the
// parents it held by address; the sibling instance's dialogs keep theirs,
// and every dialog keeps its pooled parent and connection handle.
TEST_F(ShmObjectsTest, InitAfterARestartClearsTheOwnDialogsProcessReferences)
{
    static cSipEventHandler parentInMemory;
    struct sDialog
    {
        const char* key;
        bool byActive;
        int parentType;   // -1: by address
    };
    static const sDialog dialogs[] = {
        {"own-by-address", true, -1},
        {"own-error-handler", true, SIP_OBJ_ERROR_HANDLER},
        {"own-call-appl", true, SIP_OBJ_CALL_APPL},
        {"sibling-by-address", false, -1},
    };
    const bool savedRole = activeProcess;
    activeProcess = true;   // the role of both runs (Init runs as they attach)
    withStore(11, [] {
        activeProcess = true;
        cSipShmData::init();
        for (const sDialog& d : dialogs)
        {
            activeProcess = d.byActive;
            cSipDialogBase* dlg = getNewDialog(d.key, 0);
            if (dlg == nullptr)
                return false;
            dlg->m_connHdl.m_connId = 42;
            if (d.parentType < 0)
                dlg->m_parent.Set(&parentInMemory);
            else
                dlg->m_parent.Set(static_cast<eSipObjectType>(d.parentType), 3);
        }
        return true;
    });
    withStore(11, [] {
        activeProcess = true;
        pSipDynShmData->Init();
        for (const sDialog& d : dialogs)
        {
            cSipDialogBase* dlg = findDialogByKey(d.key);
            EXPECT_NE(dlg, nullptr) << d.key;
            if (dlg == nullptr)
                continue;
            EXPECT_EQ((dlg->m_processFlags & DLG_RESTARTED) != 0, d.byActive) << d.key;
            const bool cleared = d.byActive && d.parentType != SIP_OBJ_CALL_APPL;
            if (cleared)
                EXPECT_TRUE(dlg->m_parent.GetType() == SIP_OBJ_NONE && dlg->m_parent.m_eventPtr.peh == nullptr) << d.key;
            else if (d.parentType < 0)
                EXPECT_EQ(dlg->m_parent.m_eventPtr.peh, &parentInMemory) << d.key;
            else
                EXPECT_EQ(dlg->m_parent.GetType(), d.parentType) << d.key;
            EXPECT_EQ(dlg->m_heapBlock[0], nullptr);
            // What the restore of the element must keep.
            EXPECT_EQ(dlg->m_connHdl.m_connId, 42) << d.key;
        }
        return !::testing::Test::HasFailure();
    });
    activeProcess = savedRole;
}

// The INVITE dialogs a killed process of this role left without a call
// (its context freed, or never made), never filled, or taken off their call
// are freed or given back to their call as the next run starts: a call that
// goes on lists its dialogs again (perhaps under another Call-ID, after a
// Replaces), so that its end frees them; a dialog of a call without an
// application is freed. Dialogs in use under no key (the process ended
// between taking the element and filing it, or between unfiling and freeing
// it) are freed by their index. Subscriptions, OPTIONS, error-handler
// dialogs and the other role's dialogs stay.
TEST_F(ShmObjectsTest, InitFreesTheOwnInviteDialogsLeftWithoutACall)
{
    enum eParent
    {
        eNone,
        eFreedAppl,    // a call application handle naming a free element
        eLoneAppl,     // a call application linked to no context
        eLinkedAppl,   // a call application linked to a context in use, listed there
        eUnlistedAppl, // the same application, which does not list the dialog
        eActiveAppl,   // ... and has it as its active dialog
        eOptionsApp,
        eErrorHandler,
    };
    struct sDialog
    {
        const char* key;
        const char* callId;   // null: not yet set when the process died
        int32_t type;
        bool byActive;
        eParent parent;
        bool filed;              // entered under its key
        bool freed;
        const char* listedBy;    // the call application that lists it afterwards
        int32_t state = DIALOG_INITIAL;
        const char* entryOf = nullptr;   // the call whose received INVITE opened it
    };
    static const sDialog dialogs[] = {
        {"gone@x:t1", "gone@x", DIALOG_TYPE_INVITE, true, eNone, true, true, nullptr},
        // A confirmed leg of a call that is gone: kept for its BYE.
        {"gone@x:t17", "gone@x", DIALOG_TYPE_INVITE, true, eNone, true, false, nullptr, DIALOG_CONFIRMED},
        {"no-call-id@x:t2", nullptr, DIALOG_TYPE_INVITE, true, eNone, true, true, nullptr},
        {"freed-appl@x:t3", "freed-appl@x", DIALOG_TYPE_INVITE, true, eFreedAppl, true, true, nullptr},
        {"lone@x:t4", "lone@x", DIALOG_TYPE_INVITE, true, eLoneAppl, true, true, nullptr},
        // A call without an application: nothing would end its dialog.
        {"live@x:t5", "live@x", DIALOG_TYPE_INVITE, true, eNone, true, true, nullptr},
        // Taken from the pool for a call that goes on, never filled.
        {"live@x:t12", nullptr, DIALOG_TYPE_INVITE, true, eNone, true, true, nullptr},
        // ... and never filed under its key.
        {"held@x:t13", nullptr, DIALOG_TYPE_INVITE, true, eNone, false, true, nullptr},
        // Taken off its call and unfiled on the way to the pool: freed.
        {"gone@x:t14", "gone@x", DIALOG_TYPE_INVITE, true, eNone, false, true, nullptr},
        // Taken off a call that goes on: its call takes it again.
        {"held@x:t15", "held@x", DIALOG_TYPE_INVITE, true, eNone, true, false, "held@x"},
        // Named by its call, not listed there and not its active dialog:
        // left as it is (the call does not confirm the reference).
        {"held@x:t16", "held@x", DIALOG_TYPE_INVITE, true, eUnlistedAppl, true, false, nullptr},
        // The dialogs received INVITEs opened for calls in set-up stay as
        // they are: the set-up's supervision answers the callers through
        // them.
        {"held@x:t18", "held@x", DIALOG_TYPE_INVITE, true, eUnlistedAppl, true, false, nullptr, DIALOG_INITIAL,
         "held@x"},
        {"live@x:t19", "live@x", DIALOG_TYPE_INVITE, true, eNone, true, false, nullptr, DIALOG_INITIAL, "live@x"},
        // ... unless the application took it as its active dialog before
        // the process ended: its call's answer to the caller goes there.
        {"active@x:t20", "active@x", DIALOG_TYPE_INVITE, true, eActiveAppl, true, false, "active@x", DIALOG_INITIAL,
         "active@x"},
        {"upper@x:t6", "upper@x", DIALOG_TYPE_INVITE, true, eNone, true, false, nullptr},
        {"replaced@x:t7", "replaced@x", DIALOG_TYPE_INVITE, true, eLinkedAppl, true, false, "renamed@x"},
        {"sub@x:t8", "sub@x", DIALOG_TYPE_NET_SUBSCRIBE, true, eNone, true, false, nullptr},
        {"opt@x:t9", "opt@x", DIALOG_TYPE_OPTIONS, true, eOptionsApp, true, false, nullptr},
        {"err@x:t10", "err@x", DIALOG_TYPE_INVITE, true, eErrorHandler, true, false, nullptr},
        {"sibling@x:t11", "sibling@x", DIALOG_TYPE_INVITE, false, eNone, true, false, nullptr},
    };
    const bool savedRole = activeProcess;
    activeProcess = true;
    // A call of the upper range, held by another instance.
    withStore(21, [] {
        cSipShmData::init();
        int rc = -1;
        return cSipShmData::getNewContext("upper@x", rc, false, 0) != nullptr;
    });
    withStore(11, [] {
        int rc = -1;
        const auto makeAppl = [&rc](const char* key) -> cSipCallAppl* {
            cSipCallAppl* appl = cSipShmData::getSipCallApplByKey(key, rc);
            if (appl == nullptr)
                return nullptr;
            ::new (appl) cSipCallAppl();
            appl->setKey(key);
            cSipShmData::insertSipCallApplList(appl, rc);
            return rc == cSipShmData::SUCCESS ? appl : nullptr;
        };
        cSipCallAppl* lone = makeAppl("lone@x");
        cSipCallAppl* linked = makeAppl("renamed@x");
        cSipCallAppl* held = makeAppl("held@x");
        cSipCallAppl* active = makeAppl("active@x");
        cSipContext* renamed = cSipShmData::getNewContext("renamed@x", rc, false, 0);
        cSipContext* heldCall = cSipShmData::getNewContext("held@x", rc, false, 0);
        cSipContext* activeCall = cSipShmData::getNewContext("active@x", rc, false, 0);
        if (lone == nullptr || linked == nullptr || held == nullptr || active == nullptr || renamed == nullptr ||
            heldCall == nullptr || activeCall == nullptr || cSipShmData::getNewContext("live@x", rc, false, 0) == nullptr)
            return false;
        linked->setCallContext(renamed);
        held->setCallContext(heldCall);
        active->setCallContext(activeCall);
        for (const sDialog& d : dialogs)
        {
            activeProcess = d.byActive;
            cSipDialogBase* dlg = nullptr;
            if (d.filed)
                dlg = getNewDialog(d.key, d.type);
            else if ((dlg = cSipShmData::getNewDialog(d.key, nullptr, rc)) != nullptr)
            {
                // What getNewDialog writes before it files the element.
                ::new (dlg) cSipDialogBase();
                dlg->m_processFlags |= DLG_CREATED_BY_ACTIVE;
                dlg->setDialogType(d.type);
                dlg->setKey(d.key);
            }
            activeProcess = true;
            if (dlg == nullptr || (d.callId != nullptr && !dlg->setCallId(d.callId)))
                return false;
            dlg->setDialogState(d.state);
            if (d.entryOf != nullptr)
            {
                cSipContext* call = cSipShmData::findContextByCallId(d.entryOf, rc, false);
                if (call == nullptr)
                    return false;
                call->setEntryDialogIndex(pSipDynShmData->getDialogIndex(dlg));
            }
            switch (d.parent)
            {
            case eNone: break;
            case eFreedAppl: dlg->m_parent.Set(SIP_OBJ_CALL_APPL, 7); break;
            case eLoneAppl:
                dlg->m_parent.Set(SIP_OBJ_CALL_APPL, pSipDynShmData->getSipCallApplIndex(lone));
                lone->sipAddDialogToList(dlg);
                break;
            case eLinkedAppl:
                dlg->m_parent.Set(SIP_OBJ_CALL_APPL, pSipDynShmData->getSipCallApplIndex(linked));
                linked->sipAddDialogToList(dlg);
                break;
            case eUnlistedAppl:
                dlg->m_parent.Set(SIP_OBJ_CALL_APPL, pSipDynShmData->getSipCallApplIndex(held));
                break;
            case eActiveAppl:
                dlg->m_parent.Set(SIP_OBJ_CALL_APPL, pSipDynShmData->getSipCallApplIndex(active));
                active->setActiveDialog(dlg);
                break;
            case eOptionsApp: dlg->m_parent.Set(SIP_OBJ_OPTIONS_APP, 0); break;
            case eErrorHandler: dlg->m_parent.Set(SIP_OBJ_ERROR_HANDLER, 0); break;
            }
        }
        return true;
    });
    // The process is killed here; the next run of instance 11 starts.
    withStore(11, [] {
        cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
        int kept = 0;
        int rc = -1;
        for (const sDialog& d : dialogs)
        {
            const cSipDialogBase* found = nullptr;
            for (int index = 0; index < pool.capacity() && found == nullptr; ++index)
                if (pool.freeList().IsInUse(index) && std::strcmp(pool.GetClassPtr(index)->getKey(), d.key) == 0)
                    found = pool.GetClassPtr(index);
            EXPECT_EQ(found == nullptr, d.freed) << d.key;
            if (found == nullptr)
                continue;
            ++kept;
            if (d.listedBy == nullptr)
                continue;
            cSipCallAppl* owner = cSipShmData::findSipCallApplByKey(d.listedBy, rc);
            EXPECT_NE(owner, nullptr) << d.key;
            if (owner == nullptr)
                continue;
            int listed = 0;
            int left = owner->dialogList().m_count;
            for (const cSipDialogBase* l = owner->dialogList().first(); l != nullptr && left > 0;
                 l = owner->dialogList().nextOf(l), --left)
                listed += l == found ? 1 : 0;
            EXPECT_EQ(listed, 1) << d.key;
            EXPECT_EQ(found->m_parent.GetType(), SIP_OBJ_CALL_APPL) << d.key;
            EXPECT_EQ(found->m_parent.m_eventPtr.index, pSipDynShmData->getSipCallApplIndex(owner)) << d.key;
        }
        EXPECT_EQ(pool.freeList().GetFreeListInfo().m_numFree, pool.capacity() - kept);
        // The call that goes on lists the one it was given, no more.
        const cSipCallAppl* held = cSipShmData::findSipCallApplByKey("held@x", rc);
        EXPECT_EQ(held != nullptr ? held->dialogList().m_count : -1, 1);
        // The calls' own objects are left to their own ends.
        const cSipCallAppl* lone = cSipShmData::findSipCallApplByKey("lone@x", rc);
        EXPECT_NE(lone, nullptr);
        EXPECT_EQ(lone != nullptr ? lone->dialogList().m_count : -1, 0);
        EXPECT_NE(cSipShmData::findContextByCallId("renamed@x", rc, false), nullptr);
        EXPECT_NE(cSipShmData::findContextByCallId("live@x", rc, false), nullptr);
        // Once the process is up the confirmed leg is ended; a process that
        // does not send frees it.
        EXPECT_EQ(pSipDynShmData->endDialogsWithoutCall(false), 0);
        EXPECT_EQ(findDialogByKey("gone@x:t17"), nullptr);
        EXPECT_EQ(pool.freeList().GetFreeListInfo().m_numFree, pool.capacity() - kept + 1);
        return !::testing::Test::HasFailure();
    });
    activeProcess = savedRole;
}

// A process may die at any instant between taking a dialog or a call
// application from its pool and entering it under its key: the element is
// in use, no table and no call names it, and what it holds is half made or
// the leftover of the object freed there before (here a confirmed leg of a
// call that is gone, which must not be mistaken for one). The next run of
// the same instance frees such elements at its start, whatever they hold;
// those another instance took (it may still be making them) are left to it.
TEST_F(ShmObjectsTest, InitFreesWhatTheEarlierRunTookButNeverEntered)
{
    enum eDeath
    {
        eTaken,        // died right after the pool handed the element out
        eConstructed,  // ... after constructing it, before its key and kind
        eFilled,       // ... after giving it key and kind, before entering it
    };
    static const eDeath deaths[] = {eTaken, eConstructed, eFilled};
    const bool savedRole = activeProcess;
    activeProcess = true;
    const auto dialogsInUse = [] {
        cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
        return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree;
    };
    const auto applsInUse = [] {
        cDynShm<cSipCallAppl>& pool = pSipDynShmData->m_callAppl->pool();
        return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree;
    };
    for (const eDeath death : deaths)
    {
        SCOPED_TRACE(static_cast<int>(death));
        // The sibling instance has taken a dialog it has not entered yet.
        withStore(21, [] {
            int rc = -1;
            return cSipShmData::getNewDialog("sibling@x:t1", nullptr, rc) != nullptr;
        });
        withStore(11, [death] {
            int rc = -1;
            // Objects that go on: a subscription's dialog and a call
            // application, both entered.
            if (getNewDialog("live@x:t2", DIALOG_TYPE_NET_SUBSCRIBE) == nullptr)
                return false;
            cSipCallAppl* live = cSipShmData::getSipCallApplByKey("live@x", rc);
            if (live == nullptr)
                return false;
            ::new (live) cSipCallAppl();
            live->setKey("live@x");
            cSipShmData::insertSipCallApplList(live, rc);
            // A confirmed leg freed: its element is the next one taken.
            cSipDialogBase* old = getNewDialog("gone@x:t3", DIALOG_TYPE_INVITE);
            if (rc != cSipShmData::SUCCESS || old == nullptr || !old->setCallId("gone@x"))
                return false;
            old->setDialogState(DIALOG_CONFIRMED);
            old->terminate(nullptr);
            cSipDialogBase* d = cSipShmData::getNewDialog("new@x:t4", nullptr, rc);
            cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("new@x", rc);
            if (d == nullptr || d != old || appl == nullptr)
                return false;
            if (death != eTaken)
            {
                ::new (d) cSipDialogBase();
                ::new (appl) cSipCallAppl();
            }
            if (death == eFilled)
            {
                d->m_processFlags |= DLG_CREATED_BY_ACTIVE;
                d->setDialogType(DIALOG_TYPE_INVITE);
                d->setKey("new@x:t4");
                appl->setKey("new@x");
            }
            // The process dies here.
            return true;
        });
        // The next run of instance 11.
        withStore(11, [&] {
            int rc = -1;
            // The entered objects and the sibling's dialog are left.
            EXPECT_EQ(dialogsInUse(), 2);
            EXPECT_EQ(applsInUse(), 1);
            EXPECT_NE(findDialogByKey("live@x:t2"), nullptr);
            EXPECT_NE(cSipShmData::findSipCallApplByKey("live@x", rc), nullptr);
            EXPECT_EQ(findDialogByKey("new@x:t4"), nullptr);
            // Nothing left for a BYE: the confirmed leg is long gone.
            EXPECT_EQ(pSipDynShmData->endDialogsWithoutCall(false), 0);
            EXPECT_EQ(dialogsInUse(), 2);
            return !::testing::Test::HasFailure();
        });
        // The sibling's next run frees its own; the store is empty again
        // for the next case once the objects that go on end.
        withStore(21, [&] {
            EXPECT_EQ(dialogsInUse(), 1);
            cSipDialogBase* live = findDialogByKey("live@x:t2");
            int rc = -1;
            cSipCallAppl* appl = cSipShmData::findSipCallApplByKey("live@x", rc);
            if (live == nullptr || appl == nullptr)
                return false;
            live->terminate(nullptr);
            cSipShmData::freeSipCallApplByKey("live@x");
            EXPECT_EQ(dialogsInUse(), 0);
            EXPECT_EQ(applsInUse(), 0);
            return !::testing::Test::HasFailure();
        });
    }
    activeProcess = savedRole;
}

// ---- The dump mode ----------------------------------------------------------


TEST_F(ShmDumpTest, CommandLineRules)
{
    struct sCase
    {
        std::vector<std::string> args;
        bool ok;
        const char* message;
    };
    const sCase cases[] = {
        {{"/opt/bin/uagate", "-p", "-c", "-l", "5"}, false,
         "Cannot output contexts, dialogs and/or subscriptions with dynamic output\n"},
        {{"uagate", "-p", "-l", "5", "-L"}, false, "Cannot use -l and (-L or -N) at the same time\n"},
        {{"uagate", "-p", "-c", "-x", "-X"}, false, "Cannot use -x and -X at the same time\n"},
        {{"uagate", "-p", "-i", "-x"}, false, "Can only use -x or -X with -c, -d or -s\n"},
        {{"uagate", "-p", "-d", "-m"}, false, "Can only use -m with -c\n"},
        {{"uagate", "-p", "-R", "cleanallsharedmemoryX"}, false, "\nInvalid attempt to clear shared memory\n"},
        {{"uagate", "-p", "-R", "cleanallsharedmemory", "-c"}, false,
         "<-R cleanallsharedmemory> Cannot be used along with any other option"},
        {{"uagate", "-p", "-T", "cleanTransactionList", "-L"}, false,
         "<-T cleanTransactionList> Cannot be used along with any other option"},
        {{"uagate", "-p", "-W", "cleanAllEpInfo"}, false, "\nInvalid attempt to clean all epInfo from shared memory\n"},
        {{"uagate", "-"}, false, "Missing option.\n"},
        {{"uagate", "-p", "-l"}, false, "Option -l requires an operand\n"},
        {{"uagate", "-p", "-k"}, false, "Invalid option.\n"},
        {{"uagate", "-p", "-Q", ""}, false, "\nInvalid attempt to clear FQDN cache\n"},
        {{"uagate", "-p", "-c", "-i", "-x", "-m"}, true, ""},
        {{"uagate", "-p", "-l", "5"}, true, ""},
        {{"uagate", "-p", "-R", "cleanallsharedmemory"}, true, ""},
    };
    for (const sCase& c : cases)
    {
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        cSipShmDumpUtil::sOptions o;
        std::string message;
        EXPECT_EQ(cSipShmDumpUtil::parseOptions(static_cast<int>(argv.size()), argv.data(), o, message), c.ok)
            << args.back();
        EXPECT_EQ(message, c.message) << args.back();
    }
}

TEST_F(ShmDumpTest, HexLinesAndSampleStatistics)
{
    char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<char>('A' + i);
    std::FILE* f = std::tmpfile();
    cSipShmDumpUtil::printHexData(f, bytes, 20);
    std::rewind(f);
    char text[256] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), " 4142 4344 4546 4748 494a 4b4c 4d4e 4f50   ABCDEFGHIJKLMNOP\n 5152 5354 \n");

    int32_t str[1000] = {};
    int32_t ovfl[1000] = {};
    cSipShmDumpUtil::t_max_and_avg r{};
    cSipShmDumpUtil::calc_max_and_avg(str, ovfl, 1000, r);
    EXPECT_EQ(r.avgStr, 0);
    EXPECT_EQ(r.maxStr, 0);
    str[2] = 4;
    str[3] = 2;
    cSipShmDumpUtil::calc_max_and_avg(str, ovfl, 1000, r);
    EXPECT_EQ(r.avgStr, 3);
    EXPECT_EQ(r.maxStr, 4);
    EXPECT_EQ(r.avgOvfl, 0);
}

// A reader of a running instance's store lists what it holds and never
// writes to it.
TEST_F(ShmDumpTest, AReaderListsTheObjectsOfTheRunningInstance)
{
    withStore(11, [] {
        cSipShmData::init();
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("known@call", rc, false, 0);
        if (ctx == nullptr || cSipShmData::createEndPoint("known-ep", rc) == nullptr)
            return false;
        ctx->setUaType(UA_SERVER);
        return newDialog("known-dialog", rc) != nullptr;
    });
    ASSERT_EQ(inChild([] {
                  // Segments the test process had mapped come with the fork:
                  // they are not the reader's.
                  const std::vector<std::string> inherited = sysvMappings();
                  gUagateKey = 33;
                  pSipDynShmData = new cSipDynShmData(33, smallConfig(), false, true);
                  if (!pSipDynShmData->ready() || !cSipShmData::attachStore(33, 20, false, false, true))
                      return false;
                  std::string text = runDump({"uagate", "-p", "-c", "-d", "-i"});
                  for (const char* expected :
                       {"Context 0 in use (list 0)\n", "    Call ID  = known@call\n", "UA Type = 1 (UA-SERVER )",
                        "1 contexts in list 0 in use\n", "0 contexts in list 1 in use\n", "Dialog Key = known-dialog\n",
                        "1 dialogs in use\n", "EP Alias = known-ep\n", "1 End Point Infos in use\n",
                        // A new context's last events under the listing's own names.
                        "Last Handled SIP event = 176 (UAGATE_MSGID_MAX )\n",
                        "Last Handled UCE event = 45 (SIP_MSGTYPE_INVITE)\n"})
                      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
                  // The listing options end the mode without the menu.
                  EXPECT_EQ(text.find("1. Contexts"), std::string::npos);

                  text = runDump({"uagate", "-p", "-N"});
                  EXPECT_NE(text.find("Type                  Elem     Max    Blcks\n"), std::string::npos) << text;
                  // -S names the contexts in use and ends.
                  text = runDump({"uagate", "-p", "-S"});
                  EXPECT_EQ(text, "Context 0 in use (list 0)\n1 contexts in list 0 in use\n0 contexts in list 1 in use\n");
                  text = runDump({"uagate", "-p", "-L"});
                  EXPECT_NE(text.find(" C1: 1 "), std::string::npos) << text;

                  // The menu: a listing to the screen, then the end of input.
                  text = runDump({"uagate", "-p"}, "1\n1\n0\n");
                  EXPECT_NE(text.find("1. Contexts"), std::string::npos);
                  EXPECT_NE(text.find("    Call ID  = known@call\n"), std::string::npos);
                  EXPECT_NE(text.find("\nInvalid option - please re-enter"), std::string::npos);
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// With -x every listed element's hex dump is closed by an empty line: a
// context's, an endpoint record's and a host record's alike.
TEST_F(ShmDumpTest, EveryHexDumpEndsWithAnEmptyLine)
{
    withStore(11, [] {
        cSipShmData::init();
        int rc = -1;
        return cSipShmData::getNewContext("hex@call", rc, false, 0) != nullptr &&
               cSipShmData::createEndPoint("hex-ep", rc) != nullptr &&
               cSipShmData::createHost("192.0.2.9:5060", rc) != nullptr;
    });
    ASSERT_EQ(inChild([] {
                  gUagateKey = 33;
                  pSipDynShmData = new cSipDynShmData(33, smallConfig(), false, true);
                  if (!pSipDynShmData->ready() || !cSipShmData::attachStore(33, 20, false, false, true))
                      return false;
                  const std::string text = runDump({"uagate", "-p", "-c", "-i", "-t", "-x"});
                  for (const char* expected : {"EP Alias = hex-ep\n", "    EP HOST  = 192.0.2.9:5060\n",
                                               "\n\n\n1 contexts in list 0 in use\n",
                                               "\n\n1 End Point Infos in use\n", "\n\n1 End Point Hosts in use\n"})
                      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// A reader lists a basic call's context with its application (found by the
// call's Call-ID) and that application's dialog, the dialog listed in full
// at the context's own indentation; a context without application says so
// and lists no dialog.
TEST_F(ShmDumpTest, AReaderListsABasicCallsApplicationAndItsDialog)
{
    withStore(11, [] {
        cSipShmData::installCallStore();
        cSipShmData::init();
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("basic@call", rc, false, 0);
        cSipContext* bare = cSipShmData::getNewContext("bare@call", rc, false, 0);
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("basic@call", rc);
        cSipDialogBase* dialog = newDialog("basic@call:tag-7", rc);
        if (ctx == nullptr || bare == nullptr || appl == nullptr || dialog == nullptr)
            return false;
        ::new (static_cast<void*>(appl)) cSipCallAppl();
        appl->setKey("basic@call");
        appl->m_activeDialog.m_index = pSipDynShmData->getDialogIndex(dialog);
        cSipShmData::insertSipCallApplList(appl, rc);
        ctx->setSipAppl(appl);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        // The reader is another program: the virtual table addresses the
        // segment holds are not its own.
        std::memset(static_cast<void*>(appl), 0x5a, sizeof(void*));
        return rc == cSipShmData::SUCCESS;
    });
    ASSERT_EQ(inChild([] {
                  gUagateKey = 33;
                  pSipDynShmData = new cSipDynShmData(33, smallConfig(), false, true);
                  if (!pSipDynShmData->ready() || !cSipShmData::attachStore(33, 20, false, false, true))
                      return false;
                  const std::string text = runDump({"uagate", "-p", "-c"});
                  const std::size_t basic = text.find("    Call ID  = basic@call\n");
                  const std::size_t bare = text.find("    Call ID  = bare@call\n");
                  EXPECT_NE(basic, std::string::npos) << text;
                  EXPECT_NE(bare, std::string::npos) << text;
                  const std::string basicPart = text.substr(basic, bare > basic ? bare - basic : std::string::npos);
                  const std::string barePart = text.substr(bare, basic > bare ? basic - bare : std::string::npos);
                  for (const char* expected :
                       {"    Application pointer is: ", "    Application Type is: CallAppl [9]\n",
                        "    Application state time = (", "    Dialog pointer is: ", "    Dialog Associated Data: \n",
                        "\n    Dialog Key = basic@call:tag-7\n"})
                      EXPECT_NE(basicPart.find(expected), std::string::npos) << expected << "\n" << basicPart;
                  EXPECT_NE(barePart.find("    No Application Associated with this context\n"), std::string::npos)
                      << barePart;
                  EXPECT_EQ(barePart.find("Dialog"), std::string::npos) << barePart;
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// A reader lists a QSIG call's context with its application's kind and
// state: the application is looked up by the call's Call-ID in segments the
// reader may not write to.
TEST_F(ShmDumpTest, AReaderListsAQsigCallsContextWithItsApplication)
{
    withStore(
        11,
        [] {
            cSipShmData::installCallStore();
            cSipShmData::init();
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("qsig@call", rc, false, 0);
            cSipQsigAppl* q = cSipShmData::getSipQsigApplByKey("qsig@call", rc);
            if (ctx == nullptr || q == nullptr)
                return false;
            ::new (static_cast<void*>(q)) cSipQsigAppl();
            q->initQsigCall();
            q->setKey("qsig@call");
            q->m_callType = 1;
            q->m_qsigState = 4;
            cSipShmData::insertSipQsigApplList(q, rc, nullptr);
            ctx->setSipAppl(q);
            ctx->setApplKind(SIP_APPL_QSIG);
            // The reader is another program: the virtual table addresses
            // the segment holds are not its own.
            std::memset(static_cast<void*>(q), 0x5a, sizeof(void*));
            return rc == cSipShmData::SUCCESS;
        },
        qsigConfig());
    ASSERT_EQ(inChild([] {
                  gUagateKey = 33;
                  pSipDynShmData = new cSipDynShmData(33, qsigConfig(), false, true);
                  if (!pSipDynShmData->ready() || !cSipShmData::attachStore(33, 20, false, false, true))
                      return false;
                  const std::string text = runDump({"uagate", "-p", "-c"});
                  for (const char* expected :
                       {"    Call ID  = qsig@call\n", "Application Type is: QSIGAppl [14]\n",
                        "QSIG Application Type is: BEARER\n", "QSIG Application State is: ACTIVE\n",
                        "1 contexts in list 0 in use\n"})
                      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
                  return !::testing::Test::HasFailure();
              }),
              0);
}
