// Dialog proxies as the call application uses them: look-ups, the dialog id
// reported to the call engine, the ids the call engine reports for the
// caller's dialog (renewals, ignored and logged mismatches), the early
// dialog's SDP answer replacing a 200 OK's, and the removal of a call's
// proxies. The proxy's own screening is covered by sipDialogProxyTest.
#include "sipDialogProxy.h"
#include "sipDialogRetrans.h"

#include "OpLog.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplStoreFixture.h"
#include "sipCallAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipEventData.h"
#include "sipForkTestMsgs.h"
#include "sipNNIAppl.h"
#include "sipParsedMsg.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTestRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
sSipShmConfig dialogProxyStoreConfig()
{
    sSipShmConfig c = sipApplStoreConfig();
    c.dialogProxies = 10;
    return c;
}

class cProxyAppl : public cSipCallAppl
{
public:
    bool isDialogProxyEnabled() const override { return enabled; }
    bool enabled = true;
};

// A call whose application has dialog proxies enabled; the dialog is the
// application's active one (towards the caller on the calling side).
struct sProxyCall
{
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    cProxyAppl appl;

    explicit sProxyCall(int forking = 1, const char* callId = "fork@h")
    {
        int rc = -1;
        ctx = cSipShmData::getNewContext(callId, rc, false, 0);
        dialog = newStoreDialog((std::string(callId) + ":local").c_str());
        EXPECT_NE(ctx, nullptr);
        EXPECT_NE(dialog, nullptr);
        appl.init();
        ctx->setSipAppl(&appl);
        appl.setCallContext(ctx);
        ctx->setApplicationDialog(dialog);
        appl.setActiveDialog(dialog);
        dialog->setLocalTag("local");
        dialog->m_sipUaForkingSupport = forking;
    }
    ~sProxyCall()
    {
        appl.removeDialogProxyByCtx(ctx);
        ctx->setSipAppl(nullptr);
    }
    cSipDialogProxy* proxy(const char* tag, int32_t id = -1)
    {
        cSipDialogProxy* p = cSipDialogProxy::getNewDialogProxy(ctx, dialog, tag);
        EXPECT_NE(p, nullptr);
        p->setDialogId(id);
        appl.addDialogProxyToList(p);
        return p;
    }
};

int freeProxies()
{
    return pSipDynShmData->m_dialogProxy->freeList().GetFreeListInfo().m_numFree;
}

using sipforktest::response;
using sipforktest::sdpWithVersion;

// An engine message of the type with (id >= -1) or without (id < -1) a dialog id.
template <typename T>
std::unique_ptr<T> engineMsg(int32_t id)
{
    auto m = std::make_unique<T>();
    std::memset(static_cast<void*>(m.get()), 0, sizeof(T));
    m->m_messageId = T::kMessageType;
    if (id >= -1)
    {
        m->m_dialogId = id;
        setParam(*m, UCE_MSGPARAM_DIALOG_ID);
    }
    return m;
}

template <typename T>
cUceBaseMsg* base(T* msg)
{
    return reinterpret_cast<cUceBaseMsg*>(msg);
}

