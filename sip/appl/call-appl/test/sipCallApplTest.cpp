// The basic call and trunk applications over real pools: their fixed and
// configured answers, their place in the store (restore, release), the
// handling of several contacts tried at once (saved errors, cancelled forks,
// late answers), time-outs of single contacts, BYE and CANCEL, the copies
// to the partner node, and the trunk application's held messages, current
// dialog and talk NOTIFY.
#include "sipCallAppl.h"
#include "sipPartnerCopy.h"
#include "sipSdp.h"
#include "sipSessionTimer.h"
#include "cSdpNegotiator.h"
#include "sipMethodHndlrUtils.h"

#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTm.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipKeysetLineCall.h"
#include "sipNNIAppl.h"
#include "sipNetworkEvent.h"
#include "sipProxyData.h"
#include "sipQsigAppl.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipResolver.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTimer.h"
#include "sipTransactionBase.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "UceMultiWayCallInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// What the application asked of a dialog: the requests it sent (method
// names, in order) and the CANCELs of its forks.
struct sProbe
{
    // For each send event process_event appends one entry to this list and one to events, headers,
    // bodies, traceIds and altContacts, so the same index describes the same send in all six. A
    // stop of the INVITE retransmissions adds the text "stop-retransmissions" here alone, so after
    // such an entry the indexes no longer match the other lists.
    std::vector<std::string> sent;
    // Raised by cProbeDialog::cancelInvite and not by a CANCEL that passes as a send event. The
    // latter appears as the text "CANCEL" in sent, so a test has to look at the right one of the
    // two for the path it drives.
    int cancels = 0;
    // The dialog event of each send (20 request .. 27 6xx).
    std::vector<int32_t> events;
    // The header text and body of each send.
    std::vector<std::string> headers;
    // Copied with the length the event states, so a body may contain zero bytes. A send without
    // body text leaves an empty string, which keeps this list as long as events.
    std::vector<std::string> bodies;
    // The call trace id each send carried (0: none).
    std::vector<int32_t> traceIds;
    // The alternate contact (the Contact to use) each send carried.
    std::vector<std::string> altContacts;
};
// The records live outside the dialogs because cProbeDialog may not add a data member. An entry is
// found by address alone, so it can still be read after its dialog was freed. A dialog made later
// at the same address would find the old entry, which is why withForkedCall clears the map and the
// BYE test erases its entry after each round. Reading with [] creates an entry, which matters to
// the tests that expect the map to be empty.
std::map<const cSipDialogBase*, sProbe> gProbes;

// Stands in for a dialog at the border between the application and the transaction layer: it notes
// what it is asked to do and answers 0, so the application under test goes on as after a
// successful send. Nothing is put on the network. Its methods write to gProbes under their own
// address.
class cProbeDialog : public cSipDialogBase
{
public:
    // Takes the send events as one range from eSendRequest to eSend6XX, so a new send event has to
    // lie between those two to be recorded. A send event without data is passed over in silence.
    // Events outside the range, except the stop of retransmissions, leave no trace and still
    // return 0.
    int process_event(cSipEvent& event) override
    {
        if (event.m_eventId >= cSipEvent::eSendRequest && event.m_eventId <= cSipEvent::eSend6XX &&
            event.m_data != nullptr)
        {
            // The cast is unchecked: events of the send range must carry cMidDialogSendMsgData.
            // The text is the method for a request and the status code for a response, so a BYE is
            // noted as "BYE" and a busy answer as "486".
            gProbes[this].sent.push_back(static_cast<cMidDialogSendMsgData*>(event.m_data)->m_methodOrCode);
            gProbes[this].events.push_back(event.m_eventId);
            const auto* data = static_cast<cMidDialogSendMsgData*>(event.m_data);
            gProbes[this].headers.push_back(data->m_headers);
            gProbes[this].bodies.push_back(data->m_body.m_text != nullptr
                                               ? std::string(data->m_body.m_text, data->m_body.m_length)
                                               : std::string());
            // An id that was not marked as set is written as 0, so stale contents of m_traceId
            // cannot pass for a real id. The trunk's PRACK test depends on this: it expects 4242
            // for its 200 and 0 for its 481.
            gProbes[this].traceIds.push_back(data->m_traceIdSet ? data->m_traceId : 0);
            gProbes[this].altContacts.push_back(data->m_altContact);
        }
        else if (event.m_eventId == cSipEvent::eCancelInviteRetransmission)
            gProbes[this].sent.push_back("stop-retransmissions");
        return 0;
    }
    // Counts the request and reports success without passing it to the base class. The arguments
    // are ignored, so the tests can tell that a fork was cancelled and how often, but not with
    // which reason.
    int cancelInvite(bool, int, bool, eUceReleaseReason, bool, eRedirectingReason, const std::string&) override
    {
        ++gProbes[this].cancels;
        return 0;
    }
};
// Probe dialogs are created through the store in places meant for cSipDialogBase. A data member
// added to the probe would make it larger than such a place, so the build stops here; further
// observations belong in sProbe.
static_assert(sizeof(cProbeDialog) == sizeof(cSipDialogBase));

// The parent given here is what ownership tests compare later: an application frees a dialog of
// its list when it is the dialog's parent. A null parent makes a dialog that belongs to no
// application yet, as the partner record tests need it. The callers that go on to use the result
// check it for null first.
cSipDialogBase* newDialog(const std::string& key, cSipEventHandler* parent)
{
    return newStoreDialog<cProbeDialog>(key, parent);
}

// Looks the dialog up again by its key, because a pointer to a freed dialog must not be followed.
// The lookup's return code is dropped: the pointer alone decides, and rc exists since the
// interface asks for it.
bool inStore(const std::string& key)
{
    int rc = -1;
    return cSipShmData::findDialogByKey(key.c_str(), rc) != nullptr;
}

// A call application that records what it hands on instead of sending it
// to the call engine.
class cRecordingCallAppl : public cSipCallAppl
{
public:
    // Status codes handed to sendInfoMultiContacts in order of arrival; 0 stands for a call
    // without a message. In the tests a busy contact appears here at once, while the remaining
    // contacts are still being tried.
    std::vector<int> infoMulti;
    std::vector<int> releasedWith;
    // Replaces the base method altogether, so the call engine is not reached. The 0 it returns is
    // what the application takes as success.
    int sendInfoMultiContacts(cSipDialogBase*, cSip* msg, cSipContext*) override
    {
        infoMulti.push_back(msg != nullptr ? msg->getStatusCode() : 0);
        return 0;
    }
    // The code is noted before the base method runs, because afterwards it is gone:
    // ContactErrorsWhileForking finds m_savedErrorCode at 0 at the end. The base method still does
    // its work, so the state changes the tests look at are the real ones.
    int processSavedError(cSipEvent& event) override
    {
        releasedWith.push_back(m_savedErrorCode);
        return cSipCallAppl::processSavedError(event);
    }
};

// A received response with the status line and CSeq method.
struct sResponse
{
    // Builds the text first and parses it in place: the record and the parsed message refer to the
    // characters of the member text, so text must stay unchanged as long as rec is used. The
    // method goes into the CSeq line, which is how the application tells the answer to an INVITE
    // from one to a NOTIFY, CANCEL or PRACK.
    explicit sResponse(int code, const char* method = "INVITE")
    {
        text = "SIP/2.0 " + std::to_string(code) +
               " X\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKabc\r\nFrom: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\n"
               "Call-ID: c1\r\nCSeq: 1 " +
               method + "\r\nContent-Length: 0\r\n\r\n";
        // The record takes the parsed message as its pSipObject, and the destructor deletes the
        // record alone. A parse error is reported as a test failure with the text, but the object
        // is still completed, so the caller can go on.
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        EXPECT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0) << text;
        rec->pSipObject = msg;
    }
    ~sResponse() { delete rec; }
    // A copy would hold the same rec and delete it a second time, and its text would be another
    // buffer than the one the record refers to. Both copy operations are therefore removed; tests
    // pass rec by pointer instead.
    sResponse(const sResponse&) = delete;
    sResponse& operator=(const sResponse&) = delete;
    std::string text;
    sip_msg_struct_t* rec;
};

// Nothing is copied: the event keeps the bare pointers to the dialog and the data, so both have to
// outlive the handling of the event. Either may be null, which the tests use for events that come
// from no dialog or carry no data.
cSipEvent eventFrom(cSipDialogBase* dialog, void* data, int32_t id)
{
    cSipEvent event;
    event.m_eventId = id;
    event.m_data = data;
    event.m_sourceHandler = dialog;
    return event;
}

// Forks of one application: dialogs "k1".."kn" in its list.
std::vector<cSipDialogBase*> fork(cSipCallAppl& appl, int n, const char* prefix)
{
    // The dialog at index i has the key prefix plus i + 1, so after fork(appl, 3, "f") the first
    // is "f1" and the last "f3". Keep this shift in mind when a check by pointer is followed by
    // one by key.
    std::vector<cSipDialogBase*> out;
    for (int i = 1; i <= n; ++i)
    {
        cSipDialogBase* d = newDialog(prefix + std::to_string(i), &appl);
        // A failed creation gives back an empty list, although the dialogs made before stay in the
        // application's list. Callers compare the size with the number they asked for before they
        // index the result.
        if (d == nullptr)
            return {};
        appl.sipAddDialogToList(d);
        out.push_back(d);
    }
    // The application is told that several contacts are being tried when there is more than one
    // dialog: three forks set the mark, a single one clears it. ContactErrorsWhileForking shows
    // the mark cleared again after the last contact failed.
    appl.m_mcEnabled = n > 1;
    return out;
}
} // namespace

// Compares the two applications side by side on their constant answers, their start values and the
// answers that follow configuration. Both live on the stack and need no store, since none of the
// calls made here touches a dialog or a context.
TEST(SipCallApplTest, FixedAndConfiguredAnswers)
{
    cSipCallAppl call;
    cSipNNIAppl trunk;
    EXPECT_EQ(call.sipGetApplicationType(), 9);
    EXPECT_STREQ(call.sipGetApplicationTypeName(), "CallAppl");
    EXPECT_EQ(trunk.sipGetApplicationType(), 10);
    EXPECT_STREQ(trunk.sipGetApplicationTypeName(), "NNIAppl");
    for (cSipBaseCallpAppl* a : {static_cast<cSipBaseCallpAppl*>(&call), static_cast<cSipBaseCallpAppl*>(&trunk)})
        EXPECT_TRUE(a->applicationSupportSessionTimerFeature());
    EXPECT_TRUE(call.useCpnInfoFromPAIForRegCheck());
    EXPECT_TRUE(call.multipleRmRequestsAllowed());
    EXPECT_TRUE(call.mediaCnfrPeerIndexAvailable());
    EXPECT_TRUE(trunk.isSipNNIAppl());
    EXPECT_FALSE(call.isSipNNIAppl());

    // Start values.
    EXPECT_FALSE(call.m_mcEnabled);
    EXPECT_EQ(call.m_side, 0);
    EXPECT_EQ(call.m_ctxPeer, -1);
    EXPECT_EQ(call.m_savedErrorCode, 0);
    EXPECT_EQ(call.getShmContextPtr()->m_index, -1);
    EXPECT_EQ(trunk.queuedUceMsg(), nullptr);
    EXPECT_EQ(trunk.retryAfterMsg(), nullptr);

    // The setting is changed after call was constructed and the answer follows both changes, so it
    // is read at the time of the question and not kept in the object. The switch is global to the
    // process and is put back to 0 for the tests that follow.
    sipControl.m_paiAuthEnabled = 1;
    EXPECT_TRUE(call.useCpnInfoFromPAI());
    sipControl.m_paiAuthEnabled = 0;
    EXPECT_FALSE(call.useCpnInfoFromPAI());

    call.setPrackInterworkAllowed(true);
    EXPECT_TRUE(call.m_prackInterworkAllowed);
    trunk.setPrackInterworkAllowed(true);
    EXPECT_TRUE(trunk.m_prackInterworkAllowed);

    // The trunk's answers follow the endpoint's attributes.
    trunk.m_bits.m_xlaEpAttrPrackEnable = 1;
    trunk.m_bits.m_xlaEndpointSessionTimer = 1;
    trunk.m_bits.m_sipPrivateNetwork = 1;
    EXPECT_TRUE(trunk.isSessionTimerEnable());
    EXPECT_TRUE(trunk.getSipPrivateNetwork());
    EXPECT_FALSE(trunk.getXlaEpAttrDoNotSendInviteWithoutSDP());
    // The installation type is read and not assumed, so the test holds on an appliance and
    // elsewhere. The line application answers with it alone. The trunk answers yes when its
    // endpoint attribute is set and otherwise gives the same answer as the line: with the
    // attribute at 1 it is true, with 0 it equals appliance.
    const bool appliance = sipCmnControl.getAsSipAppliance();
    EXPECT_EQ(call.isPrackEnable(), appliance);
    EXPECT_TRUE(trunk.isPrackEnable());
    trunk.m_bits.m_xlaEpAttrPrackEnable = 0;
    EXPECT_EQ(trunk.isPrackEnable(), appliance);
}

// The position of each flag is part of the format shared with the partner node: the trunk record
// carries these bytes as they lie in memory, as TrunkPartnerRecords shows. A flag inserted between
// others would shift the meaning of bytes from a node that runs the earlier layout.
TEST(SipCallApplTest, TrunkFlagsAreThreeBytesAtTheirBits)
{
    cSipNNIAppl trunk;
    trunk.m_bits.m_xlaEpAttrGenerateReason = 1;
    trunk.m_bits.m_contactUser = 1;
    trunk.m_bits.m_xlaEpAttrPeerDomainSupported = 1;
    trunk.m_bits.m_xlaEpAttrAcceptXChannelHeader = 1;
    // The bytes are copied out because a bit field has no address. Four flags were set and four
    // bits come back: 0x82 is 0x80 plus 0x02, two flags in the first byte, 0x80 is the top bit of
    // the second and 0x01 the lowest bit of the third.
    uint8_t bytes[3];
    std::memcpy(bytes, &trunk.m_bits, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x82);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0x01);
}

TEST(SipCallApplTest, RemoteControlTalkEventOnlyWithOneDialog)
{
    withApplStore([] {
        cSipCallAppl appl;
        sipControl.m_remoteControlEventPackage = 1;
        fork(appl, 1, "rc");
        // The answer depends on both the global switch and the number of dialogs. With the switch
        // on, one dialog gives 1 and a second one turns it to 0, as no single dialog can then
        // stand for the call.
        EXPECT_EQ(appl.getRemoteControlTalkEventSupported(nullptr), 1);
        appl.sipAddDialogToList(newDialog("rc2", &appl));
        EXPECT_EQ(appl.getRemoteControlTalkEventSupported(nullptr), 0);
        sipControl.m_remoteControlEventPackage = 0;
        // One of the two dialogs is taken away again so that the count is back at one. The 0
        // expected next can then come only from the switch, which has just been turned off.
        appl.removeDialogFromListAndFree(appl.dialogList().last());
        EXPECT_EQ(appl.getRemoteControlTalkEventSupported(nullptr), 0);
    });
}

// Follows one call and one trunk application through their life in the pool: element taken by key,
// object built in place, linked into its list, rebuilt by the restore constructor and released.
// The pool hands out the place; constructing the object, setting its key and inserting it are
// separate steps that the caller has to take in this order.
TEST(SipCallApplTest, PooledApplicationsAreRestoredInPlaceAndFreedByKey)
{
    withApplStore([] {
        int rc = -1;
        cSipCallAppl* call = cSipShmData::getSipCallApplByKey("call@h", rc);
        cSipNNIAppl* trunk = cSipShmData::getSipNNIApplByKey("trunk@h", rc);
        ASSERT_TRUE(call != nullptr && trunk != nullptr);
        ::new (call) cSipCallAppl();
        ::new (trunk) cSipNNIAppl();
        // A key longer than the field keeps its first 128 characters.
        const std::string longKey(200, 'k');
        // The key field holds 128 characters of text, so 200 characters are cut and not refused.
        // Two keys that differ only behind the 128th character would therefore look alike in this
        // field.
        call->setKey(longKey.c_str());
        EXPECT_EQ(std::string(call->getKey()), longKey.substr(0, 128));
        call->setKey("call@h");
        trunk->setKey("trunk@h");
        // Insertion comes after the final key was set, because the later lookups by "call@h" and
        // "trunk@h" must find the elements under it. The key cut just before was only a trial and
        // is replaced first.
        cSipShmData::insertSipCallApplList(call, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        cSipShmData::insertSipNNIApplList(trunk, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        call->m_mcEnabled = true;
        call->m_ctxPeer = 7;
        trunk->m_bits.m_notifyPending = 1;
        trunk->m_activeDialog.m_index = 3;
        call->m_context = cDynShmPtr{5, 1};
        // The counts and indexes are invented: no dialog stands at index 8 or 9. They serve to
        // show that the restore keeps references bit for bit, and they must be put back before
        // anything walks the lists.
        call->m_dialog_list.m_count = 2;
        call->m_dialog_list.m_first.m_index = 8;
        call->m_dialogProxyList.m_last.m_index = 9;
        call->m_sessionTimerList.m_count = 1;
        // The link to the neighbour in the store is taken before the rebuild. If the restore
        // constructor initialised the link, the element would drop out of its chain and the
        // lookups by key further down would lose it.
        const cDynShmPtr links = call->next;

        // The restore step keeps the data and the list links.
        ::new (call) cSipCallAppl(sDynShmRestore{});
        ::new (trunk) cSipNNIAppl(sDynShmRestore{});
        // The object was just constructed a second time over its own bytes with sDynShmRestore.
        // That gives it this process's vtable pointer while the members keep their values; a
        // default member initialiser that ran here would show up as m_mcEnabled false or m_ctxPeer
        // -1.
        EXPECT_TRUE(call->m_mcEnabled);
        EXPECT_EQ(call->m_ctxPeer, 7);
        EXPECT_EQ(call->next.m_index, links.m_index);
        EXPECT_EQ(trunk->m_bits.m_notifyPending, 1);
        // So do the references to the call's context, dialogs and timers.
        EXPECT_EQ(trunk->m_activeDialog.m_index, 3);
        EXPECT_EQ(call->m_context.m_index, 5);
        EXPECT_EQ(call->m_context.m_type, 1);
        EXPECT_EQ(call->m_dialog_list.m_count, 2);
        EXPECT_EQ(call->m_dialog_list.m_first.m_index, 8);
        EXPECT_EQ(call->m_dialogProxyList.m_last.m_index, 9);
        EXPECT_EQ(call->m_sessionTimerList.m_count, 1);
        // Takes the invented context, dialogs and timers out before the release. sipFreeAppl goes
        // through the dialog list, so a list claiming two elements from index 8 on would lead it
        // to dialogs that do not exist.
        call->m_context = cDynShmPtr{};
        call->m_dialog_list.init("cSipBaseCallpAppl::m_dialog_list");
        call->m_dialogProxyList.init("cSipBaseCallpAppl::m_sipDialogProxyList");
        call->m_sessionTimerList.init("cSipBaseCallpAppl::m_sipSessionTimerList");
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("call@h", rc), call);
        EXPECT_EQ(cSipShmData::findSipNNIApplByKey("trunk@h", rc), trunk);

        // Release frees the dialogs it owns, never another's, and the element.
        cSipEventHandler other;
        // Both dialogs go into the same list but have different parents. The release goes by the
        // parent and not by membership in the list: "own" disappears, "foreign" stays for its real
        // owner.
        cSipDialogBase* own = newDialog("own", call);
        cSipDialogBase* foreign = newDialog("foreign", &other);
        call->sipAddDialogToList(own);
        call->sipAddDialogToList(foreign);
        call->sipFreeAppl();
        EXPECT_FALSE(inStore("own"));
        EXPECT_TRUE(inStore("foreign"));
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("call@h", rc), nullptr);

        // The trunk's dialog is only set as the active one and not added to the list. It is still
        // freed with the application, so the trunk's release covers the active dialog as well.
        cSipDialogBase* current = newDialog("current", trunk);
        trunk->setActiveDialog(current);
        trunk->sipFreeAppl();
        EXPECT_FALSE(inStore("current"));
        EXPECT_EQ(cSipShmData::findSipNNIApplByKey("trunk@h", rc), nullptr);
    });
}

