// An incoming INVITE through the call state table: the SETUP to the call
// engine and its supervision, refusals, and INVITEs that cross an own one.
#include "OpRtt.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMsgValidate.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipCallSetupMethods.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessageDelete.h"
#include "sipUceMediaModInterface.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipXlaInterface.h"
#include "VytTestDirs.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
std::unique_ptr<sip_msg_struct_t> invite(const std::string& callId, const std::string& branch,
                                         const std::string& caller = "2002", const std::string& extra = "")
{
    const std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=" + branch + "\r\n"
                             "From: <sip:" + caller + "@10.0.0.2>;tag=f1\r\n"
                             "To: <sip:2001@10.0.0.1>\r\n"
                             "Call-ID: " + callId + "\r\n"
                             "CSeq: 1 INVITE\r\n"
                             "Contact: <sip:" + caller + "@10.0.0.2:5060>\r\n"
                             "Max-Forwards: 70\r\n" + extra +
                             "Content-Length: 0\r\n\r\n";
    return siptest::parsedRecord(text);
}

class cSetupTest : public cSipStateTest
{
protected:
    // Runs a new call's INVITE (from 2002, with the extra header lines)
    // through the state table, with dialog as the call's dialog and the
    // INVITE's transaction in place as the dialog layer leaves them: the
    // first engine message after it is in m. Null (and a failed check) when
    // no call could be had or the engine heard nothing.
    cSipContext* runInvite(const std::string& id, const std::string& branch, cSipDialogBase& dialog, sEngineMsg& m,
                           const std::string& extra = "")
    {
        cSipContext* ctx = newCall(id);
        EXPECT_NE(ctx, nullptr);
        if (ctx == nullptr)
            return nullptr;
        auto rec = invite(id, branch, "2002", extra);
        ctx->setApplicationDialog(&dialog);
        sInvitePath path(ctx, dialog, rec.get(), branch.c_str(), "<sip:2002@10.0.0.2:5060>");
        EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 0);
        const bool heard = receive(m, 10000);
        EXPECT_TRUE(heard) << "nothing reached the engine";
        return heard ? ctx : nullptr;
    }
    // A SETUP message as the engine reads it.
    static std::unique_ptr<cUceSetup> setupOf(const sEngineMsg& m)
    {
        auto setup = std::make_unique<cUceSetup>();
        std::memcpy(static_cast<void*>(setup.get()), m.body.data(), std::min(m.body.size(), sizeof *setup));
        return setup;
    }
    // The engine's next message, which must be a SETUP, as the engine reads
    // it; null (and a failed check) when nothing or something else came.
    static std::unique_ptr<cUceSetup> nextSetup()
    {
        sEngineMsg m;
        const bool heard = receive(m, 10000);
        EXPECT_TRUE(heard) << "nothing reached the engine";
        if (!heard)
            return nullptr;
        EXPECT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
        return m.messageId() == UCE_MSGTYPE_SETUP ? setupOf(m) : nullptr;
    }
};

} // namespace

// The SETUP a new call keeps is the received record's own text: lent while
// the handling runs, the call's once it ends, the record's again when the
// call gave it up (or lost its pointers) meanwhile; a call with a SETUP
// already and a loan inside another one keep what they had.
TEST_F(cSetupTest, TheReceivedSetupIsKeptByTheCallWithoutACopy)
{
    enum eDuring
    {
        kNothing,
        kFreed,      // a failed set-up's clean-up
        kCleared,    // the call's process-local pointers cleared
        kNested,     // another call's SETUP handled inside this handling
    };
    struct sCase
    {
        const char* name;
        bool keepsOne;  // the call keeps a SETUP already (a malloc copy)
        eDuring during;
        bool callKeeps;  // the call keeps the record's text at the end
    };
    const sCase cases[] = {
        {"kept by the call", false, kNothing, true},
        {"given up while handled", false, kFreed, false},
        {"pointers cleared while handled", false, kCleared, false},
        {"inner loan copies", false, kNested, true},
        {"call keeps one already", true, kNothing, false},
    };
    cUceSetup setup;
    setup.m_accountAuth = 4711;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "kept" + std::to_string(n++) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        VytComMsg_t earlier{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceSetup::kFixedLength),
                            &setup};
        if (c.keepsOne)
            ctx->m_VytComMsgPtr = copyVytComMsg_t(&earlier);
        VytComMsg_t* before = ctx->m_VytComMsgPtr;
        auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&setup), cUceSetup::kFixedLength, 0, false);
        char* text = rec->pMsg;
        ASSERT_NE(text, nullptr);
        {
            const cSipKeptSetupLoan loan(*ctx, *rec);
            EXPECT_EQ(loan.kept(), !c.keepsOne);
            if (!c.keepsOne)
            {
                ASSERT_NE(ctx->m_VytComMsgPtr, nullptr);
                EXPECT_EQ(ctx->m_VytComMsgPtr->data, text);
            }
            if (c.during == kFreed)
                sipFreeStoredPlatformMsg(ctx);
            else if (c.during == kCleared)
                ctx->clearHeapPtrs();
            else if (c.during == kNested)
            {
                cSipContext* inner = newCall(id + "-inner");
                ASSERT_NE(inner, nullptr);
                auto* innerRec =
                    new sip_msg_struct_t(reinterpret_cast<const char*>(&setup), cUceSetup::kFixedLength, 0, false);
                char* innerText = innerRec->pMsg;
                {
                    const cSipKeptSetupLoan innerLoan(*inner, *innerRec);
                    EXPECT_FALSE(innerLoan.kept());
                    inner->m_VytComMsgPtr = copyVytComMsg_t(&earlier);
                }
                EXPECT_EQ(innerRec->pMsg, innerText);
                sipFreeStoredPlatformMsg(inner);
                delete innerRec;
            }
        }
        // The record frees what it still holds; the call what it keeps.
        EXPECT_EQ(rec->pMsg == nullptr, c.callKeeps);
        delete rec;
        if (c.callKeeps)
        {
            ASSERT_NE(ctx->m_VytComMsgPtr, nullptr);
            EXPECT_EQ(ctx->m_VytComMsgPtr->data, text);
            EXPECT_EQ(ctx->m_VytComMsgPtr->length, static_cast<int32_t>(cUceSetup::kFixedLength));
            EXPECT_EQ(std::memcmp(ctx->m_VytComMsgPtr->data, &setup, cUceSetup::kFixedLength), 0);
        }
        else if (c.keepsOne)
            EXPECT_EQ(ctx->m_VytComMsgPtr, before);
        else
            EXPECT_EQ(ctx->m_VytComMsgPtr, nullptr);
        sipFreeStoredPlatformMsg(ctx);
        EXPECT_EQ(ctx->m_VytComMsgPtr, nullptr);
        // A copy kept later (a retry's) is freed as a copy.
        ctx->m_VytComMsgPtr = copyVytComMsg_t(&earlier);
        sipFreeStoredPlatformMsg(ctx);
        EXPECT_EQ(ctx->m_VytComMsgPtr, nullptr);
    }
}

