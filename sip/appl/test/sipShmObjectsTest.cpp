// The store's pools and tables by key over real segments: dialogs, call
// applications, endpoint and host records, index look-ups bounded by the
// configured counts, objects shared with a second process, and the emptying
// of the whole store.
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipShm.h"
#include "sipShmKeys.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace
{
// The counts are kept small so that a case can build its store quickly and check exact figures.
// The empty braces value-initialise the record, so a count not set below does not hold an
// indeterminate value.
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

// Each case runs in a child with the store of its instance built there.
template <typename F>
void withStore(int key, F fn)
{
    // Expectations that fail in a child process are not counted in the parent, so each body has to
    // return false on failure, and a good run must come out of inChild as 0. The ASSERT leaves
    // only this helper: the calling test goes on to its next statement.
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  pSipDynShmData = new cSipDynShmData(key, smallConfig(), true);
                  if (!pSipDynShmData->ready())
                      return false;
                  // This call keeps records that are already in the segments: the second-process
                  // case still finds the first child's objects after it. Emptying is done by
                  // cSipShmData::init() instead.
                  pSipDynShmData->Init();
                  return fn();
              }),
              0);
}

// Takes a pool slot, constructs the dialog in it, gives it its key and enters it in the table, in
// that order. A null result leaves the reason in rc, and the caller has nothing to free.
cSipDialogBase* newDialog(const char* key, int& rc)
{
    cSipDialogBase* d = cSipShmData::getNewDialog(key, nullptr, rc);
    if (d == nullptr)
        return nullptr;
    ::new (d) cSipDialogBase();
    // The key is set after the placement new, which starts the object's members anew, and before
    // the insert, which gets only the dialog and so has to find the key in it.
    d->setKey(key);
    cSipShmData::insertDialogList(d, rc);
    return rc == cSipShmData::SUCCESS ? d : nullptr;
}
} // namespace

TEST(ShmObjectsTest, DialogsByKeyIndexAndNewKey)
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
        // The index is saved while the dialog exists. After the failed re-keying below its pointer
        // may no longer be used, and the index is then the way to show that the slot is empty.
        const int ia = pSipDynShmData->getDialogIndex(a);
        EXPECT_EQ(cSipShmData::findDialogByIndex(ia, rc), a);
        // A pool of 1010 has the indices 0 to 1009, so 1010 is the first one past its end.
        EXPECT_EQ(cSipShmData::findDialogByIndex(1010, rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::NO_ENTRY);

        // A second dialog under a key in use: the table is rebuilt once, the
        // insert still fails and the element goes back to the pool.
        const int inUseBefore = pSipDynShmData->m_dialog->pool().capacity() -
                                pSipDynShmData->m_dialog->pool().freeList().GetFreeListInfo().m_numFree;
        EXPECT_EQ(newDialog("dlg-a", rc), nullptr);
        EXPECT_EQ(rc, cSipShmData::DUPLICATE);
        // Capacity less free slots is the number in use. A slot lost by the failed insert would
        // make this one higher than inUseBefore.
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
        // An empty key is refused without freeing the dialog, unlike a duplicate one: b can still
        // be freed under "dlg-b" below.
        EXPECT_EQ(cSipShmData::changeDialogKey(b, ""), cSipShmData::OUT_OF_RANGE);
        EXPECT_EQ(cSipShmData::changeDialogKey(nullptr, "x"), cSipShmData::INTERNAL_ERROR);

        EXPECT_EQ(cSipShmData::freeDialogByKey("dlg-b"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::freeDialogByKey("dlg-b"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::freeDialogByKey(nullptr), cSipShmData::OUT_OF_RANGE);
        EXPECT_EQ(getDialogFromFreePool(""), nullptr);
        return !::testing::Test::HasFailure();
    });
}

