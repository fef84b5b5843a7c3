// The client SUBSCRIBEs of the emergency state client applications and
// what their failures do: the builder fills a new dialog and subscription
// from the translation data and sends through the real dialog and
// transaction layers (the test process is the transport dispatcher, so the
// request arrives here as sent); the package handlers act on the
// application's subscriptions and write the emergency data.
#include "DalDb.h"
#include "E911Dal.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscribeNotifyBuilder.h"
#include "sipSubscribeNotifyHandlerElementState.h"
#include "sipSubscribeNotifyHandlerQueueState.h"
#include "sipSubscribeNotifyHandlerServiceState.h"
#include "sipSubscription.h"
#include "sipTrace.h"
#include "sipTxTestFixture.h"
#include "uagateServiceTestSupport.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;

// Without a line end in the text, find gives npos and the whole text is returned, so a truncated
// message shows up in full in a failed comparison.
std::string startLine(const std::string& text)
{
    return text.substr(0, text.find("\r\n"));
}

// The host name the process read at start (not this machine's): the user
// part of the node's local URI.
constexpr const char* kCoreHostName = "esnode-a";
// SetUp writes the same constant into sipControl.m_myHostName, so the URIs the builder forms and
// the expected ones built from this function agree on every machine.
std::string hostName()
{
    return kCoreHostName;
}

// Elements of the translation data: an element, an element reached through
// its associated proxy, and the proxy.
constexpr uint32_t kElement = 501;
constexpr uint32_t kBehindProxy = 502;
constexpr uint32_t kProxy = 503;

// The translation data and shared memory are made once for the suite, so the cases share them.
// Each case is therefore checked for leaks: SetUp records how many dialogs, subscriptions and
// applications are in use, and TearDown removes what the case left in the applications and expects
// the same three counts. A dialog that was never bound to a subscription is not reached by that
// clean-up, so the case must terminate it itself.
class SubscribeBuilderTest : public txtest::TxFixture
{
protected:
    static void SetUpTestSuite()
    {
        TxFixture::SetUpTestSuite();
        // The directory must be known before the two database paths are formed from it, and both
        // paths are set before the first element is provisioned.
        s_dir = vyttest::makeTempDirForProcess("uagatesnb-");
        DAL::dalSetDbPath(s_dir + "/node.db");
        XLA::xlaSetDbPath(s_dir + "/xla.db");
        provisionElement(kElement, 0, "192.0.2.80", 5070, "sip:esrp1@192.0.2.80:5070;transport=udp");
        provisionElement(kProxy, 0, "192.0.2.90", 5080, "sip:proxy@192.0.2.90:5080;transport=udp");
        provisionElement(kBehindProxy, kProxy, "192.0.2.85", 5090, "sip:esrp2@192.0.2.85:5090;transport=udp");
        sSipShmConfig c = svctest::baseShmConfig();
        c.dialogs = 24;
        c.subscriptions = 16;
        c.subscribeNotifyAppl = 8;
        // A fatal assertion inside createShm returns only from that function. The wrapper carries
        // the failure up, so the set-up does not go on without shared memory.
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
    }

    // Writes the endpoint record first and then its contact, both under the same id. An associated
    // id of 0 means the element is reached directly, as for kElement and kProxy.
    static void provisionElement(uint32_t epId, uint32_t associated, const char* host, uint16_t port,
                                 const char* contactUri)
    {
        XLA::Endpoint ep;
        ep.m_epId = static_cast<int32_t>(epId);
        ep.m_data.m_associatedEpId = static_cast<int32_t>(associated);
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact contact;
        contact.m_bindingId = static_cast<int32_t>(epId);
        // One byte less than the array is copied, so the last byte is not written here. The short
        // hosts used in this suite are padded with zeros by strncpy and so end correctly.
        std::strncpy(contact.m_host, host, sizeof contact.m_host - 1);
        contact.m_port = port;
        std::strncpy(contact.m_contactUri, contactUri, sizeof contact.m_contactUri - 1);
        ASSERT_EQ(XLA::xlaProvisionContact(static_cast<int32_t>(epId), contact), 0);
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        // The copy must be taken before the cluster flag and host name below are changed, because
        // TearDown puts it back for the next case.
        m_savedControl = sipControl;
        sipCmnControl.setE911Mode(E911_ESRP_1);
        activeProcess = true;
        sipControl.m_cluster = false;
        sipControl.m_myHostName = kCoreHostName;
        // Counted last, so that whatever the base fixture has already allocated belongs to the
        // baseline and is not reported as left over.
        m_start = inUse();
    }
    void TearDown() override
    {
        // Whatever a case left: its subscriptions and applications.
        for (int kind : {3, 4, 6})
        {
            int rc = 0;
            cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(kind, rc, 0);
            if (app == nullptr)
                continue;
            // The loop takes the first entry until none is left, so each call must unlink the
            // entry from the list it is given. The application is read again after each removal
            // and may be freed only after the loop.
            while (app->m_subscriptionList.count() > 0)
                cSubscription::removeSubscription(app->m_subscriptionList.first(), &app->m_subscriptionList);
            cSipShmData::freeSubscribeNotifyApplByKey(app->getKey());
        }
        // Compared before the base fixture is torn down, while the pools still exist. It is an
        // EXPECT so that a leak does not keep the saved control data from being restored.
        EXPECT_EQ(inUse(), m_start);
        sipControl = m_savedControl;
        TxFixture::TearDown();
    }

