// The call record: new-call values, ownership of process-local data, the
// buffered messages and the observer repositories, service slots and the
// buffered message list. Timers are covered with the platform in the
// distributor's tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "UceAddrCompl.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceTrace.h"
#include "OpRtt.h"
#include "QuvMainParms.h"
#include "VytTestDirs.h"
#include "XlaCallTypes.h"
#include "cUceRWCallContext.h"

namespace {
// Runs the body as if this process were another one (a fail-over partner).
struct ForeignPid
{
    int saved = my_pid;
    ForeignPid() { my_pid = saved + 100000; }
    ~ForeignPid() { my_pid = saved; }
};

std::unique_ptr<cUceRWCallContext> newCall() { return std::make_unique<cUceRWCallContext>(); }

const uint8_t* raw(const cUceRWCallContext& c) { return reinterpret_cast<const uint8_t*>(&c); }

template <typename T>
T at(const cUceRWCallContext& c, size_t offset)
{
    T v;
    std::memcpy(&v, raw(c) + offset, sizeof v);
    return v;
}
}  // namespace

TEST(UceCallContext, NewCallValuesAtTheirOffsets)
{
    auto c = newCall();
    EXPECT_EQ(at<uint16_t>(*c, 0), 1);
    EXPECT_EQ(at<int32_t>(*c, 4), my_pid);
    EXPECT_EQ(at<int32_t>(*c, 24), my_pid);
    for (size_t off : {1488u, 1544u, 1600u}) EXPECT_EQ(at<int32_t>(*c, off), -1) << off;
    EXPECT_EQ(at<int32_t>(*c, 3728), 0);
    EXPECT_EQ(at<int32_t>(*c, 3732), 1);
    for (size_t leg : {3736u, 3776u}) {
        EXPECT_EQ(at<int32_t>(*c, leg), 0);
        EXPECT_EQ(raw(*c)[leg + 4], 0);
        EXPECT_EQ(at<uint32_t>(*c, leg + 20), 0xFFFFFFFFu);
        EXPECT_EQ(at<uint32_t>(*c, leg + 24), 0u);
    }
    EXPECT_EQ(at<int16_t>(*c, 4016), -1);
    EXPECT_EQ(at<int16_t>(*c, 4018), -1);
    EXPECT_EQ(at<int32_t>(*c, 4020 + 24), -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw(*c) + 3992), My_alias_with_backup);
    ASSERT_NE(c->localPart(), nullptr);
    EXPECT_EQ(c->localPart()->itsRelCount, 3);
    EXPECT_EQ(c->getCauseValue(), 31);
    c->freeContext();
}

// A record read from the store has its texts terminated: a field without a
// terminator gets one in its last byte (the rest of it kept) and the record
// is reported repaired; a field with one anywhere, also before a last byte
// that is not zero, is left as it is.
TEST(UceCallContext, StoredRecordTextsAreTerminated)
{
    struct sCase
    {
        const char* what;
        size_t offset;
        size_t size;
        int terminatorAt;  // -1: none
        bool sound;
    };
    const sCase cases[] = {
        {"alias without a terminator", 3992, 16, -1, false},
        {"alias terminated inside", 3992, 16, 5, true},
        {"alias terminated at its end", 3992, 16, 15, true},
        {"first agent number without a terminator", 4580, 32, -1, false},
        {"second agent number without a terminator", 4612, 32, -1, false},
        {"second agent number terminated first", 4612, 32, 0, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto call = newCall();
        ASSERT_TRUE(call->checkStoredRecord());  // a new call's record
        auto* bytes = reinterpret_cast<uint8_t*>(call.get()) + c.offset;
        std::memset(bytes, 'x', c.size);
        if (c.terminatorAt >= 0) bytes[c.terminatorAt] = 0;
        const std::vector<uint8_t> before(bytes, bytes + c.size);
        EXPECT_EQ(call->checkStoredRecord(), c.sound);
        std::vector<uint8_t> expected = before;
        if (!c.sound) expected.back() = 0;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.size), expected);
        EXPECT_TRUE(call->checkStoredRecord());  // sound once repaired
        call->freeContext();
    }
}

TEST(UceCallContext, ForeignProcessSeesNoLocalData)
{
    auto c = newCall();
    auto* setup = static_cast<cUceBaseMsg*>(std::calloc(1, sizeof(cUceSetup)));
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    c->setOrigSetupMsg(reinterpret_cast<uint8_t*>(setup));
    ASSERT_EQ(c->setBufferedOutgoingSetupMsg(setup), 0);
    c->setCauseValue(16);
    {
        ForeignPid other;
        EXPECT_TRUE(c->isFailoverCall());
        EXPECT_FALSE(c->isLocalContextOk());
        EXPECT_EQ(c->getOrigSetupMsg(), nullptr);
        EXPECT_EQ(c->getCauseValue(), 31);
        EXPECT_FALSE(c->isOutgoingSetupMsgBuffered());  // and flag 8 is cleared
        cUceFixedSizedRepos1* repos = nullptr;
        EXPECT_EQ(c->getUceFixedSizedRepos1(repos), 0);
        EXPECT_FALSE(c->validCallSideAndLocalCtx(0, "test"));
    }
    EXPECT_EQ(at<uint32_t>(*c, 2824) & 8u, 0u);
    EXPECT_FALSE(c->validCallSideAndLocalCtx(2, "test"));
    EXPECT_TRUE(c->validCallSideAndLocalCtx(1, "test"));
    c->freeContext();  // frees the kept SETUP once
}

