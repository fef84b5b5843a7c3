// The application resolver over a store of the test's own: which
// application a new INVITE or call-engine SETUP gets by its endpoint, a
// second INVITE of a call that has its application, a keyset takeover by
// Replaces of its line's call, the pooled basic call
// applications' creation, look-up through their handles and release, the
// call a call-engine message names, a SETUP whose context ended while it
// waited for its thread, the call association a new call's SETUP writes to
// the platform-message trace, the partner's copy of a call that lands
// at an index held for another call, and the number format a trunk call's
// client-side set-up takes from the endpoint the resolver found.
#include "DalChangeWatch.h"
#include "OpRtt.h"
#include "UceBaseMsg.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "XlaData.h"
#include "XlaCallTypes.h"
#include "XlaEpInfo.h"
#include "aliasList.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCallAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipShmKeys.h"
#include "sipShmTable.h"
#include "sipShmTestEnv.h"
#include "sipTempUriData.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
sSipShmConfig smallConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 10;
    c.endPointHosts = 10;
    c.callAppl = 4;
    c.dialogs = 10;
    c.dialogStrPoolSize = 64;
    return c;
}

// Each case runs in a child with the store of instance 11 built there.
template <typename F>
void withStore(F fn, const sSipShmConfig& config = smallConfig())
{
    const int status = inChild([&] {
        gUagateKey = 11;
        activeProcess = true;
        pSipDynShmData = new cSipDynShmData(11, config, true);
        if (!pSipDynShmData->ready())
            return false;
        pSipDynShmData->Init();
        cSipShmData::installCallStore();
        cSipShmData::init();
        sipInstallApplicationResolver();
        fn();
        return !::testing::Test::HasFailure();
    });
    // The child's store goes with it: its segments, with the calls and
    // applications it left in use, would be found by the next store this
    // process's key range gets.
    sipShmTestClearRange();
    ASSERT_EQ(status, 0);
}

// A received INVITE in its record, with the call's context.
struct sReceived
{
    std::string text;
    std::unique_ptr<sip_msg_struct_t> rec;
    sSipEventData data;
    cSipEvent event;

    sReceived(const std::string& callId, int32_t epType, int32_t attrs, uint8_t flags = 0)
    {
        static const bool init = [] {
            wibSpiInit();
            return true;
        }();
        (void)init;
        text = "INVITE sip:2002@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK1\r\n"
               "From: <sip:2001@10.0.0.1>;tag=ft\r\nTo: <sip:2002@10.0.0.2>\r\nCall-ID: " +
               callId + "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        rec = std::make_unique<sip_msg_struct_t>(text.c_str(), text.size(), 0, false);
        rec->pSipObject = new cSip;
        rec->pSipObject->parse(text.data(), static_cast<int>(text.size()));
        rec->epType = epType;
        rec->epAttrs = attrs;
        rec->m_flags = flags;
        int rc = 0;
        rec->pSipCtx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        data.m_msg = rec.get();
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
    }
};

TEST(Resolver, NewInviteGetsTheApplicationOfItsEndpoint)
{
    struct Case
    {
        const char* what;
        int32_t epType;
        int32_t attrs;
        uint8_t flags;
        eSipObjectType type;
        bool application;
    };
    const Case cases[] = {
        {"subscriber", 1, 0, 0, SIP_OBJ_CALL_APPL, true},
        {"keyset subscriber", 1, 0x40, 0, SIP_OBJ_KEYSET_LINE_CALL, false},
        {"trunk endpoint", 4, 0, 0, SIP_OBJ_NNI_APPL, false},
        {"QSIG gateway without the QSIG body", 3, 0, 0, SIP_OBJ_NONE, false},
        {"unknown endpoint", 0, 0, 0, SIP_OBJ_NONE, false},
    };
    withStore([&] {
        int n = 0;
        for (const Case& c : cases)
        {
            sReceived in("resolve-" + std::to_string(n++), c.epType, c.attrs, c.flags);
            ASSERT_NE(in.rec->pSipCtx, nullptr);
            eSipObjectType type = SIP_OBJ_NONE;
            cSipEventHandler* h = sipResolveDialogParent(in.event, type);
            EXPECT_EQ(type, c.type) << c.what;
            EXPECT_EQ(h != nullptr, c.application) << c.what;
            if (h == nullptr)
                continue;
            // The application is the context's and is found through its
            // pool handle as the dialog layer keeps it.
            auto* appl = dynamic_cast<cSipCallAppl*>(h);
            ASSERT_NE(appl, nullptr) << c.what;
            EXPECT_EQ(in.rec->pSipCtx->getSipAppl(), appl) << c.what;
            EXPECT_EQ(appl->getCallContext(), in.rec->pSipCtx) << c.what;
            EXPECT_STREQ(appl->getKey(), in.rec->pSipCtx->getCallId()) << c.what;
            cSipShmPtr handle;
            handle.Set(type, cSipShmPtr::GetIndex(type, h));
            EXPECT_EQ(handle.Get(), h) << c.what;
        }
    });
}