// Several contacts answer in turn while the call is being offered; each
// row: the state the application is in, the statuses of the contacts in
// the order they arrive, and what the call engine hears.
TEST(SipCallApplTest, ContactErrorsWhileForking)
{
    // One row gives the statuses in order of arrival and two expected lists: released for what
    // ended the call through the saved error, infoMulti for what was reported while other contacts
    // were still open. An empty list means the path was not taken at all.
    struct sCase
    {
        const char* name;
        eApplCallState state;
        std::vector<int> codes;
        std::vector<int> released;   // status the saved error released the call with
        std::vector<int> infoMulti;  // statuses told at once
    };
    // The rows fix an order of strength: 486 beats everything, 480 beats the remaining codes, and
    // among those the later one counts. In the first row 480 is saved, 486 replaces it and is
    // reported at once, 404 does not displace it, and the end of the last contact releases the
    // call with 486.
    const sCase cases[] = {
        {"busy wins over the rest", APPL_CALL_PROCEEDING, {480, 486, 404}, {486}, {486}},
        {"busy first is kept", APPL_CALL_PROCEEDING, {486, 480}, {486}, {486}},
        {"unavailable wins over others", APPL_CALL_PROCEEDING, {404, 480, 500}, {480}, {}},
        {"the latest of the others", APPL_CALL_PROCEEDING, {404, 500, 503}, {503}, {}},
        // While ringing nothing is kept: the last contact's own error ends the call.
        {"ringing keeps nothing", APPL_CALL_RINGING, {486, 404}, {}, {486}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        withApplStore([&] {
            cRecordingCallAppl appl;
            appl.setCallState(c.state);
            std::vector<cSipDialogBase*> dialogs = fork(appl, static_cast<int>(c.codes.size()), "f");
            // The forks are as many as the statuses, so the last status in the row meets the last
            // open contact. That is the moment the saved error is used; one dialog more would
            // leave the call waiting.
            ASSERT_EQ(dialogs.size(), c.codes.size());
            for (std::size_t i = 0; i < c.codes.size(); ++i)
            {
                sResponse r(c.codes[i]);
                // The event names the contact's dialog as its source, which tells the application
                // whose attempt failed. The response belongs to this pass of the loop and is
                // deleted at its end, so nothing of it may be needed when the next contact
                // answers.
                cNetworkEvent ev(cSipEvent::e4XXResponse, r.rec, dialogs[i]);
                appl.postProcessInvite4xxResponse(ev);
                // Every contact but the last leaves at once.
                if (i + 1 < c.codes.size())
                {
                    EXPECT_FALSE(inStore("f" + std::to_string(i + 1)));
                }
            }
            // Checked after the last contact: the release code and the early reports come from the
            // recording class, the cleared saved code and the cleared fork mark from the
            // application itself. Both must be reset, or the next set of contacts would start with
            // an old error.
            EXPECT_EQ(appl.releasedWith, c.released);
            EXPECT_EQ(appl.infoMulti, c.infoMulti);
            EXPECT_EQ(appl.m_savedErrorCode, 0);
            EXPECT_FALSE(appl.m_mcEnabled);
            // While ringing no error was kept, so releasedWith is empty and the end of the call
            // shows in the state alone: the second failure, 404 on the last contact, moves the
            // application to Terminating.
            if (c.state == APPL_CALL_RINGING)
            {
                EXPECT_EQ(appl.getCallState(), APPL_CALL_TERMINATING);
            }
        });
    }
}

// A contact that rings shows that the call may still succeed, so an error kept from an earlier
// contact has to go; otherwise a later failure could be reported with the outdated 480. The
// ringing contact also becomes the active dialog.
TEST(SipCallApplTest, RingingContactDropsTheSavedError)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("ring@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cRecordingCallAppl appl;
        appl.setCallContext(ctx);
        appl.setCallState(APPL_CALL_PROCEEDING);
        std::vector<cSipDialogBase*> d = fork(appl, 3, "r");
        ASSERT_EQ(d.size(), 3u);
        sResponse unavailable(480);
        cNetworkEvent ev(cSipEvent::e4XXResponse, unavailable.rec, d[0]);
        appl.postProcessInvite4xxResponse(ev);
        EXPECT_EQ(appl.m_savedErrorCode, 480);
        sResponse ringing(180);
        cNetworkEvent ring(cSipEvent::e1XXResponse, ringing.rec, d[1]);
        appl.postProcessInviteRingingResponse(ring);
        EXPECT_EQ(appl.m_savedErrorCode, 0);
        EXPECT_EQ(appl.getActiveDialog(), d[1]);
        // A 180 of a contact that is not the active one goes to the engine.
        cNetworkEvent other(cSipEvent::e1XXResponse, ringing.rec, d[2]);
        // The starting point is set explicitly: d[1] active and the call already ringing. The 180
        // of d[2] then moves the active dialog over, so the contact that rang last is the one that
        // subsequent requests to the active dialog reach.
        appl.setActiveDialog(d[1]);
        appl.setCallState(APPL_CALL_RINGING);
        appl.postProcessInviteRingingResponse(other);
        EXPECT_EQ(appl.getActiveDialog(), d[2]);
    });
}

// A 6xx speaks for the called user as a whole and not for one device, so during the offering the
// remaining contacts are cancelled and the call ends with the declining dialog as the active one.
// The contrast is the second half, where another contact already rings and keeps the call alive.
TEST(SipCallApplTest, DeclineEndsTheCallAndCancelsTheOthers)
{
    withApplStore([] {
        cRecordingCallAppl appl;
        appl.setCallState(APPL_CALL_PROCEEDING);
        std::vector<cSipDialogBase*> d = fork(appl, 3, "d");
        ASSERT_EQ(d.size(), 3u);
        sResponse decline(603);
        cNetworkEvent ev(cSipEvent::e6XXResponse, decline.rec, d[1]);
        appl.postProcessInvite5xx6xxResponse(ev);
        // The declining contact itself gets no CANCEL, since its transaction has already ended
        // with the 603. The other two get exactly one each; a second CANCEL would show here as a
        // count of 2.
        EXPECT_EQ(gProbes[d[0]].cancels, 1);
        EXPECT_EQ(gProbes[d[1]].cancels, 0);
        EXPECT_EQ(gProbes[d[2]].cancels, 1);
        EXPECT_EQ(appl.getActiveDialog(), d[1]);
        EXPECT_EQ(appl.getCallState(), APPL_CALL_TERMINATING);
        // The saved error is passed by: the decline ends the call directly with its own response,
        // so processSavedError was not called.
        EXPECT_TRUE(appl.releasedWith.empty());
    });
    // While ringing, a decline from another contact frees only that one.
    withApplStore([] {
        cRecordingCallAppl appl;
        appl.setCallState(APPL_CALL_RINGING);
        std::vector<cSipDialogBase*> d = fork(appl, 3, "e");
        ASSERT_EQ(d.size(), 3u);
        // The active dialog is the ringing one, d[0], and the decline comes from d[2]. The
        // application has to compare the two: only the declining dialog leaves the store, while
        // the state and the active dialog remain.
        appl.setActiveDialog(d[0]);
        sResponse decline(603);
        cNetworkEvent ev(cSipEvent::e6XXResponse, decline.rec, d[2]);
        appl.postProcessInvite5xx6xxResponse(ev);
        EXPECT_FALSE(inStore("e3"));
        EXPECT_EQ(appl.getCallState(), APPL_CALL_RINGING);
        EXPECT_EQ(appl.getActiveDialog(), d[0]);
    });
}

// Four errors that leave the call standing, driven on one dialog by setting the state before each.
// What decides is the CSeq method in the first case, the state in the next two and the status code
// in the last.
TEST(SipCallApplTest, ErrorsThatDoNotEndTheCall)
{
    withApplStore([] {
        cRecordingCallAppl appl;
        std::vector<cSipDialogBase*> d = fork(appl, 1, "n");
        ASSERT_EQ(d.size(), 1u);
        // A NOTIFY error while ringing is consumed.
        appl.setCallState(APPL_CALL_RINGING);
        // The method in the CSeq line makes the difference: the same 4xx on an INVITE would end
        // the offering, while here the failed NOTIFY returns 0 and the state stays at Ringing.
        sResponse notifyError(481, "NOTIFY");
        cNetworkEvent ev(cSipEvent::e4XXResponse, notifyError.rec, d[0]);
        EXPECT_EQ(appl.sipHandleError(ev), 0);
        EXPECT_EQ(appl.getCallState(), APPL_CALL_RINGING);
        // A failed media change returns to Active.
        appl.setCallState(APPL_CALL_MEDIA_MODIFY);
        // A refused re-INVITE leaves the session as it was before the attempt, so the application
        // goes back from Media Modify to Active and not on to Terminating. The same event is used
        // again right after for the check in the Active state.
        sResponse reinviteError(488);
        cNetworkEvent media(cSipEvent::e4XXResponse, reinviteError.rec, d[0]);
        appl.postProcessInvite4xxResponse(media);
        EXPECT_EQ(appl.getCallState(), APPL_CALL_ACTIVE);
        // Errors in Active are ignored.
        EXPECT_EQ(appl.sipHandleByeErrorResponse(media), 0);
        EXPECT_EQ(appl.getCallState(), APPL_CALL_ACTIVE);
        // A 422 clears the dialog's remote tag to retry.
        d[0]->setRemoteTag("tag-1");
        appl.setCallState(APPL_CALL_PROCEEDING);
        // 422 asks for a longer session interval, and the INVITE is sent anew. The new attempt is
        // no request inside an existing dialog, so the tag learned from the refusing side must be
        // gone; the state stays at Proceeding because the contact is still being tried.
        sResponse tooSmall(422);
        cNetworkEvent st(cSipEvent::e4XXResponse, tooSmall.rec, d[0]);
        appl.postProcessInvite4xxResponse(st);
        EXPECT_STREQ(d[0]->getRemoteTag(), "");
        EXPECT_EQ(appl.getCallState(), APPL_CALL_PROCEEDING);
    });
}

// Sends the same 200 through the application in five situations. The state, the source dialog and
// two marks in the context decide between silence, ACK, ACK with BYE, and normal processing;
// proceed reports to the caller whether the answer may go on.
TEST(SipCallApplTest, LateAnswersAreAcknowledgedAndCleared)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("late@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cRecordingCallAppl appl;
        appl.setCallContext(ctx);
        std::vector<cSipDialogBase*> d = fork(appl, 2, "l");
        ASSERT_EQ(d.size(), 2u);
        appl.setActiveDialog(d[0]);
        sResponse ok(200);
        // An in and out argument: the handler turns it to false when it has dealt with the answer
        // itself. It is set back to true before the last case, because a false left over from the
        // earlier calls would hide whether that case lets the answer through.
        bool proceed = true;

        // Active: a repeat on the answered dialog gets nothing; another
        // contact's answer gets ACK, then BYE.
        appl.setCallState(APPL_CALL_ACTIVE);
        cNetworkEvent again(cSipEvent::e2XXResponse, ok.rec, d[0]);
        appl.preProcessInvite200OKResponse(again, proceed);
        EXPECT_FALSE(proceed);
        EXPECT_TRUE(gProbes[d[0]].sent.empty());
        cNetworkEvent late(cSipEvent::e2XXResponse, ok.rec, d[1]);
        appl.preProcessInvite200OKResponse(late, proceed);
        // The contact believes it has a call, so the 200 is acknowledged first and then the
        // unwanted dialog is ended. The order counts: the BYE follows the ACK that completes the
        // INVITE on this dialog.
        EXPECT_EQ(gProbes[d[1]].sent, (std::vector<std::string>{"ACK", "BYE"}));

        // Delayed media: the 200 is a repeat.
        ctx->m_bits.m_delayedMediaStream = 1;
        // The probe collects over the whole test, so it is emptied before a case whose result has
        // to stand alone. With the delayed media mark set, even the dialog that got ACK and BYE a
        // moment ago receives nothing.
        gProbes[d[1]].sent.clear();
        appl.preProcessInvite200OKResponse(late, proceed);
        EXPECT_TRUE(gProbes[d[1]].sent.empty());
        ctx->m_bits.m_delayedMediaStream = 0;

        // Terminating: ACK and BYE, but only ACK after a received BYE.
        appl.setCallState(APPL_CALL_TERMINATING);
        // The context remembers the SIP event it handled last. With 0 the late answer gets ACK and
        // BYE; with SIP_MSG_BYE the far side has already ended the dialog, so a BYE of our own
        // would find nothing and the ACK is enough.
        ctx->m_handledSipEvent = 0;
        appl.preProcessInvite200OKResponse(late, proceed);
        EXPECT_EQ(gProbes[d[1]].sent, (std::vector<std::string>{"ACK", "BYE"}));
        gProbes[d[1]].sent.clear();
        ctx->m_handledSipEvent = SIP_MSG_BYE;
        appl.preProcessInvite200OKResponse(late, proceed);
        EXPECT_EQ(gProbes[d[1]].sent, (std::vector<std::string>{"ACK"}));

        // Proceeding: the answering dialog becomes active and goes on.
        appl.setCallState(APPL_CALL_PROCEEDING);
        proceed = true;
        appl.preProcessInvite200OKResponse(late, proceed);
        EXPECT_TRUE(proceed);
        EXPECT_EQ(appl.getActiveDialog(), d[1]);
        // The application is a local object while the context stays in the store, so the link is
        // cut before the application goes out of scope.
        appl.setCallContext(nullptr);
    });
}

// Runs one timeout where other contacts remain and one that ends the trial. After the first, two
// of three dialogs are left and the call goes on; the second concerns a contact marked for
// rerouting and cancels the remaining one.
TEST(SipCallApplTest, TimeOutOfOneContactFreesOnlyThatContact)
{
    withApplStore([] {
        cRecordingCallAppl appl;
        appl.setCallState(APPL_CALL_PROCEEDING);
        std::vector<cSipDialogBase*> d = fork(appl, 3, "t");
        ASSERT_EQ(d.size(), 3u);
        cSipTimer timerB;
        // The timer kind travels as an integer inside a pointer member, so it has to be widened to
        // the size of a pointer first. The value is never followed as an address here.
        timerB.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_B));
        cSipEvent ev = eventFrom(d[1], &timerB, cSipEvent::eTxTimeout);
        EXPECT_EQ(appl.sipProcessApplicationTimerEvent(ev), 0);
        EXPECT_FALSE(inStore("t2"));
        EXPECT_EQ(appl.dialogList().count(), 2);
        // The dialog behind d[1] is already freed, and its address serves merely as the key into
        // gProbes. The count of 1 shows that the contact was cancelled before its dialog was
        // removed.
        EXPECT_EQ(gProbes[d[1]].cancels, 1);

        // A contact marked for subscriber rerouting ends the trial: the
        // others are cancelled.
        cSipProxyData contact;
        contact.m_subReroute = true;
        // The dialog gets the address of a local object. It has to be taken back before that
        // object goes out of scope and before the dialog is freed, which is what the null
        // assignment after the checks does.
        d[2]->getOrMakeHeapBlock()->m_proxyData = &contact;
        cSipEvent sub = eventFrom(d[2], &timerB, cSipEvent::eTxTimeout);
        EXPECT_TRUE(appl.checkDialogReroute(sub));
        appl.sipProcessApplicationTimerEvent(sub);
        // The rerouted contact becomes the active dialog, so that the further handling knows whose
        // failure counts. d[0], the last other contact, is cancelled once; d[1] had left the list
        // before.
        EXPECT_EQ(appl.getActiveDialog(), d[2]);
        EXPECT_EQ(gProbes[d[0]].cancels, 1);
        d[2]->heapBlock()->m_proxyData = nullptr;

        // Timer expiries of other kinds are ignored.
        VytTmNotifyMsg note{};
        const int32_t word0 = 999 << 16;
        // The user data is a raw byte field, so the word is copied in and not assigned through a
        // cast pointer. The kind set here matches no timer the application handles, and the event
        // is answered with 0 although it has no source dialog.
        std::memcpy(note.m_userData, &word0, sizeof word0);
        cSipEvent other = eventFrom(nullptr, &note, cSipEvent::eTimerExpired);
        EXPECT_EQ(appl.sipProcessApplicationTimerEvent(other), 0);
    });
}

// The failure of a contact that may be rerouted carries the reroute mark to
// the call state machine, which asks the engine for another contact.
TEST(SipCallApplTest, AReroutableContactsFailureIsMarkedForTheRelease)
{
    withApplStore([] {
        cRecordingCallAppl appl;
        std::vector<cSipDialogBase*> d = fork(appl, 1, "rr");
        ASSERT_EQ(d.size(), 1u);
        // Two rounds on the same dialog differ only in the mark of the contact. Both end in
        // Terminating, so the state cannot tell them apart; the flag in the response record is
        // what carries the difference on to the release.
        for (const bool reroutable : {false, true})
        {
            SCOPED_TRACE(reroutable);
            appl.setCallState(APPL_CALL_PROCEEDING);
            cSipProxyData contact;
            contact.m_subReroute = reroutable;
            // As in the timeout test the contact is a local object lent to the dialog. It is taken
            // back at the end of the round, before the next round creates another one.
            d[0]->getOrMakeHeapBlock()->m_proxyData = &contact;
            sResponse busy(486);
            cNetworkEvent ev(cSipEvent::e4XXResponse, busy.rec, d[0]);
            appl.sipHandleError(ev);
            // The application writes the mark into the received record itself. Whoever handles the
            // record after sipHandleError can therefore read it from there without asking the
            // dialog again.
            EXPECT_EQ((busy.rec->m_flags & sip_msg_struct_t::FLAG_REROUTE) != 0, reroutable);
            EXPECT_EQ(appl.getCallState(), APPL_CALL_TERMINATING);
            d[0]->heapBlock()->m_proxyData = nullptr;
        }
    });
}

