// The INVITEs of a call-engine SETUP of the basic call application, with the
// timers of the call running: the answer time of a mobile client, and the
// call that no contact took.
#include "RmRequests.h"
#include "RmReservation.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCallAppl.h"
#include "sipNNIAppl.h"
#include "sipKeysetLineCall.h"
#include "sipMethodHndlrUtils.h"
#include "sipParsedMsg.h"
#include "sipResolver.h"
#include "sipDialogBase.h"
#include "sipProxyData.h"
#include "sipStateTestFixture.h"
#include "sipTempUriData.h"
#include "sipUtils.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"
#include "XlaEpInfo.h"
#include "VytCfg.h"
#include "VytTestDirs.h"
#include "OpRtt.h"
#include "sipTrace.h"
#include "sipCmnCfgUtils.h"
#include "sipMethodHndlrUtils.h"
#include "TtudMessages.h"
#include "aliasList.h"
#include "sipCmnControl.h"
#include "sipTimerTxData.h"
#include "sipXlaInterface.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
// Calls with dialogs of the store.
class cOutgoingInviteTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }

    // Per case: the INVITEs come to this process (every transport path names
    // it), the transactions the dialog opens run on this thread in a store of
    // their own; all given back at the end.
    struct sWireScope
    {
        const cSipCmnControl saved = sipCmnControl;
        cSipTimerTxData* const savedStore = pSipTimerTxData;
        std::unique_ptr<cSipTimerTxData> store = std::make_unique<cSipTimerTxData>();
        sWireScope()
        {
            for (int path = 0; path < 6; ++path)
                sipCmnControl.setTtudAlias(path, kEngine);
            sipCmnControl.setMultiThreaded(false);
            store->init();
            pSipTimerTxData = store.get();
        }
        ~sWireScope()
        {
            store->cleanUpHashTable(true);
            pSipTimerTxData = savedStore;
            sipCmnControl = saved;
            drain();
        }
        sWireScope(const sWireScope&) = delete;
        sWireScope& operator=(const sWireScope&) = delete;
    };

    // The engine's SETUP to the endpoint for the called number at host:5060,
    // with the hop count left when hops is not negative.
    static std::unique_ptr<cUceSetup> engineSetup(int32_t epId, const char* called, const char* host, int hops)
    {
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = epId;
        setup->m_callSide = 1;
        setup->m_calledParty.setE164Address(called);
        setup->m_connectAddressType = 0;
        setup->m_connectAddress.m_host.setHostAddress(host);
        setup->m_connectAddress.m_port = 5060;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        if (hops >= 0)
        {
            setup->m_hopCounter = hops;
            setParam(*setup, UCE_MSGPARAM_HOP_COUNTER);
        }
        return setup;
    }

    // The SETUP step: the endpoint's data, then the call's client side from the
    // SETUP (its URI data among it).
    static void takeClientSide(cSipContext* ctx, cUceSetup& setup, int32_t epId)
    {
        aliasList byId;
        byId.m_epId = epId;
        XLA::XlaEpInfoReplyMsg reply{};
        EXPECT_EQ(getEpstateFromXLA(&byId, reply, nullptr, false), 0);
        EXPECT_EQ(ctx->sipUpdateClientsideCallContext(&setup, reply), 0);
    }

    // The application's SETUP event of the call, the SETUP as its platform message.
    struct sSetupEvent
    {
        VytComMsg_t platform;
        cSipCtxApplRequest req;
        cSipEvent event;
        sSetupEvent(cSipContext* ctx, cUceSetup& setup)
            : platform{cUceSetup::kMessageType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(cUceSetup)), &setup}
        {
            req.m_ctx = ctx;
            req.m_uceMsg = &platform;
            req.m_method = "INVITE";
            event.m_eventId = cSipCallAppl::UCE_SETUP_EVENT;
            event.m_data = &req;
        }
    };

    // The Max-Forwards values of the first INVITE this process sends (head: its
    // header lines).
    static std::vector<std::string> maxForwardsOfTheInviteOnTheWire(std::string& head)
    {
        std::string invite;
        sEngineMsg m;
        while (invite.empty() && receive(m, 5000))
            if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.find("INVITE sip:") != std::string::npos)
                invite = m.body.substr(m.body.find("INVITE sip:"));
        EXPECT_FALSE(invite.empty()) << "no INVITE on the wire";
        head = invite.substr(0, invite.find("\r\n\r\n") + 2);
        std::vector<std::string> lines;
        for (std::size_t at = head.find("\r\nMax-Forwards:"); at != std::string::npos;
             at = head.find("\r\nMax-Forwards:", at + 2))
        {
            const std::size_t from = head.find_first_not_of(' ', at + 15);
            lines.push_back(head.substr(from, head.find("\r\n", from) - from));
        }
        return lines;
    }
};

struct sOutContact
{
    const char* host;
    uint16_t port;
    uint32_t attrs;
    int32_t associatedEpId;
};

// A new endpoint (its id given) with exactly these registered contacts.
void provisionContacts(int32_t epId, std::initializer_list<sOutContact> contacts, int& binding)
{
    XLA::Endpoint ep;
    ep.m_epId = epId;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    for (const sOutContact& c : contacts)
    {
        XLA::XlaContact xc;
        xc.m_bindingId = binding++;
        std::strcpy(xc.m_host, c.host);
        std::snprintf(xc.m_contactUri, sizeof xc.m_contactUri, "sip:2002@%s:%u", c.host, c.port);
        xc.m_port = c.port;
        xc.m_contactAttrs = c.attrs;
        xc.m_associatedEpId = c.associatedEpId;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, xc), 0);
    }
}

// The outgoing leg to the endpoint of a basic call application, its SETUP
// raised.
struct sOutgoingCall
{
    cSipCallAppl appl;
    sTempUriData uri;
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    VytComMsg_t platform{};
    cSipCtxApplRequest req;
    cSipEvent event;

    sOutgoingCall(cSipContext* ctx, int32_t epId)
    {
        uri.m_to.m_url.m_user = "2002";
        uri.m_to.m_url.m_host = "10.0.0.9";
        uri.m_from.m_url.m_user = "2001";
        uri.m_from.m_url.m_host = "10.0.0.9";
        ctx->setTempUriData(&uri);
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);
        setup->m_endPointId = epId;
        platform = VytComMsg_t{cUceSetup::kMessageType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(cUceSetup)),
                               setup.get()};
        req.m_ctx = ctx;
        req.m_uceMsg = &platform;
        req.m_method = "INVITE";
        event.m_eventId = cSipCallAppl::UCE_SETUP_EVENT;
        event.m_data = &req;
    }
    ~sOutgoingCall()
    {
        if (appl.m_mobileInviteTimerRunning != 0)
            sipVytTmCancelFastTimer(SIP_TIMER_MOBILE_INVITE, appl.m_mobileInviteTimerId);
        cSipContext* ctx = appl.getCallContext();
        // The INVITEs' dialogs go back to the store's pool.
        while (cSipDialogBase* dialog = appl.dialogList().first())
            appl.removeDialogFromListAndFree(dialog);
        appl.sipFreeAppl(false, false);
        if (ctx != nullptr)
        {
            ctx->setTempUriData(nullptr);
            ctx->setSipAppl(nullptr);
        }
    }
};
}  // namespace

TEST_F(cOutgoingInviteTest, AMobileClientFirstInTheListIsGivenItsAnswerTime)
{
    struct
    {
        const char* name;
        uint32_t firstAttrs;
        uint32_t secondAttrs;
        int32_t running;
    } const cases[] = {
        {"mobile client first", XLA::XLA_CONTACT_ATTR_MOBILE_CLIENT, 0, 1},
        {"mobile client second", 0, XLA::XLA_CONTACT_ATTR_MOBILE_CLIENT, 0},
        {"no mobile client", 0, 0, 0},
    };
    int binding = 700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, c.firstAttrs, 0}, {"10.0.0.2", 5072, c.secondAttrs, 0}},
                          binding);
        cSipContext* ctx = newCall(std::string("mobile-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        sOutgoingCall call(ctx, epId);
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        EXPECT_EQ(call.appl.dialogList().count(), 2);
        EXPECT_EQ(call.appl.m_mobileInviteTimerRunning, c.running);
        // Two contacts at once: the call is marked forked.
        EXPECT_EQ(ctx->m_inviteToSeveralContacts, 1);
        EXPECT_TRUE(call.appl.m_mcEnabled);
    }
}