// A reference to a pooled handler, stored through Set with the handler's
// address, keeps the pool's code and the element's index (valid in every
// process of the node) and reads back as the same handler: a dialog (a
// transaction's parent) as well as a call application.
TEST(Resolver, PooledHandlersAreReferencedByTheirPoolCodeAndIndex)
{
    withStore([] {
        cSipDialogBase* dialog = getNewDialog("shmptr-dialog", 1);
        ASSERT_NE(dialog, nullptr);
        sReceived in("shmptr-call", 1, 0);
        eSipObjectType resolved = SIP_OBJ_NONE;
        cSipEventHandler* appl = sipResolveDialogParent(in.event, resolved);
        ASSERT_NE(appl, nullptr);
        struct sCase
        {
            const char* what;
            cSipEventHandler* handler;
            eSipObjectType code;
        };
        const sCase cases[] = {
            {"dialog", static_cast<cSipEventHandler*>(dialog), SIP_OBJ_DIALOG},
            {"call application", appl, SIP_OBJ_CALL_APPL},
        };
        for (const sCase& c : cases)
        {
            cSipShmPtr ref;
            ref.Set(c.handler);
            EXPECT_EQ(ref.GetType(), c.code) << c.what;
            EXPECT_EQ(ref.m_eventPtr.index, cSipShmPtr::GetIndex(c.code, c.handler)) << c.what;
            EXPECT_GE(ref.m_eventPtr.index, 0) << c.what;
            EXPECT_EQ(ref.Get(), c.handler) << c.what;
        }
    });
}

TEST(Resolver, ASecondInviteOfACallWithItsApplicationGetsNone)
{
    withStore([] {
        sReceived first("twice@host", 1, 0);
        eSipObjectType type = SIP_OBJ_NONE;
        cSipEventHandler* h = sipResolveDialogParent(first.event, type);
        ASSERT_NE(h, nullptr);
        sReceived again("twice@host", 1, 0);
        EXPECT_EQ(sipResolveDialogParent(again.event, type), nullptr);
        int rc = 0;
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("twice@host", rc), h);
    });
}

// The QSIG INVITE of an endpoint with SIP-Q support asks for the QSIG call
// application under the INVITE's Call-ID, in the words the trace readers
// know for every call application.
TEST(Resolver, AQsigInviteAsksForTheQsigApplicationOfItsCallId)
{
    withStore([] {
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("resolver-qsig-").c_str(), 1);
        OpRttReopen();
        sReceived in("qsig-call@host", 3, 0, sip_msg_struct_t::FLAG_QSIG_STATE);
        ASSERT_NE(in.rec->pSipCtx, nullptr);
        in.rec->pSipCtx->m_bits.m_xlaEpAttrSipQSupported = 1;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        eSipObjectType type = SIP_OBJ_NONE;
        sipResolveDialogParent(in.event, type);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(type, SIP_OBJ_QSIG_APPL);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(text.find("Resolver received INVITE or UCE Setup for SIP Qsig application with key=qsig-call@host, "
                            "pCtx="),
                  std::string::npos)
            << text;
    });
}

// A keyset device's INVITE whose Replaces names a call of its line takes
// that call's line call over: the existing application is used, and the
// trace says so in the words kept for that case.
TEST(Resolver, AKeysetTakeoverWithReplacesUsesTheNamedCallsLineCall)
{
    sSipShmConfig config = smallConfig();
    config.lineAppl = 4;
    config.keysetLineCalls = 4;
    withStore(
        [] {
            ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("resolver-keyset-").c_str(), 1);
            OpRttReopen();
            sReceived held("held-call@host", 1, 0x40);
            eSipObjectType type = SIP_OBJ_NONE;
            cSipEventHandler* line = sipResolveDialogParent(held.event, type);
            ASSERT_NE(line, nullptr);
            ASSERT_EQ(type, SIP_OBJ_KEYSET_LINE_CALL);

            sReceived takeover("takeover@host", 1, 0x40);
            const std::string replaces = "Replaces: held-call@host;to-tag=tt;from-tag=ft\r\n";
            takeover.text.insert(takeover.text.find("Content-Length"), replaces);
            delete takeover.rec->pSipObject;
            takeover.rec->pSipObject = new cSip;
            takeover.rec->pSipObject->parse(takeover.text.data(), static_cast<int>(takeover.text.size()));
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
            type = SIP_OBJ_NONE;
            EXPECT_EQ(sipResolveDialogParent(takeover.event, type), line);
            OpRttSetFacilityMask(sipTraceId(), 0);
            EXPECT_EQ(type, SIP_OBJ_KEYSET_LINE_CALL);
            const std::string text = vyttest::readFile(OpRttTraceFilePath());
            const std::size_t replaced =
                text.find("(getKeysetApplicationINVITE) INVITE with Replaces header received - Use Replaces call-ID");
            EXPECT_NE(replaced, std::string::npos) << text;
            EXPECT_NE(text.find("Resolver: Application already exists but proceeding anyway (linked to ctx: index ",
                                replaced),
                      std::string::npos)
                << text;
        },
        config);
}

