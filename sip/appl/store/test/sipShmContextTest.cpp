// The context store over real segments: ranges by instance key, Call-IDs cut
// to 128 characters, look-ups in the other range, duplicates, allocation at
// a given index, frees by index and Call-ID, clean-up in the taken range,
// re-keying, and contexts kept across a restart with their vtables restored
// by the owner only.
#include "InterNodeMsg.h"
#include "OpRtt.h"
#include "OpOvl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDynShmFreeList.h"
#include "sipDynShmUtils.h"
#include "sipEncodeDecode.h"
#include "sipPartnerCopy.h"
#include "sipCmnControl.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipTrace.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

namespace
{
constexpr int32_t kPerRange = 20;

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs in a child of its own: the store is attached once per process.
template <typename F>
void inFreshProcess(int key, F fn)
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  if (!cSipShmData::attachContextStore(kPerRange, true))
                      return false;
                  return fn();
              }),
              0);
}

// Each test starts on an empty key range, whatever an earlier test of
// the process left in its segments.
using ShmContextTest = cSipShmFreshRangeTest;

TEST_F(ShmContextTest, RangesByInstanceKeyAndTheOtherRange)
{
    inFreshProcess(12, [] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("lower@call", rc, false, 0);
        return ctx != nullptr && rc == 0 && std::strcmp(ctx->getCallId(), "lower@call") == 0 &&
               cSipShmData::findContextByIndexAndRange(ctx->getIndex(), true, rc) == ctx;
    });
    for (int key : {21, 22, 33})
        inFreshProcess(key, [key] {
            int rc = -1;
            // The lower range's context is only found when asked for, with
            // OUT_OF_RANGE; the upper range is this instance's own.
            if (cSipShmData::findContextByCallId("lower@call", rc, false) != nullptr || rc != 4)
                return false;
            cSipContext* other = cSipShmData::findContextByCallId("lower@call", rc, true);
            if (other == nullptr || rc != 5 || cSipShmData::findContextByCallIdInOtherTbl("lower@call", rc) != other)
                return false;
            const std::string callId = "upper" + std::to_string(key);
            cSipContext* own = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
            return own != nullptr && cSipShmData::findContextByIndexAndRange(own->getIndex(), false, rc) == own &&
                   cSipShmData::freeContextByCallId(callId.c_str(), false, 0) == 0;
        });
}

// A look-up by Call-ID that may search the other range reports the miss of
// its own range only as the step to the other one: "Failed to find" is
// written once, when neither range holds the Call-ID (or when the other
// range is not asked). A Call-ID of the other range is reported as found
// there before its element is checked and named.
TEST_F(ShmContextTest, ALookUpInBothRangesReportsItsMissOnce)
{
    inFreshProcess(12, [] {
        int rc = -1;
        return cSipShmData::getNewContext("lower@call", rc, false, 0) != nullptr && rc == 0;
    });
    inFreshProcess(21, [] {
        struct sCase
        {
            const char* callId;
            bool both;
            bool found;
            int misses;
            int others;
        };
        const sCase cases[] = {
            {"lower@call", true, true, 0, 1},
            {"nowhere@call", true, false, 1, 1},
            {"nowhere@call", false, false, 1, 0},
        };
        const auto count = [](const std::string& lines, const std::string& text) {
            int n = 0;
            for (std::size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
                ++n;
            return n;
        };
        bool ok = true;
        for (const sCase& c : cases)
        {
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_MEM_MGT | SIP_TRC_DETAIL);
            const std::size_t from = readWhole(OpRttTraceFilePath()).size();
            int rc = -1;
            const cSipContext* ctx = cSipShmData::findContextByCallId(c.callId, rc, c.both);
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string lines = readWhole(OpRttTraceFilePath()).substr(from);
            const std::string miss =
                std::string("(findContextByCallId) Failed to find [") + c.callId + "] in m_context_table hash table ";
            const bool right = (ctx != nullptr) == c.found && rc == (c.found ? 5 : 4) &&
                               count(lines, miss) == c.misses &&
                               count(lines, "(findContextByCallId) Looking in other process's context table based "
                                            "on checkBothTables value") == c.others &&
                               count(lines, "(findContextByCallId) Found in other process grp tbl") == (c.found ? 1 : 0);
            // Found there first, then the element the entry names.
            const std::size_t there = lines.find("(findContextByCallId) Found in other process grp tbl");
            const std::size_t named = lines.find(std::string("found for callId [") + c.callId + "].");
            const bool ordered = !c.found || (there != std::string::npos && named != std::string::npos && there < named);
            if (!right || !ordered)
                std::fprintf(stderr, "case %s both=%d:\n%s", c.callId, c.both ? 1 : 0, lines.c_str());
            ok = ok && right && ordered;
        }
        return ok;
    });
}