TEST(UceCallContext, InitContextKeepsTheOtherCallsLocalPart)
{
    auto c = newCall();
    sLocalContextInfo* first = c->localPart();
    first->causeValue = 17;
    // Another call's record is built in the same buffer: the first call's
    // local part stays alive for its stored record.
    std::vector<uint8_t> stored(raw(*c), raw(*c) + UCE_CTX_RECORD_SIZE);
    c->initContext();
    EXPECT_NE(c->localPart(), first);
    EXPECT_EQ(first->causeValue, 17);
    c->freeContext();
    std::memcpy(static_cast<void*>(c.get()), stored.data(), stored.size());
    EXPECT_EQ(c->localPart(), first);
    c->freeContext();
}

TEST(UceCallContext, BufferedRelease)
{
    auto c = newCall();
    cUceRelease rel;
    rel.m_causeValue = 21;
    rel.m_pduLength = 5000;  // more than the area: the copy stops at the class size
    EXPECT_EQ(c->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(&rel)), 0);
    cUceRelease* kept = nullptr;
    ASSERT_EQ(c->getBufferedReleaseMsg(kept), 0);
    EXPECT_EQ(kept->m_causeValue, 21);
    // The stored message given again copies nothing.
    kept->m_causeValue = 22;
    EXPECT_EQ(c->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(kept)), 0);
    cUceRelease* again = nullptr;
    ASSERT_EQ(c->getBufferedReleaseMsg(again), 0);
    EXPECT_EQ(again, kept);
    EXPECT_EQ(again->m_causeValue, 22);
    cUceBaseMsg notRelease;
    notRelease.m_messageId = UCE_MSGTYPE_ANSWER;
    EXPECT_EQ(c->setBufferedReleaseMsg(&notRelease), 1);
    EXPECT_EQ(c->setBufferedOutgoingSetupMsg(&notRelease), 1);
    EXPECT_EQ(c->clearBufferedReleaseMsg(), 0);
    EXPECT_EQ(c->clearBufferedReleaseMsg(), 1);
    c->freeContext();
}

// A kept release gives its block back when cleared and the next call's
// copy comes from it: that copy holds the new release and zeros behind its
// PDU, nothing of the release before.
TEST(UceCallContext, BufferedReleaseAfterAnotherHoldsNothingOfIt)
{
    auto c = newCall();
    auto first = std::make_unique<cUceRelease>();
    first->m_causeValue = 21;
    first->m_pduLength = 3000;
    std::memset(reinterpret_cast<uint8_t*>(first.get()) + cUceRelease::kPduOffset, 0xAB, 3000);
    ASSERT_EQ(c->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(first.get())), 0);
    ASSERT_EQ(c->clearBufferedReleaseMsg(), 0);
    for (int round = 0; round < 2; ++round) {
        auto next = std::make_unique<cUceRelease>();
        next->m_causeValue = 31 + round;
        next->m_pduLength = 10;
        std::memset(reinterpret_cast<uint8_t*>(next.get()) + cUceRelease::kPduOffset, 0x11, 10);
        ASSERT_EQ(c->setBufferedReleaseMsg(reinterpret_cast<cUceBaseMsg*>(next.get())), 0);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(c->getBufferedReleaseMsg(kept), 0);
        EXPECT_EQ(kept->m_causeValue, 31 + round);
        const auto* bytes = reinterpret_cast<const uint8_t*>(kept);
        EXPECT_EQ(bytes[cUceRelease::kPduOffset + 9], 0x11);
        size_t stale = 0;
        for (size_t i = cUceRelease::kPduOffset + 10; i < sizeof(cUceRelease); ++i) stale += bytes[i] != 0;
        EXPECT_EQ(stale, 0u) << "round " << round;
        // The second round's copy is dropped with the call.
        if (round == 0) {
            ASSERT_EQ(c->clearBufferedReleaseMsg(), 0);
        }
    }
    c->freeContext();
}

TEST(UceCallContext, StatusIndicationsAndLegs)
{
    auto c = newCall();
    c->setStatusIndication3(0x4000);
    EXPECT_TRUE(c->checkStatusIndication3(0x2000 | 0x4000));
    c->clearStatusIndication3(0x4000);
    EXPECT_FALSE(c->checkStatusIndication3(0x2000 | 0x4000));
    cUceBaseMsg msg;
    msg.m_traceId = 77;
    c->setCallTraceActive(&msg);
    msg.m_traceId = 78;
    c->setCallTraceActive(&msg);
    EXPECT_EQ(c->getCallTraceId(), 77);
    EXPECT_EQ(c->setLegSignalingManagerAlias(1, "uagate11-and-a-long-tail"), 1);
    EXPECT_STREQ(c->getLegSignalingManagerAlias(1), "uagate11-and-a-");
    EXPECT_EQ(c->setLegSignalingManagerAlias(2, "x"), 0);
    EXPECT_EQ(c->getLegSignalingManagerAlias(-1), nullptr);
    c->setBSideCallInfo(5);
    EXPECT_EQ(c->getBSideCallInfo(), 1);
    c->freeContext();
}