// Every contact is checked against the address the engine's SETUP names:
// with none named each passes the check (which says the entry is empty),
// with one named only the contact at that address and port is called.
TEST_F(cOutgoingInviteTest, EveryContactIsCheckedAgainstTheAddressTheSetupNames)
{
    struct
    {
        const char* name;
        const char* namedHost;  // null: none named
        int invites;
        int emptyChecks;
        int refused;
    } const cases[] = {
        {"no address named", nullptr, 2, 2, 0},
        {"the second contact named", "10.0.0.2", 1, 0, 1},
    };
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const auto occurrences = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    };
    int binding = 1700;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5060, 0, 0}, {"10.0.0.2", 5060, 0, 0}}, binding);
        cSipContext* ctx = newCall(std::string("csta-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        const std::size_t from = vyttest::readFile(path).size();
        {
            sOutgoingCall call(ctx, epId);
            if (c.namedHost != nullptr)
            {
                call.setup->m_calledPartySubAddress.m_host.setHostAddress(c.namedHost);
                call.setup->m_calledPartySubAddress.m_port = 5060;
                setParam(*call.setup, UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS);
            }
            EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
            EXPECT_EQ(call.appl.dialogList().count(), c.invites);
        }
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        EXPECT_EQ(occurrences(lines, "Empty entry - get out\n"), c.emptyChecks) << lines;
        EXPECT_EQ(occurrences(lines, "sipGetDialogAndSendInvite: Contact 10.0.0.1 not allowed by CSTA - skipping\n"),
                  c.refused)
            << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A call no contact took goes on through the PSTN when a contact that was
// tried may be rerouted there: the engine is asked for another route and
// does not acknowledge that release; otherwise the call is released and its
// acknowledgement awaited.
TEST_F(cOutgoingInviteTest, ACallNoContactTookIsReroutedThroughThePstnWhenAContactMayBe)
{
    struct
    {
        const char* name;
        bool subscriberRerouting;
        uint32_t attrs;
        int32_t timer;  // the timer the ended leg waits under
    } const cases[] = {
        {"reroutable", true, XLA::XLA_CONTACT_ATTR_SUSPENDED | XLA::XLA_CONTACT_ATTR_REROUTABLE, SIP_TIMER_HUNGUP},
        {"rerouting off", false, XLA::XLA_CONTACT_ATTR_SUSPENDED | XLA::XLA_CONTACT_ATTR_REROUTABLE,
         SIP_TIMER_RELEASEACK},
        {"not reroutable", true, XLA::XLA_CONTACT_ATTR_SUSPENDED, SIP_TIMER_RELEASEACK},
    };
    int binding = 800;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_start.reroutingSubscriberEnabled = c.subscriberRerouting;
        // Suspended, reached through a proxy endpoint that has no route: the
        // contact gets its dialog and is then given up.
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, c.attrs, 2001}}, binding);
        cSipContext* ctx = newCall(std::string("pstn-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        {
            sOutgoingCall call(ctx, epId);
            EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
            EXPECT_EQ(call.appl.dialogList().count(), 0);
        }
        sEngineMsg m;
        ASSERT_TRUE(receive(m, 10000));
        EXPECT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        EXPECT_GE(ctx->timerSlotOf(static_cast<eSipMsgId>(c.timer)), 0);
        ctx->sipVytTmCancelTimer(true);
    }
    sipControl.m_start.reroutingSubscriberEnabled = false;
}

// The SETUP of an incoming INVITE names the associated endpoint of the
// registered contact the INVITE's top Contact is: the contact's own, none for
// a mobile client without one, else the calling endpoint.
TEST_F(cOutgoingInviteTest, TheSetupNamesTheAssociatedEndpointOfTheRegisteredContact)
{
    struct
    {
        const char* name;
        uint16_t registeredPort;
        uint32_t attrs;
        int32_t contactsAssociated;
        int32_t expected;  // -1: the calling endpoint's id
    } const cases[] = {
        {"contact with its own associated endpoint", 5071, 0, 77, 77},
        {"mobile client without one", 5071, XLA::XLA_CONTACT_ATTR_MOBILE_CLIENT, 0, 0},
        {"plain contact", 5071, 0, 0, -1},
        {"another port is another contact", 5099, 0, 77, -1},
    };
    int binding = 900;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", c.registeredPort, c.attrs, c.contactsAssociated}}, binding);
        cSipContext* ctx = newCall(std::string("assoc-") + std::to_string(binding) + "@i");
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        auto msg = uceParsed("INVITE sip:2002@10.0.0.9 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5071;branch=z9hG4bKa\r\n"
                             "From: <sip:2001@10.0.0.1>;tag=f\r\nTo: <sip:2002@10.0.0.9>\r\nCall-ID: assoc@i\r\n"
                             "CSeq: 1 INVITE\r\nContact: <sip:2001@10.0.0.1:5071>\r\nContent-Length: 0\r\n\r\n");
        XLA::XlaEpInfoReplyMsg ep;
        ep.m_accountAuth = 1;
        ep.m_epId = epId;
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, msg.get(), &ep, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        ASSERT_EQ(ctx->sipFormUceSetupMsg(data), 0);
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
        EXPECT_EQ(setup->m_associatedEpid, c.expected == -1 ? epId : c.expected);
    }
}

