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
#include "CstaUceRequest.h"
#include "CtigateApplEvent.h"
#include "CtigateApplUagateEvent.h"
#include "CtigateBridgeConference.h"
#include "CtigateSccRetrieve.h"
#include "CtigateSbaConference.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateFsm.h"
#include "CtigateIdleKeysetLines.h"
#include "CtigateOfferedAuto.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CtigateStoreFixture.h"
#include "CtigateTraceFile.h"
#include "CtigateRequestFields.h"
#include "CtigateTransferred.h"
#include "CtigateUagateHandler.h"
#include "CtigateUagateMsg.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "CstaCache.h"
#include "CstaPostDialDigits.h"
#include "CstaVytData.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "VytCom.h"
#include "CstaMessages.h"
#include "NdalNumber.h"
#include "RssSubscriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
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
        char text[48];
        std::snprintf(text, sizeof text, "E5E5E5E5E5E5E5E5E5E5E5E5E5E5%04d", n);
        return text;
    }
    static std::string callIdText(int n)
    {
        char text[48];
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
    // A device whose display data give its name.
    static sCstaDeviceInfo named(const char* dn, const char* name)
    {
        sCstaDeviceInfo d = device(dn);
        d.m_display.m_namePresent = 1;
        d.m_display.m_nameInfo.m_outOfArea = 0;
        std::snprintf(d.m_display.m_nameInfo.m_name, sizeof d.m_display.m_nameInfo.m_name, "%s", name);
        return d;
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

// The handler's lines: entry and exit on every path, the refused kind and
// the missing new connection at ERR, the call without contexts at INF and
// each context checked at DET.
TEST_F(CtigateEventHandlers, AFailedSeamlessHandoverTracesItsSteps)
{
    const auto lines = [](const std::string& text, const std::string& part) {
        std::vector<std::string> found;
        std::size_t at = 0;
        while (at < text.size())
        {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            if (text.substr(at, end - at).find(part) != std::string::npos)
                found.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return found;
    };
    const struct
    {
        const char* name;
        int32_t request;
        bool newConnection;  // the partner call holds the new connection's context
        bool ownGone;        // no context left with the event's reported call id
        std::vector<std::pair<const char*, const char*>> want;  // level word, text
    } cases[] = {
        {"unsupported kind", 16, true, false,
         {{"[ERR]", "CstaHandleServiceCompletionFailure: received scf with unsupported request type of 16"}}},
        {"reported", 42, true, false, {}},
        {"no new connection, no calls", 41, false, true,
         {{"[ERR]", "CstaHandleServiceCompletionFailure: Not sending SCF.  Could not find partner context for dev=2001 "
                    "partnerUceCtx="},
          {"[INF]", "CstaHandleServiceCompletionFailure: no calls for transferred device with repCallId "}}},
    };
    int call = 700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_sentNow.clear();
        const int own = call += 10;
        const std::string transferring = stored("2001", own, own, CSTA_CONNECTED, 0, 0x2000);
        if (c.newConnection)
            stored("2001", own + 2, own + 5, CSTA_ALERTING, 0, 0, "", 77);
        cCstaEventElement m;
        m.setEvent(26);
        m.setcallSide(1);
        m.setReportingDevice(device("2001"));
        m.setState(CSTA_CONNECTED);
        m.setCause(3);
        m.setPartnerContext(engineContext(own + 2));
        m.setServCompFailRequest(c.request);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, transferring), CTIGATE_INIT_OK);
        if (c.ownGone)
            cCstaCallContext::delCstaCallContextFromSharedMemory(transferring.c_str());
        cCtigateTraceFile trace;
        ASSERT_TRUE(trace.start("ctiscftraces", CSTA_TRC_ERR | CSTA_TRC_INF | CSTA_TRC_DET | CSTA_TRC_FCT));
        CstaHandleServiceCompletionFailure(&e, nullptr);
        const std::string text = trace.since();
        cCtigateTraceFile::quiet();
        std::size_t entry = std::string::npos, exit = std::string::npos;
        for (const char* fct : {": ==>> ENTERING(", ": <<== EXITING("})
        {
            std::size_t count = 0;
            for (const std::string& line : lines(text, fct))
            {
                const std::string name = "): CstaHandleServiceCompletionFailure";
                count += line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
            }
            EXPECT_EQ(count, 1u) << fct << "\n" << text;
            (fct[4] == '>' ? entry : exit) = text.find(std::string(fct).substr(2));
        }
        ASSERT_NE(entry, std::string::npos) << text;
        ASSERT_NE(exit, std::string::npos) << text;
        EXPECT_LT(entry, text.find("CstaHandleServiceCompletionFailure: ")) << text;
        EXPECT_GT(text.rfind("<<== EXITING("), text.rfind("CstaHandleServiceCompletionFailure: ")) << text;
        auto want = c.want;
        const std::string checking =
            "CstaHandleServiceCompletionFailure: checking ctxId " + transferring + " for DN 2001 with ccflags2=0x2000";
        if (!c.ownGone && c.request != 16)
            want.emplace_back("[DET]", checking.c_str());
        else
            EXPECT_TRUE(lines(text, "checking ctxId").empty()) << text;
        for (const auto& [level, what] : want)
        {
            const auto found = lines(text, what);
            ASSERT_FALSE(found.empty()) << what << "\n" << text;
            EXPECT_NE(found[0].find(std::string("CTIGATE ") + level), std::string::npos) << found[0];
        }
    }
}

namespace
{
void engineEvent(cCstaEventElement& m, int32_t kind, int32_t side, const char* reporting, int32_t state,
                 int32_t cause)
{
    m.setEvent(kind);
    m.setcallSide(side);
    sCstaDeviceInfo d{};
    d.deviceID.setDn(reporting);
    m.setReportingDevice(d);
    m.setConnectionDevice(d);
    m.setState(state);
    m.setCause(cause);
}

constexpr int32_t ENGINE_CALL_INFORMATION = 15;

std::string dataAt(const cElementBase* element, const std::string& path)
{
    std::string v;
    if (element == nullptr || !element->GetData(path, v))
        return "(absent)";
    return v;
}

int32_t flagsOf(const std::string& ctxId)
{
    int32_t word = -1;
    cCstaCallContext::getCstaFlag(ctxId.c_str(), word);
    return word;
}
} // namespace

// A call-information event reports; in Null it ends the context instead,
// and one not for reporting changes nothing of the context.
TEST_F(CtigateEventHandlers, CallInformationInNullEndsTheContextAndOneNotForReportingChangesNothing)
{
    const std::string idle = stored("2001", 1, 1, CSTA_NULL, CCFLAG_ESTABLISHED);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CALL_INFORMATION, 0, "2001", CSTA_CONNECTED, 3);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, idle), CTIGATE_INIT_OK);
    ASSERT_EQ(e.m_eventId, EV_CSTA_CALLINFORMATION);
    EXPECT_EQ(CstaHandleCallInformation(&e, nullptr), CTIGATE_RESULT_END);
    EXPECT_EQ(e.outgoing(), nullptr);

    // An intrusion that ended (cause 36) on a member of a large conference
    // would fall back to a basic call; not for reporting, it only reports.
    const std::string talking = stored("2001", 2, 2, CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER | 0x200000);
    cCstaEventElement n;
    engineEvent(n, ENGINE_CALL_INFORMATION, 1, "2001", CSTA_CONNECTED, 36);
    n.setEventInfo2(0x10 | 0x1);
    n.setFlowDirection(2);
    n.setMediaType(0x1 | 0x2);
    n.setCallCharacteristics(0x1 | 0x1000);
    n.setAliDBInfo("db7");
    sCstaDeviceInfo caller{};
    caller.deviceID.setDn("2009");
    n.setCallingDevice(caller);
    cCtigateEvent f;
    ASSERT_EQ(read(f, n, talking), CTIGATE_INIT_OK);
    ASSERT_EQ(f.m_eventId, EV_CSTAB_CALLINFORMATION);
    EXPECT_EQ(CstaHandleCallInformation(&f, nullptr), CTIGATE_RESULT_NO_CHANGE);
    const cElementBase* ci = attached(f);
    ASSERT_NE(ci, nullptr);
    EXPECT_STREQ(ci->GetName(), "CallInformationEvent");
    EXPECT_EQ(dataAt(ci, "connection/callID"), callIdText(2));
    EXPECT_NE(dataAt(ci, "connection/deviceID").find("2001"), std::string::npos);
    EXPECT_EQ(dataAt(ci, "flowDirection"), "receive");
    EXPECT_EQ(dataAt(ci, "mediaCallCharacteristics/mediaClass"), "voice image");
    EXPECT_EQ(dataAt(ci, "callCharacteristics/acdCall"), "true");
    EXPECT_EQ(dataAt(ci, "callCharacteristics/encryptedCall"), "true");
    EXPECT_EQ(dataAt(ci, "callCharacteristics/priorityCall"), "(absent)");
    EXPECT_EQ(dataAt(ci, "callingDevice/deviceIdentifier"), "(absent)");
    EXPECT_EQ(dataAt(ci, "servicesPermitted"), "(absent)");
    std::string xml;
    ci->BuildToXML(xml, true);
    EXPECT_NE(xml.find("db7"), std::string::npos) << "the location data still go: " << xml;
    EXPECT_EQ(flagsOf(talking), CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER | 0x200000);
    char called[33] = {};
    cCstaCallContext::getCallingDeviceDN(talking.c_str(), called);
    EXPECT_STREQ(called, "");
}

// The fall-back to a basic call: the B side's context takes the new calling
// party as its caller, the A side's as its called party; an ended intrusion
// loses its marks and talks both ways; the services are computed again.
TEST_F(CtigateEventHandlers, CallInformationFallingBackToABasicCallMovesTheFarParty)
{
    const struct
    {
        int32_t side;
        int32_t flags;
        int cause;
        bool callingMoves;
        bool intrusionEnds;
    } cases[] = {
        {1, CCFLAG_ESTABLISHED | 0x200000, 36, true, true},
        {0, CCFLAG_ESTABLISHED | 0x8000000, 36, false, true},
        {1, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 3, true, false},  // no longer in the conference
    };
    int n = 10;
    for (const auto& c : cases)
    {
        ++n;
        cCstaCallContext ctx;
        const std::string id = stored("2001", n, n, CSTA_CONNECTED, c.flags, 0x8);
        cCstaCallContext::setCallSide(id.c_str(), c.side);
        cCstaEventElement m;
    engineEvent(m, ENGINE_CALL_INFORMATION, c.side, "2001", CSTA_CONNECTED, c.cause);
        sCstaDeviceInfo caller{};
        caller.deviceID.setDn("2009");
        m.setCallingDevice(caller);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleCallInformation(&e, nullptr), CTIGATE_RESULT_NO_CHANGE) << n;
        const cElementBase* ci = attached(e);
        ASSERT_NE(ci, nullptr);
        EXPECT_NE(dataAt(ci, "callingDevice/deviceIdentifier").find("2009"), std::string::npos) << n;
        EXPECT_NE(dataAt(ci, "servicesPermitted"), "(absent)") << n;
        char calling[33] = {};
        char called[33] = {};
        cCstaCallContext::getCallingDeviceDN(id.c_str(), calling);
        cCstaCallContext::getCalledDeviceDN(id.c_str(), called);
        EXPECT_STREQ(c.callingMoves ? calling : called, "2009") << n;
        EXPECT_STREQ(c.callingMoves ? called : calling, "") << n;
        EXPECT_EQ(flagsOf(id) & (0x200000 | 0x8000000 | CCFLAG_LCS_MEMBER), 0) << n;
        EXPECT_EQ(flags2Of(id) & 0x8, 0) << "another device calls: no call to self";
        int32_t flow = 0;
        cCstaCallContext::getFlowDirection(id.c_str(), flow);
        EXPECT_EQ(flow, c.intrusionEnds ? 3 : 0) << n;
    }
}

// A keyset line that leaves a large conference while the partner holds the
// call becomes held-connected, and each bridged appearance of the line gets
// a CallInformationEvent offering nothing; while the device is still a
// participant nothing falls back.
TEST_F(CtigateEventHandlers, AKeysetLineLeavingALargeConferenceUpdatesItsBridgedAppearances)
{
    const std::string line = stored("2001", 20, 20, CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0, "K1");
    const std::string partner = stored("2002", 21, 20, CSTA_HOLD, CCFLAG_ESTABLISHED);
    const std::string bridgedA =
        stored("2001", 22, 20, CSTA_QUEUED, CCFLAG_ESTABLISHED | CCFLAG_BRIDGED_APPEARANCE, 0, "K2");
    const std::string bridgedB =
        stored("2001", 23, 20, CSTA_QUEUED, CCFLAG_ESTABLISHED | CCFLAG_BRIDGED_APPEARANCE, 0, "K3");
    cCstaCallContext::setServicesPermitted(bridgedA.c_str(), 0x8);

    // Still a participant of the conference of the call.
    SSAL::sConfData conf;
    conf.m_confId = 4;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(callIdText(20).c_str(), rcid);
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    SSAL::sParticipant member;
    std::strcpy(member.m_participantDn, "2001");
    std::strcpy(member.m_cstaParticipantDn, "2001");
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(4, member), SSAL::SSAL_OK);
    {
        cCstaEventElement m;
    engineEvent(m, ENGINE_CALL_INFORMATION, 0, "2001", CSTA_CONNECTED, 3);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, line), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleCallInformation(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->pendingEvents().empty());
        EXPECT_NE(flagsOf(line) & CCFLAG_LCS_MEMBER, 0);
    }

    // The conference is over.
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(4), SSAL::SSAL_OK);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CALL_INFORMATION, 0, "2001", CSTA_CONNECTED, 3);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, line), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleCallInformation(&e, nullptr), CSTA_HELDCONNECTED);
    EXPECT_EQ(flagsOf(line) & CCFLAG_LCS_MEMBER, 0);
    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->pendingEvents().size(), 2u);
    std::vector<std::string> to;
    for (const sCstaPendingEvent& p : out->pendingEvents())
    {
        to.push_back(p.cstaCtxId);
        EXPECT_EQ(p.marks[CTIGATE_PENDING_SBA_ONLY], 1);
        EXPECT_STREQ(p.element->GetName(), "CallInformationEvent");
        EXPECT_EQ(dataAt(p.element.get(), "connection/callID"), callIdText(20));
        EXPECT_EQ(dataAt(p.element.get(), "servicesPermitted/callControlServices"), "") << "offers nothing";
    }
    EXPECT_EQ(to, (std::vector<std::string>{bridgedA, bridgedB}));
    int32_t mask = -1;
    cCstaCallContext::getServicesPermitted(bridgedA.c_str(), mask);
    EXPECT_EQ(mask, 0);
    (void)partner;
}

// The first location result kind that is set decides what goes: with both
// the data and the time-out bits only the data are written.
TEST_F(CtigateEventHandlers, CallInformationCarriesTheFirstEmergencyLocationResult)
{
    const struct
    {
        int32_t bits;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {0x1 | 0x4, {"aliData", "db1", "K77", "T5", "RAW", "responseTime>40<"}, {"aliTimeout", "aliNack"}},
        {0x4, {"aliTimeout", "db1", "configuredTimeout>9<"}, {"aliData", "K77"}},
        {0x2 | 0x8, {"aliNack", "db1", "responseTime>40<"}, {"K77", "aliData"}},
        {0x8, {"aliNack", "db1", "K77", "T5", "RAW"}, {"aliData", "aliTimeout"}},
    };
    int n = 30;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
    engineEvent(m, ENGINE_CALL_INFORMATION, 1, "2001", CSTA_CONNECTED, 3);
        m.setEventInfo2(c.bits);
        m.setAliDBInfo("db1");
        m.setAliResponseTime(40);
        m.setAliKey("K77");
        m.setAliTRK("T5");
        m.setAliRawData("RAW");
        m.setAliConfiguredTimeout(9);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleCallInformation(&e, nullptr);
        const cElementBase* ci = attached(e);
        ASSERT_NE(ci, nullptr);
        std::string xml;
        ci->BuildToXML(xml, true);
        for (const std::string& p : c.present)
            EXPECT_NE(xml.find(p), std::string::npos) << c.bits << ": " << p << " in " << xml;
        for (const std::string& a : c.absent)
            EXPECT_EQ(xml.find(a), std::string::npos) << c.bits << ": " << a << " in " << xml;
    }
}

// A CNIM call's event names the CNIM device and the engine's alternative
// destination in the elements an AssociateData request gives them back in
// (the associated device; the call-qualifying data, hex-binary), and the
// handler's entry and exit are traced.
TEST_F(CtigateEventHandlers, CallInformationNamesTheCnimDeviceAndAlternativeDestinationAsAssociateDataTakesThem)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("cticallinfofct", CSTA_TRC_ERR | CSTA_TRC_FCT));
    const std::string id = stored("2001", 40, 40, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0x800);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CALL_INFORMATION, 1, "2001", CSTA_CONNECTED, 3);
    m.setEventInfo(0x100000);
    m.setCallInfoActiveDevice(device("2007"));
    m.setStringField(80, "2009");
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    trace.mark();
    CstaHandleCallInformation(&e, nullptr);
    const std::string lines = trace.since();
    cCtigateTraceFile::quiet();
    EXPECT_NE(lines.find("==>> ENTERING("), std::string::npos) << lines;
    EXPECT_NE(lines.find("): CstaHandleCallInformation"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<<== EXITING("), std::string::npos) << lines;
    const cElementBase* ci = attached(e);
    ASSERT_NE(ci, nullptr);
    const std::string xml = evhXml(*ci);
    EXPECT_EQ(xml.find("cnimDevice"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("userData"), std::string::npos) << xml;
    EXPECT_TRUE(ci->GetNode("associatedDevice/deviceIdentifier")) << xml;
    std::string hex;
    ASSERT_TRUE(ci->GetData("callQualifyingData", hex)) << xml;
    std::string text;
    ASSERT_TRUE(ctireq::fromHexBinary(hex, text)) << hex;
    EXPECT_EQ(text, "altDestination=2009");
}

namespace
{
constexpr int32_t ENGINE_DIVERTED = 8;

int32_t intermediateOf(const std::string& ctxId)
{
    int32_t state = -1;
    cCstaCallContext::getIntermediateConnectionStateForSP(ctxId.c_str(), state);
    return state;
}
} // namespace

// A call deflected away from a ringing device to one that still rings:
// the new destination gets a temporary context in Null, and the event
// carries a CallInformation there that offers only deflect and clear.
TEST_F(CtigateEventHandlers, ADeflectedCallGetsATemporaryContextAtItsNewDestination)
{
    const std::string ringing = stored("2001", 40, 40, CSTA_ALERTING, CCFLAG_DELIVERED);
    cCstaEventElement m;
    engineEvent(m, ENGINE_DIVERTED, 1, "2001", CSTA_NULL, 3);
    sCstaDeviceInfo to = device("2005");
    std::strcpy(to.OND.m_address, "6005");
    m.setNewDestinationDevice(to);
    m.setConnectionDevice(to);
    m.setDivertingDevice(device("2001"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, ringing), CTIGATE_INIT_OK);
    ASSERT_EQ(e.m_eventId, EV_CSTAB_DIVERTED);
    EXPECT_EQ(CstaHandleDiverted(&e, nullptr), CSTA_NULL);

    std::vector<cCstaCallContext> there;
    ASSERT_TRUE(cCstaCallContext::getCstaCallContextsForDevice(there, "2005", nullptr));
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0].m_connectionState, CSTA_NULL);
    EXPECT_STREQ(there[0].m_onsDevice, "6005");
    EXPECT_STREQ(there[0].m_invokeID, "");
    EXPECT_NE(std::string(there[0].m_cstaCtxId), ringing);

    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->element(), nullptr);
    EXPECT_STREQ(out->element()->GetName(), "DivertedEvent");
    EXPECT_NE(dataAt(out->element(), "newDestination/deviceIdentifier").find("2005"), std::string::npos);
    EXPECT_NE(dataAt(out->element(), "divertingDevice/deviceIdentifier").find("2001"), std::string::npos);
    EXPECT_EQ(dataAt(out->element(), "localConnectionInfo"), "null");
    EXPECT_TRUE(out->element()->HasElement("lastRedirectionDevice/notRequired")) << "no last redirection";
    const cElementBase* ci = out->additionalCallInfo();
    ASSERT_NE(ci, nullptr);
    EXPECT_STREQ(ci->GetName(), "CallInformationEvent");
    EXPECT_EQ(dataAt(ci, "servicesPermitted/callControlServices/deflectCall"), "true");
    EXPECT_EQ(dataAt(ci, "servicesPermitted/callControlServices/clearConnection"), "true");
    EXPECT_EQ(ci->CountElements("servicesPermitted/callControlServices", "answerCall"), 0);
    std::string services;
    ASSERT_TRUE(ci->GetData("servicesPermitted/callControlServices", services));
    int offered = 0;
    for (pugi::xml_node s : ci->GetNode("servicesPermitted/callControlServices").children())
        offered += std::string(s.text().get()) == "true" ? 1 : 0;
    EXPECT_EQ(offered, 2);

    // A cause that is not a deflection to a ringing device, or the mark
    // that the event is no matter of a shared appearance: no context.
    for (const auto& [cause, info] : {std::pair<int, int32_t>{65, 0}, {3, 0x20000000}})
    {
        const std::string other = stored("2011", 41 + cause, 41 + cause, CSTA_ALERTING, 0);
        cCstaEventElement n;
        engineEvent(n, ENGINE_DIVERTED, 1, "2011", CSTA_NULL, cause);
        n.setEventInfo(info);
        sCstaDeviceInfo dest = device("2015");
        std::strcpy(dest.OND.m_address, "6015");
        n.setNewDestinationDevice(dest);
        cCtigateEvent f;
        ASSERT_EQ(read(f, n, other), CTIGATE_INIT_OK);
        CstaHandleDiverted(&f, nullptr);
        std::vector<cCstaCallContext> none;
        EXPECT_FALSE(cCstaCallContext::getCstaCallContextsForDevice(none, "2015", nullptr)) << cause << "/" << info;
    }
}