// Covers what the trunk application keeps between events: one held message of the call engine, the
// data for a retry after a delay, and the current dialog. Each is shown being set, being refused
// or replaced, and being cleared.
TEST(SipCallApplTest, TrunkHeldMessagesAndCurrentDialog)
{
    withApplStore([] {
        cSipNNIAppl trunk;
        char body1[] = "first";
        char body2[] = "second";
        VytComMsg_t m1{208, 1, sizeof body1, body1};
        VytComMsg_t m2{208, 1, sizeof body2, body2};
        // There is room for one held message: the second call takes the place of the first, so
        // "second" is found and "first" is gone. Passing null changes nothing, and the message
        // goes away through deleteQueuedMessage.
        trunk.queueUCEMessage(&m1);
        trunk.queueUCEMessage(&m2);
        ASSERT_NE(trunk.queuedUceMsg(), nullptr);
        EXPECT_STREQ(static_cast<const char*>(trunk.queuedUceMsg()->data), "second");
        trunk.queueUCEMessage(nullptr);
        EXPECT_NE(trunk.queuedUceMsg(), nullptr);
        trunk.deleteQueuedMessage();
        EXPECT_EQ(trunk.queuedUceMsg(), nullptr);

        // Retry-After data needs a context.
        trunk.addRetryAfterData(&m1, eMediaModify, true);
        EXPECT_EQ(trunk.retryAfterMsg(), nullptr);
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("trunk@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        trunk.setCallContext(ctx);
        trunk.addRetryAfterData(&m1, eMediaModify, true);
        ASSERT_NE(trunk.retryAfterMsg(), nullptr);
        EXPECT_TRUE(trunk.m_retryAfterDataFlag);
        EXPECT_EQ(trunk.m_retryAfterCallState, eMediaModify);
        // Message, flag and call state are cleared as one. If one of them stayed, the application
        // would look as if a retry were still due for a message it no longer has.
        trunk.clearRetryAfterData();
        EXPECT_EQ(trunk.retryAfterMsg(), nullptr);
        EXPECT_FALSE(trunk.m_retryAfterDataFlag);
        EXPECT_EQ(trunk.m_retryAfterCallState, 0);

        // The current dialog: replaced, forgotten when it goes, none
        // without data.
        cSipDialogBase* a = newDialog("cur-a", &trunk);
        // For eReplaceDialog the new dialog travels as the data of the event and not as its
        // source. A null in that place is a valid request as well and leaves the trunk without a
        // current dialog, as the check further down shows.
        cSipEvent replace = eventFrom(nullptr, a, cSipEvent::eReplaceDialog);
        EXPECT_EQ(trunk.postProcessReplaceDialog(replace), 0);
        EXPECT_EQ(trunk.getActiveDialog(), a);
        cSipEventHandler stranger;
        // removeChild compares the child with the current dialog before it forgets it, so the end
        // of an unrelated handler leaves the reference alone.
        trunk.removeChild(&stranger, SIP_OBJ_DIALOG);
        EXPECT_EQ(trunk.getActiveDialog(), a);
        // The trunk drops its reference but does not free the dialog: the same dialog is set as
        // active again two steps later.
        trunk.removeChild(a, SIP_OBJ_DIALOG);
        EXPECT_EQ(trunk.getActiveDialog(), nullptr);
        trunk.setActiveDialog(a);
        cSipEvent none = eventFrom(nullptr, nullptr, cSipEvent::eReplaceDialog);
        trunk.sipProcessInternalEvent(none);
        EXPECT_EQ(trunk.getActiveDialog(), nullptr);

        // Without context a timer event is refused; with one, expiries
        // are ignored.
        VytTmNotifyMsg note{};
        cSipEvent expiry = eventFrom(nullptr, &note, cSipEvent::eTimerExpired);
        // The return value separates the two cases: 0 means taken and ignored, 1 means refused
        // because there is no context to relate the timer to. The event is the same both times.
        EXPECT_EQ(trunk.sipProcessApplicationTimerEvent(expiry), 0);
        trunk.setCallContext(nullptr);
        EXPECT_EQ(trunk.sipProcessApplicationTimerEvent(expiry), 1);
    });
}

namespace
{
// The application data record of an answered call (items after the header).
std::string encodedRecord(cSipCallAppl& appl)
{
    std::string buffer(appl.addEncodeBufferLength(appl.getCallContext()), '\0');
    char* cursor = buffer.data();
    int used = 0;
    int remaining = static_cast<int>(buffer.size());
    EXPECT_EQ(appl.encodeSipCallAppl(cursor, used, remaining), 0);
    buffer.resize(static_cast<std::size_t>(used));
    return buffer;
}

// Copies the bytes in the order of this machine, without conversion to network order. The records
// built by hand therefore match what encoder and decoder exchange between equal machines.
std::string int32Text(int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// One item is a tag of two bytes, a length of two bytes and the value; the length counts the value
// alone. item(10604, int32Text(3)) is thus 8 bytes long with 4 in its length field. The length is
// a signed 16-bit number, which limits a value to 32767 bytes.
std::string item(int16_t tag, const std::string& value)
{
    std::string out(4, '\0');
    const auto len = static_cast<int16_t>(value.size());
    std::memcpy(out.data(), &tag, 2);
    std::memcpy(out.data() + 2, &len, 2);
    return out + value;
}
} // namespace

// Encodes an application, changes it, and lets the record bring the old values back. After that it
// feeds the decoder damaged, oversized and unknown records. The decoder is static: it finds the
// application through the key in the record, so the record decides which object is written.
TEST(SipCallApplTest, PartnerRecordRebuildsTheApplicationUnderItsKey)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("copy@h", rc, false, 0);
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("copy@h", rc);
        ASSERT_TRUE(ctx != nullptr && appl != nullptr);
        ::new (appl) cSipCallAppl();
        appl->setKey("copy@h");
        cSipShmData::insertSipCallApplList(appl, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        appl->setCallContext(ctx);
        appl->m_mcEnabled = true;
        appl->m_side = 2;
        appl->m_ctxPeer = 17;
        appl->setCallState(APPL_CALL_ACTIVE);
        const std::string record = encodedRecord(*appl);

        // The partner's copy is overwritten by the record.
        appl->m_mcEnabled = false;
        appl->m_side = 0;
        appl->m_ctxPeer = -1;
        appl->setCallState(APPL_CALL_IDLE);
        EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(record.data(), static_cast<int>(record.size())), 0);
        EXPECT_TRUE(appl->m_mcEnabled);
        EXPECT_EQ(appl->m_side, 2);
        EXPECT_EQ(appl->m_ctxPeer, 17);
        EXPECT_EQ(appl->getCallState(), APPL_CALL_ACTIVE);

        // A record cut anywhere changes nothing it cannot read whole and
        // never reads past its end.
        for (std::size_t cut = 0; cut < record.size(); ++cut)
        {
            appl->m_side = 5;
            const std::string part = record.substr(0, cut);
            cSipCallAppl::decodeSipCallAppl(part.data(), static_cast<int>(part.size()));
            EXPECT_TRUE(appl->m_side == 5 || appl->m_side == 2) << cut;
        }
        // An item running past its record drops the whole record.
        appl->m_side = 5;
        // The key item carries the terminating zero of the key inside its value, hence the added
        // '\0'. The item with 9 is intact and stands before the damaged one, so the unchanged
        // m_side shows that the lengths are checked before any value is stored.
        std::string broken = item(10600, std::string("copy@h") + '\0') + item(10604, int32Text(9)) +
                             item(10605, int32Text(1));
        // Worked out: the key item takes 4 + 7 = 11 bytes, the two others 8 each, 27 in all. The
        // last item begins at 19, so 27 - 6 = 21 is the low byte of its length, and 40 stands
        // where only 4 bytes follow.
        broken[broken.size() - 6] = 40;  // length word of the last item  // the last item claims 40 bytes
        EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(broken.data(), static_cast<int>(broken.size())), 1);
        EXPECT_EQ(appl->m_side, 5);

        // Values longer than their field are copied to the field's width.
        const std::string wide = item(10600, std::string("copy@h") + '\0') +
                                 item(10604, std::string("\x07\0\0\0\xff\xff\xff\xff", 8)) +
                                 item(10602, std::string("\0\x01", 2));
        EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(wide.data(), static_cast<int>(wide.size())), 0);
        EXPECT_EQ(appl->m_side, 7);
        EXPECT_FALSE(appl->m_mcEnabled);

        // A key that names no application creates nothing.
        const std::string stranger = item(10600, std::string("nobody@h") + '\0') + item(10604, int32Text(3));
        EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(stranger.data(), static_cast<int>(stranger.size())), 1);
        EXPECT_EQ(cSipShmData::findSipCallApplByKey("nobody@h", rc), nullptr);
        // Items that end before the key item name no application.
        const std::string keyless = item(10604, int32Text(3));
        EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(keyless.data(), static_cast<int>(keyless.size())), 1);
        // A key that names a copied context without application: the
        // application is made for that context and filled.
        cSipContext* fresh = cSipShmData::getNewContext("fresh@h", rc, false, 0);
        ASSERT_NE(fresh, nullptr);
        const std::string first = item(10600, std::string("fresh@h") + '\0') + item(10604, int32Text(6));
        EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(first.data(), static_cast<int>(first.size())), 0);
        cSipCallAppl* made = cSipShmData::findSipCallApplByKey("fresh@h", rc);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_side, 6);
        // The link is made in both directions: the application knows its context and the context
        // its application. Both ends are undone at the end of the test.
        EXPECT_EQ(made->getCallContext(), fresh);
        EXPECT_EQ(fresh->getSipAppl(), static_cast<cSipBaseCallpAppl*>(made));
        made->setCallContext(nullptr);
        fresh->setSipAppl(nullptr);
        appl->setCallContext(nullptr);
    });
}

// A partner record whose application, found by key, carries another
// process's vtable pointer (an earlier run of this instance wrote it, or the
// sibling instance of the segment restored it for itself): one of this
// instance's group is made this process's object and filled; one of the
// other group is refused and counted, and nothing of it is called.
TEST(SipCallApplTest, PartnerRecordOverAnotherProcesssObjectIsAdoptedOrRefused)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("moved@h", rc, false, 0);
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("moved@h", rc);
        ASSERT_TRUE(ctx != nullptr && appl != nullptr);
        ::new (appl) cSipCallAppl();
        appl->setKey("moved@h");
        cSipShmData::insertSipCallApplList(appl, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        appl->setCallContext(ctx);
        appl->setCallState(APPL_CALL_ACTIVE);
        appl->m_side = 2;
        const std::string record = encodedRecord(*appl);
        uintptr_t own = 0;
        // Keeps this process's vtable pointer as a number so that it can be compared and put back.
        // memcpy is used because the word is no declared member of the class.
        std::memcpy(&own, static_cast<const void*>(appl), sizeof own);
        // An address in no mapping of this process.
        const uintptr_t foreign = 0x00007777000010f0u;
        // The reference is normally read only from outside; the cast lets the test change the
        // range in place. where is an alias of the member, so assigning to it later changes the
        // application and assigning mine restores it.
        auto& where = const_cast<cDynShmPtr&>(*appl->getShmContextPtr());
        const cDynShmPtr mine = where;

        struct
        {
            const char* name;
            int32_t range;   // the range of the application's context
            int rc;
            int side;        // m_side afterwards
            uint64_t adopted, refused;
        } const cases[] = {
            {"this group's copy", mine.m_type, 0, 2, 1, 0},
            {"the other group's copy", mine.m_type == 0 ? 1 : 0, 1, 9, 0, 1},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The counters run on for the whole process, so the test takes their values first and
            // checks the difference. Other tests that adopt or refuse copies do not disturb it
            // that way.
            const uint64_t adopted = sipPartnerCopiesAdopted();
            const uint64_t refused = sipPartnerCopiesRefused();
            where.m_type = c.range;
            appl->m_side = 9;
            // From here until the own pointer is written back no virtual member of appl may be
            // called, since the call would jump through an address that is not mapped. The reads
            // in between go to plain data.
            std::memcpy(static_cast<void*>(appl), &foreign, sizeof foreign);
            EXPECT_EQ(cSipCallAppl::decodeSipCallAppl(record.data(), static_cast<int>(record.size())), c.rc);
            uintptr_t now = 0;
            std::memcpy(&now, static_cast<const void*>(appl), sizeof now);
            // An adopted object carries this process's pointer again; a refused one keeps the
            // foreign word, so the decoder has not even repaired it. The pointer is then written
            // back by hand for both rows, which makes the object usable for the next one.
            EXPECT_EQ(now, c.rc == 0 ? own : foreign);
            std::memcpy(static_cast<void*>(appl), &own, sizeof own);
            EXPECT_EQ(appl->m_side, c.side);
            EXPECT_EQ(sipPartnerCopiesAdopted() - adopted, c.adopted);
            EXPECT_EQ(sipPartnerCopiesRefused() - refused, c.refused);
        }
        where = mine;
        appl->setCallContext(nullptr);
    });
}

namespace
{
// The first word of an object: its vtable pointer.
uintptr_t firstWord(const void* p)
{
    uintptr_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A call application of the store linked to a new context under the key;
// ownRange false: its context reference names the other instance's range.
cSipCallAppl* storeCallAppl(const char* key, bool ownRange)
{
    int rc = -1;
    cSipContext* ctx = cSipShmData::getNewContext(key, rc, false, 0);
    cSipCallAppl* appl = cSipShmData::getSipCallApplByKey(key, rc);
    EXPECT_TRUE(ctx != nullptr && appl != nullptr);
    if (ctx == nullptr || appl == nullptr)
        return nullptr;
    ::new (appl) cSipCallAppl();
    appl->setKey(key);
    cSipShmData::insertSipCallApplList(appl, rc);
    appl->setCallContext(ctx);
    if (!ownRange)
        const_cast<cDynShmPtr&>(*appl->getShmContextPtr()).m_type ^= 1;
    return appl;
}
} // namespace

// An instance that starts again beside its running sibling finds the
// objects its earlier run left with the vtables the sibling gave them at
// its own start: its dialogs (by their creator flag) and the applications
// of its context range become this process's objects, data kept, and its
// dialogs lose what pointed into the ended process; the sibling's objects
// are left as they are.
TEST(SipCallApplTest, ARestartedInstanceBesideItsSiblingAdoptsOnlyItsOwnObjects)
{
    withApplStore([] {
        const uintptr_t foreign = 0x00007777000010f0u;
        cSipCallAppl* mine = storeCallAppl("mine@h", true);
        cSipCallAppl* theirs = storeCallAppl("theirs@h", false);
        cSipDialogBase* ownDialog = newStoreDialog("own-dialog");
        cSipDialogBase* siblingDialog = newStoreDialog("sibling-dialog");
        // A copy of the partner's dialog of this instance's call: the
        // partner's creator flag, the call's Call-ID.
        cSipDialogBase* copiedDialog = newStoreDialog("copied-dialog");
        ASSERT_TRUE(ownDialog != nullptr && siblingDialog != nullptr && copiedDialog != nullptr);
        // The Call-ID names the context of mine, so the dialog counts as this instance's although
        // its creator flag, set below, says the active process made it. The call outweighs the
        // flag when it can be found.
        std::snprintf(copiedDialog->m_callId, sizeof copiedDialog->m_callId, "%s", "mine@h");
        const uintptr_t applVtable = firstWord(mine);
        const uintptr_t dialogVtable = firstWord(ownDialog);
        // This instance is the standby of its group; the sibling created its
        // dialog as the active one.
        activeProcess = false;
        ownDialog->m_processFlags &= ~DLG_CREATED_BY_ACTIVE;
        siblingDialog->m_processFlags |= DLG_CREATED_BY_ACTIVE;
        copiedDialog->m_processFlags |= DLG_CREATED_BY_ACTIVE;
        // Both dialogs get a pointer into the ended process. For the own dialog it has to be
        // cleared without being followed or freed; for the sibling's it must survive, because to
        // the sibling it may be a valid address.
        ownDialog->m_bodyBuffer = reinterpret_cast<char*>(foreign);
        siblingDialog->m_bodyBuffer = reinterpret_cast<char*>(foreign);
        for (void* p : {static_cast<void*>(mine), static_cast<void*>(theirs), static_cast<void*>(ownDialog),
                        static_cast<void*>(siblingDialog), static_cast<void*>(copiedDialog)})
            std::memcpy(p, &foreign, sizeof foreign);

        // The three are mine, ownDialog and copiedDialog. The count is returned by the start
        // procedure, so an object of the sibling taken by mistake would show as 4 before the
        // single checks do.
        EXPECT_EQ(pSipDynShmData->adoptOwnElements(), 3);
        EXPECT_EQ(firstWord(copiedDialog), dialogVtable);
        EXPECT_EQ(firstWord(mine), applVtable);
        EXPECT_STREQ(mine->getKey(), "mine@h");
        EXPECT_EQ(firstWord(ownDialog), dialogVtable);
        EXPECT_EQ(ownDialog->m_bodyBuffer, nullptr);
        // The mark tells later code that the dialog comes from an earlier run. It is set together
        // with the loss of the body buffer, so the missing buffer can be understood.
        EXPECT_NE(ownDialog->m_processFlags & DLG_RESTARTED, 0u);
        EXPECT_EQ(firstWord(theirs), foreign);
        EXPECT_EQ(firstWord(siblingDialog), foreign);
        // The sibling's objects were rightly left with the foreign word. The test now plays the
        // sibling and writes a valid pointer back, so that the later calls on these objects and
        // the end of the store do not jump through it.
        std::memcpy(static_cast<void*>(theirs), &applVtable, sizeof applVtable);
        std::memcpy(static_cast<void*>(siblingDialog), &dialogVtable, sizeof dialogVtable);
        EXPECT_EQ(siblingDialog->m_bodyBuffer, reinterpret_cast<char*>(foreign));
        siblingDialog->m_bodyBuffer = nullptr;
        const_cast<cDynShmPtr&>(*theirs->getShmContextPtr()).m_type ^= 1;
        activeProcess = true;
        mine->setCallContext(nullptr);
        theirs->setCallContext(nullptr);
    });
}

// The QSIG applications an earlier run of the instance left carry that
// process's vtable pointer too (another address wherever the program is
// loaded elsewhere), and the start beside the running sibling goes on to
// link them through their virtual members: those of its range become this
// process's objects, data kept, and lose the offered SDP the ended process
// held for them; the sibling's are left as they are.
TEST(SipCallApplTest, ARestartedInstanceBesideItsSiblingAdoptsItsQsigApplications)
{
    // The store is set up with room for QSIG applications, which is why this test passes its own
    // configuration as the second argument of withApplStore.
    sSipShmConfig config = sipApplStoreConfig();
    config.qsigAppl = 20;
    withApplStore(
        [] {
            const uintptr_t foreign = 0x00007777000010f0u;
            // An address that must not be followed by anyone: it stands for a negotiator of the
            // ended process. Both applications get it, so the different treatment of the two is
            // visible in getOfferedSdp.
            auto* const earlierSdp = reinterpret_cast<cSdpNegotiator*>(foreign);
            int rc = -1;
            cSipContext* ownCtx = cSipShmData::getNewContext("adopt-qsig-mine@h", rc, false, 0);
            cSipContext* otherCtx = cSipShmData::getNewContext("adopt-qsig-theirs@h", rc, false, 0);
            ASSERT_TRUE(ownCtx != nullptr && otherCtx != nullptr);
            cSipQsigAppl* mine = cSipQsigAppl::getNewSipQsigAppl("adopt-qsig-mine@h", ownCtx, nullptr);
            cSipQsigAppl* theirs = cSipQsigAppl::getNewSipQsigAppl("adopt-qsig-theirs@h", otherCtx, nullptr);
            ASSERT_TRUE(mine != nullptr && theirs != nullptr);
            // The sibling's application names a context of the other range.
            const_cast<cDynShmPtr&>(*theirs->getShmContextPtr()).m_type ^= 1;
            // The pointers are stored while both objects still carry a valid vtable. The calls
            // come before the words are overwritten; in the other order they would work on objects
            // that count as foreign.
            mine->adoptOfferedSdp(earlierSdp);
            theirs->adoptOfferedSdp(earlierSdp);
            const uintptr_t qsigVtable = firstWord(mine);
            ASSERT_NE(qsigVtable, foreign);
            for (void* p : {static_cast<void*>(mine), static_cast<void*>(theirs)})
                std::memcpy(p, &foreign, sizeof foreign);

            // One application was adopted, mine. It gets the vtable pointer and loses the offered
            // SDP, while key and other data stay.
            EXPECT_EQ(pSipDynShmData->adoptOwnElements(), 1);
            EXPECT_EQ(firstWord(mine), qsigVtable);
            EXPECT_STREQ(mine->getKey(), "adopt-qsig-mine@h");
            EXPECT_EQ(mine->getOfferedSdp(), nullptr);
            EXPECT_EQ(firstWord(theirs), foreign);
            std::memcpy(static_cast<void*>(theirs), &qsigVtable, sizeof qsigVtable);
            EXPECT_EQ(theirs->getOfferedSdp(), earlierSdp);
            // The invented address is removed before the clean-up, which would otherwise have to
            // deal with a negotiator that does not exist. The range is flipped back as well, so
            // that the context finds its own application.
            theirs->adoptOfferedSdp(nullptr);
            const_cast<cDynShmPtr&>(*theirs->getShmContextPtr()).m_type ^= 1;
            // A context in the state eTerminated takes its application with it when it is cleaned
            // up. The lookups by key afterwards show that both applications have left the store,
            // the adopted one included.
            for (cSipContext* ctx : {ownCtx, otherCtx})
            {
                ctx->m_state = eTerminated;
                ctx->sipPerformCleanup(false, false, false);
            }
            EXPECT_EQ(cSipShmData::findSipQsigApplByKey("adopt-qsig-mine@h", rc), nullptr);
            EXPECT_EQ(cSipShmData::findSipQsigApplByKey("adopt-qsig-theirs@h", rc), nullptr);
        },
        config);
}

// The keyset line calls an earlier run of the instance left carry that
// process's vtable pointer as well, and anything of the restarted process
// that reaches one calls through its virtual members: those of its range
// become this process's objects, data kept, and lose the contact list and
// set-up data the ended process held for them; the sibling's are left as
// they are.
TEST(SipCallApplTest, ARestartedInstanceBesideItsSiblingAdoptsItsKeysetLineCalls)
{
    sSipShmConfig config = sipApplStoreConfig();
    config.keysetLineCalls = 20;
    withApplStore(
        [] {
            const uintptr_t foreign = 0x00007777000010f0u;
            auto* const earlierSetup = reinterpret_cast<cSipSetupData*>(foreign);
            auto* const earlierEntry = reinterpret_cast<cSipContactList*>(foreign);
            int rc = -1;
            // Builds a keyset line call with its context and fills in the list head and the set-up
            // data as an ended process would have left them: a count of 2 and addresses valid
            // nowhere here. Returns null when the store has no place, before anything is
            // constructed.
            const auto keysetCall = [&](const char* key) -> cSipKeysetLineCall* {
                cSipContext* ctx = cSipShmData::getNewContext(key, rc, false, 0);
                cSipKeysetLineCall* call = cSipShmData::getNewKeysetLine(rc);
                if (ctx == nullptr || call == nullptr)
                    return nullptr;
                ::new (call) cSipKeysetLineCall();
                call->setKey(key);
                cSipShmData::insertKeysetLineCallList(call, rc);
                call->setCallContext(ctx);
                call->m_contact_list.m_count = 2;
                call->m_contact_list.m_first = earlierEntry;
                call->m_setupData = earlierSetup;
                return call;
            };
            cSipKeysetLineCall* mine = keysetCall("adopt-klc-mine@h");
            cSipKeysetLineCall* theirs = keysetCall("adopt-klc-theirs@h");
            ASSERT_TRUE(mine != nullptr && theirs != nullptr);
            // The sibling's call names a context of the other range.
            const_cast<cDynShmPtr&>(*theirs->getShmContextPtr()).m_type ^= 1;
            const uintptr_t keysetVtable = firstWord(mine);
            ASSERT_NE(keysetVtable, foreign);
            for (void* p : {static_cast<void*>(mine), static_cast<void*>(theirs)})
                std::memcpy(p, &foreign, sizeof foreign);

            EXPECT_EQ(pSipDynShmData->adoptOwnElements(), 1);
            EXPECT_EQ(firstWord(mine), keysetVtable);
            EXPECT_STREQ(mine->getKey(), "adopt-klc-mine@h");
            // The name is asked through a virtual call, which is possible only if the object was
            // adopted. The condition keeps a failed adoption a failed check; without it the call
            // would go through the foreign address and end the whole program.
            if (firstWord(mine) == keysetVtable)
            {
                EXPECT_STREQ(mine->sipGetApplicationTypeName(), "KeysetLineCall");
            }
            // The count goes to 0 together with the first pointer. A list with count 2 and no
            // first entry, or the other way round, would mislead the next walk through it.
            EXPECT_EQ(mine->m_contact_list.count(), 0);
            EXPECT_EQ(mine->m_contact_list.m_first, nullptr);
            EXPECT_EQ(mine->m_setupData, nullptr);
            EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("adopt-klc-mine@h", rc), mine);
            EXPECT_EQ(firstWord(theirs), foreign);
            std::memcpy(static_cast<void*>(theirs), &keysetVtable, sizeof keysetVtable);
            EXPECT_EQ(theirs->m_contact_list.count(), 2);
            EXPECT_EQ(theirs->m_contact_list.m_first, earlierEntry);
            EXPECT_EQ(theirs->m_setupData, earlierSetup);
            // The sibling's call still claims two entries at an address that cannot be read. The
            // list is reset and the set-up data cleared before the call is freed, so the freeing
            // finds nothing to follow.
            theirs->m_contact_list.reset("keyset contact list");
            theirs->m_setupData = nullptr;
            const_cast<cDynShmPtr&>(*theirs->getShmContextPtr()).m_type ^= 1;
            for (cSipKeysetLineCall* call : {mine, theirs})
            {
                call->setCallContext(nullptr);
                cSipShmData::freeKeysetLineCall(call);
            }
            EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("adopt-klc-mine@h", rc), nullptr);
            EXPECT_EQ(cSipShmData::findKeysetLineCallByKey("adopt-klc-theirs@h", rc), nullptr);
        },
        config);
}

