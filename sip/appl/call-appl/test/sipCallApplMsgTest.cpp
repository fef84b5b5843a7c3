// URI building of the basic call application: the To and From URIs as
// tables of URI data → text, the parties stored in a dialog by their URI
// type, and the reset of the remote target.
#include "sipCallAppl.h"
#include "sipOptHdr.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "RmReserveRequest.h"
#include "UceAddrCompl.h"
#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UcePduInfo.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipDialogSendData.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplStoreFixture.h"
#include "sipCmnControl.h"
#include "sipEvent.h"
#include "sipInfoHandler.h"
#include "sipMsg.h"
#include "sipNetworkEvent.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipRmData.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipDialogBase.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTempUriData.h"
#include "sipUceMsg.h"
#include "sipThreads.h"
#include "sipXlaInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
using sUrl = sTempUriData::sUrl;

// A received INVITE, with an offer when sdp is set.
struct sInvite
{
    // Builds the record the way a received request reaches the application: text, parsed object
    // and, for an offer, an SDP object hung on the record. The offer is signalled by pSdpObject
    // being set, not by a body; the text says Content-Length: 0 in both cases.
    explicit sInvite(bool sdp)
    {
        text = "INVITE sip:2002@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKinv\r\n"
               "From: <sip:2001@10.0.0.1>;tag=1\r\nTo: <sip:2002@10.0.0.2>\r\nCall-ID: inv@h\r\n"
               "CSeq: 1 INVITE\r\nSupported: record-aware\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        // The record and the parser both get pointers into text's buffer. That is why text is a
        // member filled first and not touched afterwards: reassigning it could move the characters
        // the record refers to.
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        auto* msg = new cSip();
        // A constructor cannot use the fatal ASSERT macros, since they return a value-less return
        // from the function, so a parse failure is reported here as a non-fatal one and the test
        // goes on.
        EXPECT_EQ(msg->parse(text.data(), static_cast<int>(text.size())), 0);
        rec->pSipObject = msg;
        if (sdp)
            rec->pSdpObject = new cSdpNegotiator();
    }
    // The destructor body runs before the members are destroyed, so text still exists while rec is
    // deleted.
    ~sInvite() { delete rec; }
    // A copy would delete the same rec a second time, and its rec would still point into the text
    // of the first object.
    sInvite(const sInvite&) = delete;
    sInvite& operator=(const sInvite&) = delete;
    std::string text;
    sip_msg_struct_t* rec;
};

// Runs fn with an application whose context holds the URI data.
template <typename F>
void withUriData(F fn)
{
    // The body is a lambda returning void, which lets ASSERT_NE leave it early: when no context
    // can be had, fn is not run at all and the test is marked as failed.
    withApplStore([&] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("uri@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        // The URI data belongs to this function and is only lent to the context through the raw
        // pointer. fn gets the same object by reference, so what a test writes into data is what
        // the application reads through its context.
        auto* data = new sTempUriData();
        ctx->m_tempUriData = data;
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        // A fatal assertion inside fn leaves fn alone, so the two cleanup steps below still run.
        fn(appl, *data);
        // The data is freed here and the context's pointer cleared straight after, so the context
        // holds no dangling pointer when the lambda ends and the application and the store are
        // taken down.
        delete data;
        ctx->m_tempUriData = nullptr;
    });
}

// A port of 0 stands for no port: url("", "gw1") is expected to come out as "sip:gw1", without a
// colon. Fields not set here keep the defaults of sUrl, and the tests set them on the returned
// copy.
sUrl url(std::string user, std::string host, uint16_t port = 0)
{
    sUrl u;
    u.m_user = std::move(user);
    u.m_host = std::move(host);
    u.m_port = port;
    return u;
}

// Each case writes its URL into the context's To data, calls setSipToUri and compares the whole
// text. The table fixes three things: which host wins, the order of the parameters, and that a
// piece which does not fit the buffer is left out entirely instead of being cut in the middle.
TEST(SipCallApplUriTest, ToUriPiecesInOrderAndCutWholeWhenTheyDoNotFit)
{
    struct sCase
    {
        const char* name;
        sUrl to;
        // Null takes the host from the context's URL, a text replaces it, and an empty text means
        // no host. For user 4711 and port 5062 this gives "@ctx.example.com:5062", "@pbx1:5062"
        // and plain ":5062".
        const char* hostArg;
        std::string expected;
    };
    sUrl full = url("4711", "ctx.example.com", 5062);
    full.m_transport = "tcp";
    full.m_flags = sTempUriData::URL_FLAG_LR;
    // The fields are set here in another order than they are written. The expected text fixes the
    // output order: port, rn, npdi, transport, user, method, ttl, maddr, lr and last the other
    // parameters, which are copied as "x=1" behind a semicolon.
    sUrl all = url("u", "h", 5060);
    all.m_rn = "4930";
    all.m_flags = sTempUriData::URL_FLAG_NPDI | sTempUriData::URL_FLAG_LR;
    all.m_transport = "udp";
    all.m_userParam = "phone";
    all.m_method = "INVITE";
    all.m_ttl = 5;
    all.m_maddr = "10.0.0.9";
    all.m_otherParams = "x=1";
    sUrl noTtl = url("u", "h");
    // A negative ttl counts as not set, so the result is "sip:u@h" without a ttl parameter.
    noTtl.m_ttl = -3;
    // The user alone has 251 characters. Once it does not fit, nothing that belongs behind it is
    // written either: the result is the bare "sip:", although host, port and transport would each
    // have found room.
    sUrl longUser = url(std::string(251, 'a'), "h", 5060);
    longUser.m_transport = "tcp";
    // 251 characters of room: 240 + "@hhhh" + ":5060" leave 1, too little
    // for ";transport=t" and for ";lr".
    sUrl tight = url(std::string(240, 'b'), "hhhh", 5060);
    // Traced: 240 + 5 + 5 = 250 of 251 characters are used. ";transport=t" needs 12 and ";lr"
    // needs 3, so both are dropped and the URI ends with ":5060".
    tight.m_transport = "t";
    tight.m_flags = sTempUriData::URL_FLAG_LR;
    const sCase cases[] = {
        {"host argument", full, "pbx1", "sip:4711@pbx1:5062;transport=tcp;lr"},
        {"host from context", full, nullptr, "sip:4711@ctx.example.com:5062;transport=tcp;lr"},
        {"empty host argument: no host", full, "", "sip:4711:5062;transport=tcp;lr"},
        {"no user", url("", "gw1"), nullptr, "sip:gw1"},
        {"every piece", all, nullptr, "sip:u@h:5060;rn=4930;npdi;transport=udp;user=phone;method=INVITE;ttl=5;maddr=10.0.0.9;lr;x=1"},
        {"no ttl", noTtl, nullptr, "sip:u@h"},
        {"user too long", longUser, nullptr, "sip:"},
        {"room ends", tight, nullptr, "sip:" + std::string(240, 'b') + "@hhhh:5060"},
    };
    // The store, context and application are made anew for each row, so a field set by one row
    // cannot show up in the next.
    for (const sCase& c : cases)
        withUriData([&](cSipCallAppl& appl, sTempUriData& data) {
            SCOPED_TRACE(c.name);
            data.m_to.m_url = c.to;
            char buffer[cSipCallAppl::SIP_URI_BUFFER_SIZE];
            // The buffer starts without a zero byte. The comparison reads up to the first one, so
            // it succeeds only if setSipToUri ends the text itself, also where it stops early.
            std::memset(buffer, 'Z', sizeof buffer);
            appl.setSipToUri(buffer, c.hostArg);
            EXPECT_EQ(std::string(buffer), c.expected);
        });
}

// The From URI is built from the From URL alone. A user that already contains an "@" keeps its own
// host, and the URL's host and port are then both ignored; a host is taken up to 79 characters and
// left out from 80 on.
TEST(SipCallApplUriTest, FromUriKeepsAUsersHostAndDropsLongHosts)
{
    struct sCase
    {
        const char* name;
        sUrl from;
        const char* expected;
    };
    sUrl atUser = url("alice@pbx.example.com", "other.example.com", 5070);
    atUser.m_transport = "tls";
    // The two long hosts sit on either side of the limit. With 80 characters the host is dropped
    // but the port stays, giving "sip:bob:5060"; with 79 characters it is kept in full. A null
    // expectation marks the row whose text is composed in the loop.
    const sCase cases[] = {
        {"user with its host", atUser, "sip:alice@pbx.example.com;transport=tls"},
        {"host of 80 characters", url("bob", std::string(80, 'h'), 5060), "sip:bob:5060"},
        {"host of 79 characters", url("bob", std::string(79, 'h')), nullptr},
        {"plain", url("2001", "10.0.0.1", 5060), "sip:2001@10.0.0.1:5060"},
    };
    for (const sCase& c : cases)
        withUriData([&](cSipCallAppl& appl, sTempUriData& data) {
            SCOPED_TRACE(c.name);
            data.m_from.m_url = c.from;
            // The To URL's flags are not the From URI's.
            data.m_to.m_url.m_flags = sTempUriData::URL_FLAG_NPDI | sTempUriData::URL_FLAG_LR;
            char buffer[cSipCallAppl::SIP_URI_BUFFER_SIZE];
            appl.setSipFromUri(buffer);
            // The table holds plain C strings, so the one expectation that contains 79 repeated
            // characters is put together here. That row has port 0, hence no port at its end.
            const std::string expected =
                c.expected != nullptr ? c.expected : "sip:bob@" + std::string(79, 'h');
            EXPECT_EQ(std::string(buffer), expected);
        });
}

// setRemoteUri and setLocalUri read the context's URI data and store the parties in the dialog,
// each choosing the form by the URI type of its own side. To and From types can therefore differ,
// as the row with a complete called URI shows.
TEST(SipCallApplUriTest, PartiesStoredInTheDialogByUriType)
{
    struct sCase
    {
        const char* name;
        int32_t toType;
        int32_t fromType;
        const char* remote;
        const char* remoteName;
        const char* local;
    };
    // A sip party takes the host passed to setRemoteUri, so "gw.example.com" wins over the
    // "ctx.example.com" of the URL. A tel party is the number without host or display name. The
    // complete type takes m_calledPartyUri unchanged. The types 7 and 9 leave the URI empty.
    const sCase cases[] = {
        {"sip parties", sTempUriData::URI_TYPE_SIP, sTempUriData::URI_TYPE_SIP, "sip:+4711@gw.example.com", "Bob",
         "sip:2001@10.0.0.1:5060"},
        {"tel parties", sTempUriData::URI_TYPE_TEL, sTempUriData::URI_TYPE_TEL, "tel:+4711", "", "tel:2001"},
        {"complete called uri", sTempUriData::URI_TYPE_COMPLETE, 7, "sip:carol@far.example.net;user=phone", "",
         ""},
        {"unknown types", 9, 9, "", "", ""},
    };
    for (const sCase& c : cases)
        withUriData([&](cSipCallAppl& appl, sTempUriData& data) {
            SCOPED_TRACE(c.name);
            data.m_to.m_uriType = c.toType;
            // The display name is set in all rows but expected back only for the sip type; the tel
            // and complete types store an empty name.
            data.m_to.m_displayName = "Bob";
            data.m_to.m_url = url("+4711", "ctx.example.com");
            data.m_from.m_uriType = c.fromType;
            data.m_from.m_displayName = "Alice";
            data.m_from.m_url = url("2001", "10.0.0.1", 5060);
            data.m_calledPartyUri = "sip:carol@far.example.net;user=phone";
            // The dialog comes from the store that withUriData opened for this row, so the same
            // key can be used for each of them.
            cSipDialogBase* dialog = newStoreDialog("uri-dlg");
            ASSERT_NE(dialog, nullptr);
            appl.setRemoteUri(dialog, "gw.example.com");
            appl.setLocalUri(dialog, "tag-1");
            EXPECT_EQ(dialog->getRemoteUri(), c.remote);
            EXPECT_STREQ(dialog->getRemoteDisplayName(), c.remoteName);
            EXPECT_EQ(dialog->getLocalUri(), c.local);
            // The local tag is stored whatever the URI type.
            EXPECT_STREQ(dialog->getLocalTag(), "tag-1");
            // The user part and the local display name are compared for the sip rows, where both
            // sides are stored in the sip form. The user keeps its leading plus sign: "+4711".
            if (c.toType == sTempUriData::URI_TYPE_SIP)
            {
                char user[64] = {};
                dialog->getRemoteUriUser(user, sizeof user);
                EXPECT_STREQ(user, "+4711");
                EXPECT_STREQ(dialog->getLocalDisplayName(), "Alice");
            }
        });
}

