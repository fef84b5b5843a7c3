// Items of synchronisation messages and the dispatch of received messages.
#include "sipAnswerAfterPartnerCopy.h"
#include "sipContextInfo.h"
#include "sipEpInfo.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipQsigAppl.h"
#include "sipSyncBundle.h"
#include "sipSyncFrame.h"

#include "OpRtt.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
TEST(SyncItemsTest, EncodeStrAndObjRespectTheRoomLeft)
{
    struct sCase
    {
        const char* text;
        int n;
        int remaining;
        int rc;
        std::string item;   // value bytes written
    };
    const sCase cases[] = {
        {"abc", 10, 100, 0, std::string("abc\0", 4)},
        {"abc", 2, 100, 0, std::string("ab\0", 3)},
        {"", 10, 100, 0, std::string(1, '\0')},
        {"abc", 0, 100, 0, std::string(1, '\0')},
        {"abc", 10, 14, 1, ""},   // n + 5 = 15 needed
        {"abc", 10, 15, 0, std::string("abc\0", 4)},
    };
    for (const sCase& c : cases)
    {
        char buf[64] = {};
        char* cursor = buf;
        int remaining = c.remaining;
        int used = 0;
        EXPECT_EQ(sipEncodeDecode::encodeStr(cursor, remaining, c.text, c.n, 77, used), c.rc) << c.text << c.n;
        const int size = c.rc == 0 ? static_cast<int>(c.item.size()) + 4 : 0;
        EXPECT_EQ(cursor - buf, size);
        EXPECT_EQ(used, size);
        EXPECT_EQ(remaining, c.remaining - size);
        if (c.rc == 0)
        {
            sipEncodeDecode::Header h{};
            std::memcpy(&h, buf, sizeof h);
            EXPECT_EQ(h.meTag, 77);
            EXPECT_EQ(h.miLen, static_cast<int16_t>(c.item.size()));
            EXPECT_EQ(std::string(buf + 4, c.item.size()), c.item);
        }
    }
    char buf[16];
    char* cursor = buf;
    int used = 0;
    int remaining = 8;
    const int32_t value = 0x01020304;
    EXPECT_EQ(sipEncodeDecode::encodeObj(cursor, remaining, &value, 4, 5, used), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(used, 8);
    remaining = 7;
    EXPECT_EQ(sipEncodeDecode::encodeObj(cursor, remaining, &value, 4, 5, used), 1);
    EXPECT_EQ(remaining, 7);
    EXPECT_EQ(used, 8);
    EXPECT_EQ(cursor, buf + 8);
    // Without a value the item's bytes are reserved and left as they are.
    char reserved[12];
    std::memset(reserved, 0x5A, sizeof reserved);
    char* at = reserved;
    int room = static_cast<int>(sizeof reserved);
    int taken = 0;
    EXPECT_EQ(sipEncodeDecode::encodeObj(at, room, nullptr, 6, 9, taken), 0);
    EXPECT_EQ(at, reserved + 10);
    EXPECT_EQ(room, 2);
    EXPECT_EQ(taken, 10);
    sipEncodeDecode::Header head{};
    std::memcpy(&head, reserved, sizeof head);
    EXPECT_EQ(head.meTag, 9);
    EXPECT_EQ(head.miLen, 6);
    EXPECT_EQ(std::string(reserved + 4, 8), std::string(8, '\x5A'));
    remaining = 100;
    EXPECT_EQ(sipEncodeDecode::encodeObj(cursor, remaining, &value, -1, 5, used), 1);
    EXPECT_EQ(sipEncodeDecode::encodeStr(cursor, remaining, nullptr, 3, 5, used), 0);
    EXPECT_EQ(remaining, 100);
}

TEST(SyncItemsTest, DecodeStrAlwaysFitsAndEnds)
{
    char dest[4];
    sipEncodeDecode::decodeStr(dest, "ab", 3, sizeof dest);
    EXPECT_STREQ(dest, "ab");
    sipEncodeDecode::decodeStr(dest, "abcdefg", 8, sizeof dest);
    EXPECT_STREQ(dest, "abc");
    sipEncodeDecode::decodeStr(dest, "abc", 0, sizeof dest);
    EXPECT_STREQ(dest, "");
}

struct sSeen
{
    int32_t type;
    int32_t operation;
    std::string items;
};
std::vector<sSeen> gSeen;
void record(const cSyncHeader& h, const char* items, int len)
{
    gSeen.push_back({h.meDataType, h.meOperation, std::string(items, static_cast<std::size_t>(len))});
}

std::string message(int32_t type, int32_t op, int32_t count, const std::string& items = "")
{
    const cSyncHeader h{type, op, count};
    return std::string(reinterpret_cast<const char*>(&h), sizeof h) + items;
}

TEST(SyncDispatchTest, MessagesReachTheirDecodersOnly)
{
    gSeen.clear();
    for (int32_t type = 2; type < SIP_SYNC_NUM_DATA_TYPES; ++type)
        ASSERT_TRUE(sipEncodeDecode::setSyncHandler(type, record));
    EXPECT_FALSE(sipEncodeDecode::setSyncHandler(eDataPoll, record));
    EXPECT_FALSE(sipEncodeDecode::setSyncHandler(24, record));
    for (int32_t type : {6, 9, 21, 22})
        sipEncodeDecode::setSyncHandler(type, nullptr);

    const std::string ctx = message(eDataContext, eOpContextSync, -1, "items");
    sipEncodeDecode::handleSyncMsg(ctx.data(), static_cast<int>(ctx.size()));
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].type, eDataContext);
    EXPECT_EQ(gSeen[0].items, "items");

    // Short, unknown and unhandled types reach nobody.
    const std::string shortMsg = message(eDataContext, 0, 0).substr(0, 11);
    sipEncodeDecode::handleSyncMsg(shortMsg.data(), 11);
    for (int32_t type : {6, 9, 21, 22, 24, -3})
    {
        const std::string m = message(type, 0, 0, "x");
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    }
    EXPECT_EQ(gSeen.size(), 1u);
}