// An instance that starts again finds the contexts of its calls without
// their links to their applications (those were addresses in the ended
// process), and the dialogs the applications held by address without
// their parent: whether it owns the segment (no sibling runs) or attaches
// beside its running sibling, each call, trunk and QSIG application of its
// range is linked to its context again and names its dialogs' parent, so
// that the end of the call (the partner's terminated copy) frees the
// application and its dialog with the context. Beside the sibling, the
// applications still carry the ended process's vtable pointers when the
// start links them.
TEST(SipCallApplTest, ARestartedInstanceLinksItsContextsToTheirApplicationsAgain)
{
    sSipShmConfig config = sipApplStoreConfig();
    config.qsigAppl = 20;
    withApplStore(
        [] {
            struct
            {
                const char* name;
                bool owner;  // no sibling runs: the instance owns the segment
            } const cases[] = {{"beside its running sibling", false}, {"owning the segment", true}};
            // The dialogs' parents by pool index resolve through it.
            sipInstallApplicationResolver();
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                // The round's name goes into the keys, as in "relink-call-beside@h" and
                // "relink-call-owner@h", so the objects of the second round cannot be mistaken for
                // leftovers of the first.
                const std::string tag = c.owner ? "owner" : "beside";
                const std::string callKey = "relink-call-" + tag + "@h";
                const std::string trunkKey = "relink-trunk-" + tag + "@h";
                const std::string qsigKey = "relink-qsig-" + tag + "@h";
                int rc = -1;
                cSipContext* callCtx = cSipShmData::getNewContext(callKey.c_str(), rc, false, 0);
                cSipContext* trunkCtx = cSipShmData::getNewContext(trunkKey.c_str(), rc, false, 0);
                cSipContext* qsigCtx = cSipShmData::getNewContext(qsigKey.c_str(), rc, false, 0);
                ASSERT_TRUE(callCtx != nullptr && trunkCtx != nullptr && qsigCtx != nullptr);
                cSipCallAppl* call = getNewSipCallAppl(callKey.c_str(), callCtx);
                cSipNNIAppl* trunk = getNewSipNNIAppl(trunkKey.c_str(), trunkCtx);
                cSipQsigAppl* qsig = cSipQsigAppl::getNewSipQsigAppl(qsigKey.c_str(), qsigCtx, nullptr);
                ASSERT_TRUE(call != nullptr && trunk != nullptr && qsig != nullptr);
                // The QSIG leg's dialog, held as the partner's copy holds it.
                cSipDialogBase* dialog = newStoreDialog((qsigKey + ":dialog").c_str());
                ASSERT_NE(dialog, nullptr);
                // The dialog has its own key but the Call-ID of the QSIG context. The Call-ID is
                // what ties it to the call and thereby to this instance when the start decides
                // whose dialog it is.
                std::snprintf(dialog->m_callId, sizeof dialog->m_callId, "%s", qsigKey.c_str());
                dialog->m_processFlags |= DLG_CREATED_BY_ACTIVE;
                // Three separate relations are set: the entry in the application's list, the
                // reference as active dialog, and the parent in the dialog. The first two have to
                // survive the start; from them the parent can be named again.
                qsig->sipAddDialogToList(dialog);
                qsig->setActiveDialog(dialog);
                dialog->m_parent.Set(qsig);
                // Beside the sibling, the applications carry the vtable
                // pointers of the process that ran before, as they do when
                // that process had the program at another address.
                if (!c.owner)
                {
                    const uintptr_t earlier = 0x00007777000010f0u;
                    for (void* p : {static_cast<void*>(call), static_cast<void*>(trunk), static_cast<void*>(qsig)})
                        std::memcpy(p, &earlier, sizeof earlier);
                }

                // Whether a sibling runs has to be known before the start, because it decides if
                // every object in use may be taken over or only those of the own range. It is set
                // back before the result is checked, so a failed check does not leave the mark for
                // other tests.
                sipShmSetSiblingRuns(!c.owner);
                bool attached = true;
                if (c.owner)
                    pSipDynShmData->Init();
                else
                    attached = cSipShmData::attachStore(11, sipApplStoreConfig().contextsPerRange, false, false);
                sipShmSetSiblingRuns(false);
                ASSERT_TRUE(attached);
                // The context stores a pointer to the base class, so the expected address is
                // converted to that type first. With several base classes the address of the part
                // may differ from that of the whole object.
                EXPECT_EQ(callCtx->getSipAppl(), static_cast<cSipBaseCallpAppl*>(call));
                EXPECT_EQ(trunkCtx->getSipAppl(), static_cast<cSipBaseCallpAppl*>(trunk));
                EXPECT_EQ(qsigCtx->getSipAppl(), static_cast<cSipBaseCallpAppl*>(qsig));
                EXPECT_EQ(dialog->m_parent.Get(), static_cast<cSipEventHandler*>(qsig));

                // Ending the calls is the real proof of the links: the clean-up reaches the
                // application through the context, and the dialog through the application. A
                // context without its link would leave the application and its dialog in the
                // store, and the lookups below would find them.
                for (cSipContext* ctx : {callCtx, trunkCtx, qsigCtx})
                {
                    ctx->m_state = eTerminated;
                    ctx->sipPerformCleanup(false, false, false);
                }
                EXPECT_EQ(cSipShmData::findSipCallApplByKey(callKey.c_str(), rc), nullptr);
                EXPECT_EQ(cSipShmData::findSipNNIApplByKey(trunkKey.c_str(), rc), nullptr);
                EXPECT_EQ(cSipShmData::findSipQsigApplByKey(qsigKey.c_str(), rc), nullptr);
                EXPECT_EQ(cSipShmData::findDialogByKey((qsigKey + ":dialog").c_str(), rc), nullptr);
            }
        },
        config);
}

// The segment's owner attaches again over the objects in use of both
// instances, each carrying another process's vtable pointer. While the
// sibling instance runs, the owner makes only its own applications and
// dialogs its objects, the sibling's keep the vtables of the sibling's
// process; with no sibling running, every object in use becomes the
// owner's.
TEST(SipCallApplTest, AnOwnerBesideItsRunningSiblingRestoresOnlyItsOwnObjects)
{
    withApplStore([] {
        const uintptr_t foreign = 0x00007777000010f0u;
        cSipCallAppl* mine = storeCallAppl("owner-mine@h", true);
        cSipCallAppl* theirs = storeCallAppl("owner-theirs@h", false);
        cSipDialogBase* ownDialog = newStoreDialog("owner-own-dialog");
        cSipDialogBase* siblingDialog = newStoreDialog("owner-sibling-dialog");
        ASSERT_TRUE(ownDialog != nullptr && siblingDialog != nullptr);
        // Of no call: the creator flag decides (this instance is the active).
        ownDialog->m_callId[0] = siblingDialog->m_callId[0] = '\0';
        // With an empty Call-ID there is no call that could decide, so the flag does. This process
        // is the active one here, hence the dialog with the flag is its own, the reverse of the
        // test with the standby.
        ownDialog->m_processFlags |= DLG_CREATED_BY_ACTIVE;
        siblingDialog->m_processFlags &= ~DLG_CREATED_BY_ACTIVE;
        const uintptr_t applVtable = firstWord(mine);
        const uintptr_t dialogVtable = firstWord(ownDialog);

        struct
        {
            const char* name;
            bool siblingRuns;
            uintptr_t theirsAfter;  // the sibling's objects' first word
        } const cases[] = {
            {"the sibling runs", true, foreign},
            {"no sibling runs", false, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The words are overwritten anew in each round. After the first round two objects had
            // already been adopted, and without this step the second round would prove nothing for
            // them.
            for (void* p : {static_cast<void*>(mine), static_cast<void*>(theirs), static_cast<void*>(ownDialog),
                            static_cast<void*>(siblingDialog)})
                std::memcpy(p, &foreign, sizeof foreign);
            sipShmSetSiblingRuns(c.siblingRuns);
            // Constructing the store object with the owner argument runs the restore of the
            // objects in use; ready() confirms that it came through. The sibling mark was set just
            // before, because the constructor already acts on it.
            ASSERT_TRUE((new cSipDynShmData(11, sipApplStoreConfig(), true))->ready());
            EXPECT_EQ(firstWord(mine), applVtable);
            EXPECT_EQ(firstWord(ownDialog), dialogVtable);
            EXPECT_EQ(firstWord(theirs), c.siblingRuns ? foreign : applVtable);
            EXPECT_EQ(firstWord(siblingDialog), c.siblingRuns ? foreign : dialogVtable);
            EXPECT_STREQ(mine->getKey(), "owner-mine@h");
        }
        sipShmSetSiblingRuns(false);
        const_cast<cDynShmPtr&>(*theirs->getShmContextPtr()).m_type ^= 1;
        mine->setCallContext(nullptr);
        theirs->setCallContext(nullptr);
    });
}

// A dialog record has the key item of the application first and the encoded dialog behind it.
// Decoding it finds both objects, puts the dialog into the list, makes it the active one and names
// the parent.
TEST(SipCallApplTest, PartnerDialogRecordLinksTheDialogOnce)
{
    withApplStore([] {
        int rc = -1;
        cSipCallAppl* appl = cSipShmData::getSipCallApplByKey("dlg@h", rc);
        ASSERT_NE(appl, nullptr);
        ::new (appl) cSipCallAppl();
        appl->setKey("dlg@h");
        cSipShmData::insertSipCallApplList(appl, rc);
        cSipDialogBase* dialog = newDialog("dlg@h:tag", nullptr);
        ASSERT_NE(dialog, nullptr);
        std::string body(8000, '\0');
        char* cursor = body.data();
        // encode uses length in both directions: it goes in as the room available and comes out as
        // the bytes written. The buffer is cut to that before it becomes part of the record.
        int length = static_cast<int>(body.size());
        ASSERT_EQ(dialog->encode(cursor, length), 0);
        body.resize(static_cast<std::size_t>(length));
        const std::string record = item(10600, std::string("dlg@h") + '\0') + body;
        // The partner sends the dialog again whenever it changes. The second round shows that the
        // link is made once: the count stays at 1 and does not grow with each copy.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(cSipCallAppl::decodeSipCallApplDialogList(record.data(), static_cast<int>(record.size())), 0);
            EXPECT_EQ(appl->dialogList().count(), 1);
            EXPECT_EQ(appl->getActiveDialog(), dialog);
            EXPECT_EQ(dialog->m_parent.Get(), static_cast<cSipEventHandler*>(appl));
        }
        // An item of length 0 before the key is an error.
        const std::string bad = item(10604, "") + record;
        EXPECT_EQ(cSipCallAppl::decodeSipCallApplDialogList(bad.data(), static_cast<int>(bad.size())), 1);
    });
}

// A partner record whose key names neither an application nor a copied
// context is dropped with its own text, under the trace writer's prefix.
TEST(SipCallApplTest, RecordsOfAnUnknownApplicationAreTracedInTheirOwnWords)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("callappl-unknown-").c_str(), 1);
    // The trace directory is taken from the environment, so it is set first and the trace reopened
    // afterwards. In the other order the lines would go to the file opened earlier and the test
    // would read an empty one.
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    // The line behind its time stamp, with the writer's prefix.
    const std::string writer = "\\[ERROR: sipCallApplSync\\.cpp_[0-9]+\\] ";
    struct
    {
        const char* name;
        bool dialogRecord;
        std::string record;
        std::string line;
    } const cases[] = {
        {"application record", false, item(10600, std::string("nobody@h") + '\0') + item(10604, int32Text(3)),
         writer + "Could not find call appl"},
        {"application record without key", false, item(10604, int32Text(3)), writer + "Could not find call appl"},
        {"dialog record", true, item(10600, std::string("nobody@h") + '\0'), writer + "Could not find call appl"},
    };
    withApplStore([&] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The size of the file before the call marks the start of the new text. Lines of
            // earlier rows would otherwise satisfy the search in the later ones, since all three
            // rows expect the same sentence.
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            const int rc = c.dialogRecord
                               ? cSipCallAppl::decodeSipCallApplDialogList(c.record.data(),
                                                                           static_cast<int>(c.record.size()))
                               : cSipCallAppl::decodeSipCallAppl(c.record.data(), static_cast<int>(c.record.size()));
            EXPECT_EQ(rc, 1);
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            // The line is held from both sides: date and time before the prefix and the line end
            // directly after the text. Anything added between prefix and text or behind it makes
            // the search fail.
            const std::regex line("(^|\n)[0-9-]+ [0-9:.]+ " + c.line + "\n");
            EXPECT_TRUE(std::regex_search(written, line)) << written;
        }
    });
    // The mask is global and is put back to 0, so the tests that follow write no trace they did
    // not ask for.
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SipCallApplTest, ByeCSeqMustExceedTheRemoteOne)
{
    struct
    {
        int32_t remote;
        int incoming;
        // A -1 stands for a result the test does not check, as the condition further down shows.
        // For the accepted BYE the state after it is the proof; for the refused ones the return
        // value 1 is expected as well.
        int result;
        eApplCallState after;
    } const cases[] = {
        {5, 5, 1, APPL_CALL_ACTIVE},
        {5, 4, 1, APPL_CALL_ACTIVE},
        {5, 6, -1, APPL_CALL_TERMINATING},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.incoming);
        withApplStore([&] {
            cRecordingCallAppl appl;
            std::vector<cSipDialogBase*> d = fork(appl, 1, "b");
            ASSERT_EQ(d.size(), 1u);
            appl.setActiveDialog(d[0]);
            appl.setCallState(APPL_CALL_ACTIVE);
            // Set by hand here to test the comparison alone. The next test takes the way through
            // the INVITE and so covers where the number comes from.
            d[0]->m_remoteSeqNum = c.remote;
            std::string text = "BYE sip:a@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKbye\r\n"
                               "From: <sip:b@h>;tag=2\r\nTo: <sip:a@h>;tag=1\r\nCall-ID: c1\r\nCSeq: " +
                               std::to_string(c.incoming) + " BYE\r\nContent-Length: 0\r\n\r\n";
            sip_msg_struct_t* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
            auto* msg = new cSip();
            ASSERT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
            rec->pSipObject = msg;
            cNetworkEvent ev(cSipEvent::eByeReceived, rec, d[0]);
            const int rc = appl.postProcessBye(ev);
            if (c.result >= 0)
            {
                EXPECT_EQ(rc, c.result);
            }
            EXPECT_EQ(appl.getCallState(), c.after);
            delete rec;
        });
    }
}