TEST_F(cSetupTest, InviteSendsTheSetupUnderSupervision)
{
    for (bool transparency : {false, true})
    {
        SCOPED_TRACE(transparency);
        sipControl.m_sipTransActive = transparency;
        const std::string id = std::string("invite") + (transparency ? "1" : "0") + "@s";
        cSipDialogBase dialog;
        sEngineMsg m;
        cSipContext* ctx = runInvite(id, "z9hG4bK-in1", dialog, m);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
        // The engine takes the SETUP only when its tunnelled data is all
        // there: the length sent covers what the PDU-length field says.
        uint32_t pduLength = 0;
        std::memcpy(&pduLength, m.body.data() + cUceSetup::kPduLengthOffset, sizeof pduLength);
        EXPECT_GT(pduLength, cUcePduInfo::kHeaderSize) << "the SETUP carries items";
        EXPECT_EQ(m.body.size(), transparency ? 15920u : ucePduMsgSendLength(cUceSetup::kFixedLength, pduLength));
        EXPECT_EQ(uceValidateSetup(m.body.data(), static_cast<uint32_t>(m.body.size())), UCE_MSG_OK);
        // The caller's account authorisation from its translation data.
        int32_t accountAuth = 0;
        std::memcpy(&accountAuth, m.body.data() + offsetof(cUceSetup, m_accountAuth), sizeof accountAuth);
        EXPECT_EQ(accountAuth, 1);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_SETUP);
        EXPECT_EQ(ctx->getUaType(), UA_SERVER);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_SETUPACK), 0);
        ctx->setApplicationDialog(nullptr);
    }
    sipControl.m_sipTransActive = false;
}

// The SETUP tells the engine whether the caller takes Replaces: named in
// Supported or in Require, and not otherwise.
TEST_F(cSetupTest, InviteTellsTheEngineWhetherTheCallerTakesReplaces)
{
    const struct
    {
        const char* header;
        uint8_t supported;
    } cases[] = {
        {"Supported: timer, replaces\r\n", 1},
        {"Require: replaces\r\n", 1},
        {"Supported: timer\r\n", 0},
        {"", 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        const std::string id = "replaces" + std::to_string(n++) + "@s";
        cSipDialogBase dialog;
        sEngineMsg m;
        cSipContext* ctx = runInvite(id, "z9hG4bK-rp" + std::to_string(n), dialog, m, c.header);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
        EXPECT_EQ(static_cast<uint8_t>(m.body[offsetof(cUceSetup, m_replacesSupported)]), c.supported);
        ctx->setApplicationDialog(nullptr);
    }
}

// Routed through an emergency services routing proxy, the SETUP names the
// caller by the URI of the INVITE's dialog (no P-Asserted-Identity here).
TEST_F(cSetupTest, InviteNamesItsDialogsCallerToTheEmergencyRouting)
{
    sipCmnControl.setE911mode(E911_ESRP_1);
    struct sModeBack
    {
        ~sModeBack() { sipCmnControl.setE911mode(E911_ENTERPRISE); }
    } modeBack;
    cSipDialogBase dialog;
    const std::string remote = "sip:2002@10.0.0.2";
    dialog.setRemoteUri(remote.c_str(), remote.size());
    sEngineMsg m;
    cSipContext* ctx = runInvite("esrpcaller@s", "z9hG4bK-esrp", dialog, m);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
    const auto setup = setupOf(m);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_ESRP_CALLER_URI));
    EXPECT_STREQ(setup->m_ng911Data.m_callerUri, remote.c_str());
    ctx->setApplicationDialog(nullptr);
}

// The endpoints on the INVITE's path cannot be checked without the caller's
// Contact host or the INVITE's transaction: the continuation fails, although
// the SETUP has gone and its supervision runs.
TEST_F(cSetupTest, InviteWhosePathCannotBeCheckedFailsAfterItsSetupWent)
{
    struct sCase
    {
        const char* name;
        const char* contact;
        bool transaction;
        int result;
    };
    const sCase cases[] = {
        {"checked", "<sip:2002@10.0.0.2:5060>", true, 0},
        {"no Contact host", "", true, 1},
        {"no INVITE transaction", "<sip:2002@10.0.0.2:5060>", false, 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("path-") + c.name + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        auto rec = invite(id, "z9hG4bK-path");
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        std::optional<sInvitePath> path;
        if (c.transaction)
        {
            path.emplace(ctx, dialog, rec.get(), "z9hG4bK-path", c.contact);
        }
        else
        {
            ASSERT_TRUE(dialog.setRemoteTarget(c.contact));
            rec->m_eventHandler = &dialog;
        }
        EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), c.result);
        sEngineMsg m;
        ASSERT_TRUE(receive(m, 10000));
        EXPECT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_SETUPACK), 0);
        path.reset();
        ctx->setApplicationDialog(nullptr);
    }
}

TEST_F(cSetupTest, InviteNotesItsOfferAndTheRepresentativeEndpoint)
{
    struct sCase
    {
        const char* name;
        bool withSdp;
        int32_t represEpId;  // -1 none
        uint32_t offerAnswer;
        uint32_t offerExpected;
        bool noResourceManager;  // call admission control off for the call
    };
    const sCase cases[] = {
        // The engine's answer is awaited for the INVITE's offer.
        {"offer", true, -1, 2, 0, false},
        // Without an offer the engine's SDP will be the offer.
        {"no offer", false, 812, 0, 1, false},
        // Without a bandwidth manager the engine hears this side holds no
        // reservation.
        {"no resource manager", true, -1, 2, 0, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("oa-") + c.name + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        ctx->m_rmRepresentativeEpId = c.represEpId;
        ctx->m_bits.m_rmNoResourceManagement = c.noResourceManager ? 1 : 0;
        auto rec = invite(id, "z9hG4bK-oa1");
        sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-oa1", "<sip:2002@10.0.0.2:5060>");
        if (c.withSdp)
            attachSdp(*rec, "v=0\r\no=- 7 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                            "m=audio 5000 RTP/AVP 0\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        const auto setup = nextSetup();
        ASSERT_NE(setup, nullptr);
        if (c.represEpId != -1)
        {
            EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
            EXPECT_EQ(setup->m_associatedEpid, c.represEpId);
        }
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
                      (setup->m_setupOptionBits & UCE_SETUP_BITS_RM_NO_RESERVATION_ID_A) != 0,
                  c.noResourceManager);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswer);
        EXPECT_EQ(ctx->m_bits.m_offerExpected, c.offerExpected);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        ctx->setApplicationDialog(nullptr);
    }
}