// A context says which range it was taken from, and its clean-up frees it
// there, whichever group the instance serves.
TEST_F(ShmContextTest, ACleanedUpContextIsFreedInTheRangeItWasTakenFrom)
{
    for (int key : {11, 12, 21, 22})
        inFreshProcess(key, [key] {
            const bool lower = key < 20;
            int rc = -1;
            const std::string callId = "cleaned" + std::to_string(key);
            cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
            if (ctx == nullptr || rc != 0 || ctx->m_inUpperPool != (lower ? 0 : 1))
                return false;
            const int32_t index = ctx->getIndex();
            if (!cSipShmData::isContextInUse(index, lower))
                return false;
            ctx->sipPerformCleanup(false, true, true);
            return !cSipShmData::isContextInUse(index, lower) &&
                   cSipShmData::findContextByCallId(callId.c_str(), rc, false) == nullptr;
        });
}

// A range of more contexts than 16 bits count (a node sized for 50,000
// calls up in one instance) attaches, and a context at an index past 65,535
// is taken there and found again by its index, its id and its Call-ID.
TEST_F(ShmContextTest, ARangeOfMoreThan65536ContextsHoldsIndexesPast16Bits)
{
    constexpr int32_t kLarge = 100000;
    ASSERT_EQ(inChild([] {
                  gUagateKey = 11;
                  if (!cSipShmData::attachContextStore(kLarge, true) || cSipShmData::contextsPerRange() != kLarge)
                      return false;
                  int rc = -1;
                  for (const int32_t index : {65535, 65536, 99999})
                  {
                      const std::string callId = "high" + std::to_string(index);
                      cSipContext* ctx = cSipShmData::getContextByIndex(callId.c_str(), index, rc);
                      if (ctx == nullptr || rc != 0 || ctx->getIndex() != index ||
                          cSipShmData::findContextByIndexAndRange(index, true, rc) != ctx ||
                          cSipShmData::findContextById(ctx->m_sourceContext.contextName, true) != ctx ||
                          cSipShmData::findContextByCallId(callId, rc, false) != ctx)
                          return false;
                      // The index cut to 16 bits names no call.
                      if (cSipShmData::isContextInUse(index & 0xffff, true) && (index & 0xffff) != 65535)
                          return false;
                  }
                  return cSipShmData::getContextByIndex("past", kLarge, rc) == nullptr &&
                         rc == cSipShmData::OUT_OF_RANGE;
              }),
              0);
}

// A context whose stored index names another context gets its index back
// from its place in the range, and the trace shows the places it was
// derived from.
TEST_F(ShmContextTest, AWrongStoredIndexIsDerivedFromTheContextsPlace)
{
    inFreshProcess(11, [] {
        int rc = -1;
        cSipContext* first = cSipShmData::getNewContext("first@call", rc, false, 0);
        cSipContext* other = cSipShmData::getNewContext("other@call", rc, false, 0);
        cSipContext* ctx = cSipShmData::getNewContext("moved@call", rc, false, 0);
        if (first == nullptr || other == nullptr || ctx == nullptr || first->getIndex() != 0)
            return false;
        const int32_t own = ctx->getIndex();
        ctx->setIndex(other->getIndex());
        const std::string path = OpRttTraceFilePath();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
        const std::size_t from = readWhole(path).size();
        const int derived = ctx->determineContextIndex();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = readWhole(path).substr(from);
        char want[256];
        std::snprintf(want, sizeof want, "pCtx0=%p, offset=%d, ", static_cast<void*>(first),
                      static_cast<int>(reinterpret_cast<char*>(ctx) - reinterpret_cast<char*>(first)));
        char tail[128];
        std::snprintf(tail, sizeof tail, ", this=%p, derivedIndex=%d", static_cast<void*>(ctx), own);
        if (derived != own || ctx->getIndex() != own || lines.find("Deriving correct index...") == std::string::npos ||
            lines.find(want) == std::string::npos || lines.find(tail) == std::string::npos)
        {
            std::fprintf(stderr, "derived %d of %d; wanted [%s] [%s] in [%s]\n", derived, own, want, tail,
                         lines.c_str());
            return false;
        }
        return true;
    });
}