// A deflection to a device without one-number device leaves a temporary
// context there only when the device has the CSTA service: inactive counts,
// a denied service or none does not.
TEST_F(CtigateEventHandlers, ADeflectionLeavesATemporaryContextAtADeviceWithTheCstaService)
{
    const struct
    {
        const char* to;
        const char* record; // null: none stored
        bool temporary;
    } cases[] = {
        {"2031", "1,0,0", true},
        {"2032", "0,0,0", true},
        {"2033", "3,0,0", true},
        {"2034", "2,0,0", false},
        {"2035", nullptr, false},
    };
    int n = 60;
    for (const auto& c : cases)
    {
        if (c.record != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.to, 0, 97, 97), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.to, 97, c.record), SDAL::SDAL_OK);
        }
        ++n;
        const std::string ringing = stored("2030", n, n, CSTA_ALERTING, CCFLAG_DELIVERED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_DIVERTED, 1, "2030", CSTA_NULL, 3);
        m.setNewDestinationDevice(device(c.to));
        m.setConnectionDevice(device(c.to));
        m.setDivertingDevice(device("2030"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, ringing), CTIGATE_INIT_OK) << c.to;
        EXPECT_EQ(CstaHandleDiverted(&e, nullptr), CSTA_NULL) << c.to;
        std::vector<cCstaCallContext> there;
        EXPECT_EQ(cCstaCallContext::getCstaCallContextsForDevice(there, c.to, nullptr), c.temporary) << c.to;
        EXPECT_EQ(there.size(), c.temporary ? 1u : 0u) << c.to;
    }
}

// The context's flags follow the diversion: a park or pickup ends the
// established mark, a recall of a parked call also the park mark (and the
// other legs' services are refreshed), a diversion that goes on drops the
// delivered mark and marks a call to the device itself.
TEST_F(CtigateEventHandlers, DivertedEventsKeepTheContextFlagsInStep)
{
    const struct
    {
        int cause;
        int32_t state;
        const char* destination;
        int32_t flagsBefore;
        int32_t flagsAfter;
        int32_t selfMark;
        bool updateOtherLegs;
    } cases[] = {
        {78, CSTA_NULL, "2009", CCFLAG_ESTABLISHED | CCFLAG_DELIVERED, CCFLAG_DELIVERED, 0, false},
        {82, CSTA_NULL, "2009", CCFLAG_ESTABLISHED | CCFLAG_QUEUED_CAUSE_PARK, 0, 0, true},
        {82, CSTA_NULL, "2009", CCFLAG_ESTABLISHED, CCFLAG_ESTABLISHED, 0, false},
        {3, CSTA_ALERTING, "2009", CCFLAG_ESTABLISHED | CCFLAG_DELIVERED, CCFLAG_ESTABLISHED, 0, false},
        {3, CSTA_ALERTING, "2001", CCFLAG_DELIVERED, 0, 0x8, false},
    };
    int n = 50;
    for (const auto& c : cases)
    {
        ++n;
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        const std::string id = stored("2001", n, n, CSTA_ALERTING, c.flagsBefore);
        cCstaEventElement m;
        engineEvent(m, ENGINE_DIVERTED, 1, "2001", c.state, c.cause);
        m.setNewDestinationDevice(device(c.destination));
        sCstaDeviceInfo last = device("2100");
        m.setLastRedirectingDevice(last);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleDiverted(&e, nullptr), c.state) << n;
        EXPECT_EQ(flagsOf(id), c.flagsAfter) << n;
        EXPECT_EQ(flags2Of(id) & 0x8, c.selfMark) << n;
        EXPECT_EQ(cCtigateApplEvent::m_updateOtherLegsServicesPermitted, c.updateOtherLegs) << n;
        EXPECT_NE(dataAt(attached(e), "lastRedirectionDevice/deviceIdentifier").find("2100"), std::string::npos) << n;
    }
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
}

// A phone that shows its own diversions (CFDISP active) gets the
// DivertedEvent over CSTA over SIP as well; without the event's mark, the
// service, its data or its active status the event goes to the monitors
// only.
TEST_F(CtigateEventHandlers, ADiversionGoesToThePhoneWhenItShowsItsOwnDiversions)
{
    const struct
    {
        const char* dn;
        int32_t eventInfo;
        bool assigned;
        const char* data;  // nullptr: no record
        bool toPhone;
    } cases[] = {
        {"2021", 0x1, true, "1", true},
        {"2022", 0x1, true, "1,5", true},
        {"2023", 0x0, true, "1", false},
        {"2024", 0x1, false, "1", false},
        {"2025", 0x1, true, nullptr, false},
        {"2026", 0x1, true, "0", false},
    };
    int n = 70;
    for (const auto& c : cases)
    {
        ++n;
        if (c.assigned)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.dn, 0, 1, 200), 0);
        }
        if (c.data != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, 200, c.data), 0);
        }
        const std::string id = stored(c.dn, n, n, CSTA_ALERTING, CCFLAG_DELIVERED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_DIVERTED, 1, c.dn, CSTA_ALERTING, 3);
        m.setEventInfo(c.eventInfo);
        m.setNewDestinationDevice(device("2009"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleDiverted(&e, nullptr);
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr) << c.dn;
        ASSERT_NE(out->element(), nullptr) << c.dn;
        EXPECT_STREQ(out->element()->GetName(), "DivertedEvent") << c.dn;
        EXPECT_EQ(dynamic_cast<const cCtigateApplUagateEvent*>(out) != nullptr, c.toPhone) << c.dn;
        EXPECT_EQ(out->reportingDevice(), std::string(c.dn));
    }
}

// A diversion that concerns no shared bridged appearance keeps the stored
// state and only records the state services permitted should assume.
TEST_F(CtigateEventHandlers, ADiversionOfNoSharedAppearanceKeepsTheStoredState)
{
    const struct
    {
        int32_t stored;
        int32_t eventState;
        int result;
        int32_t intermediate;
        int32_t flags2;
    } cases[] = {
        {CSTA_HOLD, CSTA_CONNECTED, CSTA_HOLD, CSTA_CONNECTED, 0},
        {CSTA_HOLDONHELD, CSTA_CONNECTED, CSTA_HOLDONHELD, CSTA_HELDCONNECTED, 0},
        {CSTA_ALERTING, CSTA_CONNECTED, CSTA_CONNECTED, 0, 0},
        {CSTA_NULL, CSTA_NULL, CSTA_NULL, 0, 0x10000},
        {CSTA_CONNECTED, CSTA_NULL, CSTA_CONNECTED, 0, 0},
    };
    int n = 60;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = stored("2001", n, n, c.stored, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_DIVERTED, 0, "2001", c.eventState, 3);
        m.setEventInfo(0x20000000);
        m.setNewDestinationDevice(device("2009"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleDiverted(&e, nullptr), c.result) << n;
        EXPECT_EQ(intermediateOf(id), c.intermediate) << n;
        EXPECT_EQ(flags2Of(id) & 0x10000, c.flags2) << n;
    }
}

namespace
{
constexpr int32_t ENGINE_CONFERENCED = 12;

sReportedCallId reportedCallId(const std::string& text)
{
    sReportedCallId id{};
    unsigned char bin[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(text.c_str(), bin);
    std::memcpy(id.m_callId, bin, sizeof id.m_callId);
    return id;
}

std::string reportedOf(const std::string& ctxId)
{
    cCstaCallContext c;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId.c_str(), c) != 0)
        return "(none)";
    char text[33] = {};
    cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, text);
    return text;
}
} // namespace

// A three-party conference: the context moves to the conference's call id
// with active participation and the intrusion mark (unless it carries an
// intrusion already); primaryOldCall names the conferencing device's own
// old call, or for another party its own connection.
TEST_F(CtigateEventHandlers, AConferenceMovesTheConnectionToTheConferenceCall)
{
    const struct
    {
        const char* reporting;
        int32_t flags;
        int32_t flagsAfter;
    } cases[] = {
        {"2001", CCFLAG_ESTABLISHED, CCFLAG_ESTABLISHED | 0x200000},
        {"2002", CCFLAG_ESTABLISHED, CCFLAG_ESTABLISHED | 0x200000},
        {"2002", CCFLAG_ESTABLISHED | 0x8000000, CCFLAG_ESTABLISHED | 0x8000000},
    };
    int n = 70;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = stored(c.reporting, n, n, CSTA_CONNECTED, c.flags);
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONFERENCED, 0, c.reporting, CSTA_CONNECTED, 3);
        m.setReportedCallId(reportedCallId(callIdText(900 + n)));
        m.setConferencingDevice(device("2001"));
        m.setConferencedDevice(device("2002"));
        m.setAddedPartyDevice(device("2003"));
        m.m_sourceContext = engineContext(n);
        m.m_setMask |= UCE_CSTA_SET_SOURCE_CONTEXT;
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTA_CONFERENCED);
        EXPECT_EQ(CstaHandleConferenced(&e, nullptr), CSTA_CONNECTED) << n;
        const cElementBase* ce = attached(e);
        ASSERT_NE(ce, nullptr);
        EXPECT_STREQ(ce->GetName(), "ConferencedEvent");
        EXPECT_EQ(dataAt(ce, "primaryOldCall/callID"), callIdText(n)) << n;
        EXPECT_NE(dataAt(ce, "primaryOldCall/deviceID").find(c.reporting), std::string::npos) << n;
        EXPECT_NE(dataAt(ce, "conferencingDevice/deviceIdentifier").find("2001"), std::string::npos);
        EXPECT_NE(dataAt(ce, "addedParty/deviceIdentifier").find("2003"), std::string::npos);
        EXPECT_EQ(ce->CountElements("conferenceConnections", "connectionListItem"), 3);
        std::string xml;
        ce->BuildToXML(xml, true);
        for (const char* party : {"2001", "2002", "2003"})
            EXPECT_NE(xml.find(std::string("<callID>") + callIdText(900 + n) + "</callID><deviceID>" + party),
                      std::string::npos)
                << xml;
        EXPECT_EQ(dataAt(ce, "localConnectionInfo"), "connected");
        EXPECT_EQ(reportedOf(id), callIdText(900 + n)) << n;
        EXPECT_EQ(flagsOf(id), c.flagsAfter) << n;
        int32_t participation = 0;
        cCstaCallContext::getParticipationType(id.c_str(), participation);
        EXPECT_EQ(participation, 1);
    }
}

// The parties of a three-party conference named by a keyset line key: a
// key that is the party's own number (its prime line) is left out; a key
// of another line is shown, with the device and in the party's connection.
TEST_F(CtigateEventHandlers, AConferenceShowsOnlyTheKeysOfOtherLines)
{
    const std::string id = stored("2001", 90, 90, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    const auto keyed = [](const char* dn, const char* key) {
        sCstaDeviceInfo d = device(dn);
        std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", key);
        return d;
    };
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
    m.setReportedCallId(reportedCallId(callIdText(990)));
    m.setConferencingDevice(keyed("2001", "2001"));
    m.setConferencedDevice(keyed("2002", "2008"));
    m.setAddedPartyDevice(keyed("2003", "2009"));
    m.m_sourceContext = engineContext(90);
    m.m_setMask |= UCE_CSTA_SET_SOURCE_CONTEXT;
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    ASSERT_EQ(CstaHandleConferenced(&e, nullptr), CSTA_CONNECTED);
    const cElementBase* ce = attached(e);
    ASSERT_NE(ce, nullptr);
    EXPECT_FALSE(ce->GetNode("conferencingDevice/deviceIdentifier").attribute("keyId")) << evhXml(*ce);
    EXPECT_STREQ(ce->GetNode("addedParty/deviceIdentifier").attribute("keyId").value(), "2009") << evhXml(*ce);
    const struct
    {
        const char* party;
        const char* key;  // "": none shown
    } parties[] = {{"2001", ""}, {"2002", "2008"}, {"2003", "2009"}};
    std::size_t at = 0;
    for (pugi::xml_node item : ce->GetNode("conferenceConnections").children("connectionListItem"))
    {
        ASSERT_LT(at, std::size(parties));
        const pugi::xml_node deviceId = item.child("newConnection").child("deviceID");
        EXPECT_NE(std::string(deviceId.text().get()).find(parties[at].party), std::string::npos) << evhXml(*ce);
        EXPECT_STREQ(deviceId.attribute("keyId").value(), parties[at].key) << parties[at].party;
        ++at;
    }
    EXPECT_EQ(at, std::size(parties));
}

// Without the conference's call id the event is not expected; a large
// conference without participants is still reported (by the
// large-conference handler). The handler's entry and exit are traced on
// either way out.
TEST_F(CtigateEventHandlers, AConferenceWithoutItsCallIdIsNotExpected)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("cticonferencedfct", CSTA_TRC_ERR | CSTA_TRC_FCT));
    const auto enteredAndLeft = [&trace] {
        const std::string lines = trace.since();
        const std::size_t in = lines.find("==>> ENTERING(");
        const std::size_t out = lines.find("<<== EXITING(");
        return in != std::string::npos && out != std::string::npos && in < out &&
               lines.find("): CstaHandleConferenced\n", in) != std::string::npos &&
               lines.find("): CstaHandleConferenced\n", out) != std::string::npos;
    };
    const std::string id = stored("2001", 80, 80, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    trace.mark();
    EXPECT_EQ(CstaHandleConferenced(&e, nullptr), CTIGATE_RESULT_UNEXPECTED);
    EXPECT_TRUE(enteredAndLeft()) << trace.since();
    EXPECT_EQ(e.outgoing(), nullptr);
    EXPECT_EQ(reportedOf(id), callIdText(80));

    SSAL::sConfData conf;
    conf.m_confId = 9;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(callIdText(981).c_str(), rcid);
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    cCstaEventElement l;
    engineEvent(l, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
    l.setReportedCallId(reportedCallId(callIdText(981)));
    cCtigateEvent f;
    ASSERT_EQ(read(f, l, id), CTIGATE_INIT_OK);
    trace.mark();
    EXPECT_EQ(CstaHandleConferenced(&f, nullptr), CSTA_CONNECTED);
    EXPECT_TRUE(enteredAndLeft()) << trace.since();
    cCtigateTraceFile::quiet();
    ASSERT_NE(attached(f), nullptr);
    EXPECT_EQ(reportedOf(id), callIdText(981));
}

namespace
{
constexpr int32_t ENGINE_TRANSFERRED = 11;

void transferDevices(cCstaEventElement& m, const char* d1, const char* d2, const char* d3, int32_t role, int newCall)
{
    sCstaDeviceInfo a{}, b{}, c{};
    a.deviceID.setDn(d1);
    b.deviceID.setDn(d2);
    c.deviceID.setDn(d3);
    m.setTransferingDevice(a);
    m.setTransferedDevice(b);
    m.setTransferedToDevice(c);
    m.setDeviceId(role);
    if (newCall > 0)
    {
        char text[48];
        std::snprintf(text, sizeof text, "AABBCCDDEEFF00112233445566%06d", newCall);
        m.setReportedCallId(reportedCallId(text));
    }
}
} // namespace

// The transferring device leaves: the old calls are its partner's (the
// consultation) and its own; the partner context goes; the result ends the
// connection. A silent transfer (cause 109) sends nothing, one the engine
// completed itself (95) only leaves a temporary context for a CSTA device.
TEST_F(CtigateEventHandlers, TheTransferringDeviceLeavesWithBothOldCallsNamed)
{
    const std::string first = stored("2001", 101, 101, CSTA_HOLD, CCFLAG_ESTABLISHED);
    const std::string consultation = stored("2001", 102, 102, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement m;
    engineEvent(m, ENGINE_TRANSFERRED, 0, "2001", CSTA_NULL, 3);
    m.m_sourceContext = engineContext(101);
    m.m_setMask |= UCE_CSTA_SET_SOURCE_CONTEXT;
    transferDevices(m, "2001", "2002", "2003", 1, 150);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, first), CTIGATE_INIT_OK);
    ASSERT_EQ(e.m_eventId, EV_CSTA_TRANSFERRED);
    EXPECT_EQ(CstaHandleTransferred(&e, nullptr), CSTA_NULL);
    const cElementBase* te = attached(e);
    ASSERT_NE(te, nullptr);
    EXPECT_STREQ(te->GetName(), "TransferedEvent");
    EXPECT_EQ(dataAt(te, "primaryOldCall/callID"), callIdText(102));
    EXPECT_EQ(dataAt(te, "secondaryOldCall/callID"), callIdText(101));
    EXPECT_NE(dataAt(te, "transferringDevice/deviceIdentifier").find("2001"), std::string::npos);
    EXPECT_NE(dataAt(te, "transferredToDevice/deviceIdentifier").find("2003"), std::string::npos);
    EXPECT_EQ(te->CountElements("transferredConnections", "connectionListItem"), 2);
    EXPECT_EQ(dataAt(te, "localConnectionInfo"), "null");
    EXPECT_FALSE(exists(consultation)) << "the partner context goes";
    EXPECT_TRUE(exists(first)) << "the stage ends the reporting context on the result";

    for (const int cause : {109, 95})
    {
        const std::string own = stored("2001", 110 + cause, 110 + cause, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement n;
        engineEvent(n, ENGINE_TRANSFERRED, 0, "2001", CSTA_NULL, cause);
        transferDevices(n, "2001", "2002", "4100", 1, 160 + cause);
        cCtigateEvent f;
        ASSERT_EQ(read(f, n, own), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleTransferred(&f, nullptr), CSTA_NULL) << cause;
        EXPECT_EQ(f.outgoing(), nullptr) << cause;
    }
    std::vector<cCstaCallContext> none;
    EXPECT_FALSE(cCstaCallContext::getCstaCallContextsForDevice(none, "4100", nullptr)) << "no CSTA service there";

    // With the CSTA service at D3, the engine's own transfer leaves D3 a
    // temporary context in Null on the new call.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("4200", 0, 97, 97), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4200", 97, "1,1,0"), SDAL::SDAL_OK);
    const std::string own = stored("2001", 130, 130, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement n;
    engineEvent(n, ENGINE_TRANSFERRED, 0, "2001", CSTA_NULL, 95);
    transferDevices(n, "2001", "2002", "4200", 1, 170);
    cCtigateEvent f;
    ASSERT_EQ(read(f, n, own), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleTransferred(&f, nullptr), CSTA_NULL);
    EXPECT_EQ(f.outgoing(), nullptr);
    std::vector<cCstaCallContext> temp;
    ASSERT_TRUE(cCstaCallContext::getCstaCallContextsForDevice(temp, "4200", nullptr));
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(temp[0].m_flags, CCFLAG_DEL_TEMPCONTEXT);
    EXPECT_EQ(temp[0].m_connectionState, CSTA_NULL);
    EXPECT_STREQ(temp[0].m_callingDeviceDN, "2002");
    EXPECT_EQ(reportedOf(temp[0].m_cstaCtxId), callIdText(170));
}

// A transfer the engine completed itself leaves D3 a temporary context only
// when D3 has the CSTA service: inactive counts, a denied service does not.
TEST_F(CtigateEventHandlers, AnEngineCompletedTransferLeavesD3AContextByItsCstaService)
{
    const struct
    {
        const char* d3;
        const char* record;
        bool temporary;
    } cases[] = {
        {"4211", "1,0,0", true},
        {"4212", "0,0,0", true},
        {"4213", "3,0,0", true},
        {"4214", "2,0,0", false},
    };
    int n = 300;
    for (const auto& c : cases)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.d3, 0, 97, 97), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(c.d3, 97, c.record), SDAL::SDAL_OK);
        ++n;
        const std::string own = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_TRANSFERRED, 0, "2001", CSTA_NULL, 95);
        transferDevices(m, "2001", "2002", c.d3, 1, n + 100);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK) << c.d3;
        EXPECT_EQ(CstaHandleTransferred(&e, nullptr), CSTA_NULL) << c.d3;
        EXPECT_EQ(e.outgoing(), nullptr) << c.d3;
        std::vector<cCstaCallContext> temp;
        EXPECT_EQ(cCstaCallContext::getCstaCallContextsForDevice(temp, c.d3, nullptr), c.temporary) << c.d3;
        EXPECT_EQ(temp.size(), c.temporary ? 1u : 0u) << c.d3;
    }
}

