// The bandwidth reservation's far-end address and the 415 blamed on a
// multipart body, over a real store and translation data.
#include "RmReserveRequest.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "sipApplStoreFixture.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipRmData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
class cRmAppl : public cSipBaseCallpAppl
{
};

// An application of the store's context key with a fresh active dialog.
struct sCall
{
    explicit sCall(const char* key)
    {
        int rc = -1;
        ctx = cSipShmData::getNewContext(key, rc, false, 0);
        dialog = newStoreDialog((std::string(key) + ":tag").c_str());
        if (ctx == nullptr || dialog == nullptr)
            return;
        appl.setCallContext(ctx);
        appl.sipAddDialogToList(dialog);
        appl.setActiveDialog(dialog);
    }
    ~sCall()
    {
        if (ctx != nullptr)
        {
            ctx->m_VytComMsgPtr = nullptr;
            ctx->deleteRmSavedData();
        }
        appl.freeDialogList();
    }
    sCall(const sCall&) = delete;
    sCall& operator=(const sCall&) = delete;
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    cRmAppl appl;
};
} // namespace

TEST(BaseRmTest, FarEndAddressFirstThenTheFirstResolvedContact)
{
    withApplStore([] {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("baserm_") + "/translation.db");
        XLA::Endpoint ep;
        ep.m_epId = 6;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        const char* hosts[] = {"10.0.6.1", "10.0.6.2"};
        for (int i = 0; i < 2; ++i)
        {
            XLA::XlaContact c;
            c.m_bindingId = 60 + i;
            std::strcpy(c.m_host, hosts[i]);
            std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:b@%s", hosts[i]);
            c.m_port = 5060;
            if (i == 0)
                std::strcpy(c.m_locationDomain, "site-a");
            ASSERT_EQ(XLA::xlaProvisionContact(6, c), 0);
        }
        sCall call("rmbase@h");
        ASSERT_NE(call.dialog, nullptr);
        cSipContext* ctx = call.ctx;

        cReserveResourceRequest none;
        EXPECT_EQ(call.appl.getRmOutgoingEpAddrs(none, nullptr), 0);
        EXPECT_EQ(call.appl.getRmOutgoingEpAddrs(none, ctx), 0);  // no address, no saved SETUP
        EXPECT_TRUE(none.endpoints().empty());

        // The far-end media address, with the dialog's location domain.
        struct
        {
            const char* address;
            const char* domain;
            bool taken;
        } const addresses[] = {
            {"192.0.2.7", "", true},
            {"2001:db8::7", "site-d", true},
            {"192.0.2.300", "", false},
            {"host.example", "", false},
        };
        for (const auto& a : addresses)
        {
            std::strcpy(ctx->m_farEndUdpAddr, a.address);
            std::strcpy(call.dialog->m_locationDomain, a.domain);
            cReserveResourceRequest request;
            EXPECT_EQ(call.appl.getRmOutgoingEpAddrs(request, ctx), a.taken ? 1 : 0) << a.address;
            if (!a.taken)
            {
                EXPECT_TRUE(request.endpoints().empty()) << a.address;
                continue;
            }
            ASSERT_EQ(request.endpoints().size(), 1u);
            EXPECT_EQ(request.endpoints()[0].m_host, a.address);
            EXPECT_EQ(request.endpoints()[0].m_hasLocationDomain, a.domain[0] != '\0');
            EXPECT_EQ(request.endpoints()[0].m_locationDomain, a.domain);
        }

        // No usable far-end address: the saved SETUP's endpoint, first contact only.
        ctx->m_farEndUdpAddr[0] = '\0';
        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 6;
        VytComMsg_t saved{UCE_MSGTYPE_SETUP, VYT_COM_MSG_VERSION, static_cast<int32_t>(cUceSetup::kFixedLength),
                          setup.get()};
        ctx->m_VytComMsgPtr = &saved;
        // Only for a reservation under way: without its saved request data
        // the kept SETUP names nobody.
        cReserveResourceRequest notUnderWay;
        EXPECT_EQ(call.appl.getRmOutgoingEpAddrs(notUnderWay, ctx), 0);
        EXPECT_TRUE(notUnderWay.endpoints().empty());
        // The request data saved as the blocked SETUP saves it before asking.
        ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
        cReserveResourceRequest request;
        ASSERT_EQ(call.appl.getRmOutgoingEpAddrs(request, ctx), 1);
        ASSERT_EQ(request.endpoints().size(), 1u);
        EXPECT_EQ(request.endpoints()[0].m_host, hosts[0]);
        EXPECT_EQ(request.endpoints()[0].m_locationDomain, "site-a");

        // An endpoint whose contact resolves to no address goes with an empty
        // host and no location domain: the manager decides on it.
        XLA::Endpoint unresolved;
        unresolved.m_epId = 7;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(unresolved), 0);
        XLA::XlaContact named;
        named.m_bindingId = 70;
        std::strcpy(named.m_host, "nohost.invalid");
        std::strcpy(named.m_contactUri, "sip:c@nohost.invalid");
        named.m_port = 5060;
        std::strcpy(named.m_locationDomain, "site-c");
        ASSERT_EQ(XLA::xlaProvisionContact(7, named), 0);
        setup->m_endPointId = 7;
        cReserveResourceRequest emptyHost;
        ASSERT_EQ(call.appl.getRmOutgoingEpAddrs(emptyHost, ctx), 1);
        ASSERT_EQ(emptyHost.endpoints().size(), 1u);
        EXPECT_EQ(emptyHost.endpoints()[0].m_host, "");
        EXPECT_FALSE(emptyHost.endpoints()[0].m_hasLocationDomain);

        // An endpoint the translation data does not know.
        setup->m_endPointId = 99;
        cReserveResourceRequest unknown;
        EXPECT_EQ(call.appl.getRmOutgoingEpAddrs(unknown, ctx), 0);
        EXPECT_TRUE(unknown.endpoints().empty());
        XLA::xlaSetDbPath("");
    });
}