// The state of the INVITE's sending endpoint, looked up by the hosts of the
// INVITE (here its From host, as the bottom Via names another host than the
// request URI): the media attribute is the sending endpoint's when that is
// another endpoint than the caller's, else the caller's; the codec-
// restriction override is the caller's.
TEST_F(cSetupTest, InviteNotesTheSendingEndpointsMediaAttribute)
{
    constexpr int32_t kCaller = 2003;
    constexpr int32_t kGateway = 3300;
    const int32_t media = static_cast<int32_t>(SIP_EP_ATTR3_MEDIA_REDIRECT);
    const int32_t codecs = static_cast<int32_t>(SIP_EP_ATTR3_OVERRIDE_CODEC_RESTRICTIONS);
    struct sCase
    {
        const char* name;
        int32_t callerAttrs3;
        std::optional<int32_t> gatewayAttrs3;  // the endpoint of the sender's host; none when absent
        bool mediaAfter;
        bool overrideAfter;
    };
    const sCase cases[] = {
        {"the sending gateway's attribute", 0, media, true, false},
        {"the caller's attribute, no endpoint of the host", media, std::nullopt, true, false},
        {"a sending gateway without it wins over the caller", media, 0, false, false},
        {"neither", 0, 0, false, false},
        {"the caller's codec override, not the gateway's", codecs, media, true, true},
        {"a gateway's codec override is not taken", 0, codecs, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::xlaRemoveEndpoint(kGateway);
        XLA::Endpoint caller;
        caller.m_epId = kCaller;
        caller.m_data.m_accountAuth = 1;
        caller.m_data.m_attributes3 = static_cast<uint32_t>(c.callerAttrs3);
        caller.m_data.setPublicNumber(std::to_string(kCaller));
        ASSERT_EQ(XLA::xlaProvisionEndpoint(caller), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(std::to_string(kCaller), XLA::XLA_ALIAS_KIND_NAME, kCaller), 0);
        if (c.gatewayAttrs3)
        {
            XLA::Endpoint gateway;
            gateway.m_epId = kGateway;
            gateway.m_data.m_attributes3 = static_cast<uint32_t>(*c.gatewayAttrs3);
            ASSERT_EQ(XLA::xlaProvisionEndpoint(gateway), 0);
            ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.2", XLA::XLA_ALIAS_KIND_NAME, kGateway), 0);
        }
        const std::string id = "sender" + std::to_string(&c - cases) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        // What an earlier call left in the context does not stay.
        ctx->m_localBits = c.mediaAfter ? 0 : CTXL_EP_MEDIA_ATTR;
        ctx->m_bits.m_xlaEpAttrOverrideIrmCodecRestriction = c.overrideAfter ? 0 : 1;
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        auto rec = invite(id, "z9hG4bK-ep1", std::to_string(kCaller));
        sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-ep1", "<sip:2003@10.0.0.2:5060>");
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        EXPECT_EQ(ctx->localBit(CTXL_EP_MEDIA_ATTR), c.mediaAfter);
        EXPECT_EQ(ctx->m_bits.m_xlaEpAttrOverrideIrmCodecRestriction != 0, c.overrideAfter);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        ctx->setApplicationDialog(nullptr);
    }
    XLA::xlaRemoveEndpoint(kGateway);
    XLA::xlaRemoveEndpoint(kCaller);
}

// An incoming INVITE counts the call on its calling endpoint: a subscriber
// on its own record (under the key the call keeps, which the call's end
// takes it off), another endpoint on its host's counters. At the limit the
// INVITE still goes on; a host at its limit is told to the engine in the
// SETUP.
struct sTimerAppl : cRecordingAppl
{
    bool isSessionTimerEnable() const override { return true; }
};

TEST_F(cSetupTest, InviteCountsTheCallOnItsCallingEndpoint)
{
    struct sCase
    {
        const char* name;
        bool subscriber;
        int32_t maxSessions;
        int callsBefore;     // sessions counted before this INVITE
        int countAfter;      // the subscriber's voice sessions, or the host's originating total
        bool stateSet;       // the call keeps a multiple-session count
        bool setupMarked;    // the SETUP says the limit was reached
    };
    const sCase cases[] = {
        {"subscriber, no limit", true, 0, 0, 1, true, false},
        {"subscriber below its limit", true, 2, 1, 2, true, false},
        {"subscriber at its limit", true, 1, 1, 1, false, false},
        {"host below its limit", false, 2, 1, 2, true, false},
        {"host at its limit", false, 1, 1, 2, false, true},
    };
    // The endpoint of the host, as which another switch's INVITE is known.
    constexpr int32_t kHostEp = 3400;
    XLA::Endpoint hostEp;
    hostEp.m_epId = kHostEp;
    hostEp.m_data.m_accountAuth = 1;
    sTimerAppl appl;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.subscriber)
            XLA::xlaRemoveEndpoint(kHostEp);
        else
        {
            ASSERT_EQ(XLA::xlaProvisionEndpoint(hostEp), 0);
            ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.2", XLA::XLA_ALIAS_KIND_NAME, kHostEp), 0);
        }
        const std::string tag = std::to_string(n++);
        const std::string user = "2002";
        const std::string host = "10.0.0.2:5060";
        cSipCallStore& store = sipCallStore();
        // The other calls of the endpoint.
        std::vector<cSipContext*> others;
        for (int i = 0; i < c.callsBefore; ++i)
        {
            cSipContext* other = newCall("other" + tag + "-" + std::to_string(i) + "@s");
            ASSERT_NE(other, nullptr);
            if (c.subscriber)
            {
                cUagateEndPointInfo* rec = store.findEndPoint(user.c_str());
                if (rec == nullptr)
                    rec = store.createEndPoint(user.c_str());
                ASSERT_NE(rec, nullptr);
                ASSERT_EQ(rec->addSession(other, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
            }
            else
                cUagateEndPointInfo::incrementHostOrigSessionCount(host);
            others.push_back(other);
        }
        const std::string id = "count" + tag + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        ctx->setSessionLimits(c.maxSessions, 0, 0);
        ctx->setSipAppl(&appl);
        cSipDialogBase dialog;
        dialog.setRemoteUri("2002", "10.0.0.2", 5060);
        ctx->setApplicationDialog(&dialog);
        auto rec = invite(id, "z9hG4bK-cnt" + tag);
        sInvitePath path(ctx, dialog, rec.get(), ("z9hG4bK-cnt" + tag).c_str(), "<sip:2002@10.0.0.2:5060>");
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        const auto setup = nextSetup();
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
                      (setup->m_setupOptionBits & UCE_SETUP_BITS_SESSION_LIMIT_REACHED) != 0,
                  c.setupMarked);
        EXPECT_EQ(ctx->m_bits.m_multipleSessionState != 0, c.stateSet);
        const cUagateEndPointInfo* counted = store.findEndPoint(user.c_str());
        if (c.subscriber)
        {
            ASSERT_NE(counted, nullptr);
            EXPECT_EQ(counted->getSessionCount(SIP_EP_SESSION_VOICE), c.countAfter);
        }
        else
        {
            EXPECT_EQ(counted, nullptr) << "a host's call makes no endpoint record";
            EXPECT_EQ(cUagateEndPointInfo::getHostOrigSessionCount(host), c.countAfter);
        }
        // The call's end takes it off what it counted on.
        ctx->setCallState(eTerminated, true);
        if (c.subscriber)
        {
            const cUagateEndPointInfo* after = store.findEndPoint(user.c_str());
            EXPECT_EQ(after != nullptr ? after->getSessionCount(SIP_EP_SESSION_VOICE) : 0, c.callsBefore);
        }
        else
        {
            EXPECT_EQ(cUagateEndPointInfo::getHostOrigSessionCount(host), c.callsBefore > 0 ? c.callsBefore : -1);
        }
        ctx->setApplicationDialog(nullptr);
        ctx->setSipAppl(nullptr);
        // The other calls go as well.
        for (cSipContext* other : others)
        {
            if (c.subscriber)
            {
                if (cUagateEndPointInfo* r = store.findEndPoint(user.c_str()))
                {
                    r->removeSession(other, cUagateEndPointInfo::getVoiceSessionCtxRange());
                    if (r->getSessionCount(SIP_EP_SESSION_ANY) == 0)
                        r->removeEpInfo(false);
                }
            }
            else
                cUagateEndPointInfo::decrementHostOrigSessionCount(host);
        }
        EXPECT_EQ(store.findEndPoint(user.c_str()), nullptr);
        EXPECT_EQ(store.findHost(host.c_str()), nullptr);
    }
    XLA::xlaRemoveEndpoint(kHostEp);
}