// D2 and D3 move to the new call; a transfer to the device itself reported
// as D3 clears that connection at once and offers it nothing; a seamless
// handover is marked and its phases end.
TEST_F(CtigateEventHandlers, TheTransferredPartiesMoveToTheNewCall)
{
    const struct
    {
        int32_t role;
        const char* d2;
        const char* d3;
        int32_t info;
        bool clearedNow;
        int32_t flags2After;
        bool seamlessMark;
        bool onNewCallAlready;  // the context reports the new call, its old one kept as primary old call
    } cases[] = {
        {2, "2002", "2003", 0, false, 0, false, false},
        {3, "2002", "2003", 0x400000, false, 0, true, false},
        {3, "2003", "2003", 0, true, 0x4, false, false},
        {2, "2003", "2003", 0, false, 0x8, false, false},
        {3, "2003", "2003", 0, true, 0x4, false, true},
    };
    int n = 200;
    for (const auto& c : cases)
    {
        n += 10;
        m_sentNow.clear();
        const char* reporting = c.role == 2 ? c.d2 : c.d3;
        const std::string id = stored(reporting, n, c.onNewCallAlready ? n + 5 : n, CSTA_CONNECTED,
                                      CCFLAG_ESTABLISHED | 0x20, 0x2000 | 0x4000);
        if (c.onNewCallAlready)
            cCstaCallContext::setPrimaryOldCstaCallId(id.c_str(), callIdText(n).c_str());
        cCstaEventElement m;
        engineEvent(m, ENGINE_TRANSFERRED, 1, reporting, CSTA_CONNECTED, 3);
        m.setEventInfo(c.info);
        transferDevices(m, "2001", c.d2, c.d3, c.role, n + 5);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTAB_TRANSFERRED);
        EXPECT_EQ(CstaHandleTransferred(&e, nullptr), CSTA_CONNECTED) << n;
        EXPECT_EQ(reportedOf(id), callIdText(n + 5)) << n;
        char calling[33] = {}, called[33] = {};
        cCstaCallContext::getCallingDeviceDN(id.c_str(), calling);
        cCstaCallContext::getCalledDeviceDN(id.c_str(), called);
        EXPECT_STREQ(calling, c.d2) << n;
        EXPECT_STREQ(called, c.d3) << n;
        EXPECT_EQ(flags2Of(id) & (0x4 | 0x8), c.flags2After) << n;
        if (c.role == 2)
        {
            EXPECT_EQ(flagsOf(id) & 0x20, 0) << "D2's call is no longer a distributed one";
        }
        const cElementBase* te = attached(e);
        ASSERT_NE(te, nullptr);
        EXPECT_EQ(dataAt(te, "primaryOldCall/callID"), callIdText(n)) << n;
        // The old call is the whole line's.
        EXPECT_STREQ(te->GetNode("primaryOldCall/deviceID").attribute("allAppearances").value(), "true") << n;
        std::string xml;
        te->BuildToXML(xml, true);
        EXPECT_EQ(xml.find("seamlessHandover>true<") != std::string::npos, c.seamlessMark) << xml;
        if (c.seamlessMark)
        {
            EXPECT_EQ(flags2Of(id) & (0x2000 | 0x4000), 0);
        }
        ASSERT_EQ(m_sentNow.size(), c.clearedNow ? 1u : 0u) << n;
        if (c.clearedNow)
        {
            EXPECT_EQ(m_sentNow[0].device, "2003");
            EXPECT_NE(m_sentNow[0].xml.find("ConnectionClearedEvent"), std::string::npos);
            EXPECT_NE(m_sentNow[0].xml.find("<localConnectionInfo>null"), std::string::npos);
            // The connection cleared is the one of the old call.
            EXPECT_NE(m_sentNow[0].xml.find("<callID>" + callIdText(n) + "</callID>"), std::string::npos)
                << m_sentNow[0].xml;
            int32_t mask = -1;
            cCstaCallContext::getServicesPermitted(id.c_str(), mask);
            EXPECT_EQ(mask, 0);
        }
    }
}

// A transfer to the device itself ends in two steps: the first marks the
// call's contexts, the second clears and deletes those with a no-response
// mark and takes the mark off the others.
TEST_F(CtigateEventHandlers, ATransferToTheDeviceItselfEndsInTwoSteps)
{
    const std::string marked = stored("2001", 300, 300, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0x8);
    const std::string plain = stored("2002", 301, 300, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0);
    cCtigateEvent e;
    deleteOrSetTransferedCallToSelf("2009", callIdText(300).c_str(), &e);
    EXPECT_EQ(flags2Of(marked), 0x8 | 0x200);
    EXPECT_EQ(flags2Of(plain), 0x200);
    EXPECT_TRUE(m_sentNow.empty());

    deleteOrSetTransferedCallToSelf("2009", callIdText(300).c_str(), &e);
    EXPECT_FALSE(exists(marked));
    EXPECT_TRUE(exists(plain));
    EXPECT_EQ(flags2Of(plain), 0);
    ASSERT_EQ(m_sentNow.size(), 1u);
    EXPECT_EQ(m_sentNow[0].device, "2001");
    EXPECT_NE(m_sentNow[0].xml.find("ConnectionClearedEvent"), std::string::npos);
    EXPECT_NE(m_sentNow[0].xml.find(callIdText(300)), std::string::npos);
}

namespace
{
constexpr int32_t ENGINE_HELD = 9;

sCstaDeviceInfo keyed(const char* dn, const char* key, const char* ond = "")
{
    sCstaDeviceInfo d{};
    d.deviceID.setDn(dn);
    std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", key);
    std::snprintf(d.OND.m_address, sizeof d.OND.m_address, "%s", ond);
    return d;
}

// The engine's Held event of the reporting device in its new state, held
// by the holding device.
void heldEvent(cCstaEventElement& m, const char* reporting, int32_t state, const sCstaDeviceInfo& holding)
{
    engineEvent(m, ENGINE_HELD, 0, reporting, state, 3);
    m.setHoldingDevice(holding);
}
} // namespace

// The next state of a held event: the far end's hold makes the connection
// held-connected, both holding makes it hold-on-held, a conference member,
// a silent monitor or an intrusion keeps a held connection held.
TEST_F(CtigateEventHandlers, HeldEventsChooseTheNextStateFromBothEnds)
{
    const struct
    {
        int32_t oldState;
        int32_t newState;
        int32_t flags;
        const char* holdingOnd;
        int result;
        const char* shown;
    } cases[] = {
        {CSTA_CONNECTED, CSTA_CONNECTED, 0, "", CSTA_HELDCONNECTED, "connected"},
        {CSTA_HOLDONHELD, CSTA_CONNECTED, 0x100000, "", CSTA_HOLD, "hold"},
        {CSTA_HOLD, CSTA_CONNECTED, 0x200000, "", CSTA_HOLD, "hold"},
        {CSTA_HELDCONNECTED, CSTA_HOLD, 0, "", CSTA_HOLDONHELD, "hold"},
        {CSTA_HELDCONNECTED, CSTA_HOLD, CCFLAG_LCS_MEMBER, "", CSTA_HOLD, "hold"},  // no conference data: -1
        {CSTA_HOLD, CSTA_HOLD, 0, "6001", CSTA_HOLDONHELD, "hold"},  // another OND holds: not the reporting one
        {CSTA_HOLD, CSTA_HOLD, 0, "", CSTA_HOLD, "hold"},
        {CSTA_CONNECTED, CSTA_HOLD, 0, "", CSTA_HOLD, "hold"},
    };
    int n = 400;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = stored("2001", n, n, c.oldState, CCFLAG_ESTABLISHED | c.flags);
        cCstaEventElement m;
        engineEvent(m, ENGINE_HELD, 0, "2001", c.newState, 3);
        m.setHoldingDevice(keyed("2001", "", c.holdingOnd));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTA_HELD);
        EXPECT_EQ(CstaHandleHold(&e, nullptr), c.result) << n;
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr);
        ASSERT_NE(out->element(), nullptr);
        EXPECT_STREQ(out->element()->GetName(), "HeldEvent");
        EXPECT_EQ(dataAt(out->element(), "localConnectionInfo"), c.shown) << n;
        EXPECT_EQ(dataAt(out->element(), "heldConnection/callID"), callIdText(n));
        EXPECT_TRUE(out->pendingEvents().empty()) << n;
    }
}

// A silent supervisor's held event marks the context silent and names the
// parties; a second held call of the device is to be isolated.
TEST_F(CtigateEventHandlers, HeldEventsMarkASilentSupervisorAndACallToIsolate)
{
    const std::string id = stored("2001", 450, 450, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement m;
    engineEvent(m, ENGINE_HELD, 0, "2001", CSTA_CONNECTED, 88);
    m.setHoldingDevice(device("2007"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    CstaHandleHold(&e, nullptr);
    int32_t participation = 0;
    cCstaCallContext::getParticipationType(id.c_str(), participation);
    EXPECT_EQ(participation, 2);
    EXPECT_NE(flagsOf(id) & 0x100000, 0);
    char calling[33] = {}, called[33] = {};
    cCstaCallContext::getCallingDeviceDN(id.c_str(), calling);
    cCstaCallContext::getCalledDeviceDN(id.c_str(), called);
    EXPECT_STREQ(calling, "2001");
    EXPECT_STREQ(called, "2007");

    const std::string earlier = stored("2003", 451, 451, CSTA_HOLD, CCFLAG_ESTABLISHED);
    const std::string now = stored("2003", 452, 452, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement h;
    engineEvent(h, ENGINE_HELD, 0, "2003", CSTA_HOLD, 3);
    h.setHoldingDevice(device("2003"));
    cCtigateEvent f;
    ASSERT_EQ(read(f, h, now), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleHold(&f, nullptr), CSTA_HOLD);
    EXPECT_NE(flagsOf(earlier) & 0x800000, 0) << "the earlier held call is to be isolated";
    EXPECT_EQ(flagsOf(now) & 0x800000, 0);
}

// A keyset line held by its connected appearance: each bridged appearance
// of the line is held too, with a pending Held event and RetrieveCall
// offered; one whose device came back in service gets its Bridged event
// first.
TEST_F(CtigateEventHandlers, AKeysetLineHeldByItsAppearanceHoldsTheOtherAppearances)
{
    const std::string line = stored("2001", 500, 500, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0, "K1");
    const std::string partner = stored("2002", 501, 500, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    const std::string a = stored("2001", 502, 500, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "K2");
    const std::string b = stored("2001", 503, 500, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0x100000, "K3");
    cCstaEventElement m;
    heldEvent(m, "2001", CSTA_HOLD, keyed("2001", "K1"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, line), CTIGATE_INIT_OK);
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiheldappearances", CSTA_TRC_ERR | CSTA_TRC_INF));
    EXPECT_EQ(CstaHandleHold(&e, nullptr), CSTA_HOLD);
    const std::string lines = trace.since();
    cCtigateTraceFile::quiet();
    // Each appearance's line names the state it had, as the call trace
    // names states.
    for (const std::string& appearance : {a + " with state CSTA_QUEUED, DeviceDN/KeyId = 2001/K2",
                                          b + " with state CSTA_QUEUED, DeviceDN/KeyId = 2001/K3"})
        EXPECT_NE(lines.find("Created HeldEvent for context " + appearance), std::string::npos) << lines;
    EXPECT_NE(flags2Of(line) & 0x20000, 0) << "this appearance holds the call";
    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    ASSERT_NE(out, nullptr);
    std::vector<std::string> sent;
    for (const sCstaPendingEvent& p : out->pendingEvents())
    {
        EXPECT_EQ(p.marks[CTIGATE_PENDING_SBA_ONLY], 1);
        sent.push_back(p.cstaCtxId + ":" + p.element->GetName() + ":" + dataAt(p.element.get(), "localConnectionInfo"));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{a + ":HeldEvent:hold", b + ":BridgedEvent:queued", b + ":HeldEvent:hold"}));
    for (const std::string& appearance : {a, b})
    {
        int32_t state = -1;
        cCstaCallContext::getConnectionState(appearance.c_str(), state);
        EXPECT_EQ(state, CSTA_HOLD);
        EXPECT_EQ(flagsOf(appearance) & (CCFLAG_BRIDGED_APPEARANCE | CCFLAG_ESTABLISHED), CCFLAG_ESTABLISHED);
        int32_t mask = 0;
        cCstaCallContext::getServicesPermitted(appearance.c_str(), mask);
        EXPECT_NE(mask, 0) << "RetrieveCall offered";
    }
    EXPECT_EQ(flags2Of(b) & 0x100000, 0) << "the pending Bridged event went";
    (void)partner;
}

namespace
{
constexpr int32_t ENGINE_OFFERED = 2;

CstaMonitorRecord monitorOf(int32_t connHandle, int32_t filter)
{
    CstaMonitorRecord m;
    std::strcpy(m.m_deviceDN, "2001");
    m.m_connHandle = connHandle;
    m.m_filter1 = m.m_filter2 = m.m_filter3 = filter;
    std::strcpy(m.m_monitorXrefId, "77");
    return m;
}
} // namespace

// Who answers an Offered event: an application whose filter lets it
// through; else ctigate accepts the call (every application filters it
// out) or asks the engine to route it statically (no application at all;
// when that request cannot leave, the event is still kept from the
// monitors). With a precedence level another active call decides: accepted
// without a one-number device, deflected to the other call's one with one.
// Whenever it is answered here the calling party's context is marked.
TEST_F(CtigateEventHandlers, OfferedEventsNoApplicationWillAnswerAreAnsweredHere)
{
    std::vector<std::string> issued;
    SetCtigateInternalRequestSink([&](const std::string& xml) { issued.push_back(xml); });
    const int offeredTag = GetCSTATags().GetIdFromString("OfferedEvent");
    ASSERT_FALSE(CstaMonitor::EventBlocked(offeredTag, 0, 0, 0));
    ASSERT_TRUE(CstaMonitor::EventBlocked(offeredTag, -1, -1, -1));

    const struct
    {
        int32_t priority;
        std::vector<std::pair<int32_t, int32_t>> monitors;  // connection handle, filter
        int otherState;                                     // -1: no other call
        const char* otherKey;
        const char* otherOnd;
        bool handled;
        const char* request;
    } cases[] = {
        {-1, {{5, 0}}, -1, "", "", false, ""},
        {-1, {{5, -1}, {6, -1}}, -1, "", "", true, "<AcceptCall"},
        {-1, {{5, -1}, {6, 0}}, -1, "", "", false, ""},
        {-1, {}, -1, "", "", true, ""},           // static routing cannot leave here: still answered
        {-1, {{-1, 0}}, -1, "", "", true, ""},    // a monitor without an application: the same
        {5, {{5, 0}}, CSTA_CONNECTED, "", "", true, "<AcceptCall"},
        {5, {{5, 0}}, CSTA_CONNECTED, "", "6001", true, "<DeflectCall"},
        {5, {{5, 0}}, CSTA_CONNECTED, "K9", "", false, ""},   // keyed records never decide
        {5, {{5, 0}}, CSTA_FAILED, "", "", false, ""},        // nor records in Failed
        {0, {{5, 0}}, CSTA_CONNECTED, "", "", false, ""},     // no precedence level
    };
    int n = 600;
    for (const auto& c : cases)
    {
        n += 10;
        issued.clear();
        // A device of its own for each case.
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, CSTA_NULL, 0);
        if (c.otherState >= 0)
        {
            const std::string other = stored(dn.c_str(), n + 1, n + 1, c.otherState, CCFLAG_ESTABLISHED, 0, c.otherKey);
            cCstaCallContext::setOnsDevice(other.c_str(), c.otherOnd);
            cCstaCallContext::setOriginallyDialedOND(other.c_str(), c.otherOnd[0] != '\0' ? "6999" : "");
        }
        cCstaEventElement m;
        engineEvent(m, ENGINE_OFFERED, 0, dn.c_str(), CSTA_OFFERED, 3);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        ASSERT_EQ(e.m_eventId, EV_CSTA_OFFERED);
        // The calling party of the same call, on a device of its own.
        const std::string callingDn = "31" + std::to_string(n);
        const std::string calling = stored(callingDn.c_str(), n + 2, n, CSTA_CONNECTED);
        e.m_callingDevice.deviceID.setDn(callingDn.c_str());
        CstaHandleOffered(&e, nullptr);
        const auto* built = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(built, nullptr);
        ASSERT_NE(built->element(), nullptr);
        cCtigateApplEvent out(dn.c_str(), id.c_str(), c.priority);
        out.setCstaEvResponsePtr(built->element()->Clone());
        std::list<CstaMonitorRecord> monitors;
        for (const auto& [handle, filter] : c.monitors)
            monitors.push_back(monitorOf(handle, filter));
        EXPECT_EQ(CtigateHandleOfferedEvent(out, monitors, static_cast<int32_t>(monitors.size()), &e), c.handled) << n;
        EXPECT_EQ(flags2Of(calling) & 0x40, c.handled ? 0x40 : 0) << n;
        if (c.request[0] == '\0')
        {
            EXPECT_TRUE(issued.empty()) << n;
            continue;
        }
        ASSERT_EQ(issued.size(), 1u) << n;
        EXPECT_EQ(issued[0].find(c.request), issued[0].find('<', issued[0].find("?>") + 2)) << issued[0];
        EXPECT_NE(issued[0].find(callIdText(n)), std::string::npos) << issued[0];
        if (std::string(c.request) == "<DeflectCall")
        {
            // The one-number target is read from the destination's ond
            // attribute, the device from its text.
            std::unique_ptr<cElementBase> deflect;
            const std::string xml = issued[0];
            ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, deflect), XML_OK) << xml;
            const pugi::xml_node target = deflect->GetNode("newDestination");
            EXPECT_STREQ(target.text().get(), dn.c_str()) << xml;
            EXPECT_STREQ(target.attribute("ond").value(), "6999") << xml;
            // The engine is told not to offer the call here again.
            cCtigateEvent deflected;
            std::strcpy(deflected.m_cstaCtxId, id.c_str());
            deflected.m_sourceKind = CTIGATE_SOURCE_REQUEST;
            deflected.m_pElement = deflect.get();
            deflected.m_activeDevice.deviceID.setDn(dn.c_str());
            cCtigateUceRequest request(deflected, 1, CSTA_REQ_DEFLECT);
            deflected.m_pElement = nullptr;
            int32_t kind = -1;
            ASSERT_NE(request.request(), nullptr);
            ASSERT_TRUE(request.request()->getRequest(kind));
            EXPECT_EQ(kind, CSTA_REQ_DEFLECT_NO_REOFFER) << xml;
        }
    }
    SetCtigateInternalRequestSink(nullptr);
}

// An Offered event for a device no application watches asks the call
// engine's CSTA service to route the call statically: request kind 39 with
// request id 0, to the A-side model (119) for a context of the A side and
// the B-side model (120) otherwise, at the context's engine alias.
TEST_F(CtigateEventHandlers, AnUnattendedOfferedEventAsksTheEngineForStaticRoutingOfItsSide)
{
    constexpr const char* kEngine = "ctiofferedengine";
    ::setenv("VYT_LOGICAL_NAME", kEngine, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
    int n = 800;
    for (const auto& [side, model] : {std::pair{0, 119}, std::pair{1, 120}})
    {
        SCOPED_TRACE("call side " + std::to_string(side));
        n += 10;
        const std::string dn = "21" + std::to_string(n);
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn.c_str());
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", engineText(n).c_str());
        std::snprintf(c.m_uceAlias, sizeof c.m_uceAlias, "%s", kEngine);
        c.m_callSide = side;
        c.m_connectionState = CSTA_NULL;
        c.m_connHdl = 5;
        cCstaCallContext::reportedCallIdStringToBin(callIdText(n).c_str(), c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = c.m_cstaCtxId;
        cCstaEventElement m;
        engineEvent(m, ENGINE_OFFERED, 0, dn.c_str(), CSTA_OFFERED, 3);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleOffered(&e, nullptr);
        const auto* built = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(built, nullptr);
        ASSERT_NE(built->element(), nullptr);
        cCtigateApplEvent out(dn.c_str(), id.c_str(), -1);
        out.setCstaEvResponsePtr(built->element()->Clone());
        EXPECT_TRUE(CtigateHandleOfferedEvent(out, {}, 0, nullptr));

        VytComMsg_t in{};
        VytComMsgInfo_t info{};
        ASSERT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 5000, 0), VytSuccess);
        cCstaRequest request;
        const uint8_t* cursor = static_cast<const uint8_t*>(in.data);
        std::size_t remaining = static_cast<std::size_t>(in.length);
        const bool unflattened = request.Unflatten(cursor, remaining);
        std::free(in.data);
        ASSERT_TRUE(unflattened);
        int32_t kind = -1;
        uint32_t requestId = 1;
        EXPECT_TRUE(request.getRequest(kind));
        EXPECT_EQ(kind, 39);
        EXPECT_TRUE(request.getRequestId(requestId));
        EXPECT_EQ(requestId, 0u);
        EXPECT_EQ(request.m_messageId, 30);
        EXPECT_EQ(request.m_callSide, model);
    }
    VytComUnregister();
    ::unsetenv("VYT_LOGICAL_NAME");
}

