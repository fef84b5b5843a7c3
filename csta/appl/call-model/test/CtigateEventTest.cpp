// The internal event: constructor values, names, context-id texts and the
// request texts handlers read.
#include "CtigateEvent.h"

#include "CstaTags.h"
#include "CstaXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<cElementBase> parse(const std::string& xml)
{
    int dup = 0;
    EXPECT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
    std::unique_ptr<cElementBase> e;
    EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK) << xml;
    return e;
}

bool allZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

struct sCountedMsg : cCtigateOutgoingMsg
{
    explicit sCountedMsg(int& deleted) : cCtigateOutgoingMsg("", "", 0), m_deleted(deleted) {}
    ~sCountedMsg() override { ++m_deleted; }
    int send(cCtigateEvent*, int64_t) override { return 1; }
    int& m_deleted;
};
} // namespace

TEST(CtigateEvent, NewEventHasTheDefaultsAndEmptyRecords)
{
    cCtigateEvent e;
    EXPECT_EQ(e.m_eventId, 68);
    EXPECT_EQ(e.m_seqId, -1);
    EXPECT_EQ(e.m_responseRequest, 45);
    EXPECT_EQ(e.m_responseResult, 1);
    EXPECT_EQ(e.m_contactPort, 5060);
    EXPECT_EQ(e.m_sourceKind, 0);
    EXPECT_EQ(e.m_outgoingMsgKind, CTIGATE_OUT_NONE);
    EXPECT_EQ(e.outgoing(), nullptr);
    for (const sCstaDeviceInfo* d : {&e.m_activeDevice, &e.m_pilotDn, &e.m_partnerDevice, &e.m_callBackTargetDevice,
                                     &e.m_D1, &e.m_D2, &e.m_D3, &e.m_reportingDevice, &e.m_connectionDevice,
                                     &e.m_callingDevice, &e.m_calledDevice, &e.m_lastRedirectionDevice})
        EXPECT_TRUE(allZero(d, sizeof *d));
    EXPECT_TRUE(allZero(&e.m_uceCallContextId, sizeof e.m_uceCallContextId));
    EXPECT_TRUE(allZero(e.m_cstaCtxId, sizeof e.m_cstaCtxId));
    EXPECT_TRUE(allZero(e.m_correlatorData, sizeof e.m_correlatorData));
    EXPECT_TRUE(e.m_onsDevice.IsEmpty());
    EXPECT_TRUE(e.m_newDestinationDevice.IsEmpty());
}

TEST(CtigateEvent, DeletesTheAttachedMessageOnceWithItself)
{
    int deleted = 0;
    {
        cCtigateEvent e;
        e.attach(std::make_unique<sCountedMsg>(deleted), CTIGATE_OUT_UCE_REQUEST);
        EXPECT_EQ(e.m_outgoingMsgKind, CTIGATE_OUT_UCE_REQUEST);
        EXPECT_NE(e.outgoing(), nullptr);
        // A second attachment replaces (and frees) the first.
        e.attach(std::make_unique<sCountedMsg>(deleted), CTIGATE_OUT_APPL_RESPONSE);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);

    // A message handed over is the taker's.
    deleted = 0;
    std::unique_ptr<cCtigateOutgoingMsg> taken;
    {
        cCtigateEvent e;
        e.attach(std::make_unique<sCountedMsg>(deleted), CTIGATE_OUT_APPL_EVENT);
        taken = e.takeOutgoing();
    }
    EXPECT_EQ(deleted, 0);
    taken.reset();
    EXPECT_EQ(deleted, 1);
}

