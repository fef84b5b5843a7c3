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
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XdmClient.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipControl.h"
#include "sipCpuGroup.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipFeatureNotificationApp.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "AswoMsg.h"
#include "InterNodeMsg.h"
#include "OpOperationMode.h"
#include "sipSplitNodeUpgrade.h"
#include "sipHash.h"
#include "sipResolver.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipContextInfo.h"
#include "UceInfoRequest.h"
#include "sipContextInfo.h"
#include "sipNwCpu.h"
#include "sipQsigAppl.h"
#include "sipE911MgrAppl.h"
#include "sipResMon.h"
#include "sipUaCsta.h"
#include "sipTxTestFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;

// The process registers under this alias and also names it as transport alias 0, so feature-status
// requests and SIP sends land in the same receive queue. A test that plays another service
// registers anew and must come back to this name before it ends, or the tests after it would wait
// on the wrong queue.
constexpr const char* kSelf = SIP_FSN_ALIAS;

// A control request record as the main thread queues it.
std::unique_ptr<sip_msg_struct_t> controlRecord(const void* body, std::size_t length)
{
    // The record belongs to the caller through the unique_ptr, which suits handlers called
    // directly that are done with it when they return. Records that go through the queue
    // dispatcher are made with plain new in dispatch(), because there the result decides who frees
    // them.
    return std::make_unique<sip_msg_struct_t>(static_cast<const char*>(body), length, 0, false);
}

// The search includes the line break before the name and the colon after it, so the start line is
// never taken for a header and "To" isn't found inside a longer name that ends in "To". The match
// is case-sensitive. An absent header and one with an empty value both give "".
std::string headerOf(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // Steps over the line break, the name and the colon. With "\r\nEvent: dialog" found at 0 this
    // is 0 + 2 + 5 + 1 = 8, the blank after the colon, which the loop then skips.
    std::size_t start = at + 2 + name.size() + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    // When no line break follows, find() gives npos and the count is far larger than the text;
    // substr() cuts it down to what is left, so the value runs to the end.
    return text.substr(start, text.find("\r\n", start) - start);
}

std::string bodyOf(const std::string& text)
{
    // The first blank line ends the headers. The four characters skipped are its two line breaks,
    // so a message without a body gives "", the same as a text with no blank line.
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
}

// Shared ground of the control-service tests. The suite registers with the platform once, points
// both databases into a temporary directory and makes one small set of shared pools; the tests
// then share these, so what one leaves in a pool or a table is still there for the next. Dialogs
// and pickup groups are tracked by key and freed after each test, and the control object is put
// back to its state before the test.
class ControlServicesTest : public txtest::TxFixture
{
protected:
    // Runs once for the suite. The directories and the logical name are in the environment before
    // the process registers, and the database paths are set before a test provisions anything. A
    // failed assertion leaves the function at once, so the steps after it don't run on a half-made
    // setup.
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatectl-");
        ::setenv("VYT_LOG_DIR", (s_dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (s_dir + "/run").c_str(), 1);
        // One name for both services this process plays.
        ::setenv("VYT_LOGICAL_NAME", kSelf, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
        DAL::dalSetDbPath(s_dir + "/node.db");
        XLA::xlaSetDbPath(s_dir + "/translation.db");
        gUagateKey = 11;
        // The pools are kept small on purpose of size: three tests each take one of the four line
        // records and don't give it back themselves, so a new test with a line of its own needs
        // this count in view. The same holds for the contexts, which tests free one by one.
        sSipShmConfig c{};
        c.contexts = 8;
        c.contextsPerRange = 4;
        c.endPointInfo = 4;
        c.endPointHosts = 4;
        c.callAppl = 4;
        c.dialogs = 20;
        c.dialogStrPoolSize = 64;
        c.cpuGroups = 6;
        c.lineAppl = 4;
        c.keysetLineCalls = 8;
        c.qsigAppl = 4;
        c.nwCpuEntries = 4;
        // The pools are created under the same key that gUagateKey was given above. Init() comes
        // after ready() has confirmed them, since it works on the memory the constructor set up.
        pSipDynShmData = new cSipDynShmData(11, c, true);
        ASSERT_TRUE(pSipDynShmData->ready());
        pSipDynShmData->Init();
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        sipCmnControl.setTtudAlias(0, kSelf);
        // A copy by value, so a test may change settings of the control object freely, such as the
        // member limit of a pickup group. sipCmnControl isn't covered by it: of that object just
        // the transport alias is set anew here for each test, and a test that changes other
        // settings there has to mind the tests after it.
        m_savedControl = sipControl;
    }
    // Objects are freed by key rather than by pointer, so a group the code under test created can
    // be cleaned up too, once the test has added its key to the list. The base fixture goes last,
    // after the control object has its old state again.
    void TearDown() override
    {
        for (const std::string& key : m_dialogs)
            cSipShmData::freeDialogByKey(key.c_str());
        for (const std::string& key : m_groups)
            cSipShmData::freeCpuGroupByKey(key.c_str());
        sipControl = m_savedControl;
        TxFixture::TearDown();
    }

    // A subscription dialog of a phone at 192.0.2.<n>: its pool index.
    int32_t subscriptionDialog(const std::string& user, int n)
    {
        // The key is the Call-ID, a colon and the local tag, the same two values given to the
        // dialog below. For user 3105 the tag is "t3105" and the key ends in ":t3105". Key and
        // fields have to stay in step, as nothing here derives one from the other.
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
        // The remote target carries port 5070 while the remote URI above has no port. The tests
        // expect the NOTIFY on 5070, which shows that it follows the target and not the URI.
        d->setRemoteTarget("sip:" + user + "@192.0.2." + std::to_string(n) + ":5070");
        d->m_transportType = 0;
        // Group members refer to their dialog by this pool index. -1 comes back when no dialog
        // could be had, and it is also what a test passes for a member without a subscription.
        return d->getIndex();
    }
    cSipCpuGroup* group(const std::string& key, int32_t bg, int32_t cpu)
    {
        // The key must be "<bg>:<cpu>" made of the same two numbers, because the deletion handler
        // looks groups up that way: business number 12 with group 9 is found as "12:9". The helper
        // takes all three as given and doesn't check that they agree.
        cSipCpuGroup* g = getNewCpuGroup(key.c_str(), bg, cpu);
        EXPECT_NE(g, nullptr) << key;
        if (g != nullptr)
            m_groups.push_back(key);
        return g;
    }
    static std::vector<unsigned char> cpuDelete(const char* dn, int32_t oldCpu, const char* bg, int32_t newCpu)
    {
        // The request body is 28 bytes: the user's number as text at 0, the old group as a binary
        // integer at 16, the first part of the group key as text at 20 and the new group at 24.
        // The copies stop at 15 and 3 characters, so the zero fill ends each text. An empty number
        // means the whole group, and 0 as new group means the user joins none.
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
        // The record is on the heap because the dispatcher may keep it. Result 0 hands it back and
        // it is deleted here; on another result it is left alone, since freeing it then would pull
        // it from under its new owner.
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        rec->m_connHdl = hdl;
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    // The NOTIFYs sent to the transport since the last call.
    std::vector<sSent> notifies()
    {
        // takeSent() empties the queue, so messages that are no NOTIFY are gone after this call as
        // well. A test that needs the responses too has to call takeSent() itself. The compared
        // prefix includes the blank, so it matches the request line of a NOTIFY.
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
        // Receives by message type, so SIP sends waiting in the same queue are not mistaken for a
        // request. A timeout of 0 makes this a poll, which the tests use to clear out old
        // requests.
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, SRS_FSN_SVC_REQUEST) != VytSuccess)
            return false;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        body.assign(p, p + msg.length);
        // The receive hands over a heap buffer that is the receiver's to free. The bytes are
        // copied first, so the caller's vector outlives it.
        std::free(msg.data);
        return true;
    }