    // A pool's use is its capacity less its free entries: 16 subscriptions with 15 free give 1.
    // The order is dialogs, subscriptions, applications, so the position of a difference in a
    // failed comparison tells which pool leaked.
    static std::vector<int> inUse()
    {
        auto used = [](auto& pool) { return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree; };
        return {used(pSipDynShmData->m_dialog->pool()), used(*pSipDynShmData->m_subscription),
                used(pSipDynShmData->m_subscribeNotify->pool())};
    }

    // Takes everything captured so far and keeps only the requests of one method; the other
    // messages are dropped and cannot be asked for later. The space after the method is compared
    // too, so a longer method name that begins the same way does not match.
    std::vector<sSent> requests(const std::string& method)
    {
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, method.size() + 1, method + " ") == 0)
                out.push_back(s);
        return out;
    }

    // Reuses the application of this kind if there is one, otherwise makes it with the same index
    // 0 that TearDown looks up. The result can be null, so the callers assert on it before use.
    static cSipSubscribeNotifyAppl* clientApp(int kind)
    {
        int rc = 0;
        cSipSubscribeNotifyAppl* app = cSipShmData::findSubscribeNotifyApplByKey(kind, rc, 0);
        return app != nullptr ? app : getNewSubscribeNotifyAppl(kind, 0, "");
    }

    // A new client subscription through the builder's steps, as the
    // application makes one; its dialog bound.
    static cSubscription* subscribe(cSipSubscribeNotifyAppl* app, int kind, uint32_t epId, const std::string& epName,
                                    const std::string& host, uint16_t port, const std::string& name, int duration,
                                    std::string extra = "")
    {
        SubscribeNotifyBuilder b(app, kind);
        b.setSubscribeNotifyBuilderParameters(cSipSubscribeNotifyAppl::clientEventName(kind), duration,
                                              cSipSubscribeNotifyAppl::clientAcceptType(kind), epName, host, port,
                                              "udp", epId, name, extra);
        // The helper is for new subscriptions only. A match here would mean that the case already
        // holds one for the same element and name.
        EXPECT_EQ(b.findSubInSubscribeNotifyApplList(), nullptr);
        b.evaluateRouteHeaders();
        cSipDialogBase* dialog = b.createDialog();
        if (dialog == nullptr)
            return nullptr;
        b.pushParametersInDialog(dialog);
        cSubscription* sub = b.createSubscription();
        if (sub == nullptr)
        {
            // No subscription owns the dialog yet, so it has to be ended here; otherwise it would
            // stay in use and TearDown would count it as a leak.
            dialog->terminate(nullptr);
            return nullptr;
        }
        // The subscription takes the dialog before the request goes out. From here on the dialog
        // is cleaned up with its subscription, and the cases no longer terminate it themselves.
        sub->setDialog(dialog);
        EXPECT_EQ(b.createMidDialogData("SUBSCRIBE", dialog), 1);
        return sub;
    }

    // Reads the stored entry for an element, package and service name. The status is preset to
    // -99, a value no case expects, so a read that returned 0 without filling the entry would not
    // pass for a real status.
    static E911DAL::cFeSubscriptionEntry feEntry(uint32_t epId, int32_t package, const std::string& service = "")
    {
        E911DAL::cFeSubscriptionEntry e;
        e.set_epid(epId);
        e.set_eventPackage(package);
        e.set_serviceName(service);
        e.set_subscriptionStatus(-99);
        EXPECT_EQ(E911DAL::cFeSubscriptionModifier::getFeSubscription(e), 0) << epId << " " << package;
        return e;
    }

    // Length 3, maximum 9 and state 1 differ from everything the failure handling writes (lengths
    // 0 or -1, states 6 or 7). A case can therefore tell a queue that was written from one that
    // was left alone.
    static void provisionQueue(int32_t id, const std::string& uri)
    {
        E911DAL::cEsrpQueueEntry q;
        q.setEsrpQueueId(id);
        q.setEsrpQueueUri(uri);
        q.setEsrpMaxLength(9);
        q.setEsrpQueueLength(3);
        q.setEsrpFinalQueueState(1);
        q.setQueueMaintFEendpoint(kElement);
        q.setClientSub(true);
        ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(q), 0);
    }

    // Only the URI is set as the key; the remaining fields come from the stored row.
    static E911DAL::cEsrpQueueEntry queue(const std::string& uri)
    {
        E911DAL::cEsrpQueueEntry q;
        q.setEsrpQueueUri(uri);
        EXPECT_EQ(E911DAL::cEsrpQueueModifier::getEsrpQueue(q), 0) << uri;
        return q;
    }

    static inline std::string s_dir;
    cSipControl m_savedControl;
    std::vector<int> m_start;
};
} // namespace