std::string readOpLog()
{
    std::ifstream in(OpLogFilePath());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The operator log of one case in a directory of its own, removed with it.
struct sOwnOpLog
{
    sOwnOpLog() : m_dir(::testing::TempDir() + "dlgproxy-log-" + std::to_string(::getpid()))
    {
        std::filesystem::create_directories(m_dir);
        ::setenv("VYT_LOG_DIR", m_dir.c_str(), 1);
    }
    ~sOwnOpLog()
    {
        ::unsetenv("VYT_LOG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    sOwnOpLog(const sOwnOpLog&) = delete;
    sOwnOpLog& operator=(const sOwnOpLog&) = delete;
    std::string m_dir;
};
} // namespace

TEST(SipApplDialogProxy, LookUpsMatchOnlyTheirOwnCall)
{
    withApplStore(
        [] {
            sProxyCall c;
            cSipDialogProxy* a = c.proxy("ta", 0);
            cSipDialogProxy* b = c.proxy("tb", 1);
            // A proxy of another call in the same list is never found.
            sProxyCall other(1, "other@h");
            cSipDialogProxy* foreign = cSipDialogProxy::getNewDialogProxy(other.ctx, other.dialog, "ta");
            ASSERT_NE(foreign, nullptr);
            foreign->setDialogId(2);
            c.appl.addDialogProxyToList(foreign);

            EXPECT_EQ(c.appl.findDialogProxyByDialogKey(c.ctx, "tb"), b);
            EXPECT_EQ(c.appl.findDialogProxyByDialogKey(c.ctx, "ta"), a);
            EXPECT_EQ(c.appl.findDialogProxyByDialogKey(other.ctx, "ta"), foreign);
            // The key is compared whole: a prefix of a tag is another tag.
            EXPECT_EQ(c.appl.findDialogProxyByDialogKey(c.ctx, "t"), nullptr);
            EXPECT_EQ(c.appl.findDialogProxyByDialogKey(nullptr, "ta"), nullptr);
            EXPECT_EQ(c.appl.findDialogProxyByDialogId(c.ctx, 1), b);
            EXPECT_EQ(c.appl.findDialogProxyByDialogId(c.ctx, 2), nullptr);
            EXPECT_EQ(c.appl.findDialogProxyByDialogId(c.ctx, -1), nullptr);
            EXPECT_EQ(c.appl.findDialogProxyByContextDialog(c.ctx, c.dialog), a);
            EXPECT_EQ(c.appl.findDialogProxyByContextDialog(c.ctx, other.dialog), nullptr);
            EXPECT_EQ(c.appl.findDialogProxyByContextDialog(c.ctx, nullptr), nullptr);
            // Removing the call's proxies frees its own and leaves the other's.
            const int freeBefore = freeProxies();
            c.appl.removeDialogProxyByCtx(c.ctx);
            EXPECT_EQ(freeProxies(), freeBefore + 2);
            EXPECT_EQ(foreign->getContext(), other.ctx);
            EXPECT_EQ(foreign->sipPerformDialogProxyCleanup(), 0);
        },
        dialogProxyStoreConfig());
}

TEST(SipApplDialogProxy, DialogIdReportedToTheEngine)
{
    struct sCase
    {
        const char* name;
        int proxyForking;  // 0 no proxy for the tag, 1 Full, 2 None, 3 neither bit
        int activeForking; // the active dialog's forking support
        int32_t expected;
    };
    const sCase cases[] = {
        {"proxy Full reports its id", 1, 1, 3},
        {"proxy None reports 0", 2, 1, 0},
        {"proxy without forking bit reports -1", 3, 2, -1},
        {"no proxy, active dialog None reports 0", 0, 2, 0},
        {"no proxy, active dialog Full reports -1", 0, 1, -1},
        {"no proxy, active dialog Disabled reports -1", 0, 3, -1},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        withApplStore(
            [&] {
                sProxyCall c(k.activeForking);
                if (k.proxyForking != 0)
                {
                    cSipDialogProxy* p = c.proxy("t1", 3);
                    p->setFlag(cSipDialogProxy::FLAG_FORKING_FULL, k.proxyForking == 1);
                    p->setFlag(cSipDialogProxy::FLAG_FORKING_NONE, k.proxyForking == 2);
                }
                auto r = response(183, "t1");
                auto progress = engineMsg<cUceProgress>(-2);
                c.appl.populateDialogProxyDataToUCEMessage(base(progress.get()), &r->sip, c.ctx);
                EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_DIALOG_ID));
                EXPECT_EQ(progress->m_dialogId, k.expected);
                auto answer = engineMsg<cUceAnswer>(-2);
                c.appl.populateDialogProxyDataToUCEMessage(base(answer.get()), &r->sip, c.ctx);
                EXPECT_EQ(answer->m_dialogId, k.expected);
                auto addr = engineMsg<cUceAddrCompl>(-2);
                c.appl.populateDialogProxyDataToUCEMessage(base(addr.get()), &r->sip, c.ctx);
                EXPECT_EQ(addr->m_dialogId, k.expected);
            },
            dialogProxyStoreConfig());
    }
}

