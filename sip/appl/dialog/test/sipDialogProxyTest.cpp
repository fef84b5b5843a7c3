// Dialog proxies of forked early dialogs: the ids of the early dialogs, the
// screening of reliable provisional responses, the SDP answers kept and
// given up by the 200 OK, the copy from the active dialog, the release of a
// late early dialog, and the pool (exhaustion, clean-up, restart).
#include "sipDialogProxy.h"

#include "OpRtt.h"
#include "VytTestDirs.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipCallAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipForkTestMsgs.h"
#include "sipEvent.h"
#include "sipParsedMsg.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
sSipShmConfig proxyStoreConfig()
{
    sSipShmConfig c = sipApplStoreConfig();
    c.dialogProxies = 10;
    return c;
}

using sipforktest::response;
using sipforktest::sdpWithVersion;

struct sCall
{
    cSipContext* ctx = nullptr;
    cSipDialogBase* dialog = nullptr;
    std::unique_ptr<cSdpNegotiator> sdp;  // the call's network-side SDP (version 1), when set
};

sCall newCall()
{
    sCall c;
    int rc = -1;
    c.ctx = cSipShmData::getNewContext("fork@h", rc, false, 0);
    c.dialog = newStoreDialog("fork@h:local");
    EXPECT_NE(c.ctx, nullptr);
    EXPECT_NE(c.dialog, nullptr);
    return c;
}

cSipDialogProxy* fullProxy(const sCall& c, const char* tag)
{
    cSipDialogProxy* p = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, tag);
    EXPECT_NE(p, nullptr);
    if (p != nullptr)
        p->setFlag(cSipDialogProxy::FLAG_FORKING_FULL, true);
    return p;
}

// A call whose network side has the SDP of version 1, and its first early
// dialog (tag t0) under forking Full.
cSipDialogProxy* callWithSdpAndProxy(sCall& c)
{
    c = newCall();
    c.sdp = sdpWithVersion(1);
    c.ctx->sipUpdateNetworkSideSdp(c.sdp.get());
    return fullProxy(c, "t0");
}

// A call application that records the requests raised on it.
class cRecordingAppl : public cSipCallAppl
{
public:
    int process_event(cSipEvent& event) override
    {
        if (auto* req = static_cast<cSipCtxApplRequest*>(event.m_data); req != nullptr)
            sent.push_back(std::to_string(event.m_eventId) + " " + req->m_method);
        return 0;
    }
    bool isDialogProxyEnabled() const override { return enabled; }
    bool enabled = true;
    std::vector<std::string> sent;
};
} // namespace