TEST_F(SubscribeBuilderTest, ElementStateSubscriptionAndItsRefresh)
{
    cSipSubscribeNotifyAppl* app = clientApp(3);
    ASSERT_NE(app, nullptr);
    // The steps follow the order a caller has to keep: set the parameters, look for an existing
    // subscription, work out the route, create and fill the dialog, create the subscription, bind
    // the dialog, send.
    SubscribeNotifyBuilder b(app, 3);
    std::string extra = "X-Extra: 1\r\n";
    b.setSubscribeNotifyBuilderParameters("EES-ElementState", 3600, "application/EmergencyCallData.ElementState+xml",
                                          "esrp1", "192.0.2.80", 5070, "udp", kElement, "", extra);
    EXPECT_EQ(b.findSubInSubscribeNotifyApplList(), nullptr);
    b.evaluateRouteHeaders();
    // Nothing is associated with this element, so the next hop is the element's own address and
    // port.
    EXPECT_EQ(b.getRouteInfo().host, "192.0.2.80");
    EXPECT_EQ(b.getRouteInfo().port, 5070);
    cSipDialogBase* dialog = b.createDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getDialogType(), DIALOG_TYPE_OZMI_SUBSCRIBE);
    // The dialog is keyed by the Call-ID and local tag the builder generated, joined by a colon,
    // so both must exist before the dialog is created.
    EXPECT_EQ(std::string(dialog->getKey()), std::string(b.callId()) + ":" + b.localTag());
    b.pushParametersInDialog(dialog);
    EXPECT_EQ(b.remoteUri(), "sip:esrp1@192.0.2.80:5070");
    EXPECT_EQ(b.localUri(), "sip:" + hostName() + "@192.0.2.10:5060");
    EXPECT_EQ(dialog->getEndpointId(), static_cast<int32_t>(kElement));
    EXPECT_STREQ(dialog->getCallId(), b.callId());
    EXPECT_STREQ(dialog->getLocalTag(), b.localTag());
    EXPECT_EQ(dialog->getRemoteUri(), "sip:esrp1@192.0.2.80:5070");
    EXPECT_EQ(dialog->m_parent.GetType(), SIP_OBJ_SUBSCRIBE_NOTIFY_APPL);
    // The parent is held as an object type and a pool index rather than as a plain pointer, so the
    // index is compared with the one computed for the application.
    EXPECT_EQ(dialog->m_parent.m_eventPtr.index, cSipShmPtr::GetIndex(SIP_OBJ_SUBSCRIBE_NOTIFY_APPL, app));
    // An element without an associated endpoint: no route set.
    EXPECT_EQ(dialog->m_routeSet.m_count, 0);

    // The clock must be set before the subscription is created, because the expiry is worked out
    // at that moment: 20000 + 3600 = 23600.
    g_sip_time = 20000;
    cSubscription* sub = b.createSubscription();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(app->m_subscriptionList.first(), sub);
    EXPECT_EQ(sub->m_subscr_state, cSubscription::ePending);
    EXPECT_TRUE(sub->m_isClient);
    EXPECT_STREQ(sub->m_eventStr, "EES-ElementState");
    EXPECT_STREQ(sub->m_dn, "esrp1");
    EXPECT_STREQ(sub->m_epAddr, "192.0.2.80");
    EXPECT_EQ(sub->m_epPort, 5070);
    EXPECT_EQ(sub->m_duration, 3600);
    EXPECT_EQ(sub->m_expiryTime, 23600u);
    EXPECT_EQ(sub->m_parent.GetType(), SIP_OBJ_SUBSCRIBE_NOTIFY_APPL);
    sub->setDialog(dialog);

    // Drops whatever was captured before, so that the count of one below covers this send alone.
    takeSent();
    EXPECT_EQ(b.createMidDialogData("SUBSCRIBE", dialog), 1);
    std::vector<sSent> sent = requests("SUBSCRIBE");
    ASSERT_EQ(sent.size(), 1u);
    // This refers to text inside the vector that is assigned anew for the second request further
    // down, so it must not be used after that.
    const std::string& first = sent[0].text;
    EXPECT_EQ(startLine(first), "SUBSCRIBE sip:esrp1@192.0.2.80:5070 SIP/2.0");
    EXPECT_EQ(sent[0].host, "192.0.2.80");
    EXPECT_EQ(sent[0].port, 5070);
    EXPECT_EQ(headerOf(first, "X-Extra"), "1");
    EXPECT_EQ(headerOf(first, "Expires"), "3600");
    EXPECT_EQ(headerOf(first, "Event"), "EES-ElementState");
    EXPECT_EQ(headerOf(first, "Accept"), "application/EmergencyCallData.ElementState+xml");
    EXPECT_EQ(headerOf(first, "Max-Forwards"), "70");
    EXPECT_EQ(headerOf(first, "Call-ID"), b.callId());
    EXPECT_NE(headerOf(first, "From").find("tag=" + std::string(b.localTag())), std::string::npos);
    EXPECT_NE(headerOf(first, "From").find(hostName() + "@192.0.2.10"), std::string::npos) << first;
    // The To has no tag because the element has not answered yet; the From above already carries
    // the local one.
    EXPECT_EQ(headerOf(first, "To"), "<sip:esrp1@192.0.2.80:5070>");
    // The second request in this dialog is expected to carry 1236, one higher, which shows that
    // both use the same dialog counter.
    EXPECT_EQ(headerOf(first, "CSeq"), "1235 SUBSCRIBE");

    // The removal of the same subscription: found, the dialog renewed, the
    // request in the same dialog to the same element.
    SubscribeNotifyBuilder again(app, 3);
    std::string none;
    // Duration 0 asks for the removal and must still be sent as an Expires of 0. The empty accept
    // type is expected to leave the Accept header empty.
    again.setSubscribeNotifyBuilderParameters("EES-ElementState", 0, "", "esrp1", "192.0.2.80", 5070, "udp",
                                              kElement, "", none);
    // The look-up succeeds although the duration and accept type differ from the first request, so
    // neither is part of what identifies a subscription.
    EXPECT_EQ(again.findSubInSubscribeNotifyApplList(), sub);
    again.evaluateRouteHeaders();
    // The existing dialog is refreshed instead of filled as a new one, which keeps the Call-ID and
    // the running CSeq checked below.
    again.refreshParametersInDialog(dialog);
    EXPECT_EQ(dialog->getRemoteUri(), "sip:esrp1@192.0.2.80:5070");
    EXPECT_EQ(dialog->getEndpointId(), static_cast<int32_t>(kElement));
    EXPECT_EQ(again.createMidDialogData("SUBSCRIBE", dialog), 1);
    sent = requests("SUBSCRIBE");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(startLine(sent[0].text), "SUBSCRIBE sip:esrp1@192.0.2.80:5070 SIP/2.0");
    EXPECT_EQ(sent[0].host, "192.0.2.80");
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(headerOf(sent[0].text, "Accept"), "");
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), b.callId());
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1236 SUBSCRIBE");

    // Without a dialog nothing is sent.
    EXPECT_EQ(again.createMidDialogData("SUBSCRIBE", nullptr), 1);
    // The call returns 1 here just as it does after a real send, so only the captured messages
    // show whether a request went out.
    EXPECT_TRUE(requests("SUBSCRIBE").empty());
}

