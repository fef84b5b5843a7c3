// The parser stage's checks of requests: key ids, one-number devices and
// shared bridged appearances of their devices, and the call context a
// call-control request is bound to (or the error it is refused with).
#include "CstaCache.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaNonTCPRequestInfoRecord.h"
#include "CstaParser.h"
#include "CstaParserChecks.h"
#include "CstaTrace.h"
#include "SdalCstaAppOper.h"
#include "CstaUtils.h"
#include "CtigateServiceFixture.h"
#include "CtigateSoapRequest.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"
#include "TtudMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
const std::string PC_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr const char* PC_CALL = "00112233445566778899AABBCCDDEEFF";
constexpr const char* PC_OTHER_CALL = "77777777777777777777777777777777";
constexpr const char* PC_KEYSET = "4100";

// What the stage made of one frame.
struct sParsed
{
    std::unique_ptr<cElementBase> element; // null when refused
    std::string context;                   // the call context bound
    std::string error;                     // the error sent ("" none)
};

class CstaParserChecks : public cCtigateServiceFixture
{
protected:
    CstaParserChecks() : cCtigateServiceFixture("ctiparsertest") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        for (const auto& [index, dn] : {std::pair<int, const char*>{1, "2001"}, {2, "2002"}, {3, PC_KEYSET}})
            ASSERT_EQ(RSS::rssSeedSubscriber(index, dn), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{3, 1, 0}), RSS::RSS_OK);
        sba(false);
    }
    // Shared bridged appearances for the application on APP, or not.
    void sba(bool on)
    {
        std::ofstream(m_dir + "/etc/config") << (on ? "wiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n" : "");
        CstaVytData::ReadAll();
        SDAL::sCstaAppFeatures f;
        f.sharedBridgedAppearances = on;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", f), SDAL::SDAL_CSTA_OK);
        CstaCacheCstaAppData::get_instance().reset();
    }
    // A context of the device in call PC_CALL.
    static std::string stored(const char* dn, const char* key, int32_t side, int32_t flags)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        std::strcpy(c.m_keyId, key);
        c.m_callSide = side;
        c.m_flags = flags;
        c.m_connHdl = APP;
        cCstaCallContext::reportedCallIdStringToBin(PC_CALL, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
    // The connection GATEWAY of an enterprise-gateway SOAP application
    // with the endpoint id 4711.
    static constexpr int32_t GATEWAY = -2;
    static void gatewayConnection()
    {
        CstaConnectionRecord r;
        r.m_connHandle = GATEWAY;
        r.m_connType = CONN_TYPE_SOAP;
        r.m_remoteAddr.ip.setIPAddress("127.0.0.20");
        std::snprintf(r.m_remoteAddrText, sizeof r.m_remoteAddrText, "127.0.0.20");
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.20", SDAL::CSTA_APP_TYPE_EBG, "gw"), SDAL::SDAL_CSTA_OK);
        SDAL::sCstaAppOperData oper;
        oper.m_eid = "4711";
        oper.m_npId = 1;
        ASSERT_EQ(SDAL::sdalSeedCstaAppOperData("127.0.0.20", oper), SDAL::SDAL_CSTA_OK);
    }
    // Runs the stage on the frame of body (invoke id 0077) from handle.
    static void runParser(cParserThread& parser, cMessage& m, int32_t handle, const std::string& body)
    {
        const std::string xml = "<?xml version=\"1.0\"?>" + body;
        const std::size_t total = 8 + xml.size();
        std::string f(4, '\0');
        f[2] = static_cast<char>((total >> 8) & 0xFF);
        f[3] = static_cast<char>(total & 0xFF);
        f += "0077" + xml;
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        char* copy = static_cast<char*>(std::malloc(f.size() + 1));
        std::memcpy(copy, f.data(), f.size());
        copy[f.size()] = '\0';
        w->TakeText(copy);
        w->m_payloadLength = static_cast<int32_t>(f.size());
        w->m_connHandle = handle;
        w->m_msgType = SRS_TTUD_IN_MSG;
        CstaCacheCstaAppData::get_instance().reset();
        parser.messageHandler(m, nullptr, "ctiparsertest");
    }
    static sParsed parse(const std::string& body)
    {
        cMessage m;
        cParserThread parser;
        runParser(parser, m, APP, body);
        tsMessageWrapper* w = WrapperOf(m);
        sParsed out;
        out.element = std::move(w->m_element);
        out.context = w->m_callContextId;
        EXPECT_EQ(out.context, std::string(m.m_contextKey));
        out.error = parser.lastError();
        const std::vector<std::string> sent = drain();
        EXPECT_EQ(sent.size(), out.error.empty() ? 0u : 1u) << body;
        if (!out.error.empty() && !sent.empty())
        {
            EXPECT_TRUE(has(sent[0], ">" + out.error + "<")) << sent[0];
            EXPECT_EQ(sent[0].substr(4, 4), "0077");
        }
        return out;
    }
    static std::string ns(const std::string& root, const std::string& inner)
    {
        return "<" + root + " xmlns=\"" + PC_ED4 + "\">" + inner + "</" + root + ">";
    }
    static std::string device(const char* tag, const char* dn, const char* key = "", const char* ond = "")
    {
        std::string d = std::string("<") + tag;
        if (*key != '\0')
            d += std::string(" keyId=\"") + key + "\"";
        if (*ond != '\0')
            d += std::string(" ond=\"") + ond + "\"";
        return d + ">" + dn + "</" + tag + ">";
    }
    static std::string onCall(const char* request, const char* connection, const char* callId, const char* dn,
                              const char* key = "", const std::string& more = "")
    {
        return ns(request, std::string("<") + connection + "><callID>" + callId + "</callID>" +
                               device("deviceID", dn, key) + "</" + connection + ">" + more);
    }
    static std::string attribute(const sParsed& p, const char* path, const char* name)
    {
        return p.element == nullptr ? "(refused)" : p.element->GetNode(path).attribute(name).value();
    }
    static std::string international(const char* dn)
    {
        char out[64] = {};
        CstaGetInternationalNumFormat(dn, out, nullptr, false, nullptr);
        return out;
    }
};
} // namespace