// The remote CSeq a BYE must exceed is the one the dialog took from the
// INVITE that made it; a BYE at or below it is answered 500 with the
// mismatch named in a Warning and goes no further, a higher one ends the
// call.
TEST(SipCallApplTest, ByeNotAboveTheInvitesCSeqIsAnsweredWithTheMismatch)
{
    // The text stays the caller's: the message refers to it.
    const auto parsed = [](std::string& text) {
        auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        EXPECT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0) << text;
        rec->pSipObject = msg;
        return rec;
    };
    struct
    {
        int bye;
        bool refused;
    } const cases[] = {{4, true}, {5, true}, {6, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bye);
        withApplStore([&] {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("bye-cseq@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cRecordingCallAppl appl;
            appl.setCallContext(ctx);
            std::vector<cSipDialogBase*> d = fork(appl, 1, "y");
            ASSERT_EQ(d.size(), 1u);
            std::string inviteText = "INVITE sip:a@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKinv\r\n"
                                     "From: <sip:b@h>;tag=2\r\nTo: <sip:a@h>\r\nCall-ID: c1\r\nCSeq: 5 INVITE\r\n"
                                     "Contact: <sip:b@10.0.0.1>\r\nContent-Length: 0\r\n\r\n";
            sip_msg_struct_t* invite = parsed(inviteText);
            sSipEventData made;
            made.m_msg = invite;
            cSipEvent creation;
            creation.m_data = &made;
            // Hands the INVITE to the dialog as it happens when the dialog is created. The number
            // of its CSeq line, 5, becomes the remote number, and the check right after makes sure
            // that the rows below compare against the right value.
            d[0]->saveRequestData(creation);
            ASSERT_EQ(d[0]->m_remoteSeqNum, 5);
            appl.setActiveDialog(d[0]);
            appl.setCallState(APPL_CALL_ACTIVE);
            std::string byeText = "BYE sip:a@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKbye\r\n"
                                  "From: <sip:b@h>;tag=2\r\nTo: <sip:a@h>;tag=1\r\nCall-ID: c1\r\nCSeq: " +
                                  std::to_string(c.bye) + " BYE\r\nContent-Length: 0\r\n\r\n";
            sip_msg_struct_t* bye = parsed(byeText);
            cNetworkEvent ev(cSipEvent::eByeReceived, bye, d[0]);
            const int result = appl.postProcessBye(ev);
            const sProbe& probe = gProbes[d[0]];
            if (c.refused)
            {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(appl.getCallState(), APPL_CALL_ACTIVE);
                // The 500 is the single thing sent: the refused BYE gets no 200 and causes no
                // request. The state stays at Active, so a repeated or delayed BYE cannot end a
                // call.
                ASSERT_EQ(probe.sent, (std::vector<std::string>{"500"}));
                EXPECT_EQ(probe.events[0], cSipEvent::eSend5XX);
                // For the row with 4 the expected text reads "Mismatch: The incoming cseq is 4 and
                // the remote cseq is 5." The two numbers are the ones compared, so the far side
                // can see the reason from the response alone.
                const std::string text = "Mismatch: The incoming cseq is " + std::to_string(c.bye) +
                                         " and the remote cseq is 5.";
                EXPECT_NE(probe.headers[0].find("Warning: 399 "), std::string::npos) << probe.headers[0];
                EXPECT_NE(probe.headers[0].find(text), std::string::npos) << probe.headers[0];
            }
            else
            {
                EXPECT_EQ(appl.getCallState(), APPL_CALL_TERMINATING);
                EXPECT_EQ(std::count(probe.sent.begin(), probe.sent.end(), "500"), 0);
            }
            // The entry is removed because the map goes by address: a dialog of the next round at
            // the same place would start with the 500 of this one. The messages are deleted after
            // it, when nothing uses the event any more.
            gProbes.erase(d[0]);
            delete bye;
            delete invite;
        });
    }
}

TEST(SipCallApplTest, AnswersToTheSwitchsByeAndCancelOnAForkedCall)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("fork-end@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cRecordingCallAppl appl;
        appl.setCallContext(ctx);
        std::vector<cSipDialogBase*> d = fork(appl, 3, "x");
        ASSERT_EQ(d.size(), 3u);
        // The three forks are told apart by the tag of the far side, since Call-ID and local tag
        // are the same for all. The tags are written in mixed case on purpose of the comparison
        // that follows.
        d[0]->setRemoteTag("TagA");
        d[1]->setRemoteTag("TagB");
        d[2]->setRemoteTag("TagC");
        appl.setActiveDialog(d[0]);
        appl.setCallState(APPL_CALL_ACTIVE);
        // The 200 to a BYE frees the dialog of its To tag, letter case aside.
        std::string ok = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKb\r\nFrom: <sip:a@h>;tag=1\r\n"
                         "To: <sip:b@h>;tag=tagb\r\nCall-ID: c1\r\nCSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n";
        sip_msg_struct_t* rec = new sip_msg_struct_t(ok.data(), ok.size(), 0, false);
        auto* msg = new cSip();
        ASSERT_EQ(msg->parse(ok.data(), static_cast<int>(ok.size())), 0);
        rec->pSipObject = msg;
        cNetworkEvent bye(cSipEvent::e2XXResponse, rec, d[1]);
        EXPECT_EQ(appl.sipHandleBye200OKResponse(bye), 0);
        // The To tag "tagb" matches "TagB", so the second dialog goes. The other two and the state
        // remain: the BYE was meant for one fork and not for the call.
        EXPECT_FALSE(inStore("x2"));
        EXPECT_TRUE(inStore("x1") && inStore("x3"));
        EXPECT_EQ(appl.getCallState(), APPL_CALL_ACTIVE);
        delete rec;

        // The 200 to a CANCEL of one of two contacts still offered removes
        // only that one and keeps the state and drops a kept error.
        appl.setCallState(APPL_CALL_PROCEEDING);
        // An error is planted so that its removal can be seen. Two dialogs are left at this point,
        // x1 and x3; the answer to the CANCEL concerns x3, and the offering goes on with x1.
        appl.m_savedErrorCode = 480;
        sResponse cancelled(200, "CANCEL");
        cNetworkEvent cancel(cSipEvent::e2XXResponse, cancelled.rec, d[2]);
        EXPECT_EQ(appl.sipHandleCancel200OKResponse(cancel), 0);
        EXPECT_FALSE(inStore("x3"));
        EXPECT_EQ(appl.dialogList().count(), 1);
        EXPECT_EQ(appl.m_savedErrorCode, 0);
        EXPECT_EQ(appl.getCallState(), APPL_CALL_PROCEEDING);

        // Stopping the INVITE retransmissions reaches every dialog.
        cSipEvent stop = eventFrom(nullptr, nullptr, cSipEvent::eCancelInviteRetransmission);
        EXPECT_EQ(appl.postProcessCancelInviteRetrans(stop), 0);
        EXPECT_EQ(gProbes[d[0]].sent.back(), "stop-retransmissions");
        appl.setCallContext(nullptr);
        cRecordingCallAppl empty;
        // An application without dialogs reports 1 for the same event, so the caller learns that
        // nobody was reached. The answer to a BYE without a message is refused in the same way.
        EXPECT_EQ(empty.postProcessCancelInviteRetrans(stop), 1);
        EXPECT_EQ(empty.sipHandleBye200OKResponse(stop), 1);
    });
}

namespace
{
// A trunk record (items after the header) of the application.
std::string trunkRecord(cSipNNIAppl& appl, bool full)
{
    std::string buffer(1200, '\0');
    char* cursor = buffer.data();
    int length = static_cast<int>(buffer.size());
    EXPECT_EQ(appl.encode(cursor, length, full), 0);
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// The decoder moves the cursor and reduces the remaining count, so both are local copies and the
// record itself stays usable for the next call. The operation decides whether data are stored, a
// dialog is linked or the copy is deleted.
int decodeTrunk(const std::string& record, int32_t op)
{
    const char* cursor = record.data();
    int remaining = static_cast<int>(record.size());
    return cSipNNIAppl::decode(cursor, remaining, op);
}
} // namespace

// The trunk application of a call leg: linked with its context, under its
// key cut to 128 characters; the creation is written to the trace at the
// information level and also, with that level off, for a call under its own
// trace.
TEST(SipCallApplTest, TrunkApplicationIsMadeForItsContextAndTraced)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("callappl-nni-").c_str(), 1);
    OpRttReopen();
    struct
    {
        const char* name;
        unsigned mask;
        bool callTraced;
        // Two independent conditions lead to the line: the level of the facility or the trace of
        // this call. The third row switches both off and shows that the line does not appear by
        // itself.
        bool written;
    } const cases[] = {
        {"information level on", SIP_TRC_INFO, false, true},
        {"call under its own trace", SIP_TRC_ERROR, true, true},
        {"neither", SIP_TRC_ERROR, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), c.mask);
        withApplStore([&] {
            // 140 characters against a key field of 128: the context gets the long key, the
            // application's key ends after 128, and the trace line shows the shortened one. The
            // application is still linked, because it is reached through the context pointer.
            const std::string key = std::string(140, 'k');
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext(key.c_str(), rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            ctx->setCallTrace(c.callTraced, c.callTraced ? 4712 : 0);
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            cSipNNIAppl* appl = getNewSipNNIAppl(key.c_str(), ctx);
            ASSERT_NE(appl, nullptr);
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            EXPECT_EQ(ctx->getSipAppl(), appl);
            EXPECT_EQ(ctx->getApplKind(), SIP_APPL_NETELEM);
            EXPECT_EQ(appl->getCallContext(), ctx);
            EXPECT_EQ(std::string(appl->getKey()), key.substr(0, 128));
            // The bracket in front of the searched text is the end of the writer's prefix, so the
            // text has to follow it directly. Comparing with c.written covers both directions,
            // present and absent, in one check.
            EXPECT_EQ(written.find("] key(nniApplId) = " + key.substr(0, 128)) != std::string::npos, c.written)
                << written;
        });
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The partner's call-application and QSIG-application messages are
// dispatched by their operation; each handling writes its text after the
// trace line's own prefix and nothing in between.
TEST(SipCallApplTest, ApplicationSyncMessagesAreTracedByTheirOperation)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("callappl-sync-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    struct
    {
        int32_t dataType;
        int32_t operation;
        const char* text;
    } const cases[] = {
        {eDataCallAppl, eOpSendSipCallApplData, "eOpSendCallApplData Sync Operation rcvd\\. Decode the sync data\\."},
        {eDataCallAppl, eOpSendDialogData, "eOpSendDialogData Sync Operation rcvd\\. Decode the sync data\\."},
        {eDataCallAppl, 5, "Unknown Call Appl Sync operation = 5"},
        {eDataQsigAppl, eOpSendSipQsigApplData, "eOpSendQsigApplData Sync Operation rcvd\\. Decode the sync data\\."},
        {eDataQsigAppl, eOpSendDialogData, "eOpSendDialogData Sync Operation rcvd\\. Decode the sync data\\."},
        {eDataQsigAppl, 5, "Unknown Qsig Appl Sync operation = 5"},
    };
    withApplStore([&] {
        // Installs the store as the receiver of the partner's messages. Without it handleSyncMsg
        // would have nobody to pass the message to, as the message carries only numbers for the
        // data type and operation.
        cSipShmData::installCallStore();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.text);
            // The message consists of the header alone: three 32-bit numbers, 12 bytes, and no
            // items behind them. The decoding that follows finds nothing to store; the test is
            // about the line written before it.
            std::string message(12, '\0');
            const cSyncHeader header{c.dataType, c.operation, -1};
            std::memcpy(message.data(), &header, sizeof header);
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            sipEncodeDecode::handleSyncMsg(message.data(), static_cast<int>(message.size()));
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            // The level in the prefix is left open, because the known operations and the unknown
            // one need not be written at the same level. The file name is fixed, and the text must
            // follow the prefix without anything between.
            const std::regex line(std::string("\\[[A-Z_]+: sipCallApplSync\\.cpp_[0-9]+\\] ") + c.text);
            EXPECT_TRUE(std::regex_search(written, line)) << written;
        }
    });
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SipCallApplTest, TrunkPartnerRecords)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("trunk-copy@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipNNIAppl* appl = getNewSipNNIAppl("trunk-copy@h", ctx);
        ASSERT_NE(appl, nullptr);
        EXPECT_EQ(ctx->getSipAppl(), appl);
        appl->m_bits.m_xlaEpAttrPrackEnable = 1;
        appl->m_bits.m_contactUser = 1;
        appl->m_bits.m_notifyPending = 1;
        appl->setCallState(APPL_CALL_ACTIVE);
        // Both forms are taken from the same state before the flags are cleared, so the difference
        // after decoding comes from the form alone.
        const std::string compact = trunkRecord(*appl, false);
        const std::string full = trunkRecord(*appl, true);

        // The compact form restores every flag; the full form only its six.
        std::memset(&appl->m_bits, 0, sizeof appl->m_bits);
        appl->setCallState(APPL_CALL_IDLE);
        EXPECT_EQ(decodeTrunk(compact, eOpSendNNIAppData), 0);
        EXPECT_EQ(appl->m_bits.m_xlaEpAttrPrackEnable, 1);
        EXPECT_EQ(appl->m_bits.m_notifyPending, 1);
        EXPECT_EQ(appl->getCallState(), APPL_CALL_ACTIVE);
        std::memset(&appl->m_bits, 0, sizeof appl->m_bits);
        EXPECT_EQ(decodeTrunk(full, eOpSendNNIAppData), 0);
        // m_contactUser belongs to the flags the full form carries, m_xlaEpAttrPrackEnable does
        // not and stays 0. A reader of the partner's data must therefore know which form was sent
        // before it relies on a flag.
        EXPECT_EQ(appl->m_bits.m_contactUser, 1);
        EXPECT_EQ(appl->m_bits.m_xlaEpAttrPrackEnable, 0);

        // The flag bytes are copied to at most their three bytes.
        const std::string head = item(10701, int32Text(ctx->getIndex()));
        std::memset(&appl->m_bits, 0, sizeof appl->m_bits);
        // Two bytes fill the first two and leave the third at 0; the field is not filled up from
        // whatever follows in the record. With five bytes the third becomes 1 and the last two are
        // dropped, so they cannot run into the members behind the flags.
        EXPECT_EQ(decodeTrunk(head + item(10702, std::string("\xff\xff", 2)), eOpSendNNIAppData), 0);
        uint8_t bytes[3];
        std::memcpy(bytes, &appl->m_bits, 3);
        EXPECT_EQ(bytes[2], 0);
        EXPECT_EQ(decodeTrunk(head + item(10702, std::string(5, '\x01')), eOpSendNNIAppData), 0);
        std::memcpy(bytes, &appl->m_bits, 3);
        EXPECT_EQ(bytes[2], 1);
        // No context index first, or no such context: dropped.
        EXPECT_EQ(decodeTrunk(item(10700, "x"), eOpSendNNIAppData), 1);
        EXPECT_EQ(decodeTrunk(item(10701, int32Text(9999)), eOpSendNNIAppData), 1);

        // Delete: the copy goes, the context forgets it; a second delete
        // finds nothing and changes nothing.
        EXPECT_EQ(decodeTrunk(head, cSipNNIAppl::OP_DELETE_NNI_APP_DATA), 0);
        EXPECT_EQ(ctx->getSipAppl(), nullptr);
        EXPECT_EQ(cSipShmData::findSipNNIApplByKey("trunk-copy@h", rc), nullptr);
        EXPECT_EQ(decodeTrunk(head, cSipNNIAppl::OP_DELETE_NNI_APP_DATA), 0);

        // A record of the context index alone makes the copy under the
        // context's Call-ID and is then refused for its missing data.
        EXPECT_EQ(decodeTrunk(head, eOpSendNNIAppData), 1);
        EXPECT_NE(cSipShmData::findSipNNIApplByKey("trunk-copy@h", rc), nullptr);
        EXPECT_NE(ctx->getSipAppl(), nullptr);
        EXPECT_EQ(decodeTrunk(head, cSipNNIAppl::OP_DELETE_NNI_APP_DATA), 0);
        EXPECT_EQ(ctx->getSipAppl(), nullptr);

        // A record cut short creates nothing; a whole one creates the copy
        // under the context's Call-ID.
        std::vector<std::size_t> ends;  // item boundaries: shorter records, still whole
        // Walks over the items by their length fields and notes where each one ends. The first
        // item has 4 bytes of header and 4 of value, so the first entry is 8; a record cut exactly
        // at such a place still consists of whole items.
        for (std::size_t at = 0; at + 4 <= compact.size();)
        {
            int16_t len = 0;
            std::memcpy(&len, compact.data() + at + 2, 2);
            at += 4 + static_cast<std::size_t>(len);
            ends.push_back(at);
        }
        // For each cut the copy must exist if the cut falls on an item boundary and must not exist
        // otherwise. The delete at the end of the round matters: a copy left from one cut would
        // make the next one look successful.
        for (std::size_t cut = head.size() + 1; cut < compact.size(); ++cut)
        {
            const std::string part = compact.substr(0, cut);
            decodeTrunk(part, eOpSendNNIAppData);
            const bool whole = std::find(ends.begin(), ends.end(), cut) != ends.end();
            EXPECT_EQ(cSipShmData::findSipNNIApplByKey("trunk-copy@h", rc) != nullptr, whole) << cut;
            decodeTrunk(head, cSipNNIAppl::OP_DELETE_NNI_APP_DATA);
        }
        // The whole message through the partner link's dispatch.
        cSipShmData::installCallStore();
        std::string message(12, '\0');
        // The same items are sent once more with the header in front, through the general entry
        // for partner messages. This covers the way from data type and operation to the trunk's
        // decoder, which decodeTrunk goes around.
        const cSyncHeader header{eDataNNIAppl, eOpSendNNIAppData, 0};
        std::memcpy(message.data(), &header, sizeof header);
        message += compact;
        sipEncodeDecode::handleSyncMsg(message.data(), static_cast<int>(message.size()));
        cSipNNIAppl* copy = cSipShmData::findSipNNIApplByKey("trunk-copy@h", rc);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(ctx->getSipAppl(), copy);
        EXPECT_EQ(copy->m_bits.m_xlaEpAttrPrackEnable, 1);
    });
}

// A trunk record for a context whose application carries another process's
// vtable pointer: the decoder judges it by its pool and its data alone. One
// of this instance's group is made this process's object and filled; one of
// the other group is refused and counted; an application of another pool
// linked to the context is refused; nothing of a refused one is called.
TEST(SipCallApplTest, TrunkRecordOverAnotherProcesssObjectIsAdoptedOrRefused)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("trunk-moved@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipNNIAppl* appl = getNewSipNNIAppl("trunk-moved@h", ctx);
        ASSERT_NE(appl, nullptr);
        // The flag is 1 in the record and is cleared before each row. A 1 afterwards can then come
        // only from the record, which makes it the sign that the object was filled.
        appl->m_bits.m_notifyPending = 1;
        const std::string record = trunkRecord(*appl, false);
        uintptr_t own = 0;
        std::memcpy(&own, static_cast<const void*>(appl), sizeof own);
        const uintptr_t foreign = 0x00007777000010f0u;
        auto& where = const_cast<cDynShmPtr&>(*appl->getShmContextPtr());
        const cDynShmPtr mine = where;

        struct
        {
            const char* name;
            int32_t range;  // the range of the application's context
            int rc;
            uint8_t notifyPending;  // afterwards
            uint64_t adopted, refused;
        } const cases[] = {
            {"this group's copy", mine.m_type, 0, 1, 1, 0},
            {"the other group's copy", mine.m_type == 0 ? 1 : 0, 1, 0, 0, 1},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const uint64_t adopted = sipPartnerCopiesAdopted();
            const uint64_t refused = sipPartnerCopiesRefused();
            where.m_type = c.range;
            appl->m_bits.m_notifyPending = 0;
            std::memcpy(static_cast<void*>(appl), &foreign, sizeof foreign);
            EXPECT_EQ(decodeTrunk(record, eOpSendNNIAppData), c.rc);
            uintptr_t now = 0;
            std::memcpy(&now, static_cast<const void*>(appl), sizeof now);
            EXPECT_EQ(now, c.rc == 0 ? own : foreign);
            EXPECT_EQ(appl->m_bits.m_notifyPending, c.notifyPending);
            EXPECT_EQ(sipPartnerCopiesAdopted() - adopted, c.adopted);
            EXPECT_EQ(sipPartnerCopiesRefused() - refused, c.refused);
            // In this loop the valid pointer is written back last. The checks before it read plain
            // members and counters, for which the vtable is not needed.
            std::memcpy(static_cast<void*>(appl), &own, sizeof own);
        }
        where = mine;

        // A call application of another process linked to the context.
        cSipCallAppl* other = cSipShmData::getSipCallApplByKey("trunk-moved@h", rc);
        ASSERT_NE(other, nullptr);
        std::memcpy(static_cast<void*>(other), &foreign, sizeof foreign);
        ctx->setSipAppl(reinterpret_cast<cSipBaseCallpAppl*>(other));
        EXPECT_EQ(decodeTrunk(record, eOpSendNNIAppData), 1);
        ctx->setSipAppl(appl);
    });
}