// A 415 is blamed on the body only for the dialog's first 415 that accepts
// SDP alone, after an INVITE the engine's SETUP marks as multipart.
TEST(BodyRefusalTest, First415AfterAMultipartInvite)
{
    withApplStore([] {
        sCall call("body@h");
        ASSERT_NE(call.dialog, nullptr);
        cSipContext* ctx = call.ctx;
        cSipDialogBase* dialog = call.dialog;
        auto setup = std::make_unique<cUceSetup>();
        VytComMsg_t saved{0, 0, static_cast<int32_t>(cUceSetup::kFixedLength), setup.get()};
        struct
        {
            const char* name;
            int code;
            int32_t mediaType;
            int32_t mediaCount;
            uint8_t bodyKind;
            int32_t messageId;
            bool savedMsg;
            bool expected;
        } const cases[] = {
            {"first 415 after a multipart INVITE", 415, 1, 1, 1, UCE_MSGTYPE_SETUP, true, true},
            {"another code", 488, 1, 1, 1, UCE_MSGTYPE_SETUP, true, false},
            {"Accept named more than SDP", 415, 2, 1, 1, UCE_MSGTYPE_SETUP, true, false},
            {"a later 415", 415, 1, 2, 1, UCE_MSGTYPE_SETUP, true, false},
            {"INVITE with SDP only", 415, 1, 1, 0, UCE_MSGTYPE_SETUP, true, false},
            {"saved message not a SETUP", 415, 1, 1, 1, UCE_MSGTYPE_ANSWER, true, false},
            {"no saved message", 415, 1, 1, 1, UCE_MSGTYPE_SETUP, false, false},
        };
        for (const auto& c : cases)
        {
            dialog->m_allowedMediaType = c.mediaType;
            dialog->m_allowedMediaCount = c.mediaCount;
            setup->m_furtherBodyKind = c.bodyKind;
            setup->m_messageId = c.messageId;
            ctx->m_VytComMsgPtr = c.savedMsg ? &saved : nullptr;
            EXPECT_EQ(call.appl.is4xxResponseDueToMsgBody(c.code), c.expected) << c.name;
        }
    });
}