// Which device checks refuse a request, with and without shared bridged
// appearances for the application.
TEST_F(CstaParserChecks, KeyIdsAndOneNumberDevicesOfRequests)
{
    const std::string makeCallKeyed =
        ns("MakeCall", device("callingDevice", "2001", "+4930777") + "<calledDirectoryNumber>2002</calledDirectoryNumber>");
    const std::string makeCallKeyedOnd = ns(
        "MakeCall", device("callingDevice", "2001", "+4930777", "sip:6001@x") + "<calledDirectoryNumber>2002</calledDirectoryNumber>");
    const std::string pickupKeyed = ns("GroupPickupCall", device("newDestination", "2001", "+4930777"));
    const std::string callBackKeyedTarget =
        ns("CallBackNonCallRelated", device("originatingDevice", "2001") + device("targetDevice", "2002", "+4930777"));
    const std::string callBackKeysetOriginator =
        ns("CallBackNonCallRelated", device("originatingDevice", PC_KEYSET) + device("targetDevice", "2002"));
    const std::string joinKeyedTarget =
        ns("JoinCall", "<activeCall><callID>" + std::string(PC_CALL) + "</callID><deviceID>2002</deviceID></activeCall>" +
                           device("joiningDevice", "2001", "+4930777"));
    const std::string forwardingKeyed = ns("SetForwarding", device("device", "2001", "+4930777"));
    const std::string holdKeyed = onCall("HoldCall", "callToBeHeld", PC_OTHER_CALL, "2001", "+4930777");
    const std::string alternateHeldKey =
        ns("AlternateCall", "<heldCall><callID>" + std::string(PC_OTHER_CALL) +
                                "</callID><deviceID>2001</deviceID></heldCall><activeCall><callID>" + PC_OTHER_CALL +
                                "</callID>" + device("deviceID", "2001", "+4930777") + "</activeCall>");
    const std::string monitorKeyed =
        ns("MonitorStart", "<monitorObject>" + device("deviceObject", "2001", "+4930777") + "</monitorObject>");
    const struct
    {
        const char* what;
        const std::string& request;
        const char* withoutSba;
        const char* withSba;
    } cases[] = {
        {"MakeCall naming a line", makeCallKeyed, "privilegeViolationSpecifiedDevice", ""},
        {"MakeCall naming a line and a one-number device", makeCallKeyedOnd, "privilegeViolationSpecifiedDevice",
         "privilegeViolationSpecifiedDevice"},
        {"GroupPickupCall naming a line", pickupKeyed, "privilegeViolationSpecifiedDevice",
         "invalidPickUpDeviceIdentifier"},
        {"call-back naming the target's line", callBackKeyedTarget, "privilegeViolationSpecifiedDevice",
         "privilegeViolationSpecifiedDevice"},
        {"call-back of a keyset without its line", callBackKeysetOriginator, "", "privilegeViolationSpecifiedDevice"},
        {"JoinCall naming the joining line", joinKeyedTarget, "privilegeViolationSpecifiedDevice",
         "privilegeViolationSpecifiedDevice"},
        {"a device request naming a line", forwardingKeyed, "privilegeViolationSpecifiedDevice",
         "privilegeViolationSpecifiedDevice"},
        {"a call request naming a line", holdKeyed, "privilegeViolationSpecifiedDevice", "invalidConnectionID"},
        {"AlternateCall naming the other call's line", alternateHeldKey, "privilegeViolationSpecifiedDevice",
         "invalidConnectionID"},
        {"MonitorStart naming a line", monitorKeyed, "privilegeViolationSpecifiedDevice",
         "privilegeViolationSpecifiedDevice"},
    };
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", false, true), SDAL::SDAL_CSTA_OK);
    for (const bool on : {false, true})
    {
        sba(on);
        for (const auto& c : cases)
        {
            const sParsed p = parse(c.request);
            EXPECT_EQ(p.error, on ? c.withSba : c.withoutSba) << c.what << (on ? " (SBA)" : " (no SBA)");
            EXPECT_EQ(p.element == nullptr, !p.error.empty()) << c.what;
        }
    }
}