TEST(UceRepos, PriorityOrderDuplicatesAndWalk)
{
    cUceFixedSizedRepos r;
    int16_t list = -1;
    ASSERT_EQ(r.add_element(UCE_PHASE_PREPROCESS, list, 1, 13, 40, 300), 0);
    EXPECT_EQ(list, 0);
    ASSERT_EQ(r.add_element(UCE_PHASE_PREPROCESS, list, 1, 13, 41, 365), 0);
    ASSERT_EQ(r.add_element(UCE_PHASE_PREPROCESS, list, 1, 13, 42, 300), 0);
    EXPECT_EQ(r.add_element(UCE_PHASE_PREPROCESS, list, 1, 13, 42, 300), 1);  // duplicate
    EXPECT_EQ(r.add_element(UCE_PHASE_PROCESS, list, 1, 13, 43, 300), 2);
    Short_List_Marker m{list, -1};
    std::vector<int16_t> order;
    int16_t svc = 0;
    int rc = 0;
    while ((rc = r.get_next_element(UCE_PHASE_PREPROCESS, m, svc)) == 0) order.push_back(svc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(order, (std::vector<int16_t>{41, 40, 42}));
    EXPECT_EQ(r.freeCount(), 57);
}

TEST(UceRepos, ExhaustionAndListReuse)
{
    cUceFixedSizedRepos r;
    int16_t lists[25];
    for (int i = 0; i < 25; ++i) {
        lists[i] = -1;
        ASSERT_EQ(r.add_element(UCE_PHASE_POSTPROCESS, lists[i], 2, static_cast<int16_t>(i + 1), 50, 1), 0);
    }
    int16_t extra = -1;
    EXPECT_EQ(r.add_element(UCE_PHASE_POSTPROCESS, extra, 2, 99, 50, 1), 1);  // 26th list
    for (int i = 0; i < 35; ++i)
        ASSERT_EQ(r.add_element(UCE_PHASE_PREPROCESS, extra, 1, 5, static_cast<int16_t>(100 + i), 1), 0);
    int16_t more = extra;
    EXPECT_EQ(r.add_element(UCE_PHASE_PREPROCESS, more, 1, 5, 999, 1), 1);  // 61st element
    int16_t id = lists[3];
    EXPECT_EQ(r.remove_element(UCE_PHASE_POSTPROCESS, id, 50, 1), 0);
    EXPECT_EQ(id, -1);
    int16_t fresh = -1;
    EXPECT_EQ(r.add_element(UCE_PHASE_POSTPROCESS, fresh, 2, 77, 51, 1), 0);
    EXPECT_EQ(fresh, 3);
}

// A repository filled, emptied in part and exhausted, then initialized
// again, is a new one: consistent, every element free, the first element and
// list handed out first, and byte for byte what a new repository holds but
// for the elements' service ids and priorities, which stay as they were.
template <class tRepos>
void checkInitializedAfterUse()
{
    auto used = std::make_unique<tRepos>();
    int16_t lists[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    for (int16_t s = 0; s < tRepos::ELEMENTS; ++s) {
        const int pre = s % 2;
        ASSERT_EQ(used->add_element(pre != 0 ? UCE_PHASE_PREPROCESS : UCE_PHASE_POSTPROCESS, lists[pre][s % 3], 1,
                                    static_cast<int16_t>(s % 3 + 1), static_cast<int16_t>(100 + s), 1),
                  0);
    }
    int16_t none = -1;
    EXPECT_EQ(used->add_element(UCE_PHASE_PREPROCESS, none, 2, 9, 1, 1), 1);
    using tBase = cUceReposT<tRepos::LISTS, tRepos::ELEMENTS, std::is_same_v<tRepos, cUceFixedSizedRepos1>>;
    int16_t removed = lists[1][1];
    ASSERT_EQ(static_cast<tBase&>(*used).remove_element(UCE_PHASE_PREPROCESS, removed, 101, 1, nullptr), 0);
    used->initialize();
    EXPECT_TRUE(used->consistent());
    EXPECT_EQ(used->freeCount(), tRepos::ELEMENTS);
    EXPECT_EQ(used->nonEmptyLists(UCE_PHASE_PREPROCESS), 0);
    EXPECT_EQ(used->nonEmptyLists(UCE_PHASE_POSTPROCESS), 0);
    const auto fresh = std::make_unique<tRepos>();
    constexpr size_t kElements = 10 + 20 * tRepos::LISTS;  // element i at kElements + 8 i
    static_assert(kElements + 8 * tRepos::ELEMENTS == sizeof(tRepos));
    EXPECT_EQ(std::memcmp(static_cast<const void*>(used.get()), static_cast<const void*>(fresh.get()), kElements), 0);
    const auto* usedBytes = reinterpret_cast<const unsigned char*>(used.get());
    const auto* freshBytes = reinterpret_cast<const unsigned char*>(fresh.get());
    for (int e = 0; e < tRepos::ELEMENTS; ++e) {
        SCOPED_TRACE(e);
        const size_t at = kElements + 8 * static_cast<size_t>(e);
        int16_t service = 0;
        uint16_t priority = 0;
        std::memcpy(&service, usedBytes + at, 2);
        std::memcpy(&priority, usedBytes + at + 2, 2);
        EXPECT_EQ(service, 100 + e) << "stale service id";
        EXPECT_EQ(priority, 1) << "stale priority";
        EXPECT_EQ(std::memcmp(usedBytes + at + 4, freshBytes + at + 4, 4), 0) << "free-list links";
        if (::testing::Test::HasFailure()) break;
    }
    int16_t list = -1;
    ASSERT_EQ(used->add_element(UCE_PHASE_POSTPROCESS, list, 3, 4, 7, 1), 0);
    EXPECT_EQ(list, 0);
    Short_List_Marker m{list, -1};
    int16_t svc = 0;
    ASSERT_EQ(used->get_next_element(UCE_PHASE_POSTPROCESS, m, svc), 0);
    EXPECT_EQ(svc, 7);
    EXPECT_EQ(m.element, 0);
}

TEST(UceRepos, InitializedAfterUseIsNew)
{
    checkInitializedAfterUse<cUceFixedSizedRepos>();
    checkInitializedAfterUse<cUceFixedSizedRepos1>();
}

// A repository read from the store is checked before use: each kind of
// damage (a count, a list end, a link, the free list) makes it inconsistent;
// lists in use at both ends of the table and every link at its bound are not
// damage. The fields are reached by their places in the flat layout.
template <class tRepos>
void checkConsistency()
{
    constexpr int L = tRepos::LISTS;
    constexpr int E = tRepos::ELEMENTS;
    constexpr size_t kFreeHead = 0, kFreeCount = 4, kPreLists = 8;
    constexpr size_t kPostLists = kPreLists + 10 * L + 2, kElements = kPostLists + 10 * L;
    static_assert(kElements + 8 * E == sizeof(tRepos));
    const sUceReposListHeader kNoList = {-1, -1, 0, 0, 0};
    struct sDamage
    {
        const char* what;
        size_t offset;
        int16_t value;
        bool consistent;
    };
    const sDamage cases[] = {
        {"intact", kFreeCount, E - 3, true},
        {"free count above the pool", kFreeCount, E + 1, false},
        {"free count short of the lists", kFreeCount, E - 4, false},
        {"free head outside", kFreeHead, E, false},
        {"first list head outside", kPreLists, E, false},
        {"first list tail negative", kPreLists + 2, -2, false},
        {"first list count above the pool", kPreLists + 4, E + 1, false},
        {"last post list head negative", kPostLists + 10 * (L - 1), -1, false},
        {"last post list tail outside", kPostLists + 10 * (L - 1) + 2, E, false},
        {"first element prev negative", kElements + 4, -1, false},
        {"last element next outside", kElements + 8 * (E - 1) + 6, E, false},
        {"last element next at the bound", kElements + 8 * (E - 1) + 6, E - 1, true},
        {"middle element prev at the bound", kElements + 8 * (E / 2) + 4, E - 1, true},
    };
    for (const sDamage& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = std::make_unique<tRepos>();
        int16_t pre = -1, post = -1;
        ASSERT_EQ(r->add_element(UCE_PHASE_PREPROCESS, pre, 1, 1, 10, 1), 0);
        ASSERT_EQ(r->add_element(UCE_PHASE_PREPROCESS, pre, 1, 1, 11, 1), 0);
        ASSERT_EQ(r->add_element(UCE_PHASE_POSTPROCESS, post, 2, 2, 12, 1), 0);
        ASSERT_TRUE(r->consistent());
        auto* bytes = reinterpret_cast<uint8_t*>(r.get());
        // The last post list in use as well (the list taken is the first free one).
        const sUceReposListHeader last = r->list(UCE_PHASE_POSTPROCESS, post);
        std::memcpy(bytes + kPostLists + 10 * post, &kNoList, sizeof kNoList);
        std::memcpy(bytes + kPostLists + 10 * (L - 1), &last, sizeof last);
        ASSERT_TRUE(r->consistent());
        std::memcpy(bytes + c.offset, &c.value, sizeof c.value);
        EXPECT_EQ(r->consistent(), c.consistent);
    }
}

TEST(UceRepos, DamagedStoredRepositoryIsInconsistent)
{
    checkConsistency<cUceFixedSizedRepos>();
    checkConsistency<cUceFixedSizedRepos1>();
}

TEST(UceRepos, SecondClassReportsPredecessor)
{
    auto r = std::make_unique<cUceFixedSizedRepos1>();
    int16_t list = -1;
    for (int16_t s : {10, 11, 12}) ASSERT_EQ(r->add_element(UCE_PHASE_PREPROCESS, list, 1, 1, s, 100), 0);
    int16_t pred = 99;
    EXPECT_EQ(r->remove_element(UCE_PHASE_PREPROCESS, list, 11, 100, pred), 0);
    Short_List_Marker m{list, -1};
    int16_t svc = 0;
    ASSERT_EQ(r->get_next_element(UCE_PHASE_PREPROCESS, m, svc), 0);
    EXPECT_EQ(pred, m.element);  // the element before the removed one is the head
    EXPECT_EQ(r->remove_element(UCE_PHASE_PREPROCESS, list, 10, 100, pred), 0);
    EXPECT_EQ(pred, -1);
    EXPECT_EQ(r->remove_element(UCE_PHASE_PREPROCESS, list, 55, 100, pred), 1);
}

TEST(UceRepos, CorruptStoredListIsBounded)
{
    cUceFixedSizedRepos r;
    int16_t list = -1;
    ASSERT_EQ(r.add_element(UCE_PHASE_PREPROCESS, list, 1, 1, 10, 1), 0);
    ASSERT_EQ(r.add_element(UCE_PHASE_PREPROCESS, list, 1, 1, 11, 1), 0);
    // A record from the store whose links point outside the pool.
    auto* bytes = reinterpret_cast<uint8_t*>(&r);
    const int16_t bad = 5000;
    std::memcpy(bytes + 510 + 0 * 8 + 6, &bad, 2);  // element 0's next link
    Short_List_Marker m{list, -1};
    int16_t svc = 0;
    EXPECT_EQ(r.get_next_element(UCE_PHASE_PREPROCESS, m, svc), 0);
    EXPECT_NE(r.get_next_element(UCE_PHASE_PREPROCESS, m, svc), 0);
    Short_List_Marker wild{list, 700};
    EXPECT_EQ(r.get_next_element(UCE_PHASE_PREPROCESS, wild, svc), 2);
}

TEST(UceSvcStateInfo, SlotAssignment)
{
    cUceSVCStateInfo s;
    int idx = -1;
    // Services without data fill row 5 then row 6.
    std::vector<int> got;
    for (int svc = 200; svc < 204; ++svc) {
        ASSERT_TRUE(s.init_service_slot(svc, idx));
        got.push_back(idx);
    }
    EXPECT_EQ(got, (std::vector<int>{5, 6, 7, 8}));
    // Data services: rows 0-4 first, then a completely free row.
    got.clear();
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(s.init_service_slot(18, idx));
        got.push_back(idx);
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 11}));  // row 6 is taken: row 7
    uint16_t state = 9;
    EXPECT_FALSE(s.get_service_state(5, 201, state));
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(s.set_service_state(6, 201, 3));
    EXPECT_TRUE(s.isServiceActive(6, 201));
    sSubSVCData d{{1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_FALSE(s.set_service_data(6, 201, &d));  // packed entry
    EXPECT_TRUE(s.set_service_data(0, 18, &d));
    sSubSVCData out{};
    EXPECT_TRUE(s.get_service_data(0, 18, &out));
    EXPECT_EQ(out.bytes[7], 8);
    // The entry of a slot: a main entry is its row, a packed one its id and
    // state inside the row's data area.
    void* entry = nullptr;
    bool full = false;
    ASSERT_TRUE(s.getSvcInfo(0, entry, full));
    EXPECT_TRUE(full);
    EXPECT_EQ(static_cast<sSVCInfoMixed*>(entry)->serviceId, 18);
    ASSERT_TRUE(s.getSvcInfo(6, entry, full));
    EXPECT_FALSE(full);
    int16_t packed[2] = {};
    std::memcpy(packed, entry, sizeof packed);
    EXPECT_EQ(packed[0], 201);
    EXPECT_EQ(packed[1], 3);
    EXPECT_FALSE(s.getSvcInfo(140, entry, full));
    EXPECT_FALSE(s.clear_service_slot(140));
    EXPECT_FALSE(s.clear_service_slot(-1));
    EXPECT_TRUE(s.clear_service_slot(6));
    EXPECT_EQ(s.get_service_ID(6), 0);
    EXPECT_EQ(s.get_service_ID(5), 200);  // neighbours stay
}

// The one walk of the rows answers as the look-up of each slot does: main
// entries of the data rows and of the shared rows, both packed entries, a
// started service whose state is still 0, and ids that only agree in 16 bits.
TEST(UceSvcStateInfo, ActiveInAnySlotAgreesWithEverySlotLookUp)
{
    struct sCase
    {
        const char* what;
        int32_t started;   // the service put in a slot (after filler services)
        int fillers;       // services without data started before it
        uint16_t state;
        int32_t asked;
        bool active;
    };
    const sCase cases[] = {
        {"data service in row 0", 18, 0, 2, 18, true},
        {"data service with state 0", 18, 0, 0, 18, false},
        {"main entry of row 5", 301, 0, 1, 301, true},
        {"first packed entry", 302, 1, 1, 302, true},
        {"second packed entry", 303, 2, 7, 303, true},
        {"packed entry with state 0", 303, 2, 0, 303, false},
        {"main entry of a later row", 304, 3, 1, 304, true},
        {"another id", 302, 1, 1, 305, false},
        {"id 0", 302, 1, 1, 0, false},
        {"packed entry, id equal in 16 bits", 302, 1, 1, 302 + 65536, true},
        {"main entry, id equal only in 16 bits", 301, 0, 1, 301 + 65536, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cUceSVCStateInfo s;
        int idx = -1;
        for (int i = 0; i < c.fillers; ++i) ASSERT_TRUE(s.init_service_slot(400 + i, idx));
        ASSERT_TRUE(s.init_service_slot(c.started, idx));
        ASSERT_TRUE(s.set_service_state(idx, c.started, c.state));
        bool anySlot = false;
        for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i) anySlot = anySlot || s.isServiceActive(i, c.asked);
        EXPECT_EQ(anySlot, c.active);
        EXPECT_EQ(s.isServiceActiveInAnySlot(c.asked), c.active);
    }
    // Active fillers of their own are found; a slot cleared is not.
    cUceSVCStateInfo s;
    int idx = -1;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(s.init_service_slot(500 + i, idx));
        ASSERT_TRUE(s.set_service_state(idx, 500 + i, 1));
    }
    EXPECT_TRUE(s.isServiceActiveInAnySlot(539));
    ASSERT_TRUE(s.clear_service_slot(idx));
    EXPECT_FALSE(s.isServiceActiveInAnySlot(539));
    EXPECT_TRUE(s.isServiceActiveInAnySlot(538));
}