// The media information the engine gets for a re-INVITE names the
// associated endpoint of its sender: the registered contact the re-INVITE's
// top Contact is, under the endpoint whose address the Contact's user is
// (also when the call is another endpoint's), else the call's endpoint.
TEST_F(cOutgoingInviteTest, MediaInformationNamesTheAssociatedEndpointOfTheRegisteredContact)
{
    struct
    {
        const char* name;
        int32_t associated;
        bool callOfTheSender;
        bool senderKnown;
        int32_t expected;  // -1: the call's endpoint
    } const cases[] = {
        {"the sender's contact has an associated endpoint", 77, true, true, 77},
        {"the contact has none", 0, true, true, -1},
        {"the call is another endpoint's", 77, false, true, 77},
        {"the Contact's user is no endpoint's address", 77, true, false, -1},
    };
    int binding = 950;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3950 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, 0, c.associated}}, binding);
        const std::string user = "20" + std::to_string(binding);
        if (c.senderKnown)
            ASSERT_EQ(XLA::xlaProvisionAlias(user, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
        const int32_t callEp = c.callOfTheSender ? epId : epId + 1;
        cSipContext* ctx = newCall(std::string("assoc-media-") + std::to_string(binding) + "@i");
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->setEpId(callEp);
        auto msg = uceParsed("INVITE sip:2002@10.0.0.9 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5071;branch=z9hG4bKm\r\n"
                             "From: <sip:" + user + "@10.0.0.1>;tag=f\r\nTo: <sip:2002@10.0.0.9>;tag=t\r\n"
                             "Call-ID: am@i\r\nCSeq: 2 INVITE\r\nContact: <sip:" + user +
                             "@10.0.0.1:5071>\r\nContent-Length: 0\r\n\r\n");
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        ASSERT_EQ(ctx->sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, msg.get(),
                                           true, true),
                  0);
        EXPECT_TRUE(hasParam(*info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
        EXPECT_EQ(info->m_associatedEpid, c.expected == -1 ? callEp : c.expected);
    }
}

// Each INVITE of an emergency call goes on a dialog marked NG911 with the
// call's ESRP, and a dialog keeps the reservation call admission made for its
// contact when the call holds none of its own.
TEST_F(cOutgoingInviteTest, EachContactsDialogTakesTheEmergencyMarksAndItsOwnReservation)
{
    int binding = 950;
    const int32_t epId = 3000 + binding;
    provisionContacts(epId, {{"10.0.0.1", 5071, 0, 0}, {"10.0.0.2", 5072, 0, 0}}, binding);
    cSipContext* ctx = newCall("ng911-out@o", UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    ctx->setSipAppl(nullptr);
    auto* list = new cSipContext::tRmContactList(2);
    (*list)[0].setEpAddr("10.0.0.1");
    (*list)[0].m_reservationId.m_word[0] = 4242;
    (*list)[1].setEpAddr("10.0.0.2");
    (*list)[1].m_reservationId.m_word[0] = 4343;
    ctx->newRmContactList(list, nullptr);
    // The bandwidth manager is played by this process's queue: the set-up's
    // releases go.
    RM::setBandwidthManagerName(kEngine);
    {
        sOutgoingCall call(ctx, epId);
        call.uri.m_uriDataFlags |= sTempUriData::URI_DATA_NG911;
        call.uri.m_esrpRouteSet = true;
        call.uri.m_esrpRoute = "sip:esrp.example.net";
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 2);
        std::vector<uint64_t> reservations;
        for (cSipDialogBase* d = call.appl.dialogList().first(); d != nullptr; d = call.appl.dialogList().nextOf(d))
        {
            EXPECT_TRUE(d->flag(DLG_NG911_CALL));
            EXPECT_TRUE(d->flag(DLG_ESRP_KNOWN));
            EXPECT_STREQ(d->m_esrpUri, "sip:esrp.example.net");
            reservations.push_back(d->m_rmReservationId.m_word[0]);
        }
        std::sort(reservations.begin(), reservations.end());
        EXPECT_EQ(reservations, (std::vector<uint64_t>{4242, 4343}));
    }
    RM::setBandwidthManagerName("bwguard");
    engineMessagesSoFar();
    ctx->removeRmContactList();
}

// A contact that subscriber rerouting may reroute keeps that mark on its
// dialog: the time-out or failure of its INVITE then asks the engine for the
// subscriber's other routes. Other contacts, or rerouting off, keep none.
TEST_F(cOutgoingInviteTest, AReroutableContactsDialogIsMarkedForSubscriberRerouting)
{
    struct
    {
        const char* name;
        bool subscriberRerouting;
        uint32_t attrs;
        bool marked;
    } const cases[] = {
        {"reroutable", true, XLA::XLA_CONTACT_ATTR_REROUTABLE, true},
        {"rerouting off", false, XLA::XLA_CONTACT_ATTR_REROUTABLE, false},
        {"not reroutable", true, 0, false},
    };
    int binding = 1100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_start.reroutingSubscriberEnabled = c.subscriberRerouting;
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, c.attrs, 0}}, binding);
        cSipContext* ctx = newCall(std::string("subre-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->setEpId(epId);
        sOutgoingCall call(ctx, epId);
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        cSipDialogBase* dialog = call.appl.dialogList().first();
        cSipEvent timeout;
        timeout.m_eventId = cSipEvent::eTxTimeout;
        timeout.m_sourceHandler = dialog;
        timeout.m_dialogHandler = dialog;
        EXPECT_EQ(call.appl.checkDialogReroute(timeout), c.marked);
        const cSipProxyData* record = dialog->getProxyData();
        EXPECT_EQ(record != nullptr && record->m_reroutingAllowed, c.marked);
        // The record names the contact: an audit of the unanswered INVITE
        // goes there.
        if (record != nullptr)
        {
            EXPECT_EQ(record->m_host, "10.0.0.1");
            EXPECT_EQ(record->m_port, 5071);
            EXPECT_EQ(record->m_epId, epId);
        }
    }
    sipControl.m_start.reroutingSubscriberEnabled = false;
}

// A call the SETUP marks as routed by an emergency services routing proxy
// (both marks, ESRP mode) goes to the request URI the SETUP gave, over the
// contact's transport; any other call goes to the contact's URI. The URI
// data carries the attributes of the contact being served.
TEST_F(cOutgoingInviteTest, AnEsrpRoutedCallGoesToTheSetupsRequestUriOverTheContactsTransport)
{
    struct
    {
        const char* name;
        int esrpMode;
        uint8_t routingInd;
        uint8_t routing;
        uint32_t attrs;
        const char* target;
    } const cases[] = {
        {"ESRP routed, TCP", 1, 1, 1, XLA::XLA_CONTACT_ATTR_TCP, "sip:911@psap.example;transport=tcp"},
        {"ESRP routed, TLS", 2, 1, 1, XLA::XLA_CONTACT_ATTR_TLS, "sip:911@psap.example;transport=tls"},
        {"one mark only", 1, 0, 1, XLA::XLA_CONTACT_ATTR_TCP, "sip:2002@10.0.0.41:5071"},
        {"the other mark only", 1, 1, 0, XLA::XLA_CONTACT_ATTR_TLS, "sip:2002@10.0.0.42:5071"},
        {"not ESRP mode", 0, 1, 1, XLA::XLA_CONTACT_ATTR_TCP, "sip:2002@10.0.0.41:5071"},
    };
    // One endpoint over TCP, one over TLS.
    int binding = 1300;
    const int32_t tcpEp = 3000 + binding;
    provisionContacts(tcpEp, {{"10.0.0.41", 5071, XLA::XLA_CONTACT_ATTR_TCP, 0}}, binding);
    const int32_t tlsEp = 3000 + binding;
    provisionContacts(tlsEp, {{"10.0.0.42", 5071, XLA::XLA_CONTACT_ATTR_TLS, 0}}, binding);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setE911Mode(c.esrpMode);
        const int32_t epId = c.attrs == XLA::XLA_CONTACT_ATTR_TLS ? tlsEp : tcpEp;
        ++binding;
        cSipContext* ctx = newCall(std::string("esrp-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->setEpId(epId);
        sOutgoingCall call(ctx, epId);
        call.uri.m_reqUri.m_url.m_user = "911";
        call.uri.m_reqUri.m_url.m_host = "psap.example";
        call.setup->m_esrpRoutingInd = c.routingInd;
        call.setup->m_esrpRouting = c.routing;
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        EXPECT_EQ(call.appl.dialogList().first()->getRemoteTarget(), c.target);
        EXPECT_EQ(call.uri.m_contactAttrs, c.attrs);
    }
    sipCmnControl.setE911Mode(0);
}

// A contact reached through the proxy its endpoint names: the INVITE goes to
// the proxy, and the dialog keeps the contact itself (address, endpoint, the
// proxies of the route) for rerouting past a proxy that fails; a contact
// that subscriber rerouting may reroute is marked for it there too.
TEST_F(cOutgoingInviteTest, AContactReachedThroughItsProxyIsKeptOnItsDialog)
{
    constexpr int32_t kProxyEp = 4700;
    {
        XLA::Endpoint proxy;
        proxy.m_epId = kProxyEp;
        proxy.m_data.m_epId = kProxyEp;
        // A proxy that calls are routed through.
        proxy.m_data.m_attributes2 = 0x0800 | 0x1000;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
        XLA::XlaContact pc;
        pc.m_bindingId = 4701;
        std::strcpy(pc.m_host, "10.0.9.9");
        std::strcpy(pc.m_contactUri, "sip:proxy@10.0.9.9:5080");
        pc.m_port = 5080;
        ASSERT_EQ(XLA::xlaProvisionContact(kProxyEp, pc), 0);
    }
    for (const bool rerouting : {true, false})
    {
        SCOPED_TRACE(rerouting ? "subscriber rerouting on" : "subscriber rerouting off");
        sipControl.m_start.reroutingSubscriberEnabled = rerouting;
        int binding = rerouting ? 1200 : 1210;
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, XLA::XLA_CONTACT_ATTR_REROUTABLE, kProxyEp}}, binding);
        cSipContext* ctx = newCall(std::string("proxied-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->setEpId(epId);
        sOutgoingCall call(ctx, epId);
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        cSipDialogBase* dialog = call.appl.dialogList().first();
        EXPECT_TRUE(dialog->flag(DLG_PROXY_ROUTE_DATA));
        const cSipProxyData* record = dialog->getProxyData();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_host, "10.0.0.1");
        EXPECT_EQ(record->m_port, 5071);
        EXPECT_EQ(record->m_epId, epId);
        EXPECT_EQ(record->m_routeEpIds, (std::vector<unsigned>{kProxyEp}));
        EXPECT_EQ(record->m_subReroute, rerouting);
        EXPECT_EQ(record->m_reroutingAllowed, rerouting);
    }
    sipControl.m_start.reroutingSubscriberEnabled = false;
}