// The Offered event itself: the call's precedence level goes with it (the
// automatic handling above decides by it); the device's other calls that
// are alerting or further on are counted in the event (this context's own
// reoffer not counted), the count 1 as an empty marker; the calling and
// called devices are kept in the context. A context marked because its
// call was answered for the called device reports its next offer once
// not, and the mark is gone.
TEST_F(CtigateEventHandlers, AnOfferedEventCarriesThePrecedenceLevelAndCountsTheDevicesOtherCalls)
{
    const struct
    {
        int32_t precedence;                 // -1: the engine gives none
        int32_t ownState;
        std::vector<int32_t> otherStates;
        const char* count;                  // "(absent)": no marker
    } cases[] = {
        {-1, CSTA_NULL, {}, "(absent)"},
        {3, CSTA_NULL, {CSTA_CONNECTED}, ""},
        {-1, CSTA_NULL, {CSTA_CONNECTED, CSTA_ALERTING}, "2"},
        {-1, CSTA_FAILED, {CSTA_CONNECTED}, ""},
        {-1, CSTA_FAILED, {CSTA_CONNECTED, CSTA_HOLD}, "2"},
        {-1, CSTA_NULL, {CSTA_INITIATED}, "(absent)"},
    };
    int n = 700;
    for (const auto& c : cases)
    {
        n += 10;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, c.ownState, 0);
        int other = n;
        for (const int32_t state : c.otherStates)
        {
            ++other;
            stored(dn.c_str(), other, other, state, CCFLAG_ESTABLISHED);
        }
        cCstaEventElement m;
        engineEvent(m, ENGINE_OFFERED, 0, dn.c_str(), CSTA_OFFERED, 3);
        m.setCallingDevice(device("2001"));
        m.setCalledDevice(device(dn.c_str()));
        if (c.precedence != -1)
            m.setPrecedenceLevel(c.precedence);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleOffered(&e, nullptr), CSTA_OFFERED) << n;
        const auto* built = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(built, nullptr) << n;
        EXPECT_EQ(built->resourcePriority(), c.precedence) << n;
        EXPECT_EQ(dataAt(built->element(), "extensions/privateData/private/onsCall"), c.count) << n;
        cCstaCallContext kept;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), kept), 0);
        EXPECT_STREQ(kept.m_callingDeviceInfo, CtigateDeviceText(e, e.m_callingDevice).c_str()) << n;
        EXPECT_STREQ(kept.m_calledDeviceInfo, CtigateDeviceText(e, e.m_calledDevice).c_str()) << n;
    }

    const std::string dn = "21800";
    const std::string id = stored(dn.c_str(), 800, 800, CSTA_NULL, 0, 0x40);
    for (const bool reported : {false, true})
    {
        cCstaEventElement m;
        engineEvent(m, ENGINE_OFFERED, 0, dn.c_str(), CSTA_OFFERED, 3);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleOffered(&e, nullptr), reported ? CSTA_OFFERED : CTIGATE_RESULT_NO_CHANGE);
        EXPECT_EQ(attached(e) != nullptr, reported);
        EXPECT_EQ(flags2Of(id) & 0x40, 0);
    }
}

namespace
{
// The transfer's three devices, each with its key id (empty: no keyset).
void keyedTransfer(cCstaEventElement& m, const sCstaDeviceInfo& d1, const sCstaDeviceInfo& d2,
                   const sCstaDeviceInfo& d3, int32_t role, int newCall)
{
    m.setTransferingDevice(d1);
    m.setTransferedDevice(d2);
    m.setTransferedToDevice(d3);
    m.setDeviceId(role);
    char text[48];
    std::snprintf(text, sizeof text, "AABBCCDDEEFF00112233445566%06d", newCall);
    m.setReportedCallId(reportedCallId(text));
}
} // namespace

// The reporting line's other keyset appearances of the old call leave the
// store when the transfer was a single-step or seamless one, reported in
// Null, or semi-attended and not reported by the transferred-to device;
// nothing is reported for them. A semi-attended transfer reported by the
// transferred-to device keeps them.
TEST_F(CtigateEventHandlers, AppearancesOfTheOldCallLeaveWithTheTransfer)
{
    const struct
    {
        int32_t info;
        int32_t cause;
        int32_t state;
        int32_t role;
        bool kept;
    } cases[] = {
        {0x400000, 3, CSTA_CONNECTED, 2, false},
        {0, 19, CSTA_CONNECTED, 2, false},
        {0, 3, CSTA_NULL, 2, false},
        {0x2, 3, CSTA_CONNECTED, 2, false},
        {0x2, 3, CSTA_CONNECTED, 3, true},
    };
    int n = 600;
    for (const auto& c : cases)
    {
        n += 10;
        // 2001 is D2 (role 2) or D3 (role 3) on keyset K1; K2 is another
        // appearance of its line in the old call.
        const std::string own = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0, "K1");
        const std::string other = stored("2001", n + 1, n, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "K2");
        cCstaEventElement m;
        engineEvent(m, ENGINE_TRANSFERRED, 1, "2001", c.state, c.cause);
        m.setEventInfo(c.info);
        const sCstaDeviceInfo line = keyed("2001", "K1");
        keyedTransfer(m, device("2003"), c.role == 2 ? line : device("2002"), c.role == 3 ? line : device("2002"),
                      c.role, n + 5);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        CstaHandleTransferred(&e, nullptr);
        EXPECT_EQ(exists(other), c.kept) << n;
        EXPECT_TRUE(exists(own)) << n;
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr) << n;
        EXPECT_TRUE(out->pendingEvents().empty()) << n;
    }
}

// A transfer that leaves the keyset line in the call: its appearance on
// the other party's keyset goes; its other appearances move to the new
// call as queued (Bridged) appearances, the held ones shown held too (with
// RetrieveCall on Hold, nothing on HoldOnHeld); the other party's own
// keyset appearances are shown the new call, but not the one on the
// reporting keyset. The old call's id equal to the new one moves nothing.
TEST_F(CtigateEventHandlers, ATransferMovesTheLinesAppearancesToTheNewCall)
{
    const std::string own = stored("2001", 700, 700, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0, "K1");
    const std::string queued = stored("2001", 701, 700, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "K2");
    const std::string hold = stored("2001", 702, 700, CSTA_HOLD, 0, 0, "K3");
    const std::string holdOnHeld = stored("2001", 703, 700, CSTA_HOLDONHELD, 0, 0, "K4");
    const std::string onOtherParty = stored("2001", 704, 700, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "K9");
    // 2002's line, in the new call on keysets K7 and K1.
    const std::string farAppearance = stored("2002", 710, 705, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "K7");
    const std::string farOnReporting = stored("2002", 711, 705, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "K1");
    cCstaEventElement m;
    engineEvent(m, ENGINE_TRANSFERRED, 1, "2001", CSTA_CONNECTED, 3);
    keyedTransfer(m, device("2003"), keyed("2001", "K1"), keyed("2002", "K9"), 2, 705);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleTransferred(&e, nullptr), CSTA_CONNECTED);

    EXPECT_FALSE(exists(onOtherParty));
    for (const std::string& id : {queued, hold, holdOnHeld})
    {
        EXPECT_EQ(reportedOf(id), callIdText(705)) << id;
        char calling[33] = {}, called[33] = {};
        cCstaCallContext::getCallingDeviceDN(id.c_str(), calling);
        cCstaCallContext::getCalledDeviceDN(id.c_str(), called);
        EXPECT_STREQ(calling, "2001");
        EXPECT_STREQ(called, "2002");
    }
    int32_t mask = -1;
    cCstaCallContext::getServicesPermitted(hold.c_str(), mask);
    EXPECT_EQ(mask, ConvertSPParmListToInt({83})) << "RetrieveCall alone";
    cCstaCallContext::getServicesPermitted(holdOnHeld.c_str(), mask);
    EXPECT_EQ(mask, 0);

    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    ASSERT_NE(out, nullptr);
    std::vector<std::string> sent;
    for (const sCstaPendingEvent& p : out->pendingEvents())
    {
        EXPECT_EQ(p.marks[CTIGATE_PENDING_SBA_ONLY], 1);
        const std::string name = p.element->GetName();
        const std::string callPath = name == "HeldEvent" ? "heldConnection/callID" : "bridgedConnection/callID";
        EXPECT_EQ(dataAt(p.element.get(), callPath), callIdText(705)) << p.cstaCtxId;
        sent.push_back(p.cstaCtxId + ":" + name + ":" + dataAt(p.element.get(), "localConnectionInfo"));
        if (p.cstaCtxId == farAppearance)
        {
            EXPECT_EQ(p.marks[CTIGATE_PENDING_SP_FROM_REPORTING], 1);
        }
        if (p.cstaCtxId == hold && name == "HeldEvent")
        {
            EXPECT_EQ(p.marks[CTIGATE_PENDING_SP_FROM_OWN_CONTEXT], 1);
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{queued + ":BridgedEvent:queued", hold + ":BridgedEvent:queued",
                                              hold + ":HeldEvent:hold", holdOnHeld + ":BridgedEvent:queued",
                                              holdOnHeld + ":HeldEvent:hold", farAppearance + ":BridgedEvent:connected"}));
    (void)farOnReporting;

    // Reported again on the new call: nothing of the old one is left.
    cCstaEventElement again;
    engineEvent(again, ENGINE_TRANSFERRED, 1, "2001", CSTA_CONNECTED, 3);
    keyedTransfer(again, device("2003"), keyed("2001", "K1"), device("2002"), 2, 705);
    cCtigateEvent f;
    ASSERT_EQ(read(f, again, own), CTIGATE_INIT_OK);
    CstaHandleTransferred(&f, nullptr);
    const auto* second = dynamic_cast<const cCtigateApplEvent*>(f.outgoing());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->pendingEvents().empty());
    EXPECT_EQ(reportedOf(queued), callIdText(705));
}

namespace
{
// Translation data of a keyset whose prime contact also carries other
// lines: the keyset's number and each line as a contact of that address.
void keysetWithLines(const char* keyset, std::initializer_list<const char*> lines)
{
    int32_t ep = 40;
    int32_t binding = 400;
    const auto provision = [&](const char* dn, int32_t type) {
        XLA::Endpoint e;
        e.m_epId = ++ep;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(e), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(dn, XLA::XLA_ALIAS_KIND_NAME, e.m_epId), 0);
        XLA::XlaContact c;
        c.m_bindingId = ++binding;
        std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.40");
        c.m_port = 5060;
        std::snprintf(c.m_number, sizeof c.m_number, "%s", dn);
        ASSERT_EQ(XLA::xlaProvisionContact(e.m_epId, c), 0);
        XLA::XlaContactKind kind;
        kind.m_contactType = type;
        ASSERT_EQ(XLA::xlaProvisionContactKind(binding, kind), 0);
    };
    provision(keyset, XLA::XLA_CONTACT_PRIME);
    for (const char* line : lines)
        provision(line, 0);
}
} // namespace

// A keyset that transferred a call away shows it again: the transferred
// party's line, which has an appearance on the keyset, gets a stored
// queued appearance there, reported as a Bridged event for applications
// with shared bridged appearances; a line without an appearance there
// gets nothing, and nothing happens with shared bridged appearances off.
TEST_F(CtigateEventHandlers, AKeysetThatTransferredShowsTheLinesStillInTheCall)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_NO_FATAL_FAILURE(keysetWithLines("4001", {"2002"}));
    for (const bool sba : {false, true})
    {
        std::ofstream(m_dir + "/etc/config")
            << (sba ? "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n" : "");
        CstaVytData::ReadAll();
        const int n = sba ? 820 : 800;
        const std::string own = stored("2002", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_TRANSFERRED, 1, "2002", CSTA_CONNECTED, 3);
        keyedTransfer(m, keyed("2001", "4001"), device("2002"), device("2003"), 2, n + 5);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleTransferred(&e, nullptr), CSTA_CONNECTED);
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr);
        std::vector<cCstaCallContext> onKeyset;
        unsigned char rcid[17] = {};
        cCstaCallContext::reportedCallIdStringToBin(callIdText(n + 5).c_str(), rcid);
        cCstaCallContext::getCstaAllDNCallCtxsForRepCallID("2002", rcid, onKeyset, own.c_str(), nullptr);
        if (!sba)
        {
            EXPECT_TRUE(out->pendingEvents().empty());
            EXPECT_TRUE(onKeyset.empty());
            continue;
        }
        ASSERT_EQ(onKeyset.size(), 1u);
        EXPECT_STREQ(onKeyset[0].m_keyId, "4001");
        EXPECT_EQ(onKeyset[0].m_connectionState, CSTA_QUEUED);
        EXPECT_NE(onKeyset[0].m_flags & CCFLAG_BRIDGED_APPEARANCE, 0);
        ASSERT_EQ(out->pendingEvents().size(), 1u);
        const sCstaPendingEvent& p = out->pendingEvents()[0];
        EXPECT_EQ(p.cstaCtxId, onKeyset[0].m_cstaCtxId);
        EXPECT_EQ(p.deviceDn, "2002");
        EXPECT_EQ(p.marks[CTIGATE_PENDING_SBA_ONLY], 1);
        EXPECT_STREQ(p.element->GetName(), "BridgedEvent");
        EXPECT_EQ(dataAt(p.element.get(), "bridgedConnection/callID"), callIdText(n + 5));
        EXPECT_EQ(dataAt(p.element.get(), "localConnectionInfo"), "queued");
    }
    std::ofstream(m_dir + "/etc/config") << "";
    CstaVytData::ReadAll();
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

namespace
{
constexpr int32_t ENGINE_ESTABLISHED = 4;

// The line's phones: secondary contacts of the line, each registered from
// a phone whose number is the keyset key.
void linePhones(const char* line, std::initializer_list<const char*> phones)
{
    XLA::Endpoint e;
    e.m_epId = 60;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(e), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias(line, XLA::XLA_ALIAS_KIND_NAME, e.m_epId), 0);
    int32_t binding = 600;
    int host = 50;
    for (const char* phone : phones)
    {
        XLA::XlaContact c;
        c.m_bindingId = ++binding;
        std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.%d", ++host);
        c.m_port = 5060;
        ASSERT_EQ(XLA::xlaProvisionContact(e.m_epId, c), 0);
        XLA::XlaContactKind kind;
        kind.m_contactType = 3;
        ASSERT_EQ(XLA::xlaProvisionContactKind(binding, kind), 0);
        ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR(c.m_host, 5060, phone), 0);
    }
}

std::vector<std::string> pendingSummary(const cCtigateEvent& e)
{
    std::vector<std::string> out;
    const auto* applEvent = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    if (applEvent == nullptr)
        return out;
    for (const sCstaPendingEvent& p : applEvent->pendingEvents())
    {
        std::string marks;
        for (int m : {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT})
            marks += p.marks[m] != 0 ? "1" : "0";
        out.push_back(std::string(p.element->GetName()) + ":" + dataAt(p.element.get(), "localConnectionInfo") + ":" +
                      marks);
    }
    return out;
}
} // namespace

