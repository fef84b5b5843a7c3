// The call context of a received message on a process thread: which
// messages create one, which only find one, and the look-up in both process
// groups' tables; each case in a process with a store of its own.
#include "InterNodeMsg.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipEncodeDecode.h"
#include "sipBaseCallpAppl.h"
#include "sipEvent.h"
#include "sipQMessageDelete.h"
#include "VytTm.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmTestEnv.h"
#include "sipThreads.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kLookupPerRange = 20;

std::unique_ptr<cSip> parsed(const std::string& startLine, const std::string& callId, bool toTag)
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    const bool response = startLine.rfind("SIP/2.0", 0) == 0;
    const std::string method = response ? "INVITE" : startLine.substr(0, startLine.find(' '));
    std::string t = startLine + "\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
                    "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>" +
                    std::string(toTag ? ";tag=tt" : "") + "\r\n" +
                    (callId.empty() ? std::string() : "Call-ID: " + callId + "\r\n") + "CSeq: 1 " + method +
                    "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    auto s = std::make_unique<cSip>();
    s->parse(t.data(), static_cast<int>(t.size()));
    return s;
}

template <typename F>
void inStore(int key, F fn)
{
    ASSERT_EQ(inChild([&] {
                  gUagateKey = key;
                  return cSipShmData::attachContextStore(kLookupPerRange, true) && fn();
              }),
              0);
}