TEST(UceBuffMsgList, OrderTypesAndOwnership)
{
    cUceBuffMsgList list;
    list.initialize();
    cUceRelease rel;
    EXPECT_EQ(list.addMsg(reinterpret_cast<cUceBaseMsg*>(&rel)), 1);
    auto progress = std::make_unique<cUceProgress>();
    std::memset(static_cast<void*>(progress.get()), 0, sizeof *progress);
    progress->m_messageId = UCE_MSGTYPE_PROGRESS;
    for (int i = 0; i < 3; ++i) {
        progress->m_traceId = i;
        ASSERT_EQ(list.addMsg(reinterpret_cast<cUceBaseMsg*>(progress.get())), 0);
    }
    EXPECT_EQ(list.getMsgType(), EvUCEProgressB);
    cUceBaseMsg* m = nullptr;
    std::vector<int> seen;
    for (int rc = list.getFirstMsgWithId(m, UCE_MSGTYPE_PROGRESS); rc == 0; rc = list.getNextMsgWithId(m))
        seen.push_back(m->m_traceId);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.deleteMsgWithId(UCE_MSGTYPE_PROGRESS), 0);
    EXPECT_EQ(list.getMsgCount(), 2);
    // The owner's view of the list: another process forgets the entries but
    // cannot free them (they live on the owner's heap), so the owner does.
    cUceBuffMsgList ownerView = list;
    {
        ForeignPid other;
        EXPECT_EQ(list.getNextMsg(m), 1);
        EXPECT_EQ(m, UceCurrentMsg);
        // The foreign list is dropped and the list now belongs here.
        EXPECT_EQ(list.addMsg(reinterpret_cast<cUceBaseMsg*>(progress.get())), 0);
        EXPECT_EQ(list.getMsgCount(), 1);
        list.free();
    }
    EXPECT_EQ(ownerView.getMsgCount(), 2);
    EXPECT_EQ(ownerView.free(), 0);
    EXPECT_EQ(ownerView.getMsgCount(), 0);
}