std::string traceFileText()
{
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Each data type with a decoder names what it received in the trace (the
// record messages with their operation, the split-node message with the
// bytes after its header) before its decoder runs.
TEST(SyncDispatchTest, EachReceivedTypeIsNamedInTheTrace)
{
    struct sCase
    {
        int32_t type;
        int32_t op;
        const char* line;
    };
    const sCase cases[] = {
        {eDataSyncRequestAck, 0, "] INFO: handleSyncMsg: BULK Sync Request Ack\n"},
        {eDataSyncComplete, 0, "] INFO: handleSyncMsg: BULK Sync Complete\n"},
        {eDataSyncCompleteAck, 0, "] INFO: handleSyncMsg: BULK Sync Complete Ack\n"},
        {eDataContext, eOpContextSync, "] INFO: handleSyncMsg: Context Sync Request\n"},
        {eDataLineApp, 1, "] INFO: handleSyncMsg: Line App Sync Request\n"},
        {eDataE911Appl, eOpNone, "] E911 Subscription and Dialog Data Sync Request\n"},
        {eDataEndPoint, 27, "] handleSyncMsg: Endpoint Data Sync Request operation = 27\n"},
        {eDataToggleApp, 22, "] MLHG Toggle Data Sync Request\n"},
        {eDataLConfApp, 25, "] LConf Data Sync Request\n"},
        {eDataEndPointHost, 34, "] handleSyncMsg: Endpoint Host Sync Request operation = 34\n"},
        {eDataSplitNodeInfo, eOpContextSync, "] FRN1584: INFO: handleSyncMsg: Split Node Info Sync Request\n"},
        {eDataSplitNodeInfo, eOpContextSync, "] piLen after syncHdr: [5]\n"},
        {eDataNNIAppl, 35, "] INFO: handleSyncMsg: NNI App Sync Request\n"},
        {eDataSubscribeNotifyAppl, 37, "] SubscribeNotify Data Sync Request\n"},
    };
    for (const sCase& c : cases)
        ASSERT_TRUE(sipEncodeDecode::setSyncHandler(c.type, record));
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    for (const sCase& c : cases)
    {
        gSeen.clear();
        const std::size_t from = traceFileText().size();
        const std::string m = message(c.type, c.op, -1, "items");
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
        EXPECT_EQ(gSeen.size(), 1u) << c.type;
        const std::string lines = traceFileText().substr(from);
        EXPECT_NE(lines.find(c.line), std::string::npos) << "no '" << c.line << "' in\n" << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// What is dropped says why in the error trace: a message shorter than its
// header, a data type nothing reads (with the type), and a bulk request
// before start-up has completed.
TEST(SyncDispatchTest, DroppedMessagesAreNamedInTheErrorTrace)
{
    for (int32_t type : {6, 9})
        sipEncodeDecode::setSyncHandler(type, nullptr);
    struct
    {
        std::string msg;
        const char* line;
    } const cases[] = {
        {message(eDataPoll, eOpNone, 0).substr(0, 11),
         "] handleSyncMsg: Not enough data in message to decode - len = 11\n"},
        {message(6, 0, 0, "x"), "] handleSyncMsg: Unrecognized sync request (6)\n"},
        {message(9, 0, 0), "] handleSyncMsg: Unrecognized sync request (9)\n"},
        {message(25, 0, 0), "] handleSyncMsg: Unrecognized sync request (25)\n"},
        {message(eDataSyncRequest, eOpSendContextData, 3),
         "] handleSyncMsg: Dropping BULK Sync request because we are not yet initialized\n"},
    };
    sipEncodeDecode::setInitComplete(false);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    for (const auto& c : cases)
    {
        const std::size_t from = traceFileText().size();
        sipEncodeDecode::handleSyncMsg(c.msg.data(), static_cast<int>(c.msg.size()));
        const std::string lines = traceFileText().substr(from);
        EXPECT_NE(lines.find(c.line), std::string::npos) << "no '" << c.line << "' in\n" << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipEncodeDecode::setInitComplete(true);
}

TEST(SyncDispatchTest, PollsAndBulkRequestsAreAnswered)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);   // not started: answers stay queued
    gSeen.clear();
    sipEncodeDecode::setSyncHandler(eDataSyncRequest, record);
    const std::string poll = message(eDataPoll, eOpNone, 0);
    ASSERT_EQ(poll.size(), 12u);
    sipEncodeDecode::handleSyncMsg(poll.data(), 12);
    EXPECT_EQ(link.queued(), 1u);

    // Before start-up has completed a bulk request gets no answer.
    const std::string bulk = message(eDataSyncRequest, eOpSendContextData, 7);
    sipEncodeDecode::setInitComplete(false);
    sipEncodeDecode::handleSyncMsg(bulk.data(), 12);
    EXPECT_EQ(link.queued(), 1u);
    EXPECT_TRUE(gSeen.empty());
    sipEncodeDecode::setInitComplete(true);
    sipEncodeDecode::handleSyncMsg(bulk.data(), 12);
    EXPECT_EQ(link.queued(), 2u);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].operation, eOpSendContextData);
}

// The check sent behind a call's copy is answered at once with the same
// index and Call-ID (the answer the caller's 200 waits for); a check whose
// Call-ID is empty, unterminated or longer than a context keeps gets none,
// and an answer about a call whose 200 is held nowhere here is dropped.
TEST(SyncDispatchTest, ACallCopyCheckIsAnsweredWithItsIndexAndCallId)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);   // not started: answers stay queued
    sipRegisterPartnerCopyCheck();
    const std::string callId("call-7@192.0.2.1\0", 17);
    const std::string check = message(eDataCallCopyCheck, eOpNone, 4711, callId);
    sipEncodeDecode::handleSyncMsg(check.data(), static_cast<int>(check.size()));
    std::string answer;
    ASSERT_TRUE(link.takeQueued(answer));
    EXPECT_EQ(answer, message(eDataCallCopyHeld, eOpNone, 4711, callId));
    EXPECT_EQ(link.queued(), 0u);

    const struct
    {
        const char* name;
        std::string items;
    } refused[] = {
        {"no Call-ID", ""},
        {"an empty Call-ID", std::string(1, '\0')},
        {"no terminating zero", "call-7@192.0.2.1"},
        {"a Call-ID longer than a context keeps", std::string(SIP_CALLID_MAX + 1, 'c') + std::string(1, '\0')},
    };
    for (const auto& r : refused)
    {
        const std::string m = message(eDataCallCopyCheck, eOpNone, 1, r.items);
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
        EXPECT_EQ(link.queued(), 0u) << r.name;
    }
    sipEncodeDecode::handleSyncMsg(answer.data(), static_cast<int>(answer.size()));
    EXPECT_EQ(link.queued(), 0u);
    EXPECT_EQ(sipInviteOksHeld(), 0u);
}

