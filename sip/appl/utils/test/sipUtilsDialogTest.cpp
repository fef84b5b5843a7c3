// Dialog target audit, call look-ups and a dialog's connection taken anew
// from the translation data. The test process is the registrar
// group ("XdmRegGroup"): audit requests are read back from its queue.
#include "VytTestDirs.h"
#include "XdmEndpointAudit.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipBaseCallpAppl.h"
#include "sipCallSetupMethods.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipErrorHandlerAppl.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMaintaince.h"
#include "sipNetworkEvent.h"
#include "sipProxyData.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipTestProcess.h"
#include "sipTestRecord.h"
#include "sipTimer.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class SipAuditTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sipproc::registerAs("XdmRegGroup", "sipaudit-"); }
    static void TearDownTestSuite() { VytComUnregister(); }

    // The next audit request that reaches the registrar group.
    static bool receive(XdmEndpointAuditRequest_t& req)
    {
        int32_t type = 0;
        std::vector<uint8_t> bytes;
        return sipproc::receive(type, bytes) && type == SIP_XDM_ENDPOINT_AUDIT_MSG &&
               req.set(bytes.data(), bytes.size());
    }
    // A request that must be sent; the one received next is checked to be
    // it, which shows that a refused request before it sent nothing.
    static void sendMarker()
    {
        cSipAuditEpApp::sipSendAuditRequestToXdm("marker", "192.0.2.99", 999, 5060, WIB_TT_UDP, ONDEMAND_AUDIT,
                                                 nullptr);
    }
    // Sends the marker and checks what reaches the group: the immediate
    // audit of the endpoint (its name and id) and then the marker, or, when
    // no audit is due, the marker alone.
    static void expectImmediateAuditThenMarker(bool audited, const char* name, int32_t epId)
    {
        sendMarker();
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        if (!audited)
        {
            EXPECT_STREQ(req.m_endpointName, "marker");
            return;
        }
        EXPECT_EQ(req.m_auditType, IMMEDIATE_AUDIT);
        EXPECT_STREQ(req.m_endpointName, name);
        EXPECT_EQ(req.m_endpointId, epId);
        ASSERT_TRUE(receive(req));
        EXPECT_STREQ(req.m_endpointName, "marker");
    }
};

// Provisions an endpoint marked inaccessible but in use: a response from it
// asks for its immediate audit.
int provisionInaccessibleInUse(int32_t epId)
{
    XLA::Endpoint ep;
    ep.m_epId = epId;
    ep.m_data.m_attributes2 = 0x2000;
    ep.m_data.m_attributes3 = 0x800000;
    return XLA::xlaProvisionEndpoint(ep);
}

// A call application whose call context is ctx, found by the application
// in this group's context table at index.
struct sCall
{
    cSipContext ctx;
    cSipBaseCallpAppl appl;
    cSipDialogBase dialog;
    static bool ownRange() { return getSipGroupId() == 1; }
    explicit sCall(int32_t epId, int32_t index = 21)
    {
        ctx.setEpId(epId);
        ctx.setCallId("call-" + std::to_string(index));
        EXPECT_TRUE(cSipShmData::insertContext(&ctx, index, ownRange()));
        appl.setCallContext(&ctx);
        dialog.m_parent.Set(&appl);
        // The call's own dialog: its INVITE's.
        dialog.setDialogType(DIALOG_TYPE_INVITE);
        ctx.setApplicationDialog(&dialog);
    }
    ~sCall()
    {
        ctx.setApplicationDialog(nullptr);
        cSipShmData::removeContext(&ctx);
    }
};
} // namespace

TEST_F(SipAuditTest, AuditOfADialogTargetNamesTheRightEndpoint)
{
    struct
    {
        int32_t applEpId;
        int32_t proxyEpId;  // -1: no proxy data
        int32_t ownEpId;
        int32_t expected;
    } const cases[] = {
        {5, 17, 3, 5},    // the call application's endpoint first
        {0, 17, 3, 17},   // then the proxy data's
        {0, 0, 3, 3},     // a proxy record without endpoint: the dialog's own
        {0, -1, 3, 3},
    };
    for (const auto& c : cases)
    {
        sCall call(c.applEpId);
        // The dialog's heap block owns its reroute data.
        if (c.proxyEpId >= 0)
        {
            auto* proxy = new cSipProxyData();
            proxy->m_epId = c.proxyEpId;
            call.dialog.setProxyData(proxy);
        }
        call.dialog.m_contactEpId = c.ownEpId;
        ASSERT_TRUE(call.dialog.setRemoteTarget("<sip:" + std::string(80, 'u') + "@10.0.0.1:5070;transport=tcp>"));
        ASSERT_EQ(sipRequestAuditOnTargetEP(&call.dialog, TEST_AUDIT_TRYING), 0);
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        EXPECT_EQ(req.m_endpointId, c.expected);
        EXPECT_EQ(req.m_auditType, TEST_AUDIT_TRYING);
        // The user is cut to 63 characters, then to the request's field.
        EXPECT_EQ(std::string(req.m_endpointName), std::string(15, 'u'));
        EXPECT_STREQ(req.m_ipAddress, "10.0.0.1");
        EXPECT_EQ(req.m_port, 5070);
        EXPECT_EQ(req.m_transport, 2);
        EXPECT_STREQ(req.m_uagateAliasName, sipCmnControl.getOwnAliasName().c_str());
    }
    EXPECT_EQ(sipRequestAuditOnTargetEP(nullptr, 4), 1);
}

