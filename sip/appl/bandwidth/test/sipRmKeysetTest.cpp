// The reserve request that names a call's own peer: on a keyset line, while
// a device of the line takes the call over with Replaces, the reservation
// names that device (the line holds its dialog), in its location domain;
// otherwise the call's own dialog. A peer known by a host name is named by
// its address.
#include "FqdnRes.h"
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
} // namespace