// What one message's handling queues for the partner at normal priority
// leaves as one message when the handling ends (a nested scope adds to the
// outer one); a high-priority message goes at once. The partner applies
// the messages of a bundle in their order.
TEST(SyncBundleTest, TheCopiesOfOneHandlingLeaveAsOneMessage)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);   // not started: the messages stay queued
    auto queue = [](const std::string& m, bool high) {
        char* bytes = static_cast<char*>(std::malloc(m.size()));
        std::memcpy(bytes, m.data(), m.size());
        sipEncodeDecode::addToSyncQueue(bytes, static_cast<int>(m.size()), high);
    };
    const std::string context = message(eDataContext, eOpContextSync, -1, "context");
    const std::string appl = message(eDataCallAppl, eOpSendSipCallApplData, 0, "application");
    const std::string dialog = message(eDataCallAppl, eOpSendDialogData, 0, "dialog");
    const std::string poll = message(eDataPoll, eOpNone, 0);
    {
        cSipSyncBundleScope handling;
        queue(context, false);
        {
            cSipSyncBundleScope inner;
            queue(appl, false);
        }
        EXPECT_EQ(link.queued(), 0u) << "an inner scope's end sends nothing";
        queue(poll, true);
        queue(dialog, false);
        EXPECT_EQ(link.queued(), 1u) << "only the poll leaves before the handling ends";
        EXPECT_EQ(sipSyncBundleHeld(), 3u);
    }
    EXPECT_EQ(sipSyncBundleHeld(), 0u);
    std::string m;
    ASSERT_TRUE(link.takeQueued(m));
    EXPECT_EQ(m, poll);
    std::string bundle;
    ASSERT_TRUE(link.takeQueued(bundle));
    EXPECT_EQ(link.queued(), 0u);
    cSyncHeader h{};
    std::memcpy(&h, bundle.data(), sizeof h);
    EXPECT_EQ(h.meDataType, eDataBundle);
    EXPECT_EQ(h.miCount, 3);

    gSeen.clear();
    ASSERT_TRUE(sipEncodeDecode::setSyncHandler(eDataContext, record));
    ASSERT_TRUE(sipEncodeDecode::setSyncHandler(eDataCallAppl, record));
    sipEncodeDecode::handleSyncMsg(bundle.data(), static_cast<int>(bundle.size()));
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].items, "context");
    EXPECT_EQ(gSeen[1].items, "application");
    EXPECT_EQ(gSeen[2].operation, eOpSendDialogData);
    EXPECT_EQ(gSeen[2].items, "dialog");

    // One message alone goes as it is; without a scope nothing waits.
    {
        cSipSyncBundleScope handling;
        queue(context, false);
    }
    ASSERT_TRUE(link.takeQueued(m));
    EXPECT_EQ(m, context);
    queue(appl, false);
    EXPECT_EQ(link.queued(), 1u);
    while (link.takeQueued(m))
    {
    }
}