namespace {
// The engine's common-code detail lines written to a trace file of the test's
// own while it lives; the log directory and the flags are put back after.
class BuffTraceFile
{
public:
    BuffTraceFile()
    {
        if (const char* before = std::getenv("VYT_LOG_DIR")) m_before = before;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDir("ucebuff-trace-").c_str(), 1);
        OpRttReopen();
        if (OpRttUCETrid < 1) uceRegisterUceFacility();
        OpRttSetFacilityMask(OpRttUCETrid, UCE_RTT_CMN_DET);
    }
    ~BuffTraceFile()
    {
        OpRttSetFacilityMask(OpRttUCETrid, 0);
        if (m_before.empty())
            ::unsetenv("VYT_LOG_DIR");
        else
            ::setenv("VYT_LOG_DIR", m_before.c_str(), 1);
        OpRttReopen();
    }
    size_t count(const std::string& needle) const
    {
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        size_t n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
        return n;
    }

private:
    std::string m_before;
};
}  // namespace

// The look-ups' detail lines: the walk over one type tells where it found
// the message it was given; "Buffer is NULL" is said of an empty list only,
// not of a list that holds none of the type asked for.
TEST(UceBuffMsgList, LookupTracesSayWhatTheyFound)
{
    BuffTraceFile trace;
    ASSERT_GE(OpRttUCETrid, 1);
    cUceBaseMsg* const savedCurrent = UceCurrentMsg;
    UceCurrentMsg = nullptr;
    auto progress = std::make_unique<cUceProgress>();
    std::memset(static_cast<void*>(progress.get()), 0, sizeof *progress);
    progress->m_messageId = UCE_MSGTYPE_PROGRESS;

    cUceBuffMsgList list;
    list.initialize();
    cUceBaseMsg* m = nullptr;
    const std::string empty = "CTX(): Buffer is NULL, Returning failure.";
    EXPECT_EQ(list.getMsgWithId(m, UCE_MSGTYPE_ANSWER), 1);
    EXPECT_EQ(trace.count(empty), 1u) << "an empty list";

    for (int i = 0; i < 2; ++i) ASSERT_EQ(list.addMsg(reinterpret_cast<cUceBaseMsg*>(progress.get())), 0);
    EXPECT_EQ(list.getMsgWithId(m, UCE_MSGTYPE_ANSWER), 1);
    EXPECT_EQ(trace.count(empty), 1u) << "a list holding two PROGRESS, no ANSWER";

    ASSERT_EQ(list.getFirstMsgWithId(m, UCE_MSGTYPE_PROGRESS), 0);
    cUceBaseMsg* const first = m;
    ASSERT_EQ(list.getNextMsgWithId(m), 0);
    char found[160];
    std::snprintf(found, sizeof found, "CTX: Current message found, pMsg=%p, msg=%p type=%d, i=0",
                  static_cast<void*>(first), static_cast<void*>(first), UCE_MSGTYPE_PROGRESS);
    EXPECT_EQ(trace.count(found), 1u) << found;
    EXPECT_EQ(trace.count("CTX: Next message found"), 1u);
    list.free();
    UceCurrentMsg = savedCurrent;
}