// The 2xx of a forked call's early dialog finds the retransmission block
// of its own dialog: the id of the proxy its To tag names, else none.
TEST(SipApplDialogProxy, ATwoHundredNamesTheDialogIdOfItsEarlyDialogOnlyUnderPassiveForking)
{
    withApplStore(
        [] {
            const bool forking = sipCmnControl.m_passiveForking;
            sProxyCall c(1);
            c.proxy("ta", 3);
            c.proxy("tb", 5);
            auto a = response(200, "ta");
            auto b = response(200, "tb");
            auto unknown = response(200, "tc");
            auto untagged = response(200, "");
            sipCmnControl.m_passiveForking = true;
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(c.ctx, &a->sip), 3);
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(c.ctx, &b->sip), 5);
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(c.ctx, &unknown->sip), -1);
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(c.ctx, &untagged->sip), -1);
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(nullptr, &a->sip), -1);
            c.appl.enabled = false;
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(c.ctx, &a->sip), -1);
            c.appl.enabled = true;
            sipCmnControl.m_passiveForking = false;
            EXPECT_EQ(getDialogProxyIdForDialogRetransBlockDup(c.ctx, &a->sip), -1);
            sipCmnControl.m_passiveForking = forking;
        },
        dialogProxyStoreConfig());
}

TEST(SipApplDialogProxy, NoDialogIdWithoutTagOrProxiesOrForAnotherMessage)
{
    withApplStore(
        [] {
            sProxyCall c(2);
            auto untagged = response(183, "");
            auto progress = engineMsg<cUceProgress>(-2);
            c.appl.populateDialogProxyDataToUCEMessage(base(progress.get()), &untagged->sip, c.ctx);
            EXPECT_FALSE(hasParam(*progress, UCE_MSGPARAM_DIALOG_ID));
            auto tagged = response(183, "t1");
            c.appl.enabled = false;
            c.appl.populateDialogProxyDataToUCEMessage(base(progress.get()), &tagged->sip, c.ctx);
            EXPECT_FALSE(hasParam(*progress, UCE_MSGPARAM_DIALOG_ID));
            c.appl.enabled = true;
            cUceRelease release{};
            release.m_messageId = UCE_MSGTYPE_RELEASE;
            const cUceRelease before = release;
            c.appl.populateDialogProxyDataToUCEMessage(base(&release), &tagged->sip, c.ctx);
            EXPECT_EQ(std::memcmp(&before, &release, sizeof release), 0);
        },
        dialogProxyStoreConfig());
}

// The calling side: the engine reports the early dialogs of a forked call;
// the caller sees each as an early dialog of its own local tag, and the
// answering one with the tag it had when it was reported.
TEST(SipApplDialogProxy, ReportedEarlyDialogsRenewTheCallersDialog)
{
    withApplStore(
        [] {
            sProxyCall c(1);
            const std::string firstKey = c.dialog->getKey();
            // The first ADDRCOMPL with id 0: taken, nothing renewed.
            auto addr = engineMsg<cUceAddrCompl>(0);
            EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(addr.get()), c.ctx), 1);
            EXPECT_EQ(c.ctx->m_dialogProxyId, 0);
            EXPECT_EQ(c.ctx->m_bits.m_dialogProxyFlag, 0);
            EXPECT_STREQ(c.dialog->getLocalTag(), "local");
            EXPECT_EQ(c.appl.dialogProxyList().count(), 0);

            // A PROGRESS of early dialog 1: the dialog so far keeps tag
            // "local" in a proxy; the caller's dialog gets a fresh tag.
            c.dialog->m_remoteRSeqNum = 5;
            c.dialog->m_remoteRSeqCSeq = 1;
            c.dialog->m_remoteRAckNum = 4;
            c.dialog->setRemoteTag("caller");
            auto progress = engineMsg<cUceProgress>(1);
            EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(progress.get()), c.ctx), 1);
            EXPECT_EQ(c.ctx->m_dialogProxyId, 1);
            EXPECT_EQ(c.ctx->m_bits.m_dialogProxyFlag, 0);
            const std::string secondTag = c.dialog->getLocalTag();
            EXPECT_NE(secondTag, "local");
            EXPECT_FALSE(secondTag.empty());
            EXPECT_EQ(std::string(c.dialog->getKey()), std::string("fork@h:") + secondTag);
            EXPECT_NE(std::string(c.dialog->getKey()), firstKey);
            EXPECT_STREQ(c.dialog->getRemoteTag(), "caller");
            EXPECT_EQ(c.dialog->m_remoteRSeqNum, 0);
            EXPECT_EQ(c.dialog->m_remoteRSeqCSeq, 0);
            EXPECT_EQ(c.dialog->m_remoteRAckNum, 0);
            cSipDialogProxy* first = c.appl.findDialogProxyByDialogKey(c.ctx, "local");
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->getDialogId(), 0);
            EXPECT_EQ(first->getRemoteRSeqNum(), 5);

            // The ANSWER names early dialog 0: the caller's dialog goes back
            // to the tag it had then.
            c.dialog->m_remoteRSeqNum = 2;
            c.ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
            auto answer = engineMsg<cUceAnswer>(0);
            EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(answer.get()), c.ctx), 1);
            EXPECT_EQ(c.ctx->m_dialogProxyId, 0);
            EXPECT_EQ(c.ctx->m_bits.m_dialogProxyFlag, 0);
            EXPECT_STREQ(c.dialog->getLocalTag(), "local");
            EXPECT_EQ(std::string(c.dialog->getKey()), "fork@h:local");
            EXPECT_EQ(c.dialog->m_remoteRSeqNum, 0);
            EXPECT_STREQ(c.dialog->getRemoteTag(), "caller");
        },
        dialogProxyStoreConfig());
}