// The partner's dialog record of a trunk call joins the application and
// the call's session timer, which refreshes on it after a switch-over.
TEST(SipCallApplTest, TrunkPartnerDialogRecordLinksTheSessionTimer)
{
    sSipShmConfig config = sipApplStoreConfig();
    // The default configuration is extended by session timers so that the call can have one. The
    // timer is created with a null dialog, and filling that gap is what the record is expected to
    // do.
    config.sessionTimers = 4;
    withApplStore(
        [] {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("trunk-st@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipNNIAppl* appl = getNewSipNNIAppl("trunk-st@h", ctx);
            ASSERT_NE(appl, nullptr);
            cSipSessionTimer* timer = cSipSessionTimer::getNewSessionTimer(ctx, nullptr);
            ASSERT_NE(timer, nullptr);
            appl->addSessionTimerToList(timer);
            cSipDialogBase* dialog = newDialog("trunk-st@h:tag", nullptr);
            ASSERT_NE(dialog, nullptr);
            std::string body(8000, '\0');
            char* cursor = body.data();
            int length = static_cast<int>(body.size());
            ASSERT_EQ(dialog->encode(cursor, length), 0);
            body.resize(static_cast<std::size_t>(length));
            // The head of the record is the context index, the rest the encoded dialog. The same
            // decoder gets another operation, eOpSendDialogData, and then reads the items as a
            // dialog instead of application data.
            const std::string record = item(10701, int32Text(ctx->getIndex())) + body;
            EXPECT_EQ(decodeTrunk(record, eOpSendDialogData), 0);
            EXPECT_EQ(appl->getActiveDialog(), dialog);
            EXPECT_EQ(dialog->m_parent.Get(), static_cast<cSipEventHandler*>(appl));
            // The timer needs a dialog to send its refresh on. If the link were missing, the call
            // would look complete on the partner but could not be kept alive once the partner has
            // taken over.
            EXPECT_EQ(timer->getDialog(), dialog);
        },
        config);
}

namespace
{
// The recorded answers and requests are globals because cRecordingPeer stands in a pool element
// and may not grow beyond cSipCallAppl. They outlive the objects, so each case empties them before
// it starts.
std::vector<int> gTrunkAnswers;
std::vector<std::string> gTrunkAnswerHeaders;
std::vector<std::string> gPeerRequests;

// Catches the trunk's own answers at the point where they would go to the dialog. The trunk needs
// no dialog in these tests, and the status and extra headers can be read as the trunk chose them.
class cRecordingTrunk : public cSipNNIAppl
{
public:
    int postProcessUserResponse(cSipEvent& event) override
    {
        const auto* response = static_cast<cSipCtxApplResponse*>(event.m_data);
        gTrunkAnswers.push_back(response->m_statusCode);
        gTrunkAnswerHeaders.push_back(response->m_extraHeaders);
        return 0;
    }
};

// Plays the line on the other side of the call. It notes method and event package as one text, for
// example "NOTIFY/talk", and reports success without sending.
class cRecordingPeer : public cSipCallAppl
{
public:
    int postProcessUserRequest(cSipEvent& event) override
    {
        const auto* request = static_cast<cSipCtxApplRequest*>(event.m_data);
        gPeerRequests.push_back(request->m_method + "/" + request->m_eventPackage);
        return 0;
    }
};
// The object is constructed in place in an element of the call application's pool. A member added
// to the recording class would write beyond that element, and this check turns it into a build
// error.
static_assert(sizeof(cRecordingPeer) == sizeof(cSipCallAppl));

// The event header comes complete with its line end, or as an empty string for a request without
// one. It stands before Content-Length, so the text remains a valid message in both cases.
std::string notifyText(const char* eventHeader)
{
    return std::string("NOTIFY sip:a@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKn\r\n"
                       "From: <sip:b@h>;tag=2\r\nTo: <sip:a@h>;tag=1\r\nCall-ID: c1\r\nCSeq: 3 NOTIFY\r\n") +
           eventHeader + "Content-Length: 0\r\n\r\n";
}
} // namespace

TEST(SipCallApplTest, TalkNotifyFromTheTrunkPeer)
{
    struct
    {
        const char* name;
        const char* eventHeader;
        bool peerExists;
        bool peerTakesTalk;
        std::vector<int> answers;
        std::vector<std::string> forwarded;
    } const cases[] = {
        {"talk to a line that takes it", "Event: TALK\r\n", true, true, {200}, {"NOTIFY/TALK"}},
        {"the answer repeats the call type", "Event: talk\r\nX-Brandel-Call-Type: st-secure, recording\r\n", true,
         true, {200}, {"NOTIFY/talk"}},
        {"the line does not take it", "Event: talk\r\n", true, false, {405}, {}},
        {"another package", "Event: hold\r\n", true, true, {400}, {}},
        {"no Event header", "", true, true, {400}, {}},
        {"the other leg is gone", "Event: talk\r\n", false, true, {481}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withApplStore([&] {
            gTrunkAnswers.clear();
            gPeerRequests.clear();
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("trunk-leg@h", rc, false, 0);
            cSipContext* peer = cSipShmData::getNewContext("line-leg@h", rc, false, 0);
            ASSERT_TRUE(ctx != nullptr && peer != nullptr);
            cSipCallAppl* line = cSipShmData::getSipCallApplByKey("line-leg@h", rc);
            ASSERT_NE(line, nullptr);
            ::new (line) cRecordingPeer();
            line->setKey("line-leg@h");
            cSipShmData::insertSipCallApplList(line, rc);
            line->setCallContext(peer);
            peer->setSipAppl(line);
            peer->setApplKind(SIP_APPL_BASIC_CALL);
            peer->m_talkEventSupported = c.peerTakesTalk ? 1 : 0;
            // An index that belongs to no context stands for a leg that has ended. The line
            // application still exists in the store in that row, but the trunk has to go through
            // the index and so does not reach it.
            ctx->m_peerCtxIndex = c.peerExists ? peer->getIndex() : 9999;

            cRecordingTrunk trunk;
            trunk.setCallContext(ctx);
            std::string text = notifyText(c.eventHeader);
            auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
            auto* msg = new cSip();
            ASSERT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
            rec->pSipObject = msg;
            cNetworkEvent ev(cSipEvent::eRequest, rec);
            gTrunkAnswerHeaders.clear();
            const int result = trunk.sipHandleNotify(ev);
            // Only the missing leg yields 1; the refusals with 400 and 405 return 0, because the
            // request was dealt with by answering it. The return value is thus no measure of
            // whether the NOTIFY was forwarded.
            EXPECT_EQ(result, c.peerExists ? 0 : 1);
            EXPECT_EQ(gTrunkAnswers, c.answers);
            // Of the header's two values, "st-secure, recording", the answer repeats the first one
            // alone. The other rows expect no extra header at all, which the same loop checks with
            // an empty text.
            const bool callType = std::string(c.eventHeader).find("Call-Type") != std::string::npos;
            for (const std::string& h : gTrunkAnswerHeaders)
                EXPECT_EQ(h, callType ? "X-Brandel-Call-Type: st-secure\r\n" : "");
            EXPECT_EQ(gPeerRequests, c.forwarded);
            delete rec;
            trunk.setCallContext(nullptr);
        });
    }
}

// The two legs may be served by different threads, and a leg may be changed by its own thread
// only. The trunk therefore answers its peer at once and puts the request into the queue of the
// line's thread, where it is taken up later.
TEST(SipCallApplTest, TalkNotifyForALegOnAnotherProcessThreadGoesThroughItsQueue)
{
    struct
    {
        const char* name;
        bool callGone;  // the line's call ended before its thread took the request
        std::vector<std::string> forwarded;
    } const cases[] = {
        {"the line's thread sends the NOTIFY", false, {"NOTIFY/talk"}},
        {"the call ended meanwhile: nothing is sent", true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withApplStore([&] {
            gTrunkAnswers.clear();
            gPeerRequests.clear();
            // The queues are local and made known through global variables. These have to be reset
            // before the queues go out of scope, otherwise the next sender would use their old
            // addresses.
            cQuvThrQueue queues[2];
            queues[0].initMsgQueues(8);
            queues[1].initMsgQueues(8);
            gProcessQueue = queues;
            gMaxProcessQueues = 2;
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("trunk-leg@h", rc, false, 0);
            cSipContext* peer = cSipShmData::getNewContext("line-leg@h", rc, false, 0);
            ASSERT_TRUE(ctx != nullptr && peer != nullptr);
            cSipCallAppl* line = cSipShmData::getSipCallApplByKey("line-leg@h", rc);
            ASSERT_NE(line, nullptr);
            ::new (line) cRecordingPeer();
            line->setKey("line-leg@h");
            cSipShmData::insertSipCallApplList(line, rc);
            line->setCallContext(peer);
            peer->setSipAppl(line);
            peer->setApplKind(SIP_APPL_BASIC_CALL);
            peer->m_talkEventSupported = 1;
            ctx->m_peerCtxIndex = peer->getIndex();
            // The thread numbers select the queues: the trunk's leg belongs to queue 0, the line's
            // to queue 1. If both were equal, the request would be handled directly, as in the
            // test before.
            ctx->setThreadId(0);
            peer->setThreadId(1);

            cRecordingTrunk trunk;
            trunk.setCallContext(ctx);
            std::string text = notifyText("Event: talk\r\n");
            auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
            auto* msg = new cSip();
            ASSERT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
            rec->pSipObject = msg;
            cNetworkEvent ev(cSipEvent::eRequest, rec);
            EXPECT_EQ(trunk.sipHandleNotify(ev), 0);
            // The 200 is given before the line's thread has seen the request. It says that the
            // request was accepted, not that the line sent its NOTIFY; in the second row the peer
            // has its 200 although nothing is sent.
            EXPECT_EQ(gTrunkAnswers, std::vector<int>{200});
            // Nothing ran on this thread: the line's thread has the request.
            EXPECT_TRUE(gPeerRequests.empty());
            EXPECT_EQ(queues[0].getQueueLength(), 0);
            ASSERT_EQ(queues[1].getQueueLength(), 1);
            quv_msg_block_t* block = queues[1].RecvMsg();
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(SIPQ_TALK_NOTIFY));
            // Points into the block taken from the queue, so the block may be freed only after the
            // request was handled. sipFreeMsgBlockAndStruct then releases block and record
            // together.
            const auto* queued = static_cast<const sip_msg_struct_t*>(block->m_data);
            if (c.callGone)
                std::snprintf(peer->m_callId, sizeof peer->m_callId, "%s", "another-call@h");
            // In the second row the context still stands at its index but now carries another
            // Call-ID, as when the place has been given to a new call. The handler compares the
            // two and returns 1, so the NOTIFY does not go to a call it was not meant for.
            EXPECT_EQ(sipHandleTalkNotifyRequest(queued), c.callGone ? 1 : 0);
            EXPECT_EQ(gPeerRequests, c.forwarded);
            sipFreeMsgBlockAndStruct(block);
            // A cut record is refused.
            sip_msg_struct_t shortRec("x", 1, 0, false);
            EXPECT_EQ(sipHandleTalkNotifyRequest(&shortRec), 1);
            delete rec;
            trunk.setCallContext(nullptr);
            gProcessQueue = nullptr;
            gMaxProcessQueues = 0;
        });
    }
}

// ---- the send path of the call application ----

TEST(SipCallApplSendTest, DialogEventFollowsTheBuiltMethodOrStatus)
{
    struct
    {
        const char* text;
        int32_t event;
    } const cases[] = {
        {"INVITE", cSipEvent::eSendRequest}, {"BYE", cSipEvent::eSendRequest}, {"ACK", cSipEvent::eSendRequestAck},
        {"100", cSipEvent::eSend1XX},        {"180", cSipEvent::eSend1XX},     {"199", cSipEvent::eSend1XX},
        {"200", cSipEvent::eSend2XX},        {"302", cSipEvent::eSend3XX},     {"486", cSipEvent::eSend4XX},
        {"503", cSipEvent::eSend5XX},        {"603", cSipEvent::eSend6XX},     {"699", cSipEvent::eSend6XX},
        {"700", cSipEvent::eSendRequest},    {"99", cSipEvent::eSendRequest},  {"", cSipEvent::eSendRequest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cSipCallAppl::dialogEventForSendText(c.text), c.event) << c.text;
}

namespace
{
// A call of an application with its context, its dialogs "s1".."sn" and
// the first of them active.
template <typename F>
void withForkedCall(int n, F fn)
{
    withApplStore([&] {
        gProbes.clear();
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("send@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCallProceeding, false);
        cRecordingCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);
        std::vector<cSipDialogBase*> d = fork(appl, n, "s");
        ASSERT_EQ(static_cast<int>(d.size()), n);
        if (n > 0)
            appl.setActiveDialog(d[0]);
        fn(appl, *ctx, d);
    });
}

// Fills a request owned by the caller and wraps it in an event without a source dialog. The
// request has to live as long as the event, because the event holds its address.
cSipEvent requestEvent(cSipCtxApplRequest& req, int32_t id, const char* method, cSipContext* ctx)
{
    req.m_ctx = ctx;
    req.m_method = method;
    return eventFrom(nullptr, &req, id);
}
} // namespace

// Method and event decide together. CANCEL goes to all forks when it comes as a plain request or
// as the engine's release by CANCEL, but to the active dialog alone under UCE_APPL_RELEASE; UPDATE
// goes to all under both events shown, INFO and BYE to one.
TEST(SipCallApplSendTest, CancelAndUpdateGoToEveryForkOtherRequestsToTheActiveDialog)
{
    struct
    {
        int32_t event;
        const char* method;
        bool everyDialog;
    } const cases[] = {
        {cSipEvent::eSendRequest, "CANCEL", true},
        {UCE_APPL_RELEASE_CANCEL, "CANCEL", true},
        {UCE_APPL_MWC_INFO, "UPDATE", true},
        {cSipEvent::eSendRequest, "UPDATE", true},
        {cSipEvent::eSendRequest, "BYE", false},
        {UCE_APPL_MWC_INFO, "INFO", false},
        {UCE_APPL_RELEASE, "CANCEL", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.event));
        withForkedCall(3, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            cSipCtxApplRequest req;
            cSipEvent ev = requestEvent(req, c.event, c.method, &ctx);
            cMidDialogSendMsgData data;
            EXPECT_EQ(appl.sipGetDialogAndSendEvent(ev, data, true), 0u);
            for (int i = 0; i < 3; ++i)
            {
                const sProbe& p = gProbes[d[static_cast<std::size_t>(i)]];
                // The active dialog is the first, so without distribution index 0 is the only one
                // that sends. Checking the other two for 0 sends is as important: a BYE to each
                // fork would end dialogs that are still being tried.
                const bool expected = c.everyDialog || i == 0;
                ASSERT_EQ(p.sent.size(), expected ? 1u : 0u) << i;
                if (expected)
                {
                    EXPECT_EQ(p.sent[0], c.method);
                    EXPECT_EQ(p.events[0], cSipEvent::eSendRequest);
                }
            }
        });
    }
}

TEST(SipCallApplSendTest, NothingToSendOnAndForeignActiveDialogs)
{
    // No dialog at all: nothing is sent, and that is no success.
    withForkedCall(0, [](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>&) {
        cSipCtxApplRequest req;
        cSipEvent ev = requestEvent(req, cSipEvent::eSendRequest, "BYE", &ctx);
        cMidDialogSendMsgData data;
        EXPECT_EQ(appl.sipGetDialogAndSendEvent(ev, data, true), 1u);
        // The map itself is empty, which is stronger than a dialog without entries: no dialog took
        // any event. The check must not use [] before this point, since that would create an
        // entry.
        EXPECT_TRUE(gProbes.empty());
    });
    // Dialogs but no active one: refused.
    withForkedCall(2, [](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>&) {
        // Two dialogs exist, but none is chosen. The application does not pick one by itself: a
        // BYE on the wrong fork would do harm, so it reports 1 and leaves the decision to the
        // caller.
        appl.setActiveDialog(nullptr);
        cSipCtxApplRequest req;
        cSipEvent ev = requestEvent(req, cSipEvent::eSendRequest, "BYE", &ctx);
        cMidDialogSendMsgData data;
        EXPECT_EQ(appl.sipGetDialogAndSendEvent(ev, data, true), 1u);
        EXPECT_TRUE(gProbes.empty());
    });
    // An active dialog of another application is dropped, nothing sent.
    withForkedCall(1, [](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
        cSipCallAppl other;
        // The dialog now belongs to another application while this one still refers to it as
        // active. The reference is out of date, so the application drops it, index -1, and sends
        // nothing on a dialog it no longer owns.
        d[0]->m_parent.Set(&other);
        cSipCtxApplRequest req;
        cSipEvent ev = requestEvent(req, cSipEvent::eSendRequest, "BYE", &ctx);
        cMidDialogSendMsgData data;
        EXPECT_EQ(appl.sipGetDialogAndSendEvent(ev, data, true), 1u);
        EXPECT_EQ(appl.getActiveDialogIndex(), -1);
        EXPECT_TRUE(gProbes[d[0]].sent.empty());
        // The parent is put back because other is a local object that ends with this block, while
        // the dialog remains in the store with a reference to its parent.
        d[0]->m_parent.Set(&appl);
    });
    // Without a context nothing is built.
    cSipCallAppl lone;
    cSipCtxApplRequest req;
    cSipEvent ev = requestEvent(req, cSipEvent::eSendRequest, "BYE", nullptr);
    cMidDialogSendMsgData data;
    EXPECT_EQ(lone.sipGetDialogAndSendEvent(ev, data, true), 1u);
}

TEST(SipCallApplSendTest, EngineEventsBecomeResponsesAndRequestsAndMoveTheState)
{
    struct
    {
        int32_t event;
        bool isRequest;
        // Holds a method for a request and a number as text for a response. An empty method means
        // the engine named none: the expected text is then CANCEL for the release by CANCEL and
        // BYE for the other. The status "0" stands for a response without a status, and nothing is
        // sent.
        const char* what;  // method, or status of the response
        eApplCallState before;
        bool activeDialog;
        int result;
        eApplCallState after;
        bool sent;
    } const cases[] = {
        {UCE_APPL_ADDR_COMPLETE, false, "180", APPL_CALL_PROCEEDING, true, 0, APPL_CALL_RINGING, true},
        {UCE_APPL_ADDR_COMPLETE, false, "180", APPL_CALL_PROCEEDING, false, 1, APPL_CALL_PROCEEDING, false},
        {UCE_APPL_PROGRESS, false, "183", APPL_CALL_PROCEEDING, true, 0, APPL_CALL_RINGING, true},
        {UCE_APPL_ANSWER, false, "200", APPL_CALL_RINGING, true, 0, APPL_CALL_ACTIVE, true},
        {UCE_APPL_ANSWER, false, "200", APPL_CALL_RINGING, false, 1, APPL_CALL_RINGING, false},
        {UCE_APPL_MEDIA_INFO_ACK, false, "200", APPL_CALL_MEDIA_MODIFY, true, 0, APPL_CALL_ACTIVE, true},
        {UCE_APPL_RELEASE, true, "BYE", APPL_CALL_ACTIVE, true, 0, APPL_CALL_TERMINATING, true},
        // Nothing sent is no success: the release procedure ends the call.
        {UCE_APPL_RELEASE, true, "BYE", APPL_CALL_ACTIVE, false, 1, APPL_CALL_TERMINATING, false},
        // The engine's RELEASE of an answered call names no method: a BYE.
        {UCE_APPL_RELEASE, true, "", APPL_CALL_ACTIVE, true, 0, APPL_CALL_TERMINATING, true},
        {UCE_APPL_RELEASE_CANCEL, true, "", APPL_CALL_PROCEEDING, true, 0, APPL_CALL_TERMINATING, true},
        {UCE_APPL_RELEASE_CANCEL, true, "CANCEL", APPL_CALL_PROCEEDING, false, 0, APPL_CALL_TERMINATING, true},
        {UCE_APPL_RELEASE_ERROR, false, "486", APPL_CALL_PROCEEDING, true, 0, APPL_CALL_TERMINATING, true},
        {UCE_APPL_RELEASE_ERROR, false, "488", APPL_CALL_MEDIA_MODIFY, true, 0, APPL_CALL_ACTIVE, true},
        {UCE_APPL_RELEASE_ACK, false, "200", APPL_CALL_TERMINATING, true, 0, APPL_CALL_TERMINATED, true},
        {UCE_APPL_RELEASE_ACK, false, "0", APPL_CALL_TERMINATING, true, 0, APPL_CALL_TERMINATED, false},
        {UCE_APPL_MEDIA_INFO_CNFR, true, "ACK", APPL_CALL_MEDIA_MODIFY, true, 0, APPL_CALL_ACTIVE, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.event) + " " + c.what + (c.activeDialog ? "" : " without active dialog"));
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            if (!c.activeDialog)
                appl.setActiveDialog(nullptr);
            appl.setCallState(c.before);
            cSipCtxApplRequest req;
            req.m_ctx = &ctx;
            req.m_method = c.what;
            cSipCtxApplResponse resp;
            resp.m_ctx = &ctx;
            resp.m_method = "INVITE";
            resp.m_statusCode = std::atoi(c.what);
            // Both records are filled, and the row chooses which one the event carries. The
            // handlers cast the data according to the event, so a request under an event for
            // responses would be misread.
            cSipEvent ev = eventFrom(nullptr, c.isRequest ? static_cast<void*>(&req) : &resp, c.event);
            int rc = -1;
            switch (c.event)
            {
            case UCE_APPL_ADDR_COMPLETE: rc = appl.postProcessUCEAddrComplete(ev); break;
            case UCE_APPL_PROGRESS: rc = appl.postProcessUCEProgress(ev); break;
            case UCE_APPL_ANSWER: rc = appl.postProcessUCEAnswer(ev); break;
            case UCE_APPL_MEDIA_INFO_ACK: rc = appl.postProcessUCEMediaInfoAck(ev); break;
            case UCE_APPL_RELEASE: rc = appl.postProcessUCERelease_Bye(ev); break;
            case UCE_APPL_RELEASE_CANCEL: rc = appl.postProcessUCERelease_Cancel(ev); break;
            case UCE_APPL_RELEASE_ERROR: rc = appl.postProcessUCERelease_Error(ev); break;
            case UCE_APPL_RELEASE_ACK: rc = appl.postProcessUCEReleaseAck(ev); break;
            case UCE_APPL_MEDIA_INFO_CNFR: rc = appl.postProcessUCEMediaInfoCnfr(ev); break;
            default: FAIL();
            }
            EXPECT_EQ(rc, c.result);
            EXPECT_EQ(appl.getCallState(), c.after);
            const sProbe& p = gProbes[d[0]];
            ASSERT_EQ(p.sent.size(), c.sent ? 1u : 0u);
            if (c.sent)
            {
                // An empty method in the row is replaced by the one the application has to choose.
                // The event is then checked with dialogEventForSendText, whose own table of cases
                // stands at the beginning of this group of tests.
                const std::string expected = *c.what != '\0'                      ? c.what
                                             : c.event == UCE_APPL_RELEASE_CANCEL ? "CANCEL"
                                                                                   : "BYE";
                EXPECT_EQ(p.sent[0], expected);
                EXPECT_EQ(p.events[0], cSipCallAppl::dialogEventForSendText(expected));
            }
        });
    }
}