// The context of an engine SETUP: a Call-ID already taken is generated once
// more and a second taken one refuses the SETUP; a Call-ID taken twice is no
// shortage of room, so only a store out of room (here its pool ran dry) asks
// its audit to run early.
TEST(ContextLookup, ASetupRetriesOnlyATakenCallIdAndOnlyAStoreOutOfRoomAsksForAnAudit)
{
    inStore(11, [] {
        int passes = 0;
        sSipAuditHooks hooks;
        hooks.queuePass = [&passes](bool) {
            ++passes;
            return true;
        };
        cSipAuditShmInternal::setHooks(hooks);
        g_sip_time = 1000000;
        int rc = 0;
        if (cSipShmData::getNewContext("taken@setup", rc, false, 0) == nullptr)
            return false;
        struct Case
        {
            const char* what;
            std::vector<std::string> callIds;  // what the source gives, in turn
            bool dryPool;
            const char* created;  // the context's Call-ID (null: none)
            std::size_t asked;
            int audits;
        };
        const Case cases[] = {
            {"a taken Call-ID, then a free one", {"taken@setup", "free@setup"}, false, "free@setup", 2, 0},
            {"a taken Call-ID twice", {"taken@setup", "taken@setup", "spare@setup"}, false, nullptr, 2, 0},
            {"no Call-ID", {"", "spare@setup"}, false, nullptr, 1, 0},
            {"the pool ran dry", {"last@setup", "spare@setup"}, true, nullptr, 1, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            if (c.dryPool)
            {
                for (int i = 0; i < kLookupPerRange; ++i)
                    cSipShmData::getNewContext(("fill-" + std::to_string(i) + "@setup").c_str(), rc, false, 0);
            }
            // Past the interval between two audit requests.
            g_sip_time += 600;
            const int before = passes;
            std::size_t asked = 0;
            cSipContext* ctx = contextCreateForSetup(false, 0, [&](char* buffer, std::size_t size) {
                const std::string& id = c.callIds.at(std::min(asked++, c.callIds.size() - 1));
                std::snprintf(buffer, size, "%s", id.c_str());
                return static_cast<int>(id.size());
            });
            EXPECT_EQ(asked, c.asked);
            EXPECT_EQ(passes - before, c.audits);
            if (c.created == nullptr)
            {
                EXPECT_EQ(ctx, nullptr);
            }
            else
            {
                EXPECT_NE(ctx, nullptr);
                EXPECT_EQ(ctx != nullptr ? std::string(ctx->getCallId()) : std::string(), c.created);
            }
        }
        cSipAuditShmInternal::setHooks(sSipAuditHooks{});
        // The store outlives this process: the next case starts on it empty.
        for (const char* id : {"taken@setup", "free@setup"})
            cSipShmData::freeContextByCallId(id, false, 0);
        for (int i = 0; i < kLookupPerRange; ++i)
            cSipShmData::freeContextByCallId(("fill-" + std::to_string(i) + "@setup").c_str(), false, 0);
        return !::testing::Test::HasFailure();
    });
}

TEST(ContextLookup, OnlyInitialRequestsWithoutToTagCreateAContext)
{
    struct Case
    {
        const char* startLine;
        eSipMsgId id;
        bool toTag;
        bool existingOnly;
        bool created;
    };
    const Case cases[] = {
        {"INVITE sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_INVITE, false, false, true},
        {"REGISTER sip:10.0.0.2 SIP/2.0", SIP_MSG_REGISTER, false, false, true},
        {"NOTIFY sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_NOTIFY, false, false, true},
        {"NOTIFY sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_NOTIFY, true, false, false},
        {"INVITE sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_INVITE, true, false, false},
        {"INVITE sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_INVITE, false, true, false},
        {"ACK sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_ACK, false, false, false},
        {"BYE sip:bob@10.0.0.2 SIP/2.0", SIP_MSG_BYE, false, false, false},
        {"SIP/2.0 200 OK", SIP_MSG_200OK, false, false, false},
    };
    inStore(11, [&] {
        int n = 0;
        for (const Case& c : cases)
        {
            const std::string callId = "call" + std::to_string(n++);
            auto sip = parsed(c.startLine, callId, c.toTag);
            cSipContext* out = reinterpret_cast<cSipContext*>(1);
            bool newCall = !c.created;
            cSipContext* ctx = contextSipGet(sip.get(), c.id, out, newCall, c.existingOnly, true, 77);
            if ((ctx != nullptr) != c.created || out != ctx || newCall != c.created)
            {
                ADD_FAILURE() << c.startLine << " toTag " << c.toTag << " existingOnly " << c.existingOnly;
                return false;
            }
            if (ctx == nullptr)
                continue;
            // The call is traced under the caller's id, and found again.
            if (!ctx->isCallTraced() || std::string(ctx->getCallId()) != callId)
                return false;
            cSipContext* again = nullptr;
            bool secondNew = true;
            if (contextSipGet(sip.get(), c.id, again, secondNew, false, false, 0) != ctx || secondNew)
                return false;
        }
        // No Call-ID: nothing.
        auto noId = parsed("INVITE sip:bob@10.0.0.2 SIP/2.0", "", false);
        cSipContext* out = nullptr;
        bool newCall = true;
        return contextSipGet(noId.get(), SIP_MSG_INVITE, out, newCall, false, false, 0) == nullptr && !newCall &&
               contextSipFind(noId.get(), false, 0) == nullptr;
    });
}

TEST(ContextLookup, FindSearchesBothGroupsGetOnlyTheOwn)
{
    // A call of group 1 (instance 11) ...
    inStore(11, [] {
        auto sip = parsed("INVITE sip:bob@10.0.0.2 SIP/2.0", "lower@call", false);
        cSipContext* out = nullptr;
        bool newCall = false;
        return contextSipGet(sip.get(), SIP_MSG_INVITE, out, newCall, false, false, 0) != nullptr;
    });
    // ... is found from group 2 only by the look-up in both tables.
    inStore(22, [] {
        auto bye = parsed("BYE sip:bob@10.0.0.2 SIP/2.0", "lower@call", true);
        cSipContext* out = nullptr;
        bool newCall = false;
        cSipContext* found = contextSipFind(bye.get(), false, 0);
        return found != nullptr && std::string(found->getCallId()) == "lower@call" &&
               contextSipGet(bye.get(), SIP_MSG_BYE, out, newCall, false, false, 0) == nullptr &&
               contextSipFind(parsed("BYE sip:bob@10.0.0.2 SIP/2.0", "unknown@call", true).get(), false, 0) ==
                   nullptr;
    });
}

TEST(ContextLookup, AFullRangeRefusesTheNewCall)
{
    inStore(11, [] {
        // Fill the range (earlier cases may have left calls in it).
        int rc = 0;
        int filled = 0;
        while (filled <= cSipShmData::contextsPerRange() &&
               cSipShmData::getNewContext(("fill" + std::to_string(filled)).c_str(), rc, false, 0) != nullptr)
            ++filled;
        if (filled > cSipShmData::contextsPerRange())
            return false;
        auto sip = parsed("INVITE sip:bob@10.0.0.2 SIP/2.0", "one@more", false);
        cSipContext* out = nullptr;
        bool newCall = false;
        return contextSipGet(sip.get(), SIP_MSG_INVITE, out, newCall, false, false, 0) == nullptr && newCall &&
               out == nullptr;
    });
}
} // namespace

// The main loop takes the partner node's split-node data from the upgrade
// messaging process into the context of its Call-ID; the same data from any
// other sender writes nothing.
TEST(ContextLookup, SplitNodeDataIsTakenOnlyFromTheUpgradeMessagingProcess)
{
    inStore(11, [] {
        int rc = -1;
        // The store outlives each case's process: give back what an earlier
        // case filled the range with.
        for (int i = 0; i <= cSipShmData::contextsPerRange(); ++i)
            if (cSipContext* old = cSipShmData::findContextByCallId("fill" + std::to_string(i), rc, false))
                cSipShmData::freeContextByIndex(old->getIndex(), false, 0);
        cSipContext* ctx = cSipShmData::getNewContext("split@loop", rc, false, 0);
        if (ctx == nullptr)
            return false;
        std::vector<char> data(sipEncodeDecode::SPLIT_NODE_MSG_SIZE);
        const cSyncHeader h{eDataSplitNodeInfo, eOpContextSync, -1};
        std::memcpy(data.data(), &h, sizeof h);
        char* cursor = data.data() + sizeof h;
        int len = sipEncodeDecode::SPLIT_NODE_MSG_SIZE - static_cast<int>(sizeof h);
        if (sipEncodeDecode::EncodeContextForSplitNode(ctx, cursor, len) ||
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0) != 0)
            return false;
        data.resize(sizeof h + static_cast<std::size_t>(len));
        InterNodeMsg inter;
        inter.setData(data.data(), static_cast<int>(data.size()));
        std::vector<char> body = inter.encode();
        struct Case
        {
            const char* sender;
            bool lands;
        };
        const Case cases[] = {{"mallory", false}, {"", false}, {"smucom2", true}, {"smucom1", true}};
        for (const Case& c : cases)
        {
            VytComMsg_t msg{SMU_INTERNODE_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
            VytComMsgInfo_t info{};
            std::snprintf(info.senderName, sizeof info.senderName, "%s", c.sender);
            int result = 0;
            sipControl.dispatchVytMsg(msg, info, result);
            cSipContext* got = cSipShmData::findContextByCallId("split@loop", rc, false);
            if ((got != nullptr) != c.lands)
            {
                std::fprintf(stderr, "split-node data from '%s' %s\n", c.sender, c.lands ? "lost" : "taken");
                return false;
            }
            if (got != nullptr && (got->m_bits.m_splitNodeFlag != 1 ||
                                   cSipShmData::freeContextByIndex(got->getIndex(), false, 0) != 0))
                return false;
        }
        // A message without data, and one whose data is empty.
        VytComMsg_t none{SMU_INTERNODE_MSG, VYT_COM_MSG_VERSION, 0, nullptr};
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "smucom1");
        int result = 0;
        sipControl.dispatchVytMsg(none, info, result);
        InterNodeMsg empty;
        std::vector<char> emptyBody = empty.encode();
        VytComMsg_t msg{SMU_INTERNODE_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(emptyBody.size()),
                        emptyBody.data()};
        sipControl.dispatchVytMsg(msg, info, result);
        return cSipShmData::findContextByCallId("split@loop", rc, false) == nullptr;
    });
}

namespace
{
// Records the time-outs its call is given.
struct cTimeoutAppl : cSipBaseCallpAppl
{
    int process_event(cSipEvent& event) override
    {
        if (event.m_eventId == cSipEvent::eTimerExpired)
            ++m_timeouts;
        return 0;
    }
    int m_timeouts = 0;
};
} // namespace

// The transaction audit timer reaches process thread 0 as a fast timer and
// is given as a time-out to the owner of the transaction its index names; an
// index of no transaction reaches nobody.
TEST(ContextLookup, TheTransactionAuditTimerReachesTheTransactionsOwner)
{
    std::unique_ptr<cSipTimerTxData> own;
    cSipTimerTxData* const before = pSipTimerTxData;
    if (pSipTimerTxData == nullptr)
    {
        own = std::make_unique<cSipTimerTxData>();
        own->init();
        pSipTimerTxData = own.get();
    }
    cTimeoutAppl owner;
    cSipTransactionBase tx;
    tx.m_key.assign("z9hG4bKaudit-epapp;audit@h;INVITE");
    tx.m_parent.Set(&owner);
    ASSERT_EQ(pSipTimerTxData->insertTransactionList(&tx), 0);
    constexpr int32_t kIndex = 424242;
    pthread_mutex_lock(&TxIndexMapMutex);
    TxIndexMap[kIndex] = tx.m_key.c_str();
    pthread_mutex_unlock(&TxIndexMapMutex);
    auto expire = [](int32_t index) {
        VytTmNotifyMsg note{};
        const int32_t word = static_cast<int32_t>(static_cast<uint32_t>(SIP_TIMER_AUDIT_EPAPP) << 16);
        std::memcpy(note.m_userData, &word, sizeof word);
        std::memcpy(note.m_userData + 4, &index, sizeof index);
        sip_msg_struct_t rec(reinterpret_cast<const char*>(&note), sizeof note, 0, false);
        sipControl.dispatchQueueMessage(0, SIPQ_VYT_FAST_TIMER_MSG, &rec, nullptr, true);
    };
    expire(kIndex);
    EXPECT_EQ(owner.m_timeouts, 1);
    expire(kIndex + 1);
    EXPECT_EQ(owner.m_timeouts, 1) << "an index of no transaction";
    pthread_mutex_lock(&TxIndexMapMutex);
    TxIndexMap.erase(kIndex);
    pthread_mutex_unlock(&TxIndexMapMutex);
    EXPECT_EQ(pSipTimerTxData->freeTransactionByKey(tx.m_key.c_str(), false), 0);
    pSipTimerTxData = before;
}

// The mobile-client answer timer reaches process thread 0 as a fast timer
// and is given to its call's application as a time-out; a timer of a call
// that is gone reaches nobody.
TEST(ContextLookup, TheMobileClientAnswerTimerReachesItsCall)
{
    inStore(11, [] {
        int rc = -1;
        for (int i = 0; i <= cSipShmData::contextsPerRange(); ++i)
            if (cSipContext* old = cSipShmData::findContextByCallId("fill" + std::to_string(i), rc, false))
                cSipShmData::freeContextByIndex(old->getIndex(), false, 0);
        cSipContext* ctx = cSipShmData::getNewContext("mobile@call", rc, false, 0);
        if (ctx == nullptr)
            return false;
        cTimeoutAppl appl;
        ctx->setSipAppl(&appl);
        auto expire = [](int32_t index) {
            VytTmNotifyMsg note{};
            const int32_t word = static_cast<int32_t>(static_cast<uint32_t>(SIP_TIMER_MOBILE_INVITE) << 16);
            std::memcpy(note.m_userData, &word, sizeof word);
            std::memcpy(note.m_userData + 4, &index, sizeof index);
            sip_msg_struct_t rec(reinterpret_cast<const char*>(&note), sizeof note, 0, false);
            sipControl.dispatchQueueMessage(0, SIPQ_VYT_FAST_TIMER_MSG, &rec, nullptr, true);
        };
        expire(ctx->getIndex());
        const bool delivered = appl.m_timeouts == 1;
        const int32_t index = ctx->getIndex();
        ctx->setSipAppl(nullptr);
        cSipShmData::freeContextByIndex(index, false, 0);
        expire(index);
        if (!delivered || appl.m_timeouts != 1)
        {
            std::fprintf(stderr, "time-outs given: %d\n", appl.m_timeouts);
            return false;
        }
        return true;
    });
}