TEST_F(ShmContextTest, KeysIndexesAndFrees)
{
    inFreshProcess(11, [] {
        int rc = -1;
        const std::string longId(200, 'k');
        cSipContext* ctx = cSipShmData::getNewContext(longId.c_str(), rc, false, 77);
        if (ctx == nullptr || std::strlen(ctx->getCallId()) != 128 || ctx->getTraceId() != 77)
            return false;
        // A trace id alone does not force the call's traces on; the
        // detailed flag does.
        if (ctx->isCallTraced())
            return false;
        cSipContext* detailed = cSipShmData::getNewContext("detailed@call", rc, true, 78);
        if (detailed == nullptr || !detailed->isCallTraced() || detailed->getTraceId() != 78 ||
            cSipShmData::freeContextByCallId("detailed@call", false, 0) != 0)
            return false;
        // An empty Call-ID is no key at all.
        if (cSipShmData::findContextByCallId("", rc, true) != nullptr || rc != cSipShmData::OUT_OF_RANGE)
            return false;
        // The same 200 characters, and their first 128, find it.
        if (cSipShmData::findContextByCallId(longId, rc, false) != ctx ||
            cSipShmData::findContextByCallId(longId.substr(0, 128), rc, false) != ctx)
            return false;
        // A duplicate rebuilds, fails and keeps nothing.
        if (cSipShmData::getNewContext(longId.c_str(), rc, false, 0) != nullptr || rc != cSipShmData::DUPLICATE)
            return false;
        const int32_t index = ctx->getIndex();
        // Allocation at an index: refused while in use, then exactly that one.
        if (cSipShmData::getContextByIndex("again", index, rc) != nullptr || rc != cSipShmData::NO_RESOURCE)
            return false;
        if (cSipShmData::getContextByIndex("x", kPerRange, rc) != nullptr || rc != cSipShmData::OUT_OF_RANGE)
            return false;
        if (cSipShmData::freeContextByIndex(index, false, 0) != 0 || cSipShmData::isContextInUse(index, true))
            return false;
        cSipContext* again = cSipShmData::getContextByIndex("again", index, rc);
        if (again == nullptr || again->getIndex() != index || cSipShmData::findContextByCallId("again", rc, false) != again)
            return false;
        // Re-keying moves the entry.
        if (cSipShmData::setCallIdbyIndex("renamed", index) != 0 ||
            cSipShmData::findContextByCallId("again", rc, false) != nullptr ||
            cSipShmData::findContextByCallId("renamed", rc, false) != again)
            return false;
        // Frees: unknown Call-ID, index out of range, index not in use.
        if (cSipShmData::freeContextByCallId("nobody", false, 0) != cSipShmData::NO_ENTRY ||
            cSipShmData::freeContextByIndex(-1, false, 0) != cSipShmData::OUT_OF_RANGE ||
            cSipShmData::freeContextByIndex(index + 1, false, 0) != cSipShmData::NO_ENTRY)
            return false;
        // A context whose entry is gone is still freed by index.
        cSipShmData::rebuildHashTableFromFreeList(DYN_SHM_SM_CONTEXT0, index);
        if (cSipShmData::findContextByCallId("renamed", rc, false) != nullptr)
            return false;
        if (cSipShmData::freeContextByIndex(index, false, 0) != 0)
            return false;
        return cSipShmData::findContextByIndex(index, rc, true) == nullptr && rc == cSipShmData::NO_RESOURCE;
    });
}

// The last message of a call to the engine may stay unanswered; when its
// context name goes to the next call, that call's first engine message must
// not close the old event as a response time of seconds.
std::int64_t g_ovlNowNs = 0;
std::int64_t ovlClock() { return g_ovlNowNs; }

// A detailed allocation or free writes its own lines with every trace flag
// off, each carrying the call's trace id; without the flag they stay out.
// An index the free list marks in use whose block this process cannot have
// (the element was taken, its block never made) is told from one not in
// use: the look-ups answer NO_ENTRY and name it, and a free by index
// traces it as not found; nothing is freed.
TEST_F(ShmContextTest, AContextInUseWhoseBlockCannotBeHadIsNotFound)
{
    inFreshProcess(21, [] {
        // Index 15 lies in block 7, which no allocation has made.
        cFreeList marks(DYN_SHM_SM_CONTEXT1, kPerRange);
        if (marks.lockFreeList() != 1)
            return false;
        cListElement e;
        marks.Pop(15, e);
        marks.unlockFreeList();
        if (e.m_block != 7 || !cSipShmData::isContextInUse(15, false))
            return false;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_MEM_MGT | SIP_TRC_DETAIL);
        const std::size_t from = readWhole(OpRttTraceFilePath()).size();
        int rc = -1;
        const bool byIndex = cSipShmData::findContextByIndex(15, rc, false) == nullptr && rc == cSipShmData::NO_ENTRY;
        rc = -1;
        const bool byRange =
            cSipShmData::findContextByIndexAndRange(15, false, rc) == nullptr && rc == cSipShmData::NO_ENTRY;
        const bool freed = cSipShmData::freeContextByIndex(15, false, 0) == cSipShmData::NO_ENTRY;
        // A free index keeps its own answer.
        rc = -1;
        const bool freeOne = cSipShmData::findContextByIndex(14, rc, false) == nullptr && rc == cSipShmData::NO_RESOURCE;
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string lines = readWhole(OpRttTraceFilePath()).substr(from);
        const bool traced = lines.find("(findContextByIndex) INFO: m_pContext[15] is not in use") != std::string::npos &&
                            lines.find("(findContextByIndexAndRange) INFO: m_pContext[15] is not in use") !=
                                std::string::npos &&
                            lines.find("(freeContextByIndex) LVL1:m_pContext[15] is not in found") != std::string::npos &&
                            lines.find("(findContextByIndex) Context IsInUse flag is false for idx 14") !=
                                std::string::npos;
        if (!traced)
            std::fprintf(stderr, "%s", lines.c_str());
        return byIndex && byRange && freed && freeOne && traced && cSipShmData::isContextInUse(15, false);
    });
}