// An IM call of a subscriber at its limit whose endpoint supports session
// timers is answered 486 by the accounting and goes no further; without
// session timers it goes on, not entered on the record.
TEST_F(cSetupTest, AnImInviteBeyondItsLimitIsAnsweredBusyWhenTheEndpointTimesSessions)
{
    struct sCase
    {
        const char* name;
        bool timer;  // the INVITE supports session timers
        bool goesOn;
    };
    const sCase cases[] = {
        {"session timers", true, false},
        {"no session timers", false, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        cSipCallStore& store = sipCallStore();
        cSipContext* other = newCall("imother" + tag + "@s");
        ASSERT_NE(other, nullptr);
        cUagateEndPointInfo* rec = store.createEndPoint("2002");
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(rec->addSession(other, cUagateEndPointInfo::getIMSessionCtxRange()), 0);
        const std::string id = "im" + tag + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setSessionLimits(1, 0, 0);
        ctx->m_bits.m_imCall = 1;
        cSipDialogBase dialog;
        dialog.setRemoteUri("2002", "10.0.0.2", 5060);
        ctx->setApplicationDialog(&dialog);
        const std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-im" + tag + "\r\n"
                                 "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
                                 "To: <sip:2001@10.0.0.1>\r\n"
                                 "Call-ID: " + id + "\r\n"
                                 "CSeq: 1 INVITE\r\n"
                                 "Contact: <sip:2002@10.0.0.2:5060>\r\n" +
                                 std::string(c.timer ? "Supported: timer\r\n" : "") +
                                 "Max-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        auto invite = siptest::parsedRecord(text);
        sInvitePath path(ctx, dialog, invite.get(), ("z9hG4bK-im" + tag).c_str(), "<sip:2002@10.0.0.2:5060>");
        m_appl.m_out.clear();
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, invite.get()), c.goesOn ? 0 : 1);
        const bool busy = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(),
                                      [](const sApplOut& o) { return o.statusCode == 486; });
        EXPECT_EQ(busy, !c.goesOn);
        if (c.goesOn)
        {
            sEngineMsg m;
            ASSERT_TRUE(receive(m, 10000));
            EXPECT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
        }
        else
        {
            EXPECT_TRUE(engineMessagesSoFar().empty());
        }
        EXPECT_EQ(rec->getSessionCount(SIP_EP_SESSION_IM), 1);
        // The accounting's answer without restriction counts as done.
        EXPECT_EQ(ctx->m_bits.m_multipleSessionState != 0, c.goesOn);
        ctx->setApplicationDialog(nullptr);
        rec->removeSession(other, cUagateEndPointInfo::getIMSessionCtxRange());
        rec->removeEpInfo(false);
    }
}

// The public display of a subscriber's call is its P-Preferred-Identity when
// its endpoint asks for it: the SETUP carries it and marks the call external
// public. Without the attribute, the header or a subscriber endpoint there
// is none.
TEST_F(cSetupTest, InviteTakesTheSubscribersPreferredIdentityAsPublicDisplay)
{
    constexpr int32_t kCaller = 2004;
    struct sCase
    {
        const char* name;
        int32_t accountAuth;
        uint32_t attrs4;
        bool withPpi;
        bool shown;
    };
    const sCase cases[] = {
        {"attribute and header", 1, SIP_EP_ATTR4_PPI_PUBLIC_DISPLAY, true, true},
        {"no attribute", 1, 0, true, false},
        {"no header", 1, SIP_EP_ATTR4_PPI_PUBLIC_DISPLAY, false, false},
        {"not a subscriber", 2, SIP_EP_ATTR4_PPI_PUBLIC_DISPLAY, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::Endpoint caller;
        caller.m_epId = kCaller;
        caller.m_data.m_accountAuth = c.accountAuth;
        caller.m_data.m_attributes4 = c.attrs4;
        caller.m_data.setPublicNumber(std::to_string(kCaller));
        ASSERT_EQ(XLA::xlaProvisionEndpoint(caller), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias(std::to_string(kCaller), XLA::XLA_ALIAS_KIND_NAME, kCaller), 0);
        const std::string id = "ppi" + std::to_string(&c - cases) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        const std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-ppi\r\n"
                                 "From: <sip:2004@10.0.0.2>;tag=f1\r\n"
                                 "To: <sip:2001@10.0.0.1>\r\n"
                                 "Call-ID: " + id + "\r\n"
                                 "CSeq: 1 INVITE\r\n"
                                 "Contact: <sip:2004@10.0.0.2:5060>\r\n" +
                                 std::string(c.withPpi ? "P-Preferred-Identity: \"Front Desk\" <sip:4711@10.0.0.2>\r\n" : "") +
                                 "Max-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        auto rec = siptest::parsedRecord(text);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-ppi", "<sip:2004@10.0.0.2:5060>");
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        const auto setup = nextSetup();
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO), c.shown);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK) &&
                      (setup->m_classMarks.classmarks & kClassMarkExternalPublic) != 0,
                  c.shown);
        if (c.shown)
        {
            EXPECT_EQ(std::string(setup->m_publicDisplayInfo.m_numInfo.m_number.getDn()), "4711");
            EXPECT_STREQ(setup->m_publicDisplayInfo.m_nameInfo.m_name, "Front Desk");
        }
        ctx->setApplicationDialog(nullptr);
    }
    XLA::xlaRemoveEndpoint(kCaller);
}

// An INVITE of a sender the translation data does not know is answered 403
// and never reaches the engine.
TEST_F(cSetupTest, InviteOfAnUnknownSenderIsForbidden)
{
    cSipContext* ctx = newCall("stranger@s");
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase dialog;
    ctx->setApplicationDialog(&dialog);
    auto rec = invite("stranger@s", "z9hG4bK-in4", "7777");
    rec->m_eventHandler = &dialog;
    EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 1);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 403);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    ctx->setApplicationDialog(nullptr);
}

// The media security the INVITE's dialog is known to support, for each
// best-effort feature switched on: what the caller's offer uses; without an
// offer, what the caller's registered contact says. A feature switched off
// is left as the dialog had it.
TEST_F(cSetupTest, InviteNotesTheMediaSecurityItsCallerSupports)
{
    constexpr uint32_t kContactSdes = 1u << 16;
    constexpr uint32_t kContactMikey = 1u << 14;
    const std::string plain = "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 4000 RTP/AVP 0\r\n";
    const std::string sdes = "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                             "m=audio 4000 RTP/SAVP 0\r\n"
                             "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n";
    struct sCase
    {
        const char* name;
        bool sdesOn;          // best-effort SRTP with SDES switched on
        const std::string* offer;  // the INVITE's SDP, none when null
        uint32_t contactAttrs;     // of the caller's registered contact
        bool sdesBefore;           // the dialog's SDES support before
        bool sdesAfter;
        bool mikeyAfter;
    };
    const sCase cases[] = {
        {"offer with crypto", true, &sdes, 0, false, true, false},
        {"offer without crypto keeps what the dialog had", true, &plain, 0, true, true, false},
        {"no offer: the contact's support", true, nullptr, kContactSdes | kContactMikey, false, true, false},
        {"no offer: a contact without it clears it", true, nullptr, 0, true, false, false},
        {"feature off", false, &sdes, kContactSdes, false, false, false},
    };
    int binding = 700;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t epId = 3100 + static_cast<int32_t>(&c - cases);
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact xc;
        xc.m_bindingId = binding++;
        std::strcpy(xc.m_host, "10.0.0.2");
        std::strcpy(xc.m_contactUri, "sip:2002@10.0.0.2:5060");
        xc.m_port = 5060;
        xc.m_contactAttrs = c.contactAttrs;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, xc), 0);
        sipCmnControl.m_bestEffortSRTPSDES = c.sdesOn;
        const std::string id = std::string("srtp") + std::to_string(&c - cases) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        auto rec = invite(id, "z9hG4bK-srtp");
        rec->epId = epId;
        cSipDialogBase dialog;
        dialog.setFlag(DLG_CONTACT_SRTP_SDES, c.sdesBefore);
        // The caller's contact as the dialog took it from the INVITE.
        dialog.setContactHost("10.0.0.2", 8);
        dialog.m_contactPort = 5060;
        ctx->setApplicationDialog(&dialog);
        if (c.offer != nullptr)
        {
            cSdpNegotiator sdp;
            sdp.clear();
            ASSERT_EQ(sdp.sdpParse(c.offer->c_str(), 0), 0);
            ctx->sipUpdateNetworkSideSdp(&sdp);
        }
        sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-srtp", "<sip:2002@10.0.0.2:5060>");
        EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 0);
        EXPECT_EQ(dialog.flag(DLG_CONTACT_SRTP_SDES), c.sdesAfter);
        // MIKEY is switched off throughout: the contact's MIKEY bit is not
        // taken.
        EXPECT_EQ(dialog.flag(DLG_CONTACT_SRTP_MIKEY), c.mikeyAfter);
        ctx->setApplicationDialog(nullptr);
    }
    sipCmnControl.m_bestEffortSRTPSDES = false;
}

