// Post-dial digits: stored per call, sent by their timer as a GenerateDigits
// request through the parser and sequence stages, dropped when the call
// ends first.
#include "CstaDataFlowManager.h"
#include "CstaParser.h"
#include "CstaPostDialDigits.h"
#include "CstaTimers.h"
#include "CtigateServiceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr const char* PDD_SELF = "ctipostdialtest";
// Compared as text after a round trip through the binary call id, so it is written as the code
// writes it back: full length, leading zeros, capital letters.
constexpr const char* PDD_CALL_ID = "00000000000000000000000000ABCDEF";

// What the sequence stage received.
struct sPddSequenced
{
    std::string name;
    std::string device;
    std::string ond;
    std::string callId;
    std::string digits;
    std::string invokeId;
    int32_t connHandle = 0;
    int32_t msgType = 0;
};

// The real parser stage, and a sequence stage that records.
class cPddStages : public cCstaStageSet
{
public:
    void parser(cMessage& m, const VytComMsg_t& platform, const char* sender) override
    {
        ++m_parsed;
        m_parser.messageHandler(m, const_cast<VytComMsg_t*>(&platform), sender);
    }
    void sequence(cMessage& m) override
    {
        const tsMessageWrapper* w = WrapperOf(m);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->m_element, nullptr);
        sPddSequenced s;
        s.name = w->m_element->GetName();
        w->m_element->GetData("connectionToSendDigits/deviceID", s.device);
        // ond is an attribute of deviceID and not an element of its own, so it is read from the
        // node; a call without one reads as an empty text.
        s.ond = w->m_element->GetNode("connectionToSendDigits/deviceID").attribute("ond").value();
        w->m_element->GetData("connectionToSendDigits/callID", s.callId);
        w->m_element->GetData("charactersToSend", s.digits);
        s.invokeId = w->m_invokeId;
        s.connHandle = w->m_connHandle;
        s.msgType = w->m_msgType;
        m_sequenced.push_back(s);
    }
    int m_parsed = 0;
    std::vector<sPddSequenced> m_sequenced;

private:
    cParserThread m_parser;
};

// Runs the post-dial digits against real call contexts and timers, while m_stages takes the place
// of the message stages. The stored digits and the stage set outlive the test object, so TearDown
// has to take back what a test left.
class CstaPostDialDigits : public cCtigateServiceFixture
{
protected:
    CstaPostDialDigits() : cCtigateServiceFixture(PDD_SELF) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        cstaControl.m_logicalName = PDD_SELF;
        cDataFlowManager::getInstance()->SetStageSet(&m_stages);
    }
    void TearDown() override
    {
        // The data flow manager holds a pointer to a member of this object, so it is cleared
        // before the object goes away.
        cDataFlowManager::getInstance()->SetStageSet(nullptr);
        // Digits left under an id would win over those a later test stores under it, because the
        // first ones stored are kept.
        for (const std::string& id : m_contexts)
            RemovePostDialDigits(id.c_str());
        cCtigateServiceFixture::TearDown();
    }
    // A call of 2001 for the application on connection APP.
    std::string call(const char* ond)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "2001");
        std::snprintf(c.m_onsDevice, sizeof c.m_onsDevice, "%s", ond);
        c.m_connHdl = APP;
        cCstaCallContext::reportedCallIdStringToBin(PDD_CALL_ID, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        // The context goes in without an id, so the id can be read only after the store call; it
        // is noted for the clean-up in TearDown.
        m_contexts.emplace_back(c.m_cstaCtxId);
        return c.m_cstaCtxId;
    }
    static std::string invokeIdOf(const std::string& ctx)
    {
        // Four characters and the terminator; an empty text means that the context has no invoke
        // id in use.
        char id[5] = {};
        EXPECT_EQ(cCstaCallContext::getInvokeID(ctx.c_str(), id), 0);
        return id;
    }
    static bool hasTimer(const std::string& ctx)
    {
        VytTmTimerId t{};
        const VytTmTimerId none{};
        // A successful read is not enough: an id of zero bytes means that the context has no
        // timer.
        return cCstaCallContext::getTimerId(ctx.c_str(), t) == 0 && std::memcmp(&t, &none, sizeof t) != 0;
    }
    // Waits for the next timer expiry of this process and hands it on.
    static bool expire()
    {
        VytComMsg_t m{};
        VytComMsgInfo_t info{};
        // Only timer expiries are asked for, so other messages are not mistaken for one; the wait
        // is bounded so that a timer that never fires fails the test and does not hang it.
        if (VytComReceiveMessage(&m, &info, VYT_COM_WAIT, 10000, VYT_MSG_TM_NOTIFY_TIMER) != VytSuccess)
            return false;
        CstaHandleTimerExpiry(m.data, m.length);
        std::free(m.data);
        return true;
    }

    cPddStages m_stages;
    std::vector<std::string> m_contexts;
};
} // namespace