TEST(Resolver, OnlyInvitesAndSetupsAreResolved)
{
    withStore([] {
        sReceived in("other@host", 1, 0);
        in.text = "BYE sip:2002@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK2\r\n"
                  "From: <sip:2001@10.0.0.1>;tag=ft\r\nTo: <sip:2002@10.0.0.2>\r\n"
                  "Call-ID: other@host\r\nCSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n";
        delete in.rec->pSipObject;
        in.rec->pSipObject = new cSip;
        in.rec->pSipObject->parse(in.text.data(), static_cast<int>(in.text.size()));
        eSipObjectType type = SIP_OBJ_NONE;
        EXPECT_EQ(sipResolveDialogParent(in.event, type), nullptr);
        cSipEvent timer;
        timer.m_eventId = cSipEvent::eTimerExpired;
        EXPECT_EQ(sipResolveDialogParent(timer, type), nullptr);
        int rc = 0;
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("other@host", rc), nullptr);
    });
}

TEST(Resolver, SetupToASubscriberFoundByItsEndpointIdOrCalledUser)
{
    // Subscriber 2002 (endpoint 2) and a trunk (endpoint 10) in the
    // translation data.
    withStore([] {
        XLA::xlaSetDbPath(std::string(std::getenv("VYT_NODE_DIR")) + "/resolver" + std::to_string(::getpid()) +
                          ".db");
        XLA::Endpoint sub;
        sub.m_epId = 2;
        sub.m_data.m_accountAuth = 1;
        sub.m_data.m_attributes = 0;
        sub.m_data.m_associatedEpId = 55;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(sub), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2002", XLA::XLA_ALIAS_KIND_NAME, 2), 0);
        XLA::Endpoint trunk;
        trunk.m_epId = 10;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);

        // The called user is the SETUP's: its called OND address (set as
        // the hunt group's deflection sets it, an address text) or its hunt
        // group's terminal before the called party (here a pilot number
        // that names no endpoint).
        struct Case
        {
            const char* callId;
            int32_t epId;
            const char* called;
            eSipObjectType type;
            bool application;
            int32_t recEpType;
            const char* ond = "";
            const char* terminal = "";
        };
        const Case cases[] = {
            {"setup-by-id@host", 2, "", SIP_OBJ_CALL_APPL, true, 1},
            {"setup-unknown-id@host", 77, "2002", SIP_OBJ_CALL_APPL, true, 1},
            {"setup-trunk@host", 10, "", SIP_OBJ_NNI_APPL, false, 4},
            {"setup-nobody@host", 0, "", SIP_OBJ_NONE, false, 0},
            {"setup-ond@host", 0, "3000", SIP_OBJ_CALL_APPL, true, 1, "2002@10.0.0.2"},
            {"setup-hunt-terminal@host", 0, "3000", SIP_OBJ_CALL_APPL, true, 1, "", "2002"},
        };
        for (const Case& c : cases)
        {
            int rc = 0;
            cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            auto setup = std::make_unique<cUceSetup>();
            std::memset(static_cast<void*>(setup.get()), 0, sizeof *setup);
            setup->m_endPointId = c.epId;
            if (*c.called != '\0')
            {
                setup->m_calledPartyReceived = 1;
                setup->m_calledParty.setE164Address(c.called);
            }
            if (*c.ond != '\0')
            {
                setup->m_calledOndAddress.init();
                setup->m_calledOndAddress.set(c.ond);
                setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_OND_ADDRESS;
            }
            if (*c.terminal != '\0')
            {
                setParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
                std::snprintf(setup->m_mlhgTerminalDn.m_digits, sizeof setup->m_mlhgTerminalDn.m_digits, "%s",
                              c.terminal);
            }
            sip_msg_struct_t rec("", 0, 0, false);
            rec.pMsg = reinterpret_cast<char*>(setup.get());
            rec.m_msgLength = static_cast<int32_t>(sizeof *setup);
            rec.pSipCtx = ctx;
            cSipEvent event;
            event.m_eventId = 201;
            event.m_data = &rec;
            eSipObjectType type = SIP_OBJ_NONE;
            XLA::XlaEpInfoReplyMsg ep;
            cSipEventHandler* h = cSipResolver::getEventHandler(event, type, ep);
            rec.pMsg = nullptr;
            rec.pSipCtx = nullptr;
            EXPECT_EQ(type, c.type) << c.callId;
            EXPECT_EQ(h != nullptr, c.application) << c.callId;
            EXPECT_EQ(rec.epType, c.recEpType) << c.callId;
            if (c.application)
            {
                EXPECT_EQ(rec.epId, 2) << c.callId;
                EXPECT_EQ(ctx->getEpId(), 2) << c.callId;
                // The endpoint's further word: the record's second binding word.
                EXPECT_EQ(rec.m_index2, 55) << c.callId;
            }
        }
    });
}