// Covers two stages of missing data: first an application without a context, then one whose
// context has no URI data. In both the functions must leave the caller's buffer and the dialog as
// they were.
TEST(SipCallApplUriTest, NoUriDataOrDialogChangesNothing)
{
    withApplStore([] {
        cSipCallAppl appl;
        // The known text in the buffer makes any write visible, including one that would just
        // store an empty string.
        char buffer[cSipCallAppl::SIP_URI_BUFFER_SIZE] = "untouched";
        appl.setSipToUri(buffer, "h");
        EXPECT_STREQ(buffer, "untouched");
        char dn[33] = {};
        // Without a context the number look-up reports failure with 1; no endpoint is provisioned
        // here at all.
        EXPECT_EQ(appl.sipGetDnFromURI(1, dn, sizeof dn), 1);
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("nodata@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        appl.setCallContext(ctx);
        appl.setSipFromUri(buffer);
        EXPECT_STREQ(buffer, "untouched");
        cSipDialogBase* dialog = newStoreDialog("nodata-dlg");
        ASSERT_NE(dialog, nullptr);
        // The dialog gets a target beforehand, so the check below can tell a target left alone
        // from one that was cleared or replaced.
        ASSERT_TRUE(dialog->setRemoteTarget("sip:old@10.0.0.5"));
        std::string tag;
        appl.setRemoteTarget(dialog, "INVITE", nullptr, 0, tag, false, 0);
        EXPECT_EQ(dialog->getRemoteTarget(), "sip:old@10.0.0.5") << "the caller's Contact stays the target";
    });
}

// The public number of an endpoint: its state and profile through the
// call's common endpoint look-up by id (its look-up line traced), then the
// subscriber's public number; an endpoint the translation data does not
// hold gives non-zero with its trace.
TEST(SipCallApplUriTest, PublicNumberOfAnEndpointThroughTheEndpointLookUp)
{
    // Endpoint 31 is provisioned and 32 is not. For 32 the call returns 1, dn stays empty, and the
    // trace has to name the missing profile.
    struct
    {
        int32_t epId;
        int rc;
        const char* dn;
        const char* line;  // a trace line the look-up writes
    } const cases[] = {
        {31, 0, "2001", "getEpstateFromXLA aliases: 1st:, 2nd:, 3rd:,\n 4th:, 5th:, 6th:, epId: 31"},
        {32, 1, "", "EP Profile not found in XLA shared memory"},
    };
    const std::string dir = vyttest::makeTempDirForProcess("callapplpubdn_");
    // Both levels are needed: the trace mask has to let through the line of the successful look-up
    // as well as the one about a missing profile. The mask outlives the stores, so it is set once
    // for both rows and put back to 0 after the loop.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    for (const auto& c : cases)
        withApplStore([&] {
            SCOPED_TRACE(c.epId);
            XLA::xlaSetDbPath(dir + "/translation.db");
            DAL::dalSetDbPath(dir + "/node.db");
            XLA::Endpoint ep;
            ep.m_epId = 31;
            // The index 4031 is the link between the two records. The look-up goes from endpoint
            // 31 to index 4031 and from there to the subscriber with that index, whose number
            // "2001" is the expected result. Changing the index in one place alone breaks the
            // chain.
            ep.m_data.m_subscriberIndex = 4031;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
            RSS::SubscriberSvc sub;
            sub.m_SubscriberIndex = 4031;
            std::strcpy(sub.m_SubscriberDN, "2001");
            ASSERT_EQ(RSS::rssSeedSubscriberSvc(sub), RSS::RSS_OK);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("pubdn@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            // The trace file also holds what ran earlier. Its size before the call marks where
            // this row's lines begin, so a line of the previous row cannot satisfy the check.
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            char dn[33] = {};
            EXPECT_EQ(appl.sipGetDnFromURI(c.epId, dn, sizeof dn), c.rc);
            EXPECT_STREQ(dn, c.dn);
            const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            EXPECT_NE(written.find(c.line), std::string::npos) << written;
            // The database paths are settings outside the store, so they are cleared here and the
            // next user does not open this test's files.
            XLA::xlaSetDbPath("");
            DAL::dalSetDbPath("");
        });
    // Turns tracing off again, so that later tests do not write trace lines on account of this
    // one.
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// preProcessInvite binds the dialog when the application is idle, and allows PRACK interworking
// when it is idle, the INVITE has an offer and the system is an appliance. Taking away any one of
// the three conditions in the table leaves the flag false.
TEST(SipCallApplInviteTest, NewInviteBindsItsDialogAndDecidesPrackInterwork)
{
    struct sCase
    {
        const char* name;
        eApplCallState state;
        bool sdp;
        bool appliance;
        // True where the dialog must become the active one and be entered in the application's
        // dialog list. A call already active or changing its media keeps the INVITE's dialog out
        // of both.
        bool bound;
        bool prack;
    } cases[] = {
        {"offer on an appliance", APPL_CALL_IDLE, true, true, true, true},
        {"no offer", APPL_CALL_IDLE, false, true, true, false},
        {"offer, no appliance", APPL_CALL_IDLE, true, false, true, false},
        {"active call", APPL_CALL_ACTIVE, true, true, false, false},
        {"media change", APPL_CALL_MEDIA_MODIFY, true, true, false, false},
    };
    for (const sCase& c : cases)
        withApplStore([&] {
            SCOPED_TRACE(c.name);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("inv@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            appl.setCallState(c.state);
            // Cleared explicitly, so a true value afterwards can only come from preProcessInvite.
            appl.m_prackInterworkAllowed = false;
            // This setting belongs to the process and not to the call, which is why it is put back
            // to false at the end of the row.
            sipCmnControl.setAsSipAppliance(c.appliance);
            cSipDialogBase* dialog = newStoreDialog("inv-dlg");
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->setRemoteTarget("sip:2001@10.0.0.1"));
            sInvite invite(c.sdp);
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, dialog);
            EXPECT_EQ(appl.preProcessInvite(ev), 0);
            EXPECT_EQ(appl.getActiveDialog() == dialog, c.bound);
            EXPECT_EQ(appl.dialogList().count(), c.bound ? 1 : 0);
            EXPECT_EQ(dialog->getRemoteTarget(), "sip:2001@10.0.0.1") << "the caller's Contact stays the target";
            EXPECT_EQ(appl.m_prackInterworkAllowed, c.prack);
            // The application's state must be the same as before: moving an idle call on to
            // proceeding is the work of postProcessInvite, tested further down.
            EXPECT_EQ(appl.getCallState(), c.state);
            // The associated endpoint cannot record: "record-aware" alone
            // marks nothing.
            EXPECT_EQ(ctx->m_recordingSessionNeeded, 0);
            sipCmnControl.setAsSipAppliance(false);
        });
}

// The endpoint look-up of the received INVITE names the caller's associated
// endpoint; a record-aware caller is recorded only when that endpoint can
// record.
TEST(SipCallApplInviteTest, RecordingAsksTheAssociatedEndpointTheLookUpFound)
{
    // Both passes use the same record-aware INVITE and the same provisioning except for one
    // attribute bit of endpoint 17, so the difference in the result comes from that bit alone.
    for (const bool recorder : {true, false})
        withApplStore([&] {
            SCOPED_TRACE(recorder ? "associated endpoint records" : "associated endpoint cannot record");
            // Each pass has a directory of its own, so the endpoint 17 of the first pass is not
            // found again in the second.
            XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("callapplrecord_") + "/translation.db");
            XLA::Endpoint line;
            line.m_epId = 7;
            line.m_data.m_accountAuth = XLA::XLA_AUTH_SVC_BASED_ON_EP;
            line.m_data.m_associatedEpId = 17;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(line), 0);
            ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.1", XLA::XLA_ALIAS_KIND_NAME, 7), 0);
            XLA::Endpoint associated;
            associated.m_epId = 17;
            associated.m_data.m_attributes = recorder ? XLA::EP_ATTR_RECORDING_CLIENT : 0U;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(associated), 0);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("inv@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            cSipDialogBase* dialog = newStoreDialog("inv-dlg");
            ASSERT_NE(dialog, nullptr);
            sInvite invite(false);  // its Supported header holds "record-aware"
            char reason[SIP_REASON_SIZE] = {};
            // This has to run before preProcessInvite. It looks up the sender and leaves the
            // result in the record's m_xlaEpInfo, which the next line dereferences; hence the
            // fatal assertion, with the reason text as its message.
            ASSERT_TRUE(determineOriginatingEndpoint(invite.rec, reason)) << reason;
            ASSERT_EQ(invite.rec->m_xlaEpInfo->m_epId, 7);
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, dialog);
            EXPECT_EQ(appl.preProcessInvite(ev), 0);
            EXPECT_EQ(ctx->m_recordingSessionNeeded != 0, recorder);
            XLA::xlaSetDbPath("");
        });
}

// The INVITE of an endpoint whose attributes allow UPDATE in the early
// dialog marks its call so, as the client-side set-up marks a call to such
// an endpoint: the UPDATE handling reads that one mark (before, the INVITE
// set a marker of its own that nothing read).
TEST(SipCallApplInviteTest, InviteOfAnEndpointAllowingEarlyUpdateMarksTheCall)
{
    // 0x140 is 0x100 and 0x40 together. The second row thus shows that 0x40 overrides the
    // permission: the mark stays 0 although 0x100 is set.
    struct sCase
    {
        const char* name;
        uint32_t attrs;
        uint8_t updateProvResp;
    } const cases[] = {
        {"UPDATE allowed", 0x100, 1},
        {"UPDATE allowed, held off by 0x40", 0x140, 0},
        {"not allowed", 0, 0},
    };
    for (const sCase& c : cases)
        withApplStore([&] {
            SCOPED_TRACE(c.name);
            XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("callapplinvite_") + "/translation.db");
            XLA::Endpoint ep;
            ep.m_epId = 7;
            ep.m_data.m_attributes = c.attrs;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
            // The INVITE comes from 10.0.0.1. Without this alias the sender could not be matched
            // to endpoint 7, and its attributes would have no effect.
            ASSERT_EQ(XLA::xlaProvisionAlias("10.0.0.1", XLA::XLA_ALIAS_KIND_NAME, 7), 0);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("inv@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            ctx->setUaType(1);
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            cSipDialogBase* dialog = newStoreDialog("inv-dlg");
            ASSERT_NE(dialog, nullptr);
            sInvite invite(false);
            cNetworkEvent ev(cSipEvent::eRequest, invite.rec, dialog);
            EXPECT_EQ(appl.preProcessInvite(ev), 0);
            EXPECT_EQ(ctx->m_updateProvResp, c.updateProvResp);
            XLA::xlaSetDbPath("");
        });
}

