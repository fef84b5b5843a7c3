// The reserve request that names a call's own peer: on a keyset line, while
// a device of the line takes the call over with Replaces, the reservation
// names that device (the line holds its dialog), in its location domain;
// otherwise the call's own dialog. A peer known by a host name is named by
// its address. A device's plain hold re-INVITE updates the line call's
// reservation through the keyset application.
#include "FqdnRes.h"
#include "RmMsg.h"
#include "UceBaseMsg.h"
#include "sipEventData.h"
#include "sipTestRecord.h"
#include "RmRequests.h"
#include "cSdpNegotiator.h"
#include "sipCmnFqdnUtils.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipRmRequest.h"
#include "sipStateTestFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kPeerOffer = "v=0\r\no=- 7 1 IN IP4 10.0.0.3\r\ns=-\r\nc=IN IP4 10.0.0.3\r\nt=0 0\r\n"
                                   "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

class cRmKeysetTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void SetUp() override { RM::setBandwidthManagerName(kEngine); }
    void TearDown() override
    {
        RM::setBandwidthManagerName("bwguard");
        cSipStateTest::TearDown();
    }
    // The update requests the bandwidth manager got so far (and the ids of
    // the engine messages that came with them into engine, when given).
    static std::vector<cUpdateResourceRequest> updates(std::vector<int32_t>* engine = nullptr)
    {
        static constexpr int32_t kMarker = 0x7A5C0004;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        std::vector<cUpdateResourceRequest> out;
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type == SRS_RM_UPDATE_RESOURCE_REQUEST)
            {
                cUpdateResourceRequest u;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), u));
                out.push_back(std::move(u));
            }
            else if (engine != nullptr && m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
                engine->push_back(m.messageId());
        return out;
    }
    // The reserve requests the bandwidth manager got so far.
    static std::vector<cReserveResourceRequest> reserves()
    {
        static constexpr int32_t kMarker = 0x7A5C0003;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        std::vector<cReserveResourceRequest> out;
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type == SRS_RM_RESERVE_RESOURCE_REQUEST)
            {
                cReserveResourceRequest r;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), r));
                out.push_back(std::move(r));
            }
        return out;
    }
};