namespace
{
// The called side's trunk application: a provisional response ends after
// its early dialog's proxy step (the state machine is not part of these
// cases).
class cTrunkProxyAppl : public cSipNNIAppl
{
public:
    int postProcessInviteRingingResponse(cSipEvent& /*event*/) override { return 0; }
};

// A response of the called side's early dialog as the network delivers it.
std::unique_ptr<sip_msg_struct_t> calledSideResponse(int code, const char* tag)
{
    return siptest::parsedRecord("SIP/2.0 " + std::to_string(code) +
                                 " X\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKp\r\n"
                                 "From: <sip:a@10.0.0.1>;tag=f\r\nTo: <sip:b@10.0.0.2>;tag=" +
                                 tag + "\r\nCall-ID: fork@h\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
}

// The dialog layer hands the provisional response of one early dialog to
// the application.
int deliverProvisional(cSipBaseCallpAppl& appl, cSipDialogBase* dialog, sip_msg_struct_t& rec)
{
    sSipEventData data;
    data.m_msg = &rec;
    cSipEvent event;
    event.m_sourceHandler = dialog;
    event.m_data = &data;
    return appl.sipHandleInviteRingingResponse(event);
}
} // namespace

// The ids of a forked call's early dialogs, from the called side's trunk
// application (its proxies made by the provisional responses, the ids put
// into the engine messages by its own builders), move the caller's dialog
// on the calling side: the second early dialog gets a local tag of its
// own, the answer of the first brings its tag back.
TEST(SipApplDialogProxy, EarlyDialogIdsFromTheTrunkBuildersMoveTheCallersDialog)
{
    withApplStore(
        [] {
            const bool forking = sipCmnControl.m_passiveForking;
            sipCmnControl.m_passiveForking = true;
            int rc = -1;
            cSipContext* called = cSipShmData::getNewContext("fork@h", rc, false, 0);
            ASSERT_NE(called, nullptr);
            cSipDialogBase* out = newStoreDialog("fork@h:out");
            ASSERT_NE(out, nullptr);
            cTrunkProxyAppl trunk;
            trunk.init();
            called->setSipAppl(&trunk);
            trunk.setCallContext(called);
            called->setApplicationDialog(out);
            trunk.setActiveDialog(out);
            out->m_sipUaForkingSupport = 1;

            called->setCallState(eCalling, false);
            auto first = calledSideResponse(183, "e1");
            ASSERT_EQ(deliverProvisional(trunk, out, *first), 0);
            // The state machine has left Calling by the next early dialog.
            called->setCallState(eProceeding, false);
            auto second = calledSideResponse(180, "e2");
            ASSERT_EQ(deliverProvisional(trunk, out, *second), 0);
            ASSERT_EQ(trunk.dialogProxyList().count(), 2);

            auto acm = std::make_unique<cUceAddrCompl>();
            EXPECT_EQ(trunk.buildUceAddressCompleteMsg(*acm, first->pSipObject), 0);
            auto progress = std::make_unique<cUceProgress>();
            EXPECT_EQ(trunk.buildUceProgressMsg(*progress, second->pSipObject), 0);
            auto ok = calledSideResponse(200, "e1");
            auto answer = std::make_unique<cUceAnswer>();
            EXPECT_EQ(trunk.buildUceAnswerMsg(*answer, ok->pSipObject), 0);
            ASSERT_TRUE(hasParam(*acm, UCE_MSGPARAM_DIALOG_ID));
            ASSERT_TRUE(hasParam(*progress, UCE_MSGPARAM_DIALOG_ID));
            ASSERT_TRUE(hasParam(*answer, UCE_MSGPARAM_DIALOG_ID));
            EXPECT_EQ(acm->m_dialogId, 0);
            EXPECT_EQ(progress->m_dialogId, 1);
            EXPECT_EQ(answer->m_dialogId, 0);

            {
                sProxyCall c(1, "caller@h");
                c.ctx->m_lastUceEvent = UCE_MSGTYPE_ADDRCOMPL;
                EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(acm.get()), c.ctx), 1);
                EXPECT_EQ(c.ctx->m_dialogProxyId, 0);
                EXPECT_STREQ(c.dialog->getLocalTag(), "local");
                c.ctx->m_lastUceEvent = UCE_MSGTYPE_PROGRESS;
                EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(progress.get()), c.ctx), 1);
                EXPECT_EQ(c.ctx->m_dialogProxyId, 1);
                const std::string secondTag = c.dialog->getLocalTag();
                EXPECT_NE(secondTag, "local");
                EXPECT_FALSE(secondTag.empty());
                c.ctx->m_lastUceEvent = UCE_MSGTYPE_ANSWER;
                EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(answer.get()), c.ctx), 1);
                EXPECT_EQ(c.ctx->m_dialogProxyId, 0);
                EXPECT_STREQ(c.dialog->getLocalTag(), "local");
                EXPECT_EQ(std::string(c.dialog->getKey()), "caller@h:local");
            }

            trunk.removeDialogProxyByCtx(called);
            called->setSipAppl(nullptr);
            sipCmnControl.m_passiveForking = forking;
        },
        dialogProxyStoreConfig());
}