// Tests the two hooks that run after the state machine's own request handling. The INVITE hook
// moves an idle application to proceeding and leaves an active one alone; the re-INVITE hook moves
// an active one to media modification. The offer state depends on the offer alone, in both hooks.
TEST(SipCallApplInviteTest, PostProcessingSetsOfferStateAndApplicationState)
{
    struct sCase
    {
        const char* name;
        bool reInvite;
        eApplCallState before;
        bool offer;
        eApplCallState after;
        // Expected m_offerAnswerState: 2 when an offer came with the request and 0 when none did,
        // whichever hook ran.
        uint32_t offerAnswer;
    } cases[] = {
        {"new call with offer", false, APPL_CALL_IDLE, true, APPL_CALL_PROCEEDING, 2},
        {"new call without offer", false, APPL_CALL_IDLE, false, APPL_CALL_PROCEEDING, 0},
        {"invite on an active call", false, APPL_CALL_ACTIVE, true, APPL_CALL_ACTIVE, 2},
        {"re-invite", true, APPL_CALL_ACTIVE, true, APPL_CALL_MEDIA_MODIFY, 2},
        {"re-invite without offer", true, APPL_CALL_ACTIVE, false, APPL_CALL_MEDIA_MODIFY, 0},
    };
    for (const sCase& c : cases)
        withApplStore([&] {
            SCOPED_TRACE(c.name);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("post@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            // The call is past its end: the state machine only refuses the
            // event, so what the hooks set stays to be seen.
            ctx->setCallState(eTerminated, false);
            // The offer is given through the context's SDP state, since the event below has no
            // message record. The hooks must therefore take what they need from the context.
            ctx->setSdpState(c.offer);
            // An offer the call still expected from the far end comes with
            // the request: the mark goes with it, and stays without one.
            ctx->m_bits.m_offerExpected = 1;
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            appl.setCallState(c.before);
            cNetworkEvent ev(cSipEvent::eRequest, nullptr);
            if (c.reInvite)
                appl.postProcessReInvite(ev);
            else
                appl.postProcessInvite(ev);
            EXPECT_EQ(appl.getCallState(), c.after);
            EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswer);
            // The mark was set to 1 above: an offer clears it to 0, and without an offer it has to
            // survive as 1.
            EXPECT_EQ(ctx->m_bits.m_offerExpected, c.offer ? 0u : 1u);
        });
}

// The answers to the call's NOTIFYs: the answer to the remote-control talk
// NOTIFY (its Via branch starts with the one the dialog kept, in any letter
// case) goes to the call state machine, which in a state without that event
// is reported to the operator; another NOTIFY's 200 is consumed, its other
// answers go to the error handling (a media change then ends), a 100 is
// ignored.
TEST(SipCallApplNotifyTest, AnswersToTheCallsNotifys)
{
    // Each row gives the answer's status and Via branch, the call state it meets, and the two
    // visible results: whether the operator log gets a report, and the application state
    // afterwards.
    struct sCase
    {
        const char* name;
        int status;
        const char* branch;  // of the answer's top Via
        int32_t callState;
        bool reported;       // the operator is told of the unexpected event
        eApplCallState after;
    } const cases[] = {
        {"talk NOTIFY answered, branch in other case", 202, "Z9HG4BK-TALK7", eCompleted, true, APPL_CALL_MEDIA_MODIFY},
        {"talk NOTIFY answered where expected", 200, "z9hG4bK-talk7", eCallProceeding, false, APPL_CALL_MEDIA_MODIFY},
        {"other NOTIFY refused", 202, "z9hG4bK-other", eCompleted, false, APPL_CALL_ACTIVE},
        {"other NOTIFY accepted", 200, "z9hG4bK-other", eCompleted, false, APPL_CALL_MEDIA_MODIFY},
        {"trying", 100, "z9hG4bK-talk7", eCompleted, false, APPL_CALL_MEDIA_MODIFY},
    };
    // The operator log is directed into a directory of this test, so its file can be read back and
    // measured without entries written elsewhere. The variable is removed again at the end.
    const std::string logDir = vyttest::makeTempDirForProcess("callappl-notify-");
    ::setenv("VYT_LOG_DIR", logDir.c_str(), 1);
    for (const sCase& c : cases)
        withApplStore([&] {
            SCOPED_TRACE(c.name);
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("ntf@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            ctx->setCallState(c.callState, false);
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            // Starting in media modification makes the error handling visible: it is the path that
            // turns the state to active. In the row with status 202 and a foreign branch the state
            // ends as active, while the 200 on the same branch leaves it alone, so 202 does not
            // count as accepted there.
            appl.setCallState(APPL_CALL_MEDIA_MODIFY);
            cSipDialogBase* dialog = newStoreDialog("ntf-dlg");
            ASSERT_NE(dialog, nullptr);
            // The dialog remembers the branch of the talk NOTIFY it sent. The first row answers
            // with "Z9HG4BK-TALK7", which must match this value although the case differs.
            ASSERT_TRUE(dialog->setRemCtrlNotifyBranch("z9hG4bK-talk7"));
            appl.setActiveDialog(dialog);
            std::string text = "SIP/2.0 " + std::to_string(c.status) + " Answer\r\n"
                               "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=" + c.branch + "\r\n"
                               "From: <sip:2001@10.0.0.1>;tag=1\r\nTo: <sip:2002@10.0.0.2>;tag=2\r\n"
                               "Call-ID: ntf@h\r\nCSeq: 3 NOTIFY\r\nContent-Length: 0\r\n\r\n";
            // The record points into the local text, which is declared before it and is still
            // alive when the record is deleted at the end of the row.
            auto* rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
            rec->pSipObject = new cSip();
            ASSERT_EQ(rec->pSipObject->parse(text.data(), static_cast<int>(text.size())), 0);
            // Flushing before the size is taken keeps earlier entries that were still buffered
            // from being counted as new. The second flush, after the call, brings this row's
            // report into the file before it is read.
            OpLogFlush();
            const std::size_t before = vyttest::readFile(OpLogFilePath()).size();
            // The event id is the same in each row, also for status 100 and 202. What sets the
            // rows apart must therefore come from the parsed message, not from the event.
            cNetworkEvent ev(cSipEvent::e1XXResponse + 1, rec, dialog);
            EXPECT_EQ(appl.sipHandleNotifyResponse(ev), 0);
            OpLogFlush();
            const std::string logged = vyttest::readFile(OpLogFilePath()).substr(before);
            // The report is compared up to the opening bracket behind the state number, so it must
            // name the state the call was in; the words that follow in the brackets are left open.
            const std::string report = "Unexpected SIP_MWCI_REMCTL_NOTIFY_RESP (#161) event received, in state=" +
                                       std::to_string(c.callState) + " (";
            EXPECT_EQ(logged.find(report) != std::string::npos, c.reported) << logged;
            if (c.reported)
                EXPECT_NE(logged.find("SIP callId=ntf@h"), std::string::npos) << logged;
            EXPECT_EQ(appl.getCallState(), c.after);
            delete rec;
        });
    ::unsetenv("VYT_LOG_DIR");
}

// The endpoints are asked for only while a reservation is under way; one
// under way without the call's SETUP says so. Nothing is named either way.
TEST(SipCallApplRmTest, ReserveWithoutTheCallsSetupIsRefusedAndSaysSo)
{
    // In both rows the function returns 0 and names no endpoint. The trace line is thus the one
    // sign that tells a reservation lacking its SETUP from no reservation at all.
    struct
    {
        const char* name;
        bool reserving;
        bool traced;
    } const cases[] = {
        {"no reservation under way", false, false},
        {"a reservation without the SETUP", true, true},
    };
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t from = vyttest::readFile(path).size();
        withApplStore([&] {
            int rc = -1;
            cSipContext* ctx = cSipShmData::getNewContext("rm-nosetup@h", rc, false, 0);
            ASSERT_NE(ctx, nullptr);
            cSipCallAppl appl;
            appl.setCallContext(ctx);
            ctx->setSipAppl(&appl);
            // Precondition of the test: the new context keeps no engine message. If it did, the
            // second row would find a SETUP and test something else.
            ASSERT_EQ(ctx->m_VytComMsgPtr, nullptr);
            // This call is what puts a reservation under way. It is given no message, so the saved
            // data exist but hold no SETUP.
            if (c.reserving)
                ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
            cReserveResourceRequest request;
            EXPECT_EQ(appl.getRmOutgoingEpAddrs(request, ctx), 0);
            EXPECT_TRUE(request.endpoints().empty());
            ctx->deleteRmSavedData();
        });
        const std::string all = vyttest::readFile(path);
        // substr throws when its start lies behind the end of the text. The comparison turns a
        // trace file that is shorter than before into an empty result and so into a failed
        // expectation instead of an exception.
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        EXPECT_EQ(lines.find("] getRmSavedUceSetup returned NULL\n") != std::string::npos, c.traced) << lines;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// Walks the conditions one by one: no SETUP, no context, a SETUP without a reservation, and
// finally both together. Just the last step may fill the request, with the three contacts of
// endpoint 5 in the order they were provisioned.
TEST(SipCallApplRmTest, ReserveRequestNamesEveryResolvedContact)
{
    withApplStore([] {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("callapplrm_") + "/translation.db");
        XLA::Endpoint ep;
        ep.m_epId = 5;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        const char* hosts[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
        for (int i = 0; i < 3; ++i)
        {
            XLA::XlaContact c;
            // The binding ids 50, 51 and 52 keep the three contacts apart as separate
            // registrations of the same endpoint.
            c.m_bindingId = 50 + i;
            std::strcpy(c.m_host, hosts[i]);
            std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:a@%s", hosts[i]);
            c.m_port = 5060;
            // The middle contact alone has a location domain. The check below then shows that the
            // flag is set per contact and is not carried over to the third one.
            if (i == 1)
                std::strcpy(c.m_locationDomain, "site-b");
            ASSERT_EQ(XLA::xlaProvisionContact(5, c), 0);
        }
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("rm@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);

        cReserveResourceRequest none;
        EXPECT_EQ(appl.getRmOutgoingEpAddrs(none, ctx), 0);
        // A null context is accepted too and answered with 0, like a context without anything
        // kept.
        EXPECT_EQ(appl.getRmOutgoingEpAddrs(none, nullptr), 0);
        EXPECT_TRUE(none.endpoints().empty());

        auto setup = std::make_unique<cUceSetup>();
        setup->m_endPointId = 5;
        // The message header comes from new and its payload from malloc, so the end of the test
        // has to release them with delete and free respectively. The payload is a byte copy of the
        // SETUP, so later changes to setup would not reach it.
        auto* saved = new VytComMsg_t{UCE_MSGTYPE_SETUP, VYT_COM_MSG_VERSION,
                                      static_cast<int32_t>(cUceSetup::kFixedLength), std::malloc(sizeof *setup)};
        std::memcpy(saved->data, setup.get(), sizeof *setup);
        ctx->m_VytComMsgPtr = saved;
        // A kept SETUP alone is no reservation under way: nothing is named.
        cReserveResourceRequest notReserving;
        EXPECT_EQ(appl.getRmOutgoingEpAddrs(notReserving, ctx), 0);
        EXPECT_TRUE(notReserving.endpoints().empty());
        // The SETUP is reached through the context, where it was stored above; the saved data made
        // here just mark that a reservation is under way.
        ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
        cReserveResourceRequest request;
        // The 1 says that endpoints were named and is not their number, which is three here.
        ASSERT_EQ(appl.getRmOutgoingEpAddrs(request, ctx), 1);
        ASSERT_EQ(request.endpoints().size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(request.endpoints()[i].m_host, hosts[i]);
            EXPECT_EQ(request.endpoints()[i].m_hasLocationDomain, i == 1);
        }
        EXPECT_EQ(request.endpoints()[1].m_locationDomain, "site-b");
        // The context is emptied in steps: the reservation is ended, then the message is freed and
        // its pointer cleared. Otherwise the context would go on pointing to memory this test has
        // released.
        ctx->deleteRmSavedData();
        std::free(saved->data);
        delete saved;
        ctx->m_VytComMsgPtr = nullptr;
        XLA::xlaSetDbPath("");
    });
}

// A call-engine message as the platform carries it.
template <class tMsg>
struct sPlatformMsg
{
    // msg has to be made first, because platform stores its address. The message lies on the heap,
    // so that address does not depend on where this wrapper lives. The wrapper owns the message
    // and must outlive any request whose m_uceMsg points to platform.
    sPlatformMsg() : msg(std::make_unique<tMsg>())
    {
        // Type and length are taken from the message class, so the header fits the payload for
        // whatever class is used here; the class has to offer kMessageType.
        platform = VytComMsg_t{tMsg::kMessageType, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(tMsg)),
                               msg.get()};
    }
    std::unique_ptr<tMsg> msg;
    VytComMsg_t platform;
};

// Runs fn with an application of a call in the call state.
template <typename F>
void withCall(int32_t state, F fn)
{
    // The state given is the context's call state, which the builders consult. The application's
    // own state is not set and stays as constructed. fn gets references to objects that live until
    // this lambda ends, so it must not keep them.
    withApplStore([&] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("build@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(state, false);
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        fn(appl, *ctx);
    });
}

// A leg that the engine's set-up marked as one of several alerting is
// cancelled as completed elsewhere, whatever the release's ordinary cause;
// the reasons before that rule keep their own text.
TEST(SipCallApplBuildTest, CancelOfALegMarkedCompletedElsewhere)
{
    // The cause value is 16 in all rows. Unmarked, the leg is cancelled with Q.850 cause 31;
    // marked, the same release gives "Call completed elsewhere"; release reason 65 keeps its own
    // header line even though the leg is marked.
    struct
    {
        int32_t releaseReason;
        bool marked;
        const char* expected;
    } const cases[] = {
        {18, false, "Reason: Q.850;cause=31\r\n"},
        {18, true, "Reason: SIP;cause=200;text=\"Call completed elsewhere\"\r\n"},
        {65, true, "X-Brandel-YRVO: autopilot-advance\r\n"},
    };
    for (const auto& c : cases)
        withCall(eCalling, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(std::to_string(c.releaseReason) + (c.marked ? " marked" : ""));
            ctx.m_bits.m_cancelCompletedElsewhere = c.marked ? 1 : 0;
            sPlatformMsg<cUceRelease> rel;
            rel.msg->m_internalReleaseReason = c.releaseReason;
            rel.msg->m_causeValue = 16;
            cSipCtxApplRequest req;
            req.m_method = "CANCEL";
            req.m_uceMsg = &rel.platform;
            // The event needs no id of its own here: the builder is told what to build by the
            // request's method.
            cSipEvent ev;
            ev.m_data = &req;
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
            EXPECT_NE(data.m_headers.find(c.expected), std::string::npos) << data.m_headers;
            // Finding the expected line does not rule out a second one, so for the marked legs it
            // is also checked that no Q.850 reason was added.
            if (c.marked)
            {
                EXPECT_EQ(data.m_headers.find("Q.850"), std::string::npos) << data.m_headers;
            }
        });
}

// One table for both methods, because the Reason line depends on all the columns together: method,
// release reason, cause, call state and the 606 parameter. The loop also checks that at most one
// Reason line is written.
TEST(SipCallApplBuildTest, ReasonOfCancelAndByeByReleaseReasonCauseAndState)
{
    constexpr int32_t kNoMsg = -1;
    struct sCase
    {
        const char* method;
        int32_t releaseReason;  // kNoMsg: no call-engine message
        int32_t cause;
        int32_t state;
        bool notAcceptable;
        // For CANCEL the causes 0 and 16 both become 31, while 17 is passed on as it is. For BYE
        // cause 42 gives the long-call text in the completed state and nothing during a media
        // change, and cause 16 alone gives no line.
        const char* expected;  // the Reason (or mobile-client) line; "" none
    } cases[] = {
        {"CANCEL", 0, 16, eCalling, false, "Reason: Q.850;cause=31\r\n"},
        {"CANCEL", 0, 0, eCalling, false, "Reason: Q.850;cause=31\r\n"},
        {"CANCEL", 0, 17, eCalling, false, "Reason: Q.850;cause=17\r\n"},
        {"CANCEL", 62, 31, eCalling, false, "Reason: SIP;cause=200;text=\"Call completed elsewhere\"\r\n"},
        {"CANCEL", 57, 16, eCalling, false, "Reason: SIP;cause=200;text=\"Call completed elsewhere\"\r\n"},
        {"CANCEL", 65, 17, eCalling, false, "X-Brandel-YRVO: autopilot-advance\r\n"},
        {"BYE", 0, 42, eCompleted, false, "Reason: SIP;cause=500;text=\"Long Call Timer Expiration\"\r\n"},
        {"BYE", 0, 42, eMediaModify, false, ""},
        {"BYE", 45, 16, eMediaModify, false, "Reason: SIP;cause=500;text=\"Session Timer Expired\"\r\n"},
        {"BYE", 0, 16, eCompleted, true, "Reason: SIP;cause=606;text=\"Not Acceptable\"\r\n"},
        {"BYE", 58, 16, eCompleted, false, "Reason: SIP;cause=200;text=\"Call completed elsewhere\"\r\n"},
        {"BYE", 0, 16, eCompleted, false, ""},
        {"BYE", kNoMsg, 0, eCompleted, false, ""},
        {"BYE", kNoMsg, 480, eCompleted, false, "Reason: SIP;cause=480;text=\"Temporarily Unavailable\"\r\n"},
    };
    for (const sCase& c : cases)
        withCall(c.state, [&](cSipCallAppl& appl, cSipContext&) {
            SCOPED_TRACE(std::string(c.method) + " reason " + std::to_string(c.releaseReason) + " cause " +
                         std::to_string(c.cause));
            sPlatformMsg<cUceRelease> rel;
            rel.msg->m_internalReleaseReason = c.releaseReason;
            rel.msg->m_causeValue = c.cause;
            if (c.notAcceptable)
                setParam(*rel.msg, UCE_MSGPARAM_EXT2_NOT_ACCEPTABLE_606);
            cSipCtxApplRequest req;
            req.m_method = c.method;
            if (c.releaseReason != kNoMsg)
                req.m_uceMsg = &rel.platform;
            else
            {
                // Without an engine message, cause and text are taken from the request itself. The
                // text is set in both such rows, and still the one with cause 0 expects no Reason
                // line: the cause decides, not the text.
                req.m_reasonCause = c.cause;
                req.m_reasonText = "Temporarily Unavailable";
            }
            cSipEvent ev;
            ev.m_data = &req;
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
            EXPECT_EQ(data.m_methodOrCode, c.method);
            // The text built is handed to the send data.
            const std::string& text = data.m_headers;
            // rfind with position 0 is a test for "begins with". The autopilot row expects a
            // header line that is not a Reason, so it counts as no Reason here and must not
            // contain one in addition.
            const bool reasonExpected = std::string(c.expected).rfind("Reason:", 0) == 0;
            if (c.expected[0] != '\0')
            {
                EXPECT_NE(text.find(c.expected), std::string::npos) << text;
            }
            if (!reasonExpected)
                EXPECT_EQ(text.find("Reason:"), std::string::npos) << text;
            else
                EXPECT_EQ(text.find("Reason:"), text.rfind("Reason:")) << "one Reason only: " << text;
        });
}

// Allow goes with the code and the method together: the 200 to an INVITE and the 405 have it, the
// 200 to a BYE does not. In the same way the 503 to a MESSAGE names a retry time and the 503 to an
// INVITE does not.
TEST(SipCallApplBuildTest, ResponseHeadersByCodeAndMethod)
{
    struct sCase
    {
        int code;
        const char* method;
        bool allow;
        bool retryAfter;
    } cases[] = {
        {200, "INVITE", true, false}, {486, "INVITE", false, false}, {405, "BYE", true, false},
        {200, "BYE", false, false},   {503, "MESSAGE", false, true}, {503, "INVITE", false, false},
    };
    for (const sCase& c : cases)
        withCall(eProceeding, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(std::to_string(c.code) + " " + c.method);
            // No request record is given with the response, so the builder falls back to this
            // branch of the context; the check below expects it in the send data.
            std::strcpy(ctx.m_topViaBranch, "z9hG4bKctx");
            cSipCtxApplResponse resp;
            resp.m_statusCode = c.code;
            resp.m_method = c.method;
            cSipEvent ev;
            ev.m_data = &resp;
            std::string text;
            cMidDialogSendMsgData data;
            // The send data already hold a header line. The builder must add its text behind it
            // and not replace it, while text receives the new part alone; the comparison below
            // joins the two.
            data.m_headers = "Earlier: 1\r\n";
            appl.sipBuildResponse(ev, text, data, nullptr);
            EXPECT_EQ(data.m_methodOrCode, std::to_string(c.code));
            EXPECT_EQ(data.m_cseqMethod, c.method);
            // Without the answered request the branch is the call's last.
            EXPECT_EQ(data.m_branch, "z9hG4bKctx");
            EXPECT_EQ(data.m_headers, "Earlier: 1\r\n" + text);
            EXPECT_EQ(text.find("Allow: ") != std::string::npos, c.allow) << text;
            EXPECT_EQ(text.find("Retry-After: 30 (Temporary Failure)\r\n") != std::string::npos, c.retryAfter)
                << text;
        });
}

