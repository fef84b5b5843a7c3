// Requests inside a call that do not touch its media, through the call state
// table: the "talk" NOTIFY that asks the called party to answer by itself,
// and the remote-control NOTIFY the call engine asks for; the REFER and
// its error answers.
#include "OpRtt.h"
#include "UceMsgValidate.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "sipControl.h"
#include "sipPrecedenceSettings.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTrace.h"
#include "VytTestDirs.h"
#include "VytPairAuth.h"
#include "sipInterNodeComm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
using cNonCallpTest = cSipStateTest;

std::unique_ptr<sip_msg_struct_t> inDialogRequest(const std::string& method, const std::string& callId,
                                                  const std::string& extra)
{
    return siptest::parsedRecord(method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-n1\r\n"
                                 "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
                                 "To: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                 "Call-ID: " + callId + "\r\n"
                                 "CSeq: 5 " + method + "\r\n" + extra +
                                 "Max-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n");
}

// A multi-way call information of the engine as the process thread queues it.
struct sQueuedMwci
{
    std::unique_ptr<cUceMultiWayCallInfo> info = std::make_unique<cUceMultiWayCallInfo>();
    VytComMsg_t msg{};
    sQueuedMwci(int32_t type, int32_t packages)
    {
        info->m_info.m_multiWayCallInfoType = type;
        info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_eventSelector = packages;
        msg = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                          static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), info.get()};
    }
};
} // namespace

TEST_F(cNonCallpTest, TalkNotifyAsksTheCalledPartyToAnswer)
{
    struct sCase
    {
        const char* name;
        std::string event;
        bool peerAllowsTalk;
        bool peerKnown;
        int result;
        std::vector<std::pair<std::string, int>> toAppl;  // NOTIFY answers (0: the NOTIFY request)
    };
    const sCase cases[] = {
        {"talk in capitals", "Event: TALK\r\n", true, true, 0, {{"NOTIFY", 200}, {"NOTIFY", 0}}},
        {"other package", "Event: hold\r\n", true, true, 0, {{"NOTIFY", 400}}},
        {"no event", "", true, true, 0, {{"NOTIFY", 400}}},
        {"peer without talk", "Event: talk\r\n", false, true, 0, {{"NOTIFY", 405}}},
        {"no peer", "Event: talk\r\n", true, false, 1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The called leg: its 180 says whether it takes the talk package.
        cSipContext* called =
            ringingCall(std::string("b-") + c.name + "@n", c.peerAllowsTalk ? "Allow-Events: talk, hold\r\n" : "");
        ASSERT_NE(called, nullptr);

        // The calling leg, in Proceeding after its INVITE.
        const std::string callId = std::string("a-") + c.name + "@n";
        cSipContext* calling = invitedCall(callId);
        ASSERT_NE(calling, nullptr);
        calling->m_peerCtxIndex = c.peerKnown ? called->getIndex() : -1;

        auto notify = inDialogRequest("NOTIFY", callId, c.event);
        EXPECT_EQ(deliver(calling, SIP_MSG_NOTIFY, notify.get()), c.result);
        std::vector<std::pair<std::string, int>> got;
        for (const sApplOut& o : m_appl.m_out)
            got.emplace_back(o.method, o.statusCode);
        EXPECT_EQ(got, c.toAppl);
        if (!m_appl.m_out.empty() && m_appl.m_out.back().statusCode == 0)
        {
            EXPECT_EQ(m_appl.m_out.back().eventPackage, "TALK");
        }
        EXPECT_EQ(calling->getCallState(), eProceeding);
    }
}

// The "talk" NOTIFY end to end: the called leg's address complete names
// its context for the engine, the engine hands it on to the calling leg,
// and the calling leg finds the called leg's "talk" permission (from its
// 180's Allow-Events) through that index.
TEST_F(cNonCallpTest, TalkNotifyFindsTheCalledLegTheEngineNamed)
{
    for (const bool allowsTalk : {true, false})
    {
        SCOPED_TRACE(allowsTalk);
        const std::string tag = allowsTalk ? "talk" : "notalk";
        cSipContext* called = callingCall("b-chain-" + tag + "@n");
        ASSERT_NE(called, nullptr);
        auto ringing = farEndResponse("b-chain-" + tag + "@n", 180, nullptr,
                                      allowsTalk ? "Allow-Events: talk, hold\r\n" : "Allow-Events: hold\r\n");
        ASSERT_EQ(deliver(called, SIP_MSG_RINGING, ringing.get()), 0);
        std::string acm;
        for (const sEngineMsg& m : engineBodiesSoFar())
            if (m.messageId() == UCE_MSGTYPE_ADDRCOMPL)
                acm = m.body;
        ASSERT_FALSE(acm.empty()) << "the called leg's address complete";

        const std::string callId = "a-chain-" + tag + "@n";
        cSipContext* calling = invitedCall(callId);
        ASSERT_NE(calling, nullptr);
        ASSERT_NE(calling->m_peerCtxIndex, called->getIndex());
        // As the process core gets it from the engine.
        sip_msg_struct_t relayed(acm.data(), static_cast<unsigned long>(acm.size()), 0, false);
        EXPECT_EQ(sipControl.sipHandleUceMsg(&relayed, calling, false), 0);
        EXPECT_EQ(calling->m_peerCtxIndex, called->getIndex());
        engineMessagesSoFar();
        m_appl.m_out.clear();

        auto notify = inDialogRequest("NOTIFY", callId, "Event: talk\r\n");
        EXPECT_EQ(deliver(calling, SIP_MSG_NOTIFY, notify.get()), 0);
        std::vector<std::pair<std::string, int>> got;
        for (const sApplOut& o : m_appl.m_out)
            got.emplace_back(o.method, o.statusCode);
        const std::vector<std::pair<std::string, int>> expected =
            allowsTalk ? std::vector<std::pair<std::string, int>>{{"NOTIFY", 200}, {"NOTIFY", 0}}
                       : std::vector<std::pair<std::string, int>>{{"NOTIFY", 405}};
        EXPECT_EQ(got, expected);
    }
}

// The engine's remote-control request as the process core takes it: a
// multi-way call information of type 111 is the remote-control NOTIFY
// event of the call state table, whatever else the message says.
TEST_F(cNonCallpTest, ProcessCoreTurnsTheEnginesRemoteControlRequestIntoTheNotify)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t packages;
        const char* sent;  // packages of the NOTIFY handed to the application (null: none)
    };
    const sCase cases[] = {
        {"remote control, talk and conf", UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x5, "talk; conf"},
        {"remote control, hold", UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x2, "hold"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = ringingCall("rc-core-" + std::to_string(++n) + "@n");
        ASSERT_NE(ctx, nullptr);
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        info->m_info.m_multiWayCallInfoType = c.type;
        info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_eventSelector = c.packages;
        const auto* bytes = reinterpret_cast<const char*>(info.get());
        sip_msg_struct_t rec(bytes, cUceMultiWayCallInfo::kFixedLength, 0, false);
        EXPECT_EQ(sipControl.sipHandleUceMsg(&rec, ctx, false), 0);
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MWC_INFO);
        EXPECT_EQ(m_appl.m_out[0].method, "NOTIFY");
        EXPECT_EQ(m_appl.m_out[0].eventPackage, c.sent);
        EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_MWC_INFO);
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        m_appl.m_out.clear();
    }
}