    static inline std::string s_dir;
    // State of the control object from before the test, copied in SetUp and written back in
    // TearDown.
    cSipControl m_savedControl;
    // Keys of the dialogs to free after the test; subscriptionDialog() adds to it for each dialog
    // it makes.
    std::vector<std::string> m_dialogs;
    // Keys of the pickup groups to free after the test. group() adds its own; a group created by a
    // handler has to be added by the test.
    std::vector<std::string> m_groups;
};
} // namespace

// Two deletions on one group. The first goes through the dispatcher and moves 3105 to a group that
// doesn't exist yet; the second calls the handler directly to see its result, while a call is
// ringing and with no new group. The second relies on the first having left 3106 as the sole
// member.
TEST_F(ControlServicesTest, PickupUserDeletionNotifiesTheGroupAndMovesTheUser)
{
    cSipCpuGroup* old = group("12:7", 12, 7);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(old->addMember("3105", subscriptionDialog("3105", 51)));
    ASSERT_TRUE(old->addMember("3106", subscriptionDialog("3106", 52)));
    // Clears what the setup may have sent, so the count of two below covers just the NOTIFYs of
    // the deletion.
    takeSent();

    // No call rings for the group: the subscribers hear "terminated"; the
    // user joins the new group, made for it.
    const auto req = cpuDelete("3105", 7, "12", 9);
    dispatch(SIPQ_CPU_MSG, req.data(), req.size());
    std::vector<sSent> sent = notifies();
    // The leaving user is told as well: both members get a NOTIFY, so the group is notified before
    // 3105 is taken out of it.
    ASSERT_EQ(sent.size(), 2u);
    std::vector<std::string> hosts;
    for (const sSent& s : sent)
    {
        hosts.push_back(s.host);
        EXPECT_EQ(s.port, 5070);
        EXPECT_EQ(headerOf(s.text, "Event"), "dialog") << s.text;
        // The subscription stays active although the body says "terminated". That word is the
        // state of the reported dialog, meaning no call is ringing; the phone's subscription goes
        // on.
        EXPECT_EQ(headerOf(s.text, "Subscription-State"), "active") << s.text;
        EXPECT_EQ(headerOf(s.text, "Content-Type"), "application/dialog-info+xml") << s.text;
        EXPECT_NE(bodyOf(s.text).find("<state>terminated</state>"), std::string::npos) << s.text;
        EXPECT_EQ(headerOf(s.text, "Content-Length"), std::to_string(bodyOf(s.text).size())) << s.text;
    }
    // Compared as an ordered list: the members are notified in the order in which they were added.
    EXPECT_EQ(hosts, (std::vector<std::string>{"192.0.2.51", "192.0.2.52"}));
    int rc = 0;
    cSipCpuGroup* moved = cSipShmData::findCpuGroupByKey("12:9", rc);
    ASSERT_NE(moved, nullptr);
    // The handler made this group, so the helper doesn't know of it. Without this entry TearDown
    // would leave it in the pool.
    m_groups.push_back("12:9");
    EXPECT_EQ(moved->m_bgId, 12);
    EXPECT_EQ(moved->m_cpuId, 9);
    // findMember() gives the position in the group, 0 for the first member, and -1 for a number
    // that isn't in it.
    EXPECT_EQ(moved->findMember("3105"), 0);
    EXPECT_EQ(old->findMember("3105"), -1);
    EXPECT_EQ(old->m_memberCount, 1);

    // A call rings for the group: "early"; the user leaves without a new group.
    SSAL::sCpuRingList ring;
    // The two numbers are those of the old group, 12 and 7, which is how the ring entry is tied to
    // it and turns the reported state from "terminated" to "early".
    ring.m_bgId = 12;
    ring.m_cpuId = 7;
    ring.m_contextName[0] = 1;
    ASSERT_EQ(SSAL::SsalCpuRingListModifier::cpuRingListAddCall(ring), 0);
    const auto leave = cpuDelete("3106", 7, "12", 0);
    EXPECT_EQ(sipControl.sipHandleCpuDelDialogReq(controlRecord(leave.data(), leave.size()).get()), 0);
    sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(bodyOf(sent[0].text).find("<state>early</state>"), std::string::npos) << sent[0].text;
    // The group stays in the table with no members; the last one leaving doesn't remove it within
    // this handler, and TearDown frees it by key.
    EXPECT_EQ(old->m_memberCount, 0);
    // The same entry is taken out again, since the ring list isn't cleaned by TearDown and a later
    // test on this group would otherwise see a ringing call.
    ASSERT_EQ(SSAL::SsalCpuRingListModifier::cpuRingListRemoveCall(ring), 0);
    EXPECT_TRUE(cSipShmData::lockCpuGroup()) << "the table lock was left taken";
    cSipShmData::unlockCpuGroup();
}

// Refusals and the whole-group request run on the same two groups one after the other. None of
// them may change the membership, so each case starts from two members in the old group and one in
// the full one.
TEST_F(ControlServicesTest, PickupDeletionRefusalsAndTheWholeGroup)
{
    cSipCpuGroup* old = group("30:1", 30, 1);
    cSipCpuGroup* full = group("30:2", 30, 2);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(old->addMember("4001", subscriptionDialog("4001", 61)));
    ASSERT_TRUE(old->addMember("4002", subscriptionDialog("4002", 62)));
    // Fills the group's one place. It has no dialog (-1), so this member adds nothing to the
    // NOTIFYs counted below.
    ASSERT_TRUE(full->addMember("4009", -1));
    takeSent();
    // With a limit of 1, group 30:2 is full with its single member. The old group keeps its two,
    // as they were added before the limit was lowered. TearDown restores the setting with the rest
    // of the control object.
    sipControl.m_start.maxCpuMembersPerGroup = 1;

    struct sCase
    {
        const char* name;
        std::vector<unsigned char> body;
        int result;
        std::size_t notifies;
        int oldMembers;
    };
    // A full new group or an unknown old one is refused before anyone is notified. A user who is
    // no member is noticed later: both subscribers have been told by then, so the result is 1
    // together with two NOTIFYs. An empty number notifies both, moves nobody and counts as
    // success, even though the new group named is full.
    const sCase cases[] = {
        {"the new group is full", cpuDelete("4001", 1, "30", 2), 1, 0, 2},
        {"no such old group", cpuDelete("4001", 5, "30", 2), 1, 0, 2},
        {"a user who is no member", cpuDelete("4999", 1, "30", 0), 1, 2, 2},
        {"the whole group: everybody told, nobody moved", cpuDelete("", 1, "30", 2), 0, 2, 2},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sipControl.sipHandleCpuDelDialogReq(controlRecord(c.body.data(), c.body.size()).get()), c.result);
        EXPECT_EQ(notifies().size(), c.notifies);
        EXPECT_EQ(old->m_memberCount, c.oldMembers);
        EXPECT_EQ(full->m_memberCount, 1);
        // Taken and given back after each case, because the refusals leave the handler by
        // different ways and each of them has to release the lock.
        EXPECT_TRUE(cSipShmData::lockCpuGroup()) << "the table lock was left taken";
        cSipShmData::unlockCpuGroup();
    }
    int rc = 0;
    // The request that named group 5 as the old group must not have created it in passing.
    EXPECT_EQ(cSipShmData::findCpuGroupByKey("30:5", rc), nullptr);
}