TEST_F(ShmContextTest, DetailedAllocationsAndFreesAreTracedWithTheCallsTraceId)
{
    inFreshProcess(11, [] {
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string path = OpRttTraceFilePath();
        auto linesSince = [&](std::size_t from) {
            const std::string all = readWhole(path);
            return all.size() > from ? all.substr(from) : std::string();
        };
        struct sCase
        {
            const char* callId;
            bool detailed;
            bool byIndex;
        };
        const sCase cases[] = {
            {"quiet-by-id@call", false, false},
            {"quiet-by-index@call", false, true},
            {"loud-by-id@call", true, false},
            {"loud-by-index@call", true, true},
        };
        for (const sCase& c : cases)
        {
            const std::size_t from = readWhole(path).size();
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, c.detailed, 4711);
            if (ctx == nullptr)
                return false;
            const int freed = c.byIndex ? cSipShmData::freeContextByIndex(ctx->getIndex(), c.detailed, 4711)
                                        : cSipShmData::freeContextByCallId(c.callId, c.detailed, 4711);
            if (freed != cSipShmData::SUCCESS)
                return false;
            const std::string lines = linesSince(from);
            const bool allocated = lines.find("Allocated Context: index") != std::string::npos &&
                                   lines.find(std::string("Key: ") + c.callId) != std::string::npos &&
                                   lines.find("in-use count = ") != std::string::npos;
            const bool deallocated = lines.find("Deallocated Context: index") != std::string::npos;
            if (allocated != c.detailed || deallocated != c.detailed)
            {
                std::fprintf(stderr, "%s: allocated %d deallocated %d in [%s]\n", c.callId, allocated ? 1 : 0,
                             deallocated ? 1 : 0, lines.c_str());
                return false;
            }
            if (c.detailed && lines.find("4711") == std::string::npos)
            {
                std::fprintf(stderr, "%s: no trace id in [%s]\n", c.callId, lines.c_str());
                return false;
            }
        }
        // A refused free is traced for a detailed call too.
        const std::size_t from = readWhole(path).size();
        if (cSipShmData::freeContextByCallId("never@call", true, 4711) != cSipShmData::NO_ENTRY)
            return false;
        return linesSince(from).find("Failed to delete the hash entry in m_context_table for callid[never@call]") !=
               std::string::npos;
    });
}

// The refusal of a detailed new context under a Call-ID in use is traced as
// the rest of its lines are: forced on, under the call's trace id (the first
// refusal with the pool's in-use count, the new element counted, the rebuild
// that follows it, the second refusal); without the flag those lines follow
// the trace mask.
TEST_F(ShmContextTest, ADetailedDuplicateCallIdIsTracedThroughItsRebuild)
{
    inFreshProcess(11, [] {
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string path = OpRttTraceFilePath();
        int rc = -1;
        if (cSipShmData::getNewContext("dup@call", rc, false, 0) == nullptr)
            return false;
        const char* const texts[] = {
            ("(getNewContext) Hash table insert failed with -2. Hash table count = 1. Free list in-use count = 2. "
             "Rebuilding hash table from free list."),
            "The hash table for list ",
            "Hash table insert error. Duplicate entry in hash table for key=dup@call, error = -2",
        };
        bool ok = true;
        for (const bool detailed : {false, true})
        {
            const std::size_t from = readWhole(path).size();
            rc = -1;
            const bool refused =
                cSipShmData::getNewContext("dup@call", rc, detailed, 4711) == nullptr && rc == cSipShmData::DUPLICATE;
            const std::string all = readWhole(path);
            const std::string lines = all.size() > from ? all.substr(from) : std::string();
            bool written = true;
            bool none = true;
            for (const char* text : texts)
            {
                const std::size_t at = lines.find(text);
                written = written && at != std::string::npos;
                none = none && at == std::string::npos;
            }
            const bool right = refused && (detailed ? written : none);
            if (!right)
                std::fprintf(stderr, "detailed=%d rc=%d:\n%s", detailed ? 1 : 0, rc, lines.c_str());
            ok = ok && right;
        }
        return ok;
    });
}

TEST_F(ShmContextTest, AReusedContextNameCarriesNoPendingOverloadEvent)
{
    inFreshProcess(11, [] {
        OpOvl_set_clock(ovlClock);
        OpOvl_initialize("uagate11", 4);
        int rc = -1;
        cSipContext* first = cSipShmData::getNewContext("first@call", rc, false, 0);
        if (first == nullptr)
            return false;
        const int32_t index = first->getIndex();
        OpOvl_note_begin_event(6, reinterpret_cast<const char*>(first->m_sourceContext.contextName), 0);
        if (cSipShmData::freeContextByIndex(index, false, 0) != 0)
            return false;
        g_ovlNowNs += 5'000'000'000;
        cSipContext* second = cSipShmData::getContextByIndex("second@call", index, rc);
        if (second == nullptr)
            return false;
        OpOvl_note_end_event(1, reinterpret_cast<const char*>(second->m_sourceContext.contextName));
        return OpOvl_get_response_time_us() == 0;
    });
}

// A context freed (by index or by Call-ID) takes its unanswered engine
// request with it: an answer that still comes for it gives no sample, and
// the estimator keeps no event of the ended call.
TEST_F(ShmContextTest, AFreedContextLeavesNoPendingOverloadEvent)
{
    inFreshProcess(11, [] {
        OpOvl_set_clock(ovlClock);
        for (const bool byIndex : {true, false})
        {
            OpOvl_initialize("uagate11", 4);
            int rc = -1;
            const char* callId = byIndex ? "ended-by-index@call" : "ended-by-call-id@call";
            cSipContext* ctx = cSipShmData::getNewContext(callId, rc, false, 0);
            if (ctx == nullptr)
                return false;
            char name[sizeof ctx->m_sourceContext.contextName];
            std::memcpy(name, ctx->m_sourceContext.contextName, sizeof name);
            OpOvl_note_begin_event(6, name, 0);
            const int freed = byIndex ? cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0)
                                      : cSipShmData::freeContextByCallId(callId, false, 0);
            if (freed != 0)
                return false;
            g_ovlNowNs += 5'000'000'000;
            OpOvl_note_end_event(1, name);
            if (OpOvl_get_response_time_us() != 0)
                return false;
        }
        return true;
    });
}