TEST_F(cNonCallpTest, RemoteControlNotifyFromTheEngine)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        int32_t type;
        int32_t packages;
        int result;
        const char* sent;  // packages of the NOTIFY handed to the application (null: none)
    };
    const sCase cases[] = {
        {"talk and conf", SIP_APPL_BASIC_CALL, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x5, 0, "talk; conf"},
        {"keyset line, all three", SIP_APPL_KEYSET_LINE, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x7, 0, "talk; hold; conf"},
        {"trunk", SIP_APPL_NETELEM, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x1, 0, nullptr},
        {"no package", SIP_APPL_BASIC_CALL, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x0, 1, nullptr},
        {"another type", SIP_APPL_BASIC_CALL, UCE_MWCI_SIP_NOTIFY_EVENT_RESP, 0x1, 0, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = ringingCall(std::string(c.name) + "@rc");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        m_appl.m_out.clear();
        sQueuedMwci q(c.type, c.packages);
        EXPECT_EQ(run(ctx, SIP_MWCI_REMCTL_NOTIFY_REQ, &q.msg), c.result);
        if (c.sent == nullptr)
            EXPECT_TRUE(m_appl.m_out.empty());
        else
        {
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MWC_INFO);
            EXPECT_EQ(m_appl.m_out[0].eventPackage, c.sent);
        }
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
    }
}

TEST_F(cNonCallpTest, AnswerOfTheEndpointGoesBackToTheEngine)
{
    cSipContext* ctx = ringingCall("remresp@rc");
    ASSERT_NE(ctx, nullptr);
    for (int status : {200, 202})
    {
        SCOPED_TRACE(status);
        EXPECT_EQ(run(ctx, SIP_MWCI_REMCTL_NOTIFY_RESP, &status), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_MWC_INFO);
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof(*info)));
        EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_SIP_NOTIFY_EVENT_RESP);
        EXPECT_EQ(info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_talkCarriedOut, status == 200 ? 1 : 0);
    }
}