// An answered keyset line is shown bridged (queued) on its other
// appearances, which become established bridged appearances; without any,
// one is made for each other phone of the line. A silent supervisor's
// answer shows nothing.
TEST_F(CtigateEventHandlers, AnAnsweredKeysetLineIsShownBridgedOnItsOtherAppearances)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_NO_FATAL_FAILURE(linePhones("2001", {"4101", "4102", "4103"}));
    const auto answer = [&](const std::string& own, int cause) {
        auto e = std::make_unique<cCtigateEvent>();
        cCstaEventElement m;
        engineEvent(m, ENGINE_ESTABLISHED, 0, "2001", CSTA_CONNECTED, cause);
        m.setAnsweringDevice(device("2002"));
        EXPECT_EQ(read(*e, m, own), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleConnected(e.get(), nullptr), CSTA_CONNECTED);
        return e;
    };

    // An appearance of the call on K2: bridged there.
    const std::string own = stored("2001", 900, 900, CSTA_CONNECTED, 0, 0, "4101");
    const std::string other = stored("2001", 901, 900, CSTA_ALERTING, CCFLAG_BRIDGED_APPEARANCE, 0, "4102");
    auto e = answer(own, 3);
    EXPECT_EQ(pendingSummary(*e), std::vector<std::string>{"BridgedEvent:queued:101"});
    int32_t state = -1;
    cCstaCallContext::getConnectionState(other.c_str(), state);
    EXPECT_EQ(state, CSTA_QUEUED);
    EXPECT_NE(flagsOf(other) & CCFLAG_ESTABLISHED, 0);
    EXPECT_NE(flagsOf(other) & CCFLAG_BRIDGED_APPEARANCE, 0);
    EXPECT_TRUE(pendingSummary(*answer(own, 88)).empty()) << "a silent supervisor";

    // No other appearance: one per other phone of the line, stored.
    const std::string alone = stored("2001", 910, 910, CSTA_CONNECTED, 0, 0, "4101");
    auto f = answer(alone, 3);
    EXPECT_EQ(pendingSummary(*f), (std::vector<std::string>{"BridgedEvent:queued:101", "BridgedEvent:queued:101"}));
    std::vector<cCstaCallContext> made;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(callIdText(910).c_str(), rcid);
    cCstaCallContext::getCstaAllDNCallCtxsForRepCallID("2001", rcid, made, alone.c_str(), nullptr);
    std::vector<std::string> keys;
    for (const cCstaCallContext& c : made)
    {
        keys.emplace_back(c.m_keyId);
        EXPECT_EQ(c.m_connectionState, CSTA_QUEUED);
        EXPECT_NE(c.m_flags & CCFLAG_KEYSET_SECONDARYLINE, 0);
        EXPECT_EQ(c.m_flags & CCFLAG_KEYSET_PRIMARYLINE, 0);
        EXPECT_EQ(c.m_contactIPAddress[0], '\0');
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"4102", "4103"}));
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// A call held from a keyset line of which no context shows the call: each
// other phone of the line gets a Held event made of the line, the phone's
// key and the call alone, nothing of the held party's own context (its
// pending back-in-service Bridged event).
TEST_F(CtigateEventHandlers, AKeysetLineWithoutContextsOfTheCallIsShownHeldOnItsOtherPhones)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_NO_FATAL_FAILURE(linePhones("2001", {"4101", "4102", "4103"}));
    const std::string held = stored("2002", 930, 930, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0x100000);
    cCstaEventElement m;
    heldEvent(m, "2002", CSTA_CONNECTED, keyed("2001", "4101"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, held), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleHold(&e, nullptr), CSTA_HELDCONNECTED);
    EXPECT_EQ(pendingSummary(e), (std::vector<std::string>{"HeldEvent:connected:110", "HeldEvent:connected:110"}));
    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    ASSERT_NE(out, nullptr);
    for (const sCstaPendingEvent& p : out->pendingEvents())
    {
        EXPECT_EQ(p.cstaCtxId, held);
        EXPECT_EQ(p.deviceDn, "2001");
        EXPECT_EQ(dataAt(p.element.get(), "heldConnection/deviceID"), "2001");
        EXPECT_EQ(dataAt(p.element.get(), "heldConnection/callID"), callIdText(930));
    }
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// A line that is no keyset line shows nothing of its own, but the
// partner's keyset appearances of the call are shown it bridged, with the
// event's state and the reporting connection's services.
TEST_F(CtigateEventHandlers, AnAnswerShowsThePartnersAppearancesBridged)
{
    const std::string own = stored("2001", 950, 950, CSTA_CONNECTED);
    const std::string partner = stored("2002", 951, 950, CSTA_CONNECTED, 0, 0, "4201");
    const std::string partnerAppearance = stored("2002", 952, 950, CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "4202");
    cCstaEventElement m;
    engineEvent(m, ENGINE_ESTABLISHED, 0, "2001", CSTA_CONNECTED, 3);
    m.setAnsweringDevice(keyed("2002", "4201"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleConnected(&e, nullptr), CSTA_CONNECTED);
    EXPECT_EQ(pendingSummary(e), std::vector<std::string>{"BridgedEvent:connected:110"});
    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->pendingEvents().size(), 1u);
    EXPECT_EQ(out->pendingEvents()[0].cstaCtxId, partnerAppearance);
    (void)partner;
}

namespace
{
constexpr int32_t ENGINE_CONNECTION_CLEARED = 6;

std::string callIdTextOf(int n)
{
    char text[48];
    std::snprintf(text, sizeof text, "AABBCCDDEEFF00112233445566%06d", n);
    return text;
}

// A large conference of call r with keyset participants {line, key, held}.
void largeConference(int32_t confId, int r, std::initializer_list<std::tuple<const char*, const char*, bool>> members)
{
    SSAL::sConfData conf;
    conf.m_confId = confId;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(callIdTextOf(r).c_str(), rcid);
    std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    for (const auto& [line, key, held] : members)
    {
        SSAL::sParticipant p;
        std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", key);
        std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "%s", key);
        std::snprintf(p.m_lineNumber, sizeof p.m_lineNumber, "%s", line);
        std::snprintf(p.m_keyNumber, sizeof p.m_keyNumber, "%s", key);
        p.m_keyset = 1;
        p.m_participantState = held ? SSAL::SSAL_PARTICIPANT_HELD : 1;
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(confId, p), SSAL::SSAL_OK);
    }
}
} // namespace

// A keyset appearance that clears from a large conference in which another
// appearance of its line stays becomes a stored bridged appearance of the
// conference call (queued); when every remaining appearance is held it is
// shown held instead (stored held, no services). Nothing without another
// appearance of the line in the conference.
TEST_F(CtigateEventHandlers, AnAppearanceLeavingALargeConferenceStaysBridgedToIt)
{
    const struct
    {
        bool otherHeld;
        std::vector<std::string> events;
        int32_t state;
    } cases[] = {
        {false, {"BridgedEvent:queued:100"}, CSTA_QUEUED},
        {true, {"BridgedEvent:queued:100", "HeldEvent:hold:101"}, CSTA_HOLD},
    };
    int n = 1000;
    int32_t confId = 20;
    for (const auto& c : cases)
    {
        n += 10;
        const std::string own =
            stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0, "4101");
        stored("2001", n + 1, n, c.otherHeld ? CSTA_HOLD : CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0,
               "4102");
        ASSERT_NO_FATAL_FAILURE(largeConference(++confId, n, {{"2001", "4101", false}, {"2001", "4102", c.otherHeld}}));
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONNECTION_CLEARED, 0, "2001", CSTA_NULL, 3);
        m.setReleasingDevice(keyed("2001", "4101"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        CstaHandleConnectionCleared(&e, nullptr);
        // The pending events are for a new context of the appearance.
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->pendingEvents().size(), c.events.size()) << n;
        const std::string bridge = out->pendingEvents()[0].cstaCtxId;
        EXPECT_NE(bridge, own);
        std::vector<std::string> summary;
        for (const sCstaPendingEvent& p : out->pendingEvents())
        {
            EXPECT_EQ(p.cstaCtxId, bridge);
            summary.push_back(std::string(p.element->GetName()) + ":" + dataAt(p.element.get(), "localConnectionInfo") +
                              ":" + std::to_string(p.marks[CTIGATE_PENDING_SBA_ONLY]) +
                              std::to_string(p.marks[CTIGATE_PENDING_SP_FROM_REPORTING]) +
                              std::to_string(p.marks[CTIGATE_PENDING_SP_FROM_OWN_CONTEXT]));
        }
        EXPECT_EQ(summary, c.events) << n;
        cCstaCallContext b;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(bridge.c_str(), b), 0);
        EXPECT_EQ(b.m_connectionState, c.state);
        EXPECT_STREQ(b.m_keyId, "4101");
        EXPECT_EQ(b.m_flags & CCFLAG_LCS_MEMBER, 0);
        EXPECT_EQ((b.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0, !c.otherHeld);
        if (c.otherHeld)
        {
            EXPECT_EQ(b.m_servicesPermitted, 0);
        }
    }

    // Alone on its line in the conference: nothing.
    const std::string alone = stored("2003", 1100, 1100, CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0, "4301");
    ASSERT_NO_FATAL_FAILURE(largeConference(40, 1100, {{"2003", "4301", false}}));
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONNECTION_CLEARED, 0, "2003", CSTA_NULL, 3);
    m.setReleasingDevice(keyed("2003", "4301"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, alone), CTIGATE_INIT_OK);
    CstaHandleConnectionCleared(&e, nullptr);
    EXPECT_TRUE(pendingSummary(e).empty());
}

namespace
{
// A participant of a large conference: the device taking part, its line
// and key, keyset and external marks.
SSAL::sParticipant conferee(const char* member, const char* line, const char* key, bool keyset = true,
                            bool external = false)
{
    SSAL::sParticipant p;
    std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", member);
    std::snprintf(p.m_lineNumber, sizeof p.m_lineNumber, "%s", line);
    std::snprintf(p.m_keyNumber, sizeof p.m_keyNumber, "%s", key);
    p.m_keyset = keyset ? 1 : 0;
    p.m_external = external ? 1 : 0;
    return p;
}

std::vector<std::string> pendingOf(const cCtigateEvent& e)
{
    std::vector<std::string> out;
    const auto* applEvent = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    if (applEvent == nullptr)
        return out;
    for (const sCstaPendingEvent& p : applEvent->pendingEvents())
    {
        std::string marks;
        for (int m : {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT,
                      CTIGATE_PENDING_DELETE_CONTEXT})
            marks += p.marks[m] != 0 ? "1" : "0";
        out.push_back(std::string(p.element->GetName()) + ":" + p.deviceDn + ":" +
                      dataAt(p.element.get(), "localConnectionInfo") + ":" + marks);
    }
    return out;
}

void attachApplEvent(cCtigateEvent& e)
{
    e.attach(std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1),
             CTIGATE_OUT_APPL_EVENT);
}

void sbaOn(const std::string& dir, bool on)
{
    std::ofstream(dir + "/etc/config") << (on ? "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n" : "");
    CstaVytData::ReadAll();
}
} // namespace

// A keyset bridging into a large conference. Reported by another device:
// the keyset's appearance of the reporting line clears (its context goes
// after the event) and so does its appearance of every other conference
// line it carries, once per line. Reported by the keyset itself: its
// missing appearance is made, the appearance taking part becomes a
// connected conference member facing the media server, and its appearances
// of the other lines clear.
TEST_F(CtigateEventHandlers, AKeysetBridgingIntoALargeConferenceUpdatesItsAppearances)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    sbaOn(m_dir, true);
    ASSERT_NO_FATAL_FAILURE(keysetWithLines("4001", {"2002", "2003"}));
    SSAL::SsalList<SSAL::sParticipant> participants;
    participants.add(conferee("2002", "2002", "2002"));
    participants.add(conferee("2003", "2003", "2003"));
    participants.add(conferee("5003", "2003", "5003"));   // the same line again: one event
    participants.add(conferee("2005", "2005", "2005"));   // a line the keyset does not carry
    participants.add(conferee("9999", "9999", "", false, true));
    {
        // Another device (2002's own phone) reports: 2002's appearance on 4001 clears.
        const std::string own = stored("2002", 1200, 1200, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        const std::string onKeyset =
            stored("2002", 1201, 1200, CSTA_QUEUED, CCFLAG_ESTABLISHED | CCFLAG_BRIDGED_APPEARANCE, 0, "4001");
        cCstaCallContext::setServicesPermitted(onKeyset.c_str(), 0x40);
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONFERENCED, 0, "2002", CSTA_CONNECTED, 3);
        m.setAddedPartyDevice(keyed("4001", "4001"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        attachApplEvent(e);
        CstaHandleBridgeConference(&e, participants);
        EXPECT_EQ(pendingOf(e), (std::vector<std::string>{"ConnectionClearedEvent:2002:null:1011",
                                                          "ConnectionClearedEvent:2003:connected:1100"}));
        const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
        ASSERT_EQ(out->pendingEvents().size(), 2u);
        EXPECT_EQ(out->pendingEvents()[0].cstaCtxId, onKeyset);
        EXPECT_EQ(out->pendingEvents()[1].cstaCtxId, own);
        int32_t mask = -1;
        cCstaCallContext::getServicesPermitted(onKeyset.c_str(), mask);
        EXPECT_EQ(mask, 0);

        // An external reporting device, or a key id of one character: nothing.
        for (const auto& [uid, key] : {std::pair<bool, const char*>{true, "4001"}, {false, "4"}})
        {
            cCstaEventElement x;
            engineEvent(x, ENGINE_CONFERENCED, 0, "2002", CSTA_CONNECTED, 3);
            x.setAddedPartyDevice(keyed("4001", key));
            cCtigateEvent ex;
            ASSERT_EQ(read(ex, x, own), CTIGATE_INIT_OK);
            ex.m_reportingDevice.m_isCstaUID = uid ? 1 : 0;
            attachApplEvent(ex);
            CstaHandleBridgeConference(&ex, participants);
            EXPECT_TRUE(pendingOf(ex).empty()) << key;
        }
    }
    {
        // The keyset reports for line 2002 (its appearance on 4001 not yet
        // stored); the participant of key 4001 is the one joining.
        const std::string own = stored("2002", 1300, 1300, CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0, "2002");
        SSAL::SsalList<SSAL::sParticipant> joined = participants;
        SSAL::sParticipant me = conferee("2002", "2002", "4001");
        std::memcpy(me.m_callContext.m_name, cCtigateEvent::strToCtx(engineText(1305).c_str()), 16);
        std::snprintf(me.m_uceAlias, sizeof me.m_uceAlias, "engine7");
        me.m_side = 1;
        joined.add(me);
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONFERENCED, 0, "2002", CSTA_CONNECTED, 3);
        m.setAddedPartyDevice(keyed("2002", "4001"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        attachApplEvent(e);
        CstaHandleBridgeConference(&e, joined);
        char id[17] = {};
        ASSERT_EQ(cCstaCallContext::getCstaCallContextIDFromReportedID(callIdText(1300).c_str(), "2002", id, nullptr,
                                                                       "4001", false),
                  0);
        cCstaCallContext made;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id, made), 0);
        EXPECT_NE(std::string(id), own);
        EXPECT_EQ(made.m_connectionState, CSTA_CONNECTED);
        EXPECT_EQ(made.m_flags & CCFLAG_BRIDGED_APPEARANCE, 0);
        EXPECT_NE(made.m_flags & CCFLAG_LCS_MEMBER, 0);
        EXPECT_NE(made.m_flags & CCFLAG_KEYSET_SECONDARYLINE, 0) << "4001 is not the line's own number";
        EXPECT_STREQ(made.m_uceCallContextId, engineText(1305).c_str());
        EXPECT_STREQ(made.m_uceAlias, "engine7");
        EXPECT_EQ(made.m_callSide, 1);
        EXPECT_STREQ(made.m_callingDeviceDN, "MEDIA_SERVER");
        // Its appearances of the other lines clear; member 2002 is left out.
        EXPECT_EQ(pendingOf(e), (std::vector<std::string>{"ConnectionClearedEvent:2003:connected:1100"}));
    }
    sbaOn(m_dir, false);
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

namespace
{
constexpr int32_t ENGINE_RETRIEVED = 10;
}

// A keyset line in a large conference retrieves the held conference call:
// on the retrieving keyset its other held appearances are shown queued
// again (a conference member among them keeps its state); nothing happens
// without a keyset, with shared bridged appearances disabled by the
// engine, or while another appearance of the line is connected in the
// conference; unreadable conference data is a failure.
TEST_F(CtigateEventHandlers, AKeysetRetrievingALargeConferenceQueuesItsOtherAppearances)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    const struct
    {
        const char* name;
        const char* retrievingKey;
        int32_t eventInfo;
        bool otherConnected;
        bool conference;
        int result;
        std::vector<std::string> pending;
    } cases[] = {
        {"queued again", "4101", 0, false, true, 0, {"BridgedEvent:2001:queued:1010"}},
        {"engine disables", "4101", 0x20000000, false, true, 0, {}},
        {"no keyset", "", 0, false, true, 0, {}},
        {"another connected", "4101", 0, true, true, 0, {}},
        {"no conference", "4101", 0, false, false, -1, {}},
    };
    int n = 1400;
    int32_t confId = 60;
    for (const auto& c : cases)
    {
        n += 10;
        const int32_t lcs = CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER;
        const std::string own = stored("2001", n, n, CSTA_HOLD, lcs, CCFLAG2_HOLDING_CTX, "4101");
        const std::string other = stored("2001", n + 1, n, CSTA_HOLD, CCFLAG_ESTABLISHED, 0, "4102");
        const std::string member =
            stored("2001", n + 2, n, c.otherConnected ? CSTA_CONNECTED : CSTA_HOLD, lcs, 0, "4103");
        if (c.conference)
        {
            ASSERT_NO_FATAL_FAILURE(largeConference(++confId, n, {{"2001", "4101", true}, {"2001", "4103", true}}));
        }
        cCstaEventElement m;
        engineEvent(m, ENGINE_RETRIEVED, 0, "2001", CSTA_CONNECTED, 3);
        m.setRetrievingDevice(keyed("2001", c.retrievingKey));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        e.m_eventInfo = c.eventInfo;
        attachApplEvent(e);
        EXPECT_EQ(CstaHandleSCCRetrieveForKeysets(&e), c.result) << c.name;
        EXPECT_EQ(pendingOf(e), c.pending) << c.name;
        cCstaCallContext o;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(other.c_str(), o), 0);
        const bool queued = !c.pending.empty();
        EXPECT_EQ(o.m_connectionState, queued ? CSTA_QUEUED : CSTA_HOLD) << c.name;
        EXPECT_EQ((o.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0, queued) << c.name;
        cCstaCallContext mem;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(member.c_str(), mem), 0);
        EXPECT_EQ(mem.m_connectionState, c.otherConnected ? CSTA_CONNECTED : CSTA_HOLD) << "a member keeps its state";
        if (queued)
        {
            EXPECT_EQ(dynamic_cast<const cCtigateApplEvent*>(e.outgoing())->pendingEvents()[0].cstaCtxId, other);
            EXPECT_EQ(flags2Of(own) & CCFLAG2_HOLDING_CTX, 0) << "the retrieving context holds no more";
        }
    }
    // Retrieved on 4101 while 4102 held it: 4102's appearance of the
    // reporting line clears (its context goes after the event) and so do
    // 4101's appearances of the other conference lines.
    sbaOn(m_dir, true);
    ASSERT_NO_FATAL_FAILURE(keysetWithLines("4101", {"2003"}));
    n = 1500;
    const std::string own = stored("2002", n, n, CSTA_HOLD, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0, "");
    const std::string taken = stored("2002", n + 1, n, CSTA_QUEUED, CCFLAG_ESTABLISHED | CCFLAG_BRIDGED_APPEARANCE, 0,
                                     "4101");
    ASSERT_NO_FATAL_FAILURE(largeConference(++confId, n, {{"2001", "4102", true}, {"2003", "2003", false}}));
    cCstaEventElement m;
    engineEvent(m, ENGINE_RETRIEVED, 0, "2002", CSTA_CONNECTED, 3);
    m.setRetrievingDevice(keyed("2001", "4101"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    e.m_lastRedirectionDevice = keyed("2001", "4102");
    attachApplEvent(e);
    EXPECT_EQ(CstaHandleSCCRetrieveForKeysets(&e), 0);
    const std::vector<std::string> got = pendingOf(e);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], "ConnectionClearedEvent:2002:null:1011");
    EXPECT_EQ(got.back(), "ConnectionClearedEvent:2003:connected:1100");
    sbaOn(m_dir, false);
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// A keyset retrieving a large conference that names it by its national
// number compares the conferees' keys in international form: the keyset's
// own conferee entry is no other appearance of the line, and the line's
// other phone, which no context shows, is shown the call.
TEST_F(CtigateEventHandlers, AKeysetRetrievingALargeConferenceKnowsItsOwnNationalConfereeEntry)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_EQ(RSS::rssSeedSubscriber(1, "30100"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberNumber("30100", true, ""), RSS::RSS_OK);
    ASSERT_EQ(NDAL::ndalSeedFqn("30100", 0, "4930100", NDAL::NDAL_TON_INTERNATIONAL), NDAL::NDAL_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(linePhones("2001", {"+4930100", "4102"}));
    const int n = 1600;
    const std::string own = stored("2002", n, n, CSTA_HOLD, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER);
    ASSERT_NO_FATAL_FAILURE(largeConference(70, n, {{"2001", "30100", false}}));
    cCstaEventElement m;
    engineEvent(m, ENGINE_RETRIEVED, 0, "2002", CSTA_CONNECTED, 3);
    m.setRetrievingDevice(keyed("2001", "+4930100"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    attachApplEvent(e);
    EXPECT_EQ(CstaHandleSCCRetrieveForKeysets(&e), 0);
    EXPECT_EQ(pendingOf(e), std::vector<std::string>{"BridgedEvent:2001:connected:1100"});
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// The shared bridged appearances of a new large conference: each other
// phone of a conferee's line gets a queued appearance of the conference
// call (stored for the reporting line, with the prime-line or secondary
// mark), and a conferee holding the conference shows it held (stored held
// with RetrieveCall only). Phones that are conferees themselves get none,
// and an added conferee without a keyset key changes nothing.
TEST_F(CtigateEventHandlers, ALargeConferenceShowsTheConfereesLinesOnTheirOtherPhones)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_NO_FATAL_FAILURE(linePhones("2001", {"4101", "4102", "4103"}));
    const int n = 1600;
    const std::string own = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0, "4101");
    // 4101 holds the conference; 4102 and 4103 are the line's other phones.
    ASSERT_NO_FATAL_FAILURE(largeConference(70, n, {{"2001", "4101", true}}));
    SSAL::SsalList<SSAL::sParticipant> participants;
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(70, participants), SSAL::SSAL_OK);
    participants.add(conferee("9999", "9999", "", false, true));  // not a keyset: nothing
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
    m.setReportedCallId(reportedCallId(callIdText(n)));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    attachApplEvent(e);
    CstaHandleSBAConference(&e, participants);
    EXPECT_EQ(pendingOf(e), (std::vector<std::string>{"BridgedEvent:2001:queued:1000", "HeldEvent:2001:hold:1010",
                                                      "BridgedEvent:2001:queued:1000", "HeldEvent:2001:hold:1010"}));
    std::vector<cCstaCallContext> made;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(callIdText(n).c_str(), rcid);
    cCstaCallContext::getCstaAllDNCallCtxsForRepCallID("2001", rcid, made, own.c_str(), nullptr);
    ASSERT_EQ(made.size(), 2u) << "one per other phone";
    std::vector<std::string> keys;
    for (const cCstaCallContext& c : made)
    {
        keys.push_back(c.m_keyId);
        EXPECT_NE(c.m_flags & CCFLAG_KEYSET_SECONDARYLINE, 0);
        EXPECT_EQ(c.m_flags & (CCFLAG_LCS_MEMBER | CCFLAG_BRIDGED_APPEARANCE), 0);
        EXPECT_EQ(c.m_connectionState, CSTA_HOLD);
        EXPECT_EQ(c.m_servicesPermitted, ConvertSPParmListToInt({83}));
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"4102", "4103"}));

    // Added to the conference: a new conferee without a key does nothing.
    SSAL::sConfData conf;
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(70, conf), SSAL::SSAL_OK);
    conf.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    cCstaEventElement a;
    engineEvent(a, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
    a.setReportedCallId(reportedCallId(callIdText(n)));
    a.setAddedPartyDevice(device("2009"));
    cCtigateEvent added;
    ASSERT_EQ(read(added, a, own), CTIGATE_INIT_OK);
    attachApplEvent(added);
    CstaHandleSBAConference(&added, participants);
    EXPECT_TRUE(pendingOf(added).empty());
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

namespace
{
// A participant of conference confId that takes part in engine call k.
void confereeIn(int32_t confId, const char* member, const char* fqn, int k, bool restricted = false)
{
    SSAL::sParticipant p = conferee(member, member, member, false);
    std::snprintf(p.m_fqn, sizeof p.m_fqn, "%s", fqn);
    std::memcpy(p.m_callContext.m_name, cCtigateEvent::strToCtx(callIdTextOf(0).c_str()), 16);
    char engine[48];
    std::snprintf(engine, sizeof engine, "E5E5E5E5E5E5E5E5E5E5E5E5E5E5%04d", k);
    std::memcpy(p.m_callContext.m_name, cCtigateEvent::strToCtx(engine), 16);
    p.m_displayRestricted = restricted ? 1 : 0;
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(confId, p), SSAL::SSAL_OK);
}
} // namespace