std::vector<std::string> gTimeoutLines;
void keepTimeoutLine(int, const char* text)
{
    gTimeoutLines.emplace_back(text);
}

// A contact reached through its proxy, whose route may forbid bypassing the
// proxy (route attribute bit 23): when the call's supervision time runs out
// on the INVITE, the end target behind the proxy is audited by this process
// only when the route lets the proxy be bypassed.
TEST_F(cOutgoingInviteTest, ASupervisionTimeoutAuditsPastTheProxyOnlyWhereItsRouteAllowsBypass)
{
    struct
    {
        const char* name;
        int32_t proxyEp;
        uint32_t proxyAttributes;
        bool noProxyBypass;
    } const cases[] = {
        {"route allows bypass", 4720, 0, false},
        {"route forbids bypass", 4730, 1u << 23, true},
    };
    int binding = 1220;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sWireScope wire;
        XLA::Endpoint proxy;
        proxy.m_epId = c.proxyEp;
        proxy.m_data.m_epId = c.proxyEp;
        proxy.m_data.m_attributes = c.proxyAttributes;
        proxy.m_data.m_attributes2 = 0x0800 | 0x1000;  // a proxy that calls are routed through
        ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
        XLA::XlaContact pc;
        pc.m_bindingId = c.proxyEp + 1;
        std::strcpy(pc.m_host, "10.0.9.19");
        std::strcpy(pc.m_contactUri, "sip:proxy@10.0.9.19:5080");
        pc.m_port = 5080;
        ASSERT_EQ(XLA::xlaProvisionContact(c.proxyEp, pc), 0);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.21", 5071, 0, c.proxyEp}}, binding);
        {
            // An endpoint that is never audited itself: an audit started
            // for it ends at once (no OPTIONS stays open after the test).
            XLA::Endpoint ep;
            ep.m_epId = epId;
            ep.m_data.m_epId = epId;
            ep.m_data.m_attributes3 = 0x800000;  // do not audit
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        }

        cSipContext* ctx = newCall(std::string("bypass-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);
        auto setup = engineSetup(epId, "2002", "10.0.0.7", -1);
        takeClientSide(ctx, *setup, epId);
        drain();
        sSetupEvent setupEvent(ctx, *setup);
        ASSERT_EQ(appl.postProcessUCESetupRequest(setupEvent.event), 0);
        ASSERT_EQ(appl.dialogList().count(), 1);
        cSipDialogBase* dialog = appl.dialogList().first();
        ASSERT_TRUE(dialog->flag(DLG_PROXY_ROUTE_DATA));
        const cSipProxyData* record = dialog->getProxyData();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_noProxyBypass, c.noProxyBypass);

        // The INVITE's transaction, with the call's supervision time.
        const cSipDialogHeapBlock* block = dialog->heapBlock();
        ASSERT_NE(block, nullptr);
        cSipTransactionBase* tx = nullptr;
        cSipTransactionBase* t = block->m_tx_list.m_first;
        for (int32_t i = 0; t != nullptr && i < block->m_tx_list.m_count; ++i, t = t->m_next)
            if (t->m_txType == SIP_TX_INV_CLIENT)
                tx = t;
        ASSERT_NE(tx, nullptr);
        ASSERT_NE(tx->m_ocsTimer, 0);

        // The dialog's decision alone: what the application then does with
        // the time-out (it cancels the contact) is not this test's.
        dialog->m_parent.Set(nullptr);
        gTimeoutLines.clear();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        OpRttSetCallTraceObserver(keepTimeoutLine);
        cSipTimer timer;
        timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_B));
        generateAndProcessEvent(dialog, cSipEvent::eTxTimeout, &timer, tx);
        OpRttSetCallTraceObserver(nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        auto written = [](const std::string& text) {
            return std::any_of(gTimeoutLines.begin(), gTimeoutLines.end(),
                               [&text](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        EXPECT_EQ(written("] Call Supervision timeout - Starting SIPS-initiated audit for target 10.0.0.21:5071"),
                  !c.noProxyBypass);
        // Past a proxy that may not be bypassed, the dialog's target is
        // audited on demand instead.
        EXPECT_EQ(written("] Call Supervision timeout - Requesting On-Demand Audit for target 10.0.0.21:5071"),
                  c.noProxyBypass);
        drain();

        ctx->sipVytTmCancelTimer(true);
        dialog->m_parent.Set(&appl);
        while (cSipDialogBase* d = appl.dialogList().first())
            appl.removeDialogFromListAndFree(d);
        appl.sipFreeAppl(false, false);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        ctx->setSipAppl(nullptr);
    }
}

// On a SIP appliance the INVITE of a call to an AS-SIP interface endpoint
// names the contact as a telephone number (";user=phone" on its remote
// target, once); a call to any other endpoint goes without a user
// parameter in its To, From and Request-URI. Off the appliance nothing of
// this changes.
TEST_F(cOutgoingInviteTest, OnASipApplianceOnlyAnAsSipEndpointIsCalledAsAPhone)
{
    struct
    {
        const char* name;
        bool appliance;
        bool asSipEndpoint;
        const char* contactUri;  // the registered contact's URI ("" none)
        const char* target;
        const char* userParam;   // of To, From and Request-URI afterwards
    } const cases[] = {
        {"AS-SIP endpoint", true, true, "sip:2002@10.0.0.31:5081", "sip:2002@10.0.0.31:5081;user=phone", "phone"},
        {"AS-SIP endpoint, target names it", true, true, "sip:2002@10.0.0.32:5081;user=phone",
         "sip:2002@10.0.0.32:5081;user=phone", "phone"},
        {"other endpoint", true, false, "sip:2002@10.0.0.33:5081", "sip:2002@10.0.0.33:5081", ""},
        {"not an appliance", false, false, "sip:2002@10.0.0.34:5081", "sip:2002@10.0.0.34:5081", "phone"},
    };
    int binding = 970;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact xc;
        xc.m_bindingId = binding++;
        std::strcpy(xc.m_host, c.target + std::strlen("sip:2002@"));
        *std::strchr(xc.m_host, ':') = '\0';
        std::snprintf(xc.m_contactUri, sizeof xc.m_contactUri, "%s", c.contactUri);
        xc.m_port = 5081;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, xc), 0);

        cSipContext* ctx = newCall(std::string("as-sip-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->m_bits.m_xlaEpAttr4ASSIPInterface = c.asSipEndpoint ? 1 : 0;
        sipCmnControl.setAsSipAppliance(c.appliance);
        {
            sOutgoingCall call(ctx, epId);
            // The engine asked for the called number as a telephone number.
            call.uri.m_to.m_url.m_userParam = "phone";
            call.uri.m_from.m_url.m_userParam = "phone";
            call.uri.m_reqUri.m_url.m_userParam = "phone";
            EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
            ASSERT_EQ(call.appl.dialogList().count(), 1);
            EXPECT_EQ(call.appl.dialogList().first()->getRemoteTarget(), c.target);
            EXPECT_EQ(call.uri.m_to.m_url.m_userParam, c.userParam);
            EXPECT_EQ(call.uri.m_from.m_url.m_userParam, c.userParam);
            EXPECT_EQ(call.uri.m_reqUri.m_url.m_userParam, c.userParam);
        }
        sipCmnControl.setAsSipAppliance(false);
        ctx->m_bits.m_xlaEpAttr4ASSIPInterface = 0;
    }
}

// Each contact's dialog keeps the address type its attributes name and,
// apart from it, the IP version its address speaks: an IPv6 contact is not
// reached as an IPv4 one.
TEST_F(cOutgoingInviteTest, AContactsDialogKeepsItsAddressTypeAndIpVersion)
{
    struct
    {
        const char* host;
        uint32_t attrs;
        int32_t addrType;
        int32_t ipVersion;
    } const cases[] = {
        {"10.0.0.7", 0, XLA::CONTACT_ADDR_IPV4, XLA::CONTACT_ADDR_IPV4},
        {"2001:db8::7", XLA::XLA_CONTACT_ATTR_IPV6, XLA::CONTACT_ADDR_IPV6, XLA::CONTACT_ADDR_IPV6},
    };
    int binding = 980;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{c.host, 5060, c.attrs, 0}}, binding);
        cSipContext* ctx = newCall(c.addrType == XLA::CONTACT_ADDR_IPV6 ? "ipver6-out@o" : "ipver4-out@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        sOutgoingCall call(ctx, epId);
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        const cSipDialogBase* d = call.appl.dialogList().first();
        EXPECT_EQ(d->m_remoteTargetSet.m_addrType, c.addrType);
        EXPECT_EQ(d->m_remoteTargetSet.m_addrTypeIPver, c.ipVersion);
    }
}