// A trunk call's SETUP, as the SETUP handling runs it: the resolver looks
// the endpoint up into a fresh reply and chooses the trunk application, and
// the client-side set-up takes the trunk's number format from that reply:
// the endpoint's country code (else the configured own one), user=phone
// unless the endpoint's attributes say otherwise, international numbers in
// global format. So also when the task's memo answers the look-up. An
// endpoint the look-up does not find gets no trunk call: its context keeps
// the defaults.
TEST(Resolver, ATrunkCallTakesTheNumberFormatOfTheEndpointItsSetupFinds)
{
    sSipShmConfig config = smallConfig();
    config.nniAppl = 8;
    withStore(
        [] {
            ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("resolver-trunk-").c_str(), 1);
            OpRttReopen();
            sipInitOpRtt();
            XLA::xlaSetDbPath(std::string(std::getenv("VYT_NODE_DIR")) + "/trunk" + std::to_string(::getpid()) +
                              ".db");
            constexpr uint32_t kNoUserIsPhone = 1u << 22;
            constexpr uint32_t kGlobalFormat = 1u << 19;
            XLA::Endpoint trunk;
            trunk.m_epId = 10;
            trunk.m_data.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
            trunk.m_data.m_attributes = kNoUserIsPhone | kGlobalFormat;
            std::strcpy(trunk.m_data.m_countryCode, "44");
            ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
            XLA::Endpoint plain;
            plain.m_epId = 11;
            plain.m_data.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(plain), 0);
            const std::string savedOwn = sipControl.m_ownCountryCode;
            sipControl.m_ownCountryCode = "1";
            struct sCase
            {
                const char* m_callId;
                int32_t m_epId;
                bool m_askedBefore;  // the task's memo answers the resolver
                bool m_trunk;
                const char* m_countryCode;
                bool m_userIsPhone;
                bool m_globalFormat;
            };
            const sCase cases[] = {
                {"trunk-44@host", 10, false, true, "44", false, true},
                {"trunk-44-kept@host", 10, true, true, "44", false, true},
                {"trunk-own-code@host", 11, false, true, "1", true, false},
                {"trunk-own-code-kept@host", 11, true, true, "1", true, false},
                {"trunk-unknown@host", 77, false, false, "", false, false},
            };
            for (const sCase& c : cases)
            {
                SCOPED_TRACE(c.m_callId);
                int rc = 0;
                cSipContext* ctx = cSipShmData::getNewContext(c.m_callId, rc, false, 0);
                ASSERT_NE(ctx, nullptr);
                ctx->setCallTrace(true, 17);
                auto setup = std::make_unique<cUceSetup>();
                std::memset(static_cast<void*>(setup.get()), 0, sizeof *setup);
                setup->m_messageId = UCE_MSGTYPE_SETUP;
                setup->m_endPointId = c.m_epId;
                setup->m_endpointProfileId = -1;
                sip_msg_struct_t rec("", 0, 0, false);
                rec.pMsg = reinterpret_cast<char*>(setup.get());
                rec.m_msgLength = static_cast<int32_t>(sizeof *setup);
                rec.pSipCtx = ctx;
                cSipEvent event;
                event.m_eventId = 201;
                event.m_data = &rec;
                DAL::dalTaskBegin();
                if (c.m_askedBefore)
                {
                    aliasList byId;
                    byId.m_epId = c.m_epId;
                    XLA::XlaEpInfoReplyMsg earlier;
                    ASSERT_EQ(getEpstateFromXLA(&byId, earlier, nullptr, false), 0);
                }
                const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
                XLA::XlaEpInfoReplyMsg reply;
                eSipObjectType type = SIP_OBJ_NONE;
                cSipEventHandler* h = cSipResolver::getEventHandler(event, type, reply);
                ctx->setSipAppl(dynamic_cast<cSipBaseCallpAppl*>(h));
                (void)ctx->sipUpdateClientsideCallContext(setup.get(), reply);
                DAL::dalTaskEnd();
                rec.pMsg = nullptr;
                rec.pSipCtx = nullptr;
                const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(before);
                EXPECT_EQ(type == SIP_OBJ_NNI_APPL, c.m_trunk);
                EXPECT_EQ(ctx->getApplKind() == SIP_APPL_NETELEM, c.m_trunk);
                EXPECT_STREQ(ctx->m_countryCode, c.m_countryCode);
                EXPECT_EQ(ctx->m_bits.m_userIsPhone != 0, c.m_userIsPhone);
                EXPECT_EQ(ctx->bits2(CTX2_SEND_INTL_NUMBERS_IN_GNF), c.m_globalFormat);
                EXPECT_EQ(trace.find("XLA Data is invalid"), std::string::npos) << trace;
                delete ctx->getTempUriData();
                ctx->setTempUriData(nullptr);
            }
            sipControl.m_ownCountryCode = savedOwn;
        },
        config);
}