TEST(CtigateEvent, EventNamesAndEmptyIds)
{
    const struct
    {
        int id;
        const char* name;
    } cases[] = {
        {0, "EV_CSTA_SERVICE_INITIATED"}, {13, "EV_CSTA_RESPONSE"}, {16, "EV_CSTAB_SERVICE_INITIATED"},
        {28, "EV_CSTAB_QUEUED"}, {30, "EV_CSTAB_CALLINFORMATION"}, {32, "EvCstaMakeCallRequest"},
        {47, "EvCstaSingleStepTransferRequest"}, {54, "EvCstaAcceptCallRequest"}, {56, "EV_CSTAB_OFFERED"},
        {58, "EvCstaUnexpectedEvent"}, {63, "EvCstaCallBackNonCallRelatedRequest"},
        {65, "EV_CSTA_SERVCOMPLETIONFAIL"},
        // Ids without a name.
        {29, ""}, {31, ""}, {45, ""}, {48, ""}, {49, ""}, {50, ""}, {51, ""}, {52, ""}, {53, ""}, {66, ""},
        {67, ""}, {68, ""}, {-1, ""}, {69, ""}, {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(cCtigateEvent::getEventStr(c.id), c.name) << c.id;
}

TEST(CtigateEvent, StateNamesStopAtQueued)
{
    EXPECT_STREQ(getStateStr(0), "CSTA_STATE_NULL");
    EXPECT_STREQ(getStateStr(2), "CSTA_STATE_ALERTING");
    EXPECT_STREQ(getStateStr(6), "CSTA_STATE_QUEUED");
    EXPECT_STREQ(getStateStr(7), "");
    EXPECT_STREQ(getStateStr(9), "");
    EXPECT_STREQ(getStateStr(-1), "");
}

TEST(CtigateEvent, CauseNamesAreTheEcmaTexts)
{
    EXPECT_STREQ(cCtigateEvent::getCauseStr(7), "alternate");
    // A call of a consultation in progress reports cause 5.
    EXPECT_STREQ(cCtigateEvent::getCauseStr(5), "consultation");
    EXPECT_STREQ(cCtigateEvent::getCauseStr(14), "callPickup");
    EXPECT_STREQ(cCtigateEvent::getCauseStr(-5), "");
}

TEST(CtigateEvent, ContextIdTextsBothWays)
{
    sCommonContextId ctx{};
    ctx.contextName[0] = 0x01;
    ctx.contextName[1] = 0xAB;
    EXPECT_STREQ(cCtigateEvent::ctxToStr(ctx), "01AB0000000000000000000000000000");

    const unsigned char* name = cCtigateEvent::strToCtx("01AB00000000000000000000000000FF");
    EXPECT_EQ(name[0], 0x01);
    EXPECT_EQ(name[1], 0xAB);
    EXPECT_EQ(name[15], 0xFF);
    EXPECT_TRUE(allZero(cCtigateEvent::strToCtx(nullptr), 16));
}

TEST(CtigateEvent, AutoOriginateIsDoNotPromptOnlyWhenExact)
{
    const struct
    {
        const char* xml;
        bool doNotPrompt;
    } cases[] = {
        {"<MakeCall><callingDevice>2001</callingDevice><calledDirectoryNumber>2002</calledDirectoryNumber>"
         "<autoOriginate>doNotPrompt</autoOriginate></MakeCall>",
         true},
        {"<MakeCall><callingDevice>2001</callingDevice><autoOriginate>doNotPromptX</autoOriginate></MakeCall>",
         false},
        {"<MakeCall><callingDevice>2001</callingDevice><autoOriginate>prompt</autoOriginate></MakeCall>", false},
        {"<MakeCall><callingDevice>2001</callingDevice></MakeCall>", false},
    };
    for (const auto& c : cases)
    {
        auto element = parse(c.xml);
        ASSERT_NE(element, nullptr);
        cCtigateEvent e;
        e.m_eventId = EvCstaMakeCallRequest;
        e.m_pElement = element.get();
        EXPECT_EQ(e.getMakeCallAutoOriginate(), c.doNotPrompt) << c.xml;
    }
    cCtigateEvent none;
    EXPECT_FALSE(none.getMakeCallAutoOriginate());
}

TEST(CtigateEvent, DigitsOnlyForAGenerateDigitsRequest)
{
    auto element = parse("<GenerateDigits><connectionToSendDigits><callID>1</callID><deviceID>2001</deviceID>"
                         "</connectionToSendDigits><charactersToSend>12#</charactersToSend></GenerateDigits>");
    ASSERT_NE(element, nullptr);
    cCtigateEvent e;
    e.m_pElement = element.get();
    e.m_eventId = EvCstaGenerateDigitsRequest;
    EXPECT_EQ(e.GetDigitsSeq(), "12#");
    e.m_eventId = EvCstaHoldRequest;
    EXPECT_EQ(e.GetDigitsSeq(), "");
    cCtigateEvent none;
    none.m_eventId = EvCstaGenerateDigitsRequest;
    EXPECT_EQ(none.GetDigitsSeq(), "");
}