// The engine's SETUP of a basic call with the hop count its call has left:
// the SETUP step keeps it as the call's Max-Forwards and the INVITE on the
// wire carries that value in its one Max-Forwards line; a SETUP without a
// hop counter gives 70.
TEST_F(cOutgoingInviteTest, TheInviteOfAnEngineSetupCarriesItsHopCountOnce)
{
    struct
    {
        const char* name;
        bool hopCounter;
        const char* maxForwards;
    } const cases[] = {
        {"hop counter 11", true, "11"},
        {"no hop counter", false, "70"},
    };
    int binding = 1000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP, 0}}, binding);
        const sWireScope wire;

        const std::string callId = "hops-" + std::to_string(binding) + "@o";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);

        // The SETUP as the engine sends it on: the called number and the
        // hop count left.
        auto setup = engineSetup(epId, "2002", "10.0.0.7", c.hopCounter ? 11 : -1);
        // The SETUP step: the endpoint's data, then the call's client side
        // from the SETUP (its URI data among it).
        takeClientSide(ctx, *setup, epId);
        EXPECT_EQ(ctx->m_maxForwards, c.hopCounter ? 11 : 70);
        drain();

        sSetupEvent setupEvent(ctx, *setup);
        cSipEvent& event = setupEvent.event;
        EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
        EXPECT_EQ(appl.dialogList().count(), 1);

        std::string head;
        EXPECT_EQ(maxForwardsOfTheInviteOnTheWire(head), std::vector<std::string>{c.maxForwards}) << head;

        ctx->sipVytTmCancelTimer(true);
        while (cSipDialogBase* dialog = appl.dialogList().first())
            appl.removeDialogFromListAndFree(dialog);
        appl.sipFreeAppl(false, false);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        ctx->setSipAppl(nullptr);
    }
}

// The engine's SETUP raised on the call application as the call-engine
// interworking raises it: once its INVITE is out, the request URI that INVITE
// went to is the call's (user and host of the URI data the SETUP step made),
// and that URI data is gone.
TEST_F(cOutgoingInviteTest, TheSetupsInviteRequestUriBecomesTheCallsAndItsUriDataIsFreed)
{
    int binding = 1200;
    const int32_t epId = 3000 + binding;
    provisionContacts(epId, {{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP, 0}}, binding);
    const sWireScope wire;

    cSipContext* ctx = newCall("ruri-" + std::to_string(binding) + "@o", UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    ctx->setEpId(epId);
    cSipCallAppl appl;
    appl.setCallContext(ctx);
    ctx->setSipAppl(&appl);
    auto setup = engineSetup(epId, "2002", "10.0.0.7", -1);
    takeClientSide(ctx, *setup, epId);
    ASSERT_NE(ctx->getTempUriData(), nullptr);
    const std::string user = ctx->getTempUriData()->m_reqUri.m_url.m_user;
    const std::string host = ctx->getTempUriData()->m_reqUri.m_url.m_host;
    ASSERT_FALSE(user.empty());
    ASSERT_FALSE(host.empty());
    drain();

    sSetupEvent setupEvent(ctx, *setup);
    EXPECT_EQ(appl.process_event(setupEvent.event), 0);
    EXPECT_EQ(appl.dialogList().count(), 1);
    EXPECT_EQ(ctx->getTempUriData(), nullptr);
    EXPECT_EQ(std::string(ctx->m_reqUri), "sip:" + user + "@" + host);

    // The INVITE on the wire went to that URI.
    std::string head;
    maxForwardsOfTheInviteOnTheWire(head);
    EXPECT_EQ(head.rfind("INVITE sip:" + user + "@" + host, 0), 0u) << head;

    ctx->sipVytTmCancelTimer(true);
    while (cSipDialogBase* dialog = appl.dialogList().first())
        appl.removeDialogFromListAndFree(dialog);
    appl.sipFreeAppl(false, false);
    // The copy of the SETUP the call keeps for a rebuilt INVITE.
    sipFreeStoredPlatformMsg(ctx);
    ctx->setSipAppl(nullptr);
}

// A call for instant messages only rings with the messaging tone. The CSTA
// gate's SETUP of such a third-party call says so with its IM-only indicator
// bit; a SETUP a SIP side built sets the same bit for its negotiated SDP, and
// that call stays a voice call. A context left marked by an earlier use is
// marked afresh from the SETUP.
TEST_F(cOutgoingInviteTest, OnlyACstaCallForInstantMessagesRingsWithTheMessagingTone)
{
    struct
    {
        const char* name;
        int32_t callType;
        uint32_t indicator;
        uint32_t mediaType;
        bool leftMarked;
        bool im;
    } const cases[] = {
        // As the CSTA gate builds it: IM-only and no media-server ring-back,
        // media type 4 (messages) present.
        {"CSTA call for instant messages", UCE_3PCC_CALL_TYPE_CSTA, 0x200 | 0x800, 4, false, true},
        {"CSTA voice call", UCE_3PCC_CALL_TYPE_CSTA, 0x800, 1, true, false},
        {"SIP side's SETUP with negotiated SDP", UCE_3PCC_CALL_TYPE_NONE, 0x200, 0, true, false},
        {"call-back recall with the bit", UCE_3PCC_CALL_TYPE_CALLBACK_RECALL, 0x200, 0, false, false},
    };
    const std::string imTone = "\r\nAlert-Info:<http://ringtone.invalid/im/ringtone.beep>\r\n";
    int binding = 1600;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP, 0}}, binding);
        const sWireScope wire;

        const std::string callId = "im-" + std::to_string(binding) + "@o";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        ctx->m_bits.m_imCall = c.leftMarked ? 1 : 0;
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);

        auto setup = engineSetup(epId, "2002", "10.0.0.7", -1);
        setup->m_3pccCallType = c.callType;
        setup->m_3pccIndicator = c.indicator;
        if (c.mediaType != 0)
        {
            setup->m_3pccMediaType = c.mediaType;
            setup->m_newDestinationFlags |= 0x400;
        }
        takeClientSide(ctx, *setup, epId);
        EXPECT_EQ(ctx->m_bits.m_imCall, c.im ? 1u : 0u);
        drain();

        sSetupEvent setupEvent(ctx, *setup);
        EXPECT_EQ(appl.postProcessUCESetupRequest(setupEvent.event), 0);
        std::string head;
        maxForwardsOfTheInviteOnTheWire(head);
        EXPECT_EQ(head.find(imTone) != std::string::npos, c.im) << head;

        ctx->sipVytTmCancelTimer(true);
        while (cSipDialogBase* dialog = appl.dialogList().first())
            appl.removeDialogFromListAndFree(dialog);
        appl.sipFreeAppl(false, false);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        ctx->setSipAppl(nullptr);
    }
}