// Held messages fill bundles up to the largest message of the link, in
// their order; one too long to share a bundle with its neighbours goes
// alone.
TEST(SyncBundleTest, BundlesStayWithinTheLinksLargestMessage)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);
    const std::size_t big = 30000;
    const std::size_t sizes[] = {big, big, 100, big, SIP_SYNC_MAX_MSG - 12, 50};
    {
        cSipSyncBundleScope handling;
        int n = 0;
        for (const std::size_t size : sizes)
        {
            const std::string m = message(eDataContext, eOpContextSync, n++, std::string(size - 12, 'x'));
            char* bytes = static_cast<char*>(std::malloc(m.size()));
            std::memcpy(bytes, m.data(), m.size());
            sipEncodeDecode::addToSyncQueue(bytes, static_cast<int>(m.size()), false);
        }
    }
    // Counts read back: a bundle names its messages, a lone one its own count.
    std::vector<std::vector<int32_t>> queued;
    std::string m;
    while (link.takeQueued(m))
    {
        EXPECT_LE(m.size(), SIP_SYNC_MAX_MSG);
        cSyncHeader h{};
        std::memcpy(&h, m.data(), sizeof h);
        std::vector<int32_t> counts;
        if (h.meDataType != eDataBundle)
            counts.push_back(h.miCount);
        else
            EXPECT_TRUE(sipSyncBundleRead(h.miCount, m.data() + sizeof h, static_cast<int>(m.size() - sizeof h),
                                          [&](const char* one, int) {
                                              cSyncHeader inner{};
                                              std::memcpy(&inner, one, sizeof inner);
                                              counts.push_back(inner.miCount);
                                          }));
        queued.push_back(counts);
    }
    EXPECT_EQ(queued, (std::vector<std::vector<int32_t>>{{0, 1, 2}, {3}, {4}, {5}}));
}