// An INVITE is taken only with the dialog that received it; without one
// (whatever dialog the call has) nothing is answered or sent on.
TEST_F(cSetupTest, InviteWithoutDialogIsNotSentOn)
{
    struct sCase
    {
        const char* name;
        bool callHasDialog;
    };
    const sCase cases[] = {
        {"no dialog at all", false},
        {"the call has a dialog, the INVITE names none", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("nodialog-") + (c.callHasDialog ? "call" : "none") + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase dialog;
        if (c.callHasDialog)
            ctx->setApplicationDialog(&dialog);
        auto rec = invite(id, "z9hG4bK-in2");
        m_appl.m_out.clear();
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-invite-nodialog-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 1);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] sipMethodInvite: NULL Pointer."), std::string::npos) << trace;
        EXPECT_EQ(ctx->getCallState(), eInitial);
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_SETUPACK), -1);
        EXPECT_TRUE(m_appl.m_out.empty());
        EXPECT_TRUE(engineMessagesSoFar().empty());
        ctx->setApplicationDialog(nullptr);
    }
}

TEST_F(cSetupTest, InviteOfAnEndpointNoLongerKnownIsRefused)
{
    cSipContext* ctx = newCall("gone@s");
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_multipleSessionState = 1;
    cSipDialogBase dialog;
    ctx->setApplicationDialog(&dialog);
    auto rec = invite("gone@s", "z9hG4bK-in3");
    rec->m_eventHandler = &dialog;
    EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 1);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 500);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

TEST_F(cSetupTest, CrossingInviteIsALoopAGlareOrRefused)
{
    struct sCase
    {
        const char* name;
        std::string callId;
        std::string branch;
        int result;
        std::vector<int32_t> engine;
        int answer;  // status given to the application, 0 none
        int32_t finalState;
    };
    const sCase cases[] = {
        // Own branch comes back (compared over the received length): a loop.
        {"loop", "loop@s", "z9hG4bK-own", 0, {UCE_MSGTYPE_RELEASE}, 0, eTerminating},
        {"glare", "glare@s", "z9hG4bK-other", 0, {}, 491, eCalling},
        {"long-callid", std::string(129, 'c'), "z9hG4bK-x", 1, {}, 403, eCalling},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        cSipContext* ctx = newCall(std::string(c.name) + "@ctx", UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        std::strcpy(ctx->m_topViaBranch, "z9hG4bK-own-leg");
        ctx->setCallState(eCalling, false);
        auto rec = invite(c.callId, c.branch);
        EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), c.result);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        if (c.answer == 0)
            EXPECT_TRUE(m_appl.m_out.empty());
        else
        {
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].statusCode, c.answer);
        }
        EXPECT_EQ(ctx->getCallState(), c.finalState);
    }
}

TEST_F(cSetupTest, AckToTheAnswerCompletesTheCall)
{
    struct sCase
    {
        const char* name;
        uint32_t offerAnswer;
        int result;
        std::vector<int32_t> engine;
        std::vector<std::string> requests;
    };
    const sCase cases[] = {
        {"exchanged", 3, 0, {}, {}},
        // This side's 200 OK carried an offer that the ACK does not answer.
        {"offer-unanswered", 1, 1, {UCE_MSGTYPE_RELEASE}, {"BYE"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.m_out.clear();
        cSipContext* ctx = newCall(std::string(c.name) + "@ack");
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eSuccess, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
        ctx->m_bits.m_offerAnswerState = c.offerAnswer;
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_ACK, 60000), 0);
        auto rec = invite(ctx->getCallId(), "z9hG4bK-ack");
        EXPECT_EQ(run(ctx, SIP_MSG_ACK, rec.get()), c.result);
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_ACK), -1);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        std::vector<std::string> requests;
        for (const sApplOut& o : m_appl.m_out)
            requests.push_back(o.method);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(ctx->getCallState(), c.result == 0 ? eCompleted : eTerminating);
    }
}