// The dialog's authentication key is the Request-URI's user when that is
// dialled digits (hex digits and # ( ) * + -), whatever the To user is;
// another user is the key itself without digest authentication, and the
// endpoint's directory number with it (none here: no key).
TEST_F(cOutgoingInviteTest, TheAuthenticationKeyIsTheRequestUrisDialledUser)
{
    struct
    {
        const char* name;
        const char* requestUser;
        const char* toUser;
        bool digest;
        const char* key;
    } const cases[] = {
        {"dialled Request-URI user, another To user", "+1(555)010-1234", "alice", false, "+1(555)010-1234"},
        {"dialled with digest on", "*77#", "alice", true, "*77#"},
        {"named user, digest off", "bob.smith", "2002", false, "bob.smith"},
        {"named user, digest on, no directory number", "bob.smith", "2002", true, ""},
    };
    const bool savedDigest = sipCmnControl.isAuthEnabled();
    int binding = 1100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.7", 5060, 0, 0}}, binding);
        cSipContext* ctx = newCall(std::string("authkey-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        sipCmnControl.setAuthEnabled(c.digest);
        sOutgoingCall call(ctx, epId);
        call.uri.m_reqUri.m_url.m_user = c.requestUser;
        call.uri.m_to.m_url.m_user = c.toUser;
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        EXPECT_STREQ(call.appl.dialogList().first()->getSubscriberDn(), c.key);
    }
    sipCmnControl.setAuthEnabled(savedDigest);
}

// A contact reached through a chain of proxies: every proxy of the chain is
// in the INVITE's loose route set (the outermost one first hop); a single
// proxy is the one loose route to it. An emergency call's route set has
// the ESRP of its first Request-URI in front of the proxies.
TEST_F(cOutgoingInviteTest, AContactBehindAChainOfProxiesIsRoutedThroughEachOfThem)
{
    constexpr int32_t kInner = 4800;  // the proxy in front of the contact
    constexpr int32_t kOuter = 4810;  // the proxy the inner one is reached through
    constexpr int32_t kAlone = 4820;  // a proxy of its own
    auto provisionProxy = [](int32_t epId, uint32_t attributes2, int32_t associated, const char* host,
                             int32_t binding) {
        XLA::Endpoint proxy;
        proxy.m_epId = epId;
        proxy.m_data.m_epId = epId;
        proxy.m_data.m_attributes2 = attributes2;
        proxy.m_data.m_associatedEpId = associated;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
        XLA::XlaContact pc;
        pc.m_bindingId = binding;
        std::strcpy(pc.m_host, host);
        std::snprintf(pc.m_contactUri, sizeof pc.m_contactUri, "sip:proxy@%s:5080", host);
        pc.m_port = 5080;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, pc), 0);
    };
    // A proxy calls are routed through (0x0800 proxy, 0x1000 route via it).
    provisionProxy(kInner, 0x0800 | 0x1000, kOuter, "10.0.8.1", 4801);
    provisionProxy(kOuter, 0x0800, 0, "10.0.8.2", 4811);
    provisionProxy(kAlone, 0x0800 | 0x1000, 0, "10.0.8.3", 4821);
    const int32_t savedChain = sipCmnControl.getMaxEPsInAssociationChain();
    sipCmnControl.setMaxEPsInAssociationChain(3);
    struct
    {
        const char* name;
        int32_t proxy;
        bool emergency;
        std::vector<std::string> routes;
        const char* firstHop;
    } const cases[] = {
        {"chain of two proxies", kInner, false,
         {"<sip:10.0.8.1:5080;lr>", "<sip:10.0.8.2:5080;lr>"}, "10.0.8.2"},
        {"one proxy", kAlone, false, {"sip:10.0.8.3:5080;lr"}, "10.0.8.3"},
        {"emergency call behind the chain", kInner, true,
         {"<sip:esrp@10.0.0.99;lr>", "<sip:10.0.8.1:5080;lr>", "<sip:10.0.8.2:5080;lr>"}, "10.0.8.2"},
    };
    int binding = 1300;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, 0, c.proxy}}, binding);
        cSipContext* ctx = newCall(std::string("chain-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->setEpId(epId);
        sOutgoingCall call(ctx, epId);
        if (c.emergency)
        {
            call.uri.m_uriDataFlags |= sTempUriData::URI_DATA_NG911;
            call.uri.m_esrpRouteSet = true;
            call.uri.m_esrpRoute = "sip:esrp@10.0.0.99";
            call.uri.m_ng911RouteUri = "sip:10.0.0.9:5060";
        }
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        const cSipDialogBase* dialog = call.appl.dialogList().first();
        std::vector<std::string> got;
        for (int i = 0; i < dialog->m_routeSet.m_count; ++i)
            got.emplace_back(dialog->m_routeSet.getRoute(i));
        EXPECT_EQ(got, c.routes);
        EXPECT_STREQ(dialog->m_routeSet.m_host, c.firstHop);
        EXPECT_TRUE(dialog->m_routeSet.m_loose);
    }
    sipCmnControl.setMaxEPsInAssociationChain(savedChain);
}

// The dialog of a contact reached through its proxy speaks mutual TLS when
// the proxy's contact supports it, whatever the contact's own attribute.
TEST_F(cOutgoingInviteTest, AProxiedContactsDialogTakesMutualTlsFromTheProxy)
{
    struct
    {
        const char* name;
        uint32_t contactAttrs;
        uint32_t proxyAttrs;
        bool mtls;
    } const cases[] = {
        {"the proxy supports it", 0, XLA::XLA_CONTACT_ATTR_MTLS, true},
        {"only the contact supports it", XLA::XLA_CONTACT_ATTR_MTLS, 0, false},
    };
    int binding = 1400;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t proxyEp = 4900 + binding;
        XLA::Endpoint proxy;
        proxy.m_epId = proxyEp;
        proxy.m_data.m_epId = proxyEp;
        proxy.m_data.m_attributes2 = 0x0800 | 0x1000;  // a proxy calls are routed through
        ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
        XLA::XlaContact pc;
        pc.m_bindingId = binding + 50;
        std::strcpy(pc.m_host, "10.0.7.1");
        std::strcpy(pc.m_contactUri, "sip:proxy@10.0.7.1:5061");
        pc.m_port = 5061;
        pc.m_contactAttrs = c.proxyAttrs;
        ASSERT_EQ(XLA::xlaProvisionContact(proxyEp, pc), 0);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.1", 5071, c.contactAttrs, proxyEp}}, binding);
        cSipContext* ctx = newCall(std::string("mtls-") + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(nullptr);
        ctx->setEpId(epId);
        sOutgoingCall call(ctx, epId);
        EXPECT_EQ(call.appl.postProcessUCESetupRequest(call.event), 0);
        ASSERT_EQ(call.appl.dialogList().count(), 1);
        const cSipDialogBase* dialog = call.appl.dialogList().first();
        EXPECT_TRUE(dialog->flag(DLG_PROXY_ROUTE_DATA));
        EXPECT_EQ(dialog->getMtlsSupport(), c.mtls);
    }
}

// The same for the trunk application: the INVITE towards the trunk carries
// the hop count the engine's SETUP left, in one Max-Forwards line, and 70
// without a hop counter.
TEST_F(cOutgoingInviteTest, TheTrunkInviteOfAnEngineSetupCarriesItsHopCountOnce)
{
    struct
    {
        const char* name;
        bool hopCounter;
        const char* maxForwards;
    } const cases[] = {
        {"hop counter 9", true, "9"},
        {"no hop counter", false, "70"},
    };
    int binding = 1100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.8", 5060, XLA::XLA_CONTACT_ATTR_UDP, 0}}, binding);
        const sWireScope wire;

        const std::string callId = "trunk-hops-" + std::to_string(binding) + "@o";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        cSipNNIAppl* appl = getNewSipNNIAppl(callId.c_str(), ctx);
        ASSERT_NE(appl, nullptr);

        auto setup = engineSetup(epId, "3002", "10.0.0.8", c.hopCounter ? 9 : -1);
        takeClientSide(ctx, *setup, epId);
        EXPECT_EQ(ctx->m_maxForwards, c.hopCounter ? 9 : 70);
        drain();

        sSetupEvent setupEvent(ctx, *setup);
        cSipEvent& event = setupEvent.event;
        EXPECT_EQ(appl->preProcessUCESetupRequest(event), 0);
        EXPECT_EQ(appl->postProcessUCESetupRequest(event), 0);

        std::string head;
        EXPECT_EQ(maxForwardsOfTheInviteOnTheWire(head), std::vector<std::string>{c.maxForwards}) << head;

        ctx->sipVytTmCancelTimer(true);
        while (cSipDialogBase* dialog = appl->dialogList().first())
            appl->removeDialogFromListAndFree(dialog);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        appl->sipFreeAppl();
        ctx->setSipAppl(nullptr);
    }
}