TEST(Resolver, FreedApplicationsGoBackToThePoolAndLeaveTheirContext)
{
    withStore([] {
        // Fill the pool: the next call gets none until one is freed.
        std::vector<cSipCallAppl*> appl;
        int rc = 0;
        cSipContext* ctx = nullptr;
        std::string key;
        for (int i = 0; i < 64; ++i)
        {
            key = "pool-" + std::to_string(i);
            ctx = cSipShmData::getNewContext(key.c_str(), rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipCallAppl* a = getNewSipCallAppl(key.c_str(), ctx);
            if (a == nullptr)
                break;
            appl.push_back(a);
        }
        ASSERT_GE(appl.size(), 4u);
        ASSERT_LT(appl.size(), 64u);
        EXPECT_EQ(ctx->getSipAppl(), nullptr);
        cSipContext* first = appl[0]->getCallContext();
        EXPECT_EQ(freeSipCallAppl(appl[0]), 0);
        EXPECT_EQ(first->getSipAppl(), nullptr);
        EXPECT_EQ(first->getApplKind(), SIP_APPL_NONE);
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("pool-0", rc), nullptr);
        cSipCallAppl* next = getNewSipCallAppl(key.c_str(), ctx);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(ctx->getSipAppl(), next);
        EXPECT_EQ(ctx->getApplKind(), SIP_APPL_BASIC_CALL);
        // A key that is taken is refused.
        EXPECT_EQ(freeSipCallAppl(appl[1]), 0);
        EXPECT_EQ(getNewSipCallAppl("pool-2", nullptr), nullptr);
        // Without a context no application is made: it would sit in the
        // pool under its key with no call to free it.
        EXPECT_EQ(getNewSipCallAppl("pool-unlinked", nullptr), nullptr);
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("pool-unlinked", rc), nullptr);
    });
}

// An ended call's application goes back to its pool as the element it is:
// when the table files a newer call's application under the same key (the
// entry of the ended one lost, the newer one entered meanwhile), that one
// stays in use and findable, however the ended one is freed.
TEST(Resolver, AnEndedCallsApplicationFreesItselfNotANewerOneUnderItsKey)
{
    struct sCase
    {
        const char* name;
        void (*free)(cSipCallAppl*);
    };
    const sCase cases[] = {
        {"its own release", [](cSipCallAppl* a) { a->sipFreeAppl(); }},
        {"the resolver's release", [](cSipCallAppl* a) { EXPECT_EQ(freeSipCallAppl(a), 0); }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        withStore([&c] {
            cSipShmKeyedPool<cSipCallAppl>& kp = *pSipDynShmData->m_callAppl;
            const char* key = "reused-key@k";
            int rc = 0;
            cSipContext* endedCtx = cSipShmData::getNewContext("ended@k", rc, false, 0);
            ASSERT_NE(endedCtx, nullptr);
            cSipCallAppl* ended = getNewSipCallAppl(key, endedCtx);
            ASSERT_NE(ended, nullptr);
            const int endedIndex = kp.pool().GetClassIndex(ended);
            // The table loses the ended call's entry; a newer call's
            // application is entered under the same key.
            cDynShmPtr removed;
            kp.table().pSipHashDelete(key, removed);
            ASSERT_EQ(removed.m_index, endedIndex);
            cSipContext* newerCtx = cSipShmData::getNewContext("newer@k", rc, false, 0);
            ASSERT_NE(newerCtx, nullptr);
            cSipCallAppl* newer = getNewSipCallAppl(key, newerCtx);
            ASSERT_NE(newer, nullptr);
            ASSERT_NE(newer, ended);
            const int newerIndex = kp.pool().GetClassIndex(newer);

            c.free(ended);
            EXPECT_FALSE(kp.pool().freeList().IsInUse(endedIndex)) << "the ended application stays allocated";
            EXPECT_TRUE(kp.pool().freeList().IsInUse(newerIndex)) << "the newer application was freed";
            EXPECT_EQ(cSipShmData::findSipCallApplByKey(key, rc), newer);
            EXPECT_EQ(newerCtx->getSipAppl(), newer);
        });
    }
}
// The partner's copy of a call that lands at an index this node holds for
// another call: the call held there ended on the partner, and its copy goes
// with its application (none is left behind under its Call-ID).
TEST(Resolver, APartnersCallAtAHeldIndexEndsTheCopyThereWithItsApplication)
{
    withStore([] {
        int rc = 0;
        cSipContext* sent = cSipShmData::getNewContext("new@partner", rc, false, 0);
        ASSERT_NE(sent, nullptr);
        const int32_t index = sent->getIndex();
        std::vector<char> msg(sipEncodeDecode::CONTEXT_MSG_SIZE);
        char* cursor = msg.data();
        int len = static_cast<int>(msg.size());
        ASSERT_FALSE(sipEncodeDecode::EncodeContextAll(sent, cursor, len));
        ASSERT_EQ(cSipShmData::freeContextByIndex(index, false, 0), 0);

        cSipContext* held = cSipShmData::getContextByIndex("old@partner", index, rc);
        ASSERT_NE(held, nullptr);
        cSipCallAppl* appl = getNewSipCallAppl("old@partner", held);
        ASSERT_NE(appl, nullptr);
        const int applIndex = pSipDynShmData->m_callAppl->pool().GetClassIndex(appl);

        cSipContext* copy = nullptr;
        sipEncodeDecode::DecodeContextAll(copy, msg.data(), len);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getIndex(), index);
        EXPECT_STREQ(copy->getCallId(), "new@partner");
        EXPECT_EQ(cSipShmData::findContextByCallId("old@partner", rc, false), nullptr);
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("old@partner", rc), nullptr) << "the ended call's application stays";
        EXPECT_FALSE(pSipDynShmData->m_callAppl->pool().freeList().IsInUse(applIndex));
    });
}
} // namespace