// The rows combine the call's privacy with header text handed through from elsewhere. A Privacy
// line in that text takes the place of the builder's own, and one privacy value suppresses the
// text altogether.
TEST(SipCallApplBuildTest, TransparentPartAndPrivacyOfAnOutgoingInvite)
{
    struct sCase
    {
        const char* name;
        // 0x05 is 0x04 with the bit 0x01 added. Both values ask for the "Privacy: user" line; the
        // added bit is what keeps the transparent part out of the INVITE.
        uint8_t privacy;
        const char* transparent;
        bool privacyLine;
        bool transparentCopied;
    } cases[] = {
        {"privacy and transparent part", 0x04, "X-A: 1\r\n", true, true},
        {"transparent part says none", 0x04, "Privacy: none\r\nX-A: 1\r\n", false, true},
        {"privacy drops the transparent part", 0x05, "X-A: 1\r\n", true, false},
        {"no privacy", 0x00, "X-A: 1\r\n", false, true},
    };
    for (const sCase& c : cases)
        withCall(eInitial, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(c.name);
            ctx.setUaType(UA_CLIENT);
            ctx.setSipPrivacy(c.privacy);
            cSipCtxApplRequest req;
            req.m_method = "INVITE";
            req.m_headerText = c.transparent;
            cSipEvent ev;
            ev.m_data = &req;
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
            const std::string& text = data.m_headers;
            EXPECT_EQ(text.find("Privacy: user\r\n") != std::string::npos, c.privacyLine) << text;
            EXPECT_EQ(text.find("X-A: 1\r\n") != std::string::npos, c.transparentCopied) << text;
        });
}

