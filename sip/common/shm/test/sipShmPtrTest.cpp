// Handles of pooled objects: index to address and back over recorded blocks,
// block edges, unrecorded types and blocks, and damaged handles.
#include "sipDynShm.h"
#include "sipShmPtr.h"

#include "OpRtt.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The process's block tables, kept aside while a test records its own
// blocks: each test starts on empty tables, and no later test finds the
// records of an earlier one (whose blocks are gone by then).
class cShmTablesSaved
{
public:
    cShmTablesSaved()
    {
        std::memcpy(m_classSize, gShmClassSize, sizeof m_classSize);
        std::memcpy(m_elemPerBlk, gShmElemPerBlk, sizeof m_elemPerBlk);
        std::memcpy(m_base, gShmBaseAddrArray, sizeof m_base);
        std::memcpy(m_end, gShmBaseAddrArrayEnd, sizeof m_end);
        std::memset(gShmClassSize, 0, sizeof gShmClassSize);
        std::memset(gShmElemPerBlk, 0, sizeof gShmElemPerBlk);
        std::memset(gShmBaseAddrArray, 0, sizeof gShmBaseAddrArray);
        std::memset(gShmBaseAddrArrayEnd, 0, sizeof gShmBaseAddrArrayEnd);
    }
    ~cShmTablesSaved()
    {
        std::memcpy(gShmClassSize, m_classSize, sizeof m_classSize);
        std::memcpy(gShmElemPerBlk, m_elemPerBlk, sizeof m_elemPerBlk);
        std::memcpy(gShmBaseAddrArray, m_base, sizeof m_base);
        std::memcpy(gShmBaseAddrArrayEnd, m_end, sizeof m_end);
    }
    cShmTablesSaved(const cShmTablesSaved&) = delete;
    cShmTablesSaved& operator=(const cShmTablesSaved&) = delete;

private:
    int32_t m_classSize[SIP_SHM_NUM_OBJ_TYPES];
    int32_t m_elemPerBlk[SIP_SHM_NUM_OBJ_TYPES];
    char* m_base[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS];
    char* m_end[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS];
};

class ShmGlobalData : public ::testing::Test
{
    cShmTablesSaved m_saved;
};

// Blocks of 100 objects of 640 bytes recorded for the call application
// type (9) in blocks 0 and 2; block 1 stays unrecorded.
class ShmPtrTest : public ::testing::Test
{
protected:
    static constexpr int kPerBlock = 100;
    static constexpr int kSize = 640;
    void SetUp() override
    {
        for (int b : {0, 2})
        {
            m_blocks[b].assign(kPerBlock * kSize, 0);
            ASSERT_TRUE(gSetShmGlobalData({SIP_OBJ_CALL_APPL, kSize, kPerBlock, b, m_blocks[b].data()}));
        }
    }
    cShmTablesSaved m_saved;
    std::vector<char> m_blocks[3];
};
} // namespace

TEST_F(ShmPtrTest, IndexToAddressAndBack)
{
    const cSipShmPtr h(SIP_OBJ_CALL_APPL);
    EXPECT_EQ(h.m_eventPtr.index, 0);
    EXPECT_EQ(h.GetAddr(250), m_blocks[2].data() + 50 * kSize);
    EXPECT_EQ(cSipShmPtr::GetIndex(SIP_OBJ_CALL_APPL, m_blocks[2].data() + 50 * kSize), 250);
    EXPECT_EQ(h.GetAddr(0), m_blocks[0].data());
    // The last object of block 2, and the block's end which belongs to no block.
    char* last = m_blocks[2].data() + (kPerBlock - 1) * kSize;
    EXPECT_EQ(cSipShmPtr::GetIndex(SIP_OBJ_CALL_APPL, last), 2 * kPerBlock + kPerBlock - 1);
    EXPECT_EQ(cSipShmPtr::GetIndex(SIP_OBJ_CALL_APPL, m_blocks[2].data() + kPerBlock * kSize), -1);
    // An address inside an object gives that object's index.
    EXPECT_EQ(cSipShmPtr::GetIndex(SIP_OBJ_CALL_APPL, m_blocks[0].data() + 3 * kSize + 17), 3);
}

