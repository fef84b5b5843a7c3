// The trace lines of a call context's partner copy: which lines are the
// synchronisation's own (facility SIP_SYNC, never in the call's trace), and
// which are filed under the result category.
#include "OpRtt.h"
#include "sipCapturingCallStore.h"
#include "sipContextInfo.h"
#include "sipSyncItem.h"
#include "sipSyncTrace.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<int, std::string>> gLines;

void keepLine(int facility, const char* text)
{
    gLines.emplace_back(facility, text);
}

// The lines written while run runs, with their category.
std::vector<std::pair<int, std::string>> linesOf(const std::function<void()>& run)
{
    gLines.clear();
    OpRttSetCallTraceObserver(keepLine);
    run();
    OpRttSetCallTraceObserver(nullptr);
    return std::move(gLines);
}

const std::pair<int, std::string>* findLine(const std::vector<std::pair<int, std::string>>& lines,
                                            const std::string& text)
{
    for (const auto& line : lines)
        if (line.second.find(text) != std::string::npos)
            return &line;
    return nullptr;
}

// A completed call under its own trace, with a short Call-ID.
void completedCall(cSipContext& ctx, std::size_t callIdLen = 10)
{
    ctx.setCallId(std::string(callIdLen, 'c'));
    ctx.m_state = eCompleted;
    ctx.setCallTrace(true, 0x4711);
}

std::vector<char> fullEncoding(const cSipContext& ctx)
{
    std::vector<char> buf(25000);
    char* cursor = buf.data();
    int len = static_cast<int>(buf.size());
    EXPECT_FALSE(ctx.encode(cursor, len));
    buf.resize(static_cast<std::size_t>(len));
    return buf;
}

void freeSent(cCapturingCallStore& store)
{
    for (auto& m : store.m_msgs)
        std::free(m.first);
    store.m_msgs.clear();
}

// A store whose partner link may be made unable to send.
class cSwitchableStore : public cCapturingCallStore
{
public:
    bool isAbleToSend() override { return m_canSend; }
    bool m_canSend = true;
};

// A call that was answered and now completes: the change that copies the
// call to the partner node.
void completeAnsweredCall(bool sendToPartner)
{
    cSipContext ctx;
    completedCall(ctx);
    ctx.m_state = eSuccess;
    ctx.setCallState(eCompleted, sendToPartner);
}

struct sSyncLineCase
{
    const char* name;
    std::function<void(cSwitchableStore&)> run;
    const char* text;
};

const std::vector<sSyncLineCase>& syncLineCases()
{
    static const std::vector<sSyncLineCase> cases = {
        {"full encoding's flag group",
         [](cCapturingCallStore&) {
             cSipContext ctx;
             completedCall(ctx);
             fullEncoding(ctx);
         },
         "] Encoding Contextbits"},
        {"reservation form's flag group",
         [](cCapturingCallStore&) {
             cSipContext ctx;
             completedCall(ctx);
             std::vector<char> buf(252);
             char* cursor = buf.data();
             int len = static_cast<int>(buf.size());
             EXPECT_FALSE(ctx.encodeRmContextData(cursor, len));
         },
         "] Encoding Contextbits"},
        {"decoder's byte count",
         [](cCapturingCallStore&) {
             cSipContext ctx;
             completedCall(ctx);
             const std::vector<char> bytes = fullEncoding(ctx);
             cSipContext copy;
             copy.setCallTrace(true, 0x4712);
             copy.decode(bytes.data(), static_cast<int>(bytes.size()));
         },
         "] bytes to be decoded in cSipContext = "},
        {"decoder's unknown tag",
         [](cCapturingCallStore&) {
             char bytes[16];
             cSyncItemWriter w(bytes, sizeof bytes);
             w.obj(9999, int32_t{7});
             w.end();
             cSipContext copy;
             copy.setCallTrace(true, 0x4712);
             copy.decode(bytes, w.written());
         },
         "] received unknown tag 9999 hdr.miLen 4 piLen 12"},
        {"reservation form not sent before completion",
         [](cCapturingCallStore&) {
             cSipContext ctx;
             completedCall(ctx);
             ctx.m_state = eCalling;
             EXPECT_EQ(ctx.syncRmContextData("test"), 0);
         },
         ") < SIP_STATE_COMPLETED or equal to SIP_STATE_TERMINATED - Don't sync RM data."},
        {"completion while the partner link cannot send",
         [](cSwitchableStore& store) {
             store.m_canSend = false;
             completeAnsweredCall(true);
             store.m_canSend = true;
         },
         "] --------------------Remote Node is not Ready to send info."},
        {"completion its caller does not copy", [](cSwitchableStore&) { completeAnsweredCall(false); },
         "] Data are not synced to other side"},
    };
    return cases;
}
}  // namespace