// The same SETUP and the same diversion are used for both methods. The Diversion line must appear
// in both requests, and the BYE must not assert an identity; that an INVITE does so is checked in
// the test of the engine's asserted identity below.
TEST(SipCallApplBuildTest, RequestsNameTheirDiversionAndOnlyInvitesAssertTheCaller)
{
    withCall(eInitial, [&](cSipCallAppl& appl, cSipContext& ctx) {
        ctx.setUaType(UA_CLIENT);
        ctx.m_bits.m_wibSubscriber = 1;  // the called endpoint is a subscriber
        sPlatformMsg<cUceSetup> setup;
        setup.msg->m_callingParty.m_address.setE164Address("2001");
        setParam(*setup.msg, UCE_MSGPARAM_CALLING_PARTY);
        genOptHdr diversion;
        // init() comes before the fields are filled, and numDiv then says that one entry of div is
        // in use.
        diversion.init();
        diversion.numDiv = 1;
        std::strcpy(diversion.div[0].user, "2003");
        std::strcpy(diversion.div[0].host, "10.0.0.3");
        std::strcpy(diversion.div[0].reason, "unconditional");
        for (const char* method : {"INVITE", "BYE"})
        {
            SCOPED_TRACE(method);
            cSipCtxApplRequest req;
            req.m_method = method;
            req.m_uceMsg = &setup.platform;
            req.m_optHdr = &diversion;
            cSipEvent ev;
            ev.m_data = &req;
            // Text and send data are new for each method, so a header of the INVITE cannot be
            // found in the BYE.
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
            const std::string& text = data.m_headers;
            if (std::string(method) != "INVITE")
            {
                EXPECT_EQ(text.find("P-Asserted-Identity:"), std::string::npos) << text;
            }
            EXPECT_NE(text.find("Diversion: <sip:2003@10.0.0.3>"), std::string::npos) << text;
        }
    });
}

// Follows one transfer NOTIFY from the engine's message to the text on the wire, then checks the
// body of an accepted request and how the body buffer grows.
TEST(SipCallApplBuildTest, TransferNotifyAndBodyGrowth)
{
    withCall(eCompleted, [](cSipCallAppl& appl, cSipContext&) {
        sPlatformMsg<cUceMultiWayCallInfo> mwci;
        mwci.msg->m_info.m_multiWayCallInfoType = UCE_MWCI_NOTIFY_OK;
        cSipCtxApplRequest req;
        req.m_method = "NOTIFY";
        req.m_eventPackage = "refer";
        req.m_uceMsg = &mwci.platform;
        cSipEvent ev;
        ev.m_data = &req;
        std::string built;
        cMidDialogSendMsgData data;
        appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
        const std::string& text = data.m_headers;
        EXPECT_NE(text.find("Event: refer\r\nSubscription-State: terminated;expires=3600;reason=noresource\r\n"
                            "Content-Type: message/sipfrag;version=2.0\r\n"),
                  std::string::npos)
            << text;
        // "SIP/2.0 200 OK" has 14 characters and the line end 2 more, which gives the 16 expected
        // here, in the Content-Length and at the end of the wire text below.
        ASSERT_EQ(data.m_body.m_length, 16u);
        EXPECT_STREQ(data.m_body.m_text, "SIP/2.0 200 OK\r\n");

        // The NOTIFY as its dialog sends it: one Content-Length, the body's.
        int rc = -1;
        // The store hands out the memory for the dialog; the placement new that follows constructs
        // the object in it. It is given back by its key further down and must not be deleted. The
        // key is the Call-ID and the local tag joined by a colon.
        cSipDialogBase* dialog = cSipShmData::getNewDialog("notify@h:n1", nullptr, rc);
        ASSERT_NE(dialog, nullptr);
        ::new (dialog) cSipDialogBase();
        dialog->setCallId("notify@h");
        dialog->setLocalTag("n1");
        dialog->setUris("sip:b@192.0.2.7", "sip:a@192.0.2.6");
        dialog->setRemoteTarget("sip:b@192.0.2.7:5070");
        dialog->setLocalTargetUri("sip:a@192.0.2.6:5060");
        // The built message belongs to the caller, so it goes into a unique_ptr. It takes headers
        // and body from the send data the application filled, which is where a second
        // Content-Length could slip in.
        std::unique_ptr<cSipMsg> sent(dialog->buildDialogRequest(data, "NOTIFY", "z9hG4bKn1", 4, false));
        ASSERT_NE(sent, nullptr);
        const std::string wire(sent->m_text.c_str());
        // The search text includes the line end before the name, so only headers at the start of a
        // line are counted and not the same words inside another value.
        std::size_t lengths = 0;
        for (std::size_t at = wire.find("\r\nContent-Length:"); at != std::string::npos;
             at = wire.find("\r\nContent-Length:", at + 1))
            ++lengths;
        EXPECT_EQ(lengths, 1u) << wire;
        EXPECT_NE(wire.find("\r\nContent-Length: 16\r\n"), std::string::npos) << wire;
        // The parser takes a pointer to writable characters. It works on a copy, because wire is
        // compared once more afterwards.
        std::string copy = wire;
        cSip parsed;
        EXPECT_EQ(parsed.parse(copy.data(), static_cast<int>(copy.size())), 0) << wire;
        EXPECT_EQ(wire.substr(wire.size() - 16), "SIP/2.0 200 OK\r\n");
        cSipShmData::freeDialogByKey("notify@h:n1");

        std::string active;
        std::string body;
        sPlatformMsg<cUceMultiWayCallInfo> accepted;
        accepted.msg->m_info.m_multiWayCallInfoType = UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED;
        // Called directly, without the request builder: the header text goes into the first string
        // and the body into the second. An accepted conference request keeps the subscription
        // active with a 100 body, whereas the finished transfer above terminated it.
        appl.sipConstructNotify(active, body, accepted.msg.get());
        EXPECT_EQ(active.rfind("Event: refer\r\nSubscription-State: active;expires=3600\r\n", 0), 0u) << active;
        EXPECT_EQ(body, "SIP/2.0 100 Trying\r\n");

        // A record without a body has no buffer; the first body makes one
        // of its length and 10 bytes more, a later one doubles it when that
        // is enough.
        const std::pair<std::size_t, uint64_t> growth[] = {{7000, 7011}, {12000, 12011}, {100, 111}};
        // Capacity is the length plus 11: the 10 spare bytes and one for the closing zero byte. So
        // 7000 gives 7011 and 100 gives 111. A new record is used each time, since an existing
        // buffer grows by another rule.
        for (const auto& [length, capacity] : growth)
        {
            cMidDialogSendMsgData grown;
            EXPECT_EQ(grown.m_body.m_text, nullptr);
            appl.sipCopyBody(grown, std::string(length, 'b'));
            EXPECT_EQ(grown.m_body.m_capacity, capacity) << length;
            EXPECT_EQ(grown.m_body.m_length, length);
            EXPECT_EQ(grown.m_body.m_text[length], '\0');
        }
        // The first body of 100 makes a buffer of 111 bytes. The second of 200 needs 201 with its
        // zero byte, and 2 * 111 = 222 is enough. The second body replaces the first, it is not
        // appended.
        cMidDialogSendMsgData twice;
        appl.sipCopyBody(twice, std::string(100, 'b'));
        appl.sipCopyBody(twice, std::string(200, 'c'));
        EXPECT_EQ(twice.m_body.m_capacity, 222u);
        EXPECT_EQ(std::string(twice.m_body.m_text, twice.m_body.m_length), std::string(200, 'c'));
    });
}
} // namespace

// ---- a call-engine SETUP becomes INVITEs ----

namespace
{
// One registered contact of the called endpoint: its address and its attribute bits, which the
// tests use for the transport and for marking a contact as suspended.
struct sSetupContact
{
    const char* host;
    uint16_t port;
    uint32_t attrs;
};

// Runs fn with an application of an outgoing call to endpoint 5, whose
// registered contacts are given, and the SETUP event for it.
template <typename F>
void withOutgoingCall(std::initializer_list<sSetupContact> contacts, F fn)
{
    // Sets up the whole way from a SETUP to its INVITEs: the endpoint and its contacts in the
    // translation data, URI data in the context, and an event whose request points to the engine
    // message. After fn the parts are taken down again in order.
    withApplStore([&] {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("callapplsetup_") + "/translation.db");
        XLA::Endpoint ep;
        ep.m_epId = 5;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        // Binding ids are counted up from 50, so that contacts of the same endpoint stay separate
        // registrations.
        int binding = 50;
        for (const sSetupContact& c : contacts)
        {
            XLA::XlaContact xc;
            xc.m_bindingId = binding++;
            std::strcpy(xc.m_host, c.host);
            std::snprintf(xc.m_contactUri, sizeof xc.m_contactUri, "sip:2002@%s:%u", c.host, c.port);
            xc.m_port = c.port;
            xc.m_contactAttrs = c.attrs;
            ASSERT_EQ(XLA::xlaProvisionContact(5, xc), 0);
        }
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("out@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        auto* uri = new sTempUriData;
        uri->m_to.m_url.m_user = "2002";
        uri->m_to.m_url.m_host = "10.0.0.9";
        uri->m_from.m_url.m_user = "2001";
        uri->m_from.m_url.m_host = "10.0.0.9";
        ctx->setTempUriData(uri);
        ctx->setUaType(UA_CLIENT);  // the leg this side places
        cSipCallAppl appl;
        appl.setCallContext(ctx);
        // The link is needed in both directions: the application knows its context, and the
        // context its application.
        ctx->setSipAppl(&appl);
        sPlatformMsg<cUceSetup> setup;
        setup.msg->m_endPointId = 5;
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_uceMsg = &setup.platform;
        req.m_method = "INVITE";
        cSipEvent event;
        event.m_eventId = cSipCallAppl::UCE_SETUP_EVENT;
        event.m_data = &req;
        fn(appl, *ctx, event);
        // Releases what the application set up during fn before its URI data go. The URI data
        // belong to this function, so they are first taken out of the context and then deleted.
        appl.sipFreeAppl(false, false);
        ctx->setTempUriData(nullptr);
        delete uri;
        XLA::xlaSetDbPath("");
    });
}

// Collects the dialogs in list order. The limit of 10 ends the walk even if the list were linked
// into a ring, so such an error shows as a wrong count and not as a test that hangs.
std::vector<cSipDialogBase*> dialogsOf(const cSipCallAppl& appl)
{
    std::vector<cSipDialogBase*> out;
    for (cSipDialogBase* d = appl.dialogList().first(); d != nullptr && out.size() < 10;
         d = cDynShmLinkedList<cSipDialogBase>::nextOf(d))
        out.push_back(d);
    return out;
}
} // namespace

// Two contacts mean two INVITEs. The call is marked as going to several contacts and loses its
// auto-answer flag, and each contact gets a dialog with a target, local tag and key of its own,
// all under the same Call-ID.
TEST(SipCallApplSetupTest, EveryUsableContactGetsAnInviteOnADialogOfItsOwn)
{
    withOutgoingCall({{"10.0.0.1", 5071, XLA::XLA_CONTACT_ATTR_UDP}, {"10.0.0.2", 5072, XLA::XLA_CONTACT_ATTR_TCP}},
                     [](cSipCallAppl& appl, cSipContext& ctx, cSipEvent& event) {
                         ctx.m_bits.m_autoAnswer = 1;
                         EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
                         EXPECT_EQ(appl.getCallState(), APPL_CALL_PROCEEDING);
                         EXPECT_TRUE(appl.m_mcEnabled);
                         EXPECT_EQ(ctx.m_bits.m_autoAnswer, 0u);
                         std::vector<cSipDialogBase*> d = dialogsOf(appl);
                         // Fatal, because the lines below index the first two entries.
                         ASSERT_EQ(d.size(), 2u);
                         const char* targets[] = {"sip:2002@10.0.0.1:5071", "sip:2002@10.0.0.2:5072"};
                         for (std::size_t i = 0; i < d.size(); ++i)
                         {
                             SCOPED_TRACE(i);
                             EXPECT_EQ(d[i]->m_parent.Get(), static_cast<cSipEventHandler*>(&appl));
                             EXPECT_STREQ(d[i]->getCallId(), "out@h");
                             EXPECT_EQ(d[i]->getRemoteTarget(), targets[i]);
                             EXPECT_NE(d[i]->getLocalTag()[0], '\0');
                             // The key is the application's key and the dialog's local tag joined
                             // by a colon. That is why the tags must differ, as checked after the
                             // loop: equal tags would give two dialogs the same key.
                             EXPECT_EQ(std::string(d[i]->getKey()),
                                       std::string(appl.getKey()) + ":" + d[i]->getLocalTag());
                             EXPECT_NE(d[i]->getLocalTargetUri().find("2001@"), std::string::npos)
                                 << d[i]->getLocalTargetUri();
                             EXPECT_EQ(d[i]->getDialogType(), DIALOG_TYPE_INVITE);
                         }
                         EXPECT_STRNE(d[0]->getLocalTag(), d[1]->getLocalTag());
                         // The second contact was registered with the TCP attribute, and its
                         // dialog must have taken the transport from there.
                         EXPECT_EQ(d[1]->m_transportType, WIB_TT_TCP);
                     });
}