// A received bundle is checked whole before any of its messages is
// applied: one that does not read whole applies none.
TEST(SyncBundleTest, ABundleThatDoesNotReadWholeAppliesNothing)
{
    auto length = [](int32_t n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); };
    const std::string one = message(eDataContext, eOpContextSync, -1, "one");
    const std::string two = message(eDataContext, eOpContextSync, -1, "two");
    const std::string body = length(static_cast<int32_t>(one.size())) + one + length(static_cast<int32_t>(two.size())) + two;
    const std::string inner = message(eDataBundle, eOpNone, 1, length(static_cast<int32_t>(one.size())) + one);
    const struct
    {
        const char* what;
        std::string bundle;
        std::size_t applied;
    } cases[] = {
        {"whole", message(eDataBundle, eOpNone, 2, body), 2},
        {"cut in its last message", message(eDataBundle, eOpNone, 2, body.substr(0, body.size() - 1)), 0},
        {"cut in a length", message(eDataBundle, eOpNone, 2, body + length(40).substr(0, 2)), 0},
        {"a length past the end", message(eDataBundle, eOpNone, 3, body + length(40) + one), 0},
        {"a message shorter than a header", message(eDataBundle, eOpNone, 3, body + length(4) + "abcd"), 0},
        {"a negative length", message(eDataBundle, eOpNone, 3, body + length(-12) + one), 0},
        {"more messages than counted", message(eDataBundle, eOpNone, 1, body), 0},
        {"fewer messages than counted", message(eDataBundle, eOpNone, 3, body), 0},
        {"a bundle inside", message(eDataBundle, eOpNone, 2, length(static_cast<int32_t>(inner.size())) + inner +
                                                              length(static_cast<int32_t>(one.size())) + one),
         0},
        {"empty", message(eDataBundle, eOpNone, 0), 0},
    };
    ASSERT_TRUE(sipEncodeDecode::setSyncHandler(eDataContext, record));
    for (const auto& c : cases)
    {
        gSeen.clear();
        // Copied to a buffer of its own size: a read beyond it is seen by
        // the sanitizers.
        std::vector<char> bytes(c.bundle.begin(), c.bundle.end());
        sipEncodeDecode::handleSyncMsg(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(gSeen.size(), c.applied) << c.what;
    }
}
} // namespace