// Every buffered type is copied whole and aligned, each copy apart from the
// others, and the copies of a list given back serve the next list without
// carrying anything of the last (the sanitizer's tree checks every byte
// copied lies in its block).
TEST(UceBuffMsgList, EveryTypeCopiedWholeAndBlocksServeTheNextList)
{
    struct sCase
    {
        int32_t type;
        uint32_t size;
    };
    const sCase cases[] = {
        {UCE_MSGTYPE_ADDRCOMPL, static_cast<uint32_t>(sizeof(cUceAddrCompl))},
        {UCE_MSGTYPE_ANSWER, uceBufferedMsgSize(UCE_MSGTYPE_ANSWER)},
        {UCE_MSGTYPE_PROGRESS, static_cast<uint32_t>(sizeof(cUceProgress))},
        {UCE_MSGTYPE_FACILITY, static_cast<uint32_t>(sizeof(cUceFacility))},
        {UCE_MSGTYPE_MWC_INFO, uceBufferedMsgSize(UCE_MSGTYPE_MWC_INFO)},
    };
    for (int round = 0; round < 2; ++round) {
        cUceBuffMsgList list;
        list.initialize();
        std::vector<std::vector<uint8_t>> sources;
        for (const sCase& c : cases) {
            ASSERT_GT(c.size, sizeof(cUceBaseMsg));
            std::vector<uint8_t> msg(c.size);
            for (uint32_t i = 0; i < c.size; ++i) msg[i] = static_cast<uint8_t>(i * 7 + c.type + round);
            std::memcpy(msg.data() + offsetof(cUceBaseMsg, m_messageId), &c.type, sizeof c.type);
            ASSERT_EQ(list.addMsg(reinterpret_cast<const cUceBaseMsg*>(msg.data())), 0) << c.type;
            sources.push_back(std::move(msg));
        }
        ASSERT_EQ(list.getMsgCount(), 5);
        for (size_t k = 0; k < std::size(cases); ++k) {
            cUceBaseMsg* copy = nullptr;
            ASSERT_EQ(list.getFirstMsgWithId(copy, static_cast<eUceMessageType>(cases[k].type)), 0);
            EXPECT_NE(static_cast<const void*>(copy), static_cast<const void*>(sources[k].data()));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % alignof(std::max_align_t), 0u);
            EXPECT_EQ(std::memcmp(copy, sources[k].data(), cases[k].size), 0) << cases[k].type;
        }
        // Taking one out of the middle leaves the others whole.
        ASSERT_EQ(list.deleteMsgWithId(UCE_MSGTYPE_PROGRESS), 0);
        cUceBaseMsg* answer = nullptr;
        ASSERT_EQ(list.getFirstMsgWithId(answer, UCE_MSGTYPE_ANSWER), 0);
        EXPECT_EQ(std::memcmp(answer, sources[1].data(), cases[1].size), 0);
        ASSERT_EQ(list.delNextMsg(), 0);  // the first, ADDRCOMPL
        EXPECT_EQ(list.getMsgCount(), 3);
        EXPECT_EQ(list.free(), 0);
        EXPECT_EQ(list.getMsgCount(), 0);
    }
}