// A queue-state request names the queue in its request URI and goes to
// the element that maintains the queue; a request URI is cut at 256
// characters.
// An element at an IPv6 address is named in brackets in the request URI and
// the To (an address already written in brackets is taken as it is).
TEST_F(SubscribeBuilderTest, AnElementAtAnIpv6AddressIsNamedInBrackets)
{
    cSipSubscribeNotifyAppl* app = clientApp(3);
    ASSERT_NE(app, nullptr);
    // Both spellings must give the same URI: the bare address gains brackets, and the bracketed
    // one must not get a second pair.
    for (const char* host : {"2001:db8::80", "[2001:db8::80]"})
    {
        SCOPED_TRACE(host);
        SubscribeNotifyBuilder b(app, 3);
        std::string none;
        b.setSubscribeNotifyBuilderParameters("EES-ElementState", 60, "", "esrp1", host, 5070, "udp", kElement, "",
                                              none);
        b.evaluateRouteHeaders();
        cSipDialogBase* dialog = b.createDialog();
        ASSERT_NE(dialog, nullptr);
        b.pushParametersInDialog(dialog);
        EXPECT_EQ(b.remoteUri(), "sip:esrp1@[2001:db8::80]:5070");
        EXPECT_EQ(dialog->getRemoteUri(), "sip:esrp1@[2001:db8::80]:5070");
        // No subscription was created for this dialog, so the clean-up in TearDown would not find
        // it.
        dialog->terminate(nullptr);
    }
}