TEST_F(CstaParserChecks, AKeysetsMakeCallAndPickupGetItsLineAndAOneNumberDeviceOfItselfIsDropped)
{
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", false, true), SDAL::SDAL_CSTA_OK);
    const std::string key = international(PC_KEYSET);
    ASSERT_FALSE(key.empty());
    sParsed p = parse(ns("MakeCall", device("callingDevice", PC_KEYSET) +
                                         "<calledDirectoryNumber>2002</calledDirectoryNumber>"));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(attribute(p, "callingDevice", "keyId"), key);
    // A keyset calling through a one-number device keeps no line.
    p = parse(ns("MakeCall", device("callingDevice", PC_KEYSET, "", "sip:6001@x") +
                                 "<calledDirectoryNumber>2002</calledDirectoryNumber>"));
    EXPECT_EQ(attribute(p, "callingDevice", "keyId"), "");
    EXPECT_EQ(attribute(p, "callingDevice", "ond"), "sip:6001@x");
    p = parse(ns("MakeCall", device("callingDevice", "2001", "", "2001") +
                                 "<calledDirectoryNumber>2002</calledDirectoryNumber>"));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(attribute(p, "callingDevice", "ond"), "");
    p = parse(ns("GroupPickupCall", device("newDestination", PC_KEYSET)));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(attribute(p, "newDestination", "keyId"), key);
}

TEST_F(CstaParserChecks, AGroupPickupNeedsADestinationAndTheApplicationsPickupFlow)
{
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", false, false), SDAL::SDAL_CSTA_OK);
    EXPECT_EQ(parse(ns("GroupPickupCall", device("newDestination", "2001"))).error, "invalidPickUpDeviceIdentifier");
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", false, true), SDAL::SDAL_CSTA_OK);
    EXPECT_EQ(parse(ns("GroupPickupCall", "<pickupGroup>2009</pickupGroup>")).error, "invalidPickUpDeviceIdentifier");
    EXPECT_EQ(parse(ns("GroupPickupCall", device("newDestination", "2001"))).error, "");
}

// A JoinCall without key id from an application without shared bridged
// appearances joins on the line of the keyset's first connected appearance
// of the call, also when the keyset shows the call on more than one line.
TEST_F(CstaParserChecks, AJoinCallOnAKeysetTakesTheLineOfItsFirstConnectedAppearance)
{
    const std::string lines[] = {stored(PC_KEYSET, "4101", 1, CCFLAG_ESTABLISHED),
                                 stored(PC_KEYSET, "4102", 1, CCFLAG_ESTABLISHED)};
    const std::string join = ns("JoinCall", "<activeCall><callID>" + std::string(PC_CALL) + "</callID><deviceID>" +
                                                PC_KEYSET + "</deviceID></activeCall>" + device("joiningDevice", "2002"));
    for (std::size_t connected = 1; connected <= 2; ++connected)
    {
        SCOPED_TRACE(connected);
        for (std::size_t i = 0; i < connected; ++i)
            cCstaCallContext::setConnectionStateAsync(lines[i].c_str(), CSTA_CONNECTED);
        const sParsed p = parse(join);
        EXPECT_EQ(attribute(p, "activeCall/deviceID", "keyId"), "4101");
    }
}