namespace
{
// A call-engine message of the call at the context's index, sent from the
// engine context `source`.
std::vector<unsigned char> engineMessage(int32_t type, const sCommonContextId& dest, uint8_t source, int32_t info = 0)
{
    std::vector<unsigned char> body(256, 0);
    auto* h = reinterpret_cast<cUceBaseMsg*>(body.data());
    h->m_messageId = type;
    h->m_sourceContext.setNull();
    h->m_sourceContext.contextName[0] = source;
    h->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    h->m_destContext = dest;
    std::memcpy(body.data() + 124, &info, sizeof info);
    return body;
}

TEST(EngineMessageContext, OnlyTheCallsEngineContextReachesTheCall)
{
    struct Case
    {
        const char* what;
        int32_t type;
        char dest;  // 'c' the call's id, 'i' its index only (an earlier call), 'o' another index
        uint8_t source;
        int32_t info;
        bool found;
    };
    const Case cases[] = {
        {"ANSWER from the call's engine context", UCE_MSGTYPE_ANSWER, 'c', 0x11, 0, true},
        {"ANSWER from another engine context", UCE_MSGTYPE_ANSWER, 'c', 0x22, 0, false},
        {"SETUPACK again from the call's engine context", UCE_MSGTYPE_SETUPACK, 'c', 0x11, 0, true},
        {"SETUPACK from another engine context once the call has one", UCE_MSGTYPE_SETUPACK, 'c', 0x22, 0, false},
        {"SETUPACK for an earlier call at the index", UCE_MSGTYPE_SETUPACK, 'i', 0x11, 0, false},
        {"context update from another engine context", UCE_MSGTYPE_MWC_INFO, 'c', 0x22, 72, true},
        {"other information from another engine context", UCE_MSGTYPE_MWC_INFO, 'c', 0x22, 5, false},
        {"RELEASE of a context not in use", UCE_MSGTYPE_RELEASE, 'o', 0x11, 0, false},
        {"SETUP has no context yet", UCE_MSGTYPE_SETUP, 'c', 0x11, 0, false},
        {"unknown type", 45, 'c', 0x11, 0, false},
    };
    withStore([&] {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("engine@host", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_destContext.setNull();
        ctx->m_destContext.contextName[0] = 0x11;
        ctx->m_destContext.contextType = UCE_CONTEXT_TYPE_CALL;
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
        for (const Case& c : cases)
        {
            sCommonContextId dest = ctx->m_sourceContext;
            if (c.dest != 'c')
            {
                dest = {};
                const int32_t index = c.dest == 'i' ? ctx->getIndex() : ctx->getIndex() + 1;
                std::memcpy(dest.contextName, &index, sizeof index);
            }
            std::vector<unsigned char> body = engineMessage(c.type, dest, c.source, c.info);
            VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                             body.data()};
            cSipContext* out = nullptr;
            cSipContext* got = contextUceGet(view, out);
            EXPECT_EQ(got, c.found ? ctx : nullptr) << c.what;
            EXPECT_EQ(out, got) << c.what;
        }
    });
}

// The acknowledgement of a call that this call pre-empted comes from that
// call's engine context: it reaches the call only while precedence is on,
// the call has a precedence above routine and waits for the pre-emption.
TEST(EngineMessageContext, APreemptedCallsAcknowledgementReachesThePreemptingCall)
{
    struct Case
    {
        const char* what;
        bool mlpp;
        char priority;
        int32_t state;
        int32_t type;
        bool found;
    };
    const int32_t waiting = sipState(eTerminating, ePreemptionRmBlocked);
    const Case cases[] = {
        {"waiting for the pre-emption", true, '6', waiting, UCE_MSGTYPE_RELEASEACK, true},
        {"terminating, not waiting", true, '6', sipState(eTerminating, eSubStateNone), UCE_MSGTYPE_RELEASEACK, false},
        {"routine precedence", true, '0', waiting, UCE_MSGTYPE_RELEASEACK, false},
        {"precedence off", false, '6', waiting, UCE_MSGTYPE_RELEASEACK, false},
        {"a RELEASE is no acknowledgement", true, '6', waiting, UCE_MSGTYPE_RELEASE, false},
    };
    const bool saved = sipCmnControl.m_mllpFeature;
    withStore([&] {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("preempting@host", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_destContext.setNull();
        ctx->m_destContext.contextName[0] = 0x11;
        ctx->m_destContext.contextType = UCE_CONTEXT_TYPE_CALL;
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
        for (const Case& c : cases)
        {
            sipCmnControl.m_mllpFeature = c.mlpp;
            ctx->m_rPriority.m_priority = c.priority;
            ctx->setCallState(c.state, false);
            std::vector<unsigned char> body = engineMessage(c.type, ctx->m_sourceContext, 0x55, 0);
            VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                             body.data()};
            cSipContext* out = nullptr;
            EXPECT_EQ(contextUceGet(view, out), c.found ? ctx : nullptr) << c.what;
        }
    });
    sipCmnControl.m_mllpFeature = saved;
}

// A transfer moves an answered leg into another call of its engine: that
// call's SETUPACK is kept as the leg's transfer call, whose messages then
// reach the leg beside the first call's; a SETUPACK of another engine, or
// for a leg not yet answered, is refused, and so is a third context.
TEST(EngineMessageContext, AnAnsweredLegTakesTheSetupAckOfAnotherCallOfItsEngine)
{
    struct Case
    {
        const char* what;
        int32_t state;
        const char* alias;  // the SETUPACK's sender
        bool taken;
    };
    const Case cases[] = {
        {"connected", eCompleted, "ucebk1", true},
        {"answered, the ACK on its way", eSuccess, "ucebk1", true},
        {"still proceeding", eProceeding, "ucebk1", false},
        {"another engine", eCompleted, "ucebk2", false},
    };
    withStore([&] {
        for (const Case& c : cases)
        {
            int rc = 0;
            cSipContext* ctx = cSipShmData::getNewContext("transferred@host", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            ctx->m_destContext.setNull();
            ctx->m_destContext.contextName[0] = 0x11;
            ctx->m_destContext.contextType = UCE_CONTEXT_TYPE_CALL;
            std::snprintf(ctx->m_uceAlias, sizeof ctx->m_uceAlias, "%s", "ucebk1");
            ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
            ctx->setCallState(c.state, false);
            auto reach = [&](int32_t type, uint8_t source, const char* alias) {
                std::vector<unsigned char> body = engineMessage(type, ctx->m_sourceContext, source);
                reinterpret_cast<cUceBaseMsg*>(body.data())->m_sourceAliasName.set(alias);
                VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                                 body.data()};
                cSipContext* out = nullptr;
                return contextUceGet(view, out) == ctx;
            };
            EXPECT_EQ(reach(UCE_MSGTYPE_SETUPACK, 0x22, c.alias), c.taken) << c.what;
            EXPECT_EQ(ctx->m_transferContext.contextName[0], c.taken ? 0x22 : 0) << c.what;
            EXPECT_EQ(reach(UCE_MSGTYPE_ANSWER, 0x22, c.alias), c.taken) << c.what << ": the new call's answer";
            EXPECT_TRUE(reach(UCE_MSGTYPE_RELEASE, 0x11, "ucebk1")) << c.what << ": the first call still reaches it";
            EXPECT_FALSE(reach(UCE_MSGTYPE_ANSWER, 0x33, "ucebk1")) << c.what << ": a third call";
            EXPECT_TRUE(ctx->m_destContext.contextName[0] == 0x11) << c.what << ": the leg's engine call is unchanged";
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        }
    });
}

// The engine may release a call before it acknowledged its SETUP: that
// RELEASE reaches the call and names the engine context, which the call
// then answers; a RELEASE addressed to an earlier call at the index, other
// messages of unnamed contexts and later messages of other engine contexts
// are still refused.
TEST(EngineMessageContext, ReleaseBeforeTheSetupAckNamesTheEngineContext)
{
    withStore([&] {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("early@host", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_destContext = {};
        struct Case
        {
            const char* what;
            int32_t type;
            bool toEarlier;
            uint8_t source;
            bool found;
        };
        sCommonContextId earlier{};
        const int32_t index = ctx->getIndex();
        std::memcpy(earlier.contextName, &index, sizeof index);
        const Case cases[] = {
            {"ANSWER before the SETUPACK", UCE_MSGTYPE_ANSWER, false, 0x22, false},
            {"RELEASE for an earlier call at the index", UCE_MSGTYPE_RELEASE, true, 0x44, false},
            {"RELEASE before the SETUPACK", UCE_MSGTYPE_RELEASE, false, 0x22, true},
            {"RELEASE of the named engine context again", UCE_MSGTYPE_RELEASE, false, 0x22, true},
            {"RELEASE from another engine context", UCE_MSGTYPE_RELEASE, false, 0x33, false},
        };
        for (const Case& c : cases)
        {
            std::vector<unsigned char> body =
                engineMessage(c.type, c.toEarlier ? earlier : ctx->m_sourceContext, c.source, 0);
            VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                             body.data()};
            cSipContext* out = nullptr;
            EXPECT_EQ(contextUceGet(view, out), c.found ? ctx : nullptr) << c.what;
        }
        EXPECT_EQ(ctx->m_destContext.contextName[0], 0x22);
        EXPECT_EQ(ctx->m_destContext.contextType, UCE_CONTEXT_TYPE_CALL);
    });
}
} // namespace