// The ACK of this side's 200 OK becomes the call's current message unless a
// later INVITE of the far end still waits for its answer on the dialog: that
// INVITE stays the message the call acts on.
TEST_F(cSetupTest, AckLeavesAPendingInviteTheCurrentMessage)
{
    for (const bool pending : {false, true})
    {
        SCOPED_TRACE(pending ? "server INVITE pending" : "no server INVITE pending");
        m_appl.m_out.clear();
        const std::string id = std::string(pending ? "pending" : "none") + "@ackp";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        cSipTransactionBase tx;
        tx.m_txType = SIP_TX_INV_SERVER;
        tx.m_state = SIP_TX_PROCEEDING;
        if (pending)
            dialog.addTransaction(&tx);
        ctx->setCallState(eSuccess, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
        ctx->m_bits.m_offerAnswerState = 3;
        ctx->m_handledSipEvent = SIP_MSG_INVITE;
        auto rec = invite(ctx->getCallId(), "z9hG4bK-ackp");
        EXPECT_EQ(run(ctx, SIP_MSG_ACK, rec.get()), 0);
        EXPECT_EQ(ctx->m_handledSipEvent, pending ? SIP_MSG_INVITE : SIP_MSG_ACK);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        if (pending)
            dialog.removeTransaction(&tx);
        ctx->setApplicationDialog(nullptr);
    }
}

// A flash hook of the engine that comes before the call is answered is kept
// (one at a time, only while the call proceeds) and handed on once the
// caller's ACK completes the call.
TEST_F(cSetupTest, FlashHookWaitsForTheAckOfTheAnswer)
{
    auto fac = std::make_unique<cUceFacility>();
    fac->m_facilityCallInfoType = UCE_FACILITY_TYPE_FLASHHOOK;
    const auto engineFacility = [&] {
        return std::make_unique<sip_msg_struct_t>(reinterpret_cast<const char*>(fac.get()),
                                                  static_cast<unsigned long>(fac->sendLength()), 0, false);
    };
    cSipContext* ctx = newCall("flash@ack");
    ASSERT_NE(ctx, nullptr);

    ctx->setCallState(eCompleted, false);
    auto late = engineFacility();
    EXPECT_EQ(sipControl.sipHandleUceMsg(late.get(), ctx, false), 0);
    EXPECT_EQ(ctx->m_qUceFacMsg, nullptr);

    ctx->setCallState(eProceeding, false);
    auto first = engineFacility();
    EXPECT_EQ(sipControl.sipHandleUceMsg(first.get(), ctx, false), 0);
    VytComMsg_t* kept = ctx->m_qUceFacMsg;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->length, static_cast<int32_t>(fac->sendLength()));
    EXPECT_EQ(std::memcmp(kept->data, fac.get(), fac->sendLength()), 0);
    auto second = engineFacility();
    EXPECT_EQ(sipControl.sipHandleUceMsg(second.get(), ctx, false), 0);
    EXPECT_EQ(ctx->m_qUceFacMsg, kept);
    EXPECT_EQ(ctx->getCallState(), eProceeding);

    ctx->setCallState(eSuccess, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
    ctx->m_bits.m_offerAnswerState = 3;
    auto ack = invite(ctx->getCallId(), "z9hG4bK-flash");
    EXPECT_EQ(run(ctx, SIP_MSG_ACK, ack.get()), 0);
    EXPECT_EQ(ctx->m_qUceFacMsg, nullptr);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
}

// The flash hook's lines: "is queued" is written at flag 2 or for a call
// under its own trace; the failure to keep a second one at the error flag
// alone, whatever the call's own trace.
TEST_F(cSetupTest, AFlashHookThatFindsOneQueuedIsReportedAtTheErrorFlagAlone)
{
    auto fac = std::make_unique<cUceFacility>();
    fac->m_facilityCallInfoType = UCE_FACILITY_TYPE_FLASHHOOK;
    struct sCase
    {
        bool callTraced;
        unsigned flags;
        bool queuedLine;
        bool refusedLine;
    };
    const sCase cases[] = {
        {true, 0, true, false},
        {false, SIP_TRC_ERROR, false, true},
        {false, SIP_TRC_INFO, true, false},
        {true, SIP_TRC_ERROR, true, true},
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-flashhook-lines-").c_str(), 1);
    OpRttReopen();
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(n);
        cSipContext* ctx = newCall("flash-lines-" + std::to_string(n++) + "@s");
        ASSERT_NE(ctx, nullptr);
        ctx->setCallTrace(c.callTraced, c.callTraced ? 4711u : 0u);
        ctx->setCallState(eProceeding, false);
        auto first = std::make_unique<sip_msg_struct_t>(reinterpret_cast<const char*>(fac.get()),
                                                        static_cast<unsigned long>(fac->sendLength()), 0, false);
        EXPECT_EQ(sipControl.sipHandleUceMsg(first.get(), ctx, false), 0);
        ASSERT_NE(ctx->m_qUceFacMsg, nullptr);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), c.flags);
        auto second = std::make_unique<sip_msg_struct_t>(reinterpret_cast<const char*>(fac.get()),
                                                         static_cast<unsigned long>(fac->sendLength()), 0, false);
        EXPECT_EQ(sipControl.sipHandleUceMsg(second.get(), ctx, false), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(written.find("] UCE_FACILITY_TYPE_FLASHHOOK is queued") != std::string::npos, c.queuedLine)
            << written;
        EXPECT_EQ(written.find("] cannot create m_qUceFacMsg = [") != std::string::npos, c.refusedLine) << written;
        ctx->setCallTrace(false, 0);
        freeVytComMsg(ctx->m_qUceFacMsg);
        ctx->m_qUceFacMsg = nullptr;
    }
}

// A media-redirect INVITE (its request URI carries an rtag) moves an engine
// call here: the engine gets the redirection acknowledgement instead of a
// SETUP and the leg waits in Proceeding without SETUPACK supervision; an
// acknowledgement that cannot be built refuses the INVITE with 403.
TEST_F(cSetupTest, MediaRedirectInviteAcknowledgesTheRedirection)
{
    struct sCase
    {
        const char* name;
        bool contactTag;  // the Contact names the engine destination too
        bool transparency;
    };
    const sCase cases[] = {
        {"redirect", true, false},
        {"redirect, transparency on", true, true},
        {"no destination in the Contact", false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_sipTransActive = c.transparency;
        const std::string id = std::string(c.name) + "@redirect";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        const std::string rtag = std::string("0a0b.") + kEngine;
        auto rec = siptest::parsedRecord("INVITE sip:2001@10.0.0.1;rtag=" + rtag + " SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-rd1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                         "Call-ID: " + id + "\r\nCSeq: 1 INVITE\r\n"
                                         "Contact: <sip:2002@10.0.0.2:5060" +
                                         (c.contactTag ? ";rtag=" + rtag : std::string()) +
                                         ">\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        rec->m_eventHandler = &dialog;
        const int result = run(ctx, SIP_MSG_INVITE, rec.get());
        if (!c.contactTag)
        {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].statusCode, 403);
            EXPECT_TRUE(engineMessagesSoFar().empty());
        }
        else
        {
            EXPECT_EQ(result, 0);
            sEngineMsg m;
            ASSERT_TRUE(receive(m, 10000));
            ASSERT_EQ(m.messageId(), UCE_MSGTYPE_MEDIAINFO);
            EXPECT_EQ(uceValidateMessage(m.body.data(), static_cast<uint32_t>(m.body.size())), UCE_MSG_OK);
            if (c.transparency)
            {
                EXPECT_EQ(m.body.size(), 9376u);
            }
            auto info = std::make_unique<cUceMediaInfo>();
            std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
            EXPECT_EQ(info->m_action, eActionMediaRedirectionAck);
            EXPECT_EQ(ctx->getCallState(), eProceeding);
            EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_MEDIAINFO);
            EXPECT_EQ(ctx->m_bits.m_offerExpected, 1u);
            EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_SETUPACK), 0);
            EXPECT_TRUE(m_appl.m_out.empty());
        }
        m_appl.m_out.clear();
        ctx->setApplicationDialog(nullptr);
    }
    sipControl.m_sipTransActive = false;
}

// A directed pickup of a call whose context lives on the partner node asks
// the partner first. Without a Replaces header the INVITE is refused; when
// the request cannot go out (no partner alias for the instance, or the
// partner not reachable) the INVITE is answered rather than left waiting.
TEST_F(cSetupTest, DirectedPickupOfAPartnerCallAsksThePartnerFirst)
{
    struct sCase
    {
        const char* name;
        bool replaces;
        int key;     // instance key
        int status;  // of the answer to the INVITE
    };
    const sCase cases[] = {
        {"no Replaces header", false, 11, 403},
        {"partner not reachable", true, 11, 500},
        {"no partner alias", true, 7, 500},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gUagateKey = c.key;
        const std::string id = std::string(c.name) + "@cpud";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        ctx->m_ctxInfoWait = 1;
        auto rec = siptest::parsedRecord("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-cp1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                         "Call-ID: " + id + "\r\nCSeq: 1 INVITE\r\n"
                                         "Contact: <sip:2002@10.0.0.2:5060>\r\nMax-Forwards: 70\r\n" +
                                         (c.replaces ? "Replaces: picked@10.0.0.9;to-tag=a;from-tag=b\r\n" : "") +
                                         "Content-Length: 0\r\n\r\n");
        rec->m_eventHandler = &dialog;
        run(ctx, SIP_MSG_INVITE, rec.get());
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].statusCode, c.status);
        EXPECT_EQ(ctx->getCallState(), eTerminated);
        EXPECT_EQ(ctx->m_ctxInfoSetup, nullptr) << "no set-up kept without a request out";
        EXPECT_LT(ctx->timerSlotOf(static_cast<eSipMsgId>(150)), 0);
        EXPECT_TRUE(engineMessagesSoFar().empty()) << "no SETUP before the partner answered";
        m_appl.m_out.clear();
        ctx->setApplicationDialog(nullptr);
    }
    gUagateKey = 11;
}