// A context is found by its whole id only: the index finds the slot, the
// tag after it must be this call's, so an id of an earlier call at the same
// index (a late audit of a call that ended) finds nothing.
TEST_F(ShmContextTest, AContextIsFoundByItsWholeIdNotAnEarlierCallsAtItsIndex)
{
    inFreshProcess(11, [] {
        int rc = -1;
        cSipContext* first = cSipShmData::getNewContext("first@id", rc, false, 0);
        if (first == nullptr)
            return false;
        unsigned char earlier[16];
        std::memcpy(earlier, first->m_sourceContext.contextName, sizeof earlier);
        if (cSipShmData::findContextById(earlier, true) != first)
            return false;
        unsigned char otherTag[16];
        std::memcpy(otherTag, earlier, sizeof otherTag);
        otherTag[6] ^= 0x5A;
        if (cSipShmData::findContextById(otherTag, true) != nullptr || cSipShmData::findContextById(earlier, false) != nullptr)
            return false;
        const int32_t index = first->getIndex();
        if (cSipShmData::freeContextByIndex(index, false, 0) != 0 || cSipShmData::findContextById(earlier, true) != nullptr)
            return false;
        cSipContext* second = cSipShmData::getContextByIndex("second@id", index, rc);
        return second != nullptr && second->getIndex() == index &&
               cSipShmData::findContextById(earlier, true) == nullptr &&
               cSipShmData::findContextById(second->m_sourceContext.contextName, true) == second;
    });
}

// The check after a message's handling that its call still holds its
// context answers as finding the Call-ID again would when the call is
// freed or re-keyed; a context of the other range is not this group's. A
// new call that took the ended call's place under the same Call-ID, which
// the look-up takes for the old one, is told apart by its tag.
TEST_F(ShmContextTest, AContextMarkIsStillHeldExactlyWhileItsCallIdFindsIt)
{
    inFreshProcess(11, [] {
        int rc = -1;
        const auto agrees = [](const cSipShmData::sContextMark& mark, const std::string& callId, bool expected) {
            int found = 0;
            const bool byLookUp = cSipShmData::findContextByCallId(callId, found, false) == mark.ctx;
            return cSipShmData::stillHeld(mark, callId.c_str()) == expected && byLookUp == expected;
        };
        const std::string longId(200, 'm');
        cSipContext* ctx = cSipShmData::getNewContext(longId.c_str(), rc, false, 0);
        if (ctx == nullptr)
            return false;
        const int32_t index = ctx->getIndex();
        cSipShmData::sContextMark mark = cSipShmData::markContext(ctx);
        // Held under its Call-ID (the first 128 characters count), not
        // under another, not for an empty mark or Call-ID.
        if (!agrees(mark, longId, true) || !agrees(mark, longId.substr(0, 128), true) ||
            !agrees(mark, longId.substr(0, 127), false) || !agrees(mark, "other@call", false) ||
            cSipShmData::stillHeld(cSipShmData::sContextMark{}, longId.c_str()) ||
            cSipShmData::stillHeld(mark, ""))
            return false;
        // Re-keyed: the old Call-ID no longer holds it.
        if (cSipShmData::setCallIdbyIndex("renamed@call", index) != 0 || !agrees(mark, longId, false))
            return false;
        mark = cSipShmData::markContext(ctx);
        if (!agrees(mark, "renamed@call", true))
            return false;
        // Freed, then its place taken by a call under the same Call-ID.
        if (cSipShmData::freeContextByIndex(index, false, 0) != 0 || !agrees(mark, "renamed@call", false))
            return false;
        cSipContext* again = cSipShmData::getContextByIndex("renamed@call", index, rc);
        if (again != ctx || cSipShmData::findContextByCallId("renamed@call", rc, false) != ctx ||
            cSipShmData::stillHeld(mark, "renamed@call") ||
            !agrees(cSipShmData::markContext(again), "renamed@call", true))
            return false;
        return cSipShmData::freeContextByIndex(index, false, 0) == 0;
    });
    // A context of group 1's range, seen by an instance of group 2.
    inFreshProcess(12, [] {
        int rc = -1;
        return cSipShmData::getNewContext("lower@mark", rc, false, 0) != nullptr;
    });
    inFreshProcess(22, [] {
        int rc = -1;
        cSipContext* other = cSipShmData::findContextByCallId("lower@mark", rc, true);
        return other != nullptr && !cSipShmData::stillHeld(cSipShmData::markContext(other), "lower@mark");
    });
}