TEST(UceCallContext, RoutingDataOfTheOwnerAndDefaultsElsewhere)
{
    auto c = newCall();
    XLA::XlaRouteList routes;
    XLA::XlaEndpointRoute ep;
    ASSERT_TRUE(routes.addRoute(&ep, sizeof ep));
    c->setRoutingResults(routes);
    XLA::XlaCallInfo info;
    info.m_subscriberIndex = 77;
    c->setCallInfo(info);
    XLA::XlaOrigInfo orig;
    orig.m_npid = 9;
    c->setLastOrigInfo(orig);
    c->setXlaDestination(XLA::XlaTransResult{5, 3});
    c->setCurrentRoute(2);
    c->updRouteResponse(XLA::XLA_RC_NO_ROUTES);
    c->setRerouteCount(4);
    c->setTypeOfReroute(7);
    c->setASideAccountAuth(XLA::XLA_AUTH_SVC_BASED_ON_EP);
    c->setReroutingNumber("0123456789012345678901234567890123456789");

    ASSERT_NE(c->getRoutingResults(), nullptr);
    EXPECT_EQ(c->getRoutingResults()->getNumRoutes(), 1);
    EXPECT_EQ(c->getCallInfo()->m_subscriberIndex, 77);
    EXPECT_EQ(c->getLastOrigInfo()->m_npid, 9);
    EXPECT_EQ(c->getXlaDestination()->m_destType, 3);
    EXPECT_EQ(c->getXlaDestination()->m_destKey, 5);
    c->clearXlaDestination();
    EXPECT_EQ(c->getXlaDestination()->m_destType, -1);
    EXPECT_EQ(c->getCurrentRoute(), 2);
    EXPECT_EQ(c->getRouteResponse(), XLA::XLA_RC_NO_ROUTES);
    EXPECT_EQ(c->getRerouteCount(), 4);
    EXPECT_EQ(std::strlen(c->getReroutingNumber()), 31u);
    c->resetTypeOfReroute();
    EXPECT_EQ(c->getTypeOfReroute(), 0);

    {
        ForeignPid other;
        EXPECT_EQ(c->getRoutingResults(), nullptr);
        EXPECT_EQ(c->getCallInfo(), nullptr);
        EXPECT_EQ(c->getLastOrigInfo(), nullptr);
        EXPECT_EQ(c->getXlaDestination(), nullptr);
        EXPECT_EQ(c->getCurrentRoute(), 0);
        EXPECT_EQ(c->getRerouteCount(), 0xFFFF);   // all ones, not 0
        EXPECT_EQ(c->getASideAccountAuth(), XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
        EXPECT_STREQ(c->getReroutingNumber(), "");
        c->setRerouteCount(1);
        EXPECT_FALSE(c->checkSIPRerouteOnContactListLoopControl());
    }
    c->freeContext();
}

TEST(UceCallContext, XlaFailureRegistrationAndContactListLoop)
{
    auto c = newCall();
    EXPECT_EQ(c->registerXlaFailureResp(0), 0);
    EXPECT_EQ(c->registerXlaFailureResp(511), 0);
    EXPECT_EQ(c->anyoneNeedsXlaFailureResp(), 0);
    EXPECT_EQ(c->registerXlaFailureResp(510), 1);
    EXPECT_EQ(c->anyoneNeedsXlaFailureResp(), 510);
    EXPECT_EQ(c->deregisterXlaFailureResp(3), 0);
    EXPECT_EQ(c->deregisterXlaFailureResp(510), 1);
    EXPECT_EQ(c->anyoneNeedsXlaFailureResp(), 0);

    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(c->checkSIPRerouteOnContactListLoopControl()) << i;
        c->incSIPRerouteOnContactListLoopControl();
    }
    EXPECT_FALSE(c->checkSIPRerouteOnContactListLoopControl());   // after the sixth
    c->clearSIPRerouteOnContactListLoopControl();
    EXPECT_TRUE(c->checkSIPRerouteOnContactListLoopControl());
    c->freeContext();
}