TEST(SipCallApplSetupTest, OneContactAndSkippedContacts)
{
    // One contact: no forking, the auto-answer flag stays.
    withOutgoingCall({{"10.0.0.1", 5071, 0}}, [](cSipCallAppl& appl, cSipContext& ctx, cSipEvent& event) {
        // Set beforehand as in the test with two contacts, where the flag is cleared. With a
        // single contact it must still be 1 afterwards.
        ctx.m_bits.m_autoAnswer = 1;
        EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
        EXPECT_FALSE(appl.m_mcEnabled);
        EXPECT_EQ(ctx.m_bits.m_autoAnswer, 1u);
        EXPECT_EQ(dialogsOf(appl).size(), 1u);
    });
    // A suspended contact without associated endpoint is skipped.
    withOutgoingCall({{"10.0.0.1", 5071, XLA::XLA_CONTACT_ATTR_SUSPENDED}, {"10.0.0.2", 5072, 0}},
                     [](cSipCallAppl& appl, cSipContext&, cSipEvent& event) {
                         // The suspended contact comes first in the list, so the one dialog left
                         // must be that of the second contact, with port 5072. Skipping is no
                         // error: the return value is still 0.
                         EXPECT_EQ(appl.postProcessUCESetupRequest(event), 0);
                         std::vector<cSipDialogBase*> d = dialogsOf(appl);
                         ASSERT_EQ(d.size(), 1u);
                         EXPECT_EQ(d[0]->getRemoteTarget(), "sip:2002@10.0.0.2:5072");
                     });
    // Without URI data nothing is sent.
    withOutgoingCall({{"10.0.0.1", 5071, 0}}, [](cSipCallAppl& appl, cSipContext& ctx, cSipEvent& event) {
        // The data are taken out for the call and put back afterwards, so withOutgoingCall finds
        // the context as it left it. The missing data are reported with 1, and no dialog may
        // remain in the list.
        sTempUriData* uri = ctx.getTempUriData();
        ctx.setTempUriData(nullptr);
        EXPECT_EQ(appl.postProcessUCESetupRequest(event), 1);
        EXPECT_TRUE(dialogsOf(appl).empty());
        ctx.setTempUriData(uri);
    });
}

// Follows the calling party of a SETUP into the URI data and on into the From URI. An E.164 number
// has no host, so this system's own address is used; a SIP URL keeps its own; with no calling
// party the user is empty and the host anonymous.
TEST(SipCallApplSetupTest, UriDataNamesTheCalledAndCallingParties)
{
    struct
    {
        int32_t callingType;
        const char* callingUser;
        // Has two uses: the host written into the SETUP for a SIP URL, and the From host expected
        // whenever ownHost is false. In the anonymous row it is just the expectation.
        const char* callingHost;
        const char* fromUser;
        bool ownHost;  // From host: this system's address
    } const cases[] = {
        {UCE_ADDRESS_TYPE_E164, "2001", "", "2001", true},
        {UCE_ADDRESS_TYPE_SIPURL, "alice", "example.com", "alice", false},
        // Nothing known of the caller: the anonymous host.
        {0, "", "anonymous.invalid", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fromUser);
        withCall(eInitial, [&](cSipCallAppl& appl, cSipContext& ctx) {
            auto setup = std::make_unique<cUceSetup>();
            setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
            std::strcpy(setup->m_calledParty.m_e164.m_digits, "2002");
            // The engine names the contact to call.
            setup->m_connectAddress.m_host.setHostAddress("10.0.0.2");
            setup->m_connectAddress.m_port = 5060;
            setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
            setup->m_callingParty.m_address.m_addressType = c.callingType;
            // A field of the SETUP counts only with its parameter mark. The row without a caller
            // leaves both the address and the mark out.
            if (c.callingType != 0)
                setParam(*setup, UCE_MSGPARAM_CALLING_PARTY);
            if (c.callingType == UCE_ADDRESS_TYPE_E164)
                std::strcpy(setup->m_callingParty.m_address.m_e164.m_digits, c.callingUser);
            else if (c.callingType == UCE_ADDRESS_TYPE_SIPURL)
            {
                std::strcpy(setup->m_callingParty.m_address.m_url.m_user, c.callingUser);
                std::strcpy(setup->m_callingParty.m_address.m_url.m_host, c.callingHost);
            }
            XLA::XlaEpInfoReplyMsg reply;
            sTempUriData uri;
            ASSERT_EQ(appl.formUriheaderData(&ctx, setup.get(), reply, 1, 0, false, &uri), 0);
            EXPECT_EQ(uri.m_to.m_uriType, sTempUriData::URI_TYPE_SIP);
            EXPECT_EQ(uri.m_to.m_url.m_user, "2002");
            EXPECT_EQ(uri.m_from.m_url.m_user, c.fromUser);
            if (c.ownHost)
                EXPECT_EQ(uri.m_from.m_url.m_host,
                          sipCmnControl.getIpAddrDotted(cConnHdl{}, XLA::CONTACT_ADDR_IPV4));
            else
                EXPECT_EQ(uri.m_from.m_url.m_host, c.callingHost);
            // The INVITE's From is composed from it.
            char from[cSipCallAppl::SIP_URI_BUFFER_SIZE] = {};
            // uri is a local object lent to the context for this one call and taken back on the
            // line after it, before it goes out of scope.
            ctx.setTempUriData(&uri);
            appl.setSipFromUri(from);
            ctx.setTempUriData(nullptr);
            // The anonymous row has no user to look for, so its composed text is not compared
            // here.
            if (*c.fromUser != '\0')
            {
                EXPECT_NE(std::string(from).find(std::string("sip:") + c.fromUser + "@"), std::string::npos) << from;
            }
        });
    }
}