namespace
{
// An SMDI indication for the endpoint.
std::vector<unsigned char> mwiIndication(int32_t kind, const char* user, const char* host, bool waiting,
                                         const char* lines, int32_t epId, const char* calledDn,
                                         const char* callingUri)
{
    // Lays the indication out by hand at fixed offsets. The length is the exact size the decoder
    // asks for, and the copies are bounded so that the zero fill ends each text within its field.
    // A null called number or calling URI leaves its whole block zero, which reads as a party that
    // isn't present.
    std::vector<unsigned char> b(sSmdiMwiIndication::SIZE, 0);
    std::memcpy(b.data(), &kind, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + 4), user, 63);
    std::strncpy(reinterpret_cast<char*>(b.data() + 68), host, 63);
    b[200] = waiting ? 1 : 0;
    std::strncpy(reinterpret_cast<char*>(b.data() + 210), lines, 400);
    std::memcpy(b.data() + 724, &epId, 4);
    if (calledDn != nullptr)
    {
        // The party block starts at 932 with its present flag. The flag two bytes on stays 0, so
        // the party is a number, held 6 bytes into the block at 938.
        b[932] = 1;
        std::strncpy(reinterpret_cast<char*>(b.data() + 938), calledDn, 100);
    }
    if (callingUri != nullptr)
    {
        // The second party block starts at 1172. Here the flag two bytes on is set as well, which
        // makes the party a URI, and its text is read 111 bytes into the block: 1172 + 111 = 1283.
        b[1172] = 1;
        b[1174] = 1;
        std::strncpy(reinterpret_cast<char*>(b.data() + 1283), callingUri, 128);
    }
    return b;
}
} // namespace

// The subscriber's devices come from the endpoint's contacts in the translation data, not from the
// indication, which names just the endpoint. The first part checks the full NOTIFY with both
// parties given, the second the reduced one without them, and the last the indications that must
// send nothing.
TEST_F(ControlServicesTest, MessageWaitingBecomesANotifyToEachDeviceOfTheSubscriber)
{
    XLA::XlaEndpointRecord ep;
    ep.m_epId = 77;
    ep.m_publicNumber = "5077";
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    for (int i = 1; i <= 2; ++i)
    {
        XLA::XlaContact binding;
        binding.m_bindingId = i;
        // Host and port both differ per device, so the loop below can tell which NOTIFY went
        // where: i = 1 gives a last octet of 71 and port 5061, i = 2 gives 72 and 5062. The check
        // counts from 0, so it uses 71 + i and 5061 + i.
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
        // The account line was passed without a line break and comes out with one: the body
        // builder ends the text itself.
        EXPECT_EQ(bodyOf(s.text), "Messages-Waiting: yes\r\nMessage-Account: sip:vm@192.0.2.9\r\n") << s.text;
        // From takes the calling party's URI and To the called number at the device's own host, so
        // the two NOTIFYs differ in To but share the From address.
        EXPECT_NE(headerOf(s.text, "From").find("sip:voicemail@192.0.2.9"), std::string::npos) << s.text;
        EXPECT_NE(headerOf(s.text, "To").find("sip:5077@192.0.2." + std::to_string(71 + i)), std::string::npos)
            << s.text;
        EXPECT_EQ(headerOf(s.text, "CSeq"), "1 NOTIFY");
    }
    // Each device gets a request outside any dialog, so the two need Call-IDs of their own; both
    // can then start at CSeq 1.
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
    // Endpoint 999 has no contacts, so there is nobody to send to and the handler reports 1. The
    // handler is called directly here because dispatch() doesn't pass its result on.
    EXPECT_EQ(sipControl.sipHandleMWIMsg(controlRecord(nobody.data(), nobody.size()).get()), 1);
    // The same indication that worked above, one byte short: the length is checked before the
    // content is used.
    EXPECT_EQ(sipControl.sipHandleMWIMsg(controlRecord(on.data(), on.size() - 1).get()), 1);
    EXPECT_TRUE(notifies().empty());
}

TEST(MessageWaitingBody, StatusLineThenTheSummaryEndedOnce)
{
    struct sCase
    {
        eFsnMwiStatus status;
        const char* text;
        const char* body;
    };
    // A status of NONE reads as "no", the same as OFF. An empty text adds nothing after the status
    // line, a text without a closing line break gets one, and one that has it isn't given a
    // second. A bare "\n" doesn't count as that ending, so it is kept and followed by a full line
    // break.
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
    // The buffer is filled with 'z', so no text field has a closing zero and the decoder has to
    // stop at each field's width by itself.
    const int32_t kind = 2;
    std::memcpy(b.data(), &kind, 4);
    b[200] = 0;
    b[2] = 0;
    sSmdiMwiIndication m;
    ASSERT_TRUE(sipDecodeSmdiMwi(b.data(), static_cast<int32_t>(b.size()), m));
    // 64 characters of user, the "@" and 64 of host: neither part runs on into the field after it.
    EXPECT_EQ(m.subscriber, std::string(64, 'z') + "@" + std::string(64, 'z'));
    EXPECT_EQ(m.status, FSN_MWI_STATUS_OFF);
    // The text field runs from 210 up to the endpoint id at 724, so 514 characters is the most it
    // can give.
    EXPECT_EQ(m.bodyText.size(), 724u - 210u);
}