TEST_F(SubscribeBuilderTest, QueueStateRequestUriAndDestination)
{
    cSipSubscribeNotifyAppl* app = clientApp(6);
    ASSERT_NE(app, nullptr);
    cSubscription* sub = subscribe(app, 6, kElement, "esrp1", "192.0.2.80", 5070, "queue1@psap.example", 3600);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->m_queueUri, "queue1@psap.example");
    const std::vector<sSent> sent = requests("SUBSCRIBE");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(startLine(sent[0].text), "SUBSCRIBE sip:queue1@psap.example SIP/2.0");
    EXPECT_EQ(headerOf(sent[0].text, "To"), "<sip:queue1@psap.example>");
    EXPECT_EQ(sent[0].host, "192.0.2.80");
    EXPECT_EQ(sent[0].port, 5070);
    // The same element and another queue is another subscription; the
    // look-up finds each by its queue URI.
    SubscribeNotifyBuilder b(app, 6);
    std::string none;
    // The event name and duration differ from those of the stored subscription and the look-up
    // still finds it; what separates this builder from the next one is the queue URI alone.
    b.setSubscribeNotifyBuilderParameters("x", 60, "", "esrp1", "192.0.2.80", 5070, "udp", kElement,
                                          "queue1@psap.example", none);
    EXPECT_EQ(b.findSubInSubscribeNotifyApplList(), sub);
    SubscribeNotifyBuilder other(app, 6);
    other.setSubscribeNotifyBuilderParameters("x", 60, "", "esrp1", "192.0.2.80", 5070, "udp", kElement,
                                              "queue2@psap.example", none);
    EXPECT_EQ(other.findSubInSubscribeNotifyApplList(), nullptr);

    // The name has 314 characters, 318 with the scheme in front. The cut at 256 keeps the scheme,
    // the q and 251 of the x characters, so the domain is lost completely.
    const std::string longName = "q" + std::string(300, 'x') + "@psap.example";
    SubscribeNotifyBuilder cut(app, 6);
    cut.setSubscribeNotifyBuilderParameters("x", 60, "", "esrp1", "192.0.2.80", 5070, "udp", kElement, longName,
                                            none);
    cut.evaluateRouteHeaders();
    cSipDialogBase* dialog = cut.createDialog();
    ASSERT_NE(dialog, nullptr);
    cut.pushParametersInDialog(dialog);
    EXPECT_EQ(cut.remoteUri().size(), 256u);
    EXPECT_EQ(cut.remoteUri(), ("sip:" + longName).substr(0, 256));
    dialog->terminate(nullptr);
}

TEST_F(SubscribeBuilderTest, LocalUriWithoutAListeningPort)
{
    // Set before the builder runs, so that it finds no local port. The local URI must then end
    // after the address instead of carrying a port of 0.
    sipCmnControl.setSipPorts(0, 0, 0);
    cSipSubscribeNotifyAppl* app = clientApp(3);
    ASSERT_NE(app, nullptr);
    SubscribeNotifyBuilder b(app, 3);
    std::string none;
    b.setSubscribeNotifyBuilderParameters("x", 60, "", "esrp1", "192.0.2.80", 5070, "udp", kElement, "", none);
    b.evaluateRouteHeaders();
    cSipDialogBase* dialog = b.createDialog();
    ASSERT_NE(dialog, nullptr);
    b.pushParametersInDialog(dialog);
    EXPECT_EQ(b.localPort(), 0);
    EXPECT_EQ(b.localUri(), "sip:" + hostName() + "@192.0.2.10");
    dialog->terminate(nullptr);
}

// An element behind an associated endpoint: the route set towards it is
// the dialog's, and the request goes to its first hop.
TEST_F(SubscribeBuilderTest, AssociatedEndpointGivesTheRouteSet)
{
    cSipSubscribeNotifyAppl* app = clientApp(3);
    ASSERT_NE(app, nullptr);
    SubscribeNotifyBuilder b(app, 3);
    std::string none;
    b.setSubscribeNotifyBuilderParameters("EES-ElementState", 60, "", "esrp2", "192.0.2.85", 5090, "udp",
                                          kBehindProxy, "", none);
    b.evaluateRouteHeaders();
    EXPECT_EQ(b.getRouteInfo().host, "192.0.2.90");
    // Asserted because the next line reads the first entry, which an empty route set does not
    // have.
    ASSERT_FALSE(b.routeSet().empty());
    EXPECT_NE(b.routeSet().front().find("192.0.2.90"), std::string::npos);
    cSipDialogBase* dialog = b.createDialog();
    ASSERT_NE(dialog, nullptr);
    b.pushParametersInDialog(dialog);
    EXPECT_GT(dialog->m_routeSet.m_count, 0);
    takeSent();
    EXPECT_EQ(b.createMidDialogData("SUBSCRIBE", dialog), 1);
    const std::vector<sSent> sent = requests("SUBSCRIBE");
    ASSERT_EQ(sent.size(), 1u);
    // The request URI still names the element itself. Only the destination and the Route header
    // name the proxy, so the proxy can pass the request on.
    EXPECT_EQ(startLine(sent[0].text), "SUBSCRIBE sip:esrp2@192.0.2.85:5090 SIP/2.0");
    EXPECT_EQ(sent[0].host, "192.0.2.90");
    EXPECT_NE(headerOf(sent[0].text, "Route").find("192.0.2.90"), std::string::npos) << sent[0].text;
    dialog->terminate(nullptr);
}