// The partner's QSIG application messages (data type 14): the key is read
// item by item and never beyond the bytes; an item that runs past them, a
// negative length or a missing key item gives none.
TEST(SyncDispatchTest, QsigApplicationMessagesAreReadWithinTheirBytes)
{
    // Text values carry their terminating zero, as the encoder writes them.
    auto item = [](int16_t tag, const std::string& value) {
        const sipEncodeDecode::Header h{tag, static_cast<int16_t>(value.size())};
        return std::string(reinterpret_cast<const char*>(&h), sizeof h) + value;
    };
    auto rawHead = [](int16_t tag, int16_t len) {
        const sipEncodeDecode::Header h{tag, len};
        return std::string(reinterpret_cast<const char*>(&h), sizeof h);
    };
    const std::string longKey(200, 'k');
    struct sCase
    {
        const char* what;
        std::string items;
        bool found;
        std::string key;
        // What the dialog message decoder answers: 1 when the message
        // cannot be used, 0 when it names no application (no key item).
        int dialogResult;
    } cases[] = {
        {"key first", item(10800, std::string("call-1@host") + '\0'), true, "call-1@host", 1},
        {"second key before it", item(10809, "nwcpu") + item(10800, std::string("call-2") + '\0'), true, "call-2", 1},
        {"key cut to 128", item(10800, longKey + '\0'), true, longKey.substr(0, 128), 1},
        {"no key item", item(10802, "ab") + item(10809, "x"), false, "", 0},
        {"item past the end", rawHead(10809, 40) + "short", false, "", 1},
        {"negative length", rawHead(10809, -4) + item(10800, "call-3"), false, "", 1},
        {"key past the end", rawHead(10800, 10) + "abc", false, "", 1},
        {"half a head", std::string("\x30", 1), false, "", 0},
        {"nothing", "", false, "", 0},
    };
    for (const sCase& c : cases)
    {
        // The bytes are copied to a buffer of their own size, so that a read
        // beyond them is seen by the sanitizers.
        std::vector<char> bytes(c.items.begin(), c.items.end());
        char key[129] = {};
        EXPECT_EQ(cSipQsigAppl::syncKeyOf(bytes.data(), static_cast<int>(bytes.size()), key), c.found) << c.what;
        if (c.found)
        {
            EXPECT_EQ(std::string(key), c.key) << c.what;
        }
        // This process has no store: nothing can be applied.
        EXPECT_EQ(cSipQsigAppl::decodeSipQsigAppl(bytes.data(), static_cast<int>(bytes.size()), 14), 1) << c.what;
        EXPECT_EQ(cSipQsigAppl::decodeSipQsigApplDialogList(bytes.data(), static_cast<int>(bytes.size()), 4),
                  c.dialogResult)
            << c.what;
    }
}

// A change of a session counter goes to the partner as the operation of its
// counter and direction, with the key item alone after the header; a
// counter outside the four keeps the operation none.
TEST(SyncDispatchTest, ASessionCounterChangeIsQueuedWithItsOperation)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);   // not started: the messages stay queued
    const std::string key = "10.0.0.1:5060";
    std::string keyItem(4, '\0');
    const sipEncodeDecode::Header item{sipEncodeDecode::eTagIncDecSessionCounter, static_cast<int16_t>(key.size())};
    std::memcpy(keyItem.data(), &item, sizeof item);
    keyItem += key;
    const struct
    {
        int32_t counter;
        int32_t direction;
        int32_t operation;
    } cases[] = {
        {eOrigNode1, eCounterIncrement, 26}, {eOrigNode2, eCounterIncrement, 27},
        {eOrigNode1, eCounterDecrement, 28}, {eOrigNode2, eCounterDecrement, 29},
        {eTermNode1, eCounterIncrement, 30}, {eTermNode2, eCounterIncrement, 31},
        {eTermNode1, eCounterDecrement, 32}, {eTermNode2, eCounterDecrement, 33},
        {4, eCounterIncrement, eOpNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(sipEncodeDecode::updateSessionCounterOnOtherNode(key.c_str(), c.counter, c.direction), 0);
        std::string sent;
        ASSERT_TRUE(link.takeQueued(sent));
        EXPECT_EQ(sent, message(eDataEndPoint, c.operation, -1, keyItem));
        EXPECT_EQ(link.queued(), 0u);
    }
}