// A remote-control NOTIFY that the phone never answered: the engine that
// asked for it hears that the talk was not carried out.
TEST_F(cNonCallpTest, UnansweredRemoteControlNotifyIsReportedToTheEngine)
{
    cSipContext* ctx = ringingCall("remtimeout@rc");
    ASSERT_NE(ctx, nullptr);
    m_appl.setCallContext(ctx);
    cSipEvent timeout;
    timeout.m_eventId = cSipEvent::eRemoteCtrlNotifyTimeout;
    EXPECT_EQ(m_appl.sipProcessVytEvent(timeout), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_MWC_INFO);
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof(*info)));
    EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_SIP_NOTIFY_EVENT_RESP);
    EXPECT_EQ(info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_talkCarriedOut, 0);
    EXPECT_EQ(ctx->getCallState(), eCallProceeding);
    // Without a call nothing is sent.
    m_appl.setCallContext(nullptr);
    EXPECT_EQ(m_appl.sipProcessVytEvent(timeout), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

TEST_F(cNonCallpTest, OptionsOfANewCallIsLeftAlone)
{
    cSipContext* ctx = newCall("options@n");
    ASSERT_NE(ctx, nullptr);
    auto options = inDialogRequest("OPTIONS", "options@n", "");
    EXPECT_EQ(deliver(ctx, SIP_MSG_OPTIONS, options.get()), 0);
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_EQ(ctx->getCallState(), eInitial);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

namespace
{
// The multi-way call information the engine got, or null.
std::unique_ptr<cUceMultiWayCallInfo> transferRequest(const sEngineMsg& m)
{
    if (m.messageId() != UCE_MSGTYPE_MWC_INFO)
        return nullptr;
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof(*info)));
    return info;
}
} // namespace

namespace
{
// The text items of the tunnelled area the engine got, by type; empty when
// the message has none.
std::map<int, std::string> referItems(const sEngineMsg& m, const cUceMultiWayCallInfo& info)
{
    std::map<int, std::string> items;
    if (m.body.size() <= cUceMultiWayCallInfo::kFixedLength)
        return items;
    for (int type : {cUcePduInfo::PDU_REFERRED_BY, cUcePduInfo::PDU_REFER_ID, cUcePduInfo::PDU_REPLACES,
                     cUcePduInfo::PDU_USER_TO_USER})
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (info.m_pduInfo.getPduItem(static_cast<uint16_t>(type), &data, &length) == PDU_OK)
            items[type] = std::string(reinterpret_cast<const char*>(data), length);
    }
    return items;
}

// Settings a case changes, put back afterwards.
struct sReferSettings
{
    bool uui = sipControl.m_supportUserToUserHeader;
    bool appliance = sipCmnControl.getAsSipAppliance();
    ~sReferSettings()
    {
        sipControl.m_supportUserToUserHeader = uui;
        sipCmnControl.setAsSipAppliance(appliance);
    }
};
} // namespace

