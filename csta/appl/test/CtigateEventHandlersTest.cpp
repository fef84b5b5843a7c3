// The call state machine's handlers of the engine's events that report a
// change without a new connection state of their own: a failed seamless
// handover, call information, diversions and conferences. Each test builds
// the engine's event as the engine marshals it, reads it into an internal
// event over a store of its own and runs the handler; what the handler
// attaches (or sends at once) and what it leaves in the store are checked.
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTags.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateStoreFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// What the handlers send at once, as the monitors would get it.
struct sSentNow
{
    std::string device;
    std::string xml;
    bool onlyToRequester = false;
    int32_t requester = 0;
};

std::string evhXml(const cElementBase& element)
{
    std::string out;
    element.BuildToXML(out, true);
    return out;
}

class CtigateEventHandlers : public cCtigateStoreFixture
{
protected:
    CtigateEventHandlers() : cCtigateStoreFixture("ctigate_evhandlers", 14, true) {}

    void SetUp() override
    {
        cCtigateStoreFixture::SetUp();
        SetCtigateEventNowSink([this](const cCtigateApplEvent& out) {
            sSentNow s;
            s.device = out.reportingDevice();
            if (out.element() != nullptr)
                s.xml = evhXml(*out.element());
            s.onlyToRequester = out.sendOnlyToRequester();
            s.requester = out.requesterConnHandle();
            m_sentNow.push_back(s);
        });
    }
    void TearDown() override
    {
        SetCtigateEventNowSink(nullptr);
        cCtigateStoreFixture::TearDown();
    }

    // The engine context name of call n, as text.
    static std::string engineText(int n)
    {
        char text[33];
        std::snprintf(text, sizeof text, "E5E5E5E5E5E5E5E5E5E5E5E5E5E5%04d", n);
        return text;
    }
    static std::string callIdText(int n)
    {
        char text[33];
        std::snprintf(text, sizeof text, "AABBCCDDEEFF00112233445566%06d", n);
        return text;
    }
    // A context of the device in engine call n with reported call id r.
    static std::string stored(const char* dn, int n, int r, int32_t state, int32_t flags = 0, int32_t flags2 = 0,
                              const char* keyId = "", int32_t connHdl = 5)
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", engineText(n).c_str());
        std::snprintf(c.m_keyId, sizeof c.m_keyId, "%s", keyId);
        c.m_connectionState = state;
        c.m_flags = flags;
        c.m_flags2 = flags2;
        c.m_connHdl = connHdl;
        cCstaCallContext::reportedCallIdStringToBin(callIdText(r).c_str(), c.m_reportedCallId);
        // -7: stored, the call not yet established.
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
    static sCstaDeviceInfo device(const char* dn)
    {
        sCstaDeviceInfo d{};
        d.deviceID.setDn(dn);
        return d;
    }
    static sCommonContextId engineContext(int n)
    {
        sCommonContextId c{};
        std::memcpy(c.contextName, cCtigateEvent::strToCtx(engineText(n).c_str()), sizeof c.contextName);
        return c;
    }
    // The engine's event read into an internal event bound to the context.
    static int read(cCtigateEvent& e, const cCstaEventElement& m, const std::string& ctxId)
    {
        VArray flat;
        m.Flatten(flat);
        tsMessageWrapper w;
        w.m_msgType = UCE_MSGTYPE_CSTA_EVENT;
        w.m_payload = flat.GetBaseAddr();
        w.m_payloadLength = static_cast<int32_t>(flat.UsedBufferSize());
        std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
        return e.initialize(w);
    }
    static int32_t flags2Of(const std::string& ctxId)
    {
        int32_t word = -1;
        cCstaCallContext::getCstaFlag(ctxId.c_str(), word, true);
        return word;
    }
    static bool exists(const std::string& ctxId)
    {
        cCstaCallContext c;
        return cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId.c_str(), c) == 0;
    }
    static const cElementBase* attached(const cCtigateEvent& e)
    {
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        return out != nullptr ? out->element() : nullptr;
    }

    std::vector<sSentNow> m_sentNow;
};

std::string xmlBetween(const std::string& xml, const std::string& from, const std::string& to)
{
    const auto a = xml.find(from);
    if (a == std::string::npos)
        return "";
    const auto b = xml.find(to, a + from.size());
    return b == std::string::npos ? "" : xml.substr(a + from.size(), b - a - from.size());
}
} // namespace