TEST(ShmObjectsTest, IndexLookUpsStopAtTheConfiguredCount)
{
    withStore(21, [] {
        // 1005 dialogs make a pool of 1010: 1007 can be handed out, but the
        // look-up of its address gives -1.
        cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
        EXPECT_EQ(pool.capacity(), 1010);
        cDynShmPtr h;
        // AllocAt takes the wanted slot directly, so the end of the pool is reached without
        // filling the slots before it. Only the addresses of the two slots are used.
        pool.AllocAt(h, 1007);
        EXPECT_EQ(h.m_index, 1007);
        cSipDialogBase* d = pool.GetClassPtr(1007);
        EXPECT_NE(d, nullptr);
        // The limit is the configured 1005, not the capacity of 1010: index 1007 lies in the pool
        // but is refused, while 1004 is the last one accepted.
        EXPECT_EQ(pSipDynShmData->getDialogIndex(d), -1);
        pool.AllocAt(h, 1004);
        EXPECT_EQ(pSipDynShmData->getDialogIndex(pool.GetClassPtr(1004)), 1004);
        EXPECT_EQ(pSipDynShmData->getDialogIndex(nullptr), -1);

        // A context of the other range is not one of this instance's.
        int rc = -1;
        cSipContext* own = cSipShmData::getNewContext("own@upper", rc, false, 0);
        EXPECT_NE(own, nullptr);
        EXPECT_EQ(pSipDynShmData->getContextIndex(own), own->getIndex());
        // This object is on the stack, so its address belongs to no slot and must give -1 instead
        // of an index worked out from a meaningless distance.
        cSipContext outside;
        EXPECT_EQ(pSipDynShmData->getContextIndex(&outside), -1);
        return !::testing::Test::HasFailure();
    });
}

TEST(ShmObjectsTest, EndpointAndHostRecords)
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
        // The stored key is cut to 126 of the 200 characters, yet the look-up with the full text
        // succeeds. Storing and finding therefore have to treat an overlong key alike.
        EXPECT_EQ(cSipShmData::findEndPoint(longKey.c_str(), rc), ep);

        cUagateEndPointInfo* user = cSipShmData::createEndPoint("Alice", rc);
        // The same name is no duplicate here, because endpoints and hosts are kept apart. Deleting
        // the endpoint "Alice" later leaves the host in place.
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

        // The two are the long-key record and the endpoint "Alice". The host and the refused
        // creations do not count.
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 2);
        EXPECT_EQ(cSipShmData::deleteHost("unknown:5060"), cSipShmData::NO_ENTRY);
        EXPECT_EQ(cSipShmData::deleteEndPoint("Alice"), cSipShmData::SUCCESS);
        EXPECT_EQ(cSipShmData::findEndPoint("Alice", rc), nullptr);
        EXPECT_EQ(cSipShmData::findHost("Alice", rc), host);
        EXPECT_EQ(pSipDynShmData->getEpInfoListCount(), 1);

        EXPECT_EQ(cSipShmData::lockEpInfo(), 0);
        EXPECT_EQ(cSipShmData::unlockEpInfo(), 0);
        return !::testing::Test::HasFailure();
    });
}

TEST(ShmObjectsTest, ASecondProcessSeesTheRecordsAndInitEmptiesTheStore)
{
    withStore(11, [] {
        int rc = -1;
        cUagateEndPointInfo* ep = cSipShmData::createEndPoint("shared-ep", rc);
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("appl-1", rc);
        // The checks stop at the first failure, so a true result means that all four objects were
        // left in the segments for the next child.
        return ep != nullptr && appl != nullptr && newDialog("shared-dlg", rc) != nullptr &&
               cSipShmData::getNewContext("shared@call", rc, false, 0) != nullptr;
    });
    withStore(12, [] {
        int rc = -1;
        cUagateEndPointInfo* ep = cSipShmData::findEndPoint("shared-ep", rc);
        EXPECT_NE(ep, nullptr);
        // The index is compared because a pointer from the first child has no meaning in this
        // process. The first endpoint made took slot 0.
        EXPECT_EQ(pSipDynShmData->getEndPointInfoIndex(ep), 0);
        EXPECT_NE(cSipShmData::findContextByCallId("shared@call", rc, false), nullptr);
        EXPECT_NE(cSipShmData::findDialogByIndex(0, rc), nullptr);

        // From here on ep no longer stands for a record, so the checks below look everything up
        // again.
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