TEST_F(CstaPostDialDigits, TheTimerSendsTheDigitsIntoTheCallAsAGenerateDigitsRequest)
{
    const std::string ctx = call("sip:6001@example.com");
    AddPostDialDigits(ctx.c_str(), "12,34");
    // The digits must be stored first: a context without digits gets no timer.
    ASSERT_TRUE(CreatePostDialDigitsTimer(1, ctx.c_str()));
    EXPECT_TRUE(hasTimer(ctx));
    // The request the timer makes has no application waiting for its answer.
    EXPECT_EQ(invokeIdOf(ctx), "9999");
    ASSERT_TRUE(expire());
    ASSERT_EQ(m_stages.m_sequenced.size(), 1u);
    const sPddSequenced& s = m_stages.m_sequenced[0];
    EXPECT_EQ(s.name, "GenerateDigits");
    EXPECT_EQ(s.msgType, GetCSTATags().GetIdFromString("GenerateDigits"));
    EXPECT_EQ(s.device, "2001");
    EXPECT_EQ(s.ond, "sip:6001@example.com");
    EXPECT_EQ(s.callId, PDD_CALL_ID);
    EXPECT_EQ(s.digits, "12,34");
    EXPECT_EQ(s.invokeId, "9999");
    EXPECT_EQ(s.connHandle, APP);
    // Sent once: the digits are gone, the call's invoke id is free again.
    EXPECT_EQ(CstaPostDialDigitsOf(ctx.c_str()), "");
    EXPECT_EQ(invokeIdOf(ctx), "");
    // A second expiry finds no digits and must not send again: the count stays at 1.
    PostDialDigitsTimeout(ctx.c_str());
    EXPECT_EQ(m_stages.m_sequenced.size(), 1u);
}

TEST_F(CstaPostDialDigits, ACallWithoutOneNumberDeviceNamesItsDeviceAlone)
{
    const std::string ctx = call("");
    AddPostDialDigits(ctx.c_str(), "5");
    // Called directly, without a timer: sending depends on the stored digits and the context, not
    // on a timer having been made.
    PostDialDigitsTimeout(ctx.c_str());
    ASSERT_EQ(m_stages.m_sequenced.size(), 1u);
    EXPECT_EQ(m_stages.m_sequenced[0].device, "2001");
    EXPECT_EQ(m_stages.m_sequenced[0].ond, "");
}

TEST_F(CstaPostDialDigits, DigitsStoredTwiceKeepTheFirst)
{
    const std::string ctx = call("");
    AddPostDialDigits(ctx.c_str(), "111");
    AddPostDialDigits(ctx.c_str(), "222");
    EXPECT_EQ(CstaPostDialDigitsOf(ctx.c_str()), "111");
    PostDialDigitsTimeout(ctx.c_str());
    ASSERT_EQ(m_stages.m_sequenced.size(), 1u);
    EXPECT_EQ(m_stages.m_sequenced[0].digits, "111");
}

TEST_F(CstaPostDialDigits, ACallWithoutDigitsGetsNoTimer)
{
    const std::string ctx = call("");
    EXPECT_FALSE(CreatePostDialDigitsTimer(1, ctx.c_str()));
    EXPECT_FALSE(hasTimer(ctx));
    EXPECT_FALSE(CancelPostDialDigitsTimer(ctx.c_str()));
    EXPECT_FALSE(RemovePostDialDigits(ctx.c_str()));
}

TEST_F(CstaPostDialDigits, ACancelledTimerDropsTheDigitsAndSendsNothing)
{
    const std::string ctx = call("");
    AddPostDialDigits(ctx.c_str(), "9");
    const std::size_t keyed = CstaKeyedTimerCount();
    // Long enough not to expire during the test, so it is the cancel that brings the count back
    // down.
    ASSERT_TRUE(CreatePostDialDigitsTimer(60000, ctx.c_str()));
    EXPECT_EQ(CstaKeyedTimerCount(), keyed + 1);
    EXPECT_TRUE(CancelPostDialDigitsTimer(ctx.c_str()));
    EXPECT_FALSE(hasTimer(ctx));
    EXPECT_EQ(CstaKeyedTimerCount(), keyed);
    EXPECT_EQ(CstaPostDialDigitsOf(ctx.c_str()), "");
    // Stands for an expiry already on its way when the timer was cancelled: with the digits gone,
    // nothing may be sent.
    PostDialDigitsTimeout(ctx.c_str());
    EXPECT_TRUE(m_stages.m_sequenced.empty());
}