TEST_F(ControlServicesTest, CallForwardChangeAsksTheFeatureStatusServiceForTheLine)
{
    int rc = 0;
    // The pool element is built in place, given its key and then put into the list. The key has to
    // be there first, since the line is found by it afterwards. An unknown number, as at the end
    // of the test, has no such entry and so asks nothing.
    cSipLineApp* line = cSipShmData::getNewLineApp("3205", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3205");
    cSipShmData::insertLineAppList(line, rc);
    std::vector<unsigned char> body;
    // Polls until the queue holds no more requests. One left by an earlier test would otherwise be
    // taken for the answer to the change below.
    while (fsnRequest(body, 0))
    {
    }
    unsigned char chg[sSipCfwdIndicationChg::SIZE] = {};
    std::strcpy(reinterpret_cast<char*>(chg), "3205");
    std::strcpy(reinterpret_cast<char*>(chg + 16), "192.0.2.80");
    dispatch(SIPQ_CFWD_INDICATION_CHG, chg, sizeof chg);
    ASSERT_TRUE(fsnRequest(body, 5000));
    // The request has a fixed size: the number at 0, two integers at 16 and 20, and zeros to the
    // end.
    ASSERT_EQ(body.size(), 164u);
    EXPECT_STREQ(reinterpret_cast<const char*>(body.data()), "3205");
    int32_t sid = 0;
    int32_t kind = 0;
    std::memcpy(&sid, body.data() + 16, 4);
    std::memcpy(&kind, body.data() + 20, 4);
    // The same value the service's answers carry in their service field when they set a line's
    // forwarding state; an answer with another value there leaves the line as it is.
    EXPECT_EQ(sid, 12);
    EXPECT_EQ(kind, 2);
    // Shows that the unused rest is cleared before sending, so no leftover memory goes out with
    // the request.
    EXPECT_TRUE(std::all_of(body.begin() + 24, body.end(), [](unsigned char c) { return c == 0; }));

    // A long DN is cut to 15 characters; an unknown line asks nothing.
    EXPECT_FALSE(sipConstructAndSendSvcReqToFSN("1234567890123456789", 156));
    // The call above returns false although its request arrives, so false goes with a request that
    // was sent. The number field is 16 bytes wide, which leaves room for 15 characters and the
    // closing zero.
    ASSERT_TRUE(fsnRequest(body, 5000));
    EXPECT_STREQ(reinterpret_cast<const char*>(body.data()), "123456789012345");
    // The rest of the block, with the host, is reused; the new number is as long as the old one
    // and replaces it fully.
    std::strcpy(reinterpret_cast<char*>(chg), "3299");
    dispatch(SIPQ_CFWD_INDICATION_CHG, chg, sizeof chg);
    // Nothing is expected here, so the wait is kept short; it is the full time this check costs in
    // a good run.
    EXPECT_FALSE(fsnRequest(body, 200));
}

// One line holds three calls, and the cases run against it in order, each starting with what the
// one before has left. The counts therefore go 3, 3, 1, 0 and can't be read or reordered one by
// one.
TEST_F(ControlServicesTest, StaleCallsOfAReRegisteringPhoneLeaveItsLine)
{
    int rc = 0;
    cSipLineApp* line = cSipShmData::getNewLineApp("3305", rc);
    ASSERT_NE(line, nullptr);
    ::new (line) cSipLineApp();
    line->setKey("3305");
    cSipShmData::insertLineAppList(line, rc);
    // Two calls held by the phone at 192.0.2.90:5060, one by another phone;
    // the first has its keyset line-call record.
    ASSERT_TRUE(line->addCall("a@ks", "192.0.2.90", 5060));
    ASSERT_TRUE(line->addCall("b@ks", "192.0.2.90", 5060));
    ASSERT_TRUE(line->addCall("c@ks", "192.0.2.91", 5060));
    // Just call "a@ks" gets a record here. The release must cope with calls that have none, as
    // "b@ks" goes in the same step.
    cSipKeysetLineCall* lc = cSipShmData::getNewKeysetLine(rc);
    ASSERT_NE(lc, nullptr);
    ::new (lc) cSipKeysetLineCall();
    lc->setKey("a@ks");
    cSipShmData::insertKeysetLineCallList(lc, rc);
    ASSERT_EQ(rc, 0);

    // CSeq 1 of an older phone without authentication is its first
    // REGISTER: what it held is gone.
    struct sCase
    {
        const char* name;
        int32_t cseq;
        bool expiresPresent;
        bool expiresZero;
        int calls;
    };
    // The first two leave the line alone: a refresh with a later CSeq, and one from a port that
    // holds no call. CSeq 1 from the first phone drops its two calls, 3 - 2 = 1. The last comes
    // from the other phone with an expiry of zero and drops the call that is left.
    const sCase cases[] = {
        {"a refresh confirms", 7, false, false, 3},
        {"a refresh of another port touches nothing", 7, false, false, 3},
        {"the first REGISTER releases the phone's calls", 1, false, false, 1},
        {"an un-REGISTER of the other phone releases its call", 9, true, true, 0},
    };
    // Ports and hosts are matched to the cases by position, so a case added or moved above needs
    // the same change in both of these lists.
    const int32_t ports[] = {5060, 5070, 5060, 5060};
    const char* hosts[] = {"192.0.2.90", "192.0.2.90", "192.0.2.90", "192.0.2.91"};
    // The rule for CSeq 1 that the third case depends on is the one for authentication switched
    // off, so the test sets it and doesn't rely on the default.
    sipCmnControl.setAuthEnabled(false);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const sCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // The number is copied without a closing zero and its length is given apart, 4 at offset
        // 164. The host text is at 33, followed further on by port and CSeq as binary integers.
        // Two separate flags tell whether an expiry was given and whether it was zero.
        std::vector<unsigned char> b(sSipStaleCallsReq::SIZE, 0);
        std::memcpy(b.data(), "3305", 4);
        std::strcpy(reinterpret_cast<char*>(b.data() + 33), hosts[i]);
        const int32_t len = 4;
        std::memcpy(b.data() + 164, &len, 4);
        std::memcpy(b.data() + 168, &ports[i], 4);
        std::memcpy(b.data() + 172, &c.cseq, 4);
        b[176] = 1;
        b[177] = 1;
        b[178] = c.expiresPresent ? 1 : 0;
        b[179] = c.expiresZero ? 1 : 0;
        dispatch(SIPQ_RELSTALECALLS_MSG, b.data(), b.size());
        EXPECT_EQ(line->m_callCount, c.calls);
    }
    // The record is looked up by the call's key after the line has dropped the call: releasing a
    // call has to free its record in the keyset table too, or that pool would slowly fill.
    EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("a@ks", rc), nullptr) << "the released call's record is freed";
    EXPECT_TRUE(cSipShmData::lockLineApp()) << "the line table lock was left taken";
    cSipShmData::unlockLineApp();
}