// A Conferenced event of a new large conference for the conferencing
// device: its contexts of the two absorbed calls leave (their call ids are
// the old calls), its connection moves onto the conference's call id as a
// member facing the media server, and every participant is a conference
// connection (an empty one "notKnown", a restricted one shown restricted).
// A held connection the engine reports connected stays held.
TEST_F(CtigateEventHandlers, ALargeConferenceIsReportedWithEveryParticipant)
{
    const struct
    {
        int32_t state0;
        const char* shown;
        int32_t next;
    } cases[] = {{CSTA_CONNECTED, "connected", CSTA_CONNECTED}, {CSTA_HOLD, "hold", CSTA_HOLD}};
    int n = 1700;
    int32_t confId = 80;
    for (const auto& c : cases)
    {
        n += 10;
        const std::string own = stored("2001", n, n, c.state0, CCFLAG_ESTABLISHED);
        const std::string withD2 = stored("2001", n + 1, n + 1, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        const std::string withD3 = stored("2001", n + 2, n + 2, CSTA_HOLD, CCFLAG_ESTABLISHED);
        SSAL::sConfData conf;
        conf.m_confId = static_cast<uint32_t>(++confId);
        unsigned char rcid[17] = {};
        cCstaCallContext::reportedCallIdStringToBin(callIdText(n + 9).c_str(), rcid);
        std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
        ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
        ASSERT_NO_FATAL_FAILURE(confereeIn(confId, "2003", "+4912003", n + 2));  // first: D3's call
        ASSERT_NO_FATAL_FAILURE(confereeIn(confId, "2002", "", n + 1));          // second: D2's call
        ASSERT_NO_FATAL_FAILURE(confereeIn(confId, "", "", n + 3));
        ASSERT_NO_FATAL_FAILURE(confereeIn(confId, "2004", "+4912004", n + 4, true));
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
        m.setReportedCallId(reportedCallId(callIdText(n + 9)));
        m.setConferencingDevice(device("2001"));
        m.setConferencedDevice(device("2002"));
        m.setAddedPartyDevice(device("2003"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleConferenced(&e, nullptr), c.next) << n;
        const cElementBase* ce = attached(e);
        ASSERT_NE(ce, nullptr);
        EXPECT_STREQ(ce->GetName(), "ConferencedEvent");
        EXPECT_EQ(dataAt(ce, "primaryOldCall/callID"), callIdText(n + 1)) << n;
        EXPECT_EQ(dataAt(ce, "secondaryOldCall/callID"), callIdText(n + 2)) << n;
        EXPECT_FALSE(exists(withD2));
        EXPECT_FALSE(exists(withD3));
        EXPECT_EQ(reportedOf(own), callIdText(n + 9));
        EXPECT_NE(flagsOf(own) & CCFLAG_LCS_MEMBER, 0);
        cCstaCallContext after;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(own.c_str(), after), 0);
        EXPECT_STREQ(after.m_calledDeviceDN, "MEDIA_SERVER");
        EXPECT_EQ(ce->CountElements("conferenceConnections", "connectionListItem"), 4);
        std::string xml;
        ce->BuildToXML(xml, true);
        for (const char* party : {"+4912003", "2002", "notKnown"})
            EXPECT_NE(xml.find(std::string("<callID>") + callIdText(n + 9) + "</callID><deviceID>" + party),
                      std::string::npos)
                << party << " " << xml;
        EXPECT_NE(xml.find("<restricted"), std::string::npos) << xml;
        EXPECT_EQ(dataAt(ce, "localConnectionInfo"), c.shown) << n;
        EXPECT_EQ(e.m_localConnectionState, c.next);
    }
}

// A retrieve out of hold-on-held leaves the connection connected while its
// other call stays held (HeldConnected); out of hold it is connected. A
// large conference's member that is answered reports the shared bridged
// appearances of the conference.
TEST_F(CtigateEventHandlers, RetrievedAndEstablishedEventsOfConferenceMembers)
{
    const struct
    {
        int32_t stored;
        int32_t result;
    } cases[] = {{CSTA_HOLDONHELD, CSTA_HELDCONNECTED}, {CSTA_HOLD, CSTA_CONNECTED}};
    int n = 1800;
    for (const auto& c : cases)
    {
        ++n;
        const std::string own = stored("2001", n, n, c.stored, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_RETRIEVED, 0, "2001", CSTA_CONNECTED, 3);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleConnected(&e, nullptr), c.result) << c.stored;
        ASSERT_NE(attached(e), nullptr);
        EXPECT_STREQ(attached(e)->GetName(), "RetrievedEvent");
    }

    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_NO_FATAL_FAILURE(linePhones("2001", {"4101", "4102"}));
    n = 1850;
    const std::string member = stored("2001", n, n, CSTA_ALERTING, CCFLAG_LCS_MEMBER, 0, "4101");
    ASSERT_NO_FATAL_FAILURE(largeConference(90, n, {{"2001", "4101", false}}));
    cCstaEventElement m;
    engineEvent(m, ENGINE_ESTABLISHED, 0, "2001", CSTA_CONNECTED, 3);
    m.setReportedCallId(reportedCallId(callIdText(n)));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, member), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleConnected(&e, nullptr), CSTA_CONNECTED);
    EXPECT_EQ(pendingOf(e), (std::vector<std::string>{"BridgedEvent:2001:queued:1000"}));
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// Added to a large conference: the conferencing device's pending Conference
// request is answered and cleared only while its context lacks the
// answer-pending mark, which goes either way; its connection keeps its call
// (only the added party's moves onto the conference).
TEST_F(CtigateEventHandlers, AnAddToALargeConferenceAnswersThePendingConferenceRequestOnce)
{
    int n = 1900;
    int32_t confId = 100;
    for (const bool markSet : {false, true})
    {
        n += 10;
        const std::string own = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED | (markSet ? 0x4 : 0));
        cCstaCallContext::setInvokeID(own.c_str(), "0042");
        cCstaCallContext::setCstaRequestType(own.c_str(), EvCstaConferenceRequest);
        SSAL::sConfData conf;
        conf.m_confId = static_cast<uint32_t>(++confId);
        conf.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
        unsigned char rcid[17] = {};
        cCstaCallContext::reportedCallIdStringToBin(callIdText(n + 9).c_str(), rcid);
        std::memcpy(conf.m_confContext.m_name, rcid, sizeof conf.m_confContext.m_name);
        ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
        ASSERT_NO_FATAL_FAILURE(confereeIn(confId, "2003", "", n));  // the added party, in 2001's call
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
        m.setReportedCallId(reportedCallId(callIdText(n + 9)));
        m.setConferencingDevice(device("2001"));
        m.setConferencedDevice(device("2002"));
        m.setAddedPartyDevice(device("2003"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleConferenced(&e, nullptr), CSTA_CONNECTED);
        cCstaCallContext after;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(own.c_str(), after), 0);
        EXPECT_STREQ(after.m_invokeID, markSet ? "0042" : "") << markSet;
        EXPECT_EQ(after.m_flags & 0x4, 0) << markSet;
        EXPECT_EQ(reportedOf(own), callIdText(n)) << "the conferencing device is not the added party";
        EXPECT_EQ(dataAt(attached(e), "secondaryOldCall/callID"), callIdText(n));
    }
}