TEST(SipDialogProxyTest, EarlyDialogsAreNumberedInOrderOfAppearance)
{
    withApplStore(
        [] {
            sCall c = newCall();
            c.ctx->setCallState(eCalling, false);
            const char* tags[] = {"t0", "t1", "t2"};
            std::vector<cSipDialogProxy*> proxies;
            for (const char* tag : tags)
            {
                proxies.push_back(fullProxy(c, tag));
                auto r = response(180, tag);
                proxies.back()->processReceivedResponse(&r->sip, nullptr);
                // The first early dialog answers while the call is Calling.
                c.ctx->setCallState(eProceeding, false);
            }
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(proxies[i]->getDialogId(), i);
                EXPECT_TRUE(proxies[i]->hasFlag(cSipDialogProxy::FLAG_DIALOG_ID_SET));
            }
            EXPECT_EQ(c.dialog->getDialogProxyId(false), 2);
            // A second provisional response keeps the id; the 200 of an
            // early dialog makes the dialog continue as that one.
            auto again = response(183, "t1");
            proxies[1]->processReceivedResponse(&again->sip, nullptr);
            EXPECT_EQ(proxies[1]->getDialogId(), 1);
            auto ok = response(200, "t1");
            proxies[1]->processReceivedResponse(&ok->sip, nullptr);
            EXPECT_EQ(c.dialog->getDialogProxyId(false), 1);
            // Without forking Full no id is given.
            cSipDialogProxy* none = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, "t3");
            ASSERT_NE(none, nullptr);
            auto r = response(180, "t3");
            none->processReceivedResponse(&r->sip, nullptr);
            EXPECT_EQ(none->getDialogId(), -1);
            EXPECT_FALSE(none->hasFlag(cSipDialogProxy::FLAG_DIALOG_ID_SET));
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, RepeatedReliableProvisionalLeavesFlagsAndSdp)
{
    withApplStore(
        [] {
            sCall c;
            cSipDialogProxy* p = callWithSdpAndProxy(c);
            // Stored values 0: CSeq 1 counts as new.
            auto first = response(183, "t0", 1, 1);
            auto differing = sdpWithVersion(2);
            p->processReceivedResponse(&first->sip, differing.get());
            EXPECT_TRUE(p->hasFlag(cSipDialogProxy::FLAG_RELIABLE_PROVISIONAL));
            EXPECT_TRUE(p->hasFlag(cSipDialogProxy::FLAG_RELIABLE_SDP_ANSWER));
            ASSERT_NE(p->getSdpAnswer(), nullptr);
            EXPECT_EQ(p->getSdpAnswer()->compareSdpByBody(differing.get()), 0);
            p->setRemoteRSeqNum(1, 1);
            // A repeat (neither CSeq nor RSeq above the stored ones) with yet
            // another SDP: nothing changes.
            const uint8_t flags = p->getFlags();
            auto repeat = response(183, "t0", 1, 1);
            auto third = sdpWithVersion(3);
            p->processReceivedResponse(&repeat->sip, third.get());
            EXPECT_EQ(p->getFlags(), flags);
            EXPECT_EQ(p->getSdpAnswer()->compareSdpByBody(differing.get()), 0);
            // A higher RSeq is new.
            auto next = response(183, "t0", 1, 2);
            p->processReceivedResponse(&next->sip, third.get());
            EXPECT_EQ(p->getSdpAnswer()->compareSdpByBody(third.get()), 0);
            // An unreliable one clears the reliable mark.
            auto plain = response(180, "t0");
            p->processReceivedResponse(&plain->sip, nullptr);
            EXPECT_FALSE(p->hasFlag(cSipDialogProxy::FLAG_RELIABLE_PROVISIONAL));
            EXPECT_EQ(p->sipPerformDialogProxyCleanup(), 0);
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, TwoHundredOkAgainstTheKeptProvisionalAnswer)
{
    struct sCase
    {
        const char* name;
        bool reliable;       // the 183 with the differing SDP was reliable
        int okSdpVersion;    // 0: the 200 carries no SDP
        bool keepFlag;       // the context keeps the provisional answer
        bool copyEmptied;    // the stored copy was given up
    };
    const sCase cases[] = {
        {"reliable, 200 without SDP", true, 0, true, false},
        {"reliable, 200 with the same SDP", true, 2, false, false},
        {"reliable, 200 with another SDP", true, 5, true, false},
        {"unreliable, 200 with SDP", false, 5, false, true},
        {"unreliable, 200 without SDP", false, 0, false, false},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        withApplStore(
            [&] {
                sCall c;
                cSipDialogProxy* p = callWithSdpAndProxy(c);
                auto prov = k.reliable ? response(183, "t0", 1, 1) : response(180, "t0");
                auto provSdp = sdpWithVersion(2);
                p->processReceivedResponse(&prov->sip, provSdp.get());
                EXPECT_TRUE(p->hasFlag(k.reliable ? cSipDialogProxy::FLAG_RELIABLE_SDP_ANSWER
                                                  : cSipDialogProxy::FLAG_NON_RELIABLE_SDP_ANSWER));
                auto ok = response(200, "t0");
                auto okSdp = k.okSdpVersion > 0 ? sdpWithVersion(k.okSdpVersion) : nullptr;
                p->processReceivedResponse(&ok->sip, okSdp.get());
                EXPECT_EQ(c.ctx->m_bits.m_answerSdpFlag != 0, k.keepFlag);
                ASSERT_NE(p->getSdpAnswer(), nullptr);
                EXPECT_EQ(!p->getSdpAnswer()->isSdpPresent(), k.copyEmptied);
                if (k.copyEmptied)
                {
                    EXPECT_FALSE(p->hasFlag(cSipDialogProxy::FLAG_NON_RELIABLE_SDP_ANSWER));
                }
                EXPECT_EQ(p->sipPerformDialogProxyCleanup(), 0);
            },
            proxyStoreConfig());
    }
}

TEST(SipDialogProxyTest, SameSdpAsTheCallKeepsNoCopy)
{
    withApplStore(
        [] {
            sCall c;
            cSipDialogProxy* p = callWithSdpAndProxy(c);
            auto prov = response(183, "t0", 1, 1);
            p->processReceivedResponse(&prov->sip, c.sdp.get());
            EXPECT_EQ(p->getSdpAnswer(), nullptr);
            EXPECT_FALSE(p->hasFlag(cSipDialogProxy::FLAG_RELIABLE_SDP_ANSWER));
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, KeyAndTagCutAndContextFoundAgain)
{
    withApplStore(
        [] {
            sCall c = newCall();
            EXPECT_EQ(cSipDialogProxy::getNewDialogProxy(nullptr, c.dialog, "t"), nullptr);
            EXPECT_EQ(cSipDialogProxy::getNewDialogProxy(c.ctx, nullptr, "t"), nullptr);
            const std::string longTag(200, 'x');
            cSipDialogProxy* p = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, longTag.c_str());
            ASSERT_NE(p, nullptr);
            const std::string key = std::string("fork@h:") + longTag;
            EXPECT_EQ(std::string(p->getKey()), key.substr(0, 128));
            EXPECT_EQ(std::string(p->getToTag()), longTag.substr(0, 128));
            EXPECT_EQ(p->getContext(), c.ctx);
            EXPECT_EQ(p->getDialog(), c.dialog);
            EXPECT_EQ(p->getDialogId(), -1);
            EXPECT_EQ(p->getFlags(), 0);
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, CopyFromTheActiveDialog)
{
    withApplStore(
        [] {
            sCall c = newCall();
            cRecordingAppl appl;
            c.ctx->setSipAppl(&appl);
            c.ctx->setApplicationDialog(c.dialog);
            c.dialog->setLocalTag("our-tag");
            c.dialog->m_remoteRSeqNum = 7;
            c.dialog->m_remoteRSeqCSeq = 3;
            c.dialog->m_remoteRAckNum = 9;
            c.ctx->m_dialogProxyId = 4;
            cSipDialogProxy* p = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, "theirs");
            ASSERT_NE(p, nullptr);
            appl.enabled = false;
            p->updateDialogProxyDataFromActiveDialog(c.ctx);
            EXPECT_STREQ(p->getToTag(), "theirs");
            appl.enabled = true;
            p->updateDialogProxyDataFromActiveDialog(c.ctx);
            EXPECT_STREQ(p->getToTag(), "our-tag");
            EXPECT_EQ(p->getDialogId(), 4);
            EXPECT_EQ(p->getRemoteRSeqNum(), 7);
            EXPECT_EQ(p->getRemoteCSeqNum(), 3);
            EXPECT_EQ(p->getRemoteRAckNum(), 9);
            c.ctx->setSipAppl(nullptr);
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, LateEarlyDialogEndedByAckThenBye)
{
    withApplStore(
        [] {
            sCall c = newCall();
            cRecordingAppl appl;
            c.ctx->setSipAppl(&appl);
            EXPECT_EQ(cSipDialogProxy::releaseEarlyDialogs(c.ctx, "CANCEL"), 0);
            EXPECT_TRUE(appl.sent.empty());
            appl.enabled = false;
            EXPECT_EQ(cSipDialogProxy::releaseEarlyDialogs(c.ctx, "BYE"), 0);
            EXPECT_TRUE(appl.sent.empty());
            appl.enabled = true;
            EXPECT_EQ(cSipDialogProxy::releaseEarlyDialogs(c.ctx, "BYE"), 0);
            EXPECT_EQ(appl.sent, (std::vector<std::string>{"20 ACK", "20 BYE"}));
            c.ctx->setSipAppl(nullptr);
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, ExhaustedPoolGivesNoneUntilOneIsCleanedUp)
{
    withApplStore(
        [] {
            sCall c = newCall();
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
            const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
            std::vector<cSipDialogProxy*> taken;
            while (cSipDialogProxy* p = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, "t"))
            {
                taken.push_back(p);
                ASSERT_LE(taken.size(), 10u);
            }
            EXPECT_EQ(taken.size(), 10u);
            const int freedIndex = taken[4]->getIndex();
            EXPECT_EQ(taken[4]->sipPerformDialogProxyCleanup(), 0);
            OpRttSetFacilityMask(sipTraceId(), 0);
            // Each take, the take that finds the pool empty and the clean-up
            // are written with the element's index.
            const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
            for (const std::string& w :
                 {"(getNewDialogProxyFromFreeList) Allocated DialogProxy: index [" +
                      std::to_string(taken[9]->getIndex()) + "] address [0x",
                  std::string("(getNewDialogProxyFromFreeList) Failed to remove Node from m_free_dialog_proxy_list\n"),
                  "(freeSipDialogProxy) Deallocated DialogProxy: index [" + std::to_string(freedIndex) +
                      "] address [0x"})
                EXPECT_NE(lines.find(w), std::string::npos) << "no '" << w << "' in\n" << lines;
            cSipDialogProxy* again = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, "u");
            ASSERT_EQ(again, taken[4]);
            EXPECT_EQ(again->getIndex(), taken[4]->getIndex());
            EXPECT_STREQ(again->getToTag(), "u");
        },
        proxyStoreConfig());
}

// The store finds a proxy by its index and frees it with the answers of
// its pool: the index must lie below the configured count (5, "out of
// range"), the element must be in use (4, without a line); a clean-up the
// store refuses is told by the proxy (1).
TEST(SipDialogProxyTest, TheStoreFindsAndFreesAProxyByItsPool)
{
    withApplStore(
        [] {
            sCall c = newCall();
            cSipDialogProxy* p = cSipDialogProxy::getNewDialogProxy(c.ctx, c.dialog, "t");
            ASSERT_NE(p, nullptr);
            const int index = p->getIndex();
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
            const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
            const struct
            {
                int32_t index;
                bool found;
                int rc;
                std::string line;
            } finds[] = {
                {index, true, cSipShmData::SUCCESS,
                 "(findSipDialogProxyByIndex) DialogProxy index[" + std::to_string(index) + "] found\n"},
                {10, false, cSipShmData::OUT_OF_RANGE, "(findSipDialogProxyByIndex) Index (10) lookup out of range\n"},
                {-1, false, cSipShmData::OUT_OF_RANGE, "(findSipDialogProxyByIndex) Index (-1) lookup out of range\n"},
                {index == 0 ? 1 : 0, false, cSipShmData::NO_ENTRY,
                 "(findSipDialogProxyByIndex) DialogProxy index[" + std::to_string(index == 0 ? 1 : 0) +
                     "] not found\n"},
            };
            for (const auto& f : finds)
            {
                int rc = -1;
                EXPECT_EQ(cSipShmData::findSipDialogProxyByIndex(f.index, rc), f.found ? p : nullptr) << f.line;
                EXPECT_EQ(rc, f.rc) << f.line;
            }
            // An object outside the pool (its fields set as the pool's
            // taker sets them).
            cSipDialogProxy outside;
            outside.m_sdpAnswer = nullptr;
            EXPECT_EQ(cSipShmData::freeSipDialogProxy(&outside), cSipShmData::OUT_OF_RANGE);
            EXPECT_EQ(cSipShmData::freeSipDialogProxy(nullptr), cSipShmData::OUT_OF_RANGE);
            EXPECT_EQ(p->sipPerformDialogProxyCleanup(), 0);
            const std::size_t afterFree = vyttest::readFile(OpRttTraceFilePath()).size();
            EXPECT_EQ(cSipShmData::freeSipDialogProxy(p), cSipShmData::NO_ENTRY);
            const std::string quiet = vyttest::readFile(OpRttTraceFilePath()).substr(afterFree);
            EXPECT_EQ(p->sipPerformDialogProxyCleanup(), 1);
            int rc = -1;
            EXPECT_EQ(cSipShmData::findSipDialogProxyByIndex(index, rc), nullptr);
            EXPECT_EQ(rc, cSipShmData::NO_ENTRY);
            OpRttSetFacilityMask(sipTraceId(), 0);
            EXPECT_EQ(quiet.find("freeSipDialogProxy"), std::string::npos) << quiet;
            const std::string lines = vyttest::readFile(OpRttTraceFilePath()).substr(from);
            std::vector<std::string> wanted;
            for (const auto& f : finds)
                wanted.push_back(f.line);
            wanted.push_back("(freeSipDialogProxy) Index (-1) is out of range\n");
            wanted.push_back("(freeSipDialogProxy) Deallocated DialogProxy: index [" + std::to_string(index) +
                             "] address [0x");
            wanted.push_back("Unable to free SipDialogproxy Instance\n");
            for (const std::string& w : wanted)
                EXPECT_NE(lines.find(w), std::string::npos) << "no '" << w << "' in\n" << lines;
        },
        proxyStoreConfig());
}

TEST(SipDialogProxyTest, RestartDropsTheSdpCopyOfTheEarlierRun)
{
    withApplStore(
        [] {
            sCall c;
            cSipDialogProxy* p = callWithSdpAndProxy(c);
            auto prov = response(180, "t0");
            auto provSdp = sdpWithVersion(2);
            p->processReceivedResponse(&prov->sip, provSdp.get());
            ASSERT_NE(p->getSdpAnswer(), nullptr);
            // Freed here so that the leak check stays quiet; a restarted
            // process only drops the pointer.
            delete p->m_sdpAnswer;
            p->m_sdpAnswer = reinterpret_cast<cSdpNegotiator*>(0x10);
            EXPECT_EQ(cSipDialogProxy::clearPoolHeapPtrs(*pSipDynShmData->m_dialogProxy), 1);
            EXPECT_EQ(p->getSdpAnswer(), nullptr);
            EXPECT_EQ(p->sipPerformDialogProxyCleanup(), 0);
            EXPECT_EQ(cSipDialogProxy::clearPoolHeapPtrs(*pSipDynShmData->m_dialogProxy), 0);
            // A second free of the same element is refused.
            EXPECT_EQ(p->sipPerformDialogProxyCleanup(), 1);
        },
        proxyStoreConfig());
}