// The call context a request on a connection is bound to, or why it is not.
TEST_F(CstaParserChecks, ARequestIsBoundToTheContextItsConnectionNames)
{
    const std::string plain = stored("2001", "", 0, CCFLAG_ESTABLISHED);
    sParsed p = parse(onCall("HoldCall", "callToBeHeld", PC_CALL, "2001"));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.context, plain);
    p = parse(onCall("HoldCall", "callToBeHeld", PC_OTHER_CALL, "2001"));
    EXPECT_EQ(p.error, "invalidConnectionID");
    // A call not named yet is left to the later stages.
    p = parse(onCall("HoldCall", "callToBeHeld", std::string(32, '0').c_str(), "2001"));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.context, "");
    EXPECT_NE(p.element, nullptr);
    // Deflecting a keyset's call that is not there names a wrong destination.
    p = parse(onCall("DeflectCall", "callToBeDiverted", PC_OTHER_CALL, PC_KEYSET, "",
                     device("newDestination", "2002")));
    EXPECT_EQ(p.error, "invalidDestination");
    p = parse(onCall("DeflectCall", "callToBeDiverted", PC_OTHER_CALL, "2001", "", device("newDestination", "2002")));
    EXPECT_EQ(p.error, "invalidConnectionID");
}

TEST_F(CstaParserChecks, AnApplicationWithoutSharedAppearancesReachesAKeysetLineOnlyWhileItRings)
{
    // Ringing on the keyset's line (B side, not established): bound, with
    // the line's key, and marked as cleared without a key.
    const std::string ringing = stored(PC_KEYSET, "+4930555", 1, 0);
    sParsed p = parse(onCall("ClearConnection", "connectionToBeCleared", PC_CALL, PC_KEYSET));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.context, ringing);
    EXPECT_EQ(attribute(p, "connectionToBeCleared/deviceID", "keyId"), "+4930555");
    cCstaCallContext ctx;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(ringing.c_str(), ctx), 0);
    EXPECT_NE(ctx.m_flags2 & 0x80000, 0);
    // A request the line does not take while it rings, and a line already
    // answered: the connection is not the application's to address.
    EXPECT_EQ(parse(onCall("HoldCall", "callToBeHeld", PC_CALL, PC_KEYSET)).error,
              "requestIncompatibleWithConnection");
    cCstaCallContext::delCstaCallContextFromSharedMemory(ringing.c_str());
    stored(PC_KEYSET, "+4930555", 1, CCFLAG_ESTABLISHED);
    EXPECT_EQ(parse(onCall("ClearConnection", "connectionToBeCleared", PC_CALL, PC_KEYSET)).error,
              "requestIncompatibleWithConnection");
}

TEST_F(CstaParserChecks, ASharedAppearanceApplicationNamesTheLineOrGetsTheUnkeyedConnection)
{
    sba(true);
    const std::string line = stored(PC_KEYSET, "+4930555", 1, CCFLAG_ESTABLISHED);
    EXPECT_EQ(parse(onCall("HoldCall", "callToBeHeld", PC_CALL, PC_KEYSET)).error, "invalidConnectionID");
    sParsed p = parse(onCall("HoldCall", "callToBeHeld", PC_CALL, PC_KEYSET, "+4930555"));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.context, line);
    // A ClearConnection without key takes any line of the call.
    p = parse(onCall("ClearConnection", "connectionToBeCleared", PC_CALL, PC_KEYSET));
    EXPECT_EQ(p.context, line);
    EXPECT_EQ(attribute(p, "connectionToBeCleared/deviceID", "keyId"), "+4930555");
}