TEST_F(SubscribeBuilderTest, NoRecordForAnotherKind)
{
    cSipSubscribeNotifyAppl* app = clientApp(3);
    ASSERT_NE(app, nullptr);
    // The application is of kind 3 and the builder of kind 5, for which there is no record: the
    // look-up and the creation both give null and the list stays empty. No dialog is made, so
    // there is nothing to terminate.
    SubscribeNotifyBuilder b(app, 5);
    std::string none;
    b.setSubscribeNotifyBuilderParameters("x", 60, "", "esrp1", "192.0.2.80", 5070, "udp", kElement, "", none);
    EXPECT_EQ(b.findSubInSubscribeNotifyApplList(), nullptr);
    EXPECT_EQ(b.createSubscription(), nullptr);
    EXPECT_EQ(app->m_subscriptionList.count(), 0);
}

// ---- handlers ---------------------------------------------------------------------------

TEST_F(SubscribeBuilderTest, ElementStateFailures)
{
    cSipSubscribeNotifyAppl* app = clientApp(3);
    ASSERT_NE(app, nullptr);
    // Set before subscribing, so the first expiry would be 33600. The retry time must replace it
    // with 30000 + 300 = 30300.
    g_sip_time = 30000;
    cSubscription* sub = subscribe(app, 3, kElement, "esrp1", "192.0.2.80", 5070, "", 3600);
    ASSERT_NE(sub, nullptr);

    // A time-out: terminated and kept for the retry time, the element's
    // state written as unreachable.
    cSubscribeNotifyNegativeResponseParametersBuilder p;
    p.m_status = 408;
    p.m_epId = kElement;
    p.m_retryTime = 300;
    {
        // Each failure gets a handler of its own, because the handler carries its state, reason
        // and result from one call into what it writes: it starts with state 7, and the 408 turns
        // that into 8.
        SubscribeNotifyHandlerElementState h(app);
        EXPECT_EQ(h.m_state, 7);
        EXPECT_EQ(h.m_package, 1);
        EXPECT_EQ(h.handleNegativeResponse(p), 0);
        EXPECT_EQ(h.m_state, 8);
        EXPECT_EQ(h.m_result, 0);
    }
    // The subscription may still be read here because a time-out keeps it in the list.
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eTerminated);
    EXPECT_EQ(sub->m_duration, 300);
    EXPECT_EQ(sub->m_expiryTime, 30300u);
    E911DAL::cFeSubscriptionEntry e = feEntry(kElement, 1);
    EXPECT_EQ(e.get_elementState(), 8);
    EXPECT_EQ(e.get_subscriptionStatus(), 3);
    EXPECT_EQ(e.get_reasonCode(), 3);

    // A failure for an element without a subscription changes nothing.
    cSubscribeNotifyNegativeResponseParametersBuilder unknown;
    unknown.m_status = 500;
    unknown.m_epId = 999;
    {
        SubscribeNotifyHandlerElementState h(app);
        // Returns 1 and leaves m_result at 1, where a failure that was applied gives 0 for both.
        EXPECT_EQ(h.handleGeneralErroneousResponse(unknown), 1);
        EXPECT_EQ(h.m_result, 1);
    }
    E911DAL::cFeSubscriptionEntry none;
    none.set_epid(999);
    none.set_eventPackage(1);
    // A result other than 0 means there is no stored entry, so the failed handling did not create
    // one for the unknown element.
    EXPECT_NE(E911DAL::cFeSubscriptionModifier::getFeSubscription(none), 0);
    EXPECT_EQ(app->m_subscriptionList.count(), 1);

    // 481: reason 4 written, the element's subscriptions end (the
    // application with them).
    p.m_status = 481;
    // Without this flag the ended subscription is not replaced, which is why the list is expected
    // to be empty at the end of the case.
    p.m_resubscribe = false;
    {
        SubscribeNotifyHandlerElementState h(app);
        EXPECT_EQ(h.handleNegativeResponse(p), 0);
        EXPECT_EQ(h.m_reasonCode, 4);
    }
    e = feEntry(kElement, 1);
    // A fresh handler starts with state 7 and the 481 leaves it so. The 8 stored by the time-out
    // above is overwritten.
    EXPECT_EQ(e.get_elementState(), 7);
    EXPECT_EQ(e.get_subscriptionStatus(), 3);
    EXPECT_EQ(e.get_reasonCode(), 4);
    int rc = 0;
    // The application is looked up again by its key, because the handler may have freed it along
    // with its last subscription. Neither the old pointer nor the subscription may be used from
    // here on.
    cSipSubscribeNotifyAppl* left = cSipShmData::findSubscribeNotifyApplByKey(3, rc, 0);
    EXPECT_TRUE(left == nullptr || left->m_subscriptionList.count() == 0);
}