// The engine releases a leg that has no dialog left to carry the CANCEL or
// the BYE: nothing can go out, so no answer will come. The release is not
// left waiting: the engine gets its RELEASEACK at once and the application
// ends the call (the hung-up timer then frees its objects).
TEST(SipCallApplSendTest, ReleaseThatCannotBeSentIsAcknowledgedAndCleanedUp)
{
    struct
    {
        const char* method;
        int32_t callState;
        int (cSipBaseCallpAppl::*handler)(cSipEvent&);
    } const cases[] = {
        {"CANCEL", eCalling, &cSipBaseCallpAppl::sipHandleUCERelease_Cancel},
        {"BYE", eCompleted, &cSipBaseCallpAppl::sipHandleUCERelease_Bye},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        withForkedCall(0, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>&) {
            // Context and application are brought into matching states: calling with Proceeding
            // for the CANCEL, completed with Active for the BYE. The last engine event is set to
            // the release, so the change to its acknowledgement can be seen.
            ctx.setCallState(c.callState, false);
            ctx.m_lastUceEvent = UCE_MSGTYPE_RELEASE;
            appl.setCallState(c.callState == eCalling ? APPL_CALL_PROCEEDING : APPL_CALL_ACTIVE);
            cSipCtxApplRequest req;
            cSipEvent ev = requestEvent(req, c.callState == eCalling ? UCE_APPL_RELEASE_CANCEL : UCE_APPL_RELEASE,
                                        c.method, &ctx);
            EXPECT_NE((appl.*c.handler)(ev), 0) << "nothing was sent";
            EXPECT_TRUE(gProbes.empty());
            // The handler still returns a value other than 0, as nothing was sent, but the engine
            // is not left without an answer. A caller that reacted to the return value by
            // acknowledging once more would do so twice.
            EXPECT_EQ(ctx.m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(appl.getCallState(), APPL_CALL_TERMINATED);
            // Ending the call has started the timer that frees its objects. It is cancelled here,
            // because application and dialogs of this test are gone before it could run out.
            ctx.sipVytTmCancelTimer(true);
        });
    }
}

TEST(SipCallApplSendTest, MediaInfoAnswersThePendingInviteOrSendsAnOffer)
{
    struct
    {
        bool response;              // the interworking raised a response record
        int32_t callState;          // the context's call state
        const char* sent;           // what goes out on the active dialog
        eApplCallState after;
        // Goes together with m_offerExpected, which starts at 1. A 183 leaves both as they were;
        // the 200 and the INVITE carry an offer, so the state becomes 1 and no further offer is
        // expected. If both stayed set, the next session description would be taken for an offer
        // and not for the answer.
        uint32_t offerAnswerState;  // after the hook (1 offer sent, answer pending)
    } const cases[] = {
        {true, eCallProceeding, "183", APPL_CALL_RINGING, 0},
        {true, eCompleted, "200", APPL_CALL_MEDIA_MODIFY, 1},
        {false, eCompleted, "INVITE", APPL_CALL_MEDIA_MODIFY, 1},
        {false, eCallProceeding, "INVITE", APPL_CALL_MEDIA_MODIFY, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.response ? "response " : "request ") + std::to_string(c.callState));
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            ctx.setCallState(c.callState, false);
            ctx.m_bits.m_offerAnswerState = 0;
            ctx.m_bits.m_offerExpected = 1;
            appl.setCallState(APPL_CALL_PROCEEDING);
            if (c.response)
            {
                // sipRaiseMediaInfo exists for responses and for requests, and the type of the
                // record chooses between them. A pending INVITE from the far side is answered with
                // the response, while a new INVITE is sent when there is nothing to answer.
                cSipCtxApplResponse resp;
                resp.m_ctx = &ctx;
                resp.m_method = "INVITE";
                resp.m_statusCode = std::atoi(c.sent);
                EXPECT_EQ(sipRaiseMediaInfo(&ctx, resp), 0);
            }
            else
            {
                cSipCtxApplRequest req;
                req.m_ctx = &ctx;
                req.m_method = c.sent;
                EXPECT_EQ(sipRaiseMediaInfo(&ctx, req), 0);
            }
            EXPECT_EQ(gProbes[d[0]].sent, std::vector<std::string>{c.sent});
            EXPECT_EQ(appl.getCallState(), c.after);
            EXPECT_EQ(ctx.m_bits.m_offerAnswerState, c.offerAnswerState);
            EXPECT_EQ(ctx.m_bits.m_offerExpected, c.offerAnswerState == 0 ? 1u : 0u);
        });
    }
    cSipCallAppl lone;
    cSipEvent ev;
    // Without context the media information is refused before the event's data are looked at; the
    // event here has none.
    EXPECT_EQ(lone.postProcessUCEMediaInfo(ev), 1);
}

TEST(SipCallApplSendTest, OwnRequestsAndResponsesGoOutOnTheActiveDialog)
{
    withForkedCall(2, [](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
        // The second dialog is made the active one, because the first would also be found by code
        // that simply takes the head of the list. The empty probe of d[0] then proves that the
        // active reference was used.
        appl.setActiveDialog(d[1]);
        cSipCtxApplResponse resp;
        resp.m_ctx = &ctx;
        resp.m_method = "INVITE";
        resp.m_statusCode = 488;
        cSipEvent ev = eventFrom(nullptr, &resp, cSipEvent::eSend4XX);
        EXPECT_EQ(appl.postProcessUserResponse(ev), 0);
        cSipCtxApplRequest req;
        cSipEvent prack = requestEvent(req, cSipEvent::eSendRequest, "PRACK", &ctx);
        EXPECT_EQ(appl.postProcessUserRequest(prack), 0);
        EXPECT_TRUE(gProbes[d[0]].sent.empty());
        EXPECT_EQ(gProbes[d[1]].sent, (std::vector<std::string>{"488", "PRACK"}));
        EXPECT_EQ(gProbes[d[1]].events, (std::vector<int32_t>{cSipEvent::eSend4XX, cSipEvent::eSendRequest}));
        // Every build names the call's Contact in the dialog.
        EXPECT_FALSE(d[1]->getLocalTargetUri().empty());
    });
    cSipCallAppl lone;
    cSipCtxApplRequest req;
    cSipEvent ev = requestEvent(req, cSipEvent::eSendRequest, "PRACK", nullptr);
    EXPECT_EQ(lone.postProcessUserRequest(ev), 1);
    // The answer given without any data is 491, the status for a request that collides with
    // another one under way. The method accepts null for both arguments.
    EXPECT_EQ(lone.getMediaModifyNackResponseCode(nullptr, nullptr), 491);
}

TEST(SipCallApplSendTest, MultiWayCallInformationByType)
{
    struct
    {
        int32_t type;
        int32_t sipResponseCode;
        int32_t cause;
        // The leg's own permission decides if an UPDATE may go out. The test sets the other leg's
        // mark to the opposite in each row, so using the wrong one of the two fails every display
        // update row.
        bool updateAccepted;             // this leg's peer listed UPDATE in an Allow header
        std::vector<std::string> sent;   // status codes and methods, in order
        const char* mustHold;            // in the headers of the first send ("" none)
        const char* mustNotHold;         // nowhere in the first send's headers ("" none)
    } const cases[] = {
        {UCE_MWCI_CALL_TRANSFER_FAIL, 606, 17, false, {"403"}, "Reason: Q.850;cause=47", ""},
        {UCE_MWCI_CALL_TRANSFER_FAIL, 503, 17, false, {"503"}, "Retry-After: 1 (Temporary Failure)", "Reason:"},
        {UCE_MWCI_CALL_TRANSFER_DENIED, 486, 17, false, {"403"}, "Reason: Q.850;cause=17", ""},
        {UCE_MWCI_CALL_TRANSFER_DENIED, 486, 0, false, {"403"}, "", "Reason:"},
        {UCE_MWCI_CALL_TRANSFER_SUCCESS, 0, 0, false, {"202", "BYE"}, "", ""},
        {UCE_MWCI_REDIRECTION, 0, 0, false, {"302"}, "", ""},
        {UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, 0, 0, false, {"202", "NOTIFY"}, "", ""},
        {UCE_MWCI_NOTIFY_OK, 0, 0, false, {"NOTIFY"}, "Subscription-State: terminated;expires=3600;reason=noresource",
         ""},
        {UCE_MWCI_DISPLAY_UPDATE, 0, 0, false, {}, "", ""},
        {UCE_MWCI_DISPLAY_UPDATE, 0, 0, true, {"UPDATE"}, "", ""},
        {UCE_MWCI_CT_COMPLETE_PRIMARY, 0, 0, true, {}, "", ""},
        {UCE_MWCI_PATH_REPLACEMENT_PROPOSE, 0, 0, true, {}, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.sipResponseCode) + "/" +
                     std::to_string(c.cause));
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            // Whether this leg's peer listed UPDATE; the other leg's UPDATE
            // support is always the opposite: it must not decide.
            ctx.m_updateSupported.allowedNameAndNumber = c.updateAccepted ? 1 : 0;
            ctx.m_updateSupported.updateAllowedOtherSide = c.updateAccepted ? 0 : 1;
            auto mwci = std::make_unique<cUceMultiWayCallInfo>();
            mwci->m_info.m_multiWayCallInfoType = c.type;
            mwci->m_info.m_mwciSpeData.m_transferFailure.m_sipResponseCode = c.sipResponseCode;
            mwci->m_info.m_mwciSpeData.m_transferFailure.m_causeValue = c.cause;
            // The information is wrapped in a message of the platform: type, version, length and
            // the address of the data. The message does not own the data, so mwci must live until
            // the call has returned.
            VytComMsg_t platform{UCE_MSGTYPE_MWC_INFO, VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
            cSipCtxApplRequest req;
            req.m_ctx = &ctx;
            req.m_uceMsg = &platform;
            req.m_method = c.type == UCE_MWCI_DISPLAY_UPDATE ? "UPDATE" : "NOTIFY";
            cSipEvent ev = eventFrom(nullptr, &req, UCE_APPL_MWC_INFO);
            EXPECT_EQ(appl.postProcessUCEMWCI(ev), 0);
            // The handler may point the event to a record of its own while it sends several
            // messages. It has to leave the event as it came, since the caller's code goes on with
            // the data it put in.
            EXPECT_EQ(ev.m_data, static_cast<void*>(&req));
            // The mark holds for the time of this processing and must be gone afterwards; left at
            // 1 it would affect later messages of the same call.
            EXPECT_EQ(ctx.m_bits.m_doNotSendSecurityIndication, 0u);
            const sProbe& p = gProbes[d[0]];
            EXPECT_EQ(p.sent, c.sent);
            // Only the headers of the first send are looked at, which matters for the rows with
            // two. Rows that send nothing have no entry, and an access to index 0 would go beyond
            // the list.
            if (!p.headers.empty())
            {
                if (*c.mustHold != '\0')
                {
                    EXPECT_NE(p.headers[0].find(c.mustHold), std::string::npos) << p.headers[0];
                }
                if (*c.mustNotHold != '\0')
                {
                    EXPECT_EQ(p.headers[0].find(c.mustNotHold), std::string::npos) << p.headers[0];
                }
            }
            // Redirecting ends this leg: the 302 is its final answer, so the context goes to
            // eTerminated. The other kinds of information leave that to the steps that follow
            // them.
            if (c.type == UCE_MWCI_REDIRECTION)
            {
                EXPECT_EQ(ctx.getCallState(), static_cast<int32_t>(eTerminated));
            }
            if (c.type == UCE_MWCI_NOTIFY_OK)
            {
                EXPECT_EQ(p.bodies[0], "SIP/2.0 200 OK\r\n");
            }
        });
    }
}

// A display update that carries an alternate contact: the contact goes with
// the UPDATE when the information marks it present, as the engine's own
// writer of the contact (a conference focus's user) marks it.
TEST(SipCallApplSendTest, DisplayUpdateCarriesTheMarkedAlternateContact)
{
    struct
    {
        const char* name;
        bool fromFocusWriter;  // the contact set by the engine's focus-contact writer
        // The two ways to fill the information are shown side by side. The writer used for a
        // conference focus sets text and mark together; in the other rows the test sets them apart
        // to see that both are needed. Text without mark and mark without text each lead to an
        // UPDATE without an alternate contact.
        uint8_t present;       // else: the presence flag as given
        const char* contact;   // else: the contact text as given
        uint8_t displayFlags;
        const char* expected;  // the UPDATE's alternate contact ("" none)
    } const cases[] = {
        {"focus contact", true, 0, "conf-4711", 0, "conf-4711"},
        {"marked present", false, 1, "alt-2001", 0, "alt-2001"},
        {"text without the presence flag", false, 0, "alt-2001", 0x2, ""},
        {"presence flag without text", false, 1, "", 0, ""},
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            // The peer must have allowed UPDATE, otherwise no message would go out and the
            // alternate contact could not be observed.
            ctx.m_updateSupported.allowedNameAndNumber = 1;
            auto mwci = std::make_unique<cUceMultiWayCallInfo>();
            mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
            mwci->m_info.m_displayFlags = c.displayFlags;
            if (c.fromFocusWriter)
                uceMwciSetFocusContact(mwci->m_info, c.contact);
            else
            {
                mwci->m_info.m_altContactPresent = c.present;
                std::strncpy(mwci->m_info.m_altContact, c.contact, sizeof mwci->m_info.m_altContact - 1);
            }
            VytComMsg_t platform{UCE_MSGTYPE_MWC_INFO, VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
            cSipCtxApplRequest req;
            req.m_ctx = &ctx;
            req.m_uceMsg = &platform;
            req.m_method = "UPDATE";
            cSipEvent ev = eventFrom(nullptr, &req, UCE_APPL_MWC_INFO);
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            EXPECT_EQ(appl.postProcessUCEMWCI(ev), 0);
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            const sProbe& p = gProbes[d[0]];
            ASSERT_EQ(p.sent, std::vector<std::string>{"UPDATE"});
            EXPECT_EQ(p.altContacts[0], c.expected);
            // The trace line is expected exactly when the contact was taken over. It ends after
            // the dash, so the contact itself is not part of the line.
            EXPECT_EQ(written.find("(postProcessUCEMWCI) UCE_MWCI_DISPLAY_UPDATE: Set alternate contact - \n") !=
                          std::string::npos,
                      *c.expected != '\0')
                << written;
        });
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// ---- reliable provisional responses ----

namespace
{
// A received message of the text, parsed, as the dialog layer raises it.
struct sReceived
{
    // Works like sResponse but takes the complete text, for requests and for responses with
    // additional headers. The text is moved into the member before the record is made from it,
    // because the record refers to the member's characters.
    explicit sReceived(std::string t) : text(std::move(t))
    {
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        EXPECT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0) << text;
        rec->pSipObject = msg;
    }
    ~sReceived() { delete rec; }
    sReceived(const sReceived&) = delete;
    sReceived& operator=(const sReceived&) = delete;
    std::string text;
    sip_msg_struct_t* rec;
};

// An empty argument leaves the RAck line out altogether, which gives a PRACK that names no
// response. The request's own number, CSeq 2, differs from the number 1 in the RAck and must not
// be confused with it.
std::string prackText(const char* rack)
{
    std::string t = "PRACK sip:a@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKpr1\r\nFrom: <sip:b@h>;tag=2\r\n"
                    "To: <sip:a@h>;tag=1\r\nCall-ID: c1\r\nCSeq: 2 PRACK\r\n";
    if (*rack != '\0')
        t += std::string("RAck: ") + rack + "\r\n";
    return t + "Content-Length: 0\r\n\r\n";
}
} // namespace

TEST(SipCallApplPrackTest, PrackOfThePeerIsAnsweredByItsRAck)
{
    struct
    {
        const char* rack;
        const char* answer;
        bool unblocks;
    } const cases[] = {
        {"7 1 INVITE", "200", true},
        {"7 1 UPDATE", "481", false},
        {"6 1 INVITE", "481", false},
        {"7 2 INVITE", "481", false},
        {"", "481", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rack);
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            ctx.setCallState(eProceedingPrackBlocked, false);
            // The mark is set beforehand so that its removal can be checked. It is cleared in the
            // refused cases too: the exchange counts as completed with any PRACK, and the call
            // state alone keeps the call blocked.
            ctx.setPrackFlag(cSipContext::PRACK_EXPECTED, true);
            d[0]->m_localRSeqNum = 7;
            d[0]->m_localRSeqCSeq = 1;
            sReceived prack(prackText(c.rack));
            cNetworkEvent ev(cSipEvent::eRequest, prack.rec, d[0]);
            EXPECT_EQ(appl.postProcessPrack(ev), 0);
            const sProbe& p = gProbes[d[0]];
            ASSERT_EQ(p.sent.size(), 1u);
            EXPECT_EQ(p.sent[0], c.answer);
            EXPECT_EQ(ctx.getCallState(),
                      static_cast<int32_t>(c.unblocks ? eProceeding : eProceedingPrackBlocked));
            EXPECT_TRUE(ctx.prackFlag(cSipContext::PRACK_TRANS_COMPLETED));
            EXPECT_FALSE(ctx.prackFlag(cSipContext::PRACK_RCVD));
            // No later response waits for this PRACK again.
            EXPECT_FALSE(ctx.prackFlag(cSipContext::PRACK_EXPECTED));
        });
    }
}