// The connection isn't in the message body: it travels in the record's connection handle, and the
// body just names the device. Byte 0 of the body chooses the form, 0 for a plain endpoint and 1
// for a keyset contact, and with it the length and fields that are expected.
TEST_F(ControlServicesTest, NewConnectionOfADeviceReachesTheProvisioningData)
{
    XdmEndpoint_t ep;
    ep.setUnassigned();
    ep.setName("5401");
    ASSERT_EQ(XdmClient::addEndpoint(ep), 0);
    XdmEndpointContact_t contact;
    contact.setUnassigned();
    contact.setAor("sip:5402@example.net");
    contact.setHost("192.0.2.95");
    contact.setPort(5062);
    ASSERT_EQ(XdmClient::addEndpointContact(contact), 0);

    cConnHdl hdl;
    // Different ids are used for the two updates, 41 and later 42, so a stored value shows which
    // of the messages wrote it.
    hdl.m_connId = 41;
    hdl.m_connPath = 2;
    // Plain endpoint: its user names it.
    std::vector<unsigned char> plain(sSipConnectionIdUpdate::ENDPOINT_SIZE, 0);
    std::strcpy(reinterpret_cast<char*>(plain.data() + 1), "5401");
    dispatch(SIPQ_UPDATE_CONNECTION_ID, plain.data(), plain.size(), hdl);
    XdmEndpoint_t got;
    ASSERT_TRUE(XdmClient::readEndpoint("5401", got));
    EXPECT_EQ(got.getConnHdl(), 41);

    // Keyset contact: address of record, host and port name it.
    std::vector<unsigned char> keyset(sSipConnectionIdUpdate::KEYSET_SIZE, 0);
    keyset[0] = 1;
    std::strcpy(reinterpret_cast<char*>(keyset.data() + 1), "sip:5402@example.net");
    const int32_t port = 5062;
    // The port comes before the host in the keyset form, at 132 and 136. Together with the address
    // of record they must match the contact stored above, since one address may have several
    // contacts.
    std::memcpy(keyset.data() + 132, &port, 4);
    std::strcpy(reinterpret_cast<char*>(keyset.data() + 136), "192.0.2.95");
    hdl.m_connId = 42;
    dispatch(SIPQ_UPDATE_CONNECTION_ID, keyset.data(), keyset.size(), hdl);
    XdmEndpointContact_t gotContact;
    ASSERT_TRUE(XdmClient::readEndpointContact("sip:5402@example.net", "192.0.2.95", 5062, gotContact));
    EXPECT_EQ(gotContact.getConnHdl(), 42);
    EXPECT_EQ(gotContact.getConnPath(), 2);

    // Unknown devices and short blocks change nothing and are refused.
    struct sCase
    {
        const char* name;
        std::vector<unsigned char> body;
        int result;
    };
    // Byte 0 is the form, so index 1 is the first digit of the user: "5401" becomes "9401", which
    // was not provisioned.
    std::vector<unsigned char> unknown = plain;
    unknown[1] = '9';
    // Short blocks are refused with 1 on their length, before the data is looked at; each is one
    // byte under the size of its own form. An empty user has the right length and gets as far as
    // the provisioning data, which calls it a bad record and not an unknown one.
    const sCase cases[] = {
        {"unknown endpoint", unknown, XdmClient::XDM_NOT_FOUND},
        {"short keyset block", std::vector<unsigned char>(keyset.begin(), keyset.end() - 1), 1},
        {"short endpoint block", std::vector<unsigned char>(plain.begin(), plain.end() - 1), 1},
        {"empty user", std::vector<unsigned char>(sSipConnectionIdUpdate::ENDPOINT_SIZE, 0),
         XdmClient::XDM_BAD_RECORD},
    };
    for (const sCase& c : cases)
    {
        auto rec = controlRecord(c.body.data(), c.body.size());
        rec->m_connHdl = hdl;
        EXPECT_EQ(sipControl.sipHandleUpdateConnectionId(rec.get()), c.result) << c.name;
    }
    ASSERT_TRUE(XdmClient::readEndpoint("5401", got));
    // The refused messages all carried connection 42, so 41 proves that none of them reached this
    // endpoint.
    EXPECT_EQ(got.getConnHdl(), 41);
}

// The CSTA-over-SIP and emergency-manager tables: made empty at start with
// 10000 entries each, their use reported to the resource monitor.
TEST(ServiceApplTables, TablesHoldTheirCapacityAndReportTheirUse)
{
    // Both tables live for the whole process and other tests may have used them, so they are
    // emptied before anything is counted.
    ASSERT_EQ(cSipUaCsta::sipUaCstaAppInit(), 0);
    ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);
    for (int i = 0; i < cSipUaCsta::TABLE_SIZE; ++i)
    {
        auto* app = new cSipUaCsta();
        // Each entry takes its key from a running counter, which keeps the keys apart without the
        // test having to make them up.
        app->getNewUaCstaKeyBasedOnCounter();
        ASSERT_EQ(cSipUaCsta::addUaCstaApp(app), 0) << i;
    }
    // Full of fresh entries: the next one is refused.
    auto* extra = new cSipUaCsta();
    extra->setKey("none");
    // An entry the table accepts is left to it, while a refused one stays with the caller, which
    // is why this one is deleted here and those of the loop aren't.
    EXPECT_EQ(cSipUaCsta::addUaCstaApp(extra), 1);
    delete extra;
    EXPECT_EQ(cSipResMon::currentUse(SIP_RES_UA_CSTA), cSipUaCsta::TABLE_SIZE);

    struct sCase
    {
        const char* key;
        bool created;
    };
    // A key already in the table and an empty key both give no object, so four calls leave two
    // entries, the number the resource monitor is asked for next.
    for (const sCase& c : {sCase{"esrp-1", true}, sCase{"esrp-2", true}, sCase{"esrp-1", false}, sCase{"", false}})
        EXPECT_EQ(cSipE911MgrAppl::getNewE911MgrApp(c.key) != nullptr, c.created) << c.key;
    EXPECT_EQ(cSipResMon::currentUse(SIP_RES_E911_APPL), 2);
    ASSERT_NE(cSipE911MgrAppl::findE911MgrAppByKey("esrp-2"), nullptr);
    EXPECT_STREQ(cSipE911MgrAppl::findE911MgrAppByKey("esrp-2")->getKey(), "esrp-2");
    EXPECT_TRUE(cSipE911MgrAppl::freeE911MgrAppByKey("esrp-2"));
    EXPECT_FALSE(cSipE911MgrAppl::freeE911MgrAppByKey("esrp-2"));
    // The second free of the same key found nothing and must not be counted: the use falls from 2
    // to 1, not to 0.
    EXPECT_EQ(cSipResMon::currentUse(SIP_RES_E911_APPL), 1);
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
    // Both parts are cut to nine characters, the number after it has been turned into text:
    // 1234567890 becomes 123456789. A minus sign takes up one of the nine. Exchanges whose ids
    // agree in the first nine characters and in the code therefore share one key, as the second
    // and third rows show.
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
    // A buffer of 20 holds 19 characters and the closing zero: 12 for "RemoteCpuId=", 5 for the id
    // and 2 more. The key is cut there and nothing is written past the end.
    EXPECT_STREQ(small, "RemoteCpuId=CPU42-R");
}