TEST_F(SipAuditTest, RefusedRequestsSendNothing)
{
    struct
    {
        const char* dn;
        const char* host;
        unsigned epId;
        XdmEndpointAuditType kind;
    } const refused[] = {
        {"4711", nullptr, 5, ONDEMAND_AUDIT},
        {"4711", "10.0.0.1", 0, ONDEMAND_AUDIT},
        {nullptr, "10.0.0.1", 5, ONDEMAND_AUDIT},
        {"", "10.0.0.1", 5, SCHEDULED_AUDIT},
        {nullptr, "10.0.0.1", 5, IMMEDIATE_AUDIT},
    };
    for (const auto& r : refused)
    {
        cSipAuditEpApp::sipSendAuditRequestToXdm(r.dn, r.host, r.epId, 5060, WIB_TT_UDP, r.kind, nullptr);
        sendMarker();
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        EXPECT_EQ(req.m_endpointId, 999);
    }
}

TEST_F(SipAuditTest, ChainAuditCarriesParentAndNoAlias)
{
    sSipParentAuditInfo parent;
    parent.m_auditType = TEST_AUDIT_TRYING;
    parent.m_epId = 31;
    std::strcpy(parent.m_dn, "parent");
    std::strcpy(parent.m_host, "10.0.0.31");
    parent.m_port = 5061;
    parent.m_transport = 4;
    // A test-audit kind needs no DN.
    cSipAuditEpApp::sipSendAuditRequestToXdm(nullptr, "10.0.0.2", 32, 5062, WIB_TT_TLS, TEST_AUDIT_CHAIN, &parent);
    XdmEndpointAuditRequest_t req;
    ASSERT_TRUE(receive(req));
    EXPECT_EQ(req.m_endpointId, 32);
    EXPECT_EQ(req.m_transport, 4);
    EXPECT_STREQ(req.m_uagateAliasName, "");
    EXPECT_EQ(req.m_parent.m_endpointId, 31);
    EXPECT_STREQ(req.m_parent.m_ipAddress, "10.0.0.31");
    EXPECT_EQ(req.m_parent.m_port, 5061);
}

TEST(SipDialogLookups, ContextOfADialogOnlyThroughACallApplication)
{
    sCall call(1);
    EXPECT_EQ(getContextFromDialog(&call.dialog), &call.ctx);
    EXPECT_EQ(getContextFromDialog(nullptr), nullptr);
    cSipDialogBase orphan;
    EXPECT_EQ(getContextFromDialog(&orphan), nullptr);
    cSipEventHandler other;
    orphan.m_parent.Set(&other);
    EXPECT_EQ(getContextFromDialog(&orphan), nullptr);
}

TEST(SipDialogLookups, EstablishedCallOfAnEndpointForASubscription)
{
    sCall call(1, 12);
    call.dialog.setContactHost("10.0.0.5", 8);
    call.dialog.m_contactPort = 5060;
    const SipEpInfoSessionType own = sCall::ownRange() ? SIP_EP_SESSION_VOICE_LOW : SIP_EP_SESSION_VOICE_HIGH;
    const SipEpInfoSessionType other = sCall::ownRange() ? SIP_EP_SESSION_VOICE_HIGH : SIP_EP_SESSION_VOICE_LOW;
    cUagateEndPointInfo ep;
    ep.create("4711", 0, 0);
    ep.m_sessionTable.session[2] = {own, 12, 0};
    cSubscription sub;
    sub.setEpAddr("10.0.0.5");
    sub.m_epPort = 5060;

    struct
    {
        int32_t state;
        bool heldHere;
        bool recorded;
        const char* subIp;
        int result;
    } const cases[] = {
        {eCompleted, false, false, "10.0.0.5", 0},
        {eCalling, true, false, "10.0.0.5", 0},      // held by this side
        {eCalling, false, false, "10.0.0.5", 1},     // wrong state
        {eCompleted, false, true, "10.0.0.5", 1},    // being recorded
        {eCompleted, false, false, "10.0.0.50", 1},  // another device
    };
    for (const auto& c : cases)
    {
        call.ctx.m_state = c.state;
        call.ctx.m_bits.m_callHoldState = c.heldHere ? 1 : 0;
        call.ctx.m_bits.m_recordedCall = c.recorded ? 1 : 0;
        sub.setEpAddr(c.subIp);
        cSipContext* match = nullptr;
        cSipContext* examined = nullptr;
        EXPECT_EQ(findActiveCallForSpecificendpoint(&ep, &sub, match, examined), c.result) << c.state;
        EXPECT_EQ(examined, &call.ctx);
        EXPECT_EQ(match, c.result == 0 ? &call.ctx : nullptr);
    }

    // Only the first occupied slot counts; a missing context is not found.
    ep.m_sessionTable.session[0] = {other, 40, 0};
    cSipContext* match = nullptr;
    cSipContext* examined = &call.ctx;
    EXPECT_EQ(findActiveCallForSpecificendpoint(&ep, &sub, match, examined), 1);
    EXPECT_EQ(examined, nullptr);
    ep.m_sessionTable.init();
    EXPECT_EQ(findActiveCallForSpecificendpoint(&ep, &sub, match, examined), 1);
}