TEST_F(ShmPtrTest, UnrecordedBlocksTypesAndDamagedHandles)
{
    cSipShmPtr h(SIP_OBJ_CALL_APPL);
    EXPECT_EQ(h.GetAddr(150), nullptr);    // block 1 never recorded
    EXPECT_EQ(h.GetAddr(-1), nullptr);
    EXPECT_EQ(h.GetAddr(1000), nullptr);   // beyond block 9
    h.SetType(SIP_OBJ_TOGGLE_APP);         // type never recorded
    EXPECT_EQ(h.GetAddr(0), nullptr);
    h.SetType(static_cast<eSipObjectType>(22));
    EXPECT_EQ(h.GetAddr(0), nullptr);
    h.SetType(static_cast<eSipObjectType>(-5));
    EXPECT_EQ(h.GetAddr(0), nullptr);
    EXPECT_EQ(cSipShmPtr::GetIndex(40, m_blocks[0].data()), -1);
    h.Init();
    EXPECT_EQ(h.GetType(), SIP_OBJ_NONE);
    EXPECT_EQ(h.m_eventPtr.index, 0);

    // An empty index (all bits set) resolves to nothing whatever the code:
    // read as an address it would point nowhere.
    for (const eSipObjectType type : {SIP_OBJ_NONE, SIP_OBJ_ERROR_HANDLER, SIP_OBJ_CALL_APPL})
    {
        cSipShmPtr empty(type);
        empty.m_eventPtr.index = -1;
        EXPECT_EQ(empty.Get(), nullptr) << type;
    }
}

TEST_F(ShmGlobalData, OutOfRangeRecordsAreRefused)
{
    char block[64];
    EXPECT_FALSE(gSetShmGlobalData({22, 8, 8, 0, block}));
    EXPECT_FALSE(gSetShmGlobalData({SIP_OBJ_LCONF_APP, 8, 8, 10, block}));
    EXPECT_FALSE(gSetShmGlobalData({SIP_OBJ_LCONF_APP, 8, 8, -1, block}));
    EXPECT_FALSE(gSetShmGlobalData({SIP_OBJ_LCONF_APP, 0, 8, 0, block}));
    EXPECT_EQ(gShmElemPerBlk[SIP_OBJ_LCONF_APP], 0);
    EXPECT_TRUE(gSetShmGlobalData({SIP_OBJ_LCONF_APP, 8, 8, 0, block}));
    EXPECT_EQ(gShmBaseAddrArrayEnd[SIP_OBJ_LCONF_APP][0], block + 64);
}