TEST(SipApplDialogProxy, MismatchesAreLoggedAndRenewNothing)
{
    struct sCase
    {
        const char* name;
        int forking;
        int32_t ctxId;
        int32_t engineId; // -2: no dialog id in the message
        int32_t ctxIdAfter;
        const char* logged; // null: nothing logged
    };
    const sCase cases[] = {
        {"engine sends no ids to a Full caller", 1, 0, -2, -1,
         "Upstream SIP UA Forking Support is configured to Full, but Downstream is configured to Disabled"},
        {"engine sends no ids to a None caller", 2, 0, -2, -1,
         "Upstream SIP UA Forking Support is configured to None, but Downstream is configured to Disabled"},
        {"ids going backwards", 1, 2, 1, 1, "Incorrect DialogId from UCE...ignoring it!!!"},
        {"same id again", 1, 1, 1, 1, nullptr},
        {"caller side Auto", 0, 0, 3, 0, nullptr},
        {"caller side Disabled", 3, 0, 3, 0, nullptr},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        withApplStore(
            [&] {
                const sOwnOpLog opLog;
                const std::string logBefore = readOpLog();
                sProxyCall c(k.forking);
                c.ctx->m_dialogProxyId = k.ctxId;
                std::strcpy(c.dialog->m_contactHost, "10.0.0.7");
                c.dialog->m_contactPort = 5070;
                auto addr = engineMsg<cUceAddrCompl>(k.engineId);
                EXPECT_EQ(c.appl.handleDialogProxyDataFromUCEMessage(base(addr.get()), c.ctx), 1);
                EXPECT_EQ(c.ctx->m_dialogProxyId, k.ctxIdAfter);
                EXPECT_STREQ(c.dialog->getLocalTag(), "local");
                EXPECT_EQ(c.appl.dialogProxyList().count(), 0);
                const std::string added = readOpLog().substr(logBefore.size());
                if (k.logged == nullptr)
                    EXPECT_EQ(added, "");
                else
                {
                    EXPECT_NE(added.find(k.logged), std::string::npos) << added;
                    EXPECT_NE(added.find("evt=0x2303E8 Endpoint with id=0, at IP address =<10.0.0.7:5070>"),
                              std::string::npos)
                        << added;
                }
            },
            dialogProxyStoreConfig());
    }
}