// A context an earlier step found is taken again without a look-up exactly
// when the look-up would give it: in use in this group's range under that
// Call-ID (also a new call that took the place under the same Call-ID, as
// the look-up gives); an address inside an element, or none, never.
TEST_F(ShmContextTest, AContextIsEnteredUnderItsCallIdExactlyWhenTheLookUpGivesIt)
{
    inFreshProcess(11, [] {
        int rc = -1;
        const auto agrees = [](const cSipContext* ctx, const std::string& callId, bool expected) {
            int found = 0;
            const bool byLookUp = cSipShmData::findContextByCallId(callId, found, false) == ctx;
            return cSipShmData::isEnteredUnder(ctx, callId) == expected && byLookUp == expected;
        };
        const std::string longId(150, 'e');
        cSipContext* ctx = cSipShmData::getNewContext(longId.c_str(), rc, false, 0);
        cSipContext* other = cSipShmData::getNewContext("other@entered", rc, false, 0);
        if (ctx == nullptr || other == nullptr)
            return false;
        const int32_t index = ctx->getIndex();
        const auto* inside = reinterpret_cast<const cSipContext*>(reinterpret_cast<const char*>(ctx) + 8);
        if (!agrees(ctx, longId, true) || !agrees(ctx, longId.substr(0, 128), true) ||
            !agrees(ctx, "other@entered", false) || !agrees(other, "other@entered", true) ||
            cSipShmData::isEnteredUnder(nullptr, longId) || cSipShmData::isEnteredUnder(ctx, "") ||
            cSipShmData::isEnteredUnder(inside, longId))
            return false;
        if (cSipShmData::freeContextByIndex(index, false, 0) != 0 || !agrees(ctx, longId, false))
            return false;
        cSipContext* again = cSipShmData::getContextByIndex(longId.c_str(), index, rc);
        return again == ctx && agrees(ctx, longId, true) && cSipShmData::freeContextByIndex(index, false, 0) == 0 &&
               cSipShmData::freeContextByCallId("other@entered", false, 0) == 0;
    });
    inFreshProcess(12, [] {
        int rc = -1;
        return cSipShmData::getNewContext("lower@entered", rc, false, 0) != nullptr;
    });
    inFreshProcess(22, [] {
        int rc = -1;
        cSipContext* lower = cSipShmData::findContextByCallId("lower@entered", rc, true);
        return lower != nullptr && !cSipShmData::isEnteredUnder(lower, "lower@entered");
    });
}

// A new context carries the thread that serves its call from the moment it
// can be found by its Call-ID: the dispatcher routes a repeat of the call's
// INVITE by it, and a context still showing the default thread would send
// the repeat to another thread, which then handled the call at the same
// time as the first.
TEST_F(ShmContextTest, ANewContextCanBeFoundOnlyWithItsThread)
{
    inFreshProcess(11, [] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("threaded@call", rc, false, 0, 1);
        cSipContext* found = cSipShmData::findContextByCallId("threaded@call", rc, false);
        return ctx != nullptr && found == ctx && found->getThreadId() == 1;
    });
}

// The audit walks the range while a thread makes and frees contexts; each
// freed slot is left holding nothing (no vtable pointer, no state, no time),
// as a slot that never held a context does. The audit must judge only whole
// contexts: it never meets a slot being built or torn down (the checker
// stops a member call on one; without it, the empty state and time look
// like a context hung for decades, and the audit would release it). Each
// side runs until the other has done its share or a few seconds passed.
TEST_F(ShmContextTest, TheAuditJudgesOnlyWholeContextsWhileThreadsMakeAndFreeThem)
{
    inFreshProcess(11, [] {
        std::atomic<int> released{0};
        sSipAuditHooks hooks;
        hooks.postRelease = [&](int64_t, eAuditObj, void*, int32_t) {
            released.fetch_add(1);
            return 0;
        };
        hooks.sleep = [](int) {};
        hooks.shuttingDown = [] { return false; };
        cSipAuditShmInternal::setHooks(hooks);
        cSipAuditShmInternal::configure(sSipAuditConfig{});

        constexpr int kRounds = 20000;
        constexpr int kHeld = 6;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        std::atomic<bool> makerDone{false};
        std::atomic<int> walks{0};
        std::atomic<int> made{0};
        std::thread maker([&] {
            cSipContext* held[kHeld] = {};
            for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round)
            {
                // Several contexts at a time, so that the walk meets slots
                // at every stage of their lives.
                const int slot = round % kHeld;
                if (cSipContext* old = held[slot])
                {
                    if (cSipShmData::freeContextByIndex(old->getIndex(), false, 0) != 0)
                        break;
                    std::memset(static_cast<void*>(old), 0, sizeof *old);
                }
                int rc = -1;
                const std::string callId = "walked" + std::to_string(round) + "@call";
                held[slot] = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
                if (held[slot] == nullptr)
                    break;
                made.fetch_add(1);
                // Let the walk have its turns too on a machine with few cores.
                if (round % 64 == 0)
                    while (walks.load() < round / 64 && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
            }
            for (cSipContext* ctx : held)
                if (ctx != nullptr)
                    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
            makerDone.store(true);
        });
        while (!makerDone.load())
        {
            int count = 0;
            cSipShmData::shmCtxStateAudit(static_cast<uint32_t>(std::time(nullptr)), count, UA_SERVER);
            walks.fetch_add(1);
        }
        maker.join();
        cSipAuditShmInternal::setHooks(sSipAuditHooks{});
        const bool ok = released.load() == 0 && made.load() > kRounds / 100;
        if (!ok)
            std::fprintf(stderr, "released %d of %d contexts made, %d walks\n", released.load(), made.load(),
                         walks.load());
        return ok;
    });
}