// A device without CSTA service that takes part in a line conference: its
// ChangeConnectionInformation gets a context made from its participant
// record, its ClearConnection the context of a member that has one.
TEST_F(CstaParserChecks, LineConferenceMembersOutsideCstaReachTheCallThroughTheConference)
{
    SSAL::sConfData conf;
    conf.m_confId = 41;
    cCstaCallContext::reportedCallIdStringToBin(PC_CALL, conf.m_confContext.m_name);
    std::snprintf(conf.m_confDn, sizeof conf.m_confDn, "2001");
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    SSAL::sParticipant p;
    std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "2002");
    std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "2002");
    std::snprintf(p.m_uceAlias, sizeof p.m_uceAlias, "engine7");
    p.m_onsExists = 1;
    p.m_participantState = SSAL::SSAL_PARTICIPANT_HELD;
    std::memset(p.m_callContext.m_name, 0xAB, sizeof p.m_callContext.m_name);
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(41, p), SSAL::SSAL_OK);

    // 2002 has no CSTA service; 2001 has, and a context in the call.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, CSTA_SVC_CSTA, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1"), 0);
    sParsed made = parse(onCall("ChangeConnectionInformation", "connection", PC_CALL, "2002", "",
                                "<requestedMediaTypes>voice</requestedMediaTypes>"));
    ASSERT_EQ(made.error, "");
    ASSERT_FALSE(made.context.empty());
    cCstaCallContext ctx;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(made.context.c_str(), ctx), 0);
    EXPECT_STREQ(ctx.m_deviceDN, "2002");
    std::string engineCtx;
    for (int i = 0; i < 16; ++i)
        engineCtx += "AB";
    EXPECT_EQ(std::string(ctx.m_uceCallContextId), engineCtx);
    EXPECT_STREQ(ctx.m_uceAlias, "engine7");
    EXPECT_EQ(ctx.m_connectionState, CSTA_HOLD);
    EXPECT_EQ(ctx.m_flags & CCFLAG_LCS_MEMBER, CCFLAG_LCS_MEMBER);
    EXPECT_EQ(ctx.m_flags2 & 0x200000, 0x200000);
    // A device that is in no conference of the call gets nothing.
    EXPECT_EQ(parse(onCall("ChangeConnectionInformation", "connection", PC_CALL, "2009", "",
                           "<requestedMediaTypes>voice</requestedMediaTypes>"))
                  .error,
              "invalidConnectionID");

    // The conference's member 2002 now has a context: a ClearConnection on
    // another device without CSTA service in that call clears through it.
    SSAL::sParticipant q = p;
    std::snprintf(q.m_participantDn, sizeof q.m_participantDn, "2003");
    std::snprintf(q.m_cstaParticipantDn, sizeof q.m_cstaParticipantDn, "2003");
    ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(41, q), SSAL::SSAL_OK);
    const sParsed cleared = parse(onCall("ClearConnection", "connectionToBeCleared", PC_CALL, "2003"));
    EXPECT_EQ(cleared.error, "");
    EXPECT_EQ(cleared.context, made.context);
}

// A frame whose XML does not parse is refused "invalidMsgID" and traced
// with the XML as it came.
TEST_F(CstaParserChecks, AnUnparsableFrameIsTracedWithItsXml)
{
    OpRttInit(-1, "ctiparserbadxml");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_ERR), 0);
    const std::string bad = "<HoldCall xmlns=\"" + std::string(PC_ED4) + "\"><callToBeHeld>";
    EXPECT_EQ(parse(bad).error, "invalidMsgID");
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "could not create an element for <?xml version=\"1.0\"?>" + bad;
    const std::size_t at = trace.find(line);
    ASSERT_NE(at, std::string::npos) << trace;
    const std::size_t end = trace.find('\n', at);
    EXPECT_EQ(trace.substr(at, end - at), line) << "nothing after the XML";
}