namespace
{
// A call-engine information message of a network call pickup.
std::vector<unsigned char> nwCpuMessage(int32_t type, int32_t infoType, const char* remoteId, int32_t code,
                                        int32_t destIndex = 0)
{
    // Builds the message in place over a zeroed buffer of the fixed length. The exchange is
    // identified by remote id and code. The context index matters for an answer, which uses it to
    // find the context that is waiting; a request has none to name and leaves it 0.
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

TEST_F(ControlServicesTest, NetworkPickupExchangeKeepsOneContextUntilItsAnswer)
{
    // The queues are local, and the global pointer refers to them for as long as the test runs.
    // Two of them are used so that the choice of a thread for the exchange can be seen.
    cQuvThrQueue queues[2];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 2;
    // Takes the next record from whichever queue has one and tells its message type. The record
    // then belongs to the caller, who deletes it after running it; null means both queues are
    // empty.
    auto takeQueued = [&](uint32_t& id) -> sip_msg_struct_t* {
        for (cQuvThrQueue& q : queues)
            if (q.getQueueLength() > 0)
            {
                quv_msg_block_t* b = q.RecvMsg();
                id = b->m_msgType;
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                // The data pointer is cleared first because the call below frees the block
                // together with the record it points to, and the record is still needed.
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
    // Copied as text, because the context is freed when the answer arrives and its Call-ID is
    // looked up once more after that.
    const std::string callId = ctx->getCallId();
    const int64_t thread = ctx->getThreadId();
    EXPECT_TRUE(thread == 0 || thread == 1);
    // Its thread takes the exchange over: the key now finds the context.
    EXPECT_EQ(sipControl.dispatchQueueMessage(static_cast<int>(thread), id, rec), 0);
    delete rec;
    int rc = 0;
    // The id "CPU42-remote" is in the key with its first nine characters, "CPU42-rem". The record
    // is found under this exchange key while its own key is the Call-ID, so it can be reached both
    // ways.
    cSipQsigAppl* appl = cSipShmData::findSipNwCpuByKey("RemoteCpuId=CPU42-rem-RemoteAccessCode=77", rc);
    ASSERT_NE(appl, nullptr);
    EXPECT_EQ(std::string(appl->getKey()), callId);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_QSIG);
    // A pickup connection's record starts as such: its call type, its call,
    // the library's record in interworking mode.
    EXPECT_EQ(appl->m_callType, cSipQsigAppl::eQsigCallNwCpu);
    EXPECT_EQ(appl->sipGetQsigContext(), ctx);
    EXPECT_NE(appl->m_facadeData.m_flags & sQsigFacadeData::FLAG_INTERWORKING, 0u);

    // A later request of the exchange reaches the same context and thread,
    // a context of another kind is corrected to QSIG; another exchange
    // gets a context of its own.
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    // Asked directly and not through the queue, to see which context is chosen. The context was
    // just marked as a basic call, so this also checks that the lookup puts the kind right.
    cSipContext* again = nullptr;
    ASSERT_EQ(contextNWCpuGet(msg, again), 0);
    EXPECT_EQ(again, ctx);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_QSIG);
    // The code differs by one and the id is the same, which is enough for a different key and so a
    // separate exchange.
    auto other = nwCpuMessage(UCE_MSGTYPE_INFO_REQUEST, SIP_NWCPU_REQUEST_INFO, "CPU42-remote", 78);
    VytComMsg_t otherMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(other.size()), other.data()};
    cSipContext* second = nullptr;
    ASSERT_EQ(contextNWCpuGet(otherMsg, second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, ctx);
    // No thread took this second exchange over and no answer will come for it, so its context is
    // freed by hand.
    cSipShmData::freeContextByIndex(second->getIndex(), false, 0);

    // The answer ends the exchange on the context's thread.
    auto answer = nwCpuMessage(UCE_MSGTYPE_INFO_RESPONSE, SIP_NWCPU_RESPONSE_INFO, "CPU42-remote", 77,
                               ctx->getIndex());
    VytComMsg_t answerMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                          static_cast<int32_t>(answer.size()), answer.data()};
    ASSERT_EQ(sipControl.processSrsUceMsgtype(answerMsg), 0);
    rec = takeQueued(id);
    ASSERT_NE(rec, nullptr);
    // The answer is queued with a type of its own and with the same context, and it is then run on
    // the thread that context belongs to.
    EXPECT_EQ(id, static_cast<uint32_t>(SIPQ_CPU_RESP_MSG));
    EXPECT_EQ(rec->pSipCtx, ctx);
    EXPECT_EQ(sipControl.dispatchQueueMessage(static_cast<int>(thread), id, rec), 0);
    delete rec;
    // The exchange key has to go along with the context. Were it left, the next request for this
    // id and code would find a record whose context has been freed.
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("RemoteCpuId=CPU42-rem-RemoteAccessCode=77", rc), nullptr);
    EXPECT_EQ(cSipShmData::findContextByCallId(callId, rc, false), nullptr);
    // The queues end with this function, so the global pointer is cleared before it returns.
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

namespace
{
std::string subscribe(const std::string& fromUser, const std::string& package, int n)
{
    // The number goes into the branch, the From tag and the Call-ID, so each request opens a new
    // transaction and dialog and isn't taken for a repeat of the one before. An empty package
    // leaves the Event header out altogether, which is a different case from an unknown name.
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
    // Connects the event packages with their handlers for this test; the resolver is removed again
    // at the end.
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
    // The checks come in order, and the users are chosen to pass those before the one under test.
    // "ABC" and "12ab" consist of hex digits with letters among them and are refused for that;
    // "john" has letters outside that range and gets as far as the package, as do plain digits.
    // The emergency rows differ in the endpoint id and the answer-everyone setting: an unknown
    // endpoint is met with silence unless that setting is on.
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
        {"group pickup without its application", "2001", "dialog", 0, false, "503",
         "Unable to create the CpuGroup application"},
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
        // Set on the record by hand, as the request didn't pass the step that identifies its
        // sender. 0 is an endpoint that isn't known.
        rec->epId = c.epId;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        std::vector<sSent> answers;
        // A provisional 100 may come before the final answer and is left out, so the count of one
        // below is about the final response.
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0)
                answers.push_back(s);
        if (c.status[0] == '\0')
        {
            // The text after the check is evaluated just when the check fails, and then the list
            // has a first element, so front() isn't called on an empty list.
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
            // The header has to start with warning code 399 and carry the text in quotes.
            // Searching for it with the quotes makes sure the whole text matches and not merely a
            // part of a longer one.
            EXPECT_EQ(warning.compare(0, 4, "399 "), 0) << warning;
            EXPECT_NE(warning.find(std::string("\"") + c.warning + "\""), std::string::npos) << warning;
        }
    }
    sipCmnControl.m_authResponseEveryone = false;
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
    // Each mode knows its own set of names: the "nena-" ones give 0 outside their mode, as "EES-"
    // ones would in the other, and mode 0 knows neither. Names are compared with their case, so
    // "NENA-" isn't found. 0 is the result for a package that isn't known.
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
                            const std::string& body, int n)
{
    // The event line is passed as a complete header with its line break, or as "" to leave it out,
    // so a case can spell it as it likes. Content-Length is computed from the body, which keeps
    // the message well-formed for the long one too.
    return "NOTIFY sip:" + toUser + "@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.9:5060;branch=z9hG4bKvm" + std::to_string(n) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:" + fromUser + "@192.0.2.9>;tag=vm" + std::to_string(n) + "\r\n"
           "To: <sip:" + toUser + "@192.0.2.10>\r\n"
           "Call-ID: vm" + std::to_string(n) + "@192.0.2.9\r\n"
           "CSeq: 1 NOTIFY\r\n" + eventLine +
           "Content-Type: application/simple-message-summary\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string elementText(const std::vector<unsigned char>& b, std::size_t at)
{
    // Reads up to the first zero, so it fits fields whose text is closed within the message. The
    // offset isn't checked against the size; the tests compare the size first.
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

int32_t wordOf(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    // Copied and not read through a cast pointer, since the bytes of the vector needn't be aligned
    // for an integer at each offset used.
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
} // namespace

// A voice-mail system's NOTIFY outside any dialog is answered at once and
// passed on to the SMDI manager, which this process plays for the test.
TEST_F(ControlServicesTest, VoiceMailNotifyIsAnsweredAndPassedToTheSmdiManager)
{
    // The registration is given up and taken anew under the SMDI manager's name. The transport
    // alias is changed with it, so the SIP answers still arrive in this process along with the
    // manager's requests.
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", SIP_SMDI_ALIAS, 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    sipCmnControl.setTtudAlias(0, SIP_SMDI_ALIAS);
    auto mwiRequest = [](std::vector<unsigned char>& out, int timeoutMs) {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        // Filtering by type leaves the SIP answer in the queue, where takeSent() finds it after
        // this request has been read.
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
    };
    // Being answered and being passed on are separate: the last case is answered with 200 but goes
    // no further. Its line of 600 characters can't fit the summary field, which has 512 bytes
    // between 200 and the integer at 712. A package other than message-summary, or none, is
    // answered with 489. The package name is compared without regard to case.
    const sCase cases[] = {
        {"messages waiting for a number", "5077", "+49(30)-123", "Event: message-summary\r\n",
         "Messages-Waiting: yes\r\nVoice-Message: 2/8 (0/2)\r\n", "200", true},
        {"package name in another case, a named mailbox", "alice", "vm", "Event: Message-Summary\r\n",
         "Messages-Waiting: no\r\n", "200", true},
        {"another package", "5077", "vm", "Event: presence\r\n", "", "489", false},
        {"no Event header", "5077", "vm", "", "", "489", false},
        {"summary lines too long", "5077", "vm", "Event: message-summary\r\n",
         "Messages-Waiting: yes\r\n" + std::string(600, 'x') + "\r\n", "200", false},
    };
    std::vector<std::vector<unsigned char>> requests;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rec = record(voiceMailNotify(c.toUser, c.fromUser, c.eventLine, c.body, ++n));
        sipProcessNonDialogNotifyRequest(rec.get());
        // The request is taken first: reading the answers drains the queue.
        std::vector<unsigned char> mwi;
        // A request that should come is given plenty of time; where none should come the full wait
        // is spent, so it is short.
        EXPECT_EQ(mwiRequest(mwi, c.passedOn ? 5000 : 100), c.passedOn);
        if (c.passedOn)
            requests.push_back(mwi);
        std::vector<sSent> answers;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
                answers.push_back(s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
        // The NOTIFY's own Via and From name the voice-mail host, so this shows that the address
        // the record was received from decides.
        EXPECT_EQ(answers[0].host, "192.0.2.50") << "the answer goes where the NOTIFY came from";
        // Checked for each case: even the answer that refuses another package names
        // message-summary here.
        EXPECT_EQ(headerOf(answers[0].text, "Event"), "message-summary") << answers[0].text;
        EXPECT_EQ(headerOf(answers[0].text, "Subscription-State"), "active") << answers[0].text;
        EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 NOTIFY");
    }
    ASSERT_EQ(requests.size(), 2u);
    const std::vector<unsigned char>& a = requests[0];
    ASSERT_EQ(a.size(), 1420u);
    // The first integer tells the form of the mailbox: 1 for the number 5077 here, 4 for the name
    // "alice" below, which brings its host along at offset 68.
    EXPECT_EQ(wordOf(a, 0), 1);
    EXPECT_EQ(elementText(a, 4), "5077");
    // The "Messages-Waiting" line isn't part of the passed text. Its yes or no is carried as an
    // integer at 916 instead, 2 here and 1 for the "no" of the second request.
    EXPECT_EQ(elementText(a, 200), "Voice-Message: 2/8 (0/2)\r\n");
    EXPECT_EQ(wordOf(a, 712), 1) << "a number with a plus is the voice-mail system's";
    // The plus, the brackets and the hyphen are removed from "+49(30)-123", which leaves the
    // digits.
    EXPECT_EQ(elementText(a, 716), "4930123");
    EXPECT_EQ(wordOf(a, 748), 1);
    EXPECT_EQ(wordOf(a, 752), 4);
    EXPECT_EQ(wordOf(a, 916), 2);
    EXPECT_EQ(wordOf(a, 920), 0);
    // The party blocks are laid out as in the indication built for the message-waiting test, but
    // start four bytes earlier, at 928 and 1168. A number is again held 6 bytes into its block.
    EXPECT_EQ(elementText(a, 928 + 6), "5077");
    EXPECT_EQ(elementText(a, 1168 + 6), "4930123");
    const std::vector<unsigned char>& b = requests[1];
    EXPECT_EQ(wordOf(b, 0), 4);
    EXPECT_EQ(elementText(b, 4), "alice");
    EXPECT_EQ(elementText(b, 68), "192.0.2.10");
    EXPECT_EQ(b[928 + 2], 1) << "the original called party is a URI";
    // A party that is a URI has the flag at +2 set and its text at +111, without the scheme: user
    // and host joined by "@".
    EXPECT_EQ(elementText(b, 928 + 111), "alice@192.0.2.10");
    EXPECT_EQ(wordOf(b, 916), 1);
    // The sender's form uses the same values as the mailbox's: 4 for the name "vm", where the
    // first request has 1 for a number.
    EXPECT_EQ(wordOf(b, 712), 4);
    EXPECT_EQ(elementText(b, 716), "vm");

    // Goes back to the common name for the tests that follow. The transport alias needs no such
    // step, as SetUp sets it for each test.
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", kSelf, 1);
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
}

namespace
{
// A feature-status service answer to a request for the DN.
std::vector<unsigned char> fsnServiceAnswer(const char* dn, int32_t nackOrSuc, int32_t svcId, int32_t cfwData)
{
    // An answer with the outcome at 148, the service at 152 and the forwarding value at 156. The
    // number starts at 4 and is cut to 15 characters, so the zero fill ends it.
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
    // The status answer has the same size and keeps the number at 4, but the rest is laid out
    // differently. The device to notify is a block at 28 with host, port at +68 and connection at
    // +76. Offset 156 holds a forwarding value in both layouts, so the message type has to tell
    // them apart.
    std::vector<unsigned char> b(200, 0);
    std::strncpy(reinterpret_cast<char*>(b.data() + 4), dn, 15);
    std::memcpy(b.data() + 24, &mwi, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + 28), host, 64);
    std::memcpy(b.data() + 28 + 68, &port, 4);
    // Minus one says the device has no connection to reuse, where a 0 left by the fill could be
    // read as a connection id.
    const int32_t noConnection = -1;
    std::memcpy(b.data() + 28 + 76, &noConnection, 4);
    std::memcpy(b.data() + 156, &cfu, 4);
    return b;
}
} // namespace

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
    cQuvThrQueue queues[2];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 2;
    // Through the main thread to the DN's thread, and run there.
    auto run = [&](int32_t type, std::vector<unsigned char> body) {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        // The thread is the hash of the number modulo the two queues. Keeping one number on one
        // thread means its answers are handled in order and its line isn't changed from two
        // threads.
        const int expected = static_cast<int>(ulSipMapString("3405") % 2u);
        int runs = 0;
        for (int q = 0; q < 2; ++q)
            while (queues[q].getQueueLength() > 0)
            {
                quv_msg_block_t* b = queues[q].RecvMsg();
                EXPECT_EQ(q, expected) << "every answer of the DN on its thread";
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                // Detaches the record before the block is freed, as it is run after that.
                b->m_data = nullptr;
                sipFreeMsgBlockAndStruct(b);
                if (sipControl.dispatchQueueMessage(q, static_cast<uint32_t>(type), rec) == 0)
                    delete rec;
                ++runs;
            }
        // The count tells whether the main thread passed the message on at all: 1 for an answer
        // that has a number, 0 for one that was dropped.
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
    // The line keeps its state from case to case. The refused answer leaves it unknown; outcome 2
    // with service 12 makes it known and active; an answer for another service has value 0 but
    // must not switch it off; the last one does switch it off and leaves it known.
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
        EXPECT_EQ(line->m_cfwActive, c.active);
    }
    takeSent();
    // Status answer: forwarding on, messages waiting at the device.
    EXPECT_EQ(run(SRS_FSN_RESPONSE, fsnStatusAnswer("3405", FSN_MWI_STATUS_ON, 2, "192.0.2.88", 5066)), 1);
    // The case before left forwarding off, so this change comes from the status answer alone.
    EXPECT_TRUE(line->m_cfwActive);
    std::vector<sSent> sent = notifies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.88");
    EXPECT_EQ(sent[0].port, 5066);
    EXPECT_EQ(bodyOf(sent[0].text), "Messages-Waiting: yes\r\n");
    EXPECT_NE(headerOf(sent[0].text, "To").find("sip:3405@192.0.2.88"), std::string::npos) << sent[0].text;
    // No status to tell: the line stays, nothing is sent; an answer without
    // a DN never reaches a thread.
    EXPECT_EQ(run(SRS_FSN_RESPONSE, fsnStatusAnswer("3405", 0, 0, "192.0.2.88", 5066)), 1);
    // A forwarding value of 0 in a status answer means nothing was said about it, so the line
    // stays active. That differs from the service answer above, where 0 switched it off.
    EXPECT_TRUE(line->m_cfwActive);
    EXPECT_TRUE(notifies().empty());
    // Four bytes end before the number begins, so no thread can be chosen and the message isn't
    // queued.
    EXPECT_EQ(run(SRS_FSN_RESPONSE, std::vector<unsigned char>(4, 0)), 0);
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

namespace
{
// A received platform message with its own copy of the data, so it stays valid after the
// platform's buffer has been freed.
struct sPlatformMsg
{
    int32_t type = 0;
    std::vector<unsigned char> body;
};

bool receiveAny(sPlatformMsg& out, int timeoutMs, int32_t type = 0)
{
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    // Messages of other types stay queued. The upgrade test depends on this, because inter-node
    // messages and acknowledgements share one queue and are read apart from each other.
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
    // Result and transaction are written once the message has been decoded. On a timeout or a
    // damaged message they keep their old values, so the caller has to look at the return value
    // first.
    result = ack.getAck();
    transId = ack.getTransactionId();
    return ack.getMsgId() == ASWO_ACK_MSG_ID;
}

void aswoCommand(int32_t id, int32_t transId)
{
    AswoCmdMsg cmd;
    cmd.setMsgId(id);
    cmd.setTransactionId(transId);
    // The encoded command is on the stack and handed to the dispatcher directly, as the main
    // thread would after receiving it. The dispatcher's own result isn't used: the tests judge a
    // command by the acknowledgement it brings.
    unsigned char body[AswoCmdMsg::BODY_SIZE];
    cmd.encode(body, sizeof body);
    VytComMsg_t msg{ASWO_MSG_COMMAND, 16, sizeof body, body};
    VytComMsgInfo_t info{};
    int result = 0;
    sipControl.dispatchVytMsg(msg, info, result);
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
    // This process becomes the switch-over manager, so acknowledgements come here. The peer is
    // told this name as well, which is how the messages it echoes find their way back to the test.
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", ASWO_MGR_ALIAS, 1);
    ::setenv("VYT_NODE_ID", "1", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    // The child replaces itself with the peer program straight away, and leaves with _exit() if
    // that fails, so it never runs on into the test code or the parent's cleanup.
    const pid_t peer = ::fork();
    if (peer == 0)
    {
        // The peer goes with the test, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::setenv("VYT_LOGICAL_NAME", "smucom1", 1);
        ::execl(VYT_TEST_PEER, VYT_TEST_PEER, "echo", "smucom1", ASWO_MGR_ALIAS, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(peer, 0);
    sPlatformMsg hello;
    // The peer reports once it is up. Without this wait the first messages of the run could be
    // sent before anyone has registered under its name.
    ASSERT_TRUE(receiveAny(hello, 10000, 1)) << "no hello from the upgrade messaging peer";
    // Rewriting the configuration file switches the data-synchronisation mode on for the first
    // run; it is emptied before the second to switch it off.
    std::ofstream(s_dir + "/config") << OP_MODE_KEY_DATA_SYNC << " = VytTrue\n";

    // Calls of the range in their states: two are handed over.
    struct sCall
    {
        const char* callId;
        int32_t state;
        bool handedOver;
    };
    // Two calls are in states that can be handed over and two are close to them but aren't: one
    // with a state just below the second, the other with the low part set.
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
    // Reads the echoed messages until the one that asks for an acknowledgement, which is sent
    // last. A timeout ends the loop too, and the check after it tells the two apart.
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
    // The calls arrive in the order in which their contexts were made. The data is searched for
    // the Call-ID, since it carries more of the call than that.
    EXPECT_NE(handedOver[0].find("est@up"), std::string::npos);
    EXPECT_NE(handedOver[1].find("term@up"), std::string::npos);
    ASSERT_TRUE(aswoAck(result, transId, 5000));
    EXPECT_EQ(result, ASWO_EXECUTED);
    EXPECT_EQ(transId, 42);
    // The run is over with its acknowledgement: its object is gone and the flag is down, so the
    // next command can start a new one.
    EXPECT_EQ(sipControl.m_splitNodeUpgrade, nullptr);
    EXPECT_FALSE(sipControl.m_splitNodeUpgradeActive);

    // Out of the data-synchronisation mode nothing is handed over, and the
    // run still completes.
    std::ofstream(s_dir + "/config") << "";
    aswoCommand(ASWO_CMD_CONFIG_STANDBY, 43);
    // The first message to arrive is already the final one, although the contexts of the two
    // transferable calls still exist.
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
        // A waiting run is put in place by hand, with a transaction of its own: 51, 50 and 57. An
        // acknowledgement left from another round would so be noticed. The response handler takes
        // the run down, which is checked at the end of each round.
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
        // Response 1 is success and 0 a lost connection; 7 stands for a value that is neither and
        // is reported as a failure.
        EXPECT_EQ(result, r.ack) << r.resp;
        EXPECT_EQ(transId, 50 + r.resp);
        EXPECT_EQ(sipControl.m_splitNodeUpgrade, nullptr);
    }
    // A response or a timer without a run changes nothing.
    sipHandleSplitNodeTimer();
    // The timer ran with no run in place, so no acknowledgement may turn up within the wait.
    EXPECT_FALSE(aswoAck(result, transId, 100));

    for (cSipContext* ctx : contexts)
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    // The peer leaves on this message, and the wait below then collects it. It is sent before the
    // registration is given up, as the process needs that to send.
    VytComMsg_t quit{99, VYT_COM_MSG_VERSION, 0, nullptr};
    VytComSendMessage("smucom1", &quit, 2);
    ::waitpid(peer, nullptr, 0);
    VytComUnregister();
    ::setenv("VYT_LOGICAL_NAME", kSelf, 1);
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
}

TEST(SplitNodeUpgrade, TransferableStates)
{
    struct sCase
    {
        int32_t state;
        bool transferable;
    };
    // The state must match exactly and a range won't do: 0x2300 lies between two transferable
    // states but isn't one, and 0x1801 differs from 0x1800 in its low part alone.
    for (const sCase& c : {sCase{0x1800, true}, sCase{0x1C00, true}, sCase{0x2000, true}, sCase{0x2400, true},
                           sCase{0x2300, false}, sCase{0x1801, false}, sCase{0x2800, false}, sCase{0x0C00, false}})
        EXPECT_EQ(cSipSplitNodeUpgrade::isTransferableState(c.state), c.transferable) << std::hex << c.state;
}