TEST_F(cNonCallpTest, BlindReferAsksTheEngineToTransfer)
{
    // The precedence domains and values a REFER's Resource-Priority is
    // read against; precedence itself stays as the fixture has it.
    const bool mlpp = sipCmnControl.m_mllpFeature;
    const siptest::cPrecedenceSettings precedence;
    sipCmnControl.m_mllpFeature = mlpp;
    const std::string by968 = "<sip:" + std::string(968 - 15, 'u') + "@10.0.0.7>";
    const std::string by969 = "<sip:" + std::string(969 - 15, 'u') + "@10.0.0.7>";
    ASSERT_EQ(by968.size(), 968u);
    struct sCase
    {
        const char* name;
        std::string headers;
        const char* target;     // as the engine gets it
        int32_t targetType;     // 1 number, 4 URI
        const char* referrer;   // "" none, null not checked
        std::map<int, std::string> items;  // tunnelled text items
        bool asSip = false;     // the call is an AS-SIP transfer
        bool uui = false;       // "Quv/Sip/SupportUserToUserHeader"
        int32_t dss = 0;        // call-type indications
        int32_t precedence = -1;  // precedence level, -1 none
    };
    const sCase cases[] = {
        {"digits", "Refer-To: <sip:4711@10.0.0.9>\r\n", "4711", 1, "", {}},
        {"dialling characters", "Refer-To: <sip:+49(89)-12#@10.0.0.9>\r\n", "+49(89)-12#", 1, "", {}},
        // Letters a to f count as hexadecimal digits.
        {"hex letters", "Refer-To: <sip:abcdef@10.0.0.9>\r\n", "abcdef", 1, "", {}},
        {"name", "Refer-To: <sip:alice@example.com>\r\n", "alice@example.com", 4, "", {}},
        {"referrer number", "Refer-To: <sip:4711@10.0.0.9>\r\nReferred-By: <sip:1234@10.0.0.7>\r\n", "4711", 1,
         "1234", {{cUcePduInfo::PDU_REFERRED_BY, "<sip:1234@10.0.0.7>"}}},
        {"referrer name, compact header", "Refer-To: <sip:4711@10.0.0.9>\r\nb: <sip:b%20ob@example.org>\r\n",
         "4711", 1, "b ob@example.org", {{cUcePduInfo::PDU_REFERRED_BY, "<sip:b%20ob@example.org>"}}},
        {"referrer of 968 characters", "Refer-To: <sip:4711@10.0.0.9>\r\nReferred-By: " + by968 + "\r\n", "4711",
         1, nullptr, {{cUcePduInfo::PDU_REFERRED_BY, by968}}},
        {"referrer of 969 characters", "Refer-To: <sip:4711@10.0.0.9>\r\nReferred-By: " + by969 + "\r\n", "4711",
         1, nullptr, {}},
        // An AS-SIP transfer with a REFER id is blind even with Replaces,
        // which travels with the id and the precedence.
        {"AS-SIP with reference and Replaces",
         "Refer-To: <sip:4711;rfrid=G1ref9@10.0.0.9?Replaces=abc%40h%3Bto-tag%3Dt>\r\n"
         "Resource-Priority: uc-000000.6\r\n",
         "4711", 1, "",
         {{cUcePduInfo::PDU_REFER_ID, "G1ref9"}, {cUcePduInfo::PDU_REPLACES, "Replaces:abc@h;to-tag=t\r\n\r\n"}},
         true, false, 0, 6},
        {"AS-SIP without Replaces", "Refer-To: <sip:4711;rfrid=G1ref9@10.0.0.9>\r\n", "4711", 1, "",
         {{cUcePduInfo::PDU_REFER_ID, "G1ref9"}}, true},
        // A Resource-Priority without a precedence domain gives no record.
        {"AS-SIP, Resource-Priority without precedence domain",
         "Refer-To: <sip:4711;rfrid=G1ref9@10.0.0.9>\r\nResource-Priority: uc-.6\r\n", "4711", 1, "",
         {{cUcePduInfo::PDU_REFER_ID, "G1ref9"}}, true},
        {"embedded User-to-User", "Refer-To: <sip:4711@10.0.0.9?User-to-User=56a390%3Bencoding%3Dhex>\r\n", "4711",
         1, "", {{cUcePduInfo::PDU_USER_TO_USER, "56a390;encoding=hex"}}, false, true},
        {"User-to-User not taken", "Refer-To: <sip:4711@10.0.0.9?User-to-User=56a390%3Bencoding%3Dhex>\r\n",
         "4711", 1, "", {}},
        {"DSS call type", "Refer-To: <sip:4711@10.0.0.9>\r\nX-Brandel-Call-Type: DSS_call, DSS_Redirect\r\n",
         "4711", 1, "", {}, false, false, UCE_SVC_CALL_TYPE_DSS_CALL | UCE_SVC_CALL_TYPE_DSS_REDIRECT},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sReferSettings restore;
        sipControl.m_supportUserToUserHeader = c.uui;
        sipCmnControl.setAsSipAppliance(c.asSip);
        cSipContext* ctx = completedCall(std::string(c.name) + "@refer");
        ASSERT_NE(ctx, nullptr);
        if (c.asSip)
            ctx->m_rPriority.m_uaType = 3;
        auto refer = inDialogRequest("REFER", ctx->getCallId(), c.headers);
        EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        auto info = transferRequest(m);
        ASSERT_NE(info, nullptr);
        // The engine takes the message as it came.
        EXPECT_EQ(uceValidateMessage(m.body.data(), static_cast<uint32_t>(m.body.size())), UCE_MSG_OK);
        if (c.items.empty())
        {
            EXPECT_EQ(m.body.size(), cUceMultiWayCallInfo::kFixedLength);
        }
        EXPECT_EQ(referItems(m, *info), c.items);
        EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_BLIND_TRANSFER_REQ);
        const sMwciBlindTransferReq& req = info->m_info.m_mwciSpeData.m_blindTransferReq;
        char text[128] = {};
        req.m_destination.get(text, sizeof text);
        EXPECT_STREQ(text, c.target);
        EXPECT_EQ(req.m_destination.m_addressType, c.targetType);
        char referrer[128] = {};
        req.m_transferringOnd.get(referrer, sizeof referrer);
        if (c.referrer != nullptr)
        {
            EXPECT_STREQ(referrer, c.referrer);
        }
        EXPECT_EQ(info->m_info.m_dssCallType, c.dss);
        EXPECT_EQ((info->m_info.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SVC_CALL_TYPE) != 0, c.dss != 0);
        EXPECT_EQ((info->m_info.m_existingMsgParameters & UCE_MSGPARAM_PRECEDENCE) != 0, c.precedence >= 0);
        if (c.precedence >= 0)
        {
            EXPECT_STREQ(info->m_info.m_precedenceData.m_networkDomain, "uc");
            EXPECT_EQ(info->m_info.m_precedenceData.m_precedenceLevel, c.precedence);
        }
        EXPECT_EQ(ctx->getCallState(), eCallTransfer);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_REFERACK), 0);
        EXPECT_EQ(ctx->m_bits.m_blindTransfer, 1u);
        EXPECT_TRUE(m_appl.m_out.empty());
    }
}