// A third-party call whose SETUP brings no SDP, towards a trunk that takes
// no INVITE without SDP: the trunk's SETUP handling puts the dummy session
// into the call, and the INVITE the engine's SETUP makes (its request record
// built by the engine interworking) carries it; a trunk that takes an INVITE
// without SDP gets one without a body.
TEST_F(cOutgoingInviteTest, TheTrunkInviteOfAThirdPartyCallWithoutSdpCarriesTheDummyOffer)
{
    const char* savedCfg = ::getenv("VYT_CFG_FILE");
    const std::string savedPath = savedCfg != nullptr ? savedCfg : "";
    const std::string cfg = vyttest::makeTempDirForProcess("trunk3pcc_") + "/config";
    ::setenv("VYT_CFG_FILE", cfg.c_str(), 1);
    constexpr const char* kKeys[] = {"Quv/Sip/1/DummyConnectionIpAddr", "Quv/Sip/2/DummyConnectionIpAddr",
                                     "Quv/Sip/DummyCodecList"};
    struct
    {
        const char* name;
        bool refusesInviteWithoutSdp;
    } const cases[] = {
        {"the trunk takes no INVITE without SDP", true},
        {"the trunk takes an INVITE without SDP", false},
    };
    int binding = 1200;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sWireScope wire;
        // The trunk is reached directly: with the central SBC's routing on,
        // the gateway routing reads the same attribute bit as an
        // inaccessible gateway.
        sipCmnControl.auth().m_centralSbcSupport = 0;
        const char* values[] = {"10.9.9.9", "10.9.9.9", "PCMU"};
        for (int i = 0; i < 3; ++i)
        {
            std::string why;
            ASSERT_TRUE(vyt::cfgSetValue(cfg, kKeys[i], values[i], true, &why)) << why;
        }
        sipVytCfgBeginParam();
        for (const char* key : kKeys)
            sipCmnControl.sipCmnReReadConfig(key);
        sipVytCfgEndParam(1);
        ASSERT_EQ(sipCmnControl.texts().dummyCodecList, "PCMU");

        const int32_t epId = 3000 + binding;
        XLA::Endpoint ep;
        ep.m_epId = epId;
        // Attribute word 2, bit 13: no INVITE without SDP.
        ep.m_data.m_attributes2 = c.refusesInviteWithoutSdp ? 1U << 13 : 0U;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact xc;
        xc.m_bindingId = binding++;
        std::strcpy(xc.m_host, "10.0.0.8");
        std::snprintf(xc.m_contactUri, sizeof xc.m_contactUri, "sip:3002@10.0.0.8:5060");
        xc.m_port = 5060;
        xc.m_contactAttrs = XLA::XLA_CONTACT_ATTR_UDP;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, xc), 0);

        const std::string callId = "trunk-3pcc-" + std::to_string(binding) + "@o";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        cSipNNIAppl* appl = getNewSipNNIAppl(callId.c_str(), ctx);
        ASSERT_NE(appl, nullptr);

        auto setup = engineSetup(epId, "3002", "10.0.0.8", -1);
        setup->m_3pccCallType = 1;
        takeClientSide(ctx, *setup, epId);
        ASSERT_NE(ctx->m_bits.m_delayedMediaStream, 0U) << "a SETUP without SDP delays the media";
        drain();

        // The engine interworking builds the request record and raises the
        // SETUP on the trunk application, which sends the INVITE.
        VytComMsg_t platform{cUceSetup::kMessageType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(cUceSetup)),
                             setup.get()};
        EXPECT_EQ(uceEventSetupRequestContinue(ctx, &platform), 0);

        std::string invite;
        sEngineMsg m;
        while (invite.empty() && receive(m, 5000))
            if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG) && m.body.find("INVITE sip:") != std::string::npos)
                invite = m.body.substr(m.body.find("INVITE sip:"));
        ASSERT_FALSE(invite.empty()) << "no INVITE on the wire";
        const std::string body = invite.substr(invite.find("\r\n\r\n") + 4);
        EXPECT_EQ(body.find("c=IN IP4 10.9.9.9") != std::string::npos, c.refusesInviteWithoutSdp) << invite;
        EXPECT_EQ(invite.find("Content-Type: application/sdp") != std::string::npos, c.refusesInviteWithoutSdp)
            << invite;
        EXPECT_EQ(ctx->m_bits.m_3pccNniCall != 0, c.refusesInviteWithoutSdp);

        freeCallsProcessRecords();
        sipFreeStoredPlatformMsg(ctx);
        ctx->sipVytTmCancelTimer(true);
        while (cSipDialogBase* dialog = appl->dialogList().first())
            appl->removeDialogFromListAndFree(dialog);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        appl->sipFreeAppl();
        ctx->setSipAppl(nullptr);
    }
    if (savedPath.empty())
        ::unsetenv("VYT_CFG_FILE");
    else
        ::setenv("VYT_CFG_FILE", savedPath.c_str(), 1);
}

// A keyset line call's mid-dialog requests carry the call's Max-Forwards as
// the device's last request left it, in one line; an UPDATE whose own lines
// bring one carries that one only.
TEST_F(cOutgoingInviteTest, KeysetLineRequestsCarryTheCallsMaxForwardsOnce)
{
    struct
    {
        const char* method;
        const char* ownLines;
        const char* maxForwards;
    } const cases[] = {
        {"BYE", "", "17"},
        {"INFO", "", "17"},
        {"UPDATE", "", "17"},
        {"UPDATE", "Max-Forwards: 5\r\n", "5"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.ownLines);
        const std::string callId = "keyset-hops-" + std::to_string(++n) + "@o";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        int rc = 0;
        cSipKeysetLineCall* call = cSipShmData::getNewKeysetLine(rc);
        ASSERT_NE(call, nullptr) << rc;
        ::new (call) cSipKeysetLineCall();
        call->setKey(callId.c_str());
        call->setCallContext(ctx);
        ctx->setSipAppl(call);
        ctx->setApplKind(SIP_APPL_KEYSET_LINE);

        // The device's re-INVITE as the parser gives it to the context.
        const auto hold = sipctxtest::parsedMsg(
            "INVITE sip:7091@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.3:5060;branch=z9hG4bK-ks" +
            std::to_string(n) + "\r\nFrom: <sip:2003@10.0.0.3>;tag=d1\r\nTo: <sip:7091@10.0.0.1>;tag=k1\r\n"
            "Call-ID: " + callId + "\r\nCSeq: 2 INVITE\r\nContact: <sip:2003@10.0.0.3:5060>\r\n"
            "Max-Forwards: 17\r\nContent-Length: 0\r\n\r\n");
        ctx->sipUpdateNewInfo(&hold->sip, nullptr, SIP_MSG_INVITE, false);
        EXPECT_EQ(ctx->m_maxForwards, 17);

        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_method = c.method;
        req.m_headerText = c.ownLines;
        cSipEvent event;
        event.m_eventId = cSipEvent::eSendRequest;
        event.m_data = &req;
        cMidDialogSendMsgData data;
        std::string text;
        call->sipBuildMethod(event, text, data, nullptr, nullptr);
        std::vector<std::string> lines;
        const std::string head = "\r\n" + data.m_headers;
        for (std::size_t at = head.find("\r\nMax-Forwards:"); at != std::string::npos;
             at = head.find("\r\nMax-Forwards:", at + 2))
        {
            const std::size_t from = head.find_first_not_of(' ', at + 15);
            lines.push_back(head.substr(from, head.find("\r\n", from) - from));
        }
        EXPECT_EQ(lines, std::vector<std::string>{c.maxForwards}) << data.m_headers;

        ctx->setSipAppl(nullptr);
        call->setCallContext(nullptr);
        cSipShmData::freeKeysetLineCall(call);
    }
}