// A removal that fails ends the subscription instead of keeping it.
TEST_F(SubscribeBuilderTest, FailedRemovalEndsTheSubscription)
{
    cSipSubscribeNotifyAppl* app = clientApp(4);
    ASSERT_NE(app, nullptr);
    cSubscription* sub = subscribe(app, 4, kElement, "esrp1", "192.0.2.80", 5070, "police", 3600);
    ASSERT_NE(sub, nullptr);
    // A duration of 0 marks the subscription as one being removed. That turns the same kind of
    // failure from a wait for the retry time into the end of the subscription.
    sub->m_duration = 0;
    cSubscribeNotifyNegativeResponseParametersBuilder p;
    p.m_status = 486;
    p.m_epId = kElement;
    // The subscription was made for this service name, so the failure has to name the service as
    // well as the element.
    p.m_name = "police";
    SubscribeNotifyHandlerServiceState h(app);
    EXPECT_EQ(h.handleNegativeResponse(p), 0);
    EXPECT_EQ(h.m_result, 0);
    int rc = 0;
    cSipSubscribeNotifyAppl* left = cSipShmData::findSubscribeNotifyApplByKey(4, rc, 0);
    EXPECT_TRUE(left == nullptr || left->m_subscriptionList.count() == 0);
}

// 481 to a service-state subscription: service state 10, status 3, reason
// 4 and the service written, its subscriptions ended, a new SUBSCRIBE for
// the same service sent.
TEST_F(SubscribeBuilderTest, ServiceState481SubscribesAnew)
{
    cSipSubscribeNotifyAppl* app = clientApp(4);
    ASSERT_NE(app, nullptr);
    cSubscription* sub = subscribe(app, 4, kElement, "esrp1", "192.0.2.80", 5070, "police", 3600);
    ASSERT_NE(sub, nullptr);
    // Copied into a string because the handler ends the dialog that holds the text, and the
    // comparison comes afterwards.
    const std::string oldCallId = sub->getDialog()->getCallId();
    // Drops the SUBSCRIBE sent by the helper, so that the single request expected below can only
    // be the new one.
    takeSent();
    cSubscribeNotifyNegativeResponseParametersBuilder p;
    p.m_status = 481;
    p.m_epId = kElement;
    p.m_name = "police";
    p.m_resubscribe = true;
    {
        SubscribeNotifyHandlerServiceState h(app);
        EXPECT_EQ(h.m_state, 10);
        EXPECT_EQ(h.m_package, 2);
        EXPECT_EQ(h.handleNegativeResponse(p), 0);
    }
    const E911DAL::cFeSubscriptionEntry e = feEntry(kElement, 2, "police");
    EXPECT_EQ(e.get_serviceState(), 10);
    EXPECT_EQ(e.get_subscriptionStatus(), 3);
    EXPECT_EQ(e.get_reasonCode(), 4);
    const std::vector<sSent> sent = requests("SUBSCRIBE");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(startLine(sent[0].text), "SUBSCRIBE sip:police SIP/2.0");
    // A different Call-ID shows that the service is subscribed to in a new dialog and not by
    // another request in the ended one.
    EXPECT_NE(headerOf(sent[0].text, "Call-ID"), oldCallId);
    int rc = 0;
    // Looked up anew, since the application may have been replaced. The count of 1 shows that the
    // old subscription is gone and the new one is in the list.
    cSipSubscribeNotifyAppl* now = cSipShmData::findSubscribeNotifyApplByKey(4, rc, 0);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->m_subscriptionList.count(), 1);
}