TEST_F(ShmGlobalData, PoolTypesRecordUnderTheirObjectType)
{
    struct
    {
        int pool;
        int type;
    } const cases[] = {{3, 9}, {4, 10}, {5, 14}, {6, 13}, {7, 11}, {10, 15}, {11, 18},
                       {12, 19}, {13, 20}, {14, 21}, {8, 8}, {0, -1}, {9, -1}, {16, -1}, {19, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(sipShmObjTypeOfPool(c.pool), c.type) << c.pool;
}

namespace
{
// The handler part of a test call application lies 16 bytes into it.
constexpr int kHandlerOffset = 16;
cSipEventHandler* testHandlerOf(void* object)
{
    return reinterpret_cast<cSipEventHandler*>(static_cast<char*>(object) + kHandlerOffset);
}

// ShmPtrTest with the converter of the call application type installed.
class ShmPtrSetTest : public ShmPtrTest
{
protected:
    void SetUp() override
    {
        ShmPtrTest::SetUp();
        sipSetShmHandlerOf(SIP_OBJ_CALL_APPL, testHandlerOf);
    }
    void TearDown() override { sipSetShmHandlerOf(SIP_OBJ_CALL_APPL, nullptr); }
    cSipEventHandler* handlerAt(int block, int offset)
    {
        return testHandlerOf(m_blocks[block].data() + offset * kSize);
    }
};
} // namespace

// A handler inside a recorded block is kept by type and index, which every
// process (and a restarted one) resolves to its own address; anything else
// by its address, with a non-pooled type kept.
TEST_F(ShmPtrSetTest, PooledHandlersAreKeptByIndexOthersByAddress)
{
    cSipShmPtr h;
    cSipEventHandler* pooled = handlerAt(2, 50);
    h.Set(pooled);
    EXPECT_EQ(h.m_objType, SIP_OBJ_CALL_APPL);
    EXPECT_EQ(h.m_eventPtr.index, 250);
    EXPECT_EQ(h.Get(), pooled);

    // Not an element's own handler part: the address, and the pooled type
    // that would read it as an index is dropped.
    auto* inside = reinterpret_cast<cSipEventHandler*>(m_blocks[0].data() + 3 * kSize);
    h.Set(inside);
    EXPECT_EQ(h.m_objType, SIP_OBJ_NONE);
    EXPECT_EQ(h.m_eventPtr.peh, inside);
    EXPECT_EQ(h.Get(), inside);

    // A block's end belongs to no block.
    auto* atEnd = reinterpret_cast<cSipEventHandler*>(m_blocks[2].data() + kPerBlock * kSize + kHandlerOffset);
    h.Set(atEnd);
    EXPECT_EQ(h.m_objType, SIP_OBJ_NONE);
    EXPECT_EQ(h.Get(), atEnd);

    // A heap object of a non-pooled type keeps the type.
    char heapObject[64];
    auto* heap = reinterpret_cast<cSipEventHandler*>(heapObject);
    h.SetType(SIP_OBJ_ERROR_HANDLER);
    h.Set(heap);
    EXPECT_EQ(h.m_objType, SIP_OBJ_ERROR_HANDLER);
    EXPECT_EQ(h.Get(), heap);

    h.Set(nullptr);
    EXPECT_EQ(h.m_objType, SIP_OBJ_NONE);
    EXPECT_EQ(h.m_eventPtr.index, 0);
    EXPECT_EQ(h.Get(), nullptr);

    // An object of the node's fixed segment (its end included) is kept by
    // address under code 0, whatever code the handle had.
    char segment[256];
    sipShmSetStaticSegment(segment, segment + sizeof segment);
    for (char* at : {segment + 16, segment + sizeof segment})
    {
        auto* fixed = reinterpret_cast<cSipEventHandler*>(at);
        h.SetType(SIP_OBJ_ERROR_HANDLER);
        h.Set(fixed);
        EXPECT_EQ(h.m_objType, SIP_OBJ_NONE);
        EXPECT_EQ(h.Get(), fixed);
    }
    sipShmSetStaticSegment(nullptr, nullptr);
    h.SetType(SIP_OBJ_ERROR_HANDLER);
    h.Set(heap);
    EXPECT_EQ(h.m_objType, SIP_OBJ_ERROR_HANDLER);
}

namespace
{
std::string shmPtrTraceText()
{
    return vyttest::readFile(OpRttTraceFilePath());
}
} // namespace

// The handle's conversions (Get, Set) write their memory-management lines
// under their own source, the table arithmetic (GetAddr, GetIndex) under
// the tables' source; each line begins with its source and line number.
TEST_F(ShmPtrSetTest, ConversionLinesNameTheirSources)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipcmn-shmptr-trace-").c_str(), 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    cSipEventHandler* pooled = handlerAt(2, 50);
    char heapObject[64];
    auto* heap = reinterpret_cast<cSipEventHandler*>(heapObject);
    struct sCase
    {
        const char* what;
        std::function<void()> run;
        const char* prefix;
        const char* text;
    };
    const sCase cases[] = {
        {"Set of a pooled handler",
         [&] {
             cSipShmPtr h;
             h.Set(pooled);
         },
         "[SIP_MEM_MGT: src/sipShmPtr_", "m_objType 9  m_eventPtr.index 250"},
        {"Set of a heap handler",
         [&] {
             cSipShmPtr h;
             h.Set(heap);
         },
         "[SIP_MEM_MGT: src/sipShmPtr_", "peh is a pointer to heap or non-dynamic shared memory."},
        {"Set of null",
         [&] {
             cSipShmPtr h;
             h.Set(nullptr);
         },
         "[SIP_MEM_MGT: src/sipShmPtr_", "Set(peh = NULL): Init the sipShmPtr."},
        {"Get of a pooled handle",
         [&] {
             cSipShmPtr h;
             h.Set(SIP_OBJ_CALL_APPL, 250);
             EXPECT_EQ(h.Get(), pooled);
         },
         "[SIP_MEM_MGT: src/sipShmPtr_", "Get() SipCallAppl: m_objType 9  m_eventPtr.index 250  cSipEventHandler* "},
        {"Get of an empty handle",
         [&] {
             cSipShmPtr h;
             h.Set(SIP_OBJ_CALL_APPL, -1);
             EXPECT_EQ(h.Get(), nullptr);
         },
         "[SIP_MEM_MGT: src/sipShmPtr_", "cSipShmPtr::Get() m_eventPtr.index=-1 < 0;  returning NULL."},
        {"GetAddr",
         [&] {
             cSipShmPtr h(SIP_OBJ_CALL_APPL);
             EXPECT_NE(h.GetAddr(250), nullptr);
         },
         "[src/sipCmnShmPtr_", "GetAddr (index 250) :  block=2, offset=50 baseAddr "},
        {"GetAddr of a type without blocks",
         [&] {
             cSipShmPtr h(SIP_OBJ_NNI_APPL);
             EXPECT_EQ(h.GetAddr(3), nullptr);
         },
         "[src/sipCmnShmPtr_", "cSipShmPtr::GetAddr gShmElemPerBlk not initialized for appType:10"},
        {"GetIndex",
         [&] { EXPECT_EQ(cSipShmPtr::GetIndex(SIP_OBJ_CALL_APPL, m_blocks[2].data() + 50 * kSize), 250); },
         "[src/sipCmnShmPtr_", "): block=2, index=250"},
        {"GetIndex of a foreign address",
         [&] { EXPECT_EQ(cSipShmPtr::GetIndex(SIP_OBJ_CALL_APPL, heapObject), -1); },
         "[src/sipCmnShmPtr_", "): Block could not be found for pointer"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::size_t from = shmPtrTraceText().size();
        OpRttSetFacilityMask(OpRttInternalTraceTrid, ~0u);
        c.run();
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        const std::string added = shmPtrTraceText().substr(from);
        const std::size_t at = added.find(c.text);
        ASSERT_NE(at, std::string::npos) << added;
        const std::size_t lineStart = added.rfind('\n', at);
        const std::string line = added.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                              at - (lineStart == std::string::npos ? 0 : lineStart + 1));
        const std::size_t prefix = line.find(c.prefix);
        ASSERT_NE(prefix, std::string::npos) << line;
        // The source's line number, then the closing bracket.
        const std::size_t digits = prefix + std::strlen(c.prefix);
        ASSERT_LT(digits, line.size()) << line;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[digits]))) << line;
        EXPECT_NE(line.find("] ", digits), std::string::npos) << line;
    }
}

// Set of a pooled handler takes its index from the table arithmetic: the
// index line of GetIndex comes first, then Set's own line with that index.
TEST_F(ShmPtrSetTest, ASetOfAPooledHandlerTracesTheIndexLookUpBeforeItsOwnLine)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipcmn-shmptr-index-").c_str(), 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    cSipEventHandler* pooled = handlerAt(2, 50);
    const std::size_t from = shmPtrTraceText().size();
    OpRttSetFacilityMask(OpRttInternalTraceTrid, ~0u);
    cSipShmPtr h;
    h.Set(pooled);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    EXPECT_EQ(h.m_objType, SIP_OBJ_CALL_APPL);
    EXPECT_EQ(h.m_eventPtr.index, 250);
    const std::string added = shmPtrTraceText().substr(from);
    const std::size_t index = added.find("): block=2, index=250");
    const std::size_t set = added.find("m_objType 9  m_eventPtr.index 250");
    ASSERT_NE(index, std::string::npos) << added;
    ASSERT_NE(set, std::string::npos) << added;
    EXPECT_LT(index, set) << added;
    EXPECT_NE(added.rfind("[src/sipCmnShmPtr_", index), std::string::npos) << added;
}