// An engine SETUP whose offer is SRTP only, towards an endpoint that cannot
// take SRTP (the call has no dialog yet), is refused before any INVITE: the
// engine gets its SETUPACK, then a plain 488 RELEASE formed as the engine's
// own releases are (no bandwidth refusal, no busy data), and the call ends.
// The same SETUP with a best-effort offer goes on to its INVITE. The
// refusal reads the call's SDP-state mark, which only a SIP message with a
// session description sets: it is set here as such a message leaves it.
TEST_F(cOutgoingInviteTest, AnSrtpOnlyOfferTheEndpointCannotTakeIsRefusedBeforeItsInvite)
{
    static constexpr const char* kKey =
        "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVzcyAoc2VxdWVuY2Ug\r\n";
    const std::string head = "v=0\r\no=- 7 7 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n";
    struct
    {
        const char* name;
        std::string offer;
        bool refused;
    } const cases[] = {
        {"SRTP only", head + "m=audio 4000 RTP/SAVP 0\r\n" + kKey, true},
        {"best effort SRTP", head + "m=audio 4000 RTP/AVP 0\r\n" + kKey, false},
    };
    int binding = 1100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.7", 5060, XLA::XLA_CONTACT_ATTR_UDP, 0}}, binding);
        const sWireScope wire;

        const std::string callId = "srtp-only-" + std::to_string(binding) + "@o";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);

        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = epId;
        setup->m_callSide = 1;
        std::strcpy(setup->m_sourceAliasName.aliasName, kEngine);
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        setup->m_calledParty.setE164Address("2002");
        setup->m_connectAddressType = 0;
        setup->m_connectAddress.m_host.setHostAddress("10.0.0.7");
        setup->m_connectAddress.m_port = 5060;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        auto offer = std::make_unique<cSdpNegotiator>();
        offer->clear();
        ASSERT_EQ(offer->sdpParse(c.offer.c_str(), 0), 0);
        std::memcpy(static_cast<void*>(&setup->m_sdpNegotiator), offer.get(), sizeof(cSdpNegotiator));

        // The process core's steps for a new SETUP: the client side of the
        // context, its URI data and the engine's offer.
        ASSERT_EQ(ctx->sipPrepareClientsideCallContextInterfaces(setup.get()), 0);
        aliasList byId;
        byId.m_epId = epId;
        XLA::XlaEpInfoReplyMsg reply{};
        EXPECT_EQ(getEpstateFromXLA(&byId, reply, nullptr, false), 0);
        ASSERT_EQ(ctx->sipUpdateClientsideCallContext(setup.get(), reply), 0);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ASSERT_EQ(ctx->getSdpMsg()->m_uceSideSdp.getSdpSecurityType() == SDP_SECURITY_SRTP, c.refused);
        ctx->setSdpState(true);
        drain();

        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(setup->sendLength()), setup.get()};
        // The refusal is the release: the hook writes no error line of its
        // own.
        const std::size_t traced = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUP, &platform), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string errors = vyttest::readFile(OpRttTraceFilePath()).substr(traced);
        EXPECT_EQ(errors.find("SRTP-only"), std::string::npos) << errors;

        std::vector<int32_t> engine;
        std::unique_ptr<cUceRelease> release;
        bool invite = false;
        for (const sEngineMsg& m : engineBodiesSoFar())
        {
            if (m.type == static_cast<int32_t>(SRS_TTUD_OUT_MSG))
            {
                invite = invite || m.body.find("INVITE sip:") != std::string::npos;
                continue;
            }
            engine.push_back(m.messageId());
            if (m.messageId() == UCE_MSGTYPE_RELEASE && m.body.size() >= cUceRelease::kFixedLength)
            {
                release = std::make_unique<cUceRelease>();
                std::memcpy(static_cast<void*>(release.get()), m.body.data(), cUceRelease::kFixedLength);
            }
        }
        EXPECT_EQ(invite, !c.refused);
        EXPECT_EQ(appl.dialogList().count(), c.refused ? 0 : 1);
        if (c.refused)
        {
            EXPECT_EQ(engine, (std::vector<int32_t>{UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_RELEASE}));
            ASSERT_NE(release, nullptr);
            EXPECT_EQ(release->m_sipResponseCode, 488);
            // The location of the engine's plain releases.
            EXPECT_EQ(release->m_location, 2);
            EXPECT_EQ(release->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL, 0u);
            EXPECT_EQ(release->m_existingMsgParameters & UCE_MSGPARAM_BUSY_CONTEXT, 0u);
            EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eTerminating));
            EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(ctx->m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);
        }
        else
        {
            EXPECT_EQ(engine, std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
            EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eCalling));
        }

        ctx->sipVytTmCancelTimer(true);
        while (cSipDialogBase* dialog = appl.dialogList().first())
            appl.removeDialogFromListAndFree(dialog);
        appl.sipFreeAppl(false, false);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        ctx->setSipAppl(nullptr);
    }
}

// On a switch serving an emergency answering point the calls it sends out
// are NG911 calls (the INVITE of the engine's SETUP names that purpose in its
// Call-Info): cancelling one marks its dialog, which the deflect supervision
// counts. A call-completion call there, and a call in another emergency
// mode, are not marked.
TEST_F(cOutgoingInviteTest, TheCancelOfAnAnsweringPointsCallMarksItsDialog)
{
    struct
    {
        const char* name;
        int emergencyMode;
        bool callCompletion;
        bool marked;
    } const cases[] = {
        {"answering point", 3, false, true},
        {"answering point, call-completion call", 3, true, false},
        {"routing proxy", 1, false, false},
        {"enterprise", 0, false, false},
    };
    int binding = 1500;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3000 + binding;
        provisionContacts(epId, {{"10.0.0.8", 5060, XLA::XLA_CONTACT_ATTR_UDP, 0}}, binding);
        const sWireScope wire;
        sipCmnControl.setE911Mode(c.emergencyMode);

        cSipContext* ctx = newCall("psap-cancel-" + std::to_string(binding) + "@o", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->setEpId(epId);
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);

        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = epId;
        setup->m_callSide = 1;
        std::strcpy(setup->m_sourceAliasName.aliasName, kEngine);
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        setup->m_calledParty.setE164Address("2002");
        setup->m_connectAddressType = 0;
        setup->m_connectAddress.m_host.setHostAddress("10.0.0.8");
        setup->m_connectAddress.m_port = 5060;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        if (c.callCompletion)
        {
            setup->m_ccsCallMarker = 1;
            setParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER);
        }
        // The process core's steps for a new SETUP, then the SETUP itself.
        ASSERT_EQ(ctx->sipPrepareClientsideCallContextInterfaces(setup.get()), 0);
        aliasList byId;
        byId.m_epId = epId;
        XLA::XlaEpInfoReplyMsg reply{};
        EXPECT_EQ(getEpstateFromXLA(&byId, reply, nullptr, false), 0);
        ASSERT_EQ(ctx->sipUpdateClientsideCallContext(setup.get(), reply), 0);
        drain();
        VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                             static_cast<int32_t>(setup->sendLength()), setup.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUP, &platform), 0);
        ASSERT_EQ(appl.dialogList().count(), 1);
        cSipDialogBase* dialog = appl.dialogList().first();
        EXPECT_FALSE(dialog->flag(DLG_PSAP_CANCEL));

        appl.sipCancelContact(dialog, false, UCE_RELEASE_REASON_NONE, false, static_cast<eRedirectingReason>(0));
        EXPECT_EQ(dialog->flag(DLG_PSAP_CANCEL), c.marked);
        engineMessagesSoFar();

        ctx->sipVytTmCancelTimer(true);
        while (cSipDialogBase* d = appl.dialogList().first())
            appl.removeDialogFromListAndFree(d);
        appl.sipFreeAppl(false, false);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        ctx->setSipAppl(nullptr);
    }
}