TEST_F(cRmKeysetTest, TheOwnPeersReserveNamesTheKeysetTakeoverDevice)
{
    int rc = 0;
    const char* const key = "7090";
    cSipLineApp* line = cSipShmData::getNewLineApp(key, rc);
    ASSERT_NE(line, nullptr) << rc;
    ::new (line) cSipLineApp();
    line->setKey(key);
    cSipShmData::insertLineAppList(line, rc);
    cSipKeysetLineCall* call = cSipShmData::getNewKeysetLine(rc);
    ASSERT_NE(call, nullptr) << rc;
    ::new (call) cSipKeysetLineCall();
    call->setKey("rm-keyset-own@t");
    cSipShmData::insertKeysetLineCallList(call, rc);
    call->m_lineApp = line->getIndex();
    // The dialogs of the held device and of the device taking the call over.
    auto storedDialog = [&](const char* dialogKey, const char* user, const char* host, const char* domain) {
        cSipDialogBase* d = cSipShmData::getNewDialog(dialogKey, nullptr, rc);
        EXPECT_NE(d, nullptr) << rc;
        if (d == nullptr)
            return d;
        ::new (d) cSipDialogBase();
        d->setKey(dialogKey);
        cSipShmData::insertDialogList(d, rc);
        d->setRemoteUri(user, host, 5060);
        d->setRemoteTarget(std::string("sip:") + user + "@" + host + ":5060");
        std::strcpy(d->m_locationDomain, domain);
        return d;
    };
    cSipDialogBase* held = storedDialog("rm-keyset-held@t:k0", "2002", "10.0.0.2", "site-b");
    cSipDialogBase* taking = storedDialog("rm-keyset-take@t:k1", "2003", "10.0.0.3", "site-c");
    ASSERT_TRUE(held != nullptr && taking != nullptr);

    const std::string id = "rm-keyset-own@s";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->setIsRmActiveInCall();
    ctx->setApplKind(SIP_APPL_KEYSET_LINE);
    ctx->setSipAppl(call);
    ctx->setApplicationDialog(held);
    ASSERT_EQ(ctx->getApplicationDialog(), held);
    auto offer = std::make_unique<cSdpNegotiator>();
    offer->clear();
    ASSERT_EQ(offer->sdpParse(kPeerOffer, 0), 0);
    struct sCase
    {
        const char* name;
        int32_t replacesDialog;
        const char* dn;
        const char* host;
        const char* domain;
    } const cases[] = {
        {"takeover under way", taking->getIndex(), "2003", "10.0.0.3", "site-c"},
        {"no takeover", -1, "2002", "10.0.0.2", "site-b"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        line->m_replacesDialog = c.replacesDialog;
        reserves();
        EXPECT_TRUE(sipRmSendIncomingReserve(ctx, offer.get(), sRmRequestFlag{}, "test"));
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        const std::vector<cReserveResourceRequest> sent = reserves();
        ASSERT_EQ(sent.size(), 1u);
        const cReserveResourceRequest& r = sent[0];
        EXPECT_EQ(r.m_leg, eRmIncoming);
        EXPECT_EQ(r.m_dn, c.dn);
        ASSERT_EQ(r.endpoints().size(), 1u);
        EXPECT_EQ(r.endpoints()[0].m_host, c.host);
        EXPECT_EQ(r.endpoints()[0].m_locationDomain, c.domain);
    }
    line->m_replacesDialog = -1;
    ctx->setSipAppl(&m_appl);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    ctx->setApplicationDialog(nullptr);
    ctx->sipVytTmCancelTimer(true);
    ctx->sipPerformCleanup(false, true, true);
    cSipShmData::freeDialog(held);
    cSipShmData::freeDialog(taking);
    cSipShmData::freeKeysetLineCallByKey(call->getKey());
}

// The peer's host as the reservation names it: an address as it stands, a
// host name by the address it resolves to (the resolver here a stand-in
// that knows one name).
TEST_F(cRmKeysetTest, TheOwnPeersHostNameIsReservedByItsAddress)
{
    ASSERT_TRUE(FQDNRES::CachedTbl::create(false));
    FQDNRES::setResolver([](const std::string& name, std::vector<std::string>& addresses) {
        if (name != "phone7.example")
            return 1;
        addresses.push_back("10.0.0.7");
        return 0;
    });
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::getNewDialog("rm-own-name@t:n1", nullptr, rc);
    ASSERT_NE(dialog, nullptr) << rc;
    ::new (dialog) cSipDialogBase();
    dialog->setKey("rm-own-name@t:n1");
    cSipShmData::insertDialogList(dialog, rc);
    const std::string id = "rm-own-name@s";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->setIsRmActiveInCall();
    ctx->setApplicationDialog(dialog);
    auto offer = std::make_unique<cSdpNegotiator>();
    offer->clear();
    ASSERT_EQ(offer->sdpParse(kPeerOffer, 0), 0);
    struct sCase
    {
        const char* target;
        const char* host;
    } const cases[] = {
        {"sip:2007@10.0.0.8:5060", "10.0.0.8"},
        {"sip:2007@phone7.example:5060", "10.0.0.7"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.target);
        dialog->setRemoteUri("2007", "10.0.0.8", 5060);
        dialog->setRemoteTarget(c.target);
        reserves();
        EXPECT_TRUE(sipRmSendIncomingReserve(ctx, offer.get(), sRmRequestFlag{}, "test"));
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        const std::vector<cReserveResourceRequest> sent = reserves();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].endpoints().size(), 1u);
        EXPECT_EQ(sent[0].endpoints()[0].m_host, c.host);
        EXPECT_EQ(sent[0].m_hostNames, 0);
    }
    ctx->setApplicationDialog(nullptr);
    ctx->sipVytTmCancelTimer(true);
    ctx->sipPerformCleanup(false, true, true);
    cSipShmData::freeDialog(dialog);
    dropFqdnFromMap("phone7.example");
    FQDNRES::setResolver(nullptr);
    FQDNRES::CachedTbl::detach();
}
// A device of a keyset line puts the line's answered call on hold with a
// plain re-INVITE (no Replaces): the keyset application hands it to the
// call, whose reservation is updated with the device's hold offer before
// the engine hears of the change; the manager's grant lets the MEDIAINFO
// go on, a refusal answers the re-INVITE and the call keeps its media.
TEST_F(cRmKeysetTest, ADevicesHoldReInviteUpdatesTheLineCallsReservation)
{
    constexpr const char* kHoldOffer = "v=0\r\no=- 7 2 IN IP4 10.0.0.3\r\ns=-\r\nc=IN IP4 10.0.0.3\r\nt=0 0\r\n"
                                       "m=audio 4000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n";
    struct sRow
    {
        const char* name;
        int32_t answer;
        bool mediaInfo;  // the change goes on to the engine
    };
    const sRow rows[] = {
        {"granted", eRmOk, true},
        {"refused for want of room", eRmInsufficientResources, false},
    };
    sipControl.m_resourceMgmtEnabled = true;
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ++n;
        int rc = 0;
        const std::string lineKey = "7091-" + std::to_string(n);
        cSipLineApp* line = cSipShmData::getNewLineApp(lineKey.c_str(), rc);
        ASSERT_NE(line, nullptr) << rc;
        ::new (line) cSipLineApp();
        line->setKey(lineKey.c_str());
        cSipShmData::insertLineAppList(line, rc);
        const std::string id = "rm-keyset-hold-" + std::to_string(n) + "@s";
        cSipKeysetLineCall* call = cSipShmData::getNewKeysetLine(rc);
        ASSERT_NE(call, nullptr) << rc;
        ::new (call) cSipKeysetLineCall();
        call->setKey(id.c_str());
        cSipShmData::insertKeysetLineCallList(call, rc);
        call->m_lineApp = line->getIndex();
        // The device that answered the line's call: its confirmed dialog.
        const std::string dialogKey = id + ":k1";
        cSipDialogBase* device = cSipShmData::getNewDialog(dialogKey.c_str(), nullptr, rc);
        ASSERT_NE(device, nullptr) << rc;
        ::new (device) cSipDialogBase();
        device->setKey(dialogKey.c_str());
        cSipShmData::insertDialogList(device, rc);
        device->setRemoteUri("2003", "10.0.0.3", 5060);
        device->setRemoteTarget("sip:2003@10.0.0.3:5060");
        device->setDialogState(DIALOG_CONFIRMED);
        device->m_parent.Set(call);
        call->sipAddDialogToList(device);
        call->setActiveDialog(device);

        // The answered, metered call of the line, the device's first offer
        // as its network SDP.
        sipControl.m_resourceMgmtEnabled = false;
        cSipContext* ctx = completedCall(id);
        sipControl.m_resourceMgmtEnabled = true;
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(SIP_APPL_KEYSET_LINE);
        ctx->setSipAppl(call);
        call->setCallContext(ctx);
        call->setCallState(APPL_CALL_ACTIVE);
        ctx->setApplicationDialog(device);
        ctx->setIsRmActiveInCall();
        ctx->m_rmReservationId = rmIdOf(100);
        cSdpNegotiator first;
        first.clear();
        ASSERT_EQ(first.sdpParse(kPeerOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&first);
        updates();

        // The device's hold, as the dialog hands it to the application.
        const std::string text = "INVITE sip:7091@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.3:5060;branch=z9hG4bK-hold" + std::to_string(n) + "\r\n"
                                 "From: <sip:2003@10.0.0.3>;tag=d1\r\nTo: <sip:7091@10.0.0.1>;tag=k1\r\n"
                                 "Call-ID: " + id + "\r\nCSeq: 2 INVITE\r\nContact: <sip:2003@10.0.0.3:5060>\r\n"
                                 "Max-Forwards: 70\r\nContent-Type: application/sdp\r\n"
                                 "Content-Length: " + std::to_string(std::strlen(kHoldOffer)) + "\r\n\r\n" +
                                 kHoldOffer;
        auto rec = siptest::parsedRecord(text);
        attachSdp(*rec, kHoldOffer);
        sSipEventData data;
        data.m_msg = rec.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_sourceHandler = device;
        event.m_data = &data;
        EXPECT_EQ(call->postProcessReInvite(event), 0);

        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
        std::vector<int32_t> engine;
        const std::vector<cUpdateResourceRequest> sent = updates(&engine);
        EXPECT_EQ(engine, std::vector<int32_t>{}) << "no MEDIAINFO before the manager's answer";
        ASSERT_EQ(sent.size(), 1u);
        const cUpdateResourceRequest& u = sent[0];
        EXPECT_EQ(u.m_reservationId.m_word[0], 100u);
        EXPECT_EQ(u.m_leg, eRmIncoming);
        EXPECT_EQ(u.m_sdpType, eRmSdpOffer);
        ASSERT_NE(u.getSdp(), nullptr);
        char* oLine = nullptr;
        int length = 0;
        u.getSdp()->getOLine(oLine, length);
        EXPECT_STREQ(oLine, "o=- 7 2 IN IP4 10.0.0.3");
        delete[] oLine;
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        EXPECT_TRUE(ctx->isRmAwaitingSdpAnswer()) << "an offer was told";

        // The manager's answer as its library encodes it.
        cUpdateResourceResponse a;
        a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
        a.m_reservationId = rmIdOf(100);
        a.m_responseCode = static_cast<eRmResponseCode>(row.answer);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        VytComMsg_t msg{SRS_RM_UPDATE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()),
                        bytes.data()};
        EXPECT_EQ(run(ctx, SIP_RM_UPDATE_RESPONSE, &msg), 0);
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        engine.clear();
        EXPECT_TRUE(updates(&engine).empty());
        EXPECT_EQ(engine, row.mediaInfo ? std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO} : std::vector<int32_t>{});
        EXPECT_EQ(ctx->getCallState(), row.mediaInfo ? static_cast<int32_t>(eMediaModify) : eCompleted);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);

        ctx->m_rmReservationId = uRmId{};
        ctx->setSipAppl(&m_appl);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        ctx->setApplicationDialog(nullptr);
        ctx->sipVytTmCancelTimer(true);
        ctx->sipPerformCleanup(false, true, true);
        m_appl.m_out.clear();
        call->removeDialogFromListAndFree(device);
        cSipShmData::freeKeysetLineCallByKey(call->getKey());
    }
    sipControl.m_resourceMgmtEnabled = false;
}
} // namespace