// A failed seamless handover: the requester alone learns both calls, the
// new connection's context goes, the handover phases end, and a held
// connection stays held.
TEST_F(CtigateEventHandlers, AFailedSeamlessHandoverIsReportedToTheRequesterAndEndsItsPhases)
{
    const struct
    {
        int32_t request;
        int32_t eventState;
        int32_t storedState;
        bool reported;
        int result;
    } cases[] = {
        {42, CSTA_CONNECTED, CSTA_HOLD, true, CSTA_HOLD},
        {41, CSTA_CONNECTED, CSTA_CONNECTED, true, CSTA_CONNECTED},
        {41, CSTA_NULL, CSTA_CONNECTED, true, CSTA_NULL},
        {16, CSTA_CONNECTED, CSTA_CONNECTED, false, CSTA_CONNECTED},  // a plain single-step transfer: traced only
    };
    int call = 0;
    for (const auto& c : cases)
    {
        m_sentNow.clear();
        const int own = ++call * 10;
        const std::string transferring = stored("2001", own, own, c.storedState, 0, 0x2000 | 0x1);
        const std::string transferred = stored("2002", own + 1, own, CSTA_CONNECTED, 0, 0x4000 | 0x1);
        const std::string newConnection = stored("2001", own + 2, own + 5, CSTA_ALERTING, 0, 0, "", 77);

        cCstaEventElement m;
        m.setEvent(26);
        m.setcallSide(1);
        m.setReportingDevice(device("2001"));
        m.setState(c.eventState);
        m.setCause(3);
        m.setPartnerContext(engineContext(own + 2));
        m.setPrimaryCallDevice(device("2001"));
        m.setSecondaryCallDevice(device("2003"));
        m.setServCompFailRequest(c.request);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, transferring), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTA_SERVCOMPLETIONFAIL);
        EXPECT_EQ(CstaHandleServiceCompletionFailure(&e, nullptr), c.result) << c.request;
        EXPECT_EQ(e.outgoing(), nullptr) << "nothing goes out after the handler";
        if (!c.reported)
        {
            EXPECT_TRUE(m_sentNow.empty());
            EXPECT_TRUE(exists(newConnection));
            EXPECT_EQ(flags2Of(transferring), 0x2001) << "an unsupported kind changes nothing";
            EXPECT_EQ(flags2Of(transferred), 0x4001);
            continue;
        }
        ASSERT_EQ(m_sentNow.size(), 1u) << c.request;
        const sSentNow& s = m_sentNow[0];
        EXPECT_EQ(s.device, "2001");
        EXPECT_TRUE(s.onlyToRequester);
        EXPECT_EQ(s.requester, 77) << "the new connection's application";
        EXPECT_NE(s.xml.find("ServiceCompletionFailureEvent"), std::string::npos) << s.xml;
        const std::string primary = xmlBetween(s.xml, "<primaryCall>", "</primaryCall>");
        const std::string secondary = xmlBetween(s.xml, "<secondaryCall>", "</secondaryCall>");
        EXPECT_NE(primary.find(callIdText(own)), std::string::npos) << s.xml;
        EXPECT_NE(primary.find(std::string("<localConnectionState>") + getConnectionStateStr(c.eventState)),
                  std::string::npos)
            << s.xml;
        EXPECT_NE(secondary.find(callIdText(own + 5)), std::string::npos) << s.xml;
        EXPECT_NE(secondary.find("<localConnectionState>alerting"), std::string::npos) << s.xml;
        EXPECT_NE(s.xml.find("<cause>normalClearing</cause>"), std::string::npos) << s.xml;
        EXPECT_FALSE(exists(newConnection));
        EXPECT_EQ(flags2Of(transferring), 0x1) << "the transferring phase ends, other marks stay";
        EXPECT_EQ(flags2Of(transferred), 0x1);
    }
}

// Without the new connection's context nothing is reported, but the
// handover phases still end.
TEST_F(CtigateEventHandlers, AFailedHandoverWithoutItsNewConnectionStillEndsThePhases)
{
    const std::string transferring = stored("2001", 1, 1, CSTA_CONNECTED, 0, 0x2000);
    const std::string transferred = stored("2002", 2, 1, CSTA_CONNECTED, 0, 0x4000 | 0x2000);
    cCstaEventElement m;
    m.setEvent(26);
    m.setcallSide(1);
    m.setReportingDevice(device("2001"));
    m.setState(CSTA_CONNECTED);
    m.setPartnerContext(engineContext(99));
    m.setServCompFailRequest(41);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, transferring), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleServiceCompletionFailure(&e, nullptr), CSTA_CONNECTED);
    EXPECT_TRUE(m_sentNow.empty());
    EXPECT_EQ(flags2Of(transferring), 0);
    EXPECT_EQ(flags2Of(transferred), 0x2000) << "another context loses only its transferred phase";
}