TEST(UceCallContext, NodeAreaIdIsAreaTwoOneZeroCutToTenCharacters)
{
    const cQuvMainParms saved = QuvMainParms;
    std::memcpy(QuvMainParms.nodeIdArea2, "12", 3);
    std::memcpy(QuvMainParms.nodeIdArea1, "345", 4);
    std::memcpy(QuvMainParms.nodeIdArea0, "678", 4);
    recomputeNodeAreaId();
    EXPECT_STREQ(nodeAreaID, "12.345.678");
    std::memcpy(QuvMainParms.nodeIdArea2, "99", 3);
    std::memcpy(QuvMainParms.nodeIdArea1, "1", 2);
    std::memcpy(QuvMainParms.nodeIdArea0, "", 1);
    recomputeNodeAreaId();
    EXPECT_STREQ(nodeAreaID, "99.1.");
    QuvMainParms = saved;
}

// Accessors of the services: the set-up request's length, saved messages,
// the original A-side profile (the current one until it is set), the
// service marks, the hold time stamp and the redirection-ignoring wait of
// the current call; the process-local ones give their defaults to another
// process.
TEST(UceCallContext, ServiceAccessors)
{
    auto c = newCall();
    c->setOrigSetupReqMsgLen(15920);
    EXPECT_EQ(c->getOrigSetupReqMsgLen(), 15920);
    EXPECT_EQ(c->getSavedMsgsCount(), 0);
    cUceProgress progress;
    progress.m_messageId = UCE_MSGTYPE_PROGRESS;
    EXPECT_EQ(c->saveMsg(reinterpret_cast<const cUceBaseMsg*>(&progress)), 0);
    EXPECT_EQ(c->getSavedMsgsCount(), 1);
    EXPECT_EQ(c->saveMsg(nullptr), 1);
    c->setASideEpProfileId(7);
    EXPECT_EQ(c->getOrigASideEpProfileId(), 7);
    c->setOrigASideEpProfileId(5);
    EXPECT_EQ(c->getOrigASideEpProfileId(), 5);
    struct Mark { void (cUceRWCallContext::*set)(bool); uint64_t bit; };
    for (const Mark m : {Mark{&cUceRWCallContext::setSvcClccActive, 0x40}, Mark{&cUceRWCallContext::setSvcAfaActive, 0x40000},
                         Mark{&cUceRWCallContext::setSvcAfbActive, 0x80000},
                         Mark{&cUceRWCallContext::setITSDeterminedAuthFail, 0x100}}) {
        ((*c).*m.set)(true);
        EXPECT_TRUE(c->checkStatusIndication(m.bit)) << m.bit;
        ((*c).*m.set)(false);
        EXPECT_FALSE(c->checkStatusIndication(m.bit)) << m.bit;
    }
    cUceRWCallContext* saved = UceRWcontext;
    UceRWcontext = c.get();
    EXPECT_FALSE(cUceRWCallContext::isStartHoldTimeSet());
    const uint32_t stamp = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(c.get()) + 4012, &stamp, sizeof stamp);
    EXPECT_TRUE(cUceRWCallContext::isStartHoldTimeSet());
    c->setStatusIndication3(0x400 | 0x1);
    cUceRWCallContext::resetMediaRedirectionInfo();
    EXPECT_FALSE(c->checkStatusIndication3(0x400));
    EXPECT_TRUE(c->checkStatusIndication3(0x1));
    UceRWcontext = saved;
    {
        ForeignPid other;
        EXPECT_EQ(c->getOrigSetupReqMsgLen(), 0);
        EXPECT_EQ(c->getOrigASideEpProfileId(), 0);
        EXPECT_EQ(c->saveMsg(reinterpret_cast<const cUceBaseMsg*>(&progress)), 1);
        EXPECT_EQ(c->getSavedMsgsCount(), 0);
    }
    c->freeContext();
}