// A PRACK of the peer as the parse thread hands it on: parsed, its session
// description and SDP mark in the record.
struct sParsedPrack
{
    // Does what the parse thread does before the application sees a message: it runs the complete
    // parser, stores the objects found in the record and writes the marks for the kinds of body.
    // sReceived parses the SIP part alone and is not enough for an offer.
    sParsedPrack(const char* rack, bool offer)
    {
        const std::string sdp = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0\r\n";
        text = prackText(rack);
        if (offer)
        {
            // prackText ends with a Content-Length of 0 and the empty line. This end is cut off by
            // its exact length and replaced by the type, the real length and the session
            // description, so the header block remains in order.
            text.resize(text.size() - std::string("Content-Length: 0\r\n\r\n").size());
            text += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" +
                    sdp;
        }
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        rec->pSipObject = new cSip;
        cSdpNegotiator* negotiator = nullptr;
        cSms* sms = nullptr;
        tSippContentControlInfo* qsig = nullptr;
        char* unused = nullptr;
        bool sdpState = false, isupState = false, qsigFound = false;
        // The parser returns the objects through the addresses passed in and leaves null where a
        // body is missing. The test relies on that: without an offer pSdpObject has to be null.
        EXPECT_EQ(mtSipParseMsg(rec->pSipObject, &negotiator, &sms, &qsig, &unused, &sdpState, &isupState,
                                &qsigFound, rec),
                  0)
            << text;
        rec->pSdpObject = negotiator;
        rec->pSmsObject = sms;
        rec->pSipp = qsig;
        // The lowest three bits are cleared first and then set from the results: 0x01 for a
        // session description, 0x02 for ISUP, 0x04 for QSIG. The mask 0x07 leaves the remaining
        // flags of the record as they are.
        rec->m_flags = static_cast<uint8_t>((rec->m_flags & ~0x07) | (sdpState ? 0x01 : 0) | (isupState ? 0x02 : 0) |
                                            (qsigFound ? 0x04 : 0));
    }
    ~sParsedPrack() { delete rec; }
    sParsedPrack(const sParsedPrack&) = delete;
    sParsedPrack& operator=(const sParsedPrack&) = delete;
    std::string text;
    sip_msg_struct_t* rec = nullptr;
};

// A valid PRACK with an offer is refused 403 with the Warning text and
// unblocks the call as a 200 does; an invalid one gets 481 with or without
// an offer and leaves the call waiting.
TEST(SipCallApplPrackTest, PeersPrackWithAnOfferIsRefusedWithItsWarning)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("callappl-prack-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    struct
    {
        const char* rack;
        bool offer;
        const char* answer;
        bool unblocks;
    } const cases[] = {
        {"7 1 INVITE", true, "403", true},
        {"7 1 INVITE", false, "200", true},
        {"7 1 UPDATE", true, "481", false},
        {"6 1 INVITE", true, "481", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.rack) + (c.offer ? " with offer" : ""));
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            ctx.setCallState(eProceedingPrackBlocked, false);
            // The call already has a session description, so the one in the PRACK is an additional
            // offer, as the trace text calls it. The object is created by the test and deleted and
            // set to null by it at the end of each row.
            ctx.m_sdpMsg = new cSdp();
            d[0]->m_localRSeqNum = 7;
            d[0]->m_localRSeqCSeq = 1;
            sParsedPrack prack(c.rack, c.offer);
            // Makes sure that the preparation worked before the answer is judged. A PRACK whose
            // offer was not recognised would get a 200 and look like a fault of the application.
            ASSERT_EQ(prack.rec->pSdpObject != nullptr, c.offer);
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            cNetworkEvent ev(cSipEvent::eRequest, prack.rec, d[0]);
            EXPECT_EQ(appl.postProcessPrack(ev), 0);
            const sProbe& p = gProbes[d[0]];
            ASSERT_EQ(p.sent, std::vector<std::string>{c.answer});
            // The one value steers three checks: the Warning header with its number and text, the
            // trace line, and their absence in the other rows. The check of the RAck comes first,
            // which is why an offer with a wrong RAck leads to 481 and not to 403.
            const bool refused = std::string(c.answer) == "403";
            EXPECT_EQ(p.headers[0].find("Warning: 399 ") != std::string::npos &&
                          p.headers[0].find("\"Unsupported Prack with an Offer.\"") != std::string::npos,
                      refused)
                << p.headers[0];
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            EXPECT_EQ(written.find("INFO: PRACK with additional SDP offer rejected with 403") != std::string::npos,
                      refused)
                << written;
            EXPECT_EQ(ctx.getCallState(),
                      static_cast<int32_t>(c.unblocks ? eProceeding : eProceedingPrackBlocked));
            EXPECT_TRUE(ctx.prackFlag(cSipContext::PRACK_TRANS_COMPLETED));
            delete ctx.m_sdpMsg;
            ctx.m_sdpMsg = nullptr;
        });
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST(SipCallApplPrackTest, TrunkAnswersThePeersPrackAndEndsItsOwnExchange)
{
    struct
    {
        const char* rack;
        bool offer;
        // For the offer row the status is not compared, since that answer goes out on another way
        // than the plain ones. What counts there is the effect: the call is unblocked and the
        // exchange is marked as complete.
        const char* answer;  // "" sent through the error path
        bool unblocks;
    } const cases[] = {
        {"1 314 INVITE", false, "200", true},
        {"2 314 INVITE", false, "481", false},
        {"1 314 UPDATE", false, "481", false},
        {"1 314 INVITE", true, "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.rack) + (c.offer ? " with offer" : ""));
        withApplStore([&] {
            gProbes.clear();
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("trunk@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipNNIAppl trunk;
            trunk.setCallContext(ctx);
            ctx->setSipAppl(&trunk);
            cSipDialogBase* d = newDialog("trunk@h:t1", &trunk);
            ASSERT_NE(d, nullptr);
            trunk.sipAddDialogToList(d);
            trunk.setActiveDialog(d);
            d->m_localRSeqNum = 1;
            d->m_localRSeqCSeq = 314;
            ctx->setCallState(eProceedingPrackBlocked, false);
            // The mark for a PRACK of the trunk's own is set although none is under way. The
            // handling of the peer's PRACK has to clear it, which the check after the call
            // confirms for valid and refused ones alike.
            ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
            if (c.offer)
                ctx->m_sdpMsg = new cSdp();
            sReceived prack(prackText(c.rack));
            if (c.offer)
            {
                // sReceived parses no body, so the mark and the negotiator are added by hand. Both
                // are needed to make the message look like one with an offer.
                prack.rec->m_flags |= sip_msg_struct_t::FLAG_SDP_STATE;
                prack.rec->pSdpObject = new cSdpNegotiator();
            }
            cNetworkEvent ev(cSipEvent::eRequest, prack.rec, d);
            EXPECT_EQ(trunk.postProcessPrack(ev), 0);
            const sProbe& p = gProbes[d];
            if (*c.answer != '\0')
            {
                EXPECT_EQ(p.sent, std::vector<std::string>{c.answer});
            }
            EXPECT_EQ(ctx->getCallState(),
                      static_cast<int32_t>(c.unblocks ? eProceeding : eProceedingPrackBlocked));
            EXPECT_TRUE(ctx->prackFlag(cSipContext::PRACK_TRANS_COMPLETED));
            EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_RCVD));
            EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_SENT));

            // The answer to the trunk's own PRACK unblocks a call waiting for it.
            ctx->setCallState(eCallProceedingPrackBlocked, false);
            ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
            sResponse answer(200, "PRACK");
            cNetworkEvent resp(cSipEvent::e2XXResponse, answer.rec, d);
            EXPECT_EQ(trunk.postProcessPrackResponse(resp), 0);
            EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eCallProceeding));
            EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_SENT));
            delete ctx->m_sdpMsg;
            ctx->m_sdpMsg = nullptr;
            trunk.setCallContext(nullptr);
            ctx->setSipAppl(nullptr);
        });
    }
    cSipNNIAppl lone;
    sReceived prack(prackText("1 314 INVITE"));
    cNetworkEvent ev(cSipEvent::eRequest, prack.rec, nullptr);
    // Without a context the trunk neither searches for a dialog nor answers; it returns 1, and the
    // null source dialog is not touched.
    EXPECT_EQ(lone.postProcessPrack(ev), 1);
}

TEST(SipCallApplPrackTest, TrunkAnswersAValidPrackThroughItsOwn200Sender)
{
    // The trunk's 200 OK to a valid PRACK carries the call's trace id, as
    // every 200 OK of the trunk does (the dialog traces it into the call's
    // trace); a 481 goes out as it stands.
    struct
    {
        const char* rack;
        const char* answer;
        int32_t traceId;
    } const cases[] = {
        {"1 314 INVITE", "200", 4242},
        {"2 314 INVITE", "481", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rack);
        withApplStore([&] {
            gProbes.clear();
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("trunk@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipNNIAppl trunk;
            trunk.setCallContext(ctx);
            ctx->setSipAppl(&trunk);
            // The first argument leaves the call's own trace off, and the id 4242 is set all the
            // same. The 200 must carry the id in that case too, so it is taken from the context
            // and not made dependent on the trace being on.
            ctx->setCallTrace(false, 4242);
            cSipDialogBase* d = newDialog("trunk@h:t1", &trunk);
            ASSERT_NE(d, nullptr);
            trunk.sipAddDialogToList(d);
            trunk.setActiveDialog(d);
            d->m_localRSeqNum = 1;
            d->m_localRSeqCSeq = 314;
            ctx->setCallState(eProceedingPrackBlocked, false);
            sReceived prack(prackText(c.rack));
            cNetworkEvent ev(cSipEvent::eRequest, prack.rec, d);
            EXPECT_EQ(trunk.postProcessPrack(ev), 0);
            const sProbe& p = gProbes[d];
            EXPECT_EQ(p.sent, std::vector<std::string>{c.answer});
            // The list is compared as a whole, so it also states that there was one send. The 0
            // for the 481 is what the probe writes when no id was set.
            EXPECT_EQ(p.traceIds, std::vector<int32_t>{c.traceId});
            EXPECT_TRUE(ctx->prackFlag(cSipContext::PRACK_TRANS_COMPLETED));
            trunk.setCallContext(nullptr);
            ctx->setSipAppl(nullptr);
        });
    }
}

// The trunk traces its PRACK bookkeeping from its own files: a
// received PRACK is being answered, then the exchange is complete, whether
// the PRACK was valid or not; the answer to the trunk's own PRACK ends it.
TEST(SipCallApplPrackTest, TrunkTracesItsPrackBookkeepingUnderTheLegsKey)
{
    // The trunk's own lines, in order: the text after the writer's prefix.
    const auto trunkLines = [](const std::string& written) {
        std::vector<std::string> lines;
        std::istringstream in(written);
        for (std::string line; std::getline(in, line);)
            if (const std::size_t at = line.find(" sipNNIAppl"); at != std::string::npos)
                if (const std::size_t end = line.find("] ", at); end != std::string::npos &&
                                                                 line.find("setPrack", end) != std::string::npos)
                    lines.push_back(line.substr(end + 2));
        return lines;
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    for (const char* rack : {"1 314 INVITE", "2 314 INVITE"})
    {
        SCOPED_TRACE(rack);
        withApplStore([&] {
            gProbes.clear();
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("trunk@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipNNIAppl trunk;
            trunk.setCallContext(ctx);
            ctx->setSipAppl(&trunk);
            cSipDialogBase* d = newDialog("trunk@h:t1", &trunk);
            ASSERT_NE(d, nullptr);
            trunk.sipAddDialogToList(d);
            trunk.setActiveDialog(d);
            d->m_localRSeqNum = 1;
            d->m_localRSeqCSeq = 314;
            ctx->setCallState(eProceedingPrackBlocked, false);

            std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            sReceived prack(prackText(rack));
            cNetworkEvent ev(cSipEvent::eRequest, prack.rec, d);
            EXPECT_EQ(trunk.postProcessPrack(ev), 0);
            // Both values of rack give the same two lines in the same order: received, then
            // completed. The validity of the PRACK shows in the answer and not in this
            // bookkeeping.
            EXPECT_EQ(trunkLines(vyttest::readFile(OpRttTraceFilePath()).substr(before)),
                      (std::vector<std::string>{"setPrackRcvd to: 1", "setPrackTransCompleted to: 1"}));

            ctx->setCallState(eCallProceedingPrackBlocked, false);
            ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
            // The size is read again after the state and the mark were set by the test. Lines
            // written by these two steps stay before the mark and are not taken for lines of the
            // handling.
            before = vyttest::readFile(OpRttTraceFilePath()).size();
            sResponse answer(200, "PRACK");
            cNetworkEvent resp(cSipEvent::e2XXResponse, answer.rec, d);
            EXPECT_EQ(trunk.postProcessPrackResponse(resp), 0);
            EXPECT_EQ(trunkLines(vyttest::readFile(OpRttTraceFilePath()).substr(before)),
                      (std::vector<std::string>{"setPrackSent to: 0", "setPrackTransCompleted to: 1"}));
            trunk.setCallContext(nullptr);
            ctx->setSipAppl(nullptr);
        });
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The direction opposite to the tests above: the peer sends a reliable provisional response, and
// the application has to send the PRACK itself. Then the answer to that PRACK releases a call that
// was held for it.
TEST(SipCallApplPrackTest, ReliableProvisionalGetsItsPrackAndTheAnswerUnblocks)
{
    withForkedCall(1, [](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
        sReceived r183("SIP/2.0 183 Session Progress\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKabc\r\n"
                       "From: <sip:a@h>;tag=1\r\nTo: <sip:b@h>;tag=2\r\nCall-ID: c1\r\nCSeq: 1 INVITE\r\n"
                       "RSeq: 7\r\nRequire: 100rel\r\nContent-Length: 0\r\n\r\n");
        cNetworkEvent ev(cSipEvent::e1XXResponse, r183.rec, d[0]);
        EXPECT_EQ(appl.postProcessPrackProvisionalResponse(ev), 0);
        // The numbers 7 from RSeq and 1 from the CSeq of the response are kept in the dialog. They
        // are the parts of the RAck, which the application does not write into the header text it
        // hands over, as the last check of this block shows.
        EXPECT_EQ(d[0]->m_remoteRSeqNum, 7);
        EXPECT_EQ(d[0]->m_remoteRSeqCSeq, 1);
        EXPECT_TRUE(ctx.prackFlag(cSipContext::PRACK_SENT));
        const sProbe& p = gProbes[d[0]];
        ASSERT_EQ(p.sent, (std::vector<std::string>{"PRACK"}));
        EXPECT_EQ(p.headers[0].find("RAck:"), std::string::npos) << p.headers[0];

        // Any final answer to the PRACK ends the wait.
        ctx.setCallState(eCallProceedingPrackBlocked, false);
        // The answer is a 481 and not a 200 on purpose of the rule stated above. Waiting on for a
        // better answer would block the call for good, since no second one comes for the same
        // request.
        sResponse answer(481, "PRACK");
        cNetworkEvent resp(cSipEvent::e4XXResponse, answer.rec, d[0]);
        EXPECT_EQ(appl.postProcessPrackResponse(resp), 0);
        EXPECT_EQ(ctx.getCallState(), static_cast<int32_t>(eCallProceeding));
        EXPECT_FALSE(ctx.prackFlag(cSipContext::PRACK_SENT));
        EXPECT_TRUE(ctx.prackFlag(cSipContext::PRACK_TRANS_COMPLETED));
    });
}

// Each mark is traced: the participant with the step's name.
TEST(SipCallApplSendTest, MediaRequestKeepsTheRecordingMarksInTheActiveDialog)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("callappl-rec-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    // One flag per round, with opposite expectations in the checks: the first sets a transfer
    // target in the active dialog, the second a mark in the context. Each check is also made for
    // the other flag, so a mix-up of the two is noticed.
    for (const uint64_t flags : {static_cast<uint64_t>(MWCI_FLAG_TRANSFER_TO_RECORDED_PARTICIPANT),
                                 static_cast<uint64_t>(MWCI_FLAG_RECORDING_AFTER_RETARGETING)})
    {
        SCOPED_TRACE(flags);
        withForkedCall(1, [&](cSipCallAppl& appl, cSipContext& ctx, std::vector<cSipDialogBase*>& d) {
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            appl.setActiveDialog(d[0]);
            ctx.m_recordAware = 1;
            auto mwci = std::make_unique<cUceMultiWayCallInfo>();
            mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
            mwci->m_info.m_mwciFlags1 = flags;
            // The number counts only together with its presence mark. For the flag of the
            // transferred participant it becomes the name of the transfer target, "4930777"; in
            // the other round it is there as well but must not be taken over.
            mwci->m_info.m_displayInfo.m_numberPresent = 1;
            mwci->m_info.m_displayInfo.m_numInfo.m_number.setDn("4930777");
            VytComMsg_t platform{UCE_MSGTYPE_MWC_INFO, VYT_COM_MSG_VERSION,
                                 static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), mwci.get()};
            cSipCtxApplRequest req;
            req.m_ctx = &ctx;
            req.m_uceMsg = &platform;
            req.m_method = "INVITE";
            cSipEvent ev = eventFrom(nullptr, &req, UCE_APPL_MWC_INFO);
            appl.postProcessUCEMWCI(ev);
            const bool participant = flags == MWCI_FLAG_TRANSFER_TO_RECORDED_PARTICIPANT;
            EXPECT_EQ(d[0]->hasTransferTarget(), participant);
            if (participant)
            {
                EXPECT_EQ(d[0]->getTransferTargetName(), "4930777");
            }
            EXPECT_EQ(ctx.m_bits.m_recordingAfterRetargeting != 0, !participant);
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            EXPECT_NE(written.find(participant ? "(postProcessUCEMWCI) SIPREC: Transfer to Participant exists(1)"
                                               : "Set RecordingSessionIsNeededAfterRetargeting=1"),
                      std::string::npos)
                << written;
        });
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The line leg's configured PRACK answers and the call state after each
// event are traced at the information level.
TEST(SipCallApplSendTest, PrackAnswersAndTheCallStateAfterAnEventAreInformation)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("callappl-info-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    withForkedCall(1, [&](cSipCallAppl& appl, cSipContext&, std::vector<cSipDialogBase*>&) {
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        // The call has two uses: it writes the line that is searched for below, and its result
        // fills in the expected text. The test therefore holds with either configuration.
        const bool appliance = appl.isPrackEnable();
        appl.setPrackInterworkAllowed(true);
        cSipEvent ev = eventFrom(nullptr, nullptr, cSipEvent::eSendRequest);
        // The qualified name calls the method of cSipCallAppl itself, whatever a derived class
        // might override. An event without source and data is enough, since the line reports the
        // state of the context, eCallProceeding as set by withForkedCall.
        appl.cSipCallAppl::sipPostProcessEvent(ev);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::string lines[] = {
            std::string("] isPrackEnable: ") + (appliance ? "1" : "0") + "\n",
            "] setPrackInterworkAllowed: 1\n",
            "] ***CURRENT CONTEXT CALL STATE IS '(" + std::to_string(eCallProceeding) + ")",
        };
        for (const std::string& line : lines)
            EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    });
    OpRttSetFacilityMask(sipTraceId(), 0);
}
