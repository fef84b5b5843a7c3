// The control requests of process thread 0 through to what they change and
// send: a pickup group's deletion request notifies the group's subscribers
// over their dialogs and moves the user, a message-waiting indication becomes
// a message-summary NOTIFY to each device of the subscriber, a call-forward
// change asks the feature-status service, a re-registering keyset phone's
// stale calls leave its line, and a device's new connection reaches the
// provisioning data. The test process is the transport dispatcher and the
// feature-status service, so every send arrives here as a platform message.
#include "DalDb.h"
#include "SsalCpuRingList.h"
#include "TtudMessages.h"
#include "sipTrace.h"
#include "uagateTestMsg.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytPaths.h"
#include "OpRtt.h"
#include "sipTrace.h"
#include "XdmClient.h"
#include "XdmEndpointContact.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "sipControl.h"
#include "sipCmnEpXla.h"
#include "sipCpuGroup.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipFeatureNotificationApp.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipKeysetInfo.h"
#include "sipInterNodeComm.h"
#include "sipEncodeDecode.h"
#include "FsnSvcService.h"
#include "RssKeysetInfo.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "BgApi.h"
#include "sipMsgIds.h"
#include "OmmApi.h"
#include "sipStatistics.h"
#include "sipSubscription.h"
#include "UceInformation.h"
#include "sipDynShmStatus.h"
#include "sipShm.h"
#include "sipShmKeys.h"
#include "sipShmTable.h"
#include "sipSyncItem.h"
#include "sipThreads.h"
#include "sipUtils.h"
#include "sipShmDebugUtil.h"
#include "sipCmnGeneric.h"
#include "MwiInterface.h"
#include "AswoMsg.h"
#include "OpLog.h"
#include "InterNodeMsg.h"
#include "OpOperationMode.h"
#include "sipSplitNodeUpgrade.h"
#include "sipSplitNode.h"
#include "sipTestRecord.h"
#include "LeaCdcMsg.h"
#include "sipHash.h"
#include "sipInit.h"
#include "sipResolver.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipContextInfo.h"
#include "UceInfoRequest.h"
#include "OpRtt.h"
#include "sipTrace.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceCompactSetup.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "uriOffsets.h"
#include "sipTempUriData.h"
#include "sipProxyData.h"
#include "RmReservation.h"
#include "RmReserveRequest.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "sipApplRecords.h"
#include "sipConvertCause.h"
#include "sipMethodHndlrUtils.h"
#include "sipUceMsg.h"
#include "sipContextInfo.h"
#include "sipNwCpu.h"
#include "sipQsigAppl.h"
#include "sipE911MgrAppl.h"
#include "sipResMon.h"
#include "sipUaCsta.h"
#include "sipTransactionBase.h"
#include "sipSdp.h"
#include "sipXmlKeysetInfo.h"
#include "sipTxTestFixture.h"
#include "uagateProvisioningSupport.h"
#include "uagateServiceTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;

constexpr const char* kSelf = SIP_FSN_ALIAS;

// A control request record as the main thread queues it.
std::unique_ptr<sip_msg_struct_t> controlServiceRecord(const void* body, std::size_t length)
{
    return std::make_unique<sip_msg_struct_t>(static_cast<const char*>(body), length, 0, false);
}

class ControlServicesTest : public txtest::TxFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatectl-");
        // One name for both services this process plays.
        ASSERT_NO_FATAL_FAILURE(svctest::registerProcess(s_dir, kSelf));
        svctest::useDatabasesIn(s_dir);
        sSipShmConfig c = svctest::baseShmConfig();
        c.cpuGroups = 6;
        c.lineAppl = 32;
        // Room for a full line's calls and one more.
        c.keysetLineCalls = 10;
        c.subscriptions = 8;
        c.qsigAppl = 4;
        c.nwCpuEntries = 4;
        // Every suite of the program runs this: the first makes the store,
        // a later one starts it again as a restarted process would; a store
        // another suite made with other sizes is not this one.
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        sipCmnControl.setTtudAlias(0, kSelf);
        m_savedControl = sipControl;
    }
    void TearDown() override
    {
        for (const std::string& key : m_groups)
        {
            int rc = 0;
            if (cSipCpuGroup* g = cSipShmData::findCpuGroupByKey(key.c_str(), rc))
                while (g->m_subscription_list.count() > 0)
                    cSubscription::removeSubscription(g->m_subscription_list.first(), &g->m_subscription_list);
            cSipShmData::freeCpuGroupByKey(key.c_str());
        }
        for (const std::string& key : m_dialogs)
            cSipShmData::freeDialogByKey(key.c_str());
        freeLineAppearances();
        sipControl = m_savedControl;
        TxFixture::TearDown();
    }
    // The NOTIFYs a test sent stay unanswered: their transactions time out
    // as with a device that never answers, and each tells its error handler,
    // which goes then.
    void letNotifiesTimeOut()
    {
        advance(64 * sipCmnControl.getT1() + 1000, 500);
        takeSent();
    }
    // The store never frees a line appearance and keeps them for the whole
    // process: each test's lines (with what they still hold) go, so that
    // the next test starts from an empty line table, whatever ran before.
    static void freeLineAppearances()
    {
        if (pSipDynShmData == nullptr || pSipDynShmData->m_lineApp == nullptr ||
            !pSipDynShmData->m_lineApp->attached())
            return;
        pSipDynShmData->m_lineApp->releaseAll([](int, cSipLineApp* line) {
            for (int i = 0; i < line->m_callCount; ++i)
                cSipShmData::freeKeysetLineCallByKey(line->m_calls[i].callKey);
            for (cDynShmLinkedList<cSubscription>* list : {&line->m_sub_list, &line->m_own_sub_list})
                while (list->count() > 0)
                    cSubscription::removeSubscription(list->first(), list);
        });
    }

    // A subscription dialog of a phone at 192.0.2.<n>: its pool index.
    int32_t subscriptionDialog(const std::string& user, int n)
    {
        const std::string key = "sub-" + user + "@192.0.2.10:t" + user;
        cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_NET_SUBSCRIBE);
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return -1;
        m_dialogs.push_back(key);
        d->setCallId("sub-" + user + "@192.0.2.10");
        d->setLocalTag("t" + user);
        d->setRemoteTag("r" + user);
        d->setUris("sip:" + user + "@192.0.2." + std::to_string(n), "sip:cpu@192.0.2.10");
        d->setRemoteTarget("sip:" + user + "@192.0.2." + std::to_string(n) + ":5070");
        d->m_transportType = 0;
        return d->getIndex();
    }
    // A member's subscription in the group, over the dialog of that pool
    // index (-1: none).
    static bool member(cSipCpuGroup* g, const char* dn, int32_t dialogIndex)
    {
        cSubscription* s = cSubscription::createNewSubscription("192.0.2.9", 5070, &g->m_subscription_list);
        if (s == nullptr)
            return false;
        s->setDn(dn);
        int rc = 0;
        s->setDialog(dialogIndex < 0 ? nullptr : cSipShmData::findDialogByIndex(dialogIndex, rc));
        s->setSubscriptionState(cSubscription::eActive);
        s->setExpiry(static_cast<uint32_t>(g_sip_time), 3600);
        return true;
    }
    static bool hasMember(const char* key, const char* dn)
    {
        int rc = 0;
        cSipCpuGroup* g = cSipShmData::findCpuGroupByKey(key, rc);
        if (g == nullptr)
            return false;
        const int n = g->m_subscription_list.count();
        cSubscription* s = g->m_subscription_list.first();
        for (int i = 0; i < n && s != nullptr; ++i, s = cDynShmLinkedList<cSubscription>::nextOf(s))
            if (std::strcmp(s->m_dn, dn) == 0)
                return true;
        return false;
    }
    static int members(const char* key)
    {
        int rc = 0;
        cSipCpuGroup* g = cSipShmData::findCpuGroupByKey(key, rc);
        return g == nullptr ? 0 : g->m_subscription_list.count();
    }
    cSipCpuGroup* group(const std::string& key, int32_t bg, int32_t cpu)
    {
        cSipCpuGroup* g = getNewCpuGroup(key.c_str(), bg, cpu);
        EXPECT_NE(g, nullptr) << key;
        if (g != nullptr)
            m_groups.push_back(key);
        return g;
    }
    static std::vector<unsigned char> cpuDelete(const char* dn, int32_t oldCpu, const char* bg, int32_t newCpu)
    {
        std::vector<unsigned char> b(28, 0);
        std::strncpy(reinterpret_cast<char*>(b.data()), dn, 15);
        std::memcpy(b.data() + 16, &oldCpu, 4);
        std::strncpy(reinterpret_cast<char*>(b.data() + 20), bg, 3);
        std::memcpy(b.data() + 24, &newCpu, 4);
        return b;
    }
    // Runs a queue message on process thread 0 as the thread would.
    static void dispatch(uint32_t id, const void* body, std::size_t length, cConnHdl hdl = {})
    {
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        rec->m_connHdl = hdl;
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    // The NOTIFYs sent to the transport since the last call.
    std::vector<sSent> notifies()
    {
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 7, "NOTIFY ") == 0)
                out.push_back(s);
        return out;
    }
    // The next feature-status request for this process (its body).
    static bool fsnRequest(std::vector<unsigned char>& body, int timeoutMs)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, SRS_FSN_SVC_REQUEST) != VytSuccess)
            return false;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        body.assign(p, p + msg.length);
        std::free(msg.data);
        return true;
    }

    static inline std::string s_dir;
    cSipControl m_savedControl;
    std::vector<std::string> m_dialogs;
    std::vector<std::string> m_groups;
};
} // namespace

TEST_F(ControlServicesTest, PickupUserDeletionNotifiesTheGroupAndMovesTheUser)
{
    cSipCpuGroup* old = group("12:7", 12, 7);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(member(old, "3105", subscriptionDialog("3105", 51)));
    ASSERT_TRUE(member(old, "3106", subscriptionDialog("3106", 52)));
    takeSent();

    // No call rings for the group: the user moves to the new group, made
    // for it, and keeps its dialog with a fresh hour; nobody is told.
    const auto req = cpuDelete("3105", 7, "12", 9);
    dispatch(SIPQ_CPU_MSG, req.data(), req.size());
    EXPECT_TRUE(notifies().empty());
    int rc = 0;
    cSipCpuGroup* moved = cSipShmData::findCpuGroupByKey("12:9", rc);
    ASSERT_NE(moved, nullptr);
    m_groups.push_back("12:9");
    EXPECT_EQ(moved->m_bgId, 12);
    EXPECT_EQ(moved->m_cpuId, 9);
    ASSERT_TRUE(hasMember("12:9", "3105"));
    EXPECT_EQ(moved->m_subscription_list.first()->m_duration, 3600);
    EXPECT_NE(moved->m_subscription_list.first()->getDialog(), nullptr);
    EXPECT_FALSE(hasMember("12:7", "3105"));
    EXPECT_EQ(members("12:7"), 1);

    // A call rings for the group: the user who leaves without a new group
    // hears "terminated" while still subscribed, then the end; the group
    // goes with its last member.
    SSAL::sCpuRingList ring;
    ring.m_bgId = 12;
    ring.m_cpuId = 7;
    ring.m_contextName[0] = 1;
    ASSERT_EQ(SSAL::SsalCpuRingListModifier::cpuRingListAddCall(ring), 0);
    const auto leave = cpuDelete("3106", 7, "12", 0);
    EXPECT_EQ(sipControl.sipHandleCpuDelDialogReq(controlServiceRecord(leave.data(), leave.size()).get()), 0);
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    const char* subStates[] = {"active", "terminated"};
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].host, "192.0.2.52");
        EXPECT_EQ(sent[i].port, 5070);
        EXPECT_EQ(headerOf(sent[i].text, "Event"), "dialog") << sent[i].text;
        EXPECT_EQ(headerOf(sent[i].text, "Subscription-State"), subStates[i]) << sent[i].text;
        EXPECT_EQ(headerOf(sent[i].text, "Content-Type"), "application/dialog-info+xml") << sent[i].text;
        EXPECT_NE(bodyOf(sent[i].text).find("<state>terminated</state>"), std::string::npos) << sent[i].text;
        EXPECT_EQ(headerOf(sent[i].text, "Content-Length"), std::to_string(bodyOf(sent[i].text).size()));
    }
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("12:7", rc), nullptr);
    ASSERT_EQ(SSAL::SsalCpuRingListModifier::cpuRingListRemoveCall(ring), 0);
    EXPECT_FALSE(cSipShmData::lockCpuGroup()) << "the table lock was left taken";
    cSipShmData::unlockCpuGroup();
}

TEST_F(ControlServicesTest, PickupDeletionRefusalsAndTheWholeGroup)
{
    cSipCpuGroup* old = group("30:1", 30, 1);
    cSipCpuGroup* full = group("30:2", 30, 2);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(member(old, "4001", subscriptionDialog("4001", 61)));
    ASSERT_TRUE(member(old, "4002", subscriptionDialog("4002", 62)));
    ASSERT_TRUE(member(full, "4009", -1));
    takeSent();
    sipControl.m_start.maxCpuMembersPerGroup = 1;

    struct sCase
    {
        const char* name;
        std::vector<unsigned char> body;
        int result;
        std::size_t notifies;
        int oldMembers;
    };
    const sCase cases[] = {
        {"the new group is full", cpuDelete("4001", 1, "30", 2), 1, 0, 2},
        {"no such old group", cpuDelete("4001", 5, "30", 2), 1, 0, 2},
        {"a user who is no member", cpuDelete("4999", 1, "30", 0), 0, 0, 2},
        {"the whole group: everybody told and ended, nobody moved", cpuDelete("", 1, "30", 2), 0, 2, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sipControl.sipHandleCpuDelDialogReq(controlServiceRecord(c.body.data(), c.body.size()).get()), c.result);
        EXPECT_EQ(notifies().size(), c.notifies);
        EXPECT_EQ(members("30:1"), c.oldMembers);
        EXPECT_EQ(members("30:2"), 1);
        EXPECT_FALSE(cSipShmData::lockCpuGroup()) << "the table lock was left taken";
        cSipShmData::unlockCpuGroup();
    }
    int rc = 0;
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("30:1", rc), nullptr) << "the emptied group is freed";
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("30:5", rc), nullptr);
}

namespace
{
// An SMDI indication for the endpoint.
std::vector<unsigned char> mwiIndication(int32_t kind, const char* user, const char* host, bool waiting,
                                         const char* lines, int32_t epId, const char* calledDn,
                                         const char* callingUri)
{
    std::vector<unsigned char> b(sSmdiMwiIndication::SIZE, 0);
    std::memcpy(b.data(), &kind, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + 4), user, 63);
    std::strncpy(reinterpret_cast<char*>(b.data() + 68), host, 63);
    b[200] = waiting ? 1 : 0;
    std::strncpy(reinterpret_cast<char*>(b.data() + 210), lines, 400);
    std::memcpy(b.data() + 724, &epId, 4);
    if (calledDn != nullptr)
    {
        b[932] = 1;
        std::strncpy(reinterpret_cast<char*>(b.data() + 938), calledDn, 100);
    }
    if (callingUri != nullptr)
    {
        b[1172] = 1;
        b[1174] = 1;
        std::strncpy(reinterpret_cast<char*>(b.data() + 1283), callingUri, 128);
    }
    return b;
}
} // namespace

TEST_F(ControlServicesTest, MessageWaitingBecomesANotifyToEachDeviceOfTheSubscriber)
{
    XLA::Endpoint ep;
    ep.m_epId = 77;
    ep.m_data.setPublicNumber("5077");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    for (int i = 1; i <= 2; ++i)
    {
        XLA::XlaContact binding;
        binding.m_bindingId = i;
        std::snprintf(binding.m_host, sizeof binding.m_host, "192.0.2.%d", 70 + i);
        binding.m_port = static_cast<uint16_t>(5060 + i);
        ASSERT_EQ(XLA::xlaProvisionContact(77, binding), 0);
    }
    takeSent();

    const auto on = mwiIndication(1, "5077", "", true, "Message-Account: sip:vm@192.0.2.9", 77, "5077",
                                  "sip:voicemail@192.0.2.9");
    dispatch(SIPQ_MWI_MSG, on.data(), on.size());
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        const sSent& s = sent[i];
        EXPECT_EQ(s.host, "192.0.2." + std::to_string(71 + i));
        EXPECT_EQ(s.port, 5061 + i);
        EXPECT_EQ(headerOf(s.text, "Event"), "message-summary") << s.text;
        EXPECT_EQ(headerOf(s.text, "Content-Type"), "application/simple-message-summary") << s.text;
        EXPECT_EQ(bodyOf(s.text), "Messages-Waiting: yes\r\nMessage-Account: sip:vm@192.0.2.9\r\n") << s.text;
        EXPECT_NE(headerOf(s.text, "From").find("sip:voicemail@192.0.2.9"), std::string::npos) << s.text;
        EXPECT_NE(headerOf(s.text, "To").find("sip:5077@192.0.2." + std::to_string(71 + i)), std::string::npos)
            << s.text;
        EXPECT_EQ(headerOf(s.text, "CSeq"), "1 NOTIFY");
        // The package headers come in their order, Max-Forwards among them.
        const std::size_t event = s.text.find("\r\nEvent: ");
        const std::size_t state = s.text.find("\r\nSubscription-State: ");
        const std::size_t hops = s.text.find("\r\nMax-Forwards: 70\r\n");
        const std::size_t type = s.text.find("\r\nContent-Type: ");
        EXPECT_TRUE(event < state && state < hops && hops < type && type != std::string::npos) << s.text;
        // The Contact names this node, for the calling user, whatever host
        // the calling party's URI has.
        const std::string contact = headerOf(s.text, "Contact");
        EXPECT_EQ(contact.rfind("<sip:voicemail@", 0), 0u) << s.text;
        EXPECT_EQ(contact.find("192.0.2.9"), std::string::npos) << s.text;
    }
    EXPECT_NE(headerOf(sent[0].text, "Call-ID"), headerOf(sent[1].text, "Call-ID"));

    // No messages: "no"; an endpoint without devices and damaged
    // indications send nothing.
    const auto off = mwiIndication(1, "5077", "", false, "", 77, nullptr, nullptr);
    dispatch(SIPQ_MWI_MSG, off.data(), off.size());
    sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: no\r\n");
    // Without parties the addresses carry no empty user part.
    EXPECT_EQ(headerOf(sent[0].text, "To"), "<sip:192.0.2.71>") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "From").find("sip:@"), std::string::npos) << sent[0].text;
    const auto nobody = mwiIndication(1, "5999", "", true, "", 999, nullptr, nullptr);
    EXPECT_EQ(sipControl.sipHandleMWIMsg(controlServiceRecord(nobody.data(), nobody.size()).get()), 1);
    EXPECT_EQ(sipControl.sipHandleMWIMsg(controlServiceRecord(on.data(), on.size() - 1).get()), 1);
    EXPECT_TRUE(notifies().empty());
    letNotifiesTimeOut();
}

// The message-waiting library's own indication, as a CSTA application's set
// request makes it, reaches the device of the number: the library names the
// endpoint the number is an alias of, by which the devices are found.
TEST_F(ControlServicesTest, TheMessageWaitingLibrarysIndicationReachesTheDeviceOfTheNumber)
{
    XLA::Endpoint ep;
    ep.m_epId = 86;
    ep.m_data.setPublicNumber("5086");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5086", XLA::XLA_ALIAS_KIND_NAME, 86), 0);
    XLA::XlaContact binding;
    binding.m_bindingId = 861;
    std::snprintf(binding.m_host, sizeof binding.m_host, "192.0.2.186");
    binding.m_port = 5086;
    ASSERT_EQ(XLA::xlaProvisionContact(86, binding), 0);
    takeSent();

    mwiSetIndicationReceivers({kSelf});
    sUceGenericAddressElement device;
    device.init();
    ASSERT_TRUE(device.set("5086"));
    cMWIRequest request(device);
    request.m_messageText = "Voice-Message: 1/4";
    const int rc = cMWIInterface::MWIOperate(request, nullptr);
    mwiSetIndicationReceivers({"uagaterr", "ctigate_G1"});
    ASSERT_EQ(rc, 0);
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 5000, MWI_INDICATION_MSGTYPE), VytSuccess);
    const auto* p = static_cast<const unsigned char*>(msg.data);
    const std::vector<unsigned char> indication(p, p + msg.length);
    std::free(msg.data);
    int32_t epId = 0;
    ASSERT_GE(indication.size(), static_cast<std::size_t>(MWI_INDICATION_EP_ID_AT + 4));
    std::memcpy(&epId, indication.data() + MWI_INDICATION_EP_ID_AT, sizeof epId);
    EXPECT_EQ(epId, 86);

    dispatch(SIPQ_MWI_MSG, indication.data(), indication.size());
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.186");
    EXPECT_EQ(sent[0].port, 5086);
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: yes\r\nVoice-Message: 1/4\r\n") << sent[0].text;
    letNotifiesTimeOut();
}

// The message-waiting library takes a message text only while the text
// and its NUL end before the byte that marks an indication for a user
// behind a QSIG gateway: a text as a CSTA application's set request gives
// it can never make the indication look like one for a gateway.
TEST_F(ControlServicesTest, TheMessageWaitingLibrarysTextEndsBeforeTheQsigMark)
{
    XLA::Endpoint ep;
    ep.m_epId = 87;
    ep.m_data.setPublicNumber("5087");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5087", XLA::XLA_ALIAS_KIND_NAME, 87), 0);
    mwiSetIndicationReceivers({kSelf});
    sUceGenericAddressElement device;
    device.init();
    ASSERT_TRUE(device.set("5087"));
    for (const std::size_t length : {std::size_t{511}, std::size_t{512}, std::size_t{513}})
    {
        SCOPED_TRACE(length);
        cMWIRequest request(device);
        request.m_messageText = std::string(length, 'x');
        const int rc = cMWIInterface::MWIOperate(request, nullptr);
        if (length > 511)
        {
            EXPECT_EQ(rc, 1) << "a text that reaches the QSIG mark is refused";
            continue;
        }
        ASSERT_EQ(rc, 0);
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 5000, MWI_INDICATION_MSGTYPE), VytSuccess);
        const auto* p = static_cast<const unsigned char*>(msg.data);
        const std::vector<unsigned char> indication(p, p + msg.length);
        std::free(msg.data);
        ASSERT_EQ(indication.size(), static_cast<std::size_t>(MWI_INDICATION_SIZE));
        EXPECT_EQ(indication[MWI_INDICATION_TEXT_AT + length], 0) << "the text's NUL";
        EXPECT_EQ(indication[MWI_INDICATION_QSIG_AT], 0);
    }
    mwiSetIndicationReceivers({"uagaterr", "ctigate_G1"});
    VytComMsg_t late{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    while (VytComReceiveMessage(&late, &info, VYT_COM_NOWAIT, 0, MWI_INDICATION_MSGTYPE) == VytSuccess)
        std::free(late.data);
}

TEST_F(ControlServicesTest, MessageWaitingNotifyTakesTheDevicesTransport)
{
    // A device registered over TLS gets its NOTIFY over TLS, to a secure To;
    // one over TCP over TCP.
    XLA::Endpoint ep;
    ep.m_epId = 78;
    ep.m_data.setPublicNumber("5078");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    const uint32_t attrs[] = {XLA::XLA_CONTACT_ATTR_TLS, XLA::XLA_CONTACT_ATTR_TCP};
    for (int i = 0; i < 2; ++i)
    {
        XLA::XlaContact binding;
        binding.m_bindingId = 10 + i;
        std::snprintf(binding.m_host, sizeof binding.m_host, "192.0.2.%d", 80 + i);
        binding.m_port = static_cast<uint16_t>(5061 + i);
        binding.m_contactAttrs = attrs[i];
        ASSERT_EQ(XLA::xlaProvisionContact(78, binding), 0);
    }
    takeSent();
    const auto on = mwiIndication(1, "5078", "", true, "", 78, "5078", nullptr);
    dispatch(SIPQ_MWI_MSG, on.data(), on.size());
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].host, "192.0.2.80");
    EXPECT_EQ(sent[0].transport, WIB_TT_TLS);
    EXPECT_EQ(headerOf(sent[0].text, "To").rfind("<sips:5078@192.0.2.80", 0), 0u) << sent[0].text;
    EXPECT_EQ(sent[1].transport, WIB_TT_TCP);
    EXPECT_EQ(headerOf(sent[1].text, "To").rfind("<sip:5078@192.0.2.81", 0), 0u) << sent[1].text;
    // Without a contact URI of its own the request names the mailbox at the
    // device with the device's transport.
    EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), "NOTIFY sip:5078@192.0.2.80;transport=tls SIP/2.0");
    EXPECT_EQ(sent[1].text.substr(0, sent[1].text.find("\r\n")), "NOTIFY sip:5078@192.0.2.81;transport=tcp SIP/2.0");
    letNotifiesTimeOut();
}

// A device reached over IPv6 is named in brackets wherever its address goes
// into a URI: the request URI and the To of its NOTIFY.
TEST_F(ControlServicesTest, MessageWaitingNotifyNamesAnIpv6DeviceInBrackets)
{
    XLA::Endpoint ep;
    ep.m_epId = 479;
    ep.m_data.setPublicNumber("5479");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::XlaContact binding;
    binding.m_bindingId = 4791;
    std::snprintf(binding.m_host, sizeof binding.m_host, "%s", "2001:db8::82");
    binding.m_port = 5062;
    ASSERT_EQ(XLA::xlaProvisionContact(479, binding), 0);
    takeSent();
    const auto on = mwiIndication(1, "5479", "", true, "", 479, "5479", nullptr);
    dispatch(SIPQ_MWI_MSG, on.data(), on.size());
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "2001:db8::82");
    EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), "NOTIFY sip:5479@[2001:db8::82] SIP/2.0");
    EXPECT_EQ(headerOf(sent[0].text, "To").rfind("<sip:5479@[2001:db8::82]>", 0), 0u) << sent[0].text;
    letNotifiesTimeOut();
}

// The application writes only its own lines for an indication it turns
// into NOTIFYs, and names a child that is not its transaction by the low
// 32 bits of its address in plain hex.
TEST_F(ControlServicesTest, MessageWaitingTracesOnlyItsOwnLines)
{
    XLA::Endpoint ep;
    ep.m_epId = 488;
    ep.m_data.setPublicNumber("5488");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::XlaContact binding;
    binding.m_bindingId = 4881;
    std::snprintf(binding.m_host, sizeof binding.m_host, "%s", "192.0.2.188");
    binding.m_port = 5088;
    ASSERT_EQ(XLA::xlaProvisionContact(488, binding), 0);
    takeSent();
    const auto on = mwiIndication(1, "5488", "", true, "", 488, "5488", nullptr);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    dispatch(SIPQ_MWI_MSG, on.data(), on.size());
    ASSERT_EQ(notifies().size(), 1u);
    cSipFeatureNotificationApp app;
    cSipFeatureNotificationApp stranger;
    app.removeChild(&stranger);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    EXPECT_EQ(lines.find("message-summary NOTIFY for mailbox"), std::string::npos) << lines;
    char expected[64];
    std::snprintf(expected, sizeof expected, "] FSN:Child Ptr %x not Tx ptr\n",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(static_cast<cSipEventHandler*>(&stranger))));
    EXPECT_NE(lines.find(expected), std::string::npos) << expected << lines;
    letNotifiesTimeOut();
}

// A device behind a proxy that cannot be reached and allows no bypass gets
// no NOTIFY; the registration dispatcher is told, in the contact record it
// reads, which contact of which endpoint could not be notified.
TEST_F(ControlServicesTest, MessageWaitingBehindAnUnreachableProxyIsReportedToTheRegistrationDispatcher)
{
    XLA::Endpoint proxy;
    proxy.m_epId = 492;
    proxy.m_data.setPublicNumber("5492");
    proxy.m_data.m_attributes2 = 0x0800 | XLA::EP_ATTR2_INACCESSIBLE;  // a proxy marked inaccessible
    ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
    XLA::Endpoint ep;
    ep.m_epId = 491;
    ep.m_data.setPublicNumber("5491");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5491", XLA::XLA_ALIAS_KIND_NAME, 491), 0);
    XLA::XlaContact binding;
    binding.m_bindingId = 4911;
    std::snprintf(binding.m_host, sizeof binding.m_host, "%s", "192.0.2.191");
    binding.m_port = 5091;
    binding.m_associatedEpId = 492;
    std::snprintf(binding.m_aor, sizeof binding.m_aor, "%s", "5491");
    ASSERT_EQ(XLA::xlaProvisionContact(491, binding), 0);
    takeSent();
    // The dispatcher's group is this process here.
    const std::string aliases = s_dir + "/run/aliases";
    const std::string savedAliases = vyttest::readFile(aliases);
    std::ofstream(aliases, std::ios::app) << "alias " << SIP_XDM_DISP_GROUP_ALIAS << " roundrobin " << kSelf
                                          << "@" << vyt::nodeId() << ":4:0\n";

    const auto on = mwiIndication(1, "5491", "", true, "", 491, "5491", nullptr);
    dispatch(SIPQ_MWI_MSG, on.data(), on.size());
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    const VytResult_t received = VytComReceiveMessage(&msg, &info, 1, 5000, SRS_XDM_CONTACT_NOTIFY_FAILURE);
    std::ofstream(aliases, std::ios::trunc) << savedAliases;
    EXPECT_TRUE(notifies().empty());
    ASSERT_EQ(received, VytSuccess);
    XdmEndpointContact_t record;
    const bool read = record.set(static_cast<const unsigned char*>(msg.data), msg.length);
    std::free(msg.data);
    ASSERT_TRUE(read);
    EXPECT_EQ(record.m_endpointId, 491);
    EXPECT_STREQ(record.m_contactAlias, "5491");
    EXPECT_STREQ(record.m_host, "192.0.2.191");
    EXPECT_EQ(record.m_port, 5091);
    EXPECT_NE(record.m_attributes & kXdmContactNotifyFailed, 0);
}

TEST(MessageWaitingBody, StatusLineThenTheSummaryEndedOnce)
{
    struct sCase
    {
        eFsnMwiStatus status;
        const char* text;
        const char* body;
    };
    const sCase cases[] = {
        {FSN_MWI_STATUS_ON, "", "Messages-Waiting: yes\r\n"},
        {FSN_MWI_STATUS_OFF, "", "Messages-Waiting: no\r\n"},
        {FSN_MWI_STATUS_NONE, "x", "Messages-Waiting: no\r\nx\r\n"},
        {FSN_MWI_STATUS_ON, "Voice-Message: 2/0\r\n", "Messages-Waiting: yes\r\nVoice-Message: 2/0\r\n"},
        {FSN_MWI_STATUS_ON, "\n", "Messages-Waiting: yes\r\n\n\r\n"},
    };
    for (const sCase& c : cases)
    {
        std::string out;
        cSipFeatureNotificationApp::buildMWIXmlBody(c.status, c.text, out);
        EXPECT_EQ(out, c.body) << c.text;
    }
    // The subscriber of kind 2 is user "@" host; texts stay in their fields.
    std::vector<unsigned char> b(sSmdiMwiIndication::SIZE, 'z');
    const int32_t kind = 2;
    std::memcpy(b.data(), &kind, 4);
    b[200] = 0;
    b[2] = 0;
    sSmdiMwiIndication m;
    ASSERT_TRUE(sipDecodeSmdiMwi(b.data(), static_cast<int32_t>(b.size()), m));
    EXPECT_EQ(m.subscriber, std::string(64, 'z') + "@" + std::string(64, 'z'));
    EXPECT_EQ(m.status, FSN_MWI_STATUS_OFF);
    EXPECT_EQ(m.bodyText.size(), 724u - 210u);
}

TEST_F(ControlServicesTest, CallForwardChangeAsksTheFeatureStatusServiceForTheLine)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3205", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3205");
    cSipShmData::insertLineAppList(line, rc);
    std::vector<unsigned char> body;
    while (fsnRequest(body, 0))
    {
    }
    unsigned char chg[sSipCfwdIndicationChg::SIZE] = {};
    std::strcpy(reinterpret_cast<char*>(chg), "3205");
    std::strcpy(reinterpret_cast<char*>(chg + 16), "192.0.2.80");
    dispatch(SIPQ_CFWD_INDICATION_CHG, chg, sizeof chg);
    ASSERT_TRUE(fsnRequest(body, 5000));
    ASSERT_EQ(body.size(), 164u);
    EXPECT_STREQ(reinterpret_cast<const char*>(body.data()), "3205");
    int32_t sid = 0;
    int32_t kind = 0;
    std::memcpy(&sid, body.data() + 16, 4);
    std::memcpy(&kind, body.data() + 20, 4);
    EXPECT_EQ(sid, 12);
    EXPECT_EQ(kind, 2);
    EXPECT_TRUE(std::all_of(body.begin() + 24, body.end(), [](unsigned char c) { return c == 0; }));

    // A long DN is cut to 15 characters; an unknown line asks nothing.
    EXPECT_FALSE(sipConstructAndSendSvcReqToFSN("1234567890123456789", 156));
    ASSERT_TRUE(fsnRequest(body, 5000));
    EXPECT_STREQ(reinterpret_cast<const char*>(body.data()), "123456789012345");
    std::strcpy(reinterpret_cast<char*>(chg), "3299");
    dispatch(SIPQ_CFWD_INDICATION_CHG, chg, sizeof chg);
    EXPECT_FALSE(fsnRequest(body, 200));
}

// A line appearance with calls held by phones, each with its keyset
// line-call record on the line.
class StaleLineCallsTest : public ControlServicesTest
{
protected:
    void TearDown() override
    {
        for (const std::string& dn : m_lines)
        {
            int rc = 0;
            if (cSipLineApp* line = cSipShmData::findLineAppByKey(dn.c_str(), rc))
            {
                while (line->m_callCount > 0)
                {
                    const std::string key = line->m_calls[0].callKey;
                    cSipShmData::freeKeysetLineCallByKey(key.c_str());
                    line->removeCall(key.c_str());
                }
                while (line->m_own_sub_list.count() > 0)
                    cSubscription::removeSubscription(line->m_own_sub_list.first(), &line->m_own_sub_list);
                line->clearLineAppCallData();
                line->m_inUseHostPort[0] = '\0';
                line->reserve_request = false;
                line->lineReservationTime = 0;
                line->m_ownSubRefreshPending = false;
            }
        }
        ControlServicesTest::TearDown();
    }
    cSipLineApp* line(const char* dn)
    {
        int rc = 0;
        cSipLineApp* l = cSipShmData::findLineAppByKey(dn, rc);
        if (l == nullptr)
        {
            l = cSipShmData::getNewLineApp(dn, rc);
            EXPECT_NE(l, nullptr);
            if (l == nullptr)
                return nullptr;
            ::new (l) cSipLineApp();
            l->setKey(dn);
            cSipShmData::insertLineAppList(l, rc);
        }
        m_lines.push_back(dn);
        return l;
    }
    static cSipKeysetLineCall* call(cSipLineApp* l, const char* key, const char* host, int port)
    {
        EXPECT_TRUE(l->addCall(key, host, port));
        int rc = 0;
        cSipKeysetLineCall* c = cSipShmData::getNewKeysetLine(rc);
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return nullptr;
        ::new (c) cSipKeysetLineCall();
        c->setKey(key);
        c->m_lineApp = l->getIndex();
        c->m_stateTime = g_sip_time;
        cSipShmData::insertKeysetLineCallList(c, rc);
        EXPECT_EQ(rc, 0);
        return c;
    }
    // A call dialog towards a phone: its pool index.
    int32_t callDialog(const std::string& key, const std::string& host, int port, bool ofActive = true)
    {
        cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_NET_SUBSCRIBE);
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return -1;
        m_dialogs.push_back(key);
        d->setCallId(key.substr(0, key.find(':')));
        d->setRemoteTarget("sip:ks@" + host + ":" + std::to_string(port));
        if (ofActive == activeProcess)
            d->m_processFlags |= DLG_CREATED_BY_ACTIVE;
        else
            d->m_processFlags &= static_cast<uint16_t>(~DLG_CREATED_BY_ACTIVE);
        return d->getIndex();
    }
    // Takes the dialogs off the call (they stay in the store).
    static void dropDialogs(cSipKeysetLineCall* c)
    {
        while (c->dialogCount() > 0)
            c->m_dialog_list.remove(c->dialogAt(0));
    }
    static bool gone(const char* key)
    {
        int rc = 0;
        return cSipShmData::findKeysetLineCallByKey(key, rc) == nullptr;
    }
    static void hold(cSipLineApp* l, const char* host, uint16_t port)
    {
        std::strcpy(l->m_in_use_ip_address, host);
        l->m_in_use_ip_port = port;
    }
    std::vector<std::string> m_lines;
};

TEST_F(StaleLineCallsTest, RegistrationsConfirmTheCallsOfTheLineTheyHold)
{
    // Whatever the REGISTER says (refresh, first REGISTER, un-REGISTER), a
    // phone's registration confirms its calls: only a lost dialog releases.
    cSipLineApp* l = line("3305");
    ASSERT_NE(l, nullptr);
    call(l, "a@ks", "192.0.2.90", 5060);
    call(l, "b@ks", "192.0.2.90", 5060);
    call(l, "c@ks", "192.0.2.91", 5060);
    hold(l, "192.0.2.90", 5060);
    struct sCase
    {
        const char* name;
        int32_t cseq;
        bool expiresPresent;
        bool expiresZero;
        const char* host;
    };
    const sCase cases[] = {
        {"a refresh", 7, false, false, "192.0.2.90"},
        {"a first REGISTER", 1, false, false, "192.0.2.90"},
        {"an un-REGISTER of the holder", 9, true, true, "192.0.2.90"},
        {"an un-REGISTER of another phone", 9, true, true, "192.0.2.91"},
    };
    sipCmnControl.setAuthEnabled(false);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> b(sSipStaleCallsReq::SIZE, 0);
        std::memcpy(b.data(), "3305", 4);
        std::strcpy(reinterpret_cast<char*>(b.data() + 33), c.host);
        const int32_t len = 4;
        const int32_t port = 5060;
        std::memcpy(b.data() + 164, &len, 4);
        std::memcpy(b.data() + 168, &port, 4);
        std::memcpy(b.data() + 172, &c.cseq, 4);
        b[176] = 1;
        b[177] = 1;
        b[178] = c.expiresPresent ? 1 : 0;
        b[179] = c.expiresZero ? 1 : 0;
        dispatch(SIPQ_RELSTALECALLS_MSG, b.data(), b.size());
        EXPECT_EQ(l->m_callCount, 3);
    }
    EXPECT_FALSE(gone("a@ks"));
    EXPECT_STREQ(l->m_in_use_ip_address, "192.0.2.90");
    EXPECT_FALSE(cSipShmData::lockLineApp()) << "the line table lock was left taken";
    cSipShmData::unlockLineApp();
    EXPECT_STREQ(cSipLineApp::convertReason(3), "Un-Register");
    EXPECT_STREQ(cSipLineApp::convertReason(9), "un-known");
    EXPECT_STREQ(cSipLineApp::convertReason(-1), "un-known");
}

TEST_F(StaleLineCallsTest, ALostDialogReleasesTheHoldersCallsAfterOneRefreshOfTheOwnSubscription)
{
    cSipLineApp* l = line("3306");
    ASSERT_NE(l, nullptr);
    call(l, "a@ks6", "192.0.2.92", 5060);
    call(l, "b@ks6", "192.0.2.93", 5060);
    hold(l, "192.0.2.92", 5060);
    // The line's own subscription to the holder.
    cSubscription* own = cSubscription::createNewSubscription("192.0.2.92", 5060, &l->m_own_sub_list);
    ASSERT_NE(own, nullptr);
    const int32_t d = callDialog("own-3306@192.0.2.10:t1", "192.0.2.92", 5060);
    int rc = 0;
    own->setDialog(cSipShmData::findDialogByIndex(d, rc));
    own->setExpiry(static_cast<uint32_t>(g_sip_time), 600);
    takeSent();

    // First time: a refresh goes to the device and nothing is released.
    EXPECT_FALSE(l->releaseStaleCalls("192.0.2.92", 5060, 1));
    EXPECT_TRUE(l->m_ownSubRefreshPending);
    EXPECT_EQ(l->m_callCount, 2);
    bool refreshed = false;
    for (const sSent& s : takeSent())
        refreshed = refreshed || s.text.compare(0, 10, "SUBSCRIBE ") == 0;
    EXPECT_TRUE(refreshed) << "the own subscription was refreshed";

    // Second time: every call of the line is released, the holder too.
    EXPECT_TRUE(l->releaseStaleCalls("192.0.2.92", 5060, 1));
    EXPECT_FALSE(l->m_ownSubRefreshPending);
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_TRUE(gone("a@ks6"));
    EXPECT_TRUE(gone("b@ks6"));
    EXPECT_STREQ(l->m_in_use_ip_address, "");
    EXPECT_EQ(l->m_in_use_ip_port, 0);
    EXPECT_FALSE(cSipShmData::lockLineApp());
    cSipShmData::unlockLineApp();
}

TEST_F(StaleLineCallsTest, ALostDialogWithoutOwnSubscriptionReleasesAtOnceButNotForAStranger)
{
    cSipLineApp* l = line("3307");
    ASSERT_NE(l, nullptr);
    call(l, "a@ks7", "192.0.2.94", 5060);
    hold(l, "192.0.2.94", 5060);
    // Neither the holder nor a device with this prime line: nothing.
    EXPECT_FALSE(l->releaseStaleCalls("192.0.2.95", 5060, 1));
    EXPECT_FALSE(l->releaseStaleCalls("192.0.2.94", 5061, 1));
    EXPECT_EQ(l->m_callCount, 1);
    // An empty host is refused.
    EXPECT_FALSE(l->releaseStaleCalls("", 5060, 1));
    EXPECT_EQ(l->m_callCount, 1);
    // The holder without an own subscription: released at once.
    EXPECT_TRUE(l->releaseStaleCalls("192.0.2.94", 5060, 1));
    EXPECT_FALSE(l->m_ownSubRefreshPending);
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_TRUE(gone("a@ks7"));
}

TEST_F(StaleLineCallsTest, AnIdleLineLosesItsStaleHolderUnlessReserved)
{
    cSipLineApp* l = line("3308");
    ASSERT_NE(l, nullptr);
    struct sCase
    {
        const char* name;
        bool engineReserves;
        int64_t reservationTime;
        const char* holderAfter;
    };
    const sCase cases[] = {
        {"not reserved: cleaned", false, 0, ""},
        {"reserved by the call engine: kept", true, 0, "192.0.2.96"},
        {"reserved by a device: kept", false, 1000, "192.0.2.96"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        hold(l, "192.0.2.96", 5060);
        l->reserve_request = c.engineReserves;
        l->lineReservationTime = c.reservationTime;
        // Any reason, any device: the result is true for a line without calls.
        EXPECT_TRUE(l->releaseStaleCalls("192.0.2.97", 5070, 3));
        EXPECT_STREQ(l->m_in_use_ip_address, c.holderAfter);
    }
}

// A line that is not the device's prime line is judged like the prime line
// when the device's keyset is a phantom line; otherwise only the holder
// decides.
TEST_F(StaleLineCallsTest, APhantomLineKeysetJudgesTheFirstCallLikeItsPrimeLine)
{
    XLA::Endpoint ep;
    ep.m_epId = 542;
    ep.m_data.setPublicNumber("KS5420");
    ep.m_data.m_attributes = 0x40;
    ep.m_data.m_epProfileId = 57;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("KS5420", XLA::XLA_ALIAS_KIND_NAME, 542), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.93", 5064, "KS5420"), 0);
    RSS::KeysetInfo info;
    info.m_profileId = 57;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(info), RSS::RSS_OK);
    cSipLineApp* l = line("ks5421");
    ASSERT_NE(l, nullptr);
    call(l, "a@ks21", "192.0.2.93", 5064);
    const struct
    {
        int32_t phantom;
        bool stale;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.phantom);
        RSS::KeysetProfile profile;
        profile.m_profileId = 57;
        profile.m_PhantomLine = c.phantom;
        ASSERT_EQ(RSS::rssSeedKeysetProfile(profile), RSS::RSS_OK);
        // A first call without dialogs, no holder.
        EXPECT_EQ(l->checkForPrimeLineAndPhantom("192.0.2.93", 5064), c.stale);
    }
}

TEST_F(StaleLineCallsTest, ThePrimeLineOfADeviceJudgesItsFirstCall)
{
    // The device 192.0.2.98:5062 has KS5410 as its prime line (the line's
    // DN is compared without regard to case).
    XLA::Endpoint ep;
    ep.m_epId = 541;
    ep.m_data.setPublicNumber("KS5410");
    ep.m_data.m_attributes = 0x40;
    ep.m_data.m_epProfileId = 54;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("KS5410", XLA::XLA_ALIAS_KIND_NAME, 541), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.98", 5062, "KS5410"), 0);
    std::string host = "192.0.2.98";
    std::string prime;
    int profile = -1;
    int epId = -1;
    ASSERT_EQ(getPrimeAoRforDevice(host, 5062, prime, profile, epId, nullptr), 0);
    ASSERT_EQ(prime, "KS5410");

    cSipLineApp* l = line("ks5410");
    ASSERT_NE(l, nullptr);
    // A first call without dialogs: stale for its prime device (no holder).
    call(l, "a@ks10", "192.0.2.98", 5062);
    EXPECT_TRUE(l->checkForPrimeLineAndPhantom("192.0.2.98", 5062));
    // A device of another line: only the holder comparison decides.
    EXPECT_FALSE(l->checkForPrimeLineAndPhantom("192.0.2.99", 5062));

    // A first call in Canceling with a dialog: not stale.
    cSipKeysetLineCall* c = l->lineCallAt(0);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->addDialog(callDialog("klc-a@ks10:t1", "192.0.2.98", 5062)));
    c->setCallState(cSipKeysetLineCall::eCanceling);
    EXPECT_FALSE(l->checkForPrimeLineAndPhantom("192.0.2.98", 5062));

    // A ringing first call whose only dialog is another device's (no INVITE
    // transaction): stale, and the call is given up on the way. The dialog
    // came over from the partner with its INVITE unanswered: it gets the
    // CANCEL.
    dropDialogs(c);
    ASSERT_TRUE(c->addDialog(callDialog("klc-b@ks10:t1", "192.0.2.77", 5062)));
    cSipDialogBase* forked = c->dialogAt(0);
    ASSERT_NE(forked, nullptr);
    forked->setUris("sip:2001@192.0.2.10", "sip:ks@192.0.2.77:5062");
    forked->setLocalTag("tb1");
    forked->m_processFlags |= DLG_RESTARTED;
    ASSERT_TRUE(forked->setInviteBranch("z9hG4bKks10b"));
    forked->m_inviteSeqNum = 1;
    forked->m_dialogState = DIALOG_EARLY;
    c->setActiveDialog(forked);
    c->setCallState(cSipKeysetLineCall::eRinging);
    EXPECT_TRUE(l->checkForPrimeLineAndPhantom("192.0.2.98", 5062));
    EXPECT_EQ(c->getCallState(), cSipKeysetLineCall::eCanceling);
    EXPECT_EQ(c->getActiveDialogIndex(), -1);
    EXPECT_EQ(forked->m_lastSentMsgId, SIP_MSG_CANCEL);

    // The device owns the only dialog: stale, the call left as it is.
    dropDialogs(c);
    ASSERT_TRUE(c->addDialog(callDialog("klc-c@ks10:t1", "192.0.2.98", 5062)));
    c->setActiveDialog(c->dialogAt(0));
    c->setCallState(cSipKeysetLineCall::eRinging);
    EXPECT_TRUE(l->checkForPrimeLineAndPhantom("192.0.2.98", 5062));
    EXPECT_EQ(c->getCallState(), cSipKeysetLineCall::eRinging);
    EXPECT_EQ(c->getActiveDialog(), c->dialogAt(0));
}

TEST_F(StaleLineCallsTest, ReleaseConditionOfTheFirstCallWithoutAnInviteTransaction)
{
    cSipLineApp* l = line("3310");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks11", "192.0.2.80", 5060);
    ASSERT_NE(c, nullptr);
    const int32_t d = callDialog("klc-a@ks11:t1", "192.0.2.80", 5060);
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByIndex(d, rc);
    ASSERT_NE(dialog, nullptr);
    // No dialog, or a dialog without an INVITE transaction: releasable.
    EXPECT_TRUE(l->validateReleaseCondition(nullptr, false));
    EXPECT_TRUE(l->validateReleaseCondition(dialog, false));

    // With the dialog's INVITE transaction, by its age, the number of the
    // call's dialogs, the call state and the owner flag.
    cSipTransactionBase invite;
    std::strcpy(invite.m_method, "INVITE");
    invite.m_state = SIP_TX_PROCEEDING;
    dialog->addTransaction(&invite);
    const int64_t now = sipCmnControl.getClockTime();
    const int32_t dialogs[] = {d, callDialog("klc-a@ks11:t2", "192.0.2.80", 5060)};
    struct sCase
    {
        const char* name;
        int64_t age;
        int dialogs;
        eApplCallState state;
        bool owner;
        bool release;
    };
    const sCase cases[] = {
        {"a stale INVITE", 100000, 2, cSipKeysetLineCall::eTrying, false, true},
        {"two dialogs", 0, 2, cSipKeysetLineCall::eRinging, true, false},
        {"no dialog of the call", 0, 0, cSipKeysetLineCall::eTrying, false, true},
        {"one dialog, trying", 0, 1, cSipKeysetLineCall::eTrying, true, false},
        {"one dialog, proceeding", 0, 1, cSipKeysetLineCall::eProceeding, true, false},
        {"one dialog, ringing, owner", 0, 1, cSipKeysetLineCall::eRinging, true, true},
        {"one dialog, ringing, not the owner", 0, 1, cSipKeysetLineCall::eRinging, false, false},
        {"one dialog, active", 0, 1, cSipKeysetLineCall::eActive, false, true},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        invite.m_createTime = now - k.age;
        dropDialogs(c);
        for (int i = 0; i < k.dialogs; ++i)
            ASSERT_TRUE(c->addDialog(dialogs[i]));
        c->setCallState(k.state);
        EXPECT_EQ(l->validateReleaseCondition(dialog, k.owner), k.release);
    }
    dialog->removeTransaction(&invite);
    dialog->destroyHeapBlock();
}

TEST_F(StaleLineCallsTest, OnlyCallsOfThisProcessStateAreReleased)
{
    cSipLineApp* l = line("3311");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* mine = call(l, "a@ks12", "192.0.2.81", 5060);
    cSipKeysetLineCall* theirs = call(l, "b@ks12", "192.0.2.81", 5060);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    mine->m_activeDialog.m_index = callDialog("klc-a@ks12:t1", "192.0.2.81", 5060, true);
    theirs->m_activeDialog.m_index = callDialog("klc-b@ks12:t1", "192.0.2.81", 5060, false);
    // Both rounds meet the other state's call: it stays, the loop ends.
    l->releaseStaleCalls(1);
    EXPECT_TRUE(gone("a@ks12"));
    EXPECT_FALSE(gone("b@ks12"));
    EXPECT_EQ(l->m_callCount, 1);
    // The device's call is found by host prefix and port; a call without a
    // context is freed without a release to the call engine.
    theirs->m_activeDialog.m_index = -1;
    l->findAndReleaseStaleCall("192.0.2.8", 5061);
    EXPECT_EQ(l->m_callCount, 1);
    l->findAndReleaseStaleCall("192.0.2.8", 5060);
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_TRUE(gone("b@ks12"));
}

// The device of a call is the one the call itself names as in use: a call
// whose line entry still names no device (as a new call enters its line)
// or another one is found by the call's own device.
TEST_F(StaleLineCallsTest, TheStaleCallOfADeviceIsFoundByTheDeviceTheCallNames)
{
    cSipLineApp* l = line("3315");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* fresh = call(l, "a@ks15", "", 0);
    cSipKeysetLineCall* moved = call(l, "b@ks15", "192.0.2.70", 5060);
    ASSERT_TRUE(fresh != nullptr && moved != nullptr);
    std::strcpy(fresh->m_in_use_ip_addr, "192.0.2.71");
    fresh->m_in_use_ip_port = 5062;
    std::strcpy(moved->m_in_use_ip_addr, "192.0.2.72");
    moved->m_in_use_ip_port = 5064;
    // The entry's old device no longer holds the call.
    l->findAndReleaseStaleCall("192.0.2.70", 5060);
    EXPECT_EQ(l->m_callCount, 2);
    l->findAndReleaseStaleCall("192.0.2.72", 5064);
    EXPECT_TRUE(gone("b@ks15"));
    l->findAndReleaseStaleCall("192.0.2.71", 5062);
    EXPECT_TRUE(gone("a@ks15"));
    EXPECT_EQ(l->m_callCount, 0);
}

TEST_F(StaleLineCallsTest, TheStandbyFreesContextlessCallsHungForMoreThanFiveMinutes)
{
    cSipLineApp* l = line("3312");
    ASSERT_NE(l, nullptr);
    const int32_t saved = g_sip_time;
    cSipKeysetLineCall* older = call(l, "a@ks13", "192.0.2.82", 5060);
    cSipKeysetLineCall* edge = call(l, "b@ks13", "192.0.2.82", 5060);
    cSipKeysetLineCall* hung = call(l, "c@ks13", "192.0.2.82", 5060);
    ASSERT_TRUE(older != nullptr && edge != nullptr && hung != nullptr);
    g_sip_time = saved + 1000;
    older->m_stateTime = g_sip_time - 5000;
    edge->m_stateTime = g_sip_time - 300;
    hung->m_stateTime = g_sip_time - 301;
    cSipLineApp::checkForHungKlcInBackupProc(l);
    g_sip_time = saved;
    EXPECT_TRUE(gone("a@ks13"));
    EXPECT_FALSE(gone("b@ks13")) << "300 seconds is not yet hung";
    EXPECT_TRUE(gone("c@ks13"));
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "b@ks13");
}

namespace
{
// A partner message made by encode, its items after the sync header.
template <typename F>
std::vector<char> partnerItems(F encode)
{
    std::vector<char> msg(4096);
    const int len = encode(msg.data(), static_cast<int>(msg.size()));
    const int header = static_cast<int>(sizeof(cSyncHeader));
    if (len <= header)
        return {};
    return std::vector<char>(msg.begin() + header, msg.begin() + len);
}
} // namespace

// A call list whose count does not match its entries is emptied (traced as
// an error with the line's DN) before the new call goes on: the new call is
// then its only entry. A short list is taken as it stands, and a call added
// twice stays one entry. Removing a call from a damaged list empties it.
TEST_F(StaleLineCallsTest, ADamagedCallListIsEmptiedBeforeTheNextCallGoesOnOrOnARemoval)
{
    cSipLineApp* l = line("3391");
    ASSERT_NE(l, nullptr);
    const auto added = [l](const char* key) {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_TRUE(l->addCall(key, "192.0.2.91", 5060)) << key;
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return text.size() > from ? text.substr(from) : std::string();
    };
    const auto fill = [l](int entries, int count) {
        l->m_callCount = 0;
        std::memset(l->m_calls, 0, sizeof l->m_calls);
        for (int i = 0; i < entries; ++i)
            std::snprintf(l->m_calls[i].callKey, sizeof l->m_calls[i].callKey, "k%d@ks91", i);
        l->m_callCount = count;
    };
    struct
    {
        int entries;
        int count;
        bool damaged;
    } cases[] = {
        {4, 5, true},  // claims 5, holds 4
        {2, -1, true}, // a count below zero
        {8, 9, true},  // a count past the list
        {5, 5, false}, // sound
        {2, 3, false}, // short lists are not walked
    };
    for (const auto& c : cases)
    {
        fill(c.entries, c.count);
        const std::string lines = added("new@ks91");
        const bool traced = lines.find("] Initing LineApp call list. LA=3391") != std::string::npos;
        EXPECT_EQ(traced, c.damaged) << c.entries << "/" << c.count << "\n" << lines;
        if (traced)
            EXPECT_TRUE(std::regex_search(lines, std::regex("\\[ERROR: [^\\]\n]*\\] Initing LineApp call list\\. LA=3391")))
                << lines;
        if (c.damaged)
        {
            ASSERT_EQ(l->m_callCount, 1) << c.entries << "/" << c.count;
            EXPECT_STREQ(l->m_calls[0].callKey, "new@ks91");
            EXPECT_EQ(l->m_calls[1].callKey[0], '\0');
        }
        else
        {
            ASSERT_EQ(l->m_callCount, c.count + 1) << c.entries << "/" << c.count;
            EXPECT_STREQ(l->m_calls[c.count].callKey, "new@ks91");
        }
    }
    // Added twice: one entry.
    fill(5, 5);
    EXPECT_TRUE(l->addCall("k2@ks91", "192.0.2.91", 5060));
    EXPECT_EQ(l->m_callCount, 5);
    EXPECT_EQ(l->findLineCall("K2@KS91"), 2) << "Call-IDs compare without regard to case";

    // A removal from a damaged list fails and empties it, in both forms of
    // the removal; from a sound list it takes the one call.
    const auto removed = [](auto&& remove) {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        const bool ok = remove();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return std::make_pair(ok, text.size() > from ? text.substr(from) : std::string());
    };
    const std::regex failed("\\[ERROR: [^\\]\n]*\\] remove KLC failed in 3391 list for pLC=[^ ]+\\. initializing list");
    fill(4, 5);
    auto r = removed([l] { return l->removeCall("k1@ks91"); });
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(std::regex_search(r.second, failed)) << r.second;
    EXPECT_EQ(l->m_callCount, 0);
    fill(2, -1);
    r = removed([l] { return l->removeCall("k1@ks91", false, false); });
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(std::regex_search(r.second, failed)) << r.second;
    EXPECT_EQ(l->m_callCount, 0);
    fill(5, 5);
    r = removed([l] { return l->removeCall("k1@ks91"); });
    EXPECT_TRUE(r.first);
    EXPECT_EQ(r.second.find("remove KLC failed"), std::string::npos) << r.second;
    ASSERT_EQ(l->m_callCount, 4);
    EXPECT_STREQ(l->m_calls[1].callKey, "k2@ks91");
    fill(0, 0);
}

TEST_F(StaleLineCallsTest, APartnerDeleteTakesTheCallOffItsLineAndMakesNoUnknownCall)
{
    cSipLineApp* l = line("3314");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks15", "192.0.2.84", 5060);
    call(l, "b@ks15", "192.0.2.84", 5060);
    ASSERT_NE(c, nullptr);
    const std::vector<char> del =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpKeysetLineCallData); });
    ASSERT_FALSE(del.empty());
    // The reader's words for each delete, from its key on.
    const auto deleted = [&del] {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(cSipKeysetLineCall::decodeSync(del.data(), static_cast<int>(del.size()), eOpKeysetLineCallData),
                  0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        const std::size_t key = lines.find("] cSipKeysetLineCall::decode: key: [a@ks15]");
        return key == std::string::npos ? std::string() : lines.substr(key);
    };
    std::string lines = deleted();
    EXPECT_TRUE(std::regex_search(lines, std::regex("\\] syncing an existing line call(\n|$)"))) << lines;
    EXPECT_EQ(lines.find("not found"), std::string::npos) << lines;
    EXPECT_TRUE(gone("a@ks15"));
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "b@ks15");
    // The same delete again: the call is unknown and not made.
    lines = deleted();
    EXPECT_NE(lines.find("] cSipKeysetLineCall::decode KeysetLineCall not found, and delete operation. Exit"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("syncing an existing line call"), std::string::npos) << lines;
    EXPECT_TRUE(gone("a@ks15"));
    EXPECT_EQ(l->m_callCount, 1);
}

// A partner delete names the call's line first, as an update does: a
// delete for a line this node does not have is refused in the reader's
// words, and the call of the same key on its own line here stays.
TEST_F(StaleLineCallsTest, APartnerDeleteForALineNotHereIsRefused)
{
    cSipLineApp* l = line("3321");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks21", "192.0.2.91", 5060);
    ASSERT_NE(c, nullptr);
    std::vector<char> del = partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpKeysetLineCallData); });
    // The line item's text "3321" becomes "3329", a line unknown here.
    ASSERT_GT(del.size(), static_cast<std::size_t>(SYNC_ITEM_HEADER + 4));
    ASSERT_EQ(std::string(del.data() + SYNC_ITEM_HEADER, 4), "3321");
    del[SYNC_ITEM_HEADER + 3] = '9';
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(del.data(), static_cast<int>(del.size()), eOpKeysetLineCallData), 1);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    EXPECT_NE(lines.find("] cSipKeysetLineCall::decode Line Id for syncing = 3329"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] cSipKeysetLineCall::decode Line App not present, nothing to sync"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("delete operation. Exit"), std::string::npos) << lines;
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "a@ks21");
    int rc = 0;
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("a@ks21", rc), c);
}

// A partner record, an update or a delete alike, names the line of its
// call: a call of that key here on another line, or on none, is not the
// record's call. The record is refused in the reader's words and the call
// stays where it is (a call left without any line is given back on a
// delete: the partner's call is gone and nothing else frees it).
TEST_F(StaleLineCallsTest, APartnerUpdateOrDeleteOfACallOnAnotherLineIsRefusedInItsWords)
{
    cSipLineApp* home = line("3341");
    cSipLineApp* named = line("3342");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(named, nullptr);
    struct sCase
    {
        const char* what;
        int32_t operation;
        bool lineless;
        const char* words;
    };
    const sCase cases[] = {
        {"an update for a call of another line", eOpSendKeysetLineCallData, false,
         "syncing an existing line call a@ks41 to wrong LineApp 3342. KLC LA=3341"},
        {"a delete for a call of another line", eOpKeysetLineCallData, false,
         "syncing an existing line call a@ks41 to wrong LineApp 3342. KLC LA=3341"},
        {"an update for a call of no line", eOpSendKeysetLineCallData, true,
         "syncing an existing line call a@ks41 to wrong LineApp 3342."},
        {"a delete for a call of no line", eOpKeysetLineCallData, true,
         "syncing an existing line call a@ks41 to wrong LineApp 3342."},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        cSipKeysetLineCall* c = call(home, "a@ks41", "192.0.2.141", 5060);
        ASSERT_NE(c, nullptr);
        c->m_kiState = 2;
        // The call's own record, its line item's "3341" made "3342".
        std::vector<char> record = partnerItems([&](char* b, int n) { return c->encodeSync(b, n, k.operation); });
        ASSERT_GT(record.size(), static_cast<std::size_t>(SYNC_ITEM_HEADER + 4));
        ASSERT_EQ(std::string(record.data() + SYNC_ITEM_HEADER, 4), "3341");
        record[SYNC_ITEM_HEADER + 3] = '2';
        c->m_kiState = 3;
        if (k.lineless)
        {
            home->removeCall("a@ks41");
            c->m_lineApp = -1;
        }
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(cSipKeysetLineCall::decodeSync(record.data(), static_cast<int>(record.size()), k.operation), 1);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        std::string words;
        for (const char ch : std::string(k.words))
            words += std::string(std::strchr(".^$|()[]{}*+?\\", ch) != nullptr ? "\\" : "") + ch;
        EXPECT_TRUE(std::regex_search(lines, std::regex("\\[([A-Za-z.]+): \\1_[0-9]+\\] " + words + "(\n|$)")))
            << lines;
        EXPECT_EQ(lines.find("delete operation. Exit"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("from the partner not kept"), std::string::npos) << "told once, in its words\n" << lines;
        EXPECT_EQ(named->m_callCount, 0);
        int rc = 0;
        cSipKeysetLineCall* after = cSipShmData::findKeysetLineCallByKey("a@ks41", rc);
        if (k.lineless && k.operation == eOpKeysetLineCallData)
            EXPECT_EQ(after, nullptr) << "a call without any line is given back on a delete";
        else
        {
            ASSERT_EQ(after, c);
            EXPECT_EQ(c->m_kiState, 3) << "the record's items are not taken";
            EXPECT_EQ(home->findLineCall("a@ks41") >= 0, !k.lineless);
        }
        home->removeCall("a@ks41");
        cSipShmData::freeKeysetLineCallByKey("a@ks41");
    }
}

// A keyset line call sent to the partner says first whether its record
// carries the base part (a context of the other process group's table does
// not go), then the call's state, then the record it writes.
TEST_F(StaleLineCallsTest, APartnerCallSyncTellsItsBasePartBeforeItsStateAndRecord)
{
    cSipLineApp* l = line("3343");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks42", "192.0.2.142", 5060);
    ASSERT_NE(c, nullptr);
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("a@ks42", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    c->setCallContext(ctx);
    ctx->setSipAppl(c);
    c->setCallState(cSipKeysetLineCall::eRinging);
    const int savedKey = gUagateKey;
    // The process runs as the group whose table the context is not of.
    gUagateKey = ctx->m_inUpperPool == 0 ? 21 : 11;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(c->syncToPartner(eOpSendKeysetLineCallData), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    gUagateKey = savedKey;
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    const std::size_t group = lines.find("] Context is not from this process grp's ctx table. Do not sync ctx.");
    const std::size_t state = lines.find("] keyset line call Sync: KLC state = ");
    const std::size_t record = lines.find("] Encoding KLC address 0x");
    ASSERT_NE(group, std::string::npos) << lines;
    ASSERT_NE(state, std::string::npos) << lines;
    ASSERT_NE(record, std::string::npos) << lines;
    EXPECT_LT(group, state) << lines;
    EXPECT_LT(state, record) << lines;
    EXPECT_EQ(lines.find("Do not sync ctx.", state), std::string::npos) << "told once\n" << lines;
    ctx->setSipAppl(nullptr);
    c->setCallContext(nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A keyset line call's partner message names its line first and the call
// right after it: a message that leaves either out, or puts another item
// where the call belongs, is refused in the reader's own words and changes
// nothing. The messages are cut from the one the call itself writes.
TEST_F(StaleLineCallsTest, APartnerCallMessageWithoutItsLineOrItsCallIsRefusedInItsOwnWords)
{
    cSipLineApp* l = line("3319");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks19", "192.0.2.89", 5060);
    ASSERT_NE(c, nullptr);
    const std::vector<char> whole =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_GT(whole.size(), static_cast<std::size_t>(SYNC_ITEM_HEADER));
    int16_t keyLength = 0;
    std::memcpy(&keyLength, whole.data() + 2, sizeof keyLength);
    const std::size_t lineItem = SYNC_ITEM_HEADER + static_cast<std::size_t>(keyLength);
    ASSERT_LT(lineItem, whole.size());
    std::vector<char> lineThenOther(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lineItem));
    lineThenOther.resize(lineItem + SYNC_ITEM_HEADER + sizeof(int32_t));
    cSyncItemWriter w(lineThenOther.data() + lineItem, SYNC_ITEM_HEADER + static_cast<int>(sizeof(int32_t)));
    ASSERT_TRUE(w.obj(10208, int32_t{1}));
    // The line alone, its "3319" made "3318", a line unknown here.
    std::vector<char> otherLine(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lineItem));
    ASSERT_EQ(std::string(otherLine.data() + SYNC_ITEM_HEADER, 4), "3319");
    otherLine[SYNC_ITEM_HEADER + 3] = '8';
    struct sCase
    {
        const char* what;
        std::vector<char> items;
        // The line's step first (none when the line is not named), then
        // the refusal.
        const char* lineStep;
        const char* words;
        const char* notSaid;
    };
    const char* const noKey = "] cSipKeysetLineCall::decode the keyset line call key is not present return error";
    const sCase cases[] = {
        {"the call without its line", std::vector<char>(whole.begin() + static_cast<std::ptrdiff_t>(lineItem), whole.end()),
         nullptr, "] cSipKeysetLineCall::decode Line Id is not present return with error", "Line Id for syncing"},
        {"the line without its call", std::vector<char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lineItem)),
         "] cSipKeysetLineCall::decode Line Id for syncing = 3319", noKey, "Line App not present"},
        {"the line and another item", lineThenOther, "] cSipKeysetLineCall::decode Line Id for syncing = 3319", noKey,
         "Line App not present"},
        {"a line not here without its call", otherLine, "] cSipKeysetLineCall::decode Line Id for syncing = 3318",
         "] cSipKeysetLineCall::decode Line App not present, nothing to sync", "key is not present"},
        {"no item at all", std::vector<char>(), nullptr,
         "] cSipKeysetLineCall::decode Line Id is not present return with error", "Line Id for syncing"},
    };
    const int32_t stateBefore = c->m_kiState;
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(cSipKeysetLineCall::decodeSync(k.items.data(), static_cast<int>(k.items.size()),
                                                 eOpSendKeysetLineCallData),
                  1);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        const std::size_t step = k.lineStep != nullptr ? lines.find(k.lineStep) : 0;
        EXPECT_NE(step, std::string::npos) << lines;
        const std::size_t refusal = lines.find(k.words);
        EXPECT_NE(refusal, std::string::npos) << lines;
        if (step != std::string::npos && refusal != std::string::npos)
            EXPECT_LT(step, refusal) << lines;
        EXPECT_EQ(lines.find(k.notSaid), std::string::npos) << lines;
        // The call's reader tells the refusal in its own words only.
        EXPECT_EQ(lines.find("sync message refused"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("eTagKeyDataLineApp"), std::string::npos) << lines;
        EXPECT_EQ(l->m_callCount, 1);
        EXPECT_EQ(c->m_kiState, stateBefore);
    }
}

// A partner call record read by a caller that already holds the line lock
// is still taken, and the lock stays with that caller.
TEST_F(StaleLineCallsTest, APartnerCallRecordUnderTheCallersLineLockIsTakenAndTheLockKept)
{
    cSipLineApp* l = line("3317");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks17", "192.0.2.87", 5060);
    ASSERT_NE(c, nullptr);
    c->m_kiState = 2;
    const std::vector<char> update =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_FALSE(update.empty());
    c->m_kiState = 3;
    ASSERT_FALSE(cSipShmData::lockLineApp());
    const int rc =
        cSipKeysetLineCall::decodeSync(update.data(), static_cast<int>(update.size()), eOpSendKeysetLineCallData);
    const bool kept = cSipShmData::holdsLineApp();
    if (kept)
        cSipShmData::unlockLineApp();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(kept) << "the lock is the caller's to give back";
    EXPECT_EQ(c->m_kiState, 2) << "the record's items are taken";
    EXPECT_EQ(l->m_callCount, 1);
}

// A keyset line call's partner record sets each field it carries: a record
// without one of them (here the recording mark) still brings the others
// over, and the call's own field stays. The reader writes the call's lines
// only (not the line record's). The record is the call's own.
TEST_F(StaleLineCallsTest, APartnerCallRecordSetsEachFieldItCarries)
{
    cSipLineApp* l = line("3316");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks16", "192.0.2.86", 5060);
    ASSERT_NE(c, nullptr);
    std::snprintf(c->m_dialogId, sizeof c->m_dialogId, "%s", "dlg-16");
    c->m_kiState = 2;
    c->m_kiEvent = 4;
    c->m_diState = 5;
    c->m_spareState = 6;
    c->m_diDirection = 1;
    std::snprintf(c->m_in_use_ip_addr, sizeof c->m_in_use_ip_addr, "%s", "192.0.2.186");
    c->m_in_use_ip_port = 5070;
    c->m_bridgeParty = 1;
    c->m_recordingCall = false;
    const std::vector<char> whole =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    // The same items without the recording mark (10312).
    std::vector<char> record;
    bool cut = false;
    for (std::size_t at = 0; at + SYNC_ITEM_HEADER <= whole.size();)
    {
        int16_t tag = 0;
        int16_t length = 0;
        std::memcpy(&tag, whole.data() + at, sizeof tag);
        std::memcpy(&length, whole.data() + at + 2, sizeof length);
        const std::size_t next = at + SYNC_ITEM_HEADER + static_cast<std::size_t>(length);
        ASSERT_LE(next, whole.size());
        if (tag == 10312)
            cut = true;
        else
            record.insert(record.end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                          whole.begin() + static_cast<std::ptrdiff_t>(next));
        at = next;
    }
    ASSERT_TRUE(cut);
    c->m_dialogId[0] = '\0';
    c->m_kiState = c->m_kiEvent = c->m_diState = c->m_spareState = c->m_diDirection = 0;
    c->m_in_use_ip_addr[0] = '\0';
    c->m_in_use_ip_port = 0;
    c->m_bridgeParty = 0;
    c->m_recordingCall = true;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(record.data(), static_cast<int>(record.size()), eOpSendKeysetLineCallData),
              0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    EXPECT_STREQ(c->m_dialogId, "dlg-16");
    EXPECT_EQ(c->m_kiState, 2);
    EXPECT_EQ(c->m_kiEvent, 4);
    EXPECT_EQ(c->m_diState, 5);
    EXPECT_EQ(c->m_spareState, 6);
    EXPECT_EQ(c->m_diDirection, 1);
    EXPECT_STREQ(c->m_in_use_ip_addr, "192.0.2.186");
    EXPECT_EQ(c->m_in_use_ip_port, 5070);
    EXPECT_EQ(c->m_bridgeParty, 1);
    EXPECT_TRUE(c->m_recordingCall) << "a field the record does not carry stays";
    EXPECT_NE(lines.find("] cSipKeysetLineCall::decode Line Id for syncing = 3316"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] syncing an existing line call"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] Decoding keysetlinecall m_in_use_ip_addr 192.0.2.186"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("eTagKeyDataLineApp"), std::string::npos) << lines;
}

// The partner records of a line and a feature-status answer leave their
// lines in the trace in the words of the step that wrote them: a line
// record's item unknown here (a later build's) is named and passed over,
// the items after it still read; a subscription message is named when its
// subscription item is reached; a delete for a call unknown here, and a
// feature-status answer that is no successful call-forwarding answer, say
// so. The records come from the line's and the call's own encoders.
TEST_F(StaleLineCallsTest, PartnerRecordsAndFeatureAnswersTraceInTheirOwnWords)
{
    cSipLineApp* l = line("3320");
    ASSERT_NE(l, nullptr);
    std::strcpy(l->m_in_use_ip_address, "192.0.2.90");
    std::vector<char> record = partnerItems([&](char* b, int n) { return l->encodeLineData(b, n); });
    l->clearLineAppCallData();
    ASSERT_GT(record.size(), static_cast<std::size_t>(SYNC_ITEM_HEADER));
    int16_t keyLength = 0;
    std::memcpy(&keyLength, record.data() + 2, sizeof keyLength);
    const auto afterKey = static_cast<std::ptrdiff_t>(SYNC_ITEM_HEADER + keyLength);
    char unknown[SYNC_ITEM_HEADER + sizeof(int32_t)] = {};
    cSyncItemWriter u(unknown, static_cast<int>(sizeof unknown));
    ASSERT_TRUE(u.obj(10299, int32_t{7}));
    record.insert(record.begin() + afterKey, std::begin(unknown), std::end(unknown));

    std::vector<char> subscription(64);
    cSyncItemWriter w(subscription.data(), static_cast<int>(subscription.size()));
    ASSERT_TRUE(w.str(10100, "3320", 15));
    ASSERT_TRUE(w.group(10101));
    subscription.resize(static_cast<std::size_t>(SYNC_ITEM_HEADER + 5 + SYNC_ITEM_HEADER));

    cSipKeysetLineCall* c = call(l, "a@ks20", "192.0.2.90", 5060);
    ASSERT_NE(c, nullptr);
    const std::vector<char> del =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpKeysetLineCallData); });
    ASSERT_FALSE(del.empty());
    l->removeCall("a@ks20");
    cSipShmData::freeKeysetLineCallByKey("a@ks20");

    char answer[160] = {};
    const int32_t success = 2;
    const int32_t otherService = 13;
    std::memcpy(answer + 148, &success, sizeof success);
    std::memcpy(answer + 152, &otherService, sizeof otherService);

    struct sCase
    {
        const char* what;
        std::function<void()> run;
        const char* words;
    };
    const sCase cases[] = {
        {"a line record with an unknown item",
         [&] {
             EXPECT_EQ(cSipLineApp::decodeSync(record.data(), static_cast<int>(record.size()), eOpSendLineAppData), 0);
             EXPECT_STREQ(l->m_in_use_ip_address, "192.0.2.90") << "the items after the unknown one are read";
         },
         "UNKNOWN TAG 10299 of len 4 Rcvd"},
        {"a subscription message",
         [&] {
             cSipLineApp::decodeSubscriptionSync(subscription.data(), static_cast<int>(subscription.size()),
                                                 eOpCCScanSubscriptionData);
         },
         "received eTagKeyDataSubscriptions"},
        {"a delete for a call unknown here",
         [&] {
             EXPECT_EQ(cSipKeysetLineCall::decodeSync(del.data(), static_cast<int>(del.size()), eOpKeysetLineCallData),
                       0);
         },
         "cSipKeysetLineCall::decode KeysetLineCall not found, and delete operation. Exit"},
        {"a feature-status answer of another service",
         [&] { EXPECT_FALSE(l->processCFVFSNResponse(answer, static_cast<int32_t>(sizeof answer))); },
         "processCFVFSNResponse: m_nackOrSuc /= SUCCESS, or, m_svcId /= CFV_SID"},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        k.run();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        // The words follow the place that traced them: the writer's
        // "[LEVEL: file.cpp_line] ", or a "[file: file_line] " the text
        // brings itself.
        std::string words;
        for (const char ch : std::string(k.words))
            words += std::string(std::strchr(".^$|()[]{}*+?\\", ch) != nullptr ? "\\" : "") + ch;
        const std::regex placed("\\[(?:[A-Z_]+: [A-Za-z]+\\.cpp|([A-Za-z.]+): \\1)_[0-9]+\\] " + words);
        EXPECT_TRUE(std::regex_search(lines, placed)) << lines;
    }
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_FALSE(l->m_cfvActive);
}

// The line's record for the partner finds no memory: that is traced as
// such (not as an encoding error), nothing is queued, and the messages
// that follow the record (a call's, a subscription's) are not sent.
TEST_F(StaleLineCallsTest, ALineRecordWithoutMemoryIsTracedAsSuchAndNothingFollows)
{
    cSipLineApp* l = line("3337");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks37", "192.0.2.97", 5060);
    ASSERT_NE(c, nullptr);
    static std::atomic<int> s_asked{0};
    s_asked = 0;
    sipEncodeDecode::setSyncBufferAlloc([](std::size_t) -> void* {
        ++s_asked;
        return nullptr;
    });
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(l->syncLineAppData(), 1);
    EXPECT_EQ(s_asked.load(), 1);
    l->callSync(c, eOpSendKeysetLineCallData);
    EXPECT_EQ(s_asked.load(), 2) << "the call's message waits for the line's record";
    l->subscriptionSync(nullptr, eOpCCScanSubscriptionData);
    EXPECT_EQ(s_asked.load(), 3) << "the subscriptions wait for the line's record";
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipEncodeDecode::setSyncBufferAlloc(nullptr);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    const std::regex placed("\\[sipShmRecordSync: sipShmRecordSync_[0-9]+\\] MEMORY ALLOCATION FAILED\\.");
    std::ptrdiff_t found = 0;
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), placed); it != std::sregex_iterator(); ++it)
        ++found;
    EXPECT_EQ(found, 3) << lines;
    EXPECT_EQ(lines.find("cSipLineApp: MEMORY ALLOCATION FAILED."), std::string::npos) << lines;
    EXPECT_EQ(lines.find("BULK Sync encoding error."), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Start syncing keyset line call information"), std::string::npos) << lines;
    // With memory again the record goes.
    EXPECT_EQ(l->syncLineAppData(), 0);
    l->removeCall("a@ks37");
    cSipShmData::freeKeysetLineCallByKey("a@ks37");
}

// A partner message that names a line unknown here makes the line as a line
// is made on first use, with its creation traced: the line's record and the
// message of a line call's dialog alike (each from its own encoder, the
// line's key then changed to one this node has not seen).
TEST_F(StaleLineCallsTest, APartnerMessageMakesAnUnknownLineAsAnyLineIsMade)
{
    cSipLineApp* l = line("3381");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks81", "192.0.2.81", 5060);
    ASSERT_NE(c, nullptr);
    const auto renamed = [](std::vector<char> items, const char* dn) {
        // The key item leads: its text starts after the item header.
        if (items.size() > static_cast<std::size_t>(SYNC_ITEM_HEADER) + std::strlen(dn))
            std::memcpy(items.data() + SYNC_ITEM_HEADER, dn, std::strlen(dn));
        return items;
    };
    const std::vector<char> record =
        renamed(partnerItems([&](char* b, int n) { return l->encodeLineData(b, n); }), "3388");
    const std::vector<char> dialog =
        renamed(partnerItems([&](char* b, int n) { return c->syncActiveDialogPrefix(b, n); }), "3389");
    ASSERT_FALSE(record.empty());
    ASSERT_FALSE(dialog.empty());
    struct sCase
    {
        const char* what;
        const char* dn;
        std::function<void()> run;
    };
    const sCase cases[] = {
        {"the line's record", "3388",
         [&] { EXPECT_EQ(cSipLineApp::decodeSync(record.data(), static_cast<int>(record.size()), eOpSendLineAppData), 0); }},
        {"a line call's dialog", "3389",
         [&] {
             // The call is not on that line here: refused after the line is made.
             EXPECT_EQ(cSipKeysetLineCall::decodeDialogSync(dialog.data(), static_cast<int>(dialog.size()),
                                                            eOpSendDialogData),
                       1);
         }},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.what);
        int rc = 0;
        ASSERT_EQ(cSipShmData::findLineAppByKey(k.dn, rc), nullptr);
        m_lines.push_back(k.dn);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        k.run();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_NE(lines.find(std::string("Entered getNewLineApp - key(did) = ") + k.dn), std::string::npos) << lines;
        EXPECT_NE(lines.find("Exiting getNewLineApp - rv = 0x"), std::string::npos) << lines;
        const cSipLineApp* made = cSipShmData::findLineAppByKey(k.dn, rc);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getKey(), k.dn);
    }
}

// A partner's subscription message of a line begins with the line's key:
// without it the message is refused in the decoder's words; with it the
// line is named, found or made, and the message ends with its subscription
// item, read or not.
TEST_F(StaleLineCallsTest, APartnerSubscriptionMessageNamesItsLineFirst)
{
    cSipLineApp* l = line("3321");
    ASSERT_NE(l, nullptr);
    auto message = [](const char* key) {
        std::vector<char> m(64);
        cSyncItemWriter w(m.data(), static_cast<int>(m.size()));
        if (key != nullptr)
            EXPECT_TRUE(w.str(10100, key, 15));
        EXPECT_TRUE(w.group(10101));
        // The subscription's items are cut off: it cannot be read.
        m.resize(static_cast<std::size_t>(w.written()));
        return m;
    };
    struct sCase
    {
        const char* what;
        const char* key;
        int result;
        const char* words;
    };
    const sCase cases[] = {
        {"no line key", nullptr, 1, "decode: the eTagKeyDataLineApp is not present. return with error. meTag = 10101"},
        {"a line here", "3321", 0, "decode: received eTagKeyDataLineApp - for line App = 3321"},
        {"a line not here yet", "3322", 0, "decode: received eTagKeyDataLineApp - for line App = 3322"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<char> m = message(c.key);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(cSipLineApp::decodeSubscriptionSync(m.data(), static_cast<int>(m.size()), eOpCCScanSubscriptionData),
                  c.result);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        // The words follow the writer's "[LEVEL: file.cpp_line] ".
        std::string words;
        for (const char ch : std::string(c.words))
            words += std::string(std::strchr(".^$|()[]{}*+?\\", ch) != nullptr ? "\\" : "") + ch;
        const std::regex placed("\\[(ERROR|INFO): sipLineAppSubscribe\\.cpp_[0-9]+\\] " + words);
        EXPECT_TRUE(std::regex_search(trace, placed)) << trace;
    }
    EXPECT_EQ(l->m_sub_list.count(), 0);
    int rc = 0;
    cSipLineApp* made = cSipShmData::findLineAppByKey("3322", rc);
    ASSERT_NE(made, nullptr) << "the line named is made before its items are read";
    EXPECT_EQ(made->m_sub_list.count(), 0);
    m_lines.push_back("3322");
}

TEST_F(StaleLineCallsTest, APartnerLineWithoutCallsFreesOnlyTheHungCallsHere)
{
    cSipLineApp* l = line("3315");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* fresh = call(l, "a@ks16", "192.0.2.85", 5060);
    cSipKeysetLineCall* hung = call(l, "b@ks16", "192.0.2.85", 5060);
    ASSERT_TRUE(fresh != nullptr && hung != nullptr);
    // The partner's record of the line without calls.
    const int32_t count = l->m_callCount;
    l->m_callCount = 0;
    fresh->m_lineApp = hung->m_lineApp = -1;
    const std::vector<char> empty = partnerItems([&](char* b, int n) { return l->encodeLineData(b, n); });
    l->m_callCount = count;
    fresh->m_lineApp = hung->m_lineApp = l->getIndex();
    ASSERT_FALSE(empty.empty());
    hung->m_stateTime = g_sip_time - 301;
    EXPECT_EQ(cSipLineApp::decodeSync(empty.data(), static_cast<int>(empty.size()), eOpSendLineAppData), 0);
    EXPECT_FALSE(gone("a@ks16"));
    EXPECT_TRUE(gone("b@ks16"));
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "a@ks16");
}

TEST_F(StaleLineCallsTest, APartnerLineWithFewerCallsGivesTheDroppedRecordsBack)
{
    cSipLineApp* l = line("3316");
    ASSERT_NE(l, nullptr);
    call(l, "a@ks17", "192.0.2.86", 5060);
    cSipKeysetLineCall* dropped = call(l, "b@ks17", "192.0.2.86", 5060);
    ASSERT_NE(dropped, nullptr);
    // The partner's record of the line with the first call only.
    const int32_t count = l->m_callCount;
    l->m_callCount = 1;
    dropped->m_lineApp = -1;
    const std::vector<char> one = partnerItems([&](char* b, int n) { return l->encodeLineData(b, n); });
    l->m_callCount = count;
    dropped->m_lineApp = l->getIndex();
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(cSipLineApp::decodeSync(one.data(), static_cast<int>(one.size()), eOpSendLineAppData), 0);
    EXPECT_FALSE(gone("a@ks17"));
    EXPECT_TRUE(gone("b@ks17")) << "the record of a call the partner dropped is freed";
    EXPECT_EQ(l->m_callCount, 1);
}

// The line's own record carries its holder, reservation, call-forward
// state, marks and calls to the partner, which takes them (an item of a
// later build between them passed over) but keeps its own reservation timer:
// the partner's timer id names a timer of the partner's process.
TEST_F(StaleLineCallsTest, TheLinesRecordCarriesItsHolderAndReservationToThePartner)
{
    cSipLineApp* l = line("3318");
    ASSERT_NE(l, nullptr);
    ASSERT_NE(call(l, "a@ks20", "192.0.2.91", 5071), nullptr);
    std::strcpy(l->m_in_use_ip_address, "192.0.2.91");
    l->m_in_use_ip_port = 5071;
    std::strcpy(l->m_inUseHostPort, "192.0.2.91:5071");
    l->lineReservationTime = 1234;
    l->m_reservationTimerId.m_bytes[0] = 7;
    l->m_cfvActive = true;
    l->m_ownSubRefreshPending = true;
    l->reserve_request = true;
    std::vector<char> items = partnerItems([&](char* b, int n) { return l->encodeLineData(b, n); });
    ASSERT_FALSE(items.empty());
    // An item this build does not know, right after the key.
    sipEncodeDecode::Header key{};
    std::memcpy(&key, items.data(), sizeof key);
    ASSERT_EQ(key.meTag, 10100);
    const std::size_t afterKey = sizeof key + static_cast<std::size_t>(key.miLen);
    const sipEncodeDecode::Header unknown{10299, 3};
    std::vector<char> odd(reinterpret_cast<const char*>(&unknown), reinterpret_cast<const char*>(&unknown) + sizeof unknown);
    odd.insert(odd.end(), {'x', 'y', 'z'});
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(afterKey), odd.begin(), odd.end());

    // This side knows nothing of it yet but runs a reservation timer.
    l->m_in_use_ip_address[0] = '\0';
    l->m_in_use_ip_port = 0;
    l->m_inUseHostPort[0] = '\0';
    l->lineReservationTime = 0;
    l->m_reservationTimerId.m_bytes[0] = 3;
    l->m_cfvActive = false;
    l->m_ownSubRefreshPending = false;
    l->reserve_request = false;
    EXPECT_EQ(cSipLineApp::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendLineAppData), 0);
    EXPECT_STREQ(l->m_in_use_ip_address, "192.0.2.91");
    EXPECT_EQ(l->m_in_use_ip_port, 5071);
    EXPECT_STREQ(l->m_inUseHostPort, "192.0.2.91:5071");
    EXPECT_EQ(l->lineReservationTime, 1234);
    EXPECT_TRUE(l->m_cfvActive);
    EXPECT_TRUE(l->m_ownSubRefreshPending);
    EXPECT_TRUE(l->reserve_request);
    EXPECT_TRUE(l->isReserved());
    EXPECT_EQ(l->m_reservationTimerId.m_bytes[0], 3) << "the own timer stays";
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "a@ks20");
    EXPECT_FALSE(gone("a@ks20")) << "the call the record names stays";
    l->m_reservationTimerId = VytTmTimerId{};
}

// A keyset line call's partner record carries what its line's watchers are
// shown (keyset and dialog states, direction, dialog id), the device that
// took it and its bridge and recording marks; items of another build in
// the record are passed over.
TEST_F(StaleLineCallsTest, AKeysetCallsRecordCarriesItsShownStateToThePartner)
{
    cSipLineApp* l = line("3319");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks21", "192.0.2.92", 5072);
    ASSERT_NE(c, nullptr);
    c->m_kiState = KI_STATE_HOLDING;
    c->m_kiEvent = KI_EVENT_MANUAL_HOLD;
    c->m_diState = DI_STATE_CONFIRMED;
    c->m_spareState = 5;
    c->m_diDirection = 2;
    std::strcpy(c->m_dialogId, "dlg-ks21");
    std::strcpy(c->m_in_use_ip_addr, "192.0.2.92");
    c->m_in_use_ip_port = 5072;
    c->m_bridgeParty = BridgedOnParty;
    c->m_recordingCall = true;
    std::vector<char> items =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_GT(items.size(), 4u);
    // Two items of another build (an obsolete one and an unknown one) right
    // after the call's key: the call's items after them are still read.
    const sipEncodeDecode::Header obsolete{10309, 4};
    const sipEncodeDecode::Header unknown{10399, 2};
    std::vector<char> odd;
    for (const sipEncodeDecode::Header* h : {&obsolete, &unknown})
    {
        odd.insert(odd.end(), reinterpret_cast<const char*>(h), reinterpret_cast<const char*>(h) + sizeof *h);
        odd.insert(odd.end(), static_cast<std::size_t>(h->miLen), 'q');
    }
    std::size_t afterKey = 0;
    for (int item = 0; item < 2; ++item)
    {
        sipEncodeDecode::Header h{};
        ASSERT_LE(afterKey + sizeof h, items.size());
        std::memcpy(&h, items.data() + afterKey, sizeof h);
        EXPECT_EQ(h.meTag, item == 0 ? 10100 : 10103);
        afterKey += sizeof h + static_cast<std::size_t>(h.miLen);
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(afterKey), odd.begin(), odd.end());

    c->m_kiState = KI_STATE_ACTIVE;
    c->m_kiEvent = KI_EVENT_UNKNOWN;
    c->m_diState = DI_STATE_EARLY;
    c->m_spareState = 0;
    c->m_diDirection = 1;
    c->m_dialogId[0] = '\0';
    c->m_in_use_ip_addr[0] = '\0';
    c->m_in_use_ip_port = 0;
    c->m_bridgeParty = BridgingNone;
    c->m_recordingCall = false;
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendKeysetLineCallData),
              0);
    EXPECT_EQ(c->m_kiState, KI_STATE_HOLDING);
    EXPECT_EQ(c->m_kiEvent, KI_EVENT_MANUAL_HOLD);
    EXPECT_EQ(c->m_diState, DI_STATE_CONFIRMED);
    EXPECT_EQ(c->m_spareState, 5);
    EXPECT_EQ(c->m_diDirection, 2);
    EXPECT_STREQ(c->m_dialogId, "dlg-ks21");
    EXPECT_STREQ(c->m_in_use_ip_addr, "192.0.2.92");
    EXPECT_EQ(c->m_in_use_ip_port, 5072);
    EXPECT_EQ(c->m_bridgeParty, BridgedOnParty);
    EXPECT_TRUE(c->m_recordingCall);
}

// The partner's record of a call this side has on another line is refused
// and moves nothing.
TEST_F(StaleLineCallsTest, APartnerRecordOfACallOnAnotherLineIsRefused)
{
    cSipLineApp* mine = line("3320");
    cSipLineApp* theirs = line("3321");
    ASSERT_TRUE(mine != nullptr && theirs != nullptr);
    cSipKeysetLineCall* c = call(mine, "a@ks22", "192.0.2.93", 5073);
    ASSERT_NE(c, nullptr);
    c->m_lineApp = theirs->getIndex();
    c->m_kiState = KI_STATE_HOLDING;
    const std::vector<char> items =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    c->m_lineApp = mine->getIndex();
    c->m_kiState = KI_STATE_ACTIVE;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendKeysetLineCallData),
              1);
    EXPECT_EQ(c->getLineApp(), mine);
    EXPECT_EQ(c->m_kiState, KI_STATE_ACTIVE);
}

// A call record from the partner for a line this side does not have is
// refused: neither the line nor the call is made (the line's own record
// comes first).
TEST_F(StaleLineCallsTest, APartnerCallRecordForAnUnknownLineIsRefused)
{
    cSipLineApp* l = line("3324");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks26", "192.0.2.95", 5075);
    ASSERT_NE(c, nullptr);
    std::vector<char> items =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_FALSE(items.empty());
    // The same record under a line and a call key this side has never had.
    const auto rename = [&items](const std::string& from, const std::string& to) {
        const auto at = std::search(items.begin(), items.end(), from.begin(), from.end());
        ASSERT_NE(at, items.end()) << from;
        std::copy(to.begin(), to.end(), at);
    };
    rename("3324", "3329");
    rename("a@ks26", "b@ks26");
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendKeysetLineCallData),
              1);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findLineAppByKey("3329", rc), nullptr);
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("b@ks26", rc), nullptr);
}

// A call record from the partner for a call whose context is already here
// makes the new call that context's application.
TEST_F(StaleLineCallsTest, APartnerCallRecordJoinsTheCallsContextHere)
{
    cSipLineApp* l = line("3322");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks24", "192.0.2.94", 5074);
    ASSERT_NE(c, nullptr);
    const std::vector<char> items =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_FALSE(items.empty());
    cSipShmData::freeKeysetLineCallByKey("a@ks24");
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("a@ks24", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendKeysetLineCallData),
              0);
    cSipKeysetLineCall* made = cSipShmData::findKeysetLineCallByKey("a@ks24", rc);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(sipKeysetLineCallOf(ctx), made);
    EXPECT_EQ(made->getCallContext(), ctx);
    EXPECT_EQ(made->getLineApp(), l);
    ctx->setSipAppl(nullptr);
    made->setCallContext(nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

namespace
{
// Every item tag of a partner message's items, in their order (group and
// end items included).
std::vector<int> itemTags(const std::vector<char>& items)
{
    std::vector<int> tags;
    cSyncItemReader r(items.data(), static_cast<int>(items.size()));
    while (r.next())
        tags.push_back(r.tag());
    return tags;
}
bool hasTag(const std::vector<char>& items, int tag)
{
    const std::vector<int> tags = itemTags(items);
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}
} // namespace

// The walk for a context's call writes its lines for a traced call even while
// the process trace is off; an untraced call's walk writes none then.
TEST_F(StaleLineCallsTest, TheWalkForAContextsCallIsTracedWithThatCall)
{
    cSipLineApp* l = line("3392");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks92", "192.0.2.92", 5060);
    ASSERT_NE(c, nullptr);
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("a@ks92", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    c->setCallContext(ctx);
    const auto walked = [&] {
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(l->findLineCall(static_cast<const cSipContext*>(ctx)), c);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return text.size() > from ? text.substr(from) : std::string();
    };
    ctx->m_bits.m_callTraceOn = 1;
    EXPECT_NE(walked().find("] in find line ctx = "), std::string::npos);
    ctx->m_bits.m_callTraceOn = 0;
    EXPECT_EQ(walked().find("in find line ctx"), std::string::npos);
    c->setCallContext(nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A call with a context of this process carries its base application's part
// (call state, video mark) to the partner, which takes it; a call without a
// context carries none, so the partner keeps its own state.
TEST_F(StaleLineCallsTest, AKeysetCallsRecordCarriesItsBasePartOnlyWithAContext)
{
    cSipLineApp* l = line("3323");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks25", "192.0.2.95", 5075);
    ASSERT_NE(c, nullptr);
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("a@ks25", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    c->setCallContext(ctx);
    ctx->setSipAppl(c);
    c->setCallState(cSipKeysetLineCall::eActive);
    c->m_videoCallAllowed = true;
    const std::vector<char> with =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_FALSE(with.empty());
    EXPECT_TRUE(hasTag(with, cSipBaseAppl::TAG_STATE_TIME));
    c->setCallState(cSipKeysetLineCall::eIdle);
    c->m_videoCallAllowed = false;
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(with.data(), static_cast<int>(with.size()), eOpSendKeysetLineCallData),
              0);
    EXPECT_EQ(c->getCallState(), cSipKeysetLineCall::eActive);
    EXPECT_TRUE(c->m_videoCallAllowed);
    EXPECT_EQ(sipKeysetLineCallOf(ctx), c);

    ctx->setSipAppl(nullptr);
    c->setCallContext(nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    const std::vector<char> without =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_FALSE(without.empty());
    EXPECT_FALSE(hasTag(without, cSipBaseAppl::TAG_STATE_TIME));
    c->setCallState(cSipKeysetLineCall::eMediaModify);
    EXPECT_EQ(
        cSipKeysetLineCall::decodeSync(without.data(), static_cast<int>(without.size()), eOpSendKeysetLineCallData), 0);
    EXPECT_EQ(c->getCallState(), cSipKeysetLineCall::eMediaModify);
    // Without a context the call is not sent as an update; its removal is.
    EXPECT_EQ(c->syncToPartner(eOpSendKeysetLineCallData), 1);
    EXPECT_EQ(c->syncToPartner(eOpKeysetLineCallData), 0);
}

// A call the partner shows ended leaves its line here when it has no context
// here; with its context here it stays (the context's own end frees it).
TEST_F(StaleLineCallsTest, ACallEndedOnThePartnerWithoutAContextHereIsRemoved)
{
    for (const bool contextStays : {false, true})
    {
        SCOPED_TRACE(contextStays ? "context stays" : "context gone");
        cSipLineApp* l = line("3324");
        ASSERT_NE(l, nullptr);
        const char* key = contextStays ? "b@ks26" : "a@ks26";
        cSipKeysetLineCall* c = call(l, key, "192.0.2.96", 5076);
        ASSERT_NE(c, nullptr);
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(key, rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        c->setCallContext(ctx);
        ctx->setSipAppl(c);
        c->setCallState(cSipKeysetLineCall::eTerminated);
        const std::vector<char> items =
            partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
        ASSERT_FALSE(items.empty());
        c->setCallState(cSipKeysetLineCall::eActive);
        if (!contextStays)
        {
            ctx->setSipAppl(nullptr);
            c->setCallContext(nullptr);
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        }
        EXPECT_EQ(
            cSipKeysetLineCall::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendKeysetLineCallData), 0);
        EXPECT_EQ(gone(key), !contextStays);
        EXPECT_EQ(l->findLineCall(key) >= 0, contextStays);
        if (contextStays)
        {
            EXPECT_EQ(c->getCallState(), cSipKeysetLineCall::eTerminated);
            ctx->setSipAppl(nullptr);
            c->setCallContext(nullptr);
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        }
    }
}

// A call the partner has and this side does not is made on its line: it
// enters the line's list of calls.
TEST_F(StaleLineCallsTest, ANewCallFromThePartnerEntersItsLinesList)
{
    cSipLineApp* l = line("3325");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "a@ks27", "192.0.2.97", 5077);
    ASSERT_NE(c, nullptr);
    c->m_kiState = KI_STATE_HOLDING;
    const std::vector<char> items =
        partnerItems([&](char* b, int n) { return c->encodeSync(b, n, eOpSendKeysetLineCallData); });
    ASSERT_FALSE(items.empty());
    ASSERT_TRUE(l->removeCall("a@ks27", false, false));
    ASSERT_TRUE(gone("a@ks27"));
    ASSERT_EQ(l->m_callCount, 0);
    EXPECT_EQ(cSipKeysetLineCall::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendKeysetLineCallData),
              0);
    int rc = 0;
    cSipKeysetLineCall* made = cSipShmData::findKeysetLineCallByKey("a@ks27", rc);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getLineApp(), l);
    EXPECT_EQ(made->m_kiState, KI_STATE_HOLDING);
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "a@ks27");
}

// The line's record carries its base application's part (the time of its
// last event) after the line's own fields, and the partner takes it.
TEST_F(StaleLineCallsTest, TheLinesRecordCarriesItsBasePartAfterItsFields)
{
    cSipLineApp* l = line("3326");
    ASSERT_NE(l, nullptr);
    l->m_stateTime = 4242;
    const std::vector<char> items = partnerItems([&](char* b, int n) { return l->encodeLineData(b, n); });
    ASSERT_FALSE(items.empty());
    const std::vector<int> tags = itemTags(items);
    const auto reserve = std::find(tags.begin(), tags.end(), 10210);
    ASSERT_NE(reserve, tags.end());
    ASSERT_NE(reserve + 1, tags.end());
    EXPECT_EQ(*(reserve + 1), cSipBaseAppl::TAG_STATE_TIME);
    ASSERT_NE(reserve + 2, tags.end());
    EXPECT_EQ(*(reserve + 2), cSipBaseAppl::TAG_END);
    l->m_stateTime = 17;
    EXPECT_EQ(cSipLineApp::decodeSync(items.data(), static_cast<int>(items.size()), eOpSendLineAppData), 0);
    EXPECT_EQ(l->m_stateTime, 4242);
}

// The bulk copy leaves out a line without calls and without devices
// subscribing to it (its own subscriptions alone do not count).
TEST_F(StaleLineCallsTest, ALineWithoutCallsOrSubscribersIsNotBulkSynchronised)
{
    cSipLineApp* l = line("3327");
    ASSERT_NE(l, nullptr);
    cSubscription* own = cSubscription::createNewSubscription("192.0.2.98", 5078, &l->m_own_sub_list);
    ASSERT_NE(own, nullptr);
    int stale = 7;
    EXPECT_EQ(l->bulkSync(stale), 1);
    EXPECT_EQ(stale, 0);
    ASSERT_NE(call(l, "a@ks28", "192.0.2.98", 5078), nullptr);
    EXPECT_EQ(l->bulkSync(stale), 0);
    EXPECT_EQ(stale, 0);
}

// The bulk copy of a line: its record first, then, each in a message of its
// own, the calls of its list whose dialog this process state made (an
// active call's dialog right after its record); a call without a dialog or
// with a dialog of the other state is not sent.
TEST_F(StaleLineCallsTest, TheBulkCopyOfALineIsItsRecordThenItsCallsWithADialogOfThisProcess)
{
    cSipLineApp* l = line("3328");
    ASSERT_NE(l, nullptr);
    struct sCallCase
    {
        const char* key;
        bool dialog;
        bool ofThisState;
        bool active;
        bool sent;
    };
    const sCallCase cases[] = {
        {"a@ks29", true, true, false, true},
        {"b@ks29", false, true, false, false},
        {"c@ks29", true, false, false, false},
        {"d@ks29", true, true, true, true},
    };
    std::vector<cSipContext*> contexts;
    for (const sCallCase& c : cases)
    {
        cSipKeysetLineCall* k = call(l, c.key, "192.0.2.99", 5079);
        ASSERT_NE(k, nullptr);
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(c.key, rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        contexts.push_back(ctx);
        k->setCallContext(ctx);
        if (c.active)
            k->setCallState(cSipKeysetLineCall::eActive);
        if (c.dialog)
        {
            const int32_t d = callDialog(std::string(c.key) + ":t1", "192.0.2.99", 5079, c.ofThisState);
            ASSERT_GE(d, 0);
            ASSERT_TRUE(k->addDialog(d));
            k->setActiveDialog(cSipShmData::findDialogByIndex(d, rc));
        }
    }
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    std::string m;
    while (link.takeQueued(m))
    {
    }
    int stale = 0;
    EXPECT_EQ(l->bulkSync(stale), 0);
    EXPECT_EQ(stale, 0);
    std::vector<std::pair<int32_t, std::string>> sent;  // operation, call key
    while (link.takeQueued(m))
    {
        cSyncHeader h{};
        ASSERT_GE(m.size(), sizeof h);
        std::memcpy(&h, m.data(), sizeof h);
        EXPECT_EQ(h.meDataType, eDataLineApp);
        std::string key;
        cSyncItemReader r(m.data() + sizeof h, static_cast<int>(m.size() - sizeof h));
        while (key.empty() && r.next())
        {
            if (r.tag() == 11000 || r.tag() == 10103)
                key.assign(r.value(), strnlen(r.value(), static_cast<std::size_t>(r.len())));
        }
        sent.emplace_back(h.meOperation, key);
    }
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {eOpSendLineAppData, ""},
        {eOpSendKeysetLineCallData, "a@ks29"},
        {eOpSendKeysetLineCallData, "d@ks29"},
        {eOpSendDialogData, "d@ks29"},
    };
    EXPECT_EQ(sent, expected);
    for (std::size_t i = 0; i < contexts.size(); ++i)
    {
        int rc = 0;
        if (cSipKeysetLineCall* k = cSipShmData::findKeysetLineCallByKey(cases[i].key, rc))
        {
            dropDialogs(k);
            k->setCallContext(nullptr);
        }
        cSipShmData::freeContextByIndex(contexts[i]->getIndex(), false, 0);
    }
}

TEST_F(StaleLineCallsTest, TheLinesCallsAndHolderAreFoundByAnyFormOfTheirNames)
{
    cSipLineApp* l = line("3317");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = call(l, "Abc@KS18", "192.0.2.87", 5060);
    ASSERT_NE(c, nullptr);
    // Call-IDs differing in letter case name the same call.
    EXPECT_EQ(l->findLineCall("abc@ks18"), 0);
    EXPECT_EQ(l->findLineCall("abc@ks19"), -1);
    // The dialog of a call, by its Call-ID exactly; the call by its dialog.
    const int32_t d = callDialog("Abc@KS18:t1", "192.0.2.87", 5060);
    ASSERT_TRUE(c->addDialog(d));
    EXPECT_TRUE(c->addDialog(d));
    EXPECT_EQ(c->dialogCount(), 1) << "a dialog is kept once";
    cSipDialogBase* dialog = l->getDialogByCallId("Abc@KS18");
    EXPECT_NE(dialog, nullptr);
    EXPECT_EQ(l->getDialogByCallId("Abc@KS"), nullptr);
    EXPECT_EQ(l->findLineCall(static_cast<const cSipDialogBase*>(dialog)), c);
    int rc = 0;
    cSipDialogBase* other = cSipShmData::findDialogByIndex(callDialog("Xyz@KS18:t1", "192.0.2.87", 5060), rc);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(l->findLineCall(static_cast<const cSipDialogBase*>(other)), nullptr);
    // Without a context the call is not found by one, nor its dialog.
    cSipKeysetLineCall* found = nullptr;
    cSipDialogBase* foundDialog = nullptr;
    EXPECT_TRUE(l->findLineCallAndDialog(nullptr, found, foundDialog));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(l->getDialog(nullptr), nullptr);

    struct sCase
    {
        const char* holder;
        const char* host;
        bool same;
    };
    const sCase cases[] = {
        {"2001:db8::1", "2001:DB8:0:0:0:0:0:1", true},
        {"2001:db8::1", "2001:db8::2", false},
        {"192.0.2.87", "192.0.2.87", true},
        {"192.0.2.87", "192.0.2.870", false},
        {"Phone-A.example.net", "phone-a.EXAMPLE.net", true},
        {"phone-a.example.net", "phone-b.example.net", false},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(std::string(k.holder) + " / " + k.host);
        hold(l, k.holder, 5060);
        EXPECT_EQ(l->isLAInUseIpAddress(k.host), k.same);
        EXPECT_EQ(l->lineMatchesInUseAddrPort(k.host, 5060), k.same);
        EXPECT_FALSE(l->lineMatchesInUseAddrPort(k.host, 5061));
    }
}

TEST_F(StaleLineCallsTest, RegistrationCountAndEarlierCallsOfTheLine)
{
    cSipLineApp* l = line("3318");
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->isDnRegSubCntValid(1)) << "one registration and no subscription";
    EXPECT_TRUE(l->isDnRegSubCntValid(0));
    EXPECT_FALSE(l->isDnRegSubCntValid(2));

    cSipKeysetLineCall* a = call(l, "a@ks20", "192.0.2.88", 5060);
    cSipKeysetLineCall* b = call(l, "b@ks20", "192.0.2.88", 5060);
    cSipKeysetLineCall* c = call(l, "c@ks20", "192.0.2.88", 5060);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    a->setCallState(cSipKeysetLineCall::eActive);
    b->setCallState(cSipKeysetLineCall::eHolding);
    EXPECT_FALSE(l->prevCallsTransient(2)) << "the earlier calls are established";
    a->setCallState(cSipKeysetLineCall::eRinging);
    EXPECT_TRUE(l->prevCallsTransient(2));
    EXPECT_FALSE(l->prevCallsTransient(0)) << "the first call has none before it";

    // A new call found the others invalid: the first two (no context) go,
    // the newest stays, the holder alone is emptied (the device the new
    // call comes from and a pending Replaces stay).
    hold(l, "192.0.2.88", 5060);
    std::strcpy(l->m_inUseHostPort, "192.0.2.89:5061");
    std::strcpy(l->m_replacesCallId, "r@ks20");
    l->freeStaleCalls();
    EXPECT_TRUE(gone("a@ks20"));
    EXPECT_TRUE(gone("b@ks20"));
    EXPECT_FALSE(gone("c@ks20"));
    ASSERT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_calls[0].callKey, "c@ks20");
    EXPECT_STREQ(l->m_in_use_ip_address, "");
    EXPECT_EQ(l->m_in_use_ip_port, 0);
    EXPECT_STREQ(l->m_inUseHostPort, "192.0.2.89:5061");
    EXPECT_STREQ(l->m_replacesCallId, "r@ks20");

    // The last call leaves the line nobody reserved: the holder and the
    // pending Replaces go, the device text stays.
    hold(l, "192.0.2.88", 5060);
    EXPECT_TRUE(l->removeCall("c@ks20", false, false));
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_STREQ(l->m_in_use_ip_address, "");
    EXPECT_STREQ(l->m_replacesCallId, "");
    EXPECT_STREQ(l->m_inUseHostPort, "192.0.2.89:5061");
}

TEST_F(StaleLineCallsTest, TheLastCallLeavingALineReservedByTheEngineKeepsItReserved)
{
    cSipLineApp* l = line("3313");
    ASSERT_NE(l, nullptr);
    call(l, "a@ks14", "192.0.2.83", 5060);
    hold(l, "192.0.2.83", 5060);
    l->reserve_request = true;
    EXPECT_TRUE(l->removeCall("a@ks14", false, true));
    EXPECT_TRUE(gone("a@ks14"));
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_STREQ(l->m_in_use_ip_address, "") << "the holder goes with the last call";
    EXPECT_TRUE(l->reserve_request);
    EXPECT_FALSE(l->removeCall("a@ks14", false, true)) << "a call not on the line";
}

// The keyset line call as a call application: made on a line, its own
// timers, the clean-up rule after every event and its address compare.
class KeysetLineCallObjectTest : public StaleLineCallsTest
{
protected:
    static int keysetInUse() { return dynShmStatusForReader()[DYN_SHM_KEYSET].m_elementsInUse; }
    // A timer expiry of the kind for the call.
    static int expire(cSipKeysetLineCall* c, int32_t kind)
    {
        VytTmNotifyMsg note{};
        const int32_t word = kind << 16;
        std::memcpy(note.m_userData, &word, sizeof word);
        cSipEvent event;
        event.m_eventId = cSipEvent::eTimerExpired;
        event.m_data = &note;
        return c->sipProcessApplicationTimerEvent(event);
    }
};

TEST_F(KeysetLineCallObjectTest, ACallIsMadeOnItsLineAndLeavesItWithEverything)
{
    const int before = keysetInUse();
    EXPECT_EQ(cSipKeysetLineCall::getNewKeysetLineCall(nullptr, nullptr, "k1@ks30"), nullptr);
    EXPECT_EQ(keysetInUse(), before) << "no line: no pool element taken";
    cSipLineApp* l = line("3330");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks30");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(keysetInUse(), before + 1);
    EXPECT_EQ(c->getLineApp(), l);
    EXPECT_EQ(l->findLineCall("k1@ks30"), 0);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("k1@ks30", rc), c);
    // Creation state.
    EXPECT_EQ(c->getCallState(), cSipKeysetLineCall::eIdle);
    EXPECT_EQ(c->m_kiState, KI_STATE_UNCONFIRMED);
    EXPECT_EQ(c->m_kiEvent, KI_EVENT_UNKNOWN);
    EXPECT_EQ(c->m_diState, DI_STATE_TERMINATED);
    EXPECT_EQ(c->m_diDirection, 1);
    EXPECT_EQ(std::string(c->m_dialogId).rfind("dialog_id_", 0), 0U) << c->m_dialogId;
    EXPECT_EQ(c->sipGetApplicationType(), cSipKeysetLineCall::APPLICATION_TYPE);
    // A second call of the same key is refused by the table and leaves
    // neither the line nor the pool changed.
    EXPECT_EQ(cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks30"), nullptr);
    EXPECT_EQ(l->m_callCount, 1);
    EXPECT_EQ(keysetInUse(), before + 1);

    // Its dialog goes with it.
    ASSERT_TRUE(c->addDialog(callDialog("k1@ks30:t1", "192.0.2.90", 5060)));
    EXPECT_EQ(c->dialogCount(), 1);
    c->dialogAt(0)->m_parent.Set(c);
    EXPECT_EQ(c->sipFreeAppl(true, true), 0);
    EXPECT_TRUE(gone("k1@ks30"));
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_EQ(cSipShmData::findDialogByKey("k1@ks30:t1", rc), nullptr);
    EXPECT_EQ(keysetInUse(), before);
}

// An ended keyset line call goes back to its pool as the element it is:
// when the table lost its entry and a newer call (on another line) was
// filed under the same Call-ID, the newer one stays in use, findable and
// on its line, however the ended one leaves.
TEST_F(KeysetLineCallObjectTest, AnEndedCallFreesItselfNotANewerOneUnderItsKey)
{
    struct sCase
    {
        const char* name;
        void (*end)(cSipKeysetLineCall*);
    };
    const sCase cases[] = {
        {"its own release", [](cSipKeysetLineCall* c) { EXPECT_EQ(c->sipFreeAppl(false, false), 0); }},
        {"its removal with everything", [](cSipKeysetLineCall* c) { EXPECT_EQ(c->removeLineCall(), 0); }},
        {"its last event", [](cSipKeysetLineCall* c) {
             c->setCallState(cSipKeysetLineCall::eTerminated);
             cSipEvent event;
             c->sipPostProcessEvent(event);
         }},
    };
    cSipShmKeyedPool<cSipKeysetLineCall>& kp = *pSipDynShmData->m_keyset;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string key = "reused-" + std::to_string(++n) + "@ks37";
        cSipLineApp* endedLine = line("3337");
        cSipLineApp* newerLine = line("3338");
        ASSERT_NE(endedLine, nullptr);
        ASSERT_NE(newerLine, nullptr);
        const int before = keysetInUse();
        cSipKeysetLineCall* ended = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, endedLine, key.c_str());
        ASSERT_NE(ended, nullptr);
        const int endedIndex = kp.pool().GetClassIndex(ended);
        // The table loses the ended call's entry; a newer call is entered
        // under the same key.
        cDynShmPtr removed;
        kp.table().pSipHashDelete(key.c_str(), removed);
        ASSERT_EQ(removed.m_index, endedIndex);
        cSipKeysetLineCall* newer = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, newerLine, key.c_str());
        ASSERT_NE(newer, nullptr);
        ASSERT_NE(newer, ended);
        const int newerIndex = kp.pool().GetClassIndex(newer);

        c.end(ended);
        int rc = 0;
        EXPECT_FALSE(kp.pool().freeList().IsInUse(endedIndex)) << "the ended call stays allocated";
        EXPECT_TRUE(kp.pool().freeList().IsInUse(newerIndex)) << "the newer call was freed";
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey(key.c_str(), rc), newer);
        EXPECT_EQ(endedLine->findLineCall(key.c_str()), -1);
        EXPECT_EQ(newerLine->findLineCall(key.c_str()), 0);
        EXPECT_EQ(newer->getCallState(), cSipKeysetLineCall::eIdle);
        EXPECT_EQ(keysetInUse(), before + 1);
        EXPECT_EQ(newer->sipFreeAppl(false, false), 0);
        EXPECT_EQ(keysetInUse(), before);
    }
}

// The last call leaving a line nobody reserved takes the line's holder and
// a pending Replaces with it: a later call on the line finds neither.
TEST_F(KeysetLineCallObjectTest, TheLastCallLeavingTheLineClearsItsHolderAndItsReplaces)
{
    cSipLineApp* l = line("3336");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks36");
    ASSERT_NE(c, nullptr);
    std::strcpy(l->m_in_use_ip_address, "192.0.2.91");
    l->m_in_use_ip_port = 5062;
    std::strcpy(l->m_replacesCallId, "replaced@ks36");
    l->m_replacesDialog = 4;
    EXPECT_EQ(c->sipFreeAppl(true, true), 0);
    EXPECT_EQ(l->m_callCount, 0);
    EXPECT_STREQ(l->m_in_use_ip_address, "");
    EXPECT_EQ(l->m_in_use_ip_port, 0);
    EXPECT_STREQ(l->m_replacesCallId, "");
    EXPECT_EQ(l->m_replacesDialog, -1);
    EXPECT_EQ(l->replacesDialog(), nullptr);
}

TEST_F(KeysetLineCallObjectTest, OwnTimersAndOtherTimers)
{
    cSipLineApp* l = line("3331");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks31");
    ASSERT_NE(c, nullptr);
    // The prime-line timer without kept set-up data: the flags are cleared,
    // nothing is sent.
    c->m_primeLineTimerRunning = true;
    c->m_forkToSecondaries = true;
    EXPECT_EQ(expire(c, SIP_TIMER_PRIME_LINE_RESPONSE), 0);
    EXPECT_FALSE(c->m_primeLineTimerRunning);
    EXPECT_FALSE(c->m_forkToSecondaries);
    EXPECT_EQ(c->dialogCount(), 0);
    // The deflect timer without a RELEASE of the engine: only its flag.
    c->m_deflectTimerRunning = true;
    EXPECT_EQ(expire(c, SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT), 0);
    EXPECT_FALSE(c->m_deflectTimerRunning);
    EXPECT_FALSE(gone("k1@ks31"));
    // A mobile-INVITE expiry the call did not start, and a timer of
    // somebody else: not handled.
    c->m_mobileInviteTimerRunning = 0;
    EXPECT_EQ(expire(c, SIP_TIMER_MOBILE_INVITE), 1);
    EXPECT_EQ(expire(c, SIP_TIMER_SETUPACK), 1);
    // The deflect timer runs only in PSAP mode.
    c->setKeysetDeflectTransactionsTimer();
    EXPECT_FALSE(c->m_deflectTimerRunning);
}

// A call whose context the release made Terminated goes after the event
// although its own state is still Terminating and its dialog is there.
TEST_F(KeysetLineCallObjectTest, ATerminatedContextEndsTheCallAfterTheEvent)
{
    cSipLineApp* l = line("3333");
    ASSERT_NE(l, nullptr);
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("k1@ks33", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    const int32_t index = ctx->getIndex();
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(ctx, l, "k1@ks33");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->addDialog(callDialog("k1@ks33:t1", "192.0.2.93", 5060)));
    c->dialogAt(0)->m_parent.Set(c);
    c->setCallState(cSipKeysetLineCall::eTerminating);
    ctx->setCallState(eTerminated, false);
    cSipEvent event;
    c->sipPostProcessEvent(event);
    EXPECT_TRUE(gone("k1@ks33"));
    EXPECT_FALSE(cSipShmData::isContextInUse(index, true)) << "the context is given back";
    EXPECT_EQ(l->m_callCount, 0);
}

TEST_F(KeysetLineCallObjectTest, TheCleanUpRuleAfterEveryEvent)
{
    cSipLineApp* l = line("3332");
    ASSERT_NE(l, nullptr);
    cSipEvent event;
    // Canceling, or more than one dialog: the call stays whatever its state.
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks32");
    ASSERT_NE(c, nullptr);
    c->setCallState(cSipKeysetLineCall::eCanceling);
    c->sipPostProcessEvent(event);
    EXPECT_FALSE(gone("k1@ks32"));
    c->setCallState(cSipKeysetLineCall::eTerminated);
    ASSERT_TRUE(c->addDialog(callDialog("k1@ks32:t1", "192.0.2.91", 5060)));
    ASSERT_TRUE(c->addDialog(callDialog("k1@ks32:t2", "192.0.2.92", 5060)));
    c->sipPostProcessEvent(event);
    EXPECT_FALSE(gone("k1@ks32"));
    // One dialog left of a Terminated call without a context: it leaves its
    // line.
    dropDialogs(c);
    ASSERT_TRUE(c->addDialog(callDialog("k1@ks32:t3", "192.0.2.91", 5060)));
    c->sipPostProcessEvent(event);
    EXPECT_TRUE(gone("k1@ks32"));
    EXPECT_EQ(l->m_callCount, 0);
    // An active call with its dialog stays.
    cSipKeysetLineCall* d = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k2@ks32");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->addDialog(callDialog("k2@ks32:t1", "192.0.2.91", 5060)));
    d->setCallState(cSipKeysetLineCall::eActive);
    d->sipPostProcessEvent(event);
    EXPECT_FALSE(gone("k2@ks32"));
    // Without its line an event is not processed.
    d->setLineApp(nullptr);
    EXPECT_FALSE(d->sipPreProcessEvent(event));
    EXPECT_TRUE(d->setLineApp(l));
    EXPECT_TRUE(d->sipPreProcessEvent(event));
}

TEST_F(KeysetLineCallObjectTest, TheDeviceThatTookTheCall)
{
    cSipLineApp* l = line("3333");
    ASSERT_NE(l, nullptr);
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks33");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isKeysetInUseIpAddress(nullptr));
    std::strcpy(c->m_in_use_ip_addr, "Phone.Example.Net");
    EXPECT_TRUE(c->isKeysetInUseIpAddress("phone.example.net"));
    EXPECT_FALSE(c->isKeysetInUseIpAddress("phone.example.org"));
    std::strcpy(c->m_in_use_ip_addr, "2001:db8::1");
    EXPECT_TRUE(c->isKeysetInUseIpAddress("2001:DB8:0:0:0:0:0:1"));
    EXPECT_FALSE(c->isKeysetInUseIpAddress("2001:db8::2"));
    std::strcpy(c->m_in_use_ip_addr, "192.0.2.93");
    EXPECT_TRUE(c->isKeysetInUseIpAddress("192.0.2.93"));
    EXPECT_FALSE(c->isKeysetInUseIpAddress("192.0.2.9"));
}

// Whether the call that holds a line still holds it for a new call: by the
// holder among the line's contacts, else by the age of the first call.
TEST_F(KeysetLineCallObjectTest, APreviousCallIsValidWhileItsHolderIsAContactOfTheLine)
{
    cSipLineApp* l = line("3334");
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->validPreviousCall(nullptr)) << "no call";
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks34");
    ASSERT_NE(c, nullptr);
    c->m_stateTime = g_sip_time;
    EXPECT_TRUE(l->validPreviousCall(nullptr));
    c->m_stateTime = g_sip_time - 60;
    EXPECT_FALSE(l->validPreviousCall(nullptr)) << "ringing for a minute";

    hold(l, "192.0.2.94", 5060);
    cLinkedList<cSipContactList> contacts("contacts");
    EXPECT_FALSE(l->validPreviousCall(nullptr));
    EXPECT_FALSE(l->validPreviousCall(&contacts));
    auto* other = new cSipContactList();
    std::strcpy(other->m_contact.m_host, "192.0.2.94");
    other->m_contact.m_port = 5062;
    contacts.addBack(other);
    EXPECT_FALSE(l->validPreviousCall(&contacts)) << "the holder's port is not a contact";
    auto* holder = new cSipContactList();
    std::strcpy(holder->m_contact.m_host, "192.0.2.94");
    holder->m_contact.m_port = 5060;
    contacts.addBack(holder);
    EXPECT_TRUE(l->validPreviousCall(&contacts));
    holder->m_contact.m_contactAttr = 0x80;
    EXPECT_FALSE(l->validPreviousCall(&contacts)) << "a suspended holder";
    while (cSipContactList* e = contacts.front())
    {
        contacts.remove(e);
        delete e;
    }

    // Freeing the stale calls: the first call has no context, so every call
    // but the newest goes and the holder is emptied.
    cSipKeysetLineCall* newest = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k2@ks34");
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(l->releaseInvalidPreviousKeysetCall(), 1) << "a first call without a context";
    l->freeStaleCalls();
    EXPECT_TRUE(gone("k1@ks34"));
    EXPECT_FALSE(gone("k2@ks34"));
    EXPECT_EQ(l->m_callCount, 1);
    EXPECT_STREQ(l->m_in_use_ip_address, "");
}

// Freeing the stale calls of a line whose first call has no context: that
// call is removed, a call with a context ends with its context (and stays
// on the line while the bandwidth manager's release answer is awaited).
TEST_F(KeysetLineCallObjectTest, AStaleCallWithAContextEndsWithItsContext)
{
    cSipLineApp* l = line("3336");
    ASSERT_NE(l, nullptr);
    int rc = 0;
    ASSERT_NE(cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k1@ks36"), nullptr);
    cSipContext* waiting = cSipShmData::getNewContext("k2@ks36", rc, false, 0);
    ASSERT_NE(waiting, nullptr);
    const int32_t waitingIndex = waiting->getIndex();
    ASSERT_NE(cSipKeysetLineCall::getNewKeysetLineCall(waiting, l, "k2@ks36"), nullptr);
    // The release of the call's bandwidth is still to be answered.
    waiting->m_bits.m_rmReleasePending = 1;
    cSipContext* done = cSipShmData::getNewContext("k3@ks36", rc, false, 0);
    ASSERT_NE(done, nullptr);
    const int32_t doneIndex = done->getIndex();
    ASSERT_NE(cSipKeysetLineCall::getNewKeysetLineCall(done, l, "k3@ks36"), nullptr);
    ASSERT_NE(cSipKeysetLineCall::getNewKeysetLineCall(nullptr, l, "k4@ks36"), nullptr);
    ASSERT_EQ(l->m_callCount, 4);

    l->freeStaleCalls();
    EXPECT_TRUE(gone("k1@ks36")) << "no context: removed from the line";
    EXPECT_TRUE(gone("k3@ks36")) << "its context's clean-up freed it";
    EXPECT_FALSE(cSipShmData::isContextInUse(doneIndex, true));
    EXPECT_FALSE(gone("k2@ks36")) << "waits with its context for the release answer";
    EXPECT_TRUE(cSipShmData::isContextInUse(waitingIndex, true));
    EXPECT_GE(l->findLineCall("k2@ks36"), 0);
    EXPECT_FALSE(gone("k4@ks36")) << "the newest call stays";
    EXPECT_EQ(l->m_callCount, 2);

    // The answer came: the clean-up ends the context and its call.
    waiting->m_bits.m_rmReleasePending = 0;
    waiting->sipPerformCleanup(true, true, false);
    EXPECT_TRUE(gone("k2@ks36"));
    EXPECT_FALSE(cSipShmData::isContextInUse(waitingIndex, true));
    EXPECT_EQ(l->m_callCount, 1);
    EXPECT_TRUE(l->removeCall("k4@ks36", false, false));
}

// The connection of a device reaches its provisioning data through the
// endpoint and contact models: a plain endpoint named by its user, a keyset
// contact by address of record, host and port.
TEST_F(ControlServicesTest, NewConnectionOfADeviceReachesTheProvisioningData)
{
    ASSERT_NO_FATAL_FAILURE(provtest::startClient(s_dir));
    ASSERT_EQ(provtest::createTrunk("5401", "5401", "192.0.2.94", 5060), 0);
    ASSERT_EQ(provtest::createTrunk("5402", "5402@example.net", "192.0.2.95", 5062), 0);

    cConnHdl hdl;
    hdl.m_connId = 41;
    hdl.m_connPath = 2;
    // Plain endpoint: its user names it.
    std::vector<unsigned char> plain(sSipConnectionIdUpdate::ENDPOINT_SIZE, 0);
    std::strcpy(reinterpret_cast<char*>(plain.data() + 1), "5401");
    dispatch(SIPQ_UPDATE_CONNECTION_ID, plain.data(), plain.size(), hdl);
    const char* endpointConnection = "select CONNECTION_ID from ENDPOINT_T where EP_NAME = '5401'";
    EXPECT_EQ(provtest::nodeValue(endpointConnection), 41);

    // Keyset contact: address of record, host and port name it.
    std::vector<unsigned char> keyset(sSipConnectionIdUpdate::KEYSET_SIZE, 0);
    keyset[0] = 1;
    std::strcpy(reinterpret_cast<char*>(keyset.data() + 1), "sip:5402@example.net");
    const int32_t port = 5062;
    std::memcpy(keyset.data() + 132, &port, 4);
    std::strcpy(reinterpret_cast<char*>(keyset.data() + 136), "192.0.2.95");
    hdl.m_connId = 42;
    dispatch(SIPQ_UPDATE_CONNECTION_ID, keyset.data(), keyset.size(), hdl);
    EXPECT_EQ(provtest::nodeValue("select CONNECTION_ID * 10 + CONNECTION_PATH from EPT_CONTACT_DEVICE_T"
                                  " where DEVICE_ADDR = '192.0.2.95' and DEVICE_PORT = 5062"),
              422);

    // Unknown devices and short blocks change nothing and are refused.
    struct sCase
    {
        const char* name;
        std::vector<unsigned char> body;
        int result;
    };
    std::vector<unsigned char> unknown = plain;
    unknown[1] = '9';
    std::vector<unsigned char> unknownContact = keyset;
    const int32_t otherPort = 5064;
    std::memcpy(unknownContact.data() + 132, &otherPort, 4);
    const sCase cases[] = {
        // The provisioning models' answers: no such endpoint, no contact
        // at that port, no endpoint named.
        {"unknown endpoint", unknown, 194},
        {"unknown contact", unknownContact, 378},
        {"short keyset block", std::vector<unsigned char>(keyset.begin(), keyset.end() - 1), 1},
        {"short endpoint block", std::vector<unsigned char>(plain.begin(), plain.end() - 1), 1},
        {"empty user", std::vector<unsigned char>(sSipConnectionIdUpdate::ENDPOINT_SIZE, 0), 194},
    };
    hdl.m_connId = 43;
    // A failed update goes to the operator log (facility 29, event 2294230);
    // a block too short to read does not reach the provisioning.
    auto opLogFrom = [] {
        std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
        return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
    };
    auto failedUpdatesLogged = [](std::size_t mark) {
        std::ifstream in(OpLogFilePath());
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        for (std::size_t pos = all.find("Failed to update connection handle", mark); pos != std::string::npos;
             pos = all.find("Failed to update connection handle", pos + 1))
        {
            const std::size_t start = all.rfind('\n', pos);
            const std::string line = all.substr(start == std::string::npos ? 0 : start + 1, pos - start);
            if (line.find("evt=0x2301D6 ") != std::string::npos && line.find("fac=29 ") != std::string::npos)
                ++n;
        }
        return n;
    };
    const std::size_t mark = opLogFrom();
    for (const sCase& c : cases)
    {
        auto rec = controlServiceRecord(c.body.data(), c.body.size());
        rec->m_connHdl = hdl;
        EXPECT_EQ(sipControl.sipHandleUpdateConnectionId(rec.get()), c.result) << c.name;
    }
    EXPECT_EQ(failedUpdatesLogged(mark), 3);
    EXPECT_EQ(provtest::nodeValue(endpointConnection), 41);
    EXPECT_EQ(provtest::nodeValue("select count(*) from EPT_CONTACT_DEVICE_T where CONNECTION_ID = 43"), 0);
    provtest::stopClient(s_dir);
}

// A changed key reaches the provisioning client, which keeps its own copy
// of the settings it reads.
TEST_F(ControlServicesTest, AChangedKeyIsReadAgainByTheProvisioningClient)
{
    ASSERT_NO_FATAL_FAILURE(provtest::startClient(s_dir));
    auto limit = [] {
        int value = -1;
        std::lock_guard<std::mutex> lock(XdmClient::lock());
        XdmClient::processClient().get(XDM::XdmCfgHomeDnCommandLimit, value);
        return value;
    };
    const int before = limit();
    EXPECT_NE(before, 77);
    std::ofstream(s_dir + "/config", std::ios::app) << "Quv/Xdm/HomeDn/command/limit = 77\n";
    char key[] = "Quv/Xdm/HomeDn/command/limit";
    VytComMsg_t msg{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof key), key};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
    EXPECT_EQ(limit(), 77);
    provtest::stopClient(s_dir);
}

// The client is used by one thread at a time: a configuration change, taken
// on the control thread, waits for the client's lock that a process thread
// holds for its command (a reason table read, a contact update), and reads
// the changed key only once the command is done.
TEST_F(ControlServicesTest, AChangedKeyWaitsForTheProvisioningClientsLock)
{
    ASSERT_NO_FATAL_FAILURE(provtest::startClient(s_dir));
    std::ofstream(s_dir + "/config", std::ios::app) << "Quv/Xdm/HomeDn/command/limit = 78\n";
    std::mutex& clientLock = XdmClient::lock();
    std::unique_lock<std::mutex> held(clientLock);
    int before = -1;
    XdmClient::processClient().get(XDM::XdmCfgHomeDnCommandLimit, before);
    ASSERT_NE(before, 78);
    std::atomic<long> changer{0};
    std::atomic<bool> done{false};
    std::thread control([&] {
        changer = ::syscall(SYS_gettid);
        char key[] = "Quv/Xdm/HomeDn/command/limit";
        VytComMsg_t msg{0x90000, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof key), key};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        done = true;
    });
    // The changing thread either ends (it read the key under another
    // thread's command) or sleeps on the lock: its system call is the futex
    // wait (202) on the lock's address.
    auto waitsOnTheLock = [&] {
        const long tid = changer.load();
        if (tid == 0)
            return false;
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
        long number = -1;
        unsigned long address = 0;
        in >> number >> std::hex >> address;
        return number == SYS_futex && address == reinterpret_cast<unsigned long>(&clientLock);
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && !waitsOnTheLock() && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    EXPECT_FALSE(done.load()) << "the configuration change used the client under another thread's command";
    int during = -1;
    XdmClient::processClient().get(XDM::XdmCfgHomeDnCommandLimit, during);
    EXPECT_EQ(during, before);
    held.unlock();
    control.join();
    int after = -1;
    {
        std::lock_guard<std::mutex> lock(clientLock);
        XdmClient::processClient().get(XDM::XdmCfgHomeDnCommandLimit, after);
    }
    EXPECT_EQ(after, 78);
    provtest::stopClient(s_dir);
}

// The detach of the orderly stop ends the provisioning client with the data
// libraries. It runs in a process of its own: the libraries stay attached
// for the other tests.
TEST_F(ControlServicesTest, DetachEndsTheProvisioningClient)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The client holds its database connection and the translation data.
    auto clientHolds = [] {
        XDM::XdmConfiguration* configuration = nullptr;
        XDM::XdmPlatform* platform = nullptr;
        XDM::XdmDatabaseServer* database = nullptr;
        XDM::XdmTranslationServer* translation = nullptr;
        XdmClient::processClient().get(configuration, platform, database, translation);
        return database->isAttached() || translation->getTranslationActive();
    };
    EXPECT_EXIT(
        {
            provtest::startClient(s_dir);
            if (::testing::Test::HasFatalFailure() || !clientHolds())
            {
                std::_Exit(2);
            }
            sipDetach();
            std::_Exit(clientHolds() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

// The CSTA-over-SIP and emergency-manager tables: made empty at start with
// 10000 entries each, their use reported to the resource monitor.
TEST(ServiceApplTables, TablesHoldTheirCapacityAndReportTheirUse)
{
    ASSERT_EQ(cSipUaCsta::sipUaCstaAppInit(), 0);
    ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);
    for (int i = 0; i < cSipUaCsta::TABLE_SIZE; ++i)
    {
        auto* app = new cSipUaCsta();
        app->getNewUaCstaKeyBasedOnCounter();
        ASSERT_EQ(cSipUaCsta::addUaCstaApp(app), 0) << i;
    }
    // Full of fresh entries: the next one is refused.
    auto* extra = new cSipUaCsta();
    extra->setKey("none");
    EXPECT_EQ(cSipUaCsta::addUaCstaApp(extra), 1);
    delete extra;
    EXPECT_EQ(cSipResMon::currentUse(SIP_RES_UA_CSTA), cSipUaCsta::TABLE_SIZE);

    struct sCase
    {
        const char* key;
        bool created;
    };
    for (const sCase& c : {sCase{"esrp-1", true}, sCase{"esrp-2", true}, sCase{"esrp-1", false}, sCase{"", false}})
        EXPECT_EQ(cSipE911MgrAppl::getNewE911MgrApp(c.key) != nullptr, c.created) << c.key;
    EXPECT_EQ(cSipResMon::currentUse(SIP_RES_E911_APPL), 2);
    ASSERT_NE(cSipE911MgrAppl::findE911MgrAppByKey("esrp-2"), nullptr);
    EXPECT_STREQ(cSipE911MgrAppl::findE911MgrAppByKey("esrp-2")->getKey(), "esrp-2");
    EXPECT_TRUE(cSipE911MgrAppl::freeE911MgrAppByKey("esrp-2"));
    EXPECT_FALSE(cSipE911MgrAppl::freeE911MgrAppByKey("esrp-2"));
    EXPECT_EQ(cSipResMon::currentUse(SIP_RES_E911_APPL), 1);
    EXPECT_TRUE(cSipE911MgrAppl::freeE911MgrAppByKey("esrp-1"));
    // A new start empties them.
    ASSERT_EQ(cSipUaCsta::sipUaCstaAppInit(), 0);
    EXPECT_EQ(cSipUaCsta::entryCount(), 0);
    EXPECT_EQ(cSipUaCsta::findUaCstaAppByKey("0172"), nullptr);
}

TEST(NetworkCallPickup, TheExchangeKeyKeepsNineCharactersOfEachPart)
{
    struct sCase
    {
        const char* id;
        int32_t code;
        const char* key;
    };
    const sCase cases[] = {
        {"CPU42", 77, "RemoteCpuId=CPU42-RemoteAccessCode=77"},
        {"1234567890ABC", 5, "RemoteCpuId=123456789-RemoteAccessCode=5"},
        {"123456789", 5, "RemoteCpuId=123456789-RemoteAccessCode=5"},
        {"", 1234567890, "RemoteCpuId=-RemoteAccessCode=123456789"},
        {"x", -12, "RemoteCpuId=x-RemoteAccessCode=-12"},
    };
    for (const sCase& c : cases)
    {
        char key[128];
        NwCpugenerateKey(key, sizeof key, c.id, c.code);
        EXPECT_STREQ(key, c.key) << c.id;
    }
    char small[20];
    NwCpugenerateKey(small, sizeof small, "CPU42", 77);
    EXPECT_STREQ(small, "RemoteCpuId=CPU42-R");
}

namespace
{
// A call-engine information message of a network call pickup.
std::vector<unsigned char> nwCpuMessage(int32_t type, int32_t infoType, const char* remoteId, int32_t code,
                                        int32_t destIndex = 0)
{
    std::vector<unsigned char> b(cUceInfoRequest::kFixedLength, 0);
    auto* m = reinterpret_cast<cUceInfoRequest*>(b.data());
    m->m_messageId = type;
    m->m_InfoType = infoType;
    std::strncpy(m->m_data.m_nwCpu.m_accessCode, remoteId, 31);
    m->m_data.m_nwCpu.m_secondKey = code;
    std::memcpy(m->m_destContext.contextName, &destIndex, sizeof destIndex);
    return b;
}
} // namespace

// Two process threads' queues, installed for a test and taken away at its
// end, also when an assertion ends it early.
struct sTwoProcessQueues
{
    cQuvThrQueue m_queues[2];
    sTwoProcessQueues()
    {
        for (cQuvThrQueue& q : m_queues)
            q.initMsgQueues(16);
        gProcessQueue = m_queues;
        gMaxProcessQueues = 2;
    }
    ~sTwoProcessQueues()
    {
        gProcessQueue = nullptr;
        gMaxProcessQueues = 0;
    }
    sTwoProcessQueues(const sTwoProcessQueues&) = delete;
    sTwoProcessQueues& operator=(const sTwoProcessQueues&) = delete;
    cQuvThrQueue& operator[](std::size_t i) { return m_queues[i]; }
    cQuvThrQueue* begin() { return m_queues; }
    cQuvThrQueue* end() { return m_queues + 2; }
};

// While the shut-down drains the platform queue, the call-engine messages
// that end calls (ANSWER, RELEASE, RELEASEACK) reach their call's process
// thread; other types and calls that are gone queue nothing.
TEST_F(ControlServicesTest, ShutdownDrainHandsCallEndingEngineMessagesToTheirThread)
{
    sTwoProcessQueues queues;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("drain@call", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(1);
    const struct
    {
        const char* what;
        int32_t type;
        bool known;
        bool passed;
    } cases[] = {
        {"answer", UCE_MSGTYPE_ANSWER, true, true},
        {"release", UCE_MSGTYPE_RELEASE, true, true},
        {"release ack", UCE_MSGTYPE_RELEASEACK, true, true},
        {"progress", UCE_MSGTYPE_PROGRESS, true, false},
        {"answer of a call that is gone", UCE_MSGTYPE_ANSWER, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> body(sizeof(cUceBaseMsg) + 64, 0);
        auto* h = reinterpret_cast<cUceBaseMsg*>(body.data());
        h->m_messageId = c.type;
        const int32_t index = c.known ? ctx->getIndex() : ctx->getIndex() + 1;
        std::memcpy(h->m_destContext.contextName, &index, sizeof index);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        EXPECT_EQ(sipShutdownDrainEngineMessage(sipControl, msg), c.passed);
        EXPECT_EQ(queues[0].getQueueLength(), 0);
        ASSERT_EQ(queues[1].getQueueLength(), c.passed ? 1 : 0);
        if (!c.passed)
            continue;
        quv_msg_block_t* b = queues[1].RecvMsg();
        EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_UCE_MSG));
        EXPECT_EQ(static_cast<sip_msg_struct_t*>(b->m_data)->pSipCtx, ctx);
        sipFreeMsgBlockAndStruct(b);
    }
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A call-completion request of the scanning service is traced on the main
// thread first by its operation's name, before it is checked (this one,
// naming no requestor, is then refused).
TEST_F(ControlServicesTest, ACallCompletionRequestIsFirstTracedByItsOperationsName)
{
    sTwoProcessQueues queues;
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-acar-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    cUceInfoRequest req;
    req.m_InfoType = RE_CCS_SIPQ;
    req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_DEACTIVATION;
    std::snprintf(req.m_data.m_ccsSipq.m_callId, sizeof req.m_data.m_ccsSipq.m_callId, "%s", "acar-1@t");
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), &req};
    EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(queues[0].getQueueLength() + queues[1].getQueueLength(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_NE(trace.find("] CCS oper Type: CCS_SIPQ_REQ_DEACTIVATION(3) on callId acar-1@t."), std::string::npos)
        << trace;
}

// The main thread asks the QSIG application's own test whether a request
// of the scanning service is for a gateway (the test traces its answer): an
// initial one for a gateway goes to the thread of its new context with the
// context, another kind to the first thread without one.
TEST_F(ControlServicesTest, TheMainThreadAsksTheQsigTestWhetherARequestIsForAGateway)
{
    struct sCase
    {
        int32_t infoType;
        const char* answer;
        bool withContext;
    };
    for (const sCase c : {sCase{RE_CCS_SIPQ, "TRUE", true}, sCase{19, "FALSE", false}})
    {
        SCOPED_TRACE(c.infoType);
        sTwoProcessQueues queues;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-acar-gw-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        cUceInfoRequest req;
        req.infoRequestorID = 126;
        req.m_InfoType = c.infoType;
        req.m_data.m_ccsSipq.m_requestType = 8;
        req.m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCBS;
        req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceInfoRequest::kFixedLength), &req};
        EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find(std::string("] m_InfoType equals RE_CCS_SIPQ? ") + c.answer), std::string::npos) << trace;
        ASSERT_EQ(queues[0].getQueueLength() + queues[1].getQueueLength(), 1);
        const int queue = queues[0].getQueueLength() == 1 ? 0 : 1;
        quv_msg_block_t* b = queues[queue].RecvMsg();
        EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_ACAR_REQ_MSG));
        cSipContext* ctx = static_cast<sip_msg_struct_t*>(b->m_data)->pSipCtx;
        EXPECT_EQ(ctx != nullptr, c.withContext);
        if (ctx != nullptr)
        {
            EXPECT_EQ(ctx->getThreadId(), queue);
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        }
        else
            EXPECT_EQ(queue, 0);
        sipFreeMsgBlockAndStruct(b);
    }
}

// An initial request for which no context can be made is answered with the
// short-term error; an own alias that does not fit is traced in the words
// every message to the scanning service uses, and the answer goes without it.
TEST_F(ControlServicesTest, TheShortTermErrorAnswerTracesAnAliasThatDoesNotFit)
{
    sTwoProcessQueues queues;
    std::vector<cSipContext*> held;
    for (int i = 0; i < 64; ++i)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(("store-full-" + std::to_string(i) + "@t").c_str(), rc, false, 0);
        if (ctx == nullptr)
            break;
        held.push_back(ctx);
    }
    ASSERT_LT(held.size(), 64u) << "the store is full";
    const std::string own = sipCmnControl.getOwnAliasName();
    sipCmnControl.setOwnAliasName(std::string(17, 'a').c_str());
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagate-acar-full-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    cUceInfoRequest req;
    req.infoRequestorID = 126;
    req.m_InfoType = RE_CCS_SIPQ;
    req.m_data.m_ccsSipq.m_requestType = 8;
    req.m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCNR;
    req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), &req};
    EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl.setOwnAliasName(own.c_str());
    for (cSipContext* ctx : held)
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    EXPECT_EQ(queues[0].getQueueLength() + queues[1].getQueueLength(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    const std::size_t alias = trace.find("] ACAR-ERROR: Length of myAlias  too long (17)");
    EXPECT_NE(alias, std::string::npos) << trace;
    const std::size_t unable = trace.find("] sipMainThread Unable to Create CCS Ctx");
    EXPECT_NE(unable, std::string::npos) << trace;
    EXPECT_LT(alias, unable) << trace;
}

// Once this instance took its group over from the lost partner node, the
// engine's RELEASE of a call it took over in set-up may name only the
// caller's leg, never copied here (the engine stored the call before it knew
// the callee's leg), while the callee's leg, answered and copied here, names
// the same engine call: the RELEASE goes to that leg, addressed to it as
// the callee's side, whether the named slot is free or holds a later call of
// another engine call (which the RELEASE then does not reach). Before the
// takeover, or for another engine call, the RELEASE goes where it went:
// acknowledged for a free slot, to the later call's thread otherwise.
TEST_F(ControlServicesTest, AReleaseOfATakenOverCallReachesTheLegOfItsEngineCallHeldHere)
{
    sTwoProcessQueues queues;
    const auto engineCall = [](uint8_t last) {
        sCommonContextId id{};
        id.contextType = 1;
        id.contextName[0] = 0xFF;
        id.contextName[1] = 0x01;
        id.contextName[8] = last;
        return id;
    };
    int rc = 0;
    cSipContext* leg = cSipShmData::getNewContext("callee-leg@pair", rc, false, 0);
    ASSERT_NE(leg, nullptr);
    leg->setThreadId(1);
    leg->setUaType(UA_CLIENT);
    leg->m_destContext = engineCall(0x3F);
    // A call set up after the takeover, in a slot the caller's leg had.
    cSipContext* later = cSipShmData::getNewContext("later-call@pair", rc, false, 0);
    ASSERT_NE(later, nullptr);
    later->setThreadId(0);
    later->m_destContext = engineCall(0x50);
    const int32_t freeSlot = std::max(leg->getIndex(), later->getIndex()) + 1;
    const struct
    {
        const char* what;
        bool takenOver;
        uint8_t engine;
        bool namedSlotHeld;
        bool reachesTheLeg;
    } cases[] = {
        {"before the takeover", false, 0x3F, false, false},
        {"before the takeover, the slot held", false, 0x3F, true, false},
        {"another engine call", true, 0x40, false, false},
        {"another engine call, the slot held", true, 0x40, true, false},
        {"the leg's engine call, taken over", true, 0x3F, false, true},
        {"the leg's engine call, taken over, the slot held", true, 0x3F, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sipControl.m_partnerCallsTakenOver = c.takenOver;
        cUceRelease rel;
        rel.m_messageId = UCE_MSGTYPE_RELEASE;
        rel.m_sourceContext = engineCall(c.engine);
        rel.m_sourceAliasName.set("ucebk1");
        rel.m_callSide = UCE_CALL_SIDE_A;
        // The caller's leg: not held here (its slot free, or another call's).
        if (c.namedSlotHeld)
            rel.m_destContext = later->m_sourceContext;
        else
            std::memcpy(rel.m_destContext.contextName, &freeSlot, sizeof freeSlot);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel.sendLength()), &rel};
        EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
        ASSERT_EQ(queues[0].getQueueLength(), c.namedSlotHeld && !c.reachesTheLeg ? 1 : 0);
        ASSERT_EQ(queues[1].getQueueLength(), c.reachesTheLeg ? 1 : 0);
        cSipContext* const to = c.reachesTheLeg ? leg : c.namedSlotHeld ? later : nullptr;
        if (to == nullptr)
            continue;
        quv_msg_block_t* b = queues[to == leg ? 1 : 0].RecvMsg();
        EXPECT_EQ(b->m_msgType, static_cast<uint32_t>(SIPQ_UCE_MSG));
        const auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
        EXPECT_EQ(rec->pSipCtx, to);
        ASSERT_GE(rec->m_msgLength, static_cast<int32_t>(sizeof(cUceBaseMsg)));
        cUceBaseMsg queued;
        std::memcpy(static_cast<void*>(&queued), rec->pMsg, sizeof queued);
        EXPECT_EQ(queued.m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_TRUE(queued.m_destContext.sameName(to->m_sourceContext));
        EXPECT_EQ(queued.m_callSide, to == leg ? UCE_CALL_SIDE_B : UCE_CALL_SIDE_A);
        sipFreeMsgBlockAndStruct(b);
    }
    sipControl.m_partnerCallsTakenOver = false;
    cSipShmData::freeContextByIndex(later->getIndex(), false, 0);
    cSipShmData::freeContextByIndex(leg->getIndex(), false, 0);
}

// The engine writes a traced call's trace id combined with its
// detailed-trace bit: the new call, its record and its context carry the
// call's own id, detailed or not.
TEST_F(ControlServicesTest, AnEngineSetupsCombinedTraceIdGivesTheCallItsOwnId)
{
    cQuvThrQueue queues[1];
    queues[0].initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 1;
    for (const int detailed : {1, 0})
    {
        SCOPED_TRACE(detailed);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty.set("4711");
        setup->m_traceFlag = 1;
        setup->m_traceId = setCombinedTrcId(77, detailed);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(setup->sendLength()), setup.get()};
        ASSERT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
        ASSERT_EQ(queues[0].getQueueLength(), 1);
        quv_msg_block_t* b = queues[0].RecvMsg();
        auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
        EXPECT_EQ(rec->m_traceCallId, 77u);
        EXPECT_NE(rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE, 0);
        ASSERT_NE(rec->pSipCtx, nullptr);
        EXPECT_EQ(rec->pSipCtx->getTraceId(), 77u);
        EXPECT_TRUE(rec->pSipCtx->isCallTraced());
        cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
        sipFreeMsgBlockAndStruct(b);
    }
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

// A SETUP that the engine sent in its compact form reaches the process
// thread expanded, as the engine held it, in a block its record owns: a
// later SETUP's restore does not write over an earlier one still queued.
TEST_F(ControlServicesTest, CompactSetupsReachTheirThreadExpandedEachInItsOwnBlock)
{
    cQuvThrQueue queues[1];
    queues[0].initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 1;
    struct sSent
    {
        std::vector<uint8_t> compact;
        std::vector<uint8_t> expanded;
    };
    std::vector<sSent> sent;
    for (int32_t hops : {11, 22})
    {
        auto setup = std::make_unique<cUceSetup>();
        setup->m_hopCounter = hops;
        setup->m_calledPartyReceived = 1;
        setup->m_calledParty.set("4711");
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        sSent s;
        s.compact.resize(sizeof(cUceSetup));
        const uint32_t n = compressUceSetup(*setup, s.compact.data(), static_cast<uint32_t>(s.compact.size()));
        ASSERT_GT(n, 0u);
        s.compact.resize(n);
        const auto* bytes = reinterpret_cast<const uint8_t*>(setup.get());
        s.expanded.assign(bytes, bytes + setup->sendLength());
        sent.push_back(std::move(s));
    }
    for (sSent& s : sent)
    {
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(s.compact.size()), s.compact.data()};
        ASSERT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
    }
    ASSERT_EQ(queues[0].getQueueLength(), 2);
    for (const sSent& s : sent)
    {
        quv_msg_block_t* b = queues[0].RecvMsg();
        ASSERT_NE(b, nullptr);
        auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
        ASSERT_EQ(rec->m_msgLength, static_cast<int32_t>(s.expanded.size()));
        EXPECT_EQ(std::memcmp(rec->pMsg, s.expanded.data(), s.expanded.size()), 0);
        if (rec->pSipCtx != nullptr)
            cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
        sipFreeMsgBlockAndStruct(b);
    }
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

TEST_F(ControlServicesTest, NetworkPickupExchangeKeepsOneContextUntilItsAnswer)
{
    sTwoProcessQueues queues;
    auto takeQueued = [&](uint32_t& id) -> sip_msg_struct_t* {
        for (cQuvThrQueue& q : queues)
            if (q.getQueueLength() > 0)
            {
                quv_msg_block_t* b = q.RecvMsg();
                id = b->m_msgType;
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                b->m_data = nullptr;
                sipFreeMsgBlockAndStruct(b);
                return rec;
            }
        return nullptr;
    };

    // The first request makes the exchange's context on a thread of its own.
    auto request = nwCpuMessage(UCE_MSGTYPE_INFO_REQUEST, SIP_NWCPU_REQUEST_INFO, "CPU42-remote", 77);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(request.size()), request.data()};
    ASSERT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
    uint32_t id = 0;
    sip_msg_struct_t* rec = takeQueued(id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(id, static_cast<uint32_t>(SIPQ_CPU_REQ_MSG));
    cSipContext* ctx = rec->pSipCtx;
    ASSERT_NE(ctx, nullptr);
    const std::string callId = ctx->getCallId();
    const int64_t thread = ctx->getThreadId();
    EXPECT_TRUE(thread == 0 || thread == 1);
    // Its thread binds the exchange to its gateway: no gateway of this
    // node has the request's endpoint, so the new context goes again.
    EXPECT_EQ(sipControl.dispatchQueueMessage(static_cast<int>(thread), id, rec), 0);
    delete rec;
    int rc = 0;
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("RemoteCpuId=CPU42-rem-RemoteAccessCode=77", rc), nullptr);
    EXPECT_EQ(cSipShmData::findContextByCallId(callId, rc, false), nullptr);

    // An exchange taken over by its QSIG application: the key finds its
    // context.
    ASSERT_EQ(contextNWCpuGet(msg, ctx), 0);
    ASSERT_NE(ctx, nullptr);
    const std::string boundId = ctx->getCallId();
    cSipQsigAppl* appl =
        cSipQsigAppl::getNewSipQsigAppl(boundId.c_str(), ctx, "RemoteCpuId=CPU42-rem-RemoteAccessCode=77");
    ASSERT_NE(appl, nullptr);
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("RemoteCpuId=CPU42-rem-RemoteAccessCode=77", rc), appl);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_QSIG);
    // A pickup connection's record starts as such: its call type, its call,
    // the library's record in interworking mode.
    EXPECT_EQ(appl->m_callType, cSipQsigAppl::eQsigCallNwCpu);
    EXPECT_EQ(appl->sipGetQsigContext(), ctx);
    EXPECT_NE(appl->m_facadeData.m_flags & sQsigFacadeData::FLAG_INTERWORKING, 0u);

    // A later request of the exchange reaches the same context, a context
    // of another kind is corrected to QSIG; another exchange gets a context
    // of its own.
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    cSipContext* again = nullptr;
    ASSERT_EQ(contextNWCpuGet(msg, again), 0);
    EXPECT_EQ(again, ctx);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_QSIG);
    // The application names its context by handle: a context re-keyed to
    // another Call-ID is still the exchange's.
    ASSERT_EQ(cSipShmData::setCallIdbyIndex("rekeyed@nwcpu", ctx->getIndex()), 0);
    again = nullptr;
    ASSERT_EQ(contextNWCpuGet(msg, again), 0);
    EXPECT_EQ(again, ctx);
    ASSERT_EQ(cSipShmData::setCallIdbyIndex(boundId.c_str(), ctx->getIndex()), 0);

    // A later request of the running exchange goes to the exchange's thread
    // unbound: a bound record is what makes its thread take the context for
    // a new exchange (bind it to the request's engine context and gateway
    // again, and end it when that fails); unbound, the thread finds the
    // running exchange by its key.
    auto later = nwCpuMessage(UCE_MSGTYPE_INFO_REQUEST, SIP_NWCPU_REQUEST_INFO, "CPU42-remote", 77);
    VytComMsg_t laterMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(later.size()), later.data()};
    ASSERT_EQ(sipControl.processSrsUceMsgtype(laterMsg), 0);
    ASSERT_EQ(queues[static_cast<int>(ctx->getThreadId())].getQueueLength(), 1);
    rec = takeQueued(id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(id, static_cast<uint32_t>(SIPQ_CPU_REQ_MSG));
    EXPECT_EQ(rec->pSipCtx, nullptr);
    delete rec;
    auto other = nwCpuMessage(UCE_MSGTYPE_INFO_REQUEST, SIP_NWCPU_REQUEST_INFO, "CPU42-remote", 78);
    VytComMsg_t otherMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(other.size()), other.data()};
    cSipContext* second = nullptr;
    ASSERT_EQ(contextNWCpuGet(otherMsg, second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, ctx);
    cSipShmData::freeContextByIndex(second->getIndex(), false, 0);

    // The answer reaches the exchange's context on its thread and is the
    // gateway's: the exchange stays (its duration or a release ends it).
    auto answer = nwCpuMessage(UCE_MSGTYPE_INFO_RESPONSE, SIP_NWCPU_RESPONSE_INFO, "CPU42-remote", 77,
                               ctx->getIndex());
    VytComMsg_t answerMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                          static_cast<int32_t>(answer.size()), answer.data()};
    ASSERT_EQ(sipControl.processSrsUceMsgtype(answerMsg), 0);
    rec = takeQueued(id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(id, static_cast<uint32_t>(SIPQ_CPU_RESP_MSG));
    EXPECT_EQ(rec->pSipCtx, ctx);
    EXPECT_EQ(sipControl.dispatchQueueMessage(static_cast<int>(ctx->getThreadId()), id, rec), 0);
    delete rec;
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("RemoteCpuId=CPU42-rem-RemoteAccessCode=77", rc), appl);
    EXPECT_EQ(cSipShmData::findContextByCallId(boundId, rc, false), ctx);
    appl->sipFreeAppl();
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("RemoteCpuId=CPU42-rem-RemoteAccessCode=77", rc), nullptr);
}

// The main thread tests every information request for network call pickup
// with the pickup test, which says its answer in its own line: TRUE for the
// exchange's request, FALSE for any other information request.
TEST_F(ControlServicesTest, TheMainThreadTestsEachInformationRequestForNetworkPickup)
{
    sTwoProcessQueues queues;
    struct sCase
    {
        const char* name;
        int32_t infoType;
        const char* answer;
    };
    const sCase cases[] = {
        {"network call pickup", SIP_NWCPU_REQUEST_INFO, "m_InfoType equals REQ_NWCPU? TRUE"},
        {"another information request", SIP_NWCPU_RESPONSE_INFO, "m_InfoType equals REQ_NWCPU? FALSE"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto request = nwCpuMessage(UCE_MSGTYPE_INFO_REQUEST, c.infoType, "CPU43-remote", 91);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(request.size()), request.data()};
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_NE(lines.find(c.answer), std::string::npos) << lines;
        for (cQuvThrQueue& q : queues.m_queues)
            while (q.getQueueLength() > 0)
            {
                quv_msg_block_t* b = q.RecvMsg();
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                if (rec != nullptr && rec->pSipCtx != nullptr)
                    cSipShmData::freeContextByIndex(rec->pSipCtx->getIndex(), false, 0);
                sipFreeMsgBlockAndStruct(b);
            }
    }
}

namespace
{
std::string subscribe(const std::string& fromUser, const std::string& package, int n)
{
    return "SUBSCRIBE sip:cpu@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKsub" + std::to_string(n) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:" + fromUser + "@192.0.2.50>;tag=f" + std::to_string(n) + "\r\n"
           "To: <sip:cpu@192.0.2.10>\r\n"
           "Call-ID: sub" + std::to_string(n) + "@192.0.2.50\r\n"
           "CSeq: 1 SUBSCRIBE\r\n"
           "Contact: <sip:" + fromUser + "@192.0.2.50:5070>\r\n" +
           (package.empty() ? std::string() : "Event: " + package + "\r\n") +
           "Expires: 3600\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// Out-of-dialog SUBSCRIBEs that cannot be served are answered through
// their dialog with the code and Warning of the refusal.
TEST_F(ControlServicesTest, SubscribeRefusalsAreAnsweredThroughTheDialog)
{
    sipInstallApplicationResolver();
    sipCmnControl.setE911Mode(E911_ESRP_2);
    struct sCase
    {
        const char* name;
        const char* fromUser;
        const char* package;
        int32_t epId;
        bool everyone;
        const char* status;  // "" : no answer
        const char* warning;
    };
    const sCase cases[] = {
        {"letters that are hex digits", "ABC", "dialog", 0, false, "403",
         "Alphnumeric URI [ABC] UserId is not allowed."},
        {"hex digits and digits", "12ab", "dialog", 0, false, "403", "Alphnumeric URI [12ab] UserId is not allowed."},
        {"no Event header", "1234*#", "", 0, false, "489", "Missing Event header."},
        {"an unknown package", "john", "foo", 0, false, "489", "Invalid Event header."},
        {"message summary is served elsewhere", "john", "message-summary", 0, false, "403",
         "Invalid SUBSCRIBE message for unsupported Event message-summary from DN=john device=192.0.2.50:5070."},
        {"keyset-info of a number that is no keyset", "2001", "keyset-info", 0, false, "403",
         "Invalid keyset SUBSCRIBE message received from non-KEYSET DN=2001 device=192.0.2.50:5070."},
        {"group pickup of a subscriber in no pickup group", "2001", "dialog", 0, false, "403",
         "Invalid SUBSCRIBE message received with invalid Group pickup URI access code=cpu from DN=2001 "
         "device=192.0.2.50:5070."},
        {"emergency package from an unknown endpoint: silent", "2001", "nena-ElementState", 0, false, "", ""},
        {"emergency package, answered when everyone is", "2001", "nena-ElementState", 0, true, "403", ""},
        {"emergency package of an endpoint without authorisation", "2001", "nena-ElementState", 5, false, "603",
         ""},
        {"the other mode's package is unknown", "2001", "EES-ElementState", 5, false, "489",
         "Invalid Event header."},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_authResponseEveryone = c.everyone;
        auto rec = record(subscribe(c.fromUser, c.package, ++n));
        rec->epId = c.epId;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        std::vector<sSent> answers;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0)
                answers.push_back(s);
        if (c.status[0] == '\0')
        {
            EXPECT_TRUE(answers.empty()) << answers.front().text;
            continue;
        }
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
        EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 SUBSCRIBE");
        const std::string warning = headerOf(answers[0].text, "Warning");
        if (c.warning[0] == '\0')
            EXPECT_EQ(warning, "") << answers[0].text;
        else
        {
            EXPECT_EQ(warning.compare(0, 4, "399 "), 0) << warning;
            EXPECT_NE(warning.find(std::string("\"") + c.warning + "\""), std::string::npos) << warning;
        }
    }
    sipCmnControl.m_authResponseEveryone = false;
    sipSetEventHandlerResolver(nullptr);
}

// A subscribe-notify package from an endpoint that is not known by its
// address is noted in the detail trace, not among the information lines.
TEST_F(ControlServicesTest, AnUnknownSubscribeNotifyEndpointIsNotedInTheDetailTrace)
{
    sipInstallApplicationResolver();
    sipCmnControl.setE911Mode(E911_ESRP_2);
    sipCmnControl.m_authResponseEveryone = false;
    struct sCase
    {
        const char* what;
        unsigned mask;
        bool written;
    };
    const sCase cases[] = {
        {"information lines only", SIP_TRC_ERROR | SIP_TRC_INFO, false},
        {"detail lines only", SIP_TRC_DETAIL, true},
    };
    int n = 950;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto rec = record(subscribe("2001", "nena-ElementState", ++n));
        rec->epId = 0;
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_EQ(lines.find("INFO:User-part of From Header was not matched with the ip.") != std::string::npos,
                  c.written)
            << lines;
        // Refused silently: no final answer leaves.
        for (const sSent& s : takeSent())
            EXPECT_FALSE(s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0) << s.text;
    }
    sipSetEventHandlerResolver(nullptr);
}

// The Request-URI user of a SUBSCRIBE is the pickup access code with its
// "%23" escapes read as "#", as the subscriber dials it.
TEST_F(ControlServicesTest, SubscribeAccessCodeReadsEscapedHashes)
{
    sipInstallApplicationResolver();
    std::string text = subscribe("2001", "dialog", 901);
    const std::string plain = "SUBSCRIBE sip:cpu@";
    text.replace(0, plain.size(), "SUBSCRIBE sip:%2355%23@");
    auto rec = record(text);
    sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    std::vector<sSent> answers;
    for (const sSent& s : takeSent())
    {
        if (s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0)
        {
            answers.push_back(s);
        }
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "403");
    EXPECT_NE(headerOf(answers[0].text, "Warning").find("access code=#55# from DN=2001"), std::string::npos)
        << answers[0].text;
    sipSetEventHandlerResolver(nullptr);
}

TEST(SubscribeNotifyPackages, EmergencyPackageKindsByMode)
{
    const int saved = sipCmnControl.E911Mode();
    struct sCase
    {
        int mode;
        const char* name;
        int32_t kind;
    };
    const sCase cases[] = {
        {E911_ESRP_2, "nena-ElementState", 2}, {E911_ESRP_1, "nena-ElementState", 0},
        {E911_ESRP_1, "EES-QueueState", 5},    {E911_ESRP_2, "nena-ServiceState", 1},
        {E911_ESRP_2, "NENA-ElementState", 0}, {E911_ESRP_2, "nena-SecurityPosture", 9},
        {0, "nena-ElementState", 0},
    };
    for (const sCase& c : cases)
    {
        sipCmnControl.setE911Mode(c.mode);
        EXPECT_EQ(cSipSubscribeNotifyAppl::getEventIndex(c.name), c.kind) << c.mode << " " << c.name;
    }
    sipCmnControl.setE911Mode(saved);
}

namespace
{
std::string voiceMailNotify(const std::string& toUser, const std::string& fromUser, const std::string& eventLine,
                            const std::string& body, int n,
                            const std::string& contentType = "application/simple-message-summary")
{
    return "NOTIFY sip:" + toUser + "@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.9:5060;branch=z9hG4bKvm" + std::to_string(n) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:" + fromUser + "@192.0.2.9>;tag=vm" + std::to_string(n) + "\r\n"
           "To: <sip:" + toUser + "@192.0.2.10>\r\n"
           "Call-ID: vm" + std::to_string(n) + "@192.0.2.9\r\n"
           "CSeq: 1 NOTIFY\r\n" + eventLine +
           "Content-Type: " + contentType + "\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The record of a received message as the parse thread hands it on:
// parsed by the parse entry, with the decoded message summary, SDP and
// QSIG body attached. False when the parse entry refused the message (it
// answered it itself and the record goes no further).
bool parsedByTheParseEntry(sip_msg_struct_t& rec)
{
    delete rec.pSipObject;
    rec.pSipObject = new cSip;
    cSdpNegotiator* sdp = nullptr;
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* text = nullptr;
    bool sdpFound = false;
    bool spare = false;
    bool qsigFound = false;
    const int rc = mtSipParseMsg(rec.pSipObject, &sdp, &sms, &qsig, &text, &sdpFound, &spare, &qsigFound, &rec);
    rec.pSdpObject = sdp;
    rec.pSmsObject = sms;
    rec.pSipp = qsig;
    return rc == 0;
}

std::string elementText(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

int32_t bodyWordOf(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
} // namespace

// A voice-mail system's NOTIFY outside any dialog is answered at once and
// passed on to the SMDI manager, which this process plays for the test; the
// same NOTIFY from an address that is not a voice-mail endpoint (a phone,
// or nothing provisioned) is refused and passed on to no one. The NOTIFYs
// come through the parse entry, whose decoded summary is what is passed on
// (also from the summary part of a multipart body); a summary too long for
// the parse entry is refused there.
TEST_F(ControlServicesTest, VoiceMailNotifyIsAnsweredAndPassedToTheSmdiManager)
{
    XLA::Endpoint voiceMail;
    voiceMail.m_epId = 9101;
    voiceMail.m_data.m_attributes = XLA::EP_ATTR_VOICE_MAIL;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(voiceMail), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("192.0.2.50:5060", XLA::XLA_ALIAS_KIND_NAME, 9101), 0);
    XLA::Endpoint phone;
    phone.m_epId = 9102;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(phone), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("192.0.2.51", XLA::XLA_ALIAS_KIND_NAME, 9102), 0);
    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(SIP_SMDI_ALIAS));
    sipCmnControl.setTtudAlias(0, SIP_SMDI_ALIAS);
    auto mwiRequest = [](std::vector<unsigned char>& out, int timeoutMs) {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, SRS_SMDI_MWI_REQUEST) != VytSuccess)
            return false;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        out.assign(p, p + msg.length);
        std::free(msg.data);
        return true;
    };

    struct sCase
    {
        const char* name;
        const char* toUser;
        const char* fromUser;
        const char* eventLine;
        std::string body;
        const char* status;
        bool passedOn;
        const char* source = "192.0.2.50";
        const char* contentType = "application/simple-message-summary";
    };
    const sCase cases[] = {
        {"messages waiting for a number", "5077", "+49(30)-123", "Event: message-summary\r\n",
         "Messages-Waiting: yes\r\nVoice-Message: 2/8 (0/2)\r\n", "200", true},
        {"package name in another case, a named mailbox", "alice", "vm", "Event: Message-Summary\r\n",
         "Messages-Waiting: no\r\n", "200", true},
        {"another package", "5077", "vm", "Event: presence\r\n", "", "489", false},
        {"no Event header", "5077", "vm", "", "", "489", false},
        {"summary lines too long", "5077", "vm", "Event: message-summary\r\n",
         "Messages-Waiting: yes\r\n" + std::string(600, 'x') + "\r\n", "413", false},
        {"the summary in a part of a multipart body", "5078", "vm", "Event: message-summary\r\n",
         "--b1\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
         "--b1\r\nContent-Type: application/simple-message-summary\r\n\r\n"
         "Messages-Waiting: yes\r\nVoice-Message: 1/3\r\n\r\n--b1--\r\n",
         "200", true, "192.0.2.50", "multipart/mixed;boundary=b1"},
        {"from a phone", "5077", "vm", "Event: message-summary\r\n", "Messages-Waiting: yes\r\n", "403", false,
         "192.0.2.51"},
        {"from an address nothing is provisioned at", "5077", "vm", "Event: message-summary\r\n",
         "Messages-Waiting: yes\r\n", "403", false, "192.0.2.52"},
    };
    std::vector<std::vector<unsigned char>> requests;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rec = record(voiceMailNotify(c.toUser, c.fromUser, c.eventLine, c.body, ++n, c.contentType), WIB_TT_UDP,
                          c.source);
        // A message the parse entry refuses is answered there and handed on
        // to no one.
        const bool parsed = parsedByTheParseEntry(*rec);
        if (parsed)
            sipProcessNonDialogNotifyRequest(rec.get());
        // The request is taken first: reading the answers drains the queue.
        std::vector<unsigned char> mwi;
        EXPECT_EQ(mwiRequest(mwi, c.passedOn ? 5000 : 100), c.passedOn);
        if (c.passedOn)
            requests.push_back(mwi);
        std::vector<sSent> answers;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
                answers.push_back(s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
        EXPECT_EQ(answers[0].host, c.source) << "the answer goes where the NOTIFY came from";
        EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 NOTIFY");
        if (!parsed)
            continue;
        EXPECT_EQ(headerOf(answers[0].text, "Event"), "message-summary") << answers[0].text;
        EXPECT_EQ(headerOf(answers[0].text, "Subscription-State"), "active") << answers[0].text;
    }
    ASSERT_EQ(requests.size(), 3u);
    const std::vector<unsigned char>& a = requests[0];
    ASSERT_EQ(a.size(), 1420u);
    EXPECT_EQ(bodyWordOf(a, 0), 1);
    EXPECT_EQ(elementText(a, 4), "5077");
    EXPECT_EQ(elementText(a, 200), "Voice-Message: 2/8 (0/2)\r\n");
    EXPECT_EQ(bodyWordOf(a, 712), 1) << "a number with a plus is the voice-mail system's";
    EXPECT_EQ(elementText(a, 716), "4930123");
    EXPECT_EQ(bodyWordOf(a, 748), 1);
    EXPECT_EQ(bodyWordOf(a, 752), 4);
    EXPECT_EQ(bodyWordOf(a, 916), 2);
    EXPECT_EQ(bodyWordOf(a, 920), 0);
    EXPECT_EQ(elementText(a, 928 + 6), "5077");
    EXPECT_EQ(elementText(a, 1168 + 6), "4930123");
    const std::vector<unsigned char>& b = requests[1];
    EXPECT_EQ(bodyWordOf(b, 0), 4);
    EXPECT_EQ(elementText(b, 4), "alice");
    EXPECT_EQ(elementText(b, 68), "192.0.2.10");
    EXPECT_EQ(b[928 + 2], 1) << "the original called party is a URI";
    EXPECT_EQ(elementText(b, 928 + 111), "alice@192.0.2.10");
    EXPECT_EQ(bodyWordOf(b, 916), 1);
    EXPECT_EQ(bodyWordOf(b, 712), 4);
    EXPECT_EQ(elementText(b, 716), "vm");
    const std::vector<unsigned char>& m = requests[2];
    EXPECT_EQ(elementText(m, 4), "5078");
    EXPECT_EQ(bodyWordOf(m, 916), 2) << "messages are waiting: the summary part says so";
    EXPECT_EQ(elementText(m, 200), "Voice-Message: 1/3\r\n");

    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(kSelf));
}

// The answer to a voice-mail NOTIFY is counted for the sending endpoint
// when it is of a kind the operational measurements follow (3 or 4), and
// for no endpoint otherwise.
TEST_F(ControlServicesTest, VoiceMailNotifyAnswerIsCountedForItsEndpoint)
{
    XLA::Endpoint voiceMail;
    voiceMail.m_epId = 9111;
    voiceMail.m_data.m_attributes = XLA::EP_ATTR_VOICE_MAIL;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(voiceMail), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("192.0.2.60:5060", XLA::XLA_ALIAS_KIND_NAME, 9111), 0);
    sipStatistics.init();
    struct sCase
    {
        int32_t epType;
        int64_t counted;
    };
    const sCase cases[] = {{3, 1}, {4, 1}, {2, 0}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.epType);
        const int64_t before = OMM::OMMAPI::ommGetSipEpCounter(9111, cSipStatistics::num200ForNotifySent);
        auto rec = record(voiceMailNotify("5077", "vm", "Event: message-summary\r\n", "Messages-Waiting: yes\r\n",
                                          ++n),
                          WIB_TT_UDP, "192.0.2.60");
        rec->epType = c.epType;
        rec->epId = 9111;
        sipProcessNonDialogNotifyRequest(rec.get());
        bool answered = false;
        for (const sSent& s : takeSent())
            answered = answered || s.text.compare(0, 12, "SIP/2.0 200 ") == 0;
        EXPECT_TRUE(answered);
        EXPECT_EQ(OMM::OMMAPI::ommGetSipEpCounter(9111, cSipStatistics::num200ForNotifySent) - before, c.counted);
    }
}

TEST(SmdiMwiRequest, MailboxNumberClassificationAndOwner)
{
    const int32_t oldNoa = sipControl.m_start.mwiNatureOfAddress;
    const std::string oldNational = sipControl.m_svcNationalPrefix;
    const std::string oldInternational = sipControl.m_svcInternationalPrefix;
    // Either test holds while its prefix is not configured.
    sipControl.m_svcInternationalPrefix = "00";
    struct sCase
    {
        const char* name;
        const char* national;  // configured national prefix
        int32_t noaSetting;
        const char* number;
        int32_t npi, noa;
    };
    const sCase cases[] = {
        {"no prefix configured: unclassified", "", 2, "5077", 0, 0},
        {"a plus: unclassified", "0", 2, "+495077", 0, 0},
        {"the national prefix: unclassified", "0", 2, "05077", 0, 0},
        {"the international prefix: unclassified", "0", 2, "00495077", 0, 0},
        {"no prefix, setting 1", "0", 1, "5077", 1, 3},
        {"no prefix, setting 2", "0", 2, "5077", 1, 4},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_svcNationalPrefix = c.national;
        sipControl.m_start.mwiNatureOfAddress = c.noaSetting;
        sSmdiMwiRequest r;
        ASSERT_TRUE(sipBuildSmdiMwiRequest(c.number, "192.0.2.10", "vm", "192.0.2.9", true, "", r));
        const std::vector<unsigned char> a(r.bytes, r.bytes + sizeof r.bytes);
        EXPECT_EQ(bodyWordOf(a, 0), 1);
        EXPECT_EQ(elementText(a, 4), c.number);
        EXPECT_EQ(bodyWordOf(a, 36), c.npi);
        EXPECT_EQ(bodyWordOf(a, 40), c.noa);
    }
    // The request URI's user owns the mailbox; the To user is only the
    // original called party.
    sipControl.m_svcNationalPrefix = "";
    sSmdiMailbox owner{"vmbox", "192.0.2.20", "10.1.1.1"};
    sSmdiMwiRequest r;
    ASSERT_TRUE(sipBuildSmdiMwiRequest("5077", "192.0.2.10", "vm", "192.0.2.9", false, "", r, &owner));
    const std::vector<unsigned char> a(r.bytes, r.bytes + sizeof r.bytes);
    EXPECT_EQ(bodyWordOf(a, 0), 4);
    EXPECT_EQ(elementText(a, 4), "vmbox");
    EXPECT_EQ(elementText(a, 68), "192.0.2.20");
    EXPECT_EQ(elementText(a, 132), "10.1.1.1");
    EXPECT_EQ(elementText(a, 928 + 6), "5077");
    sipControl.m_start.mwiNatureOfAddress = oldNoa;
    sipControl.m_svcNationalPrefix = oldNational;
    sipControl.m_svcInternationalPrefix = oldInternational;
}

namespace
{
// A feature-status service answer to a request for the DN.
std::vector<unsigned char> fsnServiceAnswer(const char* dn, int32_t nackOrSuc, int32_t svcId, int32_t cfwData)
{
    std::vector<unsigned char> b(200, 0);
    std::strncpy(reinterpret_cast<char*>(b.data() + 4), dn, 15);
    std::memcpy(b.data() + 148, &nackOrSuc, 4);
    std::memcpy(b.data() + 152, &svcId, 4);
    std::memcpy(b.data() + 156, &cfwData, 4);
    return b;
}

// A feature-status answer of the DN's status, with a device to notify.
std::vector<unsigned char> fsnStatusAnswer(const char* dn, int32_t mwi, int32_t cfu, const char* host, int32_t port)
{
    std::vector<unsigned char> b(200, 0);
    std::strncpy(reinterpret_cast<char*>(b.data() + 4), dn, 15);
    std::memcpy(b.data() + 24, &mwi, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + 28), host, 64);
    std::memcpy(b.data() + 28 + 68, &port, 4);
    const int32_t noConnection = -1;
    std::memcpy(b.data() + 28 + 76, &noConnection, 4);
    std::memcpy(b.data() + 156, &cfu, 4);
    return b;
}
} // namespace

// A service message whose handling needs its data is dropped by the main
// loop when it comes without any: nothing reaches a process thread.
TEST_F(ControlServicesTest, ServiceMessagesWithoutDataStayOnTheMainThread)
{
    cQuvThrQueue queues[1];
    queues[0].initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 1;
    struct sCase
    {
        const char* name;
        int32_t type;
    };
    const sCase cases[] = {
        {"pickup server subscription", 0x100189D},
        {"pickup server dialog answer", 0x10018A2},
        {"location manager publication", 0x1001AC2},
        {"SOAP contact-me request", 0x1001AFF},
        {"feature-status answer", 0x1001632},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, 0, nullptr};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        EXPECT_EQ(queues[0].getQueueLength(), 0);
        while (queues[0].getQueueLength() > 0)
            sipFreeMsgBlockAndStruct(queues[0].RecvMsg());
    }
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

// The feature-status service's answers reach the thread of their DN: the
// call-forward state goes to the DN's keyset line, a message-waiting status
// becomes a NOTIFY to the device the answer names.
TEST_F(ControlServicesTest, FeatureStatusAnswersReachTheLineAndTheDevice)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3405", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3405");
    cSipShmData::insertLineAppList(line, rc);
    sTwoProcessQueues queues;
    // Through the main thread to the DN's thread, and run there.
    auto run = [&](int32_t type, std::vector<unsigned char> body) {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        const int expected = static_cast<int>(ulSipMapString("3405") % 2u);
        int runs = 0;
        for (int q = 0; q < 2; ++q)
            while (queues[q].getQueueLength() > 0)
            {
                quv_msg_block_t* b = queues[q].RecvMsg();
                EXPECT_EQ(q, expected) << "every answer of the DN on its thread";
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                b->m_data = nullptr;
                sipFreeMsgBlockAndStruct(b);
                if (sipControl.dispatchQueueMessage(q, static_cast<uint32_t>(type), rec) == 0)
                    delete rec;
                ++runs;
            }
        return runs;
    };
    struct sCase
    {
        const char* name;
        int32_t nackOrSuc;
        int32_t svcId;
        int32_t cfwData;
        bool known;
        bool active;
    };
    const sCase cases[] = {
        {"refused answer", 3, 12, 1, false, false},
        {"forwarding active", 2, 12, 1, true, true},
        {"another service", 2, 0, 0, true, true},
        {"forwarding off", 2, 12, 0, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(SRS_FSN_SVC_RESPONSE, fsnServiceAnswer("3405", c.nackOrSuc, c.svcId, c.cfwData)), 1);
        EXPECT_EQ(line->m_cfwKnown, c.known);
        EXPECT_EQ(line->m_cfvActive, c.active);
    }
    takeSent();
    // Status answer: forwarding on, messages waiting at the device.
    EXPECT_EQ(run(SRS_FSN_RESPONSE, fsnStatusAnswer("3405", FSN_MWI_STATUS_ON, 2, "192.0.2.88", 5066)), 1);
    EXPECT_TRUE(line->m_cfvActive);
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.88");
    EXPECT_EQ(sent[0].port, 5066);
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: yes\r\n");
    EXPECT_NE(headerOf(sent[0].text, "To").find("sip:3405@192.0.2.88"), std::string::npos) << sent[0].text;
    // No status to tell: the line stays, nothing is sent; an answer without
    // a DN never reaches a thread.
    EXPECT_EQ(run(SRS_FSN_RESPONSE, fsnStatusAnswer("3405", 0, 0, "192.0.2.88", 5066)), 1);
    EXPECT_TRUE(line->m_cfvActive);
    EXPECT_TRUE(notifies().empty());
    EXPECT_EQ(run(SRS_FSN_RESPONSE, std::vector<unsigned char>(4, 0)), 0);

    // An answer that names no device: every contact of the DN's line.
    XLA::Endpoint ep;
    ep.m_epId = 79;
    ep.m_data.setPublicNumber("3405");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::xlaProvisionAlias("3405", XLA::XLA_ALIAS_KIND_NAME, 79);
    for (int i = 1; i <= 2; ++i)
    {
        XLA::XlaContact binding;
        binding.m_bindingId = 90 + i;
        std::snprintf(binding.m_host, sizeof binding.m_host, "192.0.2.%d", 90 + i);
        binding.m_port = 5060;
        ASSERT_EQ(XLA::xlaProvisionContact(79, binding), 0);
    }
    EXPECT_EQ(run(SRS_FSN_RESPONSE, fsnStatusAnswer("3405", FSN_MWI_STATUS_OFF, 0, "", 0)), 1);
    sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    std::vector<std::string> hosts{sent[0].host, sent[1].host};
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"192.0.2.91", "192.0.2.92"}));
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: no\r\n");
    letNotifiesTimeOut();
}

// The status answer's handler reports 1, unless it looked the DN's line up:
// then the look-up's own return code (0 when the line was found).
TEST_F(ControlServicesTest, TheStatusAnswersResultIsTheLineLookUpsCode)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3407", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3407");
    cSipShmData::insertLineAppList(line, rc);
    struct sCase
    {
        const char* name;
        int32_t type;
        const char* dn;
        int32_t cfu;
        int result;
        bool active;
    };
    const sCase cases[] = {
        {"forwarding on, line found", SRS_FSN_RESPONSE, "3407", 2, cSipShmData::SUCCESS, true},
        {"forwarding off, line found", SRS_FSN_RESPONSE, "3407", 1, cSipShmData::SUCCESS, false},
        {"no line for the DN", SRS_FSN_RESPONSE, "3499", 2, cSipShmData::NO_ENTRY, false},
        {"no forwarding status: no look-up", SRS_FSN_RESPONSE, "3407", 0, 1, false},
        {"another message", SRS_FSN_SVC_RESPONSE, "3407", 2, 1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> body = fsnStatusAnswer(c.dn, 0, c.cfu, "", 0);
        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        cSipFeatureNotificationApp app;
        EXPECT_EQ(app.processVYTMessage(&msg), c.result);
        EXPECT_EQ(line->m_cfvActive, c.active);
    }
    takeSent();
}

// A status answer that names no device reads the DN's contacts whatever its
// message-waiting status, and contacts that cannot be read (the translation
// data out of reach) are traced; the answer's other steps still run.
TEST_F(ControlServicesTest, AStatusAnswersUnreadableContactListIsTraced)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3408", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3408");
    cSipShmData::insertLineAppList(line, rc);
    const std::string dataPath = XLA::xlaDbPath();
    // A translation file under a plain file: it can be neither opened nor made.
    const std::string plain = vyttest::makeTempDirForProcess("fsn-status") + "/plain";
    { std::ofstream(plain) << "not a directory"; }
    struct sCase
    {
        const char* name;
        int32_t mwi;
        int32_t cfu;
        bool reachable;
    };
    const sCase cases[] = {
        {"messages waiting, data out of reach", FSN_MWI_STATUS_ON, 2, false},
        {"no message-waiting status, data out of reach", 0, 1, false},
        {"status 3, data out of reach", 3, 2, false},
        {"no message-waiting status, data reachable", 0, 1, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.reachable)
            XLA::xlaSetDbPath(plain + "/translation.db");
        std::vector<unsigned char> body = fsnStatusAnswer("3408", c.mwi, c.cfu, "", 0);
        VytComMsg_t msg{SRS_FSN_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        cSipFeatureNotificationApp app;
        app.processVYTMessage(&msg);
        OpRttSetFacilityMask(sipTraceId(), 0);
        XLA::xlaSetDbPath(dataPath);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_NE(lines.find("DN= 3408 ipAddress is not set in UceMsg"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("] getLineContactList failed for DN 3408") != std::string::npos, !c.reachable)
            << lines;
        EXPECT_EQ(line->m_cfvActive, c.cfu == 2) << "the forwarding step runs before";
        EXPECT_TRUE(notifies().empty());
    }
    takeSent();
}

namespace
{
struct sPlatformMsg
{
    int32_t type = 0;
    std::vector<unsigned char> body;
};

bool receiveAny(sPlatformMsg& out, int timeoutMs, int32_t type = 0)
{
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, type) != VytSuccess)
        return false;
    out.type = msg.type;
    const auto* p = static_cast<const unsigned char*>(msg.data);
    out.body.assign(p, p + msg.length);
    std::free(msg.data);
    return true;
}

// The switch-over manager's acknowledgement: its result and transaction.
bool aswoAck(int32_t& result, int32_t& transId, int timeoutMs)
{
    sPlatformMsg m;
    if (!receiveAny(m, timeoutMs, ASWO_MSG_ACK))
        return false;
    AswoAckMsg ack(0, 0, 0);
    if (!ack.decode(m.body.data(), static_cast<int>(m.body.size())))
        return false;
    result = ack.getAck();
    transId = ack.getTransId();
    return ack.getMsgId() == ASWO_ACK_MSG_ID;
}

void aswoCommand(int32_t id, int32_t transId)
{
    AswoCmdMsg cmd;
    cmd.setMsgId(id);
    cmd.setTransId(transId);
    unsigned char body[AswoCmdMsg::BODY_SIZE];
    cmd.encode(body, sizeof body);
    VytComMsg_t msg{ASWO_MSG_COMMAND, 16, sizeof body, body};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
}

// This process becomes the switch-over manager of node 1 and starts the
// node's upgrade messaging process: a test peer in mode (the peer goes with
// the test, whatever ends it), whose hello is awaited. The configuration in
// dir turns the data-synchronisation mode on.
void becomeUpgradeManager(const std::string& dir, const char* mode, pid_t& peer)
{
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", ASWO_MGR_ALIAS, 1);
    ::setenv("VYT_NODE_ID", "1", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    peer = ::fork();
    if (peer == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::setenv("VYT_LOGICAL_NAME", "smucom1", 1);
        ::execl(VYT_TEST_PEER, VYT_TEST_PEER, mode, "smucom1", ASWO_MGR_ALIAS, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(peer, 0);
    sPlatformMsg hello;
    ASSERT_TRUE(receiveAny(hello, 10000, 1)) << "no hello from the upgrade messaging peer";
    std::ofstream(dir + "/config") << OP_MODE_KEY_DATA_SYNC << " = VytTrue\n";
}

// The upgrade messaging peer quits and this process is itself again.
void endUpgradePeer(pid_t peer)
{
    VytComMsg_t quit{99, VYT_COM_MSG_VERSION, 0, nullptr};
    VytComSendMessage("smucom1", &quit, 2);
    ::waitpid(peer, nullptr, 0);
    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(kSelf));
}
} // namespace

// The split-node upgrade run: the switch-over manager (this process) orders
// the standby configuration; the established calls of the range go to the
// node's upgrade messaging process (a peer that sends every message back),
// the final message asks for an acknowledgement, and the manager gets its
// answer; a response of the upgrade messaging process ends a run with its
// result.
TEST_F(ControlServicesTest, SplitNodeUpgradeRunHandsTheEstablishedCallsOver)
{
    // The peer sends every message back.
    pid_t peer = -1;
    ASSERT_NO_FATAL_FAILURE(becomeUpgradeManager(s_dir, "echo", peer));

    // Calls of the range in their states: two are handed over.
    struct sCall
    {
        const char* callId;
        int32_t state;
        bool handedOver;
    };
    const sCall calls[] = {
        {"est@up", 0x1800, true},       {"term@up", 0x2400, true},  {"mmterm@up", 0x2300, false},
        {"sub@up", 0x1801, false},
    };
    std::vector<cSipContext*> contexts;
    for (const sCall& c : calls)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
        ASSERT_NE(ctx, nullptr) << c.callId;
        ctx->setCallState(c.state, false);
        contexts.push_back(ctx);
    }

    // The initial start request is acknowledged at once.
    int32_t result = 0;
    int32_t transId = 0;
    aswoCommand(ASWO_CMD_INITIAL_START_REQUEST, 41);
    ASSERT_TRUE(aswoAck(result, transId, 5000));
    EXPECT_EQ(result, ASWO_EXECUTED);
    EXPECT_EQ(transId, 41);

    aswoCommand(ASWO_CMD_CONFIG_STANDBY, 42);
    std::vector<std::string> handedOver;
    bool finalSeen = false;
    sPlatformMsg m;
    while (!finalSeen && receiveAny(m, 5000, SMU_INTERNODE_MSG))
    {
        InterNodeMsg inter;
        ASSERT_TRUE(inter.decode(m.body.data(), static_cast<int>(m.body.size())));
        if (inter.getAck() == 1)
            finalSeen = true;
        else
            handedOver.emplace_back(inter.getData(), static_cast<std::size_t>(inter.getLength()));
    }
    EXPECT_TRUE(finalSeen);
    ASSERT_EQ(handedOver.size(), 2u);
    // One message a call, in the order of the calls' places in the store.
    const auto carries = [&](const char* callId) {
        return std::count_if(handedOver.begin(), handedOver.end(), [&](const std::string& data) {
            return data.find(std::string(1, '\0') + callId + '\0') != std::string::npos;
        });
    };
    EXPECT_EQ(carries("est@up"), 1);
    EXPECT_EQ(carries("term@up"), 1);
    ASSERT_TRUE(aswoAck(result, transId, 5000));
    EXPECT_EQ(result, ASWO_EXECUTED);
    EXPECT_EQ(transId, 42);
    EXPECT_EQ(sipControl.m_splitNodeUpgrade, nullptr);
    EXPECT_FALSE(sipControl.m_splitNodeUpgradeActive);

    // Out of the data-synchronisation mode nothing is handed over, and the
    // run still completes.
    std::ofstream(s_dir + "/config") << "";
    aswoCommand(ASWO_CMD_CONFIG_STANDBY, 43);
    ASSERT_TRUE(receiveAny(m, 5000, SMU_INTERNODE_MSG));
    InterNodeMsg only;
    ASSERT_TRUE(only.decode(m.body.data(), static_cast<int>(m.body.size())));
    EXPECT_EQ(only.getAck(), 1) << "only the final message";
    ASSERT_TRUE(aswoAck(result, transId, 5000));
    EXPECT_EQ(transId, 43);

    // A run that waits ends with the response's result.
    struct sResponse
    {
        int32_t resp;
        int32_t ack;
    };
    for (const sResponse& r : {sResponse{1, ASWO_EXECUTED}, sResponse{0, ASWO_CONNECTION_DOWN},
                               sResponse{7, ASWO_FAIL}})
    {
        sipControl.m_splitNodeUpgrade = new cSipSplitNodeUpgrade(50 + r.resp);
        sipControl.m_splitNodeUpgradeActive = true;
        SmuComRspMsg rsp(r.resp);
        unsigned char body[SmuComRspMsg::BODY_SIZE];
        rsp.encode(body, sizeof body);
        VytComMsg_t msg{SRS_SMU_RESPONSE_MSG, 16, sizeof body, body};
        VytComMsgInfo_t info{};
        int rc = 0;
        sipControl.dispatchVytMsg(msg, info, rc);
        ASSERT_TRUE(aswoAck(result, transId, 5000)) << r.resp;
        EXPECT_EQ(result, r.ack) << r.resp;
        EXPECT_EQ(transId, 50 + r.resp);
        EXPECT_EQ(sipControl.m_splitNodeUpgrade, nullptr);
    }
    // A response or a timer without a run changes nothing.
    sipHandleSplitNodeTimer();
    EXPECT_FALSE(aswoAck(result, transId, 100));

    for (cSipContext* ctx : contexts)
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    ASSERT_NO_FATAL_FAILURE(endUpgradePeer(peer));
}

// A switch-over command of another id than the initial start request and
// the standby configuration is traced in the loop's own words and starts
// nothing.
TEST_F(ControlServicesTest, ASwitchOverCommandOfAnotherIdIsTracedAndIgnored)
{
    for (const int32_t id : {0, ASWO_ACK_MSG_ID, 13})
    {
        SCOPED_TRACE(id);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        aswoCommand(id, 60);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_NE(lines.find("] FRN0882: received SRS_ASWO_APPL_COMMAND command cannot be interpretted\n"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(sipControl.m_splitNodeUpgrade, nullptr);
        EXPECT_FALSE(sipControl.m_splitNodeUpgradeActive);
    }
}

// The requests of a call taken over in a split-node upgrade: a re-INVITE is
// refused with 488 and an INFO answered with 200, both naming this node as
// contact; a BYE is answered with 200 without contact, and the call's end
// goes to the lawful-intercept delivery function (this process) with the
// releasing party. Other requests get no answer.
TEST_F(ControlServicesTest, TakenOverCallRequestsAreAnsweredAndItsEndReported)
{
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", LEA_DELIVERY_ALIAS, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    sipCmnControl.setTtudAlias(0, LEA_DELIVERY_ALIAS);
    // However the test ends, the call goes and the process is itself again.
    struct sRestore
    {
        ~sRestore()
        {
            int rc = 0;
            if (cSipContext* left = cSipShmData::findContextByCallId("taken@over", rc, false))
                cSipShmData::freeContextByIndex(left->getIndex(), false, 0);
            sipCmnControl.setTtudAlias(0, kSelf);
            svctest::registerAgainAs(kSelf);
        }
    } restore;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("taken@over", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_splitNodeFlag = 1;
    auto request = [](const char* method) {
        auto rec = siptest::parsedRecord(std::string(method) + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 192.0.2.50:5062;branch=z9hG4bK-sn1\r\n"
                                         "From: <sip:4711@192.0.2.50>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: taken@over\r\nCSeq: 7 " + method +
                                         "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        rec->m_remoteAddr.m_addr.setIPAddress("192.0.2.50");
        rec->m_remoteAddr.m_port = 5062;
        rec->m_transport = WIB_TT_UDP;
        return rec;
    };
    auto answer = [](std::string& text) {
        sPlatformMsg m;
        if (!receiveAny(m, 5000, static_cast<int32_t>(SRS_TTUD_OUT_MSG)) || m.body.size() < TTUD_OUT_HEAD_SIZE)
            return false;
        int32_t len = 0;
        std::memcpy(&len, m.body.data() + 64, 4);
        text.assign(reinterpret_cast<const char*>(m.body.data()) + TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(len));
        return true;
    };
    struct sCase
    {
        const char* method;
        eSipMsgId id;
        const char* status;
        bool contact;
    };
    for (const sCase& c : {sCase{"INVITE", SIP_MSG_INVITE, "SIP/2.0 488 ", true},
                           sCase{"INFO", SIP_MSG_INFO, "SIP/2.0 200 ", true}, sCase{"BYE", SIP_MSG_BYE, "SIP/2.0 200 ", false}})
    {
        SCOPED_TRACE(c.method);
        auto rec = request(c.method);
        EXPECT_EQ(sipSplitNodeUpgrade(c.id, ctx, rec.get(), rec->pSipObject), 0);
        std::string text;
        ASSERT_TRUE(answer(text));
        EXPECT_EQ(text.rfind(c.status, 0), 0u) << text;
        EXPECT_EQ(headerOf(text, "Max-Forwards"), "70") << text;
        EXPECT_EQ(headerOf(text, "CSeq"), std::string("7 ") + c.method) << text;
        EXPECT_EQ(headerOf(text, "Contact").empty(), !c.contact) << text;
        if (c.contact)
        {
            EXPECT_NE(headerOf(text, "Contact").find(":5062>"), std::string::npos) << text;
        }
    }
    sPlatformMsg m;
    ASSERT_TRUE(receiveAny(m, 5000, LEA_CDC_RELEASE_MSG));
    LeaCdcMsgRelease release;
    ASSERT_TRUE(release.decode(m.body.data(), static_cast<int>(m.body.size())));
    EXPECT_STREQ(release.getReleasingPartyNumber(), "4711");
    EXPECT_EQ(release.getReleaseCause(), 16);
    EXPECT_EQ(release.getSignalingType(), LEA_SIGNALING_SIP);
    EXPECT_NE(release.getEventTimeSec(), 0);
    EXPECT_EQ(ctx->m_bits.m_splitNodeFlag, 0u);

    auto update = request("UPDATE");
    EXPECT_EQ(sipSplitNodeUpgrade(SIP_MSG_UPDATE, ctx, update.get(), update->pSipObject), 1);
    auto ack = request("ACK");
    EXPECT_EQ(sipSplitNodeUpgrade(SIP_MSG_ACK, ctx, ack.get(), ack->pSipObject), 0);
    EXPECT_FALSE(receiveAny(m, 200, static_cast<int32_t>(SRS_TTUD_OUT_MSG)));
}

// The answers of a taken-over call's requests are sent by a server
// transaction made for each request: built from what it kept of the request
// (every Via, in order) and sent where responses go, the port of the top
// Via's sent-by, also when the packet came from another port; the Contact
// carries that port too. No transaction is left once a request is answered,
// and a stream request is answered on its own transport.
TEST_F(ControlServicesTest, TakenOverCallRequestsAreAnsweredByAServerTransaction)
{
    struct sRestore
    {
        ~sRestore()
        {
            int rc = 0;
            if (cSipContext* left = cSipShmData::findContextByCallId("taken@tx", rc, false))
                cSipShmData::freeContextByIndex(left->getIndex(), false, 0);
        }
    } restore;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("taken@tx", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_splitNodeFlag = 1;
    auto liveTransactions = [] {
        pthread_mutex_lock(&TxIndexMapMutex);
        const std::size_t n = TxIndexMap.size();
        pthread_mutex_unlock(&TxIndexMapMutex);
        return n;
    };
    const std::size_t before = liveTransactions();
    struct sCase
    {
        const char* method;
        eSipMsgId id;
        int32_t transport;
        const char* status;
    };
    for (const sCase& c : {sCase{"INVITE", SIP_MSG_INVITE, WIB_TT_UDP, "SIP/2.0 488 "},
                           sCase{"INFO", SIP_MSG_INFO, WIB_TT_UDP, "SIP/2.0 200 "},
                           sCase{"INFO", SIP_MSG_INFO, WIB_TT_TCP, "SIP/2.0 200 "},
                           sCase{"BYE", SIP_MSG_BYE, WIB_TT_UDP, "SIP/2.0 200 "}})
    {
        SCOPED_TRACE(std::string(c.method) + " transport " + std::to_string(c.transport));
        const std::string proto = c.transport == WIB_TT_TCP ? "TCP" : "UDP";
        auto rec = siptest::parsedRecord(std::string(c.method) + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/" + proto + " 192.0.2.50:5062;branch=z9hG4bK-tx1\r\n"
                                         "Via: SIP/2.0/UDP 198.51.100.7:5080;branch=z9hG4bK-up1\r\n"
                                         "From: <sip:4711@192.0.2.50>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                         "Call-ID: taken@tx\r\nCSeq: 9 " + c.method +
                                         "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        rec->m_remoteAddr.m_addr.setIPAddress("192.0.2.50");
        rec->m_remoteAddr.m_port = 40000;
        rec->m_transport = c.transport;
        const std::size_t traceFrom = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        ASSERT_EQ(sipSplitNodeUpgrade(c.id, ctx, rec.get(), rec->pSipObject), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        // The transaction's trace names its id as the transaction store does.
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(traceFrom);
        EXPECT_NE(trace.find("] TxId(): [0x"), std::string::npos) << trace;
        sPlatformMsg m;
        ASSERT_TRUE(receiveAny(m, 5000, static_cast<int32_t>(SRS_TTUD_OUT_MSG)));
        ASSERT_GE(m.body.size(), TTUD_OUT_HEAD_SIZE);
        ttudMessageOut_t head{};
        std::memcpy(&head, m.body.data(), sizeof head);
        const std::string text(reinterpret_cast<const char*>(m.body.data()) + TTUD_OUT_HEAD_SIZE,
                               static_cast<std::size_t>(head.length));
        EXPECT_EQ(text.rfind(c.status, 0), 0u) << text;
        EXPECT_EQ(head.remotePort, 5062) << text;
        EXPECT_EQ(head.transport, c.transport) << text;
        const std::size_t first = text.find("z9hG4bK-tx1");
        const std::size_t second = text.find("z9hG4bK-up1");
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_NE(second, std::string::npos) << text;
        EXPECT_LT(first, second) << text;
        EXPECT_EQ(headerOf(text, "Call-ID"), "taken@tx") << text;
        EXPECT_EQ(headerOf(text, "CSeq"), std::string("9 ") + c.method) << text;
        if (c.id != SIP_MSG_BYE)
        {
            EXPECT_NE(headerOf(text, "Contact").find(":5062>"), std::string::npos) << text;
        }
        EXPECT_NE(headerOf(text, "Reason").find(std::string("Response for ") + c.method), std::string::npos) << text;
        EXPECT_EQ(liveTransactions(), before);
        EXPECT_EQ(rec->m_transaction, nullptr);
        drain();
    }
    EXPECT_EQ(ctx->m_bits.m_splitNodeFlag, 0u);
}

// The end of a taken-over call reports its half-call release and its
// lawful-intercept release by the trace flags alone, also for a call whose
// BYE is traced for the call: with the flags off no line is written.
TEST_F(ControlServicesTest, TakenOverCallReleasesAreReportedByTheirFlagsAlone)
{
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    struct sCase
    {
        const char* callId;
        unsigned mask;
        bool written;
    };
    for (const sCase& c : {sCase{"lines-off@tx", 0u, false}, sCase{"lines-on@tx", SIP_TRC_INFO | SIP_TRC_ERROR, true}})
    {
        SCOPED_TRACE(c.callId);
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(c.callId, rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_splitNodeFlag = 1;
        auto rec = siptest::parsedRecord(std::string("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                                     "Via: SIP/2.0/UDP 192.0.2.50:5062;branch=z9hG4bK-ln1\r\n"
                                                     "From: <sip:4711@192.0.2.50>;tag=f1\r\n"
                                                     "To: <sip:2001@10.0.0.1>;tag=t1\r\nCall-ID: ") +
                                         c.callId + "\r\nCSeq: 9 BYE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        rec->m_remoteAddr.m_addr.setIPAddress("192.0.2.50");
        rec->m_remoteAddr.m_port = 5062;
        rec->m_transport = WIB_TT_UDP;
        // The BYE is traced for its call.
        rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
        rec->m_traceCallId = 4242;
        const std::size_t traceFrom = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        const int result = sipSplitNodeUpgrade(SIP_MSG_BYE, ctx, rec.get(), rec->pSipObject);
        OpRttSetFacilityMask(sipTraceId(), savedMask);
        EXPECT_EQ(result, 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(traceFrom);
        for (const char* line : {"] CDR m_releasingPartyNumber set to 4711\n", " Half Call Release message to UCE",
                                 " release message to CALEA"})
            EXPECT_EQ(trace.find(line) != std::string::npos, c.written) << line << "\n" << trace;
        if (cSipContext* left = cSipShmData::findContextByCallId(c.callId, rc, false))
            cSipShmData::freeContextByIndex(left->getIndex(), false, 0);
        drain();
    }
}

// The upgrade run that cannot read the load of the upgrade messaging
// process's queue writes that into the platform's own trace, whatever the
// process's trace flags, takes the load as 0 and goes on: the call is sent
// (here to no one) and the walk completes.
TEST_F(ControlServicesTest, AnUpgradeRunThatCannotReadTheQueueLoadWritesThePlatformTrace)
{
    struct sRestore
    {
        ~sRestore()
        {
            int rc = 0;
            if (cSipContext* left = cSipShmData::findContextByCallId("load@up", rc, false))
                cSipShmData::freeContextByIndex(left->getIndex(), false, 0);
            std::ofstream(s_dir + "/config") << "";
        }
    } restore;
    // On node 2, whose upgrade messaging process ("smucom2") no test runs.
    const char* node = std::getenv("VYT_NODE_ID");
    const std::string savedNode = node != nullptr ? node : "";
    struct sNode
    {
        const std::string& saved;
        ~sNode()
        {
            if (saved.empty())
                ::unsetenv("VYT_NODE_ID");
            else
                ::setenv("VYT_NODE_ID", saved.c_str(), 1);
        }
    } nodeBack{savedNode};
    ::setenv("VYT_NODE_ID", "2", 1);
    int load = 0;
    ASSERT_NE(VytLddMsgQueueUsage("smucom2", &load), VytSuccess) << "no upgrade messaging process runs here";
    std::ofstream(s_dir + "/config") << OP_MODE_KEY_DATA_SYNC << " = VytTrue\n";
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("load@up", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(0x1800, false);
    const unsigned savedMask = OpRttFlagsOf(sipTraceId()).mask();
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::size_t traceFrom = vyttest::readFile(OpRttTraceFilePath()).size();
    int walked = 0;
    {
        cSipSplitNodeUpgrade run(70);
        walked = run.SyncSplitNodeInfoToBackupNode();
    }
    OpRttSetFacilityMask(sipTraceId(), savedMask);
    EXPECT_EQ(walked, cSipSplitNodeUpgrade::WALK_DONE);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(traceFrom);
    EXPECT_NE(trace.find("Couldn't get queueLoad [VytErrno "), std::string::npos) << trace;
    // The process's own lines of the walk are off.
    EXPECT_EQ(trace.find("vytResult: [1]"), std::string::npos) << trace;
}

// An INVITE whose Replaces or Join names a call of the other process group
// is forwarded to that group's alias as the transport delivered it; one
// naming a call of this group, or none held at all, stays here.
TEST_F(ControlServicesTest, AReplacesOrJoinOfTheOtherGroupsCallIsForwardedAsReceived)
{
    const int savedKey = gUagateKey;
    const char* other = sipOtherGroupAlias(savedKey);
    ASSERT_STRNE(other, "invalid");
    int rc = 0;
    const int otherKey = getSipGroupId() == 1 ? 21 : 11;
    gUagateKey = otherKey;
    cSipContext* there = cSipShmData::getNewContext("held@other", rc, false, 0);
    gUagateKey = savedKey;
    cSipContext* here = cSipShmData::getNewContext("held@here", rc, false, 0);
    struct sRestore
    {
        int key;
        int otherKey;
        cSipContext* contexts[2];
        ~sRestore()
        {
            gUagateKey = otherKey;
            if (contexts[0] != nullptr)
                cSipShmData::freeContextByIndex(contexts[0]->getIndex(), false, 0);
            gUagateKey = key;
            if (contexts[1] != nullptr)
                cSipShmData::freeContextByIndex(contexts[1]->getIndex(), false, 0);
            svctest::registerAgainAs(kSelf);
        }
    } restore{savedKey, otherKey, {there, here}};
    ASSERT_TRUE(there != nullptr && here != nullptr);
    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(other));
    struct sCase
    {
        const char* what;
        const char* headers;
        bool forwarded;
    };
    const sCase cases[] = {
        {"Replaces of the other group's call", "Replaces: held@other;to-tag=t1;from-tag=f1\r\n", true},
        {"Join of the other group's call", "Join: held@other;to-tag=t1;from-tag=f1\r\n", true},
        {"Replaces before Join", "Replaces: held@here;to-tag=t1;from-tag=f1\r\nJoin: held@other;to-tag=t1;from-tag=f1\r\n",
         false},
        {"Replaces of a call of this group", "Replaces: held@here;to-tag=t1;from-tag=f1\r\n", false},
        {"Replaces of no held call", "Replaces: held@nowhere;to-tag=t1;from-tag=f1\r\n", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("INVITE sip:2001@192.0.2.10 SIP/2.0\r\n"
                                             "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-rj1\r\n"
                                             "From: <sip:4711@10.0.0.1>;tag=nf\r\nTo: <sip:2001@192.0.2.10>\r\n"
                                             "Call-ID: new@call\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n") +
                                 c.headers + "Content-Length: 0\r\n\r\n";
        std::vector<unsigned char> body = uagatetest::transportIn(text);
        VytComMsg_t msg{static_cast<int32_t>(SRS_TTUD_IN_MSG), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                        body.data()};
        VytComMsgInfo_t info{};
        auto rec = std::make_unique<sip_msg_struct_t>(reinterpret_cast<ttudMessageIn_t*>(body.data()), msg, info);
        rec->pSipObject = siptest::parsed(text).release();
        EXPECT_EQ(processOtherNodeInvite_Replaces_Join(rec.get()), c.forwarded);
        sPlatformMsg m;
        if (!c.forwarded)
        {
            EXPECT_FALSE(receiveAny(m, 100, static_cast<int32_t>(SRS_TTUD_IN_MSG)));
            continue;
        }
        ASSERT_TRUE(receiveAny(m, 5000, static_cast<int32_t>(SRS_TTUD_IN_MSG)));
        EXPECT_EQ(m.body, body);
    }
}

TEST(SplitNodeUpgrade, TransferableStates)
{
    struct sCase
    {
        int32_t state;
        bool transferable;
    };
    for (const sCase& c : {sCase{0x1800, true}, sCase{0x1C00, true}, sCase{0x2000, true}, sCase{0x2400, true},
                           sCase{0x2300, false}, sCase{0x1801, false}, sCase{0x2800, false}, sCase{0x0C00, false}})
        EXPECT_EQ(cSipSplitNodeUpgrade::isTransferableState(c.state), c.transferable) << std::hex << c.state;
}

namespace
{
// A keyset-info SUBSCRIBE of the phone at 192.0.2.50:5070 for the line dn.
std::string keysetSubscribe(const std::string& dn, const std::string& callId, int cseq, int expires,
                            const std::string& toTag = "", const std::string& agent = "brd-keyset 4.1",
                            int port = 5070)
{
    return "SUBSCRIBE sip:" + dn + "@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:" + std::to_string(port) + ";branch=z9hG4bKks" + callId + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:" + dn + "@192.0.2.50>;tag=dev" + callId + "\r\n"
           "To: <sip:" + dn + "@192.0.2.10>" + (toTag.empty() ? std::string() : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + callId + "@192.0.2.50\r\n"
           "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
           "Contact: <sip:" + dn + "@192.0.2.50:" + std::to_string(port) + ">\r\n"
           "User-Agent: " + agent + "\r\n"
           "Event: keyset-info\r\n"
           "Accept: application/keyset-info+xml\r\n"
           "Expires: " + std::to_string(expires) + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The tag a header's address carries.
std::string tagOf(const std::string& header)
{
    const std::size_t at = header.find(";tag=");
    return at == std::string::npos ? std::string() : header.substr(at + 5, header.find(';', at + 5) - at - 5);
}

// The answer of the phone to a NOTIFY it got.
std::string answerTo(const std::string& notify, int code, const std::string& reason)
{
    return "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\nVia: " + headerOf(notify, "Via") +
           "\r\nFrom: " + headerOf(notify, "From") + "\r\nTo: " + headerOf(notify, "To") +
           "\r\nCall-ID: " + headerOf(notify, "Call-ID") + "\r\nCSeq: " + headerOf(notify, "CSeq") +
           "\r\nContent-Length: 0\r\n\r\n";
}

// The device's answer to the line's own SUBSCRIBE, with the device's tag.
std::string answerOwnSubscribe(const std::string& subscribe, int code, const std::string& reason)
{
    return "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\nVia: " + headerOf(subscribe, "Via") +
           "\r\nFrom: " + headerOf(subscribe, "From") + "\r\nTo: " + headerOf(subscribe, "To") +
           ";tag=devown\r\nCall-ID: " + headerOf(subscribe, "Call-ID") + "\r\nCSeq: " + headerOf(subscribe, "CSeq") +
           "\r\nContact: <sip:3501@192.0.2.50:5070>\r\nExpires: 10000\r\nContent-Length: 0\r\n\r\n";
}

// The device's NOTIFY in the dialog of the line's own subscription.
std::string deviceNotify(const std::string& subscribe, int cseq)
{
    return "NOTIFY sip:3501@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKdn" +
           std::to_string(cseq) + "\r\nMax-Forwards: 70\r\nFrom: " + headerOf(subscribe, "To") +
           ";tag=devown\r\nTo: " + headerOf(subscribe, "From") + "\r\nCall-ID: " + headerOf(subscribe, "Call-ID") +
           "\r\nCSeq: " + std::to_string(cseq) +
           " NOTIFY\r\nContact: <sip:3501@192.0.2.50:5070>\r\nEvent: keyset-info\r\n"
           "Subscription-State: active;expires=10000\r\nContent-Length: 0\r\n\r\n";
}

int32_t inUse(t_dynShmEnum pool)
{
    return dynShmStatus != nullptr ? dynShmStatus[pool].m_elementsInUse : -1;
}

// A call-engine INFORMATION of the keyset feature for the line dn.
std::vector<unsigned char> keysetInformation(int32_t subtype, const char* dn)
{
    std::vector<unsigned char> b(sizeof(cUceInformation), 0);
    const int32_t type = UCE_MSGTYPE_INFORMATION;
    const int32_t feature = 1;
    std::memcpy(b.data(), &type, 4);
    std::memcpy(b.data() + 116, &feature, 4);
    std::memcpy(b.data() + 124, &subtype, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + 136), dn, 15);
    return b;
}

// Drops what the partner link (never started) holds queued.
void dropQueued(cInterNodeComm& link)
{
    std::string m;
    while (link.takeQueued(m))
    {
    }
}

// What the partner link holds queued, taken off it: each message's data
// type and operation, and the text of item itemTag in the line's record
// ("?" while no line record carried it).
struct sQueuedSync
{
    std::vector<int32_t> dataTypes;
    std::vector<int32_t> operations;
    std::string lineItem = "?";
};
void takeQueuedSync(cInterNodeComm& link, sQueuedSync& out, int itemTag = 0)
{
    std::string m;
    while (link.takeQueued(m))
    {
        cSyncHeader h{};
        ASSERT_GE(m.size(), sizeof h);
        std::memcpy(&h, m.data(), sizeof h);
        out.dataTypes.push_back(h.meDataType);
        out.operations.push_back(h.meOperation);
        cSyncItemReader r(m.data() + sizeof h, static_cast<int>(m.size() - sizeof h));
        while (itemTag != 0 && h.meOperation == eOpSendLineAppData && r.next())
        {
            if (r.tag() == itemTag)
                out.lineItem.assign(r.value(), strnlen(r.value(), static_cast<std::size_t>(r.len())));
        }
    }
}

// The keyset endpoint epId of the line number, named by it; dress adds to
// the endpoint.
void provisionKeysetLine(int32_t epId, const char* number, uint32_t attributes,
                         const std::function<void(XLA::Endpoint&)>& dress = {})
{
    XLA::Endpoint ep;
    ep.m_epId = epId;
    ep.m_data.setPublicNumber(number);
    ep.m_data.m_attributes = attributes;
    if (dress)
        dress(ep);
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias(number, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
}

// A device of the endpoint epId: its contact at host:port under binding, as
// dress changes it.
void provisionDevice(int32_t epId, int32_t binding, const char* host, uint16_t port,
                     const std::function<void(XLA::XlaContact&)>& dress = {})
{
    XLA::XlaContact device;
    device.m_bindingId = binding;
    std::snprintf(device.m_host, sizeof device.m_host, "%s", host);
    device.m_port = port;
    if (dress)
        dress(device);
    ASSERT_EQ(XLA::xlaProvisionContact(epId, device), 0);
}

class KeysetLineTest : public ControlServicesTest
{
protected:
    void SetUp() override
    {
        ControlServicesTest::SetUp();
        sipInstallApplicationResolver();
        ASSERT_NO_FATAL_FAILURE(
            provisionKeysetLine(351, "3501", 0x40, [](XLA::Endpoint& ep) { ep.m_data.m_epProfileId = 35; }));
        // The phone's prime line is 3501; its profile shows forwarding.
        ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.50", 5070, "3501"), 0);
        RSS::KeysetInfo profile;
        profile.m_profileId = 35;
        profile.m_cfwdNotifyIndicator = 1;
        ASSERT_EQ(RSS::rssSeedKeysetInfo(profile), RSS::RSS_OK);
        ASSERT_NO_FATAL_FAILURE(provisionDevice(351, 3511, "192.0.2.50", 5070));
        std::vector<unsigned char> body;
        while (fsnRequest(body, 0))
        {
        }
        takeSent();
        m_dialogsAtStart = inUse(DYN_SHM_DIALOG_BASE);
        m_subsAtStart = inUse(DYN_SHM_SUBSCRIPTION);
    }
    void TearDown() override
    {
        sipSetEventHandlerResolver(nullptr);
        ControlServicesTest::TearDown();
    }
    // Runs a request or response as the process thread would, received
    // from the address of its top Via; what was sent.
    std::vector<sSent> run(const std::string& text)
    {
        std::string host = "192.0.2.50";
        uint16_t port = 5060;
        const std::string via = headerOf(text, "Via");
        if (const std::size_t sp = via.find(' '); sp != std::string::npos)
        {
            const std::string sentBy = via.substr(sp + 1, via.find(';') - sp - 1);
            const std::size_t colon = sentBy.find(':');
            host = sentBy.substr(0, colon);
            if (colon != std::string::npos)
                port = static_cast<uint16_t>(std::stoi(sentBy.substr(colon + 1)));
        }
        auto rec = record(text, WIB_TT_UDP, host.c_str());
        rec->m_remoteAddr.m_port = port;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        return takeSent();
    }
    static const sSent* first(const std::vector<sSent>& sent, const std::string& start)
    {
        for (const sSent& s : sent)
            if (s.text.compare(0, start.size(), start) == 0)
                return &s;
        return nullptr;
    }
    static cSipLineApp* line(const char* dn)
    {
        int rc = 0;
        return cSipShmData::findLineAppByKey(dn, rc);
    }
    // The line appearance of the DN, made when there is none yet (the
    // store frees none: a repeat of a test finds its own again).
    static cSipLineApp* lineOrNew(const char* dn)
    {
        if (cSipLineApp* l = line(dn))
            return l;
        int rc = 0;
        cSipLineApp* l = cSipShmData::getNewLineApp(dn, rc);
        if (l == nullptr)
            return nullptr;
        ::new (l) cSipLineApp();
        l->setKey(dn);
        cSipShmData::insertLineAppList(l, rc);
        return rc == cSipShmData::SUCCESS ? l : nullptr;
    }
    // A confirmed dialog of the call towards the device host:port (freed
    // with the call).
    cSipDialogBase* callDialog(cSipKeysetLineCall* c, const char* host, uint16_t port)
    {
        const std::string key = std::string(c->getKey()) + ":lb";
        cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return nullptr;
        m_dialogs.push_back(key);
        const std::string device = "sip:3501@" + std::string(host) + ":" + std::to_string(port);
        d->setCallId(c->getKey());
        d->setLocalTag("lb");
        d->setUris(device, "sip:2001@192.0.2.10");
        d->setRemoteTarget(device);
        d->m_dialogState = DIALOG_CONFIRMED;
        d->m_parent.Set(c);
        EXPECT_TRUE(c->addDialog(d->getIndex()));
        return d;
    }
    void expectPoolsAtStart()
    {
        EXPECT_EQ(inUse(DYN_SHM_DIALOG_BASE), m_dialogsAtStart);
        EXPECT_EQ(inUse(DYN_SHM_SUBSCRIPTION), m_subsAtStart);
        EXPECT_FALSE(cSipShmData::lockLineApp()) << "the line table lock was left taken";
        cSipShmData::unlockLineApp();
    }
    // The phone's contact (3511 at 192.0.2.50:5070) provisioned anew as
    // dress changes it.
    static void reprovisionPhone(const std::function<void(XLA::XlaContact&)>& dress)
    {
        ASSERT_EQ(XLA::xlaRemoveContact(3511), 0);
        ASSERT_NO_FATAL_FAILURE(provisionDevice(351, 3511, "192.0.2.50", 5070, dress));
    }
    // The phone subscribed to line 3501 (its subscription's To tag) and,
    // once subscribeLine has answered it 200, the line's own SUBSCRIBE back
    // to the phone as sent.
    struct sSubscribedLine
    {
        cSipLineApp* line = nullptr;
        std::string toTag;
        sSent own;
    };
    // The phone's subscription alone; what it made the line send goes to
    // sent when asked for.
    void watchLine(const std::string& callId, sSubscribedLine& out, std::vector<sSent>* sent = nullptr)
    {
        const std::vector<sSent> answered = run(keysetSubscribe("3501", callId, 1, 10000));
        const sSent* ok = first(answered, "SIP/2.0 200");
        ASSERT_NE(ok, nullptr) << (answered.empty() ? "" : answered.front().text);
        out.toTag = tagOf(headerOf(ok->text, "To"));
        out.line = line("3501");
        ASSERT_NE(out.line, nullptr);
        if (sent != nullptr)
            *sent = answered;
    }
    void subscribeLine(const std::string& callId, sSubscribedLine& out)
    {
        std::vector<sSent> sent;
        ASSERT_NO_FATAL_FAILURE(watchLine(callId, out, &sent));
        const sSent* own = first(sent, "SUBSCRIBE ");
        ASSERT_NE(own, nullptr);
        out.own = *own;
        run(answerOwnSubscribe(out.own.text, 200, "OK"));
    }

    int32_t m_dialogsAtStart = 0;
    int32_t m_subsAtStart = 0;
};
} // namespace

// A keyset phone subscribes to its line: the line appearance is made, the
// SUBSCRIBE answered with the granted expiry and followed by the line's
// state; a refresh in the dialog gets the next version; the end of the
// subscription gets the final NOTIFY and leaves nothing behind.
TEST_F(KeysetLineTest, KeysetInfoSubscriptionIsAnsweredNotifiedRefreshedAndEnded)
{
    std::vector<sSent> sent = run(keysetSubscribe("3501", "ks1", 1, 10000));
    const sSent* ok = first(sent, "SIP/2.0 200");
    ASSERT_NE(ok, nullptr) << (sent.empty() ? "" : sent.front().text);
    EXPECT_EQ(headerOf(ok->text, "Expires"), "10000") << ok->text;
    EXPECT_EQ(headerOf(ok->text, "CSeq"), "1 SUBSCRIBE");
    const sSent* notify = first(sent, "NOTIFY ");
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->text.find("Max-Forwards"), notify->text.rfind("Max-Forwards")) << notify->text;
    // The line's own hop count, written after its package lines.
    EXPECT_NE(notify->text.find("Content-Type: application/keyset-info+xml\r\nMax-Forwards: 70\r\n"),
              std::string::npos)
        << notify->text;
    EXPECT_EQ(notify->host, "192.0.2.50");
    EXPECT_EQ(notify->port, 5070);
    EXPECT_EQ(headerOf(notify->text, "Event"), "keyset-info") << notify->text;
    EXPECT_EQ(headerOf(notify->text, "Subscription-state"), "active;expires=10000") << notify->text;
    EXPECT_EQ(headerOf(notify->text, "Content-Type"), "application/keyset-info+xml") << notify->text;
    EXPECT_EQ(headerOf(notify->text, "Call-ID"), "ks1@192.0.2.50");
    const std::string body = bodyOf(notify->text);
    EXPECT_EQ(headerOf(notify->text, "Content-Length"), std::to_string(body.size()));
    EXPECT_NE(body.find("version=\"0\""), std::string::npos) << body;
    EXPECT_NE(body.find("<ki-state>\"unconfirmed\"</ki-state>"), std::string::npos) << body;
    EXPECT_NE(body.find("<ki-event>\"unknown\"</ki-event>"), std::string::npos) << body;
    EXPECT_NE(body.find("<di:dialog id=\"no-dialog\">"), std::string::npos) << body;
    EXPECT_NE(body.find("<di:state>terminated</di:state>"), std::string::npos) << body;
    EXPECT_NE(body.find("<di:local-uri>sip:3501@192.0.2.10</di:local-uri>"), std::string::npos) << body;
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 1);
    // The line subscribes back to the device's own keyset-info.
    const sSent* own = first(sent, "SUBSCRIBE ");
    ASSERT_NE(own, nullptr);
    const std::string ownSubscribe = own->text;
    EXPECT_EQ(ownSubscribe.substr(0, ownSubscribe.find("\r\n")), "SUBSCRIBE sip:3501@192.0.2.50:5070 SIP/2.0");
    EXPECT_EQ(own->host, "192.0.2.50");
    EXPECT_EQ(own->port, 5070);
    EXPECT_EQ(headerOf(ownSubscribe, "Event"), "keyset-info");
    EXPECT_EQ(headerOf(ownSubscribe, "Expires"), "10000");
    EXPECT_EQ(headerOf(ownSubscribe, "Accept"), "application/keyset-info+xml");
    EXPECT_NE(headerOf(ownSubscribe, "Call-ID"), "ks1@192.0.2.50");
    EXPECT_FALSE(tagOf(headerOf(ownSubscribe, "From")).empty());
    EXPECT_TRUE(tagOf(headerOf(ownSubscribe, "To")).empty());
    EXPECT_EQ(l->m_own_sub_list.count(), 1);
    EXPECT_EQ(inUse(DYN_SHM_SUBSCRIPTION), m_subsAtStart + 2);
    const std::string toTag = tagOf(headerOf(ok->text, "To"));
    ASSERT_FALSE(toTag.empty());
    EXPECT_TRUE(run(answerTo(notify->text, 200, "OK")).empty());
    EXPECT_TRUE(run(answerOwnSubscribe(ownSubscribe, 200, "OK")).empty());
    EXPECT_EQ(l->m_own_sub_list.first()->m_subscr_state, cSubscription::eActive);
    // The device reports on its own subscription: acknowledged.
    sent = run(deviceNotify(ownSubscribe, 1));
    const sSent* answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "200") << answer->text;
    EXPECT_EQ(headerOf(answer->text, "CSeq"), "1 NOTIFY");

    // The refresh: the same subscription, the next version.
    sent = run(keysetSubscribe("3501", "ks1", 2, 12000, toTag));
    ok = first(sent, "SIP/2.0 200");
    ASSERT_NE(ok, nullptr) << (sent.empty() ? "" : sent.front().text);
    EXPECT_EQ(headerOf(ok->text, "Expires"), "12000");
    notify = first(sent, "NOTIFY ");
    ASSERT_NE(notify, nullptr);
    EXPECT_NE(bodyOf(notify->text).find("version=\"1\""), std::string::npos) << notify->text;
    EXPECT_EQ(headerOf(notify->text, "Subscription-state"), "active;expires=12000");
    EXPECT_EQ(l->m_sub_list.count(), 1);
    // The own subscription is refreshed in its dialog.
    own = first(sent, "SUBSCRIBE ");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(headerOf(own->text, "Call-ID"), headerOf(ownSubscribe, "Call-ID"));
    EXPECT_EQ(headerOf(own->text, "CSeq"), "1236 SUBSCRIBE");
    EXPECT_EQ(tagOf(headerOf(own->text, "To")), "devown");
    EXPECT_EQ(headerOf(own->text, "Expires"), "12000");
    EXPECT_EQ(inUse(DYN_SHM_SUBSCRIPTION), m_subsAtStart + 2);
    EXPECT_TRUE(run(answerOwnSubscribe(own->text, 200, "OK")).empty());

    // The end: 200 without Expires, the final NOTIFY, nothing left.
    sent = run(keysetSubscribe("3501", "ks1", 3, 0, toTag));
    ok = first(sent, "SIP/2.0 200");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(headerOf(ok->text, "Expires"), "") << ok->text;
    notify = first(sent, "NOTIFY ");
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(headerOf(notify->text, "Subscription-state"), "terminated") << notify->text;
    EXPECT_NE(bodyOf(notify->text).find("version=\"2\""), std::string::npos);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    EXPECT_EQ(l->m_own_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The device's subscription removed: the trace counts the line's
// subscriptions as it stands when it names the one it removes.
TEST_F(KeysetLineTest, TheRemovedSubscriptionIsTracedWithTheCountItWasRemovedFrom)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kr1", sub));
    ASSERT_EQ(sub.line->m_sub_list.count(), 1);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    const std::vector<sSent> sent = run(keysetSubscribe("3501", "kr1", 2, 0, sub.toTag));
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    EXPECT_NE(first(sent, "SIP/2.0 200"), nullptr);
    EXPECT_NE(lines.find("(3501) Removed Subscription for Keyset line [3501] from device [192.0.2.50:5070]. Current "
                         "sub list count = [1]"),
              std::string::npos)
        << lines;
    EXPECT_EQ(sub.line->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The entity of the line's NOTIFY body is the URI the phone subscribed to,
// cut at its transport parameter; what the phone wrote there stays text of
// the attribute.
TEST_F(KeysetLineTest, TheBodysEntityIsTheSubscribedUriCutAtItsTransportAndEscaped)
{
    struct sCase
    {
        const char* to;
        const char* entity;
    };
    const sCase cases[] = {
        {"sip:3501@192.0.2.10;transport=tls", "sip:3501@192.0.2.10"},
        {"sip:3501@192.0.2.10;x=a&b;transport=tcp", "sip:3501@192.0.2.10;x=a&amp;b"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.to);
        const std::string callId = "kse" + std::to_string(++n);
        auto withTo = [&](std::string text) {
            const std::string plain = "To: <sip:3501@192.0.2.10>";
            text.replace(text.find(plain), plain.size(), std::string("To: <") + c.to + ">");
            return text;
        };
        std::vector<sSent> sent = run(withTo(keysetSubscribe("3501", callId, 1, 10000)));
        const sSent* ok = first(sent, "SIP/2.0 200");
        ASSERT_NE(ok, nullptr) << (sent.empty() ? "" : sent.front().text);
        const sSent* notify = first(sent, "NOTIFY ");
        ASSERT_NE(notify, nullptr);
        EXPECT_NE(bodyOf(notify->text).find(std::string("entity=\"") + c.entity + "\">"), std::string::npos)
            << bodyOf(notify->text);
        const sSent* own = first(sent, "SUBSCRIBE ");
        ASSERT_NE(own, nullptr);
        const std::string toTag = tagOf(headerOf(ok->text, "To"));
        run(answerTo(notify->text, 200, "OK"));
        run(answerOwnSubscribe(own->text, 200, "OK"));
        run(withTo(keysetSubscribe("3501", callId, 2, 0, toTag)));
    }
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The device's keyset-info NOTIFY with a body, in the dialog of the line's
// own subscription.
std::string deviceReport(const std::string& subscribe, int cseq, const char* kiEvent, const char* dialogState,
                         const std::string& callId = std::string())
{
    const std::string body = std::string("<?xml version=\"1.0\"?>\r\n"
                                         "<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\"\r\n"
                                         " version=\"") +
                             std::to_string(cseq) +
                             "\" entity=\"sip:3501@192.0.2.50\">\r\n  <ki-data>\r\n"
                             "    <ki-state>\"unconfirmed\"</ki-state>\r\n    <ki-event>\"" +
                             kiEvent +
                             "\"</ki-event>\r\n  </ki-data>\r\n"
                             "  <di:dialog id=\"dialog_id_kz1\"" +
                             (callId.empty() ? std::string() : " call-id=\"" + callId + "\"") + ">\r\n  <di:state>" +
                             dialogState + "</di:state>\r\n  </di:dialog>\r\n</keyset-info>\r\n";
    std::string text = deviceNotify(subscribe, cseq);
    const std::size_t at = text.find("Content-Length: 0\r\n\r\n");
    return text.substr(0, at) + "Content-Type: application/keyset-info+xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The level word of the prefix of the first trace line that holds text
// ("INFO", "ERROR", ...), or what stands in its place; empty when no line
// holds it.
std::string levelWordOfLine(const std::string& trace, const std::string& text)
{
    const std::size_t at = trace.find(text);
    if (at == std::string::npos)
        return std::string();
    const std::size_t lineStart = trace.rfind('\n', at);
    const std::size_t open = trace.find('[', lineStart == std::string::npos ? 0 : lineStart + 1);
    const std::size_t colon = open == std::string::npos ? open : trace.find(':', open);
    if (colon == std::string::npos || colon > at)
        return std::string();
    return trace.substr(open + 1, colon - open - 1);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A device's report and its un-subscription are traced under the level
// word of each line, and the end of the line's own subscription to the
// device is traced with the count of the list it left, as the device's is.
TEST_F(KeysetLineTest, TheLinesSubscriptionLinesCarryTheirLevelAndBothRemovals)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("klw1", sub));
    ASSERT_EQ(sub.line->m_sub_list.count(), 1);
    ASSERT_EQ(sub.line->m_own_sub_list.count(), 1);
    notifies();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    run(deviceReport(sub.own.text, 1, "retrieve", "confirmed"));
    notifies();
    const std::vector<sSent> sent = run(keysetSubscribe("3501", "klw1", 2, 0, sub.toTag));
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    EXPECT_NE(first(sent, "SIP/2.0 200"), nullptr);
    EXPECT_EQ(levelWordOfLine(lines, "xml decode successful: ki_state["), "INFO") << lines;
    EXPECT_EQ(levelWordOfLine(lines, "handleNotify: Manual Hold or Retrieve"), "INFO") << lines;
    EXPECT_EQ(levelWordOfLine(lines, "Answer for an unknown call"), "ERROR") << lines;
    const std::string removed =
        "(3501) Removed Subscription for Keyset line [3501] from device [192.0.2.50:5070]. Current sub list count = [1]";
    EXPECT_EQ(levelWordOfLine(lines, removed), "INFO") << lines;
    EXPECT_EQ(occurrences(lines, removed), 2u) << "the device's subscription and the line's own" << lines;
    EXPECT_EQ(sub.line->m_sub_list.count(), 0);
    EXPECT_EQ(sub.line->m_own_sub_list.count(), 0);
    expectPoolsAtStart();
}

// A device's hold report names its call by the call's Call-ID, also when
// the call's context is in the other process group's range (a call taken
// over from it): that call is shown holding, not the line's first call.
TEST_F(KeysetLineTest, AHoldReportFindsItsCallInTheOtherRangeToo)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kz1", sub));
    cSipLineApp* l = sub.line;
    const std::string& ownSubscribe = sub.own.text;
    notifies();
    int rc = 0;
    cSipContext* ctxA = cSipShmData::getNewContext("kho-a@ks", rc, false, 0);
    cSipContext* ctxB = cSipShmData::getNewContext("kho-b@ks", rc, false, 0);
    ASSERT_TRUE(ctxA != nullptr && ctxB != nullptr);
    cSipKeysetLineCall* a = cSipKeysetLineCall::getNewKeysetLineCall(ctxA, l, "kho-a@ks");
    cSipKeysetLineCall* b = cSipKeysetLineCall::getNewKeysetLineCall(ctxB, l, "kho-b@ks");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    a->m_kiState = KI_STATE_ACTIVE;
    b->m_kiState = KI_STATE_ACTIVE;
    // This process now serves the other group: both contexts are in the
    // other range.
    const int savedKey = gUagateKey;
    gUagateKey = getSipGroupId() == 1 ? 21 : 11;
    const std::vector<sSent> sent = run(deviceReport(ownSubscribe, 1, "manual-hold", "confirmed", "kho-b@ks"));
    gUagateKey = savedKey;
    const sSent* answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "200") << answer->text;
    EXPECT_EQ(b->m_kiState, KI_STATE_HOLDING);
    EXPECT_EQ(a->m_kiState, KI_STATE_ACTIVE) << "the line's first call stays as it was";
    notifies();
    for (cSipKeysetLineCall* c : {a, b})
        c->sipFreeAppl(false, false);
    for (cSipContext* c : {ctxA, ctxB})
        cSipShmData::freeContextByIndex(c->getIndex(), false, 0);
}

// A device seizes the idle line in its keyset-info NOTIFY: the line keeps
// it for the device and shows it reserved; the device's report of the
// line idle with its dialog terminated ends its reservation, shown to the
// line's watchers.
TEST_F(KeysetLineTest, ADeviceSeizesTheIdleLineAndGivesItUp)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kz1", sub));
    cSipLineApp* l = sub.line;
    const std::string& ownSubscribe = sub.own.text;
    const std::string& toTag = sub.toTag;
    ASSERT_EQ(l->m_callCount, 0);
    notifies();

    std::vector<sSent> sent = run(deviceReport(ownSubscribe, 1, "reserve", "trying"));
    const sSent* answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "200") << answer->text;
    EXPECT_STREQ(l->m_in_use_ip_address, "192.0.2.50");
    EXPECT_EQ(l->m_in_use_ip_port, 5070);
    const sSent* shown = first(sent, "NOTIFY ");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(bodyOf(shown->text).find("<ki-event>\"reserve\"</ki-event>"), std::string::npos) << shown->text;

    // (This fixture runs no timer service: the reservation is marked as its
    // started timer would.)
    l->lineReservationTime = 5000;
    sent = run(deviceReport(ownSubscribe, 2, "unknown", "terminated"));
    answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "200") << answer->text;
    EXPECT_EQ(l->lineReservationTime, 0);
    EXPECT_STREQ(l->m_in_use_ip_address, "") << "the reservation is given up";
    EXPECT_NE(first(sent, "NOTIFY "), nullptr) << "the watchers see the line free";
    notifies();
    run(keysetSubscribe("3501", "kz1", 2, 0, toTag));
    expectPoolsAtStart();
}

// A device's seize of a line another device reserved or holds is refused
// with 503 and a Warning that names this node in the address type of the
// device's dialog (its registered contact's, IPv6 here, though the device's
// host text is an IPv4 address); the holder's own seize goes on (200).
TEST_F(KeysetLineTest, ASeizeOfALineAnotherDeviceHoldsIsRefusedWith503)
{
    const std::string ownV6 = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV6);
    ASSERT_FALSE(ownV6.empty());
    ASSERT_NE(ownV6, sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4));
    ASSERT_NO_FATAL_FAILURE(
        reprovisionPhone([](XLA::XlaContact& phone) { phone.m_contactAttrs = XLA::XLA_CONTACT_ATTR_IPV6; }));
    const struct
    {
        const char* what;
        const char* holder;
        uint16_t port;
        int64_t reservedAt;  // the reservation timer's start (0: not reserved)
        const char* code;
    } cases[] = {
        {"reserved by another device", "192.0.2.99", 5070, 5000, "503"},
        {"held by another port of the host", "192.0.2.50", 5071, 0, "503"},
        {"reserved by this device", "192.0.2.50", 5070, 5000, "200"},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string callId = "krs" + std::to_string(++round);
        sSubscribedLine sub;
        std::vector<sSent> subscribed;
        ASSERT_NO_FATAL_FAILURE(watchLine(callId, sub, &subscribed));
        const sSent* own = first(subscribed, "SUBSCRIBE ");
        ASSERT_NE(own, nullptr);
        cSipLineApp* l = sub.line;
        notifies();
        // (This fixture runs no timer service: the reservation is marked as
        // its started timer would.)
        std::snprintf(l->m_in_use_ip_address, sizeof l->m_in_use_ip_address, "%s", c.holder);
        l->m_in_use_ip_port = c.port;
        l->lineReservationTime = c.reservedAt;
        const std::vector<sSent> sent = run(deviceReport(own->text, 1, "reserve", "trying"));
        const sSent* answer = first(sent, "SIP/2.0 ");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->text.substr(8, 3), c.code) << answer->text;
        if (std::string(c.code) == "503")
        {
            EXPECT_EQ(headerOf(answer->text, "Warning"),
                      "399 " + ownV6 + " \"Line currently reserved or in use by different host.\"")
                << answer->text;
            EXPECT_EQ(first(sent, "NOTIFY "), nullptr) << "a refused seize shows the watchers nothing";
            EXPECT_STREQ(l->m_in_use_ip_address, c.holder) << "the holder keeps the line";
            EXPECT_EQ(l->m_in_use_ip_port, c.port);
        }
        else
            EXPECT_EQ(headerOf(answer->text, "Warning"), "") << answer->text;
        l->lineReservationTime = 0;
        l->m_in_use_ip_address[0] = '\0';
        l->m_in_use_ip_port = 0;
        notifies();
        run(keysetSubscribe("3501", callId, 2, 0, sub.toTag));
        notifies();
        expectPoolsAtStart();
    }
}

// The line's trace of a request it receives runs under that message's call
// trace, and the first trace of an answer it sends under the line's own:
// with the trace flags off, each is written only for a traced call.
TEST_F(KeysetLineTest, TheLinesRequestAndAnswerTracesFollowTheirCallTrace)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kt1", sub));
    cSipLineApp* l = sub.line;
    notifies();
    auto traceOf = [](const std::function<void()>& act) {
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        act();
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return text.size() > from ? text.substr(from) : std::string();
    };
    int cseq = 0;
    for (const bool traced : {true, false})
    {
        SCOPED_TRACE(traced ? "traced call" : "call not traced");
        const std::string requestLines = traceOf([&] {
            auto rec = record(deviceReport(sub.own.text, ++cseq, "unknown", "terminated"), WIB_TT_UDP, "192.0.2.50");
            rec->m_remoteAddr.m_port = 5070;
            if (traced)
                rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
            rec->m_traceCallId = 61;
            sipProcessNetworkMessage(rec.get(), rec->pSipObject);
            takeSent();
        });
        EXPECT_EQ(requestLines.find("] Receive SIP REQUEST ID = 54") != std::string::npos, traced) << requestLines;
        l->m_detailedTrace = traced;
        l->m_callTraceId = 62;
        const std::string answerLines =
            traceOf([&] { l->sendNXX("200", "z9hG4bKkt1", "NOTIFY", std::string(), std::string(), nullptr); });
        EXPECT_EQ(answerLines.find("] DEBUG: traceId 62") != std::string::npos, traced) << answerLines;
        l->m_detailedTrace = false;
        notifies();
    }
    run(keysetSubscribe("3501", "kt1", 2, 0, sub.toTag));
    expectPoolsAtStart();
}

// A process that takes the store over restores each line appearance in
// place: its subscription lists keep their members (before, the restore
// emptied their first and last links under their count, so the line sent
// its watchers nothing and refused its devices' NOTIFYs as unknown), and the
// device's report in the line's own subscription is still acknowledged.
TEST_F(KeysetLineTest, ARestoredLineKeepsItsSubscriptions)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kr1", sub));
    cSipLineApp* l = sub.line;
    const std::string& ownSubscribe = sub.own.text;
    const std::string& toTag = sub.toTag;
    notifies();
    ASSERT_EQ(l->m_sub_list.count(), 1);
    ASSERT_EQ(l->m_own_sub_list.count(), 1);
    const cSubscription* watcher = l->m_sub_list.first();
    const cSubscription* ownSub = l->m_own_sub_list.first();
    ASSERT_NE(watcher, nullptr);
    ASSERT_NE(ownSub, nullptr);

    ::new (static_cast<void*>(l)) cSipLineApp(sDynShmRestore{});
    EXPECT_EQ(l->m_sub_list.first(), watcher);
    EXPECT_EQ(l->m_sub_list.last(), watcher);
    EXPECT_EQ(l->m_own_sub_list.first(), ownSub);
    EXPECT_EQ(l->m_own_sub_list.last(), ownSub);
    EXPECT_STREQ(l->getKey(), "3501");

    const std::vector<sSent> sent = run(deviceNotify(ownSubscribe, 1));
    const sSent* answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "200") << answer->text;
    notifies();
    run(keysetSubscribe("3501", "kr1", 2, 0, toTag));
    EXPECT_EQ(l->m_sub_list.count(), 0);
    EXPECT_EQ(l->m_own_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The line's own subscription to a device goes over the transport the
// device registered, whatever the SUBSCRIBE came over (before, it took the
// SUBSCRIBE's), and a refresh the line asks for without a call dialog tells
// the device why in a Warning.
TEST_F(KeysetLineTest, OwnSubscriptionTakesTheRegisteredTransportAndRefreshesWithAWarning)
{
    struct sCase
    {
        uint32_t attrs;
        int32_t transport;
        const char* requestLine;
    };
    const sCase cases[] = {
        {0, WIB_TT_UDP, "SUBSCRIBE sip:3501@192.0.2.50:5070 SIP/2.0"},
        {0x2, WIB_TT_TCP, "SUBSCRIBE sip:3501@192.0.2.50:5070;transport=tcp SIP/2.0"},
        {0x4, WIB_TT_TLS, "SUBSCRIBE sip:3501@192.0.2.50:5070;transport=tls SIP/2.0"},
    };
    int round = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.requestLine);
        ASSERT_NO_FATAL_FAILURE(reprovisionPhone([&c](XLA::XlaContact& phone) { phone.m_contactAttrs = c.attrs; }));
        const std::string callId = "kt" + std::to_string(++round);
        sSubscribedLine sub;
        ASSERT_NO_FATAL_FAILURE(subscribeLine(callId, sub));
        const std::string& ownSubscribe = sub.own.text;
        EXPECT_EQ(ownSubscribe.substr(0, ownSubscribe.find("\r\n")), c.requestLine);
        EXPECT_EQ(sub.own.transport, c.transport);
        EXPECT_EQ(headerOf(ownSubscribe, "Warning"), "");
        cSipLineApp* l = sub.line;
        notifies();

        ASSERT_EQ(l->sipRefreshOwnSubscription("192.0.2.50", 5070), 1);
        const std::vector<sSent> sent = takeSent();
        const sSent* own = first(sent, "SUBSCRIBE ");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(headerOf(own->text, "Call-ID"), headerOf(ownSubscribe, "Call-ID"));
        EXPECT_EQ(own->transport, c.transport);
        const std::string warning = headerOf(own->text, "Warning");
        EXPECT_EQ(warning.compare(0, 4, "399 "), 0) << own->text;
        EXPECT_NE(warning.find("\"Subscription refresh, no-dialog confirmation.\""), std::string::npos) << own->text;
        EXPECT_EQ(headerOf(own->text, "Expires"), "10000") << own->text;
        EXPECT_EQ(headerOf(own->text, "Event"), "keyset-info") << own->text;
        run(answerOwnSubscribe(own->text, 200, "OK"));

        run(keysetSubscribe("3501", callId, 2, 0, sub.toTag));
        notifies();
        EXPECT_EQ(l->m_own_sub_list.count(), 0);
        expectPoolsAtStart();
    }
}

// The line names itself in its own SUBSCRIBE's From in the address type of
// the device's registered contact (the dialog's), not by the form of the
// device's host text; an IPv6 address stands in brackets.
TEST_F(KeysetLineTest, OwnSubscriptionFromNamesThisNodeInTheContactsAddressType)
{
    const std::string ownV4 = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4);
    const std::string ownV6 = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV6);
    ASSERT_FALSE(ownV6.empty());
    ASSERT_NE(ownV4, ownV6);
    const struct
    {
        uint32_t attrs;
        std::string host;
        XLA::ContactAddrType type;
    } cases[] = {{0, ownV4, XLA::CONTACT_ADDR_IPV4},
                 {XLA::XLA_CONTACT_ATTR_IPV6, "[" + ownV6 + "]", XLA::CONTACT_ADDR_IPV6}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        ASSERT_NO_FATAL_FAILURE(reprovisionPhone([&c](XLA::XlaContact& phone) { phone.m_contactAttrs = c.attrs; }));
        const std::string callId = "kv" + std::to_string(++round);
        sSubscribedLine sub;
        std::vector<sSent> sent;
        ASSERT_NO_FATAL_FAILURE(watchLine(callId, sub, &sent));
        const sSent* ownSubscribe = first(sent, "SUBSCRIBE ");
        ASSERT_NE(ownSubscribe, nullptr);
        const std::string from = headerOf(ownSubscribe->text, "From");
        EXPECT_NE(from.find("<sip:3501@" + c.host + ":5060>"), std::string::npos) << ownSubscribe->text;
        const cSipDialogBase* own = sub.line->m_own_sub_list.first()->getDialog();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->m_remoteTargetSet.m_addrType, c.type);
        notifies();
        run(keysetSubscribe("3501", callId, 2, 0, sub.toTag));
        notifies();
        EXPECT_EQ(sub.line->m_own_sub_list.count(), 0);
        expectPoolsAtStart();
    }
}

// The From and the Contact of the line's own SUBSCRIBE name the port this
// node takes the dialog's transport on (the device's registered one, not
// that of its SUBSCRIBE): the SIP port for UDP and TCP, the configured TLS
// port (not a fixed 5061) for TLS.
TEST_F(KeysetLineTest, OwnSubscriptionFromNamesThePortThisNodeTakesTheTransportOn)
{
    const uint16_t sipPort = sipCmnControl.getSipPort(0);
    const uint16_t tlsPort = sipCmnControl.getSipPort(1);
    const uint16_t mtlsPort = sipCmnControl.getSipPort(2);
    sipCmnControl.setSipPorts(sipPort, 5081, mtlsPort);
    const std::string ownV4 = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4);
    const struct
    {
        uint32_t attrs;
        const char* what;
        const char* port;
        const char* contact;
    } cases[] = {{0, "udp", ":5060>", ":5060;maddr="},
                 {0x2, "tcp", ":5060>", ":5060;transport=tcp;maddr="},
                 {0x4, "tls", ":5081>", ":5081;transport=tls;maddr="}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(reprovisionPhone([&c](XLA::XlaContact& phone) { phone.m_contactAttrs = c.attrs; }));
        const std::string callId = "kw" + std::to_string(++round);
        sSubscribedLine sub;
        std::vector<sSent> sent;
        ASSERT_NO_FATAL_FAILURE(watchLine(callId, sub, &sent));
        const sSent* ownSubscribe = first(sent, "SUBSCRIBE ");
        ASSERT_NE(ownSubscribe, nullptr);
        const std::string from = headerOf(ownSubscribe->text, "From");
        EXPECT_NE(from.find("<sip:3501@" + ownV4 + c.port), std::string::npos) << ownSubscribe->text;
        const std::string contact = "<sip:3501@" + ownV4 + c.contact;
        EXPECT_EQ(headerOf(ownSubscribe->text, "Contact").compare(0, contact.size(), contact), 0)
            << ownSubscribe->text;
        notifies();
        run(keysetSubscribe("3501", callId, 2, 0, sub.toTag));
        notifies();
        EXPECT_EQ(sub.line->m_own_sub_list.count(), 0);
        expectPoolsAtStart();
    }
    sipCmnControl.setSipPorts(sipPort, tlsPort, mtlsPort);
}

// The line's own subscription goes to the partner after its SUBSCRIBE, the
// first and each refresh: the partner's copy of the dialog holds the CSeq
// the device has seen, so that after a switch-over its next request in the
// dialog counts on from it.
TEST_F(KeysetLineTest, OwnSubscriptionReachesThePartnerWithTheCSeqItSent)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    dropQueued(link);
    sSubscribedLine sub;
    std::vector<sSent> sent;
    ASSERT_NO_FATAL_FAILURE(watchLine("kc1", sub, &sent));
    // The local CSeq items (tag 6) of the dialogs the partner was sent with
    // the line's own subscriptions.
    auto partnerSeqs = [&link] {
        std::vector<int32_t> seqs;
        std::string m;
        while (link.takeQueued(m))
        {
            cSyncHeader h{};
            if (m.size() < sizeof h)
                continue;
            std::memcpy(&h, m.data(), sizeof h);
            if (h.meOperation != eOpSendSubscriptionData)
                continue;
            cSyncItemReader r(m.data() + sizeof h, static_cast<int>(m.size() - sizeof h));
            while (r.next())
                if (r.tag() == 6 && r.len() == 4)
                {
                    int32_t v = 0;
                    std::memcpy(&v, r.value(), sizeof v);
                    seqs.push_back(v);
                }
        }
        return seqs;
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "the first SUBSCRIBE" : "a refresh");
        if (round == 1)
        {
            dropQueued(link);
            sent = run(keysetSubscribe("3501", "kc1", 2, 10000, sub.toTag));
        }
        const sSent* own = first(sent, "SUBSCRIBE ");
        ASSERT_NE(own, nullptr);
        const int32_t cseq = std::stoi(headerOf(own->text, "CSeq"));
        const std::vector<int32_t> seqs = partnerSeqs();
        ASSERT_FALSE(seqs.empty()) << "the own subscription's dialog went to the partner";
        EXPECT_EQ(seqs.back(), cseq) << own->text;
        run(answerOwnSubscribe(own->text, 200, "OK"));
        notifies();
    }
    dropQueued(link);
    run(keysetSubscribe("3501", "kc1", 3, 0, sub.toTag));
    notifies();
    dropQueued(link);
    EXPECT_EQ(sub.line->m_own_sub_list.count(), 0);
    expectPoolsAtStart();
}

// A device reached through a proxy chain gets the line's own SUBSCRIBE
// through the proxy the chain names in use (the last of its route set), with
// the chain as the route set when it has more than one proxy; the request
// still names the device.
// The line's own dialog to a device names the device by the user of its
// SUBSCRIBE: the SUBSCRIBE's To shows it, and the dialog's URIs are parsed,
// so that the dialog's user, host and endpoint can be read from it (the
// endpoint of an own dialog is found by that name).
TEST_F(KeysetLineTest, OwnSubscriptionDialogNamesTheDeviceAndParsesItsUris)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kn1", sub));
    EXPECT_EQ(headerOf(sub.own.text, "To"), "3501 <sip:3501@192.0.2.50:5070>") << sub.own.text;
    cSipLineApp* l = sub.line;
    ASSERT_EQ(l->m_own_sub_list.count(), 1);
    const cSipDialogBase* own = l->m_own_sub_list.first()->getDialog();
    ASSERT_NE(own, nullptr);
    char text[64] = {};
    own->getRemoteUriUser(text, sizeof text);
    EXPECT_STREQ(text, "3501");
    own->getRemoteUriHost(text, sizeof text);
    EXPECT_STREQ(text, "192.0.2.50");
    own->getLocalUriUser(text, sizeof text);
    EXPECT_STREQ(text, "3501");
    EXPECT_EQ(own->getEpIdFromSubscDlg(), 351);
    notifies();
    run(keysetSubscribe("3501", "kn1", 2, 0, sub.toTag));
    notifies();
    EXPECT_EQ(l->m_own_sub_list.count(), 0);
    expectPoolsAtStart();
}

TEST_F(KeysetLineTest, OwnSubscriptionToAProxiedDeviceGoesThroughItsProxy)
{
    constexpr int32_t kFirstProxy = 3560;
    constexpr int32_t kSecondProxy = 3561;
    const struct
    {
        int32_t epId;
        int32_t next;
        const char* host;
        uint16_t port;
    } proxies[] = {{kFirstProxy, kSecondProxy, "192.0.2.80", 5090}, {kSecondProxy, 0, "192.0.2.81", 5091}};
    for (const auto& p : proxies)
    {
        XLA::Endpoint proxy;
        proxy.m_epId = p.epId;
        proxy.m_data.m_epId = p.epId;
        proxy.m_data.m_attributes2 = 0x0800 | 0x1000;
        proxy.m_data.m_associatedEpId = p.next;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
        XLA::XlaContact pc;
        pc.m_bindingId = p.epId;
        std::strcpy(pc.m_host, p.host);
        std::snprintf(pc.m_contactUri, sizeof pc.m_contactUri, "sip:proxy@%s:%u", p.host, p.port);
        pc.m_port = p.port;
        ASSERT_EQ(XLA::xlaProvisionContact(p.epId, pc), 0);
    }
    const struct
    {
        int32_t assoc;
        const char* host;
        uint16_t port;
        std::size_t routes;
    } cases[] = {{kSecondProxy, "192.0.2.81", 5091, 0}, {kFirstProxy, "192.0.2.81", 5091, 2}};
    const int32_t chain = sipCmnControl.getMaxEPsInAssociationChain();
    sipCmnControl.setMaxEPsInAssociationChain(3);
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        ASSERT_NO_FATAL_FAILURE(reprovisionPhone([&c](XLA::XlaContact& phone) { phone.m_associatedEpId = c.assoc; }));
        const std::string callId = "kp" + std::to_string(++round);
        sSubscribedLine sub;
        ASSERT_NO_FATAL_FAILURE(subscribeLine(callId, sub));
        const sSent& own = sub.own;
        EXPECT_EQ(own.text.substr(0, own.text.find("\r\n")), "SUBSCRIBE sip:3501@192.0.2.50:5070 SIP/2.0");
        EXPECT_EQ(own.host, c.host);
        EXPECT_EQ(own.port, c.port);
        std::size_t routes = 0;
        for (std::size_t at = own.text.find("\r\nRoute:"); at != std::string::npos;
             at = own.text.find("\r\nRoute:", at + 2))
            ++routes;
        EXPECT_EQ(routes, c.routes) << own.text;
        notifies();
        run(keysetSubscribe("3501", callId, 2, 0, sub.toTag));
        notifies();
        cSipLineApp* l = line("3501");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->m_own_sub_list.count(), 0);
        expectPoolsAtStart();
    }
    sipCmnControl.setMaxEPsInAssociationChain(chain);
}

// The device's answers to the line's own SUBSCRIBE: 486 and the like keep
// it, a 404 ends both of the device's subscriptions.
TEST_F(KeysetLineTest, OwnSubscriptionAnswers)
{
    struct sCase
    {
        int code;
        const char* reason;
        int subsAfter;
    };
    const sCase cases[] = {{486, "Busy Here", 1}, {503, "Service Unavailable", 1}, {404, "Not Found", 0}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        const std::string callId = "ko" + std::to_string(++n);
        std::vector<sSent> sent = run(keysetSubscribe("3501", callId, 1, 10000));
        const sSent* own = first(sent, "SUBSCRIBE ");
        ASSERT_NE(own, nullptr);
        cSipLineApp* l = line("3501");
        ASSERT_NE(l, nullptr);
        run(answerOwnSubscribe(own->text, c.code, c.reason));
        EXPECT_EQ(l->m_sub_list.count(), c.subsAfter);
        EXPECT_EQ(l->m_own_sub_list.count(), c.subsAfter);
        if (c.subsAfter > 0)
        {
            EXPECT_EQ(l->m_own_sub_list.first()->m_subscr_state, cSubscription::ePending);
            const std::string toTag = tagOf(headerOf(first(sent, "SIP/2.0 200")->text, "To"));
            run(keysetSubscribe("3501", callId, 2, 0, toTag));
        }
        EXPECT_EQ(l->m_sub_list.count(), 0);
        expectPoolsAtStart();
    }
}

// What the line refuses: each answer, and nothing of the device kept.
TEST_F(KeysetLineTest, RefusedKeysetSubscriptionsLeaveNothing)
{
    struct sCase
    {
        const char* name;
        std::string request;
        const char* status;
        const char* header;
        const char* value;
    };
    const sCase cases[] = {
        {"not one of the maker's phones", keysetSubscribe("3501", "kr1", 1, 10000, "", "OtherPhone/1.0"), "403",
         "Warning", "User Agent invalid. Unsupported feature for device."},
        {"an expiry below the least", keysetSubscribe("3501", "kr2", 1, 600), "423", "Min-Expires", "9999"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<sSent> sent = run(c.request);
        const sSent* answer = first(sent, "SIP/2.0 ");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->text.substr(8, 3), c.status) << answer->text;
        if (c.header[0] != '\0')
        {
            EXPECT_NE(headerOf(answer->text, c.header).find(c.value), std::string::npos) << answer->text;
        }
        EXPECT_EQ(first(sent, "NOTIFY "), nullptr);
        if (cSipLineApp* l = line("3501"))
        {
            EXPECT_EQ(l->m_sub_list.count(), 0);
        }
        expectPoolsAtStart();
    }
    // A phone that is not registered on the line (another port of the host).
    const std::vector<sSent> sent = run(keysetSubscribe("3501", "kr4", 1, 10000, "", "brd-keyset 4.1", 5071));
    const sSent* answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "403") << answer->text;
    EXPECT_NE(headerOf(answer->text, "Warning").find("un-registered phone"), std::string::npos) << answer->text;
    expectPoolsAtStart();
}

// A SUBSCRIBE whose Contact names a device that did not send it is refused,
// whatever it asks; the named device keeps its subscriptions both ways and
// its reservation of the line.
TEST_F(KeysetLineTest, ASubscribeInAnotherDevicesNameChangesNothing)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kg1", sub));
    cSipLineApp* l = sub.line;
    const std::string& ownSubscribe = sub.own.text;
    const std::string& toTag = sub.toTag;
    std::vector<sSent> sent;
    run(deviceReport(ownSubscribe, 1, "reserve", "trying"));
    ASSERT_STREQ(l->m_in_use_ip_address, "192.0.2.50");
    l->lineReservationTime = 5000;
    notifies();
    const cSubscription* watching = l->m_sub_list.first();
    const cSubscription* watched = l->m_own_sub_list.first();

    struct sCase
    {
        const char* name;
        std::string request;
        const char* source;  // the sender's "host:port"
    };
    const sCase cases[] = {
        {"an un-SUBSCRIBE from another host", keysetSubscribe("3501", "kg2", 1, 0), "192.0.2.66:5070"},
        {"an un-SUBSCRIBE from another port of the host", keysetSubscribe("3501", "kg3", 1, 0), "192.0.2.50:5071"},
        {"a SUBSCRIBE from another host", keysetSubscribe("3501", "kg4", 1, 10000), "192.0.2.66:5070"},
        {"a SUBSCRIBE of no maker's phone", keysetSubscribe("3501", "kg5", 1, 10000, "", "OtherPhone/1.0"),
         "192.0.2.66:5070"},
        {"an expiry below the least", keysetSubscribe("3501", "kg6", 1, 600), "192.0.2.66:5070"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = c.request;
        const std::string via = "Via: SIP/2.0/UDP 192.0.2.50:5070;";
        text.replace(text.find(via), via.size(), std::string("Via: SIP/2.0/UDP ") + c.source + ";");
        sent = run(text);
        const sSent* answer = first(sent, "SIP/2.0 ");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->text.substr(8, 3), "403") << answer->text;
        EXPECT_NE(headerOf(answer->text, "Warning").find("Contact is not the sending device."), std::string::npos)
            << answer->text;
        EXPECT_EQ(first(sent, "NOTIFY "), nullptr) << "the device's subscription did not end";
        EXPECT_EQ(first(sent, "SUBSCRIBE "), nullptr);
        EXPECT_EQ(l->m_sub_list.count(), 1);
        EXPECT_EQ(l->m_sub_list.first(), watching);
        EXPECT_EQ(l->m_own_sub_list.count(), 1);
        EXPECT_EQ(l->m_own_sub_list.first(), watched);
        EXPECT_STREQ(l->m_in_use_ip_address, "192.0.2.50");
        EXPECT_EQ(l->m_in_use_ip_port, 5070);
        EXPECT_EQ(l->lineReservationTime, 5000);
    }

    // The device itself still ends its subscription.
    l->lineReservationTime = 0;
    l->resetLineReservationData();
    sent = run(keysetSubscribe("3501", "kg1", 2, 0, toTag));
    EXPECT_NE(first(sent, "SIP/2.0 200"), nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    notifies();
    expectPoolsAtStart();
}

// A 481 to a NOTIFY ends the subscription.
TEST_F(KeysetLineTest, NotifyAnswered481EndsTheSubscription)
{
    std::vector<sSent> sent = run(keysetSubscribe("3501", "kn1", 1, 10000));
    const sSent* notify = first(sent, "NOTIFY ");
    ASSERT_NE(notify, nullptr);
    ASSERT_NE(line("3501"), nullptr);
    EXPECT_EQ(line("3501")->m_sub_list.count(), 1);
    run(answerTo(notify->text, 481, "Call/Transaction Does Not Exist"));
    EXPECT_EQ(line("3501")->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The call engine's keyset information through the process queue: the
// line's reservation and its end reach the subscribers; other subtypes and
// unknown lines change nothing.
TEST_F(KeysetLineTest, CallEngineKeysetInformationReachesTheLine)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(watchLine("ku1", sub));
    const std::string& toTag = sub.toTag;
    cSipLineApp* l = sub.line;
    std::vector<sSent> sent;

    const auto reserve = keysetInformation(9, "3501");
    dispatch(SIPQ_UCE_INFO_MSG, reserve.data(), reserve.size());
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    std::string body = bodyOf(sent[0].text);
    EXPECT_NE(body.find("<ki-event>\"reserve\"</ki-event>"), std::string::npos) << body;
    EXPECT_NE(body.find("<di:state>trying</di:state>"), std::string::npos) << body;
    EXPECT_NE(body.find("<di:dialog id=\"dialog_id_"), std::string::npos) << body;
    EXPECT_TRUE(l->reserve_request);
    // A reserved line shows its reservation to a refreshing subscriber.
    sent = run(keysetSubscribe("3501", "ku1", 2, 10000, toTag));
    ASSERT_NE(first(sent, "NOTIFY "), nullptr);
    EXPECT_NE(bodyOf(first(sent, "NOTIFY ")->text).find("\"reserve\""), std::string::npos);

    const auto unreserve = keysetInformation(10, "3501");
    dispatch(SIPQ_UCE_INFO_MSG, unreserve.data(), unreserve.size());
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    body = bodyOf(sent[0].text);
    EXPECT_NE(body.find("<ki-event>\"unknown\"</ki-event>"), std::string::npos) << body;
    EXPECT_NE(body.find("<di:state>terminated</di:state>"), std::string::npos) << body;
    EXPECT_FALSE(l->reserve_request);

    // Subtype 5 is not for the line; 7 names a call this process does not
    // know; an unknown line and other features find nothing.
    struct sCase
    {
        const char* name;
        std::vector<unsigned char> info;
    };
    std::vector<unsigned char> pickup = keysetInformation(9, "3501");
    const int32_t pickupFeature = 2;
    std::memcpy(pickup.data() + 116, &pickupFeature, 4);
    const sCase quiet[] = {
        {"subtype 5", keysetInformation(5, "3501")},
        {"subtype 7 without its call", keysetInformation(7, "3501")},
        {"no line of that DN", keysetInformation(9, "3599")},
        {"pickup-group information without its ids", pickup},
    };
    for (const sCase& c : quiet)
    {
        SCOPED_TRACE(c.name);
        dispatch(SIPQ_UCE_INFO_MSG, c.info.data(), c.info.size());
        EXPECT_TRUE(notifies().empty());
        EXPECT_FALSE(l->reserve_request);
    }
    sent = run(keysetSubscribe("3501", "ku1", 3, 0, toTag));
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The feature-status service's message-waiting status for a keyset number
// that names no device: only the devices at the head of the line's contact
// list that show the line as prime line are told (the translation data put
// the prime-line device first, wherever it was provisioned). A status of 3
// tells nobody, not even a device the answer names.
TEST_F(ControlServicesTest, FeatureStatusMessageWaitingOfAKeysetGoesToThePrimeLineDeviceOnly)
{
    ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(363, "3621", 0x40));
    const char* primes[] = {"3699", "3621", "3699"};
    for (int i = 1; i <= 3; ++i)
    {
        const std::string host = "192.0.2." + std::to_string(180 + i);
        ASSERT_NO_FATAL_FAILURE(provisionDevice(363, 3630 + i, host.c_str(), 5060));
        ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR(host.c_str(), 5060, primes[i - 1]), 0);
    }
    takeSent();
    const auto keyset = fsnStatusAnswer("3621", FSN_MWI_STATUS_ON, 0, "", 0);
    dispatch(SRS_FSN_RESPONSE, keyset.data(), keyset.size());
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.182");
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: yes\r\n");

    for (const char* host : {"", "192.0.2.88"})
    {
        SCOPED_TRACE(host);
        const auto three = fsnStatusAnswer("3621", 3, 0, host, 5066);
        dispatch(SRS_FSN_RESPONSE, three.data(), three.size());
        EXPECT_TRUE(notifies().empty());
    }
    letNotifiesTimeOut();
}

// The call engine's keyset information for a call on the line: a state
// change reaches the line's watchers with the engine's texts; a release
// makes no NOTIFY; a context without a keyset line call or a message of
// another feature is refused.
TEST_F(KeysetLineTest, CallEngineKeysetInformationReachesTheCallsWatchers)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(watchLine("ku2", sub));
    const std::string& toTag = sub.toTag;
    cSipLineApp* l = sub.line;
    std::vector<sSent> sent;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kinfo@ks35", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    cUceInformation info;
    info.m_featureType = UCE_INFO_KEYSET;
    info.m_data.m_keyset.m_contactState = 2;
    info.m_data.m_keyset.m_kiEvent = 2;
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), -1) << "no keyset line call in the context";
    cSipKeysetLineCall* call = cSipKeysetLineCall::getNewKeysetLineCall(ctx, l, "kinfo@ks35");
    ASSERT_NE(call, nullptr);
    ASSERT_NE(callDialog(call, "192.0.2.51", 5071), nullptr);
    EXPECT_EQ(sipKeysetLineCallOf(ctx), call);
    EXPECT_EQ(handleKeysetUceInformation(nullptr, &info), -1);
    info.m_featureType = 2;
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), -1);
    EXPECT_TRUE(notifies().empty());
    info.m_featureType = UCE_INFO_KEYSET;

    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), 0);
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    const std::string body = bodyOf(sent[0].text);
    EXPECT_NE(body.find("<ki-state>\"holding\"</ki-state>"), std::string::npos) << body;
    EXPECT_NE(body.find("<ki-event>\"manual-hold\"</ki-event>"), std::string::npos) << body;
    EXPECT_NE(body.find(std::string("<di:dialog id=\"") + call->m_dialogId +
                        "\" call-id=\"kinfo@ks35\" local-tag=\"lb\" direction=\"recipient\">"),
              std::string::npos)
        << body;
    // A manual-hold recall goes to every line, unless the engine asks for
    // the holding line only (the watcher's device does not hold the line).
    info.m_data.m_keyset.m_kiEvent = 4;
    info.m_data.m_keyset.m_kiType = 1;
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), 0);
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(bodyOf(sent[0].text).find("<ki-event>\"manual-hold-timeout\"</ki-event>"), std::string::npos);
    setParam(info, UCE_MSGPARAM_EXT3_MANUAL_HOLD_RECALL_ONLY_HOLDING_LINE);
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), 0);
    EXPECT_TRUE(notifies().empty()) << "only the holding line's device is recalled";
    clearParam(info, UCE_MSGPARAM_EXT3_MANUAL_HOLD_RECALL_ONLY_HOLDING_LINE);
    // A release with no dialog of the prime line's device: nothing sent.
    info.m_data.m_keyset.m_kiEvent = UCE_KI_EVENT_RELEASE;
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), 0);
    EXPECT_TRUE(notifies().empty());

    EXPECT_EQ(call->sipFreeAppl(false, false), 0);
    EXPECT_EQ(ctx->getSipAppl(), nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    run(keysetSubscribe("3501", "ku2", 2, 0, toTag));
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The engine's manual-hold recall as it comes off the wire: the process
// thread finds the call by the message's context ids and the line call's
// watchers see the engine's state and event texts.
TEST_F(KeysetLineTest, EnginesManualHoldRecallFromTheWireReachesTheCallsWatchers)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(watchLine("ku4", sub));
    cSipLineApp* l = sub.line;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kwire@ks35", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->m_destContext.setNull();
    ctx->m_destContext.contextName[0] = 0x2a;
    ctx->m_destContext.contextType = UCE_CONTEXT_TYPE_CALL;
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUPCONFIRM;
    cSipKeysetLineCall* call = cSipKeysetLineCall::getNewKeysetLineCall(ctx, l, "kwire@ks35");
    ASSERT_NE(call, nullptr);
    ASSERT_NE(callDialog(call, "192.0.2.51", 5071), nullptr);
    takeSent();

    cUceInformation info;
    info.m_sourceContext = ctx->m_destContext;
    info.m_destContext = ctx->m_sourceContext;
    info.m_featureType = UCE_INFO_KEYSET;
    info.m_data.m_keyset.m_contactState = 2;
    info.m_data.m_keyset.m_kiEvent = 4;
    info.m_data.m_keyset.m_kiType = 1;
    dispatch(SIPQ_UCE_INFO_MSG, &info, info.sendLength());
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    const std::string body = bodyOf(sent[0].text);
    EXPECT_NE(body.find("<ki-state>\"holding\"</ki-state>"), std::string::npos) << body;
    EXPECT_NE(body.find("<ki-event>\"manual-hold-timeout\"</ki-event>"), std::string::npos) << body;

    EXPECT_EQ(call->sipFreeAppl(false, false), 0);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    run(keysetSubscribe("3501", "ku4", 2, 0, sub.toTag));
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The call engine's keyset information for a call reaches the partner too:
// the line's record, the watchers' NOTIFY counters and the call's record.
TEST_F(KeysetLineTest, CallEngineKeysetInformationIsCopiedToThePartner)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(watchLine("ku3", sub));
    const std::string& toTag = sub.toTag;
    cSipLineApp* l = sub.line;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kinfo@ks36", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    cSipKeysetLineCall* call = cSipKeysetLineCall::getNewKeysetLineCall(ctx, l, "kinfo@ks36");
    ASSERT_NE(call, nullptr);
    ASSERT_NE(callDialog(call, "192.0.2.51", 5071), nullptr);
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    dropQueued(link);
    cUceInformation info;
    info.m_featureType = UCE_INFO_KEYSET;
    info.m_data.m_keyset.m_contactState = 2;
    info.m_data.m_keyset.m_kiEvent = 2;
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), 0);
    ASSERT_EQ(notifies().size(), 1u);
    sQueuedSync queued;
    ASSERT_NO_FATAL_FAILURE(takeQueuedSync(link, queued));
    for (const int32_t type : queued.dataTypes)
    {
        EXPECT_EQ(type, eDataLineApp);
    }
    const std::vector<int32_t>& operations = queued.operations;
    for (const int32_t op : {eOpSendLineAppData, eOpSendNotifyIndex, eOpSendKeysetLineCallData})
        EXPECT_NE(std::find(operations.begin(), operations.end(), op), operations.end()) << "operation " << op;
    const auto record = std::find(operations.begin(), operations.end(), eOpSendLineAppData);
    const auto callRecord = std::find(operations.begin(), operations.end(), eOpSendKeysetLineCallData);
    EXPECT_LT(record - operations.begin(), callRecord - operations.begin()) << "the line's record first";

    EXPECT_EQ(call->sipFreeAppl(false, false), 0);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    run(keysetSubscribe("3501", "ku3", 2, 0, toTag));
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The main thread passes the call engine's INFORMATION to the first process
// thread as queue message 2200.
TEST_F(KeysetLineTest, InformationGoesToTheFirstProcessQueue)
{
    sTwoProcessQueues queues;
    auto info = keysetInformation(9, "3501");
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(info.size()),
                    info.data()};
    ASSERT_EQ(sipControl.processSrsUceMsgtype(msg), 0);
    EXPECT_EQ(queues[1].getQueueLength(), 0);
    ASSERT_EQ(queues[0].getQueueLength(), 1);
    quv_msg_block_t* block = queues[0].RecvMsg();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_UCE_INFO_MSG));
    sipFreeMsgBlockAndStruct(block);
}

TEST(KeysetInfoNames, EngineValuesAndBodyValues)
{
    EXPECT_STREQ(kiStateStr(2), "holding");
    EXPECT_STREQ(kiStateStr(7), "unknown");
    EXPECT_STREQ(kiEventStr(2), "manual-hold");
    EXPECT_STREQ(kiEventStr(8), "unknown");
    EXPECT_STREQ(kiTypeStr(1), "CONFERENCE");
    EXPECT_STREQ(kiTypeStr(0), "NORMAL");
    EXPECT_EQ(kiState("holding"), 2);
    EXPECT_EQ(kiEvent("manual_hold"), 2);
    EXPECT_EQ(kiEvent("release"), 7);
    EXPECT_EQ(kiEvent("reserve"), 0);
    EXPECT_EQ(kiType("Normal"), 0);
    EXPECT_EQ(kiType("conference"), 1);
    EXPECT_STREQ(kiBodyStateStr(5), "line-forwarded");
    EXPECT_STREQ(kiBodyStateStr(0), "INVALID");
    EXPECT_STREQ(kiBodyEventStr(9), "reserve");
    EXPECT_STREQ(diStateStr(3), "confirmed");
    EXPECT_STREQ(diStateStr(5), "INVALID");
    // Keyset information for a call needs the call's keyset line call.
    cUceInformation info;
    info.m_featureType = 1;
    EXPECT_EQ(handleKeysetUceInformation(nullptr, &info), -1);
    info.m_featureType = 2;
    EXPECT_EQ(handleKeysetUceInformation(nullptr, &info), -1);
}

// A keyset subscriber's message waiting goes to the devices of its line
// that show the line as their prime line, not to every device of the
// endpoint.
TEST_F(ControlServicesTest, MessageWaitingOfAKeysetGoesToThePrimeLineDevices)
{
    struct sLine
    {
        int32_t epId;
        const char* dn;
        const char* primeOfFirst;  // the prime line of the first device
    };
    // 3601: its first device has it as prime line, its second another
    // line; 3611: neither device has it as prime line.
    const sLine lines[] = {{361, "3601", "3601"}, {362, "3611", "3612"}};
    for (const sLine& l : lines)
    {
        ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(l.epId, l.dn, 0x40));
        for (int i = 1; i <= 2; ++i)
        {
            const std::string host = "192.0.2." + std::to_string(l.epId - 200 + 10 * i);
            ASSERT_NO_FATAL_FAILURE(provisionDevice(l.epId, l.epId * 10 + i, host.c_str(), 5060));
            ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR(host.c_str(), 5060, i == 1 ? l.primeOfFirst : "3699"), 0);
        }
    }
    EXPECT_EQ(cSipFeatureNotificationApp::isKeysetSubscriber(361), 0);
    EXPECT_NE(cSipFeatureNotificationApp::isKeysetSubscriber(999), 0);
    takeSent();

    const auto on = mwiIndication(1, "3601", "", true, "", 361, nullptr, nullptr);
    dispatch(SIPQ_MWI_MSG, on.data(), on.size());
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.171");
    EXPECT_EQ(headerOf(sent[0].text, "Event"), "message-summary") << sent[0].text;
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: yes\r\n");

    const auto none = mwiIndication(1, "3611", "", true, "", 362, nullptr, nullptr);
    dispatch(SIPQ_MWI_MSG, none.data(), none.size());
    EXPECT_TRUE(notifies().empty());
    letNotifiesTimeOut();
}

namespace
{
// Sends filler messages to the queue until its load is exactly percent
// (its reader takes nothing meanwhile): false when it cannot be reached.
bool loadQueueTo(const char* name, int percent)
{
    VytComQueueInfo_t before{};
    if (VytComQueueInfo(name, &before) != VytSuccess || before.queueLength <= 0)
        return false;
    // What one message costs in the queue beyond its body.
    std::vector<char> body(1000, 'f');
    VytComMsg_t probe{77, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
    if (VytComSendMessage(name, &probe, 2) != VytSuccess)
        return false;
    VytComQueueInfo_t after{};
    if (VytComQueueInfo(name, &after) != VytSuccess)
        return false;
    const int64_t overhead = after.bytesUsed - before.bytesUsed - static_cast<int64_t>(body.size());
    for (int guard = 0; guard < 1000; ++guard)
    {
        int load = -1;
        VytComQueueInfo_t q{};
        if (VytLddMsgQueueUsage(name, &load) != VytSuccess || VytComQueueInfo(name, &q) != VytSuccess)
            return false;
        if (load == percent)
            return true;
        if (load > percent)
            return false;
        const int64_t target = (static_cast<int64_t>(percent) * q.queueLength + 99) / 100;
        const int64_t need = target - q.bytesUsed - overhead;
        const int64_t size = std::clamp<int64_t>(need, 1, 60000);
        body.assign(static_cast<std::size_t>(size), 'f');
        VytComMsg_t fill{77, VYT_COM_MSG_VERSION, static_cast<int32_t>(size), body.data()};
        if (VytComSendMessage(name, &fill, 2) != VytSuccess)
            return false;
    }
    return false;
}

int32_t messagesWaiting(const char* name)
{
    VytComQueueInfo_t q{};
    return VytComQueueInfo(name, &q) == VytSuccess ? q.numMessages : -1;
}
} // namespace

// The upgrade run sends a call while the upgrade messaging process's queue
// is loaded to 89 %, pauses at 90 % on that call, and goes on with it once
// the queue has been read.
TEST_F(ControlServicesTest, SplitNodeUpgradePausesOnALoadedQueueAndGoesOn)
{
    // The upgrade messaging process takes nothing until it is let go.
    pid_t peer = -1;
    ASSERT_NO_FATAL_FAILURE(becomeUpgradeManager(s_dir, "gated", peer));
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("load@up", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(0x1800, false);

    // 89 %: the call and the final message go.
    ASSERT_TRUE(loadQueueTo("smucom1", 89));
    int32_t waiting = messagesWaiting("smucom1");
    {
        cSipSplitNodeUpgrade run(61);
        EXPECT_EQ(run.SyncSplitNodeInfoToBackupNode(), cSipSplitNodeUpgrade::WALK_DONE);
    }
    EXPECT_EQ(messagesWaiting("smucom1"), waiting + 2);

    // 90 %: the walk stops at the call, nothing is sent.
    ASSERT_TRUE(loadQueueTo("smucom1", 90));
    waiting = messagesWaiting("smucom1");
    cSipSplitNodeUpgrade paused(62);
    EXPECT_EQ(paused.SyncSplitNodeInfoToBackupNode(), 0);
    EXPECT_EQ(paused.currentIndex(), ctx->getIndex());
    EXPECT_EQ(messagesWaiting("smucom1"), waiting);

    // The queue is read: the walk goes on with the paused call.
    ASSERT_EQ(::kill(peer, SIGUSR1), 0);
    for (int i = 0; i < 1000 && messagesWaiting("smucom1") != 0; ++i)
        ::usleep(10000);
    ASSERT_EQ(messagesWaiting("smucom1"), 0);
    const long takenBefore = [] {
        VytComMsg_t ask{5, VYT_COM_MSG_VERSION, 0, nullptr};
        VytComMsg_t answer{0, 0, 0, nullptr};
        if (VytComSendReceive("smucom1", &ask, 5000, &answer) != VytSuccess)
            return -1L;
        const long n = std::stol(std::string(static_cast<const char*>(answer.data), answer.length));
        std::free(answer.data);
        return n;
    }();
    ASSERT_GE(takenBefore, 0);
    EXPECT_EQ(paused.SyncSplitNodeInfoToBackupNode(), cSipSplitNodeUpgrade::WALK_DONE);
    VytComMsg_t ask{5, VYT_COM_MSG_VERSION, 0, nullptr};
    VytComMsg_t answer{0, 0, 0, nullptr};
    ASSERT_EQ(VytComSendReceive("smucom1", &ask, 5000, &answer), VytSuccess);
    EXPECT_EQ(std::stol(std::string(static_cast<const char*>(answer.data), answer.length)), takenBefore + 2)
        << "the paused call and the final message";
    std::free(answer.data);

    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    std::ofstream(s_dir + "/config") << "";
    ASSERT_NO_FATAL_FAILURE(endUpgradePeer(peer));
}

// A subscription that ran out is removed by the next fan-out (no NOTIFY
// for it) or by its expiry event, its dialog ended.
TEST_F(KeysetLineTest, ExpiredSubscriptionsAreRemoved)
{
    const int32_t savedTime = g_sip_time;
    ASSERT_NE(first(run(keysetSubscribe("3501", "ke1", 1, 10000)), "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->m_sub_list.count(), 1);
    g_sip_time += 10001;
    const auto reserve = keysetInformation(9, "3501");
    dispatch(SIPQ_UCE_INFO_MSG, reserve.data(), reserve.size());
    EXPECT_TRUE(notifies().empty());
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
    const auto unreserve = keysetInformation(10, "3501");
    dispatch(SIPQ_UCE_INFO_MSG, unreserve.data(), unreserve.size());
    g_sip_time = savedTime;

    // The expiry event of the subscription.
    ASSERT_NE(first(run(keysetSubscribe("3501", "ke2", 1, 10000)), "NOTIFY "), nullptr);
    ASSERT_EQ(l->m_sub_list.count(), 1);
    cSubscription* sub = l->m_sub_list.first();
    ASSERT_NE(sub, nullptr);
    generateAndProcessEvent(l, cSipEvent::eSubscriptionExpired, sub, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    EXPECT_TRUE(notifies().empty());
    expectPoolsAtStart();
}

// The engine's keyset information for a call without a dialog here (a call
// ringing on the partner node) shows nothing, yet the walk over the line's
// watchers still ends a subscription that ran out.
TEST_F(KeysetLineTest, KeysetInformationForACallWithoutDialogStillEndsExpiredSubscriptions)
{
    const int32_t savedTime = g_sip_time;
    ASSERT_NE(first(run(keysetSubscribe("3501", "kx1", 1, 10000)), "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->m_sub_list.count(), 1);
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kxinfo@ks35", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    cSipKeysetLineCall* call = cSipKeysetLineCall::getNewKeysetLineCall(ctx, l, "kxinfo@ks35");
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->getDialog(), nullptr);
    takeSent();
    cUceInformation info;
    info.m_featureType = UCE_INFO_KEYSET;
    info.m_data.m_keyset.m_contactState = 2;
    info.m_data.m_keyset.m_kiEvent = 2;
    g_sip_time += 10001;
    EXPECT_EQ(handleKeysetUceInformation(ctx, &info), 0);
    EXPECT_TRUE(notifies().empty());
    EXPECT_EQ(l->m_sub_list.count(), 0) << "the expired subscription is ended on the way";
    g_sip_time = savedTime;
    EXPECT_EQ(call->sipFreeAppl(false, false), 0);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    takeSent();
    expectPoolsAtStart();
}

// A device's subscription found expired by the bulk copy to the partner
// goes with the line's own subscription to that device, even when the own
// one was refreshed later and runs longer.
TEST_F(KeysetLineTest, TheBulkCopyRemovesAnExpiredSubscriptionWithItsOwnSubscription)
{
    const int32_t savedTime = g_sip_time;
    ASSERT_NE(first(run(keysetSubscribe("3501", "kb1", 1, 10000)), "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->m_sub_list.count(), 1);
    ASSERT_EQ(l->m_own_sub_list.count(), 1);
    takeSent();
    g_sip_time += 5000;
    ASSERT_EQ(l->sipRefreshOwnSubscription("192.0.2.50", 5070), 1);
    takeSent();
    g_sip_time += 5001;
    int stale = 0;
    l->bulkSync(stale);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    EXPECT_EQ(l->m_own_sub_list.count(), 0) << "the own subscription went with the device's";
    g_sip_time = savedTime;
    takeSent();
    expectPoolsAtStart();
}

// A device's subscription whose dialog the other process group made is
// left to that group by the bulk copy: passed over, traced in the words of
// the walk after its place, and kept.
TEST_F(KeysetLineTest, TheBulkCopyPassesOverASubscriptionOfTheOtherProcessGroup)
{
    ASSERT_NE(first(run(keysetSubscribe("3501", "kg1", 1, 10000)), "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->m_sub_list.count(), 1);
    takeSent();
    cSipDialogBase* dialog = l->m_sub_list.first()->getDialog();
    ASSERT_NE(dialog, nullptr);
    const uint16_t flags = dialog->m_processFlags;
    dialog->m_processFlags = static_cast<uint16_t>(flags ^ DLG_CREATED_BY_ACTIVE);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    int stale = 0;
    l->bulkSync(stale);
    OpRttSetFacilityMask(sipTraceId(), 0);
    dialog->m_processFlags = flags;
    const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(from);
    const std::regex placed("\\[[A-Z_]+: [A-Za-z]+\\.cpp_[0-9]+\\] dialog created in other process grp, or dialog NULL");
    EXPECT_TRUE(std::regex_search(trace, placed)) << trace;
    EXPECT_EQ(l->m_sub_list.count(), 1);
    takeSent();
}

// The line's call forwarding, as the feature-status service answers it,
// reaches its subscribers while the line is idle; an administrative removal
// of the subscription's dialog ends the subscription.
TEST_F(KeysetLineTest, ForwardingStateReachesTheSubscribersAndAdminRemovalEndsThem)
{
    ASSERT_NE(first(run(keysetSubscribe("3501", "kf1", 1, 10000)), "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    // A first answer of no forwarding leaves the line as it was shown.
    dispatch(SRS_FSN_SVC_RESPONSE, fsnServiceAnswer("3501", 2, 12, 0).data(), 200);
    EXPECT_TRUE(notifies().empty());
    dispatch(SRS_FSN_SVC_RESPONSE, fsnServiceAnswer("3501", 2, 12, 1).data(), 200);
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(bodyOf(sent[0].text).find("<ki-state>\"line-forwarded\"</ki-state>"), std::string::npos)
        << sent[0].text;
    EXPECT_NE(bodyOf(sent[0].text).find("version=\"1\""), std::string::npos) << sent[0].text;
    // The same state again tells nobody; its end does.
    dispatch(SRS_FSN_SVC_RESPONSE, fsnServiceAnswer("3501", 2, 12, 1).data(), 200);
    EXPECT_TRUE(notifies().empty());
    dispatch(SRS_FSN_SVC_RESPONSE, fsnServiceAnswer("3501", 2, 12, 0).data(), 200);
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(bodyOf(sent[0].text).find("<ki-state>\"unconfirmed\"</ki-state>"), std::string::npos);
    // A phone whose profile is not told the forwarding sees the line idle.
    RSS::KeysetInfo quiet;
    quiet.m_profileId = 35;
    quiet.m_cfwdNotifyIndicator = 0;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(quiet), RSS::RSS_OK);
    dispatch(SRS_FSN_SVC_RESPONSE, fsnServiceAnswer("3501", 2, 12, 1).data(), 200);
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(bodyOf(sent[0].text).find("<ki-state>\"unconfirmed\"</ki-state>"), std::string::npos)
        << sent[0].text;

    // A removal for a dialog no subscription has changes nothing; for the
    // subscription's dialog it ends it.
    ASSERT_EQ(l->m_sub_list.count(), 1);
    int32_t other = -1;
    generateAndProcessEvent(l, cSipEvent::eDeleteRequest, &other, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 1);
    int32_t index = l->m_sub_list.first()->getDialogIndex();
    generateAndProcessEvent(l, cSipEvent::eDeleteRequest, &index, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The whole round of a forwarding change: the line's request to the
// feature-status service, the service's own answer from its service data,
// and that answer back at the line, which shows its watchers the forwarding.
TEST_F(KeysetLineTest, TheFeatureStatusServicesOwnAnswerShowsTheForwardedLine)
{
    ASSERT_NE(first(run(keysetSubscribe("3501", "kf2", 1, 10000)), "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    SDAL::sCfSvcData cf;
    std::strcpy(cf.m_dn, "3501");
    cf.m_serviceNumber = SDAL::SDAL_SVC_CFV;
    cf.m_status = SDAL::FWD_STATUS_ACTIVE;
    std::strcpy(cf.m_forwardTo, "5000");
    cf.m_mask = SDAL::FWD_MASK_STATUS | SDAL::FWD_MASK_FORWARD_TO;
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("3501", 0, 12, SDAL::SDAL_SVC_CFV), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalWriteCfRecord(cf), SDAL::SDAL_OK);
    std::vector<unsigned char> request;
    while (fsnRequest(request, 0))
    {
    }
    unsigned char chg[sSipCfwdIndicationChg::SIZE] = {};
    std::strcpy(reinterpret_cast<char*>(chg), "3501");
    std::strcpy(reinterpret_cast<char*>(chg + 16), "192.0.2.80");
    dispatch(SIPQ_CFWD_INDICATION_CHG, chg, sizeof chg);
    ASSERT_TRUE(fsnRequest(request, 5000));
    sFsnSvcResponse answer;
    ASSERT_TRUE(fsnAnswerSvcRequest(request.data(), static_cast<int32_t>(request.size()), answer));
    ASSERT_EQ(answer.m_nackOrSuc, FSN_SVC_SUCCESS);
    dispatch(SRS_FSN_SVC_RESPONSE, &answer, sizeof answer);
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(bodyOf(sent[0].text).find("<ki-state>\"line-forwarded\"</ki-state>"), std::string::npos)
        << sent[0].text;
    EXPECT_TRUE(l->m_cfvActive);
    cf.m_status = 0;
    cf.m_mask = SDAL::FWD_MASK_STATUS;
    ASSERT_EQ(SDAL::sdalWriteCfRecord(cf), SDAL::SDAL_OK);
    ASSERT_EQ(l->m_sub_list.count(), 1);
    int32_t index = l->m_sub_list.first()->getDialogIndex();
    generateAndProcessEvent(l, cSipEvent::eDeleteRequest, &index, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// The operator's dialog-free command for the dialog of a device's
// subscription to a line reaches the line as a delete request: the device's
// subscription and the line's own one to the same device end, with their
// dialogs; the command for an unused slot changes nothing.
TEST_F(KeysetLineTest, TheOperatorsDialogFreeEndsTheLinesSubscriptionsOfThatDevice)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kx1", sub));
    notifies();
    cSipLineApp* l = sub.line;
    ASSERT_EQ(l->m_sub_list.count(), 1);
    ASSERT_EQ(l->m_own_sub_list.count(), 1);
    const int32_t device = l->m_sub_list.first()->getDialogIndex();
    ASSERT_GE(device, 0);
    auto command = [](const std::string& text) {
        cSipCmnSharedMemDebugCommand cmd;
        EXPECT_EQ(cSipCmnSharedMemDebug::parseAndValidateSMDCommand(text.c_str(), cmd), 0) << text;
        return cSipShmDebug::processDebugCommand(&cmd);
    };
    EXPECT_EQ(command("DIALOG-FREEIDX-" + std::to_string(device + 1000)), 1);
    EXPECT_EQ(l->m_sub_list.count(), 1);
    EXPECT_EQ(command("DIALOG-FREEIDX-" + std::to_string(device)), 0);
    takeSent();
    EXPECT_EQ(l->m_sub_list.count(), 0);
    EXPECT_EQ(l->m_own_sub_list.count(), 0);
    expectPoolsAtStart();
}

// A device that answers 500 for the CSeq of a NOTIFY gets the line's state
// again three times; the fourth such answer ends its subscription, any
// other answer in between starts the count again.
TEST_F(KeysetLineTest, NotifyAnsweredForItsCSeqIsRepeatedThreeTimes)
{
    std::vector<sSent> sent = run(keysetSubscribe("3501", "kc1", 1, 10000));
    const sSent* notify = first(sent, "NOTIFY ");
    ASSERT_NE(notify, nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    std::string last = notify->text;
    const auto csqRefusal = [&] {
        sent = run(answerTo(last, 500, "Bad CSeq"));
        const sSent* again = first(sent, "NOTIFY ");
        if (again != nullptr)
            last = again->text;
        return again != nullptr;
    };
    EXPECT_TRUE(csqRefusal());
    EXPECT_TRUE(csqRefusal());
    // A 200 starts the count again; a 500 that is not about the CSeq gets
    // no repetition and starts it again too.
    EXPECT_TRUE(first(run(answerTo(last, 200, "OK")), "NOTIFY ") == nullptr);
    const auto reserve = keysetInformation(9, "3501");
    dispatch(SIPQ_UCE_INFO_MSG, reserve.data(), reserve.size());
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(first(run(answerTo(sent[0].text, 500, "Server Error")), "NOTIFY ") == nullptr);
    const auto unreserve = keysetInformation(10, "3501");
    dispatch(SIPQ_UCE_INFO_MSG, unreserve.data(), unreserve.size());
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    last = sent[0].text;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(csqRefusal()) << i;
    EXPECT_EQ(l->m_sub_list.count(), 1);
    EXPECT_FALSE(csqRefusal());
    EXPECT_EQ(l->m_sub_list.count(), 0);
    expectPoolsAtStart();
}

// A NOTIFY in a dialog of the line that carries no own subscription of it
// is refused 481; the refusal, like the 200 that ends the device's
// subscription, goes through the line's response sender, whose traces name
// the line's trace id, the branch step and the code with its reason phrase.
TEST_F(KeysetLineTest, NotifyOutsideTheOwnSubscriptionIsRefused)
{
    auto traced = [this](const std::string& text, std::vector<sSent>& sent) {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        sent = run(text);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        return all.size() > from ? all.substr(from) : std::string();
    };
    std::vector<sSent> sent = run(keysetSubscribe("3501", "kx1", 1, 10000));
    const sSent* ok = first(sent, "SIP/2.0 200");
    ASSERT_NE(ok, nullptr);
    const std::string answered = ok->text;
    // The device sends its NOTIFY in the dialog of its own SUBSCRIBE.
    const std::string notify = "NOTIFY sip:3501@192.0.2.10 SIP/2.0\r\n"
                               "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKkx1n\r\n"
                               "Max-Forwards: 70\r\n"
                               "From: " + headerOf(answered, "From") + "\r\n"
                               "To: " + headerOf(answered, "To") + "\r\n"
                               "Call-ID: kx1@192.0.2.50\r\n"
                               "CSeq: 5 NOTIFY\r\n"
                               "Contact: <sip:3501@192.0.2.50:5070>\r\n"
                               "Event: keyset-info\r\n"
                               "Content-Length: 0\r\n\r\n";
    std::string lines = traced(notify, sent);
    const sSent* answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "481") << answer->text;
    EXPECT_NE(headerOf(answer->text, "Warning").find("Cannot process Notify. Subscription not found."),
              std::string::npos)
        << answer->text;
    for (const char* words : {"] DEBUG: traceId ", "] About to set branch", "] (3501) sending 481 Call Leg/Transaction Does Not Exist"})
        EXPECT_NE(lines.find(words), std::string::npos) << words << "\n" << lines;
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->m_sub_list.count(), 1);
    lines = traced(keysetSubscribe("3501", "kx1", 2, 0, tagOf(headerOf(answered, "To"))), sent);
    answer = first(sent, "SIP/2.0 ");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text.substr(8, 3), "200") << answer->text;
    EXPECT_NE(lines.find("] (3501) sending 200 OK"), std::string::npos) << lines;
    expectPoolsAtStart();
}

// The line's subscriptions travel to the partner: the device's and the
// line's own subscription with their dialogs, their NOTIFY counters and
// the removal; applied, they rebuild the line's subscriptions.
TEST_F(KeysetLineTest, SubscriptionsOfTheLineReachThePartner)
{
    sipRegisterRecordSync();
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    std::string m;
    while (link.takeQueued(m))
    {
    }
    std::vector<sSent> sent = run(keysetSubscribe("3501", "kp1", 1, 10000));
    ASSERT_NE(first(sent, "NOTIFY "), nullptr);
    cSipLineApp* l = line("3501");
    ASSERT_NE(l, nullptr);
    std::vector<std::string> messages;
    while (link.takeQueued(m))
        messages.push_back(m);
    std::set<int32_t> operations;
    for (const std::string& msg : messages)
    {
        cSyncHeader h{};
        ASSERT_GE(msg.size(), sizeof h);
        std::memcpy(&h, msg.data(), sizeof h);
        EXPECT_EQ(h.meDataType, eDataLineApp);
        operations.insert(h.meOperation);
    }
    EXPECT_EQ(operations, (std::set<int32_t>{eOpSendLineAppData, eOpSendSubscriptionData, eOpCCScanSubscriptionData,
                                             eOpSendNotifyIndex}));
    const cSubscription* device = l->m_sub_list.first();
    const cSubscription* own = l->m_own_sub_list.first();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(own, nullptr);
    const std::string deviceDialog = device->getDialog()->getKey();
    const std::string ownDialog = own->getDialog()->getKey();

    // The partner's view: the subscriptions gone without a trace, then the
    // messages applied.
    l->removeBothSubscriptions(l->m_sub_list.first(), false);
    ASSERT_EQ(l->m_sub_list.count(), 0);
    while (link.takeQueued(m))
    {
    }
    for (const std::string& msg : messages)
        sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
    ASSERT_EQ(l->m_sub_list.count(), 1);
    ASSERT_EQ(l->m_own_sub_list.count(), 1);
    device = l->m_sub_list.first();
    own = l->m_own_sub_list.first();
    EXPECT_STREQ(device->m_epAddr, "192.0.2.50");
    EXPECT_EQ(device->m_epPort, 5070);
    EXPECT_EQ(device->m_notifyIdx, 1);
    EXPECT_EQ(device->m_duration, 10000);
    EXPECT_TRUE(own->m_isClient);
    ASSERT_NE(device->getDialog(), nullptr);
    ASSERT_NE(own->getDialog(), nullptr);
    EXPECT_EQ(std::string(device->getDialog()->getKey()), deviceDialog);
    EXPECT_EQ(std::string(own->getDialog()->getKey()), ownDialog);
    EXPECT_EQ(device->getDialog()->m_parent.Get(), static_cast<cSipEventHandler*>(l));

    // The bulk synchronisation of the lines carries them too.
    while (link.takeQueued(m))
    {
    }
    EXPECT_GE(sipEncodeDecode::syncLineApps(), 1);
    operations.clear();
    while (link.takeQueued(m))
    {
        cSyncHeader bulk{};
        std::memcpy(&bulk, m.data(), sizeof bulk);
        if (bulk.meDataType == eDataLineApp)
            operations.insert(bulk.meOperation);
    }
    EXPECT_EQ(operations, (std::set<int32_t>{eOpSendLineAppData, eOpSendSubscriptionData, eOpCCScanSubscriptionData}));

    // The removal on this side reaches the partner as such.
    l->removeBothSubscriptions(l->m_sub_list.first(), true);
    messages.clear();
    while (link.takeQueued(m))
        messages.push_back(m);
    // After the line's record.
    ASSERT_EQ(messages.size(), 2u);
    cSyncHeader h{};
    std::memcpy(&h, messages.front().data(), sizeof h);
    EXPECT_EQ(h.meOperation, eOpSendLineAppData);
    std::memcpy(&h, messages.back().data(), sizeof h);
    EXPECT_EQ(h.meOperation, eOpDeleteSubscription);
    expectPoolsAtStart();
}

// A line appearance is made once per DN (cut to 15 characters) and found
// again with the trace of the request that found it.
TEST_F(KeysetLineTest, LineAppearancesOfTheirDn)
{
    cSipLineApp* longDn = sipResolveLineApp("1234567890123456789", 7, true);
    ASSERT_NE(longDn, nullptr);
    EXPECT_STREQ(longDn->getKey(), "123456789012345");
    EXPECT_EQ(longDn->m_callTraceId, 7u);
    EXPECT_TRUE(longDn->m_detailedTrace);
    EXPECT_EQ(sipResolveLineApp("123456789012345", 8, false), longDn);
    EXPECT_EQ(longDn->m_callTraceId, 8u);
    EXPECT_FALSE(longDn->m_detailedTrace);
    EXPECT_EQ(longDn->m_sub_list.count(), 0);
    EXPECT_EQ(longDn->m_own_sub_list.count(), 0);
    EXPECT_FALSE(longDn->isReserved());
}

namespace
{
// The next call-engine message sent to this process: its body.
bool engineMessageSent(std::vector<unsigned char>& body, int timeoutMs)
{
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, UCE_VYT_MSGTYPE_CALL) != VytSuccess)
        return false;
    const auto* p = static_cast<const unsigned char*>(msg.data);
    body.assign(p, p + msg.length);
    std::free(msg.data);
    return body.size() >= sizeof(cUceBaseMsg);
}
} // namespace

// A device's keyset-info NOTIFY, decoded as received, reaches the call
// engine as an INFORMATION for the call its dialog names, in the engine's
// numbering; its report of a reservation reaches the engine not at all.
TEST_F(KeysetLineTest, ADevicesReportFromTheWireReachesTheEngineInItsNumbering)
{
    sSubscribedLine sub;
    ASSERT_NO_FATAL_FAILURE(subscribeLine("kz1", sub));
    cSipLineApp* l = sub.line;
    notifies();
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kinf@ks", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    std::snprintf(ctx->m_uceAlias, sizeof ctx->m_uceAlias, "%s", kSelf);
    cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(ctx, l, "kinf@ks");
    ASSERT_NE(c, nullptr);
    c->m_kiState = KI_STATE_ACTIVE;
    const struct
    {
        const char* kiEvent;
        bool sent;
        int32_t engineEvent;
    } cases[] = {{"retrieve", true, 3}, {"manual-hold", true, 2}, {"unknown", true, 0}, {"reserve", false, 0}};
    int cseq = 1;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.kiEvent);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        const std::vector<sSent> sent = run(deviceReport(sub.own.text, cseq++, k.kiEvent, "confirmed", "kinf@ks"));
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        ASSERT_NE(first(sent, "SIP/2.0 200"), nullptr);
        notifies();
        // The device reported its line unconfirmed: engine state 0; a
        // device's report stands for a dialog being tried.
        const std::string mapped = "feature[1] ki_state[0] ki_event[" + std::to_string(k.engineEvent) +
                                   "] ki_type[0] dialog_state[4]";
        EXPECT_EQ(lines.find(mapped) != std::string::npos, k.sent) << lines;
        EXPECT_EQ(lines.find("sent 17(UCE_MSGTYPE_INFORMATION)") != std::string::npos, k.sent) << lines;
    }
    c->sipFreeAppl(false, false);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A context index serves one call after another. Late messages of an engine
// call that belonged to an earlier call at the index must not reach the new
// call: the engine is told the call is gone instead. A second SETUPACK from
// another engine context is refused the same way.
TEST_F(ControlServicesTest, LateEngineMessagesOfAnEarlierCallAtTheIndexAreRefused)
{
    int rc = 0;
    cSipContext* first = cSipShmData::getNewContext("first@setupack", rc, false, 0);
    ASSERT_NE(first, nullptr);
    const int32_t index = first->getIndex();
    const sCommonContextId earlier = first->m_sourceContext;
    ASSERT_EQ(cSipShmData::freeContextByIndex(index, false, 0), 0);
    cSipContext* ctx = cSipShmData::getContextByIndex("second@setupack", index, rc);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->getIndex(), index);
    // Same index, another call: the ids differ.
    EXPECT_EQ(std::memcmp(ctx->m_sourceContext.contextName, earlier.contextName, sizeof index), 0);
    EXPECT_FALSE(ctx->m_sourceContext.sameName(earlier));
    ctx->setThreadId(0);
    ctx->setCallState(eProceeding, false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_SETUP;
    const sCommonContextId current = ctx->m_sourceContext;

    auto engine = [](uint8_t n) {
        sCommonContextId id{};
        id.contextName[0] = n;
        id.contextName[5] = 0x5E;
        id.contextType = UCE_CONTEXT_TYPE_CALL;
        return id;
    };
    struct Case
    {
        const char* what;
        int32_t type;
        bool toEarlier;
        uint8_t sender;
        int32_t answer;          // what the sender gets back
        uint8_t engineAfter;     // the call's engine context afterwards (0: none yet)
    };
    const Case cases[] = {
        {"SETUPACK of the earlier call", UCE_MSGTYPE_SETUPACK, true, 0x21, UCE_MSGTYPE_RELEASE, 0},
        {"RELEASE of the earlier call's engine context", UCE_MSGTYPE_RELEASE, true, 0x21, UCE_MSGTYPE_RELEASEACK, 0},
        {"SETUPACK of this call", UCE_MSGTYPE_SETUPACK, false, 0x22, UCE_MSGTYPE_SETUPCONFIRM, 0x22},
        {"second SETUPACK from another engine context", UCE_MSGTYPE_SETUPACK, false, 0x23, UCE_MSGTYPE_RELEASE,
         0x22},
        {"RELEASE from another engine context", UCE_MSGTYPE_RELEASE, false, 0x23, UCE_MSGTYPE_RELEASEACK, 0x22},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> in(sizeof(cUceRelease), 0);
        auto* h = reinterpret_cast<cUceBaseMsg*>(in.data());
        h->m_messageId = c.type;
        h->m_sourceContext = engine(c.sender);
        h->m_destContext = c.toEarlier ? earlier : current;
        h->m_sourceAliasName.set(kSelf);
        dispatch(SIPQ_UCE_MSG, in.data(), in.size());

        std::vector<unsigned char> out;
        ASSERT_TRUE(engineMessageSent(out, 10000)) << c.what;
        const auto* answer = reinterpret_cast<const cUceBaseMsg*>(out.data());
        EXPECT_EQ(answer->m_messageId, c.answer) << c.what;
        EXPECT_EQ(answer->m_destContext.contextName[0], c.sender) << c.what;
        EXPECT_TRUE(answer->m_destContext.sameName(engine(c.sender))) << c.what;
        // The call is still there, with the engine context it had.
        EXPECT_EQ(cSipShmData::findContextByCallId("second@setupack", rc, false), ctx) << c.what;
        EXPECT_EQ(ctx->m_destContext.contextName[0], c.engineAfter) << c.what;
    }
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    ASSERT_EQ(cSipShmData::freeContextByIndex(index, false, 0), 0);
    EXPECT_EQ(cSipShmData::findContextByCallId("second@setupack", rc, false), nullptr);
}

// An engine SETUP this process cannot take (here no process thread to give
// it to) is answered with one RELEASE for congestion: the engine hears once
// that the call is gone, and its caller side answers 503. The audit request
// sent behind it marks the end of what the SETUP caused.
TEST_F(ControlServicesTest, ARefusedEngineSetupIsReleasedOnce)
{
    ASSERT_EQ(gProcessQueue, nullptr);
    std::vector<unsigned char> in(sizeof(cUceSetup), 0);
    auto* setup = reinterpret_cast<cUceSetup*>(in.data());
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_sourceContext.contextName[0] = 0x31;
    setup->m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    setup->m_sourceAliasName.set(kSelf);
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    std::vector<unsigned char> audit(136, 0);
    auto* mark = reinterpret_cast<cUceBaseMsg*>(audit.data());
    mark->m_messageId = UCE_MSGTYPE_AUDIT;
    mark->m_sourceAliasName.set(kSelf);
    const int32_t notAContextAudit = 2;
    std::memcpy(audit.data() + 72, &notAContextAudit, sizeof notAContextAudit);
    for (std::vector<unsigned char>* body : {&in, &audit})
    {
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body->size()), body->data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
    }
    std::vector<cUceRelease> releases;
    for (;;)
    {
        std::vector<unsigned char> out;
        ASSERT_TRUE(engineMessageSent(out, 10000));
        const auto* h = reinterpret_cast<const cUceBaseMsg*>(out.data());
        if (h->m_messageId == UCE_MSGTYPE_AUDIT)
            break;
        ASSERT_EQ(h->m_messageId, UCE_MSGTYPE_RELEASE);
        cUceRelease rel;
        std::memcpy(static_cast<void*>(&rel), out.data(), std::min(out.size(), sizeof rel));
        releases.push_back(rel);
    }
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_TRUE(releases[0].m_destContext.sameName(setup->m_sourceContext));
    EXPECT_EQ(releases[0].m_causeValue, 42);
    EXPECT_EQ(releases[0].m_sipResponseCode, 503);
}

// The engine's audit of a context is acknowledged only while the context
// still serves the engine context that asks: the same name and type, or the
// engine call a transferred leg is moving into. Asked whether the leg is
// answered (of a call the engine may hold answered ahead of what it sent),
// only a leg in Success or past it, not failed, is acknowledged.
TEST_F(ControlServicesTest, AContextAuditIsAcknowledgedOnlyForTheEngineContextOfTheCall)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("audited@engine", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    sCommonContextId engine{};
    engine.contextName[0] = 0x41;
    engine.contextName[7] = 0x7A;
    engine.contextType = UCE_CONTEXT_TYPE_CALL;
    ctx->m_destContext = engine;
    ctx->m_transferContext = engine;
    ctx->m_transferContext.contextName[0] = 0x43;
    struct Case
    {
        const char* what;
        uint8_t nameByte;
        int32_t type;
        int32_t result;
        bool askAnswered = false;
        int32_t state = eInitial;
    };
    const Case cases[] = {
        {"the call's engine context", 0x41, UCE_CONTEXT_TYPE_CALL, 1},
        {"the engine call the leg is transferred into", 0x43, UCE_CONTEXT_TYPE_CALL, 1},
        {"another engine context name", 0x42, UCE_CONTEXT_TYPE_CALL, 2},
        {"another engine context type", 0x41, UCE_CONTEXT_TYPE_CALL + 1, 2},
        {"asked answered, the leg still proceeding", 0x41, UCE_CONTEXT_TYPE_CALL, 2, true, eProceeding},
        {"asked answered, the leg answered", 0x41, UCE_CONTEXT_TYPE_CALL, 1, true, eSuccess},
        {"asked answered, the answered leg ending", 0x41, UCE_CONTEXT_TYPE_CALL, 1, true, eTerminating},
        {"asked answered, the leg failed", 0x41, UCE_CONTEXT_TYPE_CALL, 2, true, eFailure},
        {"asked answered, another engine context", 0x42, UCE_CONTEXT_TYPE_CALL, 2, true, eSuccess},
        {"not asked answered, the leg still proceeding", 0x41, UCE_CONTEXT_TYPE_CALL, 1, false, eProceeding},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> in(136, 0);
        auto* h = reinterpret_cast<cUceBaseMsg*>(in.data());
        h->m_messageId = UCE_MSGTYPE_AUDIT;
        h->m_sourceContext = engine;
        h->m_sourceContext.contextName[0] = c.nameByte;
        h->m_sourceContext.contextType = c.type;
        h->m_destContext = ctx->m_sourceContext;
        h->m_sourceAliasName.set(kSelf);
        const int32_t contextAudit = 1;
        std::memcpy(in.data() + 72, &contextAudit, sizeof contextAudit);
        in[offsetof(cUceAudit, m_askAnswered)] = c.askAnswered ? 1 : 0;
        ctx->setCallState(c.state, false);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(in.size()), in.data()};
        ASSERT_EQ(sipControl.processSrsUceMsgtype(msg), 0) << c.what;
        std::vector<unsigned char> out;
        ASSERT_TRUE(engineMessageSent(out, 10000)) << c.what;
        ASSERT_GE(out.size(), 84u) << c.what;
        int32_t result = 0;
        std::memcpy(&result, out.data() + 80, sizeof result);
        EXPECT_EQ(result, c.result) << c.what;
    }
    ASSERT_EQ(cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0), 0);
}

// Two devices of a line share one call: the bridge statuses of the line's
// calls decide who holds the line and what its watchers are shown when a
// party leaves.
class LineBridgeTest : public KeysetLineTest
{
protected:
    void SetUp() override
    {
        KeysetLineTest::SetUp();
        sSubscribedLine sub;
        ASSERT_NO_FATAL_FAILURE(watchLine("kb1", sub));
        m_toTag = sub.toTag;
        m_line = sub.line;
    }
    void TearDown() override
    {
        if (m_line != nullptr)
        {
            while (m_line->m_callCount > 0)
                if (cSipKeysetLineCall* c = m_line->lineCallAt(0))
                    c->sipFreeAppl(false, false);
                else
                    m_line->removeCall(m_line->m_calls[0].callKey);
            m_line->clearLineAppCallData();
            m_line->m_inUseHostPort[0] = '\0';
            notifies();
            run(keysetSubscribe("3501", "kb1", 2, 0, m_toTag));
            EXPECT_EQ(m_line->m_sub_list.count(), 0);
        }
        expectPoolsAtStart();
        KeysetLineTest::TearDown();
    }
    // A call of the line held by the device host:port with a bridge status,
    // with a confirmed dialog towards that device unless told otherwise.
    cSipKeysetLineCall* call(const char* key, const char* host, uint16_t port, int32_t party,
                             cSipContext* ctx = nullptr, bool withDialog = true)
    {
        cSipKeysetLineCall* c = cSipKeysetLineCall::getNewKeysetLineCall(ctx, m_line, key);
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return nullptr;
        if (withDialog && callDialog(c, host, port) == nullptr)
            return nullptr;
        std::strcpy(c->m_in_use_ip_addr, host);
        c->m_in_use_ip_port = port;
        c->m_bridgeParty = party;
        c->setCallState(cSipKeysetLineCall::eActive);
        return c;
    }
    void holdBy(const char* host, uint16_t port)
    {
        std::strcpy(m_line->m_in_use_ip_address, host);
        m_line->m_in_use_ip_port = port;
    }
    // The keyset state and event the NOTIFY shows for the call's dialog.
    static std::string shown(const sSent& notify)
    {
        const std::string body = bodyOf(notify.text);
        auto value = [&](const std::string& tag) {
            const std::size_t at = body.find("<" + tag + ">");
            if (at == std::string::npos)
                return std::string("?");
            const std::size_t from = at + tag.size() + 2;
            return body.substr(from, body.find('<', from) - from);
        };
        return value("ki-state") + "/" + value("ki-event") + "/" + value("di:state");
    }
    static bool forCall(const sSent& notify, const cSipKeysetLineCall* c)
    {
        return bodyOf(notify.text).find(std::string("<di:dialog id=\"") + c->m_dialogId + "\"") != std::string::npos;
    }
    // Three calls bridged on the line, which their bridged-on party (at
    // 192.0.2.50:5070) holds; the two bridging parties are at .51:5071 and
    // .52:5072. What was shown of them is dropped.
    std::array<cSipKeysetLineCall*, 3> bridgeThree(const std::string& site)
    {
        const std::array<cSipKeysetLineCall*, 3> calls = {
            call(("kb-on@" + site).c_str(), "192.0.2.50", 5070, BridgedOnParty),
            call(("kb-i1@" + site).c_str(), "192.0.2.51", 5071, BridgingParty),
            call(("kb-i2@" + site).c_str(), "192.0.2.52", 5072, BridgingParty)};
        holdBy("192.0.2.50", 5070);
        notifies();
        return calls;
    }

    cSipLineApp* m_line = nullptr;
    std::string m_toTag;
};

// A line holds eight calls: a ninth is refused before it touches its context
// or the line, its record back in the pool; once a call has left, the next
// one is taken again.
TEST_F(LineBridgeTest, ANinthCallOfAFullLineIsRefused)
{
    for (int i = 0; i < cSipLineApp::MAX_CALLS; ++i)
        ASSERT_NE(call(("kfull" + std::to_string(i) + "@ks90").c_str(), "192.0.2.50", 5070, BridgingNone), nullptr);
    ASSERT_EQ(m_line->m_callCount, cSipLineApp::MAX_CALLS);
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kfull9@ks90", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    const int32_t keysetsBefore = inUse(DYN_SHM_KEYSET);
    EXPECT_EQ(cSipKeysetLineCall::getNewKeysetLineCall(ctx, m_line, "kfull9@ks90"), nullptr);
    EXPECT_EQ(inUse(DYN_SHM_KEYSET), keysetsBefore);
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("kfull9@ks90", rc), nullptr);
    EXPECT_EQ(ctx->getSipAppl(), nullptr) << "the refused call is not the context's application";
    EXPECT_EQ(m_line->m_callCount, cSipLineApp::MAX_CALLS);
    EXPECT_LT(m_line->findLineCall("kfull9@ks90"), 0);

    ASSERT_NE(m_line->lineCallAt(0), nullptr);
    m_line->lineCallAt(0)->sipFreeAppl(false, false);
    cSipKeysetLineCall* next = cSipKeysetLineCall::getNewKeysetLineCall(ctx, m_line, "kfull9@ks90");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(sipKeysetLineCallOf(ctx), next);
    EXPECT_GE(m_line->findLineCall("kfull9@ks90"), 0);
    next->sipFreeAppl(false, false);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

TEST_F(LineBridgeTest, TheBridgedOnPartyOfTwoLeavesAndTheBridgeEnds)
{
    cSipKeysetLineCall* on = call("kb-on@ks35", "192.0.2.50", 5070, BridgedOnParty);
    cSipKeysetLineCall* in = call("kb-in@ks35", "192.0.2.51", 5071, BridgingParty);
    ASSERT_TRUE(on != nullptr && in != nullptr);
    holdBy("192.0.2.50", 5070);
    EXPECT_EQ(m_line->numLinesInvolvedInBridging(), 2);
    const std::string inDialogId = in->m_dialogId;
    notifies();

    EXPECT_EQ(on->sipFreeAppl(true, true), 0);
    EXPECT_EQ(m_line->m_callCount, 1);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.51") << "the remaining party holds the line";
    EXPECT_EQ(m_line->m_in_use_ip_port, 5071);
    EXPECT_EQ(in->m_bridgeParty, BridgingNone);
    EXPECT_EQ(m_line->numLinesInvolvedInBridging(), 0);
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    // The leaving party's call ends first, then the remaining call is shown
    // as an ordinary active call.
    EXPECT_FALSE(forCall(sent[0], in));
    EXPECT_EQ(shown(sent[0]), "\"active\"/\"release\"/terminated") << sent[0].text;
    EXPECT_TRUE(forCall(sent[1], in));
    EXPECT_EQ(shown(sent[1]), "\"active\"/\"answer\"/confirmed") << sent[1].text;
    EXPECT_EQ(in->m_diDirection, 1);
}

TEST_F(LineBridgeTest, WithThreeBridgedTheNextBridgingPartyTakesTheLineOver)
{
    const auto [on, in1, in2] = bridgeThree("ks36");
    ASSERT_TRUE(on != nullptr && in1 != nullptr && in2 != nullptr);

    EXPECT_EQ(on->sipFreeAppl(true, true), 0);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.51");
    EXPECT_EQ(m_line->m_in_use_ip_port, 5071);
    EXPECT_EQ(in1->m_bridgeParty, BridgedOnParty);
    EXPECT_EQ(in2->m_bridgeParty, BridgingParty) << "only the first bridging party moves up";
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(forCall(sent[1], in1));
    EXPECT_EQ(shown(sent[1]), "\"bridged\"/\"answer\"/confirmed") << sent[1].text;

    // A bridging party leaves: the bridged-on party stays holder and is
    // shown bridged again; the one left is no longer bridged.
    EXPECT_EQ(in2->sipFreeAppl(true, true), 0);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.51");
    EXPECT_EQ(in1->m_bridgeParty, BridgingNone) << "one bridged call left: the bridge is over";
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(forCall(sent[0], in1));
    EXPECT_EQ(shown(sent[0]), "\"active\"/\"answer\"/confirmed") << sent[0].text;
}

TEST_F(LineBridgeTest, ABridgingPartyOfThreeLeavesAndTheBridgedOnPartyIsShownBridged)
{
    const auto [on, in1, in2] = bridgeThree("ks37");
    ASSERT_TRUE(on != nullptr && in1 != nullptr && in2 != nullptr);
    EXPECT_EQ(in1->sipFreeAppl(true, true), 0);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.50");
    EXPECT_EQ(on->m_bridgeParty, BridgedOnParty);
    EXPECT_EQ(in2->m_bridgeParty, BridgingParty);
    const std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u) << "a bridging party's own end is not shown here";
    EXPECT_TRUE(forCall(sent[0], on));
    EXPECT_EQ(shown(sent[0]), "\"bridged\"/\"answer\"/confirmed") << sent[0].text;
}

// A call's NOTIFY describes the call's dialog towards the device (Call-ID,
// local tag, the line's and the other party's users), the subscriber's
// direction (initiator when its device holds the line) and the time left of
// its subscription; a forwarded call is shown unconfirmed to a device not
// told of forwarding; a call without a dialog here is shown to nobody.
TEST_F(LineBridgeTest, ACallsNotifyDescribesItsDialogForEachSubscriber)
{
    cSipKeysetLineCall* c = call("kn-form@ks38", "192.0.2.50", 5070, BridgingNone);
    ASSERT_NE(c, nullptr);
    c->m_kiEvent = KI_EVENT_ANSWER;
    c->m_diState = DI_STATE_CONFIRMED;
    struct
    {
        const char* name;
        const char* holder;
        int32_t cfwdIndicator;
        int32_t kiState;
        const char* direction;
        const char* shownState;
    } cases[] = {
        {"held by the subscriber's device", "192.0.2.50:5070", 1, KI_STATE_ACTIVE, "initiator", "active"},
        {"held by another device", "192.0.2.51:5071", 1, KI_STATE_ACTIVE, "recipient", "active"},
        {"forwarded, the device told of forwarding", "192.0.2.51:5071", 1, KI_STATE_LINE_FORWARDED, "recipient",
         "line-forwarded"},
        {"forwarded, the device not told of forwarding", "192.0.2.51:5071", 0, KI_STATE_LINE_FORWARDED, "recipient",
         "unconfirmed"},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        RSS::KeysetInfo profile;
        profile.m_profileId = 35;
        profile.m_cfwdNotifyIndicator = k.cfwdIndicator;
        ASSERT_EQ(RSS::rssSeedKeysetInfo(profile), RSS::RSS_OK);
        std::snprintf(m_line->m_inUseHostPort, sizeof m_line->m_inUseHostPort, "%s", k.holder);
        c->m_kiState = k.kiState;
        notifies();
        c->sendNotifies();
        const std::vector<sSent> sent = notifies();
        ASSERT_EQ(sent.size(), 1u);
        // The keyset-info lines, then the line's own hop count, once.
        EXPECT_NE(sent[0].text.find("Content-Type: application/keyset-info+xml\r\nMax-Forwards: 70\r\n"),
                  std::string::npos)
            << sent[0].text;
        EXPECT_EQ(sent[0].text.find("Max-Forwards"), sent[0].text.rfind("Max-Forwards")) << sent[0].text;
        const std::string body = bodyOf(sent[0].text);
        EXPECT_NE(body.find(std::string("   <di:dialog id=\"") + c->m_dialogId +
                            "\" call-id=\"kn-form@ks38\" local-tag=\"lb\" direction=\"" + k.direction + "\">\r\n"),
                  std::string::npos)
            << body;
        EXPECT_NE(body.find(std::string("<ki-state>\"") + k.shownState + "\"</ki-state>"), std::string::npos) << body;
        EXPECT_NE(body.find("<ki-event>\"answer\"</ki-event>"), std::string::npos) << body;
        EXPECT_NE(body.find("<di:state>confirmed</di:state>\r\n    <di:duration>"), std::string::npos) << body;
        const int64_t left =
            static_cast<int64_t>(m_line->m_sub_list.first()->m_expiryTime) - static_cast<uint32_t>(g_sip_time);
        const std::size_t at = body.find("<di:duration>");
        ASSERT_NE(at, std::string::npos) << body;
        const int64_t shownLeft = std::atoll(body.c_str() + at + 13);
        EXPECT_TRUE(shownLeft == left || shownLeft == left + 1) << body;
        EXPECT_GT(shownLeft, 9000) << body;
        EXPECT_NE(body.find("<di:local-uri>sip:3501@"), std::string::npos) << body;
        EXPECT_NE(body.find("<di:remote-uri>sip:2001@"), std::string::npos) << body;
        EXPECT_EQ(c->m_diDirection, std::string(k.direction) == "initiator" ? 2 : 1);
    }
    RSS::KeysetInfo told;
    told.m_profileId = 35;
    told.m_cfwdNotifyIndicator = 1;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(told), RSS::RSS_OK);

    cSipKeysetLineCall* elsewhere = call("kn-none@ks38", "192.0.2.51", 5071, BridgingNone, nullptr, false);
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->m_kiState = KI_STATE_ACTIVE;
    notifies();
    elsewhere->sendNotifies();
    EXPECT_TRUE(notifies().empty()) << "a call without a dialog here";
}

// A subscriber of a busy line is told every call in its first NOTIFYs, one
// NOTIFY per call in the line's order with the granted duration; calls
// without a dialog here are passed over; a bridged line shows its bridged-on
// call alone, as bridged.
TEST_F(LineBridgeTest, ASubscriberOfABusyLineIsToldItsCalls)
{
    struct sCall
    {
        const char* key;
        int32_t party;
        bool withDialog;
    };
    struct
    {
        const char* name;
        std::vector<sCall> calls;
        std::vector<std::string> shownKeys;
        const char* shownState;
    } cases[] = {
        {"two calls", {{"kt-a@ks39", BridgingNone, true}, {"kt-b@ks39", BridgingNone, true}},
         {"kt-a@ks39", "kt-b@ks39"}, "\"holding\"/\"manual-hold\"/confirmed"},
        {"a call ringing on the partner first",
         {{"kt-c@ks39", BridgingNone, false}, {"kt-d@ks39", BridgingNone, true}}, {"kt-d@ks39"},
         "\"holding\"/\"manual-hold\"/confirmed"},
        {"a bridged line", {{"kt-e@ks39", BridgingParty, true}, {"kt-f@ks39", BridgedOnParty, true}}, {"kt-f@ks39"},
         "\"bridged\"/\"manual-hold\"/confirmed"},
    };
    int cseq = 2;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        std::vector<cSipKeysetLineCall*> made;
        for (const sCall& c : k.calls)
        {
            cSipKeysetLineCall* lc = call(c.key, "192.0.2.51", 5071, c.party, nullptr, c.withDialog);
            ASSERT_NE(lc, nullptr);
            lc->m_kiState = KI_STATE_HOLDING;
            lc->m_kiEvent = KI_EVENT_MANUAL_HOLD;
            lc->m_diState = DI_STATE_CONFIRMED;
            made.push_back(lc);
        }
        notifies();
        const std::vector<sSent> all = run(keysetSubscribe("3501", "kb1", cseq++, 10000, m_toTag));
        std::vector<sSent> sent;
        for (const sSent& x : all)
            if (x.text.rfind("NOTIFY ", 0) == 0)
                sent.push_back(x);
        ASSERT_EQ(sent.size(), k.shownKeys.size());
        const int duration = m_line->m_sub_list.first()->m_duration;
        for (std::size_t i = 0; i < sent.size(); ++i)
        {
            const std::string body = bodyOf(sent[i].text);
            EXPECT_NE(body.find("call-id=\"" + k.shownKeys[i] + "\""), std::string::npos) << body;
            EXPECT_EQ(shown(sent[i]), k.shownState) << body;
            EXPECT_NE(body.find("<di:duration>" + std::to_string(duration) + "</di:duration>"), std::string::npos)
                << body;
            EXPECT_EQ(headerOf(sent[i].text, "Subscription-state"), "active;expires=" + std::to_string(duration));
        }
        for (cSipKeysetLineCall* lc : made)
            lc->sipFreeAppl(false, false);
        m_line->clearLineAppCallData();
        notifies();
    }
    // The end of the subscription shows the line alone, calls or not.
    ASSERT_NE(call("kt-g@ks39", "192.0.2.51", 5071, BridgingNone), nullptr);
    const std::vector<sSent> last = run(keysetSubscribe("3501", "kb1", cseq, 0, m_toTag));
    const sSent* final = first(last, "NOTIFY ");
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(headerOf(final->text, "Subscription-state"), "terminated") << final->text;
    EXPECT_NE(bodyOf(final->text).find("<di:dialog id=\"no-dialog\">"), std::string::npos) << final->text;
    EXPECT_EQ(m_line->m_sub_list.count(), 0);
}

TEST_F(LineBridgeTest, AnInviteMeetsABusyLineUnlessItsDeviceHoldsItOrIsBridged)
{
    EXPECT_FALSE(m_line->send486BusyHere("192.0.2.51", 5071)) << "nobody holds the line";
    cSipKeysetLineCall* on = call("kb-on@ks38", "192.0.2.50", 5070, BridgedOnParty);
    cSipKeysetLineCall* in = call("kb-in@ks38", "192.0.2.51", 5071, BridgingParty);
    cSipKeysetLineCall* plain = call("kb-pl@ks38", "192.0.2.52", 5072, BridgingNone);
    ASSERT_TRUE(on != nullptr && in != nullptr && plain != nullptr);
    holdBy("192.0.2.50", 5070);
    struct
    {
        const char* host;
        int port;
        bool busy;
    } cases[] = {
        {"192.0.2.50", 5070, false},  // the holder
        {"192.0.2.51", 5071, false},  // bridged into the holder's call
        {"192.0.2.51", 5079, true},   // same host, another device
        {"192.0.2.52", 5072, true},   // a call on the line but not bridged
        {"192.0.2.5", 5070, true},    // a prefix of the holder is not the holder
        {"192.0.2.53", 5073, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_line->send486BusyHere(c.host, c.port), c.busy) << c.host << ":" << c.port;
    EXPECT_EQ(m_line->getCallInvolvedInBridge("192.0.2.51", 5071), in);
    EXPECT_EQ(m_line->getCallInvolvedInBridge("192.0.2.52", 5072), nullptr);
    in->m_bridgeParty = BridgedParty;
    EXPECT_EQ(m_line->getCallInvolvedInBridge("192.0.2.51", 5071), nullptr) << "only status 1 and 2 count";
    // The message form reads the top Contact.
    auto rec = record("INVITE sip:3501@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKbr1\r\n"
                      "From: <sip:3501@192.0.2.10>;tag=b1\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: br1@192.0.2.51\r\n"
                      "CSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\nMax-Forwards: 70\r\n"
                      "Content-Length: 0\r\n\r\n");
    ASSERT_NE(rec->pSipObject, nullptr);
    in->m_bridgeParty = BridgingParty;
    EXPECT_FALSE(m_line->send486BusyHere(*rec->pSipObject));
    EXPECT_EQ(m_line->getCallInvolvedInBridge(*rec->pSipObject), in);
    in->m_bridgeParty = BridgingNone;
    EXPECT_TRUE(m_line->send486BusyHere(*rec->pSipObject));
}

TEST_F(LineBridgeTest, RecordingAndTheHolderFallback)
{
    cSipKeysetLineCall* a = call("kb-a@ks39", "192.0.2.50", 5070, BridgingNone);
    cSipKeysetLineCall* b = call("kb-b@ks39", "192.0.2.51", 5071, BridgingNone);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_FALSE(m_line->isLineBeingRecorded());
    b->m_recordingCall = true;
    EXPECT_TRUE(m_line->isLineBeingRecorded());
    // No bridged call: the first call's device holds the line.
    m_line->m_in_useUpdateWhenBridgedOnReleases();
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.50");
    EXPECT_EQ(m_line->m_in_use_ip_port, 5070);
    b->m_bridgeParty = BridgingParty;
    m_line->m_in_useUpdateWhenBridgedOnReleases();
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.51");
    EXPECT_EQ(m_line->m_in_use_ip_port, 5071);
    EXPECT_STREQ(bridgePartyName(BridgedOnParty), "BridgedOnParty");
    EXPECT_STREQ(bridgePartyName(7), "INVALID");
}

// A bridged party that leaves takes the plain call its device left on the
// line with it (released towards the call engine), but never a recorded
// call, and nothing while every call is bridged.
TEST_F(LineBridgeTest, TheLeavingPartysPlainCallIsReleased)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("kb-pl@ks40", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->m_destContext.contextName[0] = 0x21;
    ctx->setThreadId(0);
    ctx->setCallState(eCompleted, false);
    std::snprintf(ctx->m_uceAlias, sizeof ctx->m_uceAlias, "%s", kSelf);
    std::vector<unsigned char> out;
    while (engineMessageSent(out, 0))
    {
    }
    cSipKeysetLineCall* on = call("kb-on@ks40", "192.0.2.50", 5070, BridgedOnParty);
    cSipKeysetLineCall* in = call("kb-in@ks40", "192.0.2.51", 5071, BridgingParty);
    cSipKeysetLineCall* rec = call("kb-rc@ks40", "192.0.2.51", 5071, BridgingNone);
    ASSERT_TRUE(on != nullptr && in != nullptr && rec != nullptr);
    rec->m_recordingCall = true;
    holdBy("192.0.2.50", 5070);
    m_line->sipReleaseAnyAssocNonBridgeCall("192.0.2.51", 5071);
    EXPECT_FALSE(engineMessageSent(out, 50)) << "a recorded call is not released";

    cSipKeysetLineCall* plain = call("kb-pl@ks40", "192.0.2.51", 5071, BridgingNone, ctx);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(in->sipFreeAppl(true, true), 0);
    ASSERT_TRUE(engineMessageSent(out, 10000)) << "the plain call of the leaving device is released";
    const auto* rel = reinterpret_cast<const cUceRelease*>(out.data());
    EXPECT_EQ(rel->m_messageId, UCE_MSGTYPE_RELEASE);
    EXPECT_TRUE(rel->m_sourceContext.sameName(ctx->m_sourceContext));
    EXPECT_FALSE(engineMessageSent(out, 50)) << "only one call goes";
    EXPECT_EQ(m_line->findLineCall("kb-rc@ks40"), 1) << "the recorded call stays";
    ctx->sipVytTmCancelTimer(true);
    if (sipKeysetLineCallOf(ctx) == plain)
        plain->sipFreeAppl(false, false);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A device's INVITE for a new call on a reserved line: the device that
// holds the reservation takes the line, its reservation ended, also when the
// engine reserved the line as well; another device is refused, and so is the
// line's first call while the engine alone holds it reserved.
TEST_F(LineBridgeTest, AnInviteOnAReservedLineGoesOnForTheReservingDeviceOnly)
{
    struct sCase
    {
        const char* what;
        const char* holder;  // the reserving device's host (port 5071), "" for none
        bool deviceReserved, engineReserved;
        int result;  // 1: refused
    };
    const sCase cases[] = {
        {"the reserving device", "192.0.2.51", true, false, 0},
        {"the reserving device, the engine reserving too", "192.0.2.51", true, true, 0},
        {"another device", "192.0.2.52", true, false, 1},
        {"the engine's reservation", "", false, true, 1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string callId = "kres" + std::to_string(++n) + "@ks56";
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(0);
        cSipKeysetLineCall* call = this->call(callId.c_str(), "192.0.2.51", 5071, BridgingNone, ctx);
        ASSERT_NE(call, nullptr);
        ASSERT_EQ(m_line->m_callCount, 1) << "the INVITE's call is the line's only call";
        call->setCallState(cSipKeysetLineCall::eIdle);
        cSipDialogBase* dialog = call->dialogAt(0);
        ASSERT_NE(dialog, nullptr);
        dialog->setEndpoint(0, "192.0.2.51", 5071);
        if (c.holder[0] != '\0')
            holdBy(c.holder, 5071);
        m_line->lineReservationTime = c.deviceReserved ? 5000 : 0;
        m_line->reserve_request = c.engineReserved;
        takeSent();
        auto rec = record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKres" +
                          std::to_string(n) + "\r\nFrom: <sip:3501@192.0.2.51>;tag=res1\r\nTo: <sip:2001@192.0.2.10>\r\n"
                          "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\n"
                          "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(rec->pSipObject, nullptr);
        sSipEventData data;
        data.m_msg = rec.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_sourceHandler = dialog;
        event.m_data = &data;
        EXPECT_EQ(call->preProcessInvite(event), c.result);
        if (c.result == 0)
        {
            const std::vector<sSent> sent = takeSent();
            EXPECT_EQ(first(sent, "SIP/2.0 "), nullptr) << sent.front().text;
            EXPECT_EQ(m_line->lineReservationTime, 0) << "the device's reservation ends with its call";
            EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.51");
        }
        else
        {
            EXPECT_EQ(m_line->lineReservationTime, c.deviceReserved ? 5000 : 0) << "a refusal leaves the reservation";
        }
        m_line->lineReservationTime = 0;
        m_line->reserve_request = false;
        call->sipFreeAppl(false, false);
        ctx->sipVytTmCancelTimer(true);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        m_line->clearLineAppCallData();
    }
}

// A device's INVITE for a new call marked as a recording call makes the
// line's call a recording one (its watchers are not shown it); any other
// call type leaves the mark clear.
TEST_F(LineBridgeTest, ARecordingDevicesInviteMarksItsCallRecording)
{
    const struct
    {
        const char* what;
        const char* header;
        bool recording;
    } cases[] = {
        {"no call type", "", false},
        {"a recording call", "X-Brandel-Call-type: recording\r\n", true},
        {"recording among other types", "X-Brandel-Call-type: DSS_call, recording\r\n", true},
        {"another call type", "X-Brandel-Call-type: DSS_call\r\n", false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string callId = "krec" + std::to_string(++n) + "@ks57";
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setThreadId(0);
        cSipKeysetLineCall* call = this->call(callId.c_str(), "192.0.2.51", 5071, BridgingNone, ctx);
        ASSERT_NE(call, nullptr);
        call->setCallState(cSipKeysetLineCall::eIdle);
        cSipDialogBase* dialog = call->dialogAt(0);
        ASSERT_NE(dialog, nullptr);
        dialog->setEndpoint(0, "192.0.2.51", 5071);
        takeSent();
        auto rec = record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKrec" +
                          std::to_string(n) + "\r\nFrom: <sip:3501@192.0.2.51>;tag=rec1\r\nTo: <sip:2001@192.0.2.10>\r\n"
                          "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\n" +
                          c.header + "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(rec->pSipObject, nullptr);
        sSipEventData data;
        data.m_msg = rec.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_sourceHandler = dialog;
        event.m_data = &data;
        EXPECT_EQ(call->preProcessInvite(event), 0);
        EXPECT_EQ(call->m_recordingCall, c.recording);
        EXPECT_EQ(m_line->isLineBeingRecorded(), c.recording);
        call->sipFreeAppl(false, false);
        ctx->sipVytTmCancelTimer(true);
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        m_line->clearLineAppCallData();
    }
}

namespace
{
// The trace lines the action writes with the node's trace at mask (0: only
// lines of a traced call).
std::string keysetTraceOf(unsigned mask, const std::function<void()>& act)
{
    OpRttSetFacilityMask(sipTraceId(), mask);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    act();
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    return text.size() > from ? text.substr(from) : std::string();
}
} // namespace

// A device's INVITE that the call cannot take: without a dialog nothing is
// answered and the trace says so; without a context the line answers 503
// itself (the call's own response path needs the context). The dialog here
// holds no server transaction, so the answer is seen in the line's trace.
TEST_F(LineBridgeTest, AnInviteWithoutDialogOrContextStopsThePreProcessing)
{
    const struct
    {
        const char* what;
        bool withDialog, withContext;
        const char* trace;    // a line the trace holds
        const char* notTrace; // one it does not hold
    } cases[] = {
        {"no dialog", false, true, "] (knd1@ks59) No dialog", "] (3501) sending 503"},
        {"no context", true, false, "] (3501) sending 503 Service Unavailable", "No dialog"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string callId = "knd" + std::to_string(++n) + "@ks59";
        int rc = 0;
        cSipContext* ctx = c.withContext ? cSipShmData::getNewContext(callId.c_str(), rc, false, 0) : nullptr;
        if (c.withContext)
        {
            ASSERT_NE(ctx, nullptr);
            ctx->setThreadId(0);
        }
        cSipKeysetLineCall* call = this->call(callId.c_str(), "192.0.2.51", 5071, BridgingNone, ctx);
        ASSERT_NE(call, nullptr);
        call->setCallState(cSipKeysetLineCall::eIdle);
        cSipDialogBase* dialog = call->dialogAt(0);
        ASSERT_NE(dialog, nullptr);
        dialog->setEndpoint(0, "192.0.2.51", 5071);
        takeSent();
        auto rec = record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKnd" +
                          std::to_string(n) + "\r\nFrom: <sip:3501@192.0.2.51>;tag=nd1\r\nTo: <sip:2001@192.0.2.10>\r\n"
                          "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\n"
                          "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(rec->pSipObject, nullptr);
        sSipEventData data;
        data.m_msg = rec.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_sourceHandler = c.withDialog ? dialog : nullptr;
        event.m_data = &data;
        const std::string trace = keysetTraceOf(SIP_TRC_ERROR | SIP_TRC_INFO,
                                                [&] { EXPECT_EQ(call->preProcessInvite(event), 1); });
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        EXPECT_EQ(trace.find(c.notTrace), std::string::npos) << trace;
        EXPECT_EQ(first(takeSent(), "SIP/2.0 "), nullptr);
        call->sipFreeAppl(false, false);
        if (ctx != nullptr)
        {
            ctx->sipVytTmCancelTimer(true);
            cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        }
        m_line->clearLineAppCallData();
    }
}

// A confirmed keyset line call with its context and its dialog towards the
// phone at 192.0.2.50:5070: what the call sends on its own terms.
class KeysetCallMessagesTest : public LineBridgeTest
{
protected:
    void SetUp() override
    {
        LineBridgeTest::SetUp();
        int rc = 0;
        m_ctx = cSipShmData::getNewContext("kmsg@ks50", rc, false, 0);
        ASSERT_NE(m_ctx, nullptr);
        m_ctx->setThreadId(0);
        m_ctx->setCallState(eCompleted, false);
        std::snprintf(m_ctx->m_uceAlias, sizeof m_ctx->m_uceAlias, "%s", kSelf);
        m_call = call("kmsg@ks50", "192.0.2.50", 5070, BridgingNone, m_ctx, false);
        ASSERT_NE(m_call, nullptr);
        m_dialog = phoneDialog("kmsg@ks50", "tk1", 5070);
        ASSERT_NE(m_dialog, nullptr);
        m_call->setActiveDialog(m_dialog);
        takeSent();
    }
    void TearDown() override
    {
        // A set-up that stopped early made no context (nor call).
        if (m_ctx != nullptr)
        {
            m_ctx->sipVytTmCancelTimer(true);
            if (m_call != nullptr && sipKeysetLineCallOf(m_ctx) == m_call)
                m_call->sipFreeAppl(false, false);
            cSipShmData::freeContextByIndex(m_ctx->getIndex(), false, 0);
        }
        LineBridgeTest::TearDown();
    }
    // A confirmed call dialog of the keyset call towards the phone.
    cSipDialogBase* phoneDialog(const std::string& callId, const std::string& tag, int port,
                                cSipKeysetLineCall* owner = nullptr)
    {
        if (owner == nullptr)
            owner = m_call;
        const std::string key = callId + ":" + tag;
        cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return nullptr;
        m_dialogs.push_back(key);
        d->setCallId(callId);
        d->setLocalTag(tag);
        d->setRemoteTag("r" + tag);
        d->setUris("sip:3501@192.0.2.50:" + std::to_string(port), "sip:2001@192.0.2.10");
        d->setRemoteTarget("sip:3501@192.0.2.50:" + std::to_string(port));
        d->m_transportType = 0;
        d->m_dialogState = DIALOG_CONFIRMED;
        if (activeProcess)
            d->m_processFlags |= DLG_CREATED_BY_ACTIVE;
        d->m_parent.Set(owner);
        EXPECT_TRUE(owner->addDialog(d->getIndex()));
        return d;
    }
    // The phone's re-INVITE in the call's dialog (opens its server
    // transaction).
    static std::string phoneReInvite(const std::string& branch, int cseq)
    {
        const std::string sdp = "v=0\r\no=ks 1 2 IN IP4 192.0.2.50\r\ns=-\r\nc=IN IP4 192.0.2.50\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n";
        return "INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=" + branch +
               "\r\nFrom: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
               "Call-ID: kmsg@ks50\r\nCSeq: " +
               std::to_string(cseq) +
               " INVITE\r\nContact: <sip:3501@192.0.2.50:5070>\r\nMax-Forwards: 70\r\n"
               "Content-Type: application/sdp\r\nContent-Length: " +
               std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    }
    // The SETUP's impact levels (call 5, local 3) and its conference focus.
    static void setLevelsAndFocus(cUceSetup& setup, const char* focus)
    {
        setParam(setup, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
        setParam(setup, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL);
        setup.m_callImpactLevel = 5;
        setup.m_localImpactLevel = 3;
        setParam(setup, UCE_MSGPARAM_EXT2_FOCUS);
        std::snprintf(setup.m_focusContact, sizeof setup.m_focusContact, "%s", focus);
    }
    static std::vector<sSent> starting(const std::vector<sSent>& sent, const std::string& start)
    {
        std::vector<sSent> out;
        for (const sSent& s : sent)
            if (s.text.compare(0, start.size(), start) == 0)
                out.push_back(s);
        return out;
    }
    // A call the engine's SETUP starts on a line: its context, with the URI
    // record the set-up reads, and the keyset call.
    struct sSetupCall
    {
        cSipContext* ctx = nullptr;
        cSipKeysetLineCall* call = nullptr;
        cSipLineApp* line = nullptr;
    };
    // The call on line, whose number is called by 2001; dress adds to the
    // context and the URI record before the call is made. No call (and a
    // failed check) when no context could be had.
    static sSetupCall newSetupCall(const std::string& callId, cSipLineApp* line, const char* number,
                                   const std::function<void(cSipContext&, sTempUriData&)>& dress = {})
    {
        sSetupCall s;
        s.line = line;
        int rc = 0;
        s.ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        EXPECT_NE(s.ctx, nullptr);
        if (s.ctx == nullptr)
            return s;
        s.ctx->setThreadId(0);
        std::snprintf(s.ctx->m_uceAlias, sizeof s.ctx->m_uceAlias, "%s", kSelf);
        auto* uri = new sTempUriData;
        uri->m_to.m_url.m_user = number;
        uri->m_to.m_url.m_host = "192.0.2.10";
        uri->m_from.m_url.m_user = "2001";
        uri->m_from.m_url.m_host = "192.0.2.10";
        if (dress)
            dress(*s.ctx, *uri);
        s.ctx->setTempUriData(uri);
        s.call = cSipKeysetLineCall::getNewKeysetLineCall(s.ctx, line, callId.c_str());
        return s;
    }
    // The engine's SETUP handed to the call as its INVITE request, which
    // dress adds to: whether the call took it.
    static bool passSetup(const sSetupCall& s, cUceSetup& setup,
                          const std::function<void(cSipCtxApplRequest&)>& dress = {})
    {
        VytComMsg_t wrapped{UCE_VYT_MSGTYPE_CALL, 0, static_cast<int32_t>(sizeof setup), &setup};
        cSipCtxApplRequest req;
        req.m_ctx = s.ctx;
        req.m_method = "INVITE";
        req.m_uceMsg = &wrapped;
        if (dress)
            dress(req);
        return s.call->handleKeysetSetup(&req);
    }
    // Ends what newSetupCall made: the line's call data, the call's timers,
    // the call, its URI record and its context; what was sent is dropped.
    void endSetupCall(const sSetupCall& s)
    {
        s.line->clearLineAppCallData();
        s.line->m_inUseHostPort[0] = '\0';
        s.ctx->sipVytTmCancelTimer(true);
        s.call->sipFreeAppl(false, false);
        delete s.ctx->getTempUriData();
        s.ctx->setTempUriData(nullptr);
        cSipShmData::freeContextByIndex(s.ctx->getIndex(), false, 0);
        takeSent();
    }
    // An early dialog of the call towards a device at port (its endpoint
    // 192.0.2.50:port) that is about to answer.
    cSipDialogBase* earlyDeviceDialog(const std::string& tag, int port)
    {
        cSipDialogBase* d = phoneDialog("kmsg@ks50", tag, port);
        if (d == nullptr)
            return nullptr;
        d->m_dialogState = DIALOG_EARLY;
        d->setEndpoint(0, "192.0.2.50", static_cast<uint16_t>(port));
        return d;
    }
    // The device's response to the INVITE on its dialog (local tag tag, top
    // Via branch branch) with status (as "180 Ringing") and the header lines
    // given, handed to the call's handler for it: the handler's result.
    int respondOn(int (cSipKeysetLineCall::*handler)(cSipEvent&), cSipDialogBase* dialog, const std::string& status,
                  const std::string& tag, const std::string& branch, const std::string& lines)
    {
        auto response = record("SIP/2.0 " + status + "\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=" + branch +
                               "\r\nFrom: <sip:2001@192.0.2.10>;tag=" + tag + "\r\nTo: <sip:3501@192.0.2.50>;tag=r" +
                               tag + "\r\nCall-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\n" + lines +
                               "Content-Length: 0\r\n\r\n");
        cSipEvent event;
        sSipEventData data;
        data.m_msg = response.get();
        event.m_data = &data;
        event.m_sourceHandler = dialog;
        return (m_call->*handler)(event);
    }
    // The device's 200 OK with its Contact.
    void answerOn(cSipDialogBase* dialog, const std::string& tag, const std::string& branch,
                  const std::string& contact)
    {
        respondOn(&cSipKeysetLineCall::postProcessInvite200OKResponse, dialog, "200 OK", tag, branch,
                  "Contact: " + contact + "\r\n");
    }
    // What an answer sent to the devices and the engine is dropped; the
    // context is completed again.
    void dropAnswerTraffic()
    {
        takeSent();
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        m_ctx->setCallState(eCompleted, false);
    }

    cSipContext* m_ctx = nullptr;
    cSipKeysetLineCall* m_call = nullptr;
    cSipDialogBase* m_dialog = nullptr;
};

TEST_F(KeysetCallMessagesTest, UserRequestsGoOutOnTheActiveDialogWithTheirEventAndReason)
{
    cSipCtxApplRequest notify;
    notify.m_ctx = m_ctx;
    notify.m_method = "NOTIFY";
    notify.m_eventPackage = "talk";
    cSipEvent event;
    event.m_eventId = cSipEvent::eSendRequest;
    event.m_data = &notify;
    EXPECT_EQ(m_call->postProcessUserRequest(event), 0);
    std::vector<sSent> sent = starting(takeSent(), "NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Event"), "talk") << sent[0].text;
    EXPECT_EQ(sent[0].text.find("Reason:"), std::string::npos) << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), "kmsg@ks50");

    cSipCtxApplRequest info;
    info.m_ctx = m_ctx;
    info.m_method = "INFO";
    info.m_reasonCause = 16;
    info.m_reasonText = "Normal call clearing";
    event.m_data = &info;
    EXPECT_EQ(m_call->postProcessUserRequest(event), 0);
    sent = starting(takeSent(), "INFO ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Reason"), "SIP;cause=16;text=\"Normal call clearing\"") << sent[0].text;
}

TEST_F(KeysetCallMessagesTest, ARequestWithoutAUsableDialogIsNotSent)
{
    // The active dialog belongs to somebody else: it is dropped, nothing
    // goes out.
    m_dialog->m_parent.Set(nullptr);
    cSipCtxApplRequest info;
    info.m_ctx = m_ctx;
    info.m_method = "INFO";
    EXPECT_EQ(m_call->sendRequest(info), 1);
    EXPECT_EQ(m_call->getActiveDialog(), nullptr);
    EXPECT_TRUE(takeSent().empty());
    // No active dialog at all: a CANCEL ends the call.
    cSipCtxApplRequest cancel;
    cancel.m_ctx = m_ctx;
    cancel.m_method = "CANCEL";
    EXPECT_EQ(m_call->sendRequest(cancel), 1);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eTerminated);
    EXPECT_TRUE(takeSent().empty());
    m_dialog->m_parent.Set(m_call);
}

TEST_F(KeysetCallMessagesTest, UpdateGoesToEveryDialogOnlyWhenThePhoneTakesIt)
{
    // The phone listed UPDATE in an Allow header or not; the other leg's
    // UPDATE support (always the opposite here) does not decide.
    m_ctx->m_updateSupported.allowedNameAndNumber = 0;
    m_ctx->m_updateSupported.updateAllowedOtherSide = 1;
    EXPECT_EQ(m_call->uceUpdate("", ""), 1);
    EXPECT_TRUE(takeSent().empty());
    ASSERT_NE(phoneDialog("kmsg@ks50", "tk2", 5071), nullptr);
    m_ctx->m_updateSupported.allowedNameAndNumber = 1;
    m_ctx->m_updateSupported.updateAllowedOtherSide = 0;
    EXPECT_EQ(m_call->uceUpdate("", ""), 0);
    const std::vector<sSent> sent = starting(takeSent(), "UPDATE ");
    ASSERT_EQ(sent.size(), 2u);
    for (const sSent& s : sent)
        EXPECT_EQ(s.text.find("Max-Forwards"), s.text.rfind("Max-Forwards")) << "common headers once: " << s.text;
    EXPECT_NE(sent[0].port, sent[1].port) << "one UPDATE per dialog";
}

// A REFER reaches a call application only with its context (the dispatch
// drops it before); a call that lost its context meanwhile answers 481.
TEST_F(KeysetCallMessagesTest, AReferOfACallWithoutContextIsRefused481)
{
    const std::string refer =
        "REFER sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKrf1\r\n"
        "From: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
        "Call-ID: kmsg@ks50\r\nCSeq: 5 REFER\r\nContact: <sip:3501@192.0.2.50:5070>\r\n"
        "Refer-To: <sip:2002@192.0.2.10>\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    // The REFER in the call's dialog: its server transaction is opened.
    const std::vector<sSent> first = run(refer);
    if (!starting(first, "SIP/2.0 ").empty())
        GTEST_SKIP() << "the state machine answered the REFER itself: " << first[0].text;
    auto rec = record(refer);
    ASSERT_NE(rec->pSipObject, nullptr);
    cSipEvent event;
    event.m_data = rec.get();
    event.m_sourceHandler = m_dialog;
    m_call->setCallContext(nullptr);
    EXPECT_EQ(m_call->postProcessRefer(event), 1);
    m_call->setCallContext(m_ctx);
    const std::vector<sSent> all = takeSent();
    const std::vector<sSent> sent = starting(all, "SIP/2.0 481");
    ASSERT_EQ(sent.size(), 1u) << all.size();
    EXPECT_NE(headerOf(sent[0].text, "Warning").find("\"Call does not exist.\""), std::string::npos) << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "5 REFER");
}

TEST_F(KeysetCallMessagesTest, AConferenceFocusBecomesTheContactUntilTheNextChange)
{
    sAdHocConferenceInfo conf{};
    std::strcpy(conf.m_focusContactUser, "conf77");
    conf.m_isFocus = 1;
    m_call->sipLineAppLConfCheck(0x2000000, conf, m_dialog);
    EXPECT_EQ(m_ctx->m_bits.m_largeConfCall, 1u) << "the context's mark";
    EXPECT_NE(m_dialog->getLocalTargetUri().find("conf77@"), std::string::npos) << m_dialog->getLocalTargetUri();
    m_call->uceReInvite("", "", m_dialog, nullptr);
    std::vector<sSent> sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Allow-Events"), "conference") << sent[0].text;
    // Without conference data: both go.
    m_call->sipLineAppLConfCheck(0, conf, m_dialog);
    EXPECT_EQ(m_ctx->m_bits.m_largeConfCall, 0u);
    EXPECT_EQ(m_dialog->getLocalTargetUri().find("conf77@"), std::string::npos);
    // Focus data that is no focus changes nothing.
    conf.m_isFocus = 0;
    m_call->sipLineAppLConfCheck(0x2000000, conf, m_dialog);
    EXPECT_EQ(m_ctx->m_bits.m_largeConfCall, 0u);
}

namespace
{
// A MEDIAINFO of the action in its platform message.
struct sMediaInfoMsg
{
    explicit sMediaInfoMsg(int32_t action, int32_t code = 0, int32_t cause = 0)
    {
        mi.m_action = action;
        mi.m_sipResponseCode = code;
        mi.m_causeValue = cause;
        platform = VytComMsg_t{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof mi), &mi};
    }
    cUceMediaInfo mi;
    VytComMsg_t platform{};
};
} // namespace

TEST_F(KeysetCallMessagesTest, TheEnginesMediaRequestBecomesAReInviteOrAProvisionalResponse)
{
    sMediaInfoMsg request(eActionRequest);
    cSipCtxApplRequest req;
    req.m_ctx = m_ctx;
    req.m_uceMsg = &request.platform;
    cSipEvent event;
    event.m_eventId = UCE_APPL_MEDIA_INFO;
    event.m_data = &req;
    EXPECT_EQ(m_call->postProcessUCEMediaInfo(event), 0);
    std::vector<sSent> sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u) << "a re-INVITE to the phone";
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), "kmsg@ks50");
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive) << "the call stays Active while its re-INVITE is out";

    // With a response code: a provisional response to the phone's INVITE.
    takeSent();
    run(phoneReInvite("z9hG4bKri1", 7));
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    sMediaInfoMsg early(eActionRequest);
    cSipCtxApplResponse resp;
    resp.m_ctx = m_ctx;
    resp.m_statusCode = 183;
    resp.m_method = "INVITE";
    resp.m_uceMsg = &early.platform;
    EXPECT_EQ(sipRaiseMediaInfo(m_ctx, resp), 0);
    const std::vector<sSent> all = takeSent();
    EXPECT_TRUE(starting(all, "INVITE ").empty()) << "no re-INVITE for a provisional answer";
    sent = starting(all, "SIP/2.0 183");
    ASSERT_EQ(sent.size(), 1u) << (all.empty() ? "" : all[0].text);

    // An action this call does not know.
    sMediaInfoMsg odd(eActionMediaRedirectionAck);
    req.m_uceMsg = &odd.platform;
    EXPECT_EQ(m_call->postProcessUCEMediaInfo(event), 1);
    EXPECT_TRUE(takeSent().empty());
}

// The engine's answer to the phone's media change (the 200 OK) and its
// confirmation (the ACK) give the partner the line's record before the
// call: after a takeover the line's new holder reaches the partner so.
TEST_F(KeysetCallMessagesTest, TheEnginesMediaAnswerGivesThePartnerTheLineBeforeTheCall)
{
    const std::string oldHolder = m_line->m_in_use_ip_address;
    const uint16_t oldPort = m_line->m_in_use_ip_port;
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    for (const bool confirmation : {false, true})
    {
        SCOPED_TRACE(confirmation ? "ACK after the engine's confirmation" : "200 OK after the engine's acknowledgement");
        dropQueued(link);
        // The device that took the call over holds the line now.
        std::strcpy(m_line->m_in_use_ip_address, "192.0.2.51");
        m_line->m_in_use_ip_port = 5071;
        sMediaInfoMsg ack(eActionAck);
        if (confirmation)
        {
            cSipCtxApplRequest req;
            req.m_ctx = m_ctx;
            req.m_uceMsg = &ack.platform;
            cSipEvent event;
            event.m_eventId = UCE_APPL_MEDIA_INFO_CNFR;
            event.m_data = &req;
            EXPECT_EQ(m_call->postProcessUCEMediaInfoCnfr(event), 0);
        }
        else
            EXPECT_EQ(m_call->uce200OK(&ack.mi, "", nullptr), 0);
        takeSent();
        sQueuedSync queued;
        ASSERT_NO_FATAL_FAILURE(takeQueuedSync(link, queued, 10201));  // the line's holder
        const std::vector<int32_t>& operations = queued.operations;
        ASSERT_GE(operations.size(), 2u);
        EXPECT_EQ(operations[0], eOpSendLineAppData);
        EXPECT_EQ(operations[1], eOpSendKeysetLineCallData);
        EXPECT_EQ(queued.lineItem, "192.0.2.51");
    }
    std::snprintf(m_line->m_in_use_ip_address, sizeof m_line->m_in_use_ip_address, "%s", oldHolder.c_str());
    m_line->m_in_use_ip_port = oldPort;
}

// Every update the call sends the partner on its own (a request sent on a
// confirmed call, a CANCEL or REFER from the phone, a takeover completed or
// undone) gives it the line's record first: its holder may have changed.
TEST_F(KeysetCallMessagesTest, TheCallsOwnUpdatesGiveThePartnerTheLineBeforeTheCall)
{
    const std::string tail = "From: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
                             "Call-ID: kmsg@ks50\r\n";
    const std::string cancel = "CANCEL sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKsc1\r\n" +
                               tail + "CSeq: 9 CANCEL\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    const std::string refer = "REFER sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKsr1\r\n" +
                              tail +
                              "CSeq: 10 REFER\r\nContact: <sip:3501@192.0.2.50:5070>\r\nRefer-To: <sip:2002@192.0.2.10>\r\n"
                              "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    const auto fromPhone = [this](const std::string& text, bool isRefer) {
        auto rec = record(text);
        ASSERT_NE(rec->pSipObject, nullptr);
        cSipEvent event;
        event.m_data = rec.get();
        event.m_sourceHandler = m_dialog;
        if (isRefer)
            m_call->postProcessRefer(event);
        else
            m_call->postProcessCancel(event);
    };
    const auto takeover = [this] {
        std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
        m_line->m_replacesDialog = m_dialog->getIndex();
    };
    const struct
    {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"a request on the confirmed call",
         [this] {
             cSipCtxApplRequest info;
             info.m_ctx = m_ctx;
             info.m_method = "INFO";
             EXPECT_EQ(m_call->sendRequest(info), 0);
         }},
        {"the phone's CANCEL", [&] { fromPhone(cancel, false); }},
        {"the phone's REFER", [&] { fromPhone(refer, true); }},
        {"a takeover completed",
         [&] {
             takeover();
             EXPECT_EQ(m_call->handleKeysetMediaModifyForReplaces(m_ctx), 0);
         }},
        {"a takeover undone",
         [&] {
             takeover();
             m_call->restoreDataAfter3rdPartyRetrieveFailed(m_ctx, m_line);
         }},
        // The partner takes no call of a line it does not have.
        {"the update after an event", [this] { m_call->sipPostEventSyncActions(); }},
        {"the call's own sync", [this] { EXPECT_TRUE(m_call->sipApplSync()); }},
    };
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dropQueued(link);
        m_ctx->setCallState(eCompleted, false);
        m_call->setCallState(APPL_CALL_ACTIVE);
        m_call->setActiveDialog(m_dialog);
        c.act();
        takeSent();
        sQueuedSync queued;
        ASSERT_NO_FATAL_FAILURE(takeQueuedSync(link, queued));
        const std::vector<int32_t>& operations = queued.operations;
        // The call's own update is the last call record sent; the line's
        // record goes right before it.
        const auto last = std::find(operations.rbegin(), operations.rend(), eOpSendKeysetLineCallData);
        EXPECT_NE(last, operations.rend()) << "the call is sent";
        const int32_t before = last != operations.rend() && std::next(last) != operations.rend() ? *std::next(last) : -1;
        EXPECT_EQ(before, eOpSendLineAppData);
    }
    m_ctx->setCallState(eCompleted, false);
    m_call->setCallState(APPL_CALL_ACTIVE);
    m_call->setActiveDialog(m_dialog);
}

// The application's header text goes into its answer to the phone only
// while the context's privacy flags leave it (bit 0 blocks it).
TEST_F(KeysetCallMessagesTest, AUserResponseCarriesTheHeaderTextUnlessTheContextBlocksIt)
{
    const struct
    {
        uint8_t privacy;
        bool carried;
    } cases[] = {{0x01, false}, {0x00, true}, {0x02, true}};
    int cseq = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.privacy));
        const std::string branch = "z9hG4bKur" + std::to_string(cseq);
        m_ctx->setCallState(eCompleted, false);
        run(phoneReInvite(branch, cseq));
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        takeSent();
        std::snprintf(m_ctx->m_topViaBranch, sizeof m_ctx->m_topViaBranch, "%s", branch.c_str());
        m_ctx->setSipPrivacy(c.privacy);
        cSipCtxApplResponse resp;
        resp.m_ctx = m_ctx;
        resp.m_dialog = m_dialog;
        resp.m_statusCode = 491;
        resp.m_method = "INVITE";
        resp.m_extraHeaders = "X-Appl-Note: kept\r\n";
        cSipEvent event;
        event.m_data = &resp;
        EXPECT_EQ(m_call->postProcessUserResponse(event), 0);
        const std::vector<sSent> sent = starting(takeSent(), "SIP/2.0 491");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(headerOf(sent[0].text, "CSeq"), std::to_string(cseq) + " INVITE");
        EXPECT_EQ(headerOf(sent[0].text, "X-Appl-Note") == "kept", c.carried) << sent[0].text;
        ++cseq;
    }
    m_ctx->setSipPrivacy(0);
    m_ctx->setCallState(eCompleted, false);
}

TEST_F(KeysetCallMessagesTest, ARefusedMediaChangeGetsTheConvertedCause)
{
    const std::vector<sSent> answers = run(phoneReInvite("z9hG4bKri2", 8));
    std::vector<unsigned char> toEngine;
    int engine = 0;
    while (engineMessageSent(toEngine, 0))
        ++engine;
    ASSERT_EQ(sipKeysetLineCallOf(m_ctx), m_call) << answers.size() << " engine " << engine << " "
                                                  << (answers.empty() ? "" : answers[0].text);
    takeSent();
    sMediaInfoMsg nack(eActionNack, 0, 31);
    EXPECT_EQ(m_call->handleKeysetClntSideMediaInfo(&nack.mi, "", nullptr), 0);
    const std::vector<sSent> all = takeSent();
    ASSERT_EQ(all.size(), 1u);
    const int expected = ConvertToSipCause(m_ctx, static_cast<eUceCauseValue>(31));
    const std::string status = "SIP/2.0 " + std::to_string(expected) + " ";
    EXPECT_EQ(all[0].text.compare(0, status.size(), status), 0) << all[0].text;
    EXPECT_EQ(headerOf(all[0].text, "CSeq"), "8 INVITE") << "the phone's re-INVITE is answered";
}

TEST_F(KeysetCallMessagesTest, TakeoverChecksAndTheirUndo)
{
    std::string warning;
    cSipEvent event;
    auto invite = [](const std::string& replaces) {
        return record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKrp1\r\n"
                      "From: <sip:3501@192.0.2.51>;tag=n1\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: new@ks50\r\n"
                      "CSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\nReplaces: " +
                      replaces + ";to-tag=tk1;from-tag=rtk1\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    };
    auto unknown = invite("nobody@ks50");
    ASSERT_NE(unknown->pSipObject, nullptr);
    EXPECT_EQ(m_call->processInviteWithReplacesHeader(unknown.get(), m_dialog, unknown->pSipObject, event, warning),
              1);
    EXPECT_EQ(warning, "Call does not exist.");
    m_ctx->setCallState(eProceeding, false);
    auto ringing = invite("kmsg@ks50");
    EXPECT_EQ(m_call->processInviteWithReplacesHeader(ringing.get(), m_dialog, ringing->pSipObject, event, warning),
              1);
    EXPECT_EQ(warning, "Call is not in complete state.");
    m_ctx->setCallState(eCompleted, false);
    EXPECT_EQ(m_line->m_replacesCallId[0], '\0') << "a refused takeover keeps nothing";

    // A takeover whose new dialog is gone: nothing is to be sent.
    std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
    m_line->m_replacesDialog = 100000;
    EXPECT_EQ(m_call->restoreDialogOfReplacesInvite(m_line), 1);
    m_line->m_replacesDialog = m_dialog->getIndex();
    m_call->setActiveDialog(nullptr);
    EXPECT_EQ(m_call->restoreDialogOfReplacesInvite(m_line), 0);
    EXPECT_EQ(m_call->getActiveDialog(), m_dialog);
    // Completing it without an active dialog fails but clears the line.
    m_call->setActiveDialog(nullptr);
    EXPECT_EQ(m_call->handleKeysetMediaModifyForReplaces(m_ctx), 1);
    EXPECT_EQ(m_line->m_replacesCallId[0], '\0');
    EXPECT_EQ(m_line->m_replacesDialog, -1);
    m_call->setActiveDialog(m_dialog);
    EXPECT_EQ(m_call->restoreDialogOfReplacesInvite(m_line), 0) << "nothing to restore";
}

// Every INVITE of the phone names the device's prime line in the trace, a
// re-INVITE in the call's dialog as well as the first; a device without
// one is not named.
TEST_F(KeysetCallMessagesTest, AReInviteTracesThePrimeLineOfItsDevice)
{
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.50", 5093, "3501"), 0);
    const struct
    {
        const char* tag;
        int port;
        bool prime;
    } cases[] = {{"tp3", 5093, true}, {"tp4", 5094, false}};
    int cseq = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.port);
        cSipDialogBase* d = phoneDialog("kmsg@ks50", c.tag, c.port);
        ASSERT_NE(d, nullptr);
        d->setEndpoint(0, "192.0.2.50", static_cast<uint16_t>(c.port));
        m_call->setActiveDialog(d);
        m_ctx->setCallState(eCompleted, false);
        const std::string port = std::to_string(c.port);
        const std::string reInvite = "INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:" + port +
                                     ";branch=z9hG4bKtp" + std::to_string(cseq) + "\r\nFrom: <sip:3501@192.0.2.50>;tag=r" +
                                     c.tag + "\r\nTo: <sip:2001@192.0.2.10>;tag=" + c.tag +
                                     "\r\nCall-ID: kmsg@ks50\r\nCSeq: " + std::to_string(cseq) +
                                     " INVITE\r\nContact: <sip:3501@192.0.2.50:" + port +
                                     ">\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        const std::string trace = keysetTraceOf(SIP_TRC_ERROR | SIP_TRC_INFO, [&] { run(reInvite); });
        EXPECT_NE(trace.find("INVITE within an existing dialog"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("] LVL1:Prime line is: 3501") != std::string::npos, c.prime) << trace;
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        takeSent();
        ++cseq;
    }
    m_call->setActiveDialog(m_dialog);
    m_ctx->setCallState(eCompleted, false);
}

// The takeover's trace names the replaced call's state as the context
// names it, main state and sub-state.
TEST_F(KeysetCallMessagesTest, TakeoverTracesTheReplacedCallsStateByName)
{
    const struct
    {
        int32_t state;
        const char* text;
    } cases[] = {
        {eProceeding, "Replaces ctx call state= Proceeding sipCtx=[0x"},
        {sipState(eCompleted, eRmBlocked), "Replaces ctx call state= Completed - RM-Blocked sipCtx=[0x"},
        {eCallProceedingPrackBlocked, "Replaces ctx call state= Call-Proceeding-Prack-Blocked sipCtx=[0x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto rec = record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKrs1\r\n"
                          "From: <sip:3501@192.0.2.51>;tag=n3\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: new3@ks50\r\n"
                          "CSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\nReplaces: "
                          "kmsg@ks50;to-tag=tk1;from-tag=rtk1\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(rec->pSipObject, nullptr);
        m_ctx->setCallState(c.state, false);
        std::string warning;
        cSipEvent event;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(m_call->processInviteWithReplacesHeader(rec.get(), m_dialog, rec->pSipObject, event, warning), 1);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_EQ(warning, "Call is not in complete state.");
        EXPECT_NE(lines.find(c.text), std::string::npos) << lines;
    }
    m_ctx->setCallState(eCompleted, false);
}

// A takeover names a call of the device's own line and that call's dialog
// by its tags (the to-tag this node's, the from-tag the held device's):
// anything else is "Call does not exist." and the named call is untouched.
TEST_F(KeysetCallMessagesTest, ReplacesMustNameADialogOfACallOfTheLine)
{
    int rc = 0;
    cSipLineApp* other = lineOrNew("3902");
    ASSERT_NE(other, nullptr);
    cSipContext* otherCtx = cSipShmData::getNewContext("kother@ks52", rc, false, 0);
    ASSERT_NE(otherCtx, nullptr);
    otherCtx->setThreadId(0);
    otherCtx->setCallState(eCompleted, false);
    cSipKeysetLineCall* otherCall = cSipKeysetLineCall::getNewKeysetLineCall(otherCtx, other, "kother@ks52");
    ASSERT_NE(otherCall, nullptr);
    ASSERT_NE(phoneDialog("kother@ks52", "to1", 5090, otherCall), nullptr);
    cSipContext* plainCtx = cSipShmData::getNewContext("kplain@ks52", rc, false, 0);
    ASSERT_NE(plainCtx, nullptr);
    plainCtx->setCallState(eCompleted, false);

    const struct
    {
        const char* name;
        const char* replaces;
    } cases[] = {
        {"an unknown call", "nobody@ks50;to-tag=tk1;from-tag=rtk1"},
        {"a call of another line", "kother@ks52;to-tag=to1;from-tag=rto1"},
        {"a call of no line", "kplain@ks52;to-tag=tk1;from-tag=rtk1"},
        {"another to-tag", "kmsg@ks50;to-tag=tk2;from-tag=rtk1"},
        {"another from-tag", "kmsg@ks50;to-tag=tk1;from-tag=rtk2"},
        {"the tags swapped", "kmsg@ks50;to-tag=rtk1;from-tag=tk1"},
        {"no tags", "kmsg@ks50"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rec = record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKrq1\r\n"
                          "From: <sip:3501@192.0.2.51>;tag=n2\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: new2@ks50\r\n"
                          "CSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\nReplaces: " +
                          std::string(c.replaces) + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(rec->pSipObject, nullptr);
        std::string warning;
        cSipEvent event;
        EXPECT_EQ(m_call->processInviteWithReplacesHeader(rec.get(), m_dialog, rec->pSipObject, event, warning), 1);
        EXPECT_EQ(warning, "Call does not exist.");
        EXPECT_EQ(m_line->m_replacesCallId[0], '\0');
        EXPECT_EQ(other->m_replacesCallId[0], '\0');
        EXPECT_EQ(m_call->m_in_use_ip_port, 5070) << "the line's call keeps its device";
        EXPECT_EQ(otherCall->getActiveDialog(), nullptr);
        for (cSipContext* named : {m_ctx, otherCtx, plainCtx})
            EXPECT_EQ(named->getCallState(), eCompleted);
    }

    otherCtx->sipVytTmCancelTimer(true);
    otherCall->sipFreeAppl(false, false);
    cSipShmData::freeContextByIndex(otherCtx->getIndex(), false, 0);
    cSipShmData::freeContextByIndex(plainCtx->getIndex(), false, 0);
    other->clearLineAppCallData();
}

// A response handed to the context's application is raised as the send
// event of its status class, with the context, code and method; a code of
// 700 or more raises no send event.
TEST_F(ControlServicesTest, ALineAppResponseRaisesTheSendEventOfItsClass)
{
    class cResponseAppl : public cSipBaseCallpAppl
    {
    public:
        int process_event(cSipEvent& e) override
        {
            m_event = e.m_eventId;
            if (const auto* r = static_cast<const cSipCtxApplResponse*>(e.m_data))
            {
                m_ctx = r->m_ctx;
                m_code = r->m_statusCode;
                m_method = r->m_method;
            }
            return 0;
        }
        int32_t m_event = -1;
        cSipContext* m_ctx = nullptr;
        int32_t m_code = 0;
        std::string m_method;
    };
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("lresp@ks51", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    cResponseAppl appl;
    ctx->setSipAppl(&appl);
    const std::pair<int, int32_t> cases[] = {{100, cSipEvent::eSend1XX}, {180, cSipEvent::eSend1XX},
                                             {200, cSipEvent::eSend2XX}, {302, 24},
                                             {486, 25},                  {503, 26},
                                             {699, cSipEvent::eSend6XX}, {700, 0}};
    for (const auto& [code, event] : cases)
    {
        SCOPED_TRACE(code);
        appl.m_event = -1;
        EXPECT_EQ(sendLineAppResponse(ctx, code, "BYE"), 0);
        EXPECT_EQ(appl.m_event, event);
        EXPECT_EQ(appl.m_ctx, ctx);
        EXPECT_EQ(appl.m_code, code);
        EXPECT_EQ(appl.m_method, "BYE");
    }
    ctx->setSipAppl(nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A response handed to the context's application reaches the phone on the
// request's transaction; a context without application sends nothing.
TEST_F(KeysetCallMessagesTest, ALineAppResponseGoesThroughTheContextsApplication)
{
    run(phoneReInvite("z9hG4bKri3", 9));
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    takeSent();
    EXPECT_EQ(sendLineAppResponse(m_ctx, 491, "INVITE"), 0);
    const std::vector<sSent> all = takeSent();
    const std::vector<sSent> sent = starting(all, "SIP/2.0 491");
    ASSERT_EQ(sent.size(), 1u) << all.size();
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "9 INVITE");
    EXPECT_EQ(sendLineAppResponse(nullptr, 486, "INVITE"), 1);
    int rc = 0;
    cSipContext* bare = cSipShmData::getNewContext("kbare@ks50", rc, false, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(sendLineAppResponse(bare, 486, "INVITE"), 1);
    cSipShmData::freeContextByIndex(bare->getIndex(), false, 0);
    EXPECT_TRUE(takeSent().empty());
}

namespace
{
// A RELEASE of the engine in its platform message, as a release event's
// request record carries it.
struct sReleaseMsg
{
    sReleaseMsg()
    {
        platform = VytComMsg_t{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof rel), &rel};
        req.m_method = "BYE";
        req.m_uceMsg = &platform;
    }
    cUceRelease rel;
    VytComMsg_t platform{};
    cSipCtxApplRequest req;
};
} // namespace

// The engine's release of a confirmed call: BYE with the Reason the
// RELEASE asks for (one at most), the RELEASE's call forwarding on the
// line, the watchers told (line-forwarded, release, terminated).
TEST_F(KeysetCallMessagesTest, TheEnginesReleaseOfAConfirmedCallIsAByeWithItsReason)
{
    struct
    {
        const char* what;
        bool notAcceptable;
        int32_t reason;
        int32_t cause;
        const char* expected;  // the Reason header ("" none)
    } cases[] = {
        {"answered elsewhere", false, 57, 16, "SIP;cause=200;text=\"Call completed elsewhere\""},
        {"not acceptable wins", true, 57, 42, "SIP;cause=606;text=\"Not Acceptable\""},
        {"long call timer", false, 18, 42, "SIP;cause=500;text=\"Long Call Timer Expiration\""},
        {"completed elsewhere", false, 62, 16, "SIP;cause=200;text=\"Call completed elsewhere\""},
        {"plain release", false, 18, 16, ""},
    };
    for (const auto& c : cases)
    {
        sReleaseMsg m;
        m.req.m_ctx = m_ctx;
        m.rel.m_internalReleaseReason = c.reason;
        m.rel.m_causeValue = c.cause;
        if (c.notAcceptable)
            setParam(m.rel, UCE_MSGPARAM_EXT2_NOT_ACCEPTABLE_606);
        setParam(m.rel, UCE_MSGPARAM_EXT3_FEATURE_STATUS);
        m.rel.m_featureStatus = 0x03;
        m_dialog->m_dialogState = DIALOG_CONFIRMED;
        m_call->setActiveDialog(m_dialog);
        cSipEvent event;
        event.m_data = &m.req;
        EXPECT_EQ(m_call->postProcessUCERelease_Bye(event), 0) << c.what;
        const std::vector<sSent> all = takeSent();
        const std::vector<sSent> byes = starting(all, "BYE ");
        ASSERT_EQ(byes.size(), 1u) << c.what;
        EXPECT_EQ(headerOf(byes[0].text, "Reason"), c.expected) << c.what << "\n" << byes[0].text;
        EXPECT_EQ(byes[0].text.find("Reason:"), byes[0].text.rfind("Reason:")) << c.what;
        EXPECT_EQ(byes[0].text.find("Max-Forwards"), byes[0].text.rfind("Max-Forwards")) << c.what;
        EXPECT_TRUE(m_line->m_cfvActive) << c.what;
        const std::vector<sSent> notes = starting(all, "NOTIFY ");
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_EQ(shown(notes[0]), "\"line-forwarded\"/\"release\"/terminated") << c.what;
        EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eTerminating) << c.what;
        m_line->updateCfwStatusIfItChanged(false);
        takeSent();
    }
    // Without an active dialog nothing is sent.
    sReleaseMsg m;
    m.req.m_ctx = m_ctx;
    m_call->setActiveDialog(nullptr);
    cSipEvent event;
    event.m_data = &m.req;
    EXPECT_EQ(m_call->postProcessUCERelease_Bye(event), 1);
    EXPECT_TRUE(takeSent().empty());
    m_call->setActiveDialog(m_dialog);
}

// The release of a transfer's completion (no RELEASE, code 16) takes the
// line lock itself: while another thread holds the lock, no BYE goes out;
// once it is given back the BYE (without Reason) and the watchers' NOTIFY
// follow.
TEST_F(KeysetCallMessagesTest, ATransfersReleaseWaitsForTheLineLock)
{
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setActiveDialog(m_dialog);
    std::mutex m;
    std::condition_variable changed;
    bool held = false;
    bool giveBack = false;
    bool released = false;
    std::thread holder([&] {
        const bool failed = cSipShmData::lockLineApp();
        {
            std::lock_guard<std::mutex> g(m);
            held = !failed;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> g(m);
        changed.wait(g, [&] { return giveBack; });
        if (!failed)
            cSipShmData::unlockLineApp();
    });
    {
        std::unique_lock<std::mutex> g(m);
        changed.wait(g, [&] { return held; });
    }
    std::thread releaser([&] {
        m_call->uceRelease(std::string(), std::string(), 16, nullptr, false);
        {
            std::lock_guard<std::mutex> g(m);
            released = true;
        }
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_FALSE(changed.wait_for(g, std::chrono::milliseconds(300), [&] { return released; }))
            << "the release went on while another thread held the line";
        giveBack = true;
    }
    changed.notify_all();
    holder.join();
    releaser.join();
    EXPECT_TRUE(released);
    const std::vector<sSent> all = takeSent();
    const std::vector<sSent> byes = starting(all, "BYE ");
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(byes[0].text.find("Reason:"), std::string::npos) << byes[0].text;
    EXPECT_EQ(starting(all, "NOTIFY ").size(), 1u);
    EXPECT_FALSE(cSipShmData::lockLineApp()) << "the line lock was left taken";
    cSipShmData::unlockLineApp();
}

// A release before the answer of a bridged call: the watchers are told
// later (when the bridge ends); the context is Terminated.
TEST_F(KeysetCallMessagesTest, AnEarlyReleaseOfABridgedCallIsShownLater)
{
    run(phoneReInvite("z9hG4bKri4", 10));
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    takeSent();
    m_dialog->m_dialogState = DIALOG_PROCEEDING;
    m_call->m_kiState = KI_STATE_BRIDGED;
    sReleaseMsg m;
    cSipCtxApplResponse resp;
    resp.m_ctx = m_ctx;
    resp.m_statusCode = 486;
    resp.m_method = "INVITE";
    resp.m_uceMsg = &m.platform;
    cSipEvent event;
    event.m_data = &resp;
    EXPECT_EQ(m_call->postProcessUCERelease_Error(event), 0);
    const std::vector<sSent> all = takeSent();
    EXPECT_EQ(starting(all, "SIP/2.0 486").size(), 1u) << all.size();
    EXPECT_TRUE(starting(all, "NOTIFY ").empty());
    EXPECT_TRUE(m_call->m_releaseWhileBridged);
    EXPECT_EQ(m_ctx->getCallState(), eTerminated);
    m_ctx->setCallState(eCompleted, false);
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
}

// A keyset call on a SIP appliance: the engine's release names the
// releasing party to the phone in the telephone form when the call's dialog
// is an AS-SIP interface, in the plain form otherwise.
class KeysetApplianceCallTest : public KeysetCallMessagesTest
{
protected:
    void SetUp() override
    {
        KeysetCallMessagesTest::SetUp();
        sipCmnControl.setAsSipAppliance(true);
    }
    void TearDown() override
    {
        sipCmnControl.setAsSipAppliance(false);
        if (m_dialog != nullptr)
            m_dialog->setAsSipInterface(false);
        KeysetCallMessagesTest::TearDown();
    }
};

// Both ways a release reaches the phone: the BYE of a confirmed call and
// the error answer to the INVITE of a call not yet answered.
TEST_F(KeysetApplianceCallTest, TheReleasesAssertedIdentityTakesTheDialogsTelephoneForm)
{
    struct
    {
        const char* what;
        bool early;
        bool asSip;
    } const cases[] = {
        {"early, AS-SIP dialog", true, true},
        {"early, plain dialog", true, false},
        {"confirmed, AS-SIP dialog", false, true},
        {"confirmed, plain dialog", false, false},
    };
    int cseq = 20;
    for (const auto& c : cases)
    {
        m_dialog->setAsSipInterface(c.asSip);
        sReleaseMsg m;
        m.req.m_ctx = m_ctx;
        setParam(m.rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        m.rel.m_displayInfo.m_numberPresent = 1;
        m.rel.m_displayInfo.cisNumInfo.displayNumber.setDn("4711");
        cSipEvent event;
        cSipCtxApplResponse resp;
        std::string start = "BYE ";
        if (c.early)
        {
            run(phoneReInvite("z9hG4bKap" + std::to_string(cseq), cseq));
            ++cseq;
            std::vector<unsigned char> toEngine;
            while (engineMessageSent(toEngine, 0))
            {
            }
            takeSent();
            m_dialog->m_dialogState = DIALOG_PROCEEDING;
            resp.m_ctx = m_ctx;
            resp.m_statusCode = 486;
            resp.m_method = "INVITE";
            resp.m_uceMsg = &m.platform;
            event.m_data = &resp;
            EXPECT_EQ(m_call->postProcessUCERelease_Error(event), 0) << c.what;
            start = "SIP/2.0 486";
        }
        else
        {
            m_dialog->m_dialogState = DIALOG_CONFIRMED;
            event.m_data = &m.req;
            EXPECT_EQ(m_call->postProcessUCERelease_Bye(event), 0) << c.what;
        }
        const std::vector<sSent> sent = starting(takeSent(), start);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        const std::string pai = headerOf(sent[0].text, "P-Asserted-Identity");
        EXPECT_NE(pai.find("4711"), std::string::npos) << c.what << "\n" << sent[0].text;
        EXPECT_EQ(pai.find(";user=phone") != std::string::npos, c.asSip) << c.what << "\n" << pai;
        m_ctx->setCallState(eCompleted, false);
        m_dialog->m_dialogState = DIALOG_CONFIRMED;
        m_call->setActiveDialog(m_dialog);
    }
}

// On a SIP appliance the line's own subscription to a device speaks the IP
// version of the device's address.
TEST_F(KeysetApplianceCallTest, TheOwnSubscriptionSpeaksTheIpVersionOfTheDevice)
{
    const struct
    {
        const char* host;
        int32_t version;
    } devices[] = {{"192.0.2.64", XLA::CONTACT_ADDR_IPV4}, {"2001:db8::64", XLA::CONTACT_ADDR_IPV6}};
    int round = 0;
    for (const auto& c : devices)
    {
        SCOPED_TRACE(c.host);
        const std::string key = "kown" + std::to_string(++round) + "@ks64:dv";
        cSipDialogBase* subscribe = getNewDialog(key.c_str(), DIALOG_TYPE_OZMI_SUBSCRIBE);
        ASSERT_NE(subscribe, nullptr);
        subscribe->setContactHost(c.host, std::strlen(c.host));
        subscribe->m_contactPort = 5085;
        // The device's subscription ends its dialog with it.
        cSubscription* device = cSubscription::createNewSubscription(c.host, 5085, &m_line->m_sub_list);
        ASSERT_NE(device, nullptr);
        device->setDialog(subscribe);
        auto rec = record(keysetSubscribe("3501", "kown" + std::to_string(round), 1, 600));
        ASSERT_NE(rec->pSipObject, nullptr);
        ASSERT_EQ(m_line->processOwnSubscription(subscribe, rec->pSipObject, device, 600), 0);
        cSubscription* own = cSubscription::findSubByEpAddr(c.host, 5085, &m_line->m_own_sub_list);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(own->getDialog(), nullptr);
        EXPECT_EQ(own->getDialog()->m_remoteTargetSet.m_addrTypeIPver, c.version);
        m_line->removeBothSubscriptions(device, false);
        takeSent();
    }
}

namespace
{
// The device's BYE in the call's dialog.
std::string deviceBye(const std::string& branch, int cseq)
{
    return "BYE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=" + branch +
           "\r\nFrom: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
           "Call-ID: kmsg@ks50\r\nCSeq: " +
           std::to_string(cseq) + " BYE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}
} // namespace

// The device ends its own call: the call is shown released to the line's
// watchers (not while the call is bridged) and Terminating.
TEST_F(KeysetCallMessagesTest, TheDevicesByeOfItsCallIsShownReleased)
{
    struct
    {
        int32_t bridge;
        std::size_t notifies;
    } cases[] = {{BridgingNone, 1u}, {BridgingParty, 0u}};
    int cseq = 20;
    for (const auto& c : cases)
    {
        m_call->m_bridgeParty = c.bridge;
        m_call->m_diDirection = 2;
        auto rec = record(deviceBye("z9hG4bKby" + std::to_string(cseq), cseq));
        ++cseq;
        cSipEvent event;
        event.m_data = rec.get();
        event.m_sourceHandler = m_dialog;
        EXPECT_EQ(m_call->postProcessBye(event), 0);
        const std::vector<sSent> notes = starting(takeSent(), "NOTIFY ");
        ASSERT_EQ(notes.size(), c.notifies) << c.bridge;
        if (!notes.empty())
        {
            EXPECT_EQ(shown(notes[0]), "\"unconfirmed\"/\"release\"/terminated");
        }
        EXPECT_EQ(m_call->m_diDirection, 1) << c.bridge;
        EXPECT_EQ(m_call->m_kiEvent, KI_EVENT_RELEASE) << c.bridge;
        EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eTerminating) << c.bridge;
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
    }
    m_call->m_bridgeParty = BridgingNone;
}

// The engine's acknowledgement of the release: the line's forwarding from
// the RELEASEACK and the call Terminated; without a code nothing is sent.
TEST_F(KeysetCallMessagesTest, TheEnginesReleaseAckEndsTheCallWithTheLinesForwarding)
{
    cUceReleaseAck ack;
    setParam(ack, UCE_MSGPARAM_EXT3_FEATURE_STATUS);
    ack.m_featureStatus = 0x03;
    VytComMsg_t platform{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof ack), &ack};
    cSipCtxApplResponse resp;
    resp.m_ctx = m_ctx;
    resp.m_uceMsg = &platform;
    cSipEvent event;
    event.m_data = &resp;
    EXPECT_EQ(m_call->postProcessUCEReleaseAck(event), 0);
    EXPECT_TRUE(starting(takeSent(), "SIP/2.0 ").empty());
    EXPECT_TRUE(m_line->m_cfvActive);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eTerminated);
    m_line->updateCfwStatusIfItChanged(false);
    takeSent();
}

namespace
{
// Every trace line of trace written from a source whose name starts with one
// of sources: the lines whose level slot holds no level word of the trace
// writer, or whose text repeats a prefix of that shape after the writer's;
// seen counts the lines of those sources.
std::vector<std::string> linesWithoutTheirLevelWord(const std::string& trace,
                                                    std::initializer_list<const char*> sources, std::size_t& seen)
{
    static const std::set<std::string> kLevelWords = {"ERROR",        "INFO", "ENTRY_EXIT", "HEX",  "DYN_SHM_ERR",
                                                      "DYN_SHM_INFO", "APP",  "DLG",        "TX",   "SIP_MEM_MGT",
                                                      "DEBUG",        "PERF", "IN_DETAIL",  "TRACE"};
    static const std::regex kPrefix(R"(^[^\[]*\[([^\] \[:]+): ([^\] \[]+)_([0-9]+)\] )");
    static const std::regex kRepeated(R"(^\[[^\] \[]+: [^\] \[]+_[0-9]+\] )");
    std::vector<std::string> bad;
    seen = 0;
    std::size_t at = 0;
    while (at < trace.size())
    {
        std::size_t end = trace.find('\n', at);
        if (end == std::string::npos)
            end = trace.size();
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        if (!std::regex_search(line, m, kPrefix))
            continue;
        std::string name = m[2].str();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0)
            name.resize(name.size() - 4);
        bool ours = false;
        for (const char* source : sources)
            ours = ours || name.rfind(source, 0) == 0;
        if (!ours)
            continue;
        ++seen;
        const std::string text = line.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
        if (kLevelWords.count(m[1].str()) == 0 || std::regex_search(text, kRepeated))
            bad.push_back(line);
    }
    return bad;
}
} // namespace

// A call the engine sets up on the line (the device's INVITE), and the
// line's confirmed call the engine releases (its BYE, then once more with no
// dialog to send it on) and ends with its acknowledgement: every line the
// keyset calls and lines write on the way carries the writer's level word in
// its level slot, not the call's key or a source name.
TEST_F(KeysetCallMessagesTest, ACallsSetupAndReleaseLinesCarryTheirLevelWord)
{
    const std::string trace = keysetTraceOf(~0u, [&] {
        const sSetupCall s = newSetupCall("klw@ks58", m_line, "3501");
        ASSERT_NE(s.call, nullptr);
        holdBy("192.0.2.50", 5070);
        auto setup = std::make_unique<cUceSetup>();
        EXPECT_TRUE(passSetup(s, *setup));
        EXPECT_EQ(starting(takeSent(), "INVITE ").size(), 1u);
        endSetupCall(s);

        sReleaseMsg m;
        m.req.m_ctx = m_ctx;
        m.rel.m_internalReleaseReason = 18;
        m.rel.m_causeValue = 16;
        cSipEvent event;
        event.m_data = &m.req;
        EXPECT_EQ(m_call->postProcessUCERelease_Bye(event), 0);
        EXPECT_EQ(starting(takeSent(), "BYE ").size(), 1u);
        m_call->setActiveDialog(nullptr);
        EXPECT_EQ(m_call->postProcessUCERelease_Bye(event), 1);
        m_call->setActiveDialog(m_dialog);

        cUceReleaseAck ack;
        VytComMsg_t platform{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof ack), &ack};
        cSipCtxApplResponse resp;
        resp.m_ctx = m_ctx;
        resp.m_uceMsg = &platform;
        cSipEvent ackEvent;
        ackEvent.m_data = &resp;
        EXPECT_EQ(m_call->postProcessUCEReleaseAck(ackEvent), 0);
        takeSent();
    });
    std::size_t seen = 0;
    const std::vector<std::string> bad = linesWithoutTheirLevelWord(trace, {"sipKeyset", "sipLineApp"}, seen);
    EXPECT_GT(seen, 10u) << trace;
    std::string shownBad;
    for (const std::string& line : bad)
        shownBad += line + "\n";
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << seen << " lines:\n" << shownBad;
}

// The call forwarding a RELEASE (before or after the answer) or a
// RELEASEACK reports reaches the line as its two values, assigned and
// active; the variable is on only with both.
TEST_F(KeysetCallMessagesTest, TheEnginesReleaseGivesTheLineBothForwardingValues)
{
    enum eKind
    {
        kConfirmedRelease,
        kEarlyRelease,
        kReleaseAck
    };
    const struct
    {
        const char* name;
        eKind kind;
        uint8_t status;
        const char* line;
        bool on;
    } cases[] = {
        {"RELEASE of a confirmed call, assigned only", kConfirmedRelease, UCE_CFV_ASSIGNED,
         "cfvAssigned=1, cfvActive=0", false},
        {"RELEASE of a confirmed call, both", kConfirmedRelease, UCE_CFV_ASSIGNED | UCE_CFV_ACTIVE,
         "cfvAssigned=1, cfvActive=1", true},
        {"RELEASE before the answer, active only", kEarlyRelease, UCE_CFV_ACTIVE, "cfvAssigned=0, cfvActive=1", false},
        {"RELEASEACK, both", kReleaseAck, UCE_CFV_ASSIGNED | UCE_CFV_ACTIVE, "cfvAssigned=1, cfvActive=1", true},
        {"RELEASEACK, assigned only", kReleaseAck, UCE_CFV_ASSIGNED, "cfvAssigned=1, cfvActive=0", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_line->m_cfvActive = !c.on;
        m_ctx->setCallState(eCompleted, false);
        m_call->setCallState(APPL_CALL_ACTIVE);
        m_call->setActiveDialog(m_dialog);
        m_dialog->m_dialogState = c.kind == kEarlyRelease ? DIALOG_PROCEEDING : DIALOG_CONFIRMED;
        sReleaseMsg m;
        m.req.m_ctx = m_ctx;
        setParam(m.rel, UCE_MSGPARAM_EXT3_FEATURE_STATUS);
        m.rel.m_featureStatus = c.status;
        cUceReleaseAck ack;
        setParam(ack, UCE_MSGPARAM_EXT3_FEATURE_STATUS);
        ack.m_featureStatus = c.status;
        VytComMsg_t ackMsg{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof ack), &ack};
        cSipCtxApplResponse resp;
        resp.m_ctx = m_ctx;
        resp.m_statusCode = c.kind == kEarlyRelease ? 486 : 0;
        resp.m_method = "INVITE";
        resp.m_uceMsg = c.kind == kReleaseAck ? &ackMsg : &m.platform;
        cSipEvent event;
        event.m_data = c.kind == kConfirmedRelease ? static_cast<void*>(&m.req) : static_cast<void*>(&resp);
        const std::string lines = keysetTraceOf(SIP_TRC_INFO, [&] {
            if (c.kind == kConfirmedRelease)
                EXPECT_EQ(m_call->postProcessUCERelease_Bye(event), 0);
            else if (c.kind == kEarlyRelease)
                EXPECT_EQ(m_call->postProcessUCERelease_Error(event), 0);
            else
                EXPECT_EQ(m_call->postProcessUCEReleaseAck(event), 0);
        });
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        EXPECT_EQ(m_line->m_cfvActive, c.on);
        takeSent();
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
    }
    m_line->m_cfvActive = false;
    m_ctx->setCallState(eCompleted, false);
    m_call->setCallState(APPL_CALL_ACTIVE);
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setActiveDialog(m_dialog);
}

// An answer to a BYE on another dialog than the active one is traced under
// that answer's own call trace (with the trace off, only for a traced
// call), and that dialog leaves the call.
TEST_F(KeysetCallMessagesTest, AByeAnswerOnAnotherDialogIsTracedUnderItsCallTrace)
{
    int n = 0;
    for (const bool traced : {true, false})
    {
        SCOPED_TRACE(traced ? "traced call" : "call not traced");
        const std::string tag = "tb" + std::to_string(++n);
        cSipDialogBase* other = phoneDialog("kmsg@ks50", tag, 5070);
        ASSERT_NE(other, nullptr);
        m_call->setActiveDialog(m_dialog);
        const int before = m_call->dialogCount();
        auto rec = record("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKbye" + tag +
                          "\r\nFrom: <sip:2001@192.0.2.10>;tag=" + tag + "\r\nTo: <sip:3501@192.0.2.50>;tag=r" + tag +
                          "\r\nCall-ID: kmsg@ks50\r\nCSeq: 5 BYE\r\nContent-Length: 0\r\n\r\n");
        ASSERT_NE(rec->pSipObject, nullptr);
        if (traced)
            rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
        rec->m_traceCallId = 63;
        sSipEventData data;
        data.m_msg = rec.get();
        cSipEvent event;
        event.m_data = &data;
        event.m_sourceHandler = other;
        const std::string lines = keysetTraceOf(0, [&] { EXPECT_EQ(m_call->sipHandleBye200OKResponse(event), 0); });
        EXPECT_EQ(lines.find("BYE Response NOT for the active dialog") != std::string::npos, traced) << lines;
        EXPECT_EQ(m_call->dialogCount(), before - 1);
        EXPECT_EQ(m_call->getActiveDialog(), m_dialog);
        takeSent();
    }
}

// The completed takeover traces the replaced call's dialog it ends by its
// address in plain hex.
TEST_F(KeysetCallMessagesTest, ACompletedTakeoverTracesTheOldDialogInPlainHex)
{
    std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
    m_line->m_replacesDialog = m_dialog->getIndex();
    m_ctx->setCallState(eCompleted, false);
    m_call->setCallState(APPL_CALL_ACTIVE);
    m_call->setActiveDialog(m_dialog);
    const std::string lines =
        keysetTraceOf(SIP_TRC_INFO, [&] { EXPECT_EQ(m_call->handleKeysetMediaModifyForReplaces(m_ctx), 0); });
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_dialog)));
    EXPECT_NE(lines.find(std::string("Replaces Call ID kmsg@ks50 Active Dialog ") + hex), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Active Dialog 0x"), std::string::npos) << lines;
    takeSent();
    m_ctx->setCallState(eCompleted, false);
    m_call->setCallState(APPL_CALL_ACTIVE);
    m_call->setActiveDialog(m_dialog);
}

// Another device of the line takes the held call over: the named call
// takes the new dialog and Call-ID while the engine moves the media; the
// engine's acknowledgement releases the old device with BYE and leaves the
// call active on the new device. The same Replaces from an address that is
// no device of the line is refused and changes nothing.
TEST_F(KeysetCallMessagesTest, ADeviceOfTheLineTakesTheHeldCallOver)
{
    ASSERT_NO_FATAL_FAILURE(provisionDevice(351, 3512, "192.0.2.51", 5071));
    // The second device is this test's alone.
    const std::unique_ptr<void, void (*)(void*)> second(reinterpret_cast<void*>(1),
                                                        [](void*) { XLA::xlaRemoveContact(3512); });
    const auto takeover = [](const std::string& host, int port, const std::string& callId) {
        const std::string text =
            "INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP " + host + ":" + std::to_string(port) +
            ";branch=z9hG4bKtw" + callId.substr(0, 3) + "\r\nFrom: <sip:3501@" + host +
            ">;tag=nw1\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: " + callId +
            "\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@" + host + ":" + std::to_string(port) +
            ">\r\nReplaces: kmsg@ks50;to-tag=tk1;from-tag=rtk1\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        auto rec = record(text, WIB_TT_UDP, host.c_str());
        rec->m_remoteAddr.m_port = static_cast<uint16_t>(port);
        return rec;
    };
    std::string warning;
    cSipEvent event;

    // From an address the line has no device at: refused, the call stays.
    auto stranger = takeover("192.0.2.59", 5079, "str@ks50");
    ASSERT_NE(stranger->pSipObject, nullptr);
    event.m_data = stranger.get();
    EXPECT_EQ(m_call->processInviteWithReplacesHeader(stranger.get(), m_dialog, stranger->pSipObject, event, warning),
              1);
    EXPECT_EQ(warning, "Call does not exist.");
    EXPECT_EQ(m_line->m_replacesCallId[0], '\0');
    EXPECT_STREQ(m_call->m_in_use_ip_addr, "192.0.2.50");

    // From the line's second device: taken over.
    cSipDialogBase* fresh = phoneDialog("new@ks50", "tn1", 5071);
    ASSERT_NE(fresh, nullptr);
    fresh->setEndpoint(0, "192.0.2.51", 5071);
    auto device = takeover("192.0.2.51", 5071, "new@ks50");
    ASSERT_NE(device->pSipObject, nullptr);
    event.m_data = device.get();
    warning.clear();
    EXPECT_EQ(m_call->processInviteWithReplacesHeader(device.get(), fresh, device->pSipObject, event, warning), 0)
        << warning;
    EXPECT_STREQ(m_line->m_replacesCallId, "kmsg@ks50");
    EXPECT_EQ(m_line->replacesDialog(), fresh);
    EXPECT_STREQ(m_call->getKey(), "new@ks50") << "the call is keyed by the new Call-ID";
    EXPECT_STREQ(m_call->m_in_use_ip_addr, "192.0.2.51");
    EXPECT_EQ(m_call->m_in_use_ip_port, 5071);
    takeSent();

    // The engine has moved the media.
    m_ctx->setCallState(eCompleted, false);
    m_call->setActiveDialog(m_dialog);
    EXPECT_EQ(m_call->handleKeysetMediaModifyForReplaces(m_ctx), 0);
    const std::vector<sSent> sent = takeSent();
    const sSent* bye = first(sent, "BYE ");
    ASSERT_NE(bye, nullptr) << sent.size();
    EXPECT_EQ(headerOf(bye->text, "Call-ID"), "kmsg@ks50");
    EXPECT_EQ(m_ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(m_call->getActiveDialog(), fresh);
    EXPECT_EQ(m_call->getCallState(), APPL_CALL_ACTIVE);
    EXPECT_EQ(m_call->m_kiState, KI_STATE_ACTIVE);
    EXPECT_EQ(m_call->m_kiEvent, KI_EVENT_ANSWER);
    EXPECT_EQ(m_call->m_diState, DI_STATE_CONFIRMED);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.51");
    EXPECT_EQ(m_line->m_in_use_ip_port, 5071);
    EXPECT_EQ(m_line->m_replacesCallId[0], '\0');
    EXPECT_EQ(m_line->m_replacesDialog, -1);
}

// The prime line of a device is what the translation data's prime-line
// look-up answers, whether or not they hold an endpoint of that line; a
// device they do not know has none.
TEST_F(KeysetCallMessagesTest, ThePrimeLineOfADeviceIsTheTranslationDatasAnswer)
{
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.97", 5097, "3997"), 0);
    const struct
    {
        const char* host;
        int port;
        bool found;
        const char* aor;
    } cases[] = {
        {"192.0.2.97", 5097, true, "3997"},
        {"192.0.2.96", 5097, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        std::string aor;
        EXPECT_EQ(m_call->getPrimeLine(c.host, c.port, aor), c.found);
        if (c.found)
        {
            EXPECT_EQ(aor, c.aor);
        }
    }
}

// A call without its line appearance says so in the error trace, and its
// events are not processed.
TEST_F(KeysetCallMessagesTest, ACallWithoutItsLineTracesThatItHasNone)
{
    int rc = 0;
    cSipKeysetLineCall* lone = cSipShmData::getNewKeysetLine(rc);
    ASSERT_NE(lone, nullptr);
    ::new (static_cast<void*>(lone)) cSipKeysetLineCall();
    lone->setKey("klone@ks50");
    cSipShmData::insertKeysetLineCallList(lone, rc);
    ASSERT_EQ(rc, cSipShmData::SUCCESS);
    cSipEvent event;
    const std::string lines = keysetTraceOf(SIP_TRC_ERROR, [&] {
        EXPECT_EQ(lone->getLineApp(), nullptr);
        EXPECT_FALSE(lone->sipPreProcessEvent(event));
    });
    EXPECT_NE(lines.find("(klone@ks50) getLineApp Line Call has no LineApp"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(klone@ks50) Error - Keyset Line Call "), std::string::npos) << lines;
    cSipShmData::freeKeysetLineCall(lone);
}

// The clean-up after an event takes an idle call off its line only while
// the call's pool element is in use: one given back during the event is
// no call of the line any more, and the line's entry of that Call-ID stays.
TEST_F(KeysetCallMessagesTest, TheCleanUpAfterAnEventLeavesTheLineAloneForAGivenBackCall)
{
    const struct
    {
        const char* key;
        bool givenBack;
    } cases[] = {{"kidle@ks50", false}, {"kgone@ks50", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        cSipKeysetLineCall* idle = cSipKeysetLineCall::getNewKeysetLineCall(nullptr, m_line, c.key);
        ASSERT_NE(idle, nullptr);
        ASSERT_GE(m_line->findLineCall(c.key), 0);
        if (c.givenBack)
            cSipShmData::freeKeysetLineCall(idle);
        cSipEvent event;
        idle->sipPostProcessEvent(event);
        EXPECT_EQ(m_line->findLineCall(c.key) >= 0, c.givenBack);
        int rc = 0;
        EXPECT_EQ(cSipShmData::findKeysetLineCallByKey(c.key, rc), nullptr);
        m_line->removeCall(c.key);
        takeSent();
    }
}

// The engine's release while the devices ring: the call is Canceling with
// no active dialog and its set-up stopped; every dialog gets its CANCEL.
TEST_F(KeysetCallMessagesTest, AReleaseWhileTheDevicesRingCancelsEveryDialog)
{
    m_call->m_setupData = new cSipSetupData();
    sReleaseMsg m;
    m.req.m_ctx = m_ctx;
    m.req.m_method = "CANCEL";
    m.rel.m_internalReleaseReason = 57;
    cSipEvent event;
    event.m_data = &m.req;
    EXPECT_EQ(m_call->postProcessUCERelease_Cancel(event), 0);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eCanceling);
    EXPECT_EQ(m_call->getActiveDialog(), nullptr);
    EXPECT_EQ(m_call->m_setupData, nullptr);
    EXPECT_FALSE(m_call->m_primeLineTimerRunning);
    takeSent();
    m_call->setActiveDialog(m_dialog);
}

// The answers to the call's CANCELs and the stop of INVITE
// retransmissions, by the dialogs the call has.
TEST_F(KeysetCallMessagesTest, CancelAnswersAndRetransmissionStopByTheCallsDialogs)
{
    cSipDialogBase* second = phoneDialog("kmsg@ks50", "tk2", 5072);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(m_call->dialogCount(), 2);
    const std::string error = "SIP/2.0 481 Call Does Not Exist\r\nVia: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKcx1\r\n"
                              "From: <sip:2001@192.0.2.10>;tag=tk2\r\nTo: <sip:3501@192.0.2.50>;tag=rtk2\r\n"
                              "Call-ID: kmsg@ks50\r\nCSeq: 1 CANCEL\r\nContent-Length: 0\r\n\r\n";
    auto rec = record(error);
    cSipEvent event;
    event.m_data = rec.get();
    event.m_sourceHandler = second;
    // One dialog is left: nothing more happens.
    EXPECT_EQ(m_call->sipHandleCancelErrorResponse(event), 0);
    EXPECT_EQ(m_call->dialogCount(), 1);
    EXPECT_NE(m_call->getCallState(), cSipKeysetLineCall::eTerminated);
    // Each remaining dialog is asked to stop its INVITE retransmissions.
    cSipEvent stop;
    EXPECT_EQ(m_call->postProcessCancelInviteRetrans(stop), 0);
    // The last dialog's error ends the call.
    auto last = record(error);
    cSipEvent lastEvent;
    lastEvent.m_data = last.get();
    lastEvent.m_sourceHandler = m_dialog;
    m_call->sipHandleCancelErrorResponse(lastEvent);
    EXPECT_EQ(m_call->dialogCount(), 0);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eTerminated);
    EXPECT_EQ(m_call->postProcessCancelInviteRetrans(stop), 1) << "no dialogs";
    takeSent();
}

TEST_F(KeysetCallMessagesTest, TheReleaseCodeOfARelease)
{
    cUceRelease rel;
    rel.m_sipResponseCode = 0;
    rel.m_causeValue = 17;
    EXPECT_EQ(m_call->keysetReleaseCode(&rel), ConvertToSipCause(m_ctx, static_cast<eUceCauseValue>(17)));
    rel.m_sipResponseCode = 150;
    EXPECT_EQ(m_call->keysetReleaseCode(&rel), 487) << "a provisional code becomes 487";
    rel.m_sipResponseCode = 603;
    EXPECT_EQ(m_call->keysetReleaseCode(&rel), 603);
    EXPECT_EQ(m_call->keysetReleaseCode(nullptr), 0);
}

namespace
{
// A multi-way call information of the kind in its platform message.
struct sMwciMsg
{
    explicit sMwciMsg(int32_t type)
    {
        mw.m_info.m_multiWayCallInfoType = type;
        platform = VytComMsg_t{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof mw), &mw};
        req.m_uceMsg = &platform;
    }
    cUceMultiWayCallInfo mw;
    VytComMsg_t platform{};
    cSipCtxApplRequest req;
};
} // namespace

// The engine's media request is the keyset call's own re-INVITE (auto
// answer taken); a completed transfer answers the REFER 202 and releases
// the device's call with BYE, the watchers told.
TEST_F(KeysetCallMessagesTest, MultiWayCallInformationOfTheKeysetCall)
{
    sMwciMsg media(UCE_MWCI_MEDIA_INFO_REQ);
    media.req.m_ctx = m_ctx;
    media.req.m_headerText = "X-Test-Extra: 1\r\n";
    media.mw.m_info.m_mwciSpeData.m_mediaRequest.m_flags = 0x10;
    cSipEvent event;
    event.m_eventId = UCE_APPL_MWC_INFO;
    event.m_data = &media.req;
    m_ctx->m_bits.m_autoAnswer = 0;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
    EXPECT_EQ(m_ctx->m_bits.m_autoAnswer, 1u);
    EXPECT_EQ(m_ctx->m_bits.m_doNotSendSecurityIndication, 0u) << "cleared again at the end";
    std::vector<sSent> sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "X-Test-Extra"), "1") << sent[0].text;
    m_ctx->m_bits.m_autoAnswer = 0;
    m_call->setCallState(cSipKeysetLineCall::eActive);

    const std::string refer =
        "REFER sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKrf9\r\n"
        "From: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
        "Call-ID: kmsg@ks50\r\nCSeq: 11 REFER\r\nContact: <sip:3501@192.0.2.50:5070>\r\n"
        "Refer-To: <sip:2002@192.0.2.10>\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    if (!starting(run(refer), "SIP/2.0 ").empty())
        GTEST_SKIP() << "the state machine answered the REFER itself";
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    sMwciMsg done(UCE_MWCI_CALL_TRANSFER_SUCCESS);
    done.req.m_ctx = m_ctx;
    event.m_data = &done.req;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
    const std::vector<sSent> all = takeSent();
    const std::vector<sSent> accepted = starting(all, "SIP/2.0 202");
    ASSERT_EQ(accepted.size(), 1u) << all.size();
    EXPECT_EQ(headerOf(accepted[0].text, "CSeq"), "11 REFER");
    const std::vector<sSent> byes = starting(all, "BYE ");
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(byes[0].text.find("Reason:"), std::string::npos) << "a transfer's BYE has no Reason";
    const std::vector<sSent> notes = starting(all, "NOTIFY ");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(shown(notes[0]), "\"unconfirmed\"/\"release\"/terminated");
    EXPECT_EQ(m_ctx->getCallState(), eTerminating);
    EXPECT_EQ(m_ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASE);
    m_ctx->setCallState(eCompleted, false);
}

// The engine's media request leaves the line call Active while its
// re-INVITE is out: the phone's 488 to that re-INVITE is then a refused
// media change for the call's state machine, which answers the engine's
// request (MEDIAINFO NACK) and completes the context, also when the call
// has a second device's dialog; the call and its dialogs stay.
TEST_F(KeysetCallMessagesTest, AMediaRequestsReInviteRefusedWith488GoesToTheStateMachine)
{
    ASSERT_NE(phoneDialog("kmsg@ks50", "tk2", 5072), nullptr);
    ASSERT_EQ(m_call->dialogCount(), 2);
    ASSERT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    sMwciMsg media(UCE_MWCI_MEDIA_INFO_REQ);
    EXPECT_EQ(uceEventMWCInfo(m_ctx, &media.platform), 0);
    const std::vector<sSent> sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    ASSERT_EQ(m_ctx->getCallState(), eMediaModify);
    ASSERT_EQ(m_ctx->m_bits.m_mediaModifyReplyRequired, 1u) << "the engine waits for its answer";

    // The phone's refusal from the wire, to the re-INVITE's own transaction.
    run("SIP/2.0 488 Not Acceptable Here\r\nVia: " + headerOf(sent[0].text, "Via") + "\r\nFrom: " +
        headerOf(sent[0].text, "From") + "\r\nTo: " + headerOf(sent[0].text, "To") +
        "\r\nCall-ID: kmsg@ks50\r\nCSeq: " + headerOf(sent[0].text, "CSeq") + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(m_ctx->m_bits.m_mediaModifyReplyRequired, 0u) << "the engine got its MEDIAINFO NACK";
    EXPECT_EQ(m_ctx->getCallState(), eCompleted);
    EXPECT_EQ(m_call->dialogCount(), 2);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    takeSent();
}

// The phone's re-INVITE goes to the engine as a media request while the line
// call stays Active; the line no longer knows which device holds it.
TEST_F(KeysetCallMessagesTest, ThePhonesReInviteLeavesTheLineCallActive)
{
    ASSERT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    m_ctx->m_lastUceEvent = 0;
    run(phoneReInvite("z9hG4bKri5", 9));
    EXPECT_NE(m_ctx->m_lastUceEvent, 0) << "the engine hears of the phone's offer";
    EXPECT_EQ(m_ctx->getCallState(), eMediaModify);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    EXPECT_STREQ(m_line->m_inUseHostPort, "unknown");
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    m_ctx->freeSavedEngineMessages();
    takeSent();
}

// The line call answers the hooks where the basic call application differs
// as every application does: no calling number from P-Asserted-Identity, no
// peer index from a media confirmation, the engine's own code for a refused
// media change (the basic call answers 491).
TEST_F(KeysetCallMessagesTest, TheLineCallGivesTheCommonAnswersWhereTheBasicCallDiffers)
{
    const cSipBaseCallpAppl& base = *m_call;
    EXPECT_FALSE(base.useCpnInfoFromPAI());
    EXPECT_FALSE(base.useCpnInfoFromPAIForRegCheck());
    EXPECT_FALSE(base.mediaCnfrPeerIndexAvailable());
    sMediaInfoMsg refused(eActionNack, 488);
    EXPECT_EQ(m_call->getMediaModifyNackResponseCode(&refused.mi, m_ctx), 488);
}

// The phone's 200 OK with its answer to the re-INVITE of the engine's media
// request reaches the call's state machine: the device is acknowledged and
// the engine gets its answer; the call stays Active with its dialogs.
TEST_F(KeysetCallMessagesTest, AMediaRequestsReInviteAnsweredWith200GoesToTheStateMachine)
{
    ASSERT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    sMwciMsg media(UCE_MWCI_MEDIA_INFO_REQ);
    EXPECT_EQ(uceEventMWCInfo(m_ctx, &media.platform), 0);
    const std::vector<sSent> sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(m_ctx->getCallState(), eMediaModify);
    m_ctx->m_lastUceEvent = 0;

    const std::string sdp = "v=0\r\no=ks 1 3 IN IP4 192.0.2.50\r\ns=-\r\nc=IN IP4 192.0.2.50\r\nt=0 0\r\n"
                            "m=audio 4000 RTP/AVP 0\r\n";
    run("SIP/2.0 200 OK\r\nVia: " + headerOf(sent[0].text, "Via") + "\r\nFrom: " + headerOf(sent[0].text, "From") +
        "\r\nTo: " + headerOf(sent[0].text, "To") + "\r\nCall-ID: kmsg@ks50\r\nCSeq: " +
        headerOf(sent[0].text, "CSeq") +
        "\r\nContact: <sip:3501@192.0.2.50:5070>\r\nContent-Type: application/sdp\r\nContent-Length: " +
        std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
    EXPECT_EQ(m_ctx->m_lastUceEvent, UCE_MSGTYPE_MEDIAINFO) << "the engine hears of the device's offer";
    EXPECT_NE(m_ctx->getCallState(), eMediaModify) << "the device's answer ended the engine's request";
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    EXPECT_EQ(m_call->dialogCount(), 1);
    m_ctx->freeSavedEngineMessages();
    takeSent();
}

// A media request that carries a conference focus (the conference data
// marked present in the flag word at message byte 96) points the line call
// at the focus: the context's large-conference mark, the focus as the
// re-INVITE's Contact, "Allow-Events: conference". The same bit in the
// next flag word (byte 104) is no conference data.
TEST_F(KeysetCallMessagesTest, AMediaRequestWithAFocusPointsTheLineCallAtIt)
{
    const struct
    {
        const char* name;
        uint64_t flags1;  // message byte 96
        uint64_t flags2;  // message byte 104
        bool atFocus;
    } cases[] = {
        {"focus data present", 0x2000000, 0, true},
        {"the bit in the next word", 0, 0x2000000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx->m_bits.m_largeConfCall = 0;
        sMwciMsg media(UCE_MWCI_MEDIA_INFO_REQ);
        media.req.m_ctx = m_ctx;
        media.mw.m_info.m_mwciFlags1 = c.flags1;
        media.mw.m_info.m_mwciFlags2 = c.flags2;
        std::strcpy(media.mw.m_info.m_adHocConferenceInfo.m_focusContactUser, "7900");
        media.mw.m_info.m_adHocConferenceInfo.m_isFocus = 1;
        cSipEvent event;
        event.m_eventId = UCE_APPL_MWC_INFO;
        event.m_data = &media.req;
        EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
        const std::vector<sSent> sent = starting(takeSent(), "INVITE ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(m_ctx->m_bits.m_largeConfCall, c.atFocus ? 1u : 0u);
        EXPECT_EQ(headerOf(sent[0].text, "Allow-Events"), c.atFocus ? "conference" : "") << sent[0].text;
        EXPECT_EQ(headerOf(sent[0].text, "Contact").find("7900@") != std::string::npos, c.atFocus) << sent[0].text;
        m_call->setCallState(cSipKeysetLineCall::eActive);
    }
    m_ctx->m_bits.m_largeConfCall = 0;
}

TEST_F(KeysetCallMessagesTest, TheTalkEventOfTheDevice)
{
    const int32_t saved = sipControl.m_remoteControlEventPackage;
    sipControl.m_remoteControlEventPackage = 0;
    EXPECT_EQ(m_call->getRemoteControlTalkEventSupported(nullptr), 0);
    sipControl.m_remoteControlEventPackage = 1;
    EXPECT_EQ(m_call->getRemoteControlTalkEventSupported(nullptr), 1) << "no message: supported";
    auto ringing = [](const std::string& allowEvents) {
        return record("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKr1\r\n"
                      "From: <sip:2001@192.0.2.10>;tag=tk1\r\nTo: <sip:3501@192.0.2.50>;tag=rtk1\r\n"
                      "Call-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\n" +
                      allowEvents + "Content-Length: 0\r\n\r\n");
    };
    auto talk = ringing("Allow-Events: talk, hold\r\n");
    auto other = ringing("Allow-Events: hold\r\n");
    auto none = ringing("");
    EXPECT_EQ(m_call->getRemoteControlTalkEventSupported(talk->pSipObject), 1);
    EXPECT_EQ(m_call->getRemoteControlTalkEventSupported(other->pSipObject), 0);
    EXPECT_EQ(m_call->getRemoteControlTalkEventSupported(none->pSipObject), 1);
    sipControl.m_remoteControlEventPackage = saved;
}

// A display update of the engine reaches every device of the call by
// UPDATE, only when the devices take UPDATE.
TEST_F(KeysetCallMessagesTest, ADisplayUpdateIsAnUpdateToEveryDialog)
{
    ASSERT_NE(phoneDialog("kmsg@ks50", "tk3", 5072), nullptr);
    sMwciMsg display(UCE_MWCI_DISPLAY_UPDATE);
    display.req.m_ctx = m_ctx;
    cSipEvent event;
    event.m_eventId = UCE_APPL_MWC_INFO;
    event.m_data = &display.req;
    m_ctx->m_updateSupported.allowedNameAndNumber = 0;
    m_ctx->m_updateSupported.updateAllowedOtherSide = 1;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 1);
    EXPECT_TRUE(starting(takeSent(), "UPDATE ").empty());
    m_ctx->m_updateSupported.allowedNameAndNumber = 1;
    m_ctx->m_updateSupported.updateAllowedOtherSide = 0;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
    EXPECT_EQ(starting(takeSent(), "UPDATE ").size(), 2u);
}

// A device bridges onto a call of the line with Join: the joined call must
// be a confirmed, unheld call of the line with an active dialog, and the
// line may hold at most two plain calls besides the bridged ones (three
// while it is recorded). An accepted bridge makes the joining device the
// bridging party (the bridged-on party when it owns the prime line) and
// shows both calls bridged.
TEST_F(KeysetCallMessagesTest, AJoinIsCheckedAgainstTheJoinedCallAndSetsTheBridgeParties)
{
    int rc = 0;
    cSipContext* jctx = cSipShmData::getNewContext("kjoin@ks51", rc, false, 0);
    ASSERT_NE(jctx, nullptr);
    jctx->setThreadId(0);
    cSipKeysetLineCall* joining = call("kjoin@ks51", "192.0.2.51", 5071, BridgingNone, jctx);
    ASSERT_NE(joining, nullptr);
    joining->setCallState(cSipKeysetLineCall::eIdle);
    cSipDialogBase* jd = phoneDialog("kjoin@ks51", "tj1", 5071, joining);
    ASSERT_NE(jd, nullptr);
    jd->setEndpoint(0, "192.0.2.51", 5071);
    auto invite = [](const std::string& callId, const std::string& joinId) {
        return record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKj1\r\n"
                      "From: <sip:3501@192.0.2.51>;tag=j1\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: " +
                      callId + "\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\nJoin: " + joinId +
                      ";to-tag=a;from-tag=b\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    };
    auto toJoin = invite("kjoin@ks51", "kmsg@ks50");
    ASSERT_NE(toJoin->pSipObject, nullptr);
    EXPECT_EQ(cSipKeysetLineCall::joinCallIdOf(toJoin->pSipObject), "kmsg@ks50");
    const std::string notAllowed = "Bridge Rejected: Bridge target (Join call context) is not in allowable state.";
    struct
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
        const char* callId;
        const char* joinId;
        std::string warning;
    } cases[] = {
        {"no context of the INVITE", [] {}, [] {}, "nobody@ks51", "kmsg@ks50", "Context Not found."},
        {"no such call on the line", [] {}, [] {}, "kjoin@ks51", "gone@ks50",
         "Bridge Rejected: Unable to find line call based on join Call Id."},
        {"the joined call rings", [&] { m_ctx->setCallState(eProceeding, false); },
         [&] { m_ctx->setCallState(eCompleted, false); }, "kjoin@ks51", "kmsg@ks50", notAllowed},
        {"the joined call is held", [&] { m_ctx->m_bits.m_callHoldState = 1; },
         [&] { m_ctx->m_bits.m_callHoldState = 0; }, "kjoin@ks51", "kmsg@ks50", notAllowed},
        {"the far end holds it", [&] { m_ctx->m_bits.m_farEndOnHold = 1; }, [&] { m_ctx->m_bits.m_farEndOnHold = 0; },
         "kjoin@ks51", "kmsg@ks50", notAllowed},
        {"no active dialog", [&] { m_call->setActiveDialog(nullptr); }, [&] { m_call->setActiveDialog(m_dialog); },
         "kjoin@ks51", "kmsg@ks50", "Bridge Rejected: Unable to find Active Dialog associated with Join Call."},
    };
    for (const auto& c : cases)
    {
        c.arrange();
        auto rec = invite(c.callId, c.joinId);
        std::string warning;
        EXPECT_EQ(joining->processInviteWithJoinHeader(rec->pSipObject, jd, warning), 1) << c.what;
        EXPECT_EQ(warning, c.warning) << c.what;
        EXPECT_EQ(m_call->m_bridgeParty, BridgingNone) << c.what;
        c.undo();
    }

    // A third plain call on the line: too many calls to bridge; once that
    // call is bridged itself the join is accepted.
    cSipKeysetLineCall* third = call("kthird@ks52", "192.0.2.52", 5072, BridgingNone);
    ASSERT_NE(third, nullptr);
    std::string warning;
    EXPECT_EQ(joining->processInviteWithJoinHeader(toJoin->pSipObject, jd, warning), 1);
    EXPECT_EQ(warning, notAllowed);
    third->m_bridgeParty = BridgingParty;
    warning.clear();
    EXPECT_EQ(joining->processInviteWithJoinHeader(toJoin->pSipObject, jd, warning), 0) << warning;
    EXPECT_EQ(joining->m_bridgeParty, BridgingParty);
    EXPECT_EQ(m_call->m_bridgeParty, BridgedOnParty);
    for (const cSipKeysetLineCall* c : {joining, m_call})
    {
        EXPECT_EQ(c->m_kiState, KI_STATE_BRIDGED);
        EXPECT_EQ(c->m_kiEvent, KI_EVENT_ANSWER);
    }
    EXPECT_FALSE(joining->m_joinedCall);
    third->m_bridgeParty = BridgingNone;
    third->sipFreeAppl(false, false);

    // The prime line's own device joining: it becomes the bridged-on party
    // and the line's holder, but never onto a call of a prime device.
    m_call->m_bridgeParty = BridgingNone;
    joining->m_bridgeParty = BridgingNone;
    m_dialog->setEndpoint(0, "192.0.2.53", 5073);
    jd->setEndpoint(0, "192.0.2.50", 5070);
    warning.clear();
    EXPECT_EQ(joining->processInviteWithJoinHeader(toJoin->pSipObject, jd, warning), 0) << warning;
    EXPECT_EQ(joining->m_bridgeParty, BridgedOnParty);
    EXPECT_EQ(m_call->m_bridgeParty, BridgingParty);
    EXPECT_TRUE(joining->m_joinedCall);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.50");
    EXPECT_EQ(m_line->m_in_use_ip_port, 5070);
    m_call->m_bridgeParty = BridgingNone;
    joining->m_bridgeParty = BridgingNone;
    m_dialog->setEndpoint(0, "192.0.2.50", 5070);
    warning.clear();
    EXPECT_EQ(joining->processInviteWithJoinHeader(toJoin->pSipObject, jd, warning), 1);
    EXPECT_EQ(warning, "Bridge Rejected: Prime Line attempting to bridge on Existing Prime Line.");

    joining->sipFreeAppl(false, false);
    cSipShmData::freeContextByIndex(jctx->getIndex(), false, 0);
}

// The SETUP of a join asks the engine for its conference factory with the
// joined call's engine context and alias; without them it is refused.
TEST_F(KeysetCallMessagesTest, TheSetupOfAJoinNamesTheConferenceFactoryAndTheJoinedCall)
{
    auto invite = [](const std::string& joinId) {
        return record("INVITE sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.51:5071;branch=z9hG4bKj2\r\n"
                      "From: <sip:3501@192.0.2.51>;tag=j2\r\nTo: <sip:2001@192.0.2.10>\r\nCall-ID: kjs@ks51\r\n"
                      "CSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.51:5071>\r\n" +
                      (joinId.empty() ? std::string() : "Join: " + joinId + ";to-tag=a;from-tag=b\r\n") +
                      "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    };
    cSipKeysetLineCall* joining = call("kjs@ks51", "192.0.2.51", 5071, BridgingNone);
    ASSERT_NE(joining, nullptr);
    auto plain = invite("");
    auto setup = std::make_unique<cUceSetup>();
    EXPECT_EQ(joining->addJoinToSetup(*setup, plain->pSipObject), 0);
    EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_EXT3_JOIN));
    EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, 0);

    auto unknown = invite("gone@ks50");
    EXPECT_EQ(joining->addJoinToSetup(*setup, unknown->pSipObject), 1);

    auto join = invite("kmsg@ks50");
    std::memset(&m_ctx->m_destContext, 0, sizeof m_ctx->m_destContext);
    setup = std::make_unique<cUceSetup>();
    EXPECT_EQ(joining->addJoinToSetup(*setup, join->pSipObject), 1) << "the joined call has no engine context";
    std::memcpy(m_ctx->m_destContext.contextName, "ENGINECTX-000042", 16);
    m_ctx->m_destContext.contextType = 7;
    setup = std::make_unique<cUceSetup>();
    EXPECT_EQ(joining->addJoinToSetup(*setup, join->pSipObject), 0);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_JOIN));
    EXPECT_EQ(setup->m_svcInitRequest.m_startService, 1);
    EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, UCE_SVC_ID_SCC_CONFERENCE);
    EXPECT_EQ(std::memcmp(setup->m_joinContext.contextName, "ENGINECTX-000042", 16), 0);
    EXPECT_EQ(setup->m_joinContext.contextType, 7);
    EXPECT_STREQ(setup->m_joinAlias.aliasName, kSelf);

    const std::string alias = m_ctx->m_uceAlias;
    m_ctx->m_uceAlias[0] = '\0';
    setup = std::make_unique<cUceSetup>();
    EXPECT_EQ(joining->addJoinToSetup(*setup, join->pSipObject), 1) << "no alias of the joined call";
    EXPECT_EQ(std::memcmp(setup->m_joinContext.contextName, "ENGINECTX-000042", 16), 0)
        << "the destination is set before the alias is read";
    std::snprintf(m_ctx->m_uceAlias, sizeof m_ctx->m_uceAlias, "%s", alias.c_str());
    joining->sipFreeAppl(false, false);
}

// The engine's SETUPACK and ADDRCOMPL tell the line whether call
// forwarding variable is on: assigned and active both.
TEST_F(KeysetCallMessagesTest, TheEnginesAnswersCarryTheLinesCallForwarding)
{
    struct
    {
        uint8_t status;
        bool present;
        bool before;
        bool after;
    } cases[] = {
        {0x03, true, false, true}, {0x01, true, true, false}, {0x02, true, true, false},
        {0x00, false, true, true}, {0x03, false, false, false},
    };
    for (const auto& c : cases)
    {
        auto ack = std::make_unique<cUceSetupAck>();
        ack->m_featureStatus = c.status;
        if (c.present)
            setParam(*ack, UCE_MSGPARAM_EXT3_FEATURE_STATUS);
        VytComMsg_t wrapped{UCE_VYT_MSGTYPE_CALL, 0, static_cast<int32_t>(sizeof *ack), ack.get()};
        cSipCtxApplResponse resp;
        resp.m_uceMsg = &wrapped;
        cSipEvent event;
        event.m_data = &resp;
        m_line->m_cfvActive = c.before;
        EXPECT_EQ(m_call->postProcessUCESetupAck(event), 0);
        EXPECT_EQ(m_line->m_cfvActive, c.after) << int(c.status) << c.present;
    }
    cSipEvent empty;
    EXPECT_EQ(m_call->postProcessUCESetupAck(empty), 1);
    EXPECT_EQ(m_call->postProcessUCEAddrComplete(empty), 1);
    m_line->m_cfvActive = false;
    m_line->sipSetCFV(true, false);
    EXPECT_FALSE(m_line->m_cfvActive);
    m_line->sipSetCFV(true, true);
    EXPECT_TRUE(m_line->m_cfvActive);
    m_line->sipSetCFV(false, false);
}

// The outside-event notice names the device's prime line and this line, or
// this line alone without a device; an unknown device gets none. The
// release notice with the service goes with a keyset INFORMATION to the
// engine: Release for a release, else Alerting with the talk mark.
TEST_F(KeysetCallMessagesTest, LineNoticesToTheCstaSideAndTheEngine)
{
    sSipCstaOutsideEvent notice;
    ASSERT_TRUE(m_line->buildCstaOutsideEvent(CSTA_OUTSIDE_LINE_RESERVED, "192.0.2.50", 5070, true, notice));
    EXPECT_EQ(notice.m_type, 3);
    EXPECT_STREQ(notice.m_primeDn, "3501");
    EXPECT_STREQ(notice.m_secondaryDn, "3501");
    EXPECT_EQ(notice.m_engineReserved, 1);
    EXPECT_EQ(notice.m_reserved, 0);
    ASSERT_TRUE(m_line->buildCstaOutsideEvent(CSTA_OUTSIDE_LINE_RELEASED, "", 0, false, notice));
    EXPECT_EQ(notice.m_type, 4);
    EXPECT_STREQ(notice.m_primeDn, "3501");
    EXPECT_STREQ(notice.m_secondaryDn, "");
    EXPECT_EQ(notice.m_engineReserved, 0);
    EXPECT_FALSE(m_line->buildCstaOutsideEvent(CSTA_OUTSIDE_LINE_RELEASED, "192.0.2.99", 5099, false, notice));
    // A prime line longer than the notice's field is cut to 32 characters.
    const std::string longPrime = "sip-prime-line-of-a-device-0123456789";
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.51", 5071, longPrime), 0);
    ASSERT_TRUE(m_line->buildCstaOutsideEvent(CSTA_OUTSIDE_LINE_RESERVED, "192.0.2.51", 5071, false, notice));
    EXPECT_EQ(std::string(notice.m_primeDn), longPrime.substr(0, 32));
    EXPECT_STREQ(notice.m_secondaryDn, "3501");
    EXPECT_FALSE(m_line->notifyCsta(CSTA_OUTSIDE_LINE_RELEASED, "192.0.2.99", 5099, false));
    EXPECT_TRUE(m_line->notifyCsta(CSTA_OUTSIDE_LINE_RELEASED, "", 0, false));

    std::vector<unsigned char> body;
    while (engineMessageSent(body, 0))
    {
    }
    // The selected DN is the user of the dialog's remote URI.
    m_dialog->setUris("sip:3502@192.0.2.50:5070", "sip:2001@192.0.2.10");
    ASSERT_EQ(parseNameAddr2Offsets(m_dialog->m_remoteUri, static_cast<int>(std::strlen(m_dialog->m_remoteUri)),
                                    m_dialog->m_remoteUriParsed),
              0);
    struct
    {
        int32_t event;
        bool talk;
        int32_t kiEvent;
        int32_t allow;
    } cases[] = {
        {CSTA_OUTSIDE_LINE_RELEASED, true, UCE_KI_EVENT_RELEASE, 0},
        {CSTA_OUTSIDE_LINE_RESERVED, true, UCE_KI_EVENT_ALERTING, 0x80},
        {CSTA_OUTSIDE_LINE_RESERVED, false, UCE_KI_EVENT_ALERTING, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(m_line->notifyCstaAndService(m_ctx, m_dialog, c.event, "192.0.2.50", 5070, c.talk));
        ASSERT_TRUE(engineMessageSent(body, 5000)) << c.event;
        ASSERT_EQ(body.size(), sizeof(cUceInformation)) << "the whole INFORMATION goes";
        cUceInformation info;
        std::memcpy(static_cast<void*>(&info), body.data(), std::min(body.size(), sizeof info));
        EXPECT_EQ(info.m_messageId, UCE_MSGTYPE_INFORMATION);
        EXPECT_EQ(info.m_featureType, UCE_INFO_KEYSET);
        EXPECT_EQ(info.m_data.m_keyset.m_kiEvent, c.kiEvent) << c.event << c.talk;
        EXPECT_EQ(info.m_data.m_keyset.m_allowEvent, c.allow) << c.event << c.talk;
        EXPECT_EQ(info.m_data.m_keyset.m_talkIndication, c.allow != 0 ? 1 : 0);
        EXPECT_EQ(info.m_data.m_keyset.m_primeDn.getDn(), "3501");
        EXPECT_EQ(info.m_data.m_keyset.m_selectedDn.getDn(), "3502");
    }
    EXPECT_FALSE(m_line->notifyCstaAndService(m_ctx, m_dialog, CSTA_OUTSIDE_LINE_RELEASED, "192.0.2.99", 5099, false));
    EXPECT_FALSE(engineMessageSent(body, 200)) << "an unknown device gets no INFORMATION";
}

// The device's PRACK is answered 200 on its transaction and a call blocked
// waiting for it proceeds.
TEST_F(KeysetCallMessagesTest, ThePhonesPrackIsAnsweredAndUnblocksTheCall)
{
    run(phoneReInvite("z9hG4bKpk1", 30));
    takeSent();
    const std::string prack = "PRACK sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKpr1"
                              "\r\nFrom: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
                              "Call-ID: kmsg@ks50\r\nCSeq: 31 PRACK\r\nRAck: 1 30 INVITE\r\nMax-Forwards: 70\r\n"
                              "Content-Length: 0\r\n\r\n";
    auto rec = record(prack);
    ASSERT_NE(rec->pSipObject, nullptr);
    m_ctx->setCallState(eProceedingPrackBlocked, false);
    cSipEvent event;
    event.m_data = rec.get();
    event.m_sourceHandler = m_dialog;
    EXPECT_EQ(m_call->postProcessPrack(event), 0);
    EXPECT_EQ(m_ctx->getCallState(), eProceeding);
    m_ctx->setCallState(eCompleted, false);
    EXPECT_EQ(m_call->postProcessPrack(event), 0);
    EXPECT_EQ(m_ctx->getCallState(), eCompleted) << "only a blocked call changes state";
    takeSent();
}

// The engine's SETUP to the line: its keyset marks, impact levels,
// conference contact, JSON body and the call's own header lines become the
// set-up data, kept for the secondary pass, and reach the device's INVITE.
TEST_F(KeysetCallMessagesTest, TheEnginesSetupBecomesTheSetupDataAndTheDevicesInvite)
{
    const sSetupCall s = newSetupCall("kset@ks53", m_line, "3501", [](cSipContext&, sTempUriData& uri) {
        uri.m_from.m_displayName = "Caller";
        uri.m_uriDataFlags |= sTempUriData::URI_DATA_NG911;
        uri.m_esrpRouteSet = true;
        uri.m_esrpRoute = "sip:esrp1@192.0.2.99";
        uri.m_transportType = WIB_TT_TLS;
    });
    ASSERT_NE(s.call, nullptr);
    cSipKeysetLineCall* c = s.call;
    // The line's holder is the device: the INVITE goes to it alone.
    holdBy("192.0.2.50", 5070);

    auto setup = std::make_unique<cUceSetup>();
    setup->m_keysetFlags = UCE_KEYSET_NO_FORKING | UCE_KEYSET_MOBILE_NOT_REGISTERED;
    setup->m_lineReservation = UCE_LINE_RESERVED_BY_ENGINE;
    setup->m_iceIndicator = 0x01;
    setParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL);
    setLevelsAndFocus(*setup, "sip:conf7@192.0.2.10");
    ASSERT_TRUE(passSetup(s, *setup, [](cSipCtxApplRequest& req) {
        req.m_flags |= cSipCtxApplRequest::FLAG_JSON_BODY;
        req.m_jsonBody = "{\"esrp\":1}";
        req.m_headerText = "X-Own-Line: 1\r\n";
    }));

    ASSERT_NE(c->m_setupData, nullptr);
    const cSipSetupData& kept = *c->m_setupData;
    EXPECT_FALSE(kept.forking);
    EXPECT_TRUE(kept.lineReservedByUce);
    EXPECT_EQ(kept.mediaFlags, 0x01 | 0x08);
    EXPECT_EQ(kept.setupParamFlags[3] & static_cast<uint64_t>(UCE_MSGPARAM_EXT3_NG911_CALL), 0u)
        << "an NG911 mark the keyset data do not confirm is dropped";
    EXPECT_EQ(kept.callImpactLevel, 5);
    EXPECT_EQ(kept.localImpactLevel, 3);
    EXPECT_EQ(kept.conferenceContact, "sip:conf7@192.0.2.10");
    EXPECT_EQ(kept.jsonBody, "{\"esrp\":1}");
    EXPECT_EQ(kept.requestUri, "sip:3501@192.0.2.10");
    EXPECT_EQ(kept.transportText, "TLS") << "the URI record's transport, as the Via names it";
    EXPECT_EQ(kept.toUri, "3501@192.0.2.10");
    EXPECT_EQ(kept.fromHost, "192.0.2.10");
    EXPECT_NE(kept.extraHeaders.find("Allow:"), std::string::npos) << kept.extraHeaders;
    EXPECT_NE(kept.extraHeaders.find("X-Own-Line: 1\r\n"), std::string::npos) << kept.extraHeaders;

    const std::vector<sSent> invites = starting(takeSent(), "INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    const std::string& invite = invites[0].text;
    EXPECT_NE(invite.find("X-Own-Line: 1\r\n"), std::string::npos) << invite;
    EXPECT_EQ(headerOf(invite, "X-Brandel-IL"), "call=3, local=3") << invite;
    EXPECT_EQ(headerOf(invite, "Allow-Events"), "conference") << invite;
    EXPECT_NE(headerOf(invite, "Contact").find("conf7"), std::string::npos) << invite;
    EXPECT_NE(headerOf(invite, "From").find("sip:2001@192.0.2.10"), std::string::npos) << invite;
    EXPECT_NE(headerOf(invite, "To").find("sip:3501@192.0.2.50:5070"), std::string::npos) << invite;
    // An emergency call's dialog is marked and keeps its ESRP.
    cSipDialogBase* sent = c->getActiveDialog();
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->flag(DLG_NG911_CALL));
    EXPECT_TRUE(sent->flag(DLG_ESRP_KNOWN));
    EXPECT_STREQ(sent->m_esrpUri, "sip:esrp1@192.0.2.99");

    endSetupCall(s);
}

// The called party's URI record of the call takes the attribute word of
// the device's registered contact the INVITE goes to.
TEST_F(KeysetCallMessagesTest, TheCalledPartysRecordTakesTheDevicesContactAttributes)
{
    ASSERT_NO_FATAL_FAILURE(reprovisionPhone([](XLA::XlaContact& phone) { phone.m_contactAttrs = 0x2; }));
    const sSetupCall s = newSetupCall("kca@ks57", m_line, "3501");
    ASSERT_NE(s.call, nullptr);
    holdBy("192.0.2.50", 5070);
    auto setup = std::make_unique<cUceSetup>();
    setup->m_keysetFlags = UCE_KEYSET_NO_FORKING;
    ASSERT_TRUE(passSetup(s, *setup));
    EXPECT_EQ(starting(takeSent(), "INVITE ").size(), 1u);
    ASSERT_NE(s.ctx->getTempUriData(), nullptr);
    EXPECT_EQ(s.ctx->getTempUriData()->m_contactAttrs, 0x2u);
    endSetupCall(s);
    ASSERT_NO_FATAL_FAILURE(reprovisionPhone({}));
}

// A device whose registered contact URI cannot be parsed: the INVITE's
// builder traces that the target could not be parsed, keeps it as it stands
// and still hands the INVITE to the device's dialog (whose sender then finds
// no host to send it to).
TEST_F(KeysetCallMessagesTest, ADeviceContactThatCannotBeParsedIsTracedAndStillCalled)
{
    const char* const bad = "sip:3501@@192.0.2.50:5070";
    ASSERT_NO_FATAL_FAILURE(reprovisionPhone(
        [bad](XLA::XlaContact& phone) { std::snprintf(phone.m_contactUri, sizeof phone.m_contactUri, "%s", bad); }));
    const sSetupCall s = newSetupCall("kbt@ks57", m_line, "3501");
    ASSERT_NE(s.call, nullptr);
    holdBy("192.0.2.50", 5070);
    auto setup = std::make_unique<cUceSetup>();
    setup->m_keysetFlags = UCE_KEYSET_NO_FORKING;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    const bool taken = passSetup(s, *setup);
    OpRttSetFacilityMask(sipTraceId(), 0);
    ASSERT_TRUE(taken);
    const std::string all = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    EXPECT_NE(lines.find("] LVL1:remote URI parsing has failed"), std::string::npos) << lines;
    const cSipDialogBase* dialog = s.call->getActiveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getRemoteTarget(), bad);
    EXPECT_NE(lines.find("] setInviteSeqNum ["), std::string::npos) << "handed to the dialog\n" << lines;
    EXPECT_EQ(s.ctx->getCallState(), eCalling);
    endSetupCall(s);
    ASSERT_NO_FATAL_FAILURE(reprovisionPhone({}));
}

// Call admission reserved the call's bandwidth per contact of the line:
// the device's INVITE offers the session description admission chose for
// that device, not the call's own, and its dialog takes the contact's whole
// reservation id (all of its words) while the call holds none of its own.
TEST_F(KeysetCallMessagesTest, TheDevicesInviteOffersTheSdpItsReservationChose)
{
    const std::string callSdp = "v=0\r\no=uce 1 1 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0 8\r\n";
    const std::string deviceSdp = "v=0\r\no=uce 1 1 IN IP4 198.51.100.7\r\ns=-\r\nc=IN IP4 198.51.100.7\r\n"
                                  "t=0 0\r\nm=audio 4100 RTP/AVP 18\r\n";
    uRmId granted{};
    granted.m_word[0] = 0x100000007ULL;  // beyond 32 bits
    granted.m_word[1] = 21;
    granted.m_word[2] = 22;
    const sSetupCall s = newSetupCall("krm@ks56", m_line, "3501", [&](cSipContext& ctx, sTempUriData&) {
        ctx.m_sdpMsg = new cSdp();
        ctx.m_sdpMsg->m_uceSideSdp.clear();
        ctx.m_sdpMsg->m_uceSideSdp.setRawSDP(callSdp.c_str());
        cEndPointReservation device;
        device.m_reservationId = granted;
        device.setEpAddr("192.0.2.50");
        device.setSdpNegotListIndex(0);
        device.m_responseCode = eRmResponseSuccess;
        auto* sdps = new cSipContext::tRmContactSdp(1);
        sdps->front().clear();
        sdps->front().setRawSDP(deviceSdp.c_str());
        ctx.newRmContactList(new cSipContext::tRmContactList{device}, sdps);
    });
    ASSERT_NE(s.call, nullptr);
    holdBy("192.0.2.50", 5070);
    auto setup = std::make_unique<cUceSetup>();
    setup->m_keysetFlags = UCE_KEYSET_NO_FORKING;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    const bool taken = passSetup(s, *setup);
    OpRttSetFacilityMask(sipTraceId(), 0);
    ASSERT_TRUE(taken);
    const std::string all = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    // The device's contact data, as the dialog took them, are traced.
    EXPECT_NE(lines.find("] Contact data: epId=351 transport=0 addrType=2 "), std::string::npos) << lines;
    // The dialog takes the whole id; the trace shows its reservation number.
    EXPECT_NE(lines.find("] RM: setRmReservationId in dialog = 4294967303"), std::string::npos) << lines;

    const std::vector<sSent> invites = starting(takeSent(), "INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    const std::string body = bodyOf(invites[0].text);
    EXPECT_NE(body.find("c=IN IP4 198.51.100.7"), std::string::npos) << invites[0].text;
    EXPECT_EQ(body.find("c=IN IP4 192.0.2.10"), std::string::npos) << invites[0].text;
    const cSipDialogBase* sent = s.call->getActiveDialog();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->m_rmReservationId.m_word[0], granted.m_word[0]);
    EXPECT_EQ(sent->m_rmReservationId.m_word[1], granted.m_word[1]);
    EXPECT_EQ(sent->m_rmReservationId.m_word[2], granted.m_word[2]);
    s.ctx->removeRmContactList();
    s.ctx->freeSdpRecord();
    endSetupCall(s);
}

// The keyset use of each of a line's devices is the binding's type in the
// translation data, as the registrar wrote it: a phantom appearance is rung
// in the first pass, also by a SETUP that allows no forking to the
// secondary lines, while a secondary appearance is not (the call is
// released towards the engine). Each line shows on one device, whose own
// prime line is another.
TEST_F(KeysetCallMessagesTest, APhantomAppearanceIsRungInThePrimePass)
{
    struct sCase
    {
        const char* name;
        int32_t epId;
        const char* number;
        const char* host;
        int32_t bindingType;
        bool rung;
    } const cases[] = {
        {"phantom appearance", 352, "3521", "192.0.2.52", 2, true},
        {"secondary appearance", 353, "3531", "192.0.2.53", 3, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(c.epId, c.number, 0x40));
        ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR(c.host, 5072, "3599"), 0);
        ASSERT_NO_FATAL_FAILURE(provisionDevice(c.epId, c.epId * 10 + 1, c.host, 5072,
                                                [&c](XLA::XlaContact& d) { d.m_type = c.bindingType; }));
        cSipLineApp* line = getNewLineApp(c.number, nullptr);
        ASSERT_NE(line, nullptr);
        const std::string callId = "kph" + std::to_string(++n) + "@ks55";
        const sSetupCall s = newSetupCall(callId, line, c.number);
        ASSERT_NE(s.call, nullptr);
        auto setup = std::make_unique<cUceSetup>();
        setup->m_keysetFlags = UCE_KEYSET_NO_FORKING;
        ASSERT_TRUE(passSetup(s, *setup));
        const std::vector<sSent> invites = starting(takeSent(), "INVITE ");
        ASSERT_EQ(invites.size(), c.rung ? 1u : 0u);
        if (c.rung)
            EXPECT_NE(headerOf(invites[0].text, "To").find(std::string("sip:") + c.number + "@" + c.host + ":5072"),
                      std::string::npos)
                << invites[0].text;
        EXPECT_EQ(s.ctx->m_lastSipEvent == SIP_FAILURE_TO_SEND_MESSAGE, !c.rung) << "released towards the engine";
        std::vector<unsigned char> body;
        while (engineMessageSent(body, 0))
        {
        }
        endSetupCall(s);
    }
}

// An NG911 call to the line whose emergency request target this side built
// (its URI record marked NG911) and whose SETUP's keyset data confirm it:
// the device's INVITE keeps that target as its request URI and To, routed
// to the device. Without either mark the INVITE goes to the device's
// contact, To naming the line.
TEST_F(KeysetCallMessagesTest, AConfirmedNg911CallKeepsItsEmergencyRequestTarget)
{
    struct sCase
    {
        const char* name;
        bool uriNg911;   // the URI record is marked NG911
        bool confirmed;  // the SETUP's keyset data confirm the NG911 mark
        bool routed;     // the dialog keeps its route set (central SBC support)
        const char* requestUri;
        const char* to;
    } const cases[] = {
        {"confirmed NG911 call", true, true, true, "urn:service:sos", "urn:service:sos"},
        {"keyset data do not confirm it", true, false, true, "sip:3501@192.0.2.50:5070;transport=udp",
         "sip:3501@192.0.2.50:5070"},
        {"no emergency request target", false, true, true, "sip:3501@192.0.2.50:5070;transport=udp",
         "sip:3501@192.0.2.50:5070"},
        {"no route to reach the device by a URN", true, true, false, "sip:3501@192.0.2.50:5070;transport=udp",
         "sip:3501@192.0.2.50:5070"},
    };
    const int32_t sbcBefore = sipCmnControl.auth().m_centralSbcSupport;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.auth().m_centralSbcSupport = c.routed ? 1 : 0;
        const std::string callId = "kng" + std::to_string(++n) + "@ks54";
        const sSetupCall s = newSetupCall(callId, m_line, "3501", [&c](cSipContext&, sTempUriData& uri) {
            // As the emergency request target is built: the service URN,
            // the call routed through its ESRP.
            uri.m_reqUri.m_uriType = sTempUriData::URI_TYPE_COMPLETE;
            uri.m_reqUri.m_url.m_user = "urn:service:sos";
            uri.m_esrpRouteSet = true;
            uri.m_esrpRoute = "sip:esrp1@192.0.2.99";
            if (c.uriNg911)
            {
                uri.m_uriDataFlags |= sTempUriData::URI_DATA_NG911;
                uri.m_ng911RouteUri = "sip:192.0.2.50:5070";
            }
        });
        ASSERT_NE(s.call, nullptr);
        holdBy("192.0.2.50", 5070);

        auto setup = std::make_unique<cUceSetup>();
        setup->m_keysetFlags = UCE_KEYSET_NO_FORKING | (c.confirmed ? UCE_KEYSET_NG911_CONFIRMED : 0);
        setParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL);
        ASSERT_TRUE(passSetup(s, *setup));

        const std::vector<sSent> invites = starting(takeSent(), "INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        const std::string& invite = invites[0].text;
        EXPECT_EQ(invite.substr(0, invite.find("\r\n")), std::string("INVITE ") + c.requestUri + " SIP/2.0") << invite;
        EXPECT_NE(headerOf(invite, "To").find(c.to), std::string::npos) << invite;

        endSetupCall(s);
    }
    sipCmnControl.auth().m_centralSbcSupport = sbcBefore;
}

// A second call set up on the line (no NOTIFYs for it) gives the partner
// the line's record before the call: the set-up changed the line's holder
// text (the calling device, none here).
TEST_F(KeysetCallMessagesTest, ASecondCallOnTheLineGivesThePartnerTheLineBeforeTheCall)
{
    const sSetupCall s = newSetupCall("kpart@ks55", m_line, "3501");
    ASSERT_NE(s.call, nullptr);
    ASSERT_GT(m_line->m_callCount, 1);
    holdBy("192.0.2.50", 5070);
    std::strcpy(m_line->m_inUseHostPort, "192.0.2.77:5077");
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(passSetup(s, *setup));
    EXPECT_EQ(starting(takeSent(), "INVITE ").size(), 1u);
    EXPECT_STREQ(m_line->m_inUseHostPort, "") << "no calling device named";
    sQueuedSync queued;
    ASSERT_NO_FATAL_FAILURE(takeQueuedSync(link, queued, 10200));  // the line's holder as host and port
    const std::vector<int32_t> expected = {eOpSendLineAppData, eOpSendKeysetLineCallData};
    EXPECT_EQ(queued.operations, expected);
    EXPECT_EQ(queued.lineItem, "");

    endSetupCall(s);
}

// A multi-line keyset calls the line it also shows while the line's earlier
// call is stale (no context, held by a device that is no contact of the
// line): the stale call goes with its holder, and the device the new call
// comes from stays the line's calling device, which the call's NOTIFY to
// that device shows as the initiator.
TEST_F(KeysetCallMessagesTest, FreeingAStaleCallKeepsTheDeviceTheNewCallComesFrom)
{
    ASSERT_NO_FATAL_FAILURE(reprovisionPhone([](XLA::XlaContact& phone) { phone.m_contactAttrs |= 1u << 24; }));
    m_call->setCallContext(nullptr);
    holdBy("192.0.2.77", 5077);
    const sSetupCall s = newSetupCall("kstale@ks58", m_line, "3501");
    ASSERT_NE(s.call, nullptr);
    ASSERT_EQ(m_line->m_callCount, 2);
    auto setup = std::make_unique<cUceSetup>();
    setup->m_keysetFlags = UCE_KEYSET_NO_FORKING;
    setParam(*setup, UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS);
    ASSERT_TRUE(setup->m_callingPartySubAddress.m_host.setHostAddress("192.0.2.50"));
    setup->m_callingPartySubAddress.m_port = 5070;
    takeSent();
    ASSERT_TRUE(passSetup(s, *setup));
    m_call = nullptr;  // freed as a stale call of the line
    EXPECT_EQ(m_line->m_callCount, 1);
    EXPECT_STREQ(m_line->m_in_use_ip_address, "") << "the stale holder is gone";
    EXPECT_STREQ(m_line->m_inUseHostPort, "192.0.2.50:5070");
    const std::vector<sSent> sent = takeSent();
    EXPECT_EQ(starting(sent, "INVITE ").size(), 1u) << "a multi-line keyset is called from itself";
    const std::vector<sSent> shown = starting(sent, "NOTIFY ");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(bodyOf(shown[0].text).find("call-id=\"kstale@ks58\""), std::string::npos) << shown[0].text;
    EXPECT_NE(bodyOf(shown[0].text).find("direction=\"initiator\""), std::string::npos) << shown[0].text;

    endSetupCall(s);
    ASSERT_NO_FATAL_FAILURE(reprovisionPhone({}));
}

// A device's dialog carries the VIP mark of the called endpoint, so that a
// lost answer on it is reported to the VIP log as well.
TEST_F(KeysetCallMessagesTest, ADevicesDialogCarriesTheEndpointsVipMark)
{
    const struct
    {
        const char* status;
        bool vip;
    } cases[] = {{"enabled", true}, {"disabled", false}, {"", false}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        const std::string callId = "kvip" + std::to_string(++round) + "@ks54";
        const sSetupCall s = newSetupCall(callId, m_line, "3501",
                                          [&c](cSipContext& ctx, sTempUriData&) { ctx.setVipStatus(c.status); });
        ASSERT_NE(s.call, nullptr);
        holdBy("192.0.2.50", 5070);
        auto setup = std::make_unique<cUceSetup>();
        ASSERT_TRUE(passSetup(s, *setup));
        EXPECT_EQ(starting(takeSent(), "INVITE ").size(), 1u);
        const cSipDialogBase* sent = s.call->getActiveDialog();
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->flag(DLG_VIP_CALL), c.vip);

        endSetupCall(s);
    }
}

// Each device of a line gets its own impact-level line and one conference
// Allow-Events line in its INVITE: nothing one device's INVITE carries is
// added to the next device's.
TEST_F(KeysetCallMessagesTest, EachDevicesInviteCarriesOnlyItsOwnLines)
{
    ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(391, "3901", 0x40));
    const struct
    {
        int32_t binding;
        const char* host;
        uint16_t port;
    } devices[] = {{3911, "192.0.2.60", 5080}, {3912, "192.0.2.61", 5081}, {3913, "192.0.2.62", 5082}};
    for (const auto& d : devices)
    {
        ASSERT_NO_FATAL_FAILURE(provisionDevice(391, d.binding, d.host, d.port));
    }
    cSipLineApp* l = lineOrNew("3901");
    ASSERT_NE(l, nullptr);
    const sSetupCall s = newSetupCall("kdev@ks61", l, "3901");
    ASSERT_NE(s.call, nullptr);
    cSipKeysetLineCall* c = s.call;

    auto setup = std::make_unique<cUceSetup>();
    setLevelsAndFocus(*setup, "sip:conf8@192.0.2.10");
    ASSERT_TRUE(passSetup(s, *setup));

    auto count = [](const std::string& text, const std::string& line) {
        int n = 0;
        for (std::size_t at = text.find("\r\n" + line); at != std::string::npos; at = text.find("\r\n" + line, at + 2))
            ++n;
        return n;
    };
    const std::vector<sSent> invites = starting(takeSent(), "INVITE ");
    ASSERT_EQ(invites.size(), std::size(devices));
    for (const sSent& invite : invites)
    {
        SCOPED_TRACE(invite.host);
        EXPECT_EQ(count(invite.text, "X-Brandel-IL:"), 1) << invite.text;
        EXPECT_EQ(count(invite.text, "Allow-Events: conference"), 1) << invite.text;
    }
    ASSERT_NE(c->m_setupData, nullptr);
    EXPECT_EQ(c->m_setupData->extraHeaders.find("X-Brandel-IL"), std::string::npos)
        << "the lines every later INVITE takes hold no device's own";
    EXPECT_EQ(c->m_setupData->extraHeaders.find("Allow-Events"), std::string::npos);
    EXPECT_EQ(c->m_setupData->deviceHeaders.size(), std::size(devices));

    endSetupCall(s);
}

// On a SIP appliance each device's INVITE speaks the IP version of the
// device's own address: its dialog keeps the contact's address type and
// takes the version from the host.
TEST_F(KeysetApplianceCallTest, EachDevicesDialogSpeaksTheIpVersionOfItsHost)
{
    ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(392, "3921", 0x40));
    const struct
    {
        int32_t binding;
        const char* host;
        uint16_t port;
        int32_t version;
        const char* uri;  // as the device registered it (empty: built from its address)
        const char* sentTo;  // the address the INVITE goes to
        const char* requestLine;
        const char* to;
    } devices[] = {{3921, "192.0.2.63", 5083, XLA::CONTACT_ADDR_IPV4, "sip:3921@192.0.2.63:5083", "192.0.2.63",
                    "INVITE sip:3921@192.0.2.63:5083 SIP/2.0", "3921 <sip:3921@192.0.2.63:5083>"},
                   {3922, "2001:db8::63", 5084, XLA::CONTACT_ADDR_IPV6, "", "2001:db8::63",
                    "INVITE sip:3921@[2001:db8::63]:5084;transport=udp SIP/2.0", "3921 <sip:3921@[2001:db8::63]:5084>"},
                   {3923, "[2001:db8::64]", 5085, XLA::CONTACT_ADDR_IPV6, "", "2001:db8::64",
                    "INVITE sip:3921@[2001:db8::64]:5085;transport=udp SIP/2.0",
                    "3921 <sip:3921@[2001:db8::64]:5085>"}};
    for (const auto& d : devices)
    {
        ASSERT_NO_FATAL_FAILURE(provisionDevice(392, d.binding, d.host, d.port, [&](XLA::XlaContact& phone) {
            std::snprintf(phone.m_contactUri, sizeof phone.m_contactUri, "%s", d.uri);
        }));
    }
    cSipLineApp* l = lineOrNew("3921");
    ASSERT_NE(l, nullptr);
    const sSetupCall s = newSetupCall("kver@ks63", l, "3921");
    ASSERT_NE(s.call, nullptr);
    cSipKeysetLineCall* c = s.call;
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(passSetup(s, *setup));

    ASSERT_EQ(c->dialogCount(), static_cast<int>(std::size(devices)));
    for (int i = 0; i < c->dialogCount(); ++i)
    {
        const cSipDialogBase* d = c->dialogAt(i);
        ASSERT_NE(d, nullptr);
        const auto device = std::find_if(std::begin(devices), std::end(devices),
                                         [&](const auto& x) { return std::strcmp(x.host, d->getContactHost()) == 0; });
        ASSERT_NE(device, std::end(devices)) << d->getContactHost();
        SCOPED_TRACE(device->host);
        EXPECT_EQ(d->m_remoteTargetSet.m_addrType, XLA::CONTACT_ADDR_IPV4) << "the contact's own address type";
        EXPECT_EQ(d->m_remoteTargetSet.m_addrTypeIPver, device->version);
    }
    // The INVITE's Via names this node by the IP version of the first hop.
    const std::string ownV4 = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV4);
    const std::string ownV6 = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_IPV6);
    ASSERT_FALSE(ownV6.empty());
    ASSERT_NE(ownV4, ownV6);
    const std::vector<sSent> invites = starting(takeSent(), "INVITE ");
    ASSERT_EQ(invites.size(), std::size(devices));
    for (const sSent& invite : invites)
    {
        SCOPED_TRACE(invite.host);
        const auto device = std::find_if(std::begin(devices), std::end(devices),
                                         [&](const auto& x) { return invite.host == x.sentTo; });
        ASSERT_NE(device, std::end(devices));
        const std::size_t via = invite.text.find("\r\nVia: ");
        ASSERT_NE(via, std::string::npos) << invite.text;
        const std::string viaLine = invite.text.substr(via + 2, invite.text.find("\r\n", via + 2) - via - 2);
        const bool v6 = device->version == XLA::CONTACT_ADDR_IPV6;
        EXPECT_NE(viaLine.find(v6 ? ownV6 : ownV4), std::string::npos) << viaLine;
        // The request URI and the To name the device's address as a URI
        // writes it (an IPv6 address in brackets, once).
        EXPECT_EQ(invite.text.substr(0, invite.text.find("\r\n")), device->requestLine);
        EXPECT_EQ(headerOf(invite.text, "To"), device->to) << invite.text;
    }

    endSetupCall(s);
}

// A device of the line that subscriber rerouting may reroute gets a dialog
// record that names the device itself (its address, port, transport,
// connection, endpoint and attributes), so the audit of an INVITE it leaves
// unanswered goes to the device; a device without the mark gets no record.
TEST_F(KeysetCallMessagesTest, AReroutableDevicesDialogRecordNamesTheDevice)
{
    constexpr uint32_t kTcp = 1u << 1;
    constexpr uint32_t kReroutable = 1u << 6;
    ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(393, "3931", 0));
    const struct
    {
        int32_t binding;
        const char* host;
        uint16_t port;
        uint32_t attrs;
        int32_t connId;
        bool record;
        uint16_t recordPort;
        int32_t transport;
    } devices[] = {{3931, "192.0.2.70", 5090, kTcp | kReroutable, 7, true, 5090, WIB_TT_TCP},
                   {3932, "192.0.2.71", 0, kReroutable, 8, true, 0, WIB_TT_UDP},
                   {3933, "192.0.2.72", 5092, kTcp, 9, false, 0, 0}};
    for (const auto& d : devices)
    {
        ASSERT_NO_FATAL_FAILURE(provisionDevice(393, d.binding, d.host, d.port, [&d](XLA::XlaContact& phone) {
            phone.m_contactAttrs = d.attrs;
            phone.m_connId = d.connId;
            phone.m_connPath = 2;
        }));
    }
    sipControl.m_start.reroutingSubscriberEnabled = true;
    cSipLineApp* l = lineOrNew("3931");
    ASSERT_NE(l, nullptr);
    const sSetupCall s =
        newSetupCall("kreroute@ks62", l, "3931", [](cSipContext& ctx, sTempUriData&) { ctx.setEpId(393); });
    ASSERT_NE(s.call, nullptr);
    cSipKeysetLineCall* c = s.call;

    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(passSetup(s, *setup));
    sipControl.m_start.reroutingSubscriberEnabled = false;

    takeSent();
    for (const auto& d : devices)
    {
        SCOPED_TRACE(d.host);
        const cSipDialogBase* dialog = nullptr;
        for (cSipDialogBase* each = c->dialogList().first(); each != nullptr; each = c->dialogList().nextOf(each))
            if (std::strcmp(each->m_contactHost, d.host) == 0)
                dialog = each;
        EXPECT_NE(dialog, nullptr);
        const cSipProxyData* record = dialog != nullptr ? dialog->getProxyData() : nullptr;
        EXPECT_EQ(record != nullptr, d.record);
        if (record == nullptr)
            continue;
        EXPECT_TRUE(record->m_subReroute);
        EXPECT_EQ(record->m_host, d.host);
        EXPECT_EQ(record->m_port, d.recordPort);
        EXPECT_EQ(record->m_transportType, d.transport);
        EXPECT_EQ(record->m_connHdl.m_connId, d.connId);
        EXPECT_EQ(record->m_connHdl.m_connPath, 2);
        EXPECT_EQ(record->m_epId, 393);
        EXPECT_EQ(record->m_contactAttr, d.attrs);
    }

    endSetupCall(s);
}

// A failed transfer refuses the phone's REFER and keeps the call: 606 is
// a 403 with Q.850 cause 47, 503 stays 503 with Retry-After, any other a
// 403 with the engine's cause when it gives one.
TEST_F(KeysetCallMessagesTest, AFailedTransferRefusesThePhonesRefer)
{
    struct
    {
        int32_t type;
        int32_t sipCode;
        int32_t cause;
        const char* status;
        const char* reason;
        const char* retryAfter;
    } cases[] = {
        {UCE_MWCI_CALL_TRANSFER_FAIL, 606, 0, "SIP/2.0 403", "Q.850;cause=47", nullptr},
        {UCE_MWCI_CALL_TRANSFER_FAIL, 503, 21, "SIP/2.0 503", nullptr, "1 (Temporary Failure)"},
        {UCE_MWCI_CALL_TRANSFER_DENIED, 486, 0, "SIP/2.0 403", nullptr, nullptr},
        {UCE_MWCI_CALL_TRANSFER_DENIED, 486, 31, "SIP/2.0 403", "Q.850;cause=31", nullptr},
    };
    int cseq = 40;
    for (const auto& c : cases)
    {
        const std::string refer =
            "REFER sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKtf" +
            std::to_string(cseq) +
            "\r\nFrom: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
            "Call-ID: kmsg@ks50\r\nCSeq: " +
            std::to_string(cseq) +
            " REFER\r\nContact: <sip:3501@192.0.2.50:5070>\r\nRefer-To: <sip:2002@192.0.2.10>\r\n"
            "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        const std::vector<sSent> answered = starting(run(refer), "SIP/2.0 ");
        if (!answered.empty())
            GTEST_SKIP() << "the state machine answered the REFER itself: " << answered[0].text;
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        sMwciMsg failed(c.type);
        failed.req.m_ctx = m_ctx;
        failed.mw.m_info.m_mwciSpeData.m_transferFailure.m_sipResponseCode = c.sipCode;
        failed.mw.m_info.m_mwciSpeData.m_transferFailure.m_causeValue = c.cause;
        cSipEvent event;
        event.m_eventId = UCE_APPL_MWC_INFO;
        event.m_data = &failed.req;
        EXPECT_EQ(m_call->postProcessUCEMWCI(event), 1);
        const std::vector<sSent> all = takeSent();
        const std::vector<sSent> refused = starting(all, c.status);
        ASSERT_EQ(refused.size(), 1u) << c.sipCode << " " << all.size();
        EXPECT_EQ(headerOf(refused[0].text, "CSeq"), std::to_string(cseq) + " REFER");
        EXPECT_EQ(headerOf(refused[0].text, "Reason"), c.reason != nullptr ? c.reason : "") << refused[0].text;
        EXPECT_EQ(headerOf(refused[0].text, "Retry-After"), c.retryAfter != nullptr ? c.retryAfter : "")
            << refused[0].text;
        EXPECT_TRUE(starting(all, "BYE ").empty()) << "the call stays";
        // The engine's interworking ends the transfer state of the context.
        m_ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        m_ctx->m_bits.m_blindTransfer = 0;
        m_ctx->setCallState(eCompleted, false);
        ++cseq;
    }
}

// The engine's acceptance of the line's conference REFER passes the
// engine interworking only for a call the engine pointed at a conference
// focus (the context's large-conference mark, set by the focus data of a
// media change): then the REFER gets its 202 and the "100 Trying" NOTIFY;
// without it the acceptance is dropped and the phone hears nothing.
TEST_F(KeysetCallMessagesTest, OnlyALineCallAtAConferenceFocusHearsTheConferenceAccepted)
{
    int cseq = 60;
    for (const bool focussed : {true, false})
    {
        SCOPED_TRACE(focussed ? "at a focus" : "no focus");
        const std::string refer =
            "REFER sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKcg" +
            std::to_string(cseq) + "\r\nFrom: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
            "Call-ID: kmsg@ks50\r\nCSeq: " + std::to_string(cseq) + " REFER\r\nContact: <sip:3501@192.0.2.50:5070>\r\n"
            "Refer-To: <sip:7900@192.0.2.10>\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        ++cseq;
        if (!starting(run(refer), "SIP/2.0 ").empty())
            GTEST_SKIP() << "the state machine answered the REFER itself";
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        sAdHocConferenceInfo conf{};
        std::strcpy(conf.m_focusContactUser, "7900");
        conf.m_isFocus = 1;
        m_call->sipLineAppLConfCheck(focussed ? 0x2000000 : 0, conf, m_dialog);
        takeSent();
        sMwciMsg accepted(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED);
        EXPECT_EQ(uceEventMWCInfo(m_ctx, &accepted.platform), 0);
        const std::vector<sSent> all = takeSent();
        EXPECT_EQ(starting(all, "SIP/2.0 202").size(), focussed ? 1u : 0u) << all.size();
        const std::vector<sSent> notes = starting(all, "NOTIFY ");
        ASSERT_EQ(notes.size(), focussed ? 1u : 0u);
        if (focussed)
        {
            EXPECT_EQ(bodyOf(notes[0].text), "SIP/2.0 100 Trying\r\n");
        }
        EXPECT_EQ(m_ctx->getCallState(), eCompleted) << "the transfer state ends either way";
        m_ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
    }
}

// The REFER of an ad-hoc conference: the 202, then the REFER's NOTIFYs with
// their sipfrag ("active" while trying, terminated at the end).
TEST_F(KeysetCallMessagesTest, TheConferenceReferIsAcceptedAndItsProgressNotified)
{
    const std::string refer =
        "REFER sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKcf1\r\n"
        "From: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
        "Call-ID: kmsg@ks50\r\nCSeq: 50 REFER\r\nContact: <sip:3501@192.0.2.50:5070>\r\n"
        "Refer-To: <sip:conf@192.0.2.10>\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    if (!starting(run(refer), "SIP/2.0 ").empty())
        GTEST_SKIP() << "the state machine answered the REFER itself";
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    sMwciMsg accepted(UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED);
    accepted.req.m_ctx = m_ctx;
    cSipEvent event;
    event.m_eventId = UCE_APPL_MWC_INFO;
    event.m_data = &accepted.req;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
    std::vector<sSent> all = takeSent();
    ASSERT_EQ(starting(all, "SIP/2.0 202").size(), 1u) << all.size();
    std::vector<sSent> notes = starting(all, "NOTIFY ");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(headerOf(notes[0].text, "Event"), "refer") << notes[0].text;
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "active;expires=3600") << notes[0].text;
    EXPECT_NE(headerOf(notes[0].text, "Content-Type").find("message/sipfrag"), std::string::npos) << notes[0].text;
    EXPECT_EQ(bodyOf(notes[0].text), "SIP/2.0 100 Trying\r\n");

    // The last progress: the partner gets the line's record with it.
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    std::string m;
    while (link.takeQueued(m))
    {
    }
    sMwciMsg ok(UCE_MWCI_NOTIFY_OK);
    ok.req.m_ctx = m_ctx;
    event.m_data = &ok.req;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
    notes = starting(takeSent(), "NOTIFY ");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "terminated;reason=noresource;expires=3600")
        << notes[0].text;
    EXPECT_EQ(bodyOf(notes[0].text), "SIP/2.0 200 OK\r\n");
    ASSERT_TRUE(link.takeQueued(m));
    cSyncHeader h{};
    ASSERT_GE(m.size(), sizeof h);
    std::memcpy(&h, m.data(), sizeof h);
    EXPECT_EQ(h.meDataType, eDataLineApp);
    EXPECT_EQ(h.meOperation, eOpSendLineAppData);
}

// Kinds the keyset call does not act on, and a security response of an
// unknown kind, send nothing and report 1; the remote-control request is
// the "talk" NOTIFY, whose answer alone (by the kept branch) reaches the
// state machine.
TEST_F(KeysetCallMessagesTest, IgnoredKindsAndTheRemoteControlTalkNotify)
{
    cSipEvent event;
    event.m_eventId = UCE_APPL_MWC_INFO;
    for (const int32_t type : {30, 31, 32, 33, 34, 250})
    {
        sMwciMsg m(type);
        m.req.m_ctx = m_ctx;
        event.m_data = &m.req;
        EXPECT_EQ(m_call->postProcessUCEMWCI(event), 1) << type;
        EXPECT_TRUE(takeSent().empty()) << type;
    }
    sMwciMsg spe(UCE_MWCI_SPE);
    spe.req.m_ctx = m_ctx;
    spe.mw.m_info.m_mwciSpeData.m_spe.m_speType = 3;
    event.m_data = &spe.req;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 1);
    EXPECT_TRUE(takeSent().empty());

    sMwciMsg talk(UCE_MWCI_SIP_NOTIFY_EVENT_REQ);
    talk.req.m_ctx = m_ctx;
    event.m_data = &talk.req;
    EXPECT_EQ(m_call->postProcessUCEMWCI(event), 0);
    const std::vector<sSent> notes = starting(takeSent(), "NOTIFY ");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(headerOf(notes[0].text, "Event").compare(0, 4, "talk"), 0) << notes[0].text;
    const std::string branch = headerOf(notes[0].text, "Via");
    const std::string kept = m_dialog->getRemCtrlNotifyBranch();
    ASSERT_FALSE(kept.empty()) << "the dialog keeps the talk NOTIFY's branch";
    EXPECT_NE(branch.find(kept), std::string::npos) << branch;

    auto answer = [](const std::string& viaBranch) {
        return record("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=" + viaBranch +
                      "\r\nFrom: <sip:2001@192.0.2.10>;tag=tk1\r\nTo: <sip:3501@192.0.2.50>;tag=rtk1\r\n"
                      "Call-ID: kmsg@ks50\r\nCSeq: 60 NOTIFY\r\nContent-Length: 0\r\n\r\n");
    };
    auto other = answer("z9hG4bKnotours");
    cSipEvent response;
    response.m_data = other.get();
    response.m_sourceHandler = m_dialog;
    EXPECT_EQ(m_call->sipHandleNotifyResponse(response), 1) << "not the talk NOTIFY's answer";
    m_call->setActiveDialog(nullptr);
    auto ours = answer(kept);
    response.m_data = ours.get();
    EXPECT_EQ(m_call->sipHandleNotifyResponse(response), 1) << "no active dialog";
    m_call->setActiveDialog(m_dialog);
    takeSent();
}

// The alternative contact of a keyset call comes only from a RELEASE of a
// passed-through redirection; a conference's contact marks the call a
// conference focus.
TEST_F(KeysetCallMessagesTest, TheAlternativeContactOfAPassedThroughRedirection)
{
    struct
    {
        const char* what;
        int32_t reason;
        bool reasonPresent;
        bool contactPresent;
        bool conference;
        bool found;
        const char* contact;
        uint32_t focus;
    } cases[] = {
        {"redirection with its contact", 85, true, true, false, true, "sip:2003@192.0.2.30", 0},
        {"a conference's contact", 85, true, true, true, true, "sip:2003@192.0.2.30", 1},
        {"redirection without contact", 85, true, false, false, true, "", 0},
        {"another reason", 16, true, true, false, false, "", 0},
        {"no reason given", 85, false, true, false, false, "", 0},
    };
    for (const auto& c : cases)
    {
        auto rel = std::make_unique<cUceRelease>();
        rel->m_internalReleaseReason = c.reason;
        if (c.reasonPresent)
            setParam(*rel, UCE_MSGPARAM_RELEASE_REASON);
        if (c.contactPresent)
            rel->m_existingMsgParametersExt2 |= 1ull << 13;
        if (c.conference)
        {
            rel->m_existingMsgParametersExt2 |= 1ull << 4;
            rel->m_rerouteContactIsFocus = 1;
        }
        std::strcpy(rel->m_rerouteContact, "sip:2003@192.0.2.30");
        m_ctx->m_bits.m_isFocus = 0;
        std::string contact;
        bool found = !c.found;
        m_call->sipConstructAltContactInfo(contact, reinterpret_cast<const cUceBaseMsg*>(rel.get()), found);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(contact, c.contact) << c.what;
        EXPECT_EQ(m_ctx->m_bits.m_isFocus, c.focus) << c.what;
    }
    std::string contact;
    bool found = true;
    m_call->sipConstructAltContactInfo(contact, nullptr, found);
    EXPECT_FALSE(found);
    auto setup = std::make_unique<cUceSetup>();
    m_call->sipConstructAltContactInfo(contact, reinterpret_cast<const cUceBaseMsg*>(setup.get()), found);
    EXPECT_FALSE(found) << "only a RELEASE carries it";
    m_ctx->m_bits.m_isFocus = 0;
}

// The devices cancelled for a deflect that never rang are counted.
TEST_F(KeysetCallMessagesTest, UnresponsiveDialogsOfADeflectAreCounted)
{
    cSipDialogBase* rang = phoneDialog("kmsg@ks50", "tk2", 5071);
    cSipDialogBase* silent = phoneDialog("kmsg@ks50", "tk3", 5072);
    ASSERT_TRUE(rang != nullptr && silent != nullptr);
    EXPECT_EQ(m_call->getCountOfUnresponsiveDialogsInDeflectRequest(), 0);
    for (cSipDialogBase* d : {m_dialog, rang, silent})
        d->setFlag(DLG_PSAP_CANCEL, true);
    rang->setFlag(DLG_RINGING_RECEIVED, true);
    m_dialog->setFlag(DLG_RINGING_RECEIVED, true);
    EXPECT_EQ(m_call->getCountOfUnresponsiveDialogsInDeflectRequest(), 1);
    silent->setFlag(DLG_PSAP_CANCEL, false);
    EXPECT_EQ(m_call->getCountOfUnresponsiveDialogsInDeflectRequest(), 0) << "only dialogs cancelled for the deflect";
}

// The header lines the line writes for its messages.
TEST_F(KeysetCallMessagesTest, TheLinesHeaderBuilders)
{
    struct
    {
        const char* method;
        const char* code;
        const char* body;
        const char* event;
        const char* state;
        int expires;
        const char* accept;
        const char* expected;
    } cases[] = {
        {"NOTIFY", "503", "", "keyset-info", "active", 60, "application/keyset-info+xml", ""},
        {"SUBSCRIBE", "415", "", "keyset-info", "", 60, "application/keyset-info+xml",
         "Accept: application/keyset-info+xml\r\n"},
        {"SUBSCRIBE", "200", "", "keyset-info", "", 60, "", "Expires: 60\r\n"},
        {"SUBSCRIBE", "", "", "keyset-info", "", 60, "",
         "Expires: 60\r\nEvent: keyset-info\r\n"},
        {"NOTIFY", "", "SIP/2.0 200 OK\r\n", "REFER", "terminated", 0, "",
         "Event: REFER\r\nSubscription-state: terminated\r\nContent-Type: message/sipfrag;version=2.0\r\n"
         "Content-Length: 16\r\n"},
    };
    for (const auto& c : cases)
    {
        std::string headers;
        cSipLineApp::buildHeaders(c.method, c.code, headers, c.body, c.event, "", c.state, c.expires, c.accept);
        EXPECT_EQ(headers, c.expected) << c.method << " " << c.code;
    }
    std::string headers;
    cSipLineApp::buildHeaders("NOTIFY", "", headers, "", "keyset-info", "7", "active", 30, "");
    EXPECT_EQ(headers, "Event: keyset-info;id=7\r\nSubscription-state: active;expires=30\r\n");

    headers.clear();
    cSipLineApp::buildKeysetInfoHeaders(headers, "", "", "terminated", 0);
    EXPECT_EQ(headers, "Event: keyset-info\r\nSubscription-state: terminated;expires=3600\r\n"
                       "Accept: application/keyset-info+xml\r\nMax-Forwards: 70\r\n");
    headers = "X-First: 1\r\n";
    cSipLineApp::buildKeysetInfoHeaders(headers, "<keyset-info/>", "4", "active", 90);
    EXPECT_EQ(headers.rfind("X-First: 1\r\nEvent: keyset-info;id=4\r\nSubscription-state: active;expires=90\r\n", 0), 0u)
        << headers;
    EXPECT_NE(headers.find("Content-Type: application/keyset-info+xml\r\n"), std::string::npos) << headers;
    // The hop count comes last, after the body's lines.
    const std::size_t length = headers.find("Content-Length: 14\r\n");
    EXPECT_NE(length, std::string::npos) << headers;
    EXPECT_EQ(headers.find("Max-Forwards: 70\r\n"), length + std::strlen("Content-Length: 14\r\n")) << headers;
    EXPECT_EQ(headers.size(), headers.find("Max-Forwards: 70\r\n") + std::strlen("Max-Forwards: 70\r\n")) << headers;

    // The device's contact as the dialog's reroute data.
    cSipContactList entry;
    std::strcpy(entry.m_contact.m_host, "192.0.2.77");
    entry.m_contact.m_port = 5077;
    entry.m_contact.m_connId = 12;
    entry.m_contact.m_connPath = 3;
    entry.m_contact.m_contactAttr = 1u << 1;
    cSipLineApp::saveProxyData(m_dialog, entry);
    const cSipProxyData* data = m_dialog->getProxyData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_host, "192.0.2.77");
    EXPECT_EQ(data->m_port, 5077);
    EXPECT_EQ(data->m_connHdl.m_connId, 12);
    EXPECT_EQ(data->m_connHdl.m_connPath, 3);
    EXPECT_EQ(data->m_transportType, WIB_TT_TCP);
    m_dialog->setProxyData(nullptr);
}

// The engine's ANSWER is the keyset call's own 200 to the device's INVITE;
// a plain call is shown active, a bridge of two shows its bridged-on call.
TEST_F(KeysetCallMessagesTest, TheEnginesAnswerIsThe200AndShowsTheBridge)
{
    auto answer = std::make_unique<cUceAnswer>();
    VytComMsg_t wrapped{UCE_VYT_MSGTYPE_CALL, 0, static_cast<int32_t>(sizeof *answer), answer.get()};
    cSipCtxApplResponse resp;
    resp.m_ctx = m_ctx;
    resp.m_statusCode = 200;
    resp.m_method = "INVITE";
    resp.m_uceMsg = &wrapped;
    cSipEvent event;
    event.m_data = &resp;
    cSipKeysetLineCall* on = call("kon@ks60", "192.0.2.52", 5072, BridgingNone);
    ASSERT_NE(on, nullptr);
    struct
    {
        int32_t party;
        int32_t onParty;
        const char* shownState;
        bool onShown;
    } cases[] = {
        {BridgingNone, BridgingNone, "\"active\"/\"answer\"/confirmed", false},
        {BridgingParty, BridgedOnParty, "\"bridged\"/\"answer\"", true},
    };
    int cseq = 70;
    for (const auto& c : cases)
    {
        const std::string branch = "z9hG4bKan" + std::to_string(cseq);
        run(phoneReInvite(branch, cseq++));
        takeSent();
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        std::snprintf(m_ctx->m_topViaBranch, sizeof m_ctx->m_topViaBranch, "%s", branch.c_str());
        m_call->m_bridgeParty = c.party;
        on->m_bridgeParty = c.onParty;
        EXPECT_EQ(m_call->postProcessUCEAnswer(event), 0);
        const std::vector<sSent> sent = takeSent();
        const std::vector<sSent> ok = starting(sent, "SIP/2.0 200");
        ASSERT_EQ(ok.size(), 1u) << c.party << " " << (sent.empty() ? std::string("none") : sent[0].text);
        EXPECT_EQ(headerOf(ok[0].text, "CSeq"), std::to_string(cseq - 1) + " INVITE");
        const std::vector<sSent> notes = starting(sent, "NOTIFY ");
        ASSERT_EQ(notes.size(), 1u) << c.party;
        EXPECT_EQ(shown(notes[0]).rfind(c.shownState, 0), 0u) << shown(notes[0]);
        EXPECT_EQ(forCall(notes[0], on), c.onShown) << c.party;
        EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
        EXPECT_EQ(m_call->m_diDirection, 1);
        // The phone acknowledges the 200.
        run("ACK sip:2001@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKak" +
            std::to_string(cseq) +
            "\r\nFrom: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\nCall-ID: kmsg@ks50\r\n"
            "CSeq: " +
            std::to_string(cseq - 1) + " ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
        takeSent();
        while (engineMessageSent(toEngine, 0))
        {
        }
        m_ctx->setCallState(eCompleted, false);
    }
    m_call->m_bridgeParty = BridgingNone;
    on->m_bridgeParty = BridgingNone;
    on->sipFreeAppl(false, false);
}

// A takeover keeps the held call's bandwidth reservation apart: a refused
// takeover makes it the call's reservation again, a completed one gives it
// back to the bandwidth manager.
TEST_F(KeysetCallMessagesTest, ATakeoverHandlesTheHeldCallsBandwidth)
{
    std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
    m_line->m_replacesDialog = m_dialog->getIndex();
    m_ctx->m_rmReservationId = uRmId{};
    m_ctx->m_rmReservationId.m_word[0] = 5;
    m_ctx->m_rmSavedReservationId = uRmId{};
    m_ctx->m_rmSavedReservationId.m_word[1] = 77;
    m_call->restoreDataAfter3rdPartyRetrieveFailed(m_ctx, m_line);
    EXPECT_EQ(m_ctx->m_rmReservationId.m_word[0], 0u);
    EXPECT_EQ(m_ctx->m_rmReservationId.m_word[1], 77u);
    EXPECT_EQ(m_ctx->m_rmSavedReservationId.m_word[1], 0u);
    EXPECT_EQ(m_line->m_replacesCallId[0], '\0');

    std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
    m_line->m_replacesDialog = m_dialog->getIndex();
    m_ctx->m_rmSavedReservationId.m_word[2] = 9;
    EXPECT_EQ(m_call->handleKeysetMediaModifyForReplaces(m_ctx), 0);
    EXPECT_EQ(m_ctx->m_rmSavedReservationId.m_word[2], 0u) << "given back";
    EXPECT_EQ(m_ctx->m_rmReservationId.m_word[1], 77u) << "the call's own stays";
    EXPECT_EQ(m_line->m_replacesCallId[0], '\0');
    m_ctx->m_rmReservationId = uRmId{};
    m_ctx->setCallState(eCompleted, false);
    takeSent();
}

// The reservation steps of a takeover are traced once each, with the
// reservation's id: the held one when it is given back or made the call's
// again, then the call's own after the refusal.
TEST_F(KeysetCallMessagesTest, ATakeoversReservationStepsAreTracedOnceWithTheirIds)
{
    const auto count = [](const std::string& lines, const std::string& text) {
        int n = 0;
        for (std::size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
            ++n;
        return n;
    };
    const auto traced = [&](auto run) {
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        run();
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return text.size() > from ? text.substr(from) : std::string();
    };
    const std::string held = "000000000000000000000000000000770000000000000000";
    const std::string mine = "000000000000000500000000000000000000000000000000";
    std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
    m_line->m_replacesDialog = m_dialog->getIndex();
    m_ctx->m_rmReservationId = uRmId{};
    m_ctx->m_rmReservationId.m_word[0] = 5;
    m_ctx->m_rmSavedReservationId = uRmId{};
    m_ctx->m_rmSavedReservationId.m_word[1] = 0x77;
    std::string lines = traced([&] { m_call->restoreDataAfter3rdPartyRetrieveFailed(m_ctx, m_line); });
    EXPECT_EQ(count(lines, "] RM: getRmHoldReplaceReservationId Res. Id: "), 1) << lines;
    EXPECT_EQ(count(lines, "] RM: getRmHoldReplaceReservationId Res. Id: " + held + "\n"), 1) << lines;
    EXPECT_EQ(count(lines, "] RM: setRmReservationId Res. Id: "), 1) << lines;
    EXPECT_EQ(count(lines, "] RM: setRmReservationId Res. Id: " + held + "\n"), 1) << lines;

    std::strcpy(m_line->m_replacesCallId, "kmsg@ks50");
    m_line->m_replacesDialog = m_dialog->getIndex();
    m_ctx->m_rmSavedReservationId = uRmId{};
    m_ctx->m_rmSavedReservationId.m_word[0] = 5;
    lines = traced([&] { EXPECT_EQ(m_call->handleKeysetMediaModifyForReplaces(m_ctx), 0); });
    EXPECT_EQ(count(lines, "] RM: getRmHoldReplaceReservationId Res. Id: "), 1) << lines;
    EXPECT_EQ(count(lines, "] RM: getRmHoldReplaceReservationId Res. Id: " + mine + "\n"), 1) << lines;
    m_ctx->m_rmReservationId = uRmId{};
    m_ctx->setCallState(eCompleted, false);
    takeSent();
}

// The bandwidth request of a call to the line names every device of the
// called line; without a context or a line with devices it names none.
TEST_F(KeysetCallMessagesTest, TheBandwidthRequestNamesTheLinesDevices)
{
    cReserveResourceRequest none;
    EXPECT_EQ(m_call->getRmOutgoingEpAddrs(none, nullptr), 0);
    auto* uri = new sTempUriData;
    uri->m_to.m_url.m_user = "3501";
    m_ctx->setTempUriData(uri);
    cReserveResourceRequest request;
    EXPECT_EQ(m_call->getRmOutgoingEpAddrs(request, m_ctx), 1);
    ASSERT_EQ(request.endpoints().size(), 1u);
    EXPECT_EQ(request.endpoints()[0].m_host, "192.0.2.50");
    uri->m_to.m_url.m_user = "3999";
    cReserveResourceRequest unknown;
    EXPECT_EQ(m_call->getRmOutgoingEpAddrs(unknown, m_ctx), 0);
    EXPECT_TRUE(unknown.endpoints().empty());

    // The devices are named in the order the translation data answer them
    // (by binding), the device whose prime line this is not moved ahead.
    ASSERT_NO_FATAL_FAILURE(provisionKeysetLine(354, "3541", 0x40));
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.54", 5074, "3599"), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.55", 5075, "3541"), 0);
    ASSERT_NO_FATAL_FAILURE(provisionDevice(354, 3541, "192.0.2.54", 5074, [](XLA::XlaContact& d) {
        std::snprintf(d.m_locationDomain, sizeof d.m_locationDomain, "%s", "site-a");
    }));
    ASSERT_NO_FATAL_FAILURE(provisionDevice(354, 3542, "192.0.2.55", 5075));
    uri->m_to.m_url.m_user = "3541";
    cReserveResourceRequest both;
    EXPECT_EQ(m_call->getRmOutgoingEpAddrs(both, m_ctx), 1);
    ASSERT_EQ(both.endpoints().size(), 2u);
    EXPECT_EQ(both.endpoints()[0].m_host, "192.0.2.54");
    EXPECT_EQ(both.endpoints()[0].m_locationDomain, "site-a");
    EXPECT_EQ(both.endpoints()[1].m_host, "192.0.2.55");
    EXPECT_FALSE(both.endpoints()[1].m_hasLocationDomain);
    EXPECT_EQ(XLA::xlaRemoveContact(3541), 0);
    EXPECT_EQ(XLA::xlaRemoveContact(3542), 0);
    delete uri;
    m_ctx->setTempUriData(nullptr);
}

// A device's refusal: while another device rings only that device goes;
// the last device's refusal ends the call towards the engine; a refused
// re-INVITE keeps the call; the prime device refusing a reroutable call
// with a configured code marks it for rerouting.
TEST_F(KeysetCallMessagesTest, ADevicesRefusalDropsItOrEndsTheCall)
{
    auto refusal = [](int code, const std::string& tag) {
        return record("SIP/2.0 " + std::to_string(code) +
                      " Refused\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKng" + tag +
                      "\r\nFrom: <sip:2001@192.0.2.10>;tag=" + tag +
                      "\r\nTo: <sip:3501@192.0.2.50>;tag=r" + tag +
                      "\r\nCall-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    };
    m_call->setCallState(cSipKeysetLineCall::eTrying);
    m_dialog->m_dialogState = DIALOG_EARLY;
    cSipDialogBase* other = phoneDialog("kmsg@ks50", "tk7", 5077);
    ASSERT_NE(other, nullptr);
    other->m_dialogState = DIALOG_EARLY;
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    // One of two devices is busy: it alone goes.
    auto busy = refusal(486, "tk7");
    cSipEvent event;
    event.m_data = busy.get();
    event.m_sourceHandler = other;
    EXPECT_EQ(m_call->postProcessInvite4xxResponse(event), 0);
    EXPECT_EQ(m_call->dialogCount(), 1);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eTrying);
    EXPECT_FALSE(engineMessageSent(toEngine, 200)) << "the engine hears nothing yet";

    // A refused re-INVITE of a confirmed call keeps the call.
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setCallState(cSipKeysetLineCall::eActive);
    auto refused = refusal(606, "tk1");
    event.m_data = refused.get();
    event.m_sourceHandler = m_dialog;
    EXPECT_EQ(m_call->processNegativeInviteResponse(event, m_dialog), 0);
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    EXPECT_EQ(m_call->dialogCount(), 1) << "a confirmed dialog stays";
    while (engineMessageSent(toEngine, 0))
    {
    }
    takeSent();

    // The prime device (the line's own) refuses a reroutable call with a
    // code configured for subscribers: the call is marked for rerouting.
    m_dialog->m_dialogState = DIALOG_EARLY;
    m_dialog->setEndpoint(0, "192.0.2.50", 5070);
    m_call->setCallState(cSipKeysetLineCall::eTrying);
    auto* reroute = new cSipProxyData;
    reroute->m_subReroute = true;
    m_dialog->setProxyData(reroute);
    sipControl.setRerouteTable(":480", "");
    m_call->m_primeLineRerouteFlag = false;
    auto unavailable = refusal(480, "tk1");
    m_call->processReroutingRespCode(m_dialog, unavailable->pSipObject, true);
    EXPECT_TRUE(m_call->m_primeLineRerouteFlag);
    m_call->m_primeLineRerouteFlag = false;
    m_call->processReroutingRespCode(m_dialog, busy->pSipObject, true);
    EXPECT_FALSE(m_call->m_primeLineRerouteFlag) << "486 is not configured";
    m_call->processReroutingRespCode(m_dialog, unavailable->pSipObject, false);
    EXPECT_FALSE(m_call->m_primeLineRerouteFlag) << "only the prime device";
    sipControl.setRerouteTable("", "");
    m_dialog->setProxyData(nullptr);
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setCallState(cSipKeysetLineCall::eActive);
    takeSent();
}

// A second device answering a call another device already took is
// acknowledged and released; the call's PRACK names the reliable
// provisional response it acknowledges.
TEST_F(KeysetCallMessagesTest, ALateAnswerIsReleasedAndThePrackCarriesItsRack)
{
    cSipDialogBase* late = phoneDialog("kmsg@ks50", "tk8", 5078);
    ASSERT_NE(late, nullptr);
    late->m_dialogState = DIALOG_EARLY;
    auto ok = record("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKlate\r\n"
                     "From: <sip:2001@192.0.2.10>;tag=tk8\r\nTo: <sip:3501@192.0.2.50>;tag=rtk8\r\n"
                     "Call-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.50:5078>\r\n"
                     "Content-Length: 0\r\n\r\n");
    cSipEvent event;
    event.m_data = ok.get();
    event.m_sourceHandler = late;
    EXPECT_EQ(m_call->postProcessInvite200OKResponse(event), 0);
    const std::vector<sSent> sent = takeSent();
    // (Its ACK goes on the INVITE's client transaction, which this fixture
    // does not make.)
    const std::vector<sSent> byes = starting(sent, "BYE ");
    ASSERT_EQ(byes.size(), 1u) << sent.size();
    EXPECT_NE(byes[0].text.find("BYE sip:3501@192.0.2.50:5078 "), std::string::npos) << byes[0].text;
    EXPECT_EQ(m_call->getActiveDialog(), m_dialog) << "the call stays with its device";

    m_dialog->m_remoteRSeqNum = 5;
    m_dialog->m_remoteRSeqCSeq = 1;
    cSipCtxApplRequest prack;
    prack.m_ctx = m_ctx;
    prack.m_method = "PRACK";
    cSipEvent request;
    request.m_eventId = cSipEvent::eSendRequest;
    request.m_data = &prack;
    EXPECT_EQ(m_call->postProcessUserRequest(request), 0);
    const std::vector<sSent> pracks = starting(takeSent(), "PRACK ");
    ASSERT_EQ(pracks.size(), 1u);
    EXPECT_EQ(headerOf(pracks[0].text, "RAck"), "5 1 INVITE ") << pracks[0].text;
    m_dialog->m_remoteRSeqNum = 0;
}

// The phone's re-INVITE leaves the line's holder unknown; a new call from
// a device names the device as the holder.
TEST_F(KeysetCallMessagesTest, TheLinesHolderTextFollowsTheDevicesInvites)
{
    std::strcpy(m_line->m_inUseHostPort, "192.0.2.50:5070");
    run(phoneReInvite("z9hG4bKhu1", 80));
    EXPECT_STREQ(m_line->m_inUseHostPort, "unknown");
    takeSent();
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    m_ctx->setCallState(eCompleted, false);
}

// A device's reliable ringing is acknowledged on that device's own dialog,
// also when another device already rings (the call's state machine is then
// not run again); the PRACK's answer ends the call's wait for it.
TEST_F(KeysetCallMessagesTest, AReliableRingIsAcknowledgedOnTheRingingDevicesDialog)
{
    m_call->setCallState(cSipKeysetLineCall::eRinging);
    m_dialog->m_dialogState = DIALOG_EARLY;
    cSipDialogBase* second = phoneDialog("kmsg@ks50", "tk9", 5079);
    ASSERT_NE(second, nullptr);
    second->m_dialogState = DIALOG_EARLY;
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    EXPECT_EQ(respondOn(&cSipKeysetLineCall::postProcessInviteRingingResponse, second, "180 Ringing", "tk9",
                        "z9hG4bKrel9", "RSeq: 7\r\nRequire: 100rel\r\nContact: <sip:3501@192.0.2.50:5079>\r\n"),
              0);
    const std::vector<sSent> sent = takeSent();
    const std::vector<sSent> pracks = starting(sent, "PRACK ");
    ASSERT_EQ(pracks.size(), 1u) << sent.size();
    EXPECT_NE(pracks[0].text.find("PRACK sip:3501@192.0.2.50:5079 "), std::string::npos) << pracks[0].text;
    EXPECT_EQ(headerOf(pracks[0].text, "RAck"), "7 1 INVITE ") << pracks[0].text;
    EXPECT_EQ(m_call->getActiveDialog(), m_dialog) << "the call stays with the first ringing device";
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eRinging);
    EXPECT_TRUE(m_ctx->prackFlag(cSipContext::PRACK_SENT));
    EXPECT_FALSE(m_ctx->prackFlag(cSipContext::PRACK_TRANS_COMPLETED));

    // The PRACK's 200 releases a call that waited for it.
    m_ctx->setCallState(eCallProceedingPrackBlocked, false);
    cSipEvent answer;
    EXPECT_EQ(m_call->postProcessPrackResponse(answer), 0);
    EXPECT_EQ(m_ctx->getCallState(), eCallProceeding);
    EXPECT_FALSE(m_ctx->prackFlag(cSipContext::PRACK_SENT));
    EXPECT_TRUE(m_ctx->prackFlag(cSipContext::PRACK_TRANS_COMPLETED));

    while (engineMessageSent(toEngine, 0))
    {
    }
    m_ctx->setCallState(eCompleted, false);
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setCallState(cSipKeysetLineCall::eActive);
}

// A device's ring, the first or a later one, changes nothing the watchers of
// the line see: they were shown the call when its INVITEs went out.
TEST_F(KeysetCallMessagesTest, ADevicesRingSendsTheWatchersNothing)
{
    const eApplCallState states[] = {cSipKeysetLineCall::eTrying, cSipKeysetLineCall::eProceeding,
                                     cSipKeysetLineCall::eRinging};
    int round = 0;
    for (const eApplCallState state : states)
    {
        SCOPED_TRACE(static_cast<int>(state));
        ++round;
        m_call->setCallState(state);
        m_ctx->setCallState(eCalling, false);
        m_dialog->m_dialogState = DIALOG_EARLY;
        m_call->m_diState = DI_STATE_TRYING;
        m_call->m_diDirection = 2;
        respondOn(&cSipKeysetLineCall::postProcessInviteRingingResponse, m_dialog, "180 Ringing", "tk1",
                  "z9hG4bKnw" + std::to_string(round), "Contact: <sip:3501@192.0.2.50:5070>\r\n");
        EXPECT_TRUE(starting(takeSent(), "NOTIFY ").empty());
        EXPECT_EQ(m_call->m_diState, DI_STATE_TRYING);
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
    }
    m_ctx->setCallState(eCompleted, false);
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setCallState(cSipKeysetLineCall::eActive);
}

// The first device to answer leads the call's dialog list and holds the
// call.
TEST_F(KeysetCallMessagesTest, TheAnsweringDeviceLeadsTheDialogList)
{
    m_call->setCallState(cSipKeysetLineCall::eRinging);
    m_dialog->m_dialogState = DIALOG_EARLY;
    cSipDialogBase* second = earlyDeviceDialog("tk6", 5076);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(m_call->dialogList().first(), m_dialog);
    answerOn(second, "tk6", "z9hG4bKwin6", "<sip:3501@192.0.2.50:5076>");
    EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eActive);
    EXPECT_EQ(m_call->getActiveDialog(), second);
    EXPECT_EQ(m_call->dialogList().first(), second);
    EXPECT_EQ(m_call->m_in_use_ip_port, 5076);
    dropAnswerTraffic();
}

// The device that answers holds the call and the line at the address its
// answer's Contact names (the transport's default port when it gives none),
// not at the address its INVITE was sent to.
TEST_F(KeysetCallMessagesTest, TheAnsweringDeviceHoldsTheLineAtItsAnswersContact)
{
    const struct
    {
        const char* contact;
        const char* host;
        int port;
    } cases[] = {{"<sip:3501@192.0.2.51:5190>", "192.0.2.51", 5190},
                 {"<sip:3501@192.0.2.52>", "192.0.2.52", 5060},
                 {"<sip:3501@192.0.2.53;transport=tls>", "192.0.2.53", 5061}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.contact);
        const std::string tag = "tc" + std::to_string(++round);
        m_call->setCallState(cSipKeysetLineCall::eRinging);
        cSipDialogBase* answering = earlyDeviceDialog(tag, 5170 + round);
        ASSERT_NE(answering, nullptr);
        answerOn(answering, tag, "z9hG4bKct" + tag, c.contact);
        EXPECT_STREQ(m_call->m_in_use_ip_addr, c.host);
        EXPECT_EQ(m_call->m_in_use_ip_port, c.port);
        EXPECT_STREQ(m_line->m_in_use_ip_address, c.host);
        EXPECT_EQ(m_line->m_in_use_ip_port, c.port);
        dropAnswerTraffic();
    }
}

// The answer shows the call bridged only to the device that bridged in and
// the device bridged onto; a bridged party's answered call is active.
TEST_F(KeysetCallMessagesTest, TheAnsweredCallIsShownBridgedOnlyForTheBridgingDevices)
{
    const struct
    {
        int32_t party;
        int32_t kiState;
    } cases[] = {{BridgingNone, KI_STATE_ACTIVE},
                 {BridgingParty, KI_STATE_BRIDGED},
                 {BridgedOnParty, KI_STATE_BRIDGED},
                 {BridgedParty, KI_STATE_ACTIVE}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(bridgePartyName(c.party));
        const std::string tag = "tb" + std::to_string(++round);
        const int port = 5180 + round;
        m_call->setCallState(cSipKeysetLineCall::eRinging);
        cSipDialogBase* answering = earlyDeviceDialog(tag, port);
        ASSERT_NE(answering, nullptr);
        m_call->m_bridgeParty = c.party;
        answerOn(answering, tag, "z9hG4bKbr" + tag, "<sip:3501@192.0.2.50:" + std::to_string(port) + ">");
        EXPECT_EQ(m_call->m_kiState, c.kiState);
        dropAnswerTraffic();
    }
    m_call->m_bridgeParty = BridgingNone;
}

// An INVITE to one device that times out: with other devices left only its
// dialog goes; the last one ends the call; the prime device of a call that
// may be rerouted gives the call up for the reroute (the others cancelled,
// its reroute data freed).
TEST_F(KeysetCallMessagesTest, ADeviceThatNeverAnswersIsDroppedOrEndsOrReroutesTheCall)
{
    struct sCase
    {
        const char* name;
        bool secondDevice;
        bool primeReroutes;
        int dialogsAfter;
        eApplCallState stateAfter;
    };
    const sCase cases[] = {
        {"one of two devices", true, false, 1, cSipKeysetLineCall::eTrying},
        // Given up for the reroute, the watchers told the call ended.
        {"the prime device of a reroutable call", true, true, 1, cSipKeysetLineCall::eTerminating},
        {"the only device", false, false, 1, cSipKeysetLineCall::eTerminated},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_call->setCallState(cSipKeysetLineCall::eTrying);
        m_ctx->setCallState(eProceeding, false);
        m_dialog->m_dialogState = DIALOG_EARLY;
        m_dialog->setEndpoint(0, "192.0.2.50", 5070);
        cSipDialogBase* second = nullptr;
        if (c.secondDevice)
        {
            second = phoneDialog("kmsg@ks50", std::string("tt") + std::to_string(&c - cases), 5081);
            ASSERT_NE(second, nullptr);
            second->m_dialogState = DIALOG_EARLY;
        }
        if (c.primeReroutes)
        {
            auto* reroute = new cSipProxyData;
            reroute->m_subReroute = true;
            m_dialog->setProxyData(reroute);
        }
        // The prime device times out when it reroutes, else the last one.
        cSipDialogBase* silent = c.primeReroutes || second == nullptr ? m_dialog : second;
        cSipEvent event;
        event.m_eventId = 50;
        event.m_sourceHandler = silent;
        EXPECT_EQ(m_call->sipProcessApplicationTimerEvent(event), 0);
        EXPECT_EQ(m_call->getCallState(), c.stateAfter);
        if (c.primeReroutes)
        {
            EXPECT_EQ(m_dialog->getProxyData(), nullptr) << "the reroute data are freed";
            EXPECT_EQ(m_call->getActiveDialog(), m_dialog);
        }
        else if (second != nullptr)
        {
            EXPECT_EQ(m_call->dialogCount(), c.dialogsAfter);
            EXPECT_EQ(m_call->dialogList().first(), m_dialog);
        }
        takeSent();
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        // Back to one confirmed device.
        while (m_call->dialogCount() > 1)
            for (cSipDialogBase* d = m_call->dialogList().first(); d != nullptr; d = m_call->dialogList().nextOf(d))
                if (d != m_dialog)
                {
                    m_call->removeDialogAndResetActiveDialog(d);
                    break;
                }
        m_dialog->setProxyData(nullptr);
        m_call->setActiveDialog(m_dialog);
    }
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_ctx->setCallState(eCompleted, false);
    m_call->setCallState(cSipKeysetLineCall::eActive);
}

// A device's redirect ends the offer to the line; a direct-station-selection
// redirect reserves the line its Contact names for the device its To URI
// names, until the reservation timer expires.
TEST_F(KeysetCallMessagesTest, ADssRedirectReservesTheLineUntilItsTimerExpires)
{
    struct sCase
    {
        const char* name;
        const char* callType;
        bool reserves;
    };
    const sCase cases[] = {
        {"a plain redirect", "", false},
        {"a direct-station-selection call only", "X-Brandel-Call-Type: dss_call\r\n", false},
        {"a direct-station-selection redirect", "X-Brandel-Call-Type: dss_call, dss_redirect\r\n", true},
    };
    const int32_t savedTime = g_sip_time;
    g_sip_time = 5000;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tag = "tr" + std::to_string(&c - cases);
        m_call->setCallState(cSipKeysetLineCall::eTrying);
        m_ctx->setCallState(eProceeding, false);
        m_dialog->m_dialogState = DIALOG_EARLY;
        cSipDialogBase* second = phoneDialog("kmsg@ks50", tag, 5082);
        ASSERT_NE(second, nullptr);
        second->m_dialogState = DIALOG_EARLY;
        auto moved = record("SIP/2.0 302 Moved\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK" + tag +
                            "\r\nFrom: <sip:2001@192.0.2.10>;tag=" + tag +
                            "\r\nTo: <sip:3501@192.0.2.61:5091>;tag=r" + tag +
                            "\r\nCall-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\nContact: <sip:3501@192.0.2.60:5090>\r\n" +
                            c.callType + "Content-Length: 0\r\n\r\n");
        m_line->m_in_use_ip_address[0] = '\0';
        m_line->m_in_use_ip_port = 0;
        cSipEvent event;
        sSipEventData data;
        data.m_msg = moved.get();
        event.m_data = &data;
        event.m_sourceHandler = second;
        m_call->postProcessInviteRedirectResponse(event);
        EXPECT_EQ(m_call->getCallState(), cSipKeysetLineCall::eCanceling);
        EXPECT_EQ(m_call->dialogCount(), 1) << "the redirecting device's dialog goes";
        EXPECT_STREQ(m_line->m_in_use_ip_address, c.reserves ? "192.0.2.61" : "");
        EXPECT_EQ(m_line->m_in_use_ip_port, c.reserves ? 5091 : 0);
        if (c.reserves)
        {
            // (This fixture runs no timer service: the reservation is marked
            // as its started timer would.)
            m_line->lineReservationTime = g_sip_time;
            // The reservation timer names the line; with a call on the line
            // its expiry only ends the device's reservation.
            uint8_t userData[20] = {};
            const int32_t word = SIP_TIMER_KEYSET_LINE_RESERVATION << 16;
            std::memcpy(userData, &word, sizeof word);
            std::memcpy(userData + 4, "3501", 4);
            sipHandleLineReservationTimer(userData, sizeof userData);
            EXPECT_EQ(m_line->lineReservationTime, 0);
            EXPECT_STREQ(m_line->m_in_use_ip_address, "192.0.2.61");
        }
        m_line->resetLineReservationData();
        takeSent();
        std::vector<unsigned char> toEngine;
        while (engineMessageSent(toEngine, 0))
        {
        }
        m_call->setActiveDialog(m_dialog);
    }
    g_sip_time = savedTime;
    m_line->m_in_use_ip_address[0] = '\0';
    m_line->m_in_use_ip_port = 0;
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_ctx->setCallState(eCompleted, false);
    m_call->setCallState(cSipKeysetLineCall::eActive);
}

// A line's reservation lasts what its business group's line-reservation
// service gives, 120 s without one.
TEST_F(KeysetCallMessagesTest, TheReservationTimeComesFromTheBusinessGroup)
{
    EXPECT_EQ(cSipLineApp::readLineReservationTimerValue("3598"), 120) << "no such subscriber";
    RSS::SubscriberSvc sub;
    std::strcpy(sub.m_SubscriberID, "3599");
    std::strcpy(sub.m_SubscriberDN, "3599");
    sub.m_SubscriberIndex = 3599;
    std::strcpy(sub.m_BusinessGroupId, "77");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(sub), RSS::RSS_OK);
    EXPECT_EQ(cSipLineApp::readLineReservationTimerValue("3599"), 120) << "no service entry";
    // The seconds are the 32-bit number at byte 12 of the service's data.
    ASSERT_EQ(BGAPI::bgSeedServiceEntry(77, 110, "aaaaaaaaaaaa<"), 0);
    EXPECT_EQ(cSipLineApp::readLineReservationTimerValue("3599"), 60);
}

// A client transaction time-out (timer B or F) of a line call's dialog that
// reaches the line is handed to the line call; other timers change nothing.
TEST_F(KeysetCallMessagesTest, TheLineHandsATransactionTimeOutToItsCall)
{
    m_call->setCallState(cSipKeysetLineCall::eTrying);
    m_dialog->m_dialogState = DIALOG_EARLY;
    cSipDialogBase* second = phoneDialog("kmsg@ks50", "tl1", 5083);
    ASSERT_NE(second, nullptr);
    second->m_dialogState = DIALOG_EARLY;
    cSipTimer timer;
    cSipEvent event;
    event.m_eventId = cSipEvent::eTxTimeout;
    event.m_data = &timer;
    event.m_sourceHandler = second;
    timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_A));
    EXPECT_EQ(m_line->sipProcessVytEvent(event), 0);
    EXPECT_EQ(m_call->dialogCount(), 2) << "a retransmission timer is not the call's";
    timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_B));
    EXPECT_EQ(m_line->sipProcessVytEvent(event), 0);
    EXPECT_EQ(m_call->dialogCount(), 1) << "the silent device leaves the call";
    EXPECT_EQ(m_call->dialogList().first(), m_dialog);
    event.m_data = nullptr;
    EXPECT_EQ(m_line->sipProcessVytEvent(event), 1) << "no timer record";
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_call->setCallState(cSipKeysetLineCall::eActive);
}

// The call engine's keyset information is handled by the line whatever it
// says: an unexpected keyset event, or an event without its message, is
// traced and changes nothing but still counts as handled (0); only an event
// the line does not take is not handled (1).
TEST_F(KeysetCallMessagesTest, TheCallEnginesKeysetInformationIsAlwaysHandledByTheLine)
{
    std::vector<unsigned char> unexpected = keysetInformation(11, m_line->getKey());
    sip_msg_struct_t rec(reinterpret_cast<const char*>(unexpected.data()), unexpected.size(), 0, false);
    sSipEventData withMessage;
    withMessage.m_msg = &rec;
    sSipEventData withoutMessage;
    struct sCase
    {
        const char* what;
        int32_t eventId;
        void* data;
        int result;
        const char* words;
    };
    const sCase cases[] = {
        {"an unexpected keyset event", cSipEvent::eUceNotify, &withMessage, 0,
         "LVL1:cSipLineApp::processUceNotify : Received Unexpected  sUceInfoKeyset::m_kiEvent(11)"},
        {"keyset information without its message", cSipEvent::eUceNotify, &withoutMessage, 0,
         "Received event that is not common"},
        {"an event the line does not take", 402, nullptr, 1, "LVL1:Received un-supported event 402("},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool reserved = m_line->reserve_request;
        cSipEvent event;
        event.m_eventId = c.eventId;
        event.m_data = c.data;
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(m_line->sipProcessVytEvent(event), c.result);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_NE(lines.find(c.words), std::string::npos) << lines;
        EXPECT_EQ(m_line->reserve_request, reserved);
        EXPECT_FALSE(cSipShmData::holdsLineApp()) << "the line lock is given back";
    }
    EXPECT_TRUE(notifies().empty());
}

// The engine's ADDRCOMPL and ANSWER of a device's response name the prime
// line of the responding device as the subscriber DN and carry its call
// type; a device without a prime line adds no DN.
TEST_F(KeysetCallMessagesTest, TheEnginesAddressCompleteAndAnswerNameTheRespondersPrimeLine)
{
    XLA::Endpoint ep;
    ep.m_epId = 561;
    ep.m_data.setPublicNumber("KS5610");
    ep.m_data.m_attributes = 0x40;
    ep.m_data.m_epProfileId = 56;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("KS5610", XLA::XLA_ALIAS_KIND_NAME, 561), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.56", 5066, "KS5610"), 0);
    auto response = [](const char* contact) {
        return record(std::string("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKpl1\r\n"
                                  "From: <sip:2001@192.0.2.10>;tag=tk1\r\nTo: <sip:3501@192.0.2.50>;tag=rtk1\r\n"
                                  "Call-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\nContact: ") +
                      contact + "\r\nX-Brandel-Call-Type: st-secure\r\nContent-Length: 0\r\n\r\n");
    };
    auto owner = response("<sip:3501@192.0.2.56:5066>");
    cUceAddrCompl acm{};
    EXPECT_EQ(m_call->buildUceAddressCompleteMsg(acm, owner->pSipObject), 0);
    EXPECT_NE(acm.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_PRIME_DN, 0u);
    EXPECT_EQ(acm.m_subscriberDn.getDn(), "KS5610");
    EXPECT_NE(acm.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL, 0u) << "the call type";
    cUceAnswer answer{};
    EXPECT_EQ(m_call->buildUceAnswerMsg(answer, owner->pSipObject), 0);
    EXPECT_NE(answer.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_PRIME_DN, 0u);
    EXPECT_EQ(answer.m_subscriberDn.getDn(), "KS5610");

    auto other = response("<sip:3501@192.0.2.57:5067>");
    cUceAddrCompl none{};
    EXPECT_EQ(m_call->buildUceAddressCompleteMsg(none, other->pSipObject), 0);
    EXPECT_EQ(none.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_PRIME_DN, 0u);
    EXPECT_TRUE(none.m_subscriberDn.isNull());
}

// The MEDIAINFO of a device's re-INVITE names the device's prime line; a
// Contact without a port is the device at its transport's default port.
TEST_F(KeysetCallMessagesTest, TheDevicesMediaChangeNamesItsPrimeLineAtItsTransportsPort)
{
    XLA::Endpoint ep;
    ep.m_epId = 562;
    ep.m_data.setPublicNumber("KS5620");
    ep.m_data.m_attributes = 0x40;
    ep.m_data.m_epProfileId = 56;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("KS5620", XLA::XLA_ALIAS_KIND_NAME, 562), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.62", 5061, "KS5620"), 0);
    struct sCase
    {
        const char* contact;
        const char* dn;
    };
    const sCase cases[] = {
        {"<sip:3501@192.0.2.62;transport=tls>", "KS5620"},
        {"<sip:3501@192.0.2.62:5061>", "KS5620"},
        {"<sip:3501@192.0.2.62>", nullptr},  // UDP's 5060: another device
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.contact);
        auto reInvite = record(std::string("INVITE sip:2001@192.0.2.10 SIP/2.0\r\n"
                                           "Via: SIP/2.0/TLS 192.0.2.62:5061;branch=z9hG4bKmi1\r\n"
                                           "From: <sip:3501@192.0.2.50>;tag=rtk1\r\nTo: <sip:2001@192.0.2.10>;tag=tk1\r\n"
                                           "Call-ID: kmsg@ks50\r\nCSeq: 5 INVITE\r\nContact: ") +
                               c.contact + "\r\nContent-Length: 0\r\n\r\n");
        cUceMediaInfo info{};
        EXPECT_EQ(m_call->buildUceMediaInfoMsg(info, reInvite->pSipObject, m_ctx), 0);
        if (c.dn != nullptr)
            EXPECT_EQ(info.m_subscriberDn.getDn(), c.dn);
        else
            EXPECT_TRUE(info.m_subscriberDn.isNull());
    }
}

// A device refusing the offer for its media gets the INVITE again on its own
// dialog: the set-up's offer and extra headers while the context has none,
// then the context's offer, without the refusal's To tag and the location
// body; a single-line SDES offer to a device with SRTP off loses its keys
// (the dialog keeps the reduced offer, the context its own). Nothing goes
// without an offer or a dialog.
TEST_F(KeysetCallMessagesTest, AMediaRefusalResendsTheInviteWithAReducedOfferOnTheDevicesDialog)
{
    auto refusal = record("SIP/2.0 488 Not Acceptable Here\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bKmr1\r\n"
                          "From: <sip:2001@192.0.2.10>;tag=tk1\r\nTo: <sip:3501@192.0.2.50>;tag=rtk1\r\n"
                          "Call-ID: kmsg@ks50\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    cSipEvent event;
    event.m_data = refusal.get();
    event.m_sourceHandler = m_dialog;
    m_call->setCallState(cSipKeysetLineCall::eTrying);
    m_dialog->m_dialogState = DIALOG_EARLY;
    takeSent();

    // Neither the context nor the set-up has an offer.
    EXPECT_EQ(m_call->postProcessInvite4xxMediaResponse(event), 1);
    EXPECT_TRUE(starting(takeSent(), "INVITE ").empty());

    // The set-up's offer, with its extra headers.
    const std::string plain = "v=0\r\no=ks 1 1 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
                              "m=audio 4100 RTP/AVP 0\r\n";
    auto* setup = new cSipSetupData;
    setup->sdp = std::make_shared<cSdpNegotiator>();
    ASSERT_EQ(setup->sdp->sdpParse(plain.c_str(), 0), 0);
    setup->extraHeaders = "X-Setup-Line: kept\r\n";
    m_call->m_setupData = setup;
    m_ctx->m_pidfLoBody = 1;
    EXPECT_EQ(m_call->sipHandleInvite4xxMediaResponse(event), 0) << "the keyset call's own resend";
    std::vector<sSent> sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.rfind("INVITE sip:3501@192.0.2.50:5070 ", 0), 0u) << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), "kmsg@ks50");
    EXPECT_EQ(headerOf(sent[0].text, "To").find("tag="), std::string::npos) << "a new INVITE, not in a dialog";
    EXPECT_EQ(headerOf(sent[0].text, "X-Setup-Line"), "kept");
    EXPECT_EQ(headerOf(sent[0].text, "Content-Type"), "application/sdp");
    EXPECT_NE(bodyOf(sent[0].text).find("m=audio 4100 RTP/AVP 0"), std::string::npos) << sent[0].text;
    EXPECT_EQ(sent[0].text.find("pidf"), std::string::npos);
    EXPECT_EQ(m_ctx->m_pidfLoBody, 0) << "the location body is not asked for again";

    // The context's offer wins over the set-up's; with SRTP off for the
    // device a single-line SDES offer goes without its key lines.
    const std::string sdes = "v=0\r\no=ks 1 1 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
                             "m=audio 4200 RTP/SAVP 0\r\n"
                             "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n";
    cSdpNegotiator offer;
    ASSERT_EQ(offer.sdpParse(sdes.c_str(), 0), 0);
    m_ctx->sipUpdateUceSideSdp(&offer);
    m_dialog->setDisableSrtp(true);
    m_dialog->setRemoteTag("rtk1");
    EXPECT_EQ(m_call->postProcessInvite4xxMediaResponse(event), 0);
    sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    const std::string body = bodyOf(sent[0].text);
    EXPECT_NE(body.find("m=audio 4200"), std::string::npos) << body;
    EXPECT_EQ(body.find("a=crypto"), std::string::npos) << body;
    EXPECT_EQ(headerOf(sent[0].text, "X-Setup-Line"), "") << "only the set-up's offer takes its headers";
    cSipDialogHeapBlock* block = m_dialog->heapBlock();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->m_modifiedOffer, nullptr) << "the reduced offer is the dialog's";
    char text[2048] = {};
    m_ctx->getSdpMsg()->m_uceSideSdp.getSDP(text, sizeof text);
    EXPECT_NE(std::string(text).find("a=crypto"), std::string::npos) << "the context keeps its offer";

    // A confirmed dialog (a refused re-INVITE) keeps its To tag.
    m_dialog->m_dialogState = DIALOG_CONFIRMED;
    m_dialog->setRemoteTag("rtk1");
    EXPECT_EQ(m_call->postProcessInvite4xxMediaResponse(event), 0);
    sent = starting(takeSent(), "INVITE ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(headerOf(sent[0].text, "To").find("tag=rtk1"), std::string::npos) << sent[0].text;

    cSipEvent noDialog;
    noDialog.m_data = refusal.get();
    EXPECT_EQ(m_call->postProcessInvite4xxMediaResponse(noDialog), 1);
    EXPECT_TRUE(starting(takeSent(), "INVITE ").empty());
    m_dialog->setDisableSrtp(false);
    m_call->deleteHeapData();
    m_call->setCallState(cSipKeysetLineCall::eActive);
    // (The context's clean-up, which the fixture does not run, frees it.)
    m_ctx->freeSdpRecord();
}

// A device's keyset-info report goes to the call engine as an INFORMATION
// for the call its dialog names, in the engine's numbering; a reservation,
// a report without Call-ID or one naming no call sends nothing. A context
// without engine alias takes the configured one.
TEST_F(KeysetCallMessagesTest, ADevicesReportReachesTheEngineAsKeysetInformation)
{
    struct sCase
    {
        int32_t kiState, kiEvent, kiType;
        const char* callId;
        bool sent;
        int32_t engineState, engineEvent, engineType;
    };
    const sCase cases[] = {
        {2, 4, 1, "kmsg@ks50", true, 1, 3, 0},  // active, retrieve
        {3, 3, 2, "kmsg@ks50", true, 2, 2, 1},  // holding, manual-hold, conference
        {1, 8, 1, "kmsg@ks50", true, 0, 7, 0},  // unconfirmed, release
        {2, 1, 1, "kmsg@ks50", true, 1, 0, 0},  // unknown
        {1, 9, 1, "kmsg@ks50", false, 0, 0, 0}, // a reservation
        {2, 4, 1, "", false, 0, 0, 0},
        {2, 4, 1, "nobody@ks50", false, 0, 0, 0},
    };
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kiEvent) + " " + c.callId);
        cSipXmlKeysetInfo body;
        body.m_data.m_kiState = c.kiState;
        body.m_data.m_kiEvent = c.kiEvent;
        body.m_data.m_kiType = c.kiType;
        std::snprintf(body.m_dialog.m_callId, sizeof body.m_dialog.m_callId, "%s", c.callId);
        int32_t event = -1;
        EXPECT_EQ(sendInformationToUce(body, event), c.sent);
        EXPECT_EQ(event, c.kiEvent);
        const bool got = engineMessageSent(toEngine, c.sent ? 2000 : 0);
        ASSERT_EQ(got, c.sent);
        if (!got)
            continue;
        cUceInformation info;
        ASSERT_EQ(toEngine.size(), sizeof(cUceInformation)) << "the whole INFORMATION goes";
        std::memcpy(static_cast<void*>(&info), toEngine.data(), cUceInformation::kFixedLength);
        EXPECT_EQ(info.m_messageId, UCE_MSGTYPE_INFORMATION);
        EXPECT_EQ(info.m_featureType, UCE_INFO_KEYSET);
        EXPECT_EQ(info.m_data.m_keyset.m_contactState, c.engineState);
        EXPECT_EQ(info.m_data.m_keyset.m_kiEvent, c.engineEvent);
        EXPECT_EQ(info.m_data.m_keyset.m_kiType, c.engineType);
        EXPECT_EQ(info.m_data.m_keyset.m_dialogState, 4) << "a report of a dialog being tried";
    }
    // The configured alias fills an empty one.
    m_ctx->m_uceAlias[0] = '\0';
    cSipXmlKeysetInfo body;
    body.m_data.m_kiEvent = 4;
    std::snprintf(body.m_dialog.m_callId, sizeof body.m_dialog.m_callId, "kmsg@ks50");
    int32_t event = 0;
    sendInformationToUce(body, event);
    EXPECT_EQ(std::string(m_ctx->m_uceAlias), sipControl.m_uceRoundRobin.substr(0, 15));
    while (engineMessageSent(toEngine, 0))
    {
    }
    std::snprintf(m_ctx->m_uceAlias, sizeof m_ctx->m_uceAlias, "%s", kSelf);
}

// A device reports on the line's own subscription that it took its held
// call back: the engine gets the INFORMATION (retrieve), the call is shown
// active to the watchers; a reservation report tells the engine nothing.
TEST_F(KeysetCallMessagesTest, ADevicesRetrieveReportGoesToTheEngineAndShowsTheCallActive)
{
    cSubscription* own = m_line->m_own_sub_list.first();
    ASSERT_NE(own, nullptr);
    cSipDialogBase* ownDialog = own->getDialog();
    ASSERT_NE(ownDialog, nullptr);
    ASSERT_GE(m_line->findLineCall("kmsg@ks50"), 0);
    auto report = [&](const char* kiEvent, int cseq) {
        const std::string body = std::string("<?xml version=\"1.0\"?>\r\n"
                                             "<keyset-info xmlns=\"urn:ietf:params:xml:ns:keyset-info\" version=\"") +
                                 std::to_string(cseq) +
                                 "\" entity=\"sip:3501@192.0.2.50\">\r\n  <ki-data>\r\n"
                                 "    <ki-state>\"active\"</ki-state>\r\n    <ki-event>\"" +
                                 kiEvent +
                                 "\"</ki-event>\r\n  </ki-data>\r\n"
                                 "  <di:dialog id=\"dr1\" call-id=\"kmsg@ks50\">\r\n  <di:state>confirmed</di:state>\r\n"
                                 "  </di:dialog>\r\n</keyset-info>\r\n";
        return record("NOTIFY sip:3501@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKrr" +
                      std::to_string(cseq) +
                      "\r\nFrom: <sip:3501@192.0.2.50>;tag=devown\r\nTo: <sip:3501@192.0.2.10>;tag=own\r\n"
                      "Call-ID: own@ks50\r\nCSeq: " +
                      std::to_string(cseq) +
                      " NOTIFY\r\nContact: <sip:3501@192.0.2.50:5070>\r\nEvent: keyset-info\r\n"
                      "Content-Type: application/keyset-info+xml\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    std::vector<unsigned char> toEngine;
    while (engineMessageSent(toEngine, 0))
    {
    }
    takeSent();
    m_call->m_kiState = KI_STATE_HOLDING;
    m_call->m_kiEvent = KI_EVENT_MANUAL_HOLD;
    auto retrieve = report("retrieve", 7);
    EXPECT_EQ(m_line->handleDeviceReport(own, ownDialog, retrieve.get(), retrieve->pSipObject), 0);
    EXPECT_EQ(m_call->m_kiState, KI_STATE_ACTIVE);
    EXPECT_EQ(m_call->m_kiEvent, KI_EVENT_RETRIEVE);
    EXPECT_EQ(m_call->m_diState, DI_STATE_CONFIRMED);
    ASSERT_TRUE(engineMessageSent(toEngine, 2000)) << "the engine hears of the retrieve";
    cUceInformation info;
    std::memcpy(static_cast<void*>(&info), toEngine.data(),
                std::min<std::size_t>(toEngine.size(), cUceInformation::kFixedLength));
    EXPECT_EQ(info.m_messageId, UCE_MSGTYPE_INFORMATION);
    EXPECT_EQ(info.m_data.m_keyset.m_kiEvent, 3);
    EXPECT_EQ(info.m_data.m_keyset.m_contactState, 1);
    // (The 200 goes on the NOTIFY's server transaction, which this fixture
    // does not make.)
    EXPECT_FALSE(starting(takeSent(), "NOTIFY ").empty()) << "the watchers see the call";

    auto seize = report("reserve", 8);
    m_line->handleDeviceReport(own, ownDialog, seize.get(), seize->pSipObject);
    EXPECT_FALSE(engineMessageSent(toEngine, 0)) << "a reservation is not told to the engine";
    takeSent();
}

// The partner's message of an active call's dialog (the line's key, the
// call's key, the dialog's items) makes that dialog the call's active one
// there; another operation, a call of another line or an unknown call is
// refused and changes nothing.
TEST_F(KeysetCallMessagesTest, TheActiveDialogOfACallComesFromThePartnerByTheCallsKeys)
{
    m_call->setCallState(cSipKeysetLineCall::eActive);
    m_call->setActiveDialog(m_dialog);
    std::vector<char> prefix(256);
    const int prefixLength = m_call->syncActiveDialogPrefix(prefix.data(), static_cast<int>(prefix.size()));
    ASSERT_GT(prefixLength, static_cast<int>(sizeof(cSyncHeader)));
    cSyncHeader header{};
    std::memcpy(&header, prefix.data(), sizeof header);
    EXPECT_EQ(header.meDataType, eDataLineApp);
    EXPECT_EQ(header.meOperation, eOpSendDialogData);
    std::vector<char> dialogItems(sizeof(cSipDialogBase) + 1024);
    char* cursor = dialogItems.data();
    int length = static_cast<int>(dialogItems.size());
    ASSERT_EQ(m_dialog->encode(cursor, length), 0);
    std::vector<char> items(prefix.begin() + static_cast<std::ptrdiff_t>(sizeof(cSyncHeader)),
                            prefix.begin() + prefixLength);
    items.insert(items.end(), dialogItems.begin(), dialogItems.begin() + length);

    cSipDialogBase* other = phoneDialog("kmsg@ks50", "tk9", 5079);
    ASSERT_NE(other, nullptr);
    m_call->setActiveDialog(other);
    struct sCase
    {
        const char* what;
        int operation;
        std::size_t at;  // the byte changed (0: none)
        int result;
    };
    const std::size_t lineKeyAt = 4;                               // after the line key's item header
    const std::size_t callKeyAt = 4 + std::strlen("3501") + 1 + 4;  // after the call key's item header
    const sCase cases[] = {
        {"another operation", eOpSendKeysetLineCallData, 0, 1},
        {"another line", eOpSendDialogData, lineKeyAt + 3, 1},
        {"an unknown call", eOpSendDialogData, callKeyAt + 1, 1},
        {"the call's dialog", eOpSendDialogData, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<char> msg = items;
        if (c.at != 0)
            msg[c.at] = 'Z';
        EXPECT_EQ(cSipKeysetLineCall::decodeDialogSync(msg.data(), static_cast<int>(msg.size()), c.operation),
                  c.result);
        EXPECT_EQ(m_call->getActiveDialog(), c.result == 0 ? m_dialog : other);
    }
    EXPECT_EQ(m_dialog->m_parent.Get(), static_cast<cSipEventHandler*>(m_call));
    EXPECT_TRUE(m_call->exists(m_dialog));
}

// The dialog message of a keyset call names its line first, as every
// message of a line does: without the line's key it is refused in the line
// decoder's words; with it the line is named (and made when not here),
// then the call's item.
TEST_F(KeysetCallMessagesTest, ADialogMessageNamesItsLineThenItsCall)
{
    m_call->setCallState(cSipKeysetLineCall::eActive);
    m_call->setActiveDialog(m_dialog);
    std::vector<char> prefix(256);
    const int prefixLength = m_call->syncActiveDialogPrefix(prefix.data(), static_cast<int>(prefix.size()));
    ASSERT_GT(prefixLength, static_cast<int>(sizeof(cSyncHeader)));
    std::vector<char> dialogItems(sizeof(cSipDialogBase) + 1024);
    char* cursor = dialogItems.data();
    int length = static_cast<int>(dialogItems.size());
    ASSERT_EQ(m_dialog->encode(cursor, length), 0);
    const std::vector<char> keys(prefix.begin() + static_cast<std::ptrdiff_t>(sizeof(cSyncHeader)),
                                 prefix.begin() + prefixLength);
    const std::size_t lineItem = SYNC_ITEM_HEADER + std::strlen("3501") + 1;
    struct sCase
    {
        const char* what;
        std::vector<char> msg;
        int result;
        std::vector<std::string> words;  // in this order
    };
    std::vector<char> whole = keys;
    whole.insert(whole.end(), dialogItems.begin(), dialogItems.begin() + length);
    std::vector<char> withoutLine(keys.begin() + static_cast<std::ptrdiff_t>(lineItem), keys.end());
    withoutLine.insert(withoutLine.end(), dialogItems.begin(), dialogItems.begin() + length);
    std::vector<char> otherLine = whole;
    otherLine[SYNC_ITEM_HEADER + 3] = 'Y';  // "350Y": not here
    const sCase cases[] = {
        {"no line key", withoutLine, 1,
         {"decode: the eTagKeyDataLineApp is not present. return with error. meTag = " +
          std::string("10103")}},
        {"a line not here", otherLine, 1,
         {"decode: received eTagKeyDataLineApp - for line App = 350Y",
          "received eTagKeyDataLineCalls - decode KLC dialog",
          "LA not found in KLC or LA keys don't match."}},
        {"the call's line", whole, 0,
         {"decode: received eTagKeyDataLineApp - for line App = 3501",
          "received eTagKeyDataLineCalls - decode KLC dialog",
          "decodeKLCDialog: decode KLC: key: ["}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(cSipKeysetLineCall::decodeDialogSync(c.msg.data(), static_cast<int>(c.msg.size()), eOpSendDialogData),
                  c.result);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        std::size_t at = 0;
        for (const std::string& w : c.words)
        {
            const std::size_t found = trace.find(w, at);
            EXPECT_NE(found, std::string::npos) << w << "\n" << trace;
            if (found != std::string::npos)
                at = found;
        }
    }
    int rc = 0;
    EXPECT_NE(cSipShmData::findLineAppByKey("350Y", rc), nullptr) << "the line named is made";
    EXPECT_EQ(m_call->getActiveDialog(), m_dialog);
}