// ---- audits that a dialog's time-outs and answers ask for ----

namespace
{
// A time-out of the timer type raised by tx (or by no transaction).
int timeout(cSipDialogBase& d, cSipTransactionBase* tx, int appTimerType)
{
    cSipTimer timer;
    timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(appTimerType));
    cSipEvent e;
    e.m_eventId = cSipEvent::eTxTimeout;
    e.m_data = &timer;
    e.m_sourceHandler = tx;
    return d.processTimerEvent(e);
}

void target(cSipDialogBase& d, const char* dn)
{
    d.setSubscriberDn(dn);
    d.setContactHost("10.0.0.7", 8);
    d.m_contactPort = 5070;
    d.m_contactEpId = 41;
    d.m_transportType = WIB_TT_TCP;
    d.setDialogType(DIALOG_TYPE_INVITE);
}
} // namespace

TEST_F(SipAuditTest, TimeoutsAskForTheAuditTheyCallFor)
{
    struct sCase
    {
        const char* name;
        int timerType;
        bool withTx;
        int32_t ocs;      // call-supervision time of the transaction
        int32_t txState;  // SIP_TX_CALLING: no provisional response yet
        const char* dn;
        int expectedKind;  // -1: none
    };
    const sCase cases[] = {
        {"proxy bypass: the proxy in use", SIP_TX_TIMER_PBS, true, 0, SIP_TX_CALLING, "4711", ONDEMAND_AUDIT},
        {"timer B without supervision", SIP_TX_TIMER_B, true, 0, SIP_TX_CALLING, "4711", TEST_AUDIT_TRYING},
        {"timer F without transaction", SIP_TX_TIMER_F, false, 0, SIP_TX_CALLING, "4711", TEST_AUDIT_TRYING},
        {"supervision, still calling", SIP_TX_TIMER_B, true, 30000, SIP_TX_CALLING, "4711", ONDEMAND_AUDIT},
        {"supervision, TCG endpoint", SIP_TX_TIMER_B, true, 30000, SIP_TX_CALLING, "9999999992", -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase d;
        target(d, c.dn);
        cSipTransactionBase tx;
        tx.m_ocsTimer = c.ocs;
        tx.m_state = c.txState;
        tx.m_transportType = WIB_TT_UDP;
        timeout(d, c.withTx ? &tx : nullptr, c.timerType);
        sendMarker();
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        if (c.expectedKind < 0)
        {
            EXPECT_STREQ(req.m_endpointName, "marker");
            continue;
        }
        EXPECT_EQ(req.m_auditType, c.expectedKind);
        EXPECT_STREQ(req.m_endpointName, c.dn);
        EXPECT_STREQ(req.m_ipAddress, "10.0.0.7");
        EXPECT_EQ(req.m_port, 5070);
        EXPECT_EQ(req.m_endpointId, 41);
        EXPECT_EQ(req.m_transport, 2);  // TCP as the registrar numbers it
        ASSERT_TRUE(receive(req));
        EXPECT_STREQ(req.m_endpointName, "marker");
    }
}

TEST_F(SipAuditTest, EarlyCancelAsksForATestAuditOfTheTarget)
{
    struct sCase
    {
        int32_t state;
        bool reroute;
        int expectedKind;  // -1: none
        const char* host;
        int port;
        int epId;
    };
    const sCase cases[] = {
        {DIALOG_TRYING, false, TEST_AUDIT_TRYING, "10.0.0.7", 5070, 41},
        {DIALOG_PROCEEDING, false, TEST_AUDIT_PROCEEDING, "10.0.0.7", 5070, 41},
        {DIALOG_TRYING, true, TEST_AUDIT_TRYING, "10.0.0.9", 5060, 52},  // the end target, default port
        {DIALOG_EARLY, false, -1, "", 0, 0},
        {DIALOG_CONFIRMED, false, -1, "", 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.state);
        cSipDialogBase d;
        target(d, "4711");
        d.setDialogState(c.state);
        if (c.reroute)
        {
            auto* r = new cSipProxyData();
            r->m_host = "10.0.0.9";
            r->m_port = 0;
            r->m_transportType = WIB_TT_UDP;
            r->m_epId = 52;
            d.setProxyData(r);
        }
        d.checkDialogStateAndStartTestAudit();
        sendMarker();
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        if (c.expectedKind < 0)
        {
            EXPECT_STREQ(req.m_endpointName, "marker");
            continue;
        }
        EXPECT_EQ(req.m_auditType, c.expectedKind);
        EXPECT_STREQ(req.m_ipAddress, c.host);
        EXPECT_EQ(req.m_port, c.port);
        EXPECT_EQ(req.m_endpointId, c.epId);
        ASSERT_TRUE(receive(req));
    }
}

TEST_F(SipAuditTest, InaccessibleEndpointThatAnswersIsAudited)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipaudit_xla_") + "/x.db");
    struct sCase
    {
        int32_t epId;
        uint32_t attrs2;
        uint32_t attrs3;
        bool audited;
    };
    const sCase cases[] = {
        {61, 0x2000, 0x800000, true},
        {62, 0x2000, 0, false},  // inaccessible but not to be used so
        {63, 0, 0x800000, false},
    };
    auto answer = siptest::parsedRecord("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa\r\n"
                                        "From: <sip:a@10.0.0.1>;tag=1\r\nTo: <sip:4711@10.0.0.7>;tag=2\r\n"
                                        "Call-ID: ans@h\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.epId);
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.m_attributes2 = c.attrs2;
        ep.m_data.m_attributes3 = c.attrs3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        cSipDialogBase d;
        target(d, "");
        d.m_contactEpId = 0;
        d.sipSendAuditIfEpRespondsWhileCommLost(answer->pSipObject, static_cast<unsigned>(c.epId));
        expectImmediateAuditThenMarker(c.audited, "4711", c.epId);
    }
    XLA::xlaSetDbPath("");
}