TEST_F(cNonCallpTest, BlindReferTakesTheChargeNumberWhenTheSenderAcceptsItsBillingNumber)
{
    // 2005 accepts its billing number; 2002 (the fixture's) does not.
    XLA::Endpoint ep;
    ep.m_epId = 2005;
    ep.m_data.m_accountAuth = 1;
    ep.m_data.setPublicNumber("2005");
    ep.m_data.m_attributes3 = XLA::EP_ATTR3_ACCEPT_BILLING_NUMBER;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("2005", XLA::XLA_ALIAS_KIND_NAME, 2005), 0);
    struct sCase
    {
        const char* name;
        const char* from;
        eSipApplKind kind;
        std::string cdr;
        const char* charge;  // as the engine gets it
    };
    const sCase cases[] = {
        {"accepted", "2005", SIP_APPL_BASIC_CALL, "X-Brandel-CDR: charge=5551234\r\n", "5551234"},
        {"not accepted", "2002", SIP_APPL_BASIC_CALL, "X-Brandel-CDR: charge=5551234\r\n", ""},
        {"no CDR header", "2005", SIP_APPL_BASIC_CALL, "", ""},
        {"keyset line", "2005", SIP_APPL_KEYSET_LINE, "X-Brandel-CDR: charge=5551234\r\n", ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = completedCall(std::string(c.name) + "@charge");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        auto refer = siptest::parsedRecord(std::string("REFER sip:2001@10.0.0.1 SIP/2.0\r\n"
                                                       "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-c1\r\n"
                                                       "From: <sip:") +
                                           c.from + "@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                           "Call-ID: " + ctx->getCallId() + "\r\nCSeq: 5 REFER\r\n"
                                           "Refer-To: <sip:4711@10.0.0.9>\r\n" + c.cdr +
                                           "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        auto info = transferRequest(m);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_BLIND_TRANSFER_REQ);
        EXPECT_STREQ(info->m_info.m_chargeNumber.m_dn, c.charge);
        drain();
    }
    XLA::xlaRemoveEndpoint(2005);
}

TEST_F(cNonCallpTest, ReferThatCannotBeActedOnIsAnswered)
{
    struct sCase
    {
        const char* name;
        std::string headers;
        int status;
    };
    const sCase cases[] = {
        {"no refer-to", "", 400},
        // The Replaces value lacks the escaped "@" and host.
        {"replaces without host", "Refer-To: <sip:4711@10.0.0.9?Replaces=abc>\r\n", 400},
        // It names no call here and the partner cannot be asked.
        {"replaced call unknown", "Refer-To: <sip:4711@10.0.0.9?Replaces=nobody%40h%3Bto-tag%3Dt>\r\n", 480},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = completedCall(std::string(c.name) + "@bad");
        ASSERT_NE(ctx, nullptr);
        auto refer = inDialogRequest("REFER", ctx->getCallId(), c.headers);
        EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 1);
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].method, "REFER");
        EXPECT_EQ(m_appl.m_out[0].statusCode, c.status);
        EXPECT_TRUE(engineMessagesSoFar().empty());
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        m_appl.m_out.clear();
    }
}