// A member of this switch in the line conference is named by its call: a
// ChangeConnectionInformation gets its context only with the UID of that
// call. A ClearConnection of a device outside CSTA is traced for that
// device, once, and for the member it clears through.
TEST_F(CstaParserChecks, ALineConferenceMemberOfThisSwitchIsNamedByItsCall)
{
    OpRttInit(-1, "ctiparserlctrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INF), 0);
    SSAL::sConfData conf;
    conf.m_confId = 43;
    cCstaCallContext::reportedCallIdStringToBin(PC_CALL, conf.m_confContext.m_name);
    std::snprintf(conf.m_confDn, sizeof conf.m_confDn, "2001");
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    for (const char* dn : {"2010", "2011"})
    {
        SSAL::sParticipant p;
        std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", dn);
        std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "%s", dn);
        std::snprintf(p.m_uceAlias, sizeof p.m_uceAlias, "engine7");
        p.m_onsExists = 0;
        p.m_participantState = SSAL::SSAL_PARTICIPANT_HELD;
        std::memset(p.m_callContext.m_name, dn[3] == '0' ? 0xCD : 0xCE, sizeof p.m_callContext.m_name);
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(43, p), SSAL::SSAL_OK);
    }
    std::string call;
    for (int i = 0; i < 16; ++i)
        call += "CD";
    const auto change = [](const std::string& uid) {
        const std::string d = uid.empty() ? "<deviceID>2010</deviceID>" : "<deviceID uid=\"" + uid + "\">2010</deviceID>";
        return ns("ChangeConnectionInformation", std::string("<connection><callID>") + PC_CALL + "</callID>" + d +
                                                     "</connection><requestedMediaTypes>voice</requestedMediaTypes>");
    };
    EXPECT_EQ(parse(change("")).error, "invalidConnectionID") << "no UID";
    std::string other;
    for (int i = 0; i < 16; ++i)
        other += "CE";
    EXPECT_EQ(parse(change(other)).error, "invalidConnectionID") << "another member's call";
    const sParsed made = parse(change(call));
    ASSERT_EQ(made.error, "");
    cCstaCallContext ctx;
    ASSERT_EQ(cCstaCallContext::getCstaCallContextFromSharedMemory(made.context.c_str(), ctx), 0);
    EXPECT_STREQ(ctx.m_deviceDN, "2010");

    const sParsed cleared = parse(onCall("ClearConnection", "connectionToBeCleared", PC_CALL, "2011"));
    EXPECT_EQ(cleared.error, "");
    EXPECT_EQ(cleared.context, made.context);
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string participating = "Non CSTA LC member 2011 is participating in confID 43";
    const std::size_t first = trace.find(participating);
    ASSERT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find(participating, first + 1), std::string::npos) << "traced once";
    EXPECT_EQ(trace.find("Non CSTA LC member 2010 is participating in confID 43", first), std::string::npos) << trace;
    EXPECT_NE(trace.find("Clear Connection request on LC's member 2010 context to release the non CSTA LC member 2011"),
              std::string::npos)
        << trace;
}

// Only a device without the CSTA service (its record missing or the service
// denied) is a line-conference member outside CSTA: one whose service is
// assigned but inactive gets no context from its participant record.
TEST_F(CstaParserChecks, AnInactiveCstaServiceIsNoLineConferenceMemberOutsideCsta)
{
    SSAL::sConfData conf;
    conf.m_confId = 42;
    cCstaCallContext::reportedCallIdStringToBin(PC_CALL, conf.m_confContext.m_name);
    std::snprintf(conf.m_confDn, sizeof conf.m_confDn, "2001");
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(conf), SSAL::SSAL_OK);
    const struct
    {
        const char* dn;
        const char* record; // null: none stored
        bool made;
    } cases[] = {
        {"2004", "0", false},
        {"2005", "2", true},
        {"2006", "1", false},
        {"2007", "3", false},
        {"2008", nullptr, true},
    };
    for (const auto& c : cases)
    {
        SSAL::sParticipant p;
        std::snprintf(p.m_participantDn, sizeof p.m_participantDn, "%s", c.dn);
        std::snprintf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn, "%s", c.dn);
        std::snprintf(p.m_uceAlias, sizeof p.m_uceAlias, "engine7");
        p.m_onsExists = 1;
        p.m_participantState = SSAL::SSAL_PARTICIPANT_HELD;
        std::memset(p.m_callContext.m_name, 0xAB, sizeof p.m_callContext.m_name);
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(42, p), SSAL::SSAL_OK);
        if (c.record != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(c.dn, 0, CSTA_SVC_CSTA, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, CSTA_SVC_CSTA, c.record), 0);
        }
        const sParsed made = parse(onCall("ChangeConnectionInformation", "connection", PC_CALL, c.dn, "",
                                          "<requestedMediaTypes>voice</requestedMediaTypes>"));
        EXPECT_EQ(made.error, c.made ? "" : "invalidConnectionID") << c.dn;
        EXPECT_EQ(made.context.empty(), !c.made) << c.dn;
    }
}