// A response whose record holds the attribute words the intake read for its
// endpoint is judged by them, with no look-up; without them, or when the
// dialog names an endpoint of its own, the endpoint is looked up.
TEST_F(SipAuditTest, TheAttributesReadAtTheIntakeStandForTheLookUp)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipaudit_intake_") + "/x.db");
    // Provisioned inaccessible-but-used: a look-up of 66 audits.
    ASSERT_EQ(provisionInaccessibleInUse(66), 0);
    struct sCase
    {
        const char* name;
        int32_t recEpId;
        bool readAtIntake;
        uint32_t attrs2;  // on the record
        uint32_t attrs3;
        int32_t contactEpId;
        bool audited;
    };
    const sCase cases[] = {
        // 65 is not provisioned: only the record's words can audit it.
        {"intake words audit", 65, true, 0x2000, 0x800000, 0, true},
        {"intake words do not", 66, true, 0x2000, 0, 0, false},
        {"no intake words: look-up", 66, false, 0, 0, 0, true},
        {"the dialog's own endpoint: look-up", 65, true, 0, 0, 66, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto answer = siptest::parsedRecord("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKc\r\n"
                                            "From: <sip:a@10.0.0.1>;tag=1\r\nTo: <sip:4713@10.0.0.7>;tag=2\r\n"
                                            "Call-ID: intake@h\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
        answer->epId = c.recEpId;
        answer->epAttrs2 = c.attrs2;
        answer->epAttrs3 = static_cast<int32_t>(c.attrs3);
        if (c.readAtIntake)
            answer->m_flags2 |= sip_msg_struct_t::FLAG2_EP_ATTRS_READ;
        cSipDialogBase d;
        target(d, "");
        d.m_contactEpId = c.contactEpId;
        d.sipSendAuditIfEpRespondsWhileCommLost(*answer);
        expectImmediateAuditThenMarker(c.audited, "4713", c.contactEpId != 0 ? c.contactEpId : c.recEpId);
    }
    XLA::xlaSetDbPath("");
}

// The audit starts from the dialog's own handling of a response to its
// INVITE; a response to another method starts none.
TEST_F(SipAuditTest, AnInaccessibleEndpointAnsweringTheInviteIsAuditedWhenTheAnswerArrives)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipaudit_arrival_") + "/x.db");
    ASSERT_EQ(provisionInaccessibleInUse(64), 0);
    for (const char* method : {"INVITE", "OPTIONS"})
    {
        SCOPED_TRACE(method);
        auto answer = siptest::parsedRecord(std::string("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKb\r\n"
                                            "From: <sip:a@10.0.0.1>;tag=1\r\nTo: <sip:4712@10.0.0.7>;tag=2\r\n"
                                            "Call-ID: arr@h\r\nCSeq: 1 ") + method +
                                            "\r\nContent-Length: 0\r\n\r\n");
        answer->epId = 64;
        cSipDialogBase d;
        target(d, "");
        d.m_contactEpId = 0;
        d.setDialogState(DIALOG_TRYING);
        sSipEventData data;
        data.m_msg = answer.get();
        cSipEvent e;
        e.m_eventId = cSipEvent::e1XXResponse;
        e.m_data = &data;
        d.process_event(e);
        expectImmediateAuditThenMarker(std::string(method) == "INVITE", "4712", 64);
    }
    XLA::xlaSetDbPath("");
}