namespace
{
// The engine's SETUP for subscriber 2002 (endpoint 2), as the main thread
// queues it for the call's thread with the context it made.
sip_msg_struct_t* queuedSetup(cSipContext* ctx)
{
    auto setup = std::make_unique<cUceSetup>();
    std::memset(static_cast<void*>(setup.get()), 0, sizeof *setup);
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_endPointId = 2;
    setup->m_sourceContext.contextName[0] = 0x51;
    setup->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(setup.get()), sizeof *setup, 0, false);
    rec->pSipCtx = ctx;
    return rec;
}

int callApplsInUse()
{
    cDynShm<cSipCallAppl>& pool = pSipDynShmData->m_callAppl->pool();
    return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree;
}
} // namespace

// A SETUP that waits for its thread while the context made for it is ended
// (a late supervision time-out of the slot's earlier call releases a context
// still in Initial) finds its context freed, or ended, when the thread takes
// it: no call application is made on it, for none would free it; a context
// still fresh gets its application.
TEST(Resolver, ASetupWhoseContextEndedWhileItWaitedMakesNoApplication)
{
    withStore([] {
        XLA::xlaSetDbPath(std::string(std::getenv("VYT_NODE_DIR")) + "/late-setup" + std::to_string(::getpid()) +
                          ".db");
        XLA::Endpoint sub;
        sub.m_epId = 2;
        sub.m_data.m_accountAuth = 1;
        sub.m_data.m_attributes = 0;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(sub), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2002", XLA::XLA_ALIAS_KIND_NAME, 2), 0);
        struct Case
        {
            const char* callId;
            bool freed;
            int32_t state;
            bool application;
        };
        const Case cases[] = {
            {"late-freed@host", true, eTerminated, false},
            {"late-ending@host", false, eTerminating, false},
            {"fresh@host", false, eInitial, true},
        };
        for (const Case& c : cases)
        {
            int rc = 0;
            cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
            ASSERT_NE(ctx, nullptr) << c.callId;
            const int32_t index = ctx->getIndex();
            sip_msg_struct_t* rec = queuedSetup(ctx);
            ctx->setCallState(c.state, false);
            if (c.freed)
            {
                ASSERT_EQ(cSipShmData::freeContextByIndex(index, false, 0), 0) << c.callId;
            }
            const int before = callApplsInUse();
            if (sipControl.dispatchQueueMessage(0, SIPQ_UCE_MSG, rec) == 0)
                delete rec;
            cSipCallAppl* appl = cSipShmData::findSipCallApplByKey(c.callId, rc);
            EXPECT_EQ(appl != nullptr, c.application) << c.callId;
            EXPECT_EQ(callApplsInUse() - before, c.application ? 1 : 0) << c.callId;
            if (appl != nullptr)
                freeSipCallAppl(appl);
            if (cSipShmData::isContextInUse(index, true))
            {
                ctx->sipVytTmCancelTimer(true);
                cSipShmData::freeContextByIndex(index, false, 0);
            }
        }
    });
}