namespace
{
// This process registered again under another logical name: in the
// exchange with the partner instance the test is both instances and the
// engine in turn.
void registerAs(const char* name)
{
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", name, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << ___VytErrno;
}

// The body of the next platform message of the type.
bool platformBody(int32_t type, std::vector<char>& body)
{
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, 10000, type) != VytSuccess)
        return false;
    body.assign(buffer.data(), buffer.data() + msg.length);
    return true;
}
} // namespace

// A directed pickup of a call that rings on the partner instance, the whole
// exchange: the request this instance sends for the INVITE is answered by
// the partner's own intake, and its answer completes the SETUP, which names
// the ringing leg's engine context and alias as the picked call.
TEST_F(cSetupTest, PartnerContextExchangeCompletesThePickupSetUp)
{
    // Instance 11 asks "uagate_G2" and is answered at "uagate_G1".
    gUagateKey = 11;
    ASSERT_NO_FATAL_FAILURE(registerAs("uagate_G2"));
    const std::string id = "picker@cpudx";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase dialog;
    ctx->setApplicationDialog(&dialog);
    auto rec = invite(id, "z9hG4bK-cpx", "2002",
                      "X-Brandel-Call-Type: dir_pick\r\nReplaces: ringing@partner;to-tag=a;from-tag=b\r\n");
    sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-cpx", "<sip:2002@10.0.0.2:5060>");
    EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 0);
    EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait));
    EXPECT_GE(ctx->timerSlotOf(static_cast<eSipMsgId>(150)), 0);
    std::vector<char> request;
    ASSERT_TRUE(platformBody(SIP_CTX_INFO_REQ_CPUD_EARLY, request));
    ASSERT_EQ(request.size(), sizeof(sSipCtxInfoMsg));
    {
        sSipCtxInfoMsg asked{};
        std::memcpy(&asked, request.data(), sizeof asked);
        EXPECT_EQ(asked.m_reason, 1);
        EXPECT_STREQ(asked.m_replyAlias, "uagate_G1");
        EXPECT_STREQ(asked.m_destAlias, "uagate_G2");
        EXPECT_STREQ(asked.m_callId, id.c_str());
        EXPECT_STREQ(asked.m_pickupCallId, "ringing@partner");
        EXPECT_EQ(asked.m_uaType, UA_SERVER);
        EXPECT_EQ(std::memcmp(asked.m_ctxId, &ctx->m_sourceContext, sizeof asked.m_ctxId), 0);
    }

    // The partner's leg of the call: a ringing client leg, which only
    // now exists in this store (the INVITE found no such call here).
    cSipContext* ringing = newCall("ringing@partner", UA_CLIENT);
    ASSERT_NE(ringing, nullptr);
    ringing->setCallState(eCallProceeding, false);
    std::memcpy(ringing->m_destContext.contextName, "ENGINE-CTX-RING!", sizeof ringing->m_destContext.contextName);
    ringing->m_destContext.contextType = 7;
    std::strcpy(ringing->m_uceAlias, "eng_ring");
    ASSERT_NO_FATAL_FAILURE(registerAs("uagate_G1"));
    VytComMsg_t asked{SIP_CTX_INFO_REQ_CPUD_EARLY, VYT_COM_MSG_VERSION, static_cast<int32_t>(request.size()),
                      request.data()};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(asked, info, result);
    std::vector<char> answer;
    const bool answered = platformBody(SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, answer);
    ASSERT_NO_FATAL_FAILURE(registerAs(kEngine));
    ASSERT_TRUE(answered) << "the partner did not answer positively";

    VytComMsg_t back{SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, VYT_COM_MSG_VERSION, static_cast<int32_t>(answer.size()),
                     answer.data()};
    EXPECT_EQ(run(ctx, SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, &back), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
    auto setup = setupOf(m);
    EXPECT_EQ(std::memcmp(&setup->m_pickedCallContext, &ringing->m_destContext, sizeof setup->m_pickedCallContext), 0);
    EXPECT_STREQ(setup->m_pickedCallReference, "eng_ring");
    EXPECT_EQ(setup->m_pickedCallKind, 0) << "an early pickup";
    EXPECT_EQ(setup->m_pickedCallSide, 1);
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    EXPECT_EQ(ctx->m_ctxInfoSetup, nullptr);
    EXPECT_EQ(ctx->m_ctxInfoWait, 0);
    EXPECT_TRUE(m_appl.m_out.empty());

    // The request's supervision still runs: when it ends it finds the call
    // moved on and only says so.
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-ctxinfo-late-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipCmnControl.getT1(), note));
    EXPECT_EQ(timerOf(note), static_cast<eSipMsgId>(150));
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_NE(written.find("ERROR: no timeout SIP_TIMER_CTX_INFO_REQ handling for state "), std::string::npos)
        << written;
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    EXPECT_TRUE(inUse(id));
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_TRUE(engineMessagesSoFar().empty());
    ctx->setApplicationDialog(nullptr);
}

// A partner that never answers the context request of a directed pickup:
// when the wait ends the INVITE is answered 481 and the call is freed; the
// engine never heard of it.
TEST_F(cSetupTest, APartnerThatNeverAnswersTheContextRequestEndsThePickupWith481)
{
    ASSERT_NO_FATAL_FAILURE(registerAs("uagate_G2"));
    const std::string id = "unanswered@cpudx";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    cSipDialogBase dialog;
    ctx->setApplicationDialog(&dialog);
    auto rec = invite(id, "z9hG4bK-cpn", "2002",
                      "X-Brandel-Call-Type: dir_pick\r\nReplaces: silent@partner;to-tag=a;from-tag=b\r\n");
    sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-cpn", "<sip:2002@10.0.0.2:5060>");
    EXPECT_EQ(run(ctx, SIP_MSG_INVITE, rec.get()), 0);
    std::vector<char> request;
    const bool asked = platformBody(SIP_CTX_INFO_REQ_CPUD_EARLY, request);
    ASSERT_NO_FATAL_FAILURE(registerAs(kEngine));
    ASSERT_TRUE(asked) << "no request went to the partner";
    ASSERT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait));

    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipCmnControl.getT1(), note));
    EXPECT_EQ(timerOf(note), static_cast<eSipMsgId>(150));
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].method, "INVITE");
    EXPECT_EQ(m_appl.m_out[0].statusCode, 481);
    EXPECT_FALSE(inUse(id));
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