TEST_F(CstaPostDialDigits, DigitsOfAVanishedCallAreNotSentAndStay)
{
    // Digits are accepted under an id that has no context; it is the timeout that needs the call.
    AddPostDialDigits("999999", "77");
    // Noted by hand, since call() was not used and the digits stay: TearDown has to remove them.
    m_contexts.emplace_back("999999");
    PostDialDigitsTimeout("999999");
    EXPECT_EQ(m_stages.m_parsed, 0);
    EXPECT_TRUE(m_stages.m_sequenced.empty());
    EXPECT_EQ(CstaPostDialDigitsOf("999999"), "77");
}

// Context ids come back after about 28 hours: digits of a call that ended
// without their timer (a refused MakeCall, an audited call, the store
// emptied) go with its context, so a later call under the same id neither
// inherits them nor starts their timer.
TEST_F(CstaPostDialDigits, ADeletedCallsDigitsDoNotReachALaterCallWithItsId)
{
    const struct
    {
        const char* how;
        std::function<void(const std::string&)> remove;
    } deletions[] = {
        {"deleted", [](const std::string& id) { cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str()); }},
        {"deleted here only",
         [](const std::string& id) { cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(id.c_str()); }},
        {"store emptied", [](const std::string&) { cCstaCallContext::delCstaCallContextAll(); }},
    };
    for (const auto& d : deletions)
    {
        const std::string ctx = call("");
        AddPostDialDigits(ctx.c_str(), "55");
        d.remove(ctx);
        cCstaCallContext gone;
        ASSERT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), gone), 0) << d.how;
        EXPECT_EQ(CstaPostDialDigitsOf(ctx.c_str()), "") << d.how;

        // The later call under the same id.
        cCstaCallContext later;
        // An id set beforehand is kept by the store call, which is how a reused id is produced
        // here; the comparison below proves that it was kept.
        std::snprintf(later.m_cstaCtxId, sizeof later.m_cstaCtxId, "%s", ctx.c_str());
        std::strcpy(later.m_deviceDN, "2001");
        later.m_connHdl = APP;
        cCstaCallContext::reportedCallIdStringToBin(PDD_CALL_ID, later.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(later);
        ASSERT_TRUE(rc == 0 || rc == -7) << d.how << " " << rc;
        ASSERT_EQ(std::string(later.m_cstaCtxId), ctx) << d.how;
        // Digits 55 left behind by the earlier call would make this true and start a timer for
        // them.
        EXPECT_FALSE(CreatePostDialDigitsTimer(60000, ctx.c_str())) << d.how;
        AddPostDialDigits(ctx.c_str(), "12");
        // The first digits stored win, so 12 can be read back only if 55 is gone.
        EXPECT_EQ(CstaPostDialDigitsOf(ctx.c_str()), "12") << d.how;
        // The later call is deleted too, so that the next way of deleting starts without its
        // context.
        ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(ctx.c_str()), 0) << d.how;
    }
    EXPECT_TRUE(m_stages.m_sequenced.empty());
}

// Keyed timers cancelled in any order each leave the table once; a second
// cancel or one of a timer never made leaves it as it is.
TEST_F(CstaPostDialDigits, KeyedTimersLeaveTheTableOnceWhateverTheOrderOfTheirCancels)
{
    const std::size_t before = CstaKeyedTimerCount();
    std::vector<VytTmTimerId> timers(5);
    for (std::size_t i = 0; i < timers.size(); ++i)
        ASSERT_TRUE(CstaCreateKeyedTimer(CSTA_TIMER_POST_DIAL_DIGITS, ("k" + std::to_string(i)).c_str(), 600000,
                                         timers[i]));
    ASSERT_EQ(CstaKeyedTimerCount(), before + timers.size());
    std::size_t left = timers.size();
    // Neither the order of creation nor its reverse, so timers leave from the middle as well as
    // from both ends; the count above the starting value runs 4, 3, 2, 1, 0.
    for (const std::size_t i : {3u, 1u, 4u, 0u, 2u})
    {
        CstaCancelKeyedTimer(timers[i]);
        EXPECT_EQ(CstaKeyedTimerCount(), before + --left) << i;
        CstaCancelKeyedTimer(timers[i]);
        EXPECT_EQ(CstaKeyedTimerCount(), before + left) << i << " again";
    }
    VytTmTimerId never{};
    // One byte is set so that this differs from the zero id that means no timer; it stands for an
    // id that was never handed out.
    never.m_bytes[4] = 0x7f;
    CstaCancelKeyedTimer(never);
    EXPECT_EQ(CstaKeyedTimerCount(), before);
}