TEST_F(ShmContextTest, ContextsSurviveARestartAndOnlyTheOwnerRestores)
{
    constexpr uintptr_t kForeign = 0xdead0000u;
    int32_t index = -1;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    inFreshProcess(11, [&] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("kept@restart", rc, false, 0);
        if (ctx == nullptr)
            return false;
        const int32_t i = ctx->getIndex();
        // Another program's vtable address, as a restart with other code sees it.
        std::memcpy(static_cast<void*>(ctx), &kForeign, sizeof kForeign);
        return ::write(fds[1], &i, sizeof i) == sizeof i;
    });
    ASSERT_EQ(::read(fds[0], &index, sizeof index), static_cast<ssize_t>(sizeof index));
    ::close(fds[0]);
    ::close(fds[1]);
    // A reader leaves the object as it is.
    ASSERT_EQ(inChild([&] {
                  gUagateKey = 11;
                  if (!cSipShmData::attachContextStore(kPerRange, false))
                      return false;
                  int rc = -1;
                  cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, false);
                  uintptr_t vptr = 0;
                  std::memcpy(&vptr, static_cast<void*>(ctx), sizeof vptr);
                  // Its data read as bytes: no member of a foreign object is called.
                  constexpr std::string_view kId = "kept@restart";
                  const auto* bytes = reinterpret_cast<const char*>(ctx);
                  return ctx != nullptr && vptr == kForeign &&
                         std::string_view(bytes, sizeof *ctx).find(kId) != std::string_view::npos;
              }),
              0);
    // The owner gets it back whole and usable.
    inFreshProcess(11, [&] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::findContextByCallId("kept@restart", rc, false);
        return ctx != nullptr && ctx->getIndex() == index && typeid(*ctx) == typeid(cSipContext) &&
               cSipShmData::freeContextByCallId("kept@restart", false, 0) == 0;
    });
}
TEST_F(ShmContextTest, ContextMessagesLandAtTheSameIndex)
{
    inFreshProcess(21, [] {
        int rc = -1;
        return cSipShmData::getNewContext("held@upper", rc, false, 0) != nullptr;
    });
    inFreshProcess(11, [] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("xfer@call", rc, false, 5);
        if (ctx == nullptr)
            return false;
        const int32_t index = ctx->getIndex();
        char buf[sipEncodeDecode::CONTEXT_MSG_SIZE];
        char* cursor = buf;
        int len = sizeof buf;
        if (sipEncodeDecode::EncodeContextAll(ctx, cursor, len) || cSipShmData::freeContextByIndex(index, false, 0) != 0)
            return false;
        // The partner's copy: allocated at the same index with the same data.
        cSipContext* copy = nullptr;
        sipEncodeDecode::DecodeContextAll(copy, buf, len);
        if (copy == nullptr || copy->getIndex() != index || std::strcmp(copy->getCallId(), "xfer@call") != 0 ||
            copy->getTraceId() != 5 || cSipShmData::findContextByCallId("xfer@call", rc, false) != copy)
            return false;
        // Another call at that index gives way.
        if (cSipShmData::setCallIdbyIndex("intruder", index) != 0)
            return false;
        // ... but not to a message that breaks off in an item: nothing of it
        // is applied, the other call stays.
        cSipContext* broken = nullptr;
        sipEncodeDecode::DecodeContextAll(broken, buf, len - 2);
        if (broken != nullptr || cSipShmData::findContextByCallId("intruder", rc, false) == nullptr ||
            cSipShmData::findContextByCallId("xfer@call", rc, false) != nullptr)
            return false;
        cSipContext* again = nullptr;
        sipEncodeDecode::DecodeContextAll(again, buf, len);
        if (again == nullptr || again->getIndex() != index || std::strcmp(again->getCallId(), "xfer@call") != 0 ||
            cSipShmData::findContextByCallId("intruder", rc, false) != nullptr)
            return false;
        // A call that the other instance of this node holds is not copied.
        cSipContext* held = cSipShmData::getNewContext("held@upper", rc, false, 0);
        cursor = buf;
        len = sizeof buf;
        const int32_t heldIndex = held->getIndex();
        if (sipEncodeDecode::EncodeContextAll(held, cursor, len) ||
            cSipShmData::freeContextByIndex(heldIndex, false, 0) != 0)
            return false;
        cSipContext* none = nullptr;
        sipEncodeDecode::DecodeContextAll(none, buf, len);
        return none == nullptr && !cSipShmData::isContextInUse(heldIndex, true) &&
               sipEncodeDecode::SendContextToBackupNode(nullptr) == -1;
    });
}