// What follows a large conference's Conferenced event depends on its event
// information: a keyset operation marks the secondary line (or unmarks it)
// and leaves the appearances to the bridge-in handling, a barge-in reports
// none, any other shows the shared bridged appearances.
TEST_F(CtigateEventHandlers, TheEventInformationChoosesHowALargeConferencesAppearancesAreReported)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    ASSERT_NO_FATAL_FAILURE(linePhones("2001", {"4101", "4102"}));
    const struct
    {
        uint32_t info;
        bool secondary;
        std::vector<std::string> pending;
    } cases[] = {
        {0x1080, true, {}},
        {0x1000, false, {}},
        {0x80000000u, false, {}},
        {0, false, {"BridgedEvent:2001:queued:1000"}},
    };
    int n = 2000;
    int32_t confId = 120;
    for (const auto& c : cases)
    {
        n += 10;
        const int32_t flags = CCFLAG_ESTABLISHED | (c.secondary ? 0 : CCFLAG_KEYSET_SECONDARYLINE);
        const std::string own = stored("2001", n, n, CSTA_CONNECTED, flags, 0, "4101");
        ASSERT_NO_FATAL_FAILURE(largeConference(++confId, n + 9, {{"2001", "4101", false}}));
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONFERENCED, 0, "2001", CSTA_CONNECTED, 3);
        m.setReportedCallId(reportedCallId(callIdText(n + 9)));
        m.setConferencingDevice(device("2001"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        e.m_eventInfo = static_cast<int>(c.info);
        EXPECT_EQ(CstaHandleConferenced(&e, nullptr), CSTA_CONNECTED) << c.info;
        EXPECT_EQ(pendingOf(e), c.pending) << c.info;
        if ((c.info & 0x1000) != 0)
        {
            EXPECT_EQ((flagsOf(own) & CCFLAG_KEYSET_SECONDARYLINE) != 0, c.secondary) << c.info;
        }
    }
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// A keyset added to a large conference takes over its appearances of the
// other conference lines: the reporting line's appearance on that keyset
// clears and goes after the event, another line's clears once.
TEST_F(CtigateEventHandlers, AKeysetAddedToALargeConferenceTakesOverItsAppearances)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    sbaOn(m_dir, true);
    ASSERT_NO_FATAL_FAILURE(keysetWithLines("4001", {"2002", "2003"}));
    const int n = 2100;
    const std::string own = stored("2002", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER);
    const std::string onKeyset =
        stored("2002", n + 1, n, CSTA_QUEUED, CCFLAG_ESTABLISHED | CCFLAG_BRIDGED_APPEARANCE, 0, "4001");
    ASSERT_NO_FATAL_FAILURE(
        largeConference(130, n, {{"2005", "4001", false}, {"2002", "2002", false}, {"2003", "2003", false}}));
    SSAL::sConfData conf;
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(130, conf), SSAL::SSAL_OK);
    conf.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    SSAL::SsalList<SSAL::sParticipant> participants;
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(130, participants), SSAL::SSAL_OK);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONFERENCED, 0, "2002", CSTA_CONNECTED, 3);
    m.setReportedCallId(reportedCallId(callIdText(n)));
    m.setAddedPartyDevice(keyed("2005", "4001"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    attachApplEvent(e);
    CstaHandleSBAConference(&e, participants);
    EXPECT_EQ(pendingOf(e), (std::vector<std::string>{"ConnectionClearedEvent:2002:null:1011",
                                                      "ConnectionClearedEvent:2003:connected:1100"}));
    EXPECT_EQ(dynamic_cast<const cCtigateApplEvent*>(e.outgoing())->pendingEvents()[0].cstaCtxId, onKeyset);
    sbaOn(m_dir, false);
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// The conference handler moves the event context onto the conference's
// call id after the event is read: the take-over finds the reporting line's
// appearance on that call and names it in the other line's clearing too.
TEST_F(CtigateEventHandlers, TheTakenOverAppearancesAreThoseOfTheEventContextsCallAsItIsNow)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    sbaOn(m_dir, true);
    ASSERT_NO_FATAL_FAILURE(keysetWithLines("4001", {"2002", "2003"}));
    const int n = 2200;
    const std::string own = stored("2002", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    const std::string onKeyset =
        stored("2002", n + 1, n, CSTA_QUEUED, CCFLAG_ESTABLISHED | CCFLAG_BRIDGED_APPEARANCE, 0, "4001");
    ASSERT_NO_FATAL_FAILURE(
        largeConference(131, n, {{"2005", "4001", false}, {"2002", "2002", false}, {"2003", "2003", false}}));
    SSAL::sConfData conf;
    ASSERT_EQ(SSAL::SsalConfDataModifier::getConfDataEntry(131, conf), SSAL::SSAL_OK);
    conf.m_confStatus = SSAL::SSAL_CONF_ADDED_TO_EXISTING;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    SSAL::SsalList<SSAL::sParticipant> participants;
    ASSERT_EQ(SSAL::SsalConfDataModifier::confDataGetParticipants(131, participants), SSAL::SSAL_OK);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONFERENCED, 0, "2002", CSTA_CONNECTED, 3);
    m.setReportedCallId(reportedCallId(callIdText(n)));
    m.setAddedPartyDevice(keyed("2005", "4001"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    // As the conference handler does once the event is read.
    const std::string lcs = callIdText(n + 50);
    ASSERT_EQ(cCstaCallContext::setCstaReportedCallId(own.c_str(), lcs.c_str()), 0);
    ASSERT_EQ(cCstaCallContext::setCstaReportedCallId(onKeyset.c_str(), lcs.c_str()), 0);
    ASSERT_EQ(std::string(e.m_cstaReportedCallId), callIdText(n)) << "the event keeps the id it was read with";
    attachApplEvent(e);
    CstaHandleSBAConference(&e, participants);
    ASSERT_EQ(pendingOf(e), (std::vector<std::string>{"ConnectionClearedEvent:2002:null:1011",
                                                      "ConnectionClearedEvent:2003:connected:1100"}));
    const auto& pending = dynamic_cast<const cCtigateApplEvent*>(e.outgoing())->pendingEvents();
    EXPECT_EQ(pending[0].cstaCtxId, onKeyset);
    for (const sCstaPendingEvent& p : pending)
        EXPECT_EQ(dataAt(p.element.get(), "droppedConnection/callID"), lcs) << p.deviceDn;
    sbaOn(m_dir, false);
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

namespace
{
// A reserved keyset line of a device: its context in the initiated state
// on the engine context every reserved line has.
std::string reservedLine(const char* dn, int r)
{
    cCstaCallContext c;
    std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", dn);
    std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    std::snprintf(c.m_keyId, sizeof c.m_keyId, "%s", dn);
    c.m_connectionState = CSTA_INITIATED;
    char rcid[33];
    std::snprintf(rcid, sizeof rcid, "ABABABABABABABABABABABAB%08d", r);
    cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
    EXPECT_TRUE(rc == 0 || rc == -7) << rc;
    return c.m_cstaCtxId;
}
} // namespace

// The next state of an established or retrieved event: another device
// answering or retrieving a shared call while this one stays held keeps it
// held ("hold" reported); an event of no shared appearance on a connection
// already in a call keeps the stored state and records the state services
// permitted assume; a retrieve out of hold-on-held is held-connected.
TEST_F(CtigateEventHandlers, EstablishedAndRetrievedEventsChooseTheNextState)
{
    constexpr int32_t SILENT_MONITORING = 0x100000;
    const struct
    {
        const char* what;
        int32_t kind;
        int32_t stored;
        int32_t flags;
        int32_t eventInfo;
        const char* other;  // answering or retrieving device
        int result;
        const char* reported;
        int32_t intermediate;  // -1: none recorded
    } cases[] = {
        {"answered elsewhere while held in a shared call", ENGINE_ESTABLISHED, CSTA_HOLD, SILENT_MONITORING, 0, "2009",
         CSTA_HOLD, "hold", 0},
        {"answered here in a shared call", ENGINE_ESTABLISHED, CSTA_HOLD, SILENT_MONITORING, 0, "2001", CSTA_CONNECTED,
         "connected", 0},
        {"answered elsewhere, no shared call", ENGINE_ESTABLISHED, CSTA_HOLD, 0, 0, "2009", CSTA_CONNECTED,
         "connected", 0},
        {"no shared appearance, stored held", ENGINE_ESTABLISHED, CSTA_HOLD, 0, 0x20000000, "2001", CSTA_HOLD,
         "connected", CSTA_CONNECTED},
        {"no shared appearance, stored hold-on-held", ENGINE_ESTABLISHED, CSTA_HOLDONHELD, 0, 0x20000000, "2001",
         CSTA_HOLDONHELD, "connected", CSTA_HELDCONNECTED},
        {"no shared appearance, still alerting", ENGINE_ESTABLISHED, CSTA_ALERTING, 0, 0x20000000, "2001",
         CSTA_CONNECTED, "connected", 0},
        {"retrieved elsewhere while held in a shared call", ENGINE_RETRIEVED, CSTA_HOLD, SILENT_MONITORING, 0, "2009",
         CSTA_HOLD, "hold", 0},
        {"retrieved here out of hold-on-held", ENGINE_RETRIEVED, CSTA_HOLDONHELD, SILENT_MONITORING, 0, "2001",
         CSTA_HELDCONNECTED, "connected", 0},
        {"retrieved out of hold", ENGINE_RETRIEVED, CSTA_HOLD, 0, 0, "2001", CSTA_CONNECTED, "connected", 0},
    };
    int n = 2300;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = stored("2001", n, n, c.stored, CCFLAG_ESTABLISHED | c.flags);
        cCstaEventElement m;
        engineEvent(m, c.kind, 0, "2001", CSTA_CONNECTED, 3);
        m.setEventInfo(c.eventInfo);
        if (c.kind == ENGINE_ESTABLISHED)
            m.setAnsweringDevice(device(c.other));
        else
            m.setRetrievingDevice(device(c.other));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK) << c.what;
        EXPECT_EQ(CstaHandleConnected(&e, nullptr), c.result) << c.what;
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr) << c.what;
        EXPECT_STREQ(element->GetName(), c.kind == ENGINE_ESTABLISHED ? "EstablishedEvent" : "RetrievedEvent");
        EXPECT_EQ(dataAt(element, "localConnectionInfo"), c.reported) << c.what;
        EXPECT_EQ(intermediateOf(id), c.intermediate) << c.what;
    }
}

// An established event keeps the context in step: the answering party
// becomes the called party (not for an intrusion), the established mark is
// set, one-shot marks go, a hunted call is marked only when the B side
// reports a parallel hunt, and a retrieve after an alternate refreshes the
// other legs' services.
TEST_F(CtigateEventHandlers, AnEstablishedEventKeepsTheContextInStep)
{
    const struct
    {
        const char* what;
        int32_t side;
        int cause;
        bool pilot;
        const char* calledAfter;
        int32_t hunted;
    } cases[] = {
        {"answered", 0, 3, false, "2002", 0},
        {"an intrusion keeps the parties", 0, 36, false, "2005", 0},
        {"a parallel hunt on the B side", 1, 28, true, "2002", 0x20},
        {"a parallel hunt on the A side", 0, 28, true, "2002", 0},
        {"no pilot", 1, 28, false, "2002", 0},
    };
    int n = 2400;
    for (const auto& c : cases)
    {
        ++n;
        const std::string id = stored("2001", n, n, CSTA_ALERTING, 0x800000, 0x40000 | 0x20 | 0x8000);
        cCstaCallContext::setCalledDeviceDN(id.c_str(), "2005");
        cCstaEventElement m;
        engineEvent(m, ENGINE_ESTABLISHED, c.side, "2001", CSTA_CONNECTED, c.cause);
        m.setAnsweringDevice(device("2002"));
        if (c.pilot)
            m.setPilotDN(device("3000"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK) << c.what;
        CstaHandleConnected(&e, nullptr);
        cCstaCallContext after;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), after), 0) << c.what;
        EXPECT_STREQ(after.m_calledDeviceDN, c.calledAfter) << c.what;
        EXPECT_NE(after.m_flags & CCFLAG_ESTABLISHED, 0) << c.what;
        EXPECT_EQ(after.m_flags & 0x800000, 0) << c.what << ": the to-be-isolated mark goes";
        EXPECT_EQ(after.m_flags & 0x20, c.hunted) << c.what;
        EXPECT_EQ(after.m_flags2 & (0x40000 | 0x20 | 0x8000), 0) << c.what;
    }

    for (const int cause : {7, 3})
    {
        ++n;
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        const std::string id = stored("2001", n, n, CSTA_HOLD, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_RETRIEVED, 0, "2001", CSTA_CONNECTED, cause);
        m.setRetrievingDevice(device("2001"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        CstaHandleConnected(&e, nullptr);
        EXPECT_EQ(cCtigateApplEvent::m_updateOtherLegsServicesPermitted, cause == 7) << cause;
    }
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
}

// An answer frees a reserved keyset line of the device: a park or pickup
// always, a recall unless the event concerns no shared appearance, and an
// A-side answer the first other reserved line; a B-side answer of another
// cause leaves the reservation.
TEST_F(CtigateEventHandlers, AnAnswerFreesTheDevicesReservedKeysetLine)
{
    const struct
    {
        const char* what;
        int32_t side;
        int cause;
        int32_t eventInfo;
        int32_t stored;
        bool freed;
    } cases[] = {
        {"A side", 0, 3, 0, CSTA_ALERTING, true},
        {"B side", 1, 3, 0, CSTA_ALERTING, false},
        {"B side, park or pickup", 1, 78, 0, CSTA_ALERTING, true},
        {"B side, park or pickup of no shared appearance", 1, 78, 0x20000000, CSTA_NULL, true},
        {"B side, recall", 1, 14, 0, CSTA_ALERTING, true},
        {"B side, recall of no shared appearance", 1, 14, 0x20000000, CSTA_NULL, false},
    };
    int n = 2500;
    for (const auto& c : cases)
    {
        ++n;
        const std::string line = reservedLine("2001", n);
        const std::string id = stored("2001", n, n, c.stored, 0);
        cCstaEventElement m;
        engineEvent(m, ENGINE_ESTABLISHED, c.side, "2001", CSTA_CONNECTED, c.cause);
        m.setEventInfo(c.eventInfo);
        m.setAnsweringDevice(device("2001"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK) << c.what;
        CstaHandleConnected(&e, nullptr);
        EXPECT_EQ(!exists(line), c.freed) << c.what;
        EXPECT_TRUE(exists(id)) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(line.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
    }
}

// Digits a MakeCall left for the call are dropped when its connection
// clears before they were sent.
TEST_F(CtigateEventHandlers, AClearedConnectionDropsThePostDialDigitsOfItsCall)
{
    const std::string own = stored("2001", 1200, 1200, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    AddPostDialDigits(own.c_str(), "123");
    cCstaEventElement m;
    engineEvent(m, ENGINE_CONNECTION_CLEARED, 0, "2001", CSTA_NULL, 3);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    CstaHandleConnectionCleared(&e, nullptr);
    EXPECT_EQ(CstaPostDialDigitsOf(own.c_str()), "");
}

// Digits the engine played are reported with the connection (an engine
// message without them reports none); a call-back the engine set is
// reported with its originator and target.
TEST_F(CtigateEventHandlers, DigitsGeneratedAndCallBackEventsReachTheMonitors)
{
    constexpr int32_t ENGINE_DIGITS_GENERATED = 14;
    constexpr int32_t ENGINE_CALLBACK = 16;
    int n = 2600;
    for (const char* digits : {"12#", ""})
    {
        ++n;
        const std::string id = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_DIGITS_GENERATED, 0, "2001", CSTA_CONNECTED, 3);
        if (digits[0] != '\0')
            m.setGenDigitSeq(digits);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleDigitsGenerated(&e, nullptr), CSTA_CONNECTED);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr) << digits;
        EXPECT_STREQ(element->GetName(), "DigitsGeneratedEvent");
        EXPECT_EQ(dataAt(element, "digitsGenerated"), digits);
        EXPECT_NE(dataAt(element, "connection/deviceID").find("2001"), std::string::npos);
    }

    ++n;
    const std::string id = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement m;
    engineEvent(m, ENGINE_CALLBACK, 0, "2001", CSTA_CONNECTED, 3);
    m.setCallBackTargetDevice(device("2002"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    ASSERT_EQ(e.m_eventId, EV_CSTA_CALLBACK);
    EXPECT_EQ(CstaHandleCallBack(&e, nullptr), CSTA_CONNECTED);
    const cElementBase* element = attached(e);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->GetName(), "CallBackEvent");
    EXPECT_NE(dataAt(element, "originatingDevice/deviceIdentifier").find("2001"), std::string::npos);
    EXPECT_NE(dataAt(element, "targetDevice/deviceIdentifier").find("2002"), std::string::npos);
    EXPECT_EQ(dataAt(element, "callBackSetCanceled"), "true");
}

namespace
{
constexpr int32_t ENGINE_SERVICE_INITIATED = CSTA_EVENT_SERVICE_INITIATED;
constexpr int32_t ENGINE_ORIGINATED = CSTA_EVENT_ORIGINATED;
constexpr int32_t ENGINE_FAILED = CSTA_EVENT_FAILED;
constexpr int32_t ENGINE_NETWORK_REACHED = CSTA_EVENT_NETWORKREACHED;
constexpr int32_t ENGINE_QUEUED = CSTA_EVENT_QUEUED;
} // namespace

// The set-up events report the devices the engine names for their roles
// (initiating, queue, failing) and the associated devices it sends, and
// take the connection state the engine reports (Null ends the context).
TEST_F(CtigateEventHandlers, SetUpEventsReportTheEnginesDevicesAndTakeTheReportedState)
{
    using tHandler = int (*)(cCtigateEvent*, cCstaCallContext*);
    const struct
    {
        tHandler handler;
        int32_t kind;
        int32_t state;
        const char* name;
        const char* path;      // an element the event must carry
        const char* expected;  // its text
    } cases[] = {
        {CstaHandleInitiated, ENGINE_SERVICE_INITIATED, CSTA_INITIATED, "ServiceInitiatedEvent",
         "initiatingDevice/deviceIdentifier", "2005"},
        {CstaHandleInitiated, ENGINE_SERVICE_INITIATED, CSTA_INITIATED, "ServiceInitiatedEvent",
         "associatedCallingDevice/notKnown", ""},
        {CstaHandleOriginated, ENGINE_ORIGINATED, CSTA_CONNECTED, "OriginatedEvent",
         "associatedCalledDevice/deviceIdentifier", "7777"},
        {CstaHandleNetworkReached, ENGINE_NETWORK_REACHED, CSTA_CONNECTED, "NetworkReachedEvent",
         "networkInterfaceUsed/notKnown", ""},
        {CstaHandleNetworkReached, ENGINE_NETWORK_REACHED, CSTA_CONNECTED, "NetworkReachedEvent",
         "lastRedirectionDevice/notRequired", ""},
        {CstaHandleQueued, ENGINE_QUEUED, CSTA_QUEUED, "QueuedEvent", "queue/deviceIdentifier", "2006"},
        {CstaHandleQueued, ENGINE_QUEUED, CSTA_QUEUED, "QueuedEvent", "networkCalledDevice/deviceIdentifier",
         "4930123"},
        {CstaHandleFailed, ENGINE_FAILED, CSTA_FAILED, "FailedEvent", "failingDevice/deviceIdentifier", "2007"},
        {CstaHandleFailed, ENGINE_FAILED, CSTA_NULL, "FailedEvent", "localConnectionInfo", "null"},
    };
    int n = 700;
    for (const auto& c : cases)
    {
        n += 10;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, CSTA_INITIATED);
        cCstaEventElement m;
        engineEvent(m, c.kind, 0, dn.c_str(), c.state, 3);
        m.setInitiatedDevice(device("2005"));
        m.setQueueDevice(device("2006"));
        m.setFailingDevice(device("2007"));
        m.setAssociatedCallingDevice("notKnown");
        m.setAssociatedCalledDevice("7777");
        m.setNetworkCalledDevice("4930123");
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK) << n;
        EXPECT_EQ(c.handler(&e, nullptr), c.state) << c.name;
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr) << c.name << " event " << e.m_eventId;
        EXPECT_STREQ(element->GetName(), c.name);
        EXPECT_EQ(dataAt(element, c.path), c.expected) << c.name << " " << c.path << ": " << evhXml(*element);
    }
}

// The set-up events show the parties' display names before their numbers
// ("name" <number>) where the event shows its devices in full: the called
// device always, the calling device of a failed, queued or offered call (and
// of an originated one named by its call's unique id); a network-reached event,
// and an originated one otherwise, show the calling number alone.
TEST_F(CtigateEventHandlers, SetUpEventsShowThePartiesDisplayNames)
{
    using tHandler = int (*)(cCtigateEvent*, cCstaCallContext*);
    const struct
    {
        tHandler handler;
        int32_t kind;
        int32_t state;
        int32_t flags2;
        bool callingShown;
    } cases[] = {
        {CstaHandleFailed, ENGINE_FAILED, CSTA_FAILED, 0, true},
        {CstaHandleQueued, ENGINE_QUEUED, CSTA_QUEUED, 0, true},
        {CstaHandleOriginated, ENGINE_ORIGINATED, CSTA_CONNECTED, 0, false},
        {CstaHandleOriginated, ENGINE_ORIGINATED, CSTA_CONNECTED, 0x800, true},
        {CstaHandleNetworkReached, ENGINE_NETWORK_REACHED, CSTA_CONNECTED, 0, false},
        {CstaHandleOffered, CSTA_EVENT_OFFERED, CSTA_OFFERED, 0, true},
    };
    int n = 900;
    for (const auto& c : cases)
    {
        n += 10;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, CSTA_INITIATED);
        if (c.flags2 != 0)
        {
            int32_t bits = c.flags2;
            cCstaCallContext::setCstaFlag(id.c_str(), bits, true);
        }
        cCstaEventElement m;
        engineEvent(m, c.kind, 0, dn.c_str(), c.state, 3);
        m.setCallingDevice(named("2301", "Front Desk"));
        m.setCalledDevice(named("2302", "Lobby"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK) << n;
        EXPECT_EQ(c.handler(&e, nullptr), c.state);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr) << e.m_eventId;
        const std::string calling = dataAt(element, "callingDevice/deviceIdentifier");
        EXPECT_EQ(calling.find("\"Front Desk\" <") == 0, c.callingShown) << element->GetName() << ": " << calling;
        EXPECT_NE(calling.find("2301"), std::string::npos) << calling;
        EXPECT_EQ(dataAt(element, "calledDevice/deviceIdentifier").find("\"Lobby\" <"), 0u)
            << element->GetName() << ": " << evhXml(*element);
    }
    // A call-back shows its target's name, not the originator's own.
    const std::string id = stored("2199", 990, 990, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement m;
    engineEvent(m, 16, 0, "2199", CSTA_CONNECTED, 3);
    m.setCallBackTargetDevice(named("2302", "Lobby"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleCallBack(&e, nullptr), CSTA_CONNECTED);
    const cElementBase* element = attached(e);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(dataAt(element, "targetDevice/deviceIdentifier").find("\"Lobby\" <"), 0u) << evhXml(*element);
}

// The role devices of the call events show their display names too: the
// alerting, answering, releasing, failing and last redirecting devices
// (the connection alone is written without one).
TEST_F(CtigateEventHandlers, CallEventsShowTheirRoleDevicesDisplayNames)
{
    using tHandler = int (*)(cCtigateEvent*, cCstaCallContext*);
    using tFill = void (*)(cCstaEventElement&, const sCstaDeviceInfo&);
    const struct
    {
        const char* path;
        tHandler handler;
        int32_t kind;
        int32_t side;
        int32_t state;
        tFill fill;
    } cases[] = {
        {"alertingDevice", CstaHandleDelivered, CSTA_EVENT_DELIVERED, 1, CSTA_ALERTING,
         [](cCstaEventElement& m, const sCstaDeviceInfo& d) { m.setAlertingDevice(d); }},
        {"answeringDevice", CstaHandleConnected, ENGINE_ESTABLISHED, 0, CSTA_CONNECTED,
         [](cCstaEventElement& m, const sCstaDeviceInfo& d) { m.setAnsweringDevice(d); }},
        {"releasingDevice", CstaHandleConnectionCleared, ENGINE_CONNECTION_CLEARED, 0, CSTA_NULL,
         [](cCstaEventElement& m, const sCstaDeviceInfo& d) { m.setReleasingDevice(d); }},
        {"failingDevice", CstaHandleFailed, ENGINE_FAILED, 0, CSTA_FAILED,
         [](cCstaEventElement& m, const sCstaDeviceInfo& d) { m.setFailingDevice(d); }},
        {"lastRedirectionDevice", CstaHandleNetworkReached, ENGINE_NETWORK_REACHED, 0, CSTA_CONNECTED,
         [](cCstaEventElement& m, const sCstaDeviceInfo& d) { m.setLastRedirectingDevice(d); }},
    };
    const sCstaDeviceInfo desk = named("2301", "Front Desk");
    int n = 950;
    for (const auto& c : cases)
    {
        n += 3;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, c.kind, c.side, dn.c_str(), c.state, 3);
        c.fill(m, desk);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK) << c.path;
        c.handler(&e, nullptr);
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr) << c.path;
        const std::string shown = dataAt(element, std::string(c.path) + "/deviceIdentifier");
        EXPECT_EQ(shown.find("\"Front Desk\" <"), 0u) << c.path << ": " << evhXml(*element);
        EXPECT_NE(shown.find("2301"), std::string::npos) << shown;
    }
}

// What the set-up events keep in the context: the originally dialled and
// the calling number of a new call, the called number of an originated
// one, the delivered mark of a queued one (answered too when a parked call
// stays connected); a consultation's set-up has the consultation cause, a
// call-back's names its target, and the engine's placeholder originated
// event changes nothing.
TEST_F(CtigateEventHandlers, SetUpEventsKeepTheContextUpToDate)
{
    {
        const std::string id = stored("2101", 801, 801, CSTA_NULL);
        cCstaCallContext::setCstaRequestType(id.c_str(), 40);
        cCstaEventElement m;
        engineEvent(m, ENGINE_SERVICE_INITIATED, 0, "2101", CSTA_INITIATED, 41);
        m.setCalledDevice(device("2199"));
        m.setInitiatedDevice(device("2101"));
        m.setTargetDevice(device("2188"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleInitiated(&e, nullptr), CSTA_INITIATED);
        cCstaCallContext ctx;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), ctx), 0);
        EXPECT_STREQ(ctx.m_origDialedNum, "2199");
        EXPECT_STREQ(ctx.m_callingDeviceDN, "2101");
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(dataAt(element, "cause"), "consultation");
        EXPECT_EQ(dataAt(element, "extensions/privateData/private/callBackTarget"), "2188") << evhXml(*element);
    }
    {
        const std::string id = stored("2102", 802, 802, CSTA_INITIATED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_ORIGINATED, 0, "2102", CSTA_CONNECTED, 101);
        m.setCalledDevice(device("2198"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleOriginated(&e, nullptr), CTIGATE_RESULT_NO_CHANGE);
        EXPECT_EQ(e.outgoing(), nullptr);
        cCstaCallContext ctx;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), ctx), 0);
        EXPECT_STREQ(ctx.m_calledDeviceDN, "");

        cCstaEventElement n;
        engineEvent(n, ENGINE_ORIGINATED, 0, "2102", CSTA_CONNECTED, 3);
        n.setCalledDevice(device("2198"));
        cCtigateEvent f;
        ASSERT_EQ(read(f, n, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleOriginated(&f, nullptr), CSTA_CONNECTED);
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), ctx), 0);
        EXPECT_STREQ(ctx.m_calledDeviceDN, "2198");
    }
    const struct
    {
        int32_t state;
        int cause;
        int32_t flags;
    } queued[] = {
        {CSTA_CONNECTED, 78, CCFLAG_DELIVERED | CCFLAG_ESTABLISHED | CCFLAG_QUEUED_CAUSE_PARK},
        {CSTA_QUEUED, 78, CCFLAG_DELIVERED},
        {CSTA_CONNECTED, 3, CCFLAG_DELIVERED},
    };
    int n = 810;
    for (const auto& c : queued)
    {
        ++n;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, CSTA_INITIATED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_QUEUED, 0, dn.c_str(), c.state, c.cause);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleQueued(&e, nullptr), c.state);
        EXPECT_EQ(flagsOf(id), c.flags) << c.state << " " << c.cause << " event " << e.m_eventId;
    }
}

// A third leg of one contact isolates the leg that alerts and brings the
// device's other legs up to date.
TEST_F(CtigateEventHandlers, AThirdLegIsolatesTheAlertingLeg)
{
    const std::string held = stored("2120", 820, 820, CSTA_HOLD);
    const std::string alerting = stored("2120", 821, 821, CSTA_ALERTING);
    const std::string fresh = stored("2120", 822, 822, CSTA_INITIATED);
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
    cCstaEventElement m;
    engineEvent(m, ENGINE_SERVICE_INITIATED, 0, "2120", CSTA_INITIATED, 3);
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, fresh), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleInitiated(&e, nullptr), CSTA_INITIATED);
    EXPECT_EQ(flagsOf(alerting) & CCFLAG_ISOLATED_CALL_LEG, CCFLAG_ISOLATED_CALL_LEG);
    EXPECT_EQ(flagsOf(held) & CCFLAG_ISOLATED_CALL_LEG, 0);
    EXPECT_TRUE(cCtigateApplEvent::m_updateOtherLegsServicesPermitted);
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
}