TEST_F(cSetupTest, RequestForPartnerContextRefusesWhatItCannotCarry)
{
    cSipContext* ctx = newCall("refuse@cpud");
    ASSERT_NE(ctx, nullptr);
    auto setup = std::make_unique<cUceSetup>();
    const std::string longId(sSipCtxInfoMsg::kCallIdMax, 'x');
    for (const char* pick : {static_cast<const char*>(nullptr), "", longId.c_str()})
    {
        SCOPED_TRACE(pick == nullptr ? "null" : pick);
        EXPECT_EQ(sipRequest4CtxInfoInitial(ctx, setup.get(), pick, 0), 1);
        EXPECT_EQ(ctx->getCallState(), eInitial);
        EXPECT_EQ(ctx->m_ctxInfoSetup, nullptr);
    }
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

// The partner's positive answer completes the stored set-up with the picked
// call's engine identity and sends it; an answer that names no valid pickup
// or finds no stored set-up is answered, and a short body is refused.
TEST_F(cSetupTest, PartnerAnswerCompletesThePickupSetUp)
{
    struct sCase
    {
        const char* name;
        int32_t pickupState;
        int32_t partnerUaType;
        uint8_t sendOnlyIw;
        bool stored;       // a set-up copy is held
        int bodyLength;
        int result;
        int status;        // answer to the INVITE (0: the SETUP goes out)
        int32_t kind;      // picked-call kind and side of the SETUP
        int32_t side;
        const char* error; // the error line the answer leaves, if any
        int32_t mark;      // the get-context-information mark afterwards
    };
    const int whole = static_cast<int>(sizeof(sSipCtxInfoMsg));
    const sCase cases[] = {
        {"held, partner server leg", 8, 1, 0, true, whole, 0, 0, 2, 0, nullptr, 0},
        {"held, partner client leg", 8, 2, 0, true, whole, 0, 0, 2, 1, nullptr, 0},
        {"held, client leg interworking", 8, 2, 1, true, whole, 0, 0, 2, 0, nullptr, 0},
        {"early", 3, 2, 0, true, whole, 0, 0, 0, 1, nullptr, 0},
        {"no longer valid", 0, 2, 0, true, whole, 1, 486, 0, 0, nullptr, 1},
        {"no stored set-up", 3, 2, 0, false, whole, 1, 481, 0, 0, "]  missing saved VYT msg", 0},
        {"short body", 3, 2, 0, true, whole - 1, 1, -1, 0, 0, nullptr, 1},
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-cpud-answer-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string(c.name) + "@cpudans";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase dialog;
        ctx->setApplicationDialog(&dialog);
        auto rec = invite(id, "z9hG4bK-cpud");
        sInvitePath path(ctx, dialog, rec.get(), "z9hG4bK-cpud", "<sip:2002@10.0.0.2:5060>");
        // The wait as the request left it.
        ctx->m_ctxInfoWait = 1;
        if (c.stored)
            ctx->m_ctxInfoSetup = new cUceSetup;
        ctx->setCallState(static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait), false);

        sSipCtxInfoMsg body{};
        body.m_reason = 1;
        body.m_partnerUaType = c.partnerUaType;
        body.m_pickupState = c.pickupState;
        body.m_partnerSendOnlyIw = c.sendOnlyIw;
        body.m_transactionId = 77;
        for (int i = 0; i < 20; ++i)
            body.m_partnerCtxId[i] = static_cast<uint8_t>(0xA0 + i);
        std::memcpy(body.m_partnerAlias, "peer_eng_alias__", 16);
        VytComMsg_t answer{SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, VYT_COM_MSG_VERSION, c.bodyLength, &body};
        EXPECT_EQ(run(ctx, SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, &answer), c.result);
        // An answer naming a pickup ends the wait, with or without a stored
        // set-up; one naming none, or a body not read, leaves the mark.
        EXPECT_EQ(ctx->m_ctxInfoWait, c.mark);
        if (c.error != nullptr)
            EXPECT_NE(vyttest::readFile(OpRttTraceFilePath()).find(c.error), std::string::npos);

        if (c.status == 0)
        {
            sEngineMsg m;
            ASSERT_TRUE(nextEngineMessage(m));
            ASSERT_EQ(m.messageId(), UCE_MSGTYPE_SETUP);
            ASSERT_GE(m.body.size(), offsetof(cUceSetup, m_pickedCallKind) + 4);
            EXPECT_EQ(std::memcmp(m.body.data() + offsetof(cUceSetup, m_pickedCallContext), body.m_partnerCtxId, 20),
                      0);
            EXPECT_EQ(std::string(m.body.data() + offsetof(cUceSetup, m_pickedCallReference), 15),
                      "peer_eng_alias_");
            EXPECT_EQ(m.body[offsetof(cUceSetup, m_pickedCallReference) + 15], '\0');
            int32_t kind = -1;
            int32_t side = -1;
            std::memcpy(&kind, m.body.data() + offsetof(cUceSetup, m_pickedCallKind), 4);
            std::memcpy(&side, m.body.data() + offsetof(cUceSetup, m_pickedCallSide), 4);
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(side, c.side);
            EXPECT_EQ(ctx->getCallState(), eProceeding);
            EXPECT_EQ(ctx->m_ctxInfoSetup, nullptr);
            EXPECT_EQ(ctx->m_ctxInfoWait, 0);
            EXPECT_TRUE(m_appl.m_out.empty());
        }
        else
        {
            EXPECT_TRUE(engineMessagesSoFar().empty());
            if (c.status > 0)
            {
                ASSERT_EQ(m_appl.m_out.size(), 1u);
                EXPECT_EQ(m_appl.m_out[0].statusCode, c.status);
                EXPECT_EQ(ctx->getCallState(), eTerminated);
            }
            else
            {
                EXPECT_TRUE(m_appl.m_out.empty());
                EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait));
            }
        }
        m_appl.m_out.clear();
        ctx->setApplicationDialog(nullptr);
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The engine's SETUPACK binds the call to the engine's context: with the
// platform-message trace's association flag on, the SIP call id and the
// engine's context name (32 hexadecimal digits, the type word left out) are
// written there, where the engine writes its half; with the flag off, nothing.
TEST_F(cSetupTest, SetupAckWritesTheCallAssociationToTheMessageTrace)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("setupack-association-").c_str(), 1);
    OpRttReopen();
    sipInitOpRtt();
    ASSERT_GE(gSipMsgTraceId, 0);
    struct
    {
        const char* callId;
        unsigned mask;  // of the platform-message trace
        bool written;
    } const cases[] = {
        {"associated-ack@s", kMsgTraceCallAssociation, true},
        {"unassociated-ack@s", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.callId);
        cSipContext* ctx = invitedCall(c.callId);
        ASSERT_NE(ctx, nullptr);
        cUceBaseMsg ack{};
        ack.m_messageId = UCE_MSGTYPE_SETUPACK;
        std::strcpy(ack.m_sourceAliasName.aliasName, kEngine);
        char expected[2 * sizeof ack.m_sourceContext.contextName + 1] = {};
        for (std::size_t i = 0; i < sizeof ack.m_sourceContext.contextName; ++i)
        {
            ack.m_sourceContext.contextName[i] = static_cast<uint8_t>(0xA1 + i);
            std::snprintf(expected + 2 * i, 3, "%02X", ack.m_sourceContext.contextName[i]);
        }
        ack.m_sourceContext.contextType = 0x0B;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof ack, &ack};
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(gSipMsgTraceId, c.mask);
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUPACK, &msg), 0);
        OpRttSetFacilityMask(gSipMsgTraceId, 0);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_SETUPCONFIRM});
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::string line = std::string("Call association: sip id=") + c.callId + " <-> UCE context=" + expected;
        const std::size_t at = written.find(line);
        EXPECT_EQ(at != std::string::npos, c.written) << written;
        if (at != std::string::npos)
        {
            // The id ends with the name: no digits of the type word follow.
            const std::size_t next = at + line.size();
            EXPECT_TRUE(next == written.size() || !std::isxdigit(static_cast<unsigned char>(written[next])))
                << written;
        }
    }
}