// Queue state: a time-out writes state 6 with lengths 0 to the queue of the
// failure, changing the first subscription of the element in the list
// (the queue URI is not compared); a 481 writes state 7 with lengths -1,
// ends that queue's subscriptions and subscribes to it anew.
TEST_F(SubscribeBuilderTest, QueueStateFailures)
{
    provisionQueue(41, "q1@psap.example");
    provisionQueue(42, "q2@psap.example");
    cSipSubscribeNotifyAppl* app = clientApp(6);
    ASSERT_NE(app, nullptr);
    g_sip_time = 40000;
    cSubscription* q1 = subscribe(app, 6, kElement, "esrp1", "192.0.2.80", 5070, "q1@psap.example", 3600);
    cSubscription* q2 = subscribe(app, 6, kElement, "esrp1", "192.0.2.80", 5070, "q2@psap.example", 3600);
    ASSERT_TRUE(q1 && q2);
    // New subscriptions go to the front of the list. The time-out check below depends on q2 being
    // first, so the case stops here if that order changes.
    ASSERT_EQ(app->m_subscriptionList.first(), q2);

    cSubscribeNotifyNegativeResponseParametersBuilder p;
    p.m_status = 408;
    p.m_epId = kElement;
    p.m_retryTime = 120;
    // The name chooses the queue whose data is written, while the subscription is found by element
    // only. So q1's row changes, but q2's subscription is the one terminated.
    p.m_name = "q1@psap.example";
    {
        SubscribeNotifyHandlerQueueState h(app);
        EXPECT_EQ(h.m_package, 0);
        EXPECT_EQ(h.handleNegativeResponse(p), 0);
        EXPECT_EQ(h.m_state, 6);
    }
    EXPECT_EQ(q2->m_subscr_state, cSubscription::eTerminated);
    // 40000 + 120 = 40120, counted from the clock set at the start of the case.
    EXPECT_EQ(q2->m_expiryTime, 40120u);
    EXPECT_EQ(q1->m_subscr_state, cSubscription::ePending);
    E911DAL::cEsrpQueueEntry e = queue("q1@psap.example");
    EXPECT_EQ(e.getFinalQueueState(), 6);
    EXPECT_EQ(e.getQueueLength(), 0);
    EXPECT_EQ(e.getMaxLength(), 0);
    // Still the provisioned state 1, so the time-out wrote to the named queue only.
    EXPECT_EQ(queue("q2@psap.example").getFinalQueueState(), 1);

    takeSent();
    p.m_status = 481;
    p.m_name = "q2@psap.example";
    p.m_resubscribe = true;
    {
        // The 481 ends the subscription that q2 points to, so that pointer must not be used after
        // this block.
        SubscribeNotifyHandlerQueueState h(app);
        EXPECT_EQ(h.handleNegativeResponse(p), 0);
    }
    e = queue("q2@psap.example");
    EXPECT_EQ(e.getFinalQueueState(), 7);
    EXPECT_EQ(e.getQueueLength(), -1);
    EXPECT_EQ(e.getMaxLength(), -1);
    const std::vector<sSent> sent = requests("SUBSCRIBE");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(startLine(sent[0].text), "SUBSCRIBE sip:q2@psap.example SIP/2.0");
    int rc = 0;
    cSipSubscribeNotifyAppl* now = cSipShmData::findSubscribeNotifyApplByKey(6, rc, 0);
    ASSERT_NE(now, nullptr);
    // q1 and the new q2 subscription.
    EXPECT_EQ(now->m_subscriptionList.count(), 2);
    // The count of 2 alone could also be two q2 subscriptions, so the one for q1 is looked up by
    // address, port and queue URI.
    EXPECT_NE(cSubscription::findSubByEpAddrAndQueueUri("192.0.2.80", 5070, "q1@psap.example",
                                                        &now->m_subscriptionList),
              nullptr);
}

// Each handler names its package in the traces of a failure; one for an
// element without a subscription changes nothing and ends in the error
// that names the package.
TEST_F(SubscribeBuilderTest, HandlerTracesNameThePackage)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagatesnb-traces-").c_str(), 1);
    // The reopen has to follow the change of the directory variable, so that the traces read below
    // land in the new directory.
    OpRttReopen();
    struct sCase
    {
        int kind;
        const char* package;
    };
    const sCase cases[] = {{3, "ElementState"}, {4, "ServiceState"}, {6, "QueueState"}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.package);
        cSipSubscribeNotifyAppl* app = clientApp(c.kind);
        ASSERT_NE(app, nullptr);
        // 408 and 500 take different branches with their own first trace line; the two lines after
        // it are the same for both.
        for (int status : {408, 500})
        {
            // Tracing is on only around the one call, so the lines that follow the recorded file
            // size belong to this failure.
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
            const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
            // Element 997 has no subscription in this case, so the handling fails inside. The
            // application still returns 0, and the failure can be seen in the traces only.
            EXPECT_EQ(app->handleErronneousSubscriptionResponse(status, 997, 60, false, ""), 0);
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string all = vyttest::readFile(OpRttTraceFilePath());
            // If nothing was appended the result is empty, and the assertions below fail with a
            // readable message. The size check also keeps substr from throwing should the file
            // have become shorter.
            const std::string lines = all.size() > from ? all.substr(from) : std::string();
            const std::string pkg = c.package;
            const std::string branch = status == 408 ? "] SubscribeNotifyAppl: 408 handling for " + pkg
                                                     : "] SubscribeNotifyAppl: general error handling for " + pkg;
            // The line end is part of the search, so the package name must close the line and text
            // that merely begins the same way does not count.
            const std::size_t first = lines.find(branch + "\n");
            const std::size_t walk = lines.find("] SubscribeNotifyAppl: setSubscriptionStatusTerminated for " + pkg + "\n");
            const std::size_t error = lines.find("] Unable to change the Subscription Status of Uagate for " + pkg + "\n");
            ASSERT_NE(first, std::string::npos) << lines;
            ASSERT_NE(walk, std::string::npos) << lines;
            ASSERT_NE(error, std::string::npos) << lines;
            EXPECT_LT(first, walk);
            EXPECT_LT(walk, error);
            // The found position is the closing bracket of the line's tag. Searching backwards
            // from it gives the opening bracket of the same tag, which must start with the error
            // level.
            EXPECT_EQ(lines.compare(lines.rfind('[', error), 7, "[ERROR:"), 0) << lines;
            // Checked in both directions: the line must appear for the queue-state kind and must
            // be absent for the other two.
            EXPECT_EQ(lines.find("Nothing to be done for QueueState") != std::string::npos, c.kind == 6) << lines;
        }
        EXPECT_EQ(app->m_subscriptionList.count(), 0);
    }
}