// A new call's SETUP, taken by its thread, writes the association of the
// call's Call-ID with the engine's context to the platform-message trace
// while that trace's flag 64 is on, and nothing there while it is off.
TEST(Resolver, ANewCallsSetupWritesItsCallAssociationToTheMessageTrace)
{
    withStore([] {
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("resolver-association-").c_str(), 1);
        OpRttReopen();
        sipInitOpRtt();
        ASSERT_GE(gSipMsgTraceId, 0);
        XLA::xlaSetDbPath(std::string(std::getenv("VYT_NODE_DIR")) + "/association" + std::to_string(::getpid()) +
                          ".db");
        XLA::Endpoint sub;
        sub.m_epId = 2;
        sub.m_data.m_accountAuth = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(sub), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2002", XLA::XLA_ALIAS_KIND_NAME, 2), 0);
        struct Case
        {
            const char* callId;
            unsigned mask;  // of the platform-message trace
            bool written;
        };
        const Case cases[] = {
            {"associated@host", 64, true},
            {"not-associated@host", 0, false},
        };
        for (const Case& c : cases)
        {
            int rc = 0;
            cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
            ASSERT_NE(ctx, nullptr) << c.callId;
            const int32_t index = ctx->getIndex();
            sip_msg_struct_t* rec = queuedSetup(ctx);
            OpRttSetFacilityMask(gSipMsgTraceId, c.mask);
            if (sipControl.dispatchQueueMessage(0, SIPQ_UCE_MSG, rec) == 0)
                delete rec;
            OpRttSetFacilityMask(gSipMsgTraceId, 0);
            const std::string text = vyttest::readFile(OpRttTraceFilePath());
            EXPECT_EQ(text.find(std::string("Call association: sip id=") + c.callId + " <-> UCE context=51") !=
                          std::string::npos,
                      c.written)
                << c.callId << "\n"
                << text;
            if (cSipCallAppl* appl = cSipShmData::findSipCallApplByKey(c.callId, rc))
                freeSipCallAppl(appl);
            if (cSipShmData::isContextInUse(index, true))
            {
                ctx->sipVytTmCancelTimer(true);
                cSipShmData::freeContextByIndex(index, false, 0);
            }
        }
    });
}