// A delivered event marks the call delivered unless the cause says it is
// not yet (27, or 28 for a parallel hunt group's pilot), blocks deflection
// where the engine asks, replaces the called number by the alerting
// device's and takes the state the engine reports.
TEST_F(CtigateEventHandlers, DeliveredEventsMarkTheCallAndNameTheAlertingDevice)
{
    const struct
    {
        int cause;
        int32_t flags;      // stored first word
        int32_t eventInfo;
        int32_t state;
        bool delivered;
        bool blockDeflect;
    } cases[] = {
        {3, 0, 0, CSTA_ALERTING, true, false},
        {27, 0, 0, CSTA_ALERTING, false, false},
        {28, 0x400000, 0, CSTA_ALERTING, false, false},
        {28, 0, 0, CSTA_ALERTING, true, false},
        {3, 0, 0x20000, CSTA_ALERTING, true, true},
        {3, 0, 0, CSTA_CONNECTED, true, false},
    };
    int n = 900;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, CSTA_INITIATED, c.flags);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_DELIVERED, 1, dn.c_str(), c.state, c.cause);
        m.setCalledDevice(device("2999"));
        m.setAlertingDevice(device(dn.c_str()));
        if (c.eventInfo != 0)
            m.setEventInfo(c.eventInfo);
        m.setTrnkSeizureDateTime("2026-12-28T06:00:00");
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleDelivered(&e, nullptr), c.state) << n;
        EXPECT_EQ((flagsOf(id) & CCFLAG_DELIVERED) != 0, c.delivered) << n;
        EXPECT_EQ((flags2Of(id) & 0x20) != 0, c.blockDeflect) << n;
        cCstaCallContext ctx;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), ctx), 0);
        EXPECT_STREQ(ctx.m_calledDeviceDN, dn.c_str()) << n;
        const cElementBase* element = attached(e);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(dataAt(element, "lastRedirectionDevice/notRequired"), "");
        EXPECT_EQ(dataAt(element, "extensions/privateData/private/trunkSeizureTime"), "2026-12-28T06:00:00")
            << evhXml(*element);
    }
}

// A call alerting at a device that has a call already takes that call's
// contact address, and its secondary-line mark, and has the device's other
// legs brought up to date; not so for a shared bridged appearance's event.
TEST_F(CtigateEventHandlers, ADeliveredCallTakesTheContactOfTheDevicesCall)
{
    for (const bool sba : {false, true})
    {
        const std::string dn = sba ? "2131" : "2130";
        const int n = sba ? 931 : 930;
        const std::string existing = stored(dn.c_str(), n, n, CSTA_CONNECTED, CCFLAG_KEYSET_SECONDARYLINE);
        // -7: written, the call not yet established.
        const int rc = cCstaCallContext::setContactIPAddress(existing.c_str(), "192.0.2.44", 5062);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = stored(dn.c_str(), n + 5, n + 5, CSTA_INITIATED);
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_DELIVERED, 1, dn.c_str(), CSTA_ALERTING, 3);
        m.setAlertingDevice(device(dn.c_str()));
        if (sba)
            m.setEventInfo(0x10000000);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleDelivered(&e, nullptr), CSTA_ALERTING);
        char address[128] = {};
        uint16_t port = 0;
        cCstaCallContext::getContactIPAddress(id.c_str(), address, sizeof address, port);
        EXPECT_STREQ(address, sba ? "" : "192.0.2.44");
        EXPECT_EQ(port, sba ? 0 : 5062);
        EXPECT_EQ((flagsOf(id) & CCFLAG_KEYSET_SECONDARYLINE) != 0, !sba);
        EXPECT_EQ(cCtigateApplEvent::m_updateOtherLegsServicesPermitted, !sba);
    }
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
}

// Of a device's several calls, the latest with a contact address gives it to
// the delivered call, a later one without an address and an inactive shared
// line appearance left aside; a secondary line on any earlier active call
// marks the new one, on an inactive appearance it does not.
TEST_F(CtigateEventHandlers, ADeliveredCallTakesTheContactOfTheLatestActiveCallWithOne)
{
    const struct
    {
        const char* dn;
        int n;
        bool activeSecondary;
    } cases[] = {{"2140", 940, true}, {"2141", 950, false}};
    for (const auto& c : cases)
    {
        const auto withContact = [](const std::string& id, const char* address, uint16_t port) {
            const int rc = cCstaCallContext::setContactIPAddress(id.c_str(), address, port);
            ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        };
        const std::string first = stored(c.dn, c.n, c.n, CSTA_CONNECTED, c.activeSecondary ? CCFLAG_KEYSET_SECONDARYLINE : 0);
        withContact(first, "192.0.2.41", 5061);
        const std::string second = stored(c.dn, c.n + 1, c.n + 1, CSTA_CONNECTED);
        withContact(second, "192.0.2.42", 5062);
        // Held on its line by another appearance: inactive.
        const std::string inactive =
            stored(c.dn, c.n + 2, c.n + 2, CSTA_HOLD, CCFLAG_KEYSET_SECONDARYLINE, 0, c.dn);
        withContact(inactive, "192.0.2.43", 5063);
        stored(c.dn, c.n + 3, c.n + 3, CSTA_CONNECTED);
        const std::string id = stored(c.dn, c.n + 5, c.n + 5, CSTA_INITIATED);
        cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_DELIVERED, 1, c.dn, CSTA_ALERTING, 3);
        m.setAlertingDevice(device(c.dn));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleDelivered(&e, nullptr), CSTA_ALERTING);
        char address[128] = {};
        uint16_t port = 0;
        cCstaCallContext::getContactIPAddress(id.c_str(), address, sizeof address, port);
        EXPECT_STREQ(address, "192.0.2.42") << c.dn;
        EXPECT_EQ(port, 5062) << c.dn;
        EXPECT_EQ((flagsOf(id) & CCFLAG_KEYSET_SECONDARYLINE) != 0, c.activeSecondary) << c.dn;
        EXPECT_TRUE(cCtigateApplEvent::m_updateOtherLegsServicesPermitted) << c.dn;
    }
    cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;
}

// A connection cleared while the call goes on leaves a held connection held
// (also from held-connected); cleared to Null it ends; a context already in
// Null reports nothing.
TEST_F(CtigateEventHandlers, ConnectionClearedKeepsAHeldConnectionAndEndsTheOthers)
{
    const struct
    {
        int32_t previous;
        int32_t reported;
        int result;
        const char* shown;  // null: nothing reported
    } cases[] = {
        {CSTA_HOLD, CSTA_CONNECTED, CSTA_HOLD, "hold"},
        {CSTA_HOLDONHELD, CSTA_CONNECTED, CSTA_HOLD, "hold"},
        {CSTA_HELDCONNECTED, CSTA_CONNECTED, CSTA_HELDCONNECTED, "connected"},
        {CSTA_CONNECTED, CSTA_CONNECTED, CSTA_CONNECTED, "connected"},
        {CSTA_CONNECTED, CSTA_NULL, CTIGATE_RESULT_END, "null"},
        {CSTA_HOLD, CSTA_NULL, CTIGATE_RESULT_END, "null"},
        {CSTA_NULL, CSTA_NULL, CTIGATE_RESULT_END, nullptr},
    };
    int n = 950;
    for (const auto& c : cases)
    {
        ++n;
        const std::string dn = "21" + std::to_string(n);
        const std::string id = stored(dn.c_str(), n, n, c.previous);
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_CONNECTIONCLEARED, 0, dn.c_str(), c.reported, 22);
        m.setReleasingDevice(device("2999"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleConnectionCleared(&e, nullptr), c.result) << n;
        const cElementBase* element = attached(e);
        if (c.shown == nullptr)
        {
            EXPECT_EQ(element, nullptr) << n;
            continue;
        }
        ASSERT_NE(element, nullptr) << n;
        EXPECT_EQ(dataAt(element, "localConnectionInfo"), c.shown) << n;
        EXPECT_EQ(dataAt(element, "cause"), "normalClearing") << n;
        EXPECT_EQ(dataAt(element, "releasingDevice/deviceIdentifier").find("2999"), 0u) << evhXml(*element);
    }
}

// A connection in an external one-number consultation that is cleared
// takes the consultation mark off every other call of its device (an
// inactive shared line appearance too) and leaves their other flags, and
// the calls of other devices, as they were.
TEST_F(CtigateEventHandlers, AClearedConsultationTakesTheMarkOffTheDevicesOtherCalls)
{
    constexpr int32_t CONSULTATION = 0x1000;
    constexpr int32_t OTHER = 0x20;
    const std::string own = stored("2142", 960, 960, CSTA_CONNECTED, CONSULTATION);
    const std::string marked = stored("2142", 961, 961, CSTA_CONNECTED, CONSULTATION | OTHER);
    const std::string plain = stored("2142", 962, 962, CSTA_CONNECTED, OTHER);
    const std::string inactive = stored("2142", 963, 963, CSTA_HOLD, CONSULTATION, 0, "2142");
    const std::string elsewhere = stored("2143", 964, 964, CSTA_CONNECTED, CONSULTATION);
    cCstaEventElement m;
    engineEvent(m, CSTA_EVENT_CONNECTIONCLEARED, 0, "2142", CSTA_CONNECTED, 22);
    m.setReleasingDevice(device("2999"));
    cCtigateEvent e;
    ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
    EXPECT_EQ(CstaHandleConnectionCleared(&e, nullptr), CSTA_CONNECTED);
    EXPECT_EQ(flagsOf(marked), OTHER);
    EXPECT_EQ(flagsOf(plain), OTHER);
    EXPECT_EQ(flagsOf(inactive), 0);
    EXPECT_EQ(flagsOf(elsewhere), CONSULTATION) << "another device's call";
    std::vector<std::string> left;
    cCstaCallContext probe(cCstaCallContext::NO_ID);
    std::strcpy(probe.m_deviceDN, "2142");
    ASSERT_EQ(cCstaCallContext::getOtherCallRecordsFlagged(&probe, CONSULTATION, cCstaCallContext::OTHERS_ALL, left), 0);
    EXPECT_EQ(left, std::vector<std::string>{own}) << "the store's flagged contexts follow the flags";
}

// What a connection ended to Null leaves behind: the device's isolated leg
// rejoins, a reconnection's second stage goes out (its mark goes), and an
// application request the connection can no longer complete is ended.
TEST_F(CtigateEventHandlers, AnEndedConnectionCleansUpAfterItself)
{
    const std::string isolated = stored("2160", 960, 960, CSTA_CONNECTED, CCFLAG_ISOLATED_CALL_LEG);
    const std::string held = stored("2160", 961, 961, CSTA_HOLD);
    const std::string active = stored("2160", 962, 962, CSTA_CONNECTED, 0x80 | 0x4);
    // -7: written, the call not yet established.
    const auto written = [](int rc) { return rc == 0 || rc == -7; };
    ASSERT_TRUE(written(cCstaCallContext::setInvokeID(active.c_str(), "0042")));
    // Another device's request in progress without the completing mark and
    // without a phone's pending request stays.
    const std::string other = stored("2161", 963, 963, CSTA_CONNECTED);
    ASSERT_TRUE(written(cCstaCallContext::setInvokeID(other.c_str(), "0043")));

    for (const std::string& id : {active, other})
    {
        cCstaEventElement m;
        engineEvent(m, CSTA_EVENT_CONNECTIONCLEARED, 0, id == active ? "2160" : "2161", CSTA_NULL, 3);
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleConnectionCleared(&e, nullptr), CTIGATE_RESULT_END);
    }
    EXPECT_EQ(flagsOf(isolated) & CCFLAG_ISOLATED_CALL_LEG, 0);
    EXPECT_EQ(flagsOf(active) & 0x80, 0);
    EXPECT_EQ(flagsOf(held), 0);
    char invoke[5] = {};
    cCstaCallContext::getInvokeID(active.c_str(), invoke);
    EXPECT_STREQ(invoke, "");
    cCstaCallContext::getInvokeID(other.c_str(), invoke);
    EXPECT_STREQ(invoke, "0043");
}

// The extended cause of a transfer or a release, and the joined call of a
// new call, carry the names the presentation filter takes out for
// applications without the V8 presentation.
TEST_F(CtigateEventHandlers, ExtendedCausesAndJoinedCallsCarryTheNamesTheFilterKnows)
{
    const std::string first = stored("2170", 970, 970, CSTA_HOLD, CCFLAG_ESTABLISHED);
    stored("2170", 971, 971, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
    cCstaEventElement t;
    engineEvent(t, ENGINE_TRANSFERRED, 0, "2170", CSTA_NULL, 3);
    t.m_sourceContext = engineContext(970);
    t.m_setMask |= UCE_CSTA_SET_SOURCE_CONTEXT;
    transferDevices(t, "2170", "2002", "2003", 1, 975);
    t.setExtendedCauseCode(7);
    cCtigateEvent e;
    ASSERT_EQ(read(e, t, first), CTIGATE_INIT_OK);
    CstaHandleTransferred(&e, nullptr);
    ASSERT_NE(attached(e), nullptr);
    EXPECT_EQ(dataAt(attached(e), "extensions/privateData/private/extendedCauseCode"), "7") << evhXml(*attached(e));

    const std::string cleared = stored("2171", 976, 976, CSTA_CONNECTED);
    cCstaEventElement c;
    engineEvent(c, CSTA_EVENT_CONNECTIONCLEARED, 0, "2171", CSTA_NULL, 3);
    c.setExtendedCauseCode(7);
    cCtigateEvent f;
    ASSERT_EQ(read(f, c, cleared), CTIGATE_INIT_OK);
    CstaHandleConnectionCleared(&f, nullptr);
    ASSERT_NE(attached(f), nullptr);
    EXPECT_EQ(dataAt(attached(f), "extensions/privateData/private/extendedCauseCode"), "7") << evhXml(*attached(f));

    const std::string initiated = stored("2172", 977, 977, CSTA_NULL);
    cCstaEventElement s;
    engineEvent(s, CSTA_EVENT_SERVICE_INITIATED, 0, "2172", CSTA_INITIATED, 3);
    s.setOriginalCalled(device("2199"));
    cCtigateEvent g;
    ASSERT_EQ(read(g, s, initiated), CTIGATE_INIT_OK);
    CstaHandleInitiated(&g, nullptr);
    ASSERT_NE(attached(g), nullptr);
    EXPECT_EQ(dataAt(attached(g), "extensions/privateData/private/joinedCall/deviceID"), "2199")
        << evhXml(*attached(g));
}

// A keyset that left a large conference shows the lines still in it that
// it carries: the reporting line, all of whose conference connections are
// held, gets a stored appearance on the keyset (queued, then held), shown
// with a Bridged and then a Held event; RetrieveCall only while the line
// has a single held connection. The keyset's own line never gets one, a
// line's second entry is not shown twice, and a call without the engine's
// reported call id shows nothing.
TEST_F(CtigateEventHandlers, AKeysetLeavingALargeConferenceShowsTheHeldLinesStillInIt)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    CstaCacheDeviceFqn::get_instance().reset();
    sbaOn(m_dir, true);
    ASSERT_NO_FATAL_FAILURE(keysetWithLines("4001", {"2002"}));
    const struct
    {
        const char* name;
        bool secondHeldEntry;
        bool reportedCallId;
        std::vector<std::string> pending;
        int32_t services;
    } cases[] = {
        {"one held entry", false, true, {"BridgedEvent:2002:queued:1000", "HeldEvent:2002:hold:1010"},
         ConvertSPParmListToInt({83})},
        {"two held entries", true, true, {"BridgedEvent:2002:queued:1000", "HeldEvent:2002:hold:1010"}, 0},
        {"no reported call id", false, false, {}, 0},
    };
    int n = 1700;
    int32_t confId = 90;
    for (const auto& c : cases)
    {
        n += 10;
        const std::string own =
            stored("2002", n, n, CSTA_HOLD, CCFLAG_ESTABLISHED | CCFLAG_LCS_MEMBER, 0, "4102");
        std::initializer_list<std::tuple<const char*, const char*, bool>> one = {
            {"2001", "4001", false}, {"2002", "4102", true}};
        std::initializer_list<std::tuple<const char*, const char*, bool>> two = {
            {"2001", "4001", false}, {"2002", "4102", true}, {"2002", "4103", true}};
        ASSERT_NO_FATAL_FAILURE(largeConference(++confId, n, c.secondHeldEntry ? two : one));
        cCstaEventElement m;
        engineEvent(m, ENGINE_CONNECTION_CLEARED, 0, "2002", CSTA_NULL, 3);
        m.setReleasingDevice(keyed("2001", "4001"));
        if (c.reportedCallId)
        {
            sReportedCallId rcid{};
            cCstaCallContext::reportedCallIdStringToBin(callIdTextOf(n).c_str(), rcid.m_callId);
            m.setReportedCallId(rcid);
        }
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, own), CTIGATE_INIT_OK);
        attachApplEvent(e);
        EXPECT_EQ(CstaHandleLineAppearancesOfIdleDevice(&e), 0) << c.name;
        EXPECT_EQ(pendingOf(e), c.pending) << c.name;
        if (c.pending.empty())
            continue;
        const auto& events = dynamic_cast<const cCtigateApplEvent*>(e.outgoing())->pendingEvents();
        const std::string made = events[0].cstaCtxId;
        EXPECT_NE(made, own) << c.name;
        EXPECT_EQ(events[1].cstaCtxId, made) << c.name;
        EXPECT_EQ(dataAt(events[0].element.get(), "bridgedConnection/callID"), callIdTextOf(n)) << c.name;
        cCstaCallContext a;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(made.c_str(), a), 0) << c.name;
        EXPECT_STREQ(a.m_deviceDN, "2002");
        EXPECT_STREQ(a.m_keyId, "4001");
        EXPECT_EQ(a.m_connectionState, CSTA_HOLD) << c.name;
        EXPECT_EQ(a.m_flags & (CCFLAG_BRIDGED_APPEARANCE | CCFLAG_LCS_MEMBER | CCFLAG_KEYSET_PRIMARYLINE), 0) << c.name;
        EXPECT_NE(a.m_flags & CCFLAG_KEYSET_SECONDARYLINE, 0) << c.name;
        EXPECT_EQ(a.m_servicesPermitted, c.services) << c.name;
        cCstaCallContext o;
        ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(own.c_str(), o), 0);
        EXPECT_STREQ(o.m_keyId, "4102") << "the line's own context stays as it was";
    }
    sbaOn(m_dir, false);
    CstaCacheDeviceFqn::get_instance().reset();
    XLA::xlaSetDbPath("");
}

// A request a phone accepted is answered by the call engine's own event of
// that phone: the Held event the engine reports for the phone's device (or
// for the one-number device whose address it carries) ends the pending
// HoldCall; a Held event of another device leaves it pending.
TEST_F(CtigateEventHandlers, APhonesAcceptedHoldIsAnsweredByTheEnginesHeldEvent)
{
    const struct
    {
        const char* name;
        const char* pendingDn;
        const char* reportingOnd;
        size_t pendingAfter;
    } cases[] = {
        {"the phone's device", "2001", "", 0},
        {"the one-number device it names", "2005", "2005", 0},
        {"another device", "2009", "", 1},
    };
    int n = 480;
    for (const auto& c : cases)
    {
        ++n;
        cUagateMessageHandler::clear();
        cUaCstaMsg accepted;
        std::strcpy(accepted.m_info.m_dn, c.pendingDn);
        std::strcpy(accepted.m_info.m_invokeId, "0045");
        accepted.m_info.m_serviceCode = GetCSTATags().GetIdFromString("HoldCall");
        accepted.m_info.m_connHandle = 5;
        auto request = std::make_unique<cCtigateUagateRequest>(accepted, "uagate0");
        ASSERT_TRUE(cUagateMessageHandler::AddUagateRequestToQueue(request));
        const std::string id = stored("2001", n, n, CSTA_CONNECTED, CCFLAG_ESTABLISHED);
        cCstaEventElement m;
        engineEvent(m, ENGINE_HELD, 0, "2001", CSTA_HOLD, 3);
        m.setReportingDevice(keyed("2001", "", c.reportingOnd));
        m.setHoldingDevice(device("2001"));
        cCtigateEvent e;
        ASSERT_EQ(read(e, m, id), CTIGATE_INIT_OK);
        EXPECT_EQ(CstaHandleHold(&e, nullptr), CSTA_HOLD) << c.name;
        EXPECT_EQ(cUagateMessageHandler::pendingCount(), c.pendingAfter) << c.name;
    }
    cUagateMessageHandler::clear();
}