// A reroute of the engine retries the targets its first SETUP named: the
// URI data as the URI builder leaves them are the contacts the route data
// of the reroute SETUP resolves (before, only a SIP-Q set-up's contact was
// found and every other reroute had no contact to go to).
TEST(SipCallApplSetupTest, RerouteSetupRetriesTheTargetsOfTheFirstSetup)
{
    // The three attribute values lead to three URIs: 0 adds no transport, 0x2 adds
    // ";transport=tcp" and 0x4 adds ";transport=tls". The last row also checks that a second
    // target of the first SETUP is tried again.
    struct
    {
        const char* name;
        uint32_t rerouteAttrs;  // the reroute SETUP's contact attributes
        bool second;            // the first SETUP named a second connect address
        const char* firstUri;
    } const cases[] = {
        {"UDP", 0, false, "sip:2002@10.0.0.2:5070"},
        {"TCP", 0x2, false, "sip:2002@10.0.0.2:5070;transport=tcp"},
        {"TLS, with a second target", 0x4, true, "sip:2002@10.0.0.2:5070;transport=tls"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        withCall(eInitial, [&](cSipCallAppl& appl, cSipContext& ctx) {
            auto first = std::make_unique<cUceSetup>();
            first->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
            std::strcpy(first->m_calledParty.m_e164.m_digits, "2002");
            first->m_connectAddress.m_host.setHostAddress("10.0.0.2");
            first->m_connectAddress.m_port = 5070;
            setParam(*first, UCE_MSGPARAM_CONNECT_ADDRESS);
            if (c.second)
            {
                first->m_secondConnectAddress.m_host.setHostAddress("10.0.0.3");
                first->m_secondConnectAddress.m_port = 5080;
                setParam(*first, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
            }
            XLA::XlaEpInfoReplyMsg reply;
            sTempUriData uri;
            // The first SETUP fills the URI data, which then go into the context. The reroute
            // SETUP reaches them there; without this step it would have no targets to return.
            ASSERT_EQ(appl.formUriheaderData(&ctx, first.get(), reply, 1, 0, false, &uri), 0);
            ctx.setTempUriData(&uri);
            auto again = std::make_unique<cUceSetup>();
            // The second SETUP has no address at all, just the reroute mark and the contact
            // attributes. Host, port and user in the result must therefore stem from the first
            // one, and the transport from this one.
            again->m_rerouteIndication = 1;
            again->m_rerouteContactAttr = c.rerouteAttrs;
            std::vector<cSipContact> contacts;
            // Starts as false and the endpoint id as -1, so the true expected below has to be set
            // by the call.
            bool reroute = false;
            int epId = -1;
            const int rc = sipExtractRouteData(again.get(), contacts, reroute, &ctx, epId);
            // Taken back before the checks, because the fatal assertion on the number of contacts
            // leaves the lambda at once and uri is a local object.
            ctx.setTempUriData(nullptr);
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(reroute);
            ASSERT_EQ(contacts.size(), c.second ? 2u : 1u);
            EXPECT_STREQ(contacts[0].m_host, "10.0.0.2");
            EXPECT_EQ(contacts[0].m_port, 5070);
            EXPECT_STREQ(contacts[0].m_contactUri, c.firstUri);
            EXPECT_EQ(contacts[0].m_contactAttr, c.rerouteAttrs);
            if (c.second)
            {
                EXPECT_STREQ(contacts[1].m_host, "10.0.0.3");
                EXPECT_EQ(contacts[1].m_port, 5080);
                // The second target has its address alone: no empty user.
                EXPECT_STREQ(contacts[1].m_contactUri, "sip:10.0.0.3:5080;transport=tls");
            }
        });
    }
}

TEST(SipCallApplBuildTest, AssertedIdentityOfTheEnginesMessage)
{
    withCall(eInitial, [](cSipCallAppl& appl, cSipContext& ctx) {
        // The addresses are process-wide and are emptied again at the end of the test.
        sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "198.51.100.1", "2001:db8::2");
        ctx.setUaType(UA_CLIENT);
        ctx.m_bits.m_wibSubscriber = 1;
        sPlatformMsg<cUceSetup> setup;
        setup.msg->m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;
        setup.msg->m_displayInfo.init();
        setup.msg->m_displayInfo.m_numberPresent = 1;
        setup.msg->m_displayInfo.m_numInfo.m_outOfArea = 0;
        setup.msg->m_displayInfo.m_numInfo.m_number.setDn("4711");
        setParam(*setup.msg, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        cSipCtxApplRequest req;
        req.m_method = "INVITE";
        req.m_uceMsg = &setup.platform;
        cSipEvent ev;
        ev.m_data = &req;
        std::string built;
        cMidDialogSendMsgData invite;
        appl.sipBuildMethod(ev, built, invite, nullptr, nullptr);
        EXPECT_NE(invite.m_headers.find("P-Asserted-Identity: <sip:4711@192.0.2.1>\r\n"), std::string::npos)
            << invite.m_headers;
        // A BYE asserts nothing.
        req.m_method = "BYE";
        // A second send record, so the INVITE's asserted identity cannot be found when the BYE's
        // headers are searched.
        cMidDialogSendMsgData bye;
        appl.sipBuildMethod(ev, built, bye, nullptr, nullptr);
        EXPECT_EQ(bye.m_headers.find("P-Asserted-Identity"), std::string::npos) << bye.m_headers;
        sipCmnControl.setVirtualAddresses("", "", "", "");
    });
}

// ---- the line's further request and response headers ----

namespace
{
// The headers of a line request built for an engine message (none: null).
std::string lineRequest(cSipCallAppl& appl, const char* method, const VytComMsg_t* msg,
                        cMidDialogSendMsgData* out = nullptr)
{
    // The request, event and text live only for this one call, so the headers are returned as a
    // copy. No dialog and no method parameters are passed, just the method and the engine message,
    // which may be null.
    cSipCtxApplRequest req;
    req.m_method = method;
    req.m_uceMsg = msg;
    cSipEvent ev;
    ev.m_data = &req;
    std::string built;
    cMidDialogSendMsgData data;
    cMidDialogSendMsgData& sent = out != nullptr ? *out : data;
    appl.sipBuildMethod(ev, built, sent, nullptr, nullptr);
    return sent.m_headers;
}
} // namespace

TEST(SipCallApplBuildTest, LineRequestsCarryPickupBandwidthPrecedenceAndEmergencyHeaders)
{
    // Says which engine message goes with the request. ACK is built with none, so what it carries
    // must come from the context.
    enum eMsg
    {
        kNone,
        kSetup,
        kRelease,
    };
    // lines must each appear with their line end directly behind them, so a longer value would not
    // match; absent texts must not occur anywhere in the headers.
    struct
    {
        const char* name;
        const char* method;
        eMsg msg;
        int32_t releaseReason;
        bool directedPickup;
        bool pendingWarning;
        bool mlpp;
        bool psapCallBack;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } const cases[] = {
        {"INVITE of a directed pickup", "INVITE", kSetup, 0, true, false, false, false,
         {"X-Brandel-Call-type: DIR_PICK"}, {}},
        {"INVITE of a plain call", "INVITE", kSetup, 0, false, false, false, false, {}, {"DIR_PICK"}},
        {"CANCEL for a directed pickup's RELEASE", "CANCEL", kRelease, UCE_RELEASE_REASON_DIRECTED_PICKUP, false, false,
         false, false, {"X-Brandel-Call-type: DIR_PICK"}, {}},
        {"ACK while a bandwidth warning waits", "ACK", kNone, 0, false, true, false, false,
         {"\"0100: Insufficient Network Bandwidth for video\""}, {}},
        {"ACK without a waiting warning", "ACK", kNone, 0, false, false, false, false, {}, {"Warning:"}},
        {"INVITE of a call with precedence", "INVITE", kSetup, 0, false, false, true, false,
         {"Resource-Priority: uc-000000.6"}, {}},
        {"BYE of a preempted call", "BYE", kRelease, UCE_RELEASE_REASON_UA_PREEMPTION, false, false, true, false,
         {"Reason: preemption;cause=1;text=\"UA Preemption\""}, {"Reason: SIP", "Reason: Q.850"}},
        {"INVITE of a PSAP call-back", "INVITE", kSetup, 0, false, false, false, true,
         {"Resource-Priority:psap-callback"}, {}},
    };
    for (const auto& c : cases)
        withCall(eSuccess, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(c.name);
            // Precedence and the emergency mode are settings of the whole process. Each row sets
            // both for itself and puts them back at its end.
            sipCmnControl.m_mllpFeature = c.mlpp;
            sipCmnControl.setE911Mode(c.psapCallBack ? E911_ESRP_1 : E911_ENTERPRISE);
            // The three parts make up the value "uc-000000.6": network domain, a hyphen,
            // precedence domain, a dot and the priority, which is kept as the character '6' and
            // not as a number. They are set in all rows, but the header is expected just where
            // precedence is switched on.
            std::snprintf(ctx.m_rPriority.m_networkDomain, sizeof ctx.m_rPriority.m_networkDomain, "uc");
            std::snprintf(ctx.m_rPriority.m_precedenceDomain, sizeof ctx.m_rPriority.m_precedenceDomain, "000000");
            ctx.m_rPriority.m_priority = '6';
            ctx.m_rmVideoBwRestricted = c.pendingWarning ? 1 : 0;
            sPlatformMsg<cUceSetup> setup;
            if (c.directedPickup)
                setParam(*setup.msg, UCE_MSGPARAM_EXT3_DIRECTED_PICKUP);
            if (c.psapCallBack)
                setup.msg->m_callSide = UCE_SVC_ID_PSAP_CALLBACK;
            sPlatformMsg<cUceRelease> rel;
            rel.msg->m_internalReleaseReason = c.releaseReason;
            rel.msg->m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            // Both messages are prepared in each row and one, or none, is chosen here. They are
            // declared outside the call, so the pointer stays valid while the request is built.
            const VytComMsg_t* msg = c.msg == kSetup ? &setup.platform : c.msg == kRelease ? &rel.platform : nullptr;
            // The call keeps no engine message of its own here.
            ctx.m_VytComMsgPtr = nullptr;
            const std::string h = lineRequest(appl, c.method, msg);
            for (const std::string& line : c.lines)
                EXPECT_NE(h.find(line + "\r\n"), std::string::npos) << h;
            for (const std::string& text : c.absent)
                EXPECT_EQ(h.find(text), std::string::npos) << h;
            // The waiting bandwidth warning is used up by the ACK that carries it, so the next
            // request does not repeat it. In the other rows it was 0 from the start and must not
            // be set.
            EXPECT_EQ(ctx.m_rmVideoBwRestricted, 0);
            sipCmnControl.m_mllpFeature = false;
            sipCmnControl.setE911Mode(E911_ENTERPRISE);
        });
}

TEST(SipCallApplBuildTest, LineResponsesCarryMinExpiresRetryAfterWarningAndRedirectContact)
{
    // Each row builds one response to an INVITE. The columns switch the causes on separately: a
    // retry time asked for by the call, a lack of video bandwidth, and a release that passes a
    // redirection on.
    struct
    {
        const char* name;
        int code;
        bool retryAfter;
        bool bandwidth;
        bool redirect;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        const char* altContact;
    } const cases[] = {
        {"423 names the minimum expiry", 423, false, false, false, {"Min-Expires: 60"}, {}, ""},
        {"Retry-After of the call on any response", 486, true, false, false, {"Retry-After: 30 (Temporary Failure)"},
         {}, ""},
        {"video refused for lack of bandwidth", 180, false, true, false, {"Warning: 370 "}, {}, ""},
        {"a passed-through 302 names its contact", 302, false, false, true, {"Contact: <"}, {}, "redirected81"},
        {"a 300 takes no alternative contact", 300, false, false, true, {}, {"Contact:"}, ""},
        {"a 485 takes it", 485, false, false, true, {"Contact: <"}, {}, "redirected81"},
    };
    for (const auto& c : cases)
        withCall(eProceeding, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(c.name);
            // Asked for by the call, the retry time appears even on a 486. The test of response
            // headers above shows a 486 without it when this bit is not set.
            ctx.m_bits.m_retryAfter = c.retryAfter ? 1 : 0;
            sPlatformMsg<cUceRelease> rel;
            setParam(*rel.msg, UCE_MSGPARAM_EXT2_REROUTE_CONTACT);
            rel.msg->m_internalReleaseReason = UCE_RELEASE_REASON_302_PASSED_THROUGH;
            rel.msg->m_rerouteContactFlag = c.redirect ? 1 : 0;
            std::strcpy(rel.msg->m_rerouteContact, "redirected81");
            // A RELEASE marked so carries no warning: only the four
            // messages of a call in progress do.
            setParam(*rel.msg, UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT);
            // The message for the 180 row. Here both the parameter mark and the value say that the
            // bandwidth is insufficient, and it is one of the messages that do carry the Warning.
            sPlatformMsg<cUceAddrCompl> addrCompl;
            setParam(*addrCompl.msg, UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT);
            addrCompl.msg->m_videoBwInsufficient = 1;
            cSipDialogBase dialog;
            cSipCtxApplResponse resp;
            resp.m_statusCode = c.code;
            resp.m_method = "INVITE";
            // The row chooses the message. The RELEASE has the reroute parameter and the contact
            // in all rows, so for the codes without redirection it is the flag being 0 that keeps
            // the Contact out.
            resp.m_uceMsg = c.bandwidth ? &addrCompl.platform : &rel.platform;
            cSipEvent ev;
            ev.m_data = &resp;
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildResponse(ev, built, data, &dialog);
            const std::string& text = data.m_headers;
            if (!c.bandwidth)
            {
                EXPECT_EQ(text.find("Warning:"), std::string::npos) << text;
            }
            for (const std::string& line : c.lines)
                EXPECT_NE(text.find(line), std::string::npos) << text;
            for (const std::string& t : c.absent)
                EXPECT_EQ(text.find(t), std::string::npos) << text;
            // The contact is handed on in the send data as well as in the header text. For 300 the
            // flag is set too, and still both must stay without it: the code decides, with 302 and
            // 485 taking the contact.
            EXPECT_EQ(data.m_altContact, c.altContact);
            if (*c.altContact != '\0')
            {
                EXPECT_NE(text.find(c.altContact), std::string::npos) << text;
            }
        });
}

// Every INVITE to a line, and every UPDATE, carries the ring the engine
// chose: a distinctive ringing type, the emergency ring, or the auto-answer
// of an application's AnswerCall; other requests carry none.
TEST(SipCallApplBuildTest, InvitesAndUpdatesCarryTheRingTheEngineChose)
{
    // Distinctive ringing is chosen by number and does not count up evenly: 9 gives dr0 and 11
    // gives dr7. The BYE row has the same number 9 as the first INVITE, so it is the method alone
    // that keeps its Alert-Info out.
    struct
    {
        const char* name;
        const char* method;
        int32_t ringing;
        bool autoAnswer;
        bool emergency;
        const char* alertInfo;  // null: no Alert-Info at all
    } const cases[] = {
        {"INVITE with distinctive ringing", "INVITE", 9, false, false, "Alert-Info: <Bellcore-dr0>\r\n"},
        {"UPDATE with distinctive ringing", "UPDATE", 11, false, false, "Alert-Info: <Bellcore-dr7>\r\n"},
        {"INVITE of an emergency call", "INVITE", 0, false, true,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-emergency\r\n"},
        {"INVITE to answer by itself", "INVITE", 0, true, false,
         "Alert-Info: <http://ringtone.invalid/us.ringtone.beep>;info=alert-autoanswer"},
        {"INVITE of a plain call", "INVITE", 0, false, false, nullptr},
        {"BYE with distinctive ringing", "BYE", 9, false, false, nullptr},
    };
    for (const auto& c : cases)
        withCall(eInitial, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(c.name);
            ctx.setUaType(UA_CLIENT);
            ctx.m_bits.m_autoAnswer = c.autoAnswer ? 1 : 0;
            ctx.m_bits.m_emergencyCall = c.emergency ? 1 : 0;
            // The setting is saved, switched on for the one build and put back before anything is
            // checked. As it is on in all rows, the plain call also shows that it adds nothing
            // without the emergency mark.
            const bool emergencyRinging = sipControl.m_emergencyRinging;
            sipControl.m_emergencyRinging = true;
            cSipCtxApplRequest req;
            req.m_method = c.method;
            req.m_distinctiveRinging = c.ringing;
            cSipEvent ev;
            ev.m_data = &req;
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
            sipControl.m_emergencyRinging = emergencyRinging;
            const std::string& h = data.m_headers;
            if (c.alertInfo == nullptr)
                EXPECT_EQ(h.find("Alert-Info:"), std::string::npos) << h;
            else
            {
                EXPECT_NE(h.find(c.alertInfo), std::string::npos) << h;
                // First and last occurrence agree, so the ring is named in a single header line.
                EXPECT_EQ(h.find("Alert-Info:"), h.rfind("Alert-Info:")) << h;
            }
        });
}