// The synchronisation's own lines are written under facility SIP_SYNC by
// its flags alone: every flag of facility SIP and the call's own trace do
// not bring them, the SIP_SYNC flags do with those of SIP off.
TEST(SipContextSyncTrace, SynchronisationLinesAreUnderTheSyncFacility)
{
    cSwitchableStore store;
    for (const sSyncLineCase& c : syncLineCases())
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), ~0U);
        OpRttSetFacilityMask(sipSyncTraceId(), 0);
        const auto underSip = linesOf([&] { c.run(store); });
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetFacilityMask(sipSyncTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const auto underSync = linesOf([&] { c.run(store); });
        OpRttSetFacilityMask(sipSyncTraceId(), 0);
        freeSent(store);
        EXPECT_EQ(findLine(underSip, c.text), nullptr) << c.text;
        EXPECT_NE(findLine(underSync, c.text), nullptr) << c.text;
    }
}

// The outcome lines of the partner copy (a message refused on receipt, a
// reservation form that could not be built or was queued) are filed under
// the result category; the line naming the caller stays a process line.
TEST(SipContextSyncTrace, PartnerCopyOutcomesAreFiledUnderTheResultCategory)
{
    cCapturingCallStore store;
    struct
    {
        const char* name;
        std::function<void()> run;
        const char* text;
        int facility;
    } const cases[] = {
        {"invalid tag from the partner",
         [] {
             char bytes[16];
             cSyncItemWriter w(bytes, sizeof bytes);
             w.obj(0, int32_t{7});
             w.end();
             cSipContext copy;
             bool failed = false;
             EXPECT_EQ(copy.decode(bytes, w.written(), &failed), 0);
             EXPECT_TRUE(failed);
         },
         "] Sync message from partner node will be ignored: invalid tag (0) or length (4) value.",
         SIP_TRACE_FACILITY_RESULT},
        {"reservation form too long",
         [] {
             cSipContext ctx;
             completedCall(ctx, 128);
             EXPECT_EQ(ctx.syncRmContextData("test"), 1);
         },
         "] encodeRmContextData (..) returned error.", SIP_TRACE_FACILITY_RESULT},
        {"reservation form queued",
         [] {
             cSipContext ctx;
             completedCall(ctx);
             EXPECT_EQ(ctx.syncRmContextData("test"), 0);
         },
         "] Adding SyncMsg of len ", SIP_TRACE_FACILITY_RESULT},
        {"reservation form's caller",
         [] {
             cSipContext ctx;
             completedCall(ctx);
             EXPECT_EQ(ctx.syncRmContextData("test"), 0);
         },
         "] Call state >= SIP_STATE_COMPLETED. Called from: test, Res. Id: ", SIP_TRACE_FACILITY_SIP},
        {"call state change",
         [] {
             cSipContext ctx;
             completedCall(ctx);
             ctx.m_state = eCalling;
             ctx.setCallState(eProceeding, true);
         },
         "] *** CHANGING CONTEXT CALL STATE from '(1024)Calling' to '(2048)Proceeding' ***",
         SIP_TRACE_FACILITY_RESULT},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto lines = linesOf(c.run);
        freeSent(store);
        const auto* line = findLine(lines, c.text);
        ASSERT_NE(line, nullptr) << c.text;
        EXPECT_EQ(line->first, c.facility) << line->second;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}