TEST_F(cNonCallpTest, ConsultationReferNamesBothCalls)
{
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped);
        const std::string suffix = flipped ? "1" : "0";
        cSipContext* replaced = newCall("held" + suffix + "@h", UA_CLIENT);
        ASSERT_NE(replaced, nullptr);
        std::memcpy(replaced->m_destContext.contextName, "ENGINECTX-HELD", 14);
        std::strcpy(replaced->m_uceAlias, "eng_other");
        replaced->m_bits.m_3pccFlipSideActive = flipped ? 1 : 0;
        cSipContext* ctx = completedCall("consult" + suffix + "@refer");
        ASSERT_NE(ctx, nullptr);
        std::memcpy(ctx->m_destContext.contextName, "ENGINECTX-MAIN", 14);
        auto refer = inDialogRequest("REFER", ctx->getCallId(),
                                     "Refer-To: <sip:4711@10.0.0.9?Replaces=held" + suffix +
                                         "%40h%3Bto-tag%3Dt%3Bfrom-tag%3Df>\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_REFER, refer.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        auto info = transferRequest(m);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_REQ);
        const sMwciTransferReq& req = info->m_info.m_mwciSpeData.m_transferReq;
        EXPECT_EQ(std::memcmp(req.m_masterLegContext.contextName, "ENGINECTX-MAIN", 14), 0);
        EXPECT_EQ(std::memcmp(req.m_partnerContext.contextName, "ENGINECTX-HELD", 14), 0);
        EXPECT_STREQ(req.m_partnerAlias.aliasName, "eng_other");
        // The replaced call placed its call: the engine's B side, unless
        // third-party control flipped it.
        EXPECT_EQ(req.m_partnerCallSide, flipped ? 0 : 1);
        EXPECT_EQ(ctx->m_bits.m_blindTransfer, 0u);
        EXPECT_EQ(ctx->getCallState(), eCallTransfer);
    }
}

namespace
{
// The other end of the partner link for a test: a loopback listener that
// takes the link's connection, completes the pair handshake as the partner
// node and reads whatever the link sends. While it runs the link can send.
class cPartnerLinkEnd
{
public:
    cPartnerLinkEnd()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~cPartnerLinkEnd()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    static constexpr const char* kSecret = "the pair secret of this test";

private:
    void serve()
    {
        std::vector<int> open;
        char buffer[4096];
        while (!m_stop.load())
        {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const int fd : open)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if ((fds[0].revents & POLLIN) != 0)
            {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                vyt::pair::sPairSession session;
                std::string why;
                if (fd >= 0 && vyt::pair::pairHandshake(fd, false, kSecret, 2, 1, session, why, 2000))
                    open.push_back(fd);
                else if (fd >= 0)
                    ::close(fd);
            }
            for (std::size_t i = 1; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP)) != 0 && ::read(fds[i].fd, buffer, sizeof buffer) <= 0)
                {
                    ::close(fds[i].fd);
                    open.erase(std::find(open.begin(), open.end(), fds[i].fd));
                }
        }
        for (const int fd : open)
            ::close(fd);
    }
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// This process under another platform name: in the exchange with the
// partner group the test is the asking instance's partner, then the engine.
void registerUnder(const char* name)
{
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", name, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << ___VytErrno;
}

int32_t recordInt(const std::vector<char>& r, std::size_t at)
{
    int32_t w = 0;
    std::memcpy(&w, r.data() + at, sizeof w);
    return w;
}
} // namespace