// The endpoints an INVITE came through: each proxy (and, for a trunk, the
// sender itself) is looked up; the inaccessible ones are audited, a proxy
// by its provisioned name.
TEST_F(SipAuditTest, InaccessibleEndpointsOnTheInvitesPathAreAudited)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipaudit_path_") + "/x.db");
    struct sEndpoint
    {
        int32_t epId;
        const char* name;
        const char* host;
    };
    const sEndpoint endpoints[] = {{81, "proxy-one", "10.0.0.1"}, {82, "proxy-two", "10.0.0.2"}, {83, "", "10.0.0.9"}};
    const auto provision = [&](std::initializer_list<int32_t> inaccessible) {
        for (const sEndpoint& e : endpoints)
        {
            XLA::Endpoint ep;
            ep.m_epId = e.epId;
            for (int32_t id : inaccessible)
                if (id == e.epId)
                    ep.m_data.m_attributes2 = 0x2000;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        }
    };
    for (const sEndpoint& e : endpoints)
    {
        if (*e.name != '\0')
        {
            ASSERT_EQ(XLA::xlaProvisionAlias(e.name, 40, e.epId), 0);
        }
        ASSERT_EQ(XLA::xlaProvisionAlias(e.host, 40, e.epId), 0);
    }
    auto invite = siptest::parsedRecord(
        "INVITE sip:4711@10.0.0.7 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK-p1\r\n"
        "Via: SIP/2.0/UDP 10.0.0.2:5080;branch=z9hG4bK-p2\r\nVia: SIP/2.0/TCP 10.0.0.9:5070;branch=z9hG4bK-ua\r\n"
        "From: <sip:alice@10.0.0.9>;tag=1\r\nTo: <sip:4711@10.0.0.7>\r\nCall-ID: path@h\r\nCSeq: 1 INVITE\r\n"
        "Contact: <sip:alice@10.0.0.9:5070;transport=tcp>\r\nContent-Length: 0\r\n\r\n");
    ASSERT_NE(invite, nullptr);
    struct sExpected
    {
        int32_t epId;
        const char* host;
        int32_t transport;
    };
    struct
    {
        const char* name;
        eSipApplKind kind;
        std::initializer_list<int32_t> inaccessible;
        std::vector<sExpected> audits;
    } const cases[] = {
        {"basic call: the proxies, not the sender", SIP_APPL_BASIC_CALL, {81, 82, 83},
         {{81, "proxy-one", 1}, {82, "proxy-two", 1}}},
        {"basic call: all reachable", SIP_APPL_BASIC_CALL, {}, {}},
        {"trunk: the sender by its Contact", SIP_APPL_TRUNK, {83}, {{83, "10.0.0.9", 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        provision(c.inaccessible);
        sCall call(0);
        call.ctx.setApplKind(c.kind);
        std::strcpy(call.ctx.m_topViaBranch, "z9hG4bK-p1");
        ASSERT_TRUE(call.dialog.setRemoteTarget("<sip:alice@10.0.0.9:5070;transport=tcp>"));
        cSipTransactionBase tx;
        ASSERT_EQ(tx.saveDataFromRequest(invite.get()), 0);
        call.dialog.addTransaction(&tx);
        EXPECT_EQ(sipCheckEndpointsOnInvitePath(&call.ctx), 0);
        call.dialog.removeTransaction(&tx);
        sendMarker();
        for (const sExpected& e : c.audits)
        {
            XdmEndpointAuditRequest_t req;
            ASSERT_TRUE(receive(req));
            EXPECT_EQ(req.m_endpointId, e.epId);
            EXPECT_EQ(req.m_auditType, IMMEDIATE_AUDIT);
            EXPECT_STREQ(req.m_endpointName, "alice");
            EXPECT_STREQ(req.m_ipAddress, e.host);
            EXPECT_EQ(req.m_port, 5070);
            EXPECT_EQ(req.m_transport, e.transport);
        }
        XdmEndpointAuditRequest_t marker;
        ASSERT_TRUE(receive(marker));
        EXPECT_STREQ(marker.m_endpointName, "marker");
    }

    // The sender's Contact stands for its Via only when aliases carry ports:
    // a trunk known by its Contact host, not by the host of its one Via.
    {
        XLA::Endpoint ep;
        ep.m_epId = 84;
        ep.m_data.m_attributes2 = 0x2000;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.6", 40, 84), 0);
    }
    auto direct = siptest::parsedRecord(
        "INVITE sip:4711@10.0.0.7 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.5:5070;branch=z9hG4bK-d1\r\n"
        "From: <sip:bob@10.0.0.6>;tag=1\r\nTo: <sip:4711@10.0.0.7>\r\nCall-ID: direct@h\r\nCSeq: 1 INVITE\r\n"
        "Contact: <sip:bob@10.0.0.6:5070>\r\nContent-Length: 0\r\n\r\n");
    ASSERT_NE(direct, nullptr);
    for (const int32_t withPorts : {1, 0})
    {
        SCOPED_TRACE(withPorts);
        sipCmnControl.auth().m_centralSbcSupport = withPorts;
        sCall call(0);
        call.ctx.setApplKind(SIP_APPL_TRUNK);
        std::strcpy(call.ctx.m_topViaBranch, "z9hG4bK-d1");
        ASSERT_TRUE(call.dialog.setRemoteTarget("<sip:bob@10.0.0.6:5070>"));
        cSipTransactionBase tx;
        ASSERT_EQ(tx.saveDataFromRequest(direct.get()), 0);
        call.dialog.addTransaction(&tx);
        EXPECT_EQ(sipCheckEndpointsOnInvitePath(&call.ctx), 0);
        call.dialog.removeTransaction(&tx);
        sendMarker();
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        if (withPorts != 0)
        {
            EXPECT_EQ(req.m_endpointId, 84);
            EXPECT_STREQ(req.m_ipAddress, "10.0.0.6");
            ASSERT_TRUE(receive(req));
        }
        EXPECT_STREQ(req.m_endpointName, "marker");
    }
    sipCmnControl.auth().m_centralSbcSupport = 1;

    // Without the INVITE's transaction or a Contact host nothing is checked.
    sCall call(0);
    std::strcpy(call.ctx.m_topViaBranch, "z9hG4bK-none");
    EXPECT_EQ(sipCheckEndpointsOnInvitePath(&call.ctx), 1);
    ASSERT_TRUE(call.dialog.setRemoteTarget("<sip:alice@10.0.0.9:5070>"));
    EXPECT_EQ(sipCheckEndpointsOnInvitePath(&call.ctx), 1);
    XLA::xlaSetDbPath("");
}

// ---- the error handler: the last parent of an orphaned dialog or transaction ----

TEST_F(SipAuditTest, ErrorHandlerAsksForATestAuditOnlyOnATransactionTimeout)
{
    struct sCase
    {
        const char* name;
        int32_t eventId;
        bool withAuditData;
        uint32_t epId;  // 0: to be found by the user
        const char* user;
        bool audited;
    };
    // The translation data know user 4712 as endpoint 77.
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipaudit_errh_") + "/x.db");
    XLA::Endpoint known;
    known.m_epId = 77;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(known), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("4712", 40, 77), 0);
    const sCase cases[] = {
        {"transaction time-out with audit data", cSipEvent::eTxTimeout, true, 77, "no-such-user-4711", true},
        {"another event", cSipEvent::e4XXResponse, true, 77, "no-such-user-4711", false},
        {"no audit data", cSipEvent::eTxTimeout, false, 77, "no-such-user-4711", false},
        {"endpoint not found", cSipEvent::eTxTimeout, true, 0, "no-such-user-4711", false},
        {"endpoint found by its user", cSipEvent::eTxTimeout, true, 0, "4712", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipTransactionBase tx;
        auto* handler = new cSipErrorHandlerAppl();  // deletes itself
        if (c.withAuditData)
            handler->setEndpointAuditInfo(c.user, "10.0.0.8", 5072, WIB_TT_TLS, c.epId);
        tx.m_parent.Set(handler);
        cSipEvent e;
        e.m_eventId = c.eventId;
        e.m_sourceHandler = &tx;
        EXPECT_EQ(handler->process_event(e), 0);
        EXPECT_EQ(tx.m_parent.Get(), nullptr);  // detached from its transaction
        sendMarker();
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(receive(req));
        if (!c.audited)
        {
            EXPECT_STREQ(req.m_endpointName, "marker");
            continue;
        }
        EXPECT_EQ(req.m_auditType, TEST_AUDIT_TRYING);
        EXPECT_EQ(req.m_endpointId, 77);
        EXPECT_STREQ(req.m_ipAddress, "10.0.0.8");
        EXPECT_EQ(req.m_port, 5072);
        EXPECT_EQ(req.m_transport, 4);  // TLS as the registrar numbers it
        ASSERT_TRUE(receive(req));
        EXPECT_STREQ(req.m_endpointName, "marker");
    }
    XLA::xlaSetDbPath("");
}

// A remote-control NOTIFY that timed out leaves the error handler in place
// for the next event of its child; that next event deletes it (a handler
// deleted at the first would be used after it was freed here).
TEST(SipErrorHandler, ARemoteControlNotifyTimeoutKeepsTheHandlerForTheNextEvent)
{
    auto* handler = new cSipErrorHandlerAppl();
    cSipTransactionBase tx;
    tx.m_parent.Set(handler);
    cSipEvent first;
    first.m_eventId = cSipEvent::eRemoteCtrlNotifyTimeout;
    first.m_sourceHandler = &tx;
    EXPECT_EQ(handler->process_event(first), 0);
    EXPECT_EQ(tx.m_parent.Get(), nullptr);

    tx.m_parent.Set(handler);
    cSipEvent next;
    next.m_eventId = cSipEvent::eTxTimeout;
    next.m_sourceHandler = &tx;
    EXPECT_EQ(handler->process_event(next), 0);  // deletes itself
    EXPECT_EQ(tx.m_parent.Get(), nullptr);
}

TEST(SipErrorHandler, LateFailureOfAnOpeningDialogEndsItsCall)
{
    // {dialog state, context kept after the event}
    const struct
    {
        int32_t state;
        bool contextKept;
    } cases[] = {
        {DIALOG_INITIAL, false},
        {DIALOG_EARLY, true},
        {DIALOG_CONFIRMED, true},  // only a 2xx to an INVITE is acted on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        auto ctx = std::make_unique<cSipContext>();
        ctx->setCallId("orphan-call");
        ctx->setApplKind(SIP_APPL_NONE);
        const int32_t index = 23;
        const bool range = getSipGroupId() == 1;
        ctx->m_inUpperPool = range ? 0 : 1;
        ASSERT_TRUE(cSipShmData::insertContext(ctx.get(), index, range));
        cSipDialogBase dialog;
        dialog.setDialogState(c.state);
        ctx->setApplicationDialog(&dialog);
        dialog.linkToErrHdlrAppl();
        cSipEventHandler* handler = dialog.m_parent.Get();
        ASSERT_NE(handler, nullptr);

        sip_msg_struct_t rec("x", 1, 0, false);
        rec.pSipCtx = ctx.get();
        cNetworkEvent e(cSipEvent::e4XXResponse, &rec, &dialog);
        EXPECT_EQ(handler->process_event(e), 0);
        EXPECT_EQ(dialog.m_parent.Get(), nullptr);  // the dialog was freed
        EXPECT_EQ(cSipShmData::isContextInUse(index, range), c.contextKept);
        if (c.contextKept)
        {
            EXPECT_EQ(rec.pSipCtx, ctx.get());
            EXPECT_EQ(ctx->getApplicationDialog(), &dialog);
            ctx->setApplicationDialog(nullptr);
            cSipShmData::removeContext(ctx.get());
        }
        else
        {
            // The record no longer points at the freed context, and the
            // context forgot the dialog its caller frees.
            EXPECT_EQ(rec.pSipCtx, nullptr);
            EXPECT_EQ(ctx->getApplicationDialog(), nullptr);
        }
    }
}

TEST(SipDialogIsolation, QueuedCancelAndAnswerGlareHandTheDialogToTheErrorHandler)
{
    // {which isolation, dialog state, CANCEL queued, kind of the INVITE
    // transaction, isolated, application type of the restarted timer (-1:
    // the transaction's timer is left alone)}
    const struct
    {
        const char* name;
        bool glare;
        int32_t state;
        bool queuedCancel;
        int32_t txType;
        bool isolated;
        int timerType;
    } cases[] = {
        {"queued cancel while trying", false, DIALOG_TRYING, true, SIP_TX_INV_CLIENT, true, SIP_TX_TIMER_B},
        {"queued cancel, no client INVITE", false, DIALOG_TRYING, true, SIP_TX_INV_SERVER, true, -1},
        {"trying without queued cancel", false, DIALOG_TRYING, false, SIP_TX_INV_CLIENT, false, -1},
        {"queued cancel after a response", false, DIALOG_EARLY, true, SIP_TX_INV_CLIENT, false, -1},
        {"glare in an early dialog", true, DIALOG_EARLY, false, SIP_TX_INV_CLIENT, true, SIP_TX_TIMER_X},
        {"glare while trying", true, DIALOG_TRYING, false, SIP_TX_INV_CLIENT, false, -1},
        {"glare once confirmed", true, DIALOG_CONFIRMED, false, SIP_TX_INV_CLIENT, false, -1},
        {"glare without a client INVITE", true, DIALOG_EARLY, false, SIP_TX_INV_SERVER, false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase dialog;
        dialog.setDialogState(c.state);
        cSipBaseCallpAppl appl;
        dialog.m_parent.Set(&appl);
        auto invite = std::make_unique<cSipTransactionBase>();
        std::strcpy(invite->m_method, "INVITE");
        invite->m_txType = c.txType;
        dialog.addTransaction(invite.get());
        if (c.queuedCancel)
            dialog.m_queuedEvent = createEvent(&dialog, cSipEvent::eSendRequest, nullptr);

        EXPECT_EQ(c.glare ? dialog.isolateForCancelAnswerGlare() : dialog.isolateForCancel(), c.isolated);
        cSipEventHandler* parent = dialog.m_parent.Get();
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent != &appl, c.isolated);
        EXPECT_EQ(invite->m_isolatedForCancel, c.timerType >= 0);
        if (c.timerType >= 0)
        {
            EXPECT_NE(invite->timerB.m_expiry, 0);
            EXPECT_EQ(invite->timerB.m_type, cSipTimer::eT1x64);
            EXPECT_EQ(reinterpret_cast<intptr_t>(invite->timerB.m_appTimerType), c.timerType);
            EXPECT_EQ(invite->timerB.m_handler, invite.get());
        }
        else
            EXPECT_EQ(invite->timerB.m_expiry, 0);
        cSipTransactionBase::stopTimer(invite->timerB);
        dialog.removeTransaction(invite.get());
        if (parent != &appl)
            delete dynamic_cast<cSipErrorHandlerAppl*>(parent);
        dialog.m_parent.Init();
    }
}

// The Reason and call type of a CANCEL follow the release reason, the two
// completed-elsewhere indications and a DSS pickup while its indication is
// on; an ordinary cancel carries neither.
TEST(SipDialogCancel, ReasonOfACancelledFork)
{
    const std::string elsewhere = "SIP;cause=200;text=\"Call completed elsewhere\"";
    struct sCase
    {
        const char* name;
        bool ctxElsewhere;
        int32_t reason;
        bool elsewhereFlag;
        int32_t redirecting;
        bool dssIndication;
        bool withReason;
        const char* callType;
    };
    const sCase cases[] = {
        {"ordinary cancel", false, 18, false, 0, true, false, ""},
        {"release reason 3, no flag", false, 3, false, 0, true, false, ""},
        {"answered by another fork", false, 18, true, 0, true, true, ""},
        {"context says completed elsewhere", true, 18, false, 0, true, true, ""},
        {"completed elsewhere", false, 62, false, 0, true, true, ""},
        {"directed pickup", false, 58, false, 0, true, true, "DIR_PICK"},
        {"group pickup", false, 57, false, 0, true, true, "GROUP_PICK"},
        {"DSS pickup", false, 18, false, 8, true, true, ""},
        {"DSS pickup, indication off", false, 18, false, 8, false, false, ""},
    };
    const bool saved = sipControl.m_start.dssPickupIndication;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_start.dssPickupIndication = c.dssIndication;
        std::string reason = "stale";
        std::string callType = "stale";
        cSipDialogBase::cancelReasonOf(c.ctxElsewhere, static_cast<eUceReleaseReason>(c.reason), c.elsewhereFlag,
                                       static_cast<eRedirectingReason>(c.redirecting), reason, callType);
        EXPECT_EQ(reason, c.withReason ? elsewhere : "");
        EXPECT_EQ(callType, c.callType);
    }
    sipControl.m_start.dssPickupIndication = saved;
}


// ---- a dialog's connection taken anew from the translation data ----

namespace
{
// A transaction that records the events given to it instead of acting.
struct cSeenTx : cSipTransactionBase
{
    std::vector<int32_t> seen;
    int process_event(cSipEvent& event) override
    {
        seen.push_back(event.m_eventId);
        return 0;
    }
};

// An endpoint (71) whose translation data hold one contact at 10.0.0.7:5070
// on connection 8, path 1; dialogs of a subscription to it.
class SipDialogNewConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_conn_") + "/c" + std::to_string(++n) + ".db");
        XLA::Endpoint ep;
        ep.m_epId = 71;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact c;
        c.m_bindingId = 710;
        std::strcpy(c.m_host, "10.0.0.7");
        c.m_port = 5070;
        c.m_connId = 8;
        c.m_connPath = 1;
        ASSERT_EQ(XLA::xlaProvisionContact(71, c), 0);
        // A contact of an endpoint (72) whose own data the translation
        // data do not hold.
        c.m_bindingId = 720;
        c.m_connId = 9;
        ASSERT_EQ(XLA::xlaProvisionContact(72, c), 0);
    }
    void TearDown() override { XLA::xlaSetDbPath(""); }

    static void subscription(cSipDialogBase& d, int32_t type, int32_t connId)
    {
        d.setDialogType(type);
        d.m_contactEpId = 71;
        std::strcpy(d.m_xlaContactHost, "10.0.0.7");
        d.m_xlaContactPort = 5070;
        d.m_transportType = WIB_TT_TLS;
        d.m_connHdl.m_connId = connId;
        d.m_connHdl.m_connPath = 1;
    }
};
} // namespace