TEST(SipApplDialogProxy, RetriedInviteGetsANewDialog)
{
    withApplStore(
        [] {
            sProxyCall c(1);
            c.dialog->setRemoteTag("far");
            c.dialog->m_remoteRSeqNum = 3;
            EXPECT_EQ(c.appl.reNewCallApplDialog(c.ctx, c.dialog), 0);
            EXPECT_STREQ(c.dialog->getRemoteTag(), "");
            EXPECT_STRNE(c.dialog->getLocalTag(), "local");
            EXPECT_LE(std::strlen(c.dialog->getLocalTag()), 31u);
            EXPECT_EQ(std::string(c.dialog->getKey()), std::string("fork@h:") + c.dialog->getLocalTag());
            EXPECT_EQ(c.ctx->m_bits.m_dialogRenewed, 1);
            EXPECT_EQ(c.dialog->m_remoteRSeqNum, 3);
            EXPECT_EQ(c.appl.reNewCallApplDialog(nullptr, c.dialog), 1);
            EXPECT_EQ(c.appl.reNewCallApplDialog(c.ctx, nullptr), 1);
        },
        dialogProxyStoreConfig());
}

// A 200 OK without SDP after a reliable 183 with SDP of the same early
// dialog reaches the engine with the 183's SDP.
TEST(SipApplDialogProxy, EarlyDialogAnswerReplacesTheTwoHundredsSdp)
{
    withApplStore(
        [] {
            sProxyCall c(1);
            auto callSdp = sdpWithVersion(1);
            c.ctx->sipUpdateNetworkSideSdp(callSdp.get());
            cSipDialogProxy* p = c.proxy("t0");
            p->setFlag(cSipDialogProxy::FLAG_FORKING_FULL, true);
            auto prov = response(183, "t0", 1, 1);
            auto early = sdpWithVersion(2);
            p->processReceivedResponse(&prov->sip, early.get());
            auto ok = response(200, "t0");
            p->processReceivedResponse(&ok->sip, nullptr);
            ASSERT_EQ(c.ctx->m_bits.m_answerSdpFlag, 1);

            auto other = response(200, "t9");
            cSdpNegotiator sdp;
            sdp.clear();
            c.appl.handleDialogProxySDPResponse(sdp, c.ctx, &other->sip);
            EXPECT_FALSE(sdp.isSdpPresent());
            c.appl.enabled = false;
            c.appl.handleDialogProxySDPResponse(sdp, c.ctx, &ok->sip);
            EXPECT_FALSE(sdp.isSdpPresent());
            c.appl.enabled = true;
            c.appl.handleDialogProxySDPResponse(sdp, c.ctx, &ok->sip);
            ASSERT_TRUE(sdp.isSdpPresent());
            EXPECT_EQ(sdp.compareSdpByBody(early.get()), 0);
            EXPECT_EQ(c.ctx->m_bits.m_answerSdpFlag, 0);
        },
        dialogProxyStoreConfig());
}

TEST(SipApplDialogProxy, OtherProxiesOfTheActiveDialogAreUnlinked)
{
    withApplStore(
        [] {
            sProxyCall c(1);
            cSipDialogProxy* keep = c.proxy("t0", 0);
            cSipDialogProxy* drop1 = c.proxy("t1", 1);
            cSipDialogProxy* drop2 = c.proxy("t2", 2);
            c.appl.sipPerformDialogProxyCleanup(c.ctx, keep->getKey());
            EXPECT_EQ(c.appl.dialogProxyList().count(), 1);
            EXPECT_EQ(c.appl.dialogProxyList().first(), keep);
            EXPECT_EQ(c.appl.dialogProxyList().last(), keep);
            // Unlinked, not freed.
            EXPECT_EQ(drop1->sipPerformDialogProxyCleanup(), 0);
            EXPECT_EQ(drop2->sipPerformDialogProxyCleanup(), 0);
        },
        dialogProxyStoreConfig());
}