// A consultation transfer whose replaced call rings on the partner process
// group, the whole exchange: the REFER's context request goes to the other
// group's alias with the fields that group's intake reads, its own answer
// is taken back, and the transfer request names the partner's call. An
// instance outside the two groups cannot ask and answers the REFER.
TEST_F(cNonCallpTest, AReplacedCallOfThePartnerGroupIsAskedForAndItsAnswerTakenBack)
{
    cPartnerLinkEnd partner;
    ASSERT_NE(partner.port(), 0);
    cInterNodeComm::sLinkConfig cfg;
    cfg.serverAddr = "127.0.0.1";
    cfg.clientAddr = "127.0.0.1";
    cfg.clientPort = partner.port();
    cfg.secret = cPartnerLinkEnd::kSecret;
    cfg.pollPeriodMs = 50;
    cfg.maxUnansweredPolls = 1000000;
    cInterNodeComm link(cfg);
    ASSERT_TRUE(link.StartCommunicate());
    // The link connects on its own thread: wait for it, within bounds.
    for (int waited = 0; !link.IsAbleToSend() && waited < 20000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(link.IsAbleToSend());
    cInterNodeComm::mcInterNodeComm = &link;

    struct sCase
    {
        int key;            // the asking instance
        int partnerKey;     // an instance of the other group
        const char* from;   // the record's aliases; null: nothing is asked
        const char* to;
    };
    const sCase cases[] = {
        {12, 21, "uagate_G1", "uagate_G2"},
        {21, 11, "uagate_G2", "uagate_G1"},
        {7, 21, nullptr, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        const std::string tag = std::to_string(c.key);
        // The asking call lives in its instance's range of the store.
        const int ownKey = c.from != nullptr ? c.key : 11;
        gUagateKey = ownKey;
        cSipContext* ctx = completedCall("asker" + tag + "@partner");
        ASSERT_NE(ctx, nullptr);
        std::memcpy(ctx->m_destContext.contextName, "ENGINECTX-ASKER", 15);
        gUagateKey = c.key;
        if (c.to != nullptr)
            ASSERT_NO_FATAL_FAILURE(registerUnder(c.to));
        auto refer = inDialogRequest("REFER", ctx->getCallId(),
                                     "Refer-To: <sip:4711@10.0.0.9?Replaces=ring" + tag +
                                         "%40h%3Bto-tag%3Dt%3Bfrom-tag%3Df>\r\n");
        const int result = deliver(ctx, SIP_MSG_REFER, refer.get());
        if (c.to == nullptr)
        {
            gUagateKey = 11;
            EXPECT_EQ(result, 1);
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].statusCode, 480);
            EXPECT_EQ(ctx->m_savedSipMsg, nullptr);
            EXPECT_FALSE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
            EXPECT_TRUE(engineMessagesSoFar().empty());
            m_appl.m_out.clear();
            continue;
        }
        // Asked, not answered: the REFER is held under the partner's time.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(m_appl.m_out.empty());
        ASSERT_EQ(ctx->m_savedSipMsg, refer.get());
        refer.release();
        EXPECT_TRUE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
        EXPECT_GE(ctx->timerSlotOf(static_cast<eSipMsgId>(124)), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        std::vector<char> asked(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t got{0, 0, static_cast<int32_t>(asked.size()), asked.data()};
        VytComMsgInfo_t info{};
        const bool received = VytComReceiveMessage(&got, &info, 1, 10000, 135) == VytSuccess;
        registerUnder(kEngine);
        ASSERT_TRUE(received) << "no context request reached " << c.to;
        asked.resize(static_cast<std::size_t>(got.length));
        ASSERT_EQ(asked.size(), 216u);
        EXPECT_STREQ(asked.data(), c.from);
        EXPECT_STREQ(asked.data() + 10, c.to);
        EXPECT_STREQ(asked.data() + 20, ("ring" + tag + "@h").c_str());
        uint64_t reference = 0;
        std::memcpy(&reference, asked.data() + 152, sizeof reference);
        EXPECT_EQ(reference, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ctx)));
        EXPECT_EQ(asked[160], 0);
        EXPECT_EQ(recordInt(asked, 176), 0);
        EXPECT_EQ(asked[180], 0);
        EXPECT_EQ(recordInt(asked, 200), 1);
        EXPECT_EQ(recordInt(asked, 204), eCompleted);
        EXPECT_EQ(recordInt(asked, 208), 0);

        // The other group's intake answers about its ringing call, which
        // only now exists in its table.
        gUagateKey = c.partnerKey;
        int rc = 0;
        cSipContext* ringing = cSipShmData::getNewContext(("ring" + tag + "@h").c_str(), rc, false, 0);
        ASSERT_NE(ringing, nullptr) << rc;
        ringing->setUaType(UA_CLIENT);
        ringing->setCallState(eCallProceeding, false);
        std::memcpy(ringing->m_destContext.contextName, "ENGINECTX-RING", 14);
        ringing->m_destContext.contextType = 7;
        std::strcpy(ringing->m_uceAlias, "eng_ring");
        std::vector<uint8_t> answer(asked.begin(), asked.end());
        EXPECT_EQ(sipFillContextRequestAnswer(answer.data(), answer.size()), 1);
        cSipShmData::freeContextByIndex(ringing->getIndex(), false, 0);

        // Back at the asking instance: the main thread finds the call the
        // answer names, its thread takes the answer and runs the REFER on.
        gUagateKey = c.key;
        const VytComMsg_t back{136, VYT_COM_MSG_VERSION, static_cast<int32_t>(answer.size()), answer.data()};
        EXPECT_EQ(sipContextRequestOwner(back, c.key / 10 == 1), ctx);
        EXPECT_EQ(sipTakeContextRequestAnswer(ctx, back), 0);
        gUagateKey = 11;
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        auto transfer = transferRequest(m);
        ASSERT_NE(transfer, nullptr);
        EXPECT_EQ(transfer->m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_REQ);
        const sMwciTransferReq& req = transfer->m_info.m_mwciSpeData.m_transferReq;
        EXPECT_EQ(std::memcmp(req.m_masterLegContext.contextName, "ENGINECTX-ASKER", 15), 0);
        EXPECT_EQ(std::memcmp(req.m_partnerContext.contextName, "ENGINECTX-RING", 14), 0);
        EXPECT_EQ(req.m_partnerContext.contextType, 7);
        EXPECT_STREQ(req.m_partnerAlias.aliasName, "eng_ring");
        // The ringing call placed its call: the engine's B side.
        EXPECT_EQ(req.m_partnerCallSide, 1);
        EXPECT_EQ(ctx->getCallState(), eCallTransfer);
        EXPECT_FALSE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
        EXPECT_EQ(ctx->m_savedSipMsg, nullptr);
        EXPECT_LT(ctx->timerSlotOf(static_cast<eSipMsgId>(124)), 0);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_REFERACK), 0);
        EXPECT_TRUE(m_appl.m_out.empty());
        // A call of the other range is not the fixture's to free.
        if (ownKey != 11)
        {
            gUagateKey = ownKey;
            ctx->sipVytTmCancelTimer(true);
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
            gUagateKey = 11;
        }
    }
    gUagateKey = 11;
    cInterNodeComm::mcInterNodeComm = nullptr;
    link.StopCommunicate();
}