// A context message that says the call ended on the partner frees this
// node's copy of the call.
TEST_F(ShmContextTest, ATerminatedContextMessageFreesThePartnersCopy)
{
    inFreshProcess(11, [] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("ended@call", rc, false, 0);
        if (ctx == nullptr)
            return false;
        const int32_t index = ctx->getIndex();
        char buf[sipEncodeDecode::CONTEXT_MSG_SIZE];
        char* cursor = buf;
        int len = sizeof buf;
        if (sipEncodeDecode::EncodeContextAll(ctx, cursor, len) || cSipShmData::freeContextByIndex(index, false, 0) != 0)
            return false;
        cSipContext* copy = nullptr;
        sipEncodeDecode::DecodeContextAll(copy, buf, len);
        if (copy == nullptr || !cSipShmData::isContextInUse(index, true))
            return false;
        // The partner's last message of the call.
        copy->m_state = eTerminated;
        char end[sipEncodeDecode::CONTEXT_MSG_SIZE];
        cursor = end;
        len = sizeof end;
        if (sipEncodeDecode::EncodeContextAll(copy, cursor, len))
            return false;
        const int64_t endedAt = g_sip_time;
        cSipContext* after = nullptr;
        sipEncodeDecode::DecodeContextAll(after, end, len);
        // Its Call-ID is held for a BYE's transaction time (64 x T1, 32 s at
        // T1 500 ms, and a second more), then dropped as later ends come.
        const int64_t held = (64 * static_cast<int64_t>(sipCmnControl.getT1()) + 999) / 1000 + 1;
        const bool heldWhile = sipPartnerCallEndedRecently("ended@call", endedAt) &&
                               sipPartnerCallEndedRecently("ended@call", endedAt + held - 1) &&
                               !sipPartnerCallEndedRecently("ended@call", endedAt + held) &&
                               !sipPartnerCallEndedRecently("other@call", endedAt);
        const std::size_t before = sipPartnerEndedCallsHeld();
        sipNotePartnerCallEnded("later@call", endedAt + held);
        const bool dropped = sipPartnerEndedCallsHeld() == before &&
                             sipPartnerCallEndedRecently("later@call", endedAt + held);
        return after == nullptr && !cSipShmData::isContextInUse(index, true) &&
               cSipShmData::findContextByCallId("ended@call", rc, false) == nullptr && heldWhile && dropped;
    });
}

// A split-node upgrade message (upgrade inter-node message around the
// split-node items) lands in the context of its Call-ID on the other node.
TEST_F(ShmContextTest, SplitNodeDataReachesTheContextOfItsCallId)
{
    inFreshProcess(11, [] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("split@call", rc, false, 0);
        if (ctx == nullptr)
            return false;
        std::memset(ctx->m_destContext.contextName, 0x5A, sizeof ctx->m_destContext.contextName);
        std::vector<char> msg(sipEncodeDecode::SPLIT_NODE_MSG_SIZE);
        const cSyncHeader h{eDataSplitNodeInfo, eOpContextSync, -1};
        std::memcpy(msg.data(), &h, sizeof h);
        char* cursor = msg.data() + sizeof h;
        int len = sipEncodeDecode::SPLIT_NODE_MSG_SIZE - static_cast<int>(sizeof h);
        if (sipEncodeDecode::EncodeContextForSplitNode(ctx, cursor, len) ||
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0) != 0)
            return false;
        const int length = static_cast<int>(sizeof h) + len;

        struct sCase
        {
            const char* what;
            bool headerOnly;
            int callIdLength;  // 0: as encoded
            bool ack;
            bool lands;
        };
        const sCase cases[] = {
            {"context, acknowledged", false, 0, true, true},
            {"header only, acknowledged", true, 0, true, false},
            {"Call-ID item longer than the message", false, 30000, false, false},
            {"Call-ID item of one byte", false, 1, false, false},
        };
        for (const sCase& c : cases)
        {
            std::vector<char> data(msg.begin(), msg.begin() + (c.headerOnly ? sizeof h : length));
            if (c.callIdLength != 0)
            {
                const int16_t l = static_cast<int16_t>(c.callIdLength);
                std::memcpy(data.data() + sizeof h + 24 + 2, &l, sizeof l);
            }
            InterNodeMsg inter;
            inter.setData(data.data(), static_cast<int>(data.size()));
            inter.setAck(c.ack ? 1 : 0);
            const std::vector<char> body = inter.encode();
            bool ack = false;
            EXPECT_TRUE(sipEncodeDecode::handleInterNodeMsg(body.data(), static_cast<int>(body.size()), ack)) << c.what;
            EXPECT_EQ(ack, c.ack) << c.what;
            cSipContext* got = cSipShmData::findContextByCallId("split@call", rc, false);
            EXPECT_EQ(got != nullptr, c.lands) << c.what;
            if (got != nullptr)
            {
                EXPECT_EQ(got->m_bits.m_splitNodeFlag, 1u) << c.what;
                EXPECT_EQ(std::memcmp(got->m_destContext.contextName, ctx->m_destContext.contextName, 16), 0);
                cSipShmData::freeContextByIndex(got->getIndex(), false, 0);
            }
        }
        bool ack = true;
        EXPECT_FALSE(sipEncodeDecode::handleInterNodeMsg("short", 5, ack));
        EXPECT_FALSE(ack);
        return !::testing::Test::HasFailure();
    });
}
} // namespace