// An enterprise-gateway application names this switch's devices by its
// endpoint id and their extension: the parser reads them as service ids,
// and a target (or a selected route) as the number behind the endpoint id.
TEST_F(CstaParserChecks, AGatewayApplicationsDeviceFormsBecomeServiceIds)
{
    ASSERT_NO_FATAL_FAILURE(gatewayConnection());
    const struct
    {
        std::string request;
        const char* path;
        const char* expected;
    } cases[] = {
        {onCall("DeflectCall", "callToBeDiverted", PC_CALL, "47112001", "", device("newDestination", "47119876")),
         "callToBeDiverted/deviceID", "2001"},
        {onCall("DeflectCall", "callToBeDiverted", PC_CALL, "47112001", "", device("newDestination", "47119876")),
         "newDestination", "9876"},
        // MakeCall: only the calling device is this switch's.
        {ns("MakeCall", device("callingDevice", "47112001") + "<calledDirectoryNumber>47119876</calledDirectoryNumber>"),
         "callingDevice", "2001"},
        {ns("MakeCall", device("callingDevice", "47112001") + "<calledDirectoryNumber>47119876</calledDirectoryNumber>"),
         "calledDirectoryNumber", "47119876"},
        // An extension that is no subscriber stays as sent.
        {onCall("HoldCall", "callToBeHeld", PC_CALL, "47118888"), "callToBeHeld/deviceID", "47118888"},
        {ns("RouteSelect", "<crossRefIdentifier>1</crossRefIdentifier><routeSelected>47112002</routeSelected>"),
         "routeSelected", "2002"},
    };
    for (const auto& c : cases)
    {
        tsMessageWrapper w;
        w.m_connHandle = GATEWAY;
        std::unique_ptr<cElementBase> e;
        ASSERT_EQ(cElementBase::Parse(c.request.data(), c.request.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK)
            << c.request;
        CstaCacheCstaAppData::get_instance().reset();
        EXPECT_STREQ(CstaParserCheckDevices(w, *e), "") << c.request;
        if (std::strcmp(e->GetName(), "RouteSelect") == 0)
            CstaParserConvertRouteSelect(w, *e);
        std::string got;
        e->GetData(c.path, got);
        EXPECT_EQ(got, c.expected) << c.request << " " << c.path;
    }
}

// A refusal of a gateway application's call-control request names the
// request's device: for a subscriber here the application reads the error
// as it was given, for a device that is none it reads invalidDeviceID.
TEST_F(CstaParserChecks, AGatewaysRefusedRequestNamesItsDevice)
{
    ASSERT_NO_FATAL_FAILURE(gatewayConnection());
    NonTCPRequestInfoRecord::detachStore();
    NonTCPRequestInfoRecord::setInstance(11);
    ASSERT_EQ(NonTCPRequestInfoRecord::rebuildMappingObjects(), 0);
    const struct
    {
        const char* device;
        const char* sent;
    } cases[] = {{"47112001", "privilegeViolationSpecifiedDevice"}, {"47118888", "invalidDeviceID"}};
    for (const auto& c : cases)
    {
        // The SOAP request the answer goes back on: one this process sent itself.
        const VytComMsgInfo_t info = ctigatetest::receivedSoapRequest(m_self);
        CstaVytMessage::SetSoapClientRequest("0077", GATEWAY, &info);
        // A held connection's key id from an application without shared
        // bridged appearances is refused.
        cMessage m;
        cParserThread parser;
        runParser(parser, m, GATEWAY,
                  ns("AlternateCall", std::string("<heldCall><callID>") + PC_CALL + "</callID>" +
                                          device("deviceID", c.device) + "</heldCall><activeCall><callID>" +
                                          PC_OTHER_CALL + "</callID>" + device("deviceID", c.device, "4100") +
                                          "</activeCall>"));
        EXPECT_STREQ(parser.lastError(), "privilegeViolationSpecifiedDevice") << c.device;
        std::vector<std::string> replies;
        for (const sCtigateGot& g : drainAll())
            if (g.type == SRS_CTIGATE_SOAPCLIENT_RESP_MSG)
                replies.push_back(g.body);
        ASSERT_EQ(replies.size(), 1u) << c.device;
        EXPECT_TRUE(has(replies[0], std::string(">") + c.sent + "<")) << replies[0];
    }
    NonTCPRequestInfoRecord::detachStore();
}