TEST_F(cNonCallpTest, PartnerAnswerAboutTheReplacedCall)
{
    struct sCase
    {
        const char* name;
        int32_t targetRequestType;
        int result;
        int32_t engineType;   // 0: none
        int status;           // REFER answer, 0 none
        int32_t state;
    };
    const sCase cases[] = {
        {"found", 1, 0, UCE_MSGTYPE_MWC_INFO, 0, eCallTransfer},
        {"refused", 2, 1, 0, 480, eCompleted},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = completedCall(std::string(c.name) + "@partner");
        ASSERT_NE(ctx, nullptr);
        std::strcpy(ctx->m_transferNumber, "4711");
        // What the process core stored from the partner's answer.
        ctx->m_referValue = c.targetRequestType;
        ctx->m_referState = UA_SERVER;
        std::memcpy(ctx->m_referCtx, "ENGINECTX-PEER", 14);
        std::memcpy(ctx->m_referAlias, "eng_peer", 8);
        ctx->m_localBits |= CTXL_WAIT_PARTNER_CONTEXT;
        ASSERT_EQ(ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(124), 500), 0);
        EXPECT_EQ(run(ctx, SIP_REFER_EXTENSION, nullptr), c.result);
        EXPECT_FALSE(ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT));
        EXPECT_EQ(ctx->timerSlotOf(static_cast<eSipMsgId>(124)), -1);
        if (c.engineType != 0)
        {
            sEngineMsg m;
            ASSERT_TRUE(nextEngineMessage(m));
            auto info = transferRequest(m);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_REQ);
            const sMwciTransferReq& req = info->m_info.m_mwciSpeData.m_transferReq;
            EXPECT_EQ(std::memcmp(req.m_partnerContext.contextName, "ENGINECTX-PEER", 14), 0);
            EXPECT_STREQ(req.m_partnerAlias.aliasName, "eng_peer");
            EXPECT_EQ(req.m_partnerCallSide, 0);
        }
        EXPECT_TRUE(engineMessagesSoFar().empty());
        if (c.status != 0)
        {
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].statusCode, c.status);
        }
        EXPECT_EQ(ctx->getCallState(), c.state);
        m_appl.m_out.clear();
    }
}

// A REFER's error answer with no application left to send it: nothing goes
// out, the line says why, and the caller's procedure counts as handled; with
// no call at all the answer is refused without touching anything.
TEST_F(cNonCallpTest, AReferErrorWithoutAnApplicationIsTracedAndTakenAsHandled)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-refer-err-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cSipContext* ctx = newCall("refer-noappl@s");
    ASSERT_NE(ctx, nullptr);
    ctx->setSipAppl(nullptr);
    EXPECT_EQ(sipResponseToReferError(ctx, 408), 0);
    EXPECT_EQ(sipResponseToReferError(nullptr, 408), 1);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_NE(vyttest::readFile(OpRttTraceFilePath()).find("] Cannot send response for REFER. Application is not found"),
              std::string::npos);
}

// A REFER's error answer goes as the send event of its code's class; a code
// below 200 counts as provisional, one of 700 or above has no class.
TEST_F(cNonCallpTest, AReferErrorAnswerRaisesTheSendEventOfItsClass)
{
    const std::pair<int, int32_t> cases[] = {
        {99, cSipEvent::eSend1XX},  {180, cSipEvent::eSend1XX}, {202, cSipEvent::eSend2XX},
        {302, cSipEvent::eSend3XX}, {408, cSipEvent::eSend4XX}, {500, cSipEvent::eSend5XX},
        {603, cSipEvent::eSend6XX}, {700, 0},                   {999, 0},
    };
    cSipContext* ctx = newCall("refer-classes@s");
    ASSERT_NE(ctx, nullptr);
    for (const auto& [code, event] : cases)
    {
        SCOPED_TRACE(code);
        m_appl.m_out.clear();
        EXPECT_EQ(sipResponseToReferError(ctx, code), 0);
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].event, event);
    }
}