// The TLS connection timer of a transaction resends its message on the
// endpoint's current connection when that differs from the dialog's; it is
// never passed on.
TEST_F(SipDialogNewConnectionTest, TlsConnectionTimerResendsOnTheEndpointsNewConnection)
{
    struct sCase
    {
        const char* name;
        int32_t dialogConn;   // the dialog's connection before
        int32_t txTransport;
        bool queuedCancel;
        int32_t dialogType;
        bool resent;
    };
    const sCase cases[] = {
        {"new connection", 5, WIB_TT_TLS, false, DIALOG_TYPE_NET_SUBSCRIBE, true},
        {"still the same connection", 8, WIB_TT_TLS, false, DIALOG_TYPE_NET_SUBSCRIBE, false},
        {"transaction not over TLS", 5, WIB_TT_TCP, false, DIALOG_TYPE_NET_SUBSCRIBE, false},
        {"CANCEL queued on the transaction", 5, WIB_TT_TLS, true, DIALOG_TYPE_NET_SUBSCRIBE, false},
        {"no endpoint for this kind of dialog", 5, WIB_TT_TLS, false, DIALOG_TYPE_OPTIONS, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase d;
        subscription(d, c.dialogType, c.dialogConn);
        cSeenTx tx;
        tx.m_transportType = c.txTransport;
        tx.m_queuedCancel = c.queuedCancel;
        EXPECT_EQ(timeout(d, &tx, SIP_TX_TIMER_TLS), 0);
        EXPECT_EQ(d.m_connHdl.m_connId, c.resent ? 8 : c.dialogConn);
        EXPECT_EQ(tx.seen, c.resent ? std::vector<int32_t>{cSipEvent::eResendMsgWNewConnHdl} : std::vector<int32_t>{});
    }
}

// A transport error is retried on the endpoint's current connection when
// the endpoint's data can be read and the connection is new; otherwise it
// goes on towards the application (here: the dialog has none).
TEST_F(SipDialogNewConnectionTest, TransportErrorResendsOnlyOnANewConnectionOfAKnownEndpoint)
{
    struct sCase
    {
        const char* name;
        int32_t dialogConn;
        int32_t dialogType;
        int32_t endpoint;    // the dialog's endpoint
        bool resent;
    };
    const sCase cases[] = {
        {"new connection", 5, DIALOG_TYPE_NET_SUBSCRIBE, 71, true},
        {"still the same connection", 8, DIALOG_TYPE_NET_SUBSCRIBE, 71, false},
        {"not an INVITE or subscription dialog", 5, DIALOG_TYPE_OPTIONS, 71, false},
        {"endpoint data not readable", 5, DIALOG_TYPE_NET_SUBSCRIBE, 72, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase d;
        subscription(d, c.dialogType, c.dialogConn);
        d.m_contactEpId = c.endpoint;
        cSeenTx tx;
        tx.m_transportType = WIB_TT_TLS;
        tx.m_connHdl = d.m_connHdl;
        cSipEvent e;
        e.m_eventId = cSipEvent::eTransportError;
        e.m_sourceHandler = &tx;
        EXPECT_EQ(d.handleDialogTransportError(e), 0);
        EXPECT_EQ(d.m_connHdl.m_connId, c.resent ? 8 : c.dialogConn);
        EXPECT_EQ(tx.m_connHdl.m_connId, c.resent ? 8 : c.dialogConn);
        EXPECT_EQ(tx.seen, c.resent ? std::vector<int32_t>{cSipEvent::eResendMsgWNewConnHdl} : std::vector<int32_t>{});
    }
}