// An UPDATE carries the further header lines its sender gave, once; other
// requests do not take them.
TEST(SipCallApplBuildTest, UpdateCarriesTheFurtherHeaderLinesOfItsRequest)
{
    // The same further text is given with all three methods, which leaves the method as the one
    // thing that decides whether it is copied.
    struct
    {
        const char* method;
        bool carried;
    } const cases[] = {{"UPDATE", true}, {"BYE", false}, {"INVITE", false}};
    for (const auto& c : cases)
        withCall(eCompleted, [&](cSipCallAppl& appl, cSipContext&) {
            SCOPED_TRACE(c.method);
            cSipCtxApplRequest req;
            req.m_method = c.method;
            req.m_furtherText = "X-Further: 1\r\n";
            cSipEvent ev;
            ev.m_data = &req;
            std::string built;
            cMidDialogSendMsgData data;
            appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
            const std::string& h = data.m_headers;
            const std::size_t at = h.find("X-Further: 1\r\n");
            EXPECT_EQ(at != std::string::npos, c.carried) << h;
            if (c.carried)
            {
                // Guards against the text being added twice, once as a further line and once with
                // the other headers.
                EXPECT_EQ(at, h.rfind("X-Further: 1\r\n")) << h;
            }
        });
}

// An INFO relayed from the other leg's FACILITY carries on the User-Agent
// and Subject lines of the INFO the other side received. The relaying leg's
// INFO handler marks such a FACILITY by its notification indicator and
// leaves the response code 0.
TEST(SipCallApplBuildTest, RelayedInfoCarriesTheOtherSidesUserAgentAndSubject)
{
    withCall(eCompleted, [&](cSipCallAppl& appl, cSipContext& ctx) {
        ctx.setUaType(UA_CLIENT);
        sPlatformMsg<cUceFacility> facility;
        // init sets up the item area together with the length field it is counted in; this has to
        // come before the first item is added.
        facility.msg->m_pduInfo.init(facility.msg->m_pduLength, cUcePduInfo::kControlValue);
        facility.msg->m_notificationIndicator = cSipInfoHandler::kInfoRequest;
        facility.msg->m_responseCode = 0;
        const std::string_view info = "INFO sip:a SIP/2.0\r\nUser-Agent: Ph 1\r\nSubject: Hi\r\n\r\n";
        ASSERT_EQ(facility.msg->m_pduInfo.addPduItem(cUcePduInfo::PDU_SIP_INFO_TEXT, info.data(),
                                                     static_cast<uint32_t>(info.size())),
                  PDU_OK);
        // The length in the message is brought up to date after the item was added, so that a
        // reader of the message sees the item as part of it.
        facility.msg->m_pduLength = facility.msg->m_pduInfo.length();
        const std::string h = lineRequest(appl, "INFO", &facility.platform);
        // The two lines must follow each other directly, in the order of the received INFO, and
        // unchanged.
        EXPECT_NE(h.find("User-Agent: Ph 1\r\nSubject: Hi\r\n"), std::string::npos) << h;
        // A BYE for the same message carries neither.
        const std::string bye = lineRequest(appl, "BYE", &facility.platform);
        EXPECT_EQ(bye.find("Subject: Hi"), std::string::npos) << bye;
    });
}

// The request builder's trace lines carry the trace writer's level word with
// the source and line of the builder, as every trace of the call
// applications does.
TEST(SipCallApplBuildTest, RequestBuilderTracesNameTheKeyAndTheBuilder)
{
    const std::string path = OpRttTraceFilePath();
    // The expected lines come from different levels, so all three have to be switched on for this
    // test.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(path).size();
    withCall(eCompleted, [&](cSipCallAppl& appl, cSipContext&) {
        appl.setKey("trace-key@h");
        // The headers returned are not needed; the request is built for the trace lines it writes.
        lineRequest(appl, "BYE", nullptr);
        // A response names the Allow-Events line it adds, as a request does.
        sPlatformMsg<cUceRelease> rel;
        // The flag and its parameter mark together make the builder add the Allow-Events line,
        // which is looked for in the headers first and in the trace afterwards.
        rel.msg->m_ccbsFlag = 1;
        setParam(*rel.msg, UCE_MSGPARAM_EXT2_CCBS);
        cSipDialogBase dialog;
        cSipCtxApplResponse resp;
        resp.m_statusCode = 486;
        resp.m_method = "INVITE";
        resp.m_uceMsg = &rel.platform;
        cSipEvent ev;
        ev.m_data = &resp;
        std::string built;
        cMidDialogSendMsgData data;
        appl.sipBuildResponse(ev, built, data, &dialog);
        EXPECT_NE(data.m_headers.find("Allow-Events: CCBS\r\n"), std::string::npos) << data.m_headers;
        // This application never gets a context, which leads to the "Null context" line. The
        // request is still built without one.
        cSipCallAppl lone;
        lone.setKey("lone-key@h");
        lineRequest(lone, "BYE", nullptr);
    });
    // Tracing is switched off before the file is read, so the text being searched is complete and
    // no further lines are added.
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = vyttest::readFile(path);
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    // Each line: the writer's level word, the builder's file and its line
    // number, then the text.
    const auto written = [&](const std::string& /*key*/, const std::string& text) {
        const std::string head = ": sipCallAppl";
        // Goes through the places where a source name begins and looks at what stands around it. A
        // line fits when it has the form "[INFO: sipCallAppl….cpp_120] text", with any line
        // number, so the test does not depend on where in the source the trace stands.
        for (std::size_t at = lines.find(head); at != std::string::npos; at = lines.find(head, at + 1))
        {
            const std::size_t open = lines.rfind('[', at);
            const std::string word = open == std::string::npos ? std::string() : lines.substr(open + 1, at - open - 1);
            const std::size_t cpp = lines.find(".cpp_", at);
            // A blank or line end before ".cpp_" means that the ".cpp_" found belongs to some
            // later text and not to this name. The search starts at + 2 to step over the colon and
            // blank of the head itself.
            if (cpp == std::string::npos || lines.find_first_of(" \n", at + 2) < cpp)
                continue;
            // ".cpp_" has 5 characters, so this is the first position of the line number. The loop
            // runs to the end of the digits, and digits > first later demands at least one.
            std::size_t digits = cpp + 5;
            const std::size_t first = digits;
            while (digits < lines.size() && lines[digits] >= '0' && lines[digits] <= '9')
                ++digits;
            // Compares "] " and the text directly behind the number, 2 + text.size() characters in
            // all. The trace line may go on after that, so an expected text can be just its
            // beginning.
            if ((word == "INFO" || word == "ERROR" || word == "IN_DETAIL") && digits > first &&
                lines.compare(digits, 2 + text.size(), "] " + text) == 0)
                return true;
        }
        return false;
    };
    const struct
    {
        const char* key;
        const char* text;
    } expected[] = {
        {"trace-key@h", "Message code and method set in reqMsgData BYE, EPID = 0"},
        {"trace-key@h", "(trace-key@h) No Dialog - Using default Addr Type IPV4 and non-AsSipInterface"},
        {"lone-key@h", "LVL1:Null context"},
        {"trace-key@h", "Allow-Events is contructed Allow-Events: CCBS"},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(written(e.key, e.text)) << e.text << "\n" << lines;
}

// The initial INVITE of a recorded call (the endpoint is recorded, or the
// caller's side is record-aware) requires the recording extension; a later
// INVITE or another request does not.
TEST(SipCallApplBuildTest, InitialInviteOfARecordedCallRequiresTheRecordingExtension)
{
    // The extension is required when three things meet: the method is INVITE, the call is in its
    // initial state, and at least one of the two recording marks is set. The last two rows have
    // both marks and fail on the state and on the method.
    struct
    {
        const char* name;
        const char* method;
        int32_t state;
        bool sessionNeeded;
        bool recordAware;
        bool required;
    } const cases[] = {
        {"recorded endpoint", "INVITE", eInitial, true, false, true},
        {"record-aware caller", "INVITE", eInitial, false, true, true},
        {"call not recorded", "INVITE", eInitial, false, false, false},
        {"re-INVITE of a recorded call", "INVITE", eCompleted, true, true, false},
        {"BYE of a recorded call", "BYE", eInitial, true, true, false},
    };
    for (const auto& c : cases)
        withCall(c.state, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(c.name);
            ctx.setUaType(UA_CLIENT);
            ctx.m_recordingSessionNeeded = c.sessionNeeded ? 1 : 0;
            ctx.m_recordAware = c.recordAware ? 1 : 0;
            const std::string h = lineRequest(appl, c.method, nullptr);
            EXPECT_EQ(h.find("siprec") != std::string::npos, c.required) << h;
        });
}

// The hop count the engine's media confirmation leaves (its Max-Forwards
// item less one) is the Max-Forwards of the basic call's next requests: the
// ACK that ends the exchange and a BYE carry it in their one Max-Forwards
// line; without the item they keep the call's 70.
TEST(SipCallApplBuildTest, RequestsAfterTheEnginesConfirmationCarryItsHopCount)
{
    // The item holds 12 and the next requests must say 11. Without the item the value stays at 70,
    // so the confirmation must not count down a hop count it was not given.
    struct
    {
        const char* name;
        bool item;
        const char* line;
    } const cases[] = {
        {"Max-Forwards item 12", true, "Max-Forwards: 11\r\n"},
        {"no item", false, "Max-Forwards: 70\r\n"},
    };
    for (const auto& c : cases)
        withCall(eWaitForMediaCnfr, [&](cSipCallAppl& appl, cSipContext& ctx) {
            SCOPED_TRACE(c.name);
            ctx.setSipAppl(&appl);
            // The engine acknowledges the media of this side's re-INVITE.
            sPlatformMsg<cUceMediaInfo> cnfr;
            // An acknowledgement that asks for none in return, so the confirmation ends the media
            // exchange that the call state is waiting for.
            cnfr.msg->m_action = eActionAck;
            cnfr.msg->m_ackNeeded = 0;
            cnfr.msg->m_pduInfo.init(cnfr.msg->m_pduLength, cUcePduInfo::kControlValue);
            if (c.item)
            {
                // The item is the raw 4 bytes of an int32_t. The length field of the message is
                // passed along so that it grows with the item.
                const int32_t hops = 12;
                cnfr.msg->m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS,
                                            cnfr.msg->m_pduLength);
            }
            EXPECT_EQ(uceEventMediaCnfr(&ctx, &cnfr.platform), 0);
            // Both requests are built after the one confirmation and both must carry 11: building
            // a request does not lower the stored count any further.
            for (const char* method : {"ACK", "BYE"})
            {
                SCOPED_TRACE(method);
                cSipCtxApplRequest req;
                req.m_ctx = &ctx;
                req.m_method = method;
                cSipEvent ev;
                ev.m_data = &req;
                std::string built;
                cMidDialogSendMsgData data;
                appl.sipBuildMethod(ev, built, data, nullptr, nullptr);
                const std::string& text = data.m_headers;
                const std::size_t at = text.find("Max-Forwards:");
                ASSERT_NE(at, std::string::npos) << text;
                // Compared at the place where the header starts, including the line end, so 11
                // cannot be confused with a longer number. The check after it makes sure that no
                // second Max-Forwards line follows.
                EXPECT_EQ(text.compare(at, std::strlen(c.line), c.line), 0) << text;
                EXPECT_EQ(text.find("Max-Forwards:", at + 1), std::string::npos) << text;
            }
            // The application is a local object of withCall and is destroyed after this lambda.
            // The context's timer is cancelled and its pointer to the application cleared first,
            // so nothing in the context refers to it any more.
            ctx.sipVytTmCancelTimer(true);
            ctx.setSipAppl(nullptr);
        });
}
